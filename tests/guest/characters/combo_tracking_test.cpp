// Combo tracking: the attack reports from the start state (move 2 after
// three A, move 3 after two B with the other trackers as the table sets
// them), each tracker's completion and steps, the resets, the move-31
// check with the queue shift, a landed blow, the speed-attack report and
// the combo hints row by row.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kTrackers = 0x0043B264, kMode = 0x001B1078, kHitList = 0x0043B1E8, kQueue = 0x0043B198,
                   kFlag = 0x0043B216;
using Trackers = std::array<int32_t, 8>;

// Checks how reports move the eight trackers. The completion function is faked, so a finished
// combo shows as a recorded move number and its scoring does not run.
class ComboTracking : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        complete_.emplace(0x00099C60, 0);
        complete_->args(1);
    }
    // Besides the trackers this plants 0x1234 in the hit list and 0x77 in the flag, so a test can
    // tell whether the code cleared them or left them alone. The mode and the recorded calls are
    // not reset.
    void set(const Trackers& t) {
        for (uint32_t i = 0; i < 8; i++) wr32(kTrackers + 4 * i, static_cast<uint32_t>(t[i]));
        wr32(kHitList, 0x1234);
        wr8(kFlag, 0x77);
    }
    Trackers get() const {
        Trackers t{};
        for (uint32_t i = 0; i < 8; i++) t[i] = static_cast<int32_t>(rd32(kTrackers + 4 * i));
        return t;
    }
    // Lists completions in call order, and they pile up until complete_->calls is cleared.
    std::vector<uint32_t> moves() const {
        std::vector<uint32_t> m;
        for (const FakeCall& c : complete_->calls) m.push_back(c.arg(0));
        return m;
    }
    uint32_t report(uint32_t address) {
        return GuestCall(address).pops(0).result(Result::Eax).run().eax;
    }
    std::optional<FakeFn> complete_;
};

// A tracker at 100 is broken: neither report moves it on, and it has to be reset before it can
// count again.
constexpr Trackers kAllBroken = {100, 100, 100, 100, 100, 100, 100, 100};

TEST_F(ComboTracking, ReportsFromTheStartState) {
    set({0, 0, 0, 0, 0, 0, 0, 0});
    // Three A reports in a row. The first takes trackers 0, 2, 4, 5 and 6 to 1 and breaks 1, 3 and
    // 7; the second leaves 0 and 2 alive at 2; the third completes move 2, which breaks all eight
    // and clears the hit list.
    report(0x00099EF0);
    EXPECT_EQ(get(), (Trackers{1, 100, 1, 100, 1, 1, 1, 100}));
    EXPECT_EQ(rd32(kMode), 4u);
    EXPECT_EQ(rd8(kFlag), 0u);
    report(0x00099EF0);
    EXPECT_EQ(get(), (Trackers{2, 100, 2, 100, 100, 100, 100, 100}));
    wr8(kFlag, 0x77);
    EXPECT_EQ(report(0x00099EF0), 0u);
    EXPECT_EQ(moves(), std::vector<uint32_t>{2});
    EXPECT_EQ(get(), kAllBroken);
    EXPECT_EQ(rd32(kHitList), 0u);
    EXPECT_EQ(rd8(kFlag), 0x77u) << "a completion leaves the flag";

    complete_->calls.clear();
    set({0, 0, 0, 0, 0, 0, 0, 0});
    // B is the mirror image of A from the start state: trackers 1, 3 and 7 go to 1 and the others
    // break.
    report(0x00099FE0);
    EXPECT_EQ(get(), (Trackers{100, 1, 100, 1, 100, 100, 100, 1}));
    EXPECT_EQ(rd8(kFlag), 0u);
    wr8(kFlag, 0x77);
    // Tracker 1 was at 1, so this second B completes move 3. Tracker 7 still steps to 2 and the
    // hit list stays, unlike after move 2.
    report(0x00099FE0);
    EXPECT_EQ(moves(), std::vector<uint32_t>{3});
    EXPECT_EQ(get(), (Trackers{100, 100, 100, 100, 100, 100, 100, 2})) << "move 3 resets nothing";
    EXPECT_EQ(rd32(kHitList), 0x1234u);
    EXPECT_EQ(rd8(kFlag), 0u);
}

