// The world set-up, the block load with its checks, the relocation of every
// offset word, the statistics, the side tables, lights, switches,
// generators and tint; the render resources and collision tree relocation.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "support/unreached_entries.h"
#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using G = WorldGlobals;
using T = WorldTuning;

// Runs the world set-up and block load on guest memory and compares the results with what each
// test planted. Most tests take a block from `full_block()`, change a few words, call `load()` (al
// 1 when the block is accepted, 0 when refused), then read back guest words and the calls the
// fakes recorded. Offsets inside a block are relative to its base until a load succeeds and are
// addresses afterwards, so the order of patching and loading matters. `WorldBlockCheck` below
// builds on this fixture.
class WorldLoad : public WorldBench {};

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

TEST_F(WorldLoad, SetUpStoresTheLevelValueResetsTheMatrixAndRegistersElevenEntries) {
    // Filled with 9.0f so that each of the 16 words must really be written; an element the set-up
    // skipped would still read 9 below.
    for (uint32_t k = 0; k < 16; k++) wrf(G::kTextureMatrix + 4 * k, 9.0f);
    wrf(T::kScaleDivisor, 3.0f);
    wr32(T::kPeriod0, static_cast<uint32_t>(-7));
    wrf(T::kBase3, -2.5f);
    GuestCall(0x00043120).args({fbits(250.0f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(G::kLevelValue), 250.0f);
    // k % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal of a 4x4 matrix, so the expected
    // result is the identity.
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rdf(G::kTextureMatrix + 4 * k), k % 5 == 0 ? 1.0f : 0.0f) << k;

    // One expected registration. `integer` selects which of two guest functions must receive it,
    // 0x000E4D70 for integers or 0x000E4DC0 for floats, and with that the argument layout checked
    // below.
    struct Entry {
        uint32_t name, address;
        bool integer;
    };
    const Entry entries[] = {{0x00170D34, 0x0018D704, false}, {0x00170D08, 0x0018D708, true},
                             {0x00170CE0, 0x003C3580, false}, {0x00170CB8, 0x003C3584, false},
                             {0x00170C8C, 0x0018D70C, true},  {0x00170C64, 0x0018D710, false},
                             {0x00170C38, 0x0018D714, true},  {0x00170C10, 0x0018D718, false},
                             {0x00170BE4, 0x0018D71C, true},  {0x00170BB8, 0x0018D720, false},
                             {0x00170B90, 0x003C3590, false}};
    const std::vector<uint32_t> calls = order();
    ASSERT_EQ(calls.size(), 11u);
    // `order()` gives one sequence over both functions, but each fake numbers only its own calls,
    // so two counters are needed. Entry 0 is float call 0, entry 1 is integer call 0, entry 2 is
    // float call 1.
    size_t floats = 0, ints = 0;
    for (size_t k = 0; k < 11; k++) {
        const Entry& e = entries[k];
        EXPECT_EQ(calls[k], e.integer ? 0x000E4D70u : 0x000E4DC0u) << k;
        const FakeCall& c = e.integer ? fake(0x000E4D70).calls[ints++] : fake(0x000E4DC0).calls[floats++];
        EXPECT_EQ(c.arg(0), e.name) << k;
        EXPECT_EQ(c.arg(1), e.address) << k;
        EXPECT_EQ(c.arg(4), rd32(e.address)) << k;  // the current value
        if (e.integer) {
            EXPECT_EQ(static_cast<int32_t>(c.arg(2)), -100);
            EXPECT_EQ(static_cast<int32_t>(c.arg(3)), 100);
            EXPECT_EQ(c.arg(5), 0u);
            EXPECT_EQ(c.arg(6), 0u);
        } else {
            // Only the first entry has a lower bound of 0; the other floats reach down to -1024.
            EXPECT_EQ(c.arg(2), fbits(k == 0 ? 0.0f : -1024.0f)) << k;
            EXPECT_EQ(c.arg(3), fbits(1024.0f)) << k;
        }
    }
    // The loop compares the current-value argument with memory read after the run, which would
    // also hold if the set-up had overwritten the variable. These two lines tie the argument to
    // the values planted before the call.
    EXPECT_EQ(fake(0x000E4DC0).calls[0].arg(4), fbits(3.0f));
    EXPECT_EQ(fake(0x000E4D70).calls[0].arg(4), static_cast<uint32_t>(-7));
}

// A refused block: the message, al 0, the world pointer set, nothing else.
TEST_F(WorldLoad, MagicMismatchAtEachByteIsRefusedWithTheMagicMessage) {
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t block = full_block().base();
        const uint32_t areas = rd32(block + World::kAreas);
        // XOR with 0x20 flips one bit, so the byte differs from the right one whatever its value.
        // Each pass spoils a different byte, which shows that all four take part in the
        // comparison.
        wr8(block + k, static_cast<uint8_t>(rd8(block + k) ^ 0x20));
        wr32(block + World::kVersion, 13);  // the magic is checked first
        // Cleared on each pass so that the check after the load proves this load stored the
        // pointer, not an earlier one.
        wr32(G::kWorld, 0);
        // The fake keeps the calls of earlier passes, so each pass counts from here. A refusal
        // prints twice: a common first line, then the one that names the reason.
        const size_t prints = fake(0x000E3CA0).calls.size();
        EXPECT_EQ(load(block), 0u) << k;
        EXPECT_EQ(rd32(G::kWorld), block);
        ASSERT_EQ(fake(0x000E3CA0).calls.size(), prints + 2);
        EXPECT_EQ(fake(0x000E3CA0).calls[prints].arg(0), 0x001710E8u);
        EXPECT_EQ(fake(0x000E3CA0).calls[prints + 1].arg(0), 0x0017108Cu) << k;
        EXPECT_EQ(rd32(block + World::kAreas), areas);  // not relocated
    }
    EXPECT_EQ(fake(0x0004B2C0).count(), 0u);
    EXPECT_EQ(fake(0x000DFE60).count(), 0u);
}

