/*
 * Plays compiled Sound Tracker modules by stepping a tracker one interrupt at a time and writing
 * sound chip registers into a frame. StcTracker reads its tables from one buffer and the channel
 * streams from another: readStc passes the same bytes for both, while playStc assembles a compiled
 * module in memory from StcTables and keeps the caller's streams apart. At each tick the tracker
 * reads new rows if the delay has run out, then steps the samples and writes the registers.
 * Pattern changes depend on channel A alone, and the noise and envelope registers are shared by
 * the three channels.
 */
#include "decoders/chip/StcModule.h"

#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace qz::zx {
namespace {

constexpr std::size_t kSamplesAt = 27;
constexpr std::size_t kSampleSize = 99;   // number, 32 lines of 3 bytes, repeat position and length
constexpr std::size_t kOrnamentSize = 33; // number, 32 shifts
constexpr std::size_t kPatternEntry = 7;  // number, three channel offsets
constexpr std::size_t kLines = 32;

// The settings here outlast a pattern: a new position resets just the cursor and rowsLeft, so the
// sample, ornament, envelope and skip chosen earlier stay in force.
struct Channel {
    std::size_t cursor = 0;
    int skip = 0;     // empty rows after each row read
    int rowsLeft = 0; // before the next row is read
    int note = 0;
    int sample = 0;
    int ornament = 0;
    bool envelope = false;
    bool enabled = false;
    std::size_t pos = 0; // one past the sample line that plays
    int ticksLeft = 0;   // before the sample ends or repeats
};

class StcTracker : public Tracker {
public:
    StcTracker(std::span<const std::uint8_t> tables, std::span<const std::uint8_t> streams, std::string_view format,
               bool fromChannelC)
        : module_(tables, format), streams_(streams, format), fromChannelC_(fromChannelC) {
        module_.need(0, kSamplesAt);
        // A delay of 0 means 256 interrupts a row, as when an 8-bit counter is decremented from
        // zero.
        delay_ = module_.at(0) == 0 ? 256 : module_.at(0);
        positions_ = module_.le16(1);
        ornaments_ = module_.le16(3);
        patterns_ = module_.le16(5);
        // The stored count is one less than the number of positions.
        positionCount_ = std::size_t{module_.at(positions_)} + 1;
        module_.need(positions_ + 1, 2 * positionCount_);
        // Must come last, as it looks up the first pattern through positions_ and patterns_.
        startPosition(0);
    }

    std::string title() const {
        const std::string id = module_.text(7, 18);
        // The compilers' own signatures are no title.
        for (std::string_view mark : {"SONG BY ST COMPILE", "SOUND TRACKER", "ST-COMPILE", "KSA SOFTWARE"}) {
            if (id.compare(0, mark.size(), mark) == 0) {
                return {};
            }
        }
        return id;
    }

    bool tick(std::span<ChipFrame> chips) override {
        // startPosition leaves the counter at 1, so the first tick of a position reads its row at
        // once.
        if (--delayCounter_ <= 0) {
            delayCounter_ = delay_;
            // The old value is tested before the decrement: a skip of 2 gives two empty rows, and
            // the third finds 0 and reads. The end mark is looked for just when channel A is due,
            // so its skipped rows still play at the end of a pattern.
            if (channels_[0].rowsLeft-- <= 0) {
                if (streams_.at(channels_[0].cursor) == 0xFF) {
                    if (position_ + 1 >= positionCount_) {
                        // The tracker is rewound before it reports the end and writes no registers
                        // for this call, so another tick would start the song again from position
                        // 0.
                        startPosition(0);
                        return false;
                    }
                    startPosition(position_ + 1);
                    // startPosition has set the counter to 1, but this tick already reads the new
                    // pattern's first row; without the reset that row would last a single
                    // interrupt.
                    delayCounter_ = delay_;
                    // A second end mark straight away is refused, so a pattern without rows for
                    // channel A is an error.
                    if (streams_.at(channels_[0].cursor) == 0xFF) {
                        module_.fail("il pattern della posizione " + std::to_string(position_) + " è vuoto");
                    }
                }
                readRow(channels_[0]);
            }
            for (std::size_t c = 1; c < channels_.size(); ++c) {
                if (channels_[c].rowsLeft-- <= 0) {
                    readRow(channels_[c]);
                }
            }
        }
        writeRegisters(chips[0]);
        return true;
    }

