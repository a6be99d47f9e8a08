// The options screen's frame: row moves, every row's left and right handler
// through the permuted case tables, list and cancel, the page and fade
// gates, the controller loss and the sample sounds' volume.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "guest/screens/options_screen.h"
#include "logged_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::OptionsScreen;

namespace VAVODO_TEST_FILE {

using Events = std::vector<std::string>;

// The row tables are planted with neighbouring rows swapped: row 0 reaches
// the music handlers, 1 the effects', 2 the switch's, 3 the sound mode's,
// 4 the difficulty's, 5 vibration's.
constexpr uint32_t kMusicRow = 0, kEffectsRow = 1, kSwitchRow = 2, kModeRow = 3, kDifficultyRow = 4, kVibrationRow = 5;

// Stream output keeps the expected strings short: 0.625 prints as 0.625 and 1.0 as 1, where
// std::to_string would pad both to six decimals.
std::string f2s(float f) {
    std::ostringstream o;
    o << f;
    return o.str();
}

// Float arguments reach the fakes as 32-bit stack words, so the bits are copied and not converted.
float as_float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The case table fills this by position, so the order of the fields matters: {0.5, 0.5, 1, 2}
// means effects, music, mode 1 and difficulty 2, with the two bytes left at 0.
struct Settings {
    double effects = 0.5, music = 0.5;
    uint32_t mode = 1, difficulty = 1;
    uint8_t switch_byte = 0, vibration = 0;
};

// Runs the real frame routine at 0x7AD00 with its callees faked as short event strings. Settings
// live in s_: the setter fakes write them and the getter fakes read them back, so a value changed
// early in a frame is what later code in that frame sees.
class OptionsFrame : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(OptionsScreen::kBytes);
        ImagePlanter().roles();  // zero 0.125, top 1.25
        // 0x18AC68 is the step of both volumes, 0.125. The planted values are binary fractions, so
        // sums such as 0.5 + 0.125 = 0.625 are exact and the strings match.
        ImagePlanter().f32(0x18AC68, 0.125f).f32(0x173F64, 1.125f).f32(0x17BD84, 0.0625f);
        ImagePlanter().words(0x7B574, {0x7B049, 0x7AFE7, 0x7B16B, 0x7B0D1, 0x7B1AA, 0x7B1C8});
        ImagePlanter().words(0x7B58C, {0x7B2CD, 0x7B221, 0x7B3C7, 0x7B329, 0x7B3F1, 0x7B433});
        // The parameters of the two samples, 0.25 and -0.25, differ in sign, so that a mix-up of
        // the two shows in the mode tests.
        ImagePlanter().u32(0x1AFC30, 0x3E800000).u32(0x1AFC34, 0xBE800000);
        wr32(0x4B8BA0, 0x3D088889);
        wr32(0x1CB8B4, 1);
        wr32(self_ + 8, 4);
        event(0xE8740, [this](const FakeCall&) { g_eax = controller_; return ""; });
        event(0xE8830, [](const FakeCall&) { return "input reset"; });
        event(0xC3750, [](const FakeCall& c) { return "pause " + std::to_string(c.arg(0)); });
        event(0xC3760, [](const FakeCall& c) { return "resume " + std::to_string(c.arg(0)); });
        event(0xC35B0, [](const FakeCall&) { return "pause all"; });
        event(0xC35C0, [](const FakeCall&) { return "resume all"; });
        event(0xE8360, [this](const FakeCall&) { g_eax = assigned_; return ""; });
        // A query with first argument 0 returns an empty string, which leaves no event. Other
        // calls are logged as consume, which the controller's return relies on.
        event(0xE8960, [this](const FakeCall& c) {
            g_eax = pressed_.count(c.arg(1)) ? 1 : 0;
            return c.arg(0) == 0 ? "" : "consume " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1));
        });
        // The third argument must be the bits of 0.7 whenever a direction is asked for. fired_
        // holds the directions that answer yes: 2 up, 3 down, 4 left, 5 right.
        event(0xE89B0, [this](const FakeCall& c) {
            EXPECT_EQ(c.arg(2), 0x3F333333u);
            g_eax = fired_.count(c.arg(1)) ? 1 : 0;
            return "";
        });
        for (uint32_t a : {0xE00E0u, 0xE01E0u, 0xE0370u, 0xE3540u, 0xE8B20u}) event(a, nullptr);
        // Button 13 alone can report a release; it closes the list that the same button opens.
        event(0xE8510, [this](const FakeCall& c) { g_eax = c.arg(1) == 13 && released_; return ""; });
        event(0x3EC40, [](const FakeCall&) { return "fade step"; }, 4);
        event(0x3EBE0, [](const FakeCall& c) { return "fade colour " + std::to_string(c.arg(0)); }, 12);
        event(0xC3680, [](const FakeCall& c) {
            EXPECT_EQ(c.arg(6), 0u);
            return "sound " + std::to_string(c.arg(0));
        });
        event(0x7A9C0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "refresh"; });
        event(0xC3140, [this](const FakeCall& c) { s_.effects = as_float(c.arg(0)); return "effects " + f2s(as_float(c.arg(0))); });
        event(0xC3100, [this](const FakeCall& c) { s_.music = as_float(c.arg(0)); return "music " + f2s(as_float(c.arg(0))); });
        event(0xC3590, [this](const FakeCall&) { g_eax = s_.mode; return ""; });
        event(0xEA800, [this](const FakeCall&) { g_eax = s_.mode; return ""; });
        event(0xC35A0, [this](const FakeCall& c) { s_.mode = c.arg(0); return "mode " + std::to_string(c.arg(0)); });
        event(0xEDE10, [](const FakeCall& c) { return "sample mode " + std::to_string(c.arg(0)) + " " + f2s(as_float(c.arg(1))); });
        event(0xEDD60, [](const FakeCall& c) { return "sample volume " + std::to_string(c.arg(0)) + " " + f2s(as_float(c.arg(1))); });
        // Bit 8 is set on purpose: the caller has to look at the low byte alone. With vibration 0,
        // eax is 0x100, which a test of the whole register would take for on.
        event(0x1F870, [this](const FakeCall& c) { EXPECT_EQ(c.arg(0), 0xFFFFFFFFu); g_eax = 0x100u | s_.vibration; return ""; });
        event(0x1F840, [this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 0xFFFFFFFFu);
            s_.vibration = static_cast<uint8_t>(c.arg(1));
            return "vibration " + std::to_string(c.arg(1));
        });
        // Same noise in bit 8 as for vibration: difficulty 2 arrives as 0x102 and must still be
        // treated as 2.
        event(0xD2390, [this](const FakeCall&) { g_eax = 0x100u | s_.difficulty; return ""; });
        event(0xD2380, [this](const FakeCall& c) { s_.difficulty = c.arg(0); return "difficulty " + std::to_string(c.arg(0)); });
        event(0xC35E0, [](const FakeCall&) { return "audio fade"; });
        event(0x7A4D0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_); return "draw"; });
        event(0x3ECD0, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_ + 0x10); return "fade draw"; });
        event(0xE0280, [](const FakeCall&) { return "apply"; });
        // These results come back on the x87 stack, not in eax. Argument 9 selects the sideways
        // axis; any other value gets the up and down axis.
        x87(0x000E86D0, [this](const FakeCall& c) { return c.arg(1) == 9 ? across_ : along_; });
        x87(0x000C3130, [this](const FakeCall&) { return s_.effects; });
        x87(0x000C30E0, [this](const FakeCall&) { return s_.music; });
        // A fade level of one half, so that scaled and unscaled sample volumes differ.
        x87(0x0003EC00, [this](const FakeCall& c) { EXPECT_EQ(c.ecx, self_ + 0x10); return 0.5; });
    }
    void event(uint32_t address, screens_test::EventFakes::Describe describe, uint32_t pops = 0) {
        fakes_.add(address, std::move(describe), pops);
    }
    void x87(uint32_t address, std::function<double(const FakeCall&)> value) { fakes_.x87(address, std::move(value)); }
    // Runs one frame from a chosen fade state; 2 is the state in which input is handled. The
    // switch has no getter to fake, so its byte is copied from s_ into guest memory before the
    // call and back afterwards. The result is the low byte of eax, 1 when the screen is done.
    uint32_t frame(uint32_t fade = 2) {
        wr32(self_ + 0x10, fade);
        wr8(0x4ACF98, s_.switch_byte);
        fakes_.events.clear();
        const uint32_t done = GuestCall(0x0007AD00).ecx(self_).pops(0).result(Result::Al).run().eax & 0xFF;
        s_.switch_byte = rd8(0x4ACF98);
        return done;
    }
    // The events of the input step (after the fade colour, before the samples and the draw).
    Events input() const {
        // Collects from just after the fade colour up to the draw. A volume change gives "effects
        // 0.625", "sample volume 4660 0.625", "sound 2711", "refresh": that sample volume is kept
        // because "effects" precedes it, while one directly after "refresh" ends the collection.
        Events out;
        bool in = false;
        for (const std::string& e : events_) {
            // The samples' volume after the refresh is the frame's, not a handler's.
            const bool frame_samples = e.rfind("sample volume", 0) == 0 && !out.empty() && out.back() == "refresh";
            if (e == "draw" || (in && frame_samples)) break;
            if (in) out.push_back(e);
            if (e.rfind("fade colour", 0) == 0) in = true;
        }
        return out;
    }
    uint32_t self_ = 0, controller_ = 1, assigned_ = 1;
    bool released_ = false;
    double across_ = 0.125, along_ = 0.125;  // the planted zero: neither side
    std::set<uint32_t> pressed_, fired_;
    Settings s_;
    screens_test::EventFakes fakes_;
    // A reference to the fakes' own list, so it follows every frame. It has to be declared after
    // fakes_, since members are initialised in order of declaration.
    const Events& events_ = fakes_.events;
};

