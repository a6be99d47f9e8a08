// The controller port update's override: before the game's own update runs,
// fixed virtual handles go into the empty handle words of the co-op ports,
// so the game opens ports 1 to 3 for the extra players (and port 0 for a
// test pad of player 1); then the main menu's guard and the care of the
// game's pool. Game thread only.
#include <cstdint>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pad_poll.h"
#include "mods/menus/main_menu.h"
#include "runtime/env.h"
#include "runtime/pool_overrides.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kHandleWords = 0x006B289C;  // port 0's handle word; records 332 bytes apart
constexpr uint32_t kPortBytes = 332;
constexpr uint32_t kPoolFree = 0x006B1CE4;  // the game pool's bytes left
constexpr uint32_t kPoolRecord = 0x006B1CF4;
constexpr uint32_t kPoolAt = 0x006B1CFC;
constexpr uint32_t kScreen = 0x004AD050;
constexpr uint32_t kDrainAfterMs = 20000, kDrainedBytes = 0x4000;
constexpr int32_t kPoolLogStep = 0x40000;

// Program-wide: the port update is the game's, not a player's.
int s_spilled_early;
int s_drain_logged;
int32_t s_pool_lowest = 0x7FFFFFFF;

uint32_t handle_word(uint32_t port) { return kHandleWords + port * kPortBytes; }

// Writes `handle` into the port's word when no device holds it.
bool attach(uint32_t port, uint32_t handle) {
    if (rd32(handle_word(port)) != 0) return false;
    wr32(handle_word(port), handle);
    return true;
}

// Slot n's character: the live one, or as its saved block holds it (0 for
// a slot without a block yet).
uint32_t character_of(int slot) {
    if (slot == coop_slot_cur) return coop_p2;
    if (!coop_slot_mem[slot]) return 0;
    uint32_t c = 0;
    coop_slot_peek(slot, &coop_p2, &c, sizeof c);
    return c;
}

void attach_ports() {
    if (mk_getenv("MK_COOP_P1PORT") && attach(0, kCoopIdleHandle))
        mk_dbg("[COOP2] test: port 0: an idle pad for player 1\n");
    if (!coop_p2) return;
    if (mk_coop_active() && attach(1, kCoopPadHandle)) mk_dbg("[COOP2] port 1: virtual pad attached\n");
    for (int i = 1; coop_mode() == 3 && i < mk_coop_nplayers() - 1; i++) {
        if (character_of(i) && attach(static_cast<uint32_t>(i + 1), kCoopPadHandle + static_cast<uint32_t>(i)))
            mk_dbg("[COOP2] port %d: virtual pad attached (player %d)\n", i + 1, i + 2);
    }
}

void pool_care() {
    if (!coop_p2_t0) return;
    if (mk_getenv("MK_POOL_SPILLEARLY") && !s_spilled_early && coop_mode() == 3 && mk_coop_nplayers() >= 3) {
        s_spilled_early = 1;
        if (!pool_spill_base) mk_pool_spill_ready();
    }
    // The pool override drains to 64 KB on the same switch; the lower floor wins.
    if (mk_getenv("MK_POOL_TESTDRAIN") && coop_now() - coop_p2_t0 > kDrainAfterMs) {
        if (rd32(kPoolFree) > kDrainedBytes) wr32(kPoolFree, kDrainedBytes);
        if (!s_drain_logged) {
            s_drain_logged = 1;
            mk_dbg("[POOL] test: the pool drained to 16 KB\n");
        }
    }
}

void pool_log() {
    if (!rd32(kPoolRecord)) return;
    const auto free_bytes = static_cast<int32_t>(rd32(kPoolFree));
    if (free_bytes >= s_pool_lowest - kPoolLogStep) return;
    s_pool_lowest = free_bytes;
    mk_dbg("[POOL] the game's 32 MB pool: %d KB left (screen %u; at %08X)\n", free_bytes / 1024, rd32(kScreen),
           rd32(kPoolAt));
}

}  // namespace

void sub_000E7DB0() {
    attach_ports();
    mk_mm_guard();
    pool_care();
    pool_log();
    sub_000E7DB0_gen();
}

void coop_port_update_reset_for_tests() {
    s_spilled_early = s_drain_logged = 0;
    s_pool_lowest = 0x7FFFFFFF;
}
