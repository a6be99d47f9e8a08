// Trigger segment tests: a moving thing's segment against the triangles of
// every listed shape that listens to its mask, posting the crossing (13 and
// 14) and ending-inside (15) messages to the shapes it meets; and the switch
// that keeps the player's own segments out of the tests.
#include <cmath>

#include "guest/actors/message_queue.h"
#include "guest/spawning/object_geometry.h"
#include "guest/spawning/shape_volume.h"
#include "runtime/vavodo.h"

namespace {

namespace og = object_geometry;
namespace sv = shape_volume;

// The frame: the arguments above the return address; the segment vector,
// its negation, the triangle test's two outputs (a normal and a fraction)
// and the segment's length in the locals.
constexpr uint32_t kArgSource = 8, kArgA = 12, kArgB = 16, kArgMask = 20;
constexpr uint32_t kLocalBytes = 0x40;
constexpr uint32_t kVector = 0x00, kNegated = 0x10, kOutN = 0x20, kOutT = 0x30, kLength = 0x34;

constexpr uint32_t kRa = 0x00093B10;  // placeholders: kRa + 1 + k for the k-th call site

enum : uint32_t { kCrossedForward = 13, kCrossedBackward = 14, kEndedInside = 15 };

uint32_t arg(uint32_t offset) { return rd32(g_ebp + offset); }

void post(uint32_t type, uint32_t shape) {
    g_ecx = actors::kMessageQueue;
    vavodo_call_args(sub_000C7030, kRa + 5, {type, shape, arg(kArgSource), 0});
}

// The segment through triangle t: forward from B along A - B, or backward
// from A along B - A.
bool crosses(const vavodo_frame& f, uint32_t record, uint32_t t, bool forward) {
    uint32_t start = arg(kArgB), vector = f.local(kVector);
    if (!forward) {
        start = arg(kArgA);
        g_ecx = f.local(kVector);
        vavodo_call_args(sub_000630F0, kRa + 3, {f.local(kNegated)});
        vector = f.local(kNegated);
    }
    g_ecx = og::triangle(record, t);
    vavodo_call_args(sub_0003FD30, forward ? kRa + 2 : kRa + 4, {start, vector, f.local(kOutT), f.local(kOutN)});
    return (g_eax & 0xFF) != 0;
}

// Triangles first..first+count-1: 13 on a forward hit, else 14 on a backward
// one; true when either was posted.
bool test_triangles(const vavodo_frame& f, uint32_t record, uint32_t shape, uint32_t first, uint32_t count) {
    for (uint32_t t = first; t < first + count; t++) {
        if (crosses(f, record, t, true)) {
            post(kCrossedForward, shape);
            return true;
        }
    }
    for (uint32_t t = first; t < first + count; t++) {
        if (crosses(f, record, t, false)) {
            post(kCrossedBackward, shape);
            return true;
        }
    }
    return false;
}

double dot3(uint32_t a, uint32_t b) {
    return static_cast<double>(rdf(a)) * rdf(b) + static_cast<double>(rdf(a + 4)) * rdf(b + 4) +
           static_cast<double>(rdf(a + 8)) * rdf(b + 8);
}

void test_record(const vavodo_frame& f, uint32_t record) {
    const uint32_t shape = rd32(record + og::kObject);
    if ((rd32(shape + sv::kTriggerMask) & arg(kArgMask)) == 0) return;
    const uint32_t a = arg(kArgA), centre = record + og::kCentre;
    const double dx = static_cast<double>(rdf(a)) - rdf(centre), dy = static_cast<double>(rdf(a + 4)) - rdf(centre + 4),
                 dz = static_cast<double>(rdf(a + 8)) - rdf(centre + 8);
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(distance < static_cast<double>(rdf(record + og::kRadius)) + rdf(f.local(kLength)))) return;
    const uint32_t live = game_object::flag::kActive | game_object::flag::kAreaAwake | game_object::flag::kTriggerable;
    if ((rd32(shape + game_object::kFlags) & live) != live) return;
    switch (rd32(shape + sv::kKind)) {
    case sv::kind::kQuad: test_triangles(f, record, shape, 0, 2); break;
    case sv::kind::kTwoQuad: test_triangles(f, record, shape, 0, 4); break;
    case sv::kind::kBox: {
        bool any = false;
        for (uint32_t face = 0; face < sv::kFaces; face++) {
            if (test_triangles(f, record, shape, 2 * face, 2)) any = true;
        }
        if (any) break;
        for (uint32_t face = 0; face < sv::kFaces; face++) {
            const uint32_t n = og::normal(record, face);
            const double s = dot3(n, a) - dot3(n, og::triangle(record, 2 * face) + og::kCornerA);
            if (s > rdf(sv::kPlaneThreshold)) return;
        }
        post(kEndedInside, shape);
        break;
    }
    default: break;
    }
}

// (source, A, B, mask), caller pops: al 0. Entry 0x00093BC6, the head of
// the walk: the frame in place (ebp, the locals, the saved ebx, esi and edi
// below them) and esi the record just tested, or the list header at first
// (its head word sits where a record's next link does).
void body_00093B10(int at) {
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_EBX;
    f.saves[1] = VAVODO_SAVE_ESI;
    f.saves[2] = VAVODO_SAVE_EDI;
    f.saves[3] = VAVODO_SAVE_END;
    f.local_bytes = kLocalBytes;
    f.align16 = 0;
    switch (at) {
    case 0: break;
    case 1:
        vavodo_frame_adopt(&f);
        goto walk;
    }
    vavodo_frame_enter(&f);
    if (arg(kArgMask) == 0) goto done;
    vavodo_call(sub_000175F0, kRa + 1);
    if ((g_eax & 0xFF) == 0) goto done;
    if (arg(kArgSource) == rd32(sv::kPlayer) && rd8(sv::kTriggerSwitch) == 0) goto done;
    {
        const uint32_t a = arg(kArgA), b = arg(kArgB), d = f.local(kVector);
        for (uint32_t i = 0; i < 16; i += 4) wrf(d + i, rdf(a + i) - rdf(b + i));
        const double x = rdf(d), y = rdf(d + 4), z = rdf(d + 8);
        wrf(f.local(kLength), vavodo_f32(std::sqrt(x * x + y * y + z * z)));
    }
    g_esi = og::kList;
walk:
    VAVODO_LABEL(0x00093BC6);
    g_esi = rd32(g_esi + og::kNext);
    if (g_esi != 0) {
        test_record(f, g_esi);
        goto walk;
    }
done:
    vavodo_set_al(0);
    vavodo_frame_leave(&f, 0);
}

}  // namespace

void sub_00093B10() { body_00093B10(0); }
void sub_00093BC6() { body_00093B10(1); }

// (byte), caller pops: the player's segments tested while it is non-zero;
// al the byte.
void sub_00094060() {
    const uint8_t on = vavodo_arg(0) & 0xFF;
    wr8(shape_volume::kTriggerSwitch, on);
    vavodo_set_al(on);
    vavodo_ret();
}
