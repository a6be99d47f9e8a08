// The world's collision queries of the translated game over a planted World
// block of 20,000 triangles, each a whole guest call with checks off: the
// segment and swept-sphere queries over the world's meshes, the three
// found-list queries the game's objects ask (segment, sweep, resting first
// hit, each also walking the gathered nodes' objects, of which there are
// none), the portal crossing of an area, the height grid's height under a
// point and ray march, and the nearest point of a triangle. Figures: the
// queries a second of each kind, and the share of a 60 Hz frame that one
// play frame's queries take (the mix in kFrameMix, from the game's callers).
//
// The block is laid out with the world tests' builder: a terrain of 96 x 96
// cells two units wide (18,432 triangles) with 196 pillars of eight wall
// triangles standing on it, under a quadtree of 256 leaves (each a 12 x 12
// unit patch: one terrain mesh of 72 triangles and a mesh of the pillars
// standing in it; the frame also over leaves of 288 and of 18), four areas
// with four portals between them, and a 96 x 96 height grid of the terrain.
// Its triangles are made by the real triangle set-up and its offsets turned
// into pointers by the real relocation pass (whose two callees outside the
// world code are stand-ins, reached through checked calls while the block
// is relocated). Query inputs are fixed pseudo-random draws over the whole
// block, the same every run; each kind also counts its hits and the leaves
// and triangles its gather found.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/guest_window.h"
#include "guest/world/collision_query.h"
#include "guest/world/world_block.h"
#include "platform/hostsync.h"
#include "runtime/checked_calls.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"
#include "runtime/x87.h"
#include "tests/guest/world/world_block_builder.h"

namespace {

using vavodo_test::TriangleSetUp;
using vavodo_test::Vec4;
using vavodo_test::WorldBlockBuilder;
using Q = world::CollisionQuery;

constexpr uint32_t kReturn = 0x00012345;

// Guest memory from 0x10000 up to 0x02000000: the image's constants and the
// world's globals, the block from 0x01000000, a thread block for the
// queries' exception records and the query records after it, the stack
// below 0x01F00000.
struct GuestWindow : bench_guest::RecordWindow<0x01FF0000, 0x01F00000> {
    static constexpr uint32_t kBlock = kRecords, kBlockBytes = 0x00280000;
    static constexpr uint32_t kThreadBlock = kBlock + kBlockBytes, kHeapEnd = 0x01E00000;
    const uint32_t saved_fs = g_fs_base;
    uint32_t next = kThreadBlock + 0x100;

