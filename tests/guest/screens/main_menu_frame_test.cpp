// The main menu's frame: the skeleton's order, each state's input and
// after-fade handler through the permuted case tables, the idle timer, the
// difficulty choice and the new game, the controller loss and the entries
// nothing reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "guest/screens/level_select.h"
#include "guest/screens/main_menu.h"
#include "logged_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens::FrontEndAssetSlots;
using screens::MainMenuScreen;

namespace VAVODO_TEST_FILE {

// The case tables are planted rotated: state 0 reaches the title's
// handlers, 1 the confirm page's, 2 the difficulty choice's, 3 the main
// list's; item 0 the options, 1 the screen 2 action, 2 the new game, 3 the
// load.
constexpr uint32_t kTitle = 0, kConfirm = 1, kChoice = 2, kList = 3;
constexpr uint32_t kOptionsItem = 0, kScreen2Item = 1, kNewGameItem = 2, kLoadItem = 3;

using Events = std::vector<std::string>;

// Decodes the raw bits of a float argument: 0xBF800000 is -1.0f, 0x3F800000 is 1.0f. Other values
// become "?", so an unexpected pan shows up as a text mismatch in the compared events.
std::string pan(uint32_t p) { return p == 0xBF800000 ? "L" : p == 0x3F800000 ? "R" : p == 0 ? "C" : "?"; }

// What the input fakes answer during one frame. The case tables fill it by position, so the field
// order matters: {{}, {}, false, false, true} sets only `any`. Inserting or reordering a field
// would silently change the meaning of those rows.
struct Input {
    // `pressed` answers the query at 0xE8960 and `fired` the one at 0xE89B0. They are separate
    // sets because the same number can be asked through either call, and a row must show which of
    // the two the handler listens to.
    std::set<uint32_t> pressed, fired{};
    bool accept = false, back = false, any = false, released13 = false;
    // Because zero is planted as 0.125, a reading of 0.0 counts as the negative side and 0.25 as
    // the positive one. In the rows, `along` 0.25 means up and 0.0 down, `across` 0.0 means left
    // and 0.25 right.
    float across = 0.125f, along = 0.125f;  // the planted zero: neither side
};

// Runs the real frame function at 0x799A0 with its callees replaced by fakes that log text, so a
// test compares the sequence of calls as well as the object's fields. The list's up and down
// moves, the colours and the draw are faked here too, which keeps a failure tied to the frame's
// own logic.
class MainMenuFrame : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(MainMenuScreen::kBytes);
        ImagePlanter().roles();  // zero 0.125
        // The three tables are separate jumps: 0x7A2BC picks the input handler by state, 0x7A2DC
        // the after-fade handler by state, and 0x7A2CC the accept handler by highlighted item.
        // Each holds four words.
        ImagePlanter().words(0x7A2BC, {0x79B20, 0x79A66, 0x79BBB, 0x79E04});
        ImagePlanter().words(0x7A2DC, {0x7A086, 0x79FA9, 0x79FDF, 0x7A12E});
        ImagePlanter().words(0x7A2CC, {0x79EE4, 0x79EF2, 0x79EC4, 0x79ED6});
        // 0x41A80000 is 21.0f, the value the idle timer is reloaded with. The 17 and 18 are the
        // element numbers that come back in the "element" events.
        ImagePlanter().u32(0x173EDC, 0x41A80000).u32(0x1B19E4, 17).u32(0x1B19A4, 18);
        // The frame's time step. It takes an idle timer of 3.0 down to 2.5, and its bits reach the
        // fade step as 1056964608 (0x3F000000).
        wrf(0x4B8BA0, 0.5f);
        wr32(0x4B8BC0, 0x3D111111);
        wr32(0x1CB8B4, 2);
        // Events: the calls a path makes that the tests compare, as text.
        event(0xE8360, 0, [this](const FakeCall&) { g_eax = assigned_ ? 1 : 0; return ""; });
        event(0xE00E0, 0, nullptr);
        event(0xE01E0, 0, nullptr);
        event(0xE0370, 0, nullptr);
        event(0xE3540, 0, nullptr);
        event(0xE8B20, 0, nullptr);
        // Answers true for 13 alone, so a query about another button cannot clear the list byte by
        // accident.
        event(0xE8510, 0, [this](const FakeCall& c) { g_eax = c.arg(1) == 13 && in_.released13; return ""; });
        event(0xE3C40, 0, [this](const FakeCall&) { g_eax = debug_; return ""; });
        event(0xE3DB0, 0, [](const FakeCall& c) { return "debug " + std::to_string(c.arg(0)); });
        event(0xE41E0, 0, [](const FakeCall&) { return "debug draw"; });
        event(0x3EC40, 4, [](const FakeCall& c) { return "fade step " + std::to_string(c.arg(0)); });
        fakes_.x87(0x000E86D0, [this](const FakeCall& c) { return c.arg(1) == 9 ? in_.across : in_.along; });
        event(0xE8960, 0, [this](const FakeCall& c) {
            // The upper bytes are deliberately junk. The answer is in al only, so a caller testing
            // the whole of eax would take a "no" (0x55555500) for a "yes".
            g_eax = 0x55555500u | (in_.pressed.count(c.arg(1)) ? 1u : 0u);
            // Ordinary polling passes 0 as the first argument and leaves no event, which keeps the
            // expected lists short. The call with another first argument, made when the controller
            // returns, is logged as "consume".
            return c.arg(0) == 0 ? "" : "consume " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1));
        });
        event(0xE89B0, 0, [this](const FakeCall& c) {
            // These are the bits of 0.7f, and the next check holds those of 0.15f. Every query
            // through this call must pass the same pair.
            EXPECT_EQ(c.arg(2), 0x3F333333u);
            EXPECT_EQ(c.arg(3), 0x3E19999Au);
            g_eax = 0x55555500u | (in_.fired.count(c.arg(1)) ? 1u : 0u);
            return "";
        });
        // An arbitrary marker value. The accept and back fakes both check for 0x77, which proves
        // the result of this call is what gets handed on to them.
        event(0xE8460, 0, [](const FakeCall&) { g_eax = 0x77; return ""; });
        event(0xE8AA0, 0, [this](const FakeCall& c) { EXPECT_EQ(c.arg(0), 0x77u); g_eax = in_.accept; return ""; });
        event(0xE8A20, 0, [this](const FakeCall& c) { EXPECT_EQ(c.arg(0), 0x77u); g_eax = in_.back; return ""; });
        event(0xE84D0, 0, [this](const FakeCall&) { g_eax = in_.any; return ""; });
        event(0x790F0, 0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "up"; });
        event(0x79180, 0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "down"; });
        event(0x79870, 0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "colours"; });
        event(0x78F50, 0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "draw"; });
        // The fade is a sub-object at +0x204: its state word comes first and its level follows at
        // +0x208.
        event(0x3ECD0, 0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_ + 0x204); return "fade draw"; });
        event(0xC3640, 0, [this](const FakeCall& c) {
            // Gives each sound its own handle, so a test can tell which one was kept. After the
            // select pair 2713 and 2714, the handle stored at +0x1F8 has to be 0x9000 + 2714.
            g_eax = 0x9000 + c.arg(0);
            EXPECT_EQ(c.arg(1), 0x3F800000u);
            return "sound " + std::to_string(c.arg(0)) + " " + pan(c.arg(3));
        });
        event(0xC3680, 0, [](const FakeCall& c) {
            EXPECT_EQ(c.arg(6), 1u);
            return "sound7 " + std::to_string(c.arg(0));
        });
        event(0xCB130, 8, [](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 0x4A02F8u);
            return "element " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1));
        });
        event(0xCB4C0, 4, [](const FakeCall& c) { return "restart " + std::to_string(c.arg(0)); });
        event(0xCB590, 12, [](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 0x4A02F8u);
            return "cursor " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)) + " " + std::to_string(c.arg(2));
        });
        event(0xC9240, 4, [this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, self_ + 0x1C);
            return "list " + std::to_string(c.arg(0));
        });
        event(0xC35E0, 0, [](const FakeCall&) { return "audio fade"; });
        event(0xC3610, 0, [](const FakeCall&) { return "audio fade end"; });
        event(0xC35B0, 0, [](const FakeCall&) { return "pause sounds"; });
        event(0xC35C0, 0, [](const FakeCall&) { return "resume sounds"; });
        event(0xC32F0, 0, [](const FakeCall& c) { return "music " + std::to_string(c.arg(0)) + std::to_string(c.arg(1)); });
        event(0xC36F0, 0, [this](const FakeCall& c) {
            g_eax = playing_;
            return "playing? " + std::to_string(c.arg(0));
        });
        // The three difficulty fakes share the real byte at 0x4AB69C, so the effect of their order
        // can be checked and not just the order itself.
        event(0xD2380, 0, [](const FakeCall& c) {
            wr8(0x4AB69C, static_cast<uint8_t>(c.arg(0)));
            return "set difficulty " + std::to_string(c.arg(0));
        });
        // Only the low byte is the difficulty. If the junk above it were passed on, the following
        // "set difficulty" text would show a huge number.
        event(0xD2390, 0, [](const FakeCall&) { g_eax = 0x66666600u | rd8(0x4AB69C); return "get difficulty"; });
        event(0xD1C00, 0, [](const FakeCall& c) { return "level " + std::to_string(c.arg(0)); });
        // Clears the difficulty as part of the reset, so a chosen 1 or 2 survives only if the
        // caller reads it before this call and stores it again after.
        event(0xD1C10, 0, [](const FakeCall&) { wr8(0x4AB69C, 0); return "new game"; });
        event(0xE3AF0, 0, [this](const FakeCall& c) { EXPECT_EQ(c.arg(0), 0x173EE4u); g_eax = tweak_; return "tweak"; });
        event(0xE0280, 0, [](const FakeCall&) { return "apply"; });
        event(0xE08D0, 0, [](const FakeCall&) { return "front end off"; });
        event(0xE6AE0, 0, [](const FakeCall&) { return "pool"; });
        event(0xE8320, 0, [](const FakeCall&) { return "input reset"; });
        // 0x4321 is 17185 in decimal, the last number in the expected "film" event.
        event(0x73710, 0, [](const FakeCall&) { g_eax = 0x4321; return ""; });
        event(0xE8B70, 0, [](const FakeCall& c) {
            return "film " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)) + " " +
                   std::to_string(c.arg(2)) + " " + std::to_string(c.arg(3));
        });
        event(0xE7340, 0, [](const FakeCall& c) { return "loading " + std::to_string(c.arg(0)); });
        event(0xE7940, 0, [](const FakeCall&) { return "loading off"; });
        event(0xE8740, 0, [this](const FakeCall& c) { EXPECT_EQ(c.arg(0), 0u); g_eax = controller_; return ""; });
        event(0xE8830, 0, [](const FakeCall&) { return "input reset fe"; });
        event(0xE56C0, 0, [](const FakeCall&) { return "text layer"; });
        // Both answers are nonzero as full words and differ only in the low byte, so the caller
        // must test al.
        event(0xE4860, 0, [this](const FakeCall&) { g_eax = text_layer_ ? 0x1234501 : 0x1234500; return ""; });
        event(0xE4E80, 0, [](const FakeCall& c) { return "text layer " + std::to_string(c.arg(0)); });
    }
    // `pops` is the number of argument bytes the callee removes from the stack: 12 for the
    // cursor's three arguments, 0 where the caller cleans up. A wrong count would leave the guest
    // stack unbalanced on return.
    void event(uint32_t address, uint32_t pops, screens_test::EventFakes::Describe describe) {
        fakes_.add(address, std::move(describe), pops);
    }
    // One frame in `state` with the fade in `fade`; answers al.
    uint32_t frame(uint32_t state, uint32_t fade) {
        // State and fade are forced before each call, so a row does not depend on where the
        // previous one ended. As the tests use them, fade 0 runs the after-fade handler, 1 is
        // fading in, 2 is fully shown and takes input, and 3 is fading out.
        wr32(self_ + 0x10, state);
        wr32(self_ + 0x204, fade);
        // Cleared just before the call, so setup and earlier frames leave nothing behind and
        // `events_` describes this frame alone.
        fakes_.events.clear();
        return GuestCall(0x000799A0).ecx(self_).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    // The events between the stick reads and the draw.
    Events middle() const {
        // The "fade step" event opens the window and "colours" closes it, neither being included.
        // A frame that never steps the fade, such as the debug page's, therefore gives an empty
        // list.
        Events out;
        bool in = false;
        for (const std::string& e : events_) {
            if (e == "colours") break;
            if (in) out.push_back(e);
            if (e.rfind("fade step", 0) == 0) in = true;
        }
        return out;
    }
    // `tweak_` is the guest address the tweak lookup returns, not the tweak's value; 0 stands for
    // a lookup that found nothing.
    uint32_t self_ = 0, tweak_ = 0, controller_ = 1;
    bool debug_ = false, assigned_ = true, playing_ = false, text_layer_ = false;
    Input in_;
    screens_test::EventFakes fakes_;
    // A reference, not a copy, so it follows each clear and refill. It must stay declared after
    // `fakes_`, since members are initialised in declaration order.
    const Events& events_ = fakes_.events;
};

