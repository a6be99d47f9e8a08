// The 32 dynamic lights: the record set's constructor and reset, the
// registration and removal that move a record between the free list and
// the active list (entering its actor into the object database's bucket 8),
// the per-light setters and the LightInfo methods.
//
// Registration answers -1 when every record is taken and callers keep -1 as
// "no light", so the setters and the removal refuse an index outside the
// table, and the removal a record that is not active, rather than write
// before the table or break both lists.
#include "guest/render/light_info_copy.h"
#include "guest/render/render_records.h"

#include "runtime/vavodo.h"

using render::LightActor;
using render::LightDesc;
using render::LightInfo;
using render::RenderRecord;
using render::RenderRecordSet;

namespace {

const uint32_t kOne = 0x0018AC38, kZero = 0x0018AC58;
const uint32_t kStretch = 0x001706C0;       // f32: extra z reach of kinds 5 and 6
const uint32_t kGlobalRange = 0x001706BC;   // f32: both global lights' default range
const uint32_t kOneBits = 0x3F800000;       // 1.0f, an immediate of the guest code
const uint32_t kHalfBits = 0x3F000000;      // 0.5f, likewise

const uint32_t kDatabaseWord = 0x008D2484;  // u32: the object database
const uint32_t kLightBucket = 0x20;         // bucket 8's head
const uint32_t kObjectCount = 0x80;         // u16

// The record of an index a caller holds, or 0 (logged once per routine)
// when the index is not one of the table's.
template <uint32_t Routine>
uint32_t record_of(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(RenderRecordSet::kRecords)) {
        VAVODO_LOG_ONCE("[LIGHT] index %d is not a live light\n", index);
        return 0;
    }
    return RenderRecordSet::record(static_cast<uint32_t>(index));
}

bool is_active(uint32_t rec) {
    uint32_t r = rd32(RenderRecordSet::kActiveHead);
    for (uint32_t n = 0; r != 0 && n < RenderRecordSet::kRecords; n++, r = rd32(r + RenderRecord::kNext))
        if (r == rec) return true;
    return false;
}

}  // namespace

void render::hand_light_box(uint32_t actor, uint32_t kind, uint32_t position, uint32_t range_at, uint32_t slot_ra,
                            uint32_t box_ra) {
    const double r = rdf(range_at);
    const double x = rdf(position), y = rdf(position + 4), z = rdf(position + 8);
    float zmin, zmax;
    if (kind - 5u < 2u) {
        const double k = rdf(kStretch);
        zmax = vavodo_f32((k + z) + r);
        zmin = vavodo_f32((z - r) - k);
    } else {
        zmax = vavodo_f32(z + r);
        zmin = vavodo_f32(z - r);
    }
    for (const float v : {zmax, zmin, vavodo_f32(y + r), vavodo_f32(y - r), vavodo_f32(x + r), vavodo_f32(x - r)})
        vavodo_push32(vavodo_bits(v));
    vavodo_vcall(actor, LightActor::kBoundsRecord, slot_ra);
    g_ecx = g_eax;
    vavodo_call(sub_0006A1F0, box_ra);
}

// ecx = 0x1E7820: each record's LightInfo and actor constructed, then both
// global lights; the lists are left to the reset. eax = this.
void sub_00022C30() {
    const uint32_t self = g_ecx;
    for (uint32_t i = 0; i < RenderRecordSet::kRecords; i++) {
        const uint32_t rec = self + RenderRecord::kBytes * i;
        g_ecx = rec;
        vavodo_call(sub_000236B0, 0x00022C31);
        g_ecx = rec + RenderRecord::kActor;
        vavodo_call(sub_000D1610, 0x00022C32);
    }
    g_ecx = self + (render::GlobalLight1 - RenderRecordSet::kAddress);
    vavodo_call(sub_000236B0, 0x00022C33);
    g_ecx = self + (render::GlobalLight2 - RenderRecordSet::kAddress);
    vavodo_call(sub_000236B0, 0x00022C34);
    g_eax = self;
    vavodo_ret();
}

