// Animation selection and start: the plain, blended, restart and overlay
// starts, the node's entry points, the layer copy, the root position query
// and the translation key sampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <memory>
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

using namespace vavodo_test;
namespace m = anim::model;
namespace l = anim::layer;
namespace pk = anim::part_keys;

namespace VAVODO_TEST_FILE {

const uint32_t kOne = 0x3F800000;
// This is the word that vavodo_fill with 0xCD leaves behind, so a slot that still reads kGarbage
// was not written by the call under test.
const uint32_t kGarbage = 0xCDCDCDCD;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Rotation keys (2) and translation keys (3) of part 0, none for part 1,
// one rotation key for part 2.
PartKeysPlan part0() { return {{{0, 1, 2, 3}, {50, 4, 5, 6}}, {{0, 2, -4, 6}, {10, 4, 0, -2}, {20, 8, 4, 2}}}; }
// A part with one rotation key and no translation keys gives the two counts different values,
// which shows that each cursor follows its own count.
PartKeysPlan part2() { return {{{0, 7, 7, 7}}, {}}; }

// Fixture for calling the guest's start routines by address on a model built in guest memory.
// SetUp plants the scale constant, builds an own set and an override set, and attaches a fake
// refresh to the model's vtable. The key block accessor is faked as well, so the expected key
// addresses come from the same bench that built the data. The tests share one model_, and the
// layers, mode and key tables keep their contents between the rows of a case table, so a row must
// seed whatever it checks.
class AnimationStart : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The scale that sampled key components are multiplied by: a stored 2 comes out as 1.0.
        // The start tests also use the planted zero of 0.125 as the border between backwards and
        // forwards rates.
        ImagePlanter().roles().f32(anim::key_block::kDequantiser, 0.5f);  // zero 0.125, one 1.25
        bench_ = std::make_unique<ModelBench>(heap(0x8000), 0x8000);
        AnimationSetPlan own;
        own.parts = 3;
        // Chunk 4 names part 2 and chunk 5 names part 0. The overlay start looks up its two parts
        // through these chunks.
        own.chunks = {{4, {2}}, {5, {0}}};
        AnimationPlan a100;
        a100.length = 100;
        a100.parts = {part0(), std::nullopt, part2()};
        AnimationPlan empty;
        // A record that exists but has length 0, as opposed to the absent slot at index 1. The
        // plain start treats both as nothing to play.
        empty.length = 0;
        AnimationPlan one;
        // With length 1 the last tick is 0, the smallest case in which a backwards start still has
        // a tick to begin on.
        one.length = 1;
        one.parts = {part0()};
        AnimationPlan a300;
        a300.length = 300;
        // The one animation here whose plan sets the loop flag. The restart test relies on it, and
        // the blended test passes a zero loop byte to show that the argument decides there.
        a300.loop = 1;
        a300.parts = {part0(), std::nullopt, part2()};
        AnimationPlan a7;
        // A length of 7 does not divide evenly into 300, so scaling a tick from this animation
        // exposes the rounding direction.
        a7.length = 7;
        // The position is the animation index: 0 and 5 have 100 ticks, 1 is absent, 2 is empty, 3
        // has 300 ticks, 4 has one and 6 has seven. Reordering changes the meaning of the words in
        // the case tables.
        own.animations = {a100, std::nullopt, empty, a300, one, a100, a7};
        bench_->build_set(own);
        AnimationSetPlan other;
        // One part fewer than the own set, so a start from the override set must leave the third
        // key entry alone.
        other.parts = 2;
        AnimationPlan a40;
        a40.length = 40;
        a40.parts = {std::nullopt, part2()};
        // Index 5 exists in both sets with different lengths, 100 and 40, so a lookup in the wrong
        // set shows up in the length and the last tick.
        other.animations = {AnimationPlan{}, AnimationPlan{}, AnimationPlan{}, AnimationPlan{}, AnimationPlan{}, a40};
        bench_->build_override(other);
        vtable_ = heap(0x40);
        // The refresh is reached through the vtable rather than at a fixed address, so its fake
        // goes into a slot.
        FakeVtable(vtable_).slot(m::kSlotRefresh, refresh_);
        model_ = bench_->bare_model(vtable_);
        // The resource accessor: the bench's key blocks by set, animation and part.
        key_blocks_ = std::make_unique<FakeFn>(0x00025700, 8);
        // The set arrives in ecx, and anything other than the own set is answered from the
        // override set. The tests therefore check ecx separately where the choice of set matters.
        key_blocks_->body([this](const FakeCall& c) {
            const AnimationSet& s = c.ecx == bench_->own().set ? bench_->own() : bench_->override_set();
            g_eax = s.key_block(c.arg(0), c.arg(1));
        });
    }

    uint32_t layer_a() const { return model_ + m::kLayerA; }
    uint32_t layer_b() const { return model_ + m::kLayerB; }
    // Address of the whole key block. The keys begin 4 bytes in, which is why expected entries use
    // block(...) + 4.
    uint32_t block(uint32_t animation, uint32_t part, bool override_set = false) const {
        return (override_set ? bench_->override_set() : bench_->own()).key_block(animation, part);
    }

    // A PartKeyEntry as {keys, rotation cursor, translation cursor, nr, nt}.
    struct Entry {
        uint32_t keys, rc, tc, nr, nt;
    };
    // Compares one 8-byte table entry field by field: a pointer word, then four single bytes. The
    // part number goes into the trace so that a failure in a loop names its part.
    static void expect_entry(uint32_t table, uint32_t part, Entry e) {
        SCOPED_TRACE(part);
        const uint32_t p = pk::entry(table, part);
        EXPECT_EQ(rd32(p + pk::kKeys), e.keys);
        EXPECT_EQ(rd8(p + pk::kRotationCursor), e.rc);
        EXPECT_EQ(rd8(p + pk::kTranslationCursor), e.tc);
        EXPECT_EQ(rd8(p + pk::kRotationCount), e.nr);
        EXPECT_EQ(rd8(p + pk::kTranslationCount), e.nt);
    }

    std::unique_ptr<ModelBench> bench_;
    // It has no address of its own because it is called through the vtable slot.
    FakeFn refresh_{0, 0};
    std::unique_ptr<FakeFn> key_blocks_;  // made after the fixture clears the overrides
    uint32_t vtable_ = 0, model_ = 0;
};

