// The game program: binds the dispatch table generated from every area's
// dispatch.inc list and runs the start-up. It takes no arguments and refuses
// any it is given.
#include "mods/hud/hud_state.h"
#include "mods/menus/lang.h"
#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/program/neighbours.h"
#include "runtime/program/program_table.h"
#include "runtime/settings.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
    if (const int refused = runtime_refuse_arguments(argc, argv)) return refused;
    vavodo_bind_program();
    // The generator sorts the tables; a broken one is a build fault, said here.
    if (!vavodo_table_is_valid(g_vavodo_table, g_vavodo_table_count) ||
        !vavodo_table_is_valid(g_vavodo_manual, g_vavodo_manual_count))
        return 1;
    // Checked calls cost a lookup per call: off unless asked for.
    const char* check = mk_getenv("VAVODO_ABI_CHECK");
    g_vavodo_checked = check && check[0] == '1';
    vavodo_connect_program_neighbours();
    // The language packs and the alternative HUD are the modifications', which
    // the runtime does not name.
    vavodo_hook_set(mk_settings_hud_init, mk_e3hud_init);
    runtime_services services = runtime_default_services();
    services.lang_init = mk_lang_init;
    return runtime_main(services);
}
