// A film file on the game disc played end to end with its services on real
// guest threads: three frames of 640 x 480 colour pictures (fills, patterns
// and raw blocks; frame 2 copies all but one region from frame 1) and one
// mono track in cosine mode, opened through the film player's open with the
// default open and the file reader while the read and sound services'
// workers run. Each frame is decoded, its sound block queued in the track's
// ring, and the picture copied through the copy rectangle and the plain
// 32-bit blit entry with its span blitters into a 640 x 480 destination.
// Closing the film gives every block back and ends both workers.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "film_disk.h"
#include "film_file_writer.h"
#include "guest/film/conversion_state.h"
#include "guest/film/picture_decoder.h"
#include "kernel/handles.h"
#include "kernel/host_objects.h"
#include "picture_bench.h"
#include "picture_masks.h"
#include "plane_writer.h"
#include "platform/hostsync.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_heap.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 3, kBlockWords = 12, kPacketSamples = 64;
constexpr uint32_t kFirstThread = 0x00011A00;
constexpr uint32_t kFullTable = 0x00140138, kPartialTable = 0x00140164;
constexpr uint32_t kPlainRowLabel = 0x0013FD21, kPlainBlockLabel = 0x0013FF20;
// Plain 32-bit pixels, never dropped as late: the changed areas through the
// partial table's case, which reaches the blit entry of the plain set.
constexpr uint32_t kCopyFlags = 0x0008000D;
constexpr uint32_t kDestPitch = 4 * kWidth + 32, kGuardRows = 2, kGuard = 0xCDCDCDCD;

// The block handlers in the order of the planted kind table's rotation:
// kind k runs handler (k + 3) % 10.
const uint32_t kHandlerAt[10] = {0x00145786, 0x0014581D, 0x00145A08, 0x00145AAF, 0x00145BF0,
                                 0x00145D63, 0x00145DEC, 0x00146104, 0x001461CE, 0x00146267};
enum Handler { kCopy = 0, kFill = 5, kPattern = 6, kRaw = 8 };
uint32_t kind_of(uint32_t handler) { return (handler + 7) % 10; }

// One 8 x 8 block of the test pictures.
struct TestBlock {
    Handler kind;
    uint8_t c0 = 0, c1 = 0;
    uint8_t pattern[8] = {};
    uint8_t raw[64] = {};
};

// Frame 2 changes only this region (in luma blocks; half of it in chroma).
bool in_region(uint32_t plane, uint32_t r, uint32_t c) {
    const uint32_t s = plane ? 2 : 1;
    return r >= 10 / s && r < 40 / s && c >= 20 / s && c < 60 / s;
}

// Block (r, c) of plane p (0 luma, 1 and 2 the chroma planes) of frame f.
TestBlock block_of(uint32_t f, uint32_t p, uint32_t r, uint32_t c) {
    TestBlock b{kFill};
    if (f == 2 && !in_region(p, r, c)) {
        b.kind = kCopy;
        return b;
    }
    const uint32_t seed = 17 * f + 5 * p;
    if ((7 * r + 3 * c + seed) % 11 == 0) {
        b.kind = kPattern;
        b.c0 = static_cast<uint8_t>(30 + (5 * r + c + seed) % 150);
        b.c1 = static_cast<uint8_t>(200 + (r + c) % 35);
        for (uint32_t k = 0; k < 8; k++) b.pattern[k] = static_cast<uint8_t>(31 * r + 7 * c + 53 * k + seed);
    } else if (p == 0 && r % 13 == 5 && c % 17 == 3) {
        b.kind = kRaw;
        for (uint32_t k = 0; k < 64; k++) b.raw[k] = static_cast<uint8_t>(16 + (3 * k + r + c + seed) % 219);
    } else {
        b.c0 = static_cast<uint8_t>(16 + (3 * r + 5 * c + 29 * seed) % 219);
    }
    return b;
}

// The three planes of a picture, and the stream of each as the plane
// decoder reads it.
struct Picture {
    std::vector<uint8_t> plane[3];
    static uint32_t width(uint32_t p) { return p ? kWidth / 2 : kWidth; }
    static uint32_t height(uint32_t p) { return p ? kHeight / 2 : kHeight; }
};

