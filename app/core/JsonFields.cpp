/*
 * Turns JSON text into checked values and reports what does not fit as a DecodeError. Parsing
 * comes first; a decoder then passes its value through requireObject and reads keys with the
 * require and optional readers. Both groups find keys through lookup and share the same type
 * checks, so they differ in what a missing or null key means. The references returned here point
 * into the caller's JSON value, so that value must outlive them.
 */
#include "JsonFields.h"

#include "DecodeError.h"

#include <QStringDecoder>

#include <limits>
#include <string>

namespace jsonfields {

namespace {

[[noreturn]] void fail(const char* key, const char* expected) {
    throw DecodeError(std::string("\"") + key + "\": " + expected + " expected");
}

// The find of a Json that is not an object also gives end(), so such a value reads as having no
// keys. The pointer refers into the object and copies nothing.
const Json* lookup(const Json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json& require(const Json& object, const char* key, const char* expected) {
    const Json* value = lookup(object, key);
    if (value == nullptr) {
        fail(key, expected);
    }
    return *value;
}

QString textValue(const Json& value, const char* key) {
    if (!value.is_string()) {
        fail(key, "text");
    }
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// The parser stores non-negative integers as unsigned, so these are range-checked before the cast:
// 9223372036854775808 would otherwise turn negative. A number such as 3.0 is stored as floating
// point and is refused, as is a boolean.
std::int64_t integerValue(const Json& value, const char* key) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(key, "64-bit integer");
        }
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer()) {
        fail(key, "integer");
    }
    return value.get<std::int64_t>();
}

// Reads 64 bits first, so that 3000000000 is refused instead of being cut down to a wrong int.
int intValue(const Json& value, const char* key) {
    const std::int64_t number = integerValue(value, key);
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        fail(key, "32-bit integer");
    }
    return static_cast<int>(number);
}

double realValue(const Json& value, const char* key) {
    if (!value.is_number()) {
        fail(key, "number");
    }
    return value.get<double>();
}

} // namespace

Json parse(const char* text) {
    if (text == nullptr) {
        throw DecodeError("no JSON text");
    }
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        throw DecodeError(e.what());
    }
}

QString text(const char* utf8) {
    if (utf8 == nullptr) {
        return {};
    }
    // Stateless makes a sequence cut off at the end of the text an error instead of holding it for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder(QByteArrayView(utf8));
    // The conversion to QString above runs the decoder, so the error flag means something only
    // from here on.
    if (decoder.hasError()) {
        throw DecodeError("text is not UTF-8");
    }
    return result;
}

const Json& requireObject(const Json& value) {
    if (!value.is_object()) {
        throw DecodeError("object expected");
    }
    return value;
}

Json parseArray(const char* text) {
    Json value = parse(text);
    if (!value.is_array()) {
        throw DecodeError("array expected");
    }
    return value;
}

QString requireText(const Json& object, const char* key) {
    return textValue(require(object, key, "text"), key);
}

bool requireBool(const Json& object, const char* key) {
    const Json& value = require(object, key, "boolean");
    if (!value.is_boolean()) {
        fail(key, "boolean");
    }
    return value.get<bool>();
}

std::int64_t requireInteger(const Json& object, const char* key) {
    return integerValue(require(object, key, "integer"), key);
}

int requireInt(const Json& object, const char* key) {
    return intValue(require(object, key, "integer"), key);
}

const Json& requireList(const Json& object, const char* key) {
    const Json& value = require(object, key, "list");
    if (!value.is_array()) {
        fail(key, "list");
    }
    return value;
}

QStringList requireTextList(const Json& object, const char* key) {
    QStringList list;
    for (const Json& element : requireList(object, key)) {
        list.append(textValue(element, key));
    }
    return list;
}

std::optional<int> optionalInt(const Json& object, const char* key) {
    const Json* value = lookup(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return intValue(*value, key);
}

std::optional<double> optionalReal(const Json& object, const char* key) {
    const Json* value = lookup(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return realValue(*value, key);
}

QStringList optionalTextList(const Json& object, const char* key) {
    const Json* value = lookup(object, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    // Looks the key up again, so that a present value of another type fails as it would for a
    // required list.
    return requireTextList(object, key);
}

std::vector<std::optional<double>> optionalRealList(const Json& object, const char* key) {
    const Json* value = lookup(object, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    std::vector<std::optional<double>> list;
    for (const Json& element : requireList(object, key)) {
        // A null element keeps its place as an empty optional, so positions still match: [12.5,
        // null, 3] gives three entries.
        list.push_back(element.is_null() ? std::nullopt : std::optional<double>(realValue(element, key)));
    }
    return list;
}

} // namespace jsonfields
