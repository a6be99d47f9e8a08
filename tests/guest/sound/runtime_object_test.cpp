// The runtime object's references and its retire sweep.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "runtime_test.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Follows the runtime object from creation to destruction, along with the sweep and the periodic
// work done in between. The reference count is at offset 8, and the word at 0x00139F74 points to
// the single live runtime, so the tests clear it wherever a fresh start is needed. The first
// fixture plants lists and records by hand at fixed addresses; the second runs the real creation
// and release over a faked allocator and checks every block that is handed back. Many checks
// compare sequence numbers or whole lists of frees, because the order of the steps matters as much
// as their number.
const uint32_t kRuntime = 0x00350000, kContexts = kRuntime + 0x2C, kCopies = kRuntime + 0x3C;

class RuntimeObject : public RuntimeTest {};

TEST_F(RuntimeObject, AddReferenceUnderTheLock) {
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    wr32(kRuntime + 8, 1);
    EXPECT_EQ(GuestCall(0x00134DA9).args({kRuntime}).pops(4).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(GuestCall(0x00134DA9).args({kRuntime}).pops(4).result(Result::Eax).run().eax, 3u);
    EXPECT_EQ(rd32(kRuntime + 8), 3u);
    EXPECT_EQ(enter.calls.size(), 2u);
    EXPECT_EQ(leave.calls.size(), 2u);
}

// Contexts: heap (mono), heap (stereo), physical; the middle one's read is in
// flight. Force 0 keeps it, force 1 frees it; every copy goes at once.
TEST_F(RuntimeObject, SweepFreesEachByItsClass) {
    // The buffer address goes to offset 8 of the context and the 16-bit physical mark to offset
    // 18; pending selects the status of the first read slot.
    struct Planted {
        uint32_t context, buffer;
        uint16_t physical;
        bool pending;
    };
    const Planted planted[] = {{0x00360000, 0x00361000, 0, false},
                               {0x00360100, 0x00362000, 0, true},
                               {0x00360200, 0x00363000, 1, false}};
    const uint32_t copies[] = {0x00364000, 0x00364100};
    // The lists and the contexts are planted afresh on each pass, because the sweep takes out what
    // it frees.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "force 1" : "force 0");
        empty_lists({kContexts, kCopies});
        for (const Planted& p : planted) {
            wr32(p.context + 8, p.buffer);
            wr16(p.context + 18, p.physical);
            wr32(p.context + 28, 0xFFFF);  // both slots idle, the first maybe pending
            // 0x8000000A is the E_PENDING status, and it alone makes the middle context count as
            // busy. The second slot has its status 32 bytes further on, at offset 52, and stays at
            // 0.
            wr32(p.context + 20, p.pending ? 0x8000000A : 0);
            wr32(p.context + 60, 0xFFFF);
            wr32(p.context + 52, 0);
            list_append(kContexts, p.context);
        }
        for (uint32_t c : copies) list_append(kCopies, c);
        FakeFn free_block(0x001371E1, 8);
        GuestCall(0x00135AB0).ecx(kRuntime).args({force ? 1u : 0u}).pops(4).result(Result::None).run();
        std::vector<std::vector<uint32_t>> freed;
        for (const FakeCall& c : free_block.calls) freed.push_back(c.args);
        // A buffer is freed before the context that holds its address. The first argument names
        // the kind of block: a heap buffer goes with 0x40000010, a physical one with 0x10, and the
        // context itself with 0x4000000B.
        std::vector<std::vector<uint32_t>> expected = {{0x40000010, 0x00361000}, {0x4000000B, 0x00360000}};
        // The forced frees belong in the middle of the sequence, since the sweep goes through the
        // contexts in list order and the busy one is second.
        if (force) {
            expected.push_back({0x40000010, 0x00362000});
            expected.push_back({0x4000000B, 0x00360100});
        }
        expected.push_back({0x10, 0x00363000});
        expected.push_back({0x4000000B, 0x00360200});
        expected.push_back({0x4000000D, copies[0]});
        expected.push_back({0x4000000D, copies[1]});
        EXPECT_EQ(freed, expected);
        EXPECT_EQ(rd32(kCopies), kCopies);
        // Without force the head leads to the busy context, and that context's next link leads
        // back to the head, so it is the one entry left and its neighbours were unlinked properly.
        EXPECT_EQ(rd32(kContexts), force ? kContexts : 0x00360100u);
        if (!force) {
            EXPECT_EQ(rd32(0x00360100), kContexts);
        }
    }
}

