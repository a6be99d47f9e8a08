// Control of a stream: its event slots, the stops, flush, pause, a format
// change and giving the hardware voices back.
#include <cstdint>
#include <memory>
#include <vector>

#include "stream_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives a guest stream's control routines by address and checks what they leave in the voice: the
// flag word at voice_ + 0x12, the packet lists and the status words. The device routines they lean
// on are fakes, so event scheduling, event cancelling and the freeing or taking of hardware voices
// are read from recorded calls. Those recordings are shared fixture state, so tests clear them
// after setup and before the step under test. A waiting packet reads kPending until a flush
// completes it with kFlushed.
const uint32_t kPending = 0x8000000A, kFlushed = 0x80004004;

class StreamControl : public StreamTest {
protected:
    // The second argument of call is the bytes of stack arguments the routine pops: 4 for one
    // word, 8 for two, 0 for none. A wrong count would unbalance the guest stack.
    uint32_t stop_now(uint32_t flags) { return call(0x0012FB7E, 4, {flags}); }
    uint32_t flush() { return call(0x0013024F, 0); }
    uint32_t pause(uint32_t mode) { return call(0x00130661, 4, {mode}); }
    uint32_t dispatch(uint32_t kind, uint32_t parameter) { return call(0x001306EF, 8, {kind, parameter}); }
    // One packet waiting on the pending list (servicing held while it is
    // submitted).
    uint32_t waiting_packet() {
        // Keeps the old flags so that bit 0x0020 can be put back afterwards to what it was.
        const uint16_t f = flags();
        // Bit 0x0020 is the hold that pause mode 3 sets; with it set, submit leaves the packet on
        // the pending list.
        wr16(voice_ + 0x12, f | 0x0020);
        const uint32_t p = packet(heap(64), 64);
        submit(p);
        // Restores the hold bit alone and takes the other bits from the current word, so flags
        // that submit changed survive.
        wr16(voice_ + 0x12, static_cast<uint16_t>((flags() & ~0x0020) | (f & 0x0020)));
        // Drops the cancels made so far, so a test sees those of its own call.
        cancel_->calls.clear();
        return p;
    }
};

TEST_F(StreamControl, ScheduleAndCancelGoThroughTheDevice) {
    make_stream(1, 0x0001);
    FakeFn queue(0x0012CDFE, 4), unqueue(0x0012CC21, 4);
    // The answer of the fake queue must come back as the result of the schedule call.
    queue.returns_eax(1);
    EXPECT_EQ(call(0x0012FF24, 16, {4, 0x11111111, 0x82222222, 0x2}), 1u);
    // Event slots are 32 bytes apart from voice_ + 0xD8, so event 4 lies at voice_ + 0x158 and
    // event 5 at voice_ + 0x178.
    const uint32_t slot = voice_ + 0xD8 + 32 * 4;
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].ecx, manager_);
    EXPECT_EQ(queue.calls[0].arg(0), slot);
    // The second and third arguments land at +0x18 and +0x1C, the fourth at +0x14. The distinct
    // values would show a swap.
    EXPECT_EQ(rd32(slot + 0x18), 0x11111111u);
    EXPECT_EQ(rd32(slot + 0x1C), 0x82222222u);
    EXPECT_EQ(rd32(slot + 0x14), 0x2u);
    call(0x0012FF53, 4, {5});
    ASSERT_EQ(unqueue.calls.size(), 1u);
    EXPECT_EQ(unqueue.calls[0].ecx, manager_);
    EXPECT_EQ(unqueue.calls[0].arg(0), voice_ + 0xD8 + 32 * 5);
}

