// The level reset and the file-open observer that runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/path_mapping.h"
#include "mods/menus/lang.h"
#include "runtime/hook_word.h"
#include "mods/coop/coop_level.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_hud/meters.h"
#include "mods/fixes/cutscene_skip.h"
#include "mods/fixes/hero_state.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using vavodo_test::CoopTest;
using vavodo_test::LogLines;

// Plants non-default values in the co-op globals, runs the reset directly or by translating a
// path, then checks what was cleared, kept and logged. Much of this state is per slot:
// coop_slot_set chooses the slot that plain names such as coop_p2 refer to, so the live slot
// matters before every write or comparison. The helpers depend on order: a character goes into c_
// first, dirty() then copies it, and with_records() supplies the experience that must survive the
// clearing.
class CoopLevel : public CoopTest {
protected:
    void TearDown() override {
        xbox_path_reset_for_tests();
        CoopTest::TearDown();
    }
    // Compares the slot's stored bytes with the initial image. The tests ask this about slots 1
    // and 2 while slot 0 is live, so the stored bytes are the ones that count.
    static bool pristine(int slot) {
        return std::memcmp(coop_slot_mem[slot], coop_slot_init, coop_slot_state_bytes()) == 0;
    }
    // Everything the reset clears, at odd values; slot 0 live afterwards.
    void dirty() {
        // Slots 2 and 1 get their own coop_p2 values first. Slot 0 comes last, so all per-slot
        // assignments below land in it.
        coop_slot_set(2);
        coop_p2 = 0x80000123u;
        coop_slot_set(1);
        coop_p2 = 0x80000456u;
        coop_slot_set(0);
        coop_p2_t0 = 7, coop_p2_ally = 0x80000011u, coop_p2 = c_;
        coop_cam = 0x80000333u;
        // Stays zero on purpose: a non-zero depth counts as a live context, and the reset would
        // then keep no experience.
        coop_depth = 0;
        coop_noc = 5, coop_oc_fi = 3, coop_oc_cur = 2, coop_oc_replaying = 1;
        coop_lad_watch = 0x80001000, coop_lad_watch_t = 9, coop_lad_watch2 = 0x80002000, coop_lad_watch2_t = 11;
        coop_first_char = 0x80000077u, coop_twin = c_;
        coop_last_char = 1, coop_rec = 2, coop_world = 3;
        coop_nwpn = 3, coop_wpn_orig[3] = 9, coop_wpn_copy[0] = 9, coop_np2w = 4;
        coop_nchars = 9, coop_thr[100].own44 = 5, coop_nwobjs = 11;
        coop_p2rec_ok = 1, coop_p2pop_until = 99, coop_p2_wpnarg_p1 = 3, coop_grosk_p2_hits = 6;
        coop_down[0] = coop_down[1] = 1, coop_down_t[0] = coop_down_t[1] = 5, coop_upwatch[0] = coop_upwatch[1] = 3;
        coop_gameover = 1, coop_gameover_t = 4, coop_end_seen = 1, coop_real_death_pending = 1;
        coop_real_death_done = 1, coop_last_p2 = 1, coop_persp_obj = 8;
        // Not everything resets to zero: both factors must return to 1.0 and coop_start_place to
        // 1, so each starts from a different value here.
        coop_cam_zoom = 0.5f, coop_persp_applied = 0.25f, coop_place_frames = 3, coop_start_place = 0;
        coop_attach_child_seen = coop_new_weapon_now = 1, coop_last_obj = 2;
        coop_ring_on[0] = coop_ring_on[1] = 1, coop_hud_show = 1, coop_hpmax_set[0] = coop_hpmax_set[1] = 1;
        coop_npool = 3, coop_extra_done = 1, coop_ammo_dirty = 1, coop_npick = 2;
        mk_bramble_nplayed = 3;
        mk_nallobj = 40;
        // The reset copies the running count into coop_reckey_lv0, so 2 must become 17.
        coop_nreckey = 17, coop_reckey_lv0 = 2;
        coop_level_n = 4;
    }
    // A take-over with the record area: level experience 30 for player 1,
    // 45 and a distinct block for player 2.
    void with_records() {
        // Player 1's experience is written to guest memory through the record address, while
        // player 2's goes into the host buffer coop_s2, at the same 0x90 offset past its first
        // 1024 bytes.
        coop_rec_addr = 0x004AB598 + 840;
        wrf(coop_rec_addr + 0x90, 30.0f);
        const float p2 = 45.0f;
        std::memcpy(coop_s2 + 1024 + 0x90, &p2, 4);
        // The 32 bytes right after player 2's float run from 0xB0 to 0xCF, so a shifted or
        // shortened copy shows up.
        for (int i = 0; i < 32; i++) coop_s2[1024 + 0x94 + i] = static_cast<unsigned char>(0xB0 + i);
        wr32(0x001BB2A4, 6);
    }
    uint32_t c_ = 0;
};

