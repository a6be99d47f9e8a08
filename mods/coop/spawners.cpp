// Enemy multiplication through spawners: the spawn commands' overrides, the
// pool bookkeeping and the pool watch of the extra player's step.
#include "mods/coop/coop_spawners.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_copies.h"
#include "mods/coop/coop_level_load.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/game_words.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_context.h"
#include "runtime/host_calls.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"

coop_pool_rec coop_pool[kCoopPoolMax];
uint32_t coop_lad_force;

namespace {

constexpr uint32_t kSpawnerClass = 0x00174B60;  // class table of spawners
constexpr uint32_t kLadderClass = 0x00174A90;   // derived: ladder spawners
constexpr uint32_t kScriptSelfFn = 0x0009E180;  // the running script's self object
constexpr uint32_t kSendOutSlot = 0xC4;         // sends out the next ready character
constexpr uint32_t kReady = 0x3D0, kFirstNode = 0x3D4, kNodeCharacter = 0x0C;
constexpr uint32_t kFlags = 0x110, kOutOfPlay = 0x200000, kHealth = 0x2FC, kBackToPool = 0x3B8;
constexpr int kAskMax = 128, kCapEach = 60, kCapSpawnLog = 80, kFirstLookups = 4;

struct ask_rec {
    uint32_t spawner, clock;
};
ask_rec coop_ask[kAskMax];
int coop_nask;
uint32_t s_tables_level;  // the level the tables below were filled in
bool s_tables_filled;

// Per-message counters of the run.
int s_no_extra_n, s_extra_n, s_spawn_n, s_pools_n, s_revive_n, s_back_n, s_sends_n;

bool on(const char* name) { return mk_getenv(name) != nullptr; }
int env_ms(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    return v ? std::atoi(v) : fallback;
}

uint32_t class_of(uint32_t object) { return fixes::there(object, 4) ? rd32(object) : 0u; }
bool hero_character(uint32_t object) { return class_of(object) == coop_words::kHeroClass; }
bool ladder_spawner(uint32_t object) { return class_of(object) == kLadderClass; }
// A spawner, or a ladder spawner unless those are left out.
bool multiplying_spawner(uint32_t object) {
    const uint32_t c = class_of(object);
    return c == kSpawnerClass || (c == kLadderClass && !on("MK_COOP_NOLADDERMULT"));
}
int32_t ready_of(uint32_t spawner) { return static_cast<int32_t>(rd32(spawner + kReady)); }
uint32_t next_ready(uint32_t spawner) {
    const uint32_t node = rd32(spawner + kFirstNode);
    return fixes::there(node, kNodeCharacter + 4) ? rd32(node + kNodeCharacter) : 0u;
}
uint32_t send_out(uint32_t spawner) {
    const uint32_t zero = 0;
    return mk_vcall_at(spawner, kSendOutSlot, VAVODO_GCALL_RETURN, 1, &zero);
}
int32_t health_of(uint32_t character) { return static_cast<int32_t>(rd32(character + kHealth)); }

// The tables of one level are gone once another level is seen; the pool
// itself is emptied by the level reset.
void level_check() {
    if (s_tables_filled && s_tables_level == coop_level_n) return;
    s_tables_filled = true;
    s_tables_level = coop_level_n;
    coop_nask = 0;
}

void note_ask(uint32_t spawner) {
    for (int i = 0; i < coop_nask; i++)
        if (coop_ask[i].spawner == spawner) {
            coop_ask[i].clock = coop_now();
            return;
        }
    if (coop_nask < kAskMax) coop_ask[coop_nask++] = {spawner, coop_now()};
}

uint32_t script_self() {
    return mk_gcall_at(kScriptSelfFn, VAVODO_GCALL_RETURN, 0, 0, nullptr);
}

void spawner_extras(uint32_t sp) {
    const int m = coop_enemy_mult();
    for (int i = 1; i <= m - 1; i++) {
        if (ready_of(sp) < 2) return;
        const uint32_t next = next_ready(sp);
        if (!coop_mult_kind(next)) {
            if (s_no_extra_n < kCapEach && ++s_no_extra_n)
                mk_dbg("[COOPMULT] @SpawnAnObject on %08X: no extra, its next is '%s' (not a melee orc)\n", sp,
                       coop_nm(next));
            return;
        }
        const uint32_t sent = send_out(sp);
        if (s_extra_n < kCapEach && ++s_extra_n)
            mk_dbg("[COOPMULT] @SpawnAnObject on %08X: extra %d of %d sent out %08X '%s'\n", sp, i, m - 1, sent,
                   coop_nm(sent));
        if (sent == 0) return;
    }
}

int records_of(uint32_t spawner) {
    int n = 0;
    for (int i = 0; i < coop_npool; i++) n += coop_pool[i].spawner == spawner;
    return n;
}

void pool_watch() {
    const int m = coop_enemy_mult();
    if (coop_npool <= 0 || (m < 2 && !on("MK_SPAWNLOG"))) return;
    const int32_t r = m - 1;
    const uint32_t t = coop_now();
    const bool no_small = on("MK_COOP_NOSMALLPOOL");
    for (int i = 0; i < coop_npool && i < kCoopPoolMax; i++) {
        coop_pool_rec& p = coop_pool[i];
        const uint32_t x = p.character;
        if (!hero_character(x)) continue;
        const bool out = (rd32(x + kFlags) & kOutOfPlay) != 0;
        if (out) {
            if (p.was_in_play && !p.revived) {
                p.was_in_play = 0;
                if (records_of(p.spawner) <= 2 && p.revivals < r && coop_mult_kind(x) && !no_small) {
                    p.revivals++, p.revived = 1, p.waiting_since = t;
                    if (s_revive_n < kCapEach && ++s_revive_n)
                        mk_dbg("[COOPMULT] %08X '%s' back in spawner %08X's pool by the game (revival %d of %d)\n", x,
                               coop_nm(x), p.spawner, p.revivals, r);
                }
            }
        } else if (health_of(x) > 0) {
            p.was_in_play = 1;
        }
        if (p.revived && out) {
            const uint32_t sp = p.spawner;
            const bool small = records_of(sp) < 3;
            if (!fixes::there(sp, kFirstNode + 4)) {
                p.revived = 0, p.waiting_since = 0;
                continue;
            }
            const bool plain = class_of(sp) == kSpawnerClass;
            const int32_t ready = ready_of(sp);
            if (plain && small && ready == 1 && !no_small) {
                uint32_t asked = 0;
                bool ever = false;
                for (int k = 0; k < coop_nask; k++)
                    if (coop_ask[k].spawner == sp) asked = coop_ask[k].clock, ever = true;
                if (ever && coop_age(t, asked) < static_cast<uint32_t>(env_ms("MK_COOP_SMALLPOOLWAIT", 5000))) {
                    if (!p.waiting_since) p.waiting_since = t | 1;
                    if (coop_age(t, p.waiting_since) < 30000) continue;
                }
            }
            p.revived = 0, p.waiting_since = 0;
            if (!plain || on("MK_COOP_MULTNOSPAWN")) continue;
            if (!(ready >= 2 || (small && ready == 1 && !no_small))) continue;
            if (!coop_mult_kind(next_ready(sp))) continue;
            const uint32_t s = send_out(sp);
            p.sent_out = s;
            if (s >= 0x10000) wr8(s + kBackToPool, 0);
            if (s_sends_n < kCapEach && ++s_sends_n)
                mk_dbg("[COOPMULT] spawner %08X sends out %08X (revived %08X)%s\n", sp, s, x,
                       s == x ? "" : s ? " (another of its pool)" : " (none)");
            continue;
        }
        if (health_of(x) <= 0) {
            if (rd8(x + kBackToPool) || !coop_mult_kind(x)) continue;
            if (!p.dead_since) {
                p.dead_since = t | 1;
            } else if (coop_age(t, p.dead_since) >= static_cast<uint32_t>(env_ms("MK_COOP_MULTDELAY", 10000)) &&
                       p.revivals < r) {
                wr8(x + kBackToPool, 1);
                p.revivals++, p.dead_since = 0, p.revived = 1, p.was_in_play = 0;
                if (s_back_n < kCapEach && ++s_back_n)
                    mk_dbg("[COOPMULT] %08X '%s' back to spawner %08X's pool (revival %d of %d)\n", x, coop_nm(x),
                           p.spawner, p.revivals, r);
            }
        } else {
            p.dead_since = 0;
        }
    }
}

}  // namespace

