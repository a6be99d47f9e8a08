// The level package load on the level bench: the first pass's chunk types
// with their statistics and registrations, the second pass's placement
// records and resource attachments, the player choice and object start-up;
// and the placement record handler through a planted, permuted kind table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "guest/core/level_bench.h"
#include "guest/script/script_state.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's level load and its placement record handler against faked callees and checks
// the guest memory and the calls they leave. The load tests fill the bench's chunk list and
// factory answers, call load(), then read bucket heads, id slots and counters back or look at the
// recorded calls. The handler tests plant a jump table that sends each kind to a known label and
// feed single records through handle(). In both fixtures the base set-up comes first, fakes and
// tables next and the guest call last, since a call sees just what was planted before it.
const Callee kLoadCallees[] = {
    {0x000E6DB0, 0, 0}, {0x000E3CA0, 0, 1}, {0x000D2520, 0, 2}, {0x00043120, 0, 1}, {0x000447E0, 0, 1},
    {0x00042AB0, 0, 0}, {0x00042600, 0, 0}, {0x0004DF10, 0, 0}, {0x0009F1A0, 0, 1}, {0x00036740, 0, 1},
    {0x0003F180, 0, 3}, {0x0006BE20, 0, 0}, {0x0006C1F0, 0, 0}, {0x0006CD50, 0, 0}, {0x0006D970, 0, 0},
    {0x0006BF00, 0, 1}, {0x0006C270, 0, 1}, {0x0006CE30, 0, 1}, {0x0006D9F0, 0, 1}, {0x0005DC10, 4, 1},
    {0x0006D220, 0, 0}, {0x0006D2A0, 0, 1}, {0x0006D480, 0, 0}, {0x0006D490, 0, 1}, {0x0006D730, 0, 0},
    {0x0006D7B0, 0, 1}, {0x0004DF40, 0, 2}, {0x000DB940, 8, 2}, {0x00052E90, 0, 0}, {0x00099000, 4, 1},
    {0x000C5E20, 4, 1}, {0x00068920, 0, 0}, {0x000F2160, 0, 0}, {0x000F5530, 8, 2}, {0x000F5BC0, 8, 2},
};

// The seven labels of the 906..940 table, planted permuted.
const uint32_t kChunkLabels[7] = {0xF63CD, 0xF62DC, 0xF6219, 0xF62C9, 0xF625E, 0xF62B6, 0xF62A3};

// The callees in kLoadCallees are faked, so a load shows which routines it calls, with what
// arguments and in what order. Chunk types 906 to 940 go through a two-step table in the image: a
// byte per type picks one of seven label words. SetUp plants both steps.
class LevelPackageLoad : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        // The two answers set below are checked by the empty-directory test: the first ends up in
        // the word at 0x8D24E0, the second is what the load itself returns.
        fakes_ = std::make_unique<FakeSet>(kLoadCallees);
        (*fakes_)[0x000E6DB0].returns_eax(0x02ABC000);
        (*fakes_)[0x000F2160].returns_eax(0x2160ABCD);
        serve_directory();
        resource_factory();
        // Seven words of four bytes fill 0xF65EC to 0xF6607 and end right where the byte table
        // starts, at 0xF6608.
        ImagePlanter().words(0xF65EC, {kChunkLabels[0], kChunkLabels[1], kChunkLabels[2], kChunkLabels[3],
                                       kChunkLabels[4], kChunkLabels[5], kChunkLabels[6]});
        // Index 0 goes in first for the 35 types and the six calls below then overwrite their own
        // bytes. Run afterwards, this loop would undo them.
        for (uint32_t t = 906; t <= 940; t++) wr8(0xF6608 + (t - 906), 0);  // the empty label
        // Type 906 has offset 0, so the byte at 0xF6608 becomes 2 and selects the third label,
        // 0xF6219. Type 913 below has offset 7: the byte at 0xF660F becomes 1 and selects 0xF62DC.
        chunk_label(906, 2);  // bucket 8
        chunk_label(907, 4);  // bucket 9
        chunk_label(910, 6);  // 0x6C1F0 / 0x6C270
        chunk_label(911, 5);  // 0x6D970 / 0x6D9F0
        chunk_label(912, 3);  // 0x6BE20 / 0x6BF00
        chunk_label(913, 1);  // 0x6CD50 / 0x6CE30
    }
    // The type must lie in 906 to 940; a smaller one would write below the byte table and a larger
    // one past it.
    void chunk_label(uint32_t type, uint8_t index) { wr8(0xF6608 + (type - 906), index); }
    // Chunks, factory answers and fakes have to be in place before this call. The record goes in
    // ecx and there are no stack arguments.
    uint32_t load() { return GuestCall(0x000F5E50).ecx(record()).pops(0).result(Result::Eax).run().eax; }

    // The newest node of a bucket, or 0 when it is empty. Nodes link through their first word and
    // a new one goes in front.
    uint32_t head(uint32_t bucket) { return rd32(registry() + 4 * bucket); }
    // Takes a slot number, not an id: a resource's first choice is the low 11 bits of its id, but
    // a clash can move it on.
    uint32_t slot(uint32_t s) { return rd32(registry() + WorldStep::kSlots + 4 * s); }
    uint16_t count() { return rd16(registry() + WorldStep::kCount); }

    std::unique_ptr<FakeSet> fakes_;
};

