// The script routing: messages to scripts, event-source notifies and script
// events run for the twin and the extra players, each seen from inside the
// real translated body (through the fakes of what it calls) and after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mods/coop/coop_file_machine.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/coop_combat/script_routing.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// Guest word holding the script state in force. The script events exchange it for an extra
// player's own state while the body runs and put it back afterwards.
constexpr uint32_t kScriptState = 0x0043B438;
// Offset in a character of a word with one bit per message type. A recipient must have the bit of
// the type set, or its machine does not take the message and the faked dispatch records nothing.
constexpr uint32_t kEventMask = 0x16C;

// What the routing left in force while the body ran.
struct Seen {
    // context is the low bit of coop_depth, so 1 means that the body ran as the extra player and
    // not merely with the flag set.
    int twin_ev, slot, context;
    uint32_t player;
    int32_t oc_cur;
    uint32_t state;
};

// The braces fill Seen by position, so a field moved or added there must be moved or added here
// too. It is called from inside a fake, where the routing's switches are still in force; after the
// call it would show the restored values.
Seen now_seen() {
    return {coop_twin_ev, coop_slot_cur, coop_depth & 1, rd32(0x0043B15C), coop_oc_cur, rd32(kScriptState)};
}

// Fixture for messages and notifies. A test builds its world with players(), sends through
// deliver(), checks the Seen taken inside the body, then checks with expect_back() that the switch
// was undone.
class ScriptRouting : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        script_routing_reset_for_tests();
    }
    void TearDown() override {
        script_routing_reset_for_tests();
        CoopCombatTest::TearDown();
    }

    // Clone mode with n players, slot 0 live, player 1's words in the guest.
    void players(int n) {
        // px[s] belongs to slot s and is player s + 2: with n = 4 the loop fills px[0] to px[2],
        // players 2 to 4, and with n = 2 only px[0]. Entries past n keep their earlier value, so a
        // test must not use them.
        set_coop_mode(3);
        set_players(n);
        p1 = plant_character(1.5f, 2.5f, 1);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        wr32(kComponent, rd32(p1 + 0x494));
        for (int s = 0; s + 2 <= n; s++) {
            px[s] = plant_character(11.5f + 10.0f * static_cast<float>(s), 2.5f, 1);
            take_by_hand(s, px[s]);
        }
        enemy = plant_character(41.5f, 2.5f, 3);
        actor = plant_character(51.5f, 2.5f, 3);
        wr32(actor + kEventMask, 1u << kType);  // its machine takes the message
    }
    // Builds the message record: the type in the first byte, the sender at +4, the recipient at
    // +8. The byte stays kType even when deliver() is given another type, because that one goes
    // into the argument.
    uint32_t message(uint32_t sender, uint32_t recipient) {
        const uint32_t m = guest_ram(0x10);
        wr8(m, kType);
        wr32(m + 4, sender);
        wr32(m + 8, recipient);
        return m;
    }
    // A message delivered to `to`'s script; what the body handed on to the
    // script event dispatch saw.
    std::vector<Seen> deliver(uint32_t to, uint32_t m, uint32_t type = kType) {
        // The fake fills seen through a reference, so both must live until the guest call has
        // returned. The vector stays empty when the body hands nothing on, which is why callers
        // check its size before reading an entry.
        std::vector<Seen> seen;
        FakeFn dispatch(0x0009E9D0, 0);
        dispatch.body([&](const FakeCall&) { seen.push_back(now_seen()); });
        // The type argument carries 0xABC00000 in its upper bits, so a routing that compared the
        // whole word instead of its low part would miss type 5. The two arguments are 8 bytes,
        // which the callee removes itself.
        GuestCall(0x000922A0).ecx(to).args({0xABC00000u | type, m}).pops(8).run();
        return seen;
    }
    // A hero-class character named `name`.
    uint32_t named(const std::string& name, uint32_t role) {
        const uint32_t c = plant_character(61.5f, 0, role), text = guest_ram(0x40);
        ImagePlanter().cstr(text, name);
        wr32(c + 0x18, text);
        return c;
    }
    // Nothing of a context or slot switch is left over.
    void expect_back(int slot, uint32_t player) {
        // These four are checked together because a switch changes several of them: a slot put
        // back with a stale player word, or an entry left on the slot stack, would go wrong only
        // in a later call.
        EXPECT_EQ(coop_slot_cur, slot);
        EXPECT_EQ(coop_depth & 1, 0);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(rd32(kPlayer), player);
    }
    void set(const char* name) {
        mk_setenv(name, "1");
        mk_env_reset_for_tests();
    }
    // A table's next case starts from nothing: the case's switch removed,
    // the co-op and combat state back to their start.
    void next_case(const char* sw) {
        // The removed switch needs the environment reset as well, just as in set(); otherwise the
        // next case could still run under the old reading.
        if (sw) {
            mk_setenv(sw, nullptr);
            mk_env_reset_for_tests();
        }
        coop_reset_for_tests();
        reset_combat_for_tests();
    }

    // Type 5 gives the mask bit 1 << 5, which is 0x20. Tests that pass type 9 or 10 to deliver()
    // leave the mask alone.
    static constexpr uint32_t kType = 5;
    uint32_t p1 = 0, px[3] = {}, enemy = 0, actor = 0;
};

