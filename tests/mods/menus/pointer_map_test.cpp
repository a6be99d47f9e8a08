// The pointer on the level map and the character select: the place hit test
// over planted place, box and path tables, the path search, the map
// cursor's jump with its sounds, the co-op select's level, the map rule
// through the pointer's frame (hover, a click on the current place, a click
// on another) and the character select's queued steps waiting for the name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_state.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menus_tick.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_map.h"
#include "pointer_bench.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace vavodo_test {
using app::MenuElement;
using front_end::s_inj;
using front_end::s_inj_serial;
using front_end::s_left;
using front_end::s_need;
using front_end::s_phase;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPlaceTable = 0x001A4344, kBoxElements = 0x00429B20, kPathTable = 0x001A4114;
constexpr uint32_t kMapPlace = 0x004AD068, kLevelNumber = 0x001BB2A4;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kMapCaller = 0x76F17, kSelectCaller = 0x76F37;
constexpr uint32_t kScreenId = front_end::kScreenId, kElements = kBenchElements;

struct Box {
    int x, y, w, h;
};

class PointerMap : public PointerBench {
protected:
    void SetUp() override {
        PointerBench::SetUp();
        show_ = std::make_unique<FakeFn>(0x00076440, 0);
        // Every place without boxes and every path leading nowhere (a value
        // above 27 and the place itself both mean none).
        for (uint32_t p = 0; p < 28; p++) {
            for (uint32_t k = 0; k < 32; k += 4) wr32(kPlaceTable + 32 * p + k, 0);
            for (uint32_t d = 0; d < 5; d++) wr32(kPathTable + 20 * p + 4 * d, d % 2 ? p : 28 + d);
        }
        wr32(kMapPlace, 99);
        wr32(kScreenId, 1);
    }
    void TearDown() override {
        show_.reset();
        PointerBench::TearDown();
    }
    // Place p of `kind` with its boxes, from element index `first`.
    static void place(uint32_t p, std::vector<Box> boxes, uint32_t first, uint32_t kind = 3) {
        wr32(kPlaceTable + 32 * p, kind);
        wr32(kPlaceTable + 32 * p + 4, static_cast<uint32_t>(boxes.size()));
        wr32(kPlaceTable + 32 * p + 8, first);
        for (size_t k = 0; k < boxes.size(); k++) {
            const uint32_t e = kBoxElements + 220 * (first + static_cast<uint32_t>(k));
            wr32(e + 8, static_cast<uint32_t>(boxes[k].x));
            wr32(e + 12, static_cast<uint32_t>(boxes[k].y));
            wr32(e + 16, static_cast<uint32_t>(boxes[k].w));
            wr32(e + 20, static_cast<uint32_t>(boxes[k].h));
        }
    }
    static void path(uint32_t from, uint32_t direction, uint32_t to) { wr32(kPathTable + 20 * from + 4 * direction, to); }
    // A non-text item of the map's screen code (a picture or the backdrop).
    static uint32_t map_picture(int i, int x, int y, int w, int h) {
        const uint32_t e = element(i, kMapCaller, 0xFFFFFFFF, x, y, w, h);
        wr32(e + MenuElement::kShadow, 0);
        return e;
    }
    // The presses started over `frames` frames of 20 ms, one poll each;
    // `game` runs before each frame (the game answering the presses seen).
    std::vector<uint32_t> run(int frames, const std::function<void(int frame)>& game = nullptr) {
        std::vector<uint32_t> seen;
        for (int f = 0; f < frames; f++) {
            if (game) game(f);
            now() += 20;
            front_end::s_polls++;
            const uint32_t serial = s_inj_serial;
            pointer_frame();
            if (s_inj_serial != serial && s_inj) seen.push_back(s_inj);
        }
        return seen;
    }
    std::unique_ptr<FakeFn> show_;
};

