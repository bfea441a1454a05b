#pragma once

#include "skins/TextPainter.h"
#include "skins/modern/Pressable.h"

#include <QWidget>

namespace modern {

// One voice of the playing track: its number over a bar (a tap mutes or unmutes it) and an "S" (a tap
// solos it or ends its solo), coloured by its place in the strip. Reads to accessibility as its label
// and state, with the two areas as buttons named by their tooltips.
class ChannelChip : public QWidget {
public:
    struct State {
        QString label;
        QString stateText;
        QString muteTip;
        QString soloTip;
        bool audible = true;
        bool muted = false;
        bool soloed = false;
        QColor colour;

        bool operator==(const State&) const = default;
    };

    ChannelChip(int index, std::function<void()> mute, std::function<void()> solo, QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }
    int index() const { return index_; }
    Pressable* muteArea() const { return muteArea_; }
    Pressable* soloArea() const { return soloArea_; }

    static constexpr int width = 44;
    static constexpr int muteHeight = 30;
    static constexpr int soloHeight = 18;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int index_;
    State state_;
    TextPainter number_;
    TextPainter solo_;
    Pressable* muteArea_;
    Pressable* soloArea_;
};

} // namespace modern
