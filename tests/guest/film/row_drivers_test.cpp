// The row drivers' time-stamp statistics: a reference stored, the votes
// forced by planted references of 0 and 0xFFFFFF against the real counter,
// the counter's ends, and words that are not measuring left alone.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "support/unreached_entries.h"
#include "guest/film/conversion_state.h"
#include "runtime/guest_call.h"

#include <memory>
#include <vector>

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

class RowDrivers : public FilmTest {};

constexpr uint32_t kSet = 0x008F0320;  // the second of the image's sets
constexpr uint32_t kShiftWords[6][2] = {{0x04, 2}, {0x0C, 3}, {0x14, 4}, {0x1C, 3}, {0x24, 1}, {0x2C, 2}};

class ConverterSetUp : public FilmTest {
protected:
    std::unique_ptr<FakeFn> probe;
    uint32_t use_mmx = 1;
    uint32_t pitch_at = 0, skip_at = 0;
    void SetUp() override {
        FilmTest::SetUp();
        ImagePlanter planter;
        for (uint32_t off = 0; off < 192; off += 4) planter.u32(kSet + off, 0xC0DE0000 + off);
        planter.u32(kSet, 3);  // bytes per pixel
        for (const auto& w : kShiftWords) planter.u32(kSet + w[0], w[1]);
        for (const uint32_t w : {0x38u, 0x40u, 0x48u, 0x50u}) planter.u32(kSet + w, 1);  // decided: repeat
        probe = std::make_unique<FakeFn>(0x00012160, 0);
        probe->args(1).body([this](const FakeCall&) {
            wr32(kFilmUseMmx, use_mmx);
            g_eax = use_mmx;
        });
        pitch_at = heap(4);
        skip_at = heap(4);
        ImagePlanter().u32(kFilmTscState, 1);
    }
    void set_up(uint32_t flags, uint32_t pitch, uint32_t width, uint32_t height) {
        wr32(pitch_at, pitch);
        wr32(skip_at, 0xEEEEEEEE);
        GuestCall(0x00141610).eax(kSet).args({flags, pitch_at, width, height, skip_at}).pops(0).result(Result::None).run();
    }
};

