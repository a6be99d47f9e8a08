// A stream's packets: submission, the status word, completion through the
// callback or the event, and delivery of the completed list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Follows a packet from submission to completion by calling guest routines at fixed addresses and
// reading guest memory back. A record leaves the free list at +0xB8, waits on the pending list at
// +0xB0, passes through a segment list to the completed list at +0xC0, and returns to the free
// list once delivered. Flag 0x0020 holds servicing, so tests that set it see their packets stay
// pending. The outcome shows in the caller's size and status words and in the calls the fakes
// recorded.
const uint32_t kPending = 0x8000000A, kFlushed = 0x80004004;

std::vector<uint8_t> guest_bytes(uint32_t at, uint32_t n) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(rd8(at + i));
    return out;
}

class StreamPackets : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        set_event_ = std::make_unique<SlotFake>(0x0016FFF4, 8);
    }
    void TearDown() override {
        set_event_.reset();
        StreamTest::TearDown();
    }
    // A packet record on the completed list with a copy of `p` and a stamped
    // status.
    uint32_t completed_entry(uint32_t p, uint32_t stamped) {
        // Takes the first free record, so the free list must not be empty: the head itself would
        // be read and unlinked instead.
        const uint32_t e = rd32(voice_ + 0xB8);
        // Next is at +0 and previous at +4, so these two writes close the gap; the record's own
        // links are stale until append_entry sets them.
        wr32(rd32(e + 4), rd32(e));
        wr32(rd32(e) + 4, rd32(e + 4));
        // The six packet words land at +0x08 to +0x1F of the 40-byte record, below the progress at
        // +0x20 and the status at +0x24.
        for (uint32_t i = 0; i < 24; i += 4) wr32(e + 8 + i, rd32(p + i));
        wr32(e + 0x24, stamped);
        dsound::append_entry(voice_ + 0xC0, e);
        return e;
    }
    std::unique_ptr<SlotFake> set_event_;
};

TEST_F(StreamPackets, SubmitMarksThePacketPendingAndQueuesItBehindTheOthers) {
    make_stream(1, 0x0801 | 0x0020);  // held, stop when drained, servicing held
    const uint32_t data = heap(256), first = packet(data, 64), second = packet(data + 64, 128, 0x1234);
    EXPECT_EQ(submit(first), 0u);
    EXPECT_EQ(submit(second), 0u);
    EXPECT_EQ(size_out(second), 0u);
    EXPECT_EQ(status_out(second), kPending);
    EXPECT_EQ(flags() & 0x0800, 0);
    // Each submit cancels kind 3 and then kind 1, so two submits give the pair twice.
    EXPECT_EQ(cancelled(), (std::vector<uint32_t>{3, 1, 3, 1}));
    const std::vector<uint32_t> pending = on_list(voice_ + 0xB0);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(on_list(voice_ + 0xB8).size(), 2u);
    const uint32_t e = pending[1];
    for (uint32_t i = 0; i < 24; i += 4) EXPECT_EQ(rd32(e + 8 + i), rd32(second + i)) << i;
    EXPECT_EQ(rd32(e + 0x20), 0u);
    EXPECT_EQ(rd32(e + 0x24), kPending);
    ASSERT_EQ(lock_pages_->calls.size(), 2u);
    EXPECT_EQ(lock_pages_->calls[1].args, (std::vector<uint32_t>{data + 64, 128, 0}));
    EXPECT_TRUE(apu_.writes().empty());  // nothing placed while servicing is held
    EXPECT_EQ(irql(), 0);
}

TEST_F(StreamPackets, AFailedVoiceAllocationQueuesNothing) {
    make_stream(1, 0);
    take_answer_ = 0x88780032;
    const uint32_t p = packet(heap(64), 64);
    EXPECT_EQ(submit(p), 0x88780032u);
    // The size and the pending status are written even though the submit fails, while the record
    // stays on the free list and no pages are locked.
    EXPECT_EQ(size_out(p), 0u);
    EXPECT_EQ(status_out(p), kPending);
    EXPECT_TRUE(on_list(voice_ + 0xB0).empty());
    EXPECT_EQ(on_list(voice_ + 0xB8).size(), size_t{kPackets});
    EXPECT_TRUE(lock_pages_->calls.empty());
}

