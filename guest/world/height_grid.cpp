// The level's height grid: mode queries, the height under a point, the ray
// march to where a ray first dips below the grid, the grid's fixed vector
// and the two texture records of a textured grid.
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using G = WorldGlobals;
using H = WorldHeightGrid;

const uint32_t kHeightScale = 0x00171070;

uint32_t grid_ptr() { return rd32(rd32(G::kWorld) + World::kGrid); }

// A grid the height readers can index: present with at least one cell.
bool usable(uint32_t g) {
    return g != 0 && static_cast<int32_t>(rd32(g + H::kNx)) >= 1 && static_cast<int32_t>(rd32(g + H::kNy)) >= 1;
}

// Truncation toward zero under the chop rounding mode.
int32_t truncate(double x) {
    const uint32_t saved = g_fp_control_word;
    g_fp_control_word |= 0x0C00;
    const int32_t v = vavodo_fist32(x);
    g_fp_control_word = saved;
    return v;
}

double height(uint32_t g, int32_t i, int32_t j) {
    const int32_t ny = static_cast<int32_t>(rd32(g + H::kNy));
    const int16_t h = static_cast<int16_t>(rd16(rd32(g + H::kHeights) + 2 * static_cast<uint32_t>(ny * i + j)));
    return static_cast<double>(rdf(kHeightScale)) * h;
}

// The grid's cell size, cached; recomputed when the grid's inverse cell size
// gives another one than the cache holds (a later level's grid).
float cell_size(uint32_t g) {
    const float c = vavodo_f32(static_cast<double>(rdf(WorldConstants::kUnit)) / rdf(g + H::kInvCell));
    const uint32_t flags = rd32(G::kCellSizeFlags);
    if ((flags & 1) == 0 || rd32(G::kCellSize) != vavodo_bits(c)) {
        wrf(G::kCellSize, c);
        wr32(G::kCellSizeFlags, flags | 1);
    }
    return rdf(G::kCellSize);
}

void texture_record(uint32_t index_at) {
    const uint32_t w = rd32(G::kWorld), g = grid_ptr();
    g_eax = 0;
    if (g != 0 && rd32(g + H::kMode) == 1) {
        const uint32_t r = rd32(w + World::kResources);
        const int32_t index = static_cast<int32_t>(rd32(g + index_at));
        const uint32_t count = r ? rd32(r + WorldRenderResources::kTextureCount) : 0;
        if (index >= 0 && static_cast<uint32_t>(index) < count)
            g_eax = rd32(r + WorldRenderResources::kTextures) +
                    WorldRenderResources::kTextureBytes * static_cast<uint32_t>(index);
        else
            VAVODO_LOG_ONCE("[WORLD] grid names texture record %d of %u\n", index, count);
    }
    vavodo_ret(0);
}

}  // namespace

// al 1 when the world has a grid in mode 0; pops 0.
void sub_00043C00() {
    const uint32_t g = grid_ptr();
    vavodo_set_al(g != 0 && rd32(g + H::kMode) == 0 ? 1 : 0);
    vavodo_ret(0);
}

// al 1 when the world has a grid in mode 1; pops 0.
void sub_00043C20() {
    const uint32_t g = grid_ptr();
    vavodo_set_al(g != 0 && rd32(g + H::kMode) == 1 ? 1 : 0);
    vavodo_ret(0);
}

// eax the grid's mode, 0 without a grid; pops 0.
void sub_00043C40() {
    const uint32_t g = grid_ptr();
    g_eax = g ? rd32(g + H::kMode) : 0;
    vavodo_ret(0);
}

// (x, y): x87 the height under the point, the nearest edge cell's beyond the
// grid on either side, 0.0 without a grid; pops 0.
void sub_00043C60() {
    const uint32_t g = grid_ptr();
    if (!usable(g)) {
        vavodo_fpush(0.0);
        vavodo_ret(0);
        return;
    }
    const int32_t nx = static_cast<int32_t>(rd32(g + H::kNx)), ny = static_cast<int32_t>(rd32(g + H::kNy));
    const double inv = rdf(g + H::kInvCell);
    int32_t i = truncate((static_cast<double>(vavodo_argf(0)) - rdf(g + H::kOriginX)) * inv);
    int32_t j = truncate((static_cast<double>(vavodo_argf(1)) - rdf(g + H::kOriginY)) * inv);
    if (i >= nx) i = nx - 1;
    if (j >= ny) j = ny - 1;
    if (i < 0) i = 0;
    if (j < 0) j = 0;
    vavodo_fpush(height(g, i, j));
    vavodo_ret(0);
}

// (P, D): x87 the height where the ray from P along D first dips to or
// below the grid, else P's z (also without a grid); pops 0.
void sub_00043D00() {
    const uint32_t p = vavodo_arg(0), d = vavodo_arg(1), g = grid_ptr();
    const float start_z = rdf(p + 8);
    if (!usable(g)) {
        vavodo_fpush(start_z);
        vavodo_ret(0);
        return;
    }
    const float c = cell_size(g);
    const int32_t nx = static_cast<int32_t>(rd32(g + H::kNx)), ny = static_cast<int32_t>(rd32(g + H::kNy));
    const double inv = rdf(g + H::kInvCell), ox = rdf(g + H::kOriginX), oy = rdf(g + H::kOriginY);
    const double z = rdf(WorldConstants::kZero);
    const float dx = rdf(d), dy = rdf(d + 4), dz = rdf(d + 8);
    float px = rdf(p), py = rdf(p + 4), pz = start_z;
    int32_t i = truncate((static_cast<double>(px) - ox) * inv);
    int32_t j = truncate((static_cast<double>(py) - oy) * inv);
    while (i >= 0 && i < nx && j >= 0 && j < ny) {
        double tx = px - (ox + static_cast<double>(c) * i);
        if (tx < z) tx = 0.0;
        double ty = py - (oy + static_cast<double>(c) * j);
        if (ty < z) ty = z;
        const double to_x = dx >= z ? (c - tx) / dx : tx / -static_cast<double>(dx);
        const double to_y = dy >= z ? (c - ty) / dy : ty / -static_cast<double>(dy);
        const double h = height(g, i, j);
        const bool through_x = to_x < to_y;
        const double t = through_x ? to_x : to_y;
        pz = vavodo_f32(pz + dz * t);
        if (pz <= h) {
            vavodo_fpush(h);
            vavodo_ret(0);
            return;
        }
        if (through_x) i += dx >= z ? 1 : -1;
        else j += dy >= z ? 1 : -1;
        px = vavodo_f32(px + dx * t);
        py = vavodo_f32(py + dy * t);
    }
    vavodo_fpush(start_z);
    vavodo_ret(0);
}

// (out): (0, 0, -1, 1) with a grid, (0, 0, 0, 1) without; eax out; pops 0.
void sub_00043F40() {
    const uint32_t out = vavodo_arg(0);
    const bool grid = grid_ptr() != 0;
    wrf(out, 0.0f);
    wrf(out + 4, 0.0f);
    wrf(out + 8, grid ? -1.0f : 0.0f);
    wrf(out + 12, 1.0f);
    g_eax = out;
    vavodo_ret(0);
}

// eax mode 1's first texture record, else 0; pops 0.
void sub_00044180() { texture_record(H::kTexture1); }
// eax mode 1's second texture record, else 0; pops 0.
void sub_000441B0() { texture_record(H::kTexture2); }
