// Drawing the debug console: a full-screen background fading from blue to
// black, then the visible lines of the ring through the text overlay.
#include "guest/core/render_state.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kFlags = 0x4BB420, kViewLine = 0x4BB428, kTopLine = 0x4BB42C, kVisibleLines = 0x4BB440,
               kLineHeight = 0x4BB448, kLines = 0x4BB44C;
const uint32_t kRingLines = 250, kFollow = 1;

// Texts and the left edge in the game image.
const uint32_t kLineFormat = 0x1702F4, kLastLineOther = 0x17C17C, kTrailerOther = 0x17C180,
               kTrailerFollow = 0x17C184, kLeftEdge = 0x17C178;

// The Direct3D library's render-state copies, device words and vertex formats.
const uint32_t kCurrentFormat = 0x1C2C1C, kFormatHandles = 0x4B81E8, kColourFormat = 36;

// Queues one overlay line (x, y, format, values...); the caller removes them.
void queue(uint32_t x, uint32_t y, uint32_t format, const uint32_t* value, uint32_t return_address) {
    if (value) vavodo_call_cdecl(sub_000E4600, return_address, {x, y, format, *value});
    else vavodo_call_cdecl(sub_000E4600, return_address, {x, y, format});
}

}  // namespace

// Background: blending states, colour vertex format, a 640 x 480 strip.
void sub_000E3E00() {
    render_state(0x40354, 0x207, 0x124474, 0x000E3E01);  // depth function always
    render_state(0x40304, 1, 0x12447C, 0x000E3E02);      // blending on
    render_state(0x40344, 0x302, 0x124488, 0x000E3E03);  // source alpha
    render_state(0x40348, 0x303, 0x12448C, 0x000E3E04);  // one minus source alpha
    render_state(0x40300, 0, 0x124480, 0x000E3E05);      // alpha test off
    vavodo_call_args(sub_00114F20, 0x000E3E06, {0x900});
    if (rd32(kCurrentFormat) != kColourFormat) {
        vavodo_call_args(sub_00117020, 0x000E3E07, {rd32(kFormatHandles + 4 * kColourFormat)});
        wr32(kCurrentFormat, kColourFormat);
    }
    wr32(0x1241C0, 2);
    wr32(0x1241D0, 2);
    wr32(0x1241C8, 0);
    wr32(0x1241D8, 0);
    wr32(0x12418C, rd32(0x12418C) | 0x800);
    // Four vertices {x, y, z, rhw, colour} on the guest stack.
    const uint32_t mark = g_esp;
    const uint32_t vertices = g_esp - 80;
    g_esp = vertices;
    const uint32_t data[20] = {0,          0,          0x3F800000, 0x3F800000, 0xFF0000C0,
                               0,          0x43F00000, 0x3F800000, 0x3F800000, 0xFF000000,
                               0x44200000, 0,          0x3F800000, 0x3F800000, 0xFF0000C0,
                               0x44200000, 0x43F00000, 0x3F800000, 0x3F800000, 0xFF000000};
    for (uint32_t i = 0; i < 20; i++) wr32(vertices + 4 * i, data[i]);
    vavodo_call_args(sub_001181A0, 0x000E3E08, {6, 4, vertices, 20});
    g_esp = mark;
    vavodo_ret();
}

// Lines: the visible lines from view_line (follow mode) or top_line, then
// the next line and a trailer, through the overlay queue and its draw.
void sub_000E3F80() {
    vavodo_call(sub_000E45C0, 0x000E3F81);
    const bool follow = rd32(kFlags) & kFollow;
    uint32_t line = rd32(follow ? kViewLine : kTopLine);
    const uint32_t x = static_cast<uint32_t>(vavodo_fist32(rdf(kLeftEdge)));
    const int32_t visible = static_cast<int32_t>(rd32(kVisibleLines));
    const uint32_t height = rd32(kLineHeight);
    int32_t i = 0;
    for (; i < visible; i++) {
        const uint32_t text = kLines + 256 * line;
        queue(x, 40 + static_cast<uint32_t>(i) * height, kLineFormat, &text, 0x000E3F82);
        line = line + 1 == kRingLines ? 0 : line + 1;
    }
    const uint32_t rows = static_cast<uint32_t>(i);
    const uint32_t text = kLines + 256 * line;
    queue(x, 40 + rows * height, follow ? kLineFormat : kLastLineOther, &text, 0x000E3F83);
    queue(x, 40 + (rows + 1) * height, follow ? kTrailerFollow : kTrailerOther, nullptr, 0x000E3F84);
    vavodo_jump(sub_000E4270);
}

// Draw: reset the render state, the background, then the lines.
void sub_000E41E0() {
    vavodo_call(sub_000E1DE0, 0x000E41E1);
    vavodo_call(sub_000E3E00, 0x000E41E2);
    vavodo_jump(sub_000E3F80);
}
