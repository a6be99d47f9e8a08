// The script commands' object lookup for player 2, over the translated
// lookup body with the object database's search faked: the replay marks and
// the twin in the replay run, the small-id rule, co-op off, the weapon
// snapshot's span rule and the IsPlayerWeapon player swap.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coop_combat_test.h"
#include "guest/script_commands/command_bench.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_spawners.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/script_lookup_logs.h"
#include "mods/coop_combat/script_lookups.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The tests read kPlayerWord back to see whether a lookup swapped the player, and SetUp points
// kDatabase at a block of guest RAM for the lookup body.
constexpr uint32_t kPlayerWord = 0x0043B15C, kDatabase = 0x008D2484, kWeaponClass = 0x00174980;
// Model words for the placement record. In the hit box test, player 1's bow and sword differ in
// this word alone, so it is what must decide between his slot 1 and his slot 0.
constexpr uint32_t kBow = 0x36AC3F58, kCrossbow = 0x0834F2D4, kThrown = 0xE7EEC090, kSword = 0x13F82514;
constexpr uint32_t kArrowModel = 0x4586A62C, kArrowTexture = 0x3B6EEB8E;
// A return address, passed as the lookup's ra. Several rules hold for one call site only, and the
// tests pick the site through this value.
constexpr uint32_t kWeaponCollisionOn = 0x000AA632;

// Runs the lookup body with only its search replaced: a test says what the search finds, sets the
// co-op globals that stand for the current context, and compares the object the lookup hands back
// with the one found.
class ScriptLookups : public CoopCombatTest {
protected:
    // Leaves coop_p2 alone, so a test that needs player 2 in play sets it to the twin itself. The
    // base SetUp comes first because everything after it writes guest memory or co-op state.
    void SetUp() override {
        CoopCombatTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        coop_first_char = plant_character(0, 0, 1);
        coop_twin = plant_character(0, 0, 1);
        coop_slot_set(0);
        wr32(kPlayerWord, coop_first_char);
        // 0x84 + 4 * 2048 is 8324 bytes. The search over the database is faked, but the word still
        // points at real guest RAM in case the lookup body reads through it.
        wr32(kDatabase, guest_ram(0x84 + 4 * 2048));
        // Built here and not as a plain member, since a fake at a fixed guest address needs the
        // guest machine up. Its body reads found_ at call time, so one fake serves every lookup of
        // a test.
        search_.emplace(0x00098F30, 4);
        search_->args(1).body([this](const FakeCall&) { g_eax = found_; });
        name_ = guest_ram(16);
        ImagePlanter().cstr(name_, "guard");
    }
    // Sets the search's answer, then calls the guest lookup and returns its eax. An argument of 0
    // is replaced by the address of the name "guard", so id 0 itself cannot be passed. The default
    // ra is a site that no site-bound rule in these tests is keyed to.
    uint32_t lookup(uint32_t found, uint32_t ra = 0x000A1000, uint32_t argument = 0) {
        found_ = found;
        return GuestCall(0x000B4690).args({argument ? argument : name_}).ra(ra).pops(0).result(Result::Eax).run().eax;
    }
    // A weapon object with its placement record (model and texture).
    uint32_t weapon(uint32_t owner, uint32_t model = kSword, uint32_t texture = 0x1234) {
        return plant_weapon_object({model, texture, owner});
    }
    // His hand weapons: (object, attach slot) in order.
    static void his(std::initializer_list<std::pair<uint32_t, int32_t>> list) {
        // Replaces the whole list, as the count restarts at 0. The order given is kept, which lets
        // a test put slot 1 ahead of slot 0. Nothing here checks the arrays' length, so keep the
        // lists short.
        coop_np2w = 0;
        for (const auto& p : list) {
            coop_p2w[coop_np2w] = p.first;
            coop_p2w_slot[coop_np2w] = p.second;
            coop_np2w++;
        }
    }
    std::optional<FakeFn> search_;
    uint32_t found_ = 0, name_ = 0;
};

