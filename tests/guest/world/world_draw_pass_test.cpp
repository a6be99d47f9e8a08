// The world draw pass and its area driver: the three ways of choosing
// areas, the always-drawn area, the portal outlines, the +0x5C record, the
// call order with the exception state, and the area index outside the
// areas; the tree draw, the walk, the markers and the render passes faked.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The bit pattern of 1.0f, since recorded arguments are compared as raw 32-bit words.
const uint32_t kOne = 0x3F800000;

// Runs the guest's pass against a small built world while fakes stand in for its callees. Each
// test calls world() first, because it makes the view and the globals that pass() relies on.
// Records are not cleared between passes, so a test with several passes sees running totals.
class WorldDrawPass : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        // Builds a fake that logs its name, the exception state at the moment of the call and the
        // call itself. The word at g_fs_base heads the exception chain, and +8 in that record is
        // the state: 0xFFFFFFFF outside any guarded scope, 0 in the first.
        auto make = [this](uint32_t a, uint32_t pops, uint32_t args, const char* name) {
            auto f = std::make_unique<FakeFn>(a, pops);
            f->args(args).body([this, name](const FakeCall& c) {
                calls.push_back(name);
                states.push_back(rd32(rd32(g_fs_base) + 8));
                last[name] = c;
            });
            return f;
        };
        begin_ = make(0x000E6080, 0, 0, "begin");
        phase_ = make(0x000E60B0, 0, 1, "phase");
        end_ = make(0x000E6AC0, 0, 0, "end");
        geometry_ = make(0x00048400, 0, 2, "geometry");
        walk_ = make(0x00044AC0, 20, 5, "walk");
        seen_ = make(0x00044350, 8, 2, "seen");
        generated_ = make(0x0001F440, 0, 1, "generated");
        hook_ = make(0x000E47D0, 0, 1, "hook");
        passes_ = make(0x00048420, 0, 1, "passes");
        point_ = make(0x000237C0, 0, 7, "point");
        outline_ = make(0x00093520, 20, 5, "outline");
        list_ = make(0x0004EC90, 4, 1, "list");
        active_ = make(0x000D3BA0, 0, 0, "active");
        // This body replaces the one from make, so the call adds a name but no state. The 0x77 it
        // returns lets a test find where the pass stores the result.
        active_->body([this](const FakeCall&) {
            calls.push_back("active");
            g_eax = 0x77;
        });
        // Built without make, so the fill and tree fakes never show up in the call order.
        fill_ = std::make_unique<FakeFn>(0x00022BD0, 0);
        fill_->args(1);
        tree_ = std::make_unique<FakeFn>(0x000485D0, 16);
        tree_->body([this](const FakeCall& c) { drawn.push_back(c.arg(0)); });
        // Replaces the logging body too: outlines go to their own list, not into the call order.
        outline_->body([this](const FakeCall& c) {
            outlines.push_back(c);
        });
    }
    // Lays out the header, the areas and their pointer array in guest memory. Area i gets index i
    // and draw tree 0x00700000 + 0x100 * i. Pointers are appended to area_, so call this once per
    // test.
    void world(const std::vector<std::string>& names, uint32_t portals = 0) {
        w_ = heap(World::kHeaderBytes);
        const uint32_t n = static_cast<uint32_t>(names.size()), array = heap(4 * n + 4);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t a = heap(WorldArea::kBytes);
            for (size_t k = 0; k < names[i].size(); k++) wr8(a + static_cast<uint32_t>(k), static_cast<uint8_t>(names[i][k]));
            wr32(a + WorldArea::kIndex, i);
            wr32(a + WorldArea::kDrawTree, 0x00700000 + 0x100 * i);
            wr32(array + 4 * i, a);
            area_.push_back(a);
        }
        wr32(w_ + World::kAreaCount, n);
        wr32(w_ + World::kAreas, array);
        wr32(w_ + World::kPortalCount, portals);
        wr32(w_ + World::kPortals, heap(WorldPortal::kBytes * portals + 4));
        const uint32_t root = heap(0x60);
        // A marker value, expected at 0x00408B9C after the pass.
        wr32(root + 0x54, 0x0BADF00D);
        wr32(w_ + World::kTree, root);
        wr32(w_ + World::kAnimSlotCount, 2);
        const uint32_t slots = heap(32);
        // Slots are 16 bytes apart with the animation state at +4, so slot 1 yields 0x00680100.
        wr32(slots + 4, 0x00680000), wr32(slots + 16 + 4, 0x00680100);
        wr32(w_ + World::kAnimSlots, slots);
        publish(w_);
        GuestCall(0x00042600).pops(0).result(Result::None).run();
        // Planted after the guest call above, so a test starts from these values whatever that
        // call leaves there.
        wr32(WorldGlobals::kVisibleList, heap(4 * n + 4));
        wr32(WorldGlobals::kVisibleCount, 0);
        wr8(WorldGlobals::kSwitchesOn, 0);
        view_ = heap(0x6F0);
    }
    // One byte per area, nonzero meaning drawn. Call it after world(), which turns the switches
    // off.
    void switches(const std::vector<uint8_t>& on) {
        const uint32_t t = heap(static_cast<uint32_t>(on.size()) + 4);
        for (size_t k = 0; k < on.size(); k++) wr8(t + static_cast<uint32_t>(k), on[k]);
        wr32(WorldGlobals::kSwitches, t);
        wr8(WorldGlobals::kSwitchesOn, 1);
    }
    // The index is signed, so -1 reaches the guest as 0xFFFFFFFF.
    void pass(int32_t index, uint32_t all) {
        GuestCall(0x00045720).args({static_cast<uint32_t>(index), view_, all}).pops(0).result(Result::None).run();
    }
    std::vector<uint32_t> visible() const {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < rd32(WorldGlobals::kVisibleCount); k++) v.push_back(rd32(rd32(WorldGlobals::kVisibleList) + 4 * k));
        return v;
    }

    std::vector<std::string> calls;
    std::vector<uint32_t> states, drawn;
    std::vector<FakeCall> outlines;
    // Holds the latest call per name; later passes overwrite it.
    std::map<std::string, FakeCall> last;
    uint32_t w_ = 0, view_ = 0;
    std::vector<uint32_t> area_;
    std::unique_ptr<FakeFn> begin_, phase_, end_, geometry_, walk_, seen_, generated_, hook_, passes_, point_, outline_,
        list_, active_, fill_, tree_;
};

