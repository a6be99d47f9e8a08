/*
 * Checks apu_mmio_emulate, which carries out an x86 instruction whose access to the audio register
 * window faulted: it decodes the bytes at RIP, goes through the register slots, updates the saved
 * processor registers and flags, and moves RIP past the instruction. Most tests hand it assembled
 * bytes and a made-up fault record, so nothing really faults. The last test installs a fault
 * handler and lets compiled accesses trap, which ties decoder, handler and register effects
 * together. When an instruction is refused, RIP has to stay where it was.
 */
#include <cstring>
#include <vector>

#include "apu_fixture.h"
#include "platform/faults.h"

using apu_test::ApuTest;

namespace VAVODO_TEST_FILE {

constexpr uint64_t CF = 0x1, PF = 0x4, ZF = 0x40, SF = 0x80, OF = 0x800, DF = 0x400;

// Host address of a register: guest memory starts at g_xbox_mem_offset in the host's address
// space, and the window starts at APU_BASE within it.
uint64_t window(uint32_t offset) {
    return g_xbox_mem_offset + APU_BASE + offset;
}

// Builds the fault record by hand. Registers and flags set in `ctx` before run() are kept, apart
// from RIP and RBX, which run() overwrites.
class TrapTest : public ApuTest {
protected:
    // Runs `bytes` as the faulting instruction with RBX pointing at `offset`.
    bool run(std::vector<uint8_t> bytes, uint32_t offset, int is_write = 0) {
        code = bytes;
        // Pads with NOPs to 16 bytes, so a decoder that looks beyond a short instruction stays
        // inside the buffer; no x86 instruction is longer than 15 bytes.
        code.resize(16, 0x90);
        // Has to follow the resize, which may move the buffer.
        ctx.rip = reinterpret_cast<uint64_t>(code.data());
        ctx.regs[PLAT_RBX] = window(offset);
        return apu_mmio_emulate(state, &ctx, window(offset), APU_BASE + offset, is_write);
    }
    // Number of bytes RIP has moved, which must equal the instruction's length, or execution would
    // resume in the middle of an instruction.
    uint64_t advanced() { return ctx.rip - reinterpret_cast<uint64_t>(code.data()); }
    // Stores straight into the slot, without the effects a register write has.
    void set(uint32_t offset, uint32_t v) { state->regs[offset] = v; }

    std::vector<uint8_t> code;
    plat_fault ctx{};
};

TEST_F(TrapTest, Loads) {
    struct {
        std::vector<uint8_t> bytes;
        int reg;
        uint64_t before, after;
    } cases[] = {
        {{0x8B, 0x03}, PLAT_RAX, ~0ull, 0x12345678},                          // mov eax: zero-extends
        {{0x66, 0x8B, 0x03}, PLAT_RAX, ~0ull, 0xFFFFFFFFFFFF5678},            // mov ax: low 16 only
        {{0x8A, 0x03}, PLAT_RAX, ~0ull, 0xFFFFFFFFFFFFFF78},                  // mov al
        {{0x8A, 0x23}, PLAT_RAX, 0, 0x7800},                                  // reg 4 without REX: ah
        {{0x40, 0x8A, 0x23}, PLAT_RSP, 0x1111, 0x1178},                       // with REX: spl
        {{0x48, 0x8B, 0x03}, PLAT_RAX, ~0ull, 0x12345678},                    // mov rax
        {{0x0F, 0xB6, 0x0B}, PLAT_RCX, ~0ull, 0x78},                          // movzx ecx, byte
        {{0x0F, 0xB7, 0x0B}, PLAT_RCX, ~0ull, 0x5678},                        // movzx ecx, word
        {{0x44, 0x8B, 0x03}, PLAT_R8, ~0ull, 0x12345678},                     // mov r8d
    };
    for (const auto& c : cases) {
        set(0x1234, 0x12345678);
        ctx = plat_fault{};
        // Starting from all ones shows which upper bits survive: a 32-bit load clears the upper
        // half of the register, while 16-bit and 8-bit loads leave the rest alone.
        ctx.regs[c.reg] = c.before;
        ASSERT_TRUE(run(c.bytes, 0x1234));
        EXPECT_EQ(ctx.regs[c.reg], c.after) << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]);
        EXPECT_EQ(advanced(), c.bytes.size());
    }
}

