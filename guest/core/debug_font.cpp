// The debug fonts the text overlay draws with: a line height, the texture's
// size and 256 glyph rectangles in texture coordinates. A font is built from
// the font strip in the game image, a picture whose glyphs stand side by side
// in bands separated by marker pixels; drawing a character is one textured
// quad.
#include "guest/core/render_state.h"
#include "runtime/vavodo.h"

namespace {

// DebugFont record fields.
const uint32_t kLineHeight = 0, kTextureWidth = 4, kTextureHeight = 8, kOffsetU = 12, kOffsetV = 16, kGlyphs = 20,
               kTexture = 5140, kLoaded = 5144;
const uint32_t kGlyphBytes = 20, kLastCode = 255;
// Glyph record fields.
const uint32_t kU0 = 0, kV0 = 4, kV1 = 8, kU1 = 12, kWidth = 16;

// The font strip in the game image.
const uint32_t kStripWidth = 0x1C3834, kStripHeight = 0x1C3838, kStripFormat = 0x1C383C, kStripMips = 0x1C3848,
               kStripHeader = 0x1C385C, kStripDataSize = 0x1C3870, kStripPixels = 0x1C38B0;

// The Direct3D library's render-state copies and texture-stage words.
const uint32_t kDirty = 0x12418C;

uint32_t glyph(uint32_t font, uint32_t code) {
    return font + kGlyphs + kGlyphBytes * code;
}

float ratio(uint32_t numerator, uint32_t denominator) {
    return vavodo_f32(static_cast<double>(numerator) / static_cast<double>(denominator));
}

// Reads the strip's pixels: a marker is a pixel whose last byte is 0xFF.
struct Strip {
    uint32_t width, height, bytes;
    bool marker(uint32_t x, uint32_t y) const {
        return rd8(kStripPixels + (y * width + x) * bytes + bytes - 1) == 0xFF;
    }
};

}  // namespace

// Constructor (this in ecx): unloaded, 36 pixels high, a 64 x 64 texture;
// eax = this.
void sub_000E5890() {
    const uint32_t font = g_ecx;
    wr32(font + kTexture, 0);
    wr32(font + kLineHeight, 36);
    wr32(font + kTextureWidth, 64);
    wr32(font + kTextureHeight, 64);
    wr8(font + kLoaded, 0);
    g_eax = font;
    vavodo_ret();
}

// Build from the font strip (this in ecx). The glyph scan stops at the last
// character code and at the strip's edges: the guest's scan has neither
// bound and a strip with more than 224 glyphs, or a row without its closing
// markers, would run past the glyph table or the strip. A format code other
// than 10 or 14 has no pixel size: the font then stays unloaded.
void sub_000E58C0() {
    const uint32_t font = g_ecx;
    const uint32_t format = rd32(kStripFormat);
    uint32_t bytes = 0, texture_format = 0;
    if (format == 10) {
        bytes = 4;
        texture_format = 6;
    } else if (format == 14) {
        bytes = 1;
        texture_format = 0x19;
    } else {
        VAVODO_LOG_ONCE("[DEBUGFONT] font strip of format %u: the font stays unloaded\n", format);
        vavodo_ret();
        return;
    }
    const Strip strip{rd32(kStripWidth), rd32(kStripHeight), bytes};
    wr32(font + kTexture, kStripHeader);
    vavodo_call_args(sub_00119200, 0x000E58C1, {rd32(kStripDataSize), 128});
    const uint32_t memory = g_eax;
    vavodo_call_args(sub_00128159, 0x000E58C2, {kStripPixels, 0, 0, memory, strip.width, strip.height, 0, bytes});
    vavodo_call_args(sub_00127827, 0x000E58C3,
                     {strip.width, strip.height, rd32(kStripMips), 0, texture_format, 0, kStripHeader, 0, 0});
    // The render code's registration of the header on its memory (caller pops).
    vavodo_call_cdecl(sub_000DFE60, 0x000E58C4, {memory, kStripHeader});

    // Line height: the first row from row 1 whose pixel 1 is a marker, less one.
    uint32_t row = 1;
    while (row < strip.height && strip.width > 1 && !strip.marker(1, row)) row++;
    const uint32_t line_height = row - 1;
    wr32(font + kLineHeight, line_height);
    wr32(font + kTextureWidth, strip.width);
    wr32(font + kTextureHeight, strip.height);
    wrf(font + kOffsetU, 0.0f);
    wrf(font + kOffsetV, 0.0f);

    uint32_t code = 32, y = 1;
    bool more = y < strip.height;
    while (more) {
        uint32_t x = 1;
        for (;;) {
            const uint32_t left = x, top = y;
            uint32_t width = 0;
            while (left + width < strip.width && !strip.marker(left + width, y)) width++;
            const uint32_t g = glyph(font, code);
            wrf(g + kU0, ratio(left, strip.width));
            wrf(g + kV0, ratio(top, strip.height));
            wrf(g + kV1, ratio(top + line_height, strip.height));
            wrf(g + kU1, ratio(left + width, strip.width));
            wr16(g + kWidth, static_cast<uint16_t>(width));
            x = left + width + 1;
            if (code == kLastCode) {
                more = false;
                break;
            }
            code++;
            if (x >= strip.width || strip.marker(x, y)) break;
        }
        if (!more) break;
        y += line_height + 1;
        more = y < strip.height && strip.marker(0, y);
    }
    wr8(font + kLoaded, 1);
    vavodo_ret();
}

