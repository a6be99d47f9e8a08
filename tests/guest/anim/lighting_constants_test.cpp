// The model's lighting slots: every slot of one model against worked
// numbers, the load order, and one table over the point-light count, the
// attenuation at the range, and the two sources of the key light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/skin_mesh.h"
#include "library_fakes.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;

namespace VAVODO_TEST_FILE {

// The values planted for the image's constants differ from one another, so a result shows which
// one took part: the fixed key light's w is -kOne * kK1 = -1.875, while slot 19's w is 1.0 * kK1 =
// 1.5 and owes nothing to kOne.
constexpr float kK1 = 1.5f, kK2 = 0.75f, kC1 = 2.0f, kC2 = 1.0f, kOne = 1.25f;  // 0x18AC38 through roles()
constexpr uint32_t kFirstLight = 0x001EE230, kSecondLight = 0x001EE258, kTurn = 0x00201230;

struct V4 {
    float x, y, z, w;
};

// Looks at the last load of the slot only, so a repeated load shows in slots() and not here.
// EXPECT_FLOAT_EQ allows 4 ULPs, which absorbs the expected products being rounded in another
// order than the guest's.
void expect_slot(const ConstantLoads& c, uint32_t slot, V4 want) {
    const ConstantLoads::Load& l = c.last(slot);
    EXPECT_FLOAT_EQ(l.v[0], want.x) << "slot " << slot;
    EXPECT_FLOAT_EQ(l.v[1], want.y) << "slot " << slot;
    EXPECT_FLOAT_EQ(l.v[2], want.z) << "slot " << slot;
    EXPECT_FLOAT_EQ(l.v[3], want.w) << "slot " << slot;
}

// plant() builds the whole world of one call, the test then adjusts level, count or light
// pointers, run() makes the call, and the results are read from the recorded constant loads and
// from the model itself. The call writes back into the model (count and colour), so a second run
// needs a new plant().
class LightingConstants : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant();
    }
    // The world of one case, with fresh fakes.
    void plant() {
        // The old fakes must go first: assigning a new set over a live one would construct the new
        // fakes before destroying the old, with both holding the same guest addresses.
        fakes_.reset();
        ImagePlanter()
            .roles()
            .f32(0x170334, kK1)
            .f32(0x1706C4, kK2)
            .f32(0x170448, kC1)
            .f32(0x170994, kC2);
        // It takes (1, 2, 3) to (2, 1, 3), which is how slot 9's x, y, z differ from slot 8's.
        const float turn[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // swaps x and y
        for (uint32_t i = 0; i < 16; i++) wrf(kTurn + 4 * i, turn[i]);
        bench_ = std::make_unique<ModelBench>(heap(0x4000), 0x4000);
        model_ = bench_->bare_model();
        mesh_ = bench_->skin_mesh();
        wr32(model_ + m::kSkinMesh, mesh_);
        // The tint. Each component differs, so a product tells which one was used: with the
        // material below it gives slot 20 as (3 * 0.5, 0.5 * 2, 0.25 * 4, 8 * 0.25) = (1.5, 1, 1,
        // 2).
        put_anim_vec4(model_ + m::kColour, {0.5f, 2, 4, 0.25f});
        put_anim_vec4(mesh_ + anim::skin_mesh::kMaterial, {3, 0.5f, 0.25f, 8});
        wrf(mesh_ + anim::skin_mesh::kSlot21 + 4, 6.5f);
        put_anim_vec4(kFirstLight + 8, {2, 4, 8, 0});
        put_anim_vec4(kFirstLight + 0x18, {1, 2, 3, 0.5f});
        put_anim_vec4(kSecondLight + 8, {0.5f, 0.25f, 2, 0});
        p_ = heap(16);
        put_anim_vec4(p_, {10, 20, 30, 1});
        view_ = heap(0x700, 16);
        // Starts as the identity; the writes below make the upper three entries of column 1 (0, 3,
        // 4), of length 5, hence 0.6 and 0.8 in slot 19.
        for (uint32_t i = 0; i < 16; i++) wrf(view_ + 0x430 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        wrf(view_ + 0x430 + 0x14, 3.0f);   // W[1][1]
        wrf(view_ + 0x430 + 0x24, 4.0f);   // W[2][1]
        wrf(view_ + 0x430 + 0x34, 77.0f);  // W[3][1] takes no part
        wr32(view_ + 0x430 + 0x04, 0);  // W[0][1]: M's rotation is the identity
        world_ = heap(64, 16);
        for (uint32_t i = 0; i < 16; i++) wrf(world_ + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        put_anim_vec4(world_ + 0x30, {10, 20, 30, 1});
        for (uint32_t k = 0; k < 3; k++) lights_[k] = heap(0x28);
        // The offset from P is (3, 4, 0), so slot 10 gets (0.6, 0.8, 0) and the attenuation is
        // kOne - 25 / 100 = 1.
        point(lights_[0], {13, 24, 30, 2.5f}, 10, {2, 4, 6, 0});                      // d2 25 of 100
        point(lights_[1], {10, 20, 35, 1}, 5, {4, 8, 2, 0});                         // exactly at the range
        // nextafter gives the largest float below 5, so 25 over the squared range is barely above
        // 1 and the light counts as out of range.
        point(lights_[2], {10, 20, 35, 1}, std::nextafter(5.0f, 0.0f), {4, 8, 2, 0});  // just outside
        for (uint32_t k = 0; k < 3; k++) wr32(model_ + m::kPointLights + 4 * k, lights_[k]);

        fakes_ = std::make_unique<Fakes>();
        fakes_->first.returns_eax(kFirstLight);
        fakes_->second.returns_eax(kSecondLight);
        fakes_->offset.args(1).body([](const FakeCall& c) {
            put_anim_vec4(c.arg(0), {3, -4, 12, 0.5f});
            g_eax = c.arg(0);
        });
        fakes_->words.body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 4; i++) wr32(c.arg(0) + 4 * i, rd32(c.ecx + 0x18 + 4 * i));
            g_eax = c.arg(0);
        });
    }
    // The colour's fourth float and the range share offset 0x14, so the range has to be written
    // after the colour or it would be zeroed.
    static void point(uint32_t rec, AnimVec4 position, float range, V4 colour) {
        put_anim_vec4(rec + 8, {colour.x, colour.y, colour.z, 0});
        wrf(rec + 0x14, range);
        put_anim_vec4(rec + 0x18, position);
    }
    // Only the low byte carries the level. The upper bits are set even for level 0, so code
    // testing all of eax would take the wrong branch.
    void level(uint8_t v) { fakes_->level.returns_eax(0xABCDEF00u | v); }
    void run() {
        GuestCall(0x0002D840).ecx(model_).args({p_, view_, world_}).pops(12).result(Result::None).run();
    }

    std::unique_ptr<ModelBench> bench_;
    uint32_t model_ = 0, mesh_ = 0, p_ = 0, view_ = 0, world_ = 0, lights_[3] = {};
    struct Fakes {
        FakeFn first{0x00022BB0, 0}, second{0x00022BC0, 0}, level{0x000D27E0, 0}, offset{0x00043330, 0};
        FakeFn words{0x00023750, 4};
        LibraryFakes library;
        ConstantLoads constants;
    };
    std::unique_ptr<Fakes> fakes_;
};

