// The pointer on lists, leaves and tabs: the hit tests (the main menu's wide
// entries, the wide picture's anchors, lists of up to 32 rows), the leaf
// tints, the leaf clicks and the leaf target walking from the tabs, the
// tabs by marker, page and texture, and the list rows chosen at once or
// stepped, over frames planted in the last completed capture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gpu/hud_wide.h"
#include "gpu/present.h"
#include "mods/menus/front_end.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_lists.h"
#include "pointer_bench.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace vavodo_test {
using app::MenuElement;
using app::MenuList;
using front_end::s_inj;
using front_end::s_phase;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kScreenId = 0x004AD050, kMmState = 0x004B08C4, kShopPage = 0x004B7054;
constexpr uint32_t kUnfocused = 0xFF678192, kFocused = 0xFF9FD2F0, kTint = 0xFF4DDAF4;
constexpr uint32_t kLists = 0x00330000, kTextures = 0x00340000;
constexpr uint32_t kA = 0x10000, kB = 0x20000, kStart = 0x10, kUp = 0x01, kDown = 0x02, kLeft = 0x04, kRight = 0x08;

class PointerLists : public PointerBench {
protected:
    void SetUp() override {
        PointerBench::SetUp();
        hud_wide_reset_for_tests();
        const char16_t back[] = u"Back", go[] = u"Continue";
        for (uint32_t i = 0; i < sizeof back / 2; i++) wr16(kBenchTexts + 2 * i, static_cast<uint16_t>(back[i]));
        for (uint32_t i = 0; i < sizeof go / 2; i++) wr16(kBenchTexts + 64 + 2 * i, static_cast<uint16_t>(go[i]));
    }
    void TearDown() override {
        hud_wide_reset_for_tests();
        PointerBench::TearDown();
    }
    // Leaf label `side` (element i) in `colour`, and its picture (element
    // i + 1) showing `texture`.
    static uint32_t leaf(int i, int side, uint32_t colour, uint32_t texture) {
        const uint32_t e = element(i, 0x5100, colour, side ? 515 : 11, 419, 100, 25);
        wr32(e + MenuElement::kText, kBenchTexts + (side ? 64u : 0u));
        picture(i + 1, 0x5100, side ? 484 : 42, 373, 96, 75, texture);
        return e;
    }
    // The shop's tabs at x (element i on), and the marker under the tab at
    // marker_x (hidden when marker_x is negative).
    static void tabs(int i, const std::vector<int>& xs, int marker_x) {
        for (size_t k = 0; k < xs.size(); k++)
            picture(i + static_cast<int>(k), 0x5200, xs[k], 90, 128, 64, kTextures + 0x4000 + 0x100 * k);
        picture(i + static_cast<int>(xs.size()), 0x5200, marker_x < 0 ? 0 : marker_x - 19, 95, 128, 64, 0,
                marker_x >= 0);
    }
    // A menu list of `count` rows (the first `visible` shown, 0 all) in
    // `font`, row `chosen` chosen, every row enabled, at slot `slot`.
    static uint32_t list(int slot, int count, int chosen, uint32_t font = 0, int visible = 0, int first = 0,
                         bool active = true) {
        const uint32_t l = kLists + 0x200u * static_cast<uint32_t>(slot);
        for (uint32_t k = 0; k < MenuList::kBytes; k += 4) wr32(l + k, 0);
        for (uint32_t k = 0; k < MenuList::kCapacity; k++) wr8(l + MenuList::kEnabled + k, 1);
        wr32(l + MenuList::kSelected, static_cast<uint32_t>(chosen));
        wr32(l + MenuList::kFirstVisible, static_cast<uint32_t>(first));
        wr32(l + MenuList::kCount, static_cast<uint32_t>(count));
        wr32(l + MenuList::kVisibleRows, static_cast<uint32_t>(visible));
        wr32(l + MenuList::kFont, font);
        wr8(l + MenuList::kCursorShown, active ? 1 : 0);
        return l;
    }
    static uint32_t chosen(uint32_t l) { return rd32(l + MenuList::kSelected); }
    // The pointer placed as the frame places it, without running the rules.
    static void pointer_at(float x, float y) {
        s_px_frame = x;
        s_gx = x;
        s_gy = y;
    }
    // Frames 300 ms apart until one starts a press: its buttons (0 none in
    // `frames`). `follow` plays the game's answer to each press.
    template <class Follow>
    uint32_t next_press(Follow follow, int frames = 8) {
        for (int i = 0; i < frames; i++) {
            const uint32_t serial = front_end::s_inj_serial;
            pointer_frame();
            now() += 300;
            if (front_end::s_inj_serial != serial && s_inj) {
                const uint32_t pressed = s_inj;
                follow(pressed);
                return pressed;
            }
        }
        return 0;
    }
    uint32_t next_press(int frames = 8) {
        return next_press([](uint32_t) {}, frames);
    }
    // Every press started in `frames` frames, the game answering through `follow`.
    template <class Follow>
    std::vector<uint32_t> presses(Follow follow, int frames = 40) {
        std::vector<uint32_t> seen;
        for (int i = 0; i < frames; i++) {
            const uint32_t serial = front_end::s_inj_serial;
            pointer_frame();
            now() += 300;
            if (front_end::s_inj_serial != serial && s_inj) {
                seen.push_back(s_inj);
                follow(s_inj);
            }
        }
        return seen;
    }
    std::vector<uint32_t> presses() {
        return presses([](uint32_t) {});
    }
};

