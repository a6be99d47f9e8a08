// The versus step of the extra players: player 2's step runs the whole
// match's frame; with more than two players the steps of players 3 and 4
// take their downs and guard them against falls off the arena (the edge
// guard: the last spot where he stood safely, and a put-back there or beside
// a living team-mate). Game thread only, outside any guest context.
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_frame.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_round.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kPos = 0xF0, kPosCopy = 0x090, kHealth = 0x2FC, kState = 0x408;
constexpr int kSamples = 8;
constexpr uint32_t kSampleEveryMs = 50, kSampleFreshMs = 1000, kRepeatFallMs = 3000;
// A drop from the recent peak below kFirmDrop still counts as standing; below
// kStillDrop he is standing still even under the floor line.
constexpr float kFirmDrop = 2.5f, kStillDrop = 0.5f;
constexpr float kProbeUp = 2.0f, kProbeDown = 10.0f, kFarBelow = 150.0f;
constexpr float kBackUp = 0.5f, kBesideX = 1.5f, kBesideUp = 3.0f;
constexpr float kTestSink = 40.0f;

// Per player: the safe spot, the level it belongs to, the height history,
// the last put-back and the sink test's progress.
struct edge_guard {
    float sx, sy, sz;
    int32_t have;
    int32_t lv;
    float hz[kSamples];
    uint32_t ht[kSamples];
    int32_t hi;
    uint32_t back_t;
    int32_t dn;
    uint32_t t0;
};
COOP_PP(edge_guard, vs_px_edge, {0.0f, 0.0f, 0.0f, 0, -1, {}, {}, 0, 0, 0, 0});

bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool present(uint32_t p) { return p >= 0x00010000u; }

// Falling, getting up and lying: never a safe spot.
bool unsafe_state(uint32_t st) {
    return st == 44 || st == 45 || st == 46 || st == 49 || st == 52;
}

bool free_for_all() { return on("MK_VS_FFA") || mk_vs_ffa_mode(); }

// MK_VS_PXDROP as milliseconds, saturated to 32 bits.
uint64_t drop_test_ms(const char* text) {
    const unsigned long long v = std::strtoull(text, nullptr, 10);
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v;
}

// Player 4 is sunk 40 units twice: ms and 2 x ms after his first guarded frame.
void sink_test(edge_guard& e, uint32_t c, uint32_t now) {
    const char* ms_text = mk_getenv("MK_VS_PXDROP");
    if (!ms_text || coop_slot_cur != 2) return;
    if (e.t0 == 0) e.t0 = now;
    if (e.dn > 1 || uint64_t(now - e.t0) <= drop_test_ms(ms_text) * uint64_t(e.dn + 1)) return;
    e.dn++;
    wrf(c + kPos + 8, rdf(c + kPos + 8) - kTestSink);
    wrf(c + kPosCopy + 8, rdf(c + kPosCopy + 8) - kTestSink);
    mk_dbg("[VS] test: P4 sunk 40 units\n");
}

void clear_history(edge_guard& e) {
    for (uint32_t& t : e.ht) t = 0;
}

// Samples his height every 50 ms (and at once when the clock went back).
void sample(edge_guard& e, float z, uint32_t now) {
    const uint32_t newest = e.ht[(e.hi + kSamples - 1) & (kSamples - 1)];
    if (now >= newest && now - newest < kSampleEveryMs) return;
    e.hz[e.hi] = z;
    e.ht[e.hi] = now;
    e.hi = (e.hi + 1) & (kSamples - 1);
}

// All eight samples taken within the last second.
bool history_fresh(const edge_guard& e, uint32_t now) {
    for (const uint32_t t : e.ht)
        if (t == 0 || now - t > kSampleFreshMs) return false;
    return true;
}

// The safe-spot refresh over a full history: 1 when the phase ends here
// (the spot taken, or standing still), 0 when the fall test must run.
bool stands_safely(edge_guard& e, float x, float y, float z, float floor, uint32_t st, bool old_floor) {
    float peak = z;
    for (const float h : e.hz)
        if (h > peak) peak = h;
    const float drop = peak - z;
    const bool firm = drop < kFirmDrop && (z > floor || (drop < kStillDrop && !old_floor));
    if (firm && !unsafe_state(st)) {
        e.sx = x, e.sy = y, e.sz = z;
        return true;
    }
    return drop < kStillDrop && !old_floor;
}

