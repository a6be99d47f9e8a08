// The online menu on one peer with a fake port: the menu driven by a
// scripted pad (items, wrapping, votes, the '0' key, A held while opening,
// B, the bring, the banner texts), the Start, Y and Back rules on the
// sampled state, and the menu flag and the cleared inputs in the records the
// step enters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lockstep_fixture.h"
#include "mods/net/online_menu.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint16_t kUp = XPAD_DPAD_UP, kDown = XPAD_DPAD_DOWN, kStart = XPAD_START, kBack = XPAD_BACK;

// One frame's local pad as a script writes it.
struct Input {
    // Button bits go into the sampled state unchanged, so a script can hold several at once, such
    // as Start with the up direction.
    uint16_t buttons = 0;
    uint8_t a = 0, b = 0;
    bool zero = false;  // the '0' key held
};
// A frame made by press() has A, B and the '0' key up, so between two a_down() frames it serves as
// their release just as none() does.
constexpr Input press(uint16_t buttons) { return Input{buttons, 0, 0, false}; }
constexpr Input none() { return Input{}; }
// 255 is the top of the 8-bit analog range, well clear of any threshold. The buttons argument puts
// Start and A into the same frame, which the cases of an A held while opening need.
constexpr Input a_down(uint16_t buttons = 0) { return Input{buttons, 255, 0, false}; }
constexpr Input b_down() { return Input{0, 0, 255, false}; }
constexpr Input zero_key(uint16_t buttons = 0) { return Input{buttons, 0, 0, true}; }

// Most tests here call the menu's rules directly through input(), one call for one frame, and look
// at the returned state, the banners and the peer's fields. OnlineMenuStep below goes through
// mk_net_step instead. Either way start() must come first, because the rules depend on the
// player's slot.
class OnlineMenu : public OwnPeerTest {
protected:

    // Slot 0 is the host with role 1, any other slot a joiner with role 2. The delay matters to
    // the tests that run the step; those that use input() keep the default of 1.
    void start(int me, int players, int delay = 1) {
        net_state& n = *n_;
        n.s_role = me == 0 ? 1 : 2;
        n.s_me = me;
        n.s_np = players;
        n.s_delay = delay;
        n.s_welcomed = 1;
        as_after_meeting(n);
    }
    // The menu's rules on one sampled state; returns the state as the record takes it.
    xbox_pad_state input(const Input& in, uint8_t y = 0) {
        // The packet number, X and both sticks get fixed nonzero values, so a test can tell an
        // input that was cleared from one that passed through.
        xbox_pad_state st{};
        st.packet = 77;
        st.buttons = in.buttons;
        st.analog[XPAD_A] = in.a;
        st.analog[XPAD_B] = in.b;
        st.analog[XPAD_Y] = y;
        st.analog[XPAD_X] = 99;
        st.lx = 1234;
        st.ry = -55;
        // Written on each call, so a frame without the key releases it. The key table is indexed
        // by the character code.
        game_.keys[uint8_t{'0'}] = in.zero ? 1 : 0;
        // The rules change the state in place: what is left in it afterwards is what the callers
        // compare.
        net_menu_input(&st);
        return st;
    }
    // An empty string means nothing was ever drawn. That differs from "|", the banner drawn to
    // clear the menu's text.
    std::string last_banner() const { return game_.banners.empty() ? std::string() : game_.banners.back(); }
    // MK_NET_NOP1PAUSE set: player 1's Start opens his menu too.
    static void no_p1_pause() {
        mk_setenv("MK_NET_NOP1PAUSE", "1");
        // Both resets come after the variable is set and before the first input, so a setting read
        // earlier in the process does not decide this test.
        mk_env_reset_for_tests();
        online_menu_switches_reset_for_tests();
    }
};

// ---- the menu over a scripted pad ----------------------------------------------

