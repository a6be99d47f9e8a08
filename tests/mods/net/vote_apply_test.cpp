// A passed vote applied after the game's frame body, on the guest: the
// relaunch asked first, and only when it returns the game steered by its own
// level-end function or back to the main menu (the sound stopped, one frame
// step without the pause, the application object's three stores), with the
// guest registers as they were; a vote off play dropped; a stale object left
// alone; and the MK_ENDMISSION_AT test. The meeting's leaving of a pause,
// on the guest too.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "clock_fixture.h"
#include "mods/net/lockstep.h"
#include "mods/net/net_state.h"
#include "runtime/guest_context.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kScreen = 0x4AD050, kAppPointer = 0x4AD054, kLevelEndPointer = 0x8D2484;
constexpr uint32_t kApp = 0x00320000;  // a game object planted in RAM
constexpr uint32_t kRamEnd = 64u << 20;

std::vector<int>& relaunched() {
    static std::vector<int> modes;  // not per player
    return modes;
}

class VoteApply : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        relaunched().clear();
        net_live().game.relaunch = [](int mode) { relaunched().push_back(mode); };
        net_live().s_role = 1;
        lockstep_switches_reset_for_tests();
        wr32(kScreen, 6);
        wr32(kLevelEndPointer, 0x00330040);
        wr32(kAppPointer, kApp);
        wr32(kApp + 0x4, 0x11);
        wr32(kApp + 0x4DB8, 0x22);
        wr32(kApp + 0x4DBC, 0x33);
    }
    void TearDown() override {
        lockstep_switches_reset_for_tests();
        ClockTest::TearDown();
    }
};

struct VoteCase {
    const char* name;
    int vote;
    uint32_t screen, app;
    int level_ends, menu_steps;  // calls of the level end, and of the sound and frame step each
    bool stores;
    const char* line;
};

const VoteCase kVoteCases[] = {
    {"TheLevelAgain", 1, 6, kApp, 1, 0, false, "[NET] the vote: the level again (EndMission(5))\n"},
    {"TheLevelAgainInThePause", 1, 8, kApp, 1, 0, false, "[NET] the vote: the level again (EndMission(5))\n"},
    {"BackToTheMainMenu", 2, 6, kApp, 0, 1, true, "[NET] the vote: back to the main menu\n"},
    {"OffPlayDropped", 1, 7, kApp, 0, 0, false, nullptr},
    {"OffPlayDroppedLeave", 2, 9, kApp, 0, 0, false, nullptr},
    {"NoObject", 2, 6, 0xFFFF, 0, 0, false, "[NET] the vote: back to the main menu\n"},
    {"ObjectInTheLastPageOfRam", 2, 6, kRamEnd - 0x1000, 0, 0, false, "[NET] the vote: back to the main menu\n"},
    {"ObjectInTheGapAboveRam", 2, 6, 0x7FFFF000, 0, 0, false, "[NET] the vote: back to the main menu\n"},
};

class VoteApplyCases : public VoteApply, public testing::WithParamInterface<VoteCase> {};