    GuestWindow() {
        // The profiling bracket of the found-list queries calls through the
        // indirect path, resolved through the flat table as in the game.
        vavodo_bind_program();
        if (!vavodo_dispatch_init()) abort();
        g_vavodo_checked = 0;
        wr32(kThreadBlock, 0xFFFFFFFF);  // the end of the exception chain
        g_fs_base = kThreadBlock;
        // The image's constants at plausible values: zero, one, one half, the
        // box margin, the crossing parameter's sign factor, the bounds of t
        // and the edge thresholds of the triangle tests, the discriminant's
        // factor and the height grid's scale.
        const struct {
            uint32_t at;
            float v;
        } constants[] = {{0x0018AC58, 0.0f},  {0x0018AC38, 1.0f}, {0x0018AC34, 0.5f}, {0x0018AC68, 0.01f},
                         {0x00170334, -1.0f}, {0x00170B48, 0.0f}, {0x00170B44, 1.0f}, {0x00170B40, 0.0f},
                         {0x00170B50, 0.0f},  {0x00170B4C, 1.0f}, {0x00170620, 0.0f}, {0x00170444, 4.0f},
                         {0x00171070, 1.0f / 64}};
        for (const auto& c : constants) wrf(c.at, c.v);
    }
    ~GuestWindow() {
        vavodo_test_overrides_clear();
        g_vavodo_checked = 0;
        g_fs_base = saved_fs;
        vavodo_dispatch_shutdown();
        vavodo_set_table(nullptr, 0);
        vavodo_set_manual(nullptr, 0);
    }
    uint32_t alloc(uint32_t n) {
        const uint32_t at = next;
        next += (std::max(n, 4u) + 15) & ~15u;
        if (next > kHeapEnd) abort();
        return at;
    }
};

void store(uint32_t at, const Vec4& v) { wrf(at, v.x), wrf(at + 4, v.y), wrf(at + 8, v.z), wrf(at + 12, v.w); }

// The real triangle set-up, a whole guest call.
class GuestTriangleSetUp final : public TriangleSetUp {
public:
    explicit GuestTriangleSetUp(uint32_t scratch) : scratch_(scratch) {}
    void set_up_triangle(uint32_t record, const Vec4& a, const Vec4& b, const Vec4& c) override {
        store(scratch_, a), store(scratch_ + 16, b), store(scratch_ + 32, c);
        g_ecx = record;
        for (uint32_t v : {scratch_ + 32, scratch_ + 16, scratch_}) vavodo_push32(v);
        vavodo_call(sub_000410D0, kReturn);
    }

private:
    uint32_t scratch_;
};

// The planted level: terrain heights, the block's layout and what the
// query inputs are drawn from.
constexpr int kCells = 96;           // terrain cells a side
constexpr float kCell = 2.0f;        // their width
constexpr float kSide = kCells * kCell;
constexpr int kLeafCells = 6;        // a leaf's patch: 6 x 6 cells (a quadtree of five levels)
constexpr int kPillars = 14;         // 14 x 14 pillars
constexpr float kPillarHalf = 0.75f, kPillarHeight = 4.0f;
constexpr uint8_t kFloor = 0x04, kWall = 0x02;

float ground(float x, float y) {
    return 2.5f * std::sin(0.11f * x) * std::cos(0.083f * y) + 0.8f * std::sin(0.37f * x + 0.21f * y);
}

// The set-up's normal direction, (B − C) × (B − A).
Vec4 face_normal(const Vec4& a, const Vec4& b, const Vec4& c) {
    const float ux = b.x - c.x, uy = b.y - c.y, uz = b.z - c.z, vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
    return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx, 0};
}

struct Level {
    uint32_t block = 0;
    std::vector<uint32_t> triangles;  // every mesh triangle, relocated
};

int area_of(float x, float y) { return (x < kSide / 2 ? 0 : 1) + (y < kSide / 2 ? 0 : 2); }

