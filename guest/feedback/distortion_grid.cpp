// The distortion patch grid drawer: every grid point projected through the
// patch and view matrices into one triangle strip of pre-transformed,
// textured vertices whose texture coordinates are the undisplaced screen
// point. Interior points move by offsets that a hash of their patch-space
// position picks from the wobble table; edge points never move.
#include "guest/feedback/distortion.h"
#include "guest/feedback/distortion_steps.h"
#include "runtime/vavodo.h"

using namespace feedback;

namespace {

using P = DistortionPatch;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kTexelShift = 0x0018AC34;  // added before the texture scaling
constexpr uint32_t kScaleU = 0x00170614, kScaleV = 0x00170610;
constexpr uint32_t kTwoTo32 = 0x00170628;
constexpr uint32_t kHashScale = 0x001705F8;
constexpr uint32_t kShiftX = 0x00170604, kShiftZ = 0x00170608;
constexpr uint32_t kUpperBound = 0x00170624;
constexpr uint32_t kTriangleStrip = 6;

struct Vec {
    float c[4];
};

Vec read_vector(uint32_t at) {
    return {{rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}};
}

Vec sum(const Vec& a, const Vec& b) {
    Vec r;
    for (int i = 0; i < 4; i++) r.c[i] = vavodo_f32(static_cast<double>(a.c[i]) + b.c[i]);
    return r;
}

// (end - start) x (1/C) per component.
Vec column_step(const Vec& start, const Vec& end, double reciprocal) {
    Vec r;
    for (int i = 0; i < 4; i++) r.c[i] = vavodo_f32((static_cast<double>(end.c[i]) - start.c[i]) * reciprocal);
    return r;
}

// Row 0's step: the y, z and w differences are stored before the product.
Vec first_column_step(const Vec& start, const Vec& end, double reciprocal) {
    Vec r;
    r.c[0] = vavodo_f32((static_cast<double>(end.c[0]) - start.c[0]) * reciprocal);
    for (int i = 1; i < 4; i++)
        r.c[i] = vavodo_f32(static_cast<double>(vavodo_f32(static_cast<double>(end.c[i]) - start.c[i])) * reciprocal);
    return r;
}

// A value converted under the chop rounding the code sets around it.
int32_t chopped(float value) {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word = saved | 0x0C00;
    const int32_t r = vavodo_fist32(value);
    g_fp_control_word = saved;
    return r;
}

struct Vertex {
    float x, y, z, u, v;
};

class GridDrawer {
public:
    GridDrawer(uint32_t matrix, uint32_t point, uint32_t out, int32_t width, int32_t height, int32_t x_origin,
               int32_t y_origin)
        : matrix_(matrix), point_(point), out_(out), one_(rdf(kUnitConst)),
          inv_width_(vavodo_f32(one_ / width)), inv_height_(vavodo_f32(one_ / height)),
          x_origin_(vavodo_f32(x_origin)), y_origin_(vavodo_f32(y_origin)) {}

    // The screen point of q, clamped, with its texture coordinates.
    Vertex project(const Vec& q, uint32_t ra) {
        for (int i = 0; i < 4; i++) wrf(point_ + 4 * i, q.c[i]);
        transform(out_, point_, matrix_, ra);
        const float inv = vavodo_f32(one_ / rdf(out_ + 12));
        Vertex v;
        v.x = vavodo_f32(rdf(out_) * inv);
        v.z = vavodo_f32(rdf(out_ + 8) * inv);
        double y = rdf(out_ + 4) * inv;
        const double lower = rdf(kZeroConst), upper = rdf(kUpperBound);
        if (v.x < lower) v.x = 0.0f;
        else if (v.x > upper) v.x = 4095.0f;
        if (y < lower) y = lower;
        else if (y > upper) y = upper;
        v.y = vavodo_f32(y);
        const double shift = rdf(kTexelShift);
        v.u = vavodo_f32(rdf(kScaleU) * (inv_width_ * (shift + (static_cast<double>(v.x) - x_origin_))));
        v.v = vavodo_f32(rdf(kScaleV) * (inv_height_ * (shift + (y - y_origin_))));
        return v;
    }

