/*
 * Decodes a search page, leaving each track to LibraryItem::fromJson; one bad track throws and so
 * rejects the whole page.
 */
#include "LibraryPage.h"

#include "JsonFields.h"

LibraryPage LibraryPage::fromJson(const nlohmann::json& value) {
    using namespace jsonfields;
    const Json& object = requireObject(value);
    LibraryPage page;
    page.total = requireInt(object, "total");
    for (const Json& track : requireList(object, "tracks")) {
        page.tracks.push_back(LibraryItem::fromJson(track));
    }
    return page;
}
