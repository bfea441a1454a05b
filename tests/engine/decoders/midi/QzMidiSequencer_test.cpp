/*
 * Drives QzMidiSequencer with MIDI data built in memory and with real files, and compares what its
 * callbacks report with written-out or independently computed results. A recorder hands its
 * callback table to the sequencer, then repeatedly asks for the next step and advances a clock of
 * its own by the wait it gets back, so the log pairs each event with its time. Interface and song
 * number are set before loading, and playing follows a successful load. The tests cover formats
 * against equivalent standard files, tempo and SMPTE timing, very large track and tempo counts,
 * seeking, tolerated damage and exact error texts.
 */
#include "decoders/midi/QzMidiSequencer.h"

#include "engine/decoders/midi/MidiFixtures.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace qz {
namespace {

using test::Bytes;
using test::hex;
using test::smf;

// One sample period at 48 kHz, about 20.8 microseconds. It is the granularity given to Tick and
// seek, and it also sets the tolerance where event times are compared.
constexpr double kGranule = 1.0 / 48000;

// Writes every callback as a line of text, with the time at which it came.
class Recorder {
public:
    // The callbacks capture nothing and find their recorder through rtUserData, which holds this
    // object's address. Copying or moving a Recorder would leave the copied table pointing at the
    // old one, so each is used where it was constructed.
    Recorder() {
        rt_.rtUserData = this;
        rt_.rt_noteOn = [](void* self, std::uint8_t c, std::uint8_t n, std::uint8_t v) { log(self, "on", c, n, v); };
        rt_.rt_noteOff = [](void* self, std::uint8_t c, std::uint8_t n) { log(self, "off", c, n); };
        // Logged under a name of its own, so a test sees which callback ran: the bytes 80 3C 00
        // give "offv 0 60 0", while a note-on with velocity 0 gives "off 0 60".
        rt_.rt_noteOffVel = [](void* self, std::uint8_t c, std::uint8_t n, std::uint8_t v) {
            log(self, "offv", c, n, v);
        };
        rt_.rt_noteAfterTouch = [](void* self, std::uint8_t c, std::uint8_t n, std::uint8_t v) {
            log(self, "key", c, n, v);
        };
        rt_.rt_channelAfterTouch = [](void* self, std::uint8_t c, std::uint8_t v) { log(self, "pressure", c, v); };
        rt_.rt_controllerChange = [](void* self, std::uint8_t c, std::uint8_t n, std::uint8_t v) {
            log(self, "cc", c, n, v);
        };
        rt_.rt_patchChange = [](void* self, std::uint8_t c, std::uint8_t p) { log(self, "program", c, p); };
        // The high byte comes first here, the reverse of the order in the file: E0 00 50 is logged
        // as "bend 0 80 0".
        rt_.rt_pitchBend = [](void* self, std::uint8_t c, std::uint8_t msb, std::uint8_t lsb) {
            log(self, "bend", c, msb, lsb);
        };
        rt_.rt_systemExclusive = [](void* self, const std::uint8_t* bytes, std::size_t length) {
            std::string text = "sysex";
            for (std::size_t i = 0; i < length; ++i) {
                // A space, two hex digits and the terminator fill the four bytes exactly.
                char byte[4];
                std::snprintf(byte, sizeof byte, " %02X", bytes[i]);
                text += byte;
            }
            static_cast<Recorder*>(self)->add(text);
        };
        rt_.rt_deviceSwitch = [](void* self, std::size_t track, const char* name, std::size_t length) {
            auto& recorder = *static_cast<Recorder*>(self);
            const std::string device(name, length);
            // The size is taken before the insertion, so new names are numbered 0, 1, 2 in order
            // of appearance. A name already known keeps its number, which puts two tracks naming
            // the same device on the same port.
            recorder.devices_.try_emplace(device, recorder.devices_.size());
            recorder.trackDevices_[track] = recorder.devices_[device];
            recorder.add("device " + std::to_string(track) + " " + device);
        };
        // Each device takes a block of 16 channels, so device 1 answers 16. A track that named no
        // device answers 0 and so shares the block of the first device.
        rt_.rt_currentDevice = [](void* self, std::size_t track) -> std::size_t {
            const auto& map = static_cast<Recorder*>(self)->trackDevices_;
            const auto found = map.find(track);
            return found == map.end() ? 0 : found->second * 16;
        };
    }

    // Points into this object, so it is valid only while the recorder lives.
    const BW_MidiRtInterface* table() const { return &rt_; }

