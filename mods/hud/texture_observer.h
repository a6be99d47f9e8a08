// The alternative HUD's texture observer: edits of the game's textures as the
// texture cache decodes them (render thread).
#pragma once
#include <cstdint>

void e3_tex(uint32_t signature, uint32_t* pixels, uint32_t width, uint32_t height);
