// The view's derived matrices and camera placement: the recalculation in
// both directions against products made by the library's own routine, the
// pre-multiply, the look-at, the camera from angles, the axis rotation, the
// depth range with its clamp and conversion, the initialiser's order and
// the update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/page_zero.h"
#include "view_fixture.h"
#include "../core/call_order.h"

using namespace vavodo_test;
using scene::RenderView;
using scene_test::identity;
using scene_test::Matrix;
using scene_test::patterned;
using scene_test::read_matrix;
using scene_test::rigid_inverse;
using scene_test::write_matrix;

namespace VAVODO_TEST_FILE {

// Calls the view routines one at a time on a view in guest memory and compares the matrices they
// leave with references built on the host or by the library's own product. planted_view gives each
// input matrix different contents, so a wrong operand or a swapped product shows up;
// expected_screen is the matching screen matrix and expect_matrix compares bits. Tests of a single
// stage fake the recalculation to see what that stage wrote before it, while the recalculation
// tests and the debug camera test let it run with only the inverse faked.
class ViewMatrices : public scene_test::ViewTest {
protected:
    // A view whose matrices all differ, with a viewport of 640 x 480 and a
    // depth scale whose bits are no number the screen matrix could compute.
    uint32_t planted_view(uint8_t master) {
        // new_view leaves its own offset in each word, so fields not planted below keep a value
        // that shows whether they were written.
        const uint32_t view = new_view();
        wr8(view + RenderView::kCameraMaster, master);
        write_matrix(view + RenderView::kView, scene_test::turned_and_moved());
        write_matrix(view + RenderView::kCamera, patterned(2.0f));
        write_matrix(view + RenderView::kAxisSwap, patterned(-3.0f));
        write_matrix(view + RenderView::kProjection, patterned(0.5f));
        write_matrix(view + RenderView::kDepthRemap, patterned(1.75f));
        wrf(view + RenderView::kWidth, 640.0f);
        wrf(view + RenderView::kHeight, 480.0f);
        wr32(view + RenderView::kDepthScale, 0x4B7FFFF3);
        return view;
    }
};

Matrix expected_screen() {
    // width h, height g, height h with h = 0.625, g = -0.75.
    Matrix s = identity();
    // 640 x 0.625 = 400 serves as both the x scale and the x offset.
    s[0] = 400.0f;
    s[12] = 400.0f;
    // 480 x -0.75 = -360 flips y, and 480 x 0.625 = 300 is the offset. The two factors differ in
    // size, so exchanging them would show.
    s[5] = -360.0f;
    s[13] = 300.0f;
    uint32_t bits = 0x4B7FFFF3;
    // Copied as bits because the depth scale is expected to pass into the matrix unchanged, with
    // no arithmetic on it.
    std::memcpy(&s[10], &bits, 4);
    return s;
}

// Compares bit patterns, which is stricter than float equality: -0 differs from +0, and a NaN
// matches only the same NaN.
void expect_matrix(const Matrix& got, const Matrix& want, const char* what) {
    for (int e = 0; e < 16; e++) {
        uint32_t g, w;
        std::memcpy(&g, &got[e], 4);
        std::memcpy(&w, &want[e], 4);
        EXPECT_EQ(g, w) << what << " element " << e << ": " << got[e] << " vs " << want[e];
    }
}

TEST_F(ViewMatrices, RecalculationFollowsTheMasterFlag) {
    // 0x80 checks that the whole byte is tested for non-zero, not compared with 1 or reduced to
    // its low bit.
    for (uint8_t master : {0, 1, 0x80}) {
        SCOPED_TRACE(int(master));
        const uint32_t view = planted_view(master);
        const Matrix view_matrix = read_matrix(view + RenderView::kView);
        const Matrix camera = read_matrix(view + RenderView::kCamera);
        inverse_->calls.clear();
        GuestCall(0x0004EEA0).ecx(view).pops(0).result(Result::None).run();

        ASSERT_EQ(inverse_->calls.size(), 1u);
        const Matrix v = master ? rigid_inverse(camera) : view_matrix;
        // The inverse works in place, so the routine has to copy the master matrix over the other
        // one and invert the copy. Called on the master itself it would destroy the input.
        EXPECT_EQ(inverse_->calls[0].ecx, view + (master ? RenderView::kView : RenderView::kCamera));
        expect_matrix(read_matrix(view + RenderView::kView), v, "view");
        expect_matrix(read_matrix(view + RenderView::kCamera), master ? camera : rigid_inverse(view_matrix), "camera");
        // The chain goes left to right: view x axis swap, then x projection. That result feeds two
        // separate products, with the depth remap for clip and with the screen matrix for world to
        // screen; the latter does not pass through clip.
        const Matrix swapped = library_product(v, patterned(-3.0f));
        const Matrix vp = library_product(swapped, patterned(0.5f));
        expect_matrix(read_matrix(view + RenderView::kSwappedView), swapped, "swapped view");
        expect_matrix(read_matrix(view + RenderView::kViewProjection), vp, "view-projection");
        expect_matrix(read_matrix(view + RenderView::kClip), library_product(vp, patterned(1.75f)), "clip");
        expect_matrix(read_matrix(view + RenderView::kScreen), expected_screen(), "screen");
        expect_matrix(read_matrix(view + RenderView::kWorldToScreen), library_product(vp, expected_screen()),
                      "world to screen");
        // The constant matrices stay, the unused one is not touched.
        expect_matrix(read_matrix(view + RenderView::kAxisSwap), patterned(-3.0f), "axis swap");
        // Still the pattern from new_view, its own offset in the low bits.
        EXPECT_EQ(rd32(view + RenderView::kUnused), 0x5A000000u | RenderView::kUnused);
    }
}

TEST_F(ViewMatrices, ScreenMatricesAloneTakeTheViewportAsItIsNow) {
    const uint32_t view = planted_view(0);
    const Matrix vp = patterned(4.0f);
    // Planted directly and unrelated to the view's other matrices, so the result proves that the
    // stored view-projection is used as it stands and not rebuilt.
    write_matrix(view + RenderView::kViewProjection, vp);
    const Matrix view_before = read_matrix(view + RenderView::kView);
    GuestCall(0x0004EB40).ecx(view).pops(0).result(Result::None).run();
    expect_matrix(read_matrix(view + RenderView::kScreen), expected_screen(), "screen");
    expect_matrix(read_matrix(view + RenderView::kWorldToScreen), library_product(vp, expected_screen()), "to screen");
    expect_matrix(read_matrix(view + RenderView::kView), view_before, "view");
    // No inverse ran, so neither the view nor the camera was derived again.
    EXPECT_EQ(inverse_->calls.size(), 0u);
}

TEST_F(ViewMatrices, PreMultiplyingTwiceAccumulates) {
    // With the recalculation faked, the view matrix afterwards holds the product alone.
    FakeFn recalc(0x0004EEA0, 0);
    const uint32_t view = planted_view(0);
    const uint32_t m = heap(64);
    const Matrix turn = scene_test::turned_and_moved();
    write_matrix(m, turn);
    const Matrix start = patterned(0.75f);
    write_matrix(view + RenderView::kView, start);
    for (int i = 0; i < 2; i++) GuestCall(0x0004EFA0).ecx(view).args({m}).pops(4).result(Result::None).run();
    // The argument is the left factor each time: m x (m x view). The patterned start does not
    // commute with the turn, so multiplying from the right would give other elements.
    expect_matrix(read_matrix(view + RenderView::kView), library_product(turn, library_product(turn, start)),
                  "m m view");
    // One recalculation per call, which keeps the derived matrices in step with the view after
    // each multiply.
    ASSERT_EQ(recalc.calls.size(), 2u);
    EXPECT_EQ(recalc.calls[1].ecx, view);
    expect_matrix(read_matrix(m), turn, "m");
}

struct LookAtCase {
    const char* what;
    // Points carry a fourth component, 1 here, and the translation of the wanted matrix sits in
    // elements 12 to 14, so a point is a row vector multiplied from the left.
    float eye[4], target[4];
    Matrix want;
};

TEST_F(ViewMatrices, LookAtAlongYAlongXAndStraightDown) {
    // In each case the target ends up on the +y axis at its distance from the eye. For "along -x"
    // the point (3, 1, 2) gives x = 1 - 1 = 0, y = -3 + 5 = 2 and z = 2 - 2 = 0, and the eye was 2
    // away.
    const LookAtCase cases[] = {
        {"along +y", {1, 2, 3, 1}, {1, 6, 3, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}},
        {"along -x", {5, 1, 2, 1}, {3, 1, 2, 1}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -1, 5, -2, 1}},
        // The zero cross product goes through the normaliser unchanged.
        {"straight down", {1, 2, 10, 1}, {1, 2, 6, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 10, 0, 1}},
    };
    for (const LookAtCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t view = planted_view(0);
        const uint32_t points = heap(32);
        for (int i = 0; i < 4; i++) {
            wrf(points + 4 * i, c.eye[i]);
            wrf(points + 16 + 4 * i, c.target[i]);
        }
        // Kept to show that the look-at writes the view matrix only; the caller has to recalculate
        // before using the camera or the products.
        const Matrix camera = read_matrix(view + RenderView::kCamera);
        GuestCall(0x0004EA80).ecx(view).args({points, points + 16}).pops(8).result(Result::Eax).run();
        const Matrix got = read_matrix(view + RenderView::kView);
        for (int e = 0; e < 16; e++) EXPECT_EQ(got[e], c.want[e]) << e;  // -0 and +0 alike
        // Nothing recalculated; the caller's points stay.
        expect_matrix(read_matrix(view + RenderView::kCamera), camera, "camera");
        EXPECT_EQ(rdf(points + 16 + 4), c.target[1]);
        EXPECT_EQ(inverse_->calls.size(), 0u);
    }
}

