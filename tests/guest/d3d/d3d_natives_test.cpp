// The runtime's native versions of the library's six hottest routines
// against their translated bodies: randomized calls run in both modes from
// the same planted state must leave the same push-buffer words, library
// data and registers, and the checked mode must find no difference; the
// decoded words of the edge cases; the modes and their announcement; the
// checker's report of a body that differs.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "runtime/d3d_natives.h"
#include "runtime/env.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// The range runs from 00122E00 up to 001275B0, so the dirty word, the stream table and the
// constant shadow lie inside it and are saved, restored and compared. The order tables at 001D8580
// lie outside: tests plant them before the snapshot, and a change a body made to them would go
// unnoticed.
constexpr uint32_t kLibraryData = 0x00122E00, kLibraryBytes = 18352;
constexpr uint32_t kDirty = 0x0012418C, kStreams = 0x00124628, kOrder = 0x001D8580;
constexpr uint32_t kShadow = 0x00125588;
// Offsets into the device record, for field() and set_field(), unlike the absolute addresses
// above.
constexpr uint32_t kBaseVertexIndex = 0x1C, kVertexBase = 0x20, kShader = 0x380;
// The run list starts 4 bytes after kCopyRuns with 8 bytes a run. The count at 0x804 follows
// directly after room for sixteen: 0x784 + 8 * 16 = 0x804.
constexpr uint32_t kCopyDwords = 0x778, kCopyFirst = 0x77C, kCopyRuns = 0x780, kCopyRunCount = 0x804;
// Guest data a case wants restored between modes has to lie in this range. Blocks from heap() are
// not part of the snapshots.
constexpr uint32_t kArena = 0x02100000, kArenaBytes = 0x40000;  // the cases' own guest data

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The translated bodies by guest address, for the tests' stand-in.
void (*body_of(uint32_t address))() {
    switch (address) {
    case 0x00118110: return sub_00118110_gen;
    case 0x00116A40: return sub_00116A40_gen;
    case 0x00120370: return sub_00120370_gen;
    case 0x00118440: return sub_00118440_gen;
    case 0x00118300: return sub_00118300_gen;
    case 0x001184E0: return sub_001184E0_gen;
    }
    return nullptr;
}

// What the tests' stand-in for the translated bodies saw, and what it does
// after the real body (nothing unless a test makes it differ).
std::vector<uint32_t> s_bodies;
// File-level state that outlives a test, and the functions put here may refer to a test's locals.
// SetUp and TearDown both empty it, and tests drop it as soon as they are done.
std::function<void(uint32_t)> s_after_body;
void recording_body(uint32_t address) {
    // Recorded before the body runs, so a routine is listed ahead of the routines it calls in
    // turn.
    s_bodies.push_back(address);
    body_of(address)();
    if (s_after_body) s_after_body(address);
}

// Everything a call may change that the comparison looks at.
struct Effects {
    // The same four memory ranges as Saved, as they stand after the call.
    std::vector<uint8_t> library, ring, fences, arena;
    uint32_t eax, ecx, edx, put;
    uint64_t mm[8];
    // Taken as the count of this run alone, which relies on the reset that mode() makes before the
    // call.
    uint32_t made;  // make-space calls
    std::string log;
};

