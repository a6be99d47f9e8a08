// The object draw walk: lights narrowed per node and put back, objects
// drawn through their area's draw lists, the character pre-test, the
// hidden type-3 objects, the descent gates; the light routines, the clip
// test and the object methods faked.
#include <gtest/gtest.h>

#include <map>

#include "guest/render/collidable.h"
#include "guest/render/render_records.h"
#include "guest/world/world_records.h"
#include "support/unreached_entries.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using L = DrawList;

class ObjectDraw : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        if (!real_lights()) {
            fill_ = std::make_unique<FakeFn>(0x00022BD0, 0);
            fill_->args(1);
            overlap_ = std::make_unique<FakeFn>(0x000DD740, 8);
            overlap_->body([this](const FakeCall& c) { g_eax = missing.count(c.ecx) && c.arg(0) == missing[c.ecx] ? 0 : 1; });
            take_ = std::make_unique<FakeFn>(0x00022A70, 4);
            put_ = std::make_unique<FakeFn>(0x00022A50, 4);
        }
        clip_ = std::make_unique<FakeFn>(0x000F79C0, 12);
        clip_->body([this](const FakeCall& c) {
            const auto k = clip.find({c.ecx, c.arg(0)});
            g_eax = k == clip.end() ? 0 : k->second;
        });
        draw_ = std::make_unique<FakeFn>(0x00160800, 12);
        bounds_ = std::make_unique<FakeFn>(0x00160810, 0);
        bounds_->body([](const FakeCall& c) { g_eax = c.ecx + 0x200; });
        box_ = std::make_unique<FakeFn>(0x00160820, 8);
        box_->body([](const FakeCall& c) { g_eax = c.ecx + 0x300; });
        point_ = std::make_unique<FakeFn>(0x00160830, 0);  // leaves its two arguments
        point_->args(2).body([](const FakeCall& c) { g_eax = c.ecx + 0x380; });
        vtable_ = heap(0x100);
        FakeVtable(vtable_).slot(0x0C, *draw_).slot(0x88, *bounds_).slot(0xB8, *box_).slot(0xBC, *point_);
        GuestCall(0x00045B90).pops(0).result(Result::None).run();
        // Draw-list tables for four areas.
        world_ = heap(World::kHeaderBytes);
        wr32(world_ + World::kAreaCount, 4);
        publish(world_);
        GuestCall(0x00042600).pops(0).result(Result::None).run();
        view_ = heap(0x500);
        if (real_lights()) return;
        // The light list: two lights.
        for (uint32_t k = 0; k < 2; k++) light[k] = heap(0x80);
        wr32(0x003C3474, 0x003C347C);
        wr32(0x003C347C, 0x003C3484), wr32(0x003C3480, light[0]);
        wr32(0x003C3484, 0), wr32(0x003C3488, light[1]);
    }
    // The light list's routines and the box overlap test real.
    virtual bool real_lights() const { return false; }
    uint32_t object(uint32_t type, uint32_t area) {
        const uint32_t o = heap(0x400);
        wr32(o, vtable_);
        wr32(o + game_object::kKindCode, type);
        wr8(o + game_object::kArea, static_cast<uint8_t>(area));
        return o;
    }
    uint32_t node(const std::vector<uint32_t>& objects, const std::vector<uint32_t>& children = {}, int32_t below = 1) {
        const uint32_t n = heap(CollisionNode::kBytes);
        for (uint32_t o : objects) GuestCall(0x000462E0).ecx(n).args({o}).pops(4).result(Result::Eax).run();
        for (size_t k = 0; k < children.size(); k++) wr32(n + 0x20 + 4 * static_cast<uint32_t>(k), children[k]);
        wr32(n + CollisionNode::kChildCount, static_cast<uint32_t>(children.size()));
        wr32(n + NodeObjects::kOther, static_cast<uint32_t>(below));
        return n;
    }
    uint32_t list(uint32_t area) { return GuestCall(0x00042580).args({area}).pops(0).result(Result::Eax).run().eax; }
    void draw(uint32_t root, uint32_t level = 0) {
        wr32(world_ + World::kTree, root);
        GuestCall(0x000430B0).args({0xD0D0, view_, level}).pops(0).result(Result::None).run();
    }
    void walk(uint32_t n, uint32_t inside) {
        GuestCall(0x00042AF0).args({n, 0xD0D0, view_, inside, 0}).pops(0).result(Result::None).run();
    }
    std::map<uint32_t, uint32_t> missing;                // light object -> the node box it misses
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> clip;  // (clip data, box minimum) -> result
    uint32_t light[2] = {};
    std::unique_ptr<FakeFn> fill_, overlap_, take_, put_, clip_, draw_, bounds_, box_, point_;
    uint32_t vtable_ = 0, world_ = 0, view_ = 0;
};

