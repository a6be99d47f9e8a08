// Actor steering: the snapped direction, the directed move order, the
// offset goal through the permuted tables, the facing test, turning toward
// the brain's target or an object, the group switches and the area hit.
// The brain orders, the tracker's heading routines, the angle routine, the
// special-state query and the typed poster are faked; the object walk and
// the vector routines are real.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game_bodies.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// SetUp plants both values in the image, and the expected numbers below follow from them: offsets
// are scaled by 0.5, and angle differences wrap by 6, twice kHalf.
constexpr float kOffsetScale = 0.5f, kHalf = 3.0f;
// Addresses of the four bodies inside the offset goal routine at 0x000C64B0. OffsetGoal plants
// them in the jump table in a shuffled order, so a routine that ignored the table would run the
// wrong body.
constexpr uint32_t kLeft = 0x000C652B, kRight = 0x000C6533, kBehind = 0x000C6553, kLocals = 0x000C656D;

// Shared bench for the steering routines. SetUp plants the constants, an object table and two
// characters, one of them registered as the player, and puts fakes in place of the angle routine
// and the tracker's entries. A test sets angle_answer_, runs a routine through GuestCall, then
// reads the recorded calls and the brain's goal.
class Steering : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter().f32(0x001707A4, kOffsetScale).f32(0x0017B468, kHalf);
        // Room for 32 bucket heads of four bytes; the routines reach them through the pointer
        // stored on the next line.
        table_ = heap(32 * 4);
        wr32(0x008D2484, table_);
        c_ = character();
        player_ = character();
        // This global names the player to the routines, so c_ takes the paths of an ordinary
        // actor.
        wr32(0x0043B15C, player_.actor);
        angle_ = std::make_unique<FakeFn>(0x000189F0, 0);
        // The answer is pushed on the guest's floating-point stack and read at the moment of the
        // call, so a test may change angle_answer_ between runs. The fake pops nothing because the
        // caller clears the two arguments.
        angle_->args(2).body([this](const FakeCall&) { vavodo_fpush(angle_answer_); });
        tracker_heading_ = std::make_unique<FakeFn>(0x000C28B0, 4);
        // An arbitrary marker: TurningTowardAnObject checks that the routine passes this answer on
        // in EAX.
        tracker_heading_->returns_eax(0x2828);
        tracker_mode_ = std::make_unique<FakeFn>(0x000C2910, 4);
        tracker_free_ = std::make_unique<FakeFn>(0x000C2880, 0);
    }
    static void place(uint32_t a, float x, float y, float z = 0.0f, float w = 1.0f) {
        wrf(a + game_object::kPosition, x);
        wrf(a + game_object::kPosition + 4, y);
        wrf(a + game_object::kPosition + 8, z);
        wrf(a + game_object::kPosition + 12, w);
    }
    // Appends o to a bucket's list, so the walk meets objects in the order they were linked. The
    // head word holds the object's own address, but a later link holds the address of the next
    // object's link word, 16 bytes in. An object has one link word and can therefore sit in only
    // one bucket at a time.
    void link(uint32_t bucket, uint32_t o) {
        uint32_t& tail = tails_[bucket];
        if (tail)
            wr32(tail + 16, o + 16);
        else
            wr32(table_ + 4 * bucket, o);
        // The zero ends the list; the next link() into this bucket overwrites it through tail.
        wr32(o + 16, 0);
        tail = o;
    }
    // The four floats of the brain's goal, x, y, z and w, for comparison as a whole.
    static std::vector<float> goal(uint32_t b) {
        return {rdf(b + 0x10), rdf(b + 0x14), rdf(b + 0x18), rdf(b + 0x1C)};
    }
    uint32_t table_ = 0;
    // Last object linked per bucket. A bucket not seen before yields 0, which link() takes as
    // empty.
    std::map<uint32_t, uint32_t> tails_;
    Character c_{}, player_{};
    double angle_answer_ = 0.0;
    std::unique_ptr<FakeFn> angle_, tracker_heading_, tracker_mode_, tracker_free_;
};

