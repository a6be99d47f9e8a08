// The projectile emitter, spawner, path actor and matrix instance factories
// on the level bench, and their rows of the factory contract.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "guest/core/factory_contract.h"
#include "guest/core/level_bench.h"
#include "runtime/env.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Places emitters, spawners, path actors and matrix instances from hand-made records and checks
// the objects the guest factories build. The rows feed the shared contract checks, while the
// fixtures below cover what is particular to each factory. A test registers resource nodes in
// numbered buckets, names them by id in a record and runs the factory, which looks the ids up and
// stores or passes on what it finds, or 0 for no match. Fakes replace constructors and later
// steps, and their sequence numbers prove the order of calls.
const FactoryRow kSpawnRows[] = {
    {"emitter", 0x000F4800, 8, true, 1488, 0x000D6380, 0, Role::Untouched, 0, -1, -1, false, {{0, 0}}, {}},
    {"spawner", 0x000F4BA0, 8, true, 1248, 0x00092EE0, 0, Role::RecordKind, 0, 0, 12, true, {}, {{0x00092AC0, 4, 0}}},
    {"path_actor", 0x000F4DD0, 8, true, 384, 0x00097620, 0, Role::RecordKind, 0, 0, 12, true, {{36, 0}},
     {{0x000BF8E0, 0, 0}}, 0x174830},
};

// Each row runs through both checks, a normal build and a pool that cannot supply the block, so a
// factory added to the rows gets both without new code.
class SpawnContract : public FactoryContractTest {};
TEST_P(SpawnContract, Builds) {
    check_builds(GetParam());
}
TEST_P(SpawnContract, PoolFailure) {
    check_pool_failure(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Rows, SpawnContract, ::testing::ValuesIn(kSpawnRows), row_name);

// The projectile type tables by setter: bucket 1, 2, 3 and 0.
const TypeTable kTypeTables[] = {
    {0x000D4000, 0x4ACD78}, {0x000D4020, 0x4ACDE8}, {0x000D4040, 0x4ACE58}, {0x000D4060, 0x4ACEC8}};

// Holds the fakes that the placement tests share. They are made after the bench's own set-up
// because they take their memory from the guest heap.
class SpawnPlacement : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        fakes_ = std::make_unique<PlacementFakes>([this](uint32_t n) { return heap(n); });
    }
    // The record block goes in ECX and the factory removes its two arguments. The key is expected
    // at +20 of the new object, and rec + 8 at +24.
    uint32_t run(uint32_t factory, uint32_t rec, uint32_t key = 0x0321) {
        return GuestCall(factory).ecx(record()).args({rec, key}).pops(8).result(Result::Eax).run().eax;
    }
    std::unique_ptr<PlacementFakes> fakes_;
};

class EmitterPlacement : public SpawnPlacement {
protected:
    void SetUp() override {
        SpawnPlacement::SetUp();
        // The constructor leaves a marker at 0x114, the word where the spawner and path actor
        // store the record's kind. The emitter must leave it alone.
        construct_ = &fakes_->constructor(0x000D6380, 0, [](const FakeCall& c) { wr32(c.ecx + 0x114, 0x51E5); });
        setters_ = type_table_setters(kTypeTables, 26);
        sound_ = std::make_unique<FakeFn>(0x000D4140, 0);
        sound_->args(1);
    }
    // The record holds a table flag and a count, then five words per entry: the type and its ids
    // for buckets 1, 2, 3 and 0.
    uint32_t emitter(uint32_t tables, uint32_t count, std::initializer_list<uint32_t> entries) {
        std::vector<uint32_t> w = {tables, count};
        w.insert(w.end(), entries);
        return placement(15, "emx", w);
    }
    std::vector<std::vector<uint32_t>> setter_args(size_t k) const {
        std::vector<std::vector<uint32_t>> out;
        for (auto& c : setters_[k]->calls) out.push_back(c.args);
        return out;
    }
    size_t setter_calls() const {
        size_t n = 0;
        for (auto& f : setters_) n += f->calls.size();
        return n;
    }
    FakeFn* construct_ = nullptr;
    std::vector<std::unique_ptr<FakeFn>> setters_;
    std::unique_ptr<FakeFn> sound_;
};

