// The versus camera: one shot of every fighter in the game's play camera,
// its heading kept from call to call and turned away from walls, the eye
// pulled in where a wall hides the fighters; and the probes it stands on.
#include "mods/heroes/heroes_switch.h"
#include "mods/versus/vs_geometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/versus/vs_camera_log.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/contiguous_memory.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_context.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kLevelWord = 0x001BB2A4, kCameraWord = 0x0043B164, kPathmaps = 0x004204B0;
constexpr uint32_t kLosRoutine = 0x00062D30;
constexpr int kPathmapCount = 256;
// The camera's fields.
constexpr uint32_t kLook = 0x40, kEye = 0x50, kHeading = 0x60, kLook2 = 0x64, kEye2 = 0x74, kHeading2 = 0x84;
// The pathmap record's fields.
constexpr uint32_t kPmMin = 0x48, kPmMax = 0x58, kPmCell = 0x68, kPmCells = 0x6C, kPmW = 0x70, kPmH = 0x74,
                   kPmBytes = 0x78;

// These scale the shot by how far apart the fighters stand: the first 6 of spread are free, then
// each further unit adds 0.5 to the distance and 0.25 to the height. At a spread of 16 the excess
// is 10, so a base of 17 back and 9.5 up becomes 22 and 12.
constexpr float kLookUp = 1.5f, kQuietSpread = 6.0f, kBackPerSpread = 0.5f, kUpPerSpread = 0.25f;
constexpr float kBigBack = 9.0f, kBigUp = 6.0f, kTakeLook = 8.0f, kTakeEye = 26.0f, kFallDrop = 6.0f;
// Radians: headings are searched in 15 degree steps, but one call turns the kept heading by about
// 2 degrees at most for the walk test and about 4 for the line of sight.
constexpr float kStep = 0.2617994f, kTurnWalk = 0.035f, kTurnLos = 0.07f;
constexpr float kShrinkBack = 0.84f, kShrinkUp = 0.93f, kPullStep = 0.01f, kPullMargin = 0.92f, kUpFloor = 2.5f;
constexpr float kKeepBelow = 200.0f, kQuarter = 1.5707963f;

uint32_t vs_cam_level = 0xFFFFFFFFu;  // not per player
// Negative means centre_of_more gave no spread, and vs_camera then uses the distance between
// players 1 and 2.
float vs_tdm_sep = -1.0f;             // not per player
// The fighters' height for ground_under, set by vs_camera before the eye is placed; the start
// value lies below the -1e8 that vs_eye_sees tests for.
float vs_eye_gz = -1e9f;              // not per player
// Guest memory for vs_los's two end points, allocated at first use and kept until the test reset
// frees it.
uint32_t vs_los_buf = 0;              // not per player
int s_los_on = -2;                    // not per player: MK_VS_CAMLOS of the eye walk, -2 unread
// The level's usable pathmaps as vs_eye_inside listed them.
uint32_t s_pm_list[kPathmapCount];  // not per player
int s_pm_n = -1;                    // not per player
uint32_t s_pm_level = 0xFFFFFFFFu;  // not per player
int s_pm_logged = -1;               // not per player

// The share of the full eye distance in use, 1 when nothing is pulled in; s_plv is the level
// instance it belongs to.
COOP_PP(float, s_pull, 1.0f);
COOP_PP(uint32_t, s_plv, 0xFFFFFFFFu);
// The widest distances seen so far, valid only for the level instance in s_lv and the camera in
// s_lcm.
COOP_PP(float, s_d0[2], {0.0f, 0.0f});
COOP_PP(uint32_t, s_lv, 0xFFFFFFFFu);
COOP_PP(uint32_t, s_lcm, 0);

// Presence alone counts here; the text of the value is not looked at, unlike in number().
bool set(const char* name) { return mk_getenv(name) != nullptr; }
float number(const char* name, float otherwise) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::atof(v)) : otherwise;
}
int32_t level() { return static_cast<int32_t>(rd32(kLevelWord)); }
// Probes just the first and last byte, so it suits short spans such as a pathmap record.
bool readable_span(uint32_t p, uint32_t bytes) { return fixes::readable(p) && fixes::readable(p + bytes - 1); }

