// The alternative HUD's own pictures: icons loaded from "e3hud/*.bmp" beside
// the program, the experience tube and the rune orb, hero 4's portrait cut
// out of the game's upgrade picture, and the tip picture's text lines.
//
// Pictures are 0xAARRGGBB pixels, rows from the top, straight alpha; colours
// are drawn with the coverage blend of prompts.h (pr_blend). Render thread
// only (the drawing keeps no state; the callers keep the pictures).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "window/overlay_canvas.h"

// Icon sides, each way.
constexpr int32_t kIconMaxSide = 1024;

// The orb's colour of each rune kind (0 none, 1 Speed, 2 Fierce, 3 Special,
// 4 Mixed), 0xRRGGBB.
constexpr uint32_t kOrbRuneColours[5] = {0x000000, 0x2E5BFF, 0x22C83A, 0xE8361C, 0xD83CD8};

// The tip picture's size.
constexpr int32_t kTipWidth = 880, kTipHeight = 280;

// The portrait's size, and the upgrade picture it is cut from.
constexpr int32_t kFaceSide = 256;
constexpr int32_t kUpgradeWidth = 512, kUpgradeHeight = 256;
// The radius of the face inside the portrait's frame ring (128 / 1.1).
constexpr float kFaceCircle = 116.36364f;

// The portrait's frame ring at `dy` pixels below the centre: a grey lit from
// above, a touch bluer (0xRRGGBB).
inline uint32_t face_ring_rgb(float dy) {
    const uint32_t l = uint32_t((-0.25f * dy / 128.0f + 0.65f) * 255.0f);
    const uint32_t blue = l + 8 > 254 ? 255 : l + 8;
    return l << 16 | l << 8 | blue;
}

// A portrait disc (kFaceSide square, from std::calloc; null when out of
// memory): inside the face circle the colour `face(dx, dy, q)` gives for the
// pixel's offset from the centre and its distance q, the frame ring outside
// it, the rim soft over its last pixel, transparent beyond.
template <typename FaceRgb>
uint32_t* face_disc(FaceRgb face) {
    auto* disc = static_cast<uint32_t*>(std::calloc(size_t(kFaceSide) * kFaceSide, 4));
    if (!disc) return nullptr;
    for (int32_t row = 0; row < kFaceSide; row++)
        for (int32_t col = 0; col < kFaceSide; col++) {
            const float dx = float(col) + 0.5f - 128.0f, dy = float(row) + 0.5f - 128.0f;
            const float q = std::sqrt(dx * dx + dy * dy);
            const float a = 128.0f - q;
            if (a <= 0.0f) continue;
            const uint32_t rgb = q < kFaceCircle ? face(dx, dy, q) : face_ring_rgb(dy);
            disc[size_t(row) * kFaceSide + size_t(col)] = uint32_t((a < 1.0f ? a : 1.0f) * 255.0f) << 24 | rgb;
        }
    return disc;
}

// The icon "e3hud/<name>.bmp" (a 32-bit Windows bitmap of 1 to 1024 pixels
// each way), rows from the top; the caller frees the block with std::free.
// Null for no name, a missing, bad or short file.
uint32_t* icon_load_named(const char* name, int32_t* width, int32_t* height);

// The tube outline open at the bottom: the top edge and both sides of the
// rectangle (x0, y0)-(x1, y1), a band t wide outside it, in light grey.
void draw_tube(uint32_t* pixels, int32_t width, int32_t height, float x0, float y0, float x1, float y1, float t);

// The rune orb at (cx, cy) with radius r: quarter k (clockwise from the top
// right) shows runes[k] when k < n; `mixed` paints the whole orb magenta.
// Rune kinds outside 0..4 count as 0.
void draw_orb_ex(uint32_t* pixels, int32_t width, int32_t height, float cx, float cy, float r, const int32_t* runes,
                 int32_t n, int32_t mixed);

// The BC1 upgrade picture (128 x 64 blocks of 8 bytes) as 512 x 256 opaque
// pixels through the hero pictures' DXT1 decoder (the same widening and
// colours); `blocks` holds 65536 bytes.
void face_decode_bc1(const uint8_t* blocks, uint32_t* out);

// Hero 4's 256 x 256 portrait from the game's "UI/upgbigi.BFF"; the caller
// frees it with std::free. Null when the file is missing or short.
uint32_t* face_build();

// One line of text, translated, blended in `colour` (0xRRGGBB) into the
// 880 x 280 tip picture with its top left at (x, y); the text is drawn by the
// overlay canvas in use, its green channel taken as coverage.
void tip_text(uint32_t* pixels, int32_t x, int32_t y, const char* text, uint32_t colour, const overlay_font& font);