TEST_F(ViewMatrices, LookAtNormalisesItsUpVectorAndTheFillerRunsIt) {
    // Up (0, 0, 2) by value; out is any matrix.
    for (uint32_t entry : {0x0004E4E0u, 0x0004E4D7u}) {
        SCOPED_TRACE(entry);
        const uint32_t out = heap(64);
        const auto w = [](float f) { return vavodo_bits(f); };
        GuestCall(entry)
            .ecx(out)
            .args({w(1), w(2), w(3), w(1), w(1), w(6), w(3), w(1), 0, 0, w(2), w(7)})
            .pops(48)
            .result(Result::None)
            .run();
        // The up vector of length 2 still gives 1 in element 10; left unnormalised it would scale
        // the matrix.
        const Matrix want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1};
        expect_matrix(read_matrix(out), want, "look-at");
    }
}

TEST_F(ViewMatrices, CameraFromPositionAndAngles) {
    CallOrder order;
    std::vector<Matrix> at_rotation;
    // The matrix is captured at the moment of each call, since the translation written later would
    // hide what the rotations started from.
    FakeFn& rotate = order.fake(0x00025800, 12, 0, [&](const FakeCall& c) { at_rotation.push_back(read_matrix(c.ecx)); });
    const uint32_t view = planted_view(0);
    const uint32_t pos = heap(16);
    wrf(pos, 4.5f);
    wrf(pos + 4, -6.0f);
    wrf(pos + 8, 0.25f);
    // A fourth word of junk behind the position: element 15 must stay 1, so only three words may
    // be taken over.
    wr32(pos + 12, 0xDEADBEEF);
    const Matrix view_before = read_matrix(view + RenderView::kView);
    GuestCall(0x0004E7F0)
        .ecx(view)
        .args({pos, vavodo_bits(0.3f), vavodo_bits(-1.1f)})
        .pops(12)
        .result(Result::None)
        .run();
    ASSERT_EQ(rotate.calls.size(), 2u);
    for (const FakeCall& c : rotate.calls) EXPECT_EQ(c.ecx, view + RenderView::kCamera);
    // Two separate calls, the first angle in the first slot and then the second angle in the third
    // slot. Merging them or changing their order could give another orientation.
    EXPECT_EQ(rotate.calls[0].args, (std::vector<uint32_t>{vavodo_bits(0.3f), 0, 0}));
    EXPECT_EQ(rotate.calls[1].args, (std::vector<uint32_t>{0, 0, vavodo_bits(-1.1f)}));
    // The camera was planted with a pattern, so it has to be reset to identity before the first
    // rotation or old contents would accumulate.
    expect_matrix(at_rotation[0], identity(), "before the rotations");
    // The rotations faked, the translation (the real helper) lands in row 3.
    Matrix want = identity();
    want[12] = 4.5f;
    want[13] = -6.0f;
    want[14] = 0.25f;
    expect_matrix(read_matrix(view + RenderView::kCamera), want, "camera");
    // The view matrix is now out of date against the camera; bringing it up to date is left to a
    // recalculation.
    expect_matrix(read_matrix(view + RenderView::kView), view_before, "view");
}

