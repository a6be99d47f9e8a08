// The rating-step and target-change wrappers (coop_rating.h). In clone co-op
// the Perfect state lasts a third of the game's ten seconds, the extra
// player's step learns when the rating drain ran for him, and both families
// log on request. The game's bodies run unchanged in the live context.
#include "mods/coop/coop_rating.h"

#include <bit>
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/game_words.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using coop_words::kHeroRecordBytes;
using coop_words::kHeroRecords;
using coop_words::kPlayer;

// A negative len means the settings have not been read yet. perfect_length() fills both fields on
// its first call, and any then tells that MK_PERFECT_SECS was set.
coop_perf_len_t coop_perf_len = {-1.0f, 0};  // not per player

namespace {

constexpr uint32_t kRating = 0x04, kPerfectLeft = 0x5C, kPerfectLength = 0x60;
constexpr uint32_t kHeroRecordsBytes = 16 * kHeroRecordBytes;
constexpr uint32_t kBrain = 0x494, kBrainTarget = 0x98;
constexpr int kKinds = 6;
// The index here is the kind number the six wrappers pass on. Kinds 1, 2 and 3 get special
// treatment in coop_ratelog() and rate_log(), so a new order here must be carried through there
// too.
constexpr uint32_t kKindFn[kKinds] = {0x0009D9D0, 0x0009DEC0, 0x0009DF70, 0x00099AB0, 0x0009DA00, 0x0009D3E0};

COOP_PP(int, s_perflen_lines, 0);
COOP_PP(int, s_step_lines_p1, 0);
COOP_PP(int, s_step_lines_p2, 0);
COOP_PP(int, s_rate_lines, 0);
COOP_PP(uint32_t, s_rate_report_t, 0);
COOP_PP(int, s_tgt_on, -1);  // MK_COOP_TGTLOG, read once per slot
COOP_PP(int, s_tgt_lines, 0);
// The second index is 0 for player 1 and 1 for the extra player.
COOP_PP(uint32_t, coop_rl_n[kKinds][2], {});

bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
float float_at(uint32_t p) { return real(p) && fixes::readable(p) ? rdf(p) : 0.0f; }

// The subtraction is unsigned, so an address below the table wraps to a huge offset and fails the
// range test. The remainder test then accepts only the start of a record, not an address inside
// one.
bool hero_record(uint32_t r) {
    if (coop_rec_addr && r == coop_rec_addr) return true;
    const uint32_t off = r - kHeroRecords;
    return off < kHeroRecordsBytes && off % kHeroRecordBytes == 0;
}

float perfect_length() {
    if (coop_perf_len.len < 0) {
        const char* secs = mk_getenv("MK_PERFECT_SECS");
        const float v = secs ? static_cast<float>(std::atof(secs)) : 0.0f;
        coop_perf_len.any = secs ? 1 : 0;
        // Zero, a negative number or text that atof cannot parse falls back to a third of ten
        // seconds. any stays 1 even then, and MK_PERFECT10 below overrides the length either way.
        coop_perf_len.len = v > 0 ? v : 3.3333333f;
        if (mk_getenv("MK_PERFECT10")) coop_perf_len.len = 10.0f;
    }
    return coop_perf_len.len;
}

// The Perfect length of record r before the frame step: the game's 10 (or
// the setting already there) becomes the co-op length.
void shorten_perfect(uint32_t r) {
    const float setting = perfect_length();
    const float length = rdf(r + kPerfectLength);
    // Exact compares are enough, as both values are stored constants and not sums. A record with
    // another length is left alone.
    if (length != 10.0f && length != setting) return;
    // Outside mode 3 and without MK_PERFECT_SECS the target is 10 again, so a record shortened
    // earlier gets its full length back.
    const float want = coop_perf_len.any || coop_mode() == 3 ? setting : 10.0f;
    if (length == want) return;
    wrf(r + kPerfectLength, want);
    // Time left is only ever cut: with a length of 3.33, 7.5 seconds left become 3.33, while 2
    // stay 2.
    if (rdf(r + kPerfectLeft) > want) wrf(r + kPerfectLeft, want);
    if (s_perflen_lines < 8) {
        s_perflen_lines++;
        mk_dbg("[PERFLEN] record %08X: Perfect lasts %.2f s\n", r, static_cast<double>(want));
    }
}

struct call_words {
    uint32_t ra, a1, a2;
};

void rate_log(int kind, uint32_t fn, uint32_t r, int m, const call_words& w, float before) {
    // Counted ahead of the line limits, so the totals include calls that print nothing.
    coop_rl_n[kind][m]++;
    const bool own = r == coop_rec_addr;
    if (kind == 2) {
        int& lines = m ? s_step_lines_p2 : s_step_lines_p1;
        if (lines < 4) {
            lines++;
            const uint32_t dt = w.a1;
            // The argument is a float's raw bits in an integer word: 3C888889 reads as about
            // 0.0167, one frame at 60 Hz.
            const float dtf = std::bit_cast<float>(dt);
            mk_dbg("[COOPRATE] 09DF70 (frame step) for %s: dt arg %08X (%.4f), record %08X, +5C %.2f, from %06X\n",
                   m ? "P2" : "P1", dt, static_cast<double>(dtf), r, static_cast<double>(float_at(r + kPerfectLeft)),
                   w.ra);
        }
    }
    const float after = float_at(coop_rec_addr + kRating);
    if ((kind == 3 || after != before) && s_rate_lines < 60) {
        s_rate_lines++;
        mk_dbg("[COOPRATE] %06X on %s record%s: +4 %.2f -> %.2f, +5C %.2f | args %08X %08X | from %06X\n", fn,
               m ? "P2's" : "P1's", own ? "" : " (ecx not the hero record)", static_cast<double>(before),
               static_cast<double>(after), static_cast<double>(float_at(coop_rec_addr + kPerfectLeft)), w.a1, w.a2,
               w.ra);
    }
    const uint32_t now = coop_now();
    // The first call only starts the clock, since the stamp is still 0; totals follow on the first
    // call at least 5000 ms later.
    if (s_rate_report_t && coop_age(now, s_rate_report_t) < 5000) return;
    if (s_rate_report_t)
        for (int k = 0; k < kKinds; k++) mk_dbg("[COOPRATE] calls %d: P1 %u P2 %u\n", k, coop_rl_n[k][0], coop_rl_n[k][1]);
    // The low bit keeps a stamp from being 0, which means "not started"; it shifts the time by 1
    // ms at most.
    s_rate_report_t = now | 1u;
}

int tgt_on() {
    if (s_tgt_on < 0) s_tgt_on = mk_getenv("MK_COOP_TGTLOG") ? 1 : 0;
    return s_tgt_on;
}

// Gives 0 for a character that cannot be read. coop_tgt_log() has already turned away a brain of
// 0, so that result matches nobody.
uint32_t brain_of(uint32_t character) {
    return real(character) && fixes::readable(character + kBrain) ? rd32(character + kBrain) : 0u;
}

}  // namespace

