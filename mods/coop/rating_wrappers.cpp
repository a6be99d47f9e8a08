// The rating-step and target-change wrappers (coop_rating.h).
#include "mods/coop/coop_rating.h"

coop_perf_len_t coop_perf_len = {-1.0f, 0};  // not per player

void coop_ratelog(int, uint32_t, void (*body)()) { body(); }

void coop_tgt_log(const char*, uint32_t, uint32_t) {}

void coop_rating_reset_for_tests() { coop_perf_len = {-1.0f, 0}; }
