// The weapon factory of the level load: a weapon object from its placement
// record, linked to up to eighteen level resources by id, then placed.
#include "guest/core/placement.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kWeaponBytes = 1536;
// Weapon words.
const uint32_t kMainModel = 0x584, kSecondModel = 0x594, kSecondWord = 0x5D8, kBucket2 = 0x580, kBucket3 = 0x57C;
const uint32_t kResources0 = 0x598, kModels1 = 0x588, kKindWord = 0x2F8, kFlags = 0x5EC;
const uint32_t kNoSecondWord = 0xFFFFFFFF, kDiffersBit = 0x20;

}  // namespace

// ecx the world-step record; (placement record, key, kind): eax the weapon,
// or 0 when the pool gave nothing; pops 12. The kind used is the record's.
void sub_000F3AC0() {
    const uint32_t world = g_ecx, record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t kind = rd32(record), body = placement::body_of(record);
    auto finish = [](uint32_t result) {
        g_eax = result;
        vavodo_ret(12);
    };

    const uint32_t weapon = placement::allocate_and_construct(kWeaponBytes, sub_0008FD80, 0x000F3AC1);
    if (!weapon) return finish(0);

    auto named = [world](uint32_t bucket, uint32_t id, uint32_t ra) {
        return placement::find_named(world, bucket, id, ra);
    };
    auto resource = [](uint32_t node) { return placement::resource_of_node(node); };

    wr32(weapon + kMainModel, placement::find_in_bucket(world, 1, rd32(body + 24), 0x000F3AC3));
    const uint32_t second = rd32(body + 28);
    wr32(weapon + kSecondModel, named(1, second, 0x000F3AC5));
    if (second && rd32(body + 104) != kNoSecondWord) wr32(weapon + kSecondWord, rd32(body + 104));
    wr32(weapon + kBucket2, named(2, rd32(body + 32), 0x000F3AC7));
    wr32(weapon + kBucket3, named(3, rd32(body + 36), 0x000F3AC9));
    wr32(weapon + kResources0, resource(placement::find_in_bucket(world, 0, rd32(body + 40), 0x000F3ACB)));
    for (uint32_t k = 1; k < 3; k++)
        wr32(weapon + kResources0 + 4 * k, resource(named(0, rd32(body + 40 + 4 * k), 0x000F3ACD + 2 * (k - 1))));
    for (uint32_t k = 0; k < 3; k++)
        wr32(weapon + kModels1 + 4 * k, named(1, rd32(body + 52 + 4 * k), 0x000F3AD1 + 2 * k));
    // The two sets of four go through the weapon's own setters (value, index).
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t value = resource(placement::find_in_bucket(world, 0, rd32(body + 64 + 8 * k), 0x000F3AD7));
        g_ecx = weapon;
        vavodo_call_args(sub_000909F0, 0x000F3AD9, {value, k});
    }
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t value = resource(placement::find_in_bucket(world, 0, rd32(body + 68 + 8 * k), 0x000F3ADA));
        g_ecx = weapon;
        vavodo_call_args(sub_00090A10, 0x000F3ADC, {value, k});
    }

    placement::set_identity(weapon, record, key, kind);
    placement::place_pose(weapon, body, body + 12, 0x000F3ADD);
    placement::place_anchors(weapon, 0x000F3ADF);

    wr32(weapon + kKindWord, rd32(body + 100));
    const uint32_t differs = rd32(body + 96) != rd32(body + 104) ? kDiffersBit : 0;
    wr32(weapon + kFlags, (rd32(weapon + kFlags) & ~kDiffersBit) | differs);
    finish(weapon);
}
