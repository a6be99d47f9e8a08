// The cheat-code entry's log and the GameApp frame's screen switch hook.
#include "mods/fixes/play_flow.h"

#include "mods/fixes/game_words.h"
#include "mods/mods_calls.h"
#include "runtime/env.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"

int mk_cheat_ran;
screen_next_record g_screen_next_record;

namespace {

constexpr uint32_t kCheatWords = 0x0043C5B0, kCheatProgress = 0x0043C5C0;
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kHeld = 0x006B278C, kUsed = 0x006B2784, kPortRecord = 332;
constexpr uint32_t kPlayUpdate = 0x00173F84;  // the play screen's update function
constexpr uint32_t kCodeFrom = 0x00012000, kCodeTo = 0x0016FFFF;

struct Budgets {
    int cheat = 200, switches = 40;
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
    g_left = {};
    g_cheatlog = -1;
    g_last_called = 0;
    g_last_held = 0;
}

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
