// Notices, banner, panel and frame counter, drawn on a recording canvas with
// the clock held by the test.
#include "window/notices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/gfx_settings.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "window/overlay_canvas.h"

namespace VAVODO_TEST_FILE {

// These tests set notices, banner, panel and frame counter through their public calls and check
// what the render functions give back. A setter stores the text; a render returns 0 when there is
// nothing to show, or 1 with pixels, size, place and version. Drawing goes through the canvas
// installed by SetUp, which records each operation in canvas_.ops. A render that finds its picture
// still current records nothing, so clearing ops between two calls shows whether the second one
// drew again.
uint64_t g_now;
uint64_t fake_tick() {
    return g_now;
}

int g_tr_calls;
// The returned pointer is valid only until the next call on the same thread, because the string
// behind it is reused. Whoever receives it has to copy one text before translating the next. The
// cast to unsigned char keeps toupper defined for bytes above 127.
const char* tr_upper(const char* text) {
    g_tr_calls++;
    static thread_local std::string out;
    out = text;
    for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return out.c_str();
}

struct picture {
    const uint32_t* px = nullptr;
    int w = 0, h = 0, version = 0, x = 0, y = 0;
};

using render_fn = int (*)(int, int, const uint32_t**, int*, int*, int*, int*, int*);

// The four overlays share one render signature, so one helper serves them all; the default size is
// the one the geometry tests are worked out for.
int render(render_fn fn, picture* out, int sw = 1920, int sh = 1080) {
    return fn(sw, sh, &out->px, &out->w, &out->h, &out->version, &out->x, &out->y);
}

class Notices : public ::testing::Test {
protected:
    void SetUp() override {
        mk_clock_override_for_tests(fake_tick);
        g_now = 100000;
        notices_reset_for_tests();
        overlay_canvas_set(&canvas_);
        // Without a translator the texts are stored as given, so the tests can compare them with
        // what they passed in.
        xbox_gfxmenu_tr = nullptr;
        xbox_gfxmenu_rtl = 0;
        g_tr_calls = 0;
    }
    void TearDown() override {
        // canvas_ is a member of the fixture and goes away with it, so the global pointer has to
        // be cleared first.
        overlay_canvas_set(nullptr);
        mk_clock_override_for_tests(nullptr);
        xbox_gfxmenu_tr = nullptr;
        xbox_gfxmenu_rtl = 0;
    }
    // The operations keep their drawing order, so for a notice index 0 is the title, 1 the text
    // and the rest the detail lines.
    std::vector<canvas_op> texts() const {
        std::vector<canvas_op> out;
        for (const canvas_op& op : canvas_.ops)
            if (op.kind == canvas_op::TEXT) out.push_back(op);
        return out;
    }
    recording_canvas canvas_;
};

TEST(Wrap, BreaksAtTheLastBlankAndKeepsThreeLines) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    // The width counts characters. "one two three" at 8 breaks at the blank after "two", and a
    // word without blanks is cut hard, so 12 letters at 5 give 5, 5 and 2. What does not fit in
    // three lines is lost, as "gg" is here, and a width of 0 gives no lines.
    const Case cases[] = {
        {"", 10, {}},
        {"   ", 10, {}},
        {"short", 10, {"short"}},
        {"one two three", 8, {"one two", "three"}},
        {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        {"aa bb cc dd ee ff gg", 5, {"aa bb", "cc dd", "ee ff"}},
        {"anything", 0, {}},
    };
    for (const Case& c : cases) {
        // Each line holds 127 characters and the closing zero.
        char lines[3][128];
        int n = wrap3(c.text, c.width, lines);
        ASSERT_EQ(n, static_cast<int>(c.lines.size())) << c.text;
        for (int i = 0; i < n; i++) EXPECT_EQ(lines[i], c.lines[i]) << c.text;
    }
    std::string long_word(300, 'x');
    char lines[3][128];
    ASSERT_EQ(wrap3(long_word.c_str(), 200, lines), 2);
    EXPECT_EQ(strlen(lines[0]), 127u);
    EXPECT_EQ(strlen(lines[1]), 127u);  // the rest (173) fits the width, cut to 127
}

TEST_F(Notices, NoticeGeometryAt1080p) {
    std::string detail =
        "The quick brown fox jumps over the lazy dog and then keeps running far beyond the hills and the rivers "
        "until the sun goes down and the detail no longer fits in three lines at all";
    xbox_ToastShow3("Earned", "First blood", detail.c_str());
    picture p;
    ASSERT_EQ(render(xbox_ToastRender, &p), 1);
    // The notice is built from a unit of 27 pixels: it is 24 * 27 = 648 wide and stands 27 from
    // the right edge and 81 from the bottom. The texts start one unit in and leave one unit at the
    // right, which makes 648 - 54 = 594.
    EXPECT_EQ(p.w, 648);
    EXPECT_EQ(p.h, 209);
    EXPECT_EQ(p.x, 1920 - 27 - 648);
    EXPECT_EQ(p.y, 1080 - 81 - 209);
    std::vector<canvas_op> t = texts();
    ASSERT_EQ(t.size(), 5u);  // title, text, three detail lines
    EXPECT_EQ(t[0].text, "Earned");
    EXPECT_EQ(t[0].rect, (overlay_rect{27, 9, 27 + 594, 9 + 54}));
    EXPECT_EQ(t[0].font, (overlay_font{32, 700, "Palatino Linotype"}));
    EXPECT_EQ(t[0].rgb, 0xD6B660u);
    EXPECT_EQ(t[1].font, (overlay_font{27, 400, "Palatino Linotype"}));
    EXPECT_EQ(t[1].flags, CANVAS_SINGLELINE | CANVAS_VCENTER | CANVAS_NOPREFIX | CANVAS_END_ELLIPSIS);
    for (int k = 0; k < 3; k++) {
        EXPECT_LE(t[2 + k].text.size(), 42u);
        // The product is formed before the division, so the tops are 94, 127 and 161. The steps of
        // 33 and 34 differ because each is rounded down; adding a fixed 33 per line would put the
        // third one pixel too high.
        EXPECT_EQ(t[2 + k].rect.top, 7 * 27 / 2 + 5 * 27 * k / 4) << k;
        EXPECT_EQ(t[2 + k].rgb, 0xAAA08Au);
    }
    // This line has 39 characters; " dog" would make it 43, over the limit of 42.
    EXPECT_EQ(t[2].text, "The quick brown fox jumps over the lazy");
    // Frame, then inside; every pixel at alpha 240.
    EXPECT_EQ(p.px[0], 0xF0D6B660u);
    EXPECT_EQ(p.px[5 * 648 + 5], 0xF0100D09u);
    for (int i = 0; i < p.w * p.h; i++) ASSERT_EQ(p.px[i] >> 24, 240u);
}

TEST_F(Notices, NoticesLastFiveOrSevenSecondsFromTheirFirstDraw) {
    xbox_ToastShow3("A", "plain", nullptr);
    xbox_ToastShow3("B", "with detail", "more");
    g_now += 60000;  // the clock starts at the first draw, not at the call
    picture p;
    ASSERT_EQ(render(xbox_ToastRender, &p), 1);
    int first = p.version;
    // The limit is inclusive: at exactly 5000 ms the notice without a detail still shows, and at
    // 5001 ms it is gone.
    g_now += 5000;
    ASSERT_EQ(render(xbox_ToastRender, &p), 1);
    EXPECT_EQ(p.version, first);  // still A
    g_now += 1;
    canvas_.ops.clear();
    // The same call drops A and draws B, so the 7000 ms of B, which has a detail, start here.
    ASSERT_EQ(render(xbox_ToastRender, &p), 1);
    EXPECT_NE(p.version, first);
    EXPECT_EQ(texts()[0].text, "B");
    g_now += 7000;
    EXPECT_EQ(render(xbox_ToastRender, &p), 1);
    g_now += 1;
    EXPECT_EQ(render(xbox_ToastRender, &p), 0);
}

TEST_F(Notices, NinthNoticeIsDroppedAndTheEightShowInTurn) {
    for (int i = 0; i < 9; i++) xbox_ToastShow3(std::to_string(i).c_str(), "t", nullptr);
    std::vector<std::string> shown;
    picture p;
    // Ten turns are more than the nine notices sent, so the loop ends through a render that
    // returns 0 and a ninth notice would be seen.
    for (int i = 0; i < 10; i++) {
        canvas_.ops.clear();
        if (!render(xbox_ToastRender, &p)) break;
        shown.push_back(texts().at(0).text);
        // These notices have no detail, so 5001 ms are enough to bring up the next one.
        g_now += 5001;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(Notices, NothingIsRedrawnWhileTheVersionStands) {
    xbox_ToastShow3("A", "b", nullptr);
    picture p;
    render(xbox_ToastRender, &p);
    canvas_.ops.clear();
    render(xbox_ToastRender, &p);
    render(xbox_ToastRender, &p);
    EXPECT_TRUE(canvas_.ops.empty());
}

TEST_F(Notices, TextsAreTranslatedOnceWhenStored) {
    xbox_gfxmenu_tr = tr_upper;
    xbox_ToastShow3("title", "text", "detail");
    // There is one call each for title, text and detail. The count stays at 3 after the render, so
    // drawing uses the stored translations.
    EXPECT_EQ(g_tr_calls, 3);
    picture p;
    render(xbox_ToastRender, &p);
    EXPECT_EQ(g_tr_calls, 3);
    EXPECT_EQ(texts()[0].text, "TITLE");
    EXPECT_EQ(texts()[2].text, "DETAIL");
}

TEST_F(Notices, DrawingTargetIsPutBackAfterASlot) {
    uint32_t menu_px[4];
    // The drawing target is shared with the menu, and a slot points it at its own pixels while it
    // draws. Only the address and width are compared, so menu_px needs no contents.
    g_overlay_target = {menu_px, 2, 2};
    xbox_ToastShow3("A", "b", nullptr);
    picture p;
    render(xbox_ToastRender, &p);
    EXPECT_EQ(g_overlay_target.px, menu_px);
    EXPECT_EQ(g_overlay_target.width, 2);
    // menu_px ends with this test, so the global must not go on pointing at it.
    g_overlay_target = {};
}

TEST_F(Notices, RightToLeftAddsReadingOrderAndRightAlignment) {
    xbox_gfxmenu_rtl = 1;
    // A line without a bar is one centred text, while a line with bars is split into cells, the
    // first aligned to the side and the others centred. From right to left the first cell moves to
    // the right side and the centred text only gains the reading order.
    xbox_PanelSet("centred\nleft|mid");
    picture p;
    ASSERT_EQ(render(xbox_PanelRender, &p), 1);
    std::vector<canvas_op> t = texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].flags & (CANVAS_RTLREADING | CANVAS_RIGHT | CANVAS_CENTER), CANVAS_RTLREADING | CANVAS_CENTER);
    EXPECT_EQ(t[1].flags & (CANVAS_RTLREADING | CANVAS_RIGHT | CANVAS_CENTER), CANVAS_RTLREADING | CANVAS_RIGHT);
}

TEST_F(Notices, SameBannerTwiceChangesNothingAndEmptyTitleRemovesIt) {
    xbox_BannerSet("Title", "Line");
    picture p;
    ASSERT_EQ(render(xbox_BannerRender, &p), 1);
    // The banner uses a unit of 31 pixels: 26 * 31 = 806 wide, 4 * 31 = 124 high and 2 * 31 = 62
    // from the top.
    EXPECT_EQ(p.w, 26 * 31);
    EXPECT_EQ(p.h, 4 * 31);
    EXPECT_EQ(p.x, (1920 - 806) / 2);
    EXPECT_EQ(p.y, 62);
    int version = p.version;
    canvas_.ops.clear();
    xbox_BannerSet("Title", "Line");
    ASSERT_EQ(render(xbox_BannerRender, &p), 1);
    EXPECT_EQ(p.version, version);
    EXPECT_TRUE(canvas_.ops.empty());
    // A long banner is stored cut, and setting it again is no change either.
    std::string long_text(400, 'x');
    xbox_BannerSet("Title", long_text.c_str());
    render(xbox_BannerRender, &p);
    version = p.version;
    // The comparison has to use the text as it was cut for storing. The full 400 characters would
    // differ from the stored text each time, and setting the same banner again would raise the
    // version and redraw it.
    xbox_BannerSet("Title", long_text.c_str());
    render(xbox_BannerRender, &p);
    EXPECT_EQ(p.version, version);
    // A null title counts as an empty one and removes the banner, even though a line is given.
    xbox_BannerSet(nullptr, "Line");
    EXPECT_EQ(render(xbox_BannerRender, &p), 0);
}

TEST_F(Notices, PanelCellsHeadingAndVersion) {
    xbox_ToastShow3("set-up", "", nullptr);  // the setters run the settings set-up
    // A leading # makes a line the heading, and bars divide a line into cells.
    xbox_PanelSet("#Results\nPlayer|12|3");
    picture p;
    ASSERT_EQ(render(xbox_PanelRender, &p), 1);
    // f is the margin and l the height of a line: two lines make the panel 2 * 30 + 2 * 45 = 150
    // high and 34 * 30 = 1020 wide.
    const int f = 30, l = 45, w = 34 * f, h = 2 * f + 2 * l;
    EXPECT_EQ(p.w, w);
    EXPECT_EQ(p.h, h);
    EXPECT_EQ(p.x, (1920 - w) / 2);
    EXPECT_EQ(p.y, (1080 - h) / 2);
    EXPECT_EQ(p.version & 0x40000000, 0x40000000);
    std::vector<canvas_op> t = texts();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].text, "Results");
    EXPECT_EQ(t[0].rect, (overlay_rect{f, f, w - f, f + l}));
    EXPECT_EQ(t[0].font.weight, 700);
    EXPECT_EQ(t[0].rgb, 0xF0C86Eu);
    EXPECT_TRUE(t[0].flags & CANVAS_CENTER);
    // The first cell ends at 10 * f and one f stays free at the right, so the other two share 1020
    // - 330 = 690 pixels, 345 each.
    int cell = (w - 11 * f) / 2;
    EXPECT_EQ(t[1].rect, (overlay_rect{f, f + l, 10 * f, f + 2 * l}));
    EXPECT_FALSE(t[1].flags & CANVAS_CENTER);
    EXPECT_EQ(t[2].rect, (overlay_rect{10 * f, f + l, 10 * f + cell, f + 2 * l}));
    EXPECT_EQ(t[3].rect, (overlay_rect{10 * f + cell, f + l, 10 * f + 2 * cell, f + 2 * l}));
    EXPECT_TRUE(t[3].flags & CANVAS_CENTER);
    EXPECT_EQ(t[3].rgb, 0xE1DCCDu);
    for (int i = 0; i < p.w * p.h; i++) ASSERT_EQ(p.px[i] >> 24, 224u);
    // A new size alone redraws the panel.
    canvas_.ops.clear();
    ASSERT_EQ(render(xbox_PanelRender, &p, 1280, 720), 1);
    EXPECT_FALSE(canvas_.ops.empty());
    xbox_PanelSet("");
    EXPECT_EQ(render(xbox_PanelRender, &p), 0);
}