uint32_t coop_spawnlog(const char*, vavodo_fn body) {
    body();
    return g_eax;
}

uint32_t coop_a6480() {
    const uint32_t first = coop_lkn;
    const uint32_t result = coop_spawnlog("AddToSpawnPool", sub_000A6480_gen);
    if (!mk_coop_active() || result != 1) return result;
    uint32_t sp = 0, x = 0;
    for (uint32_t i = first; i < coop_lkn && i < first + kFirstLookups; i++) {
        const uint32_t o = coop_lk[i % 64].object;
        if (!sp && multiplying_spawner(o)) sp = o;
        if (!x && hero_character(o)) x = o;
    }
    if (!sp || !x) return result;
    if (on("MK_SPAWNLOG") && s_pools_n < kCapSpawnLog && ++s_pools_n)
        mk_dbg("[COOPMULT] spawner %08X '%s' at %.1f %.1f %.1f pools %08X '%s'\n", sp, coop_nm(sp),
               rdf(sp + 0xF0), rdf(sp + 0xF4), rdf(sp + 0xF8), x, coop_nm(x));
    for (int i = 0; i < coop_npool; i++)
        if (coop_pool[i].character == x) {
            coop_pool[i].spawner = sp;
            return result;
        }
    if (coop_npool < kCoopPoolMax) coop_pool[coop_npool++] = {sp, x, 0, 0, 0, 0, 0, 0};
    return result;
}

void coop_lad_keep(uint32_t, uint32_t, uint32_t) {}

void coop_pool_frame_x() {
    level_check();
    pool_watch();
    coop_copies_watch();
}

// SpawnAnObject: extras follow the script's own spawn.
void sub_000AB520() {
    if (!mk_coop_active()) {
        coop_spawnlog("SpawnAnObject", sub_000AB520_gen);
        return;
    }
    level_check();
    const uint32_t sp = script_self();
    if (on("MK_SPAWNLOG") && multiplying_spawner(sp) && s_spawn_n < kCapSpawnLog && ++s_spawn_n)
        mk_dbg("[COOPMULT] @SpawnAnObject on %08X: %d ready, %d spawned, next '%s'\n", sp, ready_of(sp),
               static_cast<int32_t>(rd32(sp + 0x3DC)), coop_nm(next_ready(sp)));
    const uint32_t result = coop_spawnlog("SpawnAnObject", sub_000AB520_gen);
    if (multiplying_spawner(sp)) {
        note_ask(sp);
        if (!on("MK_COOP_MULTNOSPAWN") && class_of(sp) == kSpawnerClass) spawner_extras(sp);
    }
    g_eax = result;
}

void coop_spawners_reset_for_tests() {
    std::memset(coop_pool, 0, sizeof coop_pool);
    coop_lad_force = 0;
    coop_nask = 0;
    s_tables_filled = false;
    s_no_extra_n = s_extra_n = s_spawn_n = s_pools_n = s_revive_n = s_back_n = s_sends_n = 0;
}
