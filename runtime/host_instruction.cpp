/*
 * Decodes one x86-64 instruction that accesses memory and carries out its effect on a saved
 * processor context, with the data access going through the caller's read and write functions.
 * host_insn_emulate_at_rip joins the halves: host_insn_decode turns the bytes at rip into a
 * host_insn, and host_insn_emulate computes the address, does the access, updates registers and
 * flags and moves rip on. The decoder returns false for forms it does not cover, and the context
 * is then unchanged. Between the halves, a general-register form with reg at -1 takes its operand
 * from imm.
 */
#include "runtime/host_instruction.h"

#include <cstring>

namespace {

// Reads past the end yield 0 and clear ok for good, so a decoder can read several fields and test
// ok once at the end. The used count doubles as the instruction length.
struct cursor {
    const uint8_t* p;
    size_t left;
    size_t used = 0;
    bool ok = true;
    uint8_t byte() {
        if (used >= left) {
            ok = false;
            return 0;
        }
        return p[used++];
    }
    // Assembles bytes with the lowest first: 34 12 becomes 0x1234.
    uint64_t le(int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; i++) v |= uint64_t{byte()} << (8 * i);
        return v;
    }
};

// Moves the value's sign bit to bit 63 and shifts back arithmetically: 0xFE with one byte is
// shifted by 56 and comes back as -2. bytes must be at least 1, or the shift would be 64.
int64_t sign_extend(uint64_t v, int bytes) {
    if (bytes >= 8) return static_cast<int64_t>(v);
    int shift = 64 - 8 * bytes;
    return static_cast<int64_t>(v << shift) >> shift;
}

// Eight bytes are a case of their own because shifting a 64-bit value by 64 is undefined.
uint64_t mask_of(int bytes) {
    return bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
}

// The ModRM memory operand; false for a register operand (no memory access).
bool decode_modrm(cursor& c, uint8_t rex, uint8_t* reg_field, host_insn* out) {
    uint8_t modrm = c.byte();
    // For example, ModRM 0x4B splits into mod 1, reg 1 and rm 3. REX.R supplies bit 3 of the
    // register number, so with REX 0x44 the register becomes 9.
    uint8_t mod = modrm >> 6, rm = modrm & 7;
    *reg_field = static_cast<uint8_t>(((modrm >> 3) & 7) | ((rex & 4) << 1));
    if (mod == 3) return false;
    out->base = -1;
    out->index = -1;
    out->scale = 1;
    out->rip_relative = false;
    out->disp = 0;
    // Tests rm before REX.B is added, because r12 as a base shares the encoding of rsp and needs
    // the SIB byte as well.
    if (rm == 4) {
        uint8_t sib = c.byte();
        // For example, SIB 0x8B without REX bits means rbx + rcx * 4.
        uint8_t idx = static_cast<uint8_t>(((sib >> 3) & 7) | ((rex & 2) << 2));
        uint8_t base = static_cast<uint8_t>((sib & 7) | ((rex & 1) << 3));
        out->scale = static_cast<uint8_t>(1u << (sib >> 6));
        // Number 4 means no index, but only after REX.X is merged in: with that bit it is 12, and
        // r12 is a valid index.
        if (idx != 4) out->index = static_cast<int8_t>(idx);
        // Low bits 5 with mod 0 mean a 32-bit displacement and no base. REX.B does not matter
        // here, so r13 behaves as rbp does.
        if ((sib & 7) == 5 && mod == 0)
            out->disp = sign_extend(c.le(4), 4);
        else
            out->base = static_cast<int8_t>(base);
    } else if (rm == 5 && mod == 0) {
        // The displacement counts from the end of the instruction, whose length is not known yet,
        // so host_insn_address completes the sum.
        out->rip_relative = true;
        out->disp = sign_extend(c.le(4), 4);
    } else {
        out->base = static_cast<int8_t>(rm | ((rex & 1) << 3));
    }
    // The displacement follows the SIB byte, so it can only be read now. It is signed: 0xF8 means
    // -8.
    if (mod == 1) out->disp = sign_extend(c.byte(), 1);
    if (mod == 2) out->disp = sign_extend(c.le(4), 4);
    return c.ok;
}

