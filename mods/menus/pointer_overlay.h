// The pointer's picture and the overlay entry that hands it to the presenter
// with the front end's black cover, the co-op select's ready picture and the
// items of the extra overlay provider. The entry runs on the render thread;
// every word it reads that the game thread writes is an atomic.
#pragma once
#include <atomic>
#include <cstdint>

#include "gpu/present_hooks.h"

// The arrow, 24 x 36 pixels, rows top down, 0xAARRGGBB words.
constexpr int kPtrPicW = 24, kPtrPicH = 36;
extern uint32_t s_cur_px[kPtrPicW * kPtrPicH];
// The arrow picture, made once (the first pointer frame).
void ptr_picture_build();

// The overlay entry: the callback it replaced first, then the cover, the
// extra provider's items, the ready picture and the pointer; returns the
// number of items written.
int ptr_overlay(xbox_overlay_item* entries, int capacity);
// Puts ptr_overlay into xbox_overlay_cb unless it is there; the callback
// found there is kept and called first.
void ptr_overlay_install();

// The extra overlay provider (null: none), set and read with vavodo_hook_set
// and vavodo_hook_get; whoever sets it replaces the one before. It is handed
// the items left after the entry's own cover and returns how many it filled.
extern xbox_overlay_fn mk_ovl_extra;  // not per player

// The co-op select's ready picture: at most 640 x 40 pixels, written whole
// before s_rd_ok is set (release); shown centred at y 225 within 199 ms of
// s_rd_show_t.
constexpr int kReadyMaxW = 640, kReadyMaxH = 40;
extern uint32_t s_rd_px[kReadyMaxW * kReadyMaxH];  // not per player
extern std::atomic<int> s_rd_ok, s_rd_w, s_rd_h;    // not per player
extern std::atomic<uint64_t> s_rd_show_t;           // not per player

// Tests (no present running): the entry out of xbox_overlay_cb, the callback
// it kept, the extra provider and the ready picture forgotten.
void pointer_overlay_reset_for_tests();
