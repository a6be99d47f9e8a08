// The pickup factory on the level bench: a placed pickup linked into the
// world's pickup bucket by the real database routines, and the table form
// that fills the pickup type tables and makes the list's template.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "guest/core/level_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The type tables by setter: bucket 1, bucket 2, bucket 3, bucket 0, raw.
const TypeTable kTables[] = {
    {0x0008EF10, 0x43ADCC}, {0x0008EF30, 0x43AE04}, {0x0008EF50, 0x43AD94}, {0x0008EF70, 0x43AEAC},
    {0x0008EF90, 0x43AE3C},
};

class PickupPlacement : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        fakes_ = std::make_unique<PlacementFakes>([this](uint32_t n) { return heap(n); });
        construct_ = &fakes_->constructor(0x0008F3A0, 4);
        setters_ = type_table_setters(kTables, 13);
        to_list_ = std::make_unique<FakeFn>(0x0008F060, 0);
        to_list_->args(1);
        world_record_ = std::make_unique<FakeFn>(0x00042ED0, 0);
        world_record_->args(1);
        for (const TypeTable& t : kTables)
            for (uint32_t i = 0; i < 14; i++) wr32(t.table + 4 * i, 0xEEEEEEEE);
    }
    uint32_t run(uint32_t rec, uint32_t key) {
        return GuestCall(0x000F4380).ecx(record()).args({rec, key}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t placed(uint32_t type) {
        return placement(14, "pk", {0, 0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000, type});
    }
    uint32_t table_of(std::initializer_list<uint32_t> entries, uint32_t count) {
        std::vector<uint32_t> w = {1, count};
        w.insert(w.end(), entries);
        return placement(14, "tqb", w);
    }
    size_t setter_calls() const {
        size_t n = 0;
        for (auto& f : setters_) n += f->calls.size();
        return n;
    }

    std::unique_ptr<PlacementFakes> fakes_;
    FakeFn* construct_ = nullptr;
    std::vector<std::unique_ptr<FakeFn>> setters_;
    std::unique_ptr<FakeFn> to_list_, world_record_;
};

TEST_F(PickupPlacement, PlacedPickupJoinsThePickupBucket) {
    const uint32_t older = object(14, 0x700);
    const uint16_t count = rd16(record() + WorldStep::kCount);
    const uint32_t rec = placed(3);
    const uint32_t p = run(rec, 0x0123);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(fakes_->sizes, (std::vector<uint32_t>{1088}));
    ASSERT_EQ(construct_->calls.size(), 1u);
    EXPECT_EQ(construct_->calls[0].ecx, p);
    EXPECT_EQ(construct_->calls[0].arg(0), 3u);
    EXPECT_EQ(rd32(p + 20), 0x0123u);
    EXPECT_EQ(rd32(p + 24), rec + 8);
    EXPECT_EQ(rd32(p + 0x114), 14u);
    ASSERT_EQ(fakes_->position.calls.size(), 1u);
    EXPECT_EQ(PlacementFakes::vector_of(fakes_->position.calls[0]),
              (std::vector<uint32_t>{0x3F800000, 0x40000000, 0x40400000}));
    EXPECT_EQ(PlacementFakes::vector_of(fakes_->orientation.calls.at(0)),
              (std::vector<uint32_t>{0x40800000, 0x40A00000, 0x40C00000}));
    EXPECT_EQ(fakes_->anchor_a.calls.at(0).arg(0), p + 0xF0);
    EXPECT_EQ(fakes_->anchor_b.calls.at(0).arg(0), p + 0xE0);
    // At the head, linked to the older pickup, counted and in the id table.
    EXPECT_EQ(rd32(record() + 4 * 14), p);
    EXPECT_EQ(rd32(p + 16), older + 16);
    EXPECT_EQ(rd16(record() + WorldStep::kCount), count + 1);
    EXPECT_EQ(rd32(record() + WorldStep::kSlots + 4 * 0x123), p);
    ASSERT_EQ(world_record_->calls.size(), 1u);
    EXPECT_EQ(world_record_->calls[0].arg(0), p);
    EXPECT_TRUE(to_list_->calls.empty());
    EXPECT_EQ(setter_calls(), 0u);
    // Into an empty bucket the link is 0.
    wr32(record() + 4 * 14, 0);
    const uint32_t q = run(placed(5), 0x0124);
    EXPECT_EQ(rd32(q + 16), 0u);
    EXPECT_EQ(rd32(record() + 4 * 14), q);
}

TEST_F(PickupPlacement, TableFormFillsTheTypeTablesAndMakesTheTemplate) {
    const uint32_t b1 = resource(0x11), b2 = resource(0x22), b3 = resource(0x33), n0 = resource_node_at_4(0x44);
    register_node(b1, 1);
    register_node(b2, 2);
    register_node(b3, 3);
    register_node(n0, 0);
    const uint16_t count = rd16(record() + WorldStep::kCount);
    // Entry 0 names all four; entry 1 only misses.
    const uint32_t p =
        run(table_of({0x11, 0xAAAA, 0x22, 0x33, 0x44, 0x91, 0xBBBB, 0x92, 0x93, 0x94}, 2), 0x0200);
    ASSERT_NE(p, 0u);
    const uint32_t want[2][5] = {{b1, b2, b3, n0 - 4, 0xAAAA}, {0, 0, 0, 0, 0xBBBB}};
    for (uint32_t i = 0; i < 2; i++)
        for (uint32_t t = 0; t < 5; t++)
            EXPECT_EQ(rd32(kTables[t].table + 4 * i), want[i][t]) << i << " " << t;
    EXPECT_EQ(rd32(kTables[0].table + 8), 0xEEEEEEEEu) << "index 2 untouched";
    // Each entry's setters in order, the bucket-1 one first.
    std::vector<MarkedFake> all;
    for (auto& f : setters_) all.push_back({f.get()});
    EXPECT_EQ(call_order(all), (std::vector<uint32_t>{0x8EF10, 0x8EF30, 0x8EF50, 0x8EF70, 0x8EF90, 0x8EF10,
                                                      0x8EF30, 0x8EF50, 0x8EF70, 0x8EF90}));
    // The template: constructed with the count, slots at the origin, on the
    // pickup list, not in the world.
    ASSERT_EQ(construct_->calls.size(), 1u);
    EXPECT_EQ(construct_->calls[0].arg(0), 2u);
    EXPECT_EQ(rd32(p + 0x114), 14u);
    EXPECT_EQ(PlacementFakes::vector_of(fakes_->position.calls.at(0)), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(PlacementFakes::vector_of(fakes_->orientation.calls.at(0)), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(fakes_->anchor_a.calls.size(), 1u);
    ASSERT_EQ(to_list_->calls.size(), 1u);
    EXPECT_EQ(to_list_->calls[0].arg(0), p);
    EXPECT_EQ(rd16(record() + WorldStep::kCount), count);
    EXPECT_EQ(rd32(record() + 4 * 14), 0u);
    EXPECT_TRUE(world_record_->calls.empty());
}

TEST_F(PickupPlacement, TableFormEdges) {
    // No entries: the template is made with 0.
    run(table_of({}, 0), 1);
    EXPECT_EQ(setter_calls(), 0u);
    ASSERT_EQ(construct_->calls.size(), 1u);
    EXPECT_EQ(construct_->calls[0].arg(0), 0u);
    // All ids 0: no walk finds the registered id-0 entries; four zeros and
    // the raw word.
    register_node(resource(0), 1);
    register_node(resource_node_at_4(0), 0);
    run(table_of({0, 0x5555, 0, 0, 0}, 1), 2);
    for (uint32_t t = 0; t < 4; t++) EXPECT_EQ(rd32(kTables[t].table), 0u) << t;
    EXPECT_EQ(rd32(kTables[4].table), 0x5555u);
}

TEST_F(PickupPlacement, NoPoolMemoryReturnsZeroAndWritesNothing) {
    // Nothing written through the null block: guest page 0 traps.
    fakes_->fail_from = 0;
    const uint16_t count = rd16(record() + WorldStep::kCount);
    EXPECT_EQ(run(placed(3), 5), 0u);
    EXPECT_EQ(run(table_of({}, 0), 6), 0u);
    EXPECT_TRUE(construct_->calls.empty());
    EXPECT_TRUE(to_list_->calls.empty());
    EXPECT_TRUE(world_record_->calls.empty());
    EXPECT_EQ(rd16(record() + WorldStep::kCount), count);
}

}  // namespace
