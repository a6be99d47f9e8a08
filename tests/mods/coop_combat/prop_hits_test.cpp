// Hits on props through the real prop bodies: another player's role bit let
// in for the hit only when the mask admits the player, the live extra
// player's hit in his context with his stance, versus bomb hits, his weapon
// shown to the prop's script as player 1's, the stance override's recent
// hit rule, and hit words outside guest RAM never read through.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "coop_combat_test.h"
#include "guest/script_commands/command_bench.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step_notes.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/prop_hits.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kPropHit = 0x00091920, kPropMessage = 0x00091AC0, kStanceFn = 0x0009D490;
constexpr uint32_t kDamageCommand = 0x000A9D80;
constexpr uint32_t kRa = 0x00091B21;
constexpr uint32_t kRole = 0x114, kOwner = 0x11C, kHealth = 0x2FC, kMask = 0x574, kId = 0x2F4;
constexpr uint32_t kHeroRecordFn = 0x00098EE0, kScriptSelf = 0x0043B4A4;
// The message handler's case tables and its tail, the base handler.
constexpr uint32_t kTypeCases = 0x00091B6D, kCaseTable = 0x00091B5C, kBaseHandler = 0x0008C4A0;
constexpr uint32_t kFeedback = 0x0001F6C0, kSpecialMode = 0x00098970;

class PropHits : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        prop_hits_reset_for_tests();
        set_coop_mode(3);
        set_players(3);
        p1 = plant_character(0, 0, 1);
        p2 = plant_character(2, 0, 2);
        p3 = plant_character(4, 0, 2);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        take_by_hand(0, p2);
        take_by_hand(1, p3);
        hero_record = guest_ram(0x100);
        // Fixed-address fakes are made once the guest machine is up.
        hero_fake_ = std::make_unique<FakeFn>(kHeroRecordFn, 0);
        feedback_ = std::make_unique<FakeFn>(kFeedback, 0);
        special_ = std::make_unique<FakeFn>(kSpecialMode, 0);
        base_ = std::make_unique<FakeFn>(kBaseHandler, 8);
        hero_fake_->returns_eax(hero_record);
        special_->returns_eax(0);  // no attack mode: no facing test
        damage_.body([this](const FakeCall& c) {
            seen_mask = rd32(g_ecx + kMask);
            seen_player = rd32(kPlayer);
            seen_damage = static_cast<int32_t>(c.arg(0));
            wr32(g_ecx + kHealth, rd32(g_ecx + kHealth) - c.arg(0));
        });
        FakeVtable(kWeaponClass).slot(0xA8, damage_);
        // Hit messages take the case that does nothing more; the base
        // handler is the tail.
        for (uint32_t k = 0; k < 5; k++) wr32(kCaseTable + 4 * k, 0x00091B00 + 8 * k);
        wr8(kTypeCases + 3, 4);
        base_->body([this](const FakeCall& c) {
            seen_player = rd32(kPlayer);
            seen_slot = coop_slot_cur;
            seen_used = coop_valid(c.arg(1)) ? rd32(c.arg(1) + 4) : 0;
        });
    }
    void TearDown() override {
        prop_hits_reset_for_tests();
        hero_fake_.reset();
        feedback_.reset();
        special_.reset();
        base_.reset();
        CoopCombatTest::TearDown();
    }
    uint32_t named(uint32_t object, const char* name) {
        const uint32_t text = guest_ram(64);
        for (size_t i = 0; i <= std::strlen(name); i++) wr8(text + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
        wr32(object + 0x18, text);
        return object;
    }
    uint32_t prop(const char* name, uint32_t mask, int32_t health = 50, uint32_t role = 9) {
        const uint32_t h = named(guest_ram(0x600), name);
        wr32(h, kWeaponClass);
        wr32(h + kRole, role);
        wr32(h + kMask, mask);
        wr32(h + kHealth, static_cast<uint32_t>(health));
        return h;
    }
    uint32_t weapon(const char* name, uint32_t owner) {
        const uint32_t w = prop(name, 0);
        wr32(w + kOwner, owner);
        return w;
    }
    uint32_t record(uint32_t hitter, uint32_t used = 0, int32_t damage = 20) {
        const uint32_t r = guest_ram(0x40);
        wr32(r + 4, used);
        wr32(r + 0x14, static_cast<uint32_t>(damage));
        wr32(r + 0x18, 1);
        wr32(r + 0x1C, hitter);
        return r;
    }
    static void hit(uint32_t h, uint32_t r) {
        GuestCall(kPropHit).ecx(h).args({r}).ra(kRa).pops(4).result(Result::Eax).run();
    }
    static void message(uint32_t h, uint32_t r, uint32_t kind = 3) {
        GuestCall(kPropMessage).ecx(h).args({0xABCD0000u | kind, r}).ra(kRa).pops(8).result(Result::Eax).run();
    }
    static void versus() { set_versus_on(1); }

    std::unique_ptr<FakeFn> hero_fake_, feedback_, special_, base_;
    FakeFn damage_{0, 8};

public:
    uint32_t p1 = 0, p2 = 0, p3 = 0, hero_record = 0;
    uint32_t seen_mask = 0, seen_player = 0, seen_used = 0;
    int seen_slot = -1;
    int32_t seen_damage = -1;
};

