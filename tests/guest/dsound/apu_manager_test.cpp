// The audio processor manager: construction, set-up with its kernel objects,
// the interrupt body, the trapped voice-end notice, the voice DPC's hand-over
// of the pending bits, completion processing, the front-end synchronisation,
// stopping everything, shutdown and destruction.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dsound_fixture.h"
#include "kernel/timer_thread.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Drives the manager's routines on a hand-built record, with the routines they call replaced by
// fakes that note receiver, arguments and order. Voices hang in circular lists whose heads lie in
// the manager, and a table of 256 owners leads from a hardware voice to its voice. The interrupt
// body collects status bits in the manager, the voice DPC takes them over and completion
// processing services the listed voices, so these tests follow one path in separate pieces.
// ManagerSetUp adds recorded kernel services for the start-up sequence, and destruction is checked
// against both a set-up and an untouched record.
const uint32_t kVoiceVt = 0x00185490;

// A manager record with its lists empty, the processor window recorded, and
// voices whose slot +0x14 (service) records the voice it ran on.
class ApuManagerTest : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        manager_ = heap(0x7E0);
        // Six heads, 8 bytes apart. An empty list is a head that points to itself, so zeroed heads
        // would not do: a walk would follow a null pointer.
        for (uint32_t head = 0x728; head <= 0x750; head += 8) link_self(manager_ + head);
        descriptors_ = heap(128 * 256);
        // 256 descriptors of 128 bytes, one per hardware voice; the routines find them through
        // this planted pointer.
        ImagePlanter().u32(0x00134860, descriptors_);
        service_ = std::make_unique<FakeFn>(0, 0);
        service_->body([this](const FakeCall& c) {
            // Recorded before the hook runs, so a hook that unlinks or changes the voice does not
            // disturb the order being checked.
            serviced.push_back(c.ecx);
            if (on_service) on_service(c.ecx);
        });
        FakeVtable(kVoiceVt).slot(0x14, *service_);
    }
    void TearDown() override {
        service_.reset();
        DSoundTest::TearDown();
    }
    // The next pointer is at +0 and the previous one at +4. An entry that points to itself is in
    // no list.
    static void link_self(uint32_t entry) {
        wr32(entry, entry);
        wr32(entry + 4, entry);
    }
    static void append(uint32_t head, uint32_t entry) {
        // The old last entry is read before the head is changed. In an empty list it is the head
        // itself, so the write through it also sets the head's next pointer.
        const uint32_t last = rd32(head + 4);
        wr32(entry, head);
        wr32(entry + 4, last);
        wr32(last, entry);
        wr32(head + 4, entry);
    }
    // A voice of `handles` hardware voices owned in the manager's table,
    // linked into list `list` (or none).
    uint32_t voice(std::vector<uint16_t> handles, int list) {
        const uint32_t v = heap(0x90);
        wr32(v, kVoiceVt);
        // Four list nodes, all unlinked at first. The lists used here go through two of them:
        // +0x4C for the voice lists and +0x54 for the completion list.
        for (uint32_t node : {0x44u, 0x4Cu, 0x54u, 0x5Cu}) link_self(v + node);
        // Three 16-bit handle places, with 0xFFFF in the unused ones; the number in use goes to
        // +0x64.
        for (uint32_t i = 0; i < 3; i++) wr16(v + 0x0C + 2 * i, i < handles.size() ? handles[i] : 0xFFFF);
        wr8(v + 0x64, static_cast<uint8_t>(handles.size()));
        // The owner table ends at 0x328 + 4 * 256 = 0x728, where the first list head begins.
        // Without the bound, handle 256 would overwrite that head.
        for (uint16_t h : handles)
            if (h < 256) wr32(manager_ + 0x328 + 4 * h, v);
        if (list >= 0) append(manager_ + 0x728 + 8 * list, v + 0x4C);
        return v;
    }

    uint32_t manager_ = 0, descriptors_ = 0;
    std::unique_ptr<FakeFn> service_;
    std::vector<uint32_t> serviced;
    std::function<void(uint32_t)> on_service;
    ApuRecorder apu_;
};

