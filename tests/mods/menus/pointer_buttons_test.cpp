// The pointer on the game's button menus, rows and sliders, through the
// pointer's whole frame over a fake window and input host: the targets of a
// row and of a column, the d-pad walk with its waits and give-up, the A
// press, values with their marker and the "<" / ">" arrows, a slider dragged
// with the button held, the main menu's and Load Game's direct jumps, and
// the fixed click areas (gallery, versus and co-op pauses, the difficulty
// row with the Impossible word).
#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "brightness_slider.h"
#include "front_end_test.h"
#include "gpu/present.h"
#include "input/gfx_settings.h"
#include "input/input_test_support.h"
#include "input/keyboard.h"
#include "menu_sounds.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menus_tick.h"
#include "mods/menus/option_input.h"
#include "mods/menus/option_pages.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_buttons.h"
#include "mods/versus/vs_state.h"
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

constexpr uint32_t kScreenId = 0x004AD050, kMmNext = 0x004B08B8, kMmState = 0x004B08C4, kMmItem = 0x004B08C8,
                   kMmDifficulty = 0x004B08CC;
constexpr uint32_t kLoadRows = 0x004B06D0, kLoadChosen = 0x004B06C0;
constexpr uint32_t kTexts = 0x00330000;
constexpr uint32_t kDim = 0xFF28364E, kLit = 0xFF9FD2F0;
constexpr uint32_t kUp = 0x01, kDown = 0x02, kLeft = 0x04, kRight = 0x08, kA = 0x10000;
constexpr uint32_t kCaller = 0x5000;

class PointerButtons : public PointerBench {
protected:
    void SetUp() override {
        PointerBench::SetUp();
        saved_host_ = g_input_host;
        input_test::install(host_);
        host_.window = host_.front = 0x1000;
        wr32(kScreenId, 2);
        swoosh_ = std::make_unique<FakeFn>(0x000CB590, 12);
        swoosh_->args(3);
        cursor(320, 470);
        frame();  // the first frame: the pointer placed
    }
    void TearDown() override {
        swoosh_.reset();
        g_input_host = saved_host_;
        PointerBench::TearDown();
    }
    void hold(bool down) { host_.async[1] = down ? 1 : 0; }
public:
    // Element i of the last completed frame.
    static uint32_t element(int i, int x, int y, int w, int h, uint32_t colour = kDim, bool text = true,
                            uint32_t caller = kCaller) {
        const uint32_t e = kBenchElements + 220u * static_cast<uint32_t>(i);
        for (uint32_t k = 0; k < 220; k += 4) wr32(e + k, 0);
        wr32(e + MenuElement::kColour, colour);
        wr32(e + MenuElement::kX, static_cast<uint32_t>(x));
        wr32(e + MenuElement::kY, static_cast<uint32_t>(y));
        wr32(e + MenuElement::kW, static_cast<uint32_t>(w));
        wr32(e + MenuElement::kH, static_cast<uint32_t>(h));
        wr8(e + MenuElement::kOn, 1);
        wr32(e + 0x30, text ? 1 : 0);
        const int b = front_end::s_cur ^ 1;
        front_end::s_el[b][front_end::s_nel[b]] = e;
        front_end::s_ret[b][front_end::s_nel[b]] = caller;
        front_end::s_nel[b]++;
        return e;
    }

protected:
    // A text of one line for element e.
    static void text_of(uint32_t e, const char16_t* text, int slot) {
        const uint32_t at = kTexts + 0x100u * static_cast<uint32_t>(slot);
        uint32_t i = 0;
        for (; text[i]; i++) wr16(at + 2 * i, static_cast<uint16_t>(text[i]));
        wr16(at + 2 * i, 0);
        wr32(e + MenuElement::kText, at);
    }
    static void recolour(uint32_t e, uint32_t colour) { wr32(e + MenuElement::kColour, colour); }
    static void move_x(uint32_t e, int x) { wr32(e + MenuElement::kX, static_cast<uint32_t>(x)); }
    static void frame() { pointer_frame(); }
    // One frame, then frames of 40 ms and two polls each while a press
    // runs: the first press started (0 none). Every press started is kept in
    // presses_ and shown to react_ (the game answering it) as it starts.
    uint32_t step() {
        presses_.clear();
        uint32_t serial = front_end::s_inj_serial;
        frame();
        for (int n = 0; n < 400; n++) {
            if (front_end::s_inj_serial != serial) {
                serial = front_end::s_inj_serial;
                if (s_inj && s_phase == 1) {
                    presses_.push_back(s_inj);
                    if (react_) react_(s_inj);
                }
            }
            if (!s_phase) break;
            front_end::s_polls += 2;
            now() += 40;
            frame();
        }
        return presses_.empty() ? 0 : presses_[0];
    }
    std::function<void(uint32_t)> react_;
    std::vector<uint32_t> presses_;
    std::unique_ptr<FakeFn> swoosh_;
    input_host_services saved_host_{};
    input_test::fake_host host_;
};