// Frame f drawn over the previous picture, and its planes' streams.
Picture draw(uint32_t f, const Picture& previous, std::vector<std::vector<uint32_t>>& streams) {
    Picture out = previous;
    streams.clear();
    for (uint32_t p = 0; p < 3; p++) {
        const uint32_t w = Picture::width(p), h = Picture::height(p);
        out.plane[p].resize(w * h, 0);
        std::vector<std::vector<PlaneBlock>> rows;
        for (uint32_t r = 0; r < h / 8; r++) {
            rows.emplace_back();
            for (uint32_t c = 0; c < w / 8; c++) {
                const TestBlock b = block_of(f, p, r, c);
                PlaneBlock pb{kind_of(b.kind), {}, nullptr};
                if (b.kind == kFill) pb.values[2] = {b.c0};
                if (b.kind == kPattern) {
                    pb.values[2] = {b.c0, b.c1};
                    pb.values[3] = std::vector<int32_t>(b.pattern, b.pattern + 8);
                }
                if (b.kind == kRaw) pb.values[2] = std::vector<int32_t>(b.raw, b.raw + 64);
                rows.back().push_back(pb);
                for (uint32_t y = 0; y < 8; y++)
                    for (uint32_t x = 0; x < 8; x++) {
                        uint8_t& px = out.plane[p][(8 * r + y) * w + 8 * c + x];
                        if (b.kind == kFill) px = b.c0;
                        if (b.kind == kPattern) px = (b.pattern[y] >> x & 1) ? b.c1 : b.c0;
                        if (b.kind == kRaw) px = b.raw[8 * y + x];
                    }
            }
        }
        streams.push_back(PlaneWriter(w).build(rows).words());
    }
    return out;
}

class FilmDiskEndToEnd : public FilmTest {
protected:
    struct Fakes {
        FakeFn first{kFirstThread, 4}, timer{0x001482B0, 0};
    };
    FilmDisk disk;
    std::unique_ptr<Fakes> fk;
    std::unique_ptr<FakeSoundBackEnd> back;
    std::mutex heard_lock;
    std::vector<uint8_t> heard;
    std::atomic<uint32_t> clock{100};
    uint32_t grant_buffer = 0;
    std::vector<hs_thread*> workers;

