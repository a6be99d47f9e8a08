// The path leg (kind 7) over a planted map of three zones side by side
// along x (zone z holds 10 z <= x < 10 z + 10), portals at x = 10 and 20 and
// their next-hop lists, with the zone routines faked as that map and the
// real crossing and normalising routines: the starter, a subject without a
// zone record, a plan inside one zone (and the planner's mode bits), a plan
// through a portal with and without its line test, no portal near enough,
// and a goal outside every zone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/path_leg.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

struct Point {
    float x, y, z, w;
};

class PathLeg : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        for (uint32_t z = 0; z < 3; z++) {
            zone_[z] = heap(0x200);
            wrf(zone_[z] + zones::kFloor, 1.0f + z);
            wr8(zone_[z] + zones::kPlanned, 1);
        }
        for (uint32_t p = 0; p < 2; p++) {  // portal p across x = 10 (p + 1) along y = 3
            portal_[p] = heap(0x80);
            put(portal_[p] + zones::kFirstEnd, {10.0f * (p + 1) - 4.0f, 3.0f, 0.0f, 1.0f});
            put(portal_[p] + zones::kSecondEnd, {10.0f * (p + 1) + 4.0f, 3.0f, 0.0f, 1.0f});
            wr32(zones::kPortals + 4 * (p + 3), portal_[p]);  // table places 3 and 4
        }
        // Zone records map selector 1 to the portal places.
        wr32(zone_[0] + 4, 3);
        wr32(zone_[1] + 4, 4);
        candidate(0, 1);
        candidate(0, 2);
        candidate(1, 2, 4 - 3);  // zone 1's selector 1: place 4
        records_ = std::make_unique<FakeFn>(0x0005CC70, 4);
        records_->body([this](const FakeCall& c) {
            const int32_t i = static_cast<int32_t>(c.arg(0));
            g_eax = i >= 0 && i < 3 ? zone_[i] : 0;
        });
        by_point_ = std::make_unique<FakeFn>(0x0005CBD0, 4);
        by_point_->body([](const FakeCall& c) {
            const float x = rdf(c.arg(0));
            g_eax = x >= 0.0f && x < 30.0f ? static_cast<uint32_t>(x / 10.0f) : 0xFFFFFFFFu;
        });
        inside_ = std::make_unique<FakeFn>(0x0005ADB0, 4);
        inside_->body([this](const FakeCall& c) {
            const float x = rdf(c.arg(0));
            uint32_t z = 9;
            for (uint32_t i = 0; i < 3; i++)
                if (zone_[i] == c.ecx) z = i;
            g_eax = x >= 10.0f * z && x < 10.0f * z + 10.0f;
        });
        remove_ = std::make_unique<FakeFn>(0x0005C200, 4);
        refresh_ = std::make_unique<FakeFn>(0x0005C160, 4);
        listed_ = std::make_unique<FakeFn>(0x0005C250, 4);
        listed_->returns_eax(1);
        planner_ = std::make_unique<FakeFn>(0x0005F130, 16);
        planner_->body([this](const FakeCall& c) {
            planned_.push_back({rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8), rdf(c.arg(1) + 12)});
            for (uint32_t i = 0; i < 16; i += 4) wr32(c.arg(2) + i, rd32(c.arg(1) + i));
            g_eax = planner_answer_;
        });
        portal_point_ = std::make_unique<FakeFn>(0x000406A0, 8);
        portal_point_->body([this](const FakeCall& c) {  // the portal's middle, or far away
            const uint32_t portal = c.ecx - zones::kQuery;
            put(c.arg(1), {rdf(portal), far_ ? 70000.0f : 3.0f, 0.0f, 1.0f});
        });
        line_ = std::make_unique<FakeFn>(0x0005D240, 8);
        line_->body([this](const FakeCall& c) {
            line_args_ = {rdf(c.arg(0)), rdf(c.arg(0) + 4), rdf(c.arg(1)), rdf(c.arg(1) + 4)};
            g_eax = line_ok_;
        });
        subject_ = actor();
        wr32(subject_ + kActorZone, 0);
        h7_ = kind_handler(0x000B5ED0);
    }
    static void put(uint32_t at, Point p) {
        wrf(at, p.x);
        wrf(at + 4, p.y);
        wrf(at + 8, p.z);
        wrf(at + 12, p.w);
    }
    void candidate(uint32_t from, uint32_t to, uint32_t selector = 1) {
        const uint32_t c = heap(16);
        wr32(c + zones::kSelector, selector);
        wr32(zones::kNextHops + 4 * (from * 32 + to), c);
    }
    uint32_t start(Point from, Point to, uint32_t goal = 0) {
        return GuestCall(0x000B64C0)
            .ecx(h7_)
            .args({subject_, vavodo_bits(from.x), vavodo_bits(from.y), vavodo_bits(from.z), vavodo_bits(from.w),
                   vavodo_bits(to.x), vavodo_bits(to.y), vavodo_bits(to.z), vavodo_bits(to.w), goal})
            .pops(40)
            .result(Result::Regs)
            .run()
            .eax;
    }
    void update(uint32_t m) {
        GuestCall(0x000B6550).ecx(h7_).args({m}).pops(4).result(Result::None).run();
    }
    uint32_t zone_[3] = {}, portal_[2] = {}, subject_ = 0, h7_ = 0, planner_answer_ = 1, line_ok_ = 1;
    bool far_ = false;
    std::vector<Point> planned_;
    std::vector<float> line_args_;
    std::unique_ptr<FakeFn> records_, by_point_, inside_, remove_, refresh_, listed_, planner_, portal_point_, line_;
};

