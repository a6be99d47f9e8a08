// Shots between players: the shot note, the hit pass decision over a planted
// hit record (let through partners and everything but the lock; the game's
// pass left alone outside clone mode, in versus and with the switch), the
// landed hit-pass override skipping the pass, and the damage checks the
// placement step runs. Pointers outside guest RAM are never read through.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/projectile_hits.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/launch_bench.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// kOwner is an offset in the projectile, while the others on this line are in a character. kAward
// is a single byte and the rest are words.
constexpr uint32_t kOwner = 0x11C, kHealth = 0x2FC, kFlag3F0 = 0x3F0, kLastAttacker = 0x4BC, kAward = 0x526;
// kBrain holds a pointer, and kBrainTarget is an offset in the block it points to, so the lock is
// reached in two reads.
constexpr uint32_t kBrain = 0x494, kBrainTarget = 0x98, kName = 0x18;

// The scripted hook dispatcher: counts its calls and answers phase 0 in
// place of the game's body (its return and two arguments popped).
int s_hook_calls;
// Every phase is counted, so one pass left to the game shows as two calls. At phase 0 the 12 bytes
// are the return address and two words of arguments; answering 1 there keeps the game's body from
// running.
int answering_dispatch(int, int phase, HookRegs* r) {
    ++s_hook_calls;
    if (phase == 0) r->esp += 12;
    return phase == 0 ? 1 : 0;
}

class ProjectileHits : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        // Mode 3 is clone mode, the one in which shots are noted and partners let through.
        set_coop_mode(3);
        p1 = plant_character(1.0f, 0.0f, 1);
        p2 = plant_character(2.0f, 0.0f, 1);
        companion = plant_character(3.0f, 0.0f, 2);
        e1 = plant_character(4.0f, 0.0f, 3);
        e2 = plant_character(5.0f, 0.0f, 3);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        // Makes p2 the character of slot 0, and so player 2, without running a real take-over.
        take_by_hand(0, p2);
        const uint32_t listed[] = {p1, p2, companion, e1, e2};
        // An enemy in a hit record is recognised only if it stands in this list, so a character
        // planted later has to be added too.
        for (uint32_t c : listed) coop_chars[coop_nchars++] = c;
        projectile = guest_ram(0x500);
        // By default the shot is player 2's. Tests that need another shooter overwrite this word.
        wr32(projectile + kOwner, p2);
        record = guest_ram(0x100);
        // The counter is a global of the file and would carry over from the test before.
        s_hook_calls = 0;
    }
    void TearDown() override {
        // The dispatcher is a global as well and must not stay set for tests that run the real
        // one.
        g_hook_dispatcher_for_tests = nullptr;
        CoopCombatTest::TearDown();
    }
    // Writes through the shooter's brain pointer, so that pointer must be good when this is
    // called.
    void lock_on(uint32_t shooter, uint32_t target) { wr32(rd32(shooter + kBrain) + kBrainTarget, target); }
    // The record's words from +0: `words` in order.
    void hit(std::initializer_list<uint32_t> words) {
        // Clearing the whole record first keeps words of an earlier hit from being scanned.
        vavodo_fill(record, 0, 0x100);
        uint32_t at = record;
        for (uint32_t w : words) wr32(at, w), at += 4;
    }
    // Sets up what the game's pass would be entered with: the projectile in ecx and the record as
    // the second stack argument, after the return address and the first one. The result is 1 when
    // the shot is let through and 0 when the hit is left to the game.
    int pass() {
        g_ecx = projectile;
        wr32(g_esp + 8, record);
        return coop_proj_pass();
    }
    // One frame's damage checks: the steps of slots 0 to steps - 1, in order.
    static void frame(int steps = 1) {
        for (int slot = 0; slot < steps; slot++) {
            coop_slot_set(slot);
            coop_pdmg_frame_x();
        }
        // Back to slot 0, which the rest of each test expects to be the current one.
        coop_slot_set(0);
    }
    int checks() const {
        int n = 0;
        // A record with victim 0 is free, so this counts the checks still waiting.
        for (const coop_pdmg_rec& c : coop_pdmg) n += c.victim != 0;
        return n;
    }
    void name(uint32_t c, const char* text) {
        const uint32_t at = guest_ram(64);
        for (size_t i = 0; i <= std::strlen(text); i++) wr8(at + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
        wr32(c + kName, at);
    }

public:  // named by the tables' member pointers
    // The addresses exist only after SetUp has planted the characters, so a static table can name
    // just the members; the test resolves them with this->*.
    uint32_t p1 = 0, p2 = 0, companion = 0, e1 = 0, e2 = 0, projectile = 0, record = 0;
};

