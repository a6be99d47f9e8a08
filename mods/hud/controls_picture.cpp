// The keyboard-and-mouse controls picture: the keyboard layout, the legend of
// each loading picture, and the shapes the picture is made of (rounded
// rectangles with a gradient or a glow, the arrow, the large mouse, pasted
// caps). Lengths are pixels of the picture; pixel centres lie at +0.5.
#include "mods/hud/controls_picture.h"

#include <array>
#include <cmath>
#include <cstring>

#include "input/bindings.h"
#include "mods/hud/key_caps.h"
#include "mods/hud/stroke_font.h"
#include "mods/hud/prompt_family.h"

namespace {

// Paints a keyboard, a mouse and labelled arrows into a caller's pixel buffer, marking the keys
// and buttons that are bound. kb_picture leads: it gathers the bound key codes and mouse bits of
// one variant's legend, clears the buffer, then draws keyboard, mouse and legend in that order,
// each blended over what is already there. Key positions come from a table in key units, built
// once and scaled by the caller's unit. Shapes are cut to the buffer before pixels are touched.
// Caps and labels pass through shared static scratch storage, so only one picture can be drawn at
// a time.
float min_of(float a, float b) { return a < b ? a : b; }
float max_of(float a, float b) { return a > b ? a : b; }
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// --- the keyboard layout -----------------------------------------------------

struct layout_builder {
    std::array<key_record, kKbKeyCount> keys{};
    int n = 0;
    // Appends the next key. The count is not tested here, so build_layout must add no more than
    // kKbKeyCount keys. The third code stays 0, which key_lit never matches.
    void add(const char* label, float x, float y, float w, float h, uint32_t c0, uint32_t c1 = 0) {
        key_record& k = keys[size_t(n++)];
        k = {x, y, w, h, {}, {c0, c1, 0}};
        // The label was zeroed by the assignment above and its last byte is not written, so a long
        // label is cut but stays terminated.
        std::strncpy(k.label, label, sizeof k.label - 1);
    }
};

// Positions and sizes are in key units from the top left of the key area, and codes are Windows
// virtual-key codes. Each row ends at 15 units, the width kb_draw_keyboard assumes; the TAB row,
// for instance, ends with 13.5 + 1.5.
std::array<key_record, kKbKeyCount> build_layout() {
    layout_builder b;
    // Function row, 0.75 units tall, in three groups of four.
    b.add("ESC", 0, 0, 1, 0.75f, 27);
    // Each group starts half a unit further on than plain counting would give: F1 at 2, F5 at 2.5
    // + 4 = 6.5, F9 at 3 + 8 = 11.
    for (int i = 0; i < 12; i++) {
        const char* const fn[12] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
        const float x = (i < 4 ? 2.0f : (i < 8 ? 2.5f : 3.0f)) + float(i);
        b.add(fn[i], x, 0, 1, 0.75f, uint32_t(112 + i));
    }
    b.add("`", 0, 1, 1, 1, 192);
    for (int i = 1; i <= 9; i++) {
        const char digit[2] = {char('0' + i), 0};
        b.add(digit, float(i), 1, 1, 1, uint32_t('0' + i));
    }
    b.add("0", 10, 1, 1, 1, '0');
    b.add("-", 11, 1, 1, 1, 189);
    b.add("=", 12, 1, 1, 1, 187);
    b.add("BACK", 13, 1, 2, 1, 8);
    // A capital letter's character code is also its virtual-key code, so the row string supplies
    // both label and code.
    const auto letters = [&b](const char* row, float x, float y) {
        for (const char* c = row; *c; c++, x += 1.0f) {
            const char l[2] = {*c, 0};
            b.add(l, x, y, 1, 1, uint32_t(uint8_t(*c)));
        }
    };
    b.add("TAB", 0, 2, 1.5f, 1, 9);
    letters("QWERTYUIOP", 1.5f, 2);
    b.add("[", 11.5f, 2, 1, 1, 219);
    b.add("]", 12.5f, 2, 1, 1, 221);
    b.add("\\", 13.5f, 2, 1.5f, 1, 220);
    b.add("CAPS", 0, 3, 1.75f, 1, 20);
    letters("ASDFGHJKL", 1.75f, 3);
    b.add(";", 10.75f, 3, 1, 1, 186);
    b.add("'", 11.75f, 3, 1, 1, 222);
    b.add("ENTER", 12.75f, 3, 2.25f, 1, 13);
    // Sided keys carry the general code and their own. A binding to 16 lights both SHIFT keys, one
    // to 160 only the left.
    b.add("SHIFT", 0, 4, 2.25f, 1, 16, 160);
    letters("ZXCVBNM", 2.25f, 4);
    b.add(",", 9.25f, 4, 1, 1, 188);
    b.add(".", 10.25f, 4, 1, 1, 190);
    b.add("/", 11.25f, 4, 1, 1, 191);
    b.add("SHIFT", 12.25f, 4, 2.75f, 1, 16, 161);
    b.add("CTRL", 0, 5, 1.5f, 1, 17, 162);
    b.add("ALT", 1.5f, 5, 1.5f, 1, 18, 164);
    // The space bar has an empty label, which draw_label skips.
    b.add("", 3, 5, 9, 1, 32);
    b.add("ALT", 12, 5, 1.5f, 1, 18, 165);
    b.add("CTRL", 13.5f, 5, 1.5f, 1, 17, 163);
    return b.keys;
}

// --- the legends ---------------------------------------------------------------

struct legend_entry {
    // The position is the tip of the arrow, at the place on the loading picture it points to; size
    // is the side of a cap in pixels.
    int32_t action;
    float x, y;
    int32_t size;
};
constexpr legend_entry kLegend0[] = {{2, 389, 38.5f, 26}};
constexpr legend_entry kLegend1[] = {
    {7, 389, 55.5f, 26},  {2, 389, 87.5f, 26},  {3, 389, 120.5f, 26}, {1, 389, 153.5f, 26},
    {4, 389, 183.5f, 26}, {0, 389, 216.5f, 26}, {6, 141, 56, 26},     {8, 182, 243.5f, 22},
};
constexpr legend_entry kLegend2[] = {{3, 389, 58.5f, 26}, {0, 389, 104.5f, 26}};

// x0 and y0 are the top left of the key area and unit the pixels per key unit; the mouse is given
// by its centre and its height.
struct variant_place {
    const legend_entry* legend;
    int entries;
    float x0, y0, unit;
    float mouse_x, mouse_y, mouse_size;
};
// At unit 15 the keys span 15 * 15 = 225 pixels, from x 36 to 261. Variant 1 uses 14 and spans 24
// to 234.
constexpr variant_place kPlaces[3] = {
    {kLegend0, 1, 36, 118, 15, 302, 163, 88},
    {kLegend1, 8, 24, 112, 14, 268, 154, 80},
    {kLegend2, 2, 36, 118, 15, 302, 163, 88},
};

constexpr int kLegendMax = 40;  // a legend cap is at most 40 x 40
constexpr int kMoveCap = 15;
// Legend keys stop at 40 so that 8 entries of the list stay free for the movement keys added after
// them.
constexpr int kLitFromLegend = 40, kLitMax = 48;
constexpr int kLabelSegments = 96;

// Scratch pictures of one legend cap and one movement cap, and the label list.
uint32_t s_legend_buf[kLegendMax * kLegendMax];  // not per player: render thread only
uint32_t s_move_buf[kMoveCap * kMoveCap];        // not per player: render thread only
stroke_list s_label_list;                        // not per player: render thread only

// The pixel range [first, end) of a span clipped to a picture side.
struct span {
    int first, end;
};
// Returns {0, 0} for a span wholly outside, so the callers' loops do not run. A span from -3 to 5
// becomes [0, 5). The ends are truncated, so callers round outwards first.
span clip_span(float from, float to, uint32_t size) {
    const float lo = max_of(from, 0.0f), hi = min_of(to, float(size));
    if (!(hi > lo)) return {0, 0};
    return {int(lo), int(hi)};
}

// Does no bounds check: col and row must already be clipped.
uint32_t* pixel_at(uint32_t* pixels, uint32_t width, int col, int row) {
    return pixels + size_t(row) * size_t(width) + size_t(col);
}

uint32_t channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

// a + t (b - a) per channel, rounded to nearest.
uint32_t mix(uint32_t a, uint32_t b, float t) {
    // The loop covers only the three colour channels, so the top byte of the result is 0. t must
    // lie in 0 to 1 for each channel to stay within its bits.
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const float ca = float(channel(a, shift)), cb = float(channel(b, shift));
        out |= uint32_t(std::lround(ca + t * (cb - ca))) << shift;
    }
    return out;
}