TEST_F(WorldLoad, VersionsElevenAndThirteenAreRefusedWithTheFoundVersion) {
    // The two neighbours of the accepted version 12. Testing both sides shows that the check is
    // for equality and not for a minimum or a maximum.
    for (uint32_t version : {11u, 13u}) {
        const uint32_t block = full_block().base();
        const uint32_t areas = rd32(block + World::kAreas);
        wr32(block + World::kVersion, version);
        const size_t prints = fake(0x000E3CA0).calls.size();
        EXPECT_EQ(load(block), 0u);
        const FakeCall& c = fake(0x000E3CA0).calls.at(prints + 1);
        EXPECT_EQ(c.arg(0), 0x001710B0u);
        EXPECT_EQ(c.arg(1), version);
        EXPECT_EQ(c.arg(2), 12u);
        EXPECT_EQ(rd32(block + World::kAreas), areas);  // not relocated
    }
}

TEST_F(WorldLoad, FullBlockRelocatesEveryOffsetWordOnce) {
    WorldBlockBuilder& b = full_block();
    const uint32_t block = b.base();
    ASSERT_EQ(load(block), 1u);
    EXPECT_EQ(rd32(G::kWorld), block);
    size_t zeros = 0;
    // The builder lists where each offset word lies and what it points to. A zero target means "no
    // record" and must stay 0, except for words marked `always`, which become the block's base.
    // Equality with base + target also catches a double relocation, which would give 2 * base +
    // target.
    for (const auto& w : b.words()) {
        if (w.target == 0 && !w.always) {
            EXPECT_EQ(rd32(block + w.word), 0u) << std::hex << w.word;
            zeros++;
        } else {
            EXPECT_EQ(rd32(block + w.word), block + w.target) << std::hex << w.word;
        }
    }
    // A slot word, two resource words, a mesh's triangles, a leaf entry's
    // mesh and the root's parent stay 0.
    EXPECT_EQ(zeros, 6u);
    // The kept draw-tree word, with the area's portal list relocated.
    EXPECT_EQ(rd32(block + area_at[1] + WorldArea::kDrawTree), World::kNoDrawTree);
    // Areas' draw trees handed to the draw-tree relocation.
    ASSERT_EQ(fake(0x00048560).calls.size(), 2u);
    // Two calls for three areas: area 1 holds `kNoDrawTree` and is passed over, so the second call
    // belongs to area 2.
    EXPECT_EQ(fake(0x00048560).calls[0].ecx, rd32(block + area_at[0] + WorldArea::kDrawTree));
    EXPECT_EQ(fake(0x00048560).calls[0].arg(0), 1u);
    EXPECT_EQ(fake(0x00048560).calls[0].arg(1), block);
    EXPECT_EQ(fake(0x00048560).calls[1].ecx, rd32(block + area_at[2] + WorldArea::kDrawTree));
    // Node counts cleared.
    for (uint32_t n : node_at) {
        EXPECT_EQ(rd32(block + n + CollisionNode::kPlacedCommon), 0u);
        EXPECT_EQ(rd32(block + n + CollisionNode::kPlacedOther), 0u);
    }
    EXPECT_EQ(rd32(block + node_at[0] + CollisionNode::kParent), 0u);
    // Leaf tags untouched.
    const uint32_t leaf = rd32(block + node_at[1] + CollisionNode::kLeafList);
    // Leaf entries are 8 bytes, a tag followed by a mesh offset. Only the mesh word is relocated,
    // so the tags at +0 and +8 must keep their file values.
    EXPECT_EQ(rd32(rd32(leaf + 4)), 0x101u);
    EXPECT_EQ(rd32(rd32(leaf + 4) + 8), 0x102u);
}

