// The per-player character overrides: the component update once per player,
// the versus guard break of the input events, an event sent from host code,
// the actor registration's lists, and the difficulty the game is told.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_character.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_queries.h"
#include "mods/menus/front_end.h"
#include "mods/versus/vs_state.h"
#include "runtime/clock.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Guest address of the sound call that the guard tests replace with a fake. It is read with ten
// argument words, of which words 3 and 4 carry the x and y the sound is played at.
constexpr uint32_t kPositionalSound = 0x000C3B90;

// What the game's component update saw at each run: the guest player and
// component words and the live slot.
struct UpdateSeen {
    uint32_t player, component;
    // The host's live slot and context depth, copied at the moment of the call, because both are
    // back at zero by the time a test can look at them.
    int slot, depth;
};

// One report of the hook probe. The list in hooked() is static so that a probe lambda without
// captures can reach it; it therefore keeps its entries until a test clears it.
struct Hooked {
    int post;
    uint32_t self, fn;
};
std::vector<Hooked>& hooked() {
    static std::vector<Hooked> list;
    return list;
}

// Fixture for the character overrides. It replaces the first function that the game's component
// update calls, which lets a test see whose words are live at each run without needing the rest of
// the update.
class CoopCharacter : public CoopTest {
protected:
    // A hero with his component words as the game keeps them.
    uint32_t hero(float x) { return plant_character(x, 2.0f, 1); }
    // The game's update through its first call: what it saw, then an empty
    // object list so that it ends there.
    void watch_update() {
        lists_ = std::make_unique<FakeFn>(0x00019970, 4);
        lists_->body([this](const FakeCall& c) {
            // The guest words have to be read here, inside the call: the override changes them for
            // each player and puts player 1's back before it returns.
            updates_.push_back({rd32(kPlayer), rd32(kComponent), coop_slot_cur, coop_depth});
            wr32(c.ecx + 4, 0);
        });
    }
    // The 64-bit mask of raised input events in the input object at +0x3D8, one bit for each event
    // number: event 18 shows as 1 << 18.
    static uint64_t raised(uint32_t c) { return rd64(c + 0x3D8 + 0x08); }
    std::unique_ptr<FakeFn> lists_;  // made after the fixture's set-up, which drops test overrides
    std::vector<UpdateSeen> updates_;
};

// One guest call for player 1 has to give four updates, one for each player with that player's
// words live, and then leave the guest words, the slot and the depth as they were.
TEST_F(CoopCharacter, ComponentUpdateRunsForEveryPlayerInHisContext) {
    set_switch("MK_COOP", "clone");
    set_switch("MK_COOP_PLAYERS", "4");
    const uint32_t p[4] = {hero(1), hero(2), hero(3), hero(4)};
    coop_first_char = p[0];
    wr32(kPlayer, p[0]);
    wr32(kComponent, rd32(p[0] + 0x494));
    // Slots hold the extra players only, so slot 0 takes player 2 and slot 2 takes player 4.
    for (int s = 0; s < 3; s++) take_by_hand(s, p[s + 1]);
    watch_update();
    hooked().clear();
    coop_hook_probe = [](int post, uint32_t self, uint32_t fn) { hooked().push_back({post, self, fn}); };
    GuestCall(0x00054E70).ecx(rd32(p[0] + 0x494)).pops(0).run();
    // The probe is taken off before the first assertion, since a failing ASSERT returns from the
    // test and would leave it set for the next one.
    coop_hook_probe = nullptr;
    // Two reports for four updates: the runs for the extra players do not pass through the hooks.
    ASSERT_EQ(hooked().size(), 2u) << "the hooks around player 1's run only";
    EXPECT_EQ(hooked()[0].self, p[0]);
    EXPECT_EQ(hooked()[0].fn, 0x00054E70u);
    ASSERT_EQ(updates_.size(), 4u);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(updates_[i].player, p[i]);
        EXPECT_EQ(updates_[i].component, rd32(p[i] + 0x494));
        // The low bit of the depth tells whether an extra player's context is live: clear for
        // player 1's own run, set for the other three.
        EXPECT_EQ(updates_[i].depth & 1, i == 0 ? 0 : 1);
        if (i > 0) {
            EXPECT_EQ(updates_[i].slot, i - 1);
        }
    }
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_depth, 0);
    EXPECT_EQ(rd32(kPlayer), p[0]);
    EXPECT_EQ(rd32(kComponent), rd32(p[0] + 0x494));
}