// The marks are cleared before both halves: the first run must set the two of them, and the replay
// must hand out the twin while leaving coop_resolved at 0.
TEST_F(ScriptLookups, PlayerOneNamedMarksTheFirstRunAndGivesTheTwinInTheReplay) {
    coop_resolved = coop_resolved_p1 = 0;
    EXPECT_EQ(lookup(coop_first_char), coop_first_char);
    EXPECT_EQ(coop_resolved, 1);
    EXPECT_EQ(coop_resolved_p1, 1);
    coop_resolved = coop_resolved_p1 = 0;
    coop_replaying = 1;
    EXPECT_EQ(lookup(coop_first_char), coop_twin);
    EXPECT_EQ(coop_resolved, 0);
    coop_replaying = 0;
}

// Entry 0 of the two weapon arrays pairs player 1's sword with its copy. Finding the sword sets
// coop_resolved but not coop_resolved_p1, which is kept for player 1 himself.
TEST_F(ScriptLookups, PlayerOnesCopiedWeaponMarksTheFirstRunAndGivesTheCopyInTheReplay) {
    const uint32_t sword = weapon(coop_first_char), copy = weapon(coop_twin);
    coop_nwpn = 1;
    coop_wpn_orig[0] = sword;
    coop_wpn_copy[0] = copy;
    coop_resolved = coop_resolved_p1 = 0;
    EXPECT_EQ(lookup(sword), sword);
    EXPECT_EQ(coop_resolved, 1);
    EXPECT_EQ(coop_resolved_p1, 0);
    coop_replaying = 1;
    EXPECT_EQ(lookup(sword), copy);
    // coop_replaying is still 1 here, so the attach flag alone accounts for the sword coming back
    // instead of its copy.
    coop_in_attach = 1;
    EXPECT_EQ(lookup(sword), sword) << "AttachToBone hands its copy out itself";
    coop_in_attach = coop_replaying = 0;
    coop_nwpn = 0;
}

// Walks through the rules that swap or note an object while one command's state is set. The state
// of each is cleared before the next, because a leftover flag or index would let an earlier rule
// answer for a later one.
TEST_F(ScriptLookups, LadderOrcEnemyCopyBoxNoteAttachChildAndHeading) {
    coop_p2 = coop_twin;
    const uint32_t orc = plant_character(0, 0, 1), extra_orc = plant_character(0, 0, 1), copy = guest_ram(64);
    const uint32_t club = guest_ram(64), club_copy = guest_ram(64), shield = guest_ram(64);
    coop_lad_force = extra_orc;
    EXPECT_EQ(lookup(orc), extra_orc) << "a ladder command for the extra orc";
    EXPECT_EQ(lookup(club), club) << "only a character is the orc";
    coop_lad_force = 0;
    coop_noc = 1;
    // Empties the entry first, so the copy of weapon 2 is 0 and the shield has nothing to be
    // swapped for.
    coop_oc[0] = {};
    coop_oc[0].original = orc;
    coop_oc[0].copy = copy;
    coop_oc[0].weapon = club;
    coop_oc[0].weapon_copy = club_copy;
    coop_oc[0].weapon2 = shield;
    // An index of -1 means no entry, which leaves the choice to coop_oc_cur, here entry 0.
    coop_oc_fi = -1;
    coop_oc_cur = 0;
    EXPECT_EQ(lookup(orc), copy);
    EXPECT_EQ(lookup(club), club_copy);
    EXPECT_EQ(lookup(shield), shield) << "no copy of weapon 2";
    // With coop_noc at 1 the valid index is 0, so 1 is out of range. The orc must stay himself:
    // the lookup may not fall back to coop_oc_cur, which still names a good entry.
    coop_oc_fi = 1;  // the weapon events' entry comes first: out of range
    EXPECT_EQ(lookup(orc), orc);
    coop_oc_fi = coop_oc_cur = -1;
    coop_noc = 0;
    coop_in_obb = 1;
    coop_obb_obj = 0;
    // 0xFFFF is no guest object, so the note must stay 0; the club after it shows that a real
    // object is noted.
    lookup(0xFFFF);
    EXPECT_EQ(coop_obb_obj, 0u);
    lookup(club);
    EXPECT_EQ(coop_obb_obj, club);
    coop_in_obb = 0;
    coop_in_attach = 1;
    coop_new_weapon_now = 0;
    lookup(club, 0x000A0E2A);
    EXPECT_EQ(static_cast<uint32_t>(coop_attach_child_seen), club);
    // Once a new weapon is set, the child lookup gives that weapon in place of the one found. The
    // same object looked up from the parent's return address, 8 bytes earlier, is left alone.
    coop_new_weapon_now = static_cast<int>(club_copy);
    EXPECT_EQ(lookup(club, 0x000A0E2A), club_copy);
    EXPECT_EQ(lookup(club, 0x000A0E22), club) << "the parent lookup";
    coop_new_weapon_now = 0;
    coop_in_attach = 0;
    // For a heading command player 1's name gives player 2, although this test sets neither the
    // replay nor the twin events.
    coop_head_cmd = 1;
    EXPECT_EQ(lookup(coop_first_char), coop_p2);
    coop_head_cmd = 0;
}

