// The water's render set-up: its calls and the switches it turns on, each
// allocation failing in turn, the ripple reset, the drop list (wrap, the
// full list, ripples off) and the brush's two discs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "guest/scene/water.h"
#include "runtime/log_once.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::Water;
using scene::WaterConstants;
using scene::WaterMaps;

namespace VAVODO_TEST_FILE {

// Runs the water's set-up, map making, ripple reset and drop routines as guest code and checks the
// memory and calls they leave. SetUpLibrary stands in for the library routines, so a test can
// inspect each argument list, hand out real blocks or make one chosen allocation fail. The
// routines call one another: set-up calls the map maker, which calls the reset, which adds four
// drops. A test that fakes one of these addresses cuts the chain there and looks at the caller
// alone; otherwise the real code runs through. The constants they compute with are planted first,
// and the drop routine needs the ripple switch on.
constexpr uint32_t kSetUp = 0x0004B6E0, kMaps = 0x0004B370, kReset = 0x0004B1B0, kDrop = 0x0004A470;
constexpr uint32_t kAllocate = 0x00119200;

// The library's header and memory routines faked; allocations hand out
// heap blocks of the size asked, but the one numbered `failing` (from 0).
class SetUpLibrary {
public:
    // The second number of each fake is the bytes it pops, four for each argument: 24 for the
    // surface header's six, 36 for the texture's nine. The bodies capture this, so the object must
    // not be copied or moved once made. With failing at -1 no allocation matches and all succeed.
    SetUpLibrary(std::function<uint32_t(uint32_t, uint32_t)> heap, int failing = -1)
        : surface_(0x001277E6, 24), texture_(0x00127827, 36), bpp_(0x00127CE2, 4), registration_(0x00119110, 8),
          allocate_(kAllocate, 8), swizzle_(0x00128159, 32) {
        bpp_.returns_eax(4);
        allocate_.body([this, heap, failing](const FakeCall& c) {
            const int n = allocations++;
            // A failure is a 0 in eax. It goes into handed as well, which keeps handed[n] in step
            // with allocation n.
            g_eax = n == failing ? 0 : heap(c.arg(0), c.arg(1));
            handed.push_back(g_eax);
        });
        swizzle_.body([this](const FakeCall& c) {
            // The source is copied while the call is running, 16 x 16 texels of one word, so the
            // checks don't depend on what becomes of the block afterwards.
            for (uint32_t i = 0; i < 256; i++) brush.push_back(rd32(c.arg(0) + 4 * i));
        });
    }
    FakeFn surface_, texture_, bpp_, registration_, allocate_, swizzle_;
    int allocations = 0;
    std::vector<uint32_t> handed, brush;
};

class WaterSetUp : public GuestCodeTest {
protected:
    // Wraps the fixture's heap so that SetUpLibrary, which is no fixture itself, can allocate from
    // the same guest memory. The result holds this and must not outlive the test.
    std::function<uint32_t(uint32_t, uint32_t)> heap_of() {
        return [this](uint32_t n, uint32_t align) { return heap(n, align); };
    }
};

TEST_F(WaterSetUp, SurfacesSwitchesAndDebugValues) {
    SetUpLibrary lib(heap_of());
    FakeFn tile(0x000E0650, 0);
    tile.args(1);
    FakeFn maps(kMaps, 0);
    // A result of 1 counts as success, so set-up goes on to the switches without making any ripple
    // map; that leaves just its own two allocations to check.
    maps.returns_eax(1);
    FakeFn flag(0x000E4E00, 0), real(0x000E4DC0, 0);
    flag.args(2);
    real.args(5);
    // Both start at 1 so that the zeros expected below prove a write.
    wr8(Water::kBackdropCount, 1);
    wr8(Water::kSkyPass, 1);
    GuestCall(kSetUp).pops(0).result(Result::None).run();

    ASSERT_EQ(lib.surface_.calls.size(), 2u);
    EXPECT_EQ(lib.surface_.calls[0].args, (std::vector<uint32_t>{256, 256, 6, WaterMaps::kReflection, 0, 0}));
    EXPECT_EQ(lib.surface_.calls[1].args, (std::vector<uint32_t>{256, 256, 0x2E, WaterMaps::kReflectionDepth, 0, 0}));
    ASSERT_EQ(lib.allocate_.calls.size(), 2u);
    // 0x40000 bytes is 256 x 256 texels of 4 bytes.
    EXPECT_EQ(lib.allocate_.calls[0].args, (std::vector<uint32_t>{0x40000, 0x4000}));
    EXPECT_EQ(rd32(WaterMaps::kReflectionMemory), lib.handed[0]);
    EXPECT_EQ(rd32(WaterMaps::kDepthMemory), lib.handed[1]);
    EXPECT_EQ(lib.registration_.calls[1].args, (std::vector<uint32_t>{WaterMaps::kReflectionDepth, lib.handed[1]}));
    EXPECT_EQ(tile.calls.at(0).arg(0), WaterMaps::kReflectionDepth);
    EXPECT_EQ(maps.count(), 1u);
    EXPECT_EQ(rd8(Water::kOn), 1);
    EXPECT_EQ(rd8(Water::kRipplesOn), 1);
    EXPECT_EQ(rd8(Water::kReflectOn), 1);
    EXPECT_EQ(rd8(Water::kLayer2On), 0);
    EXPECT_EQ(rd8(Water::kBackdropCount), 0);
    EXPECT_EQ(rd8(Water::kSkyPass), 0);
    ASSERT_EQ(flag.calls.size(), 3u);
    EXPECT_EQ(flag.calls[0].args, (std::vector<uint32_t>{0x0017124C, Water::kOn}));
    EXPECT_EQ(flag.calls[1].args, (std::vector<uint32_t>{0x00171234, Water::kReflectOn}));
    EXPECT_EQ(flag.calls[2].args, (std::vector<uint32_t>{0x0017121C, Water::kLayer2On}));
    ASSERT_EQ(real.calls.size(), 1u);
    // The stack check below adds up as follows: 4 for the return address of set-up, 0x30 for
    // arguments and 4 for the return address of this call. The 0x30 is 48 bytes: 4 from the tile
    // call, 3 x 8 from the flag calls and 20 from this one.
    EXPECT_EQ(real.calls[0].args, (std::vector<uint32_t>{0x00171200, 0x0018D748, 0, 0x40000000, 0x3D088888}));
    EXPECT_EQ(real.calls[0].esp, 0x0119FFF0u - 4 - 0x30 - 4)
        << "the earlier calls' arguments are still on the stack";
}

// Each allocation of the set-up and the ripple maps failing in turn: the
// water stays off, one report names the size.
TEST_F(WaterSetUp, EachAllocationFailing) {
    // In allocation order: reflection, its depth, three ripple maps of 128 x 128 x 4 bytes, then
    // two blocks of 16 x 16 x 4 for the brush, its texture memory and the source of the swizzle.
    const uint32_t sizes[7] = {0x40000, 0x40000, 0x10000, 0x10000, 0x10000, 0x400, 0x400};
    for (int n = 0; n < 7; n++) {
        SCOPED_TRACE(n);
        SetUpLibrary lib(heap_of(), n);
        FakeFn tile(0x000E0650, 0), flag(0x000E4E00, 0), real(0x000E4DC0, 0), random(0x000F8980, 0);
        // The rounds share one guest memory, so map and brush addresses stored by an earlier round
        // are cleared before the next.
        for (uint32_t k = 0; k < 3; k++) wr32(WaterMaps::kRippleMemory + 4 * k, 0);
        wr32(WaterMaps::kBrushMemory, 0);
        for (uint32_t a : {Water::kOn, Water::kRipplesOn, Water::kReflectOn}) wr8(a, 0);
        // The report is made once until this reset; without it a later round could find its log
        // empty.
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        GuestCall(kSetUp).pops(0).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(line("[WATER] render set-up: allocation of %u bytes failed", sizes[n])), std::string::npos)
            << log;
        EXPECT_EQ(lib.allocations, n + 1) << "nothing allocated after the failure";
        EXPECT_EQ(rd8(Water::kOn), 0);
        EXPECT_EQ(rd8(Water::kRipplesOn), 0);
        EXPECT_EQ(rd8(Water::kReflectOn), 0);
        EXPECT_EQ(flag.count(), 0u);
        // Holds even for n = 6, where only the swizzle's source block is refused: the swizzle has
        // to come after the last allocation check.
        EXPECT_EQ(lib.swizzle_.count(), 0u);
    }
}

