// Player 2's weapon ids by hero and slot, the stats copied from the game's
// weapon table, the SetWeaponID change log and the IsPlayerWeapon player
// pointer, over the real command bodies with their script calls faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/weapon_commands.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kWeaponClass = 0x00174980;
constexpr uint32_t kPlayerWord = 0x0043B15C;
constexpr uint32_t kCountCheck = 0x000B4520, kTypeCheck = 0x000B4590, kText = 0x0009F2E0;
constexpr uint32_t kHeight = 0x0009F210;
constexpr uint32_t kLookup = 0x000B4690, kPushNumber = 0x0009F350, kStats = 0x0006DD70;
constexpr uint32_t kInterpreterRa = 0x0009C111;

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

class WeaponCommands : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        stats_ = std::make_unique<FakeFn>(kStats, 0);
        stats_->args(1).body([this](const FakeCall& c) {
            asked_.push_back(c.arg(0));
            g_eax = stats_record_;
        });
        mk_coop_p2_char_now = "caldrin";
    }
    void TearDown() override {
        stats_.reset();
        mk_coop_p2_char_now = nullptr;
        CoopCombatTest::TearDown();
    }
    // A weapon of player 2 in `slot` with id `id`.
    uint32_t his_weapon(int32_t slot, uint32_t id) {
        const uint32_t w = guest_ram(0x800);
        wr32(w, kWeaponClass);
        wr32(w + 0x2F4, id);
        coop_p2w[coop_np2w] = w;
        coop_p2w_slot[coop_np2w] = slot;
        coop_np2w++;
        return w;
    }
    // A stats record with damage 0x55, stat word 0x66 and six words 0x70 + k.
    uint32_t plant_stats() {
        const uint32_t r = guest_ram(0x100);
        wr32(r + 0x24, 0x55);
        wr32(r + 0x28, 0x66);
        for (uint32_t k = 0; k < 6; k++) wr32(r + 0x2C + 4 * k, 0x70 + k);
        return r;
    }
    std::unique_ptr<FakeFn> stats_;
    std::vector<uint32_t> asked_;
    uint32_t stats_record_ = 0;
};

// --- ids by hero and slot -----------------------------------------------------------

TEST_F(WeaponCommands, IdsByHeroAndSlot) {
    struct Case {
        const char* hero;
        int32_t slot;
        uint32_t after;  // from id 0x42
    } cases[] = {
        {"halvard", 0, 0x42},  {"halvard", 1, 0x42},  {"halvard", 2, 0x42},  {"halvard", 3, 0x42},
        {"halvard", 7, 0x42},  {"ithvane", 0, 0x1F},  {"ithvane", 1, 0x1F},  {"ithvane", 2, 0x1D},
        {"ithvane", 3, 0x42},  {"ithvane", 7, 39},    {"ithvane", 10, 9},    {"ithvane", 4, 0x42},
        {"borrik", 0, 0x17},   {"borrik", 1, 0x42},   {"borrik", 7, 0x42},   {"caldrin", 0, 1},
        {"caldrin", 1, 0x42},  {"caldrin", 2, 0x42},  {"caldrin", 3, 0x1D},  {"caldrin", 7, 0x42},
        {"caldrin", 10, 0x42}, {"Ithvane", 7, 0x42},  {"Ithvane", 0, 1},     {"caldrin", -1, 0x42},
    };
    for (const Case& c : cases) {
        coop_np2w = 0;
        mk_coop_p2_char_now = c.hero;
        const uint32_t w = his_weapon(c.slot, 0x42);
        coop_p2_weapon_ids("in play");
        EXPECT_EQ(rd32(w + 0x2F4), c.after) << c.hero << " slot " << c.slot;
    }
}

TEST_F(WeaponCommands, EveryWeaponInTurnWithoutStatsOnlyTheIdAndOneLine) {
    const uint32_t a = his_weapon(0, 5), b = his_weapon(3, 0x1D);
    wr32(a + 0x374, 9);
    wr32(a + 0x378, 4);
    LogLines log;
    coop_p2_weapon_ids("in play");
    EXPECT_EQ(rd32(a + 0x2F4), 1u);
    EXPECT_EQ(rd32(a + 0x374), 9u) << "no stats, no damage";
    EXPECT_EQ(rd32(b + 0x2F4), 0x1Du);
    EXPECT_EQ(asked_, (std::vector<uint32_t>{1, 0x1D}));
    EXPECT_EQ(log.text(),
              "[COOPWEAPON] player 2's " + hex(a) + " (slot 0) id 5 -> 1 (in play): damage 0 -> 0, +378 4\n");
}

