// The play screen's update over the game's own frame (its callees faked as
// the screens' play-frame bench fakes them): the done check with the path
// that ended a sub-screen, the co-op pause's cheat poll; the pause menu's
// and in-play sub-screen's marks and logs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../guest/screens/play_frame_bench.h"
#include "hero_hook_test.h"
#include "mods/fixes/play_flow.h"
#include "runtime/host_calls.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

class PlayUpdate : public HeroHookTestOn<screens_test::PlayFrameBench> {
protected:
    void SetUp() override {
        HeroHookTestOn<screens_test::PlayFrameBench>::SetUp();
        // The world reports nothing more: the frame is done and leaves the
        // next screen word as it finds it.
        fakes_["world"]->returns_eax(4);
        // The cheat entry's held-button query, which the bench has no fake for.
        held_ = std::make_unique<FakeFn>(0x000E88B0, 0);
        held_->args(2);
        wr8(0x001AFC3C, 7);
    }
    void TearDown() override {
        held_.reset();
        HeroHookTestOn<screens_test::PlayFrameBench>::TearDown();
    }
    // One play frame with the next screen word `next`: the low byte of eax.
    uint32_t update(uint32_t next) {
        wr32(self_ + 4, next);
        log_.clear();
        return GuestCall(0x0007C340).ecx(self_).pops(0).result(Result::Eax).run().eax & 0xFF;
    }
    // The line of a cancelled done: the paused, pause-shown and end-shown
    // bytes as the frame left them.
    std::string refused(int path, uint32_t next) const {
        char line[200];
        snprintf(line, sizeof line,
                 "[SCREEN] play \"done\" (path %d) with no next screen (%u; +4DDC %02X %02X %02X, 0x1AFC3C 7): play goes "
                 "on\n",
                 path, next, rd8(self_ + 0x4DDC), rd8(self_ + 0x4DDD), rd8(self_ + 0x4DDE));
        return line;
    }
    // Co-op on, the game paused: the update polls the cheat entry.
    void coop_paused() {
        set_coop_mode(1);
        paused(1);
    }
    // How many held-button queries one poll of the cheat entry makes.
    size_t queries_per_poll() {
        held_->calls.clear();
        GuestCall(0x000C5B50).ra(0x0007C6C5).pops(0).result(Result::Al).run();
        const size_t n = held_->calls.size();
        held_->calls.clear();
        mk_cheat_ran = 0;
        return n;
    }
    // The pause as the game keeps it: play (screen 6) with the play
    // screen object's pause byte.
    void paused(int on) {
        wr32(0x004AD050, 6);
        wr32(0x004AD054, self_);
        wr8(self_ + 0x4DDC, static_cast<uint8_t>(on));
    }
    std::unique_ptr<FakeFn> held_;
};

