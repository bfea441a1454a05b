/*
 * Checks how a router placed in front of an OPL chip forwards, alters or withholds register
 * traffic. A recording chip sits behind it and turns the calls it receives into lines of text. A
 * test drives the router, takes the lines and compares the whole sequence, so order counts as much
 * as values. Taking empties the record, which is why many tests take once after their set-up, to
 * drop its calls, and again after the step under test.
 */
#include "decoders/midi/RoutedOpl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// Keeps every call that reaches it as one line of text, so that a whole sequence compares at once.
class RecordingOpl : public Copl {
public:
    // The type set here is the one the router is expected to report as its own.
    explicit RecordingOpl(ChipType type = TYPE_OPL2) { currType = type; }

    // The selected bank leads the line, so a write that reached the wrong bank fails the
    // comparison.
    void write(int reg, int val) override {
        log("write " + std::to_string(currChip) + " " + hex(reg) + " " + hex(val));
    }
    void setchip(int n) override {
        // The base class decides whether n becomes currChip. The log holds the number asked for,
        // so a refused 5 still shows up as a call.
        Copl::setchip(n);
        log("setchip " + std::to_string(n));
    }
    void init() override {
        // Set directly, because setchip(0) would add a line of its own to the log.
        currChip = 0;
        log("init");
    }
    void update(short* buffer, int samples) override {
        // One marked sample is enough to show that the caller's own buffer came through the
        // router. The buffer must hold at least one sample.
        buffer[0] = 1234;
        log("update " + std::to_string(samples));
    }

