// The troll's reach fallback. Samples the mace along its axis and, with the
// troll's position, along the line from his body to the mace head, at five
// steps between the weapon's previous and current placement; the nearest
// sample within 2.5 units horizontally and in a height window around the
// victim's feet is the hit.
#include "mods/fixes/troll_reach.h"

#include <cmath>

#include "mods/fixes/combat_records.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using namespace fixes;

namespace {

// Distances along the weapon's axis row, sampled as j 0 to 4 in troll_reach_hit; the last is the
// head itself.
constexpr float kHeights[5] = {1.0f, 2.0f, 3.0f, 4.0f, kMaceHead};
constexpr float kSteps[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
// 2.5 units squared, so samples are compared without a square root.
constexpr float kReachSquared = 6.25f;
// Limits on sample z minus victim z, both ends included: a victim at z 10 is reached from z 8 to
// 17.
constexpr float kBelow = -2.0f, kAbove = 7.0f;
constexpr float kFlat = 0.0001f;
constexpr uint32_t kReturnFromContactUpdate = 0x000BEAB0;
constexpr uint32_t kMissLines = 300;

// Misses since the last reset; it goes on counting after the log lines run out.
uint32_t misses;

struct Point {
    float x, y, z;
};

// The point h along the matrix's axis row, no divide.
Point on_axis(const float m[16], float h) { return {m[4] * h + m[12], m[5] * h + m[13], m[6] * h + m[14]}; }
Point between(Point a, Point b, float f) { return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)}; }

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void read3(uint32_t at, float out[3]) {
    for (uint32_t i = 0; i < 3; i++) out[i] = rdf(at + 4 * i);
}

// A NaN height would pass the window test in troll_reach_hit, since both of its comparisons come
// out false, so every input is checked first. A null troll counts as finite.
bool finite_geometry(const float previous[16], const float current[16], const float victim[3], const float* troll) {
    for (int i = 0; i < 16; i++)
        if (!std::isfinite(previous[i]) || !std::isfinite(current[i])) return false;
    return finite3(victim) && (!troll || finite3(troll));
}

}  // namespace

// Returns 1 with the nearest sample's point, direction and step, or 0 with the three outputs
// untouched. A null troll leaves out the body line.
int troll_reach_hit(const float previous[16], const float current[16], const float victim[3], const float* troll,
                    float point[3], float direction[3], float* fraction) {
    if (!finite_geometry(previous, current, victim, troll)) return 0;
    // Five samples on the axis, plus six between body and head when the troll's position is given.
    const int n = troll ? 11 : 5;
    float best = kReachSquared;
    bool found = false;
    for (const float e : kSteps) {
        for (int j = 0; j < n; j++) {
            Point p;
            if (j <= 4) {
                p = between(on_axis(previous, kHeights[j]), on_axis(current, kHeights[j]), e);
            } else {
                const Point head = between(on_axis(previous, kMaceHead), on_axis(current, kMaceHead), e);
                const Point body{troll[0], troll[1], troll[2]};
                // j 5 to 10 give 1/7 to 6/7 of the way from body to head. The head end is already
                // sampled as j 4.
                p = between(body, head, static_cast<float>(j - 4) / 7.0f);
            }
            const float dz = p.z - victim[2];
            if (dz < kBelow || dz > kAbove) continue;
            const float dx = p.x - victim[0], dy = p.y - victim[1];
            const float d = dx * dx + dy * dy;
            // Earlier samples win ties, but the first one may sit on the edge.
            if (found ? !(d < best) : !(d <= best)) continue;
            found = true;
            best = d;
            point[0] = p.x, point[1] = p.y, point[2] = p.z;
            *fraction = e;
            // The direction points horizontally from the victim to the sample: dx 1.5 and dy 2
            // give d 6.25, r 2.5 and direction (0.6, 0.8, 0). Almost straight above or below,
            // dividing by r would be unstable, so it points up instead.
            const float r = std::sqrt(d);
            if (r > kFlat) {
                direction[0] = dx / r, direction[1] = dy / r, direction[2] = 0.0f;
            } else {
                direction[0] = 0.0f, direction[1] = 0.0f, direction[2] = 1.0f;
            }
        }
    }
    return found ? 1 : 0;
}

// `saved` holds the sweep test's stack words from its entry: return address, record, victim, then
// the addresses for point, direction and fraction. They are passed in because the sweeps may have
// changed the stack since. On 1 the caller turns the miss into a hit with result 0.
int mk_sweep_fallback(const uint32_t saved[6]) {
    if (!troll_plays() || mk_getenv("MK_NOTROLLREACH")) return 0;
    if (saved[0] != kReturnFromContactUpdate) return 0;
    const uint32_t record = saved[1], victim = saved[2];
    if (!troll_record(record) || !troll_object(victim)) return 0;
    const uint32_t w = rd32(record + attack::kWeapon);
    if (!troll_object(w) || rd32(w + weapon::kKind) != 1) return 0;
    const uint32_t owner = rd32(record + attack::kOwner);
    // Only the player's own swing counts, and never against himself.
    if (owner == 0 || owner != rd32(kPlayer) || victim == owner) return 0;
    // All three output addresses are checked before anything is written, so a refusal leaves guest
    // memory unchanged.
    for (int k = 3; k < 6; k++)
        if (!troll_output(saved[k])) return 0;

    float previous[16], current[16], at[3], troll[3];
    for (uint32_t i = 0; i < 16; i++) {
        previous[i] = rdf(w + weapon::kMatrixBefore + 4 * i);
        current[i] = rdf(w + weapon::kMatrixNow + 4 * i);
    }
    read3(victim + character::kPosition, at);
    read3(owner + character::kPosition, troll);
    // Without the body position only the five axis samples remain.
    const float* body = mk_getenv("MK_NOTROLLBODY") ? nullptr : troll;
    // Broken geometry is no miss worth a line.
    if (!finite_geometry(previous, current, at, body)) return 0;
    float point[3], direction[3], fraction = 1.0f;
    if (troll_reach_hit(previous, current, at, body, point, direction, &fraction)) {
        for (uint32_t i = 0; i < 3; i++) {
            wrf(saved[3] + 4 * i, point[i]);
            wrf(saved[4] + 4 * i, direction[i]);
        }
        // The stored fraction is only ever lowered, or replaced when NaN: a hit at 0.5 leaves a
        // stored 0.25 as it is, while point and direction are overwritten either way.
        const float before = rdf(saved[5]);
        if (fraction < before || std::isnan(before)) wrf(saved[5], fraction);
        mk_dbg("[TROLL-REACH] victima %08X a %.2f %.2f %.2f, troll %.2f %.2f %.2f, maza %.2f %.2f %.2f\n", victim,
               at[0], at[1], at[2], troll[0], troll[1], troll[2], point[0], point[1], point[2]);
        return 1;
    }
    if (misses++ < kMissLines) {
        const float k = kMaceHead;
        // The last three numbers are the head at the current placement, the same sum as on_axis.
        mk_dbg("[TROLL-REACH] fallo: victima %08X a %.2f %.2f %.2f, troll %.2f %.2f %.2f, cabeza %.2f %.2f %.2f\n",
               victim, at[0], at[1], at[2], troll[0], troll[1], troll[2], current[4] * k + current[12],
               current[5] * k + current[13], current[6] * k + current[14]);
    }
    return 0;
}

// Gives the miss log its full line budget again; hit lines have no budget.
void troll_reach_reset() { misses = 0; }