// Each scale mode, colour and grey: the slots, the shift and block words,
// the phase word's address, the row skip and the pitch.
TEST_F(ConverterSetUp, ModeTable) {
    struct Case {
        uint32_t mode;
        bool grey;
        uint32_t even, odd, single, edge, shift, phase, doubling, skip, pitch;
    } cases[] = {
        {0, false, 0x08, 0x10, 0x74, 0x78, 3, 0x58, 0, 1000 - 3 * 10, 1000},
        {2, false, 0x08, 0x10, 0x74, 0x78, 3, 0x58, 0, 1000 - 3 * 10, 1000},
        {6, false, 0x08, 0x10, 0x74, 0x78, 3, 0x58, 0, 1000 - 3 * 10, 1000},
        {7, false, 0x08, 0x10, 0x74, 0x78, 3, 0x58, 0, 1000 - 3 * 10, 1000},
        {0, true, 0x18, 0x18, 0x7C, 0x80, 4, 0x60, 0, 1000 - 3 * 10, 1000},
        {3, false, 0x20, 0x28, 0x84, 0x88, 3, 0x68, 0, 1000 - 6 * 10, 1000},
        {5, false, 0x20, 0x28, 0x84, 0x88, 3, 0x68, 0, 1000 - 6 * 10, 1000},
        {3, true, 0x30, 0x30, 0x8C, 0x90, 2, 0x70, 0, 1000 - 6 * 10, 1000},
        {1, false, 0x08, 0x10, 0x94, 0x98, 3, 0x58, 0x38, 2000 - 3 * 10, 2000},
        {1, true, 0x18, 0x18, 0x9C, 0xA0, 4, 0x60, 0x40, 2000 - 3 * 10, 2000},
        {4, false, 0x20, 0x28, 0xA4, 0xA8, 3, 0x68, 0x48, 2000 - 6 * 10, 2000},
        {4, true, 0x30, 0x30, 0xAC, 0xB0, 2, 0x70, 0x50, 2000 - 6 * 10, 2000},
    };
    for (const Case& c : cases) {
        set_up((c.mode << 28) | (c.grey ? 0x20000 : 0), 1000, 10, 5);
        const uint32_t even = 0xC0DE0000 + c.even, odd = 0xC0DE0000 + c.odd;
        if (c.doubling) {
            EXPECT_EQ(rd32(blit::kInnerEven), even) << c.mode;
            EXPECT_EQ(rd32(blit::kInnerOdd), odd) << c.mode;
            EXPECT_EQ(rd32(blit::kMainEven), doubling::kRepeatEven) << c.mode;
            EXPECT_EQ(rd32(blit::kMainOdd), doubling::kRepeatOdd) << c.mode;
            EXPECT_EQ(rd32(kSet + c.doubling), 1u + 4 * 5) << c.mode;  // counted rows
            const uint32_t row = (c.skip + 3 * 10 == c.pitch ? 30 : 60), half = (row + 31) & ~31u;
            EXPECT_EQ(rd32(kFilmRowScratchSize), 2 * half) << c.mode;
            EXPECT_EQ(rd32(kFilmRowScratchHalf), rd32(kFilmRowScratch) + half) << c.mode;
        } else {
            EXPECT_EQ(rd32(blit::kMainEven), even) << c.mode;
            EXPECT_EQ(rd32(blit::kMainOdd), odd) << c.mode;
        }
        EXPECT_EQ(rd32(blit::kSingle), 0xC0DE0000 + c.single) << c.mode;
        EXPECT_EQ(rd32(blit::kEdge), 0xC0DE0000 + c.edge) << c.mode;
        EXPECT_EQ(rd32(blit::kChosenShift), c.shift) << c.mode;
        EXPECT_EQ(rd32(blit::kBlockSize), 1u << c.shift) << c.mode;
        EXPECT_EQ(rd32(blit::kBlockMask), (1u << c.shift) - 1) << c.mode;
        EXPECT_EQ(rd32(blit::kPhaseWordAt), kSet + c.phase) << c.mode;
        EXPECT_EQ(rd32(skip_at), c.skip) << c.mode << c.grey;
        EXPECT_EQ(rd32(pitch_at), c.pitch) << c.mode;
        EXPECT_EQ(rd32(conv_rows::kDestPitch), 1000u) << c.mode;
        EXPECT_EQ(rd32(blit::kMeasuring), 0u);
        ASSERT_EQ(probe->count(), 1u);
        EXPECT_EQ(probe->calls[0].arg(0), (c.mode << 28) | (c.grey ? 0x20000u : 0));
        probe->calls.clear();
    }
}

// The doubling modes measure an undecided word; without the counter they copy.
TEST_F(ConverterSetUp, DoublingModesChooseTheMethod) {
    ImagePlanter().u32(kSet + 0x38, 0);
    set_up(1u << 28, 1000, 10, 5);
    EXPECT_EQ(rd32(kSet + 0x38), 0x82u);
    EXPECT_EQ(rd32(blit::kMainEven), doubling::kTimedEven);
    EXPECT_EQ(rd32(blit::kCandidateOdd), doubling::kRepeatOdd);
    EXPECT_EQ(rd32(blit::kVotedWord), kSet + 0x38);
    EXPECT_EQ(rd32(blit::kMeasuring), 1u);
    ImagePlanter().u32(kFilmTscState, 0xFFFFFFFFu);
    set_up(4u << 28, 1000, 10, 5);
    EXPECT_EQ(rd32(blit::kMainEven), doubling::kCopyEven);
    EXPECT_EQ(rd32(blit::kMainOdd), doubling::kCopyOdd);
    EXPECT_EQ(rd32(kSet + 0x48), 1u);
    EXPECT_EQ(rd32(blit::kMeasuring), 0u);
}

// Without the MMX answer the slots and the row skip are filled all the same.
TEST_F(ConverterSetUp, WithoutTheMmxAnswerTheSlotsAreFilled) {
    use_mmx = 0;
    for (const uint32_t slot : {blit::kMainEven, blit::kMainOdd, blit::kEdge, blit::kSingle}) wr32(slot, 0);
    set_up(0x40000, 1000, 10, 5);
    EXPECT_EQ(rd32(kFilmUseMmx), 0u);
    EXPECT_EQ(rd32(blit::kMainEven), 0xC0DE0008u);
    EXPECT_EQ(rd32(blit::kMainOdd), 0xC0DE0010u);
    EXPECT_EQ(rd32(blit::kEdge), 0xC0DE0078u);
    EXPECT_EQ(rd32(skip_at), 970u);
}

