// The film file reader over real files of the test disk: the open by name,
// by handle and its second share mode, direct reads, the ring's size and
// set-up, fill steps, reads through the ring, the data-rate limit, damaged
// positions, and a background thread filling while this thread reads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "guest/film/film_layout.h"
#include "guest/xapi/xapi_disk_fixture.h"
#include "platform/hostsync.h"
#include "runtime/guest_heap.h"
#include "runtime/vavodo.h"
#include "support/spawned_threads.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film::reader;

constexpr uint32_t kOpen = 0x001481F0, kHandleFlag = 0x00800000, kNone = 0xFFFFFFFFu;
// The film player's four lock routines, faked at code addresses of their own
// (the fake code range also holds the bound kernel's import table).
constexpr uint32_t kLockAt = 0x00011D00;

std::string film_bytes(uint32_t n) {
    std::string s(n, '\0');
    for (uint32_t k = 0; k < n; k++) s[k] = static_cast<char>((k * 7 + (k >> 8) + (k >> 16)) & 0xFF);
    return s;
}

class FilmFileReader : public XapiDiskTest {
protected:
    // Made after the fixture's set-up, which starts the test overrides afresh.
    struct Fakes {
        FakeFn clock{0x001482B0, 0}, lock{kLockAt, 4}, try_lock{kLockAt + 0x10, 4}, unlock{kLockAt + 0x20, 4},
            missed{kLockAt + 0x30, 4};
    };
    std::unique_ptr<Fakes> fakes;
    uint32_t r = 0, now = 1000, step = 3;
    std::string bytes;

    void SetUp() override {
        XapiDiskTest::SetUp();
        fakes = std::make_unique<Fakes>();
        fakes->clock.body([this](const FakeCall&) {
            g_eax = now;
            now += step;
        });
        fakes->try_lock.returns_eax(1);
        fakes->unlock.returns_eax(0x55);
        r = heap(kBytes + 64);
        vavodo_fill(r, 0xEE, kBytes + 64);
    }
    void TearDown() override {
        fakes.reset();
        XapiDiskTest::TearDown();
    }

