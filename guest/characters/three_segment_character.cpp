// The three-segment character subclass (types 11 and 94): its constructor,
// the three collision queries repeated along the local Y axis with the hit
// segment reported, and the show/hide and update overrides that first line
// up the attachments' visibility with the character's drawn state.
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "runtime/vavodo.h"

using guest_words::f;
using guest_words::f32_bits;

namespace {
constexpr uint32_t kS1 = 0x001743C0, kS2 = 0x001743BC, kS3 = 0x001743C4;  // f32 spacings
constexpr uint32_t kMostFraction = 0x0018AC38;                            // f32
constexpr uint32_t kSegmentHitPoint = 0x540, kSegmentCount = 0x550;
constexpr uint32_t kSegments = 3;
constexpr uint32_t kLargeType = 94;
constexpr uint32_t kProfileSection = 8;
constexpr uint32_t kOneBits = 0x3F800000;

// CollisionQuery fields.
constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDirection = 0x20, kNormal = 0x4C, kFraction = 0x5C;
constexpr uint32_t kHitByte = 0x60, kHitObject = 0x68, kQueryFlags = 0x6C;

constexpr uint32_t kSlotHitFrame = 0x84;    // answers the object whose +0xE0 the normal is taken from
constexpr uint32_t kAttachmentShow = 0x30;

bool has_hit(uint32_t q) { return (rd32(q + kQueryFlags) & 1) != 0; }

void direction_of(uint32_t q) {
    for (uint32_t k = 0; k < 16; k += 4) wrf(q + kDirection + k, vavodo_f32(f(q + kEnd + k) - f(q + kStart + k)));
}

// R: the identity turned by the character's three orientation angles.
void rotation(uint32_t c, uint32_t r, bool by_routine, uint32_t ra) {
    if (by_routine) {
        g_ecx = r;
        vavodo_call(sub_0001FED0, ra);
    } else {
        for (uint32_t k = 0; k < 16; k++) wr32(r + 4 * k, k % 5 == 0 ? kOneBits : 0);
    }
    const uint32_t o = c + game_object::kAngles;
    g_ecx = r;
    vavodo_call_args(sub_00025800, ra + 1, {rd32(o), rd32(o + 4), rd32(o + 8)});
}

// out = R x (0, y, 0, 1).
void along_y(uint32_t out, uint32_t v, uint32_t r, double y, uint32_t ra) {
    guest_words::put4(v, 0, f32_bits(y), 0, kOneBits);
    vavodo_call_args(sub_000FF200, ra, {out, v, r});
}

// The first two queries: the base query once per segment (until one hits),
// the query's own segment put back, and the hit segment's point.
void segment_queries(uint32_t c, uint32_t q, vavodo_fn base, int32_t count, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t saved = vavodo_locals(32, 4), r = vavodo_locals(64, 4), v = vavodo_locals(16, 4),
                   offset = vavodo_locals(16, 4);
    for (uint32_t k = 0; k < 32; k += 4) wr32(saved + k, rd32(q + kStart + k));
    rotation(c, r, false, ra);
    uint32_t hit = 0;
    for (int32_t k = 0; k < count && !has_hit(q); k++) {
        along_y(offset, v, r, f(kS1) * k, ra + 2);
        for (uint32_t i = 0; i < 16; i += 4) {
            wrf(q + kStart + i, vavodo_f32(f(saved + i) + f(offset + i)));
            wrf(q + kEnd + i, vavodo_f32(f(saved + 16 + i) + f(offset + i)));
        }
        direction_of(q);
        g_ecx = c;
        vavodo_call_args(base, ra + 3, {q});
        if (has_hit(q)) hit = static_cast<uint32_t>(k);
    }
    for (uint32_t k = 0; k < 32; k += 4) wr32(q + kStart + k, rd32(saved + k));
    direction_of(q);
    if (has_hit(q)) {
        along_y(offset, v, r, f(kS2) * hit, ra + 4);
        for (uint32_t i = 0; i < 16; i += 4)
            wrf(c + kSegmentHitPoint + i, vavodo_f32(f(c + game_object::kPosition + i) + f(offset + i)));
    }
    vavodo_locals_release(mark);
}

// The visibility of every attachment follows the character's drawn state.
void attachments_follow(uint32_t c, uint32_t ra) {
    const uint32_t both = game_object::flag::kActiveAndTriggerable;
    const uint32_t show = (rd32(c + game_object::kFlags) & both) == both ? 1 : 0;
    const uint32_t body = rd32(c + character::kBody);
    for (uint32_t i = 0; i < character::live_attachments(body); ++i) {
        g_ecx = body;
        vavodo_call_args(sub_000261B0, ra, {i});
        vavodo_vcall_args(rd32(g_eax), kAttachmentShow, ra + 1, {show});
    }
}

// The third query's spheres along the character, the first accepted
// contact recorded.
void sphere_segments(uint32_t c, uint32_t q) {
    const uint32_t mark = g_esp;
    const uint32_t r = vavodo_locals(64, 4), v = vavodo_locals(16, 4), p = vavodo_locals(16, 4),
                   unit = vavodo_locals(16, 4), fraction = vavodo_locals(4, 4), n = vavodo_locals(16, 4);
    rotation(c, r, true, 0x00087441);
    const float spacing = vavodo_f32(f(c + character::kModelExtent) * f(kS3));
    g_ecx = q + kEnd;
    vavodo_call_args(sub_0001BC10, 0x00087443, {q + kDirection, q + kStart});
    for (uint32_t k = 0; k < kSegments && !has_hit(q); k++) {
        guest_words::put4(v, 0, f32_bits(static_cast<double>(spacing) * k), vavodo_bits(3.5f), kOneBits);
        g_ecx = r;
        vavodo_call_args(sub_0002F710, 0x00087444, {p, v});
        for (uint32_t i = 0; i < 16; i += 4) wrf(p + i, vavodo_f32(f(c + game_object::kPosition + i) + f(p + i)));
        guest_words::put4(unit, 0, 0, 0, kOneBits);
        wr32(fraction, 0);
        vavodo_call_cdecl(sub_000DD870, 0x00087445,
                          {q, q + kDirection, 0, p, unit, vavodo_bits(spacing), fraction});
        if ((g_eax & 0xFF) == 0 || f(fraction) > f(kMostFraction)) continue;
        wr32(q + kQueryFlags, rd32(q + kQueryFlags) + 1);
        wr32(q + kFraction, rd32(fraction));
        for (uint32_t i = 0; i < 16; i += 4) wr32(n + i, rd32(q + kDirection + i));
        g_ecx = n;
        vavodo_call_args(sub_0001D740, 0x00087446, {rd32(fraction)});
        g_ecx = n;
        vavodo_call_args(sub_0001D710, 0x00087447, {q + kStart});
        vavodo_vcall(c, kSlotHitFrame, 0x00087448);
        const uint32_t frame = g_eax;
        g_ecx = n;
        vavodo_call_args(sub_0001C4F0, 0x00087449, {frame + 0xE0});
        vavodo_call_args(sub_000FF0C2, 0x0008744A, {q + kNormal, n});
        wr32(q + kHitObject, c);
        wr32(q + kHitByte, rd8(c + 0x11A));
    }
    vavodo_locals_release(mark);
}

}  // namespace