TEST_F(ObjectDraw, LightMissingTheRootIsTakenOutAndPutBack) {
    const uint32_t root = node({});
    missing[light[1] + 0x30] = root;
    draw(root);
    ASSERT_EQ(fill_->calls.size(), 1u);
    EXPECT_EQ(fill_->calls[0].arg(0), 0x003C3474u);
    EXPECT_EQ(fill_->calls[0].ra, 0x000430B1u);
    ASSERT_EQ(overlap_->calls.size(), 2u);
    EXPECT_EQ(overlap_->calls[0].ecx, light[0] + 0x30);
    EXPECT_EQ(overlap_->calls[0].arg(1), root + 0x10);
    ASSERT_EQ(take_->calls.size(), 1u);
    EXPECT_EQ(take_->calls[0].arg(0), light[1]);
    EXPECT_EQ(take_->calls[0].ecx, 0x003C3474u);
    ASSERT_EQ(put_->calls.size(), 1u);
    EXPECT_EQ(put_->calls[0].arg(0), light[1]);
    EXPECT_GT(put_->calls[0].seq, take_->calls[0].seq);
    EXPECT_EQ(GuestCall(0x00042AC0).pops(0).result(Result::Eax).run().eax, 0x003C3474u);
}

// Visible through the second of two lists: drawn once with its code.
TEST_F(ObjectDraw, ObjectIsDrawnThroughTheFirstListThatSeesIt) {
    const uint32_t o = object(5, 2), hidden = object(5, 1), none = object(5, 3);
    const uint32_t g0 = list(2), g1 = list(2), g2 = list(1);
    clip[{g1, o + 0x2F0}] = 2;
    const uint32_t root = node({o, hidden, none});
    draw(root);
    ASSERT_EQ(draw_->calls.size(), 1u);
    EXPECT_EQ(draw_->calls[0].ecx, o);
    EXPECT_EQ(draw_->calls[0].args, (std::vector<uint32_t>{0xD0D0, 2, 0}));
    EXPECT_EQ(rd32(o + game_object::kFlags), 0x8000u);
    EXPECT_EQ(rd32(hidden + game_object::kFlags), 0u);
    // The box test: lo = bounds + 0xF0, hi = bounds + 0x100, at the return site 0x42C4E.
    const FakeCall& c = clip_->calls[0];
    EXPECT_EQ(c.ecx, g0);
    EXPECT_EQ(c.arg(0), o + 0x2F0);
    EXPECT_EQ(c.arg(1), o + 0x300);
    EXPECT_EQ(c.ra, 0x00042C4Eu);
    EXPECT_EQ(clip_->calls[2].ecx, g2);  // hidden's area 1; none's area 3 has no list
    EXPECT_EQ(clip_->calls.size(), 3u);
    (void)none;
}

TEST_F(ObjectDraw, InsideDrawsAtTheFirstListWithCodeOne) {
    const uint32_t o = object(5, 0);
    list(0), list(0);
    walk(node({o}), 1);
    ASSERT_EQ(draw_->calls.size(), 1u);
    EXPECT_EQ(draw_->calls[0].arg(1), 1u);
    EXPECT_TRUE(clip_->calls.empty());
}

