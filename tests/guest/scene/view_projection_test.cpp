// The view's perspective: the projection for two fields of view and
// aspects, the setter (through the plain name the co-op code replaces) with
// the image's far distance, the variant fitted to points, and the glue to
// the view volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "support/page_zero.h"
#include "view_fixture.h"

using namespace vavodo_test;
using scene::RenderView;
using scene_test::Matrix;
using scene_test::read_matrix;
using scene_test::write_matrix;

namespace VAVODO_TEST_FILE {

// Calls the guest's perspective routines by address and checks the matrices, points and view
// fields they leave in guest memory. The shared projection() helper runs the matrix builder alone;
// its output is first checked against worked numbers and then serves as the expected matrix for
// the setter and the fitted variant. Routines further down are replaced by FakeFn objects, which
// record registers and arguments, so the tests can check what is handed over without running the
// callee. The last part leaves most of the chain real and follows world points through to screen
// positions.
class Perspective : public scene_test::ViewTest {
protected:
    // Returns the matrix that the builder writes through ecx. The block is filled with 0xDEADBEEF
    // first, so an element the builder skips shows up as a wrong value and cannot pass as a zero.
    // Floats travel as their bit patterns in four stack words, which the callee pops (16 bytes).
    Matrix projection(float fov, float aspect, float near, float far) {
        const uint32_t out = heap(64) + 4;
        for (uint32_t o = 0; o < 64; o += 4) wr32(out + o, 0xDEADBEEF);
        GuestCall(0x0004E3A0)
            .ecx(out)
            .args({vavodo_bits(fov), vavodo_bits(aspect), vavodo_bits(near), vavodo_bits(far)})
            .pops(16)
            .result(Result::Eax)
            .run();
        return read_matrix(out);
    }
};

// The expected depth terms follow from q = far / (far - near): element 10 is 1 - q and element 14
// is q * near. Near 3 and far 7 give q = 7/4, so -0.75 and 5.25.
struct ProjectionCase {
    float fov, aspect, near, far;
    float one_minus_q, q_near;  // elements (2,2) and (3,2)
};

TEST_F(Perspective, ProjectionForTwoFieldsOfViewAndAspects) {
    const ProjectionCase cases[] = {
        {1.6f, 1.25f, 1.0f, 5.0f, -0.25f, 1.25f},   // half angle 1.0, q = 5/4
        {0.8f, 0.75f, 3.0f, 7.0f, -0.75f, 5.25f},   // half angle 0.5, q = 7/4
    };
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.fov);
        const Matrix m = projection(c.fov, c.aspect, c.near, c.far);
        // The angle is scaled by 0.625 before the tangent is taken, so a field of view of 1.6
        // gives tan(1.0) and 0.8 gives tan(0.5). The 1.25 on top is the same k that the point
        // tests below divide by y.
        const double cot = 1.25 / std::tan(static_cast<double>(c.fov) * 0.625);  // k / tan(fov h)
        // The aspect divides the horizontal scale only; the vertical one is the plain cotangent.
        EXPECT_FLOAT_EQ(m[0], static_cast<float>(cot / c.aspect));
        EXPECT_FLOAT_EQ(m[5], static_cast<float>(cot));
        EXPECT_EQ(m[10], c.one_minus_q);
        EXPECT_EQ(m[11], 1.0f);
        EXPECT_EQ(m[14], c.q_near);
        EXPECT_EQ(m[15], 0.0f);
        // With the six elements checked above, this list covers all sixteen, so a stray write
        // anywhere in the matrix fails.
        for (int e : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13}) EXPECT_EQ(m[e], 0.0f) << e;
    }
}

