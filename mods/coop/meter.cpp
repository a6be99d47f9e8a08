// Player 2's rating meter and his hero record area. The game keeps the meter
// in the current hero's progress record, which his context swaps per player:
// his health losses get the game's own rating response inside his context,
// and every frame his record is mirrored into the guest block the co-op HUD
// draws his gauge from. Two test switches push a meter to Perfect, and a
// watch reports a Perfect glow left up after the Perfect state ended.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_hud/meters.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"

using coop_words::kPlayer;

namespace {

// The game's rating response to damage taken; called as from its own address.
constexpr uint32_t kRatingResponse = 0x00098EF0;
constexpr uint32_t kPerfectBand = 0x00175324;
// The Perfect glow words and their node (swapped per player).
constexpr uint32_t kGlowA = 0x0043B25C, kGlowB = 0x0043B260, kGlowNode = 0x0043B240;
// Character words.
constexpr uint32_t kHealth = 0x2FC, kState = 0x408, kFlags = 0x110;
constexpr uint32_t kSlotWords[3] = {0x420, 0x424, 0x428};
// Hero record words.
constexpr uint32_t kMeter = 0x04, kPerfectLeft = 0x5C;
constexpr uint32_t kRecordWords = kCoopRecordBytes / 4;
constexpr uint32_t kDumpWords = 26;

constexpr uint32_t kDrainWindowMs = 249;  // the game's own drain this recently answers the loss
constexpr uint32_t kGlowStuckMs = 1001;
constexpr uint32_t kGlowReports = 6;
constexpr uint32_t kTestRepeatMs = 20000;
constexpr uint32_t kDumpEveryMs = 2001;
constexpr uint32_t kDrainedLines = 4, kResponseLines = 8;

// Per player, as every log limit and timer here is once per slot.
COOP_PP(int32_t, s_prev_health, 0);
COOP_PP(uint32_t, s_drained_notes, 0);
COOP_PP(uint32_t, s_responses, 0);
COOP_PP(uint32_t, s_perf1_next, 0);
COOP_PP(uint32_t, s_perf2_next, 0);
COOP_PP(uint32_t, s_glow_since[2], {});
COOP_PP(uint32_t, s_glow_said[2], {});
COOP_PP(uint32_t, s_area_said, 0);
COOP_PP(uint32_t, s_dump_t, 0);

bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool present(uint32_t p) { return p >= 0x00010000u; }

float image_float(uint32_t at) {
    float f;
    std::memcpy(&f, coop_s2 + at, 4);
    return f;
}
uint32_t image_word(uint32_t at) {
    uint32_t v;
    std::memcpy(&v, coop_s2 + at, 4);
    return v;
}
void put_image_word(uint32_t at, uint32_t v) { std::memcpy(coop_s2 + at, &v, 4); }

float p2_meter() { return image_float(kCoopRecordAt + kMeter); }
float perfect_plus_half() { return rdf(kPerfectBand) + 0.5f; }

// The tests and the glow watch act only while player 1's bytes are live and
// player 2 has taken his twin over.
bool player_one_live() {
    return coop_p2_t0 && coop_rec_addr && !(coop_depth & 1) && rd32(kPlayer) != coop_p2;
}

// A test switch's moment: at coop_p2_t0 + its delay, then every 20 s.
bool test_due(const char* value, uint32_t& next) {
    if (!next) next = coop_p2_t0 + static_cast<uint32_t>(std::atoi(value));
    const uint32_t now = coop_now();
    if (now < next) return false;
    next = now + kTestRepeatMs;
    return true;
}

void answer_loss(int32_t prev, int32_t h) {
    const int32_t took = static_cast<int32_t>(static_cast<uint32_t>(prev) - static_cast<uint32_t>(h));
    const bool drained = coop_p2_drain_t && coop_age(coop_now(), coop_p2_drain_t) <= kDrainWindowMs;
    if (drained && !on("MK_COOP_P2DRAIN2")) {
        if (s_drained_notes++ < kDrainedLines)
            mk_dbg("[COOPEXP] player 2 took %d: the game drained his meter already (now %.2f)\n", took,
                   static_cast<double>(p2_meter()));
        return;
    }
    // prev > 0, so the loss counted against a health of at least 0 fits.
    const uint32_t damage = static_cast<uint32_t>(prev - (h < 0 ? 0 : h));
    const int entered = mk_coop_enter_ctx();
    mk_gcall_at(kRatingResponse, kRatingResponse, 0, 1, &damage);
    if (s_responses++ < kResponseLines)
        mk_dbg("[COOPEXP] player 2 took %d: his rating meter +4 now %.2f%s\n", took,
               static_cast<double>(rdf(coop_rec_addr + kMeter)), entered ? "" : " (NOT in his context)");
    if (entered) mk_coop_leave();
}

void glow_watch() {
    const uint32_t now = coop_now();
    for (int p = 0; p < 2; p++) {
        const uint32_t a = coop_blk_val(p, kGlowA), b = coop_blk_val(p, kGlowB);
        const uint32_t node = coop_blk_val(p, kGlowNode);
        const uint32_t record = p == 0 ? coop_rec_addr : coop_p2rec_va();
        uint32_t& since = s_glow_since[p];
        if (!(a || b) || !(rdf(record + kPerfectLeft) <= 0.0f)) {
            since = 0;
            continue;
        }
        if (!since) {
            since = now | 1u;
            continue;
        }
        const uint32_t up = coop_age(now, since);
        if (up < kGlowStuckMs || s_glow_said[p] >= kGlowReports) continue;
        s_glow_said[p]++;
        const uint32_t c = p == 0 ? coop_first_char : coop_p2;
        auto word = [c](uint32_t at) { return present(c) ? rd32(c + at) : 0u; };
        mk_dbg("[GLOWSTUCK] P%d t %u: Perfect glow %08X %08X (node %08X) still up %u ms after his Perfect ended; "
               "state %u, slots %08X %08X %08X, +110 %08X\n",
               p + 1, now - coop_p2_t0, a, b, node, up, word(kState), word(kSlotWords[0]), word(kSlotWords[1]),
               word(kSlotWords[2]), word(kFlags));
    }
}

// Player 1's record into player 2's image, his own bytes 108..127 and
// 144..511 kept.
void record_sync() {
    for (uint32_t at = 0; at < kCoopRecordBytes; at += 4) {
        if ((at >= 108 && at < 128) || (at >= 144 && at < 512)) continue;
        put_image_word(kCoopRecordAt + at, rd32(coop_rec_addr + at));
    }
}

void record_dump() {
    char line[2 * (16 + kDumpWords * 9) + 2];
    int n = std::snprintf(line, sizeof line, "[COOPREC] P1:");
    for (uint32_t i = 0; i < kDumpWords; i++)
        n += std::snprintf(line + n, sizeof line - n, " %08X", rd32(coop_rec_addr + 4 * i));
    n += std::snprintf(line + n, sizeof line - n, "\n[COOPREC] P2:");
    for (uint32_t i = 0; i < kDumpWords; i++)
        n += std::snprintf(line + n, sizeof line - n, " %08X", image_word(kCoopRecordAt + 4 * i));
    mk_dbg("%s\n", line);
}

// His record into his hero record area; 0 when the area is someone else's.
bool mirror_record() {
    const uint32_t area = coop_p2rec_va();
    if (!coop_p2rec_ok) {
        for (uint32_t i = 0; i < kRecordWords; i++) {
            if (!rd32(area + 4 * i)) continue;
            if (!s_area_said) {
                s_area_said = 1;
                mk_dbg("[COOPEXP] HUD copy area %08X not zero: no gauge for player 2\n", area);
            }
            return false;
        }
    }
    if (on("MK_COOP_RECSYNC") && !(coop_depth & 1) && rd32(kPlayer) != coop_p2) record_sync();
    if (on("MK_COOP_RECDUMP") && coop_now() - s_dump_t >= kDumpEveryMs) {
        s_dump_t = coop_now();
        record_dump();
    }
    for (uint32_t i = 0; i < kRecordWords; i++) wr32(area + 4 * i, image_word(kCoopRecordAt + 4 * i));
    return true;
}

}  // namespace

