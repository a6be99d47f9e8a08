// The pointer's picture and its overlay entry.
#pragma once

// The arrow picture, made once (the first pointer frame).
void ptr_picture_build();
// The overlay entry installed as xbox_overlay_cb (again whenever another
// callback replaced it: that one is kept and called first).
void ptr_overlay_install();