    // The vertex of q moved by its hashed offsets; u and v stay q's own.
    Vertex displaced(const Vec& q, Vertex undisplaced, uint32_t ra) {
        const double k = rdf(kHashScale);
        const uint32_t hash = static_cast<uint32_t>(chopped(vavodo_f32(q.c[0] * k))) ^
                              static_cast<uint32_t>(chopped(vavodo_f32(q.c[2] * k)));
        const uint32_t s1 = hash * 435898247u + 938284287u;
        const uint32_t s2 = hash * 0xB4B62931u + 0xF3CAE078u;
        Vec moved = q;
        moved.c[0] = vavodo_f32(q.c[0] + static_cast<double>(rdf(ScreenDistortion::offset(s1 % 11))) * rdf(kShiftX));
        moved.c[2] = vavodo_f32(q.c[2] + static_cast<double>(rdf(ScreenDistortion::offset(s2 % 11))) * rdf(kShiftZ));
        moved.c[3] = 1.0f;
        const Vertex v = project(moved, ra);
        return {v.x, v.y, v.z, undisplaced.u, undisplaced.v};
    }

private:
    uint32_t matrix_, point_, out_;
    double one_;
    float inv_width_, inv_height_, x_origin_, y_origin_;
};

void write_vertex(uint32_t at, const Vertex& v) {
    wrf(at, v.x);
    wrf(at + 4, v.y);
    wrf(at + 8, v.z);
    wr32(at + 12, kOneBits);
    wr32(at + 16, kWhite);
    wrf(at + 20, v.u);
    wrf(at + 24, v.v);
}

}  // namespace

// cdecl (width, height, x origin, y origin, patch, view): draws the patch.
// A patch outside the grid limits is skipped whole.
void sub_000207F0() {
    const int32_t width = static_cast<int32_t>(vavodo_arg(0)), height = static_cast<int32_t>(vavodo_arg(1));
    const int32_t x_origin = static_cast<int32_t>(vavodo_arg(2)), y_origin = static_cast<int32_t>(vavodo_arg(3));
    const uint32_t patch = vavodo_arg(4), view = vavodo_arg(5);
    const int32_t columns = static_cast<int32_t>(rd32(patch + P::kColumns));
    const int32_t rows = static_cast<int32_t>(rd32(patch + P::kRows));
    if (!patch_fits(columns, rows)) {
        vavodo_ret();
        return;
    }

    const uint32_t mark = g_esp;
    const uint32_t vertices = vavodo_locals(DistortionGrid::kVertexSlots * DistortionGrid::kVertexBytes, 16);
    const uint32_t m = vavodo_locals(64, 16), point = vavodo_locals(16, 16), out = vavodo_locals(16, 16);
    combined_matrix(m, patch, view, 0x000207F2, 0x000207F3);

    const double reciprocal = rdf(kUnitConst) / unsigned_count(columns, kTwoTo32);
    Vec row_start = read_vector(patch + P::kStart), row_end = read_vector(patch + P::kEnd);
    const Vec start_step = read_vector(patch + P::kStartStep), end_step = read_vector(patch + P::kEndStep);
    Vec next_step = first_column_step(row_start, row_end, reciprocal);
    GridDrawer grid(m, point, out, width, height, x_origin, y_origin);

    uint32_t cursor = vertices;
    auto put = [&cursor](const Vertex& v) {
        write_vertex(cursor, v);
        cursor += DistortionGrid::kVertexBytes;
    };
    for (int32_t row = 0; row < rows; row++) {
        Vec p = row_start;
        const Vec next_start = sum(row_start, start_step);
        row_end = sum(row_end, end_step);
        const Vec step = next_step;
        next_step = column_step(next_start, row_end, reciprocal);
        Vec b = next_start;
        row_start = next_start;

        // Each band after the first opens with degenerate joins.
        const Vertex first = grid.project(p, 0x000207F4);
        if (row > 0) {
            for (uint32_t k = 0; k < DistortionGrid::kVertexBytes; k += 4)
                wr32(cursor + k, rd32(cursor - DistortionGrid::kVertexBytes + k));
            cursor += DistortionGrid::kVertexBytes;
        }
        put(first);
        if (row > 0) put(first);
        put(grid.project(b, 0x000207F5));

        for (int32_t j = 0; j < columns; j++) {
            p = sum(p, step);
            b = sum(b, next_step);
            const bool inner_column = j < columns - 1;
            Vertex vp = grid.project(p, 0x000207F6);
            if (row > 0 && inner_column) vp = grid.displaced(p, vp, 0x000207F7);
            put(vp);
            Vertex vb = grid.project(b, 0x000207F8);
            if (row < rows - 1 && inner_column) vb = grid.displaced(b, vb, 0x000207F9);
            put(vb);
        }
    }
    vavodo_call_args(sub_001181A0, 0x000207FA,
                     {kTriangleStrip, static_cast<uint32_t>(DistortionGrid::vertex_count(columns, rows)), vertices,
                      DistortionGrid::kVertexBytes});
    vavodo_locals_release(mark);
    vavodo_ret();
}
