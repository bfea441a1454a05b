/*
 * Checks and plays Sound Tracker Pro modules. unlinked does the recognising: it tests how the
 * tables follow each other and returns a copy whose offsets count from the start of the module,
 * and both isStp and readStp depend on it. StpTracker works on that copy, supplying RowPlayer with
 * the steps for positions, rows and registers. Rows change the channels' state, and playChannels
 * turns that state into register values at each interrupt, advancing samples, ornaments and glides
 * as it goes.
 */
#include "decoders/chip/StpModule.h"

#include "core/Decoder.h"
#include "decoders/chip/ZxRowPlayer.h"
#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace qz::zx {
namespace {

constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kOrnamentsTableSize = 32; // 16 offsets
constexpr std::size_t kSamplesTableSize = 30;   // 15 offsets
constexpr std::string_view kKsaId = "KSA SOFTWARE COMPILATION OF ";
constexpr std::size_t kKsaSize = 53; // the player's signature, which some modules carry after the header
constexpr std::size_t kTitleAt = kHeaderSize + 28;
constexpr std::size_t kTitleSize = 25;

std::size_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

bool hasKsaId(const std::vector<std::uint8_t>& bytes) {
    // The size test guards the comparison: the 28 characters after a header of 10 end at 38, which
    // is where the title starts.
    return bytes.size() >= kTitleAt && std::memcmp(bytes.data() + kHeaderSize, kKsaId.data(), kKsaId.size()) == 0;
}

// The module with the offsets of its pattern, ornament and sample tables counted from its start, as
// the editor saves them, or none when the layout is not Sound Tracker Pro's. A module whose player
// has run holds its load address in them: it is taken from the first pattern, which follows the
// header.
std::optional<std::vector<std::uint8_t>> unlinked(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeaderSize) {
        return std::nullopt;
    }
    const std::size_t positions = le16(bytes, 1);
    const std::size_t patterns = le16(bytes, 3);
    const std::size_t ornaments = le16(bytes, 5);
    const std::size_t samples = le16(bytes, 7);
    const std::size_t tablesEnd = samples + kSamplesTableSize;
    // The tables must touch. With three positions at 100 the patterns start at 100 + 2 + 6 = 108;
    // two patterns of 6 bytes put the ornaments at 120 and the samples at 152. The first test must
    // stay in front, as a later one reads the count at positions.
    if (positions >= bytes.size() || samples != ornaments + kOrnamentsTableSize || ornaments <= patterns ||
        (ornaments - patterns) % 6 != 0 || positions + 2 + 2 * std::size_t{bytes[positions]} != patterns ||
        tablesEnd > bytes.size()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out = bytes;
    // A zero in byte 9 marks offsets that may include a load address; with another value they are
    // used as they stand.
    if (bytes[9] == 0) {
        // The first pattern's data follows the header at 10, or at 63 when the signature is
        // present. If the first pointer is 0x800A and there is no signature, 0x8000 comes off each
        // offset; a pointer of 10 changes nothing.
        const std::size_t firstPattern = kHeaderSize + (hasKsaId(bytes) ? kKsaSize : 0);
        const std::size_t address = le16(bytes, patterns);
        if (address < firstPattern) {
            return std::nullopt;
        }
        // The pattern, ornament and sample tables are contiguous and hold nothing but 16-bit
        // offsets, so one loop covers them. The mask keeps the subtraction within 16 bits.
        for (std::size_t at = patterns; at + 1 < tablesEnd; at += 2) {
            const std::size_t offset = (le16(bytes, at) - (address - firstPattern)) & 0xFFFF;
            out[at] = static_cast<std::uint8_t>(offset);
            out[at + 1] = static_cast<std::uint8_t>(offset >> 8);
        }
    }
    // Ornament 0, which turns ornaments off, loops from its start and follows a zero byte.
    const std::size_t ornament = le16(out, ornaments);
    // The test for 0 comes first because the byte before the ornament is read as well.
    if (ornament == 0 || ornament + 1 >= out.size() || out[ornament - 1] != 0 || out[ornament] != 0) {
        return std::nullopt;
    }
    return out;
}

// sample and ornament hold offsets into the module, not numbers, so playing needs no table lookup.
// A header is two bytes, loop start and length, with the data right behind it.
struct Channel : PatternCursor {
    int note = 0;
    std::size_t sample = 0; // offsets of the sample's and the ornament's headers
    std::size_t ornament = 0;
    std::size_t samplePos = 0;
    std::size_t ornamentPos = 0;
    int attenuation = 0; // taken from the sample's level
    int glide = 0;       // added to the tone at every interrupt
    int toneSliding = 0;
    bool enabled = false;
    bool envelope = false;
};

class StpTracker : public RowPlayer {
public:
    // `bytes` is the unlinked module, which outlives the tracker.
    explicit StpTracker(const std::vector<std::uint8_t>& bytes)
        : RowPlayer(bytes, "STP"), ksaId_(hasKsaId(bytes)), tempo_(module_.at(0) == 0 ? 256 : module_.at(0)) {
        positions_ = module_.le16(1);
        patterns_ = module_.le16(3);
        ornaments_ = module_.le16(5);
        samples_ = module_.le16(7);
        // Needs the table offsets set above. The position list opens with two bytes, both handed
        // over here, which is why startPosition skips 2 before its entries.
        start(module_.at(positions_), module_.at(positions_ + 1));
        for (Channel& ch : channels_) {
            // Sample 0 and ornament 0 stand in until the streams select others, so a note that
            // comes first still has headers to read.
            ch.sample = tableEntry(samples_, 0);
            ch.ornament = tableEntry(ornaments_, 0);
        }
    }