TEST_F(EmitterPlacement, TypeEntriesAndSoundHolder) {
    // A bucket 0 node lies 4 bytes into its resource, so what gets stored for it is n0 - 4, while
    // nodes of the other buckets are stored as they are.
    const uint32_t b1 = resource(0x11), b2 = resource(0x22), b3 = resource(0x33), n0 = resource_node_at_4(0x44);
    // Id 0 is looked up like any other: this resource makes it match in bucket 1, whereas in the
    // other three buckets it finds nothing.
    const uint32_t zero1 = resource(0);
    register_node(b1, 1);
    register_node(zero1, 1);
    register_node(b2, 2);
    register_node(b3, 3);
    register_node(n0, 0);
    // Type 5 names all four; type 6 names only bucket 1, with id 0 (searched).
    const uint32_t rec = emitter(1, 2, {5, 0x11, 0x22, 0x33, 0x44, 6, 0, 0, 0, 0});
    const uint32_t e = run(0x000F4800, rec, 0x77);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(fakes_->sizes, (std::vector<uint32_t>{1488}));
    EXPECT_EQ(construct_->calls.at(0).ecx, e);
    // One row per type, in setter order. Type 6 still calls all four setters, and three of them
    // get 0.
    const uint32_t want[2][4] = {{b1, b2, b3, n0 - 4}, {zero1, 0, 0, 0}};
    for (uint32_t t = 0; t < 4; t++) {
        EXPECT_EQ(setter_args(t), (std::vector<std::vector<uint32_t>>{{5, want[0][t]}, {6, want[1][t]}})) << t;
        EXPECT_EQ(rd32(kTypeTables[t].table + 4 * 5), want[0][t]);
    }
    std::vector<MarkedFake> all;
    for (auto& f : setters_) all.push_back({f.get()});
    // The setters run entry by entry: all four for type 5, then all four for type 6.
    EXPECT_EQ(call_order(all), (std::vector<uint32_t>{0xD4000, 0xD4020, 0xD4040, 0xD4060, 0xD4000, 0xD4020,
                                                      0xD4040, 0xD4060}));
    EXPECT_EQ(rd32(e + 20), 0x77u);
    EXPECT_EQ(rd32(e + 24), rec + 8);
    EXPECT_EQ(rd32(e + 0x114), 0x51E5u) << "the emitter keeps its role";
    ASSERT_EQ(sound_->calls.size(), 1u);
    EXPECT_EQ(sound_->calls[0].arg(0), e);
    EXPECT_LT(construct_->calls[0].seq, sound_->calls[0].seq);
    // An emitter is not put in place in the world, so none of these placement calls may happen.
    EXPECT_EQ(fakes_->position.calls.size() + fakes_->orientation.calls.size() + fakes_->anchor_a.calls.size(), 0u);
}

TEST_F(EmitterPlacement, TableFlagAndCountEdges) {
    register_node(resource(0x11), 1);
    // The flag governs both steps: without it neither setters nor sound holder are called, even
    // with a count of 1. With it the sound holder is set up even when there are no entries.
    struct Case {
        uint32_t tables, count;
        size_t setters, sounds;
    } cases[] = {
        {0, 1, 0, 0},           // no tables: entries ignored, no sound holder
        {1, 0, 0, 1},           // tables without entries
        {1, 0xFFFFFFFF, 0, 1},  // a count of all ones is none
        {1, 1, 4, 1},           // type 27: looked up, refused by the setters
    };
    for (const Case& c : cases) {
        // The fakes keep their calls, so both lists are cleared to let each case count from 0.
        // After the loop they hold the last case alone, which the check of type 27 relies on.
        for (auto& f : setters_) f->calls.clear();
        sound_->calls.clear();
        for (const TypeTable& t : kTypeTables) wr32(t.table + 4 * 26, 0xEEEE);
        EXPECT_NE(run(0x000F4800, emitter(c.tables, c.count, {27, 0x11, 0, 0, 0})), 0u);
        EXPECT_EQ(setter_calls(), c.setters) << c.tables << " " << c.count;
        EXPECT_EQ(sound_->calls.size(), c.sounds) << c.tables << " " << c.count;
        for (const TypeTable& t : kTypeTables) EXPECT_EQ(rd32(t.table + 4 * 26), 0xEEEEu);
    }
    EXPECT_EQ(setter_args(0).at(0), (std::vector<uint32_t>{27, rd32(registry() + 4)}));
}

class SpawnerPlacement : public SpawnPlacement {
protected:
    void SetUp() override {
        SpawnPlacement::SetUp();
        construct_ = &fakes_->constructor(0x00092EE0);
        store_ = std::make_unique<FakeFn>(0x00092AC0, 4);
    }
    FakeFn* construct_ = nullptr;
    std::unique_ptr<FakeFn> store_;
};