TEST_F(CoopCharacter, ComponentUpdateInsideAContextRunsOnceForIt) {
    set_switch("MK_COOP", "clone");
    set_switch("MK_COOP_PLAYERS", "4");
    const uint32_t p1 = hero(1), p2 = hero(2), p3 = hero(3);
    coop_first_char = p1;
    take_by_hand(0, p2);
    take_by_hand(1, p3);
    // Player 2's own step: his bytes are live.
    wr32(kPlayer, p2);
    wr32(kComponent, rd32(p2 + 0x494));
    // The depth and the two guest words are set by hand to stand for an entered context, so the
    // override has to run the update once for player 2 and not start the round over all players
    // again.
    coop_depth = 1;
    watch_update();
    GuestCall(0x00054E70).ecx(rd32(p2 + 0x494)).pops(0).run();
    ASSERT_EQ(updates_.size(), 1u);
    EXPECT_EQ(updates_[0].player, p2);
    EXPECT_EQ(coop_slot_cur, 0);
    // No leave belongs to a depth set by hand, so it is put back by hand too.
    coop_depth = 0;
}

// Player 2 moves 0.5 in each update, which adds 0.25 to the sum of squares; after 120 updates the
// sum is 30 and his x has gone from 2 to 62. These steps are exact in binary, so the values can be
// compared for equality.
TEST_F(CoopCharacter, ExtraPlayersStepsAreSummedOver120Updates) {
    set_switch("MK_COOP", "clone");
    const uint32_t p1 = hero(1), p2 = hero(2);
    coop_first_char = p1;
    wr32(kPlayer, p1);
    wr32(kComponent, rd32(p1 + 0x494));
    take_by_hand(0, p2);
    lists_ = std::make_unique<FakeFn>(0x00019970, 4);
    lists_->body([&](const FakeCall& c) {
        // The same fake runs for both players; the test on the player word moves player 2 in his
        // own run only.
        if (rd32(kPlayer) == p2) wrf(p2 + 0xF0, rdf(p2 + 0xF0) + 0.5f);  // his step
        wr32(c.ecx + 4, 0);
    });
    {
        LogLines early;
        // After 119 updates the sum stands at 29.75 and nothing may be logged yet; the 120th call,
        // under its own log capture, brings the line.
        for (int i = 0; i < 119; i++) GuestCall(0x00054E70).ecx(rd32(p1 + 0x494)).pops(0).run();
        EXPECT_EQ(early.text().find("P2 component update"), std::string::npos);
    }
    LogLines log;
    GuestCall(0x00054E70).ecx(rd32(p1 + 0x494)).pops(0).run();
    EXPECT_TRUE(log.has("[COOP2]          P2 component update: sum of squared steps over 120 calls 30.0000\n"))
        << log.text();
    EXPECT_EQ(rdf(p2 + 0xF0), 62.0f);
}

