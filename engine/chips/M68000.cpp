#include "M68000.h"

#include <utility>

namespace qz::chips {
namespace {

constexpr std::uint32_t kAddressMask = 0xFFFFFF;

constexpr std::uint32_t maskOf(int size) {
    return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

constexpr std::uint32_t msbOf(int size) {
    return size == 1 ? 0x80u : size == 2 ? 0x8000u : 0x80000000u;
}

constexpr std::uint32_t signExtend(std::uint32_t value, int size) {
    if (size == 1) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
    }
    if (size == 2) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(value)));
    }
    return value;
}

struct PrivilegeViolation {};

} // namespace

M68000::M68000(Bus& bus) : bus_(bus) {}

void M68000::reset() {
    halted_ = false;
    stopped_ = false;
    inGroupZero_ = false;
    t_ = false;
    if (!s_) {
        std::swap(regs_[15], otherSp_);
    }
    s_ = true;
    mask_ = 7;
    try {
        regs_[15] = read32(0);
        pc_ = read32(4);
    } catch (const BusError&) {
        halted_ = true;
    } catch (const AddressError&) {
        halted_ = true;
    }
}

std::uint16_t M68000::sr() const {
    return static_cast<std::uint16_t>((t_ ? 0x8000 : 0) | (s_ ? 0x2000 : 0) | (mask_ << 8) | (x_ ? 16 : 0) |
                                      (n_ ? 8 : 0) | (z_ ? 4 : 0) | (v_ ? 2 : 0) | (c_ ? 1 : 0));
}

void M68000::setSr(std::uint16_t value) {
    const bool supervisor = (value & 0x2000) != 0;
    if (supervisor != s_) {
        std::swap(regs_[15], otherSp_);
        s_ = supervisor;
    }
    t_ = (value & 0x8000) != 0;
    mask_ = (value >> 8) & 7;
    x_ = (value & 16) != 0;
    n_ = (value & 8) != 0;
    z_ = (value & 4) != 0;
    v_ = (value & 2) != 0;
    c_ = (value & 1) != 0;
}

std::uint8_t M68000::read8(std::uint32_t address) {
    return bus_.read8(address & kAddressMask);
}

std::uint16_t M68000::read16(std::uint32_t address) {
    address &= kAddressMask;
    if ((address & 1) != 0) {
        throw AddressError{address};
    }
    return bus_.read16(address);
}

std::uint32_t M68000::read32(std::uint32_t address) {
    const std::uint32_t high = read16(address);
    return high << 16 | read16(address + 2);
}

void M68000::write8(std::uint32_t address, std::uint8_t value) {
    bus_.write8(address & kAddressMask, value);
}

void M68000::write16(std::uint32_t address, std::uint16_t value) {
    address &= kAddressMask;
    if ((address & 1) != 0) {
        throw AddressError{address};
    }
    bus_.write16(address, value);
}

void M68000::write32(std::uint32_t address, std::uint32_t value) {
    write16(address, static_cast<std::uint16_t>(value >> 16));
    write16(address + 2, static_cast<std::uint16_t>(value));
}

void M68000::push32(std::uint32_t value) {
    regs_[15] -= 4;
    write32(regs_[15], value);
}

std::uint32_t M68000::pop32() {
    const std::uint32_t value = read32(regs_[15]);
    regs_[15] += 4;
    return value;
}

std::uint64_t M68000::run(std::uint64_t budget) {
    exit_ = false;
    std::uint64_t done = 0;
    while (done < budget && !exit_ && !halted_ && !stopped_) {
        instructionPc_ = pc_;
        try {
            step();
        } catch (const BusError& error) {
            exception(kBusError, true, error.address);
        } catch (const AddressError& error) {
            exception(kAddressError, true, error.address);
        } catch (const Illegal&) {
            pc_ = instructionPc_;
            exception(kIllegal);
        } catch (const PrivilegeViolation&) {
            pc_ = instructionPc_;
            exception(kPrivilege);
        }
        ++done;
    }
    return done;
}

bool M68000::interrupt(int level, int vector) {
    if (halted_ || (level <= mask_ && level < 7)) {
        return false;
    }
    stopped_ = false;
    instructionPc_ = pc_;
    exception(vector < 0 ? kAutovector + level : vector);
    mask_ = level & 7;
    return true;
}

