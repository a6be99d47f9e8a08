// The film's sound streaming over scripted cursors and clock: the stable
// cursor read, the ready check's free space, underruns and cursor jumps,
// lock and commit, the start of playback, pause and resume, switching on and
// off, and the bounds on the waits, the recovery and a commit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "film_fixture.h"
#include "guest/film/sound_track_layout.h"
#include "sound_library_fakes.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;
using namespace film::sound_track;

constexpr uint32_t kBufferBytes = 106496, kChunkBytes = 8960, kThresholdBytes = 95846, kBufferAddress = 0x00B0F000;

class SoundStreaming : public FilmTest {
protected:
    std::unique_ptr<SoundLibraryFakes> lib;
    uint32_t t = 0, memory = 0;

    void SetUp() override {
        FilmTest::SetUp();
        lib = std::make_unique<SoundLibraryFakes>();
        t = heap(kBytes);
        vavodo_fill(t, 0, kBytes);
        memory = heap(kBufferBytes);
        vavodo_fill(memory, 0x55, kBufferBytes);
        lib->buffer_memory = memory;
        lib->buffer_size = kBufferBytes;
        const uint32_t slots[10] = {kReadyCheck, kLockWrite, kCommit, kSetVolume, kSetPan,
                                    kPause,      kSwitch,    kClose,  kSetMixBins, kSetMixBinVolumes};
        for (uint32_t k = 0; k < 10; k++) wr32(t + 4 * k, slots[k]);
        const std::pair<uint32_t, uint32_t> fields[] = {
            {sound_track::kSize, kBufferBytes},       {kChunk, kChunkBytes}, {kThreshold, kThresholdBytes}, {kGapLimit, 540},
            {kBuffer, kBufferAddress}, {kBits, 16},       {kOn, 1},                       {kMemory, memory},
            {kCheckTime, 1000},     {kPrefill, 20000}};
        for (const auto& f : fields) wr32(t + f.first, f.second);
    }
    void TearDown() override {
        lib.reset();
        FilmTest::TearDown();
    }
    uint32_t slot(uint32_t k, std::initializer_list<uint32_t> rest, uint32_t pops) {
        std::vector<uint32_t> args = {t};
        args.insert(args.end(), rest.begin(), rest.end());
        return GuestCall(rd32(t + 4 * k)).args(args).pops(pops).result(Result::Eax).run().eax;
    }
    uint32_t ready() { return slot(0, {}, 4); }
    uint32_t f(uint32_t field) const { return rd32(t + field); }
    // Playing, with the last check's cursors at the ones now read.
    void playing_at(uint32_t play, uint32_t write, uint32_t write_position) {
        wr32(t + kPlaying, 1);
        wr32(t + kPlayCursor, play);
        wr32(t + kWriteCursor, write);
        wr32(t + kWritePos, write_position);
        wr32(t + kCheckTime, lib->now);
        lib->cursors_at(play, write);
    }
    bool silent(uint32_t from, uint32_t to) const {
        for (uint32_t k = from; k < to; k++)
            if (rd8(memory + k) != 0) return false;
        return true;
    }
};

// Three reads a round; a round whose second pair moved more than 1023 bytes
// from its first is read again.
TEST_F(SoundStreaming, StableCursorRead) {
    lib->cursor_script = {{100, 200}, {1200, 300}, {1200, 300}, {1300, 400}, {1400, 500}, {2323, 1423}};
    const uint32_t out = heap(8);
    const uint32_t saved = g_esi;
    g_esi = kBufferAddress;
    GuestCall(0x001485C0).args({out, out + 4}).pops(0).result(Result::None).run();
    g_esi = saved;
    EXPECT_EQ(lib->cursors.count(), 6u);
    EXPECT_EQ(lib->cursors.calls[0].arg(0), kBufferAddress);
    EXPECT_EQ(rd32(out), 2323u);
    EXPECT_EQ(rd32(out + 4), 1423u);
}

