// A two-part model walking: the bench's set with a looping 100-tick walk
// (rotation and translation keys on both parts, data events at ticks 20, 40
// and 70), a node created through the node's own routines and the walk
// started on it (`PlayedNode`).
// The end-to-end tests step it and pose it through the real routines.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "played_node.h"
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

class WalkingModel : public PlayedNode {
public:
    // Plants the image constants, builds the set on `bench` and creates and
    // starts the node; the fakes live as long as this object.
    WalkingModel(ModelBench& bench, Heap heap) {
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
        create_and_start(heap, bench, set);
    }
};

}  // namespace vavodo_test