// Sound 2711 marks a change and 2709 a refusal. A volume that lands exactly on the planted limit,
// 1.25 or 0.125, plays 2709; one that would pass it is set to 1 or 0, which is not the limit
// planted here, and so plays 2711.
TEST_F(OptionsFrame, RowHandlersByTheTables) {
    const Events bump = {"sound 2709", "refresh"};
    // Appends the tail shared by successful changes. The switch cases pass an empty list because
    // that handler writes a byte and calls no setter.
    auto changed = [](Events e) {
        e.push_back("sound 2711");
        e.push_back("refresh");
        return e;
    };
    const struct {
        const char* name;
        uint32_t row;
        bool right;
        Settings before;
        Events events;
    } cases[] = {
        {"effects up", kEffectsRow, true, {0.5}, changed({"effects 0.625", "sample volume 4660 0.625"})},
        {"effects up at the limit", kEffectsRow, true, {1.125}, {"effects 1.25", "sample volume 4660 1.25", "sound 2709", "refresh"}},
        {"effects up past the limit", kEffectsRow, true, {1.1875}, changed({"effects 1", "sample volume 4660 1"})},
        {"effects down", kEffectsRow, false, {0.5}, changed({"effects 0.375", "sample volume 4660 0.375"})},
        {"effects down to the zero", kEffectsRow, false, {0.25}, {"effects 0.125", "sample volume 4660 0.125", "sound 2709", "refresh"}},
        {"effects down at the limit", kEffectsRow, false, {0.0625}, changed({"effects 0", "sample volume 4660 0"})},
        {"music up", kMusicRow, true, {0.5, 0.25}, changed({"music 0.375", "sample volume 4660 0.375"})},
        {"music down past the limit", kMusicRow, false, {0.5, 0.0625}, changed({"music 0", "sample volume 4660 0"})},
        {"mode up", kModeRow, true, {0.5, 0.5, 1}, changed({"mode 2", "sample mode 4660 -0.25"})},
        {"mode up at 2", kModeRow, true, {0.5, 0.5, 2}, bump},
        {"mode down to 0", kModeRow, false, {0.5, 0.5, 1}, changed({"mode 0", "sample mode 4660 0"})},
        {"mode down at 0", kModeRow, false, {0.5, 0.5, 0}, bump},
        {"switch on", kSwitchRow, false, {0.5, 0.5, 1, 1, 0}, changed({})},
        {"switch on already", kSwitchRow, false, {0.5, 0.5, 1, 1, 0x80}, bump},
        {"switch off", kSwitchRow, true, {0.5, 0.5, 1, 1, 0x80}, changed({})},
        {"switch off already", kSwitchRow, true, {0.5, 0.5, 1, 1, 0}, bump},
        {"vibration on", kVibrationRow, false, {0.5, 0.5, 1, 1, 0, 0}, changed({"vibration 1"})},
        {"vibration on already", kVibrationRow, false, {0.5, 0.5, 1, 1, 0, 1}, bump},
        {"vibration off", kVibrationRow, true, {0.5, 0.5, 1, 1, 0, 1}, changed({"vibration 0"})},
        {"vibration off already", kVibrationRow, true, {0.5, 0.5, 1, 1, 0, 0}, bump},
        {"difficulty down from 2", kDifficultyRow, false, {0.5, 0.5, 1, 2}, changed({"difficulty 1"})},
        {"difficulty down from 1", kDifficultyRow, false, {0.5, 0.5, 1, 1}, changed({"difficulty 0"})},
        {"difficulty down at 0", kDifficultyRow, false, {0.5, 0.5, 1, 0}, bump},
        {"difficulty down from 3", kDifficultyRow, false, {0.5, 0.5, 1, 3}, bump},
        {"difficulty up from 0", kDifficultyRow, true, {0.5, 0.5, 1, 0}, changed({"difficulty 1"})},
        {"difficulty up from 1", kDifficultyRow, true, {0.5, 0.5, 1, 1}, changed({"difficulty 2"})},
        {"difficulty up at 2", kDifficultyRow, true, {0.5, 0.5, 1, 2}, bump},
        {"difficulty up from 3", kDifficultyRow, true, {0.5, 0.5, 1, 3}, bump},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own settings. For the switch, 0x80 counts as on, so any
        // non-zero byte must be accepted; difficulty 3 lies outside 0 to 2 and moves neither way.
        s_ = c.before;
        fired_ = {c.right ? 5u : 4u};
        wr32(self_ + 0x24, c.row);
        // A sample handle of 0 means not running and gets no calls, so the events name 4660 alone.
        wr32(0x435F64, 0), wr32(0x435F68, 4660);  // only the second sample runs
        frame();
        EXPECT_EQ(input(), c.events);
        EXPECT_EQ(rd32(self_ + 0x24), c.row);
    }
    EXPECT_EQ(s_.switch_byte, 0u);
}

