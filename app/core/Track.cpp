#include "Track.h"

#include "JsonFields.h"

#include <QRegularExpression>

namespace {

const QString archiveMarker = QStringLiteral(" > ");
const QString placeSeparator = QStringLiteral(" \u00B7 ");

QStringList splitPath(const QString& path) {
    static const QRegularExpression pathSeparators(QStringLiteral("[/\\\\]"));
    return path.split(pathSeparators);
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
