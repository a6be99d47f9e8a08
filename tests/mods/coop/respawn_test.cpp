// The respawn of a downed player: where he comes back (the partner, the
// trail spot, beside the partner), the position copies and the hero's own
// set-position method, his health, flags, state and get-up event; his
// weapons shown again; the downed pose's flags and pushes over the clock;
// and the countdown texts with their pictures.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "blow.h"
#include "coop_test.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "painted_text.h"
#include "pathmap_planter.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "window/present_request.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The input step takes one 4-byte argument, an event number, with the character's +0x3D8 in ecx.
// The tests read that argument to tell which event was sent.
constexpr uint32_t kInputStep = 0x00053090;
constexpr uint32_t kSetPosition = 0x000865D0;
// The word at byte 0x28 of the class table, so entry 10 with 4-byte entries (0x28 / 4). SetUp
// plants a method address here.
constexpr uint32_t kClassSlot10 = 0x001741C0 + 0x28;
// Offsets from the character, not from the +0x3D8 block the input step gets in ecx. Within that
// block the state would be at 0x30 (0x408 - 0x3D8).
constexpr uint32_t kState = 0x408, kStateTime = 0x420, kMask0 = 0x428, kMask1 = 0x42C;
// Two bits matter here and they run in opposite directions: while a player is down, 0x40 is set in
// +49C and 0x20 is cleared in +110. The respawn reverses both. On weapons, the +110 word is tested
// for 0x1000 and 0x20000 instead.
constexpr uint32_t kFlags110 = 0x110, kFlags49C = 0x49C, kIndex = 0x2EC;

// Player 1 stands on cell (10, 10) of a planted pathmap, and player 2 is the extra player in slot
// 0, which is live. In coop_down, coop_pose and coop_respawn, index 0 is player 1 and index 1 is
// the live slot's extra player, so player 3 is also reached through index 1 once his slot is live.
class CoopRespawn : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        // The fakes are planted after the base set-up because that set-up clears every fake. The
        // pop counts must match the real callees: 4 bytes for the event, 12 for the three position
        // floats.
        input_ = std::make_unique<FakeFn>(kInputStep, 4);
        set_position_ = std::make_unique<FakeFn>(kSetPosition, 12);
        // The lookup must find a function with the method's pops: the
        // set-position method's own address.
        wr32(kClassSlot10, kSetPosition);
        pm_ = std::make_unique<PathmapPlanter>();
        set_coop_mode(3);
        set_players(2);
        character_plan plan;
        // A height other than the 9.5 of the trail spots, so a test can tell whether the respawn
        // took its height from the partner or from a spot.
        plan.z = 2.25f;
        plan.role = 1;
        p1_ = plant_character(plan);
        pm_->stand(p1_, 10, 10);
        coop_first_char = p1_;
        // The same plan is used again, so player 2 also gets height 2.25 and role 1. Only his
        // maximum of 240 and his health of 1 differ, which makes a refill to the maximum visible.
        plan.maximum = 240;
        plan.health = 1;
        p2_ = plant_character(plan);
        // No trail spot in these tests has index 77, so a spot's index found here later must have
        // been written by the respawn.
        wr32(p2_ + kIndex, 77);
        take_by_hand(0, p2_);
    }
    // Members go in the reverse order of their creation, and before the base class tears down what
    // they were planted in.
    void TearDown() override {
        pm_.reset();
        set_position_.reset();
        input_.reset();
        CoopTest::TearDown();
    }
    // Fills the trail from entry 0, oldest first. coop_trail_i is the entry after the newest: two
    // spots give 2, so the newest is entry 1. The mask wraps a full trail to 0, which relies on
    // kCoopTrail being a power of two.
    void trail(const std::vector<coop_trail_spot>& spots) {
        for (size_t i = 0; i < spots.size(); i++) coop_trail[i] = spots[i];
        coop_trail_n = static_cast<int>(spots.size());
        coop_trail_i = coop_trail_n & (kCoopTrail - 1);
    }
    // A spot at (dx, dy) from player 1 with pathmap index `index`.
    coop_trail_spot from_p1(float dx, float dy, uint32_t index) const {
        return {px(p1_) + dx, py(p1_) + dy, 9.5f, index};
    }
    static float px(uint32_t c) { return rdf(c + 0xF0); }
    static float py(uint32_t c) { return rdf(c + 0xF4); }
    static float pz(uint32_t c) { return rdf(c + 0xF8); }
    // Where the placement target puts a player beside `partner`.
    static std::pair<float, float> beside(uint32_t partner) {
        // The target starts at the partner's own position and is moved through the two pointers.
        // Expected values come from the same placement function, so the tests using this check
        // which partner was chosen, not how good the place is; the blow test at the end checks the
        // cell itself.
        float x = px(partner), y = py(partner);
        coop_place_target(partner, &x, &y);
        return {x, y};
    }
    // The event numbers sent so far, in order, taken from the first argument of each recorded
    // input step.
    std::vector<uint32_t> events() const {
        std::vector<uint32_t> e;
        for (const FakeCall& c : input_->recorded()) e.push_back(c.arg(0));
        return e;
    }

    // His weapon in hand 0, active and not drawn: drawn again when his
    // weapons are shown.
    uint32_t hand_weapon() {
        // Appends to the extra player's weapon list and raises coop_np2w, so each call adds one
        // more weapon. The flags start at 0x1000 without 0x20000; once shown they read 0x21000.
        const uint32_t w = guest_ram(0x200);
        wr32(w, kWeaponClass);
        wr32(w + kFlags110, 0x1000);
        coop_p2w[coop_np2w] = w;
        coop_p2w_slot[coop_np2w++] = 0;
        return w;
    }
    std::unique_ptr<FakeFn> input_, set_position_;
    std::unique_ptr<PathmapPlanter> pm_;
    uint32_t p1_ = 0, p2_ = 0;
};

// --- where he comes back ----------------------------------------------------------