TEST_F(CoopLevel, ResetClearsTheLevelStateInOrder) {
    set_coop_mode(3);
    c_ = plant_character(1, 2, 1);
    dirty();
    with_records();
    // Both blocks are filled with 0x5A, but only block 0 may be zeroed. This shows which slot is
    // live when the reset clears the record.
    coop_p2rec_mem_[0] = guest_ram(1024);
    vavodo_fill(coop_p2rec_mem_[0], 0x5A, 1024);
    coop_p2rec_mem_[1] = guest_ram(1024);
    vavodo_fill(coop_p2rec_mem_[1], 0x5A, 1024);
    // The reset starts with slot 1 live. It has to go back to slot 0 before reading coop_p2, or
    // the log would show 80000456 instead of c_.
    coop_slot_set(1);
    set_switch("MK_COOP_RESPAWNID", "12");
    EXPECT_EQ(s_slot_at, 1) << "slot 1's pair list live";
    LogLines log;
    coop_level_reset();

    char first[96];
    snprintf(first, sizeof first, "[COOP] new level: co-op state reset (player 2 was %08X, mode now 3)\n", c_);
    // The whole log is compared, so the order counts too: the reset line, then the experience,
    // then the respawn id.
    EXPECT_EQ(log.text(), std::string(first) +
                              "[COOPEXP] level ends or restarts: level experience player 1 30, player 2 45 (level 6)\n"
                              "[CHECKPT] test: respawn id set to 12\n");
    EXPECT_EQ(s_slot_at, 0) << "the extra heroes' pair list is slot 0's again";
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_TRUE(pristine(1));
    EXPECT_TRUE(pristine(2));
    EXPECT_EQ(rd32(0x001BB354), 12u);
    EXPECT_EQ(mk_bramble_nplayed, 0);
    EXPECT_EQ(mk_nallobj, 0);
    EXPECT_EQ(coop_reckey_lv0, 17);
    EXPECT_EQ(coop_level_n, 5u);
    EXPECT_EQ(coop_kept, 1);
    EXPECT_EQ(coop_kept_p1_90, 30.0f);
    EXPECT_EQ(coop_kept_p2_90, 45.0f);
    EXPECT_EQ(coop_kept_level, 6u);
    for (int i = 0; i < 32; i++) EXPECT_EQ(coop_kept_p2blk[i], 0xB0 + i);
    // Steps 7 to 9.
    EXPECT_EQ(coop_p2_t0 | coop_p2_ally | coop_p2 | coop_cam | coop_depth, 0u);
    // Values joined with OR are zero only if every one of them is zero, so one check covers the
    // group. The two indexes below are checked apart because their cleared value is -1.
    EXPECT_EQ(coop_noc | coop_oc_replaying, 0);
    EXPECT_EQ(coop_oc_fi, -1);
    EXPECT_EQ(coop_oc_cur, -1);
    EXPECT_EQ(coop_lad_watch | coop_lad_watch_t | coop_lad_watch2 | coop_lad_watch2_t, 0u);
    EXPECT_EQ(coop_first_char | coop_twin | coop_last_char | coop_rec | coop_world, 0u);
    EXPECT_EQ(coop_nwpn | coop_np2w | coop_nchars | coop_nwobjs, 0);
    // Index 3 lies beyond the three entries that coop_nwpn counted, so clearing just the counted
    // entries would not pass.
    EXPECT_EQ(coop_wpn_orig[3] | coop_wpn_copy[0], 0u);
    EXPECT_EQ(coop_thr[100].own44, 0u);
    EXPECT_EQ(coop_rec_addr | coop_p2rec_ok | coop_p2pop_until | coop_p2_wpnarg_p1 | coop_grosk_p2_hits, 0u);
    // ASSERT stops at the first non-zero word instead of reporting up to 256 failures.
    for (int i = 0; i < 1024; i += 4) ASSERT_EQ(rd32(coop_p2rec_mem_[0] + i), 0u) << i;
    EXPECT_EQ(rd32(coop_p2rec_mem_[1]), 0x5A5A5A5Au) << "only the live slot's HUD record";
    for (int h = 0; h < 2; h++) {
        EXPECT_EQ(coop_down[h] | coop_down_t[h] | coop_upwatch[h] | coop_hpmax_set[h], 0);
        EXPECT_EQ(coop_ring_on[h], 0u);
    }
    EXPECT_EQ(coop_gameover, 0);
    EXPECT_EQ(coop_gameover_t | coop_persp_obj | coop_last_obj | coop_hud_show, 0u);
    EXPECT_EQ(coop_end_seen | coop_real_death_pending | coop_real_death_done | coop_last_p2, 0);
    EXPECT_EQ(coop_cam_zoom, 1.0f);
    EXPECT_EQ(coop_persp_applied, 1.0f);
    EXPECT_EQ(coop_place_frames, 0);
    EXPECT_EQ(coop_start_place, 1);
    EXPECT_EQ(coop_attach_child_seen | coop_new_weapon_now | coop_npool | coop_extra_done, 0);
    EXPECT_EQ(coop_ammo_dirty | coop_npick, 0);

    // The switch still says 12, yet a second reset must leave the 3 alone and log no respawn line.
    wr32(0x001BB354, 3);
    LogLines again;
    coop_level_reset();
    EXPECT_EQ(rd32(0x001BB354), 3u) << "the respawn id once in the run";
    EXPECT_EQ(again.text().find("[CHECKPT]"), std::string::npos);
}

