// What the character stands on: the ground step, the ground probe run when
// it enters play, the water level and deep-water flag, and the surface
// effect started at a point by the class of the ground under the character.
#include <cmath>

#include "guest/characters/character.h"
#include "guest/weapons/entity_ground_sample.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kGroundStepHandler = 0x00108338;
constexpr uint32_t kProbeLift = 0x0018AC34;   // f32 L
constexpr uint32_t kProbeDepth = 0x00174118;  // f32 D
constexpr uint32_t kOne = 0x0018AC38;         // f32 added to w
constexpr uint32_t kWaterLimit = 0x00170768;  // f32: water heights at or above it are none
constexpr uint32_t kDeepMargin = 0x0018AC9C;  // f32
constexpr uint32_t kEffectRange = 0x00170A8C; // f32
constexpr uint32_t kCameraView = 0x0043B164;  // pointer; its point at +0x50
constexpr uint32_t kCameraPoint = 0x50;
constexpr uint32_t kSurfaceTable = 0x000812FC;  // 13 code words, one per surface class
constexpr uint32_t kSurfaceClasses = 13;
constexpr uint32_t kSurfaceWord = 0x4C;       // u16; class in the top four bits
constexpr uint32_t kWaterClass = 0x6000;
constexpr uint32_t kFltMaxBits = 0x7F7FFFFF;
constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kMinusOneBits = 0xBF800000;
constexpr uint32_t kProbeDropBits = 0xC37A0000;  // -250.0f

// The collision query and what the probe keeps behind it on the stack.
namespace query {
constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDelta = 0x20;
// +0x30, +0x38 and +0x44 stay 0 (the whole query is zeroed first).
constexpr uint32_t kMinusOne48 = 0x48;
constexpr uint32_t kFraction = 0x5C, kSurface = 0x64, kFound = 0x6C;
constexpr uint32_t kMatrix = 0x70;            // the sweep's matrix output
constexpr uint32_t kResult = 0xB0;            // 4 f32 handed to +0x44
constexpr uint32_t kSecond = 0xC0;            // 4 f32, the sweep's second vector
constexpr uint32_t kScalar = 0xD0;            // f32, 0 on entry
constexpr uint32_t kContact = 0xE0;
constexpr uint32_t kBytes = 0xF0;
}  // namespace query

uint32_t f32_bits(double x) { return vavodo_bits(vavodo_f32(x)); }
double f(uint32_t a) { return static_cast<double>(rdf(a)); }

// Effect ids of the eight outcomes a..h for v = 0 and v != 0 (-1 none).
struct Outcome {
    int32_t plain, variant;
    bool at_water_level;
};
constexpr Outcome kOutcomes[8] = {{171, -1, false}, {117, -1, false}, {173, 172, false}, {175, 174, true},
                                  {170, -1, false}, {169, -1, false}, {364, 363, false}, {-1, -1, false}};

// The outcome a table word names. The table's words name eight cases
// inside the routine, in address order outcomes a to h; a word outside the
// routine, or a table without exactly eight such words, names none (-1).
int outcome_of(uint32_t word) {
    uint32_t distinct[kSurfaceClasses];
    uint32_t n = 0;
    for (uint32_t i = 0; i < kSurfaceClasses; i++) {
        const uint32_t w = rd32(kSurfaceTable + 4 * i);
        if (w <= 0x00081120 || w >= kSurfaceTable) continue;
        bool seen = false;
        for (uint32_t k = 0; k < n; k++) seen = seen || distinct[k] == w;
        if (!seen) distinct[n++] = w;
    }
    if (n != 8 || word <= 0x00081120 || word >= kSurfaceTable) return -1;
    int rank = 0;
    for (uint32_t k = 0; k < n; k++) rank += distinct[k] < word ? 1 : 0;
    return rank;
}
}  // namespace