// A column of entries at x 100, y 100 + 40 k (200 x 30), entry `sel`
// highlighted; each entry's label stands beside it at x 350.
struct Column {
    std::vector<uint32_t> entries, labels;
    void select(int k) const {
        for (size_t i = 0; i < entries.size(); i++)
            wr32(entries[i] + MenuElement::kColour, static_cast<int>(i) == k ? kLit : kDim);
    }
};
Column column(int n, int sel, bool labels) {
    Column c;
    for (int k = 0; k < n; k++) c.entries.push_back(PointerButtons::element(k, 100, 100 + 40 * k, 200, 30));
    if (labels)
        for (int k = 0; k < n; k++)
            c.labels.push_back(PointerButtons::element(n + k, 350, 100 + 40 * k, 100, 30));
    c.select(sel);
    return c;
}
int item_of(uint32_t e) {
    for (int i = 0; i < s_ptr.nit; i++)
        if (s_ptr.it[i].element == e) return i;
    return -1;
}

TEST_F(PointerButtons, EntriesOfOneRowAreAllTargets) {
    const uint32_t e0 = element(0, 100, 200, 100, 30, kLit), e1 = element(1, 250, 200, 100, 30),
                   e2 = element(2, 400, 200, 100, 30);
    frame();
    ASSERT_EQ(s_ptr.sel, item_of(e0));
    struct Case {
        float x, y;
        uint32_t e;  // 0: none
        int exact;
    } cases[] = {
        {150, 210, e0, 0}, {260, 200, e1, 0}, {499, 229, e2, 0}, {500, 210, e0, 1}, {220, 210, e0, 1},
        {50, 210, 0, 0},   {260, 240, 0, 0},
    };
    for (const Case& c : cases) {
        s_gx = s_px_frame = c.x;
        s_gy = c.y;
        int exact = -1;
        const int t = target_at(c.x, c.y, &exact);
        EXPECT_EQ(t, c.e ? item_of(c.e) : -1) << c.x << "," << c.y;
        EXPECT_EQ(exact, c.exact) << c.x << "," << c.y;
    }
    // A click on the third walks right, then presses A once reached.
    cursor(450, 210);
    click();
    {
        LogLines log;
        EXPECT_EQ(step(), kRight);
        EXPECT_TRUE(log.has("[MOUSE] list: 00310000 -> 003101B8, right\n")) << log.text();
    }
    recolour(e0, kDim);
    recolour(e1, kLit);
    EXPECT_EQ(step(), kRight);
    recolour(e1, kDim);
    recolour(e2, kLit);
    LogLines log;
    EXPECT_EQ(step(), kA);
    EXPECT_TRUE(log.has("[MOUSE] A on 003101B8\n")) << log.text();
    EXPECT_EQ(s_go.mode, 0);
    EXPECT_EQ(step(), 0u) << "nothing more";
}

TEST_F(PointerButtons, InAColumnOnlyTheSelectedColumnCounts) {
    const Column c = column(4, 1, true);
    frame();
    struct Case {
        float x, y;
        int entry;  // -1 none
        int exact;
    } cases[] = {
        {150, 110, 0, 0},  // an entry
        {299, 229, 3, 0},  // the last one's corner
        {400, 110, 0, 1},  // its label: the row's entry, by the line
        {400, 134, 0, 1},  // 19 below the first one's centre 115
        {400, 135, -1, 0},  // 20 from it and from the second's centre 155
        {400, 136, 1, 1},
        {400, 174, 1, 1},  // 19 below the second's centre
        {400, 175, -1, 0},  // 20 from the second's and the third's centres
        {400, 254, 3, 1},  // 19 below the last one's centre 235
        {400, 255, -1, 0},
        {90, 110, -1, 0},  // left of the column
    };
    for (const Case& k : cases) {
        s_gx = s_px_frame = k.x;
        s_gy = k.y;
        int exact = -1;
        const int t = target_at(k.x, k.y, &exact);
        EXPECT_EQ(t, k.entry < 0 ? -1 : item_of(c.entries[static_cast<size_t>(k.entry)])) << k.x << "," << k.y;
        EXPECT_EQ(exact, k.exact) << k.x << "," << k.y;
    }
    // A label once selected counts as a target of its own.
    c.select(-1);
    recolour(c.labels[2], kLit);
    frame();
    c.select(1);
    recolour(c.labels[2], kDim);
    frame();
    s_gx = s_px_frame = 400;
    s_gy = 190;
    ASSERT_EQ(s_ptr.sel, item_of(c.entries[1]));
    ASSERT_EQ(s_ptr.nwassel, 2);
    int exact = -1;
    EXPECT_EQ(target_at(400, 190, &exact), item_of(c.labels[2]));
    EXPECT_EQ(exact, 0);
}