uint32_t rounded_rgb(float r, float g, float b) {
    return pr_rgb(uint32_t(std::lround(r)), uint32_t(std::lround(g)), uint32_t(std::lround(b)));
}

float segment_dist(float x, float y, const stroke_segment& s) {
    return std::sqrt(pr_segment_dist2(x, y, s.x0, s.y0, s.x1, s.y1));
}

// One key's label: one sample per pixel, coverage from the distance to the
// nearest stroke.
void draw_label(uint32_t* pixels, uint32_t w, uint32_t h, const key_record& key, float x0, float y0, float u,
                uint32_t ink) {
    if (!key.label[0]) return;
    const kb_label_place place = kb_label_layout(key, x0, y0, u);
    stroke_list& t = s_label_list;
    stroke_reset(t, 0.0f);
    pr_text_add(t, key.label, place.x, place.y, place.scale);
    if (t.count > kLabelSegments) t.count = kLabelSegments;  // a longer label is cut short
    if (t.count == 0) return;
    // Strokes thicken with the text but never drop below 0.85 pixels, which keeps small labels
    // readable.
    const float sw = max_of(0.9f * place.scale, 0.85f);
    float bx0 = t.seg[0].x0, bx1 = bx0, by0 = t.seg[0].y0, by1 = by0;
    for (int i = 0; i < t.count; i++) {
        const stroke_segment& s = t.seg[i];
        bx0 = min_of(bx0, min_of(s.x0, s.x1));
        bx1 = max_of(bx1, max_of(s.x0, s.x1));
        by0 = min_of(by0, min_of(s.y0, s.y1));
        by1 = max_of(by1, max_of(s.y0, s.y1));
    }
    // Coverage ends half a stroke width plus half a pixel from a stroke's centre line, so this
    // margin encloses every pixel the label can touch.
    const float grow = sw + 1.0f;
    const span cols = clip_span(std::floor(bx0 - grow), std::ceil(bx1 + grow), w);
    const span rows = clip_span(std::floor(by0 - grow), std::ceil(by1 + grow), h);
    for (int row = rows.first; row < rows.end; row++)
        for (int col = cols.first; col < cols.end; col++) {
            const float px = float(col) + 0.5f, py = float(row) + 0.5f;
            float d = segment_dist(px, py, t.seg[0]);
            for (int i = 1; i < t.count; i++) d = min_of(d, segment_dist(px, py, t.seg[i]));
            // A one-pixel ramp across the stroke's edge. For a width of 1.28 it is full up to a
            // distance of 0.14 and gone at 1.14.
            pr_blend(*pixel_at(pixels, w, col, row), ink, clamp01(0.5f + sw / 2.0f - d));
        }
}