// Type 3 with 0x2000 is hidden while L's low byte is set; characters get
// the pre-test, whose two left arguments reach the clip test.
TEST_F(ObjectDraw, CharacterPreTestAndHiddenType3) {
    const uint32_t o = object(3, 0);
    wr32(o + 0x49C, 0x2000);
    const uint32_t g = list(0);
    clip[{g, o + 0x2F0}] = 2;  // the box test: wholly inside
    clip[{g, o + 0x300}] = 1;  // the pre-test: its box minimum is method +0xB8's result
    draw(node({o}), 0x1);
    EXPECT_TRUE(draw_->calls.empty());
    draw(node({o}), 0x100);  // low byte 0
    ASSERT_EQ(draw_->calls.size(), 1u);
    EXPECT_EQ(draw_->calls[0].args, (std::vector<uint32_t>{0xD0D0, 2, 1}));
    const FakeCall& p = point_->calls.back();
    const FakeCall& b = box_->calls.back();
    EXPECT_EQ(p.ecx, o);
    EXPECT_EQ(b.arg(1), o + 0x380);
    const FakeCall* pre = nullptr;
    for (const FakeCall& k : clip_->calls)
        if (k.ra == 0x00042C09) pre = &k;
    ASSERT_NE(pre, nullptr);
    EXPECT_EQ(pre->arg(0), o + 0x300);
    EXPECT_EQ(pre->arg(1), p.arg(0));
    EXPECT_EQ(pre->arg(2), p.arg(1));
    EXPECT_LT(pre->seq, clip_->calls.back().seq);  // before the box test
    // Without bit 0x2000 a set level draws it.
    wr32(o + 0x49C, 0);
    draw_->calls.clear();
    draw(node({o}), 0x1);
    EXPECT_EQ(draw_->calls.size(), 1u);
}

// Children: only with objects below; the view's clip decides, and a child
// wholly inside walks its own children without clip tests. The walked
// nodes are the ones whose box the light filter tests.
TEST_F(ObjectDraw, DescentGatesAndTheChildClip) {
    const uint32_t d = node({}), e = node({});
    const uint32_t a = node({}, {e}), b = node({}, {d}), c = node({});
    const uint32_t root = node({}, {a, b, c});
    clip[{view_ + 0x18, a}] = 1;
    clip[{view_ + 0x18, b}] = 2;
    auto walked = [this] {
        std::vector<uint32_t> nodes;
        for (const FakeCall& k : overlap_->calls)
            if (k.ecx == light[0] + 0x30) nodes.push_back(k.arg(0));
        return nodes;
    };
    walk(root, 0);
    EXPECT_EQ(walked(), (std::vector<uint32_t>{root, a, b, d}));  // e clipped away below a, d inside b
    for (const FakeCall& k : clip_->calls) EXPECT_EQ(k.ra, 0x00042D05u);
    EXPECT_EQ(clip_->calls.size(), 4u);  // a, e, b, c; none for d
    // Both counters 0: no descent; the node's own objects are still drawn.
    overlap_->calls.clear();
    const uint32_t o = object(5, 0);
    list(0);
    const uint32_t lone = node({o}, {a}, 0);
    walk(lone, 1);
    EXPECT_EQ(walked(), (std::vector<uint32_t>{lone}));
    EXPECT_EQ(draw_->calls.size(), 1u);
}

TEST_F(ObjectDraw, TopCallPushesItsReturnSite) {
    FakeFn walk_fake(0x00042AF0, 0);
    walk_fake.args(5);
    const uint32_t root = node({});
    draw(root, 9);
    ASSERT_EQ(walk_fake.calls.size(), 1u);
    EXPECT_EQ(walk_fake.calls[0].ra, 0x000430D9u);
    EXPECT_EQ(walk_fake.calls[0].args, (std::vector<uint32_t>{root, 0xD0D0, view_, 0, 9}));
}

TEST_F(ObjectDraw, ComponentAddress) {
    for (uint32_t i : {0u, 3u, 4u, 0xFFFFFFFFu})
        EXPECT_EQ(GuestCall(0x000430E0).ecx(0x1000).args({i}).pops(4).result(Result::Eax).run().eax,
                  i < 4 ? 0x1000 + 4 * i : 0x1000u);
}