// The record's words are position, orientation, three zeros, the word to store and two ids. The
// first id is sought in bucket 1 and the second in bucket 0, which is why the second link is
// stored less 4.
TEST_F(SpawnerPlacement, LinksRoleAndStoredWord) {
    const uint32_t source = resource(0x61), node = resource_node_at_4(0x62);
    register_node(source, 1);
    register_node(node, 0);
    const uint32_t rec = placement(19, "sp", {0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000,
                                              0, 0, 0, 0x4B0, 0x61, 0x62});
    // A kind unlike the record's 19 is left in EBX, so a role taken from the register would show
    // at 0x114. The register must also come back unchanged.
    g_ebx = 0x0EB0;  // the handler's kind: the spawner uses the record's
    const uint32_t s = run(0x000F4BA0, rec);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(g_ebx, 0x0EB0u);
    EXPECT_EQ(rd32(s + 0x4A4), source);
    EXPECT_EQ(rd32(s + 0x4A8), node - 4);
    EXPECT_EQ(rd32(s + 0x114), 19u);
    ASSERT_EQ(store_->calls.size(), 1u);
    EXPECT_EQ(store_->calls[0].ecx, s);
    EXPECT_EQ(store_->calls[0].arg(0), 0x4B0u);
    EXPECT_LT(fakes_->anchor_b.calls.at(0).seq, store_->calls[0].seq) << "after the slots";
    // Ids that match nothing store 0.
    const uint32_t t = run(0x000F4BA0, placement(19, "sp", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x99, 0x98}));
    EXPECT_EQ(rd32(t + 0x4A4), 0u);
    EXPECT_EQ(rd32(t + 0x4A8), 0u);
}

class PathActorPlacement : public SpawnPlacement {
protected:
    void SetUp() override {
        SpawnPlacement::SetUp();
        // The game object's constructor leaves words the actor set-up changes.
        object_ = std::make_unique<FakeFn>(0x00097620, 0);
        // The words are chosen so the set-up's changes can be seen: 0x1 becomes 0x40003 (0x40002
        // added), 0x81FFF becomes 0x1FFF (0x80000 removed), and 5 becomes 0.
        object_->body([](const FakeCall& c) {
            wr32(c.ecx, 0x1111);
            wr32(c.ecx + 0x124, 0x1);
            wr32(c.ecx + 0x110, 0x81FFF);
            wr32(c.ecx + 0x16C, 5);
        });
        tracker_ = std::make_unique<FakeFn>(0x000BF8E0, 0);
        // The tracker sits at +0x130 in the actor, so this writes over the actor's first word. The
        // final vtable is right only if the factory stores it after this constructor.
        tracker_->body([](const FakeCall& c) { wr32(c.ecx - 0x130, 0x2222); });
        // The actor gets its real vtable at 0x174830, so the fakes' four entries are copied there.
        // Virtual calls through it then reach the same fakes as for the other objects.
        for (uint32_t s : {0x28u, 0x2Cu, 0x64u, 0x68u}) wr32(0x174830 + s, rd32(fakes_->vtable() + s));
        for (uint32_t k = 0; k < 6; k++) {
            nodes_.push_back(resource_node_at_4(0x81 + k));
            register_node(nodes_.back(), 0);
        }
    }
    // The count is the tenth word and the ids follow it. 0x99 is never registered, so the second
    // id finds nothing, and six ids are present whatever n says.
    uint32_t path(uint32_t n) {
        return placement(21, "pa", {0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000, 0, 0, 0,
                                    n, 0x81, 0x99, 0x83, 0x84, 0x85, 0x86});
    }
    std::unique_ptr<FakeFn> object_, tracker_;
    std::vector<uint32_t> nodes_;
};

