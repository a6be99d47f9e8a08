// The front-end views: the perspective parameters whatever the view held,
// the set-up's calls in order, and a screen point at a depth turned into
// the world through the real matrix routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "guest/app/front_end_room.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::FrontEndView;

namespace VAVODO_TEST_FILE {

class FrontEndViews : public GuestCodeTest {};

TEST_F(FrontEndViews, PerspectiveParameters) {
    ImagePlanter().f64(0x0017B520, 0.625);
    const uint32_t view = heap(0x710);
    for (uint32_t o = 0; o < 0x710; o += 4) wr32(view + o, 0x5A5A5A5A);
    EXPECT_EQ(GuestCall(0x000CB060).ecx(view).pops(0).result(Result::Eax).run().eax, view);
    EXPECT_EQ(rd32(view + FrontEndView::kFov), 0x3F490FD8u);
    EXPECT_FLOAT_EQ(rdf(view + FrontEndView::kFov), 0.785398f);
    EXPECT_EQ(rdf(view + FrontEndView::kAspect), 1.3333334f);
    EXPECT_EQ(rdf(view + FrontEndView::kNear), 2.0f);
    EXPECT_EQ(rdf(view + FrontEndView::kFar), 300.0f);
    EXPECT_FLOAT_EQ(rdf(view + FrontEndView::kTangent), static_cast<float>(std::tan(0.625)));
    // The base set-up ran: its viewport words.
    EXPECT_EQ(rdf(view + 0x0C), 640.0f);
    EXPECT_EQ(rdf(view + 0x10), 480.0f);
}

TEST_F(FrontEndViews, SetUpInOrder) {
    const uint32_t view = heap(0x710), device = heap(0x10);
    wr32(0x004B8328, device);
    wrf(view + FrontEndView::kFov, 0.5f);
    wrf(view + FrontEndView::kAspect, 1.5f);
    wrf(view + FrontEndView::kNear, 3.0f);
    wrf(view + FrontEndView::kFar, 40.0f);
    FakeFn base(0x0004F110, 4), perspective(0x0004E890, 16), eye(0x0004E7C0, 12), members(0x0004F310, 0);
    GuestCall(0x000CAE90)
        .ecx(view)
        .args({vavodo_bits(1.0f), vavodo_bits(-2.0f), vavodo_bits(3.5f)})
        .pops(12)
        .result(Result::None)
        .run();
    EXPECT_EQ(call_order({&base, &perspective, &eye, &members}),
              (std::vector<uint32_t>{0x4F110, 0x4E890, 0x4E7C0, 0x4F310}));
    for (const FakeFn* f : {&base, &perspective, &eye, &members}) EXPECT_EQ(f->calls[0].ecx, view);
    EXPECT_EQ(base.calls[0].args, (std::vector<uint32_t>{device}));
    EXPECT_EQ(perspective.calls[0].args, (std::vector<uint32_t>{vavodo_bits(0.5f), vavodo_bits(1.5f),
                                                                vavodo_bits(3.0f), vavodo_bits(40.0f)}));
    EXPECT_EQ(eye.calls[0].args, (std::vector<uint32_t>{vavodo_bits(1.0f), vavodo_bits(-2.0f), vavodo_bits(3.5f)}));
}

TEST_F(FrontEndViews, ScreenPointToWorld) {
    // P = 1/16, Q = 1/8, U = 1.25; tangent 0.5, near 2, aspect 0.5.
    ImagePlanter().f32(0x0017B514, 0.0625f).f32(0x0017B518, 0.125f).f32(0x0018AC38, 1.25f);
    const uint32_t view = heap(0x710), out = heap(16);
    wrf(view + FrontEndView::kTangent, 0.5f);
    wrf(view + FrontEndView::kNear, 2.0f);
    wrf(view + FrontEndView::kAspect, 0.5f);
    // The view matrix: a translation by (10, 20, 30); its inverse moves back.
    for (uint32_t e = 0; e < 16; e++) wrf(view + 0x670 + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
    wrf(view + 0x670 + 48, 10.0f);
    wrf(view + 0x670 + 52, 20.0f);
    wrf(view + 0x670 + 56, 30.0f);
    struct Case {
        int32_t sx, sy;
        float depth, x, y, z;
    } cases[] = {
        // vx = 4 x 0.5 x 2 x (2.25 - 1.25) / 0.5 = 8; vy = 4 x 0.5 x (1.25 - 0.25) = 2; vz = 4.
        {36, 2, 4.0f, 8.0f - 10.0f, 2.0f - 20.0f, 4.0f - 30.0f},
        // vx = 1 x 0.5 x 2 x (-1.25 - 1.25) / 0.5 = -5; vy = 0.5 x (1.25 + 1.25) = 1.25.
        {-20, -10, 1.0f, -5.0f - 10.0f, 1.25f - 20.0f, 1.0f - 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sx);
        GuestCall(0x000CAEF0)
            .ecx(view)
            .args({static_cast<uint32_t>(c.sx), static_cast<uint32_t>(c.sy), out, vavodo_bits(c.depth)})
            .pops(16)
            .result(Result::None)
            .run();
        // The inversion by elimination may leave the last bit.
        EXPECT_FLOAT_EQ(rdf(out), c.x);
        EXPECT_FLOAT_EQ(rdf(out + 4), c.y);
        EXPECT_FLOAT_EQ(rdf(out + 8), c.z);
        EXPECT_FLOAT_EQ(rdf(out + 12), 1.0f);
        EXPECT_EQ(rdf(view + 0x670 + 48), 10.0f);  // the view's own matrix is kept
    }
}

}  // namespace
