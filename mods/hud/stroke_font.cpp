// The stroke font: the glyph table as polyline strings, their parsing into
// segments, the two layout operations, the rounded key with a word and the
// strokes of the "R2" label.
#include "mods/hud/stroke_font.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kAdvance = 5.2f;  // pen advance per character, in glyph units
constexpr const char* kBox = "1,1 3,1 3,5 1,5 1,1";
constexpr const char* kMenuSymbol = "0.4,1.6 3.6,1.6|0.4,3 3.6,3|0.4,4.4 3.6,4.4";
constexpr const char* kViewSymbol = "0.2,2 2.6,2 2.6,5 0.2,5 0.2,2|1.4,2 1.4,1 3.8,1 3.8,4 2.6,4";

struct glyph {
    uint8_t code;
    const char* path;
};
constexpr glyph kGlyphs[] = {
    {1, "2,6 2,0.2|0.4,1.8 2,0.2 3.6,1.8"},
    {2, "2,0 2,5.8|0.4,4.2 2,5.8 3.6,4.2"},
    {3, "4,3 0.2,3|1.8,1.4 0.2,3 1.8,4.6"},
    {4, "0,3 3.8,3|2.2,1.4 3.8,3 2.2,4.6"},
    {39, "2,0 2,1.8"},
    {42, "2,1.4 2,4.6|0.6,2.2 3.4,3.8|3.4,2.2 0.6,3.8"},
    {43, "0.6,3 3.4,3|2,1.6 2,4.4"},
    {44, "2.2,5 1.4,6.6"},
    {45, "0.8,3 3.2,3"},
    {46, "1.8,5.7 2.2,5.7"},
    {47, "3.4,0 0.6,6"},
    {48, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|3.6,1 0.4,5"},
    {49, "0.8,1.2 2,0 2,6|0.8,6 3.2,6"},
    {50, "0,1 1,0 3,0 4,1 4,2.2 0,6 4,6"},
    {51, "0,1 1,0 3,0 4,1 4,2 3,3 1.4,3|3,3 4,4 4,5 3,6 1,6 0,5"},
    {52, "3,6 3,0 0,4.2 4,4.2"},
    {53, "4,0 0.4,0 0,3 3,2.6 4,3.6 4,5 3,6 1,6 0,5"},
    {54, "3.6,0.4 2.6,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 1,3 0,4"},
    {55, "0,0 4,0 1.4,6"},
    {56, "1,3 0,2 0,1 1,0 3,0 4,1 4,2 3,3 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
    {57, "4,2 3,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 1.4,6 0.4,5.6"},
    {59, "2,1.8 2,2.2|2.2,5 1.4,6.6"},
    {61, "0.6,2 3.4,2|0.6,4 3.4,4"},
    {65, "0,6 0,2 2,0 4,2 4,6|0,3.6 4,3.6"},
    {66, "0,3 3,3 4,4 4,5 3,6 0,6 0,0 3,0 4,1 4,2 3,3"},
    {67, "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
    {68, "0,0 0,6 2.4,6 4,4.4 4,1.6 2.4,0 0,0"},
    {69, "4,0 0,0 0,6 4,6|0,3 3,3"},
    {70, "4,0 0,0 0,6|0,3 3,3"},
    {71, "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3.4 2.4,3.4"},
    {72, "0,0 0,6|4,0 4,6|0,3 4,3"},
    {73, "1,0 3,0|2,0 2,6|1,6 3,6"},
    {74, "4,0 4,5 3,6 1,6 0,5"},
    {75, "0,0 0,6|4,0 0,4|1.3,3.1 4,6"},
    {76, "0,0 0,6 4,6"},
    {77, "0,6 0,0 2,3.2 4,0 4,6"},
    {78, "0,6 0,0 4,6 4,0"},
    {79, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
    {80, "0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
    {81, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2.4,4.4 4,6.2"},
    {82, "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6"},
    {83, "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
    {84, "0,0 4,0|2,0 2,6"},
    {85, "0,0 0,5 1,6 3,6 4,5 4,0"},
    {86, "0,0 2,6 4,0"},
    {87, "0,0 1,6 2,2.6 3,6 4,0"},
    {88, "0,0 4,6|4,0 0,6"},
    {89, "0,0 2,3 4,0|2,3 2,6"},
    {90, "0,0 4,0 0,6 4,6"},
    {91, "3,0 1.4,0 1.4,6 3,6"},
    {92, "0.6,0 3.4,6"},
    {93, "1,0 2.6,0 2.6,6 1,6"},
    {96, "1.4,0 2.6,1.4"},
};

// The polyline string of a code (every code not in the table: the box).
const char* glyph_path(uint8_t code) {
    for (const glyph& g : kGlyphs)
        if (g.code == code) return g.path;
    return kBox;
}

// One number in the form of "%f" as the table writes them: an optional
// sign, digits, an optional fraction. False (nothing read) when no digit
// follows. The value is the exact quotient of two integers, so it rounds
// as a decimal read into a float does.
bool read_number(const char*& p, float& out) {
    const char* q = p;
    bool negative = false;
    if (*q == '-' || *q == '+') negative = *q++ == '-';
    long long digits = 0, scale = 1;
    bool any = false;
    while (*q >= '0' && *q <= '9') {
        if (digits < 100000000) digits = digits * 10 + (*q - '0');
        q++;
        any = true;
    }
    if (*q == '.') {
        q++;
        while (*q >= '0' && *q <= '9') {
            if (scale < 100000000) {
                digits = digits * 10 + (*q - '0');
                scale *= 10;
            }
            q++;
            any = true;
        }
    }
    if (!any) return false;
    out = float(digits) / float(scale);
    if (negative) out = -out;
    p = q;
    return true;
}

// "%f,%f": the two coordinates of a point; false when either is missing.
bool read_point(const char*& p, float& gx, float& gy) {
    const char* q = p;
    if (!read_number(q, gx) || *q != ',') return false;
    q++;
    while (*q == ' ') q++;  // as "%f" skips blanks
    if (!read_number(q, gy)) return false;
    p = q;
    return true;
}

void add_segment(stroke_list& list, float x0, float y0, float x1, float y1, float reach) {
    if (list.count > kStrokeMax - 1) return;  // surplus dropped silently
    list.seg[list.count++] = {x0, y0, x1, y1, reach};
}

// Parses one glyph string into segments, each point (gx, gy) placed at
// (gx * scale + dx, gy * scale + dy). A malformed point ends the glyph.
void add_glyph(stroke_list& list, const char* path, float dx, float dy, float scale, float reach) {
    bool pen_up = true;
    float px = 0.0f, py = 0.0f;
    const char* p = path;
    for (;;) {
        while (*p == ' ') p++;
        if (!*p) return;
        if (*p == '|') {
            pen_up = true;
            p++;
            continue;
        }
        float gx = 0.0f, gy = 0.0f;
        if (!read_point(p, gx, gy)) return;
        const float x = gx * scale + dx, y = gy * scale + dy;
        if (!pen_up) add_segment(list, px, py, x, y, reach);
        pen_up = false;
        px = x;
        py = y;
    }
}

float max_of(float a, float b) { return a > b ? a : b; }
float min_of(float a, float b) { return a < b ? a : b; }

// Width of a text of n characters in glyph units.
float text_units(size_t n) { return n ? float(n) * kAdvance - 1.2f : 0.0f; }

stroke_list s_keytxt_list;  // not per player: one drawing at a time on the render thread

// Distance to a circle's outline.
float ring_dist(float x, float y, float cx, float cy, float r) {
    const float dx = x - cx, dy = y - cy;
    const float d = std::sqrt(dx * dx + dy * dy) - r;
    return d < 0.0f ? -d : d;
}

}  // namespace

void pr_text_add(stroke_list& list, const char* text, float x, float y, float scale) {
    const float reach = max_of(0.82f * scale, list.min_reach);
    for (const char* p = text; *p; p++) {
        const uint8_t code = uint8_t(*p);
        if (code != 32) add_glyph(list, glyph_path(code), x, y, scale, reach);
        x += kAdvance * scale;
    }
}

void pr_text_fit(stroke_list& list, const char* text, float max_width, float height) {
    const float s = height / 6.0f;
    const float w = text_units(std::strlen(text)) * s;
    const float e = max_width < w ? s * max_width / w : s;
    if (text[0] == kGlyphMenu || text[0] == kGlyphView) {
        const char* path = text[0] == kGlyphMenu ? kMenuSymbol : kViewSymbol;
        add_glyph(list, path, -2.0f * e, -3.0f * e, e, max_of(0.36f * e, list.min_reach));
        return;
    }
    pr_text_add(list, text, -0.5f * min_of(max_width, w), -3.0f * e, e);
}

int pr_glyphs(float x, float y) {
    constexpr float r2 = 0.085f * 0.085f;
    constexpr float half = 0.085f;
    const auto on = [&](float x0, float y0, float x1, float y1) {
        return pr_segment_dist2(x, y, x0, y0, x1, y1) <= r2;
    };
    // R: stem, top bar, middle bar, the bowl's right half, the leg.
    if (on(-0.62f, -0.42f, -0.62f, 0.42f) || on(-0.62f, -0.42f, -0.32f, -0.42f) || on(-0.62f, 0.0f, -0.32f, 0.0f))
        return 1;
    if (x >= -0.32f && ring_dist(x, y, -0.32f, -0.21f, 0.21f) <= half) return 1;
    if (on(-0.42f, 0.0f, -0.18f, 0.42f)) return 1;
    // 2: the arc (its lower left left open), the diagonal, the base.
    if ((x - 0.36f >= 0.1f || y + 0.17f <= 0.02f) && ring_dist(x, y, 0.36f, -0.17f, 0.23f) <= half) return 1;
    if (on(0.54f, -0.06f, 0.12f, 0.42f) || on(0.12f, 0.42f, 0.62f, 0.42f)) return 1;
    return 0;
}

void pr_keytxt(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t outer_colour, uint32_t inner_colour,
               const char* text, uint32_t ink_colour) {
    stroke_list& t = s_keytxt_list;
    stroke_reset(t, width < 33 ? 0.05f : 0.035f);
    pr_text_fit(t, text, 1.25f, std::strlen(text) < 3 ? 0.8f : 0.56f);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return;
    const pr_picture p{pixels, int32_t(width), int32_t(height)};
    pr_clear(p);
    pr_layer(p, outer_colour, [](float x, float y) { return pr_in_rounded_square(x, y, 0.58f, 0.86f, 0.0784f); });
    pr_layer(p, inner_colour, [](float x, float y) { return pr_in_rounded_square(x, y, 0.46f, 0.74f, 0.0784f); });
    pr_layer(p, ink_colour, [](float x, float y) { return stroke_hit(s_keytxt_list, x, y); });
}

const stroke_list& pr_keytxt_strokes() { return s_keytxt_list; }
