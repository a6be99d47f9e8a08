// The position, distance and heading commands over planted positions: the
// unit vector with the planted no-number value, both distances and their
// defaults, the heading's arguments and unit, farthest and nearest with
// ties, missing candidates and their bounds, the player's three slots in
// order, and the pooled object's point.
#include <cmath>

#include "../script_commands/command_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class PositionCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter().f32(0x001850F8, 0.0001f);
        wr32(0x0043B97C, bits(2.5f));  // the heading unit
        wr32(0x0043B98C, bits(0.75f));
        r_ = object("ref");
        // The index matches the name, and also the argument position when ref comes first: c4 is
        // the fourth argument. Entries 0 and 1 stay zero.
        for (int k = 2; k <= 9; k++) c_[k] = object("c" + std::to_string(k));
    }
    uint32_t r_ = 0, c_[10] = {};
};

TEST_F(PositionCommands, UnitVector) {
    struct Row {
        const char* name;
        float k, x, y, z;
        std::vector<float> want;
    };
    // The vector is left alone only when all three components equal K; two are not enough. The
    // zero vector comes back as zeros by both ways: as a match when K is 0, and through the
    // normalisation when K is -2.5.
    const Row rows[] = {
        {"3, 0, 4", -2.5f, 3, 0, 4, {0.6f, 0.0f, 0.8f}},
        {"all K: unchanged", -2.5f, -2.5f, -2.5f, -2.5f, {-2.5f, -2.5f, -2.5f}},
        {"two K: normalised", -2.5f, -2.5f, -2.5f, 0, {-0.70710677f, -0.70710677f, 0.0f}},
        {"0, 0, 0 with K 0: unchanged", 0.0f, 0, 0, 0, {0, 0, 0}},
        {"0, 0, 0 with K -2.5: too short", -2.5f, 0, 0, 0, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        ImagePlanter::natural().f32(0x0018AC58, row.k);
        const Call c = call(0x000AF500, {num(row.x), num(row.y), num(row.z)});
        EXPECT_EQ(c.eax, 3u) << row.name;
        const std::vector<float> got = numbers(c);
        ASSERT_EQ(got.size(), 3u) << row.name;
        for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], row.want[i], 1e-6) << row.name;
    }
    // With all three at K the normalisation is not called.
    FakeFn normalise(0x000FF0C2, 8);
    ImagePlanter().f32(0x0018AC58, -2.5f);
    call(0x000AF500, {num(-2.5f), num(-2.5f), num(-2.5f)});
    EXPECT_TRUE(normalise.calls.empty());
    // NaN compares unequal to K, so this input must go on to the normalisation.
    call(0x000AF500, {num(-2.5f), num(-2.5f), num(std::nanf(""))});
    EXPECT_EQ(normalise.calls.size(), 1u);
    EXPECT_EQ(call(0x000AF500, {num(1), num(2)}).eax, 0u);
}

TEST_F(PositionCommands, DistancesAndTheirDefaults) {
    place(r_, 1, 2, 3);
    // The differences are 3, 4 and 12, so the distance is exactly 13.
    place(c_[2], 4, 6, 15);
    struct Row {
        uint32_t handler;
        // The two handlers share their arithmetic here and differ in the fallback, which covers a
        // second argument that is absent, a number or an unknown name.
        float fallback;
    } rows[] = {{0x000B0010, 0.0f}, {0x000B0560, -1.0f}};
    for (const Row& row : rows) {
        EXPECT_EQ(numbers(call(row.handler, {str("ref"), str("c2")})), std::vector<float>{13.0f}) << std::hex << row.handler;
        EXPECT_EQ(numbers(call(row.handler, {str("ref")})), std::vector<float>{row.fallback});
        EXPECT_EQ(numbers(call(row.handler, {str("ref"), num(2)})), std::vector<float>{row.fallback});
        EXPECT_EQ(numbers(call(row.handler, {str("ref"), str("nobody")})), std::vector<float>{row.fallback});
    }
}

TEST_F(PositionCommands, HeadingPassesMinusDxAndDy) {
    FakeFn angle(0x000189F0, 0);
    angle.args(2).body([](const FakeCall&) { vavodo_fpush(0.5); });
    place(r_, 1, 2, 3);
    // Same x and y but another z, which must not reach the angle routine. Negating a dx of 0 gives
    // -0.0, and comparing bits rather than floats tells it from 0.0.
    place(c_[2], 1, 2, 9);
    Call c = call(0x000B07E0, {str("ref"), str("c2")});
    ASSERT_EQ(angle.calls.size(), 1u);
    EXPECT_EQ(angle.calls[0].args, (std::vector<uint32_t>{0x80000000u, 0u}));  // -0.0, 0.0
    // The faked angle 0.5 times the unit 2.5.
    EXPECT_EQ(numbers(c), std::vector<float>{1.25f});
    // Here dx is 3 and dy is -5; only dx is negated.
    place(c_[2], 4, -3, 0);
    call(0x000B07E0, {str("ref"), str("c2")});
    EXPECT_EQ(angle.calls[1].args, (std::vector<uint32_t>{bits(-3.0f), bits(-5.0f)}));
    EXPECT_EQ(call(0x000B07E0, {str("ref")}).eax, 0u);
    EXPECT_EQ(call(0x000B07E0, {str("ref"), str("nobody")}).eax, 0u);
    // The count is still 2, so neither failed call got as far as the angle routine.
    EXPECT_EQ(angle.calls.size(), 2u);
}