// --- the hit tests --------------------------------------------------------------

TEST_F(PointerLists, MainMenuEntriesWiderThan300AreHitNearTheirCentre) {
    const uint32_t wide = kBenchElements;
    element(0, 0x79017, kFocused, 100, 200, 400, 30);  // centre 300
    element(1, 0x79017, kFocused, 100, 260, 300, 30);  // exactly 300 wide
    pointer_list_items();
    ASSERT_EQ(s_ptr.it[0].element, wide);
    struct Row {
        const char* what;
        int item;
        float x, y;
        uint32_t screen, state;
        bool widehit, hit;
    } rows[] = {
        {"95 left of the centre", 0, 205.0f, 210, 4, 0, false, true},
        {"just beyond 95 left", 0, 204.99f, 210, 4, 0, false, false},
        {"just within 95 right", 0, 394.99f, 210, 4, 0, false, true},
        {"95 right of the centre", 0, 395.0f, 210, 4, 0, false, false},
        {"the entry's left end", 0, 100.0f, 210, 4, 0, false, false},
        {"MK_MM_WIDEHIT: the whole entry", 0, 100.0f, 210, 4, 0, true, true},
        {"another screen: the whole entry", 0, 100.0f, 210, 5, 0, false, true},
        {"the difficulty row: the whole entry", 0, 100.0f, 210, 4, 3, false, true},
        {"the top row", 0, 300.0f, 200.0f, 4, 0, false, true},
        {"above it", 0, 300.0f, 199.99f, 4, 0, false, false},
        {"the last row", 0, 300.0f, 229.99f, 4, 0, false, true},
        {"below it", 0, 300.0f, 230.0f, 4, 0, false, false},
        {"300 wide: its left end", 1, 100.0f, 270, 4, 0, false, true},
        {"300 wide: left of it", 1, 99.99f, 270, 4, 0, false, false},
        {"300 wide: its right end", 1, 399.99f, 270, 4, 0, false, true},
        {"300 wide: right of it", 1, 400.0f, 270, 4, 0, false, false},
    };
    for (const Row& r : rows) {
        wr32(kScreenId, r.screen);
        wr32(kMmState, r.state);
        if (r.widehit) set_switch("MK_MM_WIDEHIT", "1");
        pointer_at(r.x, r.y);
        EXPECT_EQ(hit(s_ptr.it[r.item], r.y), r.hit) << r.what;
        if (r.widehit) set_switch("MK_MM_WIDEHIT", nullptr);
    }
}

TEST_F(PointerLists, ThePointersXUndoesTheWidePlacement) {
    // The picture widened by 4/3, with a left-hand, a right-hand and a
    // middle region noted at the last present.
    const float map[5] = {0, 0, 1, 1, 4.0f / 3.0f};
    gpu_present_map_set_for_tests(map);
    hud_note(20, 200, 20, 60);
    hud_note(450, 620, 20, 60);
    hud_note(260, 380, 280, 320);
    hud_group();
    s_px_frame = 100;
    EXPECT_NEAR(pointer_x_for(100, 40), 100 * 4.0f / 3.0f, 1e-3f) << "anchored left";
    EXPECT_NEAR(pointer_x_for(500, 40), 640 - 540 * 4.0f / 3.0f, 1e-3f) << "anchored right";
    EXPECT_NEAR(pointer_x_for(320, 300), (100 - 320) * 4.0f / 3.0f + 320, 1e-3f) << "about the centre";
    const float narrow[5] = {0, 0, 1, 1, 1.001f};
    gpu_present_map_set_for_tests(narrow);
    EXPECT_EQ(pointer_x_for(100, 40), 100.0f) << "not widened";
}

