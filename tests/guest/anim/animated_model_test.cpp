// The animated model object: construction, initialisation, part lists,
// colour smoothing, draw submission and the current-animation queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/page_zero.h"

using namespace vavodo_test;
namespace m = anim::model;

namespace VAVODO_TEST_FILE {

const uint32_t kOne = 0x3F800000;
// Four bytes of the 0xCD that a test fills a block with; a field that still reads this was not
// written by the call.
const uint32_t kGarbage = 0xCDCDCDCD;

// Adds fakes of the two allocators to the shared guest fixture, so a test can see the sizes asked
// for, in order, and refuse chosen requests.
class AnimatedModel : public GuestCodeTest {
protected:
    // The pool: every request answered from the test heap but the ones
    // numbered in `fail` (0 = the first call of that allocator).
    struct Pool {
        FakeFn plain{0x000E6B50, 0};
        FakeFn aligned{0x000E6BD0, 0};
        // One entry per request in call order. A refused plain request is kept as 0, so an index
        // here is also the index of the call.
        std::vector<uint32_t> plain_blocks, aligned_blocks;
    };
    // The bodies hold the pool by reference, so it must live as long as its fakes can be called,
    // while fail is copied. Only the plain allocator can be told to refuse.
    void serve(Pool& pool, std::vector<size_t> fail = {}) {
        pool.plain.args(1).body([this, &pool, fail](const FakeCall& c) {
            // The call being answered is already in the list, so its own index is the size less
            // one.
            const size_t k = pool.plain.calls.size() - 1;
            const bool refused = std::find(fail.begin(), fail.end(), k) != fail.end();
            // The 16 spare bytes turn a request for 0 bytes, which a model without parts makes,
            // into one for a real block, so that it does not look like a refusal.
            g_eax = refused ? 0 : heap(c.arg(0) + 16);
            pool.plain_blocks.push_back(g_eax);
        });
        pool.aligned.args(2).body([this, &pool](const FakeCall& c) {
            g_eax = heap(c.arg(0) + 16, c.arg(1));
            pool.aligned_blocks.push_back(g_eax);
        });
    }
};

// ---- construction ----------------------------------------------------------

TEST_F(AnimatedModel, ConstructionFillsAFreshBlockAndPublishesOnce) {
    ModelBench bench(heap(0x4000), 0x4000);
    AnimationSetPlan plan;
    plan.parts = 3;
    bench.build_set(plan);
    // The two floats multiply to 0.75, the angle the rotate fake must receive. Both bytes start at
    // 1 and must read 0 after the constructions.
    ImagePlanter().u8(0x0018D508, 1).f32(0x0020320C, 1.5f).f32(0x00170860, 0.5f).u8(0x0018D2BD, 1);
    Pool pool;
    serve(pool);
    FakeFn publish_word(0x000E4E00, 0), publish_slider(0x000E4DC0, 0), rotate(0x0002B680, 4);
    publish_word.args(2);
    publish_slider.args(5);
    uint32_t matrix_before[16] = {};
    uint32_t record_handler = 0, record_state = 0;
    // The exception record at the head of the fs chain is gone again when the constructor returns,
    // so its handler (+4) and state (+8) have to be read from inside a call it makes. The matrix
    // is copied here too, as it stands before the turn.
    rotate.body([&](const FakeCall& c) {
        for (uint32_t e = 0; e < 16; e++) matrix_before[e] = rd32(c.ecx + 4 * e);
        const uint32_t record = rd32(g_fs_base);
        record_handler = rd32(record + 4);
        record_state = rd32(record + 8);
    });
    const uint32_t head = rd32(g_fs_base);
    const uint32_t node = heap(anim::node::kBytes);
    const uint32_t objects = heap(0x40);

    // Two constructions on separate blocks: both must fill their block alike, while the publishing
    // calls may come from one of them alone.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        const uint32_t block = heap(m::kBytes);
        // Filling with 0xCD first makes a field that reads 0 afterwards proof of a store, not of a
        // block that was zero to begin with.
        vavodo_fill(block, 0xCD, m::kBytes);
        GuestCallResult r = GuestCall(0x0002B9A0)
                                .ecx(block)
                                .args({node, bench.set_block(), bench.mesh_block(), objects + 4, 0, objects + 0x24})
                                .pops(24)
                                .result(Result::Eax)
                                .run();
        EXPECT_EQ(r.eax, block);
        EXPECT_EQ(rd32(g_fs_base), head);
        EXPECT_EQ(rd32(block + m::kVtable), m::kVtableAddress);
        // The draw objects are handed over 4 bytes past the address that gets stored: objects + 4
        // becomes objects, and objects + 0x24 becomes objects + 0x20. A null argument has to stay
        // null and not turn into -4.
        EXPECT_EQ(rd32(block + m::kDrawObject0), objects);
        EXPECT_EQ(rd32(block + m::kDrawObject1), 0u);
        EXPECT_EQ(rd32(block + m::kDrawObject2), objects + 0x20);
        EXPECT_EQ(rd32(block + m::kNode), node);
        EXPECT_EQ(rd32(block + m::kSet), bench.own().set);
        EXPECT_EQ(rd32(block + m::kSkinMesh), bench.skin_mesh());
        EXPECT_EQ(rd32(block + m::kMode), 0u);
        EXPECT_EQ(rd32(block + m::kUnitWord), kOne);
        EXPECT_EQ(rd32(block + m::kOpacity), kOne);
        EXPECT_EQ(rd32(block + m::kRate), kOne);
        EXPECT_EQ(rd32(block + m::kRootScale), kOne);
        // w is 1 in both vectors; x, y and z are 0 in the root motion and 0.5 (0x3F000000) in the
        // colour.
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(rd32(block + m::kRootMotion + 4 * i), i == 3 ? kOne : 0u);
            EXPECT_EQ(rd32(block + m::kColour + 4 * i), i == 3 ? kOne : 0x3F000000u);
        }
        // The bounds start inside out, the minimum at the largest float and the maximum at its
        // negative, so the first ordinary point merged in would replace both.
        EXPECT_EQ(rd32(block + m::kBoundsMin), m::kFltMax);
        EXPECT_EQ(rd32(block + m::kBoundsMax + 8), m::kNegFltMax);
        EXPECT_EQ(rd32(block + m::kBoundsMax + 12), kOne);
        for (uint32_t w = 0; w < anim::layer::kWords; w++) {
            EXPECT_EQ(rd32(block + m::kLayerA + 4 * w), 0u);
            EXPECT_EQ(rd32(block + m::kLayerB + 4 * w), 0u);
        }
        EXPECT_EQ(rd32(block + m::kEvents), 0u);
        EXPECT_EQ(rd8(block + anim::overlay::kActive), 0u);
        EXPECT_EQ(rd32(block + m::kPointLightCount), 0u);
        EXPECT_EQ(rd8(block + m::kContactA), 0u);
        EXPECT_EQ(rd32(block + m::kContactB + 4), 0u);
        EXPECT_EQ(rd32(block + m::kTextureHolder), 0u);
        EXPECT_EQ(rd8(block + m::kTextureSwitch), 0u);
        EXPECT_EQ(rd8(block + m::kHalfSize), 0u);
        EXPECT_EQ(rd32(block + m::kPalette), 0u);
        EXPECT_EQ(rd32(block + m::kSamplers), 0u);
        EXPECT_EQ(rd32(block + m::kPartCount), kGarbage);  // initialisation's field
        // One request per construction, for 64 * 4 = 256 bytes; the plan's 3 parts have no bearing
        // on the size.
        ASSERT_EQ(pool.plain.calls.size(), static_cast<size_t>(round + 1));
        EXPECT_EQ(pool.plain.calls.back().arg(0), 64u * 4);
        EXPECT_EQ(rd32(block + m::kPartBuffer), pool.plain_blocks.back());
    }
    EXPECT_EQ(rd8(0x0018D508), 0u);
    EXPECT_EQ(rd8(0x0018D2BD), 0u);

    // Published by the first construction only, in order.
    const std::vector<uint32_t> order = call_order({&publish_word, &publish_slider});
    // Five word calls and three slider calls, mixed. Eight in all after two constructions is what
    // shows that the second one published nothing.
    const std::vector<uint32_t> want_order = {0x000E4E00, 0x000E4E00, 0x000E4E00, 0x000E4DC0,
                                              0x000E4DC0, 0x000E4E00, 0x000E4E00, 0x000E4DC0};
    EXPECT_EQ(order, want_order);
    const uint32_t words[5][2] = {{0x0017093C, 0x0018D2E0}, {0x00170920, 0x0018D2E1}, {0x00170904, 0x0018D2E2},
                                  {0x001708A8, 0x0018D2D8}, {0x0017087C, 0x00201180}};
    ASSERT_EQ(publish_word.calls.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(publish_word.calls[i].arg(0), words[i][0]);
        EXPECT_EQ(publish_word.calls[i].arg(1), words[i][1]);
    }
    // The last three arguments are floats as raw bits: 0, then 1.0 or 2.0, then 0.025.
    const uint32_t sliders[3][5] = {{0x001708EC, 0x0018D2D0, 0, kOne, 0x3CCCCCCD},
                                    {0x001708D0, 0x0018D2D4, 0, kOne, 0x3CCCCCCD},
                                    {0x00170864, 0x0018D2DC, 0, 0x40000000, 0x3CCCCCCD}};
    ASSERT_EQ(publish_slider.calls.size(), 3u);
    for (size_t i = 0; i < 3; i++)
        for (size_t k = 0; k < 5; k++) EXPECT_EQ(publish_slider.calls[i].arg(k), sliders[i][k]) << i << " " << k;

    // Every construction rebuilds the direction matrix: identity turned by
    // the planted angle product, inside the exception record.
    ASSERT_EQ(rotate.calls.size(), 2u);
    // Index 1 is the second construction. matrix_before was overwritten by that call as well, so
    // these checks all speak of the same turn.
    EXPECT_EQ(rotate.calls[1].ecx, 0x00201230u);
    EXPECT_EQ(rotate.calls[1].arg(0), vavodo_bits(0.75f));
    for (uint32_t e = 0; e < 16; e++) EXPECT_EQ(matrix_before[e], e % 5 == 0 ? kOne : 0u) << e;
    EXPECT_EQ(record_handler, 0x00107ED8u);
    EXPECT_EQ(record_state, 0u);
}

