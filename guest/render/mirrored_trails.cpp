// The trail pass's own copy of the render view (the view, its 1040-byte
// inner block and the three 124-byte blocks inside that, each a method on
// the destination with the source as its argument, eax = the destination,
// pops 4; padding bytes are not copied), and the mirrored trail pass: a
// private copy of the view reflected across the plane z = h, through which
// the ribbons are drawn with the pass's mirrored flag.
#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"

using scene::RenderView;

namespace {

// The inner block as this copy walks it.
constexpr uint32_t kInnerHeadWords = 122;
constexpr uint32_t kInnerBlocks = 0x1E8;  // three blocks of kBlockBytes
constexpr uint32_t kBlockBytes = 124;
constexpr uint32_t kInnerTail = 0x35C;    // 44 words
constexpr uint32_t kInnerTailWords = 44;
constexpr uint32_t kInnerFlags = 0x40C;   // two bytes; +0x40E and +0x40F are padding
constexpr uint32_t kViewHeadWords = 6;

constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;

void copy_words(uint32_t dst, uint32_t src, uint32_t words) {
    for (uint32_t i = 0; i < words; i++) wr32(dst + 4 * i, rd32(src + 4 * i));
}

}  // namespace

// A 124-byte block.
void sub_000243B0() {
    const uint32_t dst = g_ecx, src = vavodo_arg(0);
    copy_words(dst, src, kBlockBytes / 4);
    g_eax = dst;
    vavodo_ret(4);
}

// The view's inner block.
void sub_00024A40() {
    const uint32_t dst = g_ecx, src = vavodo_arg(0);
    copy_words(dst, src, kInnerHeadWords);
    for (uint32_t k = 0; k < 3; k++) {
        g_ecx = dst + kInnerBlocks + kBlockBytes * k;
        vavodo_call_args(sub_000243B0, 0x00024A41, {src + kInnerBlocks + kBlockBytes * k});
    }
    copy_words(dst + kInnerTail, src + kInnerTail, kInnerTailWords);
    wr8(dst + kInnerFlags, rd8(src + kInnerFlags));
    wr8(dst + kInnerFlags + 1, rd8(src + kInnerFlags + 1));
    g_eax = dst;
    vavodo_ret(4);
}

// A render view.
void sub_00025180() {
    const uint32_t dst = g_ecx, src = vavodo_arg(0);
    copy_words(dst, src, kViewHeadWords);
    g_ecx = dst + RenderView::kVolume;
    vavodo_call_args(sub_00024A40, 0x00025181, {src + RenderView::kVolume});
    wr32(dst + RenderView::kInitValue, rd32(src + RenderView::kInitValue));
    wr8(dst + RenderView::kCameraMaster, rd8(src + RenderView::kCameraMaster));
    copy_words(dst + RenderView::kView, src + RenderView::kView, RenderView::kMatrices * RenderView::kMatrixBytes / 4);
    g_eax = dst;
    vavodo_ret(4);
}

// cdecl (view, h as the float's bits).
void sub_000252B0() {
    const uint32_t view = vavodo_arg(0);
    const float h = vavodo_argf(1);
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_END;
    f.local_bytes = RenderView::kBytes + 64;
    f.align16 = 1;
    vavodo_frame_enter(&f);
    const uint32_t mirror = f.local(0), copy = f.local(64);
    g_ecx = copy;
    vavodo_call_args(sub_00025180, 0x000252B1, {view});
    // Rows (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, -1, 0), (0, 0, 2h, 1).
    const uint32_t rows[16] = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kMinusOneBits, 0,
                               0,        0, vavodo_bits(h + h), kOneBits};
    for (uint32_t e = 0; e < 16; e++) wr32(mirror + 4 * e, rows[e]);
    g_ecx = copy;
    vavodo_call_args(sub_0004EFA0, 0x000252B2, {mirror});
    vavodo_call_cdecl(sub_00024C80, 0x000252B3, {copy, 1});
    vavodo_frame_leave(&f, 0);
}
