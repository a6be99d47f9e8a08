// The packed rotation keys: the single-key decode with its three modes, and
// one table over the sampler's segment cases, each checked against a blend
// computed here from the chosen keys and fraction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls two guest routines on packed rotation keys and compares the four floats they write with
// values computed here in C++. A test plants four constants with plant(), lays keys out in guest
// memory, runs the routine by address and reads the result back with get(). Expected values come
// from want_decode() for a single key and from want_blend(), built on blend_key(), for two keys.
// Decodes must match bit for bit, while table blends may differ by one unit in the last place. The
// constants must be planted before each call, because the expected side is given the same Consts.
class RotationKeys : public GuestCodeTest {};

// The same four floats feed the guest image through plant() and the host-side expectations, so
// both sides of a comparison must be given one instance. The unit serves both as the 1 under the
// square root and as the sign of an unflagged key. The zero is the threshold for the dot product
// and the lower clamp of the fraction.
struct Consts {
    float scale, flag_sign, unit, zero;
};

// Plain values: 1/32768 scale, -1 for a set flag, 1 and 0.
const Consts kPlain = {1.0f / 32768.0f, -1.0f, 1.0f, 0.0f};
// Odd values, so that a constant folded into code fails.
const Consts kOdd = {1.0f / 30000.0f, -1.25f, 1.125f, 0.0625f};

void plant(const Consts& c) {
    // Only unit and zero decide which planter is used; scale and flag_sign are written either way.
    // kOdd, with 1.125 and 0.0625, takes the plain ImagePlanter().
    const bool image_values = c.unit == kPlain.unit && c.zero == kPlain.zero;
    (image_values ? ImagePlanter::natural() : ImagePlanter())
        .f32(0x170330, c.scale)
        .f32(0x170334, c.flag_sign)
        .f32(0x18AC38, c.unit)
        .f32(0x18AC58, c.zero);
}

// Unpacked form of an 8-byte guest key. The time must stay below 0x8000, because put_keys() stores
// the flag in bit 15 of the same half-word.
struct Key {
    uint16_t time;
    bool flag;
    int16_t x, y, z;
};

uint32_t put_keys(uint32_t at, const std::vector<Key>& keys) {
    for (size_t i = 0; i < keys.size(); i++) {
        const uint32_t k = at + 8 * static_cast<uint32_t>(i);
        // Time and flag share one half-word: time 30 with the flag set is stored as 0x801E. The
        // three components follow as signed 16-bit values at +2, +4 and +6.
        wr16(k, static_cast<uint16_t>(keys[i].time | (keys[i].flag ? 0x8000 : 0)));
        wr16(k + 2, static_cast<uint16_t>(keys[i].x));
        wr16(k + 4, static_cast<uint16_t>(keys[i].y));
        wr16(k + 6, static_cast<uint16_t>(keys[i].z));
    }
    return at;
}

struct Q {
    float c[4];
};

Q get(uint32_t p) {
    return {{rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)}};
}

uint32_t bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Distance in units of the last place between two finite floats of one sign.
int64_t ulps(float a, float b) {
    // Float bits are sign and magnitude, so negative values are mirrored to give integers that
    // rise with the float. 1.0f (0x3F800000) and its successor (0x3F800001) are then 1 apart, and
    // -0 and +0 both map to 0.
    auto ordered = [](float f) {
        const int32_t i = static_cast<int32_t>(bits(f));
        return i < 0 ? -static_cast<int64_t>(i & 0x7FFFFFFF) : static_cast<int64_t>(i);
    };
    return std::llabs(ordered(a) - ordered(b));
}

// The single-key decode: x = S * packed in double, times the sign, rounded;
// w from the unsigned products.
Q want_decode(const Key& k, int mode, const Consts& c) {
    // Only mode 1 selects the flag sign; other modes multiply by the unit, which shows in the
    // result once the unit is 1.125.
    const double sign = mode == 1 ? double(c.flag_sign) : double(c.unit);
    const double x = double(c.scale) * k.x, y = double(c.scale) * k.y, z = double(c.scale) * k.z;
    // The products are squared before the sign is applied, unlike in blend_key(). The two agree
    // for signs of 1 or -1 but not for odd constants, where blend_key() squares a factor such as
    // -1.25 along with the component.
    const double radicand = double(c.unit) - (x * x + (y * y + z * z));
    return {{float(x * sign), float(y * sign), float(z * sign), float(std::sqrt(radicand) * sign)}};
}

