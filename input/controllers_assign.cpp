// Player assignment and the controller queries of the menus and prompts.
#include <cstdio>
#include <cstring>

#include "input/controllers.h"
#include "input/pad_state.h"
#include "input/pads_internal.h"
#include "runtime/env.h"

namespace {

// Written by the scan with single 32-bit stores; read without a lock.
uint32_t s_player_pad[4] = {PAD_NONE, PAD_NONE, PAD_NONE, PAD_NONE};
// The first entries of the found list, cut to PAD_LIST_MAX for the menus. Slots at or past s_dev_n
// are stale and must not be read as devices.
uint32_t s_dev_list[PAD_LIST_MAX];
uint32_t s_dev_n;
uint32_t s_found[PAD_FOUND_MAX];
uint32_t s_found_n;
uint32_t s_pads_found;

// What the change lines said last.
struct said_state {
    bool first = true;
    // All ones equals no count the scan can pass, so the first pass logs its controller line even
    // when nothing was found.
    uint32_t pad0 = 0xFFFFFFFF, pad1 = 0xFFFFFFFF, two = 0xFFFFFFFF, kb = 0xFFFFFFFF;
    uint32_t players = 0xFFFFFFFF, pad2 = 0xFFFFFFFF, pad3 = 0xFFFFFFFF;
    uint32_t count = 0xFFFFFFFF, first_dev = 0xFFFFFFFF;
} s_said;

// Relaxed order keeps one value from tearing but ties no two values together. A reader may briefly
// see a new count beside an old entry, so readers check a count and then accept whatever device
// number the entry holds.
void store(uint32_t* where, uint32_t value) {
    __atomic_store_n(where, value, __ATOMIC_RELAXED);
}
uint32_t load(const uint32_t* where) {
    return __atomic_load_n(where, __ATOMIC_RELAXED);
}

void copy_text(char* buffer, size_t size, const char* text) {
    if (!buffer || !size) return;
    snprintf(buffer, size, "%s", text);
}

// The buffer is looked at only after sp_slot_name returned true, which implies it is non-null and
// holds text. A closed slot and an empty name both end up as "Controller".
void sdl_name(uint32_t device, char* buffer, size_t size) {
    if (!sp_slot_name(device - PAD_SDL_FIRST, buffer, size) || !buffer[0]) copy_text(buffer, size, "Controller");
}

// Compares against s_said so that a scan running twice a second stays quiet until something
// changes. It reads s_player_pad, so the new assignment has to be stored before the call.
void log_changes(uint32_t found_n, const uint32_t* found) {
    uint32_t two = xbox_input_two_players, players = xbox_input_players;
    // While this condition is false the remembered values stay as they are, so returning to the
    // same three or four player assignment prints nothing.
    if (two && players >= 3 &&
        (players != s_said.players || s_player_pad[2] != s_said.pad2 || s_player_pad[3] != s_said.pad3)) {
        s_said.players = players;
        s_said.pad2 = s_player_pad[2];
        s_said.pad3 = s_player_pad[3];
        mk_dbg("  [INPUT] %d players: player 3 pad %ld, player 4 pad %ld (255: none; choices %d / %d)\n",
               static_cast<int>(players), static_cast<long>(s_player_pad[2]), static_cast<long>(s_player_pad[3]),
               xbox_input_dev_choice[2], xbox_input_dev_choice[3]);
    }
    uint32_t kb = xbox_InputKeyboardPort();
    if (s_player_pad[0] != s_said.pad0 || s_player_pad[1] != s_said.pad1 || two != s_said.two || kb != s_said.kb) {
        s_said.pad0 = s_player_pad[0];
        s_said.pad1 = s_player_pad[1];
        s_said.two = two;
        s_said.kb = kb;
        bool p0 = s_player_pad[0] != PAD_NONE, p1 = s_player_pad[1] != PAD_NONE;
        mk_dbg("  [INPUT] %s: player 1 %s%ld, player 2 %s%ld, keyboard and mouse player %ld (choices %d / %d, %lu "
               "connected)\n",
               two ? "two players" : "one player", p0 ? "pad " : "no controller ",
               p0 ? static_cast<long>(s_player_pad[0]) : 0L, p1 ? "pad " : "no controller ",
               p1 ? static_cast<long>(s_player_pad[1]) : 0L, static_cast<long>(kb) + 1, xbox_input_dev_choice[0],
               xbox_input_dev_choice[1], static_cast<unsigned long>(found_n));
    }
    uint32_t first = found_n ? found[0] : PAD_NONE;
    if (found_n != s_said.count || first != s_said.first_dev) {
        s_said.count = found_n;
        s_said.first_dev = first;
        if (!found_n) {
            mk_dbg("  [INPUT] no controller\n");
        } else if (first < PAD_SDL_FIRST) {
            mk_dbg("  [INPUT] %lu controller(s); player 1 = XInput slot %lu\n", static_cast<unsigned long>(found_n),
                   static_cast<unsigned long>(first));
        } else {
            char name[64];
            sdl_name(first, name, sizeof name);
            mk_dbg("  [INPUT] %lu controller(s); player 1 = %s\n", static_cast<unsigned long>(found_n), name);
        }
    }
}

// PAD_NONE is turned away first, so a player without a pad can't match an entry. Otherwise the
// first match wins, and -1 means the device is not in the list.
int index_in(const uint32_t* list, uint32_t n, uint32_t device) {
    if (device == PAD_NONE) return -1;
    for (uint32_t i = 0; i < n; i++)
        if (load(&list[i]) == device) return static_cast<int>(i);
    return -1;
}

}  // namespace

