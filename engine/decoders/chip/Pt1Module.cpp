#include "decoders/chip/Pt1Module.h"

#include "decoders/chip/ZxRowPlayer.h"
#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>

namespace qz::zx {
namespace {

constexpr std::size_t kSamplesTable = 3;    // 16 offsets
constexpr std::size_t kOrnamentsTable = 35; // 16 offsets
constexpr std::size_t kPatternsPointer = 67;
constexpr std::size_t kTitleAt = 69;
constexpr std::size_t kPositionsAt = 99;
constexpr std::size_t kOrnamentSize = 64; // one shift per sample line
constexpr std::uint8_t kEndOfPattern = 0xFF;

struct Channel : PatternCursor {
    int note = 0;
    std::size_t sample = 0; // offsets of the sample's header and of the ornament
    std::size_t ornament = 0;
    std::size_t samplePos = 0;
    int volume = 15;
    bool enabled = false;
    bool envelope = false;
};

class Pt1Tracker : public RowPlayer {
public:
    explicit Pt1Tracker(const std::vector<std::uint8_t>& bytes)
        : RowPlayer(bytes, "PT1"), tempo_(module_.at(0) == 0 ? 256 : module_.at(0)) {
        module_.need(0, kPositionsAt);
        positions_ = proTrackerPositions(module_, kPositionsAt);
        patterns_ = module_.le16(kPatternsPointer);
        start(positions_.size(), module_.at(2));
        for (Channel& ch : channels_) {
            ch.sample = tableEntry(kSamplesTable, 0);
            ch.ornament = tableEntry(kOrnamentsTable, 0);
        }
    }

    std::string title() const { return module_.text(kTitleAt, 30); }

private:
    void startPosition(std::size_t position) override {
        pointAt(channels_, patterns_ + 6 * std::size_t{positions_[position]});
    }

    bool patternEnded() const override { return standsOn(channels_[0], kEndOfPattern); }

    int rowLength() const override { return tempo_; }

    void readRow() override {
        readChannels(channels_, [this](Channel& ch, std::size_t) { read(ch); });
    }

    void read(Channel& ch) {
        for (bool rowEnds = false; !rowEnds;) {
            const std::uint8_t b = next(ch);
            if (b <= 0x5F) {
                ch.note = b;
                ch.samplePos = 0;
                ch.enabled = true;
                rowEnds = true;
            } else if (b <= 0x6F) {
                ch.sample = tableEntry(kSamplesTable, b - 0x60u);
            } else if (b <= 0x7F) {
                ch.ornament = tableEntry(kOrnamentsTable, b - 0x70u);
            } else if (b == 0x80) {
                ch.enabled = false;
                rowEnds = true;
            } else if (b == 0x81) {
                ch.envelope = false;
            } else if (b <= 0x8F) {
                ch.envelope = true;
                shape_ = static_cast<std::uint8_t>(b - 0x81);
                envelopePeriod_ = nextLe16(ch);
            } else if (b == 0x90) {
                rowEnds = true;
            } else if (b <= 0xA0) {
                tempo_ = b == 0x91 ? 256 : b - 0x91;
            } else if (b <= 0xB0) {
                ch.volume = b - 0xA1;
            } else if (b != kEndOfPattern) {
                ch.period = b - 0xB1;
            } else {
                --ch.cursor; // stays on the end until channel A ends the pattern
                rowEnds = true;
            }
        }
    }

    void playChannels(ChipFrame& chip) override {
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            Channel& ch = channels_[c];
            std::uint8_t amplitude = 0;
            const std::size_t sampleLength = ch.enabled ? module_.at(ch.sample) : 0;
            if (sampleLength > 0) {
                module_.need(ch.sample + 2, 3 * sampleLength);
                module_.need(ch.ornament, kOrnamentSize);
                ch.samplePos =
                    loopedIndex(ch.samplePos, module_.at(ch.sample + 1), std::min(sampleLength, kOrnamentSize));
                const std::size_t line = ch.sample + 2 + 3 * ch.samplePos;
                const std::uint8_t b0 = module_.at(line);
                const std::uint8_t b1 = module_.at(line + 1);
                int offset = (b0 & 0xF0) << 4 | module_.at(line + 2);
                offset = (b1 & 0x20) != 0 ? offset : -offset;
                // The ornament steps with the sample.
                const int shift = static_cast<std::int8_t>(module_.at(ch.ornament + ch.samplePos));
                const int note = std::clamp(ch.note + shift, 0, 95);
                const int tone = (offset + kProTracker1Table[static_cast<std::size_t>(note)]) & 0xFFF;
                chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
                chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);

                amplitude = static_cast<std::uint8_t>(proTrackerLevel(ch.volume, b0 & 0x0F) | (ch.envelope ? 0x10 : 0));
                // Bit 7 turns the noise off, bit 6 the tone.
                chip.regs[7] |= static_cast<std::uint8_t>((b1 & 0x40) >> 6 << c | (b1 & 0x80) >> 7 << (3 + c));
                if ((b1 & 0x80) == 0) {
                    chip.regs[6] = b1 & 0x1F;
                }
                ++ch.samplePos;
            }
            chip.regs[8 + c] = amplitude;
        }
    }

    int tempo_;
    std::vector<std::uint8_t> positions_;
    std::size_t patterns_ = 0;
    std::array<Channel, 3> channels_{};
};

} // namespace

bool isPt1(const std::vector<std::uint8_t>& bytes) {
    const auto le16 = [&](std::size_t at) { return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8; };
    if (bytes.size() <= kPositionsAt + 1) {
        return false;
    }
    std::size_t lastSample = 0;
    std::size_t firstOrnament = 0xFFFF;
    std::size_t lastOrnament = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        lastSample = std::max(lastSample, le16(kSamplesTable + 2 * i));
        const std::size_t ornament = le16(kOrnamentsTable + 2 * i);
        if (ornament != 0) {
            firstOrnament = std::min(firstOrnament, ornament);
        }
        lastOrnament = std::max(lastOrnament, ornament);
    }
    // The samples lie before the ornaments, the last sample right before the first ornament.
    if (lastSample < kPositionsAt || lastSample >= bytes.size() || firstOrnament < kPositionsAt ||
        lastOrnament + kOrnamentSize > bytes.size() ||
        lastSample + 3 * std::size_t{bytes[lastSample]} + 2 != firstOrnament) {
        return false;
    }
    return listLeadsToPatternTable(bytes, kPositionsAt, le16(kPatternsPointer));
}

Song readPt1(const std::vector<std::uint8_t>& bytes) {
    Song song;
    song.format = "PT1";
    song.program = "Pro Tracker 1";
    Pt1Tracker tracker(bytes);
    song.title = tracker.title();
    playThrough(tracker, tracker.loopPosition(), song);
    return song;
}

} // namespace qz::zx
