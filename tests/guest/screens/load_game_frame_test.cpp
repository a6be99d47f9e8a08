// The load-game screen's frame: the fade gate and the held list, the leave
// waiting for the confirm sound, the slot list's input and the states of
// the permuted case table, each as the calls it makes in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The frame routine at 0x78760 is driven one call at a time with its helpers replaced by named
// fakes that write to a shared log. script_ supplies their answers, plant() sets the screen's
// fields, run() makes the call, and middle() or input_calls() cuts out the part of the log a test
// cares about. A frame steps the fade first; only a finished fade-in with no held list lets input
// or a state run. A finished fade-out with a next screen set leads to leaving, and otherwise the
// frame ends by drawing. Script and fields must be renewed before each run, since answers are used
// up.
const uint32_t kThreshold = 0x18AC58, kFrameTime = 0x4B8BA0, kRetry = 0x173E80;
// State n from 1 to 6 uses word n - 1 of the table at kCases. State 0 is the input and does not go
// through it.
const uint32_t kFirstRow = 0x173E90, kRowStep = 0x173E7C, kCases = 0x78DB0;
// Serves both as the stick's neutral value and as the limit of the read countdown, as both compare
// with kThreshold. It is exact in binary, so equality can be tested.
const float kC = 0.375f;

// SetUp points this at the fixture's log_. The sound fake captures nothing and could not reach the
// log otherwise.
std::vector<std::string>* g_log;
using Log = std::vector<std::string>;

class LoadGameFrame : public GuestCodeTest {
protected:
    uint32_t screen_ = 0;
    std::vector<std::string> log_;
    std::map<std::string, std::unique_ptr<FakeFn>> fakes_;
    std::map<std::string, std::deque<uint32_t>> script_;  // results in turn, then 0
    double stick_ = 0.0;

