#include "skins/modern/ScopePanel.h"

#include "l10n/AppLocalizations.h"
#include "skins/modern/TextStyles.h"

#include <QHBoxLayout>

namespace modern {

ScopePanel::ScopePanel(PlayerController& controller, QWidget* parent)
    : Panel(22, parent), controller_(controller), title_(new TextView(sora(18, 600))),
      subtitle_(new TextView(sora(13, 400, Palette::mutedText))), left_(new ScopeTile(0)), right_(new ScopeTile(1)) {
    auto* heading = new QHBoxLayout;
    heading->addWidget(title_, 0, Qt::AlignBottom);
    heading->addStretch(1);
    heading->addWidget(subtitle_, 0, Qt::AlignBottom);
    column()->addLayout(heading);
    column()->addSpacing(14);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    tiles->addWidget(left_, 1);
    tiles->addWidget(right_, 1);
    column()->addLayout(tiles, 1);
}

void ScopePanel::sync(const AppLocalizations& texts) {
    title_->setText(texts.oscilloscope());
    subtitle_->setText(texts.stereoOutput());
    left_->sync(texts.left(), controller_.scope());
    right_->sync(texts.right(), controller_.scope());
}

} // namespace modern
