#include "decoders/chip/Pt3Module.h"

#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace qz::zx {
namespace {

constexpr std::size_t kHeaderSize = 0xCA; // up to the first entry of the position list
constexpr std::string_view kProTracker = "ProTracker 3.";
constexpr std::string_view kVortex = "Vortex Tracker II";
constexpr std::size_t kFooterSize = 16; // "PT3!", size, "PT3!", size, "02TS"

bool hasHeader(std::span<const std::uint8_t> bytes) {
    const auto startsWith = [&](std::string_view magic) {
        return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
    };
    return bytes.size() >= kHeaderSize && (startsWith(kProTracker) || startsWith(kVortex));
}

// The sizes of a TurboSound pair's two modules, or 0 and 0.
std::array<std::size_t, 2> turboSoundSizes(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kFooterSize) {
        return {0, 0};
    }
    const std::uint8_t* footer = bytes.data() + bytes.size() - kFooterSize;
    if (std::memcmp(footer + 12, "02TS", 4) != 0 || std::memcmp(footer, "PT3!", 4) != 0 ||
        std::memcmp(footer + 6, "PT3!", 4) != 0) {
        return {0, 0};
    }
    const std::size_t first = footer[4] | footer[5] << 8;
    const std::size_t second = footer[10] | footer[11] << 8;
    if (first == 0 || second == 0 || first + second > bytes.size() - kFooterSize) {
        return {0, 0};
    }
    return {first, second};
}

struct Channel {
    std::size_t cursor = 0; // next pattern byte
    int skip = 1;           // rows a note lasts
    int skipCounter = 1;
    int note = 0;
    int slideToNote = 0;
    int sample = 1;
    int ornament = 0;
    int volume = 15;
    std::size_t samplePos = 0;
    std::size_t ornamentPos = 0;
    bool enabled = false;
    bool envelopeEnabled = false;
    int toneSliding = 0;
    int toneSlideStep = 0;
    int toneSlideDelay = 0;
    int toneSlideCount = 0;
    int toneDelta = 0;
    bool simpleGliss = false;
    int toneAccumulator = 0;
    int amplitudeSliding = 0;
    int noiseSliding = 0;
    int envelopeSliding = 0;
    int onOffDelay = 0;
    int offOnDelay = 0;
    int currentOnOff = 0;
};

// One module for one chip.
class Pt3Player {
public:
    // `secondChip` of a single-module TurboSound with `patterns` patterns plays the patterns counted
    // from the other end of the table.
    Pt3Player(std::span<const std::uint8_t> bytes, const std::string& format, std::size_t patterns = 0,
              bool secondChip = false)
        : module_(bytes, format) {
        module_.need(0, kHeaderSize);
        const std::uint8_t digit = module_.at(13);
        version_ = digit >= '0' && digit <= '9' ? digit - '0' : 6;
        table_ = proTracker3Table(module_.at(0x63) & 3, version_);
        delay_ = module_.at(0x64) == 0 ? 256 : module_.at(0x64);
        for (std::size_t at = 0xC9; module_.at(at) != 0xFF && positions_.size() < 256; ++at) {
            positions_.push_back(module_.at(at) / 3);
        }
        if (secondChip) {
            for (std::size_t& pattern : positions_) {
                pattern = patterns - 1 - pattern;
            }
        }
        if (positions_.empty()) {
            module_.fail("la lista delle posizioni è vuota");
        }
        loop_ = module_.at(0x66) < positions_.size() ? module_.at(0x66) : 0;
        patterns_ = module_.le16(0x67);
        startPosition(0);
    }

    std::size_t loopPosition() const { return loop_; }
    std::size_t position() const { return position_; }
    std::string title() const { return module_.text(0x1E, 32); }
    std::string author() const { return module_.text(0x42, 32); }
    std::string program() const {
        if (module_.at(0) == 'V') {
            return "Vortex Tracker II";
        }
        return "Pro Tracker 3." + std::to_string(version_);
    }

