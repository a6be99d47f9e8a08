// The play screen's leave by next screen: the step requests, the tally for
// the level select (and level 0's extra), the outro film after a won level,
// the level kept for screens 5 and 10 and torn down for the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/screens/play_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "logged_fakes.h"

using namespace vavodo_test;
using screens::PlayScreen;

namespace VAVODO_TEST_FILE {
using namespace screens_test;

// The first three are request words read as whole dwords: a test plants zero for no request and a
// non-zero value for a request. kLevel holds the current level number, where 0 takes an extra step
// on the way to the level select.
const uint32_t kFixedStep = 0x4B8B80, kGamePaused = 0x4B8B84, kGameScaled = 0x4B8B8C, kLevel = 0x1BB2A4;
// kKept is a single byte the code writes as 1 or 0, while kSceneAddress holds a pointer whose
// value must arrive in ecx at the placement call.
const uint32_t kKept = 0x435FB8, kSceneAddress = 0x8D2484;

// The placement fake's body captures nothing, so it reaches the fixture's log through this
// pointer. SetUp points it at the current test's log before a fake can run.
std::vector<std::string>* g_log;

class LevelExit : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        g_log = &log_;
        self_ = heap(PlayScreen::kBytes);
        // Each row gives the log name, the guest address, the stack bytes the callee pops and how
        // many arguments are logged. Thus "placement" pops 8 bytes for its two arguments, and a
        // call of "render" with 0 is logged as "render 0".
        add_logged_fakes(fakes_, &log_, {
            {"empty", 0xE47D0, 0, 0},    {"feedback", 0x1FD10, 0, 0}, {"pads", 0xE8B20, 0, 0},
            {"unpause", 0xE35F0, 0, 0},  {"unscale", 0xE3600, 0, 0},  {"unfix", 0xE3610, 0, 0},
            {"render", 0xDFFE0, 0, 1},   {"hero", 0xD2310, 0, 0},     {"tally", 0xD2B90, 0, 2},
            {"level 0", 0xD22C0, 0, 0},  {"stop", 0xC3030, 0, 0},     {"music", 0xEEC00, 0, 0},
            {"sounds", 0xC3880, 0, 0},   {"engine", 0xC4090, 0, 0},   {"quiet", 0xC3180, 0, 1},
            {"placement", 0xF5530, 8, 2}, {"found", 0xD28A0, 0, 1},   {"volume", 0xC3070, 0, 2},
            {"film mode", 0xC3740, 0, 1}, {"play", 0xE8B70, 0, 4},    {"seen", 0xD2840, 0, 1},
            {"restore", 0xC30A0, 0, 0},  {"stream?", 0xE94D0, 0, 0},  {"close", 0xE9240, 0, 0},
            {"clear", 0xD2490, 0, 0},    {"teardown", 0xF2A60, 0, 0}, {"silence", 0xC4010, 0, 0},
            {"unrender", 0xE08D0, 0, 0}, {"pool", 0xE6AE0, 0, 0},     {"loading", 0xE7340, 0, 1},
        });
        // The 3 comes back as the first argument of the tally, hence "tally 3 0" in the expected
        // lists.
        fakes_["hero"]->returns_eax(3);
        // This body adds a check of ecx to the log line: " scene" appears only if the pointer
        // planted at kSceneAddress was passed on.
        fakes_["placement"]->body([](const FakeCall& c) {
            g_log->push_back("placement " + std::to_string(c.arg(0)) + " " + std::to_string(c.arg(1)) +
                             (c.ecx == 0x4711 ? " scene" : " ?"));
        });
        // 0x55 is 85, which the film rows expect as the last argument of "play".
        fakes_["placement"]->returns_eax(0x55);
        // The low byte says yes while the upper bytes are junk, so the answer has to be read as a
        // byte.
        fakes_["stream?"]->returns_eax(0xFFFFFF01);
        wr32(kSceneAddress, 0x4711);
    }
    // Runs the leave step once for the given next screen and returns a copy of what was logged.
    // Only the log is cleared here; the fakes' own call records keep growing from one run to the
    // next.
    std::vector<std::string> leave(uint32_t next) {
        log_.clear();
        wr32(self_ + 4, next);
        GuestCall(0x0007B6B0).ecx(self_).pops(0).result(Result::None).run();
        return log_;
    }
    uint32_t self_ = 0;
    std::vector<std::string> log_;
    LoggedFakes fakes_;
};

// The expected end of the log for next screens that do not keep the level. Its last two calls also
// end the kept path, but there "loading 1" follows "close" directly.
const std::vector<std::string> kTeardown = {"close", "teardown", "silence", "unrender", "pool", "loading 1", "quiet 1"};

