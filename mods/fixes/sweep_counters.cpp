// The sweep counters, the head log and the combat event counters: switched
// on by their environment switches (read once), silent otherwise.
#include "mods/fixes/sweep_counters.h"

#include <cmath>
#include <string>

#include "mods/fixes/combat_records.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace fixes;

// Counts weapon sweeps, hits and combat events, and logs where the tip of a kind 1 weapon and its
// victim stand around the weapon's owner. The three entry points test their switch first and share
// the State s. mk_sweep2 depends on a search that runs once: owner_offset goes from -1 to the
// offset found or to -2, and later calls reuse it together with matrix_offset. The latest weapon,
// owner and matrix offset that passed its tests are left in the s_hl words.
uint32_t s_hl_w, s_hl_own;
int32_t s_hl_mo;

namespace {

// Bounds both the weapon kinds and the event numbers; a value of 64 or more is dropped before it
// indexes an array.
constexpr int kKinds = 64;
constexpr uint32_t kScanBytes = 2048;
constexpr uint64_t kSummaryMs = 5000, kSweepLineMs = 100;
constexpr float kTip = 4.0f;  // the tip point along the weapon's axis

struct State {
    SweepCounts counts;
    int sweep_on = -1, head_on = -1, event_on = -1;
    uint64_t line_at[kKinds] = {}, summary_at = 0, event_summary_at = 0;
    int32_t matrix_offset = 0;
    uint32_t shown[kKinds] = {};  // rare-event lines per event
};
State s;

// The caller works the value out on each call, but just the first one is kept, until
// sweep_counters_reset sets the flag back to -1.
bool cached(int& flag, bool value) {
    if (flag < 0) flag = value ? 1 : 0;
    return flag == 1;
}
bool record_ok(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }

struct Vec {
    float x, y, z;
};
Vec at(uint32_t p) { return {rdf(p), rdf(p + 4), rdf(p + 8)}; }

bool near(float v, float to, float within) { return std::fabs(v - to) <= within; }

// The placement matrix of a character: upright, unit axes, near the weapon.
bool owner_matrix(uint32_t m, Vec weapon_at) {
    float v[16];
    for (uint32_t k = 0; k < 16; k++) {
        v[k] = rdf(m + 4 * k);
        if (!(std::fabs(v[k]) < 100000.0f)) return false;
    }
    // The first two axes must lie flat and the third point straight up; the fourth column is not
    // looked at.
    if (!near(v[2], 0, 0.02f) || !near(v[6], 0, 0.02f) || !near(v[8], 0, 0.02f) || !near(v[9], 0, 0.02f) ||
        !near(v[10], 1, 0.02f))
        return false;
    if (!near(v[0] * v[0] + v[1] * v[1], 1, 0.03f) || !near(v[4] * v[4] + v[5] * v[5], 1, 0.03f)) return false;
    if (!near(v[0] * v[4] + v[1] * v[5], 0, 0.03f)) return false;
    // An identity matrix meets the tests above, so one with no x translation is refused; an owner
    // at heading 0 who stands at x 0 is refused with it.
    if (std::fabs(v[0]) > 0.9999f && std::fabs(v[12]) < 0.001f) return false;
    return near(v[12], weapon_at.x, 8.0f) && near(v[13], weapon_at.y, 8.0f);
}

// Once: the word of the weapon that points at its owner, and the owner's matrix.
void find_owner(uint32_t w, uint32_t target) {
    const Vec origin = at(w + weapon::kOrigin);
    for (uint32_t o = 0; o < kScanBytes; o += 4) {
        const uint32_t p = rd32(w + o);
        // The victim stands close by and can have such a matrix of its own, so it must not be
        // taken for the owner.
        if (!troll_object(p) || p == target) continue;
        // The last start is 1984, so the 64 bytes of a matrix stay within the window.
        for (uint32_t m = 0; m + 64 <= kScanBytes; m += 4) {
            if (!owner_matrix(p + m, origin)) continue;
            s.counts.owner_offset = static_cast<int32_t>(o);
            s.matrix_offset = static_cast<int32_t>(m);
            mk_dbg("[HEAD] owner at weapon +%X (%08X), matrix +%X\n", o, p, m);
            return;
        }
    }
    // -2 differs from the starting -1, so a failed search is not repeated on the next sweep.
    s.counts.owner_offset = -2;
    mk_dbg("[HEAD] no owner found\n");
}

// Angle (degrees, relative to the heading) and horizontal distance of a
// point from the owner's matrix.
void around(uint32_t m, float px, float py, double* angle, double* distance) {
    const double heading = rc_atan2(rdf(m + 4), rdf(m));
    const double dx = static_cast<double>(px) - rdf(m + 48), dy = static_cast<double>(py) - rdf(m + 52);
    // The difference is brought within -180 to 180 below: a heading of 170 and a direction of -170
    // give -340, which becomes 20.
    double a = (rc_atan2(dy, dx) - heading) * 180.0 / 3.14159265358979323846;
    while (a > 180.0) a -= 360.0;
    while (a < -180.0) a += 360.0;
    *angle = a;
    *distance = std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void mk_sweep(uint32_t record, double result) {
    if (!cached(s.sweep_on, mk_getenv("MK_SWEEPLOG")) || !record_ok(record)) return;
    const uint32_t w = rd32(record + attack::kWeapon);
    if (!guest_ram(w)) return;
    const uint32_t kind = rd32(w + weapon::kKind);
    if (kind >= kKinds) return;
    const uint64_t now = mk_sim_tick();
    s.counts.sweeps[kind]++;
    // A result of 0 or more is a hit; a negative one adds to the sweeps alone.
    if (result >= 0.0) s.counts.hits[kind]++;
    if (mk_getenv("MK_SWEEPT") && now - s.line_at[kind] > kSweepLineMs) {
        s.line_at[kind] = now;
        mk_dbg("[SWT] %u id %u w %08X model %08X res %.2f\n", static_cast<uint32_t>(now), kind, w,
               rd32(w + weapon::kModel), result);
    }
    // The equality makes this a single dump, at the third sweep of kind 1. Words that do not lead
    // to something starting with another guest pointer are left out.
    if (kind == 1 && s.counts.sweeps[1] == 3) {
        mk_dbg("[SWP] sword res %08X key %08X\n", s_sword_res, s_sword_res ? rd32(s_sword_res + 4) : 0u);
        for (uint32_t o = 0; o < kScanBytes; o += 4) {
            const uint32_t p = rd32(w + o);
            if (!guest_ram(p) || !guest_ram(rd32(p)) || rd32(p + 4) <= 0xFFFFFFu) continue;
            mk_dbg("[SWP]   w+%03X -> %08X (+4 %08X)\n", o, p, rd32(p + 4));
        }
    }
    // Driven by sweeps, not by a timer: without one no summary comes. The totals are not cleared
    // between summaries.
    if (now - s.summary_at > kSummaryMs) {
        s.summary_at = now;
        for (int k = 0; k < kKinds; k++)
            if (s.counts.sweeps[k])
                mk_dbg("[SWP] id %d sweeps %u hits %u\n", k, s.counts.sweeps[k], s.counts.hits[k]);
    }
}

void mk_sweep2(uint32_t record, uint32_t target, double result) {
    if (!cached(s.head_on, mk_getenv("MK_HEADLOG") || mk_getenv("MK_SLOTLOG"))) return;
    if (!troll_object(target) || !record_ok(record)) return;
    const uint32_t w = rd32(record + attack::kWeapon);
    if (!guest_ram(w) || rd32(w + weapon::kKind) != 1) return;
    if (s.counts.owner_offset == -1) find_owner(w, target);
    if (s.counts.owner_offset < 0) return;
    // Read anew on each call, as the cached offset serves whichever weapon comes in, and its owner
    // may be another one.
    const uint32_t owner = rd32(w + static_cast<uint32_t>(s.counts.owner_offset));
    if (!troll_object(owner)) return;
    s_hl_w = w, s_hl_own = owner, s_hl_mo = s.matrix_offset;
    const uint32_t m = owner + static_cast<uint32_t>(s.matrix_offset);
    // The victim is taken to keep its matrix at the same offset as the owner.
    const uint32_t victim_m = target + static_cast<uint32_t>(s.matrix_offset);
    const Vec origin = at(w + weapon::kOrigin), axis = at(w + weapon::kAxisRow);
    // Four units from the origin along the axis: origin 10, 0, 5 with axis 0, 1, 0 gives a tip at
    // 10, 4, 5.
    const Vec tip = {origin.x + kTip * axis.x, origin.y + kTip * axis.y, origin.z + kTip * axis.z};
    const float base = rdf(m + 56);
    if (mk_getenv("MK_HEADZ"))
        mk_dbg("[HEADZ] hand %.1f tip %.1f victim %.1f\n", origin.z - base, tip.z - base, rdf(victim_m + 56) - base);
    double tip_angle, tip_distance, victim_angle, victim_distance;
    around(m, tip.x, tip.y, &tip_angle, &tip_distance);
    around(m, rdf(victim_m + 48), rdf(victim_m + 52), &victim_angle, &victim_distance);
    mk_dbg("[HEAD] tip %.0f %.1f victim %.0f %.1f hit %d\n", tip_angle, tip_distance, victim_angle, victim_distance,
           result >= 0.0 ? 1 : 0);
}

void mk_cbev(uint32_t object, uint32_t event) {
    if (!cached(s.event_on, mk_getenv("MK_SWEEPLOG")) || event >= kKinds) return;
    const uint32_t n = ++s.counts.events[event];
    if (event == 22 || event == 24) mk_dbg("[CB] ev %u count %u\n", event, n);
    const uint64_t now = mk_sim_tick();
    // An event number gets six of these lines, then none until the reset.
    if (mk_getenv("MK_CBRARE") && s.shown[event] < 6) {
        s.shown[event]++;
        std::string line;
        char piece[160];
        std::snprintf(piece, sizeof piece, "[CBR] t %u ev %u obj %08X (#%u)", static_cast<uint32_t>(now), event, object,
                      n);
        line += piece;
        if (troll_object(object)) {
            const Vec a = at(object + 0xF0), b = at(object + character::kPosition);
            std::snprintf(piece, sizeof piece, " at %.1f %.1f %.1f / %.1f %.1f %.1f", a.x, a.y, a.z, b.x, b.y, b.z);
            line += piece;
        }
        const uint32_t player = rd32(kPlayer);
        if (guest_ram(player)) {  // a heap pointer (negative as a signed word)
            const Vec p = at(player + character::kPosition);
            std::snprintf(piece, sizeof piece, " player %.1f %.1f", p.x, p.y);
            line += piece;
        }
        mk_dbg("%s\n", line.c_str());
    }
    if (now - s.event_summary_at > kSummaryMs) {
        s.event_summary_at = now;
        std::string counts;
        // Events 0 to 31 are told apart by their place in the line; higher ones are counted but
        // not listed here.
        for (int k = 0; k < 32; k++) counts += std::to_string(s.counts.events[k]) + " ";
        mk_dbg("[CBH] %s\n", counts.c_str());
    }
}

const SweepCounts& sweep_counts() { return s.counts; }
void sweep_counters_reset() {
    s = State{};
    s_hl_w = s_hl_own = 0;
    s_hl_mo = 0;
}