class D3DNatives : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The render-state flush: two words of its own and the flush bits
        // cleared, the same in every mode.
        flush_ = std::make_unique<FakeFn>(0x001202F0, 0);
        flush_->body([](const FakeCall&) {
            // The second word is the dirty word as it stood at the call. A native that flushed at
            // another moment, or with other bits set, would therefore leave a different ring word
            // and fail the comparison.
            const uint32_t at = rd32(kDevice + kPut);
            wr32(at, 0x00041D6C);
            wr32(at + 4, rd32(kDirty));
            wr32(kDevice + kPut, at + 8);
            // The mask leaves bits 0x10, 0x20, 0x40 and the top two in place, which the stream
            // code still has to see after this flush. A dirty word of 0x51 becomes 0x50, while
            // 0x2000 becomes 0.
            wr32(kDirty, rd32(kDirty) & ~0x3FFFFF8Fu);
        });
        // No GPU reads the ring here: a wait for it is answered at once as
        // caught up (the real wait would give up only after 250 ms idle).
        block_ = std::make_unique<FakeFn>(0x0011A8E0, 8);
        // The done time is set to the next fence to be handed out, so whichever earlier fence the
        // caller waits for counts as reached.
        block_->body([](const FakeCall&) { wr32(rd32(kDevice + kDoneTimeAddress), rd32(kDevice + kNextTime)); });
        mode(nullptr);
        s_bodies.clear();
        s_after_body = nullptr;
    }
    void TearDown() override {
        // The variable goes first, then the cached environment, then the natives' state, so that
        // nothing read in between brings this test's mode into the next one.
        mk_setenv("MK_D3D_NATIVE", nullptr);
        mk_env_reset_for_tests();
        d3d_natives_reset_for_tests();
        s_after_body = nullptr;
        // The fakes are removed while the base fixture still stands, which is why they are held by
        // pointer and not as plain members.
        flush_.reset();
        block_.reset();
        LibraryTest::TearDown();
    }

    static void mode(const char* value) {
        mk_setenv("MK_D3D_NATIVE", value);
        mk_env_reset_for_tests();
        d3d_natives_reset_for_tests();
    }

    // --- planting -----------------------------------------------------------

    uint32_t fence_bytes() const { return 12 * (field(kRingMask) + 1); }

    // Put at `offset` bytes into the ring (a multiple of 4).
    void put_at(uint32_t offset) { set_field(kPut, start() + offset); }

    // A vertex shader with sixteen attribute records of random streams,
    // offsets and formats (a quarter absent), the stream table (a quarter
    // without a buffer), both order tables permuted, the dirty word and the
    // applied base.
    void plant_streams(std::mt19937& rng, uint32_t dirty, uint32_t applied_base) {
        const uint32_t shader = kArena;
        // Only bit 0x10 of this word varies; both of its values get tried.
        wr32(shader + 4, rng() & 0x10);
        static const uint32_t kFormats[] = {0x12, 0x22, 0x32, 0x42, 0x04, 0x44, 0x16, 0x26};
        for (uint32_t k = 0; k < 16; k++) {
            const uint32_t r = shader + 0x14 + 16 * k;
            wr32(r, rng() % 16);
            wr32(r + 4, 4 * (rng() % 16));
            // Format 2 marks an absent attribute and is not among kFormats, so the share of absent
            // ones is exactly the one chance in four drawn here.
            wr32(r + 8, rng() % 4 == 0 ? 2 : kFormats[rng() % 8]);
        }
        for (uint32_t s = 0; s < 16; s++) {
            const uint32_t e = kStreams + 12 * s;
            // Strides run from 0 to 64 bytes in steps of 4, zero included.
            wr32(e, 4 * (rng() % 17));
            wr32(e + 4, 4 * (rng() % 64));
            // The buffer records start at 0x400, clear of the shader, whose sixteen records end at
            // 0x114. A record is written even when the table entry below is left null.
            const uint32_t buffer = kArena + 0x400 + 16 * s;
            wr32(buffer + 4, 0x00300000 + 0x1000 * (rng() % 256));
            wr32(e + 8, rng() % 4 == 0 ? 0 : buffer);
        }
        for (uint32_t t = 0; t < 2; t++) {
            uint8_t order[16];
            for (uint8_t i = 0; i < 16; i++) order[i] = i;
            // Shuffling the numbers 0 to 15 keeps the table a permutation, so no attribute is sent
            // twice or left out through the planting itself.
            std::shuffle(order, order + 16, rng);
            for (uint32_t i = 0; i < 16; i++) wr8(kOrder + 16 * t + i, order[i]);
        }
        set_field(kShader, shader);
        wr32(kDirty, dirty);
        set_field(kVertexBase, applied_base);
    }

    // A dirty word of the kinds draws meet: formats and addresses with and
    // without, a flush group, the suppression bit.
    static uint32_t random_dirty(std::mt19937& rng) {
        // 0x40 is listed twice, which gives it a quarter of the draws. 0x51 and 0x2000 hold bits
        // that the fake flush clears; 0x40000050 holds none of them.
        static const uint32_t kDirtyWords[] = {0, 0x10, 0x40, 0x50, 0x51, 0x40000050, 0x2000, 0x40};
        return kDirtyWords[rng() % 8];
    }

    // Put somewhere in the ring around a 32-byte boundary, or close below
    // Limit (where the translated run may have to make space).
    void random_put(std::mt19937& rng) {
        if (rng() % 5 == 0) {
            // From Limit itself down to 2796 bytes below it.
            set_field(kPut, field(kLimit) - 4 * (rng() % 700));
        } else {
            // Minus 12 to plus 12 bytes in whole words, so a write can begin before, on or after a
            // 32-byte boundary. A negative step wraps in the unsigned sum and still comes out
            // right after the cast.
            const int32_t delta = 4 * (static_cast<int32_t>(rng() % 7) - 3);
            put_at(static_cast<uint32_t>(0x200 + 32 * (rng() % 4000) + delta));
        }
    }

    // --- running --------------------------------------------------------------

    struct Saved {
        // Memory only: the guest registers are not part of the saved state, and run() sets the MMX
        // registers itself.
        std::vector<uint8_t> library, ring, fences, arena;
    };
    Saved save() const {
        Saved s;
        s.library = bytes(kLibraryData, kLibraryBytes);
        s.ring = bytes(start(), end() - start());
        // One fence entry takes 12 bytes and the mask is one less than the number of entries, so a
        // mask of 63 would give 768 bytes.
        s.fences = bytes(field(kRing), fence_bytes());
        s.arena = bytes(kArena, kArenaBytes);
        return s;
    }
    // Undoes what a run left behind. Without it the second mode would meet a clean dirty word and
    // an advanced Put, and would write other words for reasons that have nothing to do with the
    // native.
    void restore(const Saved& s) const {
        vavodo_copy_in(kLibraryData, s.library.data(), kLibraryBytes);
        vavodo_copy_in(start(), s.ring.data(), static_cast<uint32_t>(s.ring.size()));
        vavodo_copy_in(field(kRing), s.fences.data(), static_cast<uint32_t>(s.fences.size()));
        vavodo_copy_in(kArena, s.arena.data(), kArenaBytes);
    }
    static std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
        std::vector<uint8_t> v(n);
        vavodo_copy_out(v.data(), at, n);
        return v;
    }

    // The call in one mode from the saved state.
    Effects run(const Saved& from, const char* mode_value, const std::function<GuestCallResult()>& call) {
        restore(from);
        mode(mode_value);
        vavodo_mm* const mm[8] = {&g_mm0, &g_mm1, &g_mm2, &g_mm3, &g_mm4, &g_mm5, &g_mm6, &g_mm7};
        // A known pattern in all eight registers makes leftovers comparable: a body that uses an
        // MMX register and a native that leaves it alone show up as a difference.
        for (vavodo_mm* m : mm) m->u64 = 0x5A5A5A5A5A5A5A5Aull;
        // Capture begins after the mode change and before the call, so the announcement and any
        // report of the checker land in this run's log.
        testing::internal::CaptureStderr();
        const GuestCallResult r = call();
        Effects e;
        e.log = testing::internal::GetCapturedStderr();
        const Saved after = save();
        e.library = after.library;
        e.ring = after.ring;
        e.fences = after.fences;
        e.arena = after.arena;
        e.eax = r.eax;
        e.ecx = r.ecx;
        e.edx = r.edx;
        e.put = put();
        for (int k = 0; k < 8; k++) e.mm[k] = mm[k]->u64;
        e.made = d3dn_makespace_n;
        return e;
    }

    static uint32_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        // The result is an offset from the start of the range: 0x138C in the library data means
        // 0012418C, the dirty word. Lengths are not compared; callers pass two copies of the same
        // range.
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            if (a[i] != b[i]) return static_cast<uint32_t>(i);
        return 0xFFFFFFFFu;
    }
    // Compares offsets of the first difference and not whole vectors, so a failure prints one
    // number in place of thousands of bytes. The make-space count and the log are left to the
    // caller.
    static void expect_same(const Effects& a, const Effects& b, const char* what) {
        EXPECT_EQ(a.put, b.put) << what;
        EXPECT_EQ(a.eax, b.eax) << what;
        EXPECT_EQ(a.ecx, b.ecx) << what;
        EXPECT_EQ(a.edx, b.edx) << what;
        for (int k = 0; k < 8; k++) EXPECT_EQ(a.mm[k], b.mm[k]) << what << ": mm" << k;
        EXPECT_EQ(first_difference(a.ring, b.ring), 0xFFFFFFFFu) << what << ": push-buffer byte";
        EXPECT_EQ(first_difference(a.library, b.library), 0xFFFFFFFFu) << what << ": library data byte";
        EXPECT_EQ(first_difference(a.fences, b.fences), 0xFFFFFFFFu) << what << ": fence ring byte";
        EXPECT_EQ(first_difference(a.arena, b.arena), 0xFFFFFFFFu) << what << ": guest data byte";
    }

    // Translated, native and checked runs of one planted call: the native's
    // effects equal the translated body's, the checker finds no difference,
    // and a call whose translated run made space is not repeated.
    void compare(const std::function<GuestCallResult()>& call) {
        // Taken once, so the three runs start from the same bytes. Whatever the call reads has to
        // be planted before this, and the call itself must not draw random numbers.
        const Saved planted = save();
        const Effects translated = run(planted, "0", call);
        const Effects native = run(planted, "1", call);
        expect_same(translated, native, "native");
        const Effects checked = run(planted, "2", call);
        expect_same(translated, checked, "checked");
        // The checker's verdict belongs to the run just made, so the counters are read here before
        // another mode change resets them.
        EXPECT_EQ(count_of(checked.log, "differs"), 0u) << checked.log;
        EXPECT_EQ(d3dn_bad, 0u);
        EXPECT_EQ(checked.made, translated.made) << "the native never runs after a make-space";
        // Both cases change what a second run would start from: make-space moves the ring, and an
        // overlapping copy overwrites its own source. The checker then counts the call as skipped,
        // and only the comparison between separate runs above covers it.
        if (translated.made != 0 || overlapping_) {
            EXPECT_EQ(d3dn_skipped, 1u);
            skipped_++;
        } else {
            EXPECT_EQ(d3dn_skipped, 0u);
        }
        EXPECT_EQ(translated.made, native.made);
    }

    std::unique_ptr<FakeFn> flush_, block_;
    // Counts the skipped calls of one test, so that a test can assert it reached this path at all.
    int skipped_ = 0;
    // Has to be set before each compare() in the copy test; other tests leave it false.
    bool overlapping_ = false;  // a copy the checker runs once
};