TEST_F(Perspective, SetterThroughTheReplacedNameReachesTheBodyWithTheImageFar) {
    // The co-op code's override, in the manual table, hands the arguments to
    // the body unchanged off the play screens.
    ASSERT_NE(vavodo_lookup_manual(0x0004E890), nullptr);
    // Both lookups must give the same function; otherwise the call below would run something other
    // than the override in the manual table.
    EXPECT_EQ(vavodo_lookup_manual(0x0004E890), vavodo_lookup(0x0004E890));
    FakeFn volume(0x000F6630, 16);
    FakeFn hand_over(0x00117230, 8);
    Matrix handed{};
    // The matrix is copied while the call is being made, which proves it was already complete at
    // the hand-over and not filled in afterwards.
    hand_over.body([&](const FakeCall& c) { handed = read_matrix(c.arg(1)); });
    const uint32_t view = new_view();
    // A far argument below the image's far distance still projects with it.
    const uint32_t fov = vavodo_bits(1.6f), aspect = vavodo_bits(1.25f), near = vavodo_bits(1.0f),
                   far = vavodo_bits(2.0f);
    GuestCall(0x0004E890).ecx(view).args({fov, aspect, near, far}).pops(16).result(Result::None).run();
    EXPECT_EQ(rd32(view + RenderView::kNear), near);
    // The caller's far distance, 2.0, is stored in the view and passed to the volume, while the
    // matrix is built from the image's value. The two must stay separate: a far of 2 would give q
    // = 2 and element 10 = -1, not -0.4.
    EXPECT_EQ(rd32(view + RenderView::kFar), far);
    ASSERT_EQ(volume.calls.size(), 1u);
    EXPECT_EQ(volume.calls[0].ecx, view + RenderView::kVolume);
    EXPECT_EQ(volume.calls[0].args, (std::vector<uint32_t>{fov, aspect, near, far}));
    ASSERT_EQ(hand_over.calls.size(), 1u);
    EXPECT_EQ(hand_over.calls[0].arg(0), 1u);
    EXPECT_EQ(hand_over.calls[0].arg(1), view + RenderView::kProjection);
    const Matrix want = projection(1.6f, 1.25f, 1.0f, kProjectionFar);
    EXPECT_EQ(read_matrix(view + RenderView::kProjection), want);
    EXPECT_EQ(handed, want);
    // The expected matrix comes from the guest builder too, so this line ties it to a number
    // worked out on its own: near 1 and far 3.5 give q = 3.5 / 2.5 = 1.4.
    EXPECT_EQ(want[10], 1.0f - 3.5f / 2.5f);  // q from the image's far distance
}

// Adds what the fitted variant needs: a fake for the volume fit that keeps the box it is given, a
// fake for the projection hand-over, and a view whose matrix is a plain shift, so the moved points
// can be worked out by hand.
class FittedPerspective : public Perspective {
protected:
    void SetUp() override {
        Perspective::SetUp();
        fit_ = std::make_unique<FakeFn>(0x000F6760, 20);
        // The box corners arrive as pointers in arguments 2 and 3, so their floats are copied
        // during the call; the memory behind them need not hold the same values once the routine
        // has returned.
        fit_->body([this](const FakeCall& c) {
            for (int i = 0; i < 4; i++) {
                low_[i] = rdf(c.arg(2) + 4 * i);
                high_[i] = rdf(c.arg(3) + 4 * i);
            }
        });
        hand_over_ = std::make_unique<FakeFn>(0x00117230, 8);
        view_ = new_view();
        // The view moves every point 2 back along y.
        Matrix v = scene_test::identity();
        // Element 13 is the y part of the translation row, so a point with y = 4 ends up at y = 2
        // in front of the camera.
        v[13] = -2.0f;
        write_matrix(view_ + RenderView::kView, v);
    }
    // Passes seven words, hence 28 bytes popped. The last is an arbitrary marker that should come
    // out unchanged as the fit's fifth argument. Near is 1 and far is 9 in every run, which the
    // tests rely on.
    void run(int32_t count, uint32_t points) {
        GuestCall(0x0004E8E0)
            .ecx(view_)
            .args({vavodo_bits(1.6f), vavodo_bits(1.25f), vavodo_bits(1.0f), vavodo_bits(9.0f),
                   static_cast<uint32_t>(count), points, 0x13572468})
            .pops(28)
            .result(Result::Eax)
            .run();
    }
    // Lays the points out back to back, four floats each, and returns the guest address of the
    // first. The routine under test writes its results over them, so a test reads the same address
    // again afterwards.
    uint32_t points(std::initializer_list<std::array<float, 4>> list) {
        const uint32_t at = heap(16 * static_cast<uint32_t>(list.size()) + 16);
        uint32_t p = at;
        for (const auto& v : list) {
            for (int i = 0; i < 4; i++) wrf(p + 4 * i, v[i]);
            p += 16;
        }
        return at;
    }
    std::unique_ptr<FakeFn> fit_, hand_over_;
    uint32_t view_ = 0;
    float low_[4] = {}, high_[4] = {};
};

