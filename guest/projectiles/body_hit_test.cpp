// The projectile's hit test against a character's body: the last movement
// swept against every hit volume in its part's space, the nearest crossing
// reported, and for characters off the player's side the projectile placed
// inside the struck body part (three placements) and attached there.
#include "guest/projectiles/hit_volume.h"
#include "guest/projectiles/projectile_layout.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kEighth = 0x00170450, kPin = 0x0017058C, kTilt = 0x00170620, kCap = 0x001706A4;
constexpr uint32_t kOffsetScale = 0x001711A0, kGlanceJitter = 0x001712FC, kPush = 0x0017231C;
constexpr uint32_t kAngleScale = 0x001742B4, kJitterBase = 0x00174F48, kPi = 0x0017BC7C;
constexpr uint32_t kStuckTime = 0x0017BC80, kPinScale = 0x0017BD7C;
constexpr uint32_t kHalf = 0x0018AC34, kUnit = 0x0018AC38, kUp = 0x0018AC58;
constexpr uint32_t kBodyNode = 0x3D0, kAttachMatrix = 0x570;
constexpr uint32_t kRangeSlot = 0x84, kRangeHalf = 0x12C;
constexpr uint32_t kPinPartId = 8, kGlancePartId = 1;
constexpr uint32_t kSweepRecordBytes = 0x130;
constexpr uint32_t kRa = 0x000D7790;  // the call placeholders count from here

// The stack frame: the segment, the sweep record, the corner and normal
// copies, the working matrices and vectors.
struct Frame {
    uint32_t s, d, sp, dp, scratch, t, count, rec, corners, normals;
    uint32_t r, b, x, y, u, f2, f3, point, pw, o, o2;
};

Frame frame_at(uint32_t w) {
    Frame f{};
    uint32_t at = w;
    auto take = [&at](uint32_t n) {
        const uint32_t a = at;
        at += n;
        return a;
    };
    f.s = take(16), f.d = take(16), f.sp = take(16), f.dp = take(16), f.scratch = take(16), f.t = take(16);
    f.count = take(16), f.rec = take(kSweepRecordBytes), f.corners = take(128), f.normals = take(96);
    f.r = take(64), f.b = take(64), f.x = take(64), f.y = take(64), f.u = take(16), f.f2 = take(16);
    f.f3 = take(16), f.point = take(16), f.pw = take(16), f.o = take(16), f.o2 = take(16);
    return f;
}
constexpr uint32_t kFrameBytes = 16 * 7 + kSweepRecordBytes + 128 + 96 + 64 * 4 + 16 * 7;

double draw(uint32_t return_address) {
    vavodo_call(sub_000F8980, return_address);
    return vavodo_fpop();
}

void rotate(vavodo_fn axis_rotation, uint32_t matrix, double angle, uint32_t return_address) {
    g_ecx = matrix;
    vavodo_call_args(axis_rotation, return_address, {vavodo_bits(vavodo_f32(angle))});
}

void set4(uint32_t at, double x, double y, double z, double w) {
    wrf(at, vavodo_f32(x));
    wrf(at + 4, vavodo_f32(y));
    wrf(at + 8, vavodo_f32(z));
    wrf(at + 12, vavodo_f32(w));
}

// out = a x b over x, y, z; w 0.
void cross(uint32_t out, uint32_t a, uint32_t b) {
    const double ax = rdf(a), ay = rdf(a + 4), az = rdf(a + 8);
    const double bx = rdf(b), by = rdf(b + 4), bz = rdf(b + 8);
    set4(out, ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx, 0.0);
}

bool jitter_type(uint32_t p) {
    const int32_t type = static_cast<int32_t>(rd32(p + kType));
    return type >= 16 && type <= 18;
}

// The placement basis from the unit shot vector u: rows -u, (q, q, 1) x -u
// and their cross product, each normalised.
void basis(const Frame& f) {
    const uint32_t f1 = f.b, f2 = f.b + 16, f3 = f.b + 32;
    set4(f1, -static_cast<double>(rdf(f.u)), -static_cast<double>(rdf(f.u + 4)),
         -static_cast<double>(rdf(f.u + 8)), 0.0);
    const double q = rdf(kUp);
    set4(f.f2, q, q, 1.0, 0.0);
    cross(f2, f.f2, f1);
    cross(f3, f1, f2);
    for (uint32_t row : {f1, f2, f3}) vavodo_call_args(sub_000FF0C2, kRa + 30, {row, row});
    set4(f.b + 48, 0.0, 0.0, 0.0, 1.0);
}

