// The matrix methods: their edge cases as one table, the three-angle rotation
// cell by cell against a double-precision reference, the products' aligned
// stack temporaries, the quaternion wrappers over the real interpolations,
// and the two routines only the dispatch table reaches.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guest/anim/resource_block.h"
#include "library_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Mat = std::array<float, 16>;

constexpr double kPi = 3.14159265358979323846;

// Cells run row by row, so cell 4 * row + column sits at byte 4 * cell. Points are row vectors,
// which puts the translation in cells 12 to 14, at bytes 48, 52 and 56.
constexpr Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A general matrix: every cell distinct, column 3 not affine.
constexpr Mat kGeneral = {1.5f, -2, 0.25f, 0.5f, 3, 0.75f, -1, 0.125f, -0.5f, 4, 2.5f, -0.25f, 7, -8, 9, 1.75f};

// Fixture for the tests below. Matrices live in guest memory and the routines are called by guest
// address, so a test plants its input, runs a call and reads the cells back.
class MatrixMethods : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        library_ = std::make_unique<LibraryFakes>();
    }

    // Allocates 64 bytes on a 16-byte boundary. The alignment matters because a method hands its
    // own matrix to the product as an operand, and the product test requires every operand address
    // to be a multiple of 16.
    uint32_t matrix(const Mat& v) {
        const uint32_t m = heap(64, 16);
        put(m, v);
        return m;
    }
    static void put(uint32_t m, const Mat& v) {
        for (int e = 0; e < 16; e++) wrf(m + 4 * e, v[e]);
    }
    static Mat get(uint32_t m) {
        Mat v;
        for (int e = 0; e < 16; e++) v[e] = rdf(m + 4 * e);
        return v;
    }
    // Compares with no tolerance, so use it only where both sides must round the same way. As
    // float equality it takes -0 and +0 as equal and fails on a NaN.
    static void expect_equal(const Mat& got, const Mat& want) {
        for (int e = 0; e < 16; e++) EXPECT_EQ(got[e], want[e]) << "cell " << e;
    }

    // The in-place methods: thiscall on m, no result.
    static void method(uint32_t address, uint32_t m, std::initializer_list<uint32_t> args, uint32_t pops) {
        // The pops value is the number of argument bytes the callee removes from the stack: 4 for
        // each argument, 0 when there are none.
        GuestCall(address).ecx(m).args(args).pops(pops).result(Result::None).run();
    }
    // Passes the angles, in radians, as raw float bits in three stack words, hence the 12 bytes
    // popped.
    static void rotate(uint32_t address, uint32_t m, float a, float b, float c) {
        method(address, m, {vavodo_bits(a), vavodo_bits(b), vavodo_bits(c)}, 12);
    }

    // A pointer, so that the fakes are created in SetUp after the base fixture's own set-up and
    // not together with the fixture object.
    std::unique_ptr<LibraryFakes> library_;
};

// R(a, b, c) = Rx(a) x Ry(b) x Rz(c), from sines and cosines of the angles
// taken in double and rounded to single, each cell formed in double and
// rounded once.
Mat reference_rotation(float a, float b, float c) {
    // The cast rounds to single before the value widens again, so the reference starts from
    // single-precision sines and cosines and the later double arithmetic adds almost no error of
    // its own.
    const double s1 = static_cast<float>(std::sin(static_cast<double>(a)));
    const double c1 = static_cast<float>(std::cos(static_cast<double>(a)));
    const double s2 = static_cast<float>(std::sin(static_cast<double>(b)));
    const double c2 = static_cast<float>(std::cos(static_cast<double>(b)));
    const double s3 = static_cast<float>(std::sin(static_cast<double>(c)));
    const double c3 = static_cast<float>(std::cos(static_cast<double>(c)));
    // Rx then Ry then Rz, multiplied out in double.
    const double rx[3][3] = {{1, 0, 0}, {0, c1, s1}, {0, -s1, c1}};
    // The signs follow the row-vector convention: row 0 is the image of the x axis, which a turn
    // by b about y takes to (c2, 0, -s2).
    const double ry[3][3] = {{c2, 0, -s2}, {0, 1, 0}, {s2, 0, c2}};
    const double rz[3][3] = {{c3, s3, 0}, {-s3, c3, 0}, {0, 0, 1}};
    // Must start at zero because the loop below accumulates into it.
    double xy[3][3] = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) xy[i][j] += rx[i][k] * ry[k][j];
    // The zeros remain in column 3 and the translation row; the loops fill just the 3x3 part.
    Mat out = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double s = 0;
            for (int k = 0; k < 3; k++) s += xy[i][k] * rz[k][j];
            out[4 * i + j] = static_cast<float>(s);
        }
    out[15] = 1;
    return out;
}

