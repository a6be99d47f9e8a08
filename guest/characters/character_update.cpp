// The per-frame update of a character (area flag, world placement, timers,
// the ambient type effect, the target record, combat tracker, inputs, state
// machine and brain, root motion, blasts, burn damage, the render and sweep
// records) and the root-motion step it shares with the hit handler.
#include <cmath>

#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kPlayer = player_state::kPlayer;
constexpr uint32_t kClock = 0x004B8B9C;          // f32 seconds
constexpr uint32_t kTypeEffects = 0x004382E8;    // u8 switch
constexpr uint32_t kTargetTable = 0x0041F428;
constexpr uint32_t kZero = 0x0018AC58;           // f32
constexpr uint32_t kProbeLift = 0x00174130;      // f32 added to the probe point's z
constexpr uint32_t kProbeW = 0x0018AC38;         // f32 added to its w
constexpr uint32_t kUnitsPerSecond = 0x00172554; // f32
constexpr uint32_t kTurnOffset = 0x001742BC;     // f32
constexpr uint32_t kLeastStep = 0x001743B0;      // f32

constexpr uint32_t kTargetChanged = 0x120;       // bit 0x1
constexpr uint32_t kTargetWalkRecord = 0x140;
constexpr uint32_t kAmmoCount = 0x304;           // i16: input 37 while above 0
constexpr uint32_t kNoBlasts = 0x3B9;            // u8
constexpr uint32_t kSearchTarget = 0x800, kTargeted = 0x4;
constexpr uint32_t kWindow = 0x40, kTypeEffectCopy = 0x100, kInput58 = 0x800;
constexpr uint32_t kInputAmmo = 37, kInputFlag = 58;
constexpr uint32_t kEffectKey = 8;
constexpr uint32_t kEffectMatrix = 0x2C0;        // of an effect instance
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;

// Type record fields of data table B.
constexpr uint32_t kTypeEffectId = 0x148, kTypeEffectInterval = 0x14C;
constexpr uint32_t kBurnDamage = 0x16C, kBurnInterval = 0x170;

// Parent-object operation answering its sweep record.
constexpr uint32_t kSlotSweep = 0x88;

// The update's locals (offsets from the frame's lowest local byte).
constexpr uint32_t kPoint = 0x00, kPush = 0x10, kOrigin = 0x20, kMagnitude = 0x30, kDamage = 0x34;
constexpr uint32_t kKinds = 0x38, kInside = 0x44, kOrientation = 0x48, kLocalBytes = 0x58;

bool acting(uint32_t c) {
    const uint32_t both = game_object::flag::kActiveAndTriggerable;
    return (rd32(c + game_object::kFlags) & both) == both;
}
bool has(uint32_t c, uint32_t off, uint32_t bit) { return (rd32(c + off) & bit) != 0; }
void set_bits(uint32_t at, uint32_t bits, bool on) { wr32(at, on ? rd32(at) | bits : rd32(at) & ~bits); }

uint32_t type_record(uint32_t c, uint32_t ra) {
    vavodo_call_cdecl(sub_0006CAB0, ra, {rd32(c + character::kTypeId)});
    return g_eax;
}

// A countdown at `at` that runs while it is not below the zero constant and
// sets or clears the window bit when it goes below it (then rests at -1).
void count_down(uint32_t c, uint32_t at, double dt, bool opens) {
    if (f(at) < f(kZero)) return;
    wrf(at, vavodo_f32(f(at) - dt));
    if (f(at) < f(kZero)) {
        set_bits(c + character::kCharFlags, kWindow, opens);
        wr32(at, kMinusOneBits);
    }
}

void type_effect(const vavodo_frame& fr, uint32_t c, double dt) {
    if (!has(c, game_object::kFlags, game_object::flag::kWorldDrawn) || rd8(c + character::kLockFlags) != 0 ||
        rd8(kTypeEffects) == 0)
        return;
    vavodo_vcall(c, character::slot::kTypeEffectAllowed, 0x000843F5);
    if ((g_eax & 0xFF) == 0) return;
    const uint32_t rec = type_record(c, 0x000843F6);
    if (rec == 0) return;
    wrf(c + character::kTypeEffectTimer, vavodo_f32(f(c + character::kTypeEffectTimer) + dt));
    if (!(f(c + character::kTypeEffectTimer) > f(rec + kTypeEffectInterval))) return;
    wr32(c + character::kTypeEffectTimer, 0);
    if (rd8(kTypeEffects) == 0) return;
    g_ecx = rd32(c + character::kBody);
    vavodo_call_args(sub_000277E0, 0x000843F7, {kEffectKey});
    if ((g_eax & 0xFF) == 0) return;
    const uint32_t orientation = fr.local(kOrientation);
    guest_words::put4(orientation, 0, 0, 0, kOneBits);
    vavodo_call_cdecl(sub_0008E470, 0x000843F8,
                      {rd32(rec + kTypeEffectId), c + game_object::kPosition, orientation, kMinusOneBits});
    if (g_eax == 0) return;
    vavodo_call_cdecl(sub_0008E190, 0x000843F9, {g_eax});
    if (g_eax == 0) return;
    const uint32_t instance = rd32(g_eax + 0x0C);
    if (instance == 0) return;
    g_ecx = instance + kEffectMatrix;
    vavodo_call(sub_0001FED0, 0x000843FA);
    vavodo_vcall_args(c, character::slot::kAttachAtKey, 0x000843FB, {instance, kEffectKey});
}

