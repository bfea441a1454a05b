/*
 * Decodes one playlist's summary; a missing key throws instead of leaving the field's default
 * value.
 */
#include "PlaylistInfo.h"

#include "JsonFields.h"

PlaylistInfo PlaylistInfo::fromJson(const nlohmann::json& value) {
    using namespace jsonfields;
    const Json& object = requireObject(value);
    PlaylistInfo info;
    info.id = requireInteger(object, "id");
    info.name = requireText(object, "name");
    info.count = requireInt(object, "count");
    return info;
}
