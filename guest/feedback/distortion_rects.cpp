// The screen rectangles under the ten distortion patches: the integer box of
// each patch's four projected corners, widened by two pixels and clamped to
// the screen, with its top-left corner as the copy's destination point.
#include "guest/feedback/distortion.h"
#include "guest/feedback/distortion_steps.h"
#include "runtime/vavodo.h"

using namespace feedback;

namespace {

using P = DistortionPatch;
using R = ScreenRect;

constexpr uint32_t kTwoTo32 = 0x00170628;

struct Box {
    int32_t left, top, right, bottom;
};

// The projected corner: x rounded to float, y kept unrounded.
struct Corner {
    float x;
    double y;
};

Corner project(uint32_t out, uint32_t point, uint32_t m, uint32_t ra) {
    transform(out, point, m, ra);
    const double inv = rdf(kUnitConst) / rdf(out + 12);
    return {vavodo_f32(rdf(out) * inv), rdf(out + 4) * inv};
}

// Each bound moves outward past the corner; NaN and equal values change nothing.
void update(Box& b, const Corner& c, uint32_t& ra) {
    if (c.x < b.left) b.left = truncated(c.x, ra++);
    if (c.x > b.right) b.right = truncated(c.x, ra++);
    if (c.y < b.top) b.top = truncated(c.y, ra++);
    if (c.y > b.bottom) b.bottom = truncated(c.y, ra++);
}

// from + R x step: x, y and z as the rounded product plus from, w unrounded.
void grid_corner(uint32_t at, uint32_t from, uint32_t step, double rows) {
    for (uint32_t c = 0; c < 12; c += 4)
        wrf(at + c, vavodo_f32(static_cast<double>(vavodo_f32(rdf(step + c) * rows)) + rdf(from + c)));
    wrf(at + 12, vavodo_f32(rdf(from + 12) + rdf(step + 12) * rows));
}

void clamp(Box& b) {
    b.left -= kRectMargin;
    if (b.left <= 0) b.left = 0;
    b.right += kRectMargin;
    if (b.right <= 0) b.right = 1;
    b.top -= kRectMargin;
    if (b.top <= 0) b.top = 0;
    b.bottom += kRectMargin;
    if (b.bottom <= 0) b.bottom = 1;
    if (b.left >= kScreenWidth - 1) b.left = kScreenWidth - 1;
    if (b.right >= kScreenWidth) b.right = kScreenWidth;
    if (b.top >= kScreenHeight - 1) b.top = kScreenHeight - 1;
    if (b.bottom >= kScreenHeight) b.bottom = kScreenHeight;
}

}  // namespace

// cdecl (rects, points, view): all ten records, whatever the live count;
// eax = 0.
void sub_00021510() {
    const uint32_t rects = vavodo_arg(0), points = vavodo_arg(1), view = vavodo_arg(2);
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64, 16), out = vavodo_locals(16, 16), point = vavodo_locals(16, 16);
    for (uint32_t k = 0; k < ScreenDistortion::kPatchSlots; k++) {
        const uint32_t patch = ScreenDistortion::patch(k);
        combined_matrix(m, patch, view, 0x00021511, 0x00021512);
        uint32_t ra = 0x00021517;
        const Corner first = project(out, patch + P::kStart, m, 0x00021513);
        const int32_t x = truncated(first.x, ra++), y = truncated(first.y, ra++);
        Box b{x, y, x, y};
        update(b, project(out, patch + P::kEnd, m, 0x00021514), ra);
        const double rows = unsigned_count(static_cast<int32_t>(rd32(patch + P::kRows)), kTwoTo32);
        grid_corner(point, patch + P::kEnd, patch + P::kEndStep, rows);
        update(b, project(out, point, m, 0x00021515), ra);
        grid_corner(point, patch + P::kStart, patch + P::kStartStep, rows);
        update(b, project(out, point, m, 0x00021516), ra);
        clamp(b);
        const uint32_t rect = rects + R::kBytes * k;
        wr32(rect + R::kLeft, static_cast<uint32_t>(b.left));
        wr32(rect + R::kTop, static_cast<uint32_t>(b.top));
        wr32(rect + R::kRight, static_cast<uint32_t>(b.right));
        wr32(rect + R::kBottom, static_cast<uint32_t>(b.bottom));
        wr32(points + ScreenPoint::kBytes * k + ScreenPoint::kX, static_cast<uint32_t>(b.left));
        wr32(points + ScreenPoint::kBytes * k + ScreenPoint::kY, static_cast<uint32_t>(b.top));
    }
    vavodo_locals_release(mark);
    g_eax = 0;
    vavodo_ret();
}
