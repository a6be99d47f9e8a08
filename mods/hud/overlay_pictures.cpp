// The HUD's own pictures: icon files, the tube, the orb, hero 4's portrait
// and the tip picture's text lines.
#include "mods/hud/overlay_pictures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/heroes/block_codecs.h"
#include "mods/hud/prompts.h"
#include "mods/menus/lang.h"
#include "platform/host_files.h"
#include "runtime/env.h"

namespace {

// A BMP's 14-byte file header plus the 40-byte info header, read in one go.
constexpr size_t kIconHeader = 54;
constexpr long kFaceHeader = 4096;
// BC1 packs 4x4 pixels into 8 bytes, so 65536 bytes are 8192 blocks or 131072 pixels; face_build
// takes nothing less.
constexpr size_t kFaceBytes = 65536;
constexpr size_t kTipUnits = 256;

// Assembles the value byte by byte, lowest first, so neither the pointer's alignment nor the
// host's byte order matters.
uint32_t u32_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

inline bool inside(int32_t col, int32_t row, int32_t width, int32_t height) {
    return col >= 0 && row >= 0 && col < width && row < height;
}

// Checks no bounds: the caller must have clipped col and row already, through inside() or its own
// loop limits.
inline uint32_t& pixel_at(uint32_t* pixels, int32_t width, int32_t col, int32_t row) {
    return pixels[size_t(row) * size_t(width) + size_t(col)];
}

inline uint32_t channel_at(uint32_t v, int shift) { return (v >> shift) & 0xFF; }

// The decoded upgrade picture of face_build (a working table: not reentrant).
uint32_t s_upgrade[kUpgradeWidth * kUpgradeHeight];

// The bilinear sample of one channel at (x, y), neighbours clamped.
float bilinear(const uint32_t* p, float x, float y, int shift) {
    // floor rather than a cast, so that a negative coordinate also leaves a fraction from 0 to 1.
    // For x = 93.25 columns 93 and 94 weigh 0.75 and 0.25.
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    // Compares as float before converting, because casting a float outside the int32_t range is
    // undefined.
    const auto clamp = [](float v, int32_t hi) {
        return v < 0.0f ? 0 : (v > float(hi) ? hi : int32_t(v));
    };
    const int32_t x0 = clamp(fx0, kUpgradeWidth - 1), x1 = clamp(fx0 + 1.0f, kUpgradeWidth - 1);
    const int32_t y0 = clamp(fy0, kUpgradeHeight - 1), y1 = clamp(fy0 + 1.0f, kUpgradeHeight - 1);
    const auto at = [&](int32_t cx, int32_t cy) {
        return float(channel_at(p[size_t(cy) * kUpgradeWidth + size_t(cx)], shift));
    };
    return (at(x0, y0) * (1.0f - fx) + at(x1, y0) * fx) * (1.0f - fy) + (at(x0, y1) * (1.0f - fx) + at(x1, y1) * fx) * fy;
}

}  // namespace

// Returns a malloc'd picture that the caller owns, or null on any failure; width and height are
// written only on success and may be null.
uint32_t* icon_load_named(const char* name, int32_t* width, int32_t* height) {
    if (!name || !*name) return nullptr;
    char path[260];
    const int n = std::snprintf(path, sizeof path, "e3hud/%s.bmp", name);
    // A path cut short could name another file, so it is refused.
    if (n < 0 || size_t(n) >= sizeof path) return nullptr;
    std::FILE* f = mk_exe_fopen(path);
    if (!f) return nullptr;
    uint8_t header[kIconHeader];
    uint32_t* pixels = nullptr;
    int32_t w = 0, rows = 0;
    if (std::fread(header, 1, sizeof header, f) == sizeof header && header[0] == 'B' && header[1] == 'M' &&
        header[28] == 32) {
        // Read as unsigned, a negative width becomes a huge number and fails the range check
        // below.
        const uint32_t uw = u32_at(header + 18);
        // The sign gives the row order: positive is bottom-up, negative top-down. With h = 48 the
        // file's first row lands in row 47, with h = -48 in row 0.
        const int32_t h = int32_t(u32_at(header + 22));
        const uint32_t offset = u32_at(header + 10);
        // The limits come before the negation and the malloc, so neither can overflow; the offset
        // limit keeps the cast right where long has 32 bits.
        if (uw >= 1 && uw <= uint32_t(kIconMaxSide) && h != 0 && h >= -kIconMaxSide && h <= kIconMaxSide &&
            offset <= 0x7FFFFFFFu && std::fseek(f, long(offset), SEEK_SET) == 0) {
            w = int32_t(uw);
            rows = h < 0 ? -h : h;
            pixels = static_cast<uint32_t*>(std::malloc(size_t(w) * size_t(rows) * 4));
            std::vector<uint8_t> line(size_t(w) * 4);
            // Testing pixels here also covers a failed malloc. Rows of 32-bit pixels need no
            // padding, so each is exactly w * 4 bytes.
            for (int32_t r = 0; pixels && r < rows; r++) {
                if (std::fread(line.data(), 1, line.size(), f) != line.size()) {
                    // A short file yields no icon at all rather than one with unset rows.
                    std::free(pixels);
                    pixels = nullptr;
                    break;
                }
                const int32_t to = h < 0 ? r : rows - 1 - r;  // bottom-up rows are turned over
                for (int32_t x = 0; x < w; x++) pixel_at(pixels, w, x, to) = u32_at(&line[size_t(x) * 4]);
            }
        }
    }
    std::fclose(f);
    if (!pixels) return nullptr;
    mk_dbg("[E3HUD] icon %s (%dx%d)\n", path, w, rows);
    if (width) *width = w;
    if (height) *height = rows;
    return pixels;
}

