// A two-part model walking: the bench's set with a looping 100-tick walk
// (rotation and translation keys on both parts, data events at ticks 20, 40
// and 70), a node created through the node's own routines and the walk
// started on it, with the borders faked (the pool, the key-block accessor,
// the model's draw submission slots, the markers and the message poster).
// The end-to-end tests step it and pose it through the real routines.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

constexpr double kWalkRotationUnit = 1.0 / 1024;  // planted rotation key dequantiser
constexpr double kWalkTranslationUnit = 0.5;      // planted translation key dequantiser

inline void put_walk_translation(uint32_t p, float x, float y, float z) {
    for (uint32_t i = 0; i < 16; i++) wrf(p + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    wrf(p + 48, x), wrf(p + 52, y), wrf(p + 56, z);
}

class WalkingModel {
public:
    using Heap = std::function<uint32_t(uint32_t bytes, uint32_t align)>;

    // Plants the image constants, builds the set on `bench` and creates and
    // starts the node; the fakes live as long as this object.
    WalkingModel(ModelBench& bench, Heap heap) {
        namespace m = anim::model;
        namespace nd = anim::node;
        ImagePlanter()
            .roles()
            .f32(anim::key_block::kDequantiser, static_cast<float>(kWalkTranslationUnit))
            .f32(0x170330, static_cast<float>(kWalkRotationUnit))
            .f32(0x170334, -1.5f)
            .f32(0x0018D2C0, 0.75f)
            .f32(0x0018D2C4, 0.5f);
        bench.palette_vectors();
        AnimationSetPlan plan;
        plan.parts = 2;
        AnimationPlan walk;
        walk.length = 100;
        walk.loop = 1;
        walk.spare_bytes = 0x100;
        walk.parts = {PartKeysPlan{{{0, 0, 0, 0}, {80, 0, 0, 512}}, {{0, 2, 4, 6}, {80, 12, 14, 16}}},
                      PartKeysPlan{{{0, 256, 0, 0}, {80, 0, 256, 0}}, {{0, 20, 0, 0}, {80, 40, 10, 0}}}};
        plan.animations = {AnimationPlan{}, walk};
        const AnimationSet& set = bench.build_set(plan);
        put_walk_translation(set.part_records + 0x40, 0, 0, 1);
        put_walk_translation(set.part_records, 0, 0, -1);
        put_walk_translation(set.part_records + 128 + 0x40, 0, 0, 2);
        put_walk_translation(set.part_records + 128, 0, 0, -2);
        wr8(set.parent_slots, 0);
        wr8(set.parent_slots + 1, 1);
        // Data events at ticks 20, 40 and 70 of the walk.
        const uint32_t r = set.record(1), times_at = set.spare(1), events = times_at + 0x40;
        wr32(r + anim::animation::kDataEventCount, 3);
        wr32(r + anim::animation::kDataEventTicks, times_at - r);
        wr32(r + anim::animation::kDataEvents, events - r);
        const uint16_t ticks[3][2] = {{20, 7}, {40, 8}, {70, 9}};
        for (uint32_t k = 0; k < 3; k++) {
            wr16(times_at + 4 * k, ticks[k][0]);
            wr16(times_at + 4 * k + 2, ticks[k][1]);
        }
        // The dispatcher's case table, in the image's order.
        ImagePlanter().words(0x00025FB0, {0x00025F40, 0x00025EF0, 0x00025F60, 0x00025F10, 0x00025ED0, 0x00025EE0,
                                          0x00025F20, 0x00025F00, 0x00025F50, 0x00025F30});
        // The model's slot +0x28 holds the sampler assignment, as in the image.
        pool.args(1).body([heap](const FakeCall& c) { g_eax = heap(c.arg(0) + 16, 16); });
        aligned.args(2).body([heap](const FakeCall& c) { g_eax = heap(c.arg(0) + 16, c.arg(1)); });
        key_blocks.body([&set](const FakeCall& c) { g_eax = set.key_block(c.arg(0), c.arg(1)); });
        vtable.slot(m::kSlotDraw, draw).slot(m::kSlotDrawThird, draw_third);
        wr32(m::kVtableAddress + m::kSlotRefresh, 0x0002E6D0);

        node = heap(nd::kBytes, 16);
        GuestCall(0x00026A30).ecx(node).pops(0).result(Result::Eax).run();
        owner = heap(0x600, 16);
        wr32(node + nd::kOwner, owner);
        const uint32_t objects = heap(0x40, 16);
        created = GuestCall(0x00025980)
                      .ecx(node)
                      .args({bench.set_block(), bench.mesh_block(), objects + 4, objects + 0x14, 0})
                      .pops(20)
                      .result(Result::Al)
                      .run()
                      .eax & 0xFF;
        model = rd32(node + nd::kModel);
        started = GuestCall(0x000259F0)
                      .ecx(node)
                      .args({1, 3, 0, 0, vavodo_bits(1.0f), 1, 0})
                      .pops(28)
                      .result(Result::Al)
                      .run()
                      .eax & 0xFF;
    }
    // One frame of the node's time step.
    void step(uint32_t ms) const { GuestCall(0x00026AE0).ecx(node).args({ms}).pops(4).result(Result::None).run(); }

    FakeFn pool{0x000E6B50, 0}, aligned{0x000E6BD0, 0}, key_blocks{0x00025700, 8};
    FakeFn draw{0, 12}, draw_third{0, 4};
    FakeVtable vtable{anim::model::kVtableAddress};
    FakeFn begin{0x000E6080, 0}, phase{0x000E60B0, 0}, end{0x000E6AC0, 0};
    FakeFn poster{0x000C7690, 48};
    uint32_t node = 0, owner = 0, model = 0, created = 0, started = 0;
};

}  // namespace vavodo_test
