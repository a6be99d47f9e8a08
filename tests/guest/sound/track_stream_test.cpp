// Streamed tracks: the opening (playlist stream, wave entries with and
// without loop passes), the start check, the free-packet pick and the packet
// cycle with a faked decoder, wave source and stream.
#include <gtest/gtest.h>

#include <memory>

#include "guest/sound/track_stream.h"
#include "runtime_test.h"

using namespace vavodo_test;
namespace sc = audio_runtime::stream_context;

namespace VAVODO_TEST_FILE {
using namespace audio_runtime;
using namespace track_stream;

class TrackStream : public RuntimeTest {
protected:
    static constexpr uint32_t kPacket = 0x1000;

    struct Fakes {
        FakeFn entry{0x0013740F, 8}, packet_size{0x0013752B, 8}, prefetch{0x001372AF, 4}, read{0x001372E4, 16},
            pcm{0x00128CF3, 16}, make_context{0x00135299, 12}, create{0x0014FF1E, 8}, notify{0x00138F14, 8},
            work{0x0012A146, 0};
        // Decoder slots and stream slots.
        FakeFn pump{0x00160000, 4}, status{0x00160010, 8}, decode{0x00160020, 12}, restart{0x00160030, 4},
            position{0x00160040, 16}, length{0x00160050, 8}, submit{0x00160060, 12}, end{0x00160070, 4};
    };

    void SetUp() override {
        RuntimeTest::SetUp();
        f_ = std::make_unique<Fakes>();
        sound = heap(64);
        t = heap(88);
        source = heap(64);
        entry = heap(24);
        wr32(t + track::kSource, source);
        wr16(t + track::kPreloadAfter, 0xFFFF);
        wr32(source + wave_source::kFile, 0x0B0B);
        wr32(source + wave_source::kBaseOffset, 0x100);
        const uint32_t head = heap(64), block = heap(64);
        wr32(source + wave_source::kHeader, head);
        wr32(head + header::kDataOffset, 0x800);
        wr32(source + wave_source::kFormat, block);
        wr32(block + format_block::kBlockSize, 36);
        f().entry.returns_eax(entry);
        f().read.returns_eax(0);
        f().restart.body([this](const FakeCall&) {
            consumed = 0;
            restart_at_decode.push_back(f().decode.calls.size());
        });
        f().packet_size.body([](const FakeCall& c) { g_eax = c.arg(1) ? 0x300 : kPacket; });
        f().make_context.body([this](const FakeCall& c) {
            context = heap(sc::kBytes);
            wr32(context + sc::kBuffer, heap(2 * c.arg(1)));
            wr32(context + sc::kPacketBytes, c.arg(1));
            wr32(c.arg(2), context);
            g_eax = 0;
        });
        decoder = heap(16);
        const uint32_t dvt = heap(64);
        wr32(decoder, dvt);
        FakeVtable(dvt)
            .slot(decoder_slot::kPump, f().pump)
            .slot(decoder_slot::kStatus, f().status)
            .slot(decoder_slot::kDecodeRequest, f().decode)
            .slot(decoder_slot::kRestart, f().restart)
            .slot(decoder_slot::kPosition, f().position)
            .slot(decoder_slot::kLength, f().length);
        f().create.body([this](const FakeCall& c) {
            wr32(c.arg(1), decoder);
            g_eax = 0;
        });
        f().status.body([this](const FakeCall& c) { wr32(c.arg(1), decoder_status); });
        f().length.body([this](const FakeCall& c) { wr32(c.arg(1), compressed_length); });
        f().position.body([this](const FakeCall& c) { wr32(c.arg(3), consumed); });
        // The decoder fills the packet with the scripted count (whole by default).
        f().decode.body([this](const FakeCall& c) {
            const uint32_t pkt = c.arg(2);
            const uint32_t n = short_fill ? short_fill : rd32(pkt + packet::kMaxBytes);
            wr32(rd32(pkt + packet::kCompletedSize), n);
            wr32(rd32(pkt + packet::kStatus), 0);
            consumed += 0x100;
            g_eax = 0;
        });
        const uint32_t voice = heap(64), stream = heap(16), svt = heap(64);
        wr32(t + track::kVoice, voice);
        wr32(voice + kVoiceStream, stream);
        wr32(stream, svt);
        FakeVtable(svt).slot(stream_slot::kSubmit, f().submit).slot(stream_slot::kEnd, f().end);
        // The stream takes a packet: pending until the test plays it.
        f().submit.body([this](const FakeCall& c) {
            submitted_sizes.push_back(rd32(c.arg(1) + packet::kMaxBytes));
            const uint32_t status = rd32(c.arg(1) + packet::kStatus);
            if (status) wr32(status, sc::kReadPendingStatus);
            g_eax = 0;
        });
    }
    void TearDown() override {
        f_.reset();
        RuntimeTest::TearDown();
    }
    Fakes& f() { return *f_; }

