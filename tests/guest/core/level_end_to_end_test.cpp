// A level from start to teardown on the level bench: this area's routines,
// the object database, the message queue and the game pool real, every other
// subsystem faked phase by phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "guest/core/level_bench.h"
#include "mods/mods_calls.h"
#include "runtime/guest_args.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const Callee kStartFakes[] = {
    {0x000C7B20, 0, 0}, {0x000D3C00, 0, 2}, {0x000E3CA0, 0, 2}, {0x0001FD10, 0, 0}, {0x0009E4D0, 0, 0},
    {0x000C80D0, 0, 0}, {0x00055B70, 0, 0}, {0x0005CC20, 0, 0}, {0x00089C60, 0, 0}, {0x00024020, 0, 1},
    {0x00036510, 0, 0}, {0x00096250, 0, 0}, {0x000575F0, 0, 0}, {0x00097B10, 0, 0}, {0x00089210, 0, 0},
    {0x000D4100, 0, 0}, {0x0008F050, 0, 0}, {0x000186B0, 0, 1}, {0x0008E270, 0, 0}, {0x000232C0, 0, 0},
    {0x000C9D80, 0, 0}, {0x00088320, 0, 0}, {0x00087E70, 0, 0}, {0x000522C0, 0, 0}, {0x00089BF0, 0, 0},
    {0x0008D800, 0, 0}, {0x0008D5D0, 0, 0}, {0x000DBAF0, 0, 0}, {0x0003ED30, 0, 0}, {0x000D2520, 0, 2},
    {0x0004F110, 4, 1}, {0x0004E890, 16, 4}, {0x000E3AF0, 0, 1}, {0x000D1BF0, 0, 0}, {0x000D2760, 0, 0},
};
const Callee kLoadFakes[] = {
    {0x000E3CA0, 0, 1}, {0x000D2520, 0, 2}, {0x00043120, 0, 1}, {0x000447E0, 0, 1}, {0x00042AB0, 0, 0},
    {0x00042600, 0, 0}, {0x0004DF10, 0, 0}, {0x000DB940, 8, 2}, {0x00052E90, 0, 0}, {0x00099000, 4, 1},
    {0x000C5E20, 4, 1}, {0x000E4E00, 0, 2}, {0x000E4DC0, 0, 5}, {0x000F1B00, 8, 2}, {0x000F1F40, 8, 2},
};
const Callee kStepFakes[] = {
    {0x000E6080, 0, 0}, {0x000E60B0, 0, 1}, {0x0001BBD0, 0, 1}, {0x0009E1D0, 0, 1}, {0x0009C380, 0, 1},
    {0x00089220, 0, 1}, {0x000D43E0, 0, 1}, {0x0008F230, 0, 1}, {0x0008E360, 0, 1}, {0x000881C0, 0, 1},
    {0x00087E00, 0, 1}, {0x00093870, 0, 1}, {0x0008C340, 0, 1}, {0x0008D6C0, 0, 1}, {0x000DBBE0, 0, 1},
    {0x00043C00, 0, 0}, {0x00043C20, 0, 0}, {0x0004DFB0, 0, 1}, {0x0008D860, 0, 1}, {0x0004DD10, 0, 4},
    {0x0004D9F0, 0, 1}, {0x00054E70, 0, 0}, {0x00042AE0, 0, 0}, {0x0005AAC0, 0, 1}, {0x000C8010, 4, 1},
    {0x0005CC40, 0, 0}, {0x000CA210, 0, 1}, {0x000E6AC0, 0, 0},
};

// The factories' own callees that this load must answer or that it checks,
// for a load with the real factories (at most 64 fakes live at once: the
// others answer as their stubs do). The constructors that give their objects
// a vtable are made separately.
const Callee kFactoryLoadFakes[] = {
    {0x000E3CA0, 0, 1}, {0x000D2520, 0, 2}, {0x00043120, 0, 1}, {0x000447E0, 0, 1}, {0x00042AB0, 0, 0},
    {0x00042600, 0, 0}, {0x0004DF10, 0, 0}, {0x00052E90, 0, 0}, {0x000C5E20, 4, 1}, {0x000E4E00, 0, 2},
    {0x000E4DC0, 0, 5}, {0x00060E90, 4, 1}, {0x00060F60, 4, 1}, {0x000D24E0, 0, 0}, {0x000909F0, 8, 2}, {0x00090A10, 8, 2},
    {0x0008EF10, 0, 2}, {0x0008EF30, 0, 2}, {0x0008EF50, 0, 2}, {0x0008EF70, 0, 2}, {0x0008EF90, 0, 2},
    {0x0008F060, 0, 1}, {0x000D4000, 0, 2}, {0x000D4020, 0, 2}, {0x000D4040, 0, 2}, {0x000D4060, 0, 2},
    {0x000D4140, 0, 1}, {0x0008DF90, 0, 7},
};