// The spawn log's ladder orcs: a lookup naming one is logged while fewer than
// 15000 ms have passed since his ClimbLadder, 200 lines of each per player.
TEST_F(ScriptLookups, LadderOrcsLookedUpWithinFifteenSecondsOfTheirClimbLadderAreLogged) {
    const uint32_t orc = plant_character(0, 0, 1);
    // Pointers to the globals, so the same steps run for both watches, whose lines and budgets are
    // separate.
    struct Watch {
        uint32_t* orc;
        uint32_t* since;
        const char* line;
    };
    const Watch watches[] = {
        {&coop_lad_watch, &coop_lad_watch_t, "[COOPMULT]   the script's ladder orc "},
        {&coop_lad_watch2, &coop_lad_watch2_t, "[COOPMULT]   the extra ladder orc "},
    };
    for (const Watch& w : watches) {
        SCOPED_TRACE(w.line);
        *w.orc = orc;
        *w.since = coop_now();
        // One millisecond short of the limit: this lookup is logged and uses the first of the 200
        // lines.
        advance_ms(14999);
        {
            LogLines log;
            lookup(orc, 0x000A9ACD);
            EXPECT_EQ(log.text(), std::string(w.line) + hex_word(orc) +
                                      " looked up from 0A9ACD, 14999 ms after his @ClimbLadder\n");
        }
        // Now exactly 15000 ms have passed and the lookup is silent, so it takes nothing from the
        // budget.
        advance_ms(1);
        {
            LogLines log;
            lookup(orc, 0x000A9ACD);
            EXPECT_FALSE(log.has(w.line)) << "15000 ms after";
        }
        *w.since = coop_now();
        {
            LogLines log;
            for (int i = 0; i < 200; i++) lookup(orc);
            // 199 and not 200, because the lookup at 14999 ms already used one line.
            EXPECT_EQ(count_of(log.text(), w.line), 199u) << "200 per player";
        }
        coop_slot_set(1);
        {
            LogLines log;
            lookup(orc);
            EXPECT_TRUE(log.has(w.line)) << "player 3 has his own budget";
        }
        coop_slot_set(0);
        *w.orc = *w.since = 0;
    }
    // Both times are fresh but the watched words are 0, and so is the object found. Comparing the
    // two without first ruling out an empty watch would log a line here.
    coop_lad_watch_t = coop_lad_watch2_t = coop_now();
    LogLines log;
    lookup(0);
    EXPECT_FALSE(log.has("[COOPMULT]")) << "no orc watched";
}

// Sets the replay and the twin events, either of which would turn player 1 into the twin with
// co-op on. The lookup must also leave the ring's count alone.
TEST_F(ScriptLookups, CoopOffNeverChangesTheResult) {
    set_coop_mode(0);
    coop_replaying = 1;
    coop_twin_ev = 1;
    const uint32_t lk = coop_lkn;
    EXPECT_EQ(lookup(coop_first_char), coop_first_char);
    EXPECT_EQ(coop_lkn, lk);
    coop_replaying = 0;
    coop_twin_ev = 0;
}

TEST_F(ScriptLookups, TheRingNotesEachLookup) {
    // coop_lkn is a running count and not an index, so it is saved before the call and reduced
    // modulo kCoopLookups to find the entry just written.
    const uint32_t n = coop_lkn;
    const uint32_t o = guest_ram(64);
    lookup(o, 0x000A5146);
    ASSERT_EQ(coop_lkn, n + 1);
    EXPECT_EQ(coop_lk[n % kCoopLookups].ra, 0x000A5146u);
    EXPECT_EQ(coop_lk[n % kCoopLookups].object, o);
    EXPECT_EQ(coop_lk[n % kCoopLookups].argument, name_);
}

