// Camera paths: the length table, control points, the curve point of a
// segment, the point at a length parameter and the nearest curve point (both
// through the curve point), the vector length helpers, the rail parameter,
// the debug sampling and the camera's debug hook. Point counts and sample
// counts come from level data through the appends; every read stays inside
// the path's 32 points.
#include "guest/cameras/camera.h"
#include "guest/cameras/camera_steps.h"
#include "guest/objects/clamped_spline.h"
#include "guest/script/case_rank.h"
#include "runtime/vavodo.h"

#include <algorithm>
#include <cmath>

using namespace cameras;

namespace {

constexpr uint32_t kUpperBound = 0x001705A8, kFineScale = 0x001705A4, kFineHigh = 0x001705A0;
constexpr uint32_t kFineHalf = 0x0018AC34, kStartsFrom = 0x0018AC58;
constexpr uint32_t kDebugSettingsWord = 0x004B8328;
constexpr uint32_t kShowPaths = 5;  // byte of the debug settings
// The debug hook's cases: a word per case right after the hook's code, then
// a byte per camera type 2..13, addressed by the type itself (type 2's byte
// follows the three words).
constexpr uint32_t kHookCases = 0x000609AE, kHookCaseWords = 0x000609A4;
constexpr uint32_t kHookStart = 0x00060960, kHookEnd = 0x000609A4;
constexpr uint32_t kFirstHookType = 2, kLastHookType = 13, kHookCaseCount = 3;
// A sample count above this is no table this code built (it builds 5).
constexpr uint32_t kMaxSamples = 256;
// The fine pass of the nearest-point search visits at most this many t.
constexpr uint32_t kMaxFineSamples = 4096;

// Control point 0 of a table's points; a table never rebuilt holds no
// pointer, and its points are the initial (0, 0, 0, 1).
void first_point(uint32_t table, uint32_t out) {
    const uint32_t points = rd32(table + PathTable::kPointsAt);
    if (points == 0) {
        unit_point(out);
        return;
    }
    copy_vec(out, points);
}

// The table's point count, or -1 (with a report) when above the 32 points.
int32_t table_count(uint32_t table) {
    const int32_t n = int32_t(rd32(table + PathTable::kCount));
    if (n > int32_t(CameraPath::kMaxPoints)) {
        VAVODO_LOG_ONCE("[CAMERA] path table of %d points refused (32 at most)\n", n);
        return -1;
    }
    return n;
}

double squared_distance(uint32_t a, uint32_t b, uint32_t return_address) {
    vavodo_call_cdecl(sub_0001BC50, return_address, {a, b});
    return vavodo_fpop();
}

// Curve point of segment j at t into out (ecx the table).
void curve_point(uint32_t table, uint32_t out, int32_t j, float t, uint32_t return_address) {
    g_ecx = table;
    vavodo_call_args(sub_0005F5A0, return_address, {out, uint32_t(j), vavodo_bits(t)});
}

}  // namespace

// Curve point (out, segment j, t): ecx the table; pops 12; eax = out. The
// callers keep j within 0 .. n - 4.
void sub_0005F5A0() {
    const uint32_t table = g_ecx, out = vavodo_arg(0);
    const int32_t j = int32_t(vavodo_arg(1)), n = int32_t(rd32(table + PathTable::kCount));
    clamped_spline::span_point(out, rd32(table + PathTable::kPointsAt), 16, j, n, vavodo_argf(2));
    g_eax = out;
    vavodo_ret(12);
}

