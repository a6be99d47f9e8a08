// The ring and its reservation: allocation and release, make-space with its
// wrap, wait and fence, and the small writers built on it.
#include "d3d_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Runs the ring's guest routines at their fixed addresses and checks what they leave in the device
// fields, in guest memory and in the decoded commands. The tests peel away the layers: first the
// real allocation and release, with allocators replaced only to make them fail, then make-space
// with its kick and wait replaced, then the writers with make-space itself replaced. What they
// share is the guest device: Put, Limit, the fence times and the ring of fence records. Tests that
// need a ring must have the device created first, and then place Put, Limit and the GPU's position
// by hand before the call.
class PushBuffer : public D3DTest {};

TEST_F(PushBuffer, AllocationSizesTheRingAndItsFenceRing) {
    // The fence ring's size is a power of two, since its mask is records - 1. 0x80000 / 0x8000
    // gives 16 and 0x10000 / 0x800 gives 32, while a quotient of 1 still gets 2 records. 0x10002
    // is two bytes over 32 x 0x800 and gets 64, so the count comes from the size before it is
    // rounded down to a multiple of 4.
    const struct {
        const char* name;
        uint32_t size, kick_off, records;
    } cases[] = {
        {"defaults", 0x80000, 0x8000, 16},
        {"the game's sizes", 0x10000, 0x800, 32},
        {"size not above the kick-off", 0x8000, 0x8000, 2},
        {"size not a multiple of 4", 0x10002, 0x800, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        create_device(c.size, c.kick_off);
        const uint32_t s = start();
        ASSERT_NE(s, 0u);
        EXPECT_EQ(s & 0xF0000000u, 0x80000000u) << "contiguous memory";
        EXPECT_EQ(end(), s + (c.size & ~3u));
        EXPECT_EQ(put(), s);
        // 516 is 0x200 + 4. The room-for-words cases further down let Put run almost 0x200 past
        // Limit before they reserve, and that overrun must still end inside the region.
        EXPECT_EQ(field(kLimit), s + (c.kick_off & ~3u) - 516);
        EXPECT_EQ(field(kNextTime), 5u);
        EXPECT_EQ(done(), 3u);
        EXPECT_EQ(field(kRunTime), 3u);
        EXPECT_EQ(field(kRingMask), c.records - 1);
        const uint32_t ring = field(kRing);
        ASSERT_NE(ring, 0u);
        // Zeroed, of 12 bytes a record, on the process heap.
        for (uint32_t i = 0; i < 12 * c.records; i += 4) ASSERT_EQ(rd32(ring + i), 0u) << i;
        // This call returns the heap block's size; it is compared as a lower bound because a heap
        // may round a request up.
        EXPECT_GE(GuestCall(0x000FC330).args({rd32(kProcessHeap), 0, ring}).pops(12).result(Result::Eax).run().eax,
                  12 * c.records);
        GuestCall(0x0011A560).ecx(kDevice).run();
    }
}

TEST_F(PushBuffer, AllocationFailures) {
    // The routine is called directly and not through create_device, so the sizes it reads must be
    // stored first.
    wr32(kPushBufferSize, 0x10000);
    wr32(kKickOffSize, 0x800);
    {
        SCOPED_TRACE("contiguous memory");
        SlotFake alloc(kSlotContiguousAlloc, 20);
        alloc.returns_eax(0);
        // Replaced only to show that the heap is not asked once the contiguous allocation has
        // failed.
        FakeFn heap(0x000FDDE6, 8);
        EXPECT_EQ(GuestCall(0x0011A4B0).ecx(kDevice).result(Result::Eax).run().eax, kOutOfMemory);
        ASSERT_EQ(alloc.calls.size(), 1u);
        EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x10000, 0, 0x07FFFFFF, 0, 0x404}));
        EXPECT_EQ(field(kPushStart), 0u);
        EXPECT_TRUE(heap.calls.empty());
    }
    {
        SCOPED_TRACE("process heap");
        // This case gets past the contiguous allocation, so it supplies an address for the done
        // time, which the case above does without.
        wr32(kDevice + kDoneTimeAddress, contiguous(96));
        FakeFn heap(0x000FDDE6, 8);
        heap.returns_eax(0);
        EXPECT_EQ(GuestCall(0x0011A4B0).ecx(kDevice).result(Result::Eax).run().eax, kOutOfMemory);
        ASSERT_EQ(heap.calls.size(), 1u);
        // 0x10000 / 0x800 = 32 records of 12 bytes, hence 12 << 5 = 384 bytes.
        EXPECT_EQ(heap.calls[0].args, (std::vector<uint32_t>{0x40, 12u << 5}));
        const uint32_t block = field(kPushStart);
        EXPECT_NE(block, 0u) << "the contiguous block is kept";
        // The failure leaves a half-built ring: a block but no fence ring. Release must return the
        // block and skip the heap free.
        SlotFake release(kSlotContiguousFree, 4);
        FakeFn heap_free(0x000FDE03, 4);
        GuestCall(0x0011A560).ecx(kDevice).run();
        ASSERT_EQ(release.calls.size(), 1u);
        EXPECT_EQ(release.calls[0].arg(0), block);
        EXPECT_TRUE(heap_free.calls.empty()) << "no fence ring to free";
    }
}

