#include "QsoundBoard.h"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <new>

namespace qz::chips {
namespace {

constexpr std::uint32_t kFixedSize = 0x8000;
constexpr std::uint32_t kBankSize = 0x4000;
// 8 MHz Z80 against the chip's 60 MHz / 2496 ticks: 1664 / 5 cycles a tick.
constexpr std::int64_t kFifthsPerTick = 1664;
constexpr std::int64_t kCyclesPerInterrupt = 8000000 / 250;
constexpr std::uint8_t kChipReady = 0x80;

} // namespace

void QsoundBoard::CpuDeleter::operator()(_z80_cpu_context* context) const {
    z80ex_destroy(context);
}

QsoundBoard::QsoundBoard(const std::vector<std::uint8_t>& programImage, const std::vector<std::uint8_t>& sampleImage,
                         const Kabuki& key)
    : program(programImage), fixedOpcodes(kFixedSize), fixedData(kFixedSize), voices(sampleImage) {
    // Only the fixed area passes through the cipher; the banks are read as they are.
    const std::size_t fixed = std::min<std::size_t>(kFixedSize, program.size());
    for (std::size_t at = 0; at < fixed; ++at) {
        const auto address = static_cast<std::uint16_t>(at);
        fixedOpcodes[at] = key.encrypts() ? key.opcode(address, program[at]) : program[at];
        fixedData[at] = key.encrypts() ? key.data(address, program[at]) : program[at];
    }
    reset();
}

QsoundBoard::~QsoundBoard() = default;

void QsoundBoard::reset() {
    const auto readCallback = [](Z80EX_CONTEXT*, Z80EX_WORD address, int m1, void* self) -> Z80EX_BYTE {
        return static_cast<const QsoundBoard*>(self)->read(address, m1 != 0);
    };
    const auto writeCallback = [](Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* self) {
        static_cast<QsoundBoard*>(self)->write(address, value);
    };
    const auto portRead = [](Z80EX_CONTEXT*, Z80EX_WORD, void*) -> Z80EX_BYTE { return 0xFF; };
    const auto portWrite = [](Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {};
    const auto vector = [](Z80EX_CONTEXT*, void*) -> Z80EX_BYTE { return 0xFF; }; // RST 38h in mode 0
    cpu.reset(
        z80ex_create(readCallback, this, writeCallback, this, portRead, nullptr, portWrite, nullptr, vector, nullptr));
    if (!cpu) {
        throw std::bad_alloc();
    }
    voices.reset();
    sharedRam.fill(0);
    workRam.fill(0);
    bankOffset = kFixedSize;
    latch = 0;
    cycleBudget = 0;
    untilInterrupt = kCyclesPerInterrupt;
    interruptPending = false;
}

std::uint8_t QsoundBoard::read(std::uint16_t address, bool opcodeFetch) const {
    if (address < kFixedSize) {
        return opcodeFetch ? fixedOpcodes[address] : fixedData[address];
    }
    if (address < 0xC000) {
        const std::uint64_t at = std::uint64_t{bankOffset} + (address - kFixedSize);
        return at < program.size() ? program[at] : 0xFF;
    }
    if (address < 0xD000) {
        return sharedRam[address & 0xFFF];
    }
    if (address == 0xD007) {
        return kChipReady; // the voices take every write at once
    }
    if (address >= 0xF000) {
        return workRam[address & 0xFFF];
    }
    return 0xFF;
}

void QsoundBoard::write(std::uint16_t address, std::uint8_t value) {
    if (address >= 0xC000 && address < 0xD000) {
        sharedRam[address & 0xFFF] = value;
    } else if (address >= 0xF000) {
        workRam[address & 0xFFF] = value;
    } else if (address == 0xD000) {
        latch = static_cast<std::uint16_t>((latch & 0x00FF) | value << 8);
    } else if (address == 0xD001) {
        latch = static_cast<std::uint16_t>((latch & 0xFF00) | value);
    } else if (address == 0xD002) {
        voices.write(value, latch);
    } else if (address == 0xD003) {
        bankOffset = kFixedSize + (value & 0x0Fu) * kBankSize;
    }
}

void QsoundBoard::render(std::int16_t* out, std::uint64_t frames) {
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        cycleBudget += kFifthsPerTick;
        while (cycleBudget > 0) {
            int cycles = z80ex_step(cpu.get());
            untilInterrupt -= cycles;
            if (untilInterrupt <= 0) {
                untilInterrupt += kCyclesPerInterrupt;
                interruptPending = true; // held until the Z80 takes it
            }
            if (interruptPending) {
                const int taken = z80ex_int(cpu.get());
                if (taken > 0) {
                    interruptPending = false;
                    cycles += taken;
                    untilInterrupt -= taken;
                }
            }
            cycleBudget -= 5 * std::int64_t{cycles};
        }
        voices.tick(out[2 * frame], out[2 * frame + 1]);
    }
}

} // namespace qz::chips