uint32_t target_record(uint32_t index, uint32_t ra) {
    g_ecx = kTargetTable;
    vavodo_call_args(sub_0005CC70, ra, {index});
    return g_eax;
}

uint32_t search_target(uint32_t c, uint32_t ra) {
    g_ecx = kTargetTable;
    vavodo_call_args(sub_0005CBD0, ra, {c + game_object::kPosition});
    return g_eax;
}

void target_step(uint32_t c) {
    const uint32_t before = rd32(c + character::kTargetRecordIndex);
    set_bits(c + game_object::kFlags, game_object::flag::kStepped, true);
    const uint32_t position = c + game_object::kPosition;
    const uint32_t rec = target_record(before, 0x000843FD);
    if (rec != 0) {
        g_ecx = rec;
        vavodo_call_args(sub_0005D630, 0x000843FE, {c + kTargetWalkRecord, position});
        wr32(c + character::kTargetRecordIndex, g_eax);
        g_ecx = target_record(g_eax, 0x000843FF);
        vavodo_call_args(sub_0005ADB0, 0x00084400, {position});
        const uint32_t all = kSearchTarget | game_object::flag::kActiveAndTriggerable;
        if ((g_eax & 0xFF) == 0 && (rd32(c + game_object::kFlags) & all) == all)
            wr32(c + character::kTargetRecordIndex, search_target(c, 0x00084401));
    } else {
        wr32(c + character::kTargetRecordIndex, search_target(c, 0x00084402));
    }
    const uint32_t now = rd32(c + character::kTargetRecordIndex);
    if (static_cast<int32_t>(now) >= 0) {
        g_ecx = target_record(now, 0x00084403);
        vavodo_call_args(sub_0005C160, 0x00084404, {c});
    }
    if (now != before) set_bits(c + kTargetChanged, 0x1, true);
}

void post_input(uint32_t c, uint32_t n, uint32_t ra) {
    g_ecx = c + character::kInput;
    vavodo_call_args(sub_00053090, ra, {n});
}

enum class Reaction { kEnd, kNone, kPlain, kTargeted };