// A fault while the frame is being stacked is the double fault that halts the chip.
void M68000::exception(int vector, bool groupZero, std::uint32_t address) {
    lastVector_ = vector;
    faultPc_ = instructionPc_;
    if (groupZero) {
        faultAddress_ = address;
        if (inGroupZero_) {
            halted_ = true;
            return;
        }
    }
    const std::uint16_t old = sr();
    setSr(static_cast<std::uint16_t>((old | 0x2000) & ~0x8000));
    inGroupZero_ = groupZero;
    try {
        push32(pc_);
        regs_[15] -= 2;
        write16(regs_[15], old);
        if (groupZero) {
            regs_[15] -= 2;
            write16(regs_[15], opcode_);
            push32(address);
            regs_[15] -= 2;
            write16(regs_[15], static_cast<std::uint16_t>(old & 0x2000 ? 6 : 2));
        }
        pc_ = read32(static_cast<std::uint32_t>(vector) * 4);
    } catch (const BusError&) {
        halted_ = true;
    } catch (const AddressError&) {
        halted_ = true;
    }
    inGroupZero_ = false;
}

void M68000::requireSupervisor() {
    if (!s_) {
        throw PrivilegeViolation{};
    }
}

std::uint16_t M68000::fetch16() {
    const std::uint16_t word = read16(pc_);
    pc_ += 2;
    return word;
}

std::uint32_t M68000::fetch32() {
    const std::uint32_t high = fetch16();
    return high << 16 | fetch16();
}

std::uint32_t M68000::indexed(std::uint32_t base) {
    const std::uint16_t extension = fetch16();
    std::uint32_t index = regs_[(extension >> 12) & 15];
    if ((extension & 0x800) == 0) {
        index = signExtend(index, 2);
    }
    return base + signExtend(extension & 0xFF, 1) + index;
}

M68000::Ea M68000::ea(int mode, int reg, int size) {
    std::uint32_t& an = regs_[8 + reg];
    const std::uint32_t step = reg == 7 && size == 1 ? 2 : static_cast<std::uint32_t>(size);
    switch (mode) {
    case 0:
        return {Ea::DataReg, static_cast<std::uint32_t>(reg)};
    case 1:
        return {Ea::AddrReg, static_cast<std::uint32_t>(reg)};
    case 2:
        return {Ea::Memory, an};
    case 3: {
        const std::uint32_t address = an;
        an += step;
        return {Ea::Memory, address};
    }
    case 4:
        an -= step;
        return {Ea::Memory, an};
    case 5:
        return {Ea::Memory, an + signExtend(fetch16(), 2)};
    case 6:
        return {Ea::Memory, indexed(an)};
    default:
        break;
    }
    switch (reg) {
    case 0:
        return {Ea::Memory, signExtend(fetch16(), 2)};
    case 1:
        return {Ea::Memory, fetch32()};
    case 2: {
        const std::uint32_t base = pc_;
        return {Ea::Memory, base + signExtend(fetch16(), 2)};
    }
    case 3:
        return {Ea::Memory, indexed(pc_)};
    case 4:
        return {Ea::Immediate, size == 4 ? fetch32() : fetch16() & maskOf(size)};
    default:
        throw Illegal{};
    }
}

std::uint32_t M68000::eaAddress(int mode, int reg) {
    if (mode < 2 || mode == 3 || mode == 4 || (mode == 7 && reg > 3)) {
        throw Illegal{};
    }
    return ea(mode, reg, 4).value;
}

std::uint32_t M68000::readSized(std::uint32_t address, int size) {
    return size == 1 ? read8(address) : size == 2 ? read16(address) : read32(address);
}

void M68000::writeSized(std::uint32_t address, int size, std::uint32_t value) {
    if (size == 1) {
        write8(address, static_cast<std::uint8_t>(value));
    } else if (size == 2) {
        write16(address, static_cast<std::uint16_t>(value));
    } else {
        write32(address, value);
    }
}

std::uint32_t M68000::readEa(const Ea& e, int size) {
    switch (e.kind) {
    case Ea::DataReg:
        return regs_[e.value] & maskOf(size);
    case Ea::AddrReg:
        return regs_[8 + e.value] & maskOf(size);
    case Ea::Memory:
        return readSized(e.value, size);
    case Ea::Immediate:
        break;
    }
    return e.value;
}

void M68000::writeEa(const Ea& e, int size, std::uint32_t value) {
    const std::uint32_t mask = maskOf(size);
    switch (e.kind) {
    case Ea::DataReg:
        regs_[e.value] = (regs_[e.value] & ~mask) | (value & mask);
        break;
    case Ea::AddrReg:
        regs_[8 + e.value] = signExtend(value & mask, size);
        break;
    case Ea::Memory:
        writeSized(e.value, size, value);
        break;
    case Ea::Immediate:
        throw Illegal{};
    }
}