// --- natives against their translated bodies ---------------------------------

TEST_F(D3DNatives, DwordCopiesMatchTheTranslatedBody) {
    std::mt19937 rng(1101);
    // Counts on both sides of 8, 16 and 24 dwords, where 16 dwords make one 64-byte block, and
    // zero for a copy of nothing.
    static const uint32_t kCounts[] = {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 40, 2040};
    for (int c = 0; c < 60; c++) {
        SCOPED_TRACE(c);
        const uint32_t count = c < 12 ? kCounts[c] : rng() % 3000;
        const uint32_t source = kArena + 0x8000 + 4 * (rng() % 64);
        // Apart, the destination just above the source (the block loop reads
        // each 64-byte block whole before writing it) or just below.
        const uint32_t kind = rng() % 3;
        // The longest copy is 2999 dwords, which ends below kArena + 0xB000 for any source here,
        // so the first kind cannot overlap. The lowest destination of the third kind is 160 bytes
        // under kArena + 0x8000, still inside the arena.
        const uint32_t destination = kind == 0   ? kArena + 0x20000 + 4 * (rng() % 64)
                                     : kind == 1 ? source + 4 * (1 + rng() % 40)
                                                 : source - 4 * (1 + rng() % 40);
        // Refilled for each case, because the previous copy may have written over the source.
        for (uint32_t i = 0; i < 0x18000; i += 4) wr32(kArena + 0x8000 + i, static_cast<uint32_t>(rng()));
        // Overlap means the gap is smaller than the copy. With a gap of 20 bytes, 5 dwords just
        // fit and 6 overlap; a count of zero does not overlap.
        overlapping_ = kind != 0 && (kind == 1 ? destination - source : source - destination) < 4 * count;
        compare([&] {
            return GuestCall(0x00118110).args({destination, source, count}).pops(12).result(Result::Regs).run();
        });
    }
}