// (character; pops 4) with this in ecx: the glyph's width, sign-extended.
void sub_000E5AF0() {
    const uint8_t c = static_cast<uint8_t>(vavodo_arg(0));
    g_eax = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rd16(glyph(g_ecx, c) + kWidth))));
    vavodo_ret(4);
}

// Prepare drawing with this font (this in ecx): textured screen-space
// vertices, no pixel shader, the font's texture on stage 0, solid fill,
// depth test always passing, blending on.
void sub_000E5B00() {
    const uint32_t font = g_ecx;
    vavodo_call_cdecl(sub_000E2000, 0x000E5B01, {38});
    vavodo_call_args(sub_00119260, 0x000E5B02, {0});
    vavodo_call_args(sub_00117AD0, 0x000E5B03, {0, rd32(font + kTexture)});
    vavodo_call_args(sub_00115240, 0x000E5B04, {0x1B02});
    render_state(0x40354, 0x207, 0x124474, 0x000E5B05);  // depth function always
    render_state(0x40304, 1, 0x12447C, 0x000E5B06);      // blending on
    for (uint32_t word : {0x124190u, 0x124194u, 0x124198u, 0x1241C0u}) wr32(word, 3);
    for (uint32_t word : {0x1241C8u, 0x1241D0u, 0x1241D8u}) wr32(word, 2);
    for (uint32_t word : {0x12419Cu, 0x1241A0u}) wr32(word, 1);
    for (uint32_t word : {0x1241A4u, 0x1241CCu, 0x1241DCu}) wr32(word, 0);
    wr32(kDirty, rd32(kDirty) | 0x801);
    vavodo_ret();
}

// Draw one character (this in ecx; x, y as floats, colour, character, an
// unused float; pops 20): a triangle strip of four textured vertices, which
// lie in guest memory because the draw takes their address.
void sub_000E5BD0() {
    const uint32_t font = g_ecx;
    const float x = vavodo_argf(0), y = vavodo_argf(1);
    const uint32_t colour = vavodo_arg(2);
    const uint8_t c = static_cast<uint8_t>(vavodo_arg(3));
    const uint32_t g = glyph(font, c);
    const int32_t width = static_cast<int16_t>(rd16(g + kWidth));
    const uint32_t height = rd32(font + kLineHeight);
    const float u_offset = rdf(font + kOffsetU), v_offset = rdf(font + kOffsetV);
    const float u0 = vavodo_f32(static_cast<double>(u_offset) + rdf(g + kU0));
    const float u1 = vavodo_f32(static_cast<double>(u_offset) + rdf(g + kU1));
    const float v0 = vavodo_f32(static_cast<double>(v_offset) + rdf(g + kV0));
    const float v1 = vavodo_f32(static_cast<double>(v_offset) + rdf(g + kV1));
    const float right = vavodo_f32(static_cast<double>(x) + static_cast<double>(width));
    const float bottom = vavodo_f32(static_cast<double>(y) + static_cast<double>(height));
    const float corners[4][4] = {{x, y, u0, v0}, {x, bottom, u0, v1}, {right, y, u1, v0}, {right, bottom, u1, v1}};

    const uint32_t mark = g_esp;
    const uint32_t vertices = vavodo_locals(4 * 28, 4);
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t v = vertices + 28 * i;
        wrf(v, corners[i][0]);
        wrf(v + 4, corners[i][1]);
        wrf(v + 8, 1.0f);
        wrf(v + 12, 1.0f);
        wr32(v + 16, colour);
        wrf(v + 20, corners[i][2]);
        wrf(v + 24, corners[i][3]);
    }
    vavodo_call_args(sub_001181A0, 0x000E5BD1, {6, 4, vertices, 28});
    vavodo_locals_release(mark);
    vavodo_ret(20);
}
