/*
 * Turns key presses into a typed chat line and draws the log on the banner. Once a frame
 * net_chat_frame sends the test line if it is due, checks that chat is possible, feeds each newly
 * pressed key to key_pressed and then draws. Everything lasting sits in the net_state: the typed
 * text, last frame's keys and the time until which the log is shown. Drawing comes last, so a line
 * sent or closed this frame is followed at once by the log.
 */
#include "mods/net/chat_line.h"

#include <cstdio>
#include <cstring>

#include "mods/net/chat.h"
#include "mods/net/lockstep.h"
#include "mods/net/net_connection.h"
#include "mods/net/net_packets.h"
#include "mods/net/net_state.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace {

// Virtual-key codes.
constexpr uint32_t kKeyBack = 0x08, kKeyEnter = 0x0D, kKeyEscape = 0x1B, kKeySpace = 0x20;
constexpr uint32_t kKeyShift = 0x10, kKeyLeftShift = 0xA0, kKeyRightShift = 0xA1;
constexpr uint32_t kKeyNumpad0 = 0x60, kKeyNumpadSlash = 0x6F, kKeySlash = 0xBF, kKeyQuote = 0xDE;
constexpr uint32_t kFirstKey = 8, kKeys = 256;

constexpr uint32_t kStepOfTestLine = 101, kKeepAfterEscapeMs = 3000, kShowSentMs = 7000;
constexpr uint32_t kMostChars = kNetChatMax;  // typed characters a line holds

struct chat_switches {
    bool read = false;
    bool test_set = false;
    char test[kNetChatMax + 1] = {};  // MK_NET_CHATTEST's line
};
chat_switches s_switches;  // not per player

const chat_switches& switches() {
    // The environment is read on the first call only; later calls return the stored copy.
    if (!s_switches.read) {
        if (const char* v = mk_getenv("MK_NET_CHATTEST")) {
            s_switches.test_set = true;
            std::snprintf(s_switches.test, sizeof(s_switches.test), "%s", v);
        }
        s_switches.read = true;
    }
    return s_switches;
}

uint32_t now_ms() { return static_cast<uint32_t>(mk_tick_ms()); }
uint32_t nonzero(uint32_t t) { return t ? t : 1u; }
// The signed difference keeps the comparison right when the 32-bit clock wraps. With now at
// 0xFFFFFFF0 and until at 0x10 the difference is -32, so the deadline still lies ahead.
bool before(uint32_t now, uint32_t until) { return static_cast<int32_t>(now - until) < 0; }

// In the lobby the options page must be up; the host also needs at least one joiner present, and a
// joiner must have been welcomed. Outside the lobby net_in_play decides.
bool available(const net_state& n) {
    if (n.s_lobby) {
        if (!n.game.options_up()) return false;
        if (n.s_role != 1) return n.s_welcomed != 0;
        for (int slot = 1; slot < kNetPlayers; slot++)
            if (net_present(n, slot)) return true;
        return false;
    }
    return net_in_play(n);
}

void open_line(net_state& n) {
    n.s_chat_open = 1;
    std::memset(n.s_chat_in, 0, sizeof(n.s_chat_in));
    n.s_chat_len = 0;
    // The line takes the banner and the pad from the online menu.
    n.s_menu_open = 0;
    n.s_menu_banner = 0;
    n.game.pad_block(1);
}

// Gives back what open_line took. The typed text stays in its buffer until open_line clears it.
void close_line(net_state& n) {
    n.s_chat_open = 0;
    n.game.pad_block(0);
    n.game.banner("", "");
}

// Sends `text` as this machine's line: into the log and the banner, then out.
void send_line(net_state& n, const char* text) {
    if (n.s_me < 0 || n.s_me >= kNetPlayers) return;
    const uint32_t id = chat_next_id(n.s_me);
    for (int line = kNetChatLines - 1; line > 0; line--)
        std::memcpy(n.s_chat_log[line], n.s_chat_log[line - 1], kNetChatLineBytes);
    std::snprintf(n.s_chat_log[0], kNetChatLineBytes, "P%d: %s", n.s_me + 1, text);
    mk_dbg("[CHAT] P%d: %s\n", n.s_me + 1, text);
    n.s_chat_until = nonzero(now_ms() + kShowSentMs);
    // A joiner (role 2) sends to the host alone; otherwise the line goes straight to the other
    // slots.
    chat_send_line(n.s_me, id, text, n.s_role == 2 ? 1 : 0);
}

// Sends at most once while s_chat_test_sent stays set, and not before step 101 of an active game
// outside the lobby.
void test_line(net_state& n) {
    const chat_switches& sw = switches();
    if (!sw.test_set || n.s_chat_test_sent || n.s_lobby || !n.s_active || n.s_step < kStepOfTestLine) return;
    n.s_chat_test_sent = 1;
    send_line(n, sw.test);
}

