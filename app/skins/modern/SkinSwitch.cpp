#include "skins/modern/SkinSwitch.h"

#include "l10n/AppLocalizations.h"
#include "player/PlayerController.h"
#include "skins/modern/Palette.h"

#include <QHBoxLayout>

namespace modern {

SkinSwitch::SkinSwitch(PlayerController& controller, QWidget* parent)
    : Box(Palette::panel, Palette::border, 24.0, parent), controller_(controller),
      modern_(new Segment(44, 14, [this] { controller_.setSkin(Skin::modern); })),
      retro_(new Segment(44, 14, [this] { controller_.setSkin(Skin::retro); })) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    row->addWidget(modern_);
    row->addWidget(retro_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SkinSwitch::sync(const AppLocalizations& texts) {
    modern_->setLabel(texts.skinModern());
    retro_->setLabel(texts.skinRetro());
    const bool isModern = controller_.skin() == Skin::modern;
    modern_->setSegmentSelected(isModern);
    retro_->setSegmentSelected(!isModern);
}

} // namespace modern
