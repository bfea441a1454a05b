#pragma once

#include <array>
#include <cstdint>

namespace qz::chips {

// An interpreter of the Motorola 68000's integer instruction set: every instruction and addressing
// mode, supervisor and user stacks, exceptions through the vector table (bus and address errors,
// illegal and privileged instructions, TRAP, division by zero, CHK, TRAPV, line A and line F) and
// interrupts by level, autovectored or with a vector of the caller's. No cycle timing: the caller
// runs it by instruction budgets. The trace bit is kept in the status register but does not trace.
// One owner, one thread.
class M68000 {
public:
    // Memory and devices as the CPU sees them: 24-bit addresses, big-endian words, word accesses
    // always at even addresses (the CPU raises the address error itself before asking).
    class Bus {
    public:
        virtual ~Bus() = default;
        // Either access may throw BusError for an address nothing answers.
        virtual std::uint8_t read8(std::uint32_t address) = 0;
        virtual std::uint16_t read16(std::uint32_t address) = 0;
        virtual void write8(std::uint32_t address, std::uint8_t value) = 0;
        virtual void write16(std::uint32_t address, std::uint16_t value) = 0;
        // A line-F opcode (0xFxxx), with the program counter already past it. True when the host
        // carried it out; false takes the line-F exception as the chip does.
        virtual bool hostCall(M68000& /*cpu*/, std::uint16_t /*opcode*/) { return false; }
    };

    struct BusError {
        std::uint32_t address;
    };

    enum Vector : int {
        kBusError = 2,
        kAddressError = 3,
        kIllegal = 4,
        kZeroDivide = 5,
        kChk = 6,
        kTrapV = 7,
        kPrivilege = 8,
        kLineA = 10,
        kLineF = 11,
        kAutovector = 24, // + level
        kTrap = 32,       // + number
    };

    explicit M68000(Bus& bus);

    // The chip's reset: supervisor mode, interrupts masked, stack pointer and program counter read
    // from addresses 0 and 4.
    void reset();

    // Executes at most budget instructions; ends earlier after exit(), on STOP or when the CPU
    // halts on a double fault. Returns the number executed (an exception taken counts as one).
    std::uint64_t run(std::uint64_t budget);
    // Ends the current run after the instruction being executed; for host calls.
    void exit() { exit_ = true; }

    // Requests an interrupt. Taken at once (ending a STOP) when the level is above the mask or is
    // 7; vector < 0 means the autovector of the level. False when masked or halted.
    bool interrupt(int level, int vector = -1);

    bool halted() const { return halted_; }
    bool stopped() const { return stopped_; }
    // The last exception taken and, for bus and address errors, the address accessed.
    int lastVector() const { return lastVector_; }
    std::uint32_t faultAddress() const { return faultAddress_; }
    // Where the instruction that raised the last exception began.
    std::uint32_t faultPc() const { return faultPc_; }

    std::uint32_t d(int n) const { return regs_[n & 7]; }
    std::uint32_t a(int n) const { return regs_[8 + (n & 7)]; }
    void setD(int n, std::uint32_t value) { regs_[n & 7] = value; }
    void setA(int n, std::uint32_t value) { regs_[8 + (n & 7)] = value; }
    std::uint32_t pc() const { return pc_; }
    void setPc(std::uint32_t value) { pc_ = value; }
    std::uint16_t sr() const;
    // Switches stacks when the supervisor bit changes.
    void setSr(std::uint16_t value);
    // The stack pointer of the mode not active at the moment.
    std::uint32_t otherStackPointer() const { return otherSp_; }

    // Memory as the program sees it (24-bit, with the address error of odd word accesses).
    std::uint8_t read8(std::uint32_t address);
    std::uint16_t read16(std::uint32_t address);
    std::uint32_t read32(std::uint32_t address);
    void write8(std::uint32_t address, std::uint8_t value);
    void write16(std::uint32_t address, std::uint16_t value);
    void write32(std::uint32_t address, std::uint32_t value);
    void push32(std::uint32_t value);
    std::uint32_t pop32();

private:
    struct Ea {
        enum Kind : std::uint8_t { DataReg, AddrReg, Memory, Immediate } kind;
        std::uint32_t value; // register number, address or immediate
    };
    struct AddressError {
        std::uint32_t address;
    };
    struct Illegal {};

    void step();
    void exception(int vector, bool groupZero = false, std::uint32_t address = 0);
    bool supervisor() const { return s_; }
    void requireSupervisor();

    std::uint16_t fetch16();
    std::uint32_t fetch32();
    std::uint32_t indexed(std::uint32_t base);
    Ea ea(int mode, int reg, int size);
    std::uint32_t eaAddress(int mode, int reg); // control addressing modes only
    std::uint32_t readEa(const Ea& e, int size);
    void writeEa(const Ea& e, int size, std::uint32_t value);
    std::uint32_t readSized(std::uint32_t address, int size);
    void writeSized(std::uint32_t address, int size, std::uint32_t value);

    bool condition(int cc) const;
    void setNz(std::uint32_t value, int size);
    std::uint32_t add(std::uint32_t a, std::uint32_t b, int size, bool withX, bool keepZ);
    std::uint32_t sub(std::uint32_t a, std::uint32_t b, int size, bool withX, bool keepZ, bool setX = true);
    std::uint32_t shift(int type, bool left, std::uint32_t value, int count, int size);
    std::uint8_t bcd(std::uint8_t a, std::uint8_t b, bool subtract);

    void group0(std::uint16_t op);
    void move(std::uint16_t op);
    void group4(std::uint16_t op);
    void group5(std::uint16_t op);
    void branch(std::uint16_t op);
    void divMul(std::uint16_t op);
    std::uint32_t addressOperand(int opmode, int mode, int reg);
    void arith(std::uint16_t op, bool subtract);
    void orAnd(std::uint16_t op);
    void groupB(std::uint16_t op);
    void groupE(std::uint16_t op);
    void movem(std::uint16_t op);

    Bus& bus_;
    std::array<std::uint32_t, 16> regs_{}; // D0-D7, A0-A7 (A7 = the active stack pointer)
    std::uint32_t otherSp_ = 0;
    std::uint32_t pc_ = 0;
    std::uint32_t instructionPc_ = 0;
    std::uint16_t opcode_ = 0;
    bool t_ = false, s_ = true;
    int mask_ = 7;
    bool x_ = false, n_ = false, z_ = false, v_ = false, c_ = false;
    bool stopped_ = false;
    bool halted_ = false;
    bool exit_ = false;
    bool inGroupZero_ = false;
    int lastVector_ = 0;
    std::uint32_t faultAddress_ = 0;
    std::uint32_t faultPc_ = 0;
};

} // namespace qz::chips