// Unused code slots hold 0, so a zero in the list must be passed over or it would match every key
// with a free slot.
bool key_lit(const key_record& key, const uint32_t* keys, int n) {
    for (int i = 0; i < n; i++)
        if (keys[i] != 0 && (keys[i] == key.codes[0] || keys[i] == key.codes[1] || keys[i] == key.codes[2]))
            return true;
    return false;
}

// Coverage of the 4 x 4 sub-samples of pixel (col, row) for which
// inside(sx, sy) holds, (sx, sy) in picture pixels.
template <class Inside>
float pixel_coverage(int col, int row, const Inside& inside) {
    int n = 0;
    for (float oy : kPrSubSamples)
        for (float ox : kPrSubSamples)
            if (inside(float(col) + ox, float(row) + oy)) n++;
    return float(n) * kPrSampleWeight;
}

// Draws the cap in the shared scratch picture and pastes it at once, since the next cap overwrites
// it. s may not exceed kLegendMax.
void paste_keycap(uint32_t* pixels, uint32_t w, uint32_t h, uint32_t code, int s, int x, int y) {
    pr_keycap(s_legend_buf, s, s, code);
    kb_paste(pixels, w, h, s_legend_buf, s, x, y);
}

// The position of the lowest set bit, or -1 for none; the caller asks only when flags is nonzero.
int lowest_bit(uint32_t flags) {
    for (int b = 0; b < 32; b++)
        if (flags & (1u << b)) return b;
    return -1;
}

