#include "core/AudioTags.h"

#include "core/Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qz {
namespace {

// Every offset and size below is 64-bit and compared with what is left before it is used, so no
// sum can wrap and no read can leave the buffer.
using Bytes = std::span<const std::uint8_t>;

bool startsWith(Bytes bytes, std::uint64_t at, const char* tag) {
    const std::size_t length = std::strlen(tag);
    return at <= bytes.size() && bytes.size() - at >= length && std::memcmp(bytes.data() + at, tag, length) == 0;
}

std::uint32_t bigEndian(const std::uint8_t* p, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Four 7-bit bytes, most significant first; the top bit of each byte is dropped.
std::uint32_t syncsafe(const std::uint8_t* p) {
    return (std::uint32_t(p[0] & 0x7F) << 21) | (std::uint32_t(p[1] & 0x7F) << 14) | (std::uint32_t(p[2] & 0x7F) << 7) |
           std::uint32_t(p[3] & 0x7F);
}

std::string text(const std::uint8_t* data, std::uint64_t size) {
    return textToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}

// UTF-16 of an ID3v2 frame. A byte-order mark overrides bigEndian. Unpaired surrogates are written
// as their own code points rather than dropped.
std::string utf16(const std::uint8_t* data, std::uint64_t count, bool bigEndian) {
    std::string out;
    if (count >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        bigEndian = false;
        data += 2;
        count -= 2;
    } else if (count >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        bigEndian = true;
        data += 2;
        count -= 2;
    }
    auto unitAt = [&](std::uint64_t i) -> std::uint32_t {
        return bigEndian ? (std::uint32_t(data[i]) << 8) | data[i + 1] : (std::uint32_t(data[i + 1]) << 8) | data[i];
    };
    std::uint64_t i = 0;
    while (count - i >= 2) {
        const std::uint32_t unit = unitAt(i);
        i += 2;
        if (unit == 0) {
            break;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF && count - i >= 2) {
            const std::uint32_t next = unitAt(i);
            i += 2;
            // The second unit is not checked to be a low surrogate; the sum never drops below 0x2400.
            appendUtf8(out, 0x10000 + (unit - 0xD800) * 1024 + next - 0xDC00);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

TitleArtist vorbisComments(const std::uint8_t* data, std::uint64_t n) {
    TitleArtist tags;
    if (n <= 7) {
        return tags;
    }
    const std::uint64_t vendor = littleEndian32(data);
    if (n < vendor + 8) {
        return tags;
    }
    const std::uint32_t count = littleEndian32(data + 4 + vendor);
    std::uint64_t pos = vendor + 8;
    for (std::uint32_t k = 0; k < count && n - pos >= 4; ++k) {
        const std::uint64_t length = littleEndian32(data + pos);
        if (length > n - pos - 4) {
            break;
        }
        const char* comment = reinterpret_cast<const char*>(data + pos + 4);
        const char* equals = static_cast<const char*>(std::memchr(comment, '=', length));
        if (equals != nullptr) {
            std::string key(comment, equals);
            for (char& c : key) {
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
            std::string* field = key == "TITLE" ? &tags.title : key == "ARTIST" ? &tags.artist : nullptr;
            if (field != nullptr && field->empty()) {
                *field = textToUtf8(std::string_view(equals + 1, comment + length));
            }
        }
        pos += 4 + length;
    }
    return tags;
}

} // namespace

std::uint64_t id3TagSize(Bytes file) {
    if (file.size() < 10 || !startsWith(file, 0, "ID3")) {
        return 0;
    }
    std::uint64_t size = 10 + std::uint64_t(syncsafe(file.data() + 6));
    if (file[3] == 4 && (file[5] & 0x10) != 0) {
        size += 10;
    }
    return std::min<std::uint64_t>(size, file.size());
}

TitleArtist readId3Tags(Bytes file) {
    TitleArtist tags;
    const std::uint64_t t = id3TagSize(file);
    if (t == 0) {
        return tags;
    }
    const std::uint8_t version = file[3];
    const std::uint8_t* p = file.data();
    std::uint64_t pos = 10;
    std::uint64_t header = 10;
    if (version == 2) {
        if (t < 16) {
            return tags;
        }
        header = 6;
    } else if ((file[5] & 0x40) != 0 && version >= 3) {
        if (t < 14) {
            return tags;
        }
        const std::uint64_t extended = version == 4 ? syncsafe(p + 10) : std::uint64_t(bigEndian(p + 10, 4)) + 4;
        if (t < extended + 20) {
            return tags;
        }
        pos = 10 + extended;
    } else if (t < 20) {
        return tags;
    }
    // Here and after every frame, pos + header <= t.
    while (p[pos] != 0) {
        const std::uint64_t size = version == 2   ? bigEndian(p + pos + 3, 3)
                                   : version == 4 ? syncsafe(p + pos + 4)
                                                  : bigEndian(p + pos + 4, 4);
        if (size > t - (pos + header)) {
            break;
        }
        const std::string_view id(reinterpret_cast<const char*>(p + pos), header == 6 ? 3 : 4);
        std::string* field = nullptr;
        if (id == (version == 2 ? "TT2" : "TIT2")) {
            field = &tags.title;
        } else if (id == (version == 2 ? "TP1" : "TPE1")) {
            field = &tags.artist;
        }
        if (field != nullptr && size >= 2) {
            const std::uint8_t encoding = p[pos + header];
            const std::uint8_t* body = p + pos + header + 1;
            *field = encoding == 1   ? utf16(body, size - 1, false)
                     : encoding == 2 ? utf16(body, size - 1, true)
                                     : text(body, size - 1);
        }
        pos += header + size;
        if (pos + header > t) {
            break;
        }
    }
    return tags;
}

TitleArtist readFlacTags(Bytes file) {
    const std::uint64_t t = id3TagSize(file);
    const std::uint64_t n = file.size();
    if (n < t + 4 || !startsWith(file, t, "fLaC")) {
        return {};
    }
    for (std::uint64_t body = t + 8; body <= n;) {
        const std::uint8_t* header = file.data() + body - 4;
        const std::uint64_t length = bigEndian(header + 1, 3);
        if (length > n - body) {
            break;
        }
        if ((header[0] & 0x7F) == 4) {
            return vorbisComments(file.data() + body, length);
        }
        if ((header[0] & 0x80) != 0) {
            break;
        }
        body += length + 4;
    }
    return {};
}

TitleArtist readOggVorbisTags(Bytes file) {
    const std::uint64_t n = file.size();
    if (n < 27) {
        return {};
    }
    std::vector<std::uint8_t> packet;
    std::uint64_t packetNumber = 0;
    std::uint64_t page = 0;
    while (startsWith(file, page, "OggS")) {
        const std::uint64_t segments = file[page + 26];
        std::uint64_t body = page + 27 + segments;
        if (body > n) {
            break;
        }
        for (std::uint64_t s = 0; s < segments; ++s) {
            const std::uint64_t length = file[page + 27 + s];
            if (length > n - body) {
                return {};
            }
            if (packetNumber == 1) {
                packet.insert(packet.end(), file.begin() + body, file.begin() + body + length);
            }
            body += length;
            if (length < 255) {
                if (packetNumber == 1) {
                    if (packet.size() > 7 && packet[0] == 3 && std::memcmp(packet.data() + 1, "vorbis", 6) == 0) {
                        return vorbisComments(packet.data() + 7, packet.size() - 7);
                    }
                    return {};
                }
                ++packetNumber;
            }
        }
        page = body;
        if (n - page < 27) {
            break;
        }
    }
    return {};
}

TitleArtist readWavTags(Bytes file) {
    TitleArtist tags;
    const std::uint64_t n = file.size();
    if (n <= 19) {
        return tags;
    }
    const std::uint8_t* p = file.data();
    for (std::uint64_t body = 20; body <= n;) {
        const std::uint64_t size = littleEndian32(p + body - 4);
        if (size > n - body) {
            break;
        }
        if (startsWith(file, body - 8, "LIST") && size >= 12 && startsWith(file, body, "INFO")) {
            const std::uint64_t end = body + size;
            for (std::uint64_t sub = body + 4; sub + 8 <= end;) {
                const std::uint64_t length = littleEndian32(p + sub + 4);
                if (length > end - sub - 8) {
                    break;
                }
                if (startsWith(file, sub, "INAM")) {
                    tags.title = text(p + sub + 8, length);
                } else if (startsWith(file, sub, "IART")) {
                    tags.artist = text(p + sub + 8, length);
                }
                sub += 8 + length + (length & 1);
            }
        }
        body += size + (size & 1) + 8;
    }
    return tags;
}

} // namespace qz
