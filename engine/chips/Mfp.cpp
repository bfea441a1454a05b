#include "Mfp.h"

namespace qz::chips {
namespace {

constexpr std::array<int, 8> kPredividers = {0, 4, 10, 16, 50, 64, 100, 200};
constexpr int kTacr = 12;
constexpr int kTcdcr = 14;
constexpr int kTadr = 15;

} // namespace

void Mfp::reset() {
    regs_ = {};
    timers_ = {};
}

void Mfp::setPair(Reg high, std::uint16_t value) {
    regs_[high] = static_cast<std::uint8_t>(value >> 8);
    regs_[high + 1] = static_cast<std::uint8_t>(value);
}

std::uint32_t Mfp::count(const Timer& t, std::uint64_t now) const {
    if (t.prescale == 0 || t.next == kNever) {
        return t.counter;
    }
    const std::uint64_t remaining = t.next > now ? t.next - now : 0;
    const auto counts = static_cast<std::uint32_t>((remaining + static_cast<std::uint64_t>(t.prescale) - 1) /
                                                   static_cast<std::uint64_t>(t.prescale));
    return counts == 0 ? t.data : counts;
}

void Mfp::setControl(int timer, int control, std::uint64_t now) {
    Timer& t = timers_[static_cast<std::size_t>(timer)];
    // 0 stops, 8 counts events; the pulse-width modes 9 to 15 count like 1 to 7.
    const int prescale = kPredividers[static_cast<std::size_t>(control & 7)];
    if (prescale == t.prescale) {
        return;
    }
    t.counter = count(t, now);
    t.prescale = prescale;
    t.next = prescale == 0 ? kNever : now + std::uint64_t{t.counter} * static_cast<std::uint64_t>(prescale);
}

std::uint8_t Mfp::read(int reg, std::uint64_t now) const {
    if (reg >= kTadr && reg < kTadr + 4) {
        return static_cast<std::uint8_t>(count(timers_[static_cast<std::size_t>(reg - kTadr)], now));
    }
    return reg >= 0 && reg < static_cast<int>(regs_.size()) ? regs_[static_cast<std::size_t>(reg)] : 0xFF;
}

void Mfp::write(int reg, std::uint8_t value, std::uint64_t now) {
    if (reg < 0 || reg >= static_cast<int>(regs_.size())) {
        return;
    }
    switch (reg) {
    case kIera:
    case kIerb:
        regs_[static_cast<std::size_t>(reg)] = value;
        regs_[static_cast<std::size_t>(reg + 2)] &= value; // disabling a channel drops what is pending on it
        return;
    case kIpra:
    case kIprb:
    case kIsra:
    case kIsrb:
        regs_[static_cast<std::size_t>(reg)] &= value; // these registers can only be cleared
        return;
    default:
        break;
    }
    regs_[static_cast<std::size_t>(reg)] = value;
    if (reg == kTacr || reg == kTacr + 1) {
        setControl(reg - kTacr, value & 15, now);
    } else if (reg == kTcdcr) {
        setControl(2, (value >> 4) & 7, now);
        setControl(3, value & 7, now);
    } else if (reg >= kTadr && reg < kTadr + 4) {
        Timer& t = timers_[static_cast<std::size_t>(reg - kTadr)];
        t.data = value == 0 ? 256 : value;
        if (t.prescale == 0) {
            t.counter = t.data;
        }
    }
}

std::uint64_t Mfp::nextEvent() const {
    std::uint64_t next = kNever;
    for (const Timer& t : timers_) {
        next = t.next < next ? t.next : next;
    }
    return next;
}

void Mfp::advance(std::uint64_t now) {
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer& t = timers_[i];
        while (t.next <= now) {
            t.next += std::uint64_t{t.data} * static_cast<std::uint64_t>(t.prescale);
            const auto bit = static_cast<std::uint16_t>(1u << kTimerChannel[i]);
            if ((pair(kIera) & bit) != 0) {
                setPair(kIpra, pair(kIpra) | bit);
            }
        }
    }
}

int Mfp::acknowledge() {
    const std::uint16_t pending = pair(kIpra) & pair(kImra);
    if (pending == 0) {
        return -1;
    }
    int channel = 15;
    while ((pending & (1u << channel)) == 0) {
        --channel;
    }
    const bool softwareEnd = (regs_[kVr] & 8) != 0;
    if (softwareEnd && (pair(kIsra) >> channel) != 0) {
        return -1; // held back until the handler ends the one in service
    }
    const auto bit = static_cast<std::uint16_t>(1u << channel);
    setPair(kIpra, pair(kIpra) & ~bit);
    if (softwareEnd) {
        setPair(kIsra, pair(kIsra) | bit);
    }
    return vectorBase() | channel;
}

void Mfp::setTimer(int timer, std::uint8_t control, std::uint8_t data, std::uint64_t now) {
    if (timer < 0 || timer > 3) {
        return;
    }
    const auto controlOf = [&](std::uint8_t value) {
        if (timer < 2) {
            write(kTacr + timer, value, now);
        } else {
            const int shift = timer == 2 ? 4 : 0;
            const auto kept = static_cast<std::uint8_t>(regs_[kTcdcr] & ~(7 << shift));
            write(kTcdcr, static_cast<std::uint8_t>(kept | (value & 7) << shift), now);
        }
    };
    controlOf(0);
    write(kTadr + timer, data, now);
    controlOf(control);
}

void Mfp::setEnabled(int channel, bool enabled) {
    if (channel < 0 || channel > 15) {
        return;
    }
    const auto bit = static_cast<std::uint16_t>(1u << channel);
    for (const Reg reg : {kIera, kImra}) {
        setPair(reg, enabled ? pair(reg) | bit : pair(reg) & ~bit);
    }
    if (!enabled) {
        setPair(kIpra, pair(kIpra) & ~bit);
    }
}

} // namespace qz::chips
