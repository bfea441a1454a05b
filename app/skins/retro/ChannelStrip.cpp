#include "ChannelStrip.h"

#include "ChannelBox.h"
#include "Scrollbar.h"
#include "TextButton.h"
#include "TextStyles.h"

#include "l10n/CoreText.h"
#include "player/PlayerController.h"
#include "skins/TextView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace retro {

ChannelStrip::ChannelStrip(PlayerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), heading_(new TextView(silk(12))), scroll_(new QScrollArea),
      reset_(new TextButton) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The heading and the reset button stand level with the boxes; the scrollbar, when there is one,
    // goes under the boxes alone.
    constexpr int boxHeight = ChannelBox::boxHeight;
    heading_->setFixedHeight(boxHeight);
    heading_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(heading_, 0, Qt::AlignTop);
    layout->addWidget(scroll_, 1, Qt::AlignTop);
    auto* resetLane = new QVBoxLayout;
    resetLane->addSpacing((boxHeight - reset_->height()) / 2);
    resetLane->addWidget(reset_);
    resetLane->addStretch(1);
    layout->addLayout(resetLane);

    auto* inner = new QWidget;
    row_ = new QHBoxLayout(inner);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(6);
    row_->addStretch(1);
    scroll_->setWidget(inner);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBar(new Scrollbar(Qt::Horizontal));
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setFixedHeight(boxHeight + scroll_->horizontalScrollBar()->sizeHint().height());
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
}

void ChannelStrip::sync(const AppLocalizations& texts) {
    heading_->setText(texts.channelsHeading());
    if (heading_->toolTip() != texts.channelsTooltip()) {
        heading_->setToolTip(texts.channelsTooltip());
    }
    reset_->setLabel(texts.channelsAll().toUpper());
    const bool changed = !controller_.muted().empty() || !controller_.soloed().empty();
    if (changed != reset_->isEnabled()) {
        reset_->setAction(changed ? std::function<void()>([this] { controller_.resetChannels(); })
                                  : std::function<void()>());
    }

    const QStringList channels = controller_.details() ? controller_.details()->channels : QStringList();
    if (channels.size() != static_cast<qsizetype>(boxes_.size())) {
        for (ChannelBox* box : boxes_) {
            delete box;
        }
        boxes_.clear();
        for (int i = 0; i < channels.size(); ++i) {
            auto* box = new ChannelBox(
                i, [this, i] { controller_.toggleChannelMute(i); }, [this, i] { controller_.toggleChannelSolo(i); });
            row_->insertWidget(i, box, 0, Qt::AlignTop);
            boxes_.push_back(box);
        }
    }

    const auto& muted = controller_.muted();
    const auto& soloed = controller_.soloed();
    for (int i = 0; i < channels.size(); ++i) {
        ChannelBox::State state;
        state.label =
            channels[i].isEmpty() ? texts.channelMidi(QString::number(i + 1)) : channelLabel(texts, channels[i]);
        state.muted = muted.contains(i);
        state.soloed = soloed.contains(i);
        state.audible = soloed.empty() ? !state.muted : state.soloed;
        const QString status = state.soloed    ? texts.channelSoloState()
                               : state.muted   ? texts.channelMutedState()
                               : state.audible ? texts.channelOnState()
                                               : texts.channelExcludedState();
        const QString separator = QStringLiteral(" · ");
        boxes_[i]->sync(state, state.label + QStringLiteral(", ") + status,
                        state.label + separator +
                            (state.muted ? texts.channelClickToUnmute() : texts.channelClickToMute()),
                        state.soloed ? texts.channelUnsolo() : texts.channelSolo());
    }
}

} // namespace retro