    // Plays from where the sequencer stands to its end, starting at the given time.
    void play(QzMidiSequencer& sequencer, double from = 0, double wait = 0) {
        // The clock moves by the pending wait before Tick is called, so callbacks made inside Tick
        // are stamped with the moment they are due: after a returned wait of 0.5 the next events
        // are logged 0.5 s later. The same wait is passed to Tick as the time elapsed.
        now_ = from;
        for (int guard = 0; !sequencer.positionAtEnd(); ++guard) {
            // Stops a sequencer that never reaches its end, for instance one returning 0 for ever.
            // A failed ASSERT leaves only this function; the calling test goes on with what was
            // logged.
            ASSERT_LT(guard, 10'000'000);
            now_ += wait;
            wait = sequencer.Tick(wait, kGranule);
            ASSERT_GE(wait, 0.0);
        }
    }

    // Nine decimals make times comparable as text: two runs with equal lines agree to the
    // nanosecond as printed. Without times only the order and content of the events count.
    std::vector<std::string> lines(bool withTimes = true) const {
        std::vector<std::string> out;
        for (const auto& [time, text] : log_) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%.9f ", time);
            out.push_back(withTimes ? stamp + text : text);
        }
        return out;
    }
    const std::vector<std::pair<double, std::string>>& entries() const { return log_; }
    void clear() { log_.clear(); }
    void setNow(double now) { now_ = now; }

private:
    // The fold appends the values in argument order, so "on" with 0, 60 and 100 becomes "on 0 60
    // 100".
    template <typename... Values> static void log(void* self, const char* what, Values... values) {
        std::string text = what;
        ((text += " " + std::to_string(static_cast<int>(values))), ...);
        static_cast<Recorder*>(self)->add(text);
    }
    void add(std::string text) { log_.emplace_back(now_, std::move(text)); }

    BW_MidiRtInterface rt_;
    double now_ = 0;
    std::vector<std::pair<double, std::string>> log_;
    // Device name to its number, in order of first appearance.
    std::map<std::string, std::size_t> devices_;
    // Track index to device number; tracks without a device name have no entry.
    std::map<std::size_t, std::size_t> trackDevices_;
};

struct Played {
    std::vector<std::string> lines;
    double length = 0;
    std::string title;
};

// The song is chosen before loading, because loading is what picks it out and fails if it does not
// exist. The load is checked with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the error text is printed if it fails. Length and title are read after the song has
// played.
Played playAll(const Bytes& file, int song = 0) {
    QzMidiSequencer sequencer;
    Recorder recorder;
    sequencer.setInterface(recorder.table());
    sequencer.setSongNum(song);
    EXPECT_TRUE(sequencer.loadMIDI(file.data(), file.size())) << sequencer.getErrorString();
    recorder.play(sequencer);
    return {recorder.lines(), sequencer.timeLength(), sequencer.getMusicTitle()};
}

// The MIDI files of a real game's music set.
std::vector<std::filesystem::path> realMidiFiles() {
    // One known file locates the folder, whose other .mid files are then taken too. Directory
    // order is unspecified, so callers must not rely on it; they check the count so that a folder
    // with too few files cannot pass unnoticed.
    const auto folder =
        test::fixture("openttd-openmsx/usr/share/games/openttd/baseset/openmsx/tttheme2.mid").parent_path();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".mid") {
            files.push_back(entry.path());
        }
    }
    return files;
}

TEST(QzMidiSequencer, EachFormatPlaysLikeItsStandardTwin) {
    struct Case {
        const char* format;
        Bytes file;
        Bytes twin;
    };
    const Case cases[] = {
        {"XMI", test::xmiFile(), test::xmiTwin()},    {"MUS", test::musFile(), test::musTwin()},
        {"HMI", test::hmiFile(), test::hmiTwin()},    {"HMP", test::hmpFile(), test::hmpTwin()},
        {"GMF", test::gmfFile(), test::gmfTwin()},    {"RMI", test::rmiFile(), test::rmiTwin()},
        {"SMF2", test::smf2File(), test::smf2Twin()},
    };
    for (const Case& c : cases) {
        const Played file = playAll(c.file);
        const Played twin = playAll(c.twin);
        // Two empty logs would also be equal, so a minimum number of events is required before the
        // comparison means anything.
        EXPECT_GE(file.lines.size(), 3u) << c.format;
        EXPECT_EQ(file.lines, twin.lines) << c.format;
        EXPECT_DOUBLE_EQ(file.length, twin.length) << c.format;
        EXPECT_EQ(file.title, twin.title) << c.format;
    }
}

