// The Entity class: its constructor over the scene-object base, the kind
// and weapon records from the data tables, the hit flags, damage with its
// health floor and death proxy, the death effects, drops, the health
// restore, the base message handler, the placement initialiser and the
// bounds and kind-byte queries. Kind and weapon ids come from level records
// and script commands: an id without a record changes only the id field.
#include "guest/weapons/entity.h"

#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace entity;

namespace {
const uint32_t kOneBits = 0x3F800000;       // 1.0f
const uint32_t kMinusOneBits = 0xBF800000;  // -1.0f
const uint32_t kEightyBits = 0x42A00000;    // 80.0f
const uint32_t kFltMaxBits = 0x7F7FFFFF;

const uint32_t kMessageDied = 22;
const uint32_t kMessageDeath = 2;
const uint32_t kProxyValue = 1;

// The data table B record of `id`, 0 when there is none.
uint32_t kind_record_of(int32_t id, uint32_t ra) {
    vavodo_call_cdecl(sub_0006CAB0, ra, {static_cast<uint32_t>(id)});
    return g_eax;
}

// (b1..b5 as their low bytes): the hit flags word; b4 unused.
uint32_t hit_flags(uint32_t b1, uint32_t b2, uint32_t b3, uint32_t b5) {
    uint32_t flags = (b1 & 0xFF) ? (hit_flag::kB1 | hit_flag::kB3 | hit_flag::kB5) : 0;
    flags = (b2 & 0xFF) ? (flags | hit_flag::kB2) : (flags & ~hit_flag::kB2);
    flags = (b3 & 0xFF) ? (flags | hit_flag::kB3) : (flags & ~hit_flag::kB3);
    flags = (b5 & 0xFF) ? (flags | hit_flag::kB5) : (flags & ~hit_flag::kB5);
    return flags;
}

void post(uint32_t type, uint32_t recipient, uint32_t ra) {
    g_ecx = kMessageQueue;
    vavodo_call_args(sub_000C7030, ra, {type, recipient, 0, 0});
}

int32_t health_of(uint32_t e) { return static_cast<int32_t>(rd32(e + kHealth)); }
void set_health(uint32_t e, int32_t h) { wr32(e + kHealth, static_cast<uint32_t>(h)); }
}  // namespace

// ecx the object's memory: the scene-object base, then the Entity defaults;
// eax this; pops 0.
void sub_0008CF70_gen() {
    const uint32_t e = g_ecx;
    vavodo_call(sub_000DE660, 0x0008CF71);
    wr32(e + game_object::kVtable, kVtable);
    wr32(e + game_object::kClassFlags, rd32(e + game_object::kClassFlags) | game_object::class_flag::kEntity);
    wr32(e + kFarLimit, kFltMaxBits);
    wr32(e + kCleared2C4, 0);
    wr32(e + kCleared2C8, 0);
    game_object::store_point(e + kBoundsMin, 0, 0, 0);
    game_object::store_point(e + kBoundsMax, 0, 0, 0);
    wr32(e + kTypeId, static_cast<uint32_t>(kNoId));
    wr32(e + kWeaponId, static_cast<uint32_t>(kNoId));
    wr32(e + kDropKind, static_cast<uint32_t>(kNoDrop));
    wr32(e + kHealth, 1);
    wr32(e + kMaxHealth, 1);
    wr32(e + kKindB8, kEightyBits);
    wr32(e + kKindBC, kOneBits);
    wr32(e + kKindC0, 0);
    wr32(e + kWeapon24, 1);
    wr32(e + kWord378, 1);
    wr32(e + kCleared394, 0);
    wr32(e + kFactor398, kOneBits);
    wr32(e + kCleared39C, 0);
    wr32(e + kFactor3A0, kOneBits);
    wr32(e + kHitFlags, 0);
    wr32(e + kCleared3B0, 0);
    wr32(e + kRunningAction, 0);
    wr8(e + kReadyForRespawn, 0);
    wr8(e + kNoBlastProbe, 0);
    wr32(e + kCleared3BC, 0);
    wr32(e + kDeathProxy, 0);
    g_eax = e;
    vavodo_ret();
}