TEST_F(ScriptLookups, SmallIdInHisContextGetsHimUnlessACharacterWasFound) {
    coop_p2 = coop_twin;
    coop_twin_ev = 1;
    // Small ids are no names: the name hash is faked so nothing reads them.
    FakeFn hash(0x000B4910, 0);
    hash.args(1).body([](const FakeCall& c) { g_eax = c.arg(0) ^ 0x5A5A0000u; });
    const uint32_t other = guest_ram(64);
    // 0xFFFF is the last small id and gives player 2 even over a found object that is no
    // character. 0x10000 is the first value past the range, so its empty result stays 0. Id 5 with
    // nothing found gives player 2.
    const struct {
        uint32_t argument, found, want;
    } cases[] = {{0xFFFF, other, coop_p2}, {0x10000, 0, 0}, {0x0005, 0, coop_p2}};
    for (const auto& c : cases) EXPECT_EQ(lookup(c.found, 0x000A1000, c.argument), c.want) << std::hex << c.argument;
    coop_twin_ev = 0;
}

TEST_F(ScriptLookups, WeaponSnapshotNeedsTheWholeSpan) {
    coop_wid_on = 1;
    coop_wid_obj = 0;
    // Only 0x400 bytes lie between this address and 0x88000000, where guest RAM ends, while the
    // snapshot reaches past offset 0x7FC. The object must be refused whole, not copied in part.
    lookup(0x87FFFC00);
    EXPECT_EQ(coop_wid_obj, 0u);
    const uint32_t w = weapon(0);
    // Marks the last word of the span, so that the check on the snapshot's byte 0x7FC proves the
    // copy went that far.
    wr32(w + 0x7FC, 0xA5A5A5A5);
    lookup(w);
    EXPECT_EQ(coop_wid_obj, w);
    EXPECT_EQ(coop_wid_snap[0x7FC], 0xA5);
    coop_wid_on = 0;
    coop_wid_obj = 0;
}

// Three lookups narrow the rule down: player 1's weapon at the right site swaps nothing, his
// weapon one byte off the site swaps nothing, and his weapon at the site puts him in the player
// word with the old value kept in coop_ispw_saved.
TEST_F(ScriptLookups, IsPlayerWeaponCountsHisWeaponAsThePlayers) {
    coop_p2 = coop_twin;
    coop_in_ispw = 1;
    coop_ispw_saved = 0;
    const uint32_t his = weapon(coop_p2), mine = weapon(coop_first_char);
    lookup(mine, 0x000ABD3C);
    EXPECT_EQ(coop_ispw_saved, 0u);
    EXPECT_EQ(rd32(kPlayerWord), coop_first_char);
    lookup(his, 0x000ABD3D);
    EXPECT_EQ(rd32(kPlayerWord), coop_first_char);
    lookup(his, 0x000ABD3C);
    EXPECT_EQ(coop_ispw_saved, coop_first_char);
    EXPECT_EQ(rd32(kPlayerWord), coop_p2);
    coop_in_ispw = 0;
}

// In the replay the hook returns 1 and leaves the mark alone; in the first run it returns 0 and
// sets the mark.
TEST_F(ScriptLookups, ResolvedHookAnswersTheReplayRun) {
    coop_resolved = 0;
    coop_replaying = 1;
    EXPECT_EQ(coop_resolved_hook(), 1);
    EXPECT_EQ(coop_resolved, 0);
    coop_replaying = 0;
    EXPECT_EQ(coop_resolved_hook(), 0);
    EXPECT_EQ(coop_resolved, 1);
}

