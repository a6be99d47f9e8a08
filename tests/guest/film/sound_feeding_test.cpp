// Feeding the track rings to the back end, the silence fill and the start
// and stop of a film's sound tracks, on planted tracks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "film_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

class SoundFeeding : public FilmTest {
protected:
    static constexpr uint32_t kRing = 256;
    struct Fakes {
        FakeFn wait_one{0x000F8F05, 8}, release{0x000F8DCF, 4};
        FakeFn ready{0, 4}, lock{0, 12}, unlock{0, 8}, set_playing{0, 8};
    };
    std::unique_ptr<Fakes> fk;
    uint32_t f = 0, dest = 0;
    uint32_t grant = 100, ready_times = 1;
    std::vector<uint32_t> playing_answers;

    void SetUp() override {
        FilmTest::SetUp();
        fk = std::make_unique<Fakes>();
        fk->wait_one.returns_eax(0);
        fk->release.returns_eax(1);
        f = heap(film_obj::kBytes);
        dest = heap(1024);
        fk->ready.body([this](const FakeCall&) {
            g_eax = ready_times ? 1 : 0;
            if (ready_times) ready_times--;
        });
        fk->lock.body([this](const FakeCall& c) {
            wr32(c.arg(1), dest);
            wr32(c.arg(2), grant);
            g_eax = grant ? 1 : 0;
        });
        fk->set_playing.body([this](const FakeCall&) {
            g_eax = playing_answers.empty() ? 0 : playing_answers.front();
            if (!playing_answers.empty()) playing_answers.erase(playing_answers.begin());
        });
    }
    // n tracks with rings of 256 bytes holding the ramp 0, 1, 2, ...
    void tracks(uint32_t n) {
        const uint32_t records = heap(track::kBytes * n);
        wr32(f + film_obj::kTracks, records);
        wr32(f + film_obj::kOpenTracks, n);
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t t = records + track::kBytes * k, ring = heap(kRing);
            for (uint32_t b = 0; b < kRing; b++) wr8(ring + b, static_cast<uint8_t>(b));
            FakeVtable(t)
                .slot(0x00, fk->ready)
                .slot(0x04, fk->lock)
                .slot(0x08, fk->unlock)
                .slot(0x18, fk->set_playing);
            wr32(t + track::kRingSize, kRing);
            wr32(t + track::kRingStart, ring);
            wr32(t + track::kRingEnd, ring + kRing);
            wr32(t + track::kReadPos, ring);
            wr32(t + track::kWritePos, ring);
            wr32(t + track::kBlockMask, 0xFFFFFFFFu);
        }
    }
    uint32_t track(uint32_t k) const { return rd32(f + film_obj::kTracks) + track::kBytes * k; }
    void feed() { GuestCall(0x0013E450).args({f}).pops(4).result(Result::None).run(); }
};

// The reserve stays in the ring until the film passes the frame mark.
TEST_F(SoundFeeding, ReserveHeldUntilTheFrameMark) {
    tracks(1);
    const uint32_t t = track(0);
    wr32(t + track::kQueued, 64);
    wr32(t + track::kReserveBytes, 64);
    wr32(t + track::kFrameMark, 10);
    for (const uint32_t frame : {9u, 10u}) {
        wr32(f + film_obj::kCurrentFrame, frame);
        ready_times = 1;
        feed();
        EXPECT_EQ(fk->lock.count(), 0u) << frame;
    }
    wr32(f + film_obj::kCurrentFrame, 11);
    ready_times = 1;
    feed();
    ASSERT_EQ(fk->unlock.count(), 1u);
    EXPECT_EQ(fk->unlock.calls[0].arg(1), 64u);
    EXPECT_EQ(rd32(t + track::kQueued), 0u);
    EXPECT_EQ(rd8(dest + 63), 63u);
    // 65 queued: one byte above the reserve moves before the mark.
    wr32(f + film_obj::kCurrentFrame, 10);
    wr32(t + track::kQueued, 65);
    ready_times = 1;
    feed();
    EXPECT_EQ(fk->unlock.count(), 2u);
}

// Eight-bit output: a grant of 100 takes 200 ring bytes (fewer if fewer are
// queued), each sample's high byte biased by 0x80.
TEST_F(SoundFeeding, EightBitOutput) {
    tracks(1);
    const uint32_t t = track(0);
    wr32(t + track::kEightBitOutput, 1);
    wr32(f + film_obj::kCurrentFrame, 20);  // past the mark (0)
    struct Case {
        uint32_t queued, moved, unlocked;
    };
    for (const Case& c : {Case{240, 200, 100}, Case{150, 150, 75}}) {
        wr32(t + track::kReadPos, rd32(t + track::kRingStart));
        wr32(t + track::kQueued, c.queued);
        ready_times = 1;
        fk->unlock.calls.clear();
        feed();
        ASSERT_EQ(fk->unlock.count(), 1u);
        EXPECT_EQ(fk->unlock.calls[0].arg(1), c.unlocked);
        EXPECT_EQ(rd32(t + track::kQueued), c.queued - c.moved);
        EXPECT_EQ(rd32(t + track::kReadPos), rd32(t + track::kRingStart) + c.moved);
        for (uint32_t i = 0; i < c.unlocked; i++)  // ring byte 2i + 1, biased
            ASSERT_EQ(rd8(dest + i), static_cast<uint8_t>(2 * i + 1 + 0x80)) << i;
    }
}