TEST_F(PointerLists, ListsShowUpTo32RowsToBeHit) {
    struct Row {
        const char* what;
        int count, visible;
        uint32_t font;
        int first;
        float x, y;
        int row;
    } rows[] = {
        {"32 rows shown", 40, 32, 0, 0, 150, 60, 0},
        {"33 rows shown", 40, 33, 0, 0, 150, 60, -1},
        {"all 33 shown (no visible-row word)", 33, 0, 0, 0, 150, 60, -1},
        {"more visible rows than items: all 20", 20, 30, 0, 0, 150, 60, 0},
        {"no rows", 0, 0, 0, 0, 150, 60, -1},
        {"the first visible row added", 20, 5, 0, 3, 150, 80, 4},
        {"font 2 rows are 40 high", 10, 0, 2, 0, 150, 90, 1},
        {"font 1 rows are 30 high", 10, 0, 1, 0, 150, 80, 1},
        {"the last row's end", 4, 0, 0, 0, 150, 149.99f, 3},
        {"below the last row", 4, 0, 0, 0, 150, 150, -1},
        {"above the first row", 4, 0, 0, 0, 150, 49.99f, -1},
        {"24 left of the list", 4, 0, 0, 0, 76, 60, 0},
        {"further left", 4, 0, 0, 0, 75.99f, 60, -1},
        {"just within 360 right", 4, 0, 0, 0, 459.99f, 60, 0},
        {"360 right", 4, 0, 0, 0, 460, 60, -1},
    };
    for (const Row& r : rows) {
        frame_clear();
        const uint32_t l = list(0, r.count, 0, r.font, r.visible, r.first);
        list_drawn(l, 100, 50);
        pointer_at(r.x, r.y);
        uint32_t got = 0;
        EXPECT_EQ(list_at(r.y, &got), r.row) << r.what;
        if (r.row >= 0) {
            EXPECT_EQ(got, l) << r.what;
        }
    }
    // Newest first; a list record outside mapped memory is passed over.
    frame_clear();
    const uint32_t older = list(0, 5, 0), newer = list(1, 5, 0);
    list_drawn(older, 100, 50);
    list_drawn(newer, 100, 75);
    list_drawn(0x7FFFFF00, 100, 50);
    uint32_t got = 0;
    pointer_at(150, 80);
    EXPECT_EQ(list_at(80, &got), 0);
    EXPECT_EQ(got, newer);
    EXPECT_EQ(list_shown(newer), 5);
}

// --- the leaf tints ----------------------------------------------------------------

TEST_F(PointerLists, AHoveredLeafIsTintedUnlessFocused) {
    wr32(kScreenId, 10);
    const uint32_t dim = kTextures, lit = kTextures + 0x40;
    wr32(dim, 0xABCD0001);
    wr32(lit, 0xABCD0002);
    cursor(50, 425);  // on leaf 0's label
    const uint32_t label = leaf(0, 0, kUnfocused, dim);
    pointer_frame();
    EXPECT_EQ(s_tint_el, label);
    EXPECT_EQ(s_tint_col, kTint);
    EXPECT_EQ(s_tint2_el, 0u) << "no lit picture known on the shop";
    // The lit picture learnt while the leaf was focused.
    frame_clear();
    leaf(0, 0, kFocused, lit);
    pointer_frame();
    EXPECT_EQ(s_tint_el, 0u) << "a focused leaf gets no tint";
    EXPECT_EQ(s_tint2_el, 0u);
    frame_clear();
    leaf(0, 0, kUnfocused, dim);
    pointer_frame();
    EXPECT_EQ(s_tint_el, label);
    EXPECT_EQ(s_tint2_el, kBenchElements + 220) << "the picture";
    EXPECT_EQ(s_tint2_dim, dim);
    EXPECT_EQ(s_tint2_tex, lit);
    // Off the leaf: nothing.
    cursor(320, 200);
    pointer_frame();
    EXPECT_EQ(s_tint_el, 0u);
    EXPECT_EQ(s_tint2_el, 0u);
    // A new screen forgets what was learnt.
    wr32(kScreenId, 9);
    cursor(50, 425);
    pointer_frame();
    EXPECT_EQ(s_tint_el, label);
    EXPECT_EQ(s_tint2_el, 0u);
}

