// The world bench: the image constants of the world code planted at odd
// values and a recording fake for every callee outside the world area (the
// game pool served from the test heap, the raw triangle normal computed as
// its description gives it), the set-up of the triangles that
// WorldBlockBuilder (world_block_builder.h) lays out.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "guest/core/level_bench.h"
#include "guest/world/world_block.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "world_block_builder.h"

namespace vavodo_test {

using namespace world;

// The callees of the world routines that lie outside the area.
inline constexpr Callee kWorldCallees[] = {
    {0x00023220, 0, 1},  {0x00022B90, 0, 1},  {0x000DFE60, 0, 2},  {0x000E1950, 0, 1},  {0x000E1C00, 0, 1},
    {0x000E19D0, 0, 1},  {0x000E1970, 0, 3},  {0x000E0470, 0, 3},  {0x0004B2C0, 0, 2},  {0x00048560, 8, 2},
    {0x00048A50, 0, 0},  {0x000487A0, 0, 1},  {0x0003C400, 0, 2},  {0x0003CFD0, 0, 2},  {0x0003FCA0, 12, 3},
    {0x000D27E0, 0, 0},  {0x000E3CA0, 0, 8},  {0x000E4D70, 0, 7},
    {0x000E4DC0, 0, 5},  {0x000E4E00, 0, 2},  {0x000E6B50, 0, 1},  {0x0001E890, 0, 1},  {0x0001E900, 0, 3},
    {0x0001F650, 0, 1},  {0x000F8A33, 12, 3},
};

// The world code's image constants at their planted values and a fake for
// each callee outside the area (the game pool over a heap, the raw
// triangle normal computed), for the world bench and the level bench alike.
class WorldFakes final : public TriangleSetUp {
public:
    explicit WorldFakes(std::function<uint32_t(uint32_t)> heap) : heap_(std::move(heap)) {
        ImagePlanter().roles();
        ImagePlanter()
            .f32(0x00171084, WorldPlanted::kTintScale)
            .f32(0x00171080, WorldPlanted::kTintZDefault)
            .f32(0x00170EBC, WorldPlanted::kStatScale)
            .f32(0x00170334, WorldPlanted::kBackwardScale)
            .f32(0x00171070, WorldPlanted::kHeightScale)
            .f32(WorldGlobals::kGameTime, WorldPlanted::kGameTime);
        for (uint32_t k = 0; k < 8; k++) wr8(0x00171078 + k, static_cast<uint8_t>(WorldPlanted::kAreaName[k]));
        fakes_ = std::make_unique<FakeSet>(kWorldCallees);
        (*fakes_)[0x000E6B50].body([this](const FakeCall& c) {
            g_eax = heap_(c.arg(0) ? c.arg(0) : 1);
            pool_sizes.push_back(c.arg(0));
        });
        (*fakes_)[0x0003FCA0].body([](const FakeCall& c) { raw_normal(c.ecx, c.arg(0), c.arg(1), c.arg(2)); });
    }
    FakeFn& operator[](uint32_t address) { return (*fakes_)[address]; }
    // Four floats from the heap.
    uint32_t vec(const Vec4& v) {
        const uint32_t a = heap_(16);
        wrf(a, v.x), wrf(a + 4, v.y), wrf(a + 8, v.z), wrf(a + 12, v.w);
        return a;
    }
    // The real triangle set-up on a record.
    void set_up_triangle(uint32_t record, const Vec4& a, const Vec4& b, const Vec4& c) override {
        GuestCall(0x000410D0).ecx(record).args({vec(a), vec(b), vec(c)}).pops(12).result(Result::Eax).run();
    }
    std::vector<uint32_t> order() const { return fakes_->order(); }
    std::vector<uint32_t> pool_sizes;

