// The collision quad on the bench: construction with its corners, the
// placement's slab behind the face (and without thickness for collinear
// corners), the area update's flags, record and virtuals, the run into the
// script-machine step and the unreached entry inside the placement.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// These tests run the collision quad's constructor, placement and area update with the base class,
// shape builder and area record routines faked. make() constructs a quad from four corners, and
// the shape fake copies the eight points that the placement hands over so that point() can check
// them. Construction writes the real vtable address, so a test that needs the faked virtuals must
// swap in vtable_ after make().
class CollisionQuad : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        fakes_.emplace();
        // A value other than 1 shows that the fourth component of the back points is read from
        // this constant, while the face points carry a plain 1.
        ImagePlanter().f32(0x0018AC38, 1.25f);
        // Copies 32 floats, eight points of four, while the call is running. Points 0 to 3 are the
        // face and 4 to 7 the back.
        fakes_->shape.body([this](const FakeCall& c) {
            block_.clear();
            for (uint32_t i = 0; i < 32; i++) block_.push_back(rdf(c.arg(0) + 4 * i));
        });
        fakes_->record.args(1).returns_eax(0x00070009);
        fakes_->area_byte.args(1).body([this](const FakeCall& c) { g_eax = (c.arg(0) & 0xFFFFFF00u) | area_byte_; });
        // The update answers twice: a byte written through its second argument, which later
        // reaches virtual 0x34, and the new record word in eax.
        fakes_->update.args(3).body([](const FakeCall& c) {
            wr8(c.arg(1), 0x5C);
            g_eax = 0x00330001;
        });
        fakes_->placed.returns_eax(0x600D);
        quad_ = heap(0x300);
        vtable_ = heap(0x100);
        FakeVtable(vtable_).slot(0x34, fakes_->area_slot).slot(0x6C, fakes_->placed);
    }
    void make(const float (&c)[4][3]) {
        // Each corner gets its own block because the constructor takes four pointers, 16 bytes of
        // arguments in all.
        uint32_t at[4];
        for (uint32_t k = 0; k < 4; k++) {
            at[k] = heap(16);
            for (uint32_t i = 0; i < 3; i++) wrf(at[k] + 4 * i, c[k][i]);
        }
        const GuestCallResult r =
            GuestCall(0x00089530).ecx(quad_).args({at[0], at[1], at[2], at[3]}).pops(16).result(Result::Eax).run();
        EXPECT_EQ(r.eax, quad_);
    }
    std::vector<float> point(uint32_t k) const {
        return {block_[4 * k], block_[4 * k + 1], block_[4 * k + 2], block_[4 * k + 3]};
    }

    struct Fakes {
        FakeFn base{0x000DE660, 0}, base_place{0x000DD650, 0}, kind{0x000DD4F0, 4}, shape{0x0006B020, 4};
        FakeFn record{0x00042ED0, 0}, area_byte{0x000434B0, 0}, update{0x00042F40, 0};
        FakeFn area_slot{0x00160200, 4}, placed{0x00160210, 0}, machine{0x000922A0, 8};
    };
    std::optional<Fakes> fakes_;
    std::vector<float> block_;
    uint32_t quad_ = 0, vtable_ = 0;
    uint8_t area_byte_ = 0;
};

const float kSquare[4][3] = {{0, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}};

TEST_F(CollisionQuad, ConstructionKeepsTheCorners) {
    // The base constructor is faked and leaves this word alone, so 0x11 must survive while
    // 0x400000 is added, giving 0x400011.
    wr32(quad_ + 0x124, 0x11);
    // The word directly behind the corners: 0x2C0 + 4 * 12 = 0x2F0. The seed shows that
    // construction clears it.
    wr32(quad_ + 0x2F0, 0x5A5A5A5A);
    make(kSquare);
    ASSERT_EQ(fakes_->base.count(), 1u);
    EXPECT_EQ(fakes_->base.calls[0].ecx, quad_);
    EXPECT_EQ(rd32(quad_), 0x001745E8u);
    EXPECT_EQ(rd32(quad_ + 0x124), 0x400011u);
    EXPECT_EQ(rd32(quad_ + 0x2F0), 0u);
    for (uint32_t k = 0; k < 4; k++) {
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rdf(quad_ + 0x2C0 + 12 * k + 4 * i), kSquare[k][i]) << k << i;
    }
}