TEST_F(D3DNatives, ConstantWritesMatchTheTranslatedBody) {
    std::mt19937 rng(1102);
    for (int c = 0; c < 40; c++) {
        SCOPED_TRACE(c);
        random_put(rng);
        // The first four cases start 0, 16, 32 and 48 bytes below Limit, while the words of one
        // constant take 28 bytes.
        if (c < 4) set_field(kPut, field(kLimit) - 4 * c * 4);  // at and just below Limit: make-space first
        // The 192 registers of 16 bytes each take 0xC00 bytes from kShadow, which ends at
        // 00126188, so the shadow copy of any register is inside the compared library data.
        const uint32_t r = rng() % 192, source = kArena + 0x100;
        for (uint32_t k = 0; k < 4; k++) wr32(source + 4 * k, static_cast<uint32_t>(rng()));
        compare([&] { return GuestCall(0x00116A40).ecx(r).edx(source).result(Result::Eax).run(); });
    }
}

TEST_F(D3DNatives, StreamFlushesMatchTheTranslatedBody) {
    std::mt19937 rng(1103);
    for (int c = 0; c < 60; c++) {
        SCOPED_TRACE(c);
        const uint32_t applied = rng() % 3 == 0 ? 0 : rng() % 100;
        // Half of the calls ask for the base already applied, so that only the dirty word can call
        // for new addresses; the others usually change the base as well.
        const uint32_t base = rng() % 2 ? applied : rng() % 100;
        plant_streams(rng, random_dirty(rng), applied);
        random_put(rng);
        compare([&] { return GuestCall(0x00120370).ecx(kDevice).args({base}).pops(4).run(); });
    }
}

