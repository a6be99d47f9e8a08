// The world pass per player and the aim-list build with several players:
// the extra players' own passes, the players as candidates, player 2's
// context while player 1 is down, the turns of the engagement lists and
// their capacities.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/eng_lists.h"
#include "mods/mods_calls.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Filters the pass hands to the object walk, which walk_ is keyed by. A walk that starts with
// kPass1 marks the beginning of one player's pass.
constexpr uint32_t kPass1 = 0x0080000E, kPass2 = 0x00000080;  // the world pass's first two walks
// Lies between the swapped ranges, so it keeps player 1's value even while another player's bytes
// are in.
constexpr uint32_t kSharedByte = 0x0043B1C0;
constexpr uint32_t kEffectWord = 0x0043B22C;  // in a swapped range
// Canary addresses right behind the arrays of lists 1 to 3. List 1 starts at 0x00411250 and holds
// 63 words, 252 bytes, so the next word is 0x0041134C.
constexpr uint32_t kAfterList1 = 0x0041134C, kAfterList2 = 0x00411240, kAfterList3 = 0x00411498;

// What the world pass saw when it started its first walk.
struct pass_seen {
    uint32_t player;
    uint8_t depth, shared;
    int slot;
    uint32_t hooked_fn;  // the method hooks' outermost frame on player 1
};

