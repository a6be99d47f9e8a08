// The recursive quarter decomposition after the first stage: pieces of more
// than 512 floats are split into quarters (the second of the second kind,
// the first and third of the first kind, the fourth looped over with the
// piece's own kind); pieces of at most 512 floats are finished by the two
// leaf routines, which walk the remaining middle stages and end in the
// short kernels. All four return plainly (the caller removes the
// arguments). Their inner entries are reached by nothing, so the stack
// discipline between calls is the plain one: each call's arguments are
// removed when it returns.
#include "runtime/vavodo.h"

namespace {

// The middle stages of a piece of s floats at a, with their table levels.
void first_kind(uint32_t s, uint32_t a, uint32_t nw, uint32_t w, uint32_t ra) {
    g_eax = a;
    vavodo_call_cdecl(sub_00015600, ra, {s, w + 4 * (nw - 2 * (s >> 2))});
}
void second_kind(uint32_t s, uint32_t a, uint32_t nw, uint32_t w, uint32_t ra) {
    g_eax = a;
    vavodo_call_cdecl(sub_000159D0, ra, {s, w + 4 * (nw - s)});
}

// The kernel sequence on the sub-block b of a group of l floats: 16-point
// kernels for l = 128, else 8-point ones; the second kind's fourth kernel
// is the odd one. With `tail` the last kernel is a jump and returns to this
// routine's caller (the caller of the helper returns right after).
void kernels(uint32_t b, uint32_t l, bool second, uint32_t nw, uint32_t w, uint32_t ra, bool tail) {
    struct Call {
        vavodo_fn kernel;
        uint32_t offset, level;
    };
    const Call big[4] = {{sub_00015FB0, 0, 8},
                         {sub_00016560, 32, 32},
                         {sub_00015FB0, 64, 8},
                         {second ? sub_00016560 : sub_00015FB0, 96, second ? 32u : 8u}};
    const Call small[4] = {{sub_00016BE0, 0, 16},
                           {sub_00016DD0, 16, 16},
                           {sub_00016BE0, 32, 16},
                           {second ? sub_00016DD0 : sub_00016BE0, 48, 16}};
    const Call* calls = l == 128 ? big : small;
    for (uint32_t i = 0; i < 4; i++) {
        g_eax = b + 4 * calls[i].offset;
        g_ecx = w + 4 * (nw - calls[i].level);
        if (tail && i == 3) {
            vavodo_jump(calls[i].kernel);
            return;
        }
        vavodo_call(calls[i].kernel, ra + i);
    }
}

// The split loop of both recursions: the middle stage of the piece's kind,
// then, above 512 floats, quarters 0 to 2 by calls and quarter 3 by the
// next pass. Returns the final piece.
template <bool kSecond>
void recursion(uint32_t start) {
    uint32_t n = vavodo_arg(0), a = vavodo_arg(1);
    const uint32_t nw = vavodo_arg(2), w = vavodo_arg(3);
    for (;;) {
        const uint32_t q = static_cast<uint32_t>(static_cast<int32_t>(n) >> 2);
        if (kSecond)
            second_kind(n, a, nw, w, start + 1);
        else
            first_kind(n, a, nw, w, start + 1);
        if (static_cast<int32_t>(n) < 513) break;
        vavodo_call_cdecl(sub_00014C20, start + 2, {q, a, nw, w});
        vavodo_call_cdecl(sub_00014CC0, start + 3, {q, a + 4 * q, nw, w});
        vavodo_call_cdecl(sub_00014C20, start + 4, {q, a + 8 * q, nw, w});
        n = q;
        a += 12 * q;
    }
    if (kSecond) {
        g_eax = n;
        vavodo_call_cdecl(sub_00015160, start + 5, {a, nw, w});
    } else {
        vavodo_call_cdecl(sub_00014D60, start + 5, {n, a, nw, w});
    }
    vavodo_ret();
}

}  // namespace

// First-kind recursion: (n, a, nw, w).
void sub_00014C20() { recursion<false>(0x00014C20); }