using Who = uint32_t ProjectileHits::*;

struct PassCase {
    const char* name;
    Who shooter;
    std::vector<Who> words;  // the record's first words
    // The lock when the shot is noted is kept apart from the lock at the hit, because the decision
    // normally goes by the first.
    Who noted_lock;          // the lock at the shot (nullptr none)
    bool beam;
    Who lock_now;            // the lock at the hit
    std::vector<const char*> switches;
    int mode;                // the co-op mode
    bool versus;
    int through;
    Who checked;             // the damage check started (nullptr none)
};

TEST_F(ProjectileHits, ThePassLetsPartnersThroughAndEverythingButTheLock) {
    const Who P1 = &ProjectileHits::p1, P2 = &ProjectileHits::p2, C = &ProjectileHits::companion,
              E1 = &ProjectileHits::e1, E2 = &ProjectileHits::e2;
    const PassCase cases[] = {
        {"P2's arrow crosses player 1", P2, {P1, E1}, nullptr, false, nullptr, {}, 3, false, 1, nullptr},
        {"player 1's arrow crosses the other player", P1, {P2}, nullptr, false, nullptr, {}, 3, false, 1, nullptr},
        {"a companion", P2, {C, E1}, nullptr, false, nullptr, {}, 3, false, 1, nullptr},
        {"what lies behind: the enemy", P2, {E1}, nullptr, false, nullptr, {}, 3, false, 0, E1},
        {"the shooter himself is skipped", P2, {P2, E1}, nullptr, false, nullptr, {}, 3, false, 0, E1},
        {"locked on: another enemy passed", P2, {E2}, E1, false, nullptr, {}, 3, false, 1, nullptr},
        {"locked on: the lock hit", P2, {E1}, E1, false, nullptr, {}, 3, false, 0, E1},
        {"a lock on a non-enemy is none", P2, {E2}, C, false, nullptr, {}, 3, false, 0, E2},
        {"a beam ignores its lock", P2, {E2}, E1, true, nullptr, {}, 3, false, 0, E2},
        {"unless beams keep it", P2, {E2}, E1, true, nullptr, {"MK_COOP_BEAMLOCKONLY"}, 3, false, 1, nullptr},
        {"the noted lock, not the one now", P2, {E2}, E1, false, E2, {}, 3, false, 1, nullptr},
        {"the lock now with the switch", P2, {E2}, E1, false, E2, {"MK_COOP_PROJLOCKNOW"}, 3, false, 0, E2},
        {"versus leaves it to the game", P2, {P1}, nullptr, false, nullptr, {}, 3, true, 0, nullptr},
        {"ally mode", P2, {P1}, nullptr, false, nullptr, {}, 2, false, 0, nullptr},
        {"every hit with the switch", P2, {P1}, nullptr, false, nullptr, {"MK_COOP_PROJHITALL"}, 3, false, 0, nullptr},
        {"an enemy's shot", E2, {P1}, nullptr, false, nullptr, {}, 3, false, 0, nullptr},
        {"no damage checks with the switch", P2, {E1}, nullptr, false, nullptr, {"MK_COOP_NOPROJDMG"}, 3, false, 0,
         nullptr},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Also empties the checks, so a check started by this case is always record 0.
        projectile_hits_reset_for_tests();
        set_coop_mode(c.mode);
        for (const char* s : c.switches) set_switch(s, "1");
        set_versus_on(c.versus ? 1 : 0);
        const uint32_t shooter = this->*c.shooter;
        wr32(projectile + kOwner, shooter);
        // The order counts: this lock is the one the note takes, and the lock set after the note
        // is what the shooter holds when the shot lands. With E1 noted and E2 locked now, a hit on
        // E2 is let through, unless MK_COOP_PROJLOCKNOW makes the later lock count.
        lock_on(shooter, c.noted_lock ? this->*c.noted_lock : 0);
        set_coop_mode(3);  // notes are taken in clone mode
        coop_proj_note(projectile, shooter, c.beam ? 1 : 0);
        // The case's own mode has to be back before the pass, since ally mode must leave the hit
        // to the game even though a note exists.
        set_coop_mode(c.mode);
        lock_on(shooter, c.lock_now ? this->*c.lock_now : 0);
        vavodo_fill(record, 0, 0x100);
        // The words are judged in order and the first that settles the matter wins. {P1, E1} from
        // player 2 is let through because the partner comes first; in {P2, E1} the shooter is
        // skipped and the enemy decides.
        for (size_t k = 0; k < c.words.size(); k++) wr32(record + 4 * static_cast<uint32_t>(k), this->*c.words[k]);
        EXPECT_EQ(pass(), c.through);
        // A check starts only when a player's shot is left to hit an enemy. Shots let through, and
        // hits that are the game's alone, start none.
        EXPECT_EQ(checks(), c.checked ? 1 : 0);
        if (c.checked) { EXPECT_EQ(coop_pdmg[0].victim, this->*c.checked); }
        // A switch left on would change the cases that follow.
        for (const char* s : c.switches) set_switch(s, nullptr);
        set_versus_on(0);
    }
}

