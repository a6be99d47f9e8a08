// The play screen's update and the screens it runs, the cheat-code entry's
// log and the GameApp frame's screen switch hook.
#include "mods/fixes/play_flow.h"

#include "mods/coop/coop_mode.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/menus_tick.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "mods/net/net_state.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

int mk_cheat_ran;
int s_scr_path;
screen_next_record g_screen_next_record;

namespace {

constexpr uint32_t kCheatWords = 0x0043C5B0, kCheatProgress = 0x0043C5C0;
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kHeld = 0x006B278C, kUsed = 0x006B2784, kPortRecord = 332;
constexpr uint32_t kPlayUpdate = 0x00173F84;  // the play screen's update function
constexpr uint32_t kCodeFrom = 0x00012000, kCodeTo = 0x0016FFFF;
constexpr uint32_t kCheatEntry = 0x000C5B50;
constexpr uint32_t kSubScreenSite = 0x0007C6C5;  // the play update's call of the in-play sub-screen
constexpr uint32_t kNextScreen = 4;
constexpr uint32_t kControllerOrigin = 0x001AFC3C;
constexpr uint32_t kPlayBytes = 0x4DDC;  // three bytes of the play screen, logged
constexpr uint32_t kObjectsFrom = 0x00010000;

struct Budgets {
    int cheat = 200, switches = 40, coop_cheat = 3, done_check = 12, pause_menu = 6, sub_screen = 6;
};
Budgets g_left;
int g_cheatlog = -1;
uint64_t g_last_called;
uint32_t g_last_held;

bool spend(int& left) {
    if (left <= 0) return false;
    left--;
    return true;
}

}  // namespace

void play_flow_reset() {
    mk_cheat_ran = 0;
    s_scr_path = 0;
    g_left = {};
    g_cheatlog = -1;
    g_last_called = 0;
    g_last_held = 0;
}

namespace {

// In co-op the pause screen is the co-op one, which does not poll the cheat
// entry as the game's in-play sub-screen does: the update polls it itself.
bool coop_pause_wants_cheats() {
    if (mk_cheat_ran) return false;
    if (coop_mode() == 0) return false;
    return mk_game_paused_now() && !mk_vs_on() && !mk_net_on() && !mk_getenv("MK_COOP_NOCHEATS");
}

// A screen the play update runs: its body, then, when it reports done, the
// path it ended and a line with its next screen.
void sub_screen_done(void (*body)(), int path, int& budget, const char* name) {
    const uint32_t screen = g_ecx;
    body();
    if ((g_eax & 0xFF) == 0) return;
    s_scr_path = path;
    if (spend(budget)) mk_dbg("[SCREEN] %s done: next %u\n", name, rd32(screen + kNextScreen));
}

}  // namespace

// Play screen update (ecx the screen; al done): a done without a next
// screen from 1 to 11 is cancelled, so play goes on.
void sub_0007C340() {
    s_scr_path = 0;
    mk_cheat_ran = 0;
    const uint32_t screen = g_ecx;
    sub_0007C340_gen();
    if (coop_pause_wants_cheats()) {
        mk_gcall_at(kCheatEntry, kSubScreenSite, g_ecx, 0, nullptr);
        if (spend(g_left.coop_cheat)) mk_dbg("[CHEAT] co-op pause: cheat entry checked\n");
    }
    if ((g_eax & 0xFF) == 0 || screen < kObjectsFrom) return;
    const uint32_t next = rd32(screen + kNextScreen);
    if ((next >= 1 && next <= 11) || mk_getenv("MK_SCREEN_NOCHECK")) return;
    if (spend(g_left.done_check))
        mk_dbg("[SCREEN] play \"done\" (path %d) with no next screen (%u; +4DDC %02X %02X %02X, 0x1AFC3C %u): play goes "
               "on\n",
               s_scr_path, next, rd8(screen + kPlayBytes), rd8(screen + kPlayBytes + 1), rd8(screen + kPlayBytes + 2),
               rd8(kControllerOrigin));
    g_eax &= ~0xFFu;
}

// Pause menu (ecx the screen; al done).
void sub_0007BFC0() { sub_screen_done(sub_0007BFC0_gen, 1, g_left.pause_menu, "7BFC0 (pause menu?)"); }

// In-play sub-screen (ecx the screen; al done).
void sub_0007B950() { sub_screen_done(sub_0007B950_gen, 2, g_left.sub_screen, "7B950"); }

// Cheat-code entry: the game's body, then the entries and the pad under
// MK_CHEATLOG, three kinds of line from one budget.
void sub_000C5B50() {
    const uint32_t before = rd32(kCheatProgress);
    mk_cheat_ran = 1;
    if (g_cheatlog < 0) g_cheatlog = mk_getenv("MK_CHEATLOG") ? 1 : 0;
    sub_000C5B50_gen();
    if (!g_cheatlog) return;
    const uint32_t port = rd32(kPrimaryPort);
    const uint32_t held = port > 3 ? 0 : rd32(kHeld + kPortRecord * port);
    const uint32_t used = port > 3 ? 0 : rd32(kUsed + kPortRecord * port);
    const uint32_t after = rd32(kCheatProgress);
    if (after != before && spend(g_left.cheat))
        mk_dbg("[CHEAT] entered %u -> %u: %u %u %u %u | port %u held %08X used %08X\n", before, after, rd32(kCheatWords),
               rd32(kCheatWords + 4), rd32(kCheatWords + 8), rd32(kCheatWords + 12), port, held, used);
    const uint64_t now = mk_sim_tick();
    if (now - g_last_called >= 1001) {
        g_last_called = now;
        if (spend(g_left.cheat)) mk_dbg("[CHEAT] called (port %u, held %08X, used %08X)\n", port, held, used);
    }
    if (held != g_last_held) {
        g_last_held = held;
        if (spend(g_left.cheat)) mk_dbg("[CHEAT] call: held %08X used %08X\n", held, used);
    }
}

// The GameApp frame's screen switch: recorded, then for the first 40 calls
// the screen's update, the play update and the guest code addresses found
// on the stack are logged. The next id is left as it is.
void mk_screen_next(uint32_t screen, uint32_t next_id) {
    g_screen_next_record.calls++;
    g_screen_next_record.screen = screen;
    g_screen_next_record.next_id = next_id;
    if (g_screen_next_record.probe) g_screen_next_record.probe(screen, next_id);
    if (!spend(g_left.switches)) return;
    uint32_t found[12] = {};
    int n = 0;
    for (uint32_t k = 0; k < 128 && n < 12; k++) {
        const uint32_t word = rd32(g_esp + 4 * k);
        if (word >= kCodeFrom && word <= kCodeTo) found[n++] = word;
    }
    // The update is its virtual slot 4, read only through pointers into guest memory.
    const uint32_t table = screen >= 0x10000 ? rd32(screen) : 0;
    const uint32_t update = table >= 0x10000 ? rd32(table + 0x10) : 0;
    mk_dbg("[SCREEN] update %08X (play: %08X)\n", update, rd32(kPlayUpdate));
    mk_dbg("[SCREEN] screen %u (object %08X) done: next %u | stack %X %X %X %X %X %X %X %X\n", rd32(fixes::kScreenId),
           screen, next_id, found[0], found[1], found[2], found[3], found[4], found[5], found[6], found[7]);
}