TEST_F(StreamControl, EventsDispatchToTheirWork) {
    make_stream(1, 0x0001);
    // The index is the event kind: 1 gives the voices back, 3 flushes unless started or stopping,
    // 4 is the immediate stop and 5 the pause.
    const uint32_t targets[] = {0x0012DB00, 0x0012FEE4, 0x00130133, 0x00130322, 0x0012FB7E, 0x00130661};
    // Kinds 4 and 5 take the event's parameter as their one argument; the other four take none.
    const uint32_t pops[] = {0, 0, 0, 0, 4, 4};
    std::vector<std::unique_ptr<FakeFn>> fakes;
    for (int k = 0; k < 6; k++) {
        fakes.push_back(std::make_unique<FakeFn>(targets[k], pops[k]));
        // A different answer per fake lets the result tell which routine ran.
        fakes.back()->returns_eax(0x100 + k);
    }
    // Kind 6 is one past the last event. Its result is left unchecked, but the count after the
    // loop proves that it reached none of the six routines.
    for (uint32_t kind = 0; kind < 7; kind++) {
        const uint32_t result = dispatch(kind, 0x77);
        if (kind < 6) {
            EXPECT_EQ(result, 0x100 + kind);
            ASSERT_EQ(fakes[kind]->calls.size(), 1u) << kind;
            EXPECT_EQ(fakes[kind]->calls[0].ecx, voice_);
            if (pops[kind]) { EXPECT_EQ(fakes[kind]->calls[0].arg(0), 0x77u); }
        }
    }
    for (const auto& f : fakes) EXPECT_EQ(f->calls.size(), 1u);
}

