#include "decoders/chip/PsmModule.h"

#include "core/Decoder.h"
#include "decoders/chip/ZxRowPlayer.h"
#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace qz::zx {
namespace {

constexpr std::size_t kHeaderSize = 8;   // offsets of positions, samples, ornaments, patterns
constexpr std::size_t kPatternEntry = 7; // tempo, three channel offsets
constexpr std::uint8_t kEnd = 0xFF;
constexpr int kMaxRows = 64;
constexpr int kSampleCount = 15;
constexpr int kStartNote = 48; // notes count down from here at each pattern's start

struct Header {
    std::size_t positions = 0;
    std::size_t samples = 0;
    std::size_t ornaments = 0; // equal to `patterns` when the module has none
    std::size_t patterns = 0;
    std::size_t count = 0;
    std::size_t loop = 0;
};

std::size_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

// The positions run up to the samples; the last entry ends the list and names the loop.
std::optional<Header> recognise(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeaderSize + 4) {
        return std::nullopt;
    }
    Header h;
    h.positions = le16(bytes, 0);
    h.samples = le16(bytes, 2);
    h.ornaments = le16(bytes, 4);
    h.patterns = le16(bytes, 6);
    if (h.positions < kHeaderSize || h.positions > 0x88 || h.samples <= h.positions || h.ornaments < h.samples ||
        h.patterns < h.ornaments || h.patterns + kPatternEntry > bytes.size() || (h.samples - h.positions) % 2 != 0) {
        return std::nullopt;
    }
    h.count = (h.samples - h.positions) / 2 - 1;
    const std::size_t last = h.positions + 2 * h.count;
    if (h.count == 0 || bytes[last] != kEnd || (bytes[last + 1] != kEnd && bytes[last + 1] >= h.count)) {
        return std::nullopt;
    }
    for (std::size_t p = 0; p < h.count; ++p) {
        const auto transposition = static_cast<std::int8_t>(bytes[h.positions + 2 * p + 1]);
        if (bytes[h.positions + 2 * p] == kEnd || transposition < -36 || transposition > 36) {
            return std::nullopt;
        }
    }
    h.loop = bytes[last + 1] == kEnd ? 0 : bytes[last + 1];
    return h;
}

struct Instrument {
    std::size_t at = 0; // of the first line
    std::size_t lines = 0;
    std::size_t loop = 0; // `lines` when it does not loop
    int loopsPerStep = 0; // of a sample: loops between volume steps
    int volumeStep = 0;
};

struct Command {
    enum Kind {
        EnvelopeTone, // shape and period
        EnvelopeNote, // shape and semitones above the note, whose period sets the envelope's
        NoOrnament,
        Reinit, // whether the envelope restarts with every note
    } kind;
    int shape = 0;
    int value = 0;
};

struct Channel : PatternCursor {
    int lastNote = kStartNote;
    // Playing.
    bool enabled = false;
    int note = 0;
    int sample = 0;
    std::size_t sampleLine = 0;
    int loopsLeft = 0;
    bool sampleDone = false;
    std::optional<int> ornament = 0; // none: the empty ornament
    std::size_t ornamentLine = 0;
    bool ornamentDone = false;
    bool ornamentOff = false; // stays done for the notes after
    int volume = 0;
    int baseVolume = 0;
    int slide = 0;
    bool reinit = false;
    int shape = 0;
    std::optional<int> envelopeNote;
    std::optional<int> envelopeTone;

    bool envelope() const { return envelopeNote || envelopeTone; }
};

class PsmTracker : public RowPlayer {
public:
    PsmTracker(const std::vector<std::uint8_t>& bytes, const Header& header)
        : RowPlayer(bytes, "PSM"), header_(header) {
        start(header.count, header.loop);
    }

private:
    bool patternEnded() const override {
        if (row_ >= kMaxRows) {
            return true;
        }
        return std::any_of(channels_.begin(), channels_.end(),
                           [&](const Channel& ch) { return ch.counter == 0 && module_.at(ch.cursor) >= 0xFC; });
    }

    int rowLength() const override { return tempo_; }

