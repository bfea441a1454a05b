/*
 * Decodes the engine's description of the playing track, all or nothing, since any failed read
 * throws.
 */
#include "TrackDetails.h"

#include "JsonFields.h"

TrackDetails TrackDetails::fromJson(const nlohmann::json& value) {
    using namespace jsonfields;
    const Json& object = requireObject(value);
    TrackDetails details;
    details.file = requireText(object, "file");
    details.backend = requireText(object, "backend");
    details.format = requireText(object, "format");
    details.player = requireText(object, "player");
    details.title = requireText(object, "title");
    details.author = requireText(object, "author");
    details.packers = requireTextList(object, "packers");
    details.subsongCount = requireInt(object, "subsongCount");
    details.duration = optionalReal(object, "duration");
    // Null or absent gives an empty list here, unlike "packers" above, which must be present even
    // when it has no elements.
    details.channels = optionalTextList(object, "channels");
    return details;
}