TEST_F(ProjectileHits, ALockOnADeadEnemyCountsAsNone) {
    lock_on(p2, e1);
    coop_proj_note(projectile, p2, 0);
    lock_on(p2, 0);
    // Two notes now exist for one projectile, the first with lock e1 and the second with none. The
    // results below hold only if the first is used.
    coop_proj_note(projectile, p2, 0);  // a later note of the shot is not the one read
    hit({e2});
    // The lock's health is read when the shot lands, not when it is noted: with e1 dead, e2 is
    // hit, and with e1 alive again the same note lets the shot through.
    wr32(e1 + kHealth, 0);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(checks(), 1);
    wr32(e1 + kHealth, 1);
    EXPECT_EQ(pass(), 1);
    // The changed class word makes e1 no character any more, so the noted lock drops out and e2 is
    // hit again.
    wr32(e1, 0x00174980);  // a weapon is no lock
    EXPECT_EQ(pass(), 0);
}

TEST_F(ProjectileHits, TheRecordsLastWordIsScannedAndTheNextIsNot) {
    vavodo_fill(record, 0, 0x100);
    // The scan covers the 52 words from +0 to +0xCC; +0xD0 is the first word it leaves alone.
    wr32(record + 0xCC, p1);
    EXPECT_EQ(pass(), 1);
    wr32(record + 0xCC, 0);
    wr32(record + 0xD0, p1);
    EXPECT_EQ(pass(), 0);
}

TEST_F(ProjectileHits, OnlyListedCharactersCountWhenTheListIsEmpty) {
    hit({e1});
    // With the list empty e1 is not known as an enemy, so the hit goes to the game and no check
    // starts.
    coop_nchars = 0;
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(checks(), 0);
    // Player 1 is recognised without the list. The two words before him, one below guest RAM and
    // one inside it that is no character, don't end the scan.
    hit({0x00001234u, 0x00012000u, p1});  // words that are no character are passed over
    EXPECT_EQ(pass(), 1);
}

