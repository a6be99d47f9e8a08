// The pad state handed to the game: mapping through the pad bindings, dead
// zone and trigger threshold, merging with the keyboard, the background rules
// and the modifications' hooks.
#include "input/pad_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input_test_support.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

// The two handles only have to differ and be nonzero, because a window of 0 is how these tests say
// that no window exists yet. Front equal to window means the game is in front; front set to kOther
// puts it in the background.
const uintptr_t kGame = 0x1000, kOther = 0x2000;

// Every test here starts with the game in front, the default bindings and no pad assigned; a test
// adds what it needs through pad(), keyboard_on() or host_.
class PadState : public InputTest {
protected:
    // The base SetUp runs first, so the window values and bindings set here are the ones a test
    // starts with.
    void SetUp() override {
        InputTest::SetUp();
        host_.window = kGame;
        host_.front = kGame;
        xbox_BindDefaults(0);
    }
    // The bindings are made again after the variable changes. Tests that call this set
    // host_.window and host_.front again before they read, and so do the tests that call set_env
    // directly and then depend on focus.
    void keyboard_on() {
        set_env("VAVODO_KEYBOARD", "1");
        xbox_BindDefaults(0);
    }
    // Player `port` holds device `device` in this state.
    host_pad_state& pad(uint32_t port, uint32_t device = 0) {
        // Port and device are separate numbers: pad(2, 1) gives the player on port 2 device 1. The
        // returned reference stays live, so a later change through it is seen by the next read
        // without another call.
        host_.pad_of[port] = device;
        return host_.pads[device];
    }
    xbox_pad_state read(uint32_t port, uint32_t expect = 0) {
        xbox_pad_state s;
        // The 0xCC fill makes a field that the call leaves unwritten show up as garbage instead of
        // passing as zero. When a failure is expected, the returned state is not meant to be used.
        memset(&s, 0xCC, sizeof s);
        EXPECT_EQ(xbox_InputGetState(port, &s), expect);
        return s;
    }
};

// --- mapping ---

TEST_F(PadState, DefaultBindingsMapTheHostPad) {
    host_pad_state& p = pad(0);
    p.buttons = HPAD_A | HPAD_LB | HPAD_START | HPAD_DPAD_LEFT | HPAD_RS_CLICK;
    p.lt = 100;
    p.rt = 7;
    p.packet = 1234;
    xbox_pad_state s = read(0);
    EXPECT_EQ(s.packet, 1234u);
    // A host button is only on or off, so an analog action bound to it gets the full 255, while
    // the triggers below keep their own values.
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(s.analog[XPAD_BLACK], 255);
    EXPECT_EQ(s.analog[XPAD_B], 0);
    EXPECT_EQ(s.analog[XPAD_LT], 100);
    EXPECT_EQ(s.analog[XPAD_RT], 7);
    // The whole mask is compared, so a stray bit from A or LB, which belong in the analog array,
    // would fail here too.
    EXPECT_EQ(s.buttons, XPAD_START | XPAD_DPAD_LEFT | XPAD_RS_CLICK);
    EXPECT_EQ(s.zero, 0);
    EXPECT_EQ(g_controller_connected[0], 1u);
    EXPECT_EQ(host_.rumbles[0], 1);
    EXPECT_EQ(host_.menu_calls, 1);
}

TEST_F(PadState, StartBoundToActionA) {
    xbox_BindAssignPad(ACT_A, 9);  // Start onto A: action start takes A's old A
    pad(0).buttons = HPAD_START;
    xbox_pad_state s = read(0);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(s.buttons & XPAD_START, 0);
}

TEST_F(PadState, TriggersDriveWhatIsBoundToThem) {
    // An analog action takes the trigger's value as it is, here 77, while a digital one is
    // switched on by a limit: 30 leaves Start off and 31 sets it.
    xbox_BindAssignPad(ACT_A, PADB_LT);
    xbox_BindAssignPad(ACT_START, PADB_RT);
    host_pad_state& p = pad(0);
    p.lt = 77;
    p.rt = 30;  // a digital action needs 31
    xbox_pad_state s = read(0);
    EXPECT_EQ(s.analog[XPAD_A], 77);
    EXPECT_EQ(s.buttons & XPAD_START, 0);
    p.rt = 31;
    EXPECT_EQ(read(0).buttons & XPAD_START, XPAD_START);
}

