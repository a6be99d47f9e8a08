// The copy to a buffer: mapping and clipping (to the picture and to the
// destination's rows), the bottom-up start, the lateness drop, the reader's
// refill, the choice of table and each case's driver or dispatcher, and the
// five dispatchers' argument orders.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "support/unreached_entries.h"
#include "runtime/guest_call.h"
#include "runtime/vavodo.h"

#include <memory>
#include <vector>

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

// Two tables of eleven code addresses, one word for each format. Eleven words are 0x2C bytes, so
// the partial table begins where the full one ends.
constexpr uint32_t kFull = 0x00140138, kPartial = 0x00140164;
// The stride and row count differ from the 64 x 48 picture, so a mixed-up argument shows. In the
// flags, the low bits 0x0D are format 13 and 0x80000000 asks for the full table even when some
// blocks are unchanged.
constexpr uint32_t kStride = 80, kRows = 64, kFlags = 0x8000000D;
// Byte offsets from the film object: how many late frames came in a row, and how many were dropped
// in all.
constexpr uint32_t kLateStreak = 0x334, kFramesDropped = 0x30C;

// Sets up a film in memory whose display and file sizes agree, with every block marked as changed,
// and puts fakes in place of the table builder, both drivers and the timer. A test changes only
// the fields it is about and then reads which driver was called and with what.
class CopyToBuffer : public FilmTest {
protected:
    uint32_t f = 0, dest = 0, planes = 0, map = 0, track0 = 0, alpha_plane = 0;
    std::unique_ptr<FakeFn> builder, rows, blocks, timer;
    // The fake timer reads this when it is called, so a test can move the clock between copies.
    uint32_t now = 0;

    void SetUp() override {
        FilmTest::SetUp();
        f = heap(film_obj::kBytes);
        dest = heap(4);
        planes = heap(16);
        alpha_plane = heap(16);
        map = heap(16);
        track0 = heap(track::kBytes);
        wr32(f + film_obj::kWidth, 64);
        wr32(f + film_obj::kHeight, 48);
        wr32(f + film_obj::kFileWidth, 64);
        wr32(f + film_obj::kFileHeight, 48);
        wr32(f + film_obj::kLumaStride, kStride);
        wr32(f + film_obj::kLumaRows, kRows);
        wr32(f + film_obj::kBufferIndex, 1);
        // The planes go into the second slot to match buffer index 1; a copy that used slot 0
        // would not pass this address on.
        wr32(f + film_obj::kFrameBuffers + 4, planes);
        wr32(f + film_obj::kMemoryFrames, 1);
        wr32(f + film_obj::kBlockMap, map);
        // Four blocks across and twelve in all make three rows of blocks; for 64 x 48 that is one
        // block for each 16 x 16 pixels.
        wr32(f + film_obj::kBlocksAcross, 4);
        wr32(f + film_obj::kBlockMapSize, 12);
        for (uint32_t k = 0; k < 12; k++) wr8(map + k, 1);
        wr32(f + film_obj::kTracks, track0);
        wr32(track0 + track::kRateFactor, 0x10000);
        wr32(f + film_obj::kClockStart, 1000);
        builder = std::make_unique<FakeFn>(0x001427B0, 4);
        builder->args(1);
        rows = std::make_unique<FakeFn>(0x00141A90, 0);
        // The drivers answer 1 while an ordinary copy is expected to answer 0, so a copy that
        // passed on the driver's answer would fail.
        rows->args(12).returns_eax(1);
        blocks = std::make_unique<FakeFn>(0x00141EC0, 0);
        blocks->args(16).returns_eax(1);
        timer = std::make_unique<FakeFn>(0x001482B0, 0);
        timer->body([this](const FakeCall&) { g_eax = now; });
        // By default the full table leads to the row driver and the partial one to the block
        // driver, so the driver called tells which table was chosen.
        tables(0x0013FD21, 0x00140068);
    }
    // Every format's entry of the full and the partial table.
    static void tables(uint32_t full, uint32_t partial) {
        // All eleven entries get the same address, so the format does not matter unless a test
        // plants its own entries.
        for (uint32_t k = 0; k < 11; k++) {
            ImagePlanter::natural().u32(kFull + 4 * k, full).u32(kPartial + 4 * k, partial);
        }
    }
    // Calls the copy with the film in eax and ten stack arguments, which the copy removes itself.
    // Without a source rectangle it takes the whole 64 x 48 display.
    uint32_t copy(uint32_t pitch, uint32_t height, uint32_t x, uint32_t y, uint32_t flags, uint32_t sx = 0,
                  uint32_t sy = 0, uint32_t sw = 64, uint32_t sh = 48) {
        return GuestCall(0x0013F990)
            .eax(f)
            .args({dest, pitch, height, x, y, sx, sy, sw, sh, flags})
            .pops(40)
            .result(Result::Eax)
            .run()
            .eax;
    }
};

