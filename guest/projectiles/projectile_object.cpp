// The projectile game object: its constructor and the class's own small
// methods (box refresh, clock reset, message handler, type query, rider
// release, area-crossing test, fade).
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kVtable = 0x0017BCB8;
constexpr uint32_t kFirstConstruction = 0x001BB385, kDebugName = 0x0017BC98, kDebugSwitch = 0x004ACF6C;
constexpr uint32_t kDefaultPitch = 0x0017BC78, kBoxHalfWidth = 0x0018AC9C, kBoxHeight = 0x00170444;
constexpr uint32_t kBox = 0x170, kBoxRadius = 0x29C, kRadius = 0x2AC, kAttachMatrix = 0x570;
constexpr uint32_t kObjFlagConstructed = 0x80, kFlagAreaTest = 0x1000;
constexpr uint32_t kArcEndMode = 0x3D8;
constexpr uint32_t kMessageDie = 0, kMessageKill = 43, kMessageAttach = 46;
constexpr uint32_t kRiderInput = 0x3D8, kRiderLetGo = 6;
constexpr int32_t kTypeStaff = 8;

}  // namespace

// ecx the new object: the entity constructed, the projectile's vtable and
// defaults; the first construction of a run publishes the debug switch.
void sub_000D6380() {
    const uint32_t o = g_ecx;
    vavodo_call(sub_0008CF70, 0x000D6381);
    wr32(o, kVtable);
    if (rd8(kFirstConstruction) != 0) {
        wr8(kFirstConstruction, 0);
        vavodo_call_cdecl(sub_000E4E00, 0x000D6382, {kDebugName, kDebugSwitch});
    }
    wrf(o + kAge, 0.0f);
    wr8(o + kDead, 0);
    wr32(o + kRange, 0);
    wr32(o + kLength, 0);
    wr32(o + kGravity, 0);
    for (uint32_t a = 0x4B0; a <= kLifetime; a += 4) wr32(o + a, 0);
    wr32(o + kRider, 0);
    wr32(o + kTarget, 0);
    wr32(o + kCatcher, 0);
    wr8(o + kHeavy, 0);
    wr32(o + game_object::kClassFlags, rd32(o + game_object::kClassFlags) | kObjFlagConstructed);
    wr32(o + kPitch, rd32(kDefaultPitch));
    wr32(o + kType, 0xFFFFFFFF);
    wr32(o + kState, 0xFFFFFFFF);
    for (uint32_t i = 0; i < 16; i++) wrf(o + kFlightMatrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    wr32(o + kTrail, 0);
    wr8(o + kSpent, 0);
    wr8(o + kNotify, 0);
    for (uint32_t k = 0; k < 4; k++) wr32(o + kEntryA + 4 * k, 0);
    wr8(o + kScriptByte5B0, 0);
    wr32(o + kRecord, 0);
    wrf(o + kSpinRate, 0.0f);
    wrf(o + kLifeClock, 0.0f);
    wrf(o + kStillTime, 0.0f);
    wr32(o + game_object::kKindCode, kKind);
    wr32(o + kArcEndMode, 0xFFFFFFFF);
    g_eax = o;
    vavodo_ret();
}

// ecx projectile: the box record around the object position, its radius
// copied.
void sub_000D4CC0() {
    const uint32_t p = g_ecx;
    const double x = rdf(p + game_object::kPosition), y = rdf(p + game_object::kPosition + 4),
                 z = rdf(p + game_object::kPosition + 8);
    const double d = rdf(kBoxHalfWidth), c = rdf(kBoxHeight);
    g_ecx = p + kBox;
    vavodo_call_args(sub_0006A1F0, 0x000D4CC1,
                     {vavodo_bits(vavodo_f32(x - d)), vavodo_bits(vavodo_f32(x + d)), vavodo_bits(vavodo_f32(y - d)),
                      vavodo_bits(vavodo_f32(y + d)), vavodo_bits(vavodo_f32(z)), vavodo_bits(vavodo_f32(z + c))});
    wr32(p + kRadius, rd32(p + kBoxRadius));
    vavodo_ret();
}

// ecx projectile: camera parameters invalid, spin and life clock at 0; eax 0.
void sub_000D4D40() {
    const uint32_t p = g_ecx;
    wr8(p + kCameraValid, 0);
    wrf(p + kSpinRate, 0.0f);
    wrf(p + kLifeClock, 0.0f);
    g_eax = 0;
    vavodo_ret();
}

// ecx projectile; (code, data): codes 0 and 43 kill it, 46 places it by the
// attach matrix times the matrix in the data; then the inherited handler.
void sub_000D4F50() {
    const uint32_t p = g_ecx, code = vavodo_arg(0) & 0xFFFF, data = vavodo_arg(1);
    if (code == kMessageDie || code == kMessageKill) wr8(p + kDead, 1);
    if (code == kMessageAttach) {
        const uint32_t mark = g_esp;
        const uint32_t w = vavodo_locals(64, 16);
        vavodo_call_args(sub_000FF246, 0x000D4F51, {w, p + kAttachMatrix, data + 0x20});
        g_ecx = p;
        vavodo_call_args(sub_00097980, 0x000D4F52, {w});
        vavodo_locals_release(mark);
    }
    g_ecx = p;
    vavodo_jump(sub_000922A0);
}

// ecx projectile: eax 0 for the staff and returning types, else 1.
void sub_000D5030() {
    const int32_t type = static_cast<int32_t>(rd32(g_ecx + kType));
    g_eax = (type == kTypeStaff || type == kTypeReturning) ? 0 : 1;
    vavodo_ret();
}

// ecx projectile; (a word): a rider is told to let go (input 6 through the
// routine's own argument slot); eax 0 without one.
void sub_000D5750() {
    const uint32_t rider = rd32(g_ecx + kRider);
    if (rider == 0) {
        g_eax = 0;
        return vavodo_ret(4);
    }
    wr32(rider + game_object::kFlags, rd32(rider + game_object::kFlags) | game_object::flag::kActivePass);
    vavodo_set_arg(0, kRiderLetGo);
    g_ecx = rider + kRiderInput;
    vavodo_jump(sub_00053090);
}

// ecx projectile: the area-crossing test of the last movement when enabled;
// eax its answer, else the flags shifted right by 12.
void sub_000D5A10() {
    const uint32_t p = g_ecx, flags = rd32(p + game_object::kFlags);
    if ((flags & kFlagAreaTest) != 0) {
        vavodo_call_cdecl(sub_00093B10, 0x000D5A11, {p, p + kCurrent, p + kPrevious, 128});
    } else {
        g_eax = flags >> 12;
    }
    vavodo_ret();
}

// ecx projectile; (opacity): lowered to it, never raised.
void sub_000D6500() {
    const float v = vavodo_argf(0);
    if (v < rdf(g_ecx + kOpacity)) wrf(g_ecx + kOpacity, v);
    vavodo_ret(4);
}
