// Measures of the game's animation clips that the composer decides slot
// sources, lengths and alignments by (root travel, a weapon bone's swing and
// its time, stride length, a troll's damage window), the sampling of one
// bone track, the rotation key codec, the time map of single times and the
// shot-sound family of a skin. Clips are anim_records and banks aniz images
// (mods/heroes/anim_images.h), each with its byte size; every read is tested
// against that size. The pose buffers are statics: not reentrant (game
// thread only).
#pragma once
#include <cstdint>

// A rotation key (8 bytes) decoded as rt_key_rotation does: the conjugate
// of (w from the unit length, x, y, z / 32768), all four negated by the sign
// flag, normalised.
void mq_key(const uint8_t* key, float out[4]);
// q written as a key at `time` keeping w's sign, as its conjugate: x, y, z
// stored negated; a negative w sets the sign flag and stores x, y, z as they
// are. Components are rounded to nearest and held to -32768..32767.
void mq_key_encode_exact(uint8_t* key, uint16_t time, const float q[4]);
// q written over the key's components the same way, negated whole when w is
// negative (the same rotation); the key's time word and sign flag are left
// as they were.
void mq_key_encode_negated(uint8_t* key, const float q[4]);

// One bone's rotation and position (key units, 1/256 of a model unit) at
// `time` ms. A bone without track gives the identity and zero; an empty
// rotation or position run leaves those. 0 when the bone's table entry or
// its track lies outside the clip, the track's third or fourth run is not
// empty, or its keys do not fit.
int tr_track(const uint8_t* clip, uint64_t length, uint32_t bone, float time, float rotation[4], float position[3]);

// 1 when the clip carries a damage window: exactly two of its 2 to 64 hit
// records have first byte 4, the first opening it (word 0x204) and the
// second closing it (0x1004) later, not beyond the clip's duration; `pair`
// receives their indexes.
int troll_damage_pair(const uint8_t* clip, uint64_t length, uint32_t pair[2]);

// The net travel of bone 0's position keys (last minus first), x and y in
// model units (1/256 of a key unit); 1 on success, else 0 with both 0. One
// key travels 0, 0.
int root_net(const uint8_t* clip, uint64_t length, float* x, float* y);

// The largest horizontal distance (key units) of the bone's position keys
// from its first one; -1 without a track, without position keys or when
// they do not fit. With MK_ROOTKEYS bone 0's keys are logged.
float bone_travel(const uint8_t* clip, uint64_t length, uint32_t bone);

// 1 when his root travels more than four times as far as the hero's (whose
// travel is not negative, his above 0). The hero's clip is measured over
// its own size word (+20): the caller has checked that the record lies
// whole inside the hero's bank.
int hero_still(const uint8_t* hero_clip, const uint8_t* his_clip, uint64_t his_length);

// The stride of `bone`: sampled every 33 ms from 0 while not beyond
// `duration`, its horizontal position less bone 0's; the larger of the x
// and y ranges. 0 when a sample poses no more bones than the bone's index.
float stride_len(const uint8_t* bank, uint64_t length, const uint8_t* clip, uint64_t clip_length, uint32_t bone,
                 uint32_t duration);

// The time (ms) of the bone's fastest 33 ms step relative to bone 0 among
// the steps ending strictly between 12 % and 92 % of `duration`: the step's
// end less 16.5, truncated; `peak` gets the squared step. -1 with peak 0
// for a bone above 127 or not posed at 0 ms (or a later sample failing),
// -1 with peak -1 for a duration of 32 ms or less or no qualifying step.
int swing_peak(const uint8_t* bank, uint64_t length, const uint8_t* clip, uint64_t clip_length, uint32_t bone,
               uint32_t duration, float* peak);

// The weapon bone's peak within the clip's hit window (the earliest and
// latest hit entries naming the bone, not beyond `duration`): the midpoint
// of the largest 16 ms step relative to bone 0, `peak` the squared step;
// swing_peak when no entry names the bone; the single time when both are
// one (strictly inside the clip, else -1). -1 with peak -1 for a window
// shorter than 16 ms; -1 with peak 0 for a clip of at most 55 bytes, a bank
// of at most 75, a bone outside the bank's bones, a bank of more than 128
// bones or a hit table outside the clip.
int npc_weapon_peak(const uint8_t* bank, uint64_t length, const uint8_t* clip, uint64_t clip_length, uint32_t bone,
                    uint32_t duration, float* peak);

// A time t of the hero's clip (duration h, strike at a) on the new clip
// (duration n, strike at g); t x r when there are no strikes (or h <= a
// past the strike). Rounded by adding 0.5 and truncating; negatives 0.
uint32_t strike_map(float t, float r, float a, float g, float h, float n);

// The shot-sound family of skin row `skin` by its key: vaxarath 1; pellin,
// nightwarden, orc, brannoc 2; grak, troll 3; mervald 0 with
// MK_MERVALD_SHOTSND; -1 for every other row and rows above 15.
int shot_kind(int skin);

// Tests only: the pose buffers zeroed.
void clip_measures_reset_for_tests();
