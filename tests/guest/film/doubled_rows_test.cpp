// Doubled-row output: the vote over counter values and timings, the
// selector's four cases, the repeat and copy methods over a recording inner
// converter, the timed wrappers, the scratch pair and the missing scratch.
#include <gtest/gtest.h>

#include <vector>

#include "film_fixture.h"
#include "guest/film/conversion_state.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

// Filler for the converter slots. SetUp adds each slot address's low byte to it, so a slot that no
// routine wrote can be told from one that holds a routine's address.
constexpr uint32_t kNone = 0xDEAD0000;
constexpr uint32_t kTimedEven = 0x001414E0, kTimedOdd = 0x00141530, kRepeatEven = 0x001410E0,
                   kRepeatOdd = 0x001411B0, kCopyEven = 0x00141280, kCopyOdd = 0x00141340;

class DoubledRows : public FilmTest {
protected:
    // Guest address of the vote word. As the vote table shows, bit 0 marks a decided method and
    // bit 1 then names it: 3 is copy, 1 is repeat. While undecided, bit 1 set means the repeat
    // method is timed next, bits 2-7 are the counter and the bits from 8 up hold the stored time.
    uint32_t word = 0;
    void SetUp() override {
        FilmTest::SetUp();
        word = heap(4);
        // State 1 is the one value the tests pair with measuring; any other value they try sends
        // the selector straight to the copy method.
        ImagePlanter().u32(kFilmTscState, 1);
        for (const uint32_t slot : {blit::kMainEven, blit::kMainOdd, blit::kCandidateEven, blit::kCandidateOdd})
            wr32(slot, kNone + slot % 0x100);
    }
    uint32_t slot(uint32_t s) const { return rd32(s); }
    // Recomputes the filler SetUp put in this slot, so it holds only as long as nothing has
    // written the slot since the last SetUp.
    bool untouched(uint32_t s) const { return rd32(s) == kNone + s % 0x100; }
};

// The vote: the word afterwards, the measuring flag and which slots changed.
TEST_F(DoubledRows, VoteTable) {
    // Which pair of slots the vote wrote and with which method: a candidate pair while the
    // measurement goes on, the main pair once a method has won.
    enum Slots { kCandidatesCopy, kCandidatesRepeat, kMainCopy, kMainRepeat };
    struct Case {
        uint32_t word, elapsed, after, measuring;
        Slots slots;
    } cases[] = {
        {0x00000082, 0x00001234, 0x00123480, 1, kCandidatesCopy},    // the repeat method's time stored
        {0x00000087, 0xFFFFFFFF, 0xFFFFFF85, 1, kCandidatesCopy},    // bits 0 and 2-7 kept, the time shifted
        {0x00123480, 0x00001233, 0x0000007E, 1, kCandidatesRepeat},  // copy faster: counter 31
        {0x00123480, 0x00001234, 0x00000086, 1, kCandidatesRepeat},  // a tie goes to repeat: 33
        {0x00123480, 0x00001235, 0x00000086, 1, kCandidatesRepeat},
        {0x00123400, 0x00001233, 0x00000003, 0, kMainCopy},          // counter 0: copy decided
        {0x00123400, 0x00001234, 0x00000006, 1, kCandidatesRepeat},
        {0x00123404, 0x00001233, 0x00000002, 1, kCandidatesRepeat},  // counter 1 down to 0
        {0x001234FC, 0x00001234, 0x00000001, 0, kMainRepeat},        // counter 63: repeat decided
        {0x001234FC, 0x00001233, 0x000000FA, 1, kCandidatesRepeat},
        {0x001234F8, 0x00001234, 0x000000FE, 1, kCandidatesRepeat},  // counter 62 up to 63
    };
    // SetUp runs again for each case to put the filler back into all four slots. Without it the
    // slots written by an earlier case would fail the untouched checks of a later one.
    for (const Case& c : cases) {
        SetUp();
        wr32(word, c.word);
        wr32(blit::kVotedWord, word);
        wr32(blit::kMeasuring, 1);
        // The elapsed time comes in edx, and the word is found through kVotedWord. Worked case:
        // 0x00123480 holds time 0x1234 and counter 32; an elapsed 0x1233 is less, so the counter
        // drops to 31 and the word becomes 31 x 4 + 2 = 0x7E, with the stored time gone and the
        // repeat method due again.
        GuestCall(0x00141400).edx(c.elapsed).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(word), c.after) << std::hex << c.word << " " << c.elapsed;
        // The flag falls only in the two deciding cases, where the counter is already at 0 or 63
        // and the vote pushes it further the same way. Reaching 0 or 63 is not enough by itself.
        EXPECT_EQ(rd32(blit::kMeasuring), c.measuring) << std::hex << c.word;
        const bool main = c.slots == kMainCopy || c.slots == kMainRepeat;
        const bool copy = c.slots == kCandidatesCopy || c.slots == kMainCopy;
        const uint32_t even = main ? blit::kMainEven : blit::kCandidateEven;
        const uint32_t odd = main ? blit::kMainOdd : blit::kCandidateOdd;
        EXPECT_EQ(slot(even), copy ? kCopyEven : kRepeatEven) << std::hex << c.word;
        EXPECT_EQ(slot(odd), copy ? kCopyOdd : kRepeatOdd) << std::hex << c.word;
        // The vote writes one pair only: during a measurement the main slots must keep what they
        // held, and a decision leaves the candidates alone.
        EXPECT_TRUE(untouched(main ? blit::kCandidateEven : blit::kMainEven)) << std::hex << c.word;
        EXPECT_TRUE(untouched(main ? blit::kCandidateOdd : blit::kMainOdd)) << std::hex << c.word;
        TearDown();
    }
}

