// Rotation and interpolation math: quaternions (x, y, z, w) to and from
// matrices and axis-angle form, products, blends, normalisation, the
// smoothstep, the sine table and the object angles. The guest does this on
// the x87: every value is formed in double from the float operands and
// rounded to float where the guest stores it (each vavodo_f32 below). The
// constants are read from the image where they are used.
#include <cmath>

#include "guest/core/sine_table.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kZero = 0x18AC58;      // the zero of every comparison
constexpr uint32_t kUnit = 0x18AC38;
constexpr uint32_t kHalf = 0x18AC34;
constexpr uint32_t kScale = 0x18AC9C;     // numerator of the matrix scale
constexpr uint32_t kCubic = 0x18AC50;     // the smoothstep's cubic factor
constexpr uint32_t kSlerpMin = 0x17247C;  // below this the blend stays linear
constexpr uint32_t kAngle = 0x1705F0;     // a float angle, or a double threshold
constexpr uint32_t kStepA = 0x184BA0, kStepB = 0x184BA8;
constexpr uint32_t kSineTable = 0x8D2978, kSineBuilt = 0x8D397A, kSineEnd = 0x8D397C;

struct Quat {
    double x, y, z, w;
};

Quat read_quat(uint32_t q) { return {rdf(q), rdf(q + 4), rdf(q + 8), rdf(q + 12)}; }

void store_quat(uint32_t q, double x, double y, double z, double w) {
    wrf(q, vavodo_f32(x));
    wrf(q + 4, vavodo_f32(y));
    wrf(q + 8, vavodo_f32(z));
    wrf(q + 12, vavodo_f32(w));
}

// b (x) a, b on the left; both read whole before anything is stored, so the
// output may be either operand.
void store_product(uint32_t out, const Quat& b, const Quat& a) {
    store_quat(out, b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y + b.y * a.w + b.z * a.x - b.x * a.z,
               b.w * a.z + b.z * a.w + b.x * a.y - b.y * a.x, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z);
}

// The guest C runtime's arc cosine, on the x87 stack.
double guest_acos(double v, uint32_t ra) {
    vavodo_fpush(v);
    vavodo_call(sub_000FF834, ra);
    return vavodo_fpop();
}

// The blends' shared start: b' = -b when a . b is below zero. The dot
// product's grouping is the guest's. Returns d, negated with b.
double shortest_arc(const Quat& a, Quat& b) {
    double d = a.x * b.x + (a.w * b.w + (a.y * b.y + a.z * b.z));
    if (d < rdf(kZero)) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    return d;
}

}  // namespace

namespace core {

void fill_sine_table() {
    const double step = static_cast<double>(rdf(kStepB)) * rdf(kStepA);
    double angle = rdf(kZero);
    for (uint32_t k = 0; k < 512; k++) {
        wrf(kSineTable + 8 * k, vavodo_f32(rc_sin(angle)));
        wrf(kSineTable + 8 * k + 4, vavodo_f32(rc_cos(angle)));
        angle += step;
    }
    wr8(kSineBuilt, 1);
}

}  // namespace core

// ecx q; (angle_out, axis_out): the rotation as an angle and a unit axis;
// pops 8.
void sub_000F7FA0() {
    const uint32_t q = g_ecx, angle_out = vavodo_arg(0), axis_out = vavodo_arg(1);
    const Quat v = read_quat(q);
    const float angle = vavodo_f32(2.0 * guest_acos(v.w, 0x000F7FA1));
    wrf(angle_out, angle);
    const double zero = rdf(kZero);
    const bool no_angle = angle == zero;
    if (no_angle || (v.x == zero && v.y == zero && v.z == zero)) {
        wrf(axis_out, 0.0f);
        wrf(axis_out + 4, 0.0f);
        wrf(axis_out + 8, 1.0f);
        if (!no_angle) wrf(angle_out, 0.0f);
    } else {
        const double f = rdf(kUnit) / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        wrf(axis_out, vavodo_f32(v.x * f));
        wrf(axis_out + 4, vavodo_f32(v.y * f));
        wrf(axis_out + 8, vavodo_f32(v.z * f));
    }
    vavodo_ret(8);
}

