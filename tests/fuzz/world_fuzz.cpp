// Fuzz target of the world blocks: the input's block at the top of guest RAM
// (a read past it faults) loaded by the world's own load (its checks, the
// relocation in place, the areas' bit sets and seen table, the lights, the
// switches and generators), then asked as the game asks a loaded world: the
// height under a point and the ray march over the height grid, a segment
// and a swept sphere through the collision tree. The callees outside the
// world area are the world tests' fakes, the game pool a bounded range of
// guest blocks.
//
// The block is the level package's data, as the level build hands it on:
// the package's end bounds the block's own size word.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../guest/world/world_bench.h"
#include "guest/app/package_area.h"
#include "guest/world/collision_query.h"
#include "guest_fuzz.h"
#include "world_seeds.h"

using namespace vavodo_test;

namespace {

const uint32_t kMaxBlock = 1u << 20;
const uint32_t kBlocks = 0x01000000, kBlocksEnd = 0x01800000;

struct Vector {
    float x, y, z;
};
// The queries' points and directions, chosen by the input's first byte.
const Vector kPoints[4] = {{0, 0, 10}, {2, 1, 0.5f}, {-4, -2, 100}, {1e6f, -1e6f, 0}};
const Vector kMotions[4] = {{0, 0, -20}, {8, 0, 0}, {0.5f, 0.25f, -1}, {0, 0, 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const uint8_t choice = input.byte();
    const std::string block = input.rest(kMaxBlock);
    const uint32_t at = vavodo_fuzz::plant_at_ram_end(block, 16);
    const uint32_t table = app::PackageArea::kShared + app::PackageArea::kTable;
    wr32(table + app::TextTable::kBuffer, at);
    wr32(table + app::TextTable::kSize, static_cast<uint32_t>(block.size()));

    vavodo_fuzz::GuestBlocks blocks(kBlocks, kBlocksEnd);
    auto heap = [&blocks](uint32_t bytes) { return blocks.take(bytes); };
    WorldFakes fakes(heap);
    ImagePlanter().f32(0x0018AC68, 0.0625f);
    FakeFn magnitude(0x0003C3E0, 0);
    magnitude.args(1).body([](const FakeCall& c) {
        const float v = rdf(c.esp + 4);
        vavodo_fpush(v < 0 ? -v : v);
    });
    if ((GuestCall(0x000447E0).args({at}).pops(0).result(Result::Al).run().eax & 0xFF) != 1) return 0;

    const Vector& p = kPoints[choice & 3];
    const Vector& d = kMotions[(choice >> 2) & 3];
    auto vec = [&heap](float x, float y, float z, float w) {
        const uint32_t a = heap(16);
        wrf(a, x), wrf(a + 4, y), wrf(a + 8, z), wrf(a + 12, w);
        return a;
    };
    GuestCall(0x00043C60).args({vavodo_bits(p.x), vavodo_bits(p.y)}).pops(0).result(Result::X87).run();
    GuestCall(0x00043D00).args({vec(p.x, p.y, p.z, 1), vec(d.x, d.y, d.z, 0)}).pops(0).result(Result::X87).run();
    using Q = CollisionQuery;
    for (const uint32_t query : {0x00044760u, 0x000447A0u}) {
        const uint32_t q = heap(Q::kBytes);
        vavodo_fill(q, 0, Q::kBytes);
        auto put = [q](uint32_t o, float x, float y, float z, float w) {
            wrf(q + o, x), wrf(q + o + 4, y), wrf(q + o + 8, z), wrf(q + o + 12, w);
        };
        put(Q::kStart, p.x, p.y, p.z, 1);
        put(Q::kEnd, p.x + d.x, p.y + d.y, p.z + d.z, 1);
        put(Q::kDirection, d.x, d.y, d.z, 0);
        wrf(q + Q::kRadius, (choice & 0x10) ? 1.0f : 0.0f);
        wr8(q + Q::kIgnoreMask, (choice & 0x20) ? 0x04 : 0);
        GuestCall(query).args({q}).pops(0).result(Result::None).run();
    }
    return 0;
}
