/*
 * Two entry points with no effect; the second returns 0.
 */
#include "mods/net/net_plug_ins.h"

#include "mods/net/net_state.h"

void mk_net_save_put() {}
int write_save_file() { return 0; }