TEST_F(MatrixMethods, RotationCellsMatchTheReference) {
    const float pi = static_cast<float>(kPi);
    // The first three triples before the last each put a quarter turn at a different angle, where
    // the single-precision cosine is tiny but not zero. Others go past a quarter turn, so negative
    // cosines occur too.
    const std::vector<std::array<float, 3>> triples = {
        {0.3f, -0.7f, 1.1f}, {pi / 2, 0.4f, -0.2f}, {-1.25f, pi / 2, 0.9f}, {0.5f, -2.5f, -pi / 2}, {-3, 2, -1}};
    for (const auto& t : triples) {
        SCOPED_TRACE(testing::Message() << "angles " << t[0] << ", " << t[1] << ", " << t[2]);
        const Mat want = reference_rotation(t[0], t[1], t[2]);
        // Written straight over any contents, translation 0.
        const uint32_t direct = matrix(kGeneral);
        rotate(0x00030540, direct, t[0], t[1], t[2]);
        // The tolerance 2^-24 is the spacing of floats between 0.5 and 1, so a cell of that size
        // may be off by one unit in the last place.
        for (int e = 0; e < 16; e++) EXPECT_NEAR(rdf(direct + 4 * e), want[e], 0x1p-24) << "cell " << e;
        // Post- and pre-multiplied on the identity: R itself.
        const uint32_t post = matrix(kIdentity), pre = matrix(kIdentity);
        // Multiplying by the identity only multiplies by 1 and adds zeros, which rounds nothing,
        // so the results can be compared exactly with the directly written matrix.
        rotate(0x00025800, post, t[0], t[1], t[2]);
        rotate(0x000278F0, pre, t[0], t[1], t[2]);
        expect_equal(get(post), get(direct));
        expect_equal(get(pre), get(direct));
    }
}

