// The draw entries and the dword copy: the packets each writes (decoded, and
// the raw headers where their position matters), the registers the hot
// routines leave, the zero-vertex guard, the held-back fence, and the two
// tails of the indexed draw entered as the routine's own jump does.
#include <random>

#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;
using Commands = std::vector<PbCommand>;
// SetUp zeroes this word before each test, so a draw does not start from a value an earlier test
// left there.
constexpr uint32_t kDirtyWord = 0x0012418C;

// One packet header found in the ring: its guest address, its first method and the number of data
// dwords after it. The address is kept because the indexed draw is also checked for where its
// headers lie.
struct Header {
    uint32_t at, method, count;
};

// Each test sets Put or the copy plan, calls an entry by its address, then decodes what lies
// between the old Put and the new one.
class Draws : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        plant_library_tables();
        wr32(kDirtyWord, 0);
        // Held as a member so that the routine at 0x0011A740 stays replaced for the whole test;
        // TearDown drops it before the device goes.
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        // Room for the largest draw here without wrapping the ring.
        set_field(kLimit, start() + 0x40000);
        data_ = contiguous(0x20000);
    }
    void TearDown() override {
        kick_.reset();
        release_contiguous(data_);
        D3DTest::TearDown();
    }
    // The copy plan the user-memory draws walk: dwords per vertex, first
    // attribute offset, runs {dwords, skip after} and run 0's gap.
    static void plan(uint32_t dwords, uint32_t first, std::vector<std::pair<uint32_t, int32_t>> runs, int32_t gap0) {
        // The fields lie back to back: run 0's gap at 0x780, then eight bytes a run from 0x784,
        // then the run count at 0x804. That leaves room for 16 runs; a 17th would overwrite the
        // count.
        set_field(0x778, dwords);
        set_field(0x77C, first);
        // Passed as minus the bytes one vertex's runs and skips span. The draw adds the stride,
        // which gives the distance from the end of one vertex's data to the start of the next.
        set_field(0x780, static_cast<uint32_t>(gap0));
        for (size_t k = 0; k < runs.size(); k++) {
            set_field(0x784 + 8 * k, runs[k].first);
            set_field(0x788 + 8 * k, static_cast<uint32_t>(runs[k].second));
        }
        set_field(0x804, static_cast<uint32_t>(runs.size()));
    }
    // The raw packet headers from `from` to Put.
    static std::vector<Header> headers(uint32_t from) {
        std::vector<Header> out;
        // Steps from header to header by the count in bits 18 to 28, so the range must hold whole
        // packets and no jumps. 0x000417FC reads as method 0x17FC with one dword; the mask drops
        // the flag in bit 30 that the 0x1800 packets carry.
        for (uint32_t at = from; at < put();) {
            const uint32_t h = rd32(at), count = (h >> 18) & 0x7FF;
            out.push_back({at, h & 0x1FFC, count});
            at += 4 + 4 * count;
        }
        return out;
    }
    // 16-bit indices n, n-1, ... so that order mistakes show.
    uint32_t indices(uint32_t n) {
        // The values are 0xF000, 0xEFFD, 0xEFFA and so on. The largest count used here, 6000, ends
        // at 0xA9B3, so none repeats and each has its top bit set, which would expose a
        // sign-extended index. Each call overwrites the start of the scratch block.
        for (uint32_t i = 0; i < n; i++) wr16(data_ + 2 * i, static_cast<uint16_t>(0xF000 - 3 * i));
        return data_;
    }
    // Must stay the same formula as in indices(), since the expected streams are built from it.
    static uint32_t index_value(uint32_t i) { return static_cast<uint16_t>(0xF000 - 3 * i); }
    // The indices an element stream gives back, in order.
    static std::vector<uint32_t> elements(const Commands& c) {
        std::vector<uint32_t> out;
        for (const PbCommand& p : c) {
            // A 0x1800 dword carries two indices, the earlier one in the low half. 0x1808 carries
            // a single index and is taken unmasked, so stray upper bits fail the comparison.
            if (p.method == 0x1800) {
                out.push_back(p.data & 0xFFFF);
                out.push_back(p.data >> 16);
            } else if (p.method == 0x1808) {
                out.push_back(p.data);
            }
        }
        return out;
    }
    std::unique_ptr<FakeFn> kick_;
    uint32_t data_ = 0;
};

