// The enemy copies' weapons: the attachment rewrite (in place, removed, no
// second copy, the list's bounds), a broken copy weapon's death event once
// per break through the real event dispatch (its override and its body, over
// a faked script interface) with the copy entry named meanwhile, no event
// without the source's flag, and the numbers taken within a second of a
// source change.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_level.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/copy_weapons.h"
#include "mods/coop_combat/threat.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kAttach = 0x3D0, kFirst = 0x74, kCount = 0x174;
constexpr uint32_t kName = 0x18, kOwner = 0x11C, kFlags = 0x16C, kId = 0x2F4, kHealth = 0x2FC, kMaximum = 0x300;
constexpr uint32_t kDamage = 0x374, kNumbers = 0x37C, kWeaponFlags = 0x5EC;
constexpr uint32_t kScriptState = 0x0043B438;
// The event dispatch's image data: the event names, and the argument form of
// each event through an index.
constexpr uint32_t kEventNames = 0x001B1170, kFormIndex = 0x0009EED0, kForms = 0x0009EEA8;
constexpr uint32_t kFormObjectOnly = 0x0009EAE4;

class CopyWeapons : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        plant_clone_pair();
        source_ = plant_character(0, 0, 3);
        copy_ = plant_character(0, 0, 3);
        list_ = guest_ram(0x200);
        wr32(copy_ + kAttach, list_);
        coop_oc[0] = coop_oc_entry{source_, copy_, 0, 0, 0, 0, 0, 0, {0, 0}};
        coop_noc = 1;
    }
    uint32_t weapon(uint32_t owner, uint32_t id = 7, const char* name = "Axe") {
        const uint32_t w = guest_ram(0x600), text = guest_ram(16);
        for (uint32_t i = 0; name[i]; i++) wr8(text + i, name[i]);
        wr32(w, kWeaponClass);
        wr32(w + kName, text);
        wr32(w + kOwner, owner);
        wr32(w + kId, id);
        wr32(w + kHealth, 50);
        wr32(w + kMaximum, 50);
        return w;
    }
    // The list's entries: (object, second word).
    void set_list(std::initializer_list<uint32_t> objects) {
        uint32_t i = 0;
        for (const uint32_t o : objects) {
            wr32(list_ + kFirst + 8 * i, o);
            wr32(list_ + kFirst + 8 * i + 4, 0xA0 + i);
            i++;
        }
        wr32(list_ + kCount, i);
    }
    std::vector<std::pair<uint32_t, uint32_t>> entries() const {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (uint32_t i = 0; i < rd32(list_ + kCount) && i < 40; i++)
            v.push_back({rd32(list_ + kFirst + 8 * i), rd32(list_ + kFirst + 8 * i + 4)});
        return v;
    }
    // The script state, the death event's name (returned) and its argument
    // form: the dispatch compares the form's word with its own code
    // addresses, so that word is planted at the image's value (no arguments
    // besides the object).
    uint32_t plant_script() {
        wr32(kScriptState, guest_ram(0x100));
        const uint32_t on_die = guest_ram(16);
        wr32(kEventNames + 4 * 2, on_die);
        ImagePlanter().u8(kFormIndex + 2, 3);
        ImagePlanter::natural().u32(kForms + 4 * 3, kFormObjectOnly);
        return on_die;
    }
    uint32_t source_ = 0, copy_ = 0, list_ = 0;
};

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

// --- the attachment rewrite ------------------------------------------------------------

TEST_F(CopyWeapons, SourceWeaponsBecomeTheCopysOwnOrLeaveTheList) {
    const uint32_t w1 = weapon(source_), w2 = weapon(source_), w3 = weapon(source_);
    const uint32_t c1 = weapon(copy_), c2 = weapon(copy_);
    const uint32_t prop = guest_ram(0x600);  // not a weapon
    wr32(prop + kOwner, source_);
    const uint32_t foreign = weapon(copy_);  // a weapon of someone else
    coop_oc[0].weapon = w1, coop_oc[0].weapon_copy = c1;
    coop_oc[0].weapon2 = w2, coop_oc[0].weapon2_copy = c2;
    set_list({w1, prop, w3, w2, foreign});
    coop_threat_apply();
    EXPECT_EQ(entries(), (Entries{{c1, 0xA0}, {prop, 0xA1}, {c2, 0xA4 - 1}, {foreign, 0xA4}}));
}