TEST_F(PointerMap, RouteAlongThePlantedPaths) {
    // 0 -> 1 (direction 1), 0 -> 3 (direction 2), 1 -> 2 and 3 -> 2 (equal
    // lengths: the earlier direction's branch), 2 -> 4 -> 5, 5 -> 0 (a cycle),
    // 6 reached only from 7, and a path word of 0xFFFFFFFF.
    path(0, 1, 1);
    path(0, 2, 3);
    path(1, 0, 2);
    path(3, 3, 2);
    path(2, 2, 4);
    path(4, 0, 5);
    path(5, 3, 0);
    path(7, 0, 6);
    path(6, 1, kNone);
    struct Row {
        int from, to, direction;
    } rows[] = {
        {0, 1, 1},  {0, 3, 2},  {0, 2, 1},  {0, 4, 1},  {0, 5, 1},   {5, 1, 3},  {3, 1, 3},   {2, 0, 2},
        {0, 0, -1}, {2, 2, -1}, {0, 6, -1}, {6, 0, -1}, {7, 6, 0},   {0, 7, -1}, {-1, 0, -1}, {0, -1, -1},
        {28, 0, -1}, {0, 28, -1}, {27, 0, -1},
    };
    for (const Row& r : rows) EXPECT_EQ(map_route(r.from, r.to), r.direction) << r.from << " -> " << r.to;
    // Every place joined to every other: still each entered once.
    for (uint32_t p = 0; p < 28; p++)
        for (uint32_t d = 0; d < 4; d++) path(p, d, (p + 1 + d * 7) % 28);
    for (int to = 1; to < 28; to++) EXPECT_GE(map_route(0, to), 0) << to;
}

TEST_F(PointerMap, PlacesByTheirBoxes) {
    place(0, {{100, 100, 100, 100}}, 0);
    place(1, {{150, 150, 20, 20}, {400, 100, 10, 10}}, 1);  // inside 0's box
    place(2, {{100, 100, 100, 100}}, 5);                    // the same box as 0
    place(27, {{571, 155, 64, 64}}, 80);                    // the last valid first index
    struct Row {
        const char* what;
        float x, y;
        int nearest, smallest;
    } rows[] = {
        {"0's centre", 150, 150, 0, 1},
        {"1's box, nearer its centre", 162, 162, 1, 1},
        {"0's box only", 105, 105, 0, 0},
        {"1's second box", 405, 105, 1, 1},
        {"the last column and row are outside", 200, 199, -1, -1},
        {"the first column and row are inside", 100, 100, 0, 0},
        {"1's box's end", 170, 160, 0, 0},
        {"27's replacement box only", 560, 200, 27, -1},
        {"27's drawn box only", 620, 160, -1, 27},
        {"the replacement's last column", 608.9f, 235.9f, 27, -1},
        {"nothing", 10, 10, -1, -1},
    };
    for (const Row& r : rows) EXPECT_EQ(map_node_at(r.x, r.y), r.nearest) << r.what;
    EXPECT_EQ(map_box_has(27, 560, 200), 1) << "the replacement box";
    EXPECT_EQ(map_box_has(27, 620, 160), 0);
    EXPECT_EQ(map_box_has(1, 405, 105), 1);
    EXPECT_EQ(map_box_has(1, 105, 105), 0);
    EXPECT_EQ(map_box_has(-1, 150, 150), 0);
    EXPECT_EQ(map_box_has(28, 150, 150), 0);
    set_switch("MK_MAP_SMALLEST", "1");
    for (const Row& r : rows) EXPECT_EQ(map_node_at(r.x, r.y), r.smallest) << r.what << " (the smallest box)";
}

TEST_F(PointerMap, BadPlaceRecordsAreNoPlaces) {
    struct Row {
        const char* what;
        uint32_t count, first;
        int found;
    } rows[] = {
        {"no boxes", 0, 3, -1},     {"one box", 1, 3, 4},        {"four boxes", 4, 3, 4},
        {"five boxes", 5, 3, -1},   {"first index 80", 1, 80, 4}, {"first index 81", 1, 81, -1},
        {"a huge count", 0xFFFFFFFF, 3, -1}, {"a huge index", 1, 0x80000000u, -1},
    };
    for (const Row& r : rows) {
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t e = kBoxElements + 220 * ((r.first < 81 ? r.first : 3) + k);
            wr32(e + 8, 10);
            wr32(e + 12, 10);
            wr32(e + 16, 50);
            wr32(e + 20, 50);
        }
        wr32(kPlaceTable + 32 * 4 + 4, r.count);
        wr32(kPlaceTable + 32 * 4 + 8, r.first);
        EXPECT_EQ(map_node_at(20, 20), r.found) << r.what;
        EXPECT_EQ(map_box_has(4, 20, 20), r.found == 4 ? 1 : 0) << r.what;
    }
    // Negative and wrapping sizes hold nothing.
    place(5, {{10, 10, -50, 50}, {0x7FFFFFF0, 10, 0x7FFFFFFF, 50}}, 20);
    EXPECT_EQ(map_box_has(5, 0, 20), 0);
    EXPECT_EQ(map_box_has(5, 20, 20), 0);
}

