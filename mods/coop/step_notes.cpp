// Notes of the extra player's step that keep co-op state in step with the
// game's progress bookkeeping: the current hero's stance multipliers for
// the combat code, the level experience history, and the checkpoint watch
// that keeps both players' level experience for a reload.
#include "mods/coop/coop_step_notes.h"

#include <cstdint>
#include <cstring>

#include "mods/coop/coop_experience.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"

float coop_stance[3];

namespace {

// The game's current-hero progress record query (result in eax, no arguments).
constexpr uint32_t kCurrentRecordFn = 0x00098EE0;
constexpr uint32_t kStance = 0x84;  // three floats
constexpr uint32_t kStanceEveryMs = 1000;
// The game's checkpoint record: id, two words, then six words from kCheckpointSix.
constexpr uint32_t kCheckpoint = 0x001BB354, kCheckpointSix = 0x001BB360;
constexpr uint32_t kScreen = 0x004AD050, kLevelNumber = 0x001BB2A4;

bool valid(uint32_t p) { return p >= 0x10000u && p <= 0x87FFFFFFu; }

COOP_PP(uint32_t, s_stance_t, 0);
COOP_PP(int, s_stance_said, 0);
COOP_PP(uint32_t, s_ckpt_seen[4], {});

}  // namespace

void coop_stance_read() {
    if (coop_depth != 0) return;
    const uint32_t now = coop_now();
    if (coop_age(now, s_stance_t) <= kStanceEveryMs) return;
    s_stance_t = now;
    if (!vavodo_lookup(kCurrentRecordFn)) return;
    const uint32_t r = mk_gcall_at(kCurrentRecordFn, VAVODO_GCALL_RETURN, 0, 0, nullptr);
    // A record not filled in yet (first multiplier 0 or less) keeps the last ones.
    if (!valid(r) || !(rdf(r + kStance) > 0.0f)) return;
    for (uint32_t i = 0; i < 3; i++) coop_stance[i] = rdf(r + kStance + 4 * i);
    if (s_stance_said) return;
    s_stance_said = 1;
    mk_dbg("[COOPDMG] the stance multipliers: %.3f %.3f %.3f\n", static_cast<double>(coop_stance[0]),
           static_cast<double>(coop_stance[1]), static_cast<double>(coop_stance[2]));
}

void coop_xph_history() {
    if (coop_p2_t0) coop_xph_note();
}

void coop_ckpt_watch() {
    uint32_t words[4];
    for (uint32_t i = 0; i < 4; i++) words[i] = rd32(kCheckpoint + 4 * i);
    if (std::memcmp(words, s_ckpt_seen, sizeof words) == 0) return;
    std::memcpy(s_ckpt_seen, words, sizeof words);
    uint32_t six[6];
    for (uint32_t i = 0; i < 6; i++) six[i] = rd32(kCheckpointSix + 4 * i);
    mk_dbg("[CHECKPT] 0x1BB354: id %d, %d, %d | %08X %08X %08X %08X %08X %08X (screen %u, level %u)\n",
           static_cast<int32_t>(words[0]), static_cast<int32_t>(words[1]), static_cast<int32_t>(words[2]), six[0],
           six[1], six[2], six[3], six[4], six[5], rd32(kScreen), rd32(kLevelNumber));
    if (coop_p2 && coop_p2_t0) coop_ckpt_note();
}

void coop_step_notes_reset_for_tests() {
    for (float& f : coop_stance) f = 0.0f;
}