TEST_F(PointerButtons, TheQueriesOfShapes) {
    // A row of values (centre y 215) and a slider row (centre y 315).
    const uint32_t row = element(0, 100, 200, 150, 30, kLit), slider = element(1, 100, 300, 150, 30);
    const uint32_t v0 = element(2, 300, 205, 60, 20), v1 = element(3, 380, 203, 60, 20);
    element(4, 140, 200, 60, 20);                            // not more than 40 right of the row: no value
    element(5, 500, 222, 60, 20);                            // centre 232 against 215: no value
    const uint32_t mark = element(6, 400, 200, 20, 20, kDim, false);  // over v1 (centre 410)
    element(7, 300, 310, 300, 10, kDim, false);              // the bar
    element(8, 200, 305, 20, 10, kDim, false);               // only 100 right of the row: no knob
    element(9, 320, 305, 30, 20, kDim, false);               // the knob
    frame();
    int out[8] = {};
    int pos = -2;
    ASSERT_EQ(row_values(item_of(row), out, &pos), 2);
    EXPECT_EQ(out[0], item_of(v0));
    EXPECT_EQ(out[1], item_of(v1));
    EXPECT_EQ(pos, 1);
    float bx = 0, be = 0;
    EXPECT_FLOAT_EQ(row_knob(item_of(slider), &bx, &be), 335.0f);
    EXPECT_FLOAT_EQ(bx, 300.0f);
    EXPECT_FLOAT_EQ(be, 600.0f);
    EXPECT_FLOAT_EQ(row_knob(item_of(row), &bx, &be), -1.0f) << "a knob's shape but no bar";
    EXPECT_FLOAT_EQ(bx, -1.0f);
    EXPECT_FLOAT_EQ(be, -1.0f);
    EXPECT_EQ(row_values(item_of(slider), out, &pos), 0);
    EXPECT_EQ(pos, -1);
    // Eight values at most; a marker too narrow or too wide marks nothing.
    for (int k = 0; k < 10; k++) element(10 + k, 150 + 20 * k, 205, 10, 20, kDim, true);
    move_x(mark, 2);
    frame();
    EXPECT_EQ(row_values(item_of(row), out, &pos), 8);
    EXPECT_EQ(pos, -1);
    // The d-pad towards a point from the row (centre 175, 215; 15 each way).
    struct Dir {
        float x, y;
        uint32_t bit;
    } dirs[] = {{175, 231, kDown}, {175, 199, kUp}, {176, 230, kRight}, {175, 200, kLeft}, {600, 215, kRight}};
    for (const Dir& d : dirs) EXPECT_EQ(dir_to(item_of(row), d.x, d.y), d.bit) << d.x << "," << d.y;
    EXPECT_EQ(group_of(item_of(row)), 0);
    EXPECT_EQ(group_of(item_of(v0)), 0) << "texts of one caller and font";
    EXPECT_EQ(group_of(item_of(mark)), -1) << "a picture";
}

TEST_F(PointerButtons, AStepTheGameIgnoresWaitsThenGivesUpOnTheThirdRepeat) {
    const Column c = column(4, 0, false);
    frame();
    cursor(150, 230);
    click();
    LogLines log;
    EXPECT_EQ(step(), kDown);
    EXPECT_EQ(presses_.size(), 1u);
    // The press over within 250 ms of the step: wait.
    EXPECT_EQ(step(), 0u);
    now() += 60;
    EXPECT_EQ(step(), kDown) << "the first repeat";
    now() += 260;
    EXPECT_EQ(step(), kDown) << "the second repeat";
    now() += 260;
    EXPECT_EQ(step(), 0u) << "the third gives up";
    EXPECT_EQ(s_go.mode, 0);
    EXPECT_EQ(count_of(log.text(), "[MOUSE] list: "), 3u) << log.text();
    (void)c;
}

TEST_F(PointerButtons, TwentyFourStepsAtMost) {
    // A game that moves its cursor back and forth: each step starts from
    // another entry, so no repeat is counted.
    const Column c = column(2, 0, false);
    element(2, 100, 400, 200, 30);  // the target, never reached
    frame();
    cursor(150, 410);
    click();
    int presses = 0;
    for (int n = 0; n < 40; n++) {
        presses += step() ? 1 : 0;
        c.select((n + 1) % 2);
    }
    EXPECT_EQ(presses, 24);
    EXPECT_EQ(s_go.mode, 0) << "out of tries: cleared";
}

