// Everything that puts points into the trail ribbons: the set-up at the
// start of play, the feed switch, the record of an owner (found or
// claimed), the sample writer, and the two feeders that turn a blade or a
// projectile into an edge pair. A feed that finds no record is dropped.
#include "guest/render/trails.h"
#include "runtime/vavodo.h"

using render::TrailOwner;
using render::TrailPoint;
using render::TrailRecord;
using render::TrailRecords;
using render::TrailStyle;

namespace {

constexpr uint32_t kZero = 0x0018AC58;
constexpr uint32_t kCappedLifetime = 0x3E800000;  // 0.25
constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kProjectileOffset = 0x40400000;  // 3.0 along x

// Clears what a fresh ribbon must not carry over; colours, edges and the
// lifetime stay.
void clear_record(uint32_t rec) {
    wr8(rec + TrailRecord::kPointDue, 0);
    wr32(rec + TrailRecord::kAccumulator, 0);
    wr32(rec + TrailRecord::kCount, 0);
    wr8(rec + TrailRecord::kFed, 0);
    wr8(rec + TrailRecord::kReleased, 0);
    wr32(rec + TrailRecord::kSpare, 0);
    for (uint32_t j = 0; j < TrailRecord::kMaxPoints; j++) wr32(TrailRecord::point(rec, j) + TrailPoint::kAge, 0);
}

// 1 when the entity's holder may use the reserved records.
uint32_t reserved_for(uint32_t entity) {
    const uint32_t holder = rd32(entity + game_object::kHolder);
    return holder != 0 && rd32(holder + game_object::kKindCode) - 1u < 2u ? 1 : 0;
}

void set_colour(uint32_t at, uint32_t packed) { wr32(at, packed); }

// The lifetime, capped.
void set_lifetime(uint32_t rec, float lifetime) {
    wrf(rec + TrailRecord::kLifetime, lifetime);
    if (lifetime > rdf(render::kTrailLifetimeCap)) wr32(rec + TrailRecord::kLifetime, kCappedLifetime);
}

// The points at heights base and tip on the y axis of matrix m, handed to
// the sample writer as edges a and b. vectors: four 16-byte guest locals.
void feed_edges(uint32_t rec, uint32_t m, uint32_t base, uint32_t tip, uint32_t vectors, uint32_t ra) {
    const uint32_t v1 = vectors, v2 = vectors + 16, p1 = vectors + 32, p2 = vectors + 48;
    const uint32_t words[2][4] = {{0, base, 0, kOneBits}, {0, tip, 0, kOneBits}};
    for (uint32_t w = 0; w < 4; w++) {
        wr32(v1 + 4 * w, words[0][w]);
        wr32(v2 + 4 * w, words[1][w]);
    }
    g_ecx = m;
    vavodo_call_args(sub_0001FE90, ra, {p1, v1});
    g_ecx = m;
    vavodo_call_args(sub_0001FE90, ra + 1, {p2, v2});
    g_ecx = rec;
    vavodo_call_args(sub_00024410, ra + 2,
                     {rd32(p1), rd32(p1 + 4), rd32(p1 + 8), rd32(p2), rd32(p2 + 4), rd32(p2 + 8)});
}

}  // namespace

// The set-up: no arguments. Empties every ribbon and takes the drawing
// switch from the named setting when it is given.
void sub_00023ED0() {
    for (uint32_t i = 0; i < TrailRecords::kRecords; i++) {
        const uint32_t rec = TrailRecords::record(i);
        clear_record(rec);
        wr8(rec + TrailRecord::kActive, 0);
        wr32(rec + TrailRecord::kOwner, 0);
    }
    vavodo_call_cdecl(sub_000E3AF0, 0x00023ED1, {render::kTrailSettingName});
    if (g_eax != 0) {
        vavodo_call_cdecl(sub_000E3AF0, 0x00023ED2, {render::kTrailSettingName});
        wr8(render::kTrailsEnabled, rd32(g_eax) != 0 ? 1 : 0);
    }
    vavodo_call_cdecl(sub_000E4E00, 0x00023ED3, {render::kTrailDebugName, render::kTrailsEnabled});
    vavodo_ret();
}

