// The weapon factory on the level bench: its eighteen resource links, the
// words that depend on the record, identity and slots, and the two entries
// inside it that nothing reaches.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "guest/core/level_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Fixture that runs the factory at 0x000F3AC0 against a guest record built by record_of(), with
// the weapon's constructor and its two setters replaced by fakes. The constructor fake plants
// known values in the new block, the factory writes its links and words over them, and a test then
// reads the block through the address run() returns. Fakes keep their call lists across runs
// within one test.
class WeaponPlacement : public LevelBench {
protected:
    // The base set-up comes first, and fakes_ must exist before its constructor() is called, since
    // construct_ is a plain pointer to what that returns.
    void SetUp() override {
        LevelBench::SetUp();
        fakes_ = std::make_unique<PlacementFakes>([this](uint32_t n) { return heap(n); });
        // The fake reads flags_ at call time, so a test can change it between runs. The words from
        // 0x57C up to 0x5C4 are the eighteen link slots: filled with 0xEEEEEEEE, a slot the
        // factory skipped can be told from one where it stored 0. The word at 0x5D8 holds its own
        // offset as a marker for "left alone".
        construct_ = &fakes_->constructor(0x0008FD80, 0, [this](const FakeCall& c) {
            wr32(c.ecx + 0x5D8, 0x5D8);
            wr32(c.ecx + 0x5EC, flags_);
            for (uint32_t o = 0x57C; o < 0x5C4; o += 4) wr32(c.ecx + o, 0xEEEEEEEE);
        });
        // The weapon's setters store (value, index) as the weapon does.
        auto store_at = [](uint32_t base) {
            return [base](const FakeCall& c) {
                // The bound keeps each table to four slots: index 4 on base 0x5A4 would land on
                // 0x5B4, the first slot of the other table.
                if (c.arg(1) <= 3) wr32(c.ecx + base + 4 * c.arg(1), c.arg(0));
            };
        };
        first_set_ = std::make_unique<FakeFn>(0x000909F0, 8);
        first_set_->body(store_at(0x5A4));
        second_set_ = std::make_unique<FakeFn>(0x00090A10, 8);
        second_set_->body(store_at(0x5B4));
    }

    // The 27 body words: position, orientation, the id fields, the flag
    // source and the two words.
    struct Body {
        uint32_t main = 0x101, second = 0x102, in2 = 0x201, in3 = 0x301;
        uint32_t first0[3] = {0x401, 0x402, 0x403};
        uint32_t more1[3] = {0x103, 0x104, 0x105};
        uint32_t pass_a[4] = {0x411, 0x412, 0x413, 0x414}, pass_b[4] = {0x421, 0x422, 0x423, 0x424};
        uint32_t flag_source = 9, word = 0x2F8F, second_word = 0x77;
    };
    // Lays out a guest record of 12 + 27 * 4 = 120 bytes. The first six body words are the floats
    // 1.0 to 6.0, and the order of the pushes is the record's layout, so a field moved here shifts
    // what the factory reads.
    uint32_t record_of(uint32_t kind, const Body& b) {
        std::vector<uint32_t> w = {0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000,
                                   b.main,     b.second,   b.in2,      b.in3};
        for (uint32_t id : b.first0) w.push_back(id);
        for (uint32_t id : b.more1) w.push_back(id);
        // The two id groups alternate in the record (0x411, 0x421, 0x412, 0x422, ...), although
        // the factory makes the four calls of one setter before those of the other.
        for (uint32_t k = 0; k < 4; k++) w.push_back(b.pass_a[k]), w.push_back(b.pass_b[k]);
        w.insert(w.end(), {b.flag_source, b.word, b.second_word});
        // Kind, a 4-byte name block ("gun"), then the body.
        const uint32_t r = heap(12 + 4 * static_cast<uint32_t>(w.size()));
        wr32(r, kind);
        wr32(r + 4, 4);
        wr32(r + 8, 0x006E7567);
        // The body starts after the two header words and the 4 name bytes, so b.main, word 6,
        // lands at 12 + 24 = 36.
        for (size_t i = 0; i < w.size(); i++) wr32(r + 12 + 4 * static_cast<uint32_t>(i), w[i]);
        return r;
    }
    // Returns the weapon's address, or 0 when no block was given. The default kind argument
    // differs from the kinds the tests put in the record, so a mix-up of the two shows.
    uint32_t run(uint32_t rec, uint32_t kind_argument = 0x99, uint32_t key = 0x4321) {
        return GuestCall(0x000F3AC0).ecx(record()).args({rec, key, kind_argument}).pops(12).result(Result::Eax).run().eax;
    }

