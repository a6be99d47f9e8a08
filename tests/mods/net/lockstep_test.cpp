// The lockstep step on one peer at a time: the network pad source's rules,
// player 1's step length, the step played from records already in the ring
// (the delay, neutral first steps, votes and the bring), lost players and a
// lost host on the test clock, and the meeting with a gone slot and with a
// host that is gone, against raw sockets standing in for the other machines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lockstep_fixture.h"
#include "mods/fixes/screen_tick.h"
#include "mods/net/frame_clock.h"
#include "mods/net/relaunch.h"
#include "mods/net/net_plug_ins.h"
#include "mods/net/relaunch.h"
#include "runtime/env.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const net_input_record kNeutral = neutral_record();
// How long a host that left play goes on sending the last steps' records.
constexpr uint32_t kAfterPlaySendMs = 4000;

// No record of `player` in the ring: he has sent nothing yet.
void forget(net_state& n, int player) {
    for (int t = 0; t < kNetSteps; t++) n.s_have_step[t][player] = 0;
}

net_input_record rec(uint8_t buttons, uint8_t byte1 = 0, uint8_t flags = 0, int16_t lx = 0) {
    net_input_record r{};
    r.buttons = buttons;
    r.step_or_high = byte1;
    r.flags = flags;
    r.stick[0] = lx;
    r.present = 1;
    return r;
}

TEST(LockstepRecord, NeutralIsNineteenZeroBytesAndPresent) {
    const net_input_record r = neutral_record();
    uint8_t bytes[20];
    std::memcpy(bytes, &r, sizeof(bytes));
    for (int i = 0; i < 19; i++) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[19], 1);
}

// ---- the network pad source -------------------------------------------------

struct PadCase {
    const char* name;
    int role;
    uint8_t lobby, active, cur_ok;
    int players;
    uint32_t screen;
    int post_ph;
    uint64_t tick;
    uint32_t port;
    bool with_state;
    int result;
    uint32_t packet;
    uint16_t buttons;
    uint8_t a;
};

class LockstepPad : public LockstepTest, public testing::WithParamInterface<PadCase> {};

TEST_P(LockstepPad, AnswersAsTheRulesSay) {
    const PadCase& c = GetParam();
    Peer p;
    net_state& n = p.use();
    FakeGame game;
    use_fake_game(n, game);
    n.s_role = c.role;
    n.s_lobby = c.lobby;
    n.s_active = c.active;
    n.s_cur_ok = c.cur_ok;
    n.s_np = c.players;
    n.s_pkt = 78;
    for (int q = 0; q < kNetPlayers; q++) {
        n.s_cur[q] = rec(static_cast<uint8_t>(0x31 + q), 0x44, 0, static_cast<int16_t>(-100 * (q + 1)));
        n.s_cur[q].analog[XPAD_A] = static_cast<uint8_t>(10 + q);
    }
    game.screen = c.screen;
    const int post_ph = mk_coop_post_ph;
    mk_coop_post_ph = c.post_ph;
    peer_clock().store(c.tick);
    xbox_pad_state st;
    std::memset(&st, 0xAB, sizeof(st));
    EXPECT_EQ(net_pad_hook(c.port, c.with_state ? &st : nullptr), c.result);
    mk_coop_post_ph = post_ph;
    if (!c.with_state || c.result != 1) return;
    EXPECT_EQ(st.packet, c.packet);
    EXPECT_EQ(st.buttons, c.buttons) << "only player 1's Start reaches the game";
    EXPECT_EQ(st.analog[XPAD_A], c.a);
    EXPECT_EQ(st.zero, 0);
    if (c.active && c.cur_ok) {
        EXPECT_EQ(st.lx, -100 * static_cast<int>(c.port + 1));
    }
}

