// Aim per player: the aim context and the aim turning in the extra player's
// context, the targeting mask's hostility bit, the target pick without
// players and companions, its versus hostility, and their lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// The list and its count lie 0x340 bytes apart, so entry 208 of a longer list falls on the count
// word: 0x00411510 + 4 * 208 = 0x00411850.
constexpr uint32_t kAimList = 0x00411510, kAimCount = 0x00411850;
constexpr uint32_t kViewWord = 0x0043B164;  // the view record the pick reads
// Port p's buttons are the word at kPorts + 332 * p. The extra player of slot s uses port s + 1,
// so player 2 has port 1 and player 3 port 2.
constexpr uint32_t kPorts = 0x006B278C, kPortBytes = 332;
// The first three are byte offsets into a character; kNotAimer is a bit of his word at +0x49C.
// kRole holds a number and kHostility one bit per role, so role 3 is bit 0x8.
constexpr uint32_t kRole = 0x114, kHostility = 0x3A4, kBrain = 0x494, kNotAimer = 0x40000;

// Common ground of the fixtures below. players() must run before a member such as p2 is read,
// since they are 0 until it plants the characters. A table test calls players() at the start of
// each case and next_case() at its end, so that no cached switch or counter reaches the next case.
class AimPerPlayer : public CoopCombatTest {
protected:
    // Clone mode with `n` players, slot 0 live, player 1's words in the guest,
    // a companion and two enemies.
    void players(int n, int mode = 3) {
        // Slot 0 gets p2 and, from three players on, slot 1 gets p3. With two players p3 is still
        // planted but belongs to no slot.
        set_coop_mode(mode);
        set_players(n);
        // The last argument is the role: 1 for players 1 and 3, 2 for player 2 and the companion,
        // 3 for the enemies. Player 2 and the companion share a role, so a check of the role alone
        // cannot tell them apart.
        p1 = plant_character(1.5f, 2.5f, 1);
        p2 = plant_character(10.0f, 20.0f, 2);
        p3 = plant_character(21.5f, 2.5f, 1);
        companion = plant_character(5.0f, 5.0f, 2);
        e1 = plant_character(31.5f, 2.5f, 3);
        e2 = plant_character(41.5f, 2.5f, 3);
        coop_first_char = p1;
        // Player 1 starts as the game's player. The tests recognise a context by reading this word
        // from inside a fake callee.
        wr32(kPlayer, p1);
        wr32(kComponent, rd32(p1 + kBrain));
        wr32(kViewWord, guest_ram(0x100));
        take_by_hand(0, p2);
        if (n >= 3) take_by_hand(1, p3);
    }
    // The count is written last on purpose: with 300 entries the loop runs over the count word at
    // entry 208, and the later write is what leaves 300 there.
    static void aim_list(const std::vector<uint32_t>& actors) {
        for (size_t i = 0; i < actors.size(); i++) wr32(kAimList + 4 * static_cast<uint32_t>(i), actors[i]);
        wr32(kAimCount, static_cast<uint32_t>(actors.size()));
    }
    // The length comes from the caller and not from kAimCount, so the entries are compared in full
    // even if the count came back changed.
    static std::vector<uint32_t> aim_list_now(uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; i++) v.push_back(rd32(kAimList + 4 * i));
        return v;
    }
    static void versus(bool on) { set_versus_on(on ? 1 : 0); }
    // The next case of a table: its switch removed, every co-op static (the
    // per-player caches and budgets too) back to its start.
    void next_case(const char* off) {
        // Both steps are needed: a switch can be cached at its first read, so removing it without
        // the reset would leave the old value in force.
        if (off) set_switch(off, nullptr);
        coop_reset_for_tests();
    }
    // Everything a context leaves behind is undone.
    void expect_player1_back() const {
        // Fits tests that began with player 1, depth 0, an empty slot stack and slot 0 live. A
        // test that sets one of these by hand has to compare it itself.
        EXPECT_EQ(rd32(kPlayer), p1);
        EXPECT_EQ(coop_depth, 0u);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(coop_slot_cur, 0);
    }