// The block laid out, set up and relocated, published as the current world;
// its quadtree's leaves patches of `leaf_cells` x `leaf_cells` cells (96 over
// `leaf_cells` a power of two).
Level plant_level(GuestWindow& w, int leaf_cells = kLeafCells) {
    using Builder = WorldBlockBuilder;
    GuestTriangleSetUp set_up(w.alloc(48));
    Builder b(GuestWindow::kBlock, GuestWindow::kBlockBytes, &set_up);

    // Four quadrant areas; portals on the two middle planes between them.
    const float m = kSide / 2, lo = -10, hi = 20;
    b.areas({{"AREA__00", 0, {0, 2}, 0}, {"AREA__01", 0, {0, 3}, 0}, {"AREA__02", 0, {1, 2}, 0}, {"AREA__03", 0, {1, 3}, 0}});
    b.portals({{0, 1, 1, {{{m, 0, lo, 1}, {m, m, lo, 1}, {m, m, hi, 1}, {m, 0, hi, 1}}}},
               {2, 3, 1, {{{m, m, lo, 1}, {m, kSide, lo, 1}, {m, kSide, hi, 1}, {m, m, hi, 1}}}},
               {0, 2, 1, {{{0, m, lo, 1}, {0, m, hi, 1}, {m, m, hi, 1}, {m, m, lo, 1}}}},
               {1, 3, 1, {{{m, m, lo, 1}, {m, m, hi, 1}, {kSide, m, hi, 1}, {kSide, m, lo, 1}}}}});

    // Each leaf's terrain patch, counter-clockwise seen from above (facing up).
    const int leaves = kCells / leaf_cells;
    int levels = 1;
    while ((1 << (levels - 1)) < leaves) levels++;
    if ((1 << (levels - 1)) != leaves || leaves * leaf_cells != kCells) abort();
    std::vector<Builder::Mesh> terrain(leaves * leaves), walls(leaves * leaves);
    auto vertex = [](int i, int j) {
        const float x = i * kCell, y = j * kCell;
        return Vec4{x, y, ground(x, y), 1};
    };
    for (int i = 0; i < kCells; i++)
        for (int j = 0; j < kCells; j++) {
            Builder::Mesh& mesh = terrain[(j / leaf_cells) * leaves + i / leaf_cells];
            const Vec4 v00 = vertex(i, j), v10 = vertex(i + 1, j), v11 = vertex(i + 1, j + 1), v01 = vertex(i, j + 1);
            mesh.push_back({{{v00, v10, v11}}, kFloor, 0});
            mesh.push_back({{{v00, v11, v01}}, kFloor, 0});
        }
    // Pillars on a jittered lattice, four sides facing out, in the leaf of their centre.
    uint32_t seed = 0x5EED;
    auto unit = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    const float spacing = kSide / kPillars;
    for (int i = 0; i < kPillars; i++)
        for (int j = 0; j < kPillars; j++) {
            const float cx = (i + 0.25f + 0.5f * unit()) * spacing, cy = (j + 0.25f + 0.5f * unit()) * spacing;
            const float z0 = ground(cx, cy) - 0.5f, z1 = z0 + kPillarHeight;
            const int leaf = static_cast<int>(cy / (leaf_cells * kCell)) * leaves + static_cast<int>(cx / (leaf_cells * kCell));
            const float x0 = cx - kPillarHalf, x1 = cx + kPillarHalf, y0 = cy - kPillarHalf, y1 = cy + kPillarHalf;
            const std::array<std::array<float, 4>, 4> sides = {{{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}}};
            for (const auto& s : sides) {
                const Vec4 p0{s[0], s[1], z0, 1}, p1{s[2], s[3], z0, 1}, p2{s[2], s[3], z1, 1}, p3{s[0], s[1], z1, 1};
                const float ox = (s[0] + s[2]) / 2 - cx, oy = (s[1] + s[3]) / 2 - cy;
                for (const auto& t : {std::array<Vec4, 3>{p0, p1, p2}, std::array<Vec4, 3>{p0, p2, p3}}) {
                    const Vec4 n = face_normal(t[0], t[1], t[2]);
                    const bool out = n.x * ox + n.y * oy > 0;
                    walls[leaf].push_back({out ? t : std::array<Vec4, 3>{t[0], t[2], t[1]}, kWall, 0});
                }
            }
        }

    // The quadtree, level by level; leaves list their terrain and wall meshes.
    std::vector<Builder::Node> nodes;
    std::vector<Builder::Mesh> meshes;
    std::vector<int> level_start;
    for (int l = 0, start = 0; l < levels; start += (1 << l) * (1 << l), l++) level_start.push_back(start);
    for (int l = 0; l < levels; l++) {
        const int n = 1 << l;
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                Builder::Node node{{}, {}, false};
                if (l + 1 < levels) {
                    for (int c = 0; c < 4; c++)
                        node.children.push_back(level_start[l + 1] + (2 * j + c / 2) * 2 * n + 2 * i + c % 2);
                } else {
                    const int leaf = j * n + i;
                    const uint32_t area = static_cast<uint32_t>(
                        area_of((i + 0.5f) * leaf_cells * kCell, (j + 0.5f) * leaf_cells * kCell));
                    node.has_leaf = true;
                    node.leaf.push_back({0x100 + area, static_cast<int>(meshes.size())});
                    meshes.push_back(terrain[leaf]);
                    if (!walls[leaf].empty()) {
                        node.leaf.push_back({0x200 + area, static_cast<int>(meshes.size())});
                        meshes.push_back(walls[leaf]);
                    }
                }
                nodes.push_back(node);
            }
    }
    const std::vector<uint32_t> node_at = b.tree(nodes, meshes);
    // Each node's box: its leaves' triangles' bounds.
    std::vector<std::array<Vec4, 2>> box(nodes.size(), {Vec4{1e30f, 1e30f, 1e30f, 1}, Vec4{-1e30f, -1e30f, -1e30f, 1}});
    auto grow = [](std::array<Vec4, 2>& into, const Vec4& lo_, const Vec4& hi_) {
        into[0] = {std::min(into[0].x, lo_.x), std::min(into[0].y, lo_.y), std::min(into[0].z, lo_.z), 1};
        into[1] = {std::max(into[1].x, hi_.x), std::max(into[1].y, hi_.y), std::max(into[1].z, hi_.z), 1};
    };
    for (size_t k = nodes.size(); k-- > 0;) {
        for (const auto& [tag, mesh] : nodes[k].leaf)
            for (const auto& t : meshes[mesh])
                for (const Vec4& v : t.vertices) grow(box[k], v, v);
        for (int c : nodes[k].children) grow(box[k], box[c][0], box[c][1]);
        b.vec(node_at[k] + world::CollisionNode::kBoxMin, box[k][0]);
        b.vec(node_at[k] + world::CollisionNode::kBoxMax, box[k][1]);
    }
    // The height grid of the terrain, one height per cell at its centre.
    b.grid(kCells, kCells, 1.0f / kCell, 0.0f, 0.0f, 0, [](int32_t i, int32_t j) {
        return static_cast<int16_t>(std::lround(ground((i + 0.5f) * kCell, (j + 0.5f) * kCell) * 64));
    });
    b.finish();

    // The real relocation pass; the sky set-up and the tuning entries it
    // publishes are stand-ins.
    vavodo_test_override_set(0x0003C400, [] { vavodo_ret(); });
    vavodo_test_override_set(0x000E4DC0, [] { vavodo_ret(); });
    g_vavodo_checked = 1;
    g_ecx = b.base();
    vavodo_push32(0);
    vavodo_call(sub_000436F0, kReturn);
    g_vavodo_checked = 0;
    vavodo_test_overrides_clear();
    wr32(world::WorldGlobals::kWorld, b.base());

    Level level;
    level.block = b.base();
    for (uint32_t mesh : b.meshes()) {
        const uint32_t m = b.at(mesh), first = rd32(m + world::CollisionMesh::kTriangles);
        for (uint32_t k = 0; k < rd32(m + world::CollisionMesh::kCount); k++)
            level.triangles.push_back(first + world::CollisionTriangle::kBytes * k);
    }
    return level;
}