TEST_F(ViewMatrices, AxisRotationPreMultipliesAnyMatrix) {
    const uint32_t m = heap(72) + 8, axis = heap(16);
    const Matrix start = scene_test::turned_and_moved();
    // Angle 0 about (1, 2, 3), not normalised: R = I + (k - 1) a a^T.
    write_matrix(m, start);
    wrf(axis, 1);
    wrf(axis + 4, 2);
    wrf(axis + 8, 3);
    GuestCall(0x0004E250).ecx(m).args({axis, 0}).pops(8).result(Result::None).run();
    // At angle 0 the cosine is 1 and k is the planted 1.25, so 0.25 x a a^T is added to the
    // identity: element 0 is 1 + 0.25 x 1, element 1 is 0.25 x 1 x 2 = 0.5, element 10 is 1 + 0.25
    // x 9 = 3.25. With k = 1 this would be a plain identity and would prove little.
    const Matrix r0 = {1.25f, 0.5f, 0.75f, 0, 0.5f, 2.0f, 1.5f, 0, 0.75f, 1.5f, 3.25f, 0, 0, 0, 0, 1};
    expect_matrix(read_matrix(m), library_product(r0, start), "angle 0");

    // A quarter turn about z: x goes to y.
    write_matrix(m, identity());
    wrf(axis, 0);
    wrf(axis + 4, 0);
    wrf(axis + 8, 1);
    // The nearest float lies slightly above a quarter turn, so its cosine is about -4.4e-8 and not
    // 0. That is why the cosine elements are compared with a tolerance while the sine rounds to
    // exactly 1.
    const float quarter = 1.57079637f;
    GuestCall(0x0004E250).ecx(m).args({axis, vavodo_bits(quarter)}).pops(8).result(Result::None).run();
    const Matrix got = read_matrix(m);
    const double c = std::cos(static_cast<double>(quarter));
    EXPECT_NEAR(got[0], c, 1e-12);
    EXPECT_EQ(got[1], 1.0f);
    EXPECT_EQ(got[4], -1.0f);
    EXPECT_NEAR(got[5], c, 1e-12);
    EXPECT_EQ(got[10], 1.25f);  // c + (k - c)
    EXPECT_EQ(got[2], 0.0f);
    EXPECT_EQ(got[15], 1.0f);
}