// Second-kind recursion: (n, a, nw, w); its final piece goes to the
// second-kind leaf.
void sub_00014CC0() { recursion<true>(0x00014CC0); }

// First-kind leaf: (n, a, nw, w), n of 256 and more. Above 128 floats per
// group the large-size phase runs the stages alone; the closing group's
// last kernel returns to the caller.
void sub_00014D60() {
    const uint32_t n = vavodo_arg(0), a = vavodo_arg(1), nw = vavodo_arg(2), w = vavodo_arg(3);
    uint32_t l = static_cast<uint32_t>(static_cast<int32_t>(n) >> 2);
    while (static_cast<int32_t>(l) >= 129) {
        for (uint32_t k = l; k < n; k *= 4) {
            for (uint32_t j = k - l; j < n; j += 4 * k) {
                first_kind(l, a + 4 * j, nw, w, 0x00014D61);
                second_kind(l, a + 4 * (k + j), nw, w, 0x00014D62);
                first_kind(l, a + 4 * (2 * k + j), nw, w, 0x00014D63);
            }
        }
        first_kind(l, a + 4 * (n - l), nw, w, 0x00014D64);
        l >>= 2;
    }
    for (uint32_t k = l; k < n; k *= 4) {
        for (uint32_t j = k - l; j < n; j += 4 * k) {
            first_kind(l, a + 4 * j, nw, w, 0x00014D65);
            kernels(a + 4 * j, l, false, nw, w, 0x00014D66, false);
            second_kind(l, a + 4 * (k + j), nw, w, 0x00014D6A);
            kernels(a + 4 * (k + j), l, true, nw, w, 0x00014D6B, false);
            first_kind(l, a + 4 * (2 * k + j), nw, w, 0x00014D6F);
            kernels(a + 4 * (2 * k + j), l, false, nw, w, 0x00014D70, false);
        }
    }
    first_kind(l, a + 4 * (n - l), nw, w, 0x00014D74);
    kernels(a + 4 * (n - l), l, false, nw, w, 0x00014D75, true);
}

// Second-kind leaf: eax n; (a, nw, w). The two halves of m = n/2 floats
// get the same groups.
void sub_00015160() {
    const uint32_t n = g_eax, a = vavodo_arg(0), nw = vavodo_arg(1), w = vavodo_arg(2);
    const uint32_t m = n >> 1;
    uint32_t l = static_cast<uint32_t>(static_cast<int32_t>(n) >> 2);
    while (static_cast<int32_t>(l) > 128) {
        for (uint32_t k = l; k < m; k *= 4) {
            for (uint32_t j = k - l; j < m; j += 2 * k) {
                first_kind(l, a + 4 * j, nw, w, 0x00015161);
                first_kind(l, a + 4 * (m + j), nw, w, 0x00015162);
            }
            for (uint32_t j = 2 * k - l; j < m; j += 4 * k) {
                second_kind(l, a + 4 * j, nw, w, 0x00015163);
                second_kind(l, a + 4 * (m + j), nw, w, 0x00015164);
            }
        }
        l >>= 2;
    }
    for (uint32_t k = l; k < m; k *= 4) {
        for (uint32_t j = k - l; j < m; j += 2 * k) {
            first_kind(l, a + 4 * j, nw, w, 0x00015165);
            kernels(a + 4 * j, l, false, nw, w, 0x00015166, false);
            first_kind(l, a + 4 * (m + j), nw, w, 0x0001516A);
            kernels(a + 4 * (m + j), l, false, nw, w, 0x0001516B, false);
        }
        for (uint32_t j = 2 * k - l; j < m; j += 4 * k) {
            second_kind(l, a + 4 * j, nw, w, 0x0001516F);
            kernels(a + 4 * j, l, true, nw, w, 0x00015170, false);
            second_kind(l, a + 4 * (m + j), nw, w, 0x00015174);
            kernels(a + 4 * (m + j), l, true, nw, w, 0x00015175, false);
        }
    }
    vavodo_ret();
}