// Four blocks 1 s apart each raise event 18 and count up. The fifth raises event 5 in its place,
// logs the break, stamps the time and sets the count back to 0.
TEST_F(CoopCharacter, FifthBlockInARowBreaksTheGuard) {
    set_versus_on(1);
    FakeFn clang(kPositionalSound, 0);  // the parry sound, played through the game
    clang.args(10);
    const uint32_t p1 = hero(1);
    coop_first_char = p1;
    wr32(kPlayer, p1);
    const auto block = [&]() {
        // The mask is cleared before each block, so that what is read afterwards comes from this
        // event alone; else bit 18 of an earlier block would stand beside bit 5.
        wr64(p1 + 0x3D8 + 0x08, 0);
        coop_hero_state(p1, 18);
    };
    for (int i = 0; i < 4; i++) {
        block();
        EXPECT_EQ(raised(p1), uint64_t{1} << 18) << "block " << i + 1;
        now() += 1000;
    }
    EXPECT_EQ(vs_guard_n[0], 4);
    // The earlier blocks may have sounded as well, so the fifth is measured against the count
    // taken just before it.
    const size_t clangs = clang.count();
    LogLines log;
    block();
    EXPECT_EQ(raised(p1), uint64_t{1} << 5) << "the fifth staggers";
    EXPECT_TRUE(log.has("[VS] P1's guard broken (5 blocks in a row)\n")) << log.text();
    EXPECT_EQ(vs_guard_n[0], 0);
    // The low bit is forced on so that a stamp cannot be zero, whatever the clock says; the value
    // may thus be 1 ms late.
    EXPECT_EQ(vs_guard_broke[0], coop_now() | 1);
    EXPECT_EQ(clang.count(), clangs + 1);
    // Two blocks, then one 4 s later: the count starts again.
    now() += 1000;
    block();
    now() += 1000;
    block();
    EXPECT_EQ(vs_guard_n[0], 2);
    now() += 4000;
    block();
    // A gap of 1 s carried the count from 1 to 2, but the gap of 4 s makes this block the first of
    // a new row.
    EXPECT_EQ(vs_guard_n[0], 1);
    // Without versus, no count.
    set_versus_on(0);
    block();
    // With versus off the block neither adds to the count nor clears it, so the 1 from before
    // stays.
    EXPECT_EQ(vs_guard_n[0], 1);
}

// The second block comes exactly 150 ms after the first and is silent. The third comes 151 ms
// after the second, 301 ms after the first sound, and is heard.
TEST_F(CoopCharacter, BlocksWithin150MsClangOnce) {
    set_versus_on(1);
    FakeFn clang(kPositionalSound, 0);
    clang.args(10);
    const uint32_t p1 = hero(1);
    coop_first_char = p1;
    wr32(kPlayer, p1);
    coop_hero_state(p1, 18);
    now() += 150;
    coop_hero_state(p1, 18);
    EXPECT_EQ(clang.count(), 1u) << "150 ms is not more than 150";
    now() += 151;
    coop_hero_state(p1, 18);
    ASSERT_EQ(clang.count(), 2u);
    // Floats travel as raw words in guest arguments, so the expected x of 1 and y of 2, where
    // hero(1) was planted, are compared as bit patterns.
    EXPECT_EQ(clang.calls[1].arg(3), vavodo_bits(1.0f)) << "at player 1";
    EXPECT_EQ(clang.calls[1].arg(4), vavodo_bits(2.0f));
}

