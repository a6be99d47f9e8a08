/*
 * Turns one frame's sampled pad into menu actions and into the pad the game will see.
 * net_menu_input finds new presses of Start and Y, opens or closes the menu, and filters Start and
 * Back. While the menu is in use it passes the pad to mk_net_menu_pad, which moves the cursor,
 * changes the vote flags and draws, and only then blanks the pad, so the menu must read it first.
 * Cursor, flags and previous samples live in the net_state record; the environment switch is
 * shared by the whole process.
 */
#include "mods/net/online_menu.h"

#include <cstdio>
#include <cstring>

#include "mods/net/lockstep.h"
#include "mods/net/net_state.h"
#include "runtime/env.h"

namespace {

// An analog button counts as down from this value.
constexpr uint8_t kAnalogDown = 31;
constexpr uint8_t kHeldA = 0x01, kHeldB = 0x02;
constexpr uint32_t kKeyZero = 0x30, kKeyNumpadZero = 0x60;

// The index is the meaning: draw and mk_net_menu_pad test items by number. The joiners' list has
// no bring item, so index 2 is "Back to the game" there.
const char* const kHostItems[] = {"Vote: restart the level", "Vote: back to the Online menu",
                                  "Bring the other players to me", "Back to the game"};
const char* const kJoinerItems[] = {"Vote: restart the level", "Vote: back to the Online menu", "Back to the game"};

struct menu_switches {
    bool read = false;
    bool no_p1_pause = false;  // MK_NET_NOP1PAUSE: player 1's Start opens the menu too
};
menu_switches s_switches;  // not per player

// The variable is read once, on the first call; later changes to the environment go unnoticed
// until the reset below.
const menu_switches& switches() {
    if (!s_switches.read) {
        s_switches.no_p1_pause = mk_getenv("MK_NET_NOP1PAUSE") != nullptr;
        s_switches.read = true;
    }
    return s_switches;
}

int players_shown(const net_state& n) { return n.s_np < 0 ? 0 : (n.s_np > kNetPlayers ? kNetPlayers : n.s_np); }

void open_menu(net_state& n) {
    n.s_menu_open = 1;
    n.s_menu_fresh = 1;
}

// " P1 yes P2 -" ... for the players of `mask`.
void append_players(char* text, size_t size, int players, uint32_t mask) {
    // Mask 5 with three players appends " P1 yes P2 - P3 yes". Each turn measures the text again,
    // so a full buffer cuts the list short instead of overrunning.
    for (int i = 0; i < players; i++) {
        const size_t used = std::strlen(text);
        std::snprintf(text + used, size - used, " P%d %s", i + 1, (mask >> i) & 1u ? "yes" : "-");
    }
}

void draw(net_state& n, uint8_t myflags, int items) {
    const char* const* names = items == 4 ? kHostItems : kJoinerItems;
    const int cursor = n.s_menu_cursor;
    // The title goes by this player's own flags, the line under it by the tally from mk_net_votes.
    const bool yours =
        (cursor == 0 && (myflags & kNetVoteRestart)) || (cursor == 1 && (myflags & kNetVoteLeave));
    char title[96];
    std::snprintf(title, sizeof(title), "ONLINE  > %s%s", names[cursor], yours ? " (yours: yes)" : "");
    uint32_t restart = 0, leave = 0, menu = 0;
    mk_net_votes(&restart, &leave, &menu);
    char text[128] = "Restart (0 key):";
    append_players(text, sizeof(text), players_shown(n), restart);
    std::strncat(text, "   Leave:", sizeof(text) - std::strlen(text) - 1);
    append_players(text, sizeof(text), players_shown(n), leave);
    n.game.banner(title, text);
    n.s_menu_banner = 1;
}

}  // namespace