TEST_F(CopyToBuffer, NoFilmOrNoDestinationAnswers0) {
    // A blocked film would answer 5. The second call still expects 0, so the missing destination
    // is noticed before the block.
    wr32(f + film_obj::kCopyBlocked, 5);
    EXPECT_EQ(GuestCall(0x0013F990).eax(0).args({dest, 256, 480, 0, 0, 0, 0, 64, 48, kFlags}).pops(40).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x0013F990).eax(f).args({0, 256, 480, 0, 0, 0, 0, 64, 48, kFlags}).pops(40).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rows->count(), 0u);
}

TEST_F(CopyToBuffer, TheWholePictureGoesToTheRowDriver) {
    // 0x70030000 joins the caller's 0x0D to give 0x7003000D; the film's 0x80000 is left out.
    wr32(f + film_obj::kFlags, 0x70030000 | 0x80000);  // only the scale, exchange and grey bits merge
    const uint32_t r = GuestCall(0x0013F950)
                           .args({f, dest, 256, 480, 3, 4, 0x0000000D})
                           .pops(28)
                           .result(Result::Eax)
                           .run()
                           .eax;
    EXPECT_EQ(r, 0u);
    ASSERT_EQ(builder->count(), 1u);
    EXPECT_EQ(builder->calls[0].arg(0), 13u);
    ASSERT_EQ(rows->count(), 1u);
    // Mode 7 keeps one row per source row: 48 rows from y 4 fit 480.
    const std::vector<uint32_t> want = {dest, 3, 4, 256, planes, 0, 64, 48, kRows, 0x7003000D, 0, 0x008F0260};
    // The stack order is destination, x, y, pitch, planes, source x, width, height, plane rows,
    // flags, alpha plane and converter set. The plane stride travels in eax and the source y in
    // ecx.
    EXPECT_EQ(rows->calls[0].args, want);
    EXPECT_EQ(rows->calls[0].eax, kStride);
    EXPECT_EQ(rows->calls[0].ecx, 0u);
    EXPECT_EQ(rd32(f + film_obj::kCopyFlags), 0x7003000Du);
    EXPECT_EQ(rd32(f + film_obj::kBusy), 0u);
}

