// The distortion patch builder and the wobble update. The builder lays an
// upright trapezoid facing the camera at a world position and keeps it for
// this frame when all four corners lie in front of the camera and their
// screen box touches the screen. The x87 keeps unrounded what the guest
// kept on its stack; vavodo_f32 marks each store.
#include "guest/feedback/distortion.h"
#include "guest/feedback/distortion_steps.h"
#include "runtime/vavodo.h"

using namespace feedback;

namespace {

using P = DistortionPatch;

constexpr uint32_t kLeftFactor = 0x00170620;
constexpr uint32_t kRightFactor = 0x0018AC34;
constexpr uint32_t kFirstMax = 0x0017061C;  // the first corner's stand-in for both maxima
constexpr uint32_t kFirstMin = 0x00170618;  // and for both minima
constexpr uint32_t kKeepMaxMinX = 0x00170614;
constexpr uint32_t kKeepMaxMinY = 0x00170610;
constexpr uint32_t kWobbleRate = 0x001705FC, kWobbleScale = 0x0017060C;

constexpr int32_t kFar = 100000;

struct Bounds {
    int32_t min_x = kFar, min_y = kFar, max_x = -kFar, max_y = -kFar;
};

// Tightens the bounds by one projected corner: strict, ordered comparisons
// (a NaN changes nothing), each changed bound converted by the runtime. The
// first corner compares with the image's stand-ins.
void widen(Bounds& b, float sx, double sy, bool first, uint32_t& ra) {
    const double max_x = first ? rdf(kFirstMax) : b.max_x, min_x = first ? rdf(kFirstMin) : b.min_x;
    if (sx > max_x) b.max_x = truncated(sx, ra++);
    if (sx < min_x) b.min_x = truncated(sx, ra++);
    const double max_y = first ? rdf(kFirstMax) : b.max_y, min_y = first ? rdf(kFirstMin) : b.min_y;
    if (sy > max_y) b.max_y = truncated(sy, ra++);
    if (sy < min_y) b.min_y = truncated(sy, ra++);
}

void store_vector(uint32_t at, double x, double y, double z, double w) {
    wrf(at, vavodo_f32(x));
    wrf(at + 4, vavodo_f32(y));
    wrf(at + 8, vavodo_f32(z));
    wrf(at + 12, vavodo_f32(w));
}

}  // namespace

