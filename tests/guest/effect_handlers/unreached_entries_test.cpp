// Entries of the handler routines that nothing reaches: the box spawners'
// inner entries and loop head, the rotation routine's two, the factory's two,
// the movers', fades' and fading movers' inner entries and loop heads, and
// the other spawners' inner entries, loop heads and continuations.
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class EffectHandlerEntriesDeathTest : public GuestCodeTest {};

TEST_F(EffectHandlerEntriesDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00030555, 0x00030631, 0x00030A9E, 0x00030D5E, 0x00030DFC, 0x00030E38, 0x00030EE3,
                      0x00030FA1, 0x000361B9, 0x000361EA});
}

TEST_F(EffectHandlerEntriesDeathTest, MoverEntriesAreUnreached) {
    expect_unreached({0x000328C2, 0x00032B2D, 0x00032BCC, 0x00032C3F, 0x00032C73, 0x00032CD5, 0x00032DBB,
                      0x00032DDC, 0x00032E91, 0x0003304B, 0x0003324A, 0x0003327B, 0x00033290, 0x00033333,
                      0x0003339D, 0x000336AE, 0x00033724, 0x0003416C, 0x00034200, 0x00034311, 0x00034689,
                      0x000349D0, 0x00034AC5});
}

TEST_F(EffectHandlerEntriesDeathTest, SpawnerEntriesAreUnreached) {
    expect_unreached({0x00031118, 0x00031230, 0x0003134C, 0x000315E7, 0x000316D0, 0x000317FB, 0x00031A97,
                      0x00034FC8, 0x00035058, 0x0003542A, 0x000354E7, 0x0003564E, 0x000356D6, 0x00035A2A,
                      0x00035C28, 0x00035C50, 0x00035C5C, 0x00036127});
}

}  // namespace
