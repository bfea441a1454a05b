#include "decoders/chip/Pt2Module.h"

#include "core/Decoder.h"
#include "decoders/chip/ZxRowPlayer.h"
#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace qz::zx {
namespace {

constexpr std::size_t kSamplesTable = 3;    // 32 offsets, sample 0 unused
constexpr std::size_t kOrnamentsTable = 67; // 16 offsets
constexpr std::size_t kPatternsPointer = 99;
constexpr std::size_t kTitleAt = 101;
constexpr std::size_t kPositionsAt = 131;
// Pro Tracker 2.4 (Phantom Family) can save a module after its player, whose first instruction
// loads the module's address.
constexpr std::size_t kPlayerSize = 0xA45;
constexpr std::uint8_t kLoadHl = 0x21;

enum class Slide { None, Glissando, Portamento };

struct Channel : PatternCursor {
    int note = 0;
    int slideToNote = 0;
    std::size_t sample = 0; // offsets of the sample's and the ornament's headers
    std::size_t ornament = 0;
    std::size_t samplePos = 0;
    std::size_t ornamentPos = 0;
    int volume = 15;
    bool enabled = false;
    bool envelope = false;
    Slide slide = Slide::None;
    int slideStep = 0;
    int toneSliding = 0;
    int toneDelta = 0;
    int noiseAdd = 0;
};

class Pt2Tracker : public RowPlayer {
public:
    explicit Pt2Tracker(const std::vector<std::uint8_t>& bytes)
        : RowPlayer(bytes, "PT2"), tempo_(module_.at(0) == 0 ? 256 : module_.at(0)) {
        module_.need(0, kPositionsAt);
        positions_ = proTrackerPositions(module_, kPositionsAt);
        patterns_ = module_.le16(kPatternsPointer);
        start(positions_.size(), module_.at(2));
        for (Channel& ch : channels_) {
            ch.sample = tableEntry(kSamplesTable, 1);
            ch.ornament = tableEntry(kOrnamentsTable, 0);
        }
    }

    std::string title() const { return module_.text(kTitleAt, 30); }

private:
    void startPosition(std::size_t position) override {
        pointAt(channels_, patterns_ + 6 * std::size_t{positions_[position]});
    }

    bool patternEnded() const override { return standsOn(channels_[0], 0); }

    int rowLength() const override { return tempo_; }

    void readRow() override {
        readChannels(channels_, [this](Channel& ch, std::size_t) { read(ch); });
    }

    void read(Channel& ch) {
        bool slideSet = false;
        for (bool rowEnds = false; !rowEnds;) {
            const std::uint8_t b = next(ch);
            if (b >= 0xE1) {
                ch.sample = tableEntry(kSamplesTable, b - 0xE0u);
            } else if (b == 0xE0) {
                restartSample(ch);
                ch.slide = Slide::None;
                ch.enabled = false;
                rowEnds = true;
            } else if (b >= 0x80) {
                restartSample(ch);
                if (slideSet) {
                    ch.slideToNote = b - 0x80;
                    if (ch.slide == Slide::Glissando) {
                        ch.note = ch.slideToNote;
                    }
                } else {
                    ch.note = b - 0x80;
                    ch.slide = Slide::None;
                }
                ch.enabled = true;
                rowEnds = true;
            } else if (b == 0x7F) {
                ch.envelope = false;
            } else if (b >= 0x71) {
                ch.envelope = true;
                shape_ = static_cast<std::uint8_t>(b - 0x70);
                envelopePeriod_ = nextLe16(ch);
            } else if (b == 0x70) {
                rowEnds = true;
            } else if (b >= 0x60) {
                ch.ornament = tableEntry(kOrnamentsTable, b - 0x60u);
                ch.ornamentPos = 0;
            } else if (b >= 0x20) {
                ch.period = b - 0x20;
            } else if (b >= 0x10) {
                ch.volume = b - 0x10;
            } else if (b == 0x0F) {
                tempo_ = next(ch);
                tempo_ = tempo_ == 0 ? 256 : tempo_;
            } else if (b == 0x0E) {
                ch.slideStep = static_cast<std::int8_t>(next(ch));
                ch.slide = Slide::Glissando;
                slideSet = true;
            } else if (b == 0x0D) {
                // The tracker's own distance to the note that follows is not used: it is wrong for
                // a pattern's first note.
                ch.slideStep = std::abs(static_cast<std::int8_t>(next(ch)));
                nextLe16(ch);
                ch.slide = Slide::Portamento;
                slideSet = true;
            } else if (b == 0x0C) {
                ch.slide = Slide::None;
            } else if (b != 0) {
                ch.noiseAdd = next(ch);
            } else {
                --ch.cursor; // stays on the end until channel A ends the pattern
                rowEnds = true;
            }
        }
        if (slideSet && ch.slide == Slide::Portamento) {
            ch.toneDelta = std::abs(kProTracker2Table[static_cast<std::size_t>(ch.slideToNote)] -
                                    kProTracker2Table[static_cast<std::size_t>(ch.note)]);
            if (ch.slideToNote > ch.note) {
                ch.slideStep = -ch.slideStep;
            }
        }
    }

    static void restartSample(Channel& ch) {
        ch.samplePos = 0;
        ch.ornamentPos = 0;
        ch.toneSliding = 0;
    }