// The input diagnostics of clone mode: the combo inputs with the gauges,
// the guest player's events, the events that matter per player, and the
// per-player counts of MK_COOP_PXINPLOG (the first four of event 30).
TEST_F(CoopCharacter, InputDiagnosticsNameThePlayerAndTheEvent) {
    set_switch("MK_COOP", "clone");
    const uint32_t p1 = hero(1), p2 = hero(2);
    coop_first_char = p1;
    wr32(kPlayer, p1);
    take_by_hand(0, p2);
    // The state word that the log lines print. Only player 1 gets the 7, so a line that took the
    // wrong character's state would show.
    wr32(p1 + 0x408, 7);
    for (uint32_t i = 0; i < 8; i++) wr32(0x0043B264 + 4 * i, 10 + i);
    wr32(0x001B1078, 4);
    // Sends an event as the game does: the input object at +0x3D8 in ecx, the event on the stack,
    // and a chosen return address, which the logs print as "from 045670".
    const auto send = [](uint32_t c, uint32_t e) {
        GuestCall(0x00053090).ecx(c + 0x3D8).args({e}).ra(0x00045670).pops(4).run();
    };
    {
        // Each diagnostic is switched on in its own block with its own log capture and off again
        // at the end, because the whole text is compared and a line of another one would spoil it.
        set_switch("MK_COOP_COMBOLOG", "1");
        LogLines log;
        // Two neighbouring events are sent, but only one of them may give a line.
        send(p1, 39);
        send(p1, 40);
        char line[200];
        std::snprintf(line, sizeof line,
                      "[COMBO] t %u INP_COMBO2 on P1 (from 045670) in P1 context | block 264..283: 10 11 12 13 14 15 16 17 | "
                      "grade 1B1078 4\n",
                      coop_now());
        EXPECT_EQ(log.text(), line);
        set_switch("MK_COOP_COMBOLOG", nullptr);
    }
    {
        set_switch("MK_INPLOG2", "1");
        LogLines log;
        send(p1, 12);
        send(p2, 12);
        char line[100];
        std::snprintf(line, sizeof line, "[INP2] t %u input 12 state 7 from 045670 depth 0\n", coop_now());
        EXPECT_EQ(log.text(), line) << "the guest player's only";
        set_switch("MK_INPLOG2", nullptr);
    }
    {
        set_switch("MK_COOP_INPLOG", "1");
        LogLines log;
        // Four events give two lines: 9 from player 1 and 12 from player 2 are left out, 12 from
        // player 1 and 24 from player 2 are said.
        send(p1, 9);
        send(p1, 12);
        send(p2, 12);
        send(p2, 24);
        char line[120];
        std::snprintf(line, sizeof line, "[COOPINP] t %u P1 input 12 state 7\n[COOPINP] t %u P2 input 24 state 0\n",
                      coop_now(), coop_now());
        EXPECT_EQ(log.text(), line);
        set_switch("MK_COOP_INPLOG", nullptr);
    }
    set_switch("MK_COOP_PXINPLOG", "1");
    LogLines log;
    for (int i = 0; i < 5; i++) send(p2, 30);
    // The summary is written by an event that arrives after more than 10 s, not by a timer. Event
    // 2 below sets it off and is already counted in it, as "2=1".
    now() += 10001;
    send(p1, 2);
    const std::string& text = log.text();
    size_t lines = 0;
    for (size_t at = text.find("[PXINP] P2 input 30 from "); at != std::string::npos;
         at = text.find("[PXINP] P2 input 30 from ", at + 1))
        lines++;
    EXPECT_EQ(lines, 4u) << text;
    EXPECT_NE(text.find("[PXINP] P1: 2=1\n"), std::string::npos) << text;
    // The cap of four holds for the single lines only; the fifth event 30 is still counted.
    EXPECT_NE(text.find("[PXINP] P2: 30=5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[PXINP] P3:\n"), std::string::npos) << text;
}

// Host code may send an event in the middle of guest code, so coop_hero_state has to hand back the
// method's eax as its own result while the guest's eax, ecx, edx and stack pointer stay as they
// were.
TEST_F(CoopCharacter, HostEventReachesTheInputMethodWithRegistersKept) {
    const uint32_t c = hero(1);
    FakeFn input(0x00053090, 4);
    input.returns_eax(0x1234);
    g_eax = 0xA1, g_ecx = 0xC1, g_edx = 0xD1;
    const uint32_t esp = g_esp;
    EXPECT_EQ(coop_hero_state(c, 30), 0x1234);
    ASSERT_EQ(input.calls.size(), 1u);
    // A call from the host has no guest return address; the method's own address stands in its
    // place.
    EXPECT_EQ(input.calls[0].ra, 0x00053090u);
    EXPECT_EQ(input.calls[0].ecx, c + 0x3D8);
    EXPECT_EQ(input.calls[0].arg(0), 30u);
    EXPECT_EQ(g_eax, 0xA1u);
    EXPECT_EQ(g_ecx, 0xC1u);
    EXPECT_EQ(g_edx, 0xD1u);
    EXPECT_EQ(g_esp, esp);
}

