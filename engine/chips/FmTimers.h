#pragma once

#include <cstdint>

namespace qz::chips {

// Timer A and timer B of Yamaha's FM chips, counted in chip samples: A overflows after 1024 - NA
// samples, B after 16 × (256 - NB). A running timer reloads at each overflow; an enabled flag
// stays set in the status until it is reset.
class FmTimers {
public:
    void reset() { *this = FmTimers(); }
    void setA(std::uint32_t value) { valueA_ = value & 0x3FF; }
    std::uint32_t valueA() const { return valueA_; }
    void setB(std::uint32_t value) { valueB_ = value & 0xFF; }

    // run: the load bits; flags: whether an overflow sets the status flag; reset: clears flags.
    void control(bool runA, bool runB, bool flagA, bool flagB, bool resetA, bool resetB) {
        if (runA && !runA_) {
            countA_ = 0;
        }
        if (runB && !runB_) {
            countB_ = 0;
        }
        runA_ = runA;
        runB_ = runB;
        flagA_ = flagA;
        flagB_ = flagB;
        if (resetA) {
            status_ = static_cast<std::uint8_t>(status_ & 2);
        }
        if (resetB) {
            status_ = static_cast<std::uint8_t>(status_ & 1);
        }
    }

    // Bit 0: timer A overflowed, bit 1: timer B.
    std::uint8_t status() const { return status_; }

    // One chip sample; true when timer A overflowed in it.
    bool step() {
        bool overflowA = false;
        if (runA_ && ++countA_ >= 1024 - valueA_) {
            countA_ = 0;
            overflowA = true;
            if (flagA_) {
                status_ |= 1;
            }
        }
        if (runB_ && ++countB_ >= 16 * (256 - valueB_)) {
            countB_ = 0;
            if (flagB_) {
                status_ |= 2;
            }
        }
        return overflowA;
    }

private:
    std::uint32_t valueA_ = 0;
    std::uint32_t valueB_ = 0;
    std::uint32_t countA_ = 0;
    std::uint32_t countB_ = 0;
    bool runA_ = false;
    bool runB_ = false;
    bool flagA_ = false;
    bool flagB_ = false;
    std::uint8_t status_ = 0;
};

} // namespace qz::chips
