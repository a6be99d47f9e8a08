// The handler factory: the fixed ids, both case-label tables planted
// permuted (every case block reached from either table), the ranges' bounds,
// a table word that is no case block (followed as a jump with the index in
// eax, resolved or not), and the bank loader storing what the real factory
// answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "effects_fixture.h"
#include "guest/effects/effect_records.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;

constexpr uint32_t kFactory = 0x00036130;
constexpr uint32_t kFirstTable = 0x0003621C, kSecondTable = 0x00036248;

// The factory's case blocks and what each returns.
const std::vector<std::pair<uint32_t, uint32_t>> kFirstGroup = {
    {0x00036152, 0x00030670}, {0x00036158, 0x00030A30}, {0x0003615E, 0x00030CC0}, {0x00036164, 0x00031040},
    {0x0003616A, 0x00031500}, {0x00036170, 0x00031910}, {0x00036176, 0x00034D70}, {0x0003617C, 0x00031D90},
    {0x00036182, 0x00032380}, {0x00036188, 0x000353F0}, {0x0003618E, 0x000359C0},
};
const std::vector<std::pair<uint32_t, uint32_t>> kSecondGroup = {
    {0x000361B4, 0x00032B60}, {0x000361BA, 0x00032D60}, {0x000361C0, 0x00032F90}, {0x000361C6, 0x00033040},
    {0x000361CC, 0x000330F0}, {0x000361D2, 0x00033220}, {0x000361D8, 0x00033610}, {0x000361DE, 0x000338C0},
    {0x000361E4, 0x00033E10}, {0x000361EA, 0x00034050}, {0x000361F0, 0x00034600}, {0x000361F6, 0x00034910},
};

BankDescription description(const Emitter& e) {
    BankDescription d;
    d.effects = {Effect(4, {e})};
    return d;
}

uint32_t ask(int32_t id, uint32_t second = 0) {
    return GuestCall(kFactory).args({static_cast<uint32_t>(id), second}).pops(0).result(Result::Eax).run().eax;
}

// `labels` into the table at `table`; the routines expected per index.
std::vector<uint32_t> plant(uint32_t table, const std::vector<std::pair<uint32_t, uint32_t>>& labels) {
    std::vector<uint32_t> routines;
    for (uint32_t i = 0; i < labels.size(); i++) {
        ImagePlanter().u32(table + 4 * i, labels[i].first);
        routines.push_back(labels[i].second);
    }
    return routines;
}

template <typename T>
std::vector<T> rotated(std::vector<T> v, size_t by) {
    std::rotate(v.begin(), v.begin() + static_cast<long>(by % v.size()), v.end());
    std::reverse(v.begin(), v.end());
    return v;
}

class HandlerFactory : public GuestCodeTest {};

// The tables stay zero: a read of either would jump to 0 and report.
TEST_F(HandlerFactory, FixedIdsAndIdsOutsideTheRangesReadNoTable) {
    const std::pair<int32_t, uint32_t> cases[] = {
        {2000, 0x00032780}, {3000, 0x00034C70}, {3001, 0x00034CA0}, {3002, 0x00034CC0},
        {999, 0},           {1011, 0},          {1999, 0},          {2013, 0},
        {2999, 0},          {3003, 0},          {-1, 0},            {0, 0},
        {-1000, 0},         {0x10000 + 1000, 0}, {static_cast<int32_t>(0x80000000u), 0},
    };
    for (const auto& [id, routine] : cases) {
        for (uint32_t second : {0u, 0xFFFFu, 1000u}) {
            SCOPED_TRACE(testing::Message() << id << " / " << second);
            EXPECT_EQ(ask(id, second), routine);
        }
    }
}

// Every block from the table that names it: the first group permuted in the
// first table and the second in the second, then the first table holding
// second-group blocks (0x361EA among them) and the second table the rest.
TEST_F(HandlerFactory, TableWordsDecideTheRoutineWhicheverTableHoldsThem) {
    std::vector<std::pair<uint32_t, uint32_t>> all = kFirstGroup;
    all.insert(all.end(), kSecondGroup.begin(), kSecondGroup.end());
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> plantings[] = {
        {rotated(kFirstGroup, 4), rotated(kSecondGroup, 7)},
        {rotated(std::vector(all.begin() + 11, all.begin() + 22), 3), rotated(std::vector(all.begin(), all.begin() + 12), 5)},
        {std::vector(11, kSecondGroup[9]), std::vector(12, kFirstGroup[6])},
    };
    for (const auto& p : plantings) {
        const std::vector<uint32_t> first = plant(kFirstTable, p[0]), second = plant(kSecondTable, p[1]);
        for (uint32_t i = 0; i < 11; i++) {
            SCOPED_TRACE(1000 + i);
            EXPECT_EQ(ask(static_cast<int32_t>(1000 + i), 0x1234), first[i]);
        }
        for (uint32_t i = 0; i < 12; i++) {
            SCOPED_TRACE(2001 + i);
            EXPECT_EQ(ask(static_cast<int32_t>(2001 + i), 0xFFFF), second[i]);
        }
    }
}