// The engine and the listener are faked, so the values found in the record come from the manager's
// constructor alone. That includes the table pointer at +8, which it stores for the embedded
// engine.
TEST_F(ApuManagerTest, ConstructorLaysOutTheRecord) {
    FakeFn engine(0x00132337, 4), listener(0x0012BD84, 4);
    engine.returns_eax(manager_ + 8);
    const uint32_t settings = heap(0xA8);
    wr32(0x001340DC, 0x1234);
    const uint32_t fresh = heap(0x7E0);
    EXPECT_EQ(GuestCall(0x0012C3F7).ecx(fresh).args({settings}).pops(4).result(Result::Eax).run().eax, fresh);
    EXPECT_EQ(rd32(fresh), 0x001851A8u);
    EXPECT_EQ(rd32(fresh + 4), 1u);
    EXPECT_EQ(rd32(fresh + 8), 0x001851A4u);
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].ecx, fresh + 8);
    EXPECT_EQ(engine.calls[0].arg(0), settings);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].ecx, fresh + 0x58);
    EXPECT_EQ(listener.calls[0].arg(0), settings + 52);
    EXPECT_EQ(rd32(fresh + 0xD4), settings + 116);
    EXPECT_EQ(rd32(fresh + 0x2F8), 0x001340D4u);
    EXPECT_EQ(rd32(fresh + 0x2FC), 0x001340D8u);
    EXPECT_EQ(rd32(fresh + 0x300), 0x00185220u);  // the range allocator, in place
    // Clearing the low three bits turns the address of either word of a head into the head's own:
    // the words at 0x728 and 0x72C must both hold fresh + 0x728.
    for (uint32_t head = 0x728; head <= 0x750; head += 4) EXPECT_EQ(rd32(fresh + head), fresh + (head & ~7u));
    // The two counts together make 256, the size of the owner table. The record refers to them
    // through the pointers at +0x2F8 and +0x2FC.
    EXPECT_EQ(rd32(0x001340D4), 192u);
    EXPECT_EQ(rd32(0x001340D8), 64u);
}

// Set-up with the engine start-up, the allocator and the headroom setters
// faked and every kernel service it calls recording its turn.
class ManagerSetUp : public ApuManagerTest {
protected:
    void SetUp() override {
        ApuManagerTest::SetUp();
        settings_ = heap(0xA8);
        // The engine is embedded at manager + 8 and keeps its settings at its own +4, hence +0x0C
        // here.
        wr32(manager_ + 0x0C, settings_);
        start_ = std::make_unique<FakeFn>(0x001327C3, 0);
        start_->returns_eax(0);
        ranges_ = std::make_unique<FakeFn>(0x001307F4, 4);
        ranges_->returns_eax(0);
        run_engine_ = std::make_unique<FakeFn>(0x00132083, 4);
        hrtf_ = std::make_unique<FakeFn>(0x0012CA31, 4);
        bins_ = std::make_unique<FakeFn>(0x0012CA68, 4);
        // The order of this table matters, because kernel_call() and the lines below pick a fake
        // by its position: 0 DPC, 1 timer, 2 vector, 3 interrupt object, 4 connection, 5 shutdown
        // notification.
        const struct {
            uint32_t slot, pops;
        } slots[] = {{kSlotInitDpc, 12}, {0x001700C8, 8}, {kSlotInterruptVector, 8}, {kSlotInitInterrupt, 28},
                     {kSlotConnectInterrupt, 4}, {kSlotShutdownNotification, 8}};
        for (const auto& s : slots) {
            kernel_.push_back(std::make_unique<SlotFake>(s.slot, s.pops));
            // Copied by value into the body, since the local table is gone by the time a test
            // makes the call.
            const uint32_t slot = s.slot;
            kernel_.back()->body([this, slot](const FakeCall&) { order.push_back(slot); });
        }
        // This service has two results: the vector 0x15 in eax and the interrupt level 0x1A
        // through its second argument. The new body replaces the general one, so it has to note
        // its turn itself.
        kernel_[2]->returns_eax(0x15).body([this](const FakeCall& c) {
            order.push_back(kSlotInterruptVector);
            wr8(c.arg(1), 0x1A);
        });
        kernel_[4]->returns_eax(1);
        // Shares the order list with the kernel services, so that the engine's start can be placed
        // between two of them.
        run_engine_->body([this](const FakeCall&) { order.push_back(0x00132083); });
    }
    void TearDown() override {
        kernel_.clear();
        for (auto* f : {&start_, &ranges_, &run_engine_, &hrtf_, &bins_}) f->reset();
        ApuManagerTest::TearDown();
    }
    uint32_t set_up() { return GuestCall(0x0012CE51).ecx(manager_).pops(0).result(Result::Eax).run().eax; }
    FakeCall kernel_call(size_t k, size_t n = 0) const { return kernel_[k]->calls.at(n); }

    uint32_t settings_ = 0;
    std::unique_ptr<FakeFn> start_, ranges_, run_engine_, hrtf_, bins_;
    std::vector<std::unique_ptr<SlotFake>> kernel_;
    std::vector<uint32_t> order;
};