TEST_F(DoubledRows, SelectorStartsAMeasurement) {
    // Two reasons to measure are mixed here: bit 0 clear (0, 0x2000, 0x1234) and a decided word
    // that has reached 0x2000 (0x2001, 0x2003). The rest of the old word has no influence on the
    // fresh one.
    for (const uint32_t before : {0x0u, 0x2000u, 0x2001u, 0x2003u, 0x1234u}) {
        wr32(word, before);
        wr32(blit::kMeasuring, 0);
        const GuestCallResult r = GuestCall(0x00141580).ecx(word).args({100}).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, 0x82u) << before;
        EXPECT_EQ(r.edx, 1u) << before;
        // 0x82 is counter 32, the middle of 0 to 63, with bit 1 set so that the repeat method is
        // timed first. The 100 rows passed in are not added.
        EXPECT_EQ(rd32(word), 0x82u) << before;
        EXPECT_EQ(rd32(blit::kVotedWord), word);
        EXPECT_EQ(rd32(blit::kMeasuring), 1u);
        // The main slots get the timed wrappers and the candidate slots the method under test, so
        // each conversion made through a main slot is timed and voted on.
        EXPECT_EQ(slot(blit::kMainEven), kTimedEven);
        EXPECT_EQ(slot(blit::kMainOdd), kTimedOdd);
        EXPECT_EQ(slot(blit::kCandidateEven), kRepeatEven);
        EXPECT_EQ(slot(blit::kCandidateOdd), kRepeatOdd);
    }
}

// In a decided word the rows are counted from bit 2 up, which leaves the two method bits alone: 3
// + 4 x 100 = 403. The limit is tested on the word before the rows are added, so 0x1FFF still
// keeps its winner and ends at 0x2003.
TEST_F(DoubledRows, SelectorKeepsTheWinnerAndCountsRows) {
    struct Case {
        uint32_t before, rows, after, even, odd;
    } cases[] = {
        {3, 100, 403, kCopyEven, kCopyOdd},
        {1, 100, 401, kRepeatEven, kRepeatOdd},
        {0x1FFF, 1, 0x2003, kCopyEven, kCopyOdd},  // the last word that stays decided
        {0x1FFD, 0, 0x1FFD, kRepeatEven, kRepeatOdd},
    };
    for (const Case& c : cases) {
        wr32(word, c.before);
        const GuestCallResult r = GuestCall(0x00141580).ecx(word).args({c.rows}).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.after) << c.before;
        EXPECT_EQ(r.edx, c.rows) << c.before;
        EXPECT_EQ(rd32(word), c.after) << c.before;
        EXPECT_EQ(slot(blit::kMainEven), c.even) << c.before;
        EXPECT_EQ(slot(blit::kMainOdd), c.odd) << c.before;
        // A decided word needs no candidate, so these slots keep the filler through all the cases,
        // which share one SetUp.
        EXPECT_TRUE(untouched(blit::kCandidateEven));
    }
    // The word that passed 0x2000 measures again at the next selection.
    wr32(word, 0x1FFF);
    // The first call takes 0x1FFF to 0x2003 and still counts as decided; the second finds a word
    // past the limit and starts over at 0x82.
    GuestCall(0x00141580).ecx(word).args({1}).pops(0).result(Result::Regs).run();
    GuestCall(0x00141580).ecx(word).args({1}).pops(0).result(Result::Regs).run();
    EXPECT_EQ(rd32(word), 0x82u);
}

