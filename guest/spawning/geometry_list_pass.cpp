// Walks of the object geometry list that leave it as it is: the per-frame
// pass (each object told whether its area is active, zone records kept for
// the objects that ask), the debug outlines of the records' triangles and
// face normals, and the angle test of the aiming pass.
#include <cmath>

#include "guest/spawning/object_geometry.h"
#include "guest/spawning/shape_volume.h"
#include "runtime/vavodo.h"

namespace {

namespace og = object_geometry;
namespace sv = shape_volume;

constexpr uint32_t kZoneTable = 0x0041F428;
constexpr uint32_t kUnset = 0x0018AC58;  // f32: an x and y both at it have no place yet
constexpr uint32_t kDebugFlags = 0x004B8328;  // pointer; its byte +5 turns debug drawing on
constexpr uint32_t kSceneObject = 0x008D2484;  // pointer; its member +0x2090 takes debug lines
constexpr uint32_t kLineMember = 0x2090;
constexpr uint32_t kWhiskerLength = 0x0018AC38, kWhiskerScale = 0x00170444;
constexpr uint32_t kFaceWhisker = 0x0018AC50;
constexpr uint32_t kAngleLimit = 0x00172328;  // f64
constexpr uint32_t kSetAreaActive = 0x38;     // virtual slot; one word, pops 4
constexpr uint32_t kKeepZone = 0x100000;      // object flag: keep its zone record refreshed

bool debug_drawing() { return rd8(rd32(kDebugFlags) + 5) != 0; }

void store4(uint32_t at, float x, float y, float z, float w) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
    wrf(at + 12, w);
}

// A debug line from `a` to `b` in `colour` through the scene's line member.
void line(uint32_t member, uint32_t a, uint32_t b, uint32_t colour, uint32_t ra) {
    g_ecx = member;
    vavodo_call_args(sub_0004EC10, ra, {a, b, colour});
}

// `to` = `from` + `scale` x `v`, all four lanes.
void whisker_end(uint32_t to, uint32_t from, uint32_t v, float scale) {
    for (uint32_t i = 0; i < 16; i += 4) wrf(to + i, rdf(from + i) + rdf(v + i) * scale);
}

}  // namespace

// The per-frame pass; pops 0. A listed record without geometry (object 0) is
// passed over: there is no object to tell.
void sub_00093870() {
    for (uint32_t record = rd32(og::kListHead); record != 0; record = rd32(record + og::kNext)) {
        const uint32_t object = rd32(record + og::kObject);
        if (object == 0) {
            VAVODO_LOG_ONCE("[GEOMETRY] list pass: record %08X has no object\n", record);
            continue;
        }
        vavodo_call_cdecl(sub_000434B0, 0x00093871, {rd8(object + game_object::kArea)});
        vavodo_vcall_args(object, kSetAreaActive, 0x00093872, {g_eax});
        if ((rd32(object + game_object::kFlags) & kKeepZone) == 0) continue;
        const float unset = rdf(kUnset);
        if (rdf(object + game_object::kPosition) == unset && rdf(object + game_object::kPosition + 4) == unset) continue;
        g_ecx = kZoneTable;
        vavodo_call_args(sub_0005CBD0, 0x00093873, {object + game_object::kPosition});
        const uint32_t zone = g_eax;
        if (static_cast<int32_t>(zone) < 0) continue;
        g_ecx = kZoneTable;
        vavodo_call_args(sub_0005CC70, 0x00093874, {zone});
        g_ecx = g_eax;
        vavodo_call_args(sub_0005C160, 0x00093875, {object});
    }
    vavodo_ret();
}

// The debug outlines of every record with an object; pops 0.
void sub_00093920() {
    if (!debug_drawing()) {
        vavodo_ret();
        return;
    }
    const uint32_t member = rd32(kSceneObject) + kLineMember;
    const uint32_t mark = g_esp;
    const uint32_t end = vavodo_locals(16, 16), green = vavodo_locals(16, 16);
    for (uint32_t record = rd32(og::kListHead); record != 0; record = rd32(record + og::kNext)) {
        const uint32_t object = rd32(record + og::kObject);
        if (object == 0) continue;
        uint32_t triangles = 0;
        switch (rd32(object + sv::kKind)) {
        case sv::kind::kQuad: triangles = 2; break;
        case sv::kind::kBox: triangles = 12; break;
        case sv::kind::kTwoQuad: triangles = 4; break;
        default: break;
        }
        for (uint32_t t = 0; t < triangles; t++) {
            g_ecx = og::triangle(record, t);
            vavodo_call_args(sub_00093520, 0x00093921,
                             {member, vavodo_bits(1.0f), vavodo_bits(0.0f), vavodo_bits(1.0f), vavodo_bits(1.0f)});
        }
        if (triangles != 12) continue;
        for (uint32_t f = 0; f < sv::kFaces; f++) {
            const uint32_t a = og::triangle(record, 2 * f) + og::kCornerA;
            whisker_end(end, a, og::normal(record, f), rdf(kFaceWhisker));
            store4(green, 0.0f, 1.0f, 0.0f, 0.0f);
            line(member, a, end, green, 0x00093922);
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// ecx triangle; (line object, r, g, b, a): its edges and a whisker along its
// normal from each corner; pops 20.
void sub_00093520() {
    const uint32_t tri = g_ecx, member = vavodo_arg(0), colour = g_esp + 8;
    if (!debug_drawing()) {
        vavodo_ret(20);
        return;
    }
    const uint32_t corners[3] = {tri + og::kCornerA, tri + og::kCornerB, tri + og::kCornerC};
    for (uint32_t k = 0; k < 3; k++) line(member, corners[k], corners[(k + 1) % 3], colour, 0x00093521);
    const uint32_t mark = g_esp;
    const uint32_t n = vavodo_locals(16, 16), end = vavodo_locals(16, 16);
    g_ecx = n;
    vavodo_call_args(sub_0003FCA0, 0x00093522, {corners[0], corners[1], corners[2]});
    const double x = rdf(n), y = rdf(n + 4), z = rdf(n + 8);
    const double length = std::sqrt(x * x + y * y + z * z);
    const double k1 = rdf(kWhiskerLength), k2 = rdf(kWhiskerScale), aw = rdf(corners[0] + 12);
    const float scale = vavodo_f32(k1 / (k2 * aw) / length);
    for (uint32_t k = 0; k < 3; k++) {
        whisker_end(end, corners[k], n, scale);
        line(member, corners[k], end, colour, 0x00093523);
    }
    vavodo_locals_release(mark);
    vavodo_ret(20);
}

// ecx object: eax 1 when its first angle is below the limit (0 when either
// is not a number); pops 0.
void sub_00092CE0() {
    const double angle = rdf(g_ecx + game_object::kAngles);
    g_eax = angle < rdd(kAngleLimit) ? 1 : 0;
    vavodo_ret();
}
