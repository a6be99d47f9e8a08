// The per-frame routines on a planted film: the decode's packet walk into
// the rings and its picture call, the advance with its underrun recovery,
// the positioning and loop mark, the sound block's cross-fade and the
// picture's planes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "film_fixture.h"
#include "guest/film/film_bits.h"
#include "runtime/log_once.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

class FilmFrames : public FilmTest {
protected:
    static constexpr uint32_t kRing = 4096;
    struct Fakes {
        FakeFn timer{0x001482B0, 0}, feed{0x0013E450, 4}, start_stop{0x00140D20, 4}, picture{0x00146FF0, 44},
            block{0x00147AD0, 16}, wait_one{0x000F8F05, 8}, release{0x000F8DCF, 4}, sleep{0x000F8F31, 4},
            try_lock{0x00143830, 4}, unlock{0x00143860, 4}, reader_service{0, 4}, read_frame{0, 20};
    };
    std::unique_ptr<Fakes> fk;
    uint32_t f = 0, clock = 5000, block_bytes = 100, samples = 0;
    std::vector<std::string> order;

    void SetUp() override {
        FilmTest::SetUp();
        fk = std::make_unique<Fakes>();
        fk->timer.body([this](const FakeCall&) { g_eax = clock++; });
        fk->try_lock.returns_eax(1);
        fk->release.returns_eax(1);
        samples = heap(8192);
        for (uint32_t k = 0; k < 8192; k++) wr8(samples + k, static_cast<uint8_t>(k * 7));
        // Each block consumes 8 data bytes and yields block_bytes samples.
        fk->block.body([this](const FakeCall& c) {
            if (c.arg(0)) wr32(c.arg(0), samples);
            if (c.arg(1)) wr32(c.arg(1), block_bytes);
            if (c.arg(3)) wr32(c.arg(3), c.arg(2) + 8);
        });
        f = heap(film_obj::kBytes);
        wr32(f + film_obj::kFrameCount, 3);
        wr32(f + film_obj::kCurrentFrame, 1);
        wr32(f + film_obj::kVideoOn, 1);
        wr32(f + film_obj::kLargestFrame, 4096);
        wr32(f + film_obj::kFileSize, 16384 - 8);  // the image frames() plants, after the file's first 8 bytes
        wr32(f + film_obj::kFileRateNum, 30);
        wr32(f + film_obj::kFileRateDen, 1);
        wr32(f + film_obj::kHistoryBytes, 4 * 29);
        for (uint32_t k = 0; k < 7; k++) wr32(f + film_obj::kHistory + 4 * k, heap(4 * 30));
        wr32(f + film_obj::kLumaStride, 64);
        wr32(f + film_obj::kLumaRows, 48);
        wr32(f + film_obj::kBlockMap, heap(64));
        wr32(f + film_obj::kFrameBuffers, 0x0A000);
        wr32(f + film_obj::kFrameBuffers + 4, 0x0B000);
        FakeVtable(f + film_obj::kReader).slot(0x10, fk->reader_service).slot(0x04, fk->read_frame);
    }
    // A memory film of frames holding the given bytes; the index as given
    // (offsets within the image, bit 0 the key bit).
    uint32_t image = 0;
    void frames(const std::vector<std::vector<uint32_t>>& words) {
        image = heap(16384);
        const uint32_t index = heap(4 * 8);
        uint32_t at = 0;
        for (size_t k = 0; k < words.size(); k++) {
            wr32(index + 4 * k, at | (k == 0 ? 1 : 0));
            for (uint32_t w : words[k]) {
                wr32(image + at, w);
                at += 4;
            }
        }
        wr32(index + 4 * words.size(), at);
        wr32(f + film_obj::kFrameIndex, index);
        wr32(f + film_obj::kMemoryFrames, image);
        wr32(f + film_obj::kFrameData, image);
    }
    // n opened tracks for file tracks 0 .. n-1, rings of kRing bytes.
    void tracks(uint32_t n, uint32_t file_tracks) {
        const uint32_t records = heap(track::kBytes * n), files = heap(4 * n + 4);
        wr32(f + film_obj::kTracks, records);
        wr32(f + film_obj::kOpenTrackFiles, files);
        wr32(f + film_obj::kOpenTracks, n);
        wr32(f + film_obj::kTrackCount, file_tracks);
        for (uint32_t k = 0; k < n; k++) {
            wr32(files + 4 * k, k);
            const uint32_t t = records + track::kBytes * k, ring = heap(kRing);
            wr32(t + track::kRingSize, kRing);
            wr32(t + track::kRingStart, ring);
            wr32(t + track::kRingEnd, ring + kRing);
            wr32(t + track::kReadPos, ring);
            wr32(t + track::kWritePos, ring);
            wr32(t + track::kDecoder, 0xDEC0 + k);
            wr32(t + track::kFrameMark, 100);
        }
    }
    uint32_t track(uint32_t k) const { return rd32(f + film_obj::kTracks) + track::kBytes * k; }
    uint32_t decode() { return GuestCall(0x00140190).args({f}).pops(4).result(Result::Eax).run().eax; }
    void advance() { GuestCall(0x001407D0).args({f}).pops(4).result(Result::None).run(); }
};