TEST_F(CoopRespawn, TheExtraPlayersSpot) {
    // The rows fix the order of choice: a spot within reach comes first, then the place beside
    // player 1, and the newest spot at any distance only when player 1's cells are blocked. The
    // reach ends between 15 and 16 units.
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> spots;  // offsets from player 1, pathmap 30 + i
        bool blocked;                                // player 1's cells
        bool no_trail;
        int chosen;  // the trail entry, -1 beside player 1
    } cases[] = {
        {"3 units beats 0.5", {{0.5f, 0}, {3, 0}}, false, false, 1},
        {"a tie: the first", {{0, 3}, {3, 0}}, false, false, 0},
        {"15 units is within reach", {{15, 0}}, false, false, 0},
        {"16 units is not chosen by distance", {{16, 0}}, false, false, -1},
        {"16 units as the newest when his cells are blocked", {{20, 0}, {16, 0}}, true, false, 1},
        {"a spot in reach even when his cells are blocked", {{20, 0}, {2, 0}}, true, false, 1},
        {"an empty trail", {}, true, false, -1},
        {"no trail by switch", {{3, 0}}, false, true, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Clears the cell that an earlier row may have blocked.
        pm_->all(0);
        if (k.blocked) pm_->cell(10, 10, 1);
        if (k.no_trail) set_switch("MK_COOP_NOTRAIL", "1");
        std::vector<coop_trail_spot> spots;
        for (size_t i = 0; i < k.spots.size(); i++)
            spots.push_back(from_p1(k.spots[i].first, k.spots[i].second, 30 + static_cast<uint32_t>(i)));
        trail(spots);
        coop_down[1] = 1;
        // Worked out before the respawn but after the cells are set, because the placement depends
        // on which cells are blocked.
        const auto want = beside(p1_);
        coop_respawn(1);
        if (k.chosen >= 0) {
            EXPECT_EQ(px(p2_), spots[k.chosen].x);
            EXPECT_EQ(py(p2_), spots[k.chosen].y);
            EXPECT_EQ(pz(p2_), 9.5f);
            // Each spot carries its own pathmap index, 30 plus its entry, so this shows that the
            // index moves together with the position.
            EXPECT_EQ(rd32(p2_ + kIndex), 30u + k.chosen);
        } else {
            EXPECT_EQ(px(p2_), want.first);
            EXPECT_EQ(py(p2_), want.second);
            // The row before the 16-unit one leaves him at height 9.5, so 2.25 here must have been
            // copied from player 1 and is not just his starting height.
            EXPECT_EQ(pz(p2_), 2.25f) << "player 1's height";
            EXPECT_EQ(rd32(p2_ + kIndex), pm_->index());
        }
        // Switches outlast a row, so the row that sets one also clears it.
        if (k.no_trail) set_switch("MK_COOP_NOTRAIL", nullptr);
    }
}

TEST_F(CoopRespawn, AnExtraPlayerBesideAPartnerWithoutAPathmapTakesTheNewestSpot) {
    wr32(p1_ + kIndex, 200);  // no pathmap there
    // Both spots are out of reach at 30 and 40 units, so distance cannot pick one. The later
    // entry, index 42, wins as the newest.
    trail({from_p1(30, 0, 41), from_p1(0, 40, 42)});
    coop_respawn(1);
    EXPECT_EQ(py(p2_), py(p1_) + 40);
    EXPECT_EQ(rd32(p2_ + kIndex), 42u);
}

TEST_F(CoopRespawn, TheNewestSpotAfterTheTrailWrapped) {
    wr32(p1_ + kIndex, 200);
    // The spots start 20 units out, so none is in reach and only their age can decide.
    std::vector<coop_trail_spot> spots;
    for (uint32_t i = 0; i < 64; i++) spots.push_back(from_p1(20.0f + float(i), 0, 100 + i));
    trail(spots);
    // The next write would go to entry 5, so the newest is entry 4, with index 100 + 4 = 104.
    // Taking the last array entry instead would give 163.
    coop_trail_i = 5;
    coop_respawn(1);
    EXPECT_EQ(rd32(p2_ + kIndex), 104u);
}

