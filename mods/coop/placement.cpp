// The placement step of an extra player: the side duties that run once per
// extra player per frame before his own update, then the rules that put him
// beside player 1 on player 1's pathmap when he fell, is held at an edge, was
// left behind by a jump of player 1, is far behind or stuck, or the host
// called him, and the write that carries such a placement out over three
// frames. C is the live slot's character, P the guest player (player 1).
#include <cmath>
#include <cstdint>

#include "guest/targeting/path_map.h"
#include "kernel/file_services.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_take.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/projectile_hits.h"
#include "mods/coop_combat/own_machines.h"
#include "mods/coop_combat/pathmaps.h"
#include "mods/coop_combat/weapon_commands.h"
#include "mods/coop/placement.h"
#include "mods/menus/coop_settings.h"
#include "mods/net/lockstep.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/vavodo.h"

COOP_PP_GLOBAL(coop_place_record, coop_place_state, {});

namespace {

// Character words.
constexpr uint32_t kX = 0xF0, kY = 0xF4, kZ = 0xF8;
constexpr uint32_t kCopy90 = 0x090, kCopy130 = 0x130, kCopy140 = 0x140, kFallPos = 0x628, kCopy250 = 0x250;
constexpr uint32_t kPathmapIndex = 0x2EC, kBodyMember = 0x3D0, kBrain = 0x494;
constexpr uint32_t kBrainPos = 0xE8, kBodyPosA = 0x40, kBodyPosB = 0x214;
constexpr uint32_t kSetPosition = 0x28;  // class-table entry of the set-position method
// Pathmap record words: the box's corners.
constexpr uint32_t kPmMin = path_map::Map::kMin, kPmMax = path_map::Map::kMax;
// Controller port records: 332 bytes each, the stick at +0x14 / +0x18.
constexpr uint32_t kPortRecords = 0x006B2758, kPortBytes = 332, kStickX = 0x14, kStickY = 0x18;

constexpr int kPlaceWrites = 3;
constexpr float kFallBelow = 12.0f;
constexpr uint32_t kFallMs = 1000, kEdgeMs = 1500, kStartMs = 300, kCatchUpMs = 500, kStuckMs = 2000;
constexpr uint32_t kVoidHoldMs = 7999, kSceneFollowLogMs = 1000;

bool present(uint32_t p) { return p >= 0x10000u; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool console_ram(uint32_t p) { return p >= 0x80000000u && p <= 0x87FFFFFFu; }

struct spot {
    float x, y, z;
};
spot position(uint32_t c) { return {rdf(c + kX), rdf(c + kY), rdf(c + kZ)}; }
float plane_d2(const spot& a, const spot& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
void write3(uint32_t at, float x, float y, float z) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
}

uint32_t now() { return coop_now(); }
void start(uint32_t& timer) {
    if (!timer) timer = now() | 1u;
}
uint32_t age(uint32_t timer) { return coop_age(now(), timer); }
// A rule's timer: stopped whenever `holds` is false; true once the condition
// has held for more than `ms`, which stops the timer again.
bool held_for(uint32_t& timer, bool holds, uint32_t ms) {
    if (!holds) {
        timer = 0;
        return false;
    }
    start(timer);
    if (age(timer) <= ms) return false;
    timer = 0;
    return true;
}

// The live slot's stick pushed: x² + y² of his port's record.
float stick_push() {
    const uint32_t port = kPortRecords + kPortBytes * static_cast<uint32_t>(coop_slot_cur + 1);
    const float x = rdf(port + kStickX), y = rdf(port + kStickY);
    return x * x + y * y;
}

int class_at(uint32_t pm, float x, float y) {
    int cx, cy;
    coop_pm_cell_of(pm, x, y, &cx, &cy);
    return coop_pm_cell(pm, cx, cy);
}

// What every rule shares: the two characters, whether both are there, the
// downs and the scene, read once per call.
struct frame_view {
    uint32_t c, p;
    bool both;
    bool down;  // either player
    bool scene;
};

// "Put beside player 1": the next three calls write; a fresh target is
// looked for where asked.
void put_beside(bool fresh) {
    coop_place_frames = kPlaceWrites;
    if (fresh) coop_place_state.place_have = 0;
}

// --- phase 10: the twin refresh ----------------------------------------------------

// The hero type and weapon ids of his pick, again whenever the game changed
// his twin's type word (the type's set-up also gives him full health, so it
// is not repeated on every frame).
void twin_refresh(uint32_t c) {
    if (!present(c) || c != coop_twin) return;
    coop_place_record& s = coop_place_state;
    const uint32_t type = rd32(c + 0x2F0);
    if (s.refresh_twin == c && s.refresh_type == type) return;
    coop_p2_own_type("in play");
    coop_p2_weapon_ids("in play");
    s.refresh_twin = c;
    s.refresh_type = rd32(c + 0x2F0);
}

// --- phase 12: the fall rule -----------------------------------------------------------

void fall_rule(const frame_view& v) {
    coop_place_record& s = coop_place_state;
    if (coop_place_frames > 0 || !v.both || v.scene) {
        s.low_t = 0;
        return;
    }
    const float below = rdf(v.p + kZ) - rdf(v.c + kZ);
    if (!held_for(s.low_t, !v.down && below > kFallBelow, kFallMs)) return;
    put_beside(false);
    mk_dbg("[COOP2] player 2 fell (%.1f units below player 1): put beside him\n", static_cast<double>(below));
}

// --- phase 13: the edge fix ---------------------------------------------------------------

bool near_edge(uint32_t pm, const spot& c) {
    return c.x - rdf(pm + kPmMin) < 1.0f || rdf(pm + kPmMax) - c.x < 1.0f || c.y - rdf(pm + kPmMin + 4) < 1.0f ||
           rdf(pm + kPmMax + 4) - c.y < 1.0f;
}
bool inside_box(uint32_t pm, const spot& c) {
    return rdf(pm + kPmMin) <= c.x && c.x <= rdf(pm + kPmMax) && rdf(pm + kPmMin + 4) <= c.y &&
           c.y <= rdf(pm + kPmMax + 4) && rdf(pm + kPmMin + 8) <= c.z && c.z <= rdf(pm + kPmMax + 8);
}

void edge_fix(const frame_view& v, float push) {
    coop_place_record& s = coop_place_state;
    // Without both characters there is nobody to hold: the fix starts over.
    if (!v.both) {
        s.step = 0;
        s.t0 = 0;
        return;
    }
    const spot c = position(v.c), p = position(v.p);
    const uint32_t tc = coop_pathmap(v.c), tp = coop_pathmap(v.p);
    const bool wanted = push > 0.09f && tc && tp && tc != tp && coop_place_frames <= 0 && !v.scene && !v.down &&
                        !on("MK_COOP_NOEDGEFIX") && near_edge(tc, c) &&
                        (inside_box(tp, c) || std::fabs(c.z - p.z) < 8.0f);
    if (!wanted && s.step == 0) {
        s.t0 = 0;
        return;
    }
    if (!s.t0) {
        start(s.t0);
        s.sx = c.x;
        s.sy = c.y;
        return;
    }
    if (age(s.t0) <= kEdgeMs) return;
    const float mx = c.x - s.sx, my = c.y - s.sy;
    if (push <= 0.09f || mx * mx + my * my >= 1.0f) {
        s.step = 0;
        s.t0 = 0;
    } else if (s.step == 1) {
        s.step = 0;
        s.t0 = 0;
        put_beside(false);
        mk_dbg("[COOP2] player 2 still held at %.2f %.2f (pathmap %d): put beside player 1\n",
               static_cast<double>(c.x), static_cast<double>(c.y), static_cast<int>(rd32(v.c + kPathmapIndex)));
    } else {
        mk_dbg("[COOP2] player 2 held at his pathmap's edge (%d) at %.2f %.2f, inside player 1's (%d): given player "
               "1's\n",
               static_cast<int>(rd32(v.c + kPathmapIndex)), static_cast<double>(c.x), static_cast<double>(c.y),
               static_cast<int>(rd32(v.p + kPathmapIndex)));
        wr32(v.c + kPathmapIndex, rd32(v.p + kPathmapIndex));
        s.step = 1;
        s.t0 = now() | 1u;
        s.sx = c.x;
        s.sy = c.y;
    }
}

// --- phase 16: the jump follow and the pathmap-back rule -----------------------------------

void jump_follow(const frame_view& v) {
    coop_place_record& s = coop_place_state;
    if (on("MK_COOP_NOJUMPFOLLOW") || !v.both || v.p != s.prev_p1) return;
    const spot p = position(v.p);
    const float dx = p.x - s.lx, dy = p.y - s.ly, d2 = dx * dx + dy * dy;
    if (!(d2 > 36.0f)) return;
    const char* text;
    if (coop_pathmap(v.p) || on("MK_COOP_OLDNOPMJUMP")) {
        put_beside(true);
        s.place_nopm = 0;
        text = "player 2 with him";
    } else {
        s.place_nopm = 1;
        text = "off the pathmaps, player 2 left where he is until player 1 has one";
    }
    mk_dbg("[COOP2] player 1 moved %.1f units in a frame (to %.1f %.1f %.1f, %s%s, pathmap %d): %s\n",
           static_cast<double>(std::sqrt(d2)), static_cast<double>(p.x), static_cast<double>(p.y),
           static_cast<double>(p.z), v.scene ? "in a cutscene" : "in play", xbox_MoviePlaying() ? ", movie" : "",
           static_cast<int>(rd32(v.p + kPathmapIndex)), text);
}

void pathmap_back(const frame_view& v) {
    coop_place_record& s = coop_place_state;
    if (!v.both || coop_place_frames > 0 || s.place_nopm != 1 || !coop_pathmap(v.p)) return;
    s.place_nopm = 0;
    const spot c = position(v.c), p = position(v.p);
    const float d2 = plane_d2(c, p);
    if (!(d2 > 64.0f) && !(c.z < p.z - 15.0f)) return;
    put_beside(true);
    mk_dbg("[COOP2] player 1's pathmap now there: player 2 (%.1f units off) put on the path beside him\n",
           static_cast<double>(std::sqrt(d2)));
}

// --- phase 18: the cutscene follow ------------------------------------------------------------

void scene_follow(const frame_view& v) {
    coop_place_record& s = coop_place_state;
    if (v.both && v.p == s.prev_p1 && coop_place_frames <= 0 && v.scene && !xbox_MoviePlaying() &&
        s.place_off_ok == 1 && !on("MK_COOP_NOSCENEFOLLOW")) {
        const spot p = position(v.p);
        const float dx = p.x - s.lx, dy = p.y - s.ly, d2 = dx * dx + dy * dy;
        if (d2 > 0.0001f && d2 <= 36.0f) {
            float tx = p.x + s.place_ox, ty = p.y + s.place_oy;
            const uint32_t pm = coop_pathmap(v.p);
            if (pm && class_at(pm, tx, ty) != 0 && class_at(pm, p.x, p.y) == 0) {
                coop_place_target(v.p, &tx, &ty);
                s.place_ox = tx - p.x;
                s.place_oy = ty - p.y;
            }
            wrf(v.c + kX, tx);
            wrf(v.c + kY, ty);
            wrf(v.c + kZ, p.z);
            write3(v.c + kCopy90, tx, ty, p.z);
            if (!s.lt2 || age(s.lt2) >= kSceneFollowLogMs) {
                s.lt2 = now() | 1u;
                mk_dbg("[COOP2] cutscene: player 1 walking (%.1f %.1f), player 2 with him at %.1f %.1f\n",
                       static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(tx),
                       static_cast<double>(ty));
            }
        }
    }
    s.prev_p1 = v.p;
    if (present(v.p)) {
        s.lx = rdf(v.p + kX);
        s.ly = rdf(v.p + kY);
    }
}

// --- phase 20: the start-of-play check ------------------------------------------------------------

// The 3 x 3 block around C's cell in P's pathmap: every cell inside and of
// class 0 in both layers (class 2 is no clear ground here).
bool clear_block(uint32_t pm, const spot& c) {
    int cx, cy;
    coop_pm_cell_of(pm, c.x, c.y, &cx, &cy);
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++)
            if (coop_pm_cell(pm, cx + dx, cy + dy) != 0) return false;
    return true;
}

void start_of_play(const frame_view& v) {
    coop_place_record& s = coop_place_state;
    if (v.scene || !present(v.p) || xbox_MoviePlaying() || !present(v.c)) {
        coop_start_place = 1;
        s.play_t = 0;
        return;
    }
    // The timer runs only while the check may fire: a placement stops it.
    const bool armed = coop_start_place == 1 && coop_place_frames <= 0 && !on("MK_COOP_NOSTARTPLACE");
    if (!held_for(s.play_t, armed, kStartMs)) return;
    coop_start_place = 0;
    const spot c = position(v.c), p = position(v.p);
    const uint32_t pm = coop_pathmap(v.p);
    const bool clear = !pm || clear_block(pm, c);
    const float d = std::sqrt(plane_d2(c, p));
    if ((clear && d <= 8.0f) || v.down) {
        mk_dbg("[COOP2] start of play: player 2 %.1f units from player 1, left there\n", static_cast<double>(d));
        return;
    }
    put_beside(false);
    mk_dbg("[COOP2] start of play: player 2 %.1f units from player 1%s, put beside him\n", static_cast<double>(d),
           clear ? "" : ", not on a clear walkable cell");
}

// --- phase 21: the catch-up -------------------------------------------------------------------------

void catch_up(const frame_view& v, bool teleport) {
    coop_place_record& s = coop_place_state;
    const bool old = on("MK_COOP_OLDCATCHUP");
    const bool allowed = old || (present(v.p) && coop_pathmap(v.p) && !v.scene);
    if (coop_place_frames > 0 || !v.both || v.down || !allowed || on("MK_COOP_NOCATCHUP") || (old && !teleport)) {
        s.far_t = 0;
        return;
    }
    const float leash = 1.5f * coop_leash_radius();
    const float r2 = mk_coop_percam() ? 1e18f : leash * leash;
    coop_test_far();
    coop_test_drop();
    coop_test_void();
    if (coop_goto_hold() || (s.void_t && age(s.void_t) <= kVoidHoldMs)) {
        s.far_t = 0;
        return;
    }
    const spot c = position(v.c), p = position(v.p);
    const float d2 = plane_d2(c, p);
    const bool far = (d2 > r2 && teleport && !mk_vs_on()) || c.z < p.z - 15.0f;
    if (!held_for(s.far_t, far, kCatchUpMs)) return;
    put_beside(false);
    mk_dbg("[COOP2] catch-up: player 2 %.1f units from player 1, put beside him\n",
           static_cast<double>(std::sqrt(d2)));
}

// --- phase 22: the stuck rule ---------------------------------------------------------------------------

void stuck_rule(const frame_view& v, bool teleport, float push) {
    coop_place_record& s = coop_place_state;
    if (coop_place_frames > 0 || !v.both || mk_vs_on() || v.down || on("MK_COOP_NOSTUCKPUT") || !teleport ||
        !(push > 0.25f)) {
        s.st_t = 0;
        return;
    }
    const spot c = position(v.c);
    const float mx = c.x - s.st_x, my = c.y - s.st_y;
    if (!s.st_t || mx * mx + my * my > 0.16f) {
        s.st_t = now() | 1u;
        s.st_x = c.x;
        s.st_y = c.y;
        return;
    }
    const float d2 = plane_d2(c, position(v.p));
    if (age(s.st_t) <= kStuckMs || !(d2 > 36.0f)) return;
    s.st_t = 0;
    put_beside(false);
    mk_dbg("[COOP2] stuck: player 2 held at %.1f %.1f %.1f for 2 s, %.1f from player 1: put beside him\n",
           static_cast<double>(c.x), static_cast<double>(c.y), static_cast<double>(c.z),
           static_cast<double>(std::sqrt(d2)));
}

// --- phase 23: the host's call ----------------------------------------------------------------------------

void host_call(const frame_view& v) {
    const uint32_t bit = 1u << coop_slot_cur;
    if (!(mk_net_bring_mask & bit)) return;
    mk_net_bring_mask &= ~bit;
    if (coop_place_frames > 0 || !v.both || coop_down[1]) return;
    put_beside(false);
    mk_dbg("[COOP2] the host's call: player %d put beside player 1\n", coop_slot_cur + 2);
}

// --- phase 24: the write ------------------------------------------------------------------------------------

void write_placement(const frame_view& v) {
    coop_place_record& s = coop_place_state;
    if (!present(v.p) || !present(v.c) || coop_place_frames <= 0) return;
    const spot p = position(v.p);
    // A target of another level (a placement cut off by the level reset) is
    // never reused.
    if (!s.place_have || s.place_lv != coop_level_n) {
        s.place_have = 1;
        s.place_lv = coop_level_n;
        coop_place_target(v.p, &s.place_x, &s.place_y);
        s.place_ox = s.place_x - p.x;
        s.place_oy = s.place_y - p.y;
        s.place_off_ok = 1;
    }
    coop_place_frames -= 1;
    s.after = 2;
    const float x = s.place_x, y = s.place_y, z = p.z;
    mk_dbg("[COOP2] place: writing %.2f %.2f %.2f (was %.2f %.2f)\n", static_cast<double>(x),
           static_cast<double>(y), static_cast<double>(z), static_cast<double>(rdf(v.c + kX)),
           static_cast<double>(rdf(v.c + kY)));
    write3(v.c + kX, x, y, z);
    if (coop_place_frames <= 0) s.place_have = 0;
    write3(v.c + kCopy140, x, y, z);
    write3(v.c + kCopy130, x, y, z);
    write3(v.c + kCopy90, x, y, z);
    if (!on("MK_COOP_NOFALLPLACE")) {
        write3(v.c + kFallPos, x, y, z);
        if (const uint32_t brain = rd32(v.c + kBrain); console_ram(brain)) write3(brain + kBrainPos, x, y, z);
    }
    if (!on("MK_COOP_NOPLACECALL") && rd32(v.c) == coop_words::kHeroClass) {
        // The set-position method as the game calls it; skipped by mk_gcall
        // when nothing serves the address.
        const uint32_t args[3] = {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)};
        mk_gcall(rd32(coop_words::kHeroClass + kSetPosition), v.c, 3, args);
    }
    if (on("MK_COOP_250PLACE")) write3(v.c + kCopy250, x, y, z);
    if (on("MK_COOP_INSTPLACE")) {
        if (const uint32_t body = rd32(v.c + kBodyMember); console_ram(body)) {
            write3(body + kBodyPosA, x, y, z);
            write3(body + kBodyPosB, x, y, z);
        }
    }
}

}  // namespace