// The first list is taken by value, so a shared head can be extended for each row without changing
// it.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LevelExit, StepRequestsEachAnsweredInOrder) {
    // The values 0x80000000 and 2 show that a request is any non-zero word, not just 1 or a
    // positive number. The last row fixes the order when all three are pending.
    struct Case {
        uint32_t paused, scaled, fixed;
        std::vector<std::string> steps;
    } cases[] = {{0, 0, 0, {}},
                 {1, 0, 0, {"unpause"}},
                 {0, 0x80000000, 0, {"unscale"}},
                 {0, 0, 2, {"unfix"}},
                 {1, 1, 1, {"unpause", "unscale", "unfix"}}};
    for (const Case& c : cases) {
        wr32(kGamePaused, c.paused);
        wr32(kGameScaled, c.scaled);
        wr32(kFixedStep, c.fixed);
        std::vector<std::string> expected = joined({"empty", "feedback", "pads"}, c.steps);
        expected.push_back("render 0");
        // Screen 4 adds no work of its own here, so the teardown follows the render at once.
        EXPECT_EQ(leave(4), joined(expected, kTeardown));
    }
}

TEST_F(LevelExit, ByNextScreen) {
    const std::vector<std::string> head = {"empty", "feedback", "pads", "render 0"};
    // Only the number is compared as it passes through "found", "play" and "seen"; no string is
    // planted at this address.
    const uint32_t name = 0x00ABC000;
    // 3212836864 is the bit pattern of -1.0f. Film mode is switched on before the film plays and
    // off after it, and the name is marked seen only once the film has returned. The 1 after the
    // name in "play" is the flag for a name that was not found.
    const std::vector<std::string> film = {"stop", "music", "sounds", "engine", "quiet 0", "placement 128 11 scene",
                                           "found " + std::to_string(name), "volume 0 3212836864", "film mode 1",
                                           "play " + std::to_string(name) + " 1 0 85", "film mode 0",
                                           "seen " + std::to_string(name), "restore"};
    // 1065353216 is 1.0f and 3212836864 is -1.0f. On this path the close comes after the stream
    // question, whereas the teardown list closes without asking.
    const std::vector<std::string> kept = {"volume 1065353216 3212836864", "stream?", "close", "loading 1", "quiet 1"};
    // The middle list is what must follow the four head calls, and kept is the byte expected at
    // kKept afterwards. The two rows that keep the level also set fresh, which shows that a fresh
    // start clears nothing on that path.
    struct Case {
        const char* name;
        uint32_t next, level, outro;
        uint8_t fresh;
        std::vector<std::string> middle;
        uint8_t kept;
    } cases[] = {
        {"level select", 1, 3, 0, 0, joined({"hero", "tally 3 0"}, kTeardown), 0},
        {"level select from level 0", 1, 0, 0, 0, joined({"hero", "tally 3 0", "level 0"}, kTeardown), 0},
        {"won without a film", 9, 3, 0, 0, kTeardown, 0},
        {"won with a film", 9, 3, name, 0, joined(film, kTeardown), 0},
        {"film not for the main menu", 4, 3, name, 0, kTeardown, 0},
        {"fresh start clears the checkpoint", 4, 3, 0, 1, joined({"clear"}, kTeardown), 0},
        {"save screen keeps the level", 5, 3, 0, 1, kept, 1},
        {"options keep the level", 10, 3, 0, 1, kept, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kLevel, c.level);
        wr32(self_ + PlayScreen::kOutroFilm, c.outro);
        wr8(self_ + PlayScreen::kFreshStart, c.fresh);
        // 0x77 is neither expected value, so the byte has to be written on both paths, as 0 as
        // well as 1.
        wr8(kKept, 0x77);
        EXPECT_EQ(leave(c.next), joined(head, c.middle));
        EXPECT_EQ(rd8(kKept), c.kept);
    }
    // The teardown works on the object embedded 0x10 bytes into the screen. Index 0 is the first
    // row's call, still recorded because leave clears only the log.
    EXPECT_EQ(fakes_["teardown"]->calls[0].ecx, self_ + 0x10);
}

TEST_F(LevelExit, OutroNameFoundIsPlayedWithoutTheFlag) {
    // The low byte is 1, so the name counts as found and the play flag must be 0 despite the junk
    // above it.
    fakes_["found"]->returns_eax(0xFFFFFF01);
    wr32(self_ + PlayScreen::kOutroFilm, 0x00ABC000);
    leave(9);
    ASSERT_EQ(fakes_["play"]->calls.size(), 1u);
    EXPECT_EQ(fakes_["play"]->calls[0].arg(1), 0u);
    fakes_["found"]->returns_eax(0x102);  // only the low byte counts, and only 1 is found
    leave(9);
    // Index 1 is the second run's film. 0x102 has a low byte of 2, which is not 1, so the flag is
    // set.
    EXPECT_EQ(fakes_["play"]->calls[1].arg(1), 1u);
}

}  // namespace