TEST_F(FilmFrames, SecondDecodeOfTheSameFrameDoesNothing) {
    frames({{0, 0, 0}, {0}});
    tracks(0, 0);
    EXPECT_EQ(decode(), 0u);
    EXPECT_EQ(fk->picture.count(), 1u);
    const size_t ticks = fk->timer.count();
    EXPECT_EQ(decode(), 0u);
    EXPECT_EQ(fk->timer.count(), ticks);
    EXPECT_EQ(fk->picture.count(), 1u);
    EXPECT_EQ(decode(), 0u);
    // f 0: nothing.
    EXPECT_EQ(GuestCall(0x00140190).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
}

// Packets: one for an opened track, one for a track not opened, one empty;
// the picture starts after the last one.
TEST_F(FilmFrames, PacketWalk) {
    frames({{12, 200, 0xAA, 0xBB, 8, 0x11, 0x22, 0, 0x900D}, {0}});
    tracks(1, 3);
    block_bytes = 60;
    wr32(f + film_obj::kSoundClient + 4, 0x5157);
    EXPECT_EQ(decode(), 0u);
    ASSERT_EQ(fk->block.count(), 1u);  // the 8-byte block reaches the packet's end
    EXPECT_EQ(fk->block.calls[0].ebx, 0xDEC0u);
    EXPECT_EQ(fk->block.calls[0].arg(2), image + 8);
    EXPECT_EQ(rd32(track(0) + track::kQueued), 60u);
    EXPECT_EQ(rd8(rd32(track(0) + track::kRingStart) + 59), static_cast<uint8_t>(59 * 7));
    ASSERT_EQ(fk->picture.count(), 1u);
    EXPECT_EQ(fk->picture.calls[0].arg(6), image + 32);
    EXPECT_EQ(fk->picture.calls[0].esi, image + 32);
    ASSERT_EQ(fk->wait_one.count(), 1u);
    EXPECT_EQ(fk->wait_one.calls[0].args, (std::vector<uint32_t>{0x5157, 0xFFFFFFFFu}));
    EXPECT_EQ(fk->release.count(), 1u);
    EXPECT_EQ(rd32(f + film_obj::kBufferIndex), 1u);
    EXPECT_EQ(rd32(f + film_obj::kLastDecoded), 1u);
    EXPECT_EQ(rd32(f + film_obj::kFramesDecoded), 1u);
    EXPECT_EQ(rd32(f + film_obj::kDecodeMark), 0xFFFFFFFFu);
}

TEST_F(FilmFrames, WithoutTracksThePictureStartsAtTheFrame) {
    frames({{0x900D, 0}, {0}});
    tracks(0, 0);
    // The picture's bit readers are bound to the frame's data while it
    // decodes: the word before the picture reads 0 then, as it is after.
    wr32(image - 4, 0x5EED);
    uint32_t inside = 0, before = 0;
    fk->picture.body([&](const FakeCall&) {
        inside = film::picture_word(image);
        before = film::picture_word(image - 4);
    });
    decode();
    EXPECT_EQ(inside, 0x900Du);
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(film::picture_word(image - 4), 0x5EEDu);
    ASSERT_EQ(fk->picture.count(), 1u);
    const FakeCall& p = fk->picture.calls[0];
    EXPECT_EQ(p.arg(6), image);
    EXPECT_EQ(p.arg(0), 0x0B000u);  // into the other buffer
    EXPECT_EQ(p.arg(1), 0x0A000u);
    EXPECT_EQ(p.arg(5), 48u);
    EXPECT_EQ(p.arg(7), 1u);  // frame 1 is a key frame
    EXPECT_EQ(p.arg(8), f + 0x310);
    EXPECT_EQ(p.eax, 64u);
}

// 3000 decoded bytes into 1000 free: the 2000 oldest go. A block ending at
// ring_end leaves write_pos there; the next goes to ring_start.
TEST_F(FilmFrames, RingDropsTheOldestAndWraps) {
    frames({{12, 3000, 0, 0, 0x900D}, {12, 100, 0, 0, 0x900D}, {0}});
    tracks(1, 1);
    const uint32_t t = track(0), start = rd32(t + track::kRingStart);
    wr32(t + track::kQueued, kRing - 1000);
    wr32(t + track::kReadPos, start + 1000);
    wr32(t + track::kWritePos, start);  // the ring full but for 1000 bytes
    block_bytes = 3000;
    decode();
    EXPECT_EQ(rd32(t + track::kQueued), kRing);
    EXPECT_EQ(rd32(t + track::kReadPos), start + 3000);
    EXPECT_EQ(rd32(t + track::kWritePos), start + 3000);
    // Next: a block of 100 from ring_end - 100.
    wr32(t + track::kQueued, 0);
    wr32(t + track::kWritePos, start + kRing - 100);
    block_bytes = 100;
    wr32(f + film_obj::kCurrentFrame, 2);
    wr32(f + film_obj::kFrameData, image + 20);
    decode();
    EXPECT_EQ(rd32(t + track::kWritePos), start + kRing);
    wr32(f + film_obj::kCurrentFrame, 1);
    wr32(f + film_obj::kFrameData, image);
    decode();
    EXPECT_EQ(rd32(t + track::kWritePos), start + 100);
    EXPECT_EQ(rd8(start), rd8(samples));
}

// A block larger than the ring keeps its newest ring_size bytes.
TEST_F(FilmFrames, BlockLargerThanTheRingKeepsItsNewestBytes) {
    frames({{12, 5000, 0, 0, 0x900D}, {0}});
    tracks(1, 1);
    block_bytes = 5000;
    decode();
    const uint32_t t = track(0), start = rd32(t + track::kRingStart);
    EXPECT_EQ(rd32(t + track::kQueued), kRing);
    EXPECT_EQ(rd8(start), rd8(samples + 5000 - kRing));
    EXPECT_EQ(rd8(start + kRing - 1), rd8(samples + 4999));
}

// A packet claiming more decoded bytes than its data yields: the block loop
// ends where the packet's data ends.
TEST_F(FilmFrames, BlockLoopEndsAtThePacketsEnd) {
    frames({{20, 100000, 0, 0, 0, 0, 0x900D}, {0}});
    tracks(1, 1);
    block_bytes = 10;
    decode();
    EXPECT_EQ(fk->block.count(), 2u);  // data bytes 8..24 of a packet ending at 24
    EXPECT_EQ(rd32(track(0) + track::kQueued), 20u);
}

// A block that uses no bytes (one the decoder refused) ends the packet; each
// block reads with the packet's data as its bound.
TEST_F(FilmFrames, BlockUsingNoBytesEndsThePacket) {
    frames({{20, 100000, 0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x900D}, {0}});
    tracks(1, 1);
    block_bytes = 10;
    uint32_t blocks = 0;
    std::vector<uint32_t> seen;
    fk->block.body([&](const FakeCall& c) {
        seen.push_back(picture_word(c.arg(2)));
        seen.push_back(picture_word(image + 24));  // past the packet
        wr32(c.arg(0), samples);
        wr32(c.arg(1), block_bytes);
        wr32(c.arg(3), c.arg(2) + (blocks++ == 0 ? 4 : 0));
    });
    testing::internal::CaptureStderr();
    decode();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fk->block.count(), 2u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x11111111, 0, 0x22222222, 0}));
    EXPECT_NE(log.find("[FILM] sound data read past the packet\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[FILM] picture data read past the frame"), std::string::npos) << "the sound packet's own line";
    EXPECT_EQ(picture_word(image + 24), 0x900Du) << "no bound after the packet";
}

