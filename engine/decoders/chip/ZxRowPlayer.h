#pragma once

#include "decoders/chip/ZxSong.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qz::zx {

// A one-chip player that reads its patterns a row at a time, each row lasting a number of
// interrupts, and keeps the envelope registers its rows and samples set.
class RowPlayer : public Tracker {
public:
    bool tick(std::span<ChipFrame> chips) override;
    std::size_t position() const override { return position_; }
    std::size_t loopPosition() const { return loop_; }

protected:
    // Starts the first of `count` positions; the module loops to `loop`.
    void start(std::size_t count, std::size_t loop);

    virtual void startPosition(std::size_t position) = 0;
    virtual bool patternEnded() const = 0;
    virtual void readRow() = 0;
    // Interrupts the row just read lasts.
    virtual int rowLength() const = 0;
    // Volumes, tone periods, noise and the mixer, whose register starts the interrupt at 0.
    virtual void playChannels(ChipFrame& chip) = 0;

    // Each channel whose empty rows have run out reads its row by `read(channel, index)`, which
    // sets the channel's `period`: the empty rows that follow.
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

    // A slide that never ends, moved back by 2^24 (a whole number of the 4096 tone periods, also
    // in sixteenths and 256ths) before its sum can overflow; its sign, and so what it plays, stays.
    static int boundedSlide(int sliding) {
        constexpr int limit = 1 << 28;
        return sliding > limit ? sliding - (1 << 24) : sliding < -limit ? sliding + (1 << 24) : sliding;
    }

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