TEST_F(PathLeg, StartFillsTheLeg) {
    const uint32_t goal = actor();
    wr32(kPool + pool::kHint, 4);
    const uint32_t slot = kPool + pool::kRecordBytes * 4;
    wr32(slot + record::kFlags, 0x12345F7F);
    const GuestCallResult r =
        GuestCall(0x000B64C0)
            .ecx(h7_)
            .args({subject_, vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f), vavodo_bits(1.0f),
                   vavodo_bits(4.0f), vavodo_bits(5.0f), vavodo_bits(6.0f), vavodo_bits(1.0f), goal})
            .pops(40)
            .result(Result::Regs)
            .run();
    EXPECT_EQ(r.eax, slot);
    EXPECT_EQ(r.ecx, goal);
    EXPECT_EQ(r.edx, subject_);
    EXPECT_EQ(rd32(slot + record::kFlags), 0x12345F87u);
    EXPECT_EQ(rdf(slot + leg::kStart + 4), 2.0f);
    EXPECT_EQ(rdf(slot + leg::kEnd + 8), 6.0f);
    EXPECT_EQ(rdf(slot + leg::kSteer), 4.0f);
    EXPECT_EQ(rd8(slot + leg::kSuccess), 1u);
    EXPECT_EQ(rd32(slot + leg::kGoal), goal);
    EXPECT_EQ(rd32(slot + record::kSender), subject_);
}

TEST_F(PathLeg, ASubjectWithoutAZoneRecordHeadsForTheEnd) {
    wr32(subject_ + kActorZone, 5);
    const uint32_t m = start({1, 1, 0, 1}, {25, 4, 0, 1});
    wrf(m + leg::kSteer, 99.0f);
    update(m);
    EXPECT_EQ(rdf(m + leg::kSteer), 25.0f);
    EXPECT_TRUE(remove_->calls.empty());
    EXPECT_TRUE(planner_->calls.empty());
}

TEST_F(PathLeg, InsideOneZone) {
    const uint32_t goal = actor();
    wr32(goal + game_object::kClassFlags,
         rd32(goal + game_object::kClassFlags));  // no entity bit: the end point decides
    const struct { uint32_t type, mode_byte, mode, answer; } cases[] = {{1, 1, 2, 1}, {1, 0, 0, 0}, {2, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.mode_byte);
        planner_->calls.clear();
        remove_->calls.clear();
        wr32(goal + game_object::kKindCode, c.type);
        wr8(zones::kPlannerMode, c.mode_byte);
        planner_answer_ = c.answer;
        const uint32_t m = start({1, 1, 0, 1}, {6, 4, 0, 1}, goal);
        update(m);
        ASSERT_EQ(planner_->calls.size(), 1u);
        EXPECT_EQ(planner_->calls[0].ecx, zone_[0]);
        EXPECT_EQ(planner_->calls[0].arg(3), c.mode);
        EXPECT_EQ(planner_->calls[0].arg(0), m + leg::kStart);
        EXPECT_EQ(planner_->calls[0].arg(2), m + leg::kSteer);
        EXPECT_EQ(rd8(m + leg::kSuccess), c.answer);
        ASSERT_EQ(remove_->calls.size(), 2u);  // the subject, then the goal
        EXPECT_EQ(remove_->calls[0].arg(0), subject_);
        EXPECT_EQ(remove_->calls[1].arg(0), goal);
        EXPECT_EQ(refresh_->calls.back().arg(0), subject_);  // put back last
        EXPECT_EQ(rd8(zone_[0] + zones::kPlanned), 0u);
    }
}

