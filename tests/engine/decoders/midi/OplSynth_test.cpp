#include "decoders/midi/OplSynth.h"

#include "support/Pitch.h"

#include <adplug/nemuopl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace qz {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Write {
    int chip;
    int set; // register set chosen with setchip
    int reg;
    int value;
};

// Writes go to a log shared by all chips; update() only counts, so rendering costs nothing.
class RecordingOpl : public Copl {
public:
    RecordingOpl(std::vector<Write>& writes, std::vector<int>& updates, int index)
        : log(&writes), counts(&updates), chip(index) {}
    void write(int reg, int val) override { log->push_back({chip, currChip, reg, val}); }
    void init() override { currChip = 0; }
    void update(short* buf, int samples) override {
        std::fill(buf, buf + 2 * samples, short(0));
        ++(*counts)[static_cast<std::size_t>(chip)];
    }

private:
    std::vector<Write>* log;
    std::vector<int>* counts;
    int chip;
};

// A GENMIDI lump whose 175 instruments all play one plain FM voice with a quick release; edit
// changes an instrument's 36 bytes.
Bytes bankLump(const std::function<void(std::size_t, std::uint8_t*)>& edit = {}) {
    Bytes lump = {'#', 'O', 'P', 'L', '_', 'I', 'I', '#'};
    for (std::size_t i = 0; i < 175; ++i) {
        Bytes instrument = {0x00, 0x00, 128,  0,                      // flags, fine tune, fixed note
                            0x21, 0xF2, 0x4F, 0x01, 0x40, 0x10,       // modulator
                            0x08,                                     // feedback 4, FM connection
                            0x01, 0xF1, 0x2F, 0x02, 0x80, 0x00, 0x00, // carrier, unused byte
                            0x00, 0x00};                              // note offset
        instrument.resize(36, 0);
        if (edit) {
            edit(i, instrument.data());
        }
        lump.insert(lump.end(), instrument.begin(), instrument.end());
    }
    return lump;
}

// The 0xB0 to 0xB8 registers keep the key bit; frequencies are read back from A0 and B0.
class OplSynthTest : public testing::Test {
protected:
    void build(const Bytes& lump, int chipCount = 2) {
        bank = std::make_unique<GenMidiBank>(lump);
        std::vector<std::unique_ptr<Copl>> chips;
        updates.assign(static_cast<std::size_t>(chipCount), 0);
        for (int i = 0; i < chipCount; ++i) {
            chips.push_back(std::make_unique<RecordingOpl>(writes, updates, i));
        }
        synth = std::make_unique<OplSynth>(*bank, std::move(chips), 48000);
        writes.clear();
    }

    void send(int status, int data1, int data2 = 0) {
        synth->message(static_cast<std::uint32_t>(status | data1 << 8 | data2 << 16));
    }

    // The last value written to each register, as the chips hold them.
    std::map<std::tuple<int, int, int>, int> registers() const {
        std::map<std::tuple<int, int, int>, int> state;
        for (const Write& w : writes) {
            state[{w.chip, w.set, w.reg}] = w.value;
        }
        return state;
    }

    // Voice v is chip v / 18, register set v % 18 / 9, channel v % 9.
    int reg(int voice, int base) const {
        const auto state = registers();
        const auto found = state.find({voice / 18, voice % 18 / 9, base + voice % 9});
        return found == state.end() ? -1 : found->second;
    }
    bool keyedOn(int voice) const {
        const int b0 = reg(voice, 0xB0);
        return b0 >= 0 && (b0 & 0x20) != 0;
    }
    double frequency(int voice) const {
        const int b0 = reg(voice, 0xB0);
        const int fnum = (b0 & 0x03) << 8 | reg(voice, 0xA0);
        return fnum * 49716.0 / std::exp2(20 - (b0 >> 2 & 0x07));
    }
    std::vector<int> keyedVoices() const {
        std::vector<int> on;
        for (int v = 0; v < static_cast<int>(updates.size()) * 18; ++v) {
            if (keyedOn(v)) {
                on.push_back(v);
            }
        }
        return on;
    }
    int keyOnWrites() const {
        int count = 0;
        for (const Write& w : writes) {
            count += w.reg >= 0xB0 && w.reg <= 0xB8 && (w.value & 0x20) != 0 ? 1 : 0;
        }
        return count;
    }
    void render(double seconds) {
        std::vector<float> out(2 * static_cast<std::size_t>(seconds * 48000));
        synth->render(out.data(), out.size() / 2);
    }