// The red/blue exchange on, then off: each slot gets its partner's words,
// then the tables come back bit for bit.
TEST_F(ConverterSetUp, RedBlueExchange) {
    GuestCall(0x001427B0).args({0xFFFFFFFFu}).pops(4).result(Result::None).run();
    std::vector<uint32_t> original(kChromaBytes / 4);
    for (uint32_t k = 0; k < original.size(); k++) original[k] = rd32(kChromaTables + 4 * k);
    set_up(0x10000, 1000, 10, 5);
    EXPECT_EQ(rd32(kFilmChromaSwapped), 1u);
    const struct {
        uint32_t to, from;
    } pairs[] = {{kCrRedAt, kCbBlueAt}, {kCrGreenAt, kCbGreenAt}, {kCbGreenAt, kCrGreenAt}, {kCbBlueAt, kCrRedAt}};
    for (const uint32_t form : {0u, kChromaPairOffset})
        for (const auto& p : pairs)
            for (uint32_t i = 0; i < 256; i++)
                ASSERT_EQ(rd32(kChromaTables + form + p.to + 4 * i), original[(form + p.from) / 4 + i]) << p.to << " " << i;
    set_up(0x10000, 1000, 10, 5);  // already exchanged: nothing moves
    EXPECT_EQ(rd32(kChromaTables + kCrRedAt), original[kCbBlueAt / 4]);
    set_up(0, 1000, 10, 5);
    EXPECT_EQ(rd32(kFilmChromaSwapped), 0u);
    for (uint32_t k = 0; k < original.size(); k++) ASSERT_EQ(rd32(kChromaTables + 4 * k), original[k]) << k;
}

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

namespace VAVODO_TEST_FILE {

// The row driver over the planted set with recording converters (mode 0
// colour: main even 0x08, odd 0x10, single 0x74, edge 0x78).
class RowDriver : public ConverterSetUp {
protected:
    struct Seen {
        char kind;  // 'e' edge, 's' single, 'E' main even, 'O' main odd
        uint32_t a, b, dest0, luma0;
    };
    std::vector<Seen> seen;
    FakeFn main_even{0, 4}, main_odd{0, 4}, single{0, 0}, edge{0, 0};
    uint32_t planes = 0, dest = 0;
    static constexpr uint32_t kStride = 64;

    void SetUp() override {
        ConverterSetUp::SetUp();
        FakeVtable(kSet).slot(0x08, main_even).slot(0x10, main_odd).slot(0x74, single).slot(0x78, edge);
        auto record = [this](char kind) {
            return [this, kind](const FakeCall& c) {
                seen.push_back({kind, c.arg(0), c.arg(1), rd32(conv_rows::kDestRow0), rd32(conv_rows::kLumaRow0)});
                if (kind == 'e') g_eax = c.arg(0) + c.arg(1);
            };
        };
        main_even.body(record('E'));
        main_odd.body(record('O'));
        single.args(2).body(record('s'));
        edge.args(2).body(record('e'));
        planes = heap(kStride * 64 * 2);
        dest = heap(4096, 16);
    }
    uint32_t drive(uint32_t to, uint32_t x, uint32_t y, uint32_t pitch, uint32_t sx, uint32_t sy, uint32_t width,
                   uint32_t height, uint32_t flags = 0) {
        return GuestCall(0x00141A90)
            .eax(kStride)
            .ecx(sy)
            .args({to, x, y, pitch, planes, sx, width, height, 48, flags, 0, kSet})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }
};

TEST_F(RowDriver, OddFirstRowAndEvenLastRowAlone) {
    EXPECT_EQ(drive(dest, 0, 0, 200, 2, 1, 8, 2), 1u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, 's');
    EXPECT_EQ(seen[0].a, 2u);  // source x nearest
    EXPECT_EQ(seen[0].b, 8u);
    EXPECT_EQ(seen[0].luma0, planes + kStride + 2);
    EXPECT_EQ(seen[1].kind, 's');
    EXPECT_EQ(seen[1].dest0, dest + 200 - 3 * 8);  // the converter moved nothing: the row skip alone
    EXPECT_EQ(seen[1].luma0, planes + kStride + 2 + kStride - 8);
}

// x = 1, source x = 0: the lead of 3 first while the reference is timed,
// then the measuring pair with no edge pixels.
TEST_F(RowDriver, LeadThenPhaseWhileMeasuring) {
    ImagePlanter().u32(kSet + 0x58, 0);
    drive(dest, 1, 0, 200, 0, 0, 32, 4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, 'e');
    EXPECT_EQ(seen[0].a, 3u);
    EXPECT_EQ(seen[0].b, 0u);
    EXPECT_EQ(seen[0].dest0, dest + 3);
    EXPECT_EQ(seen[1].kind, 'O');
    EXPECT_EQ(seen[1].a, 6u);
    EXPECT_EQ(seen[2].kind, 'e');
    EXPECT_EQ(seen[2].a, 5u);
    EXPECT_EQ(seen[2].b, 27u);
    EXPECT_EQ(seen[3].kind, 'E');
    EXPECT_EQ(seen[3].a, 8u);
    EXPECT_EQ(seen[3].dest0, dest + 3 + 200 + (200 - 3 * 32));  // DestRow1 + row skip
}

TEST_F(RowDriver, TwentyFourBitBaseMovedBack) {
    for (const uint32_t low : {1u, 2u, 3u}) {
        seen.clear();
        drive(dest + low, 0, 2, 200, 0, 0, 8, 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].dest0, dest + low + 400) << low;
        EXPECT_EQ(rd32(conv_rows::kDestBase), dest + low);
    }
}

