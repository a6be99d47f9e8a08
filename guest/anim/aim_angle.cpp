// The aim angle towards the owner's target: the look mode's elevation from
// the eye, the launch mode's elevation of a shot under gravity, the target
// point query, and the two float comparisons that clamp the angle.
#include "guest/anim/animation_records.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

constexpr uint32_t kOne = 0x3F800000;      // 1.0f, an immediate of the guest code
constexpr uint32_t kHundred = 0x42C80000;  // 100.0f, the straight-ahead distance

// Image constants.
constexpr uint32_t kShortest = 0x1702F8;     // a target point nearer the origin is not used
constexpr uint32_t kSineFactor = 0x1702FC;   // s of both launch components
constexpr uint32_t kHalfTurn = 0x170790;     // P
constexpr uint32_t kCosineFactor = 0x1707E0;  // c
constexpr uint32_t kGravity = 0x1707E4;      // G
constexpr uint32_t kSpeedFirst = 0x1707E8, kSpeedSecond = 0x1707EC, kSpeedOther = 0x1707F0;
constexpr uint32_t kOutputScale = 0x18AC34;
constexpr uint32_t kHeightDrop = 0x18AC38;   // subtracted from the fallback's height
constexpr uint32_t kFullTurn = 0x201174;     // W

// Guest globals.
constexpr uint32_t kFirstSpeedSwitch = 0x43B1D0;  // u8

// AimLimits: offsets in the aim block A of the look and launch records.
constexpr uint32_t kLookLimits = 0x0, kLaunchLimits = 0x4;
constexpr uint32_t kLimitLow = 0x0, kLimitHigh = 0x4, kEyeHeight = 0x8, kAxis = 0xC;

constexpr uint8_t kModeLook = 1, kModeLaunch = 2;

// The limit record of the set (look or launch), 0 when the aim block or
// its offset is missing.
uint32_t limit_record(uint32_t set, uint32_t which, uint32_t ra) {
    g_ecx = set;
    vavodo_call(sub_00025670, ra);
    const uint32_t block = g_eax;
    if (block == 0) return 0;
    const uint32_t off = rd32(block + which);
    return off == 0 ? 0 : block + off;
}

// The larger (`greater`) or smaller of two floats through the guest's own
// comparisons: cdecl, the answer on the x87 stack.
double compare(vavodo_fn f, float a, float b, uint32_t ra) {
    vavodo_call_cdecl(f, ra, {vavodo_bits(a), vavodo_bits(b)});
    return vavodo_fpop();
}

double angle_of(float a, float b, uint32_t ra) {
    vavodo_call_cdecl(sub_000189F0, ra, {vavodo_bits(a), vavodo_bits(b)});
    return vavodo_fpop();
}

// this = vector: its length on the x87 stack (planar or full).
double length_of(vavodo_fn f, uint32_t v, uint32_t ra) {
    g_ecx = v;
    vavodo_call(f, ra);
    return vavodo_fpop();
}

// out = a - b over four components.
void difference(uint32_t out, uint32_t a, uint32_t b, uint32_t ra) {
    g_ecx = a;
    vavodo_call_args(sub_0001BC10, ra, {out, b});
}

bool target_point(uint32_t owner, uint32_t point, uint32_t ra) {
    vavodo_call_cdecl(sub_00029A60, ra, {owner, point});
    return (g_eax & 0xFF) != 0;
}

// The common tail: wrap into [-P, P], clamp to the record's scaled limits,
// scale and store with the axis code.
void store_aim(uint32_t self, uint32_t limits, double a, uint32_t ra) {
    float v = vavodo_f32(a);
    wrf(self + model::kAimAngle, v);
    for (;;) {
        const float p = rdf(kHalfTurn);
        if (v > p) {
            v = vavodo_f32(static_cast<double>(v) - rdf(kFullTurn));
        } else if (v < -p) {
            v = vavodo_f32(static_cast<double>(v) + rdf(kFullTurn));
        } else {
            break;
        }
        wrf(self + model::kAimAngle, v);
    }
    const double k = rdf(globals::kLimitScale);
    const double low = compare(sub_00027880, vavodo_f32(k * rdf(limits + kLimitLow)), v, ra);
    const double clamped = compare(sub_000278A0, vavodo_f32(k * rdf(limits + kLimitHigh)), vavodo_f32(low), ra + 1);
    wrf(self + model::kAimAngle, vavodo_f32(clamped * rdf(kOutputScale)));
    wr32(self + model::kAimAxis, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(rd8(limits + kAxis)))));
}

// The launch speed for the owner's role word.
float launch_speed(uint32_t owner) {
    const int32_t role = static_cast<int32_t>(rd32(owner + game_object::kKindCode));
    if (role == 1 && rd8(kFirstSpeedSwitch) != 0) return rdf(kSpeedFirst);
    if (role == 1 || role == 2) return rdf(kSpeedSecond);
    return rdf(kSpeedOther);
}

void answer(uint32_t v) {
    g_eax = v;
    vavodo_ret(4);
}

}  // namespace