TEST_F(PushBuffer, SizesForTheNextCreation) {
    GuestCallResult r = GuestCall(0x00119730).args({0x10000, 0x800}).pops(8).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0x10000u);
    EXPECT_EQ(r.ecx, 0x800u);
    EXPECT_EQ(rd32(kPushBufferSize), 0x10000u);
    EXPECT_EQ(rd32(kKickOffSize), 0x800u);
}

TEST_F(PushBuffer, ShaderStageProgramStoresItsSlotsAndWritesNoCommand) {
    create_device();
    // Two other bits are set beforehand, so the 0x4011 below proves that 0x4000 is ORed in and not
    // stored over them.
    wr32(0x0012418C, 0x00000011);
    const uint32_t before = put();
    GuestCallResult r = GuestCall(0x00114AC0).args({0x0A5A5}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0x0A5A5u);
    EXPECT_EQ(r.ecx, kDevice);
    EXPECT_EQ(field(kShaderStageProgram), 0x0A5A5u);
    // This is slot 136 of the table at 0x00124390: 0x00124390 + 4 x 136 = 0x001245B0.
    EXPECT_EQ(rd32(0x001245B0), 0x0A5A5u);
    EXPECT_EQ(rd32(0x0012418C), 0x4011u);
    EXPECT_EQ(put(), before);
}

// Make-space with the kick recorded and BlockOnTime faked.
class MakeSpace : public D3DTest {
protected:
    // The device is created before the fakes go in, so creation runs the real routines. With the
    // wait replaced, make-space carries on at once even when the test has left the GPU in its way.
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        wait_ = std::make_unique<FakeFn>(0x0011A8E0, 8);
    }
    // The fakes go before the base class tears down, so that its clean-up does not run into them.
    void TearDown() override {
        kick_.reset();
        wait_.reset();
        D3DTest::TearDown();
    }
    static uint32_t make_space(uint32_t minimum, uint32_t wanted) {
        return GuestCall(0x0011AA20).args({minimum, wanted}).pops(8).result(Result::Eax).run().eax;
    }
    // The fence make-space writes: the time stamp and two empty slots.
    static std::vector<PbCommand> fence(uint32_t time) { return {{0x1D70, time}, {0x1D90, 0}, {0x1D90, 0}}; }

    std::unique_ptr<FakeFn> kick_, wait_;
};

