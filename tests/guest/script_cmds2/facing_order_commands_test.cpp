// The facing tests, tracked objects and actor orders: the facing test
// through the real matrix, normalise, dot and arc-cosine routines at and
// beside its boundary (straight ahead, a right angle, straight above, the
// turn, NaN, the stand-in rule), the state that stops the second test, the
// tracked registration, the timed move through the real tracker, and the
// brain order's words.
#include <cmath>

#include "../script_commands/command_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Two objects serve all the tests: A stands at the origin, so B's coordinates are also the
// direction from A to B. The routines a handler ends in are faked, and their recorded calls show
// which branch ran.
class FacingOrderCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter().f32(0x001850F8, 0.0001f).f64(0x0018AC40, 0.5);
        // The real conversion factors are planted in both directions, so the rows below can give
        // turns and cones in degrees.
        wr32(0x0043B98C, bits(static_cast<float>(3.14159265358979 / 180.0)));  // turn: degrees
        wr32(0x0043B97C, bits(static_cast<float>(180.0 / 3.14159265358979)));  // angle: degrees
        a_ = object("a");
        b_ = object("b");
        place(a_, 0, 0, 0);
    }
    uint32_t a_ = 0, b_ = 0;
};

TEST_F(FacingOrderCommands, FacingTestAtAndBesideItsBoundary) {
    // Exactly one of the two fakes is called for each row: act when A faces B, turn when it
    // doesn't.
    FakeFn turn(0x000C5F40, 16), act(0x00088C20, 0);
    turn.args(4);
    act.args(3);
    const float nan = std::nanf("");
    struct Row {
        const char* name;
        float bx, by, bz, turn, cone;
        bool facing;
    };
    // The cone counts half (the planted 0.5): cone 180 is 90 degrees.
    const Row rows[] = {
        {"straight ahead, cone 0", 0, 10, 0, 0, 0.0f, true},
        {"straight ahead, cone below 0", 0, 10, 0, 0, -0.0001f, false},
        {"right angle, just inside", 10, 0, 0, 0, 180.01f, true},
        {"right angle, just outside", 10, 0, 0, 0, 179.99f, false},
        {"straight above, just inside", 0, 0, 10, 0, 180.01f, true},
        {"straight above, just outside", 0, 0, 10, 0, 179.99f, false},
        {"45 degrees inside", 10, 10, 3, 0, 90.01f, true},
        {"45 degrees outside", 10, 10, 3, 0, 89.99f, false},
        {"turned 90: ahead is -x", -10, 0, 0, 90, 1.0f, true},
        {"turned 90: +y is beside", 0, 10, 0, 90, 179.99f, false},
        {"a NaN cone", 0, 10, 0, 0, nan, false},
    };
    for (const Row& row : rows) {
        place(b_, row.bx, row.by, row.bz);
        turn.calls.clear();
        act.calls.clear();
        call(0x000ACB40, {str("a"), str("b"), num(3), num(4), num(row.turn), num(row.cone)});
        EXPECT_EQ(act.calls.size(), row.facing ? 1u : 0u) << row.name;
        EXPECT_EQ(turn.calls.size(), row.facing ? 0u : 1u) << row.name;
    }
    // The lists are cleared for each row, so this call belongs to the last one, the NaN cone.
    ASSERT_EQ(turn.calls.size(), 1u);
    EXPECT_EQ(turn.calls[0].ecx, 0x0043C5E8u);
    // The 0.125 and 0.25 come from the handler's side; the script's 3 and 4 are passed on only
    // when A faces B, as the act call below shows.
    EXPECT_EQ(turn.calls[0].args, (std::vector<uint32_t>{a_, bits(0.125f), bits(0.25f), 0}));
    place(b_, 0, 10, 0);
    call(0x000ACB40, {str("a"), str("b"), num(3), num(4), num(0), num(1)});
    EXPECT_EQ(act.calls.back().args, (std::vector<uint32_t>{a_, bits(3.0f), bits(4.0f)}));
}