TEST_F(PadState, OtherPlayersUseTheirOwnRow) {
    // This call counts players from 1 while ports count from 0, so player 3 is read through port
    // 2.
    xbox_BindAssignPadP(3, ACT_A, 2);  // player 3: B onto A
    pad(2, 1).buttons = HPAD_B;
    xbox_pad_state s = read(2);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    // The assignment moved B off its old button, so holding B yields A alone.
    EXPECT_EQ(s.analog[XPAD_B], 0);
    EXPECT_EQ(host_.menu_calls, 0);  // the overlay reads player 1 only
}

// One row is an input position and the position expected from it; the tolerance absorbs rounding
// in the scaling.
struct deadzone_case {
    int choice;  // of the stick_deadzone row
    int16_t x, y;
    int16_t want_x, want_y;
    int tolerance;
};

TEST_F(PadState, DeadZone) {
    const int dz10 = 3276;
    // Beyond the dead zone the rest of the travel is stretched over the full range. Halfway is
    // 3276 + 29491 / 2 = 18021; taking off 3276 leaves 14745 of 29491, about half, and so about
    // 16383 of 32767.
    const int16_t halfway = static_cast<int16_t>(dz10 + (32767 - dz10) / 2);
    // The zone is round and the edge itself still reads as rest, as -3276 shows. A diagonal of
    // 30000, 30000 has a length of about 42426, which is cut to 32767, giving 32767 / 1.414 =
    // 23170 on each axis. Choice 0 lets 3000 through unchanged.
    const deadzone_case cases[] = {
        {2, 3000, 0, 0, 0, 0},
        {2, 32767, 0, 32767, 0, 0},
        {2, halfway, 0, 16383, 0, 2},
        {2, 0, -3276, 0, 0, 0},
        {2, 30000, 30000, 23170, 23170, 2},
        {2, -32768, 0, -32768, 0, 0},
        {2, 0, -32767, 0, -32767, 1},
        {2, -30000, -30000, -23171, -23171, 2},
        {0, 3000, 0, 3000, 0, 0},
        {6, 9830, 0, 0, 0, 0},
    };
    for (const deadzone_case& c : cases) {
        xbox_GfxSetIndex(GFX_STICK_DEADZONE, c.choice);
        host_pad_state& p = pad(0);
        // Both sticks get the same input, so each row checks the left and the right one against
        // the same expectation.
        p.lx = p.rx = c.x;
        p.ly = p.ry = c.y;
        xbox_pad_state s = read(0);
        EXPECT_NEAR(s.lx, c.want_x, c.tolerance) << c.choice << " " << c.x << "," << c.y;
        EXPECT_NEAR(s.ly, c.want_y, c.tolerance) << c.choice << " " << c.x << "," << c.y;
        EXPECT_NEAR(s.rx, c.want_x, c.tolerance) << c.choice << " " << c.x << "," << c.y;
        EXPECT_NEAR(s.ry, c.want_y, c.tolerance) << c.choice << " " << c.x << "," << c.y;
    }
}

TEST_F(PadState, TriggerThreshold) {
    const struct {
        int choice;
        // Unlike the sticks, a trigger is not rescaled: below the limit it reads 0, and from the
        // limit on it keeps its value. With choice 2, 50 gives 0 but 51 gives 51.
        uint8_t in, out;
    } cases[] = {{2, 50, 0}, {2, 52, 52}, {2, 51, 51}, {0, 1, 1}, {5, 127, 0}, {5, 128, 128}};
    for (const auto& c : cases) {
        xbox_GfxSetIndex(GFX_TRIGGER_THRESHOLD, c.choice);
        host_pad_state& p = pad(0);
        p.lt = p.rt = c.in;
        xbox_pad_state s = read(0);
        EXPECT_EQ(s.analog[XPAD_LT], c.out) << c.choice << " " << int(c.in);
        EXPECT_EQ(s.analog[XPAD_RT], c.out) << c.choice << " " << int(c.in);
    }
}