    void wave(uint32_t format, uint32_t offset, uint32_t length, uint32_t loop_start, uint32_t loop_length) {
        wr32(entry + wave_entry::kFormat, format);
        wr32(entry + wave_entry::kDataOffset, offset);
        wr32(entry + wave_entry::kDataLength, length);
        wr32(entry + wave_entry::kLoopStart, loop_start);
        wr32(entry + wave_entry::kLoopLength, loop_length);
    }
    uint32_t open() { return GuestCall(0x00139498).ecx(sound).args({t}).pops(4).result(Result::Eax).run().eax; }
    uint32_t service() { return GuestCall(0x00139643).ecx(sound).args({t}).pops(4).result(Result::Eax).run().eax; }
    uint32_t slot(uint32_t i) const { return context + sc::kSlots + sc::kSlotBytes * i; }
    // The stream plays every packet it holds.
    void play_all() {
        for (uint32_t i = 0; i < 2; i++)
            if (rd32(slot(i) + sc::kMarker) != sc::kMarkerNoData) wr32(slot(i), 0);
    }
    uint32_t free_packet() { return GuestCall(0x00138B0F).args({t}).pops(4).result(Result::Al).run().eax & 0xFF; }

    uint32_t sound = 0, t = 0, source = 0, entry = 0, context = 0, decoder = 0;
    uint32_t decoder_status = 2, compressed_length = 0x1000, consumed = 0, short_fill = 0;
    std::vector<size_t> restart_at_decode;
    std::vector<uint32_t> submitted_sizes;  // decode requests made before each restart

private:
    std::unique_ptr<Fakes> f_;
};

TEST_F(TrackStream, AnOpenedTrackIsNotOpenedAgain) {
    wr32(t + track::kContext, 0x1234);
    wr16(t + track::kFlags, 0x40);
    EXPECT_EQ(open(), 0u);
    EXPECT_EQ(rd16(t + track::kFlags), 0x40u);
    EXPECT_EQ(f().entry.calls.size(), 0u);
    EXPECT_EQ(f().make_context.calls.size(), 0u);
}

// The playlist stream: stereo 44.1 kHz 16-bit, the decoder over the
// playlist's file at offset 0 with a 0x20000-byte read-ahead, pumped once.
TEST_F(TrackStream, ThePlaylistStreamAlwaysDecodes) {
    wr8(sound + playing_sound::kPlaylistByte, 1);
    const uint32_t playlist = heap(64);
    wr32(sound + playing_sound::kPlaylist, playlist);
    wr32(playlist + playing_sound::kPlaylistFile, 0x0C0C);
    wr32(t + track::kSource, 0);
    decoder_status = 0;  // not ready yet: no packet primed
    EXPECT_EQ(open(), 0u);
    ASSERT_EQ(f().pcm.calls.size(), 1u);
    EXPECT_EQ(f().pcm.calls[0].arg(0), 2u);
    EXPECT_EQ(f().pcm.calls[0].arg(1), 44100u);
    EXPECT_EQ(f().pcm.calls[0].arg(2), 16u);
    EXPECT_EQ(rd16(t + track::kEntryIndex), 0xFFFFu);
    EXPECT_EQ(f().make_context.calls[0].arg(1), 0x4000u);
    ASSERT_EQ(f().create.calls.size(), 1u);
    const uint32_t params = f().create.calls[0].arg(0);
    (void)params;
    EXPECT_EQ(f().create.calls[0].arg(1), t + track::kDecoder);
    EXPECT_EQ(rd32(t + track::kToFetch), 0xFA0000u);
    EXPECT_EQ(f().pump.calls.size(), 2u);  // once after creation, once by the start check
    EXPECT_EQ(rd16(t + track::kFlags), track::kActive | track::kStartPending);
    EXPECT_EQ(f().decode.calls.size(), 0u);
    EXPECT_EQ(rd32(slot(0) + sc::kMarker), 0xFFFFu);
    EXPECT_EQ(rd32(slot(1) + slot::kSize), 0x4000u);
}

TEST_F(TrackStream, TheDecoderOpenParametersAndTheFirstFills) {
    wave(2, 0x40, 0x9000, 0, 0);
    wr32(t + track::kLoopPasses, 1);
    f().create.body([this](const FakeCall& c) {
        const uint32_t p = c.arg(0);
        EXPECT_EQ(rd32(p + 0), 0u);
        EXPECT_EQ(rd32(p + 4), 0x0B0Bu);
        EXPECT_EQ(rd32(p + 8), 0x100u + 0x800 + 0x40);
        EXPECT_EQ(rd32(p + 12), 8 * kPacket);
        wr32(c.arg(1), decoder);
        g_eax = 0;
    });
    EXPECT_EQ(open(), 0u);
    ASSERT_EQ(f().create.calls.size(), 1u);
    EXPECT_EQ(rd32(t + track::kToFetch), 0x1000u - 0x200);  // length - consumed after two fills
    ASSERT_EQ(f().decode.calls.size(), 2u);
    EXPECT_EQ(f().notify.calls.size(), 1u);
    EXPECT_EQ(f().notify.calls[0].arg(1), 3u);
    EXPECT_EQ(rd16(t + track::kFlags), track::kActive);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t pkt = f().decode.calls[i].arg(2);
        (void)pkt;
        EXPECT_EQ(rd32(slot(i) + sc::kMarker), sc::kMarkerRead);
    }
    // A failing creation is returned with both flags kept and nothing primed.
    wr32(t + track::kContext, 0);
    wr16(t + track::kFlags, 0);
    f().create.body([](const FakeCall& c) {
        wr32(c.arg(1), 0);
        g_eax = 0x80070002;
    });
    EXPECT_EQ(open(), 0x80070002u);
    EXPECT_EQ(rd16(t + track::kFlags), track::kActive | track::kStartPending);
    EXPECT_EQ(f().decode.calls.size(), 2u);
}