TEST_F(ComboTracking, EachTrackersSteps) {
    struct Case {
        uint32_t report;
        Trackers before, after;
        std::vector<uint32_t> moves;
        uint8_t flag;
    };
    // Tracker 2 steps on A from negative values too (-5 to -4), while tracker 0 at -1 breaks. One
    // B can finish two moves: tracker 1 at 1 gives 3 and tracker 2 at 2 gives 27, in that order.
    // Moves 27 to 30 leave the flag at 0x77; move 32 clears it although it also breaks all
    // trackers. Tracker 7 at 2 breaks on B, and report C at 0x00098A20 is what takes it from 2 to
    // 3.
    const std::vector<Case> cases = {
        // report A
        {0x00099EF0, {1, 5, 1, 1, 0, 0, 0, 5}, {2, 100, 2, 2, 1, 1, 1, 100}, {}, 0},
        {0x00099EF0, {3, 0, 2, 2, 1, 2, 1, 0}, {100, 100, 100, 3, 100, 3, 100, 100}, {}, 0},
        {0x00099EF0, {-1, 0, -5, 3, 5, 4, 2, 0}, {100, 100, -4, 100, 100, 100, 100, 100}, {}, 0},
        {0x00099EF0, {100, 0, 0, 1, 0, 3, 0, 0}, kAllBroken, {30}, 0x77},
        // report B
        {0x00099FE0, {0, 0, 1, 0, 0, 1, 0, 0}, {100, 1, 100, 1, 100, 2, 100, 1}, {}, 0},
        {0x00099FE0, {0, 1, 2, 0, 0, 0, 0, 0}, kAllBroken, {3, 27}, 0x77},
        {0x00099FE0, {0, 2, 0, 3, 0, 0, 0, 0}, kAllBroken, {28}, 0x77},
        {0x00099FE0, {0, 0, 0, 2, 2, 0, 0, 0}, kAllBroken, {29}, 0x77},
        {0x00099FE0, {0, 0, 0, 0, 0, 0, 0, 3}, kAllBroken, {32}, 0},
        {0x00099FE0, {0, 0, 0, 0, 0, 0, 0, 2}, {100, 1, 100, 1, 100, 100, 100, 100}, {}, 0},
    };
    for (const Case& c : cases) {
        complete_->calls.clear();
        set(c.before);
        EXPECT_EQ(report(c.report), 0u);
        EXPECT_EQ(get(), c.after) << std::hex << c.report << " " << c.before[0] << c.before[1];
        EXPECT_EQ(moves(), c.moves) << std::hex << c.report;
        EXPECT_EQ(rd8(kFlag), c.flag) << std::hex << c.report;
    }
}

