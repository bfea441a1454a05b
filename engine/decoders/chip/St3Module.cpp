/*
 * Recognises a module by the geometry of its tables alone and plays it by rewriting those tables
 * into Sound Tracker's compiled form. layoutOf is the gate: it yields a Layout when the offsets it
 * checks fit together, and both detection and reading go through it. compile takes its addresses
 * from that Layout without repeating the checks. The resulting StcTables then go to playStc
 * together with the original bytes, because the channel streams are read in place.
 */
#include "decoders/chip/St3Module.h"

#include "decoders/chip/StcModule.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace qz::zx {
namespace {

constexpr std::size_t kHeaderSize = 9;
constexpr std::size_t kSignatureSize = 55; // "KSA SOFTWARE COMPILATION OF " and a title of 27
constexpr std::string_view kSignature = "KSA SOFTWARE COMPILATION OF ";
constexpr std::size_t kSampleSize = 130; // loop begin, loop end, 32 lines of 4 bytes
constexpr std::size_t kLines = 32;
constexpr std::size_t kOrnamentSize = 32;
constexpr std::size_t kMaxListed = 16; // what the pattern codes can select
constexpr std::size_t kPatternEntry = 6;

// Where a module keeps its tables, all checked to lie in the file in the order the recompiler
// writes them: samples, positions, sample list, ornaments, ornament list, channel streams, patterns.
struct Layout {
    std::size_t samplesAt = kHeaderSize;
    std::size_t loadAddress = 0; // the player links sample and ornament offsets to it
    std::size_t positions = 0;
    std::size_t sampleList = 0;
    std::size_t ornamentList = 0;
    std::size_t patternList = 0;
    std::size_t patterns = 0;
};

std::optional<Layout> layoutOf(const std::vector<std::uint8_t>& bytes) {
    // The size test comes first because the header and its four offsets are read unchecked below;
    // 9 + 130 bytes hold the header and one sample. A delay of 0 is refused as well.
    if (bytes.size() < kHeaderSize + kSampleSize || bytes[0] == 0) {
        return std::nullopt;
    }
    const auto le16 = [&](std::size_t at) { return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8; };
    Layout layout;
    layout.positions = le16(1);
    layout.sampleList = le16(3);
    layout.ornamentList = le16(5);
    layout.patternList = le16(7);
    // The gap between header and positions tells whether a signature is there. Two samples put the
    // positions at 269, and 260 divides by 130; with the signature they are at 324, and 315 leaves
    // a remainder of 55, so samplesAt becomes 64. The std::min keeps an offset below 9 from
    // wrapping round.
    const std::size_t samplesSize = layout.positions - std::min(layout.positions, kHeaderSize);
    if (samplesSize % kSampleSize != 0) {
        layout.samplesAt += kSignatureSize;
        if (samplesSize < kSignatureSize || (samplesSize - kSignatureSize) % kSampleSize != 0) {
            return std::nullopt;
        }
    }
    // Strict order means each table has at least one byte, so the counts that lead them can be
    // read below without leaving the file.
    if (layout.positions <= layout.samplesAt || layout.sampleList <= layout.positions ||
        layout.ornamentList <= layout.sampleList || layout.patternList <= layout.ornamentList ||
        layout.patternList + kPatternEntry > bytes.size()) {
        return std::nullopt;
    }
    // Positions: a count, then transposition and pattern number times 6.
    const std::size_t count = bytes[layout.positions];
    if (count == 0 || layout.positions + 1 + 2 * count > layout.sampleList) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t pattern = bytes[layout.positions + 2 + 2 * i];
        if (pattern % kPatternEntry != 0) {
            return std::nullopt;
        }
        // The module stores no pattern count, so it is the highest number used plus one: a byte of
        // 18 is pattern 3 and makes at least 4 patterns.
        layout.patterns = std::max<std::size_t>(layout.patterns, pattern / kPatternEntry + 1);
    }
    const std::size_t samples = bytes[layout.sampleList];
    const std::size_t ornaments = bytes[layout.ornamentList];
    // At least one sample is required, while an empty ornament list is accepted. Each list must
    // end before the next table starts, which also keeps the offset reads below inside the file.
    if (samples == 0 || samples > kMaxListed || layout.sampleList + 1 + 2 * samples > layout.ornamentList ||
        ornaments > kMaxListed || layout.ornamentList + 1 + 2 * ornaments > layout.patternList ||
        layout.patternList + kPatternEntry * layout.patterns > bytes.size()) {
        return std::nullopt;
    }
    const std::size_t firstSample = le16(layout.sampleList + 1);
    if (firstSample < layout.samplesAt) {
        return std::nullopt;
    }
    // The first listed sample is taken to be the one at samplesAt. A pointer of 0x8009 with
    // samples at 9 gives a load address of 0x8000; a module that was not linked gives 0.
    layout.loadAddress = firstSample - layout.samplesAt;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t pointer = le16(layout.sampleList + 1 + 2 * i);
        // A pointer below the load address becomes 0 here instead of wrapping, and the next test
        // then refuses it.
        const std::size_t at = pointer - std::min(pointer, layout.loadAddress);
        // A sample must start on a 130-byte boundary within the sample area, and its loop bounds
        // must be line numbers from 0 to 31.
        if (at < layout.samplesAt || at + kSampleSize > layout.positions ||
            (at - layout.samplesAt) % kSampleSize != 0 || bytes[at] >= kLines || bytes[at + 1] >= kLines) {
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < ornaments; ++i) {
        const std::size_t pointer = le16(layout.ornamentList + 1 + 2 * i);
        // Comparing before subtracting keeps the unsigned difference from wrapping when the
        // pointer is too low.
        if (pointer < layout.loadAddress + layout.sampleList ||
            pointer - layout.loadAddress + kOrnamentSize > layout.ornamentList) {
            return std::nullopt;
        }
    }
    // Three channel offsets per pattern. Unlike sample and ornament pointers they count from the
    // start of the file, so no load address is taken off.
    for (std::size_t i = 0; i < 3 * layout.patterns; ++i) {
        if (le16(layout.patternList + 2 * i) >= bytes.size()) {
            return std::nullopt;
        }
    }
    return layout;
}