// Steps up to the blast probe, on the update's frame; the character in esi.
// For a reaction the amount is left in edi.
Reaction to_blast_reaction(const vavodo_frame& fr, uint32_t dt_bits) {
    const uint32_t c = g_esi;
    const double t = f(fr.ebp + 8);
    const uint32_t flags_at = c + game_object::kFlags;
    if (rd8(c + character::kLockFlags) != 0) {
        set_bits(flags_at, game_object::flag::kAreaAwake, true);
    } else {
        vavodo_call_cdecl(sub_000434B0, 0x000843F1, {rd8(c + game_object::kArea)});
        set_bits(flags_at, game_object::flag::kAreaAwake, (g_eax & 0x1) != 0);
    }
    set_bits(c + character::kCharFlags, kTypeEffectCopy, has(c, game_object::kFlags, game_object::flag::kWorldDrawn));
    if (!has(c, game_object::kFlags, game_object::flag::kAreaAwake)) return Reaction::kEnd;
    if (has(c, game_object::kFlags, game_object::flag::kActive)) {
        const uint32_t inside = fr.local(kInside);
        wr32(inside, 1);
        const uint32_t parent = rd32(c + game_object::kHolder);
        if (parent == 0 || !has(parent, game_object::kClassFlags, game_object::class_flag::kCharacter)) {
            vavodo_call_cdecl(sub_00042F40, 0x000843F2, {c, inside, 0});
            wr32(c + game_object::kWorldRecord, g_eax);
        }
        vavodo_vcall_args(c, character::slot::kPlacementNotice, 0x000843F3, {rd8(inside)});
    }
    if (!acting(c)) return Reaction::kEnd;
    wrf(c + character::kTimeSinceHit, vavodo_f32(f(c + character::kTimeSinceHit) + t));
    g_ecx = c + character::kMotionRecord;
    vavodo_call_args(sub_00082790, 0x000843F4, {dt_bits});
    count_down(c, c + character::kWindowOpenTimer, t, true);
    count_down(c, c + character::kWindowCloseTimer, t, false);
    type_effect(fr, c, t);
    vavodo_call(sub_0004FCB0, 0x000843FC);
    target_step(c);
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call(sub_000C2640, 0x00084405);
    if (static_cast<int16_t>(rd16(c + kAmmoCount)) > 0) post_input(c, kInputAmmo, 0x00084406);
    if (has(c, character::kCharFlags, kInput58)) post_input(c, kInputFlag, 0x00084407);
    const uint32_t brain = rd32(c + character::kBrain);
    if (rd8(c + character::kStateLock) == 0 && rd8(c + character::kLockFlags) == 0 &&
        !(brain != 0 && (rd8(brain + 2) & 0x1) != 0)) {
        g_ecx = c + character::kInput;
        vavodo_call_args(sub_00053170, 0x00084408, {dt_bits});
    }
    if (brain != 0) {
        g_ecx = brain;
        vavodo_call_args(sub_00054450, 0x00084409, {dt_bits});
    }
    if (has(c, game_object::kFlags, game_object::flag::kStepped)) {
        vavodo_vcall(c, character::slot::kRefreshA, 0x0008440A);
        vavodo_vcall(c, character::slot::kRefreshB, 0x0008440B);
    }
    g_ecx = c;
    vavodo_call_args(sub_00086680, 0x0008440C, {dt_bits});
    // Without a probe there is no blast to react to.
    if (rd8(c + kNoBlasts) != 0 || rd8(c + character::kLockFlags) != 0) return Reaction::kNone;
    const uint32_t point = fr.local(kPoint);
    for (uint32_t k = 0; k < 16; k += 4) wr32(point + k, rd32(c + game_object::kPosition + k));
    wrf(point + 8, vavodo_f32(f(point + 8) + f(kProbeLift)));
    wrf(point + 12, vavodo_f32(f(point + 12) + f(kProbeW)));
    const uint32_t kinds = fr.local(kKinds);
    wr32(kinds, 9);
    wr32(kinds + 4, 10);
    wr32(kinds + 8, 0xFFFFFFFF);
    vavodo_call_cdecl(sub_00087B80, 0x0008440D,
                      {c, point, fr.local(kMagnitude), fr.local(kPush), fr.local(kDamage), fr.local(kOrigin), kinds});
    const bool listed = (g_eax & 0xFF) != 0;
    if (!(f(fr.local(kDamage)) > f(kZero))) return Reaction::kNone;
    g_edi = static_cast<uint32_t>(guest_words::truncated(f(fr.local(kDamage)), 0x0008440E));
    if (listed && rd32(c + game_object::kKindCode) != character::role::kTwo && c != rd32(kPlayer) &&
        !has(c, game_object::kFlags, kTargeted))
        return Reaction::kTargeted;
    return Reaction::kPlain;
}

// Steps after the blast reaction: operation +0x58, the object pass, burn
// damage, the render record and the sweep record of a holding character.
void after_blast_reaction(uint32_t c) {
    vavodo_vcall(c, character::slot::kRefresh, 0x0008440F);
    if (rd8(c + character::kLockFlags) == 0) {
        vavodo_call_cdecl(sub_0008F0A0, 0x00084410, {c, c + game_object::kPosition});
        if (rd8(c + character::kBurning) != 0) {
            const uint32_t rec = type_record(c, 0x00084411);
            if (rec != 0 && f(c + character::kBurnTickTime) + f(rec + kBurnInterval) < f(kClock)) {
                vavodo_vcall_args(c, character::slot::kDamage, 0x00084412, {rd32(rec + kBurnDamage), 0});
                wr32(c + character::kBurnTickTime, rd32(kClock));
            }
        }
    }
    const uint32_t index = rd32(c + character::kRenderRecordIndex);
    if (index != 0xFFFFFFFF) {
        const uint32_t p = c + game_object::kPosition;
        vavodo_call_cdecl(sub_00023260, 0x00084413, {index, rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12)});
    }
    const uint32_t parent = rd32(c + game_object::kHolder);
    if (parent != 0 && has(parent, game_object::kClassFlags, game_object::class_flag::kCharacter)) {
        vavodo_vcall(parent, kSlotSweep, 0x00084414);
        const uint32_t sweep = g_eax;
        g_ecx = c + character::kSweep;
        vavodo_call_args(sub_0007FEC0, 0x00084415, {sweep});
    }
}

}  // namespace

