// The cloth generator: one patch from its level def. Particles on the grid
// spanned by the column and row edges, pinned by the cloth kind, joined by
// structural, shear and bend springs whose rest lengths are measured here.
// Every rounding point is the guest's: the grid steps and positions mix
// single and double precision per component.
#include <cmath>
#include <cstring>

#include "guest/vecmath/cloth_layout.h"
#include "runtime/vavodo.h"

using namespace cloth;

namespace {

const uint32_t kKa = 0x18AC38;  // numerator of the step factors, w of the origin
const uint32_t kKb = 0x18AC58;  // w of the edge vectors
const uint32_t kKc = 0x18AC68;  // mass growth per row of kind 2

struct Grid {
    uint32_t patch, particles, springs;
    int32_t kind, columns;
    uint32_t at(int32_t i, int32_t j) const {
        return particle(particles, columns, i, j);
    }
};

// Appends one spring and returns its record.
uint32_t make_spring(const Grid& g, uint32_t spring_kind, uint32_t a, uint32_t b, float factor) {
    const uint32_t n = rd32(g.patch + kSpringCount);
    const uint32_t s = g.springs + kSpringSize * n;
    wr32(g.patch + kSpringCount, n + 1);
    const uint32_t column = 4 * static_cast<uint32_t>(g.kind);
    wrf(s + kStiffness, rdf(kStiffnessRow + 24 * spring_kind + column));
    wrf(s + kDamping, rdf(kDampingRow + 24 * spring_kind + column));
    wr32(s + kSpringKind, spring_kind);
    wr32(s + kSpringA, a);
    wr32(s + kSpringB, b);
    const float dx = rdf(b) - rdf(a), dy = rdf(b + 4) - rdf(a + 4), dz = rdf(b + 8) - rdf(a + 8);
    const float length = std::sqrt((dx * dx + dy * dy) + dz * dz);
    wrf(s + kLength, length);
    wrf(s + kRestLength, length);
    wrf(s + kFactor, factor);
    return s;
}

// A patch without particles or springs: what a def the generator is not
// built for, or a pool that cannot serve it, leaves behind.
void make_empty(uint32_t patch) {
    wr32(patch + kColumns, 0);
    wr32(patch + kRows, 0);
    wr32(patch + kSpringCount, 0);
    wr32(patch + kParticles, 0);
    wr32(patch + kSprings, 0);
}

void place_particles(const Grid& g, uint32_t def, int32_t nx, int32_t ny, int32_t rows) {
    const float ka = rdf(kKa), kb = rdf(kKb);
    const double fa = static_cast<double>(ka) / nx, fb = static_cast<double>(ka) / ny;
    const float fa_f = vavodo_f32(fa);
    float o[3], sa[4], sb[4];
    for (uint32_t c = 0; c < 3; c++) o[c] = rdf(def + kDefOrigin + 4 * c);
    const float ax = rdf(def + kDefColumnEnd), ay = rdf(def + kDefColumnEnd + 4), az = rdf(def + kDefColumnEnd + 8);
    sa[0] = vavodo_f32(static_cast<double>(ax - o[0]) * fa);
    sa[1] = (ay - o[1]) * fa_f;
    sa[2] = vavodo_f32(static_cast<double>(fa_f) * (static_cast<double>(az) - static_cast<double>(o[2])));
    sa[3] = fa_f * kb;
    for (uint32_t c = 0; c < 3; c++) sb[c] = vavodo_f32(static_cast<double>(rdf(def + kDefRowEnd + 4 * c) - o[c]) * fb);
    sb[3] = vavodo_f32(static_cast<double>(kb) * fb);
    const float u0 = rdf(def + kDefU0), v0 = rdf(def + kDefV0);
    const float du = vavodo_f32((static_cast<double>(rdf(def + kDefU1)) - u0) / nx);
    const float dv = vavodo_f32((static_cast<double>(rdf(def + kDefV1)) - v0) / ny);
    for (int32_t i = 0; i <= nx; i++) {
        for (int32_t j = 0; j < rows; j++) {
            const uint32_t p = g.at(i, j);
            for (uint32_t field : {kVelocity, kForce}) {
                wrf(p + field, 0.0f);
                wrf(p + field + 4, 0.0f);
                wrf(p + field + 8, 0.0f);
                wr32(p + field + 12, 0x3F800000);
            }
            wr32(p + kPinned, 0);
            double col[4], row[4];
            for (int c = 0; c < 4; c++) {
                col[c] = static_cast<double>(sa[c]) * i;
                row[c] = static_cast<double>(sb[c]) * j;
            }
            wrf(p, vavodo_f32(static_cast<double>(vavodo_f32(row[0])) + (static_cast<double>(o[0]) + col[0])));
            wrf(p + 4, (vavodo_f32(col[1]) + o[1]) + vavodo_f32(row[1]));
            wrf(p + 8, (vavodo_f32(col[2]) + o[2]) + vavodo_f32(row[2]));
            wrf(p + 12, vavodo_f32(static_cast<double>(vavodo_f32(col[3]) + ka) + row[3]));
            wrf(p + kU, vavodo_f32(u0 + static_cast<double>(du) * i));
            wrf(p + kV, vavodo_f32(v0 + static_cast<double>(dv) * j));
            if (g.kind == 2) {
                const double m = rdf(kMassRow + 8);
                wrf(p + kMass, vavodo_f32(m + m * (j * static_cast<double>(rdf(kKc)))));
            } else {
                wrf(p + kMass, rdf(kMassRow + 4 * static_cast<uint32_t>(g.kind)));
            }
        }
    }
}

void pin(const Grid& g, int32_t nx, int32_t ny) {
    if (g.kind == 0) {
        for (uint32_t p : {g.at(0, 0), g.at(nx, 0), g.at(0, ny), g.at(nx, ny)}) wr32(p + kPinned, 1);
    } else if (g.kind == 1) {
        for (int32_t j = 0; j <= ny; j++) wr32(g.at(0, j) + kPinned, 1);
    } else {
        for (int32_t i = 0; i <= nx; i++) wr32(g.at(i, 0) + kPinned, 1);
    }
}

void lay_springs(const Grid& g, int32_t nx, int32_t ny) {
    const bool corners = g.kind == 0;
    for (int32_t i = 0; i <= nx; i++) {
        for (int32_t j = 0; j <= ny; j++) {
            if (i < nx) make_spring(g, 0, g.at(i, j), g.at(i + 1, j), corners && i == 0 ? 2.0f : 1.0f);
            if (j < ny) {
                const uint32_t s = make_spring(g, 0, g.at(i, j), g.at(i, j + 1), corners && j == 0 ? 2.0f : 1.0f);
                if (g.kind == 2 && i == 0) {
                    // The first column's row springs are doubled: an exact
                    // copy appended at once.
                    const uint32_t n = rd32(g.patch + kSpringCount);
                    const uint32_t copy = g.springs + kSpringSize * n;
                    wr32(g.patch + kSpringCount, n + 1);
                    for (uint32_t w = 0; w < kSpringSize; w += 4) wr32(copy + w, rd32(s + w));
                }
            }
        }
    }
    for (int32_t i = 0; i < nx; i++) {
        for (int32_t j = 0; j < ny; j++) {
            make_spring(g, 1, g.at(i, j), g.at(i + 1, j + 1), corners && (i == 0 || i == nx - 1) ? 2.0f : 1.0f);
            make_spring(g, 1, g.at(i, j + 1), g.at(i + 1, j), corners && (j == 0 || j == ny - 1) ? 2.0f : 1.0f);
        }
    }
    for (int32_t i = 0; i <= nx; i++) {
        for (int32_t j = 0; j <= ny; j++) {
            const bool border = (0 < i && i < nx && (j == 0 || j == ny)) || (0 < j && j < ny && (i == 0 || i == nx));
            const float factor = corners && border ? 2.0f : 1.0f;
            if (i < nx - 1) make_spring(g, 2, g.at(i, j), g.at(i + 2, j), factor);
            if (j < ny - 1) make_spring(g, 2, g.at(i, j), g.at(i, j + 2), factor);
        }
    }
}

}  // namespace

