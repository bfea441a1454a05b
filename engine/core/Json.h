#pragma once

#include <optional>
#include <string>
#include <string_view>

// Hand-written JSON for the engine's and the library's results: compact, and byte-stable so that
// the application and the tests can rely on the exact text.
namespace qz::json {

// A JSON string literal, quotes included. Bytes that do not begin a valid UTF-8 sequence are taken
// as Latin-1, so the result is always UTF-8 whatever the input; control characters become \u00xx.
std::string string(std::string_view text);

// Three decimals with a full stop whatever the process locale; null when there is no value or when
// the value is not finite.
std::string number(std::optional<double> value);

// "[a,b,...]" with each element written by element(item).
template <typename Items, typename Element> std::string array(const Items& items, Element&& element) {
    std::string text = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            text += ',';
        }
        first = false;
        text += element(item);
    }
    text += ']';
    return text;
}

} // namespace qz::json