// Runs the world pass and the aim-list build over fake callees. Actors put in walk_ reach the pass
// through next_object, the pass sorts them into the engagement lists, and the build then adds
// players and cuts the lists to their room. Tests can skip the pass by writing lists with fill, or
// replace it with fresh_pass and offer.
class AimList : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        // take hands this block out from the front with no check at its end, so a test must stay
        // within 1 MB. The largest walk, 90 actors of 0x700 bytes each, uses 0x27600.
        pool_ = guest_ram(0x100000);
        // The aim-list build's own callees.
        tuning_ = std::make_unique<FakeFn>(0x000560D0, 0);
        // The fake leaves the lists alone, so they enter the rest of the build as the test or the
        // pass left them. It notes whose context was live at the moment of the call, which can't
        // be seen afterwards because player 1's bytes are back by then.
        build_ = std::make_unique<FakeFn>(0x00057A70, 16);
        build_->body([this](const FakeCall&) {
            built_in_.push_back(rd32(kPlayer));
            built_depth_.push_back(coop_depth);
        });
        aim_context_ = std::make_unique<FakeFn>(0x00059EE0, 4);
        assign_ = std::make_unique<FakeFn>(0x0005A330, 4);
        // The world pass's: the object walk over walk_, the activity query.
        wr32(0x008D2484, take(0x100));
        next_ = std::make_unique<FakeFn>(0x000196D0, 12);
        next_->body([this](const FakeCall& c) { next_object(c); });
        // Has no address of its own: it is reached through slot 0x98 of the vtable that the actors
        // share. Answering 1 makes each of them count as active.
        activity_ = std::make_unique<FakeFn>(0, 0);
        activity_->returns_eax(1);
        clear_targets_ = std::make_unique<FakeFn>(0x00053B30, 0);
        vtable_ = take(0x100);
        FakeVtable(vtable_).slot(0x98, *activity_);
        range_ = take(0x400);
        wrf(range_ + 0x318, 50.0f);
        // Comes after range_ is taken, because player_character writes that address into the
        // character's component.
        p1_ = player_character(0, 0);
        wr32(kPlayer, p1_);
        // Must be the component of the character in kPlayer, as the two globals describe the same
        // player.
        wr32(kComponent, rd32(p1_ + 0x494));
        coop_first_char = p1_;
        set_coop_mode(3);
        set_players(2);
        // Keeps the threat pass out of the builds; ThreatPassAfterTheBuild unsets it again.
        set_switch("MK_COOP_NOTHREAT", "1");
    }

    uint32_t take(uint32_t bytes) {
        const uint32_t at = pool_ + used_;
        // Rounds the size up to 16, so blocks stay aligned: a request of 0x101 bytes moves the
        // mark by 0x110.
        used_ += (bytes + 15) & ~15u;
        return at;
    }
    // A character whose component points at the engagement range.
    uint32_t player_character(float x, float y) {
        const uint32_t c = plant_character(x, y, 1);
        wr32(rd32(c + 0x494) + 4, range_);
        return c;
    }
    // An actor the first walk sorts by its brain's target and its role.
    uint32_t actor(uint32_t role, uint32_t target = 0) {
        const uint32_t o = take(0x600);
        wr32(o, vtable_);
        wr32(o + 0x110, 0x7000);
        wr32(o + 0x114, role);
        const uint32_t brain = take(0x100);
        wr32(o + 0x494, brain);
        wr32(brain + 0xB4, target);
        wr32(o + 0x5EC, 1);
        return o;
    }
    // Player 1's character as the first walk finds him when the pass is
    // another player's.
    void walkable(uint32_t character) {
        // His slot 0x98 now answers through activity_ as an actor's does, and the flags are the
        // ones actor() plants.
        wr32(character, vtable_);
        wr32(character + 0x110, 0x7000);
    }
    std::vector<uint32_t> actors(int n, uint32_t role, uint32_t target = 0) {
        std::vector<uint32_t> v;
        for (int i = 0; i < n; i++) v.push_back(actor(role, target));
        return v;
    }
    // Follows the walk's protocol: argument 0 is the previous object, or 0 to start, argument 1
    // the filter, and eax the next object or 0 at the end. A list must not hold an object twice:
    // with {a, b, a} the step after b leads back to a, and the walk would not end.
    void next_object(const FakeCall& c) {
        // A filter nobody filled gets an empty list here, so the pass's other walks end at once.
        const std::vector<uint32_t>& list = walk_[c.arg(1)];
        g_eax = 0;
        if (c.arg(0) == 0) {
            if (c.arg(1) == kPass1) {
                // Taken before during_pass_ runs, so the record shows the state the pass started
                // with and not what the test's hook writes.
                seen_.push_back({rd32(kPlayer), coop_depth, rd8(kSharedByte), coop_slot_cur, coop_p1fn});
                if (during_pass_) during_pass_();
            }
            // during_pass_ has already run by now, so a test can act inside a pass without
            // offering any object.
            if (!list.empty()) g_eax = list[0];
            return;
        }
        // Stops one short of the end, so the last object finds no successor and eax stays 0.
        for (size_t i = 0; i + 1 < list.size(); i++)
            if (list[i] == c.arg(0)) g_eax = list[i + 1];
    }
    void offer_in_walk(std::vector<uint32_t> objects) { walk_[kPass1] = std::move(objects); }

    void world_pass() { GuestCall(0x0005A450).pops(0).result(Result::None).run(); }
    void aim_build() { GuestCall(0x0005A920).pops(0).result(Result::None).run(); }
    // The order matters: the pass collects the offers, and the build after it picks from them and
    // moves the turns.
    void frame() {
        world_pass();
        aim_build();
    }
    static std::vector<uint32_t> list(int n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < rd32(eng_lists[n].count); i++) v.push_back(rd32(eng_lists[n].array + 4 * i));
        return v;
    }
    // Writes the guest's words directly, so nothing is recorded as offered. Set eng_fresh to 0
    // before the build if it is to keep these entries, and stay within the list's capacity, which
    // is not checked here.
    static void fill(int n, const std::vector<uint32_t>& actors) {
        for (uint32_t i = 0; i < actors.size(); i++) wr32(eng_lists[n].array + 4 * i, actors[i]);
        wr32(eng_lists[n].count, static_cast<uint32_t>(actors.size()));
    }
    // A pass's offers as the translated pass makes them.
    static void offer(int n, const std::vector<uint32_t>& actors) {
        for (uint32_t a : actors) mk_eng_add(static_cast<uint32_t>(n), a);
    }
    // Stands in for the start of a world pass: the counts go to 0 and the old offers are dropped,
    // so the next build shares out the room anew.
    static void fresh_pass() {
        for (const eng_list_place& p : eng_lists) wr32(p.count, 0);
        mk_eng_reset();
    }
    // The n entries from a list's turn, wrapping at the end: of 70 offers, 43 from index 43 are 43
    // to 69 and then 0 to 15. An empty list is allowed only with n of 0, since the index is taken
    // modulo its size.
    static std::vector<uint32_t> window(const std::vector<uint32_t>& all, size_t from, size_t n) {
        std::vector<uint32_t> v;
        for (size_t i = 0; i < n; i++) v.push_back(all[(from + i) % all.size()]);
        return v;
    }
    // Distinct made-up addresses 16 apart. Seventy of them span 0x460 bytes, so lists whose bases
    // lie 0x10000 apart share no value.
    static std::vector<uint32_t> numbers(uint32_t base, int n) {
        std::vector<uint32_t> v;
        for (int i = 0; i < n; i++) v.push_back(base + 16 * static_cast<uint32_t>(i));
        return v;
    }

    uint32_t pool_ = 0, used_ = 0, vtable_ = 0, range_ = 0, p1_ = 0;
    std::unique_ptr<FakeFn> tuning_, build_, aim_context_, assign_, next_, activity_, clear_targets_;
    std::map<uint32_t, std::vector<uint32_t>> walk_;
    std::vector<pass_seen> seen_;
    std::function<void()> during_pass_;
    // Filled in step with built_depth_, one entry per build; a test that loops over cases must
    // clear both.
    std::vector<uint32_t> built_in_;
    std::vector<uint8_t> built_depth_;
};

