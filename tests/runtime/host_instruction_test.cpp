// The faulting-instruction decoder and emulator: hand-built encodings and
// contexts, then the instructions this compiler really emits for guest
// register accesses, trapped on an inaccessible device page and emulated.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "runtime/guest_memory.h"
#include "runtime/host_instruction.h"
#include "support/guest_fixture.h"

namespace VAVODO_TEST_FILE {

// Tests how a faulting x86-64 instruction is decoded, how its memory address is worked out and how
// its effect is carried out on a saved register context. The first part compares decoded fields
// with hand-written encodings; the second runs decoded instructions against FakeMemory and checks
// registers, flags and memory. The last part lets compiled guest accessors fault on a device page:
// device_trap has the instruction emulated against s_regs, and execution goes on behind it. There
// the tests need the guest memory, the cleared register file and the trap in place before the
// first access.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    host_insn_op op;
    int length, size, reg;
    int base, index, scale;
    int64_t disp;
};

class Decode : public testing::TestWithParam<DecodeCase> {};

// The decoder is given just the bytes of one instruction, so it must succeed without looking past
// the end. The size field is the width of the memory access, not of the register: movsx_word_rex
// reads 2 bytes although its target is a 64-bit register.
TEST_P(Decode, Fields) {
    const DecodeCase& c = GetParam();
    host_insn in;
    ASSERT_TRUE(host_insn_decode(c.bytes.data(), c.bytes.size(), &in));
    EXPECT_EQ(in.op, c.op);
    EXPECT_EQ(in.length, c.length);
    EXPECT_EQ(in.size, c.size);
    EXPECT_EQ(in.reg, c.reg);
    EXPECT_EQ(in.base, c.base);
    EXPECT_EQ(in.index, c.index);
    EXPECT_EQ(in.scale, c.scale);
    EXPECT_EQ(in.disp, c.disp);
}