public:  // named by the tables' member pointers
    // Public because a derived fixture may not form &AimPerPlayer::p2 from a protected member. The
    // tables need such pointers, as they are built before players() has given the characters their
    // addresses.
    uint32_t p1 = 0, p2 = 0, p3 = 0, companion = 0, e1 = 0, e2 = 0;
};

using Who = uint32_t AimPerPlayer::*;

// The lines of `text` that begin with `tag`.
std::string lines_of(const std::string& text, const std::string& tag) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A line keeps its newline; a last line without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        // compare() clamps at the end of the text, so a tail shorter than the tag does not match.
        if (text.compare(at, tag.size(), tag) == 0) out += text.substr(at, end - at);
        at = end;
    }
    return out;
}

// --- the aim context of one entry -------------------------------------------------

class AimContextEntry : public AimPerPlayer {
protected:
    // The body's first callee: the context reset, with the game's player then.
    GuestCallResult entry(uint32_t index) {
        // The context has been left again when run() returns, so a test learns who the player was
        // from `seen`, not from kPlayer afterwards.
        return GuestCall(0x00059EE0).ecx(kAimList).args({index}).pops(4).result(Result::None).run();
    }
    std::unique_ptr<FakeFn> reset;
    std::vector<uint32_t> seen;
    void SetUp() override {
        AimPerPlayer::SetUp();
        reset = std::make_unique<FakeFn>(0x000579A0, 0);
        // Besides recording the player, this leaves a known eax, which shows whether leaving the
        // context spoils the body's result.
        reset->body([this](const FakeCall&) {
            seen.push_back(rd32(kPlayer));
            g_eax = 0x5EE05EE0;
        });
    }
};

// Each case puts an actor into the list, runs his entry and compares the player seen by the reset
// with `expected`. Whichever road is taken, the slot stack and the live slot must be as they were.
TEST_F(AimContextEntry, TheExtraPlayersEntryRunsInHisContextAndEveryOtherInTheLiveOne) {
    struct Case {
        const char* name;
        int players, mode;
        Who actor;
        uint32_t index;
        // `vs` and `context_live` each have to keep player 1 in place. With `refused` the body
        // sees player 2 although no context is entered, and he must still be the game's player
        // afterwards.
        bool vs, context_live, refused;
        const char* off;
        Who expected;  // the game's player while the body runs
    };
    const Case cases[] = {
        {"player 2's entry", 2, 3, &AimPerPlayer::p2, 3, false, false, false, nullptr, &AimPerPlayer::p2},
        {"the last entry", 2, 3, &AimPerPlayer::p2, 191, false, false, false, nullptr, &AimPerPlayer::p2},
        {"past the list: no actor", 2, 3, &AimPerPlayer::p2, 192, false, false, false, nullptr, &AimPerPlayer::p1},
        {"player 1's entry", 2, 3, &AimPerPlayer::p1, 3, false, false, false, nullptr, &AimPerPlayer::p1},
        {"an enemy's entry", 2, 3, &AimPerPlayer::e1, 3, false, false, false, nullptr, &AimPerPlayer::p1},
        {"player 3's entry: his slot", 3, 3, &AimPerPlayer::p3, 3, false, false, false, nullptr, &AimPerPlayer::p3},
        {"not clone mode", 2, 1, &AimPerPlayer::p2, 3, false, false, false, nullptr, &AimPerPlayer::p1},
        {"versus", 2, 3, &AimPerPlayer::p2, 3, true, false, false, nullptr, &AimPerPlayer::p1},
        {"the switch", 2, 3, &AimPerPlayer::p2, 3, false, false, false, "MK_COOP_NOP2AIMCTX", &AimPerPlayer::p1},
        {"a context live", 2, 3, &AimPerPlayer::p2, 3, false, true, false, nullptr, &AimPerPlayer::p1},
        {"the entry refused", 2, 3, &AimPerPlayer::p2, 3, false, false, true, nullptr, &AimPerPlayer::p2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players(c.players, c.mode);
        versus(c.vs);
        if (c.off) set_switch(c.off, "1");
        const uint32_t actor = this->*c.actor;
        // Index 191 is the last one that counts. For 192 the word really holds player 2, so the
        // bound on the index, not an empty word, is what keeps player 1.
        wr32(kAimList + 4 * c.index, actor);  // 192: the word past the list
        wr32(actor + 0x49C, kNotAimer | 0x11);  // the body stops after the reset
        if (c.refused) wr32(kPlayer, p2);  // already the game's player: no entry
        coop_depth = c.context_live ? 1 : 0;
        seen.clear();
        const GuestCallResult r = entry(c.index);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], this->*c.expected);
        EXPECT_EQ(r.eax, 0x5EE05EE0u) << "the body's eax kept";
        // Compared before the depth is cleared by hand: a context that was already live must be
        // neither left nor entered a second time.
        EXPECT_EQ(coop_depth, c.context_live ? 1u : 0u);
        coop_depth = 0;
        EXPECT_EQ(rd32(kPlayer), c.refused ? p2 : p1);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(coop_slot_cur, 0) << "the slot made live for the entry given back";
        next_case(c.off);
    }
}