    void playChannels(ChipFrame& chip) override {
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            Channel& ch = channels_[c];
            std::uint8_t amplitude = 0;
            const std::size_t sampleLength = ch.enabled ? module_.at(ch.sample) : 0;
            if (sampleLength > 0) {
                module_.need(ch.sample + 2, 3 * sampleLength);
                ch.samplePos = loopedIndex(ch.samplePos, module_.at(ch.sample + 1), sampleLength);
                const std::size_t line = ch.sample + 2 + 3 * ch.samplePos;
                const std::uint8_t b0 = module_.at(line);
                const std::uint8_t b1 = module_.at(line + 1);
                int offset = (b1 & 0x0F) << 8 | module_.at(line + 2);
                offset = (b0 & 0x04) != 0 ? offset : -offset;
                const int note = std::clamp(ch.note + ornamentShift(ch), 0, 95);
                const int tone = (offset + ch.toneSliding + kProTracker2Table[static_cast<std::size_t>(note)]) & 0xFFF;
                chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
                chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);
                slideTone(ch);

                amplitude = static_cast<std::uint8_t>(proTrackerLevel(ch.volume, b1 >> 4) | (ch.envelope ? 0x10 : 0));
                // Bit 0 turns the noise off, bit 1 the tone.
                chip.regs[7] |= static_cast<std::uint8_t>((b0 & 0x02) >> 1 << c | (b0 & 0x01) << (3 + c));
                if ((b0 & 0x01) == 0) {
                    chip.regs[6] = static_cast<std::uint8_t>(((b0 >> 3) + ch.noiseAdd) & 0x1F);
                }
                ++ch.samplePos;
            }
            chip.regs[8 + c] = amplitude;
        }
    }

    int ornamentShift(Channel& ch) {
        const std::size_t length = module_.at(ch.ornament);
        if (length == 0) {
            return 0;
        }
        module_.need(ch.ornament + 2, length);
        ch.ornamentPos = loopedIndex(ch.ornamentPos, module_.at(ch.ornament + 1), length);
        return static_cast<std::int8_t>(module_.at(ch.ornament + 2 + ch.ornamentPos++));
    }

    static void slideTone(Channel& ch) {
        if (ch.slide == Slide::Portamento) {
            ch.toneDelta -= std::abs(ch.slideStep);
            if (ch.toneDelta < 0) {
                ch.note = ch.slideToNote;
                ch.slide = Slide::None;
                ch.toneSliding = 0;
            }
        }
        if (ch.slide != Slide::None) {
            ch.toneSliding += ch.slideStep;
        }
    }

    int tempo_;
    std::vector<std::uint8_t> positions_;
    std::size_t patterns_ = 0;
    std::array<Channel, 3> channels_{};
};

std::size_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

bool isSaved(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() <= kPositionsAt || le16(bytes, kSamplesTable) != 0) {
        return false;
    }
    // Ornament 0 is always the empty one: one line, looped, no shift.
    const std::size_t ornament = le16(bytes, kOrnamentsTable);
    return ornament + 3 <= bytes.size() && bytes[ornament] == 1 && bytes[ornament + 1] == 0 &&
           bytes[ornament + 2] == 0 && listLeadsToPatternTable(bytes, kPositionsAt, le16(bytes, kPatternsPointer));
}

// The module after a player, with the addresses in its sample, ornament and pattern tables made
// offsets again, or none when that is no Pro Tracker 2 module. An entry of 0 names nothing.
std::optional<std::vector<std::uint8_t>> unlinkedFromPlayer(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() <= kPlayerSize + kPositionsAt || bytes[0] != kLoadHl || le16(bytes, 1) < kPlayerSize) {
        return std::nullopt;
    }
    const std::size_t address = le16(bytes, 1);
    std::vector<std::uint8_t> module(bytes.begin() + static_cast<std::ptrdiff_t>(kPlayerSize), bytes.end());
    const auto unlink = [&](std::size_t at) {
        const std::size_t value = le16(module, at);
        const std::size_t offset = value == 0 ? 0 : (value - address) & 0xFFFF;
        module[at] = static_cast<std::uint8_t>(offset);
        module[at + 1] = static_cast<std::uint8_t>(offset >> 8);
    };
    for (std::size_t at = kSamplesTable; at < kPatternsPointer; at += 2) {
        unlink(at);
    }
    const std::size_t patterns = le16(module, kPatternsPointer);
    if (!listLeadsToPatternTable(module, kPositionsAt, patterns)) {
        return std::nullopt;
    }
    const auto list = module.begin() + static_cast<std::ptrdiff_t>(kPositionsAt);
    const std::size_t count = *std::max_element(list, module.begin() + static_cast<std::ptrdiff_t>(patterns - 1)) + 1u;
    for (std::size_t at = patterns; at < patterns + 6 * count; at += 2) {
        unlink(at);
    }
    return isSaved(module) ? std::optional(std::move(module)) : std::nullopt;
}

Song play(const std::vector<std::uint8_t>& module, const char* program) {
    Song song;
    song.format = "PT2";
    song.program = program;
    Pt2Tracker tracker(module);
    song.title = tracker.title();
    playThrough(tracker, tracker.loopPosition(), song);
    return song;
}

} // namespace

bool isPt2(const std::vector<std::uint8_t>& bytes) {
    return isSaved(bytes) || unlinkedFromPlayer(bytes).has_value();
}

Song readPt2(const std::vector<std::uint8_t>& bytes) {
    if (isSaved(bytes)) {
        return play(bytes, "Pro Tracker 2");
    }
    const auto module = unlinkedFromPlayer(bytes);
    if (!module) {
        throw DecoderError("modulo PT2 non riconosciuto");
    }
    return play(*module, "Pro Tracker 2.4 (Phantom Family)");
}

} // namespace qz::zx