// One legend entry: its caps (or the mouse and a cap) right-aligned left of
// the place, and the arrow pointing at it.
void draw_legend_entry(uint32_t* pixels, uint32_t w, uint32_t h, const legend_entry& e) {
    // t is where the arrow's tail starts, and the caps end 3 pixels before it. For a tip at 389,
    // 38.5 and size 26: t = 361, right = 358, col = 332, row = 25.
    const float off = e.x > 300.0f ? 28.0f : (e.action == 6 ? 29.0f : 27.0f);
    const float t = e.x - off, right = t - 3.0f;
    const int s = e.size < kLegendMax ? e.size : kLegendMax;
    const int row = int(e.y - float(s) / 2.0f);
    const int col = int(right - float(s));
    uint32_t keys[3] = {0, 0, 0}, flags = 0;
    int n = kb_bound(e.action, keys, &flags);
    if (e.action == 8 && n >= 2) {  // Start shows one key: Escape when it is one
        const uint32_t shown = (keys[0] == 27 || keys[1] == 27 || (n > 2 && keys[2] == 27)) ? 27 : keys[0];
        keys[0] = shown;
        n = 1;
    }
    bool pasted = true;
    if (flags != 0) {
        // The mouse takes the place next to the arrow and shows only the lowest bound button; a
        // key bound as well goes one cap and 4 pixels further left.
        pr_mouse(s_legend_buf, s, s, lowest_bit(flags));
        kb_paste(pixels, w, h, s_legend_buf, s, col, row);
        if (n > 0) paste_keycap(pixels, w, h, keys[0], s, col - (s + 4), row);
    } else if (n >= 2) {
        // The second key goes nearest the arrow so that the pair reads in binding order. A third
        // code is not drawn.
        paste_keycap(pixels, w, h, keys[1], s, col, row);
        paste_keycap(pixels, w, h, keys[0], s, col - (s + 4), row);
    } else if (n == 1) {
        paste_keycap(pixels, w, h, keys[0], s, col, row);
    } else {
        pasted = false;
    }
    // With nothing pasted the arrow starts 3 pixels earlier, at the edge where the caps would have
    // ended.
    kb_arrow(pixels, w, h, pasted ? t : right, e.x, e.y);
}

// Variant 1's movement keys as an inverted T of small caps, and their arrow.
void draw_move_keys(uint32_t* pixels, uint32_t w, uint32_t h) {
    struct place {
        int action, x, y;
    };
    // Neighbouring caps are 16 pixels apart, the 15 of a cap and one of gap.
    constexpr place kMoves[4] = {{ACT_MOVE_UP, 85, 246}, {ACT_MOVE_LEFT, 69, 262}, {ACT_MOVE_DOWN, 85, 262},
                                 {ACT_MOVE_RIGHT, 101, 262}};
    for (const place& m : kMoves) {
        // The first binding wins, the second fills in when it is empty, and a direction with
        // neither leaves its place blank.
        uint32_t code = xbox_BindKey(m.action, 0);
        if (code == 0) code = xbox_BindKey(m.action, 1);
        if (code == 0) continue;
        pr_keycap(s_move_buf, kMoveCap, kMoveCap, code);
        kb_paste(pixels, w, h, s_move_buf, kMoveCap, m.x, m.y);
    }
    kb_arrow(pixels, w, h, 120.0f, 157.0f, 265.5f);
}

}  // namespace

const key_record* kb_keys() {
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid.
    static const std::array<key_record, kKbKeyCount> keys = build_layout();  // not per player: constant
    return keys.data();
}