TEST_F(PointerMap, PicturesNearAPlace) {
    place(3, {{300, 300, 20, 20}}, 0);  // centre 310, 310
    place(4, {{400, 300, 20, 20}}, 1);  // centre 410, 310
    struct Row {
        const char* what;
        int x, y, w, h;
        bool text;
        int found;
    } rows[] = {
        {"a picture over place 3's box", 280, 280, 40, 40, false, 3},
        {"47.9 units away", 330, 330, 27, 27, false, 3},  // centre 343.5, 343.5: 33.5 x 2 squared = 2244.5
        {"47 units away", 337, 290, 40, 40, false, 3},   // centre 357, 310
        {"48 units away", 338, 290, 40, 40, false, -1},  // centre 358, 310: not below 48
        {"nearer place 4", 350, 290, 40, 40, false, 4},             // centre 370: 60 from 3, 40 from 4
        {"a picture of 200 x 200", 250, 210, 200, 200, false, 3},    // centre 350, 310: 40 from 3, 60 from 4
        {"a picture of 201 x 200", 250, 210, 201, 200, false, -1},
        {"a text item", 280, 280, 40, 40, true, -1},
    };
    set_switch("MK_NOMAPLOG", "1");
    for (const Row& r : rows) {
        frame_clear();
        const uint32_t e = map_picture(0, r.x, r.y, r.w, r.h);
        if (r.text) wr32(e + MenuElement::kShadow, 1);
        pointer_list_items();
        // The pointer on the picture, off every box (the picture's x before
        // the stretch the same: a 4:3 picture).
        s_gx = s_px_frame = static_cast<float>(r.x) + 1;
        s_gy = static_cast<float>(r.y) + 1;
        EXPECT_EQ(map_node_at(s_gx, s_gy), r.found) << r.what;
    }
    // A hidden picture or one from other code is no place either.
    frame_clear();
    const uint32_t hidden = map_picture(0, 280, 280, 40, 40);
    wr8(hidden + MenuElement::kOn, 0);
    element(1, 0x5000, 0xFFFFFFFF, 280, 280, 40, 40);
    wr32(kElements + 220 + MenuElement::kShadow, 0);
    pointer_list_items();
    s_gx = s_px_frame = 281;
    EXPECT_EQ(map_node_at(281, 281), -1);
}

TEST_F(PointerMap, HitLinesOnChangesUpTo400) {
    place(0, {{0, 0, 10, 10}}, 0);
    {
        LogLines log;
        map_node_at(5, 5);
        map_node_at(6, 6);
        map_node_at(20, 20);
        EXPECT_EQ(count_of(log.text(), "[MAPHIT]"), 2u) << log.text();
        EXPECT_TRUE(log.has("[MAPHIT] pointer 5 5: place 0\n"));
        EXPECT_TRUE(log.has("[MAPHIT] pointer 20 20: place -1\n"));
    }
    LogLines log;
    for (int i = 0; i < 500; i++) map_node_at(i % 2 ? 5 : 50, 5);
    EXPECT_EQ(count_of(log.text(), "[MAPHIT]"), 398u) << "400 lines in all";
    pointer_map_reset_for_tests();
    set_switch("MK_NOMAPLOG", "1");
    LogLines quiet;
    map_node_at(5, 5);
    EXPECT_EQ(count_of(quiet.text(), "[MAPHIT]"), 0u);
}

