#include "Backend.h"

#include "JsonFields.h"

Backend Backend::fromJson(const nlohmann::json& value) {
    using namespace jsonfields;
    const Json& object = requireObject(value);
    QString name = requireText(object, "name");
    return {name, requireText(object, "description")};
}