struct DepthCase {
    const char* what;
    float depth;
    float stored;
};

TEST_F(ViewMatrices, DepthRangeIsClampedTruncatedAndAWholeMultipleOf256) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The order is clamp, truncate, then round down to 256: 100000.7 becomes 100000 and then 390 x
    // 256 = 99840. For 100351.7, rounding up to 100352 would hit 392 x 256 exactly, while
    // truncation gives 391 x 256 = 100096. The clamp does not return its bounds: beyond the upper
    // one the result is 16777216, beyond the lower one 65536, and a value equal to a bound passes.
    const DepthCase cases[] = {
        {"between the bounds", 100000.7f, 99840.0f},
        {"truncated, not rounded", 100351.7f, 100096.0f},
        {"at the upper bound", kDepthUpper, 8999936.0f},
        {"above the upper bound", 9000001.0f, 16777216.0f},
        {"at the lower bound", kDepthLower, 69888.0f},
        {"below the lower bound", 69999.99f, 65536.0f},
        {"minus infinity", -std::numeric_limits<float>::infinity(), 65536.0f},
        // Unordered: no clamp; the conversion's 0x80000000 takes the unsigned correction.
        {"NaN", nan, static_cast<float>(-2147483648.0 + static_cast<double>(kCorrection))},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFn recalc(0x0004EEA0, 0);
        Matrix at_recalc{};
        // Read inside the call, which proves the provisional screen matrix is in place before the
        // recalculation starts.
        recalc.body([&](const FakeCall& call) { at_recalc = read_matrix(call.ecx + RenderView::kScreen); });
        const uint32_t view = planted_view(0);
        // Rounding to nearest is the awkward mode here: truncation must work in spite of it, and
        // the check after the call requires the caller's control word back unchanged.
        g_fp_control_word = 0x027F;  // rounding to nearest
        GuestCall(0x0004EFE0).ecx(view).args({vavodo_bits(c.depth)}).pops(4).result(Result::None).run();
        EXPECT_EQ(g_fp_control_word, 0x027Fu);
        EXPECT_EQ(rdf(view + RenderView::kDepthRange), c.stored);
        ASSERT_EQ(recalc.calls.size(), 1u);
        EXPECT_EQ(recalc.calls[0].ecx, view);
        // The provisional screen matrix: g h d and h h d in the depth column.
        Matrix want = identity();
        // For a stored range of 65536 these are -30720 and 25600.
        want[10] = static_cast<float>(-0.46875 * c.stored);
        want[14] = static_cast<float>(0.390625 * c.stored);
        expect_matrix(at_recalc, want, "provisional screen");
    }
}