// ecx entity; (kind id): the id, and for a known kind its record's fields;
// pops 4.
void sub_0008C850_gen() {
    const uint32_t e = g_ecx;
    const int32_t id = static_cast<int32_t>(vavodo_arg(0));
    wr32(e + kTypeId, static_cast<uint32_t>(id));
    if (id == kNoId) {
        vavodo_ret(4);
        return;
    }
    const uint32_t r = kind_record_of(id, 0x0008C851);
    if (r == 0) {
        VAVODO_LOG_ONCE("[ENTITY] no record for kind %d\n", id);
        vavodo_ret(4);
        return;
    }
    const uint32_t health = rd32(r + kind_record::kHealth);
    wr32(e + kHealth, health);
    wr32(e + kMaxHealth, health);
    const uint16_t ammo = rd16(r + kind_record::kAmmo);
    wr16(e + kAmmo, ammo);
    wr16(e + kMaxAmmo, ammo);
    for (uint32_t i = 0; i < 15 * 4; i += 4) wr32(e + kKindWords + i, rd32(r + 0xC8 + i));
    wr8(e + kKindBytes, rd8(r + 0x104));
    wr8(e + kKindBytes + 1, rd8(r + 0x105));
    wr32(e + kAngleA, rd32(r + 0x108));
    wrf(e + kCosAngleA, vavodo_f32(rc_cos(rdf(e + kAngleA))));
    wr32(e + kAngleB, rd32(r + 0x10C));
    wrf(e + kCosAngleB, vavodo_f32(rc_cos(rdf(e + kAngleB))));
    wr32(e + kKind110, rd32(r + 0x110));
    wr32(e + kKind114, rd32(r + 0x114));
    wr32(e + kSceneExtent, rd32(r + 0x9C));
    wr32(e + kKindB8, rd32(r + 0xB8));
    wr32(e + kKindC0, rd32(r + 0xC0));
    wr32(e + kKindBC, rd32(r + 0xBC));
    wr32(e + kKindC4, rd32(r + 0xC4));
    wr32(e + kKind134, rd32(r + 0x134));
    const uint32_t b = r + kind_record::kHitFlagBytes;
    wr32(e + kHitFlags, hit_flags(rd8(b), rd8(b + 1), rd8(b + 2), rd8(b + 4)));
    wr32(e + kKind158, rd32(r + 0x158));
    wr32(e + kKind15C, rd32(r + 0x15C));
    wr32(e + kSceneTuning, rd32(r + 0x160));
    vavodo_ret(4);
}

// ecx entity; (weapon id): the id, and for a known weapon its record's
// health and words; pops 4.
void sub_0008CA60_gen() {
    const uint32_t e = g_ecx;
    const int32_t id = static_cast<int32_t>(vavodo_arg(0));
    wr32(e + kWeaponId, static_cast<uint32_t>(id));
    if (id != kNoId) {
        vavodo_call_cdecl(sub_0006DD70, 0x0008CA61, {static_cast<uint32_t>(id)});
        const uint32_t r = g_eax;
        if (r == 0) {
            VAVODO_LOG_ONCE("[ENTITY] no record for weapon %d\n", id);
        } else {
            const uint32_t health = rd32(r + weapon_record::kHealth);
            wr32(e + kHealth, health);
            wr32(e + kMaxHealth, health);
            wr32(e + kWeapon24, rd32(r + weapon_record::kWord24));
            for (uint32_t i = 0; i < 6 * 4; i += 4) wr32(e + kWeaponWords + i, rd32(r + weapon_record::kWords + i));
        }
    }
    vavodo_ret(4);
}

// ecx entity; (b1, b2, b3, b4, b5): the hit flags; eax the new word; pops 20.
void sub_0008C7D0() {
    const uint32_t flags = hit_flags(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(4));
    wr32(g_ecx + kHitFlags, flags);
    g_eax = flags;
    vavodo_ret(20);
}

