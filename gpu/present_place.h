// Where the picture lies in the back buffer: keep shape (4:3, or the
// widened shape of a wide frame), stretch, the menu's zoom and the movie
// fill. A pure function of its inputs, so the pointer mapping published
// from it can be checked row by row.
#pragma once
#include <cstdint>

struct gpu_place_in {
    uint32_t width, height;  // the back buffer
    float aspect;            // g_aspect
    bool wide;               // the frame is shown wide (shape g_aspect, else 4:3)
    bool stretch;
    float zoom;              // 1, or the menu zoom
    bool movie_fill;         // a movie is open and "movie_fill" says fill the width
};
struct gpu_place_out {
    float x, y, w, h;  // the viewport (offsets truncated, may be negative)
    float map[5];      // x / W, y / H, w / W, h / H, the widening factor
};
gpu_place_out gpu_place(const gpu_place_in& in);

// The zoom of a frame: the menu zoom for a frame without 3D (or any frame
// while the front end says so) with no movie open, when "menu_fill" is on.
float gpu_present_zoom(bool drew_3d, bool frontend, bool movie_open, bool menu_fill);