// One table covers who sends, who receives, which switch is set and whether the player is down.
// Row "player 4's message with slot 0 live" expects slot 2, context 1 and px[2] as the player
// inside the body, then slot 0 and player 1 again after it.
TEST_F(ScriptRouting, MessagesOfTheTwinRunInTheContextOfTheirPlayer) {
    struct Case {
        const char* name;
        int n;
        const char* sw;  // a switch set for the case, or null
        int sender, recipient;  // 0 player 1, 2..4 that player, 5 the enemy, 6 the actor
        int down;               // the live extra player is down
        // Rows that start with 1 and expect 0 inside show that the routing clears the flag;
        // starting from 0 they would pass even if it did nothing.
        uint8_t outer;          // the flag before the call
        int twin_ev, slot, context, player;  // inside the body (player as sender/recipient)
    } cases[] = {
        {"sword contact on the twin", 2, nullptr, 0, 2, 0, 0, 1, 0, 1, 2},
        {"sword contact, recipient not swapped", 2, "MK_COOP_NOTGTSWAP", 0, 2, 0, 1, 0, 0, 0, 0},
        {"the twin's own message", 2, "MK_COOP_NOTGTSWAP", 2, 6, 0, 0, 1, 0, 1, 2},
        {"flag without the context", 2, "MK_COOP_NOBRAINSWAP", 2, 6, 0, 0, 1, 0, 0, 0},
        {"no redirection", 2, "MK_COOP_NOEVREDIRECT", 2, 6, 0, 0, 0, 0, 0, 0},
        {"an enemy hunting the twin", 2, nullptr, 5, 6, 0, 0, 1, 0, 1, 2},
        {"an enemy hunting the downed twin", 2, nullptr, 5, 6, 1, 1, 1, 0, 0, 0},
        {"an enemy, enemies not swapped", 2, "MK_COOP_NOENEMYSWAP", 5, 6, 0, 1, 0, 0, 0, 0},
        {"player 1's message clears the flag", 2, nullptr, 0, 6, 0, 1, 0, 0, 0, 0},
        {"player 4's message with slot 0 live", 4, nullptr, 4, 6, 0, 0, 1, 2, 1, 4},
        {"a message to player 3", 4, nullptr, 0, 3, 0, 0, 1, 1, 1, 3},
        {"an enemy hunting player 3", 3, nullptr, 5, 6, 0, 0, 1, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players(c.n);
        if (c.sw) set(c.sw);
        // Turns a row's number into a character: 0 is player 1, 2 to 4 are px[0] to px[2], 5 the
        // enemy, anything above the actor. 1 must not appear in a row, since it would index
        // px[-1].
        auto who = [&](int k) { return k == 0 ? p1 : k <= 4 ? px[k - 2] : k == 5 ? enemy : actor; };
        // The word at +0x98 of the enemy's component names the character it hunts: player 3 in the
        // row with three players, player 2 otherwise.
        wr32(rd32(enemy + 0x494) + 0x98, c.n == 3 ? px[1] : px[0]);
        // coop_down counts from player 1 at index 0, so index 1 is player 2, the same character as
        // px[0].
        coop_down[1] = c.down;
        coop_twin_ev = c.outer;
        coop_oc_cur = 7;
        const uint32_t to = c.recipient == 6 ? actor : who(c.recipient);
        // players() gives the mask bit to the actor alone, so a row that delivers to a player must
        // set it here or nothing reaches the dispatch.
        wr32(to + kEventMask, 1u << kType);
        const std::vector<Seen> seen = deliver(to, message(who(c.sender), who(c.recipient)));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].twin_ev, c.twin_ev);
        EXPECT_EQ(seen[0].slot, c.slot);
        EXPECT_EQ(seen[0].context, c.context);
        EXPECT_EQ(seen[0].player, who(c.player));
        EXPECT_EQ(seen[0].oc_cur, 7) << "no copies: the index stays";
        expect_back(0, p1);
        // The flag must return to its value from before the call, not to 0: a message can arrive
        // while an outer body already runs with the flag set.
        EXPECT_EQ(coop_twin_ev, c.outer);
        EXPECT_EQ(coop_oc_cur, 7);
        next_case(c.sw);
    }
}

