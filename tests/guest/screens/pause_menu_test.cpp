// The paused play screen's frame: the cheat actions and the key guard, resume
// without a list, and the pause and confirm lists by stick (at the planted
// zero comparator), query, confirm and cancel, with the level-leaving rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "guest/screens/play_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens::PlayScreen;

namespace VAVODO_TEST_FILE {

// The guest addresses are written straight into guest memory by the tests. kZero is the word the
// stick is compared with, kLeave, kWon and kMenu are one-byte action requests, and kGuard is the
// byte that holds the screen back until the keys are released.
const uint32_t kZero = 0x18AC58, kLevel = 0x1BB2A4;
const uint32_t kFixedStep = 0x4B8B80, kGamePaused = 0x4B8B84, kGameScaled = 0x4B8B8C;
const uint32_t kLeave = 0x43C5C4, kWon = 0x43C5C5, kMenu = 0x43C5C6, kGuard = 0x43C5C7;
const float kZ = 0.375f;

// Points at the running fixture's log_, so the table-made fakes need to capture only their own
// name. SetUp assigns it anew for each test, and it must not be used outside one.
std::vector<std::string>* g_log;

// Runs the paused-frame routine against fakes for the functions it calls. The fields decide what
// the fakes answer, each fake adds its name to log_, and a test compares that log in order before
// looking at the screen's bytes. A call added, dropped or moved in the routine therefore shows up
// as a log mismatch.
class PauseMenu : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        g_log = &log_;
        self_ = heap(PlayScreen::kBytes);
        hero_ = heap(0x100);
        ImagePlanter().f32(kZero, kZ);
        // The third column is how many bytes the callee removes from the stack. It is 4 for
        // upgrade and select, whose single argument the tests check, and a wrong value would leave
        // the guest stack pointer off after the call.
        const struct {
            const char* name;
            uint32_t address, pops;
        } fakes[] = {{"unpause", 0xE35F0, 0}, {"music", 0xC3030, 0},   {"menu music", 0xC35E0, 0},
                     {"render", 0xE0280, 0},  {"empty", 0xE47D0, 0},   {"hero", 0x98EE0, 0},
                     {"upgrade", 0x9D3B0, 4}, {"hero id", 0xD2310, 0}, {"unscale", 0xE3600, 0},
                     {"sounds", 0xC35C0, 0},  {"previous", 0xD0660, 0}, {"next", 0xD05F0, 0},
                     {"sound", 0xC3680, 0},   {"engine", 0xC4090, 0},  {"port", 0xE8460, 0},
                     {"select", 0xD0570, 4},  {"unfix", 0xE3610, 0}};
        for (const auto& f : fakes) {
            std::string name = f.name;
            auto fake = std::make_unique<FakeFn>(f.address, f.pops);
            // Seven words are recorded for every fake because the sound check in PauseList reads
            // that many. For a function that takes fewer, the extra words mean nothing and should
            // not be asserted.
            fake->args(7).body([name](const FakeCall&) { g_log->push_back(name); });
            fakes_[name] = std::move(fake);
        }
        add("code", 0xC5B50, [this](const FakeCall&) {
            g_log->push_back("code");
            // The upper 24 bits are filled with ones because the answer is a byte. With code_ at 0
            // the whole register is still 0xFFFFFF00, so a routine that tested all of eax would
            // take a no for a yes.
            g_eax = 0xFFFFFF00u | code_;
        });
        add("query", 0xE89B0, [this](const FakeCall& c) {
            g_log->push_back("query " + std::to_string(c.arg(1)));
            g_eax = 0xFFFFFF00u | (fires_.count(c.arg(1)) ? 1u : 0u);
        });
        add("stick", 0xE86D0, [this](const FakeCall& c) {
            g_log->push_back("stick " + std::to_string(c.arg(1)));
            // The result goes back on the emulated floating-point stack. Control 9 answers 99.0,
            // far above kZ, so a routine that let it steer the list would move up in every case,
            // including those that expect no movement.
            vavodo_fpush(c.arg(1) == 10 ? stick_ : 99.0);
        });
        add("pressed", 0xE8960, [this](const FakeCall& c) {
            // Only the control number decides the answer, while the port is merely logged. The
            // expected logs are thus what verifies the port, as in "pressed 12 12" against
            // "pressed 0 1".
            g_log->push_back("pressed " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)));
            g_eax = 0xFFFFFF00u | (pressed_.count(c.arg(1)) ? 1u : 0u);
        });
        add("cancel", 0xE8A20, [this](const FakeCall&) {
            g_log->push_back("cancel");
            g_eax = 0xFFFFFF00u | cancel_;
        });
        add("confirm", 0xE8AA0, [this](const FakeCall&) {
            g_log->push_back("confirm");
            g_eax = 0xFFFFFF00u | confirm_;
        });
        add("selected", 0xD0560, [this](const FakeCall& c) {
            // Both lists are asked through the same function, so ecx is what tells them apart. An
            // object other than the confirm list is logged as the pause list.
            g_log->push_back(c.ecx == self_ + PlayScreen::kConfirmList ? "selected confirm" : "selected pause");
            g_eax = item_;
        });
        // This fake checks its arguments on the spot and adds nothing to the log, so the expected
        // logs don't show when the byte is read.
        add("hero byte", 0xD2420, [this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 1u);
            EXPECT_EQ(c.arg(1), 1u);
            g_eax = 0xFFFFFF00u | hero_byte_;
        });
        // The port number returned here is the first 12 in "pressed 12 12"; the second is the
        // control.
        fakes_["port"]->returns_eax(12);
        fakes_["hero"]->returns_eax(hero_);
    }
    void add(const std::string& name, uint32_t address, std::function<void(const FakeCall&)> body) {
        auto f = std::make_unique<FakeFn>(address, 0);
        f->args(7).body(std::move(body));
        fakes_[name] = std::move(f);
    }
    // Clears the log first, so each comparison covers one frame, and keeps only the low byte of
    // eax as the result. Guest memory is not reset between runs, so each case must put back the
    // bytes that an earlier one may have changed.
    uint8_t run() {
        log_.clear();
        return static_cast<uint8_t>(GuestCall(0x0007B950).ecx(self_).pops(0).result(Result::Eax).run().eax);
    }
    void lists(uint8_t pause, uint8_t confirm) {
        wr8(self_ + PlayScreen::kPauseShown, pause);
        wr8(self_ + PlayScreen::kConfirmShown, confirm);
    }
    uint32_t next() { return rd32(self_ + 4); }
    uint32_t self_ = 0, hero_ = 0, item_ = 0;
    uint8_t code_ = 0, cancel_ = 0, confirm_ = 0, hero_byte_ = 0;
    // The default lies below kZ and would read as down, so a test that reaches the stick has to
    // set this first.
    double stick_ = 0.0;
    std::set<uint32_t> fires_, pressed_;
    std::vector<std::string> log_;
    // Owns the fakes for the length of the test. The names are the keys, so adding a second fake
    // under a used name would replace the first.
    std::map<std::string, std::unique_ptr<FakeFn>> fakes_;
};

