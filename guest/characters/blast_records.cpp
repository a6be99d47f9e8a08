// Blasts: a pool of 32 short-lived points of force made at level start; a
// creation plays the blast's sound and lets a front travel out from the
// point for the kind's lifetime; the per-frame step ages the live ones and
// frees the expired; the probe sums, at a point, what every live blast does
// there (a pulse magnitude, a push and damage), kind 8 setting characters
// alight once per pulse. Kinds come from level data and script commands: a
// kind without a record makes no blast (logged), and a live blast whose
// record is gone expires.
#include <cmath>

#include "guest/characters/character.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kHandedOut = 0x00438388;
constexpr uint32_t kCleared = 0x0043838C;
constexpr uint32_t kFree = 0x004383B8;     // CountedList
constexpr uint32_t kActive = 0x004383CC;
constexpr uint32_t kListHead = 4;
constexpr uint32_t kPool = 32;
constexpr uint32_t kNodeBytes = 16, kRecordBytes = 44;
constexpr uint32_t kNodeNext = 4, kNodeRecord = 12;

// BlastRecord.
constexpr uint32_t kKind = 0x00, kOrigin = 0x04, kLive = 0x14, kSteps = 0x18, kAge = 0x1C, kArrival = 0x24,
                   kSource = 0x28;
// Kind records of data table A.
constexpr uint32_t kDamage = 0x24, kBase = 0x28, kAmplitude = 0x2C, kDecay = 0x30, kSpeed = 0x34, kPush = 0x38,
                   kPulseUnit = 0x3C, kLifetime = 0x40, kRadius = 0x44, kFlags = 0x48;
constexpr uint32_t kSparesSource = 0x1;

constexpr uint32_t kDecayScale = 0x00170334;  // f32 C
constexpr uint32_t kOne = 0x0018AC38;         // f32 C1
constexpr uint32_t kZero = 0x0018AC58;        // f32
constexpr int32_t kFlameKind = 8;
constexpr uint32_t kAlight = 0x10000;         // charFlags: marked by this pulse
constexpr uint32_t kFlameSound = 1939;
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;
constexpr double kLog2E = 1.4426950408889634;

double f(uint32_t a) { return static_cast<double>(rdf(a)); }
uint32_t f32_bits(double x) { return vavodo_bits(vavodo_f32(x)); }

uint32_t kind_record(int32_t kind, uint32_t ra) {
    vavodo_call_cdecl(sub_0006C180, ra, {static_cast<uint32_t>(kind)});
    return g_eax;
}

void reset_record(uint32_t r) {
    wr8(r + kLive, 0);
    wr32(r + kAge, 0);
    wr32(r + kOrigin, 0);
    wr32(r + kOrigin + 4, 0);
    wr32(r + kOrigin + 8, 0);
    wr32(r + kOrigin + 12, kOneBits);
    wr32(r + kKind, 0xFFFFFFFF);
    wr32(r + kSource, 0);
}

void play(uint32_t sound, uint32_t point, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3B90, ra,
                      {sound, kOneBits, 0, rd32(point), rd32(point + 4), rd32(point + 8), rd32(point + 12),
                       kMinusOneBits, 0, 0});
}

// Whether the kind's flags spare the target by its role.
bool spares_role(uint32_t flags, uint32_t target) {
    switch (rd32(target + game_object::kKindCode)) {
    case 1: return (flags & 0x2) != 0;
    case 2: return (flags & 0x4) != 0;
    case 3: return (flags & 0x10) != 0;
    case 23: return (flags & 0x8) != 0;
    default: return false;
    }
}

bool is_character(uint32_t o) {
    return o != 0 && (rd32(o + game_object::kClassFlags) & game_object::class_flag::kCharacter) != 0;
}

// The active nodes, at most the pool's size (a longer list is corrupt).
template <typename Visit>
void walk_active(Visit visit) {
    uint32_t n = rd32(kActive + kListHead);
    for (uint32_t walked = 0; n != 0; walked++) {
        if (walked == kPool) {
            VAVODO_LOG_ONCE("[BLAST] active list longer than %u\n", kPool);
            return;
        }
        const uint32_t next = rd32(n + kNodeNext);
        visit(n);
        n = next;
    }
}
}  // namespace

// (): both lists emptied and 32 entries on the free list; an entry the pool
// refuses is left out; pops 0.
void sub_00087D80() {
    for (uint32_t a : {kHandedOut, kCleared}) wr32(a, 0);
    for (uint32_t i = 0; i < 12; i += 4) {
        wr32(kFree + i, 0);
        wr32(kActive + i, 0);
    }
    for (uint32_t i = 0; i < kPool; i++) {
        vavodo_call_cdecl(sub_000E6B50, 0x00087D81, {kNodeBytes});
        const uint32_t node = g_eax;
        if (node != 0) {
            g_ecx = node;
            vavodo_call(sub_000EB600, 0x00087D82);
        }
        vavodo_call_cdecl(sub_000E6B50, 0x00087D83, {kRecordBytes});
        const uint32_t record = g_eax;
        if (node == 0 || record == 0) {
            VAVODO_LOG_ONCE("[BLAST] the pool refused blast entry %u\n", i);
            continue;
        }
        wr32(node + kNodeRecord, record);
        g_ecx = kFree;
        vavodo_call_args(sub_000D09D0, 0x00087D84, {node});
    }
    vavodo_ret();
}

