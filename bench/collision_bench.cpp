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
// and triangles its gather found. The level and the query kinds are built
// in tests/guest/world/collision_frame.h, which the results test shares.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/guest_window.h"
#include "guest/world/collision_query.h"
#include "platform/hostsync.h"
#include "runtime/vavodo.h"
#include "tests/guest/world/collision_frame.h"

namespace {

using namespace collision_frame;

// The frame's memory mapped; the profiling bracket of the found-list
// queries calls through the indirect path, resolved through the flat table
// as in the game.
struct GuestWindow : bench_guest::RecordWindow<0x01FF0000, FrameSpace::kStackTop>, FrameSpace {
    GuestWindow() {
        vavodo_bind_program();
        if (!vavodo_dispatch_init()) abort();
    }
    ~GuestWindow() {
        vavodo_test_overrides_clear();
        g_vavodo_checked = 0;
        vavodo_dispatch_shutdown();
        vavodo_set_table(nullptr, 0);
        vavodo_set_manual(nullptr, 0);
    }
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
    if (g_esp != FrameSpace::kStackTop - 16) state.SkipWithError("guest stack out of balance");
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
    if (g_esp != FrameSpace::kStackTop - 16) state.SkipWithError("guest stack out of balance");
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