TEST_F(PointerLists, TheLitPictureNextToTheDimOne) {
    // On screen 11 the lit picture is the texture 32 bytes on, when it
    // passes the checks.
    struct Row {
        const char* what;
        uint32_t dim, dim_word, lit_word;
        bool tinted;
    } rows[] = {
        {"32 bytes on, same upper half", kTextures, 0x12340000, 0x1234FFFF, true},
        {"the upper halves differ", kTextures, 0x12340000, 0x12350000, false},
        {"the lit one's last 64 bytes outside RAM", 0x03FFFFC0 - 32 + 8, 0x12340000, 0x12340000, false},
        {"the dim one below 0x10000", 0xFFE0, 0x12340000, 0x12340000, false},
    };
    wr32(kScreenId, 11);
    cursor(90, 400);  // on leaf 0's picture
    for (const Row& r : rows) {
        frame_clear();
        if (r.dim >= 0x10000) {
            wr32(r.dim, r.dim_word);
            wr32(r.dim + 32, r.lit_word);
        }
        leaf(0, 0, kUnfocused, r.dim);
        pointer_frame();
        EXPECT_NE(s_tint_el, 0u) << r.what;
        EXPECT_EQ(s_tint2_el != 0, r.tinted) << r.what;
        if (r.tinted) {
            EXPECT_EQ(s_tint2_tex, r.dim + 32) << r.what;
        }
    }
    // Learnt pictures more than 1024 bytes apart are not a pair.
    wr32(kScreenId, 10);
    const uint32_t dim = kTextures, far = kTextures + 1028, near = kTextures + 1024;
    for (uint32_t t : {dim, far, near}) wr32(t, 0x55550000);
    for (const auto& [lit, tinted] : {std::pair{far, false}, std::pair{near, true}}) {
        // Dim, lit while focused, dim again: the pair learnt.
        for (const auto& [colour, t] : {std::pair{kUnfocused, dim}, std::pair{kFocused, lit}, std::pair{kUnfocused, dim}}) {
            frame_clear();
            leaf(0, 0, colour, t);
            pointer_frame();
        }
        EXPECT_EQ(s_tint2_el != 0, tinted) << lit - dim << " bytes apart";
    }
}

// --- the leaves and tabs -------------------------------------------------------------

TEST_F(PointerLists, ALeafClickedWithoutTabs) {
    struct Row {
        const char* what;
        uint32_t screen;
        int side;
        uint32_t colour;
        int x, y;
        uint32_t pressed;
        const char* line;
    } rows[] = {
        {"Back off the shop", 9, 0, kUnfocused, 50, 425, kB, "[MOUSE] leaf Back\n"},
        {"Continue off the shop", 9, 1, kUnfocused, 560, 425, kA, "[MOUSE] leaf Continue\n"},
        {"Back by its picture", 9, 0, kUnfocused, 60, 390, kB, "[MOUSE] leaf Back\n"},
        {"Continue on the shop", 10, 1, kUnfocused, 560, 425, kA, "[MOUSE] leaf Continue\n"},
        {"the shop's focused leaf 0", 10, 0, kFocused, 50, 425, kA, nullptr},
        {"the shop's leaf 0 walked to", 10, 0, kUnfocused, 50, 425, kLeft, "[MOUSE] to the leaf 0\n"},
    };
    for (const Row& r : rows) {
        frame_clear();
        pointer_target_clear();
        wr32(kScreenId, r.screen);
        leaf(0, r.side, r.colour, kTextures);
        cursor(r.x, r.y);
        click();
        LogLines log;
        EXPECT_EQ(next_press(), r.pressed) << r.what;
        if (r.line) {
            EXPECT_TRUE(log.has(r.line)) << r.what << "\n" << log.text();
        }
        if (!r.line) {
            EXPECT_EQ(log.text().find("[MOUSE] leaf"), std::string::npos) << r.what;
        }
        while (s_phase) {
            now() += 300;
            pointer_frame();
        }
    }
    // The picture's frame is not the leaf.
    frame_clear();
    pointer_target_clear();
    wr32(kScreenId, 9);
    leaf(0, 0, kUnfocused, kTextures);
    cursor(55, 390);  // 13 into the picture
    click();
    EXPECT_EQ(next_press(), 0u);
}

TEST_F(PointerLists, TheLeafTargetLeavesTheTabsThenStepsRightThenStart) {
    wr32(kScreenId, 10);
    bool on_tabs = true, focused = false;
    const auto draw = [&] {
        frame_clear();
        leaf(0, 1, focused ? kFocused : kUnfocused, kTextures);
        tabs(2, {100, 240, 380}, on_tabs ? 240 : -1);
    };
    draw();
    cursor(560, 425);
    click();
    LogLines log;
    // Down from the tabs (the game's cursor leaves them), then right while
    // the leaf is not focused, then START.
    const std::vector<uint32_t> seen = presses([&](uint32_t) {
        on_tabs = false;
        draw();
    });
    EXPECT_EQ(seen, (std::vector<uint32_t>{kDown, kRight, kRight, kRight, kStart}));
    EXPECT_TRUE(log.has("[MOUSE] to the leaf 1\n"));
    EXPECT_EQ(s_go.mode, 0) << "cleared after START";
    // The leaf focused on the way: A on it.
    on_tabs = true;
    draw();
    click();
    LogLines log2;
    const std::vector<uint32_t> seen2 = presses([&](uint32_t p) {
        if (p == kDown) on_tabs = false;
        if (p == kRight) focused = true;
        draw();
    });
    EXPECT_EQ(seen2, (std::vector<uint32_t>{kDown, kRight, kA}));
    EXPECT_TRUE(log2.has("[MOUSE] A on the leaf 1\n"));
    // The tabs never let go: six downs, then START.
    focused = false;
    on_tabs = true;
    draw();
    click();
    EXPECT_EQ(presses(), (std::vector<uint32_t>{kDown, kDown, kDown, kDown, kDown, kDown, kStart}));
}

