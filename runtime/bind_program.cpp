/*
 * Connects the runtime to the program's tables and hooks: the dispatch table, manual entries and
 * ABI rows go in first, then the hook words. The redirect hooks form a chain, so the
 * mk_heroes_redirect word gets its function before redirect_all_first is pointed at that word.
 */
#include "mods/heroes/heroes_redirect.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/redirect_chain.h"
#include "mods/net/net_startup.h"
#include "runtime/abi_table.h"
#include "runtime/d3d_overrides.h"
#include "runtime/dispatch.h"
#include "runtime/hang_watchdog.h"
#include "runtime/hook_word.h"
#include "runtime/startup.h"
#include "runtime/program/program_table.h"

void vavodo_bind_program() {
    vavodo_set_table(vavodo_program_table(), vavodo_program_table_count());
    size_t manual_count = 0;
    const vavodo_entry* manual = vavodo_program_manual(&manual_count);
    vavodo_set_manual(manual, manual_count);
    vavodo_abi_bind(vavodo_program_abi(), vavodo_program_abi_count());
    g_wd_device_lines = mk_dump_dev;
    vavodo_hook_set(g_fps_init_hook, &mk_net_startup);
    vavodo_hook_set(mk_heroes_redirect, &heroes_redirect);
    vavodo_hook_set(redirect_all_first, &mk_heroes_redirect);
}