TEST_F(PathLeg, ThroughTheNearestPortal) {
    ImagePlanter().f32(zones::kFloorLift, 0.5f);
    for (uint32_t ok : {1u, 0u}) {
        SCOPED_TRACE(ok);
        planned_.clear();
        line_ok_ = ok;
        const uint32_t m = start({5, 0, 0, 1}, {15, 10, 0, 1});
        update(m);
        ASSERT_EQ(planned_.size(), 1u);
        // Crossing X = (8, 3); the middle M = (10, 3) at the floor 1.0 + 0.5.
        ASSERT_EQ(line_args_.size(), 4u);
        EXPECT_EQ(line_args_[0], 10.0f);
        EXPECT_EQ(line_args_[1], 3.0f);
        EXPECT_EQ(line_args_[2], 5.5f);  // X + 2 V, V = (-2, 0) made 1.25 long (the planted 1.0)
        EXPECT_EQ(line_args_[3], 3.0f);
        EXPECT_EQ(planned_[0].x, ok ? 8.0f : 10.0f);
        EXPECT_EQ(planned_[0].y, 3.0f);
        EXPECT_EQ(planned_[0].z, 1.5f);
        EXPECT_EQ(rd8(m + leg::kSuccess), 1u);
    }
}

TEST_F(PathLeg, NoPortalNearEnough) {
    far_ = true;
    const uint32_t m = start({5, 0, 0, 1}, {15, 0, 0, 1});
    update(m);
    EXPECT_EQ(rd8(m + leg::kSuccess), 0u);
    EXPECT_TRUE(planner_->calls.empty());
    EXPECT_EQ(refresh_->calls.back().arg(0), subject_);
}

TEST_F(PathLeg, AGoalOutsideEveryZoneEndsTheLeg) {
    const uint32_t trap = heap(16);
    wr32(trap + zones::kSelector, 1);
    wr32(zones::kNextHops - 4, trap);  // what [0][-1] would read
    const uint32_t m = start({5, 0, 0, 1}, {55, 0, 0, 1});
    const std::string log = captured_log([&] { update(m); });
    EXPECT_NE(log.find("[ACTOR] path leg: goal outside every zone"), std::string::npos) << log;
    EXPECT_EQ(rd32(m + record::kFlags) & record::kEnded, record::kEnded);
    EXPECT_TRUE(portal_point_->calls.empty());
    EXPECT_TRUE(planner_->calls.empty());
    EXPECT_EQ(refresh_->calls.back().arg(0), subject_);
}

TEST_F(PathLeg, AnOrderTargetInAnotherZoneIsRetriedThroughAPortal) {
    const uint32_t goal = actor(), b = heap(brain::kBytes);
    for (uint32_t o : {goal, subject_})
        wr32(o + game_object::kClassFlags, rd32(o + game_object::kClassFlags) | game_object::class_flag::kEntity |
                                               game_object::class_flag::kCharacter);
    wr32(subject_ + brain::kInActor, b);
    wr32(b + brain::kOrderTarget, goal);
    wr32(goal + kActorZone, 1);
    put(goal + game_object::kPosition, {15, 10, 0, 1});
    planner_answer_ = 0;                                         // the plan inside zone 0 fails, and so does the retry
    const uint32_t m = start({5, 0, 0, 1}, {6, 1, 0, 1}, goal);  // the end lies in the subject's zone
    update(m);
    ASSERT_EQ(planned_.size(), 2u);
    EXPECT_EQ(planned_[0].x, 6.0f);  // the end point first
    EXPECT_EQ(planned_[1].x, 8.0f);  // then the crossing toward the goal's position
    EXPECT_EQ(line_args_[2], 8.0f);  // the line test runs to X itself
    EXPECT_EQ(rd8(m + leg::kSuccess), 0u);
    wr32(b + brain::kOrderTarget, 0);  // not the order target: no retry
    planned_.clear();
    update(m);
    // The goal's zone 1 is the goal zone: through the portal once, to its middle (the
    // short route to the end does not cross it).
    ASSERT_EQ(planned_.size(), 1u);
    EXPECT_EQ(planned_[0].x, 10.0f);
}

}  // namespace
