// The co-op pictures the game thread redraws and the render thread's overlay
// shows, handed over without a lock. Each picture has three buffers: the one
// published (with its version, in one atomic word, so the overlay never sees
// a buffer with another buffer's identity), the one the overlay handed to the
// presenter last (the presenter reads it until the overlay's next call), and
// the one the game thread draws into, which is never either of the others.
// Nothing on the game thread waits for the render thread.
#pragma once
#include <atomic>
#include <cstdint>

struct coop_picture {
    int32_t width, height;
    uint32_t* store;  // three buffers of width × height words, back to back
    // Version << 32 | buffer + 1 of the picture shown (0: none yet). Written
    // by the game thread only.
    std::atomic<uint64_t> published{0};
    // Buffer + 1 the overlay handed out last (0: none). Written by the
    // overlay only.
    std::atomic<uint32_t> held{0};
    int drawing = -1;  // the game thread's buffer being drawn (-1: none)
};

// Game thread. The buffer to draw the next version into, all zero (the
// drawers redraw whole pictures). Stays the caller's until coop_pic_publish.
uint32_t* coop_pic_draw(coop_picture& picture);
// Game thread. The buffer of the last coop_pic_draw while it is not yet
// published (nullptr otherwise): for helpers that draw into the picture
// being redrawn.
uint32_t* coop_pic_drawing(coop_picture& picture);
// Game thread. Shows the buffer of the last coop_pic_draw as `version`
// (one store; the overlay takes buffer and version together). Without a
// drawn buffer it does nothing.
void coop_pic_publish(coop_picture& picture, uint32_t version);
// The overlay's side (one thread at a time, never blocks): the published
// buffer (nullptr while none was published) and its version. The buffer
// stays as it is until the next coop_pic_take of this picture. `version` is
// written only when a buffer is returned.
const uint32_t* coop_pic_take(coop_picture& picture, uint32_t* version);
// Game thread, no overlay running: nothing published, nothing held, every
// buffer zero.
void coop_pic_clear(coop_picture& picture);

// --- the five co-op pictures (program-wide: the overlay reads them whatever
// slot is live) ---------------------------------------------------------------

constexpr int32_t kCoopHudPxW = 320, kCoopHudPxH = 80;
constexpr int32_t kCoopRingPxSide = 128;
constexpr int32_t kCoopPxPxW = 280, kCoopPxPxH = 68;

// Player 2's panel; shown while coop_hud_show (coop_state.h) is 1.
extern coop_picture coop_hud_px;
// Its redraws (the game thread's count; the overlay takes the version
// published with the picture).
extern uint32_t coop_hud_ver;

// The rating rings of players 1 and 2; on-flags coop_ring_on (coop_state.h).
extern coop_picture coop_ring_px[2];
extern uint32_t coop_ring_ver[2];
// Co-op clock | 1 of the last pass that kept a ring current (0: never).
extern std::atomic<uint32_t> coop_ring_t;
// The ring's radius and centre height on the 640 × 480 overlay screen.
extern std::atomic<float> coop_ring_r;
extern std::atomic<float> coop_ring_y;

// The panels of players 3 and 4.
extern coop_picture coop_px_px[2];
extern uint32_t coop_px_ver[2];
extern std::atomic<uint32_t> coop_px_on[2];
// Co-op clock | 1 of the last pass that kept a panel current (0: never).
extern std::atomic<uint32_t> coop_px_t;

// Game thread, no overlay running: the five pictures, their versions, flags
// and stamps back to their start (the level reset and the tests).
void coop_pictures_reset();