// Rebuild the length table (n, points, k): ecx the table; pops 12.
void sub_0005F4A0() {
    const uint32_t table = g_ecx;
    const int32_t n = int32_t(vavodo_arg(0));
    const uint32_t points = vavodo_arg(1), k = vavodo_arg(2);
    wr32(table + PathTable::kCount, uint32_t(n));
    wr32(table + PathTable::kPointsAt, points);
    wr32(table + PathTable::kSamples, k);
    wr32(table + PathTable::kTotal, 0);
    int32_t c = n >= 4 ? n - 3 : (n >= 1 ? n : 0);
    if (n > int32_t(CameraPath::kMaxPoints)) {
        VAVODO_LOG_ONCE("[CAMERA] path of %d points not measured (32 at most)\n", n);
        c = 0;
    }
    for (int32_t j = 0; j < c; j++) {
        const double d = squared_distance(points + 16 * j, points + 16 * (j + 1), 0x0005F4A1);
        const float length = vavodo_f32(std::sqrt(d));
        wrf(table + PathTable::kLengths + 4 * j, length);
        wrf(table + PathTable::kTotal, vavodo_f32(double(rdf(table + PathTable::kTotal)) + length));
    }
    float running = rdf(kStartsFrom);
    const float total = rdf(table + PathTable::kTotal);
    for (int32_t j = 0; j < c; j++) {
        wrf(table + PathTable::kStarts + 4 * j, vavodo_f32(double(running) / double(total)));
        running = vavodo_f32(double(running) + double(rdf(table + PathTable::kLengths + 4 * j)));
    }
    vavodo_ret(12);
}

// Append a control point (point): ecx the path; pops 4. A full path
// ignores it.
void sub_00061360() {
    const uint32_t path = g_ecx, point = vavodo_arg(0);
    const uint32_t n = rd32(path + CameraPath::kCount);
    if (n < CameraPath::kMaxPoints) {
        copy_vec(path + CameraPath::kPoints + 16 * n, point);
        wr32(path + CameraPath::kCount, n + 1);
        g_ecx = path + CameraPath::kTable;
        vavodo_call(sub_0005FFA0, 0x00061361);
        g_ecx = path + CameraPath::kTable;
        vavodo_call_args(sub_0005F4A0, 0x00061362, {n + 1, path + CameraPath::kPoints, 5});
    }
    vavodo_ret(4);
}

// Control point (out, i): ecx the path; pops 8; eax = out; (0, 0, 0, 1)
// from index 32 on.
void sub_000612C0() {
    const uint32_t path = g_ecx, out = vavodo_arg(0), i = vavodo_arg(1);
    if (i >= CameraPath::kMaxPoints)
        unit_point(out);
    else
        copy_vec(out, path + CameraPath::kPoints + 16 * i);
    g_eax = out;
    vavodo_ret(8);
}

// Point at a length parameter (out, u): ecx the path; pops 8; eax = out.
void sub_00061340() {
    const uint32_t path = g_ecx, out = vavodo_arg(0), u = vavodo_arg(1);
    g_ecx = path + CameraPath::kTable;
    vavodo_call_args(sub_0005FEB0, 0x00061341, {out, u});
    g_eax = out;
    vavodo_ret(8);
}

// Nearest curve point (out, position): ecx the path; pops 8; eax = out.
void sub_00061320() {
    const uint32_t path = g_ecx, out = vavodo_arg(0), position = vavodo_arg(1);
    g_ecx = path + CameraPath::kTable;
    vavodo_call_args(sub_0005FAC0, 0x00061321, {out, position});
    g_eax = out;
    vavodo_ret(8);
}

// Point at a length parameter (out, u): ecx the table; pops 8; eax = out.
// The segment whose start range holds u, at its local t; point 0 for fewer
// than 6 points or u below 0.
void sub_0005FEB0() {
    const uint32_t table = g_ecx, out = vavodo_arg(0);
    float u = vavodo_argf(1);
    const int32_t n = table_count(table);
    if (n < 6) {
        first_point(table, out);
        g_eax = out;
        vavodo_ret(8);
        return;
    }
    const float bound = rdf(kUpperBound);
    if (u > bound) u = 1.0f;
    float prev = 0.0f;
    for (int32_t j = 0; j <= n - 4; j++) {
        float next = rdf(table + PathTable::kStarts + 4 * (j + 1));
        if (next > bound) next = 1.0f;
        if (prev <= u && u <= next) {
            const float t = vavodo_f32((double(u) - prev) / (double(next) - prev));
            curve_point(table, out, j, t, 0x0005FEB1);
            g_eax = out;
            vavodo_ret(8);
            return;
        }
        prev = next;
    }
    first_point(table, out);
    g_eax = out;
    vavodo_ret(8);
}