    std::size_t position() const override { return position_; }

private:
    void startPosition(std::size_t position) {
        position_ = position;
        const std::size_t entry = positions_ + 1 + 2 * position;
        const std::uint8_t number = module_.at(entry);
        transposition_ = static_cast<std::int8_t>(module_.at(entry + 1));
        std::size_t at = patterns_;
        // Patterns are found by the number stored in their entry, not by their place in the table.
        // The match is tested before the 0xFF that closes the table.
        while (module_.at(at) != number) {
            if (module_.at(at) == 0xFF) {
                module_.fail("il pattern " + std::to_string(number) + " non c'è");
            }
            at += kPatternEntry;
        }
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            channels_[c].cursor = module_.le16(at + 1 + 2 * c);
            // Clears rows still pending from the previous pattern, so that all three channels read
            // at once and stay aligned.
            channels_[c].rowsLeft = 0;
        }
        delayCounter_ = 1;
    }

    std::uint8_t next(Channel& ch) { return streams_.at(ch.cursor++); }

    // Codes pile up until one ends the row: a note, 0x80 for silence or 0x81 for no change. The
    // stream 0x63, 0x72, 0x18 selects sample 3 and ornament 2, then plays note 24.
    void readRow(Channel& ch) {
        for (;;) {
            const std::uint8_t b = next(ch);
            if (b <= 0x5F) {
                ch.note = b;
                ch.pos = 0;
                // The sample runs through once before its repeat data is looked at, whatever the
                // repeat position is.
                ch.ticksLeft = kLines;
                ch.enabled = true;
                break;
            }
            if (b <= 0x6F) {
                ch.sample = b - 0x60;
            } else if (b <= 0x7F) {
                ch.ornament = b - 0x70;
                ch.envelope = false;
            } else if (b == 0x80) {
                ch.enabled = false;
                break;
            } else if (b == 0x81) {
                break;
            } else if (b == 0x82) {
                ch.ornament = 0;
                ch.envelope = false;
            } else if (b <= 0x8E) {
                // Codes 0x83 to 0x8E give shapes 3 to 14. There is one envelope for all channels,
                // so a later channel's shape and period replace those of an earlier one in the
                // same row.
                shape_ = static_cast<std::uint8_t>(b - 0x80);
                shapePending_ = true;
                envelopePeriod_ = next(ch);
                ch.envelope = true;
                ch.ornament = 0;
            } else if (b >= 0xA1 && b <= 0xFE) {
                // 0xA1 means no empty rows and 0xA4 three; the value holds for later rows until
                // another such code changes it.
                ch.skip = b - 0xA1;
            } else {
                module_.fail("comando " + std::to_string(b) + " sconosciuto nel pattern");
            }
        }
        ch.rowsLeft = ch.skip;
    }

    // The numbered sample or ornament in its table, or none.
    std::optional<std::size_t> find(std::size_t table, std::size_t end, std::size_t size, int number) const {
        // Entries are matched by their leading number, since a compiled module may leave numbers
        // out; the first match wins.
        for (std::size_t at = table; at + size <= end; at += size) {
            if (module_.at(at) == number) {
                module_.need(at, size);
                return at;
            }
        }
        return std::nullopt;
    }

    // The player steps before it plays: a note's first interrupt plays line 0, its 32nd already the
    // repeat's first line. The repeat position counts from 1 (0 ends the sound) and lasts its length
    // + 1 interrupts.
    void stepSample(Channel& ch, std::size_t sample) {
        ch.pos = (ch.pos + 1) % kLines;
        if (--ch.ticksLeft != 0) {
            return;
        }
        const std::uint8_t repeat = module_.at(sample + 97);
        if (repeat == 0) {
            ch.enabled = false;
            return;
        }
        ch.pos = repeat % kLines;
        ch.ticksLeft = module_.at(sample + 98) + 1;
    }

