/*
 * Checks how a sequenced MIDI decoder turns a song into timed calls on a synthesizer. A recording
 * subclass stands in for the synthesizer: its hooks write each message down with the number of
 * frames synthesized so far, and tests compare that log with the expected lines. Songs are written
 * as hex text and built in memory. The synthesizer starts on the first render or seek, not on
 * opening, so the log stays empty until then, and a later seek or song change shows up as a reset.
 */
#include "decoders/midi/SequencedMidiDecoder.h"

#include "engine/decoders/midi/MidiFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace qz {
namespace {

using test::Bytes;
using test::hex;
using test::smf;
using test::sourceOf;

// At 96 ticks a quarter and 120 BPM a tick lasts 1/192 s, which is 250 frames at this rate, so
// event times fall on whole frames.
constexpr std::int32_t kRate = 48000;

TrackInfo details() {
    TrackInfo info;
    // The backend name also opens the text of the decoder's errors, as in "fake: intestazione MIDI
    // non valida".
    info.backend = "fake";
    info.format = "MIDI";
    info.player = "registratore";
    info.platform = "pc";
    return info;
}

// A backend whose synthesizer writes down every call, with the number of frames synthesized before it.
class RecordingDecoder : public SequencedMidiDecoder {
public:
    // portCount is what ports() answers, and so decides how many groups of 16 channels the decoder
    // can address.
    RecordingDecoder(const Bytes& file, std::uint32_t portCount = 1)
        : SequencedMidiDecoder(sourceOf(file), {kRate}, details()), ports_(portCount) {}

    struct Entry {
        std::uint64_t frame;
        std::string text;
    };
    std::vector<Entry> log;
    // Counts attempts, failed ones included, as it goes up before start() can throw.
    int startCalls = 0;
    bool failStart = false;

    std::vector<std::string> lines(bool withFrames = false) const {
        std::vector<std::string> out;
        for (const Entry& e : log) {
            out.push_back(withFrames ? std::to_string(e.frame) + " " + e.text : e.text);
        }
        return out;
    }
    // Renders everything that is left and answers the frames produced.
    std::uint64_t renderAll() {
        std::vector<float> block(2 * 1024);
        std::uint64_t total = 0;
        // A render that answers 0 means that song and tail are both over; until then a block may
        // be shorter than 1024 frames.
        while (const std::uint64_t n = render(block.data(), 1024)) {
            total += n;
        }
        return total;
    }

protected:
    void start() override {
        ++startCalls;
        if (failStart) {
            throw DecoderError("fake: niente sintetizzatore");
        }
        add("start");
    }
    void reset() override { add("reset"); }
    void silence() override { add("silence"); }
    // The message is packed with the status in the lowest byte and the data bytes above it:
    // 0x643C90 on port 0 reads "p0 90 3C 64". A message with one data byte still prints three, the
    // last being 00.
    void shortMessage(std::uint32_t port, std::uint32_t message) override {
        char text[32];
        std::snprintf(text, sizeof text, "p%u %02X %02X %02X", port, message & 0xFF, (message >> 8) & 0xFF,
                      (message >> 16) & 0xFF);
        // Three bytes are the longest short message, so the top byte has to stay clear.
        EXPECT_EQ(message >> 24, 0u);
        add(text);
    }
    void systemExclusive(std::uint32_t port, const std::uint8_t* data, std::uint64_t length) override {
        std::string text = "p" + std::to_string(port) + " sysex";
        for (std::uint64_t i = 0; i < length; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02X", data[i]);
            text += byte;
        }
        add(text);
    }
    // Writes interleaved stereo, two floats a frame, at a constant level that tells rendered
    // samples from untouched ones. The count moves on only here, so log stamps measure rendered
    // audio, not song position.
    void synthesize(float* out, std::uint64_t frames) override {
        std::fill(out, out + 2 * frames, 0.5f);
        synthesized_ += frames;
    }
    std::uint32_t ports() const override { return ports_; }
    // Only records the request and never waits, so tests of seeking run at full speed. Seconds are
    // rounded to one decimal.
    void pace(std::uint64_t byteCount, double seconds) override {
        char text[48];
        std::snprintf(text, sizeof text, "pace %llu %.1f", static_cast<unsigned long long>(byteCount), seconds);
        add(text);
    }

private:
    void add(std::string text) { log.push_back({synthesized_, std::move(text)}); }

