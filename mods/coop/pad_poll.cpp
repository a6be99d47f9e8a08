// The pad poll's override. A virtual handle of an extra player gets a packet
// built on the host in his own slot: his host pad, the pad script, a seek
// test, the bot, the unstick of players 3 and 4, and the clearing while he
// is down. Any other handle is player 1's real pad, read by the host's direct
// reader (or the library's body) and masked while he is down with a partner
// playing on, or before a versus round has begun. Game thread only.
#include "mods/coop/coop_words.h"
#include "mods/coop/pad_poll.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/pad_state.h"
#include "mods/coop/coop_character.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_upgrades.h"
#include "mods/coop/pad_script.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_seek.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/controller_overrides.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

using coop_words::kPrimaryPort;
using coop_words::kPlayer;

namespace {

constexpr uint32_t kHandleWords = 0x006B289C;  // port 0's handle word; records 332 bytes apart
constexpr uint32_t kPortBytes = 332;
constexpr uint32_t kScreen = 0x004AD050;
constexpr uint32_t kMenuCount = 0x004B5710 + 0xF8, kMenuSelected = 0x004B5710 + 0xF0;
constexpr uint32_t kPlayScreen = 6;
constexpr int32_t kVsOpening = 3;   // vs_state during a round's opening seconds
constexpr uint32_t kPosition = 0xF0;

// The working pad: the 18 bytes from the buttons on.
using Pad = unsigned char[kCoopPadBytes];
constexpr int kButtons = 0, kAnalog = 2, kSticks = 10;
constexpr int kB = 1, kLT = 6, kRT = 7;

// Per player.
COOP_PP(uint32_t, s_idle_packets, 0);
COOP_PP(uint32_t, s_pad_packets, 0);
COOP_PP(uint32_t, s_log_key[8], {});
COOP_PP(uint32_t, s_log_t[8], {});
COOP_PP(uint32_t, s_seen[4], {});
COOP_PP(int, s_nseen, 0);
// Player 1's bomb walk: its steering and the bomb it goes for.
COOP_PP(coop_steer_state, s_p1_walk, kCoopSteerFresh);
COOP_PP(uint32_t, s_p1_bomb, 0);
struct unstick_watch {
    uint32_t state, since, raised_t;
    int raises, lines;
};
COOP_PP(unstick_watch, s_unstick, {});
COOP_PP(uint32_t, s_pxst_last, 0);
COOP_PP(int, s_pxst_lines, 0);
// Shared: the handle log's lines (the first four handles of the run).
int s_handle_lines;

bool real(uint32_t p) { return p >= 0x00010000u; }
uint32_t handle_word(uint32_t port) { return kHandleWords + port * kPortBytes; }

// Runs a neighbour with the guest registers it might change put back.
void keeping_registers(void (*fn)()) {
    const uint32_t eax = g_eax, ecx = g_ecx, edx = g_edx, esp = g_esp;
    fn();
    g_eax = eax, g_ecx = ecx, g_edx = edx, g_esp = esp;
}

void poll_log(uint32_t handle) {
    if (!mk_getenv("MK_COOP_PADPOLLLOG")) return;
    const uint32_t screen = rd32(kScreen);
    const uint32_t key = handle ^ (screen << 24);
    for (int i = 0; i < 8; i++) {
        if (s_log_key[i] != 0 && s_log_key[i] != key) continue;
        const uint32_t now = coop_now();
        if (now - s_log_t[i] > 1000) {
            s_log_key[i] = key;
            s_log_t[i] = now;
            mk_dbg("[PADPOLL] screen %u handle %08X primary port %u%c", screen, handle, rd32(kPrimaryPort), '\n');
        }
        return;
    }
}

// In versus the game's in-play menu loses its upgrade item.
void versus_menu_trim() {
    if (!mk_vs_on() || rd32(kScreen) != kPlayScreen || mk_getenv("MK_VS_KEEPUPGRADES")) return;
    if (rd32(kMenuCount) == 3) wr32(kMenuCount, 2);
    const uint32_t selected = rd32(kMenuSelected);
    if (selected >= 2 && selected <= 7) wr32(kMenuSelected, 0);
}

bool versus_not_begun() { return mk_vs_on() && (vs_state == kVsOpening || !vs_have); }

void write_pad(uint32_t state, uint32_t packet, const unsigned char* pad) {
    wr32(state, packet);
    for (uint32_t i = 0; i < kCoopPadBytes; i++) wr8(state + 4 + i, pad[i]);
}

// Player 1's state read: the host's direct reader, or the library's body.
void read_player1() {
    if (mk_usb_direct())
        sub_001697D9_hle();
    else
        mk_usb_library_body(0x001697D9, sub_001697D9_gen);
}

void idle_pad(uint32_t state) {
    xbox_pad_state pad{};
    pad.packet = ++s_idle_packets;
    if (xbox_pad_filter) xbox_pad_filter(0, &pad);
    write_pad(state, pad.packet, reinterpret_cast<const unsigned char*>(&pad) + 4);
    vs_pad_rules(0, state);
    coop_p1pad_ry = static_cast<int16_t>(rd16(state + 20));
    coop_p1pad_lt = rd8(state + 12);
    vavodo_take_over(0, 8);
}

void note_handle(uint32_t handle) {
    for (int i = 0; i < s_nseen; i++)
        if (s_seen[i] == handle) return;
    if (s_nseen >= 4 || s_handle_lines >= 4) return;
    s_seen[s_nseen++] = handle;
    s_handle_lines++;
    mk_dbg("[COOPPADH] XInputGetState handle %08X | port records +144: %08X %08X %08X %08X\n", handle,
           rd32(handle_word(0)), rd32(handle_word(1)), rd32(handle_word(2)), rd32(handle_word(3)));
}

bool player1_masked() {
    if (coop_down[0] && coop_p2 && coop_p2_t0 && coop_first_char >= 0x10000) return true;
    return mk_vs_on() && rd32(kScreen) == kPlayScreen && real(rd32(kPlayer)) && (vs_state == kVsOpening || !vs_have);
}

// Player 1 down or waiting: d-pad, start and back kept, A too outside versus
// (in a begun versus round too), the rest zero; after game over untouched.
void mask_player1(uint32_t state) {
    if (coop_gameover) return;
    wr16(state + 4, rd16(state + 4) & 0x3F);
    const uint32_t k = !mk_vs_on() ? 1 : (vs_state == kVsOpening ? 0 : (vs_have ? 1 : 0));
    for (uint32_t i = k; i < 8; i++) wr8(state + 6 + i, 0);
    for (uint32_t i = 0; i < 4; i++) wr16(state + 14 + 2 * i, 0);
}

// Player 1's bomb walk (a test): the nearest bomb object, logged when it
// changes. With MK_VS_BOMBMELEE he walks up to it; with MK_VS_BOMBWALK = d
// he walks to within d of it and then shoots it; else he shoots it from
// where he stands.
void bomb_walk(unsigned char* pad, uint32_t p1) {
    float away = 0.0f;
    const uint32_t bomb = coop_nearest_bomb(p1, &away);
    if (bomb != s_p1_bomb) {
        s_p1_bomb = bomb;
        mk_dbg("[BOMBTEST] player 1's target %08X %s %.1f away\n", bomb, bomb ? coop_nm(bomb) : "-",
               static_cast<double>(away));
    }
    if (!bomb) return;
    const float x = rdf(bomb + kPosition), y = rdf(bomb + kPosition + 4);
    if (mk_getenv("MK_VS_BOMBMELEE")) {
        coop_bot_go(&s_p1_walk, pad, p1, x, y, kCoopBombArrival);
        return;
    }
    if (const char* walk = mk_getenv("MK_VS_BOMBWALK")) {
        const float reach = static_cast<float>(std::atof(walk));
        if (reach > 0.0f && coop_bot_go(&s_p1_walk, pad, p1, x, y, reach) > reach) return;
    }
    coop_bot_shoot(pad, p1, bomb, 1);
}

// The seek routines drive player 1 (a test): his pad read for the answer,
// then replaced.
void player1_seek(uint32_t state, const char* how) {
    read_player1();
    Pad pad = {};
    const uint32_t p1 = rd32(kPlayer);
    if (std::strcmp(how, "2") == 0)
        coop_seek_near(pad);
    else if (std::strcmp(how, "bomb") == 0)
        bomb_walk(pad, p1);
    else if (std::strcmp(how, "fire") != 0)  // the fire walk's goal is not known
        coop_seek_for(pad, p1, 0);
    const char* btn = mk_getenv("MK_COOP_P1SEEKBTN");
    const int press = btn ? std::atoi(btn) : coop_seek_btn(coop_now());
    if (press >= 0 && press <= 7) pad[kAnalog + press] = 255;
    for (uint32_t i = 0; i < kCoopPadBytes; i++) wr8(state + 4 + i, pad[i]);
}

void player1_pad(uint32_t handle, uint32_t state) {
    if (mk_coop_active()) note_handle(handle);
    const char* seek = mk_getenv("MK_COOP_P1SEEK");
    if (!seek && handle && player1_masked()) {
        read_player1();
        mask_player1(state);
        return;
    }
    if (seek) {
        player1_seek(state, seek);
        return;
    }
    read_player1();
    if (handle) vs_pad_rules(0, state);
}

// The script, read at the first poll of any virtual pad.
void read_script() {
    const char* file = mk_getenv("MK_COOP_PAD2SCRIPT");
    coop_psn = 0;
    if (file) {
        if (FILE* f = std::fopen(file, "rb")) {
            const size_t n = std::fread(coop_pad2_txt, 1, kCoopPadTextBytes - 1, f);
            std::fclose(f);
            coop_pad2_txt[n] = 0;
            coop_psn = coop_pad_parse(coop_pad2_txt, n, coop_ps, kCoopPadEntries);
        }
    }
    mk_dbg("[COOP2] pad 2: %s (%d script lines)\n", file ? file : "host port 1", coop_psn);
}

bool stall_state(uint32_t s, const Pad& pad) {
    if (s >= 11 && s <= 16) return true;
    if (s >= 3 && s <= 6) {
        const int64_t lx = static_cast<int16_t>(pad[kSticks] | pad[kSticks + 1] << 8);
        const int64_t ly = static_cast<int16_t>(pad[kSticks + 2] | pad[kSticks + 3] << 8);
        return lx * lx + ly * ly <= 64000000;
    }
    for (uint32_t listed : {43u, 44u, 45u, 46u, 49u, 52u, 56u, 57u, 58u})
        if (s == listed) return true;
    return false;
}

bool busy(const Pad& pad) {
    return pad[kAnalog + kB] >= 41 || pad[kAnalog + kLT] >= 41 || pad[kAnalog + kRT] >= 41 ||
           (pad[kButtons] & 0x30) != 0;
}

// Players 3 and 4 stalled in a state the game leaves only on input: their
// state input raised, four times at most per stay.
void unstick(int slot, const Pad& pad) {
    if (slot < 1 || !mk_getenv("MK_COOP_PXUNSTICK") || coop_mode() != 3) return;
    if (coop_p2 < 0x10000 || coop_p2 >= 0x88000000u || !coop_p2_t0 || (coop_depth & 1)) return;
    const uint32_t state = rd32(coop_p2 + 0x41C), now = coop_now();
    unstick_watch& w = s_unstick;
    if (state != w.state) {
        w.state = state;
        w.since = now;
        w.raises = 0;
        return;
    }
    if (!stall_state(state, pad) || busy(pad) || coop_down[1] || mk_in_scene()) return;
    if (now - w.since <= 1200 || now - w.raised_t < 701 || w.raises >= 4) return;
    w.raised_t = now;
    w.raises++;
    const int input = w.raises <= 2 ? 30 : 5;
    coop_hero_state(coop_p2, input);
    if (w.lines < 40) {
        w.lines++;
        mk_dbg("[COOPSTUCK] player %d %.1f s in state %u: input %u raised\n", slot + 2, (now - w.since) / 1000.0,
               state, static_cast<unsigned>(input));
    }
}

void state_log(int slot, const Pad& pad) {
    if (!mk_getenv("MK_COOP_PXSTLOG") || !real(coop_p2) || coop_p2 >= 0x88000000u) return;
    const uint32_t word = rd32(coop_p2 + 0x408);
    if (word == s_pxst_last || s_pxst_lines >= 400) return;
    s_pxst_lines++;
    mk_dbg("[PXST] player %d state %08X -> %08X | buttons %02X A %u B %u LT %u RT %u\n", slot + 2, s_pxst_last, word,
           pad[kButtons], pad[kAnalog], pad[kAnalog + kB], pad[kAnalog + kLT], pad[kAnalog + kRT]);
    s_pxst_last = word;
}

// The working pad of the live slot's player.
void build_pad(int slot, Pad& pad) {
    if (coop_psn < 0) read_script();
    if (mk_getenv("MK_COOP_PAD2SCRIPT")) {
        if (!coop_p2_t0) return;  // no take-over yet: an empty pad, no seek, bot or unstick
        coop_pad_apply(coop_ps, coop_psn, coop_now() - coop_p2_t0, pad);
    } else {
        const auto port = static_cast<uint32_t>(coop_slot_cur + 1);
        xbox_pad_state host{};
        const uint32_t failed =
            g_pad_state_for_tests ? g_pad_state_for_tests(port, &host) : xbox_InputGetState(port, &host);
        if (failed == 0) std::memcpy(pad, reinterpret_cast<const unsigned char*>(&host) + 4, kCoopPadBytes);
    }
    if (const char* seek = mk_getenv("MK_COOP_PAD2SEEK"); seek && real(coop_p2) && coop_p2_t0) {
        if (std::strcmp(seek, "2") == 0)
            coop_seek_near(pad);
        else
            coop_seek_for(pad, coop_p2, 1);
    }
    coop_p2bot(pad);
    unstick(slot, pad);
    if (const char* press = mk_getenv("MK_COOP_BOTPRESS"); press && coop_p2_t0) {
        const int n = std::atoi(press);
        if (n >= 0 && n <= 7 && coop_now() % 900 <= 249) pad[kAnalog + n] = 255;
    }
    state_log(slot, pad);
}

void virtual_pad(int slot, uint32_t state) {
    const int live = coop_slot_cur;
    if (slot != live) coop_slot_set(slot);
    Pad pad = {};
    build_pad(slot, pad);
    if (coop_down[1] || versus_not_begun()) std::memset(pad, 0, sizeof pad);
    coop_slot_set(live);
    write_pad(state, ++s_pad_packets, pad);
    if (slot == 0) vs_pad_rules(1, state);
    vavodo_take_over(0, 8);
}

}  // namespace

void sub_001697D9() {
    const uint32_t handle = vavodo_arg(0), state = vavodo_arg(1);
    poll_log(handle);
    keeping_registers(mk_coop_input_sync);
    keeping_registers(coop_p2upg_item);
    versus_menu_trim();
    if (handle == kCoopIdleHandle) return idle_pad(state);
    const uint32_t slot = handle - kCoopPadHandle;
    if (slot <= 2) return virtual_pad(static_cast<int>(slot), state);
    player1_pad(handle, state);
}

void coop_pad_poll_reset_for_tests() {
    s_handle_lines = 0;
    coop_port_update_reset_for_tests();
}
