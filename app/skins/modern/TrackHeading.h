#pragma once

#include "core/Track.h"
#include "core/TrackDetails.h"
#include "skins/TextView.h"
#include "skins/modern/Chip.h"
#include "skins/modern/InitialsTile.h"
#include "skins/modern/WrapLayout.h"

#include <QWidget>

#include <optional>
#include <tuple>
#include <vector>

class AppLocalizations;

namespace modern {

// The heading of the now-playing card: the format's initials tile, then where the track lies, its
// title, the file, format and author, and chips for the backend, replayer, subsongs, packers and rate.
class TrackHeading : public QWidget {
public:
    explicit TrackHeading(QWidget* parent = nullptr);

    void sync(const AppLocalizations& texts, const Track& entry, const std::optional<TrackDetails>& details);

    // Two letters from a text: the first letters of its first two words, or the first two of its only
    // word, upper-cased; everything but ASCII letters, digits and spaces counts as a space.
    static QString initials(const QString& text);

    InitialsTile* tile() const { return tile_; }
    const QString& upperLine() const { return upper_->text(); }
    const QString& title() const { return title_->text(); }
    const QString& subLine() const { return sub_->text(); }
    QStringList chipTexts() const;

private:
    InitialsTile* tile_;
    TextView* upper_;
    TextView* title_;
    TextView* sub_;
    WrapLayout* chipRow_;
    std::vector<Chip*> chips_;
    // The language, entry and details shown: the poll changes none of them.
    std::optional<std::tuple<QString, Track, std::optional<TrackDetails>>> shown_;
};

} // namespace modern
