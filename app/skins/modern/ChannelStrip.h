#pragma once

#include "skins/TextView.h"
#include "skins/modern/ChannelChip.h"
#include "skins/modern/SmallButton.h"

#include <QWidget>

#include <vector>

class PlayerController;
class AppLocalizations;
class QScrollArea;
class QHBoxLayout;

namespace modern {

// The voices of the playing track as chips, scrolling sideways when they do not fit, between the
// heading and the button that hears every voice again.
class ChannelStrip : public QWidget {
public:
    explicit ChannelStrip(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    const std::vector<ChannelChip*>& chips() const { return chips_; }
    SmallButton* resetButton() const { return reset_; }
    QScrollArea* scroller() const { return scroller_; }

private:
    PlayerController& controller_;
    TextView* heading_;
    QScrollArea* scroller_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    SmallButton* reset_;
    std::vector<ChannelChip*> chips_;
};

} // namespace modern
