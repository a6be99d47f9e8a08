// The co-op probe's per-frame report.
#include "mods/coop/coop_probe_frame.h"

void mk_coopprobe_frame() {}

void coop_probe_frame_reset_for_tests() {}
