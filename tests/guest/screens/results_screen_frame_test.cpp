// The results screen's frame: the controller housekeeping, the pause, the
// tally clock, the pages and both prompts' input, the hand-over with and
// without the asset reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "guest/screens/level_select.h"
#include "guest/screens/results_screen.h"
#include "logged_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens::FrontEndAssetSlots;
using screens::ResultsScreen;

namespace VAVODO_TEST_FILE {

using Events = std::vector<std::string>;

// One frame's controller input as the fakes answer it. Button numbers in pressed answer 0xE8960
// and those in fired answer 0xE89B0, so {{}, {4}} fires button 4 with nothing pressed. The stick
// rests at 0.125 because the image's zero is planted there: an x of 0.0 therefore counts as left
// and 0.25 as right, and a y of 0.0 counts as down.
struct Input {
    std::set<uint32_t> pressed, fired{};
    bool accept = false;
    double x = 0.125, y = 0.125;  // the planted zero: neither side
};

// Runs the real frame at 0x72ED0 against fakes that either answer from a member or name themselves
// in one event list. A test plants state at offsets from self_, sets the members and in_, calls
// frame(), then compares the events, the return value and the fields. The fade step, the item
// moves and the drawing are fakes too, so they don't disturb the fields under test.
class ResultsFrame : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(ResultsScreen::kBytes);
        ImagePlanter().roles();  // zero 0.125
        ImagePlanter().u32(0x1B1A04, 41).u32(0x1B1A24, 42);
        wrf(0x4B8BA0, 0.25f);
        wr32(0x1CB8B4, 3);
        for (uint32_t a : {0xE8B20u, 0xE00E0u, 0xE01E0u, 0xE0370u, 0xE3540u, 0xE8460u, 0xE8830u})
            fakes_.add(a, nullptr);
        // The fake holds a pointer to the member, not its value, so a test can change an answer
        // between frames without registering again. The empty string it returns leaves no entry in
        // the event list, and the exact lists below depend on that.
        auto answer = [this](uint32_t a, uint32_t* v) { fakes_.add(a, [v](const FakeCall&) { g_eax = *v; return ""; }); };
        answer(0xE8740, &controller_);
        answer(0xE8360, &assigned_);
        answer(0xD0B50, &opens_);
        answer(0xE8300, &active_);
        answer(0xE8370, &answers_);
        answer(0xE87D0, &changed_);
        answer(0xD1BF0, &level_);
        answer(0xD2310, &hero_);
        // Only the arguments (1, 1) get beaten_; others get 0. A frame that asked with different
        // arguments would fail "first level again", which expects no prompt.
        fakes_.add(0xD2420, [this](const FakeCall& c) { g_eax = c.arg(0) == 1 && c.arg(1) == 1 ? beaten_ : 0; return ""; });
        fakes_.add(0xE8510, [this](const FakeCall& c) { g_eax = c.arg(1) == 13 && released_; return ""; });
        fakes_.add(0x3EC40, [](const FakeCall&) { return "fade step"; }, 4);
        fakes_.add(0x71430, [](const FakeCall&) { return "timer"; });
        fakes_.add(0x71480, [](const FakeCall&) { return "list step"; });
        fakes_.x87(0xE86D0, [this](const FakeCall& c) { return c.arg(1) == 9 ? in_.x : in_.y; });
        fakes_.add(0xE89B0, [this](const FakeCall& c) { g_eax = in_.fired.count(c.arg(1)) ? 1 : 0; return ""; });
        // A read whose first argument is 0 leaves no event. A nonzero one is logged as a consume,
        // as in the "back" case of ControllerHousekeeping.
        fakes_.add(0xE8960, [this](const FakeCall& c) {
            g_eax = in_.pressed.count(c.arg(1)) ? 1 : 0;
            return c.arg(0) == 0 ? "" : "consume " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1));
        });
        fakes_.add(0xE8AA0, [this](const FakeCall&) { g_eax = in_.accept; return ""; });
        // The fourth argument is compared as raw float bits: 0xBF800000 is -1.0f and adds L,
        // 0x3F800000 is 1.0f and adds R. Other values add nothing, so a plain "sound 2998" also
        // shows that neither of the two was passed.
        fakes_.add(0xC3640, [](const FakeCall& c) {
            return "sound " + std::to_string(c.arg(0)) + (c.arg(3) == 0xBF800000 ? " L" : c.arg(3) == 0x3F800000 ? " R" : "");
        });
        fakes_.add(0xCB130, [](const FakeCall& c) { return "element " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)); }, 8);
        fakes_.add(0xCB4C0, [](const FakeCall& c) { return "menu text " + std::to_string(c.arg(0)); }, 4);
        fakes_.add(0x71250, [](const FakeCall&) { return "shorten"; });
        fakes_.add(0xC9200, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_ + 0x1D8); return "prompt"; });
        fakes_.add(0xD0570, [](const FakeCall& c) { return "select " + std::to_string(c.arg(0)); }, 4);
        fakes_.add(0xD0660, [](const FakeCall&) { return "previous"; });
        fakes_.add(0xD05F0, [](const FakeCall&) { return "next"; });
        fakes_.add(0xD2B90, [](const FakeCall& c) { return "tally " + std::to_string(c.arg(0)); });
        fakes_.add(0xD1C00, [](const FakeCall& c) { return "level " + std::to_string(c.arg(0)); });
        fakes_.add(0xD2300, [](const FakeCall& c) { return "hero " + std::to_string(c.arg(0)); });
        fakes_.add(0xC35B0, [](const FakeCall&) { return "pause sounds"; });
        fakes_.add(0xC35C0, [](const FakeCall&) { return "resume sounds"; });
        fakes_.add(0xE0280, [](const FakeCall&) { return "apply"; });
        fakes_.add(0xE08D0, [](const FakeCall&) { return "front end off"; });
        fakes_.add(0xE6AE0, [](const FakeCall&) { return "pool"; });
        fakes_.add(0xE7340, [](const FakeCall& c) { return "loading " + std::to_string(c.arg(0)); });
        fakes_.add(0x72320, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "draw"; });
        fakes_.add(0x71350, [](const FakeCall&) { return "list draw"; });
        fakes_.add(0x3ECD0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_ + 0x3B8); return "fade draw"; });
    }
    // The fade state is written before the call, so a value read back afterwards shows whether the
    // frame changed it: the input cases start at 2 and end at 3 when the screen begins to leave.
    // The event list is cleared first and holds one frame. Only the low byte of eax is the result.
    uint32_t frame(uint32_t fade = 2) {
        wr32(self_ + 0x3B8, fade);
        fakes_.events.clear();
        return GuestCall(0x00072ED0).ecx(self_).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    // Cuts out the events between "list step" and "draw", where the frame handles input. The flag
    // is set after the push, so "list step" itself stays out. A frame that never reaches the list
    // step gives an empty list.
    Events input() const {
        Events out;
        bool in = false;
        for (const std::string& e : fakes_.events) {
            if (e == "draw") break;
            if (in) out.push_back(e);
            if (e == "list step") in = true;
        }
        return out;
    }
    // The defaults describe an undisturbed frame: controller present and assigned, and a level and
    // hero that are neither the first level nor level 14 with hero 4, the two situations that open
    // the second prompt.
    uint32_t self_ = 0, controller_ = 1, assigned_ = 1, opens_ = 1, active_ = 1, answers_ = 1, changed_ = 0;
    uint32_t level_ = 5, hero_ = 2, beaten_ = 1;
    bool released_ = false;
    Input in_;
    screens_test::EventFakes fakes_;
};

