// The two entries: a real DFT and a DCT of n floats in place, in either
// direction. Each grows the caller's tables when they are too short, then
// runs the complex driver and the passes of its transform. The inner entry
// of the real DFT is reached by nothing, so the argument slots are not used
// as working storage.
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

using namespace spectral;

namespace {

double at(uint32_t a, int32_t i) { return element(a, static_cast<uint32_t>(i)); }
void put(uint32_t a, int32_t i, double v) { store(a, static_cast<uint32_t>(i), v); }

struct Tables {
    uint32_t nw, nc, cosines;
};

// Rebuilds the twiddle table when n > 4·nw (which sets the cosine count to
// 1), then the cosine table when it is too short: the real DFT needs nc ≥
// n/4, the DCT nc ≥ n. The builders keep esi and edi; they are set here as
// their inputs. All comparisons signed.
Tables check_tables(int32_t n, uint32_t index, uint32_t table, bool dct, uint32_t ra) {
    const uint32_t esi = g_esi, edi = g_edi;
    int32_t nw = static_cast<int32_t>(rd32(index + kTwiddleCount));
    if (n > 4 * nw) {
        nw = n >> 2;
        g_ecx = static_cast<uint32_t>(nw);
        g_eax = index;
        g_edi = table;
        vavodo_call(sub_000124C0, ra);
    }
    int32_t nc = static_cast<int32_t>(rd32(index + kCosineCount));
    const uint32_t cosines = cosine_table(table, static_cast<uint32_t>(nw));
    if (dct ? n > nc : n > 4 * nc) {
        nc = dct ? n : n >> 2;
        g_edx = static_cast<uint32_t>(nc);
        g_eax = index;
        g_esi = cosines;
        vavodo_call(sub_00012620, ra + 1);
    }
    g_esi = esi;
    g_edi = edi;
    return {static_cast<uint32_t>(nw), static_cast<uint32_t>(nc), cosines};
}

// The complex driver of n floats, with the pass that precedes or follows it
// when n > 4 (post-pass after the forward driver, pre-pass before the
// backward one).
void complex_with_pass(bool forward, int32_t n, uint32_t a, uint32_t index, uint32_t table, const Tables& t,
                       uint32_t ra) {
    const uint32_t esi = g_esi;
    const uint32_t un = static_cast<uint32_t>(n);
    auto pass = [&](vavodo_fn f, uint32_t at_ra) {
        g_eax = t.cosines;
        g_esi = a;
        vavodo_call_cdecl(f, at_ra, {un, t.nc});
        g_esi = esi;
    };
    auto driver = [&](vavodo_fn f, uint32_t at_ra) {
        g_eax = table;
        g_ecx = a;
        vavodo_call_cdecl(f, at_ra, {un, index + kScratch, t.nw});
    };
    if (forward) {
        driver(sub_000126B0, ra);
        if (n > 4) pass(sub_00017140, ra + 1);
    } else {
        if (n > 4) pass(sub_00017200, ra + 2);
        driver(sub_000127E0, ra + 3);
    }
}

void cosine_pass(int32_t n, uint32_t a, const Tables& t, uint32_t ra) {
    const uint32_t ebx = g_ebx;
    g_ebx = t.cosines;
    vavodo_call_cdecl(sub_000172C0, ra, {static_cast<uint32_t>(n), a, t.nc});
    g_ebx = ebx;
}

}  // namespace

// Real DFT: (n, isgn, a, index area); eax the table area; pops 16.
// isgn ≥ 0 forward, < 0 backward.
void sub_000121D0() {
    const int32_t n = static_cast<int32_t>(vavodo_arg(0)), isgn = static_cast<int32_t>(vavodo_arg(1));
    const uint32_t a = vavodo_arg(2), index = vavodo_arg(3), table = g_eax;
    const Tables t = check_tables(n, index, table, false, 0x000121D1);
    if (isgn >= 0) {
        if (n >= 4) complex_with_pass(true, n, a, index, table, t, 0x000121D3);
        const double a0 = at(a, 0), a1 = at(a, 1);
        put(a, 0, a0 + a1);
        put(a, 1, a0 - a1);
    } else {
        const double d = static_cast<double>(rdf(SpecHalfF)) * (at(a, 0) - at(a, 1));
        put(a, 1, d);
        put(a, 0, at(a, 0) - d);
        if (n >= 4) complex_with_pass(false, n, a, index, table, t, 0x000121D3);
    }
    vavodo_ret(16);
}

// DCT: (n, isgn, a, index area, table area); pops 20. isgn < 0 is the
// backward transform a[k] = Σ x_j cos(π(2j+1)k/(2n)).
void sub_00012310() {
    const int32_t n = static_cast<int32_t>(vavodo_arg(0)), isgn = static_cast<int32_t>(vavodo_arg(1));
    const uint32_t a = vavodo_arg(2), index = vavodo_arg(3), table = vavodo_arg(4);
    const Tables t = check_tables(n, index, table, true, 0x00012311);
    if (isgn < 0) {
        const double xr = at(a, n - 1);
        for (int32_t j = n - 2; j >= 2; j -= 2) {
            put(a, j + 1, at(a, j) - at(a, j - 1));
            put(a, j, at(a, j - 1) + at(a, j));
        }
        put(a, 1, at(a, 0) - xr);
        put(a, 0, xr + at(a, 0));
        if (n >= 4) complex_with_pass(false, n, a, index, table, t, 0x00012313);
        cosine_pass(n, a, t, 0x00012317);
    } else {
        cosine_pass(n, a, t, 0x00012317);
        if (n >= 4) complex_with_pass(true, n, a, index, table, t, 0x00012313);
        const double a0 = at(a, 0), a1 = at(a, 1);
        const float xr = vavodo_f32(a0 - a1);
        put(a, 0, a1 + a0);
        for (int32_t j = 2; j < n; j += 2) {
            put(a, j - 1, at(a, j) - at(a, j + 1));
            put(a, j, at(a, j + 1) + at(a, j));
        }
        wrf(a + 4 * static_cast<uint32_t>(n - 1), xr);
    }
    vavodo_ret(20);
}