// --- the world pass per player ------------------------------------------------

TEST_F(AimList, ExtraPlayersPassRunsInHisRangesAndGivesPlayer1HisBack) {
    const uint32_t p2 = player_character(30, 0);
    take_by_hand(0, p2);
    wr8(kSharedByte, 0x5A);
    // The foe is after player 2, so player 1's pass would put it in list 1. It ends up in list 0
    // only if player 2's pass ran last and as himself.
    const uint32_t foe = actor(3, p2), friend_of = actor(2);
    walkable(p1_);
    offer_in_walk({foe, friend_of, p1_});
    wr32(kEffectWord, 5);
    // Writes at a depth above 0 only, that is in player 2's pass, so 77 must land in his image and
    // player 1's 5 must return.
    during_pass_ = [] {
        if (coop_depth) wr32(kEffectWord, 77);
    };
    world_pass();
    EXPECT_EQ(rd32(kEffectWord), 5u) << "player 1's word back";
    EXPECT_EQ(coop_blk_val(1, kEffectWord), 77u) << "what his pass wrote kept in his image";
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].player, p1_);
    EXPECT_EQ(seen_[0].depth, 0u);
    EXPECT_EQ(seen_[0].hooked_fn, 0x0005A450u) << "player 1's pass between his method hooks";
    EXPECT_EQ(seen_[1].player, p2) << "his ranges swapped in";
    EXPECT_EQ(seen_[1].depth, 1u);
    EXPECT_EQ(seen_[1].shared, 0x5A) << "the byte between the ranges stays player 1's";
    EXPECT_EQ(rd32(kPlayer), p1_) << "player 1's bytes back";
    EXPECT_EQ(coop_depth, 0u);
    EXPECT_EQ(coop_p1d, 0) << "every hook frame closed";
    EXPECT_EQ(rd8(kSharedByte), 0x5A);
    EXPECT_EQ(list(0), (std::vector<uint32_t>{foe})) << "the last pass's lists: the foe is after him";
    EXPECT_EQ(list(1), (std::vector<uint32_t>{friend_of, p1_}));
}

TEST_F(AimList, NoOwnPassWithoutHimOrWhereTheRuleStepsAside) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const uint32_t p2 = player_character(30, 0);
    const Case cases[] = {
        {"no extra player", [] { coop_p2 = 0; }},
        {"switched off", [this] { set_switch("MK_COOP_NO5A450", "1"); }},
        {"he is the game's player", [p2] { wr32(kPlayer, p2); }},
        {"a context is live", [] { coop_depth = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the earlier cases before arranging the next: the first removes player 2 and the
        // third makes him the game's player.
        take_by_hand(0, p2);
        wr32(kPlayer, p1_);
        coop_depth = 0;
        seen_.clear();
        c.arrange();
        world_pass();
        EXPECT_EQ(seen_.size(), 1u) << "player 1's pass only";
        coop_depth = 0;
        // The switch has to go, and the cached settings with it, or it would suppress the extra
        // pass in the two later cases and hide the rule each of them tests.
        mk_setenv("MK_COOP_NO5A450", nullptr);
        mk_env_reset_for_tests();
    }
}

TEST_F(AimList, EachExtraPlayerHasHisPassInHisSlot) {
    set_players(4);
    const uint32_t px[3] = {player_character(10, 0), player_character(20, 0), player_character(30, 0)};
    for (int s = 0; s < 3; s++) take_by_hand(s, px[s]);
    // Starts with slot 2 live, to show that the passes still begin at slot 0 and leave slot 0 live
    // at the end.
    coop_slot_set(2);
    world_pass();
    ASSERT_EQ(seen_.size(), 4u);
    for (int s = 0; s < 3; s++) {
        EXPECT_EQ(seen_[s + 1].slot, s);
        EXPECT_EQ(seen_[s + 1].player, px[s]);
    }
    EXPECT_EQ(coop_slot_cur, 0) << "slot 0 live again";
    EXPECT_EQ(rd32(kPlayer), p1_);
}

TEST_F(AimList, MovementLineEvery120thPass) {
    const uint32_t p2 = player_character(30, 0);
    take_by_hand(0, p2);
    during_pass_ = [p2] {
        if (coop_depth == 0) return;
        // Each of his passes moves him by 3 and -4, a squared step of 9 + 16 = 25, and 120 of them
        // make the 3000 in the line. Counting the height would add 10000 a pass.
        wrf(p2 + 0xF0, rdf(p2 + 0xF0) + 3.0f);
        wrf(p2 + 0xF4, rdf(p2 + 0xF4) - 4.0f);
        wrf(p2 + 0xF8, rdf(p2 + 0xF8) + 100.0f);  // height is not counted
    };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 119; i++) world_pass();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "[COOP2]"), 0u);
    testing::internal::CaptureStderr();
    world_pass();
    // A second full round gives the same 3000, which shows that the sum starts again after each
    // line.
    for (int i = 0; i < 120; i++) world_pass();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "[COOP2]          P2 world pass 5A450: sum of squared steps over 120 calls 3000.0000\n"), 2u)
        << log;
}