// Without loop passes the loop is the whole entry, changed in place.
TEST_F(TrackStream, AnEntryWithoutLoopPassesPlaysWhole) {
    wave(0, 0x40, 0x5000, 0x1000, 0x2000);
    const uint32_t node = heap(32);
    f().prefetch.returns_eax(node);
    EXPECT_EQ(open(), 0u);
    EXPECT_EQ(rd32(entry + wave_entry::kLoopStart), 0u);
    EXPECT_EQ(rd32(entry + wave_entry::kLoopLength), 0x5000u);
    EXPECT_EQ(rd32(t + track::kPrefetch), node);
    EXPECT_EQ(f().create.calls.size(), 0u);
    // Ready at once (preloaded, loop start 0): the head from memory, then both packets read.
    ASSERT_GE(f().submit.calls.size(), 1u);
    ASSERT_EQ(f().read.calls.size(), 2u);
    EXPECT_EQ(f().read.calls[0].arg(3), slot(0) + slot::kOverlapped);
    EXPECT_EQ(rd32(slot(0) + slot::kOverlappedOffset), 0x800u + 0x40 + 0x300);
    EXPECT_EQ(rd32(t + track::kToFetch), 0x5000u - 0x300 - 2 * kPacket);
}

TEST_F(TrackStream, ALoopLengthOfZeroBecomesTheLength) {
    wave(0, 0, 0x3000, 0x400, 0);
    wr32(t + track::kLoopPasses, 2);
    open();
    EXPECT_EQ(rd32(entry + wave_entry::kLoopStart), 0x400u);
    EXPECT_EQ(rd32(entry + wave_entry::kLoopLength), 0x3000u);
}