class LevelEndToEnd : public LevelBench {
protected:
    void TearDown() override {
        g_msg_to_ok_record.answer = mk_msg_check;
        LevelBench::TearDown();
    }
    void SetUp() override {
        LevelBench::SetUp();
        // The planted objects' class tables lie in the test heap, outside the
        // image, which the delivery check refuses: every message is delivered.
        g_msg_to_ok_record.answer = nullptr;
        // MainPool over 1 MB of the test heap, reset.
        const uint32_t base = heap(0x100000), size = 0x100000;
        ImagePlanter().words(0x6B1CE0, {base + size, size - 16, 0, 0, base + 16, size, base + size, base});
        wr32(0x43B15C, heap(0x200));
        wr32(0x43B164, heap(16));
        wrf(rd32(0x43B164), 0.75f);
        wrf(0x4B8B98, 16.0f);
        ImagePlanter().f32(0x1705F8, 100.5f).f32(0x1702F8, 0.001f).f32(0x170334, 1.0f);
    }

    // A placed object of the fake factories: start-up, step, late step,
    // start and message slots recorded.
    uint32_t make_object(uint32_t key) {
        const uint32_t o = heap(0x500);
        wr32(o, heap(0x100));
        wr32(o + 20, key);
        vtable(o).slot(0, started_).slot(4, stepped_).slot(0x50, late_).slot(0x6C, begun_).slot(0x54, told_);
        made_.push_back(o);
        return o;
    }

    FakeFn started_{0, 0}, stepped_{0, 4}, late_{0, 0}, begun_{0, 0}, told_{0, 8};
    std::vector<uint32_t> made_;
};