TEST_F(ComboTracking, ResetsTheMove31CheckAndALandedBlow) {
    FakeFn popup(0x000CCB30, 0);
    popup.args(1);
    set({0, 1, 2, 3, 4, 5, 6, 7});
    // The two resets differ in the mode: this first one keeps the 1, the second sets 4.
    wr32(kMode, 1);
    EXPECT_EQ(report(0x0009A130), 0u);
    EXPECT_EQ(get(), kAllBroken);
    EXPECT_EQ(rd32(kHitList), 0u);
    EXPECT_EQ(rd32(kMode), 1u);
    set({0, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(report(0x0009A120), 0u);
    EXPECT_EQ(get(), kAllBroken);
    EXPECT_EQ(rd32(kMode), 4u);

    struct Check {
        int32_t t6;
        uint32_t front, popups;
        std::array<uint32_t, 4> queue;
    };
    // The popup and the queue shift are independent. Tracker 6 at 2 raises the popup, whatever is
    // in front; 13 in front is shifted out, whatever the tracker holds. The trackers are broken in
    // each case.
    for (const Check& c : {Check{2, 13, 1, {5, 6, 7, 0}}, Check{1, 13, 0, {5, 6, 7, 0}},
                           Check{2, 12, 1, {12, 5, 6, 7}}}) {
        popup.calls.clear();
        set({0, 0, 0, 0, 0, 0, c.t6, 0});
        const uint32_t q[4] = {c.front, 5, 6, 7};
        for (uint32_t i = 0; i < 4; i++) wr32(kQueue + 4 * i, q[i]);
        EXPECT_EQ(report(0x0009A5F0), 0u);
        ASSERT_EQ(popup.count(), c.popups);
        if (c.popups != 0) {
            EXPECT_EQ(popup.calls[0].arg(0), 31u);
        }
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(kQueue + 4 * i), c.queue[i]) << i;
        EXPECT_EQ(get(), kAllBroken);
    }

    set({0, 1, 2, 3, 4, 5, 2, 0});
    EXPECT_EQ(report(0x0009A5A0), 0u);
    // complete_ has not been cleared in this test, so the single 31 also shows that the resets and
    // the queue check above completed nothing through 0x00099C60.
    EXPECT_EQ(moves(), std::vector<uint32_t>{31});
    EXPECT_EQ(get(), kAllBroken);
    complete_->calls.clear();
    set({0, 1, 2, 3, 4, 5, 1, 0});
    // Without a completion the landed blow returns 100 instead of 0, and the trackers are broken
    // all the same.
    EXPECT_EQ(report(0x0009A5A0), 100u);
    EXPECT_TRUE(moves().empty());
    EXPECT_EQ(get(), kAllBroken);
    EXPECT_EQ(rd32(kHitList), 0x1234u) << "no completion: the list stays";
}

TEST_F(ComboTracking, TheSpeedAttackReport) {
    // 0x00098990 is the queue pop. While it is faked the queue does not shift, so the second slot
    // keeps its 9 unless the report itself clears the queue.
    FakeFn mark(0x000540F0, 4), queued(0x00098990, 0);
    mark.args(1);
    const uint32_t player = heap(0x540), brain = heap(0x100), target = heap(0x540), target_brain = heap(0x100);
    wr32(0x0043B15C, player);
    wr32(0x0043B160, brain);
    // The mark goes from the player's brain to its target at 0x98, then to that target's brain at
    // 0x494.
    wr32(brain + 0x98, target);
    wr32(target + 0x494, target_brain);
    struct Case {
        Trackers t;
        uint32_t target_flags, front;
        uint32_t marks, runs;
        bool cleared;
    };
    // Trackers 0, 2, 4, 5 and 6, the ones report A advances, each clear the queue when at 0; 1, 3
    // and 7 do not. With 12 in front the queue is popped, but the mark also needs tracker 0 at 1
    // and class flag 0x200: the last row has tracker 0 at 5 and pops without a mark.
    for (const Case& c : {Case{{1, 5, 5, 5, 5, 5, 5, 5}, 0x200, 12, 1, 1, false},
                          Case{{1, 5, 5, 5, 5, 5, 5, 5}, ~0x200u, 12, 0, 1, false},
                          Case{{2, 5, 5, 5, 5, 5, 5, 5}, 0x200, 11, 0, 0, false},
                          Case{{1, 0, 5, 5, 5, 5, 5, 5}, 0x200, 12, 1, 1, false},  // tracker 1 is not asked
                          Case{{0, 5, 5, 5, 5, 5, 5, 5}, 0x200, 12, 0, 0, true},
                          Case{{5, 5, 0, 5, 5, 5, 5, 5}, 0x200, 12, 0, 0, true},
                          Case{{5, 5, 5, 5, 0, 5, 5, 5}, 0x200, 12, 0, 0, true},
                          Case{{5, 5, 5, 5, 5, 0, 5, 5}, 0x200, 12, 0, 0, true},
                          Case{{5, 5, 5, 5, 5, 5, 0, 5}, 0x200, 12, 0, 0, true},
                          Case{{5, 5, 5, 0, 5, 5, 5, 0}, 0x200, 12, 0, 1, false}}) {
        mark.calls.clear();
        queued.calls.clear();
        set(c.t);
        wr32(target + 0x124, c.target_flags);
        wr32(kQueue, c.front);
        wr32(kQueue + 4, 9);
        wr32(kMode, 3);
        GuestCall(0x0009A140).pops(0).run();
        EXPECT_EQ(rd32(kMode), 0u);
        EXPECT_EQ(rd8(kFlag), 1u);
        ASSERT_EQ(mark.count(), c.marks);
        if (c.marks != 0) {
            EXPECT_EQ(mark.calls[0].ecx, target_brain);
            EXPECT_EQ(mark.calls[0].arg(0), player);
        }
        EXPECT_EQ(queued.count(), c.runs);
        EXPECT_EQ(rd32(kQueue + 4), c.cleared ? 0u : 9u);
    }
    // Tracker 0 is back at 1 and 12 is still in front, so the absent target is what prevents the
    // mark.
    wr32(brain + 0x98, 0);
    set({1, 5, 5, 5, 5, 5, 5, 5});
    mark.calls.clear();
    GuestCall(0x0009A140).pops(0).run();
    EXPECT_EQ(mark.count(), 0u) << "no target";
}

TEST_F(ComboTracking, TheComboHints) {
    FakeFn query(0x00099A90, 0), post(0x00053090, 4);
    std::set<uint32_t> owned;
    // The answer sits in the low byte with other bits set above it, so the caller must test al
    // alone.
    query.args(1).body([&](const FakeCall& c) { g_eax = 0xABCDEF00u | (owned.count(c.arg(0)) ? 1u : 0u); });
    post.args(1);
    const uint32_t player = heap(0x540);
    wr32(0x0043B15C, player);
    struct Case {
        Trackers t;
        uint32_t mode;
        std::set<uint32_t> owned;
        std::vector<uint32_t> inputs;
    };
    // No hint starts from a tracker at 9, which lets each row bring in one tracker through with().
    const Trackers none = {9, 9, 9, 9, 9, 9, 9, 9};
    auto with = [&](uint32_t i, int32_t v) {
        Trackers t = none;
        t[i] = v;
        return t;
    };
    // Each row gives the trackers, mode and owned moves, then the inputs posted in order. Separate
    // hints may post the same input, as 54 twice for 11 and 29. The mode can silence a hint or
    // change it: tracker 7 at 2 posts 39 in mode 2 and nothing in mode 1. Owning 36 gives 60
    // without help from a tracker.
    const std::vector<Case> cases = {
        {with(4, 0), 0, {12}, {54}},
        {with(4, 0), 0, {11, 29}, {54, 54}},
        {with(4, 0), 1, {11, 29}, {}},
        {with(2, 1), 0, {27}, {39}},
        {with(3, 0), 1, {28}, {24}},
        {with(3, 2), 0, {28}, {39}},
        {with(4, 1), 2, {29, 31}, {39, 56}},
        {with(5, 0), 0, {30}, {39}},
        {with(5, 1), 1, {30}, {24}},
        {with(5, 2), 0, {30}, {24}},
        {with(6, 0), 0, {31}, {54}},
        {with(6, 0), 0, {30}, {}},
        {with(7, 0), 1, {32}, {39}},
        {with(7, 1), 1, {32}, {54}},
        {with(7, 2), 2, {32}, {39}},
        {with(7, 2), 1, {32}, {}},
        {none, 0, {36}, {60}},
        {none, 0, {}, {}},
    };
    for (size_t n = 0; n < cases.size(); n++) {
        const Case& c = cases[n];
        owned = c.owned;
        post.calls.clear();
        // Cleared for each row because the count of questions about 32 is checked per row.
        query.calls.clear();
        set(c.t);
        wr32(kMode, c.mode);
        GuestCall(0x0009A1F0).pops(0).run();
        std::vector<uint32_t> inputs;
        for (const FakeCall& p : post.calls) {
            inputs.push_back(p.arg(0));
            EXPECT_EQ(p.ecx, player + 0x3D8);
        }
        EXPECT_EQ(inputs, c.inputs) << "row " << n;
        uint32_t asked32 = 0;
        for (const FakeCall& q : query.calls) asked32 += q.arg(0) == 32 ? 1 : 0;
        EXPECT_EQ(asked32, 1u) << "32 is asked once for its three rows, row " << n;
    }
}

}  // namespace