    static double midiHz(double note) { return 440.0 * std::exp2((note - 69) / 12); }
    // GENMIDI banks count on a driver whose key 0 sounds as the standard key 12: a key of an instrument
    // with no note offset sounds an octave above its General MIDI pitch.
    static double bankHz(double key) { return midiHz(key + 12); }

    std::vector<Write> writes;
    std::vector<int> updates;
    std::unique_ptr<GenMidiBank> bank;
    std::unique_ptr<OplSynth> synth;
};

MATCHER_P(NearHz, hz, "") {
    return std::abs(arg / hz - 1) < 0.003;
}

TEST_F(OplSynthTest, NoteOnWritesTheInstrumentAndItsNote) {
    build(bankLump([](std::size_t i, std::uint8_t* p) {
        if (i == 5) {
            const std::uint8_t voice[] = {0x31, 0xA2, 0x53, 0x02, 0x80, 0x1A, 0x0B, 0x12, 0xB4, 0x65, 0x03, 0x40, 0x05};
            std::copy(std::begin(voice), std::end(voice), p + 4);
            p[18] = static_cast<std::uint8_t>(-12); // an octave down: the key's own pitch
            p[19] = 0xFF;
        }
    }));
    send(0xC3, 5);
    send(0x93, 60, 127);
    ASSERT_EQ(keyedVoices(), std::vector<int>{0});
    const std::pair<int, int> expected[] = {
        {0x20, 0x31}, {0x60, 0xA2}, {0x80, 0x53}, {0xE0, 0x02}, {0x23, 0x12}, {0x63, 0xB4}, {0x83, 0x65}, {0xE3, 0x03},
    };
    for (const auto& [r, value] : expected) {
        EXPECT_EQ(reg(0, r), value) << std::hex << r;
    }
    const int modulator = reg(0, 0x40);
    const int carrier = reg(0, 0x43);
    EXPECT_EQ(modulator & 0xC0, 0x80);
    EXPECT_EQ(carrier & 0xC0, 0x40);
    EXPECT_GT(modulator & 0x3F, 0x1A); // volume 100 of 127 lowers both operators of an additive voice
    EXPECT_GT(carrier & 0x3F, 0x05);
    EXPECT_EQ(reg(0, 0xC0), 0x0B | 0x30); // centred: both outputs
    EXPECT_THAT(frequency(0), NearHz(midiHz(60)));

    // Full volume leaves the levels as the bank has them; in FM connection the modulator is never touched.
    build(bankLump());
    send(0xB0, 7, 127);
    send(0x90, 69, 127);
    EXPECT_EQ(reg(0, 0x40), 0x50);
    EXPECT_EQ(reg(0, 0x43), 0x80);
    EXPECT_THAT(frequency(0), NearHz(bankHz(69)));
    send(0xB0, 7, 0);
    EXPECT_EQ(reg(0, 0x40), 0x50);
    EXPECT_EQ(reg(0, 0x43), 0x80 | 0x3F);
}

TEST_F(OplSynthTest, PitchBendFollowsTheRegisteredRange) {
    build(bankLump());
    send(0x91, 69, 100);
    send(0xE1, 0x7F, 0x7F); // the highest bend: two semitones by default
    EXPECT_THAT(frequency(0), NearHz(bankHz(71)));
    send(0xE1, 0x00, 0x00);
    EXPECT_THAT(frequency(0), NearHz(bankHz(67)));
    for (const auto& [number, value] : {std::pair{101, 0}, {100, 0}, {6, 12}, {38, 0}, {101, 127}, {100, 127}}) {
        send(0xB1, number, value);
    }
    EXPECT_THAT(frequency(0), NearHz(bankHz(57)));
    send(0xE1, 0x00, 0x60); // 12288: half way up
    EXPECT_THAT(frequency(0), NearHz(bankHz(75)));
    send(0xB1, 6, 24); // no parameter selected any more
    EXPECT_THAT(frequency(0), NearHz(bankHz(75)));
    send(0xB1, 121, 0); // reset controllers centres the bend
    EXPECT_THAT(frequency(0), NearHz(bankHz(69)));
    EXPECT_TRUE(keyedOn(0));
}

