// The start of a round and the placement of the fighters: vs_place is the
// one way versus moves a character (ground probe, the game's set-position
// method, the kept position copies, the pathmap he now stands over).
#include "mods/versus/vs_round.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kSetPosition = 0x000865D0;
constexpr uint32_t kLevelWord = 0x001BB2A4;
constexpr uint32_t kBrain = 0x494, kBrainPos = 0xE8;
constexpr uint32_t kPositionCopies[4] = {0x628, 0x140, 0x130, 0x090};
constexpr uint32_t kCharacterBytes = 0x628 + 12;
constexpr uint32_t kContiguousLow = 0x80000000u, kContiguousHigh = 0x87FFFFFFu;

// The ground probe: from just above the asked height, then from higher up,
// down to 40 below it, halved to a tenth of a unit.
constexpr float kProbeNear = 2.5f, kProbeHigh = 12.0f, kProbeDepth = 40.0f;
constexpr float kGroundStep = 0.1f;
constexpr int kGroundHalvings = 16;
constexpr int kPlaceLines = 40;
constexpr uint32_t kJiggleMs = 1500;

int s_place_lines = 0;  // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }

float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::atof(v)) : fallback;
}

// The blocked height under the segment top -> (x, y, bottom), halved while
// every probe starts at the top; NaN when the whole segment is clear.
float ground_from(float x, float y, float top, float bottom) {
    if (vs_los(x, y, top, x, y, bottom)) return std::numeric_limits<float>::quiet_NaN();
    float hi = top, lo = bottom;
    for (int n = 0; n < kGroundHalvings && hi - lo > kGroundStep; n++) {
        const float mid = (lo + hi) / 2.0f;
        if (vs_los(x, y, top, x, y, mid))
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

void write_triple(uint32_t at, float x, float y, float z) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
}

}  // namespace

float vs_lift() { return switch_float("MK_VS_LIFT", 8.0f); }

float vs_spacing() {
    if (const char* v = mk_getenv("MK_VS_SPREAD")) return static_cast<float>(std::atof(v));
    const bool small = rd32(kLevelWord) == 3;
    if (mk_vs_tdm()) return small ? 28.0f : 65.0f;
    return small ? 16.0f : 42.0f;
}

void vs_place(uint32_t character, const float* point) {
    // Every write below lies within the character's first bytes.
    if (!fixes::there(character, kCharacterBytes)) return;
    const float x = point[0], y = point[1], asked = point[2];
    float z = asked;
    if (!set("MK_VS_NOGROUNDPLACE")) {
        float ground = ground_from(x, y, asked + kProbeNear, asked - kProbeDepth);
        if (std::isnan(ground)) ground = ground_from(x, y, asked + kProbeHigh, asked - kProbeDepth);
        const bool found = !std::isnan(ground);
        if (found) z = ground + switch_float("MK_VS_PLACEUP", 1.2f);
        if (s_place_lines < kPlaceLines) {
            s_place_lines++;
            mk_dbg("[VS] placed at %.1f %.1f: asked %.1f, ground %.2f -> %.2f\n", double(x), double(y), double(asked),
                   double(ground), double(z));
        }
        int k = -1;
        if (character == coop_first_char)
            k = 0;
        else if (character == coop_p2)
            k = 1;
        if (k >= 0) {
            vs_jig_until[k] = (coop_now() | 1u) + kJiggleMs;
            if (found) {
                vs_safe[k][0] = x, vs_safe[k][1] = y, vs_safe[k][2] = z;
                vs_safe_ok[k] = 1;
            }
        }
    }
    // The set-position method, skipped when absent; the caller's registers
    // come back as they were.
    const uint32_t args[3] = {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)};
    mk_gcall_at(kSetPosition, VAVODO_GCALL_RETURN, character, 3, args);
    if (!set("MK_VS_OLDPLACE")) {
        for (const uint32_t copy : kPositionCopies) write_triple(character + copy, x, y, z);
        const uint32_t brain = rd32(character + kBrain);
        if (brain >= kContiguousLow && brain <= kContiguousHigh && fixes::there(brain + kBrainPos, 12))
            write_triple(brain + kBrainPos, x, y, z);
    }
    mk_vs_set_pm(character, x, y);
}

void vs_round_start() {}
int vs_px_start(int) { return 0; }

void vs_round_reset_for_tests() { s_place_lines = 0; }