// ecx q; (out): the rotation matrix of q, made through the matrix routine
// that takes its matrix by value; eax = the local result (not for use);
// pops 4.
void sub_000F8080() {
    const uint32_t q = g_ecx, out = vavodo_arg(0);
    const Quat v = read_quat(q);
    const double zero = rdf(kZero);
    if (v.x == zero && v.y == zero && v.z == zero) {
        g_ecx = out;
        vavodo_call(sub_0001FED0, 0x000F8081);
        vavodo_ret(4);
        return;
    }
    const double s = rdf(kScale) / (v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    const double xs = v.x * s, ys = v.y * s, zs = v.z * s;
    const double wx = v.w * xs, wy = v.w * ys, wz = v.w * zs;
    const double xx = v.x * xs, yy = v.y * ys, zz = v.z * zs;
    const double xy = v.x * ys, xz = v.x * zs, yz = v.y * zs;
    const double one = rdf(kUnit);
    const double m[16] = {one - (yy + zz), xy - wz, xz + wy, 0.0, xy + wz, one - (xx + zz), yz - wx, 0.0,
                          xz - wy, yz + wx, one - (xx + yy), 0.0, 0.0, 0.0, 0.0, 1.0};
    const uint32_t mark = g_esp;
    const uint32_t result = vavodo_locals(64, 4);
    g_esp -= 64;  // the matrix, by value
    for (uint32_t i = 0; i < 16; i++) wrf(g_esp + 4 * i, vavodo_f32(m[i]));
    g_ecx = result;
    vavodo_call(sub_0001FDF0, 0x000F8082);
    const uint32_t from = g_eax;
    for (uint32_t i = 0; i < 16; i++) wr32(out + 4 * i, rd32(from + 4 * i));
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(4);
}

// ecx out q; (m): the rotation of a matrix as a quaternion; pops 4.
void sub_000F8200() {
    const uint32_t q = g_ecx, mat = vavodo_arg(0);
    double m[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) m[r][c] = rdf(mat + 16 * r + 4 * c);
    const double t = m[0][0] + m[1][1] + m[2][2];
    const double half = rdf(kHalf), one = rdf(kUnit);
    if (t > rdd(kAngle)) {
        const double r = std::sqrt(t + one);
        const double f = half / r;
        wrf(q + 12, vavodo_f32(half * r));
        wrf(q, vavodo_f32((m[2][1] - m[1][2]) * f));
        wrf(q + 4, vavodo_f32((m[0][2] - m[2][0]) * f));
        wrf(q + 8, vavodo_f32((m[1][0] - m[0][1]) * f));
    } else {
        int i = 0;
        if (m[1][1] > m[0][0]) i = 1;
        if (m[2][2] > m[i][i]) i = 2;
        const int j = (i + 1) % 3, k = (j + 1) % 3;
        const double r = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + one);
        wrf(q + 4 * i, vavodo_f32(half * r));
        const double f = r != rdf(kZero) ? half / r : r;
        wrf(q + 12, vavodo_f32((m[k][j] - m[j][k]) * f));
        wrf(q + 4 * j, vavodo_f32((m[j][i] + m[i][j]) * f));
        wrf(q + 4 * k, vavodo_f32((m[k][i] + m[i][k]) * f));
    }
    vavodo_ret(4);
}

// ecx out q; (angle, axis): the rotation by angle about a unit axis;
// eax = axis; pops 8.
void sub_000F8340() {
    const uint32_t q = g_ecx, axis = vavodo_arg(1);
    const double h = rdf(kHalf) * static_cast<double>(vavodo_argf(0));
    const double s = rc_sin(h), c = rc_cos(h);
    store_quat(q, rdf(axis) * s, rdf(axis + 4) * s, rdf(axis + 8) * s, c);
    g_eax = axis;
    vavodo_ret(8);
}

// ecx out q: the fixed rotation by the image's angle about z (x and y scaled
// by the image's zero).
void sub_000F8380() {
    const uint32_t q = g_ecx;
    const double a = rdf(kAngle);
    const double s = rc_sin(a), zero = rdf(kZero);
    store_quat(q, zero * s, zero * s, s, rc_cos(a));
    vavodo_ret();
}

// ecx q: q scaled to unit length; a length not above zero (or NaN) scales
// by the unit itself.
void sub_000F83B0() {
    const uint32_t q = g_ecx;
    const Quat v = read_quat(q);
    const double n = v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
    const double f = n > rdf(kZero) ? rdf(kUnit) / std::sqrt(n) : static_cast<double>(rdf(kUnit));
    store_quat(q, v.x * f, v.y * f, v.z * f, v.w * f);
    vavodo_ret();
}

// ecx q; (b): q := b (x) q; eax = b; pops 4.
void sub_000F8420() {
    const uint32_t q = g_ecx, b = vavodo_arg(0);
    store_product(q, read_quat(b), read_quat(q));
    g_eax = b;
    vavodo_ret(4);
}

// cdecl (a, b, t, out): out = a (1 - t) + b' t, b' the nearer of b and -b;
// eax = out. The guest keeps 1 - t unrounded for x and reloads it as a
// float for y, z and w.
void sub_000F84B0() {
    const uint32_t out = vavodo_arg(3);
    const Quat a = read_quat(vavodo_arg(0));
    Quat b = read_quat(vavodo_arg(1));
    const double t = vavodo_argf(2);
    shortest_arc(a, b);
    const double s = rdf(kUnit) - t;
    const double sf = vavodo_f32(s);
    store_quat(out, t * b.x + s * a.x, t * b.y + sf * a.y, t * b.z + sf * a.z, t * b.w + sf * a.w);
    g_eax = out;
    vavodo_ret();
}