TEST_F(ProjectileHits, PointersOutsideGuestRamAreNeverReadThrough) {
    // Null, the last address below the first object, the end of the upper range, and an address so
    // high that adding a field offset such as 0x11C wraps round to a small number.
    for (uint32_t bad : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << bad);
        hit({bad, e1});
        EXPECT_EQ(pass(), 0);  // the enemy behind the word
        // The hit on e1 started a check, which is cleared before the next part.
        projectile_hits_reset_for_tests();
        // First the record pointer is bad, then the projectile. Either way the answer is 0, which
        // leaves the hit to the game.
        wr32(g_esp + 8, bad);
        g_ecx = projectile;
        EXPECT_EQ(coop_proj_pass(), 0);
        g_ecx = bad;
        wr32(g_esp + 8, record);
        EXPECT_EQ(coop_proj_pass(), 0);
        // A bad lock target counts as no lock, so the enemy in the record is still hit.
        lock_on(p2, bad);
        coop_proj_note(projectile, p2, 0);
        g_ecx = projectile;
        hit({e1});
        EXPECT_EQ(coop_proj_pass(), 0);
        coop_proj_note(projectile, bad, 0);
        EXPECT_EQ(coop_pn_i, 1u);  // no note for a shooter that is no object
        lock_on(p2, 0);
        projectile_hits_reset_for_tests();
    }
}

// The same words under the log switch, as the record's object, a projectile's
// owner, a shooter's brain, a check's victim and through the override.
TEST_F(ProjectileHits, TheLogsAndChecksReadNothingThroughPointersOutsideGuestRam) {
    set_switch("MK_COOP_PROJLOG", "1");
    g_hook_dispatcher_for_tests = answering_dispatch;
    // Kept to restore the real brain in each round, since the loop overwrites the pointer.
    const uint32_t brain = rd32(p2 + kBrain);
    for (uint32_t bad : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << bad);
        LogLines log;
        projectile_hits_reset_for_tests();
        hit({p1});
        wr32(record + 0x68, bad);
        EXPECT_EQ(pass(), 1);
        wr32(p2 + kBrain, bad);
        // The note is still made when the brain can't be read, but with lock 0.
        coop_proj_note(projectile, p2, 0);
        EXPECT_EQ(coop_pn[0].lock, 0u);
        EXPECT_EQ(pass(), 1);
        wr32(p2 + kBrain, brain);
        wr32(projectile + kOwner, bad);
        // An owner that can't be read is no player, so even a record naming player 1 is left to
        // the game.
        EXPECT_EQ(pass(), 0);
        wr32(projectile + kOwner, p2);
        s_hook_calls = 0;
        GuestCall(0x000DA180).ecx(bad).args({0, record}).pops(8).result(Result::None).run();
        GuestCall(0x000DA180).ecx(projectile).args({0, bad}).pops(8).result(Result::None).run();
        // Two passes reached the dispatcher, each with its two phases.
        EXPECT_EQ(s_hook_calls, 4);  // both left to the game's pass
        coop_pdmg_note(bad, p2);
        EXPECT_EQ(checks(), 0);
        coop_pdmg_msg(bad, 30);
        // A check written by hand with victim and shooter both bad: health 100 at the note, damage
        // 30 and two frames waited, so the next frame decides it.
        coop_pdmg[3] = {bad, bad, 100, 30, 2};
        frame();
        // The check is closed all the same. The victim's health reads as 0, which is no more than
        // the 70 the hit would have left, so it is logged as taken by the game.
        EXPECT_EQ(checks(), 0);
        // A victim word of 0 is a free record.
        EXPECT_EQ(log.has(": taken by the game (health 100 -> 0, damage 30)\n"), bad != 0);
    }
}

TEST_F(ProjectileHits, TheHitPassOverrideReturnsWithoutThePassForAShotLetThrough) {
    g_hook_dispatcher_for_tests = answering_dispatch;
    hit({p1});
    GuestCall(0x000DA180).ecx(projectile).eax(0x1234ABCD).args({0, record}).pops(8).result(Result::None).run();
    // The skipped pass must leave eax as the caller had it, as well as pop its two arguments.
    EXPECT_EQ(g_eax, 0x1234ABCDu);
    EXPECT_EQ(s_hook_calls, 0);
    hit({e1});
    GuestCall(0x000DA180).ecx(projectile).args({0, record}).pops(8).result(Result::None).run();
    EXPECT_EQ(s_hook_calls, 2);
}