// The sender is looked up first. In the first row both ends are copies and the sender's index 2
// wins over the recipient's 1. Two real objects that are no copies give -1, while words that are
// no objects leave the outer 9 in place.
TEST_F(ScriptRouting, TheCopyIndexFollowsTheSenderThenTheRecipient) {
    players(2);
    const uint32_t copy_a = plant_character(61.5f, 0, 3), copy_b = plant_character(71.5f, 0, 3);
    coop_noc = 3;
    coop_oc[1].copy = copy_a;
    coop_oc[2].copy = copy_b;
    struct Case {
        const char* name;
        uint32_t sender, recipient;
        int32_t during;
    } cases[] = {
        {"the sender a copy", copy_b, copy_a, 2},
        {"the recipient a copy", actor, copy_a, 1},
        {"neither", actor, enemy, -1},
        {"no objects", 0, 0xFFFF, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_oc_cur = 9;
        const std::vector<Seen> seen = deliver(actor, message(c.sender, c.recipient));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].oc_cur, c.during);
        EXPECT_EQ(coop_oc_cur, 9);
    }
    // Entry 1 still holds copy_a, but a count of 0 makes the table empty, so the index is not even
    // set to -1.
    coop_noc = 0;
    coop_oc_cur = 9;
    EXPECT_EQ(deliver(actor, message(copy_a, 0))[0].oc_cur, 9) << "no copies in the table";
}

TEST_F(ScriptRouting, EnemyMessagesForTheTwinAreCountedInALineEvery1024) {
    players(2);
    wr32(rd32(enemy + 0x494) + 0x98, px[0]);
    const uint32_t m = message(enemy, actor);
    LogLines log;
    // The line comes for message 1 and again 1024 later, for message 1025, so 1025 deliveries are
    // the smallest number that shows both.
    for (int i = 0; i < 1025; i++) deliver(actor, m);
    EXPECT_EQ(count_of(log.text(), "[COOPENEMY] brain messages of enemies on player 2 run with player 2 as the player: "
                                   "1 so far\n"),
              1u);
    EXPECT_EQ(count_of(log.text(), "[COOPENEMY]"), 2u);
    EXPECT_TRUE(log.has(": 1025 so far\n"));
    // Index 2 counts senders that are neither player 1 nor the twin. coop_twin_bm_n stays 0
    // because an enemy's message is not one of the twin's own, though it runs with him as the
    // player.
    EXPECT_EQ(coop_bm_src[2], 1025u);
    EXPECT_EQ(coop_twin_bm_n, 0u);
}

// A switch's reading sticks to the slot that first needed it. Slot 0 reads it while it is set and
// keeps ignoring the twin after its removal; slot 1 is first used by player 3's message and reads
// it as unset.
TEST_F(ScriptRouting, TheSwitchesAreReadOncePerSlot) {
    players(3);
    set("MK_COOP_NOEVREDIRECT");
    EXPECT_EQ(deliver(actor, message(px[0], actor))[0].twin_ev, 0);
    mk_setenv("MK_COOP_NOEVREDIRECT", nullptr);
    mk_env_reset_for_tests();
    EXPECT_EQ(deliver(actor, message(px[0], actor))[0].twin_ev, 0) << "slot 0 keeps its reading";
    const std::vector<Seen> other = deliver(actor, message(px[1], actor));
    EXPECT_EQ(other[0].twin_ev, 1) << "slot 1 reads it now";
    EXPECT_EQ(other[0].slot, 1);
    // Of the three deliveries just the last was redirected, and this count also takes in player 3.
    EXPECT_EQ(coop_twin_bm_n, 1u);
}