// Frame sizes above largest_frame, backwards, or packets running past the
// frame: no picture, the previous one stays.
TEST_F(FilmFrames, BadFrameSizesAndPacketsKeepThePreviousPicture) {
    struct Case {
        const char* what;
        uint32_t largest;
        std::vector<uint32_t> frame;
        bool backwards;
    };
    const Case cases[] = {
        {"larger than largest_frame", 11, {4, 0, 0x900D}, false},
        {"backwards index", 4096, {4, 0, 0x900D}, true},
        {"length past the frame", 4096, {9, 0, 0x900D}, false},
        {"length word past the frame", 4096, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fk->picture.calls.clear();
        frames({c.frame, {0}});
        tracks(1, 1);
        if (c.backwards) wr32(rd32(f + film_obj::kFrameIndex) + 4, 0);
        wr32(f + film_obj::kLargestFrame, c.largest);
        wr32(f + film_obj::kLastDecoded, 0);
        wr32(f + film_obj::kBufferIndex, 0);
        vavodo_log_once_reset_for_tests();
        EXPECT_EQ(decode(), 0u);
        EXPECT_EQ(fk->picture.count(), 0u);
        EXPECT_EQ(fk->block.count(), 0u);
        EXPECT_EQ(rd32(f + film_obj::kBufferIndex), 0u);
        EXPECT_EQ(rd32(f + film_obj::kLastDecoded), 1u);
    }
    // The largest frame itself is read.
    fk->picture.calls.clear();
    frames({{4, 0, 0x900D}, {0}});
    wr32(f + film_obj::kLargestFrame, 12);
    wr32(f + film_obj::kLastDecoded, 0);
    decode();
    EXPECT_EQ(fk->picture.count(), 1u);
}

// A frame that ends past the file, or whose picture's length words lie past
// the frame, keeps the previous picture; the last byte inside is read. Frame
// 1 holds a 4-byte packet (8 bytes) and then the picture's words.
TEST_F(FilmFrames, FramesAndPictureWordsPastTheirEnd) {
    struct Case {
        const char* what;
        std::vector<uint32_t> frame;
        uint32_t frame_bytes, file_size, flags, header_flags;
        bool shown;
    };
    const uint32_t kAlpha = 0x100000, kNoLumaLength = 0x8000;
    const Case cases[] = {
        {"frame ending at the file's end", {4, 0, 0x900D}, 12, 12 - 8, 0, 0, true},
        {"frame ending a byte past the file", {4, 0, 0x900D}, 12, 12 - 9, 0, 0, false},
        {"luma length word inside", {4, 0, 0x900D}, 12, 16384 - 8, 0, 0, true},
        {"luma length word past the frame", {4, 0, 0x900D}, 10, 16384 - 8, 0, 0, false},
        {"no luma length word to read", {4, 0, 0x900D}, 10, 16384 - 8, kNoLumaLength, 0, true},
        {"alpha length leading to a luma word inside", {4, 0, 4, 0x900D}, 16, 16384 - 8, 0, kAlpha, true},
        {"alpha length leading past the frame", {4, 0, 5, 0x900D}, 16, 16384 - 8, 0, kAlpha, false},
        {"alpha length word past the frame", {4, 0}, 10, 16384 - 8, 0, kAlpha, false},
        {"alpha without a luma length word", {4, 0, 8, 0}, 16, 16384 - 8, kNoLumaLength, kAlpha, true},
        {"the alpha bit of the opening flags alone", {4, 0, 5, 0x900D}, 16, 16384 - 8, kAlpha, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fk->picture.calls.clear();
        frames({c.frame, {0}});
        wr32(rd32(f + film_obj::kFrameIndex) + 4, c.frame_bytes);
        tracks(1, 1);
        wr32(f + film_obj::kFileSize, c.file_size);
        wr32(f + film_obj::kFlags, c.flags);
        wr32(f + film_obj::kHeaderFlags, c.header_flags);
        wr32(f + film_obj::kLastDecoded, 0);
        wr32(f + film_obj::kBufferIndex, 0);
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        EXPECT_EQ(decode(), 0u);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fk->picture.count(), c.shown ? 1u : 0u);
        EXPECT_EQ(rd32(f + film_obj::kBufferIndex), c.shown ? 1u : 0u);
        EXPECT_EQ(rd32(f + film_obj::kLastDecoded), 1u);
        if (!c.shown) {
            EXPECT_TRUE(log.find("[FILM] frame 1 ends at byte 12, past the file's end") != std::string::npos ||
                        log.find("[FILM] frame 1: the picture's length words run past the frame") != std::string::npos)
                << log;
        }
    }
}

// The first decode after open writes the history entry one frame before.
TEST_F(FilmFrames, FirstDecodeHistory) {
    frames({{0x900D, 0}, {0}});
    tracks(0, 0);
    clock = 10000;
    decode();
    const uint32_t starts = rd32(f + film_obj::kHistory);
    EXPECT_EQ(rd32(starts), 10000u);
    EXPECT_EQ(rd32(starts + 4), 10000u - 33);
    EXPECT_EQ(rd32(f + film_obj::kClockOrigin), 10000u);
    EXPECT_EQ(rd32(f + film_obj::kClockStart), 10002u);
    EXPECT_EQ(rd32(f + film_obj::kClockStartFrames), 0u);
    // The second decode moves the arrays one entry on.
    wr32(f + film_obj::kCurrentFrame, 2);
    decode();
    EXPECT_EQ(rd32(starts + 4), 10000u);
}

TEST_F(FilmFrames, HaltAnswersOneForEver) {
    frames({{0x900D, 0}, {0}});
    tracks(0, 0);
    wr32(f + 0x12C, 1);
    EXPECT_EQ(decode(), 1u);
    wr32(f + 0x12C, 0);
    EXPECT_EQ(decode(), 1u);
    EXPECT_EQ(rd32(f + film_obj::kBusy), 1u);
    EXPECT_EQ(rd32(f + film_obj::kLastDecoded), 0u);
    EXPECT_EQ(fk->picture.count(), 0u);
}

TEST_F(FilmFrames, SkippedFrameKeepsTheBlockMap) {
    frames({{0x900D, 0}, {0}});
    tracks(0, 0);
    const uint32_t map = rd32(f + film_obj::kBlockMap);
    for (uint32_t k = 0; k < 13; k++) wr8(map + k, 1);
    wr32(f + film_obj::kFrameSkipped, 1);
    decode();
    EXPECT_EQ(rd8(map), 1u);
    wr32(f + film_obj::kFrameSkipped, 0);
    wr32(f + film_obj::kCurrentFrame, 2);
    decode();
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(rd8(map + k), 0u) << k;  // 3 rows of 4 blocks
    EXPECT_EQ(rd8(map + 12), 1u);
}

// Read-ahead from the decode: at 74 % and below, when the lock is free;
// held: Sleep(0) unless the film has no read service.
TEST_F(FilmFrames, ReadAheadFromTheDecode) {
    struct Case {
        uint32_t filled, flags, lock;
        size_t services, sleeps;
    };
    const Case cases[] = {
        {73, 0, 1, 1, 0}, {74, 0, 1, 0, 0}, {73, 0, 0, 0, 1}, {73, 0x8000000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filled);
        frames({{0x900D, 0}, {0}});
        tracks(0, 0);
        wr32(f + film_obj::kMemoryFrames, 0);
        wr32(f + film_obj::kLastDecoded, 0);
        wr32(f + film_obj::kFlags, c.flags);
        wr32(f + 0x154, 99);
        wr32(f + 0x158, c.filled);  // fill = filled + 1
        fk->try_lock.returns_eax(c.lock);
        const size_t services = fk->reader_service.count(), sleeps = fk->sleep.count();
        decode();
        EXPECT_EQ(fk->reader_service.count() - services, c.services);
        EXPECT_EQ(fk->sleep.count() - sleeps, c.sleeps);
        if (c.services) { EXPECT_EQ(fk->reader_service.calls.back().arg(0), f + 0x110); }
    }
}

TEST_F(FilmFrames, AdvanceWrapsAfterTheLastFrame) {
    frames({{0x900D, 0}, {0x900D, 0}, {0x900D, 0}});
    tracks(0, 0);
    for (const auto& [from, to] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 3}, {3, 1}}) {
        wr32(f + film_obj::kCurrentFrame, from);
        advance();
        EXPECT_EQ(rd32(f + film_obj::kCurrentFrame), to);
        EXPECT_EQ(rd32(f + film_obj::kPreviousFrame), from);
        EXPECT_EQ(rd32(f + film_obj::kBusy), 0u);
    }
    EXPECT_EQ(rd32(f + film_obj::kFrameData), image);
}