TEST_F(LevelEndToEnd, ALevelFromStartToTeardown) {
    // 2. The level start with a package the loader accepts.
    ImagePlanter().cstr(0x00300000, "end_to_end");
    {
        FakeSet fakes(kStartFakes);
        fakes[0x000D3C00].returns_eax(1);
        fakes[0x000D1BF0].returns_eax(2);
        FakeVtable(rd32(resource_factory())).slot(12, started_);
        GuestCall(0x000F2C50).ecx(record()).args({0x00300000}).pops(4).result(Result::None).run();
        EXPECT_EQ(fakes[0x000D3C00].calls.size(), 1u);
    }
    std::string name;
    for (uint32_t a = 0x8D2440; rd8(a); a++) name += static_cast<char>(rd8(a));
    EXPECT_EQ(name, "end_to_end");
    started_.calls.clear();

    // 3. The package load.
    const uint32_t r100 = resource(0), r300 = heap(32), r905 = resource(0);
    factory_answers[5] = {r100};
    factory_answers[11] = {r300};
    factory_answers[9] = {r905};
    const uint32_t p1 = placement(1, "first", {0x10}), p2 = placement(17, "second", {0x20});
    wr32(0xF5DC4 + 4 * 1, 0xF5C76);   // kind 1 -> sub_000F1B00
    wr32(0xF5DC4 + 4 * 17, 0xF5D7D);  // kind 17 -> sub_000F1F40
    wr32(0xF65EC, 0xF63CD);           // every 906..940 type: the empty label
    chunks = {{0, 0xD000, 0, 0x40}, {100, 0xD100, 0x111, 0}, {300, 0xD300, 0x333, 0}, {905, 0xD905, 0x905, 0},
              {500, p1, 0x501, 0},  {500, p2, 0x502, 0},     {906, 0xE906, 0x905, 0}};
    serve_directory();
    {
        FakeSet fakes(kLoadFakes);
        for (uint32_t f : {0x000F1B00u, 0x000F1F40u})
            fakes[f].body([this](const FakeCall& c) {
                g_eax = make_object(c.arg(1));
                wr32(g_eax + 0x114, c.arg(1) == 0x501 ? 1 : 5);
            });
        const uint32_t top_before = rd32(0x6B1CE0 + 4);
        GuestCall(0x000F5E50).ecx(record()).pops(0).result(Result::Eax).run();
        EXPECT_EQ(rd32(0x8D24E0), top_before);
        ASSERT_EQ(fakes[0x000DB940].calls.size(), 1u);
        EXPECT_EQ(fakes[0x000DB940].calls[0].ecx, r905);
        EXPECT_EQ(fakes[0x000DB940].calls[0].args, (std::vector<uint32_t>{0xE906, 1}));
        ASSERT_EQ(fakes[0x00099000].calls.size(), 1u);
        EXPECT_EQ(fakes[0x00099000].calls[0].arg(0), made_.at(0));
        EXPECT_EQ(fakes[0x000E4DC0].calls.size(), 28u) << "the level's debug values published";
    }
    ASSERT_EQ(made_.size(), 2u);
    const uint32_t o1 = made_[0], o17 = made_[1];
    EXPECT_EQ(rd32(record() + 4 * 1), o1);
    EXPECT_EQ(rd32(record() + 4 * 17), o17);
    EXPECT_EQ(rd16(record() + WorldStep::kCount), 2u);
    EXPECT_EQ(started_.calls.size(), 2u);
    EXPECT_EQ(rd32(0x8D2494), 0x40u);
    EXPECT_EQ(rd32(0x8D2498), 1u);
    EXPECT_EQ(rd32(0x8D24B0), 1u);
    EXPECT_EQ(rd32(0x8D24CC), 2u);
    EXPECT_EQ(rd32(0x8D2490), chunks.size());
    for (auto [mask, id, want] : {std::tuple{0x04u, 0x111u, r100}, std::tuple{0x01u, 0x333u, r300 + 4},
                                  std::tuple{0x80u, 0x905u, r905}, std::tuple{0xFFFFFFFFu, 0x999u, 0u}})
        EXPECT_EQ(GuestCall(0x000F5530).ecx(record()).args({mask, id}).pops(8).result(Result::Eax).run().eax, want);

    // 4. The level object walks: bucket 1 gets the start-up message and its start.
    GuestCallResult walks = GuestCall(0x000F55E0).ecx(record()).pops(0).result(Result::Regs).run();
    EXPECT_EQ(walks.ecx, rd32(0x8D24E0) - walks.eax);
    ASSERT_EQ(begun_.calls.size(), 1u);
    EXPECT_EQ(begun_.calls[0].ecx, o1);

    // 5. Two world steps: the passes reach the placed objects; the message is
    // delivered by the real queue.
    {
        FakeSet fakes(kStepFakes);
        for (int k = 0; k < 2; k++) GuestCall(0x000F2FF0).ecx(record()).pops(0).result(Result::Eax).run();
    }
    std::vector<uint32_t> stepped, late;
    for (auto& c : stepped_.calls) stepped.push_back(c.ecx);
    for (auto& c : late_.calls) late.push_back(c.ecx);
    EXPECT_EQ(stepped, (std::vector<uint32_t>{o1, o17, o1, o17}));
    EXPECT_EQ(late, (std::vector<uint32_t>{o1, o17, o1, o17}));
    ASSERT_GE(told_.calls.size(), 1u);
    EXPECT_EQ(told_.calls[0].ecx, o1);
    EXPECT_EQ(told_.calls[0].arg(0), 1u);

    // 6. Teardown: every entry and object freed once.
    FakeFn free_(0x00101725, 0);
    free_.args(1);
    GuestCall(0x000F2C00).ecx(record()).pops(0).result(Result::None).run();
    std::multiset<uint32_t> freed;
    for (auto& c : free_.calls) freed.insert(c.arg(0));
    EXPECT_EQ(freed, (std::multiset<uint32_t>{r100, r300 + 4, r905, o1, o17}));
}