TEST_F(StreamControl, StopNowTurnsTheVoicesOffOrReleasesThemAndSchedulesTheFlush) {
    // With the release bit the voices are released and event 3 is scheduled; without it they are
    // turned off and event 0 comes before event 3. Stop value 0x5 has bits 0 and 2 but not bit 1,
    // so it takes the second path.
    const struct {
        uint16_t flags;
        uint32_t stop;
        size_t releases;
        std::vector<uint32_t> scheduled;
    } rows[] = {
        {0x0003, 0x2, 1, {3}},
        {0x0003, 0x0, 0, {0, 3}},
        {0x0001, 0x2, 0, {}},
        // The release is bit 1 alone: its neighbours, every other bit, all.
        {0x0003, 0x5, 0, {0, 3}},
        {0x0003, 0xFFFFFFFD, 0, {0, 3}},
        {0x0003, 0xFFFFFFFF, 1, {3}},
        // Running takes held and started both.
        {0x0002, 0x2, 0, {}},
        {0xFFFE, 0x2, 0, {}},
        {0xFFFD, 0x2, 0, {}},
    };
    for (const auto& r : rows) {
        make_stream(1, r.flags);
        cancel_->calls.clear();
        schedule_->calls.clear();
        EXPECT_EQ(stop_now(r.stop), 0u);
        EXPECT_EQ(sent(0x12C).size(), r.releases) << r.stop;
        EXPECT_EQ(scheduled(), r.scheduled) << r.flags << " " << r.stop;
        // A stop of a running stream cancels all six events first. With either bit missing, as in
        // 0xFFFE or 0xFFFD, it touches nothing.
        if ((r.flags & 3) == 3) {
            EXPECT_EQ(cancelled(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
        } else {
            EXPECT_TRUE(cancelled().empty());
        }
        // The interrupt level must be back at 0 on return, also when the stop had nothing to do.
        EXPECT_EQ(irql(), 0);
    }
}

TEST_F(StreamControl, AStopAtATimeAlreadyPastStopsNow) {
    // The value is the answer of the scheduler: 0 means the event was not queued, so the stop has
    // to happen inside the call; 1 leaves the stream started until the event comes.
    for (const uint32_t queued : {0u, 1u}) {
        make_stream(1, 0x0003);
        schedule_->calls.clear();
        schedule_->returns_eax(queued);
        EXPECT_EQ(call(0x00130018, 12, {0x1000, 0, 0}), queued);
        ASSERT_FALSE(schedule_->calls.empty());
        // Looks at the first call alone, because an immediate stop goes on to schedule events of
        // its own.
        EXPECT_EQ(schedule_->calls[0].args, (std::vector<uint32_t>{4, 0x1000, 0, 0}));
        EXPECT_EQ((flags() & 2) != 0, queued != 0);
    }
    make_stream(1, 0x0003);
    schedule_->calls.clear();
    EXPECT_EQ(call(0x00130018, 12, {0, 0, 0}), 0u);  // no time: at once, nothing queued for it
    EXPECT_EQ(scheduled(), (std::vector<uint32_t>{0, 3}));
}

TEST_F(StreamControl, StopWhenDrainedWaitsForQueuedDataOnly) {
    make_stream(1, 0x0003);
    EXPECT_EQ(call(0x0013015B, 0), 0u);
    EXPECT_EQ(flags() & 0x0802, 0);  // stopped at once

    make_stream(1, 0x0003);
    // A nonzero word at +0x19C counts as queued data even with the pending list empty.
    wr32(voice_ + 0x19C, 1);
    EXPECT_EQ(call(0x0013015B, 0), 0u);
    // Bit 0x0800 records the request while bit 0x0002 keeps the stream started.
    EXPECT_EQ(flags() & 0x0802, 0x0802);
    wr32(voice_ + 0x19C, 0);

    make_stream(1, 0x0003);
    // The other kind of queued data: a packet that is still on the pending list.
    waiting_packet();
    EXPECT_EQ(call(0x0013015B, 0), 0u);
    EXPECT_EQ(flags() & 0x0802, 0x0802);
}

TEST_F(StreamControl, PauseModes) {
    // Mode 1 sets 0x0004, mode 2 sets 0x0040 and mode 0 clears both, while 0x0400 stays. Mode 3
    // sets the hold 0x0020 on a stream not yet started but resumes a started one: 0x0047 becomes
    // 0x0003. Modes from 4 up fail and leave the flags alone.
    const struct {
        uint16_t before;
        uint32_t mode, result;
        uint16_t after;
    } rows[] = {
        {0x0003, 1, 0, 0x0007},          {0x0003, 2, 0, 0x0043},          {0x0447, 0, 0, 0x0403},
        {0x0047, 3, 0, 0x0003},          {0x0001, 3, 0, 0x0021},          {0x0003, 4, 0x80004005, 0x0003},
        {0x0003, 0xFFFFFFFF, 0x80004005, 0x0003},
        // Pausing one way drops the other counted kind and keeps the third.
        {0x0043, 1, 0, 0x0007},          {0x0007, 2, 0, 0x0043},          {0x0403, 1, 0, 0x0407},
        {0x0403, 2, 0, 0x0443},          {0x0403, 3, 0, 0x0403},          {0x0407, 0, 0, 0x0403},
    };
    for (const auto& r : rows) {
        make_stream(1, r.before);
        wr32(manager_ + 0x7DC, 0);
        EXPECT_EQ(pause(r.mode), r.result) << r.mode;
        EXPECT_EQ(flags(), r.after) << std::hex << r.before << " mode " << r.mode;
    }
}

TEST_F(StreamControl, PauseThreeHoldsSubmittedPacketsUntilResumed) {
    make_stream(1, 0x0000);
    EXPECT_EQ(pause(3), 0u);
    const uint32_t p = packet(heap(4096, 4096), 64);
    submit(p);
    // The hold keeps the packet on the pending list, with no segments made for it.
    EXPECT_EQ(on_list(voice_ + 0xB0).size(), 1u);
    EXPECT_TRUE(segments().empty());
    EXPECT_EQ(pause(0), 0u);
    EXPECT_EQ(flags() & 0x0020, 0);
    EXPECT_TRUE(on_list(voice_ + 0xB0).empty());
    // Resuming services the list at once: the packet becomes one entry, the stream starts, and the
    // status stays pending because nothing has been played.
    EXPECT_EQ(entries(0), 1u);
    EXPECT_EQ(flags() & 3, 3);
    EXPECT_EQ(status_out(p), kPending);
}

TEST_F(StreamControl, FormatChangeSetsTheControlWord) {
    FakeFn base(0x0012D2B9, 0);
    base.returns_eax(0);
    // Bits 16 and 17 hold the sample size code, bits 18 to 22 the channel count less one, and bit
    // 23 is set above one channel. For 32 bits and 6 channels that is 3 + (5 << 2) + 0x80 = 0x97.
    // The low half stays 0x1234.
    const struct {
        uint16_t tag;
        uint8_t bits, channels;
        uint32_t control;
    } rows[] = {
        {1, 16, 2, 0x00851234}, {1, 8, 1, 0x00001234},  {1, 32, 6, 0x00971234},
        {1, 24, 2, 0x00861234}, {0x69, 4, 1, 0x00021234}, {1, 16, 32, 0x00FD1234},
        // Five bits of channel count: 33 wraps to the field's 0, 0 to its 31
        // (and no further: the bits above the field keep their values).
        {1, 16, 33, 0x00811234}, {1, 16, 0, 0x007D1234},
    };
    for (const auto& r : rows) {
        make_stream(1, 0x0000);
        // Seeds the programmed byte with 0xD6, so a field that is merged without being cleared
        // first shows up.
        wr32(voice_ + 0x8C, 0x00D61234);
        wr16(settings_ + 0x0C, r.tag);
        wr8(settings_ + 0x0F, r.bits);
        wr8(settings_ + 0x0E, r.channels);
        EXPECT_EQ(call(0x001304A5, 0), 0u);
        EXPECT_EQ(rd32(voice_ + 0x8C), r.control) << r.tag << " " << int{r.bits} << " " << int{r.channels};
    }
    // The flags were 0, so no voices were held and none may be taken.
    EXPECT_TRUE(take_->calls.empty());
}

TEST_F(StreamControl, FormatChangeKeepsVoicesForTheSameCountAndReprogramsThem) {
    FakeFn base(0x0012D2B9, 0);
    // Two channels match the stream as made, so its voices are programmed again without being
    // freed. Four need others, so one free comes before the take. When the base call fails, its
    // error is returned and neither happens.
    const struct {
        uint8_t channels;
        uint32_t base_result, result;
        size_t freed, taken;
    } rows[] = {
        {2, 0, 0, 0, 1},
        {4, 0, 0, 1, 1},
        {2, 0x88780032, 0x88780032, 0, 0},
    };
    for (const auto& r : rows) {
        free_->calls.clear();
        base.returns_eax(r.base_result);
        make_stream(1, 0x0003);
        wr8(settings_ + 0x0E, r.channels);
        const uint32_t p = waiting_packet();
        take_->calls.clear();
        EXPECT_EQ(call(0x001304A5, 0), r.result);
        // The waiting packet is flushed even when the format change itself fails.
        EXPECT_EQ(status_out(p), kFlushed);
        EXPECT_EQ(free_->calls.size(), r.freed) << int{r.channels};
        EXPECT_EQ(take_->calls.size(), r.taken) << int{r.channels};
        // fresh packet records for the next row
        self_link(voice_ + 0xB8);
        for (uint32_t i = 0; i < kPackets; i++) dsound::append_entry(voice_ + 0xB8, entries_ + 40 * i);
    }
}

TEST_F(StreamControl, AFlushAtPassiveLevelDeliversAtOnceAndAboveLeavesItToEvents) {
    const struct {
        uint8_t level;
        uint32_t kind;
        std::vector<uint32_t> scheduled;
        size_t freed;
    } rows[] = {
        {0, 0x40000, {}, 1},
        {0, 0, {}, 0},
        {2, 0x40000, {1, 2}, 0},
        {2, 0, {2}, 0},
        // The give-back is bit 18 alone: its neighbours and every other bit.
        {0, 0xA0000, {}, 0},
        {0, 0xFFFBFFFF, {}, 0},
        {2, 0xFFFBFFFF, {2}, 0},
    };
    for (const auto& r : rows) {
        make_stream(1, 0x0001);
        free_->calls.clear();
        wr32(settings_ + 0x08, r.kind);
        const uint32_t p = waiting_packet();
        schedule_->calls.clear();
        // The byte at +0x24 is the interrupt level the guest code reads; 0 is passive and 2 is
        // dispatch level.
        wr8(g_fs_base + 0x24, r.level);
        EXPECT_EQ(flush(), 0u);
        // Lowered again before the events are replayed below, so that their work runs at passive
        // level.
        wr8(g_fs_base + 0x24, 0);
        EXPECT_EQ(scheduled(), r.scheduled) << int{r.level} << " " << r.kind;
        EXPECT_EQ(free_->calls.size(), r.freed);
        const std::vector<uint32_t> cancels = cancelled();
        ASSERT_GE(cancels.size(), 7u);
        // Every event, then the stop's own poll.
        EXPECT_EQ(std::vector<uint32_t>(cancels.begin(), cancels.begin() + 7), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 0}));
        if (r.level == 0) {
            EXPECT_EQ(status_out(p), kFlushed);
        } else {
            EXPECT_EQ(status_out(p), kPending);
            // Above passive level the packet is parked on the list at +0xC0 until event 2 delivers
            // it; event 1 gives the voices back.
            EXPECT_EQ(on_list(voice_ + 0xC0).size(), 1u);
            for (uint32_t kind : r.scheduled) dispatch(kind, 0);
            EXPECT_EQ(status_out(p), kFlushed);
            EXPECT_EQ(free_->calls.size(), (r.kind & 0x40000) ? 1u : 0u);
        }
        self_link(voice_ + 0xB8);
        // The list at +0xC0 has to be emptied as well, since the records it links are appended to
        // the free list next.
        self_link(voice_ + 0xC0);
        for (uint32_t i = 0; i < kPackets; i++) dsound::append_entry(voice_ + 0xB8, entries_ + 40 * i);
    }
}

