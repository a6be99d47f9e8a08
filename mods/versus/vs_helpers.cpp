// Small versus services: knock-back start, pathmap choice, ground probe,
// the points mode and player 1's record put back.
#include "mods/versus/vs_helpers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_progress.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kPosZ = 0xF8;
constexpr uint32_t kFacingX = 0x70, kFacingY = 0x74;
constexpr uint32_t kPathmapIndex = 0x2EC;
constexpr uint32_t kPathmapTable = 0x004204B0;
constexpr int kPathmaps = 256;
constexpr uint32_t kPmMinX = 0x48, kPmMinY = 0x4C, kPmMinZ = 0x50;
constexpr uint32_t kPmMaxX = 0x58, kPmMaxY = 0x5C, kPmMaxZ = 0x60;
constexpr uint32_t kPmCellSize = 0x68, kPmCells = 0x6C, kPmW = 0x70, kPmH = 0x74;
constexpr uint8_t kCellBlocked = 4;
constexpr int kPlayers = 4;
constexpr int32_t kTowerLevel = 12;
constexpr int kKnockLines = 20;
constexpr float kShortest = 0.01f;
constexpr float kHeightSlack = 4.0f;  // a pathmap's height range is kept this far outside it
constexpr float kGroundStep = 0.1f;
// Sixteen halvings bring a gap of up to about 6553 down to the 0.1 step; a taller one ends
// coarser.
constexpr int kGroundHalvings = 16;
constexpr uint32_t kPositionalSound = 0x000C3B90;

COOP_PP(int, s_knock_lines, 0);  // "knocked back" lines logged in this slot

// A number switch, or the default when unset.
float switch_float(const char* name, float fallback) {
    // Only an unset switch gives the default; text that is not a number reads as 0.
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::strtod(v, nullptr)) : fallback;
}

uint32_t player_character(int p) {
    if (p == 0) return coop_first_char;
    if (p == 1) return coop_p2;
    return coop_hero_n(p);
}

// Does not check the index: callers pass 0 to 255 and ask vs_pm_usable before reading through the
// result.
uint32_t pathmap(int index) { return rd32(kPathmapTable + 4 * static_cast<uint32_t>(index)); }

// The height gap of z to the pathmap's range: 0 inside it.
float height_gap(uint32_t pm, float z) {
    const float lo = rdf(pm + kPmMinZ), hi = rdf(pm + kPmMaxZ);
    if (z < lo) return lo - z;
    if (z > hi) return z - hi;
    return 0.0f;
}

// Both edges count as inside, unlike the cell grid below, whose far edge is outside. It says
// nothing about blocked cells.
bool box_holds(uint32_t pm, float x, float y) {
    return rdf(pm + kPmMinX) <= x && x <= rdf(pm + kPmMaxX) && rdf(pm + kPmMinY) <= y && y <= rdf(pm + kPmMaxY);
}

// The usable pathmap's cell under (x, y) exists and is not blocked.
bool walkable_under(uint32_t pm, float x, float y) {
    // The cell size is stored as a whole number. With size 2 and a lower edge of -10, x = -4.5
    // gives 5.5 / 2 = 2.75, so column 2.
    const float size = static_cast<float>(static_cast<int32_t>(rd32(pm + kPmCellSize)));
    const float fx = std::floor((x - rdf(pm + kPmMinX)) / size);
    const float fy = std::floor((y - rdf(pm + kPmMinY)) / size);
    const int32_t w = static_cast<int32_t>(rd32(pm + kPmW)), h = static_cast<int32_t>(rd32(pm + kPmH));
    // NaN and far points fail these comparisons before any conversion.
    if (!(fx >= 0.0f && fx < static_cast<float>(w) && fy >= 0.0f && fy < static_cast<float>(h))) return false;
    const uint32_t ix = static_cast<uint32_t>(fx), iy = static_cast<uint32_t>(fy);
    const uint32_t cells = rd32(pm + kPmCells);
    // One byte per cell, row after row: column 2 of row 3 in a grid 40 wide is byte 122.
    return (rd8(cells + iy * static_cast<uint32_t>(w) + ix) & kCellBlocked) == 0;
}

}  // namespace