struct MenuCase {
    // Also the suffix of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    int me, players;
    bool no_p1_pause;
    // Bit p stands for player p + 1: 0x5 is players 1 and 3, 0x2 is player 2, 0x8 is player 4.
    uint8_t seen_restart, seen_leave;  // the other players' flags of the current step
    std::vector<Input> script;
    int open;
    // Compared only when the menu ends open; in the cases that end closed the 0 is a filler.
    int cursor;
    uint8_t flags;
    const char* banner;  // the last banner drawn
};

class OnlineMenuScript : public OnlineMenu, public testing::WithParamInterface<MenuCase> {};

TEST_P(OnlineMenuScript, EndsAsTheRulesSay) {
    const MenuCase& c = GetParam();
    // The switch is set before the first input; the host's cases need it, since without it his
    // Start is the game's pause and opens no menu.
    if (c.no_p1_pause) {
        no_p1_pause();
    }
    start(c.me, c.players);
    // Spreads the two masks over the players' flags. With seen_restart 0x5 and seen_leave 0x2,
    // entries 0 and 2 get the restart vote, entry 1 the leave vote and entry 3 nothing.
    for (int p = 0; p < kNetPlayers; p++)
        n_->s_flags_seen[p] = static_cast<uint8_t>(((c.seen_restart >> p) & 1 ? kNetVoteRestart : 0) |
                                                   ((c.seen_leave >> p) & 1 ? kNetVoteLeave : 0));
    // No release is put between the frames: two equal neighbours in a script are one button held
    // down, and a second press needs a frame without it.
    for (const Input& in : c.script) input(in);
    EXPECT_EQ(n_->s_menu_open, c.open);
    if (c.open) {
        EXPECT_EQ(n_->s_menu_cursor, c.cursor);
    }
    EXPECT_EQ(n_->s_myflags, c.flags);
    // The text before the '|' follows the player's own flags, the vote list after it the flags
    // seen in the current step. So a fresh vote shows "yours: yes" while the player's own entry in
    // the list is still "-".
    EXPECT_EQ(last_banner(), c.banner);
}

