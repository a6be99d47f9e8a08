// The read issue's bounds, the ring read and the byte window over both source
// kinds, the chunked copy and the cancel of a file's outstanding requests.
#include <gtest/gtest.h>

#include "decoder_bench.h"
#include "runtime/guest_calls.h"
#include "support/import_slots.h"

using namespace vavodo_test;
namespace ad = decoder::audio_decoder;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Fixture with a decoder whose ring state is written directly, so the read bounds and windows can
// be tested at exact byte positions without streaming a file.
class ByteWindow : public DecoderBench {
protected:
    // A decoder whose ring of `ring` bytes has `read` bytes of the pass read.
    uint32_t source(uint32_t ring, uint32_t read, uint32_t flags = 0) {
        const uint32_t o = constructed();
        wr32(o + ad::kRingSize, ring);
        // The data begins 0x400 bytes into the file. kReadOffset counts from the file's start,
        // while ring positions and kConsumedPos count from the data's start, so mixing the two
        // shows up as an error of 0x400.
        wr32(o + ad::kStartOffset, 0x400);
        wr32(o + ad::kReadOffset, 0x400 + read);
        wr32(o + ad::kReadRing, heap(ring));
        wr32(o + ad::kFileHandle, kHandle);
        wr32(o + ad::kFlags, flags);
        return o;
    }
    uint32_t issue(uint32_t o) { return GuestCall(0x0014FAC8).ecx(o).pops(0).result(Result::Eax).run().eax; }
    // Asks for count bytes at pos. The result is the number of bytes served, and the address of
    // the first one is stored at out.
    uint32_t window(uint32_t src, uint32_t pos, uint32_t count, uint32_t out) {
        return GuestCall(0x0014FCC5).args({0x1111, src, pos, count, out}).pops(20).result(Result::Eax).run().eax;
    }
};

// The consumer half a ring behind stops the reads; the read that passes the
// end of the data is the last, rounded up to 2048 bytes.
TEST_F(ByteWindow, ReadIssueBounds) {
    struct Row {
        uint32_t read, consumed, last_packet, packet, size;  // size 0: no read
        uint32_t flags;
    };
    // The ring is 0x20000, so half is 0x10000. In the third row the data ends at 0x12345, leaving
    // 0x2345 bytes, which round up to 0x2800. Flag 0x08 marks the read under way and 0x10 is added
    // when it is the last.
    const Row rows[] = {
        {0x10000, 0x0000, 0, 0, 0, 0},                       // a half ring unread: none
        {0x10000, 0x0001, 0, 0, 0x10000, 0x08},              // just below: a full half ring
        {0x10000, 0x0001, 0x12000, 0x345, 0x2800, 0x18},     // data end 0x12345
        {0x10000, 0x0001, 0x1F800, 0x800, 0x10000, 0x08},    // end at read + half: not below
        {0x10000, 0x0001, 0x1F800, 0x7FF, 0x10000, 0x18},    // one below: the last
        {0x10000, 0x0001, 0x10000, 0x001, 0x0800, 0x18},     // one byte: one 2048 block
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.consumed << " " << row.last_packet << "+" << row.packet);
        // Each row counts its own reads, so those recorded for the row before have to go.
        sys().read_file.calls.clear();
        const uint32_t o = source(0x20000, row.read);
        wr32(o + ad::kConsumedPos, row.consumed);
        wr32(o + format_info::kLastPacketPos, row.last_packet);
        wr32(o + format_info::kPacketSize, row.packet);
        EXPECT_EQ(issue(o), 0u);
        ASSERT_EQ(sys().read_file.calls.size(), row.size ? 1u : 0u);
        EXPECT_EQ(rd32(o + ad::kFlags), row.flags);
        if (row.size) {
            // The target is the read position within the ring: 0x10000 bytes in, the start of the
            // second half.
            EXPECT_EQ(sys().read_file.calls[0].arg(1), rd32(o + ad::kReadRing) + 0x10000);
            EXPECT_EQ(sys().read_file.calls[0].arg(2), row.size);
        }
    }
}