// With no chunks both passes have nothing to do, which leaves the work around them in view: the
// two prints, the published words, the two list walks and the closing call.
TEST_F(LevelPackageLoad, EmptyDirectoryStillPrintsWalksAndPublishes) {
    directory_word4 = 0x44;
    EXPECT_EQ(load(), 0x2160ABCDu);
    auto& fk = *fakes_;
    ASSERT_EQ(fk[0x000E3CA0].calls.size(), 2u);
    EXPECT_EQ(fk[0x000E3CA0].calls[0].arg(0), 0x184A3Cu);
    EXPECT_EQ(fk[0x000E3CA0].calls[1].arg(0), 0x184A30u);
    EXPECT_EQ(rd32(0x8D24E0), 0x02ABC000u);
    EXPECT_EQ(rd32(0x8D248C), 0x44u);
    EXPECT_EQ(rd32(0x8D2490), 0u);
    // These two objects are the lists that the placement handler adds to for its ListA and ListB
    // labels.
    EXPECT_EQ(fk[0x00052E90].calls.size(), 2u);
    EXPECT_EQ(fk[0x00052E90].calls[0].ecx, 0x4105D0u);
    EXPECT_EQ(fk[0x00052E90].calls[1].ecx, 0x410A60u);
    EXPECT_EQ(fk[0x000F2160].calls.size(), 1u);
    EXPECT_EQ(fk[0x000F2160].calls[0].ecx, record());
    EXPECT_TRUE(fk[0x00068920].calls.empty());
    // The world set-up gets the level's second view value.
    EXPECT_EQ(fk[0x00043120].calls.size(), 1u);
}