TEST_F(D3DNatives, StreamDrawsMatchTheTranslatedBody) {
    std::mt19937 rng(1104);
    // Counts around multiples of 256, the most vertices one range word can hold.
    static const uint32_t kCounts[] = {1, 2, 255, 256, 257, 511, 512, 513, 5000};
    for (int c = 0; c < 60; c++) {
        SCOPED_TRACE(c);
        const uint32_t count = c < 9 ? kCounts[c] : 1 + rng() % 5000;
        plant_streams(rng, random_dirty(rng), rng() % 2);
        random_put(rng);
        const uint32_t type = 1 + rng() % 10, first = rng() % 70000;
        compare([&] {
            return GuestCall(0x00118440).args({type, first, count}).pops(12).result(Result::Regs).run();
        });
    }
}

TEST_F(D3DNatives, IndexedDrawsFromTheStreamsMatchTheTranslatedBody) {
    std::mt19937 rng(1105);
    static const uint32_t kCounts[] = {1, 2, 3, 61, 62, 63, 64, 75, 76, 1021, 1022, 1023, 1024, 2000, 5000};
    for (int c = 0; c < 90; c++) {
        SCOPED_TRACE(c);
        // The first fifteen cases take each listed count once, the next forty-five draw from the
        // list again with other planted state, and the rest are free.
        const uint32_t count = c < 15 ? kCounts[c] : c < 60 ? kCounts[rng() % 15] : 1 + rng() % 5000;
        plant_streams(rng, random_dirty(rng), rng() % 2);
        set_field(kBaseVertexIndex, rng() % 3);
        set_field(kStateFlags, (rng() % 3 == 0 ? 0x1000u : 0u) | 0x20000u);
        random_put(rng);
        // The list begins at any even offset within 16 bytes, so its alignment varies too.
        const uint32_t indices = kArena + 0x10000 + 2 * (rng() % 8);
        // 5200 indices are planted, more than the largest count of 5000.
        for (uint32_t i = 0; i < 5200; i++) wr16(indices + 2 * i, static_cast<uint16_t>(rng()));
        const uint32_t type = 1 + rng() % 10;
        compare([&] {
            return GuestCall(0x001184E0).args({type, count, indices}).pops(12).result(Result::Eax).run();
        });
    }
    // Guards the test itself: with another seed or other ranges the calls might all stay clear of
    // Limit, and the path without a repeat would pass untested.
    EXPECT_GT(skipped_, 0) << "some calls near Limit made space";
}

TEST_F(D3DNatives, IndexedDrawsFromUserMemoryMatchTheTranslatedBody) {
    std::mt19937 rng(1106);
    for (int c = 0; c < 70; c++) {
        SCOPED_TRACE(c);
        // The first case is one large regular copy: 500 vertices of a single 8-dword run at stride
        // 32. Small counts follow, then counts up to the 600 indices planted.
        const uint32_t count = c == 0 ? 500 : c < 10 ? 1 + rng() % 17 : 1 + rng() % 600;
        plant_streams(rng, random_dirty(rng) | (rng() % 3 == 0 ? 0x20u : 0u), 0);
        // The copy plan of one to four runs; the set-up replaces it when the
        // copied formats are dirty (0x20).
        const uint32_t runs = c == 0 ? 1 : 1 + rng() % 4;
        // The dwords of one vertex, kept equal to the sum of the runs because the record holds
        // both.
        uint32_t total = 0;
        for (uint32_t k = 0; k < runs; k++) {
            const uint32_t n = c == 0 ? 8 : 1 + rng() % 4;
            // For each run, a dword count followed by a byte distance that is a multiple of 4.
            set_field(kCopyRuns + 4 + 8 * k, n);
            set_field(kCopyRuns + 8 + 8 * k, 4 * (rng() % 4));
            total += n;
        }
        set_field(kCopyRuns, 0xFFFFFFF0u);
        set_field(kCopyRunCount, runs);
        set_field(kCopyDwords, total);
        set_field(kCopyFirst, 4 * (rng() % 4));
        set_field(kStateFlags, rng() % 3 == 0 ? 0x1000u : 0u);
        random_put(rng);
        const uint32_t indices = kArena + 0x10000, vertices = kArena + 0x14000;
        const uint32_t stride = c == 0 ? 32 : 16 + 4 * (rng() % 24);
        // Indices stay below 64 because the vertex data is 0x2000 bytes long: at the largest
        // stride, 108, vertex 63 starts at byte 6804 of 8192.
        for (uint32_t i = 0; i < 600; i++) wr16(indices + 2 * i, static_cast<uint16_t>(rng() % 64));
        for (uint32_t i = 0; i < 0x2000; i += 4) wr32(vertices + i, static_cast<uint32_t>(rng()));
        const uint32_t type = 1 + rng() % 10;
        compare([&] {
            return GuestCall(0x00118300)
                .args({type, count, indices, vertices, stride})
                .pops(20)
                .result(Result::Regs)
                .run();
        });
    }
}

// --- decoded words --------------------------------------------------------------