TEST_F(PadState, BadPortOrBufferChangesNothing) {
    // A pad with Start held is assigned, so that a refused call which still did some of its work
    // would leave a trace in the checks at the end.
    pad(0).buttons = HPAD_START;
    // Valid ports are 0 to 3, so 4 is the first one out of range; 0xFFFFFFFF would slip through a
    // signed comparison as -1.
    for (uint32_t port : {4u, 5u, 0xFFFFFFFFu}) {
        xbox_pad_state s{};
        EXPECT_EQ(xbox_InputGetState(port, &s), XPAD_NOT_CONNECTED);
        EXPECT_EQ(xbox_InputGetStateLocal(port, &s), XPAD_NOT_CONNECTED);
    }
    EXPECT_EQ(xbox_InputGetState(0, nullptr), XPAD_NOT_CONNECTED);
    EXPECT_EQ(xbox_InputGetStateLocal(0, nullptr), XPAD_NOT_CONNECTED);
    EXPECT_EQ(g_controller_connected[0], 0u);
    EXPECT_EQ(host_.menu_calls, 0);
    EXPECT_EQ(host_.rumbles[0], 0);
    EXPECT_EQ(xbox_InputLastDevice(), -1);
}

TEST_F(PadState, NoPadIsNotConnected) {
    read(0, XPAD_NOT_CONNECTED);
    EXPECT_EQ(g_controller_connected[0], 0u);
    EXPECT_EQ(host_.rumbles[0], 0);
    // A failed read of an assigned pad likewise.
    pad(0).buttons = HPAD_A;
    // The device stays assigned and only its read fails, so an assignment alone must not count as
    // connected.
    host_.read_result[0] = 1167;
    read(0, XPAD_NOT_CONNECTED);
    EXPECT_EQ(xbox_InputIsConnected(0), 0u);
    host_.read_result[0] = 0;
    read(0);
    EXPECT_EQ(xbox_InputIsConnected(0), 1u);
}

// --- merging with the keyboard ---

TEST_F(PadState, KeyboardPlayerWithoutAPadReadsTheKeyboard) {
    keyboard_on();
    host_.window = host_.front = kGame;
    xbox_input_two_players = 1;  // both players automatic
    pad(0).buttons = HPAD_A;
    // A held key is set in both the async and the record array; releasing it later clears both.
    host_.async[vk('W')] = host_.record[vk('W')] = 1;
    EXPECT_EQ(xbox_InputKeyboardPort(), 1u);
    xbox_pad_state s = read(1);
    EXPECT_EQ(s.ly, 32767);
    EXPECT_EQ(s.analog[XPAD_A], 0);  // player 1's pad is not his
    // The read succeeds, yet this flag stays 0: it tells of a pad, not of a player who can play.
    EXPECT_EQ(g_controller_connected[1], 0u);
    EXPECT_EQ(xbox_input_kb_lstick, 1u);
    // Only W is held, yet the trigger flag is set as well: without a pad on this port the keyboard
    // has the trigger. With a pad, as in KeyboardLeftTriggerFlag, the key has to be down.
    EXPECT_EQ(xbox_input_kb_lt, 1u);
    EXPECT_EQ(xbox_InputLastDevice(), 1);
    EXPECT_EQ(xbox_InputPlayerHasDevice(1), 1u);
    // Player 1 reads his pad and nothing of the keyboard.
    s = read(0);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(s.ly, 0);
}

TEST_F(PadState, WithoutTheKeyboardSwitchNoKeyboardPlayerReads) {
    xbox_input_two_players = 1;
    pad(0);
    host_.async[vk('W')] = host_.record[vk('W')] = 1;
    // W is held but the keyboard was never switched on, so port 1 has no source at all and port 0
    // must not pick the key up either.
    read(1, XPAD_NOT_CONNECTED);
    EXPECT_EQ(read(0).ly, 0);
}

TEST_F(PadState, KeysAndPadMerge) {
    keyboard_on();
    host_.window = host_.front = kGame;
    host_pad_state& p = pad(0);
    p.buttons = HPAD_B;
    p.packet = 5;
    host_.async[vk('K')] = host_.record[vk('K')] = 1;  // A
    host_.async[13] = host_.record[13] = 1;            // Enter: Start
    xbox_pad_state s = read(0);
    // The two sources add up: K supplies A, the pad supplies B, and Enter supplies Start.
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(s.analog[XPAD_B], 255);
    EXPECT_EQ(s.buttons, XPAD_START);
    EXPECT_NE(s.packet, 5u);  // the keyboard's packet number, new at every read
    EXPECT_NE(read(0).packet, s.packet);
}