TEST_F(ViewMatrices, InitialiserSetsTheFieldsAfterTheDepthRangeAndTheFogStop) {
    CallOrder order;
    const uint32_t view = new_view();
    // Each fake notes the width word at offset 0x0C when it is called, which dates the field
    // writes relative to both calls.
    uint32_t width_seen[2] = {};
    FakeFn& depth = order.fake(0x0004EFE0, 4, 0, [&](const FakeCall& c) { width_seen[0] = rd32(c.ecx + 0x0C); });
    FakeFn& fog = order.fake(0x000E1AA0, 0, 0, [&](const FakeCall& c) { width_seen[1] = rd32(c.arg(0) + 0x0C); });
    fog.args(1).returns_eax(0x0F0600D5);
    GuestCallResult r = GuestCall(0x0004F110).ecx(view).args({0x00ABCDEF}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(order.addresses(), (std::vector<uint32_t>{0x0004EFE0, 0x000E1AA0}));
    EXPECT_EQ(depth.calls[0].ecx, view);
    // The bits of 16777216.0f, which is 2 to the 24th; the depth scale checked below is one less,
    // 16777215.
    EXPECT_EQ(depth.calls[0].args, (std::vector<uint32_t>{0x4B800000}));
    EXPECT_EQ(fog.calls[0].arg(0), view);
    EXPECT_EQ(width_seen[0], 0x5A000000u | 0x0C);  // not yet set at either call
    EXPECT_EQ(width_seen[1], 0x5A000000u | 0x0C);
    // The answer of the last call is left in eax and passes through to the caller.
    EXPECT_EQ(r.eax, 0x0F0600D5u);
    EXPECT_EQ(rd32(view + RenderView::kInitValue), 0x00ABCDEFu);
    EXPECT_EQ(rd8(view + RenderView::kCameraMaster), 0);
    EXPECT_EQ(rdf(view + RenderView::kWidth), 640.0f);
    EXPECT_EQ(rdf(view + RenderView::kHeight), 480.0f);
    EXPECT_EQ(rd32(view + RenderView::kDepthScale), 0x4B7FFFFFu);
    expect_matrix(read_matrix(view + RenderView::kView), identity(), "view");
    expect_matrix(read_matrix(view + RenderView::kCamera), identity(), "camera");
    // Rows 1 and 2 of the identity exchanged, so y and z change places.
    expect_matrix(read_matrix(view + RenderView::kAxisSwap), {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "swap");
    // For a row vector with w = 1 the new z is 2z - 1, which maps 0 to -1 and 1 to 1.
    expect_matrix(read_matrix(view + RenderView::kDepthRemap), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1},
                  "remap");
    // The fake depth range recalculated nothing.
    EXPECT_EQ(rd32(view + RenderView::kProjection), 0x5A000000u | RenderView::kProjection);
}

TEST_F(ViewMatrices, ConstructorInitialisesWithZeroAndAnswersThis) {
    FakeFn init(0x0004F110, 4);
    // An answer that is not the view's address, so the constructor has to supply its own return
    // value instead of passing this one on.
    init.returns_eax(0x12345678);
    const uint32_t view = new_view();
    GuestCallResult r = GuestCall(0x0004F330).ecx(view).pops(0).result(Result::Eax).run();
    ASSERT_EQ(init.calls.size(), 1u);
    EXPECT_EQ(init.calls[0].ecx, view);
    EXPECT_EQ(init.calls[0].args, (std::vector<uint32_t>{0}));
    EXPECT_EQ(r.eax, view);
}

// The static initialiser of the debug camera's view now builds it with the
// real initialiser, depth range and recalculation.
TEST_F(ViewMatrices, DebugCameraViewIsConstructedAtStartUp) {
    FakeFn fog(0x000E1AA0, 0);
    fog.args(1);
    const uint32_t view = 0x004B8450;
    GuestCall(0x001136C0).pops(0).result(Result::None).run();
    ASSERT_EQ(fog.calls.size(), 1u);
    EXPECT_EQ(fog.calls[0].arg(0), view);
    // The initial 16777216 is above the planted upper bound, so it is replaced by the same number
    // and is already a multiple of 256.
    EXPECT_EQ(rdf(view + RenderView::kDepthRange), 16777216.0f);
    EXPECT_EQ(rdf(view + RenderView::kWidth), 640.0f);
    // Recalculated from the zeroed viewport: the camera is the view's inverse.
    expect_matrix(read_matrix(view + RenderView::kCamera), rigid_inverse(identity()), "camera");
    expect_matrix(read_matrix(view + RenderView::kSwappedView), {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
                  "swapped view");
    // The recalculation ran while the width was still 0. Had the viewport been set first, this
    // would be 640 x 0.625 = 400, so the screen matrices need another recalculation before use.
    EXPECT_EQ(rdf(view + RenderView::kScreen), 0.0f);
}

TEST_F(ViewMatrices, UpdateRecalculatesThenPlacesTheVolume) {
    CallOrder order;
    FakeFn& recalc = order.fake(0x0004EEA0, 0);
    FakeFn& place = order.fake(0x000F79A0, 4);
    place.returns_eax(0x0BADCAFE);
    const uint32_t view = new_view();
    GuestCallResult r = GuestCall(0x0004F310).ecx(view).pops(0).result(Result::Eax).run();
    // The recalculation has to come first, so that the volume is placed from up-to-date matrices.
    EXPECT_EQ(order.addresses(), (std::vector<uint32_t>{0x0004EEA0, 0x000F79A0}));
    EXPECT_EQ(recalc.calls[0].ecx, view);
    // Both pointers lead into the same view, so the call works on parts of it in place.
    EXPECT_EQ(place.calls[0].ecx, view + 0x18);
    EXPECT_EQ(place.calls[0].arg(0), view + 0x6B0);
    EXPECT_EQ(r.eax, 0x0BADCAFEu);
}

TEST_F(ViewMatrices, NullViewsTrap) {
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004EEA0).ecx(0).pops(0).result(Result::None).run());
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004EFE0).ecx(0).args({vavodo_bits(1e5f)}).pops(4).result(Result::None).run());
    // An address of 4 is not null but still lies in page zero, and the two points are null, so
    // this call must trap as well.
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004EA80).ecx(0x0004).args({0, 0}).pops(8).result(Result::Eax).run());
}

}  // namespace