// The maps: three 128 x 128 surfaces with textures over their data words,
// the reset between the maps and the brush, the brush texture over its
// memory, then the two discs into byte 2 and the swizzle.
TEST_F(WaterSetUp, RippleMapsAndBrush) {
    SetUpLibrary lib(heap_of());
    ImagePlanter()
        .roles()
        .f32(WaterConstants::kDiscCentre, 7.5f)
        .f32(WaterConstants::kDiscLimit, 8.5f)
        .f32(WaterConstants::kDiscStrength, 40.0f)
        .f32(WaterConstants::kDiscFalloff, 0.0625f)
        .f32(WaterConstants::kDropSize, 4.0f)
        .f32(WaterConstants::kDropTexels, 0.125f);
    uint32_t textures_at_reset = 0;
    FakeFn reset(kReset, 0);
    // Notes how many textures exist when the reset runs. Three means that it comes after the last
    // ripple map and before the brush texture, which is the fourth.
    reset.body([&](const FakeCall&) { textures_at_reset = static_cast<uint32_t>(lib.texture_.calls.size()); });
    // The faked surface call fills in no header, so each data word is planted. The textures must
    // take their address from here, not from the allocation; the last argument, 512, is a row of
    // 128 texels of 4 bytes.
    for (uint32_t k = 0; k < 3; k++) wr32(WaterMaps::ripple_surface(k) + 4, 0x00100000 * (k + 1));
    const uint32_t eax = GuestCall(kMaps).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(eax, 1u);
    EXPECT_EQ(textures_at_reset, 3u);
    ASSERT_EQ(lib.texture_.calls.size(), 4u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(lib.allocate_.calls[k].args, (std::vector<uint32_t>{0x10000, 0x80}));
        EXPECT_EQ(rd32(WaterMaps::kRippleMemory + 4 * k), lib.handed[k]);
        EXPECT_EQ(lib.texture_.calls[k].args,
                  (std::vector<uint32_t>{128, 128, 1, 0, 6, 0, WaterMaps::ripple_texture(k), 0x00100000 * (k + 1), 512}));
    }
    EXPECT_EQ(lib.surface_.calls[3].args, (std::vector<uint32_t>{16, 16, 6, WaterMaps::kBrushSurface, 0, 0}));
    const uint32_t brush = rd32(WaterMaps::kBrushMemory);
    EXPECT_EQ(brush, lib.handed[3]);
    EXPECT_EQ(lib.texture_.calls[3].args, (std::vector<uint32_t>{16, 16, 1, 0, 6, 0, WaterMaps::kBrush, brush, 64}));
    ASSERT_EQ(lib.swizzle_.calls.size(), 1u);
    EXPECT_EQ(lib.swizzle_.calls[0].args, (std::vector<uint32_t>{lib.handed[4], 0, 0, brush, 16, 16, 0, 4}));
    // Here d is the squared distance from the centre (7.5, 7.5). For y 7, x 9 it is 0.25 + 2.25 =
    // 2.5, where the discs add 43 + 37 = 80, kept in bits 16 to 23.
    struct Texel {
        uint32_t y, x, value;
    } texels[] = {
        {7, 7, 95 << 16},   // d 0.5: 48 + 47
        {7, 9, 80 << 16},   // d 2.5: 43 + 37
        {6, 6, 38 << 16},   // d 4.5: the first disc alone
        {7, 10, 33 << 16},  // d 6.5
        {9, 10, 0},         // d 8.5: the limit itself is outside
        {0, 0, 0},
        {15, 15, 0},
    };
    for (const Texel& t : texels) EXPECT_EQ(lib.brush.at(16 * t.y + t.x), t.value) << t.y << "," << t.x;
    for (uint32_t v : lib.brush) EXPECT_EQ(v & 0xFF00FFFF, 0u);
}

