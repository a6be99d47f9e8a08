// The per-player section and the slot switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_slots.h"

namespace VAVODO_TEST_FILE {

// The start value is not 0, so a slot that was merely zeroed can be told from a pristine one.
COOP_PP(int, s_file_level, 11);
int s_plain = 13;  // not per player

// Returns the address of a per-player variable declared inside a function, so the tests can check
// that it too lands in the section and is swapped and reset with the rest.
int* function_local() {
    COOP_PP(int, s_local, 12);
    return &s_local;
}

// The end is exclusive, so a variable whose last byte is the section's last one still counts as
// inside.
bool in_section(const void* p, size_t bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return b >= coop_pp_begin() && b + bytes <= coop_pp_end();
}

// Slot 0 live, every slot and the live state back to the pristine one.
void reset_slots() {
    // Slot 0 has to be live before the loop: fresh on the live slot resets the live state, while
    // on the others it resets their stored blocks.
    coop_slot_set(0);
    for (int n = 0; n < 3; n++) coop_slot_fresh(n);
    coop_slot_sp = 0;
    // The extra heroes' pair lists: list n's first pair names n; slot 0's live.
    s_slot_at = 0;
    for (uint32_t n = 0; n < 3; n++) {
        // For list 1 the pair is {0xA1, 0xB1}, and live_pair_list recovers 1 as 0xA1 - 0xA0.
        s_slot_pairs[n][0] = {0xA0 + n, 0xB0 + n};
        s_slot_pair_n[n] = 1;
    }
    // The live table must agree with s_slot_at, or the next switch would store the wrong list as
    // slot 0's.
    mk_coop_skin_pairs[0] = s_slot_pairs[0][0];
    mk_coop_skin_n[0] = 1;
}

// The slot whose pair list the extra heroes hold live.
int live_pair_list() { return static_cast<int>(mk_coop_skin_pairs[0].from - 0xA0); }

// The slot state is global, so it is reset on both sides of a test and nothing carries over to the
// next.
class CoopSlots : public testing::Test {
protected:
    void SetUp() override { reset_slots(); }
    void TearDown() override { reset_slots(); }
};

TEST_F(CoopSlots, SectionHoldsThePerPlayerVariablesOnly) {
    EXPECT_LT(coop_pp_begin(), coop_pp_end());
    EXPECT_TRUE(in_section(&s_file_level, sizeof s_file_level));
    EXPECT_TRUE(in_section(function_local(), sizeof(int)));
    EXPECT_FALSE(in_section(&s_plain, sizeof s_plain));
    // An exact total: the section plus the pieces a slot keeps from outside it. When per-player
    // state is added outside the section, this sum has to change with it.
    EXPECT_EQ(coop_slot_state_bytes(),
              static_cast<size_t>(coop_pp_end() - coop_pp_begin()) + 1280 + 768 + 5 * sizeof(int) + 48);
}

TEST_F(CoopSlots, PristineCopyHoldsTheInitialValuesEvenAfterAChangeBeforeTheFirstSwitch) {
    // The pristine state was taken before this test ran; a change now must
    // not leak into it.
    s_file_level = 99;
    *function_local() = 98;
    coop_slot_fresh(0);
    EXPECT_EQ(s_file_level, 11);
    EXPECT_EQ(*function_local(), 12);
    ASSERT_NE(coop_slot_init, nullptr);
}

// Each case starts from reset_slots, so slot 0 is live with every value pristine.
TEST_F(CoopSlots, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"setting the live slot changes nothing and does not swap the heroes' table",
         [] {
             // The stored block of slot 0 still holds 11, so a reload of it on setting the live
             // slot again would lose the 21.
             s_file_level = 21;
             coop_slot_set(0);
             EXPECT_EQ(s_file_level, 21);
             EXPECT_EQ(coop_slot_cur, 0);
             EXPECT_EQ(live_pair_list(), 0);
         }},
        {"an index of 3 or more, or negative, is ignored",
         [] {
             coop_slot_set(3);
             coop_slot_set(-1);
             EXPECT_EQ(coop_slot_cur, 0);
             EXPECT_EQ(live_pair_list(), 0);
         }},
        {"a switch keeps each slot's values and tells the heroes' table",
         [] {
             s_file_level = 21;
             // Index 1 travels with the slot and index 0 is player 1's, so after the switch the
             // first reads 0 and the second still 7.
             coop_down[1] = 5;
             coop_down[0] = 7;
             coop_slot_set(1);
             EXPECT_EQ(live_pair_list(), 1);
             EXPECT_EQ(s_slot_at, 1);
             EXPECT_EQ(s_slot_pairs[0][0].from, 0xA0u) << "slot 0's list stored";
             EXPECT_EQ(s_file_level, 11) << "slot 1 starts pristine";
             EXPECT_EQ(coop_down[1], 0);
             EXPECT_EQ(coop_down[0], 7) << "player 1's half is never swapped";
             s_file_level = 31;
             // The way back shows that 21 and 5 were stored when slot 1 became live.
             coop_slot_set(0);
             EXPECT_EQ(s_file_level, 21);
             EXPECT_EQ(coop_down[1], 5);
         }},
        {"a peek at a slot that is not live reads its block",
         [] {
             s_file_level = 21;
             coop_sk[1][3] = 0x21;
             coop_slot_set(1);
             s_file_level = 31;
             coop_sk[1][3] = 0x31;
             int seen = 0;
             // The caller passes the live address, and the peek reads the same place in the named
             // slot's block. It only copies: the live value stays 31.
             coop_slot_peek(0, &s_file_level, &seen, sizeof seen);
             EXPECT_EQ(seen, 21);
             EXPECT_EQ(s_file_level, 31);
             unsigned char byte = 0;
             coop_slot_peek(0, &coop_sk[1][3], &byte, 1);
             EXPECT_EQ(byte, 0x21);
             coop_slot_peek(1, &s_file_level, &seen, sizeof seen);
             EXPECT_EQ(seen, 31) << "the live slot reads the live bytes";
             coop_slot_peek(5, &s_file_level, &seen, sizeof seen);
             EXPECT_EQ(seen, 31) << "another index reads the live bytes";
         }},
        {"a peek that straddles the edge of coop_snap[1] reads the live bytes",
         [] {
             // coop_snap[1] is swapped with the slot and coop_snap[0] is not. After the switch
             // slot 0's block holds 0xAA, and the live byte becomes 0xBB.
             coop_snap[1][0] = 0xAA;
             coop_slot_set(1);
             coop_snap[1][0] = 0xBB;
             coop_snap[0][1279] = 0xCC;
             unsigned char two[2] = {};
             // The two bytes start in the last byte of coop_snap[0] and end in the first of
             // coop_snap[1]. The range does not lie wholly in one swapped piece, so the second
             // byte is the live 0xBB and not slot 0's 0xAA; a caller must peek within one piece.
             coop_slot_peek(0, &coop_snap[0][1279], two, 2);
             EXPECT_EQ(two[0], 0xCC);
             EXPECT_EQ(two[1], 0xBB);
             unsigned char one = 0;
             coop_slot_peek(0, &coop_snap[1][0], &one, 1);
             EXPECT_EQ(one, 0xAA) << "inside the piece it reads the block";
         }},
        {"nine pushes leave eight entries and a ninth pop changes nothing",
         [] {
             // The entries pushed are 0, 1, 2, 0, 1, 2, 0, 1. The ninth push offers 2, so had it
             // overwritten the top entry, coop_slot_ret[7] would read 2 and not 1.
             for (int i = 0; i < 9; i++) coop_slot_push(i < 8 ? i % 3 : 2);
             EXPECT_EQ(coop_slot_sp, 8);
             EXPECT_EQ(coop_slot_ret[7], 7 % 3);
             // The pops go from the top down, so the last one takes the first entry, 0.
             for (int i = 0; i < 8; i++) coop_slot_pop();
             EXPECT_EQ(coop_slot_sp, 0);
             EXPECT_EQ(coop_slot_cur, 0) << "the last pop made slot 0 live again";
             EXPECT_EQ(live_pair_list(), 0);
             coop_slot_pop();
             EXPECT_EQ(coop_slot_sp, 0);
             EXPECT_EQ(coop_slot_cur, 0);
             EXPECT_EQ(live_pair_list(), 0);
             EXPECT_EQ(mk_coop_skin_n[0], 1u);
         }},
        {"a pop of -1 changes no slot",
         [] {
             // -1 is also what coop_slot_for returns when it switched nothing, so its result can
             // be pushed and popped without a test.
             coop_slot_push(-1);
             coop_slot_pop();
             EXPECT_EQ(coop_slot_cur, 0);
             EXPECT_EQ(live_pair_list(), 0);
         }},
        {"fresh on the live slot resets the live state and keeps the slot",
         [] {
             // Both a section variable and a live array element are changed, since fresh has to
             // restore the two alike.
             s_file_level = 21;
             coop_hpmax_set[1] = 1;
             coop_slot_fresh(0);
             EXPECT_EQ(s_file_level, 11);
             EXPECT_EQ(coop_hpmax_set[1], 0);
             EXPECT_EQ(coop_slot_cur, 0);
         }},
        {"fresh on another slot resets its block only",
         [] {
             // Slot 1 is made live only to give its block a 41; the live 21 is written after slot
             // 0 is back, so a fresh that touched the live state would show.
             coop_slot_set(1);
             s_file_level = 41;
             coop_slot_set(0);
             s_file_level = 21;
             coop_slot_fresh(1);
             EXPECT_EQ(s_file_level, 21);
             EXPECT_EQ(coop_slot_cur, 0);
             int seen = 0;
             coop_slot_peek(1, &s_file_level, &seen, sizeof seen);
             EXPECT_EQ(seen, 11);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_slots();
        c.run();
    }
}

}  // namespace