TEST_F(CopyWeapons, ACopyWithoutItsWeaponOrWithItListedAlreadyLosesTheSourceEntry) {
    const uint32_t w1 = weapon(source_), w2 = weapon(source_), c1 = weapon(copy_);
    coop_oc[0].weapon = w1, coop_oc[0].weapon_copy = c1;
    coop_oc[0].weapon2 = w2, coop_oc[0].weapon2_copy = 0xFFFF;  // below any object
    set_list({c1, w2, w1});
    coop_oc_detach();
    EXPECT_EQ(entries(), (Entries{{c1, 0xA0}}));
}

TEST_F(CopyWeapons, TheListIsRewrittenOnlyWithACountOf1To32) {
    const uint32_t w1 = weapon(source_), c1 = weapon(copy_);
    coop_oc[0].weapon = w1, coop_oc[0].weapon_copy = c1;
    for (const uint32_t count : {0u, 1u, 32u, 33u}) {
        SCOPED_TRACE(count);
        for (uint32_t i = 0; i < 33; i++) wr32(list_ + kFirst + 8 * i, w1);
        wr32(list_ + kCount, count);
        coop_oc_detach();
        const bool done = count >= 1 && count <= 32;
        EXPECT_EQ(rd32(list_ + kFirst), done ? c1 : w1);
        EXPECT_EQ(rd32(list_ + kCount), done ? 1u : count) << "the others are no second copy";
    }
}

TEST_F(CopyWeapons, ItsSwitchIsReadEveryPassAndBadPointersAreLeft) {
    const uint32_t w1 = weapon(source_), c1 = weapon(copy_);
    coop_oc[0].weapon = w1, coop_oc[0].weapon_copy = c1;
    set_list({w1});
    set_switch("MK_COOP_NOCOPYDETACH", "1");
    coop_oc_detach();
    EXPECT_EQ(entries(), (Entries{{w1, 0xA0}}));
    set_switch("MK_COOP_NOCOPYDETACH", nullptr);
    for (const uint32_t bad : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        wr32(copy_ + kAttach, bad);
        coop_oc_detach();
        coop_oc[0].copy = bad;
        coop_oc_detach();
        coop_oc[0].copy = copy_;
    }
    wr32(copy_ + kAttach, list_);
    coop_oc_detach();
    EXPECT_EQ(entries(), (Entries{{c1, 0xA0}}));
}

// --- broken copy weapons ---------------------------------------------------------------

// What the event dispatch was entered with (read at the machine's test,
// whose return address and two arguments lie just below the dispatch's
// own), and what held while the source's handler ran.
struct seen_event {
    uint32_t weapon, event, record, ra, ecx;
    uint32_t machine, handler_name;  // the global and the event name looked up
    uint32_t self, name;             // the script's self object and the copy's name during the handler
    int32_t fi;
};

// The script interface the dispatch runs on, over a planted state: the
// object's machine is a table holding a function for the event, which runs
// without an error.
class ScriptInterface {
public:
    explicit ScriptInterface(std::vector<seen_event>& seen) : seen_(seen) {
        height_.args(1).returns_eax(9);
        global_.args(2).body([this](const FakeCall& c) { machine_ = c.arg(1); });
        // The machine's test (at the top of the stack) comes once in each
        // dispatch, before anything else is looked up.
        tag_.args(2).body([this](const FakeCall& c) {
            if (c.arg(1) == 0xFFFFFFFFu)
                seen_.push_back({rd32(c.esp + 16), rd32(c.esp + 20), rd32(c.esp + 24), rd32(c.esp + 12), c.ecx,
                                 machine_, 0, 0, 0, 0});
            g_eax = c.arg(1) == 0xFFFFFFFFu ? 4u : 5u;
        });
        text_.args(2).body([this](const FakeCall& c) {
            if (!seen_.empty()) seen_.back().handler_name = c.arg(1);
        });
        field_.args(2);
        top_.args(2);
        run_.args(3).body([this](const FakeCall&) {
            seen_event& e = seen_.back();
            e.self = rd32(kScriptSelf);
            e.name = rd32(e.weapon + kName);
            e.fi = coop_oc_fi;
            g_eax = 0;
        });
    }
    size_t runs() const { return run_.count(); }

private:
    static constexpr uint32_t kScriptSelf = 0x0043B4A4;
    std::vector<seen_event>& seen_;
    uint32_t machine_ = 0;  // the last global looked up
    FakeFn height_{0x0009F210, 0}, global_{0x0009F420, 0}, tag_{0x0009F250, 0}, text_{0x0009F380, 0};
    FakeFn field_{0x0009F470, 0}, top_{0x0009F220, 0}, run_{0x000A05E0, 0};
};