TEST(QzMidiSequencer, TwinsHoldTheExpectedEvents) {
    // The twins themselves, read as standard MIDI files, at their own tempos.
    EXPECT_EQ(playAll(test::xmiTwin()).lines,
              (std::vector<std::string>{"0.000000000 program 0 5", "0.000000000 on 0 60 100", "0.250000000 cc 0 7 100",
                                        "0.500000000 on 0 64 80", "0.500000000 off 0 64", "0.750000000 bend 0 80 0",
                                        "0.750000000 sysex F0 41 10 42 12 40 00 7F 00 41 F7", "1.666666667 off 0 60"}));
    const Played mus = playAll(test::musTwin());
    EXPECT_EQ(mus.lines[3], "0.500000000 bend 0 96 0");
    EXPECT_EQ(mus.lines[4], "0.500000000 on 9 36 127");
    EXPECT_EQ(mus.lines.back(), "1.928571429 on 10 50 80");
    EXPECT_NEAR(mus.length, 2.0, 1e-12);
    const Played smf2 = playAll(test::smf2Twin());
    // The two parts follow one another: the second starts its note at 0.25 s, the moment the first
    // one ends, and its own note lasts 0.5 s.
    EXPECT_EQ(smf2.lines, (std::vector<std::string>{"0.000000000 on 0 60 100", "0.250000000 offv 0 60 0",
                                                    "0.250000000 on 0 64 100", "0.750000000 offv 0 64 0"}));
    const Played hmp = playAll(test::hmpTwin());
    // 30 / 240 gives 0.125 s and 200 / 120 gives about 1.667 s, so the whole lasts about 1.792 s.
    EXPECT_NEAR(hmp.length, 30.0 / 240 + 200.0 / 120, 1e-12);
    EXPECT_EQ(playAll(test::rmiTwin()).title, "Tune");
}

TEST(QzMidiSequencer, XmiSongsAreSeparate) {
    const Bytes file = test::xmiThreeSongs();
    QzMidiSequencer sequencer;
    ASSERT_TRUE(sequencer.loadMIDI(file.data(), file.size()));
    EXPECT_EQ(sequencer.getSongsCount(), 3);
    EXPECT_EQ(playAll(file, 1).lines,
              (std::vector<std::string>{"0.000000000 program 0 1", "0.000000000 on 0 62 100", "0.500000000 off 0 62"}));
    EXPECT_EQ(playAll(file, 2).lines.front(), "0.000000000 program 0 2");

    // Songs count from 0, so with three songs the number 3 is the first that does not exist.
    sequencer.setSongNum(3);
    EXPECT_FALSE(sequencer.loadMIDI(file.data(), file.size()));
    EXPECT_EQ(sequencer.getErrorString(), "brano 3 inesistente");
    const Bytes single = test::smf(0, 96, {"00 FF 2F 00"});
    // The chosen number outlasts the failed load and has to be put back to 0 for a file with a
    // single song. The same sequencer must then load normally.
    sequencer.setSongNum(0);
    ASSERT_TRUE(sequencer.loadMIDI(single.data(), single.size()));
    EXPECT_EQ(sequencer.getSongsCount(), 1);
}

// The length is known from reading the file for its details alone, before any event is played: the
// data sheet's sum of each tick's tempo over ticks per quarter note (or ticks over the SMPTE rate) up
// to the end of the longest track. Playing the song through agrees with it.
TEST(QzMidiSequencer, TempoMapAndSmpteTiming) {
    struct Case {
        const char* label;
        Bytes file;
        double length;
    };
    // In the first case 0x60 = 96 ticks pass at the default 500000 microseconds per quarter note,
    // 0.5 s, and the other 96 of the second track's 192 at 1000000, 1.0 s. Division 0xE728 means
    // 25 frames of 0x28 = 40 ticks, 1000 ticks a second, so the delta 87 68 = 1000 ticks lasts 1 s
    // whatever the tempo event says. In the XMI case the note's duration 83 60 = 480 ticks at 120
    // a second gives 4 s, although the end marker comes after 30 ticks.
    const Case cases[] = {
        {"tempo change in another track",
         smf(1, 96, {"60 FF 51 03 0F 42 40 00 FF 2F 00", "00 90 3C 64 81 40 80 3C 00 00 FF 2F 00"}), 1.5},
        {"25 fps, 40 ticks a frame", smf(0, 0xE728, {"00 FF 51 03 0F 42 40 87 68 FF 2F 00"}), 1.0},
        {"29.97 fps", smf(0, 0xE301, {"00 90 3C 64 1D FF 2F 00"}), 29 / 29.97},
        {"end marker later than the last note", smf(0, 96, {"00 90 3C 64 60 80 3C 00 83 00 FF 2F 00"}), 2.5},
        {"nothing but an end", smf(0, 96, {"00 FF 2F 00"}), 0.0},
        {"type 0, tempo halved after 96 ticks",
         smf(0, 96, {"00 90 3C 64 60 FF 51 03 0F 42 40 60 80 3C 00 00 FF 2F 00"}), 0.5 + 1.0},
        {"type 1, tempos in the second track time the first",
         smf(1, 96,
             {"00 90 3C 64 83 00 80 3C 00 00 FF 2F 00", "30 FF 51 03 03 D0 90 30 FF 51 03 0F 42 40 00 FF 2F 00"}),
         48 * 0.5 / 96 + 48 * 0.25 / 96 + 288 * 1.0 / 96},
        {"type 1, the longest track is not the last",
         smf(1, 48, {"00 90 3C 64 81 10 80 3C 00 00 FF 2F 00", "00 91 3C 64 30 81 3C 00 00 FF 2F 00"}), 144 * 0.5 / 48},
        {"type 2, each part on its own tempo map", test::smf2File(), 120 * 0.25 / 120 + 120 * 0.5 / 120},
        {"SMPTE 24 fps, 4 ticks a frame, tempo ignored",
         smf(1, 0xE804, {"00 FF 51 03 0F 42 40 00 FF 2F 00", "00 90 3C 64 81 40 80 3C 00 00 FF 2F 00"}), 192 / 96.0},
        {"running status over notes and a meta event",
         smf(0, 96, {"00 90 3C 64 30 3E 64 00 FF 01 01 'x' 30 3C 00 30 3E 00 00 FF 2F 00"}), 144 * 0.5 / 96},
        {"track cut inside an event: its last delta still counts", smf(0, 96, {"00 90 3C 64 60 80 3C 00 60 90 3E"}),
         192 * 0.5 / 96},
        {"XMI note held past the end marker", test::xmi({test::xmiSong("90 3C 64 83 60 1E FF 2F 00")}), 480 / 120.0},
    };
    for (const Case& c : cases) {
        QzMidiSequencer sequencer;
        Recorder recorder;
        sequencer.setInterface(recorder.table());
        ASSERT_TRUE(sequencer.loadMIDI(c.file.data(), c.file.size())) << c.label;
        EXPECT_NEAR(sequencer.timeLength(), c.length, 1e-9) << c.label;
        recorder.play(sequencer);
        // A file with nothing but an end marker logs no event, so there is no last entry to read.
        const double lastEvent = recorder.entries().empty() ? 0.0 : recorder.entries().back().first;
        EXPECT_LE(lastEvent, c.length + 1e-9) << c.label;
        EXPECT_NEAR(sequencer.timeLength(), c.length, 1e-9) << c.label;
    }
    // Checks the callback time as well as the length: the note-off in the second track has to be
    // timed by the tempo change in the first.
    const Played changed = playAll(cases[0].file);
    EXPECT_EQ(changed.lines.back(), "1.500000000 offv 0 60 0");
}

