// Head-up display placement on a widened picture: where a vertex goes, how
// a frame's pieces are grouped into the next frame's regions, which pieces
// are the co-op HUD's own, and the own-piece log.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/hud_wide.h"
#include "input/gfx_settings.h"
#include "runtime/env.h"

namespace VAVODO_TEST_FILE {

// Checks where a HUD vertex lands on a widened picture and how one frame's pieces steer the next.
// hud_note collects boxes, hud_group merges them into regions and clears them, and hud_wide_x then
// anchors a vertex to the left, right or centre by the region that holds its piece's centre.
// hud_own_piece recognises the co-op HUD's pieces, which are kept out of the regions and stay
// centred. The rectangles, key colours, regions and s_hud_own are all global, so table rows that
// depend on them start from hud_wide_reset_for_tests.
constexpr int kHudRow = 14;  // the graphics menu's "hud": 1 keeps the HUD centred
// 4/3: how much wider a 16:9 picture is than a 4:3 one. Dividing a distance by it undoes the
// stretch.
const float kWide = (16.0f / 9.0f) / (4.0f / 3.0f);

struct Box {
    float x0, x1, y0, y1;
};

void set_rect(xbox_hud_rect& r, Box b, bool on = true) {
    r.x0 = b.x0;
    r.x1 = b.x1;
    r.y0 = b.y0;
    r.y1 = b.y1;
    r.on = on ? 1.0f : 0.0f;
}

// Notes the boxes as one frame's pieces and groups them, as the presenter does.
void frame(const std::vector<Box>& boxes) {
    for (const Box& b : boxes) hud_note(b.x0, b.x1, b.y0, b.y1);
    hud_group();
}

// Sorted by left edge, then top, so the expected lists need not follow the order in which regions
// were merged. The room for 300 is more than the 256 boxes a frame can note, so one too many would
// show.
std::vector<Box> regions() {
    float r[300][4];
    const uint32_t n = hud_regions_for_tests(r, 300);
    std::vector<Box> out;
    for (uint32_t i = 0; i < n && i < 300; i++) out.push_back({r[i][0], r[i][1], r[i][2], r[i][3]});
    std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0 || (a.x0 == b.x0 && a.y0 < b.y0); });
    return out;
}

class HudWide : public testing::Test {
protected:
    // The menu setting is shared with the rest of the program, so TearDown puts the old value
    // back.
    int saved_hud_ = 0;
    void SetUp() override {
        saved_hud_ = xbox_GfxIndex(kHudRow);
        gfx_set(kHudRow, 0);
        hud_wide_reset_for_tests();
    }
    void TearDown() override {
        gfx_set(kHudRow, saved_hud_);
        hud_wide_reset_for_tests();
        mk_setenv("VAVODO_HUDOWNLOG", nullptr);
        mk_env_reset_for_tests();
    }
};

enum Anchor { CENTRED, LEFT, RIGHT, SAME };

// The expected positions on a 640-unit wide screen. With k = 4/3, LEFT moves 100 to 75, RIGHT
// moves 500 to 640 - 140 x 0.75 = 535, and CENTRED moves 100 to 320 - 220 x 0.75 = 155.
float expected(Anchor a, float x, float k) {
    switch (a) {
        case LEFT: return x / k;
        case RIGHT: return 640.0f - (640.0f - x) / k;
        case CENTRED: return (x - 320.0f) / k + 320.0f;
        default: return x;
    }
}