// The periodic work: every wave source steps, the sweep runs without force,
// every playing sound updates; each list's next link read before the call.
TEST_F(RuntimeObject, PeriodicWorkStepsSourcesSweepsAndUpdatesSounds) {
    const uint32_t sources = kRuntime + 0x44, sounds = kRuntime + 0x5C;
    empty_lists({sources, sounds, kContexts, kCopies});
    const uint32_t w1 = 0x00370000, w2 = 0x00370100, s1 = 0x00371000, s2 = 0x00371100;
    // The list links lie inside the objects, at offset 88 of a source and offset 24 of a sound.
    // The walk must take that offset off again, which the ecx checks below confirm by expecting
    // the object's start.
    for (uint32_t w : {w1, w2}) list_append(sources, w + 88);
    for (uint32_t s : {s1, s2}) list_append(sounds, s + 24);
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    FakeFn step(0x00137813, 0), sweep(0x00135AB0, 4), update(0x00139BF9, 0);
    sweep.args(1);
    // The value left by the last update is also what the whole periodic routine returns.
    update.returns_eax(0x4321);
    // A source that leaves its list during its step does not end the walk.
    step.body([&](const FakeCall& c) {
        // Unlinks the first source while it is being stepped; the second must still be reached.
        if (c.ecx == w1) audio_runtime::list_unlink(w1 + 88);
    });
    const GuestCallResult r = GuestCall(0x00135B45).ecx(kRuntime).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x4321u);
    ASSERT_EQ(step.calls.size(), 2u);
    EXPECT_EQ(step.calls[0].ecx, w1);
    EXPECT_EQ(step.calls[1].ecx, w2);
    ASSERT_EQ(sweep.calls.size(), 1u);
    EXPECT_EQ(sweep.calls[0].ecx, kRuntime);
    EXPECT_EQ(sweep.calls[0].arg(0), 0u);
    ASSERT_EQ(update.calls.size(), 2u);
    EXPECT_EQ(update.calls[0].ecx, s1);
    EXPECT_EQ(update.calls[1].ecx, s2);
    // The order is fixed across the three kinds of work: the last step comes before the sweep, and
    // the sweep before the first update.
    EXPECT_LT(step.calls[1].seq, sweep.calls[0].seq);
    EXPECT_LT(sweep.calls[0].seq, update.calls[0].seq);
    // One enter and one leave cover the whole round, not one pair for each source or sound.
    EXPECT_EQ(enter.calls.size(), 1u);
    EXPECT_EQ(leave.calls.size(), 1u);
}

TEST_F(RuntimeObject, PumpRunsTheLibraryWorkThenThePeriodicWork) {
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    FakeFn work(0x0012A146, 0), periodic(0x00135B45, 0);
    // With no runtime the pump still enters and leaves the section, but runs neither routine.
    wr32(0x00139F74, 0);
    GuestCall(0x00135CAB).pops(0).result(Result::None).run();
    EXPECT_EQ(work.calls.size(), 0u);
    EXPECT_EQ(periodic.calls.size(), 0u);
    EXPECT_EQ(leave.calls.size(), 1u);
    // The pump reads the runtime from this word and passes it to the periodic work in ecx.
    wr32(0x00139F74, kRuntime);
    GuestCall(0x00135CAB).pops(0).result(Result::None).run();
    ASSERT_EQ(work.calls.size(), 1u);
    ASSERT_EQ(periodic.calls.size(), 1u);
    EXPECT_EQ(periodic.calls[0].ecx, kRuntime);
    EXPECT_LT(work.calls[0].seq, periodic.calls[0].seq);
    EXPECT_EQ(enter.calls.size(), 2u);
    EXPECT_EQ(leave.calls.size(), 2u);
    // kRuntime is a bare address in this test, not a created object, so the pointer must not stay
    // set afterwards.
    wr32(0x00139F74, 0);
}

