#include "decoders/chip/FtcModule.h"

#include "core/Decoder.h"
#include "decoders/chip/ZxRowPlayer.h"
#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace qz::zx {
namespace {

// "Module: ", 42 bytes of title, the note table's sign, 18 bytes naming the editor, then the fields.
constexpr std::size_t kHeaderSize = 212;
constexpr std::size_t kTableSign = 50;
constexpr std::size_t kTempo = 69;
constexpr std::size_t kLoop = 70;
constexpr std::size_t kPatternTable = 75;
constexpr std::size_t kSamples = 82;    // 32 addresses
constexpr std::size_t kOrnaments = 146; // 33 addresses
constexpr std::size_t kPatternEntry = 6;
constexpr std::size_t kMaxPatterns = 32;
constexpr std::size_t kMaxLines = 80;
constexpr int kMaxRows = 64;
constexpr std::uint8_t kEnd = 0xFF;

constexpr std::size_t kEditorVersion = 67; // the last two digits of the editor's name, "1.07"
constexpr std::uint8_t kOwnTableSign = 2;

struct Layout {
    std::size_t count = 0;    // positions
    std::size_t patterns = 0; // the pattern table
    std::size_t entries = 0;  // of the pattern table
    std::size_t address = 0;  // where the module was saved
};

std::size_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

// The pattern data starts right after the pattern table's end mark, which tells the address the
// first pattern's channel A was saved at.
std::optional<Layout> layoutOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeaderSize + 2 || bytes[kTempo] < 3 || bytes[kLoop] == kEnd) {
        return std::nullopt;
    }
    Layout layout;
    std::size_t at = kHeaderSize;
    for (; at < bytes.size() && bytes[at] != kEnd; at += 2) {
        if (bytes[at] >= kMaxPatterns) {
            return std::nullopt;
        }
        ++layout.count;
    }
    layout.patterns = le16(bytes, kPatternTable);
    if (layout.count == 0 || at >= bytes.size() || layout.patterns <= at) {
        return std::nullopt;
    }
    std::size_t first = 0;
    for (at = layout.patterns; at + 2 <= bytes.size() && layout.entries <= kMaxPatterns; at += kPatternEntry) {
        const std::size_t channelA = le16(bytes, at);
        if (channelA == 0xFFFF) {
            if (first < at + 2) {
                return std::nullopt;
            }
            layout.address = first - (at + 2);
            return layout;
        }
        first = first == 0 ? channelA : first;
        ++layout.entries;
    }
    return std::nullopt;
}

// Fast Tracker 1.07 and later play their own table for a module whose sign asks for it and Sound
// Tracker's for any other; earlier versions knew only Pro Tracker 2's.
const ToneTable& noteTable(const std::vector<std::uint8_t>& bytes) {
    const std::uint8_t tens = bytes[kEditorVersion];
    const std::uint8_t units = bytes[kEditorVersion + 1];
    if (tens != '0' || units < '7' || units > '9') {
        return kProTracker2Table;
    }
    return bytes[kTableSign] == kOwnTableSign ? kFastTrackerTable : kSoundTrackerTable;
}

bool plausible(const std::vector<std::uint8_t>& bytes, const Layout& layout) {
    const std::size_t sample = le16(bytes, kSamples);
    const std::size_t ornament = le16(bytes, kOrnaments);
    if (sample >= ornament || sample < layout.address || ornament - layout.address + 3 > bytes.size()) {
        return false;
    }
    for (std::size_t p = 0; p < layout.count; ++p) {
        if (bytes[kHeaderSize + 2 * p] >= layout.entries) {
            return false;
        }
    }
    return true;
}

// A sample or ornament: its lines after a header of size, loop and loop end.
struct Instrument {
    std::size_t at = 0;
    std::size_t lines = 0;
    std::size_t loop = 0;
};

struct Walk {
    int number = 0;
    std::size_t line = 0;
};

struct Command {
    enum Kind { Envelope, EnvelopeOff, Noise, Slide, SlideToNote } kind;
    int value = 0;
    int extra = 0; // the envelope's period, the slide's target note
};