    std::uint32_t ports_;
    std::uint64_t synthesized_ = 0;
};

// A head of events at tick 0, a note at 1 s and the end at 2 s (96 ticks a quarter at 120 BPM).
Bytes songWith(const std::string& head) {
    // The delta 81 40 is 1 * 128 + 64 = 192 ticks, or 1 s. The head must bring its own delta
    // times, all of them 00, or the note and the end move later.
    return smf(0, 96, {head + " 81 40 90 3C 64 81 40 80 3C 00 00 FF 2F 00"});
}

TEST(SequencedMidiDecoder, OpeningReadsDetailsWithoutStarting) {
    RecordingDecoder decoder(smf(0, 96, {"00 FF 03 04 'Caf' E9 00 90 3C 64 60 80 3C 00 00 FF 2F 00"}));
    EXPECT_EQ(decoder.info().title, "Café");
    EXPECT_EQ(decoder.info().backend, "fake");
    EXPECT_EQ(decoder.info().subsongCount, 1);
    ASSERT_TRUE(decoder.info().duration.has_value());
    // The note ends after 0x60 = 96 ticks, 0.5 s, and the decoder adds 2 s of tail.
    EXPECT_DOUBLE_EQ(*decoder.info().duration, 2.5);
    EXPECT_EQ(decoder.startCalls, 0);
    EXPECT_TRUE(decoder.canSeek());
    const auto names = decoder.channels();
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[0], "Canale 1");
    EXPECT_EQ(names[9], "Canale 10 · batteria");
    EXPECT_EQ(names[15], "Canale 16");

    try {
        // A division of 0 ticks a quarter gives no usable time base, so the constructor itself has
        // to throw.
        RecordingDecoder broken(smf(0, 0, {"00 FF 2F 00"}));
        FAIL() << "opened";
    } catch (const DecoderError& error) {
        EXPECT_STREQ(error.what(), "fake: intestazione MIDI non valida");
    }
}

// One large render must be cut at each event: 0x30 is 48 ticks, so the events fall at 48 * 250 =
// 12000 and 24000 frames. The first 70000 frames already reach into the tail, and 24000 + 96000 -
// 70000 = 50000 are left.
TEST(SequencedMidiDecoder, RendersUpToEachEventThenTheTail) {
    RecordingDecoder decoder(smf(0, 96, {"00 C0 05 00 90 3C 64 30 80 3C 40 30 B0 07 50 00 FF 2F 00"}));
    // Prefilled with -1, a value the synthesizer never writes, so the check of the last sample
    // proves that the block was filled to its end.
    std::vector<float> out(2 * 70000, -1.0f);
    EXPECT_EQ(decoder.render(out.data(), 70000), 70000u);
    EXPECT_EQ(decoder.lines(true), (std::vector<std::string>{"0 start", "0 p0 C0 05 00", "0 p0 90 3C 64",
                                                             "12000 p0 80 3C 40", "24000 p0 B0 07 50"}));
    EXPECT_EQ(out[2 * 70000 - 1], 0.5f);
    EXPECT_DOUBLE_EQ(decoder.position(), 70000.0 / kRate);
    // 0.5 s of song and 2 s of tail in all.
    EXPECT_EQ(decoder.renderAll(), 24000u + 2 * kRate - 70000);
    std::vector<float> more(2 * 16);
    EXPECT_EQ(decoder.render(more.data(), 16), 0u);
    EXPECT_EQ(decoder.startCalls, 1);
}

TEST(SequencedMidiDecoder, EmptySongIsTwoSecondsOfTail) {
    RecordingDecoder decoder(smf(0, 96, {"00 FF 2F 00"}));
    EXPECT_DOUBLE_EQ(*decoder.info().duration, 2.0);
    EXPECT_EQ(decoder.renderAll(), 2u * kRate);
}