// The vote list of two players without votes. It is a macro so that it joins the neighbouring
// string literal at compile time.
#define TWO_NONE "Restart (0 key): P1 - P2 -   Leave: P1 - P2 -"
// A joiner has three items (restart, leave, back to the game), the host four, with the bring as
// his third. Up from item 0 therefore ends on 2 for a joiner and on 3 for the host, and the same
// script of two Downs and A closes a joiner's menu but sets kNetBring for the host.
const MenuCase kMenuCases[] = {
    {"AJoinersUpFromTheFirstItemGoesToTheThird", 1, 2, false, 0, 0, {press(kStart), none(), press(kUp)}, 1, 2, 0,
     "ONLINE  > Back to the game|" TWO_NONE},
    {"AJoinersDownWrapsAfterThreeItems", 1, 2, false, 0, 0,
     {press(kStart), press(kDown), none(), press(kDown), none(), press(kDown)}, 1, 0, 0,
     "ONLINE  > Vote: restart the level|" TWO_NONE},
    {"AHeldDownMovesOnce", 1, 2, false, 0, 0, {press(kStart), press(kDown), press(kDown), press(kDown)}, 1, 1, 0,
     "ONLINE  > Vote: back to the Online menu|" TWO_NONE},
    {"TheHostsUpGoesToTheFourthItem", 0, 2, true, 0, 0, {press(kStart), none(), press(kUp)}, 1, 3, 0,
     "ONLINE  > Back to the game|" TWO_NONE},
    {"ATakesTheRestartVote", 1, 2, false, 0, 0, {press(kStart), a_down()}, 1, 0, kNetVoteRestart,
     "ONLINE  > Vote: restart the level (yours: yes)|" TWO_NONE},
    {"ATwiceWithdrawsTheVote", 1, 2, false, 0, 0, {press(kStart), a_down(), none(), a_down()}, 1, 0, 0,
     "ONLINE  > Vote: restart the level|" TWO_NONE},
    {"AHeldWhileOpeningDoesNotSelect", 1, 2, false, 0, 0, {a_down(kStart), a_down(), a_down()}, 1, 0, 0,
     "ONLINE  > Vote: restart the level|" TWO_NONE},
    {"AOnTheSecondItemVotesToLeave", 1, 2, false, 0, 0, {press(kStart), press(kDown), a_down()}, 1, 1, kNetVoteLeave,
     "ONLINE  > Vote: back to the Online menu (yours: yes)|" TWO_NONE},
    {"YoursIsShownOnlyOnItsOwnItem", 1, 2, false, 0, 0, {press(kStart), a_down(), press(kDown)}, 1, 1,
     kNetVoteRestart, "ONLINE  > Vote: back to the Online menu|" TWO_NONE},
    {"BCloses", 1, 2, false, 0, 0, {press(kStart), b_down()}, 0, 0, 0, "|"},
    {"BHeldWhileOpeningDoesNotClose", 1, 2, false, 0, 0, {Input{kStart, 0, 255, false}, b_down()}, 1, 0, 0,
     "ONLINE  > Vote: restart the level|" TWO_NONE},
    {"StartClosesIt", 1, 2, false, 0, 0, {press(kStart), none(), press(kStart)}, 0, 0, 0, "|"},
    {"AOnBackToTheGameCloses", 1, 2, false, 0, 0, {press(kStart), none(), press(kUp), a_down()}, 0, 0, 0, "|"},
    {"TheHostsThirdItemBrings", 0, 2, true, 0, 0,
     {press(kStart), press(kDown), none(), press(kDown), a_down()}, 0, 0, kNetBring, "|"},
    {"AJoinersThirdItemIsBackToTheGame", 1, 2, false, 0, 0,
     {press(kStart), press(kDown), none(), press(kDown), a_down()}, 0, 0, 0, "|"},
    {"TheZeroKeyTogglesTheRestartVoteAndGoesToTheFirstItem", 1, 2, false, 0, 0,
     {press(kStart), press(kDown), zero_key()}, 1, 0, kNetVoteRestart,
     "ONLINE  > Vote: restart the level (yours: yes)|" TWO_NONE},
    {"TheZeroKeyTwiceWithdraws", 1, 2, false, 0, 0, {press(kStart), zero_key(), none(), zero_key()}, 1, 0, 0,
     "ONLINE  > Vote: restart the level|" TWO_NONE},
    {"AZeroHeldWhileOpeningDoesNotToggle", 1, 2, false, 0, 0, {zero_key(kStart), zero_key()}, 1, 0, 0,
     "ONLINE  > Vote: restart the level|" TWO_NONE},
    {"TheOthersVotesInTheText", 1, 3, false, 0x5, 0x2, {press(kStart)}, 1, 0, 0,
     "ONLINE  > Vote: restart the level|Restart (0 key): P1 yes P2 - P3 yes   Leave: P1 - P2 yes P3 -"},
    {"FourPlayers", 2, 4, false, 0x8, 0x1, {press(kStart)}, 1, 0, 0,
     "ONLINE  > Vote: restart the level|Restart (0 key): P1 - P2 - P3 - P4 yes   Leave: P1 yes P2 - P3 - P4 -"},
};
#undef TWO_NONE
INSTANTIATE_TEST_SUITE_P(Table, OnlineMenuScript, testing::ValuesIn(kMenuCases),
                         [](const testing::TestParamInfo<MenuCase>& i) { return std::string(i.param.name); });

TEST_F(OnlineMenu, StartOpensAndClosesWithItsLines) {
    start(1, 2);
    LogLines log;
    input(press(kStart));
    EXPECT_EQ(n_->s_menu_open, 1);
    // The release between the two presses; without it the second Start would count as held and the
    // menu would stay open.
    input(none());
    input(press(kStart));
    EXPECT_EQ(n_->s_menu_open, 0);
    EXPECT_TRUE(log.has("[NET] the online menu opened\n"));
    EXPECT_TRUE(log.has("[NET] the online menu closed\n"));
}

