// Overlay text with FreeType and the DejaVu fonts (the Windows faces are not
// here: serif faces fall back to DejaVu Serif, the rest to DejaVu Sans).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_canvas.h"

namespace {

// Tested against style.flags, with the values DrawText gives its DT_ flags of the same names.
// Center wins when both center and right are set.
constexpr uint32_t kCenter = 0x1, kRight = 0x2, kVCenter = 0x4, kEndEllipsis = 0x8000;

const char* const kFontDir = "/usr/share/fonts/truetype/dejavu/";

std::mutex s_lock;  // FreeType faces are not for two threads at once
FT_Library s_library;
// Set before the library is started, so a failed start is not tried again on each call.
bool s_tried;
FT_Face s_faces[2][2];  // [serif][bold]

// Opens a face on first use and keeps it in its slot. A null slot is not remembered as a failure,
// so a missing file is looked for again on the next call. The caller holds s_lock and has a
// library.
FT_Face face_for(bool serif, bool bold) {
    FT_Face& face = s_faces[serif][bold];
    if (face) return face;
    static const char* const kNames[2][2] = {{"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
                                             {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"}};
    std::string path = std::string(kFontDir) + kNames[serif][bold];
    if (FT_New_Face(s_library, path.c_str(), 0, &face) != 0) face = nullptr;
    return face;
}

// Matches parts of the name without regard to case; no name at all counts as serif. "sans"
// overrules a match, so "MS Sans Serif" is not serif.
bool is_serif(const char* face) {
    if (!face) return true;
    std::string f(face);
    for (char& c : f) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (const char* serif : {"palatino", "times", "georgia", "serif", "garamond", "book"})
        if (f.find(serif) != std::string::npos && f.find("sans") == std::string::npos) return true;
    return false;
}

std::u32string code_points(const char16_t* text) {
    std::u32string out;
    for (const char16_t* p = text; *p; p++) {
        char32_t c = *p;
        // p[1] is at worst the terminating zero, which fails the range test. An unpaired surrogate
        // goes through unchanged.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            // For example 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            p++;
        }
        out += c;
    }
    return out;
}

struct fonts {
    FT_Face main, spare;  // spare: characters the main face lacks
    // Glyph index 0 means the face lacks the character. When both faces lack it, the spare one
    // supplies its missing-glyph shape.
    FT_Face pick(char32_t c) const {
        if (FT_Get_Char_Index(main, c) || !spare) return main;
        return spare;
    }
};

int advance(const fonts& f, char32_t c) {
    FT_Face face = f.pick(c);
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return 0;
    // FreeType advances are in 1/64 pixel. Drawing cuts them to whole pixels the same way, so
    // measured and drawn widths agree.
    return static_cast<int>(face->glyph->advance.x >> 6);
}

int measure(const fonts& f, const std::u32string& text) {
    int w = 0;
    for (char32_t c : text) w += advance(f, c);
    return w;
}

// Weighs each color channel by coverage, 0 to 255, and keeps the top byte of the pixel. With 200
// over 100 at coverage 51 the result is (200 * 51 + 100 * 204) / 255 = 120.
void blend(uint32_t* px, uint32_t rgb, unsigned coverage) {
    uint32_t p = *px;
    auto mix = [&](int shift) {
        uint32_t under = (p >> shift) & 0xFF, over = (rgb >> shift) & 0xFF;
        return ((over * coverage + under * (255 - coverage)) / 255) << shift;
    };
    *px = (p & 0xFF000000u) | mix(16) | mix(8) | mix(0);
}

// The faces of a style at its size, under s_lock; false when there are none.
bool fonts_for(const plat_text_style& style, fonts& f) {
    if (!s_tried) {
        s_tried = true;
        if (FT_Init_FreeType(&s_library) != 0) s_library = nullptr;
    }
    if (!s_library) return false;
    bool serif = is_serif(style.face), bold = style.weight >= 600;
    f = fonts{face_for(serif, bold), face_for(!serif, bold)};
    // If the wanted face is missing the other one takes its place, and spare becomes null.
    if (!f.main) std::swap(f.main, f.spare);
    if (!f.main) return false;
    // The cached faces are shared by all styles, so the size left by an earlier call has to be
    // replaced each time.
    for (FT_Face face : {f.main, f.spare})
        if (face) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.px));
    return true;
}

}  // namespace

