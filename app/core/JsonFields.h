#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

// Strict readers for the engine's JSON texts. Each throws DecodeError naming the key when the value
// is missing or of another type. "Integer" is a JSON number written without fraction or exponent;
// "real" is any number.
namespace jsonfields {

using Json = nlohmann::json;

// Parses a UTF-8 JSON text; a null pointer, bad syntax or bad UTF-8 is a DecodeError.
Json parse(const char* text);

// A text result of the engine as a string; null reads as empty, bad UTF-8 is a DecodeError.
QString text(const char* utf8);

// Parses a text that must be a JSON array.
Json parseArray(const char* text);

const Json& requireObject(const Json& value);

QString requireText(const Json& object, const char* key);
bool requireBool(const Json& object, const char* key);
std::int64_t requireInteger(const Json& object, const char* key);
int requireInt(const Json& object, const char* key);
const Json& requireList(const Json& object, const char* key);
QStringList requireTextList(const Json& object, const char* key);

// Null or absent give none.
std::optional<int> optionalInt(const Json& object, const char* key);
std::optional<double> optionalReal(const Json& object, const char* key);
// Null or absent give an empty list.
QStringList optionalTextList(const Json& object, const char* key);
std::vector<std::optional<double>> optionalRealList(const Json& object, const char* key);

} // namespace jsonfields
