// Opening and running the world draw's lists: the reset clears only the
// listed bucket heads, the secondary list opens only when enabled, and the
// driver runs its four passes between the markers only when a bucket was
// used, then the quad pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;
using scene::ProjectionEntry;
using scene::SecondaryDrawList;
using scene::WorldDrawBuckets;

namespace VAVODO_TEST_FILE {

// This fixture adds nothing to its base. Each test writes the guest globals it needs, so its
// starting state can be read in full from its own body.
class SceneListsOpen : public GuestCodeTest {};

TEST_F(SceneListsOpen, ResetClearsOnlyListedHeads) {
    // Both runs expect the same result for the world buckets. Only the three words of the
    // secondary list depend on the enable byte.
    for (uint8_t enable : {0, 1}) {
        SCOPED_TRACE(int(enable));
        const uint32_t heads = heap(4 * 8), used = heap(4 * 8);
        // Each head gets its own nonzero value, so a cleared head and an untouched one cannot be
        // confused: bucket 6 goes from 0x106 to 0, while bucket 3 must still read 0x103.
        for (uint32_t b = 0; b < 8; b++) wr32(heads + 4 * b, 0x100 + b);
        wr32(used, 6);
        wr32(used + 4, 1);
        wr32(used + 8, 3);  // beyond the count: not cleared
        wr32(WorldDrawBuckets::kHeads, heads);
        wr32(WorldDrawBuckets::kUsedArray, used);
        wr32(WorldDrawBuckets::kUsedCount, 2);
        wr32(WorldDrawBuckets::kAlphaHead, 0x999);
        wr8(WorldDrawBuckets::kOpen, 0);
        wr32(ProjectionEntry::kCountWord, 7);
        wr8(SecondaryDrawList::kEnable, enable);
        wr32(SecondaryDrawList::kArgument, 0xA);
        wr32(SecondaryDrawList::kUsedCount, 0xB);
        wr32(SecondaryDrawList::kView, 0xC);
        // The first argument ends up only in the secondary list's argument word. The second
        // becomes the view of the world buckets and, when enabled, of the secondary list too.
        GuestCall(0x00048400).args({0x4242, 0x5150}).pops(0).result(Result::None).run();
        for (uint32_t b = 0; b < 8; b++) EXPECT_EQ(rd32(heads + 4 * b), b == 6 || b == 1 ? 0u : 0x100 + b) << b;
        EXPECT_EQ(rd32(WorldDrawBuckets::kAlphaHead), 0u);
        EXPECT_EQ(rd32(WorldDrawBuckets::kUsedCount), 0u);
        EXPECT_EQ(rd32(WorldDrawBuckets::kView), 0x5150u);
        EXPECT_EQ(rd8(WorldDrawBuckets::kOpen), 1u);
        EXPECT_EQ(rd32(ProjectionEntry::kCountWord), 0u);
        // With the list disabled, the seeds 0xA, 0xB and 0xC must survive. They are nonzero so
        // that a stray clear would show.
        EXPECT_EQ(rd32(SecondaryDrawList::kArgument), enable ? 0x4242u : 0xAu);
        EXPECT_EQ(rd32(SecondaryDrawList::kUsedCount), enable ? 0u : 0xBu);
        EXPECT_EQ(rd32(SecondaryDrawList::kView), enable ? 0x5150u : 0xCu);
    }
}

TEST_F(SceneListsOpen, SecondaryOpenerAlone) {
    wr8(SecondaryDrawList::kEnable, 0);
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // GuestCall's own poison is no change
    GuestSnapshot before;
    GuestCall(0x00048C60).args({1, 2}).pops(0).result(Result::None).run();
    // The 64 bytes below the stack pointer are given as a range because the call's own pushes land
    // there. A change anywhere else means the disabled opener wrote something.
    EXPECT_EQ(before.changes({{g_esp - 64, g_esp}}, false), "");
    wr8(SecondaryDrawList::kEnable, 1);
    wr32(SecondaryDrawList::kUsedCount, 9);
    GuestCall(0x00048C60).args({1, 2}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(SecondaryDrawList::kArgument), 1u);
    EXPECT_EQ(rd32(SecondaryDrawList::kUsedCount), 0u);
    EXPECT_EQ(rd32(SecondaryDrawList::kView), 2u);
}

// Every callee of the driver is a fake, so the tests see only its call order and the state it sets
// up. State that is undone before the driver returns, such as the open byte and the exception
// frame, has to be sampled from inside a fake.
class ScenePassDriver : public GuestCodeTest {
protected:
    // Built after the fixture's reset of the test overrides.
    struct Fakes {
        FakeFn begin{0x000E6080, 0}, mark{0x000E60B0, 0}, end{0x000E6AC0, 0};
        FakeFn world{0x000471F0, 0}, alpha{0x00047E10, 0}, marks{0x00048000, 0}, lights{0x00047950, 0};
        FakeFn quads{0x00048F30, 0};
    };
    std::unique_ptr<Fakes> fk;
    void SetUp() override {
        GuestCodeTest::SetUp();
        fk = std::make_unique<Fakes>();
        // The driver reaches this callee with the cull mode still in eax, and the test compares it
        // with the stored word.
        fk->begin.body([this](const FakeCall& c) { cull_at_begin = c.eax; });
        fk->mark.args(1);
        // These samples are taken only when the world pass runs. After a case without passes they
        // hold older values, so they must not be checked there.
        fk->world.body([this](const FakeCall& c) {
            used_at_world = c.eax;
            open_during = rd8(WorldDrawBuckets::kOpen);
            // The exception frame is the thread's head while the passes run.
            handler_during = rd32(rd32(g_fs_base) + 4);
            // In the frame at the thread's head, the handler sits at +4 and the state word at +8.
            // Zero here means the driver has entered its guarded region.
            state_during = rd32(rd32(g_fs_base) + 8);
        });
    }
    // The quad pass is included although the driver alone must not call it: a stray call would
    // appear as an extra address.
    std::vector<uint32_t> order() { return call_order({&fk->begin, &fk->mark, &fk->world, &fk->alpha, &fk->marks, &fk->lights, &fk->end, &fk->quads}); }
    uint32_t cull_at_begin = 0, used_at_world = 0, open_during = 0, handler_during = 0, state_during = 0;
};

TEST_F(ScenePassDriver, PassesOnlyWhenABucketWasUsed) {
    struct Case {
        // The count is signed. The -1 case is stored as 0xFFFFFFFF and must run no passes, which
        // an unsigned comparison with zero would get wrong.
        int32_t used;
        uint8_t cull_switch;
        uint32_t cull;
        std::vector<uint32_t> order;
    } cases[] = {
        {0, 1, 0x900, {0xE6080, 0xE60B0, 0xE6AC0}},
        {-1, 0, 0, {0xE6080, 0xE60B0, 0xE6AC0}},
        {1, 1, 0x900, {0xE6080, 0xE60B0, 0x471F0, 0x47E10, 0x48000, 0x47950, 0xE6AC0}},
        {3, 0, 0, {0xE6080, 0xE60B0, 0x471F0, 0x47E10, 0x48000, 0x47950, 0xE6AC0}},
    };
    // Remembered before the first call, so that each run can be shown to unlink its exception
    // frame again.
    const uint32_t outer = rd32(g_fs_base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        // Without this, order() would also report the calls of earlier cases, and calls.at(0)
        // would look at the first case's call.
        for (FakeFn* f : {&fk->begin, &fk->mark, &fk->world, &fk->alpha, &fk->marks, &fk->lights, &fk->end}) f->calls.clear();
        wr32(WorldDrawBuckets::kUsedCount, static_cast<uint32_t>(c.used));
        wr8(WorldDrawBuckets::kCullSwitch, c.cull_switch);
        wr8(WorldDrawBuckets::kOpen, 1);
        GuestCall(0x00048380).pops(0).result(Result::None).run();
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(rd32(WorldDrawBuckets::kCullMode), c.cull);
        EXPECT_EQ(cull_at_begin, c.cull);
        EXPECT_EQ(fk->mark.calls.at(0).arg(0), 4u);
        EXPECT_EQ(rd8(WorldDrawBuckets::kOpen), 0u);
        EXPECT_EQ(rd32(g_fs_base), outer);
        // The values sampled by the world fake belong to this case only if the passes ran.
        if (c.used > 0) {
            EXPECT_EQ(used_at_world, static_cast<uint32_t>(c.used));
            EXPECT_EQ(open_during, 1u);
            EXPECT_EQ(handler_during, 0x00108078u);
            EXPECT_EQ(state_during, 0u);
        }
    }
}

TEST_F(ScenePassDriver, ThenTheQuadPass) {
    wr32(WorldDrawBuckets::kUsedCount, 1);
    // This entry wraps the driver: its whole sequence comes first, and the quad pass follows after
    // the end marker.
    GuestCall(0x00048420).pops(0).result(Result::None).run();
    EXPECT_EQ(order(), (std::vector<uint32_t>{0xE6080, 0xE60B0, 0x471F0, 0x47E10, 0x48000, 0x47950, 0xE6AC0, 0x48F30}));
}

}  // namespace