// Player 1 follows other rules than the extra players: he goes beside player 2 even with a spot 3
// units away, and uses the trail only when player 2 has no pathmap or the switch asks for it.
TEST_F(CoopRespawn, PlayerOneBesidePlayerTwo) {
    struct Case {
        const char* what;
        bool p2_pathmap;
        bool trail_rules;
        bool on_spot;
    } cases[] = {
        {"player 2 on a pathmap: the trail is ignored", true, false, false},
        {"player 2 without a pathmap: the spot", false, false, true},
        {"the extra players' rules by switch: a spot in reach", true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        pm_->stand(p2_, 4, 6);
        // Index 201 has no pathmap, so no place beside player 2 can be looked up.
        if (!k.p2_pathmap) wr32(p2_ + kIndex, 201);
        if (k.trail_rules) set_switch("MK_COOP_P1RESPAWNTRAIL", "1");
        const coop_trail_spot spot = {px(p2_) + 3, py(p2_), 7.75f, 55};
        trail({spot});
        coop_down[0] = 1;
        const auto want = beside(p2_);
        coop_respawn(0);
        if (k.on_spot) {
            EXPECT_EQ(px(p1_), spot.x);
            EXPECT_EQ(rd32(p1_ + kIndex), 55u);
        } else {
            EXPECT_EQ(px(p1_), want.first);
            EXPECT_EQ(py(p1_), want.second);
            EXPECT_EQ(rd32(p1_ + kIndex), pm_->index());
        }
        EXPECT_EQ(coop_down[0], 0);
        if (k.trail_rules) set_switch("MK_COOP_P1RESPAWNTRAIL", nullptr);
    }
}

TEST_F(CoopRespawn, WithThreePlayersTheUpExtraPlayerIsTheirPartner) {
    set_players(3);
    const uint32_t p3 = plant_character(0, 0, 1);
    pm_->stand(p3, 3, 15);
    // Slot numbers start at the first extra player: slot 0 is player 2, slot 1 is player 3. Slot 0
    // stays live.
    take_by_hand(1, p3);
    trail({});
    // Player 2 respawns while player 1 is down: beside player 3.
    coop_down[0] = 1;
    // This marks only the live slot's player 2 as down. Player 3 keeps his own down flag in slot 1
    // and is still up.
    coop_down[1] = 1;
    auto want = beside(p3);
    // This also clears player 2's down flag, which the second half needs: he must be up to count
    // as a partner for player 1.
    coop_respawn(1);
    EXPECT_EQ(px(p2_), want.first);
    EXPECT_EQ(py(p2_), want.second);
    // Player 1 respawns beside the up extra player nearest to him: player 2
    // stands two cells off, player 3 far.
    pm_->stand(p2_, 12, 10);
    want = beside(p2_);
    coop_respawn(0);
    EXPECT_EQ(px(p1_), want.first);
    EXPECT_EQ(py(p1_), want.second);
}

TEST_F(CoopRespawn, ThePositionCopiesAndTheSetPositionMethod) {
    const coop_trail_spot spot = from_p1(3, 0, 31);
    trail({spot});
    coop_respawn(1);
    // Besides +F0, the character holds four more copies of his position, each of three floats. A
    // copy left behind would still give the place where he fell.
    for (uint32_t mirror : {0x90u, 0x130u, 0x140u, 0x628u}) {
        SCOPED_TRACE(mirror);
        EXPECT_EQ(rdf(p2_ + mirror), spot.x);
        EXPECT_EQ(rdf(p2_ + mirror + 4), spot.y);
        EXPECT_EQ(rdf(p2_ + mirror + 8), spot.z);
    }
    // The object behind +494 keeps a copy of the position as well, at +E8.
    const uint32_t body = rd32(p2_ + 0x494);
    EXPECT_EQ(rdf(body + 0xE8), spot.x);
    EXPECT_EQ(rdf(body + 0xEC), spot.y);
    EXPECT_EQ(rdf(body + 0xF0), spot.z);
    ASSERT_EQ(set_position_->count(), 1u);
    const FakeCall c = set_position_->recorded()[0];
    EXPECT_EQ(c.ecx, p2_);
    // The call has to look like one from the game's own code, down to the return address on the
    // guest stack.
    EXPECT_EQ(c.ra, 0x000D19A2u);
    // The floats are passed as their raw bits, so the comparison is on words and not on rounded
    // values.
    EXPECT_EQ(c.args, (std::vector<uint32_t>{vavodo_bits(spot.x), vavodo_bits(spot.y), vavodo_bits(spot.z)}));
}

TEST_F(CoopRespawn, ABodyOutsideTheContiguousMemoryIsNotWritten) {
    // A block from outside the contiguous range, put in the body's place. The respawn has to check
    // the pointer's range before it writes through it.
    const uint32_t body = heap(0x100, 16);
    wr32(p2_ + 0x494, body);
    trail({from_p1(3, 0, 31)});
    coop_respawn(1);
    EXPECT_EQ(rd32(body + 0xE8), 0u);
    EXPECT_EQ(px(p2_), px(p1_) + 3);
}

TEST_F(CoopRespawn, TheMethodIsLeftOutWhenNothingServesItOrHeIsNoHero) {
    // The first row breaks only the table's word and the second only the object's class, so each
    // condition is tested alone. The call count is not cleared between rows because it must stay 0
    // throughout.
    struct Case {
        const char* what;
        uint32_t slot, cls;
    } cases[] = {{"no function at the slot's word", 0x00167FF1, 0x001741C0},
                 {"another class", kSetPosition, 0x00174980}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        wr32(kClassSlot10, k.slot);
        wr32(p2_, k.cls);
        trail({from_p1(3, 0, 31)});
        coop_respawn(1);
        EXPECT_EQ(set_position_->count(), 0u);
        EXPECT_EQ(px(p2_), px(p1_) + 3) << "the position is written all the same";
    }
}

TEST_F(CoopRespawn, NothingWithoutACharacterAndNoMoveWithoutAPartnerOrSpot) {
    // With no character the respawn returns early, and the down flag stays set.
    coop_p2 = 0;
    coop_down[1] = 1;
    coop_respawn(1);  // no character: nothing read, nothing written
    EXPECT_EQ(coop_down[1], 1);
    // Player 1's partner is the live extra player, who has none: he gets up
    // where he lies, or goes to the newest spot when there is one.
    wrf(p1_ + 0xF0, 6.5f);
    coop_respawn(0);
    EXPECT_EQ(px(p1_), 6.5f);
    EXPECT_EQ(rd32(p1_ + kIndex), pm_->index());
    trail({from_p1(30, 0, 71)});
    coop_respawn(0);
    // 6.5 + 30: the spot was measured from where player 1 was lying.
    EXPECT_EQ(px(p1_), 36.5f);
    EXPECT_EQ(rd32(p1_ + kIndex), 71u);
}

// --- health, flags, state, event ----------------------------------------------------

TEST_F(CoopRespawn, FullHealthFlagsBackAndUpFromLying) {
    coop_down[1] = 1;
    const uint32_t hand = hand_weapon();
    // Bit 0x40 is already part of the 0x78 at the end, so clearing it must give 0x38 and leave the
    // other bits as they were.
    wr32(p2_ + kFlags49C, 0x12345678u | 0x40u);
    // Every bit except 0x20, the one the respawn has to set again.
    wr32(p2_ + kFlags110, 0xFFFFFFDFu);
    wr32(p2_ + kState, 50);
    wr32(p2_ + kMask0, 0xAAAA);
    wr32(p2_ + kMask1, 0xBBBB);
    wrf(p2_ + kStateTime, 3.5f);
    LogLines log;
    coop_respawn(1);
    EXPECT_EQ(rd32(p2_ + 0x2FC), 240u);
    EXPECT_EQ(rd32(p2_ + kFlags49C), 0x12345638u);
    EXPECT_EQ(rd32(p2_ + kFlags110), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(p2_ + kState), 47u);
    EXPECT_EQ(rd32(p2_ + kMask0), 0u);
    EXPECT_EQ(rd32(p2_ + kMask1), 0u);
    EXPECT_EQ(rdf(p2_ + kStateTime), 0.0f);
    // Event 28 is the get-up event sent when no switch names another.
    EXPECT_EQ(events(), std::vector<uint32_t>{28});
    EXPECT_EQ(input_->recorded()[0].ecx, p2_ + 0x3D8);
    // The time of the get-up event is kept per player. It stays 0 for a player who was standing
    // and got no event.
    EXPECT_EQ(static_cast<uint32_t>(coop_upwatch[1]), static_cast<uint32_t>(now()));
    EXPECT_EQ(coop_down[1], 0);
    // The weapons may be shown again for 4000 ms after the respawn, not just in this one call.
    EXPECT_EQ(coop_p2_reshow_until, static_cast<uint32_t>(now()) + 4000);
    EXPECT_EQ(rd32(hand + kFlags110), 0x21000u) << "his hand weapon drawn";
    EXPECT_TRUE(log.has("[COOPDEATH] P2 hit flags restored: +49C 12345678 -> 12345638, +110 FFFFFFDF -> FFFFFFFF\n"));
    // The line prints the second mask word first: +42C holds BBBB and +428 holds AAAA.
    EXPECT_TRUE(log.has("[COOPDEATH] P2 up from 50: block mask 0000BBBB 0000AAAA"));
    EXPECT_TRUE(log.has("[COOPDEATH] P2 respawned beside P1 (health 240, state 47)\n"));
}

// The states fall into three groups. 50, 52 and 54 become 47 and get the event; 44 and 47 get the
// event but keep their state; the others get neither.
TEST_F(CoopRespawn, TheLyingStatesAndTheGetUpStates) {
    struct Case {
        uint32_t state, after;
        bool event;
    } cases[] = {{50, 47, true},  {52, 47, true},  {54, 47, true},  {49, 49, false}, {51, 51, false},
                 {53, 53, false}, {55, 55, false}, {44, 44, true},  {43, 43, false}, {47, 47, true},
                 {48, 48, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        input_->calls.clear();
        wr32(p2_ + kState, k.state);
        wr32(p2_ + kMask0, 5);
        coop_respawn(1);
        EXPECT_EQ(rd32(p2_ + kState), k.after);
        // The block masks are cleared only together with a change of state, so 44 and 47 keep
        // their 5 although the event is sent.
        EXPECT_EQ(rd32(p2_ + kMask0), k.after != k.state ? 0u : 5u);
        EXPECT_EQ(input_->count(), k.event ? 1u : 0u);
    }
}

TEST_F(CoopRespawn, TheGetUpSwitches) {
    // Each switch replaces one number: the state 47 by 45, and the event 28 by 31.
    set_switch("MK_COOP_UPSET", "45");
    set_switch("MK_COOP_UPEV", "31");
    wr32(p2_ + kState, 52);
    coop_respawn(1);
    EXPECT_EQ(rd32(p2_ + kState), 45u);
    EXPECT_EQ(events(), std::vector<uint32_t>{31});

    set_switch("MK_COOP_NOGETUP", "1");
    // With this switch the respawn leaves the hit flags alone, so the 0x40 planted below must
    // survive.
    set_switch("MK_COOP_NOHITFLAGS", "1");
    input_->calls.clear();
    wr32(p2_ + kState, 50);
    wr32(p2_ + kFlags49C, 0x40);
    coop_respawn(1);
    EXPECT_EQ(rd32(p2_ + kState), 50u);
    EXPECT_EQ(input_->count(), 0u);
    EXPECT_EQ(rd32(p2_ + kFlags49C), 0x40u);
}

TEST_F(CoopRespawn, NumbersBeyondTheirRangeAreHeldAtTheirBounds) {
    // Too large for 32 bits. The value is held at the largest signed one and does not wrap to some
    // other state.
    set_switch("MK_COOP_UPSET", "99999999999");
    wr32(p2_ + kState, 50);
    coop_respawn(1);
    EXPECT_EQ(rd32(p2_ + kState), 0x7FFFFFFFu);
}

// The weapon list belongs to the live extra player, so player 1's respawn must neither open the
// reshow time nor draw anything from it.
TEST_F(CoopRespawn, PlayerOneKeepsTheExtraPlayersWeaponsAlone) {
    coop_down[0] = 1;
    const uint32_t hand = hand_weapon();
    coop_respawn(0);
    EXPECT_EQ(coop_down[0], 0);
    EXPECT_EQ(coop_p2_reshow_until, 0u);
    EXPECT_EQ(rd32(hand + kFlags110), 0x1000u);
    EXPECT_EQ(static_cast<uint32_t>(coop_upwatch[0]), 0u) << "standing: no get-up event";
}

// --- weapons shown again --------------------------------------------------------------

TEST_F(CoopRespawn, TheWeaponsGetTheirBitsBack) {
    std::vector<uint32_t> objects;
    for (int i = 0; i < 16; i++) objects.push_back(plant_character(0, 0, 3));
    coop_np2w = 16;
    for (int i = 0; i < 16; i++) coop_p2w[i] = objects[i];
    coop_p2w_vis_n = 16;
    // The bits a weapon had at his fall. The reshow adds them to the current word: 0x1 with
    // 0x21000 gives 0x21001, and bits that have appeared since are kept.
    coop_p2w_vis[0] = 0x21000;
    wr32(objects[0] + kFlags110, 0x1);
    coop_p2w_vis[1] = 0x20000;
    wr32(objects[1] + kFlags110, 0x20005);  // has them
    coop_p2w_vis[2] = 0x1000;
    wr32(objects[2] + kFlags110, 0x20000);
    // The list can hold a word that is no object. It has to be skipped without ending the loop,
    // since entry 15 is still expected to be served.
    coop_p2w[3] = 0xFFFF;  // no object
    coop_p2w_vis[3] = 0x21000;
    coop_p2w_vis[15] = 0x1000;  // the last one served
    wr32(objects[4], kWeaponClass);  // a weapon in hand, not drawn before his fall
    wr32(objects[4] + kFlags110, 0x1000);
    LogLines log;
    coop_p2_reshow();
    EXPECT_EQ(rd32(objects[0] + kFlags110), 0x21001u);
    EXPECT_EQ(rd32(objects[1] + kFlags110), 0x20005u);
    EXPECT_EQ(rd32(objects[2] + kFlags110), 0x21000u);
    EXPECT_EQ(rd32(objects[15] + kFlags110), 0x1000u);
    // Entry 4 has no remembered bits, so the 0x20000 comes from the separate step that draws his
    // hand weapons.
    EXPECT_EQ(rd32(objects[4] + kFlags110), 0x21000u) << "his hand weapons drawn after";
    EXPECT_TRUE(log.has("[COOPDEATH] P2's weapon " + hex_word(objects[0]) +
                        " drawn again (+110 00021001, as before his fall 00021000)\n"));
}

TEST_F(CoopRespawn, OnlyTheObjectsSeenAtTheFallAndStillHis) {
    // An entry is restored only when its index is below both counts. With 1 seen at the fall and 2
    // held now, or the other way round, the second object stays at 0.
    struct Case {
        int vis_n, np2w;
        bool second;
    } cases[] = {{2, 2, true}, {1, 2, false}, {2, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.vis_n << " " << k.np2w);
        const uint32_t a = plant_character(0, 0, 3), b = plant_character(0, 0, 3);
        coop_p2w[0] = a;
        coop_p2w[1] = b;
        coop_p2w_vis[0] = coop_p2w_vis[1] = 0x1000;
        coop_p2w_vis_n = k.vis_n;
        coop_np2w = k.np2w;
        coop_p2_reshow();
        EXPECT_EQ(rd32(a + kFlags110), 0x1000u);
        EXPECT_EQ(rd32(b + kFlags110), k.second ? 0x1000u : 0u);
    }
}

TEST_F(CoopRespawn, TheWeaponLineEightTimesPerSlot) {
    const uint32_t a = plant_character(0, 0, 3);
    coop_p2w[0] = a;
    coop_np2w = coop_p2w_vis_n = 1;
    coop_p2w_vis[0] = 0x1000;
    LogLines log;
    for (int i = 0; i < 9; i++) {
        // Cleared before each call, so all nine calls have a bit to restore and only the limit can
        // hold back the ninth line.
        wr32(a + kFlags110, 0);
        coop_p2_reshow();
    }
    EXPECT_EQ(count_of(log.text(), "drawn again"), 8u);
}

// --- the downed pose --------------------------------------------------------------------

class CoopDownPose : public CoopRespawn {
protected:
    // Player 2 down and standing at the start; one pose call every 10 ms for
    // `ms`, the state set before.
    void run(uint32_t state, uint32_t ms) {
        wr32(p2_ + kState, state);
        // Calls at 0, 10 and so on up to ms - 10, with the clock left at ms. The next run
        // therefore continues without a gap or a repeated time.
        for (uint32_t t = 0; t < ms; t += 10) {
            coop_down_pose(coop_now());
            now() += 10;
        }
    }
    // The times of the pushes, ms from the start.
    std::vector<uint64_t> push_times() const {
        std::vector<uint64_t> t;
        for (const uint64_t at : pushes_) t.push_back(at - start_);
        return t;
    }
    void SetUp() override {
        CoopRespawn::SetUp();
        coop_down[1] = 1;
        coop_down_t[1] = static_cast<int>(now());
        start_ = now();
        // The clock is noted as each event arrives, so the tests can check when a push came and
        // not only how many there were.
        input_->body([this](const FakeCall&) { pushes_.push_back(now()); });
    }
    std::vector<uint64_t> pushes_;
    uint64_t start_ = 0;
};

TEST_F(CoopDownPose, TheFirstPushAtOnceTheNextAfter1501Ms) {
    run(0, 1520);
    // The wait must be longer than 1500 ms. With calls every 10 ms the one at 1500 is too early,
    // and the next, at 1510, pushes.
    EXPECT_EQ(push_times(), (std::vector<uint64_t>{0, 1510}));
    EXPECT_EQ(events(), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(input_->recorded()[0].ecx, p2_ + 0x3D8);
    EXPECT_EQ(coop_pose(1).stage, 1);
    EXPECT_EQ(coop_pose(1).pushes, 2);
}

TEST_F(CoopDownPose, The1501MsBound) {
    coop_down_pose(coop_now());
    now() += 1500;
    coop_down_pose(coop_now());
    EXPECT_EQ(input_->count(), 1u) << "1500 ms";
    now() += 1;
    coop_down_pose(coop_now());
    EXPECT_EQ(input_->count(), 2u) << "1501 ms";
}

// Once a fall has been seen the wait is 8000 ms, counted from the push and not from the landing.
// The runs add up to it: 10 + 100 + 100 + 7790 = 8000, so the next call is the first one due.
TEST_F(CoopDownPose, AfterTheFallEightSeconds) {
    run(0, 10);      // push at 0
    run(45, 100);    // falling
    EXPECT_EQ(coop_pose(1).stage, 2);
    run(50, 100);    // lying
    EXPECT_EQ(coop_pose(1).stage, 3);
    run(0, 7790);    // up to 7999 ms after the push
    EXPECT_EQ(input_->count(), 1u);
    run(0, 10);      // 8000
    EXPECT_EQ(push_times(), (std::vector<uint64_t>{0, 8000}));
}

// 44 and 46 count as falling and 50 as lying; the states just outside them count as not fallen and
// get a push.
TEST_F(CoopDownPose, TheFallStatesAndTheirNeighbours) {
    struct Case {
        uint32_t state;
        int stage;  // after one call, 1 = pushed
    } cases[] = {{43, 1}, {44, 2}, {46, 2}, {47, 1}, {49, 1}, {50, 3}, {51, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        // An empty record makes a push due at once. Without this, the push from an earlier row
        // would still be holding the next one back.
        coop_pose(1) = {};
        input_->calls.clear();
        wr32(p2_ + kState, k.state);
        coop_down_pose(coop_now());
        EXPECT_EQ(coop_pose(1).stage, k.stage);
        EXPECT_EQ(input_->count(), k.stage == 1 ? 1u : 0u);
    }
}

TEST_F(CoopDownPose, TheThirtiethPushIsTheLast) {
    // Time enough for 40 pushes at 1510 ms each, so it is the limit that stops them at 30 and not
    // the end of the run.
    run(0, 1510 * 40);
    EXPECT_EQ(input_->count(), 30u);
    EXPECT_EQ(push_times()[29], 29u * 1510);
}

TEST_F(CoopDownPose, TheFlagsEveryFrameAndUpAgainStartsOver) {
    wr32(p2_ + kFlags49C, 0x12345600u);
    wr32(p2_ + kFlags110, 0xFFFFFFFFu);
    coop_down_pose(coop_now());
    EXPECT_EQ(rd32(p2_ + kFlags49C), 0x12345640u);
    EXPECT_EQ(rd32(p2_ + kFlags110), 0xFFFFFFDFu);
    // The bit comes back as if the game had set it. The next call must clear it although no push
    // is due yet.
    wr32(p2_ + kFlags110, 0x20);
    coop_down_pose(coop_now());
    EXPECT_EQ(rd32(p2_ + kFlags110), 0u);
    // Once he is up, the next call empties his pose record, so a later fall starts with an
    // immediate push and a fresh count.
    coop_down[1] = 0;
    coop_down_pose(coop_now());
    EXPECT_EQ(coop_pose(1).stage, 0);
    EXPECT_EQ(coop_pose(1).pushes, 0);
    EXPECT_EQ(rd32(p2_ + kFlags110), 0u) << "an up player is left alone";
}

TEST_F(CoopDownPose, PlayerOneUnlessOnlyTheExtraPlayerIsServed) {
    coop_down[1] = 0;
    coop_down[0] = 1;
    coop_down_pose(coop_now());
    ASSERT_EQ(input_->count(), 1u);
    EXPECT_EQ(input_->recorded()[0].ecx, p1_ + 0x3D8);
    EXPECT_EQ(coop_pose(0).pushes, 1);
    EXPECT_EQ(coop_pose(1).pushes, 0);
    coop_pose(0) = {};
    // The first index the pose serves: from 1 on, player 1 is left out even when he is down.
    coop_dp_from = 1;
    coop_down_pose(coop_now());
    EXPECT_EQ(input_->count(), 1u);
    EXPECT_EQ(rd32(p1_ + kFlags49C), 0x40u) << "from the first call";
}

TEST_F(CoopDownPose, TheSwitches) {
    set_switch("MK_COOP_NODOWNPOSE", "1");
    coop_down_pose(coop_now());
    EXPECT_EQ(input_->count(), 0u);
    // The switch stops the pushes only; the hit flags are still kept.
    EXPECT_EQ(rd32(p2_ + kFlags49C), 0x40u);
    set_switch("MK_COOP_NODOWNPOSE", nullptr);
    set_switch("MK_COOP_NOHITFLAGS", "1");
    wr32(p2_ + kFlags49C, 0);
    // An upper limit for the state time during the fall: 0.875 is lowered to 0.75, while 0.5 is
    // below it and stays. These values are exact in a float, so they can be compared for equality.
    set_switch("MK_COOP_DOWNHOLD", "0.75");
    wr32(p2_ + kState, 45);
    wrf(p2_ + kStateTime, 0.875f);
    coop_down_pose(coop_now());
    EXPECT_EQ(rdf(p2_ + kStateTime), 0.75f);
    wrf(p2_ + kStateTime, 0.5f);
    coop_down_pose(coop_now());
    EXPECT_EQ(rdf(p2_ + kStateTime), 0.5f);
    EXPECT_EQ(rd32(p2_ + kFlags49C), 0u);
}

TEST_F(CoopDownPose, AHoldBeyondTheFloatRangeOrNoNumberCapsNothing) {
    // Neither text gives a usable limit: one overflows a float, the other compares false with
    // everything. The state time must come through unchanged.
    for (const char* hold : {"1e300", "nan"}) {
        SCOPED_TRACE(hold);
        set_switch("MK_COOP_DOWNHOLD", hold);
        wr32(p2_ + kState, 44);
        wrf(p2_ + kStateTime, 0.875f);
        coop_down_pose(coop_now());
        EXPECT_EQ(rdf(p2_ + kStateTime), 0.875f);
    }
}

TEST_F(CoopDownPose, TheFallEvent) {
    using Switches = std::vector<std::pair<const char*, const char*>>;
    // The rows fix which switch wins. MK_COOP_DOWNEV1 decides the event wherever it is set.
    // Otherwise it is 1, or 2 in versus with a knock switch, and real death turns that 2 back to
    // 1. Team versus listens only to its own knock switch, while plain versus takes either.
    struct Case {
        const char* what;
        bool versus, team;
        Switches switches;
        uint32_t event;
    } cases[] = {
        {"co-op", false, false, {}, 1},
        {"co-op, by switch", false, false, {{"MK_COOP_DOWNEV1", "7"}}, 7},
        {"co-op ignores the versus choices", false, false, {{"MK_VS_TDMKNOCK", "1"}, {"MK_VS_KNOCK1V1", "1"}}, 1},
        {"team versus", true, true, {}, 1},
        {"team versus, knock", true, true, {{"MK_VS_TDMKNOCK", "1"}}, 2},
        {"team versus, the one-on-one knock", true, true, {{"MK_VS_KNOCK1V1", "1"}}, 1},
        {"team versus, real death", true, true, {{"MK_VS_TDMKNOCK", "1"}, {"MK_VS_REALDEATH", "1"}}, 1},
        {"versus", true, false, {}, 1},
        {"versus, one-on-one knock", true, false, {{"MK_VS_KNOCK1V1", "1"}}, 2},
        {"versus, team knock", true, false, {{"MK_VS_TDMKNOCK", "1"}}, 2},
        {"versus, real death", true, false, {{"MK_VS_KNOCK1V1", "1"}, {"MK_VS_REALDEATH", "1"}}, 1},
        {"versus, by switch", true, false, {{"MK_VS_REALDEATH", "1"}, {"MK_COOP_DOWNEV1", "9"}}, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const auto& [name, value] : k.switches) set_switch(name, value);
        set_versus_on(k.versus);
        set_vs_team(k.team);
        coop_pose(1) = {};
        input_->calls.clear();
        coop_down_pose(coop_now());
        EXPECT_EQ(events(), std::vector<uint32_t>{k.event});
        for (const auto& [name, value] : k.switches) set_switch(name, nullptr);
    }
}

TEST_F(CoopDownPose, VersusClearsTheMasksOrSetsTheState) {
    set_versus_on(1);
    wr32(p2_ + kMask0, 0x11);
    wr32(p2_ + kMask1, 0x22);
    coop_down_pose(coop_now());
    EXPECT_EQ(rd32(p2_ + kMask0), 0u);
    EXPECT_EQ(rd32(p2_ + kMask1), 0u);

    // With this switch the masks stay as they are. MK_VS_DIESET then writes the state directly and
    // restarts its time, in place of sending the event.
    set_switch("MK_VS_DIEMASK", "1");
    set_switch("MK_VS_DIESET", "52");
    coop_pose(1) = {};
    input_->calls.clear();
    wr32(p2_ + kMask0, 0x11);
    wrf(p2_ + kStateTime, 2.5f);
    coop_down_pose(coop_now());
    EXPECT_EQ(rd32(p2_ + kMask0), 0x11u);
    EXPECT_EQ(rd32(p2_ + kState), 52u);
    EXPECT_EQ(rdf(p2_ + kStateTime), 0.0f);
    EXPECT_EQ(input_->count(), 0u);

    // Both switches are still set here, so this shows that they have no effect outside versus: the
    // usual event is sent again.
    set_versus_on(0);
    coop_pose(1) = {};
    wr32(p2_ + kState, 0);
    coop_down_pose(coop_now());
    EXPECT_EQ(rd32(p2_ + kMask0), 0x11u) << "outside versus the masks stay";
    EXPECT_EQ(rd32(p2_ + kState), 0u);
    EXPECT_EQ(input_->count(), 1u);
}

TEST_F(CoopDownPose, TheStateChangeLog) {
    set_switch("MK_COOP_DOWNLOG", "1");
    LogLines log;
    // Calls at 0 and 10 ms, so the change to 45 is seen at 20 ms. The first state seen is not
    // logged as a change.
    run(0, 20);
    run(45, 10);
    EXPECT_EQ(count_of(log.text(), "[COOPDOWN] P2 down "), 1u);
    // The stage in the line is the one before this call: still 1, although state 45 moves the pose
    // on to stage 2.
    EXPECT_TRUE(log.has("[COOPDOWN] P2 down 20 ms: state 0 -> 45 (stage 1, time 0.00)\n"));
}

TEST_F(CoopDownPose, PlayerOnesWordsEverySixtyMs) {
    set_switch("MK_COOP_DOWNDUMP", "1");
    coop_down[1] = 0;
    coop_down[0] = 1;
    coop_down_t[0] = static_cast<int>(now());
    wr32(p1_ + 0x380, 0xA1B2C3D4u);
    // The last word of the line that starts at +5E0: 0x5FC - 0x5E0 = 0x1C, the eighth word.
    // Finding it before the line break shows that the dump ends there.
    wr32(p1_ + 0x5FC, 0x5FC5FC5Fu);
    LogLines log;
    for (int i = 0; i < 13; i++) {  // 0 .. 120 ms
        coop_down_pose(coop_now());
        now() += 10;
    }
    EXPECT_EQ(count_of(log.text(), "[DOWNDUMP] P1 down "), 3u) << "at 0, 60 and 120 ms";
    EXPECT_TRUE(log.has("[DOWNDUMP] P1 down 60 ms, state 0:\n"));
    EXPECT_TRUE(log.has("[DOWNDUMP] +380 A1B2C3D4 "));
    EXPECT_TRUE(log.has(" 5FC5FC5F\n"));
    EXPECT_EQ(count_of(log.text(), "[DOWNDUMP] +5E0"), 3u) << "the last line of each dump";
}

TEST_F(CoopDownPose, PlayerOnesPicturesFrom200MsTo4200Ms) {
    set_switch("MK_VS_DOWNSHOT", "/shots");
    char taken[300];
    // Takes any request left from before, so the list below holds only this test's pictures.
    present_dump_take(taken, sizeof taken);
    coop_down[1] = 0;
    coop_down[0] = 1;
    coop_down_t[0] = static_cast<int>(now());
    wr32(p1_ + kState, 50);
    std::vector<std::string> names;
    // Runs on past 4200 ms to show that no further picture is asked for.
    for (int ms = 0; ms <= 5000; ms += 100) {
        coop_down_pose(coop_now());
        if (present_dump_take(taken, sizeof taken)) names.push_back(taken);
        now() += 100;
    }
    // One every 400 ms from 200 to 4200: 4000 / 400 + 1 = 11. The file name carries the time and
    // the state.
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names[0], "/shots/down_0200_st50.bmp");
    EXPECT_EQ(names[1], "/shots/down_0600_st50.bmp");
    EXPECT_EQ(names[10], "/shots/down_4200_st50.bmp");
}

TEST_F(CoopRespawn, TheSpotsLine) {
    // With player 1's cell blocked, the spot 16 units away is taken as the newest one, which is
    // the case this log line describes.
    pm_->cell(10, 10, 1);
    trail({from_p1(0, 16, 61)});
    LogLines log;
    coop_respawn(1);
    char line[200];
    std::snprintf(line, sizeof line,
                  "[COOPDEATH] P2 back at %.1f %.1f 9.5 (pathmap 61), a spot player 1 stood on, 16.0 from P1\n",
                  static_cast<double>(px(p1_)), static_cast<double>(py(p1_) + 16));
    EXPECT_TRUE(log.has(line)) << log.text();
    EXPECT_TRUE(log.has("[COOPDEATH] P2 get-up from state 0 -> 0\n"));
}

// --- the countdown ------------------------------------------------------------------------

class CoopCountdown : public CoopRespawn {
protected:
    void SetUp() override {
        CoopRespawn::SetUp();
        // Read after the base set-up has chosen the mode and the player count. The tests count
        // back from this wait and assume no fixed number.
        wait_ = coop_respawn_wait();
    }
    // Player 1 down for `ms`.
    void p1_down_for(uint32_t ms) {
        coop_down[0] = 1;
        // Unsigned subtraction, so a start before the clock's zero wraps and the elapsed time
        // still comes out as ms.
        coop_down_t[0] = static_cast<int>(static_cast<uint32_t>(now()) - ms);
    }
    // Slot `slot`'s player down for `ms` (the live slot stays).
    void slot_down_for(int slot, uint32_t ms) {
        // coop_down[1] stands for whichever slot is live, so the slot is switched in for the two
        // writes and the old one is put back.
        const int live = coop_slot_cur;
        coop_slot_set(slot);
        coop_down[1] = 1;
        coop_down_t[1] = static_cast<int>(static_cast<uint32_t>(now()) - ms);
        coop_slot_set(live);
    }
    uint32_t wait_ = 0;
};

TEST_F(CoopCountdown, TheSecondsLeftRoundUpAndStopAtZero) {
    // Keeps wait_ - 14001 below from wrapping under zero.
    ASSERT_GT(wait_, 15000u);
    struct Case {
        // The seconds are (left + 999) / 1000: 14001 ms left give 15, 1001 give 2, and both 1000
        // and 1 give 1. Past the end of the wait the text stays at 0.
        uint32_t elapsed;
        const char* text;
    } cases[] = {{wait_ - 14001, "P1 RESPAWN 15"}, {wait_ - 1001, "P1 RESPAWN 2"}, {wait_ - 1000, "P1 RESPAWN 1"},
                 {wait_ - 1, "P1 RESPAWN 1"},      {wait_, "P1 RESPAWN 0"},        {wait_ + 5000, "P1 RESPAWN 0"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.elapsed);
        p1_down_for(k.elapsed);
        coop_rs_set(2, 311);
        EXPECT_STREQ(coop_rs_first, k.text);
        EXPECT_EQ(coop_rs_n.load(), 0);
        EXPECT_EQ(coop_rs_y.load(), 311);
        // The time is made odd, so the stamp can never be 0.
        EXPECT_EQ(coop_rs_t.load(), static_cast<uint32_t>(now()) | 1);
    }
    EXPECT_EQ(coop_rs_ver.load(), 0) << "the first text is the HUD's to draw";
}

TEST_F(CoopCountdown, TheLongestWaitDoesNotWrap) {
    // The largest 32-bit wait. Adding 999 in 32 bits would wrap to 998 and show 0 seconds;
    // 4294967.295 s rounded up is 4294968.
    set_switch("MK_COOP_RESPAWN", "4294967295");
    p1_down_for(0);
    coop_rs_set(0, 0);
    EXPECT_STREQ(coop_rs_first, "P1 RESPAWN 4294968");
}

TEST_F(CoopCountdown, PlayerThreesTextIsDrawnIntoTheFirstPicture) {
    set_players(3);
    const uint32_t p3 = plant_character(0, 0, 1);
    take_by_hand(1, p3);
    p1_down_for(wait_ - 14001);
    // 4500 ms left, shown as 5.
    slot_down_for(1, wait_ - 4500);
    coop_rs_set(0, 40);
    EXPECT_STREQ(coop_rs_first, "P1 RESPAWN 15");
    // Counts only the texts after the first. Those are drawn into pictures, and coop_rs_ver tells
    // when they have changed.
    ASSERT_EQ(coop_rs_n.load(), 1);
    EXPECT_STREQ(coop_rs_more[0], "P3 RESPAWN 5");
    EXPECT_EQ(coop_rs_ver.load(), 1);
    // 12 characters of 18 pixels: (283 - 216) / 2 = 33; the shadow 2 pixels
    // right and down, the text over it.
    std::vector<uint32_t> picture(coop_rs_px[0], coop_rs_px[0] + 280 * 68);
    std::vector<uint32_t> expected(280 * 68, 0u);
    // The shadow has to be painted first, because the text covers part of it.
    coop_px_text(expected.data(), 35, 22, "P3 RESPAWN 5", 3, 0xC0000000u);
    coop_px_text(expected.data(), 33, 20, "P3 RESPAWN 5", 3, 0xFFFD413Fu);
    EXPECT_TRUE(text_painted(picture, 280, 68, 33, 20, "P3 RESPAWN 5", 3, 0xFFFD413Fu));
    EXPECT_TRUE(picture == expected) << "the shadow and the text, nothing else";
    EXPECT_EQ(coop_rs_px[0][(22 + 20) * 280 + 35], 0xC0000000u) << "the shadow below the text's last row";

    // The same texts: no redraw; a change of player 3's seconds: a redraw.
    coop_rs_set(0, 40);
    EXPECT_EQ(coop_rs_ver.load(), 1);
    // Player 3 now has 3500 ms left, which rounds up to 4. Player 1's text changes too, but it has
    // no picture, so the version rises by one only.
    now() += 1000;
    coop_rs_set(0, 40);
    EXPECT_EQ(coop_rs_ver.load(), 2);
    EXPECT_STREQ(coop_rs_more[0], "P3 RESPAWN 4");
}

TEST_F(CoopCountdown, FromTwoTextsToOneTheCountChanges) {
    set_players(3);
    take_by_hand(1, plant_character(0, 0, 1));
    p1_down_for(100);
    slot_down_for(1, 100);
    coop_rs_set(0, 0);
    EXPECT_EQ(coop_rs_ver.load(), 1);
    // With player 1 up, player 3's text moves to the first place and the pictures are no longer
    // needed. The smaller count alone must raise the version, or the old picture would stay.
    coop_down[0] = 0;
    coop_rs_set(0, 0);
    EXPECT_EQ(coop_rs_n.load(), 0);
    EXPECT_STREQ(coop_rs_first, ("P3 RESPAWN " + std::to_string((wait_ - 100 + 999) / 1000)).c_str());
    EXPECT_EQ(coop_rs_ver.load(), 2) << "the further texts went";
    coop_rs_set(0, 0);
    EXPECT_EQ(coop_rs_ver.load(), 2);
}

TEST_F(CoopCountdown, WhoIsCounted) {
    set_players(3);
    p1_down_for(100);
    slot_down_for(0, 200);                     // player 2, live
    slot_down_for(2, 300);                     // player 4: beyond the count
    coop_rs_set(0, 0);
    ASSERT_EQ(coop_rs_n.load(), 1) << "player 3's slot has no character";
    EXPECT_EQ(std::string(coop_rs_more[0]).substr(0, 11), "P2 RESPAWN ");
}

TEST_F(CoopCountdown, NothingWithoutAnElementInVersusOrOutsideCloneMode) {
    struct Case {
        const char* what;
        int element, mode;
        bool versus;
    } cases[] = {{"no element", -1, 3, false}, {"versus", 0, 3, true}, {"co-op mode 1", 0, 1, false},
                 {"the element 0 in clone mode", 0, 3, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_coop_mode(k.mode);
        set_versus_on(k.versus);
        p1_down_for(100);
        // Leftovers from an earlier frame. When nothing is to be shown, both the text and the
        // count must be cleared and not just left unwritten.
        std::snprintf(coop_rs_first, sizeof coop_rs_first, "stale");
        coop_rs_n.store(2);
        coop_rs_set(k.element, 0);
        const bool shown = k.mode == 3 && !k.versus && k.element >= 0;
        EXPECT_EQ(coop_rs_first[0] != 0, shown);
        EXPECT_EQ(coop_rs_n.load(), 0);
    }
    p1_down_for(0);
    coop_down[0] = 0;
    coop_rs_set(0, 0);
    EXPECT_STREQ(coop_rs_first, "") << "nobody down";
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

// From the game's blow to the respawn: a blow through the class table's
// damage slot (the co-op combat wrapper, the real damage method) takes
// player 2 down at 1 health, the pose holds him down, and once his wait has
// passed the respawn (driven as the downs phase drives it) puts him beside
// player 1 on an accepted cell of the planted pathmap with full health.
class CoopRespawnAfterABlow : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        // Held in an optional so that it can be built here and not with the fixture, and so that
        // TearDown can drop it before the base class.
        blow_.emplace();  // after the set-up, which clears every fake
        set_position_ = std::make_unique<FakeFn>(kSetPosition, 12);
        wr32(kClassSlot10, kSetPosition);  // as in CoopRespawn: a function with the method's pops
        pm_ = std::make_unique<PathmapPlanter>();
        set_coop_mode(3);
        set_players(2);
        set_switch("MK_COOP_DIFFICULTY", "1");
        // The plan leaves the maximum at its default, which the refill to 100 at the end depends
        // on. Player 2 starts at 30, so a full refill differs from his health before the blow.
        p1_ = hero(100);
        p2_ = hero(30);
        pm_->stand(p1_, 10, 10);
        pm_->stand(p2_, 20, 3);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        wr32(kComponent, rd32(p1_ + 0x494));
        take_by_hand(0, p2_);
    }
    void TearDown() override {
        pm_.reset();
        set_position_.reset();
        blow_.reset();
        CoopTest::TearDown();
    }
    uint32_t hero(int32_t health) {
        character_plan plan;
        plan.health = health;
        plan.role = 1;
        const uint32_t c = plant_character(plan);
        blow_->prepare(c, 0x001741C0);
        return c;
    }
    std::optional<Blow> blow_;
    std::unique_ptr<FakeFn> set_position_;
    std::unique_ptr<PathmapPlanter> pm_;
    uint32_t p1_ = 0, p2_ = 0;
};

TEST_F(CoopRespawnAfterABlow, DownAtOneThenBackBesidePlayerOne) {
    // Player 1's row and the cells right of him blocked: the spot is found
    // around them.
    pm_->cells(8, 11, 14, 12, 1).cells(11, 8, 12, 10, 1);
    // 50 damage on 30 health would kill him. The co-op wrapper stops him at 1 and marks him down,
    // and the game's own death never runs.
    blow_->land(p2_, 50);
    EXPECT_EQ(rd32(p2_ + 0x2FC), 1u);
    ASSERT_EQ(coop_down[1], 1);
    EXPECT_EQ(blow_->deaths(), 0u);

    const uint32_t wait = coop_respawn_wait();
    for (uint32_t t = 0; t < wait; t += 500) {
        coop_down_pose(coop_now());
        EXPECT_EQ(rd32(p2_ + kFlags49C) & 0x40u, 0x40u);
        EXPECT_EQ(rd32(p2_ + kFlags110) & 0x20u, 0u);
        // The same check as in the downs phase, made at each step. It must not pass inside this
        // loop, where at most the last multiple of 500 ms below the wait has gone by.
        if (coop_down_time() >= wait) coop_respawn(1);
        now() += 500;
    }
    EXPECT_EQ(coop_down[1], 1) << "not before his wait";
    // The clock now stands at the wait, or at the next multiple of 500 ms above it, so this is the
    // first call allowed to bring him back.
    if (coop_down_time() >= wait) coop_respawn(1);
    EXPECT_EQ(coop_down[1], 0);
    EXPECT_EQ(rd32(p2_ + 0x2FC), 100u);
    EXPECT_EQ(rd32(p2_ + kFlags49C) & 0x40u, 0u);
    EXPECT_EQ(rd32(p2_ + kFlags110) & 0x20u, 0x20u);
    EXPECT_EQ(rd32(p2_ + kIndex), pm_->index());
    const float x = rdf(p2_ + 0xF0), y = rdf(p2_ + 0xF4);
    EXPECT_EQ(coop_cell_clear(pm_->record(), x, y), 1) << x << " " << y;
    const float dx = x - rdf(p1_ + 0xF0), dy = y - rdf(p1_ + 0xF4);
    // Within 8 units of player 1, compared as squares. The check below rules out that he was put
    // exactly on top of him.
    EXPECT_LE(dx * dx + dy * dy, 64.0f) << "beside him";
    EXPECT_GT(dx * dx + dy * dy, 0.0f);
    EXPECT_EQ(set_position_->count(), 1u);
}

}  // namespace VAVODO_TEST_FILE