// General register operand of a byte form: without REX, 4-7 name AH-BH.
void set_gpr8(host_insn* out, uint8_t reg, uint8_t rex) {
    // Number 6 becomes register 2 with high8 set, which is DH. Any REX prefix, even a bare 0x40,
    // makes 4-7 the low bytes of rsp, rbp, rsi and rdi instead.
    if (!rex && reg >= 4 && reg < 8) {
        out->reg = static_cast<int8_t>(reg - 4);
        out->high8 = true;
    } else {
        out->reg = static_cast<int8_t>(reg);
    }
}

// Indexed by the reg field of opcodes 80, 81 and 83. The adc and sbb entries only hold their
// places: the decoder refuses both before it looks here.
const host_insn_alu kGroup1[8] = {HOST_ALU_ADD, HOST_ALU_OR,  HOST_ALU_ADD /*adc*/, HOST_ALU_SUB /*sbb*/,
                                  HOST_ALU_AND, HOST_ALU_SUB, HOST_ALU_XOR,         HOST_ALU_CMP};

// Chooses the form by opcode and prefix first and reads the operand bytes afterwards. The prefixes
// are part of the opcode here: 0F 10 moves 4 bytes with F3, 8 with F2 and 16 otherwise.
bool decode_sse(cursor& c, uint8_t op2, uint8_t rex, bool p66, bool pf3, bool pf2, host_insn* out) {
    uint8_t reg;
    out->reg_is_xmm = true;
    bool w = rex & 8;
    // Which form: memory size, direction, and how an xmm load treats the rest.
    int size = 0;
    bool store = false, zero_rest = false;
    uint8_t lane = 0;
    switch (op2) {
    case 0x10:
    case 0x11:
        store = op2 == 0x11;
        if (pf3) {
            size = 4;  // movss
            zero_rest = true;
        } else if (pf2) {
            size = 8;  // movsd
            zero_rest = true;
        } else {
            size = 16;  // movups, movupd
        }
        break;
    case 0x28:
    case 0x29:  // movaps, movapd
        if (pf3 || pf2) return false;
        size = 16;
        store = op2 == 0x29;
        break;
    case 0x6F:
    case 0x7F:  // movdqa (66), movdqu (F3)
        if (!p66 && !pf3) return false;
        size = 16;
        store = op2 == 0x7F;
        break;
    case 0x12:
    case 0x13:  // movlps, movlpd
    case 0x16:
    case 0x17:  // movhps, movhpd
        // With F3 or F2, opcodes 12 and 16 name duplicating loads such as movsldup, which are no
        // plain 8-byte copy.
        if (pf3 || pf2) return false;
        size = 8;
        // Bit 0 selects the store and bit 2 the upper half: 0x17 stores bytes 8 to 15 of the
        // register.
        store = op2 & 1;
        lane = (op2 & 0x04) ? 8 : 0;
        break;
    case 0x6E:  // movd/movq xmm, r/m
        if (!p66) return false;
        size = w ? 8 : 4;
        zero_rest = true;
        break;
    case 0x7E:
        if (p66) {  // movd/movq r/m, xmm
            size = w ? 8 : 4;
            store = true;
            } else if (pf3) {  // movq xmm, m64
            size = 8;
            zero_rest = true;
        } else {
            return false;
        }
        break;
    case 0xD6:  // movq m64, xmm
        if (!p66) return false;
        size = 8;
        store = true;
        break;
    default:
        return false;
    }
    if (!decode_modrm(c, rex, &reg, out)) return false;
    out->reg = static_cast<int8_t>(reg);
    out->size = static_cast<uint8_t>(size);
    out->op = store ? HOST_OP_STORE : HOST_OP_LOAD;
    // Stays false for movlps and movhps loads, which must keep the other half of the register.
    out->xmm_zero_rest = !store && zero_rest;
    out->xmm_lane = lane;
    out->reg_size = static_cast<uint8_t>(size > 8 ? 8 : size);
    return true;
}

}  // namespace