TEST_F(OplSynthTest, DrumKeysPlayTheirOwnInstrument) {
    build(bankLump([](std::size_t i, std::uint8_t* p) {
        if (i == 128 + 36 - 35) { // bass drum 1: fixed note 40
            p[0] = 0x01;
            p[3] = 40;
            p[4] = 0x3C;
        }
        if (i == 128 + 38 - 35) { // acoustic snare: plays the key itself
            p[4] = 0x3E;
        }
    }));
    send(0xC9, 20); // the drum channel ignores programs
    send(0x99, 36, 100);
    EXPECT_EQ(reg(0, 0x20), 0x3C);
    EXPECT_THAT(frequency(0), NearHz(bankHz(40)));
    send(0x99, 38, 100);
    EXPECT_EQ(reg(1, 0x20), 0x3E);
    EXPECT_THAT(frequency(1), NearHz(bankHz(38)));
    writes.clear();
    send(0x99, 34, 100); // below the drum keys
    send(0x99, 82, 100); // above them
    EXPECT_EQ(keyOnWrites(), 0);
    // The same key on a melodic channel is a note of its program.
    send(0x92, 36, 100);
    EXPECT_EQ(reg(2, 0x20), 0x21);
    EXPECT_THAT(frequency(2), NearHz(bankHz(36)));
}

TEST_F(OplSynthTest, DoubleVoiceKeysTwoDetunedChannels) {
    build(bankLump([](std::size_t i, std::uint8_t* p) {
        if (i == 0) {
            p[0] = 0x04;
            p[2] = 128 + 32; // half a semitone up
            std::copy(p + 4, p + 20, p + 20);
            p[20] = 0x27;
        }
    }));
    send(0x90, 60, 100);
    ASSERT_EQ(keyedVoices(), (std::vector<int>{0, 1}));
    EXPECT_EQ(reg(0, 0x20), 0x21);
    EXPECT_EQ(reg(1, 0x20), 0x27);
    EXPECT_THAT(frequency(0), NearHz(bankHz(60)));
    EXPECT_THAT(frequency(1), NearHz(bankHz(60.5)));
    send(0x80, 60);
    EXPECT_TRUE(keyedVoices().empty());
}

TEST_F(OplSynthTest, StealingTakesTheOldestReleasedVoiceThenTheOldestSounding) {
    // A release of rate 1 lasts about 40 s, so released voices stay busy.
    build(bankLump([](std::size_t, std::uint8_t* p) { p[13] = 0x21; }), 1);
    for (int key = 40; key < 58; ++key) {
        send(0x90, key, 100);
    }
    ASSERT_EQ(keyedVoices().size(), 18u);
    send(0x80, 45); // voice 5
    send(0x80, 43); // voice 3
    send(0x90, 70, 100);
    EXPECT_THAT(frequency(5), NearHz(bankHz(70)));
    send(0x90, 71, 100);
    EXPECT_THAT(frequency(3), NearHz(bankHz(71)));
    const std::size_t before = writes.size();
    send(0x90, 72, 100); // nothing released: the first note gives way, its key dropped first
    EXPECT_THAT(frequency(0), NearHz(bankHz(72)));
    ASSERT_GT(writes.size(), before);
    EXPECT_EQ(writes[before].reg, 0xB0);
    EXPECT_EQ(writes[before].value & 0x20, 0);
    EXPECT_EQ(keyedVoices().size(), 18u);
}