// A word that is no case block: the code there finishes the call, with the
// table index in eax and the factory's return address on the stack.
TEST_F(HandlerFactory, AnyOtherTableWordIsFollowedWithTheIndexInEax) {
    const uint32_t scratch = heap(16);
    FakeFn elsewhere(0, 0);
    FakeVtable(scratch).slot(0, elsewhere);
    elsewhere.args(2).returns_eax(0x00031234);
    const uint32_t code = rd32(scratch);
    plant(kFirstTable, kFirstGroup);
    plant(kSecondTable, kSecondGroup);
    const std::pair<int32_t, uint32_t> cases[] = {{1000, 0}, {1010, 10}, {2001, 0}, {2012, 11}, {2005, 4}};
    for (const auto& [id, index] : cases) {
        SCOPED_TRACE(id);
        const uint32_t table = id < 2000 ? kFirstTable : kSecondTable;
        const uint32_t kept = rd32(table + 4 * index);
        ImagePlanter().u32(table + 4 * index, code);
        elsewhere.calls.clear();
        EXPECT_EQ(GuestCall(kFactory).args({static_cast<uint32_t>(id), 7}).ra(0x000367AB).pops(0).result(Result::Eax).run().eax,
                  0x00031234u);
        ASSERT_EQ(elsewhere.calls.size(), 1u);
        EXPECT_EQ(elsewhere.calls[0].eax, index);
        EXPECT_EQ(elsewhere.calls[0].ra, 0x000367ABu) << "the factory's return address, nothing pushed";
        EXPECT_EQ(elsewhere.calls[0].arg(0), static_cast<uint32_t>(id));
        ImagePlanter().u32(table + 4 * index, kept);
    }
}

// A word that resolves to nothing: the runtime's report, and 0.
TEST_F(HandlerFactory, AnUnresolvedTableWordGivesZero) {
    plant(kSecondTable, kSecondGroup);
    ImagePlanter().u32(kSecondTable + 4 * 3, 0x00036153);  // inside a case block, no entry there
    ExpectedReport lost("[ICALL] Failed to resolve VA 0x00036153");
    EXPECT_EQ(ask(2004), 0u);
}

// The loader stores the real factory's answers in the records.
// The fixture's fakes without the factory's: the real one answers.
class FactoryInTheLoader : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        factory.reset();
        loader.reset();
        vavodo_test_overrides_clear();
        loader.emplace(quad_header, quad_data);
    }
};

TEST_F(FactoryInTheLoader, TheLoaderStoresTheRoutinesTheFactoryGives) {
    plant(kFirstTable, rotated(kFirstGroup, 2));
    plant(kSecondTable, rotated(kSecondGroup, 9));
    const uint32_t box = rd32(kFirstTable + 4 * 3), mover = rd32(kSecondTable + 4 * 6);
    uint32_t box_routine = 0, mover_routine = 0;
    for (const auto& [label, routine] : kFirstGroup)
        if (label == box) box_routine = routine;
    for (const auto& [label, routine] : kSecondGroup)
        if (label == mover) mover_routine = routine;
    Emitter e;
    e.spawn = Handler(1003, 5);
    e.update1 = Handler(2007, 0);
    e.update2 = Handler(2000, 1);
    e.particle = Handler(3002, 12);
    const BuiltBank b = load_bank(description(e));
    const BuiltEmitter& built = b.emitters[0][0];
    EXPECT_EQ(rd32(b.at(built.spawn) + fx::EffectHandlerRecord::kRoutine), box_routine);
    EXPECT_EQ(rd32(b.at(built.update1) + fx::EffectHandlerRecord::kRoutine), mover_routine);
    EXPECT_EQ(rd32(b.at(built.update2) + fx::EffectHandlerRecord::kRoutine), 0x00032780u);
    EXPECT_EQ(rd32(b.at(built.particle) + fx::EffectHandlerRecord::kRoutine), 0x00034CC0u);
}

TEST_F(FactoryInTheLoader, AnIdTheFactoryDoesNotMapFailsTheLoad) {
    Emitter e;
    e.spawn = Handler(1011);
    const BuiltBank b = lay_out(description(e));
    EXPECT_FALSE(load(b.base));
    EXPECT_EQ(rd32(b.at(b.emitters[0][0].spawn) + fx::EffectHandlerRecord::kRoutine), 0u);
}

}  // namespace