TEST_F(PointerLists, AHoveredLeafIsWalkedToButNotPressed) {
    wr32(kScreenId, 10);
    bool focused = false;
    const auto draw = [&] {
        frame_clear();
        leaf(0, 0, focused ? kFocused : kUnfocused, kTextures);
        tabs(2, {100, 240}, -1);
    };
    draw();
    cursor(50, 425);
    EXPECT_EQ(presses([&](uint32_t) {
                  focused = true;
                  draw();
              }),
              (std::vector<uint32_t>{kLeft}));
    EXPECT_EQ(s_go.mode, 0) << "reached";
    // Never focused: four steps, then the hover is given up.
    focused = false;
    draw();
    cursor(52, 425);
    EXPECT_EQ(presses(), (std::vector<uint32_t>{kLeft, kLeft, kLeft, kLeft}));
    EXPECT_EQ(s_go.mode, 0);
}

TEST_F(PointerLists, TheCurrentTabByMarkerPageOrTexture) {
    struct Row {
        const char* what;
        std::vector<int> xs;
        int marker;  // the marker's x, -1 hidden
        uint32_t page;
        std::vector<uint32_t> textures;  // empty: far apart
        int cur;
    } rows[] = {
        {"the marker under the second tab", {100, 240, 380}, 240 - 19, 0, {}, 1},
        {"the marker between two: the first", {100, 240, 380}, 170 - 19, 0, {}, 0},
        {"the marker far right: the last", {100, 240, 380}, 900, 0, {}, 2},
        {"hidden: the page's rank", {380, 100, 240}, -1, 2, {}, 0},
        {"hidden: rank 0", {380, 100, 240}, -1, 0, {}, 1},
        {"hidden, page out of range: the odd texture", {100, 240, 380}, -1, 3, {0x1000, 0x1100, 0x1400}, 2},
        {"two odd textures", {100, 240, 380}, -1, 3, {0x1000, 0x1400, 0x1800}, -1},
        {"no odd texture", {100, 240, 380}, -1, 3, {0x1000, 0x1100, 0x1200}, -1},
        {"257 apart is odd", {100, 240, 380}, -1, 9, {0x1000, 0x1100, 0x1201}, 2},
        {"two tabs: no texture test", {100, 240}, -1, 2, {0x1000, 0x2000}, -1},
    };
    for (const Row& r : rows) {
        frame_clear();
        for (size_t k = 0; k < r.xs.size(); k++)
            picture(static_cast<int>(k), 0x5200, r.xs[k], 90, 128, 64,
                    r.textures.empty() ? kTextures + 0x1000 * static_cast<uint32_t>(k) : r.textures[k]);
        picture(static_cast<int>(r.xs.size()), 0x5200, r.marker < 0 ? 0 : r.marker, 95, 128, 64, 0, r.marker >= 0);
        wr32(kShopPage, r.page);
        pointer_list_items();
        const pointer_item* t[kPtrTabs];
        const int n = upg_tabs(t);
        ASSERT_EQ(n, static_cast<int>(r.xs.size())) << r.what;
        ASSERT_NE(upg_mark(), nullptr) << r.what;
        EXPECT_EQ(tab_cur(t, n, upg_mark()), r.cur) << r.what;
    }
    // At most eight tabs; a hidden tab is none.
    frame_clear();
    for (int k = 0; k < 10; k++) picture(k, 0x5200, 10 * k, 90, 128, 64, 0, k != 3);
    pointer_list_items();
    const pointer_item* t[kPtrTabs];
    EXPECT_EQ(upg_tabs(t), 8);
    EXPECT_EQ(t[3]->x, 40);
    EXPECT_EQ(upg_mark(), nullptr);
}

