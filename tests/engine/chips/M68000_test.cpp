#include "chips/M68000.h"
#include "support/M68kAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::chips::M68000;

constexpr std::uint32_t kOrigin = 0x1000;
constexpr std::uint32_t kHandler = 0x400; // every vector leads here: a host call that ends the run
constexpr std::uint32_t kStack = 0x8000;

// 1 MiB of RAM; anything above it is a bus error. Opcode 0xF000 ends the run.
class TestBus : public M68000::Bus {
public:
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(0x100000);

    std::uint8_t read8(std::uint32_t address) override { return ram[check(address, 1)]; }
    std::uint16_t read16(std::uint32_t address) override {
        check(address, 2);
        return static_cast<std::uint16_t>(ram[address] << 8 | ram[address + 1]);
    }
    void write8(std::uint32_t address, std::uint8_t value) override { ram[check(address, 1)] = value; }
    void write16(std::uint32_t address, std::uint16_t value) override {
        check(address, 2);
        ram[address] = static_cast<std::uint8_t>(value >> 8);
        ram[address + 1] = static_cast<std::uint8_t>(value);
    }
    bool hostCall(M68000& cpu, std::uint16_t opcode) override {
        if (opcode != 0xF000) {
            return false;
        }
        cpu.exit();
        return true;
    }

    void put32(std::uint32_t address, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            ram[address + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    }
    std::uint32_t get32(std::uint32_t address) const {
        return std::uint32_t{ram[address]} << 24 | std::uint32_t{ram[address + 1]} << 16 |
               std::uint32_t{ram[address + 2]} << 8 | ram[address + 3];
    }

private:
    std::uint32_t check(std::uint32_t address, std::uint32_t size) const {
        if (address + size > ram.size()) {
            throw M68000::BusError{address};
        }
        return address;
    }
};

struct Machine {
    TestBus bus;
    M68000 cpu{bus};

    explicit Machine(const std::string& source) : Machine(qz::test::assemble68k(source + "\n.short 0xF000"), 0) {}