TEST_F(ProjectileHits, ShotNotesRingOverThirtyTwo) {
    LogLines log;
    set_switch("MK_COOP_PROJLOG", "1");
    lock_on(p2, e1);
    // The last note, k = 32, lands on 32 % 32 = 0 and replaces the first; the note at 1 survives.
    for (uint32_t k = 0; k < 33; k++) coop_proj_note(0x00010000u + k, p2, k == 32 ? 1 : 0);
    // The counter runs on past 32 and is reduced only to pick a place, so it tells how many notes
    // were ever made.
    EXPECT_EQ(coop_pn_i, 33u);
    EXPECT_EQ(coop_pn[0].projectile, 0x00010020u);
    EXPECT_EQ(coop_pn[0].beam, 1u);
    EXPECT_EQ(coop_pn[1].projectile, 0x00010001u);
    EXPECT_EQ(coop_pn[1].lock, e1);
    coop_proj_note(0xFFFFu, p2, 0);  // below the first object
    EXPECT_EQ(coop_pn_i, 33u);
    EXPECT_TRUE(log.has("[PROJNOTE] shot 00010020 by " + hex_word(p2) + ", his lock " + hex_word(e1) + " (a beam)\n"));
    // The line of the first shot is still in the log although its note has been overwritten.
    EXPECT_TRUE(log.has("[PROJNOTE] shot 00010000 by " + hex_word(p2) + ", his lock " + hex_word(e1) + "\n"));
    set_coop_mode(2);
    coop_proj_note(projectile, p2, 0);
    EXPECT_EQ(coop_pn_i, 33u);
}

TEST_F(ProjectileHits, TheDecisionLinesKeepTheirBudgetOfSixty) {
    set_switch("MK_COOP_PROJLOG", "1");
    LogLines log;
    hit({p1});
    // 21 passes ask for more lines than the budget has, so the count stops at exactly 60.
    for (int k = 0; k < 21; k++) pass();
    const std::string& text = log.text();
    size_t lines = 0;
    for (size_t at = text.find("[PROJHIT]"); at != std::string::npos; at = text.find("[PROJHIT]", at + 1)) ++lines;
    EXPECT_EQ(lines, 60u);
    EXPECT_NE(text.find("[PROJHIT] P2's projectile " + hex_word(projectile) + " hits " + hex_word(p1) +
                        " P1 (role 1, result +0), his lock 00000000: let through\n"),
              std::string::npos);
}

// The launch hook notes each shot of clone mode with its shooter's lock.
class ShotNoteAtLaunch : public CoopCombatTestOn<LaunchBench> {
protected:
    void TearDown() override {
        // The test sets player 2 and the mode by hand, so the co-op state is reset before the
        // bench goes down.
        coop_reset_for_tests();
        CoopCombatTestOn<LaunchBench>::TearDown();
    }
};

TEST_F(ShotNoteAtLaunch, TheLaunchHookNotesTheShot) {
    const uint32_t p2 = guest_ram(0x600), brain = guest_ram(0x100), lock = guest_ram(0x600);
    wr32(p2 + kBrain, brain);
    wr32(brain + kBrainTarget, lock);
    coop_p2 = p2;
    // The same launch is made twice. Player 2 is known both times, so the mode alone decides
    // whether a note is taken.
    start(7, p2);
    finish();
    EXPECT_EQ(coop_pn_i, 0u);  // co-op off
    set_coop_mode(3);
    start(7, p2);
    finish();
    ASSERT_EQ(coop_pn_i, 1u);
    EXPECT_EQ(coop_pn[0].projectile, projectile_);
    EXPECT_EQ(coop_pn[0].shooter, p2);
    // The lock here is a bare block, not an enemy. The note stores the target as it finds it, and
    // the hit pass judges later whether it counts.
    EXPECT_EQ(coop_pn[0].lock, lock);
    EXPECT_EQ(coop_pn[0].beam, 0u);
}

// --- damage checks ------------------------------------------------------------

struct DamageCase {
    const char* name;
    // The health at the check stands for what the game made of the hit in the meantime. A damage
    // of -1 means that no damage message is sent.
    int32_t health_at_note, damage, health_at_check;
    const char* kill0;  // MK_COOP_PDMGKILL0
    int32_t health_after;
    bool applied;
};