TEST_F(DoubledRows, SelectorWithoutTheCounterUsesTheCopyMethod) {
    // All ones, 0 and 2 lie around the accepted value 1, so a test for merely nonzero would fail
    // here.
    for (const uint32_t tsc : {0xFFFFFFFFu, 0u, 2u}) {
        ImagePlanter().u32(kFilmTscState, tsc);
        wr32(word, 3);
        const GuestCallResult r = GuestCall(0x00141580).ecx(word).args({100}).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, tsc);
        EXPECT_EQ(r.edx, 1u);
        // The word started as 3, which would pick the copy method anyway. What proves the other
        // path is that the 100 rows were not added: a counted word would be 403.
        EXPECT_EQ(rd32(word), 3u);
        EXPECT_EQ(slot(blit::kMainEven), kCopyEven);
        EXPECT_EQ(slot(blit::kMainOdd), kCopyOdd);
        EXPECT_TRUE(untouched(blit::kCandidateEven));
    }
}

// A recording inner converter: writes `bytes` marked bytes at each
// destination row, advances both rows by them and each source by its index + 1.
struct InnerConverter {
    // Has no address of its own; the constructor places it in the converter slot. It takes one
    // stack argument, the unit count, and pops it.
    FakeFn fn{0, 4};
    struct Seen {
        uint32_t units, d0, d1, sources[conv_rows::kSourceCount];
    };
    // One entry per call, holding the row and source pointers as they stood before the call moved
    // them.
    std::vector<Seen> seen;
    // Bytes written per row in each call. It is independent of the unit count, so a caller can
    // learn the length only from how far the row pointers moved.
    uint32_t bytes = 12;
    // First byte value of the next call. It rises by 0x10 per call, so a byte in memory tells
    // which call wrote it: 0x40 the first, 0x50 the second.
    uint8_t mark = 0x40;
    // The body captures this object's address, so the converter must stay where it was built for
    // as long as the fake can be called.
    InnerConverter(uint32_t slot) {
        FakeVtable(slot).slot(0, fn);
        fn.body([this](const FakeCall& c) {
            Seen s{c.arg(0), rd32(conv_rows::kDestRow0), rd32(conv_rows::kDestRow1), {}};
            for (uint32_t k = 0; k < conv_rows::kSourceCount; k++) {
                const uint32_t at = conv_rows::kSources + 4 * k;
                s.sources[k] = rd32(at);
                // Each source moves by a different step, so restoring or advancing the wrong one
                // shows up as a wrong value.
                wr32(at, rd32(at) + k + 1);
            }
            for (uint32_t i = 0; i < bytes; i++) {
                wr8(s.d0 + i, static_cast<uint8_t>(mark + i));
                // The second row is marked 0x40 higher than the first, which reveals swapped rows.
                wr8(s.d1 + i, static_cast<uint8_t>(mark + 0x40 + i));
            }
            wr32(conv_rows::kDestRow0, s.d0 + bytes);
            wr32(conv_rows::kDestRow1, s.d1 + bytes);
            seen.push_back(s);
            mark = static_cast<uint8_t>(mark + 0x10);
        });
    }
};

// Four rows of 64 bytes: d0 starts in row 0 and d1 in row 2, leaving rows 1 and 3 for the doubles.
// Both start 4 bytes in, so the byte before a row can be checked without leaving the buffer.
struct Rows {
    uint32_t dest, pitch = 64, d0, d1;
    explicit Rows(uint32_t buffer) : dest(buffer), d0(buffer + 4), d1(buffer + 4 + 64 * 2) {
        for (uint32_t i = 0; i < 64 * 4; i++) wr8(dest + i, 0xEE);
        wr32(conv_rows::kDestRow0, d0);
        wr32(conv_rows::kDestRow1, d1);
        wr32(conv_rows::kDestPitch, pitch);
        for (uint32_t k = 0; k < conv_rows::kSourceCount; k++) wr32(conv_rows::kSources + 4 * k, 0x1000 * (k + 1));
    }
};

