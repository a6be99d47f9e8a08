// Skeletons and poses of the game's model images: the bind tables of a
// skeleton, rotation and position key sampling, posing a whole skeleton at
// a time, its lowest point, attach point bones and the kind of an animation
// slot. Quaternions are (w, x, y, z) with the Hamilton product; vectors
// rotate by q (0, v) q*; z is up; times are milliseconds. Every function is
// plain computation over byte images with their sizes; the tables are
// statics, so none of it is reentrant (game thread only).
#pragma once
#include <cstdint>

#include "mods/heroes/anim_images.h"

// Bind tables of the skeleton of an aniz image: par (parent index, -1 for a
// root; a parent not below n makes a root), W (model-space bind rotation,
// w >= 0) and BL (bind rotation local to the parent). Each array holds 128
// entries. Answers the bone count 1..128, or 0 when the image does not hold
// a whole skeleton.
uint32_t rt_binds(const uint8_t* image, uint64_t size, int32_t* par_out, float (*W_out)[4], float (*BL_out)[4]);

// out = v rotated by the unit quaternion q.
void qrotv(const float q[4], const float v[3], float out[3]);
// out = a (x) b; out may be a or b.
void qmulq(float out[4], const float a[4], const float b[4]);

// One rot_key decoded: the conjugate of (w from the unit length, x, y, z /
// 32768), as the game's palette pass plays the key; all four negated by the
// sign flag, normalised.
void rt_key_rotation(const uint8_t* key, float out[4]);

// `count` rot_keys (8 bytes each, at `keys`) sampled at time t into a
// normalised quaternion; 0 when count < 1.
int rt_qsample(const uint8_t* keys, uint32_t count, float t, float out[4]);
// `count` pos_keys sampled at time t into three f32 in key units (not yet
// divided by 256); 0 when count is 0.
int rt_sample(const uint8_t* keys, uint32_t count, float t, float out[3]);

// The skeleton of skel_image posed by the anim_record `anim` (its own size;
// track offsets from `anim`) at time t: n model-space positions into pos_out
// and n rotations into s_pose_Q. Answers n, or 0 on failure.
uint32_t rt_pose(const uint8_t* skel_image, uint64_t skel_size, const uint8_t* anim, uint64_t anim_size, float t,
                 float (*pos_out)[3]);

// The smallest posed z, 1e9 when posing fails.
float rt_lowest(const uint8_t* skel_image, uint64_t skel_size, const uint8_t* anim, uint64_t anim_size, float t);
// The smallest z of the model's standing pose (its animation 34 at t = 0,
// else its animation 0), 1e9 when there is none.
float rt_stand_low(const uint8_t* image, uint64_t size);

// The first bone of attach point `point` of the image's "skel" block,
// 0xFFFF when the point is absent or does not fit.
uint32_t skel_point_bone(const uint8_t* image, uint64_t size, uint32_t point);

// Animation kinds of a slot (low 8 bits used).
enum AnimKind : int {
    kAnimIdle = 0,
    kAnimMove = 1,
    kAnimSpeed = 2,
    kAnimFierce = 3,
    kAnimParry = 4,
    kAnimRanged = 5,
    kAnimHit = 6,
    kAnimKnock = 7,
    kAnimDeath = 8,
    kAnimKick = 9,
};
int anim_class(uint32_t slot);

// The rotations of the last successful rt_pose call, by bone.
extern float s_pose_Q[128][4];
// Bone 0's position keys in rt_pose: 0 all three applied, 1 only z, 2 none.
// Callers set it around their calls and put it back to 0.
extern int32_t s_pose_noroot;

// Tests only: the pose tables forgotten, s_pose_Q zeroed, s_pose_noroot 0.
void anim_pose_reset_for_tests();