TEST_F(Draws, CopyKeepsEaxAndLeavesTheBoundaryRemainder) {
    // edx is the count less the dwords needed to bring the destination to a 32-byte boundary, if
    // the count exceeds them, and otherwise the whole count. At offset 4 seven dwords reach the
    // boundary, so 40 leaves 33; at offset 8 six do, so a count of 6 stays 6.
    const struct {
        uint32_t dst_offset, count, edx;
    } cases[] = {{0, 40, 40}, {4, 40, 33}, {28, 1, 1}, {28, 3, 2}, {8, 6, 6}, {12, 100, 95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dst_offset);
        const uint32_t src = data_, dst = data_ + 0x1000 + c.dst_offset;
        for (uint32_t i = 0; i < 128; i++) wr32(src + 4 * i, 0xA0000000u + i);
        for (uint32_t i = 0; i < 130; i++) wr32(dst + 4 * i, 0);
        GuestCallResult r =
            GuestCall(0x00118110).eax(0x11223344).args({dst, src, c.count}).pops(12).result(Result::Regs).run();
        EXPECT_EQ(r.eax, 0x11223344u);
        EXPECT_EQ(r.ecx, 0u);
        EXPECT_EQ(r.edx, c.edx);
        for (uint32_t i = 0; i < c.count; i++) ASSERT_EQ(rd32(dst + 4 * i), 0xA0000000u + i) << i;
        // The destination was zeroed beforehand, so a zero here shows that the copy stopped at its
        // count.
        EXPECT_EQ(rd32(dst + 4 * c.count), 0u);
    }
}

TEST_F(Draws, CopyOfAnOverlapRunsForward) {
    // One block apart: each block reads what the one before it wrote.
    for (uint32_t i = 0; i < 64; i++) wr32(data_ + 4 * i, i);
    // Dword 16 receives 0, and dword 32 then receives the new dword 16, again 0. A copy that
    // preserved the source would put 16 there, so the first 16 values repeat up to dword 55 (16 +
    // 40 - 1).
    GuestCall(0x00118110).args({data_ + 64, data_, 40}).pops(12).result(Result::Regs).run();
    for (uint32_t i = 0; i < 56; i++) EXPECT_EQ(rd32(data_ + 4 * i), i % 16) << i;
    EXPECT_EQ(rd32(data_ + 4 * 56), 56u);
}

TEST_F(Draws, UserMemorySmallDrawGathersEachVertex) {
    // 17 vertices of 24 bytes with the five dwords at offset 4.
    plan(5, 4, {{5, 0}}, -20);
    const uint32_t stride = 24;
    for (uint32_t v = 0; v < 17; v++)
        for (uint32_t j = 0; j < 6; j++) wr32(data_ + stride * v + 4 * j, (v << 8) | j);
    // Replaces the dword copy so that a call to it would be recorded; a draw this small must
    // gather its vertices without it.
    FakeFn copy(0x00118110, 12);
    const uint32_t from = put();
    GuestCall(0x001181A0).args({5, 17, data_, stride}).pops(16).run();
    Commands expected{{0x17FC, 5}};
    // Dword 0 of each vertex lies before the first attribute offset and must be missing from the
    // stream.
    for (uint32_t v = 0; v < 17; v++)
        for (uint32_t j = 1; j <= 5; j++) expected.push_back({0x1818, (v << 8) | j});
    expected.push_back({0x17FC, 0});
    EXPECT_EQ(decode_pushbuffer(from, put()), expected);
    EXPECT_TRUE(copy.calls.empty());
    EXPECT_EQ(static_cast<int32_t>(field(0x788)), 4);  // run 0 gap + stride
    EXPECT_EQ(field(kStateFlags) & 0x1800, 0u);
}

TEST_F(Draws, UserMemoryContiguousBatchesGoThroughTheCopy) {
    // The stride equals the 32 bytes of data, so the vertices lie without gaps and can be copied
    // in bulk.
    plan(8, 0, {{8, 0}}, -32);
    for (uint32_t i = 0; i < 4000; i++) wr32(data_ + 4 * i, 0x50000000u + i);
    const uint32_t from = put();
    GuestCall(0x001181A0).args({6, 500, data_, 32}).pops(16).run();
    std::vector<Header> h = headers(from);
    ASSERT_EQ(h.size(), 4u);
    // A packet holds at most 2047 dwords and vertices are not split: 255 vertices of 8 dwords make
    // 2040, and the other 245 make 1960. The remaining two headers are the begin and the end.
    EXPECT_EQ(h[1].count, 2040u);
    EXPECT_EQ(h[2].count, 1960u);
    EXPECT_TRUE(called(0x001181A5, 0x00118110));
    Commands c = decode_pushbuffer(from, put());
    ASSERT_EQ(c.size(), 4002u);
    for (uint32_t i = 0; i < 4000; i++) ASSERT_EQ(c[1 + i], (PbCommand{0x1818, 0x50000000u + i})) << i;
    EXPECT_EQ(c.back(), (PbCommand{0x17FC, 0}));
}