TEST_F(AimList, ListDumpEvery2000msWhileHeIsThere) {
    const uint32_t p2 = player_character(30, 0);
    take_by_hand(0, p2);
    const uint32_t foe = actor(3, p2), friend_of = actor(2), other = actor(5);
    walkable(p1_);
    offer_in_walk({foe, friend_of, p1_, other});
    testing::internal::CaptureStderr();
    world_pass();
    // The first pass dumps, one line for each of the four lists. Exactly 2000 ms later is still
    // too soon, so the count stays at 4; the 10 ms added below bring the next dump.
    advance_ms(2000);
    world_pass();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "[COOPENG]"), 4u) << log;
    EXPECT_NE(log.find("[COOPENG] list 004110C0 (1): E\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[COOPENG] list 00411250 (3): F P1 ?\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[COOPENG] list 00411140 (0):\n"), std::string::npos) << log;
    testing::internal::CaptureStderr();
    advance_ms(10);
    world_pass();
    coop_p2 = 0;
    advance_ms(5000);
    world_pass();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "[COOPENG]"), 4u) << "once 2000 ms passed; none without him";
}

TEST_F(AimList, VersusAimTargetsAfterThePass) {
    // Player 1 locked on player 2 30 units away with no attack pressed: the
    // versus aim targets, run after the pass, drop that lock.
    const uint32_t p2 = player_character(30, 0);
    take_by_hand(0, p2);
    const uint32_t lock = rd32(p1_ + 0x494) + 0x98;
    wr32(lock, p2);
    world_pass();
    EXPECT_EQ(rd32(lock), p2) << "not in versus";
    set_versus_on(1);
    world_pass();
    EXPECT_EQ(rd32(lock), 0u);
    set_versus_on(0);
}

// --- the players as candidates ----------------------------------------------------

