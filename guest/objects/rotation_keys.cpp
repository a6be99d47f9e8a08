// Packed rotation keys: a 15-bit time, a sign flag and the three vector
// components of a unit quaternion as 16-bit integers, w rebuilt from them.
// The sampler blends the two keys around a time along the shorter arc and
// normalises the blend; a cursor byte of the caller's remembers the segment.
// Leaves with no callees and nothing left on the x87 stack.
#include <cmath>

#include "runtime/vavodo.h"

namespace {

const uint32_t kUnpackScale = 0x170330;  // packed integer to float
const uint32_t kFlagSign = 0x170334;     // the sign when the key's flag (or mode) is 1
const uint32_t kUnit = 0x18AC38;         // sign otherwise, unit of w, upper clamp of f
const uint32_t kZero = 0x18AC58;         // lower clamp, hold weight, hemisphere reference

struct Quat {
    float c[4];
};

uint32_t key_time(uint32_t key) {
    return rd16(key) & 0x7FFF;
}

double packed(uint32_t p, uint32_t i) {
    return static_cast<int16_t>(rd16(p + 2 * i));
}

// One key of the sampler: the components are stored as floats; the squares
// under the root come from the stored x and y and, for z, from the stored
// value times the unrounded product.
Quat decode_for_blend(uint32_t key) {
    const double sign = (rd16(key) & 0x8000) != 0 ? rdf(kFlagSign) : rdf(kUnit);
    const double s = rdf(kUnpackScale);
    double p[3];
    Quat q;
    for (uint32_t i = 0; i < 3; i++) {
        p[i] = s * packed(key + 2, i) * sign;
        q.c[i] = vavodo_f32(p[i]);
    }
    const double x2 = static_cast<double>(q.c[0]) * q.c[0], y2 = static_cast<double>(q.c[1]) * q.c[1];
    const double z2 = static_cast<double>(q.c[2]) * p[2];
    q.c[3] = vavodo_f32(std::sqrt(static_cast<double>(rdf(kUnit)) - (x2 + (y2 + z2))) * sign);
    return q;
}

// The decode of a single key into out (mode exactly 1 takes the flag sign).
// Leaves the sign-extended packed z in the third argument's slot, as the
// guest used that word as scratch.
void decode_into(uint32_t out, uint32_t p, uint32_t mode) {
    const double sign = mode == 1 ? rdf(kFlagSign) : rdf(kUnit);
    const double s = rdf(kUnpackScale);
    const double x = s * packed(p, 0), y = s * packed(p, 1), z = s * packed(p, 2);
    wrf(out, vavodo_f32(x * sign));
    wrf(out + 4, vavodo_f32(y * sign));
    wrf(out + 8, vavodo_f32(z * sign));
    wrf(out + 12, vavodo_f32(std::sqrt(static_cast<double>(rdf(kUnit)) - (x * x + (y * y + z * z))) * sign));
}

// The fraction over the wrap span from the last key back to key 0: held at
// Z when there is no span or no wrap, clamped to [Z, U] otherwise (a NaN
// stays).
double wrap_fraction(uint32_t t, uint32_t end, uint32_t loop, uint32_t last_time) {
    const int32_t span = static_cast<int32_t>(end - last_time);
    if (span == 0 || loop == 0) return rdf(kZero);
    const double f = static_cast<double>(static_cast<int32_t>(t - last_time)) / static_cast<double>(span);
    if (f > static_cast<double>(rdf(kUnit))) return rdf(kUnit);
    if (f < static_cast<double>(rdf(kZero))) return rdf(kZero);
    return f;
}

}  // namespace

// (out, packed, mode): out = the decoded quaternion; eax = out; cdecl.
void sub_000181E0() {
    const uint32_t out = vavodo_arg(0), p = vavodo_arg(1), mode = vavodo_arg(2);
    decode_into(out, p, mode);
    vavodo_set_arg(2, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rd16(p + 4)))));
    g_eax = out;
    vavodo_ret();
}

// (out, t, end, keys, count, loop, cursor): out = the rotation at t; the
// cursor byte follows the segment; eax = out; cdecl.
void sub_00018270() {
    const uint32_t out = vavodo_arg(0), t = vavodo_arg(1) & 0xFFFF, end = vavodo_arg(2);
    const uint32_t keys = vavodo_arg(3), count = vavodo_arg(4) & 0xFF, loop = vavodo_arg(5);
    const uint32_t cursor = vavodo_arg(6);
    g_eax = out;
    if (count == 0) {
        wrf(out, 0.0f);
        wrf(out + 4, 0.0f);
        wrf(out + 8, 0.0f);
        wr32(out + 12, 0x3F800000);
        vavodo_ret();
        return;
    }
    if (count == 1) {
        decode_into(out, keys + 2, rd16(keys) >> 15);
        vavodo_ret();
        return;
    }
    const uint32_t entry = rd8(cursor);
    if (entry >= 1 && t < key_time(keys + 8 * (entry - 1))) wr8(cursor, 1);
    for (uint32_t c = rd8(cursor); c < count; c = rd8(cursor)) {
        if (t < key_time(keys + 8 * c)) break;
        wr8(cursor, static_cast<uint8_t>(c + 1));
    }
    const uint32_t c = rd8(cursor);
    uint32_t from, to;
    double f;
    if (c == count || c == 0) {
        from = keys + 8 * (count - 1);
        to = keys;
        f = wrap_fraction(t, end, loop, key_time(from));
        wr8(cursor, static_cast<uint8_t>(c == 0 ? count - 1 : 1));
    } else {
        from = keys + 8 * (c - 1);
        to = keys + 8 * c;
        const uint32_t t0 = key_time(from);
        f = static_cast<double>(static_cast<int32_t>(t - t0)) /
            static_cast<double>(static_cast<int32_t>(key_time(to) - t0));
    }
    const Quat a = decode_for_blend(from), b = decode_for_blend(to);
    const double unit = rdf(kUnit);
    const float s = vavodo_f32(unit - f);
    // The association of the four-term sums is not fixed by the guest's
    // description: left to right, like the three-term sums.
    double dot = 0.0;
    for (int i = 0; i < 4; i++) dot = dot + static_cast<double>(a.c[i]) * b.c[i];
    if (dot < static_cast<double>(rdf(kZero))) f = -f;
    double r[4];
    for (int i = 0; i < 4; i++) {
        r[i] = static_cast<double>(a.c[i]) * s + static_cast<double>(b.c[i]) * f;
        if (i > 0) r[i] = vavodo_f32(r[i]);
    }
    double sum = 0.0;
    for (int i = 0; i < 4; i++) sum = sum + r[i] * r[i];
    const double n = unit / std::sqrt(sum);
    const float nf = vavodo_f32(n);
    wrf(out, vavodo_f32(r[0] * n));
    for (uint32_t i = 1; i < 4; i++) wrf(out + 4 * i, nf * static_cast<float>(r[i]));
    vavodo_ret();
}