// The versus scoreboard can be the run's first overlay: the panel's setter
// runs the set-up itself, as the notice and banner setters do.
TEST_F(Notices, APanelSetAsTheFirstCallIsShown) {
    picture p;
    // With no panel set there is nothing to show, and this render must not keep the later one from
    // working.
    EXPECT_EQ(render(xbox_PanelRender, &p), 0);
    xbox_PanelSet("#Board\nP1|3");
    ASSERT_EQ(render(xbox_PanelRender, &p), 1);
    EXPECT_EQ(p.w, 34 * 30);
    std::vector<canvas_op> t = texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, "Board");
    EXPECT_EQ(t[1].text, "P1");
    EXPECT_EQ(t[2].text, "3");
}

// Each overlay has something to show, so the 0 comes from the size alone.
TEST_F(Notices, TinyScreensDrawNothingRatherThanFail) {
    xbox_ToastShow3("A", "b", "c d e");
    xbox_BannerSet("A", "b");
    xbox_PanelSet("x|y");
    picture p;
    EXPECT_EQ(render(xbox_ToastRender, &p, 10, 10), 0);
    EXPECT_EQ(render(xbox_BannerRender, &p, 16, 200), 0);
    EXPECT_EQ(render(xbox_PanelRender, &p, 8, 8), 0);
}