// The axis with the strictly larger magnitude wins, and a tie goes to y: (2, 2) gives (0, 1). On
// the y axis only a positive value gives +1, so (0, 0) ends as (0, -1) and the result is never a
// zero vector.
TEST_F(Steering, TheSnappedDirectionFollowsTheLargerAxis) {
    const uint32_t in = heap(16), out = heap(16);
    struct Case {
        float x, y, ox, oy;
    };
    const Case cases[] = {{3, 1, 1, 0},  {-3, 1, -1, 0}, {1, 3, 0, 1},  {1, -3, 0, -1},
                          {2, 2, 0, 1},  {-2, 2, 0, 1},  {2, -2, 0, -1}, {0, 0, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 10 + c.y);
        // Only x and y of the input are written, since z and w of the result are the constants 0
        // and 1 whatever came in.
        wrf(in, c.x);
        wrf(in + 4, c.y);
        const GuestCallResult r = GuestCall(0x000C62F0).ecx(out).edx(in).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        EXPECT_EQ(rdf(out), c.ox);
        EXPECT_EQ(rdf(out + 4), c.oy);
        EXPECT_EQ(rdf(out + 8), 0.0f);
        EXPECT_EQ(rdf(out + 12), 1.0f);
    }
}

// Flags 0x21 select the snapped direction and flags 0 the normalised one. In both cases the result
// is multiplied by the last argument, here 2, and handed to the brain's order together with the
// flags and the 77. The z of 5 must never reach the order.
TEST_F(Steering, TheDirectedMoveOrderIsFlatAndScaled) {
    // The order takes six words, 24 bytes: the scaled vector, the flags and the value passed
    // through.
    FakeFn order(0x00054110, 24);
    order.returns_eax(0x4110);
    const auto run = [&](float x, float y, uint32_t flags) {
        return GuestCall(0x000C6620)
            .args({c_.actor, vavodo_bits(x), vavodo_bits(y), vavodo_bits(5.0f), vavodo_bits(3.0f), flags, 77,
                   vavodo_bits(2.0f)})
            .pops(32)
            .result(Result::Eax)
            .run();
    };
    // (3, 1) snaps to (1, 0, 0, 1), and times 2 that is (2, 0, 0, 2). The w of 3 from the caller
    // is replaced by the snap's 1.
    EXPECT_EQ(run(3, 1, 0x21).eax, 0x4110u);
    ASSERT_EQ(order.calls.size(), 1u);
    EXPECT_EQ(order.calls[0].ecx, c_.brain);
    EXPECT_EQ(order.calls[0].args,
              (std::vector<uint32_t>{vavodo_bits(2.0f), 0, 0, vavodo_bits(2.0f), 0x21, 77}))
        << "snapped to x, z and w from the snap";
    run(3, 4, 0);
    const FakeCall& n = order.calls[1];
    // The ratio 3 / 4 checks the direction alone, which avoids depending on the rounding of the
    // square root.
    EXPECT_NEAR(as_float(n.arg(0)) / as_float(n.arg(1)), 0.75, 1e-6) << "normalised along (3, 4, 0)";
    EXPECT_EQ(as_float(n.arg(2)), 0.0f) << "the z is dropped";
    EXPECT_EQ(as_float(n.arg(3)), 6.0f) << "w scaled, not normalised";
    // A zero vector has no direction. Dividing by its length would give NaN, which fails these
    // comparisons, so the routine has to leave it at zero.
    run(0, 0, 0);
    const FakeCall& z = order.calls[2];
    EXPECT_EQ(as_float(z.arg(0)), 0.0f);
    EXPECT_EQ(as_float(z.arg(1)), 0.0f);
    EXPECT_EQ(as_float(z.arg(2)), 0.0f);
}