// The method must put the source pointers back before its second pass and afterwards leave all
// pointers as a single pass would. The destinations therefore end at d0 + 12 and d1 + 12, not one
// pitch further down.
TEST_F(DoubledRows, RepeatMethodConvertsTheRowsAgainOnePitchOn) {
    const struct {
        uint32_t routine, inner;
    } forms[] = {{kRepeatEven, blit::kInnerEven}, {kRepeatOdd, blit::kInnerOdd}};
    for (const auto& form : forms) {
        InnerConverter inner(form.inner);
        Rows rows(heap(64 * 4));
        GuestCall(form.routine).args({3}).pops(4).result(Result::None).run();
        ASSERT_EQ(inner.seen.size(), 2u);
        for (uint32_t k = 0; k < 2; k++) {
            EXPECT_EQ(inner.seen[k].units, 3u);
            EXPECT_EQ(inner.seen[k].d0, rows.d0 + k * rows.pitch);
            EXPECT_EQ(inner.seen[k].d1, rows.d1 + k * rows.pitch);
            // Equal sources in both passes prove the rewind; without it the second pass would
            // start at 0x1001 for source 0.
            for (uint32_t s = 0; s < conv_rows::kSourceCount; s++)
                EXPECT_EQ(inner.seen[k].sources[s], 0x1000 * (s + 1)) << k;
        }
        EXPECT_EQ(rd32(conv_rows::kDestRow0), rows.d0 + 12);
        EXPECT_EQ(rd32(conv_rows::kDestRow1), rows.d1 + 12);
        for (uint32_t s = 0; s < conv_rows::kSourceCount; s++)
            EXPECT_EQ(rd32(conv_rows::kSources + 4 * s), 0x1000 * (s + 1) + s + 1);
        // 0x50 is the first mark of the second call, so the lower row came from a conversion of
        // its own and not from a copy.
        EXPECT_EQ(rd8(rows.d0 + rows.pitch), 0x50);
        EXPECT_EQ(rd8(rows.d0 + 12), 0xEE);
    }
}

TEST_F(DoubledRows, CopyMethodConvertsOnceAndCopiesTwice) {
    // Sets up the scratch pair first; the copy method converts into it and falls back to two
    // conversions when it is absent.
    GuestCall(0x00141060).eax(100).pops(0).result(Result::None).run();
    const uint32_t scratch = rd32(kFilmRowScratch), half = rd32(kFilmRowScratchHalf);
    const struct {
        uint32_t routine, inner;
    } forms[] = {{kCopyEven, blit::kInnerEven}, {kCopyOdd, blit::kInnerOdd}};
    for (const auto& form : forms) {
        // 12 is a whole number of dwords, while 13 and 15 leave tails of 1 and 3 bytes, so a copy
        // that works in dwords must finish the remainder exactly.
        for (const uint32_t bytes : {12u, 13u, 15u}) {
            InnerConverter inner(form.inner);
            inner.bytes = bytes;
            Rows rows(heap(64 * 4));
            GuestCall(form.routine).args({7}).pops(4).result(Result::None).run();
            ASSERT_EQ(inner.seen.size(), 1u);
            EXPECT_EQ(inner.seen[0].units, 7u);
            EXPECT_EQ(inner.seen[0].d0, scratch);
            // The two rows are converted into the two halves of the scratch block, and the real
            // destinations are filled from there.
            EXPECT_EQ(inner.seen[0].d1, half);
            for (const uint32_t at : {rows.d0, rows.d0 + rows.pitch, rows.d1, rows.d1 + rows.pitch}) {
                // The d0 pair lies below d1, at d0 and d0 + 64 against d0 + 128, so the address
                // alone tells which row's marks to expect.
                const uint8_t first = at >= rows.d1 ? 0x80 : 0x40;
                for (uint32_t i = 0; i < bytes; i++) ASSERT_EQ(rd8(at + i), first + i) << bytes << " " << i;
                // The bytes on both sides of the copy must still hold the fill; rounding 13 up to
                // 16 would overwrite the first one after the row.
                EXPECT_EQ(rd8(at + bytes), 0xEE) << bytes;
                EXPECT_EQ(rd8(at - 1), 0xEE) << bytes;
            }
            // The final pointers move by the bytes really produced, starting from the real rows
            // and not from the scratch.
            EXPECT_EQ(rd32(conv_rows::kDestRow0), rows.d0 + bytes);
            EXPECT_EQ(rd32(conv_rows::kDestRow1), rows.d1 + bytes);
            for (uint32_t s = 0; s < conv_rows::kSourceCount; s++)
                EXPECT_EQ(rd32(conv_rows::kSources + 4 * s), 0x1000 * (s + 1) + s + 1);
        }
    }
}

