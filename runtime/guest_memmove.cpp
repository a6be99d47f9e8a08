#include "runtime/guest_memmove.h"

#include <cstring>

// Device apertures start here; moves that touch them go byte by byte so that
// trapped register pages see every access.
static const uint64_t kApertureStart = 0xFE000000u;

bool mk_memmove_host_path(uint32_t dst, uint32_t src, uint32_t n) {
    // Ends in 64 bits: a range that wraps past 0xFFFFFFFF is not "below".
    return uint64_t{dst} + n <= kApertureStart && uint64_t{src} + n <= kApertureStart;
}

void sub_00100F50() {
    uint32_t dst = rd32(g_esp + 4);
    uint32_t src = rd32(g_esp + 8);
    uint32_t n = rd32(g_esp + 12);
    if (n != 0) {
        if (mk_memmove_host_path(dst, src, n)) {
            std::memmove(vavodo_host(dst), vavodo_host(src), n);
        } else if (src < dst && uint64_t{dst} < uint64_t{src} + n) {
            for (uint32_t i = n; i-- > 0;) wr8(dst + i, rd8(src + i));
        } else {
            for (uint32_t i = 0; i < n; i++) wr8(dst + i, rd8(src + i));
        }
    }
    g_eax = dst;
    vavodo_ret();
}

// The routine's common exit: result = its destination argument, restore the
// two saved registers, drop the frame word and the return address.
static void memcpy_epilogue() {
    g_eax = rd32(g_seh_ebp + 8);
    g_esi = rd32(g_esp);
    g_edi = rd32(g_esp + 4);
    g_esp = g_seh_ebp + 8;
}

static void copy_bytes(const int* offsets, int count) {
    for (int i = 0; i < count; i++) {
        uint32_t k = static_cast<uint32_t>(offsets[i]);
        wr8(g_edi + k, rd8(g_esi + k));
    }
}

void mk_memcpy_fwd0() { memcpy_epilogue(); }
void mk_memcpy_bwd0() { memcpy_epilogue(); }

void mk_memcpy_fwd1() {
    static const int o[] = {0};
    copy_bytes(o, 1);
    memcpy_epilogue();
}

void mk_memcpy_fwd2() {
    static const int o[] = {0, 1};
    copy_bytes(o, 2);
    memcpy_epilogue();
}

void mk_memcpy_fwd3() {
    static const int o[] = {0, 1, 2};
    copy_bytes(o, 3);
    memcpy_epilogue();
}

void mk_memcpy_bwd1() {
    static const int o[] = {3};
    copy_bytes(o, 1);
    memcpy_epilogue();
}

void mk_memcpy_bwd2() {
    static const int o[] = {3, 2};
    copy_bytes(o, 2);
    memcpy_epilogue();
}

void mk_memcpy_bwd3() {
    static const int o[] = {3, 2, 1};
    copy_bytes(o, 3);
    memcpy_epilogue();
}

static void copy_aligned_word(uint32_t byte_offset) {
    uint32_t k = g_ecx * 4 + byte_offset;
    g_eax = rd32(g_esi + k);
    wr32(g_edi + k, g_eax);
}

// The two word steps of the aligned copy continue in the routine's translated
// fragment that follows them.
void mk_memcpy_case_001011EC() {
    copy_aligned_word(28);
    copy_aligned_word(24);
    vavodo_ijump(0x001011FC);
}

void mk_memcpy_case_001011F4() {
    copy_aligned_word(24);
    vavodo_ijump(0x001011FC);
}