// A key as the sampler decodes it: the squares under the root from the
// stored floats (z: the stored float times the unrounded product).
Q blend_key(const Key& k, const Consts& c) {
    const double sign = k.flag ? double(c.flag_sign) : double(c.unit);
    const double px = double(c.scale) * k.x * sign, py = double(c.scale) * k.y * sign;
    const double pz = double(c.scale) * k.z * sign;
    const float x = float(px), y = float(py), z = float(pz);
    // The grouping x + (y + z) is kept on purpose: another order of the additions can round
    // differently.
    const double sq = double(x) * x + (double(y) * y + double(z) * pz);
    return {{x, y, z, float(std::sqrt(double(c.unit) - sq) * sign)}};
}

Q want_blend(const Key& from, const Key& to, double f, const Consts& c) {
    const Q a = blend_key(from, c), b = blend_key(to, c);
    // The from-key's weight is rounded to float, while the fraction itself stays double.
    const float s = float(double(c.unit) - f);
    const double dot = ((double(a.c[0]) * b.c[0] + double(a.c[1]) * b.c[1]) + double(a.c[2]) * b.c[2]) +
                       double(a.c[3]) * b.c[3];
    // A dot product below the zero constant flips the to-key's weight, so the blend takes the
    // shorter way. A NaN dot product compares false and keeps +f.
    const double g = dot < double(c.zero) ? -f : f;
    // x stays in double up to the final product, while y, z and w are rounded to float here and
    // again when scaled by nf. Treating the four alike would change the last bits.
    const double rx = double(a.c[0]) * s + double(b.c[0]) * g;
    const float ry = float(double(a.c[1]) * s + double(b.c[1]) * g);
    const float rz = float(double(a.c[2]) * s + double(b.c[2]) * g);
    const float rw = float(double(a.c[3]) * s + double(b.c[3]) * g);
    const double n = double(c.unit) / std::sqrt(((rx * rx + double(ry) * ry) + double(rz) * rz) + double(rw) * rw);
    const float nf = float(n);
    return {{float(rx * n), nf * ry, nf * rz, nf * rw}};
}

// Allows one unit in the last place per component. A wanted NaN accepts any NaN, since its payload
// bits are not compared.
void expect_near(const Q& got, const Q& want) {
    for (int i = 0; i < 4; i++) {
        if (std::isnan(want.c[i])) {
            EXPECT_TRUE(std::isnan(got.c[i])) << "component " << i;
        } else {
            EXPECT_LE(ulps(got.c[i], want.c[i]), 1) << "component " << i << ": " << got.c[i] << " vs " << want.c[i];
        }
    }
}

// Bit-exact comparison, so -0 and +0 count as different here, which ulps() would not notice.
void expect_same(const Q& got, const Q& want) {
    for (int i = 0; i < 4; i++) {
        if (std::isnan(want.c[i]))
            EXPECT_TRUE(std::isnan(got.c[i])) << "component " << i;
        else
            EXPECT_EQ(bits(got.c[i]), bits(want.c[i])) << "component " << i << ": " << got.c[i] << " vs " << want.c[i];
    }
}

// The key times 0, 10, 30 and 50 give the sampler table its fractions: t = 25 lies 15 into the 20
// between keys 1 and 2. Only key 2 carries the flag.
const std::vector<Key> kTrack = {
    {0, false, 1000, -2000, 3000},
    {10, false, -4000, 500, 2500},
    {30, true, 3000, 3000, -1000},
    {50, false, 200, -300, 12000},
};

