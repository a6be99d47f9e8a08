// Key caps and mouse buttons for keyboard-and-mouse prompts: the key-name
// table with its fallbacks, the cap's label layout, and the two pictures.
#include "mods/hud/key_caps.h"

#include <cstdio>
#include <cstring>

#include "mods/hud/stroke_font.h"

namespace {

// One key's label. An empty `top` means a single large line, otherwise `top` is the small line
// above `main`.
struct key_name {
    uint32_t code;
    const char* top;
    const char* main;
};
// pr_key_label searches this table first. Letters, digits, number-pad digits and function keys
// have no rows because their labels are computed from the code.
constexpr key_name kNames[] = {
    {0x20, "", "SPACE"},  {0x0D, "", "ENTER"},    {0x1B, "", "ESC"},     {0x09, "", "TAB"},
    {0x08, "BACK", "SPACE"}, {0x10, "", "SHIFT"}, {0x11, "", "CTRL"},    {0x12, "", "ALT"},
    {0x14, "CAPS", "LOCK"}, {0x26, "", "\x01"},   {0x28, "", "\x02"},    {0x25, "", "\x03"},
    {0x27, "", "\x04"},   {0x2D, "", "INS"},      {0x2E, "", "DEL"},     {0x24, "", "HOME"},
    {0x23, "", "END"},    {0x21, "PAGE", "UP"},   {0x22, "PAGE", "DOWN"}, {0x6A, "NUM", "*"},
    {0x6B, "NUM", "+"},   {0x6D, "NUM", "-"},     {0x6E, "NUM", "."},    {0x6F, "NUM", "/"},
    {0xBA, "", ";"},      {0xBB, "", "="},        {0xBC, "", ","},       {0xBD, "", "-"},
    {0xBE, "", "."},      {0xBF, "", "/"},        {0xC0, "", "`"},       {0xDB, "", "["},
    {0xDC, "", "\\"},     {0xDD, "", "]"},        {0xDE, "", "'"},       {0xA0, "", "SHIFT"},
    {0xA1, "", "SHIFT"},  {0xA2, "", "CTRL"},     {0xA3, "", "CTRL"},    {0xA4, "", "ALT"},
    {0xA5, "", "ALT"},
};
// Adding or removing a row means changing this count too.
static_assert(sizeof kNames / sizeof kNames[0] == 41, "the key-name table has 41 rows");

constexpr float kMainScale = 0.10333333f;  // a glyph 0.62 tall
constexpr float kTopScale = 0.05f;
// The widest a line may be, from -0.65 to 0.65. Longer text is scaled down to fit.
constexpr float kLineMax = 1.3f;

stroke_list s_keycap_list;  // not per player: one drawing at a time on the render thread

float units_of(const char* text) {
    // Each character advances 5.2 units, and the gap of 1.2 after the last one is taken off.
    // "ENTER" is 5 * 5.2 - 1.2 = 24.8 units wide.
    const size_t n = std::strlen(text);
    return n ? float(n) * 5.2f - 1.2f : 0.0f;
}
float min_of(float a, float b) { return a < b ? a : b; }

// The cap's label, laid out in normalised coordinates.
void lay_out(stroke_list& t, const pr_label& label) {
    const float w = units_of(label.main);
    float s = kMainScale;
    // Shrinks the text until it is exactly kLineMax wide. "SPACE" would be 24.8 * 0.1033 = 2.56
    // wide, so its scale falls to about 0.052, while "F5" at 0.95 keeps the full size.
    if (w * kMainScale > kLineMax) s = kLineMax / (w * kMainScale) * kMainScale;
    const float m = min_of(kLineMax, w * kMainScale);
    if (!label.top[0]) {
        // Starting three units above -0.08 centres the six-unit glyphs on that height, a little
        // above the middle, whatever the scale is.
        pr_text_add(t, label.main, -m / 2.0f, -3.0f * s - 0.08f, s);
        return;
    }
    const float wt = units_of(label.top) * kTopScale;
    const float st = wt > kLineMax ? kLineMax / wt * kTopScale : kTopScale;
    pr_text_add(t, label.top, wt > kLineMax ? -0.65f : -wt / 2.0f, -0.54f, st);
    // Under a top line the main text is limited to scale 0.07, and x must be worked out from the
    // scale really used. "UP" is cut to 0.07 and starts at -0.322. "DOWN" has already shrunk to
    // 0.066 and starts at -0.65.
    const float x = s > 0.07f ? -(w * 0.07f) / 2.0f : -m / 2.0f;
    pr_text_add(t, label.main, x, -0.12f, min_of(0.07f, s));
}

// The mouse's outline: an egg, a little flatter below the middle.
bool in_mouse(float x, float y) {
    const float ry = y <= 0.0f ? 0.9f : 0.882f;
    return (x / 0.62f) * (x / 0.62f) + (y / ry) * (y / ry) <= 1.0f;
}
// Its face: the outline shrunk and lowered a little.
bool in_face(float x, float y) { return in_mouse(x / 0.86f, (y + 0.06f) / 0.88f); }

// Plain bands and boxes, not the final shapes. pr_mouse combines them with in_face, which gives
// the buttons their curved outer edge.
bool in_button(int button, float x, float y) {
    switch (button) {
        case kMouseLeft: return x < -0.045f && y < -0.12f;
        case kMouseRight: return x > 0.045f && y < -0.12f;
        case kMouseWheel: return (x < 0.0f ? -x : x) <= 0.09f && y > -0.62f && y < -0.24f;
        case kMouseX1: return x < -0.3f && y > 0.0f && y < 0.22f;
        // Any value from kMouseX2 upwards lights the second side button. Another unknown value
        // lights nothing.
        default: return button >= kMouseX2 && x < -0.3f && y > 0.26f && y < 0.48f;
    }
}

}  // namespace