// Only records the push, level with the ground and away from `from`; a push already noted for the
// player is replaced.
void vs_push_start(int p, uint32_t from) {
    if (p < 0 || p >= kPlayers) return;
    const uint32_t v = player_character(p);
    if (v < 0x10000 || from < 0x10000 || mk_getenv("MK_VS_NOKNOCKPUSH")) return;
    float dx = rdf(v + kPosX) - rdf(from + kPosX);
    float dy = rdf(v + kPosY) - rdf(from + kPosY);
    float l = std::sqrt(dx * dx + dy * dy);
    // Written as a negated comparison so that a NaN length takes this branch as well.
    if (!(l >= kShortest)) {
        // Standing on the victim: the push follows the kicker's facing.
        dx = rdf(from + kFacingX);
        dy = rdf(from + kFacingY);
        l = std::sqrt(dx * dx + dy * dy);
        if (!(l >= kShortest)) return;
    }
    VsPush& push = vs_push[p];
    push = {};
    // OR 1 keeps the start time from ever being 0.
    push.t0 = coop_now() | 1;
    // Scaled to length 1: an offset of (3, 4) has length 5 and gives (0.6, 0.8).
    push.dir_x = dx / l;
    push.dir_y = dy / l;
    if (static_cast<int32_t>(rd32(fixes::kLevelNumber)) == kTowerLevel && !mk_getenv("MK_VS_NORINGOUT")) {
        const float vx = rdf(v + kPosX), vy = rdf(v + kPosY);
        // Distance from the level's origin. By default a victim at (20, 15) is 25 out, beyond 24,
        // and gets a total of 12; one at (12, 16) is 20 out and keeps the cleared record's value.
        if (std::sqrt(vx * vx + vy * vy) > switch_float("MK_VS_RINGR", 24.0f)) {
            push.total = switch_float("MK_VS_RINGOUT", 12.0f);
            mk_dbg("[VS] P%d kicked at the edge: over it\n", p + 1);
        }
    }
    if (s_knock_lines < kKnockLines) {
        s_knock_lines++;
        mk_dbg("[VS] P%d knocked back\n", p + 1);
    }
}

// Keeps the character's pathmap while it still fits, else picks the walkable one nearest in
// height. The height is the character's own, while x and y come from the caller.
void mk_vs_set_pm(uint32_t character, float x, float y) {
    if (character < 0x10000 || mk_getenv("MK_VS_KEEPPM")) return;
    const float z = rdf(character + kPosZ);
    const uint32_t k = rd32(character + kPathmapIndex);
    // The index is unsigned, so a stored -1 is a huge number and fails the range test.
    if (k < kPathmaps && vs_pm_usable(static_cast<int>(k))) {
        const uint32_t pm = pathmap(static_cast<int>(k));
        // The box and the height are enough to stay: a blocked cell under the point does not cause
        // a switch.
        if (box_holds(pm, x, y) && height_gap(pm, z) < kHeightSlack) return;
    }
    int best = -1;
    float best_gap = 0.0f;
    for (int i = 0; i < kPathmaps; i++) {
        if (!vs_pm_usable(i)) continue;
        const uint32_t pm = pathmap(i);
        if (!walkable_under(pm, x, y)) continue;
        const float gap = height_gap(pm, z);
        // Strictly smaller, so the lowest index wins a tie: gaps of 3, 0 and 0 choose the second.
        if (best < 0 || gap < best_gap) {
            best = i;
            best_gap = gap;
        }
    }
    // With no walkable pathmap under the point the old index stays.
    if (best >= 0) wr32(character + kPathmapIndex, static_cast<uint32_t>(best));
}

// Finds the ground by halving: the line from top to hi stays clear and the one to lo stays
// blocked. A line clear all the way down gives NaN, which callers must test for. With top 10,
// bottom 0 and ground at 3, hi goes to 5, then lo to 2.5, and the search ends with lo at 2.96875.
float vs_ground_between(float x, float y, float top, float bottom) {
    if (vs_los(x, y, top, x, y, bottom)) return std::numeric_limits<float>::quiet_NaN();
    float hi = top, lo = bottom;
    for (int n = 0; n < kGroundHalvings && hi - lo > kGroundStep; n++) {
        const float mid = (hi + lo) / 2.0f;
        if (vs_los(x, y, top, x, y, mid))
            hi = mid;
        else
            lo = mid;
    }
    // The blocked end is returned, so the result lies at or slightly under the surface, not above
    // it.
    return lo;
}

float mk_vs_ground_below(float x, float y, float z, float depth) { return vs_ground_between(x, y, z, z - depth); }

uint32_t vs_game_sound_at(uint32_t id, float volume, const uint32_t at[3]) {
    // The position is already raw float bits and goes through unchanged; only the host floats need
    // vavodo_bits.
    const uint32_t args[10] = {id,    vavodo_bits(volume), vavodo_bits(0.0f), at[0], at[1], at[2],
                               vavodo_bits(1.0f), vavodo_bits(-1.0f), 0, 0};
    return mk_gcall_at(kPositionalSound, VAVODO_GCALL_RETURN, 0, 10, args);
}

int vs_shield_mode() { return mk_vs_on() && mk_vs_mode() == 1 ? 1 : 0; }

void mk_vs_exp_restore() {
    // Does nothing while the play screen is up or when no record is held.
    if (!vs_xrec || rd32(fixes::kGameApp) == fixes::kScreenPlay) return;
    wr32(vs_xrec + fixes::kRecExperience, static_cast<uint32_t>(vs_x6c));
    wr32(vs_xrec + fixes::kRecLevel, static_cast<uint32_t>(vs_x78));
    wrf(vs_xrec + fixes::kRecLevelValue, vs_x90);
    mk_dbg("[VS] player 1's record %08X put back (experience %d, level %d)\n", vs_xrec, vs_x6c, vs_x78);
    // Forgetting the record makes the restore happen once, so later progress is not overwritten
    // with the old values.
    vs_xrec = 0;
}

void vs_helpers_reset_for_tests() { s_knock_lines = 0; }