// A positive choice is a 1-based entry of `found`, a negative one takes the first free pad, and 0
// leaves the player without one. It touches no shared state, so the result depends on the
// arguments alone.
void pads_assign(const uint32_t* found, uint32_t found_n, uint32_t two_players, uint32_t players,
                 const int32_t choice[4], uint32_t out[4]) {
    for (int p = 0; p < 4; p++) out[p] = PAD_NONE;
    bool taken[PAD_FOUND_MAX] = {};
    // `taken` has PAD_FOUND_MAX entries, and the clamp keeps the indexes below inside it.
    if (found_n > PAD_FOUND_MAX) found_n = PAD_FOUND_MAX;
    // A choice past the end of the list counts as no pad, not as automatic: choice 3 with two pads
    // found leaves PAD_NONE.
    auto entry = [&](int32_t c) { return c >= 1 && static_cast<uint32_t>(c) <= found_n; };
    // Marks the pad it hands out, so two automatic players can't get the same one.
    auto first_free = [&]() -> uint32_t {
        for (uint32_t i = 0; i < found_n; i++)
            if (!taken[i]) {
                taken[i] = true;
                return found[i];
            }
        return PAD_NONE;
    };
    if (two_players && players >= 3) {
        uint32_t n = players > 4 ? 4 : players;
        // Explicit choices go before automatic ones, so an automatic player can't take a pad
        // someone picked. With found {0, 1, 8} and choices {-1, 1, -1}, player 2 gets 0, then
        // player 1 gets 1 and player 3 gets 8. If two players pick the same entry, the lower
        // player keeps it and the other has none.
        for (uint32_t p = 0; p < n; p++)
            if (entry(choice[p]) && !taken[choice[p] - 1]) {
                taken[choice[p] - 1] = true;
                out[p] = found[choice[p] - 1];
            }
        for (uint32_t p = 0; p < n; p++)
            if (choice[p] < 0) out[p] = first_free();
        return;
    }
    if (two_players && (choice[0] >= 0 || choice[1] >= 0)) {
        // Unlike the branch above, there is no check of `taken` here: with found {0, 8} and
        // choices {2, 2} both players get device 8.
        for (int p = 0; p < 2; p++)
            if (entry(choice[p])) {
                taken[choice[p] - 1] = true;
                out[p] = found[choice[p] - 1];
            }
        for (int p = 0; p < 2; p++)
            if (choice[p] < 0) out[p] = first_free();
        return;
    }
    // Reached with one player, or with two who are both automatic. The choices play no part, and
    // up to four pads are handed out in scan order.
    for (uint32_t p = 0; p < 4 && p < found_n; p++) out[p] = found[p];
}

void pads_scan_publish(const uint32_t* found, uint32_t found_n) {
    if (found_n > PAD_FOUND_MAX) found_n = PAD_FOUND_MAX;
    uint32_t list_n = found_n < PAD_LIST_MAX ? found_n : PAD_LIST_MAX;
    for (uint32_t i = 0; i < list_n; i++) store(&s_dev_list[i], found[i]);
    store(&s_dev_n, list_n);
    int32_t choice[4];
    // Works on a copy, so pads_assign tests and indexes with the same value even if a setting
    // changes during the pass.
    for (int p = 0; p < 4; p++) choice[p] = xbox_input_dev_choice[p];
    uint32_t pads[4];
    pads_assign(found, found_n, xbox_input_two_players, xbox_input_players, choice, pads);
    for (int p = 0; p < 4; p++) store(&s_player_pad[p], pads[p]);
    store(&s_pads_found, found_n);
    for (uint32_t i = 0; i < found_n; i++) store(&s_found[i], found[i]);
    store(&s_found_n, found_n);
    log_changes(found_n, found);
}