bool M68000::condition(int cc) const {
    switch (cc & 15) {
    case 0:
        return true;
    case 1:
        return false;
    case 2:
        return !c_ && !z_;
    case 3:
        return c_ || z_;
    case 4:
        return !c_;
    case 5:
        return c_;
    case 6:
        return !z_;
    case 7:
        return z_;
    case 8:
        return !v_;
    case 9:
        return v_;
    case 10:
        return !n_;
    case 11:
        return n_;
    case 12:
        return n_ == v_;
    case 13:
        return n_ != v_;
    case 14:
        return !z_ && n_ == v_;
    default:
        return z_ || n_ != v_;
    }
}

void M68000::setNz(std::uint32_t value, int size) {
    n_ = (value & msbOf(size)) != 0;
    z_ = (value & maskOf(size)) == 0;
}

// keepZ: the extended forms only clear Z, so that a multi-word result tests zero as a whole.
std::uint32_t M68000::add(std::uint32_t a, std::uint32_t b, int size, bool withX, bool keepZ) {
    const std::uint32_t mask = maskOf(size);
    const std::uint64_t wide = std::uint64_t{a & mask} + (b & mask) + (withX && x_ ? 1 : 0);
    const std::uint32_t result = static_cast<std::uint32_t>(wide) & mask;
    c_ = x_ = wide > mask;
    v_ = (~(a ^ b) & (a ^ result) & msbOf(size)) != 0;
    n_ = (result & msbOf(size)) != 0;
    z_ = keepZ ? z_ && result == 0 : result == 0;
    return result;
}

std::uint32_t M68000::sub(std::uint32_t a, std::uint32_t b, int size, bool withX, bool keepZ, bool setX) {
    const std::uint32_t mask = maskOf(size);
    const std::uint64_t taken = std::uint64_t{b & mask} + (withX && x_ ? 1 : 0);
    const std::uint32_t result = static_cast<std::uint32_t>((a & mask) - taken) & mask;
    c_ = taken > (a & mask);
    if (setX) {
        x_ = c_;
    }
    v_ = ((a ^ b) & (a ^ result) & msbOf(size)) != 0;
    n_ = (result & msbOf(size)) != 0;
    z_ = keepZ ? z_ && result == 0 : result == 0;
    return result;
}

// type: 0 arithmetic, 1 logical, 2 rotate through X, 3 rotate.
std::uint32_t M68000::shift(int type, bool left, std::uint32_t value, int count, int size) {
    const std::uint32_t mask = maskOf(size);
    const std::uint32_t msb = msbOf(size);
    value &= mask;
    v_ = false;
    if (count == 0) {
        c_ = type == 2 && x_;
        setNz(value, size);
        return value;
    }
    bool out = false;
    for (int i = 0; i < count; ++i) {
        if (left) {
            out = (value & msb) != 0;
            std::uint32_t in = 0;
            if (type == 2) {
                in = x_ ? 1 : 0;
                x_ = out;
            } else if (type == 3) {
                in = out ? 1 : 0;
            }
            value = ((value << 1) | in) & mask;
            if (type == 0 && ((value & msb) != 0) != out) {
                v_ = true;
            }
        } else {
            out = (value & 1) != 0;
            std::uint32_t in = 0;
            if (type == 0) {
                in = value & msb;
            } else if (type == 2) {
                in = x_ ? msb : 0;
                x_ = out;
            } else if (type == 3) {
                in = out ? msb : 0;
            }
            value = (value >> 1) | in;
        }
    }
    c_ = out;
    if (type < 2) {
        x_ = out;
    }
    setNz(value, size);
    return value;
}

std::uint8_t M68000::bcd(std::uint8_t a, std::uint8_t b, bool subtract) {
    const int carryIn = x_ ? 1 : 0;
    int low = 0;
    int high = 0;
    if (subtract) {
        low = (a & 15) - (b & 15) - carryIn;
        const bool borrow = low < 0;
        low = borrow ? low + 10 : low;
        high = (a >> 4) - (b >> 4) - (borrow ? 1 : 0);
        c_ = high < 0;
        high = c_ ? high + 10 : high;
    } else {
        low = (a & 15) + (b & 15) + carryIn;
        const bool carry = low > 9;
        low = carry ? low - 10 : low;
        high = (a >> 4) + (b >> 4) + (carry ? 1 : 0);
        c_ = high > 9;
        high = c_ ? high - 10 : high;
    }
    x_ = c_;
    const auto result = static_cast<std::uint8_t>((high & 15) << 4 | (low & 15));
    z_ = z_ && result == 0;
    n_ = (result & 0x80) != 0;
    v_ = false;
    return result;
}