    void lay_out_guest() override { disk.lay_out(true); }
    void SetUp() override {
        FilmTest::SetUp();
        fk = std::make_unique<Fakes>();
        fk->timer.body([this](const FakeCall&) { g_eax = clock.fetch_add(16) + 16; });
        // The feeding runs on the sound service's worker as well as here.
        grant_buffer = heap(64);
        back = std::make_unique<FakeSoundBackEnd>(heap(4));
        back->record(grant_buffer, &heard, &heard_lock);
        plant_sound_block_tables(ImagePlanter());
        plant_sound_setup_and_transforms(ImagePlanter(), ImagePlanter::natural());
        // The picture decoder: tree 0 a 4-bit identity code for every tree,
        // the kind table rotated, the pattern masks.
        const uint32_t tree = heap(16, 16);
        TestTree::identity().plant(tree, ImagePlanter());
        for (uint32_t t = 0; t < 16; t++) ImagePlanter().u32(kFilmTreeTables + 4 * t, tree).u8(kFilmTreeWidths + t, 4);
        for (uint32_t k = 0; k < 10; k++) ImagePlanter().u32(kFilmKindJumps + 4 * k, kHandlerAt[(k + 3) % 10]);
        plant_picture_masks(ImagePlanter());
        // The copy: every format's case the plain set's, its blitters and lanes.
        for (uint32_t k = 0; k < 11; k++) {
            ImagePlanter::natural().u32(kPartialTable + 4 * k, kPlainBlockLabel);
            ImagePlanter::natural().u32(kFullTable + 4 * k, kPlainRowLabel);
        }
        plant_plain_blitters(ImagePlanter());
        plant_studio_lanes(ImagePlanter());
        wr32(kFilmTscState, 1);
        ImagePlanter().u32(kFilmMmxProbe, 0xFFFFFFFFu);  // not probed yet: the probe finds MMX
        // The kernel runs the first thread inline; the services' threads come after.
        GuestCall(0x000F9F56).args({0, 0, kFirstThread, 0, 0, 0}).pops(24).result(Result::Eax).run();
    }
    void TearDown() override {
        // The workers end before the guest window does.
        for (int i = 0; i < 4000000 && __atomic_load_n(&g_thread_stacks_used, __ATOMIC_ACQUIRE) != 0; i++) hs_yield();
        for (hs_thread* t : workers) hs_thread_release(t);
        back.reset();
        fk.reset();
        disk.tear_down();
        FilmTest::TearDown();
    }
    // The host thread of the service at `global`.
    void keep_worker(uint32_t global) {
        const uint32_t s = rd32(global);
        ASSERT_NE(s, 0u);
        host_object* o = host_object_reference(handle_to_host(rd32(s + worker::kThread)), HOST_OBJ_THREAD);
        ASSERT_NE(o, nullptr);
        workers.push_back(hs_thread_retain(static_cast<hs_thread*>(host_object_data(o))));
        host_object_release(o);
    }
    // Whether a checked call ran the routine's own body.
    static bool reached(uint32_t callee) {
        const vavodo_call_pair* pairs;
        const size_t n = vavodo_call_pairs(&pairs);
        for (size_t i = 0; i < n; i++)
            if (pairs[i].callee == callee && pairs[i].body_ran) return true;
        return false;
    }
    // Every pixel of the destination: the picture inside, guards around.
    void expect_picture(uint32_t buffer, const Picture& pic, uint32_t frame) {
        uint32_t wrong = 0;
        for (uint32_t row = 0; row < kHeight + 2 * kGuardRows; row++)
            for (uint32_t b = 0; b < kDestPitch; b += 4) {
                const uint32_t got = rd32(buffer + row * kDestPitch + b);
                const uint32_t x = b / 4, y = row - kGuardRows;
                if (row < kGuardRows || y >= kHeight || x >= kWidth) {
                    if (got != kGuard && wrong++ < 8) ADD_FAILURE() << "frame " << frame << " guard row " << row << " byte " << b;
                    continue;
                }
                const uint32_t c = (y / 2) * (kWidth / 2) + x / 2;
                const uint32_t want =
                    film_reference32(pic.plane[0][y * kWidth + x], pic.plane[2][c], pic.plane[1][c], 0, false);
                if (!film_pixel_near(got, want) && wrong++ < 8)
                    ADD_FAILURE() << "frame " << frame << " pixel " << x << ", " << y << std::hex << ": " << got
                                  << " want " << want;
            }
        EXPECT_EQ(wrong, 0u) << "frame " << frame;
    }
};