TEST_F(TrackStream, AFreePacketIsOneNotPendingOrAFinishedRead) {
    context = heap(sc::kBytes);
    wr32(t + track::kContext, context);
    struct Row {
        uint32_t status0, marker0, overlapped0, status1, marker1, overlapped1, decoder, index;
    };
    const uint32_t P = sc::kReadPendingStatus;
    const Row rows[] = {
        {0, 0xFFFF, 0, P, 0xFFFF, 0, 0, 0},       {P, 0xFFFF, 0, 0x80004005u, 0xFFFF, 0, 0, 1},
        {P, 0xFFFF, 0, P, 0xFFFF, 0, 0, 0xFF},    {P, 0xAAAA, 0, P, 0xFFFF, 0, 0, 0},
        {P, 0xAAAA, 259, P, 0xAAAA, 259, 0, 0xFF}, {P, 0xAAAA, 259, P, 0xAAAA, 258, 0, 1},
        {P, 0xAAAA, 0, P, 0xAAAA, 0, 1, 0xFF},    {P, 0xDEAD, 0, P, 0xAAA9, 0, 0, 0xFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.status0 << " " << r.marker0 << " " << r.overlapped0 << " / "
                                        << r.status1 << " " << r.marker1 << " " << r.overlapped1);
        wr32(slot(0), r.status0);
        wr32(slot(0) + sc::kMarker, r.marker0);
        wr32(slot(0) + sc::kOverlappedStatus, r.overlapped0);
        wr32(slot(1), r.status1);
        wr32(slot(1) + sc::kMarker, r.marker1);
        wr32(slot(1) + sc::kOverlappedStatus, r.overlapped1);
        wr32(t + track::kDecoder, r.decoder ? decoder : 0);
        EXPECT_EQ(free_packet(), r.index);
        if (r.index != 0xFF && r.marker0 == 0xAAAA && r.index == 0) { EXPECT_EQ(rd32(slot(0)), 0u); }
    }
}

TEST_F(TrackStream, DataLeftOnlyWhileActive) {
    struct Row {
        uint32_t to_fetch, passes;
        uint16_t flags;
        uint32_t left;
    };
    for (const Row r : {Row{1, 0, 0x08, 1}, Row{0, 1, 0x08, 1}, Row{0, 0, 0x08, 0}, Row{5, 5, 0xF7, 0},
                        Row{5, 0, 0xFFFF, 1}}) {
        wr32(t + track::kToFetch, r.to_fetch);
        wr32(t + track::kLoopPasses, r.passes);
        wr16(t + track::kFlags, r.flags);
        EXPECT_EQ(GuestCall(0x00138AF0).args({t}).pops(4).result(Result::Eax).run().eax, r.left);
    }
}

// The last decode request comes back short: that packet is dropped, the
// slot refilled through the end-of-data path (0xDEAD) and the stream told.
TEST_F(TrackStream, AShortLastDecodeDropsThePacketAndEndsTheData) {
    wave(2, 0, 0x9000, 0, 0);
    compressed_length = 0x300;
    open();
    service();  // both filled packets submitted
    play_all();
    short_fill = 0x200;
    service();
    EXPECT_EQ(rd32(t + track::kToFetch), 0u);
    // The refill after the short one found no data.
    bool dead = false;
    for (uint32_t i = 0; i < 2; i++) dead = dead || rd32(slot(i) + sc::kMarker) == sc::kMarkerNoData;
    EXPECT_TRUE(dead);
    EXPECT_GE(f().end.calls.size(), 1u);
    EXPECT_GE(f().work.calls.size(), 1u);
    for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(rd32(slot(i) + slot::kSize), kPacket);
}