pr_label pr_key_label(uint32_t code) {
    // Zeroed, so the branches that set a single character leave a terminated string and an empty
    // top line.
    pr_label l{};
    for (const key_name& k : kNames)
        if (k.code == code) {
            std::snprintf(l.top, sizeof l.top, "%s", k.top);
            std::snprintf(l.main, sizeof l.main, "%s", k.main);
            return l;
        }
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
        l.main[0] = char(code);
    } else if (code >= 96 && code <= 105) {
        std::snprintf(l.top, sizeof l.top, "NUM");
        // Codes 96 to 105 become '0' to '9': 101 - 48 is 53, the character '5'.
        l.main[0] = char(code - 48);
    } else if (code >= 112 && code <= 135) {
        // 112 gives F1 and 135 gives F24.
        std::snprintf(l.main, sizeof l.main, "F%u", unsigned(code - 111));
    } else {
        // A key without a name still gets a label, the low byte in two hex digits.
        std::snprintf(l.main, sizeof l.main, "%02X", unsigned(code & 0xFF));
    }
    return l;
}

void pr_keycap(uint32_t* pixels, int32_t width, int32_t height, uint32_t code) {
    stroke_list& t = s_keycap_list;
    // Pictures narrower than 33 pixels get thicker strokes. The reset must come before lay_out,
    // which adds the label to the same list.
    stroke_reset(t, width < 33 ? 0.045f : 0.03f);
    lay_out(t, pr_key_label(code));
    const pr_picture p{pixels, width, height};
    pr_clear(p);
    if (width < 1 || height < 1) return;
    // Rounded down, so a height of 64 lifts the face by 3 rows and one of 19 not at all.
    const int off = int(float(height) * 0.1f * 0.5f);  // the face lift, 5 % of the height
    // The order matters, since later layers cover earlier ones: the dark body, then the face, then
    // the letters.
    pr_layer(p, pr_rgb(85, 86, 94), [](float x, float y) { return pr_in_rounded_square(x, y, 0.62f, 0.9f, 0.0784f); });
    const auto face_grey = [height](int, int row) {
        // Darkens from top to bottom. At 64 rows the first row is 235 and the last 210. The size
        // check above keeps the height from being 0 here.
        const uint32_t g = uint32_t(236.0f - 26.0f * (float(row) + 0.5f) / float(height));
        return pr_rgb(g, g, g + 4 > 255 ? 255 : g + 4);
    };
    pr_layer_by_pixel(
        p, face_grey, [](float x, float y) { return pr_in_rounded_square(x, y, 0.48f, 0.76f, 0.0784f); }, 1.0f, off);
    pr_layer(p, pr_rgb(30, 31, 36), [](float x, float y) { return stroke_hit(s_keycap_list, x, y); });
}

// Holds the strokes of the last cap drawn. The next pr_keycap call replaces them, also through a
// reference taken earlier.
const stroke_list& pr_keycap_strokes() { return s_keycap_list; }

bool pr_mouse_in_face(float x, float y) { return in_face(x, y); }

void pr_mouse(uint32_t* pixels, int32_t width, int32_t height, int button) {
    const pr_picture p{pixels, width, height};
    pr_clear(p);
    if (width < 1 || height < 1) return;
    pr_layer(p, pr_rgb(74, 75, 82), in_mouse);
    const auto face_shade = [width, height](int col, int row) {
        // Darkens downwards and a little to the right. At 64 x 64 the top left is 231 and the
        // bottom right 192.
        const uint32_t s = uint32_t(232.0f - 30.0f * (float(row) + 0.5f) / float(height) -
                                    10.0f * (float(col) + 0.5f) / float(width));
        return pr_rgb(s, s, s + 4 > 255 ? 255 : s + 4);
    };
    pr_layer_by_pixel(p, face_shade, in_face);
    pr_layer(p, pr_rgb(242, 178, 51), [button](float x, float y) { return in_face(x, y) && in_button(button, x, y); });
    // Skipped when the wheel is the marked button, as the grey would cover its highlight.
    if (button != kMouseWheel)
        pr_layer(p, pr_rgb(106, 107, 114),
                 [](float x, float y) { return in_face(x, y) && in_button(kMouseWheel, x, y); });
    const auto on_seam = [](float x, float y) {
        const float ax = x < 0.0f ? -x : x, d = y + 0.14f;
        // A vertical line between the two main buttons and a horizontal one below them at y =
        // -0.14. Drawn last, it runs over the wheel and covers the buttons' lower edge at -0.12.
        return in_face(x, y) && ((ax < 0.03f && y < -0.12f) || (d < 0.0f ? -d : d) < 0.03f);
    };
    pr_layer(p, pr_rgb(58, 59, 66), on_seam, 0.9f);
}