    bool tick(ChipFrame& chip) {
        if (--delayCounter_ <= 0) {
            if (--channels_[0].skipCounter <= 0) {
                // Channel A's end marker ends the pattern; empty patterns are passed over, at most
                // up to the end of the list.
                while (module_.at(channels_[0].cursor) == 0) {
                    if (position_ + 1 >= positions_.size()) {
                        startPosition(loop_);
                        return false;
                    }
                    startPosition(position_ + 1);
                    channels_[0].skipCounter = 0;
                }
                readRow(channels_[0]);
            }
            for (std::size_t c = 1; c < channels_.size(); ++c) {
                if (--channels_[c].skipCounter <= 0) {
                    readRow(channels_[c]);
                }
            }
            delayCounter_ = delay_;
        }
        writeRegisters(chip);
        return true;
    }

private:
    void startPosition(std::size_t position) {
        position_ = position;
        const std::size_t at = patterns_ + positions_[position] * 6;
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            channels_[c].cursor = module_.le16(at + 2 * c);
            channels_[c].skipCounter = 1;
        }
        delayCounter_ = 1;
    }

    std::uint8_t next(Channel& ch) { return module_.at(ch.cursor++); }

    std::size_t sampleAt(int number) const { return module_.le16(0x69 + 2 * static_cast<std::size_t>(number)); }
    std::size_t ornamentAt(int number) const { return module_.le16(0xA9 + 2 * static_cast<std::size_t>(number)); }

    void setEnvelope(Channel& ch, std::uint8_t shape) {
        ch.envelopeEnabled = true;
        shape_ = shape;
        shapePending_ = true;
        envelopeBase_ = module_.be16(ch.cursor);
        ch.cursor += 2;
        envelopeSlide_ = 0;
        envelopeDelayCounter_ = 0;
    }

    void readRow(Channel& ch) {
        const int previousNote = ch.note;
        const int previousSliding = ch.toneSliding;
        std::vector<std::uint8_t> commands;
        for (bool rowEnds = false; !rowEnds;) {
            const std::uint8_t b = next(ch);
            if (b >= 0xF0) {
                ch.ornament = b - 0xF0;
                ch.sample = next(ch) / 2;
                ch.envelopeEnabled = false;
                ch.ornamentPos = 0;
            } else if (b >= 0xD1) {
                ch.sample = b - 0xD0;
            } else if (b == 0xD0) {
                rowEnds = true;
            } else if (b >= 0xC1) {
                ch.volume = b - 0xC0;
            } else if (b == 0xC0) {
                ch.enabled = false;
                resetSlides(ch);
                rowEnds = true;
            } else if (b >= 0xB2) {
                setEnvelope(ch, b - 0xB1);
                ch.ornamentPos = 0;
            } else if (b == 0xB1) {
                ch.skip = next(ch);
                ch.skip = ch.skip == 0 ? 256 : ch.skip;
            } else if (b == 0xB0) {
                ch.envelopeEnabled = false;
                ch.ornamentPos = 0;
            } else if (b >= 0x50) {
                ch.note = b - 0x50;
                ch.enabled = true;
                resetSlides(ch);
                rowEnds = true;
            } else if (b >= 0x40) {
                ch.ornament = b - 0x40;
                ch.ornamentPos = 0;
            } else if (b >= 0x20) {
                noiseBase_ = b - 0x20;
            } else if (b >= 0x10) {
                if (b == 0x10) {
                    ch.envelopeEnabled = false;
                } else {
                    setEnvelope(ch, b - 0x10);
                }
                ch.sample = next(ch) / 2;
                ch.ornamentPos = 0;
            } else if (b >= 0x01) {
                commands.push_back(b);
            } else {
                rowEnds = true; // a stray end marker outside channel A
            }
        }
        // The parameters follow the row, last command first.
        for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
            applyCommand(ch, *it, previousNote, previousSliding);
        }
        ch.skipCounter = ch.skip;
    }

    void resetSlides(Channel& ch) {
        ch.samplePos = 0;
        ch.ornamentPos = 0;
        ch.toneSlideCount = 0;
        ch.toneSliding = 0;
        ch.toneAccumulator = 0;
        ch.amplitudeSliding = 0;
        ch.noiseSliding = 0;
        ch.envelopeSliding = 0;
        ch.currentOnOff = 0;
    }

    void applyCommand(Channel& ch, std::uint8_t command, int previousNote, int previousSliding) {
        switch (command) {
        case 1: // glissando
            ch.toneSlideDelay = next(ch);
            ch.toneSlideCount = ch.toneSlideDelay;
            ch.toneSlideStep = static_cast<std::int16_t>(module_.le16(ch.cursor));
            ch.cursor += 2;
            ch.simpleGliss = true;
            ch.currentOnOff = 0;
            break;
        case 2: { // portamento to the row's note
            ch.simpleGliss = false;
            ch.currentOnOff = 0;
            ch.toneSlideDelay = next(ch);
            ch.toneSlideCount = ch.toneSlideDelay;
            ch.cursor += 2;
            const int step = std::abs(static_cast<std::int16_t>(module_.le16(ch.cursor)));
            ch.cursor += 2;
            ch.toneDelta = table_[static_cast<std::size_t>(ch.note)] - table_[static_cast<std::size_t>(previousNote)];
            ch.slideToNote = ch.note;
            ch.note = previousNote;
            if (version_ >= 6) {
                ch.toneSliding = previousSliding;
            }
            ch.toneSlideStep = ch.toneDelta - ch.toneSliding < 0 ? -step : step;
            break;
        }
        case 3:
            ch.samplePos = next(ch);
            break;
        case 4:
            ch.ornamentPos = next(ch);
            break;
        case 5: // vibrato: on and off times
            ch.onOffDelay = next(ch);
            ch.offOnDelay = next(ch);
            ch.currentOnOff = ch.onOffDelay;
            ch.toneSlideCount = 0;
            ch.toneSliding = 0;
            break;
        case 8: // envelope slide
            envelopeDelay_ = next(ch);
            envelopeDelayCounter_ = envelopeDelay_;
            envelopeSlideStep_ = static_cast<std::int16_t>(module_.le16(ch.cursor));
            ch.cursor += 2;
            break;
        case 9:
            delay_ = next(ch);
            delay_ = delay_ == 0 ? 256 : delay_;
            break;
        default:
            break;
        }
    }

    void writeRegisters(ChipFrame& chip) {
        std::uint8_t mixer = 0;
        int addToEnvelope = 0;
        int addToNoise = 0;
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            Channel& ch = channels_[c];
            std::uint8_t amplitude = 0;
            int tone = chip.regs[2 * c] | (chip.regs[2 * c + 1] << 8);
            bool toneOff = true;
            bool noiseOff = true;
            if (ch.enabled) {
                const std::size_t sample = sampleAt(ch.sample);
                const std::size_t sampleLength = module_.at(sample + 1);
                module_.need(sample + 2, 4 * sampleLength);
                ch.samplePos = loopedIndex(ch.samplePos, module_.at(sample), std::max<std::size_t>(sampleLength, 1));
                const std::size_t line = sample + 2 + 4 * ch.samplePos;
                const std::uint8_t b0 = sampleLength == 0 ? 0 : module_.at(line);
                const std::uint8_t b1 = sampleLength == 0 ? 0x90 : module_.at(line + 1);
                const int sampleTone = sampleLength == 0 ? 0 : static_cast<std::int16_t>(module_.le16(line + 2));

                const std::size_t ornament = ornamentAt(ch.ornament);
                const std::size_t ornamentLength = module_.at(ornament + 1);
                module_.need(ornament + 2, ornamentLength);
                ch.ornamentPos =
                    loopedIndex(ch.ornamentPos, module_.at(ornament), std::max<std::size_t>(ornamentLength, 1));
                const int shift =
                    ornamentLength == 0 ? 0 : static_cast<std::int8_t>(module_.at(ornament + 2 + ch.ornamentPos));

                tone = sampleTone + ch.toneAccumulator;
                if ((b1 & 0x40) != 0) {
                    ch.toneAccumulator = tone;
                }
                const int note = std::clamp(ch.note + shift, 0, 95);
                tone = (tone + ch.toneSliding + table_[static_cast<std::size_t>(note)]) & 0xFFF;
                slideTone(ch);

                int level = b1 & 0x0F;
                if ((b0 & 0x80) != 0) {
                    if ((b0 & 0x40) != 0) {
                        ch.amplitudeSliding = std::min(ch.amplitudeSliding + 1, 15);
                    } else {
                        ch.amplitudeSliding = std::max(ch.amplitudeSliding - 1, -15);
                    }
                }
                level = std::clamp(level + ch.amplitudeSliding, 0, 15);
                amplitude = static_cast<std::uint8_t>(scaledVolume(ch.volume, level));
                if ((b0 & 1) == 0 && ch.envelopeEnabled) {
                    amplitude |= 0x10;
                }
                if ((b1 & 0x80) != 0) {
                    // A 5-bit signed envelope offset.
                    int offset = (b0 >> 1) & 0x1F;
                    offset = offset >= 16 ? offset - 32 : offset;
                    offset += ch.envelopeSliding;
                    if ((b1 & 0x20) != 0) {
                        ch.envelopeSliding = offset;
                    }
                    addToEnvelope += offset;
                } else {
                    addToNoise = ((b0 >> 1) & 0x1F) + ch.noiseSliding;
                    if ((b1 & 0x20) != 0) {
                        ch.noiseSliding = addToNoise;
                    }
                }
                toneOff = (b1 & 0x10) != 0;
                noiseOff = (b1 & 0x80) != 0;
                ++ch.samplePos;
                ++ch.ornamentPos;
            }
            if (ch.currentOnOff > 0 && --ch.currentOnOff == 0) {
                ch.enabled = !ch.enabled;
                ch.currentOnOff = ch.enabled ? ch.onOffDelay : ch.offOnDelay;
            }
            chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
            chip.regs[2 * c + 1] = static_cast<std::uint8_t>((tone >> 8) & 0x0F);
            chip.regs[8 + c] = amplitude;
            mixer |= static_cast<std::uint8_t>((toneOff ? 1 : 0) << c | (noiseOff ? 1 : 0) << (3 + c));
        }
        chip.regs[6] = static_cast<std::uint8_t>((noiseBase_ + addToNoise) & 0x1F);
        chip.regs[7] = mixer;
        const int envelope = (envelopeBase_ + addToEnvelope + envelopeSlide_) & 0xFFFF;
        chip.regs[11] = static_cast<std::uint8_t>(envelope);
        chip.regs[12] = static_cast<std::uint8_t>(envelope >> 8);
        if (shapePending_) {
            chip.regs[13] = shape_;
            chip.shapeWritten = true;
            shapePending_ = false;
        }
        if (envelopeDelayCounter_ > 0 && --envelopeDelayCounter_ == 0) {
            envelopeDelayCounter_ = envelopeDelay_;
            envelopeSlide_ += envelopeSlideStep_;
        }
    }

    void slideTone(Channel& ch) {
        if (ch.toneSlideCount <= 0 || --ch.toneSlideCount > 0) {
            return;
        }
        ch.toneSliding += ch.toneSlideStep;
        ch.toneSlideCount = ch.toneSlideDelay;
        if (!ch.simpleGliss && ((ch.toneSlideStep < 0 && ch.toneSliding <= ch.toneDelta) ||
                                (ch.toneSlideStep >= 0 && ch.toneSliding >= ch.toneDelta))) {
            ch.note = ch.slideToNote;
            ch.toneSlideCount = 0;
            ch.toneSliding = 0;
        }
    }

    // The channel's volume applied to the sample's level; the trackers from 3.5 on round it.
    int scaledVolume(int volume, int level) const {
        return version_ >= 5 ? (volume * level + 7) / 15 : volume * level / 15;
    }

    ModuleBytes module_;
    int version_ = 6;
    ToneTable table_{};
    int delay_ = 3;
    int delayCounter_ = 1;
    std::vector<std::size_t> positions_;
    std::size_t loop_ = 0;
    std::size_t patterns_ = 0;
    std::size_t position_ = 0;
    std::array<Channel, 3> channels_{};
    int noiseBase_ = 0;
    int envelopeBase_ = 0;
    int envelopeSlide_ = 0;
    int envelopeSlideStep_ = 0;
    int envelopeDelay_ = 0;
    int envelopeDelayCounter_ = 0;
    std::uint8_t shape_ = 0;
    bool shapePending_ = false;
};