// The root queries faked: each records its arguments and the cursor byte
// it was handed, and writes a position that names the call.
struct RootQueries {
    // Six argument words are popped: output, animation word, tick, loop, cursor pointer and
    // direction.
    FakeFn fake{0x00027F50, 0x18};
    std::vector<uint32_t> cursor_bytes;
    RootQueries() {
        fake.body([this](const FakeCall& c) {
            // The byte is read during the call because the pointer only shows what the caller
            // passed at that moment; a later read could see a changed value.
            cursor_bytes.push_back(rd8(c.arg(4)));
            // The call is already recorded when the body runs, so x is 1 for the first query and 2
            // for the second. A test can then tell which query filled which slot.
            put_anim_vec4(c.arg(0), {static_cast<float>(fake.calls.size()), 0, 0, 1});
            g_eax = c.arg(0);
        });
    }
    // Checks one recorded query. Loop and direction are compared as whole words, so the caller
    // must have reduced them to 0 or 1, and the cursor byte must have been 1 in both directions.
    void expect(size_t i, uint32_t out, uint32_t word, uint32_t tick, uint32_t loop, uint32_t backwards) const {
        SCOPED_TRACE(i);
        ASSERT_LT(i, fake.calls.size());
        const FakeCall& c = fake.calls[i];
        EXPECT_EQ(c.arg(0), out);
        EXPECT_EQ(c.arg(1), word);
        EXPECT_EQ(c.arg(2), tick);
        EXPECT_EQ(c.arg(3), loop);
        EXPECT_EQ(c.arg(5), backwards);
        EXPECT_EQ(cursor_bytes[i], 1u);
    }
};

// ---- plain start ------------------------------------------------------------