// Before the frame mark a transfer is cut to the block mask (shifted for
// eight-bit output); past it the whole grant goes.
TEST_F(SoundFeeding, BlockMaskBeforeTheMark) {
    tracks(1);
    const uint32_t t = track(0);
    wr32(t + track::kQueued, 200);
    wr32(t + track::kBlockMask, 0xFFFFFFF0u);
    wr32(t + track::kFrameMark, 5);
    wr32(f + film_obj::kCurrentFrame, 5);
    grant = 100;
    feed();
    EXPECT_EQ(fk->unlock.calls[0].arg(1), 96u);
    wr32(t + track::kEightBitOutput, 1);
    wr32(t + track::kQueued, 200);
    grant = 50;
    ready_times = 1;
    feed();  // k 100 & 0xFFFFFFE0 = 96 ring bytes, 48 written
    EXPECT_EQ(fk->unlock.calls[1].arg(1), 48u);
}

// A grant smaller than one block moves nothing and ends the track's turn
// (the back end stays ready: asking again would never end).
TEST_F(SoundFeeding, GrantBelowOneBlockEndsTheTurn) {
    tracks(1);
    const uint32_t t = track(0);
    wr32(t + track::kQueued, 200);
    wr32(t + track::kBlockMask, 0xFFFFFFC0u);
    wr32(t + track::kFrameMark, 5);
    wr32(f + film_obj::kCurrentFrame, 5);
    grant = 63;
    ready_times = 1000;
    feed();
    EXPECT_EQ(fk->lock.count(), 1u);
    ASSERT_EQ(fk->unlock.count(), 1u);
    EXPECT_EQ(fk->unlock.calls[0].arg(1), 0u);
    EXPECT_EQ(rd32(t + track::kQueued), 200u);
    grant = 64;  // one block: moves, and the loop goes on
    ready_times = 1;
    feed();
    EXPECT_EQ(fk->unlock.calls[1].arg(1), 64u);
}

// A transfer across ring_end comes in two pieces; one ending exactly at
// ring_end leaves the read position there.
TEST_F(SoundFeeding, WrapAtTheRingEnd) {
    tracks(1);
    const uint32_t t = track(0), start = rd32(t + track::kRingStart);
    wr32(f + film_obj::kCurrentFrame, 1);
    wr32(t + track::kFrameMark, 0);
    grant = 10;
    wr32(t + track::kReadPos, start + kRing - 6);
    wr32(t + track::kQueued, 10);
    feed();
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rd8(dest + k), kRing - 6 + k);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd8(dest + 6 + k), k);
    EXPECT_EQ(rd32(t + track::kReadPos), start + 4);
    wr32(t + track::kReadPos, start + kRing - 10);
    wr32(t + track::kQueued, 10);
    ready_times = 1;
    feed();
    EXPECT_EQ(rd32(t + track::kReadPos), start + kRing);
}

// The sound lock busy, or the last track without a ready slot: nothing.
TEST_F(SoundFeeding, NothingWithoutTheLockOrABackEnd) {
    tracks(2);
    wr32(track(0) + track::kQueued, 100);
    wr32(f + film_obj::kSoundClient + 4, 0x5157);
    fk->wait_one.returns_eax(0x102);
    feed();
    ASSERT_EQ(fk->wait_one.count(), 1u);
    EXPECT_EQ(fk->wait_one.calls[0].args, (std::vector<uint32_t>{0x5157, 0}));
    EXPECT_EQ(fk->ready.count(), 0u);
    EXPECT_EQ(fk->release.count(), 0u);
    fk->wait_one.returns_eax(0);
    feed();
    EXPECT_EQ(fk->release.count(), 1u);
    EXPECT_GT(fk->ready.count(), 0u);
    const size_t asked = fk->ready.count();
    wr32(track(1) + track::kReady, 0);
    feed();
    EXPECT_EQ(fk->ready.count(), asked);
}

// Silence before the queued sound, wrapping below ring_start.
TEST_F(SoundFeeding, SilenceFill) {
    tracks(1);
    const uint32_t t = track(0), start = rd32(t + track::kRingStart);
    struct Case {
        uint32_t read, queued, prefill, read_after;
        std::vector<std::pair<uint32_t, uint32_t>> zeroed;  // [from, to) ring offsets
    };
    const Case cases[] = {
        {10, 0, 40, 226, {{0, 10}, {226, 256}}},
        {100, 8, 48, 60, {{60, 100}}},
        {40, 0, 40, 0, {{0, 40}}},  // exactly to ring_start: no wrap
        {100, 48, 48, 100, {}},
        {100, 60, 48, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        for (uint32_t b = 0; b < kRing; b++) wr8(start + b, 0xEE);
        wr32(t + track::kReadPos, start + c.read);
        wr32(t + track::kQueued, c.queued);
        wr32(t + track::kPrefillBytes, c.prefill);
        g_esi = t;
        GuestCall(0x0013E3C0).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(t + track::kReadPos), start + c.read_after);
        EXPECT_EQ(rd32(t + track::kQueued), c.queued < c.prefill ? c.prefill : c.queued);
        for (uint32_t b = 0; b < kRing; b++) {
            bool zero = false;
            for (const auto& [from, to] : c.zeroed) zero = zero || (b >= from && b < to);
            ASSERT_EQ(rd8(start + b), zero ? 0u : 0xEEu) << b;
        }
    }
}