TEST_F(TrapTest, StatusLoadThroughMov) {
    set(APU_ISTS, 0x61);
    ctx.regs[PLAT_RDX] = ~0ull;
    // The second byte, 0x13, names edx as the destination and [rbx] as the source. The 32-bit load
    // clears the upper half, so the all-ones RDX ends as 0x61.
    ASSERT_TRUE(run({0x8B, 0x13}, APU_ISTS));
    EXPECT_EQ(ctx.regs[PLAT_RDX], 0x61u);
}

TEST_F(TrapTest, StoresGoThroughTheRegisterSideEffects) {
    struct {
        std::vector<uint8_t> bytes;
        uint32_t slot_after;
        size_t length;
    } cases[] = {
        {{0x89, 0x03}, 0xDDCCBBAA, 2},
        {{0x48, 0x89, 0x03}, 0xDDCCBBAA, 3},  // the register file keeps 32 bits
        {{0x66, 0x89, 0x03}, 0xBBAA, 3},
        {{0x88, 0x03}, 0xAA, 2},
        {{0x88, 0x23}, 0xBB, 2},  // ah
        {{0xC7, 0x03, 0x78, 0x56, 0x34, 0x12}, 0x12345678, 6},
        {{0x66, 0xC7, 0x03, 0x34, 0x12}, 0x1234, 5},
        {{0xC6, 0x03, 0x5A}, 0x5A, 3},
    };
    for (const auto& c : cases) {
        set(0x2100, 0);
        ctx = plat_fault{};
        // Each byte of RAX is different, so the slot shows which part was stored: al gives 0xAA,
        // ah 0xBB and ax 0xBBAA.
        ctx.regs[PLAT_RAX] = 0x99887766DDCCBBAAull;
        ASSERT_TRUE(run(c.bytes, 0x2100, 1));
        EXPECT_EQ(state->regs[0x2100].load(), c.slot_after) << std::hex << int(c.bytes[0]);
        EXPECT_EQ(advanced(), c.length);
    }
    // A status write clears the bits written and recalculates the line.
    set(APU_ISTS, 0x61);
    set(APU_IEN, 0x41);
    ctx = plat_fault{};
    // Writing 0x40 to status 0x61 clears bit 6 and leaves bit 5. Enable 0x41 does not cover bit 5,
    // so the summary bit goes too, 0x20 remains and the line is down.
    ctx.regs[PLAT_RAX] = 0x40;
    ASSERT_TRUE(run({0x89, 0x03}, APU_ISTS, 1));
    EXPECT_EQ(state->regs[APU_ISTS].load(), 0x20u);
    EXPECT_EQ(g_apu_irq_line.load(), 0u);
}

TEST_F(TrapTest, InstructionLengths) {
    struct {
        std::vector<uint8_t> bytes;
        uint64_t rcx;
    } cases[] = {
        {{0x8B, 0x43, 0x10}, 0},                          // [rbx+disp8]
        {{0x8B, 0x83, 0x00, 0x01, 0x00, 0x00}, 0},        // [rbx+disp32]
        {{0x8B, 0x04, 0x0B}, 0},                          // [rbx+rcx] (SIB)
        {{0x8B, 0x44, 0x8B, 0x08}, 0},                    // [rbx+rcx*4+disp8]
        {{0x8B, 0x84, 0x0B, 0x00, 0x10, 0x00, 0x00}, 0},  // SIB + disp32
        {{0x81, 0x0B, 0x00, 0x00, 0x01, 0x00}, 0},        // or [rbx], imm32
        {{0x66, 0x81, 0x0B, 0x00, 0x01}, 0},              // or word [rbx], imm16
        {{0x83, 0x63, 0x04, 0xFE}, 0},                    // and [rbx+4], imm8
        {{0xF7, 0x43, 0x04, 0x10, 0x00, 0x00, 0x00}, 0},  // test [rbx+4], imm32
        {{0x41, 0xC7, 0x44, 0x24, 0x08, 1, 2, 3, 4}, 0},  // mov [r12+8], imm32
    };
    for (const auto& c : cases) {
        ctx = plat_fault{};
        // The last case addresses through R12, whose encoding needs an extra SIB byte. The index
        // register RCX is zero after the reset.
        ctx.regs[PLAT_R12] = window(0x100);
        // The fault address stays at offset 0x100 although several operands add a displacement:
        // the emulator is given the address, and only the decoded length is checked here.
        ASSERT_TRUE(run(c.bytes, 0x100)) << std::hex << int(c.bytes[0]);
        EXPECT_EQ(advanced(), c.bytes.size()) << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]);
    }
}

