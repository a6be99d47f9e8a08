// Decoder and emulator for the host (x86-64) instruction that faulted on a
// trapped guest page: the memory accesses compilers emit for guest loads and
// stores (mov, movzx/movsx/movsxd, immediates, xchg, the simple read-modify-
// write and compare forms, and the SSE moves of 4, 8 and 16 bytes). Register
// traps use it to perform the access on their device and step past the
// instruction, with the same code on every host system.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/faults.h"

enum host_insn_op : uint8_t {
    HOST_OP_LOAD,      // register <- memory (plain, zero- or sign-extended)
    HOST_OP_STORE,     // memory <- register or immediate
    HOST_OP_XCHG,      // memory <-> register
    HOST_OP_ALU_MEM,   // memory <- memory op (register or immediate), flags
    HOST_OP_ALU_REG,   // register <- register op memory, flags
    HOST_OP_COMPARE,   // flags from cmp/test of memory with register or immediate
};

enum host_insn_alu : uint8_t {
    HOST_ALU_ADD,
    HOST_ALU_OR,
    HOST_ALU_AND,
    HOST_ALU_SUB,
    HOST_ALU_XOR,
    HOST_ALU_CMP,
    HOST_ALU_TEST,
    HOST_ALU_INC,
    HOST_ALU_DEC,
};

enum host_insn_ext : uint8_t {
    HOST_EXT_NONE,  // register keeps or loses its upper bits as a plain mov would
    HOST_EXT_ZERO,  // movzx
    HOST_EXT_SIGN,  // movsx, movsxd
};

struct host_insn {
    uint8_t length;     // bytes, prefixes included
    uint8_t size;       // bytes of memory accessed: 1, 2, 4, 8 or 16
    host_insn_op op;
    host_insn_alu alu;  // for the ALU and compare forms
    host_insn_ext ext;  // for loads
    uint8_t reg_size;   // width of the general register written or read (1, 2, 4, 8)
    int8_t reg;         // register operand (general 0-15 or xmm 0-15); -1: immediate operand
    bool reg_is_xmm;
    bool high8;         // AH, CH, DH or BH
    bool xmm_zero_rest; // an xmm load clears the register's bytes above the access
    uint8_t xmm_lane;   // byte offset inside the xmm register (8 for the high-half moves)
    bool reg_first;     // cmp register, memory: the memory operand is subtracted
    uint64_t imm;       // immediate operand, sign-extended to the operand size
    // Memory operand: [base + index * scale + disp], or rip-relative, or absolute.
    int8_t base;        // general register, -1 none
    int8_t index;       // general register, -1 none
    uint8_t scale;
    bool rip_relative;
    int64_t disp;       // the full address for the absolute (moffs) form
};

// Decodes the instruction at `code` (at most `available` bytes readable).
// Returns false for anything outside the supported memory-access forms.
bool host_insn_decode(const uint8_t* code, size_t available, host_insn* out);

// The host address the decoded instruction accesses, in the given context
// (rip is the instruction's own address).
uint64_t host_insn_address(const host_insn& insn, const plat_fault& context);

// The memory side of an emulated access. Sizes are 1, 2, 4 or 8; a 16-byte
// access is two 8-byte halves, lower address first.
struct host_mem_ops {
    uint64_t (*read)(void* user, uint64_t address, int size);
    void (*write)(void* user, uint64_t address, int size, uint64_t value);
    void* user;
};

// Performs the decoded instruction against `ops` instead of memory: reads,
// writes, the destination register and flags as the processor would, and
// advances rip past it.
void host_insn_emulate(plat_fault* context, const host_insn& insn, const host_mem_ops& ops);

// Decodes the instruction at context->rip and emulates it. False (context
// untouched) when the instruction is not a supported form.
bool host_insn_emulate_at_rip(plat_fault* context, const host_mem_ops& ops);