struct Channel : PatternCursor {
    Walk sample;
    Walk ornament;
    int note = 0;
    int volume = 15;
    int volumeSlide = 0;
    int noise = 0;
    bool envelopeOn = false;
    int envelope = 0;
    // Sums that lines marked to keep their step add to.
    int noteSum = 0;
    int noiseSum = 0;
    int sampleNoiseSum = 0;
    int toneSum = 0;
    int envelopeSum = 0;
    int toneAddon = 0;
    int sliding = 0;
    int glissade = 0;
    int direction = 0; // of a slide to a note, which stops once past it
};

// The step of the line, added to the sum when the line says to keep it.
int step(int& sum, int delta, bool keep) {
    const int result = sum + delta;
    if (keep) {
        sum = result;
    }
    return result;
}

class FtcTracker : public RowPlayer {
public:
    FtcTracker(const std::vector<std::uint8_t>& bytes, const Layout& layout)
        : RowPlayer(bytes, "FTC"), layout_(layout), table_(noteTable(bytes)), tempo_(bytes[kTempo]) {
        // Before the first note, every channel stands past the end of sample 0.
        for (Channel& ch : channels_) {
            ch.sample.line = sample(0).lines;
        }
        start(layout.count, bytes[kLoop]);
    }

private:
    bool patternEnded() const override { return row_ >= kMaxRows || standsOn(channels_[0], kEnd); }

    int rowLength() const override { return tempo_; }

