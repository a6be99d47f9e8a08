// The rating-step and target-change wrappers: the six functions that move a
// hero's rating (the combo meter and its Perfect state) and the three brain
// orders run their game body unchanged, in whatever context is live, with
// the co-op notes around it. No slot or context change. Game thread only.
#pragma once
#include <cstdint>

// The rating member of kind 0 to 5 (0x0009D9D0, 0x0009DEC0, 0x0009DF70,
// 0x00099AB0, 0x0009DA00, 0x0009D3E0) runs its body through this: the
// Perfect length before a frame step, the drain's time stamp after a drain
// in an extra player's context, the MK_COOP_RATELOG counts and lines.
void coop_ratelog(int kind, uint32_t guest_fn, void (*body)());

// A brain order on `brain` towards `target` (before the body): logged with
// MK_COOP_TGTLOG when it changes the target of player 1's or the twin's brain.
// `text` names the member ("539F0", "53AE0", "54410").
void coop_tgt_log(const char* text, uint32_t brain, uint32_t target);

// The Perfect length setting: MK_PERFECT_SECS when above 0, else 3.3333333;
// MK_PERFECT10 forces 10. Read once (negative until then).
struct coop_perf_len_t {
    float len;
    int any;  // MK_PERFECT_SECS was set
};
extern coop_perf_len_t coop_perf_len;

// Tests only: the caches and counters back to their start.
void coop_rating_reset_for_tests();