// Ticks: 900 * 1000 + 50 is inside the first 120 ms of a 900 ms period, + 120 is not.
const PadCase kPadCases[] = {
    {"StepPortZeroFromTheRecordWithPlayerOnesStart", 1, 0, 1, 1, 2, 6, 0, 900000, 0, true, 1, 78, 0x31, 10},
    {"StepPortZeroOnAJoinerWithPlayerOnesStart", 2, 0, 1, 1, 2, 6, 0, 900000, 0, true, 1, 78, 0x31, 10},
    {"StepPortOneOfTwoWithoutHisStart", 2, 0, 1, 1, 2, 6, 0, 900000, 1, true, 1, 78, 0x22, 11},
    {"StepPortOneOnTheHostWithoutHisStart", 1, 0, 1, 1, 2, 6, 0, 900000, 1, true, 1, 78, 0x22, 11},
    {"StepPortTwoOfTwoIsAbsent", 1, 0, 1, 1, 2, 6, 0, 900000, 2, true, 0, 0, 0, 0},
    {"StepPortThreeOfTwoIsAbsent", 2, 0, 1, 1, 2, 6, 0, 900000, 3, false, 0, 0, 0, 0},
    {"StepPortThreeOfFourWithoutHisStart", 1, 0, 1, 1, 4, 6, 0, 900000, 3, true, 1, 78, 0x24, 13},
    {"StepPresenceOfPortOne", 1, 0, 1, 1, 2, 6, 0, 900000, 1, false, 1, 0, 0, 0},
    {"PresencePortZeroIsLocal", 2, 0, 0, 0, 3, 6, 0, 900000, 0, false, -1, 0, 0, 0},
    {"PresencePortTwoOfThree", 1, 0, 0, 0, 3, 6, 0, 900000, 2, false, 1, 0, 0, 0},
    {"PresencePortThreeOfThree", 1, 0, 0, 0, 3, 6, 0, 900000, 3, false, 0, 0, 0, 0},
    {"NotOkYetIsOutsideTheStep", 1, 0, 1, 0, 2, 6, 0, 900000, 1, true, 1, 1, 0, 0},
    {"JoinerScreenNineTapsA", 2, 0, 0, 0, 2, 9, 0, 900050, 0, true, 1, 900050 / 16, 0, 255},
    {"JoinerScreenNineBetweenTaps", 2, 0, 0, 0, 2, 9, 0, 900120, 0, true, 1, 900120 / 16, 0, 0},
    {"JoinerScreenTenNeutral", 2, 0, 0, 0, 2, 10, 2, 900050, 0, true, 1, 900050 / 16, 0, 0},
    {"JoinerScreenTenInPhaseThreeIsLocal", 2, 0, 0, 0, 2, 10, 3, 900050, 0, true, -1, 0, 0, 0},
    {"JoinerOtherScreenIsLocal", 2, 0, 0, 0, 2, 6, 0, 900050, 0, true, -1, 0, 0, 0},
    {"JoinerInTheLobbyIsLocal", 2, 1, 0, 0, 2, 9, 0, 900050, 0, true, -1, 0, 0, 0},
    {"HostPortZeroIsLocal", 1, 0, 0, 0, 2, 9, 0, 900050, 0, true, -1, 0, 0, 0},
    {"HostOtherPortNeutral", 1, 0, 0, 0, 2, 6, 0, 900050, 1, true, 1, 1, 0, 0},
    {"HostPortBeyondThePlayers", 1, 0, 0, 0, 2, 6, 0, 900050, 2, true, 0, 0, 0, 0},
    {"LobbyOtherPortNeutral", 2, 1, 0, 0, 3, 6, 0, 900050, 2, true, 1, 1, 0, 0},
    {"NoOnlineGameIsLocal", 0, 0, 0, 0, 2, 6, 0, 900050, 1, true, -1, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Rules, LockstepPad, testing::ValuesIn(kPadCases),
                         [](const testing::TestParamInfo<PadCase>& i) { return std::string(i.param.name); });

// ---- player 1's step length ---------------------------------------------------

TEST(LockstepStepLength, FirstSampleClampsAndCarry) {
    auto n = std::make_unique<net_state>();
    EXPECT_EQ(step_length_byte(*n, 5e6), 66) << "the first sample of the process";
    EXPECT_NEAR(n->s_step_carry, 0.666, 1e-9);
    n->s_step_carry = 0;
    EXPECT_EQ(step_length_byte(*n, 5e6 + 100), 2) << "0.2 half milliseconds clamp to 2";
    EXPECT_EQ(n->s_step_carry, 0.0);
    EXPECT_EQ(step_length_byte(*n, 5e6 + 100 + 2e6), 200) << "two seconds clamp to 200";
    EXPECT_EQ(n->s_step_carry, 0.0);
    EXPECT_EQ(step_length_byte(*n, 5e6 + 100 + 2e6 + 1000), 2) << "the last value before the clamp";
    EXPECT_EQ(step_length_byte(*n, 5e6 + 100 + 2e6 + 1000 + 1500), 3);
}

TEST(LockstepStepLength, SixtyFramesASecondSendThirtyThreeOrFourAndKeepRealTime) {
    auto n = std::make_unique<net_state>();
    double t = 1e6;
    step_length_byte(*n, t);
    n->s_step_carry = 0;
    uint32_t sum = 0;
    for (int i = 0; i < 600; i++) {
        t += 1e6 / 60.0;
        const uint8_t b = step_length_byte(*n, t);
        EXPECT_TRUE(b == 33 || b == 34) << int(b);
        sum += b;
    }
    EXPECT_NEAR(sum * 0.5, 10000.0, 1.0) << "600 steps of his real 10 s";
}

// ---- steps played from records already in the ring -----------------------------

class LockstepPlay : public LockstepTest {
protected:
    Peer peer_;
    FakeGame game_;
    net_state* n_ = nullptr;

    // The local pad's buttons in every frame: player 1 holds Start (it stays
    // in his record while his Start pauses the game) and a high button.
    uint16_t pad_buttons_ = 0x0110;

    void SetUp() override {
        LockstepTest::SetUp();
        n_ = &peer_.use();
        use_fake_game(*n_, game_);
    }
    // The host (me 0) or a joiner (me 1) of `players`, closed socket, stepping.
    void start(int me, int players, int delay) {
        net_state& n = *n_;
        n.s_role = me == 0 ? 1 : 2;
        n.s_me = me;
        n.s_np = players;
        n.s_delay = delay;
        n.s_welcomed = 1;
        as_after_meeting(n);
    }
    // One frame: the other players' records of `step + delay` planted first,
    // the local pad's left stick = 1000 + step.
    void frame(uint8_t others_flags = 0) {
        net_state& n = *n_;
        const uint32_t next = n.s_step + 1;
        for (int p = 0; p < n.s_np; p++)
            if (p != n.s_me) plant(n, next + n.s_delay, p, rec(0, 0, others_flags, static_cast<int16_t>(2000 + next)));
        game_.pad = xbox_pad_state{};
        game_.pad.lx = static_cast<int16_t>(1000 + next);
        game_.pad.buttons = pad_buttons_;
        perf_us_clock().fetch_add(16667);
        mk_net_step();
    }
};

TEST_F(LockstepPlay, TheInputSampledAtStepTenPlaysAtStepThirteen) {
    start(0, 2, 3);
    for (uint32_t step = 0; step <= 20; step++) {
        frame();
        ASSERT_EQ(n_->s_step, step);
        ASSERT_EQ(n_->s_cur_ok, 1);
        EXPECT_EQ(n_->s_pkt, step + 1);
        if (step < 3) {
            EXPECT_EQ(n_->s_cur[0].stick[0], 0) << "steps 0 to 2 are neutral";
            EXPECT_FLOAT_EQ(n_->s_step_dt, 16.666666f);
        } else {
            EXPECT_EQ(n_->s_cur[0].stick[0], 1000 + static_cast<int>(step) - 3);
            EXPECT_EQ(n_->s_cur[0].buttons, 0x10) << "his record keeps Start while it pauses the game";
            EXPECT_EQ(n_->s_cur[1].stick[0], 2000 + static_cast<int>(step) - 3);
            const uint8_t len = n_->s_cur[0].step_or_high;
            EXPECT_TRUE(step == 3 ? len == 66 : (len == 33 || len == 34)) << step << " " << int(len);
            EXPECT_FLOAT_EQ(n_->s_step_dt, len * 0.5f);
        }
    }
    xbox_pad_state st{};
    ASSERT_EQ(net_pad_hook(0, &st), 1);
    EXPECT_EQ(st.buttons, XPAD_START) << "player 1's Start reaches the game";
    EXPECT_EQ(net_pad_hook(3, &st), 0) << "two players: port 3 is not connected";
}

TEST_F(LockstepPlay, OnTheFastClockPlayerOnesStepLastsTheFixedFrameLengthWithTheHalvesCarried) {
    mk_setenv("MK_FAKE_FRAME_MS", "12.25");
    frame_clock_reset_for_tests();
    start(0, 2, 3);
    uint32_t half_ms = 0;
    for (uint32_t step = 0; step <= 22; step++) {
        frame();  // the performance counter moves 16.667 ms a frame
        if (step < 3) continue;
        const uint8_t len = n_->s_cur[0].step_or_high;
        EXPECT_EQ(len, step % 2 ? 24 : 25) << "step " << step << (step == 3 ? ": the first sample too" : "");
        EXPECT_FLOAT_EQ(n_->s_step_dt, len * 0.5f);
        half_ms += len;
    }
    EXPECT_EQ(half_ms, 20u * 49u / 2u) << "20 steps of 12.25 ms";
    mk_setenv("MK_FAKE_FRAME_MS", nullptr);
    frame_clock_reset_for_tests();
}

TEST_F(LockstepPlay, AJoinerPutsHisHighButtonByteIntoByteOne) {
    start(1, 2, 3);
    pad_buttons_ = 0x0101;  // a joiner's Start would open his menu
    for (int i = 0; i < 5; i++) frame();
    EXPECT_EQ(n_->s_cur[1].step_or_high, 0x01);
    EXPECT_EQ(n_->s_cur[1].buttons, 0x01);
}

TEST_F(LockstepPlay, AnOpenMenuIsInTheFlagsAndAnOpenChatLineClearsTheInput) {
    start(0, 2, 1);
    pad_buttons_ = 0x0100;  // Start would close the menu
    n_->s_myflags = kNetVoteLeave;
    n_->s_menu_open = 1;
    frame();  // step 0 plays the meeting's neutral record; step 1's is entered
    n_->s_menu_open = 0;
    n_->s_chat_open = 1;
    frame();  // step 1 plays the first; step 2's is entered with the chat line open
    EXPECT_EQ(n_->s_cur[0].flags, kNetVoteLeave | kNetMenuOpen);
    EXPECT_EQ(n_->s_cur[0].stick[0], 0) << "step 0's sample: the open menu clears the inputs";
    EXPECT_EQ(n_->s_cur[0].buttons, 0);
    n_->s_chat_open = 0;
    frame();
    EXPECT_EQ(n_->s_cur[0].flags, kNetVoteLeave);
    EXPECT_EQ(n_->s_cur[0].stick[0], 0) << "the chat line keeps the whole input from the game";
    EXPECT_EQ(n_->s_cur[0].buttons, 0);
}

TEST_F(LockstepPlay, AFailedPadReadIsAZeroState) {
    start(0, 2, 1);
    game_.pad_ok = 0;
    n_->game.local_pad = [](xbox_pad_state* s) {
        std::memset(s, 0x5A, sizeof(*s));
        return 0;
    };
    frame();
    frame();
    EXPECT_EQ(n_->s_cur[0].buttons, 0);
    EXPECT_EQ(n_->s_cur[0].stick[0], 0);
}

struct VoteCase {
    const char* name;
    uint32_t host_from, joiner_from;  // the frame from which each votes (99 never)
    uint8_t host_flag, joiner_flag;
    int vote;
    uint32_t at_step;
};

class LockstepVotes : public LockstepPlay, public testing::WithParamInterface<VoteCase> {};

TEST_P(LockstepVotes, FireInTheFirstStepEveryRecordCarriesThem) {
    const VoteCase& c = GetParam();
    start(0, 2, 3);
    LogLines log;
    int fired_at = -1, vote = 0, fires = 0;
    for (uint32_t f = 0; f < 30; f++) {
        if (f == c.host_from) n_->s_myflags |= c.host_flag;
        frame(f >= c.joiner_from ? c.joiner_flag : 0);
        if (n_->mk_net_vote_pending) {
            fires++;
            if (fired_at < 0) fired_at = static_cast<int>(n_->s_step);
            vote = n_->mk_net_vote_pending;
            n_->mk_net_vote_pending = 0;
        }
    }
    EXPECT_EQ(vote, c.vote);
    if (!c.vote) return;
    EXPECT_EQ(fires, 1) << "not again while the records entered before carry the bits";
    EXPECT_EQ(fired_at, static_cast<int>(c.at_step));
    EXPECT_EQ(n_->s_myflags & 0x03, 0) << "the vote bits clear";
    EXPECT_TRUE(log.has("[NET] step " + std::to_string(c.at_step) + ": every player voted to " +
                        (c.vote == 1 ? "restart the level" : "leave")));
}

// The joiner's record of step s is planted in frame s - 3; the host's own of
// step f + 3 carries his flags from frame f on.
const VoteCase kVoteCases[] = {
    {"RestartSetInDifferentSteps", 5, 12, 0x01, 0x01, 1, 15},
    {"RestartJoinerFirst", 14, 2, 0x01, 0x01, 1, 17},
    {"RestartAgainstLeaveIsNothing", 2, 2, 0x01, 0x02, 0, 0},
    {"LeaveVote", 4, 4, 0x02, 0x02, 2, 7},
    {"OnlyTheHostIsNothing", 1, 99, 0x01, 0x01, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, LockstepVotes, testing::ValuesIn(kVoteCases),
                         [](const testing::TestParamInfo<VoteCase>& i) { return std::string(i.param.name); });

TEST_F(LockstepPlay, TheVotesOfEveryPlayerAsMasks) {
    start(0, 3, 1);
    n_->s_flags_seen[0] = 0x01 | 0x04;
    n_->s_flags_seen[1] = 0x02;
    n_->s_flags_seen[2] = 0x01 | 0x02;
    n_->s_flags_seen[3] = 0x07;  // beyond the players
    uint32_t r = 9, l = 9, m = 9;
    mk_net_votes(&r, &l, &m);
    EXPECT_EQ(r, 0x5u);
    EXPECT_EQ(l, 0x6u);
    EXPECT_EQ(m, 0x1u);
}

TEST_F(LockstepPlay, TheHostsBringGoesOutOnceAndClearsInTheTwentyFirstStep) {
    start(0, 2, 3);
    LogLines log;
    n_->mk_net_bring_mask = 0;
    for (int f = 0; f < 5; f++) frame();
    n_->s_myflags |= kNetBring;  // chosen in the menu before step 5
    int brings = 0;
    for (uint32_t step = 5; step < 40; step++) {
        frame();
        if (n_->mk_net_bring_mask == 7) {
            brings++;
            EXPECT_EQ(step, 8u) << "his record of step 8 carries it first";
            n_->mk_net_bring_mask = 0;
        }
        EXPECT_EQ((n_->s_myflags & kNetBring) != 0, step < 25) << step;
    }
    EXPECT_EQ(brings, 1);
    EXPECT_EQ(count_of(log.text(), "[NET] the host brings the other players to him\n"), 1u);
}

TEST_F(LockstepPlay, TheProductsBringBitsAreTheProcessRecords) {
    EXPECT_EQ(&mk_net_bring_mask, &g_net.mk_net_bring_mask);
}

TEST_F(LockstepPlay, LeavingPlayStopsTheStepAndClosesTheMenu) {
    start(0, 2, 3);
    frame();
    frame();
    n_->s_menu_open = 1;
    game_.screen = 7;
    LogLines log;
    mk_net_step();
    EXPECT_EQ(n_->s_active, 0);
    EXPECT_EQ(n_->s_cur_ok, 0);
    EXPECT_EQ(n_->s_menu_open, 0);
    EXPECT_TRUE(log.has("[NET] out of play after 2 steps of meeting 1\n"));
    EXPECT_TRUE(log.has("[NET] the online menu closed (out of play)\n"));
    xbox_pad_state st{};
    EXPECT_EQ(net_pad_hook(0, &st), -1) << "outside a step the host's pad is local";
}

// Steps on the start screen (its level-loaded word set) are a meeting but no
// level: its hand-over to the main menu keeps both machines in the online
// game. Steps on the play screen make the main menu the way back to the
// Online menu.
TEST_F(LockstepPlay, TheStartScreensHandOverToTheMainMenuKeepsTheOnlineGame) {
    for (const int me : {0, 1}) {
        SCOPED_TRACE(me);
        net_reset_for_tests();
        n_ = &peer_.use();
        use_fake_game(*n_, game_);
        game_.relaunches.clear();
        start(me, 2, 3);
        n_->s_peer_seen[0] = static_cast<uint32_t>(peer_clock().load());
        game_.screen = 8;
        for (int f = 0; f < 5; f++) frame();
        ASSERT_EQ(n_->s_cur_ok, 1) << "stepping on the start screen";
        LogLines log;
        game_.screen = 4;
        game_.loaded = 0;
        for (int f = 0; f < 3; f++) mk_net_step();
        EXPECT_TRUE(game_.relaunches.empty()) << log.text();
        EXPECT_EQ(n_->s_active, 0);
        EXPECT_EQ(log.text().find("starting the game again"), std::string::npos);

        // The main menu's new game: a level on the play screen, then the main menu again.
        game_.screen = 6;
        game_.loaded = 1;
        as_after_meeting(*n_, 2);
        for (int f = 0; f < 5; f++) frame();
        game_.screen = 4;
        mk_net_step();
        if (me == 0) {
            // The host first sends the last steps' records for 4000 ms from
            // the time it left play.
            EXPECT_TRUE(game_.relaunches.empty()) << "the host, as it leaves play";
            const uint32_t left = n_->s_left_play_t;
            ASSERT_NE(left, 0u);
            advance(left + kAfterPlaySendMs - 1 - static_cast<uint32_t>(mk_tick_ms()));
            mk_net_step();
            EXPECT_TRUE(game_.relaunches.empty()) << "the host, 1 ms before the last steps' time is over";
            // Its way back holds though the main menu went on meanwhile.
            game_.screen = 5;
            advance(1);
            mk_net_step();
        }
        EXPECT_EQ(game_.relaunches, std::vector<int>{0});
    }
}

// The meeting begins in play once the level is loaded: the level-loaded
// word, or on the play screen (not the start screen) an application frame
// of play ended since the last frame out of play (the frame steps the
// level's loading runs are no meeting). A frame out of play takes the
// count it sees.
TEST_F(LockstepPlay, TheMeetingWaitsForTheLevelWordOrAFrameOfPlayEnded) {
    struct Case {
        uint32_t screen, loaded, draws_out, draws_now;
        bool meets;
    };
    const Case cases[] = {
        {6, 0, 0, 0, false}, {6, 0, 0, 1, true},  {6, 0, 7, 7, false}, {6, 0, 7, 8, true},
        {6, 0, 0xFFFFFFFFu, 0, true}, {6, 1, 7, 7, true}, {8, 0, 7, 8, false}, {8, 1, 7, 7, true},
        {4, 1, 7, 8, false}, {7, 0, 7, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " " + std::to_string(c.loaded) + " " + std::to_string(c.draws_out) +
                     " " + std::to_string(c.draws_now));
        net_reset_for_tests();
        n_ = &peer_.use();
        use_fake_game(*n_, game_);
        start(0, 1, 3);
        n_->s_active = 0;
        n_->s_entry = 0;
        // A frame out of play takes the count, then frames of play end.
        game_.screen = 4;
        game_.loaded = 0;
        game_.play_frames = c.draws_out;
        mk_net_step();
        EXPECT_EQ(n_->s_play_frames_out, c.draws_out);
        game_.screen = c.screen;
        game_.loaded = c.loaded;
        game_.play_frames = c.draws_now;
        LogLines log;
        mk_net_step();
        EXPECT_EQ(n_->s_active, c.meets ? 1 : 0);
        EXPECT_EQ(log.has("[NET] meeting 1: waiting for every player\n"), c.meets);
    }
}

TEST_F(LockstepPlay, TheTimedBannerClearsOnceTheMenuIsClosed) {
    start(0, 2, 3);
    note("ONLINE: hello", "");
    n_->s_menu_open = 1;
    advance(6000);
    frame();
    EXPECT_FALSE(game_.has_banner("|"));
    n_->s_menu_open = 0;
    frame();
    EXPECT_TRUE(game_.has_banner("|"));
    EXPECT_EQ(n_->s_ban_until, 0u);
}

// ---- lost players and a lost host, on a clock that runs by itself ----------------

class LockstepLost : public LockstepPlay {
protected:
    Stranger joiner1_, joiner2_, host_;
    void joiner_slot(int slot, const Stranger& s) {
        const plat_udp_addr a = plat_udp_addr_make(kPeerLoopback, static_cast<uint16_t>(s.port()));
        std::memcpy(n_->s_peer[slot], a.data, sizeof(n_->s_peer[slot]));
        n_->s_peer_len[slot] = a.len;
        net_present_set(*n_, slot, 1);
    }
    void open_socket() {
        ASSERT_EQ(net_open(0), 1);
    }
    // The host (me 0) or a joiner (me 1) of `players` before its first
    // meeting, its socket open.
    void before_first_meeting(int me, int players) {
        start(me, players, 3);
        n_->s_active = 0;
        n_->s_entry = 0;
        open_socket();
    }
};

bool has_kind(const std::vector<std::vector<uint8_t>>& all, net_kind kind) {
    for (const std::vector<uint8_t>& d : all)
        if (d.size() >= 6 && d[5] == static_cast<uint8_t>(kind)) return true;
    return false;
}

// A START of the given meeting (its number in bytes 8 to 11): a START the
// host sent for an earlier meeting may still arrive during a later one.
bool has_start_of(const std::vector<std::vector<uint8_t>>& all, uint32_t meeting) {
    for (const std::vector<uint8_t>& d : all)
        if (d.size() >= 12 && d[5] == static_cast<uint8_t>(net_kind::START) &&
            (d[8] | d[9] << 8 | d[10] << 16 | static_cast<uint32_t>(d[11]) << 24) == meeting)
            return true;
    return false;
}

TEST_F(LockstepLost, ASilentJoinerIsLostAfterEightSecondsOfSilenceAndTwoOfWaiting) {
    start(0, 3, 3);
    open_socket();
    joiner_slot(1, joiner1_);
    joiner_slot(2, joiner2_);
    const uint64_t t0 = peer_clock().load();
    n_->s_peer_seen[1] = static_cast<uint32_t>(t0);
    n_->s_peer_seen[2] = static_cast<uint32_t>(t0 - 3000);  // silent 3 s before this wait
    forget(*n_, 2);
    LogLines log;
    clock_runs().store(true);
    mk_net_step();
    clock_runs().store(false);
    ASSERT_EQ(n_->s_cur_ok, 1);
    EXPECT_EQ(n_->s_gone_mask, 4u);
    EXPECT_EQ(n_->s_have_peer[2], 0);
    EXPECT_TRUE(log.has("[NET] player 3 lost: his hero stands from now on\n"));
    EXPECT_TRUE(log.has("[NET] step 0: waiting for players\n"));
    const uint64_t lost_at = game_.banner_time("ONLINE: player 3 disconnected|");
    ASSERT_NE(lost_at, 0u);
    EXPECT_GE(lost_at - (t0 - 3000), 8001u) << "not before 8001 ms of silence";
    EXPECT_LT(lost_at - (t0 - 3000), 8001u + 50u);
    EXPECT_GE(game_.banner_time("ONLINE: waiting for a player's connection...|") - t0, 2001u);
    EXPECT_GE(n_->s_ban_until, static_cast<uint32_t>(lost_at) + 5000u) << "the banner stays 5000 ms";
    EXPECT_LT(n_->s_ban_until, static_cast<uint32_t>(lost_at) + 5010u);
    for (uint32_t t = 0; t <= 3; t++) EXPECT_EQ(n_->s_have_step[t][2], t + 1) << t;
    // Joiner 1 gets player 3's neutral records through FRAMES_ALL.
    bool seen = false;
    for (const std::vector<uint8_t>& d : drain(joiner1_.s))
        if (d.size() >= 32 + 60 && d[5] == static_cast<uint8_t>(net_kind::FRAMES_ALL) && d[20] == 3) seen = true;
    EXPECT_TRUE(seen);
}

// Between two looks at the socket the wait waits on it (a datagram ends
// the round at once), a quarter of a millisecond at most.
struct WaitRounds {
    int rounds = 0, others = 0;
    plat_udp socket = kPlatUdpClosed;
};
WaitRounds s_wait_rounds;  // not per player
int counted_wait(plat_udp socket, uint32_t us) {
    s_wait_rounds.rounds++;
    if (socket != s_wait_rounds.socket || us != 250) s_wait_rounds.others++;
    return 0;  // the time passed
}

TEST_F(LockstepLost, TheWaitForARecordWaitsOnTheSocketAQuarterMillisecondARound) {
    start(0, 2, 3);
    open_socket();
    joiner_slot(1, joiner1_);
    n_->s_peer_seen[1] = static_cast<uint32_t>(peer_clock().load());
    forget(*n_, 1);
    s_wait_rounds = WaitRounds{};
    s_wait_rounds.socket = n_->s_sock;
    n_->transport.wait = counted_wait;
    clock_runs().store(true);
    mk_net_step();  // waits until the silent joiner is lost
    clock_runs().store(false);
    ASSERT_EQ(n_->s_cur_ok, 1);
    EXPECT_EQ(n_->s_gone_mask, 2u);
    EXPECT_GT(s_wait_rounds.rounds, 0);
    EXPECT_EQ(s_wait_rounds.others, 0) << "another socket or length";
}

TEST_F(LockstepLost, AJoinerSilentForLessThanEightSecondsIsAwaited) {
    start(0, 3, 3);
    open_socket();
    joiner_slot(1, joiner1_);
    joiner_slot(2, joiner2_);
    const uint64_t t0 = peer_clock().load();
    n_->s_peer_seen[1] = static_cast<uint32_t>(t0);
    n_->s_peer_seen[2] = static_cast<uint32_t>(t0 + 2000 - 7999);  // 7999 ms silent at 2 s of waiting
    forget(*n_, 2);
    clock_runs().store(true);
    mk_net_step();
    clock_runs().store(false);
    const uint64_t lost_at = game_.banner_time("ONLINE: player 3 disconnected|");
    EXPECT_GE(lost_at - (t0 + 2000 - 7999), 8001u) << "at 7999 ms he was still awaited";
}

// The step's wait sleeps 0.25 ms a round and reads the clock a few times:
// at 5 ms a reading its 10 s of silence take some 600 rounds, not 3,000 (each
// a host sleep, about a millisecond under Wine).
TEST_F(LockstepLost, ASilentHostInAStepRelaunchesToTheOnlineMenu) {
    start(1, 2, 3);
    forget(*n_, 0);
    clock_step().store(5);
    const uint64_t t0 = peer_clock().load();
    n_->s_peer_seen[0] = static_cast<uint32_t>(t0);
    LogLines log;
    clock_runs().store(true);
    mk_net_step();
    clock_runs().store(false);
    ASSERT_EQ(game_.relaunches, std::vector<int>{3});
    EXPECT_GE(game_.relaunch_at[0] - t0, 10001u);
    EXPECT_LT(game_.relaunch_at[0] - t0, 10001u + 50u);
    EXPECT_TRUE(game_.has_banner("ONLINE: the host left the game|"));
    EXPECT_TRUE(log.has("[NET] the host is gone: back to the Online menu\n"));
    EXPECT_EQ(n_->s_active, 0) << "the relaunch failed: no more steps";
}

// A joiner whose host said BYE (its word seen now) relaunches within the
// frame.
void expect_relaunch_at_once_after_bye(net_state& n, const FakeGame& game) {
    const uint64_t t0 = peer_clock().load();
    n.s_peer_seen[0] = static_cast<uint32_t>(t0);
    n.s_host_gone = 1;
    clock_runs().store(true);
    mk_net_step();
    clock_runs().store(false);
    ASSERT_EQ(game.relaunches, std::vector<int>{3});
    EXPECT_LT(game.relaunch_at[0] - t0, 50u);
}

TEST_F(LockstepLost, AHostsByeRelaunchesAtOnce) {
    start(1, 2, 3);
    forget(*n_, 0);
    expect_relaunch_at_once_after_bye(*n_, game_);
}

TEST_F(LockstepLost, AJoinerInAMeetingWhoseHostSaidByeRelaunchesAtOnce) {
    start(1, 2, 3);
    n_->s_active = 0;
    expect_relaunch_at_once_after_bye(*n_, game_);
}

net_state* s_fresh_welcome = nullptr;  // not per player

TEST_F(LockstepLost, AHostThatLeftPlaySendsTheJoinerToThePostMissionWait) {
    start(1, 2, 3);
    forget(*n_, 0);
    clock_step().store(5);  // 8 s of the step's wait in fewer rounds, as above
    s_fresh_welcome = n_;
    // The host's WELCOMEs keep coming while it is out of play.
    mk_clock_override_for_tests([] {
        const uint64_t now = running_clock();
        s_fresh_welcome->s_host_oop_t = static_cast<uint32_t>(now) | 1u;
        s_fresh_welcome->s_peer_seen[0] = static_cast<uint32_t>(now);
        return now;
    });
    const uint64_t t0 = peer_clock().load();
    LogLines log;
    clock_runs().store(true);
    mk_net_step();
    clock_runs().store(false);
    mk_clock_override_for_tests(running_clock);
    // The wait for the host's next mission: back to the Online menu (mode 0).
    EXPECT_EQ(game_.relaunches, std::vector<int>{0});
    EXPECT_GE(peer_clock().load() - t0, 8001u);
    EXPECT_EQ(n_->s_active, 0);
    EXPECT_EQ(n_->s_post_wait, 1);
    // Byte 22 goes to the new process in the exported block (this process forgets it).
    const char* block = net_env_value(n_->s_relaunch_env, "MK_NET_SETTINGS");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block).substr(44, 2), "01");
    mk_env_reset_for_tests();
    EXPECT_STREQ(mk_getenv("MK_NET_POSTWAIT"), "1");
    EXPECT_TRUE(log.has("[NET] step 0: the host left play without it -- to the Online menu\n"));
    EXPECT_TRUE(log.has("[NET] player 2 ready: waiting for player 1 to choose the mission\n"));
}