TEST_F(FacingOrderCommands, HeadingOfAAndTheStandIn) {
    FakeFn turn(0x000C5F40, 16), act(0x00088C20, 0);
    turn.args(4);
    act.args(3);
    const uint32_t r = object("r");
    place(b_, 0, 10, 0);   // ahead of A
    place(r, 0, -10, 0);   // behind A
    struct Row {
        const char* name;
        uint32_t b_flags, link, r_flags;
        bool facing;
    };
    // B is replaced by the object linked at +0x11C only if B has class 0x20 or 0x80 and the linked
    // object has 0x200. R stands behind A while B stands ahead, so the result tells whose position
    // was used.
    const Row rows[] = {
        {"no stand-in class", 0x200, r, 0x200, true},
        {"class 0x20, a character linked: behind", 0x20, r, 0x200, false},
        {"class 0x80, a character linked: behind", 0x80, r, 0x200, false},
        {"class 0x20, no character linked", 0x20, r, ~0x200u, true},
        {"class 0x20, nothing linked", 0x20, 0, 0, true},
    };
    for (const Row& row : rows) {
        wr32(b_ + 0x124, row.b_flags);
        wr32(b_ + 0x11C, row.link);
        // R's flags are written even in the row with no link, where they have no effect.
        wr32(r + 0x124, row.r_flags);
        act.calls.clear();
        call(0x000ACB40, {str("a"), str("b"), num(3), num(4), num(0), num(10)});
        EXPECT_EQ(act.calls.size(), row.facing ? 1u : 0u) << row.name;
    }
    // A turned half a turn about the vertical axis now faces -y.
    wr32(b_ + 0x124, 0);
    // The angle at +0xE8 is in radians, unlike the turn argument, which is in degrees.
    wr32(a_ + 0xE8, bits(3.14159265f));
    act.calls.clear();
    call(0x000ACB40, {str("a"), str("r"), num(3), num(4), num(0), num(10)});
    EXPECT_EQ(act.calls.size(), 1u);
}

TEST_F(FacingOrderCommands, SecondTestStopsWhileTheStateIsOn) {
    FakeFn turn(0x000C5F40, 16), on(0x00091D40, 8);
    turn.args(4);
    on.args(2);
    place(b_, 0, -10, 0);  // behind: not facing
    struct Row {
        uint32_t state;
        float by;
        uint32_t turns, ons;
    } rows[] = {{0x200, -10, 0, 0}, {0x600, -10, 1, 0}, {0x400, 10, 0, 1}, {0x0, 10, 0, 1}, {0x7FFFF9FF, -10, 1, 0}};
    for (const Row& row : rows) {
        wr32(a_ + 0x5EC, row.state);
        place(b_, 0, row.by, 0);
        turn.calls.clear();
        on.calls.clear();
        call(0x000ACDD0, {str("a"), str("b"), num(0), num(20)});
        EXPECT_EQ(turn.calls.size(), row.turns) << std::hex << row.state;
        EXPECT_EQ(on.calls.size(), row.ons) << std::hex << row.state;
    }
    // The last row had B behind A, so the list must be empty before the arguments of a fresh
    // facing call are checked.
    ASSERT_EQ(on.calls.size(), 0u);
    wr32(a_ + 0x5EC, 0);
    place(b_, 0, 10, 0);
    call(0x000ACDD0, {str("a"), str("b"), num(0), num(20)});
    ASSERT_EQ(on.calls.size(), 1u);
    EXPECT_EQ(on.calls[0].ecx, a_);
    EXPECT_EQ(on.calls[0].args, (std::vector<uint32_t>{1, 6}));
}

