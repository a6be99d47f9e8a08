// The twin phase: the twin prepared from player 1's character on a level's
// first frame (stats, words, draw-tree place, component link), taken over
// beside player 1 three seconds later, once per level; the ally taken over
// in ally mode; and the switches that leave parts out.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_level.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// A draw-tree handle holds an entry index in its low 16 bits and a generation in its high 16. The
// entry lies at the pool base plus 72 bytes per index: handle 0x00070005 means index 5, so
// 0x003B1B54 + 360 = 0x003B1CBC, with the owner at +0 and the generation at +0x10.
constexpr uint32_t kPool = 0x003B1B54, kEntryBytes = 72;
constexpr uint32_t kHeroRecord2 = 0x004AB598 + 840 * 2;
constexpr uint32_t kNewPlace = 0x00030044;  // the handle the fake registration gives
// A marker, not a planted record: the tests look for this value as the stats method's argument and
// in its log line.
constexpr uint32_t kRecord = 0x00C0FFEE;

// Eight upper-case digits with leading zeros, the form the log gives pointers and handles. An
// expected line built with another width would not match.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}
// No leading zeros, because the draw-tree line prints the entry's generation that way: 7 is "7",
// not "00000007".
std::string hex_short(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

// Drives the phase through the coop globals, which are swapped per slot, with two guest functions
// replaced by fakes. A test plants a game, alters guest words or globals, then calls frame();
// results are read from the twin's memory, the fakes' recorded calls and the log. The fakes keep
// their calls across coop_reset_for_tests(), so a loop that counts calls case by case has to clear
// them itself.
class CoopTwinPhase : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        // The 4 is the number of argument bytes the callee removes from the stack. The phase
        // checks that balance, and a fake with 0 here makes it report an unbalanced esp.
        stats_ = std::make_unique<FakeFn>(0x00086B30, 4);
        stats_->body([](const FakeCall& c) {
            // 250 and 240 differ from the planted maximum of 100 and player 1's health of 77, so a
            // test can tell whether a word came from this method, the planting or the copy from
            // player 1.
            wr32(c.ecx + 0x300, 250);
            wr32(c.ecx + 0x2FC, 240);
        });
        place_ = std::make_unique<FakeFn>(0x00042ED0, 0);
        // The argument is on the stack and the callee removes nothing, so args(1) is what makes it
        // readable as arg(0). The new handle goes back through the character's +0x118, not through
        // a return value.
        place_->args(1).body([](const FakeCall& c) {
            wr32(c.arg(0) + 0x118, kNewPlace);
            // The registration's registers do not reach the phase's caller.
            g_ebx = g_esi = g_edi = 0xBAD0BAD0u;
        });
    }
    // Clone co-op for `players`: player 1 at (10, 20, 5) with health 77 and
    // player 1's database record seen; a twin for every extra player.
    void plant_game(int players) {
        // Leaves the mode at 3, so a test for another mode must set it after this call.
        set_coop_mode(3);
        set_players(players);
        character_plan plan;
        plan.x = 10;
        plan.y = 20;
        plan.z = 5;
        plan.health = 77;
        plan.role = 1;
        p1_ = plant_character(plan);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        coop_rec_addr = kHeroRecord2;
        coop_dbrec = kRecord;
        coop_dbrec_seen = 1;
        // coop_twin belongs to the current slot, so the slot is selected before the assignment.
        // Four players fill slots 0 to 2; slot 0 is current again at the end, and tests that touch
        // coop_twin or coop_p2 directly rely on that.
        for (int s = 0; s < players - 1; s++) {
            coop_slot_set(s);
            twins_[s] = coop_twin = plant_character(0, 0, 2);
        }
        coop_slot_set(0);
        players_ = players;
    }
    // One frame of every extra player's phase, then `ms` later.
    void frame(uint32_t ms = 100) {
        // All slots run at the same clock time and the clock moves only afterwards. So frame(3100)
        // runs the phase at the old time, and it takes one more frame() for the phase to see that
        // the 3100 ms have passed.
        for (int s = 0; s < players_ - 1; s++) {
            coop_slot_set(s);
            coop_twin_phase(p1_);
        }
        coop_slot_set(0);
        now() += ms;
    }
    // Reads a slot's coop_p2 without making that slot current, so a check does not disturb the
    // globals in use.
    uint32_t p2_of(int slot) {
        uint32_t v = 0;
        coop_slot_peek(slot, &coop_p2, &v, 4);
        return v;
    }
    std::unique_ptr<FakeFn> stats_, place_;  // made after the fixture's set-up, which drops test overrides
    // Handed to the phase as its player 1 argument. It is separate from coop_first_char, so a test
    // can pass a bad pointer, or the twin itself, while the first character stays as planted.
    uint32_t p1_ = 0;
    uint32_t twins_[3] = {};
    // The default gives one slot per frame to the ally tests, which never call plant_game().
    int players_ = 2;
};

