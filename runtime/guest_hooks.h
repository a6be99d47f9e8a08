// Host hooks of the modifications that translated routines call directly
// (plain host calls with host arguments, not guest calls).
#pragma once
#include <cstdint>

// The application frame's screen switch: `screen` reported done and names
// `next_id`; called after its leave and before the switch. Must leave the
// screen's next id unchanged.
void mk_screen_next(uint32_t screen, uint32_t next_id);
