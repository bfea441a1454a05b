#include "decoders/chip/SqtModule.h"

#include "core/Decoder.h"
#include "decoders/chip/ZxRowPlayer.h"
#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qz::zx {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kSampleSize = 98;   // loop, loop length, 32 lines of 3 bytes
constexpr std::size_t kOrnamentSize = 34; // loop, loop length, 32 shifts
constexpr std::size_t kEntrySize = 7;     // channels C, B and A (pattern, transposition), tempo
constexpr int kLines = 32;
constexpr int kMinRows = 11;
constexpr int kMaxRows = 64;

// File offsets of the tables. The sample, ornament and pattern tables count from 1, so the header
// points two bytes before their first entry.
struct Layout {
    std::size_t samples = 0;
    std::size_t ornaments = 0;
    std::size_t patterns = 0;
    std::size_t positions = 0;
    std::size_t loop = 0;
    std::size_t address = 0; // where the compiler placed the module
};

std::size_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

std::optional<Layout> layoutOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeaderSize + kSampleSize) {
        return std::nullopt;
    }
    const std::size_t samples = le16(bytes, 2);
    const std::size_t ornaments = le16(bytes, 4);
    const std::size_t patterns = le16(bytes, 6);
    const std::size_t positions = le16(bytes, 8);
    const std::size_t loop = le16(bytes, 10);
    // The sample table follows the header.
    if (samples < kHeaderSize - 2 || samples >= ornaments || ornaments > patterns || patterns >= positions ||
        positions > loop) {
        return std::nullopt;
    }
    Layout layout;
    layout.address = samples - (kHeaderSize - 2);
    layout.samples = kHeaderSize - 2;
    layout.ornaments = ornaments - layout.address;
    layout.patterns = patterns - layout.address;
    layout.positions = positions - layout.address;
    layout.loop = loop - layout.address;
    return layout;
}

// Where table entry `number` points, or nothing when it points outside the file.
std::optional<std::size_t> entry(const std::vector<std::uint8_t>& bytes, const Layout& layout, std::size_t table,
                                 std::size_t number, std::size_t size) {
    const std::size_t at = table + 2 * number;
    if (at + 2 > bytes.size() || le16(bytes, at) < layout.address) {
        return std::nullopt;
    }
    const std::size_t target = le16(bytes, at) - layout.address;
    return target + size <= bytes.size() ? std::optional(target) : std::nullopt;
}

bool plausible(const std::vector<std::uint8_t>& bytes, const Layout& layout) {
    if (layout.positions + kEntrySize > bytes.size() || layout.loop >= bytes.size() ||
        (layout.loop - layout.positions) % kEntrySize != 0 || !entry(bytes, layout, layout.samples, 1, kSampleSize)) {
        return false;
    }
    // The first position's patterns exist and have a length the editor makes.
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t number = bytes[layout.positions + 2 * c] & 0x7F;
        const auto pattern = number != 0 ? entry(bytes, layout, layout.patterns, number, 1) : std::nullopt;
        if (!pattern || bytes[*pattern] < kMinRows || bytes[*pattern] > kMaxRows) {
            return false;
        }
    }
    return true;
}

struct Command {
    enum Kind { Envelope, Glissade, Attenuation, AttenuationStep } kind;
    int value = 0;
    int shape = 0;       // of the envelope
    bool global = false; // attenuation of every channel
};

// What one row of a channel asks for.
struct Cell {
    std::optional<bool> enabled;
    std::optional<int> note;
    std::optional<int> sample;
    std::optional<int> ornament;
    std::optional<int> tempo;
    int tempoStep = 0;
    std::vector<Command> commands;
};

struct Channel {
    // The position's pattern and how it is read.
    std::size_t cursor = 0;
    int rows = 0;
    bool effects = false; // the position lets the pattern's effects through
    int transposition = 0;
    int counter = 0;
    int lastNote = 0;
    std::optional<std::size_t> lastNoteAt; // the last note's (or sample's) bytes, which a row may repeat
    bool repeat = false;
    // Playing.
    int note = 0;
    int attenuation = 0;
    std::optional<std::size_t> sample;
    int sampleTick = 0;
    int sampleLine = 0;
    std::optional<std::size_t> ornament;
    int ornamentTick = 0;
    int ornamentLine = 0;
    bool envelope = false;
    int sliding = 0;
    int glissade = 0;
};