// x0, x1 and y0 are the inner edges; the wall of thickness t grows outwards from them, and the
// inside is left untouched.
void draw_tube(uint32_t* pixels, int32_t width, int32_t height, float x0, float y0, float x1, float y1, float t) {
    if (!pixels || width < 1 || height < 1) return;
    const int32_t row_end = int32_t(y1 + 1.0f), col_end = int32_t(x1 + t + 1.0f);
    for (int32_t row = int32_t(y0 - t - 1.0f); row <= row_end; row++) {
        const float py = float(row) + 0.5f;
        if (py > y1) continue;  // open at the bottom
        for (int32_t col = int32_t(x0 - t - 1.0f); col <= col_end; col++) {
            if (!inside(col, row, width, height)) continue;
            const float px = float(col) + 0.5f;
            // Distance outside the inner edges, negative within. Taking the largest of the three
            // gives square corners; with no term for y1 there is no bottom wall.
            const float d = std::fmax(std::fmax(x0 - px, px - x1), y0 - py);
            if (d < -0.5f || d > t + 0.5f) continue;
            // Full cover is 0.95, fading over half a pixel at both edges. With t = 8.8, d = 9.0
            // gives (9.3 - 9.0) * 0.95 = 0.285.
            const float c = d < 0.0f ? (d + 0.5f) * 0.95f : (d <= t ? 0.95f : (t + 0.5f - d) * 0.95f);
            pr_blend(pixel_at(pixels, width, col, row), 0xC8CCC0, c);
        }
    }
}

// Paints body, dividing lines, highlight and finally the rim, each over the one before. A null
// runes counts as n = 0; otherwise runes needs an entry for each filled quarter, at most four.
void draw_orb_ex(uint32_t* pixels, int32_t width, int32_t height, float cx, float cy, float r, const int32_t* runes,
                 int32_t n, int32_t mixed) {
    if (!pixels || width < 1 || height < 1 || !(r > 0.0f)) return;
    if (!runes) n = 0;
    // Half the rim's width: r = 184 gives 15.64 pixels on each side of the circle.
    const float d = 0.085f * r;
    const int32_t row_end = int32_t(cy + r + d + 2.0f), col_end = int32_t(cx + r + d + 2.0f);
    for (int32_t row = int32_t(cy - r - d - 2.0f); row <= row_end; row++) {
        for (int32_t col = int32_t(cx - r - d - 2.0f); col <= col_end; col++) {
            if (!inside(col, row, width, height)) continue;
            uint32_t& out = pixel_at(pixels, width, col, row);
            const float px = float(col) + 0.5f - cx, py = float(row) + 0.5f - cy;
            const float q = std::sqrt(px * px + py * py);
            const float u = r - q;
            // Rows grow downwards, so the quarters run clockwise from the top right: 0 top right,
            // 1 bottom right, 2 bottom left, 3 top left.
            const int quarter = px >= 0.0f ? (py < 0.0f ? 0 : 1) : (py >= 0.0f ? 2 : 3);
            if (u > -1.0f) {
                uint32_t rgb;
                float strength = 0.97f;
                // mixed wins over the runes: one colour for the whole orb, and no dividing lines
                // below.
                if (mixed) {
                    rgb = kOrbRuneColours[4];
                } else if (quarter < n) {
                    const int32_t kind = runes[quarter];
                    // A kind outside 0 to 4 takes colour 0 instead of reading past the table.
                    rgb = kOrbRuneColours[kind >= 0 && kind <= 4 ? kind : 0];
                } else {
                    rgb = 0x14100C;
                    strength = 0.55f;
                }
                // Darkens from 1.0 at the centre to 0.65 at the edge, so a channel of 200 falls to
                // 130 there.
                const float shade = 1.0f - 0.35f * q / r;
                uint32_t ch[3] = {channel_at(rgb, 16), channel_at(rgb, 8), channel_at(rgb, 0)};
                for (uint32_t& c : ch) {
                    const float v = float(c) * shade;
                    c = v > 255.0f ? 255u : (v > 0.0f ? uint32_t(v) : 0u);
                }
                if (!mixed && n > 0 && (std::fabs(px) < 0.05f * r || std::fabs(py) < 0.05f * r)) {
                    ch[0] = 0x08;
                    ch[1] = 0x06;
                    ch[2] = 0x04;
                    strength = 0.9f;
                }
                // The highlight is centred up and to the left. It lifts channels towards white by
                // at most 35%, so 100 becomes 154 at its centre; the clamp above keeps 255 - c
                // from wrapping.
                const float hx = px + 0.35f * r, hy = py + 0.4f * r;
                const float g = std::sqrt(hx * hx + hy * hy) / (0.45f * r);
                if (g < 1.0f)
                    for (uint32_t& c : ch) c = uint32_t(float(c) + float(255 - c) * (1.0f - g) * 0.35f);
                const float cover = (u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u)) * strength;
                pr_blend(out, ch[0] << 16 | ch[1] << 8 | ch[2], cover);
            }
            // Blended after the body, the rim straddles the circle and covers the body's soft
            // edge; the upper half is lighter.
            const float e = d + 0.5f - std::fabs(q - r);
            if (e > 0.0f) pr_blend(out, py < 0.0f ? 0xF0CC68 : 0xB08A38, e < 1.0f ? e : 1.0f);
        }
    }
}