// (patch index, def, texture record): builds the patch; cdecl.
void sub_0001E900() {
    const uint32_t index = vavodo_arg(0), def = vavodo_arg(1), texture = vavodo_arg(2);
    const uint32_t patch = rd32(kPatchArray) + kPatchSize * index;
    const int32_t kind = static_cast<int32_t>(rd32(def + kDefKind));
    const int32_t nx = static_cast<int32_t>(rd32(def + kDefCellsX)), ny = static_cast<int32_t>(rd32(def + kDefCellsY));
    wr32(patch + kColumns, static_cast<uint32_t>(nx) + 1);
    wr32(patch + kRows, static_cast<uint32_t>(ny) + 1);
    wr32(patch + kTexture, texture);
    wr32(patch + kKind, static_cast<uint32_t>(kind));
    wr32(patch + kVisible, 1);
    // The generator is built for at least one cell each way and kinds 0 to
    // 2: anything else divides by zero, overruns the spring array or reads
    // coefficients anywhere. Such a def gets an empty patch.
    const int64_t c = int64_t{nx} + 1, r = int64_t{ny} + 1;
    const int64_t particle_bytes = c * r * kParticleSize;
    const int64_t spring_bytes = 32 * (2 * c * r + 4 * (c - 1) * (r - 1) + (kind == 2 ? c : 0));
    if (nx < 1 || ny < 1 || kind < 0 || kind > 2 || particle_bytes > 0xFFFFFFFFll || spring_bytes > 0xFFFFFFFFll) {
        mk_dbg("[CLOTH] patch %u: def out of range (kind %d, %d x %d cells); left empty\n", index, kind, nx,
               ny);
        make_empty(patch);
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000E6B50, 0x0001E901, {static_cast<uint32_t>(particle_bytes)});
    const uint32_t particles = g_eax;
    wr32(patch + kParticles, particles);
    vavodo_call_cdecl(sub_000E6B50, 0x0001E902, {static_cast<uint32_t>(spring_bytes)});
    const uint32_t springs = g_eax;
    wr32(patch + kSprings, springs);
    wr32(patch + kSpringCount, 0);
    if (particles == 0 || springs == 0) {
        mk_dbg("[CLOTH] patch %u: no memory for its particles or springs; left empty\n", index);
        make_empty(patch);
        vavodo_ret();
        return;
    }
    const Grid g = {patch, particles, springs, kind, nx + 1};
    place_particles(g, def, nx, ny, ny + 1);
    pin(g, nx, ny);
    lay_springs(g, nx, ny);
    vavodo_ret();
}