// Each row's bytes are held to |pitch|: x 4 and 32 pixels of 3 bytes in a
// 60-byte row keep 16 pixels; 20 pixels fit exactly.
TEST_F(RowDriver, WidthHeldToThePitch) {
    const struct {
        uint32_t pitch, width, kept;
    } cases[] = {{60, 32, 16}, {0u - 60, 32, 16}, {60, 16, 16}, {60, 17, 16}, {72, 20, 20}, {8, 4, 0}};
    for (const auto& c : cases) {
        seen.clear();
        drive(dest + 2048, 4, 0, c.pitch, 0, 0, c.width, 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].b, c.kept) << c.pitch << " " << c.width;
    }
}

TEST_F(RowDriver, FieldModeHalvesRowsAndDoublesStrides) {
    drive(dest, 0, 0, 100, 0, 4, 8, 4, 0x60000000);
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0].luma0, planes + 2 * 2 * kStride);
    EXPECT_EQ(rd32(conv_rows::kLumaRow1) - rd32(conv_rows::kLumaRow0), 2 * kStride);
    EXPECT_EQ(rd32(conv_rows::kDestRow1) - rd32(conv_rows::kDestRow0), 200u);
}

TEST_F(RowDriver, PhaseWordBeforeTheRows) {
    // One row: the single-row converter alone, so only the step before the rows touches the word.
    const struct {
        uint32_t before, after;
    } cases[] = {{0, 0x80}, {1, 5}, {3, 7}, {0x2001, 0x80}, {0x1FFF, 0x2003}, {0x2000, 0x2000}, {0x84, 0x84}};
    for (const auto& c : cases) {
        ImagePlanter().u32(kSet + 0x58, c.before);
        drive(dest, 0, 0, 200, 0, 0, 8, 1);
        EXPECT_EQ(rd32(kSet + 0x58), c.after) << c.before;
    }
}

}  // namespace

