// Guest stack frames, stack locals and exception registration records, laid
// out in guest memory exactly as the guest's prologues and epilogues do.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

// Registers a frame saves, named in guest push order in vavodo_frame::saves.
enum vavodo_saved_reg : uint8_t {
    VAVODO_SAVE_END = 0,
    VAVODO_SAVE_EBX,
    VAVODO_SAVE_ESI,
    VAVODO_SAVE_EDI,
    VAVODO_SAVE_ECX,
    VAVODO_SAVE_EDX,
};

inline uint32_t& vavodo_saved_reg_ref(uint8_t r) {
    switch (r) {
    case VAVODO_SAVE_EBX: return g_ebx;
    case VAVODO_SAVE_ESI: return g_esi;
    case VAVODO_SAVE_EDI: return g_edi;
    case VAVODO_SAVE_ECX: return g_ecx;
    default: return g_edx;
    }
}

// A plain record with no constructor, so that a body can declare it before
// the switch of its entry labels and the jumps skip no initialisation.
//
// Layout, from high to low addresses: return address, saved ebp at `ebp`,
// (esp rounded down to 16 when align16), `local_bytes` of locals starting at
// `locals`, the saved registers, esp.
struct vavodo_frame {
    uint8_t saves[4];      // in push order; VAVODO_SAVE_END ends the list early
    uint32_t local_bytes;  // bytes the prologue lowers esp by after ebp (and the rounding)
    uint32_t align16;      // nonzero: esp is rounded down to 16 before the locals
    // Set by vavodo_frame_enter or vavodo_frame_adopt:
    uint32_t ebp;     // where the saved ebp lies; the return address is at ebp + 4
    uint32_t locals;  // lowest address of the locals
    uint32_t esp;     // esp once the saved registers are pushed

    // The guest address of the local at `offset` from the lowest local byte.
    uint32_t local(uint32_t offset) const { return locals + offset; }
};

inline uint32_t vavodo_frame_save_count(const vavodo_frame* f) {
    uint32_t n = 0;
    while (n < 4 && f->saves[n] != VAVODO_SAVE_END) n++;
    return n;
}

// Recomputes the addresses from g_ebp, for an entry label where the frame is
// already on the guest stack.
inline void vavodo_frame_adopt(vavodo_frame* f) {
    f->ebp = g_ebp;
    uint32_t top = f->align16 ? (f->ebp & ~15u) : f->ebp;
    f->locals = top - f->local_bytes;
    f->esp = f->locals - 4 * vavodo_frame_save_count(f);
}

// The prologue: push ebp; ebp = esp (both frame registers); optionally round
// esp down to 16; lower esp by the locals; push the saved registers.
inline void vavodo_frame_enter(vavodo_frame* f) {
    vavodo_push32(g_ebp);
    g_ebp = g_seh_ebp = g_esp;
    vavodo_frame_adopt(f);
    g_esp = f->locals;
    for (uint32_t i = 0, n = vavodo_frame_save_count(f); i < n; i++) vavodo_push32(vavodo_saved_reg_ref(f->saves[i]));
}

// The epilogue: pop the saved registers in reverse; esp = ebp; pop ebp;
// return removing `pops` argument bytes.
inline void vavodo_frame_leave(vavodo_frame* f, uint32_t pops) {
    for (uint32_t i = vavodo_frame_save_count(f); i-- > 0;) vavodo_saved_reg_ref(f->saves[i]) = vavodo_pop32();
    g_esp = f->ebp;
    g_ebp = g_seh_ebp = vavodo_pop32();
    vavodo_ret(pops);
}

// Guest-addressable locals for a body with no frame register (a word whose
// address it hands to a callee):
//   uint32_t mark = g_esp; uint32_t slot = vavodo_locals(4, 4); ...; vavodo_locals_release(mark);
inline uint32_t vavodo_locals(uint32_t n, uint32_t align) {
    g_esp -= n;
    if (align > 1) g_esp &= ~(align - 1);
    return g_esp;
}
inline void vavodo_locals_release(uint32_t mark) {
    g_esp = mark;
}

// Exception registration records: R+0 the previous head, R+4 the handler,
// R+8 the state word. The chain's head is the first word of the TIB, at
// g_fs_base. Nothing raises guest exceptions; the records are there for the
// crash report and for code that scans stacks.

// Pushes state, handler and the current head, makes the record the head and
// returns its address.
inline uint32_t vavodo_seh_link(uint32_t handler, uint32_t state) {
    vavodo_push32(state);
    vavodo_push32(handler);
    vavodo_push32(rd32(g_fs_base));
    wr32(g_fs_base, g_esp);
    return g_esp;
}

// The same for a record at an address inside a frame.
inline void vavodo_seh_link_at(uint32_t record, uint32_t handler, uint32_t state) {
    wr32(record + 8, state);
    wr32(record + 4, handler);
    wr32(record, rd32(g_fs_base));
    wr32(g_fs_base, record);
}

inline void vavodo_seh_state(uint32_t record, uint32_t state) {
    wr32(record + 8, state);
}

inline void vavodo_seh_unlink(uint32_t record) {
    wr32(g_fs_base, rd32(record));
}
