// Euler angles of a matrix: the clamp of -m02 against the two image values,
// the angle routine's arguments and the arcsine's input in their order, the
// writes after every read (out may be the matrix itself).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs a guest routine that turns a matrix into three angles and a fourth word of 1.0, with its
// two callees replaced by fakes. Each fake first snapshots out, then answers through the x87 stack
// with a simple formula of its input, so a test can tell from the results which call fed which
// word. The fixture plants the clamp bounds and the matrix, and the tests then check the values,
// the call order and the case where out overlays the matrix.
constexpr uint32_t kEuler = 0x00034CE0, kAngle = 0x000189F0, kArcsine = 0x000FF698;
constexpr uint32_t kLowerClamp = 0x00170334, kUpperClamp = 0x0018AC38;
// Odd test values (the image holds -1.0 and 1.0).
constexpr float kLower = -0.875f, kUpper = 1.25f;
// A NaN pattern, so it is compared as a word: as a float it would not even equal itself.
constexpr uint32_t kSentinel = 0x7FC0DEAD;

// The fakes' answers, told apart by their arguments.
double angle_of(float a, float b) { return 10.0 * a + b + 0.5; }
double arcsine_of(double s) { return 0.5 * s + 100.0; }

uint32_t bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
float from_bits(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

class EulerAngles : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(kLowerClamp, kLower).f32(kUpperClamp, kUpper);
        matrix_ = heap(64);
        out_ = heap(16);
        for (int i = 0; i < 4; i++) wr32(out_ + 4 * i, kSentinel);
        angle_ = std::make_unique<FakeFn>(kAngle, 0);
        // Two stack arguments arrive as raw words and the answer is pushed on the x87 stack. out
        // is captured before answering, so the snapshot shows what was written before this call.
        angle_->args(2).body([this](const FakeCall& c) {
            seen_.push_back({rd32(out_), rd32(out_ + 4), rd32(out_ + 8), rd32(out_ + 12)});
            vavodo_fpush(angle_of(from_bits(c.arg(0)), from_bits(c.arg(1))));
        });
        arcsine_ = std::make_unique<FakeFn>(kArcsine, 0);
        arcsine_->body([this](const FakeCall&) {
            seen_.push_back({rd32(out_), rd32(out_ + 4), rd32(out_ + 8), rd32(out_ + 12)});
            // The input must be recorded first, because the next line replaces it in place with
            // the answer.
            arcsine_in_.push_back(vavodo_st(0));
            vavodo_st(0) = arcsine_of(vavodo_st(0));
        });
    }
    void TearDown() override {
        angle_.reset();
        arcsine_.reset();
        GuestCodeTest::TearDown();
    }
    // m00, m01, m02, m12, m22 planted; the other elements hold a pattern.
    void plant(float m00, float m01, float m02, float m12, float m22, uint32_t at) {
        // Distinct values everywhere else make a read of a wrong element, or a stray write, show
        // up.
        for (int i = 0; i < 16; i++) wrf(at + 4 * i, 1000.0f + i);
        wrf(at + 0x00, m00);
        wrf(at + 0x04, m01);
        wrf(at + 0x08, m02);
        wrf(at + 0x18, m12);
        wrf(at + 0x28, m22);
    }
    uint32_t run(uint32_t out) {
        // The matrix goes in ecx and out is the one stack argument, whose 4 bytes the routine pops
        // itself; eax is expected to return out.
        return GuestCall(kEuler).ecx(matrix_).args({out}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t matrix_ = 0, out_ = 0;
    std::unique_ptr<FakeFn> angle_, arcsine_;
    std::vector<double> arcsine_in_;
    std::vector<std::vector<uint32_t>> seen_;  // out's words at each call
};

TEST_F(EulerAngles, ClampAndAngles) {
    const float nan = NAN;
    struct Case {
        const char* name;
        float m02;
        double arcsine_in;
    } cases[] = {
        {"identity: s = -0.0", 0.0f, -0.0},
        {"inside", -0.5f, 0.5},
        {"equal to the lower value: unchanged", -kLower, kLower},
        {"just below the lower value: -1.0", std::nextafter(-kLower, 2.0f), -1.0},
        {"equal to the upper value: unchanged", -kUpper, kUpper},
        {"just above the upper value: 1.0", std::nextafter(-kUpper, -2.0f), 1.0},
        {"NaN passes both tests", nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the records are emptied for the size checks below to
        // count this run alone.
        arcsine_in_.clear();
        seen_.clear();
        angle_->calls.clear();
        plant(1.0f, 0.25f, c.m02, -0.75f, 0.5f, matrix_);
        EXPECT_EQ(run(out_), out_);
        ASSERT_EQ(arcsine_in_.size(), 1u);
        if (std::isnan(c.arcsine_in)) {
            EXPECT_TRUE(std::isnan(arcsine_in_[0]));
            EXPECT_TRUE(std::isnan(rdf(out_ + 4)));
        } else {
            EXPECT_EQ(arcsine_in_[0], c.arcsine_in);
            // Equality treats -0.0 and 0.0 alike, and arcsine_of gives 100.0 for both, so the sign
            // needs its own check.
            EXPECT_EQ(std::signbit(arcsine_in_[0]), std::signbit(c.arcsine_in));
            EXPECT_EQ(rdf(out_ + 4), static_cast<float>(arcsine_of(c.arcsine_in)));
        }
        ASSERT_EQ(angle_->calls.size(), 2u);
        EXPECT_EQ(angle_->calls[0].args, (std::vector<uint32_t>{bits(0.25f), bits(1.0f)})) << "(m01, m00) first";
        EXPECT_EQ(angle_->calls[1].args, (std::vector<uint32_t>{bits(-0.75f), bits(0.5f)})) << "then (m12, m22)";
        // The second call's answer lands in the first word and the first call's in the third: 10 *
        // -0.75 + 0.5 + 0.5 = -6.5 here, and 10 * 0.25 + 1 + 0.5 = 4.0 at +8.
        EXPECT_EQ(rdf(out_ + 0), static_cast<float>(angle_of(-0.75f, 0.5f)));
        EXPECT_EQ(rdf(out_ + 8), static_cast<float>(angle_of(0.25f, 1.0f)));
        EXPECT_EQ(rd32(out_ + 12), 0x3F800000u);
    }
}

// The identity gives the angle of (0, 1) for x and z.
TEST_F(EulerAngles, Identity) {
    plant(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, matrix_);
    run(out_);
    // 1.5 for (0, 1); swapped arguments would give 10.5.
    EXPECT_EQ(rdf(out_), static_cast<float>(angle_of(0, 1)));
    EXPECT_EQ(rdf(out_ + 8), static_cast<float>(angle_of(0, 1)));
    ASSERT_EQ(arcsine_in_.size(), 1u);
    EXPECT_TRUE(std::signbit(arcsine_in_[0])) << "-0.0";
}

// Calls in the order z, x, arcsine, each before any write to out; the
// writes follow in order.
TEST_F(EulerAngles, CallOrderAndWrites) {
    plant(1.0f, 0.25f, -0.5f, -0.75f, 0.5f, matrix_);
    run(out_);
    EXPECT_EQ(call_order({angle_.get(), arcsine_.get()}), (std::vector<uint32_t>{kAngle, kAngle, kArcsine}));
    const std::vector<uint32_t> untouched(4, kSentinel);
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0], untouched);
    EXPECT_EQ(seen_[1], untouched) << "z is kept in the frame, not in out";
    EXPECT_EQ(seen_[2][0], bits(static_cast<float>(angle_of(-0.75f, 0.5f)))) << "out[0] before the arcsine";
    EXPECT_EQ(seen_[2][1], kSentinel);
    EXPECT_EQ(seen_[2][2], kSentinel);
    EXPECT_EQ(seen_[2][3], kSentinel);
}

// out may be the matrix itself: every element is read first.
TEST_F(EulerAngles, OutOverTheMatrix) {
    plant(1.0f, 0.25f, -0.5f, -0.75f, 0.5f, matrix_);
    run(out_);
    std::vector<uint32_t> apart;
    for (int i = 0; i < 4; i++) apart.push_back(rd32(out_ + 4 * i));
    // The first run left the matrix intact, so this one starts from the same input. Its writes now
    // land on m00 to m03, which would spoil any element of that row read too late.
    out_ = matrix_;
    run(matrix_);
    for (int i = 0; i < 4; i++) EXPECT_EQ(rd32(matrix_ + 4 * i), apart[i]) << i;
    // Elements 6 and 10 are skipped because plant put m12 and m22 there instead of the pattern.
    for (int i = 4; i < 16; i++)
        if (i != 6 && i != 10) {
            EXPECT_EQ(rdf(matrix_ + 4 * i), 1000.0f + i) << "only the first row written";
        }
}

}  // namespace