TEST_F(WeaponCommands, StatsCopiedOnceThenNothing) {
    stats_record_ = plant_stats();
    const uint32_t w = his_weapon(0, 5);
    wr32(w + 0x374, 9);
    LogLines log;
    coop_p2_weapon_ids("@SetWeaponID");
    EXPECT_EQ(rd32(w + 0x2F4), 1u);
    EXPECT_EQ(rd32(w + 0x2FC), 0x66u);
    EXPECT_EQ(rd32(w + 0x300), 0x66u);
    EXPECT_EQ(rd32(w + 0x374), 0x55u);
    EXPECT_EQ(rd32(w + 0x378), 1u) << "made 1 from 0";
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rd32(w + 0x37C + 4 * k), 0x70 + k);
    EXPECT_EQ(rd32(w + 0x394), 0u);
    EXPECT_EQ(log.text(),
              "[COOPWEAPON] player 2's " + hex(w) + " (slot 0) id 5 -> 1 (@SetWeaponID): damage 9 -> 85, +378 0\n");
    LogLines again;
    wr32(w + 0x2FC, 0x1234);
    coop_p2_weapon_ids("@SetWeaponID");
    EXPECT_EQ(again.text(), "") << "id and damage agree";
    EXPECT_EQ(rd32(w + 0x2FC), 0x1234u);
    // A damage the game changed is loaded again; a nonzero +378 is kept.
    wr32(w + 0x374, 3);
    wr32(w + 0x378, 7);
    coop_p2_weapon_ids("in play");
    EXPECT_EQ(rd32(w + 0x374), 0x55u);
    EXPECT_EQ(rd32(w + 0x378), 7u);
}

TEST_F(WeaponCommands, SkippedWeapons) {
    const uint32_t w = his_weapon(0, 5);
    enum Skip { kSwitch, kNoHero, kPlayerOnesWeapons, kNotAWeapon, kNoWeapons };
    const auto skip = [&](Skip what, bool on) {
        switch (what) {
        case kSwitch: set_switch("MK_COOP_NOWPNID", on ? "1" : nullptr); break;
        case kNoHero: mk_coop_p2_char_now = on ? nullptr : "caldrin"; break;
        case kPlayerOnesWeapons: coop_p2_p1wpn = on ? 1 : 0; break;
        case kNotAWeapon: wr32(w, on ? kWeaponClass + 4 : kWeaponClass); break;
        case kNoWeapons: coop_np2w = on ? 0 : 1; break;
        }
    };
    for (Skip what : {kSwitch, kNoHero, kPlayerOnesWeapons, kNotAWeapon, kNoWeapons}) {
        skip(what, true);
        coop_p2_weapon_ids("in play");
        EXPECT_EQ(rd32(w + 0x2F4), 5u) << what;
        skip(what, false);
    }
    EXPECT_TRUE(asked_.empty());
    coop_p2_weapon_ids("in play");
    EXPECT_EQ(rd32(w + 0x2F4), 1u) << "each case undone";
}

// Objects outside guest memory, or whose fields would run past its end, are
// never read (they would trap).
TEST_F(WeaponCommands, InvalidObjectsAreNotRead) {
    for (uint32_t o : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u, 0x88000000u - 0x390u}) {
        coop_np2w = 0;
        coop_p2w[0] = o;
        coop_p2w_slot[0] = 0;
        coop_np2w = 1;
        coop_p2_weapon_ids("in play");
    }
    EXPECT_TRUE(asked_.empty());
}

// --- the commands ----------------------------------------------------------------

