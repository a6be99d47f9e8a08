// The alternative HUD's overlay frame (its pictures are not drawn yet: no items).
#include "mods/hud/overlay_frame.h"

int e3_overlay(xbox_overlay_item*, int) { return 0; }