// For player 1's bow the rule tries his slot 1 and then his slot 0; for a sword, slot 0. Slots are
// matched by their number, not by their place in the list, and his ranged weapons are passed over.
TEST_F(ScriptLookups, HitBoxGivesHisHandWeapon) {
    coop_p2 = coop_twin;
    coop_twin_ev = 1;
    const uint32_t bow = weapon(coop_first_char, kBow), sword = weapon(coop_first_char);
    // The crossbow is his but ranged: in the second case it fills slot 1 and is skipped for the
    // weapon in slot 0, and in the third it fills both slots, so nothing is left to give.
    const uint32_t left = weapon(coop_p2), right = weapon(coop_p2), his_bow = weapon(coop_p2, kCrossbow);
    const struct {
        const char* what;
        uint32_t found, ra;
        std::vector<std::pair<uint32_t, int32_t>> hands;
        uint32_t want;
    } cases[] = {
        {"drawn bow: his slot 1", bow, kWeaponCollisionOn, {{right, 0}, {left, 1}}, left},
        {"drawn bow, no slot 1: his slot 0", bow, kWeaponCollisionOn, {{his_bow, 1}, {right, 0}}, right},
        {"no hand weapon: the bow stays", bow, kWeaponCollisionOn, {{his_bow, 1}, {his_bow, 0}}, bow},
        {"a sword: his slot 0", sword, 0x000A5CC3, {{left, 1}, {right, 0}}, right},
        {"another call site", sword, 0x000A5CC4, {{left, 1}, {right, 0}}, sword},
        {"his own weapon", left, 0x000A5E53, {{right, 0}}, left},
    };
    // Fills the hand list directly because his() takes an initializer_list, which a vector does
    // not convert to.
    for (const auto& c : cases) {
        coop_np2w = 0;
        for (const auto& h : c.hands) {
            coop_p2w[coop_np2w] = h.first;
            coop_p2w_slot[coop_np2w++] = h.second;
        }
        EXPECT_EQ(lookup(c.found, c.ra), c.want) << c.what;
    }
    coop_twin_ev = 0;
    his({{left, 1}, {right, 0}});
    EXPECT_EQ(lookup(bow, kWeaponCollisionOn), bow) << "outside his context and events";
}

// The sink is a ranged copy of his that stands in for a weapon of player 1's that has no copy. The
// steps add one condition at a time: an entry in the table, a weapon without a copy, and the
// switch unset.
TEST_F(ScriptLookups, PlayerOnesWeaponWithoutACopyGivesTheSink) {
    coop_p2 = coop_twin;
    coop_twin_ev = 2;  // an event of his, not the twin-events redirect
    coop_level_n = 4;
    const uint32_t mine = weapon(coop_first_char), other_bow = weapon(0x80000100, kBow), sink = weapon(coop_p2, kBow);
    // The ranged table carries the level it was made for, and that matches coop_level_n here, so
    // the first lookup fails for lack of entries and not because the table is stale.
    coop_rng_lv = 4;
    coop_rng_n = 0;
    EXPECT_EQ(lookup(mine, 0x000A1000), mine) << "no ranged copy in the level";
    coop_rng_orig[0] = other_bow;
    coop_rng_copy[0] = sink;
    coop_rng_n = 1;
    // The entry's original is other_bow and not this weapon, so the sink is found without a
    // matching pair.
    EXPECT_EQ(lookup(mine, 0x000A1000), sink);
    coop_nwpn = 1;
    coop_wpn_orig[0] = mine;
    // The weapon is listed with a copy of 0. Being in the table is enough to keep it from the
    // sink.
    coop_wpn_copy[0] = 0;
    EXPECT_EQ(lookup(mine, 0x000A1000), mine) << "a copied weapon is no sink's";
    // Empties the copy table again, so that in the last lookup only the switch can explain the
    // unchanged weapon.
    coop_nwpn = 0;
    set_switch("MK_COOP_NOWSINK", "1");
    EXPECT_EQ(lookup(mine, 0x000A1000), mine);
    coop_twin_ev = 0;
}

TEST_F(ScriptLookups, TwinEventsGiveHisArrowAndRangedCopies) {
    coop_p2 = coop_twin;
    coop_level_n = 6;
    const uint32_t arrow = weapon(0, kArrowModel, kArrowTexture), his_arrow = weapon(coop_p2, kArrowModel, kArrowTexture);
    const uint32_t bow = weapon(0x80000100, kThrown), his_bow = weapon(coop_p2, kThrown);
    // The arrow and the ranged table each carry a level number, and both must agree with
    // coop_level_n for this test's copies to be current.
    coop_p2_arrow_lv = 6;
    coop_p2_arrow_c = his_arrow;
    coop_rng_lv = 6;
    coop_rng_orig[0] = bow;
    coop_rng_copy[0] = his_bow;
    coop_rng_n = 1;
    coop_twin_ev = 1;
    const uint32_t redirected = coop_twin_ev_redir;
    EXPECT_EQ(lookup(arrow), his_arrow);
    EXPECT_EQ(lookup(his_arrow), his_arrow);
    EXPECT_EQ(lookup(bow), his_bow);
    EXPECT_EQ(lookup(coop_first_char), coop_twin);
    // Four lookups but three redirects: his own arrow is already the right object and is not
    // counted.
    EXPECT_EQ(coop_twin_ev_redir, redirected + 3);
    coop_twin_ev = 0;
    EXPECT_EQ(lookup(arrow), arrow) << "outside his events";
    EXPECT_EQ(lookup(bow), bow);
}

