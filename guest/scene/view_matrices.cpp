// The render view's derived matrices and the ways a camera is placed: the
// initialiser and its constructor wrapper, the depth range, the update, the
// recalculation (view or camera matrix first, then the swapped view, the
// view-projection, the clip and the screen matrices), the pre-multiply,
// look-at, camera from angles, and the axis rotation of any matrix.
#include "guest/scene/render_view.h"
#include "guest/scene/view_math.h"
#include "runtime/vavodo.h"

using scene::element;
using scene::kOneBits;
using scene::multiply_into;
using scene::RenderView;
using scene::set_identity;

namespace {

// Image constants.
constexpr uint32_t kHalf = 0x18AC34;           // h: the screen matrix's half factor
constexpr uint32_t kOne = 0x18AC38;            // k
constexpr uint32_t kHeightFactor = 0x170620;   // g
constexpr uint32_t kDepthUpper = 0x171324, kDepthLower = 0x171320;
constexpr uint32_t kUnsignedCorrection = 0x170628;

// Immediates of the guest code.
constexpr uint32_t kDepthMax = 0x4B800000;     // 16777216.0
constexpr double kDepthClampHigh = 16777216.0, kDepthClampLow = 65536.0;
constexpr uint32_t kDepthScale = 0x4B7FFFFF;   // 16777215.0
constexpr uint32_t kWidth640 = 0x44200000, kHeight480 = 0x43F00000;
constexpr uint32_t kTwo = 0x40000000, kMinusOne = 0xBF800000;
constexpr uint32_t kChop = 0x0C00;             // rounding field: toward zero

struct Vec3 {
    double x, y, z;
};

Vec3 read3(uint32_t v) {
    return {rdf(v), rdf(v + 4), rdf(v + 8)};
}

// a x b into out (x, y, z), out.w = 0.
void cross_into(uint32_t out, uint32_t a_at, uint32_t b_at) {
    const Vec3 a = read3(a_at), b = read3(b_at);
    wrf(out, vavodo_f32(a.y * b.z - a.z * b.y));
    wrf(out + 4, vavodo_f32(a.z * b.x - a.x * b.z));
    wrf(out + 8, vavodo_f32(a.x * b.y - a.y * b.x));
    wr32(out + 12, 0);
}

double dot3(uint32_t a_at, uint32_t b_at) {
    const Vec3 a = read3(a_at), b = read3(b_at);
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

// this = view: recalculates every derived matrix; pops 0.
void sub_0004EEA0() {
    const uint32_t view = g_ecx;
    const bool camera_first = rd8(view + RenderView::kCameraMaster) != 0;
    const uint32_t from = view + (camera_first ? RenderView::kCamera : RenderView::kView);
    const uint32_t to = view + (camera_first ? RenderView::kView : RenderView::kCamera);
    guest_copy_words(to, from, 16);
    g_ecx = to;
    vavodo_call(sub_00027A30, 0x0004EEA1);  // the rigid inverse, in place
    const uint32_t swapped = view + RenderView::kSwappedView, vp = view + RenderView::kViewProjection;
    guest_copy_words(swapped, view + RenderView::kView, 16);
    multiply_into(swapped, swapped, view + RenderView::kAxisSwap, 0x0004EEA2);
    multiply_into(vp, swapped, view + RenderView::kProjection, 0x0004EEA3);
    multiply_into(view + RenderView::kClip, vp, view + RenderView::kDepthRemap, 0x0004EEA4);
    g_ecx = view;
    vavodo_call(sub_0004EB40, 0x0004EEA5);
    vavodo_ret();
}

// this = view: the screen matrix from the viewport and the depth scale, then
// the world-to-screen matrix; pops 0.
void sub_0004EB40() {
    const uint32_t view = g_ecx;
    const uint32_t screen = view + RenderView::kScreen, to_screen = view + RenderView::kWorldToScreen;
    const double width = rdf(view + RenderView::kWidth), height = rdf(view + RenderView::kHeight);
    set_identity(screen);
    wrf(element(screen, 0, 0), vavodo_f32(width * rdf(kHalf)));
    wrf(element(screen, 3, 0), vavodo_f32(width * rdf(kHalf)));
    wrf(element(screen, 1, 1), vavodo_f32(height * rdf(kHeightFactor)));
    wrf(element(screen, 3, 1), vavodo_f32(height * rdf(kHalf)));
    wr32(element(screen, 2, 2), rd32(view + RenderView::kDepthScale));
    guest_copy_words(to_screen, view + RenderView::kViewProjection, 16);
    multiply_into(to_screen, to_screen, screen, 0x0004EB41);
    vavodo_ret();
}

// this = view; (m): view = m x view, then recalculated; pops 4.
void sub_0004EFA0() {
    const uint32_t view = g_ecx, m = vavodo_arg(0);
    multiply_into(view + RenderView::kView, m, view + RenderView::kView, 0x0004EFA1);
    g_ecx = view;
    vavodo_call(sub_0004EEA0, 0x0004EFA2);
    vavodo_ret(4);
}

// this = output matrix; (eye, target, up by value, 48 bytes): a look-at view
// looking along +y of its own space with +z up. The block is normalised in
// place; pops 48.
void sub_0004E4E0() {
    const uint32_t out = g_ecx;
    const uint32_t eye = g_esp + 4, target = eye + 16, up = eye + 32;
    const uint32_t mark = g_esp;
    const uint32_t forward = vavodo_locals(48, 16), right = forward + 16, upward = forward + 32;
    vavodo_call_args(sub_000FF0C2, 0x0004E4E1, {up, up});
    for (uint32_t i = 0; i < 4; i++)
        wrf(forward + 4 * i, vavodo_f32(static_cast<double>(rdf(target + 4 * i)) - rdf(eye + 4 * i)));
    vavodo_call_args(sub_000FF0C2, 0x0004E4E2, {forward, forward});
    cross_into(right, forward, up);
    vavodo_call_args(sub_000FF0C2, 0x0004E4E3, {right, right});
    cross_into(upward, right, forward);
    vavodo_call_args(sub_000FF0C2, 0x0004E4E4, {upward, upward});
    const uint32_t axes[3] = {right, forward, upward};
    for (uint32_t r = 0; r < 3; r++) {
        for (uint32_t c = 0; c < 3; c++) wr32(element(out, r, c), rd32(axes[c] + 4 * r));
        wr32(element(out, r, 3), 0);
    }
    for (uint32_t c = 0; c < 3; c++) wrf(element(out, 3, c), vavodo_f32(-dot3(eye, axes[c])));
    wr32(element(out, 3, 3), kOneBits);
    vavodo_locals_release(mark);
    vavodo_ret(48);
}

// The alignment bytes in front of the look-at run into it.
void sub_0004E4D7() { vavodo_jump(sub_0004E4E0); }

// this = view; (eye, target: pointers to 4 f32): the view matrix looks from
// eye at target with up (0, 0, 1, 1); nothing recalculated; pops 8.
void sub_0004EA80() {
    const uint32_t view = g_ecx, eye = vavodo_arg(0), target = vavodo_arg(1);
    g_esp -= 48;
    guest_copy_words(g_esp, eye, 4);
    guest_copy_words(g_esp + 16, target, 4);
    const uint32_t up[4] = {0, 0, kOneBits, kOneBits};
    for (uint32_t i = 0; i < 4; i++) wr32(g_esp + 32 + 4 * i, up[i]);
    g_ecx = view + RenderView::kView;
    vavodo_call(sub_0004E4E0, 0x0004EA81);
    vavodo_ret(8);
}

// this = view; (pos: 3 f32, pitch, heading): camera = Rx(pitch) Rz(heading)
// T(pos); nothing recalculated; pops 12.
void sub_0004E7F0() {
    const uint32_t view = g_ecx, pos = vavodo_arg(0), pitch = vavodo_arg(1), heading = vavodo_arg(2);
    const uint32_t camera = view + RenderView::kCamera;
    set_identity(camera);
    g_ecx = camera;
    vavodo_call_args(sub_00025800, 0x0004E7F1, {pitch, 0, 0});
    g_ecx = camera;
    vavodo_call_args(sub_00025800, 0x0004E7F2, {0, 0, heading});
    g_ecx = camera;
    vavodo_call_args(sub_0001FF40, 0x0004E7F3, {rd32(pos), rd32(pos + 4), rd32(pos + 8)});
    vavodo_ret(12);
}

// this = any matrix; (axis: 3 f32, not normalised; angle in radians):
// this = R x this, R the rotation about the axis, each element in double
// and stored as a float; pops 8.
void sub_0004E250() {
    const uint32_t self = g_ecx;
    const Vec3 a = read3(vavodo_arg(0));
    const double angle = vavodo_argf(1);
    const double c = rc_cos(angle), s = rc_sin(angle);
    const double t = rdf(kOne) - c;
    const double x = a.x, y = a.y, z = a.z;
    const double rows[3][3] = {
        {c + x * x * t, x * y * t + z * s, x * z * t - y * s},
        {x * y * t - z * s, c + y * y * t, y * z * t + x * s},
        {x * z * t + y * s, y * z * t - x * s, c + z * z * t},
    };
    const uint32_t mark = g_esp;
    const uint32_t rotation = vavodo_locals(64, 16);
    set_identity(rotation);
    for (uint32_t r = 0; r < 3; r++)
        for (uint32_t col = 0; col < 3; col++) wrf(element(rotation, r, col), vavodo_f32(rows[r][col]));
    multiply_into(self, rotation, self, 0x0004E251);
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// this = view; (value): initialises the view. The depth range recalculates
// with the viewport and master flag as they were before; the fog stop then
// takes this view; only after that the viewport fields are set. eax as the
// fog stop left it; pops 4.
void sub_0004F110() {
    const uint32_t view = g_ecx, value = vavodo_arg(0);
    wr32(view + RenderView::kInitValue, value);
    set_identity(view + RenderView::kView);
    set_identity(view + RenderView::kCamera);
    const uint32_t swap = view + RenderView::kAxisSwap, remap = view + RenderView::kDepthRemap;
    set_identity(swap);
    wr32(element(swap, 1, 1), 0);
    wr32(element(swap, 1, 2), kOneBits);
    wr32(element(swap, 2, 1), kOneBits);
    wr32(element(swap, 2, 2), 0);
    set_identity(remap);
    wr32(element(remap, 2, 2), kTwo);
    wr32(element(remap, 3, 2), kMinusOne);
    g_ecx = view;
    vavodo_call_args(sub_0004EFE0, 0x0004F111, {kDepthMax});
    vavodo_call_cdecl(sub_000E1AA0, 0x0004F112, {view});
    wr8(view + RenderView::kCameraMaster, 0);
    wr32(view + RenderView::kWidth, kWidth640);
    wr32(view + RenderView::kHeight, kHeight480);
    wr32(view + RenderView::kDepthScale, kDepthScale);
    vavodo_ret(4);
}

// this = view: the constructor; eax = this; pops 0.
void sub_0004F330() {
    const uint32_t view = g_ecx;
    vavodo_call_args(sub_0004F110, 0x0004F331, {0});
    g_eax = view;
    vavodo_ret();
}

// this = view: recalculates, then places the view volume with the camera
// matrix; eax of the placement; pops 0.
void sub_0004F310() {
    const uint32_t view = g_ecx;
    vavodo_call(sub_0004EEA0, 0x0004F311);
    g_ecx = view + RenderView::kVolume;
    vavodo_call_args(sub_000F79A0, 0x0004F312, {view + RenderView::kCamera});
    vavodo_ret();
}

// this = view; (depth): the depth range, clamped, truncated and made a whole
// multiple of 256, then everything recalculated; pops 4.
void sub_0004EFE0() {
    const uint32_t view = g_ecx;
    double depth = vavodo_argf(0);
    if (depth > rdf(kDepthUpper))
        depth = kDepthClampHigh;
    else if (depth < rdf(kDepthLower))
        depth = kDepthClampLow;
    const uint32_t control = g_fp_control_word;
    g_fp_control_word = control | kChop;
    const int32_t whole = vavodo_fist32(depth) & ~0xFF;
    g_fp_control_word = control;
    double range = whole;
    if (whole < 0) range += rdf(kUnsignedCorrection);
    wrf(view + RenderView::kDepthRange, vavodo_f32(range));
    // A provisional screen matrix; the recalculation rebuilds it whole.
    const uint32_t screen = view + RenderView::kScreen;
    const double d = rdf(view + RenderView::kDepthRange), h = rdf(kHalf);
    set_identity(screen);
    wrf(element(screen, 2, 2), vavodo_f32(rdf(kHeightFactor) * h * d));
    wrf(element(screen, 3, 2), vavodo_f32(h * h * d));
    g_ecx = view;
    vavodo_call(sub_0004EEA0, 0x0004EFE1);
    vavodo_ret(4);
}