struct point {
    float x, y, z;
};
point position(uint32_t c) { return {rdf(c + 0xF0), rdf(c + 0xF4), rdf(c + 0xF8)}; }
float flat(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

// The heading set from the camera's look - eye when that is long enough.
void heading_from_camera(uint32_t camera) {
    const float dx = rdf(camera + kLook) - rdf(camera + kEye), dy = rdf(camera + kLook + 4) - rdf(camera + kEye + 4);
    const float l = flat(dx, dy);
    // With the eye almost straight above the look point there is no direction to take, and
    // dividing would blow up; the old heading stays. The negated test also stops a NaN.
    if (!(l > 0.01f)) return;
    vs_cam_dx = dx / l;
    vs_cam_dy = dy / l;
}

void turn(float& dx, float& dy, float a) {
    const float c = static_cast<float>(rc_cos(a)), s = static_cast<float>(rc_sin(a));
    // Both results are computed from the old pair before either is stored; dx and dy are
    // references, so storing early would skew the second one.
    const float x = dx * c - dy * s, y = dx * s + dy * c;
    dx = x;
    dy = y;
}

// Tries +k*15 degrees then -k*15 for k = 1..12 until `ok` takes the turned
// heading; the kept heading turns by the found angle clamped to `limit`.
template <class Test>
bool search_heading(float limit, Test ok) {
    // Small angles come first, so the least turn that passes wins: +15, -15, +30 and so on to 180.
    for (int k = 1; k <= 12; k++)
        for (int sign = 1; sign >= -1; sign -= 2) {
            const float a = static_cast<float>(sign * k) * kStep;
            float dx = vs_cam_dx, dy = vs_cam_dy;
            turn(dx, dy, a);
            if (!ok(dx, dy)) continue;
            // The full angle is tested but only a clamped part is applied, so the shot swings
            // round over several calls. If +45 degrees (0.785) passes with a limit of 0.035, this
            // call turns 0.035 and the next call searches again from there.
            turn(vs_cam_dx, vs_cam_dy, std::fmax(-limit, std::fmin(limit, a)));
            return true;
        }
    return false;
}

// Player 1's hero key and the live slot's pick are one of the large fighters.
bool big(const char* key) {
    return !std::strcmp(key, "sylvar") || !std::strcmp(key, "troll") || !std::strcmp(key, "troll2");
}
const char* p1_key() {
    // A guest hero outranks the game's hero byte; without one, bytes 0 to 4 index the table and
    // larger values count as caldrin.
    const int guest = mk_heroes_guest();
    if (guest >= 0) {
        const char* name = mk_heroes_guest_name(guest);
        return name ? name : "";
    }
    static const char* const kKeys[] = {"caldrin", "caldrin", "ithvane", "borrik", "halvard"};
    const uint8_t hero = rd8(fixes::kHeroByte);
    return hero <= 4 ? kKeys[hero] : "caldrin";
}
bool big_fighter() {
    // A null or empty pick falls back to caldrin, which is not a large fighter.
    const char* pick = mk_coop_p2_char_now && *mk_coop_p2_char_now ? mk_coop_p2_char_now : "caldrin";
    if (!big(pick) && !big(p1_key())) return false;
    // The switch can only turn the wider shot off: unset or any nonzero number leaves it on.
    const char* v = mk_getenv("MK_VS_BIGCAM");
    return !v || std::atof(v) != 0.0;
}

// The pathmap record of a usable entry's cell under (x, y), or false.
bool cell_of(uint32_t record, float x, float y, uint32_t* at) {
    // The record must have passed vs_pm_usable, which guarantees a cell size above zero for the
    // divisions below.
    const int32_t size = static_cast<int32_t>(rd32(record + kPmCell));
    // floor, not truncation: a point just outside the minimum gives -1 and is refused, where
    // truncation would place it in cell 0.
    const float ix = std::floor((x - rdf(record + kPmMin)) / static_cast<float>(size));
    const float iy = std::floor((y - rdf(record + kPmMin + 4)) / static_cast<float>(size));
    const float w = static_cast<float>(static_cast<int32_t>(rd32(record + kPmW)));
    const float h = static_cast<float>(static_cast<int32_t>(rd32(record + kPmH)));
    if (!(ix >= 0 && iy >= 0 && ix < w && iy < h)) return false;
    // Cells are one byte each, row after row. With minimum 0, size 2 and width 10, the point (5,
    // 3) is column 2 of row 1, so byte 12.
    if (at) *at = rd32(record + kPmCells) + static_cast<uint32_t>(iy) * static_cast<uint32_t>(w) + static_cast<uint32_t>(ix);
    return true;
}

// Level 11's ground walk: a walkable cell under the sample in a pathmap whose
// height range holds the fighters' height with a margin of 3.
bool ground_under(float x, float y) {
    for (int i = 0; i < kPathmapCount; i++) {
        if (!vs_pm_usable(i)) continue;
        const uint32_t r = rd32(kPathmaps + 4 * i);
        // Keeps maps of other storeys out: fighters at height 10 match a map spanning 12 to 20,
        // since 12 - 3 is 9, but not one starting at 14.
        if (!(rdf(r + kPmMin + 8) - 3.0f <= vs_eye_gz && vs_eye_gz <= rdf(r + kPmMax + 8) + 3.0f)) continue;
        uint32_t at = 0;
        // One map with bit 4 clear under the sample is enough; a blocked cell in another map does
        // not veto it.
        if (cell_of(r, x, y, &at) && !(rd8(at) & 4)) return true;
    }
    return false;
}

// Steps 9 and 10 of the camera: the eye kept off walls, then pulled in where
// the game's line of sight is blocked.
void place_eye(float cx, float cy, float lookz, float& back, float& up) {
    // The eye stands behind the centre, against the heading, so turning the heading swings the eye
    // around the fighters at the same distance.
    if (!set("MK_VS_CAMFREE") && !vs_eye_sees(cx, cy, cx - vs_cam_dx * back, cy - vs_cam_dy * back)) {
        const float b = back;
        search_heading(kTurnWalk, [&](float dx, float dy) { return vs_eye_sees(cx, cy, cx - dx * b, cy - dy * b); });
        // At most two shrinks, to about 0.71 of the distance and 0.86 of the height, ending early
        // once the eye is over a pathmap.
        if (set("MK_VS_CAMSHRINK"))
            for (int i = 0; i < 2 && !vs_eye_inside(cx - vs_cam_dx * back, cy - vs_cam_dy * back); i++) {
                back *= kShrinkBack;
                up *= kShrinkUp;
            }
    }
    if (!((level() == 7 || set("MK_VS_CAMLOS")) && !set("MK_VS_NOCAMLOS"))) return;
    if (s_plv != coop_level_n) {
        s_pull = 1.0f;
        s_plv = coop_level_n;
    }
    // The full distances are kept aside so that every fraction tried below is measured from the
    // same length, whatever back and up become.
    const float b = back, u = up;
    // Tests the line from the look point to the eye at fraction f; the height shrinks with the
    // distance, so the eye slides along one straight line.
    auto los = [&](float dx, float dy, float f) {
        return vs_los(cx, cy, lookz, cx - dx * b * f, cy - dy * b * f, lookz + u * f) != 0;
    };
    float want = 1.0f;
    if (!los(vs_cam_dx, vs_cam_dy, 1.0f)) {
        search_heading(kTurnLos, [&](float dx, float dy) { return los(dx, dy, 1.0f); });
        // Finds the clear fraction by halving. 0.15 is the floor and is not tested itself; 0.575,
        // midway to 1, picks the half to search. If the line is clear up to 0.8, the six tries end
        // with lo near 0.794 and want near 0.73. If none is clear, want is 0.138.
        float lo = 0.15f, hi = 0.575f;
        if (los(vs_cam_dx, vs_cam_dy, 0.575f)) {
            lo = 0.575f;
            hi = 1.0f;
        }
        for (int i = 0; i < 6; i++) {
            const float t = i == 0 ? (lo == 0.575f ? 0.7875f : 0.3625f) : (lo + hi) * 0.5f;
            (los(vs_cam_dx, vs_cam_dy, t) ? lo : hi) = t;
        }
        want = kPullMargin * lo;
    }
    // Pulling in happens at once so a wall never hides the fighters for long, while letting out
    // gains 0.01 per call: going back from 0.5 to 1 takes 50 calls.
    s_pull = want < s_pull ? want : std::fmin(s_pull + kPullStep, want);
    back *= s_pull;
    // However far the eye is pulled in, it stays at least 2.5 above the look point.
    up = std::fmax(up * s_pull, kUpFloor);
    vs_cam_log_pull(cx, cy, lookz, back, up, s_pull, want);
}

// Step 11's second half: the camera's distances at +0x00 and +0x04 widen but
// never narrow during a level.
void keep_distances(uint32_t camera) {
    if (set("MK_VS_CAMKEEPDIST")) return;
    if (s_lv != coop_level_n || s_lcm != camera) {
        s_d0[0] = s_d0[1] = 0.0f;
        s_lv = coop_level_n;
        s_lcm = camera;
    }
    for (uint32_t i = 0; i < 2; i++) {
        const float v = rdf(camera + 4 * i);
        // Values of 200 and more are not remembered, or one of them would hold the distance wide
        // for the rest of the level. Readings of 20, 35, 30 leave 35 stored and write 35 back over
        // the 30.
        if (!std::isnan(v) && v < kKeepBelow && v > s_d0[i])
            s_d0[i] = v;
        else if (s_d0[i] > 0.0f && v < s_d0[i])
            wrf(camera + 4 * i, s_d0[i]);
    }
}

// Steps 4: the centre and spread of every fighter in a match of more than two.
void centre_of_more(float& cx, float& cy, float& z) {
    uint32_t who[4] = {coop_first_char, 0, 0, 0};
    // coop_p2 is kept per slot, so when another slot is live slot 0's copy has to be fetched.
    if (coop_slot_cur == 0)
        who[1] = coop_p2;
    else
        coop_slot_peek(0, &coop_p2, &who[1], sizeof who[1]);
    const bool clone = coop_mode() == 3;
    if (clone && mk_coop_nplayers() >= 3) who[2] = coop_hero_n(2);
    if (clone && mk_coop_nplayers() >= 4) who[3] = coop_hero_n(3);
    float sx = 0, sy = 0, sz = 0;
    int n = 0;
    // The first pass counts fighters still up; the second runs only if there were none and then
    // takes the downed ones too, so the shot keeps a centre.
    for (int pass = 0; pass < 2 && n == 0; pass++)
        for (int i = 0; i < 4; i++) {
            if (who[i] < 0x10000 || (pass == 0 && coop_hero_down_n(i))) continue;
            const point p = position(who[i]);
            sx += p.x;
            sy += p.y;
            sz += p.z;
            n++;
        }
    // With no character at all the caller's centre is left as it was.
    if (n == 0) {
        vs_tdm_sep = -1.0f;
        return;
    }
    cx = sx / static_cast<float>(n);
    cy = sy / static_cast<float>(n);
    z = sz / static_cast<float>(n);
    float spread = 0.0f;
    for (int i = 0; i < 4; i++) {
        const uint32_t c = coop_hero_n(i);
        if (c < 0x10000 || coop_hero_down_n(i)) continue;
        const point p = position(c);
        // Twice the largest distance from the centre, to match the two-player measure: two
        // fighters 10 apart are 5 from the centre each and give 10.
        spread = std::fmax(spread, 2.0f * flat(p.x - cx, p.y - cy));
    }
    vs_tdm_sep = spread;
}

}  // namespace

