#pragma once

#include <QWidget>

#include <functional>

class AppLocalizations;
class PlayerController;
class TextView;

namespace retro {

class MenuItem;
class PixelIcon;

// The white bar over the desk: the note and the name, the menu items, the backends with the output
// rate, and the clock.
class MenuBar : public QWidget {
public:
    // What the items that open dialogs do.
    struct Actions {
        std::function<void()> exportTrack;
        std::function<void()> settings;
        // With true while no update is known: look for one first.
        std::function<void(bool check)> updates;
    };

    static constexpr int barHeight = 46;

    MenuBar(PlayerController& controller, Actions actions, QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts);
    // The items shown, from left to right.
    std::vector<MenuItem*> shownItems() const;
    MenuItem* exportItem() const { return export_; }
    MenuItem* settingsItem() const { return settings_; }
    MenuItem* updatesItem() const { return updates_; }
    TextView* backendLine() const { return backends_; }
    TextView* clock() const { return clock_; }

    // The backends' names upper-cased, joined, and the output rate.
    static QString backendLine(const PlayerController& controller);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlayerController& controller_;
    Actions actions_;
    MenuItem* open_;
    MenuItem* modern_;
    MenuItem* export_;
    MenuItem* settings_;
    MenuItem* updates_;
    TextView* backends_;
    TextView* clock_;
    // When the shown minute ends, in milliseconds since the epoch: reading the local time looks up the
    // time zone, which is not worth doing at every poll.
    qint64 clockDue_ = 0;
};

} // namespace retro