TEST_F(PointerMap, JumpMovesTheCursorAndPlaysThePlaceSounds) {
    place(3, {{0, 0, 1, 1}}, 0, 1);
    place(11, {{0, 0, 1, 1}}, 1, 1);
    place(12, {{0, 0, 1, 1}}, 2, 1);
    place(4, {{0, 0, 1, 1}}, 3, 2);
    wr32(kPlaceTable + 32 * 5, 0x101);  // the kind word whole, not its low byte
    struct Row {
        int place;
        uint32_t left, right;
    } rows[] = {{3, 2740, 2741}, {11, 2740, 2741}, {12, 2744, 2745}, {4, 2744, 2745}, {5, 2744, 2745}, {0, 2744, 2745}};
    for (const Row& r : rows) {
        show_->calls.clear();
        sounds_->clear();
        show_->body([&](const FakeCall&) { EXPECT_EQ(rd32(kMapPlace), static_cast<uint32_t>(r.place)) << "written first"; });
        map_jump(r.place);
        EXPECT_EQ(rd32(kMapPlace), static_cast<uint32_t>(r.place));
        ASSERT_EQ(show_->count(), 1u) << r.place;
        EXPECT_EQ(show_->calls[0].ecx, 0x004AD058u);
        const std::vector<std::pair<uint32_t, float>> want = {{r.left, -1.0f}, {r.right, 1.0f}};
        EXPECT_EQ(sounds_->cues(), want) << r.place;
    }
    show_->body(nullptr);
    for (int bad : {-1, 28, 1000}) {
        show_->calls.clear();
        sounds_->clear();
        wr32(kMapPlace, 7);
        LogLines log;
        map_jump(bad);
        EXPECT_EQ(rd32(kMapPlace), 7u) << bad;
        EXPECT_EQ(show_->count(), 0u);
        EXPECT_TRUE(sounds_->cues().empty());
        EXPECT_TRUE(log.has("refused")) << log.text();
    }
}

TEST_F(PointerMap, CoopSelectLevel) {
    wr32(kLevelNumber, 9);
    struct Row {
        int asked, level;
    } rows[] = {{0, 9}, {1, 1}, {14, 14}, {15, 9}, {-3, 9}};
    for (const Row& r : rows) {
        s_q14_lv = r.asked;
        EXPECT_EQ(mk_coop_select_level(), r.level) << r.asked;
    }
    wr32(kLevelNumber, 0);
    s_q14_lv = 0;
    EXPECT_EQ(mk_coop_select_level(), 0) << "the prologue";
}

TEST_F(PointerMap, ScrambledTablesStayInTheirBounds) {
    // Place, box and path tables of random words, map and select items
    // anywhere, the pointer anywhere: every answer is a place or none, and
    // nothing is read outside mapped memory.
    uint32_t seed = 4242;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const uint32_t wild[] = {0, 1, 3, 4, 5, 27, 28, 80, 81, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFF};
    for (int round = 0; round < 40; round++) {
        for (uint32_t k = 0; k < 28 * 32; k += 4) wr32(kPlaceTable + k, next() % 3 ? next() % 6 : wild[next() % 12]);
        for (uint32_t p = 0; p < 28; p++) wr32(kPlaceTable + 32 * p + 8, next() % 4 ? next() % 90 : wild[next() % 12]);
        for (uint32_t k = 0; k < 28 * 20; k += 4) wr32(kPathTable + k, next() % 3 ? next() % 30 : wild[next() % 12]);
        for (uint32_t k = 0; k < 90 * 220; k += 4)
            wr32(kBoxElements + k, next() % 4 ? next() % 700 : wild[next() % 12]);
        frame_clear();
        for (int i = 0; i < 40; i++) {
            const uint32_t e = element(i, next() % 2 ? kMapCaller : kSelectCaller, 0xFFFFFFFF, static_cast<int>(next() % 700),
                                       static_cast<int>(next() % 500), static_cast<int>(next() % 260) - 20,
                                       static_cast<int>(next() % 260) - 20, next() % 3);
            wr32(e + MenuElement::kShadow, next() % 2);
            const uint32_t texts[] = {0, 0xFFFE, 0x00330000, 0x03FFFFFE, 0x04000000, 0x87FFFFFE, 0xFFFFFFFF};
            wr32(e + MenuElement::kText, texts[next() % 7]);
        }
        pointer_list_items();
        wr32(kMapPlace, next() % 2 ? next() % 30 : wild[next() % 12]);
        s_cursor = static_cast<int>(next() % 12) - 1;
        for (int k = 0; k < 20; k++) {
            s_gx = s_px_frame = static_cast<float>(next() % 800) - 80;
            s_gy = static_cast<float>(next() % 600) - 60;
            const int at = map_node_at(s_gx, s_gy);
            ASSERT_GE(at, -1);
            ASSERT_LT(at, 28);
            const int from = static_cast<int>(next() % 32) - 2, to = static_cast<int>(next() % 32) - 2;
            const int d = map_route(from, to);
            ASSERT_GE(d, -1);
            ASSERT_LT(d, 4);
            ASSERT_LE(map_box_has(from, s_gx, s_gy), 1);
            pointer_input in{};
            in.valid = true;
            in.moved = next() % 2;
            in.clicked = next() % 3 == 0;
            s_phase = 0;
            map_rule(in);
            charsel_rule(in);
        }
    }
}

