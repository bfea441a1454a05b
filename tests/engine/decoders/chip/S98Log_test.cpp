#include "decoders/chip/S98Log.h"

#include "S98Files.h"
#include "core/Decoder.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using s98::readLog;
using test::Bytes;
using test::makeS98;
using test::putLe32;
using test::S98Spec;
using test::S98Stream;
using test::textBytes;

S98Spec oneChip(int version = 3) {
    S98Spec spec;
    spec.version = version;
    spec.devices = {{1, 2000000}};
    spec.stream.write(0, 0, 8, 15).wait(100).end();
    return spec;
}

TEST(S98Log, HeaderTest) {
    const Bytes good = makeS98(oneChip());
    Bytes versionFour = good;
    versionFour[3] = '4';
    Bytes tagAtEnd = good;
    putLe32(tagAtEnd, 16, static_cast<std::uint32_t>(tagAtEnd.size()));
    Bytes dataAtEnd = good;
    putLe32(dataAtEnd, 20, static_cast<std::uint32_t>(dataAtEnd.size()));
    Bytes shortOne = good;
    shortOne.resize(31);
    const struct {
        const char* what;
        const Bytes& bytes;
        bool log;
    } cases[] = {
        {"valid", good, true},
        {"version 4", versionFour, false},
        {"tag at the end", tagAtEnd, false},
        {"data at the end", dataAtEnd, false},
        {"31 bytes", shortOne, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s98::isLogHeader(c.bytes), c.log) << c.what;
        EXPECT_EQ(readLog(c.bytes).has_value(), c.log) << c.what;
    }
}

TEST(S98Log, TickLength) {
    const struct {
        int version;
        std::uint32_t t1;
        std::uint32_t t2;
        double seconds;
    } cases[] = {
        {0, 5, 7, 0.01}, {1, 0, 9, 0.01},      {1, 5, 9, 0.005}, {2, 0, 0, 0.01},
        {3, 0, 0, 0.01}, {3, 1, 60, 1.0 / 60}, {2, 0, 100, 0.1}, {3, 3, 0, 0.003},
    };
    for (const auto& c : cases) {
        S98Spec spec = oneChip(c.version);
        spec.timer1 = c.t1;
        spec.timer2 = c.t2;
        const auto log = readLog(makeS98(spec));
        ASSERT_TRUE(log);
        EXPECT_DOUBLE_EQ(log->tickLength, c.seconds) << c.version << " " << c.t1 << "/" << c.t2;
        EXPECT_DOUBLE_EQ(log->length, 100 * c.seconds) << c.version;
    }
}

TEST(S98Log, DeviceList) {
    const auto devicesOf = [](S98Spec spec) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
        const auto log = readLog(makeS98(spec));
        for (const auto& d : log->devices) {
            list.emplace_back(d.type, d.clock);
        }
        return list;
    };
    using List = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const List opna = {{4, 7987200}};

    S98Spec none = oneChip();
    none.devices = {};
    EXPECT_EQ(devicesOf(none), opna);
    EXPECT_EQ(devicesOf(oneChip(0)), opna);
    EXPECT_EQ(devicesOf(oneChip(1)), opna);

    S98Spec many = oneChip();
    many.devices.assign(70, {15, 1000000});
    many.deviceCount = 100;
    EXPECT_EQ(devicesOf(many).size(), 64u);

    // Version 2 ends its list at the first type 0; version 3 keeps such entries.
    S98Spec v2 = oneChip(2);
    v2.devices = {{1, 2000000}, {0, 0}, {15, 1000000}};
    EXPECT_EQ(devicesOf(v2), (List{{1, 2000000}}));
    S98Spec v3 = oneChip(3);
    v3.devices = {{1, 2000000}, {0, 0}, {15, 1000000}};
    EXPECT_EQ(devicesOf(v3), (List{{1, 2000000}, {0, 0}, {15, 1000000}}));
}

TEST(S98Log, WritesAndWaits) {
    S98Spec spec;
    spec.devices = {{1, 2000000}, {15, 1000000}};
    spec.stream.write(0, 0, 1, 2).write(1, 1, 3, 4).write(5, 0, 1, 1); // device 5 is not in the list
    spec.stream.bytes.insert(spec.stream.bytes.end(), {0xFE, 0x00});   // 2 ticks
    spec.stream.write(0, 0, 5, 6);
    spec.stream.bytes.insert(spec.stream.bytes.end(), {0xFE, 0x80, 0x01, 0xFF}); // 130 ticks, then 1
    spec.stream.write(1, 0, 7, 8);
    spec.stream.bytes.insert(spec.stream.bytes.end(), {0x00, 0x01}); // a write cut short
    auto log = readLog(makeS98(spec));
    ASSERT_TRUE(log);
    const std::vector<std::array<std::uint64_t, 5>> expected = {
        {0, 0, 0, 1, 2}, {0, 1, 1, 3, 4}, {2, 0, 0, 5, 6}, {133, 1, 0, 7, 8}};
    ASSERT_EQ(log->writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& w = log->writes[i];
        EXPECT_EQ((std::array<std::uint64_t, 5>{w.tick, w.device, w.port, w.reg, w.value}), expected[i]) << i;
    }
    EXPECT_DOUBLE_EQ(log->length, 0.133);
    EXPECT_FALSE(log->looped);

    // A wait count cut off by the end of the file uses what is there.
    S98Spec lastByte = oneChip();
    lastByte.stream = {};
    lastByte.stream.wait(10);
    lastByte.stream.bytes.push_back(0xFE);
    EXPECT_DOUBLE_EQ(readLog(makeS98(lastByte))->length, 0.012);
}