// Every made map at rest, no drops but the four corners, a clear pending;
// a map without memory is left alone.
TEST_F(WaterSetUp, Reset) {
    ImagePlanter().roles().f32(WaterConstants::kWorldToRipple, 0.5f).f32(WaterConstants::kRippleSpan, 64.0f);
    // The reset's drops go through the real drop routine, which adds nothing while this switch is
    // 0.
    wr8(Water::kRipplesOn, 1);
    const uint32_t a = heap(0x10000), c = heap(0x10000);
    wr32(WaterMaps::kRippleMemory, a);
    wr32(WaterMaps::kRippleMemory + 4, 0);
    wr32(WaterMaps::kRippleMemory + 8, c);
    wr32(WaterMaps::kRippleCurrent, 1);
    // A stale count: ending at 4 and not 54 shows that the list is emptied before the corners are
    // added.
    wr32(WaterMaps::kDropCount, 50);
    GuestCall(kReset).pops(0).result(Result::None).run();
    for (uint32_t o = 0; o < 0x10000; o += 4) {
        ASSERT_EQ(rd32(a + o), 0x80808080u) << o;
        ASSERT_EQ(rd32(c + o), 0x80808080u) << o;
    }
    EXPECT_EQ(rd32(WaterMaps::kRippleCurrent), 0u);
    ASSERT_EQ(rd32(WaterMaps::kDropCount), 4u);
    // 0 and 32 scaled by 0.5 are whole: fraction 0, u = 0 below [0x18AC58]
    // (0.125 here) wraps to the span.
    const float expected[4][2] = {{64, 64}, {64, 64}, {64, 64}, {64, 64}};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rdf(WaterMaps::kDrops + 12 * i), expected[i][0]);
        EXPECT_EQ(rdf(WaterMaps::kDrops + 12 * i + 4), expected[i][1]);
        EXPECT_EQ(rd32(WaterMaps::kDrops + 12 * i + 8), 0x3E851EB8u);
    }
    EXPECT_EQ(rd8(WaterMaps::kClearPending), 1);
}