    std::unique_ptr<PlacementFakes> fakes_;
    // Not owned; valid while fakes_ lives.
    FakeFn* construct_ = nullptr;
    std::unique_ptr<FakeFn> first_set_, second_set_;
    uint32_t flags_ = 0xFF;
};

TEST_F(WeaponPlacement, EighteenLinksWithHitsAndMisses) {
    // Every id registered except 0x105, 0x402, 0x413 and 0x423; a decoy in
    // each bucket under an id no field names.
    struct Res {
        uint32_t id, bucket, node;
    };
    std::vector<Res> res;
    for (uint32_t id : {0x101u, 0x102u, 0x103u, 0x104u, 0x999u}) res.push_back({id, 1, resource(id)});
    res.push_back({0x201, 2, resource(0x201)});
    res.push_back({0x301, 3, resource(0x301)});
    for (uint32_t id : {0x401u, 0x403u, 0x411u, 0x412u, 0x414u, 0x421u, 0x422u, 0x424u, 0x998u})
        res.push_back({id, 0, resource_node_at_4(id)});
    for (const Res& r : res) register_node(r.node, r.bucket);
    auto node = [&](uint32_t id) {
        for (const Res& r : res)
            if (r.id == id) return r.node;
        // An unregistered id gives 0, which is also what the factory must store for a miss.
        return 0u;
    };
    // Bucket-0 links point 4 bytes before the node. A miss has to stay 0 and not become 0 - 4 =
    // 0xFFFFFFFC.
    auto of0 = [&](uint32_t id) { return node(id) ? node(id) - 4 : 0u; };

    const uint32_t w = run(record_of(4, Body{}));
    ASSERT_NE(w, 0u);
    EXPECT_EQ(rd32(w + 0x584), node(0x101));
    EXPECT_EQ(rd32(w + 0x594), node(0x102));
    EXPECT_EQ(rd32(w + 0x580), node(0x201));
    EXPECT_EQ(rd32(w + 0x57C), node(0x301));
    EXPECT_EQ(rd32(w + 0x598), of0(0x401));
    EXPECT_EQ(rd32(w + 0x59C), 0u) << "a miss stores 0";
    EXPECT_EQ(rd32(w + 0x5A0), of0(0x403));
    EXPECT_EQ(rd32(w + 0x588), node(0x103));
    EXPECT_EQ(rd32(w + 0x58C), node(0x104));
    EXPECT_EQ(rd32(w + 0x590), 0u);
    const uint32_t want_a[] = {of0(0x411), of0(0x412), 0, of0(0x414)};
    const uint32_t want_b[] = {of0(0x421), of0(0x422), 0, of0(0x424)};
    // The counts are asserted because the loop below indexes up to calls[3].
    ASSERT_EQ(first_set_->calls.size(), 4u);
    ASSERT_EQ(second_set_->calls.size(), 4u);
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(first_set_->calls[k].ecx, w);
        EXPECT_EQ(first_set_->calls[k].args, (std::vector<uint32_t>{want_a[k], k}));
        EXPECT_EQ(second_set_->calls[k].args, (std::vector<uint32_t>{want_b[k], k}));
        EXPECT_LT(first_set_->calls[3].seq, second_set_->calls[k].seq) << "the +0x5A4 passes first";
    }
    EXPECT_EQ(rd32(w + 0x5A4), node(0x411) - 4) << "a bucket-0 node at A stores A - 4";

    // Optional ids of 0 store 0; the first and the bucket-0 one at +40 are
    // searched even for 0, and so are the eight passes.
    const uint32_t zero1 = resource(0), zero0 = resource_node_at_4(0);
    // With id 0 present in buckets 1 and 0, a search for 0 there would hit, so a 0 stored from
    // those buckets shows the lookup was skipped.
    register_node(zero1, 1);
    register_node(zero0, 0);
    Body zeros;
    zeros.main = zeros.second = zeros.in2 = zeros.in3 = 0;
    for (uint32_t k = 0; k < 3; k++) zeros.first0[k] = zeros.more1[k] = 0;
    for (uint32_t k = 0; k < 4; k++) zeros.pass_a[k] = zeros.pass_b[k] = 0;
    const uint32_t z = run(record_of(4, zeros));
    EXPECT_EQ(rd32(z + 0x584), zero1);
    EXPECT_EQ(rd32(z + 0x598), zero0 - 4);
    for (uint32_t o : {0x594u, 0x580u, 0x57Cu, 0x59Cu, 0x5A0u, 0x588u, 0x58Cu, 0x590u})
        EXPECT_EQ(rd32(z + o), 0u) << std::hex << o;
    // The lists now hold both runs; back() is the last pass of the second one.
    EXPECT_EQ(first_set_->calls.back().arg(0), zero0 - 4);
    EXPECT_EQ(second_set_->calls.back().arg(0), zero0 - 4);
}

