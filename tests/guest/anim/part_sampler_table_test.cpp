// The part sampler table: every variant's bound (or live) values reaching a
// fake core, and the assignment over a table of model states.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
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

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each variant is a small function that adds its own values to six common arguments and calls a
// shared core. Both cores are faked here, so the tests see exactly what a variant hands over
// without sampling any keys.
class SamplerVariants : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();
        model_ = heap(m::kBytes);
        out_ = heap(16);
        rotation_ = std::make_unique<FakeFn>(0x0002BCD0, 0);
        translation_ = std::make_unique<FakeFn>(0x0002C640, 0);
        rotation_->args(15);
        // The fake writes four floats and returns its destination. A variant that copied all four
        // to its caller would overwrite the fourth float of out_, which the test watches.
        translation_->args(11).body([](const FakeCall& c) {
            put_anim_vec4(c.arg(0), {1.5f, 2.5f, 3.5f, 4.5f});
            g_eax = c.arg(0);
        });
    }
    // The output is filled with -7 before each call so that an unwritten float can be recognised.
    // The last argument is just a bit pattern that has to arrive unchanged, and the caller clears
    // the stack, so nothing is popped.
    uint32_t call(uint32_t address) {
        put_anim_vec4(out_, {-7, -7, -7, -7});
        return GuestCall(address)
            .args({out_, model_, 3, model_ + m::kLayerA, model_ + m::kLayerB, 0x3E800000})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }
    std::unique_ptr<FakeFn> rotation_, translation_;  // made after the fixture clears the overrides
    uint32_t model_ = 0, out_ = 0;
};

// Arguments 7 to 15 (rotation) or 7 to 11 (translation) per variant.
struct VariantCase {
    uint32_t address;
    bool rotation;
    std::vector<uint32_t> bound;
};