uint32_t xbox_InputDeviceCount() {
    return load(&s_dev_n);
}

void xbox_InputDeviceName(uint32_t entry, char* buffer, size_t size) {
    if (!buffer || !size) return;
    if (entry >= load(&s_dev_n)) return copy_text(buffer, size, "(not connected)");
    uint32_t device = load(&s_dev_list[entry]);
    if (device < PAD_SDL_FIRST) {
        snprintf(buffer, size, "Xbox Controller %lu", static_cast<unsigned long>(device) + 1);
        return;
    }
    sdl_name(device, buffer, size);
}

// Gives the 1-based position in the menu list, the same numbering as a positive device choice.
// index_in's -1 becomes 0 for no pad, and also for a pad beyond the list's eight entries.
uint32_t xbox_InputPlayerDevice(uint32_t player) {
    if (player >= 4) return 0;
    return static_cast<uint32_t>(index_in(s_dev_list, load(&s_dev_n), load(&s_player_pad[player])) + 1);
}

uint32_t xbox_InputPlayerPad(uint32_t player) {
    return player < 4 ? load(&s_player_pad[player]) : PAD_NONE;
}

uint32_t xbox_InputPadsConnected() {
    return load(&s_pads_found);
}

// The index counts through the full found list, not the shorter menu list. An index past the end
// gives an empty string, where xbox_InputDeviceName writes a text.
void xbox_InputPadName(uint32_t index, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    if (index >= load(&s_found_n)) {
        buffer[0] = 0;
        return;
    }
    uint32_t device = load(&s_found[index]);
    if (device < PAD_SDL_FIRST)
        snprintf(buffer, size, "XInput %lu", static_cast<unsigned long>(device) + 1);
    else if (device < PAD_SDL_FIRST + 8)
        sdl_name(device, buffer, static_cast<size_t>(size));
    else
        snprintf(buffer, size, "pad %lu", static_cast<unsigned long>(device));
}

int xbox_InputPlayerPadIndex(uint32_t player) {
    if (player >= 4) return -1;
    return index_in(s_found, load(&s_found_n), load(&s_player_pad[player]));
}

// The range test lets through just the eight SDL slots. XInput pads and PAD_NONE give 0.
uint32_t xbox_InputPlayerPadPlayStationModel(uint32_t player) {
    uint32_t device = xbox_InputPlayerPad(player);
    if (device < PAD_SDL_FIRST || device >= PAD_SDL_FIRST + 8) return 0;
    return sp_slot_model(device - PAD_SDL_FIRST);
}

uint32_t xbox_InputPlayerPadIsPlayStation(uint32_t player) {
    return xbox_InputPlayerPadPlayStationModel(player) ? 1 : 0;
}

// A later slot with a non-zero model replaces an earlier one: slot 0 with model 4 and slot 3 with
// model 5 give 5. Slots that have not delivered a state are passed over.
uint32_t xbox_InputAnyPlayStationModel() {
    uint32_t model = 0;
    if (sp_slot_has_state(0)) model = sp_slot_model(0);
    for (uint32_t slot = 1; slot < 8; slot++)
        if (sp_slot_has_state(slot) && sp_slot_model(slot)) model = sp_slot_model(slot);
    return model;
}

uint32_t pads_found_n() {
    return load(&s_found_n);
}

uint32_t pads_found(uint32_t index) {
    return index < PAD_FOUND_MAX && index < load(&s_found_n) ? load(&s_found[index]) : PAD_NONE;
}

// Clearing s_said as well makes the next scan log its lines again, whatever an earlier test left
// there.
void controllers_assign_reset_for_tests() {
    for (uint32_t& p : s_player_pad) p = PAD_NONE;
    memset(s_dev_list, 0, sizeof s_dev_list);
    memset(s_found, 0, sizeof s_found);
    s_dev_n = s_found_n = s_pads_found = 0;
    s_said = said_state{};
}
