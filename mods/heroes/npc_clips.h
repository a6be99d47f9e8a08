// Clips built for the hero's slots that an extra hero has no counterpart
// for: the troll's knock-down and getting-up clips synthesised from his fall
// and idle, the ground clips that hold a fall's last pose, the forest
// troll's throw borrowed from his level's bank, the troll's own blows with
// their slow wind-up shortened, and single attacks cut out of NPC combo
// clips. Clips are anim_records and banks aniz images
// (mods/heroes/anim_images.h), each with its byte size; every read is tested
// against that size and a failed test gives null or 0. The work clip and
// the pose buffers are statics: not reentrant (game thread only).
#pragma once
#include <cstdint>

// The work clip the attack cutters write into: 1 MiB, valid until the next
// cut (the composer uses it as the slot's source at once).
constexpr uint32_t kNativeClipBytes = 1u << 20;
uint8_t* npc_native_clip();

// Skin row of the troll.
constexpr int kTrollSkin = 9;

// The troll's knock clip for hero slot 27 (his fall, retimed to the hero's
// duration) or 28 to 30 (lying, and getting up to his idle), from his clip
// 25 and clip 34, with his root following the hero's clip `hero_clip`
// (`hero_length` bytes: the record and what follows it in the hero's bank).
// A new record from malloc (the caller frees it) with its size in
// *size_out, or null. The caller tests the skin (row 9), the play mode and
// that the slot has no override yet; this tests MK_TROLL_LEGACY_KNOCK and
// the banks.
uint8_t* troll_knock_clip(uint32_t slot, const uint8_t* hero_clip, uint64_t hero_length, const uint8_t* his_bank,
                          uint64_t his_length, uint64_t* size_out);

// The ground clip for hero slot 28 or 29 of skin row `skin`: his clip 27's
// final pose held for the hero's duration, his root at the hero's root at
// 0 ms. A new record from malloc with its size in *size_out, or null. The
// caller tests the play mode and that the slot has no override yet; this
// tests the skin, MK_LEGACY_GROUND and the banks.
uint8_t* ground_clip(uint32_t slot, int skin, const uint8_t* hero_clip, uint64_t hero_length, const uint8_t* his_bank,
                     uint64_t his_length, uint64_t* size_out);

// The forest troll's throw for the troll's ranged slots: clip 66 of the
// troll bank in the game's "14THIC2.bfa" with its tracks in his bone order.
// A new record from malloc with its size in *size_out, or null. The caller
// tests the skin (row 9), the slot's class, the play mode and that the slot
// has no override yet; this tests MK_TROLLBOWTHROW and the banks.
uint8_t* troll_throw_clip(const uint8_t* his_bank, uint64_t his_length, uint64_t* size_out);
// The throw out of the forest level's pack image (`pack_length` bytes): its
// troll bank (type 150, id 34993780) with 56 bones and more than 66 clips,
// clip 66 whole with every track inside it. Null otherwise.
uint8_t* troll_throw_in_pack(const uint8_t* pack, uint64_t pack_length, uint64_t* size_out);

// The troll's attack clip rewritten into the work clip with its wind-up
// shortened where it moves slowly; the new size or 0 (nothing rewritten).
// *old_open / *new_open receive the opening hit time before and after.
uint32_t troll_attack_wind(const uint8_t* his_bank, uint64_t his_length, const uint8_t* clip, uint64_t clip_length,
                           uint32_t* old_open, uint32_t* new_open);
// The last successful rewrite's time map (ms in, ms out): 0 up to 0, the
// plan up to the old opening, then shifted by the time saved; before any
// rewrite, t itself.
float troll_wind_map(float t);

// His damage window (both hit time entries and both 24-byte hit records)
// copied over the damage window of the composed clip `new_clip`; 1, or 0
// unless both clips have one (nothing written).
int troll_native_damage(uint8_t* new_clip, uint64_t new_length, const uint8_t* his_clip, uint64_t his_length);

// One attack cut out of his combo clip `his_clip_index` (the record `clip`
// of `clip_length` bytes) into the work clip for skin row `skin`; `n` picks
// the pair of hits for combos of paired blows (the composer's per-class
// counter, one more for a fierce slot cut from clip 66). The size or 0;
// *start receives the cut's start (ms).
uint32_t npc_attack_slice(int skin, uint32_t his_clip_index, uint32_t n, const uint8_t* his_bank, uint64_t his_length,
                          const uint8_t* clip, uint64_t clip_length, uint32_t* start);

// The part [from, to] ms of `clip` copied into `out` (at most `out_size`
// bytes, and never more than 1 MiB) as a new clip, with the hit times
// first_hit up to (not including) end_hit; rotations also sampled every
// `step` ms (0: none). The size or 0.
uint32_t npc_clip_range(const uint8_t* bank, uint64_t bank_length, const uint8_t* clip, uint64_t clip_length,
                        uint8_t* out, uint64_t out_size, uint32_t from, uint32_t to, uint32_t first_hit,
                        uint32_t end_hit, uint32_t step);

// Tests only: the wind plan, the pose buffers and the work clip zeroed.
void npc_clips_reset_for_tests();
