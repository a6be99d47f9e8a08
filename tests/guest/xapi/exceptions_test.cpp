// RaiseException's record, the end of the process when a non-continuable
// raise comes back, and the top-level filter chain.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/guest_snapshot.h"
#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The raise reaches the kernel through the slot at kRaise, where a SlotFake can take its place.
// kTopLevel is the guest word that holds the installed top-level filter, with zero for none.
const uint32_t kRaise = 0x00170078, kTopLevel = 0x008D91DC;

class Exceptions : public XapiTest {};

struct Record {
    uint32_t code, flags, chained, address, count;
    std::vector<uint32_t> params;
};

// Reads the five header words, then the parameters from offset 20 on. The loop stops at 15
// whatever the count says, so a wrong count such as 0x80000000 cannot send it walking through
// guest memory.
Record read_record(uint32_t at) {
    Record r{rd32(at), rd32(at + 4), rd32(at + 8), rd32(at + 12), rd32(at + 16), {}};
    for (uint32_t i = 0; i < r.count && i < 15; i++) r.params.push_back(rd32(at + 20 + 4 * i));
    return r;
}

TEST_F(Exceptions, RecordsOfContinuableRaises) {
    // Twenty distinct words, five more than a record keeps, so the cases with a count of 16 or 20
    // have real data past the limit.
    const uint32_t params = heap(4 * 20);
    for (uint32_t i = 0; i < 20; i++) wr32(params + 4 * i, 0x100 + i);
    struct Case {
        uint32_t flags, count, params, want_flags, want_count;
    } cases[] = {
        {0, 3, params, 0, 3},
        {0, 15, params, 0, 15},          // the most kept
        {0, 16, params, 0, 15},          // the first lowered
        {0, 20, params, 0, 15},
        {0, 0x80000000, params, 0, 15},  // an unsigned compare
        {0, 5, 0, 0, 0},          // no parameters
        {0xFE, 1, params, 0, 1},  // bit 0 only
        {0xFFFFFFFE, 1, params, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SlotFake raise(kRaise, 4);
        Record seen{};
        // The record is copied while the kernel call is still running, because it lies in the
        // routine's own frame, which is given up on return.
        raise.returns_eax(0).body([&](const FakeCall& call) { seen = read_record(call.arg(0)); });
        GuestCall(0x000F9DD1).args({0xC0000017, c.flags, c.count, c.params}).pops(16).run();
        ASSERT_EQ(raise.calls.size(), 1u);
        EXPECT_EQ(seen.code, 0xC0000017u);
        EXPECT_EQ(seen.flags, c.want_flags);
        EXPECT_EQ(seen.chained, 0u);
        // The recorded address is the start of the raising routine itself, not the place it was
        // called from.
        EXPECT_EQ(seen.address, 0x000F9DD1u);
        EXPECT_EQ(seen.count, c.want_count);
        for (uint32_t i = 0; i < c.want_count; i++) EXPECT_EQ(seen.params[i], 0x100 + i);
    }
}

// The real kernel swallows a continuable raise: the routine returns, the
// kernel saw the record built in the routine's frame, and nothing but that
// frame changed.
TEST_F(Exceptions, ContinuableRaiseOnTheRealKernelReturns) {
    const uint32_t params = heap(8);
    wr32(params, 0x5EED0001);
    wr32(params + 4, 0x5EED0002);
    // The arguments, the return address and the routine's locals all lie below the current stack
    // pointer; 0x200 bytes are set aside as the stretch that may change.
    const uint32_t esp = g_esp, frame = esp - 0x200;
    // The slot the next x87 push would use, wrapped to the eight registers: with a top of 0 it is
    // slot 7. It is written before the snapshot and so belongs to the expected state.
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
    const GuestSnapshot before;
    testing::internal::CaptureStderr();
    GuestCall(0x000F9DD1).args({0xC0000017, 0, 2, params}).pops(16).run();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(before.changes({{frame, esp}}, false), "");
    uint32_t record = 0;
    // The code alone would also match the pushed argument, but there the word at +12 is the
    // parameter pointer, not the routine's address. The 28 bytes are the five header words and two
    // parameters.
    for (uint32_t at = frame; at + 28 <= esp && !record; at += 4)
        if (rd32(at) == 0xC0000017 && rd32(at + 12) == 0x000F9DD1) record = at;
    ASSERT_NE(record, 0u) << "no record in the routine's frame";
    const Record seen = read_record(record);
    EXPECT_EQ(seen.flags, 0u);
    EXPECT_EQ(seen.chained, 0u);
    EXPECT_EQ(seen.count, 2u);
    EXPECT_EQ(seen.params, (std::vector<uint32_t>{0x5EED0001, 0x5EED0002}));
    char line[96];
    // The expected text stops at "(#", so what the log prints after it is left open.
    snprintf(line, sizeof line, "  [KERNEL] RtlRaiseException: record=0x%08X code=0xC0000017 (#", record);
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

// The death test runs the call in a child process. The fake kernel returns, which a
// non-continuable raise must not survive: the routine has to report the code, the caller's address
// and the three parameters, then exit with code 3.
TEST_F(Exceptions, NonContinuableRaiseThatReturnsEndsTheProcess) {
    const uint32_t params = heap(12);
    for (uint32_t i = 0; i < 3; i++) wr32(params + 4 * i, 0x19930520 + i);
    EXPECT_EXIT(
        {
            SlotFake raise(kRaise, 4);
            raise.returns_eax(0);
            GuestCall(0x000F9DD1).args({0xE06D7363, 1, 3, params}).ra(0x00054321).pops(16).run();
        },
        testing::ExitedWithCode(3),
        "\\[CRASH\\] non-continuable exception 0xE06D7363 .*0x00054321.* 0x19930520 0x19930521 0x19930522");
}

TEST_F(Exceptions, FilterChain) {
    // Installing a filter answers with the one it replaces: zero at first, then the filter from
    // the line before.
    EXPECT_EQ(GuestCall(0x000F9E27).args({0x00011800}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000F9E27).args({0x00011900}).pops(4).result(Result::Eax).run().eax, 0x00011800u);
    EXPECT_EQ(rd32(kTopLevel), 0x00011900u);
}

// Of the filter's answers 1, 0 and 0xFFFFFFFF, just the last comes back unchanged; the others give
// 0, as does having no filter at all.
TEST_F(Exceptions, UnhandledFilterAnswers) {
    struct Case {
        uint32_t installed, answer, result;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        FakeFn filter(0x00011800, 4);
        filter.returns_eax(c.answer);
        wr32(kTopLevel, c.installed ? 0x00011800 : 0);
        EXPECT_EQ(GuestCall(0x000F9E82).args({0x02000040}).pops(4).result(Result::Eax).run().eax, c.result);
        EXPECT_EQ(filter.calls.size(), c.installed);
        if (c.installed) { EXPECT_EQ(filter.calls[0].arg(0), 0x02000040u); }
    }
}

TEST_F(Exceptions, DebugMonitorIsAskedFirst) {
    const uint32_t monitor = heap(32);
    // The monitor is found through the block at fs:[0x20], whose word at +0x250 points to it; the
    // routine it wants called is at +20.
    wr32(rd32(g_fs_base + 0x20) + 0x250, monitor);
    wr32(monitor + 20, 0x00011A00);
    FakeFn notify(0x00011A00, 8), filter(0x00011800, 4);
    wr32(kTopLevel, 0x00011800);
    filter.returns_eax(0xFFFFFFFF);
    notify.returns_eax(1);
    EXPECT_EQ(GuestCall(0x000F9E82).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(notify.calls.size(), 1u);
    EXPECT_EQ(notify.calls[0].arg(0), 12u);
    EXPECT_EQ(notify.calls[0].arg(1), 0u);
    EXPECT_TRUE(filter.calls.empty());
    // A nonzero answer from the monitor ended the matter with 0 and left the filter uncalled. With
    // 0 the question goes on, and the filter's 0xFFFFFFFF becomes the result.
    notify.returns_eax(0);
    EXPECT_EQ(GuestCall(0x000F9E82).args({0}).pops(4).result(Result::Eax).run().eax, 0xFFFFFFFFu);
}

}  // namespace