// Nearest curve point (out, position): ecx the table; pops 8; eax = out.
// The nearest control point R bounds a coarse pass over the segments
// max(R - 2, 0) .. min(R + 1, n - 4); a fine pass around its best t follows.
void sub_0005FAC0() {
    const uint32_t table = g_ecx, out = vavodo_arg(0), position = vavodo_arg(1);
    const int32_t n = table_count(table);
    const uint32_t k = rd32(table + PathTable::kSamples);
    if (n >= 6 && (k == 0 || k > kMaxSamples)) VAVODO_LOG_ONCE("[CAMERA] path sample count %u refused\n", k);
    if (n < 6 || k == 0 || k > kMaxSamples) {
        first_point(table, out);
        g_eax = out;
        vavodo_ret(8);
        return;
    }
    const uint32_t points = rd32(table + PathTable::kPointsAt);
    double nearest = 999999.0;
    int32_t r = 0;
    for (int32_t i = 0; i < n; i++) {
        const double d = squared_distance(position, points + 16 * i, 0x0005FAC1);
        if (d < nearest) {
            nearest = d;
            r = i;
        }
    }
    const uint32_t mark = g_esp;
    const uint32_t sample = vavodo_locals(32, 16), best_point = sample + 16;
    copy_vec(best_point, points + 16 * r);
    const int32_t last = n - 4;
    const int32_t lo = std::min(std::max(r - 2, 0), last), hi = std::min(r + 1, last);
    double best = 999999.0;
    int32_t best_segment = std::min(r, last);
    float best_t = 0.0f;
    for (int32_t j = lo; j <= hi; j++) {
        for (uint32_t s = 0; s <= k; s++) {
            const float t = vavodo_f32(double(s) / double(k));
            curve_point(table, sample, j, t, 0x0005FAC2);
            const double d = squared_distance(position, sample, 0x0005FAC3);
            if (d < best) {
                best = d;
                best_segment = j;
                best_t = t;
                copy_vec(best_point, sample);
            }
        }
    }
    const double h = rdf(kFineHalf);
    const double step = 1.0 / (double(rdf(kFineScale)) * double(k));
    const double span = 2.0 * h / step;
    if (!(step > 0.0) || !(span >= 0.0) || span > double(kMaxFineSamples)) {
        VAVODO_LOG_ONCE("[CAMERA] nearest-point fine pass of step %g over %g skipped\n", step, 2.0 * h);
    } else {
        const float low = rdf(kStartsFrom), high = rdf(kFineHigh);
        const float end = vavodo_f32(double(best_t) + h);
        const int32_t centre = best_segment;
        for (float t = vavodo_f32(double(best_t) - h); t <= end; t = vavodo_f32(double(t) + step)) {
            int32_t j = centre;
            float local = t;
            if (t < low) {
                j = centre - 1;
                local = vavodo_f32(double(t) + 1.0);
            } else if (t > high) {
                j = centre + 1;
                local = vavodo_f32(double(t) - 1.0);
            }
            if (j < 0 || j > last) continue;  // no segment beyond the curve's ends
            curve_point(table, sample, j, local, 0x0005FAC4);
            const double d = squared_distance(position, sample, 0x0005FAC5);
            if (d < best) {
                best = d;
                copy_vec(best_point, sample);
            }
        }
    }
    copy_vec(out, best_point);
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret(8);
}

// Squared length (v), caller pops: x87 x*x + y*y + z*z.
void sub_000613E0() {
    const uint32_t v = vavodo_arg(0);
    const double x = rdf(v), y = rdf(v + 4), z = rdf(v + 8);
    vavodo_fpush(x * x + y * y + z * z);
    vavodo_ret();
}

// Length (v), caller pops: x87 the square root of the squared length.
void sub_00061420() {
    const uint32_t v = vavodo_arg(0);
    vavodo_call_cdecl(sub_000613E0, 0x00061421, {v});
    vavodo_fpush(std::sqrt(vavodo_fpop()));
    vavodo_ret();
}

