// Objects riding an actor (kind 30) and the 4x4 inverse: the inverse of the
// identity, a translation, a general matrix and a singular one; the starter
// taking each rider relative to the carrier; the update rebuilding the
// riders from their relative matrices. The riders' slots, the world-matrix
// store and the carrier hand-over are faked; the matrix product is real.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/message_pool.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

using M4 = std::array<float, 16>;
// The sixteen floats run row after row and points are row vectors, so a translation sits in the
// last row, elements 12 to 14, not in the last column.
constexpr M4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

M4 read_m(uint32_t at) {
    M4 m{};
    for (uint32_t i = 0; i < 16; i++) m[i] = rdf(at + 4 * i);
    return m;
}
void write_m(uint32_t at, const M4& m) {
    for (uint32_t i = 0; i < 16; i++) wrf(at + 4 * i, m[i]);
}
M4 translation(float x, float y, float z) {
    M4 m = kIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}
// The expected side of the inverse tests, worked out here without the real matrix product. Each
// sum is kept in double and rounded once at the end, so nearly all the error that expect_near sees
// belongs to the inverse itself.
M4 product(const M4& a, const M4& b) {
    M4 r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++) s += static_cast<double>(a[4 * i + k]) * b[4 * k + j];
            r[4 * i + j] = static_cast<float>(s);
        }
    return r;
}
// The tolerance is absolute, which suits the small entries used here. A failure prints the flat
// index: 13 is row 3, column 1.
void expect_near(const M4& a, const M4& b) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(a[i], b[i], 1e-5) << i;
}

class Riders : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        // Pivot magnitudes are measured against the image's zero (a test
        // of its own plants another).
        ImagePlanter::natural().f32(kZeroConstant, 0.0f);
        h_ = kind_handler(0x000B8350);
        carrier_ = actor();
        write_m(carrier_ + 0x60, translation(10, 0, 0));
        // Stands in for the world-matrix store by copying all 64 bytes into the object at ecx. The
        // tests can then read a rebuilt rider's matrix at 0x60, and the number of calls tells how
        // many riders were stored.
        store_ = std::make_unique<FakeFn>(0x00097980, 4);
        store_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 64; i += 4) wr32(c.ecx + 0x60 + i, rd32(c.arg(0) + i));
        });
        follow_ = std::make_unique<FakeFn>(0x00091D30, 4);
        // The fakes made with address 0 have no fixed entry and are reached through the vtable
        // slots set below. All five are members, so they outlive SetUp and still stand when a test
        // makes its calls.
        set_position_ = std::make_unique<FakeFn>(0, 12);
        riding_ = std::make_unique<FakeFn>(0, 4);
        moved_ = std::make_unique<FakeFn>(0, 0);
        FakeVtable(kActorVtable).slot(0x28, *set_position_).slot(0x30, *riding_).slot(0x6C, *moved_);
    }
    // The routine takes only ecx and inverts the sixteen floats there in place. It has to leave
    // ecx at 0 for a singular matrix as well, since that test also comes through here.
    void invert(uint32_t at) {
        const GuestCallResult r = GuestCall(0x000B8370).ecx(at).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.ecx, 0u);
    }
    // The guest routine at 0x00052480 runs on the block before the matrix and position are
    // written, so nothing it stores can replace them. The position repeats the matrix's last row,
    // which keeps the two in agreement from the start.
    uint32_t rider(const M4& world) {
        const uint32_t r = heap(0x600);
        GuestCall(0x00052480).ecx(r).pops(0).result(Result::Eax).run();
        write_m(r + 0x60, world);
        wrf(r + game_object::kPosition, world[12]);
        wrf(r + game_object::kPosition + 4, world[13]);
        wrf(r + game_object::kPosition + 8, world[14]);
        return r;
    }
    // The array has one word more than the list, so an empty list still gets a real address. The
    // count is passed apart from the list so that a test can give one that does not match it, such
    // as -3 with no riders.
    uint32_t start(const std::vector<uint32_t>& riders, int32_t n) {
        const uint32_t array = heap(4 * static_cast<uint32_t>(riders.size() + 1));
        for (size_t i = 0; i < riders.size(); i++) wr32(array + 4 * static_cast<uint32_t>(i), riders[i]);
        return GuestCall(0x000B8670)
            .ecx(h_)
            .args({carrier_, static_cast<uint32_t>(n), array})
            .pops(12)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // Runs the update on one record directly, without the pool's frame pass, so a test can move
    // the carrier or change a relative matrix between two updates.
    void update(uint32_t m) { GuestCall(0x000B87A0).ecx(h_).args({m}).pops(4).result(Result::None).run(); }
    uint32_t h_ = 0, carrier_ = 0;
    std::unique_ptr<FakeFn> store_, follow_, set_position_, riding_, moved_;
};