// On false, *out may be partly filled and must not be used.
bool host_insn_decode(const uint8_t* code, size_t available, host_insn* out) {
    if (!code || !out) return false;
    *out = host_insn{};
    out->reg = -1;
    out->base = -1;
    out->index = -1;
    out->scale = 1;
    // No x86 instruction is longer than 15 bytes, so the cap also ends a run of prefixes.
    cursor c{code, available < 15 ? available : 15};
    bool p66 = false, pf2 = false, pf3 = false;
    uint8_t b;
    for (;;) {
        b = c.byte();
        if (!c.ok) return false;
        if (b == 0x66) {
            p66 = true;
        } else if (b == 0xF2) {
            pf2 = true;
        } else if (b == 0xF3) {
            pf3 = true;
        } else if (b == 0xF0 || b == 0x2E || b == 0x3E || b == 0x26 || b == 0x36) {
            // lock (the access is emulated whole anyway) and the null segments of 64-bit mode
        } else if (b == 0x64 || b == 0x65 || b == 0x67) {
            return false;  // fs/gs-relative or 32-bit addresses are never guest accesses
        } else {
            break;
        }
    }
    uint8_t rex = 0;
    // REX counts only directly before the opcode, hence one test after the prefix loop. A second
    // REX byte or a legacy prefix after it reaches no known opcode and is refused.
    if ((b & 0xF0) == 0x40) {
        rex = b;
        b = c.byte();
    }
    // REX.W wins over the 66 prefix.
    int opsize = (rex & 8) ? 8 : p66 ? 2 : 4;
    int imm_bytes_z = opsize == 2 ? 2 : 4;  // "iz": 16 or 32 bits, sign-extended to 64
    uint8_t reg = 0;

    // The one check for every byte read so far, and the point where the length is fixed, so it
    // must come after the immediate has been read.
    auto finish = [&]() {
        if (!c.ok) return false;
        out->length = static_cast<uint8_t>(c.used);
        return true;
    };
    auto modrm = [&]() { return decode_modrm(c, rex, &reg, out); };
    auto set_reg = [&](int size) {
        out->reg_size = static_cast<uint8_t>(size);
        if (size == 1)
            set_gpr8(out, reg, rex);
        else
            out->reg = static_cast<int8_t>(reg);
    };

    if (b == 0x0F) {
        uint8_t op2 = c.byte();
        switch (op2) {
        case 0xB6:
        case 0xB7:
        case 0xBE:
        case 0xBF:
            if (!modrm()) return false;
            out->op = HOST_OP_LOAD;
            // Bit 0 gives the memory size, while the operand size gives the register width: 0F BE
            // with REX.W loads one byte and sign-extends it to eight.
            out->size = (op2 & 1) ? 2 : 1;
            out->ext = op2 >= 0xBE ? HOST_EXT_SIGN : HOST_EXT_ZERO;
            out->reg_size = static_cast<uint8_t>(opsize);
            out->reg = static_cast<int8_t>(reg);
            return finish();
        default:
            if (!decode_sse(c, op2, rex, p66, pf3, pf2, out)) return false;
            return finish();
        }
    }
    // Must stay below the 0F branch, where F2 and F3 select SSE forms instead of repeating.
    if (pf2 || pf3) return false;  // rep/repne string forms are not emulated

    // The classic ALU block: 00-3F, eight operations of six forms each.
    if (b < 0x40 && (b & 7) < 4) {
        static const host_insn_alu kAlu[8] = {HOST_ALU_ADD, HOST_ALU_OR,  HOST_ALU_ADD, HOST_ALU_SUB,
                                              HOST_ALU_AND, HOST_ALU_SUB, HOST_ALU_XOR, HOST_ALU_CMP};
        // The opcode's upper bits pick the operation, bit 0 the size and bit 1 the direction: 0x2B
        // gives 5, a subtraction of memory from a full-size register.
        int which = b >> 3;
        // Both need the incoming carry, which alu does not add.
        if (which == 2 || which == 3) return false;  // adc, sbb
        if (!modrm()) return false;
        int size = (b & 1) ? opsize : 1;
        bool to_reg = b & 2;
        out->alu = kAlu[which];
        out->size = static_cast<uint8_t>(size);
        set_reg(size);
        if (out->alu == HOST_ALU_CMP)
            out->op = HOST_OP_COMPARE;
        else
            out->op = to_reg ? HOST_OP_ALU_REG : HOST_OP_ALU_MEM;
        // Opcode 3B computes register minus memory and 39 memory minus register; the order decides
        // the carry and sign flags.
        out->reg_first = out->alu == HOST_ALU_CMP && to_reg;
        return finish();
    }

    switch (b) {
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x8B: {
        if (!modrm()) return false;
        int size = (b & 1) ? opsize : 1;
        out->size = static_cast<uint8_t>(size);
        out->op = (b & 2) ? HOST_OP_LOAD : HOST_OP_STORE;
        set_reg(size);
        return finish();
    }
    case 0x63:  // movsxd (a plain 32-bit load without REX.W)
        if (!modrm()) return false;
        out->op = HOST_OP_LOAD;
        out->size = static_cast<uint8_t>(opsize == 2 ? 2 : 4);
        out->ext = (rex & 8) ? HOST_EXT_SIGN : HOST_EXT_NONE;
        out->reg_size = static_cast<uint8_t>((rex & 8) ? 8 : opsize);
        out->reg = static_cast<int8_t>(reg);
        return finish();
    case 0x86:
    case 0x87: {
        if (!modrm()) return false;
        int size = (b & 1) ? opsize : 1;
        out->size = static_cast<uint8_t>(size);
        out->op = HOST_OP_XCHG;
        set_reg(size);
        return finish();
    }
    case 0x84:
    case 0x85: {
        if (!modrm()) return false;
        int size = (b & 1) ? opsize : 1;
        out->size = static_cast<uint8_t>(size);
        out->op = HOST_OP_COMPARE;
        out->alu = HOST_ALU_TEST;
        set_reg(size);
        return finish();
    }
    case 0xC6:
    case 0xC7: {
        // The reg field extends the opcode here, and only 0 is mov. Since it names no register,
        // out->reg stays -1 and the emulator takes imm.
        if (!modrm() || (reg & 7) != 0) return false;
        int size = (b & 1) ? opsize : 1;
        int ib = size == 1 ? 1 : imm_bytes_z;
        out->size = static_cast<uint8_t>(size);
        out->op = HOST_OP_STORE;
        // With REX.W the four immediate bytes FF FF FF FF become a store of 64 one bits.
        out->imm = static_cast<uint64_t>(sign_extend(c.le(ib), ib)) & mask_of(size);
        return finish();
    }
    case 0x80:
    case 0x81:
    case 0x83: {
        if (!modrm()) return false;
        int n = reg & 7;
        if (n == 2 || n == 3) return false;  // adc, sbb
        int size = b == 0x80 ? 1 : opsize;
        int ib = b == 0x81 ? imm_bytes_z : 1;
        out->size = static_cast<uint8_t>(size);
        out->alu = kGroup1[n];
        out->op = out->alu == HOST_ALU_CMP ? HOST_OP_COMPARE : HOST_OP_ALU_MEM;
        // Opcode 83 with immediate F0 and a 4-byte operand gives 0xFFFFFFF0, so adding it
        // subtracts 16.
        out->imm = static_cast<uint64_t>(sign_extend(c.le(ib), ib)) & mask_of(size);
        return finish();
    }
    case 0xF6:
    case 0xF7: {
        if (!modrm() || (reg & 7) != 0) return false;  // only test; not/neg/mul/div are not emulated
        int size = (b & 1) ? opsize : 1;
        int ib = size == 1 ? 1 : imm_bytes_z;
        out->size = static_cast<uint8_t>(size);
        out->op = HOST_OP_COMPARE;
        out->alu = HOST_ALU_TEST;
        out->imm = static_cast<uint64_t>(sign_extend(c.le(ib), ib)) & mask_of(size);
        return finish();
    }
    case 0xFE:
    case 0xFF: {
        // Only 0 (inc) and 1 (dec) pass; in FF the higher values are calls, jumps and push.
        if (!modrm() || (reg & 7) > 1) return false;
        out->size = static_cast<uint8_t>((b & 1) ? opsize : 1);
        out->op = HOST_OP_ALU_MEM;
        out->alu = (reg & 7) ? HOST_ALU_DEC : HOST_ALU_INC;
        return finish();
    }
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3: {  // mov al/ax/eax/rax to or from an absolute 64-bit address
        int size = (b & 1) ? opsize : 1;
        out->size = static_cast<uint8_t>(size);
        // Bit 1 means store here, the reverse of opcodes 88 to 8B.
        out->op = (b & 2) ? HOST_OP_STORE : HOST_OP_LOAD;
        out->reg = PLAT_RAX;
        out->reg_size = static_cast<uint8_t>(size);
        // Base and index are still -1, so the displacement is the whole address.
        out->disp = static_cast<int64_t>(c.le(8));
        return finish();
    }
    default:
        return false;
    }
}