TEST_F(FittedPerspective, PointsMovedOntoThePlaneAndTheirBox) {
    const uint32_t at = points({{1, 4, 3, 1}, {-2, 6, 1, 1}});
    // The points are transformed in place: each is moved by the view matrix, then multiplied by k
    // / y. (1, 4, 3) becomes (1, 2, 3), and 1.25 / 2 = 0.625 gives (0.625, 1.25, 1.875), with the
    // scale itself left in w.
    run(2, at);
    // (1, 2, 3) scaled by k / 2; (-2, 4, 1) by k / 4.
    const float want[8] = {0.625f, 1.25f, 1.875f, 0.625f, -0.625f, 1.25f, 0.3125f, 0.3125f};
    for (int i = 0; i < 8; i++) EXPECT_EQ(rdf(at + 4 * i), want[i]) << i;
    // The box takes x and z from the scaled points, but its y and w are 1 in both corners,
    // although the points themselves lie at y = 1.25.
    EXPECT_EQ(std::vector<float>(low_, low_ + 4), (std::vector<float>{-0.625f, 1, 0.3125f, 1}));
    EXPECT_EQ(std::vector<float>(high_, high_ + 4), (std::vector<float>{0.625f, 1, 1.875f, 1}));
    const FakeCall& c = fit_->calls.at(0);
    EXPECT_EQ(c.ecx, view_ + RenderView::kVolume);
    EXPECT_EQ(c.arg(0), vavodo_bits(1.0f));
    EXPECT_EQ(c.arg(1), vavodo_bits(9.0f));
    EXPECT_EQ(c.arg(4), 0x13572468u);
    EXPECT_EQ(rdf(view_ + RenderView::kNear), 1.0f);
    EXPECT_EQ(rdf(view_ + RenderView::kFar), 9.0f);
    // As with the plain setter, the 9.0 reaches the fit and the view's far field, while the matrix
    // uses the image's far distance.
    EXPECT_EQ(read_matrix(view_ + RenderView::kProjection), projection(1.6f, 1.25f, 1.0f, kProjectionFar));
    ASSERT_EQ(hand_over_->calls.size(), 1u);
    EXPECT_EQ(hand_over_->calls[0].arg(1), view_ + RenderView::kProjection);
}

TEST_F(FittedPerspective, NoPointsFitTheStartingBounds) {
    const uint32_t at = points({{1, 4, 3, 1}});
    // The buffer holds a real point but the count is 0, so this shows that the count alone decides
    // what is read or written. The fit is still called, with both corners at the values the search
    // starts from.
    run(0, at);
    EXPECT_EQ(rdf(at), 1.0f);  // untouched
    EXPECT_EQ(rdf(at + 4), 4.0f);
    EXPECT_EQ(std::vector<float>(low_, low_ + 4), (std::vector<float>{kBoundsMinStart, 1, kBoundsMinStart, 1}));
    EXPECT_EQ(std::vector<float>(high_, high_ + 4), (std::vector<float>{kBoundsMaxStart, 1, kBoundsMaxStart, 1}));
}