TEST_F(OplSynthTest, VoiceIsFreeAgainOnceItsReleaseIsOver) {
    build(bankLump()); // release rate 15: a few milliseconds
    send(0x90, 60, 100);
    send(0x90, 62, 100);
    send(0x80, 60);
    send(0x90, 64, 100); // voice 0 still rings: a fresh one
    EXPECT_EQ(keyedVoices(), (std::vector<int>{1, 2}));
    render(0.2);
    send(0x90, 65, 100); // voice 0 is silent now, and lower than any other free one
    EXPECT_EQ(keyedVoices(), (std::vector<int>{0, 1, 2}));
}

TEST_F(OplSynthTest, FadedReleaseGivesWayBeforeAnotherChipWakes) {
    // Release rate 5: 24 dB down after about 0.6 s, silent only after about 2 s.
    build(bankLump([](std::size_t, std::uint8_t* p) { p[13] = 0x25; }));
    for (int key = 40; key < 58; ++key) {
        send(0x90, key, 127);
    }
    send(0xB0, 7, 127);
    send(0x80, 40);
    send(0x90, 60, 127); // voice 0 still rings loud: the second chip wakes
    EXPECT_THAT(frequency(18), NearHz(bankHz(60)));
    render(1.0);
    send(0x90, 61, 127); // voice 0 has faded: it plays rather than another of the second chip
    EXPECT_THAT(frequency(0), NearHz(bankHz(61)));
    EXPECT_EQ(keyedVoices().size(), 18u + 1u);
}

TEST_F(OplSynthTest, DisabledChannelWritesNoNoteOn) {
    build(bankLump([](std::size_t, std::uint8_t* p) { p[13] = 0x21; }));
    send(0x92, 60, 100);
    synth->setChannelEnabled(2, false);
    EXPECT_TRUE(keyedVoices().empty());
    EXPECT_EQ(reg(0, 0x83), 0x2F); // cut short, not left to ring
    writes.clear();
    send(0x92, 64, 100);
    send(0x92, 60, 100);
    EXPECT_TRUE(writes.empty());
    send(0x93, 60, 100); // other channels play on
    EXPECT_EQ(keyOnWrites(), 1);
    synth->setChannelEnabled(2, true);
    send(0x92, 67, 100);
    EXPECT_EQ(keyOnWrites(), 2);
    synth->reset(); // enables survive a reset
    synth->setChannelEnabled(4, false);
    synth->reset();
    writes.clear();
    send(0x94, 60, 100);
    EXPECT_TRUE(writes.empty());
}

TEST_F(OplSynthTest, SustainHoldsReleasedNotesUntilThePedalLifts) {
    build(bankLump());
    send(0xB0, 64, 127);
    send(0x90, 60, 100);
    send(0x90, 64, 100);
    send(0x80, 60);
    send(0x80, 64);
    EXPECT_EQ(keyedVoices(), (std::vector<int>{0, 1}));
    send(0x90, 67, 100);
    send(0xB0, 64, 0);
    EXPECT_EQ(keyedVoices(), std::vector<int>{2}); // only the key still pressed
    send(0xB0, 64, 127);
    send(0xB0, 123, 0); // all notes off under the pedal: held too
    EXPECT_EQ(keyedVoices(), std::vector<int>{2});
    send(0xB0, 121, 0); // reset controllers lifts the pedal
    EXPECT_TRUE(keyedVoices().empty());
}

TEST_F(OplSynthTest, PanPicksTheOutputs) {
    build(bankLump());
    send(0xB0, 10, 0);
    send(0x90, 60, 100);
    EXPECT_EQ(reg(0, 0xC0), 0x08 | 0x10);
    send(0xB0, 10, 127);
    EXPECT_EQ(reg(0, 0xC0), 0x08 | 0x20);
    send(0xB0, 10, 64);
    EXPECT_EQ(reg(0, 0xC0), 0x08 | 0x30);
}

TEST_F(OplSynthTest, ResetPutsEveryChipInOpl3ModeAndIdleChipsAreNotRun) {
    build(bankLump(), 4);
    synth->reset();
    int enables = 0;
    for (const Write& w : writes) {
        enables += w.set == 1 && w.reg == 0x05 && w.value == 1 ? 1 : 0;
    }
    EXPECT_EQ(enables, 4);
    render(0.1);
    EXPECT_EQ(updates, (std::vector<int>{0, 0, 0, 0}));
    send(0x90, 60, 100);
    render(0.1);
    EXPECT_GT(updates[0], 0);
    EXPECT_EQ(updates[1] + updates[2] + updates[3], 0);
    send(0x80, 60);
    render(1.0);
    const int afterRelease = updates[0];
    render(0.1);
    EXPECT_EQ(updates[0], afterRelease);
}

