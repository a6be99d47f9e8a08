// Time stamps: the fence writer, the record search and the work estimate
// BlockOnTime measures with, BlockOnTime's body, the resource waits, the
// callback insertion and the delay.
#include "d3d_fixture.h"
#include "kernel/guest_priority.h"
#include "platform/system.h"
#include "runtime/d3d_overrides.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

class GpuSync : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
    }
    void TearDown() override {
        kick_.reset();
        D3DTest::TearDown();
    }
    static uint32_t fence(uint32_t flags) {
        return GuestCall(0x0011A830).args({flags}).pops(4).result(Result::Eax).run().eax;
    }
    static GuestCallResult find_record(uint32_t time) {
        return GuestCall(0x0011A5F0).eax(time).result(Result::Regs).run();
    }
    static GuestCallResult work_ahead(uint32_t record) {
        return GuestCall(0x0011A580).ecx(kDevice).edx(record).result(Result::Regs).run();
    }
    // Fences k = 0.. at PushStart + 0x100 k with times 5 + 2k, in the table.
    static void plant_table_fences(uint32_t count) {
        for (uint32_t k = 0; k < count; k++) plant_record(table_record(5 + 2 * k), 5 + 2 * k, start() + 0x100 * k);
        set_field(kNextTime, 5 + 2 * count);
        set_field(kPut, start() + 0x100 * count);
    }
    std::unique_ptr<FakeFn> kick_;
};

TEST_F(GpuSync, FenceWritesItsBlockAndRecords) {
    const struct {
        const char* name;
        uint32_t flags;
        bool in_ring, kicks;
    } cases[] = {
        {"plain", 0, false, true},
        {"recorded in the ring", 1, true, true},
        {"no kick", 2, false, false},
        {"both", 3, true, false},
    };
    uint32_t time = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kick_->calls.clear();
        const uint32_t at = put(), ring_index = field(kRingIndex);
        set_field(kCallBytes, 0x100 + time);
        EXPECT_EQ(fence(c.flags), time);
        EXPECT_EQ(put(), at + 24);
        EXPECT_EQ(decode_pushbuffer(at, put()), (std::vector<PbCommand>{{0x1D70, time}, {0x1D90, 0}, {0x1D90, 0}}));
        EXPECT_EQ(rd32(table_record(time)), time);
        EXPECT_EQ(rd32(table_record(time) + 4), at);
        EXPECT_EQ(rd32(table_record(time) + 8), 0x100 + time);
        if (c.in_ring) {
            EXPECT_EQ(field(kRingIndex), (ring_index + 1) & 15);
            EXPECT_EQ(rd32(ring_record(field(kRingIndex))), time);
            EXPECT_EQ(rd32(ring_record(field(kRingIndex)) + 4), at);
        } else {
            EXPECT_EQ(field(kRingIndex), ring_index);
        }
        EXPECT_EQ(field(kNextTime), time + 2);
        ASSERT_EQ(kick_->calls.size(), c.kicks ? 1u : 0u);
        if (c.kicks) {
            EXPECT_EQ(kick_->calls[0].ecx, kDevice);
            EXPECT_EQ(kick_->calls[0].ra, 0x0011A832u);
        }
        time += 2;
    }
}

TEST_F(GpuSync, FenceAtTheLimitMakesSpaceFirst) {
    set_field(kLimit, put());
    FakeFn make_space(0x0011AA20, 8);
    make_space.returns_eax(put());
    fence(2);
    ASSERT_EQ(make_space.calls.size(), 1u);
    EXPECT_EQ(make_space.calls[0].args, (std::vector<uint32_t>{0x4000, 0x8000}));
    EXPECT_EQ(make_space.calls[0].ra, 0x0011A831u);
}