// The products' operands lie on 16-byte boundaries in the calling thread's
// stack below its arguments (no shared scratch); the order of the operands
// tells the post- from the pre-multiplication.
TEST_F(MatrixMethods, ProductsRunOnAlignedStackTemporaries) {
    struct Case {
        const char* name;
        std::function<void(uint32_t)> run;
        // True when the method's own matrix is the left factor (post-multiplication), false when
        // it is the right one.
        bool this_left;
    };
    // Captured by reference: the lambdas read it when they run, after the loop below has given it
    // a fresh address for the case.
    uint32_t m3 = 0;
    const std::vector<Case> cases = {
        {"three angles after", [](uint32_t m) { rotate(0x00025800, m, 0.1f, 0.2f, 0.3f); }, true},
        {"three angles before", [](uint32_t m) { rotate(0x000278F0, m, 0.1f, 0.2f, 0.3f); }, false},
        {"about y", [](uint32_t m) { method(0x0002B590, m, {vavodo_bits(0.3f)}, 4); }, true},
        {"about z", [](uint32_t m) { method(0x0002B680, m, {vavodo_bits(0.3f)}, 4); }, true},
        {"scale", [](uint32_t m) { method(0x0002B770, m, {vavodo_bits(2.0f), vavodo_bits(3.0f), vavodo_bits(4.0f)}, 12); },
         true},
        {"translate", [&m3](uint32_t m) { method(0x0002B840, m, {m3}, 4); }, true},
        {"multiply", [&m3](uint32_t m) { method(0x000278C0, m, {m3}, 4); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded products accumulate over calls, so the list is emptied for the count of one
        // below to belong to this case alone.
        library_->products.clear();
        m3 = matrix(kGeneral);
        const uint32_t m = matrix(kGeneral);
        c.run(m);
        ASSERT_EQ(library_->products.size(), 1u);
        const FakeCall& p = library_->products[0];
        const uint32_t caller_esp = p.esp;
        // Argument 0 is the destination, 1 the left factor and 2 the right factor.
        for (int k = 0; k < 3; k++) EXPECT_EQ(p.arg(k) % 16, 0u) << "operand " << k;
        // The destination must lie above the stack pointer at the call, inside the live part of
        // the stack.
        EXPECT_GT(p.arg(0), caller_esp);
        EXPECT_LT(p.arg(0), 0x0119FFF0u);
        EXPECT_EQ(c.this_left ? p.arg(1) : p.arg(2), m);
        const uint32_t other = c.this_left ? p.arg(2) : p.arg(1);
        // The conversion to std::string makes this compare text; two const char pointers would
        // compare addresses.
        if (std::string(c.name) == "multiply")
            EXPECT_EQ(other, m3);
        else
            EXPECT_TRUE(other > caller_esp && other < 0x0119FFF0u) << "the built operand lies in the frame";
        // The destination must differ from the other operand, or writing the result could
        // overwrite cells still to be read.
        EXPECT_NE(other, p.arg(0));
    }
}

TEST_F(MatrixMethods, EdgeCases) {
    const float t = 0.8f;
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"zero angles leave the matrix", [&] {
             const uint32_t m = matrix(kGeneral);
             rotate(0x00025800, m, 0, 0, 0);
             // Exact equality holds because sin 0 = 0 and cos 0 = 1 turn each rotation into the
             // identity.
             expect_equal(get(m), kGeneral);
         }},
        {"(0, 0, t) equals the rotation about z", [&] {
             const uint32_t a = matrix(kGeneral), b = matrix(kGeneral);
             rotate(0x00025800, a, 0, 0, t);
             method(0x0002B680, b, {vavodo_bits(t)}, 4);
             expect_equal(get(a), get(b));
             // Row 0 starts (1.5, -2) and column 0 of the rotation is (cos t, -sin t, 0), so the
             // cell is 1.5 cos t + 2 sin t, about 2.48 for t = 0.8.
             EXPECT_NEAR(rdf(b), 1.5 * std::cos(t) + 2.0 * std::sin(t), 1e-6);
         }},
        {"(0, t, 0) equals the rotation about y", [&] {
             const uint32_t a = matrix(kGeneral), b = matrix(kGeneral);
             rotate(0x00025800, a, 0, t, 0);
             method(0x0002B590, b, {vavodo_bits(t)}, 4);
             expect_equal(get(a), get(b));
             // Without this check, two methods that both left the matrix alone would pass the
             // comparison above.
             EXPECT_NE(get(b)[0], kGeneral[0]);
         }},
        {"before and after agree on the identity, not on a translation", [&] {
             const uint32_t a = matrix(kIdentity), b = matrix(kIdentity);
             rotate(0x00025800, a, 0, 0, t);
             rotate(0x000278F0, b, 0, 0, t);
             expect_equal(get(a), get(b));
             Mat moved = kIdentity;
             moved[12] = 1, moved[13] = 2, moved[14] = 3;
             const uint32_t post = matrix(moved), pre = matrix(moved);
             rotate(0x00025800, post, 0, 0, static_cast<float>(kPi / 2));
             rotate(0x000278F0, pre, 0, 0, static_cast<float>(kPi / 2));
             EXPECT_EQ(rdf(pre + 48), 1.0f);  // the translation row kept
             EXPECT_EQ(rdf(pre + 52), 2.0f);
             // The row (1, 2, 3) times a quarter turn about z gives x = 1 * 0 - 2 * 1 = -2 and y =
             // 1 * 1 + 2 * 0 = 1. The tolerance covers the rounded quarter turn, whose cosine is
             // not exactly 0.
             EXPECT_NEAR(rdf(post + 48), -2.0f, 1e-6);  // turned by the rotation
             EXPECT_NEAR(rdf(post + 52), 1.0f, 1e-6);
         }},
        {"three angles written twice give the same matrix", [&] {
             const uint32_t m = matrix(kGeneral);
             rotate(0x00030540, m, 0.4f, -0.6f, 1.3f);
             const Mat once = get(m);
             rotate(0x00030540, m, 0.4f, -0.6f, 1.3f);
             expect_equal(get(m), once);
             // These cells are nonzero in the starting matrix, so zeros here show that the writer
             // overwrote them and did not skip them.
             for (int e : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(once[e], 0.0f) << "cell " << e;
             EXPECT_EQ(once[15], 1.0f);
         }},
        {"scale after the translation", [&] {
             Mat moved = kIdentity;
             moved[12] = 1, moved[13] = 2, moved[14] = 3;
             const uint32_t m = matrix(moved);
             method(0x0002B770, m, {vavodo_bits(2.0f), vavodo_bits(2.0f), vavodo_bits(2.0f)}, 12);
             // The scale is the right factor, so it multiplies the translation as well: (1, 2, 3)
             // becomes (2, 4, 6).
             EXPECT_EQ(rdf(m + 48), 2.0f);
             EXPECT_EQ(rdf(m + 52), 4.0f);
             EXPECT_EQ(rdf(m + 56), 6.0f);
             EXPECT_EQ(rdf(m), 2.0f);
         }},
        {"translate by a vector", [&] {
             const uint32_t m = matrix(kIdentity), v = heap(12);
             wrf(v, 5), wrf(v + 4, -6), wrf(v + 8, 7);
             // The argument is the address of the vector, not its three values, so a single word
             // is popped.
             method(0x0002B840, m, {v}, 4);
             EXPECT_EQ(rdf(m + 48), 5.0f);
             EXPECT_EQ(rdf(m + 52), -6.0f);
             EXPECT_EQ(rdf(m + 56), 7.0f);
         }},
        {"rigid inverse twice restores; column 3 forced", [&] {
             const uint32_t m = matrix(kIdentity);
             rotate(0x00030540, m, 0.3f, -0.9f, 2.1f);
             // The translation goes in after the rotation is written, since the writer clears
             // cells 12 to 14.
             wrf(m + 48, 4), wrf(m + 52, -5), wrf(m + 56, 6);
             const Mat before = get(m);
             method(0x00027A30, m, {}, 0);
             // Inverse times the original is the identity.
             for (int i = 0; i < 4; i++)
                 for (int j = 0; j < 4; j++) {
                     double s = 0;
                     // Row i of the result times column j of the original, summed in double so
                     // that the check adds little error to the method's own.
                     for (int k = 0; k < 4; k++) s += double(rdf(m + 16 * i + 4 * k)) * before[4 * k + j];
                     EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5) << i << "," << j;
                 }
             method(0x00027A30, m, {}, 0);
             for (int e = 0; e < 16; e++) EXPECT_NEAR(rdf(m + 4 * e), before[e], 1e-5) << "cell " << e;
             // This matrix is not rigid, so the result is no true inverse; it shows that the
             // method transposes the 3x3 part and forces column 3 whatever the input holds.
             const uint32_t odd = matrix(kGeneral);
             method(0x00027A30, odd, {}, 0);
             for (int e : {3, 7, 11}) EXPECT_EQ(rdf(odd + 4 * e), 0.0f) << "cell " << e;
             EXPECT_EQ(rdf(odd + 60), 1.0f);
             EXPECT_EQ(rdf(odd + 4), kGeneral[4]);  // transposed
             // Cell 12: -(M00 M30 + M01 M31 + M02 M32), rounded once.
             EXPECT_EQ(rdf(odd + 48), static_cast<float>(-(1.5 * 7 + -2.0 * -8 + 0.25 * 9)));
         }},
        {"point transform keeps an undivided w", [&] {
             const uint32_t m = matrix(kGeneral), v = heap(16), out = heap(16);
             // The 99 must have no effect: the transform takes the point's w as 1.
             wrf(v, 1), wrf(v + 4, 2), wrf(v + 8, 3), wrf(v + 12, 99);
             GuestCallResult r = GuestCall(0x0002F710).ecx(m).args({out, v}).pops(8).result(Result::Eax).run();
             EXPECT_EQ(r.eax, out);
             // Adds up as 1.5 + 6 - 1.5 + 7 = 13, the 7 being the translation taken once.
             EXPECT_EQ(rdf(out), 1.5f + 2 * 3 + 3 * -0.5f + 7);
             // Column 3 gives 0.5 + 0.25 - 0.75 + 1.75 = 1.75; a division by w would have left 1
             // here and changed x.
             EXPECT_EQ(rdf(out + 12), 0.5f + 2 * 0.125f + 3 * -0.25f + 1.75f);
         }},
        {"direction transform ignores row 3", [&] {
             const uint32_t m = matrix(kGeneral), v = heap(16), out = heap(16);
             // The vector has not been written yet, so this call relies on heap() returning zeroed
             // memory. A zero direction must give zeros, with w still set to 1.
             GuestCallResult r = GuestCall(0x0002B550).ecx(m).args({out, v}).pops(8).result(Result::Eax).run();
             EXPECT_EQ(r.eax, out);
             for (int k = 0; k < 3; k++) EXPECT_EQ(rdf(out + 4 * k), 0.0f);
             EXPECT_EQ(rdf(out + 12), 1.0f);
             wrf(v, 1), wrf(v + 4, 1), wrf(v + 8, 1), wrf(v + 12, 99);
             GuestCall(0x0002B550).ecx(m).args({out, v}).pops(8).result(Result::Eax).run();
             // The sum is 4. A translation would add 7, and the input w of 99 would show if it
             // were used.
             EXPECT_EQ(rdf(out), 1.5f + 3 - 0.5f);
             EXPECT_EQ(rdf(out + 12), 1.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// In-place product with another matrix; the argument may be this.
TEST_F(MatrixMethods, MultiplyByArgument) {
    Mat a = kIdentity;
    // Scales x by 2 and moves it by 1, which makes the order of the factors visible in cells 0 and
    // 12.
    a[0] = 2, a[12] = 1;
    const uint32_t m = matrix(a), other = matrix(kGeneral);
    method(0x000278C0, m, {other}, 4);
    EXPECT_EQ(rdf(m), 2 * 1.5f);
    // Row 3 is (1, 0, 0, 1), so the cell is row 0 plus row 3 of the other matrix: 1.5 + 7 = 8.5.
    EXPECT_EQ(rdf(m + 48), 1.5f + 7);
    const uint32_t self = matrix(a);
    // Both factors are the same memory here, so the result has to be complete before it is stored
    // over them. Cell 0 is 2 * 2 = 4 and cell 12 is 1 * 2 + 1 = 3.
    method(0x000278C0, self, {self}, 4);
    EXPECT_EQ(rdf(self), 4.0f);
    EXPECT_EQ(rdf(self + 48), 3.0f);
}

// The dequantiser of (-32768, 0, 32767) with an odd K, through the dispatch
// as its indirect callers reach it; the lone return beside it pops 4.
TEST_F(MatrixMethods, DispatchOnlyRoutines) {
    const float k = 0.0013f;
    // K has to be in the image before the call, because the expected values below are built from
    // this same k.
    ImagePlanter().f32(anim::key_block::kDequantiser, k);
    const uint32_t in = heap(8), out = heap(16);
    // The word 0x8000 reads as -32768 when signed, so the two outer components cover both ends of
    // the 16-bit range.
    wr16(in, 0x8000), wr16(in + 2, 0), wr16(in + 4, 0x7FFF);
    // A marker in the fourth float: the routine writes three components and must leave this one as
    // it was.
    wrf(out + 12, 5.0f);
    GuestCallResult r = GuestCall(0x00027B00).args({out, in}).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, out);
    EXPECT_EQ(r.ecx, out);
    // The product is formed in double and rounded once to single, so the comparison can be exact.
    EXPECT_EQ(rdf(out), static_cast<float>(-32768.0 * k));
    EXPECT_EQ(rdf(out + 4), 0.0f);
    EXPECT_EQ(rdf(out + 8), static_cast<float>(32767.0 * k));
    EXPECT_EQ(rdf(out + 12), 5.0f);

    // Reached through the dispatch table by address.
    const uint32_t esp = g_esp;
    // Changes the third component, so that a value left over from the first call cannot satisfy
    // the check below.
    wr16(in + 4, 2);
    // Arguments are pushed last to first, which leaves the output address on top as the first
    // argument.
    vavodo_push32(in);
    vavodo_push32(out);
    vavodo_icall(0x00027B00, 0x00012345);
    // The 8 argument bytes are still on the stack: this routine leaves them to its caller, and
    // restoring g_esp below drops them.
    EXPECT_EQ(g_esp, esp - 8);
    EXPECT_EQ(g_eax, out);
    EXPECT_EQ(rdf(out + 8), static_cast<float>(2.0 * k));
    g_esp = esp;
    vavodo_push32(0xAB);
    vavodo_icall(0x00027AFD, 0x00012345);
    // Here the callee removed its one argument itself, so the stack pointer is back without any
    // help.
    EXPECT_EQ(g_esp, esp);

    GuestCall(0x00027AFD).args({7}).pops(4).result(Result::None).run();
}

// The quaternion wrappers run the real interpolations and copy their result.
TEST_F(MatrixMethods, QuaternionWrappers) {
    ImagePlanter().roles();
    const uint32_t q1 = heap(16), q2 = heap(16), out = heap(16), direct = heap(16);
    // The first quaternion is the identity (0, 0, 0, 1) and the second the unit (0.6, 0, 0, 0.8),
    // a turn about x. The components left unwritten must be zero.
    wrf(q1 + 12, 1.0f);
    wrf(q2, 0.6f), wrf(q2 + 12, 0.8f);
    for (uint32_t routine : {0x0002B910u, 0x0002B950u}) {
        // Each wrapper is paired with the interpolation it should call. The wrapper takes its
        // output address first, the interpolation takes it last.
        const uint32_t core = routine == 0x0002B910 ? 0x000F8570 : 0x000F8680;
        SCOPED_TRACE(testing::Message() << std::hex << routine);
        GuestCallResult r =
            GuestCall(routine).args({out, q1, q2, vavodo_bits(0.25f)}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        GuestCall(core).args({q1, q2, vavodo_bits(0.25f), direct}).pops(0).result(Result::Eax).run();
        // Compares raw words, so even a difference in the sign of a zero would show.
        for (int k = 0; k < 4; k++) EXPECT_EQ(rd32(out + 4 * k), rd32(direct + 4 * k)) << k;
        // Matching results could both be zero or a plain copy of an end point; a quarter of the
        // way along, x must lie strictly between 0 and 0.6.
        EXPECT_GT(rdf(out), 0.0f);
        EXPECT_LT(rdf(out), 0.6f);
    }
}

// The light position in the model's frame takes the four words.
TEST_F(MatrixMethods, LightPositionStore) {
    const uint32_t v = heap(16);
    // Four different words, 0x11111111 to 0x44444444, so a swapped or repeated word would be
    // noticed.
    for (uint32_t k = 0; k < 4; k++) wr32(v + 4 * k, 0x11111111 * (k + 1));
    // A guard directly behind the destination: 0x21162C plus 16 bytes is 0x21163C, so a store of
    // more than four words would change it.
    wr32(0x21163C, 0xFEEDFACE);
    GuestCallResult r = GuestCall(0x0002F770).args({v}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, v);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(0x21162C + 4 * k), 0x11111111 * (k + 1));
    EXPECT_EQ(rd32(0x21163C), 0xFEEDFACEu);
}

// The filler before the three-angle writer runs it whole.
TEST_F(MatrixMethods, FillerRunsTheWriter) {
    const uint32_t a = matrix(kGeneral), b = matrix(kIdentity);
    // The entry lies 5 bytes before the writer's and runs on into it. The two matrices start with
    // different contents, so they can only agree if both were completely rewritten.
    rotate(0x0003053B, a, 0.2f, 0.3f, 0.4f);
    rotate(0x00030540, b, 0.2f, 0.3f, 0.4f);
    expect_equal(get(a), get(b));
}

}  // namespace