    std::string title() const { return ksaId_ ? module_.text(kTitleAt, kTitleSize) : std::string(); }

private:
    void startPosition(std::size_t position) override {
        const std::size_t entry = positions_ + 2 + 2 * position;
        transposition_ = static_cast<std::int8_t>(module_.at(entry + 1));
        // The position's byte is added as it is: it is a distance into the pattern table, so 12
        // reaches the third 6-byte entry.
        pointAt(channels_, patterns_ + module_.at(entry));
    }

    // Channel A alone decides. It works because read leaves the cursor on the zero byte instead of
    // moving past it.
    bool patternEnded() const override { return standsOn(channels_[0], 0); }

    int rowLength() const override { return tempo_; }

    void readRow() override {
        readChannels(channels_, [this](Channel& ch, std::size_t) { read(ch); });
    }

    void read(Channel& ch) {
        for (bool rowEnds = false; !rowEnds;) {
            const std::uint8_t b = next(ch);
            if (b == 0) {
                // Channels B and C may reach their end before A does; stepping back makes them
                // meet the same zero at later reads instead of running into the data behind it.
                --ch.cursor; // stays on the end until channel A ends the pattern
                rowEnds = true;
            } else if (b <= 0x60) {
                // Zero is taken by the end mark, so notes are stored one higher: 0x01 is note 0
                // and 0x60 is note 95.
                ch.note = b - 1;
                ch.samplePos = 0;
                ch.ornamentPos = 0;
                // The distance slid so far is dropped, but glide itself is kept and goes on
                // bending the new note.
                ch.toneSliding = 0;
                ch.enabled = true;
                rowEnds = true;
            } else if (b <= 0x6F) {
                ch.sample = tableEntry(samples_, b - 0x61u);
            } else if (b <= 0x7F) {
                // 0x70 selects ornament 0. Choosing an ornament also stops the envelope and the
                // glide, so a glide code has to come after it in the row to take effect.
                ch.ornament = tableEntry(ornaments_, b - 0x70u);
                ch.envelope = false;
                ch.glide = 0;
            } else if (b <= 0xBF) {
                ch.period = b - 0x80;
            } else if (b <= 0xCF) {
                // Envelopes play the note without ornament; 0xC0 keeps the shape and period.
                if (b != 0xC0) {
                    shape_ = static_cast<std::uint8_t>(b - 0xC0);
                    envelopePeriod_ = next(ch);
                }
                ch.envelope = true;
                ch.glide = 0;
            } else if (b <= 0xDF) {
                // Codes 0xD0 to 0xDF silence the channel and end the row; 0xE0 to 0xEF end it and
                // let the note sound on.
                ch.enabled = false;
                rowEnds = true;
            } else if (b <= 0xEF) {
                rowEnds = true;
            } else if (b == 0xF0) {
                // The step is signed: 0xFD lowers the tone value by 3 at each interrupt, which
                // raises the pitch.
                ch.glide = static_cast<std::int8_t>(next(ch));
            } else {
                // 0xF1 removes the attenuation and 0xFF sets it to 14. It stays until the next
                // such code, through new notes and samples.
                ch.attenuation = b - 0xF1;
            }
        }
    }