// --- the query kinds and the input shapes their callers give them ---------------------------------

enum class Kind {
    WorldSegment,      // sub_00044760: the world's segment query (falling's probe down, the camera's ray)
    WorldSweep,        // sub_000447A0: the world's swept-sphere query (prop bodies)
    SegmentWalk,       // sub_000699C0: found-list segment query (ground steps, projectiles, line checks)
    SweepWalk,         // sub_00069A30: found-list sweep (the follow cameras' eye guards)
    FirstHitWalk,      // sub_00069AA0: found-list resting first hit (falling characters' slides)
    PortalCrossing,    // sub_00043B00: a segment against an area's portals (the camera's area)
    HeightUnderPoint,  // sub_00043C60: the grid's height under a point (weather splashes)
    HeightRayMarch,    // sub_00043D00: where a ray dips below the grid (weather drops)
    NearestPoint,      // sub_000406A0: a triangle's point nearest a point (path legs)
};

enum class Shape {
    GroundProbe,     // 1 above the ground to 3 below, straight down
    CameraRay,       // from a target's head to an eye 6 back and 2 up
    PropMotion,      // radius 0.4, a 0.3 step, slightly down
    ProjectileStep,  // a 2-unit step, 0.5 to 2 above the ground
    LineOfSight,     // from a head to a point 8 to 20 away
    EyeSweep,        // radius 0.3, from a head to the eye 6 back
    EyeMove,         // radius 0.3, the eye's 0.2 step at its height
    FallingSlide,    // radius 0.5, 0.3 sideways and down, ending near the ground
    Drop,            // a drop from 25 up, slanted by the wind
    Spot,            // a point on the ground
    NearTriangle,    // a point up to 2 from a triangle's centre
};

constexpr uint32_t kInputs = 256;  // a ring of inputs per role