void M68000::step() {
    opcode_ = fetch16();
    const std::uint16_t op = opcode_;
    switch (op >> 12) {
    case 0x0:
        group0(op);
        break;
    case 0x1:
    case 0x2:
    case 0x3:
        move(op);
        break;
    case 0x4:
        group4(op);
        break;
    case 0x5:
        group5(op);
        break;
    case 0x6:
        branch(op);
        break;
    case 0x7:
        if ((op & 0x100) != 0) {
            throw Illegal{};
        }
        regs_[(op >> 9) & 7] = signExtend(op & 0xFF, 1);
        setNz(regs_[(op >> 9) & 7], 4);
        v_ = c_ = false;
        break;
    case 0x8:
    case 0xC:
        orAnd(op);
        break;
    case 0x9:
        arith(op, true);
        break;
    case 0xA:
        pc_ = instructionPc_;
        exception(kLineA);
        break;
    case 0xB:
        groupB(op);
        break;
    case 0xD:
        arith(op, false);
        break;
    case 0xE:
        groupE(op);
        break;
    default:
        if (!bus_.hostCall(*this, op)) {
            pc_ = instructionPc_;
            exception(kLineF);
        }
        break;
    }
}

void M68000::group0(std::uint16_t op) {
    const int mode = (op >> 3) & 7;
    const int reg = op & 7;
    const auto bitOp = [&](int type, std::uint32_t bit) {
        if (mode == 0) {
            const std::uint32_t mask = 1u << (bit & 31);
            z_ = (regs_[reg] & mask) == 0;
            regs_[reg] = type == 1   ? regs_[reg] ^ mask
                         : type == 2 ? regs_[reg] & ~mask
                         : type == 3 ? regs_[reg] | mask
                                     : regs_[reg];
            return;
        }
        const Ea e = ea(mode, reg, 1);
        const std::uint32_t value = readEa(e, 1);
        const std::uint32_t mask = 1u << (bit & 7);
        z_ = (value & mask) == 0;
        if (type != 0) {
            writeEa(e, 1, type == 1 ? value ^ mask : type == 2 ? value & ~mask : value | mask);
        }
    };
    if ((op & 0x100) != 0) {
        const int dn = (op >> 9) & 7;
        if (mode == 1) {
            const std::uint32_t address = regs_[8 + reg] + signExtend(fetch16(), 2);
            switch ((op >> 6) & 7) {
            case 4:
                regs_[dn] = (regs_[dn] & 0xFFFF0000) | std::uint32_t{read8(address)} << 8 | read8(address + 2);
                break;
            case 5:
                regs_[dn] = std::uint32_t{read8(address)} << 24 | std::uint32_t{read8(address + 2)} << 16 |
                            std::uint32_t{read8(address + 4)} << 8 | read8(address + 6);
                break;
            case 6:
                write8(address, static_cast<std::uint8_t>(regs_[dn] >> 8));
                write8(address + 2, static_cast<std::uint8_t>(regs_[dn]));
                break;
            default:
                for (int i = 0; i < 4; ++i) {
                    write8(address + 2 * i, static_cast<std::uint8_t>(regs_[dn] >> (24 - 8 * i)));
                }
                break;
            }
            return;
        }
        bitOp((op >> 6) & 3, regs_[dn]);
        return;
    }
    const int kind = (op >> 9) & 7;
    if (kind == 4) {
        bitOp((op >> 6) & 3, fetch16() & 0xFF);
        return;
    }
    const int sizeBits = (op >> 6) & 3;
    if (sizeBits == 3 || kind == 7) {
        throw Illegal{};
    }
    const int size = 1 << sizeBits;
    if ((op & 0x3F) == 0x3C && (kind == 0 || kind == 1 || kind == 5)) {
        const std::uint16_t imm = fetch16();
        if (size == 4) {
            throw Illegal{};
        }
        if (size == 2) {
            requireSupervisor();
        }
        const std::uint16_t mask = size == 1 ? 0x00FF : 0xFFFF;
        const std::uint16_t old = sr();
        const std::uint16_t changed = kind == 0   ? old | (imm & mask)
                                      : kind == 1 ? old & (imm | ~mask)
                                                  : old ^ (imm & mask);
        setSr(static_cast<std::uint16_t>(changed));
        return;
    }
    const std::uint32_t imm = size == 4 ? fetch32() : fetch16() & maskOf(size);
    const Ea e = ea(mode, reg, size);
    const std::uint32_t value = readEa(e, size);
    std::uint32_t result = 0;
    switch (kind) {
    case 0:
    case 1:
    case 5:
        result = kind == 0 ? value | imm : kind == 1 ? value & imm : value ^ imm;
        setNz(result, size);
        v_ = c_ = false;
        break;
    case 2:
        result = sub(value, imm, size, false, false);
        break;
    case 3:
        result = add(value, imm, size, false, false);
        break;
    default: // CMPI
        sub(value, imm, size, false, false, false);
        return;
    }
    writeEa(e, size, result);
}

