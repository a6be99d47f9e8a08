// End to end: two models, a weapon group and a batch element filed into the
// scene lists, then the scene render step on a device made by the library,
// walked by the real front end and drawn by the software renderer. Each
// draw slot (and the batch routine) emits one flat quad through the game's
// own 2D helper; the picture shows the four quads, the counters roll over
// and every list is empty.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "guest/d3d/frontend_walk.h"
#include "guest/d3d/surface_fixture.h"
#include "guest/render/render_state.h"
#include "guest/scene/scene_lists.h"
#include "guest/world/world_block.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using scene::SceneLists;
using scene::SceneStats;

constexpr uint32_t kW = 64, kH = 48;
constexpr uint32_t kClearColour = 0xFF203040;
constexpr uint32_t kScreenFormat = 0x044;
constexpr uint32_t kQuad = 0x100;  // a drawing object's word: its quad's corner, colour at +4

// Game colour order: red in the low byte.
uint32_t argb(uint32_t game) { return (game & 0xFF00FF00u) | (game & 0xFF) << 16 | (game >> 16 & 0xFF); }

class SceneStepEndToEnd : public CreatedDeviceWalk<D3DSurfaceTest, 0x5CE70000u> {
protected:
    std::vector<std::unique_ptr<FakeFn>> fakes_;

    FakeFn& fake(uint32_t address, uint32_t pops) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        return *fakes_.back();
    }

    // The object's quad through the flat rectangle helper.
    static void draw_quad(uint32_t object) {
        const uint32_t corner = rd32(object + kQuad);
        vavodo_call_cdecl(sub_000E11B0, 0x0016F100, {corner & 0xFFFF, corner >> 16, 10, 10, rd32(object + kQuad + 4)});
    }

    uint32_t drawing_object(uint32_t table, uint32_t x, uint32_t y, uint32_t colour) {
        const uint32_t o = heap(0x600), owner_record = heap(16);
        wr32(o, table);
        wr32(o + 0x550, owner_record);
        wr32(o + kQuad, y << 16 | x);
        wr32(o + kQuad + 4, colour);
        return o;
    }
    uint32_t material() {
        const uint32_t record = heap(0x20);
        wr32(record + scene::kMaterialTexture, heap(0x40));
        return record;
    }
    uint32_t identity() {
        const uint32_t m = heap(64);
        for (uint32_t i = 0; i < 16; i++) wrf(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        return m;
    }
};

TEST_P(SceneStepEndToEnd, QuadsDrawnCountedAndListsEmptied) {
    create_for_walk();
    const uint32_t target = bound_target(kW, kH).colour;
    GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(1.0f), 0}).pops(24).run();
    for (uint32_t id : {render::kVsScreen, render::kVsScreenTextured, 30u})
        wr32(render::kVsHandles + 4 * id, id == render::kVsScreenTextured ? 0x144u : kScreenFormat);
    wr32(render::kVsCurrent, 0);
    GuestCall(0x000522C0).pops(0).run();

    // The animation, world and text helpers the passes call are other
    // subsystems'; the texture records here carry no texture.
    fake(0x00117AD0, 8);
    fake(0x000445E0, 0).args(1);
    fake(0x00028E20, 4);
    fake(0x00028F20, 8);
    fake(0x0003D990, 0).returns_eax(0);
    fake(0x0003D950, 8);
    fake(0x0003E410, 60).body([](const FakeCall& c) { draw_quad(c.ecx); });
    const uint32_t table = heap(0x40);
    FakeVtable vt(table);
    FakeFn& single = fake(0, 12);
    single.body([](const FakeCall& c) { draw_quad(c.ecx); });
    FakeFn& group_slot = fake(0, 12);
    group_slot.body([](const FakeCall& c) { draw_quad(c.ecx); });
    vt.slot(0x00, single).slot(0x0C, group_slot).slot(0x24, fake(0, 4)).slot(0x3C, fake(0, 4));
    wr32(render::kRenderObject, drawing_object(table, 0, 0, 0));
    // The level's world, without render parameters: the shadow pass's shade
    // keeps its default strength.
    wr32(world::WorldGlobals::kWorld, heap(0x100));

    const uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000, yellow = 0xFF00FFFF;
    const uint32_t first = drawing_object(table, 4, 4, red), second = drawing_object(table, 20, 4, green);
    const uint32_t group_object = drawing_object(table, 36, 4, blue), element = drawing_object(table, 4, 24, yellow);
    const uint32_t mat = material(), at = identity(), no_source = heap(16);
    GuestCall(0x00052090).args({first, at, mat, 0, 2, no_source}).pops(0).run();
    GuestCall(0x00052090).args({second, at, mat, 0, 2, no_source}).pops(0).run();
    const uint32_t colour = heap(16);
    GuestCall(0x00051F20).args({5, group_object, at, material(), 2, colour}).pops(0).run();
    GuestCall(0x000503D0)
        .args({element, heap(0x200), 0, 0, 0, heap(16), material(), 0, 0, 0, no_source, 1, 0, 0})
        .pops(0)
        .run();

    GuestCall(0x000522E0).args({heap(0x6F0)}).pops(0).run();
    ASSERT_NO_FATAL_FAILURE(execute());

    EXPECT_EQ(pixel(target, 8, 8), argb(red));
    EXPECT_EQ(pixel(target, 24, 8), argb(green));
    EXPECT_EQ(pixel(target, 40, 8), argb(blue));
    EXPECT_EQ(pixel(target, 8, 28), argb(yellow));
    EXPECT_EQ(pixel(target, 60, 40), kClearColour);
    EXPECT_EQ(pixel(target, 16, 8), kClearColour) << "between the quads";

    EXPECT_EQ(rd32(SceneStats::kPrevious + SceneStats::kModelNodes), 2u);
    EXPECT_EQ(rd32(SceneStats::kPrevious + SceneStats::kGroupNodes), 1u);
    EXPECT_EQ(rd32(SceneStats::kPrevious + SceneStats::kModelKeys), 2u);  // the models' key and the group
    EXPECT_EQ(rd32(SceneStats::kPrevious + SceneStats::kBatchNodes), 1u);
    EXPECT_EQ(rd32(SceneStats::kPrevious + SceneStats::kBatchKeys), 1u);
    EXPECT_EQ(rd32(SceneStats::kCurrent + SceneStats::kModelNodes), 0u);
    EXPECT_EQ(rd32(SceneLists::kKeyCount), 0u);
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 0u);
    EXPECT_EQ(rd32(SceneLists::kBatchInUse), 0u);
    EXPECT_EQ(rd32(SceneLists::kOpenGroups), 0u);
    EXPECT_EQ(rd32(SceneLists::kGroupNodesInUse), 0u);
    EXPECT_EQ(rd32(scene::SceneObjectTable::kCount), 0u);
}

INSTANTIATE_TEST_SUITE_P(WalkModes, SceneStepEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
