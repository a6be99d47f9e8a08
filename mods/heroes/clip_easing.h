// Easing of a composed attack or parry clip: the rotation keys near its
// start and its end are pulled toward the extra hero's idle pose (his clip
// 34's first keys), outside the window where the strike and the hits lie, so
// the game's blend into and out of the clip starts from a pose it knows.
#pragma once
#include <cstdint>

// Eases `clip` (clip_length bytes, edited in place) against the idle clip of
// `his_bank`, for move classes 2, 3 and 4 only; any other class, a failed
// precondition or an event record outside the clip leaves it unchanged.
// Answers the number of keys rewritten (no meaning for the composer).
int mq_ease(uint8_t* clip, uint64_t clip_length, const uint8_t* his_bank, uint64_t his_length, int cls);
