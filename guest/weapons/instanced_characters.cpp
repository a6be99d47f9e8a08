// The instanced characters: records found or made by key as figures are
// placed, members added with their box and ground colour, the per-frame
// motion of every member by its model's delta, and the draw of the members
// the view keeps.
#include "guest/weapons/instanced_characters.h"

#include "guest/world/collision_query.h"
#include "runtime/vavodo.h"

using namespace instanced;

namespace {

constexpr uint32_t kIdentity[16] = {0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0,
                                    0, 0, 0x3F800000, 0, 0, 0, 0, 0x3F800000};

// The model's motion delta copied to `to`, the model's left at (0, 0, 0, 1).
void take_delta(uint32_t rec, uint32_t to) {
    const uint32_t d = rd32(rec + record::kModel) + kMotionDelta;
    for (uint32_t i = 0; i < 16; i += 4) wr32(to + i, rd32(d + i));
    for (uint32_t i = 0; i < 12; i += 4) wr32(d + i, 0);
    wrf(d + 12, 1.0f);
}

// The identity at `t` translated by the delta at `delta`.
void translation(uint32_t t, uint32_t delta, uint32_t ra) {
    for (uint32_t i = 0; i < 16; i++) wr32(t + 4 * i, kIdentity[i]);
    g_ecx = t;
    vavodo_call_args(sub_0002B840, ra, {delta});
}

// member matrix = T x member matrix, through a temporary.
void move_member(uint32_t m, uint32_t t, uint32_t scratch, uint32_t ra) {
    vavodo_call_args(sub_000FF246, ra, {scratch, t, m + member::kMatrix});
    for (uint32_t i = 0; i < 64; i += 4) wr32(m + member::kMatrix + i, rd32(scratch + i));
}

// The member's box from its position and the two image offsets.
void set_box(uint32_t m, uint32_t ra) {
    uint32_t corner[2][3];
    for (uint32_t axis = 0; axis < 3; axis++) {
        const double p = rdf(m + member::kPosition + 4 * axis);
        corner[0][axis] = vavodo_bits(vavodo_f32(p + rdf(kBoxOffsetA + 4 * axis)));
        corner[1][axis] = vavodo_bits(vavodo_f32(p + rdf(kBoxOffsetB + 4 * axis)));
    }
    g_ecx = m + member::kBox;
    vavodo_call_args(sub_0006A1F0, ra,
                     {corner[0][0], corner[1][0], corner[0][1], corner[1][1], corner[0][2], corner[1][2]});
}

// The next member, 0 after as many as the record counts (a longer chain is
// logged once and cut there).
uint32_t next_member(uint32_t rec, uint32_t m, uint32_t& walked) {
    if (++walked > static_cast<uint32_t>(rd32(rec + record::kMembers))) {
        VAVODO_LOG_ONCE("[INSTANCE] member chain longer than its count\n");
        return 0;
    }
    return rd32(m + member::kNext);
}

}  // namespace

// (): every record forgotten, the feature on; pops 0.
void sub_0008D800() {
    const int32_t count = static_cast<int32_t>(rd32(kCount));
    for (int32_t i = 0; i < count && static_cast<uint32_t>(i) < kCapacity; i++) {
        wr32(kWords + 4 * i, 0);
        const uint32_t rec = record_at(static_cast<uint32_t>(i));
        wr32(rec + record::kKey, 0xFFFFFFFF);
        wr32(rec + record::kMembers, 0);
        wr32(rec + record::kHead, 0);
        wr32(rec + record::kOwner, 0);
    }
    wr32(kCount, 0);
    wr8(kEnabled, 1);
    vavodo_ret();
}