// Both results are zeroed first, so they read 0 after a failure. Height comes from the font alone:
// empty text has width 0 but a full line height.
bool plat_measure_text(const char16_t* text, const plat_text_style& style, int* width, int* height) {
    *width = *height = 0;
    if (!text || style.px <= 0) return false;
    std::lock_guard<std::mutex> hold(s_lock);
    fonts f{};
    if (!fonts_for(style, f)) return false;
    const FT_Size_Metrics& m = f.main->size->metrics;
    *width = measure(f, code_points(text));
    *height = static_cast<int>(m.ascender >> 6) + static_cast<int>(-(m.descender >> 6));
    return true;
}

// Draws one line into a canvas of width pixels per row, clipped to both the box and the canvas.
// The result is true even if clipping leaves nothing visible.
bool plat_draw_text(uint32_t* pixels, int width, int height, int left, int top, int right, int bottom,
                    const char16_t* text, const plat_text_style& style) {
    if (!pixels || width <= 0 || height <= 0 || !text || style.px <= 0) return false;
    std::lock_guard<std::mutex> hold(s_lock);
    fonts f{};
    if (!fonts_for(style, f)) return false;

    std::u32string line = code_points(text);
    int box_w = right - left;
    int text_w = measure(f, line);
    if ((style.flags & kEndEllipsis) && text_w > box_w) {
        const char32_t dots = 0x2026;
        int dots_w = advance(f, dots);
        // Drops characters from the end until the dots fit: with a box of 100 and dots of 10, the
        // text must shrink to 90. In a very narrow box only the dots remain, and clipping cuts
        // them.
        while (!line.empty() && text_w + dots_w > box_w) {
            text_w -= advance(f, line.back());
            line.pop_back();
        }
        line += dots;
        text_w += dots_w;
    }
    int x = left;
    if (style.flags & kCenter)
        x = left + (box_w - text_w) / 2;
    else if (style.flags & kRight)
        x = right - text_w;
    const FT_Size_Metrics& m = f.main->size->metrics;
    // The descender is negative below the baseline, so -320 in 1/64 pixel becomes a descent of 5.
    int ascent = static_cast<int>(m.ascender >> 6), descent = static_cast<int>(-(m.descender >> 6));
    int baseline = top + ascent;
    // With top 10, bottom 50, ascent 15 and descent 5 the baseline is 10 + (40 - 20) / 2 + 15 =
    // 35.
    if (style.flags & kVCenter) baseline = top + (bottom - top - (ascent + descent)) / 2 + ascent;

    int clip_l = std::max(left, 0), clip_t = std::max(top, 0);
    int clip_r = std::min(right, width), clip_b = std::min(bottom, height);
    for (char32_t c : line) {
        FT_Face face = f.pick(c);
        // A character that fails to load does not move the pen, matching the 0 that advance()
        // counts for it.
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        // bitmap_top is measured upward from the baseline while rows count downward, hence the
        // subtraction.
        int gx = x + g->bitmap_left, gy = baseline - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; row++) {
            int py = gy + static_cast<int>(row);
            if (py < clip_t || py >= clip_b) continue;
            for (unsigned col = 0; col < bm.width; col++) {
                int pxx = gx + static_cast<int>(col);
                if (pxx < clip_l || pxx >= clip_r) continue;
                // Rows are pitch bytes apart, which can be more than the bitmap's width.
                unsigned coverage = bm.buffer[row * static_cast<unsigned>(bm.pitch) + col];
                if (coverage) blend(pixels + static_cast<size_t>(py) * width + pxx, style.rgb, coverage);
            }
        }
        x += static_cast<int>(g->advance.x >> 6);
    }
    return true;
}