void coop_p2_meter() {
    if (!coop_rec_addr || !present(coop_p2) || on("MK_COOP_NOP2METER")) return;
    const int32_t h = static_cast<int32_t>(rd32(coop_p2 + kHealth));
    const int32_t prev = s_prev_health;
    if (prev > 0 && h < prev) answer_loss(prev, h);
    s_prev_health = h;
}

void coop_exp_frame() {
    if (const char* delay = mk_getenv("MK_COOP_TESTPERF1"); delay && player_one_live() && test_due(delay, s_perf1_next)) {
        const float v = perfect_plus_half();
        wrf(coop_rec_addr + kMeter, v);
        mk_dbg("[COOPEXP] test: player 1's meter set to %.1f (glow %08X; player 2's %08X)\n", static_cast<double>(v),
               coop_blk_val(0, kGlowA), coop_blk_val(1, kGlowA));
    }
    if (!on("MK_COOP_NOGLOWWATCH") && player_one_live()) glow_watch();
    if (const char* delay = mk_getenv("MK_COOP_TESTPERF2"); delay && player_one_live() && test_due(delay, s_perf2_next)) {
        const float v = perfect_plus_half();
        std::memcpy(coop_s2 + kCoopRecordAt + kMeter, &v, 4);
        mk_dbg("[COOPEXP] test: player 2's meter set to %.1f (glow %08X; player 1's %08X)\n", static_cast<double>(v),
               coop_blk_val(1, kGlowA), coop_blk_val(0, kGlowA));
    }
    if (coop_rec_addr && coop_mode() == 3 && present(coop_p2)) {
        if (mirror_record()) coop_p2rec_ok = 1;
        return;
    }
    coop_p2rec_ok = 0;
}
