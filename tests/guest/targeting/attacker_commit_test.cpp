// The attacker commit (orders, sizes, centre, separation pairs), the
// sideways separation and the point on a line.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "guest/targeting/aim_table.h"
#include "guest/targeting/targeting_bench.h"
#include "support/guest_snapshot.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how a candidate's chosen attackers are turned into orders, sums, a centre and pushes.
// AttackerCommit fills the table's slots for candidate 2 and runs the commit with its three
// callees faked, so the calls and the candidate's brain can be compared separately. PointOnLine
// and Separation then call the lower routines directly on placed actors. Constants are planted
// with unusual values so that a result shows which of them took part.
constexpr uint32_t kTable = 0x00411510;
// Mostly planted as 0.0625 so that its use is visible in a result. Cases that depend on arithmetic
// zero plant 0.0f themselves.
constexpr uint32_t kZero = 0x0018AC58;

void place(uint32_t actor, float x, float y, float z = 0.0f, float w = 1.0f) {
    wrf(actor + 0xF0, x);
    wrf(actor + 0xF4, y);
    wrf(actor + 0xF8, z);
    wrf(actor + 0xFC, w);
}

class AttackerCommit : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        ImagePlanter().f32(targeting::kOne, 1.25f).f32(kZero, 0.0625f);
        c_ = actor();
        // Candidates' actor pointers start at +0x100. Index 2 has to match the first argument that
        // commit passes.
        wr32(kTable + 0x100 + 4 * 2, c_);
        // An aimer index of 0xFFFFFFFF marks a slot as empty; with the eight left so, the commit
        // gives no order.
        for (uint32_t l = 0; l < 8; l++) wr32(aim::slot(kTable, 2, l) + 4, 0xFFFFFFFF);
        order_ = std::make_unique<FakeFn>(0x000539F0, 16);
        size_ = std::make_unique<FakeFn>(0x00053BB0, 0);
        // ecx is the attacker's brain, whose word at +4 leads back to the actor. The size steps 0,
        // 1 and 2 therefore give 0.5, 1.5 and 2.5, which tells the attackers apart in a sum.
        size_->body([](const FakeCall& c) { vavodo_fpush(0.5 + rd32(rd32(c.ecx + 4) + 0x10)); });
        separate_ = std::make_unique<FakeFn>(0x00057050, 12);
    }
    // Aimer index i holds slot l: (score, distance, word); its owner's range 10.
    uint32_t attacker(uint32_t l, uint32_t i, float score, float dist, uint32_t word, uint32_t size_step = 0) {
        const uint32_t a = actor();
        // Aimers' actor pointers start at the table's first word and are indexed by i,
        // independently of the slot number l.
        wr32(kTable + 4 * i, a);
        wrf(a + 0x330, 10.0f);
        wr32(a + 0x10, size_step);  // a word the size fake adds, so sizes differ
        const uint32_t s = aim::slot(kTable, 2, l);
        wrf(s, score);
        wr32(s + 4, i);
        wrf(s + 8, dist);
        wr32(s + 12, word);
        return a;
    }
    void commit(uint32_t clear = 1) {
        GuestCall(0x00057350).ecx(kTable).args({2, clear}).pops(8).result(Result::None).run();
    }
    uint32_t c_ = 0;
    std::unique_ptr<FakeFn> order_, size_, separate_;
};

TEST_F(AttackerCommit, OneAttacker) {
    // The 0x200 bit makes the commit treat the candidate as a character. Without it the brain is
    // not written and no size is asked for, as NonCharacterCandidateBrainUntouched shows.
    wr32(c_ + 0x124, 0x200);
    const uint32_t cb = brain(c_);
    // Starting both sums at 7.0 shows whether they were cleared, added to or left alone.
    wrf(cb + 0x11C, 7.0f);
    wrf(cb + 0x124, 7.0f);
    const uint32_t a = attacker(0, 5, 3.5f, 12.0f, 2);
    place(a, 2.0f, 4.0f, 6.0f, 1.0f);
    commit(0x100);  // only the low byte counts: the sums are kept
    ASSERT_EQ(order_->calls.size(), 1u);
    EXPECT_EQ(order_->calls[0].ecx, brain(a));
    // The order takes candidate, distance, word and score, which is not the sequence in which the
    // slot stores them.
    EXPECT_EQ(order_->calls[0].args,
              (std::vector<uint32_t>{c_, vavodo_bits(12.0f), 2, vavodo_bits(3.5f)}));
    EXPECT_EQ(rdf(cb + 0x11C), 7.5f);
    EXPECT_EQ(rdf(cb + 0x124), 7.0f) << "beyond the owner's range 10";
    // The fourth component starts at 1 and gains the attacker's 1, so (1 + 1) * 1.25 = 2.5.
    const float centre[] = {2.5f, 5.0f, 7.5f, 2.5f};  // ((0,0,0,1) + position) * 1.25
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(cb + 0xE8 + 4 * k), centre[k]) << k;
    // The flag bytes at +0x300 are indexed by aimer, here 5, not by slot.
    EXPECT_EQ(rd8(kTable + 0x300 + 5), 1u);
    EXPECT_TRUE(separate_->calls.empty());
}