TEST_F(HudWide, EachVertexKeepsItsDistanceFromTheEdgeOfItsRegion) {
    struct Row {
        const char* what;
        std::vector<Box> last_frame;  // noted and grouped before the piece
        float cx, cy;                 // the piece's box centre
        Anchor anchor;
        float k = kWide;
        bool own = false;
        int hud = 0;
        xbox_hud_rect* rect = nullptr;  // one switched on around the piece's centre
    };
    const std::vector<Box> left{{20, 200, 20, 60}}, right{{450, 620, 20, 60}};
    // The thirds of the screen lie at 213.33 and 426.67. A left region starts before the first and
    // ends no later than 320; a right region starts no earlier than 320 and ends past the second.
    // Anything else is centred, and a piece belongs to a region if its centre is at most one unit
    // outside it.
    const Row rows[] = {
        {"the first frame has no regions", {}, 100, 40, CENTRED},
        {"a left-hand region", left, 100, 40, LEFT},
        {"a right-hand region", right, 500, 40, RIGHT},
        {"a region spanning 100 to 540 stays centred", {{100, 540, 20, 60}}, 300, 40, CENTRED},
        {"a region in the middle", {{260, 380, 20, 60}}, 300, 40, CENTRED},
        {"left: starts before the third and ends at the middle", {{213.3f, 320, 20, 60}}, 300, 40, LEFT},
        {"not left: starts at the third", {{213.34f, 300, 20, 60}}, 300, 40, CENTRED},
        {"not left: ends past the middle", {{100, 320.5f, 20, 60}}, 300, 40, CENTRED},
        {"right: starts at the middle and ends past the third", {{320, 426.7f, 20, 60}}, 400, 40, RIGHT},
        {"not right: ends at the third", {{320, 426.66f, 20, 60}}, 400, 40, CENTRED},
        {"not right: starts before the middle", {{319.5f, 600, 20, 60}}, 400, 40, CENTRED},
        {"a centre one unit outside still counts", left, 201, 61, LEFT},
        {"on the other side too", left, 19, 19, LEFT},
        {"a centre further out does not", left, 201.5f, 40, CENTRED},
        {"only the region holding the centre counts", {{20, 200, 20, 60}, {450, 620, 300, 340}}, 500, 320, RIGHT},
        {"the co-op HUD's own piece stays centred", left, 100, 40, CENTRED, kWide, true},
        {"the hud setting keeps every piece centred", left, 100, 40, CENTRED, kWide, false, 1},
        {"the hud setting centres the right rectangle too", {}, 500, 40, CENTRED, kWide, false, 1, &xbox_hud_right},
        {"the right rectangle without a region", {}, 300, 200, RIGHT, kWide, false, 0, &xbox_hud_right},
        {"the exclusion rectangle wins over a region", left, 100, 40, CENTRED, kWide, false, 0, &xbox_hud_excl},
        {"the last extra exclusion too", left, 100, 40, CENTRED, kWide, false, 0, &xbox_hud_excl_more[3]},
        {"k = 1 leaves a left piece", left, 100, 40, SAME, 1.0f},
        {"k = 1 leaves a right piece", right, 500, 40, SAME, 1.0f},
        {"k = 1 leaves a centred piece", {}, 300, 40, SAME, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        hud_wide_reset_for_tests();
        gfx_set(kHudRow, r.hud);
        frame(r.last_frame);
        if (r.rect) set_rect(*r.rect, {r.cx - 5, r.cx + 5, r.cy - 5, r.cy + 5});
        // Set only after the regions exist, because hud_note passes over pieces while this is 1.
        s_hud_own = r.own ? 1 : 0;
        // The anchor follows the piece's centre, not the vertex, so all three positions must move
        // by the same rule; otherwise a piece reaching over a region's edge would be torn.
        for (float x : {r.cx - 50, r.cx, r.cx + 50}) {
            EXPECT_FLOAT_EQ(hud_wide_x(x, r.cx, r.cy, r.k), expected(r.anchor, x, r.k)) << "x " << x;
        }
        s_hud_own = 0;
    }
}

TEST_F(HudWide, SwitchedOffRectanglesAndEmptyKeysCountForNothing) {
    frame({{20, 200, 20, 60}});
    set_rect(xbox_hud_excl, {0, 640, 0, 480}, false);
    set_rect(xbox_hud_right, {0, 640, 0, 480}, false);
    // Either rectangle covers the whole screen and would change the result if it counted. The left
    // region decides instead: 100 becomes 75.
    EXPECT_FLOAT_EQ(hud_wide_x(100, 100, 40, kWide), 100 / kWide);
    // A black piece is not the co-op HUD's just because its keys are 0.
    EXPECT_EQ(hud_own_piece(0xFF000000u, 20, 200, 20, 60), 0);
    // A point on the rectangle's edge is inside it.
    set_rect(xbox_hud_right, {100, 200, 40, 80});
    // The left region still holds this point and would give 75. The right rectangle goes first and
    // gives 640 - 540 x 0.75 = 235.
    EXPECT_FLOAT_EQ(hud_wide_x(100, 100, 40, kWide), 640 - 540 / kWide);
}

TEST_F(HudWide, AFramesPiecesAreMergedIntoTheNextFramesRegions) {
    struct Row {
        const char* what;
        std::vector<Box> noted, grouped;
    };
    // Boxes merge when the gaps across and down are both at most 10. In the grown region's row, 18
    // to 25 joins 0 to 10, and the result then reaches 31 to 40, which was 21 away before. In the
    // last row the third box joins the second, 5 below it, and only their union, starting at 12
    // and 0, is close enough to the first.
    const Row rows[] = {
        {"nothing noted", {}, {}},
        {"10 apart across merge", {{0, 10, 0, 10}, {20, 30, 0, 10}}, {{0, 30, 0, 10}}},
        {"10.5 apart across do not", {{0, 10, 0, 10}, {20.5f, 30, 0, 10}}, {{0, 10, 0, 10}, {20.5f, 30, 0, 10}}},
        {"10 apart down merge", {{0, 10, 0, 10}, {0, 10, 20, 30}}, {{0, 10, 0, 30}}},
        {"10.5 apart down do not", {{0, 10, 0, 10}, {0, 10, 20.5f, 30}}, {{0, 10, 0, 10}, {0, 10, 20.5f, 30}}},
        {"close across but far down do not", {{0, 10, 0, 10}, {15, 30, 40, 50}},
         {{0, 10, 0, 10}, {15, 30, 40, 50}}},
        {"overlapping merge", {{0, 100, 0, 100}, {50, 60, 50, 60}}, {{0, 100, 0, 100}}},
        {"a grown region takes in one it missed before",
         {{0, 10, 0, 10}, {31, 40, 0, 10}, {18, 25, 0, 10}}, {{0, 40, 0, 10}}},
        {"merging repeats until nothing more merges",
         {{0, 10, 0, 10}, {30, 40, 0, 20}, {12, 35, 25, 40}, {200, 210, 200, 210}},
         {{0, 40, 0, 40}, {200, 210, 200, 210}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        hud_wide_reset_for_tests();
        frame(r.noted);
        const std::vector<Box> got = regions();
        ASSERT_EQ(got.size(), r.grouped.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].x0, r.grouped[i].x0) << i;
            EXPECT_EQ(got[i].x1, r.grouped[i].x1) << i;
            EXPECT_EQ(got[i].y0, r.grouped[i].y0) << i;
            EXPECT_EQ(got[i].y1, r.grouped[i].y1) << i;
        }
    }
    // The noted boxes are cleared: a frame that notes nothing leaves no regions.
    frame({{0, 10, 0, 10}});
    frame({});
    EXPECT_TRUE(regions().empty());
}

TEST_F(HudWide, NotingSkipsExcludedAndOwnPiecesAndStopsAt256) {
    // 256 boxes too far apart to merge, then one more by itself.
    for (int i = 0; i < 256; i++) {
        // A grid of 16 by 16 boxes one unit in size, 40 apart across and 29 down. The gaps of 39
        // and 28 are well over the merging distance of 10, so each box stays a region of its own.
        const float x = 20.0f + 40.0f * static_cast<float>(i % 16), y = 15.0f + 29.0f * static_cast<float>(i / 16);
        hud_note(x, x + 1, y, y + 1);
    }
    // At least 19 units from every grid box, so if it were noted it would appear as a separate
    // region starting at 600.
    hud_note(600, 601, 470, 478);
    hud_group();
    std::vector<Box> got = regions();
    EXPECT_EQ(got.size(), 256u);
    EXPECT_TRUE(std::none_of(got.begin(), got.end(), [](const Box& b) { return b.x0 == 600; }))
        << "the 257th box of a frame is not noted";

    struct Row {
        const char* what;
        xbox_hud_rect* rect;
        bool own;
        bool noted;
    };
    const Row rows[] = {
        {"a plain piece", nullptr, false, true},
        {"centre in the exclusion", &xbox_hud_excl, false, false},
        {"centre in an extra exclusion", &xbox_hud_excl_more[1], false, false},
        {"centre in the right rectangle: still noted", &xbox_hud_right, false, true},
        {"an own piece", nullptr, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        hud_wide_reset_for_tests();
        if (r.rect) set_rect(*r.rect, {95, 105, 35, 45});  // holds the centre only
        s_hud_own = r.own;
        hud_note(20, 180, 20, 60);
        s_hud_own = 0;
        hud_group();
        EXPECT_EQ(regions().size(), r.noted ? 1u : 0u);
    }
}

TEST_F(HudWide, TheCoopHudsOwnPiecesAreKnownByColourAndTheirShadowsByPlace) {
    struct Row {
        const char* what;
        uint32_t colour;
        bool own;
    };
    xbox_hud_own_col[5] = 0x00806040u;
    // Each colour byte may differ from the key by one, and the first and third bytes may be
    // exchanged: 0xFF415F81 reads as 81 5F 41, within one of 80 60 40.
    const Row by_colour[] = {
        {"the key", 0xFF806040u, true},
        {"alpha does not count", 0x00806040u, true},
        {"each byte one above", 0xFF816141u, true},
        {"bytes one above and one below", 0xFF815F41u, true},
        {"every byte within one below", 0xFF7F5F3Fu, true},
        {"one byte two off", 0xFF826040u, false},
        {"first and third bytes exchanged", 0xFF406080u, true},
        {"exchanged and within one", 0xFF415F81u, true},
        {"exchanged and two off", 0xFF426080u, false},
        {"another colour", 0xFF204080u, false},
    };
    for (const Row& r : by_colour) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(hud_own_piece(r.colour, 500, 520, 400, 420), r.own ? 1 : 0);
    }

    // Dark pieces near an own box of this frame or the last are its shadow.
    hud_wide_reset_for_tests();
    xbox_hud_own_col[0] = 0x00FFFFFFu;
    // This call also records the box as an own piece, and the dark pieces below are measured
    // against it.
    ASSERT_EQ(hud_own_piece(0xFFFFFFFFu, 100, 200, 100, 120), 1);
    const Row dark[] = {
        {"black on it", 0xFF000000u, true},
        {"each byte 0x20", 0xFF202020u, true},
        {"a byte 0x21", 0xFF202120u, false},
    };
    for (const Row& r : dark) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(hud_own_piece(r.colour, 106, 194, 94, 126), r.own ? 1 : 0);
    }
    struct Place {
        const char* what;
        float x0, x1, y0, y1;
        bool own;
    };
    // Each edge may be up to 6 units from the matching edge of the own box, inwards or outwards. A
    // shadow is not recorded as an own box itself: the second and third rows are within 6 of
    // shadows already accepted above, yet must be refused.
    const Place places[] = {
        {"6 off on every side", 94, 206, 106, 114, true},
        {"6.5 off on the left", 93.5f, 200, 100, 120, false},
        {"6.5 off at the bottom", 100, 200, 100, 126.5f, false},
        {"far away", 300, 400, 100, 120, false},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(hud_own_piece(0xFF000000u, p.x0, p.x1, p.y0, p.y1), p.own ? 1 : 0);
    }
    // The first hud_group turns this frame's own boxes into the last frame's, and the second drops
    // them. The shadow found in between does not renew the box.
    hud_group();
    EXPECT_EQ(hud_own_piece(0xFF000000u, 100, 200, 100, 120), 1) << "the last frame's own box";
    hud_group();
    EXPECT_EQ(hud_own_piece(0xFF000000u, 100, 200, 100, 120), 0) << "two frames back";

    // A bank holds 16 boxes: a 17th own piece still counts but is not kept.
    hud_wide_reset_for_tests();
    xbox_hud_own_col[0] = 0x00FFFFFFu;
    // The boxes start 30 units apart, so a shadow can match only the box at its own place: 450 is
    // the 16th and 480 the 17th.
    for (int i = 0; i < 17; i++) {
        const float x = 30.0f * static_cast<float>(i);
        EXPECT_EQ(hud_own_piece(0xFFFFFFFFu, x, x + 10, 0, 10), 1) << i;
    }
    EXPECT_EQ(hud_own_piece(0xFF000000u, 450, 460, 0, 10), 1) << "near the 16th";
    EXPECT_EQ(hud_own_piece(0xFF000000u, 480, 490, 0, 10), 0) << "near the 17th";
}

