// The matrix helpers and the truncating conversion: edge cases, aliasing,
// pops, aligned locals seen by the faked library products, and the inner
// entries that nothing may reach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class MatrixHelpers : public GuestCodeTest {
protected:
    // The library's product (out, A, B) and transform (out, v, M), computing
    // every result before storing any, as the library does. Made after the
    // fixture's set-up, which clears the overrides.
    void fake_library() {
        product_ = std::make_unique<FakeFn>(0x000FF246, 12);
        transform_ = std::make_unique<FakeFn>(0x000FF200, 12);
        product_->body([this](const FakeCall& c) {
            float r[16];
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 4; j++) {
                    float s = 0;
                    // Row i of A times column j of B. The order matters: the translation test
                    // tells M x T from T x M by it.
                    for (int k = 0; k < 4; k++) s += rdf(c.arg(1) + 16 * i + 4 * k) * rdf(c.arg(2) + 16 * k + 4 * j);
                    r[4 * i + j] = s;
                }
            for (int e = 0; e < 16; e++) wrf(c.arg(0) + 4 * e, r[e]);
            g_eax = c.arg(0);
            locals_.push_back(c.arg(0));
        });
        transform_->body([](const FakeCall& c) {
            float r[4];
            for (int j = 0; j < 4; j++) {
                float s = 0;
                // The vector is a row, so component j sums over column j of M, with row 3 scaled
                // by w.
                for (int k = 0; k < 4; k++) s += rdf(c.arg(1) + 4 * k) * rdf(c.arg(2) + 16 * k + 4 * j);
                r[j] = s;
            }
            for (int j = 0; j < 4; j++) wrf(c.arg(0) + 4 * j, r[j]);
            g_eax = c.arg(0);
        });
    }
    void put(uint32_t m, const float (&v)[16]) {
        for (int e = 0; e < 16; e++) wrf(m + 4 * e, v[e]);
    }
    void expect_matrix(uint32_t m, const float (&v)[16]) {
        // The comparison is exact, so expected values must be whole numbers or fractions that a
        // float holds without rounding.
        for (int e = 0; e < 16; e++) EXPECT_EQ(rdf(m + 4 * e), v[e]) << "element " << e;
    }

    std::unique_ptr<FakeFn> product_, transform_;
    std::vector<uint32_t> locals_;
};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The result must be cut toward zero whatever rounding the control word asks for: -1.5 gives -1,
// where nearest and down would both give -2, and 0.75 gives 0, where up would give 1. NaN,
// infinity and values out of range give 0x80000000, the x86 conversion's answer for an invalid
// operand; for -2^31 the same bits are the true result.
TEST_F(MatrixHelpers, TruncationKeepsTheCallersControlWord) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x;
        uint32_t result;
    } cases[] = {
        {2147483520.0f, 2147483520u},  // the largest float below 2^31
        {2147483648.0f, 0x80000000u},  {-2147483648.0f, 0x80000000u}, {-0.75f, 0},
        {-2147483520.0f, 0x80000080u},  // the float above -2^31
        {-2147483904.0f, 0x80000000u},  // the float below -2^31: out of range
        {0.75f, 0},                    {-1.5f, 0xFFFFFFFFu},          {nan, 0x80000000u},
        {std::numeric_limits<float>::infinity(), 0x80000000u},
    };
    for (uint32_t control : {0x027Fu, 0x067Fu, 0x0A7Fu}) {  // nearest, down, up
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << " control " << std::hex << control);
            // Planted before each call, so a control word changed by one case cannot carry over
            // into the next.
            g_fp_control_word = control;
            GuestCallResult r = GuestCall(0x0001FD70).args({vavodo_bits(c.x)}).pops(0).result(Result::Eax).run();
            EXPECT_EQ(r.eax, c.result);
            EXPECT_EQ(g_fp_control_word, control);
        }
    }
}

TEST_F(MatrixHelpers, CrossProductOfTheAxes) {
    const uint32_t out = heap(16);
    wrf(out + 12, 9.0f);  // only three floats are written
    // Both vectors are passed by value after the output address: a = (1, 0, 0), b = (0, 1, 0), and
    // x cross y is z.
    GuestCallResult r = GuestCall(0x0001FDA0)
                            .args({out, vavodo_bits(1), vavodo_bits(0), vavodo_bits(0), vavodo_bits(0),
                                   vavodo_bits(1), vavodo_bits(0)})
                            .pops(0)
                            .result(Result::Eax)
                            .run();
    EXPECT_EQ(r.eax, out);
    EXPECT_EQ(rdf(out), 0.0f);
    EXPECT_EQ(rdf(out + 4), 0.0f);
    EXPECT_EQ(rdf(out + 8), 1.0f);
    EXPECT_EQ(rdf(out + 12), 9.0f);
}

TEST_F(MatrixHelpers, CrossProductRoundsOncePerComponent) {
    // a.y * b.z - b.y * a.z with a.y = b.z = 1 + 2^-12: in double the product
    // keeps its 2^-24 and the difference is 2^-11 + 2^-24; float arithmetic
    // would lose it at the product.
    const uint32_t out = heap(16);
    const float t = 1.0f + 0x1p-12f;
    // Here a = (0, t, 1) and b = (0, 1, t), so the x component is t x t - 1 x 1.
    GuestCall(0x0001FDA0)
        .args({out, vavodo_bits(0), vavodo_bits(t), vavodo_bits(1), vavodo_bits(0), vavodo_bits(1), vavodo_bits(t)})
        .pops(0)
        .result(Result::Eax)
        .run();
    // The expected sum is itself exact: its two bits lie 13 places apart, within a float's 24.
    EXPECT_EQ(rdf(out), 0x1p-11f + 0x1p-24f);
}

