#include "decoders/chip/PscModule.h"

#include "core/Decoder.h"
#include "decoders/chip/ZxRowPlayer.h"
#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace qz::zx {
namespace {

// "PSC Vx.xx COMPILATION OF ", 20 bytes of title, " BY ", 20 bytes of author, then the fields.
constexpr std::size_t kHeaderSize = 76;
constexpr std::size_t kSamplesStart = 69;
constexpr std::size_t kPositions = 71;
constexpr std::size_t kTempo = 73;
constexpr std::size_t kOrnamentTable = 74;
constexpr std::size_t kSampleLine = 6; // tone step (2), addition, level, flags, unused
constexpr std::size_t kMaxLines = 32;
constexpr std::size_t kEntrySize = 8; // index, rows, three channel offsets
constexpr std::uint8_t kEndMark = 0xFF;

struct Header {
    std::size_t samplesStart = 0;
    std::size_t positions = 0;
    std::size_t ornamentTable = 0;
    int tempo = 0;
    std::string version; // "x.xx", empty without the signature
    // From version 1.03 on, offsets count from the start of their table, before from the file's.
    std::size_t samplesBase = 0;
    std::size_t ornamentsBase = 0;
};

std::size_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

bool signed_(const std::vector<std::uint8_t>& bytes) {
    constexpr std::string_view start = "PSC V";
    constexpr std::string_view middle = " COMPILATION OF ";
    return std::equal(start.begin(), start.end(), bytes.begin()) &&
           std::equal(middle.begin(), middle.end(), bytes.begin() + 9);
}

std::optional<Header> headerOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeaderSize + 2) {
        return std::nullopt;
    }
    Header header;
    header.samplesStart = le16(bytes, kSamplesStart);
    header.positions = le16(bytes, kPositions);
    header.tempo = bytes[kTempo];
    header.ornamentTable = le16(bytes, kOrnamentTable);
    const auto digit = [&](std::size_t at) { return std::isdigit(bytes[at]) != 0; };
    int version = 0;
    if (signed_(bytes) && digit(5) && bytes[6] == '.' && digit(7) && digit(8)) {
        header.version.assign(bytes.begin() + 5, bytes.begin() + 9);
        version = 100 * (bytes[5] - '0') + 10 * (bytes[7] - '0') + (bytes[8] - '0');
    }
    if (version == 0 || version >= 103) {
        header.samplesBase = kHeaderSize;
        header.ornamentsBase = header.ornamentTable;
    }
    return header;
}

bool plausible(const std::vector<std::uint8_t>& bytes, const Header& h) {
    if (h.tempo < 3 || h.tempo > 31 || h.ornamentTable <= kHeaderSize || (h.ornamentTable - kHeaderSize) % 2 != 0 ||
        h.ornamentTable + 2 > h.samplesStart || h.samplesStart >= bytes.size() ||
        h.positions + kEntrySize + 2 > bytes.size()) {
        return false;
    }
    // The first sample follows its unused number right at the start of the samples; the first
    // ornament comes after it.
    const std::size_t firstSample = h.samplesBase + le16(bytes, kHeaderSize);
    const std::size_t firstOrnament = h.ornamentsBase + le16(bytes, h.ornamentTable);
    if (firstSample != h.samplesStart + 1 || firstOrnament <= firstSample || firstOrnament + 2 > bytes.size() ||
        bytes[h.positions + 1] == kEndMark || bytes[h.positions + 1] == 0) {
        return false;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        if (le16(bytes, h.positions + 2 + 2 * c) >= bytes.size()) {
            return false;
        }
    }
    return true;
}

std::optional<Header> recognise(const std::vector<std::uint8_t>& bytes) {
    auto header = headerOf(bytes);
    return header && plausible(bytes, *header) ? header : std::nullopt;
}

// Lines of a sample or ornament: up to the one marked last, at most 32.
struct Instrument {
    std::size_t at = 0;
    std::size_t lines = 0;
};

// Where a channel stands in its sample or ornament. The loop start stays from one note to the next.
struct Walk {
    int number = 0;
    std::size_t line = 0;
    std::size_t loop = 0;
    bool leaveLoop = false; // the next loop end lets the lines run on
};

struct Command {
    enum Kind {
        LeaveSampleLoop,
        LeaveOrnamentLoop,
        NoOrnament,
        Envelope, // shape and period
        EnvelopeOn,
        EnvelopeOff,
        NoiseBase,
        Glissando, // towards the note, by steps of `value`
        Slide,
        VolumeSlide, // every `value` interrupts by `step`
    } kind;
    int value = 0;
    int step = 0;
};