int vs_pm_usable(int index) {
    if (index < 0 || index >= kPathmapCount) return 0;
    const uint32_t r = rd32(kPathmaps + 4 * static_cast<uint32_t>(index));
    // The address must lie in main memory or its window at 0x80000000, with room for the record
    // before the end of either.
    const bool main = r >= 0x10000u && r <= 0x3FFFF80u, window = r >= 0x80000000u && r <= 0x87FFFF80u;
    if (!(main || window) || !readable_span(r, kPmBytes)) return 0;
    const int32_t size = static_cast<int32_t>(rd32(r + kPmCell));
    const int32_t w = static_cast<int32_t>(rd32(r + kPmW)), h = static_cast<int32_t>(rd32(r + kPmH));
    if (size <= 0 || w < 1 || w > 4096 || h < 1 || h > 4096) return 0;
    // Computed in 64 bits, so a start near the top of the address range cannot wrap round and pass
    // the end tests.
    const uint64_t cells = rd32(r + kPmCells), end = cells + static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    const bool in_main = cells >= 0x10000u && cells <= 0x3FFFFFFu && end <= 0x4000000u;
    const bool in_window = cells >= 0x80000000u && cells <= 0x87FFFFFFu && end <= 0x88000000u;
    return in_main || in_window ? 1 : 0;
}