TEST_F(PointerLists, ATabTargetStepsUntilCurrent) {
    wr32(kScreenId, 10);
    int marker_at = 1;
    const std::vector<int> xs = {0, 128, 256, 384};
    const auto draw = [&] {
        frame_clear();
        tabs(0, xs, xs[static_cast<size_t>(marker_at)]);
    };
    draw();
    cursor(448, 100);  // on tab 3
    LogLines log;
    EXPECT_EQ(presses([&](uint32_t p) {
                  marker_at += p == kRight ? 1 : -1;
                  draw();
              }),
              (std::vector<uint32_t>{kRight, kRight}));
    EXPECT_TRUE(log.has("[MOUSE] level leaf 1 -> 3\n")) << log.text();
    EXPECT_TRUE(log.has("[MOUSE] level leaf 2 -> 3\n"));
    EXPECT_EQ(s_go.mode, 0) << "reached";
    // Left of the current one.
    cursor(60, 100);
    EXPECT_EQ(next_press(), kLeft);
    // The lower part of a tab (48 below its top) is not the tab.
    frame_clear();
    marker_at = 1;
    draw();
    pointer_target_clear();
    while (s_phase) {
        now() += 300;
        pointer_frame();
    }
    cursor(448, 138);
    EXPECT_EQ(presses(), std::vector<uint32_t>{});
    // The game does not follow: a repeat, then no further step.
    cursor(448, 137);
    EXPECT_EQ(presses(), (std::vector<uint32_t>{kRight, kRight}));
}

TEST_F(PointerLists, TheTabsOutOfReachPressUp) {
    // The marker hidden while a leaf is focused: the game's cursor is off
    // the tabs, so up (at most eight times).
    wr32(kScreenId, 10);
    const auto draw = [&](bool marker) {
        frame_clear();
        leaf(0, 1, kFocused, kTextures);
        tabs(2, {0, 128, 256}, marker ? 0 : -1);
    };
    draw(false);
    cursor(300, 100);
    LogLines log;
    EXPECT_EQ(presses(), std::vector<uint32_t>(8, kUp));
    EXPECT_TRUE(log.has("[MOUSE] level leaf 2: up to them\n")) << log.text();
    // Back on the tabs after one up: right to the tab.
    draw(false);
    pointer_target_clear();
    cursor(302, 100);
    bool back = false;
    EXPECT_EQ(presses(
                  [&](uint32_t p) {
                      back |= p == kUp;
                      draw(back);
                  },
                  10),
              (std::vector<uint32_t>{kUp, kRight, kRight}))
        << "the game's cursor stays on tab 0: one repeat, then no further step";
}

// --- the list rows ----------------------------------------------------------------------

TEST_F(PointerLists, ARowIsChosenAtOnceAndTheParallelListsFollow) {
    wr32(kScreenId, 10);
    const uint32_t a = list(0, 5, 0), parallel = list(1, 5, 0), other = list(2, 6, 0);
    const auto draw = [&](bool with_tabs) {
        frame_clear();
        list_drawn(a, 100, 150);
        list_drawn(parallel, 300, 300);
        list_drawn(other, 300, 400);
        if (with_tabs) tabs(0, {0, 128, 256}, 128);
    };
    draw(true);
    cursor(150, 180);  // row 1 of list a
    LogLines log;
    pointer_frame();
    EXPECT_EQ(chosen(a), 1u);
    EXPECT_EQ(chosen(parallel), 1u) << "the same count and first row";
    EXPECT_EQ(chosen(other), 0u);
    EXPECT_EQ(sounds_->moves(), 1);
    EXPECT_TRUE(log.has("[MOUSE] list item 0 -> 1 (at once)\n"));
    EXPECT_EQ(s_inj, 0u) << "no press";
    // Clicked: A once.
    click();
    LogLines log2;
    EXPECT_EQ(presses(), (std::vector<uint32_t>{kA}));
    EXPECT_TRUE(log2.has("[MOUSE] A on list item 1\n"));
    // Without the tabs the other lists keep their rows.
    draw(false);
    cursor(150, 205);
    pointer_frame();
    EXPECT_EQ(chosen(a), 2u);
    EXPECT_EQ(chosen(parallel), 1u);
}

TEST_F(PointerLists, RowsSteppedWithMouseSteps) {
    set_switch("MK_MOUSE_STEPS", "1");
    wr32(kScreenId, 9);
    const uint32_t l = list(0, 10, 0);
    frame_clear();
    list_drawn(l, 100, 50);
    cursor(150, 130);  // row 3
    LogLines log;
    const auto follow = [&](uint32_t p) {
        if (p == kDown) wr32(l + MenuList::kSelected, chosen(l) + 1);
        if (p == kUp) wr32(l + MenuList::kSelected, chosen(l) - 1);
    };
    EXPECT_EQ(presses(follow), (std::vector<uint32_t>{kDown, kDown, kDown}));
    EXPECT_TRUE(log.has("[MOUSE] list 00330000: 0 -> 3\n")) << log.text();
    EXPECT_TRUE(log.has("[MOUSE] list 00330000: 2 -> 3\n"));
    EXPECT_EQ(s_go.mode, 0) << "reached by a hover: cleared";
    cursor(150, 80);  // row 1
    click();
    EXPECT_EQ(presses(follow), (std::vector<uint32_t>{kUp, kUp, kA}));
    // The game ignores the steps: one repeat 250 ms on, then none.
    cursor(150, 255);  // row 8
    now() += 1000;
    std::vector<uint64_t> at;
    for (int i = 0; i < 60; i++) {
        const uint32_t serial = front_end::s_inj_serial;
        pointer_frame();
        if (front_end::s_inj_serial != serial && s_inj) at.push_back(now());
        now() += 40;
        front_end::s_polls += 2;
    }
    ASSERT_EQ(at.size(), 2u);
    EXPECT_GE(at[1] - at[0], 250u);
}

