// The water dispatch as one table over the switches, the counts and the sky
// bytes: which passes run in what order, the heads cleared, the stages
// reset, the drops and the ripple maps' turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guest/core/call_order.h"
#include "guest/d3d/library_fixture.h"
#include "guest/render/render_state.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::Water;
using scene::WaterMaps;
using Calls = std::vector<uint32_t>;

namespace VAVODO_TEST_FILE {

// Runs the guest's water dispatch with its passes replaced by fakes and compares the recorded
// sequence of calls with a table of expected ones. Each row plants switches, counts and list heads
// in guest memory, makes a single dispatch call, then checks the state left behind and the
// commands added to the push buffer. Two smaller tests cover the dispatch with water switched off
// and the ripple routine called directly.
constexpr uint32_t kDispatch = 0x0004B570;
// These addresses serve both to install the fakes and as the entries of the expected call lists,
// since CallOrder reports the addresses it saw.
constexpr uint32_t kReflection = 0x00049640, kFirst = 0x00049810, kSecond = 0x00049D60, kReflective = 0x00049FD0,
                   kMap = 0x00049250, kScreen = 0x000492C0, kBackdropView = 0x0003D000, kBackdrop = 0x0003D020,
                   kDrops = 0x0004A570, kStep1 = 0x0004AC00, kStep2 = 0x0004AE00, kResult = 0x0004AFC0;
// The four ripple passes in the order they must run; a row whose ripples are stepped starts with
// this list.
const Calls kRipples = {kDrops, kStep1, kStep2, kResult};

// Takes the left list by value, so appending to it leaves the shared kRipples constant unchanged.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Used by the tests that need no library device, because they do not read the push buffer.
class WaterDispatch : public GuestCodeTest {};

// On a device the library made: the passes faked, the sky's clip rectangle
// and the stages' reset read from the push buffer.
class WaterDispatchDecoded : public LibraryTest {};

TEST_F(WaterDispatchDecoded, PassesBySwitch) {
    // The last two columns are separate because they can differ. The sky column is the byte
    // expected after the call; sky_reflection says whether the backdrop is really drawn. With
    // reflection off, or with nothing listed, the byte is 1 but no backdrop pass runs.
    struct Case {
        const char* name;
        uint8_t on, ripples, reflect, layer2, level_backdrop, backdrop_count;
        int32_t listed, reflected;
        Calls calls;
        uint8_t sky;
        bool sky_reflection;
    } cases[] = {
        {"nothing listed: drops of a reset drawn, stages reset", 1, 1, 1, 1, 0, 0, 0, 3, Calls{kDrops}, 0,
         false},
        {"listed, reflected", 1, 1, 1, 0, 0, 0, 2, 1,
         kRipples + Calls{kReflection, kFirst, kReflective}, 0, false},
        {"listed, nothing reflected", 1, 1, 1, 0, 0, 0, 2, 0, kRipples + Calls{kFirst}, 0, false},
        {"negative reflect count", 1, 1, 1, 0, 0, 0, 2, -1, kRipples + Calls{kFirst}, 0, false},
        {"reflection off: no map pass, the blend still", 1, 1, 0, 0, 0, 0, 2, 1,
         kRipples + Calls{kFirst, kReflective}, 0, false},
        {"second layer", 1, 1, 1, 1, 0, 0, 1, 1,
         kRipples + Calls{kReflection, kFirst, kSecond, kReflective}, 0, false},
        {"ripples off", 1, 0, 1, 0, 0, 0, 1, 0, Calls{kFirst}, 0, false},
        {"sky: reflected backdrop, no plain reflective pass", 1, 1, 1, 0, 1, 1, 1, 1,
         kRipples + Calls{kReflection, kFirst, kMap, kBackdropView, kBackdrop, kScreen, kReflective},
         1, true},
        {"sky with nothing reflected", 1, 1, 1, 0, 1, 1, 1, 0,
         kRipples + Calls{kFirst, kMap, kBackdropView, kBackdrop, kScreen, kReflective}, 1, true},
        {"sky bytes, reflection off: neither", 1, 1, 0, 0, 1, 1, 1, 1, kRipples + Calls{kFirst}, 1, false},
        {"level backdrop alone: no sky", 1, 1, 1, 0, 1, 0, 1, 1,
         kRipples + Calls{kReflection, kFirst, kReflective}, 0, false},
        {"backdrop count alone: no sky", 1, 1, 1, 0, 0, 1, 1, 1,
         kRipples + Calls{kReflection, kFirst, kReflective}, 0, false},
        {"listed but nothing: count 0 and sky", 1, 1, 1, 0, 1, 1, 0, 1, Calls{kDrops}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilding the fixture for each row gives it a new device and clean state, so stage
        // words, drops and list heads from one row cannot help the next to pass.
        TearDown();
        SetUp();
        CallOrder order;
        for (uint32_t a : {kReflection, kFirst, kSecond, kMap, kScreen, kDrops, kStep1, kStep2, kResult})
            order.fake(a, 0);
        FakeFn& reflective = order.fake(kReflective, 0).args(3);
        FakeFn& backdrop_view = order.fake(kBackdropView, 0).args(2);
        FakeFn& backdrop = order.fake(kBackdrop, 0).args(1);
        wr8(Water::kOn, c.on);
        wr8(Water::kRipplesOn, c.ripples);
        wr8(Water::kReflectOn, c.reflect);
        wr8(Water::kLayer2On, c.layer2);
        wr8(Water::kLevelBackdrop, c.level_backdrop);
        wr8(Water::kBackdropCount, c.backdrop_count);
        // 0x77 is neither of the expected results, so the dispatch must write the byte in both the
        // sky and the no-sky rows.
        wr8(Water::kSkyPass, 0x77);
        wr8(Water::kTimeSet, 1);
        // A clear is pending in every row, which is why the drop pass appears even where nothing
        // is listed, as long as ripples are on.
        wr8(WaterMaps::kClearPending, 1);
        wr32(WaterMaps::kDropCount, 9);
        wr32(WaterMaps::kRippleCurrent, 1);
        wr32(Water::kReflectCount, static_cast<uint32_t>(c.reflected));
        const uint32_t view = heap(16);
        wr32(view + 4, 0x00C0FFEE);
        wr32(Water::kView, view);
        std::vector<std::tuple<uint32_t, uint32_t, uint8_t>> nodes;
        // The list indices are 100, 107 and so on. The gaps show that the heads are cleared by the
        // recorded index and not as one run from the start.
        for (int32_t k = 0; k < c.listed; k++) nodes.push_back({100u + 7 * k, heap(16), 0});
        plant_lists(nodes);
        for (uint32_t s = 0; s < 4; s++)
            for (uint32_t w = 0; w < 3; w++) wr32(render::stage_word(s, w), 3);
        // Taken last, after all setup, so that only commands sent by the dispatch fall between
        // this mark and the later one.
        const uint32_t from = rd32(d3d::kDevice + d3d::kPut);

        GuestCall(kDispatch).pops(0).result(Result::None).run();

        EXPECT_EQ(order.addresses(), c.calls);
        EXPECT_EQ(rd8(Water::kSkyPass), c.sky);
        EXPECT_EQ(rd8(Water::kTimeSet), 0);
        for (int32_t k = 0; k < c.listed; k++) EXPECT_EQ(rd32(Water::kListHeads + 4 * (100 + 7 * k)), 0u) << k;
        // The heads are emptied but the count is left as it was, so a nonzero count afterwards
        // does not mean that the lists still hold anything.
        EXPECT_EQ(rd32(Water::kListCount), static_cast<uint32_t>(c.listed)) << "the count stays";
        const Lines got = WaterBorders::sent(from, rd32(d3d::kDevice + d3d::kPut));
        // The sky's rectangle (0, 0, 256, 256) as the library sends it on
        // this device, then every stage emptied.
        Lines sent;
        // The expected lines are produced by making the same library call here. That is possible
        // because the dispatch's own output was already decoded above, and this call is read from
        // a mark of its own.
        if (c.sky_reflection) {
            const uint32_t rect = heap(16), mark = rd32(d3d::kDevice + d3d::kPut);
            wr32(rect + 8, 256);
            wr32(rect + 12, 256);
            GuestCall(0x00117F20).args({1, 0, rect}).pops(12).result(Result::None).run();
            sent = WaterBorders::sent(mark, rd32(d3d::kDevice + d3d::kPut));
            ASSERT_EQ(sent.size(), 2u);
        }
        // The stage lines are appended after the rectangle, so the comparison also fixes their
        // order: the resets come last, from stage 0 to 3. Each stage word must go from the planted
        // 3 to 1.
        for (uint32_t s = 0; s < 4; s++) {
            sent.push_back(line("tex %u off", s));
            for (uint32_t w = 0; w < 3; w++) EXPECT_EQ(rd32(render::stage_word(s, w)), 1u);
        }
        EXPECT_EQ(got, sent);
        EXPECT_EQ(rd32(d3d::kDirtyWord) & 0xF, 0xFu) << "the stages marked";
        // The ripple maps change places only if ripples are on and something is listed: the index
        // goes from 1 to 0 in those rows and stays 1 in the others.
        const bool stepped = c.ripples && c.listed > 0;
        EXPECT_EQ(rd32(WaterMaps::kRippleCurrent), stepped ? 0u : 1u);
        if (c.ripples && !stepped) {
            EXPECT_EQ(rd32(WaterMaps::kDropCount), 0u) << "drops with nothing listed are dropped";
            EXPECT_EQ(rd8(WaterMaps::kClearPending), 0);
        }
        std::vector<std::vector<uint32_t>> reflective_args;
        for (const FakeCall& k : reflective.calls) reflective_args.push_back(k.args);
        // Each reflective pass with (0.5, 1, 0), the sky's last with (0.5, 0, 1).
        std::vector<std::vector<uint32_t>> want;
        for (uint32_t a : c.calls)
            if (a == kReflective) want.push_back({0x3F000000, 1, 0});
        if (c.sky_reflection) {
            // Replacing the last entry relies on each sky reflection row ending in a reflective
            // pass; a row without one would leave this list empty and back() invalid.
            want.back() = {0x3F000000, 0, 1};
            EXPECT_EQ(backdrop_view.calls.at(0).args, (std::vector<uint32_t>{view, 0x00C0FFEE}));
            EXPECT_EQ(backdrop.calls.at(0).args, (std::vector<uint32_t>{1}));
        }
        EXPECT_EQ(reflective_args, want);
    }
}

TEST_F(WaterDispatch, WaterOffChangesNothing) {
    CallOrder order;
    // Faking the ripple routine lets the empty call list at the end show that the dispatch returns
    // before reaching it.
    order.fake(0x0004B250, 0);
    wr8(Water::kOn, 0);
    wr8(Water::kTimeSet, 1);
    plant_lists({{5, heap(16), 0}});
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
    // The snapshot is taken with a list planted and the time flag set, so it also proves that
    // neither is cleared when water is off, unlike in a normal dispatch. Just 64 bytes of stack
    // below esp may differ.
    const GuestSnapshot before;
    const uint32_t eax = GuestCall(kDispatch).pops(0).result(Result::None).run().eax;
    EXPECT_EQ(eax & 0xFF, 0u);
    EXPECT_EQ(before.changes({{g_esp - 64, g_esp}}, false), "");
    EXPECT_TRUE(order.addresses().empty());
}

// No reset pending and nothing listed: no drop pass, the drops dropped.
TEST_F(WaterDispatch, RippleFrameWithoutPendingClear) {
    // The table plants a pending clear in every row, so the case without one is reached here by
    // calling the ripple routine itself. The count must still drop from 5 to 0, or old drops would
    // be kept for a later frame.
    CallOrder order;
    for (uint32_t a : {kDrops, kStep1, kStep2, kResult}) order.fake(a, 0);
    wr8(Water::kRipplesOn, 1);
    wr8(WaterMaps::kClearPending, 0);
    wr32(WaterMaps::kDropCount, 5);
    wr32(Water::kListCount, 0);
    GuestCall(0x0004B250).pops(0).result(Result::None).run();
    EXPECT_TRUE(order.addresses().empty());
    EXPECT_EQ(rd32(WaterMaps::kDropCount), 0u);
}

}  // namespace