// Register -1: an immediate operand. Base/index -1: none.
INSTANTIATE_TEST_SUITE_P(
    Forms, Decode,
    testing::Values(
        DecodeCase{"mov_m32_ecx", {0x89, 0x08}, HOST_OP_STORE, 2, 4, 1, 0, -1, 1, 0},
        DecodeCase{"mov_rsp8_rcx", {0x48, 0x89, 0x4C, 0x24, 0x08}, HOST_OP_STORE, 5, 8, 1, 4, -1, 1, 8},
        DecodeCase{"mov_m16_ax_sib", {0x66, 0x89, 0x04, 0x91}, HOST_OP_STORE, 4, 2, 0, 1, 2, 4, 0},
        DecodeCase{"mov_r8d_load", {0x44, 0x8B, 0x04, 0x0F}, HOST_OP_LOAD, 4, 4, 8, 7, 1, 1, 0},
        DecodeCase{"mov_r13_base", {0x41, 0x8B, 0x45, 0x00}, HOST_OP_LOAD, 4, 4, 0, 13, -1, 1, 0},
        DecodeCase{"mov_r12_index", {0x42, 0x8B, 0x04, 0xA0}, HOST_OP_LOAD, 4, 4, 0, 0, 12, 4, 0},
        DecodeCase{"mov_disp32", {0x8B, 0x80, 0x10, 0x00, 0x80, 0xFE}, HOST_OP_LOAD, 6, 4, 0, 0, -1, 1,
                   static_cast<int32_t>(0xFE800010)},
        DecodeCase{"mov_absolute_sib", {0x8B, 0x04, 0x25, 0x78, 0x56, 0x34, 0x12}, HOST_OP_LOAD, 7, 4, 0, -1, -1, 1,
                   0x12345678},
        DecodeCase{"movzx_byte", {0x0F, 0xB6, 0x04, 0x08}, HOST_OP_LOAD, 4, 1, 0, 0, 1, 1, 0},
        DecodeCase{"movsx_word_rex", {0x48, 0x0F, 0xBF, 0x08}, HOST_OP_LOAD, 4, 2, 1, 0, -1, 1, 0},
        DecodeCase{"movsxd", {0x48, 0x63, 0x08}, HOST_OP_LOAD, 3, 4, 1, 0, -1, 1, 0},
        DecodeCase{"mov_imm32", {0xC7, 0x04, 0x10, 0x78, 0x56, 0x34, 0x12}, HOST_OP_STORE, 7, 4, -1, 0, 2, 1, 0},
        DecodeCase{"mov_imm16", {0x66, 0xC7, 0x00, 0x34, 0x12}, HOST_OP_STORE, 5, 2, -1, 0, -1, 1, 0},
        DecodeCase{"mov_imm8_disp8", {0xC6, 0x44, 0x24, 0x10, 0xAB}, HOST_OP_STORE, 5, 1, -1, 4, -1, 1, 0x10},
        DecodeCase{"xchg", {0x87, 0x08}, HOST_OP_XCHG, 2, 4, 1, 0, -1, 1, 0},
        DecodeCase{"or_imm32", {0x81, 0x08, 0x00, 0x01, 0x00, 0x00}, HOST_OP_ALU_MEM, 6, 4, -1, 0, -1, 1, 0},
        DecodeCase{"lock_add_imm8", {0xF0, 0x83, 0x00, 0x01}, HOST_OP_ALU_MEM, 4, 4, -1, 0, -1, 1, 0},
        DecodeCase{"and_reg_to_mem", {0x21, 0x08}, HOST_OP_ALU_MEM, 2, 4, 1, 0, -1, 1, 0},
        DecodeCase{"add_mem_to_reg", {0x03, 0x08}, HOST_OP_ALU_REG, 2, 4, 1, 0, -1, 1, 0},
        DecodeCase{"cmp_reg_mem", {0x3B, 0x08}, HOST_OP_COMPARE, 2, 4, 1, 0, -1, 1, 0},
        DecodeCase{"test_imm8", {0xF6, 0x00, 0x02}, HOST_OP_COMPARE, 3, 1, -1, 0, -1, 1, 0},
        DecodeCase{"inc_m32", {0xFF, 0x00}, HOST_OP_ALU_MEM, 2, 4, -1, 0, -1, 1, 0},
        DecodeCase{"movd_load", {0x66, 0x0F, 0x6E, 0x00}, HOST_OP_LOAD, 4, 4, 0, 0, -1, 1, 0},
        DecodeCase{"movq_store_rexw", {0x66, 0x48, 0x0F, 0x7E, 0x08}, HOST_OP_STORE, 5, 8, 1, 0, -1, 1, 0},
        DecodeCase{"movq_load_f3", {0xF3, 0x0F, 0x7E, 0x10}, HOST_OP_LOAD, 4, 8, 2, 0, -1, 1, 0},
        DecodeCase{"movq_store_d6", {0x66, 0x0F, 0xD6, 0x18}, HOST_OP_STORE, 4, 8, 3, 0, -1, 1, 0},
        DecodeCase{"movss_load", {0xF3, 0x0F, 0x10, 0x00}, HOST_OP_LOAD, 4, 4, 0, 0, -1, 1, 0},
        DecodeCase{"movsd_store", {0xF2, 0x0F, 0x11, 0x00}, HOST_OP_STORE, 4, 8, 0, 0, -1, 1, 0},
        DecodeCase{"movups_store", {0x0F, 0x11, 0x00}, HOST_OP_STORE, 3, 16, 0, 0, -1, 1, 0},
        DecodeCase{"movdqu_store_xmm9", {0xF3, 0x44, 0x0F, 0x7F, 0x08}, HOST_OP_STORE, 5, 16, 9, 0, -1, 1, 0},
        DecodeCase{"movhps_store", {0x0F, 0x17, 0x00}, HOST_OP_STORE, 3, 8, 0, 0, -1, 1, 0},
        DecodeCase{"moffs_load", {0x48, 0xA1, 1, 2, 3, 4, 5, 6, 7, 8}, HOST_OP_LOAD, 10, 8, 0, -1, -1, 1,
                   0x0807060504030201}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Without a REX prefix, byte register number 4 means AH, so the decoder must report RAX and set
// high8. Any REX prefix, even the bare 0x40, turns numbers 4 to 7 into SPL, BPL, SIL and DIL; here
// number 6 is SIL, where without the prefix it would be DH.
TEST(DecodeByteRegisters, HighByteOnlyWithoutRex) {
    host_insn in;
    const uint8_t ah[] = {0x88, 0x24, 0x10};  // mov [rax+rdx], ah
    ASSERT_TRUE(host_insn_decode(ah, sizeof ah, &in));
    EXPECT_TRUE(in.high8);
    EXPECT_EQ(in.reg, PLAT_RAX);
    const uint8_t sil[] = {0x40, 0x88, 0x34, 0x10};  // mov [rax+rdx], sil
    ASSERT_TRUE(host_insn_decode(sil, sizeof sil, &in));
    EXPECT_FALSE(in.high8);
    EXPECT_EQ(in.reg, PLAT_RSI);
}

// A refusal lets the caller pass the fault on instead of emulating something wrong. The last entry
// is longer than the 15 bytes that an x86 instruction may have, because of its repeated prefixes,
// although its final two bytes alone would decode.
TEST(DecodeRefuses, FormsItCannotEmulate) {
    const std::vector<std::vector<uint8_t>> refused = {
        {0x89, 0xC8},                                // mov eax, ecx: no memory operand
        {0xF3, 0xA4},                                // rep movsb
        {0x64, 0x8B, 0x04, 0x25, 0x28, 0, 0, 0},     // fs-relative
        {0x11, 0x08},                                // adc
        {0xF7, 0x30},                                // div dword [rax]
        {0xFF, 0x10},                                // call [rax]
        {0x0F, 0x0B},                                // ud2
        {0x89},                                      // cut short
        {0xC7, 0x00, 0x78, 0x56},                    // immediate cut short
        {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x89, 0x08},
    };
    for (const auto& bytes : refused) {
        host_insn in;
        EXPECT_FALSE(host_insn_decode(bytes.data(), bytes.size(), &in)) << "first byte " << int(bytes[0]);
    }
}

TEST(DecodeAddress, RipRelativeCountsFromTheNextInstruction) {
    const uint8_t code[] = {0xC7, 0x05, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};  // mov [rip+0x10], 1
    host_insn in;
    ASSERT_TRUE(host_insn_decode(code, sizeof code, &in));
    plat_fault f{};
    f.rip = 0x400000;
    EXPECT_TRUE(in.rip_relative);
    // The displacement is followed by a 4-byte immediate, so it counts from the end of all 10
    // bytes and not from the end of the displacement: 0x400000 + 10 + 0x10 = 0x40001A.
    EXPECT_EQ(host_insn_address(in, f), 0x400000u + 10 + 0x10);
}

TEST(DecodeAddress, BaseIndexScaleDisp) {
    const uint8_t code[] = {0x8B, 0x44, 0x8A, 0xF0};  // mov eax, [rdx+rcx*4-0x10]
    host_insn in;
    ASSERT_TRUE(host_insn_decode(code, sizeof code, &in));
    plat_fault f{};
    f.regs[PLAT_RDX] = 0x10000;
    f.regs[PLAT_RCX] = 3;
    // The last byte, 0xF0, is a signed displacement of -16. With an index of 3 times 4 the address
    // is 0x10000 + 12 - 16 = 0xFFFC, below the base.
    EXPECT_EQ(host_insn_address(in, f), 0x10000u + 12 - 0x10);
}

// --- emulation on hand-built contexts ---------------------------------------

struct FakeMemory {
    // Sparse memory, one entry per byte. Looking up an address that was never written creates it
    // as 0, so tests may read beyond what they stored.
    std::map<uint64_t, uint8_t> bytes;
    // Address and width of each access made through ops(). Direct put and get calls by a test are
    // not recorded, so setting up memory does not disturb the counts.
    std::vector<std::pair<uint64_t, int>> reads, writes;
    void put(uint64_t a, uint64_t v, int n) {
        // Lowest byte first, as on x86: putting 0xBEEF with n = 2 stores EF at a and BE at a + 1.
        for (int i = 0; i < n; i++) bytes[a + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint64_t get(uint64_t a, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; i++) v |= uint64_t{bytes[a + i]} << (8 * i);
        return v;
    }
    // The lambdas capture nothing and find their object through the user pointer, which is this.
    // The FakeMemory must therefore outlive the returned table.
    host_mem_ops ops() {
        return {[](void* u, uint64_t a, int n) {
                    auto* m = static_cast<FakeMemory*>(u);
                    m->reads.push_back({a, n});
                    return m->get(a, n);
                },
                [](void* u, uint64_t a, int n, uint64_t v) {
                    auto* m = static_cast<FakeMemory*>(u);
                    m->writes.push_back({a, n});
                    m->put(a, v, n);
                },
                this};
    }
};

const uint64_t kAt = 0x7000;

// All other registers, the flags and the xmm registers start as zero, so a case sets only the
// inputs that matter to it.
plat_fault context_at(uint64_t rip) {
    plat_fault f{};
    f.rip = rip;
    f.regs[PLAT_RAX] = kAt;  // every case addresses [rax]
    return f;
}

// Decodes and emulates one instruction. The context must start at rip 0x1000, because the last
// check expects rip to have moved on by exactly the length of the code.
void run(plat_fault* f, const std::vector<uint8_t>& code, FakeMemory* m) {
    host_insn in;
    ASSERT_TRUE(host_insn_decode(code.data(), code.size(), &in));
    host_insn_emulate(f, in, m->ops());
    EXPECT_EQ(f->rip, 0x1000u + code.size());
}

TEST(Emulate, ThirtyTwoBitLoadClearsTheUpperHalf) {
    FakeMemory m;
    m.put(kAt, 0x89ABCDEF, 4);
    plat_fault f = context_at(0x1000);
    // Starting from all ones shows whether the upper half is really cleared. The loaded value has
    // its top bit set, so a mistaken sign extension would show as well.
    f.regs[PLAT_RCX] = 0xFFFFFFFFFFFFFFFF;
    run(&f, {0x8B, 0x08}, &m);
    EXPECT_EQ(f.regs[PLAT_RCX], 0x89ABCDEFu);
}

TEST(Emulate, NarrowLoadsKeepTheRestOfTheRegister) {
    FakeMemory m;
    m.put(kAt, 0xBEEF, 2);
    plat_fault f = context_at(0x1000);
    f.regs[PLAT_RCX] = 0x1122334455667788;
    run(&f, {0x66, 0x8B, 0x08}, &m);
    EXPECT_EQ(f.regs[PLAT_RCX], 0x112233445566BEEFu);
    f = context_at(0x1000);
    f.regs[PLAT_RDX] = 0x1122334455667788;
    // Register number 6 without a REX prefix is DH, bits 8 to 15 of RDX. Only the 0x77 byte is
    // replaced, by the low memory byte 0xEF.
    run(&f, {0x8A, 0x30}, &m);  // mov dh, [rax]
    EXPECT_EQ(f.regs[PLAT_RDX], 0x112233445566EF88u);
}

TEST(Emulate, ExtendingLoads) {
    FakeMemory m;
    m.put(kAt, 0x80F0, 2);
    plat_fault f = context_at(0x1000);
    // Only the low byte, 0xF0, is read; its top bit is set, so the upper 56 bits become ones.
    run(&f, {0x48, 0x0F, 0xBE, 0x08}, &m);  // movsx rcx, byte [rax]
    EXPECT_EQ(f.regs[PLAT_RCX], 0xFFFFFFFFFFFFFFF0u);
    f = context_at(0x1000);
    // All ones beforehand prove that the zero extension clears the whole register above the 16
    // loaded bits.
    f.regs[PLAT_RCX] = ~uint64_t{0};
    run(&f, {0x0F, 0xB7, 0x08}, &m);  // movzx ecx, word [rax]
    EXPECT_EQ(f.regs[PLAT_RCX], 0x80F0u);
    f = context_at(0x1000);
    m.put(kAt, 0x80000000, 4);
    run(&f, {0x48, 0x63, 0x08}, &m);  // movsxd rcx, dword [rax]
    EXPECT_EQ(f.regs[PLAT_RCX], 0xFFFFFFFF80000000u);
}

TEST(Emulate, StoresOfRegistersAndImmediates) {
    FakeMemory m;
    plat_fault f = context_at(0x1000);
    f.regs[PLAT_RCX] = 0x1122334455667788;
    run(&f, {0x89, 0x08}, &m);
    // Reading back 8 bytes after a 4-byte store shows that the upper half of RCX did not reach
    // memory.
    EXPECT_EQ(m.get(kAt, 8), 0x55667788u);
    // A device may react to each access, so the store must arrive as a single write of the
    // instruction's own width.
    ASSERT_EQ(m.writes.size(), 1u);
    EXPECT_EQ(m.writes[0].second, 4);
    f = context_at(0x1000);
    f.regs[PLAT_RBX] = 0xAB00;
    run(&f, {0x88, 0x38}, &m);  // mov [rax], bh
    EXPECT_EQ(m.get(kAt, 1), 0xABu);
    f = context_at(0x1000);
    // The encoding holds only a 32-bit immediate, 0xFFFFFFFE, which must be sign-extended to fill
    // the 8-byte operand.
    run(&f, {0x48, 0xC7, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}, &m);  // mov qword [rax], -2
    EXPECT_EQ(m.get(kAt, 8), 0xFFFFFFFFFFFFFFFEu);
}

TEST(Emulate, ExchangeSwapsMemoryAndRegister) {
    FakeMemory m;
    m.put(kAt, 0x1111, 4);
    plat_fault f = context_at(0x1000);
    f.regs[PLAT_RDX] = 0x2222;
    // The old memory value has to be read before the register is stored over it, or both sides
    // would end up as 0x2222.
    run(&f, {0x87, 0x10}, &m);
    EXPECT_EQ(m.get(kAt, 4), 0x2222u);
    EXPECT_EQ(f.regs[PLAT_RDX], 0x1111u);
}

struct FlagsCase {
    const char* name;
    std::vector<uint8_t> code;
    uint64_t memory, reg, eflags_in;
    uint64_t memory_after, reg_after, flags;  // flags: CF PF AF ZF SF OF after
};

class EmulateFlags : public testing::TestWithParam<FlagsCase> {};

// Memory goes in through [rax] and the other operand through RCX. Example add_carries: 0xFFFFFFFF
// + 1 gives 0, which sets CF, PF, AF and ZF, together 0x55. The comparison cases expect memory and
// register unchanged, and their operand order matters: 3 - 5 borrows and gives 0x91, while 5 - 3
// gives no flags.
TEST_P(EmulateFlags, ResultAndFlags) {
    const FlagsCase& c = GetParam();
    FakeMemory m;
    m.put(kAt, c.memory, 4);
    plat_fault f = context_at(0x1000);
    f.regs[PLAT_RCX] = c.reg;
    // Flags that are set beforehand show what is cleared or kept: or_sets_bits starts with CF and
    // OF and must lose both, while inc_keeps_carry starts with CF and must still have it.
    f.eflags = c.eflags_in;
    run(&f, c.code, &m);
    EXPECT_EQ(m.get(kAt, 4), c.memory_after);
    EXPECT_EQ(f.regs[PLAT_RCX], c.reg_after);
    // The mask 0x8D5 covers the six arithmetic flags. AF is undefined after logical operations on
    // x86, but these cases expect it to be 0.
    EXPECT_EQ(f.eflags & 0x8D5, c.flags);
}

// Flag bits: CF 0x1, PF 0x4, AF 0x10, ZF 0x40, SF 0x80, OF 0x800. TF (0x100) is kept.
INSTANTIATE_TEST_SUITE_P(
    Alu, EmulateFlags,
    testing::Values(FlagsCase{"or_sets_bits", {0x81, 0x08, 0x00, 0x01, 0, 0}, 0x3, 0, 0x801, 0x103, 0, 0x4},
                    FlagsCase{"and_to_zero", {0x83, 0x20, 0x00}, 0xFF, 0, 0, 0, 0, 0x44},
                    FlagsCase{"add_carries", {0x01, 0x08}, 0xFFFFFFFF, 1, 0, 0, 1, 0x55},
                    FlagsCase{"add_overflows", {0x01, 0x08}, 0x7FFFFFFF, 1, 0, 0x80000000, 1, 0x894},
                    FlagsCase{"sub_borrows", {0x29, 0x08}, 1, 2, 0, 0xFFFFFFFF, 2, 0x95},
                    FlagsCase{"cmp_register_first", {0x3B, 0x08}, 5, 3, 0, 5, 3, 0x91},
                    FlagsCase{"cmp_memory_first", {0x39, 0x08}, 5, 3, 0, 5, 3, 0x0},
                    FlagsCase{"test_keeps_memory", {0x85, 0x08}, 0x10, 0x01, 0x1, 0x10, 0x01, 0x44},
                    FlagsCase{"inc_keeps_carry", {0xFF, 0x00}, 0xFFFFFFFF, 0, 0x1, 0, 0, 0x55},
                    FlagsCase{"dec_keeps_carry", {0xFF, 0x08}, 1, 0, 0x0, 0, 0, 0x44},
                    FlagsCase{"xor_into_register", {0x33, 0x08}, 0xF0, 0x0F, 0, 0xF0, 0xFF, 0x4}),
    [](const testing::TestParamInfo<FlagsCase>& info) { return std::string(info.param.name); });

TEST(EmulateTrapFlag, IsLeftAlone) {
    FakeMemory m;
    plat_fault f = context_at(0x1000);
    // The OR rewrites the arithmetic flags, so the emulator has to merge them into the old eflags
    // value; replacing the whole word would lose the trap flag.
    f.eflags = 0x302;
    run(&f, {0x09, 0x08}, &m);
    EXPECT_EQ(f.eflags & 0x100, 0x100u);
}

TEST(Emulate, XmmLoadsAndStores) {
    FakeMemory m;
    m.put(kAt, 0x0706050403020100, 8);
    m.put(kAt + 8, 0x0F0E0D0C0B0A0908, 8);
    plat_fault f = context_at(0x1000);
    // The 0xEE filling makes it visible which bytes a load clears, replaces or leaves alone.
    memset(f.xmm[1], 0xEE, 16);
    run(&f, {0x66, 0x0F, 0x6E, 0x08}, &m);  // movd xmm1, [rax]: the rest cleared
    EXPECT_EQ(f.xmm[1][0], 0x00);
    EXPECT_EQ(f.xmm[1][3], 0x03);
    EXPECT_EQ(f.xmm[1][4], 0x00);
    EXPECT_EQ(f.xmm[1][15], 0x00);

    f = context_at(0x1000);
    memset(f.xmm[2], 0xEE, 16);
    // The 8 bytes from memory land in bytes 8 to 15, so byte 15 receives the last of them, 0x07,
    // and byte 0 keeps its filling.
    run(&f, {0x0F, 0x16, 0x10}, &m);  // movhps xmm2, [rax]: high half only
    EXPECT_EQ(f.xmm[2][0], 0xEE);
    EXPECT_EQ(f.xmm[2][8], 0x00);
    EXPECT_EQ(f.xmm[2][15], 0x07);

    f = context_at(0x1000);
    for (int i = 0; i < 16; i++) f.xmm[3][i] = static_cast<uint8_t>(0xA0 + i);
    m.writes.clear();
    run(&f, {0x0F, 0x11, 0x18}, &m);  // movups [rax], xmm3: two 8-byte halves
    // The access callbacks carry data in a uint64_t, so a 16-byte store has to be split into two
    // calls.
    ASSERT_EQ(m.writes.size(), 2u);
    EXPECT_EQ(m.get(kAt, 8), 0xA7A6A5A4A3A2A1A0u);
    EXPECT_EQ(m.get(kAt + 8, 8), 0xAFAEADACABAAA9A8u);
}

// --- the compiler's own instructions on a trapped device page ----------------

const uint32_t kDevice = 0xFE800000;  // unmapped in the bare guest window

uint8_t s_regs[0x1000];  // the fake device's register file
// Device accesses emulated since SetUp; the store test uses it to prove that the trap was really
// taken.
int s_emulated;
// Faults on the device page whose instruction could not be emulated. The compiled-access tests
// expect 0.
int s_refused;

// The first comparison is needed because the subtraction is unsigned: a host address below the
// guest window would wrap round to a large value.
bool in_device(uint64_t host) {
    uint64_t g = host - g_xbox_mem_offset;
    return host >= g_xbox_mem_offset && g >= kDevice && g < kDevice + sizeof s_regs;
}

// Handles only access faults on the fake device page and leaves all others to the next handler, so
// a real crash elsewhere is still reported as one.
int device_trap(plat_fault* f) {
    if (f->kind != PLAT_FAULT_ACCESS || !in_device(f->fault_address)) return PLAT_FAULT_CONTINUE_SEARCH;
    host_mem_ops ops{[](void*, uint64_t a, int n) {
                         // The value starts as 0 because a narrow read copies only n bytes into
                         // it. The index is the offset in the page: guest address 0xFE800010 uses
                         // s_regs + 0x10.
                         uint64_t v = 0;
                         memcpy(&v, s_regs + (a - g_xbox_mem_offset - kDevice), n);
                         return v;
                     },
                     [](void*, uint64_t a, int n, uint64_t v) {
                         memcpy(s_regs + (a - g_xbox_mem_offset - kDevice), &v, n);
                     },
                     nullptr};
    // After a refusal the search goes on: resuming would run the same access again and fault again
    // without end. The printed bytes show which encoding the decoder needs.
    if (!host_insn_emulate_at_rip(f, ops)) {
        s_refused++;
        const uint8_t* code = reinterpret_cast<const uint8_t*>(f->rip);
        fprintf(stderr, "undecoded device access: %02X %02X %02X %02X %02X %02X\n", code[0], code[1], code[2], code[3],
                code[4], code[5]);
        return PLAT_FAULT_CONTINUE_SEARCH;
    }
    s_emulated++;
    return PLAT_FAULT_CONTINUE_EXECUTION;
}

// Each accessor is kept out of line, so the compiler cannot merge it with its caller and has to
// emit a real memory instruction for an address passed as an argument.
__attribute__((noinline)) void dev_wr32(uint32_t a, uint32_t v) { wr32(a, v); }
__attribute__((noinline)) uint32_t dev_rd32(uint32_t a) { return rd32(a); }
__attribute__((noinline)) void dev_wr16(uint32_t a, uint16_t v) { wr16(a, v); }
__attribute__((noinline)) uint16_t dev_rd16(uint32_t a) { return rd16(a); }
__attribute__((noinline)) void dev_wr8(uint32_t a, uint8_t v) { wr8(a, v); }
__attribute__((noinline)) uint8_t dev_rd8(uint32_t a) { return rd8(a); }
__attribute__((noinline)) void dev_wr64(uint32_t a, uint64_t v) { wr64(a, v); }
__attribute__((noinline)) uint64_t dev_rd64(uint32_t a) { return rd64(a); }
__attribute__((noinline)) void dev_wrf(uint32_t a, float v) { wrf(a, v); }
__attribute__((noinline)) float dev_rdf(uint32_t a) { return rdf(a); }
// The sign extension can be folded into the load, which gives the decoder a movsx form.
__attribute__((noinline)) int32_t dev_rd8_signed(uint32_t a) { return static_cast<int8_t>(rd8(a)); }
// The compiler may join this read and write into one instruction that changes memory, or keep them
// apart; the emulator must cope with either. The same holds for the next two functions.
__attribute__((noinline)) void dev_set_bits(uint32_t a, uint32_t bits) { wr32(a, rd32(a) | bits); }
__attribute__((noinline)) void dev_clear_bit(uint32_t a) { wr32(a, rd32(a) & ~0x4u); }
__attribute__((noinline)) void dev_bump(uint32_t a) { wr32(a, rd32(a) + 1); }
// Only the bit matters, so the compiler may test memory directly without loading a register first.
__attribute__((noinline)) int dev_bit_set(uint32_t a) { return (rd32(a) & 0x100) != 0; }
__attribute__((noinline)) uint32_t dev_sum(uint32_t a, uint32_t x) { return rd32(a) + x; }
// A constant address lets the compiler fold the offset into the instruction instead of taking it
// from an argument register.
__attribute__((noinline)) void dev_wr32_fixed() { wr32(kDevice + 0x40, 0xDEADBEEF); }
__attribute__((noinline)) uint32_t dev_rd32_fixed() { return rd32(kDevice + 0x44); }
__attribute__((noinline)) void dev_wr8_fixed() { wr8(kDevice + 0x48, 0x5A); }
#if !defined(__SANITIZE_ADDRESS__)
__attribute__((noinline)) void dev_copy16(uint32_t a, const uint8_t* src) { vavodo_copy_in(a, src, 16); }
#endif

// Addresses and values the optimiser cannot see through, so the accessors
// compile to their register-addressed forms.
volatile uint32_t s_device_base = kDevice;
uint32_t at(uint32_t offset) {
    return s_device_base + offset;
}
template <class T>
T opaque(T v) {
    // The write to and read from a volatile variable must both happen, so the compiler cannot
    // treat the result as a known constant.
    volatile T copy = v;
    return copy;
}

class CompiledAccess : public testing::Test {
protected:
    void SetUp() override {
        memset(s_regs, 0, sizeof s_regs);
        s_emulated = s_refused = 0;
        // Placed first among the handlers, so that it sees a device fault before any other handler
        // can treat it as a crash.
        trap_ = plat_fault_add_first(device_trap);
        ASSERT_NE(trap_, nullptr);
    }
    void TearDown() override { plat_fault_remove(trap_); }
    // Reads the register file directly, without a fault, so that checks do not depend on the load
    // path or change the counters.
    uint32_t reg32(uint32_t off) {
        uint32_t v;
        memcpy(&v, s_regs + off, 4);
        return v;
    }
    void set32(uint32_t off, uint32_t v) { memcpy(s_regs + off, &v, 4); }
    // As a member it is built before SetUp and destroyed after TearDown, so the guest window
    // exists for as long as the trap is installed.
    vavodo_test::GuestMemory memory_;
    plat_fault_registration* trap_ = nullptr;
};

TEST_F(CompiledAccess, StoresReachTheDevice) {
    dev_wr32(at(0x10), opaque<uint32_t>(0x12345678));
    dev_wr16(at(0x20), opaque<uint16_t>(0xBEEF));
    dev_wr8(at(0x23), opaque<uint8_t>(0x7F));
    dev_wr64(at(0x28), opaque<uint64_t>(0x0102030405060708));
    dev_wrf(at(0x30), opaque(1.5f));
    dev_wr32_fixed();
    dev_wr8_fixed();
    EXPECT_EQ(reg32(0x10), 0x12345678u);
    // The byte written at 0x23 is the top byte of the word at 0x20, and the 16-bit store fills the
    // lower half, which gives 0x7F00BEEF.
    EXPECT_EQ(reg32(0x20), 0x7F00BEEFu);
    EXPECT_EQ(s_regs[0x23], 0x7F);
    EXPECT_EQ(reg32(0x28), 0x05060708u);
    EXPECT_EQ(reg32(0x2C), 0x01020304u);
    float f;
    memcpy(&f, s_regs + 0x30, 4);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(reg32(0x40), 0xDEADBEEFu);
    EXPECT_EQ(s_regs[0x48], 0x5A);
    EXPECT_EQ(s_refused, 0);
    // Seven stores were made. The check is a lower bound, since the compiler may use more than one
    // access for a store.
    EXPECT_GE(s_emulated, 7);
}

TEST_F(CompiledAccess, LoadsComeFromTheDevice) {
    set32(0x10, 0xCAFEF00D);
    set32(0x44, 0x600DF00D);
    s_regs[0x50] = 0x80;
    memcpy(s_regs + 0x58, "\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    float half = 0.5f;
    memcpy(s_regs + 0x60, &half, 4);
    EXPECT_EQ(dev_rd32(at(0x10)), 0xCAFEF00Du);
    // The narrow loads read inside the word at 0x10: its upper half is 0xCAFE, and the byte at
    // 0x11 is 0xF0.
    EXPECT_EQ(dev_rd16(at(0x12)), 0xCAFEu);
    EXPECT_EQ(dev_rd8(at(0x11)), 0xF0u);
    EXPECT_EQ(dev_rd8_signed(at(0x50)), -128);
    EXPECT_EQ(dev_rd64(at(0x58)), 0x8877665544332211u);
    EXPECT_EQ(dev_rdf(at(0x60)), 0.5f);
    EXPECT_EQ(dev_rd32_fixed(), 0x600DF00Du);
    EXPECT_EQ(dev_sum(at(0x10), opaque<uint32_t>(3)), 0xCAFEF010u);
    EXPECT_EQ(s_refused, 0);
}

// The register goes from 0xF to 0x10F, loses bit 2 to become 0x10B and is raised to 0x10C, so each
// step depends on the one before. Bit 0x100 is then set there, while 0xFF at 0x74 has only the
// bits below it.
TEST_F(CompiledAccess, ReadModifyWriteForms) {
    set32(0x70, 0x0000000F);
    dev_set_bits(at(0x70), opaque<uint32_t>(0x100));
    EXPECT_EQ(reg32(0x70), 0x10Fu);
    dev_clear_bit(at(0x70));
    EXPECT_EQ(reg32(0x70), 0x10Bu);
    dev_bump(at(0x70));
    EXPECT_EQ(reg32(0x70), 0x10Cu);
    EXPECT_EQ(dev_bit_set(at(0x70)), 1);
    set32(0x74, 0xFF);
    EXPECT_EQ(dev_bit_set(at(0x74)), 0);
    EXPECT_EQ(s_refused, 0);
}

#if !defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a 16-byte copy goes through its own memmove,
// whose instructions (vector and string moves) are not register accesses.
TEST_F(CompiledAccess, SixteenByteCopy) {
    uint8_t src[16];
    // Multiples of 3 from 0 to 45 make all bytes different, so swapped or repeated halves would be
    // noticed.
    for (int i = 0; i < 16; i++) src[i] = static_cast<uint8_t>(i * 3);
    dev_copy16(at(0x80), src);
    EXPECT_EQ(memcmp(s_regs + 0x80, src, 16), 0);
    EXPECT_EQ(s_refused, 0);
}
#endif

}  // namespace