// A source is matched against the word at +0x3D0 of the twin and of player 1. The twin's sets the
// flag, player 1's clears it, and any other leaves it alone but can still set the copy index
// through its owner at +4.
TEST_F(ScriptRouting, TheTwinsEventSourceSetsTheFlagDuringTheNotify) {
    players(2);
    const uint32_t twin_source = guest_ram(0x200), p1_source = guest_ram(0x200), other = guest_ram(0x200);
    wr32(px[0] + 0x3D0, twin_source);
    wr32(p1 + 0x3D0, p1_source);
    const uint32_t copy = plant_character(61.5f, 0, 3);
    coop_noc = 2;
    coop_oc[1].copy = copy;
    wr32(other + 4, copy);
    // One listener whose slot records the flag.
    const uint32_t table = guest_ram(0x100), listener = guest_ram(0x10), words = guest_ram(8);
    wr32(listener, table);
    std::vector<Seen> seen;
    FakeFn notify(0, 12);
    notify.body([&](const FakeCall&) { seen.push_back(now_seen()); });
    FakeVtable(table).slot(0x48, notify);
    struct Case {
        const char* name;
        uint32_t source;
        uint8_t outer;
        int twin_ev;
        int32_t oc_cur;
    } cases[] = {
        {"the twin's source", twin_source, 0, 1, 5},
        {"player 1's source", p1_source, 1, 0, 5},
        {"another source", other, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source keeps its listeners from +0x74 and their number at +0x174; with a count of 0
        // the fake would not be reached and seen would stay empty.
        wr32(c.source + 0x74, listener);
        wr32(c.source + 0x174, 1);
        seen.clear();
        coop_twin_ev = c.outer;
        coop_oc_cur = 5;
        GuestCall(0x000265D0).ecx(c.source).args({0x1234, words, 1}).pops(12).run();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].twin_ev, c.twin_ev);
        EXPECT_EQ(seen[0].oc_cur, c.oc_cur);
        EXPECT_EQ(coop_twin_ev, c.outer);
        EXPECT_EQ(coop_oc_cur, 5);
        expect_back(0, p1);
    }
    // Only the first row counts. The third also ran with the flag at 1, but that came from outside
    // and not from the source.
    EXPECT_EQ(coop_twin_ev_n, 1u);
}

// The second call comes exactly 10000 ms after the first and stays silent; one more ms lets the
// third write. Its "events 3" shows that the silent call was counted as well.
TEST_F(ScriptRouting, TheEventSourceLineComesAtOnceThenOncePer10001Ms) {
    players(2);
    const uint32_t twin_source = guest_ram(0x200), words = guest_ram(8);
    wr32(px[0] + 0x3D0, twin_source);
    LogLines log;
    GuestCall(0x000265D0).ecx(twin_source).args({0, words, 0}).pops(12).run();
    advance_ms(10000);
    GuestCall(0x000265D0).ecx(twin_source).args({0, words, 0}).pops(12).run();
    advance_ms(1);
    GuestCall(0x000265D0).ecx(twin_source).args({0, words, 0}).pops(12).run();
    EXPECT_EQ(count_of(log.text(), "[COOPEVSRC]"), 2u);
    EXPECT_TRUE(log.has("[COOPEVSRC] events 1: twin's source 1, owner twin 0, P1's source 0, owner P1 0; twin +3D0 " +
                        hex_word(twin_source) + " P1 +3D0 00000000, this one " + hex_word(twin_source) +
                        " owner 00000000\n"));
    EXPECT_TRUE(log.has("[COOPEVSRC] events 3: twin's source 3,"));
}

// With the stack full the routing cannot save the slot, so it must not pop on the way out either.
// Popping would take the caller's top entry, here 1, and leave sp at 7. The two senders cover the
// twin's own message and that of an enemy hunting him.
TEST_F(ScriptRouting, AFullSlotStackKeepsItsEntries) {
    players(3);
    wr32(rd32(enemy + 0x494) + 0x98, px[0]);
    for (uint32_t sender : {px[0], enemy}) {
        SCOPED_TRACE(hex_word(sender));
        for (int i = 0; i < 8; i++) coop_slot_push(i == 7 ? 1 : -1);
        const std::vector<Seen> seen = deliver(actor, message(sender, actor));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].context, 1) << "the context is entered all the same";
        EXPECT_EQ(coop_slot_sp, 8);
        EXPECT_EQ(coop_slot_ret[7], 1) << "another caller's entry stays for him";
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(coop_depth & 1, 0);
        EXPECT_EQ(rd32(kPlayer), p1);
        // The eight entries were pushed by the test itself, so it empties the stack by hand before
        // the next sender fills it again.
        coop_slot_sp = 0;
    }
}

// The log starts after the first message. Had the downed player's message been counted, the second
// would be number 2, which writes no line, and ": 1 so far" would be missing.
TEST_F(ScriptRouting, EnemyMessagesAreCountedForTheTwinOnlyWhileHeIsUp) {
    players(2);
    wr32(rd32(enemy + 0x494) + 0x98, px[0]);
    coop_down[1] = 1;
    deliver(actor, message(enemy, actor));
    coop_down[1] = 0;
    LogLines log;
    deliver(actor, message(enemy, actor));
    EXPECT_TRUE(log.has(": 1 so far\n")) << "the downed player's message was not counted";
}

