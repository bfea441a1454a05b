#pragma once

// Makes MDX songs and PDX banks for the tests, byte by byte.
#include "ChipTestSupport.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qz::test {

inline constexpr double kOpmRate = 62500.0; // 4 MHz / 64
inline constexpr int kTempo = 200;          // the driver's tempo until a song sets one

// Seconds of `ticks` ticks of timer B at a tempo: 1024 × (256 - tempo) clocks of 4 MHz each.
inline double tickSeconds(double ticks, int tempo = kTempo) {
    return ticks * 1024.0 * (256 - tempo) / 4000000.0;
}

// The pitch of note byte 0x80 + n on the X68000's YM2151: its note codes are made for 3.579545 MHz,
// and at 4 MHz each sounds nearly two semitones higher, so n = 54 (o4a) is the G of that table.
inline double notePitch(double n) {
    return 440.0 * 4000000.0 / 3579545.0 * std::exp2((n - 56) / 12.0);
}

// One track's commands.
struct MdxTrack {
    Bytes bytes;
    std::vector<std::size_t> repeats; // bodies of the open repeats
    std::vector<std::size_t> escapes; // escape offsets to patch at the repeat's end
    std::size_t loopAt = 0;
    bool looping = false;

    MdxTrack& put(std::initializer_list<int> values) {
        for (int v : values) {
            bytes.push_back(static_cast<std::uint8_t>(v));
        }
        return *this;
    }
    MdxTrack& word(int value) { return put({(value >> 8) & 0xFF, value & 0xFF}); }
    MdxTrack& note(int n, int ticks) { return put({0x80 + n, ticks - 1}); }
    MdxTrack& rest(int ticks) { return put({ticks - 1}); }
    MdxTrack& tempo(int value) { return put({0xFF, value}); }
    MdxTrack& voice(int id) { return put({0xFD, id}); }
    MdxTrack& volume(int v) { return put({0xFB, v}); }
    MdxTrack& pan(int p) { return put({0xFC, p}); }
    MdxTrack& detune(int d) { return put({0xF3}).word(d); }
    MdxTrack& portamento(int p) { return put({0xF2}).word(p); }
    MdxTrack& keyOnDelay(int k) { return put({0xF0, k}); }
    MdxTrack& tie() { return put({0xF7}); }
    MdxTrack& syncSend(int track) { return put({0xEF, track}); }
    MdxTrack& syncWait() { return put({0xEE}); }
    MdxTrack& frequency(int f) { return put({0xED, f}); }
    MdxTrack& pitchLfo(int waveform, int quarter, int amplitude) {
        return put({0xEC, waveform}).word(quarter).word(amplitude);
    }
    MdxTrack& repeatStart(int count) {
        put({0xF6, count, 0});
        repeats.push_back(bytes.size());
        escapes.push_back(0);
        return *this;
    }
    MdxTrack& repeatEscape() {
        put({0xF4, 0, 0});
        escapes.back() = bytes.size();
        return *this;
    }
    MdxTrack& repeatEnd() {
        put({0xF5, 0, 0});
        const auto back = static_cast<int>(repeats.back()) - static_cast<int>(bytes.size());
        putBe16(bytes, bytes.size() - 2, static_cast<std::uint32_t>(back & 0xFFFF));
        if (escapes.back() != 0) {
            putBe16(bytes, escapes.back() - 2, static_cast<std::uint32_t>(bytes.size() - escapes.back()));
        }
        repeats.pop_back();
        escapes.pop_back();
        return *this;
    }
    MdxTrack& loopPoint() {
        loopAt = bytes.size();
        looping = true;
        return *this;
    }
    // Back to the loop point, or the end when there is none.
    MdxTrack& end() {
        put({0xF1, 0, 0});
        if (looping) {
            const auto back = static_cast<int>(loopAt) - static_cast<int>(bytes.size());
            putBe16(bytes, bytes.size() - 2, static_cast<std::uint32_t>(back & 0xFFFF));
        }
        return *this;
    }
};

// A voice record whose only sound is operator C2 as a sine at full level (algorithm 7, the other
// three operators at total level 127), sharp attack, release of rate 15.
inline std::array<std::uint8_t, 27> sineVoice(int id) {
    std::array<std::uint8_t, 27> v{};
    v[0] = static_cast<std::uint8_t>(id);
    v[1] = 7;    // feedback 0, algorithm 7
    v[2] = 0x0F; // all four slots keyed
    for (int op = 0; op < 4; ++op) {
        v[3 + op] = 1;                 // DT1 0, MUL 1
        v[7 + op] = op == 3 ? 0 : 127; // TL
        v[11 + op] = 31;               // KS 0, AR 31
        v[23 + op] = 0x0F;             // D1L 0, RR 15
    }
    return v;
}