// Every real file lasts as long as its tempo map says, read by a reader of well-formed files of its own.
TEST(QzMidiSequencer, RealFilesLastAsLongAsTheirTempoMapSays) {
    // Kept apart from the sequencer so that the two cannot share a mistake. It refers to the
    // caller's bytes without copying them, and at() throws if a read runs past their end.
    struct Reader {
        const Bytes& bytes;
        std::size_t at = 0;
        // Seven bits per byte, highest first, with the top bit set on all bytes but the last: 83
        // 00 is 3 * 128 + 0 = 384.
        std::uint32_t vlq() {
            std::uint32_t value = 0;
            std::uint8_t b = 0;
            do {
                b = bytes.at(at++);
                value = value << 7 | (b & 0x7F);
            } while ((b & 0x80) != 0);
            return value;
        }
        std::uint32_t be(int count) {
            std::uint32_t value = 0;
            for (int i = 0; i < count; ++i) {
                value = value << 8 | bytes.at(at++);
            }
            return value;
        }
    };
    const auto expectedLength = [](const Bytes& bytes) {
        // Starts after the "MThd" tag and its four-byte length.
        Reader in{bytes, 8};
        EXPECT_NE(in.be(2), 2u); // a type 2 file plays its tracks one after another
        // The track count is skipped, since the loop below walks the chunks up to the end of the
        // file.
        in.be(2);
        // Used as ticks per quarter note. An SMPTE division would need another formula.
        const std::uint32_t division = in.be(2);
        std::map<std::uint64_t, std::uint32_t> tempos; // tick -> tempo; a later track's change wins
        std::uint64_t end = 0;
        while (in.at + 8 <= bytes.size()) {
            const std::uint32_t id = in.be(4);
            const std::size_t stop = in.at + 4 + in.be(4);
            if (id != 0x4D54726B) { // not "MTrk"
                in.at = stop;
                continue;
            }
            // Ticks and running status start afresh in each track, while the tempo map and the end
            // are shared by the whole file.
            std::uint64_t tick = 0;
            std::uint8_t status = 0;
            while (in.at < stop) {
                tick += in.vlq();
                std::uint8_t first = bytes.at(in.at++);
                if (first == 0xFF) {
                    const std::uint8_t type = bytes.at(in.at++);
                    const std::uint32_t length = in.vlq();
                    if (type == 0x51) {
                        // The three tempo bytes are read without moving the position, because the
                        // line after this block steps over the payload of any meta event. 0F 42 40
                        // is 1000000 microseconds per quarter note.
                        tempos[tick] = bytes.at(in.at) << 16 | bytes.at(in.at + 1) << 8 | bytes.at(in.at + 2);
                    }
                    in.at += length;
                    if (type == 0x2F) {
                        break;
                    }
                } else if (first == 0xF0 || first == 0xF7) {
                    // The right side is evaluated first, so the length is added to the position
                    // that follows its own bytes.
                    in.at += in.vlq();
                } else {
                    // With a status byte, 90 3C 64 leaves the position on 3C, which is passed
                    // here, and 64 is passed below. With running status the byte already read was
                    // the first data byte, so only the second remains to be passed.
                    if (first >= 0x80) {
                        status = first;
                        ++in.at;
                    }
                    // Program change and channel pressure carry one data byte, the other channel
                    // messages two.
                    const bool oneByte = (status >> 4) == 0xC || (status >> 4) == 0xD;
                    in.at += oneByte ? 0 : 1;
                }
            }
            end = std::max(end, tick);
            in.at = stop;
        }
        double seconds = 0;
        std::uint64_t from = 0;
        std::uint32_t tempo = 500000;
        // Each stretch is timed with the tempo in force before the change that closes it, and the
        // return adds the last stretch. With division 96, a change to 1000000 at tick 96 and the
        // end at 192: 0.5 s plus 1.0 s. A change at or after the end times nothing, hence the
        // break.
        for (const auto& [tick, next] : tempos) {
            if (tick >= end) {
                break;
            }
            seconds += static_cast<double>(tick - from) * tempo / division / 1e6;
            from = tick;
            tempo = next;
        }
        return seconds + static_cast<double>(end - from) * tempo / division / 1e6;
    };
    const std::vector<std::filesystem::path> files = realMidiFiles();
    ASSERT_GE(files.size(), 20u);
    for (const std::filesystem::path& path : files) {
        const Bytes bytes = test::readBytes(path);
        QzMidiSequencer sequencer;
        ASSERT_TRUE(sequencer.loadMIDI(bytes.data(), bytes.size())) << path;
        EXPECT_NEAR(sequencer.timeLength(), expectedLength(bytes), 1e-9) << path;
    }
}