TEST_F(CopyWeapons, ABreakRunsTheSourcesDeathEventOncePerBreak) {
    const uint32_t w1 = weapon(source_, 7, "Axe"), c1 = weapon(copy_, 7, "AxeCopy");
    coop_noc = 2;
    coop_oc[1] = coop_oc[0];
    coop_oc[1].weapon = w1, coop_oc[1].weapon_copy = c1;
    wr32(w1 + kFlags, 0x4 | 0x1000);
    wr32(w1 + kWeaponFlags, 0x1 | 0x100);
    const uint32_t on_die = plant_script();
    coop_oc_fi = -1;
    std::vector<seen_event> seen;
    ScriptInterface script(seen);
    wr32(c1 + kHealth, 1);
    coop_oc_breaks();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(rd32(c1 + kWeaponFlags), 1u) << "the flag bit taken over";
    const uint32_t own_name = rd32(c1 + kName);
    wr32(c1 + kHealth, 0);
    {
        LogLines log;
        coop_oc_breaks();
        EXPECT_TRUE(log.has("[COOPCLONE] copy's 'AxeCopy' broke: its original's OnDie for it\n"));
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(script.runs(), 1u) << "the source's handler ran";
    EXPECT_EQ(seen[0].weapon, c1);
    EXPECT_EQ(seen[0].event, 2u);
    EXPECT_NE(seen[0].record, 0u);
    EXPECT_EQ(seen[0].record % 16, 0u);
    EXPECT_EQ(seen[0].ra, 0x000D19A2u);
    EXPECT_EQ(seen[0].ecx, 0u);
    EXPECT_EQ(seen[0].machine, rd32(w1 + kName)) << "the source's machine";
    EXPECT_EQ(seen[0].handler_name, on_die);
    EXPECT_EQ(seen[0].self, c1);
    EXPECT_EQ(seen[0].name, rd32(w1 + kName)) << "the source's name during the event";
    EXPECT_EQ(seen[0].fi, 1);
    EXPECT_EQ(coop_oc_fi, -1);
    EXPECT_EQ(rd32(c1 + kName), own_name);
    EXPECT_EQ(coop_oc[1].zero[0], 1u);
    coop_oc_breaks();
    EXPECT_EQ(seen.size(), 1u) << "once per break";
    wr32(c1 + kHealth, 5);
    coop_oc_breaks();
    EXPECT_EQ(coop_oc[1].zero[0], 0u);
    wr32(c1 + kHealth, static_cast<uint32_t>(-3));
    coop_oc_breaks();
    ASSERT_EQ(seen.size(), 2u) << "a second break";
    EXPECT_EQ(script.runs(), 2u);
    EXPECT_EQ(seen[1].record, seen[0].record) << "one record per player";
}

// Player 3's argument record is his for the run: the level reset wipes his
// per-player words, and his next break takes the same block again, no new
// guest memory.
TEST_F(CopyWeapons, PlayerThreesEventRecordOutlivesTheLevelReset) {
    plant_script();
    std::vector<seen_event> seen;
    ScriptInterface script(seen);
    const uint32_t p1 = coop_first_char, p2 = coop_p2, p3 = plant_character(0, 0, 1);
    const uint32_t w1 = weapon(source_), c1 = weapon(copy_);
    wr32(w1 + kFlags, 0x4);
    for (size_t level = 0; level < 3; level++) {
        SCOPED_TRACE(level);
        if (level > 0) coop_level_reset();
        set_coop_mode(3);
        set_players(3);
        coop_first_char = p1;
        take_by_hand(0, p2);
        take_by_hand(1, p3);
        coop_oc[0] = coop_oc_entry{source_, copy_, w1, c1, 0, 0, 0, 0, {0, 0}};
        coop_noc = 1;
        wr32(c1 + kHealth, 0);
        const uint32_t bytes = xbox_ContiguousAllocatedBytes();
        coop_slot_set(1);
        coop_oc_breaks();
        coop_slot_set(0);
        ASSERT_EQ(seen.size(), level + 1);
        if (level == 0) continue;
        EXPECT_EQ(seen[level].record, seen[0].record);
        EXPECT_EQ(xbox_ContiguousAllocatedBytes(), bytes) << "no new block";
    }
}

TEST_F(CopyWeapons, NoEventWithoutTheSourcesFlagAScriptStateOrAnId) {
    const uint32_t w1 = weapon(source_), c1 = weapon(copy_);
    coop_oc[0].weapon = w1, coop_oc[0].weapon_copy = c1;
    plant_script();
    const uint32_t state = rd32(kScriptState);
    std::vector<seen_event> seen;
    ScriptInterface script(seen);
    wr32(c1 + kHealth, 0);
    wr32(w1 + kFlags, ~0x4u);
    coop_oc_breaks();
    EXPECT_EQ(script.runs(), 0u);
    EXPECT_EQ(coop_oc[0].zero[0], 1u) << "the break is noted all the same";
    coop_oc[0].zero[0] = 0;
    wr32(w1 + kFlags, 0x4);
    wr32(kScriptState, 0xFFFF);
    coop_oc_breaks();
    EXPECT_EQ(script.runs(), 0u);
    coop_oc[0].zero[0] = 0;
    wr32(kScriptState, state);
    wr32(c1 + kId, 0xFFFFFFFFu);
    coop_oc_breaks();
    EXPECT_EQ(script.runs(), 0u);
    EXPECT_EQ(coop_oc[0].zero[0], 0u) << "a weapon without an id is not noted";
    wr32(c1 + kId, 7);
    coop_oc_breaks();
    EXPECT_EQ(script.runs(), 1u);
}

// --- the numbers -------------------------------------------------------------------------

TEST_F(CopyWeapons, ACopyWeaponTakesTheSourcesNumbersWithinASecond) {
    const uint32_t w1 = weapon(source_, 7), c1 = weapon(copy_, 7);
    coop_oc[0].weapon = w1, coop_oc[0].weapon_copy = c1;
    wr32(w1 + kMaximum, 80);
    wr32(w1 + kDamage, 12);
    for (uint32_t i = 0; i < 6; i++) wr32(w1 + kNumbers + 4 * i, 0x100 + i);
    wr32(w1 + kNumbers + 24, 0xEE);  // past the six
    wr32(c1 + kHealth, 0);
    coop_oc_numbers();  // the clock is far past 0: the first step runs, ids equal
    EXPECT_EQ(rd32(c1 + kHealth), 0u);
    wr32(w1 + kId, 9);
    advance_ms(1000);
    coop_oc_numbers();
    EXPECT_EQ(rd32(c1 + kId), 7u) << "1000 ms is not past a second";
    advance_ms(1);
    LogLines log;
    coop_oc_numbers();
    EXPECT_EQ(rd32(c1 + kId), 9u);
    EXPECT_EQ(rd32(c1 + kHealth), 80u);
    EXPECT_EQ(rd32(c1 + kMaximum), 80u);
    EXPECT_EQ(rd32(c1 + kDamage), 12u);
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(rd32(c1 + kNumbers + 4 * i), 0x100 + i);
    EXPECT_EQ(rd32(c1 + kNumbers + 24), 0u);
    EXPECT_TRUE(log.has("[COOPCLONE] copy's weapon " + hex_word(c1) + " takes its original's numbers: id 9, damage 12\n"));
}

TEST_F(CopyWeapons, TheNumbersLineComesForTheFirstSixCopiesAndNoneForNoId) {
    const uint32_t w1 = weapon(source_, 0xFFFFFFFFu), c1 = weapon(copy_, 3);
    coop_oc[0].weapon = w1, coop_oc[0].weapon_copy = c1;
    coop_oc_numbers();
    EXPECT_EQ(rd32(c1 + kId), 3u) << "a source without an id gives none";
    LogLines log;
    for (uint32_t id = 1; id <= 7; id++) {
        wr32(w1 + kId, id);
        advance_ms(1001);
        coop_oc_numbers();
        EXPECT_EQ(rd32(c1 + kId), id);
    }
    EXPECT_EQ(count_of(log.text(), "takes its original's numbers"), 6u);
}

TEST_F(CopyWeapons, WeaponWordsOutsideGuestMemoryAreNeverReadThrough) {
    const uint32_t w1 = weapon(source_), c1 = weapon(copy_);
    wr32(w1 + kFlags, 0x4);
    wr32(kScriptState, 0x00010000);
    wr32(c1 + kHealth, 0);
    wr32(w1 + kId, 9);
    FakeFn dispatch(0x0009E9D0, 0);
    dispatch.args(3);
    for (const uint32_t bad : {0u, 0xFFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(hex_word(bad));
        set_list({bad, w1});
        for (const auto& [source, copy] : {std::pair{bad, c1}, std::pair{w1, bad}}) {
            coop_oc[0].weapon = source, coop_oc[0].weapon_copy = copy;
            coop_oc[0].weapon2 = source, coop_oc[0].weapon2_copy = copy;
            advance_ms(1001);
            coop_oc_weapon_upkeep();
        }
        EXPECT_EQ(rd32(list_ + kFirst), bad) << "not a weapon: left";
        EXPECT_EQ(rd32(c1 + kId), 7u);
        EXPECT_EQ(dispatch.count(), 0u);
    }
}

}  // namespace VAVODO_TEST_FILE