TEST_F(OnlineMenu, ReopeningStartsAtTheFirstItem) {
    start(1, 2);
    input(press(kStart));
    input(press(kDown));
    // The Down frame before this one had Start up, so this is a new press and closes the menu with
    // the cursor on item 1.
    input(press(kStart));
    EXPECT_EQ(n_->s_menu_open, 0);
    input(none());
    input(press(kStart));
    EXPECT_EQ(n_->s_menu_cursor, 0);
    EXPECT_EQ(last_banner(), "ONLINE  > Vote: restart the level|Restart (0 key): P1 - P2 -   Leave: P1 - P2 -");
}

TEST_F(OnlineMenu, AMenuClosedOutsideIsNewWhenItOpensAgain) {
    start(1, 2);
    input(press(kStart));
    input(press(kDown));
    n_->s_menu_open = 0;  // as the chat line or leaving play closes it
    // One frame with the flag down lets the menu notice that it was closed, and releases Down,
    // before Start comes again.
    input(none());
    input(a_down(kStart));
    EXPECT_EQ(n_->s_menu_open, 1);
    EXPECT_EQ(n_->s_menu_cursor, 0);
    EXPECT_EQ(n_->s_myflags, 0) << "the A held while opening does not select";
}

TEST_F(OnlineMenu, TheMenuWithTheFlagDownOnlyClearsItsBanner) {
    start(1, 2);
    xbox_pad_state st{};
    int open = 0;
    uint8_t flags = 0;
    // Called without the Start and Y rules around it, so the test alone moves the open flag.
    // Closed at first it draws nothing, open it draws one banner, closed again it draws the
    // clearing "|" as the second, and a further closed frame adds no third.
    mk_net_menu_pad(&st, &flags, &open);
    EXPECT_TRUE(game_.banners.empty()) << "it had drawn nothing";
    open = 1;
    mk_net_menu_pad(&st, &flags, &open);
    ASSERT_EQ(game_.banners.size(), 1u);
    open = 0;
    mk_net_menu_pad(&st, &flags, &open);
    EXPECT_EQ(last_banner(), "|");
    mk_net_menu_pad(&st, &flags, &open);
    EXPECT_EQ(game_.banners.size(), 2u);
}

// ---- Start, Y and Back in the record ----------------------------------------------

struct ButtonCase {
    const char* name;
    int me;
    int scene;
    bool no_p1_pause;
    bool start_held_before;  // Start down in the previous sample (no press now)
    // The button masks before and after the rules. Bits other than Start and Back must come out as
    // they went in.
    uint16_t in, out;
};

class OnlineMenuButtons : public OnlineMenu, public testing::WithParamInterface<ButtonCase> {};

TEST_P(OnlineMenuButtons, ReachTheRecordAsTheRulesSay) {
    const ButtonCase& c = GetParam();
    if (c.no_p1_pause) {
        no_p1_pause();
    }
    start(c.me, 2);
    game_.scene = c.scene;
    // Plants the previous sample, so Start in this single frame can count as held. Without it the
    // joiner's held Start would be a press and would open the menu.
    n_->s_prev_start = c.start_held_before ? 1 : 0;
    const xbox_pad_state st = input(press(c.in));
    // Holds for the whole table: the cases are about what reaches the record when no menu opens.
    EXPECT_EQ(n_->s_menu_open, 0);
    EXPECT_EQ(st.buttons, c.out);
    EXPECT_EQ(st.lx, 1234) << "the hero's inputs stay while the menu is closed";
}

