// The light set-up of a model draw: scene colours and vector, the point
// light choice with the two reference scores kept (K planted odd), the
// range squared in the slot, flat mode, the part's matrix position (the
// identity for a part index beyond the parts), and the draw record copy.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "guest/text/model_image.h"
#include "guest/text/model_lights.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using text::LightBlock;
using text::LightRecord;
using text::ModelImage;
using text::ModelInstance;

namespace VAVODO_TEST_FILE {

using Vec = std::array<float, 4>;
// Guest address of the float the scores are held against. A score is the range squared less the
// squared distance, and 100000 is added before the comparison, so the planted 99990.5 puts the
// limit at 99990.5 - 100000 = -9.5.
constexpr uint32_t kK = 0x00170AA8;
constexpr uint32_t kScene0 = 0x001EE230, kScene1 = 0x001EE258;

Vec read4(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}; }
void write4(uint32_t at, const Vec& v) {
    for (uint32_t w = 0; w < 4; w++) wrf(at + 4 * w, v[w]);
}

// Runs the light set-up at 0x0003DA80 on a small hand-built object and instance. Results are read
// back from the fixed LightBlock addresses, so each test has to call run before it reads a slot.
class ModelLightsTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(kK, 99990.5f);  // K: a score qualifies above -9.5
        // The colours are short binary fractions, so their products with the tints below are exact
        // and can be compared with ==.
        write4(kScene0 + LightRecord::kColour, {0.5f, 0.25f, 2.0f, 4.0f});
        write4(kScene0 + LightRecord::kPosition, {0.125f, 0.375f, -1.0f, 0.0f});
        write4(kScene1 + LightRecord::kColour, {1.5f, 3.0f, 0.75f, 8.0f});
        image_ = heap(0x120);
        instance_ = heap(32);
        wr32(instance_, image_);
        object_ = heap(0x130);
        const uint32_t vtable = heap(0x100);
        // Reached through slot 0x8C of the object's vtable. Its answer counts in the low byte
        // alone, hence the junk in the upper bytes here and the 0xFFFFFF00 that a test uses for
        // no.
        takes_ = std::make_unique<FakeFn>(0x00160800, 0);
        takes_->returns_eax(0xABCDEF01);
        FakeVtable(vtable).slot(0x8C, *takes_);
        wr32(object_, vtable);
        // The point that distances are measured from, unless the part's matrix supplies one.
        write4(object_ + 0xF0, {0, 0, 0, 1});
        // The scene light getters and copies run for real.
    }
    // Builds one light record. The range travels as the fourth component of the colour, so
    // colour[3] from the caller is ignored.
    uint32_t light(const Vec& position, float range, const Vec& colour) {
        const uint32_t l = heap(0x30);
        write4(l + LightRecord::kPosition, position);
        write4(l + LightRecord::kColour, {colour[0], colour[1], colour[2], range});
        return l;
    }
    // Sets the count and the pointers. Pointers beyond a shorter new list stay in memory, so the
    // count is what must end the walk.
    void lights(const std::vector<uint32_t>& ls) {
        wr32(instance_ + ModelInstance::kLightCount, static_cast<uint32_t>(ls.size()));
        for (uint32_t k = 0; k < ls.size(); k++) wr32(instance_ + ModelInstance::kLights + 4 * k, ls[k]);
    }
    // Seven stack arguments, 28 bytes popped by the callee. The tint goes over as raw float bits,
    // and flat mode is told by the low byte with the upper bytes set either way. The result is 16
    // for each slot filled: 0, 16 or 32.
    uint32_t run(const Vec& tint, uint32_t part, bool flat) {
        return GuestCall(0x0003DA80)
            .ecx(instance_)
            .args({object_, std::bit_cast<uint32_t>(tint[0]), std::bit_cast<uint32_t>(tint[1]),
                   std::bit_cast<uint32_t>(tint[2]), std::bit_cast<uint32_t>(tint[3]), part,
                   flat ? 0xFFFFFF01u : 0xFFFFFF00u})
            .pops(28)
            .result(Result::Eax)
            .run()
            .eax;
    }
    uint32_t image_ = 0, instance_ = 0, object_ = 0;
    std::unique_ptr<FakeFn> takes_;
};

// What an unused slot holds, in its position and its colour alike.
const Vec kEmpty = {0, 0, 0, 1};