// ecx 0x560 bytes of pool memory: the character constructor, the
// subclass's table and three segments; eax this. pops 0.
void sub_000877D0() {
    const uint32_t c = g_ecx;
    vavodo_call(sub_00082C10, 0x000877D1);
    wr32(c, character::vtable::kSubclass);
    wr32(c + kSegmentCount, kSegments);
    g_eax = c;
    vavodo_ret();
}

// ecx subclass; (query): the first base query over segmentCount segments.
// pops 4.
void sub_00086CC0() {
    const uint32_t c = g_ecx;
    segment_queries(c, vavodo_arg(0), sub_000DEF00, static_cast<int32_t>(rd32(c + kSegmentCount)), 0x00086CC1);
    vavodo_ret(4);
}

// ecx subclass; (query): the second base query over three segments.
// pops 4.
void sub_00087080() {
    segment_queries(g_ecx, vavodo_arg(0), sub_000DF6D0, static_cast<int32_t>(kSegments), 0x00087081);
    vavodo_ret(4);
}

// ecx subclass; (query): type 94 and a +0x2A0 of 2 or more take the base
// query; otherwise three spheres along the character. pops 4.
void sub_00087440() {
    const uint32_t c = g_ecx, q = vavodo_arg(0);
    if (rd32(c + character::kTypeId) == kLargeType) {
        vavodo_call_args(sub_000DE710, 0x0008744B, {q});
        vavodo_ret(4);
        return;
    }
    vavodo_call(sub_000E6080, 0x0008744C);
    vavodo_call_cdecl(sub_000E60B0, 0x0008744D, {kProfileSection});
    if (rd32(c + character::kSceneField2A0) >= 2) {
        g_ecx = c;
        vavodo_call_args(sub_000DE710, 0x0008744E, {q});
    } else {
        sphere_segments(c, q);
    }
    vavodo_call_cdecl(sub_000E6AC0, 0x0008744F, {kProfileSection});
    vavodo_ret(4);
}

// ecx subclass; (flag): the character's show/hide, then the attachments
// follow its drawn state. pops 4.
void sub_00087700() {
    const uint32_t c = g_ecx;
    vavodo_call_args(sub_000815F0, 0x00087701, {vavodo_arg(0)});
    attachments_follow(c, 0x00087702);
    vavodo_ret(4);
}

// ecx subclass; (f32 dt): the attachments follow its drawn state, then the
// character update. pops 4.
void sub_00087760() {
    const uint32_t c = g_ecx, dt = vavodo_arg(0);
    attachments_follow(c, 0x00087761);
    g_ecx = c;
    vavodo_call_args(sub_000843F0, 0x00087763, {dt});
    vavodo_ret(4);
}