TEST_F(AttackerCommit, ThreeAttackersSeparatedInPairOrder) {
    ImagePlanter().natural().f32(kZero, 0.0f);  // "beyond" is 0.0 within range, compared with the zero constant
    wr32(c_ + 0x124, 0x200);
    const uint32_t cb = brain(c_);
    wrf(cb + 0x11C, 7.0f);
    // Slots 0, 1 and 2 hold aimers 0, 3 and 1, so slot order and aimer order differ and the pairs
    // below reveal which one is followed.
    const uint32_t a0 = attacker(0, 0, 3, 10.0f, 1, 0), a1 = attacker(1, 3, 2, 9.5f, 1, 1),
                   a2 = attacker(2, 1, 1, 11.0f, 1, 2);
    place(a0, 1, 0), place(a1, 2, 0), place(a2, 6, 0);
    commit();
    ASSERT_EQ(separate_->calls.size(), 3u);
    // Pairs follow slot order, the earlier slot first, with the candidate as third argument.
    const std::vector<std::vector<uint32_t>> pairs = {{a0, a1, c_}, {a0, a2, c_}, {a1, a2, c_}};
    for (size_t k = 0; k < 3; k++) EXPECT_EQ(separate_->calls[k].args, pairs[k]) << k;
    EXPECT_EQ(rdf(cb + 0x11C), 0.5f + 1.5f + 2.5f) << "cleared first";
    EXPECT_EQ(rdf(cb + 0x124), 0.5f + 1.5f) << "within range: at 10 and 9.5, not 11";
    // The x values add up to 1 + 2 + 6 = 9. The expected value divides 1.25 by 3 before
    // multiplying and rounds to float last, since another order could differ in the final bit.
    EXPECT_EQ(rdf(cb + 0xE8), static_cast<float>(9.0 * (1.25 / 3)));
    EXPECT_EQ(rdf(cb + 0xF4), static_cast<float>(4.0 * (1.25 / 3)));
    for (uint32_t i : {0u, 1u, 3u}) EXPECT_EQ(rd8(kTable + 0x300 + i), 1u);
    EXPECT_EQ(rd8(kTable + 0x300 + 2), 0u);
}

TEST_F(AttackerCommit, NonCharacterCandidateBrainUntouched) {
    attacker(0, 0, 3, 10.0f, 1);
    attacker(1, 1, 2, 10.0f, 1);
    GuestSnapshot before;
    const uint32_t cb = brain(c_);
    commit();
    EXPECT_EQ(order_->calls.size(), 2u);
    EXPECT_EQ(separate_->calls.size(), 1u);
    EXPECT_TRUE(size_->calls.empty());
    // Only the owner pointer at +4 may be non-zero, which shows that neither sums nor centre were
    // stored.
    for (uint32_t k = 0; k < 0x240; k += 4) EXPECT_EQ(rd32(cb + k), k == 4 ? c_ : 0u) << std::hex << k;
}

TEST_F(AttackerCommit, NoAttackersCentreOnTheCandidate) {
    wr32(c_ + 0x124, 0x200);
    place(c_, 3, 4, 5, 6);
    commit();
    // The candidate's position is copied as it is: neither the factor 1.25 nor the extra 1 in the
    // fourth component is applied.
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(brain(c_) + 0xE8 + 4 * k), 3.0f + k);
    EXPECT_TRUE(order_->calls.empty());
}

// Point on a line.
class PointOnLine : public TargetingBench {
protected:
    double run(std::vector<float> p, std::vector<float> a, std::vector<float> b, uint32_t out) {
        auto vec = [this](const std::vector<float>& v) {
            const uint32_t at = heap(16);
            for (uint32_t k = 0; k < 4; k++) wrf(at + 4 * k, v[k]);
            return at;
        };
        const GuestCallResult r =
            GuestCall(0x00056EF0).args({vec(p), vec(a), vec(b), out}).pops(0).result(Result::X87).run();
        EXPECT_EQ(r.eax, out);
        return r.st0;
    }
};