    // (P1 − P0) × (P2 − P0), each component a difference of two products
    // of single-precision differences formed in double; w 0; eax out.
    static void raw_normal(uint32_t out, uint32_t p0, uint32_t p1, uint32_t p2) {
        const float ax = rdf(p1) - rdf(p0), ay = rdf(p1 + 4) - rdf(p0 + 4), az = rdf(p1 + 8) - rdf(p0 + 8);
        const float bx = rdf(p2) - rdf(p0), by = rdf(p2 + 4) - rdf(p0 + 4), bz = rdf(p2 + 8) - rdf(p0 + 8);
        wrf(out, static_cast<float>(static_cast<double>(ay) * bz - static_cast<double>(az) * by));
        wrf(out + 4, static_cast<float>(static_cast<double>(az) * bx - static_cast<double>(ax) * bz));
        wrf(out + 8, static_cast<float>(static_cast<double>(ax) * by - static_cast<double>(ay) * bx));
        wrf(out + 12, 0.0f);
        g_eax = out;
    }

private:
    std::function<uint32_t(uint32_t)> heap_;
    std::unique_ptr<FakeSet> fakes_;
};

// Game objects for the world code: a shared vtable whose box test accepts
// the boxes of the nodes in `accepts` (recording each tested node in
// `boxes`), whose bounds method returns the object + 0x200 as its bounds
// record and whose shape method the object + 0x400; type word per object.
class WorldObjects {
public:
    explicit WorldObjects(std::function<uint32_t(uint32_t)> heap)
        : heap_(std::move(heap)), box_test(0x00160700, 8), bounds(0x00160710, 0), shape(0x00160720, 0) {
        box_test.body([this](const FakeCall& c) {
            boxes.push_back(c.arg(0));
            EXPECT_EQ(c.arg(1), c.arg(0) + 0x10);
            g_eax = 0xABCDEF00u | (accepts.count(c.arg(0)) ? 1u : 0u);
        });
        bounds.body([](const FakeCall& c) { g_eax = c.ecx + kBoundsRecord; });
        shape.body([](const FakeCall& c) { g_eax = c.ecx + kShapeRecord; });
        vtable_ = heap_(0x100);
        FakeVtable(vtable_).slot(0x70, box_test).slot(0x84, bounds).slot(0x88, shape);
    }
    uint32_t object(uint32_t type) {
        const uint32_t o = heap_(0x600);
        vavodo_fill(o, 0, 0x600);
        wr32(o, vtable_);
        wr32(o + 0x114, type);
        return o;
    }
    static constexpr uint32_t kBoundsRecord = 0x200, kShapeRecord = 0x400;
    std::set<uint32_t> accepts;
    std::vector<uint32_t> boxes;

private:
    std::function<uint32_t(uint32_t)> heap_;
    uint32_t vtable_ = 0;

public:
    FakeFn box_test, bounds, shape;
};

class WorldBench : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        world_ = std::make_unique<WorldFakes>([this](uint32_t n) { return heap(n); });
    }

    FakeFn& fake(uint32_t address) { return (*world_)[address]; }
    WorldFakes& fakes() { return *world_; }
    std::vector<uint32_t> order() const { return world_->order(); }
    const std::vector<uint32_t>& pool_sizes() const { return world_->pool_sizes; }

    uint32_t vec(const Vec4& v) { return world_->vec(v); }
    // A triangle record on the heap, set up from its vertices by the real set-up.
    uint32_t triangle(const Vec4& a, const Vec4& b, const Vec4& c) {
        const uint32_t r = heap(CollisionTriangle::kBytes);
        world_->set_up_triangle(r, a, b, c);
        return r;
    }

    // The block of every kind of record (WorldBlockBuilder::full).
    WorldBlockBuilder& full_block(uint32_t capacity = 0x20000) {
        builder_ = std::make_unique<WorldBlockBuilder>(heap(capacity, 4096), capacity, world_.get());
        builder_->full();
        area_at = builder_->area_at, anim_at = builder_->anim_at, node_at = builder_->node_at;
        return *builder_;
    }
    WorldBlockBuilder& builder() { return *builder_; }

    // The real load of the built block; al.
    uint32_t load(uint32_t block) {
        return GuestCall(0x000447E0).args({block}).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    // Publishes a block as the current world without loading it.
    void publish(uint32_t block) { wr32(WorldGlobals::kWorld, block); }

    std::vector<uint32_t> area_at, anim_at, node_at;

private:
    std::unique_ptr<WorldFakes> world_;
    std::unique_ptr<WorldBlockBuilder> builder_;
};

// The bench with the full block loaded; eax of a routine without `this`.
class LoadedWorld : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        b_ = &full_block();
        ASSERT_EQ(load(b_->base()), 1u);
        w_ = b_->base();
    }
    uint32_t eax(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    WorldBlockBuilder* b_ = nullptr;
    uint32_t w_ = 0;
};

}  // namespace vavodo_test
