// The co-op HUD's bitmap font: the glyph tables, the two painters and the
// word for "DOWN" in the strip font's letters.
#include "mods/coop_hud/fonts.h"

#include <cstring>

#include "mods/coop/pictures.h"
#include "mods/menus/lang.h"

// The glyph shapes: bit 4 of a row is its leftmost pixel.
const uint8_t coop_px_font[kPxFontGlyphs][8] = {
    {'A', 0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {'B', 0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {'C', 0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {'D', 0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},
    {'E', 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {'F', 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
    {'G', 0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {'H', 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {'I', 0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {'J', 0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
    {'K', 0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {'L', 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {'M', 0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {'N', 0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},
    {'O', 0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {'P', 0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {'Q', 0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {'R', 0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {'S', 0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {'T', 0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {'U', 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {'V', 0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {'W', 0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {'X', 0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
    {'Y', 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, {'Z', 0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
    {'0', 0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {'1', 0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {'2', 0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {'3', 0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {'4', 0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {'5', 0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {'6', 0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {'7', 0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {'8', 0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {'9', 0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {'/', 0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10},
};
const uint8_t coop_font[kHudFontGlyphs][8] = {
    {'0', 0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {'1', 0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {'2', 0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {'3', 0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {'4', 0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {'5', 0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {'6', 0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {'7', 0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {'8', 0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {'9', 0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {'A', 0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {'D', 0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},
    {'E', 0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {'I', 0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {'L', 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {'N', 0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},
    {'O', 0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {'P', 0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {'R', 0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {'S', 0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {'W', 0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {'Y', 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},
    {':', 0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {'/', 0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10},
};

namespace {

constexpr int kGlyphRows = 7, kGlyphColumns = 5;
// A font pixel is at most this many rows high, whatever the scale.
constexpr int kMaxBlockRows = 6;
constexpr int kStripW = 280, kStripH = 68;
constexpr int kHudScale = 2;

// One glyph at (x, y) into a w x h picture; only the pixels inside are written.
void paint_glyph(uint32_t* picture, int w, int h, const uint8_t* glyph, int64_t x, int64_t y, int scale,
                 uint32_t colour) {
    const int block_rows = scale < kMaxBlockRows ? scale : kMaxBlockRows;
    for (int r = 0; r < kGlyphRows; r++) {
        const int64_t top = y + int64_t{r} * scale, from_row = top < 0 ? 0 : top;
        const int64_t to_row = top + block_rows < h ? top + block_rows : h;
        for (int c = 0; c < kGlyphColumns; c++) {
            if (!(glyph[1 + r] & (0x10 >> c))) continue;
            const int64_t left = x + int64_t{c} * scale, from = left < 0 ? 0 : left;
            const int64_t to = left + scale < w ? left + scale : w;
            for (int64_t row = from_row; row < to_row; row++)
                for (int64_t col = from; col < to; col++) picture[row * w + col] = colour;
        }
    }
}

// The strip font's glyph of a character, null when it has none.
const uint8_t* px_glyph(char ch) {
    int c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    const int index = c - 47;
    if (index == 0) return coop_px_font[36];
    if (index >= 1 && index <= 10) return coop_px_font[26 + index - 1];
    if (index >= 18 && index <= 43) return coop_px_font[index - 18];
    return nullptr;
}

const uint8_t* hud_glyph(char c) {
    for (const auto& glyph : coop_font)
        if (glyph[0] == static_cast<uint8_t>(c)) return glyph;
    return nullptr;
}

// Letters outside ASCII and the letters standing for them.
struct Transliteration {
    const char* from;
    const char* to;
};
constexpr Transliteration kWordLetters[] = {
    {"\xC3\x80", "A"}, {"\xC3\x81", "A"}, {"\xC3\x82", "A"}, {"\xC3\x83", "A"},  // À Á Â Ã
    {"\xC3\x84", "A"}, {"\xC3\x85", "A"}, {"\xC3\x87", "C"}, {"\xC3\x88", "E"},  // Ä Å Ç È
    {"\xC3\x89", "E"}, {"\xC3\x8A", "E"}, {"\xC3\x8B", "E"}, {"\xC3\x8C", "I"},  // É Ê Ë Ì
    {"\xC3\x8D", "I"}, {"\xC3\x8E", "I"}, {"\xC3\x8F", "I"}, {"\xC3\x91", "N"},  // Í Î Ï Ñ
    {"\xC3\x92", "O"}, {"\xC3\x93", "O"}, {"\xC3\x94", "O"}, {"\xC3\x95", "O"},  // Ò Ó Ô Õ
    {"\xC3\x96", "O"}, {"\xC3\x98", "O"}, {"\xC3\x99", "U"}, {"\xC3\x9A", "U"},  // Ö Ø Ù Ú
    {"\xC3\x9B", "U"}, {"\xC3\x9C", "U"}, {"\xC3\x9D", "Y"}, {"\xC3\x9F", "SS"},  // Û Ü Ý ß
    {"\xC3\xA0", "A"}, {"\xC3\xA1", "A"}, {"\xC3\xA2", "A"}, {"\xC3\xA3", "A"},  // à á â ã
    {"\xC3\xA4", "A"}, {"\xC3\xA5", "A"}, {"\xC3\xA7", "C"}, {"\xC3\xA8", "E"},  // ä å ç è
    {"\xC3\xA9", "E"}, {"\xC3\xAA", "E"}, {"\xC3\xAB", "E"}, {"\xC3\xAC", "I"},  // é ê ë ì
    {"\xC3\xAD", "I"}, {"\xC3\xAE", "I"}, {"\xC3\xAF", "I"}, {"\xC3\xB1", "N"},  // í î ï ñ
    {"\xC3\xB2", "O"}, {"\xC3\xB3", "O"}, {"\xC3\xB4", "O"}, {"\xC3\xB5", "O"},  // ò ó ô õ
    {"\xC3\xB6", "O"}, {"\xC3\xB8", "O"}, {"\xC3\xB9", "U"}, {"\xC3\xBA", "U"},  // ö ø ù ú
    {"\xC3\xBB", "U"}, {"\xC3\xBC", "U"}, {"\xC3\xBD", "Y"}, {"\xC3\xBE", "TH"},  // û ü ý þ
    {"\xC3\x9E", "TH"}, {"\xC3\xB0", "D"}, {"\xC3\x90", "D"}, {"\xC3\xA6", "AE"},  // Þ ð Ð æ
    {"\xC3\x86", "AE"}, {"\xC4\x8D", "C"}, {"\xC4\x8C", "C"}, {"\xC5\x99", "R"},  // Æ č Č ř
    {"\xC5\x98", "R"}, {"\xC5\xA1", "S"}, {"\xC5\xA0", "S"}, {"\xC5\xBE", "Z"},  // Ř š Š ž
    {"\xC5\xBD", "Z"}, {"\xC4\x9B", "E"}, {"\xC4\x9A", "E"}, {"\xC5\xAF", "U"},  // Ž ě Ě ů
    {"\xC5\xAE", "U"}, {"\xC4\x85", "A"}, {"\xC4\x84", "A"}, {"\xC4\x99", "E"},  // Ů ą Ą ę
    {"\xC4\x98", "E"}, {"\xC5\x82", "L"}, {"\xC5\x81", "L"}, {"\xC5\x84", "N"},  // Ę ł Ł ń
    {"\xC5\x83", "N"}, {"\xC5\x9B", "S"}, {"\xC5\x9A", "S"}, {"\xC5\xBA", "Z"},  // Ń ś Ś ź
    {"\xC5\xB9", "Z"}, {"\xC5\xBC", "Z"}, {"\xC5\xBB", "Z"}, {"\xC4\x87", "C"},  // Ź ż Ż ć
    {"\xC4\x86", "C"}, {"\xC5\x91", "O"}, {"\xC5\x90", "O"}, {"\xC5\xB1", "U"},  // Ć ő Ő ű
    {"\xC5\xB0", "U"}, {"\xC4\x83", "A"}, {"\xC4\x82", "A"}, {"\xC8\x99", "S"},  // Ű ă Ă ș
    {"\xC8\x98", "S"}, {"\xC8\x9B", "T"}, {"\xC8\x9A", "T"}, {"\xC4\x9F", "G"},  // Ș ț Ț ğ
    {"\xC4\x9E", "G"}, {"\xC4\xB1", "I"}, {"\xC4\xB0", "I"}, {"\xC5\x9F", "S"},  // Ğ ı İ ş
    {"\xC5\x9E", "S"}, {"\xC4\x91", "D"}, {"\xC4\x90", "D"}, {"\xC5\x88", "N"},  // Ş đ Đ ň
    {"\xC5\xA5", "T"}, {"\xC4\x8F", "D"}, {"\xC4\xBE", "L"}, {"\xC4\xBA", "L"},  // ť ď ľ ĺ
    {"\xC5\x95", "R"}, {"\xC4\x81", "A"}, {"\xC4\x93", "E"}, {"\xC4\xAB", "I"},  // ŕ ā ē ī
    {"\xC5\x8D", "O"}, {"\xC5\xAB", "U"}, {"\xC5\xB5", "W"}, {"\xC5\xB7", "Y"},  // ō ū ŵ ŷ
};
constexpr int kWordBuffers = 4, kWordBytes = 24, kWordLength = 20;
char s_words[kWordBuffers][kWordBytes];
int s_word_k;

// The replacement of the sequence at `text`, its length in *length; null
// when none matches. A sequence is compared only while the text has bytes.
const char* transliterated(const char* text, size_t* length) {
    for (const Transliteration& t : kWordLetters) {
        const size_t n = std::strlen(t.from);
        if (std::strncmp(text, t.from, n) == 0) {
            *length = n;
            return t.to;
        }
    }
    return nullptr;
}

}  // namespace

void coop_px_text(uint32_t* picture, int x, int y, const char* text, int scale, uint32_t colour) {
    if (!picture || !text || scale <= 0) return;
    const int64_t advance = 6 * int64_t{scale};
    for (int64_t i = 0; text[i]; i++)
        if (const uint8_t* glyph = px_glyph(text[i]))
            paint_glyph(picture, kStripW, kStripH, glyph, x + i * advance, y, scale, colour);
}

void coop_hud_text(int x, int y, const char* text, uint32_t colour) {
    uint32_t* picture = coop_pic_drawing(coop_hud_px);
    if (!picture || !text) return;
    const int64_t advance = 6 * kHudScale;
    for (int64_t i = 0; text[i]; i++)
        if (const uint8_t* glyph = hud_glyph(text[i]))
            paint_glyph(picture, kCoopHudPxW, kCoopHudPxH, glyph, x + i * advance, y, kHudScale, colour);
}

const char* coop_px_word() {
    const char* text = mk_trL("DOWN");
    s_word_k = (s_word_k + 1) % kWordBuffers;
    char* out = s_words[s_word_k];
    int n = 0;
    bool empty = false;
    for (const char* p = text ? text : ""; *p && n < kWordLength && !empty;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            size_t length = 0;
            const char* to = transliterated(p, &length);
            if (!to) {
                empty = true;
                break;
            }
            for (; *to && n < kWordLength; to++) out[n++] = *to;
            p += length;
            continue;
        }
        p++;
        if (c >= 'a' && c <= 'z') out[n++] = static_cast<char>(c - ('a' - 'A'));
        else if ((c >= 'A' && c <= 'Z') || c == ' ' || c == '!' || c == '-') out[n++] = static_cast<char>(c);
        else if (c != '.') empty = true;
    }
    out[empty ? 0 : n] = 0;
    return out;
}

void coop_hud_fonts_reset_for_tests() {
    std::memset(s_words, 0, sizeof s_words);
    s_word_k = 0;
}