// ecx entity; (damage, kind): eax the health after the hit; pops 8.
void sub_0008C6B0() {
    const uint32_t e = g_ecx;
    const int32_t damage = static_cast<int32_t>(vavodo_arg(0));
    if (health_of(e) <= 0) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    int32_t health = static_cast<int32_t>(static_cast<uint32_t>(health_of(e)) - static_cast<uint32_t>(damage));
    set_health(e, health);
    if (rd32(e + game_object::kFlags) & 0x4) {
        vavodo_vcall(e, game_object::slot::kMaxHealth, 0x0008C6B1);
        const int32_t max = static_cast<int32_t>(g_eax);
        vavodo_fpush(static_cast<double>(max) * rdf(kHealthFloorFraction));
        vavodo_call(sub_000FF7BC, 0x0008C6B2);
        const int32_t floor = static_cast<int32_t>(g_eax);
        if (health < floor) {
            set_health(e, floor);
            g_eax = static_cast<uint32_t>(floor);
            vavodo_ret(8);
            return;
        }
    }
    const uint32_t proxy = rd32(e + kDeathProxy);
    if (proxy != 0 && health <= 0) {
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7100, 0x0008C6B3, {proxy, kProxyValue});
        set_health(e, 1);
        g_eax = 1;
        vavodo_ret(8);
        return;
    }
    if (health <= 0) {
        if (rd32(e + game_object::kClassFlags) & game_object::class_flag::kCharacter) {
            wr32(e + game_object::kFlags, rd32(e + game_object::kFlags) & ~0x20u);
            g_ecx = e + kInput;
            vavodo_call_args(sub_00053090, 0x0008C6B4, {1});
            g_ecx = rd32(e + kBrain) + 0x20;
            vavodo_call_args(sub_00055C70, 0x0008C6B5, {1});
        } else {
            vavodo_vcall(e, game_object::slot::kDie, 0x0008C6B6);
        }
        health = 0;
        set_health(e, 0);
        const bool quiet = rd32(e + game_object::kKindCode) == 3 && (rd32(e + kCharFlags) & 0x2000);
        if (!quiet) post(kMessageDied, e, 0x0008C6B7);
    }
    g_eax = static_cast<uint32_t>(health);
    vavodo_ret(8);
}

// ecx entity: the death effects of its kind and message 2, unless bit 0x1
// or 0x4 of its flags holds them back; pops 0.
void sub_0008C5A0() {
    const uint32_t e = g_ecx;
    if ((rd8(e + game_object::kFlags) & 0x1) || (rd32(e + game_object::kFlags) & 0x4)) {
        vavodo_ret();
        return;
    }
    set_health(e, 0);
    const int32_t kind = static_cast<int32_t>(rd32(e + kTypeId));
    if (kind != kNoId) {
        const uint32_t r = kind_record_of(kind, 0x0008C5A1);
        if (r == 0) {
            VAVODO_LOG_ONCE("[ENTITY] no record for kind %d\n", kind);
        } else {
            const uint32_t position = e + game_object::kPosition;
            const int32_t effect = static_cast<int32_t>(rd32(r + kind_record::kDeathEffect));
            if (effect >= 0)
                vavodo_call_cdecl(sub_0008E470, 0x0008C5A2,
                                  {static_cast<uint32_t>(effect), position, e + game_object::kAngles, kMinusOneBits});
            const int32_t sound = static_cast<int32_t>(rd32(r + kind_record::kDeathSound));
            if (sound >= 0)
                vavodo_call_cdecl(sub_000C3B90, 0x0008C5A3,
                                  {static_cast<uint32_t>(sound), kOneBits, 0, rd32(position), rd32(position + 4),
                                   rd32(position + 8), rd32(position + 12), kMinusOneBits, 0, 0});
            const int32_t debris = static_cast<int32_t>(rd32(r + kind_record::kDebrisKind));
            if (debris != -1)
                vavodo_call_cdecl(sub_00087CA0, 0x0008C5A4, {static_cast<uint32_t>(debris), position, e});
        }
    }
    post(kMessageDeath, e, 0x0008C5A5);
    vavodo_ret();
}

