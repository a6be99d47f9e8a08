// End to end: one frame of the distortion pass over a planted 640 x 480
// frame buffer, with two patches and a queued pulse, through the library's
// own texture creation, rectangle copy, state and draw routines, walked by
// the real front end and drawn by the software renderer. The picture
// changes inside the patches' rectangles and nowhere else.
#include <cstdint>

#include "guest/d3d/frontend_walk.h"
#include "guest/d3d/surface_fixture.h"
#include "guest/feedback/distortion.h"
#include "guest/render/frame_globals.h"
#include "guest/render/render_state.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using feedback::DistortionPatch;
using feedback::PulseEffect;
using feedback::ScreenDistortion;

constexpr uint32_t kW = 640, kH = 480;
constexpr uint32_t kScreenTexturedFormat = 0x144;  // position with 1/w, diffuse, one coordinate set

// The view: screen = (64 x + 320 y, 240 y - 64 z, y / 4, y) before the division
// by w, so a patch-space point (x, 0, z) moved to (ox, 8, oz) lands on
// (320 + 8 (x + ox), 240 - 8 (z + oz)).
constexpr float kScreenMatrix[16] = {64, 0, 0, 0, 320, 240, 0.25f, 1, 0, -64, 0, 0, 0, 0, 0, 0};

// Both patches: 8 wide and 8 high in patch space, three columns, two rows.
struct Placement {
    float ox, oz;
    int32_t left, top, right, bottom;  // its rectangle: the corners' box widened by 2
};
constexpr Placement kPatches[2] = {{-20, 0, 126, 206, 194, 274}, {15, -10, 406, 286, 474, 354}};

uint32_t pattern(uint32_t x, uint32_t y) { return 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x * 7 + y * 13) & 0xFF); }

class DistortionEndToEnd : public CreatedDeviceWalk<D3DSurfaceTest, 0x5ED10000u> {
protected:
    void plant_patches() {
        for (uint32_t k = 0; k < 2; k++) {
            const uint32_t p = ScreenDistortion::patch(k);
            const float fields[16] = {-4, 0, 4, 1, 4, 0, 4, 1, 0, 0, -4, 0, 0, 0, -4, 0};
            for (uint32_t i = 0; i < 16; i++) wrf(p + 4 * i, fields[i]);
            wr32(p + DistortionPatch::kColumns, 3);
            wr32(p + DistortionPatch::kRows, 2);
            for (uint32_t e = 0; e < 16; e++) wrf(p + DistortionPatch::kMatrix + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
            wrf(p + DistortionPatch::kMatrix + 48, kPatches[k].ox);
            wrf(p + DistortionPatch::kMatrix + 52, 8.0f);
            wrf(p + DistortionPatch::kMatrix + 56, kPatches[k].oz);
        }
        // The other eight records lie off the screen's left edge.
        for (uint32_t k = 2; k < 10; k++) {
            const uint32_t p = ScreenDistortion::patch(k);
            for (uint32_t e = 0; e < 16; e++) wrf(p + DistortionPatch::kMatrix + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
            wrf(p + DistortionPatch::kMatrix + 48, -1000.0f);
            wrf(p + DistortionPatch::kMatrix + 52, 8.0f);
            for (uint32_t c = 0; c < 2; c++) wrf(p + 16 * c + 12, 1.0f);
        }
        wr32(ScreenDistortion::kCount, 2);
    }
};

TEST_P(DistortionEndToEnd, PictureChangesOnlyUnderThePatches) {
    create_for_walk();
    // The grid's columns and the rectangles' corners meet only at the
    // image's unit; the scales of the texture coordinates and of the
    // displacement stay odd.
    ImagePlanter::natural().roles();
    ImagePlanter()
        .f32(0x00170614, 600.0f)
        .f32(0x00170610, 400.0f)
        .f32(0x00170624, 630.5f)
        .f32(0x001705F8, 0.75f)
        .f32(0x00170604, 0.5f)
        .f32(0x00170608, 0.25f)
        .f32(0x00170628, 4294967296.0f)
        .f32(0x001705FC, 1.5f)
        .f32(0x0017060C, 0.75f)
        .f32(0x00184BAC, 1.0f / 2147483648.0f);
    const uint32_t target = bound_target(kW, kH).colour;
    for (uint32_t b = 0; b < render::kSurfaceHeaderBytes; b += 4) wr32(render::colour_surface_0 + b, rd32(target + b));
    wr32(render::BufferIndex, 0);
    wr32(render::kVsHandles + 4 * render::kVsScreenTextured, kScreenTexturedFormat);
    wr32(render::kVsCurrent, 0);

    // The screen-copy texture in the frame buffer's size and format.
    GuestCall(0x00020010).pops(0).result(Result::Eax).run();
    const uint32_t texture = rd32(ScreenDistortion::kTexture);
    ASSERT_NE(texture, 0u);
    blocks_.push_back(cpu(texture));

    const uint32_t row = pitch(target);
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) wr32(cpu(target) + row * y + 4 * x, pattern(x, y));
    plant_patches();
    GuestCall(0x00021AA0).args({100, 100, 8}).pops(0).result(Result::Eax).run();
    const uint32_t view = heap(1776);
    for (uint32_t e = 0; e < 16; e++) wrf(view + 0x570 + 4 * e, kScreenMatrix[e]);
    wrf(feedback::kFrameSeconds, 0.5f);

    GuestCall(0x00021970).args({view}).pops(0).result(Result::None).run();
    ASSERT_NO_FATAL_FAILURE(execute());

    EXPECT_EQ(rd32(ScreenDistortion::kCount), 0u);
    EXPECT_EQ(rd32(PulseEffect::kLiveCount), 1u);
    EXPECT_EQ(rd32(PulseEffect::entry(0) + 8), 8u);
    uint32_t outside_changed = 0;
    uint32_t inside_changed[2] = {0, 0};
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) {
            const bool changed = pixel(target, x, y) != pattern(x, y);
            bool inside = false;
            for (uint32_t k = 0; k < 2; k++) {
                const Placement& p = kPatches[k];
                if (static_cast<int32_t>(x) >= p.left && static_cast<int32_t>(x) < p.right &&
                    static_cast<int32_t>(y) >= p.top && static_cast<int32_t>(y) < p.bottom) {
                    inside = true;
                    inside_changed[k] += changed;
                }
            }
            if (!inside && changed && outside_changed++ < 8)
                ADD_FAILURE() << "pixel " << x << ", " << y << " changed outside the patches: " << std::hex
                              << pixel(target, x, y) << " was " << pattern(x, y);
        }
    EXPECT_EQ(outside_changed, 0u);
    // Each patch drew: its texture coordinates sample the copy elsewhere.
    EXPECT_GT(inside_changed[0], 1000u);
    EXPECT_GT(inside_changed[1], 1000u);
}

INSTANTIATE_TEST_SUITE_P(WalkModes, DistortionEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
