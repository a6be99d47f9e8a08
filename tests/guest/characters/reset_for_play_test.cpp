// Reset for play: the body member from the five resources (payloads, a 0
// resource passed as 0), placed and turned, the input linked; the per-life
// fields and flags afterwards whatever they held; a pool without room
// (logged, the reset stops with no body); carrying a character or another
// object.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's reset of a character with the routines it calls faked, then checks the
// character's memory and the arguments the fakes received. The reset needs a body before it goes
// on to the flags, the fields and the world record, so a pool that answers 0 ends it early. The
// body routine at 0x000863A0 is also called alone. refused_ lists the allocations, numbered from
// 1, that the pool fake turns down, and the fakes' sequence numbers prove the order where one call
// has to come before another.
class ResetForPlay : public GuestCodeTest {
protected:
    ResetForPlay() : to_position_(0x00160000, 4), to_orientation_(0x00160010, 12) {}
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x001742BC, 0.5f);
        vt_ = heap(0x100);
        FakeVtable(vt_).slot(0x44, to_position_).slot(0x48, to_orientation_);
        c_ = heap(character::kBytes);
        wr32(c_, vt_);
        // Gives the position (3, 4, 5, 6), so that its parts can be told apart in the calls.
        for (uint32_t i = 0; i < 4; i++) wrf(c_ + game_object::kPosition + 4 * i, 3.0f + static_cast<float>(i));
        wrf(c_ + game_object::kHeading, 1.25f);
        entity_reset_.emplace(0x0008C470, 0);
        pool_.emplace(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall& call) {
            // Counts before it looks, so the first request is number 1. A refused one answers 0,
            // any other gets guest memory of the size asked for.
            allocations_++;
            g_eax = refused_.count(allocations_) ? 0 : heap(call.arg(0));
        });
        node_reset_.emplace(0x00026A30, 0);
        node_reset_->body([](const FakeCall& call) { g_eax = call.ecx; });
        model_.emplace(0x00025980, 20);
        place_.emplace(0x00025DC0, 12);
        heading_.emplace(0x00025E50, 4);
        link_.emplace(0x00053550, 4);
        link_->returns_eax(0x5151);
        query_.emplace(0x00044760, 0);
        query_->args(1);
        colour_.emplace(0x00043F90, 0);
        colour_->args(1);
        extent_.emplace(0x000263F0, 0);
        extent_->body([](const FakeCall&) { vavodo_fpush(2.75); });
        links_.emplace(0x000C2700, 0);
        restart_.emplace(0x000C2640, 0);
        world_.emplace(0x00042ED0, 0);
        world_->args(1).returns_eax(0x00090007);
    }
    void reset() { GuestCall(0x00082D70).ecx(c_).pops(0).run(); }
    FakeFn to_position_, to_orientation_;
    std::optional<FakeFn> entity_reset_, pool_, node_reset_, model_, place_, heading_, link_, query_, colour_, extent_,
        links_, restart_, world_;
    std::set<uint32_t> refused_;
    uint32_t allocations_ = 0, vt_ = 0, c_ = 0;
};

// The first two resources are passed on as they stand. The other three are passed as the address 4
// bytes further on, 0x02100000 as 0x02100004, but a 0 must not turn into 4, which would look like
// a real address.
TEST_F(ResetForPlay, TheBodyMember) {
    const uint32_t r = c_ + character::kResources;
    wr32(r, 0x11);
    wr32(r + 4, 0x22);
    wr32(r + 8, 0x02100000);
    wr32(r + 12, 0);
    wr32(r + 16, 0x02200000);
    wr8(c_ + character::kLockFlags, 1);
    wr32(c_ + character::kMotionTime, 0x12345678);
    EXPECT_EQ(GuestCall(0x000863A0).ecx(c_).pops(0).result(Result::Eax).run().eax, 0x5151u);
    const uint32_t body = rd32(c_ + character::kBody);
    ASSERT_NE(body, 0u);
    EXPECT_EQ(pool_->calls[0].arg(0), 0x1B0u);
    EXPECT_EQ(rd32(body), c_) << "the owner in the node's first word";
    EXPECT_EQ(entity_reset_->calls.at(0).ecx, c_);
    EXPECT_EQ(rd32(c_ + character::kMotionTime), 0u);
    const FakeCall& m = model_->calls.at(0);
    EXPECT_EQ(m.ecx, body);
    EXPECT_EQ(m.arg(0), 0x11u);
    EXPECT_EQ(m.arg(1), 0x22u);
    EXPECT_EQ(m.arg(2), 0x02100004u);
    EXPECT_EQ(m.arg(3), 0u) << "a missing resource stays 0";
    EXPECT_EQ(m.arg(4), 0x02200004u);
    // The third coordinate, 3 + 2 = 5. The heading in the next check is the character's 1.25 plus
    // the planted 0.5.
    EXPECT_EQ(place_->calls.at(0).arg(2), vavodo_bits(5.0f));
    EXPECT_EQ(heading_->calls.at(0).arg(0), vavodo_bits(1.75f));
    EXPECT_EQ(link_->calls.at(0).ecx, c_ + character::kInput);
    EXPECT_EQ(link_->calls.at(0).arg(0), body);
    EXPECT_EQ(rd8(c_ + character::kLockFlags), 0u);
}

