/*
 * Restores the default host services first, then drops the environment caches and runs the
 * modules' own resets one after another. Most of those are declared here by hand, so renaming one
 * shows up only at link time.
 */
#include "input/input_testing.h"

#include "input/input_host.h"
#include "runtime/env.h"

void xbox_gfx_reset_handlers_for_tests();
void xbox_bind_reset_for_tests();
void input_keys_reset_for_tests();
void keyboard_state_reset_for_tests();
void pad_script_reset_for_tests();
void pad_state_local_reset_for_tests();
void pad_state_game_reset_for_tests();
void input_queries_reset_for_tests();

void xbox_input_reset_for_tests() {
    g_input_host = input_host_defaults();
    mk_env_reset_for_tests();
    xbox_gfx_reset_for_tests();
    xbox_gfx_reset_handlers_for_tests();
    xbox_bind_reset_for_tests();
    input_keys_reset_for_tests();
    keyboard_state_reset_for_tests();
    pad_script_reset_for_tests();
    pad_state_local_reset_for_tests();
    pad_state_game_reset_for_tests();
    input_queries_reset_for_tests();
}