// A message counts for a player only if it goes to his own machine, the word at +0x3F8. The first
// line comes at once with 5:1; the later one, 10001 ms on, holds the running totals 5:2 and 9:2.
TEST_F(ScriptRouting, TheMachineCountsOfPlayers2To4ComeOncePer10001Ms) {
    players(3);
    set("MK_COOP_BMLOG3");
    wr32(px[1] + 0x3F8, actor);  // player 3's animation machine
    LogLines log;
    deliver(actor, message(px[1], actor));
    deliver(actor, message(px[0], actor));  // not player 2's own machine
    deliver(actor, message(px[1], actor), 9);
    advance_ms(10000);
    // 0xFFC9 & 0x3F is 9, so this joins the earlier type 9 message. At exactly 10000 ms it is
    // counted but writes no line.
    deliver(actor, message(px[1], actor), 0xFFC9);  // counted by the type's low six bits
    advance_ms(1);
    deliver(actor, message(px[1], actor));
    EXPECT_EQ(count_of(log.text(), "[BM3]"), 2u);
    EXPECT_TRUE(log.has("[BM3] | P2: | P3: 5:1 | P4:\n"));
    EXPECT_TRUE(log.has("[BM3] | P2: | P3: 5:2 9:2 | P4:\n"));
}

// The first delivery fixes the whole line. The later ones vary the type, the sender, the word at
// +0x114 and the class word, and the 200 at the end push the total past the limit.
TEST_F(ScriptRouting, PropMessagesAreLoggedUpTo200PerSlot) {
    players(2);
    set("MK_COOP_PROPHITLOG");
    const uint32_t prop = guest_ram(0x400);
    wr32(prop, kWeaponClass);
    wr32(prop + 0x114, 7);
    wr32(prop + 0x2FC, 55);
    // The owner is a word that does not point at a character here. The line prints it as it
    // stands, so it must not be followed.
    wr32(p1 + 0x11C, 0x80ABCDEFu);
    LogLines log;
    deliver(prop, message(p1, prop));
    const std::string line = "[PROPMSG] t " + std::to_string(coop_now()) + " type 5 to " + hex_word(prop) +
                             " '?' hp 55 from " + hex_word(p1) + " 'P1' owner 80ABCDEF (P1 " + hex_word(p1) + " P2 " +
                             hex_word(px[0]) + " twin " + hex_word(px[0]) + ") player " + hex_word(p1) + "\n";
    deliver(prop, message(p1, prop), 43);
    deliver(prop, message(p1, prop), 45);
    // With no sender the name and the owner must come out empty and zero instead of being read
    // through address 0.
    deliver(prop, message(0, prop), 44);
    wr32(prop + 0x114, 6);
    deliver(prop, message(p1, prop));
    wr32(prop + 0x114, 7);
    wr32(prop, kHeroClass);
    deliver(prop, message(p1, prop));
    wr32(prop, kWeaponClass);
    for (int i = 0; i < 200; i++) deliver(prop, message(p1, prop));
    EXPECT_TRUE(log.has(line));
    EXPECT_TRUE(log.has(" type 44 to " + hex_word(prop) + " '?' hp 55 from 00000000 '' owner 00000000 "));
    EXPECT_EQ(count_of(log.text(), "[PROPMSG]"), 200u);
}

// With value 1 the fourth equal message is dropped, so the two types give 3 + 3 = 6 lines. With
// value 2 type 5 is exempt from the limit and type 9 is not, which gives 4 + 3 = 7.
TEST_F(ScriptRouting, BossMessagesAreLoggedThreeTimesPerKey) {
    players(2);
    const uint32_t tentacle = named("TentacleA", 3);
    wr32(tentacle + 0x408, 6);
    wr32(p1 + 0x408, 2);
    for (const char* value : {"1", "2"}) {
        SCOPED_TRACE(value);
        // The counts per key outlive a round, so without this reset the second value would start
        // with its keys used up.
        script_routing_reset_for_tests();
        mk_setenv("MK_COOP_BOSSLOG", value);
        mk_env_reset_for_tests();
        LogLines log;
        for (int i = 0; i < 4; i++) deliver(actor, message(tentacle, p1));
        for (int i = 0; i < 4; i++) deliver(actor, message(tentacle, p1), 9);
        deliver(actor, message(p1, actor));  // no boss: no line
        EXPECT_EQ(count_of(log.text(), "[BOSSMSG] t 0 type 5 from TentacleA (state 6) to P1 (state 2)\n"),
                  value[0] == '2' ? 4u : 3u);
        EXPECT_EQ(count_of(log.text(), "[BOSSMSG] t 0 type 9 from "), 3u);
        EXPECT_EQ(count_of(log.text(), "[BOSSMSG]"), value[0] == '2' ? 7u : 6u);
    }
}

