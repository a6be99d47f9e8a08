// The pointer on buttons, rows and sliders, and the fixed click areas: the
// rules the pointer's frame runs for them.
#pragma once
#include "mods/menus/pointer.h"

// 1 when it acted (the frame ends).
int gallery_rule(const pointer_input& in);
int pause_clicks_rule(const pointer_input& in);
int difficulty_rule(const pointer_input& in);
int buttons_rule(const pointer_input& in);
