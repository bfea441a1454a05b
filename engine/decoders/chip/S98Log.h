#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// S98 register logs of the sound chips of Japanese home computers, read into timed writes with the
// loop already unrolled. Pure functions; any thread.
namespace qz::s98 {

struct LogDevice {
    std::uint32_t type = 0;
    std::uint32_t clock = 0; // Hz
};

struct LogWrite {
    std::uint64_t tick = 0;  // since the start of the stream, along the unrolled loop
    std::uint8_t device = 0; // index into the log's devices
    std::uint8_t port = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

struct Log {
    std::int32_t version = 0;
    double tickLength = 0.01;       // seconds
    std::vector<LogDevice> devices; // 1 to 64
    std::vector<LogWrite> writes;   // ticks never decrease
    bool looped = false;            // the song fades out over its last 10 seconds
    double fadeStart = 0;           // seconds
    double length = 0;              // seconds
    std::string title;              // UTF-8
    std::string artist;
};

// Unrolling stops with a DecoderError beyond these: a loop of a tick or two with an absurdly short
// tick would otherwise repeat billions of times before its fade.
inline constexpr std::uint64_t kMaxLoopPasses = 100000;
inline constexpr std::uint64_t kMaxCommands = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kMaxWrites = std::uint64_t{1} << 22;

// The first four bytes: "S98" and a version digit from 0 to 3. All a bounded prefix can show.
bool hasLogMagic(const std::vector<std::uint8_t>& bytes);

// The whole file's header: the magic, at least 32 bytes, tag and data offsets inside the file.
bool isLogHeader(const std::vector<std::uint8_t>& bytes);

// The log, or none when the header test fails. Malformed content is read as far as it goes; only a
// log that unrolls beyond the bounds above throws, a DecoderError with the reason.
std::optional<Log> readLog(const std::vector<std::uint8_t>& bytes);

// "YM2608" for type 4 and so on; "sconosciuto" for a type without a name.
std::string_view deviceName(std::uint32_t type);

} // namespace qz::s98