TEST_F(FacingOrderCommands, TrackedRegistration) {
    FakeFn track(0x00088C70, 0);
    track.args(2);
    // Only class 0x20 is registered. All bits of the state word are set first so that the one
    // cleared bit, bit 0, stands out.
    wr32(a_ + 0x124, 0x20);
    wr32(a_ + 0x5EC, 0xFFFFFFFF);
    call(0x000ACAB0, {str("a"), num(2.5f)});
    ASSERT_EQ(track.calls.size(), 1u);
    EXPECT_EQ(track.calls[0].args, (std::vector<uint32_t>{a_, bits(2.5f)}));
    EXPECT_EQ(rd32(a_ + 0x5EC), 0xFFFFFFFEu);
    // With every class bit but 0x20, neither the registration nor the state word may change.
    wr32(a_ + 0x124, ~0x20u);
    wr32(a_ + 0x5EC, 0xFFFFFFFF);
    call(0x000ACAB0, {str("a"), num(2.5f)});
    // A missing name is silent in this command, unlike the ones in MissingNamesLogOnce.
    testing::internal::CaptureStderr();
    call(0x000ACAB0, {str("nobody"), num(2.5f)});
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("no object named"), std::string::npos);
    EXPECT_EQ(track.calls.size(), 1u);
    EXPECT_EQ(rd32(a_ + 0x5EC), 0xFFFFFFFFu);
}

TEST_F(FacingOrderCommands, TimedMoveThroughTheTracker) {
    const uint32_t record = heap(0x80, 4);
    std::vector<float> got;
    FakeFn poster(0x000C2240, 36);
    // The four vectors are passed by pointer, so the fake copies them during the call, while the
    // handler's storage is still live. The record it returns is what the tracker should hold
    // afterwards.
    poster.args(9).returns_eax(record).body([&](const FakeCall& c) {
        got.clear();
        for (uint32_t k = 0; k < 4; k++)
            for (uint32_t w = 0; w < 4; w++) got.push_back(rdf(c.arg(k) + 4 * w));
    });
    wr32(a_ + 0x130 + 0x38, a_);  // the tracker's owner
    // The tracker at +0x130 already holds a record at its +0x30, so the move must replace one
    // rather than fill an empty slot.
    const uint32_t old = heap(0x80, 4);
    wr32(old + 0x18, a_);
    wr32(a_ + 0x130 + 0x30, old);
    place(b_, 4, 8, -2);
    ImagePlanter().f32(0x0018AC38, 1.25f);  // the vector routine's numerator
    call(0x000AD680, {str("a"), str("b"), num(1), num(2), num(3), num(5), num(6), num(7), num(2)});
    ASSERT_EQ(poster.calls.size(), 1u);
    // The first vector is the way from A to B scaled by 1.25 / 2 = 0.625: (4, 8, -2) becomes (2.5,
    // 5, -1.25). The script's second triple, 5 6 7, comes before its first, 1 2 3.
    EXPECT_EQ(got, (std::vector<float>{2.5f, 5, -1.25f, 0, 5, 6, 7, 1, 1, 2, 3, 1, 0, 0, 0, 1}));
    EXPECT_EQ(poster.calls[0].arg(4), a_);
    EXPECT_EQ(poster.calls[0].arg(5), bits(2.0f));
    EXPECT_EQ(rd32(a_ + 0x130 + 0x30), record);
    // A time of 0: the vector routine's infinities, posted as they are.
    call(0x000AD680, {str("a"), str("b"), num(1), num(2), num(3), num(5), num(6), num(7), num(0)});
    EXPECT_TRUE(std::isinf(got[0]) && std::isinf(got[1]) && std::isinf(got[2]));
    // The fourth component is 0 times infinity, which is NaN.
    EXPECT_TRUE(std::isnan(got[3]));
    call(0x000AD680, {str("a"), str("nobody"), num(1), num(2), num(3), num(5), num(6), num(7), num(2)});
    // Two calls posted, with times 2 and 0; the one with the missing name added none.
    EXPECT_EQ(poster.calls.size(), 2u);
}