// Adds an object, a known distance from the actor, and the tables through which the offset goal
// routine turns a code into a body.
class OffsetGoal : public Steering {
protected:
    void SetUp() override {
        Steering::SetUp();
        // The bodies permuted in the jump table; codes 1 .. 4 name them.
        ImagePlanter().words(0x000C65FC, {kBehind, kLocals, kLeft, kRight});
        // Indexed by code - 1, each byte picks an entry of the jump table above. Code 1 reads 2
        // and reaches kLeft, code 3 reads 0 and reaches kBehind, and codes 4 and 16 both read 1
        // and reach kLocals.
        const uint8_t index[16] = {2, 3, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1};
        for (uint32_t k = 0; k < 16; k++) wr8(0x000C660C + k, index[k]);
        o_ = actor();
        place(o_, 1, 2, 3, 1);
        place(c_.actor, 4, 6, 5, 3);
        // The routine measures the offset from the object the brain holds as its order target, not
        // from an argument.
        wr32(c_.brain + brain::kOrderTarget, o_);
        retarget_ = std::make_unique<FakeFn>(0x00053BC0, 0);
        input_ = std::make_unique<FakeFn>(0x00053090, 4);
    }
    GuestCallResult run(uint32_t code) {
        return GuestCall(0x000C64B0).args({c_.actor, code}).pops(8).result(Result::Eax).run();
    }
    uint32_t o_ = 0;
    std::unique_ptr<FakeFn> retarget_, input_;
};