TEST_F(FilmDiskEndToEnd, AFilmOnTheDiscPlaysWithItsWorkersAndCloses) {
    // Three frames, each a mono block of the track and a picture.
    Picture pictures[kFrames + 1];
    pictures[0].plane[0].assign(kWidth * kHeight, 0);
    for (uint32_t p = 1; p < 3; p++) pictures[0].plane[p].assign(kWidth * kHeight / 4, 0);
    std::vector<std::vector<uint32_t>> frames;
    for (uint32_t f = 1; f <= kFrames; f++) {
        std::vector<std::vector<uint32_t>> streams;
        pictures[f] = draw(f, pictures[f - 1], streams);
        frames.push_back(film_frame(film_sound_block(f, 1), kBlockWords, 2 * kPacketSamples, streams));
    }
    // 16-bit mono at 22050 Hz, playable, the separate-channel (cosine) decoder.
    const std::vector<uint8_t> bytes = film_file({kWidth, kHeight, 8192, 0x50000000u | 22050}, frames);
    disk.put("film.bin", std::string(bytes.begin(), bytes.end()));
    const char name[] = "D:\\film.bin";
    const uint32_t text = heap(sizeof name);
    vavodo_copy_in(text, name, sizeof name);
    wr32(kFilmBufferOverride, 1);  // a ring of 8192 bytes: the frames stream through the reader
    const uint32_t f =
        GuestCall(0x0013E9E0).args({text, open_flag::kBufferOverride}).pops(8).result(Result::Eax).run().eax;
    ASSERT_NE(f, 0u) << film_guest_text(kFilmErrorText);
    EXPECT_EQ(rd32(f + film_obj::kMemoryFrames), 0u) << "not preloaded";
    EXPECT_EQ(rd32(kFilmOpenTracks), 1u);
    keep_worker(kFilmReadService);
    keep_worker(kFilmSoundService);
    ASSERT_EQ(workers.size(), 2u);

    const uint32_t buffer = heap(kDestPitch * (kHeight + 2 * kGuardRows));
    for (uint32_t k = 0; k < kDestPitch * (kHeight + 2 * kGuardRows); k += 4) wr32(buffer + k, kGuard);
    const uint32_t dest = buffer + kGuardRows * kDestPitch;
    for (uint32_t n = 1; n <= kFrames; n++) {
        ASSERT_EQ(rd32(f + film_obj::kCurrentFrame), n);
        EXPECT_EQ(GuestCall(0x00140190).args({f}).pops(4).result(Result::Eax).run().eax, 0u) << "frame " << n;
        GuestCall(0x0013F950).args({f, dest, kDestPitch, kHeight, 0, 0, kCopyFlags}).pops(28).result(Result::Eax).run();
        expect_picture(buffer, pictures[n], n);
        if (n < kFrames) GuestCall(0x001407D0).args({f}).pops(4).result(Result::None).run();
    }
    EXPECT_EQ(rd32(f + film_obj::kReader + reader::kError), 0u);
    // The copies went through the blit entry and the set's even-phase group
    // blitter (every changed area starts on an even column).
    for (const uint32_t routine : {0x0014C560u, 0x0014C5B0u}) EXPECT_TRUE(reached(routine)) << std::hex << routine;

    // The track's ring: each block's first 64 samples, faded from the block
    // before from the second on, in order from the ring's start.
    const uint32_t t = rd32(f + film_obj::kTracks), ring = rd32(t + track::kRingStart);
    const float pcm = 64.0f / 32.0f;
    std::vector<int16_t> want;
    for (uint32_t n = 1; n <= kFrames; n++) {
        const std::vector<int32_t> now = film_block_samples(n, 1, pcm), before = film_block_samples(n - 1, 1, pcm);
        for (uint32_t i = 0; i < kPacketSamples; i++)
            want.push_back(static_cast<int16_t>(film_faded_sample(now, n > 1 ? &before : nullptr, i)));
    }
    for (uint32_t i = 0; i < want.size(); i++)
        ASSERT_NEAR(static_cast<int16_t>(rd16(ring + 2 * i)), want[i], 1) << "sample " << i;
    EXPECT_EQ(rd32(t + track::kWritePos), ring + 2 * static_cast<uint32_t>(want.size()));

    GuestCall(0x00140990).args({f}).pops(4).result(Result::None).run();
    EXPECT_TRUE(live.empty()) << live.size() << " blocks left";
    EXPECT_EQ(rd32(kFilmOpenTracks), 0u);
    EXPECT_EQ(rd32(kFilmReadService), 0u);
    EXPECT_EQ(rd32(kFilmSoundService), 0u);
    for (hs_thread* w : workers) EXPECT_TRUE(hs_thread_join(w, 0)) << "the close waited for the worker to end";
    // What the back end heard, fed here and on the sound worker, is the ring's start in order.
    std::lock_guard<std::mutex> hold(heard_lock);
    ASSERT_LE(heard.size(), 2 * want.size());
    for (uint32_t i = 0; 2 * i + 1 < heard.size(); i++)
        ASSERT_NEAR(static_cast<int16_t>(heard[2 * i] | heard[2 * i + 1] << 8), want[i], 1) << "heard " << i;
}

}  // namespace