TEST_F(D3DNatives, AStreamDrawWritesOneRangeWordPer256Vertices) {
    struct Case {
        uint32_t count;
        std::vector<PbCommand> ranges;
    };
    // A range word holds the count less one in its top byte and the first vertex in the low 24
    // bits. For 600 vertices from 1000 that is 256, 256 and 88: FF at 1000, FF at 1256 and 57 (87)
    // at 1512.
    const Case cases[] = {
        {256, {{0x1810, 0xFF000000u | 1000}}},
        {257, {{0x1810, 0xFF000000u | 1000}, {0x1810, 1256}}},
        {1, {{0x1810, 1000}}},
        {600, {{0x1810, 0xFF000000u | 1000}, {0x1810, 0xFF000000u | 1256}, {0x1810, 0x57000000u | 1512}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        wr32(kDirty, 0);  // nothing to flush first: the draw's own words only
        put_at(0x100);
        const uint32_t from = put();
        const GuestCallResult r =
            GuestCall(0x00118440).args({5, 1000, c.count}).pops(12).result(Result::Regs).run();
        // The ranges stand between a begin word carrying the primitive type and an end word of 0.
        std::vector<PbCommand> expected = {{0x17FC, 5}};
        expected.insert(expected.end(), c.ranges.begin(), c.ranges.end());
        expected.push_back({0x17FC, 0});
        EXPECT_EQ(decode_pushbuffer(from, put()), expected);
        EXPECT_EQ(r.eax, put());
        EXPECT_EQ(r.ecx, c.ranges.back().data & 0x00FFFFFFu) << "the start of the last range";
    }
}

TEST_F(D3DNatives, AConstantWriteTwentyBytesBelowLimitMakesSpaceFirst) {
    FakeFn make_space(0x0011ABA0, 0);
    make_space.body([this](const FakeCall&) {
        // Stands in for the ring starting over: Put moves to a place of its own, and the same
        // address is returned in eax, so the words that follow show which position the caller went
        // on from.
        put_at(0x40);
        g_eax = put();
    });
    set_field(kPut, field(kLimit) - 20);
    const uint32_t source = heap(16);
    const uint32_t values[4] = {0x3F800000, 0x40000000, 0xBF800000, 0x3E800000};
    for (uint32_t k = 0; k < 4; k++) wr32(source + 4 * k, values[k]);
    const GuestCallResult r = GuestCall(0x00116A40).ecx(7).edx(source).result(Result::Eax).run();
    // Asserted, not expected, because the next lines index the first call.
    ASSERT_EQ(make_space.calls.size(), 1u);
    // The return address of the library's own call site, which the native has to present as well.
    EXPECT_EQ(make_space.calls[0].ra, 0x00116A9Bu);
    EXPECT_EQ(make_space.calls[0].ecx, 7u) << "register kept across make-space";
    EXPECT_EQ(decode_pushbuffer(start() + 0x40, put()),
              (std::vector<PbCommand>{{0x1EA4, 7}, {0xB80, values[0]}, {0xB84, values[1]}, {0xB88, values[2]},
                                      {0xB8C, values[3]}}));
    // Seven words: a header and the register number, then a header and four values.
    EXPECT_EQ(r.eax, start() + 0x40 + 28);
    EXPECT_EQ(r.ecx, kShadow + 16 * 7);
    EXPECT_EQ(r.edx, source);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(kShadow + 16 * 7 + 4 * k), values[k]);
}

TEST_F(D3DNatives, AnIndexedDrawOfOneIndexWritesAnEmptyPacketThenTheIndexAlone) {
    const uint32_t indices = heap(4);
    wr16(indices, 0xBEEF);
    wr32(kDirty, 0);  // nothing to flush first: the draw's own words only
    put_at(0x100);
    const uint32_t from = put();
    GuestCall(0x001184E0).args({4, 1, indices}).pops(12).result(Result::Eax).run();
    // Read raw because a packet with a count of zero yields no command when decoded. It follows
    // the begin packet's two words, hence the offset of 8.
    EXPECT_EQ(rd32(from + 8), 0x40001800u) << "the empty 16-bit index packet";
    EXPECT_EQ(decode_pushbuffer(from, put()),
              (std::vector<PbCommand>{{0x17FC, 4}, {0x1808, 0xBEEF}, {0x17FC, 0}}));
}

TEST_F(D3DNatives, TheStreamFlushSendsFormatsOnlyWhenDirtyAndSkipsAbsentAttributes) {
    const uint32_t shader = heap(0x120);
    // Both order tables are the identity here, so the expected words can be listed in attribute
    // order.
    for (uint32_t i = 0; i < 32; i++) wr8(kOrder + i, static_cast<uint8_t>(i % 16));
    for (uint32_t k = 0; k < 16; k++) {
        const uint32_t r = shader + 0x14 + 16 * k;
        wr32(r, k % 4);                             // streams 0..3
        wr32(r + 4, 4 * k);                         // byte offset
        wr32(r + 8, k == 3 || k == 9 ? 2 : 0x22);  // attributes 3 and 9 absent
    }
    const uint32_t buffer = heap(16);
    wr32(buffer + 4, 0x00400000);
    for (uint32_t s = 0; s < 4; s++) {
        wr32(kStreams + 12 * s, 16 + s);                  // stride
        wr32(kStreams + 12 * s + 4, 0x100 * s);           // offset
        wr32(kStreams + 12 * s + 8, s == 2 ? 0 : buffer);  // stream 2 has no buffer
    }
    set_field(kShader, shader);
    // Both passes send addresses; only the first has bit 0x10 and sends formats too.
    for (uint32_t dirty : {0x50u, 0x40u}) {
        SCOPED_TRACE(dirty);
        wr32(kDirty, dirty);
        put_at(0x200);
        const uint32_t from = put();
        GuestCall(0x00120370).ecx(kDevice).args({3}).pops(4).run();
        std::vector<PbCommand> expected;
        if (dirty & 0x10)
            for (uint32_t i = 0; i < 16; i++)
                expected.push_back({0x1760 + 4 * i, ((16 + i % 4) << 8) + (i == 3 || i == 9 ? 2u : 0x22u)});
        for (uint32_t i = 0; i < 16; i++) {
            // Left out are the two absent attributes and those on stream 2, which has no buffer to
            // take an address from.
            if (i == 3 || i == 9 || i % 4 == 2) continue;
            const uint32_t s = i % 4;
            // Buffer address, attribute offset, stream offset and base times stride. For attribute
            // 5 on stream 1 with base 3: 0x400000 + 20 + 0x100 + 3 * 17 = 0x400147.
            expected.push_back({0x1720 + 4 * i, 0x00400000 + 4 * i + 0x100 * s + 3 * (16 + s)});
        }
        EXPECT_EQ(decode_pushbuffer(from, put()), expected);
        EXPECT_EQ(rd32(kDirty), 0u);
        EXPECT_EQ(field(kVertexBase), 3u);
        // Back to the starting base, so the second pass differs from the first in the dirty word
        // alone.
        set_field(kVertexBase, 0);
    }
}

TEST_F(D3DNatives, NothingChangedWritesNothing) {
    wr32(kDirty, 0);
    // The base asked for below equals the one applied and no dirty bit is set, so neither reason
    // to send anything holds.
    set_field(kVertexBase, 7);
    put_at(0x100);
    const uint32_t before = put();
    GuestCall(0x00120370).ecx(kDevice).args({7}).pops(4).run();
    EXPECT_EQ(put(), before);
}

// --- modes and the checker -----------------------------------------------------

TEST_F(D3DNatives, TheModeDecidesWhatRunsAndIsAnnouncedOnce) {
    struct Case {
        const char* value;
        bool translated, announced, checked;
    };
    // Unset and empty behave like 1, the native alone. 0 runs the translated bodies silently, 3
    // runs them but still announces, and 2 runs them together with the check and adds the remark.
    const Case cases[] = {{nullptr, false, true, false}, {"", false, true, false}, {"1", false, true, false},
                          {"0", true, false, false},     {"3", true, true, false}, {"2", true, true, true}};
    const std::string announcement = "[D3D] the hottest Direct3D library functions run as native code";
    const std::string remark = " (each call checked against the lifted code)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        mode(c.value);
        // Installed after the mode change and before the first call, so that all bodies of this
        // case are recorded.
        g_d3dn_body_for_tests = recording_body;
        s_bodies.clear();
        const uint32_t source = heap(64), destination = heap(64);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 2; i++) {
            GuestCall(0x00118110).args({destination, source, 16}).pops(12).result(Result::Regs).run();
            put_at(0x100);
            GuestCall(0x00118440).args({5, 0, 3}).pops(12).result(Result::Regs).run();
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(log, announcement), c.announced ? 1u : 0u) << log;
        EXPECT_EQ(count_of(log, remark), c.checked ? 1u : 0u) << log;
        // The draw's stream flush is a nested call: it follows the phase.
        const size_t bodies = c.translated ? 6u : 0u;
        EXPECT_EQ(s_bodies.size(), bodies);
        // Two rounds of two outer calls. The nested stream flush is checked as part of its draw
        // and not counted by itself.
        EXPECT_EQ(d3dn_checked, c.checked ? 4u : 0u);
    }
}

