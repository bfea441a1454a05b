#include "MenuBar.h"

#include "Icons.h"
#include "MenuItem.h"
#include "OpenFiles.h"
#include "PixelIcon.h"
#include "TextStyles.h"
#include "UpdateDialog.h"

#include "player/PlayerController.h"
#include "skins/Sync.h"
#include "skins/TextView.h"
#include "update/Updates.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QTime>

namespace retro {

namespace {

// The short upright rule before the clock.
class Rule : public QWidget {
public:
    Rule() { setFixedSize(2, 24); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgba(palette::ink)); }
};

} // namespace

MenuBar::MenuBar(PlayerController& controller, Actions actions, QWidget* parent)
    : QWidget(parent), controller_(controller), actions_(std::move(actions)),
      open_(new MenuItem([this] { openFiles(this, controller_); })),
      modern_(new MenuItem([this] { controller_.setSkin(Skin::modern); })),
      export_(new MenuItem([this] { actions_.exportTrack(); })),
      settings_(new MenuItem([this] { actions_.settings(); })), updates_(new MenuItem([this] {
          const Updates* updates = controller_.updates();
          actions_.updates(updates != nullptr && !updates->manifest());
      })),
      backends_(new TextView(silk(12))), clock_(new TextView(vt(26))) {
    setFixedHeight(barHeight);
    setAutoFillBackground(true);
    QPalette papered = palette();
    papered.setColor(QPalette::Window, QColor::fromRgba(palette::paper));
    setPalette(papered);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 2);
    row->setSpacing(0);
    row->addWidget(new PixelIcon(icons::note, 20, palette::ink));
    row->addSpacing(8);
    auto* name = new TextView(pixel(19, palette::ink, std::nullopt, 700));
    name->setText(QStringLiteral("quaverlark"));
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    for (MenuItem* item : {open_, modern_, export_, settings_, updates_}) {
        row->addWidget(item);
    }
    row->addSpacing(16);
    backends_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    backends_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(backends_, 1);
    row->addSpacing(14);
    row->addWidget(new Rule);
    row->addSpacing(14);
    row->addWidget(clock_, 0, Qt::AlignVCenter);
    // The engine's backends stay the same for the controller's whole life.
    backends_->setText(backendLine(controller_));
}

QString MenuBar::backendLine(const PlayerController& controller) {
    QStringList names;
    for (const Backend& backend : controller.backends()) {
        names << backend.name.toUpper();
    }
    return names.join(QStringLiteral(" · ")) + QStringLiteral(" · 48 KHZ");
}

std::vector<MenuItem*> MenuBar::shownItems() const {
    std::vector<MenuItem*> shown;
    for (MenuItem* item : {open_, modern_, export_, settings_, updates_}) {
        if (!item->isHidden()) {
            shown.push_back(item);
        }
    }
    return shown;
}

void MenuBar::sync(const AppLocalizations& texts) {
    open_->setLabel(texts.openMenu());
    modern_->setLabel(texts.modernSkinMenu());
    export_->setLabel(texts.exportButton());
    settings_->setLabel(texts.settingsMenu());
    syncVisible(export_, controller_.currentIndex().has_value());
    const Updates* updates = controller_.updates();
    syncVisible(updates_, updates != nullptr);
    if (updates != nullptr) {
        updates_->setLabel(updates->manifest() ? texts.updateMenuAvailable() : texts.updatesMenu());
    }
    announceUpdate(this, controller_.updates());
    if (const qint64 now = QDateTime::currentMSecsSinceEpoch(); now >= clockDue_) {
        const QTime time = QDateTime::fromMSecsSinceEpoch(now).time();
        clock_->setText(time.toString(QStringLiteral("HH:mm")));
        clockDue_ = now + 60000 - 1000 * time.second() - time.msec();
    }
}

void MenuBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(0, barHeight - 2, width(), 2, QColor::fromRgba(palette::ink));
}

} // namespace retro