// How a frame ends when the screen carries on. Frames that leave the screen or play the film skip
// the drawing, so their expected lists do not use it.
const Events kTail = {"colours", "draw", "fade draw", "text layer", "apply"};

TEST_F(MainMenuFrame, SkeletonInOrder) {
    // With the list byte set below, the reported release of 13 must clear it. The fade is still
    // coming in, so no input handler adds events to the skeleton.
    in_.released13 = true;
    wr8(self_ + 0x1F4, 1);
    wrf(self_ + 0x1FC, 3.0f);
    const uint32_t done = frame(kTitle, 1);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(rd8(self_ + 0x1F4), 0u);
    const Events want = {"fade step 1056964608", "colours", "draw", "fade draw", "text layer", "apply"};
    EXPECT_EQ(events_, want);
    // The prologue's calls come first and in order.
    std::vector<uint32_t> order;
    // `call_order` sees calls the event log leaves out because their text is empty, which is why
    // the prologue is checked this way and not through `events_`.
    std::vector<MarkedFake> marks;
    for (const auto& f : fakes_.fakes) marks.emplace_back(f.get());
    const std::vector<uint32_t> calls = call_order(marks);
    const std::vector<uint32_t> prologue(calls.begin(), calls.begin() + 9);
    EXPECT_EQ(prologue, (std::vector<uint32_t>{0xE8360, 0xE00E0, 0xE01E0, 0xE0370, 0xE3540, 0xE8B20, 0xE8510,
                                               0xE3C40, 0x3EC40}));
    // The two stick axes are read straight after the fade step, before any handler runs.
    EXPECT_EQ(calls[9], 0xE86D0u);
    EXPECT_EQ(calls[10], 0xE86D0u);
}

