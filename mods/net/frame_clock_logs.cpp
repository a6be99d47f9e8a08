// The frame step's developer logs and dumps. Guest words at addresses taken
// from game data or from a switch are read only where the address space maps
// them: a wild pointer shows as "????????" or skips its object, never faults.
#include "mods/net/frame_clock_logs.h"

#include "mods/net/frame_clock.h"
#include "runtime/env.h"

namespace {

struct LogSwitches {
    bool read = false;
    bool level_log = false;
};
LogSwitches s_sw;

const LogSwitches& switches() {
    if (!s_sw.read) {
        s_sw.level_log = mk_getenv("MK_LVLLOG") != nullptr;
        s_sw.read = true;
    }
    return s_sw;
}

}  // namespace

void frame_logs_level_reset() {
    if (switches().level_log)
        mk_dbg("  [LVLRESET] at game %u ms, level clock was %u (frame %.0f ms)\n", mk_game_ms, mk_lvl_ms, mk_real_ms);
}

void frame_logs_level_step(uint32_t, uint32_t, uint32_t) {}

void frame_logs_player_step() {}

void frame_logs_dump_step(uint32_t, uint32_t, uint32_t, uint32_t) {}

void frame_logs_reset() {
    s_sw = LogSwitches{};
}
