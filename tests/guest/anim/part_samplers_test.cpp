// The part pose samplers: the layer blends, the aim stage through its
// permuted jump tables, the overlay, owner-turn and look-at stages of the
// rotation sampler, the translation sampler and the look-at permission test.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;
namespace l = anim::layer;
namespace pk = anim::part_keys;
namespace ov = anim::overlay;

namespace VAVODO_TEST_FILE {

// Deliberately not a real zero, so a result that used the planted constant differs from one that
// used a literal 0. In TranslationWithoutKeys it shows up as 0.125 * 0.5 = 0.0625.
constexpr float kZero = 0.125f;  // the planted 0.0
// Three tables of six 4-byte words lying back to back, 0x18 bytes apart. Table 0 serves mode 1,
// table 1 layer A in mode 2 and table 2 layer B in mode 2.
constexpr uint32_t kTables[3] = {0x2C4A8, 0x2C4C0, 0x2C4D8};
// Six case addresses inside the rotation sampler, in the routine's order:
// Rx(a), Ry(a), Rz(-a), Rx(-a), Ry(-a), Rz(a).
constexpr uint32_t kCases[6] = {0x2C010, 0x2C080, 0x2C0F0, 0x2C160, 0x2C1D0, 0x2C240};

// Arguments of one rotation call. The defaults sample layer A alone with every later stage off, so
// a test names only what it changes. Designated initializers must follow the declaration order,
// which keeps weight last.
struct Rotation {
    uint32_t mode = 1, reverse = 0, loop_a = 0, loop_b = 0;
    uint32_t overlay = 0, owner_turn = 0, look_at = 0, aim_a = 0, aim_b = 0;
    float weight = 0;
};

// Runs the two guest samplers with the functions they call replaced by fakes. Each fake leaves its
// own simple arithmetic mark on the pose, so the expected vectors can be worked out by hand and
// show which stages ran.
class PartSamplers : public GuestCodeTest {
protected:
    // The order matters: the base set-up comes first, the bench builds the model before its layer
    // and overlay pointers are read, and the keys are allocated before the fakes that decode their
    // addresses can be called.
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();
        // The tables planted permuted: code k of table t goes to case perm[t][k].
        for (uint32_t t = 0; t < 3; t++)
            for (uint32_t k = 0; k < 6; k++) wr32(kTables[t] + 4 * k, kCases[perm_[t][k]]);
        bench_ = std::make_unique<ModelBench>(heap(0x8000), 0x8000);
        AnimationSetPlan own;
        own.parts = 5;
        // Each entry is a chunk number with its parts. Part 2 takes overlay record 0 and part 3
        // record 1, parts 1 and 2 are the aim parts, and part 4 is the look-at part. Part 0 is in
        // no chunk, so no special stage should touch it.
        own.chunks = {{4, {2}}, {5, {3}}, {6, {1, 2}}, {8, {4}}};
        own.look_at = LookAtPlan{};
        own.animations = {AnimationPlan{}};
        bench_->build_set(own);
        const ModelBench::Owned o = bench_->owned_model();
        model_ = o.model;
        node_ = o.node;
        owner_ = o.owner;
        put_anim_vec4(owner_ + anim::owner::kTurn, {0.5f, 0.25f, 0.125f, 2.0f});
        // Every part has keys in both layers (1 rotation key, 1 translation key) and the overlay records.
        keys_ = heap(0x400);
        // The key memory is never filled, because only its addresses matter to the fakes. Layer A
        // part p sits at offset 0x10 * p, layer B part p at 0x100 + 0x10 * p, and the overlay
        // records at 0x200 and 0x210. Changing this spacing means changing answer() too.
        for (uint32_t p = 0; p < 5; p++) {
            set_entry(layer_entry('A', p), keys_ + 0x10 * p, 1, 1);
            set_entry(layer_entry('B', p), keys_ + 0x100 + 0x10 * p, 1, 1);
        }
        set_entry(rd32(model_ + ov::kKeys), keys_ + 0x200, 1, 1);
        set_entry(rd32(model_ + ov::kKeys) + 8, keys_ + 0x210, 1, 1);
        // Current minus previous gives a different tick count per layer: 0x12345 - 0x12340 = 5 for
        // A and 77 - 70 = 7 for B. Layer A's tick also exceeds 16 bits, so the cut to 0x2345 can
        // be seen.
        for (char which : {'A', 'B'}) {
            wr32(layer(which) + l::kCurrent, which == 'A' ? 0x12345 : 77);
            wr32(layer(which) + l::kPrevious, which == 'A' ? 0x12340 : 70);
            wr32(layer(which) + l::kLength, which == 'A' ? 300 : 400);
            // The differing animation words let the permission fake tell which layer is being
            // asked about: 0 gets allow_a_, anything else allow_b_.
            wr32(layer(which) + l::kAnimation, which == 'A' ? 0 : 1);
        }
        // Above 16 bits as well: the key sampler must receive 0x21, not 0x10021.
        wr32(model_ + ov::kLayer + l::kCurrent, 0x10021);
        wr32(model_ + ov::kLayer + l::kLength, 50);
        wr32(model_ + ov::kLayer + l::kLoop, 1);
        wr32(model_ + m::kAimAxis, 0);
        wrf(model_ + m::kAimAngle, 0.75f);
        out_ = heap(16);