TEST_F(PointOnLine, HorizontalProjection) {
    ImagePlanter().f32(kZero, 0.0625f);
    const uint32_t out = heap(16);
    // Only x and y decide t: (1 * 4 + 2 * 0) / 16 = 0.25. All four components of the line are then
    // interpolated, so z is 8 * 0.25 = 2 and the last is 1 + 2 * 0.25 = 1.5.
    EXPECT_EQ(run({1, 2, 9, 9}, {0, 0, 0, 1}, {4, 0, 8, 3}, out), 0.25);
    const float q[] = {1, 0, 2, 1.5f};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(out + 4 * k), q[k]) << k;
    // n equal to the constant (D = (0.25, 0): n = 0.0625): t is the constant.
    EXPECT_EQ(run({1, 2, 9, 9}, {3, 4, 5, 6}, {3.25f, 4, 7, 6}, out), 0.0625);
    // A division would have given t = -8. With t = 0.0625 instead, x is 3 + 0.0625 * 0.25 and z is
    // 5 + 0.0625 * 2.
    const float a[] = {3.015625f, 4, 5.125f, 6};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(out + 4 * k), a[k]) << k;
    // A = B with the image's zero: t = 0 and the output A.
    ImagePlanter().natural().f32(kZero, 0.0f);  // n is 0 only against the real zero
    EXPECT_EQ(run({1, 2, 9, 9}, {3, 4, 5, 6}, {3, 4, 5, 6}, out), 0.0);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(out + 4 * k), 3.0f + k) << k;
}

// Separation of two attackers X, Y of Z.
class Separation : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        // 0.125 is the inverse of 8.0, so the short-line spacing reaches the long-line value at
        // length 8: 0.125 * 3 * 8 = 3.
        ImagePlanter()
            .f32(kZero, 0.0625f)
            .f64(0x0018AC48, 0.75)
            .f32(0x0019CA3C, 1.5f)
            .f32(0x001702F0, 8.0f)
            .f32(0x00172320, 0.125f)
            .f32(0x00170AAC, 0.5f);
        x_ = actor(), y_ = actor(), z_ = actor();
        // The two values add up to 2, which is both the least spacing and, times 1.5, the spacing
        // on a long line.
        wrf(x_ + 0x2AC, 1.0f);
        wrf(y_ + 0x2AC, 1.0f);
    }
    void run() { GuestCall(0x00057050).args({x_, y_, z_}).pops(12).result(Result::None).run(); }
    // A run without a push leaves these floats as they were, so an unchanged value after a second
    // run means nothing was added.
    float acc(uint32_t a, uint32_t k) { return rdf(brain(a) + 0xC8 + 4 * k); }
    uint32_t x_ = 0, y_ = 0, z_ = 0;
};

TEST_F(Separation, PushApartWithinTheSpacing) {
    // X at 0, Z at 10 along x (a long line: spacing 2 * 1.5 = 3); Y beside at (2, 1).
    place(x_, 0, 0), place(z_, 10, 0), place(y_, 2, 1);
    // The nearest point Q on the line is (2, 0) at t = 0.2, below the 0.75 cut, and Y is 1 away
    // from it, within 3.
    run();
    // v = Q - Y = (0, -1, 0, 0), unit; push = v * 3 * 0.5.
    EXPECT_EQ(acc(x_, 0), 0.0f);
    EXPECT_EQ(acc(x_, 1), -1.5f);
    // Y gets the same push as X with the sign reversed.
    EXPECT_EQ(acc(y_, 1), 1.5f);
    // Beyond the spacing: no push.
    place(y_, 2, 3.5f);
    run();
    EXPECT_EQ(acc(x_, 1), -1.5f);
    // Y past the forward cut (t = 0.8): no push.
    place(y_, 8, 1);
    run();
    EXPECT_EQ(acc(x_, 1), -1.5f);
}

TEST_F(Separation, ShortLineSpacing) {
    // len 4 (not above 8): s = 0.125 * 3 * 4 = 1.5, at least r = 2.
    place(x_, 0, 0), place(z_, 4, 0), place(y_, 1, 1.75f);
    // Y is 1.75 from the line, between 1.5 and 2, so there is a push only because the spacing is
    // raised to 2.
    run();
    EXPECT_EQ(acc(x_, 1), -1.0f) << "push (0, -1) * 2 * 0.5";
    place(y_, 1, 2.25f);
    run();
    EXPECT_EQ(acc(x_, 1), -1.0f) << "beyond 2";
}

TEST_F(Separation, SamePositionPushesTheNormalisedZero) {
    place(x_, 1, 1), place(y_, 1, 1), place(z_, 5, 1);
    // X and Y coincide, so Q - Y is zero in all four components. The fake fixes what normalising
    // that gives, and the separation has to use the answer as it comes.
    FakeFn normalise(0x000FF0C2, 8);
    normalise.body([](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), c.arg(1));
        for (uint32_t k = 0; k < 16; k += 4) EXPECT_EQ(rdf(c.arg(1) + k), 0.0f);
        wrf(c.arg(0), 0.5f);  // whatever the normalisation gives for zero
        g_eax = c.arg(0);
    });
    run();
    ASSERT_EQ(normalise.calls.size(), 1u);
    // A short line (4): s = 0.125 * 3 * 4 = 1.5, raised to r = 2; 0.5 * 2 * 0.5.
    EXPECT_EQ(acc(x_, 0), 0.5f);
    EXPECT_EQ(acc(y_, 0), -0.5f);
}

TEST_F(Separation, InnerEntriesUnreached) {
    expect_unreached({0x000573E2, 0x00057417, 0x000572EE, 0x00056FC6});
}

}  // namespace
