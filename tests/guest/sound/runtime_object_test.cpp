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

}  // namespace
