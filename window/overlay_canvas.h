// What the overlay pictures are drawn with: a canvas that fills rectangles and
// draws single lines of text into a 32-bit BGRA picture (GDI on Windows; a
// recording canvas in tests), the current drawing target, and `txt`, the one
// text routine of the menu, notices, banner, panel and frame counter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Text layout flags, as the canvas receives them (the values of GDI's DrawText).
enum : uint32_t {
    CANVAS_CENTER = 0x1,
    CANVAS_RIGHT = 0x2,
    CANVAS_VCENTER = 0x4,
    CANVAS_SINGLELINE = 0x20,
    CANVAS_NOPREFIX = 0x800,
    CANVAS_END_ELLIPSIS = 0x8000,
    CANVAS_RTLREADING = 0x20000,
};

// `txt` flags: 0 left, 1 centred, 0x8000 left with an end ellipsis, 0x8001 centred with one.
enum { TXT_LEFT = 0, TXT_CENTER = 1, TXT_ELLIPSIS = 0x8000 };

struct overlay_font {
    int px;      // character height in pixels
    int weight;  // 400 normal, 700 bold
    std::string face;
    bool operator==(const overlay_font&) const = default;
};

struct overlay_rect {
    int left, top, right, bottom;
    bool operator==(const overlay_rect&) const = default;
};

struct overlay_size {
    int width, height;
    bool operator==(const overlay_size&) const = default;
};

// A top-down BGRA picture.
struct overlay_target {
    uint32_t* px = nullptr;
    int width = 0, height = 0;
};

class overlay_canvas {
public:
    virtual ~overlay_canvas() = default;
    // Fills with an RGB colour; the fourth byte becomes 0.
    virtual void fill(const overlay_target& target, overlay_rect rect, uint32_t rgb) = 0;
    // One line of text; `flags` are CANVAS_ values.
    virtual void text(const overlay_target& target, overlay_rect rect, const std::u16string& text, uint32_t flags,
                      uint32_t rgb, const overlay_font& font) = 0;
    // The advance width and line height of one line of text (0 x 0 when no
    // text is drawn); the host's renderer measures by default.
    virtual overlay_size measure(const std::u16string& text, const overlay_font& font);
    // Everything drawn so far is in the target's pixels.
    virtual void flush(const overlay_target&) {}
};

// The canvas in use: fills of our own and the host's text renderer (GDI on
// Windows; headless hosts draw no text). Tests install their own (null
// restores the default).
overlay_canvas* overlay_canvas_get();
void overlay_canvas_set(overlay_canvas* canvas);

// Fills `rect` (clipped to the target) with `rgb` and a fourth byte of 0.
void overlay_fill_pixels(const overlay_target& target, overlay_rect rect, uint32_t rgb);
// Sets the fourth byte of every pixel.
void overlay_set_alpha(const overlay_target& target, uint8_t alpha);

// Draws into the current drawing target.
void overlay_fill(int left, int top, int right, int bottom, uint32_t rgb);

// Language hooks, set by the language packs: text translation (none by
// default), the font face (null: "Palatino Linotype") and right-to-left layout.
extern const char* (*xbox_gfxmenu_tr)(const char* text);
extern const char* xbox_gfxmenu_face;
extern int xbox_gfxmenu_rtl;
std::string overlay_face();

// The current drawing target; the menu's own unless a slot borrowed it.
extern overlay_target g_overlay_target;

// One line of text in (x, y, x + width, y + height) of the current target.
// `translate` passes the text through the translation hook first; texts
// already translated when they were stored are drawn with false, so a
// translation is never translated again.
void txt(const char* text, int x, int y, int width, int height, int flags, uint32_t rgb, const overlay_font& font,
         bool translate = true);

// Tests: a canvas that records what is drawn and fills the pixels.
struct canvas_op {
    enum kind_t { FILL, TEXT } kind;
    overlay_rect rect;
    std::string text;  // UTF-8
    uint32_t flags;
    uint32_t rgb;
    overlay_font font;
};
class recording_canvas : public overlay_canvas {
public:
    std::vector<canvas_op> ops;
    void fill(const overlay_target& target, overlay_rect rect, uint32_t rgb) override;
    void text(const overlay_target& target, overlay_rect rect, const std::u16string& text, uint32_t flags,
              uint32_t rgb, const overlay_font& font) override;
};
