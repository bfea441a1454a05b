#pragma once

#include "Kabuki.h"
#include "QsoundVoices.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct _z80_cpu_context;

namespace qz::chips {

// The sound half of Capcom's QSound arcade boards: a Z80 at 8 MHz (Kabuki-encrypted on some boards)
// with its ROM, a 16 KiB bank window, two 4 KiB RAMs, the QSound chip's ports and a 250 Hz interrupt,
// driving the QSound voices. One stereo frame per chip tick at 24038 Hz. Its images are borrowed and
// must outlive it.
class QsoundBoard {
public:
    static constexpr std::int32_t kSampleRate = 24038;
    // What the Z80 can reach: 32 KiB fixed, then sixteen 16 KiB banks.
    static constexpr std::uint64_t kProgramSpace = 0x8000 + 16 * 0x4000;

    QsoundBoard(const std::vector<std::uint8_t>& program, const std::vector<std::uint8_t>& samples, const Kabuki& key);
    ~QsoundBoard();
    QsoundBoard(const QsoundBoard&) = delete;
    QsoundBoard& operator=(const QsoundBoard&) = delete;

    // Power-on: the Z80 starts at 0 with cleared RAM, the voices silent; muted voices stay muted.
    void reset();
    void setMuted(std::uint16_t mask) { voices.setMuted(mask); }
    // Runs the board for that many frames, interleaved left and right.
    void render(std::int16_t* out, std::uint64_t frames);

private:
    struct CpuDeleter {
        void operator()(_z80_cpu_context* cpu) const;
    };

    std::uint8_t read(std::uint16_t address, bool opcodeFetch) const;
    void write(std::uint16_t address, std::uint8_t value);

    const std::vector<std::uint8_t>& program;
    std::vector<std::uint8_t> fixedOpcodes; // the fixed 32 KiB as the Z80 fetches opcodes from it
    std::vector<std::uint8_t> fixedData;    // ... and as it reads data from it
    QsoundVoices voices;
    std::unique_ptr<_z80_cpu_context, CpuDeleter> cpu;
    std::array<std::uint8_t, 0x1000> sharedRam{};
    std::array<std::uint8_t, 0x1000> workRam{};
    std::uint32_t bankOffset = 0;
    std::uint16_t latch = 0;      // the chip's data word, written a byte at a time
    std::int64_t cycleBudget = 0; // in fifths of a Z80 cycle: a tick lasts 332.8 cycles
    std::int64_t untilInterrupt = 0;
    bool interruptPending = false;
};

} // namespace qz::chips
