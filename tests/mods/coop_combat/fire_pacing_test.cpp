// The fire steps at the 30 Hz pace: the pacing over the test game clock
// (short frames, long frames, two calls in one frame, the 65th object), the
// three overrides skipping only at their paced sites, the prop damage step
// in its owner's context with the shield and gate lines, the character
// steps' line, and pointers outside guest RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/fire_pacing.h"
#include "mods/net/frame_clock.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"
#include "support/page_zero.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kFrameTime = 0x004B8B98;
constexpr uint32_t kGateWord = 0x004AC7AC;
constexpr uint32_t kPlainSite = 0x0008490D, kTargetedSite = 0x000848EE, kPropSite = 0x00090503;

// A step's call: its address, pops and paced return address.
struct Step {
    const char* name;
    uint32_t address, pops, site;
};
const Step kCharacterSteps[] = {{"plain blast", 0x000832F0, 16, kPlainSite},
                                {"targeted blast", 0x000834B0, 20, kTargetedSite}};

class FirePacing : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        mk_game_ms = 1000;
        frame(16.67f);
        hero = blast_proof(plant_character(1.5f, 2.5f, 1));
        coop_first_char = hero;
        wr32(kPlayer, hero);
    }
    void TearDown() override {
        mk_game_ms = 0;
        CoopCombatTest::TearDown();
    }
    static void frame(float ms) { wrf(kFrameTime, ms); }
    // A character whose blast reactions return at once (its flag word says
    // it ignores blasts), leaving eax as the call found it.
    static uint32_t blast_proof(uint32_t c) {
        wr32(c + 0x110, 0x00010001);
        return c;
    }
    // One character step; true when its body ran (eax as poisoned), false
    // when it was skipped (eax 0).
    static bool step(const Step& s, uint32_t self, uint32_t ra) {
        std::vector<uint32_t> args(s.pops / 4, 0x11110000);
        const uint32_t eax = GuestCall(s.address).ecx(self).args(args).ra(ra).pops(s.pops).run().eax;
        EXPECT_TRUE(eax == 0 || eax == kPoison) << std::hex << eax;
        return eax != 0;
    }
    // The pattern of runs of `calls` fire_due calls, one per game frame.
    static std::string pattern(uint32_t object, int calls) {
        std::string runs;
        for (int i = 0; i < calls; i++) {
            ++mk_game_ms;
            runs += fire_due(object) ? '1' : '0';
        }
        return runs;
    }
    uint32_t hero = 0;
};

TEST_F(FirePacing, ShortFramesRunAboutThirtyTimesASecond) {
    struct Case {
        const char* name;
        float frame;
        const char* perframe;  // MK_FIRE_PERFRAME, null unset
        const char* runs;
    } cases[] = {
        {"60 Hz: the first two, then every second", 16.67f, nullptr, "1101010101"},
        {"33.3 ms", 33.3f, nullptr, "1111111111"},
        {"no frame time", 0.0f, nullptr, "1111111111"},
        {"a negative frame time", -16.67f, nullptr, "1111111111"},
        {"10 ms: one in three", 10.0f, nullptr, "1001001001"},
        {"60 Hz with MK_FIRE_PERFRAME", 16.67f, "1", "1111111111"},
    };
    uint32_t object = 0x80100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_FIRE_PERFRAME", c.perframe);
        fire_pacing_reset_for_tests();
        frame(c.frame);
        EXPECT_EQ(pattern(object += 0x1000, 10), c.runs);
    }
}

// A second call in one game frame adds no time: it is skipped, and the next
// frames run as if it had not been made.
TEST_F(FirePacing, TwoCallsInOneFrameAddTimeOnce) {
    const uint32_t a = 0x80100000, b = 0x80200000;
    std::string twice, once = pattern(b, 6);
    mk_game_ms -= 6;
    for (int i = 0; i < 6; i++) {
        ++mk_game_ms;
        twice += fire_due(a) ? '1' : '0';
        twice += fire_due(a) ? '1' : '0';
    }
    EXPECT_EQ(once, "110101");
    EXPECT_EQ(twice, "101000100010");
    // Just below 33.3 ms the pace holds (the second call owes too little);
    // at 33.3 ms every call runs.
    const struct {
        float frame;
        const char* runs;
    } bounds[] = {{33.29f, "101010"}, {33.3f, "111111"}};
    for (const auto& b : bounds) {
        fire_pacing_reset_for_tests();
        frame(b.frame);
        std::string runs;
        for (int i = 0; i < 3; i++) {
            ++mk_game_ms;
            runs += fire_due(a) ? '1' : '0';
            runs += fire_due(a) ? '1' : '0';
        }
        EXPECT_EQ(runs, b.runs) << b.frame;
    }
}