TEST_F(D3DNatives, ADifferingBodyIsReportedAndItsResultKept) {
    // The stand-in for the translated body differs from the native in one
    // register, one push-buffer word or one word of library data.
    struct Case {
        const char* what;
        std::function<void(uint32_t)> change;
        std::string line;
    };
    // Each change touches one kind of state the checker looks at. Registers are reported at
    // address 0, library data at its guest address: 00125588 + 0x40 = 001255C8. The push-buffer
    // line is matched only up to its address.
    const Case cases[] = {
        {"eax", [](uint32_t) { g_eax ^= 1; }, "[D3D] 00118440 differs (registers at 00000000)"},
        {"word", [](uint32_t) { wr32(rd32(kDevice) - 4, 1); }, "[D3D] 00118440 differs (pushbuffer at "},
        {"library", [](uint32_t) { wr32(kShadow + 0x40, 0x77); },
         "[D3D] 00118440 differs (library data at 001255C8)"},
    };
    std::mt19937 rng(77);
    plant_streams(rng, 0x50, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_at(0x300);
        const Saved planted = save();
        auto call = [] { return GuestCall(0x00118440).args({5, 10, 300}).pops(12).result(Result::Regs).run(); };
        s_after_body = [&](uint32_t address) {
            if (address == 0x00118440) c.change(address);
        };
        g_d3dn_body_for_tests = recording_body;
        const Effects translated = [&] {
            mode("0");
            g_d3dn_body_for_tests = recording_body;
            restore(planted);
            testing::internal::CaptureStderr();
            const GuestCallResult r = call();
            Effects e;
            e.log = testing::internal::GetCapturedStderr();
            const Saved s = save();
            e.library = s.library;
            e.ring = s.ring;
            e.eax = r.eax;
            e.put = put();
            return e;
        }();
        restore(planted);
        mode("2");
        g_d3dn_body_for_tests = recording_body;
        testing::internal::CaptureStderr();
        const GuestCallResult r = call();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(log, c.line), 1u) << log;
        EXPECT_EQ(d3dn_bad, 1u);
        // The altered value is the expected one: the checker reports a difference but leaves the
        // game with what the translated body produced.
        EXPECT_EQ(r.eax, translated.eax) << "the translated result is kept";
        EXPECT_EQ(put(), translated.put);
        EXPECT_EQ(first_difference(bytes(start(), end() - start()), translated.ring), 0xFFFFFFFFu);
        EXPECT_EQ(first_difference(bytes(kLibraryData, kLibraryBytes), translated.library), 0xFFFFFFFFu);
        // The function refers to this round's case, so it is dropped before the loop moves on.
        s_after_body = nullptr;
    }
}