class Rng {
public:
    explicit Rng(uint32_t seed) : seed_(seed) {}
    float unit() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return static_cast<float>(seed_ >> 8) / 16777216.0f;
    }
    float range(float a, float b) { return a + (b - a) * unit(); }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(unit() * n) % n; }

private:
    uint32_t seed_;
};

// One role of a frame: a query kind over its ring of prepared inputs.
class Role {
public:
    Role(GuestWindow& w, const Level& level, Kind kind, Shape shape, uint32_t seed) : kind_(kind) {
        Rng r(seed);
        for (uint32_t k = 0; k < kInputs; k++) inputs_.push_back(input(w, level, shape, r));
    }
    // Runs the next input's query; whether it hit.
    bool run() {
        const Input& in = inputs_[next_];
        next_ = (next_ + 1) % kInputs;
        switch (kind_) {
            case Kind::WorldSegment: return cdecl_query(sub_00044760, in.query);
            case Kind::WorldSweep: return cdecl_query(sub_000447A0, in.query);
            case Kind::SegmentWalk: return cdecl_query(sub_000699C0, in.query);
            case Kind::SweepWalk: return cdecl_query(sub_00069A30, in.query);
            case Kind::FirstHitWalk: return cdecl_query(sub_00069AA0, in.query);
            case Kind::PortalCrossing:
                for (uint32_t a : {in.side, in.query, in.area}) vavodo_push32(a);
                vavodo_call(sub_00043B00, kReturn);
                g_esp += 12;
                return (rd32(in.query + Q::kFlags) & Q::kHit) != 0;
            case Kind::HeightUnderPoint:
                vavodo_push32(rd32(in.query + 4));
                vavodo_push32(rd32(in.query));
                vavodo_call(sub_00043C60, kReturn);
                g_esp += 8;
                return vavodo_fpop() != 0.0;
            case Kind::HeightRayMarch: {
                vavodo_push32(in.query + Q::kDirection);
                vavodo_push32(in.query);
                vavodo_call(sub_00043D00, kReturn);
                g_esp += 8;
                return vavodo_fpop() != static_cast<double>(rdf(in.query + 8));
            }
            case Kind::NearestPoint:
                g_ecx = in.triangle;
                vavodo_push32(in.query + Q::kEnd);
                vavodo_push32(in.query);
                vavodo_call(sub_000406A0, kReturn);
                return true;
        }
        return false;
    }

private:
    struct Input {
        uint32_t query, area, side, triangle;
    };
    static bool cdecl_query(vavodo_fn f, uint32_t q) {
        vavodo_push32(q);
        vavodo_call(f, kReturn);
        g_esp += 4;
        return (rd32(q + Q::kFlags) & Q::kHit) != 0;
    }
    static Input input(GuestWindow& w, const Level& level, Shape shape, Rng& r) {
        Input in{w.alloc(0xA0), 0, 0, 0};
        in.side = w.alloc(4);
        vavodo_fill(in.query, 0, 0xA0);
        const float x = r.range(8, kSide - 8), y = r.range(8, kSide - 8), g = ground(x, y);
        const float heading = r.range(0, 6.2831853f), cx = std::cos(heading), cy = std::sin(heading);
        Vec4 start{x, y, g, 1}, end{x, y, g, 1};
        float radius = 0;
        switch (shape) {
            case Shape::GroundProbe: start.z = g + 1, end.z = g - 3; break;
            case Shape::CameraRay: start.z = g + 1.5f, end = {x - 6 * cx, y - 6 * cy, g + 3.5f, 1}; break;
            case Shape::PropMotion:
                radius = 0.4f, start.z = g + r.range(0.4f, 1.5f);
                end = {x + 0.3f * cx, y + 0.3f * cy, start.z - r.range(0, 0.2f), 1};
                break;
            case Shape::ProjectileStep: {
                start.z = g + r.range(0.5f, 2.0f);
                end = {x + 2 * cx, y + 2 * cy, start.z - r.range(0, 0.3f), 1};
                break;
            }
            case Shape::LineOfSight: {
                const float d = r.range(8, 20), tx = x + d * cx, ty = y + d * cy;
                start.z = g + 1.6f, end = {tx, ty, ground(tx, ty) + 1.2f, 1};
                break;
            }
            case Shape::EyeSweep: radius = 0.3f, start.z = g + 1.6f, end = {x - 6 * cx, y - 6 * cy, g + 3.5f, 1}; break;
            case Shape::EyeMove: radius = 0.3f, start.z = g + 3.5f, end = {x + 0.2f * cx, y + 0.2f * cy, start.z, 1}; break;
            case Shape::FallingSlide:
                radius = 0.5f, start.z = g + r.range(0.5f, 1.5f);
                end = {x + 0.3f * cx, y + 0.3f * cy, start.z - 0.4f, 1};
                break;
            case Shape::Drop:
                start.z = 25, end = {r.range(-0.3f, 0.3f), r.range(-0.3f, 0.3f), -1, 0};
                break;
            case Shape::Spot: break;
            case Shape::NearTriangle: {
                in.triangle = level.triangles[r.below(static_cast<uint32_t>(level.triangles.size()))];
                const uint32_t t = in.triangle;
                start = {(rdf(t) + rdf(t + 16) + rdf(t + 32)) / 3 + r.range(-2, 2),
                         (rdf(t + 4) + rdf(t + 20) + rdf(t + 36)) / 3 + r.range(-2, 2),
                         (rdf(t + 8) + rdf(t + 24) + rdf(t + 40)) / 3 + r.range(-2, 2), 1};
                break;
            }
        }
        store(in.query + Q::kStart, start);
        if (shape == Shape::Drop) {
            store(in.query + Q::kDirection, end);  // the drop's direction
        } else {
            store(in.query + Q::kEnd, end);
            store(in.query + Q::kDirection, {end.x - start.x, end.y - start.y, end.z - start.z, 0});
        }
        wrf(in.query + Q::kRadius, radius);
        wrf(in.query + Q::kRadius2, radius * radius);
        wr32(in.query + Q::kGroupMask, 0xFFFFFFFF);
        in.area = static_cast<uint32_t>(area_of(x, y));
        return in;
    }