// Underruns at frame 1 and past the frame mark are ignored; in range the
// recovery stops, refills to 90 % or a 0 service, and starts again.
TEST_F(FilmFrames, UnderrunRecovery) {
    frames({{0x900D, 0}, {0x900D, 0}, {0x900D, 0}});
    tracks(1, 1);
    wr32(f + film_obj::kMemoryFrames, 0);
    wr32(f + 0x154, 99);
    wr32(f + 0x210, 0x2EAD);
    wr32(f + 0x350, 0x5157);
    FakeFn two(0x00143110, 0);
    struct Case {
        uint32_t frame, mark;
        bool recovers;
    };
    for (const Case& c : {Case{1, 100, false}, Case{50, 49, false}, Case{2, 2, true}}) {
        SCOPED_TRACE(c.frame);
        wr32(f + film_obj::kCurrentFrame, c.frame);
        wr32(track(0) + track::kFrameMark, c.mark);
        wr32(track(0) + track::kUnderrun, 1);
        wr32(f + 0x158, 60);
        order.clear();
        two.body([&](const FakeCall& k) {
            order.push_back("both");
            EXPECT_EQ(k.esi, 0x5157u);
            EXPECT_EQ(k.edi, 0x2EADu);
        });
        fk->start_stop.body([&](const FakeCall& k) { order.push_back(k.arg(0) ? "start" : "stop"); });
        fk->reader_service.body([&](const FakeCall&) {
            order.push_back("service");
            wr32(f + 0x158, rd32(f + 0x158) + 10);
            g_eax = 1;
        });
        fk->release.body([&](const FakeCall& k) { order.push_back(k.arg(0) == 0x5157 ? "release sound" : "release read"); });
        wr32(f + film_obj::kClockStart, 9);
        advance();
        EXPECT_EQ(rd32(track(0) + track::kUnderrun), 0u);
        if (c.recovers) {
            // 61 %, 71 %, 81 %: serviced; 91 %: done.
            EXPECT_EQ(order, (std::vector<std::string>{"both", "stop", "service", "service", "service", "start",
                                                       "release sound", "release read"}));
            EXPECT_EQ(rd32(f + film_obj::kRebufferCount), 1u);
            EXPECT_EQ(rd32(f + film_obj::kClockStart), 0u);
        } else {
            EXPECT_TRUE(order.empty());
        }
    }
    // A service answering 0 ends the refill early.
    wr32(f + film_obj::kCurrentFrame, 2);
    wr32(track(0) + track::kUnderrun, 1);
    wr32(f + 0x158, 0);
    fk->reader_service.body([&](const FakeCall&) { g_eax = 0; });
    const size_t services = fk->reader_service.count();
    advance();
    EXPECT_EQ(fk->reader_service.count() - services, 1u);
}

