#include "AtariSt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace qz::chips {
namespace {

constexpr double kYmClock = 2000000;
constexpr std::array<double, 4> kDmaRates = {6258, 12517, 25033, 50066};
constexpr float kDmaGain = 0.5f / 128;

// The host's own code, where the vectors lead: line-F opcodes that call the host, and RTEs.
constexpr std::uint32_t kRom = 0xFC0000;
constexpr std::array<std::uint16_t, 9> kRomWords = {
    0xF000,         // kReturned: a called routine or an interrupt came back
    0xF001,         // kFault: an exception the program did not handle
    0xF002, 0x4E73, // GEMDOS (TRAP #1)
    0xF003, 0x4E73, // BIOS (TRAP #13)
    0xF004, 0x4E73, // XBIOS (TRAP #14)
    0x4E73,         // kRte: interrupts nobody asked for
};
constexpr std::uint32_t kReturned = kRom;
constexpr std::uint32_t kFault = kRom + 2;
constexpr std::uint32_t kGemdos = kRom + 4;
constexpr std::uint32_t kBios = kRom + 8;
constexpr std::uint32_t kXbios = kRom + 12;
constexpr std::uint32_t kRte = kRom + 16;

constexpr std::uint32_t kSupervisorStack = 0xF000;
constexpr std::uint32_t kScreen = AtariSt::kRamSize - 0x8000;

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "$%06X", value & 0xFFFFFF);
    return text;
}

bool inRomArea(std::uint32_t address) {
    return (address >= 0xE00000 && address < 0xF00000) || (address >= kRom && address < 0xFF0000);
}

} // namespace

AtariSt::AtariSt(double rate)
    : rate_(rate), ticksPerFrame_(Mfp::kClock / rate), ram_(kRamSize), cpu_(*this),
      psg_(Psg::Model::Ym2149, kYmClock, rate), dcBlocker_(rate) {}

void AtariSt::boot(const std::vector<std::uint8_t>& program) {
    if (program.size() > kProgramLimit) {
        throw std::length_error("il programma non entra nella memoria dell'Atari ST");
    }
    std::fill(ram_.begin(), ram_.end(), 0);
    std::copy(program.begin(), program.end(), ram_.begin() + kLoadAddress);
    const auto put32 = [&](std::uint32_t address, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            ram_[address + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    };
    put32(0, kSupervisorStack);
    put32(4, kReturned);
    for (std::uint32_t vector = 2; vector < 256; ++vector) {
        const bool interrupt = (vector >= 24 && vector < 32) || (vector >= 0x40 && vector < 0x50);
        put32(vector * 4, interrupt ? kRte : kFault);
    }
    put32(33 * 4, kGemdos);
    put32(45 * 4, kBios);
    put32(46 * 4, kXbios);
    // Memory bounds and the screen, for programs that look at the system variables.
    heap_ = (kLoadAddress + static_cast<std::uint32_t>(program.size()) + 0x10000 + 0xFF) & ~0xFFu;
    put32(0x42E, kRamSize);
    put32(0x432, heap_);
    put32(0x436, kScreen);
    put32(0x44E, kScreen);
    psg_.reset();
    dcBlocker_.reset();
    mfp_.reset();
    mfp_.write(11, 0x48, 0); // vectors from 0x40, software end of interrupt, as TOS leaves it
    dma_ = {};
    dmaRegs_ = {};
    selected_ = 0;
    cpu_.reset();
    frame_ = 0;
    now_ = 0;
    replay_ = 0;
    plays_ = 0;
}

std::string AtariSt::call(std::uint32_t address, std::uint32_t d0, std::uint64_t budget) {
    cpu_.setSr(0x2300);
    cpu_.setA(7, kSupervisorStack);
    cpu_.push32(kReturned);
    cpu_.setD(0, d0);
    cpu_.setPc(address);
    return runToHost(budget);
}

std::string AtariSt::runToHost(std::uint64_t budget) {
    returned_ = false;
    faulted_ = false;
    hostError_.clear();
    const std::uint64_t ran = cpu_.run(budget);
    credit_ -= static_cast<double>(ran);
    if (returned_) {
        return {};
    }
    if (!hostError_.empty()) {
        return hostError_;
    }
    if (faulted_) {
        return describeFault();
    }
    if (cpu_.halted()) {
        return "la CPU si è bloccata per un doppio errore a " + hex(cpu_.faultPc());
    }
    if (cpu_.stopped()) {
        return "il programma si è fermato con STOP a " + hex(cpu_.faultPc());
    }
    return "il programma non termina entro " + std::to_string(budget) + " istruzioni";
}

std::string AtariSt::describeFault() const {
    const int vector = cpu_.lastVector();
    switch (vector) {
    case M68000::kBusError:
        return "accesso fuori dalla memoria all'indirizzo " + hex(cpu_.faultAddress()) + " (istruzione a " +
               hex(cpu_.faultPc()) + ")";
    case M68000::kAddressError:
        return "accesso a una parola all'indirizzo dispari " + hex(cpu_.faultAddress());
    case M68000::kIllegal:
    case M68000::kLineA:
    case M68000::kLineF:
        return "istruzione non valida a " + hex(cpu_.faultPc());
    case M68000::kPrivilege:
        return "istruzione privilegiata in modo utente a " + hex(cpu_.faultPc());
    default:
        return "eccezione 68000 numero " + std::to_string(vector) + " a " + hex(cpu_.faultPc());
    }
}

void AtariSt::startReplay(std::uint32_t address, double hz) {
    replay_ = address;
    replayHz_ = hz;
    plays_ = 0;
    credit_ = static_cast<double>(kCallBudget);
}

std::uint64_t AtariSt::playTick() const {
    if (replay_ == 0) {
        return Mfp::kNever;
    }
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(plays_) * Mfp::kClock / replayHz_));
}