TEST_F(OffsetGoal, TheCodesSelectTheBodiesThroughTheTables) {
    // d = actor - object = (3, 4, 2, 2); K = 0.5.
    const float one = rdf(kOneConstant);
    struct Case {
        uint32_t code;
        std::vector<float> want;
    };
    // The scaled offset is added to the actor's own position (4, 6, 5, 3). For code 1 it is 0.5 *
    // (-4, 3, 0), which gives x = 4 - 2 = 2 and y = 6 + 1.5 = 7.5. Codes 0 and 17 lie on either
    // side of the 16 table entries and must leave the position as it is.
    const Case cases[] = {
        {1, {4 - 2.0f, 6 + 1.5f, 5, 3 + 0.5f * one}},  // left: (-dy, dx, 0), w term the image's one
        {2, {4 + 2.0f, 6 - 1.5f, 5, 3 + 0.5f * one}},  // right: (dy, -dx, 0)
        {3, {4 + 1.5f, 6 + 2.0f, 5 + 1.0f, 3 + 1.0f}},  // behind: (dx, dy, dz), dw
        {4, {4, 6, 5, 3}},                             // the locals body: 0
        {16, {4, 6, 5, 3}},                            // the last code
        {0, {4, 6, 5, 3}},                             // outside the table
        {17, {4, 6, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        run(c.code);
        EXPECT_EQ(goal(c_.brain), c.want);
        // The input call with 31 follows for codes outside the table as well.
        EXPECT_EQ(input_->calls.back().ecx, c_.input);
        EXPECT_EQ(input_->calls.back().arg(0), 31u);
    }
    // One call per case, whichever body ran.
    EXPECT_EQ(retarget_->calls.size(), 7u);
}

TEST_F(OffsetGoal, TheDefaultBodyDoesNotDependOnTheStack) {
    for (const uint32_t fill : {0x00000000u, 0x7F7F7F7Fu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(fill);
        // Fills the 63 words below the stack pointer, where the routine's locals will lie. A local
        // read before it is written would then show up as a huge number or a NaN in the goal.
        for (uint32_t i = 4; i < 256; i += 4) wr32(g_esp - i, fill);
        run(4);
        EXPECT_EQ(goal(c_.brain), (std::vector<float>{4, 6, 5, 3}));
    }
}

TEST_F(OffsetGoal, NoObjectAnswersZero) {
    wr32(c_.brain + brain::kOrderTarget, 0);
    // A sentinel: without an object the goal must not be written.
    wrf(c_.brain + 0x10, 9.0f);
    EXPECT_EQ(run(1).eax, 0u);
    EXPECT_EQ(rdf(c_.brain + 0x10), 9.0f);
    EXPECT_EQ(retarget_->calls.size(), 1u) << "the orders are dropped first";
    EXPECT_TRUE(input_->calls.empty());
}

// The routine takes the angle between two points, subtracts the heading, wraps the difference by 6
// if it passes 3 either way, and asks whether its magnitude is below the tolerance. With 5.5 and
// heading 0 the wrap gives -0.5, and 0.5 < 0.75 is facing. A NaN compares false and so is not
// facing.
TEST_F(Steering, TheFacingTestIsStrict) {
    const uint32_t a = heap(16), b = heap(16);
    struct Case {
        double angle;
        float heading, tolerance;
        uint32_t facing;
    };
    const Case cases[] = {
        {1.0, 0.5f, 0.5f, 0},    // exactly the tolerance
        {1.0, 0.5f, 0.75f, 1},   // within it
        {0.0, 0.5f, 0.75f, 1},   // negative differences made positive
        {5.5, 0.0f, 0.75f, 1},   // 5.5 - 6 = -0.5
        {-5.5, 0.0f, 0.75f, 1},  // -5.5 + 6
        {NAN, 0.0f, 10.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        angle_answer_ = c.angle;
        g_eax = a;
        const GuestCallResult r = GuestCall(0x000C6900)
                                      .eax(a)
                                      .ecx(b)
                                      .args({vavodo_bits(c.heading), vavodo_bits(c.tolerance)})
                                      .pops(0)
                                      .result(Result::Eax)
                                      .run();
        EXPECT_EQ(r.eax, c.facing);
    }
}

// Walks one routine through its branches in turn. Each step builds on the brain fields left by the
// one before, so the order of the blocks matters.
TEST_F(Steering, TurningTowardTheBrainsTarget) {
    const Character t = character();
    place(t.actor, 10, 20, 30, 1);
    place(c_.actor, 0, 0);
    wr32(c_.brain + brain::kTarget, t.actor);
    // Clears the tracker records first, so the counts after a run belong to that run. The angle
    // calls are not cleared, which is why they are checked through back().
    const auto face = [&](uint32_t who, uint32_t mode) {
        tracker_heading_->calls.clear();
        tracker_mode_->calls.clear();
        tracker_free_->calls.clear();
        GuestCall(0x000C6990).args({who, vavodo_bits(0.5f), mode}).pops(12).result(Result::None).run();
    };
    // Facing: the heading handed over and the goal at the target.
    angle_answer_ = 0.25;
    face(c_.actor, 0);
    ASSERT_EQ(tracker_heading_->calls.size(), 1u);
    EXPECT_EQ(tracker_heading_->calls[0].ecx, c_.actor + actor::kCombatTracker);
    EXPECT_EQ(as_float(tracker_heading_->calls[0].arg(0)), 0.25f);
    EXPECT_EQ(goal(c_.brain), (std::vector<float>{10, 20, 30, 1}));
    ASSERT_GE(angle_->calls.size(), 2u);
    EXPECT_EQ(as_float(angle_->calls.back().arg(0)), -10.0f) << "(A.x - B.x, B.y - A.y)";
    EXPECT_EQ(as_float(angle_->calls.back().arg(1)), 20.0f);
    // Not facing: nothing handed, the goal kept.
    wrf(c_.brain + 0x10, 7.0f);
    angle_answer_ = 2.0;
    face(c_.actor, 0);
    EXPECT_TRUE(tracker_heading_->calls.empty());
    EXPECT_EQ(rdf(c_.brain + 0x10), 7.0f);
    // No target: the tracker lets go.
    wr32(c_.brain + brain::kTarget, 0);
    face(c_.actor, 0);
    EXPECT_EQ(tracker_free_->calls.size(), 1u);
    // The player outside mode 4 only hands the mode over.
    wr32(player_.brain + brain::kTarget, t.actor);
    face(player_.actor, 3);
    ASSERT_EQ(tracker_mode_->calls.size(), 1u);
    EXPECT_EQ(tracker_mode_->calls[0].ecx, player_.actor + actor::kCombatTracker);
    EXPECT_EQ(tracker_mode_->calls[0].arg(0), 3u);
    EXPECT_TRUE(tracker_heading_->calls.empty());
    // In mode 4 the general path.
    angle_answer_ = 0.25;
    face(player_.actor, 4);
    EXPECT_TRUE(tracker_mode_->calls.empty());
    EXPECT_EQ(tracker_heading_->calls.size(), 1u);
    EXPECT_EQ(goal(player_.brain), (std::vector<float>{10, 20, 30, 1}));
    // The player without a target: the free heading or the camera's, plus the offset.
    wr32(player_.brain + brain::kTarget, 0);
    const uint32_t camera = heap(0x80);
    wrf(camera + 0x60, 1.5f);
    wr32(0x0043B164, camera);
    wrf(0x0043B10C, 0.75f);
    wrf(0x0043B18C, 0.125f);
    for (const uint8_t free : {0, 1}) {
        wr8(0x0043B110, free);
        face(player_.actor, 4);
        ASSERT_EQ(tracker_heading_->calls.size(), 1u);
        EXPECT_EQ(as_float(tracker_heading_->calls[0].arg(0)), (free ? 0.75f : 1.5f) + 0.125f);
    }
}

// Unlike the routine for the brain's target, this one hands over the player's mode and still goes
// on to the heading. It answers the tracker's result when facing and 0 when not.
TEST_F(Steering, TurningTowardAnObject) {
    const uint32_t object = actor();
    place(object, 3, 4);
    angle_answer_ = 0.25;
    const std::vector<float> before = goal(player_.brain);
    const GuestCallResult r = GuestCall(0x000C6AE0)
                                  .args({player_.actor, object, vavodo_bits(0.5f), 2})
                                  .pops(16)
                                  .result(Result::Eax)
                                  .run();
    EXPECT_EQ(r.eax, 0x2828u);
    EXPECT_EQ(tracker_mode_->calls.size(), 1u);
    EXPECT_EQ(tracker_heading_->calls.size(), 1u);
    EXPECT_EQ(goal(player_.brain), before) << "the goal is not touched";
    angle_answer_ = 2.0;
    EXPECT_EQ(GuestCall(0x000C6AE0).args({c_.actor, object, vavodo_bits(0.5f), 2}).pops(16).result(Result::Eax).run().eax,
              0u);
    EXPECT_EQ(tracker_mode_->calls.size(), 1u) << "only the player hands its mode";
}

// Both switches walk the buckets named by the mask 0x80000E, that is 1, 2, 3 and 23, in ascending
// order, and call the brain of each actor that is neither the player nor special.
TEST_F(Steering, TheGroupSwitchesPassOverThePlayerAndTheSpecial) {
    FakeFn hold(0x00053C20, 0), release(0x00053C40, 0), special(0x00086BE0, 0);
    special.args(1);
    std::vector<uint32_t> specials;
    special.body([&](const FakeCall& c) {
        // Only the low byte is the answer. 0x100 means no but is not zero as a whole, so a test of
        // all of EAX would skip everyone.
        g_eax = 0x100;
        for (const uint32_t s : specials)
            if (s == c.arg(0)) g_eax = 1;
    });
    // An empty group.
    GuestCall(0x000C6B90).pops(0).result(Result::None).run();
    EXPECT_TRUE(hold.calls.empty());
    const Character a = character(), b = character(), s = character(), far = character();
    // Bucket 2 is filled before bucket 1, and the special one precedes b in bucket 3. The walk
    // must follow the bucket numbers and continue past an object it skips.
    link(2, a.actor);
    link(1, player_.actor);
    link(3, s.actor);
    link(3, b.actor);
    link(23, far.actor);  // bit 23 of 0x80000E
    link(4, c_.actor);    // not in the mask
    specials.push_back(s.actor);
    GuestCall(0x000C6B90).pops(0).result(Result::None).run();
    std::vector<uint32_t> held;
    for (const FakeCall& k : hold.calls) held.push_back(k.ecx);
    EXPECT_EQ(held, (std::vector<uint32_t>{a.brain, b.brain, far.brain}));
    GuestCall(0x000C6C50).pops(0).result(Result::None).run();
    EXPECT_EQ(release.calls.size(), 3u);
    EXPECT_EQ(release.calls[0].ecx, a.brain);
}

// An object gets a post if it is a character, carries the needed flags, is accepted by its own
// virtual, lacks the 0x40 at 0x49C and lies strictly inside the radius.
TEST_F(Steering, TheAreaHitPostsToSuitableObjectsWithinTheRadius) {
    FakeFn post(0x000C7610, 60), accepts(0, 0);
    std::vector<uint32_t> declines;
    accepts.body([&](const FakeCall& c) {
        // As with the special query, only the low byte counts: 0x200 is a refusal although it is
        // not zero.
        g_eax = 0x201;
        for (const uint32_t d : declines)
            if (d == c.ecx) g_eax = 0x200;
    });
    FakeVtable(kActorVtable).slot(0xA0, accepts);
    const uint32_t p = heap(16);
    wrf(p, 0);
    wrf(p + 4, 0);
    wrf(p + 8, 0);
    wrf(p + 12, 1);
    // An empty bucket.
    GuestCall(0x000C6D10).args({p, vavodo_bits(5.0f), 9}).pops(12).result(Result::None).run();
    EXPECT_TRUE(post.calls.empty());
    // Builds an object that passes every condition but distance; the lines below then take one
    // condition away from each unsuitable one.
    const auto object = [&](float x, float y) {
        const Character o = character();
        wr32(o.actor + game_object::kFlags, rd32(o.actor + game_object::kFlags) | 0x5000);
        place(o.actor, x, y);
        link(3, o.actor);
        return o.actor;
    };
    // These initialisers run from left to right, so the bucket holds the objects in this order and
    // the posts must come as near, then other. The four spoiled objects lie within 2 of the
    // centre, so distance cannot be what keeps them out.
    const uint32_t near = object(3, 0), at_radius = object(3, 4), plain = object(1, 0), idle = object(0, 1),
                   declined = object(1, 1), excluded = object(0, 2), other = object(0, 3);
    wr32(plain + game_object::kClassFlags,
         rd32(plain + game_object::kClassFlags) & ~game_object::class_flag::kCharacter);
    wr32(idle + game_object::kFlags, rd32(idle + game_object::kFlags) & ~0x1000u);
    declines.push_back(declined);
    wr32(excluded + 0x49C, 0x40);
    GuestCall(0x000C6D10).args({p, vavodo_bits(5.0f), 9}).pops(12).result(Result::None).run();
    ASSERT_EQ(post.calls.size(), 2u);
    EXPECT_EQ(post.calls[0].ecx, kQueue);
    // The first seven words: the object hit, a zero, the player as the third, three zeros and 1.0.
    std::vector<uint32_t> want{near, 0, player_.actor, 0, 0, 0, vavodo_bits(1.0f)};
    const std::vector<uint32_t> got(post.calls[0].args.begin(), post.calls[0].args.begin() + 7);
    EXPECT_EQ(got, want);
    EXPECT_NEAR(as_float(post.calls[0].arg(7)), 1.0, 1e-6) << "the direction from P";
    EXPECT_EQ(as_float(post.calls[0].arg(8)), 0.0f);
    // The caller's last argument passed through.
    EXPECT_EQ(post.calls[0].arg(11), 9u);
    EXPECT_EQ(post.calls[0].arg(12), 4u);
    EXPECT_EQ(post.calls[0].arg(13), 0xFFFFFFFFu);
    EXPECT_EQ(post.calls[0].arg(14), 1u);
    // The object at (3, 4) is exactly 5 away and must be left out; the count of two above checks
    // that.
    EXPECT_EQ(post.calls[1].arg(0), other);
    (void)at_radius;
}

// GoogleTest runs suites whose names end in DeathTest before the others, so this empty class
// exists for its name.
class SteeringDeathTest : public Steering {};

TEST_F(SteeringDeathTest, TheInnerEntriesAreUnreached) { expect_unreached({0x000C6691, 0x000C6C80}); }

}  // namespace