TEST_F(FacingOrderCommands, TurnPostedAsKindEighteenOnTheTracker) {
    const uint32_t record = heap(0x80, 4);
    // 0x000C5F40 isn't faked here, so the turn runs through the real routine down to this poster.
    FakeFn poster(0x000C0E10, 20);
    poster.args(5).returns_eax(record);
    wr32(a_ + 0x130 + 0x38, a_);
    place(b_, 0, -10, 0);  // behind A
    call(0x000ACB40, {str("a"), str("b"), num(3), num(4), num(0), num(10)});
    ASSERT_EQ(poster.calls.size(), 1u);
    EXPECT_EQ(poster.calls[0].args, (std::vector<uint32_t>{bits(0.125f), a_, bits(0.25f), 4, 0}));
    // The record returned by the poster is stored as the tracker's current one.
    EXPECT_EQ(rd32(a_ + 0x130 + 0x30), record);
}

TEST_F(FacingOrderCommands, BrainOrderWords) {
    FakeFn order(0x000C6440, 40);
    order.args(10);
    const float nan = std::nanf("");
    struct Row {
        float f8, f9;
        // The last two arguments are switches: the planted -2.5 gives 0, and any other value
        // tried, 0.0 and NaN included, gives 1.
        uint32_t w8, w9;
    } rows[] = {{-2.5f, 1.0f, 0, 1}, {0.0f, -2.5f, 1, 0}, {nan, nan, 1, 1}};
    for (const Row& row : rows) {
        order.calls.clear();
        // The fractions 4.9 and -5.9 are cut toward zero, giving 4 and -5, not 5 and -6.
        call(0x000AE660, {str("a"), num(1), num(2), num(3), num(4.9f), num(-5.9f), num(7), num(row.f8), num(row.f9)});
        ASSERT_EQ(order.calls.size(), 1u);
        EXPECT_EQ(order.calls[0].ecx, 0x0043C5E8u);
        // The 1.0 after the three position numbers is added by the handler; the script doesn't
        // pass it.
        EXPECT_EQ(order.calls[0].args, (std::vector<uint32_t>{a_, bits(1), bits(2), bits(3), bits(1.0f), 4,
                                                              static_cast<uint32_t>(-5), bits(7), row.w8, row.w9}));
    }
    order.calls.clear();
    call(0x000AE660, {str("nobody"), num(1), num(2), num(3), num(4), num(5), num(7), num(1), num(1)});
    // The string "3" reads as a number but still fails the type check, so no order goes out.
    call(0x000AE660, {str("a"), num(1), num(2), str("3"), num(4), num(5), num(7), num(1), num(1)});
    EXPECT_TRUE(order.calls.empty());
}

TEST_F(FacingOrderCommands, MissingNamesLogOnce) {
    FakeFn turn(0x000C5F40, 16), poster(0x000C2240, 36);
    turn.args(4);
    testing::internal::CaptureStderr();
    // The second pass repeats the same failures, and the log must still hold one line for each
    // handler.
    for (int twice = 0; twice < 2; twice++) {
        call(0x000ACB40, {str("nobody"), str("b"), num(3), num(4), num(0), num(1)});
        call(0x000ACDD0, {str("a"), str("nobody"), num(0), num(1)});
        call(0x000AD680, {str("nobody"), str("b"), num(1), num(2), num(3), num(5), num(6), num(7), num(2)});
    }
    const std::string log = testing::internal::GetCapturedStderr();
    for (uint32_t h : {0x000ACB40u, 0x000ACDD0u, 0x000AD680u}) EXPECT_EQ(occurrences(log, no_object_line(h, "nobody")), 1u) << log;
    EXPECT_TRUE(turn.calls.empty() && poster.calls.empty());
}

// GoogleTest runs suites whose names end in DeathTest before the others, hence the separate class
// over the same fixture.
class FacingOrderCommandsDeathTest : public FacingOrderCommands {};

TEST_F(FacingOrderCommandsDeathTest, InnerEntryIsUnreached) {
    // The address lies 0x6A bytes past 0x000AE660, the brain order's entry used above.
    expect_unreached({0x000AE6CA});
}

}  // namespace
