// Respawn, the downed pose and the respawn countdown texts.
//
// The respawn puts a downed player beside his partner, or on a spot of
// player 1's trail when the partner's surroundings are no place to stand,
// and gets him up. The pose keeps a downed player unhittable and pushes him
// into the fall until he lies. The countdown texts are what the co-op HUD
// shows of the players' waits.
#include "mods/coop/coop_respawn.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/own_machines.h"
#include "mods/coop_combat/pathmaps.h"
#include "mods/coop_hud/fonts.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"
#include "window/present_request.h"

using coop_words::kHeroClass;

namespace {

// Character words.
constexpr uint32_t kPos = 0xF0, kPathmapIndex = 0x2EC, kHealth = 0x2FC, kMaximum = 0x300;
constexpr uint32_t kFlags110 = 0x110, kFlags49C = 0x49C, kBody = 0x494, kBodyPos = 0xE8;
constexpr uint32_t kInputs0 = 0x3E0, kInputs1 = 0x3E4, kState = 0x408, kStateTime = 0x420;
constexpr uint32_t kMask0 = 0x428, kMask1 = 0x42C;
// The position's mirrors, each x, y, z.
constexpr uint32_t kMirrors[] = {0x90, 0x130, 0x140, 0x628};
// Hittable (+0x110) and downed (+0x49C).
constexpr uint32_t kHittable = 0x20, kDowned = 0x40;
// The set-position method: slot 10 of the class table.
constexpr uint32_t kSetPositionSlot = 0x28;
// The game's states and events.
constexpr uint32_t kLying = 50, kLyingToo = 52, kLyingThird = 54, kGetUpState = 47, kGetUpEvent = 28;
constexpr uint32_t kFallFirst = 44, kFallLast = 46, kGetUpFirst = 44, kGetUpLast = 47;
// The trail: spots farther than this from the partner are not chosen by
// distance; the wanted distance.
constexpr float kTrailReach = 15.0f, kTrailWanted = 3.0f;
constexpr uint32_t kReshowMs = 4000;
// The pose: the second push after this long, later ones after the longer
// wait, and no push beyond the cap.
constexpr uint32_t kRepushMs = 1501, kRepushFallenMs = 8000;
constexpr int kMostPushes = 30;
// The downed-player diagnostics.
constexpr uint32_t kDumpEveryMs = 60, kDumpFirst = 0x380, kDumpLast = 0x5FC;
constexpr uint32_t kShotFromMs = 200, kShotUntilMs = 4200, kShotEveryMs = 400;
// The countdown pictures: the text's box, shadow and text colours.
constexpr int kTextBox = 283, kGlyphAdvance = 18, kTextScale = 3;
constexpr uint32_t kShadowColour = 0xC0000000u, kTextColour = 0xFFFD413Fu;

coop_pose_state s_pose_p1;  // not per player: player 1's
COOP_PP(coop_pose_state, s_pose_px, {});
COOP_PP(int, s_reshow_logs, 0);
// Player 1's dumps in this down (not per player): the last dump's time, the
// dumps and the screenshots made.
uint32_t s_dump_t, s_dumps, s_shots;

bool on(const char* name) {
    return mk_getenv(name) != nullptr;
}

// A decimal switch, held to the int range (a value beyond it is its bound).
int number(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    if (!v) return fallback;
    const long long n = std::strtoll(v, nullptr, 10);
    return n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

// A switch's number as a float: beyond the float range its bound, not a
// number stays so (it caps nothing).
float float_number(const char* v) {
    const double d = std::strtod(v, nullptr);
    if (!(d == d)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kMost = std::numeric_limits<float>::max();
    return static_cast<float>(d < -kMost ? -kMost : d > kMost ? kMost : d);
}

bool real(uint32_t p) {
    return p >= 0x00010000u && p <= 0x87FFFFFFu;
}

float plane_distance(float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    return std::sqrt(dx * dx + dy * dy);
}

// --- respawn ---------------------------------------------------------------------

// The partner a respawning player comes back beside.
uint32_t partner_of(int which, uint32_t r) {
    const bool many = coop_mode() == 3 && mk_coop_nplayers() >= 3;
    if (which == 1) {
        const uint32_t x = many && coop_down[0] ? coop_x_up_actor() : 0u;
        return x && x != r ? x : coop_first_char;
    }
    const uint32_t x = many ? coop_x_up_actor() : 0u;
    return x ? x : coop_p2;
}

// The trail entry nearest to the wanted distance within reach of (ax, ay)
// (first on a tie), or -1.
int trail_pick(float ax, float ay) {
    int best = -1;
    float best_off = 0.0f;
    for (int i = 0; i < coop_trail_n && i < kCoopTrail; i++) {
        const float d = plane_distance(ax, ay, coop_trail[i].x, coop_trail[i].y);
        if (!(d <= kTrailReach)) continue;
        const float off = std::fabs(d - kTrailWanted);
        if (best < 0 || off < best_off) best = i, best_off = off;
    }
    return best;
}

// Whether the respawn puts him on trail entry *t (else beside the partner).
bool on_trail(int which, uint32_t partner, uint32_t pathmap, int* t) {
    if (coop_trail_n <= 0 || on("MK_COOP_NOTRAIL")) return false;
    const float ax = rdf(partner + kPos), ay = rdf(partner + kPos + 4);
    const int found = trail_pick(ax, ay);
    *t = found >= 0 ? found : (coop_trail_i - 1) & (kCoopTrail - 1);
    if (which == 0 && !on("MK_COOP_P1RESPAWNTRAIL")) return pathmap == 0;
    if (found >= 0 || pathmap == 0) return true;
    return coop_cell_clear(pathmap, ax, ay) == 0;
}

void write_position(uint32_t r, float x, float y, float z) {
    const float p[3] = {x, y, z};
    for (uint32_t i = 0; i < 3; i++) {
        wrf(r + kPos + 4 * i, p[i]);
        for (uint32_t m : kMirrors) wrf(r + m + 4 * i, p[i]);
    }
    const uint32_t body = rd32(r + kBody);
    if (body >= 0x80000000u && body <= 0x87FFFFFFu)
        for (uint32_t i = 0; i < 3; i++) wrf(body + kBodyPos + 4 * i, p[i]);
}

// The hero's own set-position method, so that the game's body and brain
// follow; left out when no function serves the class table's slot.
void set_position_method(uint32_t r, float x, float y, float z) {
    if (rd32(r) != kHeroClass) return;
    const uint32_t method = rd32(kHeroClass + kSetPositionSlot);
    if (!vavodo_lookup(method)) return;
    const uint32_t args[3] = {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)};
    mk_gcall_at(method, VAVODO_GCALL_RETURN, r, 3, args);
}

void place(int which, uint32_t r, uint32_t partner) {
    const bool partner_real = real(partner);
    const uint32_t pathmap = partner_real ? coop_pathmap(partner) : 0u;
    // Without a partner only a spot of the trail (the newest) is left.
    int t = (coop_trail_i - 1) & (kCoopTrail - 1);
    float x = 0, y = 0, z = 0;
    const bool trail_on = coop_trail_n > 0 && !on("MK_COOP_NOTRAIL");
    if (partner_real ? on_trail(which, partner, pathmap, &t) : trail_on) {
        const coop_trail_spot& s = coop_trail[t];
        x = s.x, y = s.y, z = s.z;
        wr32(r + kPathmapIndex, s.pathmap);
        const float d = partner_real ? plane_distance(x, y, rdf(partner + kPos), rdf(partner + kPos + 4)) : 0.0f;
        mk_dbg("[COOPDEATH] P%d back at %.1f %.1f %.1f (pathmap %u), a spot player 1 stood on, %.1f from P%d\n",
               which + 1, static_cast<double>(x), static_cast<double>(y), static_cast<double>(z), s.pathmap,
               static_cast<double>(d), 2 - which);
    } else if (partner_real) {
        x = rdf(partner + kPos);
        y = rdf(partner + kPos + 4);
        coop_place_target(partner, &x, &y);
        z = rdf(partner + kPos + 8);
        wr32(r + kPathmapIndex, rd32(partner + kPathmapIndex));
    } else {
        // Nobody to stand beside and no spot: he gets up where he lies.
        return;
    }
    write_position(r, x, y, z);
    set_position_method(r, x, y, z);
}

void hit_flags_back(int which, uint32_t r) {
    if (on("MK_COOP_NOHITFLAGS")) return;
    const uint32_t f49c = rd32(r + kFlags49C), f110 = rd32(r + kFlags110);
    const uint32_t n49c = f49c & ~kDowned, n110 = f110 | kHittable;
    wr32(r + kFlags49C, n49c);
    wr32(r + kFlags110, n110);
    if (n49c != f49c || n110 != f110)
        mk_dbg("[COOPDEATH] P%d hit flags restored: +49C %08X -> %08X, +110 %08X -> %08X\n", which + 1, f49c, n49c,
               f110, n110);
}

void get_up(int which, uint32_t r) {
    if (on("MK_COOP_NOGETUP")) return;
    const uint32_t state = rd32(r + kState);
    if (state == kLying || state == kLyingToo || state == kLyingThird) {
        const uint32_t s = static_cast<uint32_t>(number("MK_COOP_UPSET", static_cast<int>(kGetUpState)));
        mk_dbg("[COOPDEATH] P%d up from %u: block mask %08X %08X, inputs %08X %08X -> state %u\n", which + 1, state,
               rd32(r + kMask1), rd32(r + kMask0), rd32(r + kInputs1), rd32(r + kInputs0), s);
        wr32(r + kMask0, 0);
        wr32(r + kMask1, 0);
        wr32(r + kState, s);
        wr32(r + kStateTime, 0);
    }
}

void get_up_event(int which, uint32_t r) {
    if (on("MK_COOP_NOGETUP")) return;
    const uint32_t state = rd32(r + kState);
    if (state < kGetUpFirst || state > kGetUpLast) return;
    coop_hero_state(r, number("MK_COOP_UPEV", static_cast<int>(kGetUpEvent)));
    coop_upwatch[which] = static_cast<int>(coop_now());
}

// --- pose ------------------------------------------------------------------------

uint32_t pose_character(int i) {
    return i == 0 ? coop_first_char : coop_p2;
}

// The fall event a push raises.
int fall_event() {
    if (mk_getenv("MK_COOP_DOWNEV1")) return number("MK_COOP_DOWNEV1", 0);
    if (!mk_vs_on() || on("MK_VS_REALDEATH")) return 1;
    if (mk_vs_tdm()) return on("MK_VS_TDMKNOCK") ? 2 : 1;
    return on("MK_VS_KNOCK1V1") || on("MK_VS_TDMKNOCK") ? 2 : 1;
}

void push(int i, uint32_t c, coop_pose_state& p, uint32_t now) {
    p.stage = 1;
    p.push_t = now;
    p.pushes += 1;
    const bool versus = mk_vs_on() != 0;
    if (versus && !on("MK_VS_DIEMASK")) {
        if (on("MK_COOP_DOWNLOG"))
            mk_dbg("[COOPDOWN] P%d mask %08X %08X cleared\n", i + 1, rd32(c + kMask1), rd32(c + kMask0));
        wr32(c + kMask0, 0);
        wr32(c + kMask1, 0);
    }
    if (versus && mk_getenv("MK_VS_DIESET")) {
        wr32(c + kState, static_cast<uint32_t>(number("MK_VS_DIESET", 0)));
        wr32(c + kStateTime, 0);
        return;
    }
    coop_hero_state(c, fall_event());
}

void pose_pushes(int i, uint32_t c, coop_pose_state& p, uint32_t now) {
    const uint32_t state = rd32(c + kState);
    if (state == kLying) {
        p.stage = 3;
        return;
    }
    if (state >= kFallFirst && state <= kFallLast) {
        if (const char* hold = mk_getenv("MK_COOP_DOWNHOLD")) {
            const float cap = float_number(hold);
            if (rdf(c + kStateTime) > cap) wrf(c + kStateTime, cap);
        }
        p.stage = 2;
        return;
    }
    const uint32_t since = coop_age(now, p.push_t);
    if (p.stage == 0 ||
        (p.pushes < kMostPushes && ((p.stage == 1 && since >= kRepushMs) || (p.stage >= 2 && since >= kRepushFallenMs))))
        push(i, c, p, now);
}

// Player 1's dumps while he is down: his words every 60 ms, and pictures of
// the frame through the presenter.
void player1_diagnostics(uint32_t c, uint32_t now) {
    const uint32_t down_ms = now - static_cast<uint32_t>(coop_down_t[0]);
    if (const char* shot = mk_getenv("MK_VS_DOWNSHOT")) {
        const uint32_t every = static_cast<uint32_t>(number("MK_VS_DOWNSHOTMS", static_cast<int>(kShotEveryMs)));
        const uint64_t next = kShotFromMs + uint64_t{s_shots} * (every ? every : kShotEveryMs);
        if (down_ms >= next && next <= kShotUntilMs) {
            const char* folder = std::strcmp(shot, "1") == 0 || !*shot ? mk_exe_dir() : shot;
            char path[300];
            std::snprintf(path, sizeof path, "%s/down_%04u_st%u.bmp", folder, down_ms, rd32(c + kState));
            xbox_PresentDumpRequest(path);
            s_shots++;
        }
    }
    if (on("MK_COOP_DOWNDUMP") && (s_dumps == 0 || coop_age(now, s_dump_t) >= kDumpEveryMs)) {
        s_dump_t = now;
        s_dumps++;
        mk_dbg("[DOWNDUMP] P1 down %u ms, state %u:\n", down_ms, rd32(c + kState));
        for (uint32_t at = kDumpFirst; at <= kDumpLast; at += 32) {
            char line[128];
            int n = std::snprintf(line, sizeof line, "[DOWNDUMP] +%03X", at);
            for (uint32_t w = at; w < at + 32 && w <= kDumpLast; w += 4)
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %08X", rd32(c + w));
            mk_dbg("%s\n", line);
        }
    }
}

// --- countdown -------------------------------------------------------------------

// The down flag and time of player n + 1 (0 player 1); false for a player
// not in the game.
bool down_of(int n, int* down, uint32_t* since) {
    if (n == 0) {
        *down = coop_down[0];
        *since = static_cast<uint32_t>(coop_down_t[0]);
        return true;
    }
    if (coop_hero_n(n) < 0x10000u) return false;
    int t = 0;
    coop_slot_peek(n - 1, &coop_down[1], down, sizeof *down);
    coop_slot_peek(n - 1, &coop_down_t[1], &t, sizeof t);
    *since = static_cast<uint32_t>(t);
    return true;
}

void draw_countdown(uint32_t* picture, const char* text) {
    std::memset(picture, 0, sizeof coop_rs_px[0]);
    const int x = (kTextBox - kGlyphAdvance * static_cast<int>(std::strlen(text))) / 2;
    coop_px_text(picture, x + 2, 22, text, kTextScale, kShadowColour);
    coop_px_text(picture, x, 20, text, kTextScale, kTextColour);
}

}  // namespace

uint8_t coop_dp_from;
char coop_rs_first[kCoopRsText];
char coop_rs_more[kCoopRsMore][kCoopRsText];
uint32_t coop_rs_px[kCoopRsMore][kCoopRsWidth * kCoopRsHeight];
std::atomic<int> coop_rs_n;
std::atomic<int> coop_rs_ver;
std::atomic<uint32_t> coop_rs_t;
std::atomic<int> coop_rs_y;

coop_pose_state& coop_pose(int i) {
    return i == 0 ? s_pose_p1 : s_pose_px;
}

void coop_respawn(int which) {
    if (which != 0 && which != 1) return;
    const uint32_t r = which == 0 ? coop_first_char : coop_p2;
    if (!real(r)) return;
    const uint32_t partner = partner_of(which, r);
    place(which, r, partner);
    wr32(r + kHealth, rd32(r + kMaximum));
    hit_flags_back(which, r);
    get_up(which, r);
    const uint32_t before = rd32(r + kState);
    get_up_event(which, r);
    const uint32_t after = rd32(r + kState);
    mk_dbg("[COOPDEATH] P%d get-up from state %u -> %u\n", which + 1, before, after);
    coop_down[which] = 0;
    if (which == 1) {
        coop_p2_reshow();
        coop_p2_reshow_until = coop_now() + kReshowMs;
    }
    mk_dbg("[COOPDEATH] P%d respawned beside P%d (health %d, state %u)\n", which + 1, 2 - which,
           static_cast<int32_t>(rd32(r + kHealth)), after);
}

void coop_down_pose(uint32_t now) {
    for (int i = coop_dp_from ? 1 : 0; i <= 1; i++) {
        coop_pose_state& p = coop_pose(i);
        const uint32_t c = pose_character(i);
        if (!coop_down[i] || c < 0x10000u) {
            p.stage = p.pushes = 0;
            if (i == 0) s_shots = s_dumps = 0;
            continue;
        }
        if (!on("MK_COOP_NOHITFLAGS")) {
            wr32(c + kFlags49C, rd32(c + kFlags49C) | kDowned);
            wr32(c + kFlags110, rd32(c + kFlags110) & ~kHittable);
        }
        if (i == 0) player1_diagnostics(c, now);
        const uint32_t state = rd32(c + kState);
        if (state != p.last_state && on("MK_COOP_DOWNLOG"))
            mk_dbg("[COOPDOWN] P%d down %u ms: state %u -> %u (stage %d, time %.2f)\n", i + 1,
                   now - static_cast<uint32_t>(coop_down_t[i]), p.last_state, state, p.stage,
                   static_cast<double>(rdf(c + kStateTime)));
        p.last_state = state;
        if (!on("MK_COOP_NODOWNPOSE")) pose_pushes(i, c, p, now);
    }
}

void coop_p2_reshow() {
    const int n = coop_p2w_vis_n < coop_np2w ? coop_p2w_vis_n : coop_np2w;
    for (int i = 0; i < n && i < kCoopP2Objects; i++) {
        const uint32_t o = coop_p2w[i], bits = coop_p2w_vis[i];
        if (o < 0x10000u || bits == 0) continue;
        const uint32_t word = rd32(o + kFlags110);
        if ((word & bits) == bits) continue;
        wr32(o + kFlags110, word | bits);
        if (s_reshow_logs < 8) {
            s_reshow_logs++;
            mk_dbg("[COOPDEATH] P2's weapon %08X drawn again (+110 %08X, as before his fall %08X)\n", o, word | bits,
                   bits);
        }
    }
    coop_p2_show_hands(0);
}

void coop_rs_set(int element, int y) {
    const uint32_t wait = coop_respawn_wait();
    coop_rs_first[0] = 0;
    if (element < 0 || mk_vs_on() || coop_mode() != 3) {
        coop_rs_n.store(0, std::memory_order_relaxed);
        return;
    }
    const uint32_t now = coop_now();
    char texts[1 + kCoopRsMore][kCoopRsText];
    int k = 0;
    const int players = mk_coop_nplayers();
    for (int n = 0; n < players && n < 1 + kCoopRsMore; n++) {
        int down = 0;
        uint32_t since = 0;
        if (!down_of(n, &down, &since) || !down) continue;
        const uint32_t elapsed = now - since;
        // In 64 bits: a long wait from the switch must not wrap.
        const uint64_t seconds = elapsed < wait ? (uint64_t{wait} - elapsed + 999) / 1000 : 0;
        std::snprintf(texts[k++], kCoopRsText, "P%d RESPAWN %u", n + 1, static_cast<uint32_t>(seconds));
    }
    if (k == 0) {
        coop_rs_n.store(0, std::memory_order_relaxed);
        return;
    }
    std::memcpy(coop_rs_first, texts[0], kCoopRsText);
    const int more = k - 1;
    bool changed = more != coop_rs_n.load(std::memory_order_relaxed);
    for (int i = 0; i < more; i++) {
        if (std::strcmp(coop_rs_more[i], texts[1 + i]) != 0) changed = true;
        std::memcpy(coop_rs_more[i], texts[1 + i], kCoopRsText);
    }
    if (more > 0 && changed) {
        for (int i = 0; i < more; i++) draw_countdown(coop_rs_px[i], coop_rs_more[i]);
        coop_rs_ver.fetch_add(1, std::memory_order_relaxed);
    } else if (more == 0 && changed) {
        coop_rs_ver.fetch_add(1, std::memory_order_relaxed);
    }
    coop_rs_y.store(y, std::memory_order_relaxed);
    coop_rs_n.store(more, std::memory_order_relaxed);
    coop_rs_t.store(now | 1, std::memory_order_relaxed);
}

void coop_respawn_reset_for_tests() {
    s_pose_p1 = {};
    s_dump_t = s_dumps = s_shots = 0;
    coop_dp_from = 0;
    std::memset(coop_rs_first, 0, sizeof coop_rs_first);
    std::memset(coop_rs_more, 0, sizeof coop_rs_more);
    std::memset(coop_rs_px, 0, sizeof coop_rs_px);
    coop_rs_n.store(0, std::memory_order_relaxed);
    coop_rs_ver.store(0, std::memory_order_relaxed);
    coop_rs_y.store(0, std::memory_order_relaxed);
    coop_rs_t.store(0, std::memory_order_relaxed);
}
