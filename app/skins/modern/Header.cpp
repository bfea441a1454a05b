#include "skins/modern/Header.h"

#include "l10n/AppLocalizations.h"
#include "skins/modern/OpenFiles.h"
#include "skins/modern/Palette.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"

#include <QHBoxLayout>
#include <QPainter>

namespace modern {

namespace {

// The logo: an equaliser on the accent gradient.
class Logo : public QWidget {
public:
    Logo() { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintBox(painter, rect(), 14.0, accentGradient());
        paintIcon(painter, rect(), Icon::equalizer, Palette::window, 26);
    }
};

} // namespace

Header::Header(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller),
      open_(new PillButton(Icon::folder, [this] { openFiles(this, controller_); })),
      switch_(new SkinSwitch(controller)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new Logo);
    auto* name = new TextView(sora(20, 700));
    name->setText(QStringLiteral("quaverlark"));
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(open_);
    row->addWidget(switch_);
}

void Header::sync(const AppLocalizations& texts) {
    open_->setLabel(texts.openFiles());
    switch_->sync(texts);
}

} // namespace modern
