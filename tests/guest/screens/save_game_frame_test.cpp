// The save game screen's frame: the popup and the fade gate, the leave
// waiting for the confirm sound, the save prompt, the slot list and the
// overwrite question, and the states of the permuted handler table, each
// as the calls it makes in order.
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
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The word at kBusy is the busy time an accept starts with, and the one at kCounter is what the
// save state copies to +0x208.
const uint32_t kThreshold = 0x18AC58, kFrameTime = 0x4B8BA0, kBusy = 0x174018, kCounter = 0x4B8B94;
const uint32_t kFirstRow = 0x173E90, kRowStep = 0x174014, kHandlers = 0x7E4C0, kFileWord = 0x1B0930;
const uint32_t kSlotCount = 0x436FC8, kMusic = 0x436FCD, kAssetsLoaded = 0x4AB450;
// One value in three roles: the planted threshold, a stick at rest, and a busy time that has just
// run out. Above it the stick is up and a busy time still counts down; below it the stick is down,
// so 0.5 moves up and 0.25 moves down.
const float kC = 0.375f;

const uint32_t kAck = 0x7D9A0, kQuestion = 0x7DA35, kPrepare = 0x7DB5E, kRecheck = 0x7DB86;
const uint32_t kSave = 0x7DBEA, kSaved = 0x7DC5D, kUnitCheck = 0x7DCA1, kBusyWait = 0x7DD8B;
// The handler of states 1 to 13, permuted.
const uint32_t kTable[13] = {kBusyWait, kQuestion, kRecheck, kSave, kUnitCheck, kAck, kPrepare,
                             kAck,      kSaved,    kAck,     kAck,  kQuestion,  kAck};

using Log = std::vector<std::string>;
using Script = std::map<std::string, std::deque<uint32_t>>;

// Replaces the frame's callees with fakes that log their names, so a case is a script of answers,
// a planted screen and the calls expected. Logs are compared in order: the same calls in another
// sequence fail.
class SaveGameFrame : public GuestCodeTest {
protected:
    uint32_t screen_ = 0;
    Log log_;
    std::map<std::string, std::unique_ptr<FakeFn>> fakes_;
    Script script_;  // results in turn, then 0
    double stick_ = 0.0;