TEST_F(AimList, Player2InList0UnlessOneOfThemIsDown) {
    const uint32_t p2 = player_character(30, 0);
    const uint32_t foe = actor(3);
    struct Case {
        const char* name;
        int down0, down1;
        std::vector<uint32_t> before, after;
    };
    // 32 entries are list 0's capacity, so there is no room left for player 2 and the list must
    // stay as it is.
    const std::vector<uint32_t> full = numbers(0x80500000, 32);
    const Case cases[] = {
        {"both up", 0, 0, {foe}, {foe, p2}},
        {"player 1 down", 1, 0, {foe}, {foe}},
        {"player 2 down", 0, 1, {foe}, {foe}},
        {"already there", 0, 0, {p2, foe}, {p2, foe}},
        {"the list full", 0, 0, full, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        take_by_hand(0, p2);
        coop_down[0] = c.down0;
        coop_down[1] = c.down1;
        // With player 1 down the build would otherwise run in player 2's context; the switch keeps
        // it in player 1's, so the cases differ only in the candidate rule.
        set_switch("MK_COOP_NOP2ARB", "1");
        eng_fresh = 0;  // no turns: the list as the build left it
        fill(0, c.before);
        aim_build();
        EXPECT_EQ(list(0), c.after);
    }
}

TEST_F(AimList, PlayersAsCandidatesNeedCloneModeAndTheSwitchUnset) {
    const uint32_t p2 = player_character(30, 0);
    take_by_hand(0, p2);
    eng_fresh = 0;
    set_coop_mode(1);
    aim_build();
    EXPECT_TRUE(list(0).empty());
    // Back in the mode that does add players, so the second empty list can come only from the
    // switch.
    set_coop_mode(3);
    set_switch("MK_COOP_NOP2CAND", "1");
    aim_build();
    EXPECT_TRUE(list(0).empty());
}

TEST_F(AimList, FourPlayersEachExtraPlayerWhoIsUp) {
    set_players(4);
    const uint32_t px[3] = {player_character(10, 0), player_character(20, 0), player_character(30, 0)};
    for (int s = 0; s < 3; s++) take_by_hand(s, px[s]);
    // coop_down[1] belongs to the live slot, so slot 1 must be live while player 3 is marked down,
    // and slot 0 live again before the build.
    coop_slot_set(1);
    coop_down[1] = 1;  // player 3 down
    coop_slot_set(0);
    eng_fresh = 0;
    aim_build();
    EXPECT_EQ(list(0), (std::vector<uint32_t>{px[0], px[2]}));
    aim_build();
    EXPECT_EQ(list(0), (std::vector<uint32_t>{px[0], px[2]})) << "never twice";
    fill(0, {});
    set_versus_on(1);
        set_vs_team(1);  // four in versus
    aim_build();
    EXPECT_TRUE(list(0).empty()) << "not in versus";
}

// --- player 2 arbitrates while player 1 is down ----------------------------------------

TEST_F(AimList, Player1DownBuildsInPlayer2sContext) {
    const uint32_t p2 = player_character(30, 0);
    struct Case {
        const char* name;
        int down0, down1;
        bool versus, switched_off, ours;
    };
    const Case cases[] = {
        {"player 1 down, player 2 up", 1, 0, false, false, true},
        {"both down", 1, 1, false, false, false},
        {"player 1 up", 0, 0, false, false, false},
        {"versus", 1, 0, true, false, false},
        {"switched off", 1, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        take_by_hand(0, p2);
        coop_down[0] = c.down0;
        coop_down[1] = c.down1;
        set_versus_on(c.versus ? 1 : 0);
        // Nothing in the loop unsets this switch, so the case that uses it has to stay the last.
        if (c.switched_off) set_switch("MK_COOP_NOP2ARB", "1");
        built_in_.clear();
        built_depth_.clear();
        aim_build();
        ASSERT_EQ(built_in_.size(), 1u);
        EXPECT_EQ(built_in_[0], c.ours ? p2 : p1_);
        EXPECT_EQ(built_depth_[0], c.ours ? 1u : 0u);
        EXPECT_EQ(rd32(kPlayer), p1_) << "player 1's bytes back";
        EXPECT_EQ(coop_depth, 0u);
        EXPECT_EQ(coop_slot_sp, 0) << "the slot stack given back";
    }
}

// --- the turns of the lists ------------------------------------------------------------

TEST_F(AimList, FortyOfferedToList0Keep32AndTellFourTimesInTheRun) {
    // All 40 are after player 1 and so are offered to list 0. Eight a frame find no room, 24 in
    // three frames, yet the line comes four times. eng_n keeps the number offered, while the
    // list's count word stops at 32.
    offer_in_walk(actors(40, 3, p1_));
    testing::internal::CaptureStderr();
    for (int f = 0; f < 3; f++) {
        frame();
        EXPECT_EQ(rd32(eng_lists[0].count), 32u) << f;
        EXPECT_EQ(eng_n[0], 40u);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "[ENGLIST] list 004110C0 full (32): the rest by turns\n"), 4u) << log;
}

TEST_F(AimList, SeventyOfferedToList1TakeTurnsBeside20InList0) {
    std::vector<uint32_t> walk = actors(20, 3, p1_);
    const std::vector<uint32_t> others = actors(70, 2);
    walk.insert(walk.end(), others.begin(), others.end());
    offer_in_walk(walk);
    wr32(kAfterList1, 0x0BADF00D);
    // Lists 0 and 1 share 63 places, so 20 in list 0 leave 43. The turn moves on by 43 each frame,
    // round the 70 offers: 0, 43, 86 - 70 = 16, 59.
    const size_t starts[] = {0, 43, 16, 59};
    for (size_t f = 0; f < 4; f++) {
        SCOPED_TRACE(f);
        frame();
        EXPECT_EQ(rd32(eng_lists[0].count), 20u);
        EXPECT_EQ(list(1), window(others, starts[f], 43)) << "a different window each frame, round the 70";
        EXPECT_EQ(rd32(kAfterList1), 0x0BADF00Du);
    }
}

// Lists 0 and 1 share 63 places, of which list 0 takes up to 32 first. Lists 2 and 3 share 64,
// with up to 16 kept for list 3 if it is offered that many: offers of 40 and 30 give 40 and 24,
// offers of 70 and 17 give 48 and 16. A turn moves by the number listed, and only when some offers
// were left out.
TEST_F(AimList, RoomsOfTheLists) {
    struct Case {
        const char* name;
        uint32_t offered[4];
        uint32_t listed[4];
        uint32_t rot[3];
    };
    const Case cases[] = {
        {"list 1 fits beside list 0", {20, 43, 0, 0}, {20, 43, 0, 0}, {0, 0, 0}},
        {"one more takes turns", {20, 44, 0, 0}, {20, 43, 0, 0}, {43, 0, 0}},
        {"list 0 cut to 32", {40, 70, 0, 0}, {32, 31, 0, 0}, {31, 0, 0}},
        {"list 3 offered 16: list 2 has 48", {0, 0, 49, 16}, {0, 0, 48, 16}, {0, 48, 0}},
        {"list 3 offered 17: 16 kept for it", {0, 0, 70, 17}, {0, 0, 48, 16}, {0, 48, 16}},
        {"list 3 gets what list 2 leaves", {0, 0, 40, 30}, {0, 0, 40, 24}, {0, 0, 24}},
        {"list 3 alone, within its capacity", {0, 0, 0, 70}, {0, 0, 0, 64}, {0, 0, 64}},
        {"list 2 alone", {0, 0, 70, 0}, {0, 0, 64, 0}, {0, 64, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns outlive a pass, so without this a case would start its windows where the previous
        // one stopped.
        eng_lists_reset_for_tests();
        fresh_pass();
        std::vector<uint32_t> offered[4];
        for (int n = 0; n < 4; n++) {
            offered[n] = numbers(0x80400000 + 0x10000 * static_cast<uint32_t>(n), static_cast<int>(c.offered[n]));
            offer(n, offered[n]);
        }
        aim_build();
        for (int n = 0; n < 4; n++) {
            EXPECT_EQ(rd32(eng_lists[n].count), c.listed[n]) << "list " << n;
            // The three turns belong to lists 1 to 3, so list 0 is held to its count alone.
            if (n > 0) {
                EXPECT_EQ(list(n), window(offered[n], 0, c.listed[n])) << "list " << n << " from its turn";
            }
        }
        for (int r = 0; r < 3; r++) EXPECT_EQ(eng_rot[r], c.rot[r]) << "turn " << r;
    }
}

TEST_F(AimList, TurnsMoveOncePerPassAndOnlyAfterAPass) {
    fresh_pass();
    const std::vector<uint32_t> offered = numbers(0x80400000, 70);
    offer(1, offered);
    aim_build();
    EXPECT_EQ(eng_rot[0], 63u);
    aim_build();
    EXPECT_EQ(eng_rot[0], 63u) << "one move per pass";
    // The second build picks again from the same offers, now from 63: entries 63 to 69 and then 0
    // to 55. It does not move the turn, because no pass came between.
    EXPECT_EQ(list(1), window(offered, 63, 63)) << "the window starts at the turn";
    EXPECT_EQ(eng_fresh, 1u | 0x4) << "only list 1 took turns";
    // Makes it look as if no pass had run. The 70 old offers are still recorded, yet the build
    // must leave the single planted entry alone.
    eng_fresh = 0;
    fill(1, {0x80001230});
    aim_build();
    EXPECT_EQ(list(1), (std::vector<uint32_t>{0x80001230})) << "no pass since: the lists as they are";
}

TEST_F(AimList, ArbitrationLineAtItsBoundsAndSixInTheRun) {
    struct Case {
        uint32_t offered[4];
        bool line;
    };
    // Each pair sits on either side of a bound: 63, 48 and 16 offers for lists 1, 2 and 3. The
    // line follows these bounds and not an actual cut, since list 2 alone may hold up to 64 and 49
    // would still fit.
    const Case cases[] = {
        {{0, 63, 0, 0}, false}, {{0, 64, 0, 0}, true},  {{0, 0, 48, 0}, false},
        {{0, 0, 49, 0}, true},  {{0, 0, 0, 16}, false}, {{0, 0, 0, 17}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offered[1] << " " << c.offered[2] << " " << c.offered[3]);
        fresh_pass();
        for (int n = 0; n < 4; n++) offer(n, numbers(0x80400000, static_cast<int>(c.offered[n])));
        testing::internal::CaptureStderr();
        aim_build();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(log, "[ENGLIST] arbitration:"), c.line ? 1u : 0u) << log;
    }
    // The loop above has printed three lines; the reset gives the run its full six again, so eight
    // crowded builds print exactly six. With 5 in list 0, list 1 gets 63 - 5 = 58 of its 64.
    eng_lists_reset_for_tests();
    testing::internal::CaptureStderr();
    for (int f = 0; f < 8; f++) {
        fresh_pass();
        offer(0, numbers(0x80300000, 5));
        offer(1, numbers(0x80400000, 64));
        aim_build();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "[ENGLIST] arbitration: 5 64 0 0 characters, 5 58 0 0 taken this frame\n"), 6u) << log;
}

// The switch that once let the appends run past the arrays only turns the
// turns off: every list stays within its capacity and its neighbours keep
// their words.
TEST_F(AimList, NoLimitSwitchKeepsEveryListWithinItsCapacity) {
    struct Case {
        bool switched;
        uint32_t listed[4];
    };
    // With the switch each list fills to its own capacity; without it the lists share their room
    // in pairs. The switched case runs first and moves no turn, so list 2 still begins with its
    // first offer in the second.
    const Case cases[] = {{true, {32, 63, 64, 64}}, {false, {32, 31, 48, 16}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switched);
        set_switch("MK_ENG_NOLIMIT", c.switched ? "1" : nullptr);
        fresh_pass();
        wr32(kAfterList1, 0x0BADF00D);
        wr32(kAfterList2, 0x0BADF00E);
        wr32(kAfterList3, 0x0BADF00F);
        std::vector<uint32_t> offered[4];
        for (int n = 0; n < 4; n++) {
            offered[n] = numbers(0x80400000 + 0x10000 * static_cast<uint32_t>(n), 70);
            offer(n, offered[n]);
        }
        aim_build();
        for (int n = 0; n < 4; n++) EXPECT_EQ(rd32(eng_lists[n].count), c.listed[n]) << "list " << n;
        // List 0's 32 words from 0x004110C0 end at 0x00411140, where list 2 starts, so a 33rd
        // entry would overwrite this one.
        EXPECT_EQ(rd32(eng_lists[2].array), offered[2][0]) << "list 2 begins where list 0 ends";
        EXPECT_EQ(rd32(kAfterList1), 0x0BADF00Du);
        EXPECT_EQ(rd32(kAfterList2), 0x0BADF00Eu);
        EXPECT_EQ(rd32(kAfterList3), 0x0BADF00Fu);
    }
}

}  // namespace