TEST_F(LevelEndToEnd, ThePackageLoadWithTheRealFactories) {
    // The resources: one per bucket the factories search.
    const uint32_t r200 = heap(32), r100 = heap(32), r150 = heap(32), r300 = heap(32);
    factory_answers[7] = {r200};
    factory_answers[5] = {r100};
    factory_answers[6] = {r150};
    factory_answers[11] = {r300};
    resource_factory();
    const float one = 1.0f, two = 2.0f, three = 3.0f;
    const uint32_t x = vavodo_bits(one), y = vavodo_bits(two), z = vavodo_bits(three);

    // The handler's table: one kind per factory.
    struct Kind {
        uint32_t kind, target;
    } kinds[] = {{2, 0xF5C18}, {5, 0xF5BDB}, {7, 0xF5C76}, {10, 0xF5C27}, {14, 0xF5CEA},
                 {15, 0xF5CFD}, {19, 0xF5D34}, {21, 0xF5D46}, {22, 0xF5D6B}};
    for (const Kind& k : kinds) wr32(0xF5DC4 + 4 * k.kind, k.target);
    // Kind 5 gets brain set-up A.
    ImagePlanter().words(0xF3A8C, {0xF3A80, 0xF38AD, 0xF393B, 0xF39E0}).u8(0xF3A9C + 4, 1);
    ImagePlanter().f32(0x8D2500, 1.25f).f32(0x184348, 0.3f);
    const uint32_t checkpoint = heap(16);
    wr32(checkpoint, 0x5C);

    // The camera's stream: no list entries; checkpoint flag 1 and value 0x5C.
    std::vector<uint32_t> cam(41, 0);
    cam[1] = x, cam[2] = y, cam[3] = z;
    cam[36] = 1, cam[37] = 0x5C;
    const uint32_t camera_rec = heap(16 + 4 * 41);
    wr32(camera_rec, 2);
    wr32(camera_rec + 4, 4);
    wr32(camera_rec + 8, 0x006D6163);  // "cam"
    for (uint32_t i = 0; i < 41; i++) wr32(camera_rec + 12 + 4 * i, cam[i]);
    const uint32_t character_rec =
        placement(5, "hero", {0, x, y, z, 0, 0, 0, 0x100, 0x150, 0x300, 0, 0, 95, 0, 0});
    const uint32_t template_rec = placement(7, "crate", {x, y, z, 0, 0, 0});
    const uint32_t weapon_rec = placement(10, "gun", {x,     y,     z, 0, 0, 0, 0x200, 0, 0x100, 0x150, 0x300, 0, 0, 0,
                                                      0,     0,     0, 0, 0, 0, 0,     0, 0,     0,     0,     0, 0});
    const uint32_t pickup_rec = placement(14, "pk", {0, x, y, z, 0, 0, 0, 3});
    const uint32_t types_rec = placement(14, "pkt", {1, 1, 0x200, 0xAB, 0x100, 0x150, 0x300});
    const uint32_t emitter_rec = placement(15, "em", {1, 1, 3, 0x200, 0x100, 0x150, 0x300});
    const uint32_t spawner_rec = placement(19, "sp", {x, y, z, 0, 0, 0, 0, 0, 0, 0x4B0, 0x200, 0x300});
    const uint32_t path_rec = placement(21, "pa", {x, y, z, 0, 0, 0, 0, 0, 0, 1, 0x300});
    const uint32_t matrix_rec = placement(22, "mx", {0, 0, 0xE11, 2, 0x77, y, x, y, z, 0, 0, 0, 0, 0, 0,
                                                     0x100, 0x150, 0x300});
    chunks = {{0, 0xD000, 0, 0x40},           {100, 0xD100, 0x100, 0},       {150, 0xD150, 0x150, 0},
              {200, 0xD200, 0x200, 0},        {300, 0xD300, 0x300, 0},       {500, camera_rec, 0x601, 0},
              {500, character_rec, 0x602, 0}, {500, template_rec, 0x603, 0}, {500, weapon_rec, 0x604, 0},
              {500, pickup_rec, 0x605, 0},    {500, types_rec, 0x606, 0},    {500, emitter_rec, 0x607, 0},
              {500, spawner_rec, 0x608, 0},   {500, path_rec, 0x609, 0},     {500, matrix_rec, 0x60A, 0}};
    serve_directory();

    FakeSet fakes(kFactoryLoadFakes);
    fakes[0x000D24E0].returns_eax(checkpoint);
    fakes[0x0008DF90].returns_eax(0);
    // The game's own pool; the constructors give the placed objects one
    // vtable whose start-up slot is recorded.
    PlacementFakes placed([this](uint32_t n) { return heap(n); }, false);
    FakeVtable(placed.vtable()).slot(0, started_);
    for (uint32_t s : {0x28u, 0x2Cu, 0x64u, 0x68u}) wr32(0x174830 + s, rd32(placed.vtable() + s));
    wr32(0x174830, rd32(placed.vtable()));
    for (uint32_t c : {0x000611E0u, 0x00052480u, 0x00082C10u, 0x0008FD80u, 0x000D6380u, 0x00092EE0u})
        placed.constructor(c);
    placed.constructor(0x0008F3A0, 4);
    placed.constructor(0x00097620);
    GuestCall(0x000F5E50).ecx(record()).pops(0).result(Result::Eax).run();

    auto only = [this](uint32_t bucket) {
        const uint32_t o = rd32(record() + 4 * bucket);
        EXPECT_NE(o, 0u) << "bucket " << bucket;
        if (o) {
            EXPECT_EQ(rd32(o + 16), 0u) << "one object in bucket " << bucket;
        }
        return o;
    };
    // Camera: the start camera, as its checkpoint matches.
    const uint32_t camera = only(2);
    EXPECT_EQ(rd32(0x8D2480), camera);
    EXPECT_EQ(rd32(camera + 0x114), 6u);
    // Character: its three resources and brain set-up A.
    const uint32_t hero = only(5);
    EXPECT_EQ(rd32(hero + 0x450), r100);
    EXPECT_EQ(rd32(hero + 0x44C), r150);
    EXPECT_EQ(rd32(hero + 0x454), r300);
    EXPECT_NE(rd32(hero + 0x494), 0u);
    EXPECT_EQ(rd32(hero + 0x49C) & 7, 1u);
    EXPECT_EQ(rd32(only(7) + 0x114), 7u);
    // Weapon.
    const uint32_t gun = only(10);
    EXPECT_EQ(rd32(gun + 0x584), r200);
    EXPECT_EQ(rd32(gun + 0x580), r100);
    EXPECT_EQ(rd32(gun + 0x57C), r150);
    EXPECT_EQ(rd32(gun + 0x598), r300);
    // The placed pickup once in bucket 14; the table's template on the list.
    const uint32_t pickup = only(14);
    EXPECT_EQ(rd32(pickup + 20), 0x605u);
    EXPECT_EQ(rd32(record() + WorldStep::kSlots + 4 * 0x605), pickup);
    ASSERT_EQ(fakes[0x0008F060].calls.size(), 1u);
    EXPECT_NE(fakes[0x0008F060].calls[0].arg(0), pickup);
    EXPECT_EQ(fakes[0x0008EF10].calls.at(0).args, (std::vector<uint32_t>{0, r200}));
    EXPECT_EQ(fakes[0x0008EF30].calls.at(0).args, (std::vector<uint32_t>{0, r100}));
    EXPECT_EQ(fakes[0x0008EF50].calls.at(0).args, (std::vector<uint32_t>{0, r150}));
    EXPECT_EQ(fakes[0x0008EF70].calls.at(0).args, (std::vector<uint32_t>{0, r300}));
    EXPECT_EQ(fakes[0x0008EF90].calls.at(0).args, (std::vector<uint32_t>{0, 0xAB}));
    // The emitter fills its type's tables and stays out of the database.
    EXPECT_EQ(fakes[0x000D4000].calls.at(0).args, (std::vector<uint32_t>{3, r200}));
    EXPECT_EQ(fakes[0x000D4020].calls.at(0).args, (std::vector<uint32_t>{3, r100}));
    EXPECT_EQ(fakes[0x000D4040].calls.at(0).args, (std::vector<uint32_t>{3, r150}));
    EXPECT_EQ(fakes[0x000D4060].calls.at(0).args, (std::vector<uint32_t>{3, r300}));
    EXPECT_EQ(fakes[0x000D4140].calls.size(), 1u);
    EXPECT_EQ(rd32(record() + 4 * 15), 0u);
    // Spawner and path actor.
    const uint32_t spawner = only(19);
    EXPECT_EQ(rd32(spawner + 0x4A4), r200);
    EXPECT_EQ(rd32(spawner + 0x4A8), r300);
    const uint32_t actor = only(21);
    EXPECT_EQ(rd32(actor + 0x170), r300);
    EXPECT_EQ(rd32(actor + 0x114), 21u);
    // The matrix instance reaches the instance table with its resources,
    // the bucket-0 node itself.
    ASSERT_EQ(fakes[0x0008DF90].calls.size(), 1u);
    const std::vector<uint32_t> args = fakes[0x0008DF90].calls[0].args;
    EXPECT_EQ(args[0], 0xE11u);
    EXPECT_EQ(std::vector<uint32_t>(args.begin() + 2, args.end()),
              (std::vector<uint32_t>{r150, r100, r300 + 4, 2, 0x77}));
    EXPECT_EQ(rd32(record() + 4 * 22), 0u);
    // Seven objects in the database, each started once.
    EXPECT_EQ(rd16(record() + WorldStep::kCount), 7u);
    EXPECT_EQ(started_.calls.size(), 7u);
}

}  // namespace