TEST_F(TrapTest, CompareAndTestFlags) {
    struct {
        std::vector<uint8_t> bytes;
        uint32_t slot;
        uint64_t rax;
        // Flags that must end up as 1 and flags that must end up as 0; one named in neither mask
        // is not checked.
        uint64_t set, clear;
    } cases[] = {
        {{0x39, 0x03}, 5, 7, CF | SF, ZF | OF},         // cmp [rbx], eax: 5 - 7
        {{0x39, 0x03}, 7, 7, ZF, CF | SF},
        {{0x3B, 0x03}, 5, 7, 0, CF | ZF | SF},          // cmp eax, [rbx]: 7 - 5
        {{0x85, 0x03}, 0xF0, 0x0F, ZF, CF | OF | SF},   // test [rbx], eax
        {{0x85, 0x03}, 0x80000000, 0x80000000, SF, ZF | CF | OF},
        {{0x84, 0x03}, 0x180, 0x80, SF, ZF},            // test byte
        {{0xF6, 0x03, 0x01}, 0x2, 0, ZF, SF},           // test byte [rbx], 1
        {{0x83, 0x3B, 0x05}, 5, 0, ZF, CF},             // cmp [rbx], 5
    };
    for (const auto& c : cases) {
        set(0x3000, c.slot);
        ctx = plat_fault{};
        // CF and OF start out set, so a case that expects them clear fails unless the emulator
        // really clears them. For 5 - 7 the result is negative and borrows, which sets SF and CF.
        ctx.eflags = CF | OF | 0x202;
        ctx.regs[PLAT_RAX] = c.rax;
        ASSERT_TRUE(run(c.bytes, 0x3000));
        EXPECT_EQ(ctx.eflags & c.set, c.set) << std::hex << int(c.bytes[0]) << " " << c.slot;
        EXPECT_EQ(ctx.eflags & c.clear, 0u) << std::hex << int(c.bytes[0]) << " " << c.slot;
        EXPECT_EQ(state->regs[0x3000].load(), c.slot);  // never written
    }
}

TEST_F(TrapTest, OrAndWriteBackWithX86Flags) {
    struct {
        std::vector<uint8_t> bytes;
        uint32_t slot;
        uint64_t rax;
        uint32_t after;
        // PF looks at the low byte only and is set for an even number of one bits: 0x80000001 has
        // one there, so PF is clear, while 0x81 has two, so it is set.
        uint64_t set, clear;
    } cases[] = {
        {{0x09, 0x03}, 0x00, 0x00, 0x00, ZF | PF, CF | OF | SF},
        {{0x09, 0x03}, 0x01, 0x80000000, 0x80000001, SF, ZF | CF | OF | PF},
        {{0x21, 0x03}, 0xF0, 0x0F, 0x00, ZF | PF, CF | OF},
        {{0x20, 0x03}, 0x1FF, 0x03, 0x03, PF, ZF | SF | CF},  // and byte: slot keeps 8 bits written
        {{0x80, 0x0B, 0x80}, 0x01, 0, 0x81, SF | PF, ZF},     // or byte [rbx], 0x80
        {{0x83, 0x23, 0xFE}, 0x03, 0, 0x02, 0, ZF | SF | PF},
    };
    for (const auto& c : cases) {
        set(0x3000, c.slot);
        ctx = plat_fault{};
        ctx.eflags = CF | OF | 0x202;
        ctx.regs[PLAT_RAX] = c.rax;
        ASSERT_TRUE(run(c.bytes, 0x3000, 1));
        // A byte operation stores its 8-bit result as the whole slot: 0x1FF and 0x03 leaves 0x03,
        // with bit 8 gone.
        EXPECT_EQ(state->regs[0x3000].load(), c.after) << std::hex << int(c.bytes[0]);
        EXPECT_EQ(ctx.eflags & c.set, c.set) << std::hex << int(c.bytes[0]) << " " << c.slot;
        EXPECT_EQ(ctx.eflags & c.clear, 0u) << std::hex << int(c.bytes[0]) << " " << c.slot;
    }
}