// --- the take-over ---------------------------------------------------------------------

TEST_F(CoopTwinPhase, EachTwinBesidePlayerOneWithHisHealthThreeSecondsIn) {
    plant_game(4);
    frame(3001);  // the first frame at 50000, the level's time from 50001
    wr32(p1_ + 0x2FC, 66);  // the twins have 77 from the fix-up
    frame(1);
    for (int s = 0; s < 3; s++) EXPECT_EQ(p2_of(s), 0u) << "3000 ms are not more than 3000";
    LogLines log;
    frame();
    // The twins stand on a circle of radius 1.5 around player 1 at (10, 20), 120 degrees apart.
    // Slot 1 is at 10 + 1.5 * cos 120 = 9.25 and 20 + 1.5 * sin 120 = 21.299; slot 2 is at 240
    // degrees, which mirrors y to 18.701.
    const float expected[3][2] = {{11.5f, 20.0f}, {9.25f, 21.299038f}, {9.25f, 18.700962f}};
    for (int s = 0; s < 3; s++) {
        SCOPED_TRACE(s);
        const uint32_t t = twins_[s];
        EXPECT_EQ(p2_of(s), t);
        EXPECT_NEAR(rdf(t + 0xF0), expected[s][0], 1e-5);
        EXPECT_NEAR(rdf(t + 0xF4), expected[s][1], 1e-5);
        EXPECT_EQ(rdf(t + 0xF8), 5.0f);
        EXPECT_EQ(rd32(t + 0x2FC), 66u);
        EXPECT_EQ(rd32(t + 0x114), 2u);
        int frames = 0;
        coop_slot_peek(s, &coop_place_frames, &frames, sizeof frames);
        EXPECT_EQ(frames, 4);
    }
    // The line is written before the health is copied: it still shows the twin's 77 from the
    // preparation beside player 1's present 66, although the twin has 66 by the end of the frame.
    EXPECT_EQ(count_of(log.text(), "[COOP2] twin before take-over: +114 2 hp 77 (player 1 hp 66)\n"), 3u);
    EXPECT_EQ(rd32(kPlayer), p1_) << "guest memory player 1's";
    // Player 2's exactly: cos 0 is 1, sin 0 is 0.
    EXPECT_EQ(rdf(twins_[0] + 0xF0), 11.5f);
    EXPECT_EQ(rdf(twins_[0] + 0xF4), 20.0f);
}

TEST_F(CoopTwinPhase, RoleOneWithTheSwitch) {
    set_switch("MK_COOP_P2_ROLE1", "1");
    plant_game(2);
    frame(3100);
    frame();
    EXPECT_EQ(coop_p2, twins_[0]);
    EXPECT_EQ(rd32(twins_[0] + 0x114), 1u);
}