// The A and B rotations by k pi' (r - c), one fresh number each.
void tumble(const Frame& f, uint32_t ra) {
    const double k = rdf(kAngleScale), pi = rdf(kPi), c = rdf(kHalf);
    rotate(sub_0002B590, f.r, k * pi * (draw(ra) - c), ra + 1);
    rotate(sub_0002B680, f.r, k * pi * (draw(ra + 2) - c), ra + 3);
}

// The type 16-18 jitter: A and B each by pi' (base - k r) and k pi' (r - c).
void wide_tumble(const Frame& f, uint32_t ra) {
    const double k = rdf(kAngleScale), pi = rdf(kPi), c = rdf(kHalf), base = rdf(kJitterBase);
    rotate(sub_0002B590, f.r, pi * (base - k * draw(ra)), ra + 1);
    rotate(sub_0002B590, f.r, k * pi * (draw(ra + 2) - c), ra + 3);
    rotate(sub_0002B680, f.r, pi * (base - k * draw(ra + 4)), ra + 5);
    rotate(sub_0002B680, f.r, k * pi * (draw(ra + 6) - c), ra + 7);
}

// o2 = (o.x, o.y, o.z, 1) x R.
void offset_by_r(const Frame& f, uint32_t ra) {
    g_ecx = f.r;
    vavodo_call_args(sub_0002F710, ra, {f.o2, f.o});
}

// The type 16-18 jitter and offset: O = (u x [scale], 1) x R, pushed along
// z by [push] x (c + r).
void wide_jitter(const Frame& f, uint32_t scale, uint32_t push, uint32_t ra) {
    wide_tumble(f, ra);
    const double s = rdf(scale);
    set4(f.o, rdf(f.u) * s, rdf(f.u + 4) * s, rdf(f.u + 8) * s, 1.0);
    offset_by_r(f, ra + 8);
    const double c = rdf(kHalf);
    wrf(f.o2 + 8, vavodo_f32(rdf(f.o2 + 8) + rdf(push) * (c + draw(ra + 9))));
}

// X = (R x B) translated by Pw + O, then into the space of `part`.
void place(const Frame& f, uint32_t node, uint32_t part, uint32_t ra) {
    vavodo_call_args(sub_000FF246, ra, {f.x, f.r, f.b});
    for (uint32_t c = 0; c < 16; c += 4)
        wrf(f.o + c, vavodo_f32(static_cast<double>(rdf(f.pw + c)) + rdf(f.o2 + c)));
    g_ecx = f.x;
    vavodo_call_args(sub_0002B840, ra + 1, {f.o});
    g_ecx = node;
    vavodo_call_args(sub_00026660, ra + 2, {part});
    const uint32_t to_part = g_eax;
    vavodo_call_args(sub_000FF246, ra + 3, {f.y, f.x, to_part});
    for (uint32_t c = 0; c < 64; c += 4) wr32(f.x + c, rd32(f.y + c));
}

// Pw = point x the part-to-world matrix of `part`.
void to_world(const Frame& f, uint32_t node, uint32_t part, uint32_t ra) {
    g_ecx = node;
    vavodo_call_args(sub_00026650, ra, {part});
    vavodo_call_args(sub_000FF200, ra + 1, {f.pw, f.point, g_eax});
}

void identity(uint32_t m, uint32_t ra) {
    g_ecx = m;
    vavodo_call(sub_0001FED0, ra);
}

// Mode 0: a random point inside the struck volume; the attach part is the
// volume's own.
uint32_t stick(uint32_t p, const Frame& f, uint32_t node, uint32_t volume, uint32_t best) {
    const double cap = rdf(kCap);
    double sum[3] = {0.0, 0.0, 0.0}, total = 0.0;
    for (uint32_t k = 0; k < hit_volume::kCornerCount; k++) {
        const double r1 = draw(kRa + 40);
        const double weight = r1 < cap ? draw(kRa + 41) : cap;
        for (uint32_t a = 0; a < 3; a++)
            sum[a] = vavodo_f32(sum[a] + rdf(volume + hit_volume::kCorners + 12 * k + 4 * a) * weight);
        total = vavodo_f32(total + weight);
    }
    const double scale = vavodo_f32(rdf(kUnit) / total);
    set4(f.point, sum[0] * scale, sum[1] * scale, sum[2] * scale, 1.0);
    to_world(f, node, best, kRa + 42);
    identity(f.r, kRa + 44);
    if (!jitter_type(p)) {
        tumble(f, kRa + 45);
        const double c = rdf(kHalf);
        const double scale_o = vavodo_f32(static_cast<double>(rdf(p + kLength)) * draw(kRa + 49) * c);
        g_ecx = f.u;
        vavodo_call_args(sub_0001D770, kRa + 50, {f.o, vavodo_bits(vavodo_f32(scale_o))});
        offset_by_r(f, kRa + 51);
    } else {
        wide_jitter(f, kOffsetScale, kPush, kRa + 52);
    }
    place(f, node, best, kRa + 62);
    return rd32(volume + hit_volume::kAttachPart);
}