// Free space ahead of the write position less 1024, in words: nothing below
// 1028, and less than a chunk only while a pre-fill is pending.
TEST_F(SoundStreaming, ReadyCheckFreeSpace) {
    const struct {
        uint32_t free, offered, result, offered_after;
    } cases[] = {{1027, 0, 0, 0},       {1027, 10, 0, 10},      {1028, 0, 0, 0},
                 {1028, 10, 1, 4},      {1031, 10, 1, 4},       {9983, 0, 0, 0},
                 {9984, 0, 1, 8960},    {50000, 0, 1, 48976}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.free << " " << c.offered);
        playing_at(30000 + c.free, 31000, 30000);
        wr32(t + kOffered, c.offered);
        EXPECT_EQ(ready(), c.result);
        EXPECT_EQ(f(kOffered), c.offered_after);
        EXPECT_EQ(f(kRefill), 0u);
    }
    // Wrapped: the play cursor behind the write position.
    playing_at(1000, 2000, kBufferBytes - 9000);
    EXPECT_EQ(ready(), 1u);
    EXPECT_EQ(f(kOffered), 10000u - 1024);
    // Paused, off, not yet playing: no cursor read.
    const size_t reads = lib->cursors.count();
    wr32(t + kPaused, 1);
    EXPECT_EQ(ready(), 0u);
    wr32(t + kPaused, 0);
    wr32(t + kOn, 0);
    EXPECT_EQ(ready(), 0u);
    wr32(t + kOn, 1);
    wr32(t + kPlaying, 0);
    EXPECT_EQ(ready(), 1u);
    EXPECT_EQ(lib->cursors.count(), reads);
}

// Free space of 97000 is an underrun: two chunks of silence from the last
// write cursor, wrapping the buffer's end; writing goes on after them.
TEST_F(SoundStreaming, UnderrunRecovery) {
    playing_at(97000, 97100, 0);
    EXPECT_EQ(ready(), 1u);
    EXPECT_EQ(f(kRefill), 1u);
    ASSERT_EQ(lib->lock.count(), 1u);
    EXPECT_EQ(lib->lock.calls[0].arg(1), 97100u);
    EXPECT_EQ(lib->lock.calls[0].arg(2), 2 * kChunkBytes);
    EXPECT_EQ(f(kWritePos), 97100u + 2 * kChunkBytes - kBufferBytes);
    EXPECT_TRUE(silent(97100, kBufferBytes));
    EXPECT_TRUE(silent(0, 8524));
    EXPECT_EQ(rd8(memory + 8524), 0x55u);
    EXPECT_EQ(rd8(memory + 97099), 0x55u);
    EXPECT_EQ(f(kOffered), ((97000u - 8524) & ~3u) - 1024);
    EXPECT_EQ(lib->unlock.count(), 1u);
}

// 540 ms or more since the last check: the same recovery before the free
// space is measured.
TEST_F(SoundStreaming, LongGapRecovers) {
    for (const uint32_t gap : {539u, 540u}) {
        SCOPED_TRACE(gap);
        playing_at(40000, 40100, 20000);
        wr32(t + kRefill, 0);
        wr32(t + kCheckTime, lib->now - gap);
        ready();
        EXPECT_EQ(f(kRefill), gap == 540 ? 1u : 0u);
        EXPECT_EQ(f(kCheckTime), lib->now - 1);
    }
    EXPECT_EQ(f(kWritePos), 40100u + 2 * kChunkBytes);
}

// Cursors that jumped apart by more than half the buffer since the last
// check: 0, the old cursors and the clock left alone.
TEST_F(SoundStreaming, InconsistentCursorsKeepTheOldOnes) {
    playing_at(500, 1000, 0);
    lib->cursors_at(500 + 53249, 1000);
    wr32(t + kCheckTime, 777);
    EXPECT_EQ(ready(), 0u);
    EXPECT_EQ(f(kPlayCursor), 500u);
    EXPECT_EQ(f(kWriteCursor), 1000u);
    EXPECT_EQ(f(kCheckTime), 777u);
    lib->cursors_at(500 + 53248, 1000 + 10);  // |53248 - 10| within half
    wr32(t + kCheckTime, lib->now);
    ready();
    EXPECT_EQ(f(kPlayCursor), 500u + 53248);
}