int vs_los(float x0, float y0, float z0, float x1, float y1, float z1) {
    if (!vs_los_buf) vs_los_buf = xbox_ContiguousAlloc(64, 16);
    // Without the buffer the line counts as clear, so the eye is not pulled in.
    if (!vs_los_buf) return 1;
    const float points[8] = {x0, y0, z0, 1.0f, x1, y1, z1, 1.0f};
    for (uint32_t i = 0; i < 8; i++) wrf(vs_los_buf + 4 * i, points[i]);
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    const vavodo_fn routine = vavodo_resolve(kLosRoutine);
    if (!routine) return 0;
    // Arguments go on the stack last first: the second point, 16 bytes into the buffer, then the
    // first.
    vavodo_push32(vs_los_buf + 16);
    vavodo_push32(vs_los_buf);
    g_ecx = 0;
    vavodo_call(routine, VAVODO_GCALL_RETURN);
    // The answer is in the low byte of eax alone, and must be read before the registers are
    // restored.
    const int clear = (g_eax & 0xFFu) != 0 ? 1 : 0;
    vavodo_restore_gprs(saved);
    return clear;
}

int vs_eye_inside(float x, float y) {
    // The list holds record addresses of one level instance, so a new instance rebuilds it. An
    // empty list is scanned again at each call, which picks up pathmaps that appear later.
    if (s_pm_level != coop_level_n || s_pm_n <= 0) {
        s_pm_level = coop_level_n;
        s_pm_n = 0;
        for (int i = 0; i < kPathmapCount; i++)
            if (vs_pm_usable(i)) s_pm_list[s_pm_n++] = rd32(kPathmaps + 4 * static_cast<uint32_t>(i));
        // Logged only when the count changes, since an empty level is rescanned at each call.
        if (s_pm_n != s_pm_logged) {
            s_pm_logged = s_pm_n;
            mk_dbg("[VS] camera: %d pathmaps in the level\n", s_pm_n);
            if (set("MK_VS_PMLIST"))
                for (int i = 0; i < kPathmapCount; i++) {
                    if (!vs_pm_usable(i)) continue;
                    const uint32_t r = rd32(kPathmaps + 4 * static_cast<uint32_t>(i));
                    mk_dbg("[VSPM] %d: x %.1f..%.1f y %.1f..%.1f z %.1f..%.1f cell %d, %dx%d\n", i, rdf(r + kPmMin),
                           rdf(r + kPmMax), rdf(r + kPmMin + 4), rdf(r + kPmMax + 4), rdf(r + kPmMin + 8),
                           rdf(r + kPmMax + 8), static_cast<int32_t>(rd32(r + kPmCell)),
                           static_cast<int32_t>(rd32(r + kPmW)), static_cast<int32_t>(rd32(r + kPmH)));
                }
        }
    }
    // With no pathmaps there is nothing to judge by, so every point counts as inside.
    if (s_pm_n == 0) return 1;
    for (int i = 0; i < s_pm_n; i++)
        if (cell_of(s_pm_list[i], x, y, nullptr)) return 1;
    return 0;
}

