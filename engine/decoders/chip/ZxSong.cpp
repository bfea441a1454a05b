#include "decoders/chip/ZxSong.h"

#include "core/Decoder.h"
#include "core/Text.h"

#include <algorithm>
#include <cmath>

namespace qz::zx {
namespace {

constexpr std::uint8_t kEndOfPositions = 0xFF;

} // namespace

double Song::duration() const {
    if (!looped) {
        return static_cast<double>(firstPass) / frameRate;
    }
    return static_cast<double>(2 * firstPass - loopStart) / frameRate + kFadeSeconds;
}

void playThrough(Tracker& tracker, std::size_t loopPosition, Song& song) {
    const auto chips = static_cast<std::size_t>(song.chips);
    std::vector<ChipFrame> current(chips);
    const auto play = [&] {
        for (ChipFrame& chip : current) {
            chip.shapeWritten = false;
        }
        if (!tracker.tick(current)) {
            return false;
        }
        song.frames.insert(song.frames.end(), current.begin(), current.end());
        return true;
    };
    song.frames.clear();
    song.loopStart = 0;
    bool loopSeen = false;
    while (song.ticks() < kMaxPassTicks && play()) {
        if (!loopSeen && tracker.position() == loopPosition) {
            loopSeen = true;
            song.loopStart = song.ticks() - 1;
        }
    }
    song.firstPass = song.ticks();
    song.looped = false;
    if (song.firstPass == 0) {
        throw DecoderError("il modulo " + song.format + " non ha nessuna riga da suonare");
    }
    if (song.firstPass >= kMaxPassTicks) {
        return;
    }
    const std::size_t wanted =
        2 * song.firstPass - song.loopStart + static_cast<std::size_t>(std::ceil(kFadeSeconds * song.frameRate));
    // Two ends in a row without an interrupt between: the looped part plays nothing.
    int endsInARow = 1;
    while (song.ticks() < wanted && endsInARow < 2) {
        endsInARow = play() ? 0 : endsInARow + 1;
    }
    song.looped = song.ticks() >= wanted;
    if (!song.looped) {
        song.frames.resize(song.firstPass * chips);
    }
}

std::uint8_t ModuleBytes::at(std::size_t offset) const {
    need(offset, 1);
    return bytes_[offset];
}

std::uint16_t ModuleBytes::le16(std::size_t offset) const {
    need(offset, 2);
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

std::uint16_t ModuleBytes::be16(std::size_t offset) const {
    need(offset, 2);
    return static_cast<std::uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
}

void ModuleBytes::need(std::size_t offset, std::size_t length) const {
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
        fail("i dati a " + std::to_string(offset) + " vanno oltre la fine del file (" + std::to_string(bytes_.size()) +
             " byte)");
    }
}

std::string ModuleBytes::text(std::size_t offset, std::size_t length) const {
    need(offset, length);
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(length), 0);
    std::string raw(begin, end);
    const auto first = raw.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    raw = raw.substr(first, raw.find_last_not_of(' ') - first + 1);
    return textToUtf8(raw);
}

void ModuleBytes::fail(const std::string& reason) const {
    throw DecoderError("modulo " + format_ + " danneggiato: " + reason);
}

std::size_t loopedIndex(std::size_t pos, std::size_t loop, std::size_t length) {
    if (pos < length) {
        return pos;
    }
    return loop < length ? loop : 0;
}

int proTrackerLevel(int volume, int level) {
    return (volume * 17 + (volume > 7 ? 1 : 0)) * level / 256;
}

std::vector<std::uint8_t> proTrackerPositions(const ModuleBytes& module, std::size_t at) {
    std::vector<std::uint8_t> list;
    for (; module.at(at) != kEndOfPositions && list.size() < 256; ++at) {
        list.push_back(module.at(at));
    }
    return list;
}

bool listLeadsToPatternTable(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t patterns) {
    if (patterns <= at + 1 || patterns > bytes.size() || bytes[patterns - 1] != kEndOfPositions) {
        return false;
    }
    const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(patterns - 1);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    if (std::find(first, last, kEndOfPositions) != last) {
        return false;
    }
    const std::size_t highest = *std::max_element(first, last);
    return patterns + 6 * (highest + 1) <= bytes.size();
}

} // namespace qz::zx