TEST_F(StreamControl, AFlushWithoutHardwareVoicesLeavesTheListsAlone) {
    make_stream(1, 0x0000);
    // Held without hardware voices (bit 0x0001 clear), so the packet simply waits on the pending
    // list.
    wr16(voice_ + 0x12, 0x0020);
    const uint32_t p = packet(heap(64), 64);
    submit(p);
    wr16(voice_ + 0x12, 0x0000);
    cancel_->calls.clear();
    EXPECT_EQ(flush(), 0u);
    EXPECT_TRUE(cancelled().empty());
    EXPECT_EQ(on_list(voice_ + 0xB0).size(), 1u);
    EXPECT_EQ(status_out(p), kPending);
}

TEST_F(StreamControl, FlushUnlessStartedOrStopping) {
    // Either bit 0x0002 or bit 0x8000 prevents the flush; 0x7FFD has every bit but those two and
    // still flushes. Cancelled events serve as the sign that a flush ran.
    const struct {
        uint16_t flags;
        bool flushed;
    } rows[] = {{0x0001, true}, {0x0003, false}, {0x8001, false}, {0x7FFD, true}, {0xFFFF, false}};
    for (const auto& r : rows) {
        make_stream(1, r.flags);
        cancel_->calls.clear();
        call(0x00130322, 0);
        EXPECT_EQ(!cancelled().empty(), r.flushed) << std::hex << r.flags;
    }
}

