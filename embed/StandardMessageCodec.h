#pragma once

#include "ChannelValue.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace embed {

using Bytes = std::vector<std::uint8_t>;

// A message that does not follow the codec: unknown type byte, a size past the end, bytes left over.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The toolkit's standard binary encoding of channel values: one type byte per value, sizes in one,
// three or five bytes, little-endian numbers, doubles aligned to 8 bytes from the message start.
class StandardMessageCodec {
public:
    static Bytes encode(const ChannelValue& value);
    // The whole message must be one value; throws CodecError otherwise.
    static ChannelValue decode(std::span<const std::uint8_t> message);

    // Building blocks for messages made of several values (the method codec).
    static void write(Bytes& out, const ChannelValue& value);
    static ChannelValue read(std::span<const std::uint8_t> message, std::size_t& offset);
};

} // namespace embed