// Source rectangles in display units against a 32 x 24 file picture.
TEST_F(CopyToBuffer, MappingAndClipping) {
    // The file picture is half the display size, so every coordinate is halved before clipping. A
    // source x of 10 becomes 5, and the halved width 32 is cut to 32 - 5 = 27.
    wr32(f + film_obj::kFileWidth, 32);
    wr32(f + film_obj::kFileHeight, 24);
    struct Case {
        uint32_t sx, sy, sw, sh;
        bool copies;
        uint32_t fx, fy, fw, fh;
    } cases[] = {
        {0, 0, 64, 48, true, 0, 0, 32, 24},    // the whole display maps to the whole picture
        {10, 8, 64, 48, true, 5, 4, 27, 20},   // past the picture: cut at its edges
        {62, 46, 2, 2, true, 31, 23, 1, 1},    // the last pixel
        {64, 0, 10, 48, false, 0, 0, 0, 0},    // a source x at the edge: width 0
        {200, 0, 10, 48, false, 0, 0, 0, 0},   // beyond it
        {0, 48, 64, 10, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sx * 1000 + c.sy);
        rows->calls.clear();
        // The 7 tells a copy that never touched the field from one that set it and cleared it
        // again.
        wr32(f + film_obj::kBusy, 7);
        EXPECT_EQ(copy(256, 480, 0, 0, kFlags, c.sx, c.sy, c.sw, c.sh), 0u);
        if (!c.copies) {
            EXPECT_EQ(rows->count(), 0u);
            EXPECT_EQ(rd32(f + film_obj::kBusy), 7u);  // an empty rectangle touches nothing
            continue;
        }
        ASSERT_EQ(rows->count(), 1u);
        EXPECT_EQ(rows->calls[0].arg(5), c.fx);
        EXPECT_EQ(rows->calls[0].ecx, c.fy);
        EXPECT_EQ(rows->calls[0].arg(6), c.fw);
        EXPECT_EQ(rows->calls[0].arg(7), c.fh);
    }
}

TEST_F(CopyToBuffer, ABlockedCopyAnswersItsWord) {
    wr32(f + film_obj::kCopyBlocked, 3);
    EXPECT_EQ(copy(256, 480, 0, 0, kFlags), 3u);
    EXPECT_EQ(rows->count(), 0u);
    // The tables are not built either, so the block is checked before any work is done.
    EXPECT_EQ(builder->count(), 0u);
}

// A display size of 0 maps the rectangle to nothing (the division logs) and nothing is written.
TEST_F(CopyToBuffer, ADisplaySizeOf0MapsNothing) {
    for (const uint32_t at : {film_obj::kWidth, film_obj::kHeight}) {
        // Both sizes are restored before one is zeroed, so each pass tests a single zero.
        wr32(f + film_obj::kWidth, 64);
        wr32(f + film_obj::kHeight, 48);
        wr32(f + at, 0);
        EXPECT_EQ(copy(256, 480, 0, 0, kFlags), 0u);
        EXPECT_EQ(rows->count(), 0u);
        EXPECT_EQ(builder->count(), 0u);
    }
}

// The destination's rows bound the copy: a 600-row film into 480 rows.
TEST_F(CopyToBuffer, TheDestinationHeightCutsTheRows) {
    wr32(f + film_obj::kHeight, 600);
    wr32(f + film_obj::kFileHeight, 600);
    struct Case {
        uint32_t height, y, flags, sh;
    } cases[] = {
        {480, 0, kFlags, 480},       {480, 100, kFlags, 380},     {480, 479, kFlags, 1},
        {480, 0, 0x9000000D, 240},   {480, 1, 0x9000000D, 239},   {480, 0, 0xB000000D, 480},  // mode 3: width only
        {480, 0, 0xE000000D, 240},   {600, 0, kFlags, 600},       {601, 0, kFlags, 600},
        {480, 480, kFlags, 0},       {480, 479, 0x9000000D, 0},   {480, 700, kFlags, 0},
    };
    // The rows left below y are divided by the destination rows that one source row takes. Mode 1
    // takes two: 480 / 2 = 240 from y 0, 479 / 2 = 239 from y 1, and 1 / 2 = 0 from y 479, so
    // nothing is copied. A y of 700 lies below the last row and must count as no rows, not wrap to
    // a huge number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y * 100000 + c.flags);
        rows->calls.clear();
        EXPECT_EQ(copy(256, c.height, 0, c.y, c.flags, 0, 0, 64, 600), 0u);
        if (c.sh == 0) {
            EXPECT_EQ(rows->count(), 0u);
            continue;
        }
        ASSERT_EQ(rows->count(), 1u);
        EXPECT_EQ(rows->calls[0].arg(7), c.sh);
    }
}

