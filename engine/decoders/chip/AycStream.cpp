#include "decoders/chip/AycStream.h"

#include <algorithm>
#include <array>

namespace qz::zx {
namespace {

constexpr std::size_t kRegisters = 14;
constexpr std::size_t kHeaderSize = 2 + 16 * 3; // frames, then size and offset of 16 streams
constexpr std::uint8_t kShapeUnchanged = 0xFF;  // as in the YM dumps the files are made from
constexpr double kCpcClock = 1000000;

// Where a register's stream starts: its offset counts from just after the offset itself.
std::size_t streamAt(const ModuleBytes& module, std::size_t reg) {
    return module.le16(3 + 3 * reg) + 4 + 3 * reg;
}

// One register's values, frame by frame. The stream mixes plain bytes with copies of earlier
// output, which the player keeps in a ring of `ring` bytes; a flag byte before every eight items
// tells them apart, its highest bit first. The first byte comes before any flag.
std::vector<std::uint8_t> unpack(const ModuleBytes& module, std::size_t at, std::size_t ring, std::size_t frames) {
    std::vector<std::uint8_t> out;
    out.reserve(frames);
    out.push_back(module.at(at++));
    std::uint8_t flags = 0;
    int items = 0;
    while (out.size() < frames) {
        if (items == 0) {
            flags = module.at(at++);
            items = 8;
        }
        --items;
        if ((flags >> items & 1) == 0) {
            out.push_back(module.at(at++));
            continue;
        }
        const std::size_t length = module.at(at) == 0 ? 256 : 256 - module.at(at);
        std::size_t from = module.at(at + 1);
        at += 2;
        if (ring > 256) {
            from |= std::size_t{module.at(at++) & 3u} << 8;
        }
        for (std::size_t i = 0; i < length && out.size() < frames; ++i) {
            // Ring position p holds the latest output byte whose index is p modulo the ring.
            const std::size_t position = (from + i) % ring;
            const std::size_t newest = out.size() - 1;
            const std::size_t back = (newest % ring + ring - position) % ring;
            if (back > newest) {
                module.fail("una copia legge oltre i dati già scritti");
            }
            out.push_back(out[newest - back]);
        }
    }
    return out;
}

} // namespace

bool isAyc(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() <= kHeaderSize || (bytes[0] | bytes[1] << 8) == 0) {
        return false;
    }
    const ModuleBytes module(bytes, "AYC");
    std::size_t previous = kHeaderSize;
    for (std::size_t reg = 0; reg < kRegisters; ++reg) {
        const std::uint8_t ring = bytes[2 + 3 * reg];
        const std::size_t at = streamAt(module, reg);
        if ((ring != 1 && ring != 4) || at < previous || at >= bytes.size()) {
            return false;
        }
        previous = at;
    }
    return true;
}

Song readAyc(const std::vector<std::uint8_t>& bytes) {
    const ModuleBytes module(bytes, "AYC");
    Song song;
    song.format = "AYC";
    song.platform = "cpc";
    song.clock = kCpcClock;
    song.tracked = false;
    const std::size_t frames = std::min<std::size_t>(module.le16(0), kMaxPassTicks);
    std::array<std::vector<std::uint8_t>, kRegisters> streams;
    for (std::size_t reg = 0; reg < kRegisters; ++reg) {
        streams[reg] = unpack(module, streamAt(module, reg), 256 * std::size_t{module.at(2 + 3 * reg)}, frames);
    }
    song.frames.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        ChipFrame& chip = song.frames[f];
        for (std::size_t reg = 0; reg < 13; ++reg) {
            chip.regs[reg] = streams[reg][f];
        }
        chip.shapeWritten = streams[13][f] != kShapeUnchanged;
        chip.regs[13] = chip.shapeWritten ? streams[13][f] : (f > 0 ? song.frames[f - 1].regs[13] : 0);
    }
    song.firstPass = frames;
    return song;
}

} // namespace qz::zx