TEST_F(MakeSpace, NearTheEndWrapsOnlyWhenTheMinimumDoesNotFit) {
    const uint32_t minimum = 0x4000, wanted = 0x8000;
    const struct {
        const char* name;
        uint32_t distance_to_end;  // from Put
        bool wraps;
    } cases[] = {
        {"minimum ends exactly at the end", minimum, false},
        {"one word more", minimum - 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        create_device();
        kick_->calls.clear();
        const uint32_t old_put = end() - c.distance_to_end;
        set_field(kPut, old_put);
        set_gpu_at(old_put);  // the GPU has read everything
        const uint32_t r = make_space(minimum, wanted);
        const uint32_t fence_at = c.wraps ? start() : old_put;
        // The fence is three pairs of header and value, 3 x 8 = 24 bytes, and the caller is given
        // the space behind it.
        EXPECT_EQ(r, fence_at + 24);
        EXPECT_EQ(put(), fence_at + 24);
        // Without a wrap the wanted 0x8000 bytes would pass the end of the ring, so the region is
        // cut off at the end; after a wrap it has its full size.
        EXPECT_EQ(field(kLimit), (c.wraps ? start() + wanted : end()) - 516);
        const PbDecode d = decode_pushbuffer_full(old_put, put());
        EXPECT_EQ(d.error, "");
        EXPECT_EQ(d.commands, fence(5));
        if (c.wraps) {
            // The jump word is the target's low 28 bits with bit 0 set: a ring at 0x80010000 would
            // give 0x00010001.
            EXPECT_EQ(rd32(old_put), (start() & 0x0FFFFFFF) + 1);
            EXPECT_EQ(d.jumps, (std::vector<uint32_t>{start()}));
            EXPECT_EQ(field(kWrapSize), old_put - start());
        } else {
            EXPECT_TRUE(d.jumps.empty());
            EXPECT_EQ(field(kWrapSize), 0u);
        }
        // Recorded in the ring, then kicked with the device.
        EXPECT_EQ(field(kRingIndex), 1u);
        // The first fence after creation goes into record 1, not 0, and the ring index names the
        // newest record. A record starts with its time, followed by its position.
        EXPECT_EQ(rd32(ring_record(1)), 5u);
        EXPECT_EQ(rd32(ring_record(1) + 4), fence_at);
        ASSERT_EQ(kick_->calls.size(), 2u) << "the fence's kick and make-space's own";
        EXPECT_EQ(kick_->calls[1].ecx, kDevice);
        // The return address lies just past make-space's entry at 0x0011AA20, which tells its own
        // kick from the fence's.
        EXPECT_EQ(kick_->calls[1].ra, 0x0011AA23u);
        EXPECT_TRUE(wait_->calls.empty());
    }
}

TEST_F(MakeSpace, WrappingBeforeTheGpuWaitsForTheFirstFencePastHalfTheRing) {
    const struct {
        const char* name;
        uint32_t done;
        uint32_t waited_for;
    } cases[] = {
        // Records k = 0..15 at PushStart + 0x8000 k with times 5 + 2k; half
        // the ring ahead of PushStart is record 8, so the wait is for record 9.
        {"nothing done", 3, 5 + 2 * 9},
        // Record 12 is done: the walk stops there and waits for record 13.
        {"record 12 done", 5 + 2 * 12, 5 + 2 * 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        create_device();
        wait_->calls.clear();
        for (uint32_t k = 0; k < 16; k++) plant_record(ring_record(k), 5 + 2 * k, start() + 0x8000 * k);
        set_field(kRingIndex, 15);
        set_field(kNextTime, 5 + 2 * 16);
        set_done(c.done);
        // Only 0x100 bytes are left, less than the minimum of 0x4000, so the call must wrap.
        const uint32_t old_put = end() - 0x100;
        set_field(kPut, old_put);
        set_gpu_at(old_put + 8);  // still reading above the old Put
        make_space(0x4000, 0x8000);
        ASSERT_EQ(wait_->calls.size(), 1u);
        // With nothing done the wait is for time 23. In the second case time 29 is already done,
        // so 23 has passed and the wait is for 31.
        EXPECT_EQ(wait_->calls[0].args, (std::vector<uint32_t>{c.waited_for, 8}));
        EXPECT_EQ(wait_->calls[0].ra, 0x0011AA21u);
    }
}

TEST_F(MakeSpace, GpuBehindPutInsideTheRegionWaits) {
    // No wrap: Put well below the end, the GPU between Put and the new end.
    for (uint32_t k = 0; k < 16; k++) plant_record(ring_record(k), 5 + 2 * k, start() + 0x8000 * k);
    set_field(kRingIndex, 15);
    set_field(kNextTime, 37);
    set_field(kPut, start() + 0x1000);
    // The region asked for runs from 0x1000 to 0x9000 past the start, so a GPU at 0x2000 still has
    // unread words in it.
    set_gpu_at(start() + 0x2000);
    make_space(0x4000, 0x8000);
    EXPECT_EQ(wait_->calls.size(), 1u);
    // The GPU at Put itself: nothing to wait for.
    wait_->calls.clear();
    // Put is read again because the first call moved it past its fence.
    set_gpu_at(put());
    make_space(0x4000, 0x8000);
    EXPECT_TRUE(wait_->calls.empty());
}

// During a call the GPU's read address lies in the called object, so its place in the ring is the
// address it will return to. Put and the 0x2000 offset match the previous test; only the source of
// the position differs.
TEST_F(MakeSpace, OutsideTheRingTheCallReturnRegisterGivesTheGpuPosition) {
    for (uint32_t k = 0; k < 16; k++) plant_record(ring_record(k), 5 + 2 * k, start() + 0x8000 * k);
    set_field(kRingIndex, 15);
    set_field(kNextTime, 37);
    set_field(kPut, start() + 0x1000);
    wr32(kDmaGetRegister, (end() & 0x0FFFFFFF) + 0x1000);  // inside a push-buffer object
    // A call active: (return address & 0x0FFFFFFE) | 1, ahead of Put.
    wr32(kCallReturnRegister, ((start() + 0x2000) & 0x0FFFFFFE) | 1);
    make_space(0x4000, 0x8000);
    EXPECT_EQ(wait_->calls.size(), 1u);
    // No call active: position 0x80000000, below the ring, no wait.
    wait_->calls.clear();
    wr32(kCallReturnRegister, 0);
    make_space(0x4000, 0x8000);
    EXPECT_TRUE(wait_->calls.empty());
}

TEST_F(MakeSpace, SubmissionFlagSkipsTheFence) {
    // 0x2 is an unrelated flag that must survive the update.
    set_field(kStateFlags, kNoFence | 0x2);
    set_gpu_at(put());
    const uint32_t before = put();
    // No fence is written, so the result is Put itself and not Put + 24, and only one kick
    // follows.
    EXPECT_EQ(make_space(0x4000, 0x8000), before);
    EXPECT_EQ(field(kStateFlags), kNoFence | kFenceSkipped | 0x2);
    EXPECT_EQ(field(kNextTime), 5u);
    EXPECT_EQ(field(kLimit), before + 0x8000 - 516);
    EXPECT_EQ(kick_->calls.size(), 1u);
}

TEST_F(MakeSpace, RecordingOnlyRewindsAndCountsTheOverflow) {
    const uint32_t object = heap(24), data = heap(0x1000);
    // The object's second word holds the start of its data, which is where Put is rewound to.
    wr32(object + 4, data);
    set_field(kStateFlags, kRecording);
    set_field(kRecordingBuffer, object);
    // Starting above zero shows that the count adds up: 0x10 + 0x300 bytes written so far = 0x310.
    set_field(kRecordOverflow, 0x10);
    set_field(kPut, data + 0x300);
    set_field(kLimit, data + 0x200);
    EXPECT_EQ(make_space(0x4000, 0x8000), data);
    EXPECT_EQ(put(), data);
    EXPECT_EQ(field(kRecordOverflow), 0x310u);
    EXPECT_EQ(field(kLimit), data + 0x200);
    EXPECT_TRUE(kick_->calls.empty());
    EXPECT_EQ(field(kNextTime), 5u);
}

// The writers with make-space itself faked: it moves Put and Limit as told.
class Writers : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device(0x10000, 0x800);
    }
};