// A command's script calls: the count check answers `count_ok`, the height
// 0, the type
// check yes, the argument text `text_`, a pushed number is noted.
class WeaponScriptCommands : public WeaponCommands {
protected:
    void SetUp() override {
        WeaponCommands::SetUp();
        state_ = guest_ram(0x40);
        text_ = guest_ram(0x40);
        count_ = std::make_unique<FakeFn>(kCountCheck, 0);
        count_->args(2).body([this](const FakeCall&) {
            if (on_count_) on_count_();
            g_eax = count_ok_;
        });
        height_ = std::make_unique<FakeFn>(kHeight, 0);
        height_->args(1).returns_eax(0);
        type_ = std::make_unique<FakeFn>(kTypeCheck, 0);
        type_->args(3).returns_eax(1);
        text_fn_ = std::make_unique<FakeFn>(kText, 0);
        text_fn_->args(2).returns_eax(text_);
        push_ = std::make_unique<FakeFn>(kPushNumber, 0);
        push_->args(2).body([this](const FakeCall& c) {
            float f;
            const uint32_t bits = c.arg(1);
            std::memcpy(&f, &bits, 4);
            pushed_.push_back(f);
        });
    }
    void TearDown() override {
        count_.reset();
        height_.reset();
        type_.reset();
        text_fn_.reset();
        push_.reset();
        lookup_.reset();
        WeaponCommands::TearDown();
    }
    uint32_t run(uint32_t command) {
        return GuestCall(command).args({state_}).ra(kInterpreterRa).pops(0).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> count_, height_, type_, text_fn_, push_, lookup_;
    std::function<void()> on_count_;
    std::vector<float> pushed_;
    uint32_t state_ = 0, text_ = 0, count_ok_ = 0;
};

TEST_F(WeaponScriptCommands, ReplayedCommandsRunTheirBodyOnceForPlayerOne) {
    // Each body starts with the count check or the height.
    for (uint32_t command : {0x000A4330u, 0x000A4390u, 0x000B1DC0u, 0x000A5D30u}) {
        const size_t before = count_->count() + height_->count();
        EXPECT_EQ(run(command), 0u);
        EXPECT_EQ(count_->count() + height_->count(), before + 1) << std::hex << command;
    }
}

// In clone mode before the take-over a command that named player 1 (the
// lookup's marks, set here by the body's first script call) runs again for
// the twin.
TEST_F(WeaponScriptCommands, ReplayedCommandsRunAgainForTheTwin) {
    set_coop_mode(3);
    set_players(2);
    const uint32_t p1 = plant_character(0, 0, 1), twin = plant_character(1, 0, 1);
    coop_first_char = p1;
    wr32(kPlayerWord, p1);
    coop_slot_set(0);
    coop_twin = twin;
    coop_p2 = 0;
    std::vector<int> replaying;
    const auto note = [&] {
        replaying.push_back(coop_replaying);
        if (!coop_replaying) coop_resolved = coop_resolved_p1 = 1;
    };
    on_count_ = note;
    height_->body([&](const FakeCall&) {
        note();
        g_eax = 0;
    });
    for (uint32_t command : {0x000A4330u, 0x000A4390u, 0x000B1DC0u, 0x000A5D30u, 0x000A67C0u}) {
        replaying.clear();
        run(command);
        EXPECT_EQ(replaying, (std::vector<int>{0, 1})) << std::hex << command;
    }
}

// SetWeaponID: the log is on during the body only with its switch; his ids
// follow the command; the change line lists the words that differ from the
// snapshot the lookup took.
TEST_F(WeaponScriptCommands, SetWeaponIdLogsTheChangedWordsOfTheNotedWeapon) {
    const uint32_t w = his_weapon(0, 5);
    std::vector<int> on_during;
    on_count_ = [&] {
        on_during.push_back(coop_wid_on);
        EXPECT_EQ(coop_wid_obj, 0u);
        coop_wid_obj = w;
        for (uint32_t at = 0; at < kCoopWeaponSnapBytes; at++) coop_wid_snap[at] = rd8(w + at);
        wr32(w + 0x40, 0xAB);  // the command's own change
    };
    coop_wid_obj = 0x1234;
    run(0x000A67C0);
    EXPECT_EQ(rd32(w + 0x2F4), 1u);
    set_switch("MK_COOP_WLOG", "1");
    wr32(w + 0x2F4, 5);
    wr32(w + 0x40, 0);
    coop_wid_obj = 0x1234;
    LogLines log;
    const uint32_t eax = run(0x000A67C0);
    EXPECT_EQ(eax, 0u);
    EXPECT_EQ(on_during, (std::vector<int>{0, 1}));
    EXPECT_EQ(coop_wid_on, 0);
    EXPECT_TRUE(log.has("[COOPWLOG] @SetWeaponID on '?' (model 00000000): +040 00000000->000000AB +2F4 "
                        "00000005->00000001\n"))
        << log.text();
}

TEST_F(WeaponScriptCommands, SetWeaponIdChangeLineOnlyForAWholeSpan) {
    set_switch("MK_COOP_WLOG", "1");
    on_count_ = [] { coop_wid_obj = 0x87FFFC00u; };
    LogLines log;
    run(0x000A67C0);
    EXPECT_EQ(count_of(log.text(), "[COOPWLOG]"), 0u);
}

// Bad script states, noted weapons and weapons of his in clone mode: the
// overrides read none of them.
TEST_F(WeaponScriptCommands, BadPointersAreNotRead) {
    set_coop_mode(3);
    set_players(2);
    set_switch("MK_COOP_WLOG", "1");
    uint32_t bad_now = 0;
    on_count_ = [&] { coop_wid_obj = bad_now; };
    for (uint32_t bad : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(hex(bad));
        bad_now = bad;
        coop_np2w = 1;
        coop_p2w[0] = bad;
        coop_p2w_slot[0] = 0;
        coop_p2 = bad;
        for (const uint32_t state : {state_, bad}) {
            for (uint32_t command : {0x000A4330u, 0x000A4390u, 0x000B1DC0u, 0x000A5D30u, 0x000A67C0u, 0x000ABD00u})
                GuestCall(command).args({state}).ra(kInterpreterRa).pops(0).result(Result::Eax).run();
        }
    }
    EXPECT_TRUE(asked_.empty());
}

// IsPlayerWeapon over its real body: the lookup (faked as the co-op lookup
// answers player 2's weapon) makes him the player for the test; player 1 is
// the player again after it.
TEST_F(WeaponScriptCommands, IsPlayerWeaponGivesThePlayerBack) {
    const uint32_t p1 = guest_ram(0x400), p2 = guest_ram(0x400), w = his_weapon(0, 1);
    coop_p2 = p2;
    wr32(w + 0x114, 22);
    wr32(w + 0x11C, p2);
    wr32(kPlayerWord, p1);
    count_ok_ = 1;
    struct Seen {
        int in_ispw;
        uint32_t all;
    } seen{};
    for (const bool swap : {true, false}) {
        lookup_ = std::make_unique<FakeFn>(kLookup, 0);
        lookup_->args(1).body([&, swap](const FakeCall& c) {
            seen = {coop_in_ispw, coop_ispw_all};
            EXPECT_EQ(c.ra, 0x000ABD3Cu);
            EXPECT_EQ(coop_ispw_saved, 0u);
            if (swap) {
                coop_ispw_saved = rd32(kPlayerWord);
                wr32(kPlayerWord, coop_p2);
            }
            g_eax = w;
        });
        pushed_.clear();
        coop_ispw_saved = 0x5678;
        wr32(kPlayerWord, p1);
        EXPECT_EQ(run(0x000ABD00), 1u);
        EXPECT_EQ(seen.in_ispw, 1);
        EXPECT_EQ(coop_in_ispw, 0);
        EXPECT_EQ(coop_ispw_saved, 0u);
        EXPECT_EQ(rd32(kPlayerWord), p1);
        EXPECT_EQ(pushed_, (std::vector<float>{swap ? 1.0f : 0.0f}));
    }
    EXPECT_EQ(seen.all, 2u);
    EXPECT_EQ(coop_ispw_all, 2u);
}

TEST_F(WeaponScriptCommands, IsPlayerWeaponWithoutASwapLeavesThePlayerWord) {
    lookup_ = std::make_unique<FakeFn>(kLookup, 0);
    lookup_->args(1).body([](const FakeCall&) {
        wr32(kPlayerWord, 0x00C0FFEE);  // whatever the game did
        g_eax = 0;
    });
    count_ok_ = 1;
    coop_ispw_saved = 0x5678;
    run(0x000ABD00);
    EXPECT_EQ(rd32(kPlayerWord), 0x00C0FFEEu);
}

}  // namespace VAVODO_TEST_FILE
