// Two overlays the play screen draws at the end of each frame: the message
// ticker (the oldest message on one line near the bottom, faded in, held,
// faded out, then dropped onto the free list) and the title-safe frame.
#include "runtime/vavodo.h"

namespace {

// MessageTicker at g:0x4B8C00 and its TickerMessage records.
const uint32_t kTicker = 0x4B8C00, kFirst = 0x0C, kLast = 0x10, kFree = 0x14;
const uint32_t kPrevious = 0, kNext = 4, kText = 8, kExtra1 = 40, kExtra2 = 44, kExtra3 = 48, kAge = 52;
// Timing constants, the value one and the alpha scale in the image.
const uint32_t kFadeInEnd = 0x17C11C, kHoldEnd = 0x17C120, kLife = 0x17C124, kOne = 0x18AC38, kAlphaScale = 0x1711EC;
const uint32_t kShortFormat = 0x17C128, kLongFormat = 0x17C140;
// GameTime.frame_seconds, the overlay's current font and colour '0'.
const uint32_t kFrameSeconds = 0x4B8BA0, kFontIndex = 0x4CEAC8, kFonts = 0x4CAE70, kFontBytes = 5148,
               kColourZero = 0x4CEA50 + 4 * '0';
// The safe frame's matrix copy, toggle, one-shot byte and toggle name.
const uint32_t kMatrixCopy = 0x4D45A0, kToggle = 0x4D4574, kPublishOnce = 0x1C359C, kToggleName = 0x17C198;

}  // namespace

// Age the shown message (ecx the ticker; seconds as a float) and move it
// to the free list once its age reaches the life constant (a NaN age
// stays); pops 4.
void sub_000E38C0() {
    const uint32_t ticker = g_ecx;
    const float seconds = vavodo_argf(0);
    const uint32_t message = rd32(ticker + kFirst);
    if (message) {
        const float age = vavodo_f32(static_cast<double>(rdf(message + kAge)) + static_cast<double>(seconds));
        wrf(message + kAge, age);
        if (static_cast<double>(age) >= static_cast<double>(rdf(kLife))) {
            const uint32_t p = rd32(message + kPrevious), n = rd32(message + kNext);
            if (p) {
                wr32(p + kNext, n);
                if (n) wr32(n + kPrevious, p);
                else wr32(ticker + kLast, p);
            } else if (n) {
                wr32(ticker + kFirst, n);
                wr32(n + kPrevious, 0);
            } else {
                wr32(ticker + kFirst, 0);
                wr32(ticker + kLast, 0);
            }
            wr32(message + kPrevious, 0);
            wr32(message + kNext, rd32(ticker + kFree));
            wr32(ticker + kFree, message);
        }
    }
    vavodo_ret(4);
}

// The per-frame ticker: age by the frame's game time, then the shown
// message queued on the overlay in colour '0' with its fade, and the
// overlay drawn.
void sub_000E3940() {
    vavodo_push32(rd32(kFrameSeconds));
    g_ecx = kTicker;
    vavodo_call(sub_000E38C0, 0x000E3941);
    const uint32_t message = rd32(kTicker + kFirst);
    if (!message) {
        vavodo_ret();
        return;
    }
    vavodo_call(sub_000E45C0, 0x000E3942);
    const uint32_t height = rd32(kFonts + kFontBytes * rd32(kFontIndex));
    const uint32_t y = 448 - height;
    const double a = rdf(message + kAge), fade_in = rdf(kFadeInEnd), hold = rdf(kHoldEnd), life = rdf(kLife),
                 one = rdf(kOne);
    double v;
    if (a < fade_in) v = one - (fade_in - a) / fade_in;
    else if (a < hold) v = one;
    else v = (life - a) / (life - hold);
    wr8(kColourZero, 128);
    wr8(kColourZero + 1, 128);
    wr8(kColourZero + 2, 128);
    vavodo_fpush(v * static_cast<double>(rdf(kAlphaScale)));
    vavodo_call(sub_000FF7BC, 0x000E3943);
    wr8(kColourZero + 3, static_cast<uint8_t>(g_eax));
    const uint32_t e1 = rd32(message + kExtra1), e2 = rd32(message + kExtra2), e3 = rd32(message + kExtra3);
    if (e1) vavodo_call_cdecl(sub_000E4600, 0x000E3944, {32, y, kLongFormat, 48, message + kText, e2, e3, e1});
    else vavodo_call_cdecl(sub_000E4600, 0x000E3945, {32, y, kShortFormat, 48, message + kText, e2, e3});
    vavodo_jump(sub_000E4270);
}

// Safe frame (a word not used, the matrix; the caller removes them): the
// matrix copied and transposed, the render state reset, the toggle
// published once, and the title-safe outline while it is set.
void sub_000E46F0() {
    const uint32_t matrix = vavodo_arg(1);
    for (uint32_t k = 0; k < 64; k += 4) wr32(kMatrixCopy + k, rd32(matrix + k));
    vavodo_call_args(sub_000FF344, 0x000E46F1, {kMatrixCopy, kMatrixCopy});
    vavodo_call(sub_000E1DE0, 0x000E46F2);
    vavodo_call_args(sub_00117AD0, 0x000E46F3, {0, 0});
    if (rd8(kPublishOnce) == 1) {
        vavodo_call_cdecl(sub_000E4E00, 0x000E46F4, {kToggleName, kToggle});
        wr8(kPublishOnce, 0);
    }
    if (rd8(kToggle)) {
        const uint32_t corners[5][2] = {{48, 36}, {592, 36}, {592, 444}, {48, 444}, {48, 36}};
        for (uint32_t k = 0; k < 4; k++)
            vavodo_call_cdecl(sub_000E1780, 0x000E46F5 + k,
                              {corners[k][0], corners[k][1], corners[k + 1][0], corners[k + 1][1], 0xFFFFFFFF});
    }
    vavodo_ret();
}
