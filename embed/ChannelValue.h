#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace embed {

class ChannelValue;
using ChannelList = std::vector<ChannelValue>;
// Pairs in the order they were written: the receiving side may care about the order of keys.
using ChannelMap = std::vector<std::pair<ChannelValue, ChannelValue>>;

// One value of the standard message codec. Integers keep their width and never turn into doubles,
// so 4 and 4.0 stay different values on the other side.
class ChannelValue : public std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                                         ChannelList, ChannelMap> {
public:
    using variant::variant;
    ChannelValue(const char* text) : variant(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }

    template <typename T> const T* as() const { return std::get_if<T>(this); }

    // The value stored under a text key when this is a map holding it, else null.
    const ChannelValue* find(std::string_view key) const;
};

} // namespace embed