TEST_F(PointerButtons, AHoverWalksTheCursorAndPressesNothing) {
    const Column c = column(3, 0, false);
    frame();
    cursor(150, 190);
    EXPECT_EQ(step(), kDown);
    c.select(1);
    EXPECT_EQ(step(), kDown);
    c.select(2);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(s_go.mode, 0);
}

TEST_F(PointerButtons, ValueRowsStepToTheClickedValueAndArrowsPressOnce) {
    const uint32_t row = element(0, 100, 200, 150, 30, kLit);
    element(1, 100, 300, 150, 30);
    element(2, 300, 205, 60, 20);  // Off
    element(3, 380, 205, 60, 20);  // Low
    element(4, 460, 205, 60, 20);  // High
    const uint32_t mark = element(5, 320, 205, 20, 20, kDim, false);
    frame();
    cursor(490, 212);
    click();
    {
        LogLines log;
        EXPECT_EQ(step(), kRight);
        EXPECT_TRUE(log.has("[MOUSE] value 0 -> 2\n")) << log.text();
    }
    move_x(mark, 400);
    EXPECT_EQ(step(), kRight);
    move_x(mark, 480);
    EXPECT_EQ(step(), 0u) << "reached";
    EXPECT_EQ(s_go.mode, 0);
    // Back to the left one.
    cursor(310, 212);
    click();
    EXPECT_EQ(step(), kLeft);
    (void)row;
}

TEST_F(PointerButtons, ArrowValuesArePressedOncePerClick) {
    element(0, 100, 200, 150, 30, kLit);
    element(1, 100, 300, 150, 30);
    const uint32_t less = element(2, 300, 205, 20, 20), more = element(3, 440, 205, 20, 20);
    const uint32_t value = element(4, 340, 205, 80, 20);
    text_of(less, u"<", 0);
    text_of(more, u">", 1);
    text_of(value, u"Normal", 2);
    frame();
    struct Case {
        int x;
        uint32_t bit;
    } cases[] = {{445, kRight}, {305, kLeft}};
    for (const Case& k : cases) {
        cursor(k.x, 212);
        click();
        EXPECT_EQ(step(), k.bit) << k.x;
        EXPECT_EQ(s_go.mode, 0);
        for (int n = 0; n < 4; n++) EXPECT_EQ(step(), 0u) << "one press per click";
    }
}

TEST_F(PointerButtons, ASliderDraggedWithTheButtonHeld) {
    element(0, 100, 200, 150, 30, kLit);
    element(1, 100, 300, 150, 30);
    element(4, 100, 350, 150, 30);
    element(2, 300, 210, 300, 10, kDim, false);  // the bar 300..600
    const uint32_t knob = element(3, 350, 205, 20, 20, kDim, false);
    frame();
    // The game moves the knob 2 units a step (within the 6-unit rule).
    int kx = 350;
    react_ = [&](uint32_t pressed) {
        kx += pressed == kRight ? 2 : pressed == kLeft ? -2 : 0;
        move_x(knob, kx);
    };
    cursor(400, 212);
    hold(true);
    click();
    {
        LogLines log;
        step();
        EXPECT_TRUE(log.has("[MOUSE] slider 360 -> 400\n")) << log.text();
    }
    EXPECT_EQ(kx + 10, 394) << "within 6 of the pointer";
    EXPECT_EQ(s_go.mode, 1) << "held: the target stays";
    EXPECT_EQ(step(), 0u);
    // Dragged on further, the knob follows.
    cursor(440, 212);
    step();
    EXPECT_EQ(kx + 10, 434);
    cursor(420, 212);
    step();
    EXPECT_EQ(kx + 10, 426);
    EXPECT_EQ(s_go.mode, 1);
    // Released: cleared.
    hold(false);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(s_go.mode, 0);
}