// ecx character; (f32 dt): one frame of the character; pops 4.
//
// Entry 0x000848DB, the targeted blast reaction: esi the character, edi the
// amount; ebp the update's frame (its locals hold the probe's magnitude,
// push and origin), the saved ebx, esi and edi below them, dt at ebp + 8.
static void body_000843F0(int at) {
    vavodo_frame fr = {{VAVODO_SAVE_EBX, VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END}, kLocalBytes, 0, 0, 0, 0};
    switch (at) {
    case 0: break;
    case 1: vavodo_frame_adopt(&fr); goto targeted;
    }
    vavodo_frame_enter(&fr);
    g_esi = g_ecx;
    switch (to_blast_reaction(fr, rd32(fr.ebp + 8))) {
    case Reaction::kEnd: goto leave;
    case Reaction::kNone: goto rest;
    case Reaction::kPlain:
        g_ecx = g_esi;
        vavodo_call_args(sub_000832F0, 0x0008490D,
                         {g_edi, rd32(fr.local(kMagnitude)), fr.local(kPush), 0});
        goto rest;
    case Reaction::kTargeted: break;
    }
    VAVODO_LABEL(0x000848DB);
targeted:
    g_ecx = g_esi;
    vavodo_call_args(sub_000834B0, 0x000848EE,
                     {g_edi, rd32(fr.local(kMagnitude)), fr.local(kPush), fr.local(kOrigin), 0});
rest:
    after_blast_reaction(g_esi);
leave:
    vavodo_frame_leave(&fr, 4);
}
void sub_000843F0_gen() { body_000843F0(0); }
void sub_000848DB() { body_000843F0(1); }

// ecx character; (f32 dt): the root motion of its animation (the step
// scaled, the body turned to the heading, a move only beyond the least
// step), or for a hidden acting character the held motion of operation
// +0xC0; bit 0x8 of the flags cleared. pops 4.
void sub_00086680() {
    const uint32_t c = g_ecx;
    const double dt = static_cast<double>(vavodo_argf(0));
    const uint32_t mark = g_esp;
    const uint32_t old_root = vavodo_locals(16, 4), new_root = vavodo_locals(16, 4);
    if (acting(c)) {
        wrf(c + character::kMotionTime, vavodo_f32(f(c + character::kMotionTime) + dt));
        const uint32_t body = rd32(c + character::kBody);
        g_ecx = body;
        vavodo_call_args(sub_00025A80, 0x00086681, {old_root, old_root + 4, old_root + 8});
        const int32_t units = guest_words::truncated(dt * f(kUnitsPerSecond), 0x00086682);
        g_ecx = body;
        vavodo_call_args(sub_00026AE0, 0x00086683, {static_cast<uint32_t>(units)});
        g_ecx = body;
        vavodo_call_args(sub_00025A80, 0x00086684, {new_root, new_root + 4, new_root + 8});
        const double scale = f(c + character::kMotionScale);
        float step[3];
        for (uint32_t i = 0; i < 3; i++) step[i] = vavodo_f32((f(new_root + 4 * i) - f(old_root + 4 * i)) * scale);
        if (rd8(c + character::kLockFlags) == 0) {
            g_ecx = body;
            vavodo_call_args(sub_00025E50, 0x00086685,
                             {guest_words::f32_bits(f(c + game_object::kHeading) + f(kTurnOffset))});
        }
        const double x = step[0], y = step[1], z = step[2];
        if (std::sqrt(x * x + y * y + z * z) > f(kLeastStep)) {
            vavodo_vcall_args(c, character::slot::kSetPosition, 0x00086686,
                              {guest_words::f32_bits(f(old_root) + x), guest_words::f32_bits(f(old_root + 4) + y),
                               guest_words::f32_bits(f(old_root + 8) + z)});
        }
    }
    if (acting(c) && rd8(c + character::kLockFlags) != 0) {
        const uint32_t p = vavodo_locals(16, 4), v = vavodo_locals(16, 4), f1 = vavodo_locals(4, 4),
                       f2 = vavodo_locals(4, 4);
        wr32(f1, 0);
        vavodo_vcall_args(c, character::slot::kHeldMotion, 0x00086687, {p, f1, v, f2});
        vavodo_vcall_args(c, character::slot::kSetPositionVector, 0x00086688, {p});
        vavodo_vcall_args(c, character::slot::kSetOrientationFull, 0x00086689, {rd32(f1), v, rd32(f2)});
    }
    vavodo_locals_release(mark);
    set_bits(c + game_object::kFlags, game_object::flag::kClearedByStep, false);
    vavodo_ret(4);
}
