// Co-op modes and the player count.
#include "mods/coop/coop_mode.h"

#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_state.h"
#include "mods/menus/front_end.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"

// What MK_COOP gave (-1 unread). The pool's allocations ask from the
// loading thread too: the first writers store the same value, through
// relaxed atomic accesses.
static int s_mode = -1;  // not per player

namespace {
int cached(int& cache, int (*read)()) {
    int v = __atomic_load_n(&cache, __ATOMIC_RELAXED);
    if (v < 0) {
        v = read();
        __atomic_store_n(&cache, v, __ATOMIC_RELAXED);
    }
    return v;
}
int read_mode() {
    const char* v = mk_getenv("MK_COOP");
    return !v ? 0 : std::strcmp(v, "ally") == 0 ? 2 : std::strcmp(v, "clone") == 0 ? 3 : 1;
}
}  // namespace

int coop_mode() {
    const int mode = cached(s_mode, read_mode);
    // The menu's switch is never cached: it may be turned on after the first query.
    if (mode == 0) return mk_coop_menu_on ? 3 : 0;
    return mode;
}

int mk_coop_active() {
    return mk_getenv("MK_COOP") || mk_coop_menu_on ? 1 : 0;
}

int mk_coop_nplayers() {
    int n = mk_coop_setting(7) + 2;
    if (const char* players = mk_getenv("MK_COOP_PLAYERS")) n = std::atoi(players);
    if (mk_vs_on()) {
        if (!mk_vs_ffa()) return mk_vs_tdm() ? 4 : 2;
        return mk_vs_ffa_n();
    }
    return n < 3 ? 2 : n > 4 ? 4 : n;
}

int coop_nx() {
    return coop_mode() == 3 ? mk_coop_nplayers() - 1 : 1;
}

int mk_coop_players_n() {
    const int mode = coop_mode();
    return mode == 3 ? mk_coop_nplayers() : mode ? 2 : 1;
}

int mk_coop_post_on() {
    return coop_mode() == 3 && coop_p2 > 0xFFFFu ? 1 : 0;
}

int mk_impossible() {
    if (mk_vs_on()) return 0;
    if (mk_getenv("MK_IMPOSSIBLE_FORCE")) return 1;
    const int mode = coop_mode();
    if (mode && !mk_getenv("MK_COOP_SOLODIFF")) return mk_coop_setting(0) == 3 ? 1 : 0;
    if (mk_coop_setting(6) == 1) return 1;
    return mode && mk_coop_setting(0) == 3 ? 1 : 0;
}

void coop_mode_reset_for_tests() {
    __atomic_store_n(&s_mode, -1, __ATOMIC_RELAXED);
}