// Creation, init, release and destruction over faked allocation (a bump
// region of zeroed memory), device and scheduler routines and the real
// kernel slots of the timer and DPC.
class RuntimeLife : public RuntimeTest {
protected:
    // Clears the runtime pointer, since a creation that finds one adds a reference to it instead
    // of building. The seed word is cleared too, so that the first creation has to fetch a new
    // seed.
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(0x00139F74, 0);
        wr32(0x00139F7C, 0);
        alloc = std::make_unique<FakeFn>(0x00137197, 8);
        alloc->body([this](const FakeCall& c) {
            // Refusal goes by size, which lets a test fail one chosen allocation: 288 bytes is the
            // object, and 48 bytes for each slot is the slot array.
            if (refuse_bytes != 0 && c.arg(1) == refuse_bytes) {
                g_eax = 0;
                return;
            }
            g_eax = next;
            for (uint32_t k = 0; k < c.arg(1); k += 4) wr32(next + k, 0);
            // Rounds the size up to a multiple of 16, so 20 bytes would advance the region by 32
            // while 288 advances it by exactly 288. Freed blocks are not reused, because the
            // release fake just records its calls.
            next += (c.arg(1) + 15) & ~15u;
        });
        release = std::make_unique<FakeFn>(0x001371E1, 8);
        device = std::make_unique<FakeFn>(0x0012B9DE, 12);
        device->body([this](const FakeCall& c) {
            g_eax = device_result;
            // The device pointer is written only for a result that is not negative as a signed
            // number. 0x88780078 has its top bit set, so it counts as a failure and leaves the
            // caller's word alone.
            if (static_cast<int32_t>(device_result) >= 0) wr32(c.arg(1), 0x00360000);
        });
        bins = std::make_unique<FakeFn>(0x00129EB1, 12);
        scheduler = std::make_unique<FakeFn>(0x00137F26, 4);
        ticks = std::make_unique<FakeFn>(0x000F90CB, 0);
        ticks->returns_eax(0x4242);
    }
    void TearDown() override {
        wr32(0x00139F74, 0);
        alloc.reset();
        release.reset();
        device.reset();
        bins.reset();
        scheduler.reset();
        ticks.reset();
        RuntimeTest::TearDown();
    }
    // Writes the first four words of the description, so the vector must hold at least that many.
    // The output word is filled with 0xEEEEEEEE beforehand, which tells an untouched output from
    // one that was set to null.
    uint32_t create(std::vector<uint32_t> description, uint32_t& out) {
        const uint32_t d = 0x00357000, o = 0x00357100;
        for (uint32_t k = 0; k < 4; k++) wr32(d + 4 * k, description[k]);
        wr32(o, 0xEEEEEEEE);
        const uint32_t hr = GuestCall(0x00135E3E).args({d, o}).pops(8).result(Result::Eax).run().eax;
        out = rd32(o);
        return hr;
    }
    std::unique_ptr<FakeFn> alloc, release, device, bins, scheduler, ticks;
    uint32_t next = 0x00380000, refuse_bytes = 0, device_result = 0;
};