TEST_F(WorldDrawPass, AllAreasThenTheAlwaysDrawnAreaWithAList) {
    world({"A", "B", "Plaza_01", "D"});
    pass(1, 1);
    // Plaza_01 is area 2: it comes once in the run over all areas and once more at the end.
    EXPECT_EQ(drawn, (std::vector<uint32_t>{0, 1, 2, 3, 2}));
    // The extra draw is not entered in the visible list, and it accounts for the single list call.
    EXPECT_EQ(visible(), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(list_->count(), 1u);
    EXPECT_EQ(list_->recorded()[0].ecx, view_);
    EXPECT_EQ(walk_->count(), 0u);
    EXPECT_EQ(rd32(0x00408B50), 0x77u);
    EXPECT_EQ(rd32(0x00408B9C), 0x0BADF00Du);
}

// A level without portals gets the byte table with every area flagged.
TEST_F(WorldDrawPass, ByteTableDrawsTheFlaggedAreasWithListsAndNoWalk) {
    world({"A", "B", "PLAZA_01", "D"});
    switches({1, 0, 1, 1});
    pass(0, 0);
    // Area 1 has a zero byte and is left out; area 2 is drawn once, with no repeat at the end.
    EXPECT_EQ(drawn, (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(list_->count(), 3u);
    EXPECT_EQ(walk_->count(), 0u);
    EXPECT_EQ(visible(), (std::vector<uint32_t>{0, 2, 3}));
}

TEST_F(WorldDrawPass, OtherwiseThePortalWalkFromTheGivenArea) {
    world({"A", "B", "C"});
    pass(2, 0x100);  // only the low byte is the switch
    ASSERT_EQ(walk_->count(), 1u);
    const FakeCall c = walk_->recorded()[0];
    EXPECT_EQ(c.ecx, w_);
    // The walk receives the area's address, not its index.
    EXPECT_EQ(c.arg(0), area_[2]);
    EXPECT_EQ(c.arg(1), 0u);
    EXPECT_EQ(c.arg(2), view_);
    EXPECT_EQ(c.arg(3), 0u);
    EXPECT_EQ(c.arg(4), 0u);
    EXPECT_TRUE(drawn.empty());  // no always-drawn area here
}

TEST_F(WorldDrawPass, CallOrderAndTheExceptionState) {
    world({"A", "B"});
    const uint32_t outer = rd32(g_fs_base);
    pass(1, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "phase", "geometry", "walk", "active", "hook", "passes", "seen",
                                               "generated", "end"}));
    // Nine states against ten calls, as "active" logs none: begin and phase run before the guarded
    // scope, geometry through generated inside it, and end after it.
    EXPECT_EQ(states, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF}));
    // The pass must unlink its exception record, leaving the caller's at the head.
    EXPECT_EQ(rd32(g_fs_base), outer);
    EXPECT_EQ(last["phase"].arg(0), 5u);
    EXPECT_EQ(last["geometry"].arg(0), 2u);
    EXPECT_EQ(last["geometry"].arg(1), view_);
    EXPECT_EQ(last["seen"].ecx, WorldGlobals::kSeenTable);
    EXPECT_EQ(last["seen"].arg(0), area_[1]);
    EXPECT_EQ(last["seen"].arg(1), w_);
    EXPECT_EQ(last["generated"].arg(0), view_);
    EXPECT_EQ(last["hook"].arg(0), view_);
    EXPECT_EQ(last["passes"].arg(0), rd32(w_ + World::kAnimSlots));
}

