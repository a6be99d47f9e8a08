// The sky set-up: the level's cloud layers taken (at most the three slots),
// the dome grid built once per set, the layers' and the sky box faces'
// textures prepared, and the view and distance of the next sky box pass.
#include <cmath>

#include "guest/text/sky.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

using K = SkyConstants;

// Walks the grid row by row: each row gets its start point and per-column steps, and the inner
// loop adds the steps up. x and y accumulate in double, but u and v are rounded to f32 after every
// column, so regrouping the arithmetic changes the low bits of the result.
void fill_grid(uint32_t to, double s) {
    const double A = rdf(K::kA), B = rdf(K::kB);
    const double a = A / rdf(K::kC), d = A / rdf(K::kD);
    for (uint32_t r = 0; r < SkyGrid::kSide; r++) {
        const double rd = r * B * d, r2 = r * 2 * s * d;
        double x = -s, y = s - r2;
        float u = vavodo_f32(rd), v = vavodo_f32(r * d);
        double dx, dy, du, dv;
        // Row 0 drops the terms in r, which are zero here, and the factor A that the general
        // formulas carry.
        if (r == 0) {
            dx = 2 * s * a;
            dy = B * a;
            du = a;
            dv = B * a;
        } else {
            dx = ((-s + 2 * s * A + rd) - x) * a;
            dy = ((s + B * A - r2) - y) * a;
            du = ((A + rd) - rd) * a;
            dv = ((B * A + r * d) - r * d) * a;
        }
        for (uint32_t c = 0; c < SkyGrid::kSide; c++) {
            const uint32_t p = to + SkyGrid::kVertexBytes * (SkyGrid::kSide * r + c);
            const double yf = vavodo_f32(y);
            // Height falls with distance from the centre: s at x = y = 0, about -0.41 * s at the
            // corner (-s, s). It uses the rounded y but the unrounded x.
            const double z = s - std::sqrt(x * x + yf * yf);
            wrf(p, vavodo_f32(x));
            wrf(p + 4, vavodo_f32(y));
            wrf(p + 8, vavodo_f32(z));
            // Only the top byte differs between the two colours. The negated test also sends a NaN
            // height to 0xFFFFFFFF.
            wr32(p + 12, !(z <= B) ? 0xFFFFFFFFu : 0x00FFFFFFu);
            wrf(p + 16, u);
            wrf(p + 20, v);
            wr32(p + 24, 0x3F800000);
            x += dx;
            y += dy;
            u = vavodo_f32(u + du);
            v = vavodo_f32(v + dv);
        }
    }
}

// Writes one continuous strip. With a side of 4, the first band is 0 4 1 5 2 6 3 7 and the next
// adds 7 4 4 8 5 9 6 10 7 11. Indices are cut to 16 bits.
void fill_indices(uint32_t to) {
    uint32_t n = 0;
    auto put = [&](uint32_t i) { wr16(to + 2 * n++, static_cast<uint16_t>(i)); };
    for (uint32_t k = 0; k < SkyGrid::kSide; k++) {
        put(k);
        put(SkyGrid::kSide + k);
    }
    for (uint32_t b = 1; b < SkyGrid::kSide - 1; b++) {
        const uint32_t v = SkyGrid::kSide * (b + 1);
        // Repeating the last index and the next band's first gives zero-area triangles that join
        // the bands; two extra indices keep the winding order.
        put(rd16(to + 2 * (n - 1)));
        put(v - SkyGrid::kSide);
        put(v - SkyGrid::kSide);
        put(v);
        for (uint32_t k = 1; k < SkyGrid::kSide; k++) {
            put(v - SkyGrid::kSide + k);
            put(v + k);
        }
    }
}

}  // namespace

// (set or 0, S: f32) cdecl: takes the layer set and builds the grid.
void sub_0003C400() {
    const uint32_t set = vavodo_arg(0);
    const double s = vavodo_argf(1);
    // Stored before the zero test, so a set of 0 clears the pointer and leaves scales, scrolls and
    // grid as they were.
    wr32(Sky::kLayerSet, set);
    if (set == 0) {
        vavodo_ret();
        return;
    }
    const int32_t count = static_cast<int32_t>(rd32(set + CloudLayerSet::kCount));
    if (count > static_cast<int32_t>(CloudLayerSet::kSlots))
        VAVODO_LOG_ONCE("[SKY] %u cloud layers: first 3 used\n", static_cast<uint32_t>(count));
    // Runs over every slot whatever the count, so unused slots must be readable too.
    for (uint32_t k = 0; k < CloudLayerSet::kSlots; k++) {
        const uint32_t layer = CloudLayerSet::layer(set, k);
        wr32(Sky::kUScale + 4 * k, rd32(layer + CloudLayer::kUScale));
        wr32(Sky::kVScale + 4 * k, rd32(layer + CloudLayer::kVScale));
        wr32(Sky::kUScroll + 4 * k, 0);
        wr32(Sky::kVScroll + 4 * k, 0);
    }
    vavodo_call_cdecl(sub_000DFEC0, 0x0003C401, {SkyGrid::kVertices * SkyGrid::kVertexBytes, Sky::kGridVertices, 0});
    vavodo_call_args(sub_001191B0, 0x0003C402, {rd32(Sky::kGridVertices), 0});
    // The destination is the previous call's result in g_eax, so no call may come between.
    fill_grid(g_eax, s);
    vavodo_call_cdecl(sub_000DFF20, 0x0003C403, {SkyGrid::kIndices * 2, Sky::kGridIndices, 0});
    fill_indices(rd32(rd32(Sky::kGridIndices) + 4));
    // The signed compare makes a negative count prepare nothing; a count of 5 stops after three.
    for (int32_t k = 0; k < count && k < static_cast<int32_t>(CloudLayerSet::kSlots); k++) {
        const uint32_t image = rd32(CloudLayerSet::layer(set, static_cast<uint32_t>(k)) + CloudLayer::kImage);
        vavodo_call_cdecl(sub_000E2140, 0x0003C404, {image, image});
    }
    vavodo_ret();
}

// (table) cdecl: the faces' textures prepared, the table kept.
void sub_0003CFD0() {
    const uint32_t table = vavodo_arg(0);
    for (uint32_t i = 0; i < Sky::kFaces; i++) {
        const uint32_t image = rd32(table + 4 * i);
        if (image != 0) vavodo_call_cdecl(sub_000E2140, 0x0003CFD1, {image, image});
    }
    // Only the address is kept, so the table must outlive its use.
    wr32(Sky::kFaceTable, table);
    vavodo_ret();
}

// (view, distance: f32) cdecl: what the next sky box pass draws from.
void sub_0003D000() {
    wr32(Sky::kView, vavodo_arg(0));
    // The distance moves as raw bits, with no float conversion.
    wr32(Sky::kDistance, vavodo_arg(1));
    vavodo_ret();
}