TEST_F(HudWide, OwnPiecesAreLoggedEverySixtyPresentsWhenAsked) {
    for (const char* v : {"1", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(v ? "asked" : "not asked");
        hud_wide_reset_for_tests();
        mk_setenv("VAVODO_HUDOWNLOG", v);
        mk_env_reset_for_tests();
        // Eight keys are set, but the log line shows only the first five.
        const uint32_t keys[8] = {0x11, 0x2233, 0x445566, 0x778899, 0xAABBCC, 0xDD, 0xEE, 0xFF};
        for (int i = 0; i < 8; i++) xbox_hud_own_col[i] = keys[i];
        std::string log;
        for (int f = 0; f < 120; f++) {
            s_hud_own = 1;
            // Two pieces a frame for the first 60 frames, then one, so the lines must read 120 and
            // 60. A count that did not start again after each line would give 180 the second time.
            for (int p = 0; p < (f < 60 ? 2 : 1); p++) hud_note(0, 1, 0, 1);
            s_hud_own = 0;
            // Captured around each single call so that the frame number can be put before the
            // line, which pins the log to frames 59 and 119.
            testing::internal::CaptureStderr();
            hud_group();
            const std::string out = testing::internal::GetCapturedStderr();
            if (!out.empty()) log += std::to_string(f) + ": " + out;
        }
        EXPECT_EQ(log, v ? "59: [HUDOWN] 120 co-op pieces in 60 frames (colours 00000011 00002233 00445566 00778899 "
                           "00AABBCC)\n"
                           "119: [HUDOWN] 60 co-op pieces in 60 frames (colours 00000011 00002233 00445566 "
                           "00778899 00AABBCC)\n"
                         : "");
    }
}

}  // namespace
