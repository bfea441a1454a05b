#pragma once

#include <QString>

#include <optional>

class PlayerController;

// Which rows of a library page play, from the controller's current queue entry: a track plays in
// any of its subsongs; a subsong plays when the entry names it, or names none while the engine
// reports it.
class LibraryPlaying {
public:
    explicit LibraryPlaying(const PlayerController& controller);

    bool track(const QString& ref) const;
    bool subsong(const QString& ref, int index) const;
    // Changes whenever what plays changes.
    const QString& key() const { return key_; }

private:
    std::optional<QString> ref_;
    std::optional<int> subsong_;
    int reported_ = 0;
    QString key_;
};