// Where a data address is given it repeats the type number, and the sizes differ from chunk to
// chunk, so a wrong counter or argument shows which chunk it came from.
TEST_F(LevelPackageLoad, FirstPassChunkTypesWithTheirStatistics) {
    const uint32_t r100 = resource(0), r150 = resource(0), r200 = resource(0), r750 = resource(0);
    // For types 300 and 1400 the list node starts 4 bytes into the object; for the other five
    // registered types it starts at the object itself.
    const uint32_t r300 = heap(32), r1400 = heap(32), r905 = resource(0);
    // The load passes this word on: it comes back as the second argument of 0x4DF40, next to the
    // chunk's id 0x1401.
    wr32(r1400 + 0x10, 0x1410);
    factory_answers[5] = {r100};
    factory_answers[6] = {r150};
    factory_answers[7] = {r200};
    factory_answers[8] = {r750};
    factory_answers[9] = {r905};
    // Types 300 and 1400 share factory slot 11. Answers are handed out in chunk order, so r300 has
    // to come first, as its chunk does.
    factory_answers[11] = {r300, r1400};
    // The columns are type, data address, id and size. Type 920 takes the empty label and 123 lies
    // outside that table; both still count as entries, though they register nothing.
    chunks = {
        {0, 0xD000, 1, 11},    {100, 0xD100, 0x101, 12}, {150, 0xD150, 0x151, 13}, {200, 0xD200, 0x201, 14},
        {300, 0xD300, 0x301, 15}, {350, 0, 0, 16},       {351, 0, 0, 17},          {352, 0, 0, 18},
        {400, 0xD400, 0, 19},  {700, 0xD700, 0, 20},     {750, 0xD750, 0x751, 21}, {800, 0xD800, 3, 22},
        {905, 0xD905, 0x905, 23}, {950, 0xD950, 0, 24},  {960, 0xD960, 0, 25},     {970, 0xD970, 0, 26},
        {980, 0xD980, 0, 27},  {1400, 0xD1400, 0x1401, 28}, {910, 0xD910, 0, 29}, {911, 0xD911, 0, 30},
        {912, 0xD912, 0, 31},  {913, 0xD913, 0, 32},     {920, 0xD920, 0, 33},     {123, 0xD123, 0, 34},
    };
    load();
    auto& fk = *fakes_;
    EXPECT_EQ(rd32(0x8D2490), chunks.size());
    EXPECT_EQ(rd32(0x8D2494), 11u);
    // The first twelve entries are pairs of a chunk count and a size total. Types 300 and 1400
    // share a pair, giving 2 and 15 + 28 = 43; types 350 to 352 share another, giving 3 and 16 +
    // 17 + 18 = 51. The sizes of types 950 and 400 go to single words, and 0x8D24CC stays 0
    // because there is no type 500 chunk.
    const struct {
        uint32_t at, value;
    } stats[] = {{0x8D2498, 1}, {0x8D249C, 12}, {0x8D24A0, 1}, {0x8D24A4, 13}, {0x8D24A8, 1}, {0x8D24AC, 14},
                 {0x8D24B0, 2}, {0x8D24B4, 15 + 28}, {0x8D24B8, 1}, {0x8D24BC, 21}, {0x8D24C0, 3},
                 {0x8D24C4, 16 + 17 + 18}, {0x8D24C8, 24}, {0x8D24D4, 19}, {0x8D24CC, 0}};
    for (auto& s : stats) EXPECT_EQ(rd32(s.at), s.value) << std::hex << s.at;
    // Registrations: bucket, node, id.
    EXPECT_EQ(head(2), r100);
    EXPECT_EQ(head(3), r150);
    EXPECT_EQ(head(1), r200);
    EXPECT_EQ(head(6), r750);
    EXPECT_EQ(head(7), r905);
    EXPECT_EQ(head(0), r1400 + 4);
    EXPECT_EQ(rd32(r1400 + 4), r300 + 4) << "linked to the older head";
    // The id is the second word of a node: the node at r300 + 4 has it at r300 + 8, the node at
    // r905 has it at r905 + 4.
    EXPECT_EQ(rd32(r300 + 8), 0x301u);
    EXPECT_EQ(rd32(r905 + 4), 0x905u);
    // Seven of the 24 chunks register a resource: 100, 150, 200, 300, 750, 905 and 1400.
    EXPECT_EQ(count(), 7u);
    EXPECT_EQ(slot(0x101), r100);
    EXPECT_EQ(slot(0x301), r300 + 4);
    // 0x1401 & 0x7FF is 0x401. The slot holds the node's address, not the object's.
    EXPECT_EQ(slot(0x1401 & 0x7FF), r1400 + 4);
    // Factory arguments.
    EXPECT_EQ(factory_slot(5).calls.at(0).arg(0), 0xD100u);
    EXPECT_EQ(factory_slot(11).calls.at(0).args, (std::vector<uint32_t>{0xD300, 0x301, 0}));
    EXPECT_EQ(factory_slot(5).calls.at(0).ecx, rd32(0x4B8328));
    // The other chunk kinds.
    EXPECT_EQ(fk[0x000447E0].calls.at(0).arg(0), 0xD000u);
    EXPECT_EQ(fk[0x0009F1A0].calls.at(0).arg(0), 0xD400u);
    EXPECT_EQ(fk[0x00036740].calls.at(0).arg(0), 0xD700u);
    EXPECT_EQ(fk[0x0003F180].calls.at(0).args, (std::vector<uint32_t>{3, 0xD800, 0}));
    EXPECT_EQ(fk[0x0005DC10].calls.at(0).ecx, 0x41F428u);
    EXPECT_EQ(fk[0x0006D2A0].calls.at(0).arg(0), 0xD960u);
    EXPECT_EQ(fk[0x0006D490].calls.at(0).arg(0), 0xD970u);
    EXPECT_EQ(fk[0x0006D7B0].calls.at(0).arg(0), 0xD980u);
    EXPECT_EQ(fk[0x0004DF40].calls.at(0).args, (std::vector<uint32_t>{0x1401, 0x1410}));
    EXPECT_EQ(fk[0x0006C270].calls.at(0).arg(0), 0xD910u);
    EXPECT_EQ(fk[0x0006D9F0].calls.at(0).arg(0), 0xD911u);
    EXPECT_EQ(fk[0x0006BF00].calls.at(0).arg(0), 0xD912u);
    EXPECT_EQ(fk[0x0006CE30].calls.at(0).arg(0), 0xD913u);
    // Each of these ran once, for the single chunk of its type; SetUp names the pairs beside the
    // labels.
    for (uint32_t clear : {0x0006C1F0u, 0x0006D970u, 0x0006BE20u, 0x0006CD50u})
        EXPECT_EQ(fk[clear].calls.size(), 1u) << std::hex << clear;
    // Other callees may run in between, so the recorded order is cut down to these four before
    // comparing. The filter keeps duplicates, so a repeated call would show too.
    std::vector<uint32_t> world = {0x000447E0, 0x00042AB0, 0x00042600, 0x0004DF10};
    FakeSet& f = fk;
    auto order = f.order();
    std::vector<uint32_t> world_seen;
    for (uint32_t a : order)
        if (std::find(world.begin(), world.end(), a) != world.end()) world_seen.push_back(a);
    EXPECT_EQ(world_seen, world);
}