        // The key samplers answer by keys address: layer A part p (p, 1, 0, 1),
        // layer B part p (p, 2, 0, 1), the overlay records (0, 0, 3 or 4, 1).
        rotation_keys_ = std::make_unique<FakeFn>(0x00018270, 0);
        rotation_keys_->args(8).body([this](const FakeCall& c) {
            put_anim_vec4(c.arg(0), answer(c.arg(3)));
            g_eax = c.arg(0);
        });
        translation_keys_ = std::make_unique<FakeFn>(0x00027B70, 0);
        // The address arrives 8 bytes past the part's key block, because the one rotation key
        // comes first, so 8 is taken off before decoding. Adding 10 keeps translations apart from
        // rotations, and the -99 would show up if a fourth float were ever copied out.
        translation_keys_->args(8).body([this](const FakeCall& c) {
            const AnimVec4 v = answer(c.arg(3) - 8);
            put_anim_vec4(c.arg(0), {v.x + 10, v.y + 10, v.z + 10, -99});
            g_eax = c.arg(0);
        });
        // Plain linear interpolation without normalising, where weight 0 gives the first input and
        // 1 the second. Both interpolation routines share it, so the expected values don't depend
        // on which one a stage uses.
        auto lerp = [](const FakeCall& c) {
            const float t = std::bit_cast<float>(c.arg(2));
            for (uint32_t i = 0; i < 4; i++)
                wrf(c.arg(3) + 4 * i, rdf(c.arg(0) + 4 * i) * (1 - t) + rdf(c.arg(1) + 4 * i) * t);
            g_eax = c.arg(3);
        };
        nlerp_ = std::make_unique<FakeFn>(0x000F8570, 0);
        nlerp_->args(4).body(lerp);
        slerp_ = std::make_unique<FakeFn>(0x000F8680, 0);
        slerp_->args(4).body(lerp);
        // Adds the turn to the quaternion in place instead of multiplying. Applying it twice, or
        // to the wrong start value, would change the sum.
        turn_ = std::make_unique<FakeFn>(0x000F8420, 4);
        turn_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 4; i++) wrf(c.ecx + 4 * i, rdf(c.ecx + 4 * i) + rdf(c.arg(0) + 4 * i));
            g_eax = c.arg(0);
        });
        // Only x makes the trip through the matrix: this fake puts it in the first float, the
        // rotations add to that float, and from_matrix_ copies it back. The other three components
        // of the quaternion are left as they were.
        to_matrix_ = std::make_unique<FakeFn>(0x000F8080, 4);
        to_matrix_->body([](const FakeCall& c) { wrf(c.arg(0), rdf(c.ecx)); });
        // One fake for each axis, with i = 0, 1, 2 for x, y, z. Each logs its axis and angle in
        // ops_, which is what the aim tests compare, and adds 100, 200 or 300 to the matrix float.
        for (uint32_t i = 0; i < 3; i++) {
            rotate_[i] = std::make_unique<FakeFn>(std::array<uint32_t, 3>{0x00024030, 0x0002B590, 0x0002B680}[i], 4);
            rotate_[i]->body([this, i](const FakeCall& c) {
                ops_.push_back({i, std::bit_cast<float>(c.arg(0))});
                wrf(c.ecx, rdf(c.ecx) + 100.0f * (i + 1));
            });
        }
        from_matrix_ = std::make_unique<FakeFn>(0x000F8200, 4);
        from_matrix_->body([](const FakeCall& c) { wrf(c.ecx, rdf(c.arg(0))); });
        // Doubles w instead of normalising, so each pass leaves a trace: w goes from 1 to 2 after
        // one call and would be 4 after two.
        unit_ = std::make_unique<FakeFn>(0x000F83B0, 0);
        unit_->body([](const FakeCall& c) { wrf(c.ecx + 12, rdf(c.ecx + 12) * 2); });
        permission_ = std::make_unique<FakeFn>(0x00029C40, 4);
        permission_->body([this](const FakeCall& c) { g_eax = c.arg(0) == 0 ? allow_a_ : allow_b_; });
        // Only the low byte carries the answer. The upper bytes are set even for "no", so a caller
        // testing the whole register would wrongly go on to the solver.
        look_point_ = std::make_unique<FakeFn>(0x00081CC0, 4);
        look_point_->body([this](const FakeCall& c) {
            put_anim_vec4(c.arg(0), {5, 6, 7, 1});
            g_eax = has_point_ ? 0xFFFFFF01 : 0xFFFFFF00;
        });
        records_ = std::make_unique<FakeFn>(0x000253D0, 0);
        records_->returns_eax(bench_->own().part_records);
        parents_ = std::make_unique<FakeFn>(0x000253E0, 0);
        parents_->returns_eax(bench_->own().parent_slots);
        // Part 4's parent slot is 3, which makes the parent matrix address 64 * 3 = 192 bytes into
        // the palette. A slot different from the part number shows that this byte was really used.
        wr8(bench_->own().parent_slots + 4, 3);
        wr32(anim::globals::kPaletteBuilt, 0x02F00000);
        // Marks a solved pose by adding 1000 to x in place, through the fifth argument. Part 4
        // then reads 1004 instead of 4.
        solver_ = std::make_unique<FakeFn>(0x00028FF0, 20);
        solver_->body([](const FakeCall& c) { wrf(c.arg(4), rdf(c.arg(4)) + 1000.0f); });
        // Has no body, so it only records its calls and the pose keeps the value it had before
        // limiting.
        limiter_ = std::make_unique<FakeFn>(0x00029970, 16);
    }

    // Turns a key address back into a pose through its offset from keys_. Offset 0x120 gives (2,
    // 2, 0, 1): 0x20 / 0x10 = 2 is the part, and an offset of 0x100 or more means layer B. From
    // 0x200 on it is an overlay record, with z 3 for the first and 4 for the second.
    AnimVec4 answer(uint32_t keys) const {
        const uint32_t off = keys - keys_;
        if (off >= 0x200) return {0, 0, off == 0x200 ? 3.0f : 4.0f, 1};
        return {static_cast<float>((off & 0xFF) / 0x10), off < 0x100 ? 1.0f : 2.0f, 0, 1};
    }
    uint32_t layer(char which) const { return model_ + (which == 'A' ? m::kLayerA : m::kLayerB); }
    uint32_t layer_entry(char which, uint32_t p) const { return pk::entry(rd32(layer(which) + l::kKeys), p); }
    // The rotation count must match the layout, since the translation keys are found behind the
    // rotation keys.
    static void set_entry(uint32_t e, uint32_t keys, uint8_t nr, uint8_t nt) {
        wr32(e + pk::kKeys, keys);
        wr8(e + pk::kRotationCount, nr);
        wr8(e + pk::kTranslationCount, nt);
    }

    // Fills the output with -7 first, so a component the sampler fails to write stands out. It
    // also checks that the routine returns the output pointer, which rules this helper out for
    // calls that are expected to break off.
    AnimVec4 rotation(uint32_t part, const Rotation& r) {
        put_anim_vec4(out_, {-7, -7, -7, -7});
        const uint32_t eax = GuestCall(0x0002BCD0)
                                 .args({out_, model_, part, layer('A'), layer('B'), std::bit_cast<uint32_t>(r.weight),
                                        r.mode, r.reverse, r.loop_a, r.loop_b, r.overlay, r.owner_turn, r.look_at,
                                        r.aim_a, r.aim_b})
                                 .pops(0)
                                 .result(Result::Eax)
                                 .run()
                                 .eax;
        EXPECT_EQ(eax, out_);
        return get_anim_vec4(out_);
    }
    // Passes 0xDEAD in the slot that follows loop_a. Layer B's loop value has to come from the
    // layer itself, and TranslationByMode would catch the marker if it reached the key sampler.
    AnimVec4 translation(uint32_t part, uint32_t mode, float weight, uint32_t overlay, uint32_t reverse = 0,
                         uint32_t loop_a = 0) {
        put_anim_vec4(out_, {-7, -7, -7, -7});
        const uint32_t eax = GuestCall(0x0002C640)
                                 .args({out_, model_, part, layer('A'), layer('B'), std::bit_cast<uint32_t>(weight),
                                        mode, reverse, loop_a, 0xDEAD, overlay})
                                 .pops(0)
                                 .result(Result::Eax)
                                 .run()
                                 .eax;
        EXPECT_EQ(eax, out_);
        return get_anim_vec4(out_);
    }

    // Row t gives the case each axis code of table t leads to. With table 0, code 0 goes to case
    // 3, which is Rx(-a). The rows differ, so reading the wrong table or ignoring the table words
    // fails for some code.
    const uint32_t perm_[3][6] = {{3, 0, 5, 1, 4, 2}, {1, 2, 3, 4, 5, 0}, {5, 4, 3, 2, 1, 0}};
    std::unique_ptr<ModelBench> bench_;
    uint32_t model_ = 0, node_ = 0, owner_ = 0, keys_ = 0, out_ = 0;
    uint32_t allow_a_ = 0, allow_b_ = 0;
    bool has_point_ = true;
    // Axis and angle of each rotation in call order. It grows until a test clears it, so loops
    // must clear it before every call whose count they check.
    std::vector<std::pair<uint32_t, float>> ops_;
    std::unique_ptr<FakeFn> rotation_keys_, translation_keys_, nlerp_, slerp_, turn_, to_matrix_, rotate_[3],
        from_matrix_, unit_, permission_, look_point_, records_, parents_, solver_, limiter_;
};