// The source matrix travels on the stack as sixteen words, which the callee pops (64 bytes). Small
// integers serve as elements, so the copy has to keep raw bits.
TEST_F(MatrixHelpers, AssignByValue) {
    const uint32_t dst = heap(64);
    GuestCallResult r = GuestCall(0x0001FDF0)
                            .ecx(dst)
                            .args({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
                            .pops(64)
                            .result(Result::Eax)
                            .run();
    EXPECT_EQ(r.eax, dst);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd32(dst + 4 * i), i + 1);
}

TEST_F(MatrixHelpers, IdentityOverDirtyMemory) {
    const uint32_t m = heap(64);
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, 0xDEADBEEF);
    GuestCallResult r = GuestCall(0x0001FED0).ecx(m).pops(0).result(Result::None).run();
    expect_matrix(m, kIdentity);
    // The bits of 1.0f, the diagonal's value, are left in eax.
    EXPECT_EQ(r.eax, 0x3F800000u);
}

TEST_F(MatrixHelpers, TranslateAppliesAfterTheMatrix) {
    fake_library();
    // The second case fixes the order of the product. With M x T, row 0 = (1, 0, 0, 2) becomes (1
    // + 2 x 3, 2 x 5, 2 x 7, 2) = (7, 10, 14, 2). With T x M, row 0 would stay as it was and row 3
    // would end in 3 x 2 + 1 = 7.
    struct Case {
        const char* name;
        float before[16], after[16];
    } cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 5, 7, 1}},
        {"element 3 = 2", {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {7, 10, 14, 2, 0, 1, 0, 0, 0, 0, 1, 0, 3, 5, 7, 1}},
    };
    // Entry esp at each alignment: the locals stay 16-byte aligned.
    for (uint32_t skew : {0u, 4u, 8u, 12u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " skew " << skew);
            const uint32_t m = heap(64);
            put(m, c.before);
            g_esp = 0x0119FFF0 - skew;
            locals_.clear();
            GuestCall(0x0001FF40).ecx(m).args({vavodo_bits(3), vavodo_bits(5), vavodo_bits(7)}).pops(12).run();
            expect_matrix(m, c.after);
            ASSERT_FALSE(product_->calls.empty());
            // The fakes are made once for all eight runs, so calls pile up and the last one
            // belongs to this run.
            const FakeCall& call = product_->calls.back();
            EXPECT_EQ(call.ra, 0x0001FF41u);
            EXPECT_EQ(call.arg(0) % 16, 0u);           // L1
            EXPECT_EQ(call.arg(1), m);                 // this
            EXPECT_EQ(call.arg(2), call.arg(0) + 64);  // L2
        }
    }
}

// The object is also the argument, so both inputs change if any element is stored too early. Row 3
// of the square is row 0 plus row 3: (1, 2, 0, 0) + (1, 0, 0, 1) = (2, 2, 0, 1).
TEST_F(MatrixHelpers, PreMultiplyByItselfSquares) {
    fake_library();
    const uint32_t m = heap(64);
    const float a[16] = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1};
    put(m, a);
    GuestCall(0x0001FF10).ecx(m).args({m}).pops(4).run();
    const float squared[16] = {1, 4, 0, 0, 0, 1, 0, 0, 0, 0, 4, 0, 2, 2, 0, 1};
    expect_matrix(m, squared);
    ASSERT_EQ(product_->calls.size(), 1u);
    EXPECT_EQ(product_->calls[0].ra, 0x0001FF11u);
    EXPECT_EQ(product_->calls[0].arg(0) % 16, 0u);
}

TEST_F(MatrixHelpers, VectorTimesMatrixInPlace) {
    fake_library();
    const uint32_t m = heap(64), v = heap(16);
    const float a[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 5};
    put(m, a);
    for (int i = 0; i < 4; i++) wrf(v + 4 * i, 1.0f);
    // The same address is given as output and input. With v all ones, each component is a column
    // sum: 2 + 1, 3 + 1, 4 + 1 and 5.
    GuestCallResult r = GuestCall(0x0001FE90).ecx(m).args({v, v}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(r.eax, v);
    EXPECT_EQ(rdf(v), 3.0f);
    EXPECT_EQ(rdf(v + 4), 4.0f);
    EXPECT_EQ(rdf(v + 8), 5.0f);
    EXPECT_EQ(rdf(v + 12), 5.0f);  // w is transformed too
    ASSERT_EQ(transform_->calls.size(), 1u);
    EXPECT_EQ(transform_->calls[0].ra, 0x0001FE91u);
    EXPECT_EQ(transform_->calls[0].arg(1), v);
    EXPECT_EQ(transform_->calls[0].arg(2), m);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so these checks have a
// fixture of their own.
class MatrixHelpersDeathTest : public GuestCodeTest {};

TEST_F(MatrixHelpersDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0001FE6E, 0x0001FF1C, 0x0001FF62});
}

}  // namespace