kb_label_place kb_label_layout(const key_record& key, float x0, float y0, float u) {
    const size_t n = std::strlen(key.label);
    // A character advances 5.2 font units and the last one drops its 1.2 of spacing: "ESC" is 3 *
    // 5.2 - 1.2 = 14.4 wide.
    const float units = n ? float(n) * 5.2f - 1.2f : 0.0f;
    float s = (key.height < 1.0f ? 0.075f : 0.095f) * u;
    const float available = (key.width - 0.36f) * u;
    // Shrinks a label that would pass the key's side margins. "BACK" needs 19.6 * 0.095 = 1.862
    // units where 1.64 are free, so its scale falls to about 0.084 u. An empty label has width 0
    // and never reaches the division.
    if (s * units > available) s = available / units;
    const float width = s * units;
    const float cx = x0 + (key.x + key.width / 2.0f) * u, cy = y0 + (key.y + key.height / 2.0f) * u;
    return {s, width, cx - width / 2.0f, cy - 0.05f * u - 3.0f * s};
}

// Works from each pixel's signed distance to the outline, negative inside. Without glow it fills
// the shape, blending from a at the top to b at the bottom; with glow it paints only a ring
// outside, in colour a, and b goes unused. A glowing key therefore takes two calls.
void kb_rrect(uint32_t* pixels, uint32_t w, uint32_t h, float x0, float y0, float x1, float y1, float r,
              uint32_t a, uint32_t b, float opacity, float glow) {
    const float g = glow > 0.0f ? glow : 0.0f;
    const span cols = clip_span(std::floor(x0 - g) - 1.0f, std::ceil(x1 + g) + 1.0f, w);
    const span rows = clip_span(std::floor(y0 - g) - 1.0f, std::ceil(y1 + g) + 1.0f, h);
    const float cx = (x0 + x1) / 2.0f, cy = (y0 + y1) / 2.0f;
    // Half the size of the inner rectangle left when the corner radius is taken off each side.
    const float hx = (x1 - x0) / 2.0f - r, hy = (y1 - y0) / 2.0f - r;
    for (int row = rows.first; row < rows.end; row++) {
        const float py = float(row) + 0.5f;
        const float qy = std::fabs(py - cy) - hy;
        uint32_t colour = a;
        // The comparison avoids dividing by zero for a shape without height.
        if (g == 0.0f) colour = mix(a, b, y1 != y0 ? clamp01((py - y0) / (y1 - y0)) : 0.0f);
        for (int col = cols.first; col < cols.end; col++) {
            const float qx = std::fabs(float(col) + 0.5f - cx) - hx;
            const float ox = max_of(qx, 0.0f), oy = max_of(qy, 0.0f);
            // The root measures points beyond the inner rectangle, the min term points within it.
            // For half sizes of 10 and r = 4, a point 13 right of the centre gives 7 - 4 = 3, and
            // the centre gives -6 - 4 = -10.
            const float d = std::sqrt(ox * ox + oy * oy) + min_of(max_of(qx, qy), 0.0f) - r;
            float c = 0.0f;
            if (g > 0.0f) {
                // Strongest at the outline and zero at distance g. Nothing is added inside, where
                // the fill belongs.
                if (d > 0.0f && d < g) c = opacity * std::pow(1.0f - d / g, 1.66f);
            } else {
                // A soft edge one pixel wide: a pixel centre exactly on the outline gets half the
                // opacity.
                c = opacity * clamp01(0.5f - d);
            }
            pr_blend(*pixel_at(pixels, w, col, row), colour, c);
        }
    }
}