// A full slot stack takes no marker, and the leave then pops none of the
// markers below it (the top one would make slot 1 live).
TEST_F(AimContextEntry, AFullSlotStackKeepsItsMarkers) {
    // With three players slot 1 is in use, and a marker popped by mistake would show as a live
    // slot of 1 instead of 0.
    players(3);
    wr32(kAimList + 4 * 5, p2);
    wr32(p2 + 0x49C, kNotAimer);
    for (int i = 0; i < 8; i++) coop_slot_push(1);
    entry(5);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], p2);
    EXPECT_EQ(coop_slot_sp, 8);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(rd32(kPlayer), p1);
    // Emptied by hand, since popping the markers would make slot 1 live.
    coop_slot_sp = 0;
}

// --- the targeting mask -----------------------------------------------------------

class TargetingMaskBit : public AimPerPlayer {
protected:
    // The body's short road: the player-only mode scores 1 or 0 and writes
    // 1 to the aim word; a refused candidate gets 0 there.
    void SetUp() override {
        AimPerPlayer::SetUp();
        point = std::make_unique<FakeFn>(0, 0);
        // Called on the candidate through his vtable while he is being judged, so ecx is the
        // candidate and his hostility word can be read as the body sees it.
        point->body([this](const FakeCall& c) {
            during.push_back(rd32(c.ecx + kHostility));
            g_eax = c.ecx + 0xF0;
        });
    }
    // Runs the mask for one pair and takes the aim word as the answer. Six arguments make the 24
    // bytes popped, and the score comes back on the x87 stack, hence Result::X87.
    bool foe(uint32_t actor, uint32_t candidate) {
        FakeVtable(rd32(candidate)).slot(0x24, *point);
        wr32(kAimList + 0x458, 0x800);
        const uint32_t out = guest_ram(0x40);
        // Prefilled with a nonzero value, so a 0 read afterwards must have been written during the
        // call.
        wr32(out + 4, 0xFFFFFFFF);
        GuestCall(0x000599C0)
            .ecx(kAimList)
            .args({actor, candidate, out, out + 4, out + 8, out + 24})
            .pops(24)
            .result(Result::X87)
            .run();
        return rd32(out + 4) != 0;
    }
    std::unique_ptr<FakeFn> point;
    std::vector<uint32_t> during;
};