    void playChannels(ChipFrame& chip) override {
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            play(channels_[c], c, chip);
        }
    }

    void startPosition(std::size_t position) override {
        row_ = 0;
        const std::size_t at = header_.positions + 2 * position;
        transposition_ = static_cast<std::int8_t>(module_.at(at + 1));
        const std::size_t entry = header_.patterns + kPatternEntry * module_.at(at);
        tempo_ = module_.at(entry);
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            Channel& ch = channels_[c];
            ch.cursor = module_.le16(entry + 1 + 2 * c);
            ch.period = ch.counter = 0;
            ch.lastNote = kStartNote;
        }
    }

    void readRow() override {
        readChannels(channels_, [this](Channel& ch, std::size_t) {
            ch.reinit = row_ == 0 ? false : ch.reinit;
            apply(read(ch), ch);
        });
        ++row_;
    }

    // Notes count down from the last one, wrapping over the 96 of the table.
    Cell<Command> read(Channel& ch) {
        Cell<Command> cell;
        for (;;) {
            const std::uint8_t b = next(ch);
            if (b <= 0x5F) {
                ch.lastNote = ch.lastNote >= b ? ch.lastNote - b : (ch.lastNote + 0x60 - b) & 0xFF;
                cell.note = ch.lastNote & 0x7F;
                cell.enabled = (ch.lastNote & 0x80) == 0;
                return cell;
            }
            if (b == 0x60) {
                cell.enabled = false;
                return cell;
            }
            if (b <= 0x6F) {
                cell.sample = b - 0x61;
            } else if (b <= 0x8F) {
                cell.ornament = b - 0x70;
            } else if (b == 0x90) {
                return cell;
            } else if (b <= 0x9F) {
                cell.volume = b - 0x90;
            } else if (b == 0xA0) {
                cell.commands.push_back({Command::NoOrnament});
            } else if (b <= 0xB0) {
                const int packed = b - 0xA1;
                cell.commands.push_back({Command::EnvelopeNote, 8 + ((packed & 3) << 1), 3 * (packed & 12)});
            } else if (b <= 0xB7) {
                const std::uint8_t packed = next(ch);
                cell.commands.push_back(
                    {Command::EnvelopeTone, b - 0xA9, packed >= 0xF1 ? 256 * (packed & 15) : packed});
            } else if (b <= 0xF8) {
                ch.period = b - 0xB8;
            } else if (b == 0xFA || b == 0xFB) {
                cell.commands.push_back({Command::Reinit, 0, b == 0xFB ? 1 : 0});
            } else if (b >= 0xFC) {
                return cell;
            }
        }
    }

    int period(int note) const { return kProSoundMakerTable[static_cast<std::size_t>(std::clamp(note, 0, 95))]; }

    void apply(const Cell<Command>& cell, Channel& ch) {
        if (cell.enabled) {
            ch.enabled = *cell.enabled;
        }
        if (cell.sample) {
            ch.sample = *cell.sample;
        }
        if (cell.ornament) {
            ch.ornament = *cell.ornament;
            ch.ornamentLine = 0;
            ch.ornamentDone = ch.ornamentOff = false;
            ch.envelopeNote.reset();
            ch.envelopeTone.reset();
            ch.reinit = false;
        }
        if (cell.volume) {
            ch.baseVolume = *cell.volume;
        }
        for (const Command& command : cell.commands) {
            switch (command.kind) {
            case Command::EnvelopeTone:
                ch.shape = command.shape;
                shape_ = static_cast<std::uint8_t>(ch.shape);
                envelopePeriod_ = static_cast<std::uint16_t>(command.value);
                ch.envelopeTone = command.value;
                ch.envelopeNote.reset();
                break;
            case Command::EnvelopeNote:
                ch.shape = command.shape;
                ch.envelopeNote = command.value;
                ch.envelopeTone.reset();
                ch.reinit = true;
                break;
            case Command::NoOrnament:
                ch.ornamentDone = ch.ornamentOff = true;
                ch.ornamentLine = 0;
                ch.envelopeNote.reset();
                ch.envelopeTone.reset();
                break;
            case Command::Reinit:
                ch.reinit = command.value != 0;
                ch.ornament.reset();
                break;
            }
        }
        if (cell.note) {
            ch.note = *cell.note + transposition_;
            ch.volume = ch.baseVolume;
            ch.sampleLine = 0;
            ch.sampleDone = false;
            ch.slide = 0;
            ch.loopsLeft = 1;
            ch.ornamentLine = 0;
            ch.ornamentDone = ch.ornamentOff;
            if (ch.reinit && ch.envelope()) {
                shape_ = static_cast<std::uint8_t>(ch.shape);
                if (ch.envelopeNote) {
                    int note = ch.note + *ch.envelopeNote;
                    note -= note >= 0x60 ? 0x60 : note >= 0x30 ? 0x30 : 0;
                    envelopePeriod_ = static_cast<std::uint16_t>(period((note & 0x7F) + 0x30) & 0xFF);
                } else {
                    envelopePeriod_ = static_cast<std::uint16_t>(*ch.envelopeTone);
                }
            }
        }
    }

    // Sample: lines - 1 and the volume step in its first byte, loops between steps and the loop
    // start in its second; 3 bytes a line.
    const Instrument& sample(int number) {
        auto& cached = samples_[static_cast<std::size_t>(number)];
        if (!cached) {
            if (number >= kSampleCount) {
                module_.fail("il campione " + std::to_string(number) + " non c'è");
            }
            const std::size_t at = module_.le16(header_.samples + 2 * static_cast<std::size_t>(number));
            const std::uint8_t size = module_.at(at);
            const std::uint8_t loop = module_.at(at + 1);
            Instrument result{at + 2, 1u + (size & 0x1F)};
            result.loopsPerStep = loop >> 5;
            const int step = size >> 6;
            result.volumeStep = (size & 0x20) != 0 ? -step - 1 : step;
            result.loop = result.loopsPerStep != 0 ? std::min<std::size_t>(loop & 0x1F, result.lines) : result.lines;
            module_.need(result.at, 3 * result.lines);
            cached = result;
        }
        return *cached;
    }

    // Ornament: lines - 1, then the loop start with bit 7 set when it loops; a shift a line.
    const Instrument& ornament(int number) {
        auto& cached = ornaments_[static_cast<std::size_t>(number)];
        if (!cached) {
            // Without an ornament table every ornament is empty.
            if (header_.ornaments == header_.patterns) {
                cached = Instrument{};
            } else {
                const std::size_t at = module_.le16(header_.ornaments + 2 * static_cast<std::size_t>(number));
                Instrument result{at + 2, module_.at(at) + 1u};
                const std::uint8_t loop = module_.at(at + 1);
                result.loop = (loop & 0x80) != 0 ? std::min<std::size_t>(loop & 31, result.lines) : result.lines;
                module_.need(result.at, result.lines);
                cached = result;
            }
        }
        return *cached;
    }

    void play(Channel& ch, std::size_t c, ChipFrame& chip) {
        const Instrument& smp = sample(ch.sample);
        const Instrument& orn = ch.ornament ? ornament(*ch.ornament) : empty_;
        const bool envelope = ch.envelope();
        const int shift = envelope || ch.ornamentDone || ch.ornamentLine >= orn.lines
                              ? 0
                              : static_cast<std::int8_t>(module_.at(orn.at + ch.ornamentLine));
        std::array<std::uint8_t, 3> line{};
        if (ch.sampleLine < smp.lines) {
            const std::size_t at = smp.at + 3 * ch.sampleLine;
            line = {module_.at(at), module_.at(at + 1), module_.at(at + 2)};
        }
        const int distance = (line[1] & 7) << 8 | line[2];
        ch.slide += (line[1] & 4) != 0 ? static_cast<std::int16_t>(distance | 0xF800) : distance;
        const int tone = std::clamp(period(ch.note + shift) + ch.slide, 0, 4095);
        chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
        chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);

        // The envelope bit is added to the level first, so that a low volume can take it away.
        int level = ((line[0] & 15) | (envelope ? 16 : 0)) + ch.volume - 15;
        if (!ch.enabled || level < 0) {
            level = 0;
        }
        chip.regs[8 + c] = static_cast<std::uint8_t>(level & 31);
        const bool noiseOff = (line[0] & 0x80) != 0 || !ch.enabled;
        if (!noiseOff && level != 0) {
            chip.regs[6] = static_cast<std::uint8_t>(line[1] >> 3);
        }
        chip.regs[7] |= static_cast<std::uint8_t>(((line[0] & 0x10) != 0 ? 1 : 0) << c | (noiseOff ? 1 : 0) << (3 + c));

        if (!ch.sampleDone && ++ch.sampleLine >= smp.lines) {
            if (smp.loop < smp.lines) {
                ch.sampleLine = smp.loop;
                if (--ch.loopsLeft == 0) {
                    ch.loopsLeft = smp.loopsPerStep;
                    ch.volume = std::clamp(ch.volume + smp.volumeStep, 0, 15);
                }
            } else {
                ch.enabled = false;
                ch.sampleDone = true;
            }
        }
        if (!ch.ornamentDone && ++ch.ornamentLine >= orn.lines) {
            if (orn.loop < orn.lines) {
                ch.ornamentLine = orn.loop;
            } else {
                ch.ornamentDone = true;
            }
        }
    }

    Header header_;
    int tempo_ = 3;
    int row_ = 0;
    int transposition_ = 0;
    std::array<Channel, 3> channels_{};
    std::array<std::optional<Instrument>, 16> samples_{};
    std::array<std::optional<Instrument>, 32> ornaments_{};
    const Instrument empty_{};
};

} // namespace

bool isPsm(const std::vector<std::uint8_t>& bytes) {
    return recognise(bytes).has_value();
}

Song readPsm(const std::vector<std::uint8_t>& bytes) {
    const auto header = recognise(bytes);
    if (!header) {
        throw DecoderError("modulo PSM non riconosciuto");
    }
    Song song;
    song.format = "PSM";
    song.program = "Pro Sound Maker";
    // Between the header and the positions: "psm1" and a 0, then the title.
    constexpr std::string_view mark{"psm1\0", 5};
    std::size_t title = kHeaderSize;
    if (header->positions >= title + mark.size() &&
        std::equal(mark.begin(), mark.end(), bytes.begin() + static_cast<std::ptrdiff_t>(title))) {
        title += mark.size();
    }
    if (title < header->positions) {
        song.title = ModuleBytes(bytes, "PSM").text(title, header->positions - title);
    }
    PsmTracker tracker(bytes, *header);
    playThrough(tracker, tracker.loopPosition(), song);
    return song;
}

} // namespace qz::zx