TEST_F(GpuSync, FindRecordInTheTable) {
    plant_table_fences(10);
    GuestCallResult r = find_record(9);
    EXPECT_EQ(r.eax, table_record(9));
    EXPECT_EQ(r.edx, kDevice);
    // A later fence at a lower position (the ring wrapped since): no wait.
    wr32(table_record(13) + 4, start());
    EXPECT_EQ(find_record(9).eax, 0u);
    // The same seen through the wrap: unwrapped it lies above.
    set_field(kWrapSize, 0x80000);
    wr32(table_record(9) + 4, put() + 0x100);
    EXPECT_EQ(find_record(9).eax, table_record(9));
}

TEST_F(GpuSync, FindRecordInTheRing) {
    // 100 fences; fences 7, 15 and 23 recorded in the ring (indexes 0 to 2).
    const uint32_t next = 5 + 2 * 100;
    set_field(kNextTime, next);
    set_field(kPut, start() + 0x100 * 100);
    uint32_t k_ring = 0;
    for (uint32_t k = 0; k < 100; k++) {
        plant_record(table_record(5 + 2 * k), 5 + 2 * k, start() + 0x100 * k);
        if (k % 8 == 7 && k < 30) {
            plant_record(ring_record(k_ring & 15), 5 + 2 * k, start() + 0x100 * k);
            set_field(kRingIndex, k_ring & 15);
            k_ring++;
        }
    }
    const struct {
        const char* name;
        uint32_t time;
        uint32_t expected;  // record address, or 0
    } cases[] = {
        // More than 64 fences back: the first ring record at or after it.
        {"ring, exact", 5 + 2 * 15, ring_record(1)},
        {"ring, the next one after", 5 + 2 * 16, ring_record(2)},
        // Newer than the newest ring record (fence 23) but older than the
        // table's 64: the table's oldest fence.
        {"table by next", 5 + 2 * 33, table_record(next)},
        {"table by the time", 5 + 2 * 97, table_record(5 + 2 * 97)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_record(c.time).eax, c.expected);
    }
}

TEST_F(GpuSync, RingRecordFollowedByALowerPositionGivesNothing) {
    set_field(kNextTime, 5 + 2 * 200);
    set_field(kPut, start() + 0x3000);
    set_field(kWrapSize, 0x7000);
    for (uint32_t k = 0; k < 16; k++) plant_record(ring_record(k), 5 + 2 * 10 * k, start() + 0x4000 + 0x100 * k);
    set_field(kRingIndex, 15);
    EXPECT_EQ(find_record(5 + 2 * 10 * 3).eax, ring_record(3));
    // Record 5 lies at or below Put: unwrapped by WrapSize it is still above.
    wr32(ring_record(5) + 4, start() + 0x1000);
    EXPECT_EQ(find_record(5 + 2 * 10 * 3).eax, ring_record(3));
    // Without the wrap it lies below record 3.
    set_field(kWrapSize, 0);
    EXPECT_EQ(find_record(5 + 2 * 10 * 3).eax, 0u);
}

