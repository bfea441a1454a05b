#pragma once

#include "decoders/chip/ZxSong.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qz::zx {

// The pattern clock that Pro Tracker 1 and 2 and Sound Tracker Pro share: every `delay` interrupts,
// each channel whose empty rows have run out reads its next row; channel A's end marker moves all
// three on to the next position, and past the last position to the loop.
class ZxRowTracker : public Tracker {
public:
    bool tick(std::span<ChipFrame> chips) final;
    std::size_t position() const final { return position_; }
    std::size_t loopPosition() const { return loop_; }

protected:
    // The interrupts a row lasts are the module's first byte.
    ZxRowTracker(std::span<const std::uint8_t> bytes, std::string_view format, std::uint8_t endOfPattern);

    // A list of pattern numbers ending with 0xFF at `at`, and the pattern table, six bytes a pattern.
    void readPositionList(std::size_t at, std::size_t loop, std::size_t patterns);
    // Another kind of list, which the subclass reads in its own startPosition.
    void setPositions(std::size_t count, std::size_t loop);
    virtual void startPosition(std::size_t position);
    // Points the three channels at the pattern whose offsets lie at `entry`.
    void startPattern(std::size_t entry);

    std::uint8_t next(std::size_t channel) { return module_.at(cursors_[channel]++); }
    // Another channel's end marker: the channel stays on it until channel A ends the pattern.
    void stayAtEnd(std::size_t channel) { --cursors_[channel]; }
    std::size_t le16At(std::size_t channel);
    std::size_t tableEntry(std::size_t table, std::size_t number) const { return module_.le16(table + 2 * number); }

    void setEnvelope(std::uint8_t shape, std::uint16_t period);
    // Reads a channel's row and returns how many empty rows follow it.
    virtual int readRow(std::size_t channel) = 0;
    // Sets the voices' tone and volume registers; returns the mixer.
    virtual std::uint8_t playVoices(ChipFrame& chip) = 0;

    ModuleBytes module_;
    int delay_ = 1;

private:
    bool patternEnds() const { return module_.at(cursors_[0]) == endOfPattern_; }

    std::uint8_t endOfPattern_;
    int delayCounter_ = 1;
    std::size_t count_ = 0;
    std::size_t loop_ = 0;
    std::size_t position_ = 0;
    std::vector<std::uint8_t> list_;
    std::size_t patterns_ = 0;
    std::array<std::size_t, 3> cursors_{};
    std::array<int, 3> skipCounters_{}; // a row is read when one drops below 0
    std::uint16_t envelopePeriod_ = 0;
    std::uint8_t shape_ = 0;
    bool shapePending_ = false;
};

// Whether a list of pattern numbers at `at` ends with 0xFF right before the pattern table at
// `patterns`, which holds every pattern it names.
bool listLeadsToPatternTable(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t patterns);

} // namespace qz::zx