TEST_F(WeaponPlacement, SecondWordAndDiffersBit) {
    // A want_5d8 of 0x5D8 means the constructor's marker survived. The flag is bit 0x20, set when
    // flag_source and second_word differ: 0xFF becomes 0xDF when both are 0x77, and 0xC0 becomes
    // 0xE0 for 9 against 0xFFFFFFFF.
    struct Case {
        uint32_t second, second_word, flag_source, flags_before;
        uint32_t want_5d8, want_flags;
    } cases[] = {
        {0x102, 0x77, 9, 0xFF, 0x77, 0xFF},        // named, a word, differing
        {0, 0x77, 0x77, 0xFF, 0x5D8, 0xDF},        // unnamed: kept; equal clears the bit
        {0x102, 0xFFFFFFFF, 9, 0xC0, 0x5D8, 0xE0},  // no word: kept; differing sets the bit
    };
    register_node(resource(0x102), 1);
    for (const Case& c : cases) {
        Body b;
        b.second = c.second;
        b.second_word = c.second_word;
        b.flag_source = c.flag_source;
        flags_ = c.flags_before;
        const uint32_t w = run(record_of(4, b));
        EXPECT_EQ(rd32(w + 0x5D8), c.want_5d8) << std::hex << c.second << " " << c.second_word;
        EXPECT_EQ(rd32(w + 0x5EC), c.want_flags) << std::hex << c.flag_source;
        EXPECT_EQ(rd32(w + 0x2F8), 0x2F8Fu);
        if (!c.second) {
            EXPECT_EQ(rd32(w + 0x594), 0u);
        }
    }
}

TEST_F(WeaponPlacement, IdentityAndSlots) {
    const uint32_t rec = record_of(12, Body{});
    const uint32_t w = run(rec, 0x55, 0xBEEF);
    ASSERT_EQ(construct_->calls.size(), 1u);
    EXPECT_EQ(construct_->calls[0].ecx, w);
    // One request of 1536 (0x600) bytes, enough for the flags word at 0x5EC.
    EXPECT_EQ(fakes_->sizes, (std::vector<uint32_t>{1536}));
    EXPECT_EQ(rd32(w + 20), 0xBEEFu);
    // The weapon keeps a pointer to the name text inside the record, not a copy, so the record
    // must outlive it.
    EXPECT_EQ(rd32(w + 24), rec + 8);
    EXPECT_EQ(rd32(w + 0x114), 12u) << "the record's kind, not the argument";
    fakes_->expect_placed(w);
}

TEST_F(WeaponPlacement, NoPoolMemoryReturnsZeroAndWritesNothing) {
    // Nothing written through the null block: guest page 0 traps.
    fakes_->fail_from = 0;
    EXPECT_EQ(run(record_of(4, Body{})), 0u);
    EXPECT_TRUE(construct_->calls.empty());
    EXPECT_TRUE(first_set_->calls.empty());
    EXPECT_TRUE(fakes_->position.calls.empty());
}

TEST_F(WeaponPlacement, EntriesInsideTheLookupLoopsAreTraps) {
    expect_unreached({0x000F4190, 0x000F41E8});
}

}  // namespace
