#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ZX Spectrum music as the AY chips hear it: what a tracker's player writes to each chip at every
// interrupt, worked out once when the module is read. Pure data and functions; any thread.
namespace qz::zx {

inline constexpr double kSpectrumClock = 1773400; // the AY of the 128K machines
inline constexpr double kInterruptRate = 50;
// The longest first pass we follow; a module that never reaches its end stops here.
inline constexpr std::size_t kMaxPassTicks = 3600 * 50;
inline constexpr double kFadeSeconds = 10;

// The registers of one chip after an interrupt. Register 13 reaches the chip only when
// `shapeWritten`, as writing it restarts the envelope.
struct ChipFrame {
    std::array<std::uint8_t, 14> regs{};
    bool shapeWritten = false;
};

struct Song {
    std::string format;  // "PT3", "TS", "PSG", ...
    std::string program; // the tracker that made it
    std::string title;   // UTF-8
    std::string author;
    std::string platform = "zxspectrum";
    double clock = kSpectrumClock;
    double frameRate = kInterruptRate;
    int chips = 1;
    bool tracked = true;           // a tracker module, which loops and fades
    std::vector<ChipFrame> frames; // `chips` frames per interrupt, chip by chip
    std::size_t firstPass = 0;     // interrupts of one pass through the module
    std::size_t loopStart = 0;     // interrupt at which the looped part begins
    bool looped = false;           // the looped part is played a second time, then fades

    std::size_t ticks() const { return frames.size() / static_cast<std::size_t>(chips); }
    double duration() const;
};

// A module's player, one interrupt at a time, for every chip of the module.
class Tracker {
public:
    virtual ~Tracker() = default;
    // Plays the next interrupt into `chips` (which hold the previous interrupt's registers). Returns
    // false, having played nothing, once the last position has ended; the next call goes on from
    // the loop position. Never passes through the position list more than once in one call.
    virtual bool tick(std::span<ChipFrame> chips) = 0;
    // Index in the position list of the interrupt last played.
    virtual std::size_t position() const = 0;
};

// Plays the module once through, then its looped part once more and the fade, into song.frames.
// A module without a single row throws a DecoderError; one whose looped part never plays an
// interrupt ends after its first pass; one longer than kMaxPassTicks is cut there.
void playThrough(Tracker& tracker, std::size_t loopPosition, Song& song);

// Bounds-checked reading of module bytes: any read outside throws a DecoderError naming the format.
class ModuleBytes {
public:
    ModuleBytes(std::span<const std::uint8_t> bytes, std::string_view format) : bytes_(bytes), format_(format) {}

    std::size_t size() const { return bytes_.size(); }
    std::uint8_t at(std::size_t offset) const;
    std::uint16_t le16(std::size_t offset) const;
    std::uint16_t be16(std::size_t offset) const;
    // Checks that [offset, offset + length) lies in the module.
    void need(std::size_t offset, std::size_t length) const;
    std::string text(std::size_t offset, std::size_t length) const; // blanks trimmed, UTF-8
    [[noreturn]] void fail(const std::string& reason) const;

private:
    std::span<const std::uint8_t> bytes_;
    std::string format_;
};

// A sample's or an ornament's next line: past the end it goes back to the loop; a loop outside the
// data starts it over.
std::size_t loopedIndex(std::size_t pos, std::size_t loop, std::size_t length);

// Pro Tracker 1 and 2: a channel's volume (0-15) applied to a sample's level (0-15).
int proTrackerLevel(int volume, int level);
// Pro Tracker 1 and 2: the pattern numbers of the position list at `at`, which ends with 0xFF.
std::vector<std::uint8_t> proTrackerPositions(const ModuleBytes& module, std::size_t at);
// Whether such a list at `at` ends right before the pattern table at `patterns`, six bytes a
// pattern, which holds every pattern it names.
bool listLeadsToPatternTable(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t patterns);

} // namespace qz::zx