TEST_F(PointerLists, ListRowsThatAreNotTargets) {
    wr32(kScreenId, 9);
    const uint32_t l = list(0, 4, 0);
    wr8(l + MenuList::kEnabled + 2, 0);
    frame_clear();
    list_drawn(l, 100, 50);
    cursor(150, 100);  // row 2, disabled
    click();
    EXPECT_EQ(presses(), std::vector<uint32_t>{});
    EXPECT_EQ(chosen(l), 0u);
    EXPECT_EQ(s_go.mode, 0);
    // A row past the count (the visible window reaching beyond it).
    wr32(l + MenuList::kFirstVisible, 3);
    cursor(150, 60);  // row 3 + 0... within the count
    pointer_frame();
    EXPECT_EQ(chosen(l), 3u);
    cursor(150, 80);  // row 4: past the count
    pointer_frame();
    EXPECT_EQ(chosen(l), 3u);
    EXPECT_EQ(s_go.mode, 0);
    // A target whose list is no longer drawn is dropped.
    set_switch("MK_MOUSE_STEPS", "1");
    wr32(l + MenuList::kFirstVisible, 0);
    cursor(150, 55);
    pointer_frame();
    ASSERT_EQ(s_go.mode, 3);
    frame_clear();
    list_drawn(list(1, 4, 0), 400, 400);
    while (s_phase) {
        now() += 300;
        pointer_frame();
    }
    pointer_frame();
    EXPECT_EQ(s_go.mode, 0);
}

TEST_F(PointerLists, BackToTheListFromTheTabsOrALeaf) {
    wr32(kScreenId, 10);
    const uint32_t l = list(0, 5, 0, 0, 0, 0, false);
    bool marker = true;
    const auto draw = [&] {
        frame_clear();
        list_drawn(l, 100, 150);
        leaf(0, 0, marker ? kUnfocused : kFocused, kTextures);
        tabs(2, {0, 128, 256}, marker ? 128 : -1);
    };
    draw();
    cursor(150, 180);
    LogLines log;
    EXPECT_EQ(presses(), std::vector<uint32_t>(6, kDown)) << "at most six";
    EXPECT_TRUE(log.has("[MOUSE] back to the list: down (list 00330000 n 5 rowh 25 shown 5, 1 lists)\n"))
        << log.text();
    EXPECT_EQ(chosen(l), 0u);
    marker = false;
    draw();
    cursor(150, 182);
    EXPECT_EQ(next_press(), kUp) << "from the focused leaf";
    // Active again: the row chosen at once.
    wr8(l + MenuList::kHighlight, 1);
    cursor(150, 184);
    while (s_phase) {
        now() += 300;
        pointer_frame();
    }
    EXPECT_EQ(chosen(l), 1u);
}

TEST_F(PointerLists, WhichListIsWalkedBackTo) {
    // With the tabs on screen, a list whose cursor is off (+0xFC and +0xFD
    // clear) in font 0 with more than 3 items is walked back to; any other
    // list's row is chosen at once.
    struct Row {
        const char* what;
        int count;
        uint32_t font;
        uint8_t fc, fd;
        bool tabs;
        bool back;
    } rows[] = {
        {"4 items, font 0, both clear", 4, 0, 0, 0, true, true},
        {"3 items", 3, 0, 0, 0, true, false},
        {"font 1", 4, 1, 0, 0, true, false},
        {"+0xFC alone", 4, 0, 1, 0, true, false},
        {"+0xFD alone", 4, 0, 0, 1, true, false},
        {"no tabs", 4, 0, 0, 0, false, false},
    };
    wr32(kScreenId, 10);
    int y = 0;
    for (const Row& r : rows) {
        const uint32_t l = list(0, r.count, 0, r.font, 0, 0, false);
        wr8(l + MenuList::kCursorShown, r.fc);
        wr8(l + MenuList::kHighlight, r.fd);
        frame_clear();
        list_drawn(l, 100, 150);
        if (r.tabs) tabs(0, {0, 128, 256}, 128);
        pointer_target_clear();
        cursor(150, 181 + (y++ % 2));  // row 1 (25 or 30 high), moved each time
        const uint32_t pressed = next_press(1);
        EXPECT_EQ(pressed, r.back ? kDown : 0u) << r.what;
        EXPECT_EQ(chosen(l), r.back ? 0u : 1u) << r.what;
        while (s_phase) {
            now() += 300;
            pointer_frame();
        }
    }
}