TEST_F(ByteWindow, ReadIssueOutcomes) {
    const uint32_t done = source(0x8000, 0, decoder_flags::kLastReadIssued);
    EXPECT_EQ(issue(done), 0u);
    EXPECT_EQ(sys().read_file.calls.size(), 0u);
    struct Row {
        uint32_t error, result, flags;
    };
    // ReadFile reporting failure makes the last error decide: 997 is ERROR_IO_PENDING, the normal
    // answer for an overlapped read, and any other code here becomes E_FAIL. A failed read leaves
    // 0x10 set without 0x08.
    sys().read_file.returns_eax(0);
    for (const Row row : {Row{997, 0, 0x08}, Row{998, 0x80004005u, 0x10}, Row{38, 0x80004005u, 0x10}}) {
        SCOPED_TRACE(row.error);
        set_last_error(row.error);
        const uint32_t o = source(0x8000, 0x4000);
        // Everything read has been consumed, so the half-ring limit does not hold the read back.
        wr32(o + ad::kConsumedPos, 0x4000);
        EXPECT_EQ(issue(o), row.result);
        EXPECT_EQ(rd32(o + ad::kFlags), row.flags);
    }
}

// A pump while the read is still pending changes nothing.
TEST_F(ByteWindow, APumpWhileTheReadIsPendingChangesNothing) {
    const uint32_t o = source(0x8000, 0, decoder_flags::kReadInFlight | decoder_flags::kHeaderPending);
    // No bytes and error 996, ERROR_IO_INCOMPLETE: the overlapped read has not finished yet.
    completions.push_back({0, 996});
    EXPECT_EQ(GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(o + ad::kFlags), decoder_flags::kReadInFlight | decoder_flags::kHeaderPending);
    EXPECT_EQ(header_open().calls.size(), 0u);
    EXPECT_EQ(sys().read_file.calls.size(), 0u);
    // Complete: the bytes counted, ready, the header opened, the next read issued.
    completions.push_back({0x4000, 0});
    // Once 0x4000 bytes are counted, one consumed byte leaves 0x3FFF unread, just under half of
    // the 0x8000 ring. With 0 consumed the pump would issue no further read.
    wr32(o + ad::kConsumedPos, 1);
    EXPECT_EQ(GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax, 0u);
    // The start offset 0x400 plus the 0x4000 bytes that just completed.
    EXPECT_EQ(rd32(o + ad::kReadOffset), 0x4400u);
    EXPECT_EQ(rd32(o + ad::kFlags), decoder_flags::kReady | decoder_flags::kReadInFlight);
    EXPECT_EQ(header_open().calls.size(), 1u);
    ASSERT_EQ(sys().read_file.calls.size(), 1u);
    EXPECT_EQ(sys().read_file.calls[0].arg(1), rd32(o + ad::kReadRing) + 0x4000);
    // A refused read reaches the pump's caller.
    completions.push_back({0x4000, 0});
    sys().read_file.returns_eax(0);
    set_last_error(5);
    // After the second completion 0x8000 bytes are read, so 0x4001 is again the smallest consumed
    // position that lets a read go out.
    wr32(o + ad::kConsumedPos, 0x4001);
    EXPECT_EQ(GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax, 0x80004005u);
}

// The ring read never wraps: served across the end as two windows; after
// the last read nothing beyond the bytes read.
TEST_F(ByteWindow, TheRingReadClipsAtTheEndAndStopsPastTheData) {
    const uint32_t ring = 0x8000;
    const uint32_t o = source(ring, 0x9000);
    const uint32_t out = heap(4);
    // Only 10 bytes remain before the ring's end, so 128 are cut to 10. The caller gets the other
    // 118 by asking again at the position that follows.
    EXPECT_EQ(window(o, ring - 10, 128, out), 10u);
    EXPECT_EQ(rd32(out), rd32(o + ad::kReadRing) + ring - 10);
    // The consumed position is set to the start of the window, not its end, so bytes still being
    // looked at do not count as free for the next read.
    EXPECT_EQ(rd32(o + ad::kConsumedPos), ring - 10);
    EXPECT_EQ(window(o, ring, 118, out), 118u);
    EXPECT_EQ(rd32(out), rd32(o + ad::kReadRing));
    EXPECT_EQ(window(o, ring + 0x20, 0x10, out), 0x10u);
    EXPECT_EQ(rd32(out), rd32(o + ad::kReadRing) + 0x20);

    wr32(o + ad::kFlags, decoder_flags::kLastReadIssued);
    wr32(out, 0x77);
    // 0x8FF0 + 0x11 = 0x9001, while 0x9000 bytes were read. The request is refused whole rather
    // than shortened, and neither the output nor the consumed position moves.
    EXPECT_EQ(window(o, 0x8FF0, 0x11, out), 0u);  // one byte past the bytes read
    EXPECT_EQ(rd32(out), 0x77u);
    EXPECT_EQ(rd32(o + ad::kConsumedPos), ring + 0x20);
    EXPECT_EQ(window(o, 0x8FF0, 0x10, out), 0x10u);  // the last byte read
    EXPECT_EQ(rd32(o + ad::kConsumedPos), 0x8FF0u);
}

