// The extra heroes' reset for tests: every file's statics and switch caches.
#include "mods/heroes/heroes_reset.h"

#include "mods/heroes/anim_compose.h"
#include "mods/heroes/anim_pools.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/anim_retarget.h"
#include "mods/heroes/attach_points.h"
#include "mods/heroes/clip_measures.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/heroes/npc_clips.h"
#include "mods/heroes/sound_banks.h"
#include "mods/heroes/upgrade_pictures.h"

// Puts the extra heroes' statics back by calling one reset per part, so that one test's state does
// not reach the next. The switch goes first: it restores the path hooks held since the start-up
// and forgets the mode read, so the next mk_heroes_on reads the settings again. A part that gains
// statics needs its own reset, declared in the header or its own one and called here, or its
// values outlive the test.
void heroes_reset_for_tests() {
    heroes_switch_reset_for_tests();
    heroes_redirect_reset_for_tests();
    hero_records_reset_for_tests();
    hero_names_reset_for_tests();
    hero_pick_reset_for_tests();
    hero_voices_reset_for_tests();
    skin_weapons_reset_for_tests();
    coop_pairs_reset_for_tests();
    pack_files_reset_for_tests();
    hud_ammo_reset_for_tests();
    pack_builder_reset_for_tests();
    res_override_reset_for_tests();
    level_packs_reset_for_tests();
    upgrade_pictures_reset_for_tests();
    voice_banks_reset_for_tests();
    select_places_reset_for_tests();
    menu_saves_reset_for_tests();
    hero_script_reset_for_tests();
    guest_pictures_reset_for_tests();
    anim_pose_reset_for_tests();
    attach_points_reset_for_tests();
    anim_retarget_reset_for_tests();
    anim_pools_reset_for_tests();
    clip_measures_reset_for_tests();
    anim_compose_reset_for_tests();
    npc_clips_reset_for_tests();
    sound_banks_reset_for_tests();
}