// Both ids mask to 5. The first takes slot 5; the second finds it used and goes on to slot 6. The
// clash does not touch the bucket list, which links b in front of a as usual.
TEST_F(LevelPackageLoad, ResourcesSharingTheLow11BitsOfTheirIds) {
    const uint32_t a = resource(0), b = resource(0);
    factory_answers[5] = {a, b};
    chunks = {{100, 0xA, 0x0805, 0}, {100, 0xB, 0x1005, 0}};
    load();
    EXPECT_EQ(slot(5), a);
    EXPECT_EQ(slot(6), b);
    EXPECT_EQ(head(2), b);
    EXPECT_EQ(rd32(b), a);
    EXPECT_EQ(count(), 2u);
}

// Id 15 is a special case: its 905 resource is kept in the word at 0x4ACF94, and the 906 and 907
// chunks with that id use it without a lookup. The other ids go through 0xF5530, and an answer of
// 0 drops the chunk.
TEST_F(LevelPackageLoad, Chunks906And907AttachToTheir905Resource) {
    const uint32_t special = resource(0), other = resource(0);
    // Handed out in chunk order, so special belongs to id 15 and other to id 0x77.
    factory_answers[9] = {special, other};
    chunks = {{905, 0x9050, 15, 0}, {905, 0x9051, 0x77, 0}, {906, 0xE906, 15, 0}, {907, 0xE907, 15, 0},
              {906, 0xF906, 0x77, 0}, {907, 0xF907, 0x78, 0}};
    auto& find = (*fakes_)[0x000F5530];
    find.body([&](const FakeCall& c) { g_eax = c.arg(1) == 0x77 ? other : 0; });
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> attached;
    (*fakes_)[0x000DB940].body([&](const FakeCall& c) { attached.push_back({c.ecx, c.args}); });
    load();
    EXPECT_EQ(rd32(0x4ACF94), special);
    EXPECT_EQ(head(7), other) << "id 15 is kept aside, not registered";
    EXPECT_EQ(count(), 1u);
    ASSERT_EQ(attached.size(), 3u) << "the 907 for a missing 905 is skipped";
    // The second argument tells the types apart: 1 for a 906 chunk, 2 for a 907.
    EXPECT_EQ(attached[0], (std::pair<uint32_t, std::vector<uint32_t>>{special, {0xE906, 1}}));
    EXPECT_EQ(attached[1], (std::pair<uint32_t, std::vector<uint32_t>>{special, {0xE907, 2}}));
    EXPECT_EQ(attached[2], (std::pair<uint32_t, std::vector<uint32_t>>{other, {0xF906, 1}}));
    // Four attaching chunks but two lookups, as the id 15 pair is served from the stored pointer.
    ASSERT_EQ(find.calls.size(), 2u);
    EXPECT_EQ(find.calls[0].args, (std::vector<uint32_t>{0x80, 0x77}));
    EXPECT_EQ(find.calls[0].ecx, record());
    // The first pass registered the 906/907 resources in buckets 8 and 9
    // (their factories answered 0 here: skipped).
    EXPECT_EQ(head(8), 0u);
}