TEST_F(PointerButtons, ASliderWithBigStepsOrStalledStops) {
    element(0, 100, 200, 150, 30, kLit);
    element(1, 100, 300, 150, 30);
    element(4, 100, 350, 150, 30);
    element(2, 300, 210, 300, 10, kDim, false);
    const uint32_t knob = element(3, 300, 205, 20, 20, kDim, false);
    frame();
    // Steps of 20: arrived within half a step.
    int kx = 300, step_by = 20;
    react_ = [&](uint32_t pressed) {
        kx += pressed == kRight ? step_by : pressed == kLeft ? -step_by : 0;
        move_x(knob, kx);
    };
    cursor(405, 212);
    click();
    step();
    EXPECT_EQ(kx + 10, 410);
    EXPECT_EQ(presses_.size(), 5u);
    EXPECT_EQ(s_go.mode, 0) << "not held: cleared";
    // A knob that never moves: two tries, then stalled.
    step_by = 0;
    cursor(500, 212);
    click();
    step();
    EXPECT_EQ(presses_.size(), 2u);
    EXPECT_EQ(s_go.mode, 0);
    // Sixty tries at most, even held.
    step_by = 1;
    kx = 300;
    move_x(knob, kx);
    hold(true);
    cursor(590, 212);
    click();
    step();
    EXPECT_EQ(presses_.size(), 60u);
    EXPECT_EQ(s_go.mode, 1) << "held: kept";
    hold(false);
    step();
    EXPECT_EQ(s_go.mode, 0);
}

TEST_F(PointerButtons, AButtonWithValuesOrASliderIsNotPressed) {
    const uint32_t row = element(0, 100, 200, 150, 30, kLit);
    element(1, 100, 300, 150, 30);
    element(4, 100, 350, 150, 30);
    element(2, 300, 210, 300, 10, kDim, false);
    element(3, 300, 205, 20, 20, kDim, false);
    frame();
    cursor(150, 212);
    click();
    EXPECT_EQ(step(), 0u) << "a slider's row: no A";
    EXPECT_EQ(s_go.mode, 0);
    cursor(150, 312);
    click();
    EXPECT_EQ(step(), kDown);
    (void)row;
}

TEST_F(PointerButtons, TheMainMenuJumpsRowsDirectly) {
    wr32(kScreenId, 4);
    wr32(kMmState, 0);
    wr32(kMmItem, 2);
    std::vector<uint32_t> rows;
    for (int r = 0; r < 8; r++) rows.push_back(element(r, 100, 245 + 30 * r, 440, 25, r == 2 ? kLit : kDim, true, 0x79017));
    frame();
    const int sel = item_of(rows[2]);
    ASSERT_EQ(s_ptr.sel, sel);
    EXPECT_EQ(mm_jump_to(sel, item_of(rows[6])), 1) << "Exit's row";
    EXPECT_EQ(rd32(kMmItem), 6u);
    ASSERT_EQ(swoosh_->calls.size(), 1u);
    EXPECT_EQ(swoosh_->calls[0].ecx, 0x004A02F8u);
    EXPECT_EQ(swoosh_->calls[0].arg(2), 260u + 28 * 6);
    EXPECT_EQ(sounds_->moves(), 1);
    EXPECT_EQ(mm_jump_to(sel, item_of(rows[7])), 0) << "beyond Exit";
    EXPECT_EQ(mm_jump_to(sel, item_of(rows[6])), 1) << "already there";
    EXPECT_EQ(swoosh_->calls.size(), 1u);
    set_switch("MK_NOEXIT", "1");
    main_menu_reset_for_tests();
    EXPECT_EQ(mm_jump_to(sel, item_of(rows[6])), 0) << "no Exit";
    EXPECT_EQ(mm_jump_to(sel, item_of(rows[5])), 1);
    EXPECT_EQ(rd32(kMmItem), 5u);
    // Not the list's shape or state: no jump.
    move_x(rows[4], 101);
    frame();
    EXPECT_EQ(mm_jump_to(sel, item_of(rows[4])), 0) << "x 101";
    wr32(kMmState, 3);
    EXPECT_EQ(mm_jump_to(sel, item_of(rows[3])), 0) << "state 3";
    wr32(kMmState, 0);
    set_switch("MK_MOUSE_STEPS", "1");
    EXPECT_EQ(mm_jump_to(sel, item_of(rows[3])), 0) << "steps asked for";
}

