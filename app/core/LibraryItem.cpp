/*
 * Decodes one library track from JSON and turns it into a queue entry. The text and subsong keys
 * must be present, while the durations may be null or absent.
 */
#include "LibraryItem.h"

#include "JsonFields.h"

LibraryItem LibraryItem::fromJson(const nlohmann::json& value) {
    using namespace jsonfields;
    const Json& object = requireObject(value);
    LibraryItem item;
    item.ref = requireText(object, "ref");
    item.file = requireText(object, "file");
    item.entry = requireText(object, "entry");
    item.name = requireText(object, "name");
    item.folder = requireText(object, "folder");
    // Checked like the rest although nothing keeps it.
    requireText(object, "backend");
    item.format = requireText(object, "format");
    item.player = requireText(object, "player");
    item.platform = requireText(object, "platform");
    item.platformName = requireText(object, "platformName");
    item.title = requireText(object, "title");
    item.author = requireText(object, "author");
    item.subsongs = requireInt(object, "subsongs");
    item.startSubsong = requireInt(object, "startSubsong");
    item.duration = optionalReal(object, "duration");
    item.durations = optionalRealList(object, "durations");
    return item;
}

Track LibraryItem::toTrack(std::optional<int> subsong) const {
    // The joining text must stay equal to the archive marker in Track.cpp, which splits names on
    // it: file "a.zip" with entry "b.mod" becomes "a.zip > b.mod".
    return {ref, entry.isEmpty() ? file : file + QStringLiteral(" > ") + entry, subsong};
}