void kb_arrow(uint32_t* pixels, uint32_t w, uint32_t h, float x0, float xt, float y) {
    const uint32_t gold = pr_rgb(240, 210, 58);
    // The head takes the last 17 pixels. The shaft is drawn only if it starts before them, and
    // runs 2 pixels into the head so that no gap shows.
    if (xt - 17.0f > x0) {
        const stroke_segment shaft{x0, y, xt - 15.0f, y, 0.0f};
        const span cols = clip_span(std::floor(x0) - 2.0f, std::ceil(xt - 15.0f) + 2.0f, w);
        const span rows = clip_span(std::floor(y - 2.2f - 1.0f), std::ceil(y + 2.2f + 1.0f), h);
        for (int row = rows.first; row < rows.end; row++)
            for (int col = cols.first; col < cols.end; col++) {
                const float d = segment_dist(float(col) + 0.5f, float(row) + 0.5f, shaft);
                // Full strength within 0.6 pixels of the centre line, fading out at 1.6.
                pr_blend(*pixel_at(pixels, w, col, row), gold, clamp01(1.6f - d));
            }
    }
    const float base = xt - 17.0f;
    const span cols = clip_span(float(int(xt - 19.0f)), float(int(xt)) + 2.0f, w);
    const span rows = clip_span(float(int(y - 6.0f)), float(int(y + 6.0f)) + 1.0f, h);
    const auto in_head = [&](float sx, float sy) {
        // g runs from 0 at the base to 1 at the tip while the half height falls from 4.3 to 0;
        // halfway along it is 2.15.
        const float g = (sx - base) / 17.0f;
        return g >= 0.0f && g <= 1.0f && std::fabs(sy - y) <= (1.0f - g) * 4.3f;
    };
    for (int row = rows.first; row < rows.end; row++)
        for (int col = cols.first; col < cols.end; col++)
            pr_blend(*pixel_at(pixels, w, col, row), gold, pixel_coverage(col, row, in_head));
}

// d is the full height, and k, half of it, is the unit of the mouse's own coordinates, with the
// centre at 0. The bits of flags light the left button (1), the right (2), the wheel (4) and two
// side buttons (8 and 16).
void kb_draw_mouse(uint32_t* pixels, uint32_t w, uint32_t h, float cx, float cy, float d, uint32_t flags) {
    const float k = d / 2.0f;
    // Also turns away NaN; k is a divisor throughout.
    if (!(k > 0.0f)) return;
    // The margin leaves room for the glow, whose width q is 10.5 pixels at the size of 88.
    const float reach = k + 14.0f;
    const span cols = clip_span(std::floor(cx - reach), std::ceil(cx + reach), w);
    const span rows = clip_span(std::floor(cy - reach), std::ceil(cy + reach), h);
    // m and l are the half axes of the ellipse the glow follows, o its shift upwards and q the
    // glow's width.
    const float m = 0.5332f * k, l = 0.792f * k, o = 0.06f * k, q = 0.119f * d;
    const uint32_t grey_wheel = pr_rgb(36, 37, 42), seam = pr_rgb(26, 27, 31);
    for (int row = rows.first; row < rows.end; row++) {
        const float py = float(row) + 0.5f;
        if (std::fabs(py - cy) > reach) continue;
        // 0 at the top of the mouse and 2 at the bottom. The button gradients depend on the row
        // alone, so they are worked out once per row.
        const float wy = (py - cy) / k + 1.0f;
        const float h0 = clamp01(wy * 0.5f), h1 = clamp01(wy * 0.6f);
        const uint32_t bound = rounded_rgb(255.0f - 22.0f * h0, 215.0f - 46.0f * h0, 102.0f - 56.0f * h0);
        const uint32_t unbound = rounded_rgb(99.0f - 29.0f * h1, 101.0f - 29.0f * h1, 108.0f - 30.0f * h1);
        for (int col = cols.first; col < cols.end; col++) {
            const float px = float(col) + 0.5f;
            if (std::fabs(px - cx) > reach) continue;
            uint32_t& pixel = *pixel_at(pixels, w, col, row);
            const float dx = px - cx, dy = py - cy;
            // An approximate distance from the ellipse: the relative radius less 1, scaled by the
            // shorter half axis. It is zero on the ellipse.
            const float e = (std::sqrt((dx / m) * (dx / m) + ((dy + o) / l) * ((dy + o) / l)) - 1.0f) * min_of(m, l);
            // Painted before the body, which then covers the part of the glow that reaches under
            // it.
            if (e > 0.0f && e < q) pr_blend(pixel, pr_rgb(190, 142, 46), 0.55f * std::pow(1.0f - e / q, 1.66f));
            // The sub-samples in mouse units, and which of them lie on the body.
            float us[16], ts[16];
            bool on[16];
            int inside = 0;
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 4; i++) {
                    const int at = j * 4 + i;
                    us[at] = (float(col) + kPrSubSamples[i] - cx) / k;
                    ts[at] = (float(row) + kPrSubSamples[j] - cy) / k;
                    on[at] = pr_mouse_in_face(us[at], ts[at]);
                    inside += on[at] ? 1 : 0;
                }
            if (inside == 0) continue;
            // Shades the body darker towards the bottom and slightly lighter towards the right.
            const float v = clamp01(((py - cy) / k + 1.0f) / 2.0f - 0.1f * dx / k);
            pr_blend(pixel, rounded_rgb(88.0f - 46.0f * v, 90.0f - 47.0f * v, 97.0f - 49.0f * v),
                     float(inside) * kPrSampleWeight);
            // Paints a region of the body in one colour. Only samples that lie on the body count,
            // so simple rectangular regions end at the curved outline. Each layer covers the ones
            // before it.
            const auto layer = [&](uint32_t colour, float weight, auto region) {
                int n = 0;
                for (int at = 0; at < 16; at++)
                    if (on[at] && region(us[at], ts[at])) n++;
                pr_blend(pixel, colour, float(n) * kPrSampleWeight * weight);
            };
            layer(flags & 1 ? bound : unbound, 1.0f, [](float u, float t) { return u < -0.045f && t < -0.12f; });
            layer(flags & 2 ? bound : unbound, 1.0f, [](float u, float t) { return u > 0.045f && t < -0.12f; });
            // An unbound wheel is still drawn, in dark grey, whereas the side buttons below appear
            // only when bound.
            layer(flags & 4 ? bound : grey_wheel, 1.0f,
                  [](float u, float t) { return std::fabs(u) <= 0.055f && t > -0.6f && t < -0.27f; });
            if (flags & 8) layer(bound, 1.0f, [](float u, float t) { return u < -0.3f && t > 0.0f && t < 0.22f; });
            if (flags & 16) layer(bound, 1.0f, [](float u, float t) { return u < -0.3f && t > 0.26f && t < 0.48f; });
            // The seams come last so that they stay visible over lit buttons: one between the
            // buttons, one across beneath them.
            layer(seam, 0.9f, [](float u, float t) {
                return (std::fabs(u) < 0.03f && t < -0.12f) || std::fabs(t + 0.14f) < 0.03f;
            });
        }
    }
}

