// The scripted volley: a grid of scripted shots across the line of fire,
// each flying the same time along a parallel arc, start and aim shifted by
// one random amount along the shot direction.
#include <cmath>

#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kHalf = 0x0018AC34, kSpread = 0x0018AC50, kZero = 0x0018AC58;

// The argument travels on the floating-point stack and the result comes back in eax, so g_eax must
// be read straight after the call.
int32_t to_integer(float x, uint32_t return_address) {
    vavodo_fpush(x);
    vavodo_call(sub_000FF7BC, return_address);
    return static_cast<int32_t>(g_eax);
}

// Components are held as doubles; values become floats only where rounded or store is applied, so
// moving a rounding step can change the low bits of the results.
struct Vec {
    double v[4];
};

Vec load(uint32_t a) {
    return {{rdf(a), rdf(a + 4), rdf(a + 8), rdf(a + 12)}};
}

void store(uint32_t a, const Vec& x) {
    for (uint32_t c = 0; c < 4; c++) wrf(a + 4 * c, vavodo_f32(x.v[c]));
}

// x rounded to floats, as the guest keeps its vectors.
Vec rounded(const Vec& x) {
    Vec r;
    for (uint32_t c = 0; c < 4; c++) r.v[c] = vavodo_f32(x.v[c]);
    return r;
}

double length3(const Vec& x) {
    return std::sqrt(x.v[0] * x.v[0] + x.v[1] * x.v[1] + x.v[2] * x.v[2]);
}

Vec axpy(const Vec& a, const Vec& x, double k) {  // a + x k
    Vec r;
    for (uint32_t c = 0; c < 4; c++) r.v[c] = a.v[c] + x.v[c] * k;
    return rounded(r);
}

}  // namespace

// (owner, origin, target, flight time, gravity, width, height, columns,
// rows, type).
void sub_000D4790() {
    const uint32_t owner = vavodo_arg(0), origin = vavodo_arg(1), target = vavodo_arg(2);
    const uint32_t time = vavodo_arg(3), gravity = vavodo_arg(4), type = vavodo_arg(9);
    const float width = vavodo_argf(5), height = vavodo_argf(6), columns = vavodo_argf(7), rows = vavodo_argf(8);
    const int32_t nc = to_integer(columns, 0x000D4791);
    const int32_t nr = to_integer(rows, 0x000D4792);
    const uint32_t mark = g_esp;
    const uint32_t w = vavodo_locals(48, 16), shot = w + 16, aim = w + 32;
    // The call below takes the origin in esi, so the caller's esi is kept here and put back right
    // after it.
    const uint32_t esi = g_esi;
    g_ecx = w;
    g_edx = target;
    g_esi = origin;
    vavodo_call_cdecl(sub_000D6130, 0x000D4793, {time, gravity});
    g_esi = esi;
    const Vec v = load(w);
    const double z = rdf(kZero), k = rdf(kHalf);
    // s is the cross product of v with (z, z, 1), and u is s cross v, so both lie across v. With z
    // = 0, v = (0, 1, 0) gives s = (1, 0, 0) and u = (0, 0, 1).
    Vec s = rounded({{v.v[1] - z * v.v[2], z * v.v[2] - v.v[0], z * v.v[0] - z * v.v[1], 0.0}});
    Vec u = rounded({{s.v[1] * v.v[2] - s.v[2] * v.v[1], s.v[2] * v.v[0] - s.v[0] * v.v[2],
                      s.v[0] * v.v[1] - s.v[1] * v.v[0], 0.0}});
    // Scaling makes u one row step and s one column step: height 6 over 3 rows gives a u of length
    // 2.
    const double u_scale = height / (static_cast<double>(rows) * length3(u));
    const double s_scale = width / (static_cast<double>(columns) * length3(s));
    for (uint32_t c = 0; c < 4; c++) {
        u.v[c] *= u_scale;
        s.v[c] *= s_scale;
    }
    u = rounded(u);
    s = rounded(s);
    const Vec o = load(origin), a = load(target);
    Vec d;
    for (uint32_t c = 0; c < 4; c++) d.v[c] = a.v[c] - o.v[c];
    d = rounded(d);
    // The first shot's place lies k * rows row steps and k * columns column steps back from the
    // origin. With k = 0.5, 3 rows of step 2 sit at -3, -1 and 1.
    Vec row = axpy(axpy(o, u, -(k * rows)), s, -(k * columns));
    vavodo_call_args(sub_000FF0C2, 0x000D4794, {w, w});
    const Vec n = load(w);
    // A row or column count of zero or less fires nothing.
    for (int32_t i = 0; i < nr; i++) {
        Vec p = row;
        for (int32_t j = 0; j < nc; j++) {
            vavodo_call(sub_000F8980, 0x000D4795);
            const double q = vavodo_fpop();
            const double spread = vavodo_f32((q - rdf(kHalf)) * rdf(kSpread));
            const Vec start = axpy(p, n, spread);
            store(shot, start);
            // Adding the same d to each shifted start keeps every shot's displacement equal to
            // target minus origin.
            store(aim, axpy(start, d, 1.0));
            vavodo_call_cdecl(sub_000D45D0, 0x000D4796, {owner, shot, aim, time, gravity, type, 1, 0});
            p = axpy(p, s, 1.0);
        }
        row = axpy(row, u, 1.0);
    }
    // The stack pointer must be back at its mark before the return.
    vavodo_locals_release(mark);
    vavodo_ret();
}
