#include "skins/modern/Header.h"

#include "l10n/AppLocalizations.h"
#include "player/PlayerController.h"
#include "skins/Sync.h"
#include "skins/UpdateText.h"
#include "skins/modern/OpenFiles.h"
#include "skins/modern/Palette.h"
#include "skins/modern/SettingsButton.h"
#include "skins/modern/Shapes.h"
#include "skins/modern/TextStyles.h"
#include "skins/modern/UpdateBadge.h"
#include "skins/modern/UpdateDialog.h"
#include "skins/modern/VersionLabel.h"
#include "update/Updates.h"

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
      settings_(new SettingsButton(controller)), switch_(new SkinSwitch(controller)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new Logo);
    auto* name = new TextView(sora(20, 700));
    name->setText(QStringLiteral("quaverlark"));
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(name);
    if (Updates* updates = controller.updates()) {
        version_ = new VersionLabel(*updates);
        row->addWidget(version_);
    }
    row->addStretch(1);
    if (Updates* updates = controller.updates()) {
        badge_ = new UpdateBadge(*updates);
        row->addWidget(badge_);
    }
    row->addWidget(open_);
    row->addWidget(settings_);
    row->addWidget(switch_);
}

void Header::sync(const AppLocalizations& texts) {
    Updates* updates = controller_.updates();
    announceUpdate(this, updates);
    if (updates != nullptr) {
        version_->setTip(texts.checkForUpdates());
        syncVisible(badge_, updates->manifest().has_value());
        if (updates->manifest()) {
            badge_->setLabel(::updateBadge(texts, *updates));
        }
    }
    open_->setLabel(texts.openFiles());
    settings_->setTooltip(texts.settings());
    switch_->sync(texts);
}

} // namespace modern