TEST_F(Riders, TheInverse) {
    const uint32_t at = heap(64);
    write_m(at, kIdentity);
    invert(at);
    EXPECT_EQ(read_m(at), kIdentity);
    write_m(at, translation(3, -4, 5.5f));
    invert(at);
    EXPECT_EQ(read_m(at), translation(-3, 4, -5.5f)) << "a translation's row negated";
    // A general matrix, with pivots off the diagonal: a x inverse(a) = I.
    const M4 a{0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 4, 1, 2, 3, 0, 1};
    write_m(at, a);
    invert(at);
    expect_near(product(a, read_m(at)), kIdentity);
    // The third row has its only nonzero entry in the first column and the diagonal holds a 0
    // there, so rows must be exchanged. The determinant is -1, so an inverse exists.
    const M4 b{2, 1, 1, 0, 1, 3, 2, 0, 1, 0, 0, 0, 4, -1, 2, 1};
    write_m(at, b);
    invert(at);
    expect_near(product(b, read_m(at)), kIdentity);
}

TEST_F(Riders, ASingularMatrixBecomesTheIdentity) {
    const uint32_t at = heap(64);
    for (const int zero_row : {0, 2, 3}) {
        SCOPED_TRACE(zero_row);
        // As written the matrix has determinant 24 and could be inverted; only the row cleared
        // below makes it singular. Clearing the first, third or last row makes the search fail at
        // different places.
        M4 m{2, 1, 1, 0, 1, 3, 2, 0, 1, 0, 5, 0, 4, -1, 2, 1};
        for (int k = 0; k < 4; k++) m[4 * zero_row + k] = 0;
        write_m(at, m);
        const std::string log = captured_log([&] { invert(at); });
        EXPECT_EQ(read_m(at), kIdentity);
        // Only the first case looks for the message, as the log's once state is not reset between
        // the cases here; the others check the matrix alone.
        if (zero_row == 0) { EXPECT_NE(log.find("[ACTOR] singular carrier matrix"), std::string::npos); }
    }
}

TEST_F(Riders, TheInverseReadsItsZeroFromTheImage) {
    // With the image's zero at 0.5, magnitudes below it count negated: a
    // pivot search over |x| >= 0.5 still finds the 4s, but no pivot of a
    // magnitude below it.
    ImagePlanter().f32(kZeroConstant, 0.5f);
    const uint32_t at = heap(64);
    write_m(at, M4{4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4});
    invert(at);
    EXPECT_EQ(read_m(at), (M4{0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.25f}));
    // Three pivots of 4 pass, but the last magnitude, 0.25, is below 0.5 and counts as -0.25, so
    // the matrix is taken as singular. With a zero of 0 it would invert, giving 4 in the last
    // place.
    write_m(at, M4{4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.25f});
    invert(at);
    EXPECT_EQ(read_m(at), kIdentity);
}

