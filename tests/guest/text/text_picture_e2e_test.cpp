// End to end through the real graphics path: two glyphs of a font whose
// texture record names a planted 8 x 8 luminance "xb" file, laid out and
// flushed by the text code, bound and drawn by the game's 2D helpers and
// the library's own routines on a device made for the front end's walk,
// and drawn by the software renderer in synchronous and in ring mode. Each
// glyph cell shows the whole texture: its corner pixels hold the corner
// texels.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "../render/screen_2d_picture.h"
#include "guest/render/screen_2d.h"
#include "text_bench.h"

namespace text_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kW = 64, kH = 48, kTexels = 8;
constexpr uint32_t kClearColour = 0xFF203040;
constexpr int32_t kLeft = 36, kTop = 4, kAdvance = 12, kLineHeight = 24;

uint8_t luminance(uint32_t x, uint32_t y) { return static_cast<uint8_t>(0x10 + 0x1C * x + 0x03 * y); }
uint32_t grey(uint8_t l) { return 0xFF000000u | l << 16 | l << 8 | l; }

class TextPicture : public TextBenchOn<Screen2dPicture<CreatedDeviceWalk<D3DSurfaceTest, 0x7E470000u>>> {
protected:
    TextPicture() { fake_2d_ = false; }
    uint32_t texture_record(uint32_t) override { return record_; }
    uint32_t record_ = 0;
};

TEST_P(TextPicture, GlyphsThroughTheLibrary) {
    const uint32_t target = prepare(kW, kH, kClearColour);
    ImagePlanter().f32(render::Screen2d::kOne, 1.25f);  // u, v up to 1.25: the stage clamps
    record_ = heap(render::xb::kRecordBytes);
    wr32(record_ + render::xb::kRecordFile, xb_file(kTexels, luminance));
    const uint32_t image = install(0, kLineHeight, {{'A', 2, kAdvance}});
    // Both glyphs take the whole texture.
    const uint32_t glyphs = rd32(rd32(image + text::FontImage::kRanges) + text::FontRange::kGlyphs);
    for (uint32_t g = glyphs; g < glyphs + 2 * text::Glyph::kBytes; g += text::Glyph::kBytes)
        for (uint32_t word : {text::Glyph::kLeft, text::Glyph::kTop, text::Glyph::kRight, text::Glyph::kBottom})
            wr32(g + word, word == text::Glyph::kRight || word == text::Glyph::kBottom ? kTexels : 0);

    GuestCall(0x0003ED90).result(Result::Eax).run();
    set_box(kLeft, kTop, 2 * kAdvance, kLineHeight);
    wr32(text::TextBox::kAddress + text::TextBox::kAlignX, 1);
    wr32(text::TextBox::kAddress + text::TextBox::kAlignY, 3);
    GuestCall(0x0003EDB0).result(Result::Eax).run();
    GuestCall(0x0003F1C0).args({wstr(u"AB")}).run();
    GuestCall(0x0003F4A0).run();
    GuestCall(0x0003EDD0).result(Result::Eax).run();
    ASSERT_NO_FATAL_FAILURE(execute());

    EXPECT_EQ(rd32(render::Screen2d::kCurrentTextureRecord), record_);
    for (int32_t cell = 0; cell < 2; cell++) {
        const uint32_t left = kLeft + kAdvance * cell, right = left + kAdvance - 1, bottom = kTop + kLineHeight - 1;
        const struct {
            uint32_t x, y, tx, ty;
        } corners[] = {{left, kTop, 0, 0}, {right, kTop, 7, 0}, {left, bottom, 0, 7}, {right, bottom, 7, 7}};
        for (const auto& c : corners)
            EXPECT_EQ(pixel(target, c.x, c.y), grey(luminance(c.tx, c.ty))) << cell << ": " << c.x << ", " << c.y;
    }
    EXPECT_EQ(pixel(target, kLeft - 1, kTop), kClearColour) << "left of the line";
    EXPECT_EQ(pixel(target, kLeft + 2 * kAdvance, kTop), kClearColour) << "right of the line";
    EXPECT_EQ(pixel(target, kLeft, kTop + kLineHeight), kClearColour) << "below the line";
}

INSTANTIATE_TEST_SUITE_P(WalkModes, TextPicture, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace text_test