// Start is 0x0010 and Back 0x0020. Player 1's 0x0011 during a scene becomes 0x0021, Start traded
// for Back with the low bit kept, while a joiner's 0x0031 loses both and becomes 0x0001.
const ButtonCase kButtonCases[] = {
    {"PlayerOnesStartPausesInPlay", 0, 0, false, false, 0x0111, 0x0111},
    {"PlayerOnesStartDuringASceneIsBack", 0, 1, false, false, 0x0011, 0x0021},
    {"PlayerOnesHeldStartDuringASceneIsBack", 0, 1, false, true, 0x0010, 0x0020},
    {"PlayerOnesStartDuringASceneIsBackWithoutHisPause", 0, 1, true, false, 0x0010, 0x0020},
    {"PlayerOnesBackDuringASceneStays", 0, 1, false, false, 0x0021, 0x0021},
    {"PlayerOnesStartWithoutHisPauseIsRemoved", 0, 0, true, true, 0x0011, 0x0001},
    {"AJoinersHeldStartIsRemoved", 1, 0, false, true, 0x0011, 0x0001},
    {"AJoinersBackInPlayStays", 1, 0, false, false, 0x0121, 0x0121},
    {"AJoinersBackDuringASceneIsRemoved", 1, 1, false, false, 0x0121, 0x0101},
    {"AJoinersStartDuringASceneOpensNothing", 1, 1, false, false, 0x0031, 0x0001},
};
INSTANTIATE_TEST_SUITE_P(Table, OnlineMenuButtons, testing::ValuesIn(kButtonCases),
                         [](const testing::TestParamInfo<ButtonCase>& i) { return std::string(i.param.name); });

TEST_F(OnlineMenu, PlayerOnesStartIsRemovedInTheFrameAfterTheMenuWasOpen) {
    start(0, 2);
    n_->s_menu_open = 1;
    // This frame runs with the menu open; the rule under test looks back at it from the next one.
    input(none());
    n_->s_menu_open = 0;  // closed from outside between the frames
    const xbox_pad_state st = input(press(kStart));
    EXPECT_EQ(st.buttons, 0);
    EXPECT_EQ(n_->s_menu_open, 0);
    // Start has not been released since the last frame, yet it now passes: the removal covers one
    // frame after the menu was open, not the whole time the button is held.
    const xbox_pad_state next = input(press(kStart | kDown));
    EXPECT_EQ(next.buttons, kStart | kDown) << "held, and the menu closed for a whole frame";
}

struct PauseCase {
    const char* name;
    int me;
    bool no_p1_pause;
    int paused;
    // The analog value of Y. The table pins the threshold: 30 still counts as up, 31 as pressed.
    uint8_t y;
    bool opens;
};

class OnlineMenuPause : public OnlineMenu, public testing::WithParamInterface<PauseCase> {};

TEST_P(OnlineMenuPause, YFromTheGamesPauseOpensTheMenuOnPlayerOnesMachine) {
    const PauseCase& c = GetParam();
    if (c.no_p1_pause) {
        no_p1_pause();
    }
    start(c.me, 2);
    game_.paused = c.paused;
    LogLines log;
    const xbox_pad_state st = input(none(), c.y);
    EXPECT_EQ(n_->s_menu_open, c.opens ? 1 : 0);
    // Compared with the expectation in both directions, so a case that must not open also fails if
    // the line is logged.
    EXPECT_EQ(log.has("[NET] the online menu opened (from the pause)\n"), c.opens);
    if (c.opens) {
        // The Y that opened the menu is taken out of the state, so the game's pause does not act
        // on it too.
        EXPECT_EQ(st.analog[XPAD_Y], 0);
    } else {
        EXPECT_EQ(st.analog[XPAD_Y], c.y) << "Y reaches the game";
    }
}

