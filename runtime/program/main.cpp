// The game program. Start-up grows here step by step; for now it binds the
// dispatch table, builds the flat table and reports what it has.
#include <cstdio>

#include "runtime/dispatch.h"
#include "runtime/program/program_table.h"

int main() {
    vavodo_set_table(vavodo_program_table(), vavodo_program_table_count());
    if (!vavodo_table_is_valid(g_vavodo_table, g_vavodo_table_count)) return 1;
    int flat = vavodo_dispatch_init();
    fprintf(stderr, "[BOOT] marrowgate_vavodo: %zu translated functions, flat table %s\n", vavodo_get_count(),
            flat ? "built" : "not built (binary search)");
    fprintf(stderr, "[BOOT] start-up beyond the guest machine core is not built yet; exiting\n");
    return 0;
}