// The one try is spent even when it fails. Each case spoils the twin before the time is up, mends
// it after the refusal, and expects nothing more until a level reset.
TEST_F(CoopTwinPhase, RefusalsAreTriedOncePerLevel) {
    struct Case {
        const char* what;
        bool no_twin, twin_is_p1;
        uint32_t twin_class;
        const char* notake;
    } cases[] = {
        {"no twin", true, false, 0x001741C0, nullptr},
        {"the twin is player 1", false, true, 0x001741C0, nullptr},
        {"a twin of another class", false, false, 0x00174980, nullptr},
        {"MK_COOP_NOTAKE", false, false, 0x001741C0, "MK_COOP_NOTAKE"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_reset_for_tests();
        if (k.notake) set_switch(k.notake, "1");
        plant_game(2);
        const uint32_t twin = twins_[0];
        // The first word of a character tells its class. The phase takes 0x001741C0 and refuses
        // 0x00174980.
        wr32(twin, k.twin_class);
        if (k.no_twin) coop_twin = 0;
        if (k.twin_is_p1) coop_twin = p1_;
        LogLines log;
        frame(3100);
        frame();
        coop_twin = twin;  // too late: tried in this level
        wr32(twin, 0x001741C0);
        // 30 frames of 100 ms with a twin that would now be accepted. A phase that tried again
        // within the level would take him here.
        for (int i = 0; i < 30; i++) frame();
        EXPECT_EQ(coop_p2, 0u);
        // The refusal names whatever coop_twin held at the time of the try: zero, player 1 or the
        // twin. With MK_COOP_NOTAKE the same line appears too, after the twin was perfectly
        // usable, so the count is 1 in all four cases.
        const uint32_t named = k.no_twin ? 0 : k.twin_is_p1 ? p1_ : twin;
        const std::string refusal =
            "[COOP2] no twin to take over (twin " + hex(named) + ", player 1 " + hex(p1_) + ")\n";
        EXPECT_EQ(count_of(log.text(), refusal), 1u) << log.text();
        EXPECT_EQ(count_of(log.text(), "[COOP2] MK_COOP_NOTAKE: twin " + hex(twin) + " left alone\n"),
                  k.notake ? 1u : 0u);
        if (k.notake) set_switch(k.notake, nullptr);
        // The next level tries again.
        coop_level_reset();
        // These are set after the reset, as at the start of a new level. The mended twin is then
        // accepted, which shows that the refusal was bound to the level and not to the character.
        coop_first_char = p1_;
        coop_rec_addr = kHeroRecord2;
        coop_twin = twin;
        frame(3100);
        frame();
        EXPECT_EQ(coop_p2, twin);
    }
}

TEST_F(CoopTwinPhase, ALevelReloadPreparesAndTakesOverAgain) {
    plant_game(2);
    frame(3100);
    frame();
    EXPECT_EQ(coop_p2, twins_[0]);
    EXPECT_EQ(stats_->count(), 1u);
    // 4000 ms more, longer than the whole wait, so a second preparation or take-over would have
    // had time to happen.
    for (int i = 0; i < 40; i++) frame();
    EXPECT_EQ(stats_->count(), 1u) << "nothing while he has his character";

    // coop_dbrec and coop_dbrec_seen are not set again, yet the stats method runs a second time
    // below: what was seen of the database record outlasts a level reset.
    coop_level_reset();
    coop_first_char = p1_;
    coop_rec_addr = kHeroRecord2;
    const uint32_t twin = coop_twin = plant_character(0, 0, 2);
    // The same edge as in the first level, 3000 ms and then one more, proves that the wait is
    // counted from the new level's first frame and not from the old one.
    frame(3001);
    EXPECT_EQ(stats_->count(), 2u);
    EXPECT_EQ(stats_->calls[1].ecx, twin);
    frame(1);
    EXPECT_EQ(coop_p2, 0u);
    frame();
    EXPECT_EQ(coop_p2, twin);
    EXPECT_EQ(rdf(twin + 0xF0), 11.5f);
}

TEST_F(CoopTwinPhase, NothingInOtherModesOrWithoutPlayerOne) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        coop_reset_for_tests();
        plant_game(2);
        // Has to follow plant_game(), which sets mode 3. The twin is complete and the 40 frames
        // last 4000 ms, so the mode is all that holds the phase back.
        set_coop_mode(mode);
        for (int i = 0; i < 40; i++) frame();
        EXPECT_EQ(coop_p2, 0u);
        EXPECT_EQ(stats_->count(), 0u);
        EXPECT_EQ(place_->count(), 0u);
    }
    coop_reset_for_tests();
    plant_game(2);
    p1_ = 0xFFFF;  // the first value below a present pointer
    for (int i = 0; i < 40; i++) frame();
    EXPECT_EQ(coop_p2, 0u);
    EXPECT_EQ(stats_->count(), 0u);
}