// The interrupt is connected before the engine is let run, and the shutdown notification is
// registered last. Two entries for the DPC service are expected, with the timer's initialisation
// between them.
TEST_F(ManagerSetUp, KernelObjectsInOrderThenTheEngineAndTheHeadrooms) {
    wr32(settings_ + 8, 0x00010004);
    EXPECT_EQ(set_up(), 0u);
    EXPECT_EQ(order, (std::vector<uint32_t>{kSlotInitDpc, 0x001700C8, kSlotInitDpc, kSlotInterruptVector,
                                            kSlotInitInterrupt, kSlotConnectInterrupt, 0x00132083,
                                            kSlotShutdownNotification}));
    EXPECT_EQ(ranges_->calls.at(0).arg(0), 0x7FFu);
    // Both DPCs get the manager as context. The one at +0x768 runs the voice DPC routine tested
    // further down.
    EXPECT_EQ(kernel_call(0, 0).args, (std::vector<uint32_t>{manager_ + 0x768, 0x0012CC65, manager_}));
    EXPECT_EQ(kernel_call(0, 1).args, (std::vector<uint32_t>{manager_ + 0x7B0, 0x0012CAE5, manager_}));
    EXPECT_EQ(kernel_call(1).args, (std::vector<uint32_t>{manager_ + 0x788, 0}));
    EXPECT_EQ(kernel_call(2).arg(0), 5u);
    // Vector and level are the values the faked vector service handed out, which shows that they
    // are passed on and not fixed.
    EXPECT_EQ(kernel_call(3).args, (std::vector<uint32_t>{0x001347B0, 0x0012CE45, manager_, 0x15, 0x1A, 0, 1}));
    EXPECT_EQ(kernel_call(4).arg(0), 0x001347B0u);
    // The 1 registers the record at +0x7CC; destruction makes the same call with 0. The record's
    // first word is the routine to run.
    EXPECT_EQ(kernel_call(5).args, (std::vector<uint32_t>{manager_ + 0x7CC, 1}));
    EXPECT_EQ(rd32(manager_ + 0x7CC), 0x0012CAF1u);
    // The status register is acknowledged by writing ones, so this clears all bits left from
    // before the start. It is the only register write, as the engine's own are faked.
    EXPECT_EQ(apu_.writes(), (Writes{{0xFE801000, 0xFFFFFFFF}}));
    EXPECT_EQ(run_engine_->calls.at(0).arg(0), 1u);
    EXPECT_EQ(hrtf_->calls.at(0).arg(0), 0u);
    // One headroom call per mix bin, 0 to 31 in rising order.
    ASSERT_EQ(bins_->calls.size(), 32u);
    for (uint32_t b = 0; b < 32; b++) EXPECT_EQ(bins_->calls[b].arg(0), b);
    EXPECT_EQ(rd8(manager_ + 0xD0), 1);
}