// Each of the four messages differs from the logged one in a single point: the tentacle's state,
// the type, or the sender. Just the type 5 message from player 1 during state 9 is written.
TEST_F(ScriptRouting, MessagesNearATentacleInState9AreLoggedWithTheirTime) {
    players(2);
    set_switch("MK_COOP_BOSSLOG", "3");
    const uint32_t tentacle = named("TentacleB", 3);
    // The tentacle is neither sender nor recipient, so the routing can find it only through the
    // character list.
    coop_chars[0] = actor;
    coop_chars[1] = tentacle;
    coop_nchars = 2;
    // The time in the line runs from coop_p2_t0, so setting it back by 1234 ms yields "t 1234".
    coop_p2_t0 = coop_now() - 1234;
    LogLines log;
    deliver(actor, message(p1, actor));  // its state is not 9 yet
    wr32(tentacle + 0x408, 9);
    deliver(actor, message(p1, actor));
    deliver(actor, message(p1, actor), 10);
    deliver(actor, message(enemy, actor));
    EXPECT_EQ(count_of(log.text(), "[BOSSMSG9]"), 1u);
    EXPECT_TRUE(log.has("[BOSSMSG9] t 1234 type 5 from P1 to ? (" + hex_word(actor) + " vt 001741C0)\n"));
}

// The first message writes the table at once; the second falls inside the waiting time and shows
// only in coop_bm_src, where index 0 is player 1 and index 1 the twin.
TEST_F(ScriptRouting, MessagesAreCountedBySenderAndRecipient) {
    players(2);
    set("MK_COOP_BMTGT");
    LogLines log;
    deliver(actor, message(p1, px[0]));
    deliver(actor, message(px[0], enemy));
    EXPECT_EQ(count_of(log.text(), "[BMTGT]"), 1u);
    EXPECT_TRUE(log.has("[BMTGT] type 5: from P1 to P1 0 twin 1 other 0 | from twin to P1 0 twin 0 other 0 | from "
                        "other to P1 0 twin 0 other 0\n"));
    EXPECT_EQ(coop_bm_src[0], 1u);
    EXPECT_EQ(coop_bm_src[1], 1u);
}

// Fixture for script events, which enter at the dispatch that ScriptRouting replaces with a fake.
// Here its real body runs and the calls it makes on the script state are faked instead.
class ScriptEvents : public ScriptRouting {
protected:
    // The body's calls on the script state, faked; what the first saw.
    std::vector<Seen> dispatch(uint32_t object, uint32_t kind) {
        std::vector<Seen> seen;
        FakeFn height(0x0009F210, 0), push_global(0x0009F420, 0), tag(0x0009F250, 0), report(0x000E3CA0, 0),
            set_top(0x0009F220, 0);
        // The recording sits in this call because it comes while the exchanged state and slot are
        // in force. Tests read seen[0], the first such call.
        height.returns_eax(0).body([&](const FakeCall&) { seen.push_back(now_seen()); });
        tag.returns_eax(0);  // no machine table: the body reports it and stops
        const GuestCallResult r = GuestCall(0x0009E9D0).args({object, kind, 0}).pops(0).result(Result::Eax).run();
        (void)r;
        return seen;
    }
    uint32_t machine[3] = {}, state[3] = {};
    // Gives slots 0 to 2 a machine and its own script state. The addresses stay in globals, so
    // each test that calls this clears coop_fm_x at its end, and no later object can be taken for
    // one of these machines.
    void machines() {
        for (int k = 0; k < 3; k++) {
            machine[k] = guest_ram(0x40);
            state[k] = guest_ram(0x40);
            coop_fm_x[k] = machine[k];
            coop_fm_lx[k] = state[k];
        }
    }
};

// State and slot are decided separately. Player 2's machine changes the state alone, as slot 0 is
// live already; a slot beyond the players or MK_COOP_FMNOSLOT keeps the slot but still changes the
// state. If the machine's state is in force already, neither changes.
TEST_F(ScriptEvents, AnExtraPlayersMachineRunsWithItsStateInItsSlot) {
    const uint32_t p1_state = guest_ram(0x40);
    struct Case {
        const char* name;
        int n;
        const char* sw;
        int k;
        uint32_t live_state_of;  // 3 player 1's state, else that machine's
        uint32_t state_seen_of;
        int slot;
    } cases[] = {
        {"player 3's machine", 3, nullptr, 1, 3, 1, 1},
        {"player 2's machine", 3, nullptr, 0, 3, 0, 0},
        {"a slot beyond the players", 2, nullptr, 1, 3, 1, 0},
        {"no slot switch", 4, "MK_COOP_FMNOSLOT", 2, 3, 2, 0},
        {"its own state already", 3, nullptr, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players(c.n);
        if (c.sw) set(c.sw);
        machines();
        const uint32_t live = c.live_state_of == 3 ? p1_state : state[c.live_state_of];
        wr32(kScriptState, live);
        // The kind has its upper half filled, so only its low part may count as event 3.
        const std::vector<Seen> seen = dispatch(machine[c.k], 0xFFFF0003u);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].state, state[c.state_seen_of]);
        EXPECT_EQ(seen[0].slot, c.slot);
        // The state that was live before must return, even in the row where it was the machine's
        // own.
        EXPECT_EQ(rd32(kScriptState), live);
        expect_back(0, p1);
        next_case(c.sw);
    }
    coop_fm_x[0] = coop_fm_x[1] = coop_fm_x[2] = 0;
}