// Compares exactly, without a tolerance. That works because the inputs and weights are small
// binary fractions such as 0.25 and 0.75, whose products and sums have no rounding error.
void expect_vec(AnimVec4 got, AnimVec4 want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
    EXPECT_EQ(got.w, want.w);
}

// Mode 0 samples neither layer: the rotation falls back to the identity quaternion and the
// translation to zeros, with no key lookup.
TEST_F(PartSamplers, ModeZeroWithEveryStageOff) {
    expect_vec(rotation(0, {.mode = 0}), {0, 0, 0, 1});
    const AnimVec4 t = translation(0, 0, 0, 0);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
    EXPECT_EQ(t.w, -7.0f);  // the fourth float is not touched
    EXPECT_TRUE(rotation_keys_->calls.empty());
    EXPECT_TRUE(translation_keys_->calls.empty());
}

TEST_F(PartSamplers, LayerSamplingArguments) {
    // Part 1's keys are at keys_ + 0x10 and the fake answers (1, 1, 0, 1) for them, so the pose
    // alone already proves which layer and part were read.
    expect_vec(rotation(1, {.mode = 1, .reverse = 1, .loop_a = 1}), {1, 1, 0, 1});
    const FakeCall& c = rotation_keys_->calls.at(0);
    EXPECT_EQ(c.arg(1), 0x2345u);  // low 16 bits of the tick
    EXPECT_EQ(c.arg(2), 300u);
    EXPECT_EQ(c.arg(3), keys_ + 0x10);
    EXPECT_EQ(c.arg(4), 1u);
    EXPECT_EQ(c.arg(5), 1u);
    EXPECT_EQ(c.arg(6), layer_entry('A', 1) + pk::kRotationCursor);
    EXPECT_EQ(c.arg(7), 1u);
    // A part without keys is the identity.
    wr32(layer_entry('A', 1) + pk::kKeys, 0);
    // The key count is still 1 here, so it is the zero address alone that makes the part an
    // identity.
    expect_vec(rotation(1, {.mode = 1}), {0, 0, 0, 1});
}