// cdecl (a, b, t, out): the linear blend stored, then scaled to unit length;
// eax = out.
void sub_000F8570() {
    const uint32_t out = vavodo_arg(3);
    const Quat a = read_quat(vavodo_arg(0));
    Quat b = read_quat(vavodo_arg(1));
    const double t = vavodo_argf(2);
    shortest_arc(a, b);
    const double s = rdf(kUnit) - t;
    const float n[4] = {vavodo_f32(t * b.x + s * a.x), vavodo_f32(t * b.y + s * a.y), vavodo_f32(t * b.z + s * a.z),
                        vavodo_f32(t * b.w + s * a.w)};
    const double len2 = static_cast<double>(n[0]) * n[0] + static_cast<double>(n[1]) * n[1] +
                        static_cast<double>(n[2]) * n[2] + static_cast<double>(n[3]) * n[3];
    const double k = rdf(kUnit) / std::sqrt(len2);
    store_quat(out, n[0] * k, n[1] * k, n[2] * k, n[3] * k);
    g_eax = out;
    vavodo_ret();
}

// cdecl (a, b, t, out): the spherical blend, linear weights when the two
// are nearly equal (or NaN); eax = out. d is compared unrounded and then
// used as the float the guest stored; so are the angle and 1 / sin.
void sub_000F8680() {
    const uint32_t out = vavodo_arg(3);
    const Quat a = read_quat(vavodo_arg(0));
    Quat b = read_quat(vavodo_arg(1));
    const double t = vavodo_argf(2);
    const double d = vavodo_f32(shortest_arc(a, b));
    const double one = rdf(kUnit);
    double wa = one - t, wb = t;
    if (one - d > rdf(kSlerpMin)) {
        const double omega = vavodo_f32(guest_acos(d, 0x000F8681));
        const double k = vavodo_f32(one / rc_sin(omega));
        wa = k * rc_sin((one - t) * omega);
        wb = k * rc_sin(t * omega);
    }
    store_quat(out, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
    g_eax = out;
    vavodo_ret();
}

// cdecl (out, a, b): out = b (x) a; eax = out.
void sub_000F87B0() {
    const uint32_t out = vavodo_arg(0);
    store_product(out, read_quat(vavodo_arg(2)), read_quat(vavodo_arg(1)));
    g_eax = out;
    vavodo_ret();
}

namespace {

// The object angles: ecx (the caller's quaternion) to a matrix in a 16-byte
// aligned frame, the effect code's extraction into a 16-byte local, its
// first three floats copied to out (and 1.0 as the fourth when asked);
// eax = out; pops 4.
void object_angles(uint32_t ra, bool with_w) {
    const uint32_t out = vavodo_arg(0);
    vavodo_frame f{};
    f.local_bytes = 0x50;
    f.align16 = 1;
    vavodo_frame_enter(&f);
    const uint32_t matrix = f.local(0), scratch = f.local(0x40);
    vavodo_call_args(sub_000F8080, ra, {matrix});
    g_ecx = matrix;
    vavodo_call_args(sub_00034CE0, ra + 1, {scratch});
    const uint32_t from = g_eax;
    for (uint32_t i = 0; i < 3; i++) wr32(out + 4 * i, rd32(from + 4 * i));
    if (with_w) wrf(out + 12, 1.0f);
    g_eax = out;
    vavodo_frame_leave(&f, 4);
}

}  // namespace

// ecx the caller's quaternion; (out): three angles.
void sub_000F8850() { object_angles(0x000F8851, false); }

// The same with out's fourth float 1.0.
void sub_000F8890() { object_angles(0x000F8891, true); }

// The sine table; eax = the address past its built byte.
void sub_000F88E0() {
    core::fill_sine_table();
    g_eax = kSineEnd;
    vavodo_ret();
}

// cdecl (x, lo, hi): the smoothstep on the x87 stack. x below lo gives the
// zero; x from hi on, or unordered, the unit.
void sub_000F8930() {
    const double x = vavodo_argf(0), lo = vavodo_argf(1), hi = vavodo_argf(2);
    double r;
    if (x < lo) {
        r = rdf(kZero);
    } else if (x < hi) {
        const double u = (x - lo) / (hi - lo);
        r = (rdf(kCubic) - (u + u)) * u * u;
    } else {
        r = rdf(kUnit);
    }
    vavodo_fpush(r);
    vavodo_ret();
}