// The player beside whom a repeated fall puts him back (0 none): in
// free-for-all any other living player, else a team-mate by the parity of
// the player number; first one standing above the floor, then (teams only)
// any living team-mate.
uint32_t partner_for(int self) {
    const bool ffa = free_for_all();
    for (int pass = 0; pass < (ffa ? 1 : 2); pass++) {
        for (int i = 0; i < 4; i++) {
            const uint32_t b = coop_hero_n(i);
            if (i == self || !present(b) || coop_hero_down_n(i)) continue;
            if (!ffa && (i & 1) != (self & 1)) continue;
            if (pass == 0 && !(rdf(b + kPos + 8) > vs_floor(rdf(b + kPos), rdf(b + kPos + 4)))) continue;
            return b;
        }
    }
    return 0;
}

void edge_guard_step(uint32_t c, uint32_t now) {
    edge_guard& e = vs_px_edge;
    sink_test(e, c, now);
    const float x = rdf(c + kPos), y = rdf(c + kPos + 4), z = rdf(c + kPos + 8);
    const uint32_t st = rd32(c + kState);
    const bool old_floor = on("MK_VS_OLDFLOOR");

    if (static_cast<uint32_t>(e.lv) != coop_level_n) {
        e.lv = static_cast<int32_t>(coop_level_n);
        e.back_t = 0;
        clear_history(e);
        e.have = 0;
    }
    if (!e.have) e.sx = x, e.sy = y, e.sz = z, e.have = 1;
    sample(e, z, now);

    const float floor = vs_floor(x, y);
    if (history_fresh(e, now) && stands_safely(e, x, y, z, floor, st, old_floor)) return;

    // The fall test: under the floor line with nothing just below his feet,
    // or far below the safe spot.
    const bool under = floor > z;
    bool fallen = under && (old_floor || vs_los(x, y, z + kProbeUp, x, y, z - kProbeDown));
    if (!fallen) fallen = z < e.sz - kFarBelow;
    if (!fallen) return;

    float spot[3] = {e.sx, e.sy, e.sz + kBackUp};
    uint32_t beside = 0;
    if (e.back_t != 0 && now - e.back_t < kRepeatFallMs) {
        // The safe spot failed a moment ago: beside another player instead.
        beside = partner_for(coop_slot_cur + 1);
        if (beside) {
            spot[0] = rdf(beside + kPos) + kBesideX;
            spot[1] = rdf(beside + kPos + 4);
            spot[2] = rdf(beside + kPos + 8) + kBesideUp;
        }
        if (free_for_all()) {
            float start[3];
            if (!on("MK_VS_OLDBACK") && vs_ffa_spot_all(coop_slot_cur, start, 1))
                spot[0] = start[0], spot[1] = start[1], spot[2] = start[2];
            beside = 0;
        }
    }

    e.back_t = now | 1u;
    vs_place(c, spot);
    for (uint32_t i = 0; i < 3; i++) wrf(c + kPosCopy + 4 * i, spot[i]);
    clear_history(e);
    if (beside) e.sx = spot[0], e.sy = spot[1], e.sz = rdf(beside + kPos + 8);
    mk_dbg("[VS] P%d fell %s at %.1f %.1f %.1f: back at %.1f %.1f %.1f%s\n", coop_slot_cur + 2,
           under ? "through the map" : "far", double(x), double(y), double(z), double(spot[0]), double(spot[1]),
           double(spot[2]), beside ? " (beside another)" : "");
}

}  // namespace

void coop_vs_step() {
    if (coop_slot_cur == 0) {
        vs_frame();
        return;
    }
    const uint32_t c = coop_p2;
    if (!mk_vs_tdm() || !present(c)) return;
    const uint32_t now = coop_now();

    const bool was_down = coop_down[1] != 0;
    if (!was_down && static_cast<int32_t>(rd32(c + kHealth)) <= 0) {
        coop_down[1] = 1;
        coop_down_t[1] = static_cast<int>(now);
        wr32(c + kHealth, 1);
        mk_dbg("[VS] P%d down\n", coop_slot_cur + 2);
    }
    // In these steps the downed pose serves him alone, not player 1.
    coop_dp_from = 1;
    coop_down_pose(now);
    coop_dp_from = 0;
    // He keeps 1 on the frame he goes down, then lies at 0.
    if (was_down && coop_down[1] && !on("MK_VS_REALDEATH")) wr32(c + kHealth, 0);

    if (!on("MK_VS_NOEDGEGUARD")) edge_guard_step(c, now);
}