// A reader that works without filling ends the refill after 1024 services.
TEST_F(FilmFrames, UnderrunRefillIsBounded) {
    frames({{0x900D, 0}, {0x900D, 0}});
    tracks(1, 1);
    wr32(f + film_obj::kMemoryFrames, 0);
    wr32(f + 0x154, 99);
    wr32(f + film_obj::kCurrentFrame, 2);
    wr32(track(0) + track::kFrameMark, 5);
    wr32(track(0) + track::kUnderrun, 1);
    FakeFn two(0x00143110, 0);
    fk->reader_service.returns_eax(1);
    vavodo_log_once_reset_for_tests();
    testing::internal::CaptureStderr();
    advance();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[FILM] underrun refill ended after 1024 reader services"),
              std::string::npos);
    EXPECT_EQ(fk->reader_service.count(), 1024u);
}

// Positioning at frame 1 sets the loop mark, and more than 300000 ms after
// it asks for a resync; streaming frames are read through the reader.
TEST_F(FilmFrames, PositionAndLoopMark) {
    frames({{0x900D, 0, 0}, {0x900D}});
    tracks(0, 0);
    auto position = [&](uint32_t n) {
        g_esi = f;
        GuestCall(0x0013E720).eax(n).pops(0).result(Result::None).run();
    };
    clock = 1000;
    position(0);
    EXPECT_EQ(rd32(f + film_obj::kLoopMarkTime), 1000u);
    EXPECT_EQ(rd32(f + film_obj::kCurrentFrame), 1u);
    for (const auto& [later, resync] : std::vector<std::pair<uint32_t, uint32_t>>{{300000, 0}, {300001, 1}}) {
        wr32(f + film_obj::kLoopMarkTime, 1000);
        wr32(f + film_obj::kResyncRequest, 0);
        clock = 1000 + later;
        position(1);
        EXPECT_EQ(rd32(f + film_obj::kResyncRequest), resync) << later;
        EXPECT_EQ(rd32(f + film_obj::kLoopMarkTime), resync ? 1000 + later : 1000u);
    }
    wr32(f + film_obj::kMemoryFrames, 0);
    wr32(f + film_obj::kFrameData, 0x0C000);
    position(2);
    ASSERT_EQ(fk->read_frame.count(), 1u);
    EXPECT_EQ(fk->read_frame.calls[0].args, (std::vector<uint32_t>{f + 0x110, 1, 12, 0x0C000, 4}));
    EXPECT_EQ(rd32(f + film_obj::kCurrentFrame), 2u);
}