TEST_F(PadState, AHeldPadStickWinsOverTheMovementKeys) {
    keyboard_on();
    host_.window = host_.front = kGame;
    xbox_GfxSetIndex(GFX_STICK_DEADZONE, 0);  // 9000 as the merge sees it
    host_pad_state& p = pad(0);
    p.lx = 9000;
    host_.async[vk('W')] = host_.record[vk('W')] = 1;
    host_.async[104] = host_.record[104] = 1;  // Num 8: right stick up
    xbox_pad_state s = read(0);
    EXPECT_EQ(s.lx, 9000);
    // A stick is taken as a whole from one source. W is held, but as the pad's x axis is in use
    // the keys do not fill its idle y axis.
    EXPECT_EQ(s.ly, 0);
    EXPECT_EQ(xbox_input_kb_lstick, 0u);
    EXPECT_EQ(s.ry, 32767);  // the right stick rests: the keys drive it
    // A resting pad stick gives way.
    p.lx = 7849;
    s = read(0);
    // Once the keys take over, the pad's remaining 7849 is dropped and not mixed in, although the
    // dead zone setting would let it through.
    EXPECT_EQ(s.lx, 0);
    EXPECT_EQ(s.ly, 32767);
    EXPECT_EQ(xbox_input_kb_lstick, 1u);
    // The right stick at 8690 is held.
    p.lx = 0;
    p.rx = 8690;
    EXPECT_EQ(read(0).rx, 8690);
}

TEST_F(PadState, KeyboardLeftTriggerFlag) {
    keyboard_on();
    host_.window = host_.front = kGame;
    host_pad_state& p = pad(0);
    host_.async[vk('F')] = host_.record[vk('F')] = 1;  // left trigger key
    // The flag needs both conditions: the key is down and the pad's own trigger is not pulled. The
    // next steps break first one and then the other.
    read(0);
    EXPECT_EQ(xbox_input_kb_lt, 1u);
    p.lt = 31;  // the pad's own trigger is pulled
    read(0);
    EXPECT_EQ(xbox_input_kb_lt, 0u);
    p.lt = 0;
    host_.async[vk('F')] = host_.record[vk('F')] = 0;
    read(0);
    EXPECT_EQ(xbox_input_kb_lt, 0u);
}

TEST_F(PadState, LastDeviceFollowsUse) {
    keyboard_on();
    host_.window = host_.front = kGame;
    // Before any input was used, the answer depends on whether a pad is assigned, so it changes
    // with pad(0) alone, without a read.
    EXPECT_EQ(xbox_InputLastWasKeyboard(), 1);  // nothing used, no pad
    host_pad_state& p = pad(0);
    EXPECT_EQ(xbox_InputLastWasKeyboard(), 0);  // nothing used, a pad
    read(0);
    EXPECT_EQ(xbox_InputLastDevice(), -1);  // nothing pressed yet
    p.buttons = HPAD_A;
    read(0);
    EXPECT_EQ(xbox_InputLastDevice(), 0);
    host_.async[vk('K')] = host_.record[vk('K')] = 1;
    read(0);
    // A is still held on the pad at this read, so when both are in use the keyboard counts as the
    // last device.
    EXPECT_EQ(xbox_InputLastDevice(), 1);
    EXPECT_EQ(xbox_InputLastWasKeyboard(), 1);
    // The key has to be released before the stick is tried, since a held key would win again.
    host_.async[vk('K')] = host_.record[vk('K')] = 0;
    p.buttons = 0;
    p.lx = 20000;  // a stick pushed far counts as pad use
    read(0);
    EXPECT_EQ(xbox_InputLastDevice(), 0);
    EXPECT_EQ(xbox_InputLastPadPort(), 0u);
    // Another player's pad.
    xbox_input_two_players = 1;
    xbox_input_dev_choice[0] = 0;  // player 1 on the keyboard
    pad(1, 3).buttons = HPAD_Y;
    host_.async[vk('K')] = host_.record[vk('K')] = 1;
    read(0);
    EXPECT_EQ(xbox_InputLastDevice(), 1);
    read(1);
    EXPECT_EQ(xbox_InputLastDevice(), 0);
    // This is the port of the player, 1, and not the number of his device, 3.
    EXPECT_EQ(xbox_InputLastPadPort(), 1u);
}

