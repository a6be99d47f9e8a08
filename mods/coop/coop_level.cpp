// The level reset and the file-open observer that runs it.
#include "mods/coop/coop_level.h"

#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop_hud/meters.h"
#include "mods/fixes/cutscene_skip.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

// Takes the co-op state from one level to the next on the game thread, in a fixed order. Slot 0 is
// made live first, then both players' level experience is saved, and only then are the pointers it
// was read through set to 0. A raised coop_level_n tells the loader code that seeds, memory
// figures and the copies' arena belong to an older level. Guest memory is forgotten rather than
// released, except the HUD record, which is wiped in place.
constexpr uint32_t kLevelNumber = 0x001BB2A4, kRespawnId = 0x001BB354;
constexpr uint32_t kRecordLevelExperience = 0x90, kRecordKeptFrom = 0x94;
constexpr uint32_t kHudRecordBytes = 1024;

float image_float(uint32_t at) {
    float f;
    std::memcpy(&f, coop_s2 + at, sizeof f);
    return f;
}

// Both players' level experience, for the next level's take-over.
void keep_level_experience() {
    // Without player 2 or a record address there is nothing to read, and an odd coop_depth also
    // stops here. The values kept earlier then stay as they were.
    if (!coop_p2 || !coop_rec_addr || (coop_depth & 1)) return;
    coop_kept_p2_90 = image_float(kCoopRecordAt + kRecordLevelExperience);
    coop_kept_p1_90 = rdf(coop_rec_addr + kRecordLevelExperience);
    coop_kept_level = rd32(kLevelNumber);
    coop_kept = 1;
    std::memcpy(coop_kept_p2blk, coop_s2 + kCoopRecordAt + kRecordKeptFrom, sizeof coop_kept_p2blk);
    mk_dbg("[COOPEXP] level ends or restarts: level experience player 1 %.0f, player 2 %.0f (level %u)\n",
           static_cast<double>(coop_kept_p1_90), static_cast<double>(coop_kept_p2_90), coop_kept_level);
}

}  // namespace

static bool s_respawn_id_done;  // not per player: once in the run

void coop_level_reset() {
    mk_bramble_nplayed = 0;
    coop_slot_set(0);
    coop_slot_fresh(1);
    coop_slot_fresh(2);
    mk_nallobj = 0;
    // Record keys noted up to now count as an earlier level's. With 120 in the table, entries 0 to
    // 119 become old and coop_note_reckey appends from 120 on.
    coop_reckey_lv0 = coop_nreckey;
    mk_dbg("[COOP] new level: co-op state reset (player 2 was %08X, mode now %d)\n", coop_p2, coop_mode());
    // Must run before the clearing below, which sets coop_p2 and coop_rec_addr to 0 and would make
    // it return at once.
    keep_level_experience();
    if (const char* id = mk_getenv("MK_COOP_RESPAWNID"); id && !s_respawn_id_done) {
        s_respawn_id_done = true;
        const int value = std::atoi(id);
        wr32(kRespawnId, static_cast<uint32_t>(value));
        mk_dbg("[CHECKPT] test: respawn id set to %d\n", value);
    }

    // Slot 0's and the program's level state. The guest memory these name
    // (copies, cameras, HUD blocks) is forgotten, never given back.
    coop_p2_t0 = coop_p2_ally = coop_p2 = 0;
    coop_cam = 0;
    coop_level_n += 1;
    coop_depth = 0;
    coop_noc = 0;
    coop_oc_fi = coop_oc_cur = -1;
    coop_oc_replaying = 0;
    coop_lad_watch = coop_lad_watch_t = coop_lad_watch2 = coop_lad_watch2_t = 0;
    coop_first_char = 0;
    coop_twin = 0;
    // A coop_rec of 0 is what lets the record loader build the twins again in the new level.
    coop_last_char = coop_rec = coop_world = 0;
    coop_nwpn = 0;
    coop_zero(coop_wpn_orig);
    coop_zero(coop_wpn_copy);
    coop_np2w = 0;
    coop_nchars = 0;
    coop_zero(coop_thr);
    coop_nwobjs = 0;
    coop_rec_addr = 0;
    coop_p2rec_ok = 0;
    coop_p2pop_until = 0;
    coop_p2_wpnarg_p1 = 0;
    coop_grosk_p2_hits = 0;

    if (const uint32_t hud = coop_p2rec_mem_[coop_slot_cur]) vavodo_fill(hud, 0, kHudRecordBytes);

    coop_zero(coop_down);
    coop_zero(coop_down_t);
    coop_zero(coop_upwatch);
    coop_gameover = 0;
    coop_gameover_t = 0;
    coop_end_seen = coop_real_death_pending = coop_real_death_done = coop_last_p2 = 0;
    coop_persp_obj = 0;
    coop_view_p1cam = coop_view_put = 0;  // player 1's camera was the old level's
    coop_cam_zoom = coop_persp_applied = 1.0f;
    coop_place_frames = 0;
    coop_start_place = 1;
    coop_attach_child_seen = coop_new_weapon_now = 0;
    coop_last_obj = 0;
    coop_zero(coop_ring_on);
    coop_hud_show = 0;
    coop_zero(coop_hpmax_set);
    coop_npool = 0;
    coop_extra_done = 0;
    coop_ammo_dirty = 0;
    coop_npick = 0;
}

void coop_level_reset_for_tests() {
    s_respawn_id_done = false;
}