// The clock starts only when it was reset.
TEST_F(FilmFrames, ClockStart) {
    wr32(f + film_obj::kFramesDecoded, 7);
    clock = 4321;
    for (const uint32_t before : {0u, 99u}) {
        wr32(f + film_obj::kClockStart, before);
        wr32(f + film_obj::kClockStartFrames, 55);
        g_esi = f;
        GuestCall(0x0013E6F0).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(f + film_obj::kClockStart), before ? before : 4321u);
        EXPECT_EQ(rd32(f + film_obj::kClockStartFrames), before ? 55u : 6u);
    }
}

// The sound block and the picture run on their own: the decode's tests fake them.
class FilmBlocks : public FilmTest {};

// The sound block: the first block only keeps its tail; the next one fades
// over n = 8 samples.
TEST_F(FilmBlocks, SoundBlockCrossFade) {
    FakeFn decoder(0x00147530, 0);
    decoder.args(10);
    const uint32_t d = heap(64), output = heap(64), tail = heap(16);
    wr32(d + audio_decoder::kBlockBytes, 32);
    wr32(d + audio_decoder::kOverlapBytes, 16);
    wr32(d + audio_decoder::kOutput, output);
    wr32(d + audio_decoder::kTail, tail);
    wr32(d + audio_decoder::kFirstBlock, 1);
    for (uint32_t k = 0; k < 0x34; k += 4)
        if (k != 0x08 && k != 0x0C && k != 0x14 && k != 0x18 && k != 0x2C) wr32(d + k, 0x100 + k);
    std::vector<int16_t> block;
    decoder.body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 16; i++) wr16(c.arg(6) + 2 * i, static_cast<uint16_t>(block[i]));
        g_eax = 21;
    });
    const uint32_t outs = heap(12);
    auto run = [&](const std::vector<int16_t>& b) {
        block = b;
        g_ebx = d;
        GuestCall(0x00147AD0).args({outs, outs + 4, 0x7000, outs + 8}).pops(16).result(Result::None).run();
    };
    run({0, 0, 0, 0, 0, 0, 0, 0, 800, -800, 1600, -1600, 80, -8, 8, 16});
    ASSERT_EQ(decoder.count(), 1u);
    EXPECT_EQ(decoder.calls[0].args, (std::vector<uint32_t>{0x100, 0x104, 0x110, 0x130, 0x124, 0x128, output,
                                                            0x7000, 0x11C, 0x120}));
    EXPECT_EQ(decoder.calls[0].eax, 0x100u);
    EXPECT_EQ(decoder.calls[0].ecx, 0x110u);
    EXPECT_EQ(decoder.calls[0].edx, 0x104u);
    EXPECT_EQ(rd32(d + audio_decoder::kFirstBlock), 0u);
    EXPECT_EQ(rd32(outs), output);
    EXPECT_EQ(rd32(outs + 4), 16u);
    EXPECT_EQ(rd32(outs + 8), 0x7000u + 21);
    EXPECT_EQ(static_cast<int16_t>(rd16(tail)), 800);
    run({8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0});
    // (tail * (8 - i) + 8 * i) / 8, the sum divided as unsigned 32-bit.
    const uint16_t want[8] = {800,
                              static_cast<uint16_t>((0xFFFFFCE0u * 7 + 8) / 8),  // -800 * 7 + 8
                              1600 * 6 / 8 + 2,
                              static_cast<uint16_t>((static_cast<uint32_t>(-1600 * 5) + 24) / 8),
                              (80 * 4 + 32) / 8,
                              static_cast<uint16_t>((static_cast<uint32_t>(-8 * 3) + 40) / 8),
                              (8 * 2 + 48) / 8,
                              (16 * 1 + 56) / 8};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd16(output + 2 * i), want[i]) << i;
    // Null out pointers are skipped.
    g_ebx = d;
    GuestCall(0x00147AD0).args({0, 0, 0x7000, 0}).pops(16).result(Result::None).run();
}