// --- ally mode ----------------------------------------------------------------------------

TEST_F(CoopTwinPhase, AllyTakenOverFromThreeSecondsIntoTheLevel) {
    set_coop_mode(2);
    // Planted by hand, without coop_first_char or a database record: taking over an ally needs
    // neither.
    p1_ = plant_character(10, 20, 1);
    coop_rec_addr = kHeroRecord2;
    const uint32_t ally = plant_character(3, 4, 2);
    coop_p2_ally = ally;
    frame(3001);
    frame(1);
    EXPECT_EQ(coop_p2, 0u);
    frame();
    EXPECT_EQ(coop_p2, ally);
    EXPECT_EQ(rdf(ally + 0xF0), 3.0f) << "an ally is not moved";
    EXPECT_EQ(stats_->count(), 0u);
}

TEST_F(CoopTwinPhase, AllyModeWithoutAnAllyDoesNothing) {
    set_coop_mode(2);
    p1_ = plant_character(10, 20, 1);
    // A twin is offered although the mode is 2. The phase must not fall back on him, and must not
    // log a refusal either.
    coop_twin = plant_character(3, 4, 2);
    LogLines log;
    for (int i = 0; i < 50; i++) frame();
    EXPECT_EQ(coop_p2, 0u);
    EXPECT_EQ(log.text(), "");
}

// --- the preparation: stats ---------------------------------------------------------------

TEST_F(CoopTwinPhase, StatsFromPlayerOnesRecordThenHisOwnType) {
    plant_game(2);
    const uint32_t twin = twins_[0];
    // Each planted word spells its own offset, so the log line shows not just that a word was
    // printed but that it was read from the right place; +0x50 is reached through the component
    // pointer at +0x494.
    wr32(rd32(twin + 0x494) + 0x50, 0x00005050);
    wr32(twin + 0x3F8, 0x3F83F800);
    wr32(twin + 0x53C, 0x53C53C00);
    mk_coop_p2_char_now = "borrik";
    FakeFn type(0x0008C850, 4);
    const vavodo_gpr_snapshot before = vavodo_save_gprs();
    LogLines log;
    frame();
    const vavodo_gpr_snapshot after = vavodo_save_gprs();
    ASSERT_EQ(stats_->count(), 1u);
    const FakeCall& c = stats_->calls[0];
    EXPECT_EQ(c.ecx, twin);
    EXPECT_EQ(c.arg(0), kRecord);
    EXPECT_EQ(c.ra, 0x00086B30u);
    // One pushed argument and the return address, four bytes each, make 8.
    EXPECT_EQ(c.esp, before.esp - 8);
    EXPECT_TRUE(log.has("[COOP2] twin " + hex(twin) +
                        ": slot 43 with 00C0FFEE -> max hp 250 hp 240, +3F8 3F83F800 +53C 53C53C00, component +50 "
                        "00005050; esp balanced\n"))
        << log.text();
    ASSERT_EQ(type.count(), 1u);
    // The order matters because both calls set up the same character: the type has to come last to
    // have its say over player 1's record.
    EXPECT_GT(type.calls[0].seq, c.seq) << "his own type after the record";
    // The number that goes with "borrik", the character name set above.
    EXPECT_EQ(type.calls[0].arg(0), 8u);
    EXPECT_TRUE(log.has("after player 1's database record"));
    EXPECT_EQ(after.esp, before.esp);
    EXPECT_EQ(after.ebx, before.ebx);
    EXPECT_EQ(after.esi, before.esi);
    EXPECT_EQ(after.edi, before.edi);
    // Once per level.
    for (int i = 0; i < 5; i++) frame();
    EXPECT_EQ(stats_->count(), 1u);
}

