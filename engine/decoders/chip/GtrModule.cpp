#include "decoders/chip/GtrModule.h"

#include "core/Decoder.h"
#include "decoders/chip/ZxRowPlayer.h"
#include "decoders/chip/ZxToneTables.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qz::zx {
namespace {

constexpr std::size_t kTempo = 0;
constexpr std::size_t kVersion = 4;
constexpr std::size_t kAddress = 5;
constexpr std::size_t kTitle = 7;      // 32 bytes
constexpr std::size_t kSamples = 39;   // 15 addresses
constexpr std::size_t kOrnaments = 69; // 16 addresses
constexpr std::size_t kPatterns = 101; // 32 patterns of three channel addresses
constexpr std::size_t kLength = 293;
constexpr std::size_t kLoop = 294;
constexpr std::size_t kPositions = 295; // each a pattern number times 6
constexpr std::size_t kMaxPatterns = 32;
constexpr int kSampleCount = 15;
constexpr int kMaxRows = 64;

struct Header {
    std::size_t address = 0; // where the module was saved
    std::size_t count = 0;
    std::size_t size = 0;    // with the positions
    bool restEndsRow = true; // from version 1.1 on, which also ends the envelope with an ornament
};

std::size_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

std::optional<Header> recognise(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() <= kPositions || bytes[kTempo] < 3 || bytes[kTempo] > 15 || bytes[kVersion] < 0x10 ||
        bytes[kVersion] > 0x12 || bytes[kLength] == 0 || bytes[kLoop] == 0xFF) {
        return std::nullopt;
    }
    Header header;
    header.address = le16(bytes, kAddress);
    header.count = bytes[kLength];
    header.size = kPositions + header.count;
    header.restEndsRow = bytes[kVersion] != 0x10;
    if (header.size >= bytes.size() || header.address + header.size >= 0x10000) {
        return std::nullopt;
    }
    for (std::size_t p = 0; p < header.count; ++p) {
        const std::uint8_t entry = bytes[kPositions + p];
        if (entry % 6 != 0 || entry / 6 >= kMaxPatterns) {
            return std::nullopt;
        }
    }
    // The first position's channels lie after the header, inside the file.
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t address = le16(bytes, kPatterns + bytes[kPositions] + 2 * c);
        if (address < header.address + header.size || address - header.address >= bytes.size()) {
            return std::nullopt;
        }
    }
    return header;
}

struct Instrument {
    std::size_t at = 0;
    std::size_t lines = 0;
    std::size_t loop = 0;
};

// An envelope shape and period, or (shape absent) the envelope's end.
using Envelope = std::pair<std::optional<int>, int>;

struct Channel : PatternCursor {
    bool enabled = false;
    bool envelope = false;
    int note = 0;
    int sample = 0;
    std::size_t sampleLine = 0;
    int ornament = 0;
    std::size_t ornamentLine = 0;
    int attenuation = 0;
};

class GtrTracker : public RowPlayer {
public:
    GtrTracker(const std::vector<std::uint8_t>& bytes, const Header& header)
        : RowPlayer(bytes, "GTR"), header_(header), tempo_(bytes[kTempo]) {
        start(header.count, bytes[kLoop]);
    }

private:
    bool patternEnded() const override { return row_ >= kMaxRows || standsOn(channels_[0], 0xFF); }

    int rowLength() const override { return tempo_; }

    std::size_t offsetOf(std::size_t address, const char* what, int number) const {
        if (address < header_.address + header_.size || address - header_.address >= module_.size()) {
            module_.fail(std::string(what) + " " + std::to_string(number) + " sta all'indirizzo " +
                         std::to_string(address) + ", fuori dal file");
        }
        return address - header_.address;
    }

