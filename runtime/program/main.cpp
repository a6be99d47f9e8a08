// The game program: binds the dispatch table generated from every area's
// dispatch.inc list and runs the start-up. The command line is not read.
#include "runtime/dispatch.h"
#include "runtime/program/program_table.h"
#include "runtime/startup.h"

int main() {
    vavodo_set_table(vavodo_program_table(), vavodo_program_table_count());
    // The generator sorts the table; a broken one is a build fault, said here.
    if (!vavodo_table_is_valid(g_vavodo_table, g_vavodo_table_count)) return 1;
    return runtime_main(runtime_default_services());
}