// The actor is in no slot of coop_fm_x, so its event must keep player 1's state although other
// machines are registered.
TEST_F(ScriptEvents, OtherObjectsRunAsTheyAre) {
    players(3);
    machines();
    const uint32_t p1_state = guest_ram(0x40);
    wr32(kScriptState, p1_state);
    const std::vector<Seen> seen = dispatch(actor, 3);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].state, p1_state);
    EXPECT_EQ(seen[0].slot, 0);
    coop_fm_x[0] = coop_fm_x[1] = coop_fm_x[2] = 0;
}

TEST_F(ScriptEvents, TheShieldLineLabelsGuardedWords) {
    players(2);
    set("MK_COOP_SHIELDLOG");
    LogLines log;
    wr32(kScriptState, 0);  // no script: the body only notes the object
    // The object lies near the top of the address range, so the line must show '?' and zeros
    // rather than read its fields. The return address set here is what "from 123456" prints.
    GuestCall(0x0009E9D0).args({0xFFFFFFF0u, 24, 0}).ra(0x00123456).pops(0).result(Result::Eax).run();
    GuestCall(0x0009E9D0).args({actor, 7, 0}).pops(0).result(Result::Eax).run();
    EXPECT_TRUE(log.has("[SHEV] t 0 FFFFFFF0 '?' event 24 hp 0 +16C 00000000 player " + hex_word(p1) +
                        " from 123456\n"));
    EXPECT_EQ(count_of(log.text(), "[SHEV]"), 1u);
}

// Five lines in all: one pair line, then two lines of event counts at 10001 ms and two at 20002
// ms, again 10001 ms later. The event counts run on to 2 across reports. They stand under slot 0,
// the caller's, though player 3's machine runs in slot 1.
TEST_F(ScriptEvents, EventCountsAreReportedAfter10000Ms) {
    players(3);
    machines();
    set("MK_COOP_EVLOG9E");
    wr32(kScriptState, guest_ram(0x40));
    LogLines log;
    mk_game_ms = 10000;
    dispatch(machine[1], 3);  // not yet: 10000 ms are not more than 10000
    mk_game_ms = 10001;
    dispatch(actor, 4);
    mk_game_ms = 10002;
    dispatch(machine[1], 3);
    mk_game_ms = 20002;
    dispatch(actor, 4);
    // The game time is a global, so it goes back to 0 before the checks; otherwise a later test
    // would start at 20002 ms.
    mk_game_ms = 0;
    const std::string& t = log.text();
    EXPECT_EQ(count_of(t, "[EV9E] class 1: plain 1 depth 0 twin-ev 0 both 0\n"), 1u);
    EXPECT_EQ(count_of(t, "[EV9E] class 1: plain 2 depth 0 twin-ev 0 both 0\n"), 0u) << "the report reset the period";
    EXPECT_EQ(count_of(t, "[EV9E] class 1 slot 0: ev3:1\n"), 1u);
    EXPECT_EQ(count_of(t, "[EV9E] class 7 slot 0: ev4:1\n"), 1u);
    EXPECT_EQ(count_of(t, "[EV9E] class 1 slot 0: ev3:2\n"), 1u);
    EXPECT_EQ(count_of(t, "[EV9E] class 7 slot 0: ev4:2\n"), 1u);
    EXPECT_EQ(count_of(t, "[EV9E]"), 5u);
    coop_fm_x[0] = coop_fm_x[1] = coop_fm_x[2] = 0;
}

