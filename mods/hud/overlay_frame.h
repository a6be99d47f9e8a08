// The alternative HUD's overlay callback: the pictures it shows over the
// game at every present (render thread).
#pragma once
#include "gpu/present_hooks.h"

// Fills up to `max` items of the presenter's zeroed array; the number filled.
int e3_overlay(xbox_overlay_item* items, int max);