// With a count of 3 the fourth field stays 0 even though the record has a valid 0x84 after the
// third id. The second is 0 for another reason, its id has no match, and it keeps its place
// without moving the third up.
TEST_F(PathActorPlacement, BuiltInPlaceWithItsIds) {
    const uint32_t rec = path(3);
    const uint32_t a = run(0x000F4DD0, rec, 0x0AC7);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(fakes_->sizes, (std::vector<uint32_t>{384}));
    ASSERT_EQ(object_->calls.size(), 1u);
    EXPECT_EQ(object_->calls[0].ecx, a);
    ASSERT_EQ(tracker_->calls.size(), 1u);
    EXPECT_EQ(tracker_->calls[0].ecx, a + 0x130);
    EXPECT_EQ(rd32(a), 0x174830u) << "the vtable written again";
    EXPECT_EQ(rd32(a + 0x124), 0x40003u);
    EXPECT_EQ(rd32(a + 0x110), 0x1FFFu);
    EXPECT_EQ(rd32(a + 0x16C), 0u);
    EXPECT_EQ(rd32(a + 0x170), nodes_[0] - 4);
    EXPECT_EQ(rd32(a + 0x174), 0u) << "an id that matches nothing";
    EXPECT_EQ(rd32(a + 0x178), nodes_[2] - 4);
    EXPECT_EQ(rd32(a + 0x17C), 0u);
    EXPECT_EQ(rd32(a + 20), 0x0AC7u);
    EXPECT_EQ(rd32(a + 24), rec + 8);
    EXPECT_EQ(rd32(a + 0x114), 21u);
    EXPECT_EQ(PlacementFakes::vector_of(fakes_->position.calls.at(0)),
              (std::vector<uint32_t>{0x3F800000, 0x40000000, 0x40400000}));
    EXPECT_EQ(PlacementFakes::vector_of(fakes_->orientation.calls.at(0)),
              (std::vector<uint32_t>{0x40800000, 0x40A00000, 0x40C00000}));
    EXPECT_EQ(fakes_->anchor_a.calls.at(0).arg(0), a + 0xF0);
    EXPECT_EQ(fakes_->anchor_b.calls.at(0).arg(0), a + 0xE0);
}

TEST_F(PathActorPlacement, AtMostFourIdsAndOneReport) {
    // Runs in a child process and writes its findings to standard error, where the matcher reads
    // them. The actor is 0x180 bytes and its ids start at 0x170, so a fifth id would land in the
    // next block. Two builds from one record must give one report, so the log is searched for the
    // line a second time. The count sits at rec + 12 + 36, after nine words, and must still be 6.
    EXPECT_EXIT(
        {
            // The death test holds standard error: the reports' copy is read.
            mk_dbg_tee = std::tmpfile();
            const uint32_t rec = path(6);
            const uint32_t a = run(0x000F4DD0, rec);
            // The words after the block (the next allocation's) untouched.
            const bool beyond = rd32(a + 0x180) == 0 && rd32(a + 0x184) == 0;
            const uint32_t b = run(0x000F4DD0, rec);
            std::string log;
            std::fflush(mk_dbg_tee);
            std::rewind(mk_dbg_tee);
            for (int ch; (ch = std::fgetc(mk_dbg_tee)) != EOF;) log += static_cast<char>(ch);
            const std::string line = "[PLACE] path actor with 6 ids, 4 kept\n";
            const size_t at = log.find(line);
            const bool once = at != std::string::npos && log.find(line, at + 1) == std::string::npos;
            // The four kept and the record's count unchanged.
            const bool kept = rd32(a + 0x17C) == nodes_[3] - 4 && rd32(b + 0x17C) == nodes_[3] - 4;
            const bool count = rd32(rec + 12 + 36) == 6;
            fprintf(stderr, "once=%d kept=%d beyond=%d count=%d\n", once, kept, beyond, count);
            std::exit(once && kept && beyond && count ? 0 : 1);
        },
        testing::ExitedWithCode(0), "once=1 kept=1 beyond=1 count=1");
}