    void playChannels(ChipFrame& chip) override {
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            play(channels_[c], c, chip);
        }
    }

    std::size_t offsetOf(std::size_t address, const char* what) const {
        if (address < layout_.address || address - layout_.address >= module_.size()) {
            module_.fail(std::string(what) + " sta all'indirizzo " + std::to_string(address) + ", fuori dal file");
        }
        return address - layout_.address;
    }

    void startPosition(std::size_t position) override {
        row_ = 0;
        const std::uint8_t pattern = module_.at(kHeaderSize + 2 * position);
        transposition_ = static_cast<std::int8_t>(module_.at(kHeaderSize + 2 * position + 1));
        const std::size_t entry = layout_.patterns + kPatternEntry * pattern;
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            channels_[c].cursor = offsetOf(module_.le16(entry + 2 * c), "il pattern");
            channels_[c].period = 0;
            channels_[c].counter = 0;
        }
    }

    void readRow() override {
        readChannels(channels_, [this](Channel& ch, std::size_t) { apply(read(ch), ch); });
        ++row_;
    }

    // A row ends with a note, a rest or the number of empty rows after it.
    Cell<Command> read(Channel& ch) {
        Cell<Command> cell;
        for (;;) {
            const std::uint8_t b = next(ch);
            if (b <= 0x1F) {
                cell.sample = b;
            } else if (b <= 0x2F) {
                cell.volume = b - 0x20;
            } else if (b == 0x30) {
                cell.enabled = false;
                ch.period = 0;
                return cell;
            } else if (b <= 0x3E) {
                const int low = next(ch);
                cell.commands.push_back({Command::Envelope, b - 0x30, low | next(ch) << 8});
            } else if (b == 0x3F) {
                cell.commands.push_back({Command::EnvelopeOff});
            } else if (b <= 0x5F) {
                ch.period = b - 0x40;
                return cell;
            } else if (b <= 0xCB) {
                // After a slide to a note, the note is its target.
                cell.enabled = true;
                const auto slide = std::find_if(cell.commands.begin(), cell.commands.end(),
                                                [](const Command& c) { return c.kind == Command::SlideToNote; });
                if (slide != cell.commands.end()) {
                    slide->extra = b - 0x60;
                } else {
                    cell.note = b - 0x60;
                }
                ch.period = 0;
                return cell;
            } else if (b <= 0xEC) {
                cell.ornament = b - 0xCC;
            } else if (b == 0xED) {
                const int low = next(ch);
                cell.commands.push_back({Command::Slide, static_cast<std::int16_t>(low | next(ch) << 8)});
            } else if (b == 0xEE) {
                cell.commands.push_back({Command::SlideToNote, next(ch)});
            } else if (b == 0xEF) {
                cell.commands.push_back({Command::Noise, next(ch)});
            } else {
                tempo_ = next(ch);
            }
        }
    }

    int period(int note) const { return table_[static_cast<std::size_t>(std::clamp(note, 0, 95))]; }

    void apply(const Cell<Command>& cell, Channel& ch) {
        if (cell.enabled) {
            ch.sample.line = *cell.enabled ? 0 : sample(ch.sample.number).lines;
            ch.ornament.line = 0;
            ch.sampleNoiseSum = ch.noiseSum = ch.noteSum = ch.toneSum = ch.envelopeSum = 0;
            ch.volumeSlide = 0;
            ch.sliding = ch.glissade = ch.direction = 0;
        }
        if (cell.note) {
            ch.note = *cell.note + transposition_;
        }
        // A new sample goes on from the line the old one stood at.
        if (cell.sample) {
            ch.sample.number = *cell.sample;
        }
        if (cell.ornament) {
            ch.ornament = {*cell.ornament, 0};
            ch.noiseSum = ch.noteSum = 0;
        }
        if (cell.volume) {
            ch.volume = *cell.volume;
        }
        for (const Command& command : cell.commands) {
            switch (command.kind) {
            case Command::Envelope:
                shape_ = static_cast<std::uint8_t>(command.value);
                ch.envelope = command.extra;
                ch.envelopeOn = true;
                break;
            case Command::EnvelopeOff:
                ch.envelopeOn = false;
                break;
            case Command::Noise:
                ch.noise = command.value;
                break;
            case Command::Slide:
                ch.glissade = command.value;
                break;
            case Command::SlideToNote: {
                // From the note that sounds to the target, stopping there.
                const int distance = period(ch.note) - period(command.extra);
                ch.sliding = distance;
                ch.glissade = distance >= 0 ? -command.value : command.value;
                ch.direction = distance >= 0 ? -1 : 1;
                ch.note = command.extra + transposition_;
                break;
            }
            }
        }
    }

    Instrument instrument(std::size_t table, int number, std::size_t lineSize, const char* what) const {
        const std::size_t at = offsetOf(module_.le16(table + 2 * static_cast<std::size_t>(number)), what);
        Instrument result{at, module_.at(at + 2) + 1u, 0};
        result.loop = std::min<std::size_t>(module_.at(at + 1), result.lines);
        if (result.lines > kMaxLines) {
            module_.fail(std::string(what) + " " + std::to_string(number) + " ha " + std::to_string(result.lines) +
                         " righe");
        }
        module_.need(at + 3, lineSize * result.lines);
        return result;
    }

    const Instrument& sample(int number) {
        auto& cached = samples_[static_cast<std::size_t>(number)];
        if (!cached) {
            cached = instrument(kSamples, number, 5, "il campione");
        }
        return *cached;
    }

    const Instrument& ornament(int number) {
        auto& cached = ornaments_[static_cast<std::size_t>(number)];
        if (!cached) {
            cached = instrument(kOrnaments, number, 2, "l'ornamento");
        }
        return *cached;
    }

    static void advance(Walk& walk, const Instrument& instrument) {
        if (++walk.line == instrument.lines) {
            walk.line = instrument.loop;
        }
    }

    void play(Channel& ch, std::size_t c, ChipFrame& chip) {
        int noteAddon = 0;
        int noiseAddon = 0;
        const Instrument& orn = ornament(ch.ornament.number);
        if (ch.ornament.line < orn.lines) {
            const std::size_t at = orn.at + 3 + 2 * ch.ornament.line;
            const std::uint8_t flags = module_.at(at);
            noteAddon = step(ch.noteSum, static_cast<std::int8_t>(module_.at(at + 1)), (flags & 0x40) != 0);
            noiseAddon = step(ch.noiseSum, flags & 31, (flags & 0x80) != 0);
            advance(ch.ornament, orn);
        }
        const Instrument& smp = sample(ch.sample.number);
        if (ch.sample.line < smp.lines) {
            const std::size_t at = smp.at + 3 + 5 * ch.sample.line;
            const std::uint8_t noise = module_.at(at);
            const std::uint8_t toneHigh = module_.at(at + 2);
            const std::uint8_t level = module_.at(at + 3);
            const auto envelopeStep = static_cast<std::int8_t>(module_.at(at + 4));
            const int sampleNoise = step(ch.sampleNoiseSum, noise & 31, (noise & 0x80) != 0);
            const bool noiseOff = (noise & 0x40) != 0;
            if (!noiseOff) {
                chip.regs[6] = static_cast<std::uint8_t>((ch.noise + noiseAddon + sampleNoise) & 31);
            }
            ch.toneAddon = step(ch.toneSum, (toneHigh & 15) << 8 | module_.at(at + 1), (toneHigh & 0x80) != 0);
            if ((level & 0x20) != 0) {
                ch.volumeSlide += (level & 0x10) != 0 ? -1 : 1;
            }
            const int loudness = std::clamp((level & 15) + ch.volumeSlide, 0, 15);
            int amplitude = ((ch.volume * 17 + (ch.volume > 7 ? 1 : 0)) * loudness + 128) / 256;
            const int envelope = step(ch.envelopeSum, envelopeStep, (level & 0x80) != 0);
            if ((level & 0x40) != 0 && ch.envelopeOn) {
                amplitude |= 0x10;
                envelopePeriod_ = static_cast<std::uint16_t>(ch.envelope - envelope);
            }
            chip.regs[8 + c] = static_cast<std::uint8_t>(amplitude);
            chip.regs[7] |=
                static_cast<std::uint8_t>(((toneHigh & 0x40) != 0 ? 1 : 0) << c | (noiseOff ? 1 : 0) << (3 + c));
            advance(ch.sample, smp);
        } else {
            chip.regs[8 + c] = 0;
            chip.regs[7] |= static_cast<std::uint8_t>(1 << c | 1 << (3 + c));
        }
        ch.sliding = boundedSlide(ch.sliding + ch.glissade);
        if ((ch.direction > 0 && ch.sliding >= 0) || (ch.direction < 0 && ch.sliding < 0)) {
            ch.sliding = ch.glissade = 0;
        }
        const int tone = (period(ch.note + noteAddon) + ch.toneAddon + ch.sliding) & 0xFFF;
        chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
        chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);
    }

    Layout layout_;
    const ToneTable& table_;
    int tempo_ = 3;
    int row_ = 0;
    int transposition_ = 0;
    std::array<Channel, 3> channels_{};
    std::array<std::optional<Instrument>, 32> samples_{};
    std::array<std::optional<Instrument>, 33> ornaments_{};
};

std::optional<Layout> recognise(const std::vector<std::uint8_t>& bytes) {
    auto layout = layoutOf(bytes);
    return layout && plausible(bytes, *layout) ? layout : std::nullopt;
}

} // namespace

bool isFtc(const std::vector<std::uint8_t>& bytes) {
    return recognise(bytes).has_value();
}

Song readFtc(const std::vector<std::uint8_t>& bytes) {
    const auto layout = recognise(bytes);
    if (!layout) {
        throw DecoderError("modulo FTC non riconosciuto");
    }
    Song song;
    song.format = "FTC";
    const ModuleBytes id(bytes, "FTC");
    const std::uint8_t sign = bytes[kTableSign];
    const std::string editor = sign == ';' || sign == 1 || sign == 2 ? id.text(51, 18) : std::string();
    song.program = editor.empty() ? "Fast Tracker 1.x" : editor;
    constexpr std::string_view mark = "Module: ";
    if (std::equal(mark.begin(), mark.end(), bytes.begin())) {
        song.title = id.text(8, 42);
    }
    FtcTracker tracker(bytes, *layout);
    playThrough(tracker, tracker.loopPosition(), song);
    return song;
}

} // namespace qz::zx