// An uncompressed tail shorter than a packet: read rounded up to the block
// alignment, played with its exact length.
TEST_F(TrackStream, AnUncompressedTailIsReadRoundedAndPlayedExact) {
    wave(0, 0, kPacket + 100, 0, 0);
    open();
    ASSERT_EQ(f().read.calls.size(), 2u);
    EXPECT_EQ(f().read.calls[1].arg(1), 108u);  // 100 rounded up to 36
    EXPECT_EQ(rd32(slot(1) + slot::kSize), 100u);
    EXPECT_EQ(rd32(t + track::kToFetch), 0u);
    // Submitted: played at 100, the slot back to the full packet afterwards.
    wr32(slot(0) + sc::kOverlappedStatus, 0);
    wr32(slot(1) + sc::kOverlappedStatus, 0);
    wr16(t + track::kFlags, rd16(t + track::kFlags) & ~track::kStartPending);
    service();
    EXPECT_EQ(submitted_sizes, (std::vector<uint32_t>{kPacket, 100}));
    EXPECT_EQ(rd32(slot(1) + slot::kSize), kPacket);  // back to the full packet once submitted
    EXPECT_EQ(rd32(slot(0) + sc::kMarker), 0xFFFFu);
}

// Three loop passes over a compressed entry: each pass restarts the decoder
// and sets start pending, which ends that service pass at once; after the
// last pass the data ends and the stream is told.
TEST_F(TrackStream, LoopPassesRestartTheDecoderAndStopTheServiceLoop) {
    wave(2, 0, 0x9000, 0x120, 0x4000);
    wr32(t + track::kLoopPasses, 3);
    compressed_length = 0x300;  // three requests a pass
    open();
    for (int round = 0; round < 20 && f().end.calls.empty(); round++) {
        const size_t restarts = restart_at_decode.size();
        service();
        if (restart_at_decode.size() > restarts) {
            EXPECT_EQ(restart_at_decode.size(), restarts + 1);
            EXPECT_EQ(f().decode.calls.size(), restart_at_decode.back()) << "a fill after the restarting one";
        }
        play_all();
    }
    EXPECT_EQ(restart_at_decode.size(), 3u);
    EXPECT_EQ(rd32(t + track::kLoopPasses), 0u);
    EXPECT_FALSE(f().end.calls.empty());
    // Four passes of three requests each.
    EXPECT_EQ(f().decode.calls.size(), 12u);
}

TEST_F(TrackStream, AFailedFillStopsTheStream) {
    wave(2, 0, 0x9000, 0, 0);
    open();
    service();
    play_all();
    f().decode.body([](const FakeCall&) { g_eax = 0x80004005; });
    EXPECT_EQ(service(), 0x80004005u);
    EXPECT_EQ(rd16(t + track::kFlags) & track::kActive, 0u);
    EXPECT_EQ(rd32(slot(0) + slot::kSize), kPacket);
}

TEST_F(TrackStream, APausedOrInactiveTrackIsNotServiced) {
    wave(2, 0, 0x9000, 0, 0);
    open();
    play_all();
    const size_t fills = f().decode.calls.size();
    wr16(t + track::kFlags, rd16(t + track::kFlags) | track::kPaused);
    EXPECT_EQ(service(), 0u);
    wr16(t + track::kFlags, 0);
    EXPECT_EQ(service(), 0u);
    EXPECT_EQ(f().decode.calls.size(), fills);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Guards: a compressed track whose decoder was never made is not fed (the
// slots are not read through 0); preloaded data without its prefetch node
// sends nothing; a stream that never takes its packets ends the service
// pass after 64 passes.
TEST_F(TrackStream, GuardsAgainstMissingObjectsAndAStuckStream) {
    wave(2, 0, 0x9000, 0, 0);
    wr16(t + track::kFlags, track::kActive | track::kStartPending);
    EXPECT_EQ(service(), 0u);
    EXPECT_EQ(f().pump.calls.size(), 0u);

    wr32(t + track::kPrefetch, 0);
    wr32(t + track::kToFetch, 0x100);
    EXPECT_EQ(GuestCall(0x00138D51).args({t, 1}).pops(8).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(f().submit.calls.size(), 0u);
    EXPECT_EQ(rd32(t + track::kToFetch), 0x100u);

    wave(0, 0, 0x100000, 0, 0);
    wr16(t + track::kFlags, 0);
    wr32(t + track::kContext, 0);
    open();
    f().submit.body([](const FakeCall&) { g_eax = 0; });  // takes nothing
    wr16(t + track::kFlags, track::kActive);
    EXPECT_EQ(service(), 0u);
    EXPECT_EQ(f().submit.calls.size() + f().read.calls.size(), 2u + 64u);
}

}  // namespace