TEST_F(ResetForPlay, ThePerLifeFieldsWhateverTheyHeld) {
    // Fills +0x490 to +0x53F, so a field the reset fails to write shows up as 0xA5A5A5A5 instead
    // of passing by luck.
    for (uint32_t i = 0x490; i < 0x540; i += 4) wr32(c_ + i, 0xA5A5A5A5);
    const uint32_t brain = heap(0x100);
    wr32(c_ + character::kBrain, brain);
    wr32(brain + 0xFC, 9);
    wr32(c_ + character::kCharFlags, 0xFFFFFFFF);
    wr32(c_ + game_object::kFlags, 0x1);
    reset();
    // Bits 16 to 18 are cleared and the rest kept: 0xFFFFFFFF without 0x70000 is 0xFFF8FFFF. The
    // next check shows bit 15, just below them, still set.
    EXPECT_EQ(rd32(c_ + character::kCharFlags), 0xFFF8FFFFu);
    EXPECT_EQ(rd32(c_ + character::kCharFlags) & 0x78000, 0x8000u);
    // Bit 0x200 is added and the 0x1 already there is kept.
    EXPECT_EQ(rd32(c_ + game_object::kFlags), 0x201u);
    EXPECT_EQ(rd32(c_ + 0x4AC), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(c_ + 0x4FC), 0xFFFFFFFFu);
    // Both groups of four floats return to 0, 0, 0, 1, which read as a quaternion is no rotation.
    for (uint32_t q : {0x2CCu, 0x2DCu}) {
        EXPECT_EQ(rd32(c_ + q) | rd32(c_ + q + 4) | rd32(c_ + q + 8), 0u);
        EXPECT_EQ(rdf(c_ + q + 12), 1.0f);
    }
    for (uint32_t f : {0x498u, 0x53Cu, 0x4BCu, 0x4C0u, 0x538u, 0x4B8u, 0x490u, 0x4E8u, 0x534u})
        EXPECT_EQ(rd32(c_ + f), 0u) << std::hex << f;
    for (uint32_t b : {0x526u, 0x4ECu, 0x4EDu, 0x500u}) EXPECT_EQ(rd8(c_ + b), 0u) << std::hex << b;
    EXPECT_EQ(rdf(c_ + 0x528), -1.0f);
    EXPECT_EQ(rdf(c_ + 0x52C), -1.0f);
    EXPECT_EQ(rd32(c_ + game_object::kWorldRecord), 0x00090007u);
    EXPECT_EQ(rdf(c_ + character::kModelExtent), 2.75f);
    EXPECT_EQ(rd32(c_ + 0x160) | rd32(c_ + 0x164), 0u);
    EXPECT_EQ(restart_->calls.at(0).ecx, c_ + actors::actor::kCombatTracker);
    EXPECT_LT(links_->calls.at(0).seq, restart_->calls.at(0).seq);
    EXPECT_EQ(rd32(brain + 0xFC), 0u);
    EXPECT_EQ(query_->count(), 1u) << "the ground probe ran";
    EXPECT_EQ(to_position_.count(), 1u);
}

// The old body pointer must not survive a failed allocation, so 0 is expected in its place.
// 0x70000 is exactly the set of bits a full reset clears, so finding it intact proves the reset
// stopped before that step.
TEST_F(ResetForPlay, APoolWithoutRoomStopsWithNoBody) {
    refused_.insert(1);
    wr32(c_ + character::kBody, 0x02345678);
    wr32(c_ + character::kCharFlags, 0x70000);
    testing::internal::CaptureStderr();
    reset();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[CHAR] no body for character"), std::string::npos) << log;
    EXPECT_EQ(rd32(c_ + character::kBody), 0u);
    EXPECT_EQ(model_->count() + link_->count() + query_->count() + world_->count(), 0u);
    EXPECT_EQ(rd32(c_ + character::kCharFlags), 0x70000u) << "the reset stopped";
    // This is allocation 2, which refused_ does not list, so the routine succeeds with no repair
    // in between and answers what the link call answered.
    EXPECT_EQ(GuestCall(0x000863A0).ecx(c_).pops(0).result(Result::Eax).run().eax, 0x5151u)
        << "the next allocation answers again";
}

TEST_F(ResetForPlay, Carrying) {
    FakeFn slot(0x00085FB0, 8), give_back(0x000430A0, 0);
    give_back.args(1);
    // Only bit 0x200 of the class flags matters: 0xFFFFFDFF has all the others and is handled like
    // 0x100. The slot call gets the object and 0x17 whichever kind it is.
    for (uint32_t kinds : {0x200u, 0x100u, 0xFFFFFDFFu}) {
        slot.calls.clear();
        give_back.calls.clear();
        const uint32_t object = heap(0x200);
        wr32(object + game_object::kClassFlags, kinds);
        GuestCall(0x000826A0).ecx(c_).args({object, 0x17}).pops(8).run();
        EXPECT_EQ(give_back.count(), kinds == 0x200 ? 1u : 0u) << kinds;
        ASSERT_EQ(slot.count(), 1u);
        EXPECT_EQ(slot.calls[0].ecx, c_);
        EXPECT_EQ(slot.calls[0].arg(0), object);
        EXPECT_EQ(slot.calls[0].arg(1), 0x17u);
        // The give-back has to come before the slot call. The check is guarded because for the
        // other kinds that call list is empty.
        if (kinds == 0x200) {
            EXPECT_LT(give_back.calls[0].seq, slot.calls[0].seq);
        }
    }
}

}  // namespace