void coop_place() {
    coop_sector_wake();     // 1
    coop_potions_frame();   // 2
    coop_boss_share();      // 3
    coop_pm_probe();        // 4
    coop_pm_teleports();
    coop_pm_log();
    coop_trail_frame();     // 5
    coop_own_machines_x();  // 6
    coop_pdmg_frame_x();
    coop_state_lines();     // 7
    coop_aim_head();
    coop_aim_state();
    coop_cam_jump();
    coop_p2_words();
    coop_mirrors();         // 8
    coop_vs_hp_log();       // 9
    twin_refresh(coop_p2);  // 10
    if (mk_vs_on() && !on("MK_VS_COOPPLACE")) {  // 11
        coop_place_frames = 0;
        coop_start_place = 0;
        return;
    }
    // The characters are read again after the tests that may move them.
    const auto view = [] {
        const uint32_t c = coop_p2, p = rd32(coop_words::kPlayer);
        return frame_view{c, p, present(c) && present(p), coop_down[0] != 0 || coop_down[1] != 0,
                          mk_in_scene() != 0};
    };
    const float push = stick_push();
    fall_rule(view());              // 12
    edge_fix(view(), push);         // 13
    coop_unseen_watch();            // 14
    coop_sector_log();
    coop_p1_track();                // 15
    coop_test_park();
    jump_follow(view());            // 16
    pathmap_back(view());
    coop_goal_scan();               // 17
    coop_p1_trace();
    scene_follow(view());           // 18
    coop_after_write_log();         // 19
    coop_place_probe();
    start_of_play(view());          // 20
    const bool teleport = mk_coop_setting(3) != 0;
    catch_up(view(), teleport);     // 21
    stuck_rule(view(), teleport, push);  // 22
    host_call(view());              // 23
    write_placement(view());        // 24
}