// Objects that point at nothing, under every rule's state: the result is the
// game's and nothing outside guest memory is read.
TEST_F(ScriptLookups, ObjectsThatPointAtNothingStayTheGames) {
    // Turns on the state of many rules at once and gives him a hand weapon, so that a rule which
    // trusted the found word would have something to return or write.
    coop_p2 = coop_twin;
    coop_twin_ev = 1;
    coop_in_attach = coop_in_obb = coop_in_ispw = coop_wid_on = coop_head_cmd = 1;
    coop_wid_obj = 0;
    coop_new_weapon_now = 0;
    his({{weapon(coop_p2), 0}});
    // The words are null, an address below guest RAM, its end, one that wraps past 32 bits once an
    // offset such as 0x18 is added, and one too near the end for a whole object. With four sites
    // that makes 20 lookups.
    for (const uint32_t ra : {0x000A0E2Au, kWeaponCollisionOn, 0x000ABD3Cu, 0x000A18BCu})
        for (const uint32_t w : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u, 0x87FFFC00u}) {
            EXPECT_EQ(lookup(w, ra), w) << std::hex << w << " from " << ra;
            EXPECT_EQ(coop_wid_obj, 0u);
            EXPECT_EQ(rd32(kPlayerWord), coop_first_char);
        }
    coop_twin_ev = coop_in_attach = coop_in_obb = coop_in_ispw = coop_wid_on = coop_head_cmd = 0;
}

// Each block opens its own LogLines, so a count covers that block's lookups alone, while the
// lookup counters behind the lines run on from block to block.
TEST_F(ScriptLookups, DiagnosticLinesAndTheirBudgets) {
    coop_p2 = coop_twin;
    const uint32_t w6 = weapon(0), w5 = weapon(0);
    // Writes the name over the text that the object's word at 0x18 points to, so the object itself
    // is unchanged.
    ImagePlanter().cstr(rd32(w6 + 0x18), "weaponObj6");
    ImagePlanter().cstr(rd32(w5 + 0x18), "weaponObj5");
    {
        LogLines log;
        for (int i = 0; i < 45; i++) lookup(w6, 0x000A1000);
        lookup(w5, 0x000A1000);
        EXPECT_EQ(count_of(log.text(), "[COOPWSCRIPT] weaponObj6 "), 40u);
        EXPECT_EQ(count_of(log.text(), "weaponObj5"), 0u);
    }
    {
        LogLines log;
        set_switch("MK_PBLOG", "1");
        for (int i = 0; i < 310; i++) lookup(w5, 0x000A5146);
        EXPECT_EQ(count_of(log.text(), "[PBLOG] t "), 300u) << "one budget for both lines";
        EXPECT_TRUE(log.has("@PassBrain's id "));
    }
    {
        LogLines log;
        coop_in_attach = 1;
        lookup(coop_first_char, 0x000A0E22);
        lookup(w5, 0x000A0E2A);
        coop_in_attach = 0;
        EXPECT_TRUE(log.has("[COOPATTACH] parent "));
        EXPECT_TRUE(log.has("  <- player 1\n"));
        EXPECT_TRUE(log.has("[COOPATTACH] child  "));
        EXPECT_EQ(count_of(log.text(), "[COOPATTACH]    rec +"), 7u);
    }
    {
        LogLines log;
        // Puts the clock more than 10 s past any earlier report, so the next lookup must print
        // one.
        advance_ms(10001);
        lookup(coop_first_char, 0x000A9ACD);
        EXPECT_TRUE(log.has("[COOPATK2] @FlagAttacking P1 1 twin 0 | @WeaponCollisionOn P1 0 twin 0"));
        EXPECT_TRUE(log.has("[COOPLKP] from 0A9ACD: player 1 1, twin 0, player 1 inside P2 context 0\n"));
        // Exactly 10000 ms is still too soon. That lookup prints nothing but is counted, which is
        // why the report 1 ms later says P1 2.
        advance_ms(10000);
        LogLines within;
        lookup(coop_first_char, 0x000A9ACD);
        EXPECT_FALSE(within.has("[COOPATK2]")) << "at most one report per 10 s";
        advance_ms(1);
        LogLines after;
        lookup(coop_twin, 0x000A9ACD);
        EXPECT_TRUE(after.has("[COOPATK2] @FlagAttacking P1 2 twin 1 |"));
    }
    {
        LogLines log;
        set_switch("MK_COOP_BOSSCMDLOG", "1");
        const uint32_t arm = weapon(0), coil = weapon(0);
        ImagePlanter().cstr(rd32(arm + 0x18), "bigTentacle2");
        ImagePlanter().cstr(rd32(coil + 0x18), "Deepcoil");
        // 0xFFFFFFF6 is -10 as a signed word, and the line must print it as such.
        wr32(arm + 0x2FC, 0xFFFFFFF6);
        lookup(arm, 0x000A1000);
        lookup(arm, 0x000A1000);
        lookup(coil, 0x000A2000);
        lookup(w5, 0x000A1000);
        // Four lookups give two lines: the arm's second one repeats its pair of call site and
        // name, and weaponObj5 is not among the names logged.
        EXPECT_EQ(count_of(log.text(), "[BOSSCMD] t "), 2u) << "one line per new pair";
        EXPECT_TRUE(log.has("'bigTentacle2' (vt 00174980, role 0, state 0, +110 00000000, +324 00000000, +49C 00000000, hp -10)"));
        advance_ms(10001);
        LogLines later;
        lookup(coil, 0x000A2000);
        // The coil's 2 includes the lookup that sets off this report, so an object is counted
        // before the totals are printed.
        EXPECT_TRUE(later.has("[BOSSCMD] counts: A1000/bigTentacle2:2 A2000/Deepcoil:2\n"));
    }
}

