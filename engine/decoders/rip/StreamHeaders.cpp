#include "decoders/rip/StreamHeaders.h"

#include "core/Decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace qz::vgmstream {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kPrefixLimit = 2048;
constexpr std::uint32_t kNoLoop = 0xFFFFFFFF;

constexpr std::uint32_t fourCc(const char (&name)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 | static_cast<std::uint8_t>(name[3]);
}

bool tagAt(Bytes bytes, std::size_t at, std::string_view tag) {
    return at + tag.size() <= bytes.size() && std::memcmp(bytes.data() + at, tag.data(), tag.size()) == 0;
}

std::uint32_t le16(Bytes b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

std::uint32_t le32(Bytes b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

std::uint32_t be16(Bytes b, std::size_t at) {
    return b[at] << 8 | b[at + 1];
}

std::uint32_t be32(Bytes b, std::size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}

// Reads header fields and refuses, with the listener's message, any read past the end of the file.
class Reader {
public:
    Reader(Bytes all, bool bigEndianFields) : bytes(all), bigEndian(bigEndianFields) {}

    std::uint32_t u8(std::uint64_t at) const { return bytes[check(at, 1)]; }
    std::uint32_t u16(std::uint64_t at) const {
        return bigEndian ? be16(bytes, check(at, 2)) : le16(bytes, check(at, 2));
    }
    std::uint32_t u24(std::uint64_t at) const { return u16(at) << 8 | u8(at + 2); }
    std::uint32_t u32(std::uint64_t at) const {
        return bigEndian ? be32(bytes, check(at, 4)) : le32(bytes, check(at, 4));
    }
    bool tag(std::uint64_t at, std::string_view name) const { return tagAt(bytes, check(at, name.size()), name); }
    std::uint64_t size() const { return bytes.size(); }

private:
    std::size_t check(std::uint64_t at, std::uint64_t count) const {
        if (at > bytes.size() || count > bytes.size() - at) {
            throw DecoderError("intestazione del flusso troncata");
        }
        return static_cast<std::size_t>(at);
    }

    Bytes bytes;
    bool bigEndian;
};

// The samples whole units of `unitBytes` hold in `bytes`, `unitSamples` each.
std::uint64_t unitsOf(std::uint64_t bytes, std::uint64_t unitBytes, std::uint64_t unitSamples) {
    return unitBytes == 0 ? 0 : bytes / unitBytes * unitSamples;
}

std::uint64_t bytesAfter(const Reader& reader, std::uint64_t start) {
    if (start > reader.size()) {
        throw DecoderError("dati del flusso troncati");
    }
    return reader.size() - start;
}

// `capacity`: the samples the data after the header can hold.
StreamHeader checked(StreamHeader header, std::uint64_t capacity) {
    checkRateAndChannels(header.rate, header.channels);
    if (header.samples == 0) {
        throw DecoderError("flusso senza campioni");
    }
    if (header.loop) {
        if (header.loop->start >= header.loop->end) {
            throw DecoderError("punti di loop non validi");
        }
        if (header.loop->end > header.samples || header.loop->end > capacity) {
            throw DecoderError("il loop finisce oltre i dati del flusso");
        }
    }
    if (header.samples > capacity) {
        throw DecoderError("dati del flusso troncati");
    }
    return header;
}

StreamHeader readAdx(const Reader& r) {
    const std::uint64_t copyright = r.u16(2);
    const std::uint64_t dataStart = copyright + 4;
    StreamHeader header{r.u8(7), r.u32(8), r.u32(12), std::nullopt};
    if ((r.u8(0x13) & 0x08) != 0) {
        throw DecoderError("flusso cifrato, non riproducibile");
    }
    // Versions 3 and 4 keep the loop at different places, and only when the header has room for it.
    const std::uint32_t version = r.u8(0x12);
    const std::uint64_t loopAt = version == 3 ? 0x18 : version == 4 ? 0x24 : 0;
    if (loopAt != 0 && loopAt + 22 <= copyright && r.u32(loopAt) != 0) {
        header.loop = Loop{r.u32(loopAt + 4), r.u32(loopAt + 12)};
    }
    const std::uint64_t frameBytes = r.u8(5);
    const std::uint64_t frameSamples = frameBytes > 2 ? (frameBytes - 2) * 2 : 0;
    return checked(header, unitsOf(bytesAfter(r, dataStart), frameBytes * header.channels, frameSamples));
}

StreamHeader readAst(const Reader& r) {
    const std::uint32_t codec = r.u16(8);
    StreamHeader header{r.u16(12), r.u32(16), r.u32(20), std::nullopt};
    if (r.u16(14) != 0) {
        header.loop = Loop{r.u32(24), r.u32(28)};
    }
    // The data comes in blocks, each with a header of its own and one part per channel.
    std::uint64_t capacity = 0;
    std::uint64_t at = 0x40;
    while (at + 0x20 <= r.size() && r.tag(at, "BLCK") && header.channels > 0) {
        const std::uint64_t part = r.u32(at + 4);
        const std::uint64_t whole = std::min<std::uint64_t>(part, (r.size() - at - 0x20) / header.channels);
        capacity += codec == 1 ? whole / 2 : unitsOf(whole, 9, 16);
        if (part == 0 || whole < part) {
            break;
        }
        at += 0x20 + part * header.channels;
    }
    return checked(header, capacity);
}

// BRSTM, and BFSTM and BCSTM after them, describe the stream in one record of an information chunk.
StreamHeader readNintendoStream(const Reader& r, bool cafe) {
    std::uint64_t info = 0;
    std::uint64_t data = 0;
    if (!cafe) {
        info = r.u32(0x10);
        if (!r.tag(info, "HEAD")) {
            throw DecoderError("intestazione del flusso non valida");
        }
    } else {
        const std::uint32_t sections = r.u16(0x10);
        for (std::uint32_t i = 0; i < sections; ++i) {
            const std::uint64_t entry = 0x14 + 12 * static_cast<std::uint64_t>(i);
            const std::uint32_t type = r.u16(entry);
            if (type == 0x4000) {
                info = r.u32(entry + 4);
            } else if (type == 0x4002) {
                data = r.u32(entry + 4) + std::uint64_t{8};
            }
        }
        if (info == 0 || data == 8 || !r.tag(info, "INFO")) {
            throw DecoderError("intestazione del flusso non valida");
        }
    }
    const std::uint64_t record = info + 8 + r.u32(info + 12);
    const std::uint32_t codec = r.u8(record);
    StreamHeader header{r.u8(record + 2), cafe ? r.u32(record + 4) : r.u16(record + 4), r.u32(record + 12),
                        std::nullopt};
    if (r.u8(record + 1) != 0) {
        header.loop = Loop{r.u32(record + 8), header.samples};
    }
    std::uint64_t blocks = record + 16;
    if (!cafe) {
        data = r.u32(blocks);
        blocks += 4;
    } else if (codec == 2) {
        data += 24;
    }
    const std::uint64_t count = r.u32(blocks);
    const std::uint64_t blockSize = r.u32(blocks + 4);
    const std::uint64_t blockSamples = r.u32(blocks + 8);
    const std::uint64_t lastUsed = r.u32(blocks + 12);
    const std::uint64_t lastSamples = r.u32(blocks + 16);
    std::uint64_t capacity = 0;
    if (count > 0 && count <= 0xFFFF) {
        const std::uint64_t needed = ((count - 1) * blockSize + lastUsed) * header.channels;
        if (needed <= bytesAfter(r, data)) {
            capacity = (count - 1) * blockSamples + lastSamples;
        }
    }
    return checked(header, capacity);
}

StreamHeader readHca(const Reader& r) {
    const std::uint64_t dataStart = r.u16(6);
    StreamHeader header;
    std::uint64_t blocks = 0;
    std::uint64_t blockSize = 0;
    std::optional<std::array<std::uint32_t, 4>> loop;
    // Chunk names may have their top bits set; those bits say nothing about the chunk.
    const auto is = [&](std::uint64_t at, const char(&name)[5]) { return (r.u32(at) & 0x7F7F7F7F) == fourCc(name); };
    for (std::uint64_t at = 8; at + 4 <= dataStart;) {
        if (is(at, "fmt\0")) {
            header.channels = r.u8(at + 4);
            header.rate = r.u24(at + 5);
            blocks = r.u32(at + 8);
            at += 16;
        } else if (is(at, "comp")) {
            blockSize = r.u16(at + 4);
            at += 16;
        } else if (is(at, "dec\0")) {
            blockSize = r.u16(at + 4);
            at += 12;
        } else if (is(at, "vbr\0") || is(at, "rva\0")) {
            at += 8;
        } else if (is(at, "ath\0")) {
            at += 6;
        } else if (is(at, "loop")) {
            loop = {r.u32(at + 4), r.u32(at + 8), r.u16(at + 12), r.u16(at + 14)};
            at += 16;
        } else if (is(at, "ciph")) {
            if (r.u16(at + 4) != 0) {
                throw DecoderError("flusso cifrato, non riproducibile");
            }
            at += 6;
        } else {
            break;
        }
    }
    if (blockSize < 8) {
        throw DecoderError("intestazione del flusso non valida");
    }
    // Every block decodes to 1024 samples; a loop starts some samples into its first block and
    // leaves out some at the end of its last.
    header.samples = blocks * 1024;
    if (loop) {
        const auto [first, last, delay, padding] = *loop;
        header.loop = Loop{std::uint64_t{first} * 1024 + delay, (std::uint64_t{last} + 1) * 1024 - padding};
    }
    return checked(header, unitsOf(bytesAfter(r, dataStart), blockSize, 1024));
}

StreamHeader readGenh(const Reader& r) {
    StreamHeader header{r.u32(4), r.u32(12), r.u32(20), std::nullopt};
    if (r.u32(16) != kNoLoop) {
        header.loop = Loop{r.u32(16), header.samples};
    }
    const std::uint32_t codec = r.u32(24);
    // Without a header size the data starts at a fixed place.
    const std::uint64_t start = r.u32(32) == 0 ? 0x800 : r.u32(28);
    const std::uint64_t data = bytesAfter(r, start);
    const std::uint64_t channels = header.channels;
    std::uint64_t capacity = header.samples;
    switch (codec) {
    case 0: // PlayStation ADPCM
        capacity = unitsOf(data, 16 * channels, 28);
        break;
    case 2: // GameCube disc-streamed ADPCM, always stereo
        capacity = unitsOf(data, 32, 28);
        break;
    case 3:
    case 4: // 16-bit PCM
        capacity = unitsOf(data, 2 * channels, 1);
        break;
    case 5:
    case 6:
    case 13: // one byte a sample
        capacity = unitsOf(data, channels, 1);
        break;
    case 12: // GameCube DSP ADPCM
        capacity = unitsOf(data, 8 * channels, 14);
        break;
    default: // FFmpeg's own checks decide
        break;
    }
    return checked(header, capacity);
}

bool isOneOf(std::uint32_t value, std::initializer_list<std::uint32_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

struct Container {
    std::string_view demuxer;
    std::string_view extensions; // space-separated
    bool (*matches)(Bytes prefix);
};

const Container kContainers[] = {
    {"adx", "adx",
     [](Bytes p) {
         if (p.size() < 8 || p[0] != 0x80 || p[1] != 0x00) {
             return false;
         }
         const std::size_t copyright = be16(p, 2);
         // Standard encoding, 18-byte frames of 4-bit samples: the only kind FFmpeg decodes.
         return copyright >= 2 && tagAt(p, copyright - 2, "(c)CRI") && p[4] == 3 && p[5] == 18 && p[6] == 4;
     }},
    {"ast", "ast", [](Bytes p) { return tagAt(p, 0, "STRM") && tagAt(p, 0x40, "BLCK"); }},
    {"brstm", "brstm",
     [](Bytes p) {
         return tagAt(p, 0, "RSTM") && p.size() >= 6 && isOneOf(be16(p, 4), {0xFEFF, 0xFFFE});
     }},
    {"bfstm", "bfstm bcstm",
     [](Bytes p) {
         return (tagAt(p, 0, "FSTM") || tagAt(p, 0, "CSTM")) && p.size() >= 6 && isOneOf(be16(p, 4), {0xFEFF, 0xFFFE});
     }},
    {"hca", "hca",
     [](Bytes p) {
         return p.size() >= 12 && (be32(p, 0) & 0x7F7F7F7F) == fourCc("HCA\0") &&
                (be32(p, 8) & 0x7F7F7F7F) == fourCc("fmt\0");
     }},
    {"genh", "genh", [](Bytes p) { return tagAt(p, 0, "GENH") && p.size() >= 8 && le32(p, 4) - 1 < 0xFFFF; }},
    {"ads", "ads ss2", [](Bytes p) { return tagAt(p, 0, "SShd") && tagAt(p, 0x20, "SSbd"); }},
    {"svag", "svag", [](Bytes p) { return tagAt(p, 0, "Svag"); }},
    {"vag", "vag", [](Bytes p) { return tagAt(p, 0, std::string_view("VAGp\0\0\0", 7)); }},
    {"vpk", "vpk", [](Bytes p) { return tagAt(p, 0, " KPV"); }},
    {"msf", "msf", [](Bytes p) { return tagAt(p, 0, "MSF") && p.size() >= 20 && be32(p, 8) != 0 && be32(p, 16) != 0; }},
    {"xvag", "xvag", [](Bytes p) { return tagAt(p, 0, "XVAG") && tagAt(p, 0x20, "fmat"); }},
    {"xwma", "xwma xwm", [](Bytes p) { return tagAt(p, 0, "RIFF") && tagAt(p, 8, "XWMA"); }},
    {"scd", "scd", [](Bytes p) { return tagAt(p, 0, "SEDBSSCF"); }},
    {"fsb", "fsb",
     [](Bytes p) { return (tagAt(p, 0, "FSB3") || tagAt(p, 0, "FSB4")) && p.size() >= 8 && le32(p, 4) == 1; }},
    {"apm", "apm", [](Bytes p) { return p.size() >= 2 && le16(p, 0) == 0x2000 && tagAt(p, 20, "vs12"); }},
    {"kvag", "vag", [](Bytes p) { return tagAt(p, 0, "KVAG"); }},
    {"argo_asf", "asf", [](Bytes p) { return tagAt(p, 0, std::string_view("ASF\0", 4)); }},
    {"wsaud", "aud",
     [](Bytes p) {
         // No magic number: a plausible rate, a known codec and the mark of the first chunk.
         return p.size() >= 20 && le16(p, 0) >= 4000 && le16(p, 0) <= 50000 && p[10] <= 3 && isOneOf(p[11], {1, 99}) &&
                le32(p, 16) == 0x0000DEAF;
     }},
    {"alp", "tun pcm",
     [](Bytes p) {
         return tagAt(p, 0, "ALP ") && p.size() >= 8 && isOneOf(le32(p, 4), {8, 12}) && tagAt(p, 8, "ADPCM");
     }},
    {"pp_bnk", "5c 11c 22c 44c",
     [](Bytes p) {
         // No magic number either: the bank's rate, repeated by its first track, and known flags.
         return p.size() >= 32 && isOneOf(le32(p, 4), {5512, 11025, 22050, 44100}) && le32(p, 12) - 1 < 0x7FFFFFFF &&
                le32(p, 28) == le32(p, 4) && (le32(p, 16) & ~3u) == 0;
     }},
};

bool listed(std::string_view extensions, std::string_view extension) {
    while (!extensions.empty()) {
        const std::size_t space = extensions.find(' ');
        if (extensions.substr(0, space) == extension) {
            return true;
        }
        extensions = space == std::string_view::npos ? std::string_view() : extensions.substr(space + 1);
    }
    return false;
}

} // namespace

std::string_view recognise(std::span<const std::uint8_t> prefix, std::string_view extension) {
    const Bytes head = prefix.first(std::min(prefix.size(), kPrefixLimit));
    for (const Container& container : kContainers) {
        if (listed(container.extensions, extension) && container.matches(head)) {
            return container.demuxer;
        }
    }
    return {};
}

void checkRateAndChannels(std::int64_t rate, std::int64_t channels) {
    if (rate < 1 || channels < 1) {
        throw DecoderError("flusso senza frequenza o canali");
    }
    if (rate < kMinRate || rate > kMaxRate) {
        throw DecoderError("frequenza di campionamento non valida: " + std::to_string(rate) + " Hz");
    }
    if (channels > kMaxChannels) {
        throw DecoderError("numero di canali non valido: " + std::to_string(channels));
    }
}

std::optional<StreamHeader> readHeader(std::string_view demuxer, std::span<const std::uint8_t> bytes) {
    if (demuxer == "adx") {
        return readAdx(Reader(bytes, true));
    }
    if (demuxer == "ast") {
        return readAst(Reader(bytes, true));
    }
    if (demuxer == "brstm" || demuxer == "bfstm") {
        const bool big = bytes.size() >= 6 && be16(bytes, 4) == 0xFEFF;
        return readNintendoStream(Reader(bytes, big), demuxer == "bfstm");
    }
    if (demuxer == "hca") {
        return readHca(Reader(bytes, true));
    }
    if (demuxer == "genh") {
        return readGenh(Reader(bytes, false));
    }
    return std::nullopt;
}

} // namespace qz::vgmstream