// A write cursor just behind the play cursor leaves the buffer full after a
// recovery: one recovery, then 0 (the next check reads fresh cursors).
TEST_F(SoundStreaming, RepeatedRecoveryEnds) {
    playing_at(50000, 50000 - 8300, 50001);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ready(), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("still underrun after a recovery"), std::string::npos);
    EXPECT_EQ(lib->lock.count(), 1u);
    EXPECT_EQ(f(kWritePos), 50000u - 8300 + 2 * kChunkBytes);
}

TEST_F(SoundStreaming, LockAndCommit) {
    wr32(t + kWritePos, 100000);
    wr32(t + kOffered, 10000);
    const uint32_t out = heap(8);
    EXPECT_EQ(slot(1, {out, out + 4}, 12), 1u);
    EXPECT_EQ(rd32(out), memory + 100000);
    EXPECT_EQ(rd32(out + 4), kBufferBytes - 100000) << "the first region only";
    EXPECT_EQ(lib->lock.calls[0].args, (std::vector<uint32_t>{kBufferAddress, 100000, 10000, t + kFirstAddress,
                                                              t + kFirstSize, t + kSecondAddress, t + kSecondSize, 0}));
    // A commit reaching the size wraps to 0; the pre-fill still pending.
    EXPECT_EQ(slot(2, {kBufferBytes - 100000}, 8), 1u);
    EXPECT_EQ(f(kWritePos), 0u);
    EXPECT_EQ(f(kOffered), 10000u - (kBufferBytes - 100000));
    EXPECT_EQ(f(kFirstAddress), 0u);
    ASSERT_EQ(lib->unlock.count(), 1u);
    EXPECT_EQ(lib->unlock.calls[0].args,
              (std::vector<uint32_t>{kBufferAddress, memory + 100000, kBufferBytes - 100000, memory, 10000 - (kBufferBytes - 100000)}));
    EXPECT_EQ(lib->play.count(), 0u);
    // The commit that ends the pre-fill starts playback.
    lib->cursors_at(0, 100);
    EXPECT_EQ(slot(2, {10000 - (kBufferBytes - 100000)}, 8), 1u);
    ASSERT_EQ(lib->play.count(), 1u);
    EXPECT_EQ(lib->play.calls[0].args, (std::vector<uint32_t>{kBufferAddress, 0, 0, 1}));
    EXPECT_EQ(f(kPlaying), 1u);
    // A lock that gives no region.
    lib->lock.body([](const FakeCall& c) {
        wr32(c.arg(3), 0);
        wr32(c.arg(4), 0);
    });
    EXPECT_EQ(slot(1, {out, out + 4}, 12), 0u);
}

// More bytes committed than offered would pass the play cursor: cut.
TEST_F(SoundStreaming, OverCommitIsCut) {
    wr32(t + kPlaying, 1);
    wr32(t + kWritePos, 1000);
    wr32(t + kOffered, 100);
    testing::internal::CaptureStderr();
    slot(2, {500}, 8);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("commit of 500 bytes cut to the 100 offered"),
              std::string::npos);
    EXPECT_EQ(f(kWritePos), 1100u);
    EXPECT_EQ(f(kOffered), 0u);
}

// Start: played again when the cursor has not moved in 50 ms; done once the
// play cursor lies in the first chunk.
TEST_F(SoundStreaming, StartOfPlayback) {
    lib->cursor_script = {{30000, 0}, {30000, 0}, {30000, 0}, {40000, 0}, {40000, 0}, {40000, 0},
                          {60000, 0}, {60000, 0}, {60000, 0}, {8960, 0},  {8960, 0},  {8960, 0}};
    wr32(t + kPaused, 1);
    slot(5, {0}, 8);  // resume: +168 is 0
    EXPECT_EQ(lib->play.count(), 1u) << "it moved: not played again";
    EXPECT_EQ(f(kPlayCursor), 8960u);
    EXPECT_EQ(f(kPlaying), 1u);
    EXPECT_EQ(f(kPaused), 0u);
    // A cursor that never moves: played again after each 50 ms.
    lib->clock_step = 20;
    lib->cursors_at(50000, 0);
    testing::internal::CaptureStderr();
    slot(5, {0}, 8);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("playback start waited past 1000 ms"), std::string::npos);
    EXPECT_GE(lib->play.count(), 1u + 1 + 10);
    EXPECT_EQ(f(kCheckTime), lib->now - 20);
}

