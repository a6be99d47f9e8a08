// Timing and placement of a composed clip: how long the clip that fills a
// slot of the hero's bank with the extra hero's tracks lasts, how the
// source's key times and the hero's event and hit times map onto that length
// (the hero's strike aligned with the moment his weapon swings fastest), the
// root's horizontal motion taken from the hero, the hit bones renumbered
// onto his skeleton, and the composer's diagnostic logs. H is the hero's clip
// of the slot, S the source clip (his clip, an override, a retargeted or a
// synthesised clip), "his" the extra hero's. Plain computation over byte
// images with their sizes; the pose buffers of the scans are statics (game
// thread only).
#pragma once
#include <cstdint>

// The length limit of an attack: for classes 2 and 3 without override on
// skin rows 0 to 15, h x the row's percent / 100 + its extra ms; otherwise
// (and for row 15, whose table entries are 0) h x 115 / 100 + 50.
uint32_t mq_attack_limit(int row, int cls, uint32_t h, bool has_override);

// What the composer knows of a slot when it times the clip.
struct ClipTimingSlot {
    uint32_t slot = 0;
    int cls = 0;          // anim_class of the slot
    int skin = 0;         // his skin row, 0 to 15
    int mode = 0;         // SkelMode: play, menu or figure
    bool has_override = false;  // S is an override file, a retargeted or a synthesised clip
    bool troll_own = false;     // S is a troll's own attack, played with its own timing
    bool hero_length = false;   // his clip 34 stands in for an event-less troll attack: N = h
    bool straight_walk = false; // the troll's straight-walk rule chose the slot: N = h, root from the hero
    uint32_t his_clip = 0;      // the index of his clip w (for the logs)
    const uint8_t* hero_bank = nullptr;  // the hero's bank
    uint64_t hero_len = 0;
    const uint8_t* hero_clip = nullptr;  // H, inside the hero's bank
    uint64_t hero_clip_len = 0;
    const uint8_t* his_bank = nullptr;   // his own bank (his skeleton)
    uint64_t his_len = 0;
    const uint8_t* out_bank = nullptr;   // the output's header part (his skeleton after the repairs)
    uint64_t out_len = 0;
    const uint8_t* src = nullptr;        // S
    uint64_t src_len = 0;
    uint32_t hero_point[3] = {0xFFFF, 0xFFFF, 0xFFFF};  // skel_point_bone of the hero's bank, points 0 to 2
    uint32_t out_point[3] = {0xFFFF, 0xFFFF, 0xFFFF};   // and of the output bank
};

// The slot's timing: durations, the event scale and the strike alignment.
struct ClipTiming {
    uint32_t h = 0;    // H's duration
    uint32_t d = 0;    // S's duration
    uint32_t n = 0;    // the new duration
    float r = 1.0f;    // event scale n / h (1 for h = 0)
    bool aligned = false;  // the strike is aligned: a on H maps to g, f on the keys to g
    uint32_t a = 0;    // the hero's strike (ms of H)
    uint32_t f = 0;    // his swing peak on the new length (ms)
    uint32_t g = 0;    // where both land (ms of the new clip)
    bool retime_keys = false;  // S's key times are remapped
    bool root = false;         // bone 0's x, y are replaced by the hero's root
};

// The slot's timing (durations, cadence, alignment, which rules apply);
// logs the cadence and alignment lines. Answers the new duration.
uint32_t clip_timing(const ClipTimingSlot& slot, ClipTiming& out);

// One key's time word retimed: the low 15 bits mapped, the top bit carried.
uint16_t timing_key_word(const ClipTiming& t, uint16_t word);
// An event or hit time of H on the new clip (never below 0).
uint32_t timing_event_time(const ClipTiming& t, uint32_t time);
// The header time at 36 on the new clip (strike_map); 65535 stays.
uint32_t timing_time36(const ClipTiming& t, uint32_t time);

// The assembled clip (the composer's layout: S's keys below the event area
// offset at +28, H's event area from there, S's track table at +32 with
// `bones` entries, H's tail at +40) retimed in place. Each step answers 0
// when the part it edits lies outside the clip (nothing written then) and 1
// otherwise.
// Every key of every track (all four runs; a key table shared by several
// bones is retimed once), when t.retime_keys.
int timing_retime_keys(uint8_t* clip, uint64_t length, uint32_t bones, const ClipTiming& t);
// Every event record's time (32-bit, at the record's start).
int timing_retime_events(uint8_t* clip, uint64_t length, const ClipTiming& t);
// The hero bone `b` of a hit record as his bone.
uint32_t timing_hit_bone(const ClipTimingSlot& slot, uint32_t b);
// Every hit time (16-bit) retimed and its bone mapped (unless MK_NOHITBONE);
// MK_HITLOG logs each mapping.
int timing_retime_hits(uint8_t* clip, uint64_t length, const ClipTimingSlot& slot, const ClipTiming& t);
// Bone 0's position keys take the hero's root (x, y) at hero time
// key time x h / n, when t.root.
int timing_root(uint8_t* clip, uint64_t length, uint32_t bones, const uint8_t* hero_clip, uint64_t hero_clip_len,
                const ClipTiming& t);
// All of the above in order, then the header: duration n at +8, the time at
// 36 mapped. 0, with nothing written, when the track table, an event record
// (16 bytes inside the event area) or the hit tables (inside the tail) do not
// fit: the composer fails the composition then.
int clip_timing_apply(uint8_t* clip, uint64_t length, uint32_t bones, const ClipTimingSlot& slot,
                      const ClipTiming& t);

// Diagnostic logs, each only under its switch; nothing in the banks changes.
// MK_STABSCAN: the hero's attach point 0 bone over each of his clips.
void timing_stab_scan(const uint8_t* hero_bank, uint64_t hero_len);
// MK_ROOTLOG and MK_ZSCAN for one composed slot (play mode), the new clip
// against H.
void timing_slot_logs(const ClipTimingSlot& slot, const uint8_t* clip, uint64_t length);
// MK_SLOTSCAN (with MK_TAILDUMP) and MK_HITLOG over both banks after the
// second pass; out_offsets holds the output's clip offset per hero slot
// (0 empty), `slots` entries.
void timing_bank_logs(const uint8_t* hero_bank, uint64_t hero_len, const uint8_t* out, uint64_t out_len,
                      const uint32_t* out_offsets, uint32_t slots);
