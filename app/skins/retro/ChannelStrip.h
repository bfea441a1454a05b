#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class AppLocalizations;
class PlayerController;
class QHBoxLayout;
class QScrollArea;
class TextView;

namespace retro {

class ChannelBox;
class TextButton;

// The voices of the track: a heading, a scrolling row of channel boxes and the button that makes every
// voice heard again.
class ChannelStrip : public QWidget {
public:
    explicit ChannelStrip(PlayerController& controller, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    const std::vector<ChannelBox*>& boxes() const { return boxes_; }
    TextButton* resetButton() const { return reset_; }

private:
    PlayerController& controller_;
    TextView* heading_;
    QScrollArea* scroll_;
    QHBoxLayout* row_;
    TextButton* reset_;
    std::vector<ChannelBox*> boxes_;
};

} // namespace retro
