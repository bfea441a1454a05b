#include "decoders/chip/AscModule.h"

#include "core/Decoder.h"
#include "decoders/chip/ZxRowPlayer.h"
#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace qz::zx {
namespace {

constexpr std::size_t kListSize = 64; // 32 offsets, of samples or of ornaments
constexpr std::size_t kMaxSampleLines = 150;
constexpr std::size_t kMaxOrnamentLines = 30;
constexpr int kMaxRows = 64; // the editor's longest pattern
constexpr std::string_view kIdMark = "ASM COMPILATION OF ";
constexpr std::size_t kIdSize = 63; // mark, 20 bytes of title, " BY ", 20 bytes of author

struct Header {
    int version = 1;
    int tempo = 0;
    std::size_t loop = 0;
    std::size_t patterns = 0;
    std::size_t samples = 0;
    std::size_t ornaments = 0;
    std::size_t count = 0;
    std::size_t positionsAt = 0;
    std::size_t size = 0;
};

std::size_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

// Version 1 has the loop position at byte 1; version 0 has none and loops to the start.
std::optional<Header> headerOf(const std::vector<std::uint8_t>& bytes, int version) {
    const std::size_t shift = version == 1 ? 1 : 0;
    if (bytes.size() < 9 + shift) {
        return std::nullopt;
    }
    Header header;
    header.version = version;
    header.tempo = bytes[0];
    header.loop = version == 1 ? bytes[1] : 0;
    header.patterns = le16(bytes, 1 + shift);
    header.samples = le16(bytes, 3 + shift);
    header.ornaments = le16(bytes, 5 + shift);
    header.count = bytes[7 + shift];
    header.positionsAt = 8 + shift;
    header.size = header.positionsAt + header.count;
    return header;
}

// The editor's limits, and tables in their order, each list starting right after itself.
bool plausible(const std::vector<std::uint8_t>& bytes, const Header& h) {
    if (h.tempo < 3 || h.tempo > 50 || h.loop > 99 || h.count < 1 || h.count > 100 || h.size > bytes.size() ||
        h.patterns < h.size || h.samples < h.patterns || h.ornaments < h.samples ||
        h.ornaments + kListSize > bytes.size()) {
        return false;
    }
    const auto positions = bytes.begin() + static_cast<std::ptrdiff_t>(h.positionsAt);
    const std::size_t patterns = *std::max_element(positions, positions + static_cast<std::ptrdiff_t>(h.count)) + 1u;
    return patterns <= 32 && h.patterns + 6 * patterns <= h.samples && h.samples + kListSize <= h.ornaments &&
           le16(bytes, h.samples) == kListSize && le16(bytes, h.ornaments) >= kListSize;
}

std::optional<Header> recognise(const std::vector<std::uint8_t>& bytes) {
    for (const int version : {1, 0}) {
        const auto header = headerOf(bytes, version);
        if (header && plausible(bytes, *header)) {
            return header;
        }
    }
    return std::nullopt;
}

// A sample or ornament: where its lines are, how many, and the lines its loop runs between.
struct Instrument {
    std::size_t at = 0;
    std::size_t lines = 0;
    std::size_t loop = 0;
    std::size_t loopEnd = 0;
};

// What one row of a channel asks for.
struct Cell {
    std::optional<bool> enabled;
    std::optional<int> note;
    std::optional<int> sample;
    std::optional<int> ornament;
    std::optional<int> volume;
    std::optional<bool> envelope;
    std::optional<int> shape;
    std::optional<int> envelopePeriod;
    std::optional<int> noise;
    std::optional<int> glissade;
    std::optional<int> slideSteps;
    bool slideKeepsTone = false;
    std::optional<std::pair<int, int>> volumeSlide; // interrupts between steps, step
    bool continueSample = false;
    bool continueOrnament = false;
    bool breakSample = false;
};

struct Channel : PatternCursor {
    bool envelopeInput = false; // notes carry an envelope period
    // Playing.
    bool enabled = false;
    bool envelope = false;
    bool breakSample = false;
    int volume = 15;
    int volumeAddon = 0;
    int volumeSlideDelay = 0;
    int volumeSlideStep = 0;
    int volumeSlideCounter = 0;
    int baseNoise = 0;
    int noise = 0;
    int note = 0;
    std::int8_t noteAddon = 0;
    int sample = 0;
    int currentSample = 0;
    std::size_t sampleLine = 0;
    int ornament = 0;
    int currentOrnament = 0;
    std::size_t ornamentLine = 0;
    int toneDeviation = 0;
    int slideSteps = 0; // negative: slides without end
    int sliding = 0;    // in sixteenths of a period step
    std::optional<int> slideTarget;
    int glissade = 0;
};

int signed5(std::uint8_t b) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(b << 3)) / 8;
}