// The position of the failing step shows in the number of kernel calls. Engine and allocator come
// before the first of them, so 0 are made; a refused connection is the sixth, after two DPCs, the
// timer, the vector and the interrupt object. In all three cases the register stays untouched and
// the engine is not run.
TEST_F(ManagerSetUp, AFailingStepEndsTheSetUpWithItsStatus) {
    const struct {
        const char* name;
        uint32_t engine, ranges, connected;
        uint32_t result;
        size_t kernel_calls;
    } cases[] = {
        {"engine", 0x80004005, 0, 1, 0x80004005, 0},
        {"allocator", 0, 0x8007000E, 1, 0x8007000E, 0},
        {"connection refused", 0, 0, 0, 0x80004005, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        order.clear();
        apu_.log.clear();
        start_->returns_eax(c.engine);
        ranges_->returns_eax(c.ranges);
        kernel_[4]->returns_eax(c.connected);
        EXPECT_EQ(set_up(), c.result);
        EXPECT_EQ(order.size(), c.kernel_calls);
        EXPECT_TRUE(apu_.log.empty());
        EXPECT_TRUE(run_engine_->calls.empty());
        EXPECT_TRUE(bins_->calls.empty());
    }
}

// The flag is 1 when the low half is 2 or bit 0x00010000 is set, and 0 when bit 31 is set as well.
// The low half is compared as a number: 3 contains the same bit as 2 but gives 0.
TEST_F(ManagerSetUp, EncodedOutputFollowsTheSpeakerConfiguration) {
    const struct {
        uint32_t speakers;
        uint8_t encoded;
    } cases[] = {{0x00000002, 1}, {0x00010000, 1}, {0x00000001, 0}, {0x80010002, 0}, {0x00020002, 1}, {0x3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.speakers);
        wr32(settings_ + 8, c.speakers);
        EXPECT_EQ(set_up(), 0u);
        EXPECT_EQ(rd8(manager_ + 0xD0), c.encoded);
    }
}

// No kernel slot is faked here, so the records that the other tests check by argument are filled
// by the kernel code itself. Only the engine start, the allocator and the setters remain fakes.
TEST_F(ApuManagerTest, TheRealKernelConnectsTheInterruptAtLevelFive) {
    FakeFn start(0x001327C3, 0), ranges(0x001307F4, 4), run_engine(0x00132083, 4), hrtf(0x0012CA31, 4),
        bins(0x0012CA68, 4);
    start.returns_eax(0);
    ranges.returns_eax(0);
    wr32(manager_ + 0x0C, heap(0xA8));
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuestCall(0x0012CE51).ecx(manager_).pops(0).result(Result::Eax).run().eax, 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(xbox_GetConnectedInterrupt(5), 0x001347B0u);
    EXPECT_EQ(rd32(0x001347B0), 0x0012CE45u);
    EXPECT_EQ(rd32(0x001347B4), manager_);
    // Both DPC records begin with the object type 19. Destruction checks this word to tell whether
    // a DPC was set up.
    EXPECT_EQ(rd16(manager_ + 0x768), 19);
    EXPECT_EQ(rd16(manager_ + 0x7B0), 19);
    EXPECT_EQ(rd32(manager_ + 0x768 + 12), 0x0012CC65u);
    // Set-up initialised a timer through the real kernel, so the timer thread's state is put back
    // before the next test.
    timer_thread_reset_for_tests();
}

// Bit 0 decides whether the interrupt is handled: 0x58 has all three work bits but is refused.
// With it, 0x10 calls the trap routine, 0x08 the restart and 0x40 queues the voice DPC, and 0x59
// does all three.
TEST_F(ApuManagerTest, InterruptBodyAcknowledgesAndDispatchesItsBits) {
    FakeFn trap(0x0012CC8C, 0), restart(0x0012C72E, 0);
    SlotFake queue_dpc(kSlotInsertDpc, 12);
    const struct {
        uint32_t status;
        uint8_t al;
        bool trap, restart, dpc;
    } cases[] = {
        {0x00000000, 0, false, false, false}, {0x00000058, 0, false, false, false},
        {0x00000001, 1, false, false, false}, {0x00000011, 1, true, false, false},
        {0x00000009, 1, false, true, false},  {0x00000041, 1, false, false, true},
        {0x00000059, 1, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        // The fakes live through all cases, so their records are cleared each time. The casts give
        // the list one element type.
        for (FakeFn* f : {static_cast<FakeFn*>(&trap), &restart, static_cast<FakeFn*>(&queue_dpc)}) f->calls.clear();
        apu_.log.clear();
        apu_.values[0xFE801000] = c.status;
        // A bit left from before. The status must be added to it, not replace it: 0x100 with 0x41
        // gives 0x141.
        wr32(manager_ + 0x758, 0x100);
        const uint32_t interrupt = 0x001347B0;
        EXPECT_EQ(GuestCall(0x0012CE45).args({interrupt, manager_}).pops(8).result(Result::Al).run().eax & 0xFF,
                  c.al);
        EXPECT_EQ(trap.calls.size(), c.trap ? 1u : 0u);
        EXPECT_EQ(restart.calls.size(), c.restart ? 1u : 0u);
        ASSERT_EQ(queue_dpc.calls.size(), c.dpc ? 1u : 0u);
        if (c.dpc) {
            EXPECT_EQ(queue_dpc.calls[0].args, (std::vector<uint32_t>{manager_ + 0x768, 0, 0}));
        }
        if (c.al == 0) {
            EXPECT_TRUE(apu_.writes().empty());
            EXPECT_EQ(rd32(manager_ + 0x758), 0x100u);
            // A refused interrupt costs a single read, with no acknowledgement and no change to
            // the collected bits.
            EXPECT_EQ(apu_.log.size(), 1u);
        } else {
            EXPECT_EQ(apu_.writes(), (Writes{{0xFE801000, c.status}}));
            EXPECT_EQ(rd32(manager_ + 0x758), 0x100u | c.status);
            EXPECT_EQ(apu_.log.size(), 3u);  // read, acknowledge, read again
        }
    }
}

// The voice ends only if all conditions hold: the four stop bits 0xF00, method 0x8000 in the low
// 16 bits, a handle below 256 with an owner, the owner's last hardware voice, a list it is linked
// in, no busy count and no keep-alive bit. Most refused cases break one condition of the first
// case and leave the rest in place.
TEST_F(ApuManagerTest, VoiceEndNoticeEndsOnlyALinkedVoicesLastHardwareVoice) {
    FakeFn leave(0x0012D830, 4), go_on(0x001320F1, 4);
    const struct {
        const char* name;
        uint32_t control, method, handle;
        uint16_t last;  // the voice's last hardware voice (its first is 0x41)
        uint32_t busy;
        bool keep_alive, linked, called;
    } cases[] = {
        {"last hardware voice of a linked voice", 0xFE0, 0x8000, 0x42, 0x42, 0, false, true, true},
        {"high bits of the method word ignored", 0xF00, 0x12348000, 0x42, 0x42, 0, false, true, true},
        {"not the last hardware voice", 0xFE0, 0x8000, 0x41, 0x42, 0, false, true, false},
        {"voice in no list", 0xFE0, 0x8000, 0x42, 0x42, 0, false, false, false},
        {"busy", 0xFE0, 0x8000, 0x42, 0x42, 1, false, true, false},
        {"kept alive", 0xFE0, 0x8000, 0x42, 0x42, 0, true, true, false},
        {"handle above 255", 0xFE0, 0x8000, 0x142, 0x42, 0, false, true, false},
        {"not every stop bit", 0xEE0, 0x8000, 0x42, 0x42, 0, false, true, false},
        {"another method", 0xFE0, 0x8004, 0x42, 0x42, 0, false, true, false},
        {"a handle nobody owns", 0xFE0, 0x8000, 0x60, 0x42, 0, false, true, false},
        // Each stop bit missing alone, method bit 16 (outside the method's
        // 16 bits), and the last handle and the first past it.
        {"stop bit 0x200 missing", 0xDE0, 0x8000, 0x42, 0x42, 0, false, true, false},
        {"stop bit 0x400 missing", 0xBE0, 0x8000, 0x42, 0x42, 0, false, true, false},
        {"stop bit 0x800 missing", 0x7E0, 0x8000, 0x42, 0x42, 0, false, true, false},
        {"the four stop bits alone", 0xF00, 0x8000, 0x42, 0x42, 0, false, true, true},
        {"method bit 16 ignored", 0xF00, 0x18000, 0x42, 0x42, 0, false, true, true},
        {"handle 255", 0xF00, 0x8000, 0xFF, 0xFF, 0, false, true, true},
        {"handle 256", 0xF00, 0x8000, 0x100, 0x100, 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        leave.calls.clear();
        go_on.calls.clear();
        // The voice has two hardware voices, 0x41 and the case's last one. A notice for 0x41 alone
        // must not end it.
        const uint32_t v = voice({0x41, c.last}, c.linked ? 1 : -1);
        // The word past the 256 owners (list 0's head) names the voice, so
        // that only the bound keeps handle 256 from ending it.
        if (c.handle == 0x100) wr32(manager_ + 0x328 + 4 * 0x100, v);
        wr32(manager_ + 0x324, c.busy);
        // The two values are opposites: one has only the keep-alive bit 0x00800000, the other all
        // bits but that one. The mask keeps the index within the 256 descriptors, so 0x142 lands
        // on 0x42.
        wr32(descriptors_ + 128 * (c.handle & 0xFF) + 4, c.keep_alive ? 0x00800000 : 0xFF7FFFFF);
        apu_.values[0xFE801100] = c.control;
        apu_.values[0xFE801300] = c.method;
        apu_.values[0xFE801304] = c.handle;
        GuestCall(0x0012CC8C).ecx(manager_).pops(0).run();
        ASSERT_EQ(leave.calls.size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(leave.calls[0].ecx, v);
            EXPECT_EQ(leave.calls[0].arg(0), 1u);
        }
        // The front end is released in all cases, whether or not a voice ended. Mode 0 then mode 1
        // sets the halted field to 0x80 and clears it again, without which the front end would
        // stay trapped.
        ASSERT_EQ(go_on.calls.size(), 2u);
        EXPECT_EQ(go_on.calls[0].arg(0), 0u);
        EXPECT_EQ(go_on.calls[1].arg(0), 1u);
        // Voices of this case would otherwise remain linked in the next one. It also repairs head
        // 0, which the handle 256 case overwrites on purpose.
        for (uint32_t k = 0; k < 3; k++) link_self(manager_ + 0x728 + 8 * k);
    }
}

// Of the three methods only 0x8000 reaches the voice-end routine, with the handle passed along;
// the others are dropped without a call.
TEST_F(ApuManagerTest, TrappedMethodHandlerPassesOnlyTheVoiceEndMethod) {
    FakeFn end(0x0012C78C, 4);
    for (uint32_t method : {0x8000u, 0x8004u, 0x0u}) {
        GuestCall(0x0012CC0B).ecx(manager_).args({method, 0x33}).pops(8).run();
    }
    ASSERT_EQ(end.calls.size(), 1u);
    EXPECT_EQ(end.calls[0].ecx, manager_);
    EXPECT_EQ(end.calls[0].arg(0), 0x33u);
}

// Counting is stopped first (mode 0) and resumed last (mode 1), so the channels are reset and the
// engine registers rewritten while nothing counts. Both channels are reset before either is
// started again.
TEST_F(ApuManagerTest, RestartResetsTheEngineAndBothChannelsInOrder) {
    std::vector<std::pair<uint32_t, uint32_t>> order;  // {routine, ecx or argument}
    FakeFn setter(0x0013214C, 4), reset(0x00132B10, 0), engine_a(0x001322A1, 0), engine_b(0x00131E47, 0),
        start(0x00132BD0, 4);
    setter.body([&](const FakeCall& c) { order.emplace_back(0x0013214C, c.arg(0)); });
    reset.body([&](const FakeCall& c) { order.emplace_back(0x00132B10, c.ecx); });
    engine_a.body([&](const FakeCall& c) { order.emplace_back(0x001322A1, c.ecx); });
    engine_b.body([&](const FakeCall& c) {
        order.emplace_back(0x00131E47, c.ecx);
        // Checked inside the fake because the position matters: this write must have happened by
        // the time the second engine routine runs, and no other write with it.
        EXPECT_EQ(apu_.writes(), (Writes{{0xFE85FFFC, 1}}));
    });
    start.body([&](const FakeCall& c) {
        order.emplace_back(0x00132BD0, c.ecx);
        EXPECT_EQ(c.arg(0), 0xFFFFFFFFu);
    });
    // The two channel pointers, at +20 and +24 of the engine that is embedded at manager + 8.
    wr32(manager_ + 0x1C, 0x02100000);
    wr32(manager_ + 0x20, 0x02100100);
    // A restart counter, which must go from 4 to 5.
    wr32(0x001346F0, 4);
    GuestCall(0x0012C72E).ecx(manager_).pops(0).run();
    EXPECT_EQ(rd32(0x001346F0), 5u);
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint32_t>>{{0x0013214C, 0},
                                                                 {0x00132B10, 0x02100000},
                                                                 {0x00132B10, 0x02100100},
                                                                 {0x001322A1, manager_ + 8},
                                                                 {0x00131E47, manager_ + 8},
                                                                 {0x00132BD0, 0x02100000},
                                                                 {0x00132BD0, 0x02100100},
                                                                 {0x0013214C, 1}}));
}

// The result is the sequence number on success and 0 once 100 stalls have passed. The number is
// raised from 6 to 7 before it is sent, and the front end is expected to write it back to the
// shared word.
TEST_F(ApuManagerTest, FrontEndSynchronisationWaitsForTheSequenceAtMost100Stalls) {
    FakeFn window(0x001320BA, 4);
    SlotFake stall(kSlotStall, 4);
    const uint32_t word = heap(4);
    // The first word is the guest address that is polled, the second the hardware address given to
    // the front end for the same place.
    ImagePlanter().u32(0x00134850, word).u32(0x00134854, 0x00345670).u32(0x001346F4, 6);
    GuestCallResult r = GuestCall(0x0012C626).ecx(manager_).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(stall.calls.size(), 100u);
    EXPECT_EQ(stall.calls[0].arg(0), 1u);
    EXPECT_EQ(rd32(0x001346F4), 7u);
    // The routine first stores the complement of the expected number, 0xFFFFFFF8 for 7. An old
    // value in the word can then not be mistaken for the answer.
    EXPECT_EQ(rd32(word), static_cast<uint32_t>(-8));
    EXPECT_EQ(apu_.writes(), (Writes{{0xFE801324, 0x00345670}, {0xFE801334, 7}}));
    // The write window is opened with 1 and closed with 0, also when the wait times out.
    ASSERT_EQ(window.calls.size(), 2u);
    EXPECT_EQ(window.calls[0].arg(0), 1u);
    EXPECT_EQ(window.calls[1].arg(0), 0u);

    // The front end answers during the third stall.
    stall.calls.clear();
    // This is the second call, so the expected number is 8. The answer comes during the third
    // stall, and the wait must notice it there without a fourth.
    stall.body([&](const FakeCall&) {
        if (stall.calls.size() == 3) wr32(word, 8);
    });
    EXPECT_EQ(GuestCall(0x0012C626).ecx(manager_).pops(0).result(Result::Eax).run().eax, 8u);
    EXPECT_EQ(stall.calls.size(), 3u);
}

// The collected bits at +0x758 are moved to +0x760 and completion runs; the routine then looks
// again before it ends. The bits that arrive during the first completion therefore lead to a
// second one in the same DPC.
TEST_F(ApuManagerTest, TheVoiceDpcLosesNoBitOfAnInterruptBetweenTwoHandOvers) {
    FakeFn complete(0x0012C689, 0);
    complete.body([&](const FakeCall&) {
        // The interrupt of the next voice end arrives while the first runs.
        if (complete.calls.size() == 1) atomic_or32(manager_ + 0x758, 0x51);
        // During the first completion only the new 0x51 is present, since 0x41 was taken out
        // beforehand. During the second the word is empty.
        EXPECT_EQ(rd32(manager_ + 0x758), complete.calls.size() == 1 ? 0x51u : 0u);
    });
    wr32(manager_ + 0x758, 0x41);
    GuestCall(0x0012CC65).args({manager_ + 0x768, manager_, 0, 0}).pops(16).run();
    EXPECT_EQ(complete.calls.size(), 2u);
    EXPECT_EQ(rd32(manager_ + 0x758), 0u);
    EXPECT_EQ(rd32(manager_ + 0x760), 0u);

    // Bits without an interrupt's bit 0 wait for the next one.
    complete.calls.clear();
    wr32(manager_ + 0x758, 0x40);
    // The bits are moved in this case too, but without bit 0 they are only kept at +0x760 and no
    // completion runs.
    GuestCall(0x0012CBC9).ecx(manager_).pops(0).run();
    EXPECT_TRUE(complete.calls.empty());
    EXPECT_EQ(rd32(manager_ + 0x760), 0x40u);
}

// The synchronisation is done once, before the voices are serviced. Lists 0 and 2 are walked in
// order, then the list at +0x740 is emptied from its front, which gives a, b, c, d, e.
TEST_F(ApuManagerTest, CompletionServicesListedVoicesThenDrainsTheCompletionList) {
    FakeFn sync(0x0012C626, 0);
    const uint32_t a = voice({0x40}, 0), b = voice({0x41}, 0), c = voice({0x42}, 2);
    const uint32_t d = voice({0x43}, -1), e = voice({0x44}, -1);
    // The completion list links voices through their node at +0x54, so d and e can be in it
    // without being in a voice list.
    append(manager_ + 0x740, d + 0x54);
    append(manager_ + 0x740, e + 0x54);
    // a's service takes it out of its list: the walk starts again at b.
    on_service = [&](uint32_t v) {
        EXPECT_EQ(rd32(manager_ + 0x324), 0u);
        if (v == a) {
            // Takes a out by joining its neighbours: the previous entry's next pointer, then the
            // next entry's previous one. Afterwards a points to itself, so a walk that continued
            // from a would not get any further.
            wr32(rd32(a + 0x50), rd32(a + 0x4C));
            wr32(rd32(a + 0x4C) + 4, rd32(a + 0x50));
            link_self(a + 0x4C);
        }
    };
    GuestCall(0x0012C689).ecx(manager_).pops(0).run();
    EXPECT_EQ(sync.calls.size(), 1u);
    EXPECT_EQ(serviced, (std::vector<uint32_t>{a, b, c, d, e}));
    // Draining unlinks the voices as well: the head is empty again and d's node points to itself.
    EXPECT_EQ(rd32(manager_ + 0x740), manager_ + 0x740);
    EXPECT_EQ(rd32(d + 0x54), d + 0x54);
    EXPECT_EQ(rd32(manager_ + 0x324), 0u);
}

// The busy count is 1 and the interrupt level 2 during each stop, and both are back at 0 at the
// end. A voice-end notice that arrives in between is ignored because of that count. The engine is
// shut down once, after the voices.
TEST_F(ApuManagerTest, StopEverythingStopsEachListedVoiceAndShutsTheEngineDown) {
    FakeFn stop(0x0012E7DC, 4), down(0x00132746, 0);
    std::vector<uint32_t> stopped;
    stop.body([&](const FakeCall& c) {
        stopped.push_back(c.ecx);
        EXPECT_EQ(c.arg(0), 0u);
        EXPECT_EQ(rd32(manager_ + 0x324), 1u);
        EXPECT_EQ(irql(), 2);
    });
    const uint32_t a = voice({0x40}, 0), b = voice({0x01}, 1), c = voice({0x41}, 2), d = voice({0x42}, 2);
    // In no list, so it must not show up among the stopped voices although the owner table knows
    // it.
    voice({0x43}, -1);
    GuestCall(0x0012C4BC).ecx(manager_).pops(0).run();
    EXPECT_EQ(stopped, (std::vector<uint32_t>{a, b, c, d}));
    ASSERT_EQ(down.calls.size(), 1u);
    EXPECT_EQ(down.calls[0].ecx, manager_ + 8);
    EXPECT_EQ(rd32(manager_ + 0x324), 0u);
    EXPECT_EQ(irql(), 0);
}

// The kernel passes only the registration record. The routine gets back to the manager by
// subtracting the record's offset, 0x7CC, and the receiver of the stop call proves it.
TEST_F(ApuManagerTest, ShutdownNoticeSetsTheFlagAndStopsEverything) {
    FakeFn stop_all(0x0012C4BC, 0);
    wr32(kShutdownFlag, 0);
    GuestCall(0x0012CAF1).args({manager_ + 0x7CC}).pops(4).run();
    EXPECT_EQ(rd32(kShutdownFlag), 1u);
    ASSERT_EQ(stop_all.calls.size(), 1u);
    EXPECT_EQ(stop_all.calls[0].ecx, manager_);
}

// Each step looks at a mark in memory to decide whether there is anything to undo: the interrupt's
// routine word, the DPC type, the registration's routine and the block pointer at +0x58. Stopping
// everything and cancelling the timer happen in both cases.
TEST_F(ApuManagerTest, DestructionUndoesOnlyWhatWasSetUp) {
    FakeFn stop_all(0x0012C4BC, 0), ranges_gone(0x001307D2, 0), free_block(0x0012BB2A, 4),
        engine_gone(0x0013235A, 0), free_object(0x0012BBAA, 4);
    SlotFake disconnect(kSlotDisconnectInterrupt, 4), cancel_timer(0x001700DC, 4), remove_dpc(kSlotRemoveDpc, 4),
        registration(kSlotShutdownNotification, 8);
    const struct {
        const char* name;
        bool set_up;
    } cases[] = {{"set up", true}, {"never set up", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (FakeFn* f : std::initializer_list<FakeFn*>{&stop_all, &free_block, &disconnect, &remove_dpc,
                                                         &registration, &free_object})
            f->calls.clear();
        // The record is prepared again for each case, since the destruction before it has cleared
        // these words.
        wr32(0x001347B0, c.set_up ? 0x0012CE45 : 0);
        // For the untouched record one DPC holds 0x1234 and the other 0, to show that any type but
        // 19 is left as it is.
        wr16(manager_ + 0x768, c.set_up ? 19 : 0x1234);
        wr16(manager_ + 0x7B0, c.set_up ? 19 : 0);
        wr32(manager_ + 0x7CC, c.set_up ? 0x0012CAF1 : 0);
        wr32(manager_ + 0x58, c.set_up ? 0x02300000 : 0);
        wr32(manager_ + 0x2F8, 0x001340D4);
        wr32(manager_ + 0x2FC, 0x001340D8);
        wr32(0x001340D4, 100);
        wr32(0x001340D8, 30);
        // The argument 1 asks for the memory to be freed too, which is why the object release is
        // expected with the manager's address. The call still returns that address.
        EXPECT_EQ(GuestCall(0x0012CC71).ecx(manager_).args({1}).pops(4).result(Result::Eax).run().eax, manager_);
        EXPECT_EQ(stop_all.calls.size(), 1u);
        EXPECT_EQ(disconnect.calls.size(), c.set_up ? 1u : 0u);
        EXPECT_EQ(rd32(0x001347B0), 0u);
        EXPECT_EQ(cancel_timer.calls.back().arg(0), manager_ + 0x788);
        ASSERT_EQ(remove_dpc.calls.size(), c.set_up ? 2u : 0u);
        // A removed DPC is marked with the complement of its type: 19 is 0x0013, and 0xFFFF -
        // 0x0013 = 0xFFEC. A second destruction would then not take it for a live one.
        EXPECT_EQ(rd16(manager_ + 0x768), c.set_up ? 0xFFEC : 0x1234);
        EXPECT_EQ(rd16(manager_ + 0x7B0), c.set_up ? 0xFFEC : 0);
        ASSERT_EQ(registration.calls.size(), c.set_up ? 1u : 0u);
        if (c.set_up) {
            EXPECT_EQ(registration.calls[0].args, (std::vector<uint32_t>{manager_ + 0x7CC, 0}));
        }
        EXPECT_EQ(rd32(manager_ + 0x7CC), 0u);
        // The manager zeroes both voice counts through its pointers at +0x2F8 and +0x2FC, whether
        // or not it was set up.
        EXPECT_EQ(rd32(0x001340D4), 0u);
        EXPECT_EQ(rd32(0x001340D8), 0u);
        EXPECT_EQ(free_block.calls.size(), c.set_up ? 1u : 0u);
        EXPECT_EQ(rd32(manager_ + 0x58), 0u);
        EXPECT_EQ(rd32(manager_), 0x0018517Cu);
        ASSERT_EQ(free_object.calls.size(), 1u);
        EXPECT_EQ(free_object.calls[0].arg(0), manager_);
    }
}

}  // namespace