TEST_F(PointerButtons, LoadGameJumpsWithinItsRows) {
    wr32(kScreenId, 3);
    std::vector<uint32_t> rows;
    for (int r = 0; r < 4; r++) rows.push_back(element(r, 100, 150 + 25 * r, 300, 20, r == 1 ? kLit : kDim));
    frame();
    const int sel = item_of(rows[1]);
    struct Case {
        uint32_t rows_word, chosen;
        int target;
        int moved;
    } cases[] = {
        {0, 1, 3, 0}, {1, 1, 0, 1},  {1, 1, 2, 0}, {4, 1, 3, 1}, {64, 1, 2, 1},
        {65, 1, 3, 0}, {3, 1, 3, 0}, {4, 2, 3, 0},
    };
    for (const Case& c : cases) {
        wr32(kLoadRows, c.rows_word);
        wr32(kLoadChosen, c.chosen);
        swoosh_->calls.clear();
        EXPECT_EQ(load_jump_to(sel, item_of(rows[static_cast<size_t>(c.target)])), c.moved) << c.rows_word;
        EXPECT_EQ(rd32(kLoadChosen), c.moved ? static_cast<uint32_t>(c.target) : c.chosen);
        if (c.moved) {
            ASSERT_EQ(swoosh_->calls.size(), 1u);
            EXPECT_EQ(swoosh_->calls[0].arg(0), 33u);
            EXPECT_EQ(swoosh_->calls[0].arg(1), 320u);
            EXPECT_EQ(swoosh_->calls[0].arg(2), static_cast<uint32_t>(155 + 23.3 * c.target));
        }
    }
    // Through the rule: a refused jump walks and is logged.
    wr32(kLoadRows, 0);
    wr32(kLoadChosen, 1);
    cursor(150, 230);
    click();
    {
        LogLines log;
        EXPECT_EQ(step(), kDown);
        EXPECT_TRUE(log.has("[LOADJUMP] not taken: rows 0 chosen 1, group 4 items (sel in it 1)\n")) << log.text();
    }
    wr32(kLoadRows, 4);
    cursor(150, 155);
    click();
    EXPECT_EQ(step(), kA) << "jumped, then A";
    EXPECT_EQ(rd32(kLoadChosen), 0u);
}

TEST_F(PointerButtons, TheGalleryFlipsPictures) {
    element(0, 20, 20, 600, 400, kDim, false, 0x7F3D7);
    frame();
    struct Case {
        int x, y;
        uint32_t bit;
        const char* line;
    } cases[] = {{100, 200, kLeft, "[MOUSE] gallery: previous\n"}, {319, 200, kLeft, "[MOUSE] gallery: previous\n"},
                 {320, 200, kRight, "[MOUSE] gallery: next\n"},     {300, 425, 0, nullptr},
                 {449, 479, 0, nullptr},                             {450, 425, kRight, "[MOUSE] gallery: next\n"},
                 {299, 425, kLeft, "[MOUSE] gallery: previous\n"},  {400, 424, kRight, "[MOUSE] gallery: next\n"}};
    for (const Case& c : cases) {
        cursor(c.x, c.y);
        click();
        LogLines log;
        EXPECT_EQ(step(), c.bit) << c.x << "," << c.y;
        if (c.line) { EXPECT_TRUE(log.has(c.line)) << log.text(); }
    }
    cursor(100, 100);
    EXPECT_EQ(step(), 0u) << "no click";
}

TEST_F(PointerButtons, TheRestartAndTeleportAsks) {
    mk_vs_restart_req = 0;
    LogLines log;
    vs_restart_ask(1, "click");
    EXPECT_EQ(mk_vs_restart_req, 2);
    EXPECT_EQ(s_vs_unpause, 6);

    s_vs_unpause = 0;
    vs_restart_ask(0, "click");
    EXPECT_EQ(mk_vs_restart_req, 2) << "asked once";
    EXPECT_EQ(s_vs_unpause, 0);
    mk_vs_restart_req = 0;
    vs_restart_ask(0, "BACK");
    EXPECT_EQ(mk_vs_restart_req, 1);

    mk_vs_restart_req = 0;
    const int before = mk_coop_setting(3);
    coop_tele_toggle("click");
    EXPECT_EQ(mk_coop_setting(3), before ? 0 : 1);
    EXPECT_EQ(front_end::s_coop_tele_shown, -1);
    EXPECT_EQ(sounds_->moves(), 1);
    coop_tele_toggle("Y");
    EXPECT_EQ(mk_coop_setting(3), before);
    EXPECT_TRUE(log.has("[VSMENU] Restart Round (click)\n"));
    EXPECT_TRUE(log.has("[VSMENU] Restart Match (BACK)\n"));
    EXPECT_TRUE(log.has(std::string("[COOPMENU] P2 Teleport ") + (before ? "off" : "on") + " (click)\n"))
        << log.text();
    EXPECT_TRUE(log.has(std::string("[COOPMENU] P2 Teleport ") + (before ? "on" : "off") + " (Y)\n"))
        << log.text();
}