// A new device name takes the next port and a known one returns to its own: A is 0, B is 1, A is 0
// again. With a single port everything lands on port 0. Events at the same tick keep the order of
// their tracks.
TEST(SequencedMidiDecoder, DeviceNamesChoosePorts) {
    const Bytes file = smf(1, 96,
                           {"00 FF 09 01 'A' 00 90 3C 64 00 FF 2F 00", "00 FF 09 01 'B' 00 90 3E 64 00 FF 2F 00",
                            "00 FF 09 01 'A' 00 99 24 64 00 FF 2F 00"});
    RecordingDecoder two(file, 2);
    two.renderAll();
    EXPECT_EQ(two.lines(), (std::vector<std::string>{"start", "p0 90 3C 64", "p1 90 3E 64", "p0 99 24 64"}));
    RecordingDecoder one(file, 1);
    one.renderAll();
    EXPECT_EQ(one.lines(), (std::vector<std::string>{"start", "p0 90 3C 64", "p0 90 3E 64", "p0 99 24 64"}));
}

// Muting after the start sends controllers 0x40, 0x7B and 0x78 (sustain off, all notes off, all
// sound off) to both ports, since channel 2 may sound on either. Later note-ons 3E and 40 are
// dropped, but the note-off 82 passes, and so does channel 3.
TEST(SequencedMidiDecoder, MutingDropsNoteOnsAndSilencesEveryPort) {
    const Bytes file = smf(1, 96,
                           {"00 FF 09 01 'A' 00 92 3C 64 60 92 3E 64 00 82 3C 00 60 FF 2F 00",
                            "00 FF 09 01 'B' 60 92 40 64 00 93 40 64 60 FF 2F 00"});
    RecordingDecoder decoder(file, 2);
    decoder.setChannelMuted(2, true); // before the first render: nothing to send
    EXPECT_TRUE(decoder.log.empty());
    decoder.setChannelMuted(2, false);
    std::vector<float> out(2 * 1024);
    // 1024 frames cover only the events at tick 0; the next ones come at 96 * 250 = 24000, after
    // the mute.
    decoder.render(out.data(), 1024);
    decoder.setChannelMuted(2, true);
    decoder.renderAll();
    EXPECT_EQ(decoder.lines(),
              (std::vector<std::string>{"start", "p0 92 3C 64", "p0 B2 40 00", "p0 B2 7B 00", "p0 B2 78 00",
                                        "p1 B2 40 00", "p1 B2 7B 00", "p1 B2 78 00", "p0 82 3C 00", "p1 93 40 64"}));
    // The mute survives a song change.
    decoder.log.clear();
    // Even the song already playing is started over. This time its very first note-on is dropped
    // too, leaving only the note-off and channel 3.
    decoder.selectSubsong(0);
    decoder.renderAll();
    EXPECT_EQ(decoder.lines(), (std::vector<std::string>{"reset", "p0 82 3C 00", "p1 93 40 64"}));
    EXPECT_THROW(decoder.setChannelMuted(16, true), std::out_of_range);
}

// The backend gets one F0 in front and one F7 at the end, whatever the file held. An F0 event that
// carries its own F7 gets no second one, an F7 event without either gains both, and an empty one
// becomes F0 F7.
TEST(SequencedMidiDecoder, SystemExclusiveIsFramedOnce) {
    RecordingDecoder decoder(smf(1, 96,
                                 {"00 F0 05 7E 7F 09 01 F7 00 F7 03 41 10 42 00 F7 00 00 F0 01 43 00 FF 2F 00",
                                  "00 FF 09 01 'B' 00 F0 02 01 F7 00 FF 2F 00"}),
                             2);
    decoder.renderAll();
    EXPECT_EQ(decoder.lines(),
              (std::vector<std::string>{"start", "p0 sysex F0 7E 7F 09 01 F7", "p0 sysex F0 41 10 42 F7",
                                        "p0 sysex F0 F7", "p0 sysex F0 43 F7", "p0 sysex F0 01 F7"}));
}

// A failed start must not count as done, or later calls would play into a synthesizer that does
// not exist. Render, seek and render each try, which makes three attempts; the failing ones throw
// before they log.
TEST(SequencedMidiDecoder, FailedStartIsTriedAgain) {
    RecordingDecoder decoder(songWith("00 C0 01"));
    decoder.failStart = true;
    std::vector<float> out(2 * 64);
    EXPECT_THROW(decoder.render(out.data(), 64), DecoderError);
    EXPECT_THROW(decoder.seek(1.0), DecoderError);
    decoder.failStart = false;
    EXPECT_EQ(decoder.render(out.data(), 64), 64u);
    EXPECT_EQ(decoder.startCalls, 3);
    EXPECT_EQ(decoder.lines().front(), "start");
}