void AtariSt::runChecked(std::uint32_t address, int vector) {
    const std::uint64_t budget = static_cast<std::uint64_t>(std::max(credit_, 0.0));
    std::string error;
    if (vector < 0) {
        error = call(address, 0, budget);
    } else {
        cpu_.setSr(0x2300);
        cpu_.setA(7, kSupervisorStack);
        cpu_.setPc(kReturned);
        cpu_.interrupt(6, vector);
        error = runToHost(budget);
    }
    if (!error.empty() && budget < kCallBudget && !returned_ && !faulted_ && hostError_.empty() && !cpu_.halted() &&
        !cpu_.stopped()) {
        error = "il replayer chiede più di " + std::to_string(kInstructionsPerSecond) + " istruzioni al secondo";
    }
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
}

void AtariSt::runEventsUpTo(std::uint64_t tick) {
    for (;;) {
        const std::uint64_t play = playTick();
        const std::uint64_t timer = mfp_.nextEvent();
        const std::uint64_t event = std::min(play, timer);
        if (event > tick) {
            return;
        }
        now_ = event;
        if (timer <= play) {
            mfp_.advance(event);
        } else {
            ++plays_;
            runChecked(replay_, -1);
        }
        for (int vector = mfp_.acknowledge(); vector >= 0; vector = mfp_.acknowledge()) {
            runChecked(0, vector);
        }
    }
}

void AtariSt::render(float* out, std::uint64_t frames) {
    std::uint64_t done = 0;
    while (done < frames) {
        const auto tick = static_cast<std::uint64_t>(static_cast<double>(frame_) * ticksPerFrame_);
        runEventsUpTo(tick);
        now_ = tick;
        const std::uint64_t next = std::min(playTick(), mfp_.nextEvent());
        std::uint64_t chunk = frames - done;
        if (next != Mfp::kNever) {
            const auto nextFrame = static_cast<std::uint64_t>(std::ceil(static_cast<double>(next) / ticksPerFrame_));
            chunk = std::clamp<std::uint64_t>(nextFrame > frame_ ? nextFrame - frame_ : 1, 1, chunk);
        }
        renderSound(out + 2 * done, chunk);
        credit_ = std::min(credit_ + static_cast<double>(chunk) * kInstructionsPerSecond / rate_,
                           static_cast<double>(kCallBudget));
        done += chunk;
        frame_ += chunk;
    }
}

void AtariSt::renderSound(float* out, std::uint64_t frames) {
    psg_.render(out, frames);
    dcBlocker_.process(out, frames);
    if (!dma_.playing) {
        return;
    }
    const std::uint32_t bytes = (dma_.mode & 0x80) != 0 ? 1 : 2;
    const double step = kDmaRates[dma_.mode & 3] / rate_;
    for (std::uint64_t i = 0; i < frames && dma_.playing; ++i) {
        const std::uint32_t at = dma_.address;
        int sample = 0;
        if (at + bytes <= kRamSize) {
            sample = static_cast<std::int8_t>(ram_[at]);
            if (bytes == 2) {
                sample = (sample + static_cast<std::int8_t>(ram_[at + 1])) / 2;
            }
        }
        if (!dmaMuted_) {
            out[2 * i] += static_cast<float>(sample) * kDmaGain;
            out[2 * i + 1] += static_cast<float>(sample) * kDmaGain;
        }
        dma_.phase += step;
        while (dma_.phase >= 1) {
            dma_.phase -= 1;
            dma_.address += bytes;
            if (dma_.address >= dma_.frameEnd) {
                if ((dma_.control & 2) == 0) {
                    dma_.playing = false;
                    dma_.control &= static_cast<std::uint8_t>(~1);
                    break;
                }
                dma_.address = dmaRegister(3);
                dma_.frameEnd = dmaRegister(0xF);
            }
        }
    }
}

