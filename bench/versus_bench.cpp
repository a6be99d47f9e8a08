// The versus rules over an arena of 256 pathmaps and 2000 level records: one
// full pass of the strict start-spot candidates of mk_vs_random_good (each
// record a walk of the pathmap table for its ground, its fair-place test and
// up to 72 more for its open ground); one versus camera step on its longest
// road (Broadvale's pull-in with every line of sight blocked: the heading
// search, the bisection, the eye walks); and one whole match frame of a duel
// being fought on that arena.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/guest_window.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_frame.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_state.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/checked_calls.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/protection_shadow.h"
#include "runtime/vavodo.h"

namespace {

// Guest memory from 0x10000: the game's words, 2000 level records, 256
// pathmaps of 16 x 16 cells of 8 units tiling a square of 2048 units, their
// cells all open. The window is made known to the address queries, as the
// program's layout is.
struct Arena : bench_guest::RecordWindow<> {
    static constexpr uint32_t kLevelWord = 0x001BB2A4, kWorldWord = 0x003C35A0, kTable = 0x004204B0;
    static constexpr uint32_t kMaps = 256, kSide = 16, kCell = 8, kPoints = 2000;
    static constexpr uint32_t kRecordBytes = 0x40, kMapRecords = kRecords + 0x00100000;
    static constexpr uint32_t kCells = kMapRecords + kMaps * 0x80;
    // The play camera and the two fighters, after the cells.
    static constexpr uint32_t kCameraWord = 0x0043B164, kCamera = kCells + kMaps * kSide * kSide;
    static constexpr uint32_t kFighter1 = kCamera + 0x400, kFighter2 = kFighter1 + 0x800;
    static constexpr float kOrigin = -1024.0f, kTile = float(kSide * kCell);

    // The contiguous window's start too: the line-of-sight test's buffer.
    static constexpr uint64_t kContiguousBytes = 16u << 20;