void M68000::move(std::uint16_t op) {
    const int code = op >> 12;
    const int size = code == 1 ? 1 : code == 3 ? 2 : 4;
    const std::uint32_t value = readEa(ea((op >> 3) & 7, op & 7, size), size);
    const int mode = (op >> 6) & 7;
    const int reg = (op >> 9) & 7;
    if (mode == 1) {
        if (size == 1) {
            throw Illegal{};
        }
        regs_[8 + reg] = signExtend(value, size);
        return;
    }
    writeEa(ea(mode, reg, size), size, value);
    setNz(value, size);
    v_ = c_ = false;
}

void M68000::movem(std::uint16_t op) {
    const bool toRegisters = (op & 0x400) != 0;
    const int size = (op & 0x40) != 0 ? 4 : 2;
    const std::uint16_t list = fetch16();
    const int mode = (op >> 3) & 7;
    const int reg = op & 7;
    if (!toRegisters && mode == 4) {
        // Predecrement stores from A7 down to D0, with the list reversed; the register being
        // decremented is stored with its value before the instruction.
        std::uint32_t address = regs_[8 + reg];
        for (int i = 0; i < 16; ++i) {
            if ((list & (1u << i)) != 0) {
                address -= static_cast<std::uint32_t>(size);
                writeSized(address, size, regs_[15 - i]);
            }
        }
        regs_[8 + reg] = address;
        return;
    }
    std::uint32_t address = toRegisters && mode == 3 ? regs_[8 + reg] : eaAddress(mode, reg);
    if (!toRegisters && mode == 7 && reg > 1) {
        throw Illegal{};
    }
    for (int i = 0; i < 16; ++i) {
        if ((list & (1u << i)) != 0) {
            if (toRegisters) {
                regs_[i] = signExtend(readSized(address, size), size);
            } else {
                writeSized(address, size, regs_[i]);
            }
            address += static_cast<std::uint32_t>(size);
        }
    }
    if (toRegisters && mode == 3) {
        regs_[8 + reg] = address;
    }
}