// The destructor stores the base vtable address over the derived one, so a virtual call made after
// it would reach the base methods.
TEST_F(AnimatedModel, BaseDestructorPutsTheBaseVtableBack) {
    const uint32_t block = heap(m::kBytes);
    wr32(block, m::kVtableAddress);
    GuestCall(0x0002B990).ecx(block).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(block), m::kBaseVtableAddress);
}

// The first two methods take their arguments off the stack themselves, 4 bytes each: 5 give 20 and
// 8 give 32. An empty body must still do so, or the caller's stack pointer would be off. The third
// takes no arguments and calls the marker once.
TEST_F(AnimatedModel, EmptyMethodsPopTheirArguments) {
    GuestCall(0x0002BC20).args({1, 2, 3, 4, 5}).pops(20).result(Result::None).run();
    GuestCall(0x0002BC30).args({1, 2, 3, 4, 5, 6, 7, 8}).pops(32).result(Result::None).run();
    FakeFn marker(0x000E6AC0, 0);
    GuestCall(0x00028020).ecx(heap(16)).pops(0).result(Result::None).run();
    EXPECT_EQ(marker.calls.size(), 1u);
}

// ---- initialisation --------------------------------------------------------

TEST_F(AnimatedModel, InitialisationAllocatesInOrderAndStopsAtAFailure) {
    // Plain requests come in a fixed order: 0 is layer A's array, 1 layer B's, 2 the sampler
    // table, 3 the overlay block. The aligned ones are the palette, asked for after layer B's
    // array, and the pose records. A refused 0, 1 or 3 ends the routine with al 0; a refused 2 is
    // stored as null and the work goes on to al 1.
    struct Case {
        const char* name;
        uint32_t parts;
        uint16_t poses;
        std::optional<std::vector<uint32_t>> look_at;  // part list 8
        bool no_set;
        std::vector<size_t> fail;  // plain allocations refused (0 = layer A's array)
        uint32_t al;
        size_t plain_calls, aligned_calls;
    } cases[] = {
        {"missing set", 3, 2, std::nullopt, true, {}, 0, 0, 0},
        {"layer A's array refused", 3, 2, std::nullopt, false, {0}, 0, 1, 0},
        {"layer B's array refused", 3, 2, std::nullopt, false, {1}, 0, 2, 0},
        {"overlay block refused", 3, 2, std::vector<uint32_t>{2}, false, {3}, 0, 4, 2},
        {"sampler table refused is not tested", 3, 2, std::vector<uint32_t>{2}, false, {2}, 1, 4, 2},
        {"no parts", 0, 2, std::nullopt, false, {}, 1, 4, 2},
        {"no pose records", 3, 0, std::nullopt, false, {}, 1, 4, 1},
        {"part list 8 empty", 3, 1, std::vector<uint32_t>{}, false, {}, 1, 4, 2},
        {"part list 8 present", 3, 1, std::vector<uint32_t>{2, 1}, false, {}, 1, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelBench bench(heap(0x4000), 0x4000);
        AnimationSetPlan plan;
        plan.parts = c.parts;
        plan.pose_records = c.poses;
        // An unset look_at leaves list 8 out of the set, while an empty vector gives a list with
        // count 0. Both must end with a null look-at pointer.
        if (c.look_at) plan.chunks[8] = *c.look_at;
        bench.build_set(plan);
        FakeFn slot(0, 0);
        const uint32_t vtable = heap(0x40);
        // The refresh slot is called once, and only on success, so a failed initialisation has to
        // return before it.
        FakeVtable(vtable).slot(m::kSlotRefresh, slot);
        const uint32_t model = heap(m::kBytes);
        vavodo_fill(model, 0xCD, m::kBytes);
        wr32(model + m::kVtable, vtable);
        wr32(model + m::kSet, c.no_set ? 0 : bench.own().set);
        Pool pool;
        serve(pool, c.fail);

        GuestCallResult r = GuestCall(0x00028030).ecx(model).pops(0).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.al);
        EXPECT_EQ(pool.plain.calls.size(), c.plain_calls);
        EXPECT_EQ(pool.aligned.calls.size(), c.aligned_calls);
        EXPECT_EQ(slot.calls.size(), c.al ? 1u : 0u);
        const uint32_t n = c.parts;
        // With 3 parts this is 24, 24, 24 and 16 bytes. The overlay block has a fixed size; with 0
        // parts the first three ask for 0 bytes and initialisation still succeeds.
        const uint32_t want_plain[4] = {8 * n, 8 * n, 8 * n, 16};
        for (size_t k = 0; k < pool.plain.calls.size(); k++) EXPECT_EQ(pool.plain.calls[k].arg(0), want_plain[k]) << k;
        if (pool.aligned.calls.size() >= 1) {
            // 64 bytes per part plus 64 more: 3 parts give 256, and 0 parts still give 64.
            EXPECT_EQ(pool.aligned.calls[0].arg(0), 64 * n + 64);
            EXPECT_EQ(pool.aligned.calls[0].arg(1), 128u);
            EXPECT_EQ(rd32(model + m::kPalette), pool.aligned_blocks[0]);
        } else {
            EXPECT_EQ(rd32(model + m::kPalette), kGarbage);
        }
        if (pool.aligned.calls.size() == 2) {
            // 128 bytes per pose record, so 2 records ask for 256. With no records the request is
            // left out and the field keeps its garbage.
            EXPECT_EQ(pool.aligned.calls[1].arg(0), 128u * c.poses);
            EXPECT_EQ(pool.aligned.calls[1].arg(1), 64u);
            EXPECT_EQ(rd32(model + m::kPoseRecords), pool.aligned_blocks[1]);
            EXPECT_EQ(rd32(pool.aligned_blocks[1] + 128u * c.poses - 4), 0u);
        } else {
            EXPECT_EQ(rd32(model + m::kPoseRecords), kGarbage);
        }
        // Each array written is the allocator's block, zeroed; fields after a
        // refusal keep the values they had.
        const uint32_t fields[3] = {m::kLayerAKeys, m::kLayerBKeys, anim::overlay::kKeys};
        // Plain request 2 is the sampler table, which has its own check further down, so the
        // overlay block's index is 3 and not 2.
        const size_t plain_index[3] = {0, 1, 3};
        const uint32_t sizes[3] = {8 * n, 8 * n, 16};
        for (size_t f = 0; f < 3; f++) {
            if (plain_index[f] < pool.plain_blocks.size()) {
                const uint32_t array = pool.plain_blocks[plain_index[f]];
                EXPECT_EQ(rd32(model + fields[f]), array) << f;
                // A refused array is null, and an array for 0 parts has no last word. Without this
                // test the read would land just below address 0 or 4 bytes before the block.
                if (array && sizes[f]) {
                    EXPECT_EQ(rd32(array + sizes[f] - 4), 0u) << f;
                }
            } else {
                EXPECT_EQ(rd32(model + fields[f]), kGarbage) << f;
            }
        }
        if (c.al) {
            EXPECT_EQ(rd32(model + m::kSamplers), pool.plain_blocks[2]);
            EXPECT_EQ(rd32(model + m::kPartCount), n);
            // The pointer goes to the list's first entry, past its count. An absent list and an
            // empty one both leave 0.
            EXPECT_EQ(rd32(model + m::kLookAtList),
                      c.look_at && !c.look_at->empty() ? bench.own().chunk(8) + anim::chunk::kData : 0u);
            EXPECT_EQ(rd32(model + m::kLookAtPoint + 12), kOne);
            EXPECT_EQ(rd32(model + m::kLookAtPoint), 0u);
            EXPECT_EQ(rd32(model + m::kLookAtPrevious + 12), kOne);
            EXPECT_EQ(rd8(model + m::kPlainSamplers), 0u);
            EXPECT_EQ(rd32(model + m::kPoseValid), 0u);
            EXPECT_EQ(rd8(model + anim::overlay::kActive), 0u);
            EXPECT_EQ(rd32(model + m::kColour), 0x3F000000u);
            EXPECT_EQ(rd32(model + m::kTextureWords + 4), 0u);
            EXPECT_EQ(rd8(model + m::kTextureSwitch), 0u);
            EXPECT_EQ(rd32(model + m::kBoundsMin + 4), m::kFltMax);
            EXPECT_EQ(rd32(model + m::kBoundsMax + 12), kOne);
            EXPECT_EQ(slot.calls[0].ecx, model);
        } else {
            // These three fields are set after the overlay request, the last one whose refusal
            // counts, so every failing case leaves them as they were.
            EXPECT_EQ(rd32(model + m::kPartCount), kGarbage);
            EXPECT_EQ(rd32(model + m::kLookAtList), kGarbage);
            EXPECT_EQ(rd32(model + m::kColour), kGarbage);
        }
    }
}