TEST_F(StreamControl, GivingBackCancelsTheImmediateEventsAndFreesTheVoices) {
    make_stream(1, 0x0C03);
    call(0x0012FEE4, 0);
    // Events 4 and 5, the stop and the pause that can be set for a time, are left scheduled.
    EXPECT_EQ(cancelled(), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(free_->calls.size(), 1u);
    EXPECT_EQ(flags() & 0x0C03, 0);
    // Held, persist and mapped (0x0111) stay as the voices are freed, every
    // other flag goes.
    uint16_t at_free = 0;
    // Reads the flags at the moment of the free, because the held bit is still set then and is
    // gone once the routine has returned.
    free_->body([&](const FakeCall& c) { at_free = rd16(c.ecx + 0x12); });
    for (const uint16_t before : {uint16_t{0xFFFF}, uint16_t{0xFEEE}}) {
        make_stream(1, before);
        call(0x0012FEE4, 0);
        EXPECT_EQ(at_free, before & 0x0111) << std::hex << before;
    }
}

// A drained stream gives its voices back (event 1) when its settings' kind
// has the give-back bit: that bit alone, its neighbours, every other bit.
TEST_F(StreamControl, ADrainedStreamGivesItsVoicesBackByTheKindsGiveBackBit) {
    const struct {
        uint32_t kind;
        std::vector<uint32_t> scheduled;
    } rows[] = {
        {0x40000, {0, 1}}, {0, {0}}, {0xA0000, {0}}, {0xFFFBFFFF, {0}}, {0xFFFFFFFF, {0, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "kind " << r.kind);
        make_stream(1, 0x0003);
        wr32(settings_ + 0x08, r.kind);
        schedule_->calls.clear();
        // Event 0 is scheduled whatever the kind; event 1 follows it when bit 18 is set.
        call(0x0012FC31, 0);
        EXPECT_EQ(scheduled(), r.scheduled);
    }
}

}  // namespace
