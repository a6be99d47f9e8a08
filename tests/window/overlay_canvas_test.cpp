// The text routine's flags, translation and text conversion, the fills, and
// the host canvas.
#include "window/overlay_canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VAVODO_TEST_FILE {

int g_tr_calls;
// The result lives in one static string that the next call overwrites, so a returned pointer is
// good only until then.
const char* tr_prefix(const char* text) {
    g_tr_calls++;
    static std::string out;
    out = std::string("tr:") + text;
    return out.c_str();
}
const char* tr_null(const char*) {
    return nullptr;
}

// Routes txt to a recording canvas, so the tests read its calls from canvas_.ops. TearDown must
// take the canvas out again because the global setter was given the address of a member that dies
// with the fixture.
class Txt : public ::testing::Test {
protected:
    void SetUp() override {
        overlay_canvas_set(&canvas_);
        xbox_gfxmenu_tr = nullptr;
        xbox_gfxmenu_rtl = 0;
        g_tr_calls = 0;
    }
    void TearDown() override {
        overlay_canvas_set(nullptr);
        xbox_gfxmenu_tr = nullptr;
        xbox_gfxmenu_rtl = 0;
    }
    recording_canvas canvas_;
};

TEST_F(Txt, AlignmentEllipsisAndRightToLeftFlags) {
    constexpr uint32_t base = CANVAS_SINGLELINE | CANVAS_VCENTER | CANVAS_NOPREFIX;
    struct Case {
        int flags, rtl;
        uint32_t want;
    };
    // Value 1 centres and 0x8000 asks for an ellipsis. Right-to-left adds CANVAS_RTLREADING in
    // each case, but CANVAS_RIGHT only where the text is not centred: 0x8000 gets both, 0x8001
    // keeps CANVAS_CENTER.
    const Case cases[] = {
        {0, 0, base},
        {1, 0, base | CANVAS_CENTER},
        {0x8000, 0, base | CANVAS_END_ELLIPSIS},
        {0x8001, 0, base | CANVAS_CENTER | CANVAS_END_ELLIPSIS},
        {0, 1, base | CANVAS_RTLREADING | CANVAS_RIGHT},
        {1, 1, base | CANVAS_CENTER | CANVAS_RTLREADING},
        {0x8000, 1, base | CANVAS_END_ELLIPSIS | CANVAS_RTLREADING | CANVAS_RIGHT},
        {0x8001, 1, base | CANVAS_CENTER | CANVAS_END_ELLIPSIS | CANVAS_RTLREADING},
    };
    for (const Case& c : cases) {
        canvas_.ops.clear();
        xbox_gfxmenu_rtl = c.rtl;
        txt("x", 1, 2, 30, 40, c.flags, 0x123456, {12, 400, "F"});
        ASSERT_EQ(canvas_.ops.size(), 1u);
        EXPECT_EQ(canvas_.ops[0].flags, c.want) << c.flags << " rtl " << c.rtl;
        // txt takes a width and a height while the recorded rectangle holds edges: 1 + 30 = 31 and
        // 2 + 40 = 42.
        EXPECT_EQ(canvas_.ops[0].rect, (overlay_rect{1, 2, 31, 42}));
        EXPECT_EQ(canvas_.ops[0].rgb, 0x123456u);
    }
}

TEST_F(Txt, TranslationOnlyWhenAskedAndNullDrawsNothing) {
    xbox_gfxmenu_tr = tr_prefix;
    txt("a", 0, 0, 1, 1, 0, 0, {});
    txt("b", 0, 0, 1, 1, 0, 0, {}, false);
    // Null is dropped before translation, so the call count below stays at 1 for "a" alone.
    txt(nullptr, 0, 0, 1, 1, 0, 0, {});
    ASSERT_EQ(canvas_.ops.size(), 2u);
    EXPECT_EQ(canvas_.ops[0].text, "tr:a");
    EXPECT_EQ(canvas_.ops[1].text, "b");
    EXPECT_EQ(g_tr_calls, 1);
    xbox_gfxmenu_tr = tr_null;
    // A translator that returns null suppresses the drawing; the source text is not used instead.
    txt("c", 0, 0, 1, 1, 0, 0, {});
    EXPECT_EQ(canvas_.ops.size(), 2u);
}

