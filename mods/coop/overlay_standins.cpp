#include "mods/coop/overlay_standins.h"

#include "runtime/placeholders.h"

void coop_overlay_standins_reset_for_tests() {
    coop_overlay_forwarder_reset_for_tests();
}