void face_decode_bc1(const uint8_t* blocks, uint32_t* out) {
    dxt1_decode(blocks, kUpgradeWidth, kUpgradeHeight, out);
    // Forces full opacity, whatever alpha the decoder left.
    for (size_t i = 0; i < size_t(kUpgradeWidth) * kUpgradeHeight; i++) out[i] |= 0xFF000000u;
}

uint32_t* face_build() {
    char path[64];
    std::snprintf(path, sizeof path, "UI/upgbig%c.BFF", 'i');
    std::FILE* f = mk_game_fopen(path);
    if (!f) {
        mk_dbg("[E3HUD] no portrait file %s\n", path);
        return nullptr;
    }
    std::vector<uint8_t> blocks(kFaceBytes);
    const bool read = std::fseek(f, kFaceHeader, SEEK_SET) == 0 &&
                      std::fread(blocks.data(), 1, blocks.size(), f) == blocks.size();
    std::fclose(f);
    if (!read) return nullptr;
    face_decode_bc1(blocks.data(), s_upgrade);
    // Maps kFaceCircle to 42 source pixels around (93, 94): dx at half of kFaceCircle samples
    // column 114. Channels are filtered separately, since blending packed words would carry
    // between them.
    uint32_t* face = face_disc([](float dx, float dy, float) {
        const float sx = dx / kFaceCircle * 42.0f + 93.0f, sy = dy / kFaceCircle * 42.0f + 94.0f;
        return uint32_t(bilinear(s_upgrade, sx, sy, 16)) << 16 | uint32_t(bilinear(s_upgrade, sx, sy, 8)) << 8 |
               uint32_t(bilinear(s_upgrade, sx, sy, 0));
    });
    if (!face) return nullptr;
    mk_dbg("[E3HUD] portrait for hero %d from %s\n", 4, path);
    return face;
}

// pixels must be a whole kTipWidth by kTipHeight picture, as its size is not passed; text falling
// outside is clipped.
void tip_text(uint32_t* pixels, int32_t x, int32_t y, const char* text, uint32_t colour, const overlay_font& font) {
    if (!pixels || !text) return;
    const char* shown = mk_trL(text);
    std::u16string line = plat_utf8_to_utf16(shown ? shown : text);
    if (line.size() > kTipUnits) {
        line.resize(kTipUnits);
        if (line.back() >= 0xD800 && line.back() <= 0xDBFF) line.pop_back();  // no half of a pair
    }
    if (line.empty()) return;
    overlay_canvas* canvas = overlay_canvas_get();
    const overlay_size size = canvas->measure(line, font);
    // Bounds the scratch allocation, which grows with the measured size.
    if (size.width < 0 || size.height < 0 || size.width > 8192 || size.height > 8192) return;
    const int32_t sw = size.width + 4, sh = size.height + 4;
    std::vector<uint32_t> scratch(size_t(sw) * size_t(sh), 0);
    const overlay_target target{scratch.data(), sw, sh};
    // Drawn in white, so a channel's value is the glyph's coverage; the wanted colour comes in at
    // the blend.
    canvas->text(target, {2, 2, sw, sh}, line, CANVAS_SINGLELINE | CANVAS_NOPREFIX, 0xFFFFFF, font);
    // Must come before the loop reads scratch, so that the drawing has reached it.
    canvas->flush(target);
    for (int32_t r = 0; r < sh; r++) {
        const int32_t ty = y + r;
        if (ty > kTipHeight - 1) break;
        if (ty < 0) continue;
        for (int32_t c = 0; c < sw; c++) {
            const int32_t tx = x + c;
            if (tx > kTipWidth - 1) break;
            if (tx < 0) continue;
            // Green stands for coverage: 128 gives about 0.5.
            float cover = float(channel_at(scratch[size_t(r) * size_t(sw) + size_t(c)], 8)) / 255.0f;
            if (cover > 1.0f) cover = 1.0f;
            if (cover > 0.0f) pr_blend(pixel_at(pixels, kTipWidth, tx, ty), colour & 0xFFFFFF, cover);
        }
    }
}
