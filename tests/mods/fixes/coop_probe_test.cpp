// The co-op probe: every controller query through its override (recorded by
// caller, the player's calls counted, the 129th caller dropped, the game's
// body run), the four method counters with the health note first, and the
// three reports with their clears. Off, nothing is recorded.
#include <cstdint>
#include <cstdio>
#include <string>

#include "hero_hook_test.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/health_watch.h"
#include "mods/fixes/coop_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPlayerWord = 0x0043B15C, kCameraWord = 0x0043B164;
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kHealth = 0x2FC;

std::string input_report() {
    LogLines log;
    mk_coopprobe_input_dump();
    return log.text();
}
std::string count_report(uint32_t window) {
    LogLines log;
    mk_coopprobe_count_dump(window);
    return log.text();
}

class CoopProbe : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        set_switch("MK_COOPPROBE", "1");
        player_ = guest_ram(0x400);
        enemy_ = guest_ram(0x400);
        wr32(kPlayerWord, player_);
        wr32(kPrimaryPort, 0xFFFFFFFF);  // no pad claimed the game: the queries answer at once
    }
    // Is there a primary port, asked from `ra` with ecx `self`: the body's eax.
    static uint32_t ask(uint32_t ra, uint32_t self = 0x1234) {
        return GuestCall(0x000E8360).ecx(self).ra(ra).pops(0).result(Result::Regs).run().eax;
    }
    uint32_t player_ = 0, enemy_ = 0;
};

TEST_F(CoopProbe, EveryQueryIsRecordedUnderItsOwnAddressAndRunsItsBody) {
    FakeFn bookkeeping(0x000E7DB0, 0);  // where the last query forwards
    const struct {
        uint32_t address;
        Result result;
        const char* nested;  // a query the body asks in turn, or null
    } queries[] = {
        {0x000E8360, Result::Regs, nullptr}, {0x000E8460, Result::Eax, nullptr},
        {0x000E84D0, Result::Eax, nullptr},  {0x000E8510, Result::Eax, nullptr},
        {0x000E8540, Result::X87, nullptr},  {0x000E8620, Result::X87, nullptr},
        {0x000E86D0, Result::X87, nullptr},  {0x000E8740, Result::Eax, nullptr},
        {0x000E88B0, Result::Eax, nullptr},  {0x000E8960, Result::Eax, nullptr},
        {0x000E89B0, Result::Eax, nullptr},  {0x000E8A20, Result::Eax, nullptr},
        {0x000E8AA0, Result::Eax, nullptr},  {0x000E8B20, Result::None, nullptr},
        {0x000D3ED0, Result::Al, nullptr},   {0x000D3F30, Result::Al, nullptr},
        {0x000D3F60, Result::X87, "000E8540 <- 000D3F61"}, {0x000D3F70, Result::X87, "000E8540 <- 000D3F71"},
        {0x000D3F80, Result::X87, "000E8540 <- 000D3F81"}, {0x000D3F90, Result::X87, "000E8540 <- 000D3F91"},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.address);
        GuestCall(q.address).args({7, 3}).ra(0x00044440).ecx(player_).pops(0).result(q.result).run();
        const std::string report = input_report();
        char line[80];
        std::snprintf(line, sizeof line, "[COOPIN]   %08X <- 00044440 n=1 ecx==player 1\n", q.address);
        EXPECT_TRUE(report.find(line) != std::string::npos) << report;
        if (q.nested) { EXPECT_TRUE(report.find(q.nested) != std::string::npos) << report; }
    }
    EXPECT_EQ(bookkeeping.calls.size(), 1u) << "the forwarding query still forwards";
}

TEST_F(CoopProbe, PairsCountedByCallerAndThePlayerInEcx) {
    wr32(kPrimaryPort, 2);
    EXPECT_EQ(ask(0x00050010), 1u) << "the body's answer";
    ask(0x00050010, player_);
    ask(0x00050020, player_);
    GuestCall(0x000E8460).ra(0x00050010).pops(0).result(Result::Eax).run();
    EXPECT_EQ(input_report(),
              "[COOPIN] window: 3 (query, return address) pairs\n"
              "[COOPIN]   000E8360 <- 00050010 n=2 ecx==player 1\n"
              "[COOPIN]   000E8360 <- 00050020 n=1 ecx==player 1\n"
              "[COOPIN]   000E8460 <- 00050010 n=1 ecx==player 0\n");
    EXPECT_EQ(input_report(), "[COOPIN] window: 0 (query, return address) pairs\n") << "the next window starts empty";
}