TEST_F(Txt, InvalidUtf8IsReadAsTheAnsiCodePageAndLongTextsAreCut) {
    txt("\xC3\xA9t\xC3\xA9", 0, 0, 1, 1, 0, 0, {});
    // E9 followed by 't' is not valid UTF-8, so this text takes the code page path. It matches the
    // first one where E9 is e acute, as in code page 1252.
    txt("\xE9t\xE9", 0, 0, 1, 1, 0, 0, {});
    std::string long_text(600, 'q');
    txt(long_text.c_str(), 0, 0, 1, 1, 0, 0, {});
    ASSERT_EQ(canvas_.ops.size(), 3u);
    EXPECT_EQ(canvas_.ops[0].text, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(canvas_.ops[1].text, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(canvas_.ops[2].text.size(), 512u);
}

TEST(OverlayPixels, FillsAreClippedAndAlphaIsSetEverywhere) {
    std::vector<uint32_t> px(4 * 3, 0x11223344);
    overlay_target target{px.data(), 4, 3};
    // Clipped to columns 0 and 1 of rows 1 and 2, since the right and bottom edges are exclusive.
    // The colour's top byte is dropped: 0xFFABCDEF is stored as 0x00ABCDEF.
    overlay_fill_pixels(target, {-5, 1, 2, 99}, 0xFFABCDEF);
    // Left 3 lies beyond right 1. Were the edges swapped instead, columns 1 and 2 would be painted
    // and the checks on px[4 + 1] and px[4 + 2] would fail.
    overlay_fill_pixels(target, {3, 0, 1, 3}, 0x000001);  // empty
    EXPECT_EQ(px[0], 0x11223344u);
    EXPECT_EQ(px[4], 0x00ABCDEFu);
    EXPECT_EQ(px[4 + 1], 0x00ABCDEFu);
    EXPECT_EQ(px[4 + 2], 0x11223344u);
    EXPECT_EQ(px[8 + 1], 0x00ABCDEFu);
    // Fills leave 0 in the top byte and untouched pixels still hold 0x11, so the alpha has to be
    // set after the drawing.
    overlay_set_alpha(target, 240);
    for (uint32_t p : px) EXPECT_EQ(p >> 24, 240u);
    overlay_fill_pixels({}, {0, 0, 10, 10}, 0);  // no picture: nothing happens
}

TEST(HostCanvas, DrawsTextInsideItsRectangleWhereTheHostCan) {
    overlay_canvas_set(nullptr);
    std::vector<uint32_t> px(64 * 32, 0);
    // txt draws into the global target, which must be put back before px goes out of scope.
    overlay_target saved = g_overlay_target;
    g_overlay_target = {px.data(), 64, 32};
    txt("HH", 0, 0, 32, 32, TXT_LEFT, 0xFFFFFF, {24, 700, "Arial"});
    g_overlay_target = saved;
    int inside = 0, outside = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++)
            if (px[y * 64 + x] & 0xFFFFFF) (x < 32 ? inside : outside)++;
    EXPECT_GT(inside, 10);  // GDI on Windows, FreeType elsewhere
    EXPECT_EQ(outside, 0);
}

TEST(HostCanvas, MeasuresWhatItDraws) {
    overlay_canvas_set(nullptr);
    overlay_canvas* canvas = overlay_canvas_get();
    const overlay_font font{24, 600, "Candara"};
    const overlay_size one = canvas->measure(u"H", font), three = canvas->measure(u"HHH", font);
    EXPECT_GT(one.width, 5);  // GDI on Windows, FreeType elsewhere
    EXPECT_GE(one.height, 24);
    EXPECT_LT(one.height, 48);
    // Three letters may differ from three single widths by 2 pixels, which leaves room for
    // rounding.
    EXPECT_GE(three.width, 3 * one.width - 2);
    EXPECT_LE(three.width, 3 * one.width + 2);
    EXPECT_EQ(three.height, one.height);
    EXPECT_EQ(canvas->measure(u"", font).width, 0);
    // The text drawn at (2, 2) in a picture of the measured size and 4 more
    // ends inside it.
    std::vector<uint32_t> px(size_t(three.width + 4) * size_t(three.height + 4), 0);
    // The rectangle reaches the picture's edge, so clipping would not keep ink off the last column
    // and row; only a correct measurement does.
    const overlay_target target{px.data(), three.width + 4, three.height + 4};
    canvas->text(target, {2, 2, target.width, target.height}, u"HHH", CANVAS_SINGLELINE | CANVAS_NOPREFIX, 0xFFFFFF,
                 font);
    int inked = 0, edge = 0;
    for (int y = 0; y < target.height; y++)
        for (int x = 0; x < target.width; x++) {
            if (!(px[size_t(y) * size_t(target.width) + size_t(x)] & 0xFF00)) continue;
            inked++;
            if (x == target.width - 1 || y == target.height - 1) edge++;
        }
    EXPECT_GT(inked, 30);
    EXPECT_EQ(edge, 0);
}

}  // namespace
