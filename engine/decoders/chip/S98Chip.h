#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::s98 {

// One emulated chip of an S98 log: it takes the log's writes for its device and renders at its own
// rate, at which the player times those writes. Used by one decoder on one thread.
class Chip {
public:
    virtual ~Chip() = default;
    // Frames per second of render, and of the write times.
    virtual double rate() const = 0;
    // One logged write: port 0 or 1, register and value 0 to 255. What the device lacks is dropped.
    virtual void write(int port, int reg, int value) = 0;
    // Exactly frames interleaved stereo frames, within full scale.
    virtual void render(float* out, std::uint64_t frames) = 0;
    // Display names of the channels; bit k of a mute mask is channel k.
    virtual std::vector<std::string> channels() const = 0;
    virtual void setMuted(std::uint32_t mask) = 0;
};

// Whether a device type has a chip here at all, and whether its clock lets that chip run: not far
// above the chip's real range, and high enough for a rate of at least one frame per second.
bool hasChip(std::uint32_t type);
bool clockInRange(std::uint32_t type, std::uint32_t clock);

// The chip for a device whose type has one and whose clock is in range; none otherwise.
std::unique_ptr<Chip> createChip(std::uint32_t type, std::uint32_t clock);

} // namespace qz::s98