// Both sticks are read before a list acts, although only control 10 can move it.
const std::vector<std::string> kStick = {"stick 9", "stick 10"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With a code reported and no list shown, a single request byte is acted on per case. Leaving goes
// to screen 4 from level 0 and to screen 1 from levels 2 and 3, or from level 1 when the hero byte
// is set. Winning normally raises the level and goes to 9, but level 12 goes to 6, and level 13 as
// hero 4 goes to 2 with the level unchanged.
TEST_F(PauseMenu, CheatActions) {
    // These follow the leave and menu actions because the frame goes on to the resume buttons. A
    // won level returns 1 before reaching them, so its logs lack this tail.
    const std::vector<std::string> idle = {"pressed 0 1", "pressed 0 11"};
    struct Case {
        const char* name;
        uint32_t action, level;
        uint8_t hero_byte;
        uint32_t hero_id, flags;
        uint8_t done;
        uint32_t next, level_after, fade;
        std::vector<std::string> log;
    } cases[] = {
        {"leave from level 3", kLeave, 3, 0, 0, 0, 0, 1, 3, 3, joined({"code", "unpause", "music"}, idle)},
        {"leave from level 0", kLeave, 0, 0, 0, 0, 0, 4, 0, 3, joined({"code", "unpause", "music"}, idle)},
        {"leave from level 1 with the byte", kLeave, 1, 1, 0, 0, 0, 1, 1, 3,
         joined({"code", "unpause", "music"}, idle)},
        {"leave from level 2", kLeave, 2, 0, 0, 0, 0, 1, 2, 3, joined({"code", "unpause", "music"}, idle)},
        {"main menu", kMenu, 3, 0, 0, 0, 0, 4, 3, 3, joined({"code", "menu music", "unpause"}, idle)},
        {"won level 12", kWon, 12, 0, 0, 0, 1, 6, 13, 0, {"code", "render", "empty", "hero", "upgrade", "sounds"}},
        {"won level 13 as hero 4", kWon, 13, 0, 4, 0, 1, 2, 13, 0,
         {"code", "render", "empty", "hero", "upgrade", "hero id", "sounds"}},
        {"won level 13 as hero 3", kWon, 13, 0, 3, 0, 1, 9, 14, 0,
         {"code", "render", "empty", "hero", "upgrade", "hero id", "sounds"}},
        {"won level 11", kWon, 11, 0, 0, 0, 1, 9, 12, 0, {"code", "render", "empty", "hero", "upgrade", "sounds"}},
        {"won with both step requests", kWon, 5, 0, 0, 3, 1, 9, 6, 0,
         {"code", "render", "empty", "hero", "upgrade", "unpause", "unscale", "sounds"}},
        {"a code without an action", 0, 5, 0, 0, 0, 0, 0x77, 5, 0, joined({"code"}, idle)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request bytes and the guard live in guest memory, so a request left from the
        // previous case would run in this one.
        for (uint32_t a : {kLeave, kWon, kMenu, kGuard}) wr8(a, 0);
        if (c.action) wr8(c.action, 1);
        wr32(kLevel, c.level);
        hero_byte_ = c.hero_byte;
        fakes_["hero id"]->returns_eax(c.hero_id);
        wr32(kGamePaused, c.flags & 1);
        // 0x80000000 is nonzero as an integer but equals zero when compared as a float. The
        // expected "unscale" call therefore proves that the word is tested as an integer.
        wr32(kGameScaled, c.flags & 2 ? 0x80000000 : 0);
        code_ = 1;
        lists(0, 0);
        wr8(self_ + PlayScreen::kPaused, 1);
        // 0x77 marks the next-screen word as untouched; the case without an action expects to find
        // it still there.
        wr32(self_ + 4, 0x77);
        wr32(self_ + PlayScreen::kFade, 0);
        EXPECT_EQ(run(), c.done);
        EXPECT_EQ(log_, c.log);
        EXPECT_EQ(next(), c.next);
        EXPECT_EQ(rd32(kLevel), c.level_after);
        EXPECT_EQ(rd32(self_ + PlayScreen::kFade), c.fade);
        // Leave and main menu set the fade state to 3 and the float after it to 1.0. Winning
        // starts no fade, so that float is checked only where a fade is expected.
        if (c.fade) {
            EXPECT_EQ(rdf(self_ + PlayScreen::kFade + 4), 1.0f);
        }
        EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), c.done ? 0u : 1u);
    }
    // Only the last upgrade call is inspected, which comes from the case with both step requests.
    // It must act on the part 184 bytes into the hero and pass 2.
    EXPECT_EQ(fakes_["upgrade"]->calls.back().ecx, hero_ + 184);
    EXPECT_EQ(fakes_["upgrade"]->calls.back().arg(0), 2u);
}