TEST_F(GpuSync, WorkAheadOfAFence) {
    const uint32_t record = heap(12);
    const struct {
        const char* name;
        uint32_t put, wrap, gpu_offset, position, call_bytes, call_bytes_done;
        bool outside;  // DMA get outside the ring, the call-return register holds the position
        uint32_t bytes, call_part;
    } cases[] = {
        {"ahead", 0x4000, 0, 0x1000, 0x3000, 0, 0, false, 0x2000, 0},
        {"past the fence", 0x4000, 0, 0x3100, 0x3000, 0, 0, false, 0, 0},
        {"with push-buffer calls", 0x4000, 0, 0x1000, 0x3000, 0x500, 0x200, false, 0x2300, 0x300},
        {"call bytes all done", 0x4000, 0, 0x1000, 0x3000, 0x200, 0x500, false, 0x2000, 0},
        {"the GPU above Put, the fence below", 0x1000, 0x7000, 0x6000, 0x800, 0, 0, false, 0x1800, 0},
        {"DMA get outside the ring", 0x4000, 0, 0x1000, 0x3000, 0, 0, true, 0x2000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_field(kPut, start() + c.put);
        set_field(kWrapSize, c.wrap);
        plant_record(record, 7, start() + c.position, c.call_bytes);
        set_field(kCallBytesDone, c.call_bytes_done);
        if (c.outside) {
            wr32(kDmaGetRegister, (end() & 0x0FFFFFFF) + 0x40);
            wr32(kCallReturnRegister, ((start() + c.gpu_offset) & 0x0FFFFFFF) | 1);
        } else {
            set_gpu_at(start() + c.gpu_offset);
            wr32(kCallReturnRegister, 0);
        }
        GuestCallResult r = work_ahead(record);
        EXPECT_EQ(r.eax, c.bytes);
        EXPECT_EQ(r.edx, c.call_part);
    }
}

// BlockOnTime's body alone, the spin guard and the idle wait seen through
// their fakes.
class BlockOnTimeBody : public GpuSync {
protected:
    void SetUp() override {
        GpuSync::SetUp();
        body_ = std::make_unique<BodyOfBlockOnTime>();  // after the set-up clears the overrides
    }
    void TearDown() override {
        body_.reset();
        GpuSync::TearDown();
    }
    static void block_on_time(uint32_t time, uint32_t flags) {
        GuestCall(0x0011A8E0).args({time, flags}).pops(8).run();
    }
    // A fence at PushStart + `at`, written without a kick; the GPU at `gpu`.
    uint32_t fence_at(uint32_t at, uint32_t gpu) {
        set_field(kPut, start() + at);
        const uint32_t t = fence(2);
        set_gpu_at(start() + gpu);
        return t;
    }
    std::unique_ptr<BodyOfBlockOnTime> body_;
};

TEST_F(BlockOnTimeBody, ReachedTimesReturnAtOnceAcrossTheWrap) {
    set_field(kNextTime, 3);  // wrapped
    set_done(0xFFFFFFFF);
    const uint32_t before = put();
    block_on_time(0xFFFFFFFD, 0);
    block_on_time(0xFFFFFFFF, 0);
    EXPECT_EQ(put(), before) << "no fence";
    EXPECT_TRUE(kick_->calls.empty());
}

TEST_F(BlockOnTimeBody, NotYetIssuedWritesAFenceAndKicksFirst) {
    set_gpu_at(put());
    // The GPU executes the fence when kicked.
    kick_->body([](const FakeCall&) { wr32(rd32(kDevice + kDoneTimeAddress), rd32(kDevice + kNextTime) - 2); });
    const uint32_t at = put();
    block_on_time(5, 0);
    EXPECT_EQ(decode_pushbuffer(at, put()), (std::vector<PbCommand>{{0x1D70, 5}, {0x1D90, 0}, {0x1D90, 0}}));
    ASSERT_EQ(kick_->calls.size(), 1u);
    EXPECT_EQ(done(), 5u);
    EXPECT_TRUE(called(0x0011A8E1, 0x0011A830));
}

TEST_F(BlockOnTimeBody, FarAheadArmsTheIdleTrapAndWaitsOnIdleEvent) {
    const struct {
        const char* name;
        uint32_t flags;
        PbCommand slot_a;
    } cases[] = {
        {"wait for idle", 0, {0x110, 0}},
        {"flags bit 3: slot B only", 8, {0x1D90, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t t = fence_at(0x3000, 0);
        set_field(kIdleEventState, 1);
        FakeFn empty(0x0011A710, 0);
        SlotFake wait(kSlotWaitSingleObject, 20);
        // The first wait ends early (non-zero): the body waits again.
        wait.body([&](const FakeCall&) { g_eax = wait.calls.size() == 1 ? 0x101 : 0; });
        block_on_time(t, c.flags);
        const uint32_t p = rd32(table_record(t) + 4);
        EXPECT_EQ(decode_pushbuffer(p, p + 24), (std::vector<PbCommand>{{0x1D70, t}, c.slot_a, {0x100, 5}}));
        EXPECT_EQ(field(kIdleEventState), 0u);
        ASSERT_EQ(wait.calls.size(), 2u);
        EXPECT_EQ(wait.calls[1].args, (std::vector<uint32_t>{kDevice + kIdleEvent, 6, 1, 0, 0}));
        ASSERT_EQ(empty.calls.size(), 1u);
        EXPECT_EQ(empty.calls[0].ra, 0x0011A8E6u);
    }
}

TEST_F(BlockOnTimeBody, GpuCatchingUpDisarmsAndSpins) {
    const uint32_t t = fence_at(0x3000, 0);
    FakeFn empty(0x0011A710, 0);
    // Arming: the GPU comes within 0x2000 bytes; disarming: it passes the fence.
    empty.body([&](const FakeCall&) {
        if (empty.calls.size() == 1)
            set_gpu_at(start() + 0x1800);
        else
            set_done(t);
    });
    SlotFake wait(kSlotWaitSingleObject, 20);
    block_on_time(t, 0);
    const uint32_t p = rd32(table_record(t) + 4);
    EXPECT_EQ(decode_pushbuffer(p, p + 24), (std::vector<PbCommand>{{0x1D70, t}, {0x100, 0}, {0x100, 0}}));
    EXPECT_EQ(empty.calls.size(), 2u);
    EXPECT_TRUE(wait.calls.empty());
}

TEST_F(BlockOnTimeBody, LittleWorkAheadSpinsUntilTheStampLands) {
    const uint32_t t = fence_at(0x3000, 0x2000);
    FakeFn empty(0x0011A710, 0);
    SlotFake wait(kSlotWaitSingleObject, 20);
    // The GPU passes the fence while the guest spins.
    std::atomic<bool> stop{false};
    std::thread gpu([&] {
        while (!stop.load()) {
            const uint32_t address = rd32(kDevice + kDoneTimeAddress);
            __atomic_store_n(gptr<uint32_t>(address), t, __ATOMIC_RELEASE);
            std::this_thread::yield();
        }
    });
    block_on_time(t, 0);
    stop = true;
    gpu.join();
    EXPECT_TRUE(empty.calls.empty());
    EXPECT_TRUE(wait.calls.empty());
    const uint32_t p = rd32(table_record(t) + 4);
    EXPECT_EQ(decode_pushbuffer(p, p + 24), (std::vector<PbCommand>{{0x1D70, t}, {0x1D90, 0}, {0x1D90, 0}}));
}

// The spin's point hands the processor to a guest thread of higher priority
// waiting for it (the loading screen's), whose frame issues fences of its
// own that the GPU completes: the completion word then lies past the
// NextTime the spin began with, and the stamp is reached all the same. The
// GPU stays drained, so a spin that missed it would end only by the spin
// guard's forced completion.
TEST_F(BlockOnTimeBody, AnotherThreadsLaterFencesCompletingEndTheSpin) {
    const uint32_t t = fence_at(0x3000, 0x2000);
    wr32(0xFD800040, rd32(kDmaGetRegister));  // the user put at get: drained
    FakeFn empty(0x0011A710, 0);
    SlotFake wait(kSlotWaitSingleObject, 20);
    const uint32_t forced_before = mk_bot_spin_completions;
    // No bound lets the other thread in: only the spin's point does.
    gp_set_bounds_for_tests(0xFFFFFFF, 0xFFFFFFF);
    gp_thread_begin();
    std::thread loading([&] {
        gp_thread_begin();
        gp_set_priority(plat_thread_id(), 1);
        gp_preempt_point();  // waits for the processor
        set_field(kNextTime, t + 6);
        set_done(t + 4);
        gp_thread_end();
    });
    while (gp_waiting_for_tests() == 0) std::this_thread::yield();
    block_on_time(t, 0);
    loading.join();
    gp_thread_end();
    gp_reset_for_tests();
    EXPECT_EQ(done(), t + 4) << "the completion word forced";
    EXPECT_EQ(mk_bot_spin_completions, forced_before);
    EXPECT_TRUE(empty.calls.empty());
    EXPECT_TRUE(wait.calls.empty());
}

TEST_F(BlockOnTimeBody, ALaterFenceAtALowerPositionReturnsWithoutWaiting) {
    const uint32_t t = fence_at(0x3000, 0);
    fence_at(0x100, 0);  // the ring wrapped since
    FakeFn empty(0x0011A710, 0);
    SlotFake wait(kSlotWaitSingleObject, 20);
    block_on_time(t, 0);
    EXPECT_TRUE(empty.calls.empty());
    EXPECT_TRUE(wait.calls.empty());
}

TEST_F(GpuSync, WaitForAllWorkFencesAndWaits) {
    FakeFn wait(0x0011A8E0, 8);
    set_field(kNextTime, 0x51);
    GuestCall(0x0011ABF0).run();
    ASSERT_EQ(wait.calls.size(), 1u);
    EXPECT_EQ(wait.calls[0].args, (std::vector<uint32_t>{0x51, 2}));
    EXPECT_EQ(wait.calls[0].ra, 0x0011ABF1u);
}

TEST_F(GpuSync, ResourceWaits) {
    const uint32_t surface = heap(24), texture = heap(20);
    const struct {
        const char* name;
        uint32_t routine;
        bool device;
        uint32_t surface_common, surface_use, parent, texture_common, texture_use;
        std::vector<uint32_t> waited;  // BlockOnTime's arguments, empty: none
    } cases[] = {
        {"no device", 0x0011AC10, false, 0x00D50001, 9, 0, 0, 0, {}},
        {"held by the device", 0x0011AC90, true, 0x00D50001, 9, 0, 0, 0, {0x41, 2}},
        {"its use time", 0x0011AC90, true, 0x00050001, 9, 0, 0, 0, {9, 16}},
        {"never used", 0x0011AC90, true, 0x00050001, 0, 0, 0, 0, {}},
        {"own bits only", 0x0011AC90, true, 0x00050001, 0, 1, 0x00C40001, 11, {}},
        {"busy through the parent", 0x0011AC10, true, 0x00050001, 0, 1, 0x00C40001, 11, {0x41, 2}},
        {"the parent's use time", 0x0011AC10, true, 0x00050001, 9, 1, 0x00040001, 11, {11, 16}},
        {"a busy surface with a parent", 0x0011AC10, true, 0x00D50001, 9, 1, 0x00040001, 11, {0x41, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn wait(0x0011A8E0, 8);
        wr32(kDevicePointer, c.device ? kDevice : 0);
        set_field(kNextTime, 0x41);
        wr32(surface, c.surface_common);
        wr32(surface + 8, c.surface_use);
        wr32(surface + 20, c.parent ? texture : 0);
        wr32(texture, c.texture_common);
        wr32(texture + 8, c.texture_use);
        const uint32_t eax = GuestCall(c.routine).args({surface}).pops(4).result(Result::Eax).run().eax;
        if (c.waited.empty()) {
            EXPECT_TRUE(wait.calls.empty());
            EXPECT_EQ(eax, 0u);
        } else {
            ASSERT_EQ(wait.calls.size(), 1u);
            EXPECT_EQ(wait.calls[0].args, c.waited);
            EXPECT_NE(eax, 0u);
        }
    }
}

TEST_F(GpuSync, CallbackInsertion) {
    const struct {
        uint32_t type;
        std::vector<PbCommand> tail;
    } cases[] = {
        {0, {{0x100, 6}}},
        {1, {{0x110, 0}, {0x100, 7}}},
        {2, {{0x110, 0}, {0x100, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const uint32_t at = put();
        GuestCallResult r =
            GuestCall(0x0011ACD0).args({c.type, 0x000C1230, 0x4321}).pops(12).result(Result::Regs).run();
        std::vector<PbCommand> expected{{0x1D8C, 0x000C1230}, {0x1D90, 0x4321}};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(decode_pushbuffer(at, put()), expected);
        EXPECT_EQ(put(), at + (c.type ? 28 : 20));
        EXPECT_EQ(r.eax, put());
        EXPECT_EQ(r.ecx, c.type);
        EXPECT_EQ(r.edx, 0x4321u);
    }
}

TEST_F(GpuSync, DelayLeavesZeroes) {
    GuestCallResult r = GuestCall(0x0011A420).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 0u);
}

}  // namespace
}  // namespace vavodo_test