// 64 records: the 65th object drops the oldest, whose next call starts
// afresh and runs at once; the others keep their time.
TEST_F(FirePacing, TheSixtyFifthObjectDropsTheOldest) {
    frame(10.0f);
    ++mk_game_ms;
    for (uint32_t i = 0; i < 65; i++) EXPECT_EQ(fire_due(0x80100000 + 16 * i), 1) << i << " new";
    ++mk_game_ms;
    EXPECT_EQ(fire_due(0x80100010), 0) << "the second, kept";
    EXPECT_EQ(fire_due(0x80100000 + 16 * 64), 0) << "the 65th, kept";
    EXPECT_EQ(fire_due(0x80100000), 1) << "the first, dropped: new again";
}

// The character steps skip only at their paced call; every other call site
// runs the body whatever is owed.
TEST_F(FirePacing, TheCharacterStepsArePacedAtTheirCallOnly) {
    for (const Step& s : kCharacterSteps) {
        SCOPED_TRACE(s.name);
        fire_pacing_reset_for_tests();
        std::string paced, other;
        for (int i = 0; i < 6; i++) {
            ++mk_game_ms;
            paced += step(s, hero, s.site) ? '1' : '0';
            other += step(s, hero, s.site + 1) ? '1' : '0';
        }
        EXPECT_EQ(paced, "110101");
        EXPECT_EQ(other, "111111");
    }
    // Each step's site is its own: the other step's site is not paced.
    std::string crossed;
    for (int i = 0; i < 4; i++) {
        ++mk_game_ms;
        crossed += step(kCharacterSteps[0], hero, kTargetedSite) ? '1' : '0';
    }
    EXPECT_EQ(crossed, "1111");
}

