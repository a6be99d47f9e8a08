// The render view's accessors: the addresses of its embedded matrices, the
// camera position's getter and setter and the copy-out of its view volume.
// All are methods on the view (ecx).
#include "guest/scene/render_view.h"

#include "runtime/vavodo.h"

using scene::RenderView;
using scene::ViewVolume;

namespace {

const uint32_t kOne = 0x3F800000;  // 1.0f, an immediate of the guest code

void matrix_address(uint32_t offset) {
    g_eax = g_ecx + offset;
    vavodo_ret();
}

}  // namespace

// (out): out = (camera position, 1.0); eax = out; pops 4.
void sub_0004E790() {
    const uint32_t view = g_ecx, out = vavodo_arg(0);
    for (uint32_t i = 0; i < 3; i++) wr32(out + 4 * i, rd32(view + RenderView::kCameraPosition + 4 * i));
    wr32(out + 12, kOne);
    g_eax = out;
    vavodo_ret(4);
}

// (x, y, z): moves the camera matrix's translation only; eax = z, edx = y
// (their bits); pops 12.
void sub_0004E7C0() {
    const uint32_t view = g_ecx;
    const uint32_t x = vavodo_arg(0), y = vavodo_arg(1), z = vavodo_arg(2);
    wr32(view + RenderView::kCameraPosition, x);
    wr32(view + RenderView::kCameraPosition + 4, y);
    wr32(view + RenderView::kCameraPosition + 8, z);
    g_eax = z;
    g_edx = y;
    vavodo_ret(12);
}

void sub_0004EAF0() { matrix_address(RenderView::kSwappedView); }
void sub_0004EB00() { matrix_address(RenderView::kProjection); }
// Alignment bytes in front of the camera matrix accessor fall into it.
void sub_0004EB08() { vavodo_jump(sub_0004EB10); }
void sub_0004EB10() { matrix_address(RenderView::kCamera); }
void sub_0004EB20() { matrix_address(RenderView::kWorldToScreen); }
void sub_0004EB30() { matrix_address(RenderView::kScreen); }

// (dst): copies the view volume to dst as one dword string move, downwards
// when the direction flag is set as the instruction does; pops 4.
void sub_0004EC90() {
    const uint32_t esi = g_esi, edi = g_edi;
    g_esi = g_ecx + RenderView::kVolume;
    g_edi = vavodo_arg(0);
    g_ecx = ViewVolume::kBytes / 4;
    vavodo_rep_movs(4);
    g_esi = esi;
    g_edi = edi;
    vavodo_ret(4);
}
