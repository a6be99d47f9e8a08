// The message element: respawn countdown, versus banners and the countdown.
#include "mods/coop_hud/coop_hud.h"

void coop_hud_message() {}

void coop_hud_message_reset_for_tests() {}