TEST_F(Riders, StartTakesEachRiderRelativeToTheCarrier) {
    const uint32_t r1 = rider(translation(12, 1, 0)), r2 = rider(translation(9, 0, 3));
    const uint32_t m = start({r1, r2}, 2);
    ASSERT_NE(m, 0u);
    // 0x9E is kind 30 (0x1E) with bit 0x80 set. The mask leaves bit 8 and the bits from 12 up out
    // of the comparison.
    EXPECT_EQ(rd32(m) & 0xEFFu, 0x9Eu);
    EXPECT_EQ(rd32(m + 0x08), carrier_);
    EXPECT_EQ(rd32(m + 0x14), 2u);
    EXPECT_EQ(rd32(m + 0x18), r1);
    EXPECT_EQ(rd32(m + 0x1C), r2);
    // The relative matrix is the rider's world matrix times the carrier's inverse: 12 - 10 = 2 for
    // the first rider, 9 - 10 = -1 for the second.
    EXPECT_EQ(read_m(r1 + 0x3D0), translation(2, 1, 0));
    EXPECT_EQ(read_m(r2 + 0x3D0), translation(-1, 0, 3));
    ASSERT_EQ(set_position_->calls.size(), 2u);
    EXPECT_EQ(set_position_->calls[0].ecx, r1);
    // The slot is given the world position, 12, and not the relative 2.
    EXPECT_EQ(as_float(set_position_->calls[0].arg(0)), 12.0f);
    ASSERT_EQ(riding_->calls.size(), 2u);
    EXPECT_EQ(riding_->calls[1].arg(0), 1u);
    ASSERT_EQ(follow_->calls.size(), 2u);
    EXPECT_EQ(follow_->calls[0].ecx, r1);
    // The call gets the address of the carrier's position, not a copy of it.
    EXPECT_EQ(follow_->calls[0].arg(0), carrier_ + game_object::kPosition);
    EXPECT_EQ(read_m(carrier_ + 0x60), translation(10, 0, 0)) << "the carrier's own matrix is not inverted";
}

TEST_F(Riders, TheUpdateRebuildsTheRidersFromTheCarrier) {
    const uint32_t r1 = rider(translation(12, 1, 0));
    const uint32_t m = start({r1}, 1);
    write_m(carrier_ + 0x60, translation(20, 5, 0));
    update(m);
    // Relative times carrier: 2 + 20 = 22 and 1 + 5 = 6.
    EXPECT_EQ(read_m(r1 + 0x60), translation(22, 6, 0));
    EXPECT_EQ(moved_->calls.size(), 1u);
    // One call came from the start and one from the update.
    EXPECT_EQ(follow_->calls.size(), 2u);
    // A relative matrix overwritten by other code is the new place.
    write_m(r1 + 0x3D0, translation(0, 0, 7));
    update(m);
    EXPECT_EQ(read_m(r1 + 0x60), translation(20, 5, 7));
}

TEST_F(Riders, NoRidersStillStartsAMessageThatDoesNothing) {
    // The -3 goes in as 0xFFFFFFFD. Start and update must both take the count as signed, or it
    // would mean far too many riders instead of none.
    for (const int32_t n : {0, -3}) {
        SCOPED_TRACE(n);
        const uint32_t m = start({}, n);
        ASSERT_NE(m, 0u);
        update(m);
        EXPECT_TRUE(set_position_->calls.empty());
        EXPECT_TRUE(store_->calls.empty());
    }
}

TEST_F(Riders, MoreRidersThanTheRecordHoldsAreCut) {
    std::vector<uint32_t> many;
    for (int i = 0; i < 35; i++) many.push_back(rider(translation(11, 0, 0)));
    uint32_t m = 0;
    const std::string log = captured_log([&] { m = start(many, 35); });
    EXPECT_NE(log.find("[ACTOR] kind 30 with 35 riders: the first 34 kept"), std::string::npos);
    EXPECT_EQ(rd32(m + 0x14), 34u);
    // The list begins at 0x18 with one word a rider, so the last one kept is at 0x9C and a 35th
    // would have gone to 0xA0.
    EXPECT_EQ(rd32(m + 0x18 + 4 * 33), many[33]);
    EXPECT_EQ(set_position_->calls.size(), 34u);
    // The record after it in the pool is untouched.
    EXPECT_EQ(rd32(m + pool::kRecordBytes), 0u);
    update(m);
    EXPECT_EQ(store_->calls.size(), 34u);
}

}  // namespace