    void write_film(uint32_t n, const char* name = "film.bin") {
        bytes = film_bytes(n);
        write_all(game / name, bytes);
    }
    void plant_locks() {
        wr32(r + kLock, kLockAt);
        wr32(r + kTryLock, kLockAt + 0x10);
        wr32(r + kUnlock, kLockAt + 0x20);
        wr32(r + kLockMissed, kLockAt + 0x30);
    }
    uint32_t open(uint32_t source, uint32_t flags = 0) {
        return GuestCall(kOpen).args({r, source, flags}).pops(12).result(Result::Eax).run().eax;
    }
    void open_film(uint32_t ring, uint32_t film_size, uint32_t rate = 0) {
        ASSERT_EQ(open(text("D:\\film.bin")), 1u);
        plant_locks();
        set_ring(heap(ring + 16), ring, film_size, rate);
        fakes->lock.calls.clear();  // the set-up's lock and unlock
        fakes->unlock.calls.clear();
    }
    uint32_t read_at(uint32_t position, uint32_t destination, uint32_t n) {
        return GuestCall(rd32(r + kReadAt)).args({r, position, destination, n}).pops(16).result(Result::Eax).run().eax;
    }
    uint32_t read_ring(uint32_t position, uint32_t destination, uint32_t n) {
        return GuestCall(rd32(r + kReadRing))
            .args({r, 0x5E5E5E5E, position, destination, n})
            .pops(20)
            .result(Result::Eax)
            .run()
            .eax;
    }
    uint32_t ring_size_for(uint32_t n) {
        return GuestCall(0x00147FA0).args({r, n}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t set_ring(uint32_t ring, uint32_t size, uint32_t film_size, uint32_t rate) {
        return GuestCall(0x00147FC0).args({r, ring, size, film_size, rate}).pops(20).result(Result::Eax).run().eax;
    }
    uint32_t fill() { return GuestCall(0x00148060).args({r}).pops(4).result(Result::Eax).run().eax; }
    uint32_t close() { return GuestCall(0x00148020).args({r}).pops(4).result(Result::Eax).run().eax; }
    std::string guest_bytes(uint32_t at, uint32_t n) {
        std::string s(n, '\0');
        vavodo_copy_out(s.data(), at, n);
        return s;
    }
    uint32_t f(uint32_t field) const { return rd32(r + field); }
};

TEST_F(FilmFileReader, OpensByNameAndFillsTheTable) {
    write_film(20000);
    ASSERT_EQ(open(text("D:\\film.bin")), 1u);
    const uint32_t slots[6] = {0x00147BA0, 0x00147CC0, 0x00147FA0, 0x00147FC0, 0x00148060, 0x00148020};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rd32(r + 4 * k), slots[k]) << k;
    for (uint32_t k = 24; k < kBytes; k += 4)
        if (k != kHandle) { EXPECT_EQ(rd32(r + k), 0u) << "cleared: " << k; }
    EXPECT_EQ(rd32(r + kBytes), 0xEEEEEEEEu) << "nothing past the record";
    EXPECT_NE(f(kHandle), kNone);
    // Header reads at a position, before any ring: no lock routines set.
    const uint32_t out = heap(64);
    EXPECT_EQ(read_at(100, out, 44), 44u);
    EXPECT_EQ(guest_bytes(out, 44), bytes.substr(100, 44));
    EXPECT_EQ(f(kFilePos), 144u);
    EXPECT_EQ(f(kReadPos), 144u);
    EXPECT_EQ(read_at(kNone, out, 8), 8u) << "-1 continues at the file position";
    EXPECT_EQ(guest_bytes(out, 8), bytes.substr(144, 8));
    EXPECT_EQ(f(kHint), 0u) << "no ring yet: the hint is held to its size";
    EXPECT_EQ(close(), 0u) << "no unlock routine: 0";
    EXPECT_EQ(open(text("D:\\missing.bin")), 0u);
    EXPECT_EQ(rd32(r + kReadAt), 0u) << "a failed open fills no table";
}

// Share mode 1 first, then 3 (a file another holds open for writing).
TEST_F(FilmFileReader, SecondShareModeAndHandles) {
    write_film(20000);
    FakeFn create(0x000F9A92, 28);
    std::vector<uint32_t> answers = {kNone, 0x1234};
    create.body([&](const FakeCall& c) {
        g_eax = answers[(c.arg(2) == 3)];
        EXPECT_EQ(c.args, (std::vector<uint32_t>{c.arg(0), 0x80000000u, c.arg(2), 0, 3, 0x08000080u, 0}));
    });
    EXPECT_EQ(open(text("D:\\film.bin")), 1u);
    ASSERT_EQ(create.count(), 2u);
    EXPECT_EQ(create.calls[0].arg(2), 1u);
    EXPECT_EQ(create.calls[1].arg(2), 3u);
    EXPECT_EQ(f(kHandle), 0x1234u);
    answers[1] = kNone;
    EXPECT_EQ(open(text("D:\\film.bin")), 0u) << "both modes refused";
}

// A handle supplied by the player: the base is its position, the close
// leaves it open.
TEST_F(FilmFileReader, OpenHandleTakesItsPositionAsBase) {
    write_film(20000);
    vavodo_call_args(sub_000F9A92, 0x00012345, {text("D:\\film.bin"), 0x80000000u, 1, 0, 3, 0x80, 0});
    const uint32_t handle = g_eax;
    ASSERT_NE(handle, kNone);
    vavodo_call_args(sub_000F9830, 0x00012345, {handle, 300, 0, 0});
    ASSERT_EQ(open(handle, kHandleFlag | 0x10), 1u);
    EXPECT_EQ(f(kHandle), handle);
    EXPECT_EQ(f(kHandleSupplied), 1u);
    EXPECT_EQ(f(kBase), 300u);
    const uint32_t out = heap(32);
    EXPECT_EQ(read_at(0, out, 16), 16u) << "position 0 equals the file position: no move";
    EXPECT_EQ(guest_bytes(out, 16), bytes.substr(300, 16));
    plant_locks();
    EXPECT_EQ(read_at(10, out, 16), 16u);
    EXPECT_EQ(guest_bytes(out, 16), bytes.substr(310, 16));
    EXPECT_EQ(fakes->lock.count(), 1u);
    EXPECT_EQ(fakes->unlock.count(), 1u);
    EXPECT_EQ(close(), 0x55u);
    vavodo_call_args(sub_000F9830, 0x00012345, {handle, 0, 0, 1});
    EXPECT_EQ(g_eax, 326u) << "the handle is still open";
}

TEST_F(FilmFileReader, RingSizesAndSetUp) {
    const struct {
        uint32_t in, out;
    } sizes[] = {{0, 0}, {1, 8192}, {8192, 8192}, {8193, 16384}, {0xFFFFE001u, 0}};
    for (const auto& s : sizes) EXPECT_EQ(ring_size_for(s.in), s.out) << s.in;
    plant_locks();
    const uint32_t ring = heap(32768);
    EXPECT_EQ(set_ring(ring, 3 * 8192 + 5, 77777, 10000), 0x55u);
    EXPECT_EQ(f(kRingStart), ring);
    EXPECT_EQ(f(kRingRead), ring);
    EXPECT_EQ(f(kRingWrite), ring);
    EXPECT_EQ(f(kRingEnd), ring + 3 * 8192);
    EXPECT_EQ(f(kRingSize), 3u * 8192);
    EXPECT_EQ(f(kFree), 3u * 8192);
    EXPECT_EQ(f(kHeld), 0u);
    EXPECT_EQ(f(kFilmSize), 77777u);
    EXPECT_EQ(f(kRate), 10000u);
    EXPECT_EQ(fakes->lock.count(), 1u);
    EXPECT_EQ(fakes->lock.calls[0].arg(0), r);
    EXPECT_EQ(fakes->unlock.calls[0].arg(0), r);
}

TEST_F(FilmFileReader, FillSteps) {
    write_film(20000);
    open_film(16384, 20000);
    const uint32_t ring = f(kRingStart);
    wr32(r + kTimeFlag, 0);
    EXPECT_EQ(fill(), 8192u);
    EXPECT_EQ(guest_bytes(ring, 8192), bytes.substr(0, 8192));
    EXPECT_EQ(f(kHeld), 8192u);
    EXPECT_EQ(f(kFree), 8192u);
    EXPECT_EQ(f(kFilePos), 8192u);
    EXPECT_EQ(f(kRingWrite), ring + 8192);
    EXPECT_EQ(f(kMostHeld), 8192u);
    EXPECT_EQ(f(kBytesRead), 8192u);
    EXPECT_EQ(f(kFileMs), 3u) << "one clock step";
    EXPECT_EQ(f(kFillMsClear), 3u);
    EXPECT_EQ(f(kFillMsSet), 0u);
    EXPECT_EQ(f(kFillReading), 0u);
    wr32(r + kTimeFlag, 1);
    EXPECT_EQ(fill(), 8192u);
    EXPECT_EQ(f(kRingWrite), ring) << "back to the start at the end";
    EXPECT_EQ(f(kFree), 0u);
    EXPECT_EQ(f(kFillMsSet), 3u);
    EXPECT_EQ(fakes->try_lock.count(), 2u);
    EXPECT_EQ(fakes->unlock.count(), 2u);
    // A ring with 8191 free bytes reads nothing; the hint is the bytes held.
    wr32(r + kFree, 8191);
    EXPECT_EQ(fill(), 0u);
    EXPECT_EQ(f(kHint), 16384u);
    EXPECT_EQ(f(kFilePos), 16384u);
    // Fewer than 8192 film bytes left: nothing; slot 1 reads those directly.
    wr32(r + kFree, 8192);
    EXPECT_EQ(fill(), 0u);
    EXPECT_EQ(f(kBytesRead), 16384u);
    EXPECT_EQ(f(kError), 0u);
    // A held lock: -1 and the player told.
    fakes->try_lock.returns_eax(0);
    EXPECT_EQ(fill(), kNone);
    ASSERT_EQ(fakes->missed.count(), 1u);
    EXPECT_EQ(fakes->missed.calls[0].arg(0), r);
    EXPECT_EQ(fakes->unlock.count(), 4u) << "no unlock without the lock";
    EXPECT_EQ(fakes->lock.count(), 0u) << "fill steps only try the lock";
    wr32(r + kTryLock, 0);
    EXPECT_EQ(fill(), kNone) << "no try-lock routine";
    EXPECT_EQ(fakes->missed.count(), 2u);
}

// A film shorter than its header says: the short fill sets the error flag,
// and every later fill and ring read answers 0.
TEST_F(FilmFileReader, ShortFileSetsTheErrorFlag) {
    write_film(20000);
    open_film(32768, 40000);
    EXPECT_EQ(fill(), 8192u);
    EXPECT_EQ(fill(), 8192u);
    EXPECT_EQ(fill(), 20000u - 16384);
    EXPECT_EQ(f(kError), 1u);
    EXPECT_EQ(f(kHeld), 20000u);
    const size_t tries = fakes->try_lock.count();
    EXPECT_EQ(fill(), 0u);
    EXPECT_EQ(fakes->try_lock.count(), tries) << "returns before the lock";
    EXPECT_EQ(read_ring(kNone, heap(16), 16), 0u);
}

TEST_F(FilmFileReader, RingReads) {
    write_film(60000);
    open_film(32768, 60000);
    const uint32_t out = heap(40000);
    EXPECT_EQ(fill(), 8192u);
    EXPECT_EQ(fill(), 8192u);
    // Position -1 and the read position itself: from the ring, no lock.
    EXPECT_EQ(read_ring(kNone, out, 1000), 1000u);
    EXPECT_EQ(read_ring(1000, out + 1000, 1000), 2000u - 1000);
    EXPECT_EQ(guest_bytes(out, 2000), bytes.substr(0, 2000));
    EXPECT_EQ(fakes->lock.count(), 0u);
    EXPECT_EQ(f(kHeld), 16384u - 2000);
    EXPECT_EQ(f(kFree), 32768u - 16384 + 2000);
    EXPECT_EQ(f(kReadPos), 2000u);
    EXPECT_EQ(f(kHint), 32768u) << "the ring's size, at least held + 8192";
    // Inside the data read: skipped in the ring, under the lock.
    EXPECT_EQ(read_ring(16000, out, 384), 384u);
    EXPECT_EQ(guest_bytes(out, 384), bytes.substr(16000, 384));
    EXPECT_EQ(fakes->lock.count(), 1u);
    EXPECT_EQ(fakes->unlock.count(), 3u);
    EXPECT_EQ(f(kHeld), 0u);
    EXPECT_EQ(f(kFilePos), 16384u) << "the file did not move";
    // Behind the read position: the file moves, the ring empties.
    EXPECT_EQ(read_ring(500, out, 100), 100u);
    EXPECT_EQ(guest_bytes(out, 100), bytes.substr(500, 100));
    EXPECT_EQ(f(kFilePos), 600u);
    EXPECT_EQ(f(kReadPos), 600u);
    EXPECT_EQ(f(kRingRead), f(kRingStart));
    EXPECT_EQ(f(kRingWrite), f(kRingStart));
    EXPECT_EQ(f(kFree), 32768u);
    // Beyond the file position: moved likewise.
    EXPECT_EQ(fill(), 8192u);
    EXPECT_EQ(read_ring(30000, out, 100), 100u);
    EXPECT_EQ(guest_bytes(out, 100), bytes.substr(30000, 100));
    EXPECT_EQ(f(kHeld), 0u);
    // 100 held of 300 wanted: the 100, the lock, 200 from the file.
    EXPECT_EQ(fill(), 8192u);
    EXPECT_EQ(read_ring(kNone, out, 8092), 8092u);
    const size_t locks = fakes->lock.count();
    const uint32_t read_before = f(kBytesRead);
    EXPECT_EQ(read_ring(kNone, out, 300), 300u);
    EXPECT_EQ(guest_bytes(out, 300), bytes.substr(30100 + 8092, 300));
    EXPECT_EQ(fakes->lock.count(), locks + 1);
    EXPECT_EQ(f(kBytesRead), read_before + 200);
    EXPECT_EQ(f(kFilePos), 30100u + 8192 + 200);
    EXPECT_EQ(f(kReadPos), f(kFilePos));
    EXPECT_EQ(f(kError), 0u);
    // The rest of the film straight from the file; reading past its end sets
    // the error flag and keeps what came.
    EXPECT_EQ(read_ring(kNone, out, 40000), 60000u - 38492);
    EXPECT_EQ(guest_bytes(out, 60000 - 38492), bytes.substr(38492));
    EXPECT_EQ(f(kError), 1u);
    EXPECT_EQ(read_ring(kNone, out, 1), 0u);
}

// expected = bytes x 1000 / rate; the debt waits on the clock, a credit stays.
TEST_F(FilmFileReader, RateLimit) {
    wr32(r + kRate, 10000);
    wr32(r + kDebt, 0);
    step = 100;
    now = 1100;
    const uint32_t saved = g_esi;
    g_esi = r;
    GuestCall(0x00147C30).args({8192, 1000}).pops(0).result(Result::None).run();
    // 819 owed less the 100 the read took: 719, waited in steps of 100 up to 800.
    EXPECT_EQ(static_cast<int32_t>(f(kDebt)), 719 - 800);
    EXPECT_EQ(fakes->clock.count(), 9u);
    const size_t before = fakes->clock.count();
    const uint32_t t0 = now - 2000;
    GuestCall(0x00147C30).args({8192, t0}).pops(0).result(Result::None).run();
    EXPECT_EQ(static_cast<int32_t>(f(kDebt)), -81 + 819 - 2000) << "credit kept";
    EXPECT_EQ(fakes->clock.count(), before + 1) << "no wait";
    g_esi = saved;
}

// The rate limit runs after fill reads and direct reads when a rate is set.
TEST_F(FilmFileReader, FillsAndDirectReadsHeldToTheRate) {
    write_film(20000);
    open_film(8192, 20000, 8192000);  // 1 ms per 8192 bytes
    step = 1;
    EXPECT_EQ(fill(), 8192u);
    EXPECT_EQ(static_cast<int32_t>(f(kDebt)), 0) << "1 ms owed, 1 ms taken";
    EXPECT_EQ(read_ring(kNone, heap(10000), 10000), 10000u);
    EXPECT_EQ(static_cast<int32_t>(f(kDebt)), -1) << "1808 bytes owe 0 ms, 1 ms taken";
    EXPECT_EQ(f(kError), 0u);
}

// Damaged positions: past the film's size nothing is read and the hints are
// 0; past 4 GB the move is refused as a short read.
TEST_F(FilmFileReader, PositionsPastTheFilm) {
    write_film(20000);
    open_film(16384, 20000);
    EXPECT_EQ(read_ring(30000, heap(16), 0), 0u);
    EXPECT_EQ(f(kFilePos), 30000u);
    EXPECT_EQ(f(kHint), 0u);
    EXPECT_EQ(fill(), 0u);
    EXPECT_EQ(f(kBytesRead), 0u) << "no fill read past the end";
    EXPECT_EQ(f(kHint), 0u);
    EXPECT_EQ(f(kError), 0u);
    EXPECT_EQ(read_at(25000, heap(16), 0), 0u);
    EXPECT_EQ(f(kHint), 0u);
    wr32(r + kBase, 0x100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_ring(0xFFFFFF00u, heap(16), 16), 0u);
    EXPECT_EQ(f(kError), 1u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f(kFilePos), 25000u) << "not moved";
    // A direct read there reads nothing; it neither tests nor sets the flag.
    wr32(r + kError, 0);
    const uint32_t out = heap(16);
    vavodo_fill(out, 0xEE, 16);
    EXPECT_EQ(read_at(0xFFFFFF00u, out, 16), 0u);
    EXPECT_EQ(rd32(out), 0xEEEEEEEEu);
    EXPECT_EQ(f(kFilePos), 25000u);
    EXPECT_EQ(f(kError), 0u);
    EXPECT_NE(log.find("[FILM] reader: file position FFFFFF00 past 4 GB, read refused"), std::string::npos);
}

// A guest thread runs fill steps while this thread reads the whole film
// through the ring, under the film player's own lock routines.
std::atomic<bool> g_reading_done;
std::atomic<uint32_t> g_fills;

TEST_F(FilmFileReader, BackgroundFillWhileReading) {
    const uint32_t n = 300000;
    write_film(n);
    fakes.reset();  // the real clock and locks
    const uint32_t kFirstThread = 0x00011A00, kFillThread = 0x00011B00;
    FakeFn first(kFirstThread, 4), filler(kFillThread, 4);
    g_reading_done = false;
    g_fills = 0;
    filler.body([](const FakeCall& c) {
        const uint32_t reader = c.arg(0);
        while (!g_reading_done.load()) {
            vavodo_icall_args(rd32(reader + kFill), 0x00012345, {reader});
            if (g_eax != 0 && g_eax != kNone) g_fills++;
            hs_yield();
        }
    });
    GuestCall(0x000F9F56).args({0, 0, kFirstThread, 0, 0, 0}).pops(24).result(Result::Eax).run();
    ASSERT_EQ(open(text("D:\\film.bin")), 1u);
    const uint32_t mutex = GuestCall(0x000F8D77).args({0, 0, 0}).pops(12).result(Result::Eax).run().eax;
    ASSERT_NE(mutex, 0u);
    wr32(r + 0x100, mutex);
    wr32(r + kLock, 0x0013E900);
    wr32(r + kTryLock, 0x0013E920);
    wr32(r + kUnlock, 0x0013E950);
    wr32(r + kLockMissed, 0x0013E970);
    set_ring(heap(65536), 65536, n, 0);
    const uint32_t thread =
        GuestCall(0x000F9F56).args({0, 0, kFillThread, r, 0, 0}).pops(24).result(Result::Eax).run().eax;
    ASSERT_NE(thread, 0u);
    // The first fill lands before the reading starts; the rest race with it.
    for (int i = 0; i < 2000000 && g_fills.load() == 0; i++) hs_yield();
    ASSERT_GT(g_fills.load(), 0u);
    const uint32_t out = heap(n + 64);
    const uint32_t pieces[] = {1000, 7, 20000, 8192, 333, 45000};
    uint32_t done = 0;
    for (uint32_t k = 0; done < n; k++) {
        uint32_t want = pieces[k % 6];
        if (want > n - done) want = n - done;
        const uint32_t got = read_ring(kNone, out + done, want);
        ASSERT_EQ(got, want) << "at " << done;
        done += got;
        if (k % 3 == 0) hs_yield();
    }
    g_reading_done = true;
    wait_for_spawned_threads();
    EXPECT_EQ(guest_bytes(out, n), bytes);
    EXPECT_EQ(f(kError), 0u);
    EXPECT_EQ(f(kReadPos), n);
    EXPECT_EQ(f(kBytesRead), n) << "every byte read once, by a fill or directly";
    GuestCall(0x000F9C1D).args({thread}).pops(4).result(Result::Eax).run();
}

}  // namespace