void kb_paste(uint32_t* pixels, uint32_t w, uint32_t h, const uint32_t* source, int n, int x, int y) {
    if (n < 1) return;
    for (int j = 0; j < n; j++) {
        const uint32_t row = uint32_t(y) + uint32_t(j);  // negative positions wrap past the picture
        if (row >= h) continue;
        for (int i = 0; i < n; i++) {
            const uint32_t col = uint32_t(x) + uint32_t(i);
            const uint32_t s = source[size_t(j) * size_t(n) + size_t(i)];
            // The column test also drops negative positions, which wrapped to large values like
            // the rows.
            if (col >= w || (s >> 24) == 0) continue;
            // The source's alpha is the blend weight, so soft cap edges mix with what lies below.
            pr_blend(*pixel_at(pixels, w, int(col), int(row)), s & 0xFFFFFF, float(s >> 24) / 255.0f);
        }
    }
}

void kb_draw_keyboard(uint32_t* pixels, uint32_t w, uint32_t h, float x0, float y0, float u, const uint32_t* keys,
                      int n) {
    // The key area is 15 units wide and 6 high, which must agree with build_layout.
    const float x1 = x0 + 15.0f * u, y1 = y0 + 6.0f * u;
    const float grow = 0.42f * u;
    // The board is built from the back: the outer glow, the rim, a plate inset by 1.2 pixels that
    // leaves the rim showing, then the dark well under the keys.
    kb_rrect(pixels, w, h, x0 - grow, y0 - grow, x1 + grow, y1 + grow, 0.55f * u, 0xBE8E2E, 0xBE8E2E, 0.55f,
             0.85f * u);
    kb_rrect(pixels, w, h, x0 - grow, y0 - grow, x1 + grow, y1 + grow, 0.55f * u, 0x575960, 0x2B2C31, 1.0f, 0.0f);
    kb_rrect(pixels, w, h, x0 - grow + 1.2f, y0 - grow + 1.2f, x1 + grow - 1.2f, y1 + grow - 1.2f, 0.5f * u,
             0x45474D, 0x2F3035, 1.0f, 0.0f);
    const float well = 0.08f * u;
    kb_rrect(pixels, w, h, x0 - well, y0 - well, x1 + well, y1 + well, 0.2f * u, 0x16171A, 0x1C1D21, 1.0f, 0.0f);
    const key_record* layout = kb_keys();
    for (int i = 0; i < kKbKeyCount; i++) {
        const key_record& k = layout[i];
        // Each key gives up 0.05 units a side, so neighbours stand 0.1 apart, or 1.5 pixels at
        // unit 15.
        const float kx0 = x0 + (k.x + 0.05f) * u, kx1 = x0 + (k.x + k.width - 0.05f) * u;
        const float ky0 = y0 + (k.y + 0.05f) * u, ky1 = y0 + (k.y + k.height - 0.05f) * u;
        const bool lit = key_lit(k, keys, n);
        // The glow reaches past the gap onto neighbouring keys; those later in the table are
        // painted over it.
        if (lit) kb_rrect(pixels, w, h, kx0, ky0, kx1, ky1, 0.16f * u, 0xF2B233, 0xF2B233, 0.9f, 0.55f * u);
        kb_rrect(pixels, w, h, kx0, ky0, kx1, ky1, 0.16f * u, lit ? 0xA8771C : 0x26272B, lit ? 0x7A5310 : 0x1D1E22,
                 1.0f, 0.0f);
        // The top face is inset more at the bottom than at the top, so the darker base shows as
        // the key's front edge.
        kb_rrect(pixels, w, h, kx0 + 0.09f * u, ky0 + 0.05f * u, kx1 - 0.09f * u, ky1 - 0.15f * u, 0.12f * u,
                 lit ? 0xFFD766 : 0x46484E, lit ? 0xE9A92E : 0x35363C, 1.0f, 0.0f);
        draw_label(pixels, w, h, k, x0, y0, u, lit ? 0x2A1C04 : 0xB9BBC2);
    }
}