// ecx entity: drops its item when drops are on; kinds 10..13 are chosen by
// the hero's progress first; pops 0.
void sub_0008CAD0() {
    const uint32_t e = g_ecx;
    if (rd8(kDropsEnabled) == 0) {
        vavodo_ret();
        return;
    }
    int32_t kind = static_cast<int32_t>(rd32(e + kDropKind));
    if (kind >= 10 && kind <= 13) {
        vavodo_call(sub_00098EE0, 0x0008CAD1);
        g_ecx = g_eax;
        vavodo_call_args(sub_0009D4C0, 0x0008CAD2, {static_cast<uint32_t>(kind)});
        kind = static_cast<int32_t>(g_eax);
    }
    if (kind != -1 && kind != kNoDrop) {
        const uint32_t position = e + game_object::kPosition;
        vavodo_call_cdecl(sub_0008F2E0, 0x0008CAD3, {position, position, static_cast<uint32_t>(kind)});
    }
    vavodo_ret();
}

// ecx entity: slot +0x9C with the result of slot +0xA4; its eax; pops 0.
void sub_0008C690() {
    const uint32_t e = g_ecx;
    vavodo_vcall(e, game_object::slot::kMaxHealth, 0x0008C691);
    vavodo_vcall_args(e, game_object::slot::kSetHealth, 0x0008C692, {g_eax});
    vavodo_ret();
}

// ecx entity; (type, message): types 52 to 54 handled here, then (but for a
// second 52) the script-machine event filter; eax its answer; pops 8.
void sub_0008C4A0() {
    const uint32_t e = g_ecx, type = vavodo_arg(0), message = vavodo_arg(1);
    switch (type & 0xFFFF) {
    case 52: {
        const uint32_t running = rd32(e + kRunningAction);
        if (running != 0) {
            g_eax = running;
            vavodo_ret(8);
            return;
        }
        const uint32_t handler = rd32(kKind29Handler);
        wr32(e + kRunningAction, handler);
        g_ecx = handler;
        vavodo_call_args(sub_000B8D50, 0x0008C4A1,
                         {rd32(message + 4), e, rd32(message + 0x14), rd32(message + 0x18), rd32(message + 0x1C)});
        break;
    }
    case 53: {
        const uint32_t running = rd32(e + kRunningAction);
        if (running != 0) {
            g_ecx = running;
            vavodo_call_args(sub_000C7970, 0x0008C4A2, {e});
            wr32(e + kRunningAction, 0);
        }
        break;
    }
    case 54:
        vavodo_vcall_args(e, game_object::slot::kDamage, 0x0008C4A3, {rd32(message + 0x14), 0});
        break;
    default:
        break;
    }
    g_ecx = e;
    vavodo_call_args(sub_000922A0, 0x0008C4A4, {type, message});
    vavodo_ret(8);
}

// ecx entity: its zone index, then the scene-object placement, whose eax is
// the answer; pops 0.
void sub_0008C470() {
    const uint32_t e = g_ecx;
    g_ecx = kZoneTable;
    vavodo_call_args(sub_0005CBD0, 0x0008C471, {e + game_object::kPosition});
    wr32(e + kZoneIndex, g_eax);
    g_ecx = e;
    vavodo_jump(sub_000DD650);
}

namespace {
void copy_bounds(uint32_t from) {
    const uint32_t out = vavodo_arg(0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(out + i, rd32(g_ecx + from + i));
    g_eax = out;
    vavodo_ret(4);
}
}  // namespace

// ecx entity; (out): the bounds minimum; eax out; pops 4.
void sub_0008CEF0_gen() { copy_bounds(kBoundsMin); }

// ecx entity; (out): the bounds maximum; eax out; pops 4.
void sub_0008CF20_gen() { copy_bounds(kBoundsMax); }

// ecx entity: al the flag byte of its kind record, 0 without one; pops 0.
void sub_0008CF50_gen() {
    const int32_t kind = static_cast<int32_t>(rd32(g_ecx + kTypeId));
    const uint32_t r = kind_record_of(kind, 0x0008CF51);
    if (r == 0) {
        VAVODO_LOG_ONCE("[ENTITY] no record for kind %d\n", kind);
        g_eax = 0;
    } else {
        g_eax = rd8(r + kind_record::kFlagsByte);
    }
    vavodo_ret();
}