class MatrixInstance : public SpawnPlacement {
protected:
    void SetUp() override {
        SpawnPlacement::SetUp();
        translate_ = std::make_unique<FakeFn>(0x0001FF40, 12);
        // The call is already recorded when the body runs, so a size of 1 means the first
        // translation. The matrix has to be examined at this moment, because by the end of the
        // factory its contents no longer show how it began.
        translate_->body([this](const FakeCall& c) {
            if (translate_->calls.size() == 1) identity_at_first_ = identity(c.ecx);
        });
        rotate_ = std::make_unique<FakeFn>(0x00025800, 12);
        add_ = std::make_unique<FakeFn>(0x0008DF90, 0);
        add_->args(7).returns_eax(0xADD);
    }
    // In 16 consecutive floats the diagonal falls on indices 0, 5, 10 and 15, the multiples of 5.
    static bool identity(uint32_t m) {
        for (uint32_t i = 0; i < 16; i++)
            if (rdf(m + 4 * i) != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
        return true;
    }
    // p: the word not read, key, k, the seventh word, y, translation,
    // angles, 12 bytes not read, the three ids.
    uint32_t matrix(int32_t k, uint32_t id2, uint32_t id3, uint32_t id0) {
        const uint32_t p = heap(80);
        const uint32_t w[] = {0xFFFF,     0x4E11,     static_cast<uint32_t>(k), 0x7777,     0x41200000, 0x3F800000,
                              0x40000000, 0x40400000, 0x3E800000,               0x3F000000, 0x3F400000, 0,
                              0,          0,          id2,                      id3,        id0};
        for (uint32_t i = 0; i < 17; i++) wr32(p + 4 * i, w[i]);
        return p;
    }
    // Takes one argument, not two: the key is inside the block itself, as its second word.
    uint32_t run_matrix(uint32_t p) {
        return GuestCall(0x000F4FA0).ecx(record()).args({p}).pops(4).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> translate_, rotate_, add_;
    bool identity_at_first_ = false;
};

TEST_F(MatrixInstance, TransformsAndAddsTheInstance) {
    const float c = 0.3f;  // an odd step: the constant is read where used
    ImagePlanter().f32(0x184348, c);
    const uint32_t r2 = resource(0x22), r3 = resource(0x33), n0 = resource_node_at_4(0x44);
    register_node(r2, 2);
    register_node(r3, 3);
    register_node(n0, 0);
    // The angle is (k + 1) times the planted constant, worked out in double and rounded to float
    // once. So -1 gives no turn and 6 gives 7 * 0.3. INT32_MAX + 1 wraps to -2147483648, which
    // makes the angle negative.
    struct Case {
        int32_t k;
        float angle;
    } cases[] = {
        {-1, 0.0f},
        {0, c},
        {6, static_cast<float>(7.0 * static_cast<double>(c))},
        {INT32_MAX, static_cast<float>(-2147483648.0 * static_cast<double>(c))},  // k + 1 wraps
    };
    for (const Case& cs : cases) {
        translate_->calls.clear();
        rotate_->calls.clear();
        add_->calls.clear();
        // Cleared with the calls, so a case cannot pass on the identity seen in the one before.
        identity_at_first_ = false;
        const uint32_t p = matrix(cs.k, 0x22, 0x33, 0x44);
        EXPECT_EQ(run_matrix(p), 0xADDu);
        ASSERT_EQ(translate_->calls.size(), 2u);
        ASSERT_EQ(rotate_->calls.size(), 2u);
        const uint32_t m = translate_->calls[0].ecx;
        EXPECT_TRUE(identity_at_first_) << "M starts as the identity";
        for (auto* f : {translate_.get(), rotate_.get()})
            for (auto& call : f->calls) EXPECT_EQ(call.ecx, m);
        // The first translation moves along y alone, by the block's fifth word (10.0), and the
        // step rotation then turns about the third axis alone.
        EXPECT_EQ(translate_->calls[0].args, (std::vector<uint32_t>{0, 0x41200000, 0}));
        EXPECT_EQ(rotate_->calls[0].args, (std::vector<uint32_t>{0, 0, vavodo_bits(cs.angle)})) << cs.k;
        EXPECT_EQ(rotate_->calls[1].args, (std::vector<uint32_t>{0x3E800000, 0x3F000000, 0x3F400000}));
        EXPECT_EQ(translate_->calls[1].args, (std::vector<uint32_t>{0x3F800000, 0x40000000, 0x40400000}));
        // The order matters because matrix steps do not commute: the y offset, the step turn, the
        // block's own angles and last its translation.
        EXPECT_TRUE(translate_->calls[0].seq < rotate_->calls[0].seq && rotate_->calls[1].seq < translate_->calls[1].seq);
        ASSERT_EQ(add_->calls.size(), 1u);
        // The block lists the bucket 2 id before the bucket 3 id, but the call takes them the
        // other way round, r3 and then r2. n0 is passed without the 4 taken off, unlike the links
        // of the other factories.
        EXPECT_EQ(add_->calls[0].args,
                  (std::vector<uint32_t>{0x4E11, m, r3, r2, n0, static_cast<uint32_t>(cs.k), 0x7777}))
            << "the bucket-0 node itself";
    }
}

// Bucket 2 holds a node with another id, so the 0 there comes from comparing ids and not from an
// empty bucket. The instance is still added, and the answer is that of the add call.
TEST_F(MatrixInstance, LookupsThatMatchNothingPassZero) {
    register_node(resource(0x22), 2);
    EXPECT_EQ(run_matrix(matrix(0, 0x98, 0x97, 0x96)), 0xADDu);
    ASSERT_EQ(add_->calls.size(), 1u);
    EXPECT_EQ(add_->calls[0].arg(2), 0u);
    EXPECT_EQ(add_->calls[0].arg(3), 0u);
    EXPECT_EQ(add_->calls[0].arg(4), 0u);
}

}  // namespace
