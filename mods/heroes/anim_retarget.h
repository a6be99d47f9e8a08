// Animation retargeting: one animation of a playable hero's skeleton turned
// into a new anim_record for an extra hero's skeleton. Each of his bones
// takes the change of orientation of the hero bone its bone map names,
// some kinds turn the body, the root's position keys are copied and scaled,
// and for the falling kinds his lowest point is kept where the hero's is.
// Plain computation over byte images with their sizes; the working tables
// are statics (game thread only, not reentrant, never beside any posing).
#pragma once
#include <cstdint>

// The bone map as sampling uses it: for each of his g bones the hero bone
// (0..h-1) that drives it, from `bone_map` with the branch and chain
// repairs (MK_RT_OLDMAP, MK_RT_NOBRANCH switch them off). hpar / gpar are
// the parent tables rt_binds makes.
void rig_map_fix(const int32_t* hpar, uint32_t h, const int32_t* gpar, uint32_t g, const uint8_t* bone_map,
                 uint32_t bone_map_len, int32_t* map_out);

// The hero's animation `slot` retargeted onto his skeleton: a new record
// from malloc (the caller frees it) with its size in *size_out, or null with
// nothing allocated. `scale` multiplies the copied root keys horizontally
// and is the vertical factor when the skeletons give none.
uint8_t* retarget_rec(const uint8_t* hero_image, uint64_t hero_size, uint32_t slot, const uint8_t* his_image,
                      uint64_t his_size, const uint8_t* bone_map, uint32_t bone_map_len, float scale,
                      uint64_t* size_out);

// For the falling kinds: his retargeted `record` (*size_io bytes) with his
// root's child moved so that his lowest point follows the hero's in the
// hero animation at `anim_offset`. A new record from malloc with *size_io
// updated, or null when no fix is needed or possible (the record stands).
uint8_t* rt_ground_fix(const uint8_t* hero_image, uint64_t hero_size, uint64_t anim_offset, const uint8_t* his_image,
                       uint64_t his_size, const uint8_t* record, uint64_t* size_io, uint32_t duration, float vscale);

// Raise the sample cap from 96 to 255 and the position key cap from 64 to
// 255; 0 except while the resource builder retargets a cutscene clip.
extern uint8_t s_rt_maxnt, s_rt_maxpos;

// Tests only: the working tables zeroed and both caps back to 0.
void anim_retarget_reset_for_tests();