// Distance (a, b), caller pops: x87 |b - a| over x, y and z.
void sub_00061FB0() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    const double x = vavodo_f32(double(rdf(b)) - rdf(a));
    const double y = vavodo_f32(double(rdf(b + 4)) - rdf(a + 4));
    const double z = vavodo_f32(double(rdf(b + 8)) - rdf(a + 8));
    vavodo_fpush(std::sqrt(x * x + y * y + z * z));
    vavodo_ret();
}

// Rail parameter (position): ecx the rail; pops 4; x87 |E' . (C1 - Q)| / |E|
// with Q the quad point nearest the position and E = C1 - C0.
void sub_000614D0() {
    const uint32_t rail = g_ecx, position = vavodo_arg(0);
    const uint32_t c0 = rail + CameraRail::kCorners, c1 = c0 + 16;
    const uint32_t mark = g_esp;
    const uint32_t q = vavodo_locals(48, 16), e = q + 16, unit = q + 32;
    vavodo_call_cdecl(sub_00062030, 0x000614D1, {position, c0, c1, c1 + 16, c1 + 32, q});
    for (uint32_t w = 0; w < 16; w += 4) wrf(e + w, vavodo_f32(double(rdf(c1 + w)) - rdf(c0 + w)));
    vavodo_call_args(sub_000FF0C2, 0x000614D2, {unit, e});
    double dot = 0.0, length2 = 0.0;
    for (uint32_t w = 0; w < 12; w += 4) {
        const double v = vavodo_f32(double(rdf(c1 + w)) - rdf(q + w));
        dot += double(rdf(unit + w)) * v;
        length2 += double(rdf(e + w)) * rdf(e + w);
    }
    vavodo_locals_release(mark);
    vavodo_fpush(std::fabs(dot) / std::sqrt(length2));
    vavodo_ret(4);
}

// Debug sampling of a path: ecx the path; the table's sampling.
void sub_000613C0() {
    g_ecx += CameraPath::kTable;
    vavodo_jump(sub_0005FFD0);
}

// Debug sampling: ecx the table. With the path display on and n >= 4, each
// segment's k + 1 points are evaluated and dropped.
void sub_0005FFD0() {
    const uint32_t table = g_ecx;
    const int32_t n = table_count(table);
    const uint32_t k = rd32(table + PathTable::kSamples);
    if (rd8(rd32(kDebugSettingsWord) + kShowPaths) == 0 || n < 4 || k > kMaxSamples) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t sample = vavodo_locals(16, 16);
    for (int32_t j = 0; j <= n - 4; j++)
        for (uint32_t s = 0; s <= k; s++) {
            const float t = k == 0 ? 0.0f : vavodo_f32(double(s) / double(k));
            curve_point(table, sample, j, t, 0x0005FFD1);
        }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Debug hook of the camera update: ecx the camera. With the path display on,
// the image's case tables pick by type what the display shows: the rail, the
// rail's path with its sampling, or nothing. Both displays draw nothing.
void sub_00060960() {
    const uint32_t camera = g_ecx, type = rd32(camera + Camera::kType);
    if (rd8(rd32(kDebugSettingsWord) + kShowPaths) == 0 || type - kFirstHookType > kLastHookType - kFirstHookType) {
        vavodo_ret();
        return;
    }
    const uint32_t target = rd32(kHookCaseWords + 4 * rd8(kHookCases + type));
    const uint32_t rail = camera + Camera::kRail, path = rail + CameraRail::kPath;
    switch (script::case_rank(kHookCaseWords, kHookCaseCount, target, kHookStart, kHookEnd, kHookCaseCount)) {
    case 0:
        g_ecx = rail;
        vavodo_call(sub_000E47D0, 0x00060961);
        break;
    case 1:
        g_ecx = path;
        vavodo_call(sub_000E47D0, 0x00060962);
        g_ecx = path + CameraPath::kTable;
        vavodo_call(sub_0005FFD0, 0x00060963);
        break;
    case 2:
        break;
    default:
        vavodo_ijump(target);
        return;
    }
    vavodo_ret();
}