    void SetUp() override {
        GuestCodeTest::SetUp();
        g_log = &log_;
        screen_ = heap(0x400);
        ImagePlanter().f32(kThreshold, kC).f32(kFrameTime, 0.0625f).f32(kRetry, 2.5f);
        ImagePlanter().f32(kFirstRow, 101.5f).f32(kRowStep, 17.25f);
        // State 1 goes to the read block, state 3 to the file opening, and 2, 4, 5 and 6 share the
        // message block.
        ImagePlanter().words(kCases, {0x788A8, 0x78822, 0x78839, 0x78822, 0x78822, 0x78822});
        const struct {
            const char* name;
            uint32_t address, pops;
        } fakes[] = {
            {"begin", 0xE00E0, 0},   {"clear", 0xE01E0, 0},    {"view", 0xE0370, 0},     {"clock", 0xE3540, 0},
            {"pads", 0xE8B20, 0},    {"empty", 0xE47D0, 0},    {"up13", 0xE8510, 0},     {"pad", 0xE8360, 0},
            {"step", 0x3EC40, 4},    {"stick", 0xE86D0, 0},    {"fires", 0xE89B0, 0},    {"press", 0xE8960, 0},
            {"port", 0xE8460, 0},    {"back", 0xE8A20, 0},     {"accept", 0xE8AA0, 0},   {"sound", 0xC3640, 0},
            {"held", 0xC3680, 0},    {"fadeaudio", 0xC35E0, 0}, {"tweak", 0xE3AF0, 0},   {"ready", 0xE9100, 0},
            {"world", 0xD3BA0, 0},   {"readslot", 0xD0B90, 0}, {"load", 0xD2000, 0},     {"options", 0x782A0, 4},
            {"hero", 0xD2420, 0},    {"sethero", 0xD2300, 0},  {"setlevel", 0xD1C00, 0}, {"cursor", 0xCB590, 12},
            {"message", 0x781E0, 0}, {"rows", 0x78100, 0},     {"draw", 0x78170, 0},     {"fade", 0x3ECD0, 0},
            {"present", 0xE0280, 0}, {"playing", 0xC36F0, 0},  {"reset", 0xC4010, 0},    {"loadscr1", 0xE08D0, 0},
            {"loadscr2", 0xE6AE0, 0}, {"loadscr3", 0xE7340, 0}, {"liststate", 0xD0B30, 0}, {"open", 0xD0B50, 0},
            {"first", 0xD0B70, 0},   {"readall", 0xD1260, 0},  {"list", 0x78370, 0},
        };
        for (const auto& f : fakes) {
            const std::string name = f.name;
            auto fake = std::make_unique<FakeFn>(f.address, f.pops);
            // Seven arguments are recorded for every fake because the held-list sound is checked
            // up to its argument 6. The name is captured by value, as each fake outlives the loop.
            fake->args(7).body([this, name](const FakeCall&) {
                g_log->push_back(name);
                std::deque<uint32_t>& q = script_[name];
                // Answers are taken from the front of the queue, so {0, 1} means no on the first
                // call and yes on the second. An empty queue gives 0.
                g_eax = q.empty() ? 0 : q.front();
                if (!q.empty()) q.pop_front();
            });
            fakes_[name] = std::move(fake);
        }
        // The result is a floating-point value and goes on the guest's FPU stack, not in eax. Axis
        // 9 gets 99.0, which would look like a strong push if the routine used it for moving
        // through the rows.
        fake("stick").body([this](const FakeCall& c) {
            g_log->push_back("stick " + std::to_string(c.arg(1)));
            vavodo_fpush(c.arg(1) == 10 ? stick_ : 99.0);
        });
        // The pan is compared as float bits: -1 logs L, 1 logs R and 0 nothing. The returned
        // handle is 0x5000 plus the sound number, so a test can tell which sound the screen
        // remembered.
        fake("sound").body([](const FakeCall& c) {
            const uint32_t pan = c.arg(3);
            g_log->push_back("sound " + std::to_string(c.arg(0)) +
                             (pan == vavodo_bits(-1.0f) ? " L" : pan == vavodo_bits(1.0f) ? " R" : pan == 0 ? "" : " ?"));
            EXPECT_EQ(c.arg(1), vavodo_bits(1.0f));
            EXPECT_EQ(c.arg(4), vavodo_bits(1.0f));
            g_eax = 0x5000 + c.arg(0);
        });
        // The button number becomes part of the name, so up (2) and down (3) are scripted
        // separately. The high bytes are set to show that only the low byte counts.
        fake("fires").body([this](const FakeCall& c) {
            const std::string name = "fires " + std::to_string(c.arg(1));
            g_log->push_back(name);
            std::deque<uint32_t>& q = script_[name];
            g_eax = 0xFFFFFF00u | (q.empty() ? 0 : q.front());
            if (!q.empty()) q.pop_front();
        });
        script_["pad"] = {1};
        script_["port"] = {3, 3};
    }
    // Clears what was recorded but not script_, so answers left from an earlier run stay until a
    // test replaces them.
    void reset() {
        log_.clear();
        for (auto& f : fakes_) f.second->calls.clear();
    }
    FakeFn& fake(const std::string& name) { return *fakes_.at(name); }
    // The elapsed fade time starts at 0.5, so a restart is visible as 0 when fading in or 1.0 when
    // fading out. The held byte is cleared here; a test that wants it set must write it after this
    // call.
    void plant(uint32_t fade, uint32_t next, uint32_t state, uint32_t mode) {
        wr32(screen_ + 0x1F4, fade);
        wr32(screen_ + 0x1F8, vavodo_bits(0.5f));
        wr32(screen_ + 0x04, next);
        wr32(screen_ + 0x14, state);
        wr32(screen_ + 0x10, mode);
        wr8(screen_ + 0x3F8, 0);
    }
    uint8_t run() {
        return static_cast<uint8_t>(GuestCall(0x00078760).ecx(screen_).pops(0).result(Result::Al).run().eax);
    }
    // The calls after the prologue and the fade step, up to the draw.
    std::vector<std::string> middle() const {
        std::vector<std::string> out;
        size_t i = 0;
        while (i < log_.size() && log_[i] != "step") i++;
        for (i++; i < log_.size() && log_[i] != "rows"; i++) out.push_back(log_[i]);
        return out;
    }
    // The input's calls after its two stick reads.
    Log input_calls() const {
        Log m = middle();
        const Log sticks = {"stick 9", "stick 10"};
        if (m.size() < 2 || !std::equal(sticks.begin(), sticks.end(), m.begin())) {
            ADD_FAILURE() << "no stick reads";
            return m;
        }
        return Log(m.begin() + 2, m.end());
    }
    bool drew() const {
        const std::vector<std::string> tail = {"rows", "draw", "fade", "present"};
        return log_.size() >= 4 && std::equal(tail.begin(), tail.end(), log_.end() - 4);
    }
};