// Start of play: every record free, in slot order, with its index in both
// index words; no active record; the global lights at their defaults from
// two descriptors on the stack whose position words are whatever lies there.
void sub_000232C0() {
    const uint32_t first = RenderRecordSet::kAddress, n = RenderRecordSet::kRecords;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t rec = RenderRecordSet::record(i);
        wr32(rec + RenderRecord::kNext, 0);
        wr32(rec + RenderRecord::kPrev, 0);
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t rec = RenderRecordSet::record(i);
        if (i > 0) wr32(rec + RenderRecord::kPrev, rec - RenderRecord::kBytes);
        if (i + 1 < n) wr32(rec + RenderRecord::kNext, rec + RenderRecord::kBytes);
        wr32(rec + LightInfo::kIndex, i);
        wr32(rec + RenderRecord::kActor + LightActor::kIndex, i);
    }
    wr32(RenderRecordSet::kFreeHead, first);
    wr32(RenderRecordSet::kActiveHead, 0);
    wr32(RenderRecordSet::kActiveTail, 0);

    const uint32_t mark = g_esp;
    const uint32_t descs = vavodo_locals(2 * LightDesc::kBytes, 4);
    struct Default {
        uint32_t light, kind, red, green, blue;
    };
    const Default defaults[2] = {{render::GlobalLight1, 1, kOneBits, kHalfBits, kHalfBits},
                                 {render::GlobalLight2, 2, 0, 0, 0}};
    for (uint32_t k = 0; k < 2; k++) {
        const Default& def = defaults[k];
        const uint32_t d = descs + LightDesc::kBytes * k;
        wr32(d + LightDesc::kKind, def.kind);
        wr32(d + LightDesc::kDirection, 0);
        wr32(d + LightDesc::kDirection + 4, 0);
        wr32(d + LightDesc::kDirection + 8, 0);
        wr32(d + LightDesc::kDirection + 12, kOneBits);
        wr32(d + LightDesc::kRed, def.red);
        wr32(d + LightDesc::kGreen, def.green);
        wr32(d + LightDesc::kBlue, def.blue);
        wr32(d + LightDesc::kRange, rd32(kGlobalRange));
        g_ecx = def.light;
        vavodo_call_args(sub_000236D0, 0x000232C1 + k, {d});
    }
    vavodo_locals_release(mark);
    wr32(RenderRecordSet::kActiveCount, 0);
    vavodo_ret();
}

// (desc): the free head moves to the active tail, its actor is placed,
// boxed, set up from the descriptor and entered into the database's bucket
// 8. eax = the record's index, -1 when no record is free.
void sub_00023410() {
    const uint32_t d = vavodo_arg(0);
    const uint32_t rec = rd32(RenderRecordSet::kFreeHead);
    if (rec == 0) {
        g_eax = 0xFFFFFFFFu;
        vavodo_ret();
        return;
    }
    const uint32_t saved_ebx = g_ebx, saved_esi = g_esi, saved_edi = g_edi;
    const uint32_t next_free = rd32(rec + RenderRecord::kNext);
    wr32(RenderRecordSet::kFreeHead, next_free);
    if (next_free) wr32(next_free + RenderRecord::kPrev, 0);
    wr32(rec + RenderRecord::kNext, 0);
    const uint32_t tail = rd32(RenderRecordSet::kActiveTail);
    if (rd32(RenderRecordSet::kActiveHead) == 0) {
        wr32(RenderRecordSet::kActiveHead, rec);
    } else {
        wr32(tail + RenderRecord::kNext, rec);
        wr32(rec + RenderRecord::kPrev, tail);
    }
    wr32(RenderRecordSet::kActiveTail, rec);

    const uint32_t a = rec + RenderRecord::kActor;
    const uint32_t x = rd32(d + LightDesc::kPosition), y = rd32(d + LightDesc::kPosition + 4),
                   z = rd32(d + LightDesc::kPosition + 8);
    vavodo_vcall_args(a, LightActor::kSetPosition, 0x00023411, {x, y, z});
    g_ecx = a;
    vavodo_call_args(sub_000DD4F0, 0x00023412, {2});

    render::hand_light_box(a, rd32(d + LightDesc::kKind), d + LightDesc::kPosition, d + LightDesc::kRange, 0x00023413,
                           0x00023414);

    wr32(RenderRecordSet::kActiveCount, rd32(RenderRecordSet::kActiveCount) + 1);
    g_ecx = a;
    vavodo_call_args(sub_000D1640, 0x00023415, {d});
    render::copy_light_desc(rec + RenderRecord::kLight, d);

    const uint32_t db = rd32(kDatabaseWord);
    const uint32_t head = rd32(db + kLightBucket);
    g_ecx = a + game_object::kRegistryLink;
    vavodo_call_args(sub_00097AD0, 0x00023416, {head ? head + game_object::kRegistryLink : 0});
    wr16(db + kObjectCount, static_cast<uint16_t>(rd16(db + kObjectCount) + 1));
    wr32(db + kLightBucket, a);
    g_ecx = db;
    vavodo_call_args(sub_00019770, 0x00023417, {a});

    g_eax = rd32(rec + LightInfo::kIndex);
    g_ebx = saved_ebx;
    g_esi = saved_esi;
    g_edi = saved_edi;
    vavodo_ret();
}