TEST_F(ProjectileHits, TheThirdCheckAppliesAHitTheGameDropped) {
    // The third frame compares the victim's health with what the hit would have left. From 100
    // with damage 30, a health of 70 means the game took it; 71 means it did not, and the 30 come
    // off here, leaving 41.
    const DamageCase cases[] = {
        {"30 of 100 the game left", 100, 30, 100, nullptr, 70, true},
        {"a killing blow leaves 1", 100, 120, 100, nullptr, 1, true},
        {"or 0 with the switch", 100, 120, 100, "1", 0, true},
        {"the game took it", 100, 30, 70, nullptr, 70, false},
        {"the last health the game could have left", 100, 30, 71, nullptr, 41, true},
        {"the message never came", 100, -1, 100, nullptr, 100, false},
        {"the victim died meanwhile", 100, 30, 0, nullptr, 0, false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        projectile_hits_reset_for_tests();
        for (coop_damage_note& n : coop_lastdmg) n = {};
        // The victim has no credit record yet, so a credit must land at index 5 and move the index
        // on to 6.
        coop_lastdmg_i = 5;
        if (c.kill0) set_switch("MK_COOP_PDMGKILL0", c.kill0);
        wr32(e1 + kHealth, static_cast<uint32_t>(c.health_at_note));
        // The 9 is a mark: whether it survives shows if the check cleared the word.
        wr32(e1 + kFlag3F0, 9);
        wr32(e1 + kLastAttacker, 0);
        wr8(e1 + kAward, 0);
        coop_pdmg_note(e1, p2);
        if (c.damage >= 0) coop_pdmg_msg(e1, c.damage);
        frame();
        frame();
        EXPECT_EQ(checks(), 1);
        // Changed only after two frames, so the result depends on the health at the third frame
        // and not on an earlier one.
        wr32(e1 + kHealth, static_cast<uint32_t>(c.health_at_check));
        frame();
        EXPECT_EQ(checks(), 0);
        EXPECT_EQ(static_cast<int32_t>(rd32(e1 + kHealth)), c.health_after);
        EXPECT_EQ(rd32(e1 + kLastAttacker), c.applied ? p2 : 0u);
        // +0x3F0 stays on a killing blow unless it leaves health 0.
        const bool killing = c.damage >= c.health_at_check;
        const bool cleared = c.applied && (!killing || c.kill0);
        EXPECT_EQ(rd32(e1 + kFlag3F0), cleared ? 0u : 9u);
        EXPECT_EQ(rd8(e1 + kAward), c.applied ? 1 : 0);
        EXPECT_EQ(coop_lastdmg[5].character, c.applied ? e1 : 0u);
        EXPECT_EQ(coop_lastdmg[5].player, c.applied ? 2 : 0);
        EXPECT_EQ(coop_lastdmg_i, c.applied ? 6 : 5);
        if (c.kill0) set_switch("MK_COOP_PDMGKILL0", nullptr);
    }
}

// With four players every frame runs three extra players' steps: the check
// still waits three frames for the damage message, whichever slots step.
TEST_F(ProjectileHits, TheChecksAgeByFramesNotByTheStepsThatRunThem) {
    set_players(4);
    // If the age counted steps, three steps in a frame would finish the check in the first frame,
    // before its message had come.
    for (const int steps : {1, 3, 2}) {
        SCOPED_TRACE(steps);
        projectile_hits_reset_for_tests();
        wr32(e1 + kHealth, 100);
        coop_pdmg_note(e1, p2);
        frame(steps);
        frame(steps);
        EXPECT_EQ(checks(), 1) << "two frames after the note: still waiting";
        coop_pdmg_msg(e1, 30);  // the message comes in the third frame, before its steps
        frame(steps);
        EXPECT_EQ(checks(), 0);
        EXPECT_EQ(static_cast<int32_t>(rd32(e1 + kHealth)), 70) << "the message's damage applied";
    }
    set_players(2);
}

TEST_F(ProjectileHits, TheCreditGoesToTheVictimsRecordAndPlayerOneCountsAsOne) {
    // The victim already has a record, credited to player 3 at time 7. It is updated in place, so
    // the index below stays at 63.
    coop_lastdmg[40] = {e1, 7, 3};
    coop_lastdmg_i = 63;
    // Moves the clock on, so the new time can be told from the old one.
    advance_ms(500);
    coop_pdmg_note(e1, p1);
    coop_pdmg_msg(e1, 10);
    for (int k = 0; k < 3; k++) frame();
    EXPECT_EQ(coop_lastdmg[40].player, 1);
    EXPECT_EQ(coop_lastdmg[40].t, coop_now());
    EXPECT_EQ(coop_lastdmg_i, 63);
    coop_pdmg_note(e2, p2);
    coop_pdmg_msg(e2, 10);
    for (int k = 0; k < 3; k++) frame();
    EXPECT_EQ(coop_lastdmg[63].character, e2);
    // e2 had no record and took the last of the 64, so the index wraps to 0.
    EXPECT_EQ(coop_lastdmg_i, 0);
}

TEST_F(ProjectileHits, TheMessageFillsTheFirstWaitingCheckOfItsVictim) {
    coop_pdmg_note(e1, p2);
    coop_pdmg_note(e1, p2);
    // The message stores the victim's health anew, so the first check now holds 90, while the
    // second keeps the 100 from its note.
    wr32(e1 + kHealth, 90);
    coop_pdmg_msg(e1, 30);
    EXPECT_EQ(coop_pdmg[0].damage, 30);
    EXPECT_EQ(coop_pdmg[0].health, 90);
    EXPECT_EQ(coop_pdmg[1].damage, -1);
    EXPECT_EQ(coop_pdmg[1].health, 100);
    coop_pdmg_msg(e2, 30);  // no check of its own
    // The first check already has its damage, so this message goes to the second, which still
    // waits with -1.
    coop_pdmg_msg(e1, 40);
    EXPECT_EQ(coop_pdmg[0].damage, 30);
    EXPECT_EQ(coop_pdmg[1].damage, 40);
}

TEST_F(ProjectileHits, TheSeventeenthNoteStartsNoCheck) {
    // The 17th note names another victim, so it would show if it had replaced one of the 16
    // records instead of being dropped.
    for (int k = 0; k < 17; k++) coop_pdmg_note(k < 16 ? e1 : e2, p2);
    EXPECT_EQ(checks(), 16);
    for (const coop_pdmg_rec& c : coop_pdmg) EXPECT_EQ(c.victim, e1);
}

TEST_F(ProjectileHits, TheCaptainIsLeftToTheGameUnlessOwned) {
    // The victim's name alone keeps the check from starting; the same enemy gets one as soon as
    // MK_COOP_GROSKOWN is set.
    name(e1, "Grosk");
    coop_pdmg_note(e1, p2);
    EXPECT_EQ(checks(), 0);
    set_switch("MK_COOP_GROSKOWN", "1");
    coop_pdmg_note(e1, p2);
    EXPECT_EQ(checks(), 1);
}

TEST_F(ProjectileHits, TheCheckLinesNameShooterVictimAndHealth) {
    set_switch("MK_COOP_PROJLOG", "1");
    name(e1, "orc");
    // This word is the state that the log line prints after the name.
    wr32(e1 + 0x408, 7);
    LogLines log;
    coop_pdmg_note(e1, p2);
    coop_pdmg_msg(e1, 120);
    coop_pdmg_note(e2, p2);
    for (int k = 0; k < 3; k++) frame();
    EXPECT_TRUE(log.has("[PROJDMG] P2's hit on orc (state 7) not taken by the game: health 100 -> 1 here (a killing blow)\n"));
    // No message came for e2, so its damage is still -1. The check closes with this line and the
    // health stays at 100; without a name the victim is logged as ?.
    EXPECT_TRUE(log.has("[PROJDMG] P2's hit on ?: taken by the game (health 100 -> 100, damage -1)\n"));
}

}  // namespace VAVODO_TEST_FILE
