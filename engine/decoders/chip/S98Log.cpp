#include "decoders/chip/S98Log.h"

#include "core/Decoder.h"
#include "core/Text.h"

#include <algorithm>
#include <cstring>

namespace qz::s98 {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kHeaderSize = 32;
constexpr std::uint64_t kDeviceEntrySize = 16;
constexpr std::uint32_t kMaxDevices = 64;
constexpr double kLongestLog = 1800; // seconds of log time read at most
constexpr double kFadeSeconds = 10;

std::uint32_t le32(const Bytes& bytes, std::uint64_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

double tickLength(std::int32_t version, std::uint32_t t1, std::uint32_t t2) {
    if (version == 0) {
        return 0.01;
    }
    if (version == 1) {
        return t1 == 0 ? 0.01 : t1 / 1000.0;
    }
    return (t1 == 0 ? 10.0 : static_cast<double>(t1)) / (t2 == 0 ? 1000.0 : static_cast<double>(t2));
}

std::vector<LogDevice> readDevices(const Bytes& bytes, std::int32_t version) {
    std::vector<LogDevice> devices;
    if (version >= 2) {
        const std::uint32_t wanted = version == 3 ? std::min(le32(bytes, 28), kMaxDevices) : kMaxDevices;
        for (std::uint64_t i = 0; i < wanted; ++i) {
            const std::uint64_t at = kHeaderSize + i * kDeviceEntrySize;
            if (at + kDeviceEntrySize > bytes.size()) {
                break;
            }
            const LogDevice device{le32(bytes, at), le32(bytes, at + 4)};
            if (version == 2 && device.type == 0) {
                break;
            }
            devices.push_back(device);
        }
    }
    if (devices.empty()) {
        devices.push_back({4, 7987200}); // a PC-98's YM2608
    }
    return devices;
}

void readTag(const Bytes& bytes, std::uint32_t offset, Log& log) {
    if (offset == 0) {
        return;
    }
    const auto begin = bytes.begin() + offset;
    const std::string_view text(reinterpret_cast<const char*>(&*begin),
                                static_cast<std::size_t>(std::find(begin, bytes.end(), 0) - begin));
    if (log.version < 3) {
        log.title = shiftJisToUtf8(text);
        return;
    }
    if (text.size() <= 4 || !text.starts_with("[S98]")) {
        return;
    }
    std::string_view rest = text.substr(5);
    const bool utf8 = rest.starts_with("\xEF\xBB\xBF");
    if (utf8) {
        rest.remove_prefix(3);
    }
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string key = asciiLower(line.substr(0, equals));
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) {
            value.remove_suffix(1);
        }
        std::string converted = utf8 ? std::string(value) : shiftJisToUtf8(value);
        if (key == "title") {
            log.title = std::move(converted);
        } else if (key == "artist") {
            log.artist = std::move(converted);
        }
    }
}

// Walks the command stream once, and the loop again until 10 seconds after the second arrival at
// its end.
void readStream(const Bytes& bytes, std::uint64_t data, std::uint64_t loop, Log& log) {
    const std::uint64_t size = bytes.size();
    std::uint64_t p = data;
    std::uint64_t t = 0;
    std::uint64_t loopTick = 0;
    std::uint64_t passes = 0;
    std::uint64_t commands = 0;
    double fadeStart = 0;
    bool fading = false;
    const auto seconds = [&] { return static_cast<double>(t) * log.tickLength; };
    while (p < size && seconds() < kLongestLog) {
        if (loop != 0 && p == loop) {
            loopTick = t;
        }
        if (++commands > kMaxCommands) {
            throw DecoderError("S98 troppo lungo da srotolare: più di " + std::to_string(kMaxCommands) + " comandi");
        }
        const std::uint8_t command = bytes[p];
        if (command == 0xFF) {
            ++t;
            ++p;
        } else if (command == 0xFE) {
            std::uint64_t n = 0;
            std::uint64_t q = p + 1;
            for (int i = 0; i < 5 && q < size && (i == 0 || (bytes[q - 1] & 0x80) != 0); ++i, ++q) {
                n |= static_cast<std::uint64_t>(bytes[q] & 0x7F) << (7 * i);
            }
            t += n + 2;
            p = q;
        } else if (command == 0xFD) {
            if (loop == 0 || t == loopTick) {
                break;
            }
            ++passes;
            if (passes == 2) {
                fadeStart = seconds();
                fading = true;
            } else if (passes >= 3 && seconds() >= fadeStart + kFadeSeconds) {
                break;
            }
            if (passes > kMaxLoopPasses) {
                throw DecoderError("il ciclo dell'S98 si ripete più di " + std::to_string(kMaxLoopPasses) +
                                   " volte prima della dissolvenza");
            }
            p = loop;
        } else {
            if (size - p < 3) {
                break;
            }
            const std::uint8_t device = command >> 1;
            if (device < log.devices.size()) {
                if (log.writes.size() >= kMaxWrites) {
                    throw DecoderError("S98 troppo lungo da srotolare: più di " + std::to_string(kMaxWrites) +
                                       " scritture");
                }
                log.writes.push_back({t, device, static_cast<std::uint8_t>(command & 1), bytes[p + 1], bytes[p + 2]});
            }
            p += 3;
        }
    }
    log.looped = fading;
    log.fadeStart = fadeStart;
    log.length = fading ? fadeStart + kFadeSeconds : seconds();
}

} // namespace

bool hasLogMagic(const Bytes& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "S98", 3) == 0 &&
           static_cast<std::uint8_t>(bytes[3] - 0x30) <= 3;
}

bool isLogHeader(const Bytes& bytes) {
    return bytes.size() >= kHeaderSize && hasLogMagic(bytes) && le32(bytes, 16) < bytes.size() &&
           le32(bytes, 20) < bytes.size();
}

std::optional<Log> readLog(const Bytes& bytes) {
    if (!isLogHeader(bytes)) {
        return std::nullopt;
    }
    Log log;
    log.version = bytes[3] - 0x30;
    log.tickLength = tickLength(log.version, le32(bytes, 4), le32(bytes, 8));
    log.devices = readDevices(bytes, log.version);
    readTag(bytes, le32(bytes, 16), log);
    const std::uint32_t data = le32(bytes, 20);
    std::uint32_t loop = le32(bytes, 24);
    if (loop < data || loop >= bytes.size()) {
        loop = 0;
    }
    readStream(bytes, data, loop, log);
    return log;
}

std::string_view deviceName(std::uint32_t type) {
    switch (type) {
    case 1:
        return "YM2149";
    case 2:
        return "YM2203";
    case 3:
        return "YM2612";
    case 4:
        return "YM2608";
    case 5:
        return "YM2151";
    case 6:
        return "YM2413";
    case 7:
        return "YM3526";
    case 8:
        return "YM3812";
    case 9:
        return "YMF262";
    case 15:
        return "AY-3-8910";
    case 16:
        return "SN76489";
    default:
        return "sconosciuto";
    }
}

} // namespace qz::s98
