#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace qz::chips {

// The Motorola MC68901 multi-function peripheral as the Atari ST wires it: its interrupt
// controller (enable, pending, in-service and mask registers, vector register with the software
// end-of-interrupt mode) and its four timers A to D, counted on its 2.4576 MHz clock through the
// predividers 4, 10, 16, 50, 64, 100 and 200. Time is given by the caller in clock ticks and never
// runs backwards. Timers in event-count mode never fire (no input is wired); the pulse-width modes
// count like the delay mode. The serial port is a row of plain registers.
class Mfp {
public:
    static constexpr double kClock = 2457600;
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    // Interrupt channels of the four timers (higher is more urgent).
    static constexpr std::array<int, 4> kTimerChannel = {13, 8, 5, 4};

    // Power-on state: all registers 0, timers stopped.
    void reset();

    // reg: the register number 0 to 23 (address offset / 2: GPIP, AER, DDR, IERA, IERB, IPRA, IPRB,
    // ISRA, ISRB, IMRA, IMRB, VR, TACR, TBCR, TCDCR, TADR, TBDR, TCDR, TDDR, then the serial port).
    std::uint8_t read(int reg, std::uint64_t now) const;
    void write(int reg, std::uint8_t value, std::uint64_t now);

    // The earliest tick at which a running timer reaches zero; kNever when none runs.
    std::uint64_t nextEvent() const;
    // Lets every timer that reaches zero up to now reload and raise its interrupt as pending.
    void advance(std::uint64_t now);
    // Takes the most urgent pending, unmasked interrupt that the in-service bits do not hold back:
    // clears its pending bit, marks it in service in the software end-of-interrupt mode, and gives
    // its vector; -1 when there is none.
    int acknowledge();

    // XBIOS-style set-up of timer 0 to 3 (A to D): control and data as the registers take them.
    void setTimer(int timer, std::uint8_t control, std::uint8_t data, std::uint64_t now);
    void setEnabled(int channel, bool enabled);
    int vectorBase() const { return regs_[kVr] & 0xF0; }

private:
    enum Reg { kIera = 3, kIerb = 4, kIpra = 5, kIprb = 6, kIsra = 7, kIsrb = 8, kImra = 9, kImrb = 10, kVr = 11 };

    struct Timer {
        int prescale = 0;            // clock ticks per count; 0 when stopped or counting events
        std::uint32_t data = 256;    // the reload value (a written 0 counts 256)
        std::uint32_t counter = 256; // the count while stopped
        std::uint64_t next = kNever; // tick at which the count reaches zero
    };

    std::uint16_t pair(Reg high) const { return static_cast<std::uint16_t>(regs_[high] << 8 | regs_[high + 1]); }
    void setPair(Reg high, std::uint16_t value);
    void setControl(int timer, int control, std::uint64_t now);
    std::uint32_t count(const Timer& t, std::uint64_t now) const;

    std::array<std::uint8_t, 24> regs_{};
    std::array<Timer, 4> timers_{};
};

} // namespace qz::chips