// ecx character: a short vertical query below the character; the world's
// answer for the spot hit (or its second colour) to the table's +0x44,
// then +0x48 with the rest of the probe; pops 0.
void sub_000819D0() {
    const uint32_t c = g_ecx, p = c + game_object::kPosition;
    const uint32_t mark = g_esp;
    const uint32_t q = vavodo_locals(query::kBytes, 16);
    for (uint32_t i = 0; i < query::kBytes; i += 4) wr32(q + i, 0);
    const double lift = f(kProbeLift), one = f(kOne);
    wr32(q + query::kStart, rd32(p));
    wr32(q + query::kStart + 4, rd32(p + 4));
    wr32(q + query::kStart + 8, f32_bits(f(p + 8) + lift));
    wr32(q + query::kStart + 12, f32_bits(f(p + 12) + one));
    wr32(q + query::kEnd, rd32(p));
    wr32(q + query::kEnd + 4, rd32(p + 4));
    wr32(q + query::kEnd + 8, f32_bits(f(p + 8) + lift - f(kProbeDepth)));
    wr32(q + query::kEnd + 12, f32_bits(f(p + 12) + 2.0 * one));
    wr32(q + query::kDelta + 8, kProbeDropBits);
    wr32(q + query::kDelta + 12, kOneBits);
    wr32(q + query::kMinusOne48, 0xFFFFFFFF);
    vavodo_call_cdecl(sub_00044760, 0x000819D1, {q});
    if (rd32(q + query::kFound) & 1) {
        const double t = f(q + query::kFraction);
        for (uint32_t i = 0; i < 16; i += 4)
            wr32(q + query::kContact + i, f32_bits(f(q + query::kStart + i) + t * f(q + query::kDelta + i)));
        g_ecx = rd32(q + query::kSurface);
        vavodo_call_args(sub_00041DC0, 0x000819D2,
                         {q + query::kContact, q + query::kScalar, q + query::kResult, q + query::kMatrix,
                          q + query::kSecond});
    } else {
        vavodo_call_cdecl(sub_00043F90, 0x000819D3, {q + query::kResult});
    }
    vavodo_vcall_args(c, character::slot::kSetPositionVector, 0x000819D4, {q + query::kResult});
    vavodo_vcall_args(c, character::slot::kSetOrientationFull, 0x000819D5,
                      {0, q + query::kMatrix, rd32(q + query::kScalar)});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// ecx character; (point): the water level over water ground (the Entity's
// water height, else the point's height) and the deep-water bit; eax the
// new charFlags; pops 4.
void sub_00081B60() {
    const uint32_t c = g_ecx, point = vavodo_arg(0);
    const uint32_t ground = rd32(c + character::kStandingOn);
    uint32_t flags = rd32(c + character::kCharFlags) & ~character::char_flag::kDeepWater;
    if (ground != 0 && (rd16(ground + kSurfaceWord) & 0xF000) == kWaterClass) {
        // A NaN height is kept: it is not at or above the limit.
        const bool none = f(c + character::kWaterHeight) >= f(kWaterLimit);
        wr32(c + character::kWaterLevel, none ? rd32(point + 8) : rd32(c + character::kWaterHeight));
        if (f(c + character::kWaterLevel) - f(point + 8) > f(kDeepMargin)) flags |= character::char_flag::kDeepWater;
    } else {
        wr32(c + character::kWaterLevel, kFltMaxBits);
    }
    wr32(c + character::kCharFlags, flags);
    g_eax = flags;
    vavodo_ret(4);
}

// ecx character; (point, u8 variant): the effect of the ground's class at
// the point, when the camera is within range; pops 8.
void sub_00081120() {
    const uint32_t c = g_ecx, point = vavodo_arg(0);
    const bool variant = (vavodo_arg(1) & 0xFF) != 0;
    const uint32_t ground = rd32(c + character::kStandingOn);
    if (ground == 0) {
        vavodo_ret(8);
        return;
    }
    const int32_t cls = static_cast<int32_t>(rd16(ground + kSurfaceWord) >> 12) - 1;
    if (cls < 0 || cls >= static_cast<int32_t>(kSurfaceClasses)) {
        vavodo_ret(8);
        return;
    }
    const uint32_t word = rd32(kSurfaceTable + 4 * static_cast<uint32_t>(cls));
    const int outcome = outcome_of(word);
    if (outcome < 0) {
        // Not one of the table's cases: run as an indirect guest call.
        vavodo_icall(word, 0x00081122);
        vavodo_ret(8);
        return;
    }
    const Outcome& o = kOutcomes[outcome];
    const int32_t id = variant ? o.variant : o.plain;
    if (id == -1) {
        vavodo_ret(8);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t at = vavodo_locals(32, 4), direction = at + 16;
    for (uint32_t i = 0; i < 16; i += 4) wr32(at + i, rd32(point + i));
    if (o.at_water_level) wr32(at + 8, rd32(c + character::kWaterLevel));
    wr32(direction, 0);
    wr32(direction + 4, 0);
    wr32(direction + 8, 0);
    wr32(direction + 12, kOneBits);
    // The effect starts only within range of the camera; without a camera
    // record (its allocation failed at level start) none is in range.
    const uint32_t view = rd32(kCameraView);
    if (view == 0) {
        VAVODO_LOG_ONCE("[CHARACTER] no camera record: surface effects are not started\n");
    } else {
        const uint32_t eye = view + kCameraPoint, p = c + game_object::kPosition;
        const double dx = f(p) - f(eye), dy = f(p + 4) - f(eye + 4), dz = f(p + 8) - f(eye + 8);
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < f(kEffectRange))
            vavodo_call_cdecl(sub_0008E470, 0x00081121, {static_cast<uint32_t>(id), at, direction, kMinusOneBits});
    }
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// ecx character; (a1, a2, a3, a4): the ground step, the entity's ground
// sample that also takes the ground's area and notes the object under the
// character; pops 16.
void sub_000821F0_gen() {
    entity::ground_sample({kGroundStepHandler, 0x000821F1, true, character::kStandingOn});
}
