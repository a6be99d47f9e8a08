/*
 * Runs guest functions for host code and carries out guest flag, cpuid, setjmp/longjmp and
 * debug-print operations. All of it works on thread-local registers, so a call touches only the
 * calling thread's guest context. vavodo_setjmp_slot hands out slots in a stack that
 * vavodo_guest_longjmp searches from the newest down, so the matching setjmp must have run on the
 * same thread, in a function that has not yet returned.
 */
#include "runtime/guest_call.h"

#include <cstdio>

#include "runtime/checked_calls.h"
#include "runtime/env.h"

uint32_t mk_gcall(uint32_t target, uint32_t self, int count, const uint32_t* args) {
    vavodo_gpr_snapshot saved = vavodo_save_gprs();
    vavodo_fn f = vavodo_lookup(target);
    if (g_vavodo_checked) {
        if (vavodo_fn o = vavodo_test_override(target)) f = o;
    }
    if (!f) return 0;
    // Pushing from the last argument down leaves args[0] just above the return address, where
    // vavodo_arg(0) reads it.
    for (int i = count - 1; i >= 0; i--) vavodo_push32(args[i]);
    vavodo_push32(VAVODO_GCALL_RETURN);
    g_ecx = self;
    if (g_vavodo_checked)
        vavodo_checked_run(f, target);
    else
        f();
    // Read before the restore overwrites eax. Restoring esp also drops any arguments the callee
    // left behind.
    uint32_t result = g_eax;
    vavodo_restore_gprs(saved);
    return result;
}

uint32_t mk_guest_esp() {
    return g_esp;
}

uint32_t vavodo_eflags_read() {
    // Bit 10 comes from g_df, not the image, and bit 1 reads as set: writing 0x400 reads back
    // 0x402, or 0x2 once g_df is cleared.
    return (s_eflags_image & ~0x400u) | 0x2u | (g_df ? 0x400u : 0u);
}

void vavodo_eflags_write(uint32_t value) {
    s_eflags_image = value;
    g_df = (value >> 10) & 1u;
}

void vavodo_cpuid(uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx) {
    struct leaf {
        uint32_t a, b, c, d;
    };
    static const leaf kLeaves[] = {
        {2, 0x756E6547, 0x6C65746E, 0x49656E69},  // "GenuineIntel" in ebx, edx, ecx order
        {0x00000683, 0, 0, 0x0383F9FF},
        {0x03020101, 0, 0, 0x0C040843},
    };
    leaf r = *eax < 3 ? kLeaves[*eax] : leaf{0, 0, 0, 0};
    *eax = r.a;
    *ebx = r.b;
    *ecx = r.c;
    *edx = r.d;
}

jmp_buf* vavodo_setjmp_slot(uint32_t guest_buffer) {
    for (uint32_t i = 0; i < s_jmp_used; i++)
        if (s_jmp[i].guest_buffer == guest_buffer) return &s_jmp[i].host;
    // With 31 or 32 slots in use this picks slot 31, replacing whatever it held.
    uint32_t slot = s_jmp_used < VAVODO_JMP_SLOTS - 1 ? s_jmp_used : VAVODO_JMP_SLOTS - 1;
    s_jmp[slot].guest_buffer = guest_buffer;
    s_jmp_used = slot + 1;
    return &s_jmp[slot].host;
}

int vavodo_guest_longjmp(uint32_t guest_buffer, uint32_t value) {
    static int s_logged;
    if (mk_getenv("MK_LJLOG") && __atomic_fetch_add(&s_logged, 1, __ATOMIC_RELAXED) < 200) {
        fprintf(stderr, "[LONGJMP] buf %08X value %u, stack:", guest_buffer, value);
        for (uint32_t i = 0; i < 64; i++) {
            uint32_t v = rd32(g_esp + 4 * i);
            if (v >= 0x11000 && v <= 0x16FFFF) fprintf(stderr, " %X", v);
        }
        fprintf(stderr, "\n");
    }
    for (uint32_t i = s_jmp_used; i-- > 0;) {
        if (s_jmp[i].guest_buffer != guest_buffer) continue;
        g_ebx = rd32(guest_buffer + 4);
        g_edi = rd32(guest_buffer + 8);
        g_esi = rd32(guest_buffer + 12);
        g_esp = rd32(guest_buffer + 16) + 4;
        g_seh_ebp = g_ebp = rd32(guest_buffer);
        // Keeps this slot for further jumps and drops the newer ones: a match at index 2 leaves 3
        // in use.
        s_jmp_used = i + 1;
        // Zero becomes 1, because a 0 from setjmp means the first pass.
        longjmp(s_jmp[i].host, value ? static_cast<int>(value) : 1);
    }
    return 0;
}

void vavodo_debug_service(uint32_t service, uint32_t argument) {
    if (service == 1) {
        if (argument) {
            uint16_t length = rd16(argument);
            uint32_t text = rd32(argument + 4);
            if (length && text) {
                const char* p = reinterpret_cast<const char*>(vavodo_host(text));
                fprintf(stderr, "[GUEST] %.*s", static_cast<int>(length), p);
                if (p[length - 1] != '\n') fputc('\n', stderr);
            }
        }
    } else {
        fprintf(stderr, "[GUEST] DebugService %u (arg 0x%08X), ignored\n", service, argument);
    }
    fflush(stderr);
}