// The kind 7 event uses up one of the 600 places without a line, so of the 600 that follow 599 are
// written and the last is dropped.
TEST_F(ScriptEvents, ShieldLinesStopAt600AndSkipKind7) {
    players(2);
    set("MK_COOP_SHIELDLOG");
    const uint32_t shield = named("bigShield", 3);
    wr32(kScriptState, 0);  // no script: the body only notes the object
    LogLines log;
    GuestCall(0x0009E9D0).args({shield, 7, 0}).pops(0).result(Result::Eax).run();  // counted, not written
    for (int i = 0; i < 600; i++) GuestCall(0x0009E9D0).args({shield, 3, 0}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(count_of(log.text(), "[SHEV]"), 599u);
    EXPECT_TRUE(log.has("'bigShield' event 3 hp 100 +16C 00000000 player "));
}

// At 9900 ms the event is counted without a line; at 9901 the line shows it as plain 1 beside the
// second as twin-ev 1. The report of counts per event needs more than 10000 ms, so this is the
// only line.
TEST_F(ScriptEvents, ThePairLineComesOnlyAfter9900Ms) {
    players(3);
    machines();
    set("MK_COOP_EVLOG9E");
    wr32(kScriptState, guest_ram(0x40));
    LogLines log;
    mk_game_ms = 9900;
    dispatch(machine[0], 3);
    mk_game_ms = 9901;
    coop_twin_ev = 1;
    dispatch(machine[0], 70);  // a kind past 63 counts only in the pairs
    coop_twin_ev = 0;
    mk_game_ms = 0;
    EXPECT_EQ(count_of(log.text(), "[EV9E]"), 1u);
    EXPECT_TRUE(log.has("[EV9E] class 0: plain 1 depth 0 twin-ev 1 both 0\n"));
    coop_fm_x[0] = coop_fm_x[1] = coop_fm_x[2] = 0;
}

// Every override with words that point at nothing, under every log switch:
// each runs its body and follows no word outside guest memory.
TEST_F(ScriptEvents, WordsThatPointAtNothingAreNeverFollowed) {
    players(4);
    machines();
    for (const char* sw : {"MK_COOP_BMLOG3", "MK_COOP_PROPHITLOG", "MK_COOP_BMTGT", "MK_COOP_SHIELDLOG",
                           "MK_COOP_EVLOG9E"})
        mk_setenv(sw, "1");
    mk_env_reset_for_tests();
    const uint32_t words = guest_ram(8);
    for (const char* boss : {"1", "2", "3"}) {
        mk_setenv("MK_COOP_BOSSLOG", boss);
        mk_env_reset_for_tests();
        // The four values are null, an address just under the valid range, one far outside it, and
        // one so high that adding a field offset wraps round: 0xFFFFFFF0 + 0x408 is 0x3F8. A check
        // made after the addition would let the last one through.
        for (uint32_t bad : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
            SCOPED_TRACE(hex_word(bad));
            // A message word, and a message whose sender and recipient are bad.
            wr32(actor + kEventMask, 0);
            GuestCall(0x000922A0).ecx(actor).args({bad, bad}).pops(8).run();
            const uint32_t m = message(bad, bad);
            GuestCall(0x000922A0).ecx(actor).args({bad, m}).pops(8).run();
            wr32(rd32(enemy + 0x494) + 0x98, bad);
            GuestCall(0x000922A0).ecx(actor).args({kType, message(enemy, bad)}).pops(8).run();
            // Event sources whose twin and player 1 words are bad.
            const uint32_t source = guest_ram(0x200);
            wr32(px[0] + 0x3D0, bad);
            GuestCall(0x000265D0).ecx(source).args({bad, words, bad}).pops(12).run();
            // The twin and player 1 words are made bad just for these two calls and then restored,
            // because the next values and the check at the end of the round need the real
            // characters.
            const uint32_t twin = coop_twin, first = coop_first_char;
            coop_twin = coop_first_char = bad;
            GuestCall(0x000265D0).ecx(source).args({bad, words, bad}).pops(12).run();
            GuestCall(0x000922A0).ecx(actor).args({bad, message(bad, bad)}).pops(8).run();
            coop_twin = twin;
            coop_first_char = first;
            // A `this` below the valid range: the bodies read their own
            // fields through it as the game does (low guest memory, zero).
            GuestCall(0x000922A0).ecx(0xFFFF).args({bad, message(bad, bad)}).pops(8).run();
            GuestCall(0x000265D0).ecx(0xFFFF).args({bad, words, bad}).pops(12).run();
            // Script events with a bad object and kind (no script loaded).
            wr32(kScriptState, 0);
            GuestCall(0x0009E9D0).args({bad, bad, bad}).pops(0).result(Result::Eax).run();
            // Checked after each value, so a switch left half undone is reported under the word
            // that caused it.
            expect_back(0, p1);
        }
    }
    for (const char* sw : {"MK_COOP_BMLOG3", "MK_COOP_PROPHITLOG", "MK_COOP_BMTGT", "MK_COOP_SHIELDLOG",
                           "MK_COOP_EVLOG9E", "MK_COOP_BOSSLOG"})
        mk_setenv(sw, nullptr);
    // Dropping the variables is not enough; without this reset the switches read above could stay
    // in force for the next test.
    mk_env_reset_for_tests();
    coop_fm_x[0] = coop_fm_x[1] = coop_fm_x[2] = 0;
}

}  // namespace VAVODO_TEST_FILE