// Event 3 notes the time for the player hit and the index of the other one as the one who did it:
// a hit on index 0 gives 1, a hit on index 1 gives 0.
TEST_F(CoopCharacter, KnockBackNotesThePlayerHit) {
    set_versus_on(1);
    set_switch("MK_COOP", "clone");
    const uint32_t p1 = hero(1), p2 = hero(2), enemy = plant_character(3, 3, 3);
    coop_first_char = p1;
    wr32(kPlayer, p1);
    take_by_hand(0, p2);
    const uint32_t t = static_cast<uint32_t>(now()) | 1;
    // Zero means no hit noted, which is why the expected stamp above has its low bit forced on.
    vs_kb_in_t[0] = vs_kb_in_t[1] = 0;
    coop_hero_state(p1, 3);
    EXPECT_EQ(vs_kb_in_t[0], t);
    EXPECT_EQ(vs_kick_by[0], 1);
    EXPECT_EQ(vs_kb_in_t[1], 0u);
    coop_hero_state(p2, 3);
    EXPECT_EQ(vs_kb_in_t[1], t);
    EXPECT_EQ(vs_kick_by[1], 0);
    vs_kb_in_t[0] = vs_kb_in_t[1] = 0;
    // A character who is neither player leaves both stamps at zero.
    coop_hero_state(enemy, 3);
    EXPECT_EQ(vs_kb_in_t[0] | vs_kb_in_t[1], 0u);
}

// Fixture for the registration. Entry 0x30 of the hero and the weapon class table leads to a fake,
// so a test can see that the game's own body still ran after the lists were filled.
class CoopActors : public CoopCharacter {
protected:
    void SetUp() override {
        CoopCharacter::SetUp();
        hero_table_.slot(0x30, hero_activate_);
        weapon_table_.slot(0x30, weapon_activate_);
    }
    void reg(uint32_t actor) { GuestCall(0x000C5E20).args({actor}).pops(4).run(); }
    // Members are built in order of declaration and destroyed in reverse, so the two fakes exist
    // before the tables below and outlive them.
    FakeFn hero_activate_{0, 4}, weapon_activate_{0, 4};
    FakeVtable hero_table_{kHeroClass}, weapon_table_{kWeaponClass};
};

TEST_F(CoopActors, RegistrationListsCharactersOnceAndWeaponsAndRunsTheBody) {
    const uint32_t c = hero(1);
    const uint32_t w = guest_ram(0x200);
    wr32(w, kWeaponClass);
    reg(c);
    // The second registration of the same character must not list him twice, but it still runs the
    // body: one entry in the list, two activations.
    reg(c);
    reg(w);
    EXPECT_EQ(coop_nchars, 1);
    EXPECT_EQ(coop_chars[0], c);
    EXPECT_EQ(coop_nwobjs, 1);
    EXPECT_EQ(coop_wobjs[0], w);
    ASSERT_EQ(hero_activate_.calls.size(), 2u);
    EXPECT_EQ(hero_activate_.calls[0].arg(0), 1u) << "the body activates";
    EXPECT_EQ(weapon_activate_.calls.size(), 1u);
}

TEST_F(CoopActors, ProbeSaysEveryRegistration) {
    set_switch("MK_COOPPROBE", "1");
    const uint32_t c = plant_character(1.5f, 2.5f, 3);
    const uint32_t name = guest_ram(0x20);
    ImagePlanter().cstr(name, "Orc");
    wr32(c + 0x18, name);
    // This word and the player word below are arbitrary; they are planted only to be found again
    // in the line.
    wr32(c + 0x49C, 0x00400021);
    wr32(kPlayer, 0x00ABCDE0);
    LogLines log;
    reg(c);
    char line[200];
    std::snprintf(line, sizeof line,
                  "[COOPACT] reg %08X vt 001741C0 +114 3 +49C 00400021 pos 1.5 2.5 0.0 player 00ABCDE0 name 'Orc'\n", c);
    EXPECT_EQ(log.text(), line);
}

TEST_F(CoopActors, The257thCharacterIsNotListedAndSaidOnce) {
    const uint32_t block = guest_ram(258 * 0x20);
    // Only the class word of each actor is filled in, which is enough for the list; noting
    // directly also leaves out the registration's body.
    for (uint32_t i = 0; i < 256; i++) {
        wr32(block + 0x20 * i, kHeroClass);
        mk_coop_note_actor(block + 0x20 * i);
    }
    EXPECT_EQ(coop_nchars, 256);
    LogLines log;
    // Two characters beyond the limit: both are dropped, the last entry stays number 255, and only
    // the first of them is reported.
    for (uint32_t i = 256; i < 258; i++) {
        wr32(block + 0x20 * i, kHeroClass);
        mk_coop_note_actor(block + 0x20 * i);
    }
    EXPECT_EQ(coop_nchars, 256);
    EXPECT_EQ(coop_chars[255], block + 0x20 * 255);
    const std::string& text = log.text();
    EXPECT_EQ(text, "[COOP2] the character list is full (256)\n");
}

