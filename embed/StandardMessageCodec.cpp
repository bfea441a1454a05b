#include "StandardMessageCodec.h"

#include <bit>
#include <cstring>
#include <limits>

namespace embed {

static_assert(std::endian::native == std::endian::little, "the codec writes the host's byte order");

namespace {

enum Type : std::uint8_t {
    typeNull = 0,
    typeTrue = 1,
    typeFalse = 2,
    typeInt32 = 3,
    typeInt64 = 4,
    typeFloat64 = 6,
    typeString = 7,
    typeList = 12,
    typeMap = 13,
};

template <typename T> void writeRaw(Bytes& out, T value) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.insert(out.end(), raw, raw + sizeof(T));
}

void writeSize(Bytes& out, std::size_t size) {
    if (size < 254) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else if (size <= 0xffff) {
        out.push_back(254);
        writeRaw(out, static_cast<std::uint16_t>(size));
    } else if (size <= std::numeric_limits<std::uint32_t>::max()) {
        out.push_back(255);
        writeRaw(out, static_cast<std::uint32_t>(size));
    } else {
        throw CodecError("value too large for a channel message");
    }
}

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, std::size_t& offset) : bytes_(bytes), offset_(offset) {}

    std::span<const std::uint8_t> take(std::uint64_t count) {
        if (count > bytes_.size() - offset_) {
            throw CodecError("channel message ends inside a value");
        }
        auto part = bytes_.subspan(offset_, static_cast<std::size_t>(count));
        offset_ += static_cast<std::size_t>(count);
        return part;
    }

    template <typename T> T raw() {
        T value;
        std::memcpy(&value, take(sizeof(T)).data(), sizeof(T));
        return value;
    }

    std::uint64_t size() {
        const std::uint8_t first = raw<std::uint8_t>();
        if (first < 254) {
            return first;
        }
        return first == 254 ? raw<std::uint16_t>() : raw<std::uint32_t>();
    }

    void align(std::size_t alignment) {
        const std::size_t mod = offset_ % alignment;
        if (mod != 0) {
            take(alignment - mod);
        }
    }

    ChannelValue value() {
        switch (raw<std::uint8_t>()) {
        case typeNull:
            return {};
        case typeTrue:
            return true;
        case typeFalse:
            return false;
        case typeInt32:
            return raw<std::int32_t>();
        case typeInt64:
            return raw<std::int64_t>();
        case typeFloat64:
            align(8);
            return raw<double>();
        case typeString: {
            auto text = take(size());
            return std::string(text.begin(), text.end());
        }
        case typeList: {
            const std::uint64_t count = size();
            ChannelList list;
            for (std::uint64_t i = 0; i < count; ++i) {
                list.push_back(value());
            }
            return list;
        }
        case typeMap: {
            const std::uint64_t count = size();
            ChannelMap map;
            for (std::uint64_t i = 0; i < count; ++i) {
                ChannelValue key = value();
                map.emplace_back(std::move(key), value());
            }
            return map;
        }
        default:
            throw CodecError("unknown value type in channel message");
        }
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t& offset_;
};

struct Writer {
    Bytes& out;

    void operator()(std::monostate) const { out.push_back(typeNull); }
    void operator()(bool value) const { out.push_back(value ? typeTrue : typeFalse); }
    void operator()(std::int32_t value) const {
        out.push_back(typeInt32);
        writeRaw(out, value);
    }
    void operator()(std::int64_t value) const {
        out.push_back(typeInt64);
        writeRaw(out, value);
    }
    void operator()(double value) const {
        out.push_back(typeFloat64);
        while (out.size() % 8 != 0) {
            out.push_back(0);
        }
        writeRaw(out, value);
    }
    void operator()(const std::string& text) const {
        out.push_back(typeString);
        writeSize(out, text.size());
        out.insert(out.end(), text.begin(), text.end());
    }
    void operator()(const ChannelList& list) const {
        out.push_back(typeList);
        writeSize(out, list.size());
        for (const ChannelValue& element : list) {
            StandardMessageCodec::write(out, element);
        }
    }
    void operator()(const ChannelMap& map) const {
        out.push_back(typeMap);
        writeSize(out, map.size());
        for (const auto& [key, value] : map) {
            StandardMessageCodec::write(out, key);
            StandardMessageCodec::write(out, value);
        }
    }
};

} // namespace

void StandardMessageCodec::write(Bytes& out, const ChannelValue& value) {
    std::visit(Writer{out}, static_cast<const ChannelValue::variant&>(value));
}

ChannelValue StandardMessageCodec::read(std::span<const std::uint8_t> message, std::size_t& offset) {
    return Reader(message, offset).value();
}

Bytes StandardMessageCodec::encode(const ChannelValue& value) {
    Bytes out;
    write(out, value);
    return out;
}

ChannelValue StandardMessageCodec::decode(std::span<const std::uint8_t> message) {
    std::size_t offset = 0;
    ChannelValue value = read(message, offset);
    if (offset != message.size()) {
        throw CodecError("bytes left over after a channel value");
    }
    return value;
}

} // namespace embed