// A joiner whose host's running level has no place for it (the program was
// started again mid-level) says so once and goes to the Online menu,
// connected, told why; in co-op it waits there for the host's next mission.
// Told while loading, at its meeting or in a step, in the same frame.
TEST_F(LockstepLost, AJoinerTheRunningLevelCannotTakeGoesToTheOnlineMenuOnce) {
    const struct {
        const char* what;
        uint32_t screen;
        int active;
        uint8_t mode;  // the block's byte 0: 0 co-op, 1 versus
    } cases[] = {
        {"out of play, co-op", 2, 0, 0},
        {"at its meeting, co-op", 6, 0, 0},
        {"in a step, versus", 6, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(1, 2, 3);
        forget(*n_, 0);
        game_.relaunches.clear();
        game_.screen = c.screen;
        n_->s_active = c.active;
        n_->s_welcomed = 0;
        n_->s_post_wait = 0;
        n_->s_settings.b[0] = c.mode;
        n_->s_settings.b[22] = 0;
        n_->s_level_running = 1;
        n_->s_peer_seen[0] = static_cast<uint32_t>(peer_clock().load());
        mk_setenv("MK_NET_POSTWAIT", nullptr);
        std::string text;
        {
            LogLines log;
            mk_net_step();
            text = log.text();
        }
        EXPECT_EQ(game_.relaunches, std::vector<int>{5});
        const std::string said =
            "[NET] the host's level is running: it cannot be rejoined -- to the Online menu, to come back once it is "
            "over\n";
        EXPECT_NE(text.find(said), std::string::npos) << text;
        EXPECT_EQ(text.find(said), text.rfind(said)) << "once";
        EXPECT_EQ(n_->s_level_running, 2);
        EXPECT_EQ(n_->s_active, 0);
        EXPECT_STREQ(net_env_value(n_->s_relaunch_env, "MK_NET_NOTE"), kNetLevelRunningNote);
        const char* block = net_env_value(n_->s_relaunch_env, "MK_NET_SETTINGS");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::string(block).substr(44, 2), c.mode == 0 ? "01" : "00") << "the wait for the next mission";
        EXPECT_EQ(n_->s_post_wait, c.mode == 0 ? 1 : 0);
        // Told again: nothing more (the relaunch failed here, so the game is over).
        n_->s_level_running = 1;
        game_.relaunches.clear();
        mk_net_step();
        EXPECT_TRUE(game_.relaunches.empty());
    }
    mk_setenv("MK_NET_POSTWAIT", nullptr);
}