TEST_F(SamplerVariants, EachPassesItsBoundValues) {
    // The first four values are the mode, the backwards flag and the loop flags of layers A and B,
    // as the live variants show. So {2, 0, 1, 0} is a blend in which only layer A loops. The last
    // two rotation values mark aiming on layer A and on layer B. The addresses 0x2E64D and 0x2E2AF
    // lie just before 0x2E650 and 0x2E2B0 and must pass the same values as those.
    const VariantCase cases[] = {
        {0x2DFF0, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, {0x2E090, true, {1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {0x2E130, true, {1, 0, 0, 0, 0, 0, 0, 0, 0}}, {0x2E1D0, true, {2, 0, 1, 1, 0, 0, 0, 0, 0}},
        {0x2E270, true, {2, 0, 1, 0, 0, 0, 0, 0, 0}}, {0x2E310, true, {2, 0, 0, 1, 0, 0, 0, 0, 0}},
        {0x2E3B0, true, {2, 0, 0, 0, 0, 0, 0, 0, 0}}, {0x2E450, true, {1, 0, 1, 0, 0, 0, 0, 1, 0}},
        {0x2E490, true, {1, 0, 0, 0, 0, 0, 0, 1, 0}}, {0x2E4D0, true, {2, 0, 1, 1, 0, 0, 0, 1, 1}},
        {0x2E510, true, {2, 0, 1, 1, 0, 0, 0, 0, 1}}, {0x2E550, true, {2, 0, 1, 0, 0, 0, 0, 1, 1}},
        {0x2E590, true, {2, 0, 1, 0, 0, 0, 0, 0, 1}}, {0x2E5D0, true, {2, 0, 0, 1, 0, 0, 0, 1, 1}},
        {0x2E610, true, {2, 0, 0, 1, 0, 0, 0, 0, 1}}, {0x2E650, true, {2, 0, 0, 0, 0, 0, 0, 1, 1}},
        {0x2E690, true, {2, 0, 0, 0, 0, 0, 0, 0, 1}}, {0x2E64D, true, {2, 0, 0, 0, 0, 0, 0, 1, 1}},
        {0x2E030, false, {0, 0, 0, 0, 0}},           {0x2E0D0, false, {1, 0, 1, 0, 0}},
        {0x2E170, false, {1, 0, 0, 0, 0}},           {0x2E210, false, {2, 0, 1, 1, 0}},
        {0x2E2B0, false, {2, 0, 1, 0, 0}},           {0x2E2AF, false, {2, 0, 1, 0, 0}},
        {0x2E350, false, {2, 0, 0, 1, 0}},           {0x2E3F0, false, {2, 0, 0, 0, 0}},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        // Both lists are emptied because either core may be the one called, and the size check
        // below expects exactly one call.
        rotation_->calls.clear();
        translation_->calls.clear();
        EXPECT_EQ(call(c.address), out_);
        FakeFn& core = c.rotation ? *rotation_ : *translation_;
        ASSERT_EQ(core.calls.size(), 1u);
        const FakeCall& k = core.calls[0];
        // The output pointer is compared for rotations only. A translation may reach the core with
        // a buffer of its own, since just three floats are passed on to the caller.
        if (c.rotation) {
            EXPECT_EQ(k.arg(0), out_);
        }
        EXPECT_EQ(k.arg(1), model_);
        EXPECT_EQ(k.arg(2), 3u);
        EXPECT_EQ(k.arg(3), model_ + m::kLayerA);
        EXPECT_EQ(k.arg(4), model_ + m::kLayerB);
        EXPECT_EQ(k.arg(5), 0x3E800000u);
        for (size_t i = 0; i < c.bound.size(); i++) EXPECT_EQ(k.arg(6 + i), c.bound[i]) << "argument " << 7 + i;
        if (!c.rotation) {
            const AnimVec4 o = get_anim_vec4(out_);
            EXPECT_EQ(o.x, 1.5f);
            EXPECT_EQ(o.z, 3.5f);
            EXPECT_EQ(o.w, -7.0f);  // the fourth float is not touched
        }
    }
}

// These variants read mode, direction and loops from the model at call time instead of carrying
// them as fixed values. Backwards means a rate below the planted zero of 0.125, so 0.0625 runs
// backwards although it is positive, 0.125 itself does not, and NaN fails the comparison.
TEST_F(SamplerVariants, LiveVariantsReadTheModel) {
    struct Case {
        const char* name;
        float rate;
        uint32_t mode, loop_a, loop_b, reverse;
    } cases[] = {
        {"below the planted zero runs backwards", 0.0625f, 2, 1, 0, 1},
        {"at the planted zero", 0.125f, 1, 0, 7, 0},
        {"NaN is not backwards", kNaN, 0, 3, 1, 0},
    };
    // Each address is paired with the index of the one switch it turns on. 0x2C55B lies just
    // before 0x2C560 and behaves the same.
    const std::pair<uint32_t, uint32_t> live[] = {{0x2C4F0, 10}, {0x2C5D0, 11}, {0x2C560, 12}, {0x2C55B, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wrf(model_ + m::kRate, c.rate);
        wr32(model_ + m::kMode, c.mode);
        wr32(model_ + m::kLayerA + l::kLoop, c.loop_a);
        wr32(model_ + m::kLayerB + l::kLoop, c.loop_b);
        for (auto [address, on] : live) {
            SCOPED_TRACE(address);
            rotation_->calls.clear();
            call(address);
            const FakeCall& k = rotation_->calls.at(0);
            EXPECT_EQ(k.arg(6), c.mode);
            EXPECT_EQ(k.arg(7), c.reverse);
            EXPECT_EQ(k.arg(8), c.loop_a);
            EXPECT_EQ(k.arg(9), c.loop_b);
            // Exactly one of the five switches may be set, so a variant that also turned on a
            // neighbour's would fail here.
            for (uint32_t s = 10; s <= 14; s++) EXPECT_EQ(k.arg(s), s == on ? 1u : 0u);
        }
        translation_->calls.clear();
        call(0x2C9A0);
        const FakeCall& t = translation_->calls.at(0);
        EXPECT_EQ(t.arg(6), c.mode);
        EXPECT_EQ(t.arg(7), c.reverse);
        EXPECT_EQ(t.arg(8), c.loop_a);
        EXPECT_EQ(t.arg(10), 1u);
    }
}

// ---- the assignment --------------------------------------------------------------

using Pair = std::pair<uint32_t, uint32_t>;
// A pair is the rotation sampler and the translation sampler of one part. The turn and look-at
// pairs change the rotation only and share the translation 0x2E030 with the pair used in mode 0.
const Pair kNone{0x2DFF0, 0x2E030}, kTurn{0x2C5D0, 0x2E030}, kOverlay{0x2C4F0, 0x2C9A0}, kLook{0x2C560, 0x2E030};
const Pair kLoop{0x2E090, 0x2E0D0}, kOnce{0x2E130, 0x2E170};
// Part 0 keeps the rotation chosen for it, but its translation is replaced by 0x2E030.
Pair root(Pair p) { return {p.first, 0x2E030}; }

// The defaults describe a model in mode 1 with looping layers and no special feature on, so a case
// names only what differs. The two animation words must stay different: the aim fake tells the
// layers apart by them.
struct State {
    uint32_t mode = 1, loop_a = 1, loop_b = 1;
    uint32_t word_a = 0, word_b = 1;
    uint8_t overlay = 0, plain = 0, look_switch = 0;
    uint32_t aim_a = 0, aim_b = 0;  // the aim angle's answers for the two words
    bool owner = true, look_record = true;
    // Maps a chunk number to the parts it lists. Chunk 6 gives the turned parts, 4 and 5 the
    // overlay parts and 8 the look-at part. Part 2 is in both 4 and 6, which lets the cases show
    // that the turn wins over the overlay.
    std::map<uint32_t, std::vector<uint32_t>> chunks = {{4, {2}}, {5, {3}}, {6, {1, 2}}, {8, {4}}};
};

class SamplerAssignment : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();
    }
    // Builds a fresh model from the state, runs the assignment at 0x0002E6D0 and reads back the
    // table, one pair for each of the five parts. The fakes are local, so they last for this one
    // call.
    std::vector<Pair> assign(const State& s, uint32_t* eax = nullptr) {
        bench_ = std::make_unique<ModelBench>(heap(0x4000), 0x4000);
        AnimationSetPlan own;
        own.parts = 5;
        own.chunks = s.chunks;
        own.animations = {AnimationPlan{}};
        bench_->build_set(own);
        model_ = bench_->bare_model();
        const uint32_t node = bench_->bare_node(model_);
        const uint32_t owner = heap(0x600);
        wr32(owner + game_object::kClassFlags, game_object::class_flag::kCharacter);
        wr32(node + anim::node::kOwner, s.owner ? owner : 0);
        table_ = heap(8 * 5);
        for (uint32_t p = 0; p < 5; p++) {
            // These marks are no sampler addresses. One that is still there afterwards shows that
            // the assignment left that half of the pair alone, as happens in mode 3.
            wr32(table_ + 8 * p, 0x1111);
            wr32(table_ + 8 * p + 4, 0x2222);
            // By default each part has a non-zero key address and one key of each kind, so that
            // the tests for missing keys do not interfere. entry_edits_ overwrites this further
            // down and therefore has to be applied later.
            const uint32_t e = pk::entry(rd32(model_ + m::kLayerAKeys), p);
            wr32(e + pk::kKeys, 0x02800000 + 0x100 * p);
            wr8(e + pk::kRotationCount, 1);
            wr8(e + pk::kTranslationCount, 1);
        }
        wr32(model_ + m::kSamplers, table_);
        wr32(model_ + m::kMode, s.mode);
        wr32(model_ + m::kLayerA + l::kLoop, s.loop_a);
        wr32(model_ + m::kLayerB + l::kLoop, s.loop_b);
        wr32(model_ + m::kLayerA + l::kAnimation, s.word_a);
        wr32(model_ + m::kLayerB + l::kAnimation, s.word_b);
        wr8(model_ + anim::overlay::kActive, s.overlay);
        wr8(model_ + m::kPlainSamplers, s.plain);
        wr8(anim::globals::kLookAtSwitch, s.look_switch);
        for (const auto& [p, keys] : entry_edits_) {
            const uint32_t e = pk::entry(rd32(model_ + m::kLayerAKeys), p);
            wr32(e + pk::kKeys, keys[0]);
            wr8(e + pk::kRotationCount, static_cast<uint8_t>(keys[1]));
            wr8(e + pk::kTranslationCount, static_cast<uint8_t>(keys[2]));
        }

        FakeFn chunks(0x00025450, 8), parts(0x000253B0, 0), look_at(0x00025690, 0), aim(0x0002AF70, 4);
        // A chunk is stored as its count followed by its part numbers. The fake writes the count
        // through the second argument and returns the address behind it, or 0 for both when the
        // set has no such chunk.
        chunks.body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, bench_->own().set);
            const auto it = bench_->own().chunks.find(c.arg(0));
            const uint32_t data = it == bench_->own().chunks.end() ? 0 : it->second + 4;
            wr32(c.arg(1), data ? rd32(it->second) : 0);
            g_eax = data;
        });
        parts.returns_eax(5);
        look_at.returns_eax(s.look_record ? 0x02A00000 : 0);
        // The upper bits are set even when the answer is no, so a caller that tests more than al
        // would take each answer as yes.
        aim.body([&s](const FakeCall& c) { g_eax = 0xFFFFFF00 | (c.arg(0) == s.word_a ? s.aim_a : s.aim_b); });
        const uint32_t r = GuestCall(0x0002E6D0).ecx(model_).pops(0).result(Result::Regs).run().eax;
        if (eax) *eax = r;
        // Five parts give six reads, because the count is also read for the check that ends the
        // loop.
        EXPECT_EQ(parts.calls.size(), 6u);  // read again before each part
        aim_calls_ = aim.calls.size();
        std::vector<Pair> out;
        for (uint32_t p = 0; p < 5; p++) out.push_back({rd32(table_ + 8 * p), rd32(table_ + 8 * p + 4)});
        return out;
    }

    std::unique_ptr<ModelBench> bench_;
    uint32_t model_ = 0, table_ = 0;
    size_t aim_calls_ = 0;
    std::map<uint32_t, std::vector<uint32_t>> entry_edits_;  // part -> {keys, nr, nt}
};