TEST_F(Draws, IndexedUserMemoryDrawLeavesItsRegisters) {
    // Two runs: three dwords, skip 4, one dword.
    plan(4, 0, {{3, 4}, {1, 0}}, -20);
    // Placed well past the index list, which starts at data_, so that neither overwrites the
    // other.
    const uint32_t vertices = data_ + 0x8000, stride = 20;
    for (uint32_t v = 0; v < 40; v++)
        for (uint32_t j = 0; j < 5; j++) wr32(vertices + stride * v + 4 * j, (v << 8) | j);
    const uint32_t idx = data_;
    // Out of order, with the first and last vertex and a repeat: vertex 7 must be sent twice.
    const uint16_t list[] = {3, 39, 0, 7, 7};
    for (uint32_t i = 0; i < 5; i++) wr16(idx + 2 * i, list[i]);
    set_field(kStateFlags, 0x4);
    const uint32_t from = put();
    GuestCallResult r = GuestCall(0x00118300).args({4, 5, idx, vertices, stride}).pops(20).result(Result::Regs).run();
    Commands expected{{0x17FC, 4}};
    for (uint16_t v : list)
        for (uint32_t j : {0u, 1u, 2u, 4u}) expected.push_back({0x1818, (uint32_t{v} << 8) | j});
    expected.push_back({0x17FC, 0});
    EXPECT_EQ(decode_pushbuffer(from, put()), expected);
    // eax holds the state flags with the open-pair bits cleared again, and edx points just past
    // the fifth 16-bit index.
    EXPECT_EQ(r.eax, 0x4u);
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(r.edx, idx + 10);
    EXPECT_TRUE(called(0x00118319, 0x00120510));
}

TEST_F(Draws, StreamRangesOfUpTo256Vertices) {
    // Each word holds the vertex count less one in its top byte and the start vertex below. 600
    // vertices from 100 split into 256, 256 and 88: the last word is 0x57 (87) with start 0x264
    // (612), the value left in ecx.
    const struct {
        uint32_t count;
        std::vector<uint32_t> words;
        uint32_t last_start;
    } cases[] = {
        {1, {0x00000064}, 100},
        {256, {0xFF000064}, 100},
        {257, {0xFF000064, 0x00000164}, 356},
        {600, {0xFF000064, 0xFF000164, 0x57000264}, 612},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const uint32_t from = put();
        GuestCallResult r = GuestCall(0x00118440).args({5, 100, c.count}).pops(12).result(Result::Regs).run();
        Commands expected{{0x17FC, 5}};
        for (uint32_t w : c.words) expected.push_back({0x1810, w});
        expected.push_back({0x17FC, 0});
        EXPECT_EQ(decode_pushbuffer(from, put()), expected);
        EXPECT_EQ(r.eax, put());
        EXPECT_EQ(r.ecx, c.last_start);
        EXPECT_TRUE(called(0x00118452, 0x00120370));
    }
}

TEST_F(Draws, StreamDrawOfNoVerticesWritesNothing) {
    const uint32_t from = put();
    testing::internal::CaptureStderr();
    // Ranges are sent as count less one, so zero has no encoding. The entry reports it and returns
    // before the call to 0x00120370, with eax still equal to Put.
    GuestCallResult r = GuestCall(0x00118440).args({5, 100, 0}).pops(12).result(Result::Regs).run();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("draw of 0 vertices"), std::string::npos);
    EXPECT_EQ(put(), from);
    EXPECT_EQ(r.eax, from);
    EXPECT_FALSE(called(0x00118452, 0x00120370));
}

