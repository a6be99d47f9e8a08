// One frame of the game's targeting step (0x5AAC0 through the dispatch:
// the world pass, player 1's and then player 2's in his own ranges, whose
// lists the build keeps; the aim-list build with player 2 offered, its aim
// contexts, the assignment and the target pick, the attack slots) with two
// players, a companion and two enemies after player 2: player 2 picks his
// target in his own context, so his own heading decides, and neither
// player 1 nor the companion is offered to him. The object walk, the
// brains' helpers, the data-table lookup and the mask's scoring stages are
// faked; the stage scores a candidate by how nearly it lies along the view
// heading the mask is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "guest/targeting/actor_fields.h"
#include "guest/targeting/frame_fakes.h"
#include "guest/targeting/targeting_state.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/coop_combat/eng_lists.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;
using targeting::ActorField;
using targeting::BrainField;

constexpr uint32_t kHeadingOffset = 0x0043B18C;  // f32, added to the view's heading; swapped per player
constexpr uint32_t kView = 0x0043B164;
constexpr uint32_t kPickReturn = 0x0005A152;     // the pick's call of the brain's order
constexpr uint32_t kPickerType = 77;             // the actor type whose record picks its own target
constexpr float kQuarterTurn = 1.5707964f;

class AimEndToEnd : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        ImagePlanter()
            .f32(targeting::kPi, 3.25f)
            .f32(targeting::kSightingLife, 2.5f)
            .f32(targeting::kOne, 1.25f)
            .f32(0x0018AC58, 0.0625f)
            .f32(0x00411508, 6.5f)  // the full turn the view heading wraps at
            .f32(targeting::kGameClock, 100.0f)
            .f64(0x0018AC48, 0.75)
            .f64(0x001705F0, -0.5)
            .f32(0x001706A4, 0.25f)
            .f32(0x001706A8, 0.75f)
            .f32(targeting::kAngle, 0.5f)
            .f32(targeting::kFullTurn, 6.5f)
            .f32(0x001B0C60, 10.0f)
            .f32(0x0018AC54, 0.25f)
            .f32(0x004B8BA4, 100.0f)
            .f32(0x00172284, 3.5f)  // the aim and slot weights, the same-map factor
            .f32(0x00172280, 2.75f)
            .f32(0x0017229C, 0.375f)
            .roles();
        set_coop_mode(3);
        set_players(2);
        f_ = std::make_unique<Fakes>();
        fakes();
        // Player 1 to the west of player 2, the companion nearer to the
        // west, the first enemy to the north, the second west a little north.
        p1 = actor(1, 20, 50);
        p2 = actor(1, 50, 50);
        companion = actor(2, 40, 50);
        e1 = actor(3, 50, 60);
        e2 = actor(3, 40, 53);
        wr32(p2 + ActorField::kType, kPickerType);
        // Both enemies after player 2: his own world pass, with his character
        // as the game's player, lists them with the actors after the player,
        // whom the aim table takes as aimers, and the pick scores the aimers.
        for (uint32_t e : {e1, e2}) wr32(brain(e) + BrainField::kOrderTarget, p2);
        for (uint32_t a : {p1, companion, e1, e2}) wr32(a + ActorField::kRoleMask, 0x2);  // all foes to role 1
        walked = {p2, companion, e1, e2};
        coop_first_char = p1;
        wr32(kPlayer, p1);
        wr32(kComponent, heap(16));
        wr32(rd32(kComponent) + 4, heap(0x400));
        wr32(kView, heap(0x80));
        wr32(targeting::kSlotSetting, 3);
        wr32(0x008D2484, heap(0x100));  // the object database: every bucket empty
        wr32(p1 + ActorField::kCapacityWord, 2);
        take_by_hand(0, p2);
        // His heading a quarter turn from player 1's: the view points west.
        image_f32(kHeadingOffset, kQuarterTurn);
        mk_eng_reset();
        eng_fresh = 0;
    }
    void TearDown() override {
        f_.reset();
        CoopCombatTest::TearDown();
    }

    uint32_t actor(uint32_t role, float x, float y) {
        const uint32_t a = heap(0x800), b = heap(0x240), vt = heap(64 * 4);
        wr32(a, vt);
        wr32(a + ActorField::kBrain, b);
        wr32(b + BrainField::kOwner, a);
        FakeVtable v(vt);
        v.slot(ActorField::kAimPointSlot, f_->point);
        v.slot(ActorField::kRunningTestSlot, f_->running);
        v.slot(0x98, f_->active);
        wr32(a + game_object::kKindCode, role);
        wr32(a + game_object::kClassFlags, game_object::class_flag::kCharacter | 0x10);
        wr32(a + game_object::kFlags, 0x7000);
        wrf(a + game_object::kPosition, x);
        wrf(a + game_object::kPosition + 4, y);
        wrf(a + game_object::kPosition + 12, 1.0f);
        wrf(a + ActorField::kAimingRange, 100.0f);
        wr32(b + BrainField::kRecords + BrainField::kRecordModeFlags, 0x4);  // record 0: the tail stage
        return a;
    }
    static uint32_t brain(uint32_t a) { return rd32(a + ActorField::kBrain); }
    // A float of the live slot's image of the swapped guest bytes.
    static void image_f32(uint32_t address, float value) {
        coop_blk_opts();
        uint32_t at = 0;
        for (const coop_blk_entry& e : coop_blk) {
            if (e.length != 0 && address >= e.address && address + 4 <= e.address + e.length) {
                std::memcpy(coop_s2 + at + (address - e.address), &value, 4);
                return;
            }
            at += e.length;
        }
        ADD_FAILURE() << "no swapped range holds " << hex_word(address);
    }

    void fakes() {
        f_->point.body([](const FakeCall& c) { g_eax = c.ecx + game_object::kPosition; });
        f_->running.body([](const FakeCall&) { g_eax = 1; });
        f_->active.body([](const FakeCall&) { g_eax = 1; });
        f_->holds.body([](const FakeCall&) { g_eax = 0; });
        f_->size.body([](const FakeCall&) { vavodo_fpush(1.0); });
        f_->capacity.body([](const FakeCall&) { g_eax = 4; });
        f_->word.returns_eax(2);
        f_->update.body([](const FakeCall& c) { wr32(c.ecx + 0x9C, rd32(c.ecx + 0x98)); });
        f_->order.body([this](const FakeCall& c) {
            wr32(c.ecx + BrainField::kNewTarget, c.arg(0));
            wr32(c.ecx + 0xB0, c.arg(3));
            if (c.ra == kPickReturn && c.ecx == brain(p2)) picks.push_back({c.arg(0), rd32(kPlayer)});
        });
        // The tail stage: 1 + the cosine between the view and the way to the candidate.
        f_->tail.body([](const FakeCall& c) {
            const uint32_t unit = c.arg(6), view = c.arg(8);
            vavodo_fpush(1.0 + static_cast<double>(rdf(unit)) * rdf(view) +
                         static_cast<double>(rdf(unit + 4)) * rdf(view + 4));
        });
        f_->record.args(1).body([this](const FakeCall& c) { g_eax = c.arg(0) == kPickerType ? picker_record : 0; });
        picker_record = heap(0x180);
        wr8(picker_record + 0x11F, 1);
        f_->walk.body([this](const FakeCall& c) { walk_objects(walked, c); });
        f_->clear.body(clear_pair_records);
    }
    void frame() { GuestCall(0x0005AAC0).pops(0).result(Result::None).run(); }

    struct Fakes {
        FakeFn point{0, 0}, running{0, 0}, active{0, 0}, walk{0x000196D0, 12}, clear_own{0x00053B30, 0},
            tuning{0x000560D0, 0}, holds{0x00056140, 4}, size{0x00053BB0, 0}, capacity{0x00053B40, 0},
            order{0x000539F0, 16}, clear_target{0x00053AE0, 4}, forward{0x00054410, 16}, update{0x00053A30, 0},
            clear{0x000561D0, 0}, bits{0x00055C70, 4}, word{0x00058DD0, 16}, tail{0x000566C0, 36},
            record{0x0006CAB0, 0};
    };
    struct Pick {
        uint32_t target, player;  // what he picked, and the game's player then
    };
    std::unique_ptr<Fakes> f_;
    std::vector<uint32_t> walked;
    std::vector<Pick> picks;
    uint32_t picker_record = 0;
    uint32_t p1 = 0, p2 = 0, companion = 0, e1 = 0, e2 = 0;
};