TEST_F(MainMenuFrame, DebugPageSkipsTheScreen) {
    debug_ = true;
    text_layer_ = true;
    EXPECT_EQ(frame(kList, 2), 0u);
    // 1024528657 is 0x3D111111, the word planted at 0x4B8BC0. Neither the fade step nor the menu's
    // draw appears, so the screen stands still behind the debug page.
    EXPECT_EQ(events_, (Events{"debug 1", "debug draw", "text layer", "text layer 1024528657", "apply"}));
}

TEST_F(MainMenuFrame, InputByState) {
    const Events film = {};
    // Each row runs one frame with the screen fully shown. The columns up to `idle` are the
    // starting values and the rest are expected; `next` is the screen number at +4, where 0 means
    // no other screen was asked for.
    const struct {
        const char* name;
        uint32_t state;
        Input in;
        uint32_t item, selection;
        float idle;
        // Some rows also fix priority by setting two inputs at once: in the choice, button 13 wins
        // over accept, and back wins over accept. An item beyond the table, such as 4, still plays
        // the sounds and fades out but leaves `next` alone.
        Events events;
        uint32_t fade, next, selection_after;
        // The timer loses 0.5 a frame and runs out when it is no longer above the planted zero:
        // 0.625 becomes 0.125 and fades out, 0.75 becomes 0.25 and stays. A press reloads it to
        // 21. The confirm page and the choice leave it untouched.
        float idle_after;
        uint8_t list;
    } cases[] = {
        {"title: button 1", kTitle, {{1}}, 0, 1, 3.0f, {"element 17 0"}, 3, 0, 1, 21.0f, 0},
        {"title: idle, a press", kTitle, {{}, {}, false, false, true}, 0, 1, 3.0f, {}, 2, 0, 1, 21.0f, 0},
        {"title: idle counts down", kTitle, {}, 0, 1, 3.0f, {}, 2, 0, 1, 2.5f, 0},
        {"title: idle runs out at zero", kTitle, {}, 0, 1, 0.625f, {"audio fade"}, 3, 0, 1, 0.125f, 0},
        {"title: idle above zero", kTitle, {}, 0, 1, 0.75f, {}, 2, 0, 1, 0.25f, 0},
        {"list: up", kList, {{}, {2}}, 1, 1, 3.0f, {"up"}, 2, 0, 1, 21.0f, 0},
        {"list: stick up", kList, {{}, {}, false, false, false, false, 0.0f, 0.25f}, 1, 1, 3.0f, {"up"}, 2, 0, 1, 21.0f, 0},
        {"list: stick at zero", kList, {{}, {}, false, false, false, false, 0.0f, 0.125f}, 1, 1, 3.0f, {}, 2, 0, 1, 2.5f, 0},
        {"list: down", kList, {{}, {3}}, 1, 1, 3.0f, {"down"}, 2, 0, 1, 21.0f, 0},
        {"list: stick down", kList, {{}, {}, false, false, false, false, 0.0f, 0.0f}, 1, 1, 3.0f, {"down"}, 2, 0, 1, 21.0f, 0},
        {"list: button 13", kList, {{13}}, 1, 1, 3.0f, {"sound7 2708"}, 2, 0, 1, 3.0f, 1},
        {"list: options", kList, {{}, {}, true}, kOptionsItem, 1, 3.0f,
         {"audio fade", "sound 2713 L", "sound 2714 R"}, 3, 5, 1, 21.0f, 0},
        {"list: screen 2", kList, {{}, {}, true}, kScreen2Item, 1, 3.0f,
         {"audio fade", "sound 2713 L", "sound 2714 R"}, 3, 2, 1, 21.0f, 0},
        {"list: new game", kList, {{}, {}, true}, kNewGameItem, 1, 3.0f, {"sound 2713 L", "sound 2714 R"}, 3, 0, 1, 21.0f, 0},
        {"list: load", kList, {{}, {}, true}, kLoadItem, 1, 3.0f,
         {"audio fade", "sound 2713 L", "sound 2714 R"}, 3, 3, 1, 21.0f, 0},
        {"list: a hook's item", kList, {{}, {}, true}, 4, 1, 3.0f, {"sound 2713 L", "sound 2714 R"}, 3, 0, 1, 21.0f, 0},
        {"confirm page: accept", kConfirm, {{}, {}, true}, 0, 1, 3.0f, {}, 3, 0, 1, 3.0f, 0},
        {"confirm page: no idle", kConfirm, {}, 0, 1, 0.0f, {}, 2, 0, 1, 0.0f, 0},
        {"choice: left at 0", kChoice, {{}, {4}}, 0, 0, 0.0f, {"sound 2709 C"}, 2, 0, 0, 0.0f, 0},
        {"choice: left", kChoice, {{}, {4}}, 0, 2, 0.0f, {"cursor 26 320 394", "sound 2717 L", "sound 2718 R"}, 2, 0, 1, 0.0f, 0},
        {"choice: stick left", kChoice, {{}, {}, false, false, false, false, 0.0f}, 0, 1, 0.0f,
         {"cursor 26 132 394", "sound 2717 L", "sound 2718 R"}, 2, 0, 0, 0.0f, 0},
        {"choice: right at 2", kChoice, {{}, {5}}, 0, 2, 0.0f, {"sound 2709 C"}, 2, 0, 2, 0.0f, 0},
        {"choice: right", kChoice, {{}, {5}}, 0, 1, 0.0f, {"cursor 26 508 394", "sound 2717 L", "sound 2718 R"}, 2, 0, 2, 0.0f, 0},
        {"choice: stick right", kChoice, {{}, {}, false, false, false, false, 0.25f}, 0, 0, 0.0f,
         {"cursor 26 320 394", "sound 2717 L", "sound 2718 R"}, 2, 0, 1, 0.0f, 0},
        {"choice: button 13", kChoice, {{13}, {}, true}, 0, 1, 0.0f, {"sound7 2708"}, 2, 0, 1, 0.0f, 1},
        {"choice: cancel", kChoice, {{}, {}, true, true}, 0, 1, 0.0f, {"sound 2705 C", "element 17 0"}, 3, 0, 1, 0.0f, 0},
        {"choice: nothing", kChoice, {{}, {}, false, false, true, false, 0.125f, 0.125f}, 0, 1, 0.0f, {}, 2, 0, 1, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in_ = c.in;
        wr32(self_ + 0x14, c.item);
        wr32(self_ + 0x18, c.selection);
        wrf(self_ + 0x1FC, c.idle);
        wr32(self_ + 4, 0);
        wr8(self_ + 0x1F4, 0);
        // Halfway on purpose, so that a fade out which starts without setting its level to 1.0 is
        // noticed.
        wrf(self_ + 0x208, 0.5f);
        EXPECT_EQ(frame(c.state, 2), 0u);
        EXPECT_EQ(middle(), c.events);
        EXPECT_EQ(rd32(self_ + 0x204), c.fade);
        if (c.fade == 3) { EXPECT_EQ(rdf(self_ + 0x208), 1.0f); }
        EXPECT_EQ(rd32(self_ + 4), c.next);
        EXPECT_EQ(rd32(self_ + 0x18), c.selection_after);
        EXPECT_EQ(rdf(self_ + 0x1FC), c.idle_after);
        EXPECT_EQ(rd8(self_ + 0x1F4), c.list);
        // Input only starts the fade out. The state itself changes in the after-fade handler, once
        // the fade has reached 0.
        EXPECT_EQ(rd32(self_ + 0x10), c.state);
    }
}

// While the main menu's difficulty row shows the menus' Impossible word
// (screen 4, the main menu's state 3), the cursor goes to the spaced words'
// centres; elsewhere to the game's own x.
TEST_F(MainMenuFrame, TheChoiceCursorGoesToTheCentresOfTheSpacedWords) {
    const struct {
        const char* name;
        uint32_t screen, selection, key;
        // The game's own centres are 132, 320 and 508 for entries 0 to 2, and the spaced words'
        // are 85, 228 and 375. The last row moves to entry 2 on another screen and must still get
        // 508.
        const char* cursor;
    } cases[] = {
        {"left to 1", 4, 2, 4, "cursor 26 228 394"},
        {"left to 0", 4, 1, 4, "cursor 26 85 394"},
        {"right to 2", 4, 1, 5, "cursor 26 375 394"},
        {"another screen: the game's x", 5, 1, 5, "cursor 26 508 394"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The spacing depends on these global words, not on the object alone. The object runs as
        // state 2 because of the rotated tables, while the word at 0x4B08C4 holds the 3 that
        // belongs to the row.
        wr32(0x004AD050, c.screen);
        wr32(0x004B08C4, 3);
        wr32(0x004B08B8, 0);
        in_ = Input{};
        in_.fired = {c.key};
        wr32(self_ + 0x14, 0);
        wr32(self_ + 0x18, c.selection);
        wr32(self_ + 4, 0);
        wr8(self_ + 0x1F4, 0);
        wrf(self_ + 0x208, 0.5f);
        EXPECT_EQ(frame(kChoice, 2), 0u);
        EXPECT_EQ(middle(), (Events{c.cursor, "sound 2717 L", "sound 2718 R"}));
    }
}

TEST_F(MainMenuFrame, ConfirmedDifficultySurvivesTheNewGame) {
    for (uint32_t selection : {0u, 1u, 2u}) {
        SCOPED_TRACE(selection);
        in_ = {};
        in_.accept = true;
        wr32(self_ + 0x18, selection);
        // 7 matches no selection, so the byte can end up equal to the selection only by being
        // written during the frame.
        wr8(0x4AB69C, 7);
        EXPECT_EQ(frame(kChoice, 2), 0u);
        const std::string d = std::to_string(selection);
        // The difficulty is set twice: once from the selection, and again after "new game" has
        // zeroed it, using the value read just before the reset.
        EXPECT_EQ(middle(), (Events{"set difficulty " + d, "sound 2713 L", "sound 2714 R", "audio fade", "level 0",
                                    "get difficulty", "new game", "set difficulty " + d}));
        EXPECT_EQ(rd8(0x4AB69C), selection);
        EXPECT_EQ(rd32(self_ + 4), 6u);
        // The handle of the second select sound is kept because the after-fade handler polls it
        // and holds the screen until it has stopped.
        EXPECT_EQ(rd32(self_ + 0x1F8), 0x9000u + 2714);
        EXPECT_EQ(rd32(self_ + 0x204), 3u);
    }
    // A selection outside 0..2 is not stored; the difficulty read back is.
    wr32(self_ + 0x18, 3);
    wr8(0x4AB69C, 1);
    frame(kChoice, 2);
    // The first event is the sound, so no "set difficulty" came from the selection of 3. The later
    // read and store around the reset still happen.
    EXPECT_EQ(middle().front(), "sound 2713 L");
    EXPECT_EQ(rd8(0x4AB69C), 1u);  // the difficulty read before the reset, stored again
}

TEST_F(MainMenuFrame, NoInputWhileTheListIsShownOrTheFadeRuns) {
    in_.fired = {2, 3, 4, 5};
    in_.accept = true;
    for (uint32_t fade : {1u, 3u}) {
        wrf(self_ + 0x1FC, 3.0f);
        frame(kList, fade);
        EXPECT_EQ(middle(), Events{}) << fade;
        // The idle timer stands still as well, so a slow fade cannot use up waiting time.
        EXPECT_EQ(rdf(self_ + 0x1FC), 3.0f);
    }
    // The screen is fully shown now, so the list byte alone is what blocks the input.
    wr8(self_ + 0x1F4, 1);
    frame(kChoice, 2);
    EXPECT_EQ(middle(), Events{});
    // The release clears the byte at the start of the next frame.
    in_.released13 = true;
    // `accept` is still true from the top of the test. With the directions gone, that held accept
    // is what the choice acts on in the very frame the release is seen.
    in_.fired = {};
    wr32(self_ + 0x18, 1);
    frame(kChoice, 2);
    EXPECT_EQ(middle(), (Events{"set difficulty 1", "sound 2713 L", "sound 2714 R", "audio fade", "level 0",
                                "get difficulty", "new game", "set difficulty 1"}));
}

TEST_F(MainMenuFrame, AfterTheFadeByState) {
    const std::string name = std::to_string(0x173F04);
    // The film path drops the rest of the frame: no colours or draw follow. "music 01" is the two
    // arguments 0 and 1 written together.
    const Events film = {"input reset", "apply", "audio fade end", "film " + name + " 0 1 17185", "input reset",
                         "audio fade end", "music 01", "loading 1", "loading off"};
    // Takes the first list by value, so the shared lists can be extended for one row without
    // changing them for the next.
    auto with = [](Events a, const Events& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The cursor's y follows the highlighted item at 28 a row from 260. These rows use item 3, so
    // 260 + 3 * 28 = 344.
    const Events to_list = {"restart 25", "cursor 26 320 344", "sound 2717 L", "sound 2718 R"};
    const struct {
        const char* name;
        uint32_t state, item, next;
        float idle;
        uint32_t tweak_word;
        bool playing;
        Events events;  // the whole frame's after the fade step
        uint32_t done, state_after, fade_after, item_after, selection_after;
        bool released;
    } cases[] = {
        {"list: idle ran out", kList, 3, 0, 0.125f, 0, false,
         with(film, {"sound 2717 L", "sound 2718 R"}), 0, 1, 1, 0, 9, false},
        {"list: new game opens the choice", kList, 0, 0, 1.0f, 0, false,
         with({"element 18 0", "sound 2717 L", "sound 2718 R", "list 11", "cursor 26 320 394"}, kTail), 0, 3, 1, 0, 1, false},
        {"list: to options", kList, 2, 5, 1.0f, 0, false, {"apply"}, 1, kList, 0, 2, 9, false},
        {"list: to play", kList, 2, 6, 1.0f, 0, false, {"apply", "audio fade", "front end off", "pool"}, 1, kList, 0, 2, 9, true},
        {"list: to screen 2", kList, 2, 2, 1.0f, 0, false, {"apply", "front end off", "pool"}, 1, kList, 0, 2, 9, true},
        {"list: to load", kList, 2, 3, 1.0f, 0, false, {"apply", "front end off", "pool"}, 1, kList, 0, 2, 9, true},
        {"list: to 7", kList, 2, 7, 1.0f, 0, false, {"apply", "front end off", "pool"}, 1, kList, 0, 2, 9, true},
        {"list: to 8", kList, 2, 8, 1.0f, 0, false, {"apply"}, 1, kList, 0, 2, 9, false},
        {"title: idle ran out", kTitle, 3, 0, 0.125f, 0, false, film, 0, kTitle, 1, 3, 9, false},
        {"title: to the list", kTitle, 3, 0, 0.25f, 0, false, with(to_list, kTail), 0, 0, 1, 3, 9, false},
        {"confirm page, tweak 2", kConfirm, 3, 0, 0.0f, 2, false, with({"tweak"}, kTail), 0, 1, 1, 3, 9, false},
        {"confirm page, tweak 1", kConfirm, 3, 0, 0.0f, 1, false, with({"tweak"}, kTail), 0, 1, 1, 3, 9, false},
        {"choice: waits for the sound", kChoice, 3, 6, 0.0f, 0, true, with({"playing? 4711"}, kTail), 0, kChoice, 0, 3, 9, false},
        {"choice: to play", kChoice, 3, 6, 0.0f, 0, false, {"playing? 4711", "apply", "front end off", "pool"}, 1, kChoice, 0, 3, 9, true},
        {"choice: cancelled", kChoice, 3, 0, 0.0f, 0, false, with(with(to_list, {"list 0"}), kTail), 0, 0, 1, 3, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t word = heap(4);
        wr32(word, c.tweak_word);
        tweak_ = word;
        wr32(0x4AB2D0, 0xC0DE);
        wr32(0x4327E0, 0x1111);
        playing_ = c.playing;
        wr32(self_ + 0x14, c.item);
        // 9 is no valid selection. It shows that opening the choice sets the middle entry, 1, and
        // that the other paths leave the field alone.
        wr32(self_ + 0x18, 9);
        wr32(self_ + 4, c.next);
        wr32(self_ + 0x1F8, 4711);
        wrf(self_ + 0x1FC, c.idle);
        wr32(FrontEndAssetSlots::kLoaded, 1);
        EXPECT_EQ(frame(c.state, 0), c.done);
        // Drops the leading "fade step" event, which the rows leave out.
        Events got(events_.begin() + 1, events_.end());
        EXPECT_EQ(got, c.events);
        EXPECT_EQ(rd32(self_ + 0x10), c.state_after);
        EXPECT_EQ(rd32(self_ + 0x204), c.fade_after);
        // A new fade in has to start from level 0, otherwise the next page would appear part way
        // through.
        if (c.fade_after == 1) { EXPECT_EQ(rdf(self_ + 0x208), 0.0f); }
        EXPECT_EQ(rd32(self_ + 0x14), c.item_after);
        EXPECT_EQ(rd32(self_ + 0x18), c.selection_after);
        EXPECT_EQ(rd32(FrontEndAssetSlots::kLoaded), c.released ? 0u : 1u);
        // Only a tweak value of 2 copies the word at 0x4AB2D0 over the one at 0x4327E0. With 1 or
        // 0 the old 0x1111 must remain.
        EXPECT_EQ(rd32(0x4327E0), c.tweak_word == 2 ? 0xC0DEu : 0x1111u);
        // These are the rows where the title or the list timed out, 0.125 being equal to the
        // planted zero. The timer must be reloaded, or the film would start again after the next
        // fade. The confirm page and the choice are left out because they do not look at it.
        if (c.idle <= 0.125f && c.state != kConfirm && c.state != kChoice) {
            EXPECT_EQ(rd32(self_ + 0x1FC), 0x41A80000u);
        }
    }
}

TEST_F(MainMenuFrame, ConfirmPageWithoutTheTweak) {
    // With no address to read from, the copy is skipped, yet the page still moves on to state 1.
    tweak_ = 0;
    wr32(0x4327E0, 0x1111);
    frame(kConfirm, 0);
    EXPECT_EQ(rd32(0x4327E0), 0x1111u);
    EXPECT_EQ(rd32(self_ + 0x10), 1u);
}

TEST_F(MainMenuFrame, ControllerLossAndReturn) {
    // Loss and return are checked one after the other in the same frame, so a controller that is
    // lost but already assigned again logs both halves and ends with the byte at 0. Without the
    // assignment the loss stays recorded at 1.
    const struct {
        const char* name;
        uint32_t state, controller;
        bool assigned;
        uint8_t lost_before, lost_after, list_after;
        Events events;  // between the fade draw and the text layer
    } cases[] = {
        {"lost in the list", 3, 0, false, 0, 1, 1, {"pause sounds", "input reset fe"}},
        {"lost on the title", 0, 0, false, 0, 0, 1, {}},
        {"lost and assigned again", 3, 0, true, 0, 0, 0, {"pause sounds", "input reset fe", "consume 2 1", "resume sounds"}},
        {"found again", 0, 1, true, 1, 0, 0, {"consume 2 1", "resume sounds"}},
        {"still waiting", 0, 1, false, 1, 1, 1, {}},
        {"byte 2 is not the loss", 0, 1, true, 2, 2, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller_ = c.controller;
        assigned_ = c.assigned;
        wr8(0x4338B4, c.lost_before);
        // Starts set, so a row expecting 0 proves that the return closed the list.
        wr8(self_ + 0x1F4, 1);
        wrf(self_ + 0x1FC, 3.0f);
        // The title state of the table is state 0, the check's own title is 1.
        frame(c.state == 0 ? 1 : c.state, 1);
        EXPECT_EQ(rd8(0x4338B4), c.lost_after);
        EXPECT_EQ(rd8(self_ + 0x1F4), c.list_after);
        Events got;
        bool in = false;
        for (const std::string& e : events_) {
            if (e == "text layer") break;
            if (in) got.push_back(e);
            if (e == "fade draw") in = true;
        }
        EXPECT_EQ(got, c.events);
    }
}

TEST_F(MainMenuFrame, UnknownCaseWordsAreJumpedTo) {
    // Stands at an address that is none of the known handlers. A table word that is not recognised
    // must be followed as a jump, with the object still in ecx, and not ignored.
    FakeFn elsewhere(0x0007A200, 0);
    ImagePlanter().words(0x7A2BC, {0x7A200, 0x79A66, 0x79BBB, 0x79E04});
    EXPECT_EQ(frame(kTitle, 2), 0u);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ecx, self_);
    EXPECT_EQ(middle(), Events{});
    ImagePlanter().words(0x7A2DC, {0x7A200, 0x79FA9, 0x79FDF, 0x7A12E});
    frame(kTitle, 0);
    EXPECT_EQ(elsewhere.calls.size(), 2u);
    ImagePlanter().words(0x7A2CC, {0x7A200, 0x79EF2, 0x79EC4, 0x79ED6});
    in_.accept = true;
    wr32(self_ + 0x14, 0);
    frame(kList, 2);
    EXPECT_EQ(elsewhere.calls.size(), 3u);
    // The replaced item handler was the one that would have asked for screen 5, so the next screen
    // stays 0.
    EXPECT_EQ(rd32(self_ + 4), 0u);
    // A state outside the tables runs no handler.
    EXPECT_EQ(frame(4, 2), 0u);
    // State 4 is one past the end of the four-word tables, so the index has to be checked before
    // the lookup.
    EXPECT_EQ(middle(), Events{});
    EXPECT_EQ(elsewhere.calls.size(), 3u);
}

TEST_F(MainMenuFrame, EntriesNothingReaches) { expect_unreached({0x00079986, 0x00079AD1, 0x0007A0F4}); }

}  // namespace