TEST_F(Notices, FrameCounterShowsDashesForHalfASecondThenTheRate) {
    // The empty handler takes the place of the one that saves settings, so switching the counter
    // on and off here stores nothing.
    xbox_GfxSetSaveHandler([](const char*, const char*) {});
    // This runs the settings set-up before setting 44 is changed; the notice itself is not drawn.
    xbox_ToastShow3("set-up", "", nullptr);
    picture p;
    xbox_GfxSetIndex(44, 0);
    EXPECT_EQ(render(xbox_FpsRender, &p), 0);
    xbox_GfxSetIndex(44, 1);
    // The first draw starts the measurement and is itself the first frame counted.
    ASSERT_EQ(render(xbox_FpsRender, &p), 1);
    EXPECT_EQ(texts().back().text, "-- FPS");
    // The counter uses a unit of 24 pixels: 6 * 24 = 144 wide and 24 + 12 + 8 = 44 high.
    EXPECT_EQ(p.w, 6 * 24);
    EXPECT_EQ(p.h, 24 + 12 + 8);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 12);
    int version = p.version;
    // 30 frames 16 ms apart (480 ms): still measuring.
    for (int i = 0; i < 30; i++) {
        g_now += 16;
        render(xbox_FpsRender, &p);
    }
    // An unchanged version means that the dashes are not redrawn while the measurement is running.
    EXPECT_EQ(p.version, version);
    g_now += 20;  // 500 ms since the start, 32 frames counted
    ASSERT_EQ(render(xbox_FpsRender, &p), 1);
    // One draw at the start, 30 in the loop and this one make 32 frames, and 32 * 1000 / 500 = 64.
    EXPECT_EQ(texts().back().text, "64 FPS");
    EXPECT_NE(p.version, version);
    for (int i = 0; i < p.w * p.h; i++) ASSERT_EQ(p.px[i] >> 24, 200u);
    // Switching the setting off hides the counter at once and leaves it off for the tests that
    // follow.
    xbox_GfxSetIndex(44, 0);
    EXPECT_EQ(render(xbox_FpsRender, &p), 0);
}

}  // namespace