// Each rule's switch turns that rule alone off.
TEST_F(ScriptLookups, EachSwitchTurnsItsRuleOff) {
    FakeFn hash(0x000B4910, 0);
    hash.args(1).body([](const FakeCall& c) { g_eax = c.arg(0) ^ 0x5A5A0000u; });
    coop_p2 = coop_twin;
    coop_level_n = 2;
    const uint32_t bow = weapon(coop_first_char, kBow), his_sword = weapon(coop_p2);
    const uint32_t thrown = weapon(0x80000100, kThrown), his_thrown = weapon(coop_p2, kThrown);
    coop_rng_lv = 2;
    coop_rng_orig[0] = thrown;
    coop_rng_copy[0] = his_thrown;
    coop_rng_n = 1;
    his({{his_sword, 0}});
    set_switch("MK_COOP_NOWSINK", "1");  // else the sink takes player 1's bow
    const struct {
        const char* name;
        uint32_t found, ra, argument, changed;
    } cases[] = {
        {"MK_COOP_NOSMALLID", 0, 0x000A1000, 7, coop_p2},
        {"MK_COOP_NOP2BLADE", bow, kWeaponCollisionOn, 0, his_sword},
        {"MK_COOP_NOP2RANGED", thrown, 0x000A1000, 0, his_thrown},
    };
    // Looks the same object up twice, with the switch unset and then set: the first result must be
    // the rule's and the second the object found. The switch is unset again so that it cannot
    // affect the next row.
    for (const auto& c : cases) {
        coop_twin_ev = 1;
        EXPECT_EQ(lookup(c.found, c.ra, c.argument), c.changed) << c.name;
        set_switch(c.name, "1");
        EXPECT_EQ(lookup(c.found, c.ra, c.argument), c.found) << c.name;
        set_switch(c.name, nullptr);
    }
    coop_twin_ev = 0;
    // This site and weapon would normally put player 2 in the player word; with the switch set the
    // word must stay player 1's.
    coop_in_ispw = 1;
    set_switch("MK_COOP_NOWEAPONHIT", "1");
    lookup(his_sword, 0x000ABD3C);
    EXPECT_EQ(rd32(kPlayerWord), coop_first_char);
    coop_in_ispw = 0;
}