// The light filter over the real light list: the frame's active lights
// filled newest first, each node's box tested against each light's volume
// by the real overlap test, the misses taken out for the walk below and put
// back in front on the way up, so the list comes back reordered.
class ObjectDrawRealLights : public ObjectDraw {
protected:
    bool real_lights() const override { return true; }
    void TearDown() override {
        volume_.reset();
        ObjectDraw::TearDown();
    }
    static void box(uint32_t at_min, float lo, float hi) {
        for (uint32_t k = 0; k < 3; k++) wrf(at_min + 4 * k, lo), wrf(at_min + 0x10 + 4 * k, hi);
    }
    // The lights in the list's order.
    std::vector<uint32_t> chain() const {
        std::vector<uint32_t> out;
        for (uint32_t n = rd32(0x003C3474 + render::RecordList::kHead); n && out.size() <= 32;
             n = rd32(n + render::RecordListNode::kNext))
            out.push_back(rd32(n + render::RecordListNode::kValue));
        return out;
    }
    std::unique_ptr<FakeFn> volume_;
};

TEST_F(ObjectDrawRealLights, MissesLeaveTheListBelowTheirNodeAndComeBackInFront) {
    using render::RenderRecord;
    using render::RenderRecordSet;
    // Lights a (everywhere), b (misses both nodes), c (misses the child),
    // active in that order; each actor's volume slot answers its box.
    std::map<uint32_t, uint32_t> volume_of;
    volume_ = std::make_unique<FakeFn>(0x00160840, 0);
    volume_->body([&volume_of](const FakeCall& c) { g_eax = volume_of.at(c.ecx); });
    const uint32_t vtable = heap(0x100);
    FakeVtable(vtable).slot(render::collidable::kSlotVolume, *volume_);
    const float boxes[3][2] = {{-100, 100}, {50, 60}, {5, 8}};
    uint32_t lights[3], prev = 0;
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t r = RenderRecordSet::record(3 + k), actor = r + RenderRecord::kActor, v = heap(0x120);
        wr32(actor, vtable);
        box(v + render::collidable::kVolumeMin, boxes[k][0], boxes[k][1]);
        volume_of[actor] = v;
        wr32(r + RenderRecord::kPrev, prev);
        wr32(r + RenderRecord::kNext, 0);
        if (prev) wr32(prev + RenderRecord::kNext, r);
        prev = lights[k] = r;
    }
    wr32(RenderRecordSet::kActiveHead, lights[0]);
    wr32(RenderRecordSet::kActiveTail, lights[2]);
    const uint32_t a = lights[0], b = lights[1], c = lights[2];

    const uint32_t top = object(5, 0), low = object(5, 0);
    const uint32_t g = list(0);
    clip[{g, top + 0x2F0}] = 1;
    clip[{g, low + 0x2F0}] = 1;
    const uint32_t child = node({low});
    const uint32_t root = node({top}, {child});
    box(root + CollisionNode::kBoxMin, 0, 10);
    box(child + CollisionNode::kBoxMin, 9, 30);
    clip[{view_ + 0x18, child}] = 1;
    std::map<uint32_t, std::vector<uint32_t>> lit;  // object → the lights listed at its draw
    draw_->body([&](const FakeCall& k) { lit[k.ecx] = chain(); });
    draw(root);
    EXPECT_EQ(lit[top], (std::vector<uint32_t>{c, a})) << "newest first, b taken out";
    EXPECT_EQ(lit[low], (std::vector<uint32_t>{a})) << "c taken out below the root";
    EXPECT_EQ(chain(), (std::vector<uint32_t>{b, c, a})) << "each put back in front";
}

class ObjectDrawDeathTest : public WorldBench {};
TEST_F(ObjectDrawDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00042B60, 0x00042C7C, 0x00042CD0, 0x00042D25});
}

}  // namespace