// Sound Tracker's compiled tables, the channel streams left where they are: a sample line's signed
// tone deviation becomes a magnitude and a sign bit, its tone mask moves to bit 6, and its loop
// end a repeat length.
StcTables compile(const ModuleBytes& module, const Layout& layout) {
    StcTables tables;
    tables.delay = module.at(0);
    for (std::size_t i = 0; i < module.at(layout.sampleList); ++i) {
        const std::size_t at = module.le16(layout.sampleList + 1 + 2 * i) - layout.loadAddress;
        tables.samples.push_back(static_cast<std::uint8_t>(i));
        for (std::size_t line = 0; line < kLines; ++line) {
            const std::size_t from = at + 2 + 4 * line;
            const auto tone = static_cast<std::int16_t>(module.le16(from));
            const std::uint8_t level = module.at(from + 2);
            // The twelve low bits are split over two bytes: -300 has magnitude 0x12C, so 0x10 goes
            // into the first byte and 0x2C into the third, with the sign bit 0x20 left clear.
            // Higher bits can be dropped because the player reduces the tone to 12 bits anyway.
            const int magnitude = tone > 0 ? tone : -tone;
            tables.samples.insert(tables.samples.end(),
                                  {static_cast<std::uint8_t>((level & 0x0F) | (magnitude >> 4 & 0xF0)),
                                   static_cast<std::uint8_t>((level & 0x80) | (level & 0x10) << 2 |
                                                             (module.at(from + 3) & 0x1F) | (tone > 0 ? 0x20 : 0)),
                                   static_cast<std::uint8_t>(magnitude)});
        }
        const std::uint8_t begin = module.at(at);
        tables.samples.push_back(begin);
        // The player adds one to this length, so a loop from 4 to 9 is stored as 5 and lasts 6
        // interrupts.
        tables.samples.push_back(static_cast<std::uint8_t>(module.at(at + 1) - begin));
    }
    for (std::size_t i = 0; i < module.at(layout.positions); ++i) {
        // The pair is swapped on the way: here the transposition comes first, while StcTables
        // wants the pattern number first. The number is divided by 6 to match the ones given to
        // the patterns below.
        tables.positions.push_back(static_cast<std::uint8_t>(module.at(layout.positions + 2 + 2 * i) / kPatternEntry));
        tables.positions.push_back(module.at(layout.positions + 1 + 2 * i));
    }
    for (std::size_t i = 0; i < module.at(layout.ornamentList); ++i) {
        const std::size_t at = module.le16(layout.ornamentList + 1 + 2 * i) - layout.loadAddress;
        module.need(at, kOrnamentSize);
        // The list index becomes the number that the ornament codes in the streams look up.
        tables.ornaments.push_back(static_cast<std::uint8_t>(i));
        for (std::size_t shift = 0; shift < kOrnamentSize; ++shift) {
            tables.ornaments.push_back(module.at(at + shift));
        }
    }
    for (std::size_t p = 0; p < layout.patterns; ++p) {
        tables.patterns.push_back(static_cast<std::uint8_t>(p));
        for (std::size_t c = 0; c < 3; ++c) {
            // The offsets are copied byte by byte with no adjustment, since playStc receives the
            // whole original module as its streams.
            const std::size_t at = layout.patternList + kPatternEntry * p + 2 * c;
            tables.patterns.insert(tables.patterns.end(), {module.at(at), module.at(at + 1)});
        }
    }
    return tables;
}

} // namespace

bool isSt3(const std::vector<std::uint8_t>& bytes) {
    return layoutOf(bytes).has_value();
}

Song readSt3(const std::vector<std::uint8_t>& bytes) {
    const ModuleBytes module(bytes, "ST3");
    const auto layout = layoutOf(bytes);
    if (!layout) {
        module.fail("le sue tabelle non sono dove il player le cerca");
    }
    Song song = playStc(compile(module, *layout), bytes, "ST3", true);
    song.program = "Sound Tracker";
    // The extra 55 bytes may hold something else, so the title is read just when the signature
    // text matches. It starts at 9 + 28 = 37 and runs for 27 characters.
    if (layout->samplesAt != kHeaderSize &&
        std::equal(kSignature.begin(), kSignature.end(), bytes.begin() + kHeaderSize)) {
        song.title = module.text(kHeaderSize + kSignature.size(), kSignatureSize - kSignature.size());
    }
    return song;
}

} // namespace qz::zx