TEST_F(CopyToBuffer, ANegativePitchStartsAtTheBottomRow) {
    const uint32_t pitch = static_cast<uint32_t>(-256);
    EXPECT_EQ(copy(pitch, 480, 0, 10, kFlags), 0u);
    ASSERT_EQ(rows->count(), 1u);
    // Row 10 counted from the bottom of 480 rows is row 479 - 10 = 469. It goes into the start
    // address, so the driver gets y 0 and the pitch stays negative.
    EXPECT_EQ(rows->calls[0].arg(0), dest + 469 * 256);
    EXPECT_EQ(rows->calls[0].arg(2), 0u);
    EXPECT_EQ(rows->calls[0].arg(3), pitch);
}

// 25 frames a second, 10 decoded since the clock's start: 400 ms expected.
TEST_F(CopyToBuffer, LateFramesAreDroppedThreeTimes) {
    // Frames since the start are 12 - 2 = 10, which take 10 * 1000 / 25 = 400 ms. With a limit of
    // 30 ms, 430 still counts as on time and 431 is late.
    wr32(f + film_obj::kOpenTracks, 1);
    wr32(f + film_obj::kRateNum, 25);
    wr32(f + film_obj::kRateDen, 1);
    wr32(f + film_obj::kFramesDecoded, 12);
    wr32(f + film_obj::kClockStartFrames, 2);
    wr32(f + film_obj::kClockAdjust, 100);
    wr32(f + film_obj::kLateLimit, 30);
    struct Case {
        uint32_t elapsed, flags, result, copies, streak, skipped, dropped;
    } steps[] = {
        {399, kFlags, 0, 1, 0, 0, 0},            // on time
        {430, kFlags, 0, 1, 0, 0, 0},            // late by the limit: on time
        {431, kFlags, 1, 0, 1, 1, 1},            // dropped
        {500, kFlags, 1, 0, 2, 1, 2},
        {500, kFlags, 1, 0, 3, 1, 3},
        {500, kFlags, 0, 1, 0, 1, 3},            // the fourth is copied, skipped kept
        {500, kFlags | 0x80000, 1, 1, 1, 1, 3},  // never dropped: copied late
        {399, kFlags, 0, 1, 1, 0, 3},            // on time keeps the streak
    };
    // The steps share the film's counters, so their order matters: each expects the streak and
    // totals that the one before it left.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.elapsed);
        rows->calls.clear();
        // The copy takes the clock's start, 1000, and the adjustment, 100, off the timer, which
        // leaves the elapsed time of the step.
        now = 1000 + 100 + s.elapsed;
        EXPECT_EQ(copy(256, 480, 0, 0, s.flags), s.result);
        EXPECT_EQ(rows->count(), s.copies);
        EXPECT_EQ(rd32(f + kLateStreak), s.streak);
        EXPECT_EQ(rd32(f + film_obj::kFrameSkipped), s.skipped);
        EXPECT_EQ(rd32(f + kFramesDropped), s.dropped);
        EXPECT_EQ(rd32(f + film_obj::kBusy), 0u);
    }
    // The film's own 0x80000 keeps a late frame too; a paused film is never late.
    wr32(f + film_obj::kFlags, 0x80000);
    now = 1000 + 100 + 900;
    // Clearing the streak makes the 1 checked at the end the work of the late copy that follows.
    wr32(f + kLateStreak, 0);
    EXPECT_EQ(copy(256, 480, 0, 0, kFlags), 1u);
    wr32(f + film_obj::kFlags, 0);
    wr32(f + film_obj::kPaused, 1);
    EXPECT_EQ(copy(256, 480, 0, 0, kFlags), 0u);
    // The streak is still the 1 from the late copy, so a paused film neither raises nor clears it.
    EXPECT_EQ(rd32(f + kLateStreak), 1u);
}

