// The texture keys of the frame being drawn and of the last complete frame,
// for the HUD overlay (it reads them from its drawing callback, which runs on
// the thread that draws: no lock).
#pragma once
#include <cstdint>

// Copies up to `capacity` keys of the last complete frame into `out`;
// returns how many it copied.
uint32_t xbox_FrameTextureList(uint32_t* out, uint32_t capacity);
// 1 when `key` was used in the last complete frame, else 0.
int xbox_FrameUsedTexture(uint32_t key);

// Back end: notes a key for the frame being drawn (at most 512, each once).
void fhash_note(uint32_t key);
// The presenter, at every present: the frame being drawn becomes the last
// complete one and a new one starts empty.
void fhash_switch();

void fhash_reset_for_tests();
