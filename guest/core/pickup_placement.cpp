// The pickup factory of the level load. A table record fills the level's
// pickup type tables and makes the template pickup of the pickup list; a
// placed record makes one pickup in the world's pickup bucket.
#include "guest/core/placement.h"
#include "runtime/vavodo.h"

namespace {

using placement::find_named;
using placement::resource_of_node;
using placement::set_table_entry;

const uint32_t kPickupBytes = 1088, kPickupRole = 14;
const uint32_t kCount = 128, kLink = 16;
const uint32_t kEntryBytes = 20;

}  // namespace

// ecx the world-step record; (placement record, key): eax the pickup, or 0
// when the pool gave nothing; pops 8.
void sub_000F4380_gen() {
    const uint32_t world = g_ecx, record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t body = placement::body_of(record);
    const bool table = rd32(body) != 0;
    auto finish = [](uint32_t result) {
        g_eax = result;
        vavodo_ret(8);
    };

    uint32_t argument = rd32(body + 28);
    if (table) {
        const uint32_t count = rd32(body + 4);
        uint32_t i = 0;
        for (; i < count; i++) {
            const uint32_t entry = body + 8 + kEntryBytes * i;
            set_table_entry(sub_0008EF10, i, find_named(world, 1, rd32(entry), 0x000F4381), 0x000F4383);
            set_table_entry(sub_0008EF30, i, find_named(world, 2, rd32(entry + 8), 0x000F4384), 0x000F4386);
            set_table_entry(sub_0008EF50, i, find_named(world, 3, rd32(entry + 12), 0x000F4387), 0x000F4389);
            set_table_entry(sub_0008EF70, i, resource_of_node(find_named(world, 0, rd32(entry + 16), 0x000F438A)),
                            0x000F438C);
            set_table_entry(sub_0008EF90, i, rd32(entry + 4), 0x000F438D);
        }
        // The template is made with the number of types.
        argument = i;
    }

    const uint32_t pickup = placement::allocate(kPickupBytes, 0x000F438E);
    if (!pickup) return finish(0);
    g_ecx = pickup;
    vavodo_call_args(sub_0008F3A0, 0x000F438F, {argument});

    placement::set_identity(pickup, record, key, kPickupRole);
    if (table) {
        // A template is never placed in the world: its position and
        // orientation are the origin and no turn.
        placement::place(pickup, placement::kPositionSlot, 0, 0, 0, 0x000F4390);
        placement::place(pickup, placement::kOrientationSlot, 0, 0, 0, 0x000F4391);
    } else {
        placement::place_pose(pickup, body + 4, body + 16, 0x000F4390);
    }
    placement::place_anchors(pickup, 0x000F4392);

    if (table) {
        vavodo_call_cdecl(sub_0008F060, 0x000F4394, {pickup});
        return finish(pickup);
    }
    // At the head of the main database's pickup bucket, then in its id table
    // and given a world record.
    const uint32_t head = rd32(world + 4 * kPickupRole);
    g_ecx = pickup + kLink;
    vavodo_call_args(sub_00097AD0, 0x000F4395, {head ? head + kLink : 0});
    wr16(world + kCount, static_cast<uint16_t>(rd16(world + kCount) + 1));
    wr32(world + 4 * kPickupRole, pickup);
    g_ecx = world;
    vavodo_call_args(sub_00019770, 0x000F4396, {pickup});
    vavodo_call_cdecl(sub_00042ED0, 0x000F4397, {pickup});
    finish(pickup);
}