// Player 2 has role 2, so an enemy with 0x2 alone would be refused. The word has to read 0x6
// during the call, which accepts him, and 0x2 again after it.
TEST_F(TargetingMaskBit, AnEnemyHostileToRoleOneIsAFoeOfAnExtraPlayerOnlyForHisMask) {
    struct Case {
        const char* name;
        int players, mode;
        Who actor;
        uint32_t role, word;
        bool vs;
        const char* off;
        // True where bit 0x4 is added for the call. False covers refused candidates as well as
        // those accepted by their own bits.
        bool widened;
    };
    // The extra players' characters have role 2 here: the body takes bit 0x4.
    const Case cases[] = {
        {"0x2 alone", 2, 3, &AimPerPlayer::p2, 3, 0x2, false, nullptr, true},
        {"0x2 among other bits", 2, 3, &AimPerPlayer::p2, 3, 0xFFFFFFFB, false, nullptr, true},
        {"0x4 alone: a foe already", 2, 3, &AimPerPlayer::p2, 3, 0x4, false, nullptr, false},
        {"0x2 and 0x4", 2, 3, &AimPerPlayer::p2, 3, 0x6, false, nullptr, false},
        {"neither", 2, 3, &AimPerPlayer::p2, 3, 0xFFFFFFF9, false, nullptr, false},
        {"a companion candidate", 2, 3, &AimPerPlayer::p2, 2, 0x2, false, nullptr, false},
        {"player 3 not live", 3, 3, &AimPerPlayer::p3, 3, 0x2, false, nullptr, true},
        {"player 1's mask", 2, 3, &AimPerPlayer::p1, 3, 0x2, false, nullptr, false},
        {"a companion's mask", 2, 3, &AimPerPlayer::companion, 3, 0x2, false, nullptr, false},
        {"versus", 2, 3, &AimPerPlayer::p2, 3, 0x2, true, nullptr, false},
        {"not clone mode", 2, 1, &AimPerPlayer::p2, 3, 0x2, false, nullptr, false},
        {"the switch", 2, 3, &AimPerPlayer::p2, 3, 0x2, false, "MK_COOP_NOP2MASK", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players(c.players, c.mode);
        versus(c.vs);
        if (c.off) set_switch(c.off, "1");
        // Player 3 is planted with role 1, for which 0x2 already accepts; role 2 makes his case
        // depend on the added bit.
        wr32(p3 + kRole, 2);
        wr32(e1 + kRole, c.role);
        wr32(e1 + kHostility, c.word);
        during.clear();
        const bool accepted = foe(this->*c.actor, e1);
        const uint32_t actor_role = rd32(this->*c.actor + kRole);
        // Without widening, the word itself decides: for player 1 (0x2 >> 1) & 1 = 1 accepts, for
        // the companion (0x2 >> 2) & 1 = 0 refuses.
        EXPECT_EQ(accepted, c.widened || ((c.word >> actor_role) & 1) != 0);
        if (accepted) {
            ASSERT_EQ(during.size(), 1u);
            EXPECT_EQ(during[0], c.widened ? (c.word | 0x4) : c.word);
        }
        EXPECT_EQ(rd32(e1 + kHostility), c.word) << "the old word back";
        next_case(c.off);
    }
}

TEST_F(TargetingMaskBit, TheSwitchIsReadOncePerPlayer) {
    players(2);
    // The word lacks player 2's own bit 0x4, so foe() is true just while the bit is being added,
    // and its result shows whether the switch is in force.
    wr32(e1 + kHostility, 0x2);
    EXPECT_TRUE(foe(p2, e1));
    mk_setenv("MK_COOP_NOP2MASK", "1");
    // Drops the cached environment, so the next true result comes from what slot 0 kept and not
    // from an old environment value.
    mk_env_reset_for_tests();
    EXPECT_TRUE(foe(p2, e1)) << "slot 0 keeps what it read";
    coop_slot_set(1);
    // players(2) filled slot 0 alone; slot 1 gets its extra player by hand, after it is made live.
    coop_p2 = p2;
    EXPECT_FALSE(foe(p2, e1)) << "slot 1 reads it now";
    mk_setenv("MK_COOP_NOP2MASK", nullptr);
    mk_env_reset_for_tests();
    // Cleared while slot 1 is still live, because coop_p2 goes with the live slot.
    coop_p2 = 0;
    coop_slot_set(0);
}

// --- the target pick --------------------------------------------------------------

class TargetPick : public AimPerPlayer {
protected:
    void SetUp() override {
        AimPerPlayer::SetUp();
        mask = std::make_unique<FakeFn>(0x000599C0, 24);
        // Replaces the routine that foe() calls, so candidates are recorded without being judged.
        // Counted from 0, arg(1) is the candidate and arg(3) the aim word; the 0.0 is the score
        // the caller takes off the x87 stack.
        mask->body([this](const FakeCall& c) {
            offered.push_back(c.arg(1));
            player_then = rd32(kPlayer);
            wr32(c.arg(3), 0);  // no aim word: nothing picked
            vavodo_fpush(0.0);
        });
    }
    void pick(uint32_t picker) {
        // Cleared so that it holds the latest pick's candidates. player_then is not cleared and
        // keeps its old value if the mask is not called.
        offered.clear();
        GuestCall(0x0005A150).ecx(kAimList).args({picker}).pops(4).result(Result::None).run();
    }
    // The list with both players, the companion, both enemies and two
    // entries that are no objects.
    std::vector<uint32_t> crowd() const { return {p1, companion, e1, p2, 0, e2, 0xFFFF}; }
    std::unique_ptr<FakeFn> mask;
    std::vector<uint32_t> offered;
    uint32_t player_then = 0;
};

TEST_F(TargetPick, NeitherPlayerIsOfferedTheOtherPlayerOrACompanionAndTheListComesBackWhole) {
    struct Case {
        const char* name;
        int mode;
        Who picker;
        bool vs, no_p2;
        const char* allies;
        // Whether allies other than the picker are withheld from the mask.
        bool left_out;
    };
    const Case cases[] = {
        {"player 1 picks", 3, &AimPerPlayer::p1, false, false, nullptr, true},
        {"player 2 picks", 3, &AimPerPlayer::p2, false, false, nullptr, true},
        {"an enemy picks", 3, &AimPerPlayer::e1, false, false, nullptr, true},
        {"allies allowed", 3, &AimPerPlayer::p1, false, false, "MK_COOP_AIMALLIES", false},
        {"versus", 3, &AimPerPlayer::p1, true, false, nullptr, false},
        {"not clone mode", 1, &AimPerPlayer::p1, false, false, nullptr, false},
        {"no extra player", 3, &AimPerPlayer::p1, false, true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players(2, c.mode);
        versus(c.vs);
        if (c.allies) set_switch(c.allies, "1");
        if (c.no_p2) coop_p2 = 0;
        const std::vector<uint32_t> list = crowd();
        aim_list(list);
        const uint32_t picker = this->*c.picker;
        pick(picker);
        std::vector<uint32_t> expected;
        for (uint32_t a : list) {
            const bool ally = a == p1 || a == p2 || a == companion;
            // The picker stays in his own list, and 0 and 0xFFFF are offered as they are. Player 1
            // gets five of the seven: p1, e1, 0, e2, 0xFFFF. An enemy gets four, as both players
            // and the companion go.
            if (!c.left_out || !ally || a == picker) expected.push_back(a);
        }
        EXPECT_EQ(offered, expected);
        // Leaving out lasts for the pick alone: entries, their order and the count must all be
        // back afterwards.
        EXPECT_EQ(aim_list_now(static_cast<uint32_t>(list.size())), list);
        EXPECT_EQ(rd32(kAimCount), list.size());
        next_case(c.allies);
    }
}

TEST_F(TargetPick, AListOfMoreThan192IsPickedFromUnchanged) {
    for (uint32_t n : {192u, 193u}) {
        SCOPED_TRACE(n);
        players(2);
        std::vector<uint32_t> list(n, e1);
        list[1] = companion;
        list[n - 1] = p2;
        aim_list(list);
        pick(p1);
        // With 192 entries the companion and player 2 are left out and 190 are offered; with 193
        // all are offered, allies included.
        EXPECT_EQ(offered.size(), n == 192 ? n - 2 : n);
        EXPECT_EQ(aim_list_now(n), list);
        EXPECT_EQ(rd32(kAimCount), n);
        next_case(nullptr);
    }
}

TEST_F(TargetPick, TheTwinPicksInHisContextWithTheLineOnce) {
    players(2);
    aim_list(crowd());
    LogLines log;
    pick(p2);
    EXPECT_EQ(player_then, p2);
    expect_player1_back();
    pick(p2);
    EXPECT_EQ(player_then, p2);
    pick(p1);
    EXPECT_EQ(player_then, p1);
    expect_player1_back();
    EXPECT_EQ(count_of(log.text(), "[COOPAIM] player 2's aim target picked in his context (his stick and heading)\n"),
              1u);
}

TEST_F(TargetPick, AFullSlotStackKeepsItsMarkers) {
    players(3);
    aim_list(crowd());
    // Eight markers leave no room for another, yet player 2's context must still be entered for
    // his pick.
    for (int i = 0; i < 8; i++) coop_slot_push(1);
    pick(p2);
    EXPECT_EQ(player_then, p2);
    EXPECT_EQ(coop_slot_sp, 8);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(rd32(kPlayer), p1);
    coop_slot_sp = 0;
}

TEST_F(TargetPick, TheTwinPicksInTheLiveContextWhileOneIsLive) {
    players(2);
    aim_list(crowd());
    // The pick must leave a live context alone and run with its player. The later pick at depth 0
    // shows that this outcome is not remembered.
    coop_depth = 1;
    pick(p2);
    EXPECT_EQ(player_then, p1);
    EXPECT_EQ(coop_depth, 1u);
    coop_depth = 0;
    pick(p2);
    EXPECT_EQ(player_then, p2) << "the switch was read unset";
    expect_player1_back();
}

TEST_F(TargetPick, TheSwitchKeepsTheTwinsPickInTheLiveContext) {
    players(2);
    aim_list(crowd());
    set_switch("MK_COOP_NOP2AIMCTX", "1");
    pick(p2);
    EXPECT_EQ(player_then, p1);
    expect_player1_back();
}

TEST_F(TargetPick, InVersusEachHeroGainsTheOtherHerosRoleBitAtHisFirstPick) {
    players(2);
    versus(true);
    // Role 4 is bit 1 << 4 = 0x10, so player 1's mask goes from 0x8 to 0x18. Player 1's role 1 is
    // bit 0x2, so player 2's goes from 0x100 to 0x102.
    wr32(p2 + kRole, 4);
    wr32(p1 + kHostility, 0x8);
    wr32(p2 + kHostility, 0x100);
    aim_list(crowd());
    set_switch("MK_VS_AIMLOG", "1");
    LogLines log;
    pick(p1);
    EXPECT_EQ(rd32(p1 + kHostility), 0x18u);
    pick(p2);
    EXPECT_EQ(rd32(p2 + kHostility), 0x102u);
    // A second round must leave both masks as they are.
    pick(p1);
    pick(p2);
    EXPECT_EQ(rd32(p1 + kHostility), 0x18u);
    EXPECT_EQ(rd32(p2 + kHostility), 0x102u);
    // Four picks give one line, because the count behind it is shared by both heroes: player 2's
    // first pick is the second overall. The mask is printed with the new bit already in it.
    EXPECT_EQ(lines_of(log.text(), "[VSAIM]"),
              "[VSAIM] P1 picks: arbitration 00411510, 7 candidates, the other hero among them; mask 00000018, "
              "other's role 4\n");
}

TEST_F(TargetPick, TheVersusLineComesOnTheFirstAndEvery300thPick) {
    players(2);
    versus(true);
    aim_list({e1, e2});
    set_switch("MK_VS_AIMLOG", "1");
    LogLines log;
    // Picks 1 and 301 write the line, which makes two copies. The mask 00000002 is player 1's role
    // bit.
    for (int i = 0; i < 301; i++) pick(p2);
    const std::string line =
        "[VSAIM] P2 picks: arbitration 00411510, 2 candidates, the other hero NOT among them; mask 00000002, "
        "other's role 1\n";
    EXPECT_EQ(lines_of(log.text(), "[VSAIM]"), line + line);
}

TEST_F(TargetPick, TheVersusLineLooksAt256EntriesAtMost) {
    // Index 255 is the 256th entry and the last one looked at. At index 256 player 2 is in the
    // list but is reported as not among them.
    for (uint32_t at : {255u, 256u}) {
        SCOPED_TRACE(at);
        players(2);
        versus(true);
        std::vector<uint32_t> list(300, e1);
        list[at] = p2;
        aim_list(list);
        set_switch("MK_VS_AIMLOG", "1");
        LogLines log;
        pick(p1);
        EXPECT_NE(log.text().find(at == 255 ? "the other hero among them" : "the other hero NOT among them"),
                  std::string::npos)
            << log.text();
        next_case(nullptr);
    }
}

TEST_F(TargetPick, TheAllyLineAtMostOncePerSecond) {
    players(2);
    aim_list(crowd());
    // The line prints this word of the picker's brain as his lock. Player 2's is left at 0, so the
    // two expected lines differ there too.
    wr32(rd32(p1 + kBrain) + 0x98, e2);
    set_switch("MK_COOP_AIMALLYLOG", "1");
    LogLines log;
    pick(p1);
    // The first pick logs at 0 ms; the one at 999 ms is silent; the one at 1000 ms logs again,
    // though by the other player. The limit therefore counts from the last line written, whoever
    // picks.
    advance_ms(999);
    pick(p1);
    advance_ms(1);
    pick(p2);
    aim_list({e1, e2});
    advance_ms(5000);
    pick(p1);  // nothing left out: no line
    char first[120], second[120];
    std::snprintf(first, sizeof first, "[COOPAIM] P1's pick: 2 of 7 left out (allies), lock now %08X\n", e2);
    std::snprintf(second, sizeof second, "[COOPAIM] P2's pick: 2 of 7 left out (allies), lock now 00000000\n");
    // The capital P in the tag keeps out the "[COOPAIM] player 2's aim target" line, which player
    // 2's pick can also write.
    EXPECT_EQ(lines_of(log.text(), "[COOPAIM] P"), std::string(first) + second);
}

// --- the aim turning --------------------------------------------------------------

class AimTurning : public AimPerPlayer {
protected:
    void SetUp() override {
        AimPerPlayer::SetUp();
        turn = std::make_unique<FakeFn>(0x000C7AD0, 0);
        stop = std::make_unique<FakeFn>(0x000C78B0, 4);
        // Notes the player and ecx at the body's first call, then returns a turn time of 0.5 on
        // the x87 stack.
        turn->body([this](const FakeCall& c) {
            player_then = rd32(kPlayer);
            ecx_then = c.ecx;
            vavodo_fpush(0.5);
        });
        // The stop test's answer is also the eax that turning() gets back, so this value shows
        // whether leaving the context preserves it.
        stop->returns_eax(0x1710C171);
    }
    GuestCallResult turning(uint32_t attacker) {
        const uint32_t record = guest_ram(0x20);
        // The attacker is read from the record at +8; the other words play no part in these cases.
        wr32(record + 8, attacker);
        return GuestCall(0x000C1710).ecx(kHandler).args({record}).pops(4).result(Result::None).run();
    }
    static constexpr uint32_t kHandler = 0x02345670;
    // The body's two first callees: the turn time, then the record's stop test.
    std::unique_ptr<FakeFn> turn, stop;
    uint32_t player_then = 0, ecx_then = 0;
};

// The context is entered for an extra player whose own port has bit 0x4000 set. Every case also
// checks that ecx reaches the body unchanged, since it passes through the same entry.
TEST_F(AimTurning, HisTurningRunsInHisContextOnlyWhileHisAimButtonIsHeld) {
    struct Case {
        const char* name;
        int players, mode, slot;
        Who attacker;
        uint32_t buttons;
        bool vs, context_live;
        const char* off;
        // True where the body must see the attacker as the game's player; otherwise it must see
        // player 1.
        bool own;
    };
    const Case cases[] = {
        {"aim held", 2, 3, 0, &AimPerPlayer::p2, 0x4000, false, false, nullptr, true},
        {"aim among other buttons", 2, 3, 0, &AimPerPlayer::p2, 0xFFFFFFFF, false, false, nullptr, true},
        {"every other button", 2, 3, 0, &AimPerPlayer::p2, 0xFFFFBFFF, false, false, nullptr, false},
        {"player 3's port", 3, 3, 1, &AimPerPlayer::p3, 0x4000, false, false, nullptr, true},
        {"player 1 attacks", 2, 3, 0, &AimPerPlayer::p1, 0x4000, false, false, nullptr, false},
        {"versus", 2, 3, 0, &AimPerPlayer::p2, 0x4000, true, false, nullptr, false},
        {"not clone mode", 2, 1, 0, &AimPerPlayer::p2, 0x4000, false, false, nullptr, false},
        {"a context live", 2, 3, 0, &AimPerPlayer::p2, 0x4000, false, true, nullptr, false},
        {"the switch", 2, 3, 0, &AimPerPlayer::p2, 0x4000, false, false, "MK_COOP_NOP2AIMTURN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players(c.players, c.mode);
        versus(c.vs);
        if (c.off) set_switch(c.off, "1");
        // The live slot decides which port counts: slot 0 port 1, slot 1 port 2. The other three
        // get the same buttons with the aim bit flipped, for example 0xFFFFBFFF against
        // 0xFFFFFFFF, so reading a wrong port would give the opposite answer.
        coop_slot_set(c.slot);
        // Only the live player's own port holds the buttons.
        for (uint32_t p = 0; p < 4; p++)
            wr32(kPorts + kPortBytes * p, p == static_cast<uint32_t>(c.slot) + 1 ? c.buttons : 0x4000u ^ c.buttons);
        coop_depth = c.context_live ? 1 : 0;
        const GuestCallResult r = turning(this->*c.attacker);
        EXPECT_EQ(player_then, c.own ? this->*c.attacker : p1);
        EXPECT_EQ(ecx_then, kHandler);
        EXPECT_EQ(r.eax, 0x1710C171u) << "the body's eax kept";
        EXPECT_EQ(coop_depth, c.context_live ? 1u : 0u);
        coop_depth = 0;
        EXPECT_EQ(rd32(kPlayer), p1);
        EXPECT_EQ(coop_slot_sp, 0);
        // The slot must still be the one the case began with, which is 1 for player 3.
        EXPECT_EQ(coop_slot_cur, c.slot);
        coop_slot_set(0);
        next_case(c.off);
    }
}

TEST_F(AimTurning, ARecordThatIsNoObjectHasNoAttacker) {
    players(2);
    // Player 2's aim button is held, so the record alone is what keeps the turning in player 1's
    // context.
    wr32(kPorts + kPortBytes, 0x4000);
    GuestCall(0x000C1710).ecx(kHandler).args({0x0000FFF0}).pops(4).result(Result::None).run();
    EXPECT_EQ(player_then, p1);
}

}  // namespace VAVODO_TEST_FILE