// The emulated chip, with its writes kept so that the frequency it was given can be read back.
class ListenedOpl : public CNemuopl {
public:
    ListenedOpl(int rate, std::vector<Write>& writes) : CNemuopl(rate), log(&writes) {}
    void write(int reg, int val) override {
        log->push_back({0, currChip, reg, val});
        CNemuopl::write(reg, val);
    }

private:
    std::vector<Write>* log;
};

// A sine carrier alone (its modulator silent, both multipliers 1) sounds at the frequency the YMF262
// data sheet gives for the F-Number and Block of its channel, f = F-Number x 49716 / 2^(20 - Block),
// from the lowest block to the highest; and that is the General MIDI pitch of the key when the
// instrument's note offset is the octave down that GENMIDI banks use.
TEST_F(OplSynthTest, ChipSoundsAtTheDataSheetFrequencyOfItsRegisters) {
    bank = std::make_unique<GenMidiBank>(bankLump([](std::size_t, std::uint8_t* p) {
        const std::uint8_t voice[] = {0x21, 0xF0, 0x0F, 0x00, 0x00, 0x3F, 0x00, 0x21, 0xF0, 0x0F, 0x00, 0x00, 0x00};
        std::copy(std::begin(voice), std::end(voice), p + 4);
        p[18] = static_cast<std::uint8_t>(-12);
        p[19] = 0xFF;
    }));
    const struct {
        std::int32_t rate;
        int key;
    } cases[] = {{44100, 23}, {48000, 38}, {44100, 50}, {48000, 60},  {44100, 66}, {48000, 71},
                 {44100, 76}, {48000, 88}, {44100, 97}, {48000, 104}, {44100, 113}};
    std::set<int> blocks;
    for (const auto& c : cases) {
        writes.clear();
        std::vector<std::unique_ptr<Copl>> chips;
        chips.push_back(std::make_unique<ListenedOpl>(c.rate, writes));
        OplSynth chip(*bank, std::move(chips), c.rate);
        chip.message(0x90 | static_cast<std::uint32_t>(c.key) << 8 | 127u << 16);
        std::vector<float> out(2 * static_cast<std::size_t>(c.rate / 2));
        chip.render(out.data(), out.size() / 2);

        const int b0 = reg(0, 0xB0);
        const int fnum = (b0 & 0x03) << 8 | reg(0, 0xA0);
        const int block = b0 >> 2 & 0x07;
        blocks.insert(block);
        const double dataSheet = fnum * 49716.0 / std::exp2(20 - block);
        const double heard = test::peakFrequency(out, c.rate, 20, c.rate / 2.0, static_cast<std::size_t>(c.rate / 10));
        EXPECT_NEAR(test::cents(heard, dataSheet), 0.0, 3.0) << c.key << " at " << c.rate << " Hz";
        EXPECT_NEAR(test::cents(heard, midiHz(c.key)), 0.0, 5.0) << c.key;
    }
    EXPECT_EQ(blocks.size(), 8u) << "the keys reach every block";
}

TEST(GenMidiBank, RefusesWhatIsNotABank) {
    const Bytes good = bankLump();
    EXPECT_THROW(GenMidiBank(Bytes(good.begin(), good.end() - 1)), std::runtime_error);
    Bytes wrong = good;
    wrong[1] = 'X';
    EXPECT_THROW(GenMidiBank{wrong}, std::runtime_error);
    EXPECT_THROW(GenMidiBank{Bytes{}}, std::runtime_error);
    const GenMidiBank bank(good);
    EXPECT_EQ(bank.drum(34), nullptr);
    EXPECT_NE(bank.drum(81), nullptr);
    EXPECT_EQ(bank.drum(82), nullptr);
}

} // namespace
} // namespace qz