TEST_F(AnimationStart, PlainStartFillsLayerA) {
    // In these rows a rate below the planted zero starts at the last tick, length - 1, and a rate
    // equal to it starts at tick 0. NaN splits the two decisions: the tick is the last one but the
    // cursors and root queries run forwards, so tick and direction cannot be derived from one
    // shared flag.
    struct Case {
        const char* name;
        uint32_t word;
        float rate;
        uint32_t tick;
        bool backwards;  // cursors and root queries
        bool override_set;
        int32_t length;
    } cases[] = {
        {"forward", 5, 1.0f, 0, false, false, 100},
        {"backwards", 5, -1.0f, 99, true, false, 100},
        {"below the planted zero runs backwards", 5, 0.0625f, 99, true, false, 100},
        {"at the planted zero runs forwards", 5, 0.125f, 0, false, false, 100},
        {"not a number: last tick, forward cursors", 5, kNaN, 99, false, false, 100},
        {"one tick is long enough", 4, -1.0f, 0, true, false, 1},
        {"bit 15 selects the override set", 0x8005, -1.0f, 39, true, true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the call indices and the x values written by the fake start
        // again from one.
        RootQueries roots;
        refresh_.calls.clear();
        key_blocks_->calls.clear();
        const uint32_t table = rd32(layer_a() + l::kKeys);
        // 24 bytes cover three 8-byte entries, one for each part of the own set.
        vavodo_fill(table, 0xCD, 24);
        // The loop argument 0x101 must be stored as 1, which shows that just its low byte is used.
        GuestCall(0x00029DA0)
            .ecx(model_)
            .args({c.word, vavodo_bits(c.rate), 0x101})
            .pops(12)
            .result(Result::None)
            .run();
        EXPECT_EQ(rd32(model_ + m::kMode), 1u);
        EXPECT_EQ(rd32(model_ + m::kRate), vavodo_bits(c.rate));
        EXPECT_EQ(rd32(layer_a() + l::kAnimation), c.word);
        EXPECT_EQ(rd32(layer_a() + l::kPrevious), c.tick);
        EXPECT_EQ(rd32(layer_a() + l::kCurrent), c.tick);
        EXPECT_EQ(static_cast<int32_t>(rd32(layer_a() + l::kLength)), c.length);
        EXPECT_EQ(rd32(layer_a() + l::kHeld), 0u);
        EXPECT_EQ(rd32(layer_a() + l::kLoop), 1u);
        EXPECT_EQ(rd32(layer_a() + l::kStatus), 0u);
        // The root reference at tick 0 also for a backwards start.
        ASSERT_EQ(roots.fake.calls.size(), 2u);
        roots.expect(0, layer_a() + l::kRootReference, c.word, 0, 1, c.backwards);
        roots.expect(1, layer_a() + l::kRootEnd, c.word, static_cast<uint32_t>(c.length - 1), 1, c.backwards);
        // The second query's ordinal lands here, so the end position was filled by the second
        // query and not copied from the reference.
        EXPECT_EQ(rdf(layer_a() + l::kRootEnd), 2.0f);
        const uint32_t animation = c.word & 0x7FFF;
        // The override set has two parts, so there are two key block lookups and the third entry
        // keeps its fill.
        if (c.override_set) {
            ASSERT_EQ(key_blocks_->calls.size(), 2u);
            EXPECT_EQ(key_blocks_->calls[0].ecx, bench_->override_set().set);
            // A part without keys gets a null pointer and zero counts, yet its cursors still
            // depend on direction: 1 when forwards, the count (here 0) when backwards.
            expect_entry(table, 0, {0, c.backwards ? 0u : 1u, c.backwards ? 0u : 1u, 0, 0});
            expect_entry(table, 1, {block(5, 1, true) + 4, 1, c.backwards ? 0u : 1u, 1, 0});
            EXPECT_EQ(rd32(pk::entry(table, 2)), kGarbage);
        } else {
            ASSERT_EQ(key_blocks_->calls.size(), 3u);
            EXPECT_EQ(key_blocks_->calls[2].ecx, bench_->own().set);
            EXPECT_EQ(key_blocks_->calls[2].arg(0), animation);
            EXPECT_EQ(key_blocks_->calls[2].arg(1), 2u);
            // Forwards, both cursors start at 1. Backwards, each starts at its own key count, here
            // 2 rotation and 3 translation keys.
            expect_entry(table, 0, {block(animation, 0) + 4, c.backwards ? 2u : 1u, c.backwards ? 3u : 1u, 2, 3});
            // Animation 4 describes part 0 alone, so the remaining entries are compared just for
            // animation 5.
            if (animation == 5) {
                expect_entry(table, 1, {0, c.backwards ? 0u : 1u, c.backwards ? 0u : 1u, 0, 0});
                expect_entry(table, 2, {block(5, 2) + 4, 1, c.backwards ? 0u : 1u, 1, 0});
            }
        }
        // The refresh comes last.
        const std::vector<uint32_t> order = call_order({&roots.fake, key_blocks_.get(), {&refresh_, 0x28}});
        ASSERT_FALSE(order.empty());
        // The refresh fake is listed under the tag 0x28, so finding that tag last means the root
        // queries and key lookups came before it.
        EXPECT_EQ(order.back(), 0x28u);
        EXPECT_EQ(refresh_.calls.size(), 1u);
        EXPECT_EQ(refresh_.calls[0].ecx, model_);
    }
}

// When there is nothing to play, the plain start sets the mode to 0 and still refreshes once, but
// leaves the rate and layer A as they were. It makes no root queries or key lookups.
TEST_F(AnimationStart, PlainStartOfNothingStopsTheModel) {
    struct Case {
        const char* name;
        uint32_t word;
    } cases[] = {{"no animation", 0xFFFFFFFF}, {"absent", 1}, {"empty", 2}, {"override set absent", 0x8005}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RootQueries roots;
        refresh_.calls.clear();
        // The pointer is not restored, so this row must stay behind any row that needs the
        // override set.
        if (c.word == 0x8005) wr32(model_ + m::kOverrideSet, 0);
        // Starting from a blending mode shows that the stop applies to it too, and that the
        // resulting 0 was written by this call.
        wr32(model_ + m::kMode, 2);
        wr32(model_ + m::kRate, kGarbage);
        wr32(layer_a() + l::kAnimation, kGarbage);
        GuestCall(0x00029DA0).ecx(model_).args({c.word, vavodo_bits(1.0f), 1}).pops(12).result(Result::None).run();
        EXPECT_EQ(rd32(model_ + m::kMode), 0u);
        EXPECT_EQ(rd32(model_ + m::kRate), kGarbage);
        EXPECT_EQ(rd32(layer_a() + l::kAnimation), kGarbage);
        EXPECT_TRUE(roots.fake.calls.empty());
        EXPECT_TRUE(key_blocks_->calls.empty());
        EXPECT_EQ(refresh_.calls.size(), 1u);
    }
}

// ---- blended start ----------------------------------------------------------

TEST_F(AnimationStart, BlendedStartPicksTheStartTickByMode) {
    // Planting a value other than 1.0 proves that mode 2 reads this constant: from tick 50 of 100
    // it gives (1.5 - 0.5) x 300 = 300, which is one past the last tick and is not clamped.
    ImagePlanter().f32(0x0018AC38, 1.5f);  // the span start mode 2 counts from
    struct Case {
        const char* name;
        uint8_t mode;
        int32_t a_tick;
        uint32_t a_word;
        float rate;
        int32_t tick;
        bool backwards;
    } cases[] = {
        {"mode 1 scales by the lengths", 1, 50, 0, 1.0f, 150, false},
        {"mode 1 truncates toward zero", 1, 1, 6, 1.0f, 42, false},                 // 1/7 x 300 = 42.86
        {"mode 1 truncates a negative value up", 1, -1, 6, 1.0f, -42, false},
        {"mode 2 mirrors from the planted span", 2, 50, 0, 1.0f, 300, false},       // (1.5 - 0.5) x 300
        {"mode 2 truncates", 2, 6, 6, -1.0f, 192, true},                            // (1.5 - 6/7) x 300 = 192.86
        {"mode 3 keeps the tick", 3, 50, 0, -1.0f, 50, true},
        {"mode 0 forward takes the start tick", 0, 50, 0, 1.0f, 7, false},
        {"mode 0 backwards takes the last tick", 0, 50, 0, -1.0f, 299, true},
        {"mode 0 not a number: last tick, forward cursors", 0, 50, 0, kNaN, 299, false},
        {"mode 4 as mode 0", 4, 50, 0, 1.0f, 7, false},
        {"the mode is a byte", 1, 50, 0, 1.0f, 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RootQueries roots;
        refresh_.calls.clear();
        wr32(model_ + m::kMode, 1);
        // Just the word and the tick of the source are set. The rows switch between a 100-tick and
        // a 7-tick source without touching its stored length, so the source length has to be
        // looked up from the word.
        wr32(layer_a() + l::kAnimation, c.a_word);
        wr32(layer_a() + l::kCurrent, static_cast<uint32_t>(c.a_tick));
        // A nonzero start value makes the reset to 0 visible.
        wr32(model_ + m::kBlendElapsed, 99);
        const uint32_t a_keys = rd32(layer_a() + l::kKeys), b_keys = rd32(layer_b() + l::kKeys);
        // The row is picked out by its name, so renaming it would silently drop the check that
        // upper bits of the mode word are ignored.
        const uint32_t mode_word = std::string(c.name) == "the mode is a byte" ? 0xFF01u : c.mode;
        // The arguments are the animation word, blend length, start mode, rate, loop and start
        // tick. The start tick 7 matters to the forward rows of modes 0 and 4; modes 1 to 3 work
        // from the source layer's tick instead.
        GuestCall(0x0002A200)
            .ecx(model_)
            .args({3, 250, mode_word, vavodo_bits(c.rate), 0x100, 7})
            .pops(24)
            .result(Result::None)
            .run();
        EXPECT_EQ(rd32(model_ + m::kMode), 2u);
        EXPECT_EQ(rd32(model_ + m::kRate), vavodo_bits(c.rate));
        EXPECT_EQ(rd32(model_ + m::kBlendLength), 250u);
        EXPECT_EQ(rd32(model_ + m::kBlendElapsed), 0u);
        EXPECT_EQ(rd32(layer_b() + l::kAnimation), 3u);
        EXPECT_EQ(static_cast<int32_t>(rd32(layer_b() + l::kPrevious)), c.tick);
        EXPECT_EQ(static_cast<int32_t>(rd32(layer_b() + l::kCurrent)), c.tick);
        EXPECT_EQ(rd32(layer_b() + l::kLength), 300u);
        EXPECT_EQ(rd32(layer_b() + l::kLoop), 0u);  // the loop byte of 0x100
        // From mode 1 the new animation goes straight into layer B, so the key tables stay with
        // their layers. They change places when a blend is already running.
        EXPECT_EQ(rd32(layer_a() + l::kKeys), a_keys);
        EXPECT_EQ(rd32(layer_b() + l::kKeys), b_keys);
        // The blended start's root reference is taken at its start tick.
        ASSERT_EQ(roots.fake.calls.size(), 2u);
        roots.expect(0, layer_b() + l::kRootReference, 3, static_cast<uint32_t>(c.tick), 0, c.backwards);
        roots.expect(1, layer_b() + l::kRootEnd, 3, 299, 0, c.backwards);
        expect_entry(b_keys, 0, {block(3, 0) + 4, c.backwards ? 2u : 1u, c.backwards ? 3u : 1u, 2, 3});
        EXPECT_EQ(refresh_.calls.size(), 1u);
    }
}

// With mode 0 there is no source to blend from, so start mode 1 and start tick 7 have no effect:
// the rate of -1 begins at tick 99 and the root reference is taken at tick 0. Blend length and
// layer B stay untouched.
TEST_F(AnimationStart, BlendedStartWhileNothingPlaysIsAPlainStart) {
    RootQueries roots;
    wr32(model_ + m::kMode, 0);
    wr32(model_ + m::kBlendLength, kGarbage);
    wr32(layer_b() + l::kAnimation, kGarbage);
    GuestCall(0x0002A200)
        .ecx(model_)
        .args({5, 250, 1, vavodo_bits(-1.0f), 1, 7})
        .pops(24)
        .result(Result::None)
        .run();
    EXPECT_EQ(rd32(model_ + m::kMode), 1u);
    EXPECT_EQ(rd32(layer_a() + l::kAnimation), 5u);
    EXPECT_EQ(rd32(layer_a() + l::kCurrent), 99u);
    EXPECT_EQ(rd32(model_ + m::kBlendLength), kGarbage);
    EXPECT_EQ(rd32(layer_b() + l::kAnimation), kGarbage);
    roots.expect(0, layer_a() + l::kRootReference, 5, 0, 1, 1);
    EXPECT_EQ(refresh_.calls.size(), 1u);  // the plain start's
}

// While blending, the target becomes the source and the two key tables
// change places; -1 then leaves the former target playing alone.
TEST_F(AnimationStart, BlendingAgainExchangesTheLayers) {
    // The first round starts a new blend target, the second passes -1, which ends the blend with
    // the former target playing alone.
    for (const uint32_t word : {3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(word);
        RootQueries roots;
        refresh_.calls.clear();
        const uint32_t a_keys = rd32(layer_a() + l::kKeys), b_keys = rd32(layer_b() + l::kKeys);
        wr32(model_ + m::kMode, 2);
        // Numbers the words of layer B so that their arrival in layer A can be recognised. The
        // loop stops one word short to leave the key table pointer usable.
        for (uint32_t w = 0; w < l::kWords - 1; w++) wr32(layer_b() + 4 * w, 0x0B000000 + w);
        wr32(layer_b() + l::kAnimation, 5);
        wr32(layer_b() + l::kCurrent, 60);
        GuestCall(0x0002A200)
            .ecx(model_)
            .args({word, 100, 3, vavodo_bits(1.0f), 1, 0})
            .pops(24)
            .result(Result::None)
            .run();
        EXPECT_EQ(rd32(layer_a() + l::kAnimation), 5u);
        EXPECT_EQ(rd32(layer_a() + l::kCurrent), 60u);
        // Word 8 of the old target: the root reference moves along with the layer and is not
        // measured again.
        EXPECT_EQ(rd32(layer_a() + l::kRootReference), 0x0B000008u);
        // The tables are exchanged, not copied. If both layers held the same pointer, filling the
        // new target would overwrite the keys of the animation being blended from.
        EXPECT_EQ(rd32(layer_a() + l::kKeys), b_keys);
        EXPECT_EQ(rd32(layer_b() + l::kKeys), a_keys);
        EXPECT_EQ(refresh_.calls.size(), 1u);
        if (word == 3) {
            EXPECT_EQ(rd32(model_ + m::kMode), 2u);
            EXPECT_EQ(rd32(layer_b() + l::kAnimation), 3u);
            EXPECT_EQ(rd32(layer_b() + l::kCurrent), 60u);  // mode 3 keeps the new source's tick
            expect_entry(a_keys, 0, {block(3, 0) + 4, 1, 1, 2, 3});
        } else {
            EXPECT_EQ(rd32(model_ + m::kMode), 1u);
            // With -1 there is no new animation to measure, so no root queries are made.
            EXPECT_TRUE(roots.fake.calls.empty());
        }
        // Put the tables back for the next round.
        wr32(layer_a() + l::kKeys, a_keys);
        wr32(layer_b() + l::kKeys, b_keys);
    }
}

// Unlike the plain start, a blended start of an absent animation does not stop the model. The mode
// becomes 2 and layer B gets length -1, so the end query is asked for tick -2, and the three
// entries are null with forward cursors at 1.
TEST_F(AnimationStart, BlendedStartOfAnAbsentAnimationKeepsItsEmptyLayer) {
    RootQueries roots;
    wr32(model_ + m::kMode, 1);
    const uint32_t b_keys = rd32(layer_b() + l::kKeys);
    vavodo_fill(b_keys, 0xCD, 24);
    GuestCall(0x0002A200).ecx(model_).args({1, 100, 0, vavodo_bits(1.0f), 1, 9}).pops(24).result(Result::None).run();
    EXPECT_EQ(rd32(model_ + m::kMode), 2u);
    EXPECT_EQ(rd32(layer_b() + l::kLength), 0xFFFFFFFFu);
    roots.expect(1, layer_b() + l::kRootEnd, 1, 0xFFFFFFFE, 1, 0);
    for (uint32_t j = 0; j < 3; j++) expect_entry(b_keys, j, {0, 1, 1, 0, 0});
}

// The restart takes no loop argument. It looks the flag up by animation word and inserts it before
// the start tick: 1 for animation 3, 0 for animation 5 and 0 for the absent animation 1. The other
// arguments pass through unchanged.
TEST_F(AnimationStart, RestartTakesTheAnimationsLoopFlag) {
    FakeFn blended(0x0002A200, 0x18);
    struct Case {
        uint32_t word, loop;
    } cases[] = {{3, 1}, {5, 0}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        blended.calls.clear();
        GuestCall(0x0002B3C0).ecx(model_).args({c.word, 250, 2, vavodo_bits(0.5f), 11}).pops(20).result(Result::None).run();
        ASSERT_EQ(blended.calls.size(), 1u);
        EXPECT_EQ(blended.calls[0].ecx, model_);
        EXPECT_EQ(blended.calls[0].args, (std::vector<uint32_t>{c.word, 250, 2, vavodo_bits(0.5f), c.loop, 11}));
    }
}

// ---- overlay ----------------------------------------------------------------

TEST_F(AnimationStart, OverlayStartFillsTheTwoNamedParts) {
    // Record 0 belongs to chunk 4's part and record 1 to chunk 5's. A record is left unwritten
    // when its chunk is absent, when its part has no keys or lies past the set's part count, or,
    // for record 1, when both chunks name the same part.
    struct Case {
        const char* name;
        std::optional<uint32_t> first, second;  // the parts chunks 4 and 5 name
        bool record0, record1;
    } cases[] = {
        {"both parts", 2, 0, true, true},
        {"both chunks name one part: only record 0", 2, 2, true, false},
        {"chunk 5 absent", 0, std::nullopt, true, false},
        {"a part without keys", 1, 2, false, true},
        {"a part past the set's parts", 3, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refresh_.calls.clear();
        const uint32_t directory = bench_->own().directory;
        const uint32_t first = bench_->own().chunk(4), second = bench_->own().chunk(5);
        // The part number is the second word of a chunk. The directory holds one word per chunk
        // index, giving the chunk's offset from the directory, with 0 meaning absent, so chunk 4
        // is at +16 and chunk 5 at +20.
        wr32(first + 4, c.first.value_or(0));
        wr32(directory + 16, c.first ? first - directory : 0);
        wr32(second + 4, c.second.value_or(0));
        wr32(directory + 20, c.second ? second - directory : 0);
        const uint32_t table = rd32(model_ + anim::overlay::kKeys);
        // Room for two 8-byte entries. The overlay table is indexed by record, not by part as the
        // layers' tables are.
        vavodo_fill(table, 0xCD, 16);
        // Seeds a fade-out in progress, which the start must turn into a fade-in that counts from
        // 0.
        wr32(model_ + anim::overlay::kFadeCounter, 9);
        wr8(model_ + anim::overlay::kFadingOut, 1);
        GuestCall(0x0002A0A0).ecx(model_).args({5, 40, 0x77, 12}).pops(16).result(Result::None).run();
        EXPECT_EQ(rd8(model_ + anim::overlay::kActive), 1u);
        EXPECT_EQ(rd8(model_ + anim::overlay::kFadingIn), 1u);
        EXPECT_EQ(rd8(model_ + anim::overlay::kFadingOut), 0u);
        EXPECT_EQ(rd32(model_ + anim::overlay::kFadeCounter), 0u);
        EXPECT_EQ(rd32(model_ + anim::overlay::kFadeLength), 40u);
        EXPECT_EQ(rd32(model_ + anim::overlay::kArgument), 0x77u);
        const uint32_t layer = model_ + anim::overlay::kLayer;
        EXPECT_EQ(rd32(layer + l::kAnimation), 5u);
        EXPECT_EQ(rd32(layer + l::kPrevious), 12u);
        EXPECT_EQ(rd32(layer + l::kCurrent), 12u);
        EXPECT_EQ(rd32(layer + l::kLength), 100u);
        EXPECT_EQ(rd32(layer + l::kLoop), 0u);
        // Indexed by part number. The middle entry is a placeholder, since a part without keys
        // leaves its record unwritten, and part 3 is not looked up because its row expects no
        // record.
        const Entry filled[3] = {{block(5, 0) + 4, 1, 1, 2, 3}, {0, 0, 0, 0, 0}, {block(5, 2) + 4, 1, 1, 1, 0}};
        if (c.record0)
            expect_entry(table, 0, filled[*c.first]);
        else
            EXPECT_EQ(rd32(table), kGarbage);
        if (c.record1)
            expect_entry(table, 1, filled[*c.second]);
        else
            EXPECT_EQ(rd32(table + 8), kGarbage);
        EXPECT_EQ(refresh_.calls.size(), 1u);
    }
}

// The layer still gets length -1 and the refresh still runs, but the table is left alone, whereas
// a blended start writes empty entries in the same situation.
TEST_F(AnimationStart, OverlayOfAnAbsentAnimation) {
    const uint32_t table = rd32(model_ + anim::overlay::kKeys);
    vavodo_fill(table, 0xCD, 16);
    GuestCall(0x0002A0A0).ecx(model_).args({1, 40, 0, 0}).pops(16).result(Result::None).run();
    EXPECT_EQ(rd32(model_ + anim::overlay::kLayer + l::kLength), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(table), kGarbage);
    EXPECT_EQ(refresh_.calls.size(), 1u);
}

// ---- node entry points, layer copy ------------------------------------------

TEST_F(AnimationStart, NodeStartsChooseTheStartAndRespectThePlacement) {
    // The starts are faked, so this test covers just the choice between them and the arguments
    // handed on.
    FakeFn plain(0x00029DA0, 12), blended(0x0002A200, 24), overlay(0x0002A0A0, 16);
    const uint32_t node = bench_->bare_node(model_);
    struct Case {
        const char* name;
        uint8_t placing;
        uint32_t blend;
        uint32_t al;
        size_t plain, blended;
    } cases[] = {
        {"plain without blend ticks", 0, 0, 1, 1, 0},
        {"blended with blend ticks", 0, 250, 1, 0, 1},
        {"refused while placing", 1, 250, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plain.calls.clear();
        blended.calls.clear();
        wr8(node + anim::node::kPlacing, c.placing);
        // Seven arguments come in. The second, 3, is passed to neither start, and the blend ticks
        // in third place pick the start: 0 calls the plain one, 250 the blended one.
        GuestCallResult r = GuestCall(0x000259F0)
                                .ecx(node)
                                .args({5, 3, c.blend, 2, vavodo_bits(0.5f), 1, 17})
                                .pops(28)
                                .result(Result::Al)
                                .run();
        EXPECT_EQ(r.eax & 0xFF, c.al);
        EXPECT_EQ(plain.calls.size(), c.plain);
        EXPECT_EQ(blended.calls.size(), c.blended);
        if (c.plain) {
            EXPECT_EQ(plain.calls[0].ecx, model_);
            // The plain start receives word, rate and loop. Start mode and start tick have no
            // place in its argument list and are dropped.
            EXPECT_EQ(plain.calls[0].args, (std::vector<uint32_t>{5, vavodo_bits(0.5f), 1}));
        }
        if (c.blended) {
            EXPECT_EQ(blended.calls[0].ecx, model_);
            EXPECT_EQ(blended.calls[0].args, (std::vector<uint32_t>{5, c.blend, 2, vavodo_bits(0.5f), 1, 17}));
        }
    }
    // The last row left the placing flag set, so this call also shows that an overlay start is
    // accepted while placing.
    GuestCallResult r = GuestCall(0x00025A50).ecx(node).args({5, 40, 3, 8}).pops(16).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 1u);
    ASSERT_EQ(overlay.calls.size(), 1u);
    EXPECT_EQ(overlay.calls[0].ecx, model_);
    EXPECT_EQ(overlay.calls[0].args, (std::vector<uint32_t>{5, 40, 3, 8}));
}

// Bit 15 is neither stripped nor used to choose a set. Own animations 0 and 5 exist, and so does
// animation 5 of the override set, yet 0x8000 and 0x8005 both answer 0. Index 6 is the last slot
// and 7 is just past the end.
TEST_F(AnimationStart, NodeExistenceTestReadsTheOwnSetOnly) {
    const uint32_t node = bench_->bare_node(model_);
    struct Case {
        uint32_t index, al;
    } cases[] = {{0, 1}, {1, 0}, {6, 1}, {7, 0}, {0x8000, 0}, {0x8005, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GuestCall(0x000259E0).ecx(node).args({c.index}).pops(4).result(Result::Al).run().eax & 0xFF, c.al);
    }
}

// The eighteenth word is a guard: it differs between source and target, so a copy that runs one
// word too far changes the garbage at offset 68. The call returns the destination.
TEST_F(AnimationStart, LayerCopyTakesAllSeventeenWords) {
    const uint32_t from = heap(0x50), to = heap(0x50);
    for (uint32_t w = 0; w < 18; w++) {
        wr32(from + 4 * w, 0x0A000000 + w);
        wr32(to + 4 * w, kGarbage);
    }
    GuestCallResult r = GuestCall(0x00028270).ecx(to).args({from}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, to);
    for (uint32_t w = 0; w < 17; w++) EXPECT_EQ(rd32(to + 4 * w), 0x0A000000 + w) << w;
    EXPECT_EQ(rd32(to + 68), kGarbage);
}

// ---- translation keys and root position -------------------------------------

// Keys at ticks 0, 10, 20 (or 4, 10, 20), components x s (the planted 0.5):
// (2, -4, 6), (4, 0, -2), (8, 4, 2).
TEST_F(AnimationStart, TranslationSamplerWalksTheCursor) {
    // Used as the blend fraction towards key 0 when looping is off or the length ends at the last
    // key. For x that gives (8 + (2 - 8) x 0.25) x 0.5 = 3.25.
    ImagePlanter().f32(0x0018AC58, 0.25f);  // the fraction without a loop span
    const uint32_t keys = heap(32), out = heap(16), cursor = heap(4);
    // Cursor c stands for the segment from key c - 1 to key c. Past the last key the segment runs
    // to key 0 over length minus last tick: at tick 25 of 30 the fraction is 5 / 10, so x is (8 -
    // 3) x 0.5 = 2.5. In the wrapping backwards row the same span gives (2 - 20) / 10 = -1.8, so x
    // is (8 + 6 x 1.8) x 0.5 = 9.4.
    struct Case {
        const char* name;
        uint16_t first_tick;
        uint32_t tick;
        int32_t length;
        uint32_t loop, count, cursor_in, backwards, cursor_out;
        float x, y, z;
    } cases[] = {
        {"forward into the next segment", 0, 15, 30, 1, 3, 1, 0, 2, 3.0f, 1.0f, 0.0f},
        {"forward past the last key, looping", 0, 25, 30, 1, 3, 1, 0, 1, 2.5f, 0.0f, 2.0f},
        {"forward past the last key, no loop", 0, 25, 30, 0, 3, 1, 0, 1, 3.25f, 1.0f, 1.5f},
        {"no span after the last key", 0, 25, 20, 1, 3, 1, 0, 1, 3.25f, 1.0f, 1.5f},
        {"forward from a later cursor restarts at 1", 0, 5, 30, 1, 3, 2, 0, 1, 1.5f, -1.0f, 1.0f},
        {"at a key's tick", 0, 10, 30, 1, 3, 1, 0, 1, 2.0f, 0.0f, -1.0f},
        {"only the low 16 bits of the tick", 0, 0x5000F, 30, 1, 3, 1, 0, 2, 3.0f, 1.0f, 0.0f},
        {"backwards from the count past the last key", 0, 25, 30, 1, 3, 3, 1, 1, 2.5f, 0.0f, 2.0f},
        {"backwards into the previous segment", 0, 15, 30, 1, 3, 3, 1, 2, 3.0f, 1.0f, 0.0f},
        {"backwards stays in its segment", 0, 5, 30, 1, 3, 1, 1, 1, 1.5f, -1.0f, 1.0f},
        {"backwards before the first key wraps", 4, 2, 30, 1, 3, 1, 1, 2, 9.4f, 9.2f, -2.6f},
        {"one key", 0, 15, 30, 1, 1, 5, 0, 5, 1.0f, -2.0f, 3.0f},
        {"no keys", 0, 15, 30, 1, 0, 5, 0, 5, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A key is four 16-bit values: tick, x, y and z. The components are signed, and a key
        // takes 8 bytes.
        const int16_t k[3][4] = {{static_cast<int16_t>(c.first_tick), 2, -4, 6}, {10, 4, 0, -2}, {20, 8, 4, 2}};
        for (uint32_t i = 0; i < 3; i++)
            for (uint32_t h = 0; h < 4; h++) wr16(keys + 8 * i + 2 * h, static_cast<uint16_t>(k[i][h]));
        // The upper three bytes are a guard, since the cursor is a single byte inside a larger
        // record and its neighbours must survive the write.
        wr32(cursor, 0xCDCDCD00u | c.cursor_in);
        put_anim_vec4(out, {99, 99, 99, 99});
        // The count is passed with its upper byte set to show that the low byte alone counts. The
        // callee pops nothing, so the caller clears the eight arguments.
        GuestCallResult r = GuestCall(0x00027B70)
                                .args({out, c.tick, static_cast<uint32_t>(c.length), keys, 0xFF00 | c.count, c.loop,
                                       cursor, c.backwards})
                                .pops(0)
                                .result(Result::Eax)
                                .run();
        EXPECT_EQ(r.eax, out);
        EXPECT_EQ(rd8(cursor), c.cursor_out);
        EXPECT_EQ(rd32(cursor) & 0xFFFFFF00u, 0xCDCDCD00u);
        EXPECT_FLOAT_EQ(rdf(out), c.x);
        EXPECT_FLOAT_EQ(rdf(out + 4), c.y);
        EXPECT_FLOAT_EQ(rdf(out + 8), c.z);
        // The sampler writes three components and leaves w alone; setting w to 1 is left to the
        // root position query.
        EXPECT_EQ(rdf(out + 12), 99.0f);
    }
}

TEST_F(AnimationStart, RootPositionSamplesPartZerosTranslationKeys) {
    FakeFn sampler(0x00027B70, 0);
    // The sampler pops no arguments, so the fake has to be told how many to record.
    sampler.args(8).body([](const FakeCall& c) {
        put_anim_vec4(c.arg(0), {1.5f, 2.5f, 3.5f, 77.0f});
        g_eax = c.arg(0);
    });
    const uint32_t out = heap(16), cursor = heap(4);
    GuestCallResult r =
        GuestCall(0x00027F50).ecx(model_).args({out, 5, 42, 0x101, cursor, 0x201}).pops(24).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    ASSERT_EQ(sampler.calls.size(), 1u);
    const uint32_t b = block(5, 0);
    // The translation keys follow the rotation keys: 4 bytes of header, then two rotation keys of
    // 8 bytes. Loop 0x101 and direction 0x201 both arrive as 1, and 100 is the animation's length.
    EXPECT_EQ(sampler.calls[0].args, (std::vector<uint32_t>{out, 42, 100, b + 4 + 8 * 2, 3, 1, cursor, 1}));
    const AnimVec4 p = get_anim_vec4(out);
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.z, 3.5f);
    // The fake sampler wrote 77 into w, so the 1.0 here comes from the query itself.
    EXPECT_EQ(rd32(out + 12), kOne);

    // Without a record or without keys for part 0: the origin.
    struct Case {
        const char* name;
        uint32_t word;
    } cases[] = {{"absent animation", 1}, {"part 0 without keys", 0x8005}, {"no override set", 0x8003}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The override set stays detached afterwards, so the row that needs it comes earlier in
        // the table.
        if (c.word == 0x8003) wr32(model_ + m::kOverrideSet, 0);
        put_anim_vec4(out, {9, 9, 9, 9});
        GuestCall(0x00027F50).ecx(model_).args({out, c.word, 42, 1, cursor, 0}).pops(24).result(Result::Eax).run();
        EXPECT_EQ(rd32(out), 0u);
        EXPECT_EQ(rd32(out + 8), 0u);
        EXPECT_EQ(rd32(out + 12), kOne);
    }
    // The count is still the one from the first call: these rows return the origin without
    // sampling.
    EXPECT_EQ(sampler.calls.size(), 1u);
}

// The plain start's root queries through the real query and sampler: the
// reference at tick 0 and the end at the last tick.
TEST_F(AnimationStart, PlainStartMeasuresTheRootThroughTheKeys) {
    // No root query fake is installed here, so the start runs through the real query and sampler;
    // the key block accessor stays faked by the fixture.
    GuestCall(0x00029DA0).ecx(model_).args({5, vavodo_bits(1.0f), 1}).pops(12).result(Result::None).run();
    const AnimVec4 reference = get_anim_vec4(layer_a() + l::kRootReference);
    EXPECT_EQ(reference.x, 1.0f);  // key 0 x s
    EXPECT_EQ(reference.y, -2.0f);
    EXPECT_EQ(reference.z, 3.0f);
    EXPECT_EQ(reference.w, 1.0f);
    // Tick 99, past the last key at 20, looping over 80 ticks towards key 0.
    const AnimVec4 end = get_anim_vec4(layer_a() + l::kRootEnd);
    // Key 2 gives 8 x 0.5 = 4 and key 0 gives 1. At tick 99 the fraction is (99 - 20) / (100 - 20)
    // = 79 / 80, so x is 1.0375, almost back at key 0.
    EXPECT_FLOAT_EQ(end.x, 4.0f + (1.0f - 4.0f) * 79.0f / 80.0f);
    EXPECT_EQ(end.w, 1.0f);
}

}  // namespace