// The map's screen: places 0 (current), 1 (a path from 0) and 2 (no path),
// with 1's box centre nearer a corner of 0's box than 0's own.
class PointerMapRule : public PointerMap {
protected:
    void SetUp() override {
        PointerMap::SetUp();
        place(0, {{100, 100, 100, 100}}, 0);
        place(1, {{190, 190, 40, 40}}, 1);
        place(2, {{400, 100, 50, 50}}, 2);
        path(0, 2, 1);
        path(1, 0, 0);
        path(2, 1, 0);
        wr32(kMapPlace, 0);
        map_picture(0, 0, 0, 640, 480);  // the backdrop: too large to be a place
        set_switch("MK_NOMAPLOG", "1");
        cursor(10, 10);
        pointer_frame();
    }
    void settle() { run(20); }
};

TEST_F(PointerMapRule, HoveringAPlaceWithoutAPathKeepsTheCursor) {
    cursor(420, 120);
    EXPECT_TRUE(run(3).empty());
    EXPECT_EQ(rd32(kMapPlace), 0u);
    EXPECT_EQ(show_->count(), 0u);
    // Hovering place 1 moves the map cursor there, with no press.
    LogLines log;
    cursor(210, 210);
    EXPECT_TRUE(run(3).empty());
    EXPECT_EQ(rd32(kMapPlace), 1u);
    EXPECT_EQ(show_->count(), 1u);
    EXPECT_TRUE(log.has("[MOUSE] map 0 -> 1 (at 21")) << log.text();
    EXPECT_EQ(s_go.mode, 0);
}

TEST_F(PointerMapRule, AClickInTheCurrentPlacesBoxNeverJumpsAway) {
    // (195, 195): in both boxes, 1's centre (210, 210) nearer than 0's (150, 150).
    cursor(195, 195);
    pointer_frame();
    ASSERT_EQ(rd32(kMapPlace), 1u) << "hovering takes the nearer centre";
    wr32(kMapPlace, 0);
    show_->calls.clear();
    click();
    LogLines log;
    EXPECT_EQ(run(1), (std::vector<uint32_t>{0x10000})) << "A on the current place";
    EXPECT_EQ(rd32(kMapPlace), 0u);
    EXPECT_EQ(show_->count(), 0u);
    EXPECT_TRUE(log.has("[MOUSE] map: A on 0\n")) << log.text();
    settle();
    // With MK_MAP_SMALLEST the smaller box wins the click too.
    set_switch("MK_MAP_SMALLEST", "1");
    click();
    EXPECT_TRUE(run(1).empty());
    EXPECT_EQ(rd32(kMapPlace), 1u);
}

TEST_F(PointerMapRule, AClickOnAnotherPlaceJumpsThenStartsIt) {
    cursor(215, 215);
    click();
    LogLines log;
    EXPECT_TRUE(run(1).empty()) << "the jump first";
    EXPECT_EQ(rd32(kMapPlace), 1u);
    EXPECT_EQ(s_go.mode, 2);
    EXPECT_EQ(s_go.index, 1);
    EXPECT_EQ(s_go.kind, 65);
    EXPECT_EQ(run(1), (std::vector<uint32_t>{0x10000})) << "A once the place is current";
    EXPECT_EQ(s_go.mode, 0);
    settle();
    EXPECT_TRUE(run(5).empty()) << "once";
    // A click target whose place the game did not take is dropped.
    wr32(kMapPlace, 0);
    cursor(216, 216);
    click();
    run(1);
    ASSERT_EQ(s_go.mode, 2);
    wr32(kMapPlace, 2);
    EXPECT_TRUE(run(1).empty());
    EXPECT_EQ(s_go.mode, 0);
    // A click off every place, or while nothing is current, presses nothing.
    cursor(600, 20);
    click();
    EXPECT_TRUE(run(2).empty());
    wr32(kMapPlace, 28);
    cursor(150, 150);
    click();
    EXPECT_TRUE(run(2).empty());
    EXPECT_EQ(rd32(kMapPlace), 28u);
}

