/*
 * Looks up a text key in a map value by linear scan: keys of other types are skipped, the first
 * duplicate wins.
 */
#include "ChannelValue.h"

namespace embed {

const ChannelValue* ChannelValue::find(std::string_view key) const {
    const ChannelMap* map = as<ChannelMap>();
    if (map == nullptr) {
        return nullptr;
    }
    for (const auto& [k, value] : *map) {
        const std::string* text = k.as<std::string>();
        if (text != nullptr && *text == key) {
            return &value;
        }
    }
    return nullptr;
}

} // namespace embed