// One or two modules played side by side; the first leads the positions and the loop.
class Pt3Tracker : public Tracker {
public:
    explicit Pt3Tracker(std::vector<std::unique_ptr<Pt3Player>> players) : players_(std::move(players)) {}

    bool tick(std::span<ChipFrame> chips) override {
        if (!players_[0]->tick(chips[0])) {
            return false;
        }
        for (std::size_t i = 1; i < players_.size(); ++i) {
            // The second module loops on its own; if it has nothing to play it stays silent.
            if (!players_[i]->tick(chips[i])) {
                players_[i]->tick(chips[i]);
            }
        }
        return true;
    }

    std::size_t position() const override { return players_[0]->position(); }

private:
    std::vector<std::unique_ptr<Pt3Player>> players_;
};

} // namespace

// The number of patterns of a Pro Tracker 3.7 module that holds both chips' patterns, the first
// chip's counted down from the last, or 0. Other modules keep a blank in its place.
std::size_t turboSoundPatterns(std::span<const std::uint8_t> bytes) {
    if (!hasHeader(bytes) || bytes[0] != 'P' || bytes[13] < '7' || bytes[13] > '9' || bytes[0x62] == ' ') {
        return 0;
    }
    const std::size_t patterns = bytes[0x62];
    for (std::size_t at = 0xC9; at < bytes.size() && bytes[at] != 0xFF; ++at) {
        if (bytes[at] / 3 >= patterns) {
            return 0;
        }
    }
    return patterns;
}