// Player 3's hit: his role bit only while the body runs, and only on a prop
// whose mask admits the player; without bit 1 the body refuses the hit.
TEST_F(PropHits, AnotherPlayersRoleBitIsLetInForTheHitOnly) {
    struct Case {
        uint32_t mask;
        bool opened;
    };
    for (const Case& k : {Case{0x00000002u | 0x100u, true}, Case{0x00000100u, false}}) {
        SCOPED_TRACE(k.mask);
        seen_mask = seen_player = 0;
        const uint32_t h = prop("Gate", k.mask);
        hit(h, record(p3));
        EXPECT_EQ(damage_.count() != 0, k.opened);
        if (k.opened) { EXPECT_EQ(seen_mask, k.mask | 4u); }
        EXPECT_EQ(rd32(h + kMask), k.mask);
        EXPECT_EQ(seen_player, k.opened ? p1 : 0u) << "no context for players 3 and 4";
        damage_.calls.clear();
    }
}

// The live extra player's hit: his bit, his context and his stance for the
// body; the mask, stance index and second multiplier back after it, the
// empty multiplier filled from his stays.
TEST_F(PropHits, TheExtraPlayersHitRunsInHisContextWithHisStance) {
    coop_stance[0] = 0.5f;
    coop_stance[1] = 0.75f;
    coop_stance[2] = 1.25f;
    wr32(hero_record + 0x80, 0);
    wrf(hero_record + 0x84, 0.0f);
    wrf(hero_record + 0x88, 2.0f);
    wrf(hero_record + 0x8C, 3.0f);
    const uint32_t h = prop("Crate", 2);
    hit(h, record(p2));
    ASSERT_EQ(damage_.count(), 1u);
    EXPECT_EQ(seen_mask, 6u);
    EXPECT_EQ(seen_player, p2);
    EXPECT_EQ(seen_damage, 15) << "20 at his second multiplier";
    EXPECT_EQ(rd32(h + kMask), 2u);
    EXPECT_EQ(rd32(kPlayer), p1);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(rd32(hero_record + 0x80), 0u);
    EXPECT_EQ(rdf(hero_record + 0x84), 0.5f);
    EXPECT_EQ(rdf(hero_record + 0x88), 2.0f);
    EXPECT_EQ(rdf(hero_record + 0x8C), 3.0f);
}

// Versus: his hit on a bomb with 10 health leaves a ring record; a second
// hit after its health reached 0 leaves none.
TEST_F(PropHits, VersusBombHitsAreRecordedWhileTheBombLives) {
    versus();
    const uint32_t bomb = prop("level_BoMb_3", 2, 10, 7);
    now() = 5000;
    hit(bomb, record(p2, 0, 10));
    ASSERT_EQ(vs_bomb_hit_i, 1u);
    EXPECT_EQ(vs_bomb_hits[0].bomb, bomb);
    EXPECT_EQ(vs_bomb_hits[0].by_p2, 1u);
    EXPECT_EQ(vs_bomb_hits[0].time, coop_now() | 1);
    EXPECT_EQ(static_cast<int32_t>(rd32(bomb + kHealth)), 0);
    hit(bomb, record(p2, 0, 10));
    EXPECT_EQ(vs_bomb_hit_i, 1u);
}