TEST_F(PadState, KeyboardPlayer) {
    // A choice of 0 is the keyboard and -1 is automatic. A choice counts only for a player who
    // takes part: the same choice by player 3 gives port 0 with two players and port 2 with three.
    struct {
        uint32_t two, players;
        int32_t choice[4];
        uint32_t pad0, pad1;
        uint32_t want;
    } const cases[] = {
        {0, 2, {-1, 0, -1, -1}, 0, PAD_NONE, 0},  // one player: always player 1
        {1, 2, {0, -1, -1, -1}, 0, PAD_NONE, 0},  // player 1 chose the keyboard
        {1, 2, {-1, 0, -1, -1}, 0, 1, 1},         // player 2 chose it
        {1, 2, {-1, -1, 0, -1}, 0, 1, 0},         // player 3 is not playing
        {1, 3, {-1, -1, 0, -1}, 0, 1, 2},
        {1, 3, {-1, -1, -1, 0}, 0, 1, 0},
        {1, 4, {-1, -1, -1, 0}, 0, 1, 3},
        {1, 2, {-1, -1, -1, -1}, 0, PAD_NONE, 1},  // nobody chose: the one without a pad
        {1, 2, {-1, -1, -1, -1}, 0, 1, 0},
        {1, 2, {-1, -1, -1, -1}, PAD_NONE, PAD_NONE, 0},
    };
    for (const auto& c : cases) {
        xbox_input_two_players = c.two;
        xbox_input_players = c.players;
        for (int k = 0; k < 4; k++) xbox_input_dev_choice[k] = c.choice[k];
        host_.pad_of[0] = c.pad0;
        host_.pad_of[1] = c.pad1;
        EXPECT_EQ(xbox_InputKeyboardPort(), c.want)
            << c.two << " " << c.players << " " << c.choice[0] << c.choice[1] << c.choice[2] << c.choice[3];
    }
    xbox_input_dev_choice[1] = 0;
    // With a netplay hook in place the answer is port 0 although player 2 has just chosen the
    // keyboard; the hook counts by being set, even though it answers -1.
    xbox_pad_net = [](uint32_t, xbox_pad_state*) { return -1; };
    EXPECT_EQ(xbox_InputKeyboardPort(), 0u);
}

// --- hooks ---

std::vector<std::string> s_calls;
// Copies of what each hook was given, taken at the time of the call, so a test can tell the state
// before the filter from the state after it.
xbox_pad_state s_seen_by_filter, s_seen_by_observer;
// The answer of the netplay hook: above 0 it has supplied the state itself, 0 means not connected,
// and -1 leaves the read to the local devices.
int s_net_answer;

// The hooks capture nothing and record into the variables above. The call list is cleared here but
// s_net_answer is not, so each test sets it after this call.
void install_hooks() {
    s_calls.clear();
    xbox_pad_net = [](uint32_t, xbox_pad_state* s) {
        // A call without a state is recorded under another name, so it cannot pass for a read, and
        // nothing is written through the null pointer.
        s_calls.push_back(s ? "net" : "net?");
        if (s && s_net_answer > 0) {
            memset(s, 0, sizeof *s);
            s->buttons = XPAD_BACK;
            s->packet = 77;
        }
        return s_net_answer;
    };
    xbox_pad_filter = [](uint32_t, xbox_pad_state* s) {
        s_calls.push_back("filter");
        s_seen_by_filter = *s;
        // Setting every button bit makes it plain whether the filter's change reaches the observer
        // and the caller.
        s->buttons = 0xFFFF;
    };
    xbox_pad_observer = [](uint32_t, xbox_pad_state* s) {
        s_calls.push_back("observer");
        s_seen_by_observer = *s;
    };
}

TEST_F(PadState, NetplayStateIsFilteredOnACopy) {
    install_hooks();
    s_net_answer = 1;
    // The local pad holds A, so a state with Back alone shows that the netplay state replaced it
    // and was not merged with it.
    pad(0).buttons = HPAD_A;
    xbox_pad_state s = read(0);
    EXPECT_EQ(s.buttons, XPAD_BACK);  // the filter's change did not come back
    EXPECT_EQ(s.packet, 77u);
    EXPECT_EQ(s_seen_by_filter.buttons, XPAD_BACK);
    // The observer gets the netplay state as well, without the bits the filter set on its copy.
    EXPECT_EQ(s_seen_by_observer.buttons, XPAD_BACK);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"net", "filter", "observer"}));
    // Neither rumble nor the menu overlay is served on the netplay path; a local read of port 0
    // serves both.
    EXPECT_EQ(host_.rumbles[0], 0);
    EXPECT_EQ(host_.menu_calls, 0);
}