// Hundreds of thousands of one-event tracks: each plays once, in track order.
TEST(QzMidiSequencer, EveryOneOfManyTracksPlays) {
    // More tracks than the 16-bit count in a MIDI header can express, so the loader has to find
    // them by their chunks.
    constexpr std::uint32_t kTracks = 300'000;
    Bytes file = smf(1, 96, {});
    for (std::uint32_t i = 0; i < kTracks; ++i) {
        // One program change at tick 0 and no end marker. Track 130 carries channel 2 and program
        // 2, which the callback turns into 2 * 128 + 2 = 258.
        const Bytes track =
            test::chunk(test::Chunk::Smf, "MTrk",
                        {0x00, static_cast<std::uint8_t>(0xC0 | (i % 16)), static_cast<std::uint8_t>(i % 128)});
        file.insert(file.end(), track.begin(), track.end());
    }
    std::vector<std::uint32_t> programs;
    BW_MidiRtInterface rt;
    rt.rtUserData = &programs;
    rt.rt_patchChange = [](void* self, std::uint8_t channel, std::uint8_t program) {
        static_cast<std::vector<std::uint32_t>*>(self)->push_back(channel * 128u + program);
    };
    QzMidiSequencer sequencer;
    sequencer.setInterface(&rt);
    ASSERT_TRUE(sequencer.loadMIDI(file.data(), file.size())) << sequencer.getErrorString();
    for (double wait = 0; !sequencer.positionAtEnd();) {
        wait = sequencer.Tick(wait, kGranule);
    }
    ASSERT_EQ(programs.size(), kTracks);
    for (std::uint32_t i = 0; i < kTracks; ++i) {
        ASSERT_EQ(programs[i], (i % 16) * 128 + i % 128) << i;
    }
}