TEST_F(CoopActors, WeaponListStopsAt512) {
    const uint32_t block = guest_ram(513 * 0x10);
    for (uint32_t i = 0; i < 513; i++) {
        wr32(block + 0x10 * i, kWeaponClass);
        mk_coop_note_actor(block + 0x10 * i);
    }
    // Index 512, the 513th weapon, is dropped, so the last entry is still the one at index 511.
    EXPECT_EQ(coop_nwobjs, 512);
    EXPECT_EQ(coop_wobjs[511], block + 0x10 * 511);
}

TEST_F(CoopActors, AllyModePicksTheFirstFriendlyHero) {
    set_switch("MK_COOP", "ally");
    const uint32_t enemy = plant_character(1, 1, 3), friend1 = plant_character(2, 2, 2),
                   friend2 = plant_character(3, 3, 2);
    mk_coop_note_actor(enemy);
    EXPECT_EQ(coop_p2_ally, 0u);
    LogLines log;
    mk_coop_note_actor(friend1);
    // The second friendly hero neither replaces the first nor gives another line.
    mk_coop_note_actor(friend2);
    EXPECT_EQ(coop_p2_ally, friend1);
    char line[100];
    std::snprintf(line, sizeof line, "[COOP2] friendly character %08X at 2.0 2.0 0.0: player 2 stand-in\n", friend1);
    EXPECT_EQ(log.text(), line);
}

TEST_F(CoopActors, RegistrationLogReadsNamesOnlyAsFarAsMemoryGoes) {
    set_switch("MK_COOP_REGLOG", "1");
    const uint32_t stale = plant_character(1, 1, 3);
    // A name pointer beyond the end of RAM at 0x04000000: the name must be logged as '?' without
    // being read.
    wr32(stale + 0x18, 0x05000000);
    const uint32_t edge = plant_character(2, 2, 3);
    const uint32_t text = 0x03FFFFF8;  // eight bytes before the end of RAM, no terminator
    // The eight letters fill 0x03FFFFF8 to 0x03FFFFFF, so reading has to stop at the end of RAM
    // and not at a terminator.
    for (uint32_t i = 0; i < 8; i++) wr8(text + i, static_cast<uint8_t>('a' + i));
    wr32(edge + 0x18, text);
    LogLines log;
    mk_coop_note_actor(stale);
    mk_coop_note_actor(edge);
    char a[120], b[120];
    std::snprintf(a, sizeof a, "[REG] %08X vt 001741C0 +114 3 '?' at 1.0 1.0 0.0\n", stale);
    std::snprintf(b, sizeof b, "[REG] %08X vt 001741C0 +114 3 'abcdefgh' at 2.0 2.0 0.0\n", edge);
    EXPECT_TRUE(log.has(a)) << log.text();
    EXPECT_TRUE(log.has(b)) << log.text();
}