// The picture's plane calls: sizes, strides, scales, data pointers and the
// registers of each, for alpha, 0x8000 and 0x20000.
TEST_F(FilmBlocks, PicturePlanes) {
    FakeFn plane(0x00145050, 0);
    plane.args(10);
    uint32_t returned = 0x60000;
    plane.body([&](const FakeCall&) { g_eax = returned++; });
    const uint32_t data = heap(64);
    wr32(data, 20);       // alpha length
    wr32(data + 20, 12);  // luma length
    struct Case {
        uint32_t flags, header_flags;
        std::vector<uint32_t> sources;
    };
    const Case cases[] = {
        {0x100000, 0x100000, {data + 4, data + 24, data + 32, 0x60002}},
        {0, 0x100000, {data + 24, data + 32, 0x60001}},
        {0x8000, 0, {data, 0x60000, 0x60001}},
        {0x20000, 0, {data + 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        plane.calls.clear();
        returned = 0x60000;
        g_eax = 64;  // luma stride
        g_ecx = 45;  // file height
        g_edx = 61;  // file width
        GuestCall(0x00146FF0)
            .eax(64)
            .ecx(45)
            .edx(61)
            .args({0xA000, 0xB000, 0xC000, 0xD000, 0xE000, 48, data, 1, 0x310, c.flags, c.header_flags})
            .pops(44)
            .result(Result::None)
            .run();
        ASSERT_EQ(plane.count(), c.sources.size());
        for (size_t k = 0; k < c.sources.size(); k++) EXPECT_EQ(plane.calls[k].ecx, c.sources[k]) << k;
        size_t at = 0;
        if (c.flags & 0x100000) {
            EXPECT_EQ(plane.calls[0].args, (std::vector<uint32_t>{0xC000, 0xD000, 64, 48, 64, 1, 0xE000, 1, 0x310, c.flags}));
            EXPECT_EQ(plane.calls[0].eax, 0xD000u);
            EXPECT_EQ(plane.calls[0].edx, 0xC000u);
            at = 1;
        }
        EXPECT_EQ(plane.calls[at].args, (std::vector<uint32_t>{0xA000, 0xB000, 64, 48, 64, 1, 0xE000, 1, 0x310, c.flags}));
        EXPECT_EQ(plane.calls[at].ebx, 64u);
        EXPECT_EQ(plane.calls[at].esi, 61u);
        EXPECT_EQ(plane.calls[at].edi, 45u);
        if ((c.flags & 0x20000) == 0) {
            // HW = (31 + 7) & ~7 = 32, HH = (23 + 7) & ~7 = 24.
            EXPECT_EQ(plane.calls[at + 1].args,
                      (std::vector<uint32_t>{0xA000 + 3072, 0xB000 + 3072, 32, 24, 32, 1, 0xE000, 2, 0x310, c.flags}));
            EXPECT_EQ(plane.calls[at + 2].args,
                      (std::vector<uint32_t>{0xA000 + 3072 + 768, 0xB000 + 3072 + 768, 32, 24, 32, 1, 0xE000, 2, 0x310,
                                             c.flags}));
            EXPECT_EQ(plane.calls[at + 1].esi, 32u);
            EXPECT_EQ(plane.calls[at + 1].edi, 24u);
            EXPECT_EQ(plane.calls[at + 2].edx, 0xA000u + 3072 + 768);
        }
    }
}

}  // namespace