// Mode 2: pinned through the middle of the body by the table's second volume.
uint32_t pin(uint32_t p, const Frame& f, uint32_t node, uint32_t first) {
    g_ecx = node;
    vavodo_call_args(sub_00026290, kRa + 70, {kPinPartId});
    const uint32_t part = g_eax;
    const uint32_t second = first + hit_volume::kBytes;
    double sum[3] = {0.0, 0.0, 0.0};
    for (uint32_t k = 0; k < hit_volume::kCornerCount; k++)
        for (uint32_t a = 0; a < 3; a++)
            sum[a] = vavodo_f32(sum[a] + rdf(second + hit_volume::kCorners + 12 * k + 4 * a));
    const double eighth = rdf(kEighth);
    set4(f.point, sum[0] * eighth, sum[1] * eighth, sum[2] * eighth, 1.0);
    to_world(f, node, 1, kRa + 71);
    identity(f.r, kRa + 73);
    if (!jitter_type(p)) {
        tumble(f, kRa + 74);
        const double s = vavodo_f32(static_cast<double>(rdf(p + kLength)) * 0.65);
        set4(f.o, rdf(f.u) * s, rdf(f.u + 4) * s, rdf(f.u + 8) * s, 1.0);
        offset_by_r(f, kRa + 78);
    } else {
        wide_jitter(f, kPinScale, kPin, kRa + 79);
    }
    place(f, node, 1, kRa + 89);
    return part;
}

// Mode 1: a glance, near the origin of a fixed part.
uint32_t glance(uint32_t p, const Frame& f, uint32_t node) {
    identity(f.x, kRa + 100);
    const double pi = rdf(kPi), c = rdf(kHalf), cap = rdf(kCap), tilt = rdf(kTilt);
    double z = 0.0;
    if (!jitter_type(p)) {
        rotate(sub_0002B590, f.x, cap * pi * (draw(kRa + 101) - c), kRa + 102);
        rotate(sub_0002B680, f.x, cap * pi * (draw(kRa + 103) - c), kRa + 104);
        rotate(sub_0002B590, f.x, pi * tilt, kRa + 105);
        z = vavodo_f32(-draw(kRa + 106) - c);
    } else {
        rotate(sub_00024030, f.x, pi * c, kRa + 107);
        rotate(sub_0002B590, f.x, pi * tilt, kRa + 108);
        rotate(sub_00024030, f.x, -pi * (c - rdf(kGlanceJitter) * draw(kRa + 109)), kRa + 110);
        rotate(sub_0002B680, f.x, cap * pi * (draw(kRa + 111) - c), kRa + 112);
        z = 0.6f;
    }
    const float y = vavodo_f32(draw(kRa + 113) - c);
    const float x = vavodo_f32(draw(kRa + 114) - c);
    g_ecx = f.x;
    vavodo_call_args(sub_0001FF40, kRa + 115, {vavodo_bits(x), vavodo_bits(y), vavodo_bits(vavodo_f32(z))});
    g_ecx = node;
    vavodo_call_args(sub_00026290, kRa + 116, {kGlancePartId});
    return g_eax;
}

}  // namespace