TEST_F(ModelLightsTest, SceneColoursTintedAndSlotsEmptyWithoutLights) {
    for (bool takes : {true, false}) {
        SCOPED_TRACE(takes);
        takes_->returns_eax(takes ? 1 : 0xFFFFFF00);
        // This light would qualify, with 9 - 1 = 8. In the second pass it is still listed and the
        // object's refusal alone keeps the slots empty; in the first pass the list is emptied
        // instead.
        lights({light({1, 0, 0, 1}, 3, {1, 1, 1, 0})});
        if (takes) lights({});
        EXPECT_EQ(run({2, 4, 0.5f, 0.25f}, 0, false), 0u);
        EXPECT_EQ(read4(LightBlock::kSceneVector), (Vec{0.125f, 0.375f, -1.0f, 0.0f}));
        EXPECT_EQ(read4(LightBlock::kFirstColour), (Vec{1.0f, 1.0f, 1.0f, 1.0f}));
        // Component by component: 1.5 x 2, 3 x 4, 0.75 x 0.5 and 8 x 0.25. The fourth component is
        // tinted too.
        EXPECT_EQ(read4(LightBlock::kSecondColour), (Vec{3.0f, 12.0f, 0.375f, 2.0f}));
        for (uint32_t a : {LightBlock::kSlot0, LightBlock::kSlot0Colour, LightBlock::kSlot1, LightBlock::kSlot1Colour})
            EXPECT_EQ(read4(a), kEmpty);
    }
}

// With ordinary scores a later qualifying light replaces the earlier one in slot 0, even at an
// equal score (both are 4 - 1 = 3 in the third case), and slot 1 stays empty.
TEST_F(ModelLightsTest, LightChoice) {
    takes_->returns_eax(1);
    struct Case {
        const char* name;
        std::vector<std::pair<Vec, float>> ls;  // position, range
        int slot0;                              // index of the light in slot 0, -1 none
    } cases[] = {
        {"distance 5, range 3: -16 is not above -9.5", {{{5, 0, 0, 1}, 3}}, -1},
        {"distance 3, range 2: -5 qualifies", {{{0, 3, 0, 1}, 2}}, 0},
        {"two qualify: the later one only", {{{1, 0, 0, 1}, 2}, {{0, 0, 1, 1}, 2}}, 1},
        {"a qualifier, then one that does not", {{{1, 0, 0, 1}, 2}, {{5, 0, 0, 1}, 3}}, 0},
        {"range 0 at the position: 0 qualifies", {{{0, 0, 0, 7}, 0}}, 0},
        {"score -9.5 exactly is not above", {{{2.5f, 2, 0.5f, 1}, 1}}, -1},  // 1 - 10.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> ls;
        for (const auto& [p, r] : c.ls) ls.push_back(light(p, r, {0.5f, 0.75f, 1.5f, 0}));
        lights(ls);
        const uint32_t eax = run({1, 1, 1, 1}, 0, false);
        EXPECT_EQ(eax, c.slot0 < 0 ? 0u : 16u);
        EXPECT_EQ(read4(LightBlock::kSlot1), kEmpty);
        EXPECT_EQ(read4(LightBlock::kSlot1Colour), kEmpty);
        if (c.slot0 < 0) {
            EXPECT_EQ(read4(LightBlock::kSlot0), kEmpty);
            continue;
        }
        const auto& [p, r] = c.ls[static_cast<size_t>(c.slot0)];
        // The range is squared into the fourth component: 2 gives 4. The light's own fourth
        // component is dropped, so the 7 in the range 0 case must come out as 0.
        EXPECT_EQ(read4(LightBlock::kSlot0), (Vec{p[0], p[1], p[2], r * r}));
        // The range that sat in the colour's fourth component is replaced by 1.
        EXPECT_EQ(read4(LightBlock::kSlot0Colour), (Vec{0.5f, 0.75f, 1.5f, 1.0f}));
    }
}

TEST_F(ModelLightsTest, ScoreSwampingTheReferenceGoesToSlotZero) {
    // A score of about 1e22: adding 100000 does not change it in double, so
    // the light becomes best0; a later qualifying light then takes slot 1.
    takes_->returns_eax(1);
    // K is raised so that the second score, 4e20, still qualifies yet does change when 100000 is
    // added: doubles near 4e20 are 65536 apart, near 1e22 they are 2097152 apart.
    ImagePlanter().f32(kK, 1.0e20f);
    const uint32_t huge = light({0, 0, 0, 1}, 1.0e11f, {1, 2, 3, 0});
    const uint32_t big = light({0, 0, 0, 1}, 2.0e10f, {4, 5, 6, 0});
    lights({huge, big});
    EXPECT_EQ(run({1, 1, 1, 1}, 0, false), 32u);
    EXPECT_EQ(read4(LightBlock::kSlot0Colour), (Vec{1, 2, 3, 1}));
    EXPECT_EQ(read4(LightBlock::kSlot1Colour), (Vec{4, 5, 6, 1}));
}