struct MdxSpec {
    std::string title = "Test";
    std::string pdx;
    std::vector<MdxTrack> tracks = std::vector<MdxTrack>(9); // 9, or 16 for PCM8
    std::vector<std::array<std::uint8_t, 27>> voices = {sineVoice(1)};
};

inline Bytes makeMdx(const MdxSpec& spec) {
    Bytes out(spec.title.begin(), spec.title.end());
    out.insert(out.end(), {0x0D, 0x0A, 0x1A});
    out.insert(out.end(), spec.pdx.begin(), spec.pdx.end());
    out.push_back(0);
    const std::size_t body = out.size();
    out.resize(body + 2 + 2 * spec.tracks.size());
    std::size_t at = out.size();
    for (std::size_t t = 0; t < spec.tracks.size(); ++t) {
        Bytes track = spec.tracks[t].bytes;
        if (t == 0 && spec.tracks.size() == 16) {
            track.insert(track.begin(), 0xE8);
        }
        if (track.empty() || (track.size() < 3 || track[track.size() - 3] != 0xF1)) {
            track.insert(track.end(), {0xF1, 0, 0});
        }
        putBe16(out, body + 2 + 2 * t, static_cast<std::uint32_t>(at - body));
        out.insert(out.end(), track.begin(), track.end());
        at = out.size();
    }
    putBe16(out, body, static_cast<std::uint32_t>(at - body));
    for (const auto& voice : spec.voices) {
        out.insert(out.end(), voice.begin(), voice.end());
    }
    return out;
}

// The MSM6258's step sizes: 16 growing by a tenth each, 49 of them.
inline std::vector<int> adpcmSteps() {
    std::vector<int> steps;
    for (int i = 0; i < 49; ++i) {
        steps.push_back(static_cast<int>(std::floor(16.0 * std::pow(1.1, i))));
    }
    return steps;
}

// 12-bit samples as MSM6258 codes, two a byte, low nibble first.
inline Bytes encodeAdpcm(const std::vector<int>& samples) {
    const std::vector<int> steps = adpcmSteps();
    const int shift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    int predicted = 0;
    int index = 0;
    Bytes out((samples.size() + 1) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int step = steps[static_cast<std::size_t>(index)];
        int diff = samples[i] - predicted;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        if (diff >= step) {
            code |= 4;
            diff -= step;
        }
        if (diff >= step / 2) {
            code |= 2;
            diff -= step / 2;
        }
        if (diff >= step / 4) {
            code |= 1;
        }
        int delta = step / 8 + ((code & 1) ? step / 4 : 0) + ((code & 2) ? step / 2 : 0) + ((code & 4) ? step : 0);
        predicted = std::clamp((code & 8) ? predicted - delta : predicted + delta, -2048, 2047);
        index = std::clamp(index + shift[code & 7], 0, 48);
        out[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? code : code << 4);
    }
    return out;
}

// A sine of `hz` lasting `seconds` at an ADPCM rate, three quarters of full scale.
inline Bytes adpcmSine(double hz, double rate, double seconds) {
    std::vector<int> samples;
    for (int i = 0; i < static_cast<int>(rate * seconds); ++i) {
        samples.push_back(static_cast<int>(std::lround(1500.0 * std::sin(2 * std::numbers::pi * hz * i / rate))));
    }
    return encodeAdpcm(samples);
}

// A PDX bank holding the samples at note numbers 0, 1, ...
inline Bytes makePdx(const std::vector<Bytes>& samples) {
    Bytes out(96 * 8);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        putBe16(out, 8 * i, static_cast<std::uint32_t>(out.size() >> 16));
        putBe16(out, 8 * i + 2, static_cast<std::uint32_t>(out.size() & 0xFFFF));
        putBe16(out, 8 * i + 4, static_cast<std::uint32_t>(samples[i].size() >> 16));
        putBe16(out, 8 * i + 6, static_cast<std::uint32_t>(samples[i].size() & 0xFFFF));
        out.insert(out.end(), samples[i].begin(), samples[i].end());
    }
    return out;
}

} // namespace qz::test
