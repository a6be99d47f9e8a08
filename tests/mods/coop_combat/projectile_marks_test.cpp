// Projectile ownership in co-op: the launch pre-hook's start beside the
// extra player, the marks of the translated projectile routines (nesting
// and restoring), and the flight step in the owner's context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_level.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/coop_combat/projectile_marks.h"
#include "runtime/contiguous_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// list() clears nine consecutive words from this address and plants its object in the third, at
// +8; an object there is what the tests of the owner's context start from.
constexpr uint32_t kWeaponTests = 0x0043B0E8;
// kClassFlags is an offset into an object and kActorFlag the value written there, which makes a
// bare block of guest memory or a planted character count as an actor.
constexpr uint32_t kActorFlag = 0x200, kClassFlags = 0x124;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Shared ground for the hook, mark and step tests: four planted characters, with the coop globals
// and the guest's player words agreeing on who is who. The derived fixtures add a launch stack or
// the faked callees of the flight step.
class ProjectileMarks : public CoopCombatTest {
protected:
    // Clone mode with `n` players, slot 0 live, player 1's words in the guest.
    void players(int n) {
        // Calling this again plants new characters and points the coop globals at them, so a table
        // test that calls it per row starts each row with fresh objects. Addresses kept from an
        // earlier row no longer name the current players.
        set_coop_mode(3);
        set_players(n);
        p1 = plant_character(1.5f, 2.5f, 1);
        p2 = plant_character(10.0f, 20.0f, 1);
        p3 = plant_character(21.5f, 2.5f, 1);
        enemy = plant_character(31.5f, 2.5f, 3);
        // The height of player 2. Expected start heights are counted from it: 5.0 plus the default
        // 3.6 gives the 8.6 in the launch tests, and 5.0 plus a switch value of 1.5 gives 6.5.
        wrf(p2 + 0xF8, 5.0f);
        coop_first_char = p1;
        // The guest's player word and its component word have to name the same character, so the
        // component is read from p1 itself at +0x494.
        wr32(kPlayer, p1);
        wr32(kComponent, rd32(p1 + 0x494));
        // Slots count from the first extra player: slot 0 holds player 2 and slot 1 holds player
        // 3. The flight tests therefore expect slot 1 for a projectile of p3.
        take_by_hand(0, p2);
        if (n >= 3) take_by_hand(1, p3);
    }
    uint32_t p1 = 0, p2 = 0, p3 = 0, enemy = 0;
};

// --- the launch pre-hook ----------------------------------------------------------

struct Vec {
    float x, y, z, w;
};

// The launch's stack: start, aim and third vectors (or the words given), the
// type, the further word and the shooter.
struct Launch {
    // start, aim and third keep the addresses that were put on the stack, while start_word() reads
    // the stack again. A difference between start and start_word() is how the tests see that the
    // hook moved the shot.
    uint32_t esp = 0, start = 0, aim = 0, third = 0;
    uint32_t start_word() const { return rd32(esp + 4); }
};

class LaunchPreHook : public ProjectileMarks {
protected:
    // Lays the four floats out as 16 consecutive bytes of guest memory and returns the address,
    // which is the form in which the stack words refer to a vector.
    uint32_t vector(const Vec& v) {
        const uint32_t at = guest_ram(16);
        wrf(at, v.x);
        wrf(at + 4, v.y);
        wrf(at + 8, v.z);
        wrf(at + 12, v.w);
        return at;
    }
    // Builds the stack and runs the pre-hook on it directly; the launch routine itself is not
    // called. A null aim or third becomes a zero word, which the hook takes as not given. The
    // vectors stay in guest memory after the return, so a test can check that the original start
    // is untouched.
    Launch launch(uint32_t shooter, const Vec& start, const Vec* aim = nullptr, const Vec* third = nullptr) {
        Launch l;
        l.esp = guest_ram(64);
        l.start = vector(start);
        l.aim = aim ? vector(*aim) : 0;
        l.third = third ? vector(*third) : 0;
        wr32(l.esp, 0x000D9999);
        wr32(l.esp + 4, l.start);
        wr32(l.esp + 8, l.aim);
        wr32(l.esp + 12, l.third);
        // This word and the next are told in the log line as "id 7, +14 0000010C"; 0x14 is the
        // offset of the second one from esp.
        wr32(l.esp + 16, 7);
        wr32(l.esp + 20, 0x10C);
        wr32(l.esp + 24, shooter);
        coop_launch_pre(l.esp);
        return l;
    }
};

