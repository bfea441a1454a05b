#pragma once

#include "core/Track.h"
#include "core/TrackDetails.h"

#include <QStringList>

#include <optional>

namespace modern {

// What the card and the compact bar say of the current entry: its file name, the format label, the
// title (the file name while the details give none) and the initials of the format, else of the file.
struct TrackTexts {
    QString fileName;
    QString format;
    QString title;

    static TrackTexts of(const Track& entry, const std::optional<TrackDetails>& details);
    QString initials() const;
    // The start of the sub-line: the file name when the title is another text, then the format.
    QStringList subLine() const;
};

} // namespace modern
