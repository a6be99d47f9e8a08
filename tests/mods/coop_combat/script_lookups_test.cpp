// The script commands' object lookup for player 2, over the translated
// lookup body with the object database's search faked: the replay marks and
// the twin in the replay run, the small-id rule, co-op off, the weapon
// snapshot's span rule and the IsPlayerWeapon player swap.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "coop_combat_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/script_lookups.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kPlayerWord = 0x0043B15C, kDatabase = 0x008D2484, kWeaponClass = 0x00174980;

class ScriptLookups : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        coop_first_char = plant_character(0, 0, 1);
        coop_twin = plant_character(0, 0, 1);
        coop_slot_set(0);
        wr32(kPlayerWord, coop_first_char);
        wr32(kDatabase, guest_ram(0x84 + 4 * 2048));
        search_.emplace(0x00098F30, 4);
        search_->args(1).body([this](const FakeCall&) { g_eax = found_; });
        name_ = guest_ram(16);
        ImagePlanter().cstr(name_, "guard");
    }
    uint32_t lookup(uint32_t found, uint32_t ra = 0x000A1000, uint32_t argument = 0) {
        found_ = found;
        return GuestCall(0x000B4690).args({argument ? argument : name_}).ra(ra).pops(0).result(Result::Eax).run().eax;
    }
    uint32_t weapon(uint32_t owner, uint32_t at = 0) {
        const uint32_t w = at ? at : guest_ram(0x800);
        wr32(w, kWeaponClass);
        wr32(w + 0x11C, owner);
        return w;
    }
    std::optional<FakeFn> search_;
    uint32_t found_ = 0, name_ = 0;
};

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
    const struct {
        uint32_t argument, found, want;
    } cases[] = {{0xFFFF, other, coop_p2}, {0x10000, 0, 0}, {0x0005, 0, coop_p2}};
    for (const auto& c : cases) EXPECT_EQ(lookup(c.found, 0x000A1000, c.argument), c.want) << std::hex << c.argument;
    coop_twin_ev = 0;
}

TEST_F(ScriptLookups, WeaponSnapshotNeedsTheWholeSpan) {
    coop_wid_on = 1;
    coop_wid_obj = 0;
    lookup(0x87FFFC00);
    EXPECT_EQ(coop_wid_obj, 0u);
    const uint32_t w = weapon(0);
    wr32(w + 0x7FC, 0xA5A5A5A5);
    lookup(w);
    EXPECT_EQ(coop_wid_obj, w);
    EXPECT_EQ(coop_wid_snap[0x7FC], 0xA5);
    coop_wid_on = 0;
    coop_wid_obj = 0;
}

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

TEST_F(ScriptLookups, ResolvedHookAnswersTheReplayRun) {
    coop_resolved = 0;
    coop_replaying = 1;
    EXPECT_EQ(coop_resolved_hook(), 1);
    EXPECT_EQ(coop_resolved, 0);
    coop_replaying = 0;
    EXPECT_EQ(coop_resolved_hook(), 0);
    EXPECT_EQ(coop_resolved, 1);
}

}  // namespace VAVODO_TEST_FILE
