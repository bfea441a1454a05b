#pragma once

#include <QString>

// The part of a manifest's notes to show for the interface language ("de", "en", ...). A line that
// holds only a tag such as "[de]" starts that language's section; text before the first tag is
// Italian. The first non-empty of the interface language, English and Italian wins; when all three
// are empty the whole notes are shown.
QString releaseNotes(const QString& notes, const QString& language);