// ---- part lists, colour, draw submission ----------------------------------

TEST_F(AnimatedModel, PartListLookupReadsTheOwnSetOnly) {
    // List 5 exists in the override set alone and must come back as absent, which shows that the
    // lookup does not go on to that set.
    ModelBench bench(heap(0x4000), 0x4000);
    AnimationSetPlan own;
    own.chunks = {{4, {7, 9}}, {6, {}}};
    bench.build_set(own);
    AnimationSetPlan other;
    other.chunks = {{5, {3}}};
    bench.build_override(other);
    const uint32_t model = bench.bare_model();
    const uint32_t count = heap(4);
    struct Case {
        // eax is the first entry itself, not its address: list 4 with {7, 9} gives count 2 and 7.
        // An absent list gives count 0 and -1, so the count alone cannot tell it from an empty
        // one.
        uint32_t n, count, eax;
    } cases[] = {{4, 2, 7}, {6, 0, 0}, {5, 0, 0xFFFFFFFF}, {0, 0, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        wr32(count, kGarbage);
        GuestCallResult r = GuestCall(0x000282E0).ecx(model).args({c.n, count}).pops(8).result(Result::Eax).run();
        // An empty list answers the word after its count, whatever lies there.
        EXPECT_EQ(r.eax, c.n == 6 ? rd32(bench.own().chunk(6) + anim::chunk::kData) : c.eax);
        EXPECT_EQ(rd32(count), c.count);
    }
}

TEST_F(AnimatedModel, ColourSmoothingBlendsTowardsTheColourOrTheDefault) {
    // Each component becomes old * 0.75 + target * 0.5, so x goes from 0.5 to 0.375 + 0.5 = 0.875.
    // The weights are not brought to a sum of 1: here they make 1.25, and w 1.0 with a target of
    // 1.0 grows to 1.25.
    ImagePlanter().roles().f32(0x0018D2C0, 0.75f).f32(0x0018D2C4, 0.5f);
    const uint32_t model = heap(m::kBytes);
    const uint32_t colour = heap(16);
    put_anim_vec4(colour, {1.0f, 0.0f, 0.25f, 0.5f});
    struct Case {
        const char* name;
        uint8_t default_switch;
        uint32_t argument;
        AnimVec4 want;
    } cases[] = {
        // 0.5 kept at 0.75 plus the target at 0.5
        {"towards the argument", 0, colour, {0.875f, 0.375f, 0.5f, 1.0f}},
        // target (0.625, 0.625, 0.5, 1.0) from the planted default
        {"the switch ignores a null argument", 1, 0, {0.6875f, 0.6875f, 0.625f, 1.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is stored over the old colour, which is also an input, so each case has to
        // begin from the same value.
        put_anim_vec4(model + m::kColour, {0.5f, 0.5f, 0.5f, 1.0f});
        // With this byte set the target is the default colour and the argument goes unread, which
        // is why it may be null.
        wr8(model + m::kTextureSwitch, c.default_switch);
        GuestCall(0x00028E20).ecx(model).args({c.argument}).pops(4).result(Result::None).run();
        const AnimVec4 got = get_anim_vec4(model + m::kColour);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.z, c.want.z);
        EXPECT_EQ(got.w, c.want.w);
    }
}

// Both products and their sum are formed before the one rounding: the new
// share's product is 2^-24 (1 + 2^-24 - 2^-47), which a float product
// would round to 2^-24, leaving a tie that rounds down to 1.0.
TEST_F(AnimatedModel, ColourSmoothingRoundsOnce) {
    ImagePlanter().f32(0x0018D2C0, 1.0f).f32(0x0018D2C4, 0x1.fffffep-25f);
    const uint32_t model = heap(m::kBytes), colour = heap(16);
    put_anim_vec4(model + m::kColour, {1.0f, 1.0f, 1.0f, 1.0f});
    // Only x lies one float step above 1.0. With a target of exactly 1.0 the sum stays just short
    // of half a step and rounds to 1.0, so the other components could not show the difference.
    put_anim_vec4(colour, {1.0f + 0x1p-23f, 1.0f, 1.0f, 1.0f});
    GuestCall(0x00028E20).ecx(model).args({colour}).pops(4).result(Result::None).run();
    // The unrounded sum lies a little past 1 + 2^-24, the midpoint between 1.0 and the next float,
    // so a single rounding goes up to that float.
    EXPECT_EQ(rdf(model + m::kColour), 1.0f + 0x1p-23f);
}

TEST_F(AnimatedModel, DrawSubmissionFilesTheModelWithTheScene) {
    ImagePlanter().roles();  // full opacity 1.25
    FakeFn scene(0x00042AC0, 0), files(0x00052090, 0), third(0x00052230, 0);
    scene.returns_eax(0x003C3474);
    files.args(6).returns_eax(0x1234);
    third.args(3).returns_eax(0x5678);
    const uint32_t model = heap(m::kBytes), matrix = heap(64);
    wr32(model + m::kDrawObject0, 0x0A000000);
    wr32(model + m::kDrawObject1, 0x0B000000);
    struct Case {
        const char* name;
        float opacity;
        // A nonzero object_in replaces the model's first draw object. Below full opacity the flags
        // lose bits 1 and 2 and gain bit 3: 0x1 becomes 0x9, and 0xFFFFFFFF becomes 0xFFFFFFF9.
        uint32_t flags_in, object_in, flags_out, object_out;
    } cases[] = {
        {"full opacity keeps the flags", 1.25f, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0x0A000000},
        {"fading: bit 1 cleared, bit 3 set", 1.0f, 0x2, 0x0C000000, 0x8, 0x0C000000},
        {"fading: bit 2 cleared", 1.0f, 0x4, 0, 0x8, 0x0A000000},
        {"fading: bit 3 kept", 1.0f, 0x8, 0, 0x8, 0x0A000000},
        {"fading: bit 0 kept", 1.0f, 0x1, 0, 0x9, 0x0A000000},
        {"fading: all bits", 0.0f, 0xFFFFFFFF, 0, 0xFFFFFFF9, 0x0A000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.calls.clear();
        wrf(model + m::kOpacity, c.opacity);
        // A submission uses up the point lights: the count must read 0 after the call, so lights
        // have to be given again for the next draw.
        wr32(model + m::kPointLightCount, 2);
        GuestCallResult r = GuestCall(0x0002BC40)
                                .ecx(model)
                                .args({c.flags_in, matrix, c.object_in})
                                .pops(12)
                                .result(Result::Eax)
                                .run();
        EXPECT_EQ(r.eax, 0x1234u);
        EXPECT_EQ(rd32(model + m::kPointLightCount), 0u);
        ASSERT_EQ(files.calls.size(), 1u);
        const std::vector<uint32_t> want = {model, matrix, c.object_out, 0x0B000000, c.flags_out, 0x003C3474};
        EXPECT_EQ(files.calls[0].args, want);
    }

    // The third draw object.
    for (const uint32_t object : {0u, 0x0D000000u}) {
        SCOPED_TRACE(object);
        third.calls.clear();
        // Without a third object the draw call is skipped and 0 is returned, but the point light
        // count is cleared all the same.
        wr32(model + m::kDrawObject2, object);
        wr32(model + m::kPointLightCount, 3);
        GuestCallResult r = GuestCall(0x0002BCA0).ecx(model).args({matrix}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(rd32(model + m::kPointLightCount), 0u);
        if (object == 0) {
            EXPECT_EQ(r.eax, 0u);
            EXPECT_TRUE(third.calls.empty());
        } else {
            EXPECT_EQ(r.eax, 0x5678u);
            ASSERT_EQ(third.calls.size(), 1u);
            EXPECT_EQ(third.calls[0].args, (std::vector<uint32_t>{model, matrix, object}));
        }
    }
}

// ---- current animation -----------------------------------------------------

TEST_F(AnimatedModel, CurrentAnimationQueriesFollowTheLayerMode) {
    ModelBench bench(heap(0x4000), 0x4000);
    // An animation word holds an index, and bit 15 selects the override set: 0x8001 is entry 1
    // there, with length 45, while plain 1 is the own set's empty entry.
    AnimationSetPlan own;
    own.animations = {AnimationPlan{}, std::nullopt, AnimationPlan{}};
    own.animations[0]->length = 120;
    own.animations[2]->length = 300;
    bench.build_set(own);
    AnimationSetPlan other;
    other.animations = {AnimationPlan{}, AnimationPlan{}};
    other.animations[1]->length = 45;
    bench.build_override(other);
    const uint32_t model = bench.bare_model();
    const uint32_t a = model + m::kLayerA, b = model + m::kLayerB;
    // Layer A stands at 20 of 120 and layer B at 30 of 45, so 100 and 15 are left and an answer
    // from the wrong layer cannot pass.
    wr32(a + anim::layer::kAnimation, 0);
    wr32(a + anim::layer::kCurrent, 20);
    wr32(b + anim::layer::kAnimation, 0x8001);
    wr32(b + anim::layer::kCurrent, 30);

    struct Case {
        // Mode 1 makes layer A the current one; the other modes tried take layer B. The lookup by
        // animation word finds layer A's position in all four modes, but layer B's only in modes 2
        // and -1. A word on neither layer gives -1.
        uint32_t mode;
        int32_t length, left, a_end, b_end;
    } cases[] = {
        {0, 45, 15, 20, -1},
        {1, 120, 100, 20, -1},
        {2, 45, 15, 20, 30},
        {0xFFFFFFFF, 45, 15, 20, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        wr32(model + m::kMode, c.mode);
        EXPECT_EQ(static_cast<int32_t>(GuestCall(0x0002AF30).ecx(model).pops(0).result(Result::Eax).run().eax),
                  c.length);
        EXPECT_EQ(static_cast<int32_t>(GuestCall(0x0002AEB0).ecx(model).pops(0).result(Result::Eax).run().eax),
                  c.left);
        EXPECT_EQ(static_cast<int32_t>(
                      GuestCall(0x00028F60).ecx(model).args({0}).pops(4).result(Result::Eax).run().eax),
                  c.a_end);
        EXPECT_EQ(static_cast<int32_t>(
                      GuestCall(0x00028F60).ecx(model).args({0x8001}).pops(4).result(Result::Eax).run().eax),
                  c.b_end);
        EXPECT_EQ(static_cast<int32_t>(
                      GuestCall(0x00028F60).ecx(model).args({1}).pops(4).result(Result::Eax).run().eax),
                  -1);
    }

    struct Length {
        // 0x18001 carries a bit above the low 16 and still gives 45, so that bit has no part in
        // the choice of set or entry.
        uint32_t word;
        int32_t length;
    } lengths[] = {{0, 120}, {2, 300}, {1, -1}, {0x8001, 45}, {0x18001, 45}, {0x8000, 0}};
    // A length of 0 is a real answer and must stay apart from the -1 given for an absent entry.
    wr32(bench.override_set().record(0) + anim::animation::kLength, 0);
    for (const Length& l : lengths) {
        SCOPED_TRACE(l.word);
        EXPECT_EQ(static_cast<int32_t>(
                      GuestCall(0x00028FA0).ecx(model).args({l.word}).pops(4).result(Result::Eax).run().eax),
                  l.length);
    }

    // An absent animation, and a model without the set its word selects.
    wr32(model + m::kMode, 1);
    // The time left is length minus position, even when the length is the -1 of an absent
    // animation: -1 - 20 = -21. A caller therefore cannot compare it with -1 to find that case.
    wr32(a + anim::layer::kAnimation, 1);
    EXPECT_EQ(GuestCall(0x0002AF30).ecx(model).pops(0).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<int32_t>(GuestCall(0x0002AEB0).ecx(model).pops(0).result(Result::Eax).run().eax), -21);
    wr32(a + anim::layer::kAnimation, 0x8000);
    wr32(model + m::kOverrideSet, 0);
    EXPECT_EQ(GuestCall(0x0002AF30).ecx(model).pops(0).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<int32_t>(GuestCall(0x0002AEB0).ecx(model).pops(0).result(Result::Eax).run().eax), -21);

}

// Both conditions are needed: index 1 is below the count but has no entry, and index 3 has an
// entry but is not below the count of 3.
TEST_F(AnimatedModel, AnimationExistsBelowTheCountWithAnEntry) {
    ModelBench bench(heap(0x4000), 0x4000);
    AnimationSetPlan own;
    own.animations = {AnimationPlan{}, std::nullopt, AnimationPlan{}, AnimationPlan{}};
    own.animation_count = 3;  // the table's fourth entry lies past the count
    bench.build_set(own);
    const uint32_t model = bench.bare_model();
    struct Case {
        uint32_t i, al;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {0x8000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(GuestCall(0x00028D40).ecx(model).args({c.i}).pops(4).result(Result::Al).run().eax & 0xFF, c.al);
    }
}

// Plain arithmetic, base plus 128 * index, so 3 gives +0x180. The index is not checked: 0xFFFFFFFF
// counts as -1 and gives the address 128 bytes before the base.
TEST_F(AnimatedModel, PoseRecordAddress) {
    const uint32_t model = heap(m::kBytes);
    wr32(model + m::kPoseRecords, 0x02100000);
    EXPECT_EQ(GuestCall(0x00028FD0).ecx(model).args({3}).pops(4).result(Result::Eax).run().eax, 0x02100180u);
    EXPECT_EQ(GuestCall(0x00028FD0).ecx(model).args({0xFFFFFFFF}).pops(4).result(Result::Eax).run().eax,
              0x02100000u - 128);
}

// The model has room for three point lights: more are dropped and the
// count says three, so the words after the slots stay.
TEST_F(AnimatedModel, PointLightsStopAtThreeSlots) {
    const uint32_t model = heap(m::kBytes), lights = heap(32);
    // Five distinct values, so a slot filled from the wrong entry would show.
    for (uint32_t i = 0; i < 5; i++) wr32(lights + 4 * i, 0x0E000000 + i);
    struct Case {
        int32_t count, stored;
    } cases[] = {{5, 3}, {4, 3}, {3, 3}, {2, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Five words are reset, two more than there are slots, so that a fourth or fifth light
        // stored past the end would show in the checks below.
        for (uint32_t w = 0; w < 5; w++) wr32(model + m::kPointLights + 4 * w, kGarbage);
        GuestCall(0x00028F20).ecx(model).args({static_cast<uint32_t>(c.count), lights}).pops(8).result(Result::None).run();
        EXPECT_EQ(static_cast<int32_t>(rd32(model + m::kPointLightCount)), c.stored);
        for (int32_t i = 0; i < 3; i++)
            EXPECT_EQ(rd32(model + m::kPointLights + 4 * i), i < c.stored ? 0x0E000000u + i : kGarbage) << i;
        EXPECT_EQ(rd32(model + m::kPointLightCount + 4), kGarbage);
    }
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The character blocks and the model are read without a test: null ones trap.
TEST_F(AnimatedModel, NullBlocksTrap) {
    // mesh is readable memory. In the second call it serves as the colour, whose four floats just
    // fill its 16 bytes, so the trap there comes from the null model.
    const uint32_t block = heap(m::kBytes), mesh = heap(16);
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0002B9A0).ecx(block).args({0, 0, mesh, 0, 0, 0}).pops(24).result(Result::Eax).run());
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x00028E20).ecx(0).args({mesh}).pops(4).result(Result::None).run());
}

}  // namespace