// A seek does not replay the song but sends a summary of the state before the target, so the note
// 30 at tick 0 is left out. The reset message is paced with 0.2 s for its 6 bytes. The two short
// messages then count 3 bytes each, 6 in all, although a program change has a single data byte.
TEST(SequencedMidiDecoder, SeekSendsTheSummaryThenPlaysOn) {
    RecordingDecoder decoder(songWith("00 F0 05 7E 7F 09 01 F7 00 C0 05 00 B0 07 64 00 90 30 64"));
    decoder.seek(1.0);
    EXPECT_EQ(decoder.lines(), (std::vector<std::string>{"start", "reset", "p0 sysex F0 7E 7F 09 01 F7", "pace 6 0.2",
                                                         "p0 C0 05 00", "p0 B0 07 64", "pace 6 0.0"}));
    EXPECT_DOUBLE_EQ(decoder.position(), 1.0);
    decoder.log.clear();
    EXPECT_EQ(decoder.renderAll(), 3u * kRate);
    // The event exactly at the target belongs to playback, not to the summary. Its stamp is 0
    // because seeking synthesized nothing.
    EXPECT_EQ(decoder.lines(true), (std::vector<std::string>{"0 p0 90 3C 64", "48000 p0 80 3C 00"}));

    struct Case {
        double target;
        double position;
        std::uint64_t frames;
    };
    // Song and tail last 2 + 2 = 4 s, so the frames left are (4 - position) * 48000. Targets are
    // clamped to that range, and one that is not a number counts as 0.
    const Case cases[] = {
        {-5.0, 0.0, 4u * kRate}, // as a seek to 0
        {2.0, 2.0, 2u * kRate},  // the end of the song: only the tail
        {3.0, 3.0, 1u * kRate},  // inside the tail
        {4.0, 4.0, 0},           // the very end
        {99.0, 4.0, 0},          // beyond it
        {std::nan(""), 0.0, 4u * kRate},
    };
    for (const Case& c : cases) {
        decoder.seek(c.target);
        EXPECT_DOUBLE_EQ(decoder.position(), c.position) << c.target;
        EXPECT_EQ(decoder.renderAll(), c.frames) << c.target;
    }
    EXPECT_EQ(decoder.startCalls, 1);
}