// ecx projectile; (character, hit point out, shot vector out, mode, length);
// pops 20: eax the struck volume's index, or -1.
void sub_000D7790() {
    const uint32_t p = g_ecx, ch = vavodo_arg(0), h = vavodo_arg(1), v = vavodo_arg(2), mode = vavodo_arg(3);
    const float length = vavodo_argf(4);
    const uint32_t mark = g_esp;
    const Frame f = frame_at(vavodo_locals(kFrameBytes, 16));
    for (uint32_t c = 0; c < 16; c += 4) {
        wr32(f.s + c, rd32(p + kPrevious + c));
        wrf(f.d + c, vavodo_f32(static_cast<double>(rdf(p + kCurrent + c)) - rdf(p + kPrevious + c)));
    }
    vavodo_call_args(sub_000FF0C2, kRa + 1, {f.d, f.d});
    g_ecx = f.d;
    vavodo_call_args(sub_0001D770, kRa + 2, {f.d, vavodo_bits(length)});
    const uint32_t node = ch + kBodyNode;
    g_ecx = node;
    vavodo_call(sub_00026640, kRa + 3);
    g_ecx = g_eax;
    wr32(f.count, 0);
    vavodo_call_args(sub_00025540, kRa + 4, {f.count});
    const uint32_t first = g_eax, n = rd16(f.count);
    g_ecx = f.rec;
    vavodo_call(sub_0006AEE0, kRa + 5);
    double best_t = 1.0;
    int32_t best = -1;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t volume = first + k * hit_volume::kBytes;
        g_ecx = node;
        vavodo_call_args(sub_00026660, kRa + 6, {k});
        const uint32_t to_part = g_eax;
        for (uint32_t i = 0; i < hit_volume::kCornerCount; i++) {
            for (uint32_t a = 0; a < 12; a += 4) wr32(f.corners + 16 * i + a, rd32(volume + hit_volume::kCorners + 12 * i + a));
            wrf(f.corners + 16 * i + 12, 1.0f);
        }
        for (uint32_t i = 0; i < hit_volume::kNormalCount; i++) {
            for (uint32_t a = 0; a < 12; a += 4) wr32(f.normals + 16 * i + a, rd32(volume + hit_volume::kNormals + 12 * i + a));
            wrf(f.normals + 16 * i + 12, 1.0f);
        }
        g_ecx = f.rec;
        vavodo_call_args(sub_0006B5C0, kRa + 7, {f.corners, f.normals});
        wrf(f.scratch, rdf(f.s));
        wrf(f.scratch + 4, rdf(f.s + 4));
        wrf(f.scratch + 8, rdf(f.s + 8));
        wrf(f.scratch + 12, 1.0f);
        vavodo_call_args(sub_000FF200, kRa + 8, {f.sp, f.scratch, to_part});
        vavodo_call_args(sub_000FF1BB, kRa + 9, {f.dp, f.d, to_part});
        wrf(f.dp + 12, 1.0f);
        g_ecx = f.sp;
        g_eax = f.dp;
        g_edx = f.rec;
        vavodo_call_cdecl(sub_000DE380, kRa + 10, {f.sp, f.dp, 0, f.rec, f.scratch, f.t});
        if ((g_eax & 0xFF) != 0 && rdf(f.t) < best_t) {
            const double t = rdf(f.t);
            best_t = t;
            best = static_cast<int32_t>(k);
            for (uint32_t c = 0; c < 16; c += 4) {
                wr32(v + c, rd32(f.d + c));
                wrf(h + c, vavodo_f32(rdf(f.s + c) + t * rdf(f.d + c)));
            }
        }
    }
    int32_t result = best;
    const uint32_t role = rd32(ch + game_object::kKindCode);
    if (best >= 0 && role != 1 && role != 2) {
        const uint32_t volume = first + static_cast<uint32_t>(best) * hit_volume::kBytes;
        uint32_t part = 0;
        bool placed = true;
        if (mode == 1) {
            part = glance(p, f, node);
        } else if (mode == 0 || (mode == 2 && n >= 2)) {
            for (uint32_t c = 0; c < 16; c += 4) wr32(f.u + c, rd32(v + c));
            vavodo_call_args(sub_000FF0C2, kRa + 20, {v, v});
            for (uint32_t c = 0; c < 16; c += 4) wr32(f.u + c, rd32(v + c));
            basis(f);
            part = mode == 0 ? stick(p, f, node, volume, static_cast<uint32_t>(best)) : pin(p, f, node, first);
        } else {
            placed = false;  // another mode, or a pin through a body of fewer than two volumes
        }
        result = -1;
        if (placed) {
            for (uint32_t c = 0; c < 64; c += 4) wr32(p + kAttachMatrix + c, rd32(f.x + c));
            g_ecx = ch;
            vavodo_call_args(sub_00086030, kRa + 120, {p, part});
            if ((g_eax & 0xFF) == 1) {
                wrf(p + kLifetime, vavodo_f32(static_cast<double>(rdf(kStuckTime)) + rdf(p + kLifeClock)));
                result = best;
            }
        }
    }
    vavodo_locals_release(mark);
    g_eax = static_cast<uint32_t>(result);
    vavodo_ret(20);
}

// ecx projectile; (character, hit point out, shot vector out, mode); pops 16:
// the hit test at twice the half range of the character's range object.
void sub_000D9D80() {
    const uint32_t p = g_ecx, ch = vavodo_arg(0), h = vavodo_arg(1), v = vavodo_arg(2), mode = vavodo_arg(3);
    vavodo_vcall(ch, kRangeSlot, 0x000D9D81);
    const float length = vavodo_f32(2.0 * rdf(g_eax + kRangeHalf));
    g_ecx = p;
    vavodo_call_args(sub_000D7790, 0x000D9D82, {ch, h, v, mode, vavodo_bits(length)});
    vavodo_ret(16);
}