    void SetUp() override {
        GuestCodeTest::SetUp();
        // The frame takes the screen in ecx, so a heap block serves for it; the slot count and the
        // music byte are globals and stay at fixed addresses.
        screen_ = heap(0x400);
        ImagePlanter().f32(kThreshold, kC).f32(kFrameTime, 0.0625f).f32(kBusy, 2.5f).u32(kCounter, 0x1234567);
        ImagePlanter().f32(kFirstRow, 101.5f).f32(kRowStep, 17.25f).u32(kFileWord, 0x00173F00);
        // Entry i serves state i + 1: entries 1 and 11 both hold kQuestion, so states 2 and 12 act
        // alike. State 0 has no entry; there the page decides what the input does.
        for (uint32_t i = 0; i < 13; i++) ImagePlanter().u32(kHandlers + 4 * i, kTable[i]);
        const struct {
            const char* name;
            // The second number is the bytes of arguments the callee removes: 12 for the cursor's
            // three words, 4 for a single one, 0 where the caller removes them.
            uint32_t address, pops;
        } fakes[] = {
            {"begin", 0xE00E0, 0},      {"clear", 0xE01E0, 0},     {"view", 0xE0370, 0},    {"clock", 0xE3540, 0},
            {"pads", 0xE8B20, 0},       {"empty", 0xE47D0, 0},     {"up13", 0xE8510, 0},    {"pad", 0xE8360, 0},
            {"step", 0x3EC40, 4},       {"stick", 0xE86D0, 0},     {"fires", 0xE89B0, 0},   {"press", 0xE8960, 0},
            {"port", 0xE8460, 0},       {"back", 0xE8A20, 0},      {"accept", 0xE8AA0, 0},  {"sound", 0xC3640, 0},
            {"popup", 0xC3680, 0},      {"fadeaudio", 0xC35E0, 0}, {"ready", 0xE9100, 0},   {"unit", 0xD3BA0, 0},
            {"hero", 0xD2420, 0},       {"sethero", 0xD2300, 0},   {"setlevel", 0xD1C00, 0}, {"level", 0xD1BF0, 0},
            {"current", 0xD2310, 0},    {"cursor", 0xCB590, 12},   {"questions", 0x7D0E0, 0}, {"lines", 0x7CFF0, 0},
            {"draw", 0x7D060, 0},       {"fade", 0x3ECD0, 0},      {"present", 0xE0280, 0}, {"playing", 0xC36F0, 0},
            {"loadscr1", 0xE08D0, 0},   {"loadscr2", 0xE6AE0, 0},  {"loadscr3", 0xE7340, 0}, {"liststate", 0xD0B30, 0},
            {"loaded", 0xD0B40, 0},     {"open", 0xD0B50, 0},      {"first", 0xD0B70, 0},   {"readall", 0xD1260, 0},
            {"slotlist", 0x7D7C0, 0},   {"savefile", 0xEFD70, 4},  {"loader", 0xEFB50, 0},  {"free", 0xEF490, 0},
            {"need", 0xEF790, 0},       {"save", 0xD1500, 0},      {"room", 0xD1030, 0},    {"music", 0xC3380, 0},
            {"audio", 0xC3610, 0},      {"prev", 0xD0660, 0},      {"next", 0xD05F0, 0},    {"chosen", 0xD0560, 0},
            {"select", 0xD0570, 4},
        };
        for (const auto& f : fakes) {
            const std::string name = f.name;
            auto fake = std::make_unique<FakeFn>(f.address, f.pops);
            // The name is captured by value, because the body runs in later frames, when the
            // loop's own string is long gone.
            fake->args(7).body([this, name](const FakeCall&) {
                log_.push_back(name);
                g_eax = next_answer(name);
            });
            fakes_[name] = std::move(fake);
        }
        fake("stick").body([this](const FakeCall& c) {
            log_.push_back("stick " + std::to_string(c.arg(1)));
            // Only the read with argument 10 steers the selection. The other gives 99, far above
            // the threshold, so a frame that used it by mistake would move up at once.
            vavodo_fpush(c.arg(1) == 10 ? stick_ : 99.0);
        });
        fake("sound").body([this](const FakeCall& c) {
            // The pan is logged as L or R and a centred one as nothing; another value adds a
            // question mark, which fails the comparison of the calls. A 1.0 in argument 2 is
            // logged as "list".
            const uint32_t pan = c.arg(3);
            std::string line = "sound " + std::to_string(c.arg(0));
            if (c.arg(2) == vavodo_bits(1.0f)) line += " list";
            line += pan == vavodo_bits(-1.0f) ? " L" : pan == vavodo_bits(1.0f) ? " R" : pan == 0 ? "" : " ?";
            log_.push_back(line);
            EXPECT_EQ(c.arg(1), vavodo_bits(1.0f));
            EXPECT_EQ(c.arg(4), vavodo_bits(1.0f));
            EXPECT_EQ(c.arg(5), 0u);
            // The handle carries the sound's id, 2714 giving 0x5A9A, so a test can tell which
            // sound's handle the screen kept.
            g_eax = 0x5000 + c.arg(0);
        });
        fake("fires").body([this](const FakeCall& c) {
            const std::string name = "fires " + std::to_string(c.arg(1));
            log_.push_back(name);
            // The upper 24 bits are set even when the answer is 0, so the frame has to judge the
            // button by the low byte alone.
            g_eax = 0xFFFFFF00u | next_answer(name);
        });
        fake("questions").body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, screen_);
            // The state is logged as it stands when the call is made, so "questions 11" also shows
            // that state 11 was stored before the call.
            log_.push_back("questions " + std::to_string(rd32(screen_ + 0x14)));
        });
    }
    // Answers are used up in order and a name with none left gives 0, so a button that a script
    // leaves out is simply up.
    uint32_t next_answer(const std::string& name) {
        std::deque<uint32_t>& q = script_[name];
        const uint32_t r = q.empty() ? 0 : q.front();
        if (!q.empty()) q.pop_front();
        return r;
    }
    void reset(const Script& script = {}) {
        log_.clear();
        // The recorded calls are emptied as well, so calls[0] in a case is that case's own first
        // call.
        for (auto& f : fakes_) f.second->calls.clear();
        script_ = script;
        // An emplace does not touch a name the case has already scripted, so this line and the
        // next are only defaults.
        script_.emplace("pad", std::deque<uint32_t>{1});
        // The yes of state 2 waits for ready twice, and with {0, 1, 0, 1} it uses four answers. A
        // queue that ran dry would answer 0, and such a wait would never end.
        script_.emplace("ready", std::deque<uint32_t>{1, 1, 1, 1});
    }
    FakeFn& fake(const std::string& name) { return *fakes_.at(name); }
    // Sets the fields the frame starts from, so a test overrides single ones after this call, not
    // before. The 0x66 at +0x204 is a mark that must come back as an argument of the open, free
    // and first calls. Slot 1 of 3 is selected, and the previous screen is 7.
    void plant(uint32_t fade, uint32_t next, uint32_t state, uint32_t page) {
        wr32(screen_ + 0x1F4, fade);
        wr32(screen_ + 0x1F8, vavodo_bits(0.5f));
        wr32(screen_ + 0x04, next);
        wr32(screen_ + 0x14, state);
        wr32(screen_ + 0x10, page);
        wr8(screen_ + 0x3F4, 0);
        wr32(screen_ + 0x204, 0x66);
        wr32(screen_ + 0x210, 7);
        wr32(screen_ + 0x214, 1);
        wr32(kSlotCount, 3);
    }
    // Only the low byte is the answer: 1 when the screen is to be left, 0 when it goes on.
    uint8_t run() {
        return static_cast<uint8_t>(GuestCall(0x0007D8D0).ecx(screen_).pops(0).result(Result::Al).run().eax);
    }
    // The calls after the fade step, up to the draw.
    Log middle() const {
        Log out;
        size_t i = 0;
        while (i < log_.size() && log_[i] != "step") i++;
        // The step itself is skipped. A frame that leaves logs no "lines", so there the rest of
        // the log is taken, "present" included; with no step logged the result is empty.
        for (i++; i < log_.size() && log_[i] != "lines"; i++) out.push_back(log_[i]);
        return out;
    }
    // The input's calls after its two stick reads.
    Log input_calls() const {
        Log m = middle();
        const Log sticks = {"stick 9", "stick 10"};
        // Once input is let through, both stick reads come before anything else. Checking them
        // here keeps them out of the cases' lists.
        if (m.size() < 2 || !std::equal(sticks.begin(), sticks.end(), m.begin())) {
            ADD_FAILURE() << "no stick reads";
            return m;
        }
        return Log(m.begin() + 2, m.end());
    }
    bool drew() const {
        // A drawn frame ends in exactly these four calls. A frame that leaves also presents, but
        // without the three before it, and so does not count as drawn.
        const Log tail = {"lines", "draw", "fade", "present"};
        return log_.size() >= 4 && std::equal(tail.begin(), tail.end(), log_.end() - 4);
    }
    uint32_t state() const { return rd32(screen_ + 0x14); }
    uint32_t page() const { return rd32(screen_ + 0x10); }
    uint32_t next_id() const { return rd32(screen_ + 0x04); }
};

