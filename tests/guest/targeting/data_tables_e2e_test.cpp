// The level load builds real tables: the object factory, handed a package
// with an actor-type block and a weapon block, runs their resets and
// loaders through the dispatch, and the finders then answer the planted ids.
#include <gtest/gtest.h>

#include <memory>

#include "guest/core/level_bench.h"
#include "guest/targeting/data_block_builder.h"
#include "guest/targeting/factory_callees.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class DataTablesLevelLoad : public LevelBench {};

TEST_F(DataTablesLevelLoad, FactoryBuildsActorTypesAndWeapons) {
    FakeSet fakes(kFactoryCallees);
    FakeFn path_maps(0x0005DC10, 4);
    fakes[0x000E6B50].body([this](const FakeCall& c) { g_eax = heap(c.arg(0)); });
    serve_directory();
    resource_factory();
    // The 906..940 label table: 910 the actor types, 911 the weapons (planted permuted).
    ImagePlanter().words(0xF65EC, {0xF63CD, 0xF62DC, 0xF6219, 0xF62C9, 0xF625E, 0xF62B6, 0xF62A3});
    for (uint32_t t = 906; t <= 940; t++) wr8(0xF6608 + (t - 906), 0);
    wr8(0xF6608 + (910 - 906), 6);
    wr8(0xF6608 + (911 - 906), 5);

    DataBlockBuilder types, weapons;
    types.record({text(0x00172FF8, "imp"), word(0x00172FEC, 0x51)})
        .record({text(0x00172FF8, "ogre"), word(0x00172FEC, 0x52), word(0x00172AD0, 0x42C00000)});
    weapons.record({text(0x00173A6C, "bow"), word(0x00173A60, 7), word(0x00173A50, 33)});
    const auto plant = [this](const DataBlockBuilder& b) {
        const uint32_t block = heap(b.bytes());
        b.write(block);
        return block;
    };
    const uint32_t type_block = plant(types), weapon_block = plant(weapons);
    wr32(0x424A14, 0x1234);  // the resets clear what was there
    chunks = {{910, type_block, 0, 64}, {911, weapon_block, 0, 64}};
    GuestCall(0x000F5E50).ecx(record()).pops(0).result(Result::Eax).run();

    EXPECT_EQ(rd32(0x424A18), type_block);
    EXPECT_EQ(rd32(0x424AA0), weapon_block);
    const uint32_t ogre = GuestCall(0x0006CAB0).args({0x52}).pops(0).result(Result::Eax).run().eax;
    ASSERT_NE(ogre, 0u);
    EXPECT_EQ(ogre, rd32(0x424A14) + 376);
    EXPECT_EQ(guest_text(ogre), "ogre");
    EXPECT_EQ(rd32(ogre + 0x0B8), 0x42C00000u);
    EXPECT_EQ(rd32(ogre + 0x15C), 0x3F666666u) << "the defaults around it";
    const uint32_t bow = GuestCall(0x0006DD70).args({7}).pops(0).result(Result::Eax).run().eax;
    ASSERT_NE(bow, 0u);
    EXPECT_EQ(guest_text(bow), "bow");
    EXPECT_EQ(rd32(bow + 0x24), 33u);
    EXPECT_EQ(rd32(bow + 0x48), 0x40A00000u);
    EXPECT_EQ(GuestCall(0x0006DD70).args({0x52}).pops(0).result(Result::Eax).run().eax, 0u);
    // Each loader asked the pool for its records once.
    ASSERT_EQ(fakes[0x000E6B50].calls.size(), 2u);
    EXPECT_EQ(fakes[0x000E6B50].calls[0].arg(0), 2u * 376);
    EXPECT_EQ(fakes[0x000E6B50].calls[1].arg(0), 176u);
}

}  // namespace
