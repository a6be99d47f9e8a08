// Timing and placement of composed clips (see clip_timing.h).
#include "mods/heroes/clip_timing.h"

uint32_t mq_attack_limit(int row, int cls, uint32_t h, bool has_override) {
    (void)row;
    (void)cls;
    (void)has_override;
    return h * 115 / 100 + 50;
}

uint32_t clip_timing(const ClipTimingSlot& slot, ClipTiming& out) {
    (void)slot;
    out = ClipTiming{};
    return 0;
}

uint16_t timing_key_word(const ClipTiming&, uint16_t word) { return word; }
uint32_t timing_event_time(const ClipTiming&, uint32_t time) { return time; }
uint32_t timing_time36(const ClipTiming&, uint32_t time) { return time; }
int timing_retime_keys(uint8_t*, uint64_t, uint32_t, const ClipTiming&) { return 1; }
int timing_retime_events(uint8_t*, uint64_t, const ClipTiming&) { return 1; }
uint32_t timing_hit_bone(const ClipTimingSlot&, uint32_t b) { return b; }
int timing_retime_hits(uint8_t*, uint64_t, const ClipTimingSlot&, const ClipTiming&) { return 1; }
int timing_root(uint8_t*, uint64_t, uint32_t, const uint8_t*, uint64_t, const ClipTiming&) { return 1; }
int clip_timing_apply(uint8_t*, uint64_t, uint32_t, const ClipTimingSlot&, const ClipTiming&) { return 1; }
void timing_stab_scan(const uint8_t*, uint64_t) {}
void timing_slot_logs(const ClipTimingSlot&, const uint8_t*, uint64_t) {}
void timing_bank_logs(const uint8_t*, uint64_t, const uint8_t*, uint64_t, const uint32_t*, uint32_t) {}
