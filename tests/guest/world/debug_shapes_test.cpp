// The collision debug walk: the objects its mask and flags select, each
// shape kind's description to the hook, every node visited.
#include <gtest/gtest.h>

#include "guest/world/world_records.h"
#include "support/unreached_entries.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Builds small collision trees in guest memory, runs the guest's debug walk over them and compares
// the calls recorded by two sets of fakes: the shape queries in objects_ and the hook in hook_.
// SetUp puts both in place before a test builds its nodes and calls walk.
class DebugShapes : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        objects_ = std::make_unique<WorldObjects>([this](uint32_t n) { return heap(n); });
        hook_ = std::make_unique<FakeFn>(0x000E47D0, 0);
        hook_->args(12);
        GuestCall(0x00045B90).pops(0).result(Result::None).run();
    }
    // Objects go in through a guest call, while children are written straight into the slots from
    // +0x20. The count covers zero entries too, so a test can plant a gap.
    uint32_t node(const std::vector<uint32_t>& objects, const std::vector<uint32_t>& children = {}) {
        const uint32_t n = heap(CollisionNode::kBytes);
        for (uint32_t o : objects) GuestCall(0x000462E0).ecx(n).args({o}).pops(4).result(Result::Eax).run();
        for (size_t k = 0; k < children.size(); k++) wr32(n + 0x20 + 4 * static_cast<uint32_t>(k), children[k]);
        wr32(n + CollisionNode::kChildCount, static_cast<uint32_t>(children.size()));
        return n;
    }
    // The default flags 0x5020 are 0x20, 0x1000 and 0x4000 together. Each float of the shape
    // record equals its own byte offset, so an expected value names the field it was read from:
    // 0xE0 holds 224.
    uint32_t object(uint32_t type, uint32_t kind, uint32_t flags = 0x5020) {
        const uint32_t o = objects_->object(type);
        wr32(o + game_object::kFlags, flags);
        wr32(o + WorldObject::kShapeKind, kind);
        const uint32_t s = o + WorldObjects::kShapeRecord;
        for (uint32_t k = 0; k < 0x130; k += 4) wrf(s + k, static_cast<float>(k));
        return o;
    }
    void walk(uint32_t n, uint32_t mask) {
        GuestCall(0x00046570).ecx(n).args({1, mask, 0x77}).pops(12).result(Result::None).run();
    }
    // The fake records twelve words a call, as many as a box edge passes; kinds that pass fewer
    // are compared by their first n.
    std::vector<uint32_t> hook_args(size_t k, size_t n) const {
        const auto& a = hook_->calls.at(k).args;
        return {a.begin(), a.begin() + static_cast<long>(n)};
    }
    static uint32_t f(float v) { return vavodo_bits(v); }
    std::unique_ptr<WorldObjects> objects_;
    std::unique_ptr<FakeFn> hook_;
};

TEST_F(DebugShapes, EmptyLeafCallsNothing) {
    walk(node({}), 0xFFFFFFFF);
    EXPECT_TRUE(hook_->calls.empty());
    EXPECT_TRUE(objects_->shape.calls.empty());
}

// Each of 0x20, 0x1000 and 0x4000 is needed; the type bit modulo 32.
TEST_F(DebugShapes, OnlySelectedObjectsAreAskedForTheirShape) {
    // a lacks 0x20, b 0x1000 and c 0x4000; e has all three, but its type 4 is outside the mask.
    const uint32_t a = object(3, 4, 0x5000), b = object(3, 4, 0x4020), c = object(3, 4, 0x1020),
                   d = object(35, 4), e = object(4, 4);
    walk(node({a, b, c, d, e}), 1u << 3);
    ASSERT_EQ(objects_->shape.calls.size(), 1u);
    EXPECT_EQ(objects_->shape.calls[0].ecx, d);  // 35 mod 32 = 3
    EXPECT_TRUE(hook_->calls.empty());           // kind 4: nothing passed
}

TEST_F(DebugShapes, EachKindsDescription) {
    const uint32_t sphere = object(1, 0), cylinder = object(1, 1), box = object(1, 2), other = object(1, 3);
    for (uint32_t k = 0; k < 4; k++) wrf(cylinder + game_object::kPosition + 4 * k, 50.0f + k);
    walk(node({sphere, cylinder, box, other}), 2);
    ASSERT_EQ(hook_->calls.size(), 1u + 1u + 12u + 1u);
    EXPECT_EQ(hook_args(0, 7), (std::vector<uint32_t>{f(0xE0), f(0xE4), f(0xE8), f(0xEC), 5, 5, f(0x128)}));
    // The first four words are the object's position, not part of the shape record. The sixth is a
    // difference of two record floats, 184 - 104 = 80.
    EXPECT_EQ(hook_args(1, 7),
              (std::vector<uint32_t>{f(50), f(51), f(52), f(53), f(0x128), f(0xB8 - 0x68), 8}));
    // Eight corners of 16 bytes start at 0x60: four edges round the first four, four round the
    // others, then four joining corners 0x40 apart.
    const uint32_t edges[12][2] = {{0x60, 0x70}, {0x70, 0x90}, {0x90, 0x80}, {0x80, 0x60}, {0xA0, 0xB0}, {0xB0, 0xD0},
                                   {0xD0, 0xC0}, {0xC0, 0xA0}, {0x60, 0xA0}, {0x70, 0xB0}, {0x80, 0xC0}, {0x90, 0xD0}};
    for (size_t e = 0; e < 12; e++) {
        const uint32_t a = edges[e][0], b = edges[e][1];
        EXPECT_EQ(hook_args(2 + e, 12),
                  (std::vector<uint32_t>{f(a), f(a + 4), f(a + 8), f(a + 12), f(b), f(b + 4), f(b + 8), f(b + 12),
                                         f(1), f(1), f(0), f(1)}))
            << e;
    }
    // Call 14 follows one sphere, one cylinder and twelve edges. Its fifth word is an address
    // inside the record, not a value.
    EXPECT_EQ(hook_args(14, 5),
              (std::vector<uint32_t>{f(1), f(1), f(0), f(1), other + WorldObjects::kShapeRecord + 0x60}));
}

// No bounds test: every node, children with (0, mask, extra).
TEST_F(DebugShapes, EveryNodeIsVisited) {
    const uint32_t a = object(1, 3), b = object(1, 3), c = object(1, 3);
    // The zero child ahead of deep shows that an empty slot is passed over and does not end the
    // loop.
    const uint32_t deep = node({c}), mid = node({b}, {0, deep}), root = node({a}, {mid});
    walk(root, 2);
    ASSERT_EQ(objects_->shape.calls.size(), 3u);
    EXPECT_EQ(objects_->shape.calls[0].ecx, a);
    EXPECT_EQ(objects_->shape.calls[1].ecx, b);
    EXPECT_EQ(objects_->shape.calls[2].ecx, c);
    EXPECT_TRUE(objects_->box_test.calls.empty());
}

class DebugShapesDeathTest : public WorldBench {};
TEST_F(DebugShapesDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00046591, 0x0004669F, 0x000468AD, 0x000469EE, 0x00046B20, 0x00046B67});
}

}  // namespace