void M68000::group4(std::uint16_t op) {
    const int mode = (op >> 3) & 7;
    const int reg = op & 7;
    if (op == 0x4AFC) {
        throw Illegal{};
    }
    if ((op & 0x1C0) == 0x1C0) {
        regs_[8 + ((op >> 9) & 7)] = eaAddress(mode, reg);
        return;
    }
    if ((op & 0x1C0) == 0x180) {
        const auto bound = static_cast<std::int16_t>(readEa(ea(mode, reg, 2), 2));
        const auto value = static_cast<std::int16_t>(regs_[(op >> 9) & 7]);
        if (value < 0 || value > bound) {
            n_ = value < 0;
            exception(kChk);
        }
        return;
    }
    if ((op & 0x100) != 0) {
        throw Illegal{};
    }
    const int sizeBits = (op >> 6) & 3;
    const int size = 1 << sizeBits;
    switch ((op >> 8) & 0xF) {
    case 0x0: // MOVE from SR or NEGX
    case 0x4: // MOVE to CCR or NEG
        if (sizeBits == 3 && (op & 0x400) == 0) {
            writeEa(ea(mode, reg, 2), 2, sr());
        } else if (sizeBits == 3) {
            const std::uint32_t value = readEa(ea(mode, reg, 2), 2);
            setSr(static_cast<std::uint16_t>((sr() & 0xFF00) | (value & 0x1F)));
        } else {
            const bool extended = (op & 0x400) == 0;
            const Ea e = ea(mode, reg, size);
            writeEa(e, size, sub(0, readEa(e, size), size, extended, extended));
        }
        return;
    case 0x2:
        if (sizeBits == 3) {
            throw Illegal{};
        }
        writeEa(ea(mode, reg, size), size, 0);
        n_ = v_ = c_ = false;
        z_ = true;
        return;
    case 0x6:
        if (sizeBits == 3) {
            requireSupervisor();
            setSr(static_cast<std::uint16_t>(readEa(ea(mode, reg, 2), 2)));
        } else {
            const Ea e = ea(mode, reg, size);
            const std::uint32_t result = ~readEa(e, size);
            writeEa(e, size, result);
            setNz(result, size);
            v_ = c_ = false;
        }
        return;
    case 0x8:
        if (sizeBits == 0) {
            const Ea e = ea(mode, reg, 1);
            writeEa(e, 1, bcd(0, static_cast<std::uint8_t>(readEa(e, 1)), true));
        } else if (sizeBits == 1 && mode == 0) {
            regs_[reg] = regs_[reg] >> 16 | regs_[reg] << 16;
            setNz(regs_[reg], 4);
            v_ = c_ = false;
        } else if (sizeBits == 1) {
            const std::uint32_t address = eaAddress(mode, reg);
            push32(address);
        } else if (mode == 0) {
            if (sizeBits == 2) {
                regs_[reg] = (regs_[reg] & 0xFFFF0000) | (signExtend(regs_[reg], 1) & 0xFFFF);
                setNz(regs_[reg], 2);
            } else {
                regs_[reg] = signExtend(regs_[reg], 2);
                setNz(regs_[reg], 4);
            }
            v_ = c_ = false;
        } else {
            movem(op);
        }
        return;
    case 0xA:
        if (sizeBits == 3) {
            const Ea e = ea(mode, reg, 1);
            const std::uint32_t value = readEa(e, 1);
            setNz(value, 1);
            v_ = c_ = false;
            writeEa(e, 1, value | 0x80);
        } else {
            setNz(readEa(ea(mode, reg, size), size), size);
            v_ = c_ = false;
        }
        return;
    case 0xC:
        if (sizeBits < 2) {
            throw Illegal{};
        }
        movem(op);
        return;
    case 0xE:
        break;
    default:
        throw Illegal{};
    }
    if ((op & 0xFFF0) == 0x4E40) {
        exception(kTrap + (op & 15));
        return;
    }
    if ((op & 0xFFF8) == 0x4E50) {
        const std::uint32_t displacement = signExtend(fetch16(), 2);
        push32(regs_[8 + reg]);
        regs_[8 + reg] = regs_[15];
        regs_[15] += displacement;
        return;
    }
    if ((op & 0xFFF8) == 0x4E58) {
        regs_[15] = regs_[8 + reg];
        regs_[8 + reg] = pop32();
        return;
    }
    if ((op & 0xFFF0) == 0x4E60) {
        requireSupervisor();
        if ((op & 8) == 0) {
            otherSp_ = regs_[8 + reg];
        } else {
            regs_[8 + reg] = otherSp_;
        }
        return;
    }
    if ((op & 0xFFC0) == 0x4E80 || (op & 0xFFC0) == 0x4EC0) {
        const std::uint32_t target = eaAddress(mode, reg);
        if ((op & 0x40) == 0) {
            push32(pc_);
        }
        pc_ = target;
        return;
    }
    switch (op) {
    case 0x4E70: // RESET: the ST's devices are the host's
        requireSupervisor();
        return;
    case 0x4E71:
        return;
    case 0x4E72: {
        requireSupervisor();
        const std::uint16_t value = fetch16();
        setSr(value);
        stopped_ = true;
        return;
    }
    case 0x4E73: {
        requireSupervisor();
        const std::uint16_t value = read16(regs_[15]);
        const std::uint32_t target = read32(regs_[15] + 2);
        regs_[15] += 6;
        setSr(value);
        pc_ = target;
        return;
    }
    case 0x4E75:
        pc_ = pop32();
        return;
    case 0x4E76:
        if (v_) {
            exception(kTrapV);
        }
        return;
    case 0x4E77: {
        const std::uint16_t value = read16(regs_[15]);
        const std::uint32_t target = read32(regs_[15] + 2);
        regs_[15] += 6;
        setSr(static_cast<std::uint16_t>((sr() & 0xFF00) | (value & 0x1F)));
        pc_ = target;
        return;
    }
    default:
        throw Illegal{};
    }
}