TEST_F(PointerMapRule, TheFrontEndTickRunsTheMapRuleEveryFrame) {
    // Each frame the game draws the map's backdrop into the buffer being
    // filled; the tick switches the buffers and runs the pointer.
    const auto frame = [&] {
        const int c = front_end::s_cur;
        front_end::s_el[c][0] = kElements;
        front_end::s_ret[c][0] = kMapCaller;
        front_end::s_nel[c] = 1;
        now() += 20;
        front_end::s_polls++;
        mk_menus_tick();
    };
    cursor(215, 215);
    frame();
    EXPECT_EQ(rd32(kMapPlace), 1u) << "hovered";
    cursor(150, 150);
    frame();
    EXPECT_EQ(rd32(kMapPlace), 0u) << "back along the path from 1";
    click();
    frame();
    EXPECT_EQ(s_inj, 0x10000u) << "A on the current place";
    EXPECT_EQ(show_->count(), 2u);
}

// The character select: its name text (font 2) at kName, the select's
// other items, the cursor place.
class PointerSelect : public PointerMap {
protected:
    static constexpr uint32_t kName = 0x00330000;
    void SetUp() override {
        PointerMap::SetUp();
        s_cursor = 2;
        element(0, kSelectCaller, 0xFFFFFFFF, 200, 50, 240, 30, 0);  // a title in font 0
        const uint32_t e = element(1, kSelectCaller, 0xFFFFFFFF, 200, 400, 240, 30, 2);
        wr32(e + MenuElement::kText, kName);
        name(u"Ar");
        cursor(10, 10);
        pointer_frame();
        ASSERT_EQ(charsel_here(), 1);
    }
    static void name(const char16_t* text) {
        for (uint32_t i = 0;; i++) {
            wr16(kName + 2 * i, static_cast<uint16_t>(text[i]));
            if (!text[i]) break;
        }
    }
    // The select's rule over a click at (x, y) in guest units.
    static int click_at(float x, float y) {
        s_gx = x;
        s_gy = y;
        pointer_input in{};
        in.valid = in.clicked = true;
        return charsel_rule(in);
    }
};

TEST_F(PointerSelect, ClicksBesideThePortraitQueueStepsElseA) {
    set_switch("MK_MOUSELOG", "1");
    struct Row {
        float x, y;
        uint32_t pressed;
        const char* line;
    } rows[] = {
        {224.9f, 200, 0x04, "[MOUSE] select: left (queue -1)\n"},
        {225, 200, 0x10000, "[MOUSE] select: A (queue 0)\n"},
        {395, 200, 0x10000, "[MOUSE] select: A (queue 0)\n"},
        {395.1f, 200, 0x08, "[MOUSE] select: right (queue 1)\n"},
        {280, 425, 0, "[MOUSE] select: - (queue 0)\n"},
        {429.9f, 479, 0, "[MOUSE] select: - (queue 0)\n"},
        {279.9f, 425, 0x10000, "[MOUSE] select: A (queue 0)\n"},
        {430, 425, 0x08, "[MOUSE] select: right (queue 1)\n"},
        {300, 424.9f, 0x10000, "[MOUSE] select: A (queue 0)\n"},
        {10, 470, 0x04, "[MOUSE] select: left (queue -1)\n"},
    };
    for (const Row& r : rows) {
        pointer_map_reset_for_tests();
        s_phase = 0;
        s_inj = 0;
        const uint32_t serial = s_inj_serial;
        LogLines log;
        click_at(r.x, r.y);
        EXPECT_EQ(s_inj_serial != serial ? s_inj : 0u, r.pressed) << r.x << "," << r.y;
        EXPECT_TRUE(log.has(r.line)) << r.x << "," << r.y << ": " << log.text();
    }
    // A step is a short press.
    pointer_map_reset_for_tests();
    s_phase = 0;
    click_at(500, 200);
    EXPECT_EQ(s_left, 1);
    EXPECT_EQ(s_need, 1);
    // No A while a step waits or steps are queued; a click the other way
    // starts the queue from that side.
    const uint32_t serial = s_inj_serial;
    s_phase = 0;
    click_at(300, 200);
    EXPECT_EQ(s_inj_serial, serial) << "a step waiting";
    click_at(500, 200);
    click_at(500, 200);
    LogLines log;
    click_at(100, 200);
    EXPECT_TRUE(log.has("[MOUSE] select: left (queue -1)\n")) << log.text();
}