TEST_F(CoopTwinPhase, AMethodThatLeavesItsArgumentIsNotBalanced) {
    plant_game(2);
    // The fixture's fake must give up the address before another takes it. The new one removes no
    // argument bytes, so the stack is 4 bytes off after the call; the ABI report this causes is
    // expected.
    stats_.reset();
    FakeFn keeps(0x00086B30, 0);
    ExpectedReport mismatch("[ABI] sub_00086B30");
    const uint32_t esp = g_esp;
    LogLines log;
    frame();
    EXPECT_TRUE(log.has("; esp NOT balanced\n")) << log.text();
    // The phase puts esp back itself, so an unbalanced method is logged but does not shift the
    // stack of its caller.
    EXPECT_EQ(g_esp, esp);
}

TEST_F(CoopTwinPhase, NoStatsWithoutTheRecordOrATwin) {
    struct Case {
        const char* what;
        uint8_t seen;
        bool twin;
    } cases[] = {{"record not seen", 0, true}, {"no twin", 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_reset_for_tests();
        plant_game(2);
        coop_dbrec_seen = k.seen;
        if (!k.twin) coop_twin = 0;
        frame();
        EXPECT_EQ(stats_->count(), 0u);
    }
}

TEST_F(CoopTwinPhase, NoStatsAndNoFixEachLeaveOnlyTheirPart) {
    struct Case {
        const char* off;
        bool stats, fix;
    } cases[] = {{"MK_COOP_NOSTATS", false, true}, {"MK_COOP_NOFIX", true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.off);
        coop_reset_for_tests();
        set_switch(k.off, "1");
        plant_game(2);
        // Calls from the case before are still recorded, and the counts below are per case.
        stats_->calls.clear();
        place_->calls.clear();
        mk_coop_p2_char_now = "borrik";
        FakeFn type(0x0008C850, 4);
        wr32(p1_ + 0x300, 0x12345);
        wr32(p1_ + 0x41C, 46);
        LogLines log;
        frame();
        EXPECT_EQ(stats_->count(), k.stats ? 1u : 0u);
        EXPECT_EQ(type.count(), k.stats ? 1u : 0u);
        // The fix-up runs after the stats and wins: with it the maximum is player 1's 0x12345,
        // without it the method's 250 stays. The 100 would be the planted value with both parts
        // off.
        EXPECT_EQ(rd32(twins_[0] + 0x300), k.fix ? 0x12345u : (k.stats ? 250u : 100u));
        EXPECT_EQ(rd32(twins_[0] + 0x41C), k.fix ? 46u : 0u);
        // The draw-tree place is part of the fix-up, so MK_COOP_NOFIX leaves out the registration
        // as well as the word copy.
        EXPECT_EQ(place_->count(), k.fix ? 1u : 0u);
        EXPECT_EQ(count_of(log.text(), "words copied from player 1"), k.fix ? 1u : 0u);
        EXPECT_TRUE(log.has("[COOPDIFF] original " + hex(p1_) + " twin " + hex(twins_[0]))) << "the dump in any case";
        set_switch(k.off, nullptr);
    }
}

// --- the preparation: fix-up ----------------------------------------------------------------

TEST_F(CoopTwinPhase, WordsOfTheBlockButConsolePointers) {
    plant_game(2);
    // With the record unseen the stats method does not run, so it cannot overwrite +0x2FC and
    // +0x300, and the count of copied words can be worked out from the planting alone.
    coop_dbrec_seen = 0;  // the twin's words as planted
    const uint32_t t = twins_[0], o = p1_;
    // The block runs from 0x2AC to 0x3EC inclusive: 0x140 / 4 + 1 = 81 words. Each value contains
    // its offset, so a word copied to the wrong place shows.
    for (uint32_t at = 0x2AC; at <= 0x3EC; at += 4) wr32(o + at, 0x00C00000u + at);
    // Ten words the twin has already.
    for (uint32_t at = 0x300; at < 0x328; at += 4) wr32(t + at, 0x00C00000u + at);
    // The two ends of the range kept off, 0x80000000 to 0x87FFFFFF, then the nearest value on
    // either side, which must be copied like plain data. The twin gets words of his own at the
    // first two places so that leaving them alone can be seen.
    wr32(o + 0x2B0, 0x80000000);
    wr32(o + 0x2B4, 0x87FFFFFF);
    wr32(o + 0x2B8, 0x7FFFFFFF);
    wr32(o + 0x2BC, 0x88000000);
    wr32(t + 0x2B0, 0x0B0B0B0B);
    wr32(t + 0x2B4, 0x0B4B4B4B);
    wr32(o + 0x2A8, 0x2A82A8);  // just outside the block
    wr32(o + 0x3F0, 0x3F03F0);
    wr32(o + 0x3F8, 0x3F83F8);
    wr32(o + 0x53C, 0x53C53C);
    wr32(o + 0x41C, 0x0041C41C);
    wr32(o + 0x464, 0x04640101);
    LogLines log;
    frame();
    EXPECT_EQ(rd32(t + 0x2B0), 0x0B0B0B0Bu);
    EXPECT_EQ(rd32(t + 0x2B4), 0x0B4B4B4Bu);
    EXPECT_EQ(rd32(t + 0x2B8), 0x7FFFFFFFu);
    EXPECT_EQ(rd32(t + 0x2BC), 0x88000000u);
    EXPECT_EQ(rd32(t + 0x2AC), 0x00C002ACu) << "the first word";
    EXPECT_EQ(rd32(t + 0x3EC), 0x00C003ECu) << "the last word";
    EXPECT_EQ(rd32(t + 0x2A8), 0u);
    EXPECT_EQ(rd32(t + 0x3F0), 0u);
    EXPECT_EQ(rd32(t + 0x3F8), 0u) << "pointers only with MK_COOP_TWINPTR";
    EXPECT_EQ(rd32(t + 0x53C), 0u);
    EXPECT_EQ(rd32(t + 0x41C), 0x0041C41Cu);
    EXPECT_EQ(rd32(t + 0x464), 0x04640101u);
    // 81 words, 2 console pointers kept off, 10 alike: 69 copied, and 3;
    // his health is now player 1's word +0x2FC.
    EXPECT_TRUE(log.has("[COOP2] twin " + hex(t) + ": 72 words copied from player 1 " + hex(o) + " (hp " +
                        std::to_string(0x00C002FC) + ")\n"))
        << log.text();
}

TEST_F(CoopTwinPhase, PointersTooWithTwinPtr) {
    set_switch("MK_COOP_TWINPTR", "1");
    plant_game(2);
    // The stats method would change the twin's maximum and health, and the block would then differ
    // in two words instead of one.
    coop_dbrec_seen = 0;
    const uint32_t t = twins_[0], o = p1_;
    wr32(o + 0x3F8, 0x3F83F8);
    wr32(o + 0x53C, 0x53C53C);
    LogLines log;
    frame();
    EXPECT_EQ(rd32(t + 0x3F8), 0x3F83F8u);
    EXPECT_EQ(rd32(t + 0x53C), 0x53C53Cu);
    // Of the block only the health differs (77, 100); then 5.
    EXPECT_TRUE(log.has(": 6 words copied from player 1 " + hex(o) + " (hp 77), pointers shared\n")) << log.text();
}

TEST_F(CoopTwinPhase, TheFirstCharacterWhenThePlayerPointerIsTheTwin) {
    plant_game(2);
    const uint32_t t = twins_[0];
    wr32(coop_first_char + 0x41C, 0x77);
    // The phase is now told that the twin is player 1. Copying from that pointer would copy the
    // twin onto himself; the 0x77 and the health of 77 show that coop_first_char is the source
    // instead.
    p1_ = t;
    frame();
    EXPECT_EQ(rd32(t + 0x41C), 0x77u);
    EXPECT_EQ(rd32(t + 0x2FC), 77u);
}

// A twin keeps his handle only if its index is below 2048, the entry names him as owner, the
// generations agree and the handle is not player 1's. The cases break one condition at a time. The
// entry's upper 16 bits do not count, so 0xABCD0007 matches a handle with 0x0007, while all 16
// bits of the handle's half do, so 0x8007 does not.
TEST_F(CoopTwinPhase, DrawTreePlace) {
    enum Owner { kTwin, kOther };
    struct Case {
        const char* what;
        uint32_t t, o;
        Owner owner;
        uint32_t generation;
        bool share;
        const char* verdict;
    } cases[] = {
        {"his own", 0x00070005, 0x00020001, kTwin, 0xABCD0007, false, "his own, kept"},
        {"the last entry", 0x000707FF, 0x00020001, kTwin, 0x00000007, false, "his own, kept"},
        {"past the pool", 0x00070800, 0x00020001, kTwin, 0x00000007, false, "a new one"},
        {"player 1's handle", 0x00070005, 0x00070005, kTwin, 0x00000007, false, "a new one"},
        {"another owner", 0x00070005, 0x00020001, kOther, 0x00000007, false, "a new one"},
        {"another generation", 0x00070005, 0x00020001, kTwin, 0x00000006, false, "a new one"},
        {"the handle's high generation bit", 0x80070005, 0x00020001, kTwin, 0x00000007, false, "a new one"},
        {"MK_COOP_SHARE118", 0x00070005, 0x00020001, kTwin, 0xABCD0007, true, "shared (test)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_reset_for_tests();
        if (k.share) set_switch("MK_COOP_SHARE118", "1");
        plant_game(2);
        const uint32_t t = twins_[0];
        wr32(t + 0x118, k.t);
        wr32(p1_ + 0x118, k.o);
        // For index 2048 this is the place just past the pool. It gets a matching owner and
        // generation, so only the bound can make the phase refuse the handle.
        const uint32_t entry = kPool + kEntryBytes * (k.t & 0xFFFF);
        const uint32_t owner = k.owner == kTwin ? t : p1_;
        wr32(entry, owner);
        wr32(entry + 0x10, k.generation);
        place_->calls.clear();
        const vavodo_gpr_snapshot before = vavodo_save_gprs();
        LogLines log;
        frame();
        // Past the pool the entry is not looked up, and the log shows owner and generation as zero
        // whatever lies there.
        const bool past = (k.t & 0xFFFF) >= 2048;
        const std::string line = "[COOP2] twin's draw-tree place +118 " + hex(k.t) + " (entry obj " +
                                 hex(past ? 0 : owner) + " gen " + (past ? std::string("0") : hex_short(k.generation)) +
                                 "), player 1's " + hex(k.o) + ": " + k.verdict + "\n";
        EXPECT_TRUE(log.has(line)) << log.text();
        const bool made = std::string(k.verdict) == "a new one";
        ASSERT_EQ(place_->count(), made ? 1u : 0u);
        if (made) {
            const FakeCall& c = place_->calls[0];
            EXPECT_EQ(c.arg(0), t);
            EXPECT_EQ(c.ecx, 0u);
            EXPECT_EQ(c.ra, 0x000D19A2u);
            EXPECT_EQ(rd32(t + 0x118), kNewPlace);
            EXPECT_TRUE(log.has("[COOP2] twin's new draw-tree place +118 00030044\n"));
        } else {
            // With the switch the twin gets player 1's handle although his own would have been
            // kept.
            EXPECT_EQ(rd32(t + 0x118), k.share ? k.o : k.t);
        }
        // The fake registration leaves 0xBAD0BAD0 in these registers, so equality here means the
        // phase saved and restored them around the call.
        EXPECT_EQ(g_ebx, before.ebx);
        EXPECT_EQ(g_esi, before.esi);
        EXPECT_EQ(g_edi, before.edi);
        EXPECT_EQ(g_esp, before.esp);
        // Pool entries are written straight into guest memory, so they are cleared by hand to keep
        // one case's owner out of the next.
        wr32(entry, 0);
        wr32(entry + 0x10, 0);
        if (k.share) set_switch("MK_COOP_SHARE118", nullptr);
    }
}

// The two flags are 0x10000 in the component's word +0 and 0x400000 in word +0x30. The second case
// sets every bit except these, so a copy of the whole word, or of a wrong bit, would show in the
// twin.
TEST_F(CoopTwinPhase, ComponentSharesPlayerOnesLinkAndTwoFlags) {
    struct Case {
        const char* what;
        uint32_t word0, word30;
        uint32_t twin0, twin30;
        bool noshare;
    } cases[] = {
        {"both flags", 0xFFFFFFFF, 0xFFFFFFFF, 0x00000008, 0x00000001, false},
        {"all but the two flags", 0xFFFEFFFF, 0xFFBFFFFF, 0x00000008, 0x00000001, false},
        {"MK_COOP_NOSHARE50", 0xFFFFFFFF, 0xFFFFFFFF, 0x00000008, 0x00000001, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_reset_for_tests();
        if (k.noshare) set_switch("MK_COOP_NOSHARE50", "1");
        plant_game(2);
        const uint32_t co = rd32(p1_ + 0x494), ct = rd32(twins_[0] + 0x494);
        const uint32_t link = guest_ram(0x40);
        wr32(link, 0x00170000);
        wr32(link + 4, 0x44);
        wr32(link + 8, 0x88);
        wr32(link + 0xC, 0xCC);
        wr32(co + 0x50, link);
        wr32(co, k.word0);
        wr32(co + 0x30, k.word30);
        wr32(co + 0x58, 0x5858);
        wr32(ct + 0x50, 0x00DEAD50);
        wr32(ct, k.twin0);
        wr32(ct + 0x30, k.twin30);
        LogLines log;
        frame();
        // Both links are logged as they were before sharing, and also when MK_COOP_NOSHARE50
        // leaves the component alone.
        EXPECT_TRUE(log.has("[COOP2] component link +50: original " + hex(link) +
                            " (vt 00170000, its +0..+C 00170000 00000044 00000088 000000CC), twin 00DEAD50\n"))
            << log.text();
        if (k.noshare) {
            EXPECT_EQ(rd32(ct + 0x50), 0x00DEAD50u);
            EXPECT_EQ(rd32(ct), k.twin0);
            EXPECT_EQ(rd32(ct + 0x30), k.twin30);
            EXPECT_EQ(rd32(ct + 0x58), 0u);
            EXPECT_FALSE(log.has("+50 shared, flags copied"));
        } else {
            const bool flags = k.word0 == 0xFFFFFFFF;
            EXPECT_EQ(rd32(ct + 0x50), link);
            // The flag is added to the twin's own bits and does not replace them: 0x8 becomes
            // 0x10008, and word +0x30 goes from 0x1 to 0x400001.
            EXPECT_EQ(rd32(ct), k.twin0 | (flags ? 0x10000u : 0u));
            EXPECT_EQ(rd32(ct + 0x30), k.twin30 | (flags ? 0x400000u : 0u));
            EXPECT_EQ(rd32(ct + 0x58), 0x5858u);
            EXPECT_TRUE(log.has("[COOP2] twin component: +50 shared, flags copied\n"));
        }
        if (k.noshare) set_switch("MK_COOP_NOSHARE50", nullptr);
    }
}

}  // namespace