TEST_F(CoopProbe, The129thCallerIsNotRecorded) {
    for (uint32_t i = 0; i < 129; i++) ask(0x00060000 + 16 * i, player_);
    ask(0x00060000, player_);            // a recorded pair still counts
    ask(0x00060000 + 16 * 128, player_);  // the dropped one stays dropped
    const std::string report = input_report();
    EXPECT_TRUE(report.rfind("[COOPIN] window: 128 (query, return address) pairs\n", 0) == 0) << report;
    EXPECT_EQ(count_of(report, "[COOPIN]   000E8360"), 128u);
    EXPECT_TRUE(report.find("000E8360 <- 00060000 n=2 ecx==player 2\n") != std::string::npos);
    EXPECT_TRUE(report.find("<- 000607F0 n=1") != std::string::npos) << "the 128th";
    EXPECT_EQ(report.find("<- 00060800"), std::string::npos) << "the 129th";
    ask(0x00060800);
    EXPECT_TRUE(input_report().find("000E8360 <- 00060800 n=1 ecx==player 0\n") != std::string::npos)
        << "room again in the next window";
}

TEST_F(CoopProbe, OffNothingIsCountedAndTheSwitchIsReadOnce) {
    set_switch("MK_COOPPROBE", nullptr);
    coop_probe_reset();
    wr32(kPrimaryPort, 1);
    EXPECT_EQ(ask(0x00050010, player_), 1u);
    GuestCall(0x00061240).ecx(player_).pops(0).result(Result::Eax).run();
    set_switch("MK_COOPPROBE", "1");  // too late: the probe read its switch
    ask(0x00050010, player_);
    EXPECT_EQ(input_report(), "[COOPIN] window: 0 (query, return address) pairs\n");
    EXPECT_EQ(count_report(5), "[COOPCNT] window: 5 HUD frames\n");

    coop_probe_reset();
    ask(0x00050010);
    set_switch("MK_COOPPROBE", nullptr);
    ask(0x00050010);
    EXPECT_TRUE(input_report().find("<- 00050010 n=2") != std::string::npos) << "on for the process";
}

TEST_F(CoopProbe, TheMethodsAnswerAsTheGameAndCount) {
    wr32(player_ + kHealth, 40);
    wr32(enemy_ + kHealth, 0);
    EXPECT_EQ(GuestCall(0x00061230).ecx(player_).pops(0).result(Result::Eax).run().eax, player_ + 0x170);
    EXPECT_EQ(GuestCall(0x00061240).ecx(player_).pops(0).result(Result::Eax).run().eax, 40u);
    const struct {
        uint32_t health, alive;
    } lives[] = {{1, 1}, {0, 0}, {0xFFFFFFFF, 0}, {0x7FFFFFFF, 1}, {0x80000000, 0}};
    for (const auto& l : lives) {
        wr32(enemy_ + kHealth, l.health);
        EXPECT_EQ(GuestCall(0x00061260).ecx(enemy_).pops(0).result(Result::Eax).run().eax, l.alive) << l.health;
    }
    EXPECT_EQ(count_report(60),
              "[COOPCNT] window: 60 HUD frames\n"
              "[COOPCNT]   00061230 slot33/slot34 n=1 pl=1 this-changes=1\n"
              "[COOPCNT]   00061240 slot38 n=1 pl=1 this-changes=1\n"
              "[COOPCNT]   00061260 slot40 n=5 pl=0 this-changes=1\n");
    EXPECT_EQ(count_report(61), "[COOPCNT] window: 61 HUD frames\n") << "cleared";
    GuestCall(0x00061260).ecx(enemy_).pops(0).result(Result::Eax).run();
    EXPECT_TRUE(count_report(1).find("00061260 slot40 n=1 pl=0 this-changes=0\n") != std::string::npos)
        << "the previous object is kept across windows";
}