TEST_F(ScriptLookups, PlayerOneAndTheTwinFoundAreLogged) {
    coop_twin_ev = 1;
    LogLines log;
    // One lookup more than the budget, to show that the line stops at 200.
    for (int i = 0; i < 201; i++) lookup(coop_first_char, 0x000A1000);
    EXPECT_EQ(count_of(log.text(), "[COOPSCRIPT] id "), 200u);
    EXPECT_TRUE(log.has("-> twin " + hex_word(coop_twin) + ", from 000A1000 (player " + hex_word(coop_first_char) + ")\n"));
    coop_twin_ev = 0;
}

// The lookup inside the script replay, over the real command bodies and the
// real lookup (the object database's search faked by the bench): a command
// naming player 1 before the take-over runs for him with both marks set,
// then once more for the twin, its lookup then giving the twin.
class LookupsInTheReplay : public CoopCloneBenchOn<CommandBench> {
protected:
    // The hero is registered with the bench under his name, while the twin is a bare heap block.
    // The search can therefore find player 1 alone, and the twin can reach a command only through
    // the lookup's own swap.
    void SetUp() override {
        CoopCloneBenchOn<CommandBench>::SetUp();
        p1_ = object("hero");
        // Both get the same class word, so player 1 and the twin are the same kind of object to
        // the command.
        wr32(p1_, 0x001741C0);
        twin_ = heap(0x800);
        wr32(twin_, 0x001741C0);
        coop_first_char = p1_;
        wr32(kPlayerWord, p1_);
        coop_slot_set(0);
        coop_twin = twin_;
        coop_p2 = 0;  // before the take-over
    }
    uint32_t p1_ = 0, twin_ = 0;
};

TEST_F(LookupsInTheReplay, TheFirstRunMarksPlayerOneAndTheReplayGetsTheTwin) {
    // What the command hands its object to, with the marks as the command's
    // lookup left them.
    struct Seen {
        uint32_t object;
        int replaying, resolved, resolved_p1;
        bool operator==(const Seen&) const = default;
    };
    // Filled from inside the faked handlers, because coop_replaying is already back at 0 once the
    // command returns.
    std::vector<Seen> seen;
    const auto note = [&](const FakeCall& c) {
        seen.push_back({c.arg(0), coop_replaying, coop_resolved, coop_resolved_p1});
    };
    FakeFn activate(0x000C5E20, 4), deactivate(0x000C5E40, 4);
    activate.args(1).body(note);
    deactivate.args(1).body(note);
    struct Case {
        const char* what;
        uint32_t command;
        uint32_t p2;  // 0 before the take-over
        size_t runs;
    };
    // Activate runs twice whether or not player 2 is in play. Deactivate runs twice before the
    // take-over, but once when he is in play, and then for player 1 alone.
    const Case cases[] = {
        {"Activate before the take-over", 0x000A4330, 0, 2},
        {"Deactivate before the take-over", 0x000A4390, 0, 2},
        {"Activate late, with player 2 in play", 0x000A4330, twin_, 2},
        {"Deactivate with player 2 in play", 0x000A4390, twin_, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_p2 = k.p2;
        seen.clear();
        const uint32_t lookups = coop_lkn;
        call(k.command, {str("hero")});
        // An ASSERT, since the checks below index into seen and would read past its end after a
        // missing run.
        ASSERT_EQ(seen.size(), k.runs);
        EXPECT_EQ(seen[0], (Seen{p1_, 0, 1, 1})) << "player 1's run: both marks";
        // The marks read 1 and 1 in the replay as well: they are left from the first run, as the
        // replay's lookup does not touch them.
        if (k.runs == 2) { EXPECT_EQ(seen[1], (Seen{twin_, 1, 1, 1})) << "the replay's lookup gives the twin"; }
        EXPECT_EQ(coop_lkn, lookups + k.runs) << "one lookup in each run, noted as the game found it";
        // Every entry names player 1, including the replay's, because the ring is written before
        // the twin is put in his place.
        for (uint32_t i = lookups; i != coop_lkn; i++) EXPECT_EQ(coop_lk[i % kCoopLookups].object, p1_);
        EXPECT_EQ(coop_replaying, 0);
    }
}

}  // namespace VAVODO_TEST_FILE
