// A segment against a prepared triangle record: whether it enters the
// triangle from its front side, and where along the segment. The scaled
// normal goes to the caller on every path.
#include "runtime/vavodo.h"

namespace {

// Prepared triangle record (80 bytes).
constexpr uint32_t kA = 0x00, kScaleAB = 0x0C, kB = 0x10, kScaleBC = 0x1C, kC = 0x20, kScaleCA = 0x2C,
                   kScaleNormal = 0x3C;
// Image constants.
constexpr uint32_t kFactor = 0x00170334, kMin = 0x00170B48, kMax = 0x00170B44, kTolerance = 0x00170B40,
                   kOne = 0x0018AC38;

double dot3(uint32_t p, uint32_t q) {
    return static_cast<double>(rdf(p)) * rdf(q) + static_cast<double>(rdf(p + 4)) * rdf(q + 4) +
           static_cast<double>(rdf(p + 8)) * rdf(q + 8);
}

// One edge of the inside test: (N x (to - from) s) . (P - from) against the
// tolerance, through the vector routines; `edge` and the two scratch
// vectors are 16 bytes each.
bool inside_of(uint32_t n, uint32_t p, uint32_t from, uint32_t to, uint32_t scale, uint32_t edge, uint32_t c,
               uint32_t rel, uint32_t ra) {
    g_ecx = to;
    vavodo_call_args(sub_0001BC10, ra, {edge, from});
    g_ecx = edge;
    vavodo_call_args(sub_0001D740, ra + 1, {rd32(scale)});
    vavodo_call_cdecl(sub_0001D840, ra + 2, {c, n, edge});
    g_ecx = p;
    vavodo_call_args(sub_0001BC10, ra + 3, {rel, from});
    vavodo_call_cdecl(sub_0001D800, ra + 4, {c, rel});
    return !(vavodo_fpop() < static_cast<double>(rdf(kTolerance)));
}

}  // namespace

// ecx triangle; (O, D, t out, N out): al = 1 hit, 0 none.
void sub_0003FD30() {
    const uint32_t tri = g_ecx, o = vavodo_arg(0), d = vavodo_arg(1), t_out = vavodo_arg(2), n = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t f = vavodo_locals(0x60, 16), e1 = f, td = f + 0x10, p = f + 0x20, c = f + 0x30, rel = f + 0x40;
    g_ecx = tri + kB;
    vavodo_call_args(sub_0001BC10, 0x0003FD31, {e1, tri + kA});
    g_ecx = tri + kB;
    vavodo_call_args(sub_0001BC10, 0x0003FD32, {n, tri + kC});
    {
        const double ax = rdf(n), ay = rdf(n + 4), az = rdf(n + 8);
        const double bx = rdf(e1), by = rdf(e1 + 4), bz = rdf(e1 + 8);
        wrf(n, vavodo_f32(ay * bz - az * by));
        wrf(n + 4, vavodo_f32(az * bx - ax * bz));
        wrf(n + 8, vavodo_f32(ax * by - ay * bx));
        const double s = rdf(tri + kScaleNormal);
        for (uint32_t w = 0; w < 16; w += 4) wrf(n + w, vavodo_f32(rdf(n + w) * s));
    }
    bool hit = false;
    const double dd = dot3(n, d);
    if (dd < 0.0) {
        double t = static_cast<double>(rdf(kFactor)) / dd * (dot3(n, o) - dot3(n, tri + kA));
        if (!(t < static_cast<double>(rdf(kMin))) && !(t > static_cast<double>(rdf(kMax))) && t == t) {
            if (t > static_cast<double>(rdf(kOne))) t = rdf(kOne);
            g_ecx = d;
            vavodo_call_args(sub_0001D770, 0x0003FD33, {td, vavodo_bits(vavodo_f32(t))});
            g_ecx = o;
            vavodo_call_args(sub_0001CB90, 0x0003FD34, {p, td});
            hit = inside_of(n, p, tri + kA, tri + kB, tri + kScaleAB, e1, c, rel, 0x0003FD35) &&
                  inside_of(n, p, tri + kB, tri + kC, tri + kScaleBC, e1, c, rel, 0x0003FD3A) &&
                  inside_of(n, p, tri + kC, tri + kA, tri + kScaleCA, e1, c, rel, 0x0003FD3F);
            if (hit) wrf(t_out, vavodo_f32(t));
        }
    }
    vavodo_locals_release(mark);
    g_eax = tri;
    vavodo_set_al(hit ? 1 : 0);
    vavodo_ret(16);
}