// A tempo change on every tick of a long first track, and many tracks with an event somewhere in it.
TEST(QzMidiSequencer, ManyTempoChangesTimeEveryTrack) {
    constexpr std::uint32_t kTempos = 150'000;
    constexpr std::uint32_t kTracks = 150'000;
    // Tick 0 gets 500000, the tempo a file has before any change, so the first tempo event can
    // wait until tick 1.
    const auto tempoAt = [](std::uint32_t tick) -> std::uint32_t { return tick % 2 == 1 ? 250000 : 500000; };
    Bytes tempos;
    for (std::uint32_t tick = 1; tick <= kTempos; ++tick) {
        const std::uint32_t tempo = tempoAt(tick);
        tempos.insert(tempos.end(), {0x01, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(tempo >> 16),
                                     static_cast<std::uint8_t>(tempo >> 8), static_cast<std::uint8_t>(tempo)});
    }
    Bytes file = test::cat({smf(1, 96, {}), test::chunk(test::Chunk::Smf, "MTrk", tempos)});
    std::vector<double> expected;
    std::vector<double> secondsAt{0.0};
    for (std::uint32_t tick = 0; tick < kTempos; ++tick) {
        // A running sum, where secondsAt[t] is the time at which tick t begins. At 96 ticks per
        // quarter note a tick lasts tempo / 96e6 seconds, so tick 1 falls at about 0.00521 s and
        // tick 2 at 0.0078125 s.
        secondsAt.push_back(secondsAt.back() + tempoAt(tick) / 96e6);
    }
    for (std::uint32_t i = 0; i < kTracks; ++i) {
        // 7919 shares no factor with 150000, so the tracks hit each tick from 1 to 150000 exactly
        // once, in scattered order: track 0 gets 150000, track 1 gets 142081. The largest product,
        // about 1.19 billion, still fits in 32 bits.
        const std::uint32_t tick = kTempos - (i * 7919u) % kTempos;
        // The delta is written as a three-byte variable-length number, enough for ticks below
        // 2097152. Tick 150000 becomes 89 93 70.
        const Bytes track = test::chunk(test::Chunk::Smf, "MTrk",
                                        {static_cast<std::uint8_t>(0x80 | tick >> 14),
                                         static_cast<std::uint8_t>(0x80 | (tick >> 7 & 0x7F)),
                                         static_cast<std::uint8_t>(tick & 0x7F), 0xC0, 0x00});
        file.insert(file.end(), track.begin(), track.end());
        expected.push_back(secondsAt[tick]);
    }
    // Tracks were written in scattered tick order but are heard in order of time, so the expected
    // times are sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    struct Clock {
        double now = 0;
        std::vector<double> times;
    } clock;
    BW_MidiRtInterface rt;
    rt.rtUserData = &clock;
    rt.rt_patchChange = [](void* self, std::uint8_t, std::uint8_t) {
        auto& c = *static_cast<Clock*>(self);
        c.times.push_back(c.now);
    };
    QzMidiSequencer sequencer;
    sequencer.setInterface(&rt);
    ASSERT_TRUE(sequencer.loadMIDI(file.data(), file.size())) << sequencer.getErrorString();
    // The last tempo event and track 0 both stand at tick 150000, which makes that the end: 75000
    // pairs of ticks, 585.9375 s. The tolerance leaves room for rounding in so long a sum.
    EXPECT_NEAR(sequencer.timeLength(), secondsAt[kTempos], 1e-6);
    for (double wait = 0; !sequencer.positionAtEnd();) {
        clock.now += wait;
        wait = sequencer.Tick(wait, kGranule);
    }
    ASSERT_EQ(clock.times.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NEAR(clock.times[i], expected[i], kGranule) << i;
    }
}

TEST(QzMidiSequencer, HmiTrackListedTwicePlaysOnce) {
    Bytes track = hex("'HMI-MIDITRACK'");
    // Padding to 0x57 places the four-byte value 0x5B there, and 0x5B is where the events begin
    // right after it.
    track.resize(0x57, 0);
    track = test::cat({track, test::le32(0x5B), hex("00 C0 05 00 90 3C 64 3C 00 FF 2F 00")});
    Bytes header = hex("'HMI-MIDISONG061595'");
    header.resize(370, 0);
    header[212] = 120;
    header[228] = 3;
    // The 370-byte header is followed by three four-byte offsets, so the track starts at 382, and
    // all three entries point to it. Played once per entry, its events would be logged three
    // times.
    const std::uint32_t start = 370 + 12;
    const Bytes file = test::cat({header, test::le32(start), test::le32(start), test::le32(start), track});
    const Played played = playAll(file);
    EXPECT_EQ(played.lines,
              (std::vector<std::string>{"0.000000000 program 0 5", "0.000000000 on 0 60 100", "0.500000000 off 0 60"}));
    // The note's own duration, 0x3C = 60 ticks, sets the length, although the end marker stands at
    // tick 0.
    EXPECT_DOUBLE_EQ(played.length, 0.5);
}

TEST(QzMidiSequencer, DeviceNamesMoveTracksToPorts) {
    const Bytes file =
        smf(1, 96,
            {"00 FF 09 05 'PortA' 00 90 3C 64 00 FF 2F 00", "00 FF 09 05 'PortB' 00 91 3E 64 00 FF 2F 00",
             "00 92 40 64 00 FF 2F 00", "00 FF 09 05 'PortB' 00 93 41 64 00 FF 2F 00"});
    // PortA is device 0 and PortB device 1, so channels 1 and 3 of the PortB tracks become 17 and
    // 19. Track 2 names no device and keeps its channel 2.
    EXPECT_EQ(playAll(file).lines, (std::vector<std::string>{"0.000000000 device 0 PortA", "0.000000000 on 0 60 100",
                                                             "0.000000000 device 1 PortB", "0.000000000 on 17 62 100",
                                                             "0.000000000 on 2 64 100", "0.000000000 device 3 PortB",
                                                             "0.000000000 on 19 65 100"}));
}