    // code is loaded at the origin and run from entry bytes into it.
    Machine(const std::vector<std::uint8_t>& code, std::uint32_t entry) {
        for (std::uint32_t vector = 2; vector < 256; ++vector) {
            bus.put32(vector * 4, kHandler);
        }
        bus.put32(0, kStack);
        bus.put32(4, kOrigin + entry);
        bus.ram[kHandler] = 0xF0;
        std::copy(code.begin(), code.end(), bus.ram.begin() + kOrigin);
        cpu.reset();
    }
    std::uint64_t run() { return cpu.run(100000); }
    // The frame of the last exception: status register and program counter.
    std::uint16_t stackedSr() const {
        return static_cast<std::uint16_t>(bus.ram[cpu.a(7)] << 8 | bus.ram[cpu.a(7) + 1]);
    }
    std::uint32_t stackedPc() const { return bus.get32(cpu.a(7) + 2); }
};

struct FlagCase {
    const char* name;
    const char* source;
    std::uint32_t d0;
    std::uint8_t ccr; // X N Z V C
    std::uint8_t ccrMask = 0x1F;
};

// Results and condition codes as the 68000 programmer's reference gives them for each instruction.
const FlagCase kFlagCases[] = {
    {"addq.b signed overflow", "moveq #0x7f,%d0\n addq.b #1,%d0", 0x80, 0x0A},
    {"addq.l carry to zero", "moveq #-1,%d0\n addq.l #1,%d0", 0, 0x15},
    {"subq.w borrow", "moveq #0,%d0\n subq.w #1,%d0", 0xFFFF, 0x19},
    {"cmp.l overflow keeps X", "move #0x10,%ccr\n move.l #0x80000000,%d0\n cmp.l #1,%d0", 0x80000000, 0x12},
    {"addx clears Z", "moveq #0,%d0\n moveq #0,%d1\n move #0x14,%ccr\n addx.l %d1,%d0", 1, 0x00},
    {"addx keeps Z on zero", "moveq #0,%d0\n moveq #0,%d1\n move #0x04,%ccr\n addx.l %d1,%d0", 0, 0x04},
    {"subx.b memory (X kept by the move)",
     "lea 0x6000,%a0\n move.w #0x0103,(%a0)+\n move #0x10,%ccr\n"
     " subx.b -(%a0),-(%a0)\n move.b 0x6000,%d0",
     0xFD, 0x18},
    {"neg.b", "moveq #1,%d0\n neg.b %d0", 0xFF, 0x19},
    {"negx.l of zero with X", "moveq #0,%d0\n move #0x10,%ccr\n negx.l %d0", 0xFFFFFFFF, 0x19},
    {"divu", "move.l #100001,%d0\n move.w #10,%d1\n divu %d1,%d0", 0x00012710, 0x00},
    {"divu overflow leaves the register", "move.l #0x10000,%d0\n moveq #1,%d1\n divu %d1,%d0", 0x10000, 0x02, 0x13},
    {"divs negative", "moveq #-7,%d0\n moveq #2,%d1\n divs %d1,%d0", 0xFFFFFFFD, 0x08},
    {"muls", "move.w #-3,%d0\n move.w #1000,%d1\n muls %d1,%d0", 0xFFFFF448, 0x08},
    {"mulu", "move.w #0xffff,%d0\n mulu %d0,%d0", 0xFFFE0001, 0x08},
    {"abcd with decimal carry", "move.b #0x65,%d0\n move.b #0x47,%d1\n move #0,%ccr\n abcd %d1,%d0", 0x12, 0x11, 0x15},
    {"sbcd with X", "move.b #0x10,%d0\n move.b #0x01,%d1\n move #0x10,%ccr\n sbcd %d1,%d0", 0x08, 0x00, 0x15},
    {"nbcd", "moveq #1,%d0\n move #0x04,%ccr\n nbcd %d0", 0x99, 0x11, 0x15},
    {"asl.b sets V", "moveq #0x40,%d0\n asl.b #1,%d0", 0x80, 0x0A},
    {"asr.b keeps the sign", "move.b #0x81,%d0\n asr.b #1,%d0", 0xC0, 0x19},
    {"lsr.l by register", "move.l #0x80000001,%d0\n moveq #1,%d1\n lsr.l %d1,%d0", 0x40000000, 0x11},
    {"lsl.w by 8 drops the high byte", "move.l #0x123556,%d0\n lsl.w #8,%d0", 0x125600, 0x11},
    {"roxl.w takes X in", "moveq #0,%d0\n move #0x10,%ccr\n roxl.w #1,%d0", 1, 0x00},
    {"ror.w leaves X", "moveq #1,%d0\n ror.w #1,%d0", 0x8000, 0x09},
    {"roxr by zero copies X to C", "moveq #5,%d0\n moveq #0,%d1\n move #0x10,%ccr\n roxr.l %d1,%d0", 5, 0x11},
    {"rol.l by 40 rotates by 8", "move.l #0x12345678,%d0\n moveq #40,%d1\n rol.l %d1,%d0", 0x34567812, 0x00},
    {"lsr.w memory", "lea 0x6000,%a0\n move.w #3,(%a0)\n lsr.w (%a0)\n move.w (%a0),%d0", 1, 0x10},
    {"bset long in register", "moveq #0,%d0\n bset #31,%d0", 0x80000000, 0x04},
    {"bchg in memory counts modulo 8",
     "lea 0x6000,%a0\n move.b #2,(%a0)\n bchg #9,(%a0)\n move.b (%a0),%d0\n"
     " btst #1,%d0",
     0, 0x04},
    {"ext.w", "move.l #0x12340080,%d0\n ext.w %d0", 0x1234FF80, 0x08},
    {"ext.l", "move.l #0x12348000,%d0\n ext.l %d0", 0xFFFF8000, 0x08},
    {"swap", "move.l #0x0000ffff,%d0\n swap %d0", 0xFFFF0000, 0x08},
    {"eori.w", "move.l #0xf0f0f0f0,%d0\n eori.w #0xffff,%d0", 0xF0F00F0F, 0x00},
    {"pc-relative indexed table",
     "moveq #2,%d1\n move.w table(%pc,%d1.w),%d0\n bra.s 1f\n"
     "table: .short 0x1111,0x2222\n1:",
     0x2222, 0x00},
    {"address register index, long",
     "lea 0x6000,%a0\n move.l #-2,%a1\n move.w #0x4321,0x5ffe\n"
     " move.w 0(%a0,%a1.l),%d0",
     0x4321, 0x00},
    {"byte push on a7 moves by two",
     "move.l %a7,%d1\n move.b #1,-(%a7)\n move.l %a7,%d0\n sub.l %d0,%d1\n"
     " move.l %d1,%d0",
     2, 0x00},
    {"movem predecrement order",
     "moveq #1,%d1\n moveq #2,%d2\n lea 0x6000,%a0\n movem.l %d1-%d2,-(%a0)\n"
     " move.l (%a0),%d0",
     1, 0x00},
    {"movem postincrement and word sign",
     "lea 0x6000,%a0\n move.l #0x8000ffff,(%a0)\n movem.w (%a0)+,%d3-%d4\n"
     " move.l %a0,%d0\n add.l %d4,%d0\n add.l %d3,%d0",
     0xFFFFE003, 0x08},
    {"dbf runs count plus one times", "moveq #0,%d0\n moveq #4,%d1\n1: addq.w #1,%d0\n dbf %d1,1b", 5, 0x00},
    {"slt after cmp", "moveq #0,%d0\n moveq #1,%d1\n cmp.l #2,%d1\n slt %d0", 0xFF, 0x09},
    {"link and unlk", "move.l %a7,%d1\n link %a6,#-8\n move.l %a7,%d0\n unlk %a6\n sub.l %a7,%d0", 0xFFFFFFF4, 0x19},
    {"movep.l writes every other byte",
     "lea 0x6000,%a0\n move.l #0x11223344,%d1\n movep.l %d1,0(%a0)\n"
     " move.b 2(%a0),%d0",
     0x22, 0x00},
    {"movep.w reads every other byte",
     "lea 0x6000,%a0\n move.l #0x11223344,(%a0)\n moveq #-1,%d0\n"
     " movep.w 1(%a0),%d0",
     0xFFFF2244, 0x08},
    {"tas sets bit 7", "lea 0x6000,%a0\n clr.b (%a0)\n tas (%a0)\n move.b (%a0),%d0", 0x80, 0x08},
    {"exg data and address", "moveq #1,%d0\n lea 5,%a1\n exg %d0,%a1", 5, 0x00},
    {"adda.w sign-extends", "lea 0x10000,%a0\n adda.w #-1,%a0\n move.l %a0,%d0", 0xFFFF, 0x00},
    {"cmpa.w compares all 32 bits", "lea 0x18000,%a0\n cmpa.w #0x8000,%a0\n scs %d0", 0xFF, 0x01},
    {"ori to ccr survives moveq in X", "move #0,%ccr\n ori #0x1f,%ccr\n moveq #0,%d0", 0, 0x14},
    {"jsr and rts", "bsr.s 1f\n bra.s 2f\n1: moveq #9,%d0\n rts\n2:", 9, 0x00},
};

TEST(M68000, InstructionsGiveTheirResultsAndConditionCodes) {
    // One assembly for all: case i starts at byte 256 i and ends in the host call.
    std::string source;
    for (std::size_t i = 0; i < std::size(kFlagCases); ++i) {
        source += ".org " + std::to_string(256 * i) + "\n" + kFlagCases[i].source + "\n.short 0xF000\n";
    }
    const std::vector<std::uint8_t> code = qz::test::assemble68k(source);
    for (std::size_t i = 0; i < std::size(kFlagCases); ++i) {
        const FlagCase& c = kFlagCases[i];
        SCOPED_TRACE(c.name);
        Machine m(code, static_cast<std::uint32_t>(256 * i));
        m.run();
        const std::uint32_t slot = kOrigin + static_cast<std::uint32_t>(256 * i);
        EXPECT_TRUE(m.cpu.pc() > slot && m.cpu.pc() <= slot + 256 && m.bus.ram[m.cpu.pc() - 2] == 0xF0)
            << "ended on its own host call";
        EXPECT_EQ(m.cpu.lastVector(), 0) << "no exception";
        EXPECT_EQ(m.cpu.d(0), c.d0);
        EXPECT_EQ(m.cpu.sr() & c.ccrMask, c.ccr & c.ccrMask);
    }
}

struct ExceptionCase {
    const char* name;
    const char* source;
    int vector;
    std::uint32_t stackedPcOffset; // from the origin
};

TEST(M68000, ExceptionsGoThroughTheirVectors) {
    const ExceptionCase cases[] = {
        {"illegal", "nop\n illegal", M68000::kIllegal, 2},
        {"division by zero", "moveq #1,%d0\n divu #0,%d0", M68000::kZeroDivide, 6},
        {"chk above the bound", "moveq #5,%d0\n chk #3,%d0", M68000::kChk, 6},
        {"trapv", "move #2,%ccr\n trapv", M68000::kTrapV, 6},
        {"trap #3", "trap #3", M68000::kTrap + 3, 2},
        {"line A", ".short 0xa123", M68000::kLineA, 0},
        {"line F the host does not know", ".short 0xf123", M68000::kLineF, 0},
        {"privileged in user mode", "andi #0xdfff,%sr\n move #0x2700,%sr", M68000::kPrivilege, 4},
    };
    for (const ExceptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(c.source);
        m.run();
        EXPECT_EQ(m.cpu.lastVector(), c.vector);
        EXPECT_EQ(m.cpu.pc(), kHandler + 2);
        EXPECT_NE(m.cpu.sr() & 0x2000, 0) << "supervisor";
        EXPECT_EQ(m.stackedPc(), kOrigin + c.stackedPcOffset);
    }
}

TEST(M68000, BusAndAddressErrorsReportTheAddress) {
    const struct {
        const char* source;
        int vector;
        std::uint32_t address;
    } cases[] = {
        {"move.w 0x200000,%d0", M68000::kBusError, 0x200000},
        {"jmp 0x300000", M68000::kBusError, 0x300000},
        {"move.w 0x6001,%d0", M68000::kAddressError, 0x6001},
        {"lea 0x6001,%a0\n jmp (%a0)", M68000::kAddressError, 0x6001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Machine m(c.source);
        m.run();
        EXPECT_EQ(m.cpu.lastVector(), c.vector);
        EXPECT_EQ(m.cpu.faultAddress(), c.address);
        EXPECT_EQ(m.cpu.pc(), kHandler + 2);
        EXPECT_EQ(m.bus.get32(m.cpu.a(7) + 2), c.address) << "the group 0 frame holds the access address";
    }
    Machine doubleFault("move.l #0x200000,%a7\n illegal");
    doubleFault.run();
    EXPECT_TRUE(doubleFault.cpu.halted());
    EXPECT_EQ(doubleFault.cpu.run(100), 0u);
}

TEST(M68000, TrapReturnsToUserModeThroughRte) {
    Machine m("lea handler(%pc),%a0\n move.l %a0,0x8c\n lea 0x7000,%a0\n move %a0,%usp\n"
              " andi #0xdfff,%sr\n moveq #1,%d0\n trap #3\n move.l %d0,%d1\n move.l %a7,%d2\n .short 0xf000\n"
              "handler: moveq #42,%d0\n rte");
    m.run();
    EXPECT_EQ(m.cpu.d(1), 42u);
    EXPECT_EQ(m.cpu.d(2), 0x7000u);
    EXPECT_EQ(m.cpu.sr() & 0x2000, 0);
    EXPECT_EQ(m.cpu.otherStackPointer(), kStack);
}

TEST(M68000, InterruptsFollowTheMaskAndEndStop) {
    Machine m("stop #0x2200");
    EXPECT_FALSE(m.cpu.interrupt(5)) << "masked at level 7 after reset";
    m.run();
    ASSERT_TRUE(m.cpu.stopped());
    EXPECT_EQ(m.cpu.run(1000), 0u) << "stopped until an interrupt";
    EXPECT_FALSE(m.cpu.interrupt(2));
    ASSERT_TRUE(m.cpu.interrupt(3));
    EXPECT_FALSE(m.cpu.stopped());
    EXPECT_EQ(m.cpu.lastVector(), M68000::kAutovector + 3);
    EXPECT_EQ(m.stackedSr(), 0x2200);
    EXPECT_EQ(m.stackedPc(), kOrigin + 4);
    EXPECT_EQ((m.cpu.sr() >> 8) & 7, 3);
    EXPECT_FALSE(m.cpu.interrupt(3)) << "a level at the mask waits";
    EXPECT_TRUE(m.cpu.interrupt(7)) << "level 7 is never masked";
    EXPECT_TRUE(m.cpu.interrupt(7, 0x45));
    EXPECT_EQ(m.cpu.lastVector(), 0x45);
}

TEST(M68000, RunStopsAtItsBudget) {
    Machine m("1: bra.s 1b");
    EXPECT_EQ(m.cpu.run(12345), 12345u);
    EXPECT_EQ(m.cpu.pc(), kOrigin);
}

} // namespace