const PauseCase kPauseCases[] = {
    {"Opens", 0, false, 1, 255, true},
    {"YFromThirtyOne", 0, false, 1, 31, true},
    {"YAtThirtyIsUp", 0, false, 1, 30, false},
    {"NotPaused", 0, false, 0, 255, false},
    {"NotWithTheSwitch", 0, true, 1, 255, false},
    {"NotOnAJoiner", 1, false, 1, 255, false},
};
INSTANTIATE_TEST_SUITE_P(Table, OnlineMenuPause, testing::ValuesIn(kPauseCases),
                         [](const testing::TestParamInfo<PauseCase>& i) { return std::string(i.param.name); });

TEST_F(OnlineMenu, AHeldYOpensOnlyOnItsPress) {
    start(0, 2);
    game_.paused = 1;
    input(none(), 200);
    input(press(kStart), 200);  // Start closes it; the Y still held does not reopen it
    EXPECT_EQ(n_->s_menu_open, 0);
    // Y has to come up first; then the next frame's 200 is a press again.
    input(none(), 0);
    input(none(), 200);
    EXPECT_EQ(n_->s_menu_open, 1);
}

TEST_F(OnlineMenu, WithTheSwitchPlayerOnesStartOpensTheMenu) {
    no_p1_pause();
    start(0, 2);
    input(press(kStart));
    EXPECT_EQ(n_->s_menu_open, 1);
}

TEST_F(OnlineMenu, WhileOpenAndInTheFrameItClosesTheHeroStands) {
    start(1, 2);
    // The inputs are already cleared in the frame whose Start opens the menu, not from the next
    // one on.
    xbox_pad_state st = input(press(kStart));
    EXPECT_EQ(st.buttons, 0);
    EXPECT_EQ(st.analog[XPAD_X], 0);
    EXPECT_EQ(st.lx, 0);
    EXPECT_EQ(st.ry, 0);
    EXPECT_EQ(st.packet, 77u) << "the packet number stays";
    st = input(b_down());
    EXPECT_EQ(n_->s_menu_open, 0);
    EXPECT_EQ(st.analog[XPAD_B], 0) << "the B that closed it";
    EXPECT_EQ(st.lx, 0);
    // The same B, still held. It reaches the game because the menu was closed before this frame
    // began, without a new press being needed.
    st = input(b_down());
    EXPECT_EQ(st.analog[XPAD_B], 255) << "the next frame is the game's";
    EXPECT_EQ(st.lx, 1234);
}

// ---- through the step: the records ------------------------------------------------

class OnlineMenuStep : public OnlineMenu {
protected:
    // One frame of the step with `in` on the local pad; the other players'
    // records of the new step + delay planted neutral (their flags `others`).
    void frame(const Input& in, uint8_t others = 0) {
        net_state& n = *n_;
        // The step about to be played. Its input is entered delay steps ahead: with s_step 10 and
        // a delay of 3, the others' records are planted for step 14. The player's own slot is
        // skipped in the loop because mk_net_step fills it from the pad.
        const uint32_t next = n.s_step + 1;
        for (int p = 0; p < n.s_np; p++) {
            if (p == n.s_me) continue;
            net_input_record r = neutral_record();
            r.flags = others;
            plant(n, next + n.s_delay, p, r);
        }
        // Cleared first so nothing of the previous frame's pad remains. The stick's 500 then marks
        // a record whose inputs were let through.
        game_.pad = xbox_pad_state{};
        game_.pad.buttons = in.buttons;
        game_.pad.analog[XPAD_A] = in.a;
        game_.pad.analog[XPAD_B] = in.b;
        game_.pad.lx = 500;
        game_.keys[uint8_t{'0'}] = in.zero ? 1 : 0;
        // 16667 microseconds is one frame at 60 per second; the clock moves before the step runs.
        perf_us_clock().fetch_add(16667);
        mk_net_step();
    }
    // The player's own record made by the last frame(): s_step has already advanced, so s_step +
    // delay is the step that was planted for. Masking with kNetSteps - 1 wraps into the ring and
    // needs kNetSteps to be a power of two. The reference points into the ring, so read it before
    // the next frame.
    const net_input_record& entered() const {
        const uint32_t t = n_->s_step + static_cast<uint32_t>(n_->s_delay);
        return n_->s_in[t & (kNetSteps - 1)][n_->s_me];
    }
};