TEST_F(PadState, NetplayNotConnectedSkipsTheHooks) {
    install_hooks();
    s_net_answer = 0;
    read(0, XPAD_NOT_CONNECTED);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"net"}));
    EXPECT_EQ(xbox_InputIsConnected(0), 0u);
    uint8_t caps[26];
    EXPECT_EQ(xbox_InputGetCapabilities(0, caps), XPAD_NOT_CONNECTED);
    EXPECT_EQ(xbox_InputPlayerHasDevice(0), 0u);
    s_net_answer = 3;
    EXPECT_EQ(xbox_InputIsConnected(0), 1u);
    // The hook's answer comes through as it is here, while xbox_InputIsConnected turns the same 3
    // into 1.
    EXPECT_EQ(xbox_InputPlayerHasDevice(0), 3u);
    EXPECT_EQ(xbox_InputGetCapabilities(0, caps), 0u);
}

TEST_F(PadState, LocalStateIsFilteredInPlace) {
    install_hooks();
    s_net_answer = -1;
    pad(0).buttons = HPAD_A;
    xbox_pad_state s = read(0);
    EXPECT_EQ(s.buttons, 0xFFFF);
    // The filter runs after the mapping, since it already sees the pad's A as an analog 255, and
    // the observer runs after the filter.
    EXPECT_EQ(s_seen_by_filter.analog[XPAD_A], 255);
    EXPECT_EQ(s_seen_by_observer.buttons, 0xFFFF);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"net", "filter", "observer"}));
    EXPECT_EQ(host_.rumbles[0], 1);
    // A failed local read reaches no hook.
    s_calls.clear();
    host_.pad_of[0] = PAD_NONE;
    read(0, XPAD_NOT_CONNECTED);
    // Netplay is asked before the local devices are read, so its call is recorded even though the
    // read then fails.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"net"}));
}

TEST_F(PadState, Capabilities) {
    uint8_t caps[26];
    memset(caps, 0xAA, sizeof caps);
    EXPECT_EQ(xbox_InputGetCapabilities(0, caps), XPAD_NOT_CONNECTED);
    // The 0xAA fill shows that a refused call leaves the buffer alone; after a successful one all
    // 26 bytes must have been written, the zero ones included.
    EXPECT_EQ(caps[0], 0xAA);
    pad(0);
    EXPECT_EQ(xbox_InputGetCapabilities(0, caps), 0u);
    EXPECT_EQ(caps[0], 1);
    EXPECT_EQ(caps[1], 1);
    for (int k = 2; k < 26; k++) EXPECT_EQ(caps[k], 0) << k;
    EXPECT_EQ(xbox_InputGetCapabilities(4, caps), XPAD_NOT_CONNECTED);
    EXPECT_EQ(xbox_InputGetCapabilities(0, nullptr), XPAD_NOT_CONNECTED);
}

// --- background ---

TEST_F(PadState, InTheBackgroundThePlayerPressesNothing) {
    pad(0).buttons = HPAD_A;
    host_.front = kOther;
    EXPECT_EQ(xbox_InputGameInFront(), 0u);
    // The read still succeeds and the pad still counts as connected, but the state is neutral. Two
    // reads are needed to show that the packet number keeps changing while its 0x40000000 bit
    // stays set.
    xbox_pad_state a = read(0), b = read(0);
    EXPECT_EQ(a.analog[XPAD_A], 0);
    EXPECT_EQ(a.buttons, 0);
    EXPECT_EQ(a.packet & 0x40000000u, 0x40000000u);
    EXPECT_EQ(b.packet & 0x40000000u, 0x40000000u);
    EXPECT_NE(a.packet, b.packet);
    EXPECT_EQ(g_controller_connected[0], 1u);
    EXPECT_TRUE(host_.mute_calls.empty());  // neither pause nor mute is on
    EXPECT_EQ(host_.sleeps, 0);
}

TEST_F(PadState, BlockedIsNeutralToo) {
    pad(0).buttons = HPAD_A;
    // The game is in front here, so the flag alone has to be enough for the neutral state.
    xbox_pad_blocked = 1;
    xbox_pad_state s = read(0);
    EXPECT_EQ(s.analog[XPAD_A], 0);
    EXPECT_EQ(s.packet & 0x40000000u, 0x40000000u);
}

