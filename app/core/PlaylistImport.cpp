/*
 * Decodes the outcome of a playlist import; the four keys are required, and the id is read as 64
 * bits.
 */
#include "PlaylistImport.h"

#include "JsonFields.h"

PlaylistImport PlaylistImport::fromJson(const nlohmann::json& value) {
    using namespace jsonfields;
    const Json& object = requireObject(value);
    PlaylistImport result;
    result.id = requireInteger(object, "id");
    result.count = requireInt(object, "count");
    result.missing = requireInt(object, "missing");
    result.name = requireText(object, "name");
    return result;
}