// The listed light sits on the object with range 5 and would score 25, so the empty slot and the
// result 0 come from flat mode. The object is not even asked whether it takes lights.
TEST_F(ModelLightsTest, FlatModeUsesTheTintAndKeepsTheSceneVector) {
    write4(LightBlock::kSceneVector, {9, 8, 7, 6});
    lights({light({0, 0, 0, 1}, 5, {1, 1, 1, 0})});
    EXPECT_EQ(run({1, 0.5f, 0.5f, 1}, 0, true), 0u);
    EXPECT_EQ(read4(LightBlock::kFirstColour), (Vec{1, 0.5f, 0.5f, 1}));
    EXPECT_EQ(read4(LightBlock::kSecondColour), (Vec{1, 0.5f, 0.5f, 1}));
    EXPECT_EQ(read4(LightBlock::kSceneVector), (Vec{9, 8, 7, 6}));
    EXPECT_EQ(read4(LightBlock::kSlot0), kEmpty);
    EXPECT_EQ(takes_->calls.size(), 0u);
}

TEST_F(ModelLightsTest, PositionAtThePartMatrix) {
    takes_->returns_eax(1);
    // The object's matrix O moves by (10, 0, 0); part matrices by (0, 20, 0).
    for (uint32_t k = 0; k < 16; k++) wrf(object_ + 0x60 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    // Byte 48 is element 12, the x of the translation row; byte 52 in the fake below is its y.
    wrf(object_ + 0x60 + 48, 10.0f);
    // Far from both lights, so neither can qualify by way of the object's own position.
    write4(object_ + 0xF0, {100, 100, 100, 1});
    wr32(image_ + ModelImage::kAttached, 1);
    FakeFn part_matrix(0x00090DE0, 8);
    part_matrix.body([](const FakeCall& c) {
        if (c.arg(0) >= 2) return;  // two parts: a later index leaves out unwritten
        for (uint32_t k = 0; k < 16; k++) wrf(c.arg(1) + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        wrf(c.arg(1) + 52, 20.0f);
    });
    // A light at (10, 20, 0) with range 2 qualifies only at the part's
    // position; at the object's own position it is far away.
    const uint32_t at_part = light({10, 20, 0, 1}, 2, {1, 1, 1, 0});
    const uint32_t at_origin_move = light({10, 0, 0, 1}, 2, {2, 2, 2, 0});
    struct Case {
        uint32_t kind, part;
        uint32_t colour;  // red of slot 0's colour, 0 none
    } cases[] = {{0x20, 1, 1}, {0x20, 2, 2}, {0x10, 1, 0}, {0x20 | 0x10, 0, 1}};
    // Bit 0x20 of the kind selects the part's matrix, also when other bits are set. Part 1 stands
    // at (10, 20, 0) and finds the first light; part 2 has no matrix, so the point is (10, 0, 0)
    // and the second light wins. Kind 0x10 alone measures from (100, 100, 100) and finds none.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " part " << c.part);
        wr32(object_ + 0x124, c.kind);
        lights({at_part, at_origin_move});
        run({1, 1, 1, 1}, c.part, false);
        EXPECT_EQ(rdf(LightBlock::kSlot0Colour), c.colour == 0 ? 0.0f : static_cast<float>(c.colour));
    }
}

// The copy covers 0x130 bytes and returns the destination. The word planted just behind them must
// survive, which catches a copy that runs one word too far.
TEST_F(ModelLightsTest, DrawRecordCopy) {
    const uint32_t from = heap(0x140), to = heap(0x140);
    for (uint32_t w = 0; w < 0x130; w += 4) wr32(from + w, 0x10000 + w);
    wr32(to + 0x130, 0x77);
    const GuestCallResult r = GuestCall(0x0003D760).ecx(to).args({from}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, to);
    for (uint32_t w = 0; w < 0x130; w += 4) EXPECT_EQ(rd32(to + w), 0x10000 + w) << w;
    EXPECT_EQ(rd32(to + 0x130), 0x77u);
}

TEST_F(ModelLightsTest, InnerEntryIsUnreached) { expect_unreached({0x0003DCD3}); }

}  // namespace