struct Channel : PatternCursor {
    Walk sample;
    Walk ornament;
    int note = 0;
    std::int16_t toneSum = 0;
    int sliding = 0;
    int glissade = 0;
    int slideSteps = 0; // 0: without end
    int volume = 0;
    int attenuation = 0;
    int volumeCounter = 0;
    int volumePeriod = 0;
    int volumeStep = 0;
    unsigned noise = 0;
    bool envelope = false;
};

class PscTracker : public RowPlayer {
public:
    PscTracker(const std::vector<std::uint8_t>& bytes, const Header& header)
        : RowPlayer(bytes, "PSC"), header_(header), tempo_(header.tempo) {
        std::size_t at = header_.positions;
        while (module_.at(at + 1) != kEndMark) {
            ++count_;
            at += kEntrySize;
        }
        const std::size_t loop = std::min<std::size_t>(module_.at(at), count_ - 1);
        // Before the first note, every channel stands past the end of sample 0 and ornament 0.
        for (Channel& ch : channels_) {
            ch.sample.line = sample(0).lines;
            ch.ornament.line = ornament(0).lines;
        }
        start(count_, loop);
    }

private:
    bool patternEnded() const override { return row_ >= rows_; }

    int rowLength() const override { return tempo_; }

    void playChannels(ChipFrame& chip) override {
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            play(channels_[c], c, chip);
        }
    }

    void startPosition(std::size_t position) override {
        row_ = 0;
        const std::size_t at = header_.positions + kEntrySize * position;
        rows_ = module_.at(at + 1);
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            channels_[c].cursor = module_.le16(at + 2 + 2 * c);
            channels_[c].period = 0;
            channels_[c].counter = 0;
        }
    }

    void readRow() override {
        readChannels(channels_, [this](Channel& ch, std::size_t c) { apply(read(ch, c), ch); });
        for (Channel& ch : channels_) {
            ch.noise += noiseBase_;
        }
        ++row_;
    }

    // A channel's row ends with the number of empty rows after it.
    Cell<Command> read(Channel& ch, std::size_t c) {
        Cell<Command> cell;
        for (;;) {
            const std::uint8_t b = next(ch);
            if (b >= 0xC0) {
                ch.period = b - 0xC0;
                return cell;
            }
            if (b >= 0xA0) {
                cell.ornament = b - 0xA0;
            } else if (b >= 0x80) {
                cell.sample = b - 0x80;
            } else if (b == 0x7D) {
                cell.commands.push_back({Command::LeaveSampleLoop});
            } else if (b == 0x7C) {
                cell.enabled = false;
            } else if (b == 0x7B && c == 1) { // noise and envelope belong to channel B
                cell.commands.push_back({Command::NoiseBase, next(ch)});
            } else if (b == 0x7A && c == 1) {
                const int shape = next(ch) & 15;
                const int low = next(ch);
                cell.commands.push_back({Command::Envelope, shape, low | next(ch) << 8});
            } else if (b == 0x71) {
                cell.commands.push_back({Command::LeaveOrnamentLoop});
                next(ch);
            } else if (b == 0x70) {
                const std::uint8_t v = next(ch);
                const bool down = (v & 64) != 0;
                const int period = down ? -static_cast<std::int8_t>(v | 128) : v;
                cell.commands.push_back({Command::VolumeSlide, period, down ? -1 : 1});
            } else if (b == 0x6F) {
                cell.commands.push_back({Command::NoOrnament});
                next(ch);
            } else if (b == 0x6E) {
                tempo_ = next(ch);
            } else if (b == 0x6D) {
                cell.commands.push_back({Command::Glissando, next(ch)});
            } else if (b == 0x6C) {
                cell.commands.push_back({Command::Slide, -static_cast<std::int8_t>(next(ch))});
            } else if (b == 0x6B) {
                cell.commands.push_back({Command::Slide, next(ch)});
            } else if (b >= 0x58 && b <= 0x66) {
                cell.volume = b - 0x57;
                cell.commands.push_back({Command::EnvelopeOff});
            } else if (b == 0x57) {
                cell.volume = 15;
                cell.commands.push_back({Command::EnvelopeOn});
            } else if (b <= 0x56) {
                cell.enabled = true;
                cell.note = b;
            }
        }
    }

    int period(int note) const { return kAscSoundMasterTable[static_cast<std::size_t>(std::clamp(note, 0, 0x55))]; }

    void apply(const Cell<Command>& cell, Channel& ch) {
        const auto oldTone = static_cast<std::uint16_t>(period(ch.note) + ch.toneSum + ch.sliding);
        if (cell.enabled) {
            if (*cell.enabled) {
                ch.sample.line = ch.ornament.line = 0;
                ch.sample.leaveLoop = ch.ornament.leaveLoop = false;
                ch.volumeCounter = 0;
                ch.sliding = 0;
                ch.toneSum = 0;
                ch.noise = 0;
                ch.attenuation = 0;
            } else {
                ch.sample.leaveLoop = ch.ornament.leaveLoop = false;
                ch.sample.line = sample(ch.sample.number).lines;
                ch.ornament.line = ornament(ch.ornament.number).lines;
            }
            ch.glissade = 0;
        }
        if (cell.note) {
            ch.note = *cell.note;
        }
        // A new sample or ornament goes on from the line the old one stood at.
        if (cell.sample) {
            ch.sample.number = *cell.sample;
        }
        if (cell.ornament) {
            ch.ornament.number = *cell.ornament;
        }
        if (cell.volume) {
            ch.volume = *cell.volume;
            ch.attenuation = 0;
        }
        for (const Command& command : cell.commands) {
            switch (command.kind) {
            case Command::LeaveSampleLoop:
                ch.sample.leaveLoop = true;
                break;
            case Command::LeaveOrnamentLoop:
                ch.ornament.leaveLoop = true;
                break;
            case Command::NoOrnament:
                ch.ornament.line = ornament(ch.ornament.number).lines;
                break;
            case Command::Envelope:
                shape_ = static_cast<std::uint8_t>(command.value);
                envelopePeriod_ = static_cast<std::uint16_t>(command.step);
                break;
            case Command::EnvelopeOn:
            case Command::EnvelopeOff:
                ch.envelope = command.kind == Command::EnvelopeOn;
                break;
            case Command::NoiseBase:
                noiseBase_ = static_cast<unsigned>(command.value);
                break;
            case Command::Glissando: {
                // From where the last note sounded to the new one.
                const int distance = oldTone - period(ch.note);
                ch.sliding = distance;
                ch.glissade = distance >= 0 ? -command.value : command.value;
                ch.slideSteps = command.value != 0 ? 1 + std::abs(distance) / command.value : 0;
                break;
            }
            case Command::Slide:
                ch.glissade = command.value;
                ch.slideSteps = 0;
                break;
            case Command::VolumeSlide:
                ch.volumeCounter = ch.volumePeriod = command.value;
                ch.volumeStep = command.step;
                break;
            }
        }
    }

    Instrument instrument(std::size_t at, std::size_t lineSize, std::size_t flags, const char* what, int number) const {
        Instrument result{at, 0};
        for (std::size_t i = 0; i < kMaxLines && at + lineSize * (i + 1) <= module_.size(); ++i) {
            result.lines = i + 1;
            if ((module_.at(at + lineSize * i + flags) & 0x20) == 0) {
                break;
            }
        }
        if (result.lines == 0) {
            module_.fail(std::string(what) + " " + std::to_string(number) + " è fuori dal file");
        }
        return result;
    }

    const Instrument& sample(int number) {
        auto& cached = samples_[static_cast<std::size_t>(number)];
        if (!cached) {
            const std::size_t at =
                header_.samplesBase + module_.le16(kHeaderSize + 2 * static_cast<std::size_t>(number));
            cached = instrument(at, kSampleLine, 4, "il campione", number);
        }
        return *cached;
    }

    // Numbers past the ornament table, which some modules use, name an empty ornament.
    const Instrument& ornament(int number) {
        auto& cached = ornaments_[static_cast<std::size_t>(number)];
        if (!cached) {
            const auto index = static_cast<std::size_t>(number);
            if (index >= (header_.samplesStart - header_.ornamentTable) / 2) {
                cached = Instrument{};
            } else {
                const std::size_t at = header_.ornamentsBase + module_.le16(header_.ornamentTable + 2 * index);
                cached = instrument(at, 2, 0, "l'ornamento", number);
            }
        }
        return *cached;
    }

    // Loop marks are set when their bit is clear.
    void advance(Walk& walk, std::uint8_t flags) {
        if ((flags & 0x80) == 0) {
            walk.loop = walk.line;
        }
        if ((flags & 0x40) == 0 && !walk.leaveLoop) {
            walk.line = walk.loop;
        } else {
            walk.leaveLoop = walk.leaveLoop && (flags & 0x40) != 0;
            ++walk.line;
        }
    }

    void play(Channel& ch, std::size_t c, ChipFrame& chip) {
        const Instrument smp = sample(ch.sample.number);
        if (ch.sample.line >= smp.lines) {
            chip.regs[8 + c] = 0;
            return;
        }
        const std::size_t line = smp.at + kSampleLine * ch.sample.line;
        const auto toneStep = module_.le16(line);
        const auto addition = static_cast<std::int8_t>(module_.at(line + 2));
        const int level = module_.at(line + 3) & 0x0F;
        const std::uint8_t flags = module_.at(line + 4);
        advance(ch.sample, flags);

        const Instrument orn = ornament(ch.ornament.number);
        if (ch.ornament.line < orn.lines) {
            const std::size_t at = orn.at + 2 * ch.ornament.line;
            const std::uint8_t ornFlags = module_.at(at);
            ch.noise += ornFlags & 31u;
            ch.note += static_cast<std::int8_t>(module_.at(at + 1));
            // Notes wrap around the 86 of the table.
            if (ch.note < 0) {
                ch.note += 0x56;
            } else if (ch.note > 0x55) {
                ch.note -= 0x56;
            }
            ch.note = std::min(ch.note, 0x55);
            advance(ch.ornament, ornFlags);
        }
        ch.toneSum = static_cast<std::int16_t>(ch.toneSum + toneStep);
        int slide = 0;
        if (ch.glissade != 0) {
            ch.sliding += ch.glissade;
            if (ch.slideSteps != 0 && --ch.slideSteps == 0) {
                ch.glissade = 0;
            }
            slide = ch.sliding;
        }
        const int tone = (period(ch.note) + ch.toneSum + slide) & 0xFFF;
        chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
        chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);

        int volumeStep = 0;
        if (ch.volumeCounter != 0 && --ch.volumeCounter == 0) {
            ch.volumeCounter = ch.volumePeriod;
            volumeStep = ch.volumeStep;
        }
        ch.attenuation += ((flags & 2) != 0 ? 1 : 0) - ((flags & 4) != 0 ? 1 : 0) + volumeStep;
        const int loudness = std::clamp(ch.attenuation + ch.volume, 0, 15);
        ch.attenuation = loudness - ch.volume;
        int amplitude = (loudness + 1) * level >> 4;
        const bool onEnvelope = ch.envelope && (flags & 0x10) == 0;
        if (onEnvelope) {
            amplitude |= 0x10;
        }
        chip.regs[8 + c] = static_cast<std::uint8_t>(amplitude);

        const bool noiseOff = (flags & 8) != 0;
        if (onEnvelope && noiseOff) {
            envelopePeriod_ = static_cast<std::uint16_t>(envelopePeriod_ + addition);
        } else {
            ch.noise += static_cast<unsigned>(addition);
            if (!noiseOff) {
                chip.regs[6] = static_cast<std::uint8_t>(ch.noise & 31);
            }
        }
        chip.regs[7] |= static_cast<std::uint8_t>(((flags & 1) != 0 ? 1 : 0) << c | (noiseOff ? 1 : 0) << (3 + c));
    }

    Header header_;
    int tempo_ = 3;
    std::size_t count_ = 0;
    int row_ = 0;
    int rows_ = 0;
    std::array<Channel, 3> channels_{};
    std::array<std::optional<Instrument>, 32> samples_{};
    std::array<std::optional<Instrument>, 32> ornaments_{};
    unsigned noiseBase_ = 0;
};

} // namespace

bool isPsc(const std::vector<std::uint8_t>& bytes) {
    return recognise(bytes).has_value();
}

Song readPsc(const std::vector<std::uint8_t>& bytes) {
    const auto header = recognise(bytes);
    if (!header) {
        throw DecoderError("modulo PSC non riconosciuto");
    }
    Song song;
    song.format = "PSC";
    song.program = "Pro Sound Creator " + (header->version.empty() ? std::string("1.xx") : header->version);
    if (signed_(bytes)) {
        const ModuleBytes id(bytes, "PSC");
        std::string by = id.text(45, 4);
        std::transform(by.begin(), by.end(), by.begin(), [](char c) { return c == 'b' ? 'B' : c == 'y' ? 'Y' : c; });
        if (by == "BY") {
            song.title = id.text(25, 20);
            song.author = id.text(49, 20);
        } else {
            song.title = id.text(25, 44);
        }
    }
    PscTracker tracker(bytes, *header);
    playThrough(tracker, tracker.loopPosition(), song);
    return song;
}

} // namespace qz::zx