int vs_eye_sees(float cx, float cy, float ex, float ey) {
    // Read once and kept: 0 turns the walk off, another number turns it on for all levels, and -1
    // for unset leaves it to level 11.
    if (s_los_on == -2) {
        const char* v = mk_getenv("MK_VS_CAMLOS");
        s_los_on = v ? std::atoi(v) : -1;
    }
    if (!vs_eye_inside(ex, ey)) return 0;
    if (s_los_on == 0 || (s_los_on == -1 && level() != 11)) return 1;
    const float dx = ex - cx, dy = ey - cy, l = flat(dx, dy);
    if (level() == 11 && vs_eye_gz > -1e8f && !set("MK_VS_CAMLOSFLAT")) {
        if (l < 2.0f) return 1;
        // Samples start 2 from the centre, so the ground right at the fighters cannot fail the
        // test, and go on in steps of 1: a length of 4.5 is sampled at 2, 3 and 4.
        for (float t = 2.0f; t <= l; t += 1.0f)
            if (!ground_under(cx + dx * t / l, cy + dy * t / l)) return 0;
        return 1;
    }
    // The union walk: only a sample over blocked cells alone fails.
    if (l <= 2.0f) return 1;
    for (float t = 2.0f; t < l; t += 1.0f)
        if (vs_union_walk(cx + dx * t / l, cy + dy * t / l) == 0) return 0;
    return 1;
}

