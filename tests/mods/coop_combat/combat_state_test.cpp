// The combat state: the test reset puts every program-wide variable back to
// its start, the per-player ones live in the per-player section and follow
// the slot switch, the program-wide ones stay put.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// One variable as raw bytes, so that a single loop can fill and check variables of any type; the
// name is kept for the failure message.
struct Span {
    const char* name;
    void* at;
    size_t bytes;
};
// Takes the variable itself, never a pointer to it: sizeof then covers a whole array, and the name
// in the text is the variable's own.
#define SPAN(v) Span{#v, static_cast<void*>(&(v)), sizeof(v)}

// Kept by hand: a variable is covered by the reset test and the section test only once it is in
// this list or, if it follows the slot, in the next one.
std::vector<Span> program_wide() {
    return {SPAN(coop_p2hits),      SPAN(coop_p2hit_i),     SPAN(coop_proj_mark),   SPAN(coop_proj_cur),
            SPAN(coop_mev),         SPAN(coop_mevn),        SPAN(coop_mev_lv),      SPAN(coop_bm),
            SPAN(coop_twin_ev_n),   SPAN(coop_twin_bm_n),   SPAN(coop_bm_src),      SPAN(coop_dmgbox),
            SPAN(coop_ndmgbox),     SPAN(coop_dmgbox_lv),   SPAN(mk_allobj),        SPAN(mk_allobj_t),
            SPAN(vs4_hit_by),       SPAN(vs4_hit_t),        SPAN(vs_bomb_hits),     SPAN(vs_bomb_hit_i),
            SPAN(coop_prop_hit_by), SPAN(coop_prop_hit_t),  SPAN(coop_bt),          SPAN(coop_bt_who),
            SPAN(coop_box),         SPAN(coop_troll_seen),  SPAN(coop_troll_box_t), SPAN(coop_in_obb),
            SPAN(coop_obb_obj),     SPAN(coop_lk),          SPAN(coop_lkn),         SPAN(coop_in_ispw),
            SPAN(coop_ispw_saved),  SPAN(coop_ispw_p2),     SPAN(coop_ispw_all),    SPAN(coop_wid_on),
            SPAN(coop_wid_obj),     SPAN(coop_wid_snap),    SPAN(coop_twin_ev_redir), SPAN(coop_force_model),
            SPAN(coop_force_tex),   SPAN(coop_take_nested), SPAN(coop_thr_switch),  SPAN(coop_thr_set)};
}

std::vector<Span> per_player() {
    return {SPAN(coop_rng_lv),        SPAN(coop_rng_n),        SPAN(coop_rng_orig),   SPAN(coop_rng_copy),
            SPAN(coop_p2_rng_pm),     SPAN(coop_p2_arrow_lv),  SPAN(coop_p2_arrow_c), SPAN(coop_p2_bow_lv),
            SPAN(coop_p2_bow_att),    SPAN(coop_bot_drove_t),  SPAN(coop_bot_aim_until), SPAN(coop_p2aim_on),
            SPAN(coop_bot_tgt_hold),  SPAN(coop_bot_tgt_until)};
}
#undef SPAN

// The section is half open, so a variable may end exactly at coop_pp_end(), but its first and last
// byte must both lie inside.
bool in_section(const Span& s) {
    const unsigned char* at = static_cast<const unsigned char*>(s.at);
    return at >= coop_pp_begin() && at + s.bytes <= coop_pp_end();
}

// Reads through unsigned char, which may look at any object, so padding inside a struct is
// compared as well.
bool all_bytes(const Span& s, unsigned char value) {
    const unsigned char* at = static_cast<const unsigned char*>(s.at);
    for (size_t i = 0; i < s.bytes; i++)
        if (at[i] != value) return false;
    return true;
}

using CombatState = CoopCombatTest;

TEST_F(CombatState, TheResetPutsEveryProgramWideVariableBackToItsStart) {
    // No byte of the filling is zero, so a variable the reset skips, or clears only in part, is
    // caught below.
    for (const Span& s : program_wide()) std::memset(s.at, 0xA5, s.bytes);
    combat_state_reset_for_tests();
    for (const Span& s : program_wide()) {
        // Its start is -1, in bytes all 0xFF, so the zero check cannot cover it and it is compared
        // on its own after the loop.
        if (s.at == &coop_bt_who) continue;
        EXPECT_TRUE(all_bytes(s, 0)) << s.name;
    }
    EXPECT_EQ(coop_bt_who, -1) << "no box under test";
}

TEST_F(CombatState, PerPlayerVariablesLiveInTheSectionAndTheOthersOutsideIt) {
    for (const Span& s : per_player()) EXPECT_TRUE(in_section(s)) << s.name;
    for (const Span& s : program_wide()) {
        const unsigned char* at = static_cast<const unsigned char*>(s.at);
        // An overlap test rather than the opposite of in_section: a variable lying across either
        // edge of the section would be neither inside nor outside, and fails here.
        EXPECT_FALSE(at + s.bytes > coop_pp_begin() && at < coop_pp_end()) << s.name;
    }
}

TEST_F(CombatState, APerPlayerWordFollowsTheSlotSwitchAndAProgramWideOneStays) {
    coop_slot_set(0);
    // The slot switch changes what the section holds while the addresses stay, so the same names
    // read another player's values after coop_slot_set(1).
    coop_bot_drove_t = 0x1111;
    coop_rng_orig[7] = 0x80001000;
    coop_lkn = 5;
    coop_slot_set(1);
    EXPECT_EQ(coop_bot_drove_t, 0u) << "slot 1 starts pristine";
    EXPECT_EQ(coop_rng_orig[7], 0u);
    EXPECT_EQ(coop_lkn, 5u) << "one copy for all players";
    coop_bot_drove_t = 0x2222;
    uint32_t seen = 0;
    // The peek is given the variable's live address and reads slot 0's value for it; slot 1 must
    // still be the live one afterwards.
    coop_slot_peek(0, &coop_bot_drove_t, &seen, sizeof seen);
    EXPECT_EQ(seen, 0x1111u) << "slot 0's word, read without switching";
    EXPECT_EQ(coop_slot_cur, 1);
    coop_slot_set(0);
    EXPECT_EQ(coop_bot_drove_t, 0x1111u);
    EXPECT_EQ(coop_rng_orig[7], 0x80001000u);
    // The other direction: slot 1's 0x2222 has to have been kept when slot 0 came back.
    coop_slot_peek(1, &coop_bot_drove_t, &seen, sizeof seen);
    EXPECT_EQ(seen, 0x2222u);
}

TEST_F(CombatState, TheCoopResetGivesEverySlotItsPristinePerPlayerState) {
    for (int slot = 0; slot < 3; slot++) {
        coop_slot_set(slot);
        // Each slot is dirtied while it is live, since a write reaches only the live slot's
        // values.
        for (const Span& s : per_player()) std::memset(s.at, 0x5A, s.bytes);
    }
    // The reset is called from the middle slot, so one that cleared just the live slot would leave
    // slots 0 and 2 at 0x5A.
    coop_slot_set(1);
    coop_reset_for_tests();
    for (int slot = 0; slot < 3; slot++) {
        coop_slot_set(slot);
        for (const Span& s : per_player()) EXPECT_TRUE(all_bytes(s, 0)) << s.name << " in slot " << slot;
    }
}

TEST_F(CombatState, TheFixtureClockMovesCoopNow) {
    // Only the difference is checked, so the fixture's starting time does not matter.
    const uint32_t before = coop_now();
    advance_ms(2999);
    EXPECT_EQ(coop_now() - before, 2999u);
}

}  // namespace VAVODO_TEST_FILE
