// The row drivers' time-stamp statistics: a reference stored, the votes
// forced by planted references of 0 and 0xFFFFFF against the real counter,
// the counter's ends, and words that are not measuring left alone.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "guest/film/conversion_state.h"
#include "runtime/guest_call.h"

using namespace vavodo_test;
using namespace film;

namespace {

class RowDrivers : public FilmTest {};

TEST_F(RowDrivers, StatisticsVote) {
    constexpr uint32_t kKeep = 0xFFFFFFFFu;
    struct Case {
        uint32_t word, after;  // kKeep: the word and the pair time untouched
    } cases[] = {
        {0x00000080, kKeep}, {0x00000001, kKeep}, {0x00000002, kKeep}, {0xFFFFFFFB, kKeep},
        {0x00000086, 0x00000088},  // reference 0: the phase loses, 16 -> 17
        {0xFFFFFF86, 0x00000078},  // reference 0xFFFFFF: the phase wins, 16 -> 15
        {0xFFFFFF8E, 0x00000080},  // 17 -> 16
        {0xFFFFFF06, 0x00000003},  // counter 0: the phase decided
        {0x00000006, 0x00000008},
        {0x000000FE, 0x00000001},  // counter 31: alignment decided
        {0xFFFFFFFE, 0x000000F0},
        {0x000000F6, 0x000000F8},  // 30 -> 31
    };
    for (const Case& c : cases) {
        const uint32_t word = heap(4);
        wr32(word, c.word);
        wr32(blit::kPhaseWordAt, word);
        const uint32_t start = static_cast<uint32_t>(vavodo_rdtsc());
        wr32(blit::kPairTime, start);
        GuestCall(0x00141A00).pops(0).result(Result::None).run();
        const uint32_t t = rd32(blit::kPairTime);
        if (c.after == kKeep) {
            EXPECT_EQ(rd32(word), c.word) << std::hex << c.word;
            EXPECT_EQ(t, start);
            continue;
        }
        EXPECT_LT(t, 0x00FFFFFFu) << std::hex << c.word;
        EXPECT_EQ(rd32(word), c.after) << std::hex << c.word;
    }
}

TEST_F(RowDrivers, StatisticsStoreTheFirstTimeAsReference) {
    for (const uint32_t before : {0x00000084u, 0x000000FCu, 0x12345604u}) {
        const uint32_t word = heap(4);
        wr32(word, before);
        wr32(blit::kPhaseWordAt, word);
        const uint32_t start = static_cast<uint32_t>(vavodo_rdtsc());
        wr32(blit::kPairTime, start);
        GuestCall(0x00141A00).pops(0).result(Result::None).run();
        const uint32_t t = rd32(blit::kPairTime);
        EXPECT_LT(t, 0x00FFFFFFu);
        EXPECT_EQ(rd32(word), (before & 0xFF) | (t << 8) | 2) << std::hex << before;
    }
}

}  // namespace