TEST_F(LightingConstants, EverySlotOfOneModel) {
    level(0);
    // All three light pointers are planted, but with a count of 1 the second light's slots 11 and
    // 15 must still be loaded, as zeros.
    wr32(model_ + m::kPointLightCount, 1);
    run();
    EXPECT_EQ(fakes_->constants.slots(), (std::vector<uint32_t>{18, 19, 20, 21, 16, 8, 12, 9, 13, 10, 14, 11, 15}));
    // D = P - (P + V) = -V = (-3, 4, -12, -0.5): length 13, the fourth float scaled, not normalised.
    expect_slot(fakes_->constants, 18, {-3.0f / 13 * kK1, 4.0f / 13 * kK1, -12.0f / 13 * kK1, -0.5f * kK1});
    expect_slot(fakes_->constants, 19, {0, 0.6f * kK1, 0.8f * kK1, kK1});  // (0, 3, 4, 1.0)
    expect_slot(fakes_->constants, 20, {1.5f, 1, 1, 2});
    const ConstantLoads::Load& s21 = fakes_->constants.last(21);
    EXPECT_EQ(s21.v[0], 6.5f);
    EXPECT_EQ(s21.v[1], 8.0f);  // the material alpha
    EXPECT_EQ(s21.v[2], 0.0f);
    EXPECT_EQ(s21.v[3], 0.0f);
    expect_slot(fakes_->constants, 16, {0.25f, 0.5f, 8, 1});
    expect_slot(fakes_->constants, 8, {1, 2, 3, 0.5f});
    // The first light's colour times the tint: (2 * 0.5, 4 * 2, 8 * 4). Slot 13 is this scaled by
    // kK2, and slot 16 is the second light's colour times the same tint.
    expect_slot(fakes_->constants, 12, {1, 8, 32, 1});
    expect_slot(fakes_->constants, 9, {2, 1, 3, 1});
    expect_slot(fakes_->constants, 13, {0.75f, 6, 24, 1});
    // The w is the light's own w less the planted kOne, 2.5 - 1.25, and not less P's w, which is
    // 1.
    expect_slot(fakes_->constants, 10, {0.6f, 0.8f, 0, 2.5f - kOne});
    expect_slot(fakes_->constants, 14, {2, 4, 6, 1});  // a = one - 0.25
    expect_slot(fakes_->constants, 11, {0, 0, 0, 0});
    expect_slot(fakes_->constants, 15, {0, 0, 0, 0});
    EXPECT_EQ(fakes_->offset.count(), 1u);
    EXPECT_EQ(rdf(model_ + m::kColour), 0.5f);  // the tint kept
}