void mk_net_menu_pad(const xbox_pad_state* state, uint8_t* myflags, int* menu_open) {
    net_state& n = net_live();
    if (!*menu_open) {
        // Cleared only when the menu drew it, so a banner shown by other code stays.
        if (n.s_menu_banner) n.game.banner("", "");
        n.s_menu_banner = 0;
        n.s_menu_fresh = 1;
        return;
    }
    const uint8_t ab = static_cast<uint8_t>((state->analog[XPAD_A] >= kAnalogDown ? kHeldA : 0) |
                                            (state->analog[XPAD_B] >= kAnalogDown ? kHeldB : 0));
    if (n.s_menu_fresh) {
        // An A, B or '0' held while the menu opens does not act at once.
        n.s_menu_cursor = 0;
        n.s_menu_prev_ab = ab;
        // Taken as held whatever its real state; the real state is stored below, so '0' can act
        // from the next frame.
        n.s_menu_prev_zero = 1;
        n.s_menu_fresh = 0;
    }
    const int items = n.s_role == 1 ? 4 : 3;
    if (n.s_menu_cursor < 0 || n.s_menu_cursor >= items) n.s_menu_cursor = 0;

    const uint32_t pressed = state->buttons & ~n.s_menu_prev_buttons;
    // Adding items - 1 steps back without going negative: from 0 of 4, (0 + 3) % 4 is 3.
    if (pressed & XPAD_DPAD_UP) n.s_menu_cursor = (n.s_menu_cursor + items - 1) % items;
    if (pressed & XPAD_DPAD_DOWN) n.s_menu_cursor = (n.s_menu_cursor + 1) % items;

    key_scan scan;
    const uint8_t zero = n.game.key_down(scan, kKeyZero) || n.game.key_down(scan, kKeyNumpadZero) ? 1 : 0;
    if (zero && !n.s_menu_prev_zero) {
        *myflags ^= kNetVoteRestart;
        // The cursor follows the vote, so the title shows the item just changed.
        n.s_menu_cursor = 0;
    }
    n.s_menu_prev_zero = zero;

    const uint8_t ab_pressed = static_cast<uint8_t>(ab & ~n.s_menu_prev_ab);
    if (ab_pressed & kHeldA) {
        const int item = n.s_menu_cursor;
        // A vote toggles, so a second A takes it back; the bring flag is only set here, and it
        // closes the menu.
        if (item == 0) {
            *myflags ^= kNetVoteRestart;
        } else if (item == 1) {
            *myflags ^= kNetVoteLeave;
        } else if (item == 2 && items == 4) {
            *myflags |= kNetBring;
            *menu_open = 0;
        } else {
            *menu_open = 0;  // back to the game
        }
    }
    if (ab_pressed & kHeldB) *menu_open = 0;

    n.s_menu_prev_buttons = state->buttons;
    n.s_menu_prev_ab = ab;
    if (!*menu_open) {
        n.game.banner("", "");
        n.s_menu_banner = 0;
        n.s_menu_fresh = 1;
        return;
    }
    draw(n, *myflags, items);
}

void net_menu_input(xbox_pad_state* state) {
    net_state& n = net_live();
    const bool p1_pause = n.s_me == 0 && !switches().no_p1_pause;
    const bool scene = n.game.scene() != 0;
    const bool start_down = (state->buttons & XPAD_START) != 0;
    const bool y_down = state->analog[XPAD_Y] >= kAnalogDown;
    const bool start_pressed = start_down && !n.s_prev_start;
    const bool y_pressed = y_down && !n.s_prev_y;
    // Stored from the raw sample, before Start and Y are edited out of the state below; otherwise
    // a held button would look like a new press in the next frame.
    n.s_prev_start = start_down ? 1 : 0;
    n.s_prev_y = y_down ? 1 : 0;
    // Open at some moment since the previous frame's inputs (the chat line
    // may have closed it in between).
    const bool was_open = n.s_menu_open || n.s_menu_was_open;

    // Start closes the menu even during a scene, but opens it only outside one, and not where
    // player 1's Start belongs to the game's pause.
    if (start_pressed) {
        if (n.s_menu_open) {
            n.s_menu_open = 0;
            mk_dbg("[NET] the online menu %s\n", "closed");
        } else if (!scene && !p1_pause) {
            open_menu(n);
            mk_dbg("[NET] the online menu %s\n", "opened");
        }
    }
    if (y_pressed && p1_pause && !n.s_menu_open && n.game.paused()) {
        open_menu(n);
        state->analog[XPAD_Y] = 0;
        mk_dbg("[NET] the online menu opened (from the pause)\n");
    }

    uint16_t buttons = state->buttons;
    if (scene) {
        // During scenes only player 1's Back reaches the game: his Start skips.
        if (n.s_me == 0) {
            if (start_down && !n.s_menu_open) buttons |= XPAD_BACK;
        } else {
            buttons &= static_cast<uint16_t>(~XPAD_BACK);
        }
    }
    // The frame that closes the menu still counts as in use, so the same Start does not also reach
    // the game.
    const bool keep_start = p1_pause && !scene && !n.s_menu_open && !was_open;
    if (!keep_start) buttons &= static_cast<uint16_t>(~XPAD_START);
    state->buttons = buttons;

    // Runs in the closing frame too: mk_net_menu_pad then finds the menu closed and clears its
    // banner.
    if (n.s_menu_open || was_open) {
        mk_net_menu_pad(state, &n.s_myflags, &n.s_menu_open);
        // The hero stands while the menu is in use.
        state->buttons = 0;
        std::memset(state->analog, 0, sizeof(state->analog));
        state->lx = state->ly = state->rx = state->ry = 0;
    }
    n.s_menu_was_open = n.s_menu_open ? 1 : 0;
}

void online_menu_switches_reset_for_tests() {
    s_switches = menu_switches{};
    switches();  // read now, before a test's peer threads share them
}