TEST_F(CopyToBuffer, AnUnchangedBlockChoosesThePartialTable) {
    struct Case {
        uint32_t zero_at, flags;
        bool partial;
    } cases[] = {
        {12, 0x0000000D, false}, {11, 0x0000000D, true}, {0, 0x0000000D, true}, {0, kFlags, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zero_at);
        // A zero marks an unchanged block. Position 12 lies behind the map, so that case leaves
        // all twelve blocks changed, while 11 shows that the last block is looked at too.
        for (uint32_t k = 0; k < 12; k++) wr8(map + k, k == c.zero_at ? 0 : 1);
        rows->calls.clear();
        blocks->calls.clear();
        EXPECT_EQ(copy(256, 480, 0, 0, c.flags), 0u);
        EXPECT_EQ(blocks->count(), c.partial ? 1u : 0u);
        EXPECT_EQ(rows->count(), c.partial ? 0u : 1u);
    }
}

TEST_F(CopyToBuffer, FormatsIndexTheTable) {
    // Only entry 4 leads to the row driver; the address in the others calls no driver. Format 7
    // finds entry 4, so the index is the format less 3, and formats 2, 14 and 15 fall outside the
    // eleven entries.
    for (uint32_t k = 0; k < 11; k++) ImagePlanter::natural().u32(kFull + 4 * k, k == 4 ? 0x0013FD21 : 0x00140112);
    for (const uint32_t format : {2u, 3u, 6u, 7u, 8u, 13u, 14u, 15u}) {
        rows->calls.clear();
        EXPECT_EQ(copy(256, 480, 0, 0, 0x80000000u | format), 0u);
        EXPECT_EQ(rows->count(), format == 7 ? 1u : 0u) << format;
        EXPECT_EQ(rd32(f + film_obj::kBusy), 0u);
    }
}