// cdecl (key, reserved byte): eax = the owner's live record, else a claimed
// free one, else 0.
void sub_00023F60() {
    const uint32_t key = vavodo_arg(0);
    const uint32_t first = (vavodo_arg(1) & 0xFF) != 0 ? 0 : TrailRecords::kReserved;
    for (uint32_t i = first; i < TrailRecords::kRecords; i++) {
        const uint32_t rec = TrailRecords::record(i);
        if (rd8(rec + TrailRecord::kActive) != 0 && rd8(rec + TrailRecord::kReleased) == 0 &&
            rd32(rec + TrailRecord::kOwner) == key) {
            g_eax = rec;
            g_edx = i;
            vavodo_ret();
            return;
        }
    }
    for (uint32_t i = first; i < TrailRecords::kRecords; i++) {
        const uint32_t rec = TrailRecords::record(i);
        if (rd8(rec + TrailRecord::kActive) != 0) continue;
        wr32(rec + TrailRecord::kOwner, key);
        clear_record(rec);
        wr8(rec + TrailRecord::kActive, 1);
        g_eax = rec;
        g_edx = 0;
        vavodo_ret();
        return;
    }
    g_eax = 0;
    g_ecx = g_edx = TrailRecords::kRecords;
    vavodo_ret();
}

// cdecl (value byte): the feed switch; al = value.
void sub_00024020() {
    const uint8_t value = static_cast<uint8_t>(vavodo_arg(0));
    wr8(render::kTrailFeedEnabled, value);
    vavodo_set_al(value);
    vavodo_ret();
}

// ecx record; (a.x, a.y, a.z, b.x, b.y, b.z); pops 24: the sample replaces
// the newest point, or is appended when a point is due.
void sub_00024410() {
    const uint32_t rec = g_ecx;
    int32_t n = static_cast<int32_t>(rd32(rec + TrailRecord::kCount));
    const bool due = rd8(rec + TrailRecord::kPointDue) != 0;
    if (n < 0 || n > static_cast<int32_t>(TrailRecord::kMaxPoints) ||
        (due && n == static_cast<int32_t>(TrailRecord::kMaxPoints))) {
        VAVODO_LOG_ONCE("[RENDER] trail record %08X: no room for a sample at %d points\n", rec, n);
        vavodo_ret(24);
        return;
    }
    uint32_t first = 0, last = 0;
    if (n == 0) {
        last = 1;
        wr32(rec + TrailRecord::kCount, 2);
        wr8(rec + TrailRecord::kPointDue, 0);
    } else {
        if (due) {
            n++;
            wr8(rec + TrailRecord::kPointDue, 0);
            wr32(rec + TrailRecord::kCount, static_cast<uint32_t>(n));
            if (n == static_cast<int32_t>(TrailRecord::kMaxPoints)) wr8(rec + TrailRecord::kReleased, 1);
        }
        first = last = static_cast<uint32_t>(n - 1);
    }
    for (uint32_t j = first; j <= last; j++) {
        const uint32_t p = TrailRecord::point(rec, j);
        wr32(p + TrailPoint::kAge, 0);
        for (uint32_t w = 0; w < 3; w++) {
            wr32(p + TrailPoint::kEdgeA + 4 * w, vavodo_arg(w));
            wr32(p + TrailPoint::kEdgeB + 4 * w, vavodo_arg(3 + w));
        }
    }
    vavodo_ret(24);
}