TEST_P(VoteApplyCases, SteersTheGameOnlyWhenTheRelaunchReturned) {
    const VoteCase& c = GetParam();
    wr32(kScreen, c.screen);
    wr32(kAppPointer, c.app);
    FakeFn level_end(0x000F1230, 4);
    FakeFn sound(0x000C3030, 0);
    FakeFn frame_step(0x000E35F0, 0);
    int nested_pending = -1;
    // The game's frame step runs the override, and so a nested vote check.
    frame_step.body([&](const FakeCall&) {
        nested_pending = net_live().mk_net_vote_pending;
        mk_net_vote_apply();
    });
    sound.body([](const FakeCall&) { g_eax = 0xBAD; });
    g_eax = 0x1111;
    g_ecx = 0x2222;
    g_edx = 0x3333;
    g_ebx = 0x4444;
    g_esi = 0x5555;
    g_edi = 0x6666;
    const uint32_t esp = g_esp;
    mk_net_vote_do(c.vote);
    LogLines log;
    mk_net_vote_apply();
    EXPECT_EQ(net_live().mk_net_vote_pending, 0) << "cleared";
    EXPECT_EQ(g_eax, 0x1111u);
    EXPECT_EQ(g_ecx, 0x2222u);
    EXPECT_EQ(g_edx, 0x3333u);
    EXPECT_EQ(g_ebx, 0x4444u);
    EXPECT_EQ(g_esi, 0x5555u);
    EXPECT_EQ(g_edi, 0x6666u);
    EXPECT_EQ(g_esp, esp);

    const bool in_play = c.screen == 6 || c.screen == 8;
    EXPECT_EQ(relaunched(), in_play ? std::vector<int>{c.vote == 1 ? 1 : 0} : std::vector<int>{});
    ASSERT_EQ(level_end.calls.size(), static_cast<size_t>(c.level_ends));
    if (c.level_ends) {
        EXPECT_EQ(level_end.calls[0].arg(0), 5u);
        EXPECT_EQ(level_end.calls[0].ecx, 0x00330040u) << "the level-end object";
        EXPECT_EQ(level_end.calls[0].ra, 0x000D19A2u);
    }
    ASSERT_EQ(sound.calls.size(), static_cast<size_t>(c.menu_steps));
    ASSERT_EQ(frame_step.calls.size(), static_cast<size_t>(c.menu_steps));
    if (c.menu_steps) {
        EXPECT_LT(sound.calls[0].seq, frame_step.calls[0].seq) << "the sound first";
        EXPECT_EQ(nested_pending, 0) << "the nested frame applies nothing";
    }
    if (c.app == kApp) {
        EXPECT_EQ(rd32(kApp + 0x4DB8), c.stores ? 3u : 0x22u);
        EXPECT_EQ(rd32(kApp + 0x4DBC), c.stores ? std::bit_cast<uint32_t>(1.0f) : 0x33u);
        EXPECT_EQ(rd32(kApp + 0x4), c.stores ? 4u : 0x11u);
    }
    if (in_play) {
        EXPECT_TRUE(log.has(c.vote == 1 ? "[NET] the vote: the level again\n" : "[NET] the vote: back to the Online menu\n"));
    } else {
        EXPECT_EQ(log.text(), "") << "dropped off play";
    }
    if (c.line) {
        EXPECT_TRUE(log.has(c.line));
    }
}
INSTANTIATE_TEST_SUITE_P(Table, VoteApplyCases, testing::ValuesIn(kVoteCases),
                         [](const testing::TestParamInfo<VoteCase>& i) { return std::string(i.param.name); });

TEST_F(VoteApply, NoVoteDoesNothing) {
    FakeFn level_end(0x000F1230, 4);
    FakeFn frame_step(0x000E35F0, 0);
    LogLines log;
    mk_net_vote_apply();
    EXPECT_EQ(level_end.calls.size(), 0u);
    EXPECT_EQ(frame_step.calls.size(), 0u);
    EXPECT_TRUE(relaunched().empty());
    EXPECT_EQ(log.text(), "");
}

TEST_F(VoteApply, EndMissionAtFiresOnceAtItsFrameWithItsCode) {
    set_switch("MK_ENDMISSION_AT", "300,7");
    FakeFn level_end(0x000F1230, 4);
    LogLines log;
    mk_sim_frame = 299;
    mk_net_vote_apply();
    EXPECT_EQ(level_end.calls.size(), 0u) << "frame 299";
    wr32(kScreen, 8);
    mk_sim_frame = 300;
    mk_net_vote_apply();
    EXPECT_EQ(level_end.calls.size(), 0u) << "screen 8";
    wr32(kScreen, 6);
    mk_net_vote_apply();
    mk_sim_frame = 301;
    mk_net_vote_apply();
    ASSERT_EQ(level_end.calls.size(), 1u) << "once";
    EXPECT_EQ(level_end.calls[0].arg(0), 7u);
    EXPECT_EQ(level_end.calls[0].ecx, 0x00330040u);
    EXPECT_EQ(count_of(log.text(), "[TEST] EndMission(7)\n"), 1u);
}