struct AssignmentCase {
    const char* name;
    State state;
    std::vector<Pair> expected;
};

// Expected pairs are listed for parts 0 to 4. By default parts 1 and 2 turn, part 3 is the overlay
// part and part 4 the look-at part, the last two only when switched on. Look-at wins over the
// overlay where both name a part. The plain flag drops turn, aim, overlay and look-at together,
// but part 0 still gets its fixed translation.
TEST_F(SamplerAssignment, ModelStates) {
    auto with = [](auto f) {
        State s;
        f(s);
        return s;
    };
    // The letters give the loop flags of layers A and B in this order: blend_yn has layer A
    // looping and layer B not.
    const Pair blend_yy{0x2E1D0, 0x2E210}, blend_yn{0x2E270, 0x2E2B0}, blend_ny{0x2E310, 0x2E350},
        blend_nn{0x2E3B0, 0x2E3F0};
    // In mode 1 an aim on layer A replaces the turn. In mode 2 layer B decides: with only layer A
    // aimed the turn stays, and with layer B aimed the variant also depends on whether A is. Words
    // such as 0x8000 count as the override set, for which the aim is not asked. Chunk length
    // matters too: chunk 6 with two parts turns both, with three only the first, and an overlay
    // chunk counts only with a single part.
    const AssignmentCase cases[] = {
        {"mode 0", with([](State& s) { s.mode = 0; }), {kNone, kTurn, kTurn, kNone, kNone}},
        {"mode 0 with the overlay", with([](State& s) { s.mode = 0; s.overlay = 1; }),
         {kNone, kTurn, kTurn, kOverlay, kNone}},
        {"mode 1 looping", State{}, {root(kLoop), kTurn, kTurn, kLoop, kLoop}},
        {"mode 1 not looping", with([](State& s) { s.loop_a = 0; }), {root(kOnce), kTurn, kTurn, kOnce, kOnce}},
        {"mode 2, loops yes yes", with([](State& s) { s.mode = 2; }),
         {root(blend_yy), kTurn, kTurn, blend_yy, blend_yy}},
        {"mode 2, loops yes no", with([](State& s) { s.mode = 2; s.loop_b = 0; }),
         {root(blend_yn), kTurn, kTurn, blend_yn, blend_yn}},
        {"mode 2, loops no yes", with([](State& s) { s.mode = 2; s.loop_a = 0; }),
         {root(blend_ny), kTurn, kTurn, blend_ny, blend_ny}},
        {"mode 2, loops no no", with([](State& s) { s.mode = 2; s.loop_a = 0; s.loop_b = 0; }),
         {root(blend_nn), kTurn, kTurn, blend_nn, blend_nn}},
        {"mode 3 keeps the old pairs", with([](State& s) { s.mode = 3; }),
         {{0x1111, 0x2E030}, kTurn, kTurn, {0x1111, 0x2222}, {0x1111, 0x2222}}},
        {"mode 1 aim on layer A, looping", with([](State& s) { s.aim_a = 1; }),
         {root(kLoop), {0x2E450, 0x2E030}, {0x2E450, 0x2E030}, kLoop, kLoop}},
        {"mode 1 aim on layer A, not looping", with([](State& s) { s.aim_a = 1; s.loop_a = 0; }),
         {root(kOnce), {0x2E490, 0x2E030}, {0x2E490, 0x2E030}, kOnce, kOnce}},
        {"mode 1 aim on layer B only: none", with([](State& s) { s.aim_b = 1; }),
         {root(kLoop), kTurn, kTurn, kLoop, kLoop}},
        {"mode 2 aim A only keeps the owner turn", with([](State& s) { s.mode = 2; s.aim_a = 1; }),
         {root(blend_yy), kTurn, kTurn, blend_yy, blend_yy}},
        {"mode 2 aim both, yes no", with([](State& s) { s.mode = 2; s.loop_b = 0; s.aim_a = 1; s.aim_b = 1; }),
         {root(blend_yn), {0x2E550, 0x2E030}, {0x2E550, 0x2E030}, blend_yn, blend_yn}},
        {"mode 2 aim B only, no yes", with([](State& s) { s.mode = 2; s.loop_a = 0; s.aim_b = 1; }),
         {root(blend_ny), {0x2E610, 0x2E030}, {0x2E610, 0x2E030}, blend_ny, blend_ny}},
        {"mode 2 aim both, no no", with([](State& s) { s.mode = 2; s.loop_a = 0; s.loop_b = 0; s.aim_a = 1; s.aim_b = 1; }),
         {root(blend_nn), {0x2E650, 0x2E030}, {0x2E650, 0x2E030}, blend_nn, blend_nn}},
        {"mode 2 aim B only, yes yes", with([](State& s) { s.mode = 2; s.aim_b = 1; }),
         {root(blend_yy), {0x2E510, 0x2E030}, {0x2E510, 0x2E030}, blend_yy, blend_yy}},
        {"aim word in the override set is not asked", with([](State& s) { s.aim_a = 1; s.word_a = 0x8000; }),
         {root(kLoop), kTurn, kTurn, kLoop, kLoop}},
        {"look-at", with([](State& s) { s.look_switch = 1; }), {root(kLoop), kTurn, kTurn, kLoop, kLook}},
        {"look-at over an overlay part",
         with([](State& s) { s.look_switch = 1; s.overlay = 1; s.chunks[5] = {4}; }),
         {root(kLoop), kTurn, kTurn, kLoop, kLook}},
        {"look-at off: no switch", State{}, {root(kLoop), kTurn, kTurn, kLoop, kLoop}},
        {"look-at off: no owner", with([](State& s) { s.look_switch = 1; s.owner = false; }),
         {root(kLoop), kTurn, kTurn, kLoop, kLoop}},
        {"look-at off: no record", with([](State& s) { s.look_switch = 1; s.look_record = false; }),
         {root(kLoop), kTurn, kTurn, kLoop, kLoop}},
        {"look-at off: mode 0", with([](State& s) { s.look_switch = 1; s.mode = 0; }),
         {kNone, kTurn, kTurn, kNone, kNone}},
        {"look-at off: mode 1 word in the override set",
         with([](State& s) { s.look_switch = 1; s.word_a = 0x8005; }), {root(kLoop), kTurn, kTurn, kLoop, kLoop}},
        {"look-at in mode 2 through layer B",
         with([](State& s) { s.look_switch = 1; s.mode = 2; s.word_a = 0x8005; }),
         {root(blend_yy), kTurn, kTurn, blend_yy, kLook}},
        {"plain samplers", with([](State& s) { s.plain = 1; s.overlay = 1; s.look_switch = 1; s.aim_a = 1; }),
         {root(kLoop), kLoop, kLoop, kLoop, kLoop}},
        {"chunk 6 of three parts", with([](State& s) { s.chunks[6] = {1, 2, 3}; }),
         {root(kLoop), kTurn, kLoop, kLoop, kLoop}},
        {"chunk 6 of three, aimed", with([](State& s) { s.chunks[6] = {1, 2, 3}; s.aim_a = 1; }),
         {root(kLoop), {0x2E450, 0x2E030}, kLoop, kLoop, kLoop}},
        {"overlay part 0 keeps no translation", with([](State& s) { s.overlay = 1; s.chunks[4] = {0}; }),
         {{0x2C4F0, 0x2E030}, kTurn, kTurn, kOverlay, kLoop}},
        {"overlay chunk of two parts does not count", with([](State& s) { s.overlay = 1; s.chunks[4] = {0, 4}; s.chunks[5] = {3, 4}; }),
         {root(kLoop), kTurn, kTurn, kLoop, kLoop}},
    };
    for (const AssignmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assign(c.state), c.expected);
    }
}