// The popup byte at +0x3F4 holds input back until button 13 is up or the low byte of the pad's
// answer is 0, which 0x100 shows. It is then cleared and input is read in the same frame. Of the
// fade states only 2 lets input through.
TEST_F(SaveGameFrame, ProloguePopupAndFadeGate) {
    struct Case {
        const char* name;
        uint32_t fade;
        uint8_t popup;
        uint32_t released, pad;
        uint8_t popup_after;
        bool input;
    } cases[] = {
        {"faded in", 2, 0, 0, 1, 0, true},
        {"popup, button still down", 2, 1, 0, 1, 1, false},
        {"popup, button up", 2, 1, 1, 1, 0, true},
        {"popup, port lost", 2, 1, 0, 0, 0, true},
        {"popup, port answer 0x100", 2, 1, 0, 0x100, 0, true},
        {"fading in", 1, 0, 0, 1, 0, false},
        {"fading out", 3, 0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset({{"up13", {c.released}}, {"pad", {c.pad}}});
        // Page 7 in state 0 has no input of its own, so the two stick reads are all that an open
        // gate adds to the log.
        plant(c.fade, 0, 0, 7);
        wr8(screen_ + 0x3F4, c.popup);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(rd8(screen_ + 0x3F4), c.popup_after);
        const Log head(log_.begin(), log_.begin() + 7);
        EXPECT_EQ(head, (Log{"begin", "clear", "view", "clock", "pads", "empty", "empty"}));
        // Button 13 is asked about even with no popup up, so there is a first call to index in
        // each case.
        EXPECT_EQ(fake("up13").calls[0].arg(0), 0u);
        EXPECT_EQ(fake("up13").calls[0].arg(1), 13u);
        EXPECT_EQ(fake("view").calls[0].arg(0), 0u);
        EXPECT_EQ(fake("step").calls[0].ecx, screen_ + 0x1F4);
        EXPECT_EQ(fake("step").calls[0].arg(0), vavodo_bits(0.0625f));
        EXPECT_EQ(middle(), c.input ? Log({"stick 9", "stick 10"}) : Log{});
        EXPECT_TRUE(drew());
        EXPECT_EQ(fake("lines").calls[0].ecx, screen_);
        EXPECT_EQ(fake("draw").calls[0].ecx, screen_);
        EXPECT_EQ(fake("fade").calls[0].ecx, screen_ + 0x1F4);
    }
}

// With no next screen set, a fade that has run out leads to a new fade-in: on page 0 the slot list
// routine is called, page 1 becomes 11, and pages 2 and 11 stay as they are.
TEST_F(SaveGameFrame, FadedOutWithoutANextScreen) {
    const struct {
        uint32_t page;
        Log calls;
        uint32_t page_after;
    } cases[] = {{0, {"slotlist"}, 0}, {1, {}, 11}, {2, {}, 2}, {11, {}, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        reset();
        plant(0, 0, 0, c.page);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(middle(), c.calls);
        EXPECT_EQ(page(), c.page_after);
        EXPECT_EQ(rd32(screen_ + 0x1F4), 1u);
        EXPECT_EQ(rd32(screen_ + 0x1F8), 0u);
        EXPECT_TRUE(drew());
        if (!c.calls.empty()) { EXPECT_EQ(fake("slotlist").calls[0].ecx, screen_); }
    }
}

// While the sound whose handle is at +0x218 plays, the frame goes on drawing and returns 0. Only
// the low byte of the answer counts, so 0x100 means it has ended. Screens 1, 2 and 6 then get the
// three loadscr calls and a zeroed kAssetsLoaded; the others tried leave without them.
TEST_F(SaveGameFrame, LeaveWaitsForTheConfirmSound) {
    struct Case {
        uint32_t next, playing;
        bool loads;
        uint8_t done;
    } cases[] = {
        {1, 1, false, 0}, {6, 0x100, true, 1}, {1, 0, true, 1}, {2, 0, true, 1}, {6, 0, true, 1}, {3, 0, false, 1},
        {4, 0, false, 1}, {5, 0, false, 1}, {7, 0, false, 1}, {32, 0, false, 1}, {0xFFFFFFFF, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        reset({{"playing", {c.playing}}});
        plant(0, c.next, 0, 1);
        wr32(screen_ + 0x218, 0x4321);
        wr32(kAssetsLoaded, 9);
        EXPECT_EQ(run(), c.done);
        Log want = {"playing"};
        // The leaving frame presents once, ahead of the loadscr calls.
        if (c.done) want.push_back("present");
        if (c.loads) want.insert(want.end(), {"loadscr1", "loadscr2", "loadscr3"});
        EXPECT_EQ(middle(), want);
        EXPECT_EQ(drew(), c.done == 0);
        EXPECT_EQ(fake("playing").calls[0].arg(0), 0x4321u);
        EXPECT_EQ(rd32(kAssetsLoaded), c.loads ? 0u : 9u);
        if (c.loads) { EXPECT_EQ(fake("loadscr3").calls[0].arg(0), 1u); }
        EXPECT_EQ(page(), 1u);
    }
}

TEST_F(SaveGameFrame, SavePromptAndTheFirstLeave) {
    // Back leads to screen 4 only with level 14, hero 4 and previous screen 9 together; with one
    // of them off it leads to screen 1. If the first hero query gives 0 and the second 1, hero and
    // level are both set to 1 and screen 6 follows.
    struct Case {
        const char* name;
        // When the file does not open, accept compares free with needed space, unsigned and with
        // equality enough: 807 against 808 is refused, 808 passes, and 0x80000000 is not taken for
        // a negative number. An opened file skips the comparison.
        Script script;
        uint32_t previous;
        Log calls;
        uint32_t state, next;
        bool busy;
    } cases[] = {
        {"popup", {{"press", {1}}}, 7, {"press", "popup"}, 0, 0, false},
        {"back, a new first hero", {{"back", {1}}, {"hero", {0, 1}}}, 7,
         {"press", "port", "back", "sound 2705", "hero", "hero", "sethero", "setlevel", "fadeaudio"}, 0, 6, false},
        {"back, hero byte 2", {{"back", {1}}, {"hero", {0, 2}}, {"level", {14}}, {"current", {4}}}, 9,
         {"press", "port", "back", "sound 2705", "hero", "hero", "level", "current", "fadeaudio"}, 0, 4, false},
        {"back, last level, hero 4, won", {{"back", {1}}, {"hero", {1}}, {"level", {14}}, {"current", {4}}}, 9,
         {"press", "port", "back", "sound 2705", "hero", "level", "current", "fadeaudio"}, 0, 4, false},
        {"back, level 13", {{"back", {1}}, {"hero", {1}}, {"level", {13}}}, 9,
         {"press", "port", "back", "sound 2705", "hero", "level", "fadeaudio"}, 0, 1, false},
        {"back, hero 3", {{"back", {1}}, {"hero", {1}}, {"level", {14}}, {"current", {3}}}, 9,
         {"press", "port", "back", "sound 2705", "hero", "level", "current", "fadeaudio"}, 0, 1, false},
        {"back, from screen 8", {{"back", {1}}, {"hero", {1}}, {"level", {14}}, {"current", {4}}}, 8,
         {"press", "port", "back", "sound 2705", "hero", "level", "current", "fadeaudio"}, 0, 1, false},
        {"accept, the file opens", {{"accept", {1}}, {"open", {1}}}, 7,
         {"press", "port", "back", "port", "accept", "sound 2713 L", "sound 2714 R", "savefile", "open", "questions 11"},
         11, 0, true},
        {"accept, no room", {{"accept", {1}}, {"free", {807}}, {"need", {808}}}, 7,
         {"press", "port", "back", "port", "accept", "sound 2713 L", "sound 2714 R", "savefile", "open", "free", "need",
          "questions 6"}, 6, 0, false},
        {"accept, room to the byte", {{"accept", {1}}, {"free", {808}}, {"need", {808}}}, 7,
         {"press", "port", "back", "port", "accept", "sound 2713 L", "sound 2714 R", "savefile", "open", "free", "need",
          "questions 11"}, 11, 0, true},
        {"accept, free above 2 GB", {{"accept", {1}}, {"free", {0x80000000u}}, {"need", {808}}}, 7,
         {"press", "port", "back", "port", "accept", "sound 2713 L", "sound 2714 R", "savefile", "open", "free", "need",
          "questions 11"}, 11, 0, true},
        {"nothing", {}, 7, {"press", "port", "back", "port", "accept"}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.script);
        // Back and accept each ask for the port anew, hence two answers; 3 is the value that must
        // then reach the button query.
        script_["port"] = {3, 3};
        plant(2, 0, 0, 0);
        wr32(screen_ + 0x210, c.previous);
        // Planted set, so that an accept can be seen to clear it.
        wr8(screen_ + 0x20C, 1);
        wr32(screen_ + 0x1F0, 0);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(input_calls(), c.calls);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(next_id(), c.next);
        // Choosing a next screen starts the fade-out, state 3 with its time at 1.0; otherwise the
        // fade stays at 2.
        EXPECT_EQ(rd32(screen_ + 0x1F4), c.next != 0 ? 3u : 2u);
        if (c.next != 0) { EXPECT_EQ(rd32(screen_ + 0x1F8), vavodo_bits(1.0f)); }
        EXPECT_EQ(rd32(screen_ + 0x1F0), c.busy ? vavodo_bits(2.5f) : 0u);
        EXPECT_EQ(fake("press").calls[0].arg(1), 13u);
        if (!fake("popup").calls.empty()) {
            EXPECT_EQ(fake("popup").calls[0].arg(0), 2708u);
            EXPECT_EQ(fake("popup").calls[0].arg(6), 1u);
            EXPECT_EQ(rd8(screen_ + 0x3F4), 1);
        }
        if (!fake("back").calls.empty()) { EXPECT_EQ(fake("back").calls[0].arg(0), 3u); }
        if (!fake("hero").calls.empty()) {
            EXPECT_EQ(fake("hero").calls[0].arg(0), 1u);
            EXPECT_EQ(fake("hero").calls[0].arg(1), 1u);
        }
        if (fake("hero").calls.size() > 1) { EXPECT_EQ(fake("hero").calls[1].arg(0), 0u); }
        if (!fake("sethero").calls.empty()) {
            EXPECT_EQ(fake("sethero").calls[0].arg(0), 1u);
            EXPECT_EQ(fake("setlevel").calls[0].arg(0), 1u);
        }
        if (!fake("savefile").calls.empty()) {
            EXPECT_EQ(fake("savefile").calls[0].ecx, 0x6B9AC0u);
            EXPECT_EQ(fake("savefile").calls[0].arg(0), 1u);
            EXPECT_EQ(rd8(screen_ + 0x20C), 0);
            EXPECT_EQ(fake("open").calls[0].arg(0), 0x00173F00u);
            EXPECT_EQ(fake("open").calls[0].arg(1), 0x66u);
        }
        if (!fake("free").calls.empty()) {
            EXPECT_EQ(fake("free").calls[0].arg(0), 0x66u);
            EXPECT_EQ(fake("need").calls[0].arg(0), 808u);
        }
    }
}

TEST_F(SaveGameFrame, SlotListInput) {
    // Up is settled first: when the button or the stick gives it, down is not asked for. At either
    // end of the list the slot stays and sound 2709 plays; a real move plays 2717 and 2718 and
    // puts the cursor on the new row.
    struct Case {
        const char* name;
        uint32_t slot;
        // The answers 0x101 and 0x100 to "loaded" differ only in the low byte, and only the first
        // makes back call "liststate".
        Script script;
        double stick;
        Log calls;
        uint32_t slot_after, page, next;
    } cases[] = {
        {"up on slot 0", 0, {{"fires 2", {1}}}, 0.0, {"fires 2", "sound 2709"}, 0, 1, 0},
        {"stick up on slot 2", 2, {}, 0.5, {"fires 2", "cursor", "sound 2717 L", "sound 2718 R"}, 1, 1, 0},
        {"down on the last slot", 2, {{"fires 3", {1}}}, 0.375, {"fires 2", "fires 3", "sound 2709"}, 2, 1, 0},
        {"stick down on slot 1", 1, {}, 0.25, {"fires 2", "fires 3", "cursor", "sound 2717 L", "sound 2718 R"}, 2, 1, 0},
        {"popup", 1, {{"press", {1}}}, 0.375, {"fires 2", "fires 3", "press", "popup"}, 1, 1, 0},
        {"back, list loaded", 1, {{"back", {1}}, {"loaded", {0x101}}, {"hero", {1}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "sound 2705", "loaded", "liststate", "hero", "level",
          "fadeaudio"}, 1, 1, 1},
        {"back, no list", 1, {{"back", {1}}, {"loaded", {0x100}}, {"hero", {1}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "sound 2705", "loaded", "hero", "level", "fadeaudio"}, 1, 1, 1},
        {"accept", 1, {{"accept", {1}}}, 0.375,
         {"fires 2", "fires 3", "press", "port", "back", "port", "accept", "sound 2713 L", "sound 2714 R",
          "questions 0", "select"}, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.script);
        stick_ = c.stick;
        plant(2, 0, 0, 1);
        wr32(screen_ + 0x214, c.slot);
        wr32(screen_ + 0x218, 0);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(input_calls(), c.calls);
        EXPECT_EQ(rd32(screen_ + 0x214), c.slot_after);
        EXPECT_EQ(page(), c.page);
        EXPECT_EQ(next_id(), c.next);
        if (!fake("cursor").calls.empty()) {
            const FakeCall& k = fake("cursor").calls[0];
            EXPECT_EQ(k.ecx, 0x4A02F8u);
            EXPECT_EQ(k.arg(0), 33u);
            EXPECT_EQ(k.arg(1), 320u);
            // Rows start at 101.5 and lie 17.25 apart, cut to whole numbers: slot 1 gives 118.75
            // and so 118, slot 2 gives 136.
            EXPECT_EQ(k.arg(2), static_cast<uint32_t>(static_cast<int32_t>(101.5 + 17.25 * c.slot_after)));
        }
        if (!fake("select").calls.empty()) {
            EXPECT_EQ(fake("select").calls[0].ecx, screen_ + 0x18);
            // Entry 1 is "no", so the question opens on the answer that writes nothing.
            EXPECT_EQ(fake("select").calls[0].arg(0), 1u);
            // Of the pair it is the second sound's handle that is kept, in the field the leave
            // later polls.
            EXPECT_EQ(rd32(screen_ + 0x218), 0x5000u + 2714);
        }
    }
}

TEST_F(SaveGameFrame, OverwriteQuestion) {
    // On "yes" the unit's answer picks the state: 2 and 3 give state 1, 1 gives state 2, 0 gives
    // state 9 after a savefile call, and 4 gives state 0. With the checked byte at +0x20C set, the
    // unit is not asked and state 9 follows directly.
    struct Case {
        const char* name;
        Script script;
        uint8_t checked;
        // With no button down the frame polls on its own. A first ready of 0 ends that; otherwise,
        // with the checked byte clear, it waits for ready again and asks the unit, so {1, 0, 1}
        // logs ready three times. A unit that answers 1 turns page 2 into page 11.
        Log calls;
        uint32_t state, page;
    } cases[] = {
        {"up", {{"fires 2", {1}}}, 0, {"fires 2", "prev", "sound 2998 list"}, 0, 2},
        {"down", {{"fires 3", {1}}}, 0, {"fires 2", "fires 3", "next", "sound 2998 list"}, 0, 2},
        {"back", {{"back", {1}}}, 0, {"fires 2", "fires 3", "port", "back", "sound 2998 list"}, 0, 1},
        {"no", {{"accept", {1}}, {"chosen", {1}}}, 0,
         {"fires 2", "fires 3", "port", "back", "port", "accept", "chosen", "sound 2998 list"}, 0, 1},
        {"yes, unit 2", {{"accept", {1}}, {"unit", {2}}}, 0,
         {"fires 2", "fires 3", "port", "back", "port", "accept", "chosen", "unit", "questions 1", "sound 2998 list"}, 1, 2},
        {"yes, unit 3", {{"accept", {1}}, {"unit", {3}}}, 0,
         {"fires 2", "fires 3", "port", "back", "port", "accept", "chosen", "unit", "questions 1", "sound 2998 list"}, 1, 2},
        {"yes, unit 1", {{"accept", {1}}, {"unit", {1}}}, 0,
         {"fires 2", "fires 3", "port", "back", "port", "accept", "chosen", "unit", "questions 2", "select",
          "sound 2998 list"}, 2, 2},
        {"yes, unit 0", {{"accept", {1}}}, 0,
         {"fires 2", "fires 3", "port", "back", "port", "accept", "chosen", "unit", "savefile", "questions 9",
          "sound 2998 list"}, 9, 2},
        {"yes, unit 4", {{"accept", {1}}, {"unit", {4}}}, 0,
         {"fires 2", "fires 3", "port", "back", "port", "accept", "chosen", "unit", "questions 0", "sound 2998 list"}, 0, 2},
        {"yes, unit checked", {{"accept", {1}}}, 1,
         {"fires 2", "fires 3", "port", "back", "port", "accept", "chosen", "questions 9", "sound 2998 list"}, 9, 2},
        {"nothing, unit silent", {{"ready", {1, 0, 1}}}, 0,
         {"fires 2", "fires 3", "port", "back", "port", "accept", "ready", "ready", "ready", "unit"}, 0, 2},
        {"nothing, unit answers", {{"unit", {1}}, {"loaded", {1}}}, 0,
         {"fires 2", "fires 3", "port", "back", "port", "accept", "ready", "ready", "unit", "loaded", "liststate"}, 0, 11},
        {"nothing, not ready", {{"ready", {0}}}, 0, {"fires 2", "fires 3", "port", "back", "port", "accept", "ready"}, 0, 2},
        {"nothing, unit checked", {}, 1, {"fires 2", "fires 3", "port", "back", "port", "accept", "ready"}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.script);
        stick_ = kC;
        plant(2, 0, 0, 2);
        // Slot 5 lies past the planted count of 3; it serves to recognise the argument of the unit
        // call.
        wr32(screen_ + 0x214, 5);
        wr8(screen_ + 0x20C, c.checked);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(input_calls(), c.calls);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(page(), c.page);
        for (const char* list : {"prev", "next", "chosen"})
            if (!fake(list).calls.empty()) { EXPECT_EQ(fake(list).calls[0].ecx, screen_ + 0x18); }
        if (!fake("unit").calls.empty()) { EXPECT_EQ(fake("unit").calls[0].arg(0), 5u); }
        if (!fake("select").calls.empty()) { EXPECT_EQ(fake("select").calls[0].arg(0), 1u); }
        if (!fake("savefile").calls.empty()) { EXPECT_EQ(fake("savefile").calls[0].ecx, 0x6B9AC0u); }
    }
}

TEST_F(SaveGameFrame, StatesThroughThePermutedTable) {
    // States 2 and 12 share the question, 6, 8, 10, 11, 13 the acknowledge.
    struct Case {
        const char* name;
        uint32_t state, page;
        // The low byte of the save's answer decides: 0x101 leads to state 10, while 0x100 is a
        // failure. The room query then tells a readable drive, state 7, from an unreadable one,
        // state 6.
        Script script;
        // The checked byte lets the unit check go on to the list without the room query, and a set
        // music byte keeps the music from being started again.
        uint8_t checked, music;
        // The busy time falls by the frame time while it is above the threshold, in state 1 even
        // when ready answers 0: 0.5 less 0.0625 is 0.4375. At 0.375 the wait ends, the drive is
        // read and the time is left as it is.
        float busy;
        Log calls;
        // An accepted acknowledge returns to state 0 and turns page 2 into page 1, but leaves page
        // 0 alone. In state 8 it keeps state and page and sets the next screen instead.
        uint32_t state_after, page_after, next;
        float busy_after;
    } cases[] = {
        {"acknowledge, waiting", 6, 2, {}, 0, 0, 0.0f, {"port", "accept"}, 6, 2, 0, 0.0f},
        {"acknowledge on the prompt", 11, 0, {{"accept", {1}}}, 0, 0, 0.0f, {"port", "accept"}, 0, 0, 0, 0.0f},
        {"acknowledge on the list", 13, 2, {{"accept", {1}}}, 0, 0, 0.0f, {"port", "accept"}, 0, 1, 0, 0.0f},
        {"acknowledge the save", 8, 2, {{"accept", {1}}}, 0, 0, 0.0f, {"port", "accept", "fadeaudio"}, 8, 2, 1, 0.0f},
        {"question, down", 12, 2, {{"fires 3", {1}}}, 0, 0, 0.0f, {"fires 2", "fires 3", "next", "sound 2998 list"}, 12, 2,
         0, 0.0f},
        {"question, no", 2, 2, {{"accept", {1}}, {"chosen", {1}}}, 0, 0, 0.0f,
         {"fires 2", "fires 3", "port", "accept", "chosen", "sound 2998 list"}, 0, 2, 0, 0.0f},
        {"question, yes, unit 1", 2, 2, {{"accept", {1}}, {"unit", {1}}, {"ready", {0, 1, 0, 1}}}, 0, 0, 0.0f,
         {"fires 2", "fires 3", "port", "accept", "chosen", "ready", "ready", "ready", "ready", "unit", "questions 3",
          "sound 2998 list"}, 3, 2, 0, 0.0f},
        {"question, yes, unit 3", 2, 2, {{"accept", {1}}, {"unit", {3}}}, 0, 0, 0.0f,
         {"fires 2", "fires 3", "port", "accept", "chosen", "ready", "ready", "unit", "questions 1", "sound 2998 list"}, 1,
         2, 0, 0.0f},
        {"question, yes, unit 0", 2, 2, {{"accept", {1}}}, 0, 0, 0.0f,
         {"fires 2", "fires 3", "port", "accept", "chosen", "ready", "ready", "unit", "questions 0", "sound 2998 list"}, 0,
         2, 0, 0.0f},
        {"prepare, not ready", 7, 2, {{"ready", {0}}}, 0, 0, 0.0f, {"ready"}, 7, 2, 0, 0.0f},
        {"prepare", 7, 2, {}, 0, 0, 0.0f, {"ready", "empty"}, 4, 2, 0, 0.0f},
        {"recheck, unit answers", 3, 2, {{"unit", {1}}}, 0, 0, 0.0f, {"ready", "unit", "questions 5"}, 5, 2, 0, 0.0f},
        {"recheck, unit silent", 3, 2, {}, 0, 0, 0.0f, {"ready", "unit", "ready", "liststate", "first", "slotlist"}, 0, 2,
         0, 0.0f},
        {"save, not ready", 4, 2, {{"ready", {0}}}, 0, 0, 0.0f, {"ready"}, 4, 2, 0, 0.0f},
        {"save", 4, 2, {{"save", {0x101}}}, 0, 0, 0.0f, {"ready", "save"}, 10, 2, 0, 0.0f},
        {"save fails, readable", 4, 2, {{"save", {0x100}}, {"room", {1}}}, 0, 0, 0.0f,
         {"ready", "save", "room", "questions 7"}, 7, 2, 0, 0.0f},
        {"save fails, unreadable", 4, 2, {{"room", {0x100}}}, 0, 0, 0.0f, {"ready", "save", "room", "questions 6"}, 6, 2,
         0, 0.0f},
        {"saved, unit answers", 9, 2, {{"unit", {1}}}, 0, 0, 0.0f, {"ready", "unit", "questions 7", "liststate"}, 7, 2, 0,
         0.0f},
        {"saved", 9, 2, {}, 0, 0, 0.0f, {"ready", "unit", "questions 8", "liststate"}, 8, 2, 0, 0.0f},
        {"unit check, checked, listed", 5, 2, {{"first", {1}}}, 1, 0, 0.0f,
         {"liststate", "first", "readall", "slotlist"}, 0, 2, 0, 0.0f},
        {"unit check, checked, no list", 5, 2, {}, 1, 0, 0.0f, {"liststate", "first", "slotlist"}, 0, 2, 0, 0.0f},
        {"unit check, unreadable", 5, 2, {}, 0, 0, 0.0f, {"room", "loader", "questions 6", "music", "audio"}, 6, 2, 0,
         0.0f},
        {"unit check, unreadable, music on", 5, 2, {}, 0, 1, 0.0f, {"room", "loader", "questions 6"}, 6, 2, 0, 0.0f},
        {"unit check, loader pending", 5, 2, {{"loader", {1}}, {"first", {1}}}, 0, 0, 0.0f,
         {"room", "loader", "ready", "liststate", "savefile", "first"}, 12, 2, 0, 0.0f},
        {"unit check, readable, list fails", 5, 2, {{"room", {1}}}, 0, 0, 1.0f,
         {"room", "ready", "liststate", "savefile", "first"}, 5, 2, 0, 0.9375f},
        {"unit check, not ready", 5, 2, {{"room", {1}}, {"ready", {0}}}, 0, 0, 1.0f, {"room", "ready"}, 5, 2, 0, 1.0f},
        {"busy, unit answers", 1, 2, {{"unit", {1}}}, 0, 0, 1.0f, {"ready", "unit", "liststate", "slotlist"}, 0, 2, 0,
         1.0f},
        {"busy, counting", 1, 2, {}, 0, 0, 0.5f, {"ready", "unit"}, 1, 2, 0, 0.4375f},
        {"busy, not ready, counting", 1, 2, {{"ready", {0}}}, 0, 0, 0.5f, {"ready"}, 1, 2, 0, 0.4375f},
        {"busy, at the threshold", 1, 2, {}, 0, 0, kC, {"ready", "unit", "readall", "slotlist"}, 0, 2, 0, kC},
        {"state 14", 14, 2, {}, 0, 0, 0.0f, {}, 14, 2, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.script);
        script_["port"] = {3, 3};
        stick_ = kC;
        plant(2, 0, c.state, c.page);
        // With previous screen 2, acknowledging the save leads to screen 1.
        wr32(screen_ + 0x210, 2);
        wr8(screen_ + 0x20C, c.checked);
        wr8(kMusic, c.music);
        wrf(screen_ + 0x1F0, c.busy);
        wr32(screen_ + 0x208, 0);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(input_calls(), c.calls);
        EXPECT_EQ(state(), c.state_after);
        EXPECT_EQ(page(), c.page_after);
        EXPECT_EQ(next_id(), c.next);
        EXPECT_EQ(rdf(screen_ + 0x1F0), c.busy_after);
        // The save state stores the counter at +0x208 whatever ready answers, so the case that is
        // not ready has it too.
        EXPECT_EQ(rd32(screen_ + 0x208), c.state == 4 ? 0x1234567u : 0u);
        if (!fake("save").calls.empty()) {
            EXPECT_EQ(fake("save").calls[0].arg(0), 1u);
        }
        if (!fake("first").calls.empty()) {
            // State 5 takes the file from the word at kFileWord while the unit is unchecked; the
            // recheck and the checked path pass the fixed address 0x173EB8.
            EXPECT_EQ(fake("first").calls[0].arg(0), c.state == 5 && !c.checked ? 0x00173F00u : 0x173EB8u);
            EXPECT_EQ(fake("first").calls[0].arg(1), 0x66u);
        }
        if (!fake("readall").calls.empty()) { EXPECT_EQ(fake("readall").calls[0].arg(0), 1u); }
        // The prologue makes two of these calls, so a third is the prepare state's, and it is
        // given the word at +0x204.
        if (fake("empty").calls.size() == 3) { EXPECT_EQ(fake("empty").calls.back().arg(0), 0x66u); }
        if (!fake("loader").calls.empty()) { EXPECT_EQ(fake("loader").calls[0].ecx, 0x6B9AC0u); }
        if (!fake("music").calls.empty()) { EXPECT_EQ(rd8(kMusic), 1); }
        if (c.state == 5 && !fake("savefile").calls.empty()) { EXPECT_EQ(rd8(screen_ + 0x20C), 0); }
    }
}

TEST_F(SaveGameFrame, TheSecondLeaveFollowsThePreviousScreen) {
    // Of the four tried only previous screen 1 leads to 4. Back on the save prompt follows another
    // rule, with previous screen 9 among its conditions.
    for (const auto& [previous, next] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}, {0, 1}, {2, 1}, {4, 1}}) {
        SCOPED_TRACE(previous);
        reset({{"accept", {1}}});
        script_["port"] = {3, 3};
        plant(2, 0, 8, 1);
        wr32(screen_ + 0x210, previous);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(next_id(), next);
        EXPECT_EQ(rd32(screen_ + 0x1F4), 3u);
        EXPECT_EQ(rd32(screen_ + 0x1F8), vavodo_bits(1.0f));
    }
}

TEST_F(SaveGameFrame, ForeignHandlerWordIsCalledThroughTheLookup) {
    // Entry 12 belongs to state 13. The word is none of the frame's own handlers, so it has to be
    // called as a function with the screen in ecx, and the frame must still draw after it returns.
    ImagePlanter().u32(kHandlers + 4 * 12, 0x00012340);
    FakeFn other(0x00012340, 0);
    reset();
    plant(2, 0, 13, 1);
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(other.calls[0].ecx, screen_);
    EXPECT_TRUE(drew());
}

// The frame's inner entries: nothing enters the routine there.
class SaveGameFrameDeathTest : public GuestCodeTest {};

// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST_F(SaveGameFrameDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x0007DA5D, 0x0007DD30, 0x0007E414}); }

}  // namespace
