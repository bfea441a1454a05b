#pragma once

#include "decoders/chip/ZxSong.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qz::zx {

// Where a channel stands in its pattern: `period` empty rows follow each row it reads, `counter` of
// them are still to come.
struct PatternCursor {
    std::size_t cursor = 0;
    int period = 0;
    int counter = 0;
};

// What one row of a channel asks for; the commands are the tracker's own.
template <class Command> struct Cell {
    std::optional<bool> enabled;
    std::optional<int> note;
    std::optional<int> sample;
    std::optional<int> ornament;
    std::optional<int> volume;
    std::vector<Command> commands;
};

// A one-chip player that reads its patterns a row at a time, each row lasting a number of
// interrupts, and keeps the envelope registers its rows and samples set. A position whose pattern
// has no row fails the module.
class RowPlayer : public Tracker {
public:
    bool tick(std::span<ChipFrame> chips) final;
    std::size_t position() const final { return position_; }
    std::size_t loopPosition() const { return loop_; }

protected:
    RowPlayer(std::span<const std::uint8_t> bytes, std::string_view format) : module_(bytes, format) {}

    // Starts the first of `count` positions; the module loops to `loop`, or to the start when the
    // list has no such position.
    void start(std::size_t count, std::size_t loop);

    virtual void startPosition(std::size_t position) = 0;
    virtual bool patternEnded() const = 0;
    virtual void readRow() = 0;
    // Interrupts the row just read lasts.
    virtual int rowLength() const = 0;
    // Volumes, tone periods, noise and the mixer, whose register starts the interrupt at 0.
    virtual void playChannels(ChipFrame& chip) = 0;

    // Each channel whose empty rows have run out reads its row by `read(channel, index)`, which
    // sets the channel's `period`.
    template <class Channel, std::size_t N, class Read>
    static void readChannels(std::array<Channel, N>& channels, Read read) {
        for (std::size_t c = 0; c < N; ++c) {
            Channel& ch = channels[c];
            if (ch.counter > 0) {
                --ch.counter;
                continue;
            }
            read(ch, c);
            ch.counter = ch.period;
        }
    }

    // Points each channel at the pattern data whose offsets lie at `entry`, two bytes a channel.
    template <class Channel, std::size_t N> void pointAt(std::array<Channel, N>& channels, std::size_t entry) const {
        for (std::size_t c = 0; c < N; ++c) {
            channels[c].cursor = module_.le16(entry + 2 * c);
        }
    }

    std::uint8_t next(PatternCursor& ch) { return module_.at(ch.cursor++); }
    std::uint16_t nextLe16(PatternCursor& ch);
    // Whether the channel, due to read a row, stands on `mark`.
    bool standsOn(const PatternCursor& ch, std::uint8_t mark) const {
        return ch.counter == 0 && module_.at(ch.cursor) == mark;
    }
    std::size_t tableEntry(std::size_t table, std::size_t number) const { return module_.le16(table + 2 * number); }

    // A slide that never ends, moved back by 2^24 (a whole number of the 4096 tone periods, also
    // in sixteenths and 256ths) before its sum can overflow; its sign, and so what it plays, stays.
    static int boundedSlide(int sliding) {
        constexpr int limit = 1 << 28;
        return sliding > limit ? sliding - (1 << 24) : sliding < -limit ? sliding + (1 << 24) : sliding;
    }

    ModuleBytes module_;
    std::uint16_t envelopePeriod_ = 0;
    std::optional<std::uint8_t> shape_; // written at the next interrupt, restarting the envelope

private:
    void begin(std::size_t position);

    std::size_t count_ = 0;
    std::size_t loop_ = 0;
    std::size_t position_ = 0;
    int delay_ = 1;
};

} // namespace qz::zx