TEST_F(LockstepLost, OutOfPlayAfterAMeetingTheHostIsGoneAfterTwentySeconds) {
    start(1, 2, 3);
    game_.screen = 9;  // the screens after a level (1 and 4 go back to the Online menu)
    const uint64_t t0 = peer_clock().load();
    n_->s_peer_seen[0] = static_cast<uint32_t>(t0);
    mk_net_step();
    advance(20000 - 1);
    mk_net_step();
    EXPECT_TRUE(game_.relaunches.empty()) << "20000 ms of silence";
    advance(2);
    mk_net_step();
    EXPECT_EQ(game_.relaunches, std::vector<int>{3});
}

// A joiner the host stepped past (taken back after he was lost) gets the
// host's steps from his own on; one in lockstep the shared window, also
// when a long delay starts it past his step.
TEST_F(LockstepLost, AJoinerTheHostSteppedPastGetsTheStepsFromHisOwn) {
    start(0, 2, 22);
    open_socket();
    joiner_slot(1, joiner1_);
    for (int f = 0; f <= 100; f++) frame();
    ASSERT_EQ(n_->s_step, 100u);
    (void)drain(joiner1_.s);
    auto firsts = [this] {
        std::vector<uint32_t> at;
        for (const std::vector<uint8_t>& d : drain(joiner1_.s))
            if (d.size() >= 32 && d[5] == static_cast<uint8_t>(net_kind::FRAMES_ALL))
                at.push_back(d[12] | d[13] << 8 | (d[16] << 16));
        return at;
    };
    const struct {
        uint32_t his;  // the joiner's step his frame packets told
        uint32_t first, steps;
    } rows[] = {{80, 112, 12}, {79, 79, 12}, {60, 60, 12}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.his);
        n_->s_peer_step[1] = r.his + 1;
        frame();  // the host at steps 101, 102, 103: 80 + 22 keeps up with 101, 79 + 22 not with 102
        EXPECT_EQ(firsts(), std::vector<uint32_t>{r.first | r.steps << 16});
    }
}

