// The save game screen's record and its lookups.
#include "runtime/vavodo.h"

namespace {

// The level text records by level name index (GameProgress +0xAC).
const uint32_t kLevelTexts = 0x4AB644, kLevelTextCount = 13;

}  // namespace

// (n): eax the level text record n, 0 for n above 12.
void sub_0007CFD0() {
    const uint32_t n = vavodo_arg(0);
    g_eax = n < kLevelTextCount ? rd32(kLevelTexts + 4 * n) : 0;
    vavodo_ret();
}