namespace VAVODO_TEST_FILE {

class BlockDriver : public RowDriver {
protected:
    uint32_t map = 0;
    void SetUp() override {
        RowDriver::SetUp();
        map = heap(64);
    }
    void blocks(std::initializer_list<uint8_t> marks, uint32_t across, uint32_t width, uint32_t height,
                uint32_t x = 0, uint32_t y = 0) {
        uint32_t k = 0;
        for (const uint8_t m : marks) wr8(map + k++, m);
        GuestCall(0x00141EC0)
            .args({dest, x, y, 400, map, across, planes, 0, 0, width, height, kStride, 48, 0, 0, kSet})
            .pops(0)
            .result(Result::Eax)
            .run();
    }
};

TEST_F(BlockDriver, PairsMergeIntoRuns) {
    FakeFn rows(0x00141A90, 0);
    blocks({1, 1, 0, 1}, 4, 64, 16);
    EXPECT_EQ(rows.count(), 0u);
    ASSERT_EQ(seen.size(), 16u);
    for (uint32_t r = 0; r < 8; r++) {
        EXPECT_EQ(seen[r].kind, 'E');
        EXPECT_EQ(seen[r].a, 8u);
        EXPECT_EQ(seen[r].luma0, planes + r * (2 * kStride - 32)) << r;  // the fake advances nothing
        EXPECT_EQ(seen[8 + r].a, 4u);
        EXPECT_EQ(seen[8 + r].luma0, planes + 48 + r * (2 * kStride - 16)) << r;
    }
    EXPECT_EQ(seen[0].dest0, dest);
    EXPECT_EQ(seen[8].dest0, dest + 48 * 3);
    EXPECT_EQ(seen[1].dest0, dest + 400 + (400 - 3 * 32));  // DestRow1 + the 32-pixel row skip
    EXPECT_EQ(seen[9].dest0, dest + 48 * 3 + 400 + (400 - 3 * 16));
}

TEST_F(BlockDriver, FortyByFortyTwoBandsAndTwoStrips) {
    FakeFn rows(0x00141A90, 0);
    rows.args(12);
    blocks({1, 1, 0, 1, 1, 0}, 3, 40, 40, 2, 5);
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen[8].luma0, planes + 16 * kStride);
    EXPECT_EQ(seen[8].dest0, dest + 400 * (5 + 16) + 3 * 2);
    ASSERT_EQ(rows.count(), 2u);
    const std::vector<uint32_t> right = {dest, 2 + 32, 5, 400, planes, 32, 8, 40, 48, 0, 0, kSet};
    const std::vector<uint32_t> bottom = {dest, 2, 5 + 32, 400, planes, 0, 40, 8, 48, 0, 0, kSet};
    EXPECT_EQ(rows.calls[0].args, right);
    EXPECT_EQ(rows.calls[0].eax, kStride);
    EXPECT_EQ(rows.calls[0].ecx, 0u);
    EXPECT_EQ(rows.calls[1].args, bottom);
    EXPECT_EQ(rows.calls[1].ecx, 32u);
}

TEST_F(BlockDriver, NarrowerThanABlockGoesToTheStrips) {
    FakeFn rows(0x00141A90, 0);
    rows.args(12);
    blocks({1, 1}, 1, 10, 20);
    EXPECT_EQ(seen.size(), 0u);
    ASSERT_EQ(rows.count(), 2u);
    EXPECT_EQ(rows.calls[0].args[6], 10u);
    EXPECT_EQ(rows.calls[0].args[7], 20u);
    EXPECT_EQ(rows.calls[1].args[2], 16u);
    EXPECT_EQ(rows.calls[1].args[7], 4u);
}

// One field: each block's byte is OR-ed with the byte one map row on, the
// rows and strides are the field's.
TEST_F(BlockDriver, FieldBlocksCoverTwoMapRows) {
    FakeFn rows(0x00141A90, 0);
    const uint8_t marks[4] = {0, 0, 1, 0};  // map row 1 marks the first cell
    for (uint32_t k = 0; k < 4; k++) wr8(map + k, marks[k]);
    GuestCall(0x00141EC0)
        .args({dest, 0, 0, 400, map, 2, planes, 0, 0, 32, 32, kStride, 48, 0x60000000, 0, kSet})
        .pops(0)
        .result(Result::Eax)
        .run();
    EXPECT_EQ(rows.count(), 0u);
    ASSERT_EQ(seen.size(), 8u);  // one 16-pixel run for the first cell: the second stays unmarked
    EXPECT_EQ(seen[0].a, 4u);
    EXPECT_EQ(seen[0].luma0, planes);
    EXPECT_EQ(seen[1].luma0, planes + 2 * 2 * kStride - 16);  // the field's stride
    EXPECT_EQ(seen[1].dest0, dest + 400 + (400 - 3 * 16));  // the pitch as passed: only the row driver doubles it
}

class RowDriversDeathTest : public FilmTest {};

// The entry inside the set-up that nothing reaches.
TEST_F(RowDriversDeathTest, TheSetUpsInnerEntryIsUnreached) {
    expect_unreached({0x00141767});
}

}  // namespace