TEST_F(PositionCommands, HeadingThroughTheAngleRoutineInBothHalfTurns) {
    // The real angle routine: octant unit 0.125 times turn 6.0, E 1.25, the
    // offsets of the other quadrants 2.0, -1.5, -3.0; the heading unit 2.5.
    // Both half-turns come out, with their signs.
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);
    ImagePlanter().f32(0x0018AC38, 1.25f).f32(0x00170450, 0.125f).f32(0x0017044C, 2.0f);
    ImagePlanter().f32(0x0018AC50, -1.5f).f32(0x00170444, -3.0f);  // (v above only), (neither)
    // With the 0.125 above, this gives the factor 0.75 in the expected values: 0.125 * 6.0.
    wr32(0x001D9968, bits(6.0f));
    // Each target is one step away on both axes, so the two differences have equal size and only
    // their signs select the quadrant. The products are exact in float, which allows the equality
    // check.
    place(r_, 3, 4, 0);
    struct Row {
        float x, y, want;
    } rows[] = {
        {4, 5, 0.75f * 2.25f * 2.5f},  // -dx -1, dy 1: (1.25 - 1) + 2.0
        {2, 5, 0.75f * 1.0f * 2.5f},   // -dx 1, dy 1: 1 / 1
        {2, 3, 0.75f * -1.25f * 2.5f}, // -dx 1, dy -1: (1.25 - 1) - 1.5
        {4, 3, 0.75f * -2.0f * 2.5f},  // -dx -1, dy -1: 1 / 1 - 3.0
    };
    for (const Row& row : rows) {
        place(c_[2], row.x, row.y, 9);
        const Call c = call(0x000B07E0, {str("ref"), str("c2")});
        EXPECT_EQ(numbers(c), std::vector<float>{row.want}) << row.x;
    }
}

TEST_F(PositionCommands, FarthestOfFour) {
    place(r_, 0, 0, 0);
    place(c_[2], 1, 0, 0);
    place(c_[3], 0, 3, 0);
    place(c_[4], 0, 0, -3);  // a tie with c3: the earlier stays
    place(c_[5], 2, 0, 0);
    // The result is the position of the chosen candidate, not its number.
    EXPECT_EQ(numbers(call(0x000AF6C0, {str("ref"), str("c2"), str("c3"), str("c4"), str("c5")})),
              (std::vector<float>{0, 3, 0}));
    // Nil, a missing name and a number for a candidate: skipped (the number
    // is read as its text, naming nothing).
    EXPECT_EQ(numbers(call(0x000AF6C0, {str("ref"), nil(), str("nobody"), num(4), str("c5")})), (std::vector<float>{2, 0, 0}));
    place(r_, 5, 6, 7);
    for (int k = 2; k <= 5; k++) place(c_[k], 5, 6, 7);
    EXPECT_EQ(numbers(call(0x000AF6C0, {str("ref"), str("c2"), str("c3"), str("c4"), str("c5")})), (std::vector<float>{5, 6, 7}));
    // Without a usable candidate the answer is the reference's own position.
    EXPECT_EQ(numbers(call(0x000AF6C0, {str("ref"), nil(), nil(), nil(), nil()})), (std::vector<float>{5, 6, 7}));
    EXPECT_EQ(numbers(call(0x000AF6C0, {str("nobody"), str("c2"), str("c3"), str("c4"), str("c5")})), (std::vector<float>{0, 0, 0}));
    // A missing reference still yields three zeros, but a number in its place fails the argument
    // check and yields no results. The same number as a candidate is only skipped.
    EXPECT_EQ(call(0x000AF6C0, {num(1), str("c2"), str("c3"), str("c4"), str("c5")}).eax, 0u);
}