TEST_F(TrapTest, RepeatedStringStore) {
    ctx.regs[PLAT_RAX] = 0xAABBCCDD;
    ctx.regs[PLAT_RCX] = 4;
    ctx.regs[PLAT_RDI] = window(0x2200);
    // One call carries out all four stores, since the fault stands for the whole repeated
    // instruction. RCX must end at zero and RDI 16 bytes further on, as the processor would leave
    // them.
    ASSERT_TRUE(run({0xF3, 0xAB}, 0x2200, 1));
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(state->regs[0x2200 + 4 * i].load(), 0xAABBCCDDu);
    // A doubleword store fills only the slot at its own offset, so 0x2201 stays empty; 0x2210 is
    // the first slot past the end.
    EXPECT_EQ(state->regs[0x2201].load(), 0u);
    EXPECT_EQ(state->regs[0x2210].load(), 0u);
    EXPECT_EQ(ctx.regs[PLAT_RCX], 0u);
    EXPECT_EQ(ctx.regs[PLAT_RDI], window(0x2210));
    EXPECT_EQ(advanced(), 2u);
}

TEST_F(TrapTest, StringStoreDownwardsAndBytes) {
    ctx.regs[PLAT_RAX] = 0x1234;
    ctx.regs[PLAT_RCX] = 2;
    ctx.regs[PLAT_RDI] = window(0x2208);
    // With DF set, string instructions step downwards: the two bytes go to 0x2208 and 0x2207, and
    // RDI ends at 0x2206.
    ctx.eflags = DF;
    ASSERT_TRUE(run({0xF3, 0xAA}, 0x2208, 1));
    EXPECT_EQ(state->regs[0x2208].load(), 0x34u);
    EXPECT_EQ(state->regs[0x2207].load(), 0x34u);
    EXPECT_EQ(ctx.regs[PLAT_RDI], window(0x2206));
    // Without a repeat prefix: once, RCX untouched.
    ctx = plat_fault{};
    ctx.regs[PLAT_RAX] = 7;
    ctx.regs[PLAT_RCX] = 9;
    ctx.regs[PLAT_RDI] = window(0x2300);
    ASSERT_TRUE(run({0xAB}, 0x2300, 1));
    EXPECT_EQ(state->regs[0x2300].load(), 7u);
    EXPECT_EQ(ctx.regs[PLAT_RCX], 9u);
    EXPECT_EQ(advanced(), 1u);
    // RCX = 0 repeats nothing.
    ctx = plat_fault{};
    ctx.regs[PLAT_RDI] = window(0x2400);
    // A zero count stores nothing, but the instruction still has to be stepped over, all three
    // bytes with its prefixes.
    ASSERT_TRUE(run({0xF3, 0x48, 0xAB}, 0x2400, 1));
    EXPECT_EQ(state->regs[0x2400].load(), 0u);
    EXPECT_EQ(advanced(), 3u);
}

TEST_F(TrapTest, RepeatedStringCopyOutOfTheWindow) {
    for (uint32_t i = 0; i < 3; i++) set(0x2200 + 4 * i, 0x100 + i);
    // One element more than is copied, so a copy that runs too far shows in ram[3].
    uint32_t ram[4] = {};
    ctx.regs[PLAT_RCX] = 3;
    ctx.regs[PLAT_RSI] = window(0x2200);
    ctx.regs[PLAT_RDI] = reinterpret_cast<uint64_t>(ram);
    ASSERT_TRUE(run({0xF3, 0xA5}, 0x2200));
    EXPECT_EQ(ram[0], 0x100u);
    EXPECT_EQ(ram[1], 0x101u);
    EXPECT_EQ(ram[2], 0x102u);
    EXPECT_EQ(ram[3], 0u);
    EXPECT_EQ(ctx.regs[PLAT_RCX], 0u);
    // And from host memory into the window.
    uint32_t src[2] = {0xAAAA, 0xBBBB};
    ctx = plat_fault{};
    ctx.regs[PLAT_RCX] = 2;
    ctx.regs[PLAT_RSI] = reinterpret_cast<uint64_t>(src);
    ctx.regs[PLAT_RDI] = window(0x2300);
    // Now the destination lies in the window and the source in ordinary memory, the reverse of the
    // copy above; the emulator must send each side to the right place.
    ASSERT_TRUE(run({0xF3, 0xA5}, 0x2300, 1));
    EXPECT_EQ(state->regs[0x2300].load(), 0xAAAAu);
    EXPECT_EQ(state->regs[0x2304].load(), 0xBBBBu);
}