// The health watch's note of the setter: a line for player 1's character in
// co-op, none for an enemy; the probe counts both calls.
TEST_F(CoopProbe, TheHealthSetterNotesAWatchedCharactersChange) {
    set_coop_mode(3);
    coop_first_char = player_;
    health_watch_reset_for_tests();
    wr32(player_ + kHealth, 70);
    char line[128];
    std::snprintf(line, sizeof line, "[COOPHP] original %08X: health set to 55 (from 00081111), player %08X\n", player_,
                  player_);
    {
        LogLines log;
        EXPECT_EQ(
            GuestCall(0x00061250).ecx(player_).args({55}).ra(0x00081111).pops(4).result(Result::Eax).run().eax,
            55u);
        GuestCall(0x00061250).ecx(enemy_).args({0xFFFFFFF6}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(log.text(), line) << "one line, none for the enemy";
    }
    EXPECT_EQ(rd32(player_ + kHealth), 55u);
    EXPECT_EQ(rd32(enemy_ + kHealth), 0xFFFFFFF6u);
    EXPECT_EQ(count_report(2),
              "[COOPCNT] window: 2 HUD frames\n"
              "[COOPCNT]   00061250 slot39 n=2 pl=1 this-changes=2\n");

    // The co-op note is not the probe's: it is made with the probe off too.
    set_switch("MK_COOPPROBE", nullptr);
    coop_probe_reset();
    {
        LogLines log;
        GuestCall(0x00061250).ecx(player_).args({3}).ra(0x00081111).pops(4).result(Result::Eax).run();
        EXPECT_EQ(count_of(log.text(), "[COOPHP] original "), 1u);
    }
    EXPECT_EQ(count_report(2), "[COOPCNT] window: 2 HUD frames\n");
    coop_first_char = 0;
    health_watch_reset_for_tests();
}

TEST_F(CoopProbe, OtherCountersAreCountedTheSameWayAndListedInOrder) {
    coop_probe_method(54, player_);
    coop_probe_method(0, enemy_);
    coop_probe_method(0, enemy_);
    coop_probe_method(55, player_);  // no such counter
    coop_probe_method(-1, player_);
    EXPECT_EQ(count_report(3),
              "[COOPCNT] window: 3 HUD frames\n"
              "[COOPCNT]   000524E0 slot9 n=2 pl=0 this-changes=1\n"
              "[COOPCNT]   000E9100 slot35 n=1 pl=1 this-changes=1\n");
}

TEST_F(CoopProbe, TheCameraLineNeedsACameraAndAPlayer) {
    const uint32_t camera = guest_ram(0x100);
    for (uint32_t k = 0; k < 16; k++) wrf(camera + 0x40 + 4 * k, 0.25f * static_cast<float>(k) + 1.0f);
    wrf(player_ + 0xF0, 1.5f);
    wrf(player_ + 0xF4, -2.25f);
    wrf(player_ + 0xF8, 100.3f);
    coop_cam_calls = 7;
    const struct {
        uint32_t camera, player;
        bool line;
    } cases[] = {{0, player_, false},   {0xFFFF, player_, false}, {camera, 0, false},
                 {camera, 0xFFFF, false}, {camera, player_, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        wr32(kCameraWord, c.camera);
        wr32(kPlayerWord, c.player);
        LogLines log;
        mk_coopprobe_cam_dump();
        if (!c.line) {
            EXPECT_EQ(log.text(), "");
            EXPECT_EQ(coop_cam_calls, 7u) << "the count is kept";
            continue;
        }
        EXPECT_EQ(log.text(),
                  "[COOPCAM] calls 7 | player 1.50 -2.25 100.30 | cam+40 1.00 1.25 1.50 1.75 | +50 2.00 2.25 2.50 2.75 "
                  "| +64 3.25 3.50 3.75 4.00 | +74 4.25 4.50 4.75\n");
        EXPECT_EQ(coop_cam_calls, 0u);
    }
}

}  // namespace
