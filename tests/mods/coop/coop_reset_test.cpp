// The tests' reset of the co-op state and the fixture's planters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "mods/coop/coop_test.h"

namespace VAVODO_TEST_FILE {
using vavodo_test::CoopTest;

class CoopReset : public CoopTest {};

// Slot 1 is filled while slot 0 stays live, so the live coop_p2 remains 0 and the new values are
// visible only through coop_slot_peek.
TEST_F(CoopReset, TakeByHandFillsTheSlotAndKeepsTheLiveOne) {
    const uint32_t c = plant_character(5.0f, 6.0f, 1);
    take_by_hand(1, c);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_p2, 0u);
    uint32_t p2 = 0, twin = 0, words[3] = {};
    coop_slot_peek(1, &coop_p2, &p2, 4);
    coop_slot_peek(1, &coop_twin, &twin, 4);
    // Twelve bytes are three words in a row: the character, his component from +0x494, and 2 for
    // slot 1.
    coop_slot_peek(1, coop_s2 + kImagePlayer, words, 12);
    EXPECT_EQ(p2, c);
    EXPECT_EQ(twin, c);
    EXPECT_EQ(words[0], c);
    EXPECT_EQ(words[1], rd32(c + 0x494));
    EXPECT_EQ(words[2], 2u);
    EXPECT_EQ(rd32(c), 0x001741C0u);
    EXPECT_EQ(rdf(c + 0xF4), 6.0f);
}

// Every kind of state is dirtied first: stored slots, the live slot, the return stack, player 1's
// half and plain statics. The last elements of two arrays are included, so a reset that stops
// short shows.
TEST_F(CoopReset, EveryStaticBackToItsStart) {
    const uint32_t c = plant_character(1.0f, 2.0f, 1);
    take_by_hand(0, c);
    take_by_hand(2, c);
    coop_slot_set(1);
    coop_p2 = c;
    coop_slot_push(2);
    coop_down[0] = coop_down[1] = 1;
    coop_snap[0][7] = 9;
    coop_first_char = c;
    coop_depth = 1;
    coop_oc_fi = 4;
    coop_cam_zoom = 3.0f;
    coop_thr[255].target = 2;
    coop_s1[2047] = 1;

    coop_reset_for_tests();

    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    // Slots 0 and 2 were filled by hand and slot 1 was live, so all three blocks must match the
    // pristine copy.
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(std::memcmp(coop_slot_mem[n], coop_slot_init, coop_slot_state_bytes()), 0) << n;
    EXPECT_EQ(coop_p2, 0u);
    EXPECT_EQ(coop_down[0], 0);
    EXPECT_EQ(coop_down[1], 0);
    EXPECT_EQ(coop_snap[0][7], 0);
    EXPECT_EQ(coop_first_char, 0u);
    EXPECT_EQ(coop_depth, 0);
    // Some start values are not zero, so clearing the memory alone would not pass.
    EXPECT_EQ(coop_oc_fi, -1);
    EXPECT_EQ(coop_oc_cur, -1);
    EXPECT_EQ(coop_cam_zoom, 1.0f);
    EXPECT_EQ(coop_thr[255].target, 0);
    EXPECT_EQ(coop_s1[2047], 0);
}

}  // namespace VAVODO_TEST_FILE