// The context must still hold the rip of the instruction itself. With rip 0x1000, length 7 and
// displacement 0x20 the address is 0x1027. Negative displacements work through unsigned
// wraparound.
uint64_t host_insn_address(const host_insn& insn, const plat_fault& context) {
    uint64_t a = static_cast<uint64_t>(insn.disp);
    if (insn.rip_relative) return context.rip + insn.length + a;
    if (insn.base >= 0) a += context.regs[insn.base];
    if (insn.index >= 0) a += context.regs[insn.index] * insn.scale;
    return a;
}

namespace {

// Needs in.reg >= 0, so callers whose operand may be an immediate test that first. With high8, a
// register holding 0x1234 reads as 0x12.
uint64_t read_gpr(const plat_fault& f, const host_insn& in, int size) {
    uint64_t v = f.regs[in.reg];
    if (in.high8) v >>= 8;
    return v & mask_of(size);
}

// A write of `size` bytes to a general register, as the processor does it:
// 32-bit writes clear the upper half, 8- and 16-bit writes keep the rest.
void write_gpr(plat_fault* f, const host_insn& in, int size, uint64_t v) {
    // Writing 1 over 0x1122334455667788 leaves 1 with size 4, 0x1122334455660001 with size 2 and
    // 0x1122334455660188 with high8.
    uint64_t& r = f->regs[in.reg];
    if (size == 8)
        r = v;
    else if (size == 4)
        r = v & 0xFFFFFFFFu;
    else if (size == 2)
        r = (r & ~uint64_t{0xFFFF}) | (v & 0xFFFF);
    else if (in.high8)
        r = (r & ~uint64_t{0xFF00}) | ((v & 0xFF) << 8);
    else
        r = (r & ~uint64_t{0xFF}) | (v & 0xFF);
}

// The parity flag covers the low byte only, whatever the operand size. The folds gather the parity
// of all eight bits in bit 0: 0x03 has two bits set and gives true.
bool parity_even(uint64_t v) {
    uint8_t b = static_cast<uint8_t>(v);
    b ^= b >> 4;
    b ^= b >> 2;
    b ^= b >> 1;
    return !(b & 1);
}

constexpr uint64_t CF = 0x1, PF = 0x4, AF = 0x10, ZF = 0x40, SF = 0x80, OF = 0x800;

// One ALU operation on `size`-byte operands; updates the arithmetic flags.
uint64_t alu(host_insn_alu op, uint64_t a, uint64_t b, int size, uint64_t* eflags) {
    uint64_t m = mask_of(size), sign = uint64_t{1} << (8 * size - 1);
    a &= m;
    b &= m;
    uint64_t r = 0, flags = 0;
    // inc and dec leave the carry flag as it was, so it is saved before the flags are replaced.
    uint64_t keep_cf = *eflags & CF;
    switch (op) {
    case HOST_ALU_ADD:
    case HOST_ALU_INC:
        if (op == HOST_ALU_INC) b = 1;
        r = (a + b) & m;
        // After masking, a sum smaller than an operand has wrapped: with one byte, 0xFF + 1 gives
        // 0 and sets the carry.
        flags |= op == HOST_ALU_INC ? keep_cf : (r < a ? CF : 0);
        // Signed overflow means both operands differ in sign from the result: 0x7F + 1 = 0x80.
        if ((a ^ r) & (b ^ r) & sign) flags |= OF;
        // The xor exposes the carry into bit 4: 0x0F + 1 = 0x10 sets AF.
        if ((a ^ b ^ r) & 0x10) flags |= AF;
        break;
    case HOST_ALU_SUB:
    case HOST_ALU_CMP:
    case HOST_ALU_DEC:
        if (op == HOST_ALU_DEC) b = 1;
        r = (a - b) & m;
        flags |= op == HOST_ALU_DEC ? keep_cf : (a < b ? CF : 0);
        // A difference overflows when the operands differ in sign and the result's sign differs
        // from a: 0x80 - 1 = 0x7F.
        if ((a ^ b) & (a ^ r) & sign) flags |= OF;
        if ((a ^ b ^ r) & 0x10) flags |= AF;
        break;
    // The logical operations add no CF, OF or AF, so these end up clear.
    case HOST_ALU_OR: r = a | b; break;
    case HOST_ALU_AND:
    case HOST_ALU_TEST: r = a & b; break;
    case HOST_ALU_XOR: r = a ^ b; break;
    }
    if (r == 0) flags |= ZF;
    if (r & sign) flags |= SF;
    if (parity_even(r)) flags |= PF;
    *eflags = (*eflags & ~uint64_t{CF | PF | AF | ZF | SF | OF}) | flags;
    return r;
}

uint64_t mem_read(const host_mem_ops& ops, uint64_t address, int size) {
    // Masked so that bits the reader returns above the operand size cannot leak into registers or
    // flags.
    return ops.read(ops.user, address, size) & mask_of(size);
}

}  // namespace

