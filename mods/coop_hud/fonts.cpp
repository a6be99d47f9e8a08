#include "mods/coop_hud/fonts.h"

#include <cctype>
#include <cstdio>

#include "mods/coop/pictures.h"

namespace {
bool hud_glyph(char c) {
    if ((c >= '0' && c <= '9') || c == '/' || c == ':') return true;
    for (const char* g = "ADEILNOPRSWY"; *g; g++)
        if (c == *g) return true;
    return false;
}

}  // namespace

coop_px_text_record g_coop_px_text;
void coop_px_text(uint32_t* picture, int x, int y, const char* text, int scale, uint32_t colour) {
    coop_px_text_call& note = g_coop_px_text.last[g_coop_px_text.calls++ % 8];
    note = {x, y, scale, colour, {}};
    if (text) std::snprintf(note.text, sizeof note.text, "%s", text);
    if (!picture || !text || scale <= 0) return;
    // Until the HUD's real font lands, every glyph is its whole 5 x 7 cell
    // block; rows above the picture would lie before it and are left out.
    constexpr int kWidth = 280;
    const int cell_h = scale < 6 ? scale : 6;
    for (int i = 0; text[i]; i++) {
        const unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[i])));
        const bool glyph = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '/';
        if (!glyph) continue;
        const int64_t left = int64_t{x} + int64_t{i} * 6 * scale;
        const int64_t from = left < 0 ? 0 : left, to = left + 5 * int64_t{scale} < kWidth ? left + 5 * int64_t{scale} : kWidth;
        for (int64_t row = y < 0 ? 0 : y; row < int64_t{y} + 7 * cell_h; row++)
            for (int64_t col = from; col < to; col++) picture[row * kWidth + col] = colour;
    }
}
coop_hud_text_record g_coop_hud_text;

void coop_hud_text(int x, int y, const char* text, uint32_t colour) {
    coop_hud_text_call& note = g_coop_hud_text.last[g_coop_hud_text.calls++ % 8];
    note = {x, y, colour, {}};
    if (text) std::snprintf(note.text, sizeof note.text, "%s", text);
    uint32_t* picture = coop_pic_drawing(coop_hud_px);
    if (!picture || !text) return;
    // Until the HUD's own font lands, a glyph is its whole 5 x 7 cells of
    // 2 x 2 pixels.
    constexpr int64_t kGlyphW = 10, kGlyphH = 14, kAdvance = 12;
    const int64_t top = y < 0 ? 0 : y, bottom = int64_t{y} + kGlyphH < kCoopHudPxH ? int64_t{y} + kGlyphH : kCoopHudPxH;
    for (int64_t i = 0; text[i]; i++) {
        if (!hud_glyph(text[i])) continue;
        const int64_t left = int64_t{x} + i * kAdvance;
        const int64_t from = left < 0 ? 0 : left, to = left + kGlyphW < kCoopHudPxW ? left + kGlyphW : kCoopHudPxW;
        for (int64_t row = top; row < bottom; row++)
            for (int64_t col = from; col < to; col++) picture[row * kCoopHudPxW + col] = colour;
    }
}

coop_px_word_record g_coop_px_word;
const char* coop_px_word() {
    g_coop_px_word.calls++;
    return g_coop_px_word.answer ? g_coop_px_word.answer : "DOWN";
}
coop_report_neighbour_record g_coop_report_neighbours;
uint32_t coop_test_name(uint32_t id) {
    g_coop_report_neighbours.test_names++;
    g_coop_report_neighbours.last_name_id = id;
    return 0;
}
uint32_t coop_name_text(uint32_t, uint32_t) { return 0; }
const uint8_t coop_px_font[kPxFontGlyphs][8] = {};
const uint8_t coop_font[kHudFontGlyphs][8] = {};