// Slot 0 of the records holds the same light throughout; only slot 1 changes. At the range the
// attenuation is kOne - 1 = 0.25, giving (1, 2, 0.5), whereas one float step outside it drops to 0
// while the direction in slot 11 is still loaded.
TEST_F(LightingConstants, PointLightsAndKeyLight) {
    struct Case {
        const char* name;
        uint8_t level;
        int32_t count;
        uint32_t second;  // light in record slot 1
        int32_t count_after;
        V4 slot11, slot15, slot18, slot12;
    };
    const V4 zero{0, 0, 0, 0}, at_range{0, 0, 1, 1 - kOne}, plain_key{-3.0f / 13 * kK1, 4.0f / 13 * kK1,
                                                                         -12.0f / 13 * kK1, -0.5f * kK1};
    // The vector (-2, 2, -1) has length 3, so the slot becomes (-1, 1, -0.5, -1.875); w is scaled
    // by kK1 without being normalised.
    const V4 fixed_key{-2.0f / 3 * kK1, 2.0f / 3 * kK1, -1.0f / 3 * kK1, -kOne * kK1};  // (-c1, c1, -c2, -one)
    const V4 tinted{1, 8, 32, 1}, untinted{2, 4, 8, 1};
    const Case cases[] = {
        {"count 5 written back as 2", 0, 5, 1, 2, at_range, {(kOne - 1) * 4, (kOne - 1) * 8, (kOne - 1) * 2, 1},
         plain_key, tinted},
        {"count 3 written back as 2", 0, 3, 1, 2, at_range, {(kOne - 1) * 4, (kOne - 1) * 8, (kOne - 1) * 2, 1},
         plain_key, tinted},
        {"count 2 kept", 0, 2, 2, 2, at_range, {0, 0, 0, 1}, plain_key, tinted},  // just outside: a = 0
        {"count 0: zeros", 0, 0, 1, 0, zero, zero, plain_key, tinted},
        {"negative count: zeros", 0, -1, 1, -1, zero, zero, plain_key, tinted},
        {"level byte set", 1, 2, 1, 2, at_range, {(kOne - 1) * 4, (kOne - 1) * 8, (kOne - 1) * 2, 1}, fixed_key,
         untinted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant();
        level(c.level);
        wr32(model_ + m::kPointLightCount, static_cast<uint32_t>(c.count));
        wr32(model_ + m::kPointLights + 4, lights_[c.second]);
        run();
        // The count is limited from above only: 5 and 3 come back as 2, but -1 stays -1 and is
        // treated like 0.
        EXPECT_EQ(static_cast<int32_t>(rd32(model_ + m::kPointLightCount)), c.count_after);
        expect_slot(fakes_->constants, 11, c.slot11);
        expect_slot(fakes_->constants, 15, c.slot15);
        expect_slot(fakes_->constants, 18, c.slot18);
        expect_slot(fakes_->constants, 12, c.slot12);
        if (c.count <= 0) {
            expect_slot(fakes_->constants, 10, zero);
            expect_slot(fakes_->constants, 14, zero);
        }
        EXPECT_EQ(fakes_->offset.count(), c.level ? 0u : 1u);  // the world vector is not read with the level byte
        // With the level byte set the model's colour itself is overwritten with ones, which is why
        // slot 12 is then the plain light colour (2, 4, 8).
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(rdf(model_ + m::kColour + 4 * i), c.level ? 1.0f : (i == 0 ? 0.5f : i == 1 ? 2.0f : i == 2 ? 4.0f : 0.25f));
        size_t loads = 0;
        // Counted over slots() because last() fails the test for a slot that was never loaded.
        for (uint32_t s : fakes_->constants.slots()) loads += s == 17 ? 1 : 0;
        EXPECT_EQ(loads, 0u) << "slot 17 is not written";
    }
}

// D = P - (P + V) in single precision: with P large, the rounding of P + V
// shows in D.
TEST_F(LightingConstants, KeyDirectionInSinglePrecision) {
    level(0);
    // 16777216 is 2^24, where floats are 2 apart: P.x + 1 is a tie that rounds to even, back to
    // P.x, so D.x is 0. Kept in wider precision D.x would be -1 and the slot's x would be -kK1.
    put_anim_vec4(p_, {16777216.0f, 20, 30, 1});
    fakes_->offset.body([](const FakeCall& c) {
        put_anim_vec4(c.arg(0), {1, 0, 0, 0});  // P.x + 1 rounds back to P.x
        g_eax = c.arg(0);
    });
    run();
    const ConstantLoads::Load& s18 = fakes_->constants.last(18);
    EXPECT_EQ(s18.v[0], 0.0f);
    EXPECT_EQ(s18.v[3], 0.0f);
}

}  // namespace
