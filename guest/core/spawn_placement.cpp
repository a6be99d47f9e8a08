// Four factories of the level load: the projectile emitter with the level's
// projectile type tables, the spawner, an actor with a list of linked
// resources, and an instance placed by a matrix.
#include "guest/core/placement.h"
#include "runtime/vavodo.h"

namespace {

using placement::find_named;
using placement::resource_of_node;
using placement::set_table_entry;

const uint32_t kEmitterBytes = 1488, kSpawnerBytes = 1248, kPathActorBytes = 384;
const uint32_t kEntryBytes = 20;
const uint32_t kSpawnerSource = 0x4A4, kSpawnerResource = 0x4A8;
const uint32_t kPathIds = 0x170, kPathIdRoom = 4;
const uint32_t kAngleStep = 0x184348;

void finish(uint32_t result, uint32_t pops) {
    g_eax = result;
    vavodo_ret(pops);
}

}  // namespace

// ecx the world-step record; (placement record, key): eax the emitter, or 0
// when the pool gave nothing; pops 8. The emitter is never placed.
void sub_000F4800() {
    const uint32_t world = g_ecx, record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t body = placement::body_of(record);
    const uint32_t tables = rd32(body), count = rd32(body + 4);
    // A count of 0xFFFFFFFF is treated as none, like 0.
    if (tables && count - 1 < 0xFFFFFFFEu) {
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t entry = body + 8 + kEntryBytes * i, type = rd32(entry);
            set_table_entry(sub_000D4000, type, placement::find_in_bucket(world, 1, rd32(entry + 4), 0x000F4801),
                            0x000F4803);
            set_table_entry(sub_000D4020, type, find_named(world, 2, rd32(entry + 8), 0x000F4804), 0x000F4806);
            set_table_entry(sub_000D4040, type, find_named(world, 3, rd32(entry + 12), 0x000F4807), 0x000F4809);
            set_table_entry(sub_000D4060, type, resource_of_node(find_named(world, 0, rd32(entry + 16), 0x000F480A)),
                            0x000F480C);
        }
    }
    const uint32_t emitter = placement::allocate_and_construct(kEmitterBytes, sub_000D6380, 0x000F480D);
    if (!emitter) return finish(0, 8);
    placement::set_name_and_key(emitter, record, key);
    if (tables) vavodo_call_cdecl(sub_000D4140, 0x000F480F, {emitter});
    finish(emitter, 8);
}

// ecx the world-step record; (placement record, key): eax the spawner, or 0
// when the pool gave nothing; pops 8.
void sub_000F4BA0() {
    const uint32_t world = g_ecx, record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t body = placement::body_of(record);
    const uint32_t spawner = placement::allocate_and_construct(kSpawnerBytes, sub_00092EE0, 0x000F4BA1);
    if (!spawner) return finish(0, 8);
    wr32(spawner + kSpawnerSource, placement::find_in_bucket(world, 1, rd32(body + 40), 0x000F4BA3));
    wr32(spawner + kSpawnerResource,
         placement::resource_of_node(placement::find_in_bucket(world, 0, rd32(body + 44), 0x000F4BA5)));
    placement::set_identity(spawner, record, key, rd32(record));
    placement::place_pose(spawner, body, body + 12, 0x000F4BA7);
    placement::place_anchors(spawner, 0x000F4BA9);
    g_ecx = spawner;
    vavodo_call_args(sub_00092AC0, 0x000F4BAB, {rd32(body + 36)});
    finish(spawner, 8);
}

// ecx the world-step record; (placement record, key): eax the actor, or 0
// when the pool gave nothing; pops 8.
void sub_000F4DD0() {
    const uint32_t world = g_ecx, record = vavodo_arg(0), key = vavodo_arg(1);
    const uint32_t body = placement::body_of(record);
    const uint32_t actor = placement::allocate(kPathActorBytes, 0x000F4DD1);
    if (!actor) return finish(0, 8);
    placement::construct_actor_in_place(actor, 0x000F4DD2);
    // The block holds four ids; more would run into the next pool block.
    const uint32_t n = rd32(body + 36);
    if (n > kPathIdRoom) VAVODO_LOG_ONCE("[PLACE] path actor with %u ids, 4 kept\n", n);
    const uint32_t kept = n > kPathIdRoom ? kPathIdRoom : n;
    for (uint32_t k = 0; k < kept; k++)
        wr32(actor + kPathIds + 4 * k,
             placement::resource_of_node(placement::find_in_bucket(world, 0, rd32(body + 40 + 4 * k), 0x000F4DD4)));
    placement::set_identity(actor, record, key, rd32(record));
    placement::place_pose(actor, body, body + 12, 0x000F4DD6);
    placement::place_anchors(actor, 0x000F4DD8);
    finish(actor, 8);
}

// ecx the world-step record; (p, the body of a matrix record + 4): eax as the
// instance table's add; pops 4.
void sub_000F4FA0() {
    const uint32_t world = g_ecx, p = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64, 4);
    for (uint32_t i = 0; i < 16; i++) wrf(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);

    const uint32_t k = rd32(p + 8);
    // k + 1 wraps as a 32-bit integer before it is widened.
    const double turns = static_cast<double>(static_cast<int32_t>(k + 1));
    const float angle = vavodo_f32(turns * static_cast<double>(rdf(kAngleStep)));
    g_ecx = m;
    vavodo_call_args(sub_0001FF40, 0x000F4FA1, {0, rd32(p + 16), 0});
    g_ecx = m;
    vavodo_call_args(sub_00025800, 0x000F4FA2, {0, 0, vavodo_bits(angle)});
    g_ecx = m;
    vavodo_call_args(sub_00025800, 0x000F4FA3, {rd32(p + 32), rd32(p + 36), rd32(p + 40)});
    g_ecx = m;
    vavodo_call_args(sub_0001FF40, 0x000F4FA4, {rd32(p + 20), rd32(p + 24), rd32(p + 28)});

    const uint32_t in2 = placement::find_in_bucket(world, 2, rd32(p + 56), 0x000F4FA5);
    const uint32_t in3 = placement::find_in_bucket(world, 3, rd32(p + 60), 0x000F4FA7);
    // This one passes the bucket-0 node itself.
    const uint32_t node0 = placement::find_in_bucket(world, 0, rd32(p + 64), 0x000F4FA9);
    vavodo_call_cdecl(sub_0008DF90, 0x000F4FAB, {rd32(p + 4), m, in3, in2, node0, k, rd32(p + 12)});
    const uint32_t result = g_eax;
    vavodo_locals_release(mark);
    finish(result, 4);
}