void host_insn_emulate(plat_fault* f, const host_insn& in, const host_mem_ops& ops) {
    // Computed before any register changes, since a load may overwrite its own base register, and
    // while rip still points at the instruction.
    uint64_t address = host_insn_address(in, *f);
    int size = in.size;
    if (in.reg_is_xmm) {
        uint8_t* x = f->xmm[in.reg];
        if (in.op == HOST_OP_STORE) {
            // A 16-byte operand goes out as two 8-byte writes, lower half first; movss makes a
            // single 4-byte one.
            for (int done = 0; done < size; done += 8) {
                int n = size - done < 8 ? size - done : 8;
                uint64_t v = 0;
                memcpy(&v, x + in.xmm_lane + done, n);
                ops.write(ops.user, address + done, n, v);
            }
        } else {
            // Memory is gathered here first, and the register changes only after the last read.
            uint8_t loaded[16];
            for (int done = 0; done < size; done += 8) {
                int n = size - done < 8 ? size - done : 8;
                uint64_t v = mem_read(ops, address + done, n);
                memcpy(loaded + done, &v, n);
            }
            // Clearing must come before the copy: movss leaves its 4 bytes and twelve zeros, while
            // movhps skips the clearing and keeps bytes 0 to 7.
            if (in.xmm_zero_rest) memset(x, 0, 16);
            memcpy(x + in.xmm_lane, loaded, size);
        }
        f->rip += in.length;
        return;
    }
    switch (in.op) {
    case HOST_OP_LOAD: {
        uint64_t v = mem_read(ops, address, size);
        // Extends to 64 bits and then cuts to the register width: byte 0x80 into a 32-bit register
        // gives 0xFFFFFF80, with the upper half cleared by write_gpr.
        if (in.ext == HOST_EXT_SIGN) v = static_cast<uint64_t>(sign_extend(v, size));
        write_gpr(f, in, in.reg_size, v & mask_of(in.reg_size));
        break;
    }
    case HOST_OP_STORE: {
        uint64_t v = in.reg >= 0 ? read_gpr(*f, in, size) : in.imm;
        ops.write(ops.user, address, size, v & mask_of(size));
        break;
    }
    case HOST_OP_XCHG: {
        uint64_t old = mem_read(ops, address, size);
        // The register still holds its own value here; the old memory value goes in only after
        // this write.
        ops.write(ops.user, address, size, read_gpr(*f, in, size));
        write_gpr(f, in, size, old);
        break;
    }
    case HOST_OP_ALU_MEM: {
        uint64_t a = mem_read(ops, address, size);
        uint64_t b = in.reg >= 0 ? read_gpr(*f, in, size) : in.imm;
        uint64_t r = alu(in.alu, a, b, size, &f->eflags);
        ops.write(ops.user, address, size, r);
        break;
    }
    case HOST_OP_ALU_REG: {
        uint64_t m = mem_read(ops, address, size);
        uint64_t r = alu(in.alu, read_gpr(*f, in, size), m, size, &f->eflags);
        write_gpr(f, in, size, r);
        break;
    }
    case HOST_OP_COMPARE: {
        // Compare and test change the flags only, so the result of alu is dropped and nothing is
        // written back.
        uint64_t m = mem_read(ops, address, size);
        uint64_t other = in.reg >= 0 ? read_gpr(*f, in, size) : in.imm;
        // "cmp reg, mem" subtracts the memory operand from the register.
        if (in.reg_first)
            alu(in.alu, other, m, size, &f->eflags);
        else
            alu(in.alu, m, other, size, &f->eflags);
        break;
    }
    }
    f->rip += in.length;
}

// Reads code bytes directly at rip, which must be readable, and only as many as decoding consumes.
// On false the context is untouched, with rip still on the instruction.
bool host_insn_emulate_at_rip(plat_fault* context, const host_mem_ops& ops) {
    host_insn insn;
    if (!host_insn_decode(reinterpret_cast<const uint8_t*>(context->rip), 15, &insn)) return false;
    host_insn_emulate(context, insn, ops);
    return true;
}