TEST_F(D3DNatives, OnlyTheFirstFortyDifferencesAreLoggedAndTheSummaryComesEveryMillionChecks) {
    mode("2");
    g_d3dn_body_for_tests = recording_body;
    s_after_body = [](uint32_t) { g_eax ^= 1; };
    const uint32_t source = heap(64), destination = heap(64);
    testing::internal::CaptureStderr();
    // One call more than the log limit: all 41 count as differing, and only 40 are written out.
    for (int i = 0; i < 41; i++)
        GuestCall(0x00118110).args({destination, source, 3}).pops(12).result(Result::Regs).run();
    // From here on the bodies agree, so the two calls below raise the number of checks but not the
    // number of differences.
    s_after_body = nullptr;
    // Moves the counter close to the summary instead of making a million calls. The next call
    // brings it to 0xFFFFF, which must stay silent, and the one after to 0x100000 = 1048576, which
    // prints the line.
    d3dn_checked = 0xFFFFF - 1;
    GuestCall(0x00118110).args({destination, source, 3}).pops(12).result(Result::Regs).run();
    EXPECT_EQ(d3dn_checked, 0xFFFFFu);
    GuestCall(0x00118110).args({destination, source, 3}).pops(12).result(Result::Regs).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "[D3D] 00118110 differs (registers at 00000000)"), 40u);
    EXPECT_EQ(d3dn_bad, 41u);
    EXPECT_EQ(count_of(log, "[D3D] checked 1048576 calls, 41 differ, 0 not repeated\n"), 1u) << log;
    // The shorter text would also match a summary with other numbers, so this rules out one
    // printed too early.
    EXPECT_EQ(count_of(log, "[D3D] checked "), 1u);
}

TEST_F(D3DNatives, MakeSpaceCallsAreCounted) {
    const uint32_t before = d3dn_makespace_n;
    GuestCall(0x0011ABA0).result(Result::Eax).run();
    // Compared with the value before the call, so the test does not depend on the counter starting
    // at zero.
    EXPECT_EQ(d3dn_makespace_n, before + 1);
    // The counting sits in front of the routine and does not replace it: its own inner call still
    // takes place.
    EXPECT_TRUE(called(0x0011ABA1, 0x0011AA20));
}

}  // namespace
}  // namespace vavodo_test