TEST_F(StreamPackets, ASubmitWithNoFreeRecordIsRefusedAndTouchesNothing) {
    make_stream(1, 0x0020);  // servicing held: a queued packet stays pending
    // Only the head is emptied; the records' memory is kept, so one of them can be appended again
    // below.
    self_link(voice_ + 0xB8);
    const std::vector<uint8_t> before = guest_bytes(voice_, 0x1A0);
    const uint32_t p = packet(heap(64), 64);
    testing::internal::CaptureStderr();
    EXPECT_EQ(submit(p), 0x88780032u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no free packet record"), std::string::npos);
    EXPECT_EQ(guest_bytes(voice_, 0x1A0), before) << "the completed list and the records' block are kept";
    // The fill patterns from packet() survive, unlike after a failed voice allocation, which
    // leaves 0 and the pending status.
    EXPECT_EQ(size_out(p), 0xDDDDDDDDu);
    EXPECT_EQ(status_out(p), 0xEEEEEEEEu);
    EXPECT_TRUE(take_->calls.empty());
    EXPECT_TRUE(cancelled().empty());
    EXPECT_TRUE(lock_pages_->calls.empty());
    // One record back on the free list: the next submit queues it.
    dsound::append_entry(voice_ + 0xB8, entries_);
    EXPECT_EQ(submit(p), 0u);
    EXPECT_EQ(on_list(voice_ + 0xB0), std::vector<uint32_t>{entries_});
}

TEST_F(StreamPackets, StatusWordFollowsTheFlagsAndTheFreeRecords) {
    // Bit 0 of the answer says that a free record exists. In these rows the upper half stays 0
    // unless flag 0x0001 is joined by 0x0002 or 0x8000; it is then 1, or 2 with 0x0004 or 0x0040,
    // or 6 with 0x0400, which wins over 0x0004. So 0x0407 without a free record gives 0x00060000,
    // and 0x7FFE gives just 1 because 0x0001 is missing.
    const struct {
        uint16_t flags;
        bool free_left;
        uint32_t status;
    } rows[] = {
        {0x0000, true, 0x00000001},  {0x0001, true, 0x00000001},  {0x8001, true, 0x00010001},
        {0x0003, true, 0x00010001},  {0x0007, true, 0x00020001},  {0x0043, true, 0x00020001},
        {0x0403, true, 0x00060001},  {0x0003, false, 0x00010000}, {0x8003, false, 0x00010000},
        {0x0407, false, 0x00060000},
        // Stopping or started without held; every bit but the paused kinds.
        {0x8000, true, 0x00000001},  {0x0002, true, 0x00000001},  {0xFBBB, true, 0x00010001},
        {0x7FFE, true, 0x00000001},
    };
    for (const auto& r : rows) {
        make_stream(1, r.flags);
        if (!r.free_left) self_link(voice_ + 0xB8);
        EXPECT_EQ(status(), r.status) << std::hex << r.flags << " " << r.free_left;
        // Self-linking the head dropped all the records; one put back is enough for a later row
        // that expects a free one.
        if (!r.free_left) dsound::append_entry(voice_ + 0xB8, entries_);
    }
}

TEST_F(StreamPackets, BusyWhilePacketsWaitOrAListIsInFlight) {
    make_stream(1, 0x0001);
    EXPECT_EQ(call(0x0012FABF, 0), 0u);
    // Either condition is enough alone: first the count of lists in flight, then, with that count
    // back at 0, a record on the pending list.
    wr32(voice_ + 0x19C, 1);
    EXPECT_EQ(call(0x0012FABF, 0), 1u);
    wr32(voice_ + 0x19C, 0);
    dsound::append_entry(voice_ + 0xB0, heap(40));
    EXPECT_EQ(call(0x0012FABF, 0), 1u);
}

TEST_F(StreamPackets, APacketCompletesThroughTheCallbackOrItsEvent) {
    // The callback takes precedence: the first row also carries an event word, yet only the
    // callback runs, with that word as its second argument, and its return value becomes the
    // routine's. Without a callback the word is signalled as an event and the result is 0. The
    // last row has null output pointers, which must be skipped.
    const struct {
        const char* name;
        uint32_t callback, event;
        bool outputs;
        uint32_t result;
        size_t callbacks, signals;
    } rows[] = {
        {"callback", kCallback, 0x0E7E, true, 0xCAFE, 1, 0},
        {"event", 0, 0x0E7E, true, 0, 0, 1},
        {"neither", 0, 0, false, 0, 0, 0},
    };
    callback_->returns_eax(0xCAFE);
    for (const auto& r : rows) {
        callback_->calls.clear();
        set_event_->calls.clear();
        const uint32_t p = packet(0x00ABC000, 300, r.event, r.outputs);
        const uint32_t result = GuestCall(0x0012FA58)
                                    .args({p, 300, r.callback, 0xC0C0, 0x80004004})
                                    .pops(20)
                                    .result(Result::Eax)
                                    .run()
                                    .eax;
        EXPECT_EQ(result, r.result) << r.name;
        ASSERT_EQ(callback_->calls.size(), r.callbacks) << r.name;
        ASSERT_EQ(set_event_->calls.size(), r.signals) << r.name;
        if (r.callbacks) { EXPECT_EQ(callback_->calls[0].args, (std::vector<uint32_t>{0xC0C0, r.event, 0x80004004})); }
        if (r.signals) { EXPECT_EQ(set_event_->calls[0].args, (std::vector<uint32_t>{r.event, 0})); }
        if (r.outputs) {
            EXPECT_EQ(size_out(p), 300u) << r.name;
            EXPECT_EQ(status_out(p), 0x80004004u) << r.name;
        }
    }
}

TEST_F(StreamPackets, AStampedStatusWinsOverTheOneDeliveryPasses) {
    make_stream(1, 0x0003);
    wr32(settings_ + 0xBC, kCallback);
    wr32(settings_ + 0xC0, 0xC0C0);
    const uint32_t played = packet(0x00ABC000, 64, 1), waiting = packet(0x00ABD000, 32, 2);
    completed_entry(played, 0);
    completed_entry(waiting, kPending);
    // Given the completed list, the routine delivers the records. The status passed in replaces
    // only a pending stamp: the played packet keeps 0, the waiting one reports 0x80004004.
    call(0x001300BD, 8, {voice_ + 0xC0, kFlushed});
    EXPECT_EQ(status_out(played), 0u);
    EXPECT_EQ(status_out(waiting), kFlushed);
    EXPECT_EQ(size_out(waiting), 32u);
    ASSERT_EQ(callback_->calls.size(), 2u);
    EXPECT_EQ(callback_->calls[0].args, (std::vector<uint32_t>{0xC0C0, 1, 0}));
    EXPECT_EQ(callback_->calls[1].args, (std::vector<uint32_t>{0xC0C0, 2, kFlushed}));
    EXPECT_EQ(on_list(voice_ + 0xB8).size(), size_t{kPackets});
    ASSERT_EQ(lock_pages_->calls.size(), 2u);
    // The last argument is 1 on delivery, where submission passes 0.
    EXPECT_EQ(lock_pages_->calls[0].args, (std::vector<uint32_t>{0x00ABC000, 64, 1}));
}

TEST_F(StreamPackets, CallbacksRunOutsideTheRaisedSection) {
    make_stream(1, 0x0001);
    wr32(settings_ + 0xBC, kCallback);
    // Starts at a value other than the expected 0, so the check below also proves that the
    // callback ran.
    uint8_t level = 0xFF;
    callback_->body([&](const FakeCall&) { level = irql(); });
    completed_entry(packet(0x00ABC000, 64), 0);
    call(0x00130133, 0);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(cancelled(), (std::vector<uint32_t>{2}));  // not running: event 2 is cancelled first
}

TEST_F(StreamPackets, DeliveringAnEmptyListEntersTheSectionOnceAndCallsNothing) {
    make_stream(1, 0x0003);
    FakeFn enter(0x0012C3AD, 0), leave(0x0012C3E0, 0), complete(0x0012FE98, 8);
    call(0x00130133, 0);
    EXPECT_EQ(enter.calls.size(), 1u);
    EXPECT_EQ(leave.calls.size(), 1u);
    EXPECT_TRUE(complete.calls.empty());
    EXPECT_TRUE(cancelled().empty());
}

TEST_F(StreamPackets, AListMovesToTheCompletedListStampedWithTheStatus) {
    make_stream(1, 0x0003);
    const uint32_t a = heap(40), b = heap(40);
    dsound::append_entry(list(1), a);
    dsound::append_entry(list(1), b);
    // For a segment list the same routine stamps the records and moves them in order to the
    // completed list; delivery is left to a later call, so no callback runs yet.
    call(0x001300BD, 8, {list(1), kFlushed});
    EXPECT_TRUE(on_list(list(1)).empty());
    EXPECT_EQ(on_list(voice_ + 0xC0), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(rd32(a + 0x24), kFlushed);
    EXPECT_EQ(rd32(b + 0x24), kFlushed);
    EXPECT_TRUE(callback_->calls.empty());
}

TEST_F(StreamPackets, AnEmptyPacketCompletesWithZeroWhenItsListRetires) {
    make_stream(1, 0x0001);
    wr32(settings_ + 0xBC, kCallback);
    const uint32_t data = heap(4096, 4096);
    const uint32_t empty = packet(data, 0), full = packet(data, 64);
    submit(empty);
    EXPECT_EQ(entries(0), 0u);  // nothing to play: the list is not started
    EXPECT_EQ(rd32(voice_ + 0x19C), 0u);
    EXPECT_EQ(on_list(list(0)).size(), 1u);
    submit(full);
    EXPECT_EQ(entries(0), 1u);
    EXPECT_EQ(on_list(list(0)).size(), 2u);
    // Both packets share list 0, so this one notifier covers both: the service routine retires the
    // list and the call after it delivers the two records.
    set_notifier(0, 1);
    EXPECT_EQ(service() & 1, 1u);
    call(0x00130133, 0);
    EXPECT_EQ(status_out(empty), 0u);
    EXPECT_EQ(status_out(full), 0u);
    EXPECT_EQ(size_out(empty), 0u);
    EXPECT_EQ(size_out(full), 64u);
    EXPECT_EQ(callback_->calls.size(), 2u);
}

TEST_F(StreamPackets, TheDestructorFlushesGivesBackAndFreesInOrder) {
    make_stream(1, 0x0001);
    wr32(settings_ + 0xBC, kCallback);
    const uint32_t p = packet(heap(64), 64);
    wr16(voice_ + 0x12, 0x0021);  // servicing held: the packet stays pending
    submit(p);
    const uint32_t settings_vt = heap(16);
    FakeFn release(0x0016FF24, 4), free_block(0x0012BBAA, 4), base(0x0012E32F, 0), cancel_slot(0x0012CC21, 4);
    // The entry at +8 of the settings' table is the release routine, which the destructor must
    // reach through the table with the settings as argument.
    wr32(settings_vt + 8, 0x0016FF24);
    wr32(settings_, settings_vt);
    call(0x0013044A, 0);
    // The base destructor is a fake that leaves memory alone, so this is the word the stream's own
    // destructor leaves at +0.
    EXPECT_EQ(rd32(voice_), 0x001851FCu);
    ASSERT_EQ(cancel_slot.calls.size(), 6u);
    for (uint32_t j = 0; j < 6; j++) EXPECT_EQ(cancel_slot.calls[j].arg(0), voice_ + 0xD8 + 32 * j);
    EXPECT_EQ(status_out(p), kFlushed);
    ASSERT_EQ(release.calls.size(), 1u);
    EXPECT_EQ(release.calls[0].arg(0), settings_);
    ASSERT_EQ(free_block.calls.size(), 1u);
    // The records lie in one block, so the first record's address frees all four.
    EXPECT_EQ(free_block.calls[0].arg(0), entries_);
    EXPECT_EQ(base.calls.size(), 1u);
    EXPECT_EQ(free_->calls.size(), 1u);
}

TEST_F(StreamPackets, MovingTheFirstEntryOfAnEmptyListAnswersItsHead) {
    const uint32_t to = heap(8), from = heap(8), entry = heap(40);
    self_link(to);
    self_link(from);
    // An empty source answers its own head, so a caller can tell the end of the list by comparing
    // the result with the head. The move routine must not run then, as there is no entry to
    // unlink.
    EXPECT_EQ(GuestCall(0x0012FA9C).args({to, from}).pops(8).result(Result::Eax).run().eax, from);
    EXPECT_TRUE(move_->calls.empty());
    dsound::append_entry(from, entry);
    EXPECT_EQ(GuestCall(0x0012FA9C).args({to, from}).pops(8).result(Result::Eax).run().eax, entry);
    EXPECT_EQ(on_list(to), (std::vector<uint32_t>{entry}));
    EXPECT_TRUE(on_list(from).empty());
}

TEST_F(StreamPackets, TheDeletingDestructorFreesOnlyWhenAsked) {
    // The destructor body is faked, so the stream stays intact for the second row.
    FakeFn body(0x0013044A, 0), free_block(0x0012BBAA, 4);
    for (const uint32_t flags : {0u, 1u}) {
        free_block.calls.clear();
        EXPECT_EQ(call(0x0013073A, 4, {flags}), voice_);
        // The flag values 0 and 1 double as the expected number of frees.
        EXPECT_EQ(free_block.calls.size(), flags);
        if (flags) { EXPECT_EQ(free_block.calls[0].arg(0), voice_); }
    }
    EXPECT_EQ(body.calls.size(), 2u);
}

}  // namespace
