// The complex DFT drivers: N = n/2 complex values in place, natural order
// out; forward with e^{+2πi·jk/N}, backward with e^{−2πi·jk/N}. They pick
// by n which routines of the split-radix decomposition run and hand each its
// share of the array and its table level. Their inner entries are reached by
// nothing, so the 8-value reorderings park nothing on the guest stack.
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

namespace {

struct Direction {
    vavodo_fn first_stage, bit_reversal, reorder16, kernel4;
    uint32_t start;  // the driver's address, for its return-address placeholders
    const uint32_t (&from8)[8];  // the 8-value reordering after the 8-point kernel
};

constexpr uint32_t kForward8[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint32_t kBackward8[8] = {0, 7, 3, 5, 1, 6, 2, 4};

// [esp+4] n, [esp+8] the bit-reversal scratch, [esp+12] nw; eax w, ecx a.
// Plain return (the caller removes 12 bytes); n = 8 and 32 leave through
// their last callee, which returns to the driver's caller.
void drive(const Direction& d) {
    const int32_t n = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t scratch = vavodo_arg(1), nw = vavodo_arg(2), w = g_eax, a = g_ecx;
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    const uint32_t un = static_cast<uint32_t>(n);
    if (n > 32) {
        g_eax = a;
        g_ecx = un;
        g_ebx = w;
        g_esi = a;
        g_edi = un >> 2;
        vavodo_call_cdecl(d.first_stage, d.start + 1, {w + 4 * (nw - un / 4)});
        if (un > 512) {
            const uint32_t q = un / 4;
            vavodo_call_cdecl(sub_00014C20, d.start + 2, {q, a, nw, w});
            vavodo_call_cdecl(sub_00014CC0, d.start + 3, {q, a + 4 * q, nw, w});
            vavodo_call_cdecl(sub_00014C20, d.start + 4, {q, a + 8 * q, nw, w});
            vavodo_call_cdecl(sub_00014C20, d.start + 5, {q, a + 12 * q, nw, w});
        } else if (static_cast<int32_t>(un >> 2) > 32) {
            g_ecx = nw;
            vavodo_call_cdecl(sub_00014D60, d.start + 6, {un, a, nw, w});
        } else {
            g_eax = un;
            g_edx = w;
            g_ebx = nw;
            g_esi = a;
            g_edi = un >> 2;
            vavodo_call(sub_00015F40, d.start + 7);
        }
        g_eax = a;
        g_ecx = un;
        g_edx = scratch;
        vavodo_call_cdecl(d.bit_reversal, d.start + 8, {scratch});
        g_ebx = ebx;
        g_esi = esi;
        g_edi = edi;
        vavodo_ret();
        return;
    }
    if (n == 32) {
        g_eax = a;
        g_ecx = w + 4 * (nw - 8);
        g_ebx = w;
        g_esi = a;
        vavodo_call(sub_00015FB0, d.start + 9);
        g_ebx = ebx;
        g_esi = esi;
        vavodo_jump(d.reorder16);
        return;
    }
    if (n >= 9) {
        g_eax = a;
        g_ecx = w;
        g_ebx = w;
        g_esi = a;
        vavodo_call(sub_00016BE0, d.start + 10);
        g_ebx = ebx;
        g_esi = esi;
        // Exact copies of the float bits, every value read first.
        const uint32_t b = g_eax;
        uint32_t old[16];
        for (uint32_t i = 0; i < 16; i++) old[i] = rd32(b + 4 * i);
        for (uint32_t c = 1; c < 8; c++) {
            wr32(b + 8 * c, old[2 * d.from8[c]]);
            wr32(b + 8 * c + 4, old[2 * d.from8[c] + 1]);
        }
        vavodo_ret();
        return;
    }
    if (n == 8) {
        g_eax = a;
        vavodo_jump(d.kernel4);
        return;
    }
    if (n == 4) {
        const double a0 = rdf(a), a1 = rdf(a + 4), a2 = rdf(a + 8), a3 = rdf(a + 12);
        wrf(a, vavodo_f32(a0 + a2));
        wrf(a + 4, vavodo_f32(a1 + a3));
        wrf(a + 8, vavodo_f32(a0 - a2));
        wrf(a + 12, vavodo_f32(a1 - a3));
    }
    vavodo_ret();
}

}  // namespace

// Forward driver.
void sub_000126B0() {
    static const Direction forward{sub_00013B40, sub_00012910, sub_00013860, sub_00017000, 0x000126B0, kForward8};
    drive(forward);
}

// The one-byte no-op in front of the backward driver: runs the whole driver.
void sub_000127DF() {
    vavodo_jump(sub_000127E0);
}

// Backward driver: the conjugating first stage and bit reversal, and the
// reorderings that also undo the index reversal k → N − k.
void sub_000127E0() {
    static const Direction backward{sub_000143A0, sub_00013060, sub_00013940, sub_000170A0, 0x000127E0, kBackward8};
    drive(backward);
}