TEST_F(PointerButtons, TheDifficultyRowAndTheImpossibleWord) {
    wr32(kScreenId, 4);
    wr32(kMmState, 3);
    wr32(kMmNext, 2);
    wr32(kMmDifficulty, 0);
    mk_coop_setting_set(6, 0);
    frame();
    // Moving over the word chooses it; a click then presses A.
    cursor(500, 410);
    {
        LogLines log;
        EXPECT_EQ(step(), 0u);
        EXPECT_TRUE(log.has("[MENU] difficulty: Impossible (pointer)\n")) << log.text();
    }
    EXPECT_EQ(rd32(kMmDifficulty), 2u);
    EXPECT_EQ(mk_coop_setting(6), 1);
    EXPECT_EQ(s_diff_swoosh, 3);
    const int moves = sounds_->moves();
    // Already chosen: a click presses A only.
    click();
    {
        LogLines log;
        EXPECT_EQ(step(), kA);
        EXPECT_EQ(sounds_->moves(), moves);
        EXPECT_FALSE(log.has("(pointer)")) << log.text();
        EXPECT_TRUE(log.has("[MENU] difficulty: Impossible clicked\n")) << log.text();
    }
    // Over the thirds: Impossible off, the cursor follows.
    struct Case {
        int x;
        uint32_t v;
    } cases[] = {{155, 0}, {156, 1}, {300, 1}, {301, 2}, {459, 2}, {10, 0}};
    // (Each move also changes the line: a step of one unit is no move.)
    int line = 0;
    for (const Case& c : cases) {
        cursor(c.x, 400 + 20 * (line++ % 2));
        step();
        EXPECT_EQ(rd32(kMmDifficulty), c.v) << c.x;
        EXPECT_EQ(mk_coop_setting(6), 0) << c.x;
    }
    // A click on the chosen one presses A; the row's edges.
    cursor(200, 396);
    step();
    click();
    {
        LogLines log;
        EXPECT_EQ(step(), kA);
        EXPECT_TRUE(log.has("[MENU] difficulty 1 clicked\n")) << log.text();
    }
    cursor(200, 395);
    click();
    EXPECT_EQ(step(), 0u) << "above the row: the buttons' rule, nothing there";
    cursor(200, 440);
    click();
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rd32(kMmDifficulty), 1u);
}


TEST_F(PointerButtons, PauseClicksRestartTheVersusMatchOrRoundAndToggleTheTeleport) {
    const uint32_t play = heap(0x4DDC + 4);
    wr32(kScreenId, 6);
    wr32(0x004AD054, play);
    wr8(play + 0x4DDC, 1);
    // The pause menu's entries: a menu is drawn, the pointer is wanted.
    element(0, 200, 150, 200, 25, kLit);
    element(1, 200, 180, 200, 25);
    element(2, 200, 210, 200, 25);
    set_switch("MK_COOP", "clone");
    set_switch("MK_VERSUS", "1");
    frame();
    ASSERT_EQ(vs_paused_now(), 1);
    struct Case {
        int x, y;
        int req;  // 0 none, 1 the match, 2 the round
    } cases[] = {{120, 16, 1}, {519, 57, 1}, {519, 58, 2}, {300, 99, 2},
                 {119, 50, 0}, {520, 50, 0}, {300, 15, 0}, {300, 100, 0}};
    for (const Case& c : cases) {
        mk_vs_restart_req = 0;
        s_vs_unpause = 0;
        cursor(c.x, c.y);
        click();
        step();
        EXPECT_EQ(mk_vs_restart_req, c.req) << c.x << "," << c.y;
        EXPECT_EQ(s_vs_unpause, c.req ? 6 : 0) << c.x << "," << c.y;
    }
    mk_vs_restart_req = 0;
    set_switch("MK_VS_NORESTART", "1");
    cursor(300, 40);
    click();
    step();
    EXPECT_EQ(mk_vs_restart_req, 0) << "restarts switched off";
    // Co-op's pause: the same box toggles player 2's teleport.
    set_switch("MK_VERSUS", nullptr);
    ASSERT_EQ(coop_paused_now(), 1);
    const int before = mk_coop_setting(3);
    cursor(300, 60);
    click();
    LogLines log;
    step();
    EXPECT_EQ(mk_coop_setting(3), before ? 0 : 1);
    EXPECT_TRUE(log.has(" (click)\n")) << log.text();
    cursor(300, 120);
    click();
    step();
    EXPECT_EQ(mk_coop_setting(3), before ? 0 : 1) << "outside the box";
}

