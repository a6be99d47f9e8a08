// The extra hero's size change: the frame hook publishes when a change is
// allowed, takes the pad filter's request and rescales the planned numbers
// of his model data in quarter steps between half and full size.
#pragma once
#include <cstdint>

// Rewrites every planned number of the guest block for `new_scale` after
// checking that each still holds its value for `old_scale`: 1 when all were
// rewritten, 0 (nothing written) otherwise.
int ts_apply(uint32_t block, uint32_t length, float old_scale, float new_scale);
// The frame hook's size section.
void size_section();
