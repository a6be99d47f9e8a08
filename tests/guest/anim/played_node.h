// A node the animation tests play through the node's own routines: the
// dispatcher's case table planted, the borders faked (the pools, the
// key-block accessor, the model's draw slots, the markers and the message
// poster), the node created on a bench's blocks and animation 1 started on
// it. The fakes live as long as the object.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "guest/anim/event_cases.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "guest/anim/model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

class PlayedNode {
public:
    using Heap = std::function<uint32_t(uint32_t bytes, uint32_t align)>;

    // One frame of the node's time step.
    void step(uint32_t ms) const { GuestCall(0x00026AE0).ecx(node).args({ms}).pops(4).result(Result::None).run(); }

    FakeFn pool{0x000E6B50, 0}, aligned{0x000E6BD0, 0}, key_blocks{0x00025700, 8};
    FakeFn draw{0, 12}, draw_third{0, 4};
    FakeVtable vtable{anim::model::kVtableAddress};
    FakeFn begin{0x000E6080, 0}, phase{0x000E60B0, 0}, end{0x000E6AC0, 0};
    FakeFn poster{0x000C7690, 48};
    uint32_t node = 0, owner = 0, model = 0, created = 0, started = 0;

protected:
    // Creates the node (its memory and its owner's from `heap`) on `bench`'s
    // blocks, whose set is `set`, and starts animation 1 on it; a failed
    // create starts nothing.
    void create_and_start(const Heap& heap, ModelBench& bench, const AnimationSet& set) {
        namespace m = anim::model;
        namespace nd = anim::node;
        // The dispatcher's case table, in the image's order.
        for (uint32_t k = 0; k < 10; k++)
            ImagePlanter().u32(vavodo_test::kAnimEventCaseTable + 4 * k, vavodo_test::kAnimEventCases[k]);
        pool.args(1).body([heap](const FakeCall& c) { g_eax = heap(c.arg(0) + 16, 16); });
        aligned.args(2).body([heap](const FakeCall& c) { g_eax = heap(c.arg(0) + 16, c.arg(1)); });
        key_blocks.body([&set](const FakeCall& c) { g_eax = set.key_block(c.arg(0), c.arg(1)); });
        // The model's slot +0x28 holds the sampler assignment, as in the image.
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
        if (created != 1) return;
        model = rd32(node + nd::kModel);
        started = GuestCall(0x000259F0)
                      .ecx(node)
                      .args({1, 3, 0, 0, vavodo_bits(1.0f), 1, 0})
                      .pops(28)
                      .result(Result::Al)
                      .run()
                      .eax & 0xFF;
    }
};

}  // namespace vavodo_test
