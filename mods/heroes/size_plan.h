// The hero size plan: after a hero's level pack is built, the file offsets
// of every vertex coordinate of his model and of his animation floats, each
// with its bits as built, so the hero hooks can rescale them in the loaded
// pack (s_size_plan and its neighbours, mods/fixes/hero_state.h). Game
// thread; only the two size flags are shared with the size buttons.
#pragma once
#include <cstddef>
#include <cstdint>

// After every build attempt: the size feature off, the plan emptied.
void size_plan_reset();
// The plan of skin `skin` (0 to 15, with a bone map) from the built pack at
// host path `path` (null: nothing built): 1 when made, 0 when there is none
// or it was rejected ("[SIZE] plan rechazado para <key>"; the pack is used
// all the same).
int size_plan_make(int skin, const char* path);
// The same over a built pack already in memory (`length` bytes): the plan
// kept and 1, or the plan freed and 0, without a log line.
int size_plan_from(int skin, const uint8_t* pack, uint64_t length);

// One more entry {offset, width, value bits}, the plan growing to its first
// capacity from empty and doubling after; false (nothing added) once it
// holds its largest size.
bool size_plan_append(uint32_t offset, uint32_t width, uint32_t bits);

// The largest plan, in entries, and its first capacity.
constexpr size_t kSizePlanMax = 2000000;
constexpr size_t kSizePlanFirst = 4096;