// ecx record; (matrix, word): a member from the pool placed at the matrix
// moved by the model's delta, its box set and its colour sampled from the
// ground below; pops 8. Nothing is added when the pool is spent.
void sub_0008DB80() {
    const uint32_t rec = g_ecx, matrix = vavodo_arg(0), word = vavodo_arg(1);
    vavodo_call_cdecl(sub_000E6B50, 0x0008DB81, {member::kBytes});
    const uint32_t m = g_eax;
    if (m == 0) {
        VAVODO_LOG_ONCE("[INSTANCE] no pool room for a member\n");
        vavodo_ret(8);
        return;
    }
    g_ecx = m + member::kBox;
    vavodo_call(sub_0006AEE0, 0x0008DB82);
    const uint32_t head = rd32(rec + record::kHead);
    if (head == 0) {
        wr32(rec + record::kHead, m);
    } else {
        uint32_t last = head, walked = 0;
        for (uint32_t n = rd32(last + member::kNext); n != 0; n = next_member(rec, n, walked)) last = n;
        wr32(last + member::kNext, m);
    }
    wr32(m + member::kWord, word);

    const uint32_t mark = g_esp;
    const uint32_t t = vavodo_locals(64, 16), scratch = vavodo_locals(64, 16), delta = vavodo_locals(16, 4);
    const uint32_t query = vavodo_locals(0x80, 16), point = vavodo_locals(16, 4);
    take_delta(rec, delta);
    translation(t, delta, 0x0008DB83);
    vavodo_call_args(sub_000FF246, 0x0008DB84, {scratch, t, matrix});
    for (uint32_t i = 0; i < 64; i += 4) wr32(m + member::kMatrix + i, rd32(scratch + i));
    set_box(m, 0x0008DB85);
    for (uint32_t i = 0; i < 12; i += 4) wrf(m + member::kColour + i, 0.5f);
    wrf(m + member::kColour + 12, 1.0f);
    wr32(m + member::kSample1, 0);
    wr32(m + member::kSample2, 0);
    wr32(m + member::kCleared188, 0);

    using world::CollisionQuery;
    const float x = rdf(m + member::kPosition), y = rdf(m + member::kPosition + 4), z = rdf(m + member::kPosition + 8);
    const float w = vavodo_f32(1.0 + rdf(kProbeW));
    const float top = vavodo_f32(static_cast<double>(z) + rdf(kProbeUp));
    const float bottom = vavodo_f32(static_cast<double>(z) - rdf(kProbeDown));
    for (uint32_t i = 0; i < 0x80; i += 4) wr32(query + i, 0);
    const float start[4] = {x, y, top, w}, end[4] = {x, y, bottom, w};
    for (uint32_t i = 0; i < 4; i++) {
        wrf(query + CollisionQuery::kStart + 4 * i, start[i]);
        wrf(query + CollisionQuery::kEnd + 4 * i, end[i]);
        wrf(query + CollisionQuery::kDirection + 4 * i, vavodo_f32(static_cast<double>(end[i]) - start[i]));
    }
    vavodo_call_cdecl(sub_00044760, 0x0008DB86, {query});
    const uint32_t element = rd32(query + CollisionQuery::kTriangle);
    if ((rd8(query + CollisionQuery::kFlags) & 1) != 0 && element != 0) {
        wrf(point, x);
        wrf(point + 4, y);
        wrf(point + 8, z);
        wrf(point + 12, 1.0f);
        g_ecx = element;
        vavodo_call_args(sub_00041DC0, 0x0008DB87,
                         {point, m + member::kSample1, m + member::kColour, m + member::kSample2, m + member::kSample3});
    }
    vavodo_locals_release(mark);
    wr32(m + member::kNext, 0);
    wr32(rec + record::kMembers, rd32(rec + record::kMembers) + 1);
    vavodo_ret(8);
}

