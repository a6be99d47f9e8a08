#include "runtime/program/neighbours.h"

#include "audio/apu.h"
#include "gpu/nv2a_mirrors.h"
#include "movie/video_player.h"
#include "window/game_window.h"

void vavodo_connect_program_neighbours() {
    // The runtime and the kernel reach the graphics front end through hooks:
    // set before the layout starts the acknowledge thread.
    nv2a_front_install();
    // The kernel and the input layer reach the game window through hooks.
    fb_window_install();
    // The kernel starts and polls the host movie player through hooks.
    movie_install();
    // The graphics report and the input layer read the audio processor.
    apu_connect_neighbours();
}