// Without the scratch pair the copy method writes nothing to low memory:
// it converts the rows twice as the repeat method does.
TEST_F(DoubledRows, CopyMethodWithoutScratchConvertsTwice) {
    // The pair is cleared by hand to give the state a refused allocation leaves in the scratch
    // pointer.
    wr32(kFilmRowScratch, 0);
    wr32(kFilmRowScratchHalf, 0);
    InnerConverter inner(blit::kInnerEven);
    Rows rows(heap(64 * 4));
    GuestCall(kCopyEven).args({3}).pops(4).result(Result::None).run();
    ASSERT_EQ(inner.seen.size(), 2u);
    EXPECT_EQ(inner.seen[0].d0, rows.d0);
    EXPECT_EQ(inner.seen[1].d0, rows.d0 + rows.pitch);
    EXPECT_EQ(inner.seen[1].d1, rows.d1 + rows.pitch);
    EXPECT_EQ(rd32(conv_rows::kDestRow0), rows.d0 + 12);
    EXPECT_EQ(rd32(conv_rows::kDestRow1), rows.d1 + 12);
}

TEST_F(DoubledRows, TimedWrappersTimeTheCandidateThenVote) {
    const struct {
        uint32_t routine, candidate;
    } forms[] = {{kTimedEven, blit::kCandidateEven}, {kTimedOdd, blit::kCandidateOdd}};
    for (const auto& form : forms) {
        // Faking the vote leaves the wrapper alone under test: the elapsed time is looked at in
        // edx, and no vote word is needed.
        FakeFn candidate(0, 4), vote(0x00141400, 0);
        FakeVtable(form.candidate).slot(0, candidate);
        GuestCall(form.routine).args({9}).pops(4).result(Result::None).run();
        ASSERT_EQ(candidate.count(), 1u);
        EXPECT_EQ(candidate.calls[0].arg(0), 9u);
        ASSERT_EQ(vote.count(), 1u);
        EXPECT_GT(vote.calls[0].seq, candidate.calls[0].seq);
        // Subtracting the readings the wrong way round would wrap and set the top bit.
        EXPECT_LT(vote.calls[0].edx, 0x80000000u);  // a difference of two rising readings
    }
}

// Each half is the request rounded up to a multiple of 32, and the block holds two halves: 100
// gives 128 and a block of 256, 129 gives 160 and a block of 320.
TEST_F(DoubledRows, ScratchGrowsOnly) {
    GuestCall(0x00141060).eax(100).pops(0).result(Result::None).run();
    const uint32_t block = rd32(kFilmRowScratch);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(rd32(kFilmRowScratchSize), 256u);
    EXPECT_EQ(rd32(kFilmRowScratchHalf), block + 128);
    GuestCall(0x00141060).eax(40).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kFilmRowScratch), block);
    // The half pointer follows the latest request even when the block is kept: 40 rounds up to 64,
    // so the second row moves down to block + 64.
    EXPECT_EQ(rd32(kFilmRowScratchHalf), block + 64);
    GuestCall(0x00141060).eax(128).pops(0).result(Result::None).run();  // the last size the block holds
    EXPECT_EQ(rd32(kFilmRowScratch), block);
    EXPECT_EQ(live.size(), 1u);
    GuestCall(0x00141060).eax(129).pops(0).result(Result::None).run();  // 2 x 160 bytes
    const uint32_t grown = rd32(kFilmRowScratch);
    EXPECT_NE(grown, block);
    EXPECT_EQ(rd32(kFilmRowScratchSize), 320u);
    EXPECT_EQ(rd32(kFilmRowScratchHalf), grown + 160);
    EXPECT_EQ(live.size(), 1u);  // the old block given back
}

TEST_F(DoubledRows, ScratchRefusedLeavesNone) {
    // With the allocation refused, pointer and size must both read 0; a zero pointer is what sends
    // the copy method to its two conversions.
    runtime_refuses = true;
    GuestCall(0x00141060).eax(100).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kFilmRowScratch), 0u);
    EXPECT_EQ(rd32(kFilmRowScratchSize), 0u);
}

}  // namespace