    // Mixer bits are only added here, so register 7 has to arrive cleared. Channels run from A to
    // C, and the last one with noise on sets the shared noise period.
    void playChannels(ChipFrame& chip) override {
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            Channel& ch = channels_[c];
            std::uint8_t amplitude = 0;
            // A disabled channel and a sample of length 0 are treated alike: amplitude 0, with
            // tone and noise off.
            const std::size_t sampleLength = ch.enabled ? module_.at(ch.sample + 1) : 0;
            if (sampleLength > 0) {
                module_.need(ch.sample + 2, 4 * sampleLength);
                // The increment below can leave samplePos at the length, so it goes through
                // loopedIndex with the loop start before a line is read.
                ch.samplePos = loopedIndex(ch.samplePos, module_.at(ch.sample), sampleLength);
                const std::size_t line = ch.sample + 2 + 4 * ch.samplePos;
                const std::uint8_t b0 = module_.at(line);
                const std::uint8_t b1 = module_.at(line + 1);
                // The slide grows before the tone is worked out, so a glide of 5 already shifts
                // the note's first interrupt by 5 and its fourth by 20.
                ch.toneSliding += ch.glide;
                // With the envelope on, ornamentShift is not called at all, so the ornament's
                // position stands still as well. The clamp keeps the index within the 96 notes.
                const int note = std::clamp(ch.note + transposition_ + (ch.envelope ? 0 : ornamentShift(ch)), 0, 95);
                const int tone = (kSoundTrackerTable[static_cast<std::size_t>(note)] + ch.toneSliding +
                                  static_cast<std::int16_t>(module_.le16(line + 2))) &
                                 0xFFF;
                chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
                chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);
                // Attenuation stops at silence: level 5 less 8 gives 0, where a negative value
                // would spill into other bits.
                amplitude = static_cast<std::uint8_t>(std::max(0, (b0 & 0x0F) - ch.attenuation));
                // The envelope needs both the channel's switch and this line's bit 0, so a sample
                // can use it on some lines and a plain level on others.
                if ((b1 & 0x01) != 0 && ch.envelope) {
                    amplitude |= 0x10;
                }
                // Bit 7 turns the noise off, bit 4 the tone.
                chip.regs[7] |= static_cast<std::uint8_t>((b0 & 0x10) >> 4 << c | (b0 & 0x80) >> 7 << (3 + c));
                if ((b0 & 0x80) == 0) {
                    // The noise period sits in bits 1 to 5, above the envelope bit.
                    chip.regs[6] = (b1 >> 1) & 0x1F;
                }
                // A sample that loops from 0x80 up ends the note instead.
                if (++ch.samplePos >= sampleLength && module_.at(ch.sample) >= 0x80) {
                    // The last line has already been written for this interrupt: a sample of 20
                    // lines sounds for 20 interrupts and the channel falls silent at the 21st.
                    ch.enabled = false;
                }
            } else {
                // 0x09 sets the tone and noise bits of channel A together, and the shift moves the
                // pair to the channel at hand.
                chip.regs[7] |= static_cast<std::uint8_t>(0x09 << c);
            }
            chip.regs[8 + c] = amplitude;
        }
    }

    int ornamentShift(Channel& ch) {
        const std::size_t length = module_.at(ch.ornament + 1);
        // An empty ornament has no shift to read and leaves the note unchanged.
        if (length == 0) {
            return 0;
        }
        module_.need(ch.ornament + 2, length);
        ch.ornamentPos = loopedIndex(ch.ornamentPos, module_.at(ch.ornament), length);
        // Reads the signed shift and moves on by one. The ornament has its own position, length
        // and loop, so it can drift against the sample, unlike in the older format.
        return static_cast<std::int8_t>(module_.at(ch.ornament + 2 + ch.ornamentPos++));
    }

    bool ksaId_;
    int tempo_;
    std::size_t positions_ = 0;
    std::size_t patterns_ = 0;
    std::size_t ornaments_ = 0;
    std::size_t samples_ = 0;
    int transposition_ = 0;
    std::array<Channel, 3> channels_{};
};

} // namespace

bool isStp(const std::vector<std::uint8_t>& bytes) {
    return unlinked(bytes).has_value();
}

Song readStp(const std::vector<std::uint8_t>& bytes) {
    const auto module = unlinked(bytes);
    if (!module) {
        throw DecoderError("modulo STP danneggiato: le tabelle non sono al loro posto");
    }
    Song song;
    song.format = "STP";
    song.program = "Sound Tracker Pro";
    // The tracker reads from the unlinked copy, not the caller's bytes, and module must stay alive
    // until playThrough returns.
    StpTracker tracker(*module);
    song.title = tracker.title();
    playThrough(tracker, tracker.loopPosition(), song);
    return song;
}

} // namespace qz::zx
