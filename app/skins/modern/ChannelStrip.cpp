#include "skins/modern/ChannelStrip.h"

#include "l10n/CoreText.h"
#include "player/PlayerController.h"
#include "skins/modern/Palette.h"
#include "skins/modern/TextStyles.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace modern {

ChannelStrip::ChannelStrip(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), heading_(new TextView(label())), scroller_(new QScrollArea),
      row_(new QWidget), rowLayout_(new QHBoxLayout(row_)), reset_(new SmallButton(Icon::reset, false, {})) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    heading_->setFixedWidth(76);
    heading_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(heading_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(8);
    rowLayout_->addStretch(1);
    scroller_->setWidget(row_);
    scroller_->setWidgetResizable(true);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller_->viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    scroller_->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }"
                       "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(Palette::track.name()));
    scroller_->setFixedHeight(ChannelChip::muteHeight + ChannelChip::soloHeight + 2 + 10);
    line->addWidget(scroller_, 1);
    line->addWidget(reset_);
}

void ChannelStrip::sync(const AppLocalizations& texts) {
    const auto& details = controller_.details();
    const QStringList names = details ? details->channels : QStringList();
    const int count = static_cast<int>(names.size());
    while (static_cast<int>(chips_.size()) > count) {
        delete chips_.back();
        chips_.pop_back();
    }
    while (static_cast<int>(chips_.size()) < count) {
        const int index = static_cast<int>(chips_.size());
        auto* chip = new ChannelChip(
            index, [this, index] { controller_.toggleChannelMute(index); },
            [this, index] { controller_.toggleChannelSolo(index); }, row_);
        rowLayout_->insertWidget(index, chip);
        chips_.push_back(chip);
    }

    heading_->setText(texts.channelsHeading());
    if (heading_->toolTip() != texts.channelsTooltip()) {
        heading_->setToolTip(texts.channelsTooltip());
    }
    const auto& muted = controller_.muted();
    const auto& soloed = controller_.soloed();
    for (int i = 0; i < count; ++i) {
        ChannelChip::State state;
        state.label = names[i].isEmpty() ? texts.channelMidi(QString::number(i + 1)) : channelLabel(texts, names[i]);
        state.audible = controller_.channelAudible(i);
        state.muted = muted.contains(i);
        state.soloed = soloed.contains(i);
        state.stateText = state.soloed    ? texts.channelSoloState()
                          : state.muted   ? texts.channelMutedState()
                          : state.audible ? texts.channelOnState()
                                          : texts.channelExcludedState();
        state.muteTip = state.label + QStringLiteral(" \u00b7 ") +
                        (state.muted ? texts.channelClickToUnmute() : texts.channelClickToMute());
        state.soloTip = state.soloed ? texts.channelUnsolo() : texts.channelSolo();
        state.colour = accentRamp(count > 1 ? static_cast<double>(i) / (count - 1) : 0.0);
        chips_[static_cast<std::size_t>(i)]->setState(state);
    }

    reset_->setLabel(texts.channelsAll());
    const bool changed = !muted.empty() || !soloed.empty();
    if (changed == reset_->inert()) {
        reset_->setAction(changed ? std::function<void()>([this] { controller_.resetChannels(); })
                                  : std::function<void()>());
    }
}

} // namespace modern
