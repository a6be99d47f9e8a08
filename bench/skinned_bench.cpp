// The skinned model's animation update and bone palette of the translated
// game, each a whole guest call with checks off: a 40-bone model (a binary
// tree under the root) cross-fading from a looping 960-tick walk on layer A
// to a looping 640-tick run on layer B, every bone keyed in both, built with
// the animation tests' builders and started through the node's own start.
// The figure is models per millisecond (the counter kmodels: thousands of
// models a second) of the whole update, the update driver (both layers
// stepped, the blend moved on, events, the root motion) and then the
// palette pass (every bone's rotation and translation sampled in both
// layers and blended, framed by its rest matrices under its parent's
// entry; then bounds, poses, contacts and marks); and of its parts: the
// driver alone, the pass's 80 sampler calls alone (sampling and blending),
// and the pass alone in its palette-only mode and in full. The bone
// hierarchy's products sit inside the pass's loop, no routine of their own:
// they are the palette-only pass less the sampler calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "bench/guest_window.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"
#include "tests/guest/anim/model_builder.h"

namespace {

using namespace vavodo_test;
namespace m = anim::model;
namespace l = anim::layer;

constexpr uint32_t kBones = 40;
constexpr uint32_t kWalk = 0, kRun = 1;  // animation words of the own set
constexpr uint32_t kStepMs = 16;         // one frame at the rate 1.0: 16 ticks
// A cross-fade long enough to be held between a quarter and three quarters.
constexpr uint32_t kBlendTicks = 1u << 20;
constexpr uint32_t kReturn = 0x00012345;

// Guest memory from 0x10000 up to 0x01400000: the image's constants, the
// vtable slot and globals of the model code, the model's records, the stack.
struct GuestWindow : bench_guest::RecordWindow<> {
    GuestWindow() {
        // The refresh slot and the bones' sampler words reach their routines
        // through the table, flattened as the game's start-up flattens it.
        vavodo_bind_program();
        if (!vavodo_dispatch_init()) abort();
        wrf(0x18AC58, 0.0f);
        wrf(0x18AC38, 1.0f);
        wrf(0x170628, 4294967296.0f);  // added to an unsigned word converted as signed
        wrf(0x170330, 1.0f / 32768);   // rotation keys' unpack scale
        wrf(0x170334, -1.0f);          // rotation keys' flag sign
        wrf(anim::key_block::kDequantiser, 1.0f / 256);
    }
    ~GuestWindow() { vavodo_set_table(nullptr, 0); }
};

void put_translation(uint32_t p, float x, float y, float z) {
    for (uint32_t i = 0; i < 16; i++) wrf(p + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    wrf(p + anim::matrix44::kTranslation, x);
    wrf(p + anim::matrix44::kTranslation + 4, y);
    wrf(p + anim::matrix44::kTranslation + 8, z);
}

// One animation: `keys` rotation and translation keys a bone, `spacing`
// ticks apart, a swing whose phase moves along the bones.
AnimationPlan swing(uint32_t keys, uint32_t spacing, double amplitude) {
    AnimationPlan plan;
    plan.length = static_cast<int32_t>(keys * spacing);
    plan.loop = 1;
    for (uint32_t b = 0; b < kBones; b++) {
        PartKeysPlan bone;
        for (uint32_t k = 0; k < keys; k++) {
            const double phase = 2 * std::numbers::pi * k / keys + 0.3 * b;
            const auto packed = [](double v, double unit) { return static_cast<int16_t>(std::lround(v * unit)); };
            const uint16_t tick = static_cast<uint16_t>(k * spacing);
            bone.rotation.push_back({tick, packed(amplitude * std::sin(phase), 32768),
                                     packed(0.6 * amplitude * std::cos(phase), 32768),
                                     packed(0.3 * amplitude * std::sin(2 * phase), 32768)});
            bone.translation.push_back(
                {tick, packed(0.05 * std::cos(phase), 256), packed(0.5 + 0.05 * std::sin(phase), 256), 0});
        }
        plan.parts.push_back(bone);
    }
    return plan;
}

// The model on a node without an owner, in its guest block, started as
// the benchmark's blend; `fault` the reason when the start did not leave
// the blend, with every bone's keys in both layers and the blend variants
// in its sampler slots.
struct SkinnedModel {
    ModelBench bench{GuestWindow::kRecords, 0x00100000};
    uint32_t model = 0, node = 0, world = 0, room = 0;
    const char* fault = nullptr;

    SkinnedModel() {
        bench.palette_vectors();
        AnimationSetPlan plan;
        plan.parts = kBones;
        plan.animations = {swing(15, 64, 0.3), swing(16, 40, 0.45)};
        const AnimationSet& set = bench.build_set(plan);
        for (uint32_t b = 0; b < kBones; b++) {
            const uint32_t rec = set.part_records + anim::part_record::kBytes * b;
            put_translation(rec + anim::part_record::kRestFrame, 0, 0.5f, 0);
            put_translation(rec + anim::part_record::kRestInverse, 0, -0.5f, 0);
            wr8(set.parent_slots + b, static_cast<uint8_t>(b == 0 ? 0 : (b - 1) / 2 + 1));
        }
        AnimArena& arena = bench.arena();
        model = bench.bare_model(m::kVtableAddress);
        node = bench.bare_node(model);
        wr32(model + m::kPalette, arena.take(anim::matrix44::kBytes * (kBones + 1), 128));
        wr32(model + m::kSamplers, arena.take(anim::sampler_table::kBytes * kBones));
        wr32(m::kVtableAddress + m::kSlotRefresh, 0x0002E6D0);
        world = arena.take(anim::matrix44::kBytes);
        put_translation(world, 10, 20, 0);
        room = arena.take(16);
        // (word, unused, blend ticks, start mode, rate, loop, start tick)
        const uint32_t one = vavodo_bits(1.0f);
        for (const auto& [word, blend] : {std::pair{kWalk, 0u}, std::pair{kRun, kBlendTicks}}) {
            g_ecx = node;
            vavodo_call_args(sub_000259F0, kReturn, {word, 0, blend, 0, one, 1, 0});
        }
        wr32(model + m::kBlendElapsed, kBlendTicks / 4);
        const uint32_t table = rd32(model + m::kSamplers);
        if (rd32(model + m::kMode) != m::kModeBlend) fault = "the start left no blend";
        for (uint32_t b = 0; b < kBones && !fault; b++) {
            if (rd32(table + 8 * b) != 0x0002E1D0 || rd32(table + 8 * b + 4) != (b == 0 ? 0x0002E030u : 0x0002E210u))
                fault = "the sampler assignment did not bind the blend variants";
            for (const uint32_t keys : {m::kLayerAKeys, m::kLayerBKeys})
                if (rd32(anim::part_keys::entry(rd32(model + keys), b) + anim::part_keys::kKeys) == 0)
                    fault = "a layer's key table misses a bone";
        }
    }

    // Keeps the cross-fade going: the driver moves it on every update.
    void hold_blend() const {
        if (rd32(model + m::kBlendElapsed) >= 3 * (kBlendTicks / 4)) wr32(model + m::kBlendElapsed, kBlendTicks / 4);
    }
    // For the parts run without the driver: both layers' ticks move on by a
    // frame, wrapping at their lengths (the key samplers find their keys
    // again from their cursors).
    void move_on() const {
        for (const uint32_t layer : {m::kLayerA, m::kLayerB}) {
            const uint32_t at = model + layer;
            wr32(at + l::kCurrent, (rd32(at + l::kCurrent) + kStepMs) % rd32(at + l::kLength));
        }
    }
    void update() const {
        g_ecx = model;
        vavodo_call_args(sub_0002B420, kReturn, {kStepMs});
    }
    // The pass on a stale pose, as the driver leaves it.
    void pass(uint32_t palette_only) const {
        wr8(model + m::kPoseValid, 0);
        g_ecx = model;
        vavodo_call_args(sub_0002CA60, kReturn, {world, palette_only});
    }
    // The pass's sampler calls: each bone's rotation and translation
    // variant from the table, six cdecl arguments removed by the caller.
    void sample_every_bone() const {
        const uint32_t table = rd32(model + m::kSamplers);
        const float fraction = static_cast<float>(static_cast<double>(rd32(model + m::kBlendElapsed)) / kBlendTicks);
        for (uint32_t b = 0; b < kBones; b++) {
            for (const uint32_t slot : {anim::sampler_table::kRotation, anim::sampler_table::kTranslation}) {
                const uint32_t before = g_esp;
                for (const uint32_t a : {vavodo_bits(fraction), model + m::kLayerB, model + m::kLayerA, b, model, room})
                    vavodo_push32(a);
                vavodo_icall(rd32(anim::sampler_table::entry(table, b) + slot), kReturn);
                g_esp = before;
            }
        }
    }
    // The last bone's entry, the end of the longest chain, is a finite pose.
    bool posed() const {
        const uint32_t last = anim::palette::of_part(rd32(model + m::kPalette), kBones - 1);
        for (uint32_t i = 0; i < 16; i++)
            if (!std::isfinite(rdf(last + 4 * i))) return false;
        return rdf(last + anim::matrix44::kCell15) == 1.0f;
    }
};

void finish(benchmark::State& state, const SkinnedModel& s) {
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    if (!s.posed()) state.SkipWithError("the last bone's palette entry is no pose");
    state.counters["kmodels"] = benchmark::Counter(state.iterations() / 1000.0, benchmark::Counter::kIsRate);
}

// Runs `body` on a fresh started model, unless its set-up failed.
template <class Body>
void run(benchmark::State& state, Body body) {
    GuestWindow w;
    SkinnedModel s;
    if (s.fault) {
        state.SkipWithError(s.fault);
        return;
    }
    s.pass(0);  // a pose before the first timed call
    for (auto _ : state) body(s);
    finish(state, s);
}

void BM_WholeUpdate(benchmark::State& state) {
    run(state, [](const SkinnedModel& s) {
        s.hold_blend();
        s.update();
        s.pass(0);
    });
}
BENCHMARK(BM_WholeUpdate);

void BM_UpdateDriver(benchmark::State& state) {
    run(state, [](const SkinnedModel& s) {
        s.hold_blend();
        s.update();
    });
}
BENCHMARK(BM_UpdateDriver);

void BM_SamplersOfEveryBone(benchmark::State& state) {
    run(state, [](const SkinnedModel& s) {
        s.move_on();
        s.sample_every_bone();
    });
}
BENCHMARK(BM_SamplersOfEveryBone);

void BM_PalettePassPaletteOnly(benchmark::State& state) {
    run(state, [](const SkinnedModel& s) {
        s.move_on();
        s.pass(1);
    });
}
BENCHMARK(BM_PalettePassPaletteOnly);

void BM_PalettePassFull(benchmark::State& state) {
    run(state, [](const SkinnedModel& s) {
        s.move_on();
        s.pass(0);
    });
}
BENCHMARK(BM_PalettePassFull);

}  // namespace