TEST_F(PartSamplers, BlendOfTheLayers) {
    // At weight 0 the result equals layer A, yet layer B is still sampled and the blend still
    // called, since the checks below need both calls on record.
    expect_vec(rotation(0, {.mode = 2, .loop_b = 1, .weight = 0}), {0, 1, 0, 1});
    const FakeCall& b = rotation_keys_->calls.at(1);
    EXPECT_EQ(b.arg(5), 1u);  // layer B's loop argument
    EXPECT_EQ(std::bit_cast<float>(nlerp_->calls.at(0).arg(2)), 0.0f);
    // Only y differs between the layers: 1 * 0.75 + 2 * 0.25 = 1.25.
    expect_vec(rotation(0, {.mode = 2, .weight = 0.25f}), {0, 1.25f, 0, 1});
}

// Goes through all 18 pairs of table and code. The expected operation is looked up in perm_, so
// the test passes only if the routine really jumps through the planted words.
TEST_F(PartSamplers, AimStageFollowsThePermutedTables) {
    struct Case {
        const char* name;
        uint32_t mode, aim_a, aim_b, table;
    } cases[] = {
        {"mode 1", 1, 1, 0, 0},
        {"mode 2 layer A", 2, 1, 0, 1},
        {"mode 2 layer B", 2, 0, 1, 2},
    };
    for (const Case& c : cases) {
        for (uint32_t code = 0; code < 6; code++) {
            SCOPED_TRACE(testing::Message() << c.name << " code " << code);
            ops_.clear();
            wr32(model_ + m::kAimAxis, code);
            rotation(1, {.mode = c.mode, .aim_a = c.aim_a, .aim_b = c.aim_b});
            ASSERT_EQ(ops_.size(), 1u);
            // The six cases repeat the axes x, y, z, so op % 3 is the axis, and cases 2, 3 and 4
            // take the negated angle. Table 1 with code 1 leads to case 2, which is axis 2 with
            // -0.75.
            const uint32_t op = perm_[c.table][code];
            EXPECT_EQ(ops_[0].first, op % 3);
            EXPECT_EQ(ops_[0].second, (op == 2 || op == 3 || op == 4) ? -0.75f : 0.75f);
        }
    }
}