const Events kPair = {"sound 2703 L", "sound 2704 R"};

Events with(Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each row runs one frame from a fresh state. Left leads to page 1 and right to page 0; on the
// page already shown they do nothing. Accept on page 1 opens prompt 1. On page 0 the level
// decides: the unbeaten first level or level 14 with hero 4 sets next screen 7 and opens prompt 2,
// while the other rows go straight to fade 3.
TEST_F(ResultsFrame, PagesAndTheLevelEndChoice) {
    const struct {
        const char* name;
        uint8_t open;
        uint32_t page, level, hero, beaten;
        uint8_t no_continue;
        Input in;
        Events events;
        uint32_t page_after, next, prompt, fade;
        uint8_t box;
    } cases[] = {
        {"left to page 1", 1, 0, 5, 2, 1, 0, {{}, {4}}, {"element 41 1", "element 42 0", "menu text 28", "sound 2998"}, 1, 0, 0, 2, 0},
        {"stick left on page 1", 1, 1, 5, 2, 1, 0, {{}, {}, false, 0.0}, {}, 1, 0, 0, 2, 0},
        {"left while closed", 0, 0, 5, 2, 1, 0, {{}, {4}}, {}, 0, 0, 0, 2, 0},
        {"right to page 0", 1, 1, 5, 2, 1, 0, {{}, {5}}, {"element 41 0", "element 42 1", "menu text 29", "sound 2998"}, 0, 0, 0, 2, 0},
        {"stick right on page 0", 1, 0, 5, 2, 1, 0, {{}, {}, false, 0.25}, {}, 0, 0, 0, 2, 0},
        {"button 13", 1, 0, 5, 2, 1, 0, {{13}}, {"sound 2708"}, 0, 0, 0, 2, 1},
        {"button 13 while closed", 0, 0, 5, 2, 1, 0, {{13}}, {}, 0, 0, 0, 2, 0},
        {"accept while closed", 0, 1, 5, 2, 1, 0, {{}, {}, true}, {"shorten"}, 1, 0, 0, 2, 0},
        {"accept on page 1", 1, 1, 5, 2, 1, 0, {{}, {}, true}, with({"prompt", "select 1"}, kPair), 1, 0, 1, 2, 0},
        {"first level, hero 1 new", 1, 0, 1, 2, 0, 0, {{}, {}, true}, with({"tally 2", "prompt", "select 0"}, kPair), 0, 7, 2, 2, 0},
        {"level 14, hero 4", 1, 0, 14, 4, 1, 0, {{}, {}, true}, with({"tally 4", "prompt", "select 0"}, kPair), 0, 7, 2, 2, 0},
        {"level 14, hero 3", 1, 0, 14, 3, 1, 0, {{}, {}, true}, kPair, 0, 10, 0, 3, 0},
        {"first level again", 1, 0, 1, 2, 1, 0, {{}, {}, true}, with({"tally 2"}, kPair), 0, 1, 0, 3, 0},
        {"continue", 1, 0, 5, 2, 1, 0, {{}, {}, true}, kPair, 0, 10, 0, 3, 0},
        {"continue held back", 1, 0, 5, 2, 1, 1, {{}, {}, true}, kPair, 0, 0, 0, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one screen object, so what an earlier row left must be written over. The
        // "button 13" row, for instance, sets the byte at 0x5FC, and that would hold back the
        // input of the rows after it.
        wr8(0x429030, c.open);
        wr32(self_ + 0x3C8, c.page);
        level_ = c.level, hero_ = c.hero, beaten_ = c.beaten;
        wr8(self_ + 0x3B4, c.no_continue);
        wr32(self_ + 0x3B0, 0), wr32(self_ + 4, 0), wr8(self_ + 0x5FC, 0), wr32(self_ + 0x3A0, 0);
        in_ = c.in;
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(input(), c.events);
        EXPECT_EQ(rd32(self_ + 0x3C8), c.page_after);
        EXPECT_EQ(rd32(self_ + 4), c.next);
        EXPECT_EQ(rd32(self_ + 0x3B0), c.prompt);
        EXPECT_EQ(rd32(self_ + 0x3B8), c.fade);
        EXPECT_EQ(rd8(self_ + 0x5FC), c.box);
        // The text number is checked only where a prompt opens: 64 for prompt 1 and 293 for prompt
        // 2. These numbers name the rows of the Prompts test.
        if (c.prompt) { EXPECT_EQ(rd32(self_ + 0x3A0), c.prompt == 1 ? 64u : 293u); }
    }
}

// Starts with a prompt already open. In prompt 1, item 0 acts by page: on page 1 it replays, with
// level 5 going to 4 but level 14 to 12, and on page 0 it takes the same choice as accept on that
// page. Item 1 closes the prompt, and item 2 does nothing. In prompt 2, "go on" starts the fade
// and keeps the next screen that was set before.
TEST_F(ResultsFrame, Prompts) {
    const struct {
        const char* name;
        uint32_t prompt, item, page, level, hero, beaten;
        Input in;
        Events events;
        uint32_t next, prompt_after, fade;
    } cases[] = {
        {"64: up", 1, 0, 1, 5, 2, 1, {{}, {2}}, {"previous", "sound 2998"}, 0x77, 1, 2},
        {"64: stick down", 1, 0, 1, 5, 2, 1, {{}, {}, false, 0.125, 0.0}, {"next", "sound 2998"}, 0x77, 1, 2},
        {"64: no", 1, 1, 1, 5, 2, 1, {{}, {}, true}, {"sound 2998"}, 0x77, 0, 2},
        {"64: replay level 5", 1, 0, 1, 5, 2, 1, {{}, {}, true}, {"tally 2", "level 4", "sound 2998"}, 6, 1, 3},
        {"64: replay level 14", 1, 0, 1, 14, 2, 1, {{}, {}, true}, {"tally 2", "level 12", "sound 2998"}, 6, 1, 3},
        {"64: yes on page 0, level 14 hero 4", 1, 0, 0, 14, 4, 1, {{}, {}, true}, {"sound 2998"}, 10, 1, 3},
        {"64: yes on page 0, first level", 1, 0, 0, 1, 4, 0, {{}, {}, true}, {"tally 4", "prompt", "select 0", "sound 2998"}, 7, 2, 2},
        {"64: a third item", 1, 2, 1, 5, 2, 1, {{}, {}, true}, {}, 0x77, 1, 2},
        {"293: back does nothing", 2, 0, 0, 5, 2, 1, {{14, 0}}, {}, 0x77, 2, 2},
        {"293: go on", 2, 0, 0, 5, 2, 1, {{}, {}, true}, {"sound 2998"}, 0x77, 2, 3},
        {"293: start over", 2, 1, 0, 5, 2, 1, {{}, {}, true}, {"hero 1", "level 1", "sound 2998"}, 6, 2, 3},
        {"293: level 14 hero 4", 2, 1, 0, 14, 4, 1, {{}, {}, true}, {"sound 2998"}, 2, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(0x429030, 1);
        wr32(self_ + 0x3B0, c.prompt);
        // The highlighted item is planted directly, because the fakes for previous, next and
        // select only log and don't move it.
        wr32(self_ + 0x1D8 + 0xF0, c.item);
        wr32(self_ + 0x3C8, c.page);
        level_ = c.level, hero_ = c.hero, beaten_ = c.beaten;
        // 0x77 is no next screen used here, so finding it afterwards proves that the frame did not
        // write the field.
        wr32(self_ + 4, 0x77);
        wr8(self_ + 0x3B4, 0);
        in_ = c.in;
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(input(), c.events);
        EXPECT_EQ(rd32(self_ + 4), c.next);
        EXPECT_EQ(rd32(self_ + 0x3B0), c.prompt_after);
        EXPECT_EQ(rd32(self_ + 0x3B8), c.fade);
    }
}

// Leaving takes both a finished fade (state 0) and a nonzero next screen; then the frame returns 1
// and skips the draw. With one of the two lacking it draws and returns 0. Next screens 1, 2, 6, 7
// and 10 also reset the assets.
TEST_F(ResultsFrame, HandOverAndGates) {
    const Events reset = {"apply", "front end off", "pool", "loading 1"};
    for (uint32_t next = 1; next <= 11; next++) {
        SCOPED_TRACE(next);
        wr32(self_ + 4, next);
        // Set again on each pass, since a resetting hand-over clears it and the following pass
        // must start from a loaded state.
        wr32(FrontEndAssetSlots::kLoaded, 1);
        EXPECT_EQ(frame(0), 1u);
        const bool resets = next == 1 || next == 2 || next == 6 || next == 7 || next == 10;
        // Skips the three steps that open the frame, so the list must hold at least three events.
        // What remains begins with "apply", which comes before the asset reset.
        Events got(fakes_.events.begin() + 3, fakes_.events.end());
        EXPECT_EQ(got, resets ? reset : Events{"apply"});
        EXPECT_EQ(rd32(FrontEndAssetSlots::kLoaded), resets ? 0u : 1u);
    }
    // Faded out without a next screen, or fading: the draw.
    const Events drawn = {"fade step", "timer", "list step", "draw", "list draw", "fade draw", "apply"};
    wr32(self_ + 4, 0);
    EXPECT_EQ(frame(0), 0u);
    EXPECT_EQ(fakes_.events, drawn);
    wr32(self_ + 4, 6);
    EXPECT_EQ(frame(3), 0u);
    EXPECT_EQ(fakes_.events, drawn);
    // The message box holds the input until button 13's release.
    in_.fired = {4};
    // Button 4 stays fired through both frames. The first leaves the page alone because the box is
    // open; the second sees the release and turns to page 1 in that same frame.
    wr8(0x429030, 1), wr32(self_ + 0x3C8, 0), wr32(self_ + 4, 0), wr8(self_ + 0x5FC, 1);
    frame();
    EXPECT_EQ(input(), Events{});
    released_ = true;
    frame();
    EXPECT_EQ(rd32(self_ + 0x3C8), 1u);
}

// The frame time is 0.25 and the planted zero 0.125. So 0.5 falls to 0.25, while 0.3125 would
// reach 0.0625 and is held at 0.125. A value that starts at or below the zero is not touched,
// which is why -1.0 stays. All the numbers are exact in binary, so plain equality works.
TEST_F(ResultsFrame, CountdownHeldAtZero) {
    const struct {
        float before, after;
    } cases[] = {{0.5f, 0.25f}, {0.25f, 0.125f}, {0.3125f, 0.125f}, {0.125f, 0.125f}, {-1.0f, -1.0f}};
    for (const auto& c : cases) {
        wrf(self_ + 0x418, c.before);
        frame(1);
        EXPECT_EQ(rdf(self_ + 0x418), c.after) << c.before;
    }
}

// The "taken" row meets every condition for setting the byte at 0x4290E8, and the five rows from
// "no change to take" on, apart from "taken before", each break one of them. The sounds are paused
// on any frame without a controller, even when the pause flag was already set. "back" undoes the
// pause.
TEST_F(ResultsFrame, ControllerHousekeeping) {
    const struct {
        const char* name;
        uint32_t controller, opens, active, answers, level, assigned, changed;
        uint8_t taken, paused;
        Events events;  // before the frame's step
        uint8_t taken_after, paused_after;
    } cases[] = {
        {"present", 1, 1, 1, 1, 1, 1, 1, 0, 0, {}, 0, 0},
        {"taken", 0, 1, 1, 1, 1, 0, 1, 0, 0, {"pause sounds"}, 1, 1},
        {"no change to take", 0, 1, 1, 1, 1, 0, 0, 0, 0, {"pause sounds"}, 0, 1},
        {"save file closed", 0, 0, 1, 1, 1, 0, 1, 0, 0, {"pause sounds"}, 0, 1},
        {"no active port", 0, 1, 0, 1, 1, 0, 1, 0, 0, {"pause sounds"}, 0, 1},
        {"port silent", 0, 1, 1, 0, 1, 0, 1, 0, 0, {"pause sounds"}, 0, 1},
        {"taken before", 0, 1, 1, 1, 1, 0, 1, 1, 0, {"pause sounds"}, 1, 1},
        {"not the first level", 0, 1, 1, 1, 2, 0, 1, 0, 0, {"pause sounds"}, 0, 1},
        {"paused already", 0, 1, 1, 1, 1, 0, 1, 0, 1, {"pause sounds"}, 0, 1},
        {"back", 1, 1, 1, 1, 1, 1, 0, 0, 1, {"consume 3 1", "resume sounds"}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller_ = c.controller, opens_ = c.opens, active_ = c.active, answers_ = c.answers;
        level_ = c.level, assigned_ = c.assigned, changed_ = c.changed;
        wr8(0x4290E8, c.taken);
        wr8(0x429824, c.paused);
        // Planted as open in every row so that the "back" row can show that the controller's
        // return clears it.
        wr8(self_ + 0x5FC, 1);
        frame(1);
        Events got;
        // A paused frame has no "fade step", so "draw" must end the scan as well; otherwise the
        // drawing events would be counted as housekeeping.
        for (const std::string& e : fakes_.events) {
            if (e == "fade step" || e == "draw") break;
            got.push_back(e);
        }
        EXPECT_EQ(got, c.events);
        EXPECT_EQ(rd8(0x4290E8), c.taken_after);
        EXPECT_EQ(rd8(0x429824), c.paused_after);
        // Paused: no frame step, only the draw.
        const bool stepped = std::find(fakes_.events.begin(), fakes_.events.end(), "fade step") != fakes_.events.end();
        EXPECT_EQ(stepped, c.paused_after == 0);
        if (c.name == std::string("back")) { EXPECT_EQ(rd8(self_ + 0x5FC), 0u); }
    }
}

TEST_F(ResultsFrame, ContinueEntryNothingReaches) { expect_unreached({0x00073537}); }

}  // namespace
