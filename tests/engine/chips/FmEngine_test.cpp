#include "chips/FmEngine.h"

#include "FmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace qz::chips {
namespace {

using test::rms;
using test::rmsDifference;
using Operator = FmEngine::Operator;

// The YM2608 at its PC-98 clock, whose sample period the envelope tables below are given in.
constexpr double kOpnaRate = 7987200.0 / 144.0;

double milliseconds(int samples) {
    return samples * 1000.0 / kOpnaRate;
}

// One operator at a pitch, full level, the given envelope rates, keyed off.
Operator& prepare(FmEngine& engine, int n, int attack, int release, std::uint8_t totalLevel = 0) {
    Operator& op = engine.channel(0).ops[static_cast<std::size_t>(n)];
    op.multiple = 1;
    op.totalLevel = totalLevel;
    op.attackRate = static_cast<std::uint8_t>(attack);
    op.releaseRate = static_cast<std::uint8_t>(release);
    op.baseIncrement = 1200u << 12; // about 63 Hz at the OPNA's rate
    FmEngine::updateIncrement(op);
    return op;
}

// Samples until the operator's attenuation reaches target, at most limit.
int samplesUntil(FmEngine& engine, const Operator& op, int target, int limit) {
    for (int samples = 1; samples <= limit; ++samples) {
        engine.step();
        if (op.attenuation == target) {
            return samples;
        }
    }
    return -1;
}

TEST(FmEngine, AttackTimesFollowTheChipTable) {
    // Attack register, key code and key scale, and the time from silence to full level in ms.
    struct Row {
        int attack;
        std::uint8_t keyCode;
        std::uint8_t keyScale;
        double ms;
    };
    const Row rows[] = {
        {31, 0, 0, 0.0},     {30, 0, 0, 0.54},  {28, 0, 0, 1.14},   {25, 0, 0, 2.76},  {22, 0, 0, 7.84},
        {20, 0, 0, 15.69},   {16, 0, 0, 62.74}, {10, 0, 0, 501.92}, {10, 31, 3, 2.38}, // key scaling adds the whole key
                                                                                       // code to rate 20
        {10, 31, 0, 287.31}, // and an eighth of it at the lowest key scale: rate 23
    };
    for (const Row& row : rows) {
        FmEngine engine(1);
        Operator& op = prepare(engine, 3, row.attack, 15);
        op.keyCode = row.keyCode;
        op.keyScale = row.keyScale;
        FmEngine::setKey(op, true);
        if (row.ms == 0.0) {
            EXPECT_EQ(op.attenuation, 0) << row.attack;
            continue;
        }
        const int samples = samplesUntil(engine, op, 0, 1000000);
        EXPECT_NEAR(milliseconds(samples), row.ms, row.ms * 0.05 + 0.06) << "attack " << row.attack;
    }
}

TEST(FmEngine, DecayAndReleaseTimesFollowTheChipTable) {
    // Release register, and the time from full level to silence (96 dB) in ms.
    const std::pair<int, double> release[] = {{15, 6.92},  {12, 36.89},  {10, 147.44},
                                              {8, 589.76}, {6, 2359.04}, {4, 9436.15}};
    for (const auto& [rate, ms] : release) {
        FmEngine engine(1);
        Operator& op = prepare(engine, 3, 31, rate);
        FmEngine::setKey(op, true);
        FmEngine::setKey(op, false);
        const int samples = samplesUntil(engine, op, FmEngine::kMaxAttenuation, 1000000);
        EXPECT_NEAR(milliseconds(samples), ms, ms * 0.01 + 0.06) << "release " << rate;
    }
    // A first decay rate of 25 (effective 50) to the bottom, like release 12; the sustain level
    // stops it on the way: level 4 is 12 dB, 128 steps.
    FmEngine engine(1);
    Operator& op = prepare(engine, 3, 31, 0);
    op.decayRate = 25;
    op.sustainLevel = 15;
    FmEngine::setKey(op, true);
    EXPECT_NEAR(milliseconds(samplesUntil(engine, op, 0x3E0, 100000)), 36.89 * 0x3E0 / 1023, 1.0);
    op.sustainLevel = 4;
    FmEngine::setKey(op, false);
    FmEngine::setKey(op, true);
    for (int i = 0; i < 20000; ++i) {
        engine.step();
    }
    EXPECT_EQ(op.egPhase, FmEngine::Phase::Sustain);
    EXPECT_GE(op.attenuation, 128);
    EXPECT_LE(op.attenuation, 128 + 4);
}

TEST(FmEngine, SineTableAndTotalLevel) {
    // Full level peaks at 8191 a quarter period in; each 8 envelope steps (one TL step) is 0.75 dB.
    EXPECT_EQ(FmEngine::sineOutput(255, 0), 8191);
    EXPECT_EQ(FmEngine::sineOutput(256, 0), 8191);
    EXPECT_EQ(FmEngine::sineOutput(768, 0), -8191);
    EXPECT_LT(std::abs(FmEngine::sineOutput(0, 0)), 30);
    for (int tl : {8, 32, 48}) {
        const double db = 20 * std::log10(FmEngine::sineOutput(256, tl * 8) / 8191.0);
        EXPECT_NEAR(db, -0.75 * tl, 0.25) << tl; // the shifts truncate
    }
}

// Each algorithm's carriers: the operators whose output reaches the channel.
const std::set<int> kCarriers[8] = {{3}, {3}, {3}, {3}, {1, 3}, {1, 2, 3}, {1, 2, 3}, {0, 1, 2, 3}};
// Which operators modulate which.
const std::set<std::pair<int, int>> kModulates[8] = {
    {{0, 1}, {1, 2}, {2, 3}},
    {{0, 2}, {1, 2}, {2, 3}},
    {{0, 3}, {1, 2}, {2, 3}},
    {{0, 1}, {1, 3}, {2, 3}},
    {{0, 1}, {2, 3}},
    {{0, 1}, {0, 2}, {0, 3}},
    {{0, 1}},
    {},
};

// Renders channel 0 with algorithm alg, each operator at a different multiple, the listed ones
// sounding at full level and the rest at total level 127.
std::vector<float> renderAlgorithm(int alg, std::set<int> sounding) {
    FmEngine engine(1);
    engine.channel(0).algorithm = static_cast<std::uint8_t>(alg);
    for (int n = 0; n < 4; ++n) {
        Operator& op = prepare(engine, n, 31, 15, sounding.count(n) != 0 ? 0 : 127);
        op.multiple = static_cast<std::uint8_t>(n + 1);
        FmEngine::updateIncrement(op);
        FmEngine::setKey(op, true);
    }
    std::vector<float> out(4000);
    for (float& sample : out) {
        engine.step();
        sample = static_cast<float>(engine.channel(0).output) / 8192.0f;
    }
    return out;
}

TEST(FmEngine, EachAlgorithmSoundsItsCarriersAndModulatesThroughTheOthers) {
    for (int alg = 0; alg < 8; ++alg) {
        const std::set<int>& carriers = kCarriers[alg];
        for (int n = 0; n < 4; ++n) {
            // Alone, an operator is heard exactly when it is a carrier.
            const double alone = rms(renderAlgorithm(alg, {n}));
            if (carriers.count(n) != 0) {
                EXPECT_NEAR(alone, 0.707, 0.01) << "algorithm " << alg << " operator " << n + 1;
            } else {
                EXPECT_EQ(alone, 0.0) << "algorithm " << alg << " operator " << n + 1;
            }
        }
        for (const auto& [modulator, target] : kModulates[alg]) {
            // Muting a modulator changes the timbre of what it feeds...
            std::set<int> all = {0, 1, 2, 3};
            std::set<int> without = all;
            without.erase(modulator);
            EXPECT_GT(rmsDifference(renderAlgorithm(alg, all), renderAlgorithm(alg, without)), 0.05)
                << "algorithm " << alg << " operator " << modulator + 1;
            // ...and a carrier muted silences its path, however its modulators run.
            if (carriers.count(target) != 0) {
                std::set<int> path = {modulator};
                EXPECT_EQ(rms(renderAlgorithm(alg, path)), 0.0) << "algorithm " << alg;
                path.insert(target);
                EXPECT_GT(rms(renderAlgorithm(alg, path)), 0.3) << "algorithm " << alg;
            }
        }
    }
}

TEST(FmEngine, FeedbackAddsHarmonicsToOperatorOne) {
    const std::vector<float> plain = renderAlgorithm(7, {0});
    for (std::uint8_t feedback = 1; feedback <= 7; ++feedback) {
        FmEngine engine(1);
        engine.channel(0).algorithm = 7;
        engine.channel(0).feedback = feedback;
        Operator& op = prepare(engine, 0, 31, 15);
        FmEngine::setKey(op, true);
        std::vector<float> out(plain.size());
        for (float& sample : out) {
            engine.step();
            sample = static_cast<float>(engine.channel(0).output) / 8192.0f;
        }
        EXPECT_GT(rmsDifference(out, plain), feedback >= 4 ? 0.1 : 0.0005) << static_cast<int>(feedback);
    }
}

TEST(FmEngine, DetuneFollowsTheKeyCode) {
    // DT1 3 at the top key code adds 22 steps of the 20-bit phase; DT1 7 takes them away.
    Operator op;
    op.multiple = 1;
    op.baseIncrement = 1000u << 12;
    op.keyCode = 31;
    op.detune = 3;
    FmEngine::updateIncrement(op);
    EXPECT_EQ(op.increment, 1022u << 12);
    op.detune = 7;
    FmEngine::updateIncrement(op);
    EXPECT_EQ(op.increment, 978u << 12);
    op.keyCode = 0;
    op.detune = 1;
    FmEngine::updateIncrement(op);
    EXPECT_EQ(op.increment, 1000u << 12);
    op.multiple = 0; // one half
    FmEngine::updateIncrement(op);
    EXPECT_EQ(op.increment, 500u << 12);
}

} // namespace
} // namespace qz::chips
