#pragma once

#include "DcBlocker.h"
#include "M68000.h"
#include "Mfp.h"
#include "Psg.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::chips {

// The part of an Atari ST (with the STE's DMA sound) that music programs use: 4 MiB of RAM, the
// YM2149 at 2 MHz behind its select and data registers, the MFP's interrupt controller and timers,
// the DMA sound with its four rates, and the few GEMDOS, BIOS and XBIOS calls such programs make,
// answered by the host. The CPU runs by instruction budgets, not cycles: a routine called by the
// host runs in no time at all, at the moment its timer or replay tick falls. The sound is the
// YM2149 (through a coupling high-pass) plus the DMA sound, the same on both stereo channels.
// One owner, one thread.
class AtariSt : private M68000::Bus {
public:
    static constexpr std::uint32_t kRamSize = 4u << 20;
    static constexpr std::uint32_t kLoadAddress = 0x10000;
    // The largest program: RAM less the system's low memory, room for its data and the screen.
    static constexpr std::uint32_t kProgramLimit = kRamSize - 0x8000 - kLoadAddress - 0x10000;
    // A routine called by the host, or one interrupt, may run this many instructions; the replay as
    // a whole at most kInstructionsPerSecond for each second of sound (a real ST manages about
    // one million), so that no program can make rendering stall.
    static constexpr std::uint64_t kCallBudget = 2'000'000;
    static constexpr std::uint64_t kInstructionsPerSecond = 8'000'000;

    explicit AtariSt(double rate);

    // Power-on state with the program at kLoadAddress and every exception vector leading to the
    // host; throws std::length_error when the program does not fit in RAM.
    void boot(const std::vector<std::uint8_t>& program);
    // Calls the routine at address in supervisor mode with D0 = d0 and runs it until it returns,
    // within budget instructions. Returns the empty text when it returned, else what went wrong.
    std::string call(std::uint32_t address, std::uint32_t d0, std::uint64_t budget);
    // From now on the sound calls the routine at address hz times a second, the first time at once.
    void startReplay(std::uint32_t address, double hz);
    // Writes frames interleaved stereo frames; throws std::runtime_error with the reason when a
    // replay call or an interrupt fails (the machine is then not to be rendered further).
    void render(float* out, std::uint64_t frames);
    // Bits 0 to 2 silence the YM2149's voices A to C, bit 3 the DMA sound.
    void setMuted(std::uint32_t mask);

private:
    struct Dma {
        std::uint8_t control = 0;
        std::uint8_t mode = 0;
        bool playing = false;
        std::uint32_t address = 0; // the sample being played
        std::uint32_t frameEnd = 0;
        double phase = 0;
    };

    std::uint8_t read8(std::uint32_t address) override;
    std::uint16_t read16(std::uint32_t address) override;
    void write8(std::uint32_t address, std::uint8_t value) override;
    void write16(std::uint32_t address, std::uint16_t value) override;
    bool hostCall(M68000& cpu, std::uint16_t opcode) override;

    std::uint8_t readIo(std::uint32_t address);
    void writeIo(std::uint32_t address, std::uint8_t value);
    std::uint32_t dmaRegister(int high) const;
    void operatingSystem(int trap);
    std::string runToHost(std::uint64_t budget);
    std::string describeFault() const;
    void runEventsUpTo(std::uint64_t tick);
    void runChecked(std::uint32_t address, int vector);
    std::uint64_t playTick() const;
    void renderSound(float* out, std::uint64_t frames);

    double rate_;
    double ticksPerFrame_;
    std::vector<std::uint8_t> ram_;
    M68000 cpu_;
    Psg psg_;
    DcBlocker dcBlocker_;
    Mfp mfp_;
    Dma dma_;
    std::array<std::uint8_t, 0x40> dmaRegs_{}; // FF8900 to FF893F as written
    std::uint8_t selected_ = 0;                // the YM2149 register selected
    bool dmaMuted_ = false;
    std::uint32_t heap_ = 0; // Malloc hands out memory from here up to the screen
    std::uint64_t frame_ = 0;
    std::uint64_t now_ = 0; // MFP clock ticks since boot
    std::uint32_t replay_ = 0;
    double replayHz_ = 0;
    std::uint64_t plays_ = 0;
    double credit_ = 0; // instructions the replay may still run
    bool returned_ = false;
    bool faulted_ = false;
    std::string hostError_;
};

} // namespace qz::chips