// A pair is written only while Put + 8 is strictly below Limit, and the check is repeated after
// each make-space call.
TEST_F(Writers, OnePairCallsMakeSpaceUntilThePairFits) {
    const struct {
        const char* name;
        uint32_t put_below_limit;
        uint32_t make_space_calls;
    } cases[] = {
        {"room left", 12, 0},
        {"Put + 8 = Limit", 8, 1},
        {"still no room after the first call", 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t at = start() + 0x100;
        set_field(kPut, at);
        set_field(kLimit, at + c.put_below_limit);
        FakeFn make_space(0x0011AA20, 8);
        // The fake records a call before running its body, so the count is already 1 during the
        // first.
        make_space.body([&](const FakeCall&) {
            // The first of two calls leaves Limit where Put + 8 reaches it.
            const bool last = make_space.calls.size() == c.make_space_calls;
            set_field(kPut, start());
            set_field(kLimit, last ? start() + 0x400 : start() + 8);
            g_eax = start();
            g_ecx = g_edx = 0xDEAD;  // make-space keeps neither
        });
        // The header holds a count of one word (1 << 18) and the method 0x308.
        GuestCallResult r = GuestCall(0x00114AF0).ecx(0x00040308).edx(0x3F800000).result(Result::Eax).run();
        ASSERT_EQ(make_space.calls.size(), c.make_space_calls);
        for (const FakeCall& call : make_space.calls) {
            EXPECT_EQ(call.args, (std::vector<uint32_t>{0x400, 0x800}));
            // The return address lies in the default make-space at 0x0011ABA0, so the sizes are
            // half and all of the 0x800 kick-off.
            EXPECT_EQ(call.ra, 0x0011ABA1u);
        }
        const uint32_t written_at = c.make_space_calls ? start() : at;
        EXPECT_EQ(r.eax, written_at + 8);
        // The fake overwrote both registers, so the writer has to keep header and value across the
        // call.
        EXPECT_EQ(r.ecx, 0x00040308u);
        EXPECT_EQ(r.edx, 0x3F800000u);
        EXPECT_EQ(put(), written_at + 8);
        EXPECT_EQ(decode_pushbuffer(written_at, put()), (std::vector<PbCommand>{{0x308, 0x3F800000}}));
    }
}

TEST_F(Writers, RoomForWordsReservesWithTheLargerSizes) {
    // Space is reserved once Put + 4 x words reaches Limit + 0x200. The minimum is 4 x words +
    // 0x204, but at least half the kick-off: 0x100 words give 0x604, and no words give 0x400
    // instead of 0x204. The wanted size is the larger of the minimum and the kick-off, so 0x200
    // words raise both to 0xA04.
    const struct {
        const char* name;
        uint32_t words;
        int32_t put_from_limit;  // Put - Limit
        bool calls;
        uint32_t minimum, wanted;
    } cases[] = {
        {"no words, Put at Limit + 0x200", 0, 0x200, true, 0x400, 0x800},
        {"no words, one below", 0, 0x1FC, false, 0, 0},
        {"a long block", 0x100, 0x200 - 0x400, true, 0x604, 0x800},
        {"longer than the kick-off", 0x200, 0x200 - 0x800, true, 0xA04, 0xA04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t limit = start() + 0x1000;
        set_field(kLimit, limit);
        // A negative offset relies on unsigned wrap-around, so adding it moves Put below Limit.
        set_field(kPut, limit + static_cast<uint32_t>(c.put_from_limit));
        FakeFn make_space(0x0011AA20, 8);
        make_space.body([&](const FakeCall&) {
            // From the start, even the longest block of 0x800 bytes fits below the Limit at
            // 0x1000, so one call is enough.
            set_field(kPut, start());
            g_eax = start();
        });
        GuestCallResult r = GuestCall(0x0011ABB0).ecx(kDevice).args({c.words}).pops(4).result(Result::Eax).run();
        if (c.calls) {
            ASSERT_EQ(make_space.calls.size(), 1u);
            EXPECT_EQ(make_space.calls[0].args, (std::vector<uint32_t>{c.minimum, c.wanted}));
            EXPECT_EQ(r.eax, start());
        } else {
            EXPECT_TRUE(make_space.calls.empty());
            EXPECT_EQ(r.eax, put());
        }
    }
}

TEST_F(Writers, DefaultMakeSpaceTakesHalfAndAllOfTheKickOff) {
    // The word is changed after the device was created with 0x800, so the result shows that it is
    // read at the time of the call: 0x1234 >> 1 = 0x91A.
    wr32(kKickOffSize, 0x1234);  // odd: halved by a shift
    FakeFn make_space(0x0011AA20, 8);
    make_space.returns_eax(0x80001000);
    EXPECT_EQ(GuestCall(0x0011ABA0).result(Result::Eax).run().eax, 0x80001000u);
    ASSERT_EQ(make_space.calls.size(), 1u);
    EXPECT_EQ(make_space.calls[0].args, (std::vector<uint32_t>{0x91A, 0x1234}));
}

}  // namespace
}  // namespace vavodo_test