class AscTracker : public RowPlayer {
public:
    AscTracker(const std::vector<std::uint8_t>& bytes, const Header& header)
        : RowPlayer(bytes, header.version == 1 ? "ASC" : "AS0"), header_(header), tempo_(header.tempo) {
        start(header.count, header.loop);
    }

private:
    bool patternEnded() const override { return row_ >= kMaxRows || standsOn(channels_[0], 0xFF); }

    void startPosition(std::size_t position) override {
        row_ = 0;
        const std::size_t entry = header_.patterns + 6 * module_.at(header_.positionsAt + position);
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            Channel& ch = channels_[c];
            ch.cursor = header_.patterns + module_.le16(entry + 2 * c);
            ch.period = 0;
            ch.counter = 0;
            ch.envelopeInput = false;
        }
    }

    void readRow() override {
        for (Channel& ch : channels_) {
            ch.baseNoise = row_ == 0 ? 0 : ch.baseNoise;
        }
        readChannels(channels_, [this](Channel& ch, std::size_t) { apply(read(ch), ch); });
        ++row_;
    }

    int rowLength() const override { return tempo_; }

    void playChannels(ChipFrame& chip) override {
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            play(channels_[c], c, chip);
        }
    }

    Cell read(Channel& ch) {
        Cell cell;
        for (;;) {
            const std::uint8_t b = next(ch);
            if (b <= 0x55) {
                cell.enabled = true;
                cell.note = b;
                if (ch.envelopeInput) {
                    cell.envelopePeriod = next(ch);
                }
                return cell;
            }
            if (b <= 0x5D) {
                return cell;
            }
            if (b == 0x5E) {
                cell.breakSample = true;
                return cell;
            }
            if (b == 0x5F) {
                cell.enabled = false;
                return cell;
            }
            if (b <= 0x9F) {
                ch.period = b - 0x60;
            } else if (b <= 0xBF) {
                cell.sample = b - 0xA0;
            } else if (b <= 0xDF) {
                cell.ornament = b - 0xC0;
            } else if (b <= 0xEF) {
                // 0xE0 is full volume on the envelope.
                cell.volume = b == 0xE0 ? 15 : b - 0xE0;
                cell.envelope = b == 0xE0;
                ch.envelopeInput = b == 0xE0;
            } else if (b == 0xF0) {
                cell.noise = next(ch);
            } else if (b <= 0xF3) {
                cell.continueSample = cell.continueSample || (b & 1) != 0;
                cell.continueOrnament = cell.continueOrnament || (b & 2) != 0;
            } else if (b == 0xF4) {
                tempo_ = next(ch);
            } else if (b <= 0xF6) {
                cell.glissade = (b == 0xF5 ? -16 : 16) * next(ch);
            } else if (b == 0xF7 || b == 0xF9) {
                cell.continueSample = cell.continueSample || b == 0xF7;
                cell.slideKeepsTone = b == 0xF7;
                cell.slideSteps = static_cast<std::int8_t>(next(ch));
            } else if ((b & 0xF9) == 0xF8) {
                cell.shape = b & 0x0F;
            } else if (b == 0xFB) {
                const std::uint8_t step = next(ch);
                cell.volumeSlide = {step & 31, (step & 32) != 0 ? -1 : 1};
            }
        }
    }

    int period(int note) const { return kAscSoundMasterTable[static_cast<std::size_t>(std::clamp(note, 0, 0x55))]; }

    void apply(const Cell& cell, Channel& ch) {
        if (cell.enabled) {
            ch.enabled = *cell.enabled;
        }
        ch.volumeSlideCounter = 0;
        ch.slideSteps = 0;
        bool restart = false;
        if (cell.shape) {
            shape_ = static_cast<std::uint8_t>(*cell.shape);
        }
        if (cell.envelopePeriod) {
            envelopePeriod_ = static_cast<std::uint16_t>(*cell.envelopePeriod);
        }
        if (cell.envelope) {
            ch.envelope = *cell.envelope;
        }
        if (cell.noise) {
            ch.baseNoise = *cell.noise;
        }
        if (cell.glissade) {
            ch.glissade = *cell.glissade;
            ch.slideSteps = -1;
        }
        if (cell.slideSteps) {
            const int steps = *cell.slideSteps;
            ch.slideSteps = steps;
            if (cell.note) {
                // A slide to the note, from where the last note (and, kept, its slide) stands.
                ch.slideTarget = *cell.note;
                const int distance = period(*cell.note) - period(ch.note) - (cell.slideKeepsTone ? ch.sliding / 16 : 0);
                ch.glissade = 16 * distance / (steps != 0 ? steps : 1);
                restart = true;
            } else {
                // Back to the note itself.
                ch.glissade = -(ch.sliding & ~0xF) / (steps != 0 ? steps : 1);
                ch.sliding = ch.glissade * steps;
            }
        }
        if (cell.volumeSlide) {
            ch.volumeSlideCounter = ch.volumeSlideDelay = cell.volumeSlide->first;
            ch.volumeSlideStep = cell.volumeSlide->second;
        }
        if (cell.breakSample) {
            ch.breakSample = true;
        }
        if (cell.ornament) {
            ch.ornament = *cell.ornament;
        }
        if (cell.sample) {
            ch.sample = *cell.sample;
        }
        if (cell.note && !cell.slideSteps) {
            ch.note = *cell.note;
            restart = true;
        }
        if (restart) {
            ch.noise = ch.baseNoise;
            if (ch.slideSteps <= 0) {
                ch.sliding = 0;
            }
            if (!cell.continueSample) {
                ch.currentSample = ch.sample;
                ch.sampleLine = 0;
                ch.volumeAddon = 0;
                ch.toneDeviation = 0;
                ch.breakSample = false;
            }
            if (!cell.continueOrnament) {
                ch.currentOrnament = ch.ornament;
                ch.ornamentLine = 0;
                ch.noteAddon = 0;
            }
        }
        if (cell.volume) {
            ch.volume = *cell.volume;
        }
    }

    // Lines run up to the one marked last, at most `maxLines`; the marks of loop start and end
    // may stand on any of them.
    Instrument instrument(std::size_t list, int number, std::size_t lineSize, std::size_t maxLines,
                          const char* what) const {
        Instrument result;
        result.at = list + module_.le16(list + 2 * static_cast<std::size_t>(number));
        for (std::size_t i = 0; i < maxLines && result.at + lineSize * (i + 1) <= module_.size(); ++i) {
            const std::uint8_t flags = module_.at(result.at + lineSize * i);
            result.loop = (flags & 0x80) != 0 ? i : result.loop;
            result.loopEnd = (flags & 0x40) != 0 ? i : result.loopEnd;
            result.lines = i + 1;
            if ((flags & 0x20) != 0) {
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
            cached = instrument(header_.samples, number, 3, kMaxSampleLines, "il campione");
        }
        return *cached;
    }

    const Instrument& ornament(int number) {
        auto& cached = ornaments_[static_cast<std::size_t>(number)];
        if (!cached) {
            cached = instrument(header_.ornaments, number, 2, kMaxOrnamentLines, "l'ornamento");
        }
        return *cached;
    }

    void play(Channel& ch, std::size_t c, ChipFrame& chip) {
        if (!ch.enabled) {
            chip.regs[8 + c] = 0;
            return;
        }
        const Instrument& smp = sample(ch.currentSample);
        const Instrument& orn = ornament(ch.currentOrnament);
        const std::size_t line = smp.at + 3 * std::min(ch.sampleLine, smp.lines - 1);
        const std::uint8_t s0 = module_.at(line);
        const auto toneStep = static_cast<std::int8_t>(module_.at(line + 1));
        const std::uint8_t s2 = module_.at(line + 2);
        const std::size_t ornLine = orn.at + 2 * std::min(ch.ornamentLine, orn.lines - 1);
        const int ornNoise = signed5(module_.at(ornLine));
        const auto ornNote = static_cast<std::int8_t>(module_.at(ornLine + 1));
        const int command = (s2 >> 1) & 3; // 1: envelope, 2: volume down, 3: volume up
        const bool onEnvelope = command == 1;
        const bool toneOff = (s2 & 1) != 0;
        const bool noiseOff = (s2 & 8) != 0;

        if (ch.volumeSlideCounter >= 2) {
            --ch.volumeSlideCounter;
        } else if (ch.volumeSlideCounter == 1) {
            ch.volumeAddon += ch.volumeSlideStep;
            ch.volumeSlideCounter = ch.volumeSlideDelay;
        }
        ch.volumeAddon = std::clamp(ch.volumeAddon + (command == 3 ? 1 : command == 2 ? -1 : 0), -15, 15);

        ch.toneDeviation += toneStep;
        ch.noteAddon = static_cast<std::int8_t>(ch.noteAddon + ornNote);
        const int tone = (period(ch.note + ch.noteAddon) + ch.toneDeviation + ch.sliding / 16) & 0xFFF;
        chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
        chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);

        int level = (ch.volume + 1) * std::clamp(ch.volumeAddon + (s2 >> 4), 0, 15) / 16;
        if (ch.envelope && onEnvelope) {
            level |= 0x10;
        }
        chip.regs[8 + c] = static_cast<std::uint8_t>(level);

        // The line's addition moves the envelope when it plays without noise, else the noise.
        ch.noise += ornNoise;
        if (noiseOff && onEnvelope) {
            envelopePeriod_ = static_cast<std::uint16_t>(envelopePeriod_ + signed5(s0));
        } else {
            ch.noise += signed5(s0);
        }
        if (!noiseOff) {
            chip.regs[6] = static_cast<std::uint8_t>((ch.noise + ch.sliding / 256) & 0x1F);
        }
        chip.regs[7] |= static_cast<std::uint8_t>((toneOff ? 1 : 0) << c | (noiseOff ? 1 : 0) << (3 + c));

        if (ch.slideSteps != 0) {
            if (ch.slideSteps > 0 && --ch.slideSteps == 0 && ch.slideTarget) {
                ch.note = *ch.slideTarget;
                ch.slideTarget.reset();
                ch.sliding = ch.glissade = 0;
            }
            ch.sliding = boundedSlide(ch.sliding + ch.glissade);
        }

        if (ch.sampleLine++ >= smp.loopEnd) {
            if (!ch.breakSample) {
                ch.sampleLine = smp.loop;
            } else if (ch.sampleLine >= smp.lines) {
                ch.enabled = false;
            }
        }
        if (ch.ornamentLine++ >= orn.loopEnd) {
            ch.ornamentLine = orn.loop;
        }
    }

    Header header_;
    int tempo_ = 3;
    int row_ = 0;
    std::array<Channel, 3> channels_{};
    std::array<std::optional<Instrument>, 32> samples_{};
    std::array<std::optional<Instrument>, 32> ornaments_{};
};