TEST_F(WorldDrawPass, PortalOutlinesOnEveryTriangleWhenSwitchedOn) {
    world({"A"}, 2);
    pass(0, 1);
    EXPECT_TRUE(outlines.empty());
    // Switched on after a first pass, which shows that no outline is drawn while the byte is
    // unset.
    ImagePlanter().u8(0x0018D700, 1);
    pass(0, 1);
    ASSERT_EQ(outlines.size(), 4u);
    const uint32_t p = rd32(w_ + World::kPortals);
    // Portals are 240 bytes apart with triangles at +0x50 and +0xA0, so two portals give four
    // outlines.
    const uint32_t at[] = {p + 0x50, p + 0xA0, p + 240 + 0x50, p + 240 + 0xA0};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(outlines[k].ecx, at[k]) << k;
        EXPECT_EQ(outlines[k].arg(0), view_);
        EXPECT_EQ(outlines[k].arg(1), kOne);
        EXPECT_EQ(outlines[k].arg(2), kOne);
        EXPECT_EQ(outlines[k].arg(3), 0u);
        EXPECT_EQ(outlines[k].arg(4), kOne);
    }
}

TEST_F(WorldDrawPass, RecordAtPlus5CQueuedWithItsSlotsAnimationState) {
    world({"A"});
    const uint32_t r = heap(0x14);
    // Three position floats, then the slot index at +0x0C and a word passed through as the sixth
    // argument.
    wrf(r, 1.5f), wrf(r + 4, 2.5f), wrf(r + 8, 3.5f), wr32(r + 0x0C, 1), wr32(r + 0x10, 0x1234);
    wr32(w_ + World::kDrawRecord, r);
    pass(0, 1);
    ASSERT_EQ(point_->count(), 1u);
    const FakeCall c = point_->recorded()[0];
    EXPECT_EQ(c.arg(0), 0x00680100u);
    EXPECT_EQ(c.arg(1), vavodo_bits(1.5f));
    EXPECT_EQ(c.arg(3), vavodo_bits(3.5f));
    EXPECT_EQ(c.arg(4), kOne);
    EXPECT_EQ(c.arg(5), 0x1234u);
    EXPECT_EQ(c.arg(6), 0u);
    wr32(r + 0x0C, 2);  // the slot count: skipped
    pass(0, 1);
    // The count runs over both passes, so staying at 1 means the second queued nothing.
    EXPECT_EQ(point_->count(), 1u);
}

// The index comes from the player's area word: outside 0 … N − 1 it is
// taken as 0 (the walk and the seen stamps alike); the last valid one stands.
TEST_F(WorldDrawPass, AreaIndexOutsideTheAreasIsTakenAsZero) {
    world({"A", "B", "C"});
    // With three areas, 2 is the last valid index and 3 the first beyond; -1 tests the lower bound
    // and 0x40000000 a very large value.
    for (int32_t index : {2, 3, -1, 0x40000000}) {
        pass(index, 0);
        const uint32_t want = area_[index == 2 ? 2 : 0];
        EXPECT_EQ(last["walk"].arg(0), want) << index;
        EXPECT_EQ(last["seen"].arg(0), want) << index;
    }
}

}  // namespace
