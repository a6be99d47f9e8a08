// What the presenter shares with other subsystems: the facts it reads of
// the widescreen perspective override and the co-op HUD, the depth probes
// it answers, the modifications' overlay hook, and where the picture lies
// in the window. Other threads write the requests and read the results:
// every value here is an atomic (relaxed; a reader may see a mixture of
// two presents, never a torn value).
#pragma once
#include <atomic>
#include <cstdint>

// Set by the widescreen perspective override to the tick count (ms) when it
// widened this frame's view, 0 when it did not.
extern std::atomic<uint64_t> g_ws_cam_tick;

// Depth probes of the co-op HUD: the number of points asked (at most 4 are
// served), each point's x and y in guest pixels of the depth surface, the
// depth found at each (0 to 1), and a counter raised whenever new results
// are stored. Results arrive two presents after the request.
extern std::atomic<int> xbox_zprobe_n;
extern std::atomic<float> xbox_zprobe_req[8];
extern std::atomic<float> xbox_zprobe_res[4];
extern std::atomic<uint32_t> xbox_zprobe_seq;

// One picture the modifications draw into the frame (40 bytes).
struct xbox_overlay_item {
    const uint32_t* pixels;  // width × height BGRA words, rows of width × 4 bytes
    int32_t width, height;   // the item is skipped when either is 0 or less
    uint32_t change;         // uploaded again whenever it differs; bit 31: place from
                             // the left edge, bit 30: from the right, else the HUD rule
    float x, y;              // in the 640 × 480 guest screen
    float shown_w, shown_h;  // displayed size in guest screen units
    uint32_t reserved;
};
static_assert(sizeof(xbox_overlay_item) == 40, "the modifications' layout");
inline constexpr uint32_t XBOX_OVERLAY_LEFT = 0x80000000u;
inline constexpr uint32_t XBOX_OVERLAY_RIGHT = 0x40000000u;
// Fills up to `capacity` items of a zeroed array and returns how many (0 or
// less: none). Called on the render thread at every present; must not block.
using xbox_overlay_fn = int (*)(xbox_overlay_item* items, int capacity);
extern std::atomic<xbox_overlay_fn> xbox_overlay_cb;

// Where the last picture lies in the window's client area: left, top,
// width and height as fractions of the client size, and the widening
// factor of the 3D picture (1 when not shown wide). Any thread.
void xbox_PresentMap(float out[5]);