class SqtTracker : public RowPlayer {
public:
    SqtTracker(const std::vector<std::uint8_t>& bytes, const Layout& layout)
        : RowPlayer(bytes, "SQT"), bytes_(bytes), layout_(layout) {
        // The list ends at the first entry with a channel without pattern.
        for (std::size_t at = layout_.positions; at + kEntrySize <= module_.size() && module_.at(at) % 0x80 != 0 &&
                                                 module_.at(at + 2) % 0x80 != 0 && module_.at(at + 4) % 0x80 != 0;
             at += kEntrySize) {
            ++count_;
        }
        const std::size_t loop = (layout_.loop - layout_.positions) / kEntrySize;
        start(count_, loop);
    }

private:
    // A table entry's target, failing when it lies outside the file.
    std::size_t target(std::size_t table, int number, std::size_t size, const char* what) const {
        const auto at =
            number >= 1 ? entry(bytes_, layout_, table, static_cast<std::size_t>(number), size) : std::nullopt;
        if (!at) {
            module_.fail(std::string(what) + " " + std::to_string(number) + " non c'è");
        }
        return *at;
    }

    bool patternEnded() const override { return row_ >= rows_; }

    int rowLength() const override { return tempo_ != 0 ? tempo_ : 32; }

    // Channel C first, so that channel A has the last word on the noise.
    void playChannels(ChipFrame& chip) override {
        for (std::size_t c = channels_.size(); c-- > 0;) {
            play(channels_[c], c, chip);
        }
    }

