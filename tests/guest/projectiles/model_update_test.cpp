// The transform-and-model update: the owner gate, the attached state, the
// spin of the spinning types, the rider at the display point and the
// model draw's fifteen words.
#include <bit>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// The update runs against fakes that record their calls. A test builds a projectile with
// projectile(), changes the fields its case needs, runs update() and compares the world matrix and
// the call lists. The fakes live for a whole test, so loops over cases compare against a call
// count taken before each update.
class ProjectileModel : public ProjectileTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it clears the overrides; a fake installed before it
        // would be lost.
        ProjectileTest::SetUp();
        ImagePlanter().f32(0x001702F8, 0.5f).f32(0x00170620, 0.75f);
        product_ = std::make_unique<FakeFn>(0x0008D7C0, 4);
        draw_ = std::make_unique<FakeFn>(0x0003D8A0, 60);
        params_ = std::make_unique<FakeFn>(0x0016E000, 0);
        follow_ = std::make_unique<FakeFn>(0x0016E010, 12);
        v_ = heap(16);
        // The values 0.5, 1.5, 2.5 and 3.5 all differ, so a swapped component shows in the draw's
        // fifth to eighth words.
        for (uint32_t k = 0; k < 4; k++) wrf(v_ + 4 * k, 0.5f + static_cast<float>(k));
        params_->args(7).returns_eax(v_);
        vt_ = heap(0x80);
        FakeVtable(vt_).slot(0x4C, *params_);
        rider_vt_ = heap(0x80);
        FakeVtable(rider_vt_).slot(0x28, *follow_);
    }
    void TearDown() override {
        product_.reset();
        draw_.reset();
        params_.reset();
        follow_.reset();
        ProjectileTest::TearDown();
    }
    // The flight matrix starts as the identity (indices 0, 5, 10 and 15 are 1) and the world
    // matrix is filled with 7, so a 7 left behind shows that the update did not place the
    // projectile. The current and display points differ in each coordinate, which tells the
    // placement from the point handed to the rider.
    uint32_t projectile(int32_t type) {
        const uint32_t p = make_projectile(type, vt_);
        for (uint32_t i = 0; i < 16; i++) {
            wrf(p + kFlightMatrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
            wrf(p + game_object::kMatrix + 4 * i, 7.0f);
        }
        wrf(p + kCurrent, 3.0f);
        wrf(p + kCurrent + 4, 4.0f);
        wrf(p + kCurrent + 8, 5.0f);
        wrf(p + kCurrent + 12, 1.0f);
        wrf(p + kDisplay, 6.0f);
        wrf(p + kDisplay + 4, 7.0f);
        wrf(p + kDisplay + 8, 8.0f);
        wrf(p + kOpacity, 0.625f);
        wr32(p + kEntryA, 0x4242);
        wrf(p + kEntryD, 1.25f);
        return p;
    }
    uint32_t update(uint32_t p) {
        return GuestCall(0x000D4D60).ecx(p).args({1, 2, 3}).pops(12).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> product_, draw_, params_, follow_;
    uint32_t v_ = 0, vt_ = 0, rider_vt_ = 0;
};

// Type 4 does not spin, so only the translation sets the world matrix apart from the identity, and
// product_ stays uncalled.
TEST_F(ProjectileModel, UpdatePlacesCarriesAndDraws) {
    const uint32_t p = projectile(4);
    const uint32_t rider = heap(0x100);
    wr32(rider, rider_vt_);
    wr32(p + kRider, rider);
    update(p);
    EXPECT_EQ(rdf(p + 0x90), 3.0f);
    EXPECT_EQ(rdf(p + 0x94), 4.0f);
    EXPECT_EQ(rdf(p + 0x98), 5.0f);
    EXPECT_EQ(rdf(p + game_object::kMatrix), 1.0f);
    ASSERT_EQ(follow_->calls.size(), 1u);
    EXPECT_EQ(follow_->calls[0].ecx, rider);
    EXPECT_EQ(follow_->calls[0].args, (std::vector<uint32_t>{std::bit_cast<uint32_t>(6.0f), std::bit_cast<uint32_t>(7.0f),
                                                             std::bit_cast<uint32_t>(8.0f)}));
    ASSERT_EQ(params_->calls.size(), 1u);
    EXPECT_EQ(params_->calls[0].ecx, p);
    ASSERT_EQ(draw_->calls.size(), 1u);
    const FakeCall& d = draw_->calls[0];
    EXPECT_EQ(d.ecx, 0x4242u);
    // The third word is taken from the call itself because the address of the matrix copy cannot
    // be predicted; the next test checks what it points to.
    const std::vector<uint32_t> expect{p, 0, d.arg(2), std::bit_cast<uint32_t>(0.625f),
                                       std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(1.5f),
                                       std::bit_cast<uint32_t>(2.5f), std::bit_cast<uint32_t>(3.5f), 1,
                                       std::bit_cast<uint32_t>(1.25f), 0, 0, 0, 0, 1};
    EXPECT_EQ(d.args, expect);
    // The seven words of the parameter call are also the draw's last seven, from index 8 on.
    EXPECT_EQ(params_->calls[0].args, std::vector<uint32_t>(expect.begin() + 8, expect.end()));
    EXPECT_EQ(product_->calls.size(), 0u);
}

TEST_F(ProjectileModel, OwnerGateDeadAttachedAndNoModel) {
    const struct {
        const char* name;
        uint32_t owner_flags;  // 0xFFFFFFFF: no owner
        uint8_t dead;
        int32_t state;
        uint32_t model;
        bool placed, drawn;
    } cases[] = {
        {"owner without 0x20000", 0xFFFDFFFF, 0, 0, 0x4242, false, false},
        {"owner with 0x20000 alone", 0x20000, 0, 0, 0x4242, true, true},
        {"no owner", 0xFFFFFFFF, 0, 2, 0x4242, true, true},
        {"dead", 0xFFFFFFFF, 3, 0, 0x4242, false, false},
        {"attached: only drawn", 0xFFFFFFFF, 0, 3, 0x4242, false, true},
        {"no model", 0xFFFFFFFF, 0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        const uint32_t p = projectile(4);
        // 0xFFFFFFFF is reserved for "no owner". 0xFFFDFFFF has every bit except 0x20000, which
        // shows that no other flag opens the gate.
        if (c.owner_flags != 0xFFFFFFFF) {
            const uint32_t owner = heap(0x200);
            wr32(owner + game_object::kFlags, c.owner_flags);
            wr32(p + game_object::kHolder, owner);
        }
        wr8(p + kDead, c.dead);
        wr32(p + kState, static_cast<uint32_t>(c.state));
        wr32(p + kEntryA, c.model);
        const size_t draws = draw_->calls.size();
        const uint32_t eax = update(p);
        // This is the x of the world translation: 3 comes from the current point, 7 is the
        // untouched fill.
        EXPECT_EQ(rdf(p + 0x90), c.placed ? 3.0f : 7.0f) << c.name;
        EXPECT_EQ(draw_->calls.size(), draws + (c.drawn ? 1 : 0)) << c.name;
        if (!c.placed && !c.drawn) {
            // An update that does nothing returns the dead byte in its low byte: 3 for the dead
            // case, 0 when the owner gate closes.
            EXPECT_EQ(eax & 0xFF, c.dead) << c.name;
        }
        if (c.drawn) {
            EXPECT_EQ(rdf(draw_->calls.back().arg(2) + 0x30), c.placed ? 3.0f : 7.0f) << "a copy of the world matrix";
        }
    }
}

// Type, rate and spin byte must all allow the spin. A rate of 0.5 gives none while 0.5625 does,
// type 24 is refused although 22 and 23 spin, and a spin byte of 2 counts like 1.
TEST_F(ProjectileModel, OnlySpinningTypesSpin) {
    const struct {
        int32_t type;
        float rate;
        uint8_t spin;
        bool spins;
    } cases[] = {{0, 0.75f, 1, true},  {23, 0.75f, 1, true}, {22, 0.75f, 1, true}, {4, 0.75f, 1, false},
                 {7, 0.75f, 1, false}, {24, 0.75f, 1, false}, {-1, 0.75f, 1, false}, {0, 0.5f, 1, false},
                 {0, 0.75f, 0, false}, {12, 0.5625f, 2, true}};
    for (const auto& c : cases) {
        const uint32_t p = projectile(c.type);
        wrf(p + kSpinRate, c.rate);
        wr8(p + kSpent, c.spin);
        wrf(p + kLength, 2.0f);
        const size_t before = product_->calls.size();
        update(p);
        ASSERT_EQ(product_->calls.size(), before + (c.spins ? 1 : 0)) << c.type << " " << c.rate;
        if (c.spins) {
            EXPECT_EQ(product_->calls.back().arg(0), p + kFlightMatrix);
        }
    }
}

}  // namespace