void key_pressed(net_state& n, uint32_t vk, bool shift) {
    // Shift with the main slash key types a question mark, so only the unshifted key counts here;
    // the numpad slash counts either way.
    const bool slash = vk == kKeyNumpadSlash || (vk == kKeySlash && !shift);
    if (!n.s_chat_open) {
        if (slash) open_line(n);
        return;
    }
    // Leaves without sending, then shows the log for three seconds so the newest lines can still
    // be read.
    if (vk == kKeyEscape || slash) {
        close_line(n);
        n.s_chat_until = nonzero(now_ms() + kKeepAfterEscapeMs);
        return;
    }
    if (vk == kKeyBack) {
        if (n.s_chat_len > 0) n.s_chat_in[--n.s_chat_len] = 0;
        return;
    }
    if (vk == kKeyEnter) {
        // Enter on an empty line only closes it.
        if (n.s_chat_len > 0) {
            char text[sizeof(n.s_chat_in)];
            std::memcpy(text, n.s_chat_in, sizeof(text));
            send_line(n, text);
        }
        close_line(n);
        return;
    }
    const char c = chat_key_char(vk, shift);
    // Keys that type nothing are dropped, and so are characters beyond kNetChatMax, which leaves
    // room for the terminator written below.
    if (!c || n.s_chat_len < 0 || n.s_chat_len >= static_cast<int>(kMostChars)) return;
    n.s_chat_in[n.s_chat_len++] = c;
    n.s_chat_in[n.s_chat_len] = 0;
}

void draw(net_state& n, uint32_t now) {
    if (n.s_chat_open) {
        char text[sizeof(n.s_chat_in) + 8];
        std::snprintf(text, sizeof(text), "Say: %s_", n.s_chat_in);
        n.game.banner(n.s_chat_log[0][0] ? n.s_chat_log[0] : "CHAT -- Enter: send, /: close", text);
        n.s_ban_until = 0;
        return;
    }
    // The online menu has the banner while it is open, and a zero deadline means there is nothing
    // to show or clear.
    if (n.s_menu_open || !n.s_chat_until) return;
    if (before(now, n.s_chat_until)) {
        n.game.banner(n.s_chat_log[0], n.s_chat_log[1]);
        return;
    }
    n.game.banner("", "");
    // Zeroing the deadline makes the clearing above happen once; later frames return early and
    // leave the banner alone.
    n.s_chat_until = 0;
}

}  // namespace

// Letters and digits have their ASCII codes as key codes. Key 'C' without shift gives 'c', key '2'
// with shift picks index 2 of the table, '@', and numpad key 0x65 gives '5'.
char chat_key_char(uint32_t vk, bool shift) {
    static const char kShiftedDigits[] = ")!@#$%^&*(";
    if (vk >= 'A' && vk <= 'Z') return static_cast<char>(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return shift ? kShiftedDigits[vk - '0'] : static_cast<char>(vk);
    if (vk >= kKeyNumpad0 && vk <= kKeyNumpad0 + 9) return static_cast<char>('0' + (vk - kKeyNumpad0));
    switch (vk) {
    case kKeySpace: return ' ';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case kKeyQuote: return shift ? '"' : '\'';
    case kKeySlash: return shift ? '?' : 0;  // without shift it closes the line
    default: return 0;
    }
}

void net_chat_frame() {
    net_state& n = net_live();
    test_line(n);
    // If chat stops being possible while a line is open, the line must be closed here, or the pad
    // would stay blocked.
    if (!available(n)) {
        if (n.s_chat_open) close_line(n);
        std::memset(n.s_chat_was, 0, sizeof(n.s_chat_was));
        return;
    }
    // One scan: the window in front is asked once a frame, not once a key.
    key_scan scan;
    const bool shift = n.game.key_down(scan, kKeyShift) || n.game.key_down(scan, kKeyLeftShift) ||
                       n.game.key_down(scan, kKeyRightShift);
    // A key acts only in the frame it goes down, so holding it does not repeat the character. Its
    // state is stored whether or not the line is open, so the slash that opens a line does not
    // close it again while held. Keys pressed in the same frame act in order of their codes, not
    // in the order typed.
    for (uint32_t vk = kFirstKey; vk < kKeys; vk++) {
        const uint8_t down = n.game.key_down(scan, vk) ? 1 : 0;
        const bool pressed = down && !n.s_chat_was[vk];
        n.s_chat_was[vk] = down;
        if (pressed) key_pressed(n, vk, shift);
    }
    draw(n, now_ms());
}

void chat_line_switches_reset_for_tests() {
    s_switches = chat_switches{};
    switches();  // read now, before a test's peer threads share them
}