    Kind kind_;
    std::vector<Input> inputs_;
    uint32_t next_ = 0;
};

// The leaves the last query gathered and the triangles of their meshes.
void count_gathered(uint64_t& leaves, uint64_t& triangles) {
    using F = world::CollisionFoundList;
    using L = world::CollisionLeafList;
    const uint32_t found = rd32(F::kCount);
    leaves += found;
    for (uint32_t k = 0; k < found; k++) {
        const uint32_t leaf = rd32(rd32(F::kEntries + 4 * k) + world::CollisionNode::kLeafList);
        for (uint32_t i = 0; i < rd32(leaf + L::kCount); i++)
            triangles += rd32(rd32(rd32(leaf + L::kEntries) + L::kEntryBytes * i + L::kEntryMesh) + world::CollisionMesh::kCount);
    }
}

// Each kind alone, over the inputs of its chief caller.
void BM_Query(benchmark::State& state, Kind kind, Shape shape) {
    GuestWindow w;
    const Level level = plant_level(w);
    Role role(w, level, kind, shape, 0xC0FFEE);
    const bool gathers = kind <= Kind::FirstHitWalk;
    uint64_t hits = 0, leaves = 0, triangles = 0;
    for (auto _ : state) {
        hits += role.run() ? 1 : 0;
        if (gathers) count_gathered(leaves, triangles);
    }
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations());
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit_share"] = static_cast<double>(hits) / n;
    if (gathers) {
        state.counters["leaves/query"] = static_cast<double>(leaves) / n;
        state.counters["triangles/query"] = static_cast<double>(triangles) / n;
    }
}
BENCHMARK_CAPTURE(BM_Query, world_segment_ground_probe, Kind::WorldSegment, Shape::GroundProbe);
BENCHMARK_CAPTURE(BM_Query, world_sweep_prop_motion, Kind::WorldSweep, Shape::PropMotion);
BENCHMARK_CAPTURE(BM_Query, segment_walk_ground_step, Kind::SegmentWalk, Shape::GroundProbe);
BENCHMARK_CAPTURE(BM_Query, segment_walk_projectile, Kind::SegmentWalk, Shape::ProjectileStep);
BENCHMARK_CAPTURE(BM_Query, segment_walk_line_of_sight, Kind::SegmentWalk, Shape::LineOfSight);
BENCHMARK_CAPTURE(BM_Query, sweep_walk_eye, Kind::SweepWalk, Shape::EyeSweep);
BENCHMARK_CAPTURE(BM_Query, first_hit_walk_falling_slide, Kind::FirstHitWalk, Shape::FallingSlide);
BENCHMARK_CAPTURE(BM_Query, portal_crossing_camera, Kind::PortalCrossing, Shape::CameraRay);
BENCHMARK_CAPTURE(BM_Query, height_under_point, Kind::HeightUnderPoint, Shape::Spot);
BENCHMARK_CAPTURE(BM_Query, height_ray_march_drop, Kind::HeightRayMarch, Shape::Drop);
BENCHMARK_CAPTURE(BM_Query, nearest_point_on_triangle, Kind::NearestPoint, Shape::NearTriangle);