// His hit message on a scripted prop: the script sees player 1's weapon of
// his weapon's label without its last letter ('b' to 'z' only), in his
// context; the record names his own weapon afterwards.
TEST_F(PropHits, HisWeaponIsShownToThePropsScriptAsPlayer1s) {
    struct Case {
        const char* his;
        bool torch_level;
        bool substituted;
        bool torch;
    };
    const Case kCases[] = {
        {"weaponObj3b", false, true, false},
        {"weaponObj3z", false, true, false},
        {"weaponObj3a", false, false, false},
        {"weaponObj31", false, false, false},
        {"weaponObj3b", true, true, true},
    };
    const uint32_t p1_sword = weapon("weaponObj3", p1), p1_torch = weapon("weaponObj8", p1);
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.his);
        coop_on_crowhill = k.torch_level ? 1 : 0;
        const uint32_t his = weapon(k.his, p2);
        coop_nwobjs = 0;
        for (uint32_t w : {his, p1_sword, p1_torch}) coop_wobjs[coop_nwobjs++] = w;
        const uint32_t r = record(p2, his);
        message(prop("Lever", 2), r);
        EXPECT_EQ(seen_player, p2);
        EXPECT_EQ(seen_used, k.substituted ? (k.torch ? p1_torch : p1_sword) : his);
        EXPECT_EQ(rd32(r + 4), his);
        EXPECT_EQ(rd32(kPlayer), p1);
        EXPECT_EQ(coop_prop_hit_by, p2);
    }
}

// The stance override outside his context: his multipliers (with his own
// stance index) only when his last hit on the script object is at most
// 299 ms old; the record's words back after the call.
TEST_F(PropHits, TheStanceOverrideTakesHisOnlyForARecentHitOnTheScriptObject) {
    coop_stance[0] = 0.5f;
    coop_stance[1] = 0.75f;
    coop_stance[2] = 1.25f;
    const int32_t his_index = 2;
    std::memcpy(coop_s2 + 0x480, &his_index, 4);
    const uint32_t self = prop("ScriptObj", 0);
    wr32(kScriptSelf, self);
    const uint32_t d = guest_ram(0x100);
    wr32(d + 0x80, 0);
    for (uint32_t k = 0; k < 3; k++) wrf(d + 0x84 + 4 * k, 1.5f + k);
    for (const uint32_t age : {300u, 299u}) {
        SCOPED_TRACE(age);
        now() = 20000;
        coop_p2hits[0] = {self, 20000 - age};
        const double f = GuestCall(kStanceFn).ecx(d).ra(kRa).pops(0).result(Result::X87).run().st0;
        EXPECT_EQ(f, age == 299 ? 1.25 : 1.5);
        EXPECT_EQ(rd32(d + 0x80), 0u);
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rdf(d + 0x84 + 4 * k), 1.5f + k);
    }
}

// Versus: an empty multiplier counts as 1 for the call only.
TEST_F(PropHits, VersusEmptyMultipliersCountAsOneForTheCall) {
    versus();
    const uint32_t d = guest_ram(0x100);
    wr32(d + 0x80, 1);
    wrf(d + 0x88, 0.0f);
    const double f = GuestCall(kStanceFn).ecx(d).ra(kRa).pops(0).result(Result::X87).run().st0;
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(rdf(d + 0x88), 0.0f);
}

// Record, hitter, used-object and script-self words outside guest RAM: the
// overrides' own code reads nothing through them (the hit record itself
// and its hitter are the prop hit body's own reads, so that body gets a
// real record).
TEST_F(PropHits, WordsOutsideGuestRamAreNotFollowed) {
    coop_stance[1] = 0.75f;
    versus();
    for (const uint32_t bad : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(bad);
        const uint32_t h = prop("a_bomb", 2, 10, 7);
        hit(h, record(0, bad));
        message(h, record(bad, bad));
        message(h, bad);
        message(bad, record(p2, bad));
        wr32(kScriptSelf, bad);
        coop_p2hits[0] = {bad, coop_now() | 1};
        const uint32_t d = guest_ram(0x100);
        wrf(d + 0x84, 1.5f);
        EXPECT_EQ(GuestCall(kStanceFn).ecx(d).ra(kRa).pops(0).result(Result::X87).run().st0, 1.5);
        EXPECT_EQ(coop_depth & 1, 0);
        EXPECT_EQ(vs_bomb_hit_i, 0u);
    }
}