    uint8_t *base_, *contig_;
    uint64_t size_;
    Arena() : base_(g_memory_base), contig_(g_contig_memory), size_(g_memory_size) {
        uint8_t* const window = reinterpret_cast<uint8_t*>(g_xbox_mem_offset);
        if (!plat_commit_fixed(window + XBOX_CONTIG_VA, kContiguousBytes)) {
            fprintf(stderr, "versus arena: error %lu\n", plat_last_error());
            abort();
        }
        g_memory_base = window;
        g_memory_size = kBase + kBytes;
        g_contig_memory = window + XBOX_CONTIG_VA;
        xbox_protect_note(kBase, kBytes, PLAT_PROT_RW);
        wr32(kLevelWord, 1);
        wr32(kWorldWord, 0);
        for (uint32_t i = 0; i < kMaps; i++) {
            const uint32_t m = kMapRecords + 0x80 * i;
            const float x0 = kOrigin + kTile * float(i % 16), y0 = kOrigin + kTile * float(i / 16);
            wrf(m + 0x48, x0), wrf(m + 0x4C, y0), wrf(m + 0x50, 0.0f);
            wrf(m + 0x58, x0 + kTile), wrf(m + 0x5C, y0 + kTile), wrf(m + 0x60, 30.0f);
            wr32(m + 0x68, kCell);
            wr32(m + 0x6C, kCells + kSide * kSide * i);
            wr32(m + 0x70, kSide);
            wr32(m + 0x74, kSide);
            wr32(kTable + 4 * i, m);
        }
        static const char kName[] = "WaypointObj";
        for (uint32_t i = 0; i < kPoints; i++) {
            const uint32_t r = kRecords + kRecordBytes * i;
            for (uint32_t c = 0; c < sizeof kName; c++) wr8(r + 8 + c, uint8_t(kName[c]));
            // Spread over the square, away from its outer edge.
            wrf(r + 0x28, -1000.0f + float((i * 37) % 2000));
            wrf(r + 0x2C, -1000.0f + float((i * 53) % 2000));
            wrf(r + 0x30, 2.0f);
            coop_reckey[i].record = r;
        }
        coop_reckey_lv0 = 0;
        coop_nreckey = kPoints;
        // The game's line-of-sight test: ground under every point.
        vavodo_test_override_set(0x00062D30, [] {
            g_eax &= 0xFFFFFF00u;
            vavodo_ret();
        });
        g_vavodo_checked = 1;
    }
    ~Arena() {
        coop_nreckey = 0;
        g_vavodo_checked = 0;
        vavodo_test_overrides_clear();
        xbox_protect_note(kBase, kBytes, XBOX_PROT_UNMAPPED);
        plat_unmap_fixed(reinterpret_cast<uint8_t*>(g_xbox_mem_offset) + XBOX_CONTIG_VA, kContiguousBytes);
        g_memory_base = base_;
        g_memory_size = size_;
        g_contig_memory = contig_;
    }
};

void BM_RandomGoodCandidatePass(benchmark::State& state) {
    Arena arena;
    float out[3] = {};
    int found = 0;
    for (auto _ : state) {
        found = mk_vs_random_good(out, 12345);
        benchmark::DoNotOptimize(out);
    }
    if (found != 1) state.SkipWithError("no start found");
    state.SetItemsProcessed(state.iterations() * Arena::kPoints);
}
BENCHMARK(BM_RandomGoodCandidatePass)->Unit(benchmark::kMillisecond);

void BM_CameraPullInStep(benchmark::State& state) {
    Arena arena;
    wr32(Arena::kLevelWord, 7);
    wr32(Arena::kCameraWord, Arena::kCamera);
    const float spots[2][3] = {{100.0f, 40.0f, 2.0f}, {112.0f, 52.0f, 2.0f}};
    const uint32_t fighters[2] = {Arena::kFighter1, Arena::kFighter2};
    for (int i = 0; i < 2; i++)
        for (uint32_t k = 0; k < 3; k++) wrf(fighters[i] + 0xF0 + 4 * k, spots[i][k]);
    coop_first_char = Arena::kFighter1;
    coop_p2 = Arena::kFighter2;
    vs_have = 1;
    coop_level_n = 1;
    vs_camera();  // the level's set-up
    for (auto _ : state) {
        vs_camera();
        benchmark::DoNotOptimize(vs_cam_dx);
    }
    if (!vs_cam_ours) state.SkipWithError("the camera never took the view");
    wr32(Arena::kCameraWord, 0);
    coop_first_char = coop_p2 = 0;
    vs_have = 0;
}
BENCHMARK(BM_CameraPullInStep)->Unit(benchmark::kMicrosecond);

// Two fighters 10 apart in the contiguous window, each with a brain, and
// the play camera with its view record; versus on through the switches.
struct Duel {
    static constexpr uint32_t kP1 = 0x80100000, kP2 = 0x80101000, kCamera = 0x80102000, kView = 0x80103000;
    static constexpr uint32_t kCameraWord = 0x0043B164;
    Duel() {
        mk_setenv("MK_COOP", "clone");
        mk_setenv("MK_VERSUS", "1");
        mk_env_reset_for_tests();
        const float xs[2] = {-5.0f, 5.0f};
        for (int i = 0; i < 2; i++) {
            const uint32_t c = i ? kP2 : kP1;
            wr32(c, 0x001741C0);  // the hero class
            wr32(c + 0x494, c + 0x800);
            wrf(c + 0xF0, xs[i]), wrf(c + 0xF4, 0.0f), wrf(c + 0xF8, 2.0f);
            wrf(c + 0x70, 1.0f);
            wr32(c + 0x2FC, 2000), wr32(c + 0x300, 2000);
        }
        wr32(kCamera + 0x18, kView);
        wr32(kCameraWord, kCamera);
        coop_first_char = kP1;
        coop_p2 = kP2;
        coop_p2_t0 = 1;
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = 0;
        vs_round = 1;
    }
    ~Duel() {
        vs_reset_for_tests();
        coop_first_char = coop_p2 = coop_p2_t0 = 0;
        mk_setenv("MK_COOP", nullptr);
        mk_setenv("MK_VERSUS", nullptr);
        mk_env_reset_for_tests();
    }
};

void BM_VsFrameOfADuel(benchmark::State& state) {
    Arena arena;
    Duel duel;
    for (auto _ : state) {
        vs_frame();
        benchmark::DoNotOptimize(vs_state);
    }
    if (vs_state != 0) state.SkipWithError("the round did not go on");
}
BENCHMARK(BM_VsFrameOfADuel)->Unit(benchmark::kMicrosecond);

}  // namespace
