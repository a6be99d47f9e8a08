// The extra heroes' statics back to their start values (tests only): one
// reset per file, all called by heroes_reset_for_tests.
#pragma once

void heroes_reset_for_tests();

void heroes_switch_reset_for_tests();
void heroes_redirect_reset_for_tests();
void hero_records_reset_for_tests();
void hero_names_reset_for_tests();
void hero_pick_reset_for_tests();
void hero_voices_reset_for_tests();
void skin_weapons_reset_for_tests();
void coop_pairs_reset_for_tests();
void pack_files_reset_for_tests();
void hud_ammo_reset_for_tests();
void pack_builder_reset_for_tests();
void res_override_reset_for_tests();
void level_packs_reset_for_tests();
void voice_banks_reset_for_tests();
void select_places_reset_for_tests();
void menu_saves_reset_for_tests();
void hero_script_reset_for_tests();