TEST(QzMidiSequencer, TitleIsTheFirstTracksName) {
    struct Case {
        Bytes file;
        std::string title;
    };
    // Only the first name in the first track counts: a later name there, a name found only in the
    // second track, and a plain text event leave the title unaffected.
    const Case cases[] = {
        {smf(1, 96, {"00 FF 03 05 'Intro' 00 FF 03 03 'Two' 00 FF 2F 00", "00 FF 03 04 'Bass' 00 FF 2F 00"}), "Intro"},
        {smf(1, 96, {"00 FF 2F 00", "00 FF 03 04 'Bass' 00 FF 2F 00"}), ""},
        {smf(0, 96, {"00 FF 01 04 'Text' 00 FF 2F 00"}), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playAll(c.file).title, c.title);
    }
}

TEST(QzMidiSequencer, SeekReplaysAllButNotes) {
    // With 60 ticks per quarter note at the default tempo a tick is 1/120 s: the note-off and the
    // second controller fall at 0.5 s, the next note at 0.75 s and the end at 1.0 s.
    const Bytes file = smf(0, 60,
                           {"00 C0 05 00 B0 07 64 00 90 3C 64 00 A0 3C 10 00 F0 03 7E 7F F7 00 E0 00 50 00 D0 22 "
                            "3C 80 3C 00 00 B0 0A 14 1E 90 40 64 1E FF 2F 00"});
    QzMidiSequencer sequencer;
    Recorder recorder;
    sequencer.setInterface(recorder.table());
    ASSERT_TRUE(sequencer.loadMIDI(file.data(), file.size()));
    // The next events stand exactly at the target, so the wait is 0 and they are left for play.
    // What lies before the target is sent in its order, without the note-on and the key pressure.
    EXPECT_EQ(sequencer.seek(0.5, kGranule), 0.0);
    EXPECT_EQ(recorder.lines(false), (std::vector<std::string>{"program 0 5", "cc 0 7 100", "sysex F0 7E 7F F7",
                                                               "bend 0 80 0", "pressure 0 34"}));
    recorder.clear();
    recorder.play(sequencer, 0.5);
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"0.500000000 offv 0 60 0", "0.500000000 cc 0 10 20",
                                                          "0.750000000 on 0 64 100"}));

    recorder.clear();
    // The controller at 0.5 s is now behind the target and is replayed; the note at 0.75 s is 0.15
    // s away.
    EXPECT_NEAR(sequencer.seek(0.6, kGranule), 0.15, 1e-12);
    EXPECT_FALSE(sequencer.positionAtEnd());
    EXPECT_EQ(recorder.lines(false).back(), "cc 0 10 20");

    EXPECT_EQ(sequencer.seek(5.0, kGranule), 0.0);
    EXPECT_TRUE(sequencer.positionAtEnd());

    recorder.clear();
    // A negative time means the start, even from a sequencer standing at its end, and all ten
    // events come again.
    sequencer.seek(-1.0, kGranule);
    recorder.play(sequencer);
    EXPECT_EQ(recorder.lines().front(), "0.000000000 program 0 5");
    EXPECT_EQ(recorder.lines().size(), 10u);
}