void M68000::group5(std::uint16_t op) {
    const int mode = (op >> 3) & 7;
    const int reg = op & 7;
    const int sizeBits = (op >> 6) & 3;
    if (sizeBits == 3) {
        const int cc = (op >> 8) & 15;
        if (mode == 1) {
            const std::uint32_t base = pc_;
            const std::uint32_t displacement = signExtend(fetch16(), 2);
            if (!condition(cc)) {
                const std::uint32_t count = (regs_[reg] - 1) & 0xFFFF;
                regs_[reg] = (regs_[reg] & 0xFFFF0000) | count;
                if (count != 0xFFFF) {
                    pc_ = base + displacement;
                }
            }
            return;
        }
        writeEa(ea(mode, reg, 1), 1, condition(cc) ? 0xFF : 0);
        return;
    }
    const int size = 1 << sizeBits;
    std::uint32_t data = (op >> 9) & 7;
    data = data == 0 ? 8 : data;
    const bool subtract = (op & 0x100) != 0;
    if (mode == 1) {
        regs_[8 + reg] = subtract ? regs_[8 + reg] - data : regs_[8 + reg] + data;
        return;
    }
    const Ea e = ea(mode, reg, size);
    const std::uint32_t value = readEa(e, size);
    writeEa(e, size, subtract ? sub(value, data, size, false, false) : add(value, data, size, false, false));
}

void M68000::branch(std::uint16_t op) {
    const int cc = (op >> 8) & 15;
    const std::uint32_t base = pc_;
    std::uint32_t displacement = signExtend(op & 0xFF, 1);
    if ((op & 0xFF) == 0) {
        displacement = signExtend(fetch16(), 2);
    }
    if (cc == 1) {
        push32(pc_);
        pc_ = base + displacement;
    } else if (condition(cc)) {
        pc_ = base + displacement;
    }
}

void M68000::divMul(std::uint16_t op) {
    const int dn = (op >> 9) & 7;
    const std::uint32_t source = readEa(ea((op >> 3) & 7, op & 7, 2), 2);
    const bool isSigned = (op & 0x100) != 0;
    if ((op >> 12) == 0xC) {
        const std::uint32_t result =
            isSigned
                ? static_cast<std::uint32_t>(static_cast<std::int16_t>(regs_[dn]) * static_cast<std::int16_t>(source))
                : (regs_[dn] & 0xFFFF) * source;
        regs_[dn] = result;
        setNz(result, 4);
        v_ = c_ = false;
        return;
    }
    c_ = false;
    if (source == 0) {
        exception(kZeroDivide);
        return;
    }
    std::int64_t quotient = 0;
    std::int64_t remainder = 0;
    if (isSigned) {
        const std::int64_t dividend = static_cast<std::int32_t>(regs_[dn]);
        const std::int64_t divisor = static_cast<std::int16_t>(source);
        quotient = dividend / divisor;
        remainder = dividend % divisor;
        v_ = quotient < -32768 || quotient > 32767;
    } else {
        quotient = regs_[dn] / source;
        remainder = regs_[dn] % source;
        v_ = quotient > 0xFFFF;
    }
    if (v_) {
        n_ = true;
        return;
    }
    regs_[dn] = static_cast<std::uint32_t>(remainder & 0xFFFF) << 16 | static_cast<std::uint32_t>(quotient & 0xFFFF);
    setNz(regs_[dn], 2);
}

// The source of ADDA, SUBA and CMPA: a word (opmode 3) sign-extended, or a long.
std::uint32_t M68000::addressOperand(int opmode, int mode, int reg) {
    const int size = opmode == 3 ? 2 : 4;
    return signExtend(readEa(ea(mode, reg, size), size), size);
}

// ADD, SUB and their A and X forms.
void M68000::arith(std::uint16_t op, bool subtract) {
    const int rx = (op >> 9) & 7;
    const int opmode = (op >> 6) & 7;
    const int mode = (op >> 3) & 7;
    const int reg = op & 7;
    if (opmode == 3 || opmode == 7) {
        const std::uint32_t source = addressOperand(opmode, mode, reg);
        regs_[8 + rx] = subtract ? regs_[8 + rx] - source : regs_[8 + rx] + source;
        return;
    }
    const int size = 1 << (opmode & 3);
    const auto apply = [&](std::uint32_t a, std::uint32_t b, bool withX) {
        return subtract ? sub(a, b, size, withX, withX) : add(a, b, size, withX, withX);
    };
    if (opmode >= 4 && mode <= 1) {
        if (mode == 0) {
            const std::uint32_t result = apply(regs_[rx], regs_[reg], true);
            writeEa({Ea::DataReg, static_cast<std::uint32_t>(rx)}, size, result);
        } else {
            const Ea source = ea(4, reg, size);
            const std::uint32_t b = readEa(source, size);
            const Ea target = ea(4, rx, size);
            writeEa(target, size, apply(readEa(target, size), b, true));
        }
        return;
    }
    const Ea e = ea(mode, reg, size);
    if (opmode < 4) {
        const std::uint32_t result = apply(regs_[rx], readEa(e, size), false);
        writeEa({Ea::DataReg, static_cast<std::uint32_t>(rx)}, size, result);
    } else {
        writeEa(e, size, apply(readEa(e, size), regs_[rx], false));
    }
}