void AtariSt::setMuted(std::uint32_t mask) {
    psg_.setMuted(mask & 7);
    dmaMuted_ = (mask & 8) != 0;
}

std::uint32_t AtariSt::dmaRegister(int high) const {
    return std::uint32_t{dmaRegs_[static_cast<std::size_t>(high)]} << 16 |
           std::uint32_t{dmaRegs_[static_cast<std::size_t>(high + 2)]} << 8 |
           (dmaRegs_[static_cast<std::size_t>(high + 4)] & 0xFEu);
}

std::uint8_t AtariSt::read8(std::uint32_t address) {
    return address < kRamSize ? ram_[address] : readIo(address);
}

std::uint16_t AtariSt::read16(std::uint32_t address) {
    if (address < kRamSize) {
        return static_cast<std::uint16_t>(ram_[address] << 8 | ram_[address + 1]);
    }
    return static_cast<std::uint16_t>(readIo(address) << 8 | readIo(address + 1));
}

void AtariSt::write8(std::uint32_t address, std::uint8_t value) {
    if (address < kRamSize) {
        ram_[address] = value;
    } else {
        writeIo(address, value);
    }
}

void AtariSt::write16(std::uint32_t address, std::uint16_t value) {
    if (address < kRamSize) {
        ram_[address] = static_cast<std::uint8_t>(value >> 8);
        ram_[address + 1] = static_cast<std::uint8_t>(value);
        return;
    }
    writeIo(address, static_cast<std::uint8_t>(value >> 8));
    writeIo(address + 1, static_cast<std::uint8_t>(value));
}

// Unknown registers of the I/O page read 0 and ignore writes; beyond RAM, ROM and I/O is the bus
// error a real ST gives.
std::uint8_t AtariSt::readIo(std::uint32_t address) {
    if (address >= kRom && address < kRom + 2 * kRomWords.size()) {
        const std::uint16_t word = kRomWords[(address - kRom) / 2];
        return static_cast<std::uint8_t>((address & 1) != 0 ? word : word >> 8);
    }
    if (inRomArea(address)) {
        return 0;
    }
    if (address < 0xFF8000) {
        throw M68000::BusError{address};
    }
    if (address >= 0xFF8800 && address < 0xFF8900) {
        return (address & 3) == 0 ? psg_.read(selected_) : 0xFF;
    }
    if (address >= 0xFF8900 && address < 0xFF8940) {
        const std::uint32_t reg = address - 0xFF8900;
        if (reg == 1) {
            return dma_.control;
        }
        if (reg >= 9 && reg <= 0xD) {
            const std::uint32_t at = dma_.playing ? dma_.address : dmaRegister(3);
            return static_cast<std::uint8_t>(reg == 9 ? at >> 16 : reg == 0xB ? at >> 8 : reg == 0xD ? at : 0);
        }
        return dmaRegs_[reg];
    }
    if (address >= 0xFFFA00 && address < 0xFFFA40) {
        return (address & 1) != 0 ? mfp_.read(static_cast<int>((address - 0xFFFA01) / 2), now_) : 0xFF;
    }
    return 0;
}

void AtariSt::writeIo(std::uint32_t address, std::uint8_t value) {
    if (inRomArea(address)) {
        return;
    }
    if (address < 0xFF8000) {
        throw M68000::BusError{address};
    }
    if (address >= 0xFF8800 && address < 0xFF8900) {
        if ((address & 1) == 0) {
            if ((address & 2) == 0) {
                selected_ = value;
            } else if (selected_ < 16) {
                psg_.write(selected_, value);
            }
        }
        return;
    }
    if (address >= 0xFF8900 && address < 0xFF8940) {
        const std::uint32_t reg = address - 0xFF8900;
        dmaRegs_[reg] = value;
        if (reg == 1) {
            const bool start = (value & 1) != 0 && !dma_.playing;
            dma_.control = value & 3;
            dma_.playing = (value & 1) != 0;
            if (start) {
                dma_.address = dmaRegister(3);
                dma_.frameEnd = dmaRegister(0xF);
                dma_.phase = 0;
            }
        } else if (reg == 0x21) {
            dma_.mode = value;
        }
        return;
    }
    if (address >= 0xFFFA00 && address < 0xFFFA40 && (address & 1) != 0) {
        mfp_.write(static_cast<int>((address - 0xFFFA01) / 2), value, now_);
    }
}