TEST_F(PlayUpdate, ADoneWithoutANextScreenFromOneToElevenIsCancelled) {
    const struct {
        uint32_t next;
        bool kept;
    } cases[] = {{0, false}, {1, true}, {6, true}, {11, true}, {12, false}, {0x77, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        LogLines log;
        EXPECT_EQ(update(c.next), c.kept ? 1u : 0u);
        EXPECT_EQ(rd32(self_ + 4), c.next);
        EXPECT_EQ(log.has(refused(0, c.next)), !c.kept) << log.text();
    }
    set_switch("MK_SCREEN_NOCHECK", "1");
    LogLines log;
    EXPECT_EQ(update(0), 1u);
    EXPECT_EQ(count_of(log.text(), "[SCREEN] play"), 0u);
}

TEST_F(PlayUpdate, TheCancelsAreLoggedTwelveTimes) {
    LogLines log;
    for (int n = 0; n < 14; n++) EXPECT_EQ(update(0), 0u);
    EXPECT_EQ(count_of(log.text(), "[SCREEN] play \"done\""), 12u);
}

TEST_F(PlayUpdate, APlayFrameNotDoneIsLeftAlone) {
    fakes_["world"]->returns_eax(0);
    wr32(self_ + 4, 0);
    LogLines log;
    EXPECT_EQ(update(0), 0u);
    EXPECT_EQ(count_of(log.text(), "[SCREEN]"), 0u);
}

// The path a sub-screen's done left: the bench's sub-screens stand in for
// the screens and mark the path as their own overrides do (their tests below).
TEST_F(PlayUpdate, ThePathOfTheSubScreenThatReportedDone) {
    fakes_["pause menu"]->returns_eax(1).body([](const FakeCall&) { s_scr_path = 2; });
    fakes_["end menu"]->returns_eax(1).body([](const FakeCall&) { s_scr_path = 1; });
    wr8(self_ + screens::PlayScreen::kPaused, 1);
    wr8(self_ + screens::PlayScreen::kPauseShown, 1);
    {
        LogLines log;
        EXPECT_EQ(update(0), 0u);
        EXPECT_TRUE(log.has(refused(2, 0))) << log.text();
    }
    wr8(self_ + screens::PlayScreen::kPaused, 0);
    wr8(self_ + screens::PlayScreen::kPauseShown, 0);
    wr8(self_ + screens::PlayScreen::kEndShown, 1);
    LogLines log;
    EXPECT_EQ(update(12), 0u);
    EXPECT_TRUE(log.has(refused(1, 12))) << log.text();
    EXPECT_EQ(update(9), 1u);
}

TEST_F(PlayUpdate, TheCoopPauseSeesTheCheatEntryOncePerFrame) {
    coop_paused();
    const size_t per_poll = queries_per_poll();
    ASSERT_GT(per_poll, 0u);
    LogLines log;
    for (int n = 0; n < 4; n++) {
        mk_cheat_ran = 0;
        EXPECT_EQ(update(9), 0u) << "paused: the frame is not done";
        EXPECT_EQ(mk_cheat_ran, 1) << "the cheat entry's own override ran";
    }
    EXPECT_EQ(held_->calls.size(), 4 * per_poll) << "its body once a frame";
    EXPECT_EQ(count_of(log.text(), "[CHEAT] co-op pause: cheat entry checked\n"), 3u);
}

TEST_F(PlayUpdate, TheCheatPollComesFromTheSubScreensSiteAndKeepsTheUpdatesRegisters) {
    coop_paused();
    FakeFn cheat(0x000C5B50, 0);
    // The entry answers a code and changes registers, as guest code may
    // (its al 1, where the paused frame's own is 0).
    cheat.body([](const FakeCall&) {
        g_eax = 0x0BAD0001;
        g_ebx = g_esi = g_edi = g_edx = 0x0BADBAD0;
    });
    EXPECT_EQ(update(0x77), 0u) << "the done check still sees the frame's own al";
    EXPECT_EQ(update(9), 0u) << "paused: the frame is not done";
    ASSERT_EQ(cheat.calls.size(), 2u);
    EXPECT_EQ(cheat.calls[0].ra, 0x0007C6C5u);
}

TEST_F(PlayUpdate, NoCheatPollWithoutCoopPausedOrInVersusOrOnlineOrWithTheSwitch) {
    const struct {
        const char* what;
        int mode, menu, paused, versus, online;
        const char* nocheats;
        bool polled;
    } cases[] = {
        {"co-op paused", 1, 0, 1, 0, 0, nullptr, true},
        {"ally mode", 2, 0, 1, 0, 0, nullptr, true},
        {"chosen in the menu", 0, 1, 1, 0, 0, nullptr, true},
        {"no co-op", 0, 0, 1, 0, 0, nullptr, false},
        {"not paused", 1, 0, 0, 0, 0, nullptr, false},
        {"versus", 3, 0, 1, 1, 0, nullptr, false},
        {"online", 1, 0, 1, 0, 1, nullptr, false},
        {"MK_COOP_NOCHEATS", 1, 0, 1, 0, 0, "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        held_->calls.clear();
        set_coop_mode(c.mode);
        mk_coop_menu_on = c.menu;
        paused(c.paused);
        set_versus_on(c.versus);
        net_set_for_tests({.role = c.online});
        if (c.nocheats) set_switch("MK_COOP_NOCHEATS", c.nocheats);
        mk_cheat_ran = 0;
        update(9);
        EXPECT_EQ(mk_cheat_ran, c.polled ? 1 : 0);
        EXPECT_EQ(held_->calls.size() > 0, c.polled);
        if (c.nocheats) set_switch("MK_COOP_NOCHEATS", nullptr);
    }
    mk_coop_menu_on = 0;
}

TEST_F(PlayUpdate, NoSecondPollWhenTheGamePolledTheCheatEntryItself) {
    coop_paused();
    const size_t per_poll = queries_per_poll();
    // The in-play sub-screen polls the entry, as the game's does.
    fakes_["pause menu"]->body([](const FakeCall&) { mk_gcall_at(0x000C5B50, 0x0007B951, 0, 0, nullptr); });
    wr8(self_ + screens::PlayScreen::kPaused, 1);
    wr8(self_ + screens::PlayScreen::kPauseShown, 1);
    LogLines log;
    update(9);
    EXPECT_EQ(count_of(log.text(), "co-op pause"), 0u);
    EXPECT_EQ(held_->calls.size(), per_poll) << "the game's poll only";
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The pause menu and the in-play sub-screen over their own bodies, every
// routine they reach faked quiet: the pad answers as scripted.
class PauseScreens : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        self_ = heap(screens::PlayScreen::kBytes);
        hero_ = heap(0x100);
        for (const auto& [address, pops] : std::vector<std::pair<uint32_t, uint32_t>>{
                 {0x000E89B0, 0}, {0x000C3680, 0}, {0x000E8460, 0}, {0x000C36F0, 0}, {0x000C3030, 0},
                 {0x000C31B0, 0}, {0x000E0280, 0}, {0x000D0560, 0}, {0x000E8960, 0}, {0x000E47D0, 0},
                 {0x000C4090, 0}, {0x0009D3B0, 4}, {0x000D1C00, 0}, {0x000C35C0, 0}, {0x000E35F0, 0}}) {
            fakes_.push_back(std::make_unique<FakeFn>(address, pops));
            fakes_.back()->args(3).returns_eax(0);
        }
        stick_ = std::make_unique<FakeFn>(0x000E86D0, 0);
        stick_->args(2).body([](const FakeCall&) { vavodo_fpush(0.0); });
        confirm_ = std::make_unique<FakeFn>(0x000E8AA0, 0);
        confirm_->args(1).body([this](const FakeCall&) { g_eax = answer_; });
        code_ = std::make_unique<FakeFn>(0x000C5B50, 0);
        code_->body([this](const FakeCall&) { g_eax = answer_; });
        hero_fn_ = std::make_unique<FakeFn>(0x00098EE0, 0);
        hero_fn_->returns_eax(hero_);
        level_ = std::make_unique<FakeFn>(0x000D1BF0, 0);
        level_->returns_eax(5);
        wr8(0x0043C5C5, 1);  // the cheat entry's level-won action
    }
    uint32_t run(uint32_t address, uint32_t answer) {
        answer_ = answer;
        wr32(self_ + 4, 0x2A);
        return GuestCall(address).ecx(self_).pops(0).result(Result::Eax).run().eax & 0xFF;
    }
    uint32_t self_ = 0, hero_ = 0, answer_ = 0;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::unique_ptr<FakeFn> stick_, confirm_, code_, hero_fn_, level_;
};

TEST_F(PauseScreens, EachDoneMarksItsPathAndIsLoggedSixTimes) {
    const struct {
        uint32_t address;
        int path;
        const char* line;
    } screens[] = {{0x0007BFC0, 1, "[SCREEN] 7BFC0 (pause menu?) done: next "}, {0x0007B950, 2, "[SCREEN] 7B950 done: next "}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.path);
        s_scr_path = 0;
        LogLines log;
        EXPECT_EQ(run(s.address, 0), 0u);
        EXPECT_EQ(s_scr_path, 0) << "not done";
        for (int n = 0; n < 7; n++) {
            EXPECT_EQ(run(s.address, 1), 1u);
            EXPECT_EQ(s_scr_path, s.path);
        }
        const std::string line = s.line + std::to_string(rd32(self_ + 4)) + "\n";
        EXPECT_EQ(count_of(log.text(), line), 6u) << log.text();
        EXPECT_EQ(count_of(log.text(), s.line), 6u);
    }
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The play update as the landed application frame reaches it: the play
// screen's update slot names the update's own address, the frame's other
// routines and the screens' other slots faked.
class PlayUpdateInTheApp : public PlayUpdate {
protected:
    static constexpr uint32_t kApp = 0x004AD050;
    static constexpr uint32_t kMembers[] = {8, 1036, 13416, 14436, 14968, 15488, 16016, 35968, 36984, 38004, 39544, 41476};
    void SetUp() override {
        PlayUpdate::SetUp();
        for (const uint32_t address : {0x000C3830u, 0x000E6A10u, 0x000E5FD0u, 0x000E6540u, 0x000C3770u, 0x000C3610u,
                                       0x000C4090u, 0x000E6080u, 0x000E60B0u, 0x000E6AC0u}) {
            app_fakes_.push_back(std::make_unique<FakeFn>(address, 0));
            app_fakes_.back()->args(2).returns_eax(0);
        }
        // The id table of the frame's switch, permuted: id 11 takes the member at +1036.
        ImagePlanter().words(0x000D19D8, {0xD1931, 0xD1966, 0xD193E, 0xD1946, 0xD1956, 0xD195E, 0xD194E, 0xD196E,
                                          0xD1976, 0xD197E, 0xD1936});
        leave_ = std::make_unique<FakeFn>(0, 0);
        enter_ = std::make_unique<FakeFn>(0, 4);
        const uint32_t screens = heap(32);
        FakeVtable(screens).slot(8, *enter_).slot(12, *leave_);
        for (const uint32_t m : kMembers) wr32(kApp + m, screens);
        const uint32_t play = heap(32);
        FakeVtable(play).slot(8, *enter_).slot(12, *leave_);
        wr32(play + 0x10, 0x0007C340);
        wr32(self_, play);
        wr32(kApp, 6);
        wr32(kApp + 4, self_);
        g_screen_next_record = {};
    }
    void TearDown() override {
        g_screen_next_record = {};
        app_fakes_.clear();
        leave_.reset();
        enter_.reset();
        PlayUpdate::TearDown();
    }
    void app_frame(uint32_t next) {
        wr32(self_ + 4, next);
        GuestCall(0x000D1850).ecx(kApp).pops(0).result(Result::None).run();
    }
    std::vector<std::unique_ptr<FakeFn>> app_fakes_;
    std::unique_ptr<FakeFn> leave_, enter_;
};

TEST_F(PlayUpdateInTheApp, ADoneWithNextElevenSwitchesAndOneWithZeroStaysInPlay) {
    {
        LogLines log;
        app_frame(0);
    }
    EXPECT_EQ(rd32(kApp), 6u);
    EXPECT_EQ(rd32(kApp + 4), self_);
    EXPECT_TRUE(leave_->calls.empty()) << "the play screen is not left";
    EXPECT_EQ(g_screen_next_record.calls, 0);
    {
        LogLines log;
        app_frame(11);
    }
    EXPECT_EQ(rd32(kApp), 11u);
    EXPECT_EQ(rd32(kApp + 4), kApp + 1036);
    ASSERT_EQ(leave_->calls.size(), 1u);
    EXPECT_EQ(leave_->calls[0].ecx, self_);
    EXPECT_EQ(g_screen_next_record.calls, 1);
    EXPECT_EQ(g_screen_next_record.next_id, 11u);
    EXPECT_EQ(rd32(self_ + 4), 11u) << "the switch hook leaves the next id";
    ASSERT_EQ(enter_->calls.size(), 1u);
    EXPECT_EQ(enter_->calls[0].ecx, kApp + 1036);
    EXPECT_EQ(enter_->calls[0].arg(0), 6u);
}

}  // namespace