TEST_F(CollisionQuad, ThePlacementPutsTheSlabBehindTheFace) {
    make(kSquare);
    wr32(quad_, vtable_);
    const GuestCallResult r = GuestCall(0x000895E0).ecx(quad_).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x00070009u);
    EXPECT_EQ(rd32(quad_ + 0x118), 0x00070009u);
    EXPECT_EQ(fakes_->record.calls[0].arg(0), quad_);
    EXPECT_EQ(fakes_->base_place.calls[0].ecx, quad_);
    EXPECT_EQ(fakes_->kind.calls[0].arg(0), 3u);
    ASSERT_EQ(fakes_->shape.count(), 1u);
    EXPECT_EQ(fakes_->shape.calls[0].ecx, quad_ + 0x170);
    // The face in the order c1, c0, c3, c2; (c0 - c3) x (c0 - c1) = (0, 0, -4)
    // points down, so the back face lies one unit up.
    EXPECT_EQ(point(0), (std::vector<float>{2, 0, 5, 1}));
    EXPECT_EQ(point(1), (std::vector<float>{0, 0, 5, 1}));
    EXPECT_EQ(point(2), (std::vector<float>{0, 2, 5, 1}));
    EXPECT_EQ(point(3), (std::vector<float>{2, 2, 5, 1}));
    // The back points follow the original corner order, unlike the face. The normal of length 4 is
    // scaled to 1 before it is subtracted, so z becomes 5 + 1 = 6.
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(point(4 + k), (std::vector<float>{kSquare[k][0], kSquare[k][1], 6.0f, 1.25f})) << k;
    }
}

TEST_F(CollisionQuad, CollinearCornersGiveASlabWithoutThickness) {
    // Here c0 - c3 = (-2, -2, -2) and c0 - c1 = (-1, -1, -1), whose cross product is zero. With no
    // direction to move in, the back points must equal the corners.
    const float line[4][3] = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {2, 2, 2}};
    make(line);
    GuestCall(0x000895E0).ecx(quad_).pops(0).result(Result::Eax).run();
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(point(4 + k), (std::vector<float>{line[k][0], line[k][1], line[k][2], 1.25f})) << k;
    }
}

TEST_F(CollisionQuad, TheAreaUpdateKeepsFlagsAndRecordCurrent) {
    struct Case {
        uint8_t area_byte;
        bool awake;
    };
    // Only bit 0 of the area byte counts: 0xFE is nonzero but still means not awake.
    const Case cases[] = {{1, true}, {0, false}, {0xFE, false}, {0xFF, true}};
    make(kSquare);
    wr32(quad_, vtable_);
    for (const Case& c : cases) {
        area_byte_ = c.area_byte;
        // Bit 0x2000 starts opposite to the expected result, so each case has to change it. Bit
        // 0x8 is cleared either way: 0x000F becomes 0x2007 when awake, and 0x200F becomes 0x0007
        // when not.
        wr32(quad_ + 0x110, c.awake ? 0x0000000Fu : 0x0000200Fu);
        wr32(quad_ + 0x118, 0x00420000);  // area 0x42
        const GuestCallResult r = GuestCall(0x00089930).ecx(quad_).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0x600Du);
        EXPECT_EQ(rd32(quad_ + 0x110), c.awake ? 0x00002007u : 0x00000007u) << int(c.area_byte);
        EXPECT_EQ(fakes_->area_byte.calls.back().arg(0), 0x42u);
        EXPECT_EQ(fakes_->update.calls.back().arg(0), quad_);
        EXPECT_EQ(fakes_->update.calls.back().arg(2), 0u);
        // The record word is replaced by the update's answer, so it has to be planted again for
        // each case.
        EXPECT_EQ(rd32(quad_ + 0x118), 0x00330001u);
        EXPECT_EQ(fakes_->area_slot.calls.back().ecx, quad_);
        EXPECT_EQ(fakes_->area_slot.calls.back().arg(0), 0x5Cu);
        // The area virtual must run before the placed virtual, whose result is also the one the
        // update returns.
        EXPECT_LT(fakes_->area_slot.calls.back().seq, fakes_->placed.calls.back().seq);
    }
}

TEST_F(CollisionQuad, TheTailRunsIntoTheScriptMachineStep) {
    // The object and both arguments must arrive unchanged. No make() is needed, as the step itself
    // is faked.
    GuestCall(0x000895D0).ecx(quad_).args({0x21, 0x22}).pops(8).run();
    ASSERT_EQ(fakes_->machine.count(), 1u);
    EXPECT_EQ(fakes_->machine.calls[0].ecx, quad_);
    EXPECT_EQ(fakes_->machine.calls[0].args, (std::vector<uint32_t>{0x21, 0x22}));
}

TEST_F(CollisionQuad, TheEntryInsideThePlacementIsUnreached) { expect_unreached({0x00089754}); }

}  // namespace