// (): the level start's way in; pops 0.
void sub_00087E70() { vavodo_jump(sub_00087D80); }

// ecx BlastRecord: reset; eax 0; pops 0.
void sub_000877F0() {
    reset_record(g_ecx);
    g_eax = 0;
    vavodo_ret();
}

// (kind, point, source): a live blast and its sound, unless 32 are live or
// the kind has no record; the caller pops.
void sub_00087CA0() {
    const int32_t kind = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t point = vavodo_arg(1), source = vavodo_arg(2);
    if (static_cast<int32_t>(rd32(kActive)) >= static_cast<int32_t>(kPool)) {
        vavodo_ret();
        return;
    }
    if (kind_record(kind, 0x00087CA1) == 0) {
        VAVODO_LOG_ONCE("[BLAST] no record for kind %d\n", kind);
        vavodo_ret();
        return;
    }
    g_ecx = kFree;
    vavodo_call(sub_000D0990, 0x00087CA2);
    const uint32_t node = g_eax;
    if (node == 0) {
        vavodo_ret();
        return;
    }
    g_ecx = kActive;
    vavodo_call_args(sub_000D09D0, 0x00087CA3, {node});
    wr32(kHandedOut, rd32(kHandedOut) + 1);
    const uint32_t r = rd32(node + kNodeRecord);
    reset_record(r);
    wr32(r + kKind, static_cast<uint32_t>(kind));
    for (uint32_t i = 0; i < 16; i += 4) wr32(r + kOrigin + i, rd32(point + i));
    wr8(r + kLive, 1);
    wr32(r + kSource, source);
    uint32_t sound = 2474;
    if (kind == 1 || kind == 2) {
        vavodo_call(sub_0010011D, 0x00087CA4);
        sound = (kind == 1 ? 2474u : 2477u) + static_cast<uint32_t>(static_cast<int32_t>(g_eax) % 3);
    }
    play(sound, r + kOrigin, 0x00087CA5);
    vavodo_ret();
}

// ecx BlastRecord; (f32 frame time): while live, one step older; past the
// kind's lifetime (or without a record) no longer live; pops 4.
void sub_00087820() {
    const uint32_t r = g_ecx;
    const double dt = vavodo_argf(0);
    if (rd8(r + kLive) != 0) {
        wr32(r + kSteps, rd32(r + kSteps) + 1);
        wrf(r + kAge, vavodo_f32(f(r + kAge) + dt));
        const uint32_t k = kind_record(static_cast<int32_t>(rd32(r + kKind)), 0x00087821);
        if (k == 0 || f(r + kAge) > f(k + kLifetime)) wr8(r + kLive, 0);
    }
    vavodo_ret(4);
}

// Just before sub_00087820: the same step.
void sub_00087818() { vavodo_jump(sub_00087820); }

// (f32 frame time): every active blast aged; the expired back on the free
// list; the caller pops.
void sub_00087E00() {
    const uint32_t dt = vavodo_arg(0);
    walk_active([&](uint32_t n) {
        const uint32_t r = rd32(n + kNodeRecord);
        g_ecx = r;
        vavodo_call_args(sub_00087820, 0x00087E01, {dt});
        if (rd8(r + kLive) != 0 || static_cast<int32_t>(rd32(kActive)) <= 0) return;
        g_ecx = kActive;
        vavodo_call_args(sub_000D0970, 0x00087E02, {n});
        if (g_eax == 0) return;
        g_ecx = kActive;
        vavodo_call_args(sub_000D0AB0, 0x00087E03, {n});
        g_ecx = kFree;
        vavodo_call_args(sub_000D09D0, 0x00087E04, {n});
        wr32(kHandedOut, rd32(kHandedOut) - 1);
    });
    vavodo_ret();
}