TEST_F(CoopActors, RegistrationLogByNamePart) {
    // A value other than "1" is a part of the name to look for, in either case: "roll" finds
    // "TROLL_A" and passes over "Goblin".
    set_switch("MK_COOP_REGLOG", "roll");
    const uint32_t named = plant_character(1, 1, 3), other = plant_character(2, 2, 3);
    const uint32_t names = guest_ram(0x40);
    vavodo_test::ImagePlanter().cstr(names, "TROLL_A").cstr(names + 0x20, "Goblin");
    wr32(named + 0x18, names);
    wr32(other + 0x18, names + 0x20);
    LogLines log;
    mk_coop_note_actor(named);
    mk_coop_note_actor(other);
    EXPECT_NE(log.text().find("'TROLL_A'"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("'Goblin'"), std::string::npos) << log.text();
}

// Fixture for the two difficulty queries. Each reads a row of three factors by the difficulty
// byte, so the factor returned tells which difficulty the game saw.
class CoopDifficulty : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        // The game's factors by difficulty, at odd values.
        ImagePlanter().f32(0x001BB2B8, 0.375f).f32(0x001BB2BC, 1.625f).f32(0x001BB2C0, 2.875f);
        ImagePlanter().f32(0x001BB2C4, 0.125f).f32(0x001BB2C8, 1.375f).f32(0x001BB2CC, 2.625f);
        // The game's own difficulty is 1, so an answer of 1.625 from the first query means that
        // the co-op's value was not put in.
        wr8(0x004AB69C, 1);
        wr32(0x004AD050, 6);
    }
    // The queries return a float on the x87 stack, hence the result is taken from st0.
    static double ask(uint32_t query) { return GuestCall(query).pops(0).result(Result::X87).run().st0; }
};

TEST_F(CoopDifficulty, GameSeesTheCoopDifficultyForTheQueryOnly) {
    set_switch("MK_COOP", "clone");
    set_switch("MK_COOP_DIFFICULTY", "3");
    LogLines log;
    EXPECT_EQ(ask(0x000D23A0), 2.875f) << "Impossible reads as 2";
    // The co-op's value is in the byte only while the query runs; if it stayed, the solo game
    // would take over the 2.
    EXPECT_EQ(rd8(0x004AB69C), 1u) << "the game's own byte afterwards";
    EXPECT_EQ(ask(0x000D23B0), 2.625f);
    EXPECT_EQ(rd8(0x004AB69C), 1u);
    EXPECT_EQ(log.text(), "[COOPDIFF] the game asks its difficulty: the co-op's 2 (the solo game's 1 kept)\n");
}

TEST_F(CoopDifficulty, OncePerLevelSaid) {
    set_switch("MK_COOP", "clone");
    set_switch("MK_COOP_DIFFICULTY", "0");
    LogLines log;
    // The level word is part of what makes the message new: two queries on level 3 and one on
    // level 4 give two lines.
    wr32(0x001BB2A4, 3);
    EXPECT_EQ(ask(0x000D23A0), 0.375f);
    EXPECT_EQ(ask(0x000D23A0), 0.375f);
    wr32(0x001BB2A4, 4);
    EXPECT_EQ(ask(0x000D23A0), 0.375f);
    const std::string& text = log.text();
    size_t lines = 0;
    for (size_t at = text.find("[COOPDIFF]"); at != std::string::npos; at = text.find("[COOPDIFF]", at + 1)) lines++;
    EXPECT_EQ(lines, 2u);
}

TEST_F(CoopDifficulty, GameKeepsItsOwnWhereTheCoopDoesNotDecide) {
    struct Case {
        const char* name;
        const char* coop;
        int versus, screen, options;
        const char* solo;
    } cases[] = {
        {"co-op off", nullptr, 0, 6, 0, nullptr},
        {"versus", "clone", 1, 6, 0, nullptr},
        {"screen 4", "clone", 0, 4, 0, nullptr},
        {"options up", "clone", 0, 6, 1, nullptr},
        {"MK_COOP_SOLODIFF", "clone", 0, 6, 0, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_COOP", c.coop);
        set_switch("MK_COOP_SOLODIFF", c.solo);
        // The co-op asks for 2 while the game has 1, so a swap that should not happen would show
        // as 2.875 in place of 1.625.
        set_switch("MK_COOP_DIFFICULTY", "2");
        set_versus_on(c.versus);
        // The option pages count as up for 400 ms after their draw.
        front_end::s_drawn = c.options ? mk_tick_ms() | 1 : 0;
        wr32(0x004AD050, c.screen);
        EXPECT_EQ(ask(0x000D23A0), 1.625f);
        // The result -1 says that nothing was swapped, so there is no old value to put back.
        EXPECT_EQ(coop_diff_swap(), -1);
    }
    // The draw time is a global of the menus; left set, it would let later tests see the option
    // pages as up.
    front_end::s_drawn = 0;
}

}  // namespace