TEST_F(PadState, WhatCountsAsInFront) {
    host_.front = kOther;
    EXPECT_EQ(xbox_InputGameInFront(), 0u);
    host_.window = 0;  // no window yet
    EXPECT_EQ(xbox_InputGameInFront(), 1u);
    host_.window = kGame;
    set_env("VAVODO_BACKGROUND_INPUT", "0");
    host_.window = kGame;
    host_.front = kOther;
    EXPECT_EQ(xbox_InputGameInFront(), 0u);
    set_env("VAVODO_BACKGROUND_INPUT", "yes");
    host_.window = kGame;
    host_.front = kOther;
    EXPECT_EQ(xbox_InputGameInFront(), 1u);
    // The variable is cleared first, so that the next result is owed to the script setting alone.
    set_env("VAVODO_BACKGROUND_INPUT", nullptr);
    set_env("VAVODO_PAD_SCRIPT", "none.txt");
    host_.window = kGame;
    host_.front = kOther;
    EXPECT_EQ(xbox_InputGameInFront(), 1u);
}

TEST_F(PadState, PauseWaitsForTheWindowAndMutesMeanwhile) {
    xbox_GfxSetIndex(GFX_PAUSE_UNFOCUSED, 1);
    pad(0).buttons = HPAD_A;
    host_.front = kOther;
    // The read blocks until the window is back, so the hook has to end the wait from inside: at
    // the fifth sleep it brings the game to the front.
    host_.on_sleep = [](fake_host& h) {
        EXPECT_EQ(h.mute_calls, std::vector<int>{1});  // muted while it waits
        if (h.sleeps == 5) h.front = h.window;
    };
    xbox_pad_state s = read(0);
    EXPECT_EQ(host_.sleeps, 5);
    EXPECT_EQ(host_.mute_calls, (std::vector<int>{1, 0}));
    // The same read that waited returns the real pad state, not the neutral one of the background.
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(log_.count("  [INPUT] paused: the window is in the background\n"), 1u);
    EXPECT_EQ(log_.count("  [INPUT] back in front: the game goes on\n"), 1u);
}

TEST_F(PadState, PauseWithMuteStaysMutedUntilInFront) {
    xbox_GfxSetIndex(GFX_PAUSE_UNFOCUSED, 1);
    xbox_GfxSetIndex(GFX_MUTE_UNFOCUSED, 1);
    pad(0);
    host_.front = kOther;
    host_.on_sleep = [](fake_host& h) {
        if (h.sleeps == 2) h.front = h.window;
    };
    read(0);
    // The pause has ended, but as the mute setting is on too, the sound returns only with the next
    // read. With the pause setting alone, one read gives both calls.
    EXPECT_EQ(host_.mute_calls, std::vector<int>{1});
    read(0);  // in front now
    EXPECT_EQ(host_.mute_calls, (std::vector<int>{1, 0}));
}

TEST_F(PadState, MuteAloneDoesNotWait) {
    xbox_GfxSetIndex(GFX_MUTE_UNFOCUSED, 1);
    pad(0);
    host_.front = kOther;
    read(0);
    // The second read in the background must not mute again: the call belongs to the change, not
    // to every read.
    read(0);
    EXPECT_EQ(host_.sleeps, 0);
    EXPECT_EQ(host_.mute_calls, std::vector<int>{1});
    // Switching the setting off while behind unmutes.
    xbox_GfxSetIndex(GFX_MUTE_UNFOCUSED, 0);
    read(0);
    EXPECT_EQ(host_.mute_calls, (std::vector<int>{1, 0}));
    // Other ports leave the background rules alone.
    xbox_GfxSetIndex(GFX_MUTE_UNFOCUSED, 1);
    pad(1, 1);
    read(1);
    EXPECT_EQ(host_.mute_calls, (std::vector<int>{1, 0}));
}

TEST_F(PadState, AMuteThatIsNotOursIsLeftAlone) {
    pad(0);
    read(0);  // in front, nothing muted by us
    EXPECT_TRUE(host_.mute_calls.empty());
}

TEST_F(PadState, PauseEndsWhenTheSettingGoesOffOrTheWindowCloses) {
    xbox_GfxSetIndex(GFX_PAUSE_UNFOCUSED, 1);
    pad(0);
    host_.front = kOther;
    host_.on_sleep = [](fake_host& h) {
        // The wait checks the setting again while it runs; switching it off ends the wait and
        // lifts the mute, though the window is still behind.
        if (h.sleeps == 3) xbox_GfxSetIndex(GFX_PAUSE_UNFOCUSED, 0);
    };
    read(0);
    EXPECT_EQ(host_.sleeps, 3);
    EXPECT_EQ(host_.mute_calls, (std::vector<int>{1, 0}));
    xbox_GfxSetIndex(GFX_PAUSE_UNFOCUSED, 1);
    host_.on_sleep = [](fake_host& h) {
        // The sleep count runs on from 3, so 4 means that this second pause ended after a single
        // sleep: without a window the game counts as in front.
        if (h.sleeps == 4) h.window = 0;
    };
    read(0);
    EXPECT_EQ(host_.sleeps, 4);
}