TEST_F(PointerLists, AnActiveListHidesTheTabsUnlessMarked) {
    // The marker hidden: the shop's page tells the current tab, unless the
    // game's cursor is on a list (+0xFC or +0xFD set) or a leaf is focused.
    struct Row {
        const char* what;
        uint8_t fc, fd;
        bool leaf_focused;
        uint32_t pressed;
    } rows[] = {
        {"nothing else active: the page's tab", 0, 0, false, kRight},
        {"+0xFC alone", 1, 0, false, kUp},
        {"+0xFD alone", 0, 1, false, kUp},
        {"a focused leaf", 0, 0, true, kUp},
    };
    wr32(kScreenId, 10);
    wr32(kShopPage, 0);
    int y = 0;
    for (const Row& r : rows) {
        const uint32_t l = list(0, 2, 0, 1, 0, 0, false);
        wr8(l + MenuList::kCursorShown, r.fc);
        wr8(l + MenuList::kHighlight, r.fd);
        frame_clear();
        list_drawn(l, 100, 300);
        leaf(0, 1, r.leaf_focused ? kFocused : kUnfocused, kTextures);
        tabs(2, {0, 128, 256}, -1);
        pointer_target_clear();
        cursor(300, 100 + (y++ % 2));  // on tab 2
        EXPECT_EQ(next_press(1), r.pressed) << r.what;
        while (s_phase) {
            now() += 300;
            pointer_frame();
        }
    }
}

TEST_F(PointerLists, ScrambledListsLeavesAndTabsStayInBounds) {
    // Lists, leaves and tabs of random words (list records anywhere, some
    // outside mapped memory; counts, rows and fonts at random; textures
    // anywhere), frame after frame, with the mouse moving and clicking.
    uint32_t seed = 4242;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const uint32_t wild[] = {0, 0xFFFF, 0x10000, 0x03FFFFF0, 0x04000000, 0x7FFFFFFE, 0x80000000, 0x87FFFFC0,
                             0xFFFFFFFF, kTextures};
    for (int round = 0; round < 200; round++) {
        frame_clear();
        const int nl = static_cast<int>(next() % 9);
        for (int i = 0; i < nl; i++) {
            const uint32_t l = next() % 4 ? list(i, static_cast<int>(next() % 80) - 10, static_cast<int>(next() % 60),
                                                 next() % 4, static_cast<int>(next() % 40), static_cast<int>(next() % 50),
                                                 next() % 2)
                                          : wild[next() % 10];
            if (l >= kLists && l < kLists + 0x2000)
                for (uint32_t k = 0; k < 48; k++) wr8(l + MenuList::kEnabled + k, static_cast<uint8_t>(next() % 2));
            list_drawn(l, static_cast<int>(next() % 700) - 30, static_cast<int>(next() % 500) - 10);
        }
        int e = 0;
        if (next() % 2) {
            leaf(e, static_cast<int>(next() % 2), next() % 2 ? kUnfocused : kFocused, wild[next() % 10]);
            e += 2;
        }
        if (next() % 2) {
            std::vector<int> xs;
            const int n = static_cast<int>(next() % 10);
            for (int k = 0; k < n; k++) xs.push_back(static_cast<int>(next() % 640));
            tabs(e, xs, next() % 2 ? static_cast<int>(next() % 640) : -1);
            e += static_cast<int>(xs.size()) + 1;
            for (int k = 2; k < e; k++) wr32(kBenchElements + 220u * k + MenuElement::kPicture, wild[next() % 10]);
        }
        wr32(kShopPage, next() % 12);
        wr32(kScreenId, 9 + next() % 3);
        if (next() % 3 == 0) set_switch("MK_MOUSE_STEPS", next() % 2 ? "1" : nullptr);
        cursor(static_cast<int>(next() % 640), static_cast<int>(next() % 480));
        if (next() % 3 == 0) click();
        now() += next() % 400;
        front_end::s_polls += next() % 3;
        pointer_frame();
        ASSERT_GE(s_go.mode, 0);
        ASSERT_LE(s_go.mode, 5);
        if (s_go.mode == 5) {
            ASSERT_LT(s_go.index, kPtrTabs);
        }
        if (s_go.mode == 4) {
            ASSERT_TRUE(s_go.index == 0 || s_go.index == 1);
        }
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
