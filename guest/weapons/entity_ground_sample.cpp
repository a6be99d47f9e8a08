// The ground sample of an entity and the ground step of a character: the
// area geometry straight below sets the object down and samples the
// surface at the contact point; without area ground a longer
// world-collision probe finds the element to sample, and with no hit at
// all the world's second colour is the answer.
#include "guest/weapons/entity.h"
#include "guest/weapons/entity_ground_sample.h"
#include "runtime/vavodo.h"

namespace {
const uint32_t kHandler = 0x001083B8;
const uint32_t kAreaLift = 0x0018AC9C;     // f32: height above the position the area probe starts
const uint32_t kAreaLength = 0x00170444;   // f32: the area probe's segment
const uint32_t kOffset = 0x0018AC38;       // f32: fourth-word and start-height offset
const uint32_t kProbeLength = 0x00174118;  // f32: the collision probe's segment
const uint32_t kHitScaleXY = 0x0018AC58;   // f32
const uint32_t kHitScaleZ = 0x00174114;    // f32
const uint32_t kProfileWord = 8;
const uint32_t kRecordBytes = 0x70;
const uint32_t kFactor = 0x5C, kArea = 0x60, kElement = 0x64, kFound = 0x6C;
const uint32_t kLanded2B0 = 0x2B0, kLanded2B4 = 0x2B4;
const uint32_t kLandedSpeedBits = 0xBDCCCCCD;  // -0.1f

void store4(uint32_t at, float x, float y, float z, float w) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
    wrf(at + 12, w);
}

void zero(uint32_t at, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) wr32(at + i, 0);
}
}  // namespace

namespace entity {
bool probe_sample(uint32_t p, uint32_t colour, uint32_t word, uint32_t second, uint32_t further, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t probe = vavodo_locals(kRecordBytes, 4), point = vavodo_locals(16, 4);
    const float px = rdf(p), py = rdf(p + 4), pz = rdf(p + 8), pw = rdf(p + 12);
    const double k = rdf(kOffset);
    const float qz = vavodo_f32(static_cast<double>(pz) + k), qw = vavodo_f32(static_cast<double>(pw) + k);
    zero(probe, kRecordBytes);
    store4(probe, px, py, qz, qw);
    store4(probe + 0x10, px, py, vavodo_f32(static_cast<double>(pz) + k - rdf(kProbeLength)),
           vavodo_f32(static_cast<double>(pw) + 2.0 * k));
    store4(probe + 0x20, 0.0f, 0.0f, -250.0f, 1.0f);
    wr32(probe + 0x48, 0xFFFFFFFF);
    vavodo_call_cdecl(sub_00044760, ra, {probe});
    const bool hit = (rd32(probe + kFound) & 1) != 0;
    if (!hit) {
        vavodo_call_cdecl(sub_00043F90, ra + 1, {colour});
    } else {
        const double t = rdf(probe + kFactor);
        store4(point, vavodo_f32(static_cast<double>(px) + t * rdf(kHitScaleXY)),
               vavodo_f32(static_cast<double>(py) + t * rdf(kHitScaleXY)),
               vavodo_f32(static_cast<double>(qz) + t * rdf(kHitScaleZ)), vavodo_f32(static_cast<double>(qw) + t));
        g_ecx = rd32(probe + kElement);
        vavodo_call_args(sub_00041DC0, ra + 2, {point, word, colour, second, further});
    }
    vavodo_locals_release(mark);
    return hit;
}

void ground_sample(const GroundSample& how) {
    const uint32_t e = g_ecx, ra = how.return_address;
    const uint32_t a1 = vavodo_arg(0), a2 = vavodo_arg(1), a3 = vavodo_arg(2), a4 = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_seh_link(how.handler, 0xFFFFFFFF);
    const uint32_t area = vavodo_locals(kRecordBytes, 4);
    const uint32_t point = vavodo_locals(16, 4);
    vavodo_seh_state(record, 0);
    vavodo_call(sub_000E6080, ra);
    vavodo_push32(kProfileWord);
    vavodo_call(sub_000E60B0, ra + 1);

    const uint32_t p = e + game_object::kPosition;
    const float px = rdf(p), py = rdf(p + 4), pz = rdf(p + 8), pw = rdf(p + 12);
    zero(area, kRecordBytes);
    const float sz = vavodo_f32(static_cast<double>(pz) + rdf(kAreaLift));
    store4(area, px, py, sz, pw);
    store4(area + 0x10, px, py, vavodo_f32(static_cast<double>(sz) - rdf(kAreaLength)),
           vavodo_f32(static_cast<double>(pw) + rdf(kOffset)));
    store4(area + 0x20, 0.0f, 0.0f, -4.0f, 1.0f);
    wr32(area + 0x38, e);
    wr32(area + 0x3C, 0);
    wr32(area + 0x40, 1);
    wr32(area + 0x44, 0);
    wr32(area + 0x48, 2);
    vavodo_call_cdecl(sub_000699C0, ra + 2, {area});

    if (rd32(area + kFound) & 1) {
        const double t = rdf(area + kFactor);
        for (uint32_t i = 0; i < 16; i += 4)
            wrf(point + i, vavodo_f32(static_cast<double>(rdf(area + i)) + t * rdf(area + 0x20 + i)));
        wr32(e + kLanded2B0, 0);
        wr32(e + kLanded2B4, kLandedSpeedBits);
        vavodo_vcall_args(e, game_object::slot::kSetPosition, ra + 3,
                          {rd32(point), rd32(point + 4), rd32(point + 8)});
        if (how.takes_area) {
            g_ecx = e;
            vavodo_call_args(sub_00097920, ra + 9, {rd32(area + kArea), 0});
        }
        const uint32_t element = rd32(area + kElement);
        if (element != 0) {
            g_ecx = element;
            vavodo_call_args(sub_00041DC0, ra + 4, {point, a2, a1, a3, a4});
            if (how.standing_on != 0) wr32(e + how.standing_on, element);
        }
    } else {
        probe_sample(p, a1, a2, a3, a4, ra + 5);
    }
    vavodo_call(sub_000E6AC0, ra + 8);
    vavodo_seh_state(record, 0xFFFFFFFF);
    vavodo_seh_unlink(record);
    g_esp = mark;
    vavodo_ret(16);
}
}  // namespace entity

// ecx entity; (a1 colour, a2, a3, a4): the ground sample's outputs; pops 16.
void sub_0008CB30_gen() { entity::ground_sample({kHandler, 0x0008CB31, false, 0}); }