TEST_F(LoadGameFrame, PrologueHeldListAndFadeGate) {
    struct Case {
        const char* name;
        uint32_t fade;
        uint8_t held;
        uint32_t released, pad;  // results of the button-up query and the pad test
        uint8_t held_after;
        bool input;
    } cases[] = {
        {"faded in, list closed", 2, 0, 0, 1, 0, true},
        {"held, button still down", 2, 1, 0, 1, 1, false},
        {"held, button up", 2, 1, 1, 1, 0, true},
        {"held, pad lost", 2, 1, 0, 0, 0, true},
        {"fading in", 1, 0, 0, 1, 0, false},
        {"fading out", 3, 0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Mode 7 has no input of its own, so after the two stick reads nothing more is logged.
        plant(c.fade, 0, 0, 7);
        wr8(screen_ + 0x3F8, c.held);
        wr8(0x431FE4, 0x55);
        // The held byte is dropped when button 13 is up or when the pad is gone. Without the
        // second way, a lost pad would keep the list open and the input blocked.
        script_["up13"] = {c.released};
        script_["pad"] = {c.pad};
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(rd8(0x431FE4), 0);
        EXPECT_EQ(rd8(screen_ + 0x3F8), c.held_after);
        const Log head(log_.begin(), log_.begin() + 6);
        EXPECT_EQ(head, (Log{"begin", "clear", "view", "clock", "pads", "empty"}));
        EXPECT_EQ(fake("up13").calls[0].arg(1), 13u);
        EXPECT_EQ(fake("step").calls[0].ecx, screen_ + 0x1F4);
        EXPECT_EQ(fake("step").calls[0].arg(0), vavodo_bits(0.0625f));
        Log want;
        if (c.input) want = {"stick 9", "stick 10"};
        EXPECT_EQ(middle(), want);
        EXPECT_TRUE(drew());
        EXPECT_EQ(rd32(screen_ + 0x1F4), c.fade);
    }
}

TEST_F(LoadGameFrame, FadeInStartsWithoutANextScreen) {
    plant(0, 0, 0, 0);
    // A fade of 0 with no next screen starts a fade-in: the phase becomes 1 and the elapsed 0.5
    // goes back to 0.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(rd32(screen_ + 0x1F4), 1u);
    EXPECT_EQ(rd32(screen_ + 0x1F8), 0u);
    EXPECT_EQ(middle(), Log{});
    EXPECT_TRUE(drew());
}

TEST_F(LoadGameFrame, LeaveWaitsForTheSoundThenStartsTheLoadingScreen) {
    struct Case {
        uint32_t next, playing;
        Log calls;
        uint8_t done;
    } cases[] = {
        {4, 1, {"playing"}, 0},
        {4, 0, {"playing", "present", "loadscr1", "loadscr2", "loadscr3"}, 1},
        {1, 0, {"playing", "present", "reset", "loadscr1", "loadscr2", "loadscr3"}, 1},
        {6, 0x100, {"playing", "present", "reset", "loadscr1", "loadscr2", "loadscr3"}, 1},
        {2, 0, {"playing", "present", "reset"}, 1},
        {5, 0, {"playing", "present", "reset"}, 1},
        {32, 0, {"playing", "present", "reset"}, 1},
        {0xFFFFFFFF, 0, {"playing", "present", "reset"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        reset();
        plant(0, c.next, 0, 0);
        // This field holds the handle of the confirm sound, stored when a slot is accepted; the
        // leave asks about it each frame until it has stopped.
        wr32(screen_ + 0x21C, 0x4321);
        script_["playing"] = {c.playing};
        EXPECT_EQ(run(), c.done);
        Log got = middle();
        EXPECT_EQ(got, c.calls);
        // A frame that leaves presents once but skips the usual drawing, so drawing and returning
        // 1 exclude each other.
        EXPECT_EQ(drew(), c.done == 0);
        EXPECT_EQ(fake("playing").calls[0].arg(0), 0x4321u);
        if (!fake("loadscr3").calls.empty()) { EXPECT_EQ(fake("loadscr3").calls[0].arg(0), 1u); }
    }
}

// A stick above 0.375 moves up, one below it moves down, and exactly 0.375 does neither; rows that
// test later buttons therefore use 0.375. A move or a refused move ends the input for that frame,
// which is why the logs stop there. An empty list refuses to move down just like the last row.
TEST_F(LoadGameFrame, SlotListInput) {
    struct Case {
        const char* name;
        uint32_t selected, rows;
        std::map<std::string, std::deque<uint32_t>> script;
        double stick;
        Log calls;
        uint32_t selected_after, state, mode, next, fade;
        uint8_t taken = 0;
    } cases[] = {
        {"up on row 0", 0, 3, {{"fires 2", {1}}}, 0.0, {"fires 2", "sound 2709"}, 0, 0, 1, 0, 2},
        {"stick up on row 2", 2, 3, {}, 0.5, {"fires 2", "cursor", "sound 2717 L", "sound 2718 R"}, 1, 0, 1, 0, 2},
        {"down on the last row", 2, 3, {{"fires 3", {1}}}, 0.0, {"fires 2", "fires 3", "sound 2709"}, 2, 0, 1, 0, 2},
        {"down without rows", 0, 0, {{"fires 3", {1}}}, 0.0, {"fires 2", "fires 3", "sound 2709"}, 0, 0, 1, 0, 2},
        {"stick down on row 1", 1, 3, {}, 0.25, {"fires 2", "fires 3", "cursor", "sound 2717 L", "sound 2718 R"}, 2, 0, 1, 0, 2},
        {"held list", 1, 3, {{"press", {1}}}, 0.375, {"fires 2", "fires 3", "press", "held"}, 1, 0, 1, 0, 2},
        {"back", 1, 3, {{"back", {1}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "sound 2705", "fadeaudio"}, 1, 0, 1, 4, 3},
        {"accept, unreadable", 1, 3, {{"accept", {1}}, {"readslot", {0}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "port", "accept", "readslot", "message"}, 1, 3, 1, 0, 2},
        {"accept, level select open", 1, 3, {{"accept", {1}}, {"readslot", {1}}, {"hero", {1}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "port", "accept", "readslot", "sound 2713 L", "sound 2714 R",
          "load", "options", "hero"}, 1, 0, 1, 1, 3},
        {"accept, first hero", 1, 3, {{"accept", {1}}, {"readslot", {1}}, {"hero", {0, 1}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "port", "accept", "readslot", "sound 2713 L", "sound 2714 R",
          "load", "options", "hero", "hero", "sethero", "setlevel"}, 1, 0, 1, 6, 3},
        {"accept, hero answer 2", 1, 3, {{"accept", {1}}, {"readslot", {1}}, {"hero", {0, 2}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "port", "accept", "readslot", "sound 2713 L", "sound 2714 R",
          "load", "options", "hero", "hero"}, 1, 0, 1, 1, 3},
        {"pad ready, world says back", 1, 3, {{"ready", {1}}, {"world", {1}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "port", "accept", "ready", "empty", "world"}, 1, 0, 0, 0, 2},
        {"pad ready, tweak taken", 1, 3, {{"ready", {1}}, {"world", {1}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "port", "accept", "ready"}, 1, 0, 1, 0, 2, 1},
        {"pad ready, world silent", 1, 3, {{"ready", {1}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "port", "accept", "ready", "empty", "world"}, 1, 0, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        script_ = c.script;
        // Assigning the row's script drops the defaults of SetUp, so the pad and the two port
        // answers are put back. Without the pad the held list could not stay open.
        script_["pad"] = {1};
        script_["port"] = {3, 3};
        stick_ = c.stick;
        plant(2, 0, 0, 1);
        wr32(screen_ + 0x208, c.selected);
        wr32(screen_ + 0x218, c.rows);
        wr32(screen_ + 0x204, 0x66);
        wr8(screen_ + 0x20C, c.taken);
        // Rows map to slot numbers through these bytes. Row 1 holds 0x31, and that value, not the
        // row number, must reach the load call.
        for (uint32_t k = 0; k < 10; k++) wr8(screen_ + 0x20D + k, static_cast<uint8_t>(0x30 + k));
        wr32(screen_ + 0x21C, 0);
        EXPECT_EQ(run(), 0);
        const Log got = input_calls();
        EXPECT_EQ(got, c.calls);
        EXPECT_EQ(rd32(screen_ + 0x208), c.selected_after);
        EXPECT_EQ(rd32(screen_ + 0x14), c.state);
        EXPECT_EQ(rd32(screen_ + 0x10), c.mode);
        EXPECT_EQ(rd32(screen_ + 0x04), c.next);
        EXPECT_EQ(rd32(screen_ + 0x1F4), c.fade);
        // A leave starts the fade-out from 1.0, and the next screen is entered only after it has
        // run down.
        if (c.fade == 3) { EXPECT_EQ(rd32(screen_ + 0x1F8), vavodo_bits(1.0f)); }
        if (!fake("cursor").calls.empty()) {
            const FakeCall& k = fake("cursor").calls[0];
            EXPECT_EQ(k.ecx, 0x4A02F8u);
            EXPECT_EQ(k.arg(0), 33u);
            EXPECT_EQ(k.arg(1), 320u);
            // The fraction is cut off, not rounded: row 1 gives 118.75 and is placed at 118, row 2
            // gives 136.
            const double y = 101.5 + 17.25 * c.selected_after;
            EXPECT_EQ(k.arg(2), static_cast<uint32_t>(static_cast<int32_t>(y)));
        }
        if (!fake("back").calls.empty()) { EXPECT_EQ(fake("back").calls[0].arg(0), 3u); }
        if (!fake("held").calls.empty()) {
            EXPECT_EQ(fake("held").calls[0].arg(0), 2708u);
            EXPECT_EQ(fake("held").calls[0].arg(6), 1u);
            EXPECT_EQ(rd8(screen_ + 0x3F8), 1);
        }
        if (!fake("readslot").calls.empty()) { EXPECT_EQ(fake("readslot").calls[0].arg(0), 1u); }
        if (!fake("load").calls.empty()) {
            EXPECT_EQ(fake("load").calls[0].arg(0), 0x31u);
            EXPECT_EQ(fake("options").calls[0].ecx, screen_);
            EXPECT_EQ(fake("options").calls[0].arg(0), 1u);
            // The right-hand sound is started last, and its handle is the one kept for the leave
            // to wait on.
            EXPECT_EQ(rd32(screen_ + 0x21C), 0x5000u + 2714);
        }
        if (!fake("world").calls.empty()) { EXPECT_EQ(fake("world").calls[0].arg(0), 0x66u); }
        if (!fake("sethero").calls.empty()) {
            EXPECT_EQ(fake("sethero").calls[0].arg(0), 1u);
            EXPECT_EQ(fake("setlevel").calls[0].arg(0), 1u);
        }
    }
}

// With mode 0, accepting first tries the tweak. It is taken only when the answer is nonzero and
// the variant is 1; the world is then not asked. Otherwise the world's answer sets the state: 2
// and 3 give state 1, 1 gives state 2, and 0 and 4 give state 5 with a retry countdown.
TEST_F(LoadGameFrame, AcceptWithoutAList) {
    struct Case {
        const char* name;
        uint32_t tweak, variant, world;
        uint8_t taken;
        uint32_t state;
        bool countdown;
    } cases[] = {
        {"tweak on the variant screen", 0x1234, 1, 0, 1, 5, false},
        {"tweak, variant 2", 0x1234, 2, 2, 0, 1, false},
        {"no tweak, world 3", 0, 1, 3, 0, 1, false},
        {"world 1", 0, 0, 1, 0, 2, false},
        {"world 0", 0, 0, 0, 0, 5, true},
        {"world 4", 0, 0, 4, 0, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // The ready answers 0, 1, 0, 1 make each of the two waits go round once before it
        // succeeds, so the log shows both loops repeating.
        script_ = {{"pad", {1}}, {"port", {3, 3}}, {"accept", {1}}, {"tweak", {c.tweak}}, {"world", {c.world}},
                   {"ready", {0, 1, 0, 1}}};
        plant(2, 0, 0, 0);
        wr32(screen_ + 0x204, c.variant);
        wr32(screen_ + 0x1F0, 0);
        EXPECT_EQ(run(), 0);
        const Log got = input_calls();
        Log want = {"press", "port", "back", "port", "accept", "sound 2713 L", "sound 2714 R", "tweak"};
        if (!c.taken)
            for (const char* s : {"empty", "ready", "empty", "ready", "empty", "empty", "ready", "empty", "ready", "world"})
                want.push_back(s);
        want.push_back("message");
        EXPECT_EQ(got, want);
        EXPECT_EQ(fake("tweak").calls[0].arg(0), 0x173EA8u);
        EXPECT_EQ(rd8(screen_ + 0x20C), c.taken);
        EXPECT_EQ(rd32(screen_ + 0x14), c.state);
        // The countdown is loaded from kRetry, planted as 2.5. The other outcomes leave it at the
        // 0 written above.
        EXPECT_EQ(rd32(screen_ + 0x1F0), c.countdown ? vavodo_bits(2.5f) : 0u);
        EXPECT_EQ(fake("message").calls[0].ecx, screen_);
    }
}

// The buttons are tried in a fixed order: 13, then back, then accept. The first one that answers
// yes ends the input, so the later queries are missing from its log. Without a list the up and
// down buttons are not asked about at all.
TEST_F(LoadGameFrame, WithoutAListButton13OpensTheHeldListAndBackLeaves) {
    struct Case {
        const char* name;
        std::map<std::string, std::deque<uint32_t>> script;
        Log calls;
        uint8_t held;
        uint32_t next;
    } cases[] = {
        {"button 13", {{"press", {1}}}, {"press", "held"}, 1, 0},
        {"back", {{"back", {1}}}, {"press", "port", "back", "sound 2705", "fadeaudio"}, 0, 4},
        {"nothing", {}, {"press", "port", "back", "port", "accept"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        script_ = c.script;
        script_["pad"] = {1};
        script_["port"] = {3, 3};
        plant(2, 0, 0, 0);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(input_calls(), c.calls);
        EXPECT_EQ(rd8(screen_ + 0x3F8), c.held);
        EXPECT_EQ(rd32(screen_ + 0x04), c.next);
        EXPECT_EQ(fake("press").calls[0].arg(1), 13u);
    }
}

TEST_F(LoadGameFrame, StatesThroughThePermutedTable) {
    // State 1 reaches the read block, 2..6 as planted: 3 the file opening.
    struct Case {
        const char* name;
        uint32_t state;
        std::map<std::string, std::deque<uint32_t>> script;
        float countdown;
        Log calls;
        uint32_t state_after, mode;
        float countdown_after;
    } cases[] = {
        {"read, world busy", 1, {{"world", {1}}}, 1.0f, {"world", "message", "liststate"}, 3, 9, 1.0f},
        {"read, counting", 1, {}, 0.5f, {"world", "liststate"}, 1, 9, 0.4375f},
        {"read, countdown at the threshold", 1, {{"readall", {1}}}, kC, {"world", "readall", "list", "liststate"}, 0, 9, kC},
        {"read fails", 1, {}, 0.0f, {"world", "readall", "message", "liststate"}, 3, 9, 0.0f},
        {"message, accept", 2, {{"accept", {1}}}, 0.0f, {"port", "accept"}, 0, 9, 0.0f},
        {"message, waiting", 5, {}, 0.0f, {"port", "accept"}, 5, 9, 0.0f},
        {"file does not open", 3, {}, 0.0f, {"liststate", "open", "message"}, 4, 9, 0.0f},
        {"file unreadable", 3, {{"open", {1}}}, 0.0f, {"liststate", "open", "first", "message"}, 3, 9, 0.0f},
        {"file read", 3, {{"open", {1}}, {"first", {1}}}, 0.0f, {"liststate", "open", "first"}, 6, 9, 0.0f},
        {"state 7", 7, {}, 0.0f, {}, 7, 9, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        script_ = c.script;
        script_["pad"] = {1};
        script_["port"] = {3, 3};
        // Mode 9 shows that these states neither depend on the list mode nor change it. State 7
        // lies past the six table words, so it makes no calls and stays as it is.
        plant(2, 0, c.state, 9);
        wr32(screen_ + 0x208, 4);
        wrf(screen_ + 0x1F0, c.countdown);
        EXPECT_EQ(run(), 0);
        const Log got = input_calls();
        EXPECT_EQ(got, c.calls);
        EXPECT_EQ(rd32(screen_ + 0x14), c.state_after);
        EXPECT_EQ(rdf(screen_ + 0x1F0), c.countdown_after);
        if (!fake("open").calls.empty()) {
            EXPECT_EQ(fake("open").calls[0].arg(0), 0x173EB8u);
            EXPECT_EQ(fake("open").calls[0].arg(1), 4u);
        }
        if (!fake("first").calls.empty()) { EXPECT_EQ(fake("first").calls[0].arg(0), 0x173EB8u); }
        if (!fake("readall").calls.empty()) { EXPECT_EQ(fake("readall").calls[0].arg(0), 1u); }
        if (!fake("list").calls.empty()) { EXPECT_EQ(fake("list").calls[0].ecx, screen_); }
    }
}

TEST_F(LoadGameFrame, UnknownStateCaseIsCalledThroughTheLookup) {
    // Replaces only the first word, the one state 1 uses. The fake gets the screen in ecx, and the
    // frame then goes on to its normal drawing, so an unknown address is treated as a call that
    // returns.
    ImagePlanter().words(kCases, {0x00012340});
    FakeFn other(0x00012340, 0);
    plant(2, 0, 1, 0);
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(other.calls[0].ecx, screen_);
    EXPECT_TRUE(drew());
}

}  // namespace
