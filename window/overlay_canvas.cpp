// The overlay's drawing target, its canvas and the text routine.
#include "window/overlay_canvas.h"

#include <algorithm>
#include <cstring>

#include "platform/host_files.h"
#include "platform/window_canvas.h"

// Prepares single lines of text and solid rectangles for the overlay's current drawing target.
// `txt` runs the translation hook, converts the result to UTF-16, builds the layout flags and
// hands everything to the canvas in `s_canvas`. Fills clip themselves and leave the fourth byte at
// 0, so `overlay_set_alpha` has to run after the drawing, not before it. The hooks, the target and
// the canvas pointer are plain globals with no lock taken here, so callers must keep drawing and
// changes to them apart.
const char* (*xbox_gfxmenu_tr)(const char* text);
const char* xbox_gfxmenu_face;
int xbox_gfxmenu_rtl;
overlay_target g_overlay_target;

namespace {

// The host's renderer draws the text (none on headless hosts).
class host_canvas : public overlay_canvas {
public:
    void fill(const overlay_target& target, overlay_rect rect, uint32_t rgb) override {
        overlay_fill_pixels(target, rect, rgb);
    }
    void text(const overlay_target& target, overlay_rect rect, const std::u16string& text, uint32_t flags,
              uint32_t rgb, const overlay_font& font) override {
        plat_text_style style{font.px, font.weight, font.face.c_str(), rgb, flags};
        plat_draw_text(target.px, target.width, target.height, rect.left, rect.top, rect.right, rect.bottom,
                       text.c_str(), style);
    }
};

host_canvas s_default_canvas;
overlay_canvas* s_canvas = &s_default_canvas;

// UTF-8 when the text is valid UTF-8, else the ANSI code page (taken as
// Latin-1); at most 512 units.
std::u16string to_utf16(const char* text) {
    std::u16string wide = plat_utf8_to_utf16(text);
    // The round trip is the validity test: a lone byte E9 does not come back as the same bytes, so
    // it is widened to U+00E9 instead.
    if (plat_utf16_to_utf8(wide.c_str()) != text) {
        wide.clear();
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) wide += char16_t{*p};
    }
    if (wide.size() > 512) wide.resize(512);
    return wide;
}

}  // namespace

overlay_size overlay_canvas::measure(const std::u16string& text, const overlay_font& font) {
    plat_text_style style{font.px, font.weight, font.face.c_str(), 0, 0};
    overlay_size size{0, 0};
    plat_measure_text(text.c_str(), style, &size.width, &size.height);
    return size;
}

overlay_canvas* overlay_canvas_get() {
    return s_canvas;
}

void overlay_canvas_set(overlay_canvas* canvas) {
    // Null falls back to the default, so `s_canvas` can be used without a check. The canvas is not
    // owned and must outlive its use here.
    s_canvas = canvas ? canvas : &s_default_canvas;
}

void overlay_fill_pixels(const overlay_target& target, overlay_rect rect, uint32_t rgb) {
    if (!target.px) return;
    int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    int right = std::min(rect.right, target.width), bottom = std::min(rect.bottom, target.height);
    uint32_t value = rgb & 0xFFFFFF;
    // A rectangle wholly beside the target clips to a right edge below its left one; taking the
    // larger of the two makes the row's range empty instead of reversed.
    for (int y = top; y < bottom; y++)
        std::fill(target.px + static_cast<size_t>(y) * target.width + left,
                  target.px + static_cast<size_t>(y) * target.width + std::max(left, right), value);
}

void overlay_set_alpha(const overlay_target& target, uint8_t alpha) {
    if (!target.px) return;
    size_t n = static_cast<size_t>(target.width) * target.height;
    // With alpha 240, 0x00D6B660 becomes 0xF0D6B660.
    for (size_t i = 0; i < n; i++) target.px[i] = (target.px[i] & 0xFFFFFF) | uint32_t{alpha} << 24;
}

void overlay_fill(int left, int top, int right, int bottom, uint32_t rgb) {
    s_canvas->fill(g_overlay_target, {left, top, right, bottom}, rgb);
}

std::string overlay_face() {
    return xbox_gfxmenu_face && *xbox_gfxmenu_face ? xbox_gfxmenu_face : "Palatino Linotype";
}

void txt(const char* text, int x, int y, int width, int height, int flags, uint32_t rgb, const overlay_font& font,
         bool translate) {
    if (!text) return;
    if (translate && xbox_gfxmenu_tr) {
        text = xbox_gfxmenu_tr(text);
        // A hook that returns null suppresses the text altogether.
        if (!text) return;
    }
    std::u16string wide = to_utf16(text);
    uint32_t dt = CANVAS_SINGLELINE | CANVAS_VCENTER | CANVAS_NOPREFIX;
    if (flags & TXT_CENTER) dt |= CANVAS_CENTER;
    if (flags & TXT_ELLIPSIS) dt |= CANVAS_END_ELLIPSIS;
    // Right-to-left layout swaps the default left alignment for right; centred text stays centred
    // and only gains the reading order.
    if (xbox_gfxmenu_rtl) {
        dt |= CANVAS_RTLREADING;
        if (!(flags & TXT_CENTER)) dt |= CANVAS_RIGHT;
    }
    s_canvas->text(g_overlay_target, {x, y, x + width, y + height}, wide, dt, rgb, font);
}

void recording_canvas::fill(const overlay_target& target, overlay_rect rect, uint32_t rgb) {
    // The rectangle is recorded as passed in, before clipping.
    ops.push_back({canvas_op::FILL, rect, {}, 0, rgb, {}});
    overlay_fill_pixels(target, rect, rgb);
}

void recording_canvas::text(const overlay_target&, overlay_rect rect, const std::u16string& text, uint32_t flags,
                            uint32_t rgb, const overlay_font& font) {
    ops.push_back({canvas_op::TEXT, rect, plat_utf16_to_utf8(text.c_str()), flags, rgb, font});
}