TEST_F(SamplerAssignment, ModeOnePartsWithoutKeys) {
    // Part 3 has no rotation keys and part 4 no translation keys, so each loses just that half.
    // Part 1 has key address 0 with one rotation key: the rotation is dropped, but the translation
    // address is 0 + 8 x 1 = 8, which is not zero, so the translation stays.
    entry_edits_ = {{3, {0x02800300, 0, 1}}, {4, {0x02800400, 1, 0}}, {1, {0, 1, 1}}};
    State s;
    // Without chunk 6 parts 1 and 2 are ordinary parts. Otherwise the turn would replace their
    // pairs and hide the result of the key test.
    s.chunks.erase(6);
    const std::vector<Pair> expected = {root(kLoop), {0x2DFF0, 0x2E0D0}, kLoop, {0x2DFF0, 0x2E0D0}, {0x2E090, 0x2E030}};
    EXPECT_EQ(assign(s), expected);
    // keys 0 and no rotation keys: keys + 8 nr is 0, so no translation either.
    entry_edits_ = {{1, {0, 0, 1}}};
    State t;
    t.chunks.erase(6);
    EXPECT_EQ(assign(t)[1], kNone);
}

// In mode 2 the aim is asked once for each layer's word, not once for each turned part, so two
// calls are expected. With plain samplers the answer would not be used, and it is not asked at
// all.
TEST_F(SamplerAssignment, AnswersThePartCountAndAsksTheAimOnce) {
    State s;
    s.mode = 2;
    s.aim_a = 1;
    uint32_t eax = 0;
    assign(s, &eax);
    EXPECT_EQ(eax, 5u);
    EXPECT_EQ(aim_calls_, 2u);
    s.plain = 1;
    assign(s);
    EXPECT_EQ(aim_calls_, 0u);
}

}  // namespace