TEST_F(FittedPerspective, APointOnTheCameraPlaneLeavesNaNOutOfTheBounds) {
    // (0, 2, 3) lands at y' = 0: x becomes NaN (0 times infinity), z infinity.
    const uint32_t at = points({{1, 4, 3, 1}, {0, 2, -3, 1}});
    run(2, at);
    EXPECT_TRUE(std::isnan(rdf(at + 16)));
    EXPECT_EQ(rdf(at + 24), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(high_[0], 0.625f);  // the NaN changed neither bound
    EXPECT_EQ(low_[0], 0.625f);
    EXPECT_EQ(high_[2], 1.875f);
    EXPECT_EQ(low_[2], -std::numeric_limits<float>::infinity());
}

// The eight corners are read from the start of the view's volume, 16 bytes apart, and written to
// the caller's buffer, whose address comes back in eax. Two y values are used, so the scale must
// be worked out per corner: corner 4 is (5, 0.5, -4) and becomes (12.5, 1.25, -10) with w = 2.5.
TEST_F(Perspective, CornersOntoThePlane) {
    const uint32_t view = new_view();
    for (uint32_t i = 0; i < 8; i++) {
        const uint32_t corner = view + RenderView::kVolume + 16 * i;
        wrf(corner, static_cast<float>(i + 1));
        wrf(corner + 4, i < 4 ? 2.0f : 0.5f);
        wrf(corner + 8, -static_cast<float>(i));
        wrf(corner + 12, 1.0f);
    }
    const uint32_t out = heap(128);
    GuestCallResult r = GuestCall(0x0004ECB0).ecx(view).args({out}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    for (uint32_t i = 0; i < 8; i++) {
        const float s = i < 4 ? 0.625f : 2.5f;  // k / y
        EXPECT_EQ(rdf(out + 16 * i), s * static_cast<float>(i + 1)) << i;
        EXPECT_EQ(rdf(out + 16 * i + 4), 1.25f) << i;
        EXPECT_EQ(rdf(out + 16 * i + 8), -s * static_cast<float>(i)) << i;
        EXPECT_EQ(rdf(out + 16 * i + 12), s) << i;
    }
}

TEST_F(Perspective, SphereTestAndVisibilityStepGoToTheVolume) {
    const uint32_t view = new_view(), object = heap(0x130);
    // The value at 0x128 is passed to the sphere test by value, whereas the data at 0xE0 is passed
    // as an address inside the object.
    wr32(object + 0x128, vavodo_bits(2.5f));
    FakeFn sphere(0x000F7690, 8);
    sphere.returns_eax(0x11);
    GuestCallResult r = GuestCall(0x0004E870).ecx(view).args({object}).pops(4).result(Result::Eax).run();
    // The fake's 0x11 must come back in eax, so the wrapper hands on the callee's answer
    // unaltered; 0x22 does the same for the step below.
    EXPECT_EQ(r.eax, 0x11u);
    ASSERT_EQ(sphere.calls.size(), 1u);
    EXPECT_EQ(sphere.calls[0].ecx, view + 0x18);
    EXPECT_EQ(sphere.calls[0].args, (std::vector<uint32_t>{object + 0xE0, vavodo_bits(2.5f)}));

    // The step pops the three words itself: the checked call sees 12.
    FakeFn step(0x000F7DD0, 12);
    step.returns_eax(0x22);
    r = GuestCall(0x0004EC00).ecx(view).args({1, 2, 3}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x22u);
    ASSERT_EQ(step.calls.size(), 1u);
    EXPECT_EQ(step.calls[0].ecx, view + 0x18);
    EXPECT_EQ(step.calls[0].args, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(step.calls[0].ra, 0x00012345u);  // entered by a jump: the caller's return
}

TEST_F(Perspective, DebugVectorsHookHasNoEffect) {
    const uint32_t record = heap(8), vectors = heap(48);
    // The routine finds its switch through a pointer at this fixed address, so the record must be
    // planted before the first call.
    wr32(0x4B8328, record);
    for (uint32_t i = 0; i < 12; i++) wrf(vectors + 4 * i, static_cast<float>(i) + 0.5f);
    FakeFn hook(0x000E47D0, 0);
    std::vector<float> seen;
    hook.body([&](const FakeCall& c) {
        // The twelve floats are read from the stack just above the return address: the three
        // vectors are passed to the hook by value, not as the pointers the routine itself
        // received.
        for (uint32_t i = 0; i < 12; i++) seen.push_back(rdf(c.esp + 4 + 4 * i));
    });
    // 0x80 is included to show that any bit in the byte turns the hook on, not just the lowest.
    for (uint8_t on : {0, 1, 0x80}) {
        SCOPED_TRACE(int(on));
        wr8(record + 5, on);
        hook.calls.clear();
        seen.clear();
        // This is the x87 slot the next push would use. It is set before the snapshot, as is the
        // switch byte, so that the test's own writes do not count as changes made by the routine.
        g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
        const GuestSnapshot before;
        GuestCall(0x0004EC10).ecx(0x0BADBAD0).args({vectors, vectors + 16, vectors + 32}).pops(12).run();
        // Apart from 256 bytes of scratch stack below esp, the guest state must be the same with
        // the hook on or off.
        EXPECT_EQ(before.changes({{g_esp - 256, g_esp}}, false), "");
        EXPECT_EQ(hook.calls.size(), on ? 1u : 0u);
        if (on) {
            for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(seen[i], static_cast<float>(i) + 0.5f);
        }
    }
    // The other bytes of the record do not switch it.
    for (uint32_t b : {4u, 6u}) {
        wr8(record + 5, 0);
        wr8(record + b, 0xFF);
        hook.calls.clear();
        GuestCall(0x0004EC10).ecx(0).args({vectors, vectors, vectors}).pops(12).run();
        EXPECT_EQ(hook.calls.size(), 0u);
        // The byte is put back to zero so that the next round has just one neighbour of the switch
        // set.
        wr8(record + b, 0);
    }
}

TEST_F(Perspective, NullViewsTrap) {
    const uint32_t out = heap(128);
    // The output buffer is valid here, so the trap can come only from the null view. In the second
    // call ecx is the matrix to be written, so there it is the destination that is null.
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004ECB0).ecx(0).args({out}).pops(4).result(Result::Eax).run());
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004E3A0).ecx(0).args({0, 0, 0, 0}).pops(16).result(Result::Eax).run());
}

}  // namespace