// Each label with and without an alpha plane: the driver's set or the other share's dispatcher.
TEST_F(CopyToBuffer, EachLabelReachesItsConverters) {
    FakeFn c560(0x0014C560, 56), dad0(0x0014DAD0, 52), db20(0x0014DB20, 60), f080(0x0014F080, 52),
        f0d0(0x0014F0D0, 60);
    // Fifteen words are recorded for all five, though two of them take only 13 and one takes 14.
    // The words beyond a dispatcher's own arguments mean nothing.
    for (FakeFn* d : {&c560, &dad0, &db20, &f080, &f0d0}) d->args(15);
    struct Case {
        uint32_t label;
        char plain, with_alpha;  // 'R' row driver, 'B' block driver, or the dispatcher's letter
        uint32_t plain_set, alpha_set;
    } cases[] = {
        {0x0013FCC0, 'R', 'R', 0x008F0260, 0x008F0320}, {0x0013FD21, 'R', 'R', 0x008F0260, 0x008F0260},
        {0x0013FD2B, 'R', 'a', 0x008F03E0, 0},          {0x0013FD90, 'R', 'c', 0x008F03E0, 0},
        {0x0013FDF1, 'R', 'R', 0x008F03E0, 0x008F03E0}, {0x0013FE4A, 'R', 'R', 0x008F0620, 0x008F0620},
        {0x0013FEAE, 'x', 'B', 0, 0x008F0320},          {0x0013FF20, 'x', 'x', 0, 0},
        {0x0013FF80, 'B', 'b', 0x008F03E0, 0},          {0x0013FFF6, 'B', 'd', 0x008F03E0, 0},
        {0x00140068, 'B', 'B', 0x008F03E0, 0x008F03E0}, {0x001400C8, 'B', 'B', 0x008F0620, 0x008F0620},
        {0x00140112, '-', '-', 0, 0},
    };
    // Both tables get the label under test, so it is reached whichever table the copy chooses.
    for (const auto& c : cases) {
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(c.label * 2 + alpha);
            wr32(f + film_obj::kAlphaBuffers, alpha ? alpha_plane : 0);
            // The two alpha slots hold different addresses. With buffer index 1 the second one,
            // alpha_plane + 4, is the one to expect.
            wr32(f + film_obj::kAlphaBuffers + 4, alpha ? alpha_plane + 4 : 0);
            tables(c.label, c.label);
            for (FakeFn* d : {rows.get(), blocks.get(), &c560, &dad0, &db20, &f080, &f0d0}) d->calls.clear();
            EXPECT_EQ(copy(256, 480, 2, 0, kFlags), 0u);
            const char want = alpha ? c.with_alpha : c.plain;
            const uint32_t set = alpha ? c.alpha_set : c.plain_set;
            EXPECT_EQ(rows->count(), want == 'R' ? 1u : 0u);
            EXPECT_EQ(blocks->count(), want == 'B' ? 1u : 0u);
            EXPECT_EQ(c560.count(), want == 'x' ? 1u : 0u);
            EXPECT_EQ(dad0.count(), want == 'a' ? 1u : 0u);
            EXPECT_EQ(db20.count(), want == 'b' ? 1u : 0u);
            EXPECT_EQ(f080.count(), want == 'c' ? 1u : 0u);
            EXPECT_EQ(f0d0.count(), want == 'd' ? 1u : 0u);
            if (want == 'R') { EXPECT_EQ(rows->calls[0].arg(11), set); }
            if (want == 'B') { EXPECT_EQ(blocks->calls[0].arg(15), set); }
            // Alpha is passed only where the set has it: the current buffer's plane.
            if (want == 'R') { EXPECT_EQ(rows->calls[0].arg(10), set == 0x008F0320 ? alpha_plane + 4 : 0u); }
            if (want == 'B') { EXPECT_EQ(blocks->calls[0].arg(14), set == 0x008F0320 ? alpha_plane + 4 : 0u); }
        }
    }
    // The other share's dispatchers get the copy's arguments in their order.
    tables(0x0013FD2B, 0x0013FF80);
    // The loop's last pass left the alpha planes set, so these two labels still go to the
    // dispatchers and not to the drivers.
    dad0.calls.clear();
    EXPECT_EQ(copy(256, 480, 2, 1, kFlags), 0u);
    // Unlike the row driver, the dispatcher gets the source y and the stride on the stack, and the
    // alpha plane before the flags.
    const std::vector<uint32_t> row_args = {dest, 2, 1, 256, planes, 0, 0, 64, 48, kStride, kRows, alpha_plane + 4, kFlags};
    ASSERT_EQ(dad0.count(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(dad0.calls[0].args.begin(), dad0.calls[0].args.begin() + 13), row_args);
    // One unchanged block, together with flags that lack 0x80000000, moves the copy to the partial
    // table and so to the block dispatcher.
    wr8(map + 3, 0);
    EXPECT_EQ(copy(256, 480, 2, 1, 0x0000000D), 0u);
    ASSERT_EQ(db20.count(), 1u);
    const std::vector<uint32_t> block_args = {dest,   2,       1,     256,  map,     4,
                                              planes, 0,       0,     64,   48,      kStride,
                                              kRows,  alpha_plane + 4, 0x0000000D};
    EXPECT_EQ(db20.calls[0].args, block_args);
}

// A table word that names no case continues there; a miss ends the copy with eax 0.
TEST_F(CopyToBuffer, AnUnlistedWordJumpsThere) {
    // The fake removes 40 bytes, the copy's own ten arguments, because the code jumped to returns
    // straight to the copy's caller.
    FakeFn elsewhere(0x0013FD00, 40);
    elsewhere.returns_eax(0x55);
    tables(0x0013FD00, 0x0013FD00);
    wr32(f + film_obj::kBusy, 0);
    EXPECT_EQ(copy(256, 480, 0, 0, kFlags), 0x55u);
    EXPECT_EQ(elsewhere.count(), 1u);
    // The copy marks the film busy before it jumps and leaves the clearing to the code it jumps
    // to.
    EXPECT_EQ(rd32(f + film_obj::kBusy), 1u);
    EXPECT_EQ(rows->count(), 0u);
}