void coop_ratelog(int kind, uint32_t guest_fn, void (*body)()) {
    const uint32_t r = g_ecx;
    const int m = coop_p2 && rd32(kPlayer) == coop_p2 ? 1 : 0;
    // Return address and first two arguments, taken before the body runs because it may change the
    // registers and the stack.
    const call_words w = {rd32(g_esp), rd32(g_esp + 4), rd32(g_esp + 8)};
    // Must come before the body, so that this frame step already works with the new length.
    if (kind == 2 && hero_record(r)) shorten_perfect(r);
    const float before = coop_rec_addr && r == coop_rec_addr ? rdf(r + kRating) : 0.0f;
    body();
    // m was settled before the body, so the stamp goes by who was the current player on entry.
    if (kind == 1 && m) coop_p2_drain_t = coop_now() | 1u;
    if (coop_rec_addr && mk_getenv("MK_COOP_RATELOG")) rate_log(kind, guest_fn, r, m, w, before);
}

void coop_tgt_log(const char* text, uint32_t brain, uint32_t target) {
    if (!tgt_on() || !real(brain) || s_tgt_lines >= 400) return;
    const char* who = brain == brain_of(coop_first_char) ? "P1" : brain == brain_of(coop_twin) ? "P2" : nullptr;
    if (!who) return;
    // The wrappers log before they run the body, so this is still the target the order is about to
    // replace. An order that repeats the same target uses up no line.
    const uint32_t old = rd32(brain + kBrainTarget);
    if (old == target) return;
    s_tgt_lines++;
    mk_dbg("[COOPTGT] %s %s target %08X -> %08X from %08X, %08X (context %d)\n", text, who, old, target, rd32(g_esp),
           rd32(g_esp + 32), coop_depth);
}

// The six rating members.
void sub_0009D9D0() { coop_ratelog(0, kKindFn[0], sub_0009D9D0_gen); }
void sub_0009DEC0() { coop_ratelog(1, kKindFn[1], sub_0009DEC0_gen); }
void sub_0009DF70() { coop_ratelog(2, kKindFn[2], sub_0009DF70_gen); }
void sub_00099AB0() { coop_ratelog(3, kKindFn[3], sub_00099AB0_gen); }
void sub_0009DA00() { coop_ratelog(4, kKindFn[4], sub_0009DA00_gen); }
void sub_0009D3E0() { coop_ratelog(5, kKindFn[5], sub_0009D3E0_gen); }

// The three brain orders: the brain in ecx, the new target the first argument.
void sub_000539F0() {
    coop_tgt_log("539F0", g_ecx, vavodo_arg(0));
    sub_000539F0_gen();
}
void sub_00053AE0() {
    coop_tgt_log("53AE0", g_ecx, vavodo_arg(0));
    sub_00053AE0_gen();
}
void sub_00054410() {
    coop_tgt_log("54410", g_ecx, vavodo_arg(0));
    sub_00054410_gen();
}

// Back to "not read yet", so the next perfect_length() reads the environment again.
void coop_rating_reset_for_tests() { coop_perf_len = {-1.0f, 0}; }