// The type 100 chunk between the two placements must neither reach the handler nor disturb the
// order of its calls.
TEST_F(LevelPackageLoad, PlacementRecordsGoToTheHandlerWithTheirCounters) {
    const uint32_t p1 = placement(3, "a", {1}), p2 = placement(5, "b", {2});
    chunks = {{500, p1, 0x31, 40}, {100, 0, 0, 0}, {500, p2, 0x32, 60}};
    load();
    auto& h = (*fakes_)[0x000F5BC0];
    ASSERT_EQ(h.calls.size(), 2u);
    EXPECT_EQ(h.calls[0].args, (std::vector<uint32_t>{p1, 0x31}));
    EXPECT_EQ(h.calls[1].args, (std::vector<uint32_t>{p2, 0x32}));
    EXPECT_EQ(h.calls[0].ecx, record());
    EXPECT_EQ(rd32(0x8D24CC), 2u);
    // The sizes of the two type 500 chunks added up: 40 + 60.
    EXPECT_EQ(rd32(0x8D24D0), 100u);
    // The entry count is asked again after every entry of both passes.
    EXPECT_EQ(accessor(0x000D3A10).calls.size(), 1u + 4u + 4u);
}

// Objects are met in ascending bucket order: 1, 3, 5. The one in bucket 12 is neither started nor
// registered. Both a and b carry role 1 at offset 0x114, but the choice stops at a.
TEST_F(LevelPackageLoad, OnlyTheFirstRoleOneObjectBecomesThePlayer) {
    FakeFn start(0, 0);
    const uint32_t a = object(1, 0x11), b = object(3, 0x12), c = object(12, 0x13), d = object(5, 0x14);
    // One fake serves the first vtable slot of the four objects, so ecx is what identifies the
    // object being started.
    for (uint32_t o : {a, b, c, d}) vtable(o).slot(0, start);
    wr32(a + 0x114, 1);
    wr32(b + 0x114, 1);
    // The high bits are set beforehand, so a result of 0xFFFFFFF1 shows that the low bit is set
    // and the others are kept.
    wr32(a + 0x49C, 0xFFFFFFF0);
    wr32(b + 0x49C, 0xFFFFFFF0);
    load();
    std::vector<uint32_t> started;
    for (auto& call : start.calls) started.push_back(call.ecx);
    EXPECT_EQ(started, (std::vector<uint32_t>{a, b, d}));
    EXPECT_EQ(rd32(a + 0x49C), 0xFFFFFFF1u);
    EXPECT_EQ(rd32(b + 0x49C), 0xFFFFFFF0u);
    auto& player = (*fakes_)[0x00099000];
    ASSERT_EQ(player.calls.size(), 1u);
    EXPECT_EQ(player.calls[0].arg(0), a);
    std::vector<uint32_t> registered;
    for (auto& call : (*fakes_)[0x000C5E20].calls) {
        registered.push_back(call.arg(0));
        EXPECT_EQ(call.ecx, 0x43C5E8u);
    }
    EXPECT_EQ(registered, (std::vector<uint32_t>{a, b, d}));
}

TEST_F(LevelPackageLoad, SceneFlagSkipsTheListsAndRunsTheCamera) {
    wr8(record() + WorldStep::kCutsceneScene, 1);
    // The load reads this word as a pointer: its value, not its address, turns up in ecx of
    // 0x68920.
    wr32(0x43B164, 0x02F00100);
    load();
    EXPECT_TRUE((*fakes_)[0x00052E90].calls.empty());
    ASSERT_EQ((*fakes_)[0x00068920].calls.size(), 1u);
    EXPECT_EQ((*fakes_)[0x00068920].calls[0].ecx, 0x02F00100u);
}

// The first factory call answers 0, the second a resource. A count of 1 and a total of 7 show that
// the failed chunk's size 9 is left out of the statistics as well as out of the list.
TEST_F(LevelPackageLoad, AResourceChunkBuildingNothingIsSkipped) {
    const uint32_t b = resource(0);
    factory_answers[5] = {0, b};
    chunks = {{100, 0xA, 0x55, 9}, {100, 0xB, 0x56, 7}};
    load();  // nothing written through the null answer: guest page 0 traps
    EXPECT_EQ(head(2), b);
    EXPECT_EQ(rd32(b), 0u);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(rd32(0x8D2498), 1u);
    EXPECT_EQ(rd32(0x8D249C), 7u);
}

