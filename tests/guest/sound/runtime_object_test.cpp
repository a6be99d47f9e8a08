// The runtime object's references and its retire sweep.
#include <gtest/gtest.h>

#include "runtime_test.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace {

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
    struct Planted {
        uint32_t context, buffer;
        uint16_t physical;
        bool pending;
    };
    const Planted planted[] = {{0x00360000, 0x00361000, 0, false},
                               {0x00360100, 0x00362000, 0, true},
                               {0x00360200, 0x00363000, 1, false}};
    const uint32_t copies[] = {0x00364000, 0x00364100};
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "force 1" : "force 0");
        empty_lists({kContexts, kCopies});
        for (const Planted& p : planted) {
            wr32(p.context + 8, p.buffer);
            wr16(p.context + 18, p.physical);
            wr32(p.context + 28, 0xFFFF);  // both slots idle, the first maybe pending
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
        std::vector<std::vector<uint32_t>> expected = {{0x40000010, 0x00361000}, {0x4000000B, 0x00360000}};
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
    for (uint32_t w : {w1, w2}) list_append(sources, w + 88);
    for (uint32_t s : {s1, s2}) list_append(sounds, s + 24);
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    FakeFn step(0x00137813, 0), sweep(0x00135AB0, 4), update(0x00139BF9, 0);
    sweep.args(1);
    update.returns_eax(0x4321);
    // A source that leaves its list during its step does not end the walk.
    step.body([&](const FakeCall& c) {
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
    EXPECT_LT(step.calls[1].seq, sweep.calls[0].seq);
    EXPECT_LT(sweep.calls[0].seq, update.calls[0].seq);
    EXPECT_EQ(enter.calls.size(), 1u);
    EXPECT_EQ(leave.calls.size(), 1u);
}

TEST_F(RuntimeObject, PumpRunsTheLibraryWorkThenThePeriodicWork) {
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    FakeFn work(0x0012A146, 0), periodic(0x00135B45, 0);
    wr32(0x00139F74, 0);
    GuestCall(0x00135CAB).pops(0).result(Result::None).run();
    EXPECT_EQ(work.calls.size(), 0u);
    EXPECT_EQ(periodic.calls.size(), 0u);
    EXPECT_EQ(leave.calls.size(), 1u);
    wr32(0x00139F74, kRuntime);
    GuestCall(0x00135CAB).pops(0).result(Result::None).run();
    ASSERT_EQ(work.calls.size(), 1u);
    ASSERT_EQ(periodic.calls.size(), 1u);
    EXPECT_EQ(periodic.calls[0].ecx, kRuntime);
    EXPECT_LT(work.calls[0].seq, periodic.calls[0].seq);
    EXPECT_EQ(enter.calls.size(), 2u);
    EXPECT_EQ(leave.calls.size(), 2u);
    wr32(0x00139F74, 0);
}

}  // namespace