TEST_F(PointerSelect, AStepWaits45FramesForAnyChangeOfTheName) {
    struct Row {
        const char* what;
        const char16_t* shown;  // the name after the step (null: unchanged)
        bool retried;
    } rows[] = {
        {"unchanged", nullptr, true},
        {"its first letter", u"Br", false},
        {"its second letter", u"As", false},
        {"a longer name with the same two letters", u"Arn", true},
    };
    for (const Row& r : rows) {
        pointer_map_reset_for_tests();
        name(u"Ar");
        s_phase = 0;
        click_at(500, 200);
        if (r.shown) name(r.shown);
        const pointer_input idle{};
        for (int f = 1; f < 45; f++) {
            s_phase = 0;
            const uint32_t serial = s_inj_serial;
            charsel_rule(idle);
            ASSERT_EQ(s_inj_serial, serial) << r.what << ": frame " << f;
        }
        s_phase = 0;
        const uint32_t serial = s_inj_serial;
        charsel_rule(idle);
        EXPECT_EQ(s_inj_serial != serial, r.retried) << r.what << ": the 45th frame";
    }
}

TEST_F(PointerSelect, ThreeFastClicksStepOneAtATimeWaitingForTheName) {
    cursor(500, 200);
    const char16_t* names[] = {u"Bo", u"Cy", u"Di"};
    int answered = 0, pressed_at = -1;
    uint32_t last_serial = s_inj_serial;
    LogLines log;
    // Clicks at frames 0, 10 and 12 (a press takes about eight frames); the
    // game shows the next name 20 frames after each step's press.
    const std::vector<uint32_t> presses = run(200, [&](int f) {
        if (f == 0 || f == 10 || f == 12) click();
        if (s_inj_serial != last_serial && s_inj == 0x08) pressed_at = f;
        last_serial = s_inj_serial;
        if (pressed_at >= 0 && f == pressed_at + 20 && answered < 3) name(names[answered++]);
    });
    EXPECT_EQ(presses, (std::vector<uint32_t>{0x08, 0x08, 0x08})) << log.text();
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(count_of(log.text(), "[MOUSE] select: step 1 ("), 3u);
    EXPECT_EQ(count_of(log.text(), "not taken"), 0u);
}

TEST_F(PointerSelect, AStepTheGameIgnoresIsRetriedTwiceThenDropped) {
    cursor(100, 200);
    click();
    LogLines log;
    const std::vector<uint32_t> presses = run(400);
    EXPECT_EQ(presses, (std::vector<uint32_t>{0x04, 0x04, 0x04})) << log.text();
    EXPECT_EQ(count_of(log.text(), "[MOUSE] select: not taken, again ("), 2u);
    EXPECT_EQ(count_of(log.text(), "[MOUSE] select: step -1 ("), 3u);
    // The next click starts afresh: a step, and two retries again.
    click();
    EXPECT_EQ(run(400).size(), 3u);
}

TEST_F(PointerSelect, TheCursorPlaceIsPartOfTheSignature) {
    cursor(500, 200);
    click();
    LogLines log;
    // The name text stays; the cursor place moves.
    const std::vector<uint32_t> presses = run(200, [&](int f) {
        if (f == 12) s_cursor = 3;
    });
    EXPECT_EQ(presses, (std::vector<uint32_t>{0x08})) << log.text();
    EXPECT_EQ(count_of(log.text(), "not taken"), 0u);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