    void startPosition(std::size_t position) override {
        row_ = 0;
        const std::size_t pattern = module_.at(kPositions + position) / 6;
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            const std::size_t address = module_.le16(kPatterns + 6 * pattern + 2 * c);
            channels_[c].cursor = offsetOf(address, "il pattern", static_cast<int>(pattern));
            channels_[c].counter = 0;
        }
    }

    void readRow() override {
        readChannels(channels_, [this](Channel& ch, std::size_t) { apply(read(ch), ch); });
        ++row_;
    }

    Cell<Envelope> read(Channel& ch) {
        Cell<Envelope> cell;
        ch.period = 0;
        for (;;) {
            const std::uint8_t b = next(ch);
            if (b <= 0x5F) {
                cell.enabled = true;
                cell.note = b;
                return cell;
            }
            if (b <= 0x6F) {
                cell.sample = b - 0x60;
            } else if (b <= 0x7F) {
                cell.ornament = b - 0x70;
                if (header_.restEndsRow) {
                    cell.commands.emplace_back(std::nullopt, 0);
                }
            } else if (b <= 0xBF) {
                ch.period = b - 0x80;
            } else if (b <= 0xCF) {
                cell.commands.emplace_back(b - 0xC0, next(ch));
            } else if (b <= 0xDF) {
                return cell;
            } else if (b == 0xE0) {
                cell.enabled = false;
                if (header_.restEndsRow) {
                    return cell;
                }
            } else if (b <= 0xEF) {
                cell.volume = 15 - (b - 0xE0);
            }
        }
    }

    void apply(const Cell<Envelope>& cell, Channel& ch) {
        if (cell.enabled) {
            ch.enabled = *cell.enabled;
        }
        if (cell.note) {
            ch.note = *cell.note;
            ch.sampleLine = ch.ornamentLine = 0;
        }
        if (cell.sample) {
            ch.sample = *cell.sample;
        }
        if (cell.ornament) {
            ch.ornament = *cell.ornament;
            ch.ornamentLine = 0;
        }
        if (cell.volume) {
            ch.attenuation = *cell.volume;
        }
        for (const auto& [shape, period] : cell.commands) {
            ch.envelope = shape.has_value();
            if (shape) {
                shape_ = static_cast<std::uint8_t>(*shape);
                envelopePeriod_ = static_cast<std::uint16_t>(period);
            }
        }
    }

    // Sample lengths count bytes, four to a line, 0 standing for 256.
    const Instrument& sample(int number) {
        auto& cached = samples_[static_cast<std::size_t>(number)];
        if (!cached) {
            if (number >= kSampleCount) {
                module_.fail("il campione " + std::to_string(number) + " non c'è");
            }
            const std::size_t address = module_.le16(kSamples + 2 * static_cast<std::size_t>(number));
            const std::size_t at = offsetOf(address, "il campione", number);
            const std::size_t loop = module_.at(at);
            const std::size_t size = module_.at(at + 1) != 0 ? module_.at(at + 1) : 256;
            if (size % 4 != 0 || loop % 4 != 0) {
                module_.fail("il campione " + std::to_string(number) + " non ha righe intere");
            }
            cached = Instrument{at, size / 4, std::min(loop, size) / 4};
        }
        return *cached;
    }

    // An ornament without address plays the module's first byte as its only shift.
    const Instrument& ornament(int number) {
        auto& cached = ornaments_[static_cast<std::size_t>(number)];
        if (!cached) {
            const std::size_t address = module_.le16(kOrnaments + 2 * static_cast<std::size_t>(number));
            if (address == 0) {
                cached = Instrument{0, 1, 0};
            } else {
                const std::size_t at = offsetOf(address, "l'ornamento", number);
                const std::size_t lines = module_.at(at + 1);
                cached = Instrument{at + 2, lines, std::min<std::size_t>(module_.at(at), lines)};
            }
        }
        return *cached;
    }

    // Reads past the end of the file give 0, as a sample cut short plays silence.
    std::uint8_t byteAt(std::size_t at) const { return at < module_.size() ? module_.at(at) : 0; }

    void playChannels(ChipFrame& chip) override {
        int noise = 0;
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            Channel& ch = channels_[c];
            if (!ch.enabled) {
                chip.regs[8 + c] = 0;
                chip.regs[7] |= static_cast<std::uint8_t>(1 << c | 1 << (3 + c));
                continue;
            }
            const Instrument& smp = sample(ch.sample);
            const Instrument& orn = ornament(ch.ornament);
            const std::size_t line = smp.at + 2 + 4 * (ch.sampleLine % 64);
            const int level = byteAt(line);
            const std::uint8_t flags = byteAt(line + 1);
            const int vibrato = byteAt(line + 2) | byteAt(line + 3) << 8;
            const int shift = orn.lines > 0 ? static_cast<std::int8_t>(byteAt(orn.at + ch.ornamentLine % 256)) : 0;
            const int note = std::clamp(ch.note + shift, 0, 95);
            const int tone = (kProTracker2Table[static_cast<std::size_t>(note)] + vibrato) & 0xFFF;
            chip.regs[2 * c] = static_cast<std::uint8_t>(tone);
            chip.regs[2 * c + 1] = static_cast<std::uint8_t>(tone >> 8);
            int amplitude = std::clamp(level - ch.attenuation, 0, 255) & 15;
            if (ch.envelope && (flags & 0x80) != 0) {
                amplitude |= 0x10;
            }
            chip.regs[8 + c] = static_cast<std::uint8_t>(amplitude);
            noise |= flags & 31;
            chip.regs[7] |= static_cast<std::uint8_t>(((flags & 0x20) != 0 ? 1 : 0) << c | ((flags & 0x40) != 0 ? 1 : 0)
                                                                                               << (3 + c));
            if (++ch.sampleLine >= smp.lines) {
                ch.sampleLine = smp.loop;
            }
            if (++ch.ornamentLine >= orn.lines) {
                ch.ornamentLine = orn.loop;
            }
        }
        chip.regs[6] = static_cast<std::uint8_t>(noise);
    }

    Header header_;
    int tempo_ = 3;
    int row_ = 0;
    std::array<Channel, 3> channels_{};
    std::array<std::optional<Instrument>, 16> samples_{};
    std::array<std::optional<Instrument>, 16> ornaments_{};
};

} // namespace

bool isGtr(const std::vector<std::uint8_t>& bytes) {
    return recognise(bytes).has_value();
}

Song readGtr(const std::vector<std::uint8_t>& bytes) {
    const auto header = recognise(bytes);
    if (!header) {
        throw DecoderError("modulo GTR non riconosciuto");
    }
    Song song;
    song.format = "GTR";
    song.program = "Global Tracker 1." + std::to_string(bytes[kVersion] & 15);
    song.title = ModuleBytes(bytes, "GTR").text(kTitle, 32);
    GtrTracker tracker(bytes, *header);
    playThrough(tracker, tracker.loopPosition(), song);
    return song;
}

} // namespace qz::zx