// Runs in a fixed order: pick the centre, decide whether the camera is taken over, size the shot
// by the spread, place the eye, then write the heading. Each stage uses what the one before left
// in the vs_cam_ and vs_tdm_sep state.
void vs_camera() {
    const uint32_t camera = rd32(kCameraWord);
    if (coop_first_char < 0x10000 || coop_p2 < 0x10000 || camera < 0x10000 || set("MK_VS_NOCAM")) return;
    const int32_t lvl = level();
    if (coop_level_n != vs_cam_level) {
        vs_cam_level = coop_level_n;
        vs_cam_ours = set("MK_VS_CAM") || (lvl >= 4 && lvl <= 9) || lvl == 11 ? 1 : 0;
        // A default set first, because heading_from_camera leaves the heading alone when the
        // camera gives no direction.
        vs_cam_dx = 0.0f;
        vs_cam_dy = -1.0f;
        if (vs_cam_ours) heading_from_camera(camera);
    }
    const point p1 = position(coop_first_char), p2 = position(coop_p2);
    float z1 = p1.z, z2 = p2.z;
    if (vs_safe_ok[0] && vs_safe_ok[1] && !set("MK_VS_CAMFALL")) {
        // A fighter more than 6 below his safe spot is counted at that spot's height, so the shot
        // does not follow him down: with the spot at 100, a height of 90 counts as 100 but 95
        // stays 95.
        if (z1 < vs_safe[0][2] - kFallDrop) z1 = vs_safe[0][2];
        if (z2 < vs_safe[1][2] - kFallDrop) z2 = vs_safe[1][2];
    }
    float cx = (p1.x + p2.x) * 0.5f, cy = (p1.y + p2.y) * 0.5f, z = (z1 + z2) * 0.5f;
    // True when exactly one of the two is down; the shot then centres on the other.
    if (!coop_down[0] != !coop_down[1]) {
        const point& up = coop_down[0] ? p2 : p1;
        cx = up.x;
        cy = up.y;
        z = up.z;
    }
    vs_tdm_sep = -1.0f;
    if (mk_vs_tdm()) centre_of_more(cx, cy, z);
    if (set("MK_VS_CAMP1")) {
        cx = p1.x;
        cy = p1.y;
        z = p1.z;
    }
    if (!vs_cam_ours && (vs_have & 1)) {
        float dl = flat(rdf(camera + kLook) - cx, rdf(camera + kLook + 4) - cy);
        // An eye beyond 26 forces a value over the look limit, so either distance alone triggers
        // the takeover; the log then shows 99.
        if (flat(rdf(camera + kEye) - cx, rdf(camera + kEye + 4) - cy) > kTakeEye) dl = 99.0f;
        if (dl > kTakeLook) {
            vs_cam_ours = 1;
            mk_dbg("[VS] the level's camera is %.1f from the heroes: ours from now\n", dl);
            heading_from_camera(camera);
        }
    }
    const bool tower = lvl == 12 && !set("MK_VS_OBSILEVELCAM");
    if (tower) {
        vs_cam_ours = 1;
        const float r = flat(cx, cy);
        // The heading points from the fighters to the origin, which puts the eye on their outer
        // side: a centre at (10, 0) with 20 back gives an eye at x 30. Within 2 of the origin that
        // direction would flip about, so the old heading is kept.
        if (r > 2.0f) {
            vs_cam_dx = -cx / r;
            vs_cam_dy = -cy / r;
        }
    }
    if (!vs_cam_ours) return;

    const float s = vs_tdm_sep >= 0.0f ? vs_tdm_sep : flat(p1.x - p2.x, p1.y - p2.y);
    const float e = s > kQuietSpread ? s - kQuietSpread : 0.0f;
    float back = number("MK_VS_CAMDIST", lvl == 12 ? 20.0f : 17.0f) + kBackPerSpread * e;
    float up = number("MK_VS_CAMUP", lvl == 12 ? 8.5f : 9.5f) + kUpPerSpread * e;
    if (big_fighter()) {
        back += kBigBack;
        up += kBigUp;
    }
    float look[3], eye[3];
    if (!vs_cam_survey(camera)) {
        const float lookz = z + kLookUp;
        look[0] = cx;
        look[1] = cy;
        look[2] = lookz;
        for (uint32_t i = 0; i < 3; i++) wrf(camera + kLook + 4 * i, look[i]);
        // Must precede place_eye, whose level 11 walk compares pathmap heights with it.
        vs_eye_gz = z;

        place_eye(cx, cy, lookz, back, up);

        // Computed only now, since place_eye may have changed back, up and the heading.
        eye[0] = cx - vs_cam_dx * back;
        eye[1] = cy - vs_cam_dy * back;
        eye[2] = lookz + up;
        for (uint32_t i = 0; i < 3; i++) wrf(camera + kEye + 4 * i, eye[i]);
        keep_distances(camera);
    } else {
        for (uint32_t i = 0; i < 3; i++) {
            look[i] = rdf(camera + kLook + 4 * i);
            eye[i] = rdf(camera + kEye + 4 * i);
        }
    }
    if (!set("MK_VS_CAMNOCOPY")) {
        vs_cam_log_copy(camera, eye);
        for (uint32_t i = 0; i < 3; i++) {
            wrf(camera + kLook2 + 4 * i, look[i]);
            wrf(camera + kEye2 + 4 * i, eye[i]);
        }
    }
    vs_cam_log_call(camera, cx, cy, z, back, up);
    if (set("MK_VS_KEEPCAMANGLE")) return;
    // The game's angle is a quarter turn behind the mathematical one: a heading of (0, 1) gives 0
    // and (1, 0) gives minus a quarter turn.
    float h = static_cast<float>(rc_atan2(vs_cam_dy, vs_cam_dx)) - kQuarter;
    h += number("MK_VS_CAMANGOFS", 0.0f);
    if (set("MK_VS_CAMANGNEG")) h = -h;
    wrf(camera + kHeading, h);
    wrf(camera + kHeading2, h);
}

void vs_camera_reset_for_tests() {
    vs_cam_level = 0xFFFFFFFFu;
    vs_tdm_sep = -1.0f;
    vs_eye_gz = -1e9f;
    // Freed before the address is cleared; the next vs_los call then allocates a new buffer.
    if (vs_los_buf) xbox_ContiguousFree(vs_los_buf);  // a test's memory goes back with it
    vs_los_buf = 0;
    s_los_on = -2;
    s_pm_n = -1;
    s_pm_level = 0xFFFFFFFFu;
    s_pm_logged = -1;
    // The live slot's copies; the co-op reset gives the other slots theirs.
    s_pull = 1.0f;
    s_plv = 0xFFFFFFFFu;
    s_d0[0] = s_d0[1] = 0.0f;
    s_lv = 0xFFFFFFFFu;
    s_lcm = 0;
    vs_camera_log_reset_for_tests();
}