TEST_F(RuntimeLife, CreationBuildsTheOneRuntime) {
    SlotFake timer(0x001700C8, 8), dpc(0x001700CC, 12);
    // The slot counts lie on both sides of the minimum of 50: 10 and 49 are raised to 50, while 50
    // and 96 are kept.
    for (const uint32_t slots : {10u, 49u, 50u, 96u}) {
        SCOPED_TRACE(slots);
        // Forgetting the previous runtime makes each pass build a new one instead of adding a
        // reference.
        wr32(0x00139F74, 0);
        bins->calls.clear();
        uint32_t out = 0;
        // The object is the first block a creation allocates, so the allocator's next address is
        // where it will be.
        const uint32_t object = next;
        EXPECT_EQ(create({48, 7, 16, slots}, out), 0u);
        EXPECT_EQ(out, object + 8);
        EXPECT_EQ(rd32(0x00139F74), object);
        EXPECT_EQ(rd32(object), 0x00185248u);
        EXPECT_EQ(rd32(object + 8), 1u);
        EXPECT_EQ(alloc->calls.at(alloc->calls.size() - 2).args, (std::vector<uint32_t>{0x40000000, 288}));
        // Each of these list heads must start out empty, pointing at itself. The free list at
        // offset 0x74 is left out because it is filled during the init.
        for (uint32_t head = 0x14; head <= 0x64; head += 8) EXPECT_EQ(rd32(object + head), object + head) << head;
        // 48 voices in all less the 16 for streams leaves 32.
        EXPECT_EQ(rd32(object + 0x80), 32u) << "buffer voices: total less stream voices";
        EXPECT_EQ(rd32(object + 0x84), 7u);
        EXPECT_EQ(rd32(object + 0x88), 16u);
        const uint32_t count = slots < 50 ? 50 : slots;
        EXPECT_EQ(rd32(object + 0x8C), count);
        // The array is sized by the raised count, so a request for 10 slots still allocates 50 *
        // 48 = 2400 bytes.
        EXPECT_EQ(alloc->calls.back().args, (std::vector<uint32_t>{0x40000009, count * 48}));
        // Every slot on the free list in array order.
        const uint32_t array = rd32(object + 0x7C), head = object + 0x74;
        uint32_t l = rd32(head), n = 0;
        // Allowing n to reach count but not pass it stops a list that does not close, and still
        // exposes one extra entry through the count check that follows.
        for (; l != head && n <= count; n++, l = rd32(l)) EXPECT_EQ(l, array + 48 * n + 40);
        EXPECT_EQ(n, count);
        EXPECT_EQ(rd32(object + 0x10), 0x00360000u);
        ASSERT_EQ(bins->calls.size(), 32u);
        for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(bins->calls[i].args, (std::vector<uint32_t>{0x00360000, i, 0}));
        EXPECT_EQ(scheduler->calls.back().ecx, object);
        EXPECT_EQ(scheduler->calls.back().args, std::vector<uint32_t>{50});
        EXPECT_EQ(timer.calls.back().args, (std::vector<uint32_t>{object + 0x98, 0}));
        // The object is passed as the last argument, after the routine address 0x00137E0D.
        EXPECT_EQ(dpc.calls.back().args, (std::vector<uint32_t>{object + 0xC0, 0x00137E0D, object}));
    }
    EXPECT_EQ(rd32(0x00139F7C), 0x4242u);
    // The first creation stores 0x4242 in the seed word, and the three after it find the word
    // nonzero and leave it alone.
    EXPECT_EQ(ticks->calls.size(), 1u) << "the seed is taken once";
}

TEST_F(RuntimeLife, ASecondCreationAddsAReference) {
    uint32_t out = 0;
    ASSERT_EQ(create({48, 0, 16, 96}, out), 0u);
    // The caller receives the object's address plus 8, so the object is found by taking 8 off.
    const uint32_t object = out - 8, allocations = static_cast<uint32_t>(alloc->calls.size());
    uint32_t again = 0;
    // The second description differs in every field, so any use of it would change the voice count
    // checked below.
    EXPECT_EQ(create({4, 4, 4, 4}, again), 0u);
    EXPECT_EQ(again, out);
    EXPECT_EQ(rd32(object + 8), 2u);
    EXPECT_EQ(alloc->calls.size(), allocations);
    EXPECT_EQ(rd32(object + 0x80), 32u) << "the first description stays";
}

TEST_F(RuntimeLife, FailuresOfTheObjectTheDeviceAndTheSlots) {
    // No memory for the object: nothing made, out untouched.
    refuse_bytes = 288;
    uint32_t out = 0;
    EXPECT_EQ(create({48, 0, 16, 96}, out), 0x8007000Eu);
    EXPECT_EQ(out, 0xEEEEEEEEu);
    EXPECT_EQ(rd32(0x00139F74), 0u);

    // No device: no mix bins, no scheduler, the init still succeeds.
    refuse_bytes = 0;
    // A device failure is tolerated: the creation goes on, answers 0 and stores a null device at
    // offset 0x10.
    device_result = 0x88780078u;
    EXPECT_EQ(create({48, 0, 16, 96}, out), 0u);
    const uint32_t object = out - 8;
    EXPECT_EQ(rd32(object + 0x10), 0u);
    EXPECT_EQ(rd32(object + 0x80), 48u) << "no voices are set aside for streams";
    EXPECT_TRUE(bins->calls.empty());
    EXPECT_TRUE(scheduler->calls.empty());

    // No memory for the slots: the object is released again.
    wr32(0x00139F74, 0);
    device_result = 0;
    // 96 slots of 48 bytes make 4608 bytes, so the object's 288 still succeed and just the slot
    // array is refused.
    refuse_bytes = 96 * 48;
    // The failed init ends in the object's destruction, so the routines reached from there are
    // faked as well.
    FakeFn flush(0x00138198, 0), sweep(0x00135AB0, 4), discard(0x00135A46, 8), give_back(0x00128C77, 4);
    EXPECT_EQ(create({48, 0, 16, 96}, out), 0x8007000Eu);
    EXPECT_EQ(rd32(0x00139F74), 0u);
    EXPECT_EQ(release->calls.back().args.at(0), 0x40000000u) << "freed by the class word its destructor left";
    // The device was obtained before the slots failed, so it has to be given back once.
    EXPECT_EQ(give_back.calls.size(), 1u);
}