// While the guard byte is set the frame takes neither the pending leave request nor the list's
// input, and returns 0. The guard drops only when there is no code and none of the eight controls
// fires. The frame that clears it still does nothing else, so input resumes one frame later.
TEST_F(PauseMenu, KeyGuard) {
    const std::vector<std::string> all = {"query 2",  "query 3",  "query 4",  "query 5",
                                          "query 11", "query 12", "query 13", "query 14"};
    struct Case {
        uint8_t code, confirm_shown;
        std::set<uint32_t> fires;
        uint8_t guard;
        // The logs also fix where the search stops: with 11 and 12 both firing, query 11 ends it
        // and 12 is never asked. In the last row a code is reported while the confirm list shows,
        // so it does not hold the guard.
        std::vector<std::string> log;
    } cases[] = {
        {1, 0, {}, 1, {"code"}},
        {0, 0, {}, 0, joined({"code"}, all)},
        {0, 0, {2}, 1, {"code", "query 2"}},
        {0, 0, {14}, 1, joined({"code"}, all)},
        {0, 0, {11, 12}, 1, {"code", "query 2", "query 3", "query 4", "query 5", "query 11"}},
        {1, 1, {}, 0, joined({"code"}, all)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.code) << int(c.confirm_shown) << c.log.size());
        code_ = c.code;
        fires_ = c.fires;
        wr8(kLeave, 1);
        wr8(kGuard, 1);
        lists(1, c.confirm_shown);
        EXPECT_EQ(run(), 0u);
        EXPECT_EQ(log_, c.log);
        EXPECT_EQ(rd8(kGuard), c.guard);
    }
}