TEST_F(TrapTest, UnsupportedInstructionIsLoggedAndRefused) {
    ::testing::internal::CaptureStderr();
    ctx.regs[PLAT_RAX] = 1;
    // The instruction is two bytes long; the four after it are there because the log prints six
    // bytes from RIP. On refusal the slots and RIP stay as they were.
    EXPECT_FALSE(run({0x11, 0x03, 0xAB, 0xCD, 0xEF, 0x01}, 0x1004, 1));  // adc [rbx], eax
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(advanced(), 0u);
    EXPECT_EQ(state->regs[APU_IEN].load(), 0u);
    EXPECT_NE(log.find("[APU] MMIO decode fail at RIP="), std::string::npos) << log;
    EXPECT_NE(log.find("offset=0x1004: 11 03 AB CD EF 01\n"), std::string::npos) << log;
}

TEST_F(TrapTest, NoStateIsNotHandled) {
    code = {0x8B, 0x03};
    ctx.rip = reinterpret_cast<uint64_t>(code.data());
    // Without a state the call returns false before RIP moves, so a handler can pass the fault on.
    EXPECT_FALSE(apu_mmio_emulate(nullptr, &ctx, window(0), APU_BASE, 0));
    EXPECT_EQ(ctx.rip, reinterpret_cast<uint64_t>(code.data()));
}

// --- real traps ------------------------------------------------------------------

MCPXAPUState* s_trap_state;
// Counts the faults that were emulated, so the test can tell that accesses really trapped.
int s_trapped;

// Takes only access faults inside the 0x80000-byte window and passes everything else on, including
// instructions the emulator refuses. Returning "continue execution" for those would run the same
// instruction again and fault without end.
int trap_handler(plat_fault* f) {
    if (f->kind != PLAT_FAULT_ACCESS) return PLAT_FAULT_CONTINUE_SEARCH;
    // Unsigned, so a fault below the guest's memory wraps to a huge value and is turned away by
    // the upper bound.
    uint64_t guest = f->fault_address - g_xbox_mem_offset;
    if (guest < APU_BASE || guest >= APU_BASE + 0x80000) return PLAT_FAULT_CONTINUE_SEARCH;
    if (!apu_mmio_emulate(s_trap_state, f, f->fault_address, static_cast<uint32_t>(guest), f->is_write))
        return PLAT_FAULT_CONTINUE_SEARCH;
    s_trapped++;
    return PLAT_FAULT_CONTINUE_EXECUTION;
}

// Kept out of line and out of interprocedural passes, so each function's own
// memory access is the one that faults.
#if defined(__clang__)
#define OUT_OF_LINE __attribute__((noinline))
#else
// GCC's noipa also rules out cloning and the use of one function's body to optimise its callers,
// which noinline alone does not.
#define OUT_OF_LINE __attribute__((noipa))
#endif

// Typical accesses of guest code to device registers, as the compiler emits
// them with the project's flags.
OUT_OF_LINE uint32_t load32(volatile uint32_t* p) { return *p; }
OUT_OF_LINE uint16_t load16(volatile uint16_t* p) { return *p; }
OUT_OF_LINE uint8_t load8(volatile uint8_t* p) { return *p; }
OUT_OF_LINE void store32(volatile uint32_t* p, uint32_t v) { *p = v; }
// Writes the second element, so the caller has to pass an address four bytes below its target.
OUT_OF_LINE void store_imm(volatile uint32_t* p) { p[1] = 0x18; }
// A plain pointer lets the compiler fold the load and the store into one read-modify-write
// instruction on memory, a form the emulator has to handle; the volatile versions usually become
// separate loads and stores.
OUT_OF_LINE void or_in(uint32_t* p, uint32_t v) { *p |= v; }
OUT_OF_LINE void and_imm(uint32_t* p) { *p &= ~0x10u; }
OUT_OF_LINE void add_imm(uint32_t* p) { *p += 3; }
OUT_OF_LINE int test_bit(volatile uint32_t* p) { return (*p & 0x10) ? 1 : 0; }
OUT_OF_LINE int equals(volatile uint32_t* p, uint32_t v) { return *p == v ? 1 : 0; }
OUT_OF_LINE int test_mem(const uint32_t* p) { return (*p & 0x10) ? 1 : 0; }
OUT_OF_LINE int cmp_mem(const uint32_t* p, uint32_t v) { return *p == v ? 1 : 0; }
OUT_OF_LINE int below_mem(const uint32_t* p, uint32_t v) { return *p < v ? 1 : 0; }
OUT_OF_LINE uint32_t indexed(volatile uint32_t* p, int i) { return p[i]; }
OUT_OF_LINE void rep_stos(void* dst, uint32_t value, uint64_t n) {
    // The instruction changes RDI and RCX, hence the read-write operands; "memory" tells the
    // compiler that the stores happen.
    __asm__ volatile("rep stosl" : "+D"(dst), "+c"(n) : "a"(value) : "memory");
}

