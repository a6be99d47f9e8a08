// The game program: binds the dispatch table generated from every area's
// dispatch.inc list and runs the start-up. The command line is not read.
#include "audio/apu.h"
#include "gpu/nv2a_mirrors.h"
#include "movie/video_player.h"
#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/program/program_table.h"
#include "runtime/startup.h"
#include "window/game_window.h"

int main() {
    vavodo_bind_program();
    // The generator sorts the tables; a broken one is a build fault, said here.
    if (!vavodo_table_is_valid(g_vavodo_table, g_vavodo_table_count) ||
        !vavodo_table_is_valid(g_vavodo_manual, g_vavodo_manual_count))
        return 1;
    // Checked calls cost a lookup per call: off unless asked for.
    const char* check = mk_getenv("VAVODO_ABI_CHECK");
    g_vavodo_checked = check && check[0] == '1';
    // The runtime and the kernel reach the graphics front end through hooks
    // (they do not link it): set before the layout starts the acknowledge thread.
    nv2a_front_install();
    // The kernel and the input layer reach the game window through hooks.
    fb_window_install();
    // The kernel starts and polls the host movie player through hooks.
    movie_install();
    // The graphics report and the input layer read the audio processor.
    apu_connect_neighbours();
    return runtime_main(runtime_default_services());
}