// The 2048 slots are filled with nonzero values, so the search for a free one has to end without
// finding any. The resource still enters its bucket and the count; only the id table stays as it
// was.
TEST_F(LevelPackageLoad, AFullIdTableLeavesTheResourceLinkedButUnfiled) {
    for (uint32_t s = 0; s < 2048; s++) wr32(registry() + WorldStep::kSlots + 4 * s, 0x100 + s);
    const uint32_t r = resource(0);
    factory_answers[7] = {r};
    chunks = {{200, 0xA, 0x42, 0}};
    load();
    EXPECT_EQ(head(1), r);
    EXPECT_EQ(count(), 1u);
    for (uint32_t s = 0; s < 2048; s++) ASSERT_EQ(slot(s), 0x100 + s);
}

// The directory answers no chunk sizes in this game: a script image is
// noted as reaching to the package's end, so the loader checks it against
// the bytes it may span rather than refusing every image as empty.
TEST_F(LevelPackageLoad, AScriptChunkIsNotedUpToThePackagesEnd) {
    // The package's size is at +4 and its start at +8. For data at start + 0x40 the extent is
    // 0x300 - 0x40 = 0x2C0.
    const uint32_t table = 0x4ACBE0 + 64, buffer = heap(0x400);
    wr32(table + 8, buffer);
    wr32(table + 4, 0x300);
    const struct {
        // Past the end, at start + 0x301, a plain unsigned subtraction would give 0xFFFFFFFF; the
        // expected 0 pins the clamp.
        uint32_t data, size, noted;
    } cases[] = {
        {buffer + 0x40, 0, 0x2C0},     // no size: the rest of the package
        {buffer, 0, 0x300},            // the package's first byte
        {buffer + 0x2FC, 0, 4},        // the last word
        {buffer + 0x300, 0, 0},        // at the end: nothing
        {buffer + 0x301, 0, 0},        // past it: nothing
        {buffer + 0x40, 24, 24},       // a size the directory gives is kept
    };
    for (const auto& c : cases) {
        // Reset for each case, as the extent left by the previous load could otherwise satisfy the
        // checks.
        script::g_script_image_extent = script::ScriptImageExtent();
        chunks = {{400, c.data, 0, c.size}};
        load();
        // Set even for an extent of 0, which keeps an image noted as empty apart from one never
        // noted.
        EXPECT_TRUE(script::g_script_image_extent.set);
        EXPECT_EQ(script::g_script_image_extent.data, c.data);
        EXPECT_EQ(script::g_script_image_extent.size, c.noted) << std::hex << c.data;
    }
}

// The handler's 24 labels and kind 33, through a permuted table.
struct Label {
    uint32_t label, factory, pops;
    // Common adds the object to the database and returns the add's result; ListA and ListB also
    // add it to one of two lists. AtOnce returns the object without adding it. Print prints a
    // string and Record returns the record's address; these two have no factory, hence the 0 in
    // their rows.
    enum Tail { Common, ListA, ListB, AtOnce, Print, Record } tail;
};
// The planted table counts by row, so moving a row changes which kind reaches which label. The
// factory at 0xF3AC0 pops 12 bytes because it takes the kind as a third argument.
const Label kLabels[] = {
    {0xF5BDB, 0x000F3430, 8, Label::Common}, {0xF5C18, 0x000F1470, 8, Label::Common},
    {0xF5C27, 0x000F3AC0, 12, Label::Common}, {0xF5C37, 0x000F1990, 8, Label::Common},
    {0xF5C46, 0x000F2810, 8, Label::Common}, {0xF5C55, 0x000F1880, 8, Label::Common},
    {0xF5C64, 0x000F5810, 8, Label::Common}, {0xF5C76, 0x000F1B00, 8, Label::Common},
    {0xF5C88, 0x000F1D80, 8, Label::Common}, {0xF5C9A, 0x000F1E90, 8, Label::Common},
    {0xF5CAC, 0x000F1C60, 8, Label::ListA},  {0xF5CCB, 0x000F1CA0, 8, Label::ListB},
    {0xF5CEA, 0x000F4380, 8, Label::AtOnce}, {0xF5CFD, 0x000F4800, 8, Label::AtOnce},
    {0xF5D10, 0x000F1BB0, 8, Label::Common}, {0xF5D22, 0x000F1CE0, 8, Label::Common},
    {0xF5D34, 0x000F4BA0, 8, Label::Common}, {0xF5D46, 0x000F4DD0, 8, Label::Common},
    {0xF5D58, 0x000F5A70, 8, Label::AtOnce}, {0xF5D6B, 0x000F5B90, 8, Label::Common},
    {0xF5D7D, 0x000F1F40, 8, Label::Common}, {0xF5D8F, 0x000F1FF0, 8, Label::Common},
    {0xF5DA1, 0, 0, Label::Print},           {0xF5DBD, 0, 0, Label::Record},
};