// Which parts are aimed depends on the chunk's length: with two listed parts both turn, with three
// the second does not. An unaimed part must also skip the normalisation, hence the check on unit_.
TEST_F(PartSamplers, AimStageParts) {
    struct Case {
        const char* name;
        std::vector<uint32_t> chunk;
        uint32_t part;
        bool aimed;
    } cases[] = {
        {"first of two", {1, 2}, 1, true},
        {"second of two", {1, 2}, 2, true},
        {"second of three", {1, 2, 3}, 2, false},
        {"first of three", {1, 2, 3}, 1, true},
        {"not listed", {1, 2}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationSetPlan own;
        own.parts = 5;
        own.chunks = {{6, c.chunk}};
        const AnimationSet& s = bench_->build_set(own);
        // The model still points at the set built in SetUp, so the new chunk list has no effect
        // until this pointer is replaced.
        wr32(model_ + m::kSet, s.set);
        ops_.clear();
        unit_->calls.clear();
        rotation(c.part, {.mode = 1, .aim_a = 1});
        EXPECT_EQ(ops_.size(), c.aimed ? 1u : 0u);
        EXPECT_EQ(unit_->calls.size(), c.aimed ? 1u : 0u);
    }
}

TEST_F(PartSamplers, AxisCodeAboveFiveSkipsTheRotationOnly) {
    // 6 is the first code past the table's six entries, so it must not be used as an index. The
    // trip through the matrix and the normalisation still happen, once each.
    wr32(model_ + m::kAimAxis, 6);
    rotation(1, {.mode = 1, .aim_a = 1});
    EXPECT_TRUE(ops_.empty());
    EXPECT_EQ(from_matrix_->calls.size(), 1u);
    EXPECT_EQ(unit_->calls.size(), 1u);
}

TEST_F(PartSamplers, AimTableWordOutsideTheRoutineIsAJump) {
    // Slot 2 of table 0 is itself at 0x2C4A8 + 8 = 0x2C4B0, so the word written here is its own
    // address and matches none of the six cases.
    wr32(kTables[0] + 4 * 2, 0x0002C4B0);
    wr32(model_ + m::kAimAxis, 2);
    // Declared before the call so that the message is expected while the routine runs. The call is
    // made directly because rotation() insists on getting the output pointer back, and here eax is
    // 0.
    ExpectedReport lost("[ICALL] Failed to resolve VA 0x0002C4B0");
    // The unresolved jump returns to the caller with eax 0.
    const uint32_t eax = GuestCall(0x0002BCD0)
                             .args({out_, model_, 1, layer('A'), layer('B'), 0, 1, 0, 0, 0, 0, 0, 0, 1, 0})
                             .pops(0)
                             .result(Result::Eax)
                             .run()
                             .eax;
    EXPECT_EQ(eax, 0u);
    EXPECT_TRUE(ops_.empty());
}

TEST_F(PartSamplers, OverlayStage) {
    struct Case {
        const char* name;
        uint8_t in, out;
        uint32_t counter, length;
        uint32_t part;
        AnimVec4 expected;
    } cases[] = {
        // R = layer A part p = (p, 1, 0, 1); O = (0, 0, 3 or 4, 1); the fakes interpolate linearly.
        {"no fade: the overlay pose", 0, 0, 5, 20, 2, {0, 0, 3, 1}},
        {"chunk 5's part takes record 1", 0, 0, 5, 20, 3, {0, 0, 4, 1}},
        {"fading in at the fade length: the overlay pose", 1, 0, 20, 20, 2, {0, 0, 3, 1}},
        {"fading in a quarter", 1, 0, 5, 20, 2, {1.5f, 0.75f, 0.75f, 1}},
        {"fading out at 0: the overlay pose", 0, 1, 0, 20, 2, {0, 0, 3, 1}},
        {"fading out a quarter", 0, 1, 5, 20, 2, {0.5f, 0.25f, 2.25f, 1}},
        {"not an overlay part", 0, 0, 5, 20, 1, {1, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(model_ + ov::kFadingIn, c.in);
        wr8(model_ + ov::kFadingOut, c.out);
        wr32(model_ + ov::kFadeCounter, c.counter);
        wr32(model_ + ov::kFadeLength, c.length);
        expect_vec(rotation(c.part, {.mode = 1, .overlay = 1}), c.expected);
    }
    // The log is not cleared between cases, so call 1 belongs to the first of them: call 0 sampled
    // layer A and call 1 the overlay record.
    const FakeCall& o = rotation_keys_->calls.at(1);
    EXPECT_EQ(o.arg(1), 0x21u);
    EXPECT_EQ(o.arg(2), 50u);
    EXPECT_EQ(o.arg(5), 1u);
    EXPECT_EQ(o.arg(7), 0u);
    // An overlay record without keys leaves R.
    wr32(rd32(model_ + ov::kKeys) + pk::kKeys, 0);
    expect_vec(rotation(2, {.mode = 1, .overlay = 1}), {2, 1, 0, 1});
}

TEST_F(PartSamplers, OwnerTurnOnTheFirstAimPart) {
    struct Case {
        const char* name;
        uint32_t part, flags;
        bool owner, turned;
    } cases[] = {
        {"first aim part", 1, game_object::class_flag::kCharacter, true, true},
        {"second aim part", 2, game_object::class_flag::kCharacter, true, false},
        {"owner without 0x200", 1, 0x100, true, false},
        {"no owner", 1, game_object::class_flag::kCharacter, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        turn_->calls.clear();
        wr32(owner_ + game_object::kClassFlags, c.flags);
        wr32(node_ + anim::node::kOwner, c.owner ? owner_ : 0);
        // Mode 0 starts from the identity (0, 0, 0, 1), so the sum is the owner's turn with w 2 +
        // 1 = 3. A normalisation afterwards would have made it 6.
        const AnimVec4 r = rotation(c.part, {.mode = 0, .owner_turn = 1});
        ASSERT_EQ(turn_->calls.size(), c.turned ? 1u : 0u);
        if (c.turned) {
            EXPECT_EQ(turn_->calls[0].arg(0), owner_ + anim::owner::kTurn);
            expect_vec(r, {0.5f, 0.25f, 0.125f, 3.0f});  // no normalisation after
        }
    }
}

// Either layer's permission is enough, but there must also be a point to look at. Failing either
// one skips only the solver; the limiter, the normalisation and the stored previous pose follow in
// every case.
TEST_F(PartSamplers, LookAtStage) {
    struct Case {
        const char* name;
        uint32_t allow_a, allow_b;
        bool point, solved;
    } cases[] = {
        {"layer A allows", 1, 0, true, true},
        {"only layer B allows", 0, 0xFFFFFF01, true, true},
        {"upper bytes of the answer do not count", 0xFFFFFF00, 0, true, false},
        {"nothing to look at", 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        solver_->calls.clear();
        limiter_->calls.clear();
        allow_a_ = c.allow_a;
        allow_b_ = c.allow_b;
        has_point_ = c.point;
        // An arbitrary number is enough, because the solver fake never reads through it and the
        // test only checks that it is passed on unchanged.
        wr32(model_ + m::kPaletteWorld, 0x4711);
        const AnimVec4 r = rotation(4, {.mode = 1, .look_at = 1});
        ASSERT_EQ(solver_->calls.size(), c.solved ? 1u : 0u);
        if (c.solved) {
            const FakeCall& s = solver_->calls[0];
            EXPECT_EQ(s.ecx, model_);
            EXPECT_EQ(s.arg(0), 0x4711u);
            EXPECT_EQ(s.arg(1), 0x02F00000u + 64 * 3);  // the parent slot byte of part 4
            EXPECT_EQ(s.arg(2), bench_->own().part_records + 128 * 4);
        }
        // Limited, normalised and stored whatever the solver did.
        ASSERT_EQ(limiter_->calls.size(), 1u);
        const FakeCall& t = limiter_->calls[0];
        EXPECT_EQ(t.arg(0), model_ + m::kLookAtPrevious);
        // Input and output are the same address, so the pose is limited in place.
        EXPECT_EQ(t.arg(1), t.arg(3));
        EXPECT_EQ(std::bit_cast<float>(t.arg(2)), 5.0f);  // layer A's ticks
        // Part 4 starts with x = 4 and gains 1000 if solved. In the expected vector w is 2, the
        // mark of exactly one normalisation.
        const float x = c.solved ? 1004.0f : 4.0f;
        expect_vec(r, {x, 1, 0, 2});
        EXPECT_EQ(rdf(model_ + m::kLookAtPrevious), x);
    }
}

// The model's layer mode (+0x528) decides, not the variant's bound one.
TEST_F(PartSamplers, LookAtTicksFromLayerBWhenAtThePlantedZero) {
    // The constant the ticks are compared with now equals layer A's 5, so A counts as not having
    // moved. In mode 2 the limiter then gets layer B's 7, while in mode 1 it keeps the 5.
    ImagePlanter().f32(0x18AC58, 5.0f);  // layer A's five ticks
    for (uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        limiter_->calls.clear();
        wr32(model_ + m::kMode, mode);
        rotation(4, {.mode = 1, .look_at = 1});
        EXPECT_EQ(std::bit_cast<float>(limiter_->calls.at(0).arg(2)), mode == 2 ? 7.0f : 5.0f);
    }
}

// Each case breaks one condition and leaves the others met. A closed gate must end the stage
// before the permission question and before the limiter, unlike a refusal in LookAtStage.
TEST_F(PartSamplers, LookAtStageGates) {
    struct Case {
        const char* name;
        uint32_t part;
        bool owner, record;
        uint32_t flags;
    } cases[] = {
        {"not the look-at part", 3, true, true, game_object::class_flag::kCharacter},
        {"no owner", 4, false, true, game_object::class_flag::kCharacter},
        {"no look-at record", 4, true, false, game_object::class_flag::kCharacter},
        {"owner without 0x200", 4, true, true, 0x400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(node_ + anim::node::kOwner, c.owner ? owner_ : 0);
        wr32(owner_ + game_object::kClassFlags, c.flags);
        // The block stores the look-at record as an offset from its own start, and 0 means there
        // is none.
        wr32(bench_->own().block + anim::skeleton_block::kLookAt,
             c.record ? bench_->own().look_at - bench_->own().block : 0);
        rotation(c.part, {.mode = 1, .look_at = 1});
        EXPECT_TRUE(limiter_->calls.empty());
        EXPECT_TRUE(permission_->calls.empty());
    }
}

// ---- translation -----------------------------------------------------------------

TEST_F(PartSamplers, TranslationByMode) {
    // Layer A part 1: (11, 11, 10); layer B part 1: (11, 12, 10).
    expect_vec(translation(1, 1, 0, 0, 1, 1), {11, 11, 10, -7});
    const FakeCall& a = translation_keys_->calls.at(0);
    EXPECT_EQ(a.arg(3), keys_ + 0x10 + 8);  // after the one rotation key
    EXPECT_EQ(a.arg(4), 1u);
    EXPECT_EQ(a.arg(5), 1u);
    EXPECT_EQ(a.arg(6), layer_entry('A', 1) + pk::kTranslationCursor);
    EXPECT_EQ(a.arg(7), 1u);
    // Differs from both the 0xDEAD argument and the loop value 1 used above, so a 5 in the call
    // can only come from this word.
    wr32(layer('B') + l::kLoop, 5);
    expect_vec(translation(1, 2, 0.5f, 0), {11, 11.5f, 10, -7});
    // Calls add up over the test: call 0 came from the mode 1 sample, calls 1 and 2 are layers A
    // and B of the mode 2 sample.
    EXPECT_EQ(translation_keys_->calls.at(2).arg(5), 5u);  // layer B's own loop word
}

TEST_F(PartSamplers, TranslationWithoutKeys) {
    // A part record whose keys address is 0 (and no rotation keys) has no translation.
    set_entry(layer_entry('A', 1), 0, 0, 0);
    set_entry(layer_entry('B', 1), 0, 0, 0);
    expect_vec(translation(1, 1, 0, 0), {0, 0, 0, -7});
    // Mode 2: A contributes zeros, B three copies of the planted 0.0.
    const float w = 0.5f;
    // Blending 0 with 0.125 at weight 0.5 gives 0.0625, so layer B's share must have been read
    // from the planted constant.
    expect_vec(translation(1, 2, w, 0), {kZero * w, kZero * w, kZero * w, -7});
}

TEST_F(PartSamplers, TranslationOverlay) {
    // The counter is set while both fade flags are still clear, so the first check shows that it
    // is ignored without a flag and the overlay replaces T completely.
    wr32(model_ + ov::kFadeCounter, 5);
    wr32(model_ + ov::kFadeLength, 20);
    // T = layer A part 2 (12, 11, 10), O = (10, 10, 13).
    expect_vec(translation(2, 1, 0, 1), {10, 10, 13, -7});
    wr8(model_ + ov::kFadingIn, 1);
    // A quarter of the way from T to O: x is 12 * 0.75 + 10 * 0.25 = 11.5 and z is 10 * 0.75 + 13
    // * 0.25 = 10.75.
    expect_vec(translation(2, 1, 0, 1), {11.5f, 10.75f, 10.75f, -7});
    wr8(model_ + ov::kFadingIn, 0);
    wr8(model_ + ov::kFadingOut, 1);
    // The same quarter from O back to T: x is 10 * 0.75 + 12 * 0.25 = 10.5 and z is 13 * 0.75 + 10
    // * 0.25 = 12.25.
    expect_vec(translation(2, 1, 0, 1), {10.5f, 10.25f, 12.25f, -7});
    const FakeCall& o = translation_keys_->calls.back();
    EXPECT_EQ(o.arg(1), 0x21u);
    EXPECT_EQ(o.arg(7), 0u);
}

// ---- the look-at permission test ---------------------------------------------------

class LookAtPermission : public GuestCodeTest {
protected:
    // No fakes here: the permission routine runs against real model data. The three animations are
    // one that allows looking, one that doesn't, and an empty slot without a record.
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_ = std::make_unique<ModelBench>(heap(0x4000), 0x4000);
        AnimationSetPlan own;
        own.look_at = LookAtPlan{};
        AnimationPlan allowed, refused;
        allowed.look_at = 1;
        own.animations = {allowed, refused, std::nullopt};
        bench_->build_set(own);
        const ModelBench::Owned o = bench_->owned_model();
        model_ = o.model;
        node_ = o.node;
        owner_ = o.owner;
    }
    // The model goes in ecx and the animation word on the stack, which the routine pops itself.
    // Only the low byte of eax is the answer.
    uint32_t ask(uint32_t word) {
        return GuestCall(0x00029C40).ecx(model_).args({word}).pops(4).result(Result::Al).run().eax & 0xFF;
    }
    std::unique_ptr<ModelBench> bench_;
    uint32_t model_ = 0, node_ = 0, owner_ = 0;
};

TEST_F(LookAtPermission, Cases) {
    EXPECT_EQ(ask(0), 1u);
    EXPECT_EQ(ask(1), 0u);
    EXPECT_EQ(ask(2), 0u);       // no record
    EXPECT_EQ(ask(0x8000), 0u);  // the override set is not consulted
    wr8(owner_ + anim::owner::kQuiet, 1);
    EXPECT_EQ(ask(0), 0u);
    // Cleared again so that the class flags alone decide the next answers; further down the flag
    // is restored for the same reason before the look-at record is removed.
    wr8(owner_ + anim::owner::kQuiet, 0);
    for (uint32_t flags : {0u, 0x100u, 0x400u}) {
        wr32(owner_ + game_object::kClassFlags, flags);
        EXPECT_EQ(ask(0), 0u);
    }
    wr32(owner_ + game_object::kClassFlags, game_object::class_flag::kCharacter);
    wr32(bench_->own().block + anim::skeleton_block::kLookAt, 0);
    EXPECT_EQ(ask(0), 0u);
    wr32(node_ + anim::node::kOwner, 0);
    EXPECT_EQ(ask(0), 0u);
}

}  // namespace