TEST_F(Draws, IndexedStreamDrawEdgeCases) {
    // Two indices go in each dword and an odd last one follows through 0x1808, so a count of 1
    // still gets an empty 0x1800 header. In the long draws 479 and 511 words plus their header are
    // multiples of eight dwords, which keeps the next header on a 32-byte boundary.
    const struct {
        uint32_t count, put_mod32;
        std::vector<uint32_t> element_counts;  // the 0x1800 headers' counts
        bool odd;
    } cases[] = {
        {1, 0, {0}, true},
        {3, 0, {1}, true},
        {4, 0, {2}, false},
        {2000, 24, {479, 511, 10}, false},  // a = 0, r = 978
        {2001, 24, {479, 511, 10}, true},
        {200, 0, {5, 95, 0}, false},  // a = 6: 5 words to the boundary, then 95
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        set_field(kPut, start() + 0x1000 + c.put_mod32);
        const uint32_t from = put();
        GuestCallResult r = GuestCall(0x001184E0).args({4, c.count, indices(c.count)}).pops(12).result(Result::Eax).run();
        std::vector<uint32_t> counts;
        for (const Header& h : headers(from))
            if (h.method == 0x1800) counts.push_back(h.count);
        EXPECT_EQ(counts, c.element_counts);
        Commands cmds = decode_pushbuffer(from, put());
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < c.count; i++) expected.push_back(index_value(i));
        EXPECT_EQ(elements(cmds), expected);
        EXPECT_EQ(cmds.front(), (PbCommand{0x17FC, 4}));
        EXPECT_EQ(cmds.back(), (PbCommand{0x17FC, 0}));
        // The odd index must come directly before the closing 0x17FC.
        EXPECT_EQ(cmds[cmds.size() - 2].method == 0x1808, c.odd);
        EXPECT_EQ(r.eax, field(kStateFlags));
        EXPECT_EQ(field(kStateFlags) & 0x1800, 0u);
    }
}

// Random index counts and put offsets: the indices come back in order, no
// header carries more than 2047 words and every bulk header is aligned.
TEST_F(Draws, IndexedStreamDrawPacketsOverRandomCounts) {
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 random(38);
    for (int trial = 0; trial < 150; trial++) {
        const uint32_t count = 1 + random() % 6000, offset = 4 * (random() % 8);
        SCOPED_TRACE(testing::Message() << count << " at +" << offset);
        set_field(kPut, start() + 0x1000 + offset);
        const uint32_t from = put();
        GuestCall(0x001184E0).args({4, count, indices(count)}).pops(12).result(Result::Eax).run();
        Commands cmds = decode_pushbuffer(from, put());
        std::vector<uint32_t> got = elements(cmds), want;
        for (uint32_t i = 0; i < count; i++) want.push_back(index_value(i));
        ASSERT_EQ(got, want);
        // Dwords from the end of the 8-byte begin packet to the next 32-byte boundary. At offset 0
        // that is 24 bytes, so a is 6 and bulk packets start at 2 * 6 + 62 = 74 indices.
        const uint32_t a = ((0u - (from + 8)) & 31) >> 2;
        const bool bulk = count >= 2 * a + 62;
        std::vector<Header> h = headers(from);
        size_t first_bulk = 0;
        while (first_bulk < h.size() && h[first_bulk].method != 0x1800) first_bulk++;
        // With a nonzero, the first 0x1800 packet is the filler that reaches the boundary, its
        // header included in a. It may start unaligned; the ones after it may not.
        if (bulk && a != 0) first_bulk++;
        for (size_t k = 0; k < h.size(); k++) {
            ASSERT_LE(h[k].count, 2047u);
            if (bulk && h[k].method == 0x1800 && k >= first_bulk) { ASSERT_EQ(h[k].at % 32, 0u) << k; }
        }
    }
}