// Fakes the factories and the routines behind the tails but leaves the database add at 0x19880
// real, so that bucket heads and the object count can be checked. The one test that needs the
// add's arguments fakes it locally.
class PlacementHandler : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        for (const Label& l : kLabels)
            if (l.factory) {
                factories_[l.factory] = std::make_unique<FakeFn>(l.factory, l.pops);
                // Until a test gives a factory an object it answers 0, the case in which the
                // handler adds nothing.
                factories_[l.factory]->body([](const FakeCall&) { g_eax = 0; });
            }
        list_add_ = std::make_unique<FakeFn>(0x00055B60, 4);
        cutscene_ = std::make_unique<FakeFn>(0x000188C0, 0);
        cutscene_->args(1).returns_eax(0x188C0);
        print_ = std::make_unique<FakeFn>(0x000E3CA0, 0);
        print_->args(1).returns_eax(0x3CA0);
        // Kind k takes label (7 k + 3) mod 24 (kinds 24 .. 32 wrap round).
        for (uint32_t k = 0; k < 33; k++) wr32(0xF5DC4 + 4 * k, kLabels[(7 * k + 3) % 24].label);
    }
    // Repeats the planting formula, so the two must change together. 7 and 24 share no factor, so
    // kinds 0 to 23 reach each label once: kind 0 takes row 3, kind 2 row 17, kind 3 row 0. Kind
    // 24 is back at row 3.
    const Label& label_of(uint32_t kind) { return kLabels[(7 * kind + 3) % 24]; }
    // The marker put in ebx is no kind used here, so a factory that sees the kind there proves
    // that the handler loaded it.
    GuestCallResult handle(uint32_t rec, uint32_t key) {
        g_ebx = 0xB0B0B0B0;
        return GuestCall(0x000F5BC0).ecx(record()).args({rec, key}).pops(8).result(Result::Eax).run();
    }

    std::map<uint32_t, std::unique_ptr<FakeFn>> factories_;
    std::unique_ptr<FakeFn> list_add_, cutscene_, print_;
};