// Two decisions are tested: whether the start is too far from the shooter, and which direction the
// new start takes. A moved start lies half a unit along the horizontal direction. For the aim row,
// 13 24 minus 10 20 is (3, 4) with length 5, so the start is 10 + 0.5 * 3/5 = 10.3 and 20 + 0.5 *
// 4/5 = 20.4. The limits themselves, 6 across and 12 up or down, still count as near.
TEST_F(LaunchPreHook, AFarShotOfTheExtraPlayerStartsBesideHimAlongTheAimTheThirdVectorOrHisFacing) {
    struct Case {
        const char* name;
        Vec start;
        bool has_aim;
        Vec aim;
        bool has_third;
        Vec third;
        // The facing written to the shooter, used when neither aim nor third is given. Its length
        // does not scale the offset: (0, 2) still moves the start by 0.5, but below a threshold
        // between 0.0009 and 0.0011 no direction is taken and the start stays straight above him.
        float fx, fy;
        const char* shot_z;
        bool moved;
        float x, y, z;
    };
    // Filler for rows whose has_aim or has_third is false; launch() then gets a null pointer, so
    // these zeros do not reach the guest.
    const Vec none{0, 0, 0, 0};
    // The shooter stands at 10 20 5, facing (0, 2).
    const Case cases[] = {
        {"6 across and 12 up: kept", {16, 20, 17, 0.5f}, false, none, false, none, 0, 2, nullptr, false, 0, 0, 0},
        {"6 across and 12 down: kept", {10, 26, -7, 0.5f}, false, none, false, none, 0, 2, nullptr, false, 0, 0, 0},
        {"beyond 6 across: toward the aim", {16.01f, 20, 5, 0.5f}, true, {13, 24, 0, 0}, true, {1, 0, 0, 0}, 0, 2,
         nullptr, true, 10.3f, 20.4f, 8.6f},
        {"beyond 12 up: along the third", {10, 20, 17.01f, 0.5f}, false, none, true, {0, -3, 9, 0}, 0, 2, nullptr, true,
         10.0f, 19.5f, 8.6f},
        {"beyond 12 down: along the facing", {10, 20, -7.01f, 0.5f}, false, none, false, none, 0, 2, nullptr, true,
         10.0f, 20.5f, 8.6f},
        {"an aim at 0 0: along the third", {40, 20, 5, 0.5f}, true, {0, 0, 9, 0}, true, {4, 0, 0, 0}, 0, 2, nullptr,
         true, 10.5f, 20.0f, 8.6f},
        {"an aim x of NaN counts as given", {40, 20, 5, 0.5f}, true, {kNaN, 0, 0, 0}, true, {4, 0, 0, 0}, 0, 2,
         nullptr, true, 10.0f, 20.0f, 8.6f},
        {"a zero facing: straight above", {40, 20, 5, 0.5f}, false, none, false, none, 0, 0, nullptr, true, 10.0f,
         20.0f, 8.6f},
        {"a facing too short to tell", {40, 20, 5, 0.5f}, false, none, false, none, 0.0009f, 0, nullptr, true, 10.0f,
         20.0f, 8.6f},
        {"a short facing still tells", {40, 20, 5, 0.5f}, false, none, false, none, 0.0011f, 0, nullptr, true, 10.5f,
         20.0f, 8.6f},
        {"the height switch", {40, 20, 5, 0.5f}, false, none, false, none, 0, 2, "1.5", true, 10.0f, 20.5f, 6.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players(2);
        // Set on each row, with nullptr where the default height is expected, so that a height
        // given to one row cannot carry over to another.
        set_switch("MK_COOP_P2SHOTZ", c.shot_z);
        wrf(p2 + 0x70, c.fx);
        wrf(p2 + 0x74, c.fy);
        const Launch l = launch(p2, c.start, c.has_aim ? &c.aim : nullptr, c.has_third ? &c.third : nullptr);
        if (!c.moved) {
            EXPECT_EQ(l.start_word(), l.start);
            continue;
        }
        // The hook answers by replacing the stack word with the address of a record of its own.
        // The record is 16-byte aligned, and its fourth float is copied from the game's start,
        // hence the 0.5 in each moved row.
        const uint32_t r = l.start_word();
        ASSERT_NE(r, l.start);
        EXPECT_EQ(r % 16, 0u);
        EXPECT_NEAR(rdf(r), c.x, 1e-5f);
        EXPECT_NEAR(rdf(r + 4), c.y, 1e-5f);
        EXPECT_NEAR(rdf(r + 8), c.z, 1e-5f);
        EXPECT_EQ(rdf(r + 12), 0.5f);
        // The game's start itself is left as it was.
        EXPECT_EQ(rdf(l.start), c.start.x);
    }
}

// The start is 30 across from player 2, and beyond the limit of 6 from the other two shooters as
// well, so distance alone would move it in each row. A start that stays put is therefore due to
// the shooter, the mode, versus or the switch.
TEST_F(LaunchPreHook, OnlyTheLiveExtraPlayersShotsInCloneModeAreMoved) {
    const Vec far{40, 20, 5, 0.5f};
    struct Case {
        const char* name;
        int mode;
        int shooter;  // 1 player 1, 2 the extra player, 3 an enemy
        bool versus;
        const char* game_start;
        bool moved;
    };
    const Case cases[] = {
        {"the extra player", 3, 2, false, nullptr, true}, {"player 1", 3, 1, false, nullptr, false},
        {"an enemy", 3, 3, false, nullptr, false},        {"versus", 3, 2, true, nullptr, false},
        {"the game's start kept", 3, 2, false, "1", false}, {"ally mode", 2, 2, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players(2);
        // Has to follow players(), which sets mode 3 itself and would overwrite the row's mode.
        set_coop_mode(c.mode);
        set_switch("MK_COOP_P2GAMESTART", c.game_start);
        set_versus_on(c.versus ? 1 : 0);
        const uint32_t shooter = c.shooter == 1 ? p1 : c.shooter == 2 ? p2 : enemy;
        const Launch l = launch(shooter, far);
        EXPECT_EQ(l.start_word() != l.start, c.moved);
    }
}

// The w of each start is the shot's number, so the record contents tell which shot wrote them
// last. After five shots record 0 holds 4.0 in place of 0.0, while record 1 still holds 1.0. A
// start therefore stays valid for three further moved shots of the same player and is overwritten
// by the fourth.
TEST_F(LaunchPreHook, FiveRapidShotsTakeTheFourRecordsInTurnAndTheFifthReusesTheFirst) {
    players(2);
    wrf(p2 + 0x74, 1.0f);
    std::vector<uint32_t> records;
    for (int i = 0; i < 5; i++) records.push_back(launch(p2, {40, 20, 5, static_cast<float>(i)}).start_word());
    for (int i = 1; i < 4; i++) EXPECT_EQ(records[i], records[0] + 16 * i);
    EXPECT_EQ(records[4], records[0]);
    EXPECT_EQ(rdf(records[0] + 12), 4.0f);  // the fifth shot's w
    EXPECT_EQ(rdf(records[1] + 12), 1.0f);
}

// The start records of the run: each extra player keeps his own block over
// level resets (which wipe the per-player words of players 3 and 4), and a
// shot after a reset takes no new guest memory.
TEST_F(LaunchPreHook, EachPlayerKeepsHisStartBlockOverLevelResets) {
    const uint32_t p1c = plant_character(1.5f, 2.5f, 1);
    const uint32_t shooters[3] = {plant_character(10, 20, 1), plant_character(30, 20, 1), plant_character(50, 20, 1)};
    // One launch stack per shooter, made before anything is measured.
    Launch stacks[3];
    // launch() takes guest memory for the stack and the vectors. Doing that inside the loop would
    // be counted in the byte difference and hide whether the hook itself took any.
    for (int s = 0; s < 3; s++) stacks[s] = launch(shooters[s], {90, 90, 5, 0.5f});
    uint32_t first[3] = {};
    for (int level = 0; level < 4; level++) {
        SCOPED_TRACE(level);
        // The reset comes first and the mode, players and slots are set up again after it, as the
        // reset clears coop state that the hook needs to recognise the shooters. Round 0 runs
        // without a reset to record the blocks that later rounds are compared with.
        if (level > 0) coop_level_reset();
        set_coop_mode(3);
        set_players(4);
        coop_first_char = p1c;
        wr32(kPlayer, p1c);
        for (int s = 0; s < 3; s++) take_by_hand(s, shooters[s]);
        const uint32_t bytes = xbox_ContiguousAllocatedBytes();
        uint32_t blocks[3] = {};
        for (int s = 0; s < 3; s++) {
            // The hook moves shots of the live extra player, so each shooter's slot is made live
            // before his launch.
            coop_slot_set(s);
            // The previous run of the hook left a record's address in this word. Without putting
            // the game's start back, the check below could pass on that old address even if the
            // hook did nothing.
            wr32(stacks[s].esp + 4, stacks[s].start);
            coop_launch_pre(stacks[s].esp);
            ASSERT_NE(stacks[s].start_word(), stacks[s].start);
            // The record in use changes from shot to shot, so addresses are compared by block.
            // Clearing the low six bits maps the records at +0, +16, +32 and +48 to the same base.
            blocks[s] = stacks[s].start_word() & ~0x3Fu;  // the four records lie in one 64-byte block
        }
        // Slot 0 is made live again before the next round's reset and setup, which would otherwise
        // begin with the last shooter's slot.
        coop_slot_set(0);
        const uint32_t taken = xbox_ContiguousAllocatedBytes() - bytes;
        if (level == 0) {
            for (int s = 0; s < 3; s++) first[s] = blocks[s];
            EXPECT_NE(first[0], first[1]);
            EXPECT_NE(first[1], first[2]);
            EXPECT_NE(first[0], first[2]);
        } else {
            for (int s = 0; s < 3; s++) EXPECT_EQ(blocks[s], first[s]) << "slot " << s;
            EXPECT_EQ(taken, 0u) << "no new block after a reset";
        }
    }
}

// The words lie outside the range from 0x10000 up to, but not including, 0x88000000 that
// projectile() below also uses for objects. 0xFFFF and 0x88000000 are the values next to the two
// limits.
TEST_F(LaunchPreHook, WordsThatAreNoObjectsAreNeitherReadNorMoved) {
    const Vec far{40, 20, 5, 0.5f};
    for (const uint32_t bad : {0x00000000u, 0x0000FFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(hex_word(bad));
        players(2);
        set_switch("MK_COOP_LAUNCHLOG", "1");
        LogLines log;
        // As the shooter: nothing moved, no line.
        const Launch by_bad = launch(bad, far);
        EXPECT_EQ(by_bad.start_word(), by_bad.start);
        // As coop_p2 and shooter at once.
        coop_p2 = bad;
        const Launch by_bad_p2 = launch(bad, far);
        EXPECT_EQ(by_bad_p2.start_word(), by_bad_p2.start);
        coop_p2 = p2;
        // As the start, aim and third words of the extra player's shot: the
        // start stays, the others count as absent (the facing is taken).
        Launch l;
        l.esp = guest_ram(64);
        wr32(l.esp + 4, bad);
        wr32(l.esp + 24, p2);
        coop_launch_pre(l.esp);
        // A bad start word is left on the stack exactly as it came. The shot is still logged,
        // which makes it the first of the two lines counted at the end.
        EXPECT_EQ(rd32(l.esp + 4), bad);
        wrf(p2 + 0x74, 1.0f);
        const uint32_t start = guest_ram(16);
        wrf(start, 40.0f);
        wr32(l.esp + 4, start);
        wr32(l.esp + 8, bad);
        wr32(l.esp + 12, bad);
        coop_launch_pre(l.esp);
        const uint32_t r = rd32(l.esp + 4);
        ASSERT_NE(r, start);
        // The facing was set to y = 1.0, so falling back to it gives 20 + 0.5 = 20.5. Reading the
        // bad aim or third word as a vector would have given another direction or a fault.
        EXPECT_EQ(rdf(r + 4), 20.5f);
        // Two launches by player 2 make two lines, and the two with the bad shooter add none. Both
        // lines print zeros for aim and third, in the second case although the stack words
        // themselves were not zero.
        EXPECT_EQ(count_of(log.text(), "[LAUNCH] by "), 2u);
        EXPECT_EQ(count_of(log.text(), "aim 0.0 0.0 0.0 | third 0.00 0.00 0.00 0.00"), 2u);
    }
}

// The two kinds of line have separate budgets, 40 for launches and 20 for moves, which run on
// across LogLines captures. The launch made without the switch uses up neither.
TEST_F(LaunchPreHook, TheLaunchLinesTellTheShotAndTheMoveWithinTheirBudgets) {
    players(2);
    wrf(p2 + 0x74, 1.0f);
    {
        LogLines log;
        launch(p2, {40, 20, 5, 0.5f});
        EXPECT_EQ(log.text(), "");  // no switch, no line
    }
    set_switch("MK_COOP_LAUNCHLOG", "1");
    {
        LogLines log;
        // The aim lies straight along y from the shooter at 10 20, so the moved start is 10.0
        // 20.5, and 8.6 high.
        const Vec aim{10, 30, 1, 0};
        launch(p2, {40, 20, 5, 0.5f}, &aim);
        launch(p1, {40, 20, 5, 0.5f});
        launch(enemy, {40, 20, 5, 0.5f});
        EXPECT_TRUE(log.has("[LAUNCH] by " + hex_word(p2) +
                            " (P2) at 10.0 20.0 5.0 | start 40.0 20.0 5.0 | aim 10.0 30.0 1.0 | third 0.00 0.00 0.00 "
                            "0.00 | id 7, +14 0000010C | P1 at 1.5 2.5 0.0\n"))
            << log.text();
        EXPECT_TRUE(log.has("[LAUNCH] P2's shot: from 10.0 20.5 8.6 (the game's 40.0 20.0 5.0)\n")) << log.text();
        EXPECT_TRUE(log.has("[LAUNCH] by " + hex_word(p1) + " (P1) at 1.5 2.5 0.0"));
        EXPECT_TRUE(log.has("[LAUNCH] by " + hex_word(enemy) + " at 31.5"));
    }
    LogLines log;
    for (int i = 0; i < 50; i++) launch(p2, {40, 20, 5, 0.5f});
    // Three launch lines were spent in the block above, by player 2, player 1 and the enemy, so 50
    // more shots print 40 - 3 = 37. Just one of the three was a moved shot, which leaves 20 - 1 =
    // 19 move lines.
    EXPECT_EQ(count_of(log.text(), "[LAUNCH] by "), 37u);  // 40 in all
    EXPECT_EQ(count_of(log.text(), "[LAUNCH] P2's shot"), 19u);  // 20 in all
}

// --- the marks --------------------------------------------------------------------

struct MarkSeen {
    // A snapshot of coop_proj_mark and coop_proj_cur, taken inside a faked callee, since the
    // marked routine has put both words back by the time the test could look.
    uint32_t mark = 0, current = 0;
};

// Three levels are nested: the update, the fade it calls, and the finishing handler called by the
// fade. Each adds its bit to the marks it finds, so 0x80000000 becomes 0x80000001 in the fade and
// 0x80000101 in the handler, and each gives back what it found on return.
TEST_F(ProjectileMarks, ATypeHandlerInsideTheUpdateShowsBothBitsAndBothWordsComeBackAfterIt) {
    // The update's clock runs the projectile's fade (vtable slot 0x14) on its
    // last frame; the fade runs the finishing handler on another projectile,
    // whose rider lets go.
    ImagePlanter().roles().f32(0x0017BC84, 0.375f);  // the fade time
    const uint32_t p = guest_ram(0x600), q = guest_ram(0x600), rider = guest_ram(0x400);
    wr32(q + 0x4D4, rider);
    // Static so that the fake bodies can write them without a capture. They outlive the test body,
    // so they are cleared on the next line before use.
    static MarkSeen in_fade, in_handler, after_handler;
    in_fade = in_handler = after_handler = {};
    static uint32_t s_q;
    s_q = q;
    FakeFn let_go(0x00053090, 4);
    let_go.body([](const FakeCall&) {
        in_handler = {coop_proj_mark, coop_proj_cur};
        // The handler must restore from its own saved copy. If it merely cleared its bit, 0xFFFF
        // would leave other bits behind, and after_handler would not read 0x80000001 and p.
        coop_proj_mark = 0xFFFF;  // a body that scribbles changes nothing outside it
        coop_proj_cur = 0x1234;
    });
    FakeFn fade(0, 4);
    fade.body([](const FakeCall&) {
        in_fade = {coop_proj_mark, coop_proj_cur};
        GuestCall(0x000D5960).ecx(s_q).args({0}).pops(4).result(Result::Eax).run();
        after_handler = {coop_proj_mark, coop_proj_cur};
    });
    const uint32_t vtable = guest_ram(0x40);
    FakeVtable(vtable).slot(0x14, fade);
    wr32(p, vtable);
    // Start values that the routines do not produce themselves. With zeros, a routine that cleared
    // the words on return would look the same as one that restored them.
    coop_proj_mark = 0x80000000u;
    coop_proj_cur = 0x00C0FFEE;
    GuestCall(0x000DB150).ecx(p).args({0x3E800000u}).pops(4).result(Result::Eax).run();
    // Asserted before the snapshots are compared: had a fake not been reached, its snapshot would
    // hold zeros and the comparisons below would mislead.
    ASSERT_EQ(fade.calls.size(), 1u);
    ASSERT_EQ(let_go.calls.size(), 1u);
    EXPECT_EQ(in_fade.mark, 0x80000001u);
    EXPECT_EQ(in_fade.current, p);
    EXPECT_EQ(in_handler.mark, 0x80000101u);
    // Still p although the handler runs on q: the update names the current projectile, and the
    // type handler adds its bit without changing that.
    EXPECT_EQ(in_handler.current, p);
    EXPECT_EQ(after_handler.mark, 0x80000001u);
    EXPECT_EQ(after_handler.current, p);
    EXPECT_EQ(coop_proj_mark, 0x80000000u);
    EXPECT_EQ(coop_proj_cur, 0x00C0FFEEu);
    EXPECT_EQ(rd8(q + 0x3E4), 1);  // the handler's own work done
}

TEST_F(ProjectileMarks, EachTypeHandlerSetsItsOwnBitOnly) {
    // Handlers whose bodies end without reaching a callee: the marks after
    // them, and the body's work done.
    coop_proj_mark = 0x00000200u;
    coop_proj_cur = 0x00C0FFEE;
    const uint32_t p = guest_ram(0x600);
    GuestCall(0x000D5960).ecx(p).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd8(p + 0x3E4), 1);
    GuestCall(0x000D5820).ecx(p).args({0, 0}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(rd32(p + 0x3D4), 2u);  // free body from now on
    EXPECT_EQ(coop_proj_mark, 0x00000200u);
    EXPECT_EQ(coop_proj_cur, 0x00C0FFEEu);
    // The rider's let-go sees the finishing handler's bit alone, the current
    // projectile not changed.
    const uint32_t q = guest_ram(0x600);
    // A rider at +0x4D4 makes the finishing handler call the let-go routine, which gives the test
    // a point from which to look at the marks while the handler is running.
    wr32(q + 0x4D4, guest_ram(0x400));
    static MarkSeen seen;
    FakeFn let_go(0x00053090, 4);
    let_go.body([](const FakeCall&) { seen = {coop_proj_mark, coop_proj_cur}; });
    GuestCall(0x000D5960).ecx(q).args({0}).pops(4).result(Result::Eax).run();
    // 0x200 was set beforehand and the handler adds 0x100, giving 0x300. The update's bit 0x1 is
    // absent because the handler is called directly here.
    EXPECT_EQ(seen.mark, 0x00000300u);
    EXPECT_EQ(seen.current, 0x00C0FFEEu);
}

// The same check for routines with different calling shapes: each must add its own bit to 0x600,
// leave the current projectile alone, and restore both words though the callee zeroes them. For
// the world routine the callee sees 0x600 | 0x002 = 0x602.
TEST_F(ProjectileMarks, EveryMarkedRoutineShowsItsBitToItsCalleesAndGivesBothWordsBack) {
    // Each routine's first callee faked: what it sees of the marks.
    struct Case {
        const char* name;
        uint32_t address, pops, args;
        Result result;
        uint32_t bit, callee, callee_pops;
        // Such a callee must push a value, because its caller pops one; without the push the x87
        // stack would be out of balance after the call.
        bool x87;  // the callee leaves its result on the x87 stack
    };
    const Case cases[] = {
        {"world routine", 0x000DE630, 12, 3, Result::Eax, 0x002, 0x000977A0, 12, false},
        {"free-body contacts", 0x000D6B40, 4, 1, Result::None, 0x008, 0x000699C0, 0, false},
        {"arc step", 0x000D6530, 4, 1, Result::None, 0x010, 0x000FF0C2, 8, false},
        {"bearing test", 0x000D62F0, 0, 2, Result::Eax, 0x020, 0x000189F0, 0, true},
        {"free-body motion", 0x000D50D0, 4, 1, Result::None, 0x080, 0x000FF0C2, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePlanter().roles();
        const uint32_t p = guest_ram(0x600), vtable = guest_ram(0x100), t = guest_ram(16);
        static MarkSeen seen;
        static bool first;
        seen = {};
        first = true;
        FakeFn callee(c.callee, c.callee_pops);
        const bool x87 = c.x87;
        callee.body([x87](const FakeCall&) {
            // Some routines may call the faked address more than once. Only the first call counts,
            // since this body then clears the marks and a later call in the same run would see 0.
            if (first) seen = {coop_proj_mark, coop_proj_cur};
            first = false;
            coop_proj_mark = 0;  // a body that clears the marks changes nothing outside it
            if (x87) vavodo_fpush(0.0);
        });
        FakeFn moved(0, 0);
        // Gives a virtual call through slot 0x6C a harmless target, so that a routine making one
        // can run to its end on this otherwise blank projectile.
        FakeVtable(vtable).slot(0x6C, moved);
        wr32(p, vtable);
        coop_proj_mark = 0x00000600u;
        coop_proj_cur = 0x00C0FFEE;
        const std::vector<uint32_t> args(c.args, 0);
        GuestCall(c.address).ecx(p).eax(t).args(args).pops(c.pops).result(c.result).run();
        ASSERT_GE(callee.calls.size(), 1u);
        EXPECT_EQ(seen.mark, 0x00000600u | c.bit);
        EXPECT_EQ(seen.current, 0x00C0FFEEu);
        EXPECT_EQ(coop_proj_mark, 0x00000600u);
        EXPECT_EQ(coop_proj_cur, 0x00C0FFEEu);
    }
}

// --- the flight step ----------------------------------------------------------------

// What the sweep and the box test inside the flight step saw of the context.
struct StepSeen {
    // The -9 defaults are values that no test here expects. If the faked sweep is not reached,
    // slot and depth keep them and the comparisons with 0 or 1 fail instead of passing by chance.
    uint32_t player = 0, mark = 0;
    int slot = -9, depth = -9;
    size_t boxes = 0;
};

// Fakes two callees of the flight step. The sweep records which context is active in the middle of
// the step, and the box test counts the tests made against listed objects. Together they show
// whose context the step ran in, even though it is restored before the step returns.
class FlightStep : public ProjectileMarks {
protected:
    void SetUp() override {
        ProjectileMarks::SetUp();
        seen_ = {};
        // The fakes sit in optionals so that they are installed after the base set-up and removed,
        // in reverse order, before the base tear-down.
        sweep_.emplace(0x000699C0, 0);
        box_.emplace(0x000D7790, 20);
        sweep_->body([](const FakeCall&) {
            seen_.player = rd32(kPlayer);
            seen_.mark = coop_proj_mark;
            seen_.slot = coop_slot_cur;
            seen_.depth = coop_depth;
        });
        box_->returns_eax(0xFFFFFFFFu);
    }
    void TearDown() override {
        box_.reset();
        sweep_.reset();
        ProjectileMarks::TearDown();
    }
    // A projectile of `owner`; the listed object, when given, is an actor.
    uint32_t projectile(uint32_t owner) {
        const uint32_t p = guest_ram(0x600);
        wr32(p + 0x11C, owner);
        // Some tests pass 0 or 0xFFFF as the owner word. The flag is written just for owners
        // within guest object range, as the write itself would otherwise go to a bad address.
        if (owner >= 0x10000u && owner < 0x88000000u) wr32(owner + kClassFlags, kActorFlag);
        return p;
    }
    void list(uint32_t object) {
        // Clears nine words first, so an object from an earlier call cannot remain. The new one
        // goes into the third word, behind two empty ones, so the list has to be searched past
        // zeros to find it.
        for (int i = 0; i < 9; i++) wr32(kWeaponTests + 4 * i, 0);
        if (object) {
            wr32(kWeaponTests + 8, object);
            wr32(object + kClassFlags, kActorFlag);
        }
    }
    StepSeen step(uint32_t p) {
        GuestCall(0x000DAD20).ecx(p).args({0x3E800000u}).pops(4).result(Result::Eax).run();
        // A running total over the fake's lifetime, not the count of this step; a test that needs
        // the latter clears box_->calls beforehand.
        seen_.boxes = box_->calls.size();
        return seen_;
    }
    static StepSeen seen_;
    std::optional<FakeFn> sweep_, box_;
};
StepSeen FlightStep::seen_;

// An empty list leaves nothing to test in the owner's name, so no context is entered, even for
// players 2 and 3: depth stays 0 and no line is logged. The flight step's own bit, 0x4, is set all
// the same.
TEST_F(FlightStep, WithTheWeaponTestListEmptyEveryProjectileStepsInTheCurrentContext) {
    players(3);
    list(0);
    for (const uint32_t owner : {p1, p2, p3, enemy}) {
        SCOPED_TRACE(hex_word(owner));
        LogLines log;
        const StepSeen s = step(projectile(owner));
        EXPECT_EQ(s.player, p1);
        EXPECT_EQ(s.slot, 0);
        EXPECT_EQ(s.depth, 0);
        EXPECT_EQ(s.mark, 0x4u);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(coop_proj_mark, 0u);
}

// Player 2 already sits in live slot 0, so entering his context is enough. Player 3 sits in slot
// 1, which must be made live first and slot 0 brought back afterwards; the checks on the slot, the
// depth and the slot stack cover both steps.
TEST_F(FlightStep, AnExtraPlayersProjectileStepsInHisContextWhenTheListHoldsAnObject) {
    players(3);
    const uint32_t tested = plant_character(5, 5, 3);
    list(tested);
    struct Case {
        const char* name;
        uint32_t owner;
        int slot;
        int player;
    };
    const Case cases[] = {{"player 2 (live)", p2, 0, 2}, {"player 3 (slot switched)", p3, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count runs on from step to step, so the second row would see two calls without this.
        box_->calls.clear();
        LogLines log;
        const uint32_t p = projectile(c.owner);
        const StepSeen s = step(p);
        EXPECT_EQ(s.player, c.owner);
        EXPECT_EQ(s.slot, c.slot);
        EXPECT_EQ(s.depth & 1, 1);
        EXPECT_EQ(s.mark, 0x4u);
        ASSERT_EQ(s.boxes, 1u);  // his own arrow's box test against the listed object
        EXPECT_EQ(box_->calls[0].arg(0), tested);
        // Everything back: player 1's context, slot 0, the stack empty.
        EXPECT_EQ(rd32(kPlayer), p1);
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(coop_depth, 0);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(coop_proj_mark, 0u);
        EXPECT_EQ(count_of(log.text(), "[COOPPROJ] player " + std::to_string(c.player) + "'s projectile " +
                                           hex_word(p) + " stepped in his context: " + hex_word(tested) + " '"),
                  1u)
            << log.text();
    }
}

// Each row differs from the working case in one respect. The last two show that versus and
// MK_COOP_NOPXPROJLIST shut off the slot look-up alone: player 2 is found without it as the live
// player, while player 3 is not found.
TEST_F(FlightStep, TheOwnersContextIsLeftAloneWhereTheRulesSaySo) {
    struct Case {
        const char* name;
        int owner;  // 0 none, 1 player 1, 2 player 2, 3 player 3, 4 an enemy, 5 the word 0xFFFF
        int mode;
        bool versus;
        const char* off;
        bool live_context;
        bool in_his;
    };
    const Case cases[] = {
        {"owner 0", 0, 3, false, nullptr, false, false},
        {"player 1's", 1, 3, false, nullptr, false, false},
        {"an enemy's", 4, 3, false, nullptr, false, false},
        {"an owner word of 0xFFFF", 5, 3, false, nullptr, false, false},
        {"ally mode", 2, 2, false, nullptr, false, false},
        {"MK_COOP_NOP2PROJLIST", 2, 3, false, "MK_COOP_NOP2PROJLIST", false, false},
        {"a context live", 2, 3, false, nullptr, true, false},
        {"player 3 in versus: no slot", 3, 3, true, nullptr, false, false},
        {"player 3 without the slot look-up", 3, 3, false, "MK_COOP_NOPXPROJLIST", false, false},
        {"player 2 in versus: the live player", 2, 3, true, nullptr, false, true},
        {"player 2 without the slot look-up", 2, 3, false, "MK_COOP_NOPXPROJLIST", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players(3);
        set_coop_mode(c.mode);
        if (c.off) set_switch(c.off, "1");
        set_versus_on(c.versus ? 1 : 0);
        list(plant_character(5, 5, 3));
        const uint32_t owners[] = {0, p1, p2, p3, enemy, 0xFFFF};
        const uint32_t p = projectile(owners[c.owner]);
        // Enters the extra player's context beforehand in the one row that asks for it. The step
        // must then run in that context as it stands and must not enter a second time.
        const int entered = c.live_context ? coop_enter_ctx_in() : 0;
        ASSERT_EQ(entered != 0, c.live_context);
        // Read after the optional entry, so the expectation for a step left alone is whatever
        // context was current at the call, not necessarily player 1's.
        const uint32_t player_before = rd32(kPlayer);
        const StepSeen s = step(p);
        // Left before the checks below, which expect player 1's word back in each row.
        if (entered) coop_leave_in();
        EXPECT_EQ(s.player, c.in_his ? p2 : player_before);
        EXPECT_EQ(s.slot, 0);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(rd32(kPlayer), p1);
        // Switches outlast the row, so this one is taken back; otherwise the rows after it would
        // run with the look-up still turned off.
        if (c.off) set_switch(c.off, nullptr);
    }
}

// Player 3's slot has to be selected before his context can be entered, so a refusal comes after
// the slot was switched. The step must undo that switch and still run, with depth 0 and slot 0
// seen by the sweep and no line claiming that it ran in his context.
TEST_F(FlightStep, ARefusedEntryStepsInTheCurrentContextWithTheSlotGivenBack) {
    players(3);
    list(plant_character(5, 5, 3));
    // The guest's player word already names player 3: his entry is refused.
    wr32(kPlayer, p3);
    LogLines log;
    const StepSeen s = step(projectile(p3));
    EXPECT_EQ(s.slot, 0);
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_EQ(coop_depth, 0);
    EXPECT_EQ(count_of(log.text(), "[COOPPROJ]"), 0u);
}

}  // namespace VAVODO_TEST_FILE