TEST_F(CoopLevel, ExperienceIsKeptOnlyWithAPlayerTwoARecordAndNoContext) {
    const struct {
        const char* what;
        bool p2, record, context;
        int kept;
    } cases[] = {{"all three", true, true, false, 1},
                 {"no player 2", false, true, false, 0},
                 {"no record", true, false, false, 0},
                 {"a live context", true, true, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears coop_kept and the kept values, so a case that expects 0 cannot inherit the 1 of
        // the first case.
        coop_reset_for_tests();
        c_ = plant_character(1, 2, 1);
        with_records();
        coop_p2 = c.p2 ? c_ : 0;
        // Must follow with_records(), which sets the record address again.
        if (!c.record) coop_rec_addr = 0;
        coop_depth = c.context ? 1 : 0;
        coop_level_reset();
        EXPECT_EQ(coop_kept, c.kept);
        EXPECT_EQ(coop_kept_p2_90, c.kept ? 45.0f : 0.0f);
    }
}

TEST_F(CoopLevel, EveryLevelLoadThroughThePathTranslationResets) {
    // A path counts when it has a folder named exactly "worlds", in either letter case. A file
    // called worlds.dat or a folder that merely begins with the word does not count.
    const struct {
        const char* path;
        bool reset;
    } cases[] = {{"\\Device\\CdRom0\\worlds\\04HOLLI1.bfi", true},
                 {"\\Device\\CdRom0\\WORLDS\\01CROW.bfi", true},
                 {"\\Device\\CdRom0\\sounds\\worlds.dat", false},
                 {"\\Device\\CdRom0\\worldsX\\a.bfi", false}};
    uint32_t levels = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Empties the redirect hook, so the first translation gives a plain result to compare the
        // observed one with.
        vavodo_hook_set(xbox_path_redirect, xbox_path_redirect_fn{});
        char16_t plain[300] = {}, chained[300] = {};
        xbox_translate_path(c.path, plain, 300);
        c_ = plant_character(1, 2, 1);
        take_by_hand(0, c_);
        take_by_hand(1, c_);
        take_by_hand(2, c_);
        // Slot 1 is left live so that coop_slot_cur tells the outcomes apart: 0 after a reset,
        // still 1 without one.
        coop_slot_set(1);
        // Brings the observer into the path translation, so it has to come after the plain
        // translation above.
        mk_lang_init();
        xbox_translate_path(c.path, chained, 300);
        EXPECT_EQ(std::u16string(chained), std::u16string(plain)) << "the observer never redirects";
        // The level counter is not cleared between cases, so the expected values are 1, 2, 2 and
        // 2.
        if (c.reset) levels++;
        EXPECT_EQ(coop_level_n, levels);
        EXPECT_EQ(coop_slot_cur, c.reset ? 0 : 1);
        // Without a reset slot 1 is still live here. Going back to slot 0 makes coop_p2 mean slot
        // 0's value in both outcomes.
        coop_slot_set(0);
        EXPECT_EQ(coop_p2 == 0, c.reset);
        EXPECT_EQ(pristine(1), c.reset);
        EXPECT_EQ(pristine(2), c.reset);
    }
}

}  // namespace VAVODO_TEST_FILE