TEST_F(WorldLoad, LoadHandsOnResourcesSettingsBackdropAndParameters) {
    WorldBlockBuilder& b = full_block();
    const uint32_t block = b.base();
    // Planted because the load reads the level value from this global and passes it on with the
    // backdrop; it is not part of the block.
    wrf(G::kLevelValue, 300.0f);
    ASSERT_EQ(load(block), 1u);
    const uint32_t r = rd32(block + World::kResources);
    ASSERT_EQ(fake(0x0004B2C0).calls.size(), 1u);
    EXPECT_EQ(fake(0x0004B2C0).calls[0].arg(0), rd32(r + WorldRenderResources::kTextures));
    EXPECT_EQ(fake(0x0004B2C0).calls[0].arg(1), rd32(r + WorldRenderResources::kSecondArray));
    // The 6-word list without the extra count.
    ASSERT_EQ(fake(0x0003CFD0).calls.size(), 1u);
    EXPECT_EQ(fake(0x0003CFD0).calls[0].arg(0), rd32(block + World::kResourceWords));
    EXPECT_EQ(fake(0x0003CFD0).calls[0].arg(1), 0u);
    EXPECT_EQ(rd8(G::kExtraResources), 0);
    EXPECT_EQ(rd8(G::kHasResourceWords), 1);
    // Settings.
    EXPECT_EQ(fake(0x000E1950).calls.at(0).arg(0), 0x00020003u);
    EXPECT_EQ(fake(0x000E1C00).calls.at(0).arg(0), 0x44u);
    EXPECT_EQ(fake(0x000E19D0).calls.at(0).arg(0), 0x55u);
    EXPECT_EQ(fake(0x000E1970).calls.at(0).args, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(rd8(G::kFogOn), 1);
    // Backdrop and level value.
    ASSERT_EQ(fake(0x0003C400).calls.size(), 1u);
    EXPECT_EQ(fake(0x0003C400).calls[0].arg(0), rd32(block + World::kBackdrop));
    EXPECT_EQ(fake(0x0003C400).calls[0].arg(1), fbits(300.0f));
    // Render parameters.
    const uint32_t p = rd32(block + World::kRenderParams);
    EXPECT_EQ(fake(0x000E0470).calls.at(0).args,
              (std::vector<uint32_t>{rd32(p + 0x50), rd32(p + 0x54), rd32(p + 0x58)}));
    EXPECT_EQ(rdf(T::kColourR), 7.0f);
    EXPECT_EQ(rdf(T::kColourG), 200.0f);
    EXPECT_EQ(rdf(T::kColourB), 255.0f);
    EXPECT_EQ(rdf(T::kValue44), 12.5f);
    EXPECT_EQ(rdf(T::kValue48), 0.75f);
    // The relocation's five entries, after the set-up's none.
    const uint32_t names[] = {0x00171040, 0x00171014, 0x00170FE4, 0x00170FB4, 0x00170F84};
    const uint32_t vars[] = {T::kValue44, T::kValue48, T::kColourR, T::kColourG, T::kColourB};
    const float highs[] = {100.0f, 100.0f, 255.0f, 255.0f, 255.0f}, fourths[] = {0.1f, 0.2f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(fake(0x000E4DC0).calls.size(), 5u);
    for (size_t k = 0; k < 5; k++) {
        const FakeCall& c = fake(0x000E4DC0).calls[k];
        // Comparing the whole argument list also fixes its length at five. The third word, 0, is
        // the lower bound and is the bit pattern of 0.0f as well.
        EXPECT_EQ(c.args, (std::vector<uint32_t>{names[k], vars[k], 0, fbits(highs[k]), fbits(fourths[k])})) << k;
    }
}

TEST_F(WorldLoad, TwelveWordListWithTheExtraCount) {
    WorldBlockBuilder& b = full_block();
    b.resource_words(1, std::vector<bool>(12, true));
    b.finish();
    ASSERT_EQ(load(b.base()), 1u);
    const uint32_t list = rd32(b.base() + World::kResourceWords);
    // Each word should be the base plus a nonzero offset, so it must lie above the base. Words 6
    // to 11 are the ones that the list without the extra count does not have.
    for (uint32_t k = 0; k < 12; k++) EXPECT_GT(rd32(list + 4 * k), b.base()) << k;
    EXPECT_EQ(rd8(G::kExtraResources), 1);
    EXPECT_EQ(fake(0x0003CFD0).calls.at(0).arg(1), 1u);
}

TEST_F(WorldLoad, MissingOptionalRecordsClearTheirSwitches) {
    WorldBlockBuilder& b = full_block();
    for (uint32_t o : {World::kResourceWords, World::kSettings, World::kRenderParams, World::kBackdrop})
        b.w32(o, 0);
    b.finish();
    // Both switches start at 1 so that a load which merely leaves them alone fails the test. 0x5A
    // is neither 0 nor 1, so any write to the third byte shows.
    wr8(G::kHasResourceWords, 1);
    wr8(G::kFogOn, 1);
    wr8(G::kExtraResources, 0x5A);
    ASSERT_EQ(load(b.base()), 1u);
    EXPECT_EQ(rd8(G::kHasResourceWords), 0);
    EXPECT_EQ(rd8(G::kFogOn), 0);
    EXPECT_EQ(rd8(G::kExtraResources), 0x5A);  // written only with a list
    EXPECT_EQ(fake(0x000E1950).count(), 0u);
    EXPECT_EQ(fake(0x000E0470).count(), 0u);
    EXPECT_EQ(fake(0x0003C400).calls.at(0).arg(0), 0u);
    // Without parameters the tint's third float is the image's default.
    EXPECT_EQ(rdf(G::kTint + 8), WorldPlanted::kTintZDefault);
}

TEST_F(WorldLoad, BackdropWithoutEntriesIsStillHandedOn) {
    WorldBlockBuilder& b = full_block();
    // The record exists but its count word is 0. The load must pass on its address, base + o, and
    // not the null pointer that a block without a backdrop gives.
    const uint32_t o = b.backdrop(0);
    b.finish();
    ASSERT_EQ(load(b.base()), 1u);
    EXPECT_EQ(fake(0x0003C400).calls.at(0).arg(0), b.base() + o);
    EXPECT_EQ(rd32(b.base() + o), 0u);
}

TEST_F(WorldLoad, LightsTintSwitchesAndCallOrder) {
    WorldBlockBuilder& b = full_block();
    const uint32_t block = b.base();
    ASSERT_EQ(load(block), 1u);
    ASSERT_EQ(fake(0x00023220).calls.size(), 1u);
    ASSERT_EQ(fake(0x00022B90).calls.size(), 1u);
    // Tint: colour × 0.75, third float from the parameters.
    EXPECT_EQ(rdf(G::kTint), 0.25f * 0.75f);
    EXPECT_EQ(rdf(G::kTint + 4), 0.5f * 0.75f);
    EXPECT_EQ(rdf(G::kTint + 8), 6.25f);
    EXPECT_EQ(rdf(G::kTint + 12), 2.0f * 0.75f);
    // With portals there is no switch table.
    EXPECT_EQ(rd8(G::kSwitchesOn), 0);
    EXPECT_EQ(rd32(G::kSwitches), 0u);
    const std::vector<uint32_t> calls = order();
    // Gives the position of the first call to an address, or `calls.size()` when there was none. A
    // missing call on the left of a comparison therefore fails it, since no position is greater
    // than the size.
    auto first = [&](uint32_t a) { return std::find(calls.begin(), calls.end(), a) - calls.begin(); };
    EXPECT_LT(first(0x0004B2C0), first(0x00023220));
    EXPECT_LT(first(0x00023220), first(0x00022B90));
    EXPECT_LT(first(0x00022B90), first(0x0001E890));
    EXPECT_LT(first(0x0001E900), first(0x00048A50));
    EXPECT_EQ(calls.back(), 0x00048A50u);
}

// The fake sees the records while they are on the stack.
TEST_F(WorldLoad, LightRecordWords) {
    std::vector<uint32_t> first, second;
    fake(0x00023220).body([&](const FakeCall& c) {
        // 0x34 bytes are 13 words. They are copied while the fake runs, because the record is a
        // local of the guest caller and its stack space may be reused once the call returns.
        for (uint32_t o = 0; o < 0x34; o += 4) first.push_back(rd32(c.arg(0) + o));
    });
    fake(0x00022B90).body([&](const FakeCall& c) {
        for (uint32_t o = 0; o < 0x34; o += 4) second.push_back(rd32(c.arg(0) + o));
    });
    ASSERT_EQ(load(full_block().base()), 1u);
    // The zero words are compared too: on the stack, a word the caller forgot to write would show
    // whatever was there before.
    const std::vector<uint32_t> want1 = {1, 0, 0, 0, 0, fbits(0.25f), fbits(0.5f), fbits(1.5f), fbits(2.0f),
                                         fbits(0.5f), fbits(-0.25f), fbits(2.0f), fbits(1000000.0f)};
    const std::vector<uint32_t> want2 = {2, 0, 0, 0, 0, 0, 0, 0, 0, fbits(3.0f), fbits(5.0f), fbits(7.0f), 0};
    EXPECT_EQ(first, want1);
    EXPECT_EQ(second, want2);
}

TEST_F(WorldLoad, SwitchTableWithoutPortals) {
    WorldBlockBuilder& b = full_block();
    // The portal count is the only thing changed against the full block, whose load leaves the
    // table pointer 0. With no portals the table holds one byte per area, all set to 1.
    b.w32(World::kPortalCount, 0);
    ASSERT_EQ(load(b.base()), 1u);
    EXPECT_EQ(rd8(G::kSwitchesOn), 1);
    const uint32_t table = rd32(G::kSwitches);
    ASSERT_NE(table, 0u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rd8(table + i), 1) << i;
}

TEST_F(WorldLoad, SideTables) {
    WorldBlockBuilder& b = full_block();
    ASSERT_EQ(load(b.base()), 1u);
    // The visible list: 4N bytes, count 0.
    EXPECT_NE(rd32(G::kVisibleList), 0u);
    EXPECT_EQ(rd32(G::kVisibleCount), 0u);
    // Bit sets of 9, 8 and 0 bits: 2, 1 and 0 bytes.
    const uint32_t s = G::kBitSets;
    EXPECT_EQ(rd32(s + AreaBitSets::kCount), 3u);
    const uint32_t lengths = rd32(s + AreaBitSets::kLengths), trees = rd32(s + AreaBitSets::kTrees);
    const uint32_t want[] = {2, 1, 0};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(rd32(lengths + 4 * i), want[i]) << i;
        // The tree word is copied as it stands after the relocation. For area 1 that is
        // `kNoDrawTree` and not an address, so code that walks this array has to expect the
        // marker.
        EXPECT_EQ(rd32(trees + 4 * i), rd32(b.base() + area_at[i] + WorldArea::kDrawTree)) << i;
        // The third set has length 0 but must still have a nonzero pointer.
        EXPECT_NE(rd32(rd32(s + AreaBitSets::kSets) + 4 * i), 0u);
    }
    // With three textures the two draw tables hold 2 * 3 + 2 = 8 words, 32 bytes each. With three
    // areas the visible list and the three bit set arrays take 3 * 4 = 12 bytes each, and the seen
    // table 3 * 8 = 24. The order of the list is the order of allocation, so moving an allocation
    // changes it.
    std::vector<uint32_t> sizes = pool_sizes();
    // The draw tables during the relocation, then the visible list, the bit
    // set arrays, the bit sets and the seen table.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{32, 32, 12, 12, 12, 12, 2, 1, 0, 24}));
    // Seen table: every area now, flag 1.
    const uint32_t t = G::kSeenTable;
    EXPECT_EQ(rd32(t + AreaSeenTable::kCount), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        // Entries are 8 bytes: a float time at +0 and a flag byte at +4.
        const uint32_t e = rd32(t + AreaSeenTable::kEntries) + 8 * i;
        EXPECT_EQ(rdf(e), WorldPlanted::kGameTime);
        EXPECT_EQ(rd8(e + 4), 1);
    }
}

TEST_F(WorldLoad, StatisticsPrintsWithScaledValues) {
    WorldBlockBuilder& b = full_block();
    // The statistics are run on their own, without a load, so the recorded prints are theirs alone
    // and the header words still have the values the builder gave them.
    publish(b.base());
    GuestCall(0x00043360).pops(0).result(Result::None).run();
    const auto& calls = fake(0x000E3CA0).calls;
    ASSERT_EQ(calls.size(), 9u);
    auto v = [&](uint32_t o) { return rd32(b.base() + o); };
    auto kd = [&](uint32_t o) {
        // The expected argument is a double, the scale times the count taken as signed, so
        // 0xFFFFFFFF would count as -1. A double fills two 32-bit argument words, low half first,
        // which is why it is split here.
        const uint64_t bits = std::bit_cast<uint64_t>(static_cast<double>(WorldPlanted::kStatScale) *
                                                      static_cast<int32_t>(v(o)));
        return std::vector<uint32_t>{static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
    };
    // Joins the pieces of one argument list, since a scaled value adds two words in the middle of
    // it.
    auto cat = [](std::vector<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<std::vector<uint32_t>> want = {
        {0x00170F38},
        {0x00170F08, v(0x10), v(0x14)},
        {0x00170EC0, v(0x84), v(0x88), v(0x8C)},
        cat({{0x00170E7C, v(0x18) - v(0x80)}, kd(0xA8), {v(0x80)}, kd(0xAC)}),
        cat({{0x00170E30, v(0x70)}, kd(0xB8), {v(0x74)}, kd(0xBC)}),
        cat({{0x00170DD8, v(0x78)}, kd(0xC0), {v(0x7C)}, kd(0xC4)}),
        {0x00170D88, v(0x90), v(0x94), v(0x98), v(0x1C)},
        cat({{0x00170D60}, kd(0x08), {v(0x08)}}),
        {0x00170F38},
    };
    for (size_t k = 0; k < 9; k++) {
        // Prints take different numbers of words: the first has 1, the fourth 7 (three single
        // words and two doubles). Only the words a format uses are compared; the recorded list
        // must be at least that long.
        std::vector<uint32_t> got(calls[k].args.begin(), calls[k].args.begin() + want[k].size());
        EXPECT_EQ(got, want[k]) << k;
    }
}

TEST_F(WorldLoad, GeneratorsGetTheirTextureRecords) {
    WorldBlockBuilder& b = full_block();
    ASSERT_EQ(load(b.base()), 1u);
    const uint32_t r = rd32(b.base() + World::kResources), gen = rd32(b.base() + World::kGenerators);
    EXPECT_EQ(fake(0x0001E890).calls.at(0).arg(0), 2u);
    ASSERT_EQ(fake(0x0001E900).calls.size(), 2u);
    // Texture records are 128 bytes, so +256 is record 2. The second generator lies 80 bytes after
    // the first and gets record 0. The pointers are relocated addresses, so the generators have to
    // be started after the relocation.
    EXPECT_EQ(fake(0x0001E900).calls[0].args,
              (std::vector<uint32_t>{0, gen, rd32(r + WorldRenderResources::kTextures) + 256}));
    EXPECT_EQ(fake(0x0001E900).calls[1].args, (std::vector<uint32_t>{1, gen + 80, rd32(r + WorldRenderResources::kTextures)}));
}

// The last texture record is named; the next index is skipped, as is -1.
TEST_F(WorldLoad, GeneratorTextureIndexOutsideTheRecordsIsSkipped) {
    WorldBlockBuilder& b = full_block();
    // With three texture records, 2 is the last valid index and 3 the first invalid one. The count
    // handed on stays 3 although only generator 0 is started, so skipping one does not renumber
    // the others.
    b.generators({2, 3, -1});
    b.finish();
    ASSERT_EQ(load(b.base()), 1u);
    EXPECT_EQ(fake(0x0001E890).calls.at(0).arg(0), 3u);
    ASSERT_EQ(fake(0x0001E900).calls.size(), 1u);
    EXPECT_EQ(fake(0x0001E900).calls[0].arg(0), 0u);
}

// Fault: without render resources nothing is read at guest 0x10 and no
// generator runs.
TEST_F(WorldLoad, BlockWithoutRenderResourcesHandsNothingOn) {
    WorldBlockBuilder& b = full_block();
    b.w32(World::kResources, 0);
    b.finish();
    // Capture has to begin before the load, or the log line is lost; `GetCapturedStderr` ends it.
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(b.base()), 1u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WORLD] world block without render resources"), std::string::npos) << log;
    EXPECT_EQ(fake(0x0004B2C0).count(), 0u);
    EXPECT_EQ(fake(0x0001E900).count(), 0u);
    // The block still has its generators, but their count is handed on as 0, since no texture
    // record could be found for them.
    EXPECT_EQ(fake(0x0001E890).calls.at(0).arg(0), 0u);
}

// Render resources.
TEST_F(WorldLoad, ResourcesRegisterPresentBuffersAndProtectTheRegion) {
    WorldBlockBuilder& b = full_block();
    ASSERT_EQ(load(b.base()), 1u);
    using R = WorldRenderResources;
    const uint32_t r = rd32(b.base() + World::kResources);
    const uint32_t start = rd32(r + R::kDataStart);
    EXPECT_EQ(fake(0x000F8A33).calls.at(0).args, (std::vector<uint32_t>{start, 0x1000, 0x402}));
    // Three textures, the first vertex buffer, the index buffer: not the
    // vertex buffer whose +0x10 is 0.
    std::vector<uint32_t> headers;
    for (const FakeCall& c : fake(0x000DFE60).calls) {
        EXPECT_EQ(c.arg(0), start);
        headers.push_back(c.arg(1));
    }
    const uint32_t tex = rd32(r + R::kTextures);
    // A texture's header lies 0x2C into its 128-byte record, which gives 0x2C, 0xAC and 0x12C for
    // the three. Textures come first, then vertex buffers, then index buffers.
    EXPECT_EQ(headers, (std::vector<uint32_t>{tex + 0x2C, tex + 0xAC, tex + 0x12C, rd32(r + R::kVertexBuffers),
                                              rd32(r + R::kIndexBuffers)}));
    // The draw tables: 2T + 2 = 8 keys, both zeroed.
    EXPECT_EQ(rd32(0x00407DAC), 8u);
    EXPECT_EQ(rd32(0x00407DA4), r);
    const FakeCall& alpha = fake(0x000E4D70).calls.at(0);
    EXPECT_EQ(alpha.args, (std::vector<uint32_t>{0x00171150, 0x00407DB4, 0, 255, 1, 0, 0}));
    EXPECT_EQ(fake(0x000E4E00).calls.at(0).args, (std::vector<uint32_t>{0x00171138, 0x00407DB8}));
}

TEST_F(WorldLoad, DrawTablesOfTextureCountZeroHoldTwoWords) {
    // The two table pointers start at 0 so that a nonzero value proves an allocation. The words
    // after them start nonzero so that a 0 proves they were cleared.
    for (uint32_t w : {0x003C7D90u, 0x003C7D94u}) wr32(w, 0);
    wr32(0x00407DB0, 5);
    wr32(0x00407DC0, 6);
    wr8(0x00407DB8, 1);
    GuestCall(0x00047000).args({0, 0x02F00000}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(0x00407DAC), 2u);
    EXPECT_EQ(pool_sizes(), (std::vector<uint32_t>{8, 8}));
    EXPECT_NE(rd32(0x003C7D90), 0u);
    EXPECT_NE(rd32(0x003C7D94), 0u);
    EXPECT_EQ(rd32(0x00407DB0), 0u);
    EXPECT_EQ(rd32(0x00407DC0), 0u);
    EXPECT_EQ(rd8(0x00407DB8), 0);
    EXPECT_EQ(rd32(0x00407DA4), 0x02F00000u);
}

TEST_F(WorldLoad, MeshRelocationAnswersTheNewPointerOrZero) {
    const uint32_t mesh = heap(8);
    wr32(mesh + 4, 0x40);
    EXPECT_EQ(GuestCall(0x000458B0).ecx(mesh).args({0x1000, 7}).pops(8).result(Result::Eax).run().eax, 0x1040u);
    // Written again because the first call turned the offset into an address. With 0 the answer
    // must be 0 and not the base 0x1000, so that a caller can tell a mesh without triangles.
    wr32(mesh + 4, 0);
    EXPECT_EQ(GuestCall(0x000458B0).ecx(mesh).args({0x1000, 7}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(mesh + 4), 0u);
}

// Fault: a child count above 8 is read as 8 (9 the first invalid), a
// negative one as 0, and stored back.
TEST_F(WorldLoad, ChildCountOutsideTheFormatIsClamped) {
    struct Case {
        int32_t count, visited;
    };
    // 8 and 0 are the limits of the valid range, 9 and -1 the first values beyond them.
    for (const Case& c : {Case{8, 8}, Case{9, 8}, Case{0, 0}, Case{-1, 0}}) {
        // The base is an arbitrary number here, as the records are separate heap pieces. Each
        // offset is address minus base in unsigned arithmetic, so adding the base gives the
        // address back even if the subtraction wrapped.
        const uint32_t node = heap(96), b = 0x00100000;
        std::vector<uint32_t> children;
        for (uint32_t k = 0; k < 8; k++) {
            children.push_back(heap(96));
            // A marker: visiting a node clears this word, so 9 means the child was not reached.
            wr32(children.back() + 0x58, 9);
            wr32(node + 0x20 + 4 * k, children.back() - b);
        }
        // Slot 8 would be at 0x20 + 4 * 8 = 0x40. This word is an offset of its own and must end
        // up as 0x11 plus the base, added once.
        wr32(node + 0x40, 0x11);  // slot 8 would be this word
        wr32(node + 0x44, static_cast<uint32_t>(c.count));
        wr32(node + 0x58, 3), wr32(node + 0x5C, 4);
        testing::internal::CaptureStderr();
        GuestCall(0x00045BA0).ecx(node).args({b}).pops(4).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(static_cast<int32_t>(rd32(node + 0x44)), c.visited) << c.count;
        EXPECT_EQ(rd32(node + 0x40), 0x11u + b) << c.count;
        EXPECT_EQ(rd32(node + 0x58), 0u);
        EXPECT_EQ(rd32(node + 0x5C), 0u);
        for (int32_t k = 0; k < 8; k++) {
            // Slots past the clamped count keep their raw offset, so nothing may follow them as
            // pointers after the relocation.
            EXPECT_EQ(rd32(node + 0x20 + 4 * k), children[k] - (k < c.visited ? 0 : b)) << c.count << " " << k;
            EXPECT_EQ(rd32(children[k] + 0x58), k < c.visited ? 0u : 9u) << c.count << " " << k;
        }
        const bool logged = log.find("[WORLD] collision node with " + std::to_string(c.count) + " children") !=
                            std::string::npos;
        // One line for the site: the first count outside the format.
        if (c.count != -1) { EXPECT_EQ(logged, c.count == 9) << log; }
    }
}

TEST_F(WorldLoad, LeafEntryWithoutMeshVisitsNoMesh) {
    const uint32_t leaf = heap(8), entries = heap(16), mesh = heap(8), b = 0x01000000;
    wr32(leaf, 2);
    wr32(leaf + 4, entries - b);
    wr32(entries, 0xAA), wr32(entries + 4, 0);
    wr32(entries + 8, 0xBB), wr32(entries + 12, mesh - b);
    // Stands in for the mesh relocation while this object lives, so the visits can be counted.
    // Only the second entry has a mesh, so exactly one call is expected.
    FakeFn relocate_mesh(0x000458B0, 8);
    GuestCall(0x00045B40).ecx(leaf).args({b}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(leaf + 4), entries);
    EXPECT_EQ(rd32(entries + 4), 0u);
    EXPECT_EQ(rd32(entries + 12), mesh);
    ASSERT_EQ(relocate_mesh.calls.size(), 1u);
    EXPECT_EQ(relocate_mesh.calls[0].ecx, mesh);
    EXPECT_EQ(relocate_mesh.calls[0].arg(0), b);
    EXPECT_EQ(rd32(entries), 0xAAu);
    // A leaf list of no entries leaves its entries word.
    wr32(leaf, 0), wr32(leaf + 4, 0x30);
    GuestCall(0x00045B40).ecx(leaf).args({b}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(leaf + 4), 0x30u);
}

// The block check: the last valid and the first invalid value of the
// counts and offsets the relocation follows. Each case moves a record into
// the zeroed spare bytes at the block's end.
class WorldBlockCheck : public WorldLoad {
protected:
    // Runs one change twice, first in its valid form and then just past the limit. The valid run
    // must load, which shows that the refusal comes from the limit and not from moving the record.
    // The refused run must log its reason, leave every byte as it was and hand nothing on:
    // checking has to finish before the first word is relocated, since a half-relocated block
    // could not be used or loaded again.
    void expect(const std::function<void(WorldBlockBuilder&, bool)>& change, const char* what) {
        for (bool valid : {true, false}) {
            WorldBlockBuilder& b = full_block();
            b.piece(0x400);
            // Finished before the change, since the changes read offsets back out of the block and
            // place records relative to its final size. Their writes then go straight into the
            // finished block.
            b.finish();
            change(b, valid);
            const std::vector<uint8_t> before = bytes(b);
            const size_t handed = fake(0x0004B2C0).count();
            testing::internal::CaptureStderr();
            const uint32_t al = load(b.base());
            const std::string log = testing::internal::GetCapturedStderr();
            if (valid) {
                EXPECT_EQ(al, 1u) << what << "\n" << log;
            } else {
                EXPECT_EQ(al, 0u) << what;
                EXPECT_NE(log.find("[WORLD] world block refused"), std::string::npos) << what << "\n" << log;
                EXPECT_EQ(bytes(b), before) << what << ": the refused block changed";
                EXPECT_EQ(fake(0x0004B2C0).count(), handed);
            }
        }
    }
    // Copies the whole block by the builder's size, not by the block's own size word, which some
    // changes lower.
    std::vector<uint8_t> bytes(const WorldBlockBuilder& b) {
        std::vector<uint8_t> v(b.size());
        for (uint32_t k = 0; k < b.size(); k++) v[k] = rd8(b.base() + k);
        return v;
    }
};

TEST_F(WorldBlockCheck, SizeWordCoversTheLastRecord) {
    expect([](WorldBlockBuilder& b, bool ok) {
        // Moves the render parameters to the very end, so the last byte of the block is in use. A
        // size word lower by one then cuts into that record.
        b.w32(World::kRenderParams, b.size() - WorldRenderParams::kBytes);
        b.w32(World::kSize, b.size() - (ok ? 0 : 1));
    }, "size");
}
TEST_F(WorldLoad, SizeWordCoversTheHeader) {
    // A header with no records after it is accepted at 0x100 bytes and refused at 0xFF.
    for (uint32_t size : {0x100u, 0xFFu}) {
        WorldBlockBuilder b(heap(0x100), 0x100);
        b.finish();
        b.w32(World::kSize, size);
        EXPECT_EQ(load(b.base()), size == 0x100 ? 1u : 0u) << size;
    }
}
// A block from the level package: its size word reaches at most to the
// package's end, and a header past that end is not read.
TEST_F(WorldBlockCheck, SizeWordEndsInsideItsPackage) {
    expect([](WorldBlockBuilder& b, bool ok) {
        // Describes a package that begins 0x20 bytes before the block: start at +8, length at +4.
        // A length of 0x20 plus the block's size ends exactly with the block; one byte less leaves
        // the block's last byte outside.
        const uint32_t table = 0x4ACBE0 + 64;
        wr32(table + 8, b.base() - 0x20);
        wr32(table + 4, 0x20 + b.size() - (ok ? 0 : 1));
    }, "size past the package");
}
TEST_F(WorldLoad, HeaderPastThePackagesEndIsRefused) {
    // `room` is the number of package bytes left from the block's start. One byte less than a
    // header is refused, exactly a header is enough.
    for (uint32_t room : {0u, 12u, World::kHeaderBytes - 1, World::kHeaderBytes}) {
        WorldBlockBuilder b(heap(0x100), 0x100);
        b.finish();
        const uint32_t table = 0x4ACBE0 + 64;
        wr32(table + 8, b.base() - 0x20);
        wr32(table + 4, 0x20 + room);
        testing::internal::CaptureStderr();
        const uint32_t al = load(b.base());
        const bool past = testing::internal::GetCapturedStderr().find("header past its package") != std::string::npos;
        EXPECT_EQ(past, room < World::kHeaderBytes) << room;
        EXPECT_EQ(al, room < World::kHeaderBytes ? 0u : 1u) << room;
        EXPECT_EQ(rd32(WorldGlobals::kWorld), b.base()) << "the world pointer names the block, refused or not";
        // Gives the next pass a fresh bench. The calls stay paired, because gtest's own `TearDown`
        // after the test matches the last `SetUp` here.
        TearDown();
        SetUp();
    }
}
TEST_F(WorldBlockCheck, AreaArrayEndsInsideTheBlock) {
    expect([](WorldBlockBuilder& b, bool ok) {
        // Three area offsets need 12 bytes. With only 8 left the third would be read past the end,
        // and the copy loop stops at two so that the test itself does not write there.
        const uint32_t areas = rd32(b.base() + World::kAreas), at = b.size() - (ok ? 12 : 8);
        for (uint32_t k = 0; k < (ok ? 3u : 2u); k++) b.w32(at + 4 * k, rd32(b.base() + areas + 4 * k));
        b.w32(World::kAreas, at);
    }, "area array");
}
TEST_F(WorldBlockCheck, AreaRecordEndsInsideTheBlock) {
    expect([](WorldBlockBuilder& b, bool ok) {
        const uint32_t areas = rd32(b.base() + World::kAreas);
        b.w32(areas + 8, b.size() - (ok ? WorldArea::kBytes : WorldArea::kBytes - 4));
    }, "area record");
}
TEST_F(WorldBlockCheck, PortalArrayHoldsThePortalCount) {
    expect([](WorldBlockBuilder& b, bool ok) {
        b.w32(World::kPortals, b.size() - 2 * WorldPortal::kBytes);
        b.w32(World::kPortalCount, ok ? 2 : 3);
    }, "portal count");
}
TEST_F(WorldBlockCheck, AreaPortalListHoldsItsCount) {
    expect([this](WorldBlockBuilder& b, bool ok) {
        // The list has one 4-byte word per portal, so the last 8 bytes hold two and a count of 3
        // reaches past the end.
        b.w32(area_at[1] + WorldArea::kPortalList, b.size() - 8);
        b.w32(area_at[1] + WorldArea::kPortalCount, ok ? 2 : 3);
    }, "area portal list");
}
TEST_F(WorldBlockCheck, AnimationStateEndsInsideTheBlock) {
    expect([](WorldBlockBuilder& b, bool ok) {
        const uint32_t slots = b.base() + rd32(b.base() + World::kAnimSlots);
        wr32(slots + 4, b.size() - (ok ? TextureAnimState::kBytes : TextureAnimState::kBytes - 4));
    }, "animation state");
}
TEST_F(WorldBlockCheck, TextureRecordsHoldTheTextureCount) {
    expect([](WorldBlockBuilder& b, bool ok) {
        const uint32_t r = rd32(b.base() + World::kResources);
        b.w32(r + WorldRenderResources::kTextures, b.size() - 2 * 128);
        b.w32(r + WorldRenderResources::kTextureCount, ok ? 2 : 3);
    }, "texture count");
}
TEST_F(WorldBlockCheck, DataRegionStartsBeforeItEnds) {
    expect([](WorldBlockBuilder& b, bool ok) {
        const uint32_t r = rd32(b.base() + World::kResources);
        const uint32_t end = rd32(b.base() + r + WorldRenderResources::kDataEnd);
        // Start equal to end is an empty region and valid; a start one byte later would make the
        // length negative.
        b.w32(r + WorldRenderResources::kDataStart, ok ? end : end + 1);
    }, "data region");
}
TEST_F(WorldBlockCheck, CollisionNodeEndsInsideTheBlock) {
    expect([this](WorldBlockBuilder& b, bool ok) {
        b.w32(node_at[2] + CollisionNode::kChildCount, 1);
        // Nodes are 96 bytes. The spare bytes are zero, so the valid case adds an empty node at
        // the very end; at 92 its last word lies outside.
        b.w32(node_at[2] + CollisionNode::kChildren, b.size() - (ok ? 96 : 92));
    }, "child node");
}
TEST_F(WorldBlockCheck, TreeCycleIsRefused) {
    expect([this](WorldBlockBuilder& b, bool ok) {
        b.w32(node_at[3] + CollisionNode::kChildCount, 1);
        // node_at[1] is already in the tree. Following this link would reach it again and add the
        // base to its words a second time.
        b.w32(node_at[3] + CollisionNode::kChildren, ok ? b.size() - 96 : node_at[1]);
    }, "tree cycle");
}
TEST_F(WorldBlockCheck, SharedLeafListIsRefused) {
    expect([this](WorldBlockBuilder& b, bool ok) {
        // Two nodes naming one leaf list would have its entries word relocated once for each of
        // them.
        b.w32(node_at[3] + CollisionNode::kLeafList, ok ? 0 : rd32(b.base() + node_at[1] + CollisionNode::kLeafList));
    }, "shared leaf list");
}
// Records at unaligned offsets can share bytes: a leaf list whose count
// word overlaps another leaf list's entries word reads 0 in the file, but
// the count the queries read after the relocation is the high half of the
// relocated address.
TEST_F(WorldBlockCheck, LeafListOverlappingARelocatedWordIsRefused) {
    expect([this](WorldBlockBuilder& b, bool ok) {
        const uint32_t spare = b.size() - 0x40, first = rd32(b.base() + node_at[1] + CollisionNode::kLeafList);
        b.w32(spare, rd32(b.base() + first));
        b.w32(spare + 4, rd32(b.base() + first + 4));
        b.w32(node_at[1] + CollisionNode::kLeafList, spare);
        // At spare + 6 the count covers the upper two bytes of the entries word at spare + 4 and
        // two zero bytes. A small offset makes it read 0, but if the relocated word became
        // 0x01234560 the count would turn into 0x0123, or 291 entries. At spare + 0x20 nothing
        // overlaps.
        b.w32(node_at[2] + CollisionNode::kLeafList, ok ? spare + 0x20 : spare + 6);
    }, "overlapping leaf list");
}
// A count the relocation reads as it stands must not be a word it also
// relocates: a leaf list laid over a backdrop entry's word counts 0 in the
// file and the block's address after the load.
TEST_F(WorldBlockCheck, LeafListOverARelocatedBackdropWordIsRefused) {
    expect([this](WorldBlockBuilder& b, bool ok) {
        const uint32_t word = rd32(b.base() + World::kBackdrop) + World::kBackdropWord;
        b.w32(word, 0);
        b.w32(node_at[3] + CollisionNode::kLeafList, ok ? b.size() - 0x40 : word);
    }, "leaf list over a relocated word");
}
TEST_F(WorldBlockCheck, MeshTrianglesHoldTheirCount) {
    expect([](WorldBlockBuilder& b, bool ok) {
        // Triangles are 80 bytes each, so the space left at the end holds two and not three.
        b.w32(b.meshes()[0] + CollisionMesh::kTriangles, b.size() - 2 * 80);
        b.w32(b.meshes()[0] + CollisionMesh::kCount, ok ? 2 : 3);
    }, "mesh triangles");
}
TEST_F(WorldBlockCheck, HeightsHoldTheGrid) {
    expect([](WorldBlockBuilder& b, bool ok) {
        const uint32_t g = rd32(b.base() + World::kGrid);
        // The grid's heights need exactly 24 bytes, and moving them on by 2 puts the end outside
        // the block.
        b.w32(g + WorldHeightGrid::kHeights, b.size() - 24 + (ok ? 0 : 2));
    }, "heights");
}
TEST_F(WorldBlockCheck, BackdropHoldsItsCount) {
    expect([](WorldBlockBuilder& b, bool ok) {
        b.w32(World::kBackdrop, b.size() - 4 - 2 * 32);
        // The record is a count word and 32 bytes per entry. Two entries need 68 bytes, just what
        // is left; three would need 100.
        b.w32(b.size() - 4 - 2 * 32, ok ? 2 : 3);
    }, "backdrop");
}
TEST_F(WorldBlockCheck, NegativeAreaCountIsRefused) {
    expect([](WorldBlockBuilder& b, bool ok) {
        // No areas at all is valid. A negative count is refused outright, unlike the counts in
        // `NegativeLoopCountsRelocateNothing`, which are taken as none.
        b.w32(World::kAreaCount, ok ? 0 : static_cast<uint32_t>(-1));
    }, "area count");
}

// A block loaded a second time holds pointers where its offsets were: it
// no longer fits and is left as it is.
TEST_F(WorldLoad, SecondLoadOfTheSameBlockIsRefused) {
    WorldBlockBuilder& b = full_block();
    ASSERT_EQ(load(b.base()), 1u);
    std::vector<uint32_t> words;
    // Taken after the first load, so it holds the relocated state that the refused second load
    // must leave alone.
    for (uint32_t o = 0; o < b.size(); o += 4) words.push_back(rd32(b.base() + o));
    EXPECT_EQ(load(b.base()), 0u);
    for (uint32_t o = 0; o < b.size(); o += 4) ASSERT_EQ(rd32(b.base() + o), words[o / 4]) << std::hex << o;
}

// Counts whose loops run only when positive: a negative one is none.
TEST_F(WorldLoad, NegativeLoopCountsRelocateNothing) {
    WorldBlockBuilder& b = full_block();
    const uint32_t backdrop = rd32(b.base() + World::kBackdrop), slots = rd32(b.base() + World::kAnimSlots);
    b.w32(backdrop, static_cast<uint32_t>(-1));
    b.w32(World::kAnimSlotCount, static_cast<uint32_t>(-1));
    // Read before the load: with a count of -1 these two words must still be plain offsets
    // afterwards.
    const uint32_t entry = rd32(b.base() + backdrop + World::kBackdropWord);
    const uint32_t state = rd32(b.base() + slots + World::kAnimSlotState);
    ASSERT_EQ(load(b.base()), 1u);
    EXPECT_EQ(rd32(b.base() + backdrop + World::kBackdropWord), entry);
    EXPECT_EQ(rd32(b.base() + slots + World::kAnimSlotState), state);
    EXPECT_EQ(GuestCall(0x00043A80).ecx(b.base()).args({0}).pops(4).result(Result::Eax).run().eax,
              static_cast<uint32_t>(-1));
}

// gtest runs suites whose names end in `DeathTest` before the others, which is why this test has a
// suite of its own and not a place in `WorldLoad`.
class WorldLoadDeathTest : public WorldBench {};
TEST_F(WorldLoadDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x000437B5, 0x00043998, 0x00043A21, 0x00043A64, 0x0004426A, 0x00044267, 0x00043504,
                      0x00043538, 0x00043DB8, 0x00043E16, 0x00043E70, 0x000411D3, 0x00041241});
}

}  // namespace
