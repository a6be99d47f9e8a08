// The cheat entry's log over the landed entry with its pad queries faked,
// and the screen switch hook's record and lines.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/play_flow.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kProgress = 0x0043C5C0, kPrimaryPort = 0x001CB8B4;
// Both tables are indexed by port with a stride of 332 bytes, so port 1, the fixture's default,
// has its words at +332.
constexpr uint32_t kHeld = 0x006B278C, kUsed = 0x006B2784;

// The fakes for held and pressed buttons read hold_ and press_ at call time, so a test can change
// the pad between two polls without rebuilding them. The port fake answers 1, matching the word
// planted at kPrimaryPort.
class CheatEntry : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        port_ = std::make_unique<FakeFn>(0x000E8460, 0);
        port_->returns_eax(1);
        held_ = std::make_unique<FakeFn>(0x000E88B0, 0);
        held_->args(2).body([this](const FakeCall&) { g_eax = hold_ ? 1 : 0; });
        pressed_ = std::make_unique<FakeFn>(0x000E8960, 0);
        // Only the button passed as the second argument is compared, so a single value of press_
        // makes exactly that button read as pressed.
        pressed_->args(2).body([this](const FakeCall& c) { g_eax = c.arg(1) == press_ ? 1 : 0; });
        wr32(kPrimaryPort, 1);
    }
    // One poll of the entry as the play update makes it.
    uint32_t poll() { return GuestCall(0x000C5B50).ra(0x0007C6C5).pops(0).result(Result::Al).run().eax & 0xFF; }
    std::unique_ptr<FakeFn> port_, held_, pressed_;
    bool hold_ = false;
    uint32_t press_ = 0xFFFFFFFF;
};

TEST_F(CheatEntry, EveryPollIsMarkedAndTheGamesAnswerKept) {
    mk_cheat_ran = 0;
    EXPECT_EQ(poll(), 0u);
    EXPECT_EQ(mk_cheat_ran, 1);
    EXPECT_EQ(port_->calls.size(), 1u) << "the game's body ran";
}

// The polls fall at 50000, 50500 and 51001 ms. The "called" line appears at the first and third
// only, since 500 ms is too soon to repeat it. The held word never changes after the first poll,
// so its line appears once, while each of the two entries gets its own line.
TEST_F(CheatEntry, TheLogShowsEntriesCallsAndHeldChanges) {
    set_switch("MK_CHEATLOG", "1");
    wr32(kHeld + 332, 0x30);
    wr32(kUsed + 332, 0x10);
    LogLines log;
    poll();  // first call at 50000 ms: the "called" line and the held change
    hold_ = true;
    press_ = 2;  // the first button an entry takes
    now() += 500;
    poll();  // an entry: 0 -> 1
    now() += 501;
    poll();  // another entry, 1001 ms after the first "called" line
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[CHEAT] called (port 1, held 00000030, used 00000010)\n"), 2u) << text;
    EXPECT_EQ(count_of(text, "[CHEAT] call: held 00000030 used 00000010\n"), 1u) << text;
    EXPECT_TRUE(log.has("[CHEAT] entered 0 -> 1: 2 0 0 0 | port 1 held 00000030 used 00000010\n")) << text;
    EXPECT_TRUE(log.has("[CHEAT] entered 1 -> 2: 2 2 0 0 | port 1 held 00000030 used 00000010\n")) << text;
}

TEST_F(CheatEntry, APortBeyondThreeReadsNoPad) {
    set_switch("MK_CHEATLOG", "1");
    wr32(kPrimaryPort, 4);
    // This plants a nonzero word where port 4 would index, so the zeros expected in the log prove
    // that the table was not read.
    wr32(kHeld + 332 * 4, 0x55);
    LogLines log;
    poll();
    EXPECT_TRUE(log.has("[CHEAT] called (port 4, held 00000000, used 00000000)\n")) << log.text();
}