// Title and author stand after the positions when a ripper kept them: "ASM COMPILATION OF ",
// the title, " BY " and the author, 20 bytes each; without " BY " all 44 bytes are the title.
void describe(const std::vector<std::uint8_t>& bytes, const Header& header, Song& song) {
    const std::size_t at = header.size;
    if (at + kIdSize > bytes.size() ||
        !std::equal(kIdMark.begin(), kIdMark.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
        return;
    }
    const ModuleBytes id(bytes, "ASC");
    std::string by = id.text(at + 39, 4);
    std::transform(by.begin(), by.end(), by.begin(), [](char c) { return c == 'b' ? 'B' : c == 'y' ? 'Y' : c; });
    if (by == "BY") {
        song.title = id.text(at + 19, 20);
        song.author = id.text(at + 43, 20);
    } else {
        song.title = id.text(at + 19, 44);
    }
}

} // namespace

bool isAsc(const std::vector<std::uint8_t>& bytes) {
    return recognise(bytes).has_value();
}

Song readAsc(const std::vector<std::uint8_t>& bytes) {
    const auto header = recognise(bytes);
    if (!header) {
        throw DecoderError("modulo ASC non riconosciuto");
    }
    Song song;
    song.format = header->version == 0 ? "AS0" : "ASC";
    song.program = header->version == 0 ? "ASC Sound Master 0.x" : "ASC Sound Master 1.x";
    describe(bytes, *header, song);
    AscTracker tracker(bytes, *header);
    playThrough(tracker, tracker.loopPosition(), song);
    return song;
}

} // namespace qz::zx
