// The game's tweak lookup answered from MK_TWEAKS ("NAME=value;..."): up to
// 16 definitions, their values stored in guest memory from 0x004B91F0 on.
#pragma once
#include <cstdint>

// Tests only: forgets the definitions and the post-level flag, so the next
// lookup reads MK_TWEAKS again.
void tweaks_reset();
