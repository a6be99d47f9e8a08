// The audio runtime's random generator: a multiplicative step whose draws
// pass through a 128-entry shuffle table held in the image's data.
#include "runtime/vavodo.h"

namespace {

const uint32_t kShuffleTable = 0x001D93B8;
const uint32_t kModulus = 0x7FFFFFFFu, kMultiplier = 0x7FFFFFEDu, kIncrement = 0x7FFFFFC3u;

}  // namespace

// Draw: one stack argument (the state word's address); eax the entry the new
// state picks as it was, ecx that entry's address, edx its index.
void sub_00107816() {
    const uint32_t state = vavodo_arg(0);
    const uint32_t d = (rd32(state) * kMultiplier + kIncrement) % kModulus;
    const uint32_t e = d * kMultiplier, f = e + kIncrement;
    // One subtraction only: f of 2·M or more stays at or above M.
    const uint32_t next = f < kModulus ? f : e - 60;
    wr32(state, next);
    const uint32_t index = next & 0x7F, entry = kShuffleTable + 4 * index;
    g_eax = rd32(entry);
    wr32(entry, d);
    g_ecx = entry;
    g_edx = index;
    vavodo_ret(4);
}
