// The pointer's picture and its overlay entry.
#pragma once
#include <atomic>
#include <cstdint>

// The arrow picture, made once (the first pointer frame).
void ptr_picture_build();
// The overlay entry installed as xbox_overlay_cb (again whenever another
// callback replaced it: that one is kept and called first).
void ptr_overlay_install();

// The co-op select's Ready picture (the select makes it once; the overlay
// shows it centred on x 320 at y 225 while at most 199 ms have passed since
// s_rd_show_t): s_rd_w x s_rd_h ARGB words in rows of s_rd_w, at most
// 640 x 40, written before s_rd_ok is set (release).
constexpr int kReadyMaxW = 640, kReadyMaxH = 40;
extern uint32_t s_rd_px[kReadyMaxW * kReadyMaxH];  // not per player
extern std::atomic<int> s_rd_w, s_rd_h, s_rd_ok;    // not per player
extern std::atomic<uint64_t> s_rd_show_t;           // not per player
