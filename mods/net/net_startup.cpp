/*
 * Runs three start-up calls in order, passing on no result.
 */
#include "mods/net/net_startup.h"

#include "mods/net/frame_pacing.h"
#include "mods/net/missing_files.h"
#include "mods/net/relaunch.h"

void mk_net_startup() {
    net_relaunch_arm();
    net_missing_hook();
    mk_fps_init();
}
