// The life of a projectile's slot: the level reset, the slots made at level
// load, activation with eviction of the oldest flight, registration of a
// launched projectile in the world and the object database, removal, and
// the per-frame clock and walk of the active list.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

void list_append(uint32_t list, uint32_t node, uint32_t return_address) {
    g_ecx = list;
    vavodo_call_args(sub_000D09D0, return_address, {node});
}

}  // namespace

// The level reset: both lists, the balance, the clock and the two script
// bytes; the slots themselves are left as they are.
void sub_000D4100() {
    wr32(kBalance, 0);
    for (uint32_t list : {kFreeList, kActiveList}) {
        wr32(list + kListCount, 0);
        wr32(list + kListHead, 0);
        wr32(list + kListTail, 0);
    }
    wr32(kClock, 0);
    wr8(kScriptFlag, 0);
    wr8(kScriptByte, 0);
    g_eax = 0;
    vavodo_ret();
}

// (projectile): a slot for it at the tail of the free list; nothing when the
// projectile is 0 or the pool has no memory.
void sub_000D4140() {
    const uint32_t object = vavodo_arg(0);
    if (object == 0) return vavodo_ret();
    vavodo_call_cdecl(sub_000E6B50, 0x000D4141, {slot::kBytes});
    const uint32_t node = g_eax;
    if (node == 0) return vavodo_ret();
    g_ecx = node;
    vavodo_call(sub_000EB600, 0x000D4142);
    wr32(node + slot::kObject, object);
    list_append(kFreeList, node, 0x000D4143);
    vavodo_ret();
}

// (projectile): kind code, trail effect, bucket 17 of the object database,
// a world record and the projectiles' world area. eax 0 when the type has
// no record.
void sub_000D4180() {
    const uint32_t p = vavodo_arg(0);
    wr32(p + game_object::kKindCode, kKind);
    vavodo_call_cdecl(sub_0006D690, 0x000D4181, {rd32(p + kType)});
    const uint32_t record = g_eax;
    if (record == 0) return vavodo_ret();
    const uint32_t trail = rd32(record + type_record::kTrail);
    if (static_cast<int32_t>(trail) >= 0) {
        const uint32_t mark = g_esp;
        const uint32_t quaternion = vavodo_locals(16, 4);
        wr32(quaternion + 0, vavodo_bits(0.0f));
        wr32(quaternion + 4, vavodo_bits(0.0f));
        wr32(quaternion + 8, vavodo_bits(0.0f));
        wr32(quaternion + 12, vavodo_bits(1.0f));
        vavodo_call_cdecl(sub_0008E470, 0x000D4182, {trail, p + game_object::kPosition, quaternion, vavodo_bits(5.0f)});
        vavodo_locals_release(mark);
        wr32(p + kTrail, g_eax);
    }
    wr32(p + game_object::kFlags, rd32(p + game_object::kFlags) & ~game_object::flag::kActivePass);
    const uint32_t db = rd32(kDatabase);
    const uint32_t bucket = db + kDbBucketHeads + 4 * kBucket;
    const uint32_t head = rd32(bucket);
    g_ecx = p + game_object::kRegistryLink;
    vavodo_call_args(sub_00097AD0, 0x000D4183, {head != 0 ? head + kObjLink : 0});
    wr16(db + kDbCount, static_cast<uint16_t>(rd16(db + kDbCount) + 1));
    wr32(bucket, p);
    g_ecx = db;
    vavodo_call_args(sub_00019770, 0x000D4184, {p});
    vavodo_call_cdecl(sub_00042ED0, 0x000D4185, {p});
    vavodo_call_cdecl(sub_00044620, 0x000D4186, {0});
    const uint32_t area = g_eax;
    g_ecx = p;
    vavodo_call_args(sub_00097920, 0x000D4187, {area, 0});
    vavodo_ret();
}