// (index): the record back at the free head and its actor out of bucket 8.
// eax = the bucket removal's result (0 when refused).
void sub_000235E0() {
    const int32_t index = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t rec = record_of<0x000235E0>(index);
    if (rec == 0 || !is_active(rec)) {
        if (rec) VAVODO_LOG_ONCE("[LIGHT] index %d is not a live light\n", index);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t next = rd32(rec + RenderRecord::kNext), prev = rd32(rec + RenderRecord::kPrev);
    if (prev)
        wr32(prev + RenderRecord::kNext, next);
    else
        wr32(RenderRecordSet::kActiveHead, next);
    if (next)
        wr32(next + RenderRecord::kPrev, prev);
    else
        wr32(RenderRecordSet::kActiveTail, prev);
    const uint32_t free_head = rd32(RenderRecordSet::kFreeHead);
    wr32(rec + RenderRecord::kPrev, 0);
    wr32(rec + RenderRecord::kNext, free_head);
    if (free_head) wr32(free_head + RenderRecord::kPrev, rec);
    wr32(RenderRecordSet::kFreeHead, rec);
    g_ecx = rd32(kDatabaseWord);
    vavodo_call_args(sub_000198D0, 0x000235E1, {rec + RenderRecord::kActor, 8});
    wr32(RenderRecordSet::kActiveCount, rd32(RenderRecordSet::kActiveCount) - 1);
    vavodo_ret();
}

// (index, x, y, z, w): the light's position, then the actor's; the box
// waits for the per-frame update. eax = the actor slot's result.
void sub_00023260() {
    const int32_t index = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t rec = record_of<0x00023260>(index);
    if (rec == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    for (uint32_t k = 0; k < 4; k++) wr32(rec + LightInfo::kX + 4 * k, vavodo_arg(1 + k));
    vavodo_vcall_args(rec + RenderRecord::kActor, LightActor::kSetPosition, 0x00023261,
                      {vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)});
    vavodo_ret();
}

// (index, red, green, blue): into the current and the base colour, each
// clamped to [Zero, One]; a bound itself and a NaN stay.
void sub_00022AC0() {
    const uint32_t rec = record_of<0x00022AC0>(static_cast<int32_t>(vavodo_arg(0)));
    if (rec) {
        const uint32_t base = rec + RenderRecord::kActor + LightActor::kBaseColour;
        for (uint32_t k = 0; k < 3; k++) {
            wr32(rec + LightInfo::kRed + 4 * k, vavodo_arg(1 + k));
            wr32(base + 4 * k, vavodo_arg(1 + k));
        }
        for (uint32_t k = 0; k < 3; k++) {
            const double v = vavodo_argf(1 + k);
            uint32_t bound = 0;
            if (v > rdf(kOne))
                bound = kOne;
            else if (v < rdf(kZero))
                bound = kZero;
            if (bound == 0) continue;
            wr32(rec + LightInfo::kRed + 4 * k, rd32(bound));
            wr32(base + 4 * k, rd32(bound));
        }
    }
    vavodo_ret();
}

// (index, range): below Zero becomes Zero (a NaN stays); into the base
// range and the current range.
void sub_00022B50() {
    const uint32_t rec = record_of<0x00022B50>(static_cast<int32_t>(vavodo_arg(0)));
    if (rec) {
        uint32_t v = vavodo_arg(1);
        if (vavodo_argf(1) < rdf(kZero)) v = rd32(kZero);
        wr32(rec + RenderRecord::kActor + LightActor::kBaseRange, v);
        wr32(rec + LightInfo::kRange, v);
    }
    vavodo_ret();
}

// --- LightInfo ---------------------------------------------------------------

// ecx LightInfo: colour and range 1.0, index -1; eax = this, ecx the bits of 1.0.
void sub_000236B0() {
    const uint32_t self = g_ecx;
    for (uint32_t off : {LightInfo::kRed, LightInfo::kGreen, LightInfo::kBlue, LightInfo::kRange})
        wr32(self + off, kOneBits);
    wr32(self + LightInfo::kIndex, 0xFFFFFFFFu);
    g_eax = self;
    g_ecx = kOneBits;
    vavodo_ret();
}

// The alignment bytes in front of the constructor run into it.
void sub_000236A5() { vavodo_jump(sub_000236B0); }

// ecx LightInfo; (desc): kind, colour, range and position copied; pops 4.
// eax, edx = the descriptor's words +0x10 and +0x0C.
void sub_000236D0() {
    const uint32_t d = vavodo_arg(0);
    render::copy_light_desc(g_ecx, d);
    g_eax = rd32(d + 0x10);
    g_edx = rd32(d + 0x0C);
    vavodo_ret(4);
}

// ecx LightInfo: the range pushed on the x87 stack.
void sub_000236A0() {
    vavodo_fpush(rdf(g_ecx + LightInfo::kRange));
    vavodo_ret();
}

// ecx LightInfo; (out): colour and range into out; eax = out; pops 4.
void sub_00023710() {
    const uint32_t out = vavodo_arg(0);
    for (uint32_t k = 0; k < 4; k++) wr32(out + 4 * k, rd32(g_ecx + LightInfo::kRed + 4 * k));
    g_eax = out;
    vavodo_ret(4);
}

// ecx LightInfo; (x, y, z, w): the position; eax = z, edx = w; pops 16.
void sub_00023730() {
    for (uint32_t k = 0; k < 4; k++) wr32(g_ecx + LightInfo::kX + 4 * k, vavodo_arg(k));
    g_eax = vavodo_arg(2);
    g_edx = vavodo_arg(3);
    vavodo_ret(16);
}

// ecx LightInfo; (out): the position into out; eax = out; pops 4.
void sub_00023750() {
    const uint32_t out = vavodo_arg(0);
    for (uint32_t k = 0; k < 4; k++) wr32(out + 4 * k, rd32(g_ecx + LightInfo::kX + 4 * k));
    g_eax = out;
    vavodo_ret(4);
}