// cdecl (entity, packed colour, lifetime, length): one sample of a blade,
// from the arguments or, for a length not above Zero, from the entity's
// DataTable G record.
void sub_00024500() {
    const uint32_t entity = vavodo_arg(0), colour = vavodo_arg(1);
    const float length = vavodo_argf(3);
    vavodo_frame f = render::enter_trail_frame(0x80);
    const uint32_t matrix = f.local(0), vectors = f.local(0x40);
    if (rd8(render::kTrailFeedEnabled) == 0 || entity == 0) {
        vavodo_frame_leave(&f, 0);
        return;
    }
    // The lifetime's argument slot: a blade from the record overwrites it.
    const uint32_t lifetime_slot = f.ebp + 8 + 4 * 2;
    const bool explicit_colours = colour != 0 || !(rdf(lifetime_slot) == rdf(kZero));
    uint32_t style = 0, base, tip;
    if (length > rdf(kZero)) {
        base = rd32(kZero);
        tip = vavodo_bits(length);
    } else {
        vavodo_call_cdecl(sub_0006DD70, 0x00024501, {rd32(entity + TrailOwner::kStyleId)});
        style = g_eax;
        if (style == 0) {
            vavodo_frame_leave(&f, 0);
            return;
        }
        base = rd32(style + TrailStyle::kBase);
        tip = rd32(style + TrailStyle::kTip);
        wr32(lifetime_slot, rd32(style + TrailStyle::kLifetime));
    }
    const float lifetime = rdf(lifetime_slot);
    if (!(lifetime > rdf(kZero))) {
        vavodo_frame_leave(&f, 0);
        return;
    }
    vavodo_call_cdecl(sub_00023F60, 0x00024502, {rd32(entity + game_object::kId), reserved_for(entity)});
    const uint32_t rec = g_eax;
    if (rec == 0) {
        vavodo_frame_leave(&f, 0);
        return;
    }
    wr8(rec + TrailRecord::kFed, 1);
    if (explicit_colours) {
        const uint32_t faint = (colour & 0x00FFFFFF) | ((colour >> 24) / 10) << 24;
        set_colour(rec + TrailRecord::kC0, colour);
        set_colour(rec + TrailRecord::kC1, colour);
        set_colour(rec + TrailRecord::kC2, faint);
        set_colour(rec + TrailRecord::kC3, faint);
    } else {
        const uint32_t from[4][2] = {{TrailRecord::kC0, TrailStyle::kC0},
                                     {TrailRecord::kC1, TrailStyle::kC1},
                                     {TrailRecord::kC2, TrailStyle::kC2},
                                     {TrailRecord::kC3, TrailStyle::kC3}};
        for (const auto& pair : from)
            for (uint32_t b = 0; b < 4; b++) wr8(rec + pair[0] + b, rd8(style + pair[1] + 4 * b));
    }
    set_lifetime(rec, lifetime);
    guest_copy_words(matrix, entity + game_object::kMatrix, 16);
    feed_edges(rec, matrix, base, tip, vectors, 0x00024503);
    vavodo_frame_leave(&f, 0);
}

// cdecl (entity, packed colour, lifetime, base, tip, angle): one sample of
// a projectile: the edges at heights base and tip on its y axis, three units
// along x and rolled by the angle about x.
void sub_000247F0() {
    const uint32_t entity = vavodo_arg(0), colour = vavodo_arg(1);
    const float lifetime = vavodo_argf(2);
    const uint32_t base = vavodo_arg(3), tip = vavodo_arg(4), angle = vavodo_arg(5);
    vavodo_frame f = render::enter_trail_frame(0x1C0);
    const uint32_t m0 = f.local(0), n1 = f.local(0x40), n2 = f.local(0x80), n3 = f.local(0xC0), n4 = f.local(0x100),
                   n5 = f.local(0x140), vectors = f.local(0x180);
    if (rd8(render::kTrailFeedEnabled) == 0 || entity == 0) {
        vavodo_frame_leave(&f, 0);
        return;
    }
    vavodo_call_cdecl(sub_00023F60, 0x000247F1, {rd32(entity + game_object::kId), reserved_for(entity)});
    const uint32_t rec = g_eax;
    if (rec == 0) {
        vavodo_frame_leave(&f, 0);
        return;
    }
    for (const uint32_t c : {TrailRecord::kC0, TrailRecord::kC1, TrailRecord::kC2, TrailRecord::kC3})
        set_colour(rec + c, colour);
    wr8(rec + TrailRecord::kFed, 1);
    set_lifetime(rec, lifetime);
    guest_copy_words(m0, entity + game_object::kMatrix, 16);
    g_ecx = n1;
    vavodo_call(sub_0001FED0, 0x000247F2);
    g_ecx = n1;
    vavodo_call_args(sub_0001FF40, 0x000247F3, {kProjectileOffset, 0, 0});
    g_ecx = n2;
    vavodo_call(sub_0001FED0, 0x000247F4);
    g_ecx = n2;
    vavodo_call_args(sub_00024030, 0x000247F5, {angle});
    vavodo_call_args(sub_000FF246, 0x000247F6, {n3, n1, n2});
    guest_copy_words(n4, n3, 16);
    vavodo_call_args(sub_000FF246, 0x000247F7, {n5, n4, m0});
    guest_copy_words(m0, n5, 16);
    feed_edges(rec, m0, base, tip, vectors, 0x000247F8);
    vavodo_frame_leave(&f, 0);
}