// (slot): stops the trail, tells a returning projectile's owner, takes the
// projectile out of the database and the world, moves an active slot back
// to the free list and makes a holding owner let go.
void sub_000D4260() {
    const uint32_t s = vavodo_arg(0);
    const uint32_t p = rd32(s + slot::kObject);
    vavodo_call_cdecl(sub_0008E1B0, 0x000D4261, {rd32(p + kTrail), 1});
    if (static_cast<int32_t>(rd32(p + kType)) == kTypeReturning) {
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7160, 0x000D4262,
                         {rd32(p + game_object::kHolder), rd32(p + game_object::kPosition),
                          rd32(p + game_object::kPosition + 4), rd32(p + game_object::kPosition + 8)});
    }
    g_ecx = rd32(kDatabase);
    vavodo_call_args(sub_000198D0, 0x000D4263, {p, kBucket});
    vavodo_call_cdecl(sub_000430A0, 0x000D4264, {p});
    if (static_cast<int32_t>(rd32(kActiveList + kListCount)) > 0) {
        g_ecx = kActiveList;
        vavodo_call_args(sub_000D0970, 0x000D4265, {s});
        if (g_eax != 0) {
            g_ecx = kActiveList;
            vavodo_call_args(sub_000D0AB0, 0x000D4266, {s});
            list_append(kFreeList, s, 0x000D4267);
            wr32(kBalance, rd32(kBalance) - 1);
        }
    }
    const uint32_t owner = rd32(p + game_object::kHolder);
    if (owner != 0 && (rd32(owner + game_object::kClassFlags) & game_object::class_flag::kCharacterBase) != 0) {
        g_ecx = owner;
        vavodo_call_args(sub_000860C0, 0x000D4268, {p});
        g_ecx = p;
        vavodo_call(sub_00097950, 0x000D4269);
    }
    vavodo_ret();
}

// A slot taken from the free list onto the active list, the oldest flight
// evicted first when 32 fly; eax the slot, 0 when none could be taken.
void sub_000D4330() {
    if (static_cast<int32_t>(rd32(kActiveList + kListCount)) >= static_cast<int32_t>(kMaxActive)) {
        float oldest = rdf(kEvictStart);
        uint32_t pick = 0;
        for (uint32_t s = rd32(kActiveList + kListHead); s != 0; s = rd32(s + slot::kNext)) {
            const float t = rdf(s + slot::kTime);
            if (t < oldest) {  // a NaN never wins
                oldest = t;
                pick = s;
            }
        }
        if (pick == 0) {
            g_eax = 0;
            return vavodo_ret();
        }
        vavodo_call_cdecl(sub_000D4260, 0x000D4331, {pick});
    }
    g_ecx = kFreeList;
    vavodo_call(sub_000D0990, 0x000D4332);
    const uint32_t s = g_eax;
    if (s == 0) return vavodo_ret();
    list_append(kActiveList, s, 0x000D4333);
    if (const uint32_t p = rd32(s + slot::kObject)) vavodo_vcall(p, 0x00, 0x000D4334);
    wr32(kBalance, rd32(kBalance) + 1);
    g_eax = s;
    vavodo_ret();
}

// Every active projectile removed, head first.
void sub_000D43B0() {
    while (const uint32_t head = rd32(kActiveList + kListHead)) vavodo_call_cdecl(sub_000D4260, 0x000D43B1, {head});
    g_eax = 0;
    vavodo_ret();
}

// (frame time): the projectile clock advanced; each active slot removed when
// its projectile is dead, else the projectile's world view brought up to
// date. The next slot is read before the current one is handled.
void sub_000D43E0() {
    const uint32_t dt_slot = g_esp + 4;
    wrf(kClock, rdf(kClock) + vavodo_argf(0));
    for (uint32_t s = rd32(kActiveList + kListHead); s != 0;) {
        const uint32_t next = rd32(s + slot::kNext);
        const uint32_t p = rd32(s + slot::kObject);
        if (rd8(p + kDead) != 0) {
            vavodo_call_cdecl(sub_000D4260, 0x000D43E1, {s});
        } else {
            vavodo_call_cdecl(sub_00042F40, 0x000D43E2, {p, dt_slot, 0});
            vavodo_call_cdecl(sub_000434B0, 0x000D43E3, {rd8(p + game_object::kArea)});
            vavodo_vcall_args(p, 0x38, 0x000D43E4, {g_eax & 0xFF});
        }
        s = next;
    }
    g_eax = 0;
    vavodo_ret();
}