// A play frame's queries, from their callers:
//  - 24 characters on foot: the ground step's short probe straight down
//    (the long one runs only where the short one finds no floor);
//  - 4 falling characters: two slides of the sliding sweep (the first hit
//    ends one, four at most) and the probe down;
//  - 8 projectiles in flight: the flight step's segment through the world;
//  - 8 enemies: a line check from the head to the target;
//  - 4 moving prop bodies: the body's swept sphere;
//  - the camera: the view's ray and portal crossing for the eye's area, and
//    the eye guards' two sweeps (head to eye, the eye's own move);
//  - rain: 16 drops spawned (a ray march each) and 16 splashes (a height);
//  - 4 characters on path legs: two portal candidates' nearest points each.
struct FrameRole {
    Kind kind;
    Shape shape;
    uint32_t count;
};
constexpr FrameRole kFrameMix[] = {
    {Kind::SegmentWalk, Shape::GroundProbe, 24},      {Kind::WorldSegment, Shape::GroundProbe, 4},
    {Kind::FirstHitWalk, Shape::FallingSlide, 4 * 2}, {Kind::SegmentWalk, Shape::ProjectileStep, 8},
    {Kind::SegmentWalk, Shape::LineOfSight, 8},       {Kind::WorldSweep, Shape::PropMotion, 4},
    {Kind::WorldSegment, Shape::CameraRay, 1},        {Kind::PortalCrossing, Shape::CameraRay, 1},
    {Kind::SweepWalk, Shape::EyeSweep, 1},            {Kind::SweepWalk, Shape::EyeMove, 1},
    {Kind::HeightRayMarch, Shape::Drop, 16},          {Kind::HeightUnderPoint, Shape::Spot, 16},
    {Kind::NearestPoint, Shape::NearTriangle, 4 * 2},
};

void BM_PlayFrameQueries(benchmark::State& state) {
    GuestWindow w;
    const Level level = plant_level(w, static_cast<int>(state.range(0)));
    std::vector<Role> roles;
    uint32_t per_frame = 0, seed = 0xF00D;
    for (const FrameRole& f : kFrameMix) {
        roles.emplace_back(w, level, f.kind, f.shape, seed += 0x9E37);
        per_frame += f.count;
    }
    // The thread's CPU time: other processes on a loaded machine do not count.
    const uint64_t begin = hs_thread_cpu_ns();
    for (auto _ : state)
        for (size_t k = 0; k < roles.size(); k++)
            for (uint32_t n = 0; n < kFrameMix[k].count; n++) roles[k].run();
    const double seconds = static_cast<double>(hs_thread_cpu_ns() - begin) * 1e-9;
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    state.SetItemsProcessed(state.iterations() * per_frame);
    state.counters["queries/frame"] = per_frame;
    // The time of a frame's queries over the 16.67 ms of a 60 Hz frame, in percent.
    const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["frame_share_%"] = seconds / frames * 60 * 100;
}
// Leaves of 12, 6 (the other benchmarks' block) and 3 cells a side: 288, 72
// and 18 terrain triangles a leaf.
BENCHMARK(BM_PlayFrameQueries)->ArgName("leaf_cells")->Arg(12)->Arg(6)->Arg(3);

}  // namespace
