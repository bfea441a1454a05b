#pragma once

#include "Window.h"

#include "core/Track.h"
#include "core/TrackDetails.h"

#include <QMenu>
#include <QPointer>

#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>

class AppLocalizations;
class PlayerController;
class TextView;

namespace retro {

class Box;
class ButtonRows;
class ChannelStrip;
class Divider;
class ProgressStrip;
class RetroButton;

// What plays: the heading, title and sub-line with the time on an ink panel, the seek strip, the
// transport and subsong boxes and, when the track has voices, the channel strip.
class NowPlayingWindow : public Window {
public:
    explicit NowPlayingWindow(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);

    TextView* heading() const { return heading_; }
    TextView* title() const { return title_; }
    TextView* subLine() const { return subLine_; }
    TextView* position() const { return position_; }
    TextView* duration() const { return duration_; }
    ProgressStrip* strip() const { return strip_; }
    RetroButton* playButton() const { return play_; }
    TextView* subsongCount() const { return subsongCount_; }
    RetroButton* nextSubsongButton() const { return up_; }
    RetroButton* previousSubsongButton() const { return down_; }
    RetroButton* addButton() const { return add_; }
    ButtonRows* buttonRows() const { return rows_; }
    ChannelStrip* channelStrip() const { return channels_; }
    QMenu* addMenu() const { return menu_; }

private:
    QWidget* buildTransport();
    QWidget* buildSubsongs();
    void toggleAddMenu();
    void syncHeading(const AppLocalizations& texts);

    PlayerController& controller_;
    TextView* heading_;
    TextView* title_;
    TextView* subLine_;
    TextView* position_;
    TextView* duration_;
    ProgressStrip* strip_;
    RetroButton* previous_ = nullptr;
    RetroButton* back_ = nullptr;
    RetroButton* play_ = nullptr;
    RetroButton* forward_ = nullptr;
    RetroButton* next_ = nullptr;
    TextView* subsongHint_ = nullptr;
    TextView* subsongCount_ = nullptr;
    RetroButton* up_ = nullptr;
    RetroButton* down_ = nullptr;
    Divider* addDivider_ = nullptr;
    RetroButton* add_ = nullptr;
    ButtonRows* rows_;
    ChannelStrip* channels_;
    QPointer<QMenu> menu_;
    bool playing_ = false;
    // The language, the place in the queue, the entry and the details the heading shows.
    std::optional<
        std::tuple<QString, std::optional<int>, std::size_t, std::optional<Track>, std::optional<TrackDetails>>>
        shownTrack_;
    // The position's and the length's seconds the texts show; none yet before the first sync.
    std::optional<std::pair<std::optional<long long>, std::optional<long long>>> shownSeconds_;
};

} // namespace retro