bool AtariSt::hostCall(M68000& cpu, std::uint16_t opcode) {
    const std::uint32_t at = cpu.pc() - 2;
    if (at < kRom || at >= kRom + 2 * kRomWords.size()) {
        return false;
    }
    switch (opcode) {
    case 0xF000:
        returned_ = true;
        cpu.exit();
        break;
    case 0xF001:
        faulted_ = true;
        cpu.exit();
        break;
    default:
        operatingSystem(opcode & 0xF);
        break;
    }
    return true;
}

// The calls answered as TOS would; the arguments lie on the caller's stack after the function
// number, above the exception frame when the caller was in supervisor mode.
void AtariSt::operatingSystem(int trap) {
    const std::uint32_t frame = cpu_.a(7);
    const bool fromSupervisor = (cpu_.read16(frame) & 0x2000) != 0;
    const std::uint32_t args = fromSupervisor ? frame + 6 : cpu_.otherStackPointer();
    const int function = cpu_.read16(args);
    const auto word = [&](std::uint32_t offset) { return cpu_.read16(args + offset); };
    const auto longword = [&](std::uint32_t offset) { return cpu_.read32(args + offset); };
    std::uint32_t result = 0;
    if (trap == 2) { // GEMDOS
        switch (function) {
        case 0x00:
        case 0x31:
        case 0x4C:
            hostError_ = "il programma è terminato con Pterm";
            cpu_.exit();
            return;
        case 0x20: // Super: programs already run in supervisor mode and stay there
            if (longword(2) == 1) {
                result = fromSupervisor ? 0xFFFFFFFF : 0;
            } else if (!fromSupervisor) {
                // Return in supervisor mode on the caller's stack, as TOS does.
                const std::uint32_t usp = cpu_.otherStackPointer();
                const std::uint16_t sr = cpu_.read16(frame);
                const std::uint32_t pc = cpu_.read32(frame + 2);
                cpu_.setA(7, usp - 6);
                cpu_.write16(usp - 6, static_cast<std::uint16_t>(sr | 0x2000));
                cpu_.write32(usp - 4, pc);
                result = frame + 6;
            }
            break;
        case 0x48: { // Malloc
            const std::uint32_t size = longword(2);
            if (size == 0xFFFFFFFF) {
                result = kScreen - heap_;
            } else if (size <= kScreen - heap_) {
                result = heap_;
                heap_ += (size + 3) & ~3u;
            }
            break;
        }
        case 0x30: // Sversion
            result = 0x1500;
            break;
        case 0x49: // Mfree
        case 0x4A: // Mshrink
        case 0x02: // Cconout
        case 0x09: // Cconws
            break;
        default:
            result = static_cast<std::uint32_t>(-32); // unknown function
            break;
        }
    } else if (trap == 3) {  // BIOS
        if (function == 5) { // Setexc
            const std::uint32_t vector = (word(2) & 0xFF) * 4u;
            result = cpu_.read32(vector);
            if (longword(4) != 0xFFFFFFFF) {
                cpu_.write32(vector, longword(4));
            }
        }
    } else if (trap == 4) { // XBIOS
        switch (function) {
        case 2: // Physbase
        case 3: // Logbase
            result = kScreen;
            break;
        case 26: // Jdisint
        case 27: // Jenabint
            mfp_.setEnabled(word(2) & 15, function == 27);
            break;
        case 28: { // Giaccess
            const int reg = word(4);
            if ((reg & 0x80) != 0) {
                psg_.write(reg & 15, static_cast<std::uint8_t>(word(2)));
            }
            result = psg_.read(reg & 15);
            break;
        }
        case 29: // Offgibit
        case 30: // Ongibit
            psg_.write(14,
                       static_cast<std::uint8_t>(function == 29 ? psg_.read(14) & word(2) : psg_.read(14) | word(2)));
            break;
        case 31: { // Xbtimer
            const int timer = word(2) & 3;
            const int channel = Mfp::kTimerChannel[static_cast<std::size_t>(timer)];
            cpu_.write32(static_cast<std::uint32_t>(mfp_.vectorBase() + channel) * 4, longword(8));
            mfp_.setTimer(timer, static_cast<std::uint8_t>(word(4)), static_cast<std::uint8_t>(word(6)), now_);
            mfp_.setEnabled(channel, true);
            break;
        }
        case 38: // Supexec: the routine returns through an RTE that ends the trap
            cpu_.push32(kRte);
            cpu_.setPc(longword(2));
            return;
        default:
            break;
        }
    }
    cpu_.setD(0, result);
}

} // namespace qz::chips