// (key, matrix a2, model words a3 a4 a5, member word a6, animation a7): the
// figure added to its kind's record, the record made with its model and
// animation for a new key; caller pops. The table holds eight kinds (the
// enabled byte follows it): a ninth is refused.
void sub_0008DF90() {
    const uint32_t key = vavodo_arg(0), a2 = vavodo_arg(1), a3 = vavodo_arg(2), a4 = vavodo_arg(3);
    const uint32_t a5 = vavodo_arg(4), a6 = vavodo_arg(5), a7 = vavodo_arg(6);
    const int32_t count = static_cast<int32_t>(rd32(kCount));
    for (int32_t i = 0; i < count && static_cast<uint32_t>(i) < kCapacity; i++) {
        const uint32_t rec = record_at(static_cast<uint32_t>(i));
        if (rd32(rec + record::kKey) == key) {
            g_ecx = rec;
            vavodo_call_args(sub_0008DB80, 0x0008DF91, {a2, a6});
            vavodo_ret();
            return;
        }
    }
    if (count < 0 || static_cast<uint32_t>(count) >= kCapacity) {
        VAVODO_LOG_ONCE("[INSTANCE] record table full: kind %08X refused\n", key);
        vavodo_ret();
        return;
    }
    const uint32_t rec = record_at(static_cast<uint32_t>(count));
    wr32(kCount, static_cast<uint32_t>(count + 1));
    wr32(rec + record::kKey, key);
    wr32(rec + record::kMembers, 0);
    g_ecx = rec + record::kNode;
    vavodo_call_args(sub_00025980, 0x0008DF92, {a3, a4, a5, 0, 0});
    wr32(rec + record::kOwner, a5 != 0 ? a5 - 4 : 0);
    g_ecx = rec;
    vavodo_call_args(sub_0008DB80, 0x0008DF93, {a2, a6});
    g_ecx = rec + record::kNode;
    vavodo_call_args(sub_000259F0, 0x0008DF94, {a7, 3, 0, 0, 0x3F800000, 1, 0});
    vavodo_ret();
}

// (time step): while enabled, each record's animation advanced and its
// members moved by the model's delta, their boxes set again; caller pops.
void sub_0008D860() {
    const uint32_t step = vavodo_arg(0);
    if (rd8(kEnabled) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t t = vavodo_locals(64, 16), scratch = vavodo_locals(64, 16), delta = vavodo_locals(16, 4);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(kCount)) && i < kCapacity; i++) {
        const uint32_t rec = record_at(i);
        g_ecx = rec + record::kNode;
        vavodo_call_args(sub_00026AE0, 0x0008D861, {step});
        take_delta(rec, delta);
        translation(t, delta, 0x0008D862);
        uint32_t walked = 0;
        for (uint32_t m = rd32(rec + record::kHead); m != 0; m = next_member(rec, m, walked)) {
            move_member(m, t, scratch, 0x0008D863);
            set_box(m, 0x0008D864);
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (view): while enabled, every member the view's cull keeps drawn with its
// record's model and its colour; caller pops.
void sub_0008DAC0() {
    const uint32_t view = vavodo_arg(0);
    if (rd8(kEnabled) == 0) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp, out = vavodo_locals(4, 4);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(kCount)) && i < kCapacity; i++) {
        const uint32_t rec = record_at(i);
        uint32_t walked = 0;
        for (uint32_t m = rd32(rec + record::kHead); m != 0; m = next_member(rec, m, walked)) {
            g_ecx = view + 24;
            vavodo_call_args(sub_000F79C0, 0x0008DAC1, {m + member::kBoxMin, m + member::kBoxMax, out});
            if (g_eax == 0) continue;
            vavodo_call_cdecl(sub_00051F20, 0x0008DAC2,
                              {rd32(rec + record::kKey), rd32(rec + record::kModel), m, rd32(rec + record::kOwner), 2,
                               m + member::kColour});
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (byte): the feature switched on or off; al the byte; caller pops.
void sub_0008DB70() {
    const uint8_t on = static_cast<uint8_t>(vavodo_arg(0));
    wr8(kEnabled, on);
    vavodo_set_al(on);
    vavodo_ret();
}