// Out of play before the first meeting a welcomed joiner says HELLO for its
// slot every 301 ms (the host answers, each hears the other), and a host
// silent for 20001 ms sends it to the Online menu; after a meeting the
// host's own WELCOMEs come and the joiner's slot stays quiet.
TEST_F(LockstepLost, AWelcomedJoinerOutOfPlaySaysHelloAndNoticesASilentHostBeforeTheFirstMeeting) {
    before_first_meeting(1, 2);
    joiner_slot(0, host_);
    game_.screen = 4;  // the main menu before the first level
    game_.loaded = 0;
    n_->s_entry = 1;
    n_->s_peer_seen[0] = static_cast<uint32_t>(peer_clock().load());
    for (int ms = 0; ms < 1000; ms++) {
        mk_net_step();
        advance(1);
    }
    EXPECT_FALSE(has_kind(drain(host_.s), net_kind::HELLO)) << "after a meeting";
    n_->s_entry = 0;
    const uint64_t t0 = peer_clock().load();
    n_->s_peer_seen[0] = static_cast<uint32_t>(t0);
    for (int ms = 0; ms < 3000; ms++) {
        mk_net_step();
        advance(1);
    }
    int hellos = 0;
    for (const std::vector<uint8_t>& d : drain(host_.s))
        if (d.size() == 16 && d[5] == static_cast<uint8_t>(net_kind::HELLO)) {
            hellos++;
            EXPECT_EQ(d[12], 1) << "its slot";
        }
    EXPECT_EQ(hellos, 10) << "at 0, 301, ... 2709 ms";
    EXPECT_TRUE(game_.relaunches.empty());
    peer_clock().store(t0 + 20000);
    mk_net_step();
    EXPECT_TRUE(game_.relaunches.empty()) << "20000 ms of silence";
    LogLines log;
    peer_clock().store(t0 + 20001);
    mk_net_step();
    EXPECT_EQ(game_.relaunches, std::vector<int>{3});
    EXPECT_TRUE(log.has("[NET] the host is gone (out of play): back to the Online menu\n"));

}