TEST_F(RotationKeys, DecodeModes) {
    const Key k = {0, false, 12345, -23456, 7777};
    struct Case {
        const char* name;
        Consts c;
        uint32_t mode;
    };
    // Mode 0x101 has a low byte of 1 yet must decode like mode 0, so the routine has to compare
    // more than that byte. The odd constants make the choice visible: 1.125 against -1.25.
    const Case cases[] = {
        {"mode 0", kPlain, 0}, {"mode 1", kPlain, 1}, {"mode 2", kPlain, 2},
        {"mode 1, odd constants", kOdd, 1}, {"mode 2, odd constants", kOdd, 2},
        {"mode 0x101 is not 1", kOdd, 0x101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant(c.c);
        const uint32_t out = heap(16), p = heap(8);
        wr16(p, static_cast<uint16_t>(k.x));
        wr16(p + 2, static_cast<uint16_t>(k.y));
        wr16(p + 4, static_cast<uint16_t>(k.z));
        const GuestCallResult r = GuestCall(0x181E0).args({out, p, c.mode}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        expect_same(get(out), want_decode(k, c.mode == 1 ? 1 : 0, c.c));
        // The third argument's slot holds the sign-extended packed z.
        EXPECT_EQ(rd32(g_esp - 12 + 8), static_cast<uint32_t>(int32_t{7777}));
    }
    // A radicand below zero: a NaN w, no trap.
    plant(kPlain);
    const uint32_t out = heap(16), p = heap(8);
    // Each component is about 0.9155, so the squares sum to about 2.51 and the radicand is about
    // -1.51. x must still come out as the exact quotient.
    wr16(p, 30000);
    wr16(p + 2, 30000);
    wr16(p + 4, static_cast<uint16_t>(-30000));
    GuestCall(0x181E0).args({out, p, 0}).pops(0).result(Result::Eax).run();
    EXPECT_TRUE(std::isnan(get(out).c[3]));
    EXPECT_EQ(get(out).c[0], float(30000.0 / 32768.0));
}

enum Expect { kIdentity, kSingle, kBlend };

// One sampler call and its outcome. For kBlend, f is the fraction handed to want_blend(), and a
// NaN there means that all four components must be NaN. The cursor values are the byte before and
// after the call.
struct SampleCase {
    const char* name;
    std::vector<Key> keys;
    uint32_t t, end, loop;
    uint8_t cursor_in;
    Expect expect;
    int from, to;  // key indices of the blend (kSingle: from)
    double f;
    uint8_t cursor_out;
    Consts c;
};

TEST_F(RotationKeys, SamplerCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Key> far = {kTrack[0], {20, true, -1000, 2000, -3000}};  // w of the to-key negative
    const std::vector<Key> huge = {{5, false, 30000, 30000, 30000}};
    // Past the last key the fraction runs over the span from its time to end: t = 60 with end 90
    // gives (60 - 50) / (90 - 50) = 0.25 towards key 0. At t = 200 the quotient 3.75 is clamped to
    // the unit, and with end 40 the quotient -1 is clamped to the zero constant. A hold is a blend
    // towards key 0 with that zero as its fraction, so with kOdd key 0 still contributes 0.0625.
    const SampleCase cases[] = {
        {"empty list", {}, 7, 90, 1, 3, kIdentity, 0, 0, 0, 3, kPlain},
        {"one key", {kTrack[2]}, 999, 90, 1, 0, kSingle, 0, 0, 0, 0, kPlain},
        {"one key beyond U: NaN w", huge, 1, 90, 1, 0, kSingle, 0, 0, 0, 0, kPlain},
        {"inside the cursor's segment", kTrack, 25, 90, 1, 2, kBlend, 1, 2, 15.0 / 20.0, 2, kPlain},
        {"inside, odd constants", kTrack, 25, 90, 1, 2, kBlend, 1, 2, 15.0 / 20.0, 2, kOdd},
        {"t on a key's time: f = 0", kTrack, 30, 90, 1, 2, kBlend, 2, 3, 0.0, 3, kPlain},
        {"advance to the next segment", kTrack, 40, 90, 1, 2, kBlend, 2, 3, 10.0 / 20.0, 3, kPlain},
        {"t before the cursor's segment: search from key 1", kTrack, 5, 90, 1, 3, kBlend, 0, 1, 0.5, 1, kPlain},
        {"after the last key, no loop: hold", kTrack, 60, 90, 0, 3, kBlend, 3, 0, 0.0, 1, kPlain},
        {"after the last key, end equal: hold", kTrack, 60, 50, 1, 3, kBlend, 3, 0, 0.0, 1, kPlain},
        {"hold with odd Z", kTrack, 60, 90, 0, 3, kBlend, 3, 0, 0.0625, 1, kOdd},
        {"wrap towards key 0", kTrack, 60, 90, 1, 3, kBlend, 3, 0, 10.0 / 40.0, 1, kPlain},
        {"wrap, odd constants", kTrack, 60, 90, 1, 3, kBlend, 3, 0, 10.0 / 40.0, 1, kOdd},
        {"beyond end: clamped to U", kTrack, 200, 90, 1, 3, kBlend, 3, 0, 1.0, 1, kPlain},
        {"beyond end, odd U", kTrack, 200, 90, 1, 3, kBlend, 3, 0, 1.125, 1, kOdd},
        {"end below the last key: clamped to Z", kTrack, 60, 40, 1, 3, kBlend, 3, 0, 0.0625, 1, kOdd},
        // t before key 0 gives a negative fraction over the wrap span: Z.
        {"before the start (cursor 0)", {{10, false, 1000, -2000, 3000}, {20, false, -4000, 500, 2500},
         {30, true, 3000, 3000, -1000}}, 5, 100, 1, 0, kBlend, 2, 0, 0.0625, 2, kOdd},
        {"negative dot product", far, 10, 90, 1, 1, kBlend, 0, 1, 0.5, 1, kPlain},
        {"NaN w in a blend", {kTrack[0], {20, false, 30000, 30000, 30000}}, 10, 90, 1, 1, kBlend, 0, 1, nan, 1,
         kPlain},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        plant(c.c);
        const uint32_t out = heap(16), keys = put_keys(heap(8 * 8), c.keys), cursor = heap(4);
        wr8(cursor, c.cursor_in);
        // The upper bits of count, like the high half of t below, are filled with junk that must
        // not affect the result.
        const uint32_t count = static_cast<uint32_t>(c.keys.size()) | 0xABCD0000;  // only the low byte counts
        const GuestCallResult r = GuestCall(0x18270)
                                      .args({out, c.t | 0x55550000, c.end, keys, count, c.loop, cursor})
                                      .pops(0)
                                      .result(Result::Eax)
                                      .run();
        EXPECT_EQ(r.eax, out);
        EXPECT_EQ(rd8(cursor), c.cursor_out);
        const Q got = get(out);
        if (c.expect == kIdentity) {
            expect_same(got, {{0.0f, 0.0f, 0.0f, 1.0f}});
        } else if (c.expect == kSingle) {
            // A lone key must give the same bits as the single-key decode, with its flag playing
            // the part of mode 1.
            expect_same(got, want_decode(c.keys[c.from], c.keys[c.from].flag ? 1 : 0, c.c));
        } else if (std::isnan(c.f)) {
            // A NaN w spreads through the dot product and the length into the normalizing factor,
            // which multiplies all four components.
            for (float v : got.c) EXPECT_TRUE(std::isnan(v));
        } else {
            expect_near(got, want_blend(c.keys[c.from], c.keys[c.to], c.f, c.c));
        }
    }
}

// The to-key's weight is flipped below the hemisphere reference: the same
// result as blending towards -B (the same key with the other sign flag).
TEST_F(RotationKeys, NegativeDotMatchesTheNegatedKey) {
    plant(kPlain);
    // b and neg_b decode to opposite quaternions. Against a, b has a dot product of about 0.97 and
    // neg_b about -0.97, so only the second run takes the flipped weight. At t = 7 of 20 the
    // fraction is 0.35.
    const Key a = kTrack[0], b = {20, false, -1000, 2000, -3000}, neg_b = {20, true, -1000, 2000, -3000};
    Q results[2];
    for (int n = 0; n < 2; n++) {
        const uint32_t out = heap(16), keys = put_keys(heap(16), {a, n == 0 ? b : neg_b}), cursor = heap(4);
        wr8(cursor, 1);
        GuestCall(0x18270).args({out, 7, 90, keys, 2, 1, cursor}).pops(0).result(Result::Eax).run();
        results[n] = get(out);
    }
    expect_same(results[0], results[1]);
    // And it is not the blend the long way round.
    const Q a_q = blend_key(a, kPlain);
    EXPECT_GT(double(results[0].c[0]) * a_q.c[0] + double(results[0].c[1]) * a_q.c[1] +
                  double(results[0].c[2]) * a_q.c[2] + double(results[0].c[3]) * a_q.c[3],
              0.0);
}

TEST_F(RotationKeys, EntriesInsideTheSamplerAreTraps) {
    expect_unreached({0x00018476});
}

}  // namespace