// cdecl (x, y, z, base width, top width, height, columns, rows, view): adds
// the patch at index count when it is kept. The clamped columns and rows are
// left in their argument slots.
void sub_000200B0() {
    const float x = vavodo_argf(0), y = vavodo_argf(1), z = vavodo_argf(2);
    const float base = vavodo_argf(3), top = vavodo_argf(4), height = vavodo_argf(5);
    float columns = vavodo_argf(6), rows = vavodo_argf(7);
    const uint32_t view = vavodo_arg(8);

    if (rows < height) vavodo_set_arg(7, vavodo_bits(rows = height));
    if (columns < base) vavodo_set_arg(6, vavodo_bits(columns = base));
    if (columns < top) vavodo_set_arg(6, vavodo_bits(columns = top));

    const uint32_t n = rd32(ScreenDistortion::kCount);
    if (n >= ScreenDistortion::kPatchSlots) {
        VAVODO_LOG_ONCE("[DISTORT] patch table full\n");
        vavodo_ret();
        return;
    }
    const uint32_t patch = ScreenDistortion::patch(n);

    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64, 16);
    const uint32_t out = vavodo_locals(16, 16), in = vavodo_locals(16, 16), scaled = vavodo_locals(16, 16);
    g_ecx = view;
    vavodo_call(sub_0004EB20, 0x000200B1);
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, rd32(g_eax + 4 * i));
    g_ecx = view;
    vavodo_call(sub_0004EB10, 0x000200B2);
    const double cx = rdf(g_eax + 48), cy = rdf(g_eax + 52), cz = rdf(g_eax + 56);

    // Facing: right = d x up and forward = up x right, up = (k0, k0, 1).
    const double k0 = rdf(kZeroConst), one = rdf(kUnitConst);
    const float dx = vavodo_f32(x - cx);
    const double dy = y - cy, dz = z - cz;
    const double ry = k0 * dz - dx;
    const double right_z = k0 * dx - k0 * dy;
    const float rx = vavodo_f32(dy - k0 * dz), rz = vavodo_f32(right_z);
    const double fx = k0 * right_z - ry;
    const float fy = vavodo_f32(rx - k0 * right_z), fz = vavodo_f32(k0 * ry - k0 * rx);
    const float g = vavodo_f32(one / std::sqrt(fx * fx + static_cast<double>(fy) * fy + static_cast<double>(fz) * fz));
    const float forward[3] = {vavodo_f32(fx * g), vavodo_f32(fy * g), vavodo_f32(fz * g)};
    const float h = vavodo_f32(one / std::sqrt(static_cast<double>(rx) * rx + static_cast<double>(rz) * rz + ry * ry));
    const float right[3] = {vavodo_f32(rx * h), vavodo_f32(ry * h), vavodo_f32(rz * h)};

    const uint32_t matrix = patch + P::kMatrix;
    for (uint32_t e = 0; e < 16; e++) wr32(matrix + 4 * e, e % 5 == 0 ? kOneBits : 0);
    g_ecx = matrix;
    vavodo_call_args(sub_0001FF40, 0x000200B3, {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)});
    for (uint32_t c = 0; c < 3; c++) {
        wrf(matrix + 4 * c, right[c]);
        wrf(matrix + 16 + 4 * c, forward[c]);
        wr32(matrix + 32 + 4 * c, c == 2 ? kOneBits : 0);
    }

    // The rows: from the top width at the given height to the base width at 0.
    const double left = rdf(kLeftFactor), right_factor = rdf(kRightFactor);
    const float start_x = vavodo_f32(top * left), end_x = vavodo_f32(top * right_factor);
    wrf(patch + P::kStart, start_x);
    wr32(patch + P::kStart + 4, 0);
    wrf(patch + P::kStart + 8, height);
    wr32(patch + P::kStart + 12, kOneBits);
    wrf(patch + P::kEnd, end_x);
    wr32(patch + P::kEnd + 4, 0);
    wrf(patch + P::kEnd + 8, height);
    wr32(patch + P::kEnd + 12, kOneBits);
    const double r = one / rows;
    const double zero = 0.0;
    const float start_numerators[4] = {vavodo_f32(base * left - start_x), vavodo_f32(-zero), vavodo_f32(-height),
                                       vavodo_f32(one - 1.0)};
    const float base_right = vavodo_f32(base * right_factor);
    const float end_numerators[4] = {vavodo_f32(base_right - end_x), vavodo_f32(-zero), vavodo_f32(-height),
                                     vavodo_f32(one - 1.0)};
    store_vector(patch + P::kStartStep, start_numerators[0] * r, start_numerators[1] * r, start_numerators[2] * r,
                 start_numerators[3] * r);
    store_vector(patch + P::kEndStep, end_numerators[0] * r, end_numerators[1] * r, end_numerators[2] * r,
                 end_numerators[3] * r);

    const int32_t grid_columns = truncated(columns, 0x000200B4);
    wr32(patch + P::kColumns, static_cast<uint32_t>(grid_columns));
    const int32_t grid_rows = truncated(rows, 0x000200B5);
    wr32(patch + P::kRows, static_cast<uint32_t>(grid_rows));
    if (!patch_fits(grid_columns, grid_rows)) {
        vavodo_locals_release(mark);
        vavodo_ret();
        return;
    }

    const uint32_t product = vavodo_locals(64, 16);
    vavodo_call_args(sub_000FF246, 0x000200B6, {product, matrix, m});
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, rd32(product + 4 * i));

    Bounds b;
    uint32_t ra = 0x000200BD;
    for (int corner = 0; corner < 4; corner++) {
        switch (corner) {
        case 0: transform(out, patch + P::kStart, m, 0x000200B7); break;
        case 1: transform(out, patch + P::kEnd, m, 0x000200B8); break;
        case 2: {
            const uint32_t end = patch + P::kEnd, step = patch + P::kEndStep;
            wrf(in, vavodo_f32(rdf(end) + static_cast<double>(rdf(step)) * rows));
            for (uint32_t c = 4; c < 16; c += 4) {
                const float scaled_step = vavodo_f32(static_cast<double>(rows) * rdf(step + c));
                wrf(in + c, vavodo_f32(static_cast<double>(scaled_step) + rdf(end + c)));
            }
            transform(out, in, m, 0x000200B9);
            break;
        }
        default:
            vavodo_call_cdecl(sub_0001CBD0, 0x000200BA, {scaled, vavodo_bits(rows), patch + P::kStartStep});
            g_ecx = patch;
            vavodo_call_args(sub_0001CB90, 0x000200BB, {in, scaled});
            g_ecx = m;
            vavodo_call_args(sub_0001FE90, 0x000200BC, {out, in});
            break;
        }
        const double w = rdf(out + 12);
        if (w <= k0) {
            vavodo_locals_release(mark);
            vavodo_ret();
            return;
        }
        const double i = one / w;
        const float sx = vavodo_f32(rdf(out) * i);
        widen(b, sx, rdf(out + 4) * i, corner == 0, ra);
    }
    vavodo_locals_release(mark);

    // Kept when the box reaches the screen; an unordered test keeps.
    if (b.max_x >= 0 && b.max_y >= 0 && !(static_cast<double>(b.min_x) > rdf(kKeepMaxMinX)) &&
        !(static_cast<double>(b.min_y) > rdf(kKeepMaxMinY)))
        wr32(ScreenDistortion::kCount, n + 1);
    vavodo_ret();
}

// cdecl (t): every phase moves by t (rate x scale), up when above zero and
// down otherwise, and its offset becomes the sine of the stored phase.
void sub_00020790() {
    const double dt = vavodo_argf(0) * (static_cast<double>(rdf(kWobbleRate)) * rdf(kWobbleScale));
    for (uint32_t i = 0; i < ScreenDistortion::kWobbleValues; i++) {
        const double p = rdf(ScreenDistortion::phase(i));
        const float moved = vavodo_f32(p > rdf(kZeroConst) ? p + dt : p - dt);
        wrf(ScreenDistortion::phase(i), moved);
        wrf(ScreenDistortion::offset(i), vavodo_f32(rc_sin(moved)));
    }
    g_ecx = 4 * ScreenDistortion::kWobbleValues;
    vavodo_ret();
}