// ---- the meeting --------------------------------------------------------------

TEST_F(LockstepLost, AJoinerInAMeetingWaitsForASilentHostTwentySeconds) {
    start(1, 2, 3);
    n_->s_active = 0;
    n_->s_entry = 0;
    clock_step().store(20);  // the meeting sleeps 2 ms a round
    const uint64_t t0 = peer_clock().load();
    n_->s_peer_seen[0] = static_cast<uint32_t>(t0);
    LogLines log;
    clock_runs().store(true);
    mk_net_step();
    clock_runs().store(false);
    ASSERT_EQ(game_.relaunches, std::vector<int>{3});
    EXPECT_GE(game_.relaunch_at[0] - t0, 20001u) << "19 s of silence kept it waiting";
    EXPECT_LT(game_.relaunch_at[0] - t0, 20001u + 200u);
    EXPECT_TRUE(log.has("[NET] the host is gone (out of play): back to the Online menu\n"));
    EXPECT_EQ(std::count(game_.banners.begin(), game_.banners.end(), "ONLINE: waiting for the other players...|"), 1)
        << "once";
    EXPECT_GE(game_.banner_time("ONLINE: waiting for the other players...|") - t0, 1501u);
    EXPECT_LT(game_.banner_time("ONLINE: waiting for the other players...|") - t0, 1501u + 200u);
    EXPECT_EQ(n_->s_active, 0);
}

TEST_F(LockstepLost, AReadyOfTheMeetingWhileTheHostStepsGetsStart) {
    start(0, 2, 3);
    open_socket();
    joiner_slot(1, joiner1_);
    n_->s_clk[3] = 0xC10C4;
    frame();
    joiner1_.send(peer_, peer_datagram(static_cast<uint8_t>(net_kind::READY), 1, 12, 1));
    frame();
    bool start_seen = false;
    for (const std::vector<uint8_t>& d : drain(joiner1_.s))
        if (d.size() == 108 && d[5] == static_cast<uint8_t>(net_kind::START)) {
            start_seen = true;
            EXPECT_EQ(d[12 + 12], 0xC4) << "the meeting's clock words";
            EXPECT_EQ(d[8], 1) << "of meeting 1";
        }
    EXPECT_TRUE(start_seen);
}

