// The guest register set: one per host thread, in thread-local storage.
//
// Every field is `constinit`, so an access is a plain thread-pointer-relative
// load or store with no TLS wrapper call. Every field is zero in a new thread
// except g_fs_base, which starts at the main thread's TIB (0x4000).
#pragma once
#include <csetjmp>
#include <cstdint>

union vavodo_mm {
    uint8_t u8[8];
    uint16_t u16[4];
    uint32_t u32[2];
    uint64_t u64;
    float f32[2];
};

union alignas(16) vavodo_xmm {
    uint8_t u8[16];
    uint16_t u16[8];
    uint32_t u32[4];
    uint64_t u64[2];
    float f32[4];
    double f64[2];
};

// One guest setjmp slot: the guest jump buffer's address and the host buffer
// the translated function set up around it.
struct vavodo_jmp_slot {
    uint32_t guest_buffer;
    jmp_buf host;
};

enum { VAVODO_JMP_SLOTS = 32 };

extern thread_local constinit uint32_t g_fs_base;
extern thread_local constinit uint32_t g_eax;
extern thread_local constinit uint32_t g_ecx;
extern thread_local constinit uint32_t g_edx;
extern thread_local constinit uint32_t g_esp;
extern thread_local constinit uint32_t g_ebx;
extern thread_local constinit uint32_t g_esi;
extern thread_local constinit uint32_t g_edi;
extern thread_local constinit uint32_t g_seh_ebp;  // frame register as bodies use it
extern thread_local constinit uint32_t g_ebp;      // frame register as prologues write it
extern thread_local constinit uint32_t g_df;       // direction flag, 0 or 1

extern thread_local constinit double g_fp_stack[8];
extern thread_local constinit uint32_t g_fp_top;           // a push makes it (top - 1) & 7
extern thread_local constinit uint32_t g_fp_control_word;  // bits 10-11: rounding mode
extern thread_local constinit int32_t g_fp_cmp;            // -1 less, 0 equal, 1 greater, 2 unordered
extern thread_local constinit uint32_t g_fp_cc;            // 0x100, 0x4000, 0, 0x4500

extern thread_local constinit vavodo_mm g_mm0, g_mm1, g_mm2, g_mm3, g_mm4, g_mm5, g_mm6, g_mm7;
extern thread_local constinit vavodo_xmm g_xmm0, g_xmm1, g_xmm2, g_xmm3, g_xmm4, g_xmm5, g_xmm6, g_xmm7;

extern thread_local constinit uint32_t s_eflags_image;  // last value of a guest flags pop
extern thread_local constinit uint32_t s_jmp_used;
extern thread_local constinit vavodo_jmp_slot s_jmp[VAVODO_JMP_SLOTS];
extern thread_local constinit uint32_t s_watch_stepping;
extern thread_local constinit uint32_t s_ac97_stepping;

// The general registers in guest order, for saving and restoring around calls.
struct vavodo_gpr_snapshot {
    uint32_t eax, ecx, edx, esp, ebx, esi, edi;
};

inline vavodo_gpr_snapshot vavodo_save_gprs() {
    return {g_eax, g_ecx, g_edx, g_esp, g_ebx, g_esi, g_edi};
}

inline void vavodo_restore_gprs(const vavodo_gpr_snapshot& s) {
    g_eax = s.eax;
    g_ecx = s.ecx;
    g_edx = s.edx;
    g_esp = s.esp;
    g_ebx = s.ebx;
    g_esi = s.esi;
    g_edi = s.edi;
}