// Controls 1 and 11 both resume, and 1 is asked first, so pressing it leaves 11 unasked. Controls
// 12 and 2 are not even queried here, which is why the second row's log equals the first's.
TEST_F(PauseMenu, WithoutAListOnlyTheResumeButtonsAct) {
    struct Case {
        std::set<uint32_t> pressed;
        std::vector<std::string> log;
        uint8_t paused;
    } cases[] = {
        {{}, {"code", "pressed 0 1", "pressed 0 11"}, 1},
        {{12, 2}, {"code", "pressed 0 1", "pressed 0 11"}, 1},
        {{1}, {"code", "pressed 0 1", "sounds", "unpause"}, 0},
        {{11}, {"code", "pressed 0 1", "pressed 0 11", "sounds", "unpause"}, 0},
    };
    for (const Case& c : cases) {
        pressed_ = c.pressed;
        lists(0, 0);
        wr8(self_ + PlayScreen::kPaused, 1);
        EXPECT_EQ(run(), 0u);
        EXPECT_EQ(log_, c.log);
        EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), c.paused);
    }
}

TEST_F(PauseMenu, PauseList) {
    // Every confirmed item makes these calls before the selection is read, so even an unknown item
    // is heard and then ignored.
    const std::vector<std::string> chosen = {"sound", "engine", "empty", "engine", "empty", "engine"};
    const std::vector<std::string> queries = joined(kStick, {"query 2", "query 3", "port", "pressed 12 12"});
    // Up is decided before down: in "up by query" the stick at 0.0 points down, yet control 2 wins
    // and query 3 is never made. A move also ends the input for that frame. Item 0 opens screen 5,
    // item 2 opens screen 10, and item 1 raises the confirm list without leaving.
    struct Case {
        const char* name;
        double stick;
        std::set<uint32_t> fires, pressed;
        uint8_t cancel;
        uint32_t item;
        uint8_t done;
        uint32_t next;
        std::vector<std::string> log;
        uint8_t paused, pause_shown, confirm_shown;
    } cases[] = {
        {"nothing", kZ, {}, {}, 0, 0, 0, 0x77, joined(queries, {"cancel", "pressed 0 1"}), 1, 1, 0},
        {"up by query", 0.0, {2}, {}, 0, 0, 0, 0x77, joined(kStick, {"query 2", "previous", "sound"}), 1, 1, 0},
        {"up by the stick", 0.376, {}, {}, 0, 0, 0, 0x77, joined(kStick, {"query 2", "previous", "sound"}), 1, 1, 0},
        {"down by query", kZ, {3}, {}, 0, 0, 0, 0x77, joined(kStick, {"query 2", "query 3", "next", "sound"}), 1, 1,
         0},
        {"down by the stick", 0.374, {}, {}, 0, 0, 0, 0x77, joined(kStick, {"query 2", "query 3", "next", "sound"}),
         1, 1, 0},
        {"options", kZ, {}, {12}, 0, 0, 1, 5, joined(joined(queries, chosen), {"selected pause", "render"}), 1, 1, 0},
        {"screen 10", kZ, {}, {12}, 0, 2, 1, 10, joined(joined(queries, chosen), {"selected pause", "render"}), 1, 1,
         0},
        {"quit asks", kZ, {}, {12}, 0, 1, 0, 0x77, joined(joined(queries, chosen), {"selected pause", "select"}), 1, 1,
         1},
        {"an unknown item", kZ, {}, {12}, 0, 3, 0, 0x77, joined(joined(queries, chosen), {"selected pause"}), 1, 1, 0},
        {"cancel resumes", kZ, {}, {}, 1, 0, 0, 0x77, joined(queries, {"cancel", "sounds", "unpause"}), 0, 0, 0},
        {"button 1 resumes", kZ, {}, {1}, 0, 0, 0, 0x77,
         joined(queries, {"cancel", "pressed 0 1", "sounds", "unpause"}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stick_ = c.stick;
        fires_ = c.fires;
        pressed_ = c.pressed;
        cancel_ = c.cancel;
        item_ = c.item;
        // Quit raises the confirm flag and resume drops the pause flag, so both are set again for
        // each case.
        lists(1, 0);
        wr8(self_ + PlayScreen::kPaused, 1);
        wr32(self_ + 4, 0x77);
        EXPECT_EQ(run(), c.done);
        EXPECT_EQ(joined({"code"}, c.log), log_);
        EXPECT_EQ(next(), c.next);
        EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), c.paused);
        EXPECT_EQ(rd8(self_ + PlayScreen::kPauseShown), c.pause_shown);
        EXPECT_EQ(rd8(self_ + PlayScreen::kConfirmShown), c.confirm_shown);
    }
    // Quit is the one case that calls select. It puts the confirm list on item 1, which the
    // ConfirmList test shows to be the "no" answer.
    EXPECT_EQ(fakes_["select"]->calls.back().ecx, self_ + PlayScreen::kConfirmList);
    EXPECT_EQ(fakes_["select"]->calls.back().arg(0), 1u);
    EXPECT_EQ(fakes_["previous"]->calls.back().ecx, self_ + PlayScreen::kPauseList);
    EXPECT_EQ(fakes_["next"]->calls.back().ecx, self_ + PlayScreen::kPauseList);
    // The last sound comes from the unknown item, since the two resume cases after it call
    // "sounds" and not "sound". 0x3F800000 is 1.0 as a float.
    const FakeCall& s = fakes_["sound"]->calls.back();
    const std::vector<uint32_t> words = {s.arg(0), s.arg(1), s.arg(2), s.arg(3), s.arg(4), s.arg(5), s.arg(6)};
    EXPECT_EQ(words, (std::vector<uint32_t>{2998, 0x3F800000, 0, 0, 0x3F800000, 0, 1}));
}