// A source of kind 1 (the word at + 4) keeps a flat buffer: its address at + 52, the position of
// its first byte at + 60, its length at + 148 and the last position served at + 64. A routine at +
// 68 takes over from the buffer, with its context at + 72.
TEST_F(ByteWindow, KindOneSourcesServeTheirBufferOrFetchRoutine) {
    const uint32_t src = heap(160), buffer = heap(0x100), out = heap(4);
    vavodo_kernel_call(kSlotInitCs, 0x00012345, {src + 108});
    wr32(src + 4, 1);
    wr32(src + 52, buffer);
    wr32(src + 60, 0x1000);
    wr32(src + 148, 0x100);
    struct Row {
        uint32_t pos, count, result;
    };
    // The buffer covers 0x1000 to 0x10FF. A request may end exactly at 0x1100, but one byte more
    // gives 0 and no partial window.
    for (const Row row : {Row{0x1000, 0x100, 0x100}, Row{0x1000, 0x101, 0}, Row{0x10F0, 0x10, 0x10},
                          Row{0x10F0, 0x11, 0}, Row{0x1100, 0, 0}, Row{0x1080, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << std::hex << row.pos << " " << row.count);
        wr32(out, 0);
        // A marker that shows whether the position was stored: a refused request must leave it
        // alone.
        wr32(src + 64, 0xEEEE);
        EXPECT_EQ(window(src, row.pos, row.count, out), row.result);
        EXPECT_EQ(rd32(out), row.result ? buffer + row.pos - 0x1000 : 0u);
        EXPECT_EQ(rd32(src + 64), row.result ? row.pos : 0xEEEEu);
    }
    FakeFn fetch(0x00151000, 16);
    fetch.returns_eax(0x33);
    wr32(src + 68, 0x00151000);
    wr32(src + 72, 0xABCD);
    // Position 5 lies before the buffer's first byte, so the buffer could not have served it. The
    // routine's own return value is passed on unchanged.
    EXPECT_EQ(window(src, 5, 6, out), 0x33u);
    ASSERT_EQ(fetch.calls.size(), 1u);
    EXPECT_EQ(fetch.calls[0].args, (std::vector<uint32_t>{0xABCD, 5, 6, out}));
}

TEST_F(ByteWindow, TheChunkedCopyAsksForAtMost128Bytes) {
    const uint32_t o = source(0x1000, 0x1000);
    const uint32_t ring = rd32(o + ad::kReadRing);
    // The factor 7 is odd, so the pattern repeats only every 256 bytes and a chunk copied from a
    // nearby wrong offset would be noticed.
    for (uint32_t i = 0; i < 0x1000; i++) wr8(ring + i, static_cast<uint8_t>(i * 7 + 3));
    const uint32_t parser = heap(container_parser::kBytes), dest = heap(0x200);
    wr32(parser + container_parser::kByteSource, o);
    auto copy = [&](uint32_t pos, uint32_t count, uint32_t to) {
        return GuestCall(0x00150C1E).args({parser, pos, count, to}).pops(16).result(Result::Eax).run().eax;
    };
    // 300 bytes go as 128 + 128 + 44, so the last window starts at 0x100 + 256 = 0x200.
    EXPECT_EQ(copy(0x100, 300, dest), 300u);
    for (uint32_t i = 0; i < 300; i++) ASSERT_EQ(rd8(dest + i), static_cast<uint8_t>((0x100 + i) * 7 + 3)) << i;
    EXPECT_EQ(rd32(o + ad::kConsumedPos), 0x200u);  // the third chunk's start
    EXPECT_EQ(copy(0x100, 0, dest), 0u);
    EXPECT_EQ(copy(0x100, 16, 0), 0u);
    // Only 0x10 of the 0x20 bytes lie before the ring's end. The copy reports 0 for such a short
    // window, not the part it could get.
    EXPECT_EQ(copy(0x0FF0, 0x20, dest), 0u);  // clipped at the ring's end
}

// Fixture for the cancel of a file's requests. It puts a doubly linked request list into guest
// memory and replaces the kernel calls with fakes, so the unlinking, the statuses and the order of
// calls can all be checked.
class RequestCancel : public ByteWindow {
protected:
    static constexpr uint32_t kData = 0x00302000, kFileObject = 0x00303000, kOther = 0x00303100;
    void SetUp() override {
        ByteWindow::SetUp();
        wr32(0x00170170, kData);
        wr32(0x00170174, 0x00304000);
        run_real_cancel();
        kernel_ = std::make_unique<Kernel>();
        head_ = kData + 40;
        // An empty list is a head whose forward and back links point to itself; request() relies
        // on this to append the first entry.
        wr32(head_, head_);
        wr32(head_ + 4, head_);
        // Stands for the kernel's handle lookup: only kHandle resolves, and its object is written
        // through the third argument. Any other handle gets 0xC0000008, STATUS_INVALID_HANDLE.
        kernel_->reference.body([this](const FakeCall& c) {
            g_eax = c.arg(0) == kHandle ? 0 : 0xC0000008;
            if (g_eax == 0) wr32(c.arg(2), kFileObject);
        });
    }
    // A request whose list entry lies 60 bytes in; appended to the kernel list.
    uint32_t request(uint32_t file, uint8_t flags) {
        const uint32_t r = heap(0x80), entry = r + 60;
        // Offsets are taken from the list entry. Seen from the request itself, the flags are at +
        // 5, the status at + 44 and the file object at + 96.
        wr8(entry - 55, flags);
        wr32(entry + 36, file);
        // 0x103 is STATUS_PENDING, so a request the cancel passes over can be recognised by its
        // unchanged status.
        wr32(entry - 16, 0x103);
        const uint32_t tail = rd32(head_ + 4);
        // Tail insertion with the forward link at + 0 and the back link at + 4. The old tail is
        // read first, because its forward link and the head's back link are both overwritten.
        wr32(entry, head_);
        wr32(entry + 4, tail);
        wr32(tail, entry);
        wr32(head_ + 4, entry);
        return r;
    }
    uint32_t cancel(uint32_t handle) {
        return GuestCall(0x00107747).args({handle}).pops(4).result(Result::Eax).run().eax;
    }
    void TearDown() override {
        // Removes the kernel fakes before the bench beneath them is taken down, the reverse of
        // SetUp.
        kernel_.reset();
        ByteWindow::TearDown();
    }
    // One fake per import slot. The second number is the stack bytes the call pops: 12 for three
    // stack arguments, 0 where the arguments arrive in registers.
    struct Kernel {
        SlotFake reference{0x0017006C, 12}, dereference{0x00170064, 0}, raise{0x00170088, 0},
            lower{0x00170084, 0}, complete{0x001700F0, 0}, insert_dpc{0x00170128, 12};
    };
    uint32_t head_ = 0;
    std::unique_ptr<Kernel> kernel_;
};

TEST_F(RequestCancel, AHandleThatDoesNotResolveSetsTheLastError) {
    FakeFn to_error(0x000FA027, 4);
    EXPECT_EQ(cancel(0xFFFFFFFFu), 0u);
    ASSERT_EQ(to_error.calls.size(), 1u);
    EXPECT_EQ(to_error.calls[0].arg(0), 0xC0000008u);
    // The type passed for the lookup is the value SetUp stored at 0x00170174.
    EXPECT_EQ(kernel_->reference.calls[0].arg(1), 0x00304000u);
    // The failure comes before the list is touched: the interrupt level is never raised, and with
    // no reference taken there is none to give back.
    EXPECT_EQ(kernel_->raise.calls.size(), 0u);
    EXPECT_EQ(kernel_->dereference.calls.size(), 0u);
}

// Only this file's requests without flag 0x10 are completed as cancelled,
// inside the cancel; no DPC is queued.
TEST_F(RequestCancel, PendingRequestsAreCompletedCancelledBeforeItReturns) {
    // The level in force before the raise. The cancel has to hand the same value to the lowering
    // call, which is checked below.
    kernel_->raise.returns_eax(0);
    // 0xEF sets every flag except 0x10, so completing that request shows that no other bit
    // protects it.
    const uint32_t mine = request(kFileObject, 0x00), busy = request(kFileObject, 0x10),
                   other = request(kOther, 0x00), also = request(kFileObject, 0xEF);
    // The second register argument of the completion, the priority boost, must be 0.
    kernel_->complete.body([](const FakeCall&) { EXPECT_EQ(g_edx & 0xFF, 0u); });
    EXPECT_EQ(cancel(kHandle), 1u);
    ASSERT_EQ(kernel_->complete.calls.size(), 2u);
    // Completion is given the request's start, not its list entry 60 bytes in, and follows the
    // order of the list.
    EXPECT_EQ(kernel_->complete.calls[0].ecx, mine);
    EXPECT_EQ(kernel_->complete.calls[1].ecx, also);
    // 0xC0000120 is STATUS_CANCELLED; it replaces the pending status in the two completed requests
    // only.
    EXPECT_EQ(rd32(mine + 44), 0xC0000120u);
    EXPECT_EQ(rd32(also + 44), 0xC0000120u);
    EXPECT_EQ(rd32(busy + 44), 0x103u);
    EXPECT_EQ(rd32(other + 44), 0x103u);
    // The kernel list keeps the other two, linked both ways.
    EXPECT_EQ(rd32(head_), busy + 60);
    EXPECT_EQ(rd32(busy + 60), other + 60);
    EXPECT_EQ(rd32(other + 60), head_);
    EXPECT_EQ(rd32(head_ + 4), other + 60);
    EXPECT_EQ(rd32(other + 64), busy + 60);
    EXPECT_EQ(kernel_->insert_dpc.calls.size(), 0u);
    ASSERT_EQ(kernel_->lower.calls.size(), 1u);
    EXPECT_EQ(kernel_->lower.calls[0].ecx & 0xFF, 0u);
    // The reference taken by the handle lookup is given back exactly once.
    ASSERT_EQ(kernel_->dereference.calls.size(), 1u);
    EXPECT_EQ(kernel_->dereference.calls[0].ecx, kFileObject);
    EXPECT_GT(kernel_->lower.calls[0].seq, kernel_->complete.calls[1].seq);  // completed at DISPATCH_LEVEL
}

TEST_F(RequestCancel, NoOutstandingRequestsCompletesNothing) {
    // Success means that the handle resolved, not that something was cancelled, and the file
    // reference is still released.
    EXPECT_EQ(cancel(kHandle), 1u);
    EXPECT_EQ(kernel_->complete.calls.size(), 0u);
    EXPECT_EQ(rd32(head_), head_);
    EXPECT_EQ(kernel_->dereference.calls.size(), 1u);
}

TEST_F(RequestCancel, TheCompletionRoutineWalksItsList) {
    const uint32_t list = heap(8);
    wr32(list, list);
    wr32(list + 4, list);
    // request() appends to whatever head_ points to, so this sends the next two entries to the
    // private list instead of the kernel's.
    head_ = list;
    // The second request belongs to another file and carries flag 0x10, yet it is completed too:
    // this routine takes its whole list without the checks that the cancel makes.
    const uint32_t a = request(kFileObject, 0), b = request(kOther, 0x10);
    GuestCall(0x00107720).args({0x1234, list, 7, 8}).pops(16).result(Result::None).run();
    ASSERT_EQ(kernel_->complete.calls.size(), 2u);
    EXPECT_EQ(kernel_->complete.calls[0].ecx, a);
    EXPECT_EQ(kernel_->complete.calls[1].ecx, b);
    EXPECT_EQ(rd32(b + 44), 0xC0000120u);
}

}  // namespace