bool isPt3(const std::vector<std::uint8_t>& bytes) {
    const auto sizes = turboSoundSizes(bytes);
    if (sizes[0] != 0) {
        const std::span<const std::uint8_t> all(bytes);
        return hasHeader(all.first(sizes[0])) && hasHeader(all.subspan(sizes[0], sizes[1]));
    }
    return hasHeader(bytes);
}

Song readPt3(const std::vector<std::uint8_t>& bytes) {
    const auto sizes = turboSoundSizes(bytes);
    const std::span<const std::uint8_t> all(bytes);
    std::vector<std::unique_ptr<Pt3Player>> players;
    Song song;
    if (sizes[0] != 0) {
        song.format = "TS";
        players.push_back(std::make_unique<Pt3Player>(all.first(sizes[0]), song.format));
        players.push_back(std::make_unique<Pt3Player>(all.subspan(sizes[0], sizes[1]), song.format));
    } else {
        song.format = "PT3";
        players.push_back(std::make_unique<Pt3Player>(all, song.format));
    }
    if (const std::size_t patterns = sizes[0] == 0 ? turboSoundPatterns(all) : 0; patterns != 0) {
        song.format = "TS";
        players.push_back(std::make_unique<Pt3Player>(all, song.format, patterns, true));
    }
    song.chips = static_cast<int>(players.size());
    song.program = players[0]->program() + (players.size() > 1 ? " (TurboSound)" : "");
    song.title = players[0]->title();
    song.author = players[0]->author();
    const std::size_t loop = players[0]->loopPosition();
    Pt3Tracker tracker(std::move(players));
    playThrough(tracker, loop, song);
    return song;
}

} // namespace qz::zx
