// Pad button pictures for the three pad families, and the sheet of all of
// them that MK_PRDUMP writes for checking them by eye.
#include "mods/hud/pad_pictures.h"

#include <cstdio>
#include <cstring>

#include "mods/hud/prompt_family.h"
#include "mods/hud/stroke_font.h"
#include "runtime/env.h"

namespace {

// Shapes are tested against squared radii, so the point tests get by without a square root: 0.92 *
// 0.92 = 0.8464. A rim runs from its own radius out to the body's, so the two rim values below
// must stay smaller than this one.
constexpr float kBodyR2 = 0.8464f;     // radius 0.92
constexpr float kRoundRimR2 = 0.6724f;  // radius 0.82
constexpr float kFaceRimR2 = 0.64f;     // radius 0.8
constexpr float kRimWeight = 0.85f;

const char* const kLetters[4] = {"A", "B", "X", "Y"};
// Both Xbox colour tables and kLetters are indexed by button - 1, in the order A, B, X, Y. Here
// the colour fills the disc; in the Xbox One table it goes to the letter on a dark disc.
constexpr uint32_t kXboxFace[4] = {0x3FAE3A, 0xD2312C, 0x2C62C8, 0xE6C21E};
constexpr uint32_t kXboxOneLetter[4] = {0x5DC21E, 0xE8413B, 0x2F8BEA, 0xF2C21B};
const char* const kShoulders[4] = {"LB", "RB", "LT", "RT"};
// Indexed by button - kPadUp, so the order has to stay up, down, left, right as in the button
// numbering.
const char* const kArrows[4] = {"\x01", "\x02", "\x03", "\x04"};
const char kMenuText[2] = {kGlyphMenu, 0};
const char kViewText[2] = {kGlyphView, 0};

// The PlayStation face buttons: symbol, its shape and colour (cross, circle,
// square, triangle for buttons 1 to 4).
struct face_symbol {
    int (*inside)(float, float, const float*);
    // What the two numbers mean depends on the test: outer and inner radius for pr_ring, half size
    // and half stroke width for the other three.
    float params[2];
    uint32_t colour;
};
const face_symbol kFaceSymbols[4] = {
    {pr_cross, {0.40f, 0.085f}, 0x7FA7E8},
    {pr_ring, {0.42f, 0.32f}, 0xFF5F6B},
    {pr_square, {0.36f, 0.075f}, 0xE88ACF},
    {pr_triangle, {0.44f, 0.075f}, 0x3FD8A8},
};

// Xbox and PlayStation keys, Xbox One keys: outer, inner and ink colours.
constexpr uint32_t kGreyKey = 0x9A9AA2, kXboxKeyInner = 0x3A3B42, kPsKeyInner = 0x2C2C32, kLightInk = 0xF2F2F2;
constexpr uint32_t kOneKeyOuter = 0x4A4B52, kOneKeyInner = 0x1C1D21, kOneInk = 0xEDEDED;

// Kept at file scope because pr_round's label test reads it without a capture and pr_round_strokes
// hands out a reference to it. Every pr_round refills it, so that reference shows the newest
// label, not the one it was fetched for.
stroke_list s_round_list;  // not per player: one drawing at a time on the render thread
bool s_sheet_done;         // not per player: once per process

// pr_picture holds its sides as int32_t; a side above 0x7FFFFFFF would turn negative in the cast,
// and an empty picture has nothing to draw.
bool drawable(uint32_t w, uint32_t h) { return w && h && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF; }

float centre(int i, int size) { return pr_norm(i, 0.5f, size); }

// Capped because shading goes above factor 1: 232 * 1.14 is 264, which without the cap would carry
// into the neighbouring channel once packed.
uint32_t channel_times(uint32_t c, float f) {
    const float v = float(c) * f;
    return v > 255.0f ? 255u : uint32_t(v);
}

// The disc body's shade: lighter towards the top left.
uint32_t shaded(uint32_t rgb, float xc, float yc) {
    // On the diagonal at the body's edge xc and yc are both about 0.65 in size, so the factor runs
    // from about 1.14 at the top left through 1 in the centre to about 0.86 at the bottom right.
    const float f = 1.0f - 0.11f * (xc + yc);
    return pr_rgb(channel_times(rgb >> 16, f), channel_times((rgb >> 8) & 0xFF, f), channel_times(rgb & 0xFF, f));
}

bool in_body(float x, float y) { return x * x + y * y <= kBodyR2; }

float dist2_to(float x, float y, float x0, float y0, float x1, float y1) {
    return pr_segment_dist2(x, y, x0, y0, x1, y1);
}

// A PlayStation face button: a dark disc, a grey rim and the coloured symbol.
void ps_face(uint32_t* pixels, uint32_t w, uint32_t h, int button) {
    // The casts rely on pr_pad_src having checked the sides with drawable, and the symbol lookup
    // below on a button from 1 to 4.
    const pr_picture p{pixels, int32_t(w), int32_t(h)};
    pr_clear(p);
    pr_layer_by_pixel(
        p,
        [&p](int col, int row) {
            const float xc = centre(col, p.width), yc = centre(row, p.height);
            // About 75 at the top left edge, 67 in the centre and 59 at the bottom right, so g + 6
            // stays well inside a byte.
            const uint32_t g = uint32_t(40.0f + 50.0f * (0.55f - 0.125f * (xc + yc)));
            return pr_rgb(g, g, g + 6);
        },
        in_body);
    pr_layer(
        p, kGreyKey,
        [](float x, float y) {
            const float r2 = x * x + y * y;
            return r2 >= kFaceRimR2 && r2 <= kBodyR2;
        },
        kRimWeight);
    const face_symbol& s = kFaceSymbols[button - 1];
    pr_layer(p, s.colour, [&s](float x, float y) { return s.inside(x, y, s.params) != 0; });
}

// The PlayStation right trigger: the grey key with the strokes of "R2".
void ps_right_trigger(uint32_t* pixels, uint32_t w, uint32_t h) {
    // The key is drawn first with an empty word, since the strokes are a layer laid over it.
    pr_keytxt(pixels, w, h, kGreyKey, kPsKeyInner, "", kLightInk);
    pr_layer(pr_picture{pixels, int32_t(w), int32_t(h)}, kLightInk,
             [](float x, float y) { return pr_glyphs(x, y) != 0; });
}

void xbox_button(uint32_t* px, uint32_t w, uint32_t h, int b) {
    if (b <= kPadY) return pr_round(px, w, h, kXboxFace[b - 1], 0xD8D8D8, kLetters[b - 1], 0x202020, 0.95f);
    switch (b) {
    case kPadBlack: return pr_round(px, w, h, 0x18181A, 0xA0A0A8, "", 0, 0.0f);
    case kPadWhite: return pr_round(px, w, h, 0xE8E8EC, 0x808088, "", 0, 0.0f);
    case kPadLt: return pr_keytxt(px, w, h, kGreyKey, kXboxKeyInner, "L", kLightInk);
    case kPadRt: return pr_keytxt(px, w, h, kGreyKey, kXboxKeyInner, "R", kLightInk);
    case kPadStart: return pr_keytxt(px, w, h, kGreyKey, kXboxKeyInner, "START", kLightInk);
    case kPadBack: return pr_keytxt(px, w, h, kGreyKey, kXboxKeyInner, "BACK", kLightInk);
    case kPadLs: return pr_round(px, w, h, kXboxKeyInner, kGreyKey, "LS", kLightInk, 0.62f);
    case kPadRs: return pr_round(px, w, h, kXboxKeyInner, kGreyKey, "RS", kLightInk, 0.62f);
    // Only 11 to 14 arrive here, as pr_pad_src admits 1 to 16 and the other numbers are handled
    // above; the index is therefore 0 to 3. A new button number would need its own case, here and
    // in the other two families.
    default: return pr_keytxt(px, w, h, kGreyKey, kXboxKeyInner, kArrows[b - kPadUp], kLightInk);
    }
}

void xbox_one_button(uint32_t* px, uint32_t w, uint32_t h, int b) {
    if (b <= kPadY)
        return pr_round(px, w, h, kOneKeyInner, kOneKeyOuter, kLetters[b - 1], kXboxOneLetter[b - 1], 0.95f);
    // Buttons 5 to 8 follow each other in the numbering, so b - kPadBlack picks LB, RB, LT, RT.
    if (b <= kPadRt) return pr_keytxt(px, w, h, kOneKeyOuter, kOneKeyInner, kShoulders[b - kPadBlack], kOneInk);
    switch (b) {
    case kPadStart: return pr_round(px, w, h, kOneKeyInner, kOneKeyOuter, kMenuText, kOneInk, 0.78f);
    case kPadBack: return pr_round(px, w, h, kOneKeyInner, kOneKeyOuter, kViewText, kOneInk, 0.78f);
    case kPadLs: return pr_round(px, w, h, kOneKeyInner, kOneKeyOuter, "LS", kOneInk, 0.62f);
    case kPadRs: return pr_round(px, w, h, kOneKeyInner, kOneKeyOuter, "RS", kOneInk, 0.62f);
    default: return pr_keytxt(px, w, h, kOneKeyOuter, kOneKeyInner, kArrows[b - kPadUp], kOneInk);
    }
}

void playstation_button(uint32_t* px, uint32_t w, uint32_t h, int b) {
    if (b <= kPadY) return ps_face(px, w, h, b);
    // Asked for only after the face buttons, which look the same for every model. It changes
    // nothing but the words on Start and Back.
    const int model = pr_ps_model();
    switch (b) {
    case kPadBlack: return pr_keytxt(px, w, h, kGreyKey, kPsKeyInner, "L1", kLightInk);
    case kPadWhite: return pr_keytxt(px, w, h, kGreyKey, kPsKeyInner, "R1", kLightInk);
    case kPadLt: return pr_keytxt(px, w, h, kGreyKey, kPsKeyInner, "L2", kLightInk);
    case kPadRt: return ps_right_trigger(px, w, h);
    case kPadStart:
        return pr_keytxt(px, w, h, kGreyKey, kPsKeyInner, model == 3 ? "START" : "OPTIONS", kLightInk);
    case kPadBack: {
        const char* word = model == 3 ? "SELECT" : model == 5 ? "CREATE" : "SHARE";
        return pr_keytxt(px, w, h, kGreyKey, kPsKeyInner, word, kLightInk);
    }
    case kPadLs: return pr_round(px, w, h, kPsKeyInner, kGreyKey, "L3", kLightInk, 0.62f);
    case kPadRs: return pr_round(px, w, h, kPsKeyInner, kGreyKey, "R3", kLightInk, 0.62f);
    default: return pr_keytxt(px, w, h, kGreyKey, kPsKeyInner, kArrows[b - kPadUp], kLightInk);
    }
}

// A drawn pixel laid over grey 64, opaque.
uint32_t over_grey(uint32_t v) {
    const uint32_t a = v >> 24;
    // Straight alpha in whole numbers, rounded down: a channel of 255 at alpha 128 gives (32640 +
    // 8128) / 255 = 159, and alpha 0 gives plain 64.
    const auto mix = [a](uint32_t c) { return (c * a + 64u * (255u - a)) / 255u; };
    return 0xFF000000u | mix((v >> 16) & 0xFF) << 16 | mix((v >> 8) & 0xFF) << 8 | mix(v & 0xFF);
}

// Written byte by byte, low byte first, so the file comes out the same whatever the machine's byte
// order or the alignment of `at`.
void put_u16(unsigned char* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void put_u32(unsigned char* at, uint32_t v) {
    put_u16(at, v & 0xFFFF);
    put_u16(at + 2, v >> 16);
}

}  // namespace

void pr_round(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t fill, uint32_t rim, const char* label,
              uint32_t ink, float size) {
    stroke_list& t = s_round_list;
    // The strokes are reset and filled before the size check, so pr_round_strokes answers for this
    // label even when nothing is drawn. Pictures up to 32 pixels wide get the larger stroke value.
    stroke_reset(t, width < 33 ? 0.05f : 0.035f);
    if (label[0]) pr_text_fit(t, label, 1.05f, size);
    if (!drawable(width, height)) return;
    const pr_picture p{pixels, int32_t(width), int32_t(height)};
    pr_clear(p);
    pr_layer_by_pixel(
        p, [&p, fill](int col, int row) { return shaded(fill, centre(col, p.width), centre(row, p.height)); },
        in_body);
    // Layers cover what is below them, so the order is body, rim, label.
    pr_layer(
        p, rim,
        [](float x, float y) {
            const float r2 = x * x + y * y;
            return r2 >= kRoundRimR2 && r2 <= kBodyR2;
        },
        kRimWeight);
    if (label[0]) pr_layer(p, ink, [](float x, float y) { return stroke_hit(s_round_list, x, y); });
}

const stroke_list& pr_round_strokes() { return s_round_list; }

int pr_ring(float x, float y, const float params[2]) {
    const float r2 = x * x + y * y;
    return params[1] * params[1] <= r2 && r2 <= params[0] * params[0] ? 1 : 0;
}

// A point is inside when it lies within t of either diagonal; measuring to a segment rather than a
// line is what ends the arms.
int pr_cross(float x, float y, const float params[2]) {
    const float s = params[0], t2 = params[1] * params[1];
    return dist2_to(x, y, -s, -s, s, s) <= t2 || dist2_to(x, y, -s, s, s, -s) <= t2 ? 1 : 0;
}

int pr_square(float x, float y, const float params[2]) {
    const float ax = x < 0.0f ? -x : x, ay = y < 0.0f ? -y : y;
    // The larger of the two offsets is constant along a square's outline, so a band of it is a
    // square frame with sharp corners: 0.285 to 0.435 for {0.36, 0.075}.
    const float m = ax > ay ? ax : ay;
    return params[0] - params[1] <= m && m <= params[0] + params[1] ? 1 : 0;
}

int pr_triangle(float x, float y, const float params[2]) {
    const float s = params[0], t2 = params[1] * params[1];
    // Testing a point further down draws the triangle further up: with s = 0.44 the apex lies at
    // -0.449 and appears at about -0.475.
    const float py = y + 0.06f * s;
    const float ax = 0.0f, ay = -1.02f * s, bx = 0.95f * s, by = 0.62f * s, cx = -0.95f * s, cy = 0.62f * s;
    return dist2_to(x, py, ax, ay, bx, by) <= t2 || dist2_to(x, py, bx, by, cx, cy) <= t2 ||
                   dist2_to(x, py, cx, cy, ax, ay) <= t2
               ? 1
               : 0;
}

void pr_pad_src(uint32_t* pixels, uint32_t width, uint32_t height, int button, int kind) {
    if (button < kPadA || button > kPadRs) return;
    if (kind == kPromptPlayStation) {
        // ps_face and ps_right_trigger cast the sides without a check of their own, so the check
        // has to come before them.
        if (drawable(width, height)) playstation_button(pixels, width, height, button);
    } else if (kind == kPromptXboxOne) {
        xbox_one_button(pixels, width, height, button);
    } else {
        xbox_button(pixels, width, height, button);
    }
}

std::vector<uint32_t> pr_sheet_make() {
    std::vector<uint32_t> sheet(size_t(kPrSheetWidth) * kPrSheetHeight, 0x40404040u);
    constexpr int kKinds[3] = {kPromptXbox, kPromptPlayStation, kPromptXboxOne};
    uint32_t t[64 * 64];
    for (int f = 0; f < 3; f++)
        for (int b = 1; b <= 16; b++)
            for (int size : {64, 32}) {
                // `t` is reused for both sizes, with rows packed `size` pixels apart. Clearing it
                // keeps the previous button from showing through wherever a drawing leaves pixels
                // alone.
                std::memset(t, 0, sizeof t);
                pr_pad_src(t, uint32_t(size), uint32_t(size), b, kKinds[f]);
                // Family 1, button 3 at 32 pixels lands at row 96 + 64 = 160, column 128; sixteen
                // columns of 64 and three bands of 96 fill the sheet exactly.
                const int top = 96 * f + (size == 64 ? 0 : 64), left = (b - 1) * 64;
                for (int row = 0; row < size; row++)
                    for (int col = 0; col < size; col++)
                        sheet[size_t(top + row) * kPrSheetWidth + size_t(left + col)] =
                            over_grey(t[row * size + col]);
            }
    return sheet;
}

bool pr_sheet_write(const char* file_name) {
    const std::vector<uint32_t> sheet = pr_sheet_make();
    // 14 bytes of file header and 40 of picture header, then 1024 * 288 * 4 bytes of pixels. Rows
    // of 4-byte pixels need no padding.
    constexpr uint32_t kHeader = 54, kData = uint32_t(kPrSheetWidth) * kPrSheetHeight * 4;
    std::vector<unsigned char> file(kHeader + kData, 0);
    unsigned char* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    put_u32(h + 2, kHeader + kData);
    put_u32(h + 10, kHeader);
    put_u32(h + 14, 40);
    put_u32(h + 18, uint32_t(kPrSheetWidth));
    put_u32(h + 22, uint32_t(-kPrSheetHeight));  // negative: rows from the top
    put_u16(h + 26, 1);
    put_u16(h + 28, 32);
    for (size_t i = 0; i < sheet.size(); i++) put_u32(h + kHeader + 4 * i, sheet[i]);  // B, G, R, A
    std::FILE* f = std::fopen(file_name, "wb");
    if (!f) return false;
    const bool whole = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Closing comes first in the test so that the file is closed after a short write too, and an
    // error that shows up only when buffered data is flushed also counts as failure.
    return std::fclose(f) == 0 && whole;
}

void pr_sheet_tick() {
    if (s_sheet_done || !mk_getenv("MK_PRDUMP")) return;
    // Set before writing, so a sheet that cannot be written is not attempted again at every
    // overlay call.
    s_sheet_done = true;
    pr_sheet_write("prdump.bmp");
}

void pad_pictures_reset_for_tests() { s_sheet_done = false; }