namespace VAVODO_TEST_FILE {

TEST_F(AimList, ThreatPassAfterTheBuild) {
    set_switch("MK_COOP_NOTHREAT", nullptr);
    take_by_hand(0, player_character(30, 0));
    const uint32_t foe = plant_character(5, 0, 3);
    coop_chars[0] = foe;
    coop_nchars = 1;
    std::vector<uint32_t> seen_at_build;
    // Replaces the fixture's body to read the threat entry at the moment of the build: 0 there and
    // the foe afterwards prove the order of the two.
    build_->body([&seen_at_build](const FakeCall&) { seen_at_build.push_back(coop_thr[0].character); });
    aim_build();
    EXPECT_EQ(seen_at_build, (std::vector<uint32_t>{0})) << "not before the game's build";
    EXPECT_EQ(coop_thr[0].character, foe) << "the threat pass ran after it";
}

// --- the aim-list and versus lines -------------------------------------------------

constexpr uint32_t kAimList = 0x00411510, kAimCount = 0x00411850;

// Adds player 2 and a fake type lookup to AimList, for the log lines that need both. build_log
// captures the output of a single build, so each check counts only its own lines.
class AimListLines : public AimList {
protected:
    void SetUp() override {
        AimList::SetUp();
        lookup_ = std::make_unique<FakeFn>(0x0006CAB0, 0);
        // A type missing from records_ yields 0, which stands for a type without a record.
        lookup_->args(1).body([this](const FakeCall& c) { g_eax = records_[c.arg(0)]; });
        p2_ = player_character(30, 0);
        take_by_hand(0, p2_);
    }
    std::string build_log() {
        testing::internal::CaptureStderr();
        aim_build();
        return testing::internal::GetCapturedStderr();
    }
    std::unique_ptr<FakeFn> lookup_;
    std::map<uint32_t, uint32_t> records_;
    uint32_t p2_ = 0;
};

TEST_F(AimListLines, AimListLineEvery5000msWithTheSwitch) {
    const uint32_t r1 = take(0x200), r2 = take(0x200);
    wr8(r1 + 0x11F, 33);
    wr8(r2 + 0x11F, 44);
    // A read one byte off would print 1 instead of 33, and a read wider than a byte would take in
    // the 1 above it.
    wr8(r1 + 0x11E, 1), wr8(r1 + 0x120, 1);  // its neighbours
    records_ = {{7, r1}, {9, r2}};
    wr32(p1_ + 0x2F0, 7);
    wr32(p2_ + 0x2F0, 9);
    // Positions in the line count from 1, so the players in the second and fourth words are
    // reported at 2 and 4.
    const uint32_t entries[] = {0x80001000, p1_, 0x80002000, p2_};
    for (uint32_t i = 0; i < 4; i++) wr32(kAimList + 4 * i, entries[i]);
    wr32(kAimCount, 4);
    EXPECT_EQ(count_of(build_log(), "[AIMLIST]"), 0u) << "the switch unset";
    set_switch("MK_COOP_AIMLISTLOG", "1");
    std::string log = build_log();
    EXPECT_NE(log.find("[AIMLIST] 4 actors | P1 at 2 (type 7, data " + hex_word(r1) + " +11F 33) | P2 at 4 (type 9, data " +
                       hex_word(r2) + " +11F 44)\n"),
              std::string::npos)
        << log;
    advance_ms(5000);
    EXPECT_EQ(count_of(build_log(), "[AIMLIST]"), 0u) << "one per 5000 ms";
    advance_ms(10);
    // His word is still in the array but outside the count, so he is reported at 0, meaning not
    // listed. With no records left, the line must also show 0 for the data and its byte.
    wr32(kAimCount, 3);  // player 2 past the count
    records_ = {};
    log = build_log();
    EXPECT_NE(log.find("[AIMLIST] 3 actors | P1 at 2 (type 7, data 00000000 +11F 0) | P2 at 0 (type 9, data 00000000 "
                       "+11F 0)\n"),
              std::string::npos)
        << log;
    // More than the interval has passed, so only his absence can hold the line back.
    advance_ms(6000);
    coop_p2 = 0;
    EXPECT_EQ(count_of(build_log(), "[AIMLIST]"), 0u) << "not without him";
}

TEST_F(AimListLines, VersusLineOnTheFirstBuildThenEvery600th) {
    set_versus_on(1);
    EXPECT_EQ(count_of(build_log(), "[VSAIM]"), 0u) << "the switch unset";
    set_switch("MK_VS_AIMLOG", "1");
    fill(0, {0x80001000});
    fill(1, {0x80002000, 0x80003000});
    fill(2, {});
    // Keeps the build from sharing out the room again, so the planted lists reach the line as they
    // are.
    eng_fresh = 0;
    testing::internal::CaptureStderr();
    // Lines are due on builds 1 and 601, so 601 is the smallest number that shows both the first
    // and the repeat.
    for (int b = 0; b < 601; b++) aim_build();
    std::string log = testing::internal::GetCapturedStderr();
    // The line follows the candidates: player 2 is in list 0 beside the one
    // planted (two players, neither down).
    const std::string first = "[VSAIM] arbitration: enemies list 2, 411250 list 2, 411140 list 0; player " +
                              hex_word(p1_) + ", P2 " + hex_word(p2_) + "\n";
    EXPECT_EQ(count_of(log, "[VSAIM]"), 2u) << log;
    // The first line printed must be the expected one in full, as both searches have to stop at
    // the same place; the count above rules out that neither finds anything.
    EXPECT_EQ(log.find(first), log.find("[VSAIM]")) << log;
    set_versus_on(0);
    EXPECT_EQ(count_of(build_log(), "[VSAIM]"), 0u) << "only in versus";
}

}  // namespace
