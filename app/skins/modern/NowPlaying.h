#pragma once

#include "skins/modern/ChannelStrip.h"
#include "skins/modern/EmptyState.h"
#include "skins/modern/ProgressBar.h"
#include "skins/modern/TrackHeading.h"
#include "skins/modern/Transport.h"

#include <QImage>
#include <QWidget>

namespace modern {

// The now-playing card: the heading, seek bar, transport and channel strip of the current entry over
// two soft glows, or the empty state when nothing is current.
class NowPlaying : public QWidget {
public:
    NowPlaying(PlayerController& controller, std::function<void()> showLibrary, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);

    EmptyState* emptyState() const { return empty_; }
    QWidget* track() const { return track_; }
    TrackHeading* heading() const { return heading_; }
    ProgressBar* progress() const { return progress_; }
    Transport* transport() const { return transport_; }
    ChannelStrip* channels() const { return channels_; }

    // The card's panel, glows and border as painted straight onto a transparent surface.
    static void paintCard(QPainter& painter, const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlayerController& controller_;
    EmptyState* empty_;
    QWidget* track_;
    TrackHeading* heading_;
    ProgressBar* progress_;
    Transport* transport_;
    QWidget* channelGap_;
    ChannelStrip* channels_;
    // The card at the current size: the seek bar repaints part of it 30 times a second, and the
    // glows' gradients cost far more than copying their pixels.
    QImage card_;
};

} // namespace modern