namespace VAVODO_TEST_FILE {

// A view made the game's way, all real but the borders (the fog stop, the
// rigid inverse, the volume's placement and the library's transform): a
// point ahead of the camera lands where the screen matrix puts the centre,
// one to the right and above lands right and (with g negative) higher, and
// depth over w runs from the depth scale at near to 0 at the image's far.
class ViewPipeline : public scene_test::ViewTest {};

// The order of the guest calls matters: the view is set up in raw memory, then given its
// perspective, then its eye and target, and only then is the combined matrix read. The far
// distance of 50 is passed on purpose, since depth must still follow the image's 3.5.
TEST_F(ViewPipeline, WorldPointsLandOnTheScreen) {
    FakeFn fog(0x000E1AA0, 0);
    fog.args(1);
    FakeFn place(0x000F79A0, 4);
    FakeFn hand_over(0x00117230, 8);
    const uint32_t view = heap(RenderView::kBytes + 16);
    GuestCall(0x0004F330).ecx(view).pops(0).result(Result::Eax).run();
    GuestCall(0x0004E890)
        .ecx(view)
        .args({vavodo_bits(1.6f), vavodo_bits(1.25f), vavodo_bits(1.0f), vavodo_bits(50.0f)})
        .pops(16)
        .result(Result::None)
        .run();
    // From (2, 2, 2) along +y.
    const uint32_t points = heap(32);
    const float eye_and_target[8] = {2, 2, 2, 1, 2, 12, 2, 1};
    for (uint32_t i = 0; i < 8; i++) wrf(points + 4 * i, eye_and_target[i]);
    GuestCall(0x0004EA80).ecx(view).args({points, points + 16}).pops(8).result(Result::Eax).run();
    GuestCall(0x0004F310).ecx(view).pops(0).result(Result::Eax).run();
    ASSERT_EQ(place.calls.size(), 1u);

    // For the point at x = 7, the offset of 5 at distance 10 gives 0.5, so x is about 400 * (1 +
    // 0.642 * 0.5) = 528.4. For z = 7, y is about 300 - 360 * 0.803 * 0.5 = 155.5.
    const double c = 1.25 / std::tan(1.6 * 0.625);  // k / tan(fov h)
    const double width_h = 640.0 * 0.625, height_h = 480.0 * 0.625, height_g = 480.0 * -0.75;
    const double q = 3.5 / 2.5;
    struct Case {
        float x, y, z;         // in the world
        double sx, sy, depth;  // on the screen, over w
    } cases[] = {
        {2, 12, 2, width_h, height_h, 16777215.0 * (1 - q + q / 10)},
        {7, 12, 2, width_h * (1 + c / 1.25 * 0.5), height_h, 16777215.0 * (1 - q + q / 10)},
        {2, 12, 7, width_h, height_h + height_g * c * 0.5, 16777215.0 * (1 - q + q / 10)},
        {2, 3, 2, width_h, height_h, 16777215.0},   // at the near distance
        {2, 5.5f, 2, width_h, height_h, 0.0},       // at the image's far distance
    };
    const uint32_t in = heap(16), out = heap(16);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << " " << k.y << " " << k.z);
        wrf(in, k.x);
        wrf(in + 4, k.y);
        wrf(in + 8, k.z);
        wrf(in + 12, 1.0f);
        GuestCall(0x000FF200).args({out, in, view + RenderView::kWorldToScreen}).pops(12).result(Result::Eax).run();
        const double w = rdf(out + 12);
        EXPECT_NEAR(rdf(out) / w, k.sx, 1e-3);
        EXPECT_NEAR(rdf(out + 4) / w, k.sy, 1e-3);
        // The tolerance of 16 is less than one millionth of the depth scale, which leaves room for
        // single-precision rounding.
        EXPECT_NEAR(rdf(out + 8) / w, k.depth, 16.0);
    }
}

}  // namespace