// ecx BlastRecord; (target, point, magnitude out, push out, damage out):
// what the blast does at the point while its pulse passes there; kind 8
// sets a character alight once per pulse; pops 20.
void sub_00087860() {
    const uint32_t r = g_ecx, target = vavodo_arg(0), point = vavodo_arg(1);
    const uint32_t magnitude_out = vavodo_arg(2), push_out = vavodo_arg(3), damage_out = vavodo_arg(4);
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(32, 4), scaled = d + 16;
    for (uint32_t i = 0; i < 16; i += 4) wr32(d + i, f32_bits(f(point + i) - f(r + kOrigin + i)));
    const double dist = std::sqrt(f(d) * f(d) + f(d + 4) * f(d + 4) + f(d + 8) * f(d + 8));
    const int32_t kind = static_cast<int32_t>(rd32(r + kKind));
    const uint32_t k = kind_record(kind, 0x00087861);
    const uint32_t source = rd32(r + kSource);
    const bool spared = k == 0 || (source != 0 && (rd32(k + kFlags) & kSparesSource) && target == source) ||
                        (target != 0 && spares_role(rd32(k + kFlags), target));
    if (spared) {
        vavodo_locals_release(mark);
        vavodo_ret(20);
        return;
    }
    const double arrival = dist / f(k + kSpeed);
    wrf(r + kArrival, vavodo_f32(arrival));
    const double age = f(r + kAge);
    const bool flame_target = kind == kFlameKind && is_character(target);
    if (age < f(r + kArrival) || age > f(r + kArrival) + f(k + kLifetime)) {
        wr32(magnitude_out, 0);
        wr32(push_out, 0);
        wr32(push_out + 4, 0);
        wr32(push_out + 8, 0);
        wr32(push_out + 12, kOneBits);
        wr32(damage_out, 0);
        if (flame_target) wr32(target + character::kCharFlags, rd32(target + character::kCharFlags) & ~kAlight);
        vavodo_locals_release(mark);
        vavodo_ret(20);
        return;
    }
    const double t = (age - f(r + kArrival)) / f(k + kPulseUnit);
    const double u = rc_exp2(f(kDecayScale) * f(k + kDecay) * t * kLog2E);
    const double one = f(kOne);
    const float magnitude = vavodo_f32(f(k + kBase) + f(k + kAmplitude) * (one - t) * u);
    wrf(magnitude_out, magnitude);
    g_ecx = d;
    vavodo_call_args(sub_0001D7B0, 0x00087862, {scaled, vavodo_bits(vavodo_f32(dist))});
    vavodo_call_cdecl(sub_0001CBD0, 0x00087863,
                      {push_out, f32_bits(f(k + kPush) * static_cast<double>(magnitude)), scaled});
    const double rd = f(k + kRadius);
    const double damage =
        f(k + kDamage) * (static_cast<double>(magnitude) / f(k + kAmplitude)) * (one - (dist < rd ? dist : rd) / rd);
    wrf(damage_out, vavodo_f32(damage));
    if (f(damage_out) > f(kZero) && flame_target && (rd32(target + character::kCharFlags) & kAlight) == 0) {
        wr32(target + character::kCharFlags, rd32(target + character::kCharFlags) | kAlight);
        g_ecx = target;
        vavodo_call(sub_000825C0, 0x00087864);
        play(kFlameSound, target + game_object::kPosition, 0x00087865);
    }
    vavodo_locals_release(mark);
    vavodo_ret(20);
}

// (target, point, magnitude out, push out, damage out, origin out, kind
// list or 0): the sums over all live blasts; al 1 when a listed kind did
// damage (its origin in origin out, the last such in list order); the
// caller pops.
void sub_00087B80() {
    const uint32_t target = vavodo_arg(0), point = vavodo_arg(1), magnitude_out = vavodo_arg(2);
    const uint32_t push_out = vavodo_arg(3), damage_out = vavodo_arg(4), origin_out = vavodo_arg(5);
    const uint32_t kinds = vavodo_arg(6);
    wr32(magnitude_out, 0);
    wr32(push_out, 0);
    wr32(push_out + 4, 0);
    wr32(push_out + 8, 0);
    wr32(push_out + 12, kOneBits);
    wr32(damage_out, 0);
    uint8_t flag = 0;
    const uint32_t mark = g_esp;
    const uint32_t one = vavodo_locals(24, 4), push = one + 8;
    walk_active([&](uint32_t n) {
        const uint32_t r = rd32(n + kNodeRecord);
        for (uint32_t i = 0; i < 24; i += 4) wr32(one + i, 0);
        g_ecx = r;
        vavodo_call_args(sub_00087860, 0x00087B81, {target, point, one, push, one + 4});
        if (kinds != 0 && f(one + 4) > f(kZero)) {
            for (uint32_t i = 0; i < kPool * 4; i += 4) {
                const int32_t listed = static_cast<int32_t>(rd32(kinds + i));
                if (listed == -1) break;
                if (listed == static_cast<int32_t>(rd32(r + kKind))) {
                    for (uint32_t c = 0; c < 16; c += 4) wr32(origin_out + c, rd32(r + kOrigin + c));
                    flag = 1;
                    break;
                }
            }
        }
        wrf(magnitude_out, vavodo_f32(f(magnitude_out) + f(one)));
        for (uint32_t c = 0; c < 16; c += 4) wrf(push_out + c, vavodo_f32(f(push_out + c) + f(push + c)));
        wrf(damage_out, vavodo_f32(f(damage_out) + f(one + 4)));
    });
    vavodo_locals_release(mark);
    g_eax = flag;
    vavodo_ret();
}