TEST(QzMidiSequencer, ToleratesCommonDamage) {
    struct Case {
        const char* label;
        Bytes file;
        std::vector<std::string> lines;
    };
    // Dropping five bytes leaves the chunk length as it was and cuts the note-off before its
    // velocity, so just the note-on can be played.
    const Bytes cut = smf(0, 96, {"00 90 3C 64 60 80 3C 00 00 FF 2F 00"});
    const Case cases[] = {
        {"track length past the end of the file", Bytes(cut.begin(), cut.end() - 5), {"0.000000000 on 0 60 100"}},
        {"running status across a meta event",
         smf(0, 96, {"00 90 3C 64 00 FF 01 01 'x' 60 3C 00 00 FF 2F 00"}),
         {"0.000000000 on 0 60 100", "0.500000000 off 0 60"}},
        {"no end marker",
         smf(0, 96, {"00 90 3C 64 60 80 3C 00"}),
         {"0.000000000 on 0 60 100", "0.500000000 offv 0 60 0"}},
        {"unknown chunk between tracks",
         test::cat(
             {smf(0, 96, {"00 90 3C 64 00 FF 2F 00"}), hex("'XTRA' 00 00 00 02 01 02 'MTrk' 00 00 00 04 00 91 3C 64")}),
         {"0.000000000 on 0 60 100", "0.000000000 on 1 60 100"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playAll(c.file).lines, c.lines) << c.label;
    }
}

TEST(QzMidiSequencer, RefusesWhatItCannotRead) {
    struct Case {
        const char* label;
        Bytes file;
        std::string error;
    };
    const Case cases[] = {
        {"empty", {}, "formato MIDI sconosciuto"},
        {"not MIDI", hex("'RIFF' 00 00 00 00 'WAVE'"), "formato MIDI sconosciuto"},
        {"header cut short", hex("'MThd' 00 00 00 06 00 01"), "file MIDI troncato"},
        {"short header length", hex("'MThd' 00 00 00 04 00 00 00 01 00 60"), "intestazione MIDI non valida"},
        {"type 3", smf(3, 96, {"00 FF 2F 00"}), "formato MIDI 3 non gestito"},
        {"division 0", smf(0, 0, {"00 FF 2F 00"}), "intestazione MIDI non valida"},
        {"no tracks", smf(0, 96, {}), "nessuna traccia MIDI"},
        {"data byte without status", smf(0, 96, {"00 3C 64 00 FF 2F 00"}), "evento MIDI non valido"},
        {"system common in a track", smf(0, 96, {"00 F2 00 00 00 FF 2F 00"}), "evento MIDI non valido"},
        {"five-byte delta", smf(0, 96, {"81 81 81 81 01 90 3C 64"}), "numero MIDI non valido"},
        {"RMI without data", hex("'RIFF' 0C 00 00 00 'RMID' 'LIST' 00 00 00 00"), "file RMI senza dati MIDI"},
        {"XMI without songs", test::xmi({}), "file XMI senza brani"},
        {"XMI song without events",
         test::xmi({test::chunk(test::Chunk::Iff, "FORM", hex("'XMID' 'TIMB' 00 00 00 00"))}),
         "brano XMI senza eventi"},
        {"HMI without header", hex("'HMI-MIDISONG061595' 00 00"), "file MIDI troncato"},
        {"HMP chunk shorter than its header",
         test::cat({hex("'HMIMIDIP'"), Bytes(40, 0), test::le32(1), test::le32(0), test::le32(120), Bytes(716, 0),
                    test::le32(0), test::le32(4), test::le32(0)}),
         "blocco HMP non valido"},
        {"HMP rate 0",
         test::cat({hex("'HMIMIDIP'"), Bytes(40, 0), test::le32(1), test::le32(0), test::le32(0), Bytes(712, 0)}),
         "velocità non valida"},
    };
    for (const Case& c : cases) {
        QzMidiSequencer sequencer;
        EXPECT_FALSE(sequencer.loadMIDI(c.file.data(), c.file.size())) << c.label;
        EXPECT_EQ(sequencer.getErrorString(), c.error) << c.label;
        // A refused file must leave no songs behind, in addition to giving its exact message.
        EXPECT_EQ(sequencer.getSongsCount(), 0) << c.label;
    }
}

// Every real file plays to its end, and a seek into its middle goes on exactly as playing through.
TEST(QzMidiSequencer, RealFilesPlayAndSeekConsistently) {
    const std::vector<std::filesystem::path> files = realMidiFiles();
    ASSERT_GE(files.size(), 20u);
    for (const std::filesystem::path& path : files) {
        const Bytes bytes = test::readBytes(path);
        QzMidiSequencer sequencer;
        Recorder recorder;
        sequencer.setInterface(recorder.table());
        ASSERT_TRUE(sequencer.loadMIDI(bytes.data(), bytes.size())) << path;
        const double length = sequencer.timeLength();
        EXPECT_GT(length, 10.0) << path;
        recorder.play(sequencer);
        // A copy, not a reference: the recorder is cleared below, and this log is still needed for
        // the comparison.
        const auto full = recorder.entries();
        EXPECT_GT(full.size(), 100u) << path;
        EXPECT_LE(full.back().first, length + 1e-9) << path;

        const double middle = length / 2;
        recorder.clear();
        const double wait = sequencer.seek(middle, kGranule);
        for (const auto& [time, text] : recorder.entries()) {
            // The prefix "off" also catches "offv", so neither kind of note-off may be sent by a
            // seek.
            EXPECT_TRUE(text.rfind("on ", 0) != 0 && text.rfind("off", 0) != 0) << text;
        }
        recorder.clear();
        // The wait returned by seek is the time left until the next event, so play has to begin
        // with it rather than with 0.
        recorder.play(sequencer, middle, wait);
        std::vector<std::string> expected;
        for (const auto& [time, text] : full) {
            // Half a granule of slack counts an event due at the middle as still to come even if
            // rounding placed it slightly before.
            if (time >= middle - kGranule / 2) {
                expected.push_back(text);
            }
        }
        // Times are left out because the two runs add up different waits and may differ in the
        // last digits; order and content must match exactly.
        std::vector<std::string> after = recorder.lines(false);
        EXPECT_EQ(after, expected) << path;
    }
}

} // namespace
} // namespace qz