// Going from mode 2 to 1 passes 0.25 to the first sample and -0.25 to the second. The row handler
// cases run just the second sample, so the first one's parameter is checked here.
TEST_F(OptionsFrame, ModeReachesBothSamplesWithTheirParameter) {
    wr32(0x435F64, 11), wr32(0x435F68, 12);
    wr32(self_ + 0x24, kModeRow);
    fired_ = {4};
    s_.mode = 2;
    frame();
    EXPECT_EQ(input(), (Events{"mode 1", "sample mode 11 0.25", "sample mode 12 -0.25", "sound 2711", "refresh"}));
}

// A row move refreshes before it plays its sound, while a left or right handler plays first and
// refreshes after. The stick works against the planted zero of 0.125: 0.25 on the up and down axis
// is up, 0.0 is down.
TEST_F(OptionsFrame, MovesListAndCancel) {
    const struct {
        const char* name;
        uint32_t row, back_to;
        std::set<uint32_t> pressed, fired;
        double across, along;
        Events events;
        uint32_t row_after, next, fade;
        uint8_t list;
    } cases[] = {
        {"up at row 0", 0, 4, {}, {2}, 0.125, 0.125, {"sound 2709"}, 0, 0, 2, 0},
        {"up", 3, 4, {}, {2}, 0.125, 0.125, {"refresh", "sound 2711"}, 2, 0, 2, 0},
        {"stick up", 3, 4, {}, {}, 0.125, 0.25, {"refresh", "sound 2711"}, 2, 0, 2, 0},
        {"down at row 5", 5, 4, {}, {3}, 0.125, 0.125, {"sound 2709"}, 5, 0, 2, 0},
        {"down", 4, 4, {}, {3}, 0.125, 0.125, {"refresh", "sound 2711"}, 5, 0, 2, 0},
        {"stick down", 4, 4, {}, {}, 0.125, 0.0, {"refresh", "sound 2711"}, 5, 0, 2, 0},
        {"stick left", kSwitchRow, 4, {}, {}, 0.0, 0.125, {"sound 2711", "refresh"}, kSwitchRow, 0, 2, 0},
        {"stick right", kSwitchRow, 4, {}, {}, 0.25, 0.125, {"sound 2709", "refresh"}, kSwitchRow, 0, 2, 0},
        {"list", 2, 4, {13}, {}, 0.125, 0.125, {"sound 2708"}, 2, 0, 2, 1},
        {"cancel", 2, 4, {14}, {}, 0.125, 0.125, {"sound 2705", "audio fade"}, 2, 4, 3, 0},
        {"cancel to play", 2, 6, {0}, {}, 0.125, 0.125, {"sound 2705"}, 2, 6, 3, 0},
        {"nothing", 2, 4, {1, 12}, {}, 0.125, 0.125, {}, 2, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the defaults, with the switch off. Stick left therefore turns it on and plays
        // 2711, and stick right finds it off already and plays 2709.
        s_ = {};
        pressed_ = c.pressed, fired_ = c.fired;
        across_ = c.across, along_ = c.along;
        wr32(self_ + 0x24, c.row);
        wr32(self_ + 8, c.back_to);
        wr32(self_ + 4, 0);
        wr8(self_ + 0x204, 0);
        // Starts the fade level halfway, so that cancel must set it to 1.0 along with state 3.
        wrf(self_ + 0x14, 0.5f);
        // The cancel frame is not done yet: it stores the next screen and starts the fade, and the
        // screen ends once that has run out.
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(input(), c.events);
        EXPECT_EQ(rd32(self_ + 0x24), c.row_after);
        EXPECT_EQ(rd32(self_ + 4), c.next);
        EXPECT_EQ(rd32(self_ + 0x10), c.fade);
        if (c.fade == 3) { EXPECT_EQ(rdf(self_ + 0x14), 1.0f); }
        EXPECT_EQ(rd8(self_ + 0x204), c.list);
    }
}

// Down is held in every case, so a missing "refresh" and "sound 2711" means that input was
// blocked. Page 1 skips the fade step and the row moves, a shown list blocks input until its
// button is released, and that release lets the move through in the same frame.
TEST_F(OptionsFrame, PageFadeAndListGates) {
    fired_ = {3};
    wr32(0x435F64, 0), wr32(0x435F68, 0);
    const struct {
        const char* name;
        uint32_t page, fade, next;
        uint8_t list;
        bool released;
        Events events;
        uint32_t done;
    } cases[] = {
        {"page 1", 1, 2, 0, 0, false, {"fade colour 0", "draw", "fade draw", "apply"}, 0},
        {"page 1, faded out", 1, 0, 5, 0, false, {"apply"}, 1},
        {"fading in", 0, 1, 0, 0, false, {"fade step", "draw", "fade draw", "apply"}, 0},
        {"faded out, no next", 0, 0, 0, 0, false, {"fade step", "draw", "fade draw", "apply"}, 0},
        {"faded out, next", 0, 0, 5, 0, false, {"fade step", "apply"}, 1},
        {"list shown", 0, 2, 0, 1, false, {"fade step", "draw", "fade draw", "apply"}, 0},
        {"list released", 0, 2, 0, 1, true, {"fade step", "fade colour 0", "refresh", "sound 2711", "draw", "fade draw", "apply"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(self_ + 0x20, c.page);
        wr32(self_ + 4, c.next);
        wr32(self_ + 0x24, 2);
        wr8(self_ + 0x204, c.list);
        released_ = c.released;
        // Done needs both a faded-out state and a next screen. With state 0 and no next screen the
        // frame still draws and returns 0.
        EXPECT_EQ(frame(c.fade), c.done);
        EXPECT_EQ(events_, c.events);
    }
}

// The sample volume is the effects volume times the fade level: 0.75 * 0.5 = 0.375, sent to both
// samples before the draw.
TEST_F(OptionsFrame, SamplesFollowTheFade) {
    wr32(0x435F64, 21), wr32(0x435F68, 22);
    s_.effects = 0.75;
    wr32(self_ + 0x20, 1);
    frame(1);
    EXPECT_EQ(events_, (Events{"sample volume 21 0.375", "sample volume 22 0.375", "draw", "fade draw", "apply"}));
}

// In game, the loss pauses the two samples by handle; in the front end it pauses everything, and
// the return mirrors that. Input comes back only when a controller is present and assigned again,
// so "still away" keeps the lost flag and logs nothing.
TEST_F(OptionsFrame, ControllerLossAndReturn) {
    const struct {
        const char* name;
        uint32_t controller, assigned;
        uint8_t in_game, lost_before, lost_after, list_after;
        Events events;
    } cases[] = {
        {"lost in game", 0, 0, 1, 0, 1, 0, {"input reset", "pause 31", "pause 32"}},
        {"lost in the front end", 0, 0, 0, 0, 1, 0, {"input reset", "pause all"}},
        {"back in game", 1, 1, 1, 1, 0, 1, {"consume 1 1", "resume 31", "resume 32"}},
        {"back in the front end", 1, 1, 0, 1, 0, 1, {"consume 1 1", "resume all"}},
        {"still away", 1, 0, 0, 1, 1, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller_ = c.controller, assigned_ = c.assigned;
        wr8(self_ + 0x28, c.in_game);
        wr8(0x435F8C, c.lost_before);
        // The list starts shown so that the loss can be seen to close it; the return leaves the
        // byte as it was.
        wr8(self_ + 0x204, 1);
        wr32(0x435F64, 31), wr32(0x435F68, 32);
        frame(1);
        EXPECT_EQ(rd8(0x435F8C), c.lost_after);
        EXPECT_EQ(rd8(self_ + 0x204), c.list_after);
        Events got;
        for (const std::string& e : events_) {
            // The controller step runs before the fade step, so the events up to that point are
            // its own.
            if (e == "fade step") break;
            got.push_back(e);
        }
        EXPECT_EQ(got, c.events);
    }
}

// The handler is reached by jumping to the word in the table, not by matching known addresses. Row
// 0 left is pointed at a fake, which must be entered once with the object in ecx.
TEST_F(OptionsFrame, UnknownHandlerWordIsJumpedTo) {
    FakeFn elsewhere(0x0007B500, 0);
    elsewhere.returns_eax(0);
    ImagePlanter().words(0x7B58C, {0x7B500, 0x7B221, 0x7B3C7, 0x7B329, 0x7B3F1, 0x7B433});
    fired_ = {4};
    wr32(self_ + 0x24, 0);
    EXPECT_EQ(frame(), 0u);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ecx, self_);
    EXPECT_EQ(input(), Events{});
    // A row outside 0..5 runs no handler.
    wr32(self_ + 0x24, 6);
    // Right is used here because the two tables adjoin: 0x7B574 + 4 * 6 = 0x7B58C, the word that
    // now leads to the fake. Without the check on the row, this frame would call the fake a second
    // time.
    fired_ = {5};
    frame();
    EXPECT_EQ(input(), Events{});
    EXPECT_EQ(elsewhere.calls.size(), 1u);
}

}  // namespace