TEST_F(VoteApply, EndMissionAtWithoutACodeEndsWithOne) {
    set_switch("MK_ENDMISSION_AT", "12");
    FakeFn level_end(0x000F1230, 4);
    LogLines log;
    mk_sim_frame = 12;
    mk_net_vote_apply();
    ASSERT_EQ(level_end.calls.size(), 1u);
    EXPECT_EQ(level_end.calls[0].arg(0), 1u);
    EXPECT_TRUE(log.has("[TEST] EndMission(1)\n"));
}

// The meeting's leaving of a pause in play (the port's resume): the play
// screen's own steps less its frame step, only on the play screen, only
// when paused, only on an object whose bytes up to the pause list's are
// mapped.
struct ResumeCase {
    const char* name;
    uint32_t screen, app;
    uint8_t paused;
    bool resumed;
};
const ResumeCase kResumeCases[] = {
    {"PausedPlayScreen", 6, kApp, 1, true},
    {"NotPaused", 6, kApp, 0, false},
    {"PausedStartScreenLeftAlone", 8, kApp, 1, false},
    {"ThePauseListsByteTheLastOfRam", 6, kRamEnd - 0x4DDE, 1, true},
    {"ThePauseListsByteAboveRam", 6, kRamEnd - 0x4DDD, 1, false},
};

class MeetingResume : public VoteApply, public testing::WithParamInterface<ResumeCase> {};

TEST_P(MeetingResume, LeavesThePauseAsThePlayScreenDoesLessItsFrameStep) {
    const ResumeCase& c = GetParam();
    constexpr uint32_t kFreeze = 0x4B8B84;
    wr32(kScreen, c.screen);
    wr32(kAppPointer, c.app);
    wr8(c.app + 0x0C, 1);  // confirm list shown
    wr8(c.app + 0x4DDC, c.paused);
    if (c.app + 0x4DDD < kRamEnd) wr8(c.app + 0x4DDD, 1);  // pause list shown
    wr32(kFreeze, 1);
    FakeFn sounds(0x000C35C0, 0);
    FakeFn frame_step(0x000E35F0, 0);
    g_ecx = 0x2222;
    net_game_resume();
    EXPECT_EQ(g_ecx, 0x2222u);
    EXPECT_EQ(sounds.calls.size(), c.resumed ? 1u : 0u) << "the sounds resumed";
    EXPECT_EQ(frame_step.calls.size(), 0u) << "no frame step inside the frame step";
    EXPECT_EQ(rd8(c.app + 0x4DDC), c.resumed ? 0 : c.paused);
    EXPECT_EQ(rd8(c.app + 0x0C), c.resumed ? 0 : 1);
    if (c.app + 0x4DDD < kRamEnd) {
        EXPECT_EQ(rd8(c.app + 0x4DDD), c.resumed ? 0 : 1);
    }
    EXPECT_EQ(rd32(kFreeze), c.resumed ? 0u : 1u) << "the freeze word";
    wr32(kFreeze, 0);
    wr8(c.app + 0x4DDC, 0);
}
INSTANTIATE_TEST_SUITE_P(Table, MeetingResume, testing::ValuesIn(kResumeCases),
                         [](const testing::TestParamInfo<ResumeCase>& i) { return std::string(i.param.name); });

TEST_F(VoteApply, TheMappedRangeTakesTheWholeRange) {
    EXPECT_TRUE(guest_range_mapped(kRamEnd - 4, 4)) << "the last word of RAM";
    EXPECT_FALSE(guest_range_mapped(kRamEnd - 4, 5));
    EXPECT_FALSE(guest_range_mapped(kRamEnd, 4)) << "the gap above RAM";
    EXPECT_TRUE(guest_range_mapped(0x10000, 4));
    EXPECT_FALSE(guest_range_mapped(0xFFFC, 8)) << "below 0x10000";
    EXPECT_FALSE(guest_range_mapped(0x87FFFFFC, 8)) << "past 0x88000000";
    EXPECT_FALSE(guest_range_mapped(0xFFFFFFF0, 0x20)) << "a range that wraps";
    EXPECT_FALSE(guest_range_mapped(kApp, 0));
}

}  // namespace VAVODO_TEST_FILE
