#include "skins/modern/TrackTexts.h"

#include "skins/modern/TrackHeading.h"

namespace modern {

TrackTexts TrackTexts::of(const Track& entry, const std::optional<TrackDetails>& details) {
    TrackTexts texts;
    texts.fileName = entry.fileName();
    texts.format = details ? details->formatLabel() : QString();
    texts.title = details && !details->title.isEmpty() ? details->title : texts.fileName;
    return texts;
}

QString TrackTexts::initials() const {
    return TrackHeading::initials(format.isEmpty() ? fileName : format);
}

QStringList TrackTexts::subLine() const {
    QStringList parts;
    if (fileName != title) {
        parts.append(fileName);
    }
    if (!format.isEmpty()) {
        parts.append(format);
    }
    return parts;
}

} // namespace modern
