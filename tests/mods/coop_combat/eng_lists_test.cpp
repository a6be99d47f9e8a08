// The engagement lists' appends: offers kept, capacities never passed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mods/coop_combat/eng_lists.h"
#include "mods/mods_calls.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The full-list line has one budget for a run: each test starts with it.
class EngLists : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        eng_lists_reset_for_tests();
    }
};

// The search resumes one character after each hit, so overlapping matches count separately.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST_F(EngLists, ResetClearsTheOffersAndMarksThePassFresh) {
    mk_eng_add(2, 0x80001000);
    // 0x1C is neither 0 nor 1, so the 1 expected below must have been written by the reset.
    eng_fresh = 0x1C;
    mk_eng_reset();
    for (uint32_t n : eng_n) EXPECT_EQ(n, 0u);
    EXPECT_EQ(eng_fresh, 1u);
}

TEST_F(EngLists, AppendsStopAtEachCapacityAndKeepTheOffers) {
    // The line's budget is four for the run.
    mk_setenv("MK_ENG_NOLIMIT", nullptr);
    // The environment is reset after every change of the switch, so that the appends see its new
    // state.
    mk_env_reset_for_tests();
    const uint32_t capacity[ENG_LISTS] = {32, 63, 64, 64};
    testing::internal::CaptureStderr();
    for (uint32_t list = 0; list < ENG_LISTS; list++) {
        SCOPED_TRACE(list);
        mk_eng_reset();
        const eng_list_place& place = eng_lists[list];
        EXPECT_EQ(place.capacity, capacity[list]);
        // The word just past the array holds a neighbour's value.
        wr32(place.array + 4 * place.capacity, 3);
        // Two offers too many: for capacity 32, i runs from 0 to 33. The guest count stays at 32
        // and the last stored word is 0x8000001F, while eng_n reaches 34 and eng_all[0][33] holds
        // 0x80000021.
        for (uint32_t i = 0; i < place.capacity + 2; i++) mk_eng_add(list, 0x80000000 + i);
        EXPECT_EQ(rd32(place.count), place.capacity);
        EXPECT_EQ(rd32(place.array + 4 * (place.capacity - 1)), 0x80000000 + place.capacity - 1);
        EXPECT_EQ(rd32(place.array + 4 * place.capacity), 3u) << "the neighbour is untouched";
        EXPECT_EQ(eng_n[list], place.capacity + 2);
        EXPECT_EQ(eng_all[list][place.capacity + 1], 0x80000000 + place.capacity + 1);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // Every list turned down two offers, but the total must stay within the run's budget, which is
    // why SetUp has to give it back.
    EXPECT_EQ(count_of(log, "[ENGLIST] list "), 4u) << log;
    EXPECT_NE(log.find("[ENGLIST] list 004110C0 full (32): the rest by turns\n"), std::string::npos);
    EXPECT_NE(log.find("[ENGLIST] list 00411250 full (63): the rest by turns\n"), std::string::npos);
}

TEST_F(EngLists, OffersBeyond1024AreNotKept) {
    mk_eng_reset();
    wr32(eng_lists[2].count, 64);  // full: nothing more is stored in guest memory
    for (uint32_t i = 0; i < 1030; i++) mk_eng_add(2, 0x80000000 + i);
    // The host-side array ends at 1024 offers, so the last six of the 1030 are dropped and index
    // 1023 holds 0x800003FF.
    EXPECT_EQ(eng_n[2], 1024u);
    EXPECT_EQ(eng_all[2][1023], 0x80000000u + 1023);
}

TEST_F(EngLists, NoLimitSwitchNeverWritesPastACapacity) {
    mk_setenv("MK_ENG_NOLIMIT", "1");
    mk_env_reset_for_tests();
    mk_eng_reset();
    for (uint32_t list = 0; list < ENG_LISTS; list++) {
        const eng_list_place& place = eng_lists[list];
        // The count is set to full by hand, so a single append is already one too many.
        wr32(place.count, place.capacity);
        wr32(place.array + 4 * place.capacity, 3);
        mk_eng_add(list, 0x80000123);
        EXPECT_EQ(rd32(place.count), place.capacity);
        EXPECT_EQ(rd32(place.array + 4 * place.capacity), 3u);
    }
    // The switch is process-wide, so it is removed and the environment reset before another test
    // runs.
    mk_setenv("MK_ENG_NOLIMIT", nullptr);
    mk_env_reset_for_tests();
}

TEST_F(EngLists, StandInsAnswerNeutrally) {
    EXPECT_EQ(mk_bot_spin(0x80002000), 0);
}

}  // namespace