TEST_F(PositionCommands, NearestOfEight) {
    // Builds a new list on each use, so a change to one call's arguments does not reach the next.
    // Candidate k sits at index k - 1.
    auto args = [] {
        std::vector<Arg> a = {str("ref")};
        for (int k = 2; k <= 9; k++) a.push_back(str("c" + std::to_string(k)));
        return a;
    };
    place(r_, 0, 0, 0);
    // Just past the bound of 100000, so no candidate qualifies and the result is -1 with a zero
    // point.
    for (int k = 2; k <= 9; k++) place(c_[k], 100001.0f, static_cast<float>(k), 0);
    EXPECT_EQ(numbers(call(0x000B00A0, args())), (std::vector<float>{-1, 0, 0, 0}));
    place(c_[4], 0, 7, 0);
    place(c_[7], 7, 0, 0);
    place(c_[9], 0, 0, 99999.0f);
    const Call c = call(0x000B00A0, args());
    EXPECT_EQ(c.eax, 4u);
    // c4 and c7 are both 7 away and the earlier wins. The first number is the candidate's argument
    // position, followed by its point.
    EXPECT_EQ(numbers(c), (std::vector<float>{4, 0, 7, 0}));
    // Exactly 100000 away: not nearer.
    for (int k : {4, 7}) place(c_[k], 100000.0f, 0, 0);
    EXPECT_EQ(numbers(call(0x000B00A0, args())), (std::vector<float>{9, 0, 0, 99999.0f}));
    // A missing candidate takes no part; a missing reference and a failed
    // check give the defaults.
    std::vector<Arg> a = args();
    // This is c9, the only candidate left within the bound.
    a[8] = str("nobody");
    EXPECT_EQ(numbers(call(0x000B00A0, a)), (std::vector<float>{-1, 0, 0, 0}));
    place(c_[9], 0, 0, 5);
    a = args();
    a[3] = str("nobody");
    // The missing c4 keeps its place in the count, so c9 is still reported as 9.
    EXPECT_EQ(numbers(call(0x000B00A0, a)), (std::vector<float>{9, 0, 0, 5}));
    a = args();
    a[0] = str("nobody");
    EXPECT_EQ(numbers(call(0x000B00A0, a)), (std::vector<float>{-1, 0, 0, 0}));
    a = args();
    // A number among the candidates fails the whole command, even though c9 is only 5 away; the
    // farthest command skips such an argument.
    a[5] = num(3);
    EXPECT_EQ(numbers(call(0x000B00A0, a)), (std::vector<float>{-1, 0, 0, 0}));
    a.pop_back();
    EXPECT_EQ(numbers(call(0x000B00A0, a)), (std::vector<float>{-1, 0, 0, 0}));
}

TEST_F(PositionCommands, PlayerOntoAnObjectAndAPooledObject) {
    // Address 0 because these are reached through the player's table of functions, not at fixed
    // entries.
    FakeFn set(0, 12), told(0, 4), turn(0, 4);
    set.args(3);
    told.args(1);
    turn.args(1);
    const uint32_t player = heap(0x200, 16), vtable = heap(0x100, 4);
    FakeVtable(vtable).slot(0x28, set).slot(0x64, told).slot(0xD4, turn);
    wr32(player, vtable);
    wr32(0x0043B15C, player);
    place(c_[2], 4, 5, 6);
    wr32(c_[2] + 0xE8, bits(1.5f));
    EXPECT_EQ(call(0x000AF840, {str("c2")}).eax, 0u);
    // The numbers are labels for the three fakes, so the list shows the order of the calls.
    EXPECT_EQ(call_order({{&set, 1}, {&told, 2}, {&turn, 3}}), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(set.calls[0].ecx, player);
    EXPECT_EQ(set.calls[0].args, (std::vector<uint32_t>{bits(4), bits(5), bits(6)}));
    // The address inside the object is passed here, not the value stored there.
    EXPECT_EQ(told.calls[0].args, std::vector<uint32_t>{c_[2] + 0xF0});
    EXPECT_EQ(turn.calls[0].args, std::vector<uint32_t>{bits(1.5f)});
    call(0x000AF840, {str("nobody")});
    // An unknown name leaves the player where it was: the first slot is not called again.
    EXPECT_EQ(set.calls.size(), 1u);

    FakeFn start(0x0008D600, 0);
    // The point is checked during the call, through the pointer, with 1 as its fourth component.
    // These checks run only if the routine is called, which makes the count afterwards necessary.
    start.args(1).returns_eax(1).body([](const FakeCall& c) {
        EXPECT_EQ(rd32(c.arg(0)), bits(1.0f));
        EXPECT_EQ(rd32(c.arg(0) + 4), bits(-2.0f));
        EXPECT_EQ(rd32(c.arg(0) + 8), bits(3.5f));
        EXPECT_EQ(rd32(c.arg(0) + 12), bits(1.0f));
    });
    EXPECT_EQ(call(0x000AFC80, {num(1), num(-2), num(3.5f)}).eax, 0u);
    EXPECT_EQ(start.calls.size(), 1u);
    // A string is refused even when it spells a number.
    call(0x000AFC80, {num(1), num(-2), str("3")});
    EXPECT_EQ(start.calls.size(), 1u);
}

// Deriving a class gives the suite a name ending in DeathTest, which googletest runs ahead of the
// ordinary suites.
class PositionCommandsDeathTest : public PositionCommands {};

TEST_F(PositionCommandsDeathTest, InnerEntriesAreUnreached) {
    // Addresses inside the unit vector command at 0x000AF500 and the player command at 0x000AF840,
    // past their starts.
    expect_unreached({0x000AF590, 0x000AF898});
}

}  // namespace