void kb_picture(uint32_t* pixels, uint32_t w, uint32_t h, int variant) {
    // Any variant other than 0 or 1 is drawn as 2, which keeps the index within kPlaces.
    const int v = variant == 0 || variant == 1 ? variant : 2;
    const variant_place& place = kPlaces[v];
    uint32_t lit[kLitMax];
    int n = 0;
    uint32_t flags = 0;
    for (int i = 0; i < place.entries; i++) {
        uint32_t keys[3] = {0, 0, 0}, f = 0;
        const int k = kb_bound(place.legend[i].action, keys, &f);
        // Stops at the legend's share of the list; further codes are dropped and their keys stay
        // unlit.
        for (int j = 0; j < k && n < kLitFromLegend; j++) lit[n++] = keys[j];
        // Buttons add up over the entries, so one mouse shows all of them.
        flags |= f;
    }
    if (v == 1)
        for (int action = ACT_MOVE_UP; action <= ACT_MOVE_RIGHT; action++) {
            const uint32_t code = xbox_BindKey(action, 0);
            if (code != 0 && n < kLitMax) lit[n++] = code;
        }
    // Every shape blends into the buffer, so old contents would show through unless it is cleared
    // first.
    for (size_t i = 0, all = size_t(w) * size_t(h); i < all; i++) pixels[i] = 0;
    kb_draw_keyboard(pixels, w, h, place.x0, place.y0, place.unit, lit, n);
    kb_draw_mouse(pixels, w, h, place.mouse_x, place.mouse_y, place.mouse_size, flags);
    // Drawn after the keyboard and the mouse so that caps and arrows lie on top where they
    // overlap.
    for (int i = 0; i < place.entries; i++) draw_legend_entry(pixels, w, h, place.legend[i]);
    if (v == 1) draw_move_keys(pixels, w, h);
}