// A hit message from player 3 (slot 1) runs in his slot, except the blast
// of a thrown object on a bomb, which goes back to the live slot; the live
// slot is live again afterwards.
TEST_F(PropHits, HitMessagesRunInTheHittersSlotButThrownBlastsOnBombs) {
    struct Case {
        const char* target;
        uint32_t role;
        const char* used;
        const char* pxbombctx;  // MK_COOP_PXBOMBCTX, null unset
        int slot;
    };
    const Case kCases[] = {
        {"Crate", 9, "weaponObj2", nullptr, 1},
        {"a_bomb", 7, "dynamicProjectile12", nullptr, 0},
        {"a_bomb", 7, "dynamicProjectile12", "1", 1},
        {"a_bomb", 7, "dynamicProjectil", nullptr, 1},
        {"Crate", 9, "dynamicProjectile12", nullptr, 1},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.target << " " << k.used);
        set_switch("MK_COOP_PXBOMBCTX", k.pxbombctx);
        seen_slot = -1;
        message(prop(k.target, 2, 10, k.role), record(p3, weapon(k.used, p3)));
        EXPECT_EQ(seen_slot, k.slot);
        EXPECT_EQ(coop_slot_cur, 0);
    }
}

// The test hook: player 1's hit on a bomb taken as the given slot's player's.
TEST_F(PropHits, TheBombTestHookCreditsTheGivenSlot) {
    set_switch("MK_TEST_PXBOMB", "1");
    const uint32_t r = record(p1, weapon("weaponObj2", p1));
    LogLines log;
    message(prop("a_bomb", 2, 10, 7), r);
    EXPECT_EQ(seen_slot, 1);
    EXPECT_EQ(rd32(r + 0x1C), p3);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_NE(log.text().find("[TEST] player 1's hit on 'a_bomb' taken as player 3's\n"), std::string::npos)
        << log.text();
}

// Each switch of the prop code, on, changes what it says, and off leaves the
// default road: an observation of one hit or call under each setting.
TEST_F(PropHits, EachSwitchChangesItsRuleAlone) {
    coop_stance[0] = 0.5f;
    coop_stance[1] = 0.75f;
    coop_stance[2] = 1.25f;
    // His hit on a crate: its body runs (his bit let in) in his context.
    const auto his_hit_on = [this](uint32_t role) {
        damage_.calls.clear();
        seen_player = 0;
        hit(prop("Crate", 2, 50, role), record(p2));
        return damage_.count() == 1 ? seen_player : 0u;
    };
    // His hit's damage: with an empty second multiplier his own fills it.
    const auto his_damage = [this] {
        wr32(hero_record + 0x80, 0);
        wrf(hero_record + 0x84, 1.0f);
        wrf(hero_record + 0x88, 0.0f);
        wrf(hero_record + 0x8C, 3.0f);
        seen_damage = -1;
        hit(prop("Crate", 2), record(p2));
        return static_cast<uint32_t>(seen_damage);
    };
    // The stance multiplier outside his context, his hit on the script
    // object 299 ms old: his own (1.25) or the record's (1.5), in hundredths.
    const auto stance = [this] {
        const int32_t his_index = 2;
        std::memcpy(coop_s2 + 0x480, &his_index, 4);
        const uint32_t self = prop("ScriptObj", 0), d = guest_ram(0x100);
        wr32(kScriptSelf, self);
        for (uint32_t k = 0; k < 3; k++) wrf(d + 0x84 + 4 * k, 1.5f + k);
        coop_p2hits[0] = {self, coop_now() - 299};
        const double f = GuestCall(kStanceFn).ecx(d).ra(kRa).pops(0).result(Result::X87).run().st0;
        return static_cast<uint32_t>(f * 100.0 + 0.5);
    };
    // The damage line of his hit on an enemy-role object.
    const auto enemy_line = [this] {
        LogLines log;
        hit(prop("Brute", 2, 50, 3), record(p2));
        return static_cast<uint32_t>(log.has("[PROPDMG] 'Brute' role 3 ") ? 1 : 0);
    };
    // Player 3's hit message: the slot its handler runs in.
    const auto message_slot = [this] {
        seen_slot = -1;
        message(prop("Crate", 2), record(p3, weapon("weaponObj2", p3)));
        return static_cast<uint32_t>(seen_slot);
    };
    // His hit message on a lever: the player its script runs as.
    const auto message_player = [this] {
        seen_player = 0;
        message(prop("Lever", 2), record(p2, weapon("weaponObj4b", p2)));
        return seen_player;
    };
    struct Row {
        const char* name;
        std::function<uint32_t()> observe;
        uint32_t off, on;
    };
    const Row rows[] = {
        {"MK_COOP_NOP2PROPHIT", [&] { return his_hit_on(9); }, p2, 0},
        {"MK_COOP_P2PROPONLY", [&] { return his_hit_on(9); }, p2, 0},
        {"MK_COOP_P2PROPONLY", [&] { return his_hit_on(7); }, p2, p2},  // a bomb-role prop
        {"MK_COOP_NOP2STANCE", his_damage, 15, 20},  // his 0.75, or the record's own stance 0 at 1.0
        {"MK_COOP_NOP2STANCE", stance, 125, 150},
        {"MK_ENEMYDMGLOG", enemy_line, 0, 1},
        {"MK_COOP_NOPXPROP", message_slot, 1, 0},
        {"MK_COOP_NOP2PROPCTX", message_player, p2, p1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.observe(), row.off) << "switch off";
        set_switch(row.name, "1");
        EXPECT_EQ(row.observe(), row.on) << "switch on";
        set_switch(row.name, nullptr);
        EXPECT_EQ(rd32(kPlayer), p1);
        EXPECT_EQ(coop_slot_cur, 0);
    }
}

