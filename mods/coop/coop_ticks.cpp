// Small co-op services: the scene test, the leash radius, the health percent,
// the enemy revival, the god-mode tick and the player 1 move dump.
#include "mods/coop/coop_ticks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "kernel/file_services.h"
#include "mods/coop/coop_character.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/game_words.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

using coop_words::kHeroClass;

namespace {

// Byte offsets into a character. kFlags2 is the highest one used here, which is why present()
// probes it.
constexpr uint32_t kRole = 0x114, kHealth = 0x2FC, kHealthMost = 0x300, kState = 0x408, kStateTime = 0x420;
constexpr uint32_t kFlags = 0x110, kFlags2 = 0x49C;
constexpr uint32_t kBlockMasks[2] = {0x428, 0x42C}, kInputWords[2] = {0x3E4, 0x3E0};

// The fallback serves only an unset variable: text without a number gives 0, and "125x" gives 125.
// Values beyond 32 bits stop at the nearest limit.
int32_t decimal(const char* text, int32_t fallback) {
    if (!text) return fallback;
    return static_cast<int32_t>(std::clamp<long>(std::strtol(text, nullptr, 10), INT32_MIN, INT32_MAX));
}

// A character of the co-op list whose words are there to be read.
bool present(uint32_t c) {
    return c >= 0x10000u && c <= 0x87FFFFFFu && fixes::readable(c) && fixes::readable(c + kFlags2);
}

// Signed, so health driven below zero counts as dead rather than as a huge number.
int32_t health_of(uint32_t c) {
    return static_cast<int32_t>(rd32(c + kHealth));
}

bool enemy(uint32_t c) {
    return present(c) && rd32(c + kRole) == 3;
}

}  // namespace

static float s_leash = -1.0f;  // not per player: a switch, read once

int mk_in_scene() {
    if (rd32(fixes::kScreenId) != 6 || xbox_MoviePlaying()) return 0;
    const uint64_t now = mk_sim_tick(), drawn = mk_hud_drawn_ms;
    // The first test keeps the unsigned subtraction from wrapping when the drawn time is ahead.
    // With now at 5000, a HUD last drawn at 4699 counts as a scene and one drawn at 4700 does not.
    return now >= drawn && now - drawn >= 301 ? 1 : 0;
}

float coop_leash_radius() {
    if (s_leash < 0.0f) {
        const char* text = mk_getenv("MK_COOP_LEASH");
        const float r = text ? std::strtof(text, nullptr) : 28.0f;
        // Written so that anything not at least 2 gives 2, including text that reads as 0 or as
        // NaN. The stored radius is therefore never negative, and -1 can mean not read yet.
        s_leash = r >= 2.0f ? r : 2.0f;
    }
    return s_leash;
}

int32_t mk_hp_pct() {
    return decimal(mk_getenv("MK_HPPCT"), 125);
}

void mk_foe_revive(uint32_t e, int32_t health) {
    if (!present(e)) return;
    const uint32_t before = rd32(e + kState);
    const uint32_t state = static_cast<uint32_t>(decimal(mk_getenv("MK_FOEUPSTATE"), 1));
    // Must be judged before health and flag are overwritten below. A living enemy only gets the
    // health and flag changes; a dead one also has his masks, inputs, state and state time reset.
    const bool dead = health_of(e) < 1 || (rd32(e + kFlags2) & 0x40u);
    // A request below 1 means full health: with 0 asked and a maximum of 80, he gets 80.
    const int32_t hp = health >= 1 ? health : static_cast<int32_t>(rd32(e + kHealthMost));
    wr32(e + kHealth, static_cast<uint32_t>(hp));
    wr32(e + kFlags2, rd32(e + kFlags2) & ~0x40u);
    wr32(e + kFlags, rd32(e + kFlags) | 0x20u);
    if (dead) {
        for (uint32_t w : kBlockMasks) wr32(e + w, 0);
        for (uint32_t w : kInputWords) wr32(e + w, 0);
        wr32(e + kState, state);
        wr32(e + kStateTime, 0);
        if (const char* event = mk_getenv("MK_FOEUPEV")) coop_hero_state(e, std::atoi(event));
    }
    if (mk_getenv("MK_FOEDEATHLOG"))
        mk_dbg("[FOEDEATH] %08X revived: state %u -> %u, hp %d\n", e, before, rd32(e + kState), hp);
}

// One enemy killed per MK_ENEMYKILL milliseconds.
static void kill_one_enemy(const char* interval) {
    COOP_PP(uint32_t, s_last_kill, 0);
    const uint32_t now = coop_now();
    // The unsigned difference stays right when the clock wraps. The time is stored even if no
    // enemy is found, so the next search also waits a full interval.
    if (now - s_last_kill <= static_cast<uint32_t>(std::atoi(interval))) return;
    s_last_kill = now;
    for (int i = 0; i < std::min(coop_nchars, kCoopChars); i++) {
        const uint32_t c = coop_chars[i];
        // Enemies of another class are passed over, and the return below ends the search after one
        // kill.
        if (!enemy(c) || rd32(c) != kHeroClass || health_of(c) <= 0) continue;
        wr32(c + kHealth, 0);
        coop_hero_state(c, 1);
        mk_dbg("[TEST] enemy %08X killed\n", c);
        return;
    }
}

void mk_coop_god_tick() {
    if (!coop_mode()) return;
    if (const char* interval = mk_getenv("MK_ENEMYKILL")) kill_one_enemy(interval);
    // Only health above 1 is lowered, so an enemy already at 0 is not brought back by the write.
    if (mk_getenv("MK_ENEMYHP1"))
        for (int i = 0; i < std::min(coop_nchars, kCoopChars); i++)
            if (enemy(coop_chars[i]) && health_of(coop_chars[i]) > 1) wr32(coop_chars[i] + kHealth, 1);
    // Remembered because the loop switches slots, and coop_p2 changes with each switch; the caller
    // gets his slot back at the end.
    const int live = coop_slot_cur;
    const int extra = coop_nx();
    for (int s = 0; s < extra && s < 3; s++) {
        coop_slot_set(s);
        if (coop_p2 >= 0x10000u && present(coop_p2)) {
            const int32_t most = static_cast<int32_t>(rd32(coop_p2 + kHealthMost));
            // A maximum of 0 or less is not copied, as that would take the player's health away
            // instead of filling it.
            if (most > 0) wr32(coop_p2 + kHealth, static_cast<uint32_t>(most));
        }
    }
    coop_slot_set(live);
}

void mk_coop_p1_dump() {
    for (int i = 0; i < std::min(coop_p1mvn, 40); i++)
        mk_dbg("[COOP2]          P1 moved by %08X: %u calls, sum of squared steps %.4f\n", coop_p1mv[i].fn,
               coop_p1mv[i].calls, static_cast<double>(coop_p1mv[i].sum));
    // Empties the list through its count, so the entries just printed are not printed again.
    coop_p1mvn = 0;
}

void coop_ticks_reset_for_tests() {
    s_leash = -1.0f;
}