TEST_F(FirePacing, TheCharacterStepLineIsWrittenAtMostOnceIn251Ms) {
    set_coop_mode(3);
    set_players(2);
    const uint32_t twin = blast_proof(plant_character(11.5f, -2.4f, 1));
    take_by_hand(0, twin);
    wr32(twin + 0x2FC, 0xFFFFFFFB);
    set_switch("MK_FIRELOG", "1");
    fire_pacing_reset_for_tests();
    frame(40.0f);
    struct Case {
        uint32_t clock, self;
        const Step& s;
        const char* line;  // null: none
    } cases[] = {
        {1000, twin, kCharacterSteps[1], "[FIRELOG] t 1000 834B0 on P2 %08X at 11.5 -2.4 0.0, args 00000001 00000002 00000003 00000004 hp -5 ctx 0\n"},
        {1250, twin, kCharacterSteps[0], nullptr},
        {1251, twin, kCharacterSteps[0], "[FIRELOG] t 1251 832F0 on P2 %08X at 11.5 -2.4 0.0, args 00000001 00000002 00000003 00000004 hp -5 ctx 0\n"},
        {1251, hero, kCharacterSteps[0], "[FIRELOG] t 1251 832F0 on P1 %08X at 1.5 2.5 0.0, args 00000001 00000002 00000003 00000004 hp 100 ctx 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        mk_game_ms = c.clock;
        LogLines log;
        std::vector<uint32_t> args{1, 2, 3, 4, 5};
        args.resize(c.s.pops / 4);
        GuestCall(c.s.address).ecx(c.self).args(args).ra(c.s.site).pops(c.s.pops).run();
        char want[200] = "";
        if (c.line) std::snprintf(want, sizeof want, c.line, c.self);
        EXPECT_EQ(log.text(), want);
    }
    // Off the paced site: no line.
    mk_game_ms = 5000;
    LogLines log;
    GuestCall(0x000832F0).ecx(hero).args({1, 2, 3, 4}).ra(kPlainSite + 1).pops(16).run();
    EXPECT_EQ(log.text(), "");
}

class PropDamage : public FirePacing {
protected:
    void SetUp() override {
        FirePacing::SetUp();
        hits_ = std::make_unique<FakeFn>(0x0008C6B0, 8);
        hits_->body([this](const FakeCall& c) {
            seen_slot = coop_slot_cur;
            seen_depth = coop_depth & 1;
            seen_player = rd32(kPlayer);
            const uint32_t health = rd32(c.ecx + 0x2FC) - c.arg(0);
            wr32(c.ecx + 0x2FC, health);
            g_eax = health;
        });
    }
    void TearDown() override {
        hits_.reset();
        FirePacing::TearDown();
    }
    // A damageable prop of no prop type with `health`.
    uint32_t prop(uint32_t role, int32_t health) {
        const uint32_t w = guest_ram(0x600);
        wr32(w, kWeaponClass);
        wr32(w + 0x110, 0x00010000);  // its no-damage bit clear, others set
        wr32(w + 0x114, role);
        wr32(w + 0x2F0, 0xFFFFFFFF);
        wr32(w + 0x2FC, static_cast<uint32_t>(health));
        wr32(w + 0x5EC, 0x00000101);  // damageable
        return w;
    }
    // One prop damage step: eax (0 skipped, else the health left).
    static uint32_t hit(uint32_t w, uint32_t damage, uint32_t kind, uint32_t ra = kPropSite) {
        wr32(g_esp, 0x0000ABCD);  // the caller's word above the two arguments
        return GuestCall(0x00092000).ecx(w).args({damage, kind}).ra(ra).pops(8).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> hits_;
    int seen_slot = -9, seen_depth = -9;
    uint32_t seen_player = 0;
};

TEST_F(PropDamage, OnlyTheWeaponHitsKindSixteenIsPaced) {
    const uint32_t w = prop(3, 1000000);
    struct Case {
        const char* name;
        uint32_t kind, ra;
        const char* runs;
    } cases[] = {
        {"the weapon hit, kind 16", 16, kPropSite, "110101"},
        {"kind 15", 15, kPropSite, "111111"},
        {"kind 17", 17, kPropSite, "111111"},
        {"another site", 16, kPropSite + 1, "111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fire_pacing_reset_for_tests();
        std::string runs;
        for (int i = 0; i < 6; i++) {
            ++mk_game_ms;
            const int32_t health = static_cast<int32_t>(rd32(w + 0x2FC));
            const uint32_t eax = hit(w, 1, c.kind, c.ra);
            runs += eax != 0 ? '1' : '0';
            EXPECT_EQ(static_cast<int32_t>(rd32(w + 0x2FC)), eax ? health - 1 : health) << "skipped: no body";
        }
        EXPECT_EQ(runs, c.runs);
    }
}

// An extra player's weapon copy is hit in his context, player 1's weapon in
// player 1's; everything is undone after.
TEST_F(PropDamage, TheStepRunsInTheOwnersContext) {
    set_coop_mode(3);
    set_players(3);
    const uint32_t p2 = plant_character(11.5f, 2.5f, 1), p3 = plant_character(21.5f, 2.5f, 1);
    take_by_hand(0, p2);
    take_by_hand(1, p3);
    const uint32_t original = prop(3, 50), copy2 = prop(3, 50), copy3 = prop(3, 50);
    for (int slot : {0, 1}) {
        coop_slot_set(slot);
        coop_nwpn = 1;
        coop_wpn_orig[0] = original;
        coop_wpn_copy[0] = slot == 0 ? copy2 : copy3;
    }
    coop_slot_set(0);
    struct Case {
        const char* name;
        uint32_t weapon;
        int slot, depth;
        uint32_t player;
    } cases[] = {{"player 2's copy", copy2, 0, 1, p2}, {"player 3's copy", copy3, 1, 1, p3}, {"player 1's", original, 0, 0, hero}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hit(c.weapon, 5, 16, kPropSite + 1), 45u);
        EXPECT_EQ(seen_slot, c.slot);
        EXPECT_EQ(seen_depth, c.depth);
        EXPECT_EQ(seen_player, c.player);
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(coop_depth & 1, 0);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(rd32(kPlayer), hero);
    }
}

TEST_F(PropDamage, TheShieldLineIsWrittenForRoleSevenInCloneMode) {
    const uint32_t shield = prop(7, 30), crate = prop(6, 30);
    const uint32_t name = guest_ram(0x10);
    for (uint32_t i = 0; i < 5; i++) wr8(name + i, static_cast<uint8_t>("ward"[i]));
    wr32(shield + 0x18, name);
    wr32(crate + 0x18, name);
    struct Case {
        const char* name;
        int mode;
        uint32_t weapon;
        const char* shieldlog;
        bool line;
    } cases[] = {
        {"role 7 in clone mode", 3, shield, nullptr, true},
        {"role 6", 3, crate, nullptr, false},
        {"role 6 with MK_COOP_SHIELDLOG", 3, crate, "1", true},
        {"role 7, co-op on but not clone", 1, shield, nullptr, false},
        {"role 7, co-op off", 0, shield, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_coop_mode(c.mode);
        set_switch("MK_COOP_SHIELDLOG", c.shieldlog);
        wr32(c.weapon + 0x2FC, 30);
        LogLines log;
        hit(c.weapon, 4, 16, kPropSite + 1);
        char want[256] = "";
        if (c.line)
            std::snprintf(want, sizeof want,
                          "[PROP92] t %u %08X 'ward' ra 090504 args 00000004 00000010 0000ABCD: hp 30 -> 26, +5EC "
                          "00000101 +110 00010000, player %08X\n",
                          coop_now(), c.weapon, hero);
        EXPECT_EQ(log.text(), want);
    }
}

TEST_F(PropDamage, TheShieldLineHas400InAll) {
    set_coop_mode(3);
    const uint32_t shield = prop(7, 1000000);
    LogLines log;
    for (int i = 0; i < 401; i++) hit(shield, 1, 15);
    EXPECT_EQ(count_of(log.text(), "[PROP92]"), 400u);
}

TEST_F(PropDamage, TheGateLineNeedsTheSwitchTheGateAndAChange) {
    const uint32_t gate = prop(3, 90), other = prop(3, 90);
    wr32(kGateWord, gate);
    struct Case {
        const char* name;
        const char* gatelog;
        uint32_t weapon, damage;
        bool line;
    } cases[] = {
        {"the gate hurt", "1", gate, 7, true},
        {"no switch", nullptr, gate, 7, false},
        {"not the gate", "1", other, 7, false},
        {"no change", "1", gate, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_GATELOG", c.gatelog);
        fire_pacing_reset_for_tests();
        wr32(c.weapon + 0x2FC, 90);
        mk_game_ms = 7777;
        LogLines log;
        hit(c.weapon, c.damage, 16, kPropSite + 1);
        char want[160] = "";
        if (c.line)
            std::snprintf(want, sizeof want, "[GATEHIT2] t 7777 ra 00090504 args %08X 00000010 0000ABCD: 90 -> 83\n",
                          c.damage);
        EXPECT_EQ(log.text(), want);
    }
}

// this outside guest RAM under every log switch: the paced calls still pace
// (the drop reads nothing), every call that runs runs its body, and no line
// reads through the pointer. Page 0 (and, wrapped, the top of the window)
// holds the flags the bodies read, so they return at once; the test window
// maps nothing from 0x88000000, so that value is only run to its drop, after
// a first pace that owes little time.
TEST_F(PropDamage, PointersOutsideGuestRamRunTheBodyOrItsDrop) {
    PageZeroMapped page_zero;
    set_coop_mode(3);
    set_switch("MK_FIRELOG", "1");
    set_switch("MK_GATELOG", "1");
    set_switch("MK_COOP_SHIELDLOG", "1");
    frame(10.0f);
    wr32(0x110, 0x1);  // the blast-proof flag of 0 and, wrapped, of 0xFFFFFFF0
    wr32(0x100, 0x1);
    wr32(0x1010F, 0x1);  // of 0xFFFF
    for (uint32_t self : {0x00000000u, 0x0000FFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << self);
        coop_first_char = self;
        wr32(kGateWord, self);
        wr32(kPlayer, self);
        const bool runnable = self != 0x88000000u;
        LogLines log;
        for (int k = 0; k < 3; k++) {
            fire_pacing_reset_for_tests();
            ++mk_game_ms;
            if (!runnable)
                EXPECT_EQ(fire_due(self), 1);
            else if (k < 2)
                EXPECT_TRUE(step(kCharacterSteps[k], self, kCharacterSteps[k].site));
            else
                EXPECT_EQ(hit(self, 3, 16), 0u) << "the body: not damageable";
            ++mk_game_ms;
            if (k < 2)
                EXPECT_FALSE(step(kCharacterSteps[k], self, kCharacterSteps[k].site)) << "dropped";
            else
                EXPECT_EQ(hit(self, 3, 16), 0u) << "dropped";
        }
        if (runnable) { EXPECT_EQ(hit(self, 3, 15), 0u) << "not paced: the body"; }
        EXPECT_EQ(log.text(), "");
    }
    coop_first_char = hero;
    wr32(kPlayer, hero);
}

}  // namespace VAVODO_TEST_FILE
