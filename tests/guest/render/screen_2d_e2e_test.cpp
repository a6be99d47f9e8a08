// End to end: the game's 2D helpers on a device made by the library's
// creation entry, walked and executed by the real front end and drawn by
// the software renderer, in synchronous and in ring mode. Over a cleared
// target, the flat rectangle draws half-transparent red (blended over the
// clear colour) and the textured quad draws an 8 x 8 luminance texture from
// a planted kind-13 "xb" file, through the render-state reset, the shader
// cache and the draw from user memory, all the library's own.
#include <cstdint>
#include <utility>

#include "guest/render/screen_2d.h"
#include "screen_2d_picture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kW = 64, kH = 48, kTexels = 8;
constexpr uint32_t kClearColour = 0xFF203040;

// The rectangle: game colour order (red in the low byte), half alpha.
constexpr int32_t kRectLeft = 4, kRectTop = 4, kRectWidth = 24, kRectHeight = 16;
constexpr uint32_t kRectGameColour = 0x800000FF;
// The quad: 24 x 24 pixels from texel (0, 0) to texel (8, 8), which K_one
// 1.25 makes u, v up to 1.25: the stage clamps, so the far corners show the
// last texels.
constexpr int16_t kQuadLeft = 36, kQuadTop = 4, kQuadRight = 60, kQuadBottom = 28;

// Luminance of texel (x, y): different at each corner.
uint8_t luminance(uint32_t x, uint32_t y) { return static_cast<uint8_t>(0x10 + 0x1C * x + 0x03 * y); }
uint32_t grey(uint8_t l) { return 0xFF000000u | l << 16 | l << 8 | l; }

class Screen2dEndToEnd : public Screen2dPicture<CreatedDeviceWalk<D3DSurfaceTest, 0x5E2D0000u>> {};

TEST_P(Screen2dEndToEnd, TranslucentRectangleAndTexturedQuad) {
    const uint32_t target = prepare(kW, kH, kClearColour);
    ImagePlanter().f32(render::Screen2d::kOne, 1.25f);
    const uint32_t file = xb_file(kTexels, luminance);

    GuestCall(0x000E11B0)
        .args({kRectLeft, kRectTop, kRectWidth, kRectHeight, kRectGameColour})
        .pops(0)
        .result(Result::None)
        .run();
    // The caller binds the texture; the quad draws from the file.
    GuestCall(0x00117AD0).args({0, file + render::xb::kResource}).pops(8).result(Result::Eax).run();
    GuestCall(0x000E0D20)
        .args({file, render::pack_corner(kQuadLeft, kQuadTop), 0xFFFFFFFF, render::pack_corner(0, 0),
               render::pack_corner(kQuadRight, kQuadBottom), 0, render::pack_corner(kTexels, kTexels), 0})
        .pops(0)
        .result(Result::None)
        .run();
    ASSERT_NO_FATAL_FAILURE(execute());

    // Outside both: the clear colour.
    for (auto at : {std::pair<uint32_t, uint32_t>{1, 1}, {32, 40}, {62, 46}})
        EXPECT_EQ(pixel(target, at.first, at.second), kClearColour) << at.first << ", " << at.second;
    // The rectangle: red at alpha 0x80 over the clear colour.
    const uint32_t a = 0x80;
    for (auto at : {std::pair<uint32_t, uint32_t>{4, 4}, {16, 12}, {27, 19}}) {
        const uint32_t got = pixel(target, at.first, at.second);
        const uint32_t want[3] = {(0xFF * a + 0x20 * (255 - a) + 127) / 255, (0x30 * (255 - a) + 127) / 255,
                                  (0x40 * (255 - a) + 127) / 255};
        for (uint32_t c = 0; c < 3; c++)
            EXPECT_NEAR(static_cast<int>((got >> (16 - 8 * c)) & 0xFF), static_cast<int>(want[c]), 2)
                << at.first << ", " << at.second << " channel " << c << std::hex << " pixel " << got;
    }
    EXPECT_EQ(pixel(target, 3, 4), kClearColour) << "left of the rectangle";
    EXPECT_EQ(pixel(target, 28, 4), kClearColour) << "right of the rectangle";
    // The quad's corner pixels hold the corner texels.
    const struct {
        uint32_t x, y, tx, ty;
    } corners[] = {{36, 4, 0, 0}, {59, 4, 7, 0}, {36, 27, 0, 7}, {59, 27, 7, 7}};
    for (const auto& c : corners)
        EXPECT_EQ(pixel(target, c.x, c.y), grey(luminance(c.tx, c.ty))) << c.x << ", " << c.y;
    EXPECT_EQ(pixel(target, 35, 4), kClearColour) << "left of the quad";
    EXPECT_EQ(pixel(target, 36, 28), kClearColour) << "below the quad";
}

INSTANTIATE_TEST_SUITE_P(WalkModes, Screen2dEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