TEST_F(PadState, PauseEndsWhenAScriptIsSwitchedOn) {
    xbox_GfxSetIndex(GFX_PAUSE_UNFOCUSED, 1);
    pad(0);
    host_.front = kOther;
    host_.on_sleep = [](fake_host& h) {
        // The script is named in the middle of the wait, while the window stays behind, so the
        // wait has to look for it again as it goes on.
        if (h.sleeps == 2) mk_setenv("VAVODO_PAD_SCRIPT", "later.txt");
    };
    read(0);
    EXPECT_EQ(host_.sleeps, 2);
}

TEST_F(PadState, NetplayIsNeverPaused) {
    xbox_GfxSetIndex(GFX_PAUSE_UNFOCUSED, 1);
    xbox_pad_net = [](uint32_t, xbox_pad_state*) { return -1; };
    pad(0);
    host_.front = kOther;
    read(0);
    EXPECT_EQ(host_.sleeps, 0);
    // The pause setting still mutes in netplay although the mute setting is off; only the waiting
    // is left out.
    EXPECT_EQ(host_.mute_calls, std::vector<int>{1});
}

// --- the Start diagnostic, raw scripts, the small queries ---

TEST_F(PadState, ANewStartPressIsLogged) {
    host_pad_state& p = pad(0);
    p.buttons = HPAD_START;
    read(0);
    read(0);  // still held: no new press
    EXPECT_EQ(log_.count("  [INPUT] controller Start pressed: sent to the game (buttons to the game 0010, window in "
                         "front 1, bound to Start)\n"),
              1u);
    // A read with the button up is needed in between, or the next Start would count as still held
    // and not be logged.
    p.buttons = 0;
    read(0);
    xbox_BindAssignPad(ACT_START, 2);  // Start no longer reaches the game
    p.buttons = HPAD_START;
    read(0);
    // The assignment swaps the two buttons, so Start now triggers B. B is an analog action, which
    // leaves the button mask at 0000.
    EXPECT_EQ(log_.count("NOT sent to the game (buttons to the game 0000, window in front 1, bound to B)"), 1u);
}

TEST_F(PadState, RawScriptDrivesPlayerOneWithoutAPad) {
    vavodo_test::TempDir dir{"rawscript"};
    std::filesystem::path script = dir.path() / "s.txt";
    // The script is a list of pairs, a time and an input. The times count from the clock at the
    // first read, so with a start at 1000 the X at 500 is down at 1500.
    std::ofstream(script, std::ios::binary) << "0 A 0 LSU 0 UP 500 X\n";
    set_env("VAVODO_PAD_SCRIPT", script.string().c_str());
    mk_setenv("VAVODO_PAD_SCRIPT_RAW", "1");
    host_.window = kGame;
    host_.front = kOther;  // a script keeps the game in front
    xbox_BindDefaults(0);
    xbox_GfxSetIndex(GFX_STICK_DEADZONE, 0);
    tick() = 1000;
    xbox_pad_state s = read(0);
    EXPECT_EQ(g_controller_connected[0], 1u);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(s.ly, 32767);
    EXPECT_EQ(s.buttons, XPAD_DPAD_UP);
    EXPECT_EQ(s.packet, 1u);
    tick() = 1100;
    EXPECT_EQ(read(0).packet, 1u);  // unchanged content, same packet
    tick() = 1400;
    // By 1400 the inputs of time 0 have been released. That changes the content, so the packet
    // number goes from 1 to 2.
    s = read(0);
    EXPECT_EQ(s.packet, 2u);
    EXPECT_EQ(s.analog[XPAD_A], 0);
    tick() = 1500;
    EXPECT_EQ(read(0).analog[XPAD_X], 255);
    // Other players are not scripted.
    read(1, XPAD_NOT_CONNECTED);
}

TEST_F(PadState, Init) {
    // The flag is set by hand on a port without a pad, so that only the init call can have cleared
    // it.
    g_controller_connected[2] = 1;
    xbox_InputInit();
    EXPECT_EQ(g_controller_connected[2], 0u);
}

}  // namespace