    void startPosition(std::size_t position) override {
        row_ = 0;
        const std::size_t at = layout_.positions + kEntrySize * position;
        tempo_ = module_.at(at + 6);
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            const std::size_t field = at + 2 * (2 - c); // channel C comes first
            const std::uint8_t pattern = module_.at(field);
            const std::uint8_t shift = module_.at(field + 1);
            Channel& ch = channels_[c];
            const std::size_t start = target(layout_.patterns, pattern & 0x7F, 1, "il pattern");
            ch.rows = module_.at(start);
            if (ch.rows < 1 || ch.rows > kMaxRows) {
                module_.fail("il pattern " + std::to_string(pattern & 0x7F) + " ha " + std::to_string(ch.rows) +
                             " righe");
            }
            ch.cursor = start + 1;
            ch.effects = (pattern & 0x80) != 0;
            const int high = shift >> 4;
            ch.transposition = high < 9 ? high : 8 - high;
            ch.attenuation = shift & 0x0F;
            ch.counter = 0;
            ch.lastNote = 0;
            ch.lastNoteAt.reset();
            ch.repeat = false;
        }
        // The position lasts as long as channel C's pattern.
        rows_ = channels_[2].rows;
    }

    void readRow() override {
        for (std::size_t c = channels_.size(); c-- > 0;) {
            Channel& ch = channels_[c];
            Cell cell;
            if (row_ >= ch.rows || !readLine(ch, cell)) {
                continue;
            }
            if (ch.effects && cell.tempo) {
                tempo_ = *cell.tempo;
            }
            if (ch.effects) {
                tempo_ = (tempo_ + cell.tempoStep) & 31;
            }
            apply(cell, ch);
        }
        ++row_;
    }

    std::uint8_t next(Channel& ch) { return module_.at(ch.cursor++); }

    // Whether the channel has something in this row.
    bool readLine(Channel& ch, Cell& cell) {
        if (ch.counter > 0) {
            --ch.counter;
            if (ch.repeat) {
                repeatLast(ch, cell);
            }
            return ch.repeat;
        }
        ch.repeat = false;
        const std::uint8_t b = next(ch);
        if (b <= 0x5F) {
            ch.lastNote = b;
            ch.lastNoteAt = ch.cursor - 1;
            cell.note = b;
            ch.cursor = noteParameters(ch.cursor, cell);
        } else if (b <= 0x6E) {
            effect(b - 0x60, next(ch), cell);
        } else if (b <= 0x7F) {
            cell.enabled = false;
            if (b != 0x6F) {
                effect(b - 0x6F, next(ch), cell);
            }
        } else if (b <= 0x9F) {
            // The last note again, moved by up to 15 semitones.
            if (!ch.lastNoteAt) {
                module_.fail("una nota relativa non ha una nota prima");
            }
            ch.lastNote += (b & 0x10) != 0 ? -(b & 0x0F) : b & 0x0F;
            cell.note = ch.lastNote;
            repeatLast(ch, cell);
        } else if (b <= 0xBF) {
            ch.counter = b & 0x0F;
            if ((b & 0x10) != 0) {
                ch.repeat = ch.counter != 0;
                repeatLast(ch, cell);
            }
        } else {
            ch.lastNoteAt = ch.cursor - 1;
            setSample(cell, b & 0x1F);
        }
        return true;
    }

    void setSample(Cell& cell, int number) {
        cell.enabled = true;
        cell.sample = number;
    }

    // A note's sample, ornament and effect once more, without its note.
    void repeatLast(const Channel& ch, Cell& cell) {
        if (!ch.lastNoteAt) {
            return;
        }
        const std::uint8_t b = module_.at(*ch.lastNoteAt);
        if (b < 0x80) {
            noteParameters(*ch.lastNoteAt + 1, cell);
        } else {
            setSample(cell, b & 0x1F);
        }
    }

    std::size_t noteParameters(std::size_t at, Cell& cell) {
        const std::uint8_t b = module_.at(at++);
        if ((b & 0x80) == 0) {
            effect(b, module_.at(at++), cell);
            return at;
        }
        if (const int sample = (b >> 1) & 0x1F; sample != 0) {
            setSample(cell, sample);
        }
        if ((b & 0x40) != 0) {
            const std::uint8_t more = module_.at(at++);
            if (const int ornament = more >> 4 | (b & 1) << 4; ornament != 0) {
                cell.ornament = ornament;
            }
            if ((more & 0x0F) != 0) {
                effect(more & 0x0F, module_.at(at++), cell);
            }
        }
        return at;
    }

    static void effect(int code, std::uint8_t value, Cell& cell) {
        const auto step = static_cast<std::int8_t>(value);
        switch (code) {
        case 1:
            cell.commands.push_back({Command::Attenuation, value & 0x0F});
            break;
        case 2:
            cell.commands.push_back({Command::AttenuationStep, step});
            break;
        case 3:
            cell.commands.push_back({Command::Attenuation, value, 0, true});
            break;
        case 4:
            cell.commands.push_back({Command::AttenuationStep, step, 0, true});
            break;
        case 5:
            cell.tempo = (value & 31) != 0 ? value & 31 : 32;
            break;
        case 6:
            cell.tempoStep += value;
            break;
        case 7:
            cell.commands.push_back({Command::Glissade, -value});
            break;
        case 8:
            cell.commands.push_back({Command::Glissade, value});
            break;
        default:
            // The other codes set the envelope: shape code - 1, period the value.
            cell.commands.push_back({Command::Envelope, value, (code - 1) & 15});
            break;
        }
    }

    void apply(const Cell& cell, Channel& ch) {
        if (cell.enabled == false) {
            ch.sample.reset();
            ch.ornament.reset();
        }
        if (cell.note) {
            ch.note = *cell.note;
        }
        if (cell.sample) {
            ch.sample = target(layout_.samples, *cell.sample, kSampleSize, "il campione");
            ch.sampleTick = kLines;
            ch.sampleLine = 0;
            ch.ornament.reset();
            ch.envelope = false;
            ch.glissade = 0;
        }
        if (cell.ornament) {
            ch.ornament = target(layout_.ornaments, *cell.ornament, kOrnamentSize, "l'ornamento");
            ch.ornamentTick = kLines;
            ch.ornamentLine = 0;
        }
        for (const Command& command : cell.commands) {
            switch (command.kind) {
            case Command::Envelope:
                shape_ = static_cast<std::uint8_t>(command.shape);
                envelopePeriod_ = static_cast<std::uint8_t>(command.value);
                ch.envelope = true;
                break;
            case Command::Glissade:
                ch.glissade = command.value;
                ch.sliding = 0;
                break;
            case Command::Attenuation:
            case Command::AttenuationStep:
                if (!ch.effects) {
                    break;
                }
                for (Channel& other : channels_) {
                    if (command.global || &other == &ch) {
                        other.attenuation = command.kind == Command::Attenuation
                                                ? command.value
                                                : (other.attenuation + command.value) & 15;
                    }
                }
                break;
            }
        }
    }

    void play(Channel& ch, std::size_t c, ChipFrame& chip) {
        const auto off = [&](bool tone, bool noise) {
            chip.regs[7] |= static_cast<std::uint8_t>((tone ? 1 : 0) << c | (noise ? 1 : 0) << (3 + c));
        };
        if (!ch.sample) {
            chip.regs[8 + c] = 0;
            off(true, true);
            return;
        }
        const std::size_t sample = *ch.sample;
        // Lines past the 32nd are silent.
        std::array<std::uint8_t, 3> line{};
        if (ch.sampleLine < kLines) {
            const std::size_t at = sample + 2 + 3 * static_cast<std::size_t>(ch.sampleLine);
            line = {module_.at(at), module_.at(at + 1), module_.at(at + 2)};
        }
        ++ch.sampleLine;
        const int level = line[0] & 0x0F;
        const bool toneOn = (line[1] & 0x40) != 0;
        const bool noiseOn = (line[1] & 0x20) != 0;
        const int deviation = line[2] | (line[1] & 0x0F) << 8;

        int amplitude = std::clamp(level - ch.attenuation, 0, 15);
        if (level == 0 && ch.envelope) {
            amplitude |= 0x10;
        }
        chip.regs[8 + c] = static_cast<std::uint8_t>(amplitude);
        if (noiseOn) {
            chip.regs[6] = static_cast<std::uint8_t>((line[0] & 0xF0) >> 3 | line[1] >> 7);
        }
        off(!toneOn, !noiseOn);

        int note = ch.note;
        if (ch.ornament) {
            const std::size_t ornament = *ch.ornament;
            if (ch.ornamentLine < kLines) {
                note += static_cast<std::int8_t>(module_.at(ornament + 2 + static_cast<std::size_t>(ch.ornamentLine)));
            }
            ++ch.ornamentLine;
            // An ornament without loop follows its sample's.
            if (--ch.ornamentTick == 0) {
                const std::size_t loopFrom = module_.at(ornament) < kLines ? ornament : sample;
                ch.ornamentLine = std::min<int>(module_.at(loopFrom), kLines);
                ch.ornamentTick = module_.at(loopFrom + 1);
            }
        }
        note += ch.transposition;
        const int offset = ((line[1] & 0x10) != 0 ? deviation : -deviation) + (ch.glissade != 0 ? ch.sliding : 0);
        const int tone = (kSqTrackerTable[static_cast<std::size_t>(std::clamp(note, 0, 95))] + offset) & 0xFFF;
        chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
        chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);

        // A sample whose loop starts past its lines ends there.
        if (--ch.sampleTick == 0) {
            ch.sampleTick = module_.at(sample + 1);
            ch.sampleLine = std::min<int>(module_.at(sample), kLines);
            if (ch.sampleLine == kLines) {
                ch.sample.reset();
                ch.ornament.reset();
            }
        }
        ch.sliding += ch.glissade;
    }

    const std::vector<std::uint8_t>& bytes_;
    Layout layout_;
    std::size_t count_ = 0;
    int row_ = 0;
    int rows_ = 0;
    int tempo_ = 1;
    std::array<Channel, 3> channels_{};
};

} // namespace

bool isSqt(const std::vector<std::uint8_t>& bytes) {
    const auto layout = layoutOf(bytes);
    return layout && plausible(bytes, *layout);
}

Song readSqt(const std::vector<std::uint8_t>& bytes) {
    const auto layout = layoutOf(bytes);
    if (!layout || !plausible(bytes, *layout)) {
        throw DecoderError("modulo SQT non riconosciuto");
    }
    Song song;
    song.format = "SQT";
    song.program = "SQ-Tracker";
    SqtTracker tracker(bytes, *layout);
    playThrough(tracker, tracker.loopPosition(), song);
    return song;
}

} // namespace qz::zx