// The 33 kinds cover the 24 labels, nine of them twice. Fakes and database persist through the
// loop, so each pass compares with counts taken just before its call.
TEST_F(PlacementHandler, EveryKindThroughThePlantedTable) {
    for (uint32_t kind = 0; kind < 33; kind++) {
        SCOPED_TRACE(kind);
        const Label& l = label_of(kind);
        const uint32_t object = heap(0x200);
        const uint32_t rec = placement(kind, "obj", {kind});
        uint32_t ebx_at_factory = 0;
        size_t before = l.factory ? factories_[l.factory]->calls.size() : 0;
        // The body captures this pass's locals by reference. A later kind that shares the factory
        // sets its own body before the call, so an old one does not run after its locals are gone.
        if (l.factory)
            factories_[l.factory]->body([&](const FakeCall& c) {
                ebx_at_factory = c.ebx;
                g_eax = object;
            });
        const size_t lists = list_add_->calls.size(), prints = print_->calls.size();
        const uint16_t count = rd16(record() + WorldStep::kCount);
        GuestCallResult r = handle(rec, 0x500 + kind);
        if (l.factory) {
            ASSERT_EQ(factories_[l.factory]->calls.size(), before + 1);
            const FakeCall& c = factories_[l.factory]->calls.back();
            EXPECT_EQ(c.arg(0), rec);
            EXPECT_EQ(c.arg(1), 0x500 + kind);
            // Kind 17 gets here: 7 * 17 + 3 = 122, which leaves row 2.
            if (l.pops == 12) {
                EXPECT_EQ(c.arg(2), kind);
            }
            EXPECT_EQ(ebx_at_factory, kind);
        }
        switch (l.tail) {
        case Label::Common:
        case Label::ListA:
        case Label::ListB:
            // Buckets run from 0 to 31. Kind 32 lands on row 11, as 227 % 24 = 11, which is a
            // ListB label: the database add answers 0xFFFFFFFF and the count stays, yet the list
            // add checked below still happens.
            if (kind == 32) {  // no database bucket: the add refuses it
                EXPECT_EQ(r.eax, 0xFFFFFFFFu);
                EXPECT_EQ(rd16(record() + WorldStep::kCount), count);
                break;
            }
            EXPECT_EQ(r.eax, 0u) << "the add's result";
            EXPECT_EQ(rd32(record() + 4 * kind), object);
            EXPECT_EQ(rd16(record() + WorldStep::kCount), count + 1);
            break;
        case Label::AtOnce:
            EXPECT_EQ(r.eax, object);
            EXPECT_EQ(rd16(record() + WorldStep::kCount), count);
            break;
        case Label::Print:
            EXPECT_EQ(print_->calls.size(), prints + 1);
            EXPECT_EQ(print_->calls.back().arg(0), 0x1849E0u);
            break;
        case Label::Record: EXPECT_EQ(r.eax, rec); break;
        }
        if (l.tail == Label::ListA || l.tail == Label::ListB) {
            ASSERT_EQ(list_add_->calls.size(), lists + 1);
            EXPECT_EQ(list_add_->calls.back().ecx, l.tail == Label::ListA ? 0x4105D0u : 0x410A60u);
            EXPECT_EQ(list_add_->calls.back().arg(0), object);
        } else {
            EXPECT_EQ(list_add_->calls.size(), lists);
        }
    }
    // The table has 33 words, for kinds 0 to 32. Kind 33 is the first past it and must take the
    // printing path instead of reading a label from beyond the table.
    const uint32_t rec = placement(33, "far", {});
    const size_t prints = print_->calls.size();
    EXPECT_EQ(handle(rec, 1).eax, 0x3CA0u);
    EXPECT_EQ(print_->calls.size(), prints + 1);
    EXPECT_EQ(print_->calls.back().arg(0), 0x1849E0u);
}

TEST_F(PlacementHandler, NoObjectAddsNothing) {
    for (uint32_t kind : {0u, 4u}) {
        // Guards the choice of kinds: if the rows are reordered, the test stops here rather than
        // checking another tail.
        ASSERT_EQ(label_of(kind).tail, Label::Common);
        EXPECT_EQ(handle(placement(kind, "x", {}), 9).eax, 0u);
        EXPECT_EQ(rd16(record() + WorldStep::kCount), 0u);
    }
}

// Under the scene flag kind 2 goes to 0x188C0 instead of the database, while kind 4 still takes
// the normal add.
TEST_F(PlacementHandler, SceneFlagHandsKindTwoToTheCutsceneCodeWithTheFlagInAl) {
    ASSERT_EQ(label_of(2).tail, Label::Common);
    // With 0x41 rather than 1, al shows the flag byte itself and not a value reduced to 0 or 1.
    wr8(record() + WorldStep::kCutsceneScene, 0x41);
    const uint32_t object = heap(0x200), other = heap(0x200);
    uint32_t al_at_add = 0;
    // Here the add is faked, so that its arguments and al at entry can be seen.
    FakeFn add(0x00019880, 8);
    add.returns_eax(0x19880).body([&](const FakeCall& c) { al_at_add = c.eax & 0xFF; });
    factories_[label_of(2).factory]->returns_eax(object);
    EXPECT_EQ(handle(placement(2, "c", {}), 1).eax, 0x188C0u);
    ASSERT_EQ(cutscene_->calls.size(), 1u);
    EXPECT_EQ(cutscene_->calls[0].arg(0), object);
    EXPECT_EQ(cutscene_->calls[0].eax & 0xFF, 0x41u);
    EXPECT_TRUE(add.calls.empty());
    ASSERT_EQ(label_of(4).tail, Label::Common);
    factories_[label_of(4).factory]->returns_eax(other);
    // Kind 4 does not take the cutscene branch, yet the flag byte is still in al when the add is
    // reached.
    EXPECT_EQ(handle(placement(4, "d", {}), 2).eax, 0x19880u);
    ASSERT_EQ(add.calls.size(), 1u);
    EXPECT_EQ(add.calls[0].args, (std::vector<uint32_t>{other, 4}));
    EXPECT_EQ(add.calls[0].ecx, record());
    EXPECT_EQ(al_at_add, 0x41u);
}

}  // namespace
