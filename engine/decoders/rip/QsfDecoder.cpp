#include "decoders/rip/QsfDecoder.h"

#include "chips/QsoundBoard.h"
#include "decoders/rip/XsfDecoder.h"

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

using chips::Kabuki;
using chips::QsoundBoard;
using chips::QsoundVoices;

constexpr std::uint8_t kVersion = 0x41;
constexpr std::uint64_t kRecordHeader = 11;
constexpr std::uint64_t kKeySize = 11;
// Room for the record headers of a program that fills both images.
constexpr std::uint64_t kMaxProgram = kKeySize + QsoundBoard::kProgramSpace + QsoundVoices::kSampleSpace + 0x10000;

std::uint32_t readBe(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// What the file and its libraries hold: records naming the key, the Z80 program or the sample ROM,
// each copied where it says, later ones over earlier ones.
struct Loaded {
    XsfTags tags;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> z80;
    std::vector<std::uint8_t> samples;

    bool addSection(const std::uint8_t* program, std::uint64_t size) {
        std::uint64_t at = 0;
        while (size - at >= kRecordHeader) {
            const std::uint8_t* record = program + at;
            const std::uint64_t offset = readLe32(record + 3);
            const std::uint64_t n = readLe32(record + 7);
            if (n > size - at - kRecordHeader) {
                return false;
            }
            std::vector<std::uint8_t>* image = nullptr;
            std::uint64_t limit = 0;
            if (std::memcmp(record, "KEY", 3) == 0) {
                image = &key;
                limit = kKeySize;
            } else if (std::memcmp(record, "Z80", 3) == 0) {
                image = &z80;
                limit = QsoundBoard::kProgramSpace;
            } else if (std::memcmp(record, "SMP", 3) == 0) {
                image = &samples;
                limit = QsoundVoices::kSampleSpace;
            } else {
                return false;
            }
            // Nothing beyond what the board can address, however large the claim.
            if (offset + n > limit) {
                return false;
            }
            if (image->size() < offset + n) {
                image->resize(offset + n);
            }
            std::copy_n(record + kRecordHeader, n, image->begin() + static_cast<std::ptrdiff_t>(offset));
            at += kRecordHeader + n;
        }
        return true;
    }

    // The file's key, when it has a whole one; otherwise the program is taken as plain.
    Kabuki kabuki() const {
        if (key.size() != kKeySize) {
            return {};
        }
        return {readBe(key.data(), 4), readBe(key.data() + 4, 4), static_cast<std::uint16_t>(readBe(key.data() + 8, 2)),
                key[10]};
    }
};

Loaded load(const SourceFile& source) {
    Loaded loaded;
    loadXsf(
        source, kVersion, kMaxProgram,
        [&](const std::uint8_t* program, std::uint64_t size, const std::uint8_t*, std::uint64_t) {
            return loaded.addSection(program, size);
        },
        loaded.tags);
    if (loaded.z80.empty()) {
        throw DecoderError("QSF senza il programma dello Z80");
    }
    return loaded;
}

class QsfDecoder : public XsfDecoder {
public:
    QsfDecoder(Loaded loadedFile, const OutputSpec& spec)
        : XsfDecoder(spec, QsoundBoard::kSampleRate, loadedFile.tags), loaded(std::move(loadedFile)),
          board(loaded.z80, loaded.samples, loaded.kabuki()) {
        describe("qsf", "QSF", "z80ex e voci QSound proprie, senza eco né filtri Q1", "arcade", loaded.tags);
        for (int voice = 1; voice <= QsoundVoices::kVoices; ++voice) {
            channelNames.push_back("Voce " + std::to_string(voice));
        }
        start();
    }

protected:
    void reset() override {
        board.reset();
        applyMutes();
    }

    std::uint64_t emulate(std::int16_t* out, std::uint64_t frames) override {
        board.render(out, frames);
        return frames;
    }

    void applyMutes() override { board.setMuted(static_cast<std::uint16_t>(muteMask)); }

private:
    const Loaded loaded;
    QsoundBoard board;
};

} // namespace

std::string_view QsfDecoderFactory::name() const {
    return "qsf";
}

std::string_view QsfDecoderFactory::description() const {
    return "z80ex: QSound delle schede arcade Capcom (QSF), senza gli effetti del DSP";
}

std::int32_t QsfDecoderFactory::probe(const SourceFile& source) {
    return isXsf(source, kVersion) ? 80 : 0;
}

std::unique_ptr<Decoder> QsfDecoderFactory::open(const SourceFile& source, const OutputSpec& spec) {
    return std::make_unique<QsfDecoder>(load(source), spec);
}

} // namespace qz
