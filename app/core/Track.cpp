/*
 * Decodes queue and playlist entries and derives display texts from their names. The name alone
 * tells an archive member from a plain file: the marker in it decides how fileName and place split
 * it.
 */
#include "Track.h"

#include "JsonFields.h"

namespace {

const QString archiveMarker = QStringLiteral(" > ");
const QString placeSeparator = QStringLiteral(" \u00B7 ");

// By hand rather than with a regular expression: the views ask for file names at every poll.
QStringList splitPath(const QString& path) {
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == u'/' || path[i] == u'\\') {
            parts.append(path.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(path.mid(start));
    return parts;
}

} // namespace

Track Track::fromJson(const nlohmann::json& value) {
    const auto& object = jsonfields::requireObject(value);
    return {jsonfields::requireText(object, "ref"), jsonfields::requireText(object, "name"), std::nullopt};
}

Track Track::fromEntryJson(const nlohmann::json& value) {
    const auto& object = jsonfields::requireObject(value);
    QString ref = jsonfields::requireText(object, "ref");
    QString name = jsonfields::requireText(object, "name");
    return {ref, name, jsonfields::optionalInt(object, "subsong")};
}

bool Track::fromArchive() const {
    return name.contains(archiveMarker);
}

QString Track::innerPath() const {
    if (!fromArchive()) {
        return name;
    }
    return name.mid(name.lastIndexOf(archiveMarker) + archiveMarker.size());
}

QString Track::fileName() const {
    return splitPath(innerPath()).last();
}

// For "/m/a.zip > c/d.mod" the inner folders are "c", and the archive's file name goes in front:
// "a.zip · c". A plain "/m/x/d.mod" gives "x", and a bare "d.mod" gives an empty string.
QString Track::place() const {
    QStringList folders = splitPath(innerPath());
    folders.removeLast();
    if (!fromArchive()) {
        return folders.isEmpty() ? QString() : folders.last();
    }
    folders.prepend(splitPath(name.left(name.indexOf(archiveMarker))).last());
    return folders.join(placeSeparator);
}

bool Track::sameEntry(const Track& other) const {
    return ref == other.ref && subsong == other.subsong;
}

Track Track::withSubsong(std::optional<int> newSubsong) const {
    return {ref, name, newSubsong};
}