// The damage-versus-props command: its line names the object of the first
// lookup the command made ("-" when it made none) and the player, for the
// first 60 commands in all.
class PropWeaponLine : public CoopCloneBenchOn<CommandBench> {
protected:
    void SetUp() override {
        CoopCloneBenchOn<CommandBench>::SetUp();
        prop_hits_reset_for_tests();
        sword = object("p1sword");
        wr32(sword + kId, 0x2A);
        wr32(sword + 0x18, text("p1sword"));
        // The lookup notes what it found, as the co-op lookup does.
        lookup_ = std::make_unique<FakeFn>(0x000B4690, 0);
        lookup_->body([this](const FakeCall& c) {
            g_eax = found;
            coop_lk[coop_lkn % kCoopLookups] = {c.ra, found, 0};
            ++coop_lkn;
        });
        stats_ = std::make_unique<FakeFn>(0x0006DD70, 0);
        stats_->args(1).returns_eax(0);
        wr32(kPlayerWord, 0x00123450);
    }
    void TearDown() override {
        lookup_.reset();
        stats_.reset();
        prop_hits_reset_for_tests();
        CoopCloneBenchOn<CommandBench>::TearDown();
    }
    static constexpr uint32_t kPlayerWord = 0x0043B15C;
    std::unique_ptr<FakeFn> lookup_, stats_;
    uint32_t sword = 0, found = 0;
};

TEST_F(PropWeaponLine, NamesTheFirstLookedUpObjectForTheFirst60Commands) {
    LogLines log;
    found = sword;
    call(kDamageCommand, {str("p1sword")});
    found = 0;
    call(kDamageCommand, {str("nothing")});
    for (int k = 0; k < 60; k++) call(kDamageCommand, {str("p1sword")});
    const std::string& text = log.text();
    EXPECT_NE(text.find("[PROPWPN] @GetWeaponDamageVsProps: 'p1sword' id 2A, player 00123450\n"), std::string::npos)
        << text;
    EXPECT_EQ(occurrences(text, "[PROPWPN] @GetWeaponDamageVsProps: '-' id 0, player 00123450\n"), 59u) << text;
    EXPECT_EQ(occurrences(text, "[PROPWPN]"), 60u);
}

}  // namespace VAVODO_TEST_FILE
