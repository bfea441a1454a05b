#include "decoders/chip/S98Chip.h"

#include "chips/DcBlocker.h"
#include "chips/Opm.h"
#include "chips/Opn.h"
#include "chips/Psg.h"
#include "decoders/chip/FmplayerDecoder.h"
#include "decoders/chip/S98Log.h"

#include <cmath>

namespace qz::s98 {
namespace {

using chips::Opm;
using chips::Opn;
using chips::Psg;

constexpr std::uint32_t kYm2149 = 1;
constexpr std::uint32_t kYm2203 = 2;
constexpr std::uint32_t kYm2612 = 3;
constexpr std::uint32_t kYm2608 = 4;
constexpr std::uint32_t kYm2151 = 5;
constexpr std::uint32_t kAy8910 = 15;

// Frames per second each chip renders at: the OPN family's FM sample rate, the OPM's, and for a
// lone PSG the rate an OPNA's SSG of the same pitch would mix at.
double nativeRate(std::uint32_t type, std::uint32_t clock) {
    switch (type) {
    case kYm2203:
        return clock / 72.0;
    case kYm2612:
    case kYm2608:
        return clock / 144.0;
    case kYm2151:
        return clock / 64.0;
    default:
        return clock / 36.0;
    }
}

// Twice the fastest clock each chip is made for.
double highestClock(std::uint32_t type) {
    return type == kYm2608 || type == kYm2612 ? 16000000 : 8000000;
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        names.push_back(prefix + std::to_string(i));
    }
    return names;
}

// The PSG alone, at its own clock, taking the port-0 writes to registers 0 to 15.
class PsgChip : public Chip {
public:
    PsgChip(std::uint32_t type, std::uint32_t clock)
        : psg_(type == kAy8910 ? Psg::Model::Ay8910 : Psg::Model::Ym2149, clock, nativeRate(type, clock)),
          dcBlocker_(psg_.rate()) {}

    double rate() const override { return psg_.rate(); }

    void write(int port, int reg, int value) override {
        if (port == 0 && reg <= 0x0F) {
            psg_.write(reg, static_cast<std::uint8_t>(value));
        }
    }

    void render(float* out, std::uint64_t frames) override {
        psg_.render(out, frames);
        dcBlocker_.process(out, frames);
    }

    std::vector<std::string> channels() const override { return numbered("SSG ", 3); }

    void setMuted(std::uint32_t mask) override { psg_.setMuted(mask & 7); }

private:
    Psg psg_;
    chips::DcBlocker dcBlocker_;
};

Opn::Model opnModel(std::uint32_t type) {
    return type == kYm2203 ? Opn::Model::Ym2203 : type == kYm2612 ? Opn::Model::Ym2612 : Opn::Model::Ym2608;
}

// The YM2203, YM2608 and YM2612. The YM2608 gets the listener's rhythm ROM when there is one, and
// starts with its six FM channels on, as the PC-98's sound boards set it.
class OpnChip : public Chip {
public:
    OpnChip(std::uint32_t type, std::uint32_t clock)
        : opn_(opnModel(type), clock,
               type == kYm2608 ? fmplayer::drumRom().value_or(std::span<const std::uint8_t>())
                               : std::span<const std::uint8_t>()) {
        if (type == kYm2608) {
            opn_.write(0, 0x29, 0x80);
        }
    }

    double rate() const override { return opn_.rate(); }

    void write(int port, int reg, int value) override { opn_.write(port, reg, static_cast<std::uint8_t>(value)); }

    void render(float* out, std::uint64_t frames) override { opn_.render(out, frames); }

    std::vector<std::string> channels() const override {
        std::vector<std::string> names = numbered("FM ", opn_.fmChannels());
        if (opn_.model() != Opn::Model::Ym2612) {
            const std::vector<std::string> ssg = numbered("SSG ", 3);
            names.insert(names.end(), ssg.begin(), ssg.end());
        }
        if (opn_.model() == Opn::Model::Ym2608) {
            names.emplace_back("Ritmo");
            names.emplace_back("ADPCM");
        }
        return names;
    }

    void setMuted(std::uint32_t mask) override { opn_.setMuted(mask); }

private:
    Opn opn_;
};

// The YM2151. Its rate is answered rounded to whole frames, and the writes are timed by it.
class OpmChip : public Chip {
public:
    explicit OpmChip(std::uint32_t clock) : opm_(clock) {}

    double rate() const override { return std::round(opm_.rate()); }

    void write(int, int reg, int value) override { opm_.write(reg, static_cast<std::uint8_t>(value)); }

    void render(float* out, std::uint64_t frames) override { opm_.render(out, frames); }

    std::vector<std::string> channels() const override { return numbered("FM ", Opm::kChannels); }

    void setMuted(std::uint32_t mask) override { opm_.setMuted(mask); }

private:
    Opm opm_;
};

} // namespace

bool hasChip(std::uint32_t type) {
    return type == kYm2149 || type == kYm2203 || type == kYm2612 || type == kYm2608 || type == kYm2151 ||
           type == kAy8910;
}

bool clockInRange(std::uint32_t type, std::uint32_t clock) {
    return hasChip(type) && clock <= highestClock(type) && std::lround(nativeRate(type, clock)) >= 1;
}

std::unique_ptr<Chip> createChip(std::uint32_t type, std::uint32_t clock) {
    if (!clockInRange(type, clock)) {
        return nullptr;
    }
    switch (type) {
    case kYm2203:
    case kYm2612:
    case kYm2608:
        return std::make_unique<OpnChip>(type, clock);
    case kYm2151:
        return std::make_unique<OpmChip>(clock);
    default:
        return std::make_unique<PsgChip>(type, clock);
    }
}

} // namespace qz::s98