TEST_F(ApuTest, RealTrapsAreEmulatedAndContinue) {
    // Set before the handler is registered, because the handler uses it on the first fault.
    s_trap_state = state;
    plat_fault_registration* reg = plat_fault_add_first(trap_handler);
    ASSERT_NE(reg, nullptr);
    auto* base = reinterpret_cast<volatile uint8_t*>(window(0));
    auto r32 = [&](uint32_t offset) { return reinterpret_cast<volatile uint32_t*>(base + offset); };
    auto rmw = [&](uint32_t offset) { return reinterpret_cast<uint32_t*>(window(offset)); };

    state->regs[0x1234] = 0xA1B2C3D4;
    EXPECT_EQ(load32(r32(0x1234)), 0xA1B2C3D4u);
    // Narrow loads return the low end of the slot: 0xC3D4, then 0xD4, out of 0xA1B2C3D4.
    EXPECT_EQ(load16(reinterpret_cast<volatile uint16_t*>(base + 0x1234)), 0xC3D4u);
    EXPECT_EQ(load8(base + 0x1234), 0xD4u);
    store32(r32(0x2100), 0x55);
    EXPECT_EQ(state->regs[0x2100].load(), 0x55u);
    // 0x1FFC plus four bytes is SECTL. The trapped store goes through the same start latch as a
    // direct register write, so the processor leaves its paused state.
    store_imm(r32(0x1FFC));
    EXPECT_EQ(state->regs[APU_SECTL].load(), 0x18u);
    EXPECT_EQ(state->paused, 0);
    or_in(rmw(0x2104), 0x30);
    or_in(rmw(0x2104), 0x01);
    EXPECT_EQ(state->regs[0x2104].load(), 0x31u);
    state->regs[0x2108] = 0x1F;
    and_imm(rmw(0x2108));
    EXPECT_EQ(state->regs[0x2108].load(), 0x0Fu);
    // 0x0F + 3 is 0x12, which also sets bit 4 for the test that follows.
    add_imm(rmw(0x2108));
    EXPECT_EQ(state->regs[0x2108].load(), 0x12u);
    EXPECT_EQ(test_bit(r32(0x2108)), 1);
    EXPECT_EQ(test_bit(r32(0x2104)), 1);
    EXPECT_EQ(test_bit(r32(0x2100)), 1);
    state->regs[0x2100] = 0x20;
    EXPECT_EQ(test_bit(r32(0x2100)), 0);
    EXPECT_EQ(equals(r32(0x2104), 0x31), 1);
    EXPECT_EQ(equals(r32(0x2104), 0x30), 0);
    // Element 1 counted from 0x2100 is the slot at 0x2104, which holds 0x31.
    EXPECT_EQ(indexed(r32(0x2100), 1), 0x31u);
    EXPECT_EQ(test_mem(rmw(0x2108)), 1);
    EXPECT_EQ(test_mem(rmw(0x2100)), 0);
    EXPECT_EQ(cmp_mem(rmw(0x2104), 0x31), 1);
    EXPECT_EQ(cmp_mem(rmw(0x2104), 0x32), 0);
    EXPECT_EQ(below_mem(rmw(0x2104), 0x32), 1);
    EXPECT_EQ(below_mem(rmw(0x2104), 0x31), 0);
    EXPECT_EQ(load32(r32(0x20010)), 0x80u);  // method queue space
    rep_stos(const_cast<uint8_t*>(base + 0x2400), 0x77, 3);
    EXPECT_EQ(state->regs[0x2400].load(), 0x77u);
    EXPECT_EQ(state->regs[0x2408].load(), 0x77u);
    EXPECT_GT(s_trapped, 0);
    // Removed before the fixture ends, since the handler still points at its state.
    plat_fault_remove(reg);
}

}  // namespace