    // The calls since the last take.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

private:
    // Neither padding nor prefix: 0x05 reads "5" in the expected lines.
    static std::string hex(int value) {
        std::ostringstream out;
        out << std::hex << value;
        return out.str();
    }
    void log(std::string call) { calls.push_back(std::move(call)); }

    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

struct RouterTest : ::testing::Test {
    // Must stay above the router: members are built in this order, and the router is handed this
    // chip when it is built.
    RecordingOpl inner;
    RoutedOpl router{inner};
};

TEST_F(RouterTest, ForwardsEverythingWhileNothingIsMuted) {
    router.write(0x20, 0x01);
    router.write(0xB0, 0x31);
    router.write(0xBD, 0x3F);
    router.write(0x43, 0x80);
    router.setchip(1);
    router.write(0xB8, 0x2A);
    short buffer[4] = {};
    router.update(buffer, 2);
    EXPECT_EQ(inner.take(), (Calls{"write 0 20 1", "write 0 b0 31", "write 0 bd 3f", "write 0 43 80", "setchip 1",
                                   "write 1 b8 2a", "update 2"}));
    EXPECT_EQ(buffer[0], 1234);
}

TEST_F(RouterTest, ChipSelectionIsKeptAndPassedOnEvenWhenOutOfRange) {
    router.setchip(1);
    router.setchip(5);
    EXPECT_EQ(router.getchip(), 1);
    router.setchip(-1);
    EXPECT_EQ(router.getchip(), 1);
    EXPECT_EQ(inner.take(), (Calls{"setchip 1", "setchip 5", "setchip -1"}));
}

TEST(RoutedOpl, ReportsTheInnerChipsType) {
    RecordingOpl opl3(Copl::TYPE_OPL3);
    EXPECT_EQ(RoutedOpl(opl3).gettype(), Copl::TYPE_OPL3);
    RecordingOpl opl2;
    EXPECT_EQ(RoutedOpl(opl2).gettype(), Copl::TYPE_OPL2);
}

// Muting clears the key-on bit 0x20, so 0x35 becomes 0x15, and sets the six low level bits, so
// 0x92 keeps its 0x80 and becomes 0xBF.
TEST_F(RouterTest, MutedChannelIsKeyedOffAtFullAttenuation) {
    router.setMuted(4, true);
    // setMuted resends the channel's registers by itself; dropping those lines leaves only the
    // writes below to compare.
    inner.take();
    router.write(0xB4, 0x35);        // key on: the block and frequency bits stay
    router.write(0x40 + 0x09, 0x92); // channel 4's modulator: key scale bits stay
    router.write(0x40 + 0x0C, 0x00); // its carrier
    router.write(0xB3, 0x35);        // channel 3 plays on
    router.write(0x40 + 0x08, 0x12); // channel 3's modulator
    EXPECT_EQ(inner.take(),
              (Calls{"write 0 b4 15", "write 0 49 bf", "write 0 4c 3f", "write 0 b3 35", "write 0 48 12"}));
}

// Operators sit at offsets 0x00-0x05, 0x08-0x0D and 0x10-0x15, so these four addresses fall in the
// gaps. With every channel muted, a gap mapped to any channel by mistake would turn the 5 into 3f.
TEST_F(RouterTest, LevelRegistersOfNoOperatorPassUnchanged) {
    for (int channel = 0; channel < RoutedOpl::kChannels; ++channel) {
        router.setMuted(channel, true);
    }
    inner.take();
    for (const int reg : {0x46, 0x47, 0x4E, 0x4F}) {
        router.write(reg, 0x05);
    }
    EXPECT_EQ(inner.take(), (Calls{"write 0 46 5", "write 0 47 5", "write 0 4e 5", "write 0 4f 5"}));
}

TEST_F(RouterTest, MutedRhythmChannelsSilenceTheirOwnDrums) {
    const struct {
        std::vector<int> muted;
        const char* forwarded; // of 0xBD written as 0x3F on the first bank
    } cases[] = {
        {{6}, "write 0 bd 2f"},     // bass drum
        {{7}, "write 0 bd 36"},     // snare drum and hi-hat
        {{8}, "write 0 bd 39"},     // tom-tom and top cymbal
        {{6, 8}, "write 0 bd 29"},  // only snare drum and hi-hat left
        {{5, 15}, "write 0 bd 3f"}, // no rhythm channel of this bank
    };
    // A new pair for each case keeps mutes from adding up. 0x3F is rhythm mode, 0x20, plus five
    // drum bits: channel 6 owns 0x10, channel 7 owns 0x08 and 0x01, channel 8 owns 0x04 and 0x02.
    // Muting 6 and 8 thus takes away 0x16 and leaves 0x29.
    for (const auto& c : cases) {
        RecordingOpl opl;
        RoutedOpl routed(opl);
        for (const int channel : c.muted) {
            routed.setMuted(channel, true);
        }
        opl.take();
        routed.write(0xBD, 0x3F);
        EXPECT_EQ(opl.take(), Calls{c.forwarded}) << c.muted.front();
    }
}

// Channel 17 is 9 + 8, the last of the second bank, with its carrier at offset 0x15. The same 0xB8
// write on the first bank belongs to channel 8 and keeps its key-on bit.
TEST_F(RouterTest, SecondBankCountsFromChannelNine) {
    router.setMuted(17, true);
    router.setchip(1);
    inner.take();
    router.write(0xB8, 0x31);
    router.write(0xBD, 0x3F);
    router.write(0x40 + 0x15, 0x00);
    router.setchip(0);
    router.write(0xB8, 0x31);
    EXPECT_EQ(inner.take(), (Calls{"write 1 b8 11", "write 1 bd 39", "write 1 55 3f", "setchip 0", "write 0 b8 31"}));
}

// Channel 16 is 9 + 7, so its registers are 0xB7 and the levels at offsets 0x11 and 0x14 of the
// second bank. The resend selects that bank, sends key-on, rhythm and both levels, then selects
// the player's bank again, even if it never changed.
TEST_F(RouterTest, MuteChangeResendsTheChannelsRegistersAtOnce) {
    router.setchip(1);
    router.write(0xB7, 0x2C);
    router.write(0xBD, 0x3F);
    router.write(0x40 + 0x11, 0x4A);
    router.write(0x40 + 0x14, 0x03);
    inner.take();

    router.setMuted(16, true);
    EXPECT_EQ(inner.take(),
              (Calls{"setchip 1", "write 1 b7 c", "write 1 bd 36", "write 1 51 7f", "write 1 54 3f", "setchip 1"}));
    // The player's own values come back, not the silenced ones that reached the chip.
    router.setMuted(16, false);
    EXPECT_EQ(inner.take(),
              (Calls{"setchip 1", "write 1 b7 2c", "write 1 bd 3f", "write 1 51 4a", "write 1 54 3", "setchip 1"}));
}

// The first "setchip 1" is the test's own call. The router must end on bank 1, or the player's
// next write would land on bank 0. The levels were never written, so they count as 0 and go out as
// 3f.
TEST_F(RouterTest, MuteChangeOnTheOtherBankRestoresTheSelectedOne) {
    router.write(0xB2, 0x31);
    inner.take();
    router.setchip(1);
    router.setMuted(2, true);
    EXPECT_EQ(inner.take(),
              (Calls{"setchip 1", "setchip 0", "write 0 b2 11", "write 0 42 3f", "write 0 45 3f", "setchip 1"}));
}

TEST_F(RouterTest, MelodicChannelLeavesTheRhythmRegisterAlone) {
    router.write(0xBD, 0x3F);
    inner.take();
    router.setMuted(0, true);
    EXPECT_EQ(inner.take(), (Calls{"setchip 0", "write 0 b0 0", "write 0 40 3f", "write 0 43 3f", "setchip 0"}));
}

TEST_F(RouterTest, InitResetsTheChipAndShadowsButKeepsMutes) {
    router.setchip(1);
    router.write(0xB1, 0x31);
    router.setMuted(9, true);
    inner.take();
    router.init();
    EXPECT_EQ(router.getchip(), 0);
    EXPECT_EQ(inner.take(), Calls{"init"});

    router.write(0xB0, 0x31);
    router.setchip(1);
    router.write(0xB0, 0x31);
    EXPECT_EQ(inner.take(), (Calls{"write 0 b0 31", "setchip 1", "write 1 b0 11"}));
    router.setchip(0);
    inner.take();
    // A surviving shadow of 0x31 would go out as 11, so the 0 shows that it is gone.
    router.setMuted(10, true); // shadowed before init: cleared
    EXPECT_EQ(inner.take(), (Calls{"setchip 1", "write 1 b1 0", "write 1 41 3f", "write 1 44 3f", "setchip 0"}));
}

// The five key-ons are 0xB0 twice, since a repeat without a key off counts again, 0xBD with 0x31
// once, and 0xB3 and 0xBD on the second bank. Those last two mark channels 9 + 3 = 12 and 9 + 8 =
// 17.
TEST_F(RouterTest, ListingCountsKeyOnsAndForwardsNothing) {
    router.listing = true;
    router.write(0x20, 0x01);
    router.write(0xB0, 0x11); // key off
    router.write(0xB0, 0x31);
    router.write(0xB0, 0x31);
    router.write(0xB9, 0x31); // no channel register
    router.write(0xBD, 0x20); // rhythm mode, no drum struck
    router.write(0xBD, 0x11); // drums without rhythm mode
    router.write(0xBD, 0x31); // bass drum and hi-hat: one key-on
    router.setchip(1);
    router.write(0xB3, 0x20);
    router.write(0xBD, 0x22); // top cymbal of the second bank
    router.init();
    short buffer[2] = {};
    router.update(buffer, 1);

    EXPECT_EQ(inner.take(), (Calls{"setchip 1", "update 1"}));
    // init put the router's own selection back to 0, although no "init" line reached the chip.
    EXPECT_EQ(router.getchip(), 0);
    EXPECT_EQ(router.keyOnCount, 5);
    std::vector<int> used;
    std::vector<int> rhythm;
    for (int channel = 0; channel < RoutedOpl::kChannels; ++channel) {
        if (router.used[channel]) {
            used.push_back(channel);
        }
        if (router.rhythm[channel]) {
            rhythm.push_back(channel);
        }
    }
    EXPECT_EQ(used, (std::vector<int>{0, 6, 7, 12, 17}));
    EXPECT_EQ(rhythm, (std::vector<int>{6, 7, 17}));
}

TEST_F(RouterTest, ListingNeitherShadowsNorClearsShadows) {
    router.write(0xB5, 0x31);
    router.listing = true;
    router.write(0xB5, 0x2F);
    router.init();
    router.listing = false;
    inner.take();
    // Channel 5 is not muted, but the call still resends its registers, which makes the shadow
    // visible: 31 is the value from before listing, neither the listed 2f nor a cleared 0.
    router.setMuted(5, false);
    EXPECT_EQ(inner.take(), (Calls{"setchip 0", "write 0 b5 31", "write 0 4a 0", "write 0 4d 0", "setchip 0"}));
}

} // namespace
} // namespace qz