// The OR row (0x8) and the AND row (0xC) share their layout: division or multiplication, the BCD
// pair (SBCD or ABCD), then the logical operation; EXG lives in the AND row.
void M68000::orAnd(std::uint16_t op) {
    const bool andRow = (op >> 12) == 0xC;
    const int rx = (op >> 9) & 7;
    const int opmode = (op >> 6) & 7;
    const int mode = (op >> 3) & 7;
    const int reg = op & 7;
    if (opmode == 3 || opmode == 7) {
        divMul(op);
        return;
    }
    if (opmode == 4 && mode <= 1) {
        if (mode == 0) {
            const auto result =
                bcd(static_cast<std::uint8_t>(regs_[rx]), static_cast<std::uint8_t>(regs_[reg]), !andRow);
            regs_[rx] = (regs_[rx] & ~0xFFu) | result;
        } else {
            const std::uint8_t b = static_cast<std::uint8_t>(readEa(ea(4, reg, 1), 1));
            const Ea target = ea(4, rx, 1);
            writeEa(target, 1, bcd(static_cast<std::uint8_t>(readEa(target, 1)), b, !andRow));
        }
        return;
    }
    if (andRow) {
        switch (op & 0x1F8) {
        case 0x140:
            std::swap(regs_[rx], regs_[reg]);
            return;
        case 0x148:
            std::swap(regs_[8 + rx], regs_[8 + reg]);
            return;
        case 0x188:
            std::swap(regs_[rx], regs_[8 + reg]);
            return;
        default:
            break;
        }
    }
    const int size = 1 << (opmode & 3);
    const Ea e = ea(mode, reg, size);
    const std::uint32_t result = andRow ? readEa(e, size) & regs_[rx] : readEa(e, size) | regs_[rx];
    writeEa(opmode < 4 ? Ea{Ea::DataReg, static_cast<std::uint32_t>(rx)} : e, size, result);
    setNz(result, size);
    v_ = c_ = false;
}

void M68000::groupB(std::uint16_t op) {
    const int rx = (op >> 9) & 7;
    const int opmode = (op >> 6) & 7;
    const int mode = (op >> 3) & 7;
    const int reg = op & 7;
    if (opmode == 3 || opmode == 7) {
        sub(regs_[8 + rx], addressOperand(opmode, mode, reg), 4, false, false, false);
        return;
    }
    const int size = 1 << (opmode & 3);
    if (opmode < 4) {
        sub(regs_[rx], readEa(ea(mode, reg, size), size), size, false, false, false);
        return;
    }
    if (mode == 1) {
        const std::uint32_t b = readEa(ea(3, reg, size), size);
        const std::uint32_t a = readEa(ea(3, rx, size), size);
        sub(a, b, size, false, false, false);
        return;
    }
    const Ea e = ea(mode, reg, size);
    const std::uint32_t result = readEa(e, size) ^ regs_[rx];
    writeEa(e, size, result);
    setNz(result, size);
    v_ = c_ = false;
}

void M68000::groupE(std::uint16_t op) {
    const bool left = (op & 0x100) != 0;
    const int sizeBits = (op >> 6) & 3;
    if (sizeBits == 3) {
        if ((op & 0x800) != 0) {
            throw Illegal{};
        }
        const Ea e = ea((op >> 3) & 7, op & 7, 2);
        writeEa(e, 2, shift((op >> 9) & 3, left, readEa(e, 2), 1, 2));
        return;
    }
    const int size = 1 << sizeBits;
    const int field = (op >> 9) & 7;
    const int count = (op & 0x20) != 0 ? static_cast<int>(regs_[field] & 63) : (field == 0 ? 8 : field);
    const int reg = op & 7;
    const std::uint32_t result = shift((op >> 3) & 3, left, regs_[reg], count, size);
    writeEa({Ea::DataReg, static_cast<std::uint32_t>(reg)}, size, result);
}

} // namespace qz::chips
