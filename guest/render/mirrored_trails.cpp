// The trail pass's own copy of the render view (guest/render/view_copy.h)
// and the mirrored trail pass: a private copy of the view reflected across
// the plane z = h, through which the ribbons are drawn with the pass's
// mirrored flag.
#include "guest/render/view_copy.h"
#include "runtime/vavodo.h"

using render::ViewCopy;
using scene::RenderView;

namespace {

constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;

}  // namespace

// A 124-byte block.
void sub_000243B0() { ViewCopy::method(ViewCopy::record); }

// The view's inner block.
void sub_00024A40() {
    ViewCopy::method([](uint32_t dst, uint32_t src) { ViewCopy::volume(dst, src, sub_000243B0, 0x00024A41); });
}

// A render view.
void sub_00025180() {
    ViewCopy::method([](uint32_t dst, uint32_t src) { ViewCopy::view(dst, src, sub_00024A40, 0x00025181); });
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
