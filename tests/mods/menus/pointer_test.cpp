// The mouse pointer's frame: the groups' selection, the message box, the
// character select and map queries, the mouse mapped through a fake window,
// pad use hiding the pointer, the right click, the wheel, a click held while a press runs, and the film skip over planted records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "gpu/present.h"
#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/keyboard.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/mouse_aim.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "pointer_bench.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "window/overlay_menu.h"
#include "window/window_messages.h"

namespace vavodo_test {
using app::MenuElement;
using front_end::s_inj;
using front_end::s_phase;

namespace VAVODO_TEST_FILE {

// Guest addresses the tests write to set the scene: the screen number, the main menu's state and
// its chosen item. The pointer code reads them again on a later call, so changing the word is
// enough to change the screen.
constexpr uint32_t kScreenId = 0x004AD050, kMmState = 0x004B08C4, kMmItem = 0x004B08C8;
constexpr uint32_t kElements = kBenchElements, kTexts = kBenchTexts;
// Both kDim and kLit have the top bit set, which an element needs to be grouped. In the learnt
// pair kDim is the shared colour, at index 0, and kLit the selected one, at index 1.
constexpr uint32_t kDim = 0xFF28364E, kLit = 0xFF9FD2F0, kOther = 0xFF112233;
BenchCursor& g_cursor = g_bench_cursor;

// Fixture for the pointer's frame. A test plants elements, texts, the screen word and the mouse,
// runs pointer_frame() by hand, then reads the resulting state. The clock moves only where a test
// adds to now(), so press timing is exact.
class Pointer : public PointerBench {
protected:
    // A menu of three entries of one group, the middle one selected (lit).
    static void menu_of_three() {
        element(0, 0x6000, kDim);
        element(1, 0x6000, kLit);
        element(2, 0x6000, kDim);
    }
    // Looks a group up by the caller its elements were drawn from. The answer is the selected
    // item's index; -1 means the group exists with no selection, and -2 that no group has this
    // caller. The tests rely on telling the two apart.
    static int selected_of(uint32_t caller) {
        for (int k = 0; k < s_ptr.ng; k++)
            if (s_ptr.g[k].caller == caller) return s_ptr.g[k].selected;
        return -2;
    }
};

TEST_F(Pointer, GroupsFindTheirSelectedMember) {
    // Nothing known yet: a pair of two colours selects nothing.
    element(0, 0x5000, kDim);
    element(1, 0x5000, kLit);
    pointer_frame();
    EXPECT_EQ(selected_of(0x5000), -1) << "no pair learnt";
    EXPECT_EQ(s_ptr.npairs, 0);
    // A larger group teaches the pair: one unique colour among shared ones.
    frame_clear();
    // Caller 0x6000 has two kDim and one kLit, so the odd one out is item 1 and the pair (kDim,
    // kLit) is learnt. Caller 0x5000 has one of each, which alone is ambiguous; the learnt pair
    // settles it on item 3.
    element(0, 0x6000, kDim);
    element(1, 0x6000, kLit);
    element(2, 0x6000, kDim);
    element(3, 0x5000, kLit);
    element(4, 0x5000, kDim);
    element(5, 0x7000, kOther);  // alone: no selection
    element(6, 0xCF48C, kLit);   // never grouped
    pointer_frame();
    EXPECT_EQ(selected_of(0x6000), 1);
    EXPECT_EQ(selected_of(0x5000), 3) << "taught by the larger group's pair";
    EXPECT_EQ(selected_of(0x7000), -1);
    EXPECT_EQ(selected_of(0xCF48C), -2);
    EXPECT_EQ(s_ptr.sel, 1) << "the largest group's selection";
    ASSERT_EQ(s_ptr.npairs, 1);
    EXPECT_EQ(s_ptr.pairs[0][0], kDim);
    EXPECT_EQ(s_ptr.pairs[0][1], kLit);
    // Two groups ended with a selection, 0x6000 and 0x5000, so two selected items are remembered.
    EXPECT_EQ(s_ptr.nwassel, 2);
    // Two unique colours: nothing.
    frame_clear();
    // Two members share kDim while kLit, kOther and 0xFF445566 appear once each. No single member
    // stands out, so the group gets no selection although kLit is among them.
    element(0, 0x6000, kDim);
    element(1, 0x6000, kLit);
    element(2, 0x6000, kOther);
    element(3, 0x6000, kDim);
    element(4, 0x6000, 0xFF445566);
    pointer_frame();
    EXPECT_EQ(selected_of(0x6000), -1);
}

TEST_F(Pointer, ItemsSkipHiddenBoxesAndTheFullTable) {
    // Each row is drawn as the sole element of a frame, so the group count is 1 if it was accepted
    // and 0 if it was skipped. The row at x 326 shows that the hidden box at 325, 430 is matched
    // by its exact place, not by nearness.
    struct Row {
        const char* what;
        int x, y, w, h;
        uint32_t colour;
        bool grouped;
    } rows[] = {
        {"an entry", 100, 100, 200, 30, kDim, true},
        {"the box at 525, 430", 525, 430, 100, 25, kDim, false},
        {"the box at 325, 430", 325, 430, 100, 25, kDim, false},
        {"the box at 326, 430", 326, 430, 100, 25, kDim, true},
        {"no width", 100, 100, 0, 30, kDim, false},
        {"no height", 100, 100, 20, 0, kDim, false},
        {"a colour without its top bit", 100, 100, 20, 20, 0x7F28364E, false},
    };
    for (const Row& r : rows) {
        frame_clear();
        element(0, 0x5000, r.colour, r.x, r.y, r.w, r.h);
        pointer_frame();
        EXPECT_EQ(s_ptr.ng, r.grouped ? 1 : 0) << r.what;
    }
    // The walk ends at 256 items; an element seen twice keeps one record.
    frame_clear();
    // The draw records are double buffered. The tests fill the buffer that s_cur does not name,
    // because that is the one the pointer's walk reads.
    const int b = front_end::s_cur ^ 1;
    for (int i = 0; i < 256; i++) {
        // Elements are 220 bytes apart. With i % 200, the 256 records name 200 different elements
        // and the last 56 repeat the first ones, so 200 items must remain.
        front_end::s_el[b][i] = kElements + 220u * static_cast<uint32_t>(i % 200);
        front_end::s_ret[b][i] = 0x5000;
    }
    front_end::s_nel[b] = 256;
    pointer_list_items();
    EXPECT_EQ(s_ptr.nit, 200);
}

TEST_F(Pointer, MessageBoxFromATextOrAnItem) {
    const uint32_t text = kTexts;
    const char16_t words[] = u"Press A to continue";
    // The count from sizeof takes in the closing zero, so the string is terminated in guest memory
    // too.
    for (uint32_t i = 0; i < sizeof words / 2; i++) wr16(text + 2 * i, static_cast<uint16_t>(words[i]));
    const int b = front_end::s_cur ^ 1;
    front_end::s_tx[b][0].text = text;
    front_end::s_ntx[b] = 1;
    pointer_frame();
    EXPECT_EQ(s_msg_up, 1) << "a text record";
    // With the text record gone the next frame drops the flag: it is worked out anew per frame,
    // not latched.
    front_end::s_ntx[b] = 0;
    pointer_frame();
    EXPECT_EQ(s_msg_up, 0);
    const uint32_t e = element(0, 0x5000, kDim);
    wr32(e + MenuElement::kText, text);
    pointer_frame();
    EXPECT_EQ(s_msg_up, 1) << "an item";
    // Addresses the search cannot use must give a plain 0.
    EXPECT_EQ(utf16_has(0xFFFF), 0);
    EXPECT_EQ(utf16_has(0x87FFFE00), 0);
    // Beyond the first 200 characters: not seen.
    for (uint32_t i = 0; i < 200; i++) wr16(text + 2 * i, 'x');
    const char16_t wanted[] = u" to continue";
    // The phrase goes in at byte 400, which is character index 200. Read from text it starts at
    // the 201st character and is missed; read from text + 2 it starts at the 200th and is found.
    // The x's before it also overwrite the earlier message and its closing zero.
    for (uint32_t i = 0; i < sizeof wanted / 2; i++) wr16(text + 400 + 2 * i, static_cast<uint16_t>(wanted[i]));
    EXPECT_EQ(utf16_has(text), 0) << "starting at the 201st character";
    EXPECT_EQ(utf16_has(text + 2), 1) << "starting at the 200th";
}

// Both places share screen 1 and are told apart by the caller of a listed element: 0x76F37 for the
// character select, 0x76F17 for the map. The queries look at the item list, so
// pointer_list_items() has to run first.
TEST_F(Pointer, CharacterSelectAndMapQueries) {
    wr32(kScreenId, 1);
    element(0, 0x76F37, kDim);
    pointer_list_items();
    EXPECT_EQ(charsel_here(), 1);
    EXPECT_EQ(mk_rmb_charsel(), 1);
    EXPECT_EQ(map_here(), 0);
    frame_clear();
    element(0, 0x76F17, kDim);
    pointer_list_items();
    EXPECT_EQ(map_here(), 1);
    EXPECT_EQ(charsel_here(), 0);
    // The item list is left as it was; the changed screen word alone turns the answer to 0.
    wr32(kScreenId, 4);
    EXPECT_EQ(map_here(), 0) << "only on screen 1";
}

TEST_F(Pointer, TheMouseMappedAndPadUseHidingIt) {
    element(0, 0x5000, kDim);
    cursor(160, 120);
    pointer_frame();
    // A cursor position names a pixel and the pointer takes its centre, hence 160 becomes 160.5.
    // Other tests here depend on the same half unit.
    EXPECT_NEAR(s_gx, 160.5f, 0.01f);
    EXPECT_NEAR(s_gy, 120.5f, 0.01f);
    EXPECT_EQ(s_draw.load(), 1);
    EXPECT_EQ(xbox_fb_hide_cursor, 1);
    EXPECT_EQ(xbox_mouse_buttons_taken, 6u);
    s_pad_used = 1;
    pointer_frame();
    // Note the sense of s_shown: it is 1 here while nothing is drawn, and 0 once the click brings
    // the pointer back. The frame also consumes s_pad_used, so one pad use hides the pointer once.
    EXPECT_EQ(s_shown, 1);
    EXPECT_EQ(s_draw.load(), 0) << "hidden after pad use";
    EXPECT_EQ(s_pad_used, 0);
    click(1);
    pointer_frame();
    EXPECT_EQ(s_shown, 0) << "a click shows it";
    EXPECT_EQ(s_inj, 0x20000u) << "and acts on the same frame";
    g_cursor.inside = false;
    pointer_frame();
    EXPECT_EQ(s_draw.load(), 0) << "outside the window";
}

// The same right click is tried twice on screen 1 with the same binding. Without a character
// select it presses the bound action; with a 0x76F37 element listed it presses B instead.
TEST_F(Pointer, RightClickPressesTheBoundActionOnTheMapElseB) {
    cursor(300, 300);
    xbox_BindAssignKey(5, 2);  // white on the right button
    wr32(kScreenId, 1);
    LogLines log;
    set_switch("MK_MOUSELOG", "1");
    pointer_frame();
    click(1);
    pointer_frame();
    EXPECT_EQ(s_inj, 0x200000u) << "the bound action";
    EXPECT_TRUE(log.has("[MOUSE] right button: action 5\n"));
    // Lets the first press run through its hold and its release. The second click needs an idle
    // phase 0, or it would wait behind the first press and the check after it would see the wrong
    // buttons.
    now() += 300;
    for (int i = 0; i < 3; i++) pointer_frame();
    now() += 300;
    for (int i = 0; i < 3; i++) pointer_frame();
    ASSERT_EQ(s_phase, 0);
    element(0, 0x76F37, kDim);  // the character select on the map screen
    click(1);
    pointer_frame();
    EXPECT_EQ(s_inj, 0x20000u) << "B on the character select";
}

// A click that arrives while another press is held must be neither lost nor mixed in: the held
// buttons stay 0x10, then go to 0 for the release, and only after that does the right click's
// 0x20000 appear.
TEST_F(Pointer, AClickDuringAPressIsTakenAfterItsRelease) {
    cursor(300, 300);
    pointer_frame();
    press(0x10);
    click(1);
    pointer_frame();
    EXPECT_EQ(s_inj, 0x10u) << "the press still held";
    now() += 100;
    // The test moves the poll count along with the clock, so the held press has been both long
    // enough and seen by the game's pad reads before its release is expected.
    front_end::s_polls += 2;
    pointer_frame();
    EXPECT_EQ(s_phase, 2) << "released";
    EXPECT_EQ(s_inj, 0u);
    now() += 100;
    front_end::s_polls += 2;
    // Several frames are run because the release has to end before the pending click can start its
    // own press.
    for (int i = 0; i < 3; i++) pointer_frame();
    EXPECT_EQ(s_inj, 0x20000u) << "the pending right click";
}

TEST_F(Pointer, WheelStepsPressUpAndDown) {
    menu_of_three();
    cursor(300, 300);
    pointer_frame();
    // The presses started over 12 frames, 300 ms apart.
    const auto presses = [&] {
        std::vector<uint32_t> seen;
        for (int i = 0; i < 12; i++) {
            // A new press is recognised by the serial, not by the button value: three steps up
            // give the same value 1 three times and would otherwise look like one long press.
            const uint32_t serial = front_end::s_inj_serial;
            pointer_frame();
            if (front_end::s_inj_serial != serial && s_inj) seen.push_back(s_inj);
            now() += 300;
        }
        return seen;
    };
    xbox_fb_wheel.fetch_add(6);
    EXPECT_EQ(presses(), (std::vector<uint32_t>{1, 1, 1})) << "six steps kept as three";
    // One step down must give exactly one press. This shows that the three steps dropped from the
    // six before it were discarded and not kept for later.
    xbox_fb_wheel.fetch_sub(1);
    EXPECT_EQ(presses(), (std::vector<uint32_t>{2}));
    xbox_fb_wheel.fetch_sub(5);
    EXPECT_EQ(presses(), (std::vector<uint32_t>{2, 2, 2})) << "down, kept as three";
    frame_clear();
    xbox_fb_wheel.fetch_add(1);
    EXPECT_TRUE(presses().empty()) << "no selection, no list";
}

TEST_F(Pointer, OnlineEntryHoverAndClick) {
    // The main menu draws its entries (the game's element draw and swoosh faked).
    FakeFn draw(0x000C8940, 0), swoosh(0x000CB590, 12);
    // Plants the four main menu items, 220 bytes apart and 26 rows apart (y 222, 248, 274, 300),
    // because the Online entry's element is made while the menu is drawn.
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t item = 0x00432E08 + 220 * k;
        wr32(item + MenuElement::kX, 40);
        wr32(item + MenuElement::kY, 222 + 26 * k);
        wr32(item + MenuElement::kW, 200);
        wr8(item + MenuElement::kOn, 1);
    }
    set_switch("MK_ONLINE", "1");
    wr32(kScreenId, 4);
    wr32(kMmState, 0);
    wr32(kMmItem, 0);
    mk_mm_draw(0x004B08B4);
    // The element's place is read back from guest memory instead of being written down here, so
    // the hover rows below stay relative to wherever the menu put the entry.
    const uint32_t e = mm_on_el();
    ASSERT_NE(e, 0u);
    const int32_t x = static_cast<int32_t>(rd32(e + MenuElement::kX)), w = static_cast<int32_t>(rd32(e + MenuElement::kW));
    const int32_t y = static_cast<int32_t>(rd32(e + MenuElement::kY));
    const int32_t cx = x + w / 2;
    // Pairs of neighbouring pixels close in on the edges of the hover box. With the half unit
    // added, -81.5 is in and -82.5 out on the left, 79.5 in and 80.5 out on the right, and -5.5 in
    // and -6.5 out at the top.
    struct Row {
        int dx, dy;
        bool over;
    } rows[] = {{-82, 5, true}, {-83, 5, false}, {79, 5, true}, {80, 5, false}, {0, -6, true}, {0, -7, false}};
    for (const Row& r : rows) {
        // Clearing the selection and the sounds makes each row start from "not over", so a hit
        // must both select the entry and play exactly one move sound.
        s_on_sel = 0;
        cursor(cx + r.dx, y + r.dy);  // the cursor's centre is half a unit further
        sounds_->clear();
        pointer_frame();
        EXPECT_EQ(s_on_sel, r.over ? 1 : 0) << r.dx << "," << r.dy;
        EXPECT_EQ(sounds_->moves(), r.over ? 1 : 0) << r.dx << "," << r.dy;
    }
    cursor(cx, y + 5);
    pointer_frame();
    ASSERT_EQ(s_on_sel, 1);
    click();
    LogLines log;
    pointer_frame();
    EXPECT_EQ(s_on_sel, 0);
    EXPECT_EQ(s_on_pass, 8);
    EXPECT_EQ(rd32(kMmItem), 2u);
    EXPECT_EQ(mk_net_screen_req, 1);
    EXPECT_TRUE(log.has("[MENU] Online clicked: its menu\n"));
    // The entry's words at the ends of their range: its box is off the
    // screen, worked out and logged without overflow.
    set_switch("MK_ONLINE_LOG", "1");
    // The click has just changed the menu, so its state word is put back to 0 as in the hover
    // rows.
    wr32(kMmState, 0);
    // The hover box reaches a few units above the entry's top, so with INT32_MIN + 1 a 32-bit
    // subtraction would wrap, and with INT32_MAX - 1 an addition would. The width of INT32_MAX
    // does the same to the horizontal sums.
    for (const int32_t top : {INT32_MAX - 1, INT32_MIN + 1}) {
        wr32(e + MenuElement::kY, static_cast<uint32_t>(top));
        wr32(e + MenuElement::kW, static_cast<uint32_t>(INT32_MAX));
        s_on_sel = 0;
        LogLines far;
        cursor(300, top > 0 ? 400 : 10);
        pointer_frame();
        cursor(301, top > 0 ? 401 : 11);
        pointer_frame();
        EXPECT_EQ(s_on_sel, 0) << top;
        EXPECT_TRUE(far.has(": off\n")) << far.text();
    }
}

TEST_F(Pointer, ModesByScreen) {
    // The order of the rows matters. Screen 8 comes after the rows for screen 6, because the
    // pointer is drawn on screen 8 until the play screen has been seen.
    struct Row {
        uint32_t screen;
        bool menu;  // a selection drawn
        bool drawn;
    } rows[] = {{5, false, true}, {4, false, true}, {6, false, false}, {6, true, true}, {8, true, false}};
    cursor(200, 200);
    for (const Row& r : rows) {
        frame_clear();
        if (r.menu) menu_of_three();
        wr32(kScreenId, r.screen);
        pointer_frame();
        pointer_frame();
        EXPECT_EQ(s_draw.load(), r.drawn ? 1 : 0) << r.screen << (r.menu ? " with a menu" : "");
    }
    // Setting 17 Off: not drawn; a press is played to its end, never left held.
    xbox_GfxSetIndex(17, 1);
    wr32(kScreenId, 5);
    // With the setting Off the press already started must still reach its release. Eight frames
    // 300 ms apart are ample for that, and the phase must end at 0.
    press(0x10);
    for (int i = 0; i < 8; i++) {
        now() += 300;
        pointer_frame();
    }
    EXPECT_EQ(s_draw.load(), 0);
    EXPECT_EQ(s_phase, 0);
    EXPECT_EQ(s_inj, 0u);
}

TEST_F(Pointer, TheSettingsOverlayTakesTheMouseAndCancelsThePress) {
    cursor(200, 200);
    pointer_frame();
    ASSERT_EQ(s_draw.load(), 1);
    xbox_GfxMenuSetAvailable(1);
    xbox_GfxMenuToggle();
    ASSERT_TRUE(xbox_GfxMenuIsOpen()) << "the overlay menu opens";
    // Sets up everything the overlay has to drop at once: a held press, a movement in progress and
    // a fresh click. Unlike the Off setting, the press is not played to its end.
    press(0x10000);
    s_go.mode = 1;
    click();
    pointer_frame();
    EXPECT_EQ(s_inj, 0u) << "nothing held";
    EXPECT_EQ(s_phase, 0);
    EXPECT_EQ(s_go.mode, 0);
    EXPECT_EQ(s_draw.load(), 0);
    EXPECT_EQ(xbox_mouse_buttons_taken, 0u);
    EXPECT_EQ(xbox_fb_hide_cursor, -1);
    xbox_GfxMenuToggle();
    ASSERT_FALSE(xbox_GfxMenuIsOpen());
    // The first frame after closing must not act on the click made while the overlay was open.
    pointer_frame();
    EXPECT_EQ(s_inj, 0u) << "the click counted as seen while the overlay was open";
}

TEST_F(Pointer, CapturedAtSensitivityTwoAndClampedToThePicture) {
    xbox_GfxSetIndex(18, 4);
    cursor(100, 100);
    pointer_frame();
    EXPECT_NEAR(s_gx, 100.5f, 0.01f) << "capture starts where the mouse is";
    // While captured, the cursor is sent back to the centre and motion is measured from there, so
    // the steps below are added to the bench cursor's new place and not to 100.
    EXPECT_EQ(g_cursor.x, 420) << "the cursor sent to the centre";
    g_cursor.x += 10;
    g_cursor.y -= 4;
    pointer_frame();
    // 10 pixels right at sensitivity 2 is 20 units, 100.5 to 120.5; 4 pixels up is 8 units, 100.5
    // to 92.5.
    EXPECT_NEAR(s_gx, 120.5f, 0.01f) << "twice the motion";
    EXPECT_NEAR(s_gy, 92.5f, 0.01f);
    g_cursor.x += 1000;
    g_cursor.y -= 1000;
    pointer_frame();
    EXPECT_NEAR(s_gx, 639.0f, 0.01f) << "kept inside the picture";
    EXPECT_NEAR(s_gy, 0.0f, 0.01f);
    // Normal: the cursor as it is, the capture let go.
    xbox_GfxSetIndex(18, 2);
    cursor(33, 44);
    pointer_frame();
    EXPECT_NEAR(s_gx, 33.5f, 0.01f);
    EXPECT_NEAR(s_gy, 44.5f, 0.01f);
}

TEST_F(Pointer, ScrambledFramesStayWithinTheirTables) {
    // Elements, texts and lists of random words (addresses anywhere, some
    // outside mapped memory), frame after frame, with the mouse moving and
    // clicking: the tables stay within their bounds and nothing is read
    // outside mapped memory.
    uint32_t seed = 12345;
    // A fixed seed and unsigned arithmetic that wraps give the same sequence on each run of a
    // build, so a failing round can be repeated.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const uint32_t wild[] = {0, 0xFFFF, 0x10000, 0x03FFFFF0, 0x04000000, 0x7FFFFFFE, 0x80000000, 0x87FFFDFE, 0xFFFFFFFF};
    cursor(300, 200);
    for (int round = 0; round < 60; round++) {
        frame_clear();
        const int n = static_cast<int>(next() % 300);
        for (int i = 0; i < n && i < front_end::kCapElements; i++) {
            // Slots are reused through i % 200, so later draws overwrite earlier ones and some
            // records share an element. Widths run from -50 to 349 and heights from 0 to 59, so
            // empty and negative boxes are covered.
            const uint32_t e = element(i % 200, next() % 4 ? 0x5000 + (next() % 20) : 0x76F17,
                                       next() % 3 ? kDim : (next() | 0x80000000u), static_cast<int>(next() % 700),
                                       static_cast<int>(next() % 500), static_cast<int>(next() % 400) - 50,
                                       static_cast<int>(next() % 60), next() % 3);
            wr32(e + MenuElement::kText, next() % 2 ? wild[next() % 9] : kTexts + (next() % 4096));
            // About one record in eight points at a wild address instead of an element, so the
            // walk has to check an address before reading through it.
            if (next() % 8 == 0) front_end::s_el[front_end::s_cur ^ 1][i] = wild[next() % 9];
        }
        const int b = front_end::s_cur ^ 1;
        front_end::s_ntx[b] = static_cast<int>(next() % front_end::kCapTexts);
        for (int i = 0; i < front_end::s_ntx[b]; i++) front_end::s_tx[b][i].text = wild[next() % 9];
        wr32(kScreenId, next() % 12);
        cursor(static_cast<int>(next() % 640), static_cast<int>(next() % 480));
        if (next() % 3 == 0) click(static_cast<int>(next() % 2));
        if (next() % 5 == 0) xbox_fb_wheel.fetch_add(static_cast<int>(next() % 9) - 4);
        now() += next() % 400;
        pointer_frame();
        // A table may be exactly full but never over. ASSERT stops at the first overrun, before
        // later rounds run on damaged state.
        ASSERT_LE(s_ptr.nit, kPtrItems);
        ASSERT_LE(s_ptr.ng, kPtrGroups);
        ASSERT_LE(s_ptr.npairs, kPtrPairs);
        ASSERT_LE(s_ptr.nwassel, kPtrWasSel);
        for (int k = 0; k < s_ptr.ng; k++) ASSERT_LE(s_ptr.g[k].count, kPtrMembers);
    }
}

TEST_F(Pointer, PicturesFlipByTheClicksSide) {
    wr32(kScreenId, 1);
    // The split is at the middle of the 640-wide picture: pixel 319 is seen as 319.5 and flips
    // left, pixel 320 as 320.5 and flips right.
    struct Row {
        int x;
        uint32_t pressed;
        const char* line;
    } rows[] = {{319, 0x04, "[MOUSE] pictures: left\n"}, {320, 0x08, "[MOUSE] pictures: right\n"}};
    for (const Row& r : rows) {
        cursor(r.x, 240);
        pointer_frame();
        click();
        LogLines log;
        pointer_frame();
        EXPECT_EQ(s_inj, r.pressed) << r.x;
        EXPECT_TRUE(log.has(r.line)) << r.x;
        for (int i = 0; i < 6; i++) {
            now() += 300;
            pointer_frame();
        }
        ASSERT_EQ(s_phase, 0);
    }
    // On the level map the flip is not the rule.
    element(0, 0x76F17, kDim);
    click();
    pointer_frame();
    EXPECT_EQ(s_inj, 0u);
}

TEST_F(Pointer, SelectionLogOnTheMainMenu) {
    set_switch("MK_MMSEL", "1");
    wr32(kScreenId, 4);
    element(0, 0x6000, kDim, 10, 20, 30, 40);
    const uint32_t lit = element(1, 0x6000, kLit, 50, 60, 70, 80);
    element(2, 0x6000, kDim);
    {
        LogLines log;
        pointer_frame();
        char want[64];
        std::snprintf(want, sizeof want, "[MMSEL] screen 4 sel %08X at 50,60 (70 x 80)", lit);
        EXPECT_TRUE(log.has(want)) << log.text();
    }
    // The same scene is run again with a fresh log: the line is written when the selection
    // changes, not once per frame.
    LogLines quiet;
    pointer_frame();
    EXPECT_EQ(quiet.text().find("[MMSEL]"), std::string::npos) << "nothing changed";
}

TEST_F(Pointer, InactiveUntilPlayIsSeenTheArrowStillShows) {
    wr32(kScreenId, 8);
    cursor(100, 200);
    pointer_frame();
    EXPECT_EQ(s_draw.load(), 1) << "the arrow at the absolute place";
    EXPECT_NEAR(s_draw_x.load(), 100.5f, 0.01f);
    EXPECT_NEAR(s_draw_y.load(), 200.5f, 0.01f);
    EXPECT_EQ(s_draw_k.load(), 1.0f);
    EXPECT_EQ(xbox_mouse_buttons_taken, 6u);
    // One frame on screen 6 is enough to mark play as seen. The mark lasts, so screen 8, which
    // showed the arrow a moment ago, no longer does.
    wr32(kScreenId, 6);
    pointer_frame();
    EXPECT_EQ(s_draw.load(), 0) << "play without a menu";
    EXPECT_EQ(xbox_mouse_buttons_taken, 0u);
    wr32(kScreenId, 8);
    pointer_frame();
    EXPECT_EQ(s_draw.load(), 0) << "once play was seen";
}

TEST_F(Pointer, FilmSkipOnAPlantedRecord) {
    {
        LogLines log;
        film_skip();
        EXPECT_TRUE(log.has("[MOUSE] a click on a film: its movie not found\n"));
    }
    // A near miss first (rate 9), then the film's record.
    const uint32_t miss = 0x00400000, film = 0x00400100;
    // The two records differ only in their last two words, whose quotient is the rate: 90 / 10 = 9
    // is refused, 30000 / 1000 = 30 is taken.
    const uint32_t near[7] = {640, 480, 300, 10, 0, 90, 10};
    const uint32_t real[7] = {640, 480, 300, 10, 0, 30000, 1000};
    for (uint32_t k = 0; k < 7; k++) {
        wr32(miss + 4 * k, near[k]);
        wr32(film + 4 * k, real[k]);
    }
    LogLines log;
    film_skip();
    // The skip sets the current frame, the fourth word, to the last one: 300 - 1 = 299. The near
    // miss must keep its 10, since a wrong match would write into unrelated guest memory.
    EXPECT_EQ(rd32(film + 12), 299u);
    EXPECT_EQ(rd32(miss + 12), 10u);
    EXPECT_TRUE(log.has("[MOUSE] film skipped by a click (frame 10 of 300)\n"));
}

TEST_F(Pointer, PlayWithoutMenuLeavesTheMouseAlone) {
    wr32(kScreenId, 6);
    cursor(300, 300);
    click();
    pointer_frame();
    EXPECT_EQ(s_draw.load(), 0);
    EXPECT_EQ(xbox_mouse_buttons_taken, 0u);
    EXPECT_EQ(s_inj, 0u);
    EXPECT_EQ(mk_steer_active, 0);
}

// A 16:9 window: captured motion moves the pointer by the picture's share of
// the window, and the pointer stays on the part of the picture one sees (the
// whole picture when pillar-boxed, the middle rows when it is cropped).
TEST_F(Pointer, CapturedInAWideWindowStaysOnTheVisiblePicture) {
    // The map holds the picture's left, top, width and height as fractions of the window. At width
    // 0.75 the picture covers 480 of 640 pixels, so 10 pixels at sensitivity 2 move 26.67 units.
    // At top -1/6 and height 4/3, an eighth of the picture is cut at either end: 60 of 480 rows,
    // leaving 60 to 420.
    struct Row {
        float map[5];
        float lo_y, hi_y;  // the visible rows of the picture
        float step_x;      // the pointer's motion for 10 pixels of the mouse at sensitivity 2
    } rows[] = {
        {{0.125f, 0.0f, 0.75f, 1.0f, 1.0f}, 0.0f, 479.0f, 2 * 10 * 640.0f / (640 * 0.75f)},
        {{0.0f, -1.0f / 6, 1.0f, 4.0f / 3, 1.0f}, 60.0f, 420.0f, 2 * 10.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.map[0]);
        // Ends the capture of the row before, so that the next one starts at the cursor with the
        // new map in force.
        xbox_FramebufferMouseRelease();
        xbox_GfxSetIndex(18, 2);
        pointer_frame();  // Normal: the capture let go
        gpu_present_map_set_for_tests(r.map);
        xbox_GfxSetIndex(18, 4);
        cursor(320, 240);
        pointer_frame();
        const float x0 = s_gx;
        g_cursor.x += 10;
        pointer_frame();
        EXPECT_NEAR(s_gx - x0, r.step_x, 0.01f);
        // Far more than the picture's size, so the pointer must stop at the left and top limits.
        // The 9000 afterwards drives it from there to the opposite ones.
        g_cursor.x -= 5000;
        g_cursor.y -= 5000;
        pointer_frame();
        EXPECT_NEAR(s_gx, 0.0f, 0.01f);
        EXPECT_NEAR(s_gy, r.lo_y, 0.01f) << "no further than the top row one sees";
        g_cursor.x += 9000;
        g_cursor.y += 9000;
        pointer_frame();
        EXPECT_NEAR(s_gx, 639.0f, 0.01f);
        EXPECT_NEAR(s_gy, r.hi_y, 0.01f) << "no further than the bottom row one sees";
    }
}

// While a movie plays: the pointer works a menu drawn over it (not a bare
// movie, never the play screen's), and on screen 8 before the title a click
// skips the film.
TEST_F(Pointer, ModesDuringAMovie) {
    // Sets the movie handle for a scope and clears it on leaving, also when an ASSERT returns
    // early, so no movie is left playing for the next row or test.
    struct MovieOn {
        MovieOn() { g_movie_handle = 0x99; }
        ~MovieOn() { g_movie_handle = 0; }
    };
    struct Row {
        uint32_t screen;
        bool movie, menu, active;
    } rows[] = {
        {5, false, false, true}, {5, true, false, false}, {5, true, true, true},
        {6, true, true, false},  {6, false, true, true},  {8, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "screen " << r.screen << (r.movie ? ", movie" : "")
                                        << (r.menu ? ", a menu" : ""));
        std::unique_ptr<MovieOn> movie;
        if (r.movie) movie = std::make_unique<MovieOn>();
        ASSERT_EQ(xbox_MoviePlaying() != 0, r.movie);
        frame_clear();
        if (r.menu) menu_of_three();
        wr32(kScreenId, r.screen);
        // A value the mapping cannot give for a mouse inside the window: if it is still there
        // after the frame, the pointer was not worked at all.
        s_gx = -7;
        cursor(200, 100);
        pointer_frame();
        if (r.active)
            EXPECT_NEAR(s_gx, 200.5f, 0.01f);
        else
            EXPECT_EQ(s_gx, -7.0f) << "the pointer left where it was";
    }
    // The rows above visited screen 6, which would keep the film skip on screen 8 from being
    // tried. The reset brings back the state before the title.
    pointer_reset_for_tests();  // the play screen not seen yet
    MovieOn movie;
    frame_clear();
    wr32(kScreenId, 8);
    {
        LogLines log;
        click();
        pointer_frame();
        EXPECT_TRUE(log.has("[MOUSE] a click on a film: its movie not found\n")) << "before the title: the film skipped";
    }
    // One frame on the main menu counts as having reached the title, so the same click on the same
    // screen 8 with the movie still playing must now be ignored.
    wr32(kScreenId, 4);
    pointer_frame();
    wr32(kScreenId, 8);
    LogLines log;
    click();
    pointer_frame();
    EXPECT_FALSE(log.has("[MOUSE] a click on a film: its movie not found\n")) << "after the title: no skip";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