class SoundStartStop : public SoundFeeding {
protected:
    uint32_t start_stop(uint32_t film, uint32_t on) {
        g_edi = film;
        return GuestCall(0x00140D20).args({on}).pops(4).result(Result::Eax).run().eax;
    }
};

// A stop the back end answers 0: the first track flushes its ring and
// refills it with silence, a later one keeps its ring.
TEST_F(SoundStartStop, FirstFailingTrackFlushes) {
    tracks(2);
    for (uint32_t k = 0; k < 2; k++) {
        wr32(track(k) + track::kQueued, 80);
        wr32(track(k) + track::kReadPos, rd32(track(k) + track::kRingStart) + 100);
        wr32(track(k) + track::kWritePos, rd32(track(k) + track::kRingStart) + 180);
        wr32(track(k) + track::kPrefillBytes, 32);
    }
    wr32(f + film_obj::kSoundOn, 1);
    wr32(f + film_obj::kCurrentFrame, 3);
    wr32(f + film_obj::kLastDecoded, 3);
    wr32(f + film_obj::kSoundClient + 4, 0x5157);
    EXPECT_EQ(start_stop(f, 0), 0u);
    const uint32_t first = track(0), ring = rd32(first + track::kRingStart);
    EXPECT_EQ(rd32(first + track::kWritePos), ring);
    EXPECT_EQ(rd32(first + track::kReadPos), ring + kRing - 32);
    EXPECT_EQ(rd32(first + track::kQueued), 32u);
    EXPECT_EQ(rd32(track(1) + track::kQueued), 80u);
    EXPECT_EQ(rd32(f + film_obj::kSoundOn), 0u);
    ASSERT_EQ(fk->set_playing.count(), 2u);
    EXPECT_EQ(fk->set_playing.calls[0].arg(1), 0u);
    ASSERT_EQ(fk->wait_one.count(), 1u);
    EXPECT_EQ(fk->wait_one.calls[0].args, (std::vector<uint32_t>{0x5157, 0xFFFFFFFFu}));
    EXPECT_EQ(fk->release.count(), 1u);
}

// Frame 1 positioned but not decoded gets no silence.
TEST_F(SoundStartStop, FrameOneNotDecodedGetsNoSilence) {
    tracks(1);
    wr32(track(0) + track::kQueued, 80);
    wr32(track(0) + track::kPrefillBytes, 32);
    wr32(f + film_obj::kSoundOn, 1);
    wr32(f + film_obj::kCurrentFrame, 1);
    wr32(f + film_obj::kLastDecoded, 0);
    start_stop(f, 0);
    EXPECT_EQ(rd32(track(0) + track::kQueued), 0u);
    EXPECT_EQ(rd32(track(0) + track::kReadPos), rd32(track(0) + track::kRingStart));
}

// A start that plays restarts the film clock once; tracks without the slot
// are skipped; no film or no tracks answer 0.
TEST_F(SoundStartStop, StartRestartsTheClock) {
    tracks(2);
    wr32(track(0) + track::kSetPlaying, 0);
    wr32(f + film_obj::kClockStart, 5);
    wr32(f + film_obj::kClockAdjust, 6);
    playing_answers = {3};
    EXPECT_EQ(start_stop(f, 7), 1u);
    ASSERT_EQ(fk->set_playing.count(), 1u);
    EXPECT_EQ(fk->set_playing.calls[0].arg(0), track(1));
    EXPECT_EQ(fk->set_playing.calls[0].arg(1), 1u);
    EXPECT_EQ(rd32(f + film_obj::kSoundOn), 1u);
    EXPECT_EQ(rd32(f + film_obj::kClockStart), 0u);
    EXPECT_EQ(rd32(f + film_obj::kClockAdjust), 0u);
    wr32(f + film_obj::kClockStart, 5);
    playing_answers = {1};
    EXPECT_EQ(start_stop(f, 1), 1u);
    EXPECT_EQ(rd32(f + film_obj::kClockStart), 5u);  // already on
    EXPECT_EQ(fk->wait_one.count(), 0u);            // no sound mutex: no lock taken
    EXPECT_EQ(start_stop(0, 1), 0u);
    wr32(f + film_obj::kOpenTracks, 0);
    EXPECT_EQ(start_stop(f, 1), 0u);
}

}  // namespace