TEST_F(LockstepLost, TheHostSendsFramesForFourSecondsAfterLeavingPlayAtMostEveryFifteenMs) {
    start(0, 2, 3);
    open_socket();
    joiner_slot(1, joiner1_);
    for (int f = 0; f < 6; f++) frame();
    (void)drain(joiner1_.s);
    game_.screen = 7;
    // Frames 5 ms apart for 4.5 s: a FRAMES_ALL every third frame until 4000 ms.
    uint32_t frames_all = 0;
    for (int ms = 0; ms <= 4500; ms += 5) {
        mk_net_step();
        advance(5);
        if (ms % 500 == 0)
            for (const std::vector<uint8_t>& d : drain(joiner1_.s))
                if (d[5] == static_cast<uint8_t>(net_kind::FRAMES_ALL)) frames_all++;
    }
    for (const std::vector<uint8_t>& d : drain(joiner1_.s))
        if (d[5] == static_cast<uint8_t>(net_kind::FRAMES_ALL)) frames_all++;
    EXPECT_GE(frames_all, 4000u / 15u - 2u);
    EXPECT_LE(frames_all, 4000u / 15u + 2u);
}

// The host's frame on a thread of its own while the test's strangers act as
// joiners: each round sends a READY of `meeting` from each of `ready` (a
// joiner repeats his until START comes) until the frame ends or `rounds` pass.
class HostFrame {
public:
    HostFrame(net_state* n, FakeGame* game) : thread_([this, n, game] {
        net_bind_thread(n);
        t_fake_game = game;
        mk_net_step();
        done_.store(true);
    }) {}
    // A meeting still waiting (a case that failed) ends by the loss rule on
    // a clock that runs, so the case fails within its own bound.
    ~HostFrame() {
        if (!done_.load()) {
            clock_step().store(50);
            clock_runs().store(true);
        }
        thread_.join();
    }
    bool ready_from(const Peer& host, std::initializer_list<std::pair<const Stranger*, int>> ready, uint32_t meeting,
                    int rounds) {
        for (int i = 0; i < rounds && !done_.load(); i++) {
            for (const auto& [s, slot] : ready)
                s->send(host, peer_datagram(static_cast<uint8_t>(net_kind::READY), static_cast<uint8_t>(slot), 12,
                                            meeting));
            hs_sleep(4, false);
        }
        return done_.load();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A joiner who vanished without a BYE at a meeting is lost by the step's
// rule, 8001 ms of silence counted from the meeting's start at the earliest:
// his hero stands, the banner shows, and the meeting starts for the others.
TEST_F(LockstepLost, AJoinerWhoStopsAnsweringAtAMeetingIsLostAndTheOthersStep) {
    before_first_meeting(0, 3);
    joiner_slot(1, joiner1_);
    joiner_slot(2, joiner2_);
    clock_step().store(20);  // the meeting sleeps 2 ms a round
    const uint64_t t0 = peer_clock().load();
    n_->s_peer_seen[1] = static_cast<uint32_t>(t0);
    n_->s_peer_seen[2] = static_cast<uint32_t>(t0 - 5000);  // player 3's last word, before the meeting
    LogLines log;
    clock_runs().store(true);
    {
        HostFrame host(n_, &game_);
        ASSERT_TRUE(host.ready_from(peer_, {{&joiner1_, 1}}, 1, 5000)) << "the meeting never ended";
    }
    clock_runs().store(false);
    ASSERT_EQ(n_->s_active, 1);
    EXPECT_EQ(n_->s_step, 0u);
    EXPECT_EQ(n_->s_cur_ok, 1) << "step 0 played in the same frame";
    EXPECT_EQ(n_->s_gone_mask, 4u);
    EXPECT_EQ(n_->s_have_peer[2], 0);
    EXPECT_EQ(n_->s_have_peer[1], 1);
    EXPECT_TRUE(log.has("[NET] player 3 lost: his hero stands from now on\n"));
    EXPECT_TRUE(log.has("[NET] meeting 1: all 3 here after "));
    const uint64_t lost_at = game_.banner_time("ONLINE: player 3 disconnected|");
    ASSERT_NE(lost_at, 0u);
    EXPECT_GE(lost_at - t0, 8001u) << "not before 8001 ms of the meeting";
    EXPECT_LT(lost_at - t0, 8001u + 200u);
    for (uint32_t t = 0; t <= 3; t++) {
        EXPECT_EQ(n_->s_have_step[t][2], t + 1) << t;
        EXPECT_EQ(std::memcmp(&n_->s_in[t][2], &kNeutral, sizeof(kNeutral)), 0);
    }
    EXPECT_TRUE(has_kind(drain(joiner1_.s), net_kind::START));
    EXPECT_FALSE(has_kind(drain(joiner2_.s), net_kind::START));
}

TEST_F(LockstepLost, AGoneSlotCountsAsHereAtTheMeetingUntilHeIsBack) {
    before_first_meeting(0, 3);
    joiner_slot(1, joiner1_);
    n_->s_gone_mask = 4;  // player 3 said BYE in play
    for (int c = 0; c < kNetClockWords; c++) game_.clocks[c] = 0x100u + static_cast<uint32_t>(c);
    LogLines log;
    {
        HostFrame host(n_, &game_);
        ASSERT_TRUE(host.ready_from(peer_, {{&joiner1_, 1}}, 1, 500)) << "the meeting ended without him";
    }
    ASSERT_EQ(n_->s_active, 1);
    EXPECT_EQ(n_->s_entry, 1u);
    EXPECT_EQ(n_->s_step, 0u);
    EXPECT_EQ(n_->s_cur_ok, 1);
    for (uint32_t t = 0; t <= 3; t++) {
        EXPECT_EQ(n_->s_have_step[t][2], t + 1) << t;
        EXPECT_EQ(std::memcmp(&n_->s_in[t][2], &kNeutral, sizeof(kNeutral)), 0);
    }
    EXPECT_TRUE(log.has("[NET] meeting 1: waiting for every player\n"));
    EXPECT_TRUE(log.has("[NET] meeting 1: all 3 here after "));
    const auto got = drain(joiner1_.s);
    ASSERT_TRUE(has_kind(got, net_kind::START));
    for (const std::vector<uint8_t>& d : got)
        if (d[5] == static_cast<uint8_t>(net_kind::START)) {
            ASSERT_EQ(d.size(), 108u);
            EXPECT_EQ(d[12 + 4 * 5], 0x05) << "the host's clock words";
            EXPECT_EQ(d[13 + 4 * 5], 0x01);
        }

    // He comes back by HELLO (the connection clears his bit): the next
    // meeting waits for him.
    joiner_slot(2, joiner2_);
    n_->s_gone_mask = 0;
    game_.screen = 7;
    mk_net_step();
    game_.screen = 6;
    {
        HostFrame host(n_, &game_);
        EXPECT_FALSE(host.ready_from(peer_, {{&joiner1_, 1}}, 2, 50)) << "player 3 is awaited";
        EXPECT_FALSE(has_start_of(drain(joiner1_.s), 2));
        EXPECT_TRUE(host.ready_from(peer_, {{&joiner1_, 1}, {&joiner2_, 2}}, 2, 500));
    }
    EXPECT_EQ(n_->s_entry, 2u);
    EXPECT_TRUE(has_start_of(drain(joiner2_.s), 2));
}


// ---- READY's meeting number ----------------------------------------------------

// A READY counts only of the host's own meeting: one of the meeting before (a
// joiner's repeat that arrives late) or of the one after never marks its
// sender ready, and the meeting waits on; his READY of this meeting ends it.
TEST_F(LockstepLost, AReadyOfAnotherMeetingNeverCountsAtTheMeeting) {
    before_first_meeting(0, 2);
    n_->s_entry = 2;  // the meeting is the third
    joiner_slot(1, joiner1_);
    {
        HostFrame host(n_, &game_);
        EXPECT_FALSE(host.ready_from(peer_, {{&joiner1_, 1}}, 2, 50)) << "a READY of the meeting before";
        EXPECT_FALSE(host.ready_from(peer_, {{&joiner1_, 1}}, 4, 50)) << "a READY of the meeting after";
        EXPECT_FALSE(has_kind(drain(joiner1_.s), net_kind::START));
        EXPECT_TRUE(host.ready_from(peer_, {{&joiner1_, 1}}, 3, 500)) << "his READY of this meeting";
    }
    EXPECT_EQ(n_->s_entry, 3u);
    EXPECT_EQ(n_->s_ready_mask, 3u);
    EXPECT_EQ(n_->s_gone_mask, 0u);
    EXPECT_GE(n_->s_refused.by_reason[static_cast<int>(net_refusal::meeting)], 2u);
    EXPECT_TRUE(has_start_of(drain(joiner1_.s), 3));
}

// After a relaunch every process counts its meetings from 0: the host's new
// process meets a joiner's new one at meeting 1, while a READY of the
// meeting the joiner's old process was at (from its old port) counts for
// nothing.
TEST_F(LockstepLost, AfterARelaunchTheNewProcessesMeetAtTheirFirstMeeting) {
    before_first_meeting(0, 2);
    std::vector<uint8_t> hello = peer_datagram(static_cast<uint8_t>(net_kind::HELLO), 0, 16);
    hello[12] = 1;  // the slot his old process had
    joiner2_.send(peer_, hello);
    {
        HostFrame host(n_, &game_);
        EXPECT_FALSE(host.ready_from(peer_, {{&joiner1_, 1}}, 7, 50)) << "the old process's READY";
        EXPECT_TRUE(host.ready_from(peer_, {{&joiner2_, 1}}, 1, 500)) << "the new process's";
    }
    EXPECT_EQ(n_->s_entry, 1u);
    EXPECT_EQ(n_->s_gone_mask, 0u);
    EXPECT_TRUE(has_start_of(drain(joiner2_.s), 1));
    EXPECT_FALSE(has_kind(drain(joiner1_.s), net_kind::START));
}

// While the host steps, only a READY of its meeting gets START: a late one of
// the meeting before sets no bit and is not answered.
TEST_F(LockstepLost, WhileTheHostStepsOnlyAReadyOfItsMeetingGetsStart) {
    const struct {
        uint32_t meeting;
        bool start;
    } cases[] = {{2, false}, {4, false}, {3, true}};
    start(0, 2, 3);
    n_->s_entry = 3;
    open_socket();
    joiner_slot(1, joiner1_);
    frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meeting);
        n_->s_ready_mask = 1;
        joiner1_.send(peer_, peer_datagram(static_cast<uint8_t>(net_kind::READY), 1, 12, c.meeting));
        frame();
        EXPECT_EQ(n_->s_ready_mask, c.start ? 3u : 1u);
        const auto got = drain(joiner1_.s);
        EXPECT_EQ(has_kind(got, net_kind::START), c.start);
        if (c.start) {
            EXPECT_TRUE(has_start_of(got, 3));
        }
    }
}