TEST_F(OnlineMenuStep, TheRecordsCarryTheOpenMenuAndNoInputWhileOpen) {
    start(1, 2, 3);
    frame(none());
    EXPECT_EQ(entered().flags, 0);
    EXPECT_EQ(entered().stick[0], 500);
    frame(press(kStart));
    EXPECT_EQ(entered().flags, kNetMenuOpen);
    EXPECT_EQ(entered().stick[0], 0);
    // A acts on the menu and shows up in the record as the vote flag, while its analog value stays
    // 0 and the hero does not react.
    frame(a_down());
    EXPECT_EQ(entered().flags, kNetMenuOpen | kNetVoteRestart);
    EXPECT_EQ(entered().analog[XPAD_A], 0);
    frame(b_down());
    EXPECT_EQ(entered().flags, kNetVoteRestart) << "closed: the vote stays";
    EXPECT_EQ(entered().stick[0], 0) << "the frame it closed";
    frame(none());
    EXPECT_EQ(entered().stick[0], 500);
}

TEST_F(OnlineMenuStep, TheHostsBringGoesOutOnceAndClearsInTheTwentyFirstStep) {
    no_p1_pause();
    start(0, 2, 3);
    LogLines log;
    // Moves the host's cursor from 0 to 1 to 2, the bring, and takes it with A. The none()
    // releases Down so that the second one counts.
    const Input script[] = {press(kStart), press(kDown), none(), press(kDown), a_down()};
    for (const Input& in : script) frame(in);
    EXPECT_EQ(n_->s_menu_open, 0) << "the bring closes the menu";
    EXPECT_EQ(entered().flags, kNetBring);
    // The step of the frame that took the item. With a delay of 3 the flag sits in the record for
    // step chosen + 3, so the bring is expected there and not at once.
    const uint32_t chosen = n_->s_step;
    std::vector<uint32_t> brought;
    uint32_t cleared = 0;
    for (int f = 0; f < 40; f++) {
        frame(none());
        // Setting the mask back to 0 after noting the step makes a second bring visible as another
        // entry in the list.
        if (n_->mk_net_bring_mask == 7) {
            brought.push_back(n_->s_step);
            n_->mk_net_bring_mask = 0;
        }
        // Keeps the first step with the flag gone; 0 means not yet. The step chosen counts as the
        // first with the flag, so chosen + 20 is the 21st.
        if (!cleared && !(n_->s_myflags & kNetBring)) cleared = n_->s_step;
    }
    EXPECT_EQ(brought, std::vector<uint32_t>{chosen + 3}) << "once, when his record plays";
    EXPECT_EQ(cleared, chosen + 20) << "cleared in the 21st step played while it was set";
    EXPECT_EQ(count_of(log.text(), "[NET] the host brings the other players to him\n"), 1u);
}

TEST_F(OnlineMenuStep, AJoinerPlayingTheHostsBringBringsOnce) {
    start(1, 2, 3);
    LogLines log;
    int brings = 0;
    for (int f = 0; f < 30; f++) {
        net_state& n = *n_;
        const uint32_t next = n.s_step + 1;
        // The flag goes into 20 records in a row: next from 5 to 24, planted 3 steps ahead for
        // steps 8 to 27. The joiner must act on the first of them and ignore the other 19.
        frame(none(), next >= 5 && next < 25 ? kNetBring : 0);  // the host's records
        if (n.mk_net_bring_mask == 7) {
            brings++;
            n.mk_net_bring_mask = 0;
        }
    }
    EXPECT_EQ(brings, 1);
    EXPECT_EQ(count_of(log.text(), "[NET] the host brings the other players to him\n"), 1u);
}

}  // namespace VAVODO_TEST_FILE
