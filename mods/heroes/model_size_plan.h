// The model size plan's animation part: the lengths of an extra hero's
// skeleton and animations (bone translations, position keys) appended to
// s_size_plan (mods/fixes/hero_state.h) after the model's vertex positions,
// and the plan closed by sorting and merging, ready for ts_apply
// (mods/fixes/hero_size.h). Game thread only: the plan is a process-wide
// static.
#pragma once
#include <cstdint>

#include "mods/fixes/hero_state.h"

// Appends the lengths of the aniz_image at bytes start .. end - 1 of the
// file image: per bone the three floats of its local translation row and
// its bind translation (each finite, at most 100000 in size), then every
// position key's 16-bit components (bones 0 and 1 only z), as file offsets.
// 0 when the resource is unusable (entries appended before stay; the
// caller discards the plan) or the plan would pass its largest size.
int ts_aniz(const uint8_t* image, uint64_t image_size, uint32_t start, uint32_t end);
// Sorts the plan by offset and merges entries of equal offset and width:
// 1 when entries remain, 0 when it is empty or two entries disagree (one
// offset with two widths, or one entry overlapping the next).
int ts_finish();
// The order of two entries by offset: -1, 0 or 1.
int ts_cmp(const SizePlanEntry& a, const SizePlanEntry& b);