// With the planted scale the four corners all land on (64, 64), so the stored drops can't tell
// them apart. Faking the drop routine shows the raw arguments instead; 0x42000000 is 32.0f, and x
// changes before z.
TEST_F(WaterSetUp, ResetDropsAtTheirCorners) {
    FakeFn drop(kDrop, 0);
    drop.args(3);
    GuestCall(kReset).pops(0).result(Result::None).run();
    ASSERT_EQ(drop.calls.size(), 4u);
    const uint32_t corners[4][2] = {{0, 0}, {0x42000000, 0}, {0, 0x42000000}, {0x42000000, 0x42000000}};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(drop.calls[i].args, (std::vector<uint32_t>{corners[i][0], corners[i][1], 0x3E851EB8}));
}

// x and z scaled by [0x1711E4] (0.5), their fraction taken toward zero, times
// the span (64); below [0x18AC58] (0.125) the span is added.
TEST_F(WaterSetUp, Drops) {
    ImagePlanter().roles().f32(WaterConstants::kWorldToRipple, 0.5f).f32(WaterConstants::kRippleSpan, 64.0f);
    struct Case {
        float x, scaled, u;
    } cases[] = {{0.0f, 0.0f, 64.0f},   {-0.5f, -0.25f, 48.0f}, {2.25f, 1.125f, 8.0f},
                 {-3.0f, -1.5f, 32.0f}, {0.001f, 0.0005f, 64.032f}};
    wr8(Water::kRipplesOn, 1);
    g_fp_control_word = 0x037F;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        wr32(WaterMaps::kDropCount, 5);
        const GuestCallResult r =
            GuestCall(kDrop).args({bits(c.x), bits(-0.5f), 0x12345678}).pops(0).result(Result::Eax).run();
        // The result is the new count: with 5 drops listed, the new one goes into entry 5 and eax
        // is 6.
        EXPECT_EQ(r.eax, 6u);
        const uint32_t drop = WaterMaps::kDrops + 12 * 5;
        EXPECT_FLOAT_EQ(rdf(drop), c.u);
        EXPECT_EQ(rdf(drop + 4), 48.0f);
        EXPECT_EQ(rd32(drop + 8), 0x12345678u);
        // The three arguments end at 0x0119FFF0, so x lies 12 bytes below it and z 8.
        EXPECT_EQ(rdf(0x0119FFF0 - 12), c.scaled) << "the scaled x stored into its argument";
        EXPECT_EQ(rdf(0x0119FFF0 - 8), -0.25f);
        EXPECT_EQ(g_fp_control_word, 0x037Fu) << "chop for the conversion only";
    }
}

TEST_F(WaterSetUp, DropListBoundAndRipplesOff) {
    ImagePlanter().roles().f32(WaterConstants::kWorldToRipple, 0.5f).f32(WaterConstants::kRippleSpan, 64.0f);
    wr8(Water::kRipplesOn, 1);
    // One entry short of full: the first drop takes entry 127, the last, and the second is refused
    // with the count still returned as 128.
    wr32(WaterMaps::kDropCount, 127);
    vavodo_log_once_reset_for_tests();
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuestCall(kDrop).args({bits(1.5f), bits(1.5f), 1}).pops(0).result(Result::Eax).run().eax, 128u);
    EXPECT_EQ(rd32(WaterMaps::kDrops + 12 * 127 + 8), 1u);
    EXPECT_EQ(GuestCall(kDrop).args({bits(1.5f), bits(1.5f), 2}).pops(0).result(Result::Eax).run().eax, 128u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WATER] ripple drop list full"), std::string::npos) << log;
    EXPECT_EQ(rd32(WaterMaps::kDropCount), 128u);
    EXPECT_EQ(rd32(WaterMaps::kDrops + 12 * 128 + 8), 0u) << "nothing past the list";

    wr8(Water::kRipplesOn, 0);
    wr32(WaterMaps::kDropCount, 3);
    const uint32_t eax = GuestCall(kDrop).args({bits(1.5f), bits(1.5f), 2}).pops(0).result(Result::Eax).run().eax;
    // Only the low byte of eax is held to 0; the upper bits are left open.
    EXPECT_EQ(eax & 0xFF, 0u);
    EXPECT_EQ(rd32(WaterMaps::kDropCount), 3u);
    EXPECT_EQ(rd32(WaterMaps::kDrops + 12 * 3 + 8), 0u);
}

}  // namespace