TEST_F(CheatEntry, TheThreeKindsShareTwoHundredLines) {
    set_switch("MK_CHEATLOG", "1");
    LogLines log;
    // Each poll offers two lines, so the first 100 polls use up the 200 and the last 50 log
    // nothing. That is why exactly 100 of them are "called" lines.
    for (int i = 0; i < 150; i++) {
        wr32(kHeld + 332, static_cast<uint32_t>(i + 1));  // a held change each poll
        now() += 1001;                                     // and a "called" line
        poll();
    }
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[CHEAT] "), 200u);
    EXPECT_EQ(count_of(text, "[CHEAT] called"), 100u);
}

TEST_F(CheatEntry, WithoutTheSwitchNothingIsLogged) {
    LogLines log;
    hold_ = true;
    press_ = 2;
    poll();
    // The progress word shows that an entry really happened, so the empty log is not just the
    // result of an idle poll.
    EXPECT_EQ(rd32(kProgress), 1u);
    EXPECT_EQ(log.text().find("[CHEAT]"), std::string::npos);
}

using ScreenSwitch = HeroHookTest;

TEST_F(ScreenSwitch, RecordedThenLoggedWithTheCodeAddressesOnTheStack) {
    const uint32_t screen = guest_ram(0x100), table = guest_ram(0x100);
    wr32(screen, table);
    wr32(table + 0x10, 0x0007C340);
    wr32(0x00173F84, 0x0007C341);
    wr32(0x004AD050, 6);
    // Stack words: the code range is 0x00012000 to 0x0016FFFF.
    const uint32_t words[] = {0x00011FFF, 0x00012000, 0x00170000, 0x0016FFFF, 0x80001000, 0x000D19A2};
    // Of these six words only 12000, 16FFFF and D19A2 lie in the code range. The log shows eight
    // addresses, so the filler below supplies the other five, 50006 to 5000A.
    for (uint32_t k = 0; k < 6; k++) wr32(g_esp + 4 * k, words[k]);
    for (uint32_t k = 6; k < 140; k++) wr32(g_esp + 4 * k, 0x00050000 + k);
    // The probe lambda captures nothing, so it can reach only a static vector, which is cleared
    // because it outlives a single run of the test.
    static std::vector<std::string> seen;
    seen.clear();
    g_screen_next_record = {};
    g_screen_next_record.probe = [](uint32_t s, uint32_t n) { seen.push_back(std::to_string(s) + " " + std::to_string(n)); };
    const uint32_t esp = g_esp;
    LogLines log;
    mk_screen_next(screen, 11);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_screen_next_record.calls, 1);
    EXPECT_EQ(g_screen_next_record.screen, screen);
    EXPECT_EQ(g_screen_next_record.next_id, 11u);
    EXPECT_EQ(seen, std::vector<std::string>{std::to_string(screen) + " 11"});
    EXPECT_TRUE(log.has("[SCREEN] update 0007C340 (play: 0007C341)\n")) << log.text();
    char line[160];
    std::snprintf(line, sizeof line,
                  "[SCREEN] screen 6 (object %08X) done: next 11 | stack 12000 16FFFF D19A2 50006 50007 50008 50009 5000A\n",
                  screen);
    EXPECT_TRUE(log.has(line)) << log.text();
    // The record is global, so resetting it keeps this probe from being called in later tests.
    g_screen_next_record = {};
}

TEST_F(ScreenSwitch, FortyCallsAreLoggedEveryCallRecorded) {
    // Zero is outside the code range, so no address is found and the line shows eight zeros.
    for (uint32_t k = 0; k < 128; k++) wr32(g_esp + 4 * k, 0);
    g_screen_next_record = {};
    LogLines log;
    for (int i = 0; i < 41; i++) mk_screen_next(0, 4);  // no object: no table read
    EXPECT_EQ(g_screen_next_record.calls, 41);
    EXPECT_EQ(count_of(log.text(), "[SCREEN] update 00000000"), 40u);
    EXPECT_EQ(count_of(log.text(), "done: next 4 | stack 0 0 0 0 0 0 0 0\n"), 40u);
    g_screen_next_record = {};
}

}  // namespace