// ecx model; (animation word): al 1 with +0x88 and +0x8C written, else 0.
// An aim mode whose limit record is missing (no aim block, or its offset 0)
// answers 0 as a missing target does, instead of reading limits at the
// block's start.
void sub_0002AF70() {
    const uint32_t self = g_ecx, word = vavodo_arg(0);
    vavodo_call(sub_000D27E0, 0x0002AF71);
    if ((g_eax & 0xFF) != 0) return answer(0);
    const uint32_t owner = rd32(rd32(self + model::kNode) + node::kOwner);
    if (owner == 0 || !(rd32(owner + game_object::kClassFlags) & game_object::class_flag::kCharacter) ||
        rd8(owner + owner::kQuiet) != 0)
        return answer(0);
    const uint32_t set = rd32(self + model::kSet);
    const uint32_t record = record_in(set, word);
    const uint8_t mode = record ? rd8(record + animation::kAimMode) : 0;
    const uint32_t mark = g_esp;
    // target, V, eye E, the straight-ahead matrix, f and its source point
    const uint32_t t = vavodo_locals(0x90, 16), v = t + 0x10, e = t + 0x20, m = t + 0x30, f = t + 0x70,
                   up = t + 0x80;
    const uint32_t pos = owner + game_object::kPosition;
    double a;
    uint32_t limits;
    if (mode == kModeLook) {
        if (!target_point(owner, t, 0x0002AF72)) {
            vavodo_locals_release(mark);
            return answer(0);
        }
        limits = limit_record(set, kLookLimits, 0x0002AF73);
        if (limits == 0) {
            vavodo_locals_release(mark);
            return answer(0);
        }
        difference(v, t, pos, 0x0002AF74);
        const float h = vavodo_f32(length_of(sub_0001C520, v, 0x0002AF75));
        const float dz = vavodo_f32(static_cast<double>(rdf(pos + 8)) + rdf(limits + kEyeHeight) - rdf(t + 8));
        a = angle_of(dz, h, 0x0002AF76);
    } else if (mode == kModeLaunch) {
        limits = limit_record(set, kLaunchLimits, 0x0002AF77);
        if (limits == 0) {
            vavodo_locals_release(mark);
            return answer(0);
        }
        wr32(e, rd32(pos));
        wr32(e + 4, rd32(pos + 4));
        wrf(e + 8, vavodo_f32(static_cast<double>(rdf(pos + 8)) + rdf(limits + kEyeHeight)));
        wr32(e + 12, rd32(pos + 12));
        float d;
        if (target_point(owner, t, 0x0002AF78)) {
            difference(v, e, t, 0x0002AF79);
            d = vavodo_f32(length_of(sub_0001CC10, v, 0x0002AF7A));
        } else {
            g_ecx = m;
            vavodo_call(sub_0001FED0, 0x0002AF7B);
            g_ecx = m;
            vavodo_call_args(sub_000278F0, 0x0002AF7C, {0, 0, rd32(owner + game_object::kHeading)});
            wr32(up, 0);
            wr32(up + 4, kOne);
            wr32(up + 8, 0);
            wr32(up + 12, kOne);
            g_ecx = m;
            vavodo_call_args(sub_000257B0, 0x0002AF7D, {f, up});
            g_ecx = f;
            vavodo_call_args(sub_0001D740, 0x0002AF7E, {kHundred});
            g_ecx = f;
            vavodo_call_args(sub_0001D710, 0x0002AF7F, {e});
            for (uint32_t i = 0; i < 4; i++) wr32(t + 4 * i, rd32(f + 4 * i));
            d = 100.0f;
        }
        const double s = launch_speed(owner);
        const double dd = d;
        const float vz = vavodo_f32(rdf(kGravity) * dd / (s + s) + s * (static_cast<double>(rdf(t + 8)) - rdf(e + 8)) / dd);
        const double c = rdf(kCosineFactor), sn = rdf(kSineFactor);
        a = angle_of(vavodo_f32(c * vz - sn * vz), vavodo_f32(c * s - sn * s), 0x0002AF80);
    } else {
        vavodo_locals_release(mark);
        return answer(0);
    }
    store_aim(self, limits, a, 0x0002AF81);
    vavodo_locals_release(mark);
    answer(1);
}

// cdecl (owner, point): al 1 with the point written (the target's first
// pose record, else its position at the height its owner's slot gives),
// al 0 without a target.
void sub_00029A60() {
    const uint32_t owner = vavodo_arg(0), point = vavodo_arg(1);
    const uint32_t target = rd32(rd32(owner + owner::kBrain) + owner::kBrainTarget);
    if (target == 0 || !(rd32(target + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t target_model = rd32(rd32(target + owner::kModelNode) + node::kModel);
    const uint32_t block = block_of(rd32(target_model + model::kSet));
    if (rd16(block + skeleton_block::kPoseCount) != 0) {
        const uint32_t frame = rd32(target_model + model::kPoseRecords) + pose_record::kFrame;
        for (uint32_t i = 0; i < 3; i++) wr32(point + 4 * i, rd32(frame + matrix44::kTranslation + 4 * i));
        wr32(point + 12, kOne);
        if (!(length_of(sub_0001CC10, point, 0x00029A61) < rdf(kShortest))) {
            g_eax = 1;
            vavodo_ret();
            return;
        }
    }
    for (uint32_t i = 0; i < 4; i++) wr32(point + 4 * i, rd32(target + game_object::kPosition + 4 * i));
    vavodo_vcall(owner, owner::kSlotHeightSource, 0x00029A62);
    wrf(point + 8, vavodo_f32(static_cast<double>(rdf(g_eax + owner::kTargetHeight)) - rdf(kHeightDrop)));
    g_eax = 1;
    vavodo_ret();
}

// cdecl (a, b): a when a > b, else b (a tie or a NaN gives b), on the x87 stack.
void sub_00027880() {
    const float a = vavodo_argf(0), b = vavodo_argf(1);
    vavodo_fpush(a > b ? a : b);
    vavodo_ret();
}

// cdecl (a, b): a when a < b, else b, on the x87 stack.
void sub_000278A0() {
    const float a = vavodo_argf(0), b = vavodo_argf(1);
    vavodo_fpush(a < b ? a : b);
    vavodo_ret();
}