TEST_F(RuntimeLife, ReleaseDestroysWithTheLastReference) {
    SlotFake cancel(0x001700DC, 4), enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    uint32_t out = 0;
    ASSERT_EQ(create({48, 0, 16, 50}, out), 0u);
    const uint32_t object = out - 8;
    // A new runtime has one reference. Raising the count to 2 lets the first release show that it
    // merely counts down and tears nothing down.
    wr32(object + 8, 2);
    // Set by hand so that the teardown has something to undo: afterwards this word must be 0 and
    // the timer at offset 0x98 cancelled once.
    wr32(object + 0x90, 1);
    wr32(object + 0x94, 1);
    // Two category records, a voice on each idle list, an event heap and two
    // free event blocks.
    const uint32_t c1 = 0x00358000, c2 = 0x00358040, v1 = 0x00358100, v2 = 0x00358200, heap = 0x00358300;
    const uint32_t b1 = 0x00358400, b2 = 0x00358440;
    // Each record is linked by its own first words, so its address is the same as that of its
    // link.
    for (const auto& [list, record] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0x14, c1}, {0x14, c2}, {0x1C, v1}, {0x24, v2}, {0x34, b1}, {0x34, b2}})
        audio_runtime::list_append(object + list, record);
    wr32(object + 0x118, heap);
    FakeFn flush(0x00138198, 0), heap_free(0x00137A1D, 0), voice(0x001370E2, 4), give_back(0x00128C77, 4);
    // Writes 0x4000000E into the heap's first word, and the free of the heap is then expected with
    // that same value as its first argument.
    heap_free.body([](const FakeCall& c) { wr32(c.ecx, 0x4000000E); });
    // The fake takes the voice off its list, so the two idle lists run empty as the voices are
    // released.
    voice.body([](const FakeCall& c) { audio_runtime::list_unlink(c.arg(0)); });

    EXPECT_EQ(GuestCall(0x00135E0F).args({object}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_TRUE(flush.calls.empty());
    // Forgets earlier frees, so that the list compared below holds just what the last release
    // gives back.
    release->calls.clear();
    EXPECT_EQ(GuestCall(0x00135E0F).args({object}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(object + 0x90), 0u);
    ASSERT_EQ(cancel.calls.size(), 1u);
    EXPECT_EQ(cancel.calls[0].arg(0), object + 0x98);
    EXPECT_EQ(flush.calls.at(0).ecx, object);
    EXPECT_EQ(heap_free.calls.at(0).ecx, heap);
    ASSERT_EQ(voice.calls.size(), 2u);
    EXPECT_EQ(voice.calls[0].arg(0), v1);
    EXPECT_EQ(voice.calls[1].arg(0), v2);
    EXPECT_EQ(give_back.calls.at(0).arg(0), 0x00360000u);
    std::vector<std::vector<uint32_t>> freed;
    for (const FakeCall& c : release->calls) freed.push_back(c.args);
    // The slot array's address can still be read after the destruction, because the faked release
    // leaves the memory as it is.
    const uint32_t slots = rd32(object + 0x7C);
    // The order is part of the check: the event heap, the categories, the slot array, the event
    // blocks, and the object last, since the others are reached through it.
    EXPECT_EQ(freed, (std::vector<std::vector<uint32_t>>{{0x4000000E, heap},
                                                         {0x4000000E, c1},
                                                         {0x4000000E, c2},
                                                         {0x40000009, slots},
                                                         {0x4000000C, b1},
                                                         {0x4000000C, b2},
                                                         {0x40000000, object}}));
    EXPECT_EQ(rd32(0x00139F74), 0u);
    // The destruction replaces the object's first word, which creation had set to 0x00185248, and
    // the free of the object then uses the new value.
    EXPECT_EQ(rd32(object), 0x40000000u);
    // Compares totals over the creation and both releases, so a path that returns without leaving
    // the section would show here.
    EXPECT_EQ(enter.calls.size(), leave.calls.size()) << "every section entered is left";
}

}  // namespace
