// The chat line on one peer with a fake port and scripted keys: where it is
// available, the keys by edge, the characters table, the 60-character limit,
// Enter, Escape and the banner, the pad block, the ids of lines sent in one
// millisecond and MK_NET_CHATTEST. Sends are captured at the transport.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lockstep_fixture.h"
#include "mods/net/chat_line.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the chat line of one peer frame by frame. frame() sets the held keys in the fake port and
// runs net_chat_frame(), which compares them with the frame before, edits or closes the line in
// the net state, and shows it through the port's banner. A sent line leaves by the transport,
// where capture() copies each datagram into sent(); id_of() and text_of() read it back. SetUp
// leaves the peer a joiner in play, and tests overwrite single fields from there. The clock stands
// still unless advance() moves it, so deadlines are compared exactly.
constexpr uint32_t kSlash = 0xBF, kNumpadSlash = 0x6F, kEnter = 0x0D, kEscape = 0x1B, kBackspace = 0x08;
constexpr uint32_t kShift = 0x10, kLeftShift = 0xA0, kRightShift = 0xA1;

// The list outlives a test, so SetUp empties it before each one; counts such as sent().size()
// depend on that.
std::vector<std::vector<uint8_t>>& sent() {
    static std::vector<std::vector<uint8_t>> s;  // not per player
    return s;
}
int capture(plat_udp, const void* bytes, int length, const plat_udp_addr&) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    // The bytes are copied because the sender's buffer is only sure to live through the call, and
    // returning the full length reports a complete send.
    sent().emplace_back(b, b + length);
    return length;
}
// The id is four bytes from 14 on, lowest first. Around it, byte 5 holds the kind, 12 the sender's
// slot and 13 the text length, and the text begins at 18.
uint32_t id_of(const std::vector<uint8_t>& d) {
    return static_cast<uint32_t>(d[14]) | static_cast<uint32_t>(d[15]) << 8 | static_cast<uint32_t>(d[16]) << 16 |
           static_cast<uint32_t>(d[17]) << 24;
}
std::string text_of(const std::vector<uint8_t>& d) {
    return std::string(reinterpret_cast<const char*>(d.data() + 18), d[13]);
}

class ChatLine : public OwnPeerTest {
protected:

    void SetUp() override {
        OwnPeerTest::SetUp();
        sent().clear();
        n_->s_sock = 77;  // sends go to the capture only
        n_->transport.send = capture;
        n_->transport.recv = [](plat_udp, void*, int, plat_udp_addr*) { return -1; };  // nothing comes in
        in_play(1);
    }
    void TearDown() override {
        n_->s_sock = kPlatUdpClosed;
        LockstepTest::TearDown();
    }
    // A joiner (me 1) or the host in play, the host's slot and one joiner's present.
    void in_play(int me) {
        net_state& n = *n_;
        // Role 1 is the host, in slot 0, and role 2 a joiner. SetUp calls this for slot 1, and a
        // test may call it again to switch sides.
        n.s_role = me == 0 ? 1 : 2;
        n.s_me = me;
        n.s_np = 2;
        n.s_welcomed = 1;
        n.s_active = 1;
        net_present_set(n, 0, 1);
        net_present_set(n, 1, 1);
    }
    // One frame with exactly `held` down.
    void frame(std::initializer_list<uint32_t> held = {}) {
        // Keys not named are let go, so a key counts as pressed only if the frame before lacked
        // it. Two equal calls in a row make one press and then a hold.
        std::memset(game_.keys, 0, sizeof(game_.keys));
        for (uint32_t k : held) game_.keys[k] = 1;
        net_chat_frame();
    }
    // A key pressed and let go (with a shift key held when `shift` is not 0).
    void tap(uint32_t vk, uint32_t shift = 0) {
        if (shift) {
            // Shift stays down while the key is let go, so the key is never seen without it. The
            // empty frame afterwards lets the same key count as a new press next time.
            frame({shift, vk});
            frame({shift});
        } else {
            frame({vk});
        }
        frame();
    }
    void type(const std::string& text) {
        // Letter keys carry the code of the capital: 'h' (0x68) must become 'H' (0x48), as 0x68
        // itself is a numpad digit. No shift is held, so only small letters, digits and spaces
        // come out as written.
        for (char c : text) tap(static_cast<uint32_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    std::string last_banner() const { return game_.banners.empty() ? std::string() : game_.banners.back(); }
    static void chat_test(const char* line) {
        mk_setenv("MK_NET_CHATTEST", line);
        mk_env_reset_for_tests();
        chat_line_switches_reset_for_tests();
    }
};

// ---- availability -----------------------------------------------------------------

struct WhereCase {
    const char* name;
    int me;
    uint8_t lobby;
    int options_up;
    uint8_t welcomed;
    int joiner_present;
    uint32_t screen, loaded;
    uint8_t active;
    bool opens;
    uint32_t play_frames = 0;  // application frames ended in play
};

class ChatLineWhere : public ChatLine, public testing::WithParamInterface<WhereCase> {};

TEST_P(ChatLineWhere, OpensWhereItIsAvailable) {
    const WhereCase& c = GetParam();
    // in_play() goes first because it sets the presence, welcome and active fields that the row
    // then overrides.
    in_play(c.me);
    n_->s_lobby = c.lobby;
    n_->s_active = c.active;
    n_->s_welcomed = c.welcomed;
    net_present_set(*n_, 1, c.joiner_present);
    game_.options_up = c.options_up;
    game_.screen = c.screen;
    game_.loaded = c.loaded;
    game_.play_frames = c.play_frames;
    tap(kSlash);
    EXPECT_EQ(n_->s_chat_open, c.opens ? 1 : 0);
    EXPECT_EQ(game_.pad_blocked, c.opens ? 1 : 0);
}

// Values follow the struct's order. In the lobby the options page must be up, and then a host
// needs a joiner present while a joiner needs its welcome. In play, screen 6 opens when stepping
// or after an ended play frame; screen 8 opens with the loaded word set, and an ended frame alone
// does not help there. Screen 7 refuses even when loaded and stepping.
const WhereCase kWhereCases[] = {
    {"LobbyHostWithAJoiner", 0, 1, 1, 0, 1, 3, 0, 0, true},
    {"LobbyHostAlone", 0, 1, 1, 0, 0, 3, 0, 0, false},
    {"LobbyWithoutTheOptionsPage", 0, 1, 0, 0, 1, 3, 0, 0, false},
    {"LobbyJoinerWelcomed", 1, 1, 1, 1, 1, 3, 0, 0, true},
    {"LobbyJoinerNotWelcomed", 1, 1, 1, 0, 1, 3, 0, 0, false},
    {"PlayStepping", 1, 0, 0, 1, 1, 6, 0, 1, true},
    {"PlayScreenEightLoaded", 1, 0, 0, 1, 1, 8, 1, 0, true},
    {"PlayNotLoadedNotStepping", 0, 0, 0, 1, 1, 6, 0, 0, false},
    {"PlayWordClearAPlayFrameEnded", 0, 0, 0, 1, 1, 6, 0, 0, true, 1},
    {"ScreenEightWordClearAPlayFrameEnded", 0, 0, 0, 1, 1, 8, 0, 0, false, 1},
    {"OtherScreen", 0, 0, 1, 1, 1, 7, 1, 1, false},
};
INSTANTIATE_TEST_SUITE_P(Table, ChatLineWhere, testing::ValuesIn(kWhereCases),
                         [](const testing::TestParamInfo<WhereCase>& i) { return std::string(i.param.name); });

TEST_F(ChatLine, LeavingWhereItIsAvailableClosesTheLineAndForgetsTheKeys) {
    tap(kSlash);
    ASSERT_EQ(n_->s_chat_open, 1);
    frame({'A'});
    game_.screen = 7;
    frame({'A'});
    EXPECT_EQ(n_->s_chat_open, 0);
    EXPECT_EQ(game_.pad_blocked, 0);
    // A banner is recorded as title, bar, body, so a lone bar is an empty one: the line has been
    // wiped from the screen.
    EXPECT_EQ(last_banner(), "|");
    for (uint8_t k : n_->s_chat_was) ASSERT_EQ(k, 0);
    game_.screen = 6;
    frame({kSlash});
    EXPECT_EQ(n_->s_chat_open, 1) << "a key held meanwhile counts as pressed";
}

// ---- the keys -----------------------------------------------------------------------

struct CharCase {
    uint32_t vk;
    bool shift;
    char c;  // 0: ignored
};

// The codes next to the accepted ranges matter: 0x3A follows '9', 0x40 precedes 'A' and 0x5B
// follows 'Z', and none may type. The slash key without shift gives 0, as it closes the line
// instead.
TEST(ChatLineChars, TheTable) {
    std::vector<CharCase> cases = {
        {'A', false, 'a'}, {'A', true, 'A'}, {'Z', false, 'z'}, {'Z', true, 'Z'}, {'M', true, 'M'},
        {0x60, false, '0'}, {0x69, false, '9'}, {0x65, true, '5'}, {0x20, false, ' '}, {0x20, true, ' '},
        {0xBA, false, ';'}, {0xBA, true, ':'}, {0xBB, false, '='}, {0xBB, true, '+'}, {0xBC, false, ','},
        {0xBC, true, '<'}, {0xBD, false, '-'}, {0xBD, true, '_'}, {0xBE, false, '.'}, {0xBE, true, '>'},
        {0xDE, false, '\''}, {0xDE, true, '"'}, {0xBF, true, '?'}, {0xBF, false, 0},
        // Ignored keys: F1, an arrow, the grave accent, numpad * and ., the brackets, shift itself.
        {0x70, false, 0}, {0x25, false, 0}, {0xC0, false, 0}, {0x6A, false, 0}, {0x6E, false, 0},
        {0xDB, false, 0}, {0xDD, true, 0}, {0x10, false, 0}, {0xA0, true, 0}, {0x6F, false, 0},
        {0x5B, false, 0}, {0x40, false, 0}, {0x3A, false, 0}, {0x5A + 1, false, 0}, {0xFF, false, 0},
    };
    // Indexed by digit on a US layout: shift with 0 gives ')', with 1 '!', with 9 '('.
    const char shifted[] = ")!@#$%^&*(";
    for (uint32_t d = 0; d < 10; d++) {
        cases.push_back({'0' + d, false, static_cast<char>('0' + d)});
        cases.push_back({'0' + d, true, shifted[d]});
    }
    for (const CharCase& c : cases)
        EXPECT_EQ(chat_key_char(c.vk, c.shift), c.c) << std::hex << c.vk << " shift " << c.shift;
}

TEST_F(ChatLine, TypingTakesKeysByEdgeWithEitherShift) {
    tap(kSlash);
    frame({'H'});
    frame({'H'});  // held: once
    frame();
    tap('I', kLeftShift);
    tap('1', kRightShift);
    tap('2', kShift);
    tap(0xBF, kLeftShift);
    tap(0x63);
    tap(0x70);  // F1 types nothing
    EXPECT_STREQ(n_->s_chat_in, "hI!@?3");
    EXPECT_EQ(n_->s_chat_len, 6);
    EXPECT_EQ(last_banner(), "CHAT -- Enter: send, /: close|Say: hI!@?3_");
    tap(kBackspace);
    EXPECT_STREQ(n_->s_chat_in, "hI!@?");
}

// A frame asks the shift keys and keys 8 to 255 in one scan: the window in
// front is asked once a frame, not once a key.
TEST_F(ChatLine, AFrameAsksEveryKeyInOneScan) {
    for (int frames = 1; frames <= 3; frames++) {
        frame({'H'});
        EXPECT_EQ(game_.front_asks, frames);
    }
}

TEST_F(ChatLine, TheSixtiethCharacterIsTakenAndTheSixtyFirstIsNot) {
    tap(kSlash);
    type(std::string(59, 'x'));
    EXPECT_EQ(n_->s_chat_len, 59);
    // Y arrives as the 60th character and, without shift, as 'y'; Z is then dropped without
    // closing the line or touching the text.
    tap('Y');
    EXPECT_EQ(n_->s_chat_len, 60);
    tap('Z');
    EXPECT_EQ(n_->s_chat_len, 60);
    EXPECT_EQ(std::string(n_->s_chat_in), std::string(59, 'x') + "y");
    tap(kEnter);
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(text_of(sent().back()), std::string(59, 'x') + "y");
}

TEST_F(ChatLine, EnterSendsTheLineToTheHostAndCloses) {
    LogLines log;
    // The last id is far above the clock, so the new one cannot be taken from the time and must be
    // the last plus one: 0xFFFFFF01, the same in all three copies.
    n_->s_chat_last[1] = 0xFFFFFF00u;  // ids only go up
    tap(kSlash);
    EXPECT_EQ(game_.pad_blocked, 1);
    type("hi all");
    tap(kEnter);
    EXPECT_EQ(n_->s_chat_open, 0);
    EXPECT_EQ(game_.pad_blocked, 0);
    EXPECT_STREQ(n_->s_chat_log[0], "P2: hi all");
    EXPECT_TRUE(log.has("[CHAT] P2: hi all\n"));
    EXPECT_EQ(n_->s_chat_until, static_cast<uint32_t>(mk_tick_ms()) + 7000u);
    ASSERT_EQ(sent().size(), 3u) << "three times to the host";
    for (const auto& d : sent()) {
        EXPECT_EQ(d[5], static_cast<uint8_t>(net_kind::CHAT));
        EXPECT_EQ(d[12], 1);
        EXPECT_EQ(text_of(d), "hi all");
        EXPECT_EQ(id_of(d), 0xFFFFFF01u);
    }
    EXPECT_EQ(last_banner(), "P2: hi all|") << "the newest lines stay on the banner";
}

TEST_F(ChatLine, TheHostsLineGoesToTheJoiners) {
    in_play(0);
    tap(kNumpadSlash);
    type("go");
    tap(kEnter);
    ASSERT_EQ(sent().size(), 3u) << "three passes to the one joiner";
    EXPECT_EQ(sent()[0][12], 0);
    EXPECT_STREQ(n_->s_chat_log[0], "P1: go");
}

TEST_F(ChatLine, EnterOnAnEmptyLineOnlyCloses) {
    tap(kSlash);
    tap(kEnter);
    EXPECT_EQ(n_->s_chat_open, 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(n_->s_chat_log[0][0], 0);
    EXPECT_EQ(n_->s_chat_until, 0u);
}

TEST_F(ChatLine, TwoLinesInOneMillisecondGetIncreasingIds) {
    // No time passes between the two lines, so the second id has to be pushed above the first.
    // Each line is sent three times, which puts the second line's first copy at index 3.
    for (const char* text : {"a", "b"}) {
        tap(kSlash);
        type(text);
        tap(kEnter);
    }
    ASSERT_EQ(sent().size(), 6u);
    EXPECT_GT(id_of(sent()[3]), id_of(sent()[0]));
    EXPECT_STREQ(n_->s_chat_log[0], "P2: b");
    EXPECT_STREQ(n_->s_chat_log[1], "P2: a");
    EXPECT_EQ(last_banner(), "P2: b|P2: a");
}

TEST_F(ChatLine, EscapeKeepsTheLinesForThreeSeconds) {
    std::snprintf(n_->s_chat_log[0], kNetChatLineBytes, "P1: newest");
    std::snprintf(n_->s_chat_log[1], kNetChatLineBytes, "P2: older");
    tap(kSlash);
    EXPECT_EQ(last_banner(), "P1: newest|Say: _") << "the newest line is the title";
    type("unsent");
    const uint32_t at = static_cast<uint32_t>(mk_tick_ms());
    tap(kEscape);
    EXPECT_EQ(n_->s_chat_open, 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(n_->s_chat_until, at + 3000u);
    EXPECT_EQ(last_banner(), "P1: newest|P2: older");
    // The end is exclusive: at 2999 ms the lines still stand, at 3000 they are wiped once and the
    // deadline returns to 0.
    advance(2999);
    frame();
    EXPECT_EQ(last_banner(), "P1: newest|P2: older");
    advance(1);
    frame();
    EXPECT_EQ(last_banner(), "|");
    EXPECT_EQ(n_->s_chat_until, 0u);
    const size_t drawn = game_.banners.size();
    frame();
    EXPECT_EQ(game_.banners.size(), drawn) << "nothing more to draw";
}

TEST_F(ChatLine, TheSlashWithShiftTypesAndWithoutCloses) {
    tap(kSlash);
    tap(kSlash, kShift);
    EXPECT_EQ(n_->s_chat_open, 1);
    EXPECT_STREQ(n_->s_chat_in, "?");
    tap(kSlash);
    EXPECT_EQ(n_->s_chat_open, 0);
    tap(kNumpadSlash);
    EXPECT_EQ(n_->s_chat_open, 1);
    EXPECT_EQ(n_->s_chat_len, 0) << "opened empty";
    tap(kNumpadSlash);
    EXPECT_EQ(n_->s_chat_open, 0);
}

TEST_F(ChatLine, OpeningClosesTheMenuAndDropsTheTimedBanner) {
    n_->s_menu_open = 1;
    n_->s_ban_until = static_cast<uint32_t>(mk_tick_ms()) + 4000u;
    tap(kSlash);
    EXPECT_EQ(n_->s_menu_open, 0);
    EXPECT_EQ(n_->s_ban_until, 0u);
}

TEST_F(ChatLine, TheMenuHidesTheShownLines) {
    std::snprintf(n_->s_chat_log[0], kNetChatLineBytes, "P1: x");
    // The menu covers the lines without cancelling them: the deadline is still ahead when it
    // closes, so they come back.
    n_->s_chat_until = static_cast<uint32_t>(mk_tick_ms()) + 5000u;
    n_->s_menu_open = 1;
    frame();
    EXPECT_TRUE(game_.banners.empty());
    n_->s_menu_open = 0;
    frame();
    EXPECT_EQ(last_banner(), "P1: x|");
}

TEST_F(ChatLine, TheOpenLineKeepsThePadFromTheHero) {
    n_->s_delay = 1;
    as_after_meeting(*n_);
    // Stick and button are away from rest before the step, so zeros in the own record come from
    // the open line holding the pad back.
    game_.pad.lx = 900;
    game_.pad.analog[XPAD_A] = 200;
    frame({kSlash});  // held down into the step's frame: the line opens there
    std::memset(game_.keys, 0, sizeof(game_.keys));
    game_.keys[kSlash] = 1;
    plant(*n_, 1, 0, neutral_record());
    mk_net_step();
    ASSERT_EQ(n_->s_chat_open, 1);
    const net_input_record& r = n_->s_in[1][1];
    EXPECT_EQ(r.stick[0], 0);
    EXPECT_EQ(r.analog[XPAD_A], 0);
}

// ---- MK_NET_CHATTEST ---------------------------------------------------------------

TEST_F(ChatLine, TheTestLineGoesOnceFromStep101) {
    chat_test("ping from the test");
    LogLines log;
    n_->s_step = 100;
    frame();
    EXPECT_TRUE(sent().empty());
    n_->s_step = 101;
    frame();
    n_->s_step = 102;
    frame();
    ASSERT_EQ(sent().size(), 3u) << "one line, three times to the host";
    EXPECT_EQ(text_of(sent()[0]), "ping from the test");
    EXPECT_EQ(count_of(log.text(), "[CHAT] P2: ping from the test\n"), 1u);
    EXPECT_STREQ(n_->s_chat_log[0], "P2: ping from the test");
}

TEST_F(ChatLine, TheTestLineWaitsOutsideTheLobbyAndTheStep) {
    chat_test("x");
    // Step 500 is well past the threshold, so only the lobby and then the inactive step hold the
    // line back. Waiting does not use it up: it goes at the first frame that allows it.
    n_->s_step = 500;
    n_->s_lobby = 1;
    frame();
    n_->s_lobby = 0;
    n_->s_active = 0;
    frame();
    EXPECT_TRUE(sent().empty());
    n_->s_active = 1;
    frame();
    EXPECT_EQ(sent().size(), 3u);
}

}  // namespace VAVODO_TEST_FILE