TEST(SequencedMidiDecoder, SeekSummaryFollowsTheRecorderRules) {
    struct Case {
        const char* label;
        std::string head;
        std::uint32_t ports;
        std::vector<std::string> summary;
    };
    // The expected lines also fix the pacing: each system exclusive message is paced alone, a
    // reset with 0.2 s and others with 0, while a port's short messages share one call of 3 bytes
    // each, so 17 messages give 51. For Roland writes the device number does not count: the 11
    // write replaces the earlier 10 write of the same address and length, and the one with an
    // extra data byte stays beside it.
    const Case cases[] = {
        {"a GM system on forgets everything before it",
         "00 B0 07 64 00 F0 04 41 10 42 F7 00 F0 05 7E 7F 09 01 F7 00 B0 0A 20",
         1,
         {"p0 sysex F0 7E 7F 09 01 F7", "pace 6 0.2", "p0 B0 0A 20", "pace 3 0.0"}},
        {"a GS reset and an XG system on are resets too",
         "00 B0 07 64 00 F0 0A 41 10 42 12 40 00 7F 00 41 F7 00 B1 07 64 00 F0 08 43 10 4C 00 00 7E 00 F7",
         1,
         {"p0 sysex F0 43 10 4C 00 00 7E 00 F7", "pace 9 0.2"}},
        {"one Roland DT1 write per address and length, at its last place",
         "00 F0 0A 41 10 42 12 40 01 30 00 0F F7 00 F0 04 01 02 03 F7 00 F0 0A 41 11 42 12 40 01 30 05 0A F7 "
         "00 F0 0B 41 10 42 12 40 01 30 00 00 0F F7",
         1,
         {"p0 sysex F0 01 02 03 F7", "pace 5 0.0", "p0 sysex F0 41 11 42 12 40 01 30 05 0A F7", "pace 11 0.0",
          "p0 sysex F0 41 10 42 12 40 01 30 00 00 0F F7", "pace 12 0.0"}},
        {"a write before the last reset is gone",
         "00 F0 0A 41 10 42 12 40 01 30 00 0F F7 00 F0 0A 41 10 42 12 40 00 7F 00 41 F7 "
         "00 F0 0A 41 10 42 12 40 01 31 00 0E F7",
         1,
         {"p0 sysex F0 41 10 42 12 40 00 7F 00 41 F7", "pace 11 0.2", "p0 sysex F0 41 10 42 12 40 01 31 00 0E F7",
          "pace 11 0.0"}},
        {"reset all controllers drops modulation, bend and pressure but keeps volume",
         "00 B0 01 40 00 B0 07 64 00 E0 00 50 00 D0 22 00 B0 79 00",
         1,
         {"p0 B0 07 64", "pace 3 0.0"}},
        {"bank, program, controllers, parameters, bend and pressure in that order",
         "00 B0 5B 30 00 D0 11 00 E0 01 02 00 B0 63 01 00 B0 62 08 00 B0 06 20 00 B0 65 00 00 B0 64 00 00 B0 06 0C "
         "00 C0 13 00 B0 20 01 00 B0 00 79 00 B0 0A 40 00 B0 60 01 00 B0 78 00 00 B0 7B 00",
         1,
         {"p0 B0 00 79", "p0 B0 20 01", "p0 C0 13 00", "p0 B0 0A 40", "p0 B0 5B 30", "p0 B0 65 00", "p0 B0 64 00",
          "p0 B0 06 0C", "p0 B0 26 00", "p0 B0 63 01", "p0 B0 62 08", "p0 B0 06 20", "p0 B0 26 00", "p0 B0 65 7F",
          "p0 B0 64 7F", "p0 E0 01 02", "p0 D0 11 00", "pace 51 0.0"}},
        {"data entry on the null parameter is not kept; an LSB alone replays with MSB 0",
         "00 B0 06 10 00 B0 65 00 00 B0 64 01 00 B0 26 05",
         1,
         {"p0 B0 65 00", "p0 B0 64 01", "p0 B0 06 00", "p0 B0 26 05", "p0 B0 65 7F", "p0 B0 64 7F", "pace 18 0.0"}},
        {"one port replays channels 0 to 15 only",
         "00 FF 09 01 'A' 00 B3 07 10 00 FF 09 01 'B' 00 B4 07 20",
         1,
         {"p0 B3 07 10", "pace 3 0.0"}},
        {"two ports replay channels 16 to 31 on port 1",
         "00 FF 09 01 'A' 00 B3 07 10 00 FF 09 01 'B' 00 B4 07 20",
         2,
         {"p0 B3 07 10", "pace 3 0.0", "p1 B4 07 20", "pace 3 0.0"}},
        {"nothing seen, nothing sent", "00 90 30 64 00 80 30 00 00 A0 30 10", 1, {}},
    };
    // Each case opens a new decoder, so nothing seen in one song can leak into the next. The head
    // lies wholly before the target of 1 s, and the note at 1 s is not played, as nothing is
    // rendered.
    for (const Case& c : cases) {
        RecordingDecoder decoder(songWith(c.head), c.ports);
        decoder.seek(1.0);
        // Comes before every summary, even an empty one, because the first seek has to start the
        // synthesizer.
        std::vector<std::string> expected = {"start", "reset"};
        expected.insert(expected.end(), c.summary.begin(), c.summary.end());
        EXPECT_EQ(decoder.lines(), expected) << c.label;
    }
}

// Choosing a song before the start only moves the selection; the first render then starts the
// synthesizer and plays song 1 directly. Once it runs, the same call must send a reset at once,
// without waiting for a render, so that nothing of the old song carries over.
TEST(SequencedMidiDecoder, SongsOfAnXmiFile) {
    RecordingDecoder decoder(test::xmiThreeSongs());
    EXPECT_EQ(decoder.info().subsongCount, 3);
    decoder.selectSubsong(1); // not started yet: no reset
    EXPECT_TRUE(decoder.log.empty());
    EXPECT_EQ(decoder.info().currentSubsong, 1);
    decoder.renderAll();
    EXPECT_EQ(decoder.lines(), (std::vector<std::string>{"start", "p0 C0 01 00", "p0 90 3E 64", "p0 80 3E 00"}));
    decoder.log.clear();
    decoder.selectSubsong(2);
    EXPECT_DOUBLE_EQ(decoder.position(), 0.0);
    EXPECT_EQ(decoder.lines(), (std::vector<std::string>{"reset"}));
}

} // namespace
} // namespace qz