// Ticks of 10 ms; the loop point after a first second, the loop one second long.
TEST(S98Log, LoopUnrollsToTenSecondsAfterTheSecondArrival) {
    S98Spec spec;
    spec.timer1 = 10;
    spec.devices = {{1, 2000000}};
    spec.stream.write(0, 0, 8, 15).wait(100).loop().write(0, 0, 9, 15).wait(100).end();
    const auto log = readLog(makeS98(spec));
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->looped);
    EXPECT_DOUBLE_EQ(log->fadeStart, 3.0); // 1 s, then the loop twice
    EXPECT_DOUBLE_EQ(log->length, 13.0);
    // Passes end at 2, 3, ..., 13 s: the writes of 12 passes of the loop, plus the first.
    EXPECT_EQ(log->writes.size(), 13u);
    EXPECT_EQ(log->writes.back().tick, 1200u);

    // A loop point before the data: no loop, the first end marker ends the song.
    Bytes early = makeS98(spec);
    putLe32(early, 24, 16);
    const auto plain = readLog(early);
    EXPECT_FALSE(plain->looped);
    EXPECT_DOUBLE_EQ(plain->length, 2.0);

    // A loop in which no tick passes ends at its first end marker too.
    S98Spec still = spec;
    still.stream = {};
    still.stream.wait(5).loop().write(0, 0, 8, 1).end();
    const auto once = readLog(makeS98(still));
    EXPECT_FALSE(once->looped);
    EXPECT_DOUBLE_EQ(once->length, 0.05);
}

TEST(S98Log, LogTimeStopsAtHalfAnHour) {
    S98Spec spec = oneChip();
    spec.timer1 = 1000; // one second a tick
    spec.stream = {};
    for (int i = 0; i < 40; ++i) {
        spec.stream.write(0, 0, 8, i).wait(50);
    }
    const auto log = readLog(makeS98(spec));
    EXPECT_DOUBLE_EQ(log->length, 1800.0);
    EXPECT_EQ(log->writes.size(), 36u);
}

TEST(S98Log, Tags) {
    const struct {
        int version;
        std::string tag;
        const char* title;
        const char* artist;
    } cases[] = {
        {3, "[S98]title=Foo\r\nARTIST=Bar  \n", "Foo", "Bar"},
        {3, "[S98]\xEF\xBB\xBFtitle=\xE6\x9B\xB2\nartist=a=b \ntitle=Two\n", "Two", "a=b"},
        {3, "[S98]title=\x8B\xC8\n", "\xE6\x9B\xB2", ""}, // Shift-JIS without a byte order mark
        {3, "[S98]no equals\n\n Title =x\n", "", ""},
        {3, "title=Foo", "", ""},
        {2, "[S98]title=Foo", "[S98]title=Foo", ""},
        {1, "\x8B\xC8", "\xE6\x9B\xB2", ""},
    };
    for (const auto& c : cases) {
        S98Spec spec = oneChip(c.version);
        spec.tag = textBytes(c.tag);
        const auto log = readLog(makeS98(spec));
        ASSERT_TRUE(log);
        EXPECT_EQ(log->title, c.title) << c.tag;
        EXPECT_EQ(log->artist, c.artist) << c.tag;
    }
}

// Loops that would unroll without end, or into more memory than any real log needs, stop with a
// reason instead.
TEST(S98Log, HostileLoopsFailQuickly) {
    const auto tiny = [](S98Stream stream) {
        S98Spec spec;
        spec.timer1 = 1;
        spec.timer2 = 0xFFFFFFFF; // 0.23 ns a tick
        spec.devices = {{1, 2000000}};
        spec.stream = std::move(stream);
        return makeS98(spec);
    };
    S98Stream oneTick;
    oneTick.loop().wait(1).end();
    S98Stream manyWaits;
    manyWaits.loop();
    for (int i = 0; i < 1000; ++i) {
        manyWaits.wait(1);
    }
    manyWaits.end();
    S98Stream manyWrites;
    manyWrites.loop();
    for (int i = 0; i < 1000; ++i) {
        manyWrites.write(0, 0, 8, i & 15);
    }
    manyWrites.wait(1).end();
    const struct {
        Bytes bytes;
        std::string message;
    } cases[] = {
        {tiny(oneTick), "il ciclo dell'S98 si ripete più di 100000 volte prima della dissolvenza"},
        {tiny(manyWaits), "S98 troppo lungo da srotolare: più di 67108864 comandi"},
        {tiny(manyWrites), "S98 troppo lungo da srotolare: più di 4194304 scritture"},
    };
    for (const auto& c : cases) {
        try {
            readLog(c.bytes);
            ADD_FAILURE() << c.message;
        } catch (const DecoderError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace qz