TEST_F(AimEndToEnd, PlayerTwoPicksInHisContextByHisOwnHeading) {
    frame();
    // His pass's list of the actors after the player, himself added by the build.
    EXPECT_EQ(rd32(eng_lists[0].count), 3u);
    EXPECT_EQ(rd32(eng_lists[0].array), e1);
    EXPECT_EQ(rd32(eng_lists[0].array + 4), e2);
    EXPECT_EQ(rd32(eng_lists[0].array + 8), p2);
    ASSERT_FALSE(picks.empty()) << "player 2 picked nothing";
    for (const Pick& p : picks) EXPECT_EQ(p.player, p2) << "his pick ran in his context";
    EXPECT_EQ(picks.back().target, e2) << "the enemy nearest his heading, west";
    EXPECT_EQ(rd32(brain(p2) + BrainField::kNewTarget), e2);
    for (const Pick& p : picks) {
        EXPECT_NE(p.target, p1);
        EXPECT_NE(p.target, companion);
    }
    EXPECT_EQ(rd32(kPlayer), p1) << "player 1's context back";
    EXPECT_EQ(coop_depth, 0u);
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_EQ(rdf(kHeadingOffset), 0.0f);
}

TEST_F(AimEndToEnd, InPlayerOnesContextPlayerOnesHeadingWouldDecide) {
    set_switch("MK_COOP_NOP2AIMCTX", "1");
    frame();
    ASSERT_FALSE(picks.empty());
    for (const Pick& p : picks) EXPECT_EQ(p.player, p1);
    EXPECT_EQ(picks.back().target, e1) << "the enemy to the north";
}

TEST_F(AimEndToEnd, WithAlliesAllowedHeTakesTheNearestAlongHisHeadingPlayerOne) {
    set_switch("MK_COOP_AIMALLIES", "1");
    frame();
    ASSERT_FALSE(picks.empty());
    EXPECT_EQ(picks.back().target, p1) << "player 1 lies due west of him";
}

}  // namespace VAVODO_TEST_FILE