    void writeRegisters(ChipFrame& chip) {
        // The samples end where the nearest of the other tables begins, whichever it is.
        const std::size_t samplesEnd = std::min({positions_, ornaments_, patterns_});
        // The std::max keeps the end from falling before the start. When the patterns come before
        // the ornaments the range is empty, and notes play without a shift.
        const std::size_t ornamentsEnd = std::max(ornaments_, std::min(patterns_, module_.size()));
        std::uint8_t mixer = 0;
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            // Order matters because register 6 is shared: the last channel with noise on sets its
            // period. Counting down from C lets A have the last word.
            const std::size_t c = fromChannelC_ ? channels_.size() - 1 - i : i;
            Channel& ch = channels_[c];
            const auto sample = ch.enabled ? find(kSamplesAt, samplesEnd, kSampleSize, ch.sample) : std::nullopt;
            std::uint8_t amplitude = 0;
            bool toneOff = true;
            bool noiseOff = true;
            if (sample) {
                stepSample(ch, *sample);
            }
            // enabled is tested again because stepSample clears it when a sample without repeat
            // runs out; the channel is then silent in this same interrupt.
            if (sample && ch.enabled) {
                const std::size_t index = (ch.pos + kLines - 1) % kLines;
                const std::size_t line = *sample + 1 + 3 * index;
                const std::uint8_t b0 = module_.at(line);
                const std::uint8_t b1 = module_.at(line + 1);
                // A 12-bit deviation: 0x1F with a third byte of 0x2C gives 0x12C, or 300. Bit 5 of
                // the second byte says whether it is added or subtracted.
                const int offset = (b0 & 0xF0) << 4 | module_.at(line + 2);
                const auto ornament = find(ornaments_, ornamentsEnd, kOrnamentSize, ch.ornament);
                const int shift = ornament ? static_cast<std::int8_t>(module_.at(*ornament + 1 + index)) : 0;
                // Transposition and ornament can push a note out of the table's 96 entries, so it
                // stays at the nearest end.
                const int note = std::clamp(ch.note + transposition_ + shift, 0, 95);
                const int tone =
                    (kSoundTrackerTable[static_cast<std::size_t>(note)] + ((b1 & 0x20) != 0 ? offset : -offset)) &
                    0xFFF;
                chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
                chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);
                amplitude = static_cast<std::uint8_t>((b0 & 0x0F) | (ch.envelope ? 0x10 : 0));
                toneOff = (b1 & 0x40) != 0;
                noiseOff = (b1 & 0x80) != 0;
                if (!noiseOff) {
                    chip.regs[6] = b1 & 0x1F;
                }
            }
            chip.regs[8 + c] = amplitude;
            // A set bit turns a source off, tone in bits 0 to 2 and noise in bits 3 to 5; three
            // silent channels give 0x3F.
            mixer |= static_cast<std::uint8_t>((toneOff ? 1 : 0) << c | (noiseOff ? 1 : 0) << (3 + c));
        }
        chip.regs[7] = mixer;
        chip.regs[11] = envelopePeriod_;
        chip.regs[12] = 0;
        // Writing register 13 restarts the envelope even with the same shape, so it is written
        // once for each request and not at every interrupt.
        if (shapePending_) {
            chip.regs[13] = shape_;
            chip.shapeWritten = true;
            shapePending_ = false;
        }
    }

    ModuleBytes module_;
    ModuleBytes streams_;
    bool fromChannelC_ = false;
    int delay_ = 1;
    int delayCounter_ = 1;
    std::size_t positions_ = 0;
    std::size_t ornaments_ = 0;
    std::size_t patterns_ = 0;
    std::size_t positionCount_ = 0;
    std::size_t position_ = 0;
    int transposition_ = 0;
    std::array<Channel, 3> channels_{};
    std::uint8_t envelopePeriod_ = 0;
    std::uint8_t shape_ = 0;
    bool shapePending_ = false;
};

} // namespace

