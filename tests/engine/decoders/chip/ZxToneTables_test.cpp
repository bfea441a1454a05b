#include "decoders/chip/AscModule.h"
#include "decoders/chip/FtcModule.h"
#include "decoders/chip/GtrModule.h"
#include "decoders/chip/PscModule.h"
#include "decoders/chip/PsmModule.h"
#include "decoders/chip/Pt1Module.h"
#include "decoders/chip/Pt2Module.h"
#include "decoders/chip/Pt3Module.h"
#include "decoders/chip/SqtModule.h"
#include "decoders/chip/St1Module.h"
#include "decoders/chip/St3Module.h"
#include "decoders/chip/StcModule.h"
#include "decoders/chip/StpModule.h"
#include "decoders/chip/ZxtuneDecoder.h"

#include "ZxModules.h"
#include "support/Pitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qz {
namespace {

using test::Bytes;

void append(Bytes& to, const Bytes& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Modules that play `notes` (C-1 being 0) on channel A, `rows` rows each at three interrupts a row,
// with a sample of the bare tone and no ornament, while channels B and C rest.

// Channel A's cells for the notes, each made by `cell`, and a channel resting as long.
struct Channels {
    Bytes notes;
    Bytes rest;
};

Channels channels(const std::vector<int>& notes, const std::function<Bytes(int)>& cell, const Bytes& rest) {
    Channels result;
    for (const int note : notes) {
        append(result.notes, cell(note));
        append(result.rest, rest);
    }
    return result;
}

Bytes pt3Notes(const std::vector<int>& notes, int rows, const std::string& version, int table) {
    test::Pt3Spec spec;
    spec.magic = "ProTracker " + version + " compilation of ";
    spec.table = table;
    const auto [a, rest] = channels(
        notes, [&](int note) { return test::pt3Note(note, 0, rows); }, test::pt3Rest(rows));
    spec.patterns = {{test::withEnd(a), rest, rest}};
    spec.order = {0};
    spec.samples = {test::pt3ToneSample()};
    spec.ornaments = {{0, 1, 0}};
    return test::makePt3(spec);
}

Bytes pt2Notes(const std::vector<int>& notes, int rows) {
    test::Pt2Spec spec;
    const auto [a, rest] = channels(
        notes, [&](int note) { return test::pt2Note(note, 0, rows); }, test::pt2Rest(rows));
    spec.patterns = {{test::withEnd(a), rest, rest}};
    spec.order = {0};
    spec.samples = {test::pt2ToneSample()};
    return test::makePt2(spec);
}

Bytes pt1Notes(const std::vector<int>& notes, int rows) {
    test::Pt1Spec spec;
    auto [a, rest] = channels(
        notes, [&](int note) { return test::pt1Note(note, 0, rows); }, test::pt1Rest(rows));
    a.push_back(0xFF);
    spec.patterns = {{a, rest, rest}};
    spec.order = {0};
    spec.samples = {test::pt1ToneSample()};
    spec.ornaments = {test::pt1Ornament(0)};
    return test::makePt1(spec);
}

// Sound Tracker's compiled channels, which its recompiled form keeps with samples counted from 0.
std::vector<Bytes> stcChannels(const std::vector<int>& notes, int rows, int firstSample) {
    auto [a, rest] = channels(
        notes, [&](int note) { return test::stcNote(note, firstSample, 0, rows); }, test::stcRest(rows));
    a.push_back(0xFF);
    return {a, rest, rest};
}

Bytes stcNotes(const std::vector<int>& notes, int rows) {
    test::StcSpec spec;
    spec.patterns = {stcChannels(notes, rows, 1)};
    spec.positions = {{1, 0}};
    spec.samples = {test::stcToneSample(1)};
    spec.ornaments = {test::stcOrnament(0, 0)};
    return test::makeStc(spec);
}

Bytes st3Notes(const std::vector<int>& notes, int rows) {
    test::St3Spec spec;
    spec.patterns = {stcChannels(notes, rows, 0)};
    spec.positions = {{0, 0}};
    spec.samples = {test::st3ToneSample()};
    spec.ornaments = {Bytes(32, 0)};
    return test::makeSt3(spec);
}

// The uncompiled editor's cells name notes: 1 to 7 for A to G, a sharp and the octave from 0.
Bytes st1Notes(const std::vector<int>& notes, int rows) {
    constexpr int kNames[12] = {3, 3, 4, 4, 5, 6, 6, 7, 7, 1, 1, 2};
    constexpr bool kSharp[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    test::St1Spec spec;
    spec.rows = rows * static_cast<int>(notes.size());
    spec.samples = {test::st1ToneSample()};
    spec.ornaments = {Bytes(32, 0)};
    spec.patterns = {Bytes(576, 0)};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const int semitone = notes[i] % 12;
        test::putSt1Cell(spec.patterns[0], static_cast<int>(i) * rows, 0,
                         test::st1Note(kNames[semitone], kSharp[semitone], notes[i] / 12), 1, 15, 0);
    }
    spec.positions = {{1, 0}};
    return test::makeSt1(spec);
}

Bytes stpNotes(const std::vector<int>& notes, int rows) {
    test::StpSpec spec;
    const auto [a, rest] = channels(
        notes, [&](int note) { return test::stpNote(note, 0, 0, rows); }, test::stpRest(rows));
    spec.patterns = {{test::withEnd(a), rest, rest}};
    spec.positions = {{0, 0}};
    spec.samples = {test::stpToneSample()};
    return test::makeStp(spec);
}

// Version 0 of ASC Sound Master saves no loop position.
Bytes ascNotes(const std::vector<int>& notes, int rows, int version) {
    test::AscSpec spec;
    spec.version = version;
    auto [a, rest] = channels(
        notes, [&](int note) { return test::ascNote(note, 0, 0, rows); }, test::ascRest(rows));
    a.push_back(0xFF);
    spec.patterns = {{a, rest, rest}};
    spec.positions = {0};
    spec.samples = {test::ascToneSample()};
    spec.ornaments = {{test::kAscLastLine, 0}};
    return test::makeAsc(spec);
}

// A note held for more than a row is followed by a row that counts the empty rows after it.
Bytes sqtNotes(const std::vector<int>& notes, int rows) {
    const int total = rows * static_cast<int>(notes.size());
    Bytes a = {static_cast<std::uint8_t>(total)};
    for (const int note : notes) {
        append(a, {static_cast<std::uint8_t>(note), 0xC2, 0x00});
        if (rows > 1) {
            a.push_back(static_cast<std::uint8_t>(0xA0 + rows - 2));
        }
    }
    test::SqtSpec spec;
    spec.samples = {test::sqtToneSample()};
    spec.ornaments = {test::sqtOrnament(0)};
    // A rest, then empty rows in runs of at most 16.
    Bytes rest = {static_cast<std::uint8_t>(total), 0x6F};
    for (int left = total - 1; left > 0; left -= 16) {
        rest.push_back(static_cast<std::uint8_t>(0xA0 + std::min(left, 16) - 1));
    }
    spec.patterns = {a, rest};
    spec.positions = {{1, 2, 2}};
    return test::makeSqt(spec);
}

Bytes pscNotes(const std::vector<int>& notes, int rows) {
    test::PscSpec spec;
    const auto [a, rest] = channels(
        notes, [&](int note) { return test::pscNote(note, 0, 0, rows); }, test::pscRest(rows));
    spec.samples = {test::pscToneSample()};
    spec.ornaments = {{test::kPscLoopedLast, 0}};
    spec.patterns = {{a, rest, rest}};
    spec.positions = {0};
    spec.rows = rows * static_cast<int>(notes.size());
    return test::makePsc(spec);
}

// Fast Tracker chooses its table by the version in the editor's name and the module's table sign.
Bytes ftcNotes(const std::vector<int>& notes, int rows, const std::string& editor, std::uint8_t table) {
    const Bytes skip = rows > 1 ? Bytes{static_cast<std::uint8_t>(0x40 + rows - 2)} : Bytes{};
    Bytes rest = {0x30};
    append(rest, skip);
    auto [cells, resting] = channels(
        notes,
        [&](int note) {
            Bytes cell = {static_cast<std::uint8_t>(0x60 + note)};
            append(cell, skip);
            return cell;
        },
        rest);
    Bytes a = {0x00, 0x2F, 0xCC};
    append(a, cells);
    a.push_back(0xFF);
    test::FtcSpec spec;
    spec.editor = editor;
    spec.table = table;
    spec.samples = {test::ftcToneSample()};
    spec.ornaments = {test::ftcOrnament(0)};
    spec.patterns = {{a, resting, resting}};
    spec.positions = {{0, 0}};
    return test::makeFtc(spec);
}

Bytes gtrNotes(const std::vector<int>& notes, int rows) {
    test::GtrSpec spec;
    auto [a, rest] = channels(
        notes, [&](int note) { return test::gtrNote(note, 0, 0, rows); }, test::gtrRest(rows));
    a.push_back(0xFF);
    spec.samples = {test::gtrToneSample()};
    spec.ornaments = {test::gtrOrnament(0)};
    spec.patterns = {{a, rest, rest}};
    spec.positions = {0};
    return test::makeGtr(spec);
}

// Pro Sound Maker writes each note as the semitones down from the one before, from 48.
Bytes psmNotes(const std::vector<int>& notes, int rows) {
    Bytes a;
    int last = 48;
    for (const int note : notes) {
        Bytes cell = test::psmNote((last - note + 96) % 96, 0, 0, rows);
        cell.pop_back();
        append(a, cell);
        last = note;
    }
    a.push_back(0xFF);
    const Bytes rest = test::psmRest(rows * static_cast<int>(notes.size()));
    test::PsmSpec spec;
    spec.samples = {test::psmToneSample()};
    spec.ornaments = {test::psmOrnament(0)};
    spec.patterns = {{a, rest, rest}};
    spec.positions = {{0, 0}};
    return test::makePsm(spec);
}

// Channel A's tone periods over the module's first pass, a run of equal ones counted once, the
// silence before the first note left out.
std::vector<int> periodsPlayed(const zx::Song& song) {
    std::vector<int> periods;
    for (std::size_t tick = 0; tick < song.firstPass; ++tick) {
        const auto& regs = song.frames[tick * static_cast<std::size_t>(song.chips)].regs;
        const int period = regs[0] | (regs[1] & 0x0F) << 8;
        if (period != 0 && (periods.empty() || periods.back() != period)) {
            periods.push_back(period);
        }
    }
    return periods;
}

// Notes across the whole range, among them B-2 and A#-4, where tables copied from one another
// differ.
const std::vector<int> kNotes = {0, 12, 23, 31, 43, 45, 46, 57, 64, 76, 88, 95};
// ASC Sound Master's table ends at G-8.
const std::vector<int> kAscNotes = {0, 12, 23, 31, 43, 45, 46, 57, 64, 76, 85};

using Make = std::function<Bytes(const std::vector<int>& notes, int rows)>;

struct Tracker {
    std::string name;
    Make make;
    zx::Song (*read)(const std::vector<std::uint8_t>&);
    const std::vector<int>& notes;
    std::vector<int> periods; // the tracker's published table at `notes`
};

Make pt3(const std::string& version, int table) {
    return [=](const std::vector<int>& notes, int rows) { return pt3Notes(notes, rows, version, table); };
}

Make asc(int version) {
    return [=](const std::vector<int>& notes, int rows) { return ascNotes(notes, rows, version); };
}

Make ftc(const std::string& editor, std::uint8_t table) {
    return [=](const std::vector<int>& notes, int rows) { return ftcNotes(notes, rows, editor, table); };
}

// The periods are the trackers' own tables, as published with them, at the notes played.
std::vector<Tracker> trackers() {
    const std::vector<int> soundTracker = {0xEF8, 0x77C, 0x3F0, 0x27C, 0x13E, 0x11C,
                                           0x10B, 0x08E, 0x05E, 0x02F, 0x017, 0x00F};
    const std::vector<int> proTracker2 = {0xEF8, 0x77C, 0x3FD, 0x27C, 0x13E, 0x11C,
                                          0x10A, 0x08E, 0x05E, 0x02F, 0x017, 0x00F};
    const std::vector<int> ascSoundMaster = {0xEDC, 0x76E, 0x3F0, 0x27B, 0x13D, 0x11B,
                                             0x10B, 0x08D, 0x05E, 0x02F, 0x01C};
    return {
        // Pro Tracker 3: its tables 0, 2 and 3 changed with version 3.4; table 1 is Pro Tracker 2's.
        {"PT3 3.3 table 0",
         pt3("3.3", 0),
         zx::readPt3,
         kNotes,
         {0xC21, 0x610, 0x336, 0x206, 0x103, 0x0E6, 0x0D9, 0x073, 0x04D, 0x026, 0x013, 0x00C}},
        {"PT3 3.6 table 0",
         pt3("3.6", 0),
         zx::readPt3,
         kNotes,
         {0xC22, 0x611, 0x337, 0x206, 0x103, 0x0E7, 0x0DA, 0x073, 0x04D, 0x027, 0x013, 0x00C}},
        {"PT3 3.3 table 1", pt3("3.3", 1), zx::readPt3, kNotes, proTracker2},
        {"PT3 3.6 table 1", pt3("3.6", 1), zx::readPt3, kNotes, proTracker2},
        {"PT3 3.3 table 2",
         pt3("3.3", 2),
         zx::readPt3,
         kNotes,
         {0xD3E, 0x69F, 0x382, 0x236, 0x11B, 0x0FC, 0x0EE, 0x07E, 0x054, 0x02A, 0x015, 0x00E}},
        {"PT3 3.6 table 2",
         pt3("3.6", 2),
         zx::readPt3,
         kNotes,
         {0xD10, 0x688, 0x376, 0x22E, 0x117, 0x0F9, 0x0EB, 0x07C, 0x053, 0x029, 0x015, 0x00D}},
        {"PT3 3.3 table 3",
         pt3("3.3", 3),
         zx::readPt3,
         kNotes,
         {0xCDA, 0x66D, 0x367, 0x225, 0x113, 0x0F5, 0x0E7, 0x07A, 0x052, 0x029, 0x014, 0x00D}},
        {"PT3 3.6 table 3",
         pt3("3.6", 3),
         zx::readPt3,
         kNotes,
         {0xCDA, 0x66D, 0x367, 0x225, 0x112, 0x0F5, 0x0E7, 0x07A, 0x052, 0x029, 0x014, 0x00D}},
        {"PT2", pt2Notes, zx::readPt2, kNotes, proTracker2},
        {"PT1",
         pt1Notes,
         zx::readPt1,
         kNotes,
         {0xEF8, 0x77C, 0x3FD, 0x27C, 0x13E, 0x11C, 0x10B, 0x08E, 0x05E, 0x02F, 0x017, 0x00F}},
        {"STC", stcNotes, zx::readStc, kNotes, soundTracker},
        {"ST1", st1Notes, zx::readSt1, kNotes, soundTracker},
        {"ST3", st3Notes, zx::readSt3, kNotes, soundTracker},
        {"STP", stpNotes, zx::readStp, kNotes, soundTracker},
        {"ASC", asc(1), zx::readAsc, kAscNotes, ascSoundMaster},
        {"AS0", asc(0), zx::readAsc, kAscNotes, ascSoundMaster},
        {"PSC", pscNotes, zx::readPsc, kAscNotes, ascSoundMaster},
        {"SQT",
         sqtNotes,
         zx::readSqt,
         kNotes,
         {0xD5D, 0x6AE, 0x38A, 0x23B, 0x11D, 0x0FE, 0x0F0, 0x07F, 0x055, 0x02A, 0x015, 0x00E}},
        // Fast Tracker before 1.07 knew Pro Tracker 2's table alone; from 1.07 the module's table
        // sign 2 chooses its own, any other Sound Tracker's.
        {"FTC 1.06", ftc("Fast Tracker v1.06", 2), zx::readFtc, kNotes, proTracker2},
        {"FTC 1.07 table 2",
         ftc("Fast Tracker v1.07", 2),
         zx::readFtc,
         kNotes,
         {0xD10, 0x688, 0x378, 0x22E, 0x117, 0x0F8, 0x0EA, 0x07C, 0x053, 0x029, 0x014, 0x00D}},
        {"FTC 1.08 table 1", ftc("Fast Tracker v1.08", 1), zx::readFtc, kNotes, soundTracker},
        {"GTR", gtrNotes, zx::readGtr, kNotes, proTracker2},
        {"PSM",
         psmNotes,
         zx::readPsm,
         kNotes,
         {0xD3D, 0x69F, 0x382, 0x236, 0x11B, 0x0FC, 0x0EE, 0x07E, 0x054, 0x02A, 0x015, 0x00E}},
    };
}

TEST(ZxToneTables, EachTrackerWritesItsOwnTableToTheChip) {
    for (const Tracker& tracker : trackers()) {
        SCOPED_TRACE(tracker.name);
        EXPECT_EQ(periodsPlayed(tracker.read(tracker.make(tracker.notes, 1))), tracker.periods);
    }
}

// A low, a middle and a high note, each rendered for 15 interrupts, sound within 20 cents of what
// the chip makes of the published period: its clock over 16 times the period.
TEST(ZxToneTables, EachTrackerSoundsAtItsTablesPitch) {
    constexpr std::int32_t kRate = 48000;
    constexpr int kRows = 5;
    constexpr double kNoteSeconds = kRows * 3 / 50.0;
    const std::vector<std::size_t> picked = {1, 5, 8}; // C-2, A-4, E-6
    for (const Tracker& tracker : trackers()) {
        SCOPED_TRACE(tracker.name);
        std::vector<int> notes;
        for (const std::size_t i : picked) {
            notes.push_back(tracker.notes[i]);
        }
        const auto decoder =
            ZxtuneDecoderFactory().open(test::sourceOf("tune", tracker.make(notes, kRows)), OutputSpec{kRate});
        const std::vector<float> stereo =
            test::renderFrames(*decoder, static_cast<std::uint64_t>(3 * kNoteSeconds * kRate));
        for (std::size_t n = 0; n < picked.size(); ++n) {
            const double expected = test::toneHertz(tracker.periods[picked[n]]);
            const auto from = static_cast<std::size_t>((static_cast<double>(n) * kNoteSeconds + 0.05) * kRate);
            const auto to = static_cast<std::size_t>((static_cast<double>(n + 1) * kNoteSeconds - 0.03) * kRate);
            EXPECT_NEAR(test::cents(test::peakFrequency(stereo, kRate, 20, 16000, from, to), expected), 0, 20)
                << "note " << notes[n];
        }
    }
}

} // namespace
} // namespace qz
