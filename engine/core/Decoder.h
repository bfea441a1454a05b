#pragma once

#include "core/SourceFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// What every decoder opened with it must produce: interleaved stereo float32 frames at sampleRate.
struct OutputSpec {
    std::int32_t sampleRate = 48000;
    // Opened only for its info and subsong durations, never rendered: the library's scan. A backend
    // may then skip loading what only playing needs.
    bool describeOnly = false;
};

struct TrackInfo {
    std::string backend;
    std::string format;
    std::string player;   // replayer, driver, tracker, machine or stream parameters; free text
    std::string platform; // an id of the platform-name table, empty when unknown
    std::string title;
    std::string author;
    std::int32_t subsongCount = 1;
    std::int32_t currentSubsong = 0;
    std::optional<double> duration;
};

// A backend cannot play the file. The registry collects exactly these failures when it tries
// several backends; any other exception ends its attempt at once.
class DecoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An open backend instance for one file. Not thread-safe: its owner (the player under its mutex,
// the export thread, or the library's scan thread) is the only caller. Callers pass only subsong
// indexes below subsongCount, non-negative seek times and channel indexes below channels().size().
class Decoder {
public:
    virtual ~Decoder() = default;
    virtual const TrackInfo& info() const = 0;
    // Switches to the 0-based subsong and restarts there.
    virtual void selectSubsong(std::int32_t index) = 0;
    // Writes up to frames stereo frames; 0 means the current subsong has ended.
    virtual std::uint64_t render(float* out, std::uint64_t frames) = 0;
    virtual bool canSeek() const { return false; }
    virtual void seek(double /*seconds*/) {}
    // Seconds from the subsong's start to the next frame render will produce.
    virtual double position() const = 0;
    // Names of the voices that can be muted; empty when muting is not offered.
    virtual std::vector<std::string> channels() const { return {}; }
    virtual void setChannelMuted(std::int32_t /*index*/, bool /*muted*/) {}
};

// One per backend, owned by a registry; holds no per-file state. probe, open and describe run on the
// thread that owns the registry, possibly while decoders of the same backend play on other threads.
//
// A file is not read whole before a backend has claimed it: probe may see only the first
// kProbeBytes of a larger file (source.complete() false; source.size() is the whole file's size),
// so a probe decides from what it is given and is never stricter than open. open and describe get
// the whole file, read by the registry once a backend has claimed it; one beyond kMaxUnpackedSize
// is refused for the backend with a DecoderError before it is read. Only a backend whose
// streamsFromFile() is true gets the partial source in open, and reads source.path itself
// (SourceStream) for as long as its decoder lives.
class DecoderFactory {
public:
    virtual ~DecoderFactory() = default;
    virtual std::string_view name() const = 0;
    virtual std::string_view description() const = 0;
    // A quick look at a bounded prefix: 0 or less means not this backend's file.
    virtual std::int32_t probe(const SourceFile& source) = 0;
    // Throws DecoderError for a file the backend cannot play.
    virtual std::unique_ptr<Decoder> open(const SourceFile& source, const OutputSpec& spec) = 0;
    // Track details without opening a decoder; none unless a backend can do better than opening.
    virtual std::optional<TrackInfo> describe(const SourceFile& /*source*/) { return std::nullopt; }
    // Whether open takes a partial source and reads the rest from the file itself.
    virtual bool streamsFromFile() const { return false; }
};

} // namespace qz