TEST_F(CopyToBuffer, AStreamingFilmServicesItsReader) {
    // The service function is not called by a fixed address but through slot 0 of the table
    // planted for the reader.
    FakeFn try_lock(0x00143830, 4), unlock(0x00143860, 4), sleep(0x000F8F31, 4), service(0, 4);
    for (FakeFn* d : {&try_lock, &unlock, &sleep, &service}) d->args(1);
    FakeVtable(f + film_obj::kReader + reader::kService).slot(0, service);
    ImagePlanter().u32(kFilmReadService, 0x5EC5);
    wr32(f + film_obj::kMemoryFrames, 0);
    // A size of 99 makes the divisor 100, so the fill level in percent is simply the filled count
    // plus 1. The reader is serviced at 74 and left alone at 75.
    wr32(f + reader::kBufferSize, 99);
    struct Case {
        uint32_t filled, exhausted, locks, film_flags;
        uint32_t services, sleeps, tries;
    } cases[] = {
        {73, 0, 1, 0, 1, 0, 1},           // (7300 + 100) / 100 = 74: serviced
        {74, 0, 1, 0, 0, 0, 0},           // 75: full enough
        {10, 1, 1, 0, 0, 0, 0},           // exhausted
        {10, 0, 0, 0, 0, 1, 1},           // the lock held: one yield
        {10, 0, 0, 0x8000000, 0, 0, 1},   // unless the film never services its reader
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filled * 10 + c.locks);
        for (FakeFn* d : {&try_lock, &unlock, &sleep, &service}) d->calls.clear();
        wr32(f + reader::kBufferFilled, c.filled);
        wr32(f + reader::kExhausted, c.exhausted);
        wr32(f + film_obj::kFlags, c.film_flags);
        try_lock.returns_eax(c.locks);
        EXPECT_EQ(copy(256, 480, 0, 0, kFlags), 0u);
        EXPECT_EQ(try_lock.count(), c.tries);
        EXPECT_EQ(service.count(), c.services);
        // The lock is given back once for each service and not at all when it was never obtained.
        EXPECT_EQ(unlock.count(), c.services);
        EXPECT_EQ(sleep.count(), c.sleeps);
        if (c.tries) {
            EXPECT_EQ(try_lock.calls[0].eax, f + film_obj::kReadClient);
            EXPECT_EQ(try_lock.calls[0].arg(0), 0x5EC5u);
        }
        if (c.services) { EXPECT_EQ(service.calls[0].arg(0), f + film_obj::kReader); }
        if (c.sleeps) { EXPECT_EQ(sleep.calls[0].arg(0), 0u); }
    }
    // A film in memory never services it.
    wr32(f + film_obj::kMemoryFrames, 1);
    // Even an empty buffer does not lead to a try at the lock here.
    wr32(f + reader::kBufferFilled, 0);
    wr32(f + film_obj::kFlags, 0);
    try_lock.calls.clear();
    EXPECT_EQ(copy(256, 480, 0, 0, kFlags), 0u);
    EXPECT_EQ(try_lock.count(), 0u);
}

// The dispatchers, called as the copy's cases call them: arguments pushed, a
// return address, the host function; each removes its own arguments.
class CopyDispatchers : public CopyToBuffer {
protected:
    // The arguments are pushed last to first, so args[0] ends up next to the return address. The
    // function has to remove that address and every argument, and any other stack pointer
    // afterwards fails the check.
    void enter(void (*fn)(), const std::vector<uint32_t>& args) {
        for (size_t k = args.size(); k-- > 0;) vavodo_push32(args[k]);
        vavodo_push32(0x0013F999);
        const uint32_t before = g_esp;
        fn();
        EXPECT_EQ(g_esp, before + 4 + 4 * static_cast<uint32_t>(args.size()));
        EXPECT_EQ(g_eax, 1u);  // the driver's answer
    }
};