// A joiner lost in the host's meeting comes back by HELLO for his slot from
// his own socket (his program ran on; one started again gets no slot while
// the level runs) while the host steps.
class LockstepTakenBack : public LockstepLost {
protected:
    void SetUp() override {
        LockstepLost::SetUp();
        start(0, 2, 3);
        n_->s_entry = 3;
        open_socket();
        joiner_slot(1, joiner1_);
        frame();
        net_present_set(*n_, 1, 0);
        n_->s_gone_mask = 2;  // player 2 lost
        drain(joiner1_.s);    // what he had before
        std::vector<uint8_t> hello = peer_datagram(static_cast<uint8_t>(net_kind::HELLO), 0, 16);
        hello[12] = 1;  // his slot
        joiner1_.send(peer_, hello);
    }
};

// Back in the same meeting, his READY of it gets START and he plays on.
TEST_F(LockstepTakenBack, AJoinerTakenBackInTheMeetingMeetsByItsReady) {
    LogLines log;
    joiner1_.send(peer_, peer_datagram(static_cast<uint8_t>(net_kind::READY), 1, 12, 3));
    frame();
    EXPECT_TRUE(log.has("[NET] player 2 back\n"));
    EXPECT_EQ(n_->s_gone_mask, 0u);
    EXPECT_EQ(n_->s_out_of_reach, 0u);
    const auto got = drain(joiner1_.s);
    EXPECT_TRUE(has_kind(got, net_kind::WELCOME));
    EXPECT_TRUE(has_start_of(got, 3));
    frame();
    EXPECT_EQ(n_->s_gone_mask, 0u) << "his records are awaited again";
}

// Back from a meeting before the host's (he missed its start: his READY and
// frames carry his own), he cannot catch up with these steps: the first step
// without his record loses him again at once, not after 8 s of waiting, and
// he is not taken back in this meeting.
TEST_F(LockstepTakenBack, AJoinerTakenBackFromAnEarlierMeetingIsLostAgainAtOnce) {
    LogLines log;
    joiner1_.send(peer_, peer_datagram(static_cast<uint8_t>(net_kind::READY), 1, 12, 2));
    std::vector<uint8_t> frames = peer_datagram(static_cast<uint8_t>(net_kind::FRAMES_ONE), 1, 48, 2);
    frames[16] = 1;  // one record, of step 0
    frames[28 + 19] = 1;
    joiner1_.send(peer_, frames);
    // The host's next step, player 2's record missing.
    const uint32_t next = n_->s_step + 1;
    for (uint32_t t = next; t <= next + static_cast<uint32_t>(n_->s_delay); t++) n_->s_have_step[t & 255][1] = 0;
    const uint64_t t0 = peer_clock().load();
    clock_runs().store(true);
    mk_net_step();
    clock_runs().store(false);
    EXPECT_TRUE(log.has("[NET] player 2 back\n"));
    EXPECT_EQ(n_->s_step, next);
    EXPECT_EQ(n_->s_cur_ok, 1);
    EXPECT_EQ(n_->s_gone_mask, 2u);
    EXPECT_EQ(count_of(log.text(), "[NET] player 2 lost: his hero stands from now on\n"), 1u);
    EXPECT_LT(peer_clock().load() - t0, 1000u) << "the host waited for him";
    EXPECT_FALSE(has_kind(drain(joiner1_.s), net_kind::START));
    // His next HELLO does not take him back in this meeting.
    std::vector<uint8_t> hello = peer_datagram(static_cast<uint8_t>(net_kind::HELLO), 0, 16);
    hello[12] = 1;
    joiner1_.send(peer_, hello);
    frame();
    EXPECT_EQ(n_->s_gone_mask, 2u);
    EXPECT_EQ(net_present(*n_, 1), 0);
}

}  // namespace VAVODO_TEST_FILE
