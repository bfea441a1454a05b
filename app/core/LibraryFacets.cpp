/*
 * Builds the two facet lists from one JSON object, keeping the order of its arrays. A missing list
 * or a wrong element throws, so no partly filled result reaches the caller.
 */
#include "LibraryFacets.h"

#include "JsonFields.h"

LibraryFacets LibraryFacets::fromJson(const nlohmann::json& value) {
    using namespace jsonfields;
    const Json& object = requireObject(value);
    LibraryFacets facets;
    for (const Json& element : requireList(object, "platforms")) {
        const Json& platform = requireObject(element);
        QString id = requireText(platform, "id");
        QString name = requireText(platform, "name");
        facets.platforms.push_back({id, name, requireInt(platform, "count")});
    }
    for (const Json& element : requireList(object, "formats")) {
        const Json& format = requireObject(element);
        QString name = requireText(format, "name");
        // Formats carry no id in the JSON, so the name serves as both.
        facets.formats.push_back({name, name, requireInt(format, "count")});
    }
    return facets;
}