// The option pages take the pointer before the game's menus: a slider of
// the Display page dragged with the button held sets its overlay setting.
TEST_F(PointerButtons, ADisplayPageSliderDraggedThroughThePointer) {
    wr32(kScreenId, 5);
    const opt_row* row = open_brightness_slider();
    const int count = opt_count(row);
    ASSERT_GE(count, 3);
    opt_set(row->id, 1);
    const int y = 45 + 52 * 6;
    auto drawn = [] { front_end::s_drawn = now() | 1; };
    drawn();
    cursor(262, y);
    hold(true);
    click();
    frame();
    EXPECT_EQ(opt_get(row->id), 0) << "the click takes the nearest value";
    drawn();
    cursor(579, y);
    frame();
    EXPECT_EQ(opt_get(row->id), count - 1) << "the drag goes on while held";
    EXPECT_EQ(xbox_GfxIndex(row->id), count - 1) << "the overlay's own setting";
    drawn();
    hold(false);
    cursor(300, y);
    frame();
    EXPECT_EQ(opt_get(row->id), count - 1) << "let go: the drag ends";
    EXPECT_EQ(s_inj, 0u) << "no press for the game";
}

// Rectangles at the ends of the word's range are read like any other.
TEST_F(PointerButtons, RectanglesAtTheEndsOfTheRange) {
    const uint32_t row = element(0, INT32_MAX, 200, INT32_MAX, 30, kLit);
    element(1, INT32_MAX, 300, 150, 30);
    element(2, INT32_MAX, 400, 150, 30);
    element(3, INT32_MAX - 20, 205, INT32_MAX, 20);
    element(4, INT32_MAX, 205, 300, 10, kDim, false);
    element(5, INT32_MIN, 205, 20, 20, kDim, false);
    frame();
    ASSERT_EQ(s_ptr.sel, item_of(row));
    int out[8] = {};
    int pos = -2;
    EXPECT_EQ(row_values(item_of(row), out, &pos), 0);
    float bx = 0, be = 0;
    EXPECT_FLOAT_EQ(row_knob(item_of(row), &bx, &be), -1.0f);
    EXPECT_GT(be, 2.0e9f);
    const int32_t ends[] = {INT32_MIN, INT32_MAX};
    for (int32_t x : ends)
        for (int32_t w : ends) {
            move_x(row, x);
            wr32(kBenchElements + MenuElement::kW, static_cast<uint32_t>(w));
            frame();
            s_gx = s_px_frame = 400;
            s_gy = 210;
            int exact = -1;
            target_at(400, 210, &exact);
            row_values(item_of(row), out, &pos);
            row_knob(item_of(row), &bx, &be);
            dir_to(item_of(row), 400, 210);
        }
    // Through the rule: a click and a drag over them.
    move_x(row, 100);
    hold(true);
    cursor(400, 212);
    click();
    step();
    cursor(500, 212);
    step();
    hold(false);
    step();
}

// Frames of scrambled elements, pointer places and buttons: the rule keeps
// to its tables and its target to the frame's items.
TEST_F(PointerButtons, ScrambledFramesKeepTheTargetWithinTheItems) {
    std::mt19937 rng(219);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const uint32_t colours[] = {kDim, kLit, 0xFF112233, 0x7F000000};
    const uint32_t screens[] = {2, 3, 4, 4, 9};
    for (int round = 0; round < 60; round++) {
        front_end::s_nel[front_end::s_cur ^ 1] = 0;
        const int n = pick(0, 40);
        // Now and then a word at the ends of its range.
        auto word = [&](int lo, int hi) {
            const int r = pick(0, 15);
            return r == 0 ? INT32_MAX : r == 1 ? INT32_MIN : r == 2 ? INT32_MAX - 50 : pick(lo, hi);
        };
        for (int i = 0; i < n; i++) {
            const uint32_t e = element(i, word(-50, 700), word(-50, 500), word(-5, 650), word(-5, 420),
                                       colours[pick(0, 3)], pick(0, 1) != 0);
            if (pick(0, 3) == 0) wr32(e + MenuElement::kText, static_cast<uint32_t>(pick(0, 0x7FFFFFFF)) * 2u);
            if (pick(0, 3) == 0) text_of(e, pick(0, 1) ? u"<" : u">", i);
        }
        wr32(kScreenId, screens[pick(0, 4)]);
        wr32(kMmState, static_cast<uint32_t>(pick(0, 3)));
        wr32(kLoadRows, static_cast<uint32_t>(pick(0, 70)));
        wr32(kLoadChosen, static_cast<uint32_t>(pick(0, 8)));
        for (int f = 0; f < 8; f++) {
            cursor(pick(0, 639), pick(0, 479));
            hold(pick(0, 1) != 0);
            if (pick(0, 1)) click();
            step();
            ASSERT_TRUE(s_go.mode == 0 || s_go.mode == 1);
            if (s_go.mode == 1) {
                ASSERT_GE(s_go.index, 0);
                ASSERT_LT(s_go.index, s_ptr.nit);
            }
            ASSERT_LE(s_go.tries, 60);
        }
    }
    hold(false);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