TEST_F(SoundStreaming, PauseAndResume) {
    wr32(t + kOffered, 5000);
    wr32(t + kPaused, 1);
    EXPECT_EQ(slot(5, {0}, 8), 0u) << "resume before the pre-fill ends: no start";
    EXPECT_EQ(lib->play.count(), 0u);
    EXPECT_EQ(f(kPaused), 0u);
    EXPECT_EQ(slot(5, {1}, 8), 1u);
    EXPECT_EQ(lib->stop.count(), 0u) << "not playing: nothing to stop";
    EXPECT_EQ(f(kPaused), 1u);
    lib->cursors_at(0, 0);
    slot(2, {5000}, 8);
    EXPECT_EQ(lib->play.count(), 0u) << "paused: the commit does not start it";
    wr32(t + kPlaying, 1);
    EXPECT_EQ(slot(5, {7}, 8), 1u);
    EXPECT_EQ(lib->stop.count(), 1u);
    EXPECT_EQ(slot(5, {0}, 8), 0u);
    EXPECT_EQ(lib->play.count(), 1u);
}

TEST_F(SoundStreaming, SwitchOnAndOff) {
    wr32(t + kOn, 0);
    wr32(t + kPlaying, 1);
    wr32(t + kWritePos, 500);
    EXPECT_EQ(slot(6, {1}, 8), 1u);
    EXPECT_EQ(f(kOn), 1u);
    EXPECT_EQ(f(kPlaying), 0u);
    EXPECT_EQ(f(kWritePos), 0u);
    EXPECT_EQ(f(kOffered), 20000u);
    wr32(t + kWritePos, 77);
    EXPECT_EQ(slot(6, {5}, 8), 1u) << "on already: nothing changes";
    EXPECT_EQ(f(kWritePos), 77u);
    EXPECT_EQ(slot(6, {0}, 8), 0u);
    EXPECT_EQ(f(kOn), 0u);
    EXPECT_EQ(lib->stop.count(), 1u);
    ASSERT_EQ(lib->position.count(), 1u);
    EXPECT_EQ(lib->position.calls[0].args, (std::vector<uint32_t>{kBufferAddress, 0}));
    EXPECT_TRUE(silent(0, kBufferBytes));
    EXPECT_EQ(slot(6, {0}, 8), 0u) << "off already";
    EXPECT_EQ(lib->stop.count(), 1u);
    EXPECT_EQ(lib->status.count(), 1u);
    // A status that never reads 0: given up after 1000 ms, then rewound.
    wr32(t + kOn, 1);
    lib->status_value = 1;
    lib->clock_step = 30;
    testing::internal::CaptureStderr();
    slot(6, {0}, 8);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("stop waited past 1000 ms"), std::string::npos);
    EXPECT_EQ(f(kOn), 0u);
    EXPECT_EQ(lib->position.count(), 2u);
    EXPECT_GE(lib->status.count(), 1u + 30);
}

TEST_F(SoundStreaming, SilenceOfAnEightBitTrack) {
    wr32(t + kBits, 8);
    const uint32_t saved = g_esi;
    g_esi = t + kBuffer;
    GuestCall(0x00148510).args({kBufferBytes - 10, 20}).pops(0).result(Result::None).run();
    g_esi = saved;
    for (uint32_t k = kBufferBytes - 10; k < kBufferBytes; k++) EXPECT_EQ(rd8(memory + k), 0x80u) << k;
    for (uint32_t k = 0; k < 10; k++) EXPECT_EQ(rd8(memory + k), 0x80u) << k;
    EXPECT_EQ(rd8(memory + 10), 0x55u);
    EXPECT_EQ(rd8(memory + kBufferBytes - 11), 0x55u);
}

class SoundStreamingDeathTest : public SoundStreaming {};
TEST_F(SoundStreamingDeathTest, TheReadyChecksInnerEntryIsUnreached) { expect_unreached({0x001486BA}); }

}  // namespace