// Cancel is asked before confirm and, when it fires, drops the list without bringing the pause
// list back; "no" does bring it back. "Yes" leaves the confirm list showing, starts the fade and
// picks the next screen by the same level rule as the leave request: level 1 gives 4, level 0 with
// the hero byte gives 1.
TEST_F(PauseMenu, ConfirmList) {
    const std::vector<std::string> chosen = {"sound", "engine", "empty", "engine", "empty", "engine"};
    const std::vector<std::string> queries = joined(kStick, {"query 2", "query 3", "cancel"});
    struct Case {
        const char* name;
        double stick;
        uint8_t cancel, confirm;
        uint32_t item, level, fixed;
        uint8_t hero_byte;
        uint32_t next;
        std::vector<std::string> log;
        uint8_t pause_shown, confirm_shown;
        uint32_t fade;
    } cases[] = {
        {"nothing", kZ, 0, 0, 0, 3, 0, 0, 0x77, joined(queries, {"confirm"}), 0, 1, 0},
        {"up", 0.5, 0, 0, 0, 3, 0, 0, 0x77, joined(kStick, {"query 2", "previous", "sound"}), 0, 1, 0},
        {"cancel", kZ, 1, 0, 0, 3, 0, 0, 0x77, joined(queries, {"sound"}), 0, 0, 0},
        {"no", kZ, 0, 1, 1, 3, 0, 0, 0x77, joined(joined(queries, {"confirm"}), joined(chosen, {"selected confirm"})),
         1, 0, 0},
        {"yes from level 3", kZ, 0, 1, 0, 3, 0, 0, 1,
         joined(joined(queries, {"confirm"}), joined(chosen, {"selected confirm", "music", "unpause"})), 0, 1, 3},
        {"yes with the fixed step", kZ, 0, 1, 0, 3, 2, 0, 1,
         joined(joined(queries, {"confirm"}), joined(chosen, {"selected confirm", "music", "unpause", "unfix"})), 0,
         1, 3},
        {"yes from level 1", kZ, 0, 1, 0, 1, 0, 0, 4,
         joined(joined(queries, {"confirm"}), joined(chosen, {"selected confirm", "music", "unpause"})), 0, 1, 3},
        {"yes from level 0 with the byte", kZ, 0, 1, 0, 0, 0, 1, 1,
         joined(joined(queries, {"confirm"}), joined(chosen, {"selected confirm", "music", "unpause"})), 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stick_ = c.stick;
        // No query fires in this test, so the list is moved by the stick alone.
        fires_.clear();
        cancel_ = c.cancel;
        confirm_ = c.confirm;
        item_ = c.item;
        hero_byte_ = c.hero_byte;
        wr32(kLevel, c.level);
        wr32(kFixedStep, c.fixed);
        code_ = 1;  // a code while the confirm list shows takes no action
        wr8(kLeave, 1);
        lists(0, 1);
        wr32(self_ + 4, 0x77);
        wr32(self_ + PlayScreen::kFade, 0);
        // Even "yes" returns 0: the frame only sets the next screen and starts the fade.
        EXPECT_EQ(run(), 0u);
        EXPECT_EQ(joined({"code"}, c.log), log_);
        EXPECT_EQ(next(), c.next);
        EXPECT_EQ(rd8(self_ + PlayScreen::kPauseShown), c.pause_shown);
        EXPECT_EQ(rd8(self_ + PlayScreen::kConfirmShown), c.confirm_shown);
        EXPECT_EQ(rd32(self_ + PlayScreen::kFade), c.fade);
    }
    EXPECT_EQ(fakes_["previous"]->calls.back().ecx, self_ + PlayScreen::kConfirmList);
}

// The menu's inner entries: nothing enters the routine there.
class PauseMenuDeathTest : public PauseMenu {};

// The address lies 0x227 bytes past the entry that run() calls.
TEST_F(PauseMenuDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x0007BB77}); }

}  // namespace