TEST_F(CopyDispatchers, RowDispatchWithAlpha) {
    enter(sub_0013BBB0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    ASSERT_EQ(rows->count(), 1u);
    // Each argument is its own position, so the list shows the moves: 7 goes to ecx, 10 to eax, 12
    // and 13 change places, and the converter set is added at the end.
    EXPECT_EQ(rows->calls[0].args, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 8, 9, 11, 13, 12, 0x008F0320}));
    EXPECT_EQ(rows->calls[0].eax, 10u);
    EXPECT_EQ(rows->calls[0].ecx, 7u);
}

TEST_F(CopyDispatchers, BlockDispatches) {
    enter(sub_0013BC00, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    enter(sub_0013CF70, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    enter(sub_0013E1B0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    ASSERT_EQ(blocks->count(), 3u);
    // Here only the last two arguments change places. The other two dispatchers have no alpha
    // plane to pass and put 0 in its position.
    EXPECT_EQ(blocks->calls[0].args,
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14, 0x008F0320}));
    EXPECT_EQ(blocks->calls[1].args,
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0x008F03E0}));
    EXPECT_EQ(blocks->calls[2].args,
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0x008F0620}));
}

// The pixel-pair dispatch moves to an even pixel of a word and an even width.
TEST_F(CopyDispatchers, PixelPairsStartEven) {
    struct Case {
        uint32_t dest, x, sx, sw;
        uint32_t want_dest, want_x, want_sx, want_sw;
    } cases[] = {
        {0x1000, 0, 0, 10, 0x1000, 0, 0, 10},  {0x1000, 0, 0, 11, 0x1000, 0, 0, 10},
        {0x1000, 0, 3, 10, 0x1000, 0, 4, 8},   {0x1000, 1, 3, 10, 0x1000, 2, 4, 8},
        {0x1000, 1, 2, 10, 0x1000, 2, 2, 8},   {0x1002, 0, 2, 10, 0x1000, 2, 2, 8},
        {0x1002, 0, 3, 10, 0x1000, 2, 4, 8},
        {0x1002, 1, 2, 10, 0x1000, 2, 2, 10},  {0x1001, 0, 0, 10, 0x1001, 0, 0, 10},
        {0x1003, 0, 0, 10, 0x1003, 0, 0, 10},
    };
    // A destination two bytes into a word moves back to 0x1000 and x goes up by one to make up for
    // it. From x 0 that gives 1, which is odd, so x becomes 2 and the width 10 drops to 9 and then
    // to the even 8. From x 1 it gives 2 at once and the width stays 10. Odd addresses are left as
    // they are.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest * 100 + c.x * 10 + c.sx);
        rows->calls.clear();
        // This dispatcher takes the destination, the width and the source x in registers and only
        // the other nine arguments on the stack.
        g_eax = c.dest;
        g_ecx = c.sw;
        g_edx = c.sx;
        enter(sub_0013E140, {c.x, 5, 256, 7, 8, 9, 10, 11, 12});
        ASSERT_EQ(rows->count(), 1u);
        const std::vector<uint32_t> want = {c.want_dest, c.want_x, 5, 256, 7, c.want_sx, c.want_sw, 9, 11, 12, 0, 0x008F0620};
        EXPECT_EQ(rows->calls[0].args, want);
        EXPECT_EQ(rows->calls[0].eax, 10u);
        EXPECT_EQ(rows->calls[0].ecx, 8u);
    }
}

class CopyToBufferDeathTest : public FilmTest {};

// Two entries inside the copy that nothing reaches.
TEST_F(CopyToBufferDeathTest, TheCopysInnerEntriesAreUnreached) {
    // The two addresses lie between the labels of the table test, 0x0013FD2B to 0x0013FD90 and
    // 0x0013FDF1 to 0x0013FE4A, so neither is the start of a case.
    expect_unreached({0x0013FD69, 0x0013FE1A});
}

}  // namespace