// Make-space while a pair is open holds the fence back; the closing entry
// writes it, then clears both flags.
TEST_F(Draws, HeldBackFenceIsWrittenByTheClosingEntry) {
    set_gpu_at(start());
    GuestCall(0x001187F0).args({5}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(field(kStateFlags) & 0x800, 0x800u);
    // Put at the limit leaves no room, so the next entry has to make space while the pair is still
    // open.
    set_field(kLimit, put());  // the next writer must make space
    const uint32_t from = put();
    GuestCall(0x00118790).args({0xFFFFFFFF, 1, 2, 3, 4}).pops(20).result(Result::Eax).run();
    EXPECT_EQ(field(kStateFlags) & 0x1800, 0x1800u);
    GuestCall(0x00118750).args({3, 7, 8}).pops(12).result(Result::Eax).run();
    GuestCall(0x00118830).pops(0).run();
    Commands c = decode_pushbuffer(from, put());
    // The fence's time is not known beforehand, so it is taken from the stream itself: four
    // position dwords, two attribute dwords and the end come before it. The size check avoids
    // reading past a short stream.
    const uint32_t time = c.size() > 7 ? c[7].data : 0;
    EXPECT_EQ(c, (Commands{{0x1518, 1}, {0x151C, 2}, {0x1520, 3}, {0x1524, 4}, {0x1898, 7}, {0x189C, 8},
                           {0x17FC, 0}, {0x1D70, time}, {0x1D90, 0}, {0x1D90, 0}}));
    EXPECT_TRUE(called(0x00118832, 0x0011A830));
    EXPECT_EQ(field(kStateFlags) & 0x1800, 0u);
}

TEST_F(Draws, ImmediateAttributesByRegister) {
    // The four-value form writes from 0x1A00 + 16 * register, so 2 gives 0x1A20; the two-value
    // form writes from 0x1880 + 8 * register. The arguments are passed as raw bits, so small
    // integers serve to tell them apart.
    const uint32_t from = put();
    const uint32_t four = GuestCall(0x00118790).args({2, 5, 6, 7, 8}).pops(20).result(Result::Eax).run().eax;
    EXPECT_EQ(four, put());
    const uint32_t two = GuestCall(0x00118750).args({0, 9, 10}).pops(12).result(Result::Eax).run().eax;
    EXPECT_EQ(two, put());
    EXPECT_EQ(decode_pushbuffer(from, put()),
              (Commands{{0x1A20, 5}, {0x1A24, 6}, {0x1A28, 7}, {0x1A2C, 8}, {0x1880, 9}, {0x1884, 10}}));
}

// The tails entered by the routine's jump, with its frame and saved
// registers in place, finish as the whole routine does.
TEST_F(Draws, TailEntriesEqualTheWholeRoutine) {
    // An odd count enters the tail that still has one index to send, an even one the tail after
    // it. Both are far below the bulk threshold, so a single pair packet precedes the tail.
    for (uint32_t count : {5u, 6u}) {
        SCOPED_TRACE(count);
        const uint32_t idx = indices(count);
        set_field(kPut, start() + 0x1000);
        const uint32_t from = put();
        set_field(kStateFlags, 0x800);
        GuestCallResult whole = GuestCall(0x001184E0).args({4, count, idx}).pops(12).result(Result::Eax).run();
        const Commands want = decode_pushbuffer(from, put());
        const uint32_t want_put = put();

        // Again, up to the tail: the begin words and the pair packet.
        set_field(kPut, start() + 0x1000);
        // Clears the first run's packets so that leftovers cannot pass for the tail's output.
        for (uint32_t at = from; at < want_put; at += 4) wr32(at, 0);
        set_field(kStateFlags, 0x800);
        const uint32_t words = count >> 1;
        uint32_t at = from;
        wr32(at, 0x000417FC);
        wr32(at + 4, 4);
        // For 5 indices words is 2 and the header 0x40081800; the fifth index is left to the tail.
        wr32(at + 8, 0x40001800 | (words << 18));
        for (uint32_t k = 0; k < words; k++) wr32(at + 12 + 4 * k, rd32(idx + 4 * k));
        at += 12 + 4 * words;

        const uint32_t esp0 = g_esp, ebp0 = g_ebp;
        // Builds the stack as the routine would have it: arguments from last to first, a return
        // address, the caller's ebp, then its esi and edi. The tail unwinds exactly this, so the
        // order and number of pushes matter.
        for (uint32_t a : {idx, count, 4u}) vavodo_push32(a);
        vavodo_push32(0x00012345);
        vavodo_push32(ebp0);
        g_ebp = g_seh_ebp = g_esp;
        vavodo_push32(0x5E5E5E5E);  // the caller's esi and edi
        vavodo_push32(0xD1D1D1D1);
        // esi points to the first index not yet sent and edi to the next free ring dword, which
        // the tail continues from.
        g_esi = idx + 4 * words;
        g_edi = at;
        if (count & 1)
            sub_00118700();
        else
            sub_0011870F();
        // esp0 was taken before the arguments were pushed, so equality shows that the tail removed
        // the frame, the return address and the 12 argument bytes.
        EXPECT_EQ(g_esp, esp0);
        EXPECT_EQ(g_ebp, ebp0);
        EXPECT_EQ(g_esi, 0x5E5E5E5Eu);
        EXPECT_EQ(g_edi, 0xD1D1D1D1u);
        EXPECT_EQ(g_eax, whole.eax);
        EXPECT_EQ(put(), want_put);
        EXPECT_EQ(decode_pushbuffer(from, put()), want);
    }
}

}  // namespace
}  // namespace vavodo_test