bool isStc(const std::vector<std::uint8_t>& bytes) {
    const auto le16 = [&](std::size_t at) { return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8; };
    // Room for the header, one sample and one ornament, 159 bytes, which also makes the fixed
    // reads below valid.
    if (bytes.size() < kSamplesAt + kSampleSize + kOrnamentSize || bytes[0] == 0) {
        return false;
    }
    const std::size_t positions = le16(1);
    const std::size_t ornaments = le16(3);
    const std::size_t patterns = le16(5);
    const std::size_t tablesFrom = kSamplesAt + kSampleSize;
    if (positions < tablesFrom || ornaments < tablesFrom || patterns < tablesFrom || positions >= bytes.size() ||
        ornaments + kOrnamentSize > bytes.size() || patterns + 1 > bytes.size()) {
        return false;
    }
    const std::size_t count = std::size_t{bytes[positions]} + 1;
    // Sample and ornament codes can select numbers 0 to 15, so a larger first number shows that
    // these are not the expected tables.
    if (positions + 1 + 2 * count > bytes.size() || bytes[kSamplesAt] > 15 || bytes[ornaments] > 15) {
        return false;
    }
    // Every position's pattern is in the pattern table, whose offsets lie inside the module.
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint8_t number = bytes[positions + 1 + 2 * p];
        bool found = false;
        // Pattern numbers are single bytes, so 256 entries are enough; the bound stops the search
        // in data that has no closing 0xFF.
        const std::size_t tableEnd = std::min(bytes.size(), patterns + 256 * kPatternEntry);
        for (std::size_t at = patterns; at + kPatternEntry <= tableEnd && bytes[at] != 0xFF && !found;
             at += kPatternEntry) {
            found = bytes[at] == number && le16(at + 1) < bytes.size() && le16(at + 3) < bytes.size() &&
                    le16(at + 5) < bytes.size();
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

Song readStc(const std::vector<std::uint8_t>& bytes) {
    Song song;
    song.format = "STC";
    song.program = "Sound Tracker";
    StcTracker tracker(bytes, bytes, song.format, false);
    song.title = tracker.title();
    // The song loops to position 0, where tick rewinds itself.
    playThrough(tracker, 0, song);
    return song;
}

Song playStc(const StcTables& tables, std::span<const std::uint8_t> streams, std::string_view format,
             bool fromChannelC) {
    // The header is blank apart from the delay and three table offsets, all that the tracker's
    // playback reads from it.
    std::vector<std::uint8_t> bytes(kSamplesAt, ' ');
    bytes[0] = tables.delay;
    // Stores the current end of the buffer as the offset of the table about to be appended, so
    // each call must come right before its table. Two samples make 198 bytes, and the positions
    // then start at 225.
    const auto pointHere = [&](std::size_t at) {
        bytes[at] = static_cast<std::uint8_t>(bytes.size());
        bytes[at + 1] = static_cast<std::uint8_t>(bytes.size() >> 8);
    };
    bytes.insert(bytes.end(), tables.samples.begin(), tables.samples.end());
    pointHere(1);
    // The tracker adds one to this byte: five positions are ten bytes and give 4. The list must
    // not be empty.
    bytes.push_back(static_cast<std::uint8_t>(tables.positions.size() / 2 - 1));
    bytes.insert(bytes.end(), tables.positions.begin(), tables.positions.end());
    pointHere(3);
    bytes.insert(bytes.end(), tables.ornaments.begin(), tables.ornaments.end());
    pointHere(5);
    bytes.insert(bytes.end(), tables.patterns.begin(), tables.patterns.end());
    // Closes the pattern table, so that the search for an absent number ends in an error.
    bytes.push_back(0xFF);
    Song song;
    song.format = format;
    StcTracker tracker(bytes, streams, format, fromChannelC);
    playThrough(tracker, 0, song);
    return song;
}

} // namespace qz::zx
