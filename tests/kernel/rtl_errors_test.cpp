// Status-to-error mapping, swallowed raises, assertions, the stack-walking
// exports and unwinding through the guest's exception-handler chain.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/bridge.h"
#include "kernel/rtl_errors.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

// Guest esp for every bridge call; the unwind tests also use it as the upper limit for a record
// built on the stack.
const uint32_t kArgs = 0x00180000;
const uint32_t kData = 0x00200000;

// Runs bridges on a guest thread with their argument words at kArgs. RtlUnwindTest builds on it
// and adds a chain of handler frames.
class RtlErrors : public vavodo_test::GuestMemorySuite {
protected:
    uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
        return vavodo_test::call_at(kArgs, bridge, args);
    }

    vavodo_test::GuestThread thread_;
};

// The guest-facing mapping knows few statuses and answers 317 for the rest. Being in the success
// range is not enough for a 0: 0x00000104 gives 0, but 0x00000001 gives 317.
TEST_F(RtlErrors, StatusToErrorOverTheWholeTable) {
    struct Case {
        uint32_t status, error;
    } cases[] = {
        {0x00000000, 0},    {0x00000104, 0},    {0x00000102, 1460}, {0x00000103, 997},  {0x80000005, 234},
        {0x80000006, 18},   {0xC0000008, 6},    {0xC000000D, 87},   {0xC0000011, 38},   {0xC0000017, 8},
        {0xC0000022, 5},    {0xC0000023, 122},  {0xC0000034, 2},    {0xC0000035, 183},  {0xC000003A, 3},
        {0xC00000BB, 50},   {0xC0000001, 317},  {0xC0000002, 317},  {0xC000009A, 317},  {0x00000001, 317},
        {0xFFFFFFFF, 317},  {0x80000000, 317},  {0xC0000095, 317},
    };
    for (const Case& c : cases) EXPECT_EQ(call(bridge_RtlNtStatusToDosError, {c.status}), c.error) << std::hex << c.status;
}

// The host form maps more than the bridge does: 0xC0000001 gives 31 here and 317 there, 0xC000009A
// gives 1450 instead of 317. Keep the two apart when adding entries.
TEST_F(RtlErrors, HostTableIsLonger) {
    struct Case {
        uint32_t status, error;
    } cases[] = {{0xC0000001, 31}, {0xC0000002, 120}, {0xC000000F, 2},  {0xC0000021, 1455},
                 {0xC000009A, 1450}, {0xC0000120, 1223}, {0xC0000034, 2}, {0x00000103, 997}};
    for (const Case& c : cases) EXPECT_EQ(xbox_RtlNtStatusToDosError(c.status), c.error);
    testing::internal::CaptureStderr();
    // A status without an entry still returns 317, and the host form also logs it.
    EXPECT_EQ(xbox_RtlNtStatusToDosError(0xC0001234), 317u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("RtlNtStatusToDosError: unmapped status 0xC0001234"),
              std::string::npos);
}

// Twelve raises must all return to the caller, yet only ten are logged. The sixth (i == 5) passes
// a null record, which is logged with code 0 instead of being read. The numbers are exact, so the
// count must stand at zero when the test starts.
TEST_F(RtlErrors, RaiseExceptionLogsTheFirstTenAndReturns) {
    wr32(kData, 0xC0000094);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 12; i++) EXPECT_EQ(call(bridge_RtlRaiseException, {i == 5 ? 0u : kData}), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("  [KERNEL] RtlRaiseException: record=0x00200000 code=0xC0000094 (#1)\n"), std::string::npos);
    EXPECT_NE(out.find("  [KERNEL] RtlRaiseException: record=0x00000000 code=0x00000000 (#6)\n"), std::string::npos);
    EXPECT_NE(out.find("(#10)\n"), std::string::npos);
    EXPECT_EQ(out.find("(#11)"), std::string::npos);
}

TEST_F(RtlErrors, RaiseStatusAndExRaises) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_RtlRaiseStatus, {0xC0000017}), 0u);
    EXPECT_EQ(call(bridge_ExRaiseException, {kData}), 0u);
    EXPECT_EQ(call(bridge_ExRaiseStatus, {1}), 0u);
    // Comparing the whole output also proves that the two Ex raises print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  [KERNEL] RtlRaiseStatus: 0xC0000017 (swallowed)\n");
}

// The log puts file and line ahead of the expression, unlike the argument order, and prints '?'
// for a null string.
TEST_F(RtlErrors, AssertAndRipAreLogged) {
    vavodo_copy_in(kData, "x == 1", 7);
    vavodo_copy_in(kData + 16, "game.c", 7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_RtlAssert, {kData, kData + 16, 42, 0}), 0u);
    EXPECT_EQ(call(bridge_RtlAssert, {0, 0, 7, 0}), 0u);
    EXPECT_EQ(call(bridge_RtlRip, {kData + 16, kData, 0}), 0u);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("ERROR [RTL   ] RtlAssert: game.c:42 x == 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("RtlAssert: ?:7 ?\n"), std::string::npos) << out;
    EXPECT_NE(out.find("RtlRip: game.c - x == 1: ?\n"), std::string::npos) << out;
}

TEST_F(RtlErrors, StackWalkingExports) {
    // The filler makes both sides visible: bytes 0 to 715 must be cleared, and byte 716, just past
    // the context record, must keep its 0xAA.
    vavodo_fill(kData, 0xAA, 800);
    EXPECT_EQ(call(bridge_RtlCaptureContext, {kData}), 0u);
    for (uint32_t i = 0; i < 716; i++) ASSERT_EQ(rd8(kData + i), 0) << i;
    EXPECT_EQ(rd8(kData + 716), 0xAA);
    EXPECT_EQ(call(bridge_RtlCaptureContext, {0}), 0u);
    EXPECT_EQ(call(bridge_RtlCaptureStackBackTrace, {0, 4, kData, kData}), 0u);
    EXPECT_EQ(call(bridge_RtlWalkFrameChain, {kData, 4, 0}), 0u);
    // Nonzero values go in first, so the zeros read back must have been written by the call.
    wr32(kData, 5);
    wr32(kData + 4, 6);
    EXPECT_EQ(call(bridge_RtlGetCallersAddress, {kData, kData + 4}), 0u);
    EXPECT_EQ(rd32(kData), 0u);
    EXPECT_EQ(rd32(kData + 4), 0u);
    EXPECT_EQ(call(bridge_RtlGetCallersAddress, {0, 0}), 0u);
    EXPECT_EQ(call(bridge_RtlMapGenericMask, {kData, kData}), 0u);
}

// --- unwinding -----------------------------------------------------------------

struct HandlerCall {
    int which;
    // record and frame are the handler's arguments; code and flags are the first two words of the
    // record, copied at call time because the record may lie on the guest stack and be gone once
    // the unwind returns.
    uint32_t record, frame, code, flags, return_address;
};
// Global because the handlers are plain functions without parameters. Entries pile up until
// cleared, so a test that unwinds more than once clears them in between.
std::vector<HandlerCall> s_calls;

// On entry g_esp points at the return address, with the record pointer at +4 and the frame at +8.
void record_call(int which) {
    uint32_t record = rd32(g_esp + 4);
    s_calls.push_back({which, record, rd32(g_esp + 8), rd32(record), rd32(record + 4), rd32(g_esp)});
    g_ebx = 0xBADBAD;  // a handler may use any register
    g_esp += 4;        // cdecl: returns popping only its return address
}
void handler_a() {
    record_call(1);
}
void handler_b() {
    record_call(2);
}

// Guest code addresses. The first two are in the dispatch table and the third is left out, so
// looking it up fails.
const uint32_t kHandlerA = 0x00020000, kHandlerB = 0x00020010, kUnresolved = 0x00030000;
// Frame addresses rise by 0x100 along the chain, as the walk requires.
const uint32_t kF1 = 0x01000000, kF2 = 0x01000100, kF3 = 0x01000200;
const uint32_t kHead = 0x4000;  // the thread's fs base

// A registration frame is two words: the address of the next frame, then the handler.
void put_frame(uint32_t frame, uint32_t next, uint32_t handler) {
    wr32(frame, next);
    wr32(frame + 4, handler);
}

// Starts each test with the chain kF1, kF2, kF3 and the end marker 0xFFFFFFFF, with the head
// stored at the fs base. Handlers run in the order A, B, A.
class RtlUnwindTest : public RtlErrors {
protected:
    void SetUp() override {
        s_calls.clear();
        put_frame(kF1, kF2, kHandlerA);
        put_frame(kF2, kF3, kHandlerB);
        put_frame(kF3, 0xFFFFFFFF, kHandlerA);
        wr32(kHead, kF1);
    }
    vavodo_test::DispatchTable table_{{{kHandlerA, 0, handler_a}, {kHandlerB, 0, handler_b}}, false};
};

// The target frame's own handler is not called: unwinding to kF3 runs those of kF1 and kF2 and
// leaves kF3 as the head. With no record passed in, the call builds one with the unwind status and
// flag 2, for unwinding.
TEST_F(RtlUnwindTest, RunsHandlersUpToTheTargetWithAStackRecord) {
    g_ebx = 0x1234;
    EXPECT_EQ(call(bridge_RtlUnwind, {kF3, 0x00111111, 0, 0}), 0u);
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].which, 1);
    EXPECT_EQ(s_calls[0].frame, kF1);
    EXPECT_EQ(s_calls[1].which, 2);
    EXPECT_EQ(s_calls[1].frame, kF2);
    for (const HandlerCall& c : s_calls) {
        EXPECT_EQ(c.code, 0xC0000027u);
        EXPECT_EQ(c.flags, 2u);
        EXPECT_EQ(c.return_address, 0u);
        EXPECT_LT(c.record, kArgs);  // reserved below the caller's stack pointer
    }
    EXPECT_EQ(rd32(kHead), kF3);
    // The handlers overwrite ebx, so the unwind has to save it and restore it for its caller.
    EXPECT_EQ(g_ebx, 0x1234u);
}

// A zero target unwinds the whole chain. The caller's record is used in place, and its flag 1 is
// kept while 2 (unwinding) and 4 (exit unwind) are added, making 7.
TEST_F(RtlUnwindTest, ExitUnwindWithTheCallersRecord) {
    wr32(kData, 0xC0000005);
    wr32(kData + 4, 1);
    call(bridge_RtlUnwind, {0, 0, kData, 0});
    ASSERT_EQ(s_calls.size(), 3u);
    for (const HandlerCall& c : s_calls) {
        EXPECT_EQ(c.record, kData);
        EXPECT_EQ(c.flags, 1u | 2u | 4u);
    }
    EXPECT_EQ(rd32(kHead), 0xFFFFFFFFu);
}

// A bad head must end the walk before any handler is called, since its words can't be trusted as a
// frame.
TEST_F(RtlUnwindTest, BadFramesAndUnresolvedHandlers) {
    struct Case {
        const char* name;
        uint32_t head;
        size_t calls;
    } cases[] = {
        {"outside the main stack", 0x00300000, 0},
        {"misaligned", kF1 + 2, 0},
        {"end marker", 0xFFFFFFFF, 0},
        {"no chain", 0, 0},
    };
    for (const Case& c : cases) {
        s_calls.clear();
        wr32(kHead, c.head);
        call(bridge_RtlUnwind, {0, 0, kData, 0});
        EXPECT_EQ(s_calls.size(), c.calls) << c.name;
    }
    // Frames must rise: a link back down ends the walk.
    s_calls.clear();
    // kF1 and kF2 each run once; the link from 0x01000100 back to 0x01000000 then stops the walk,
    // which would otherwise loop forever.
    put_frame(kF2, kF1, kHandlerB);
    wr32(kHead, kF1);
    call(bridge_RtlUnwind, {0, 0, kData, 0});
    EXPECT_EQ(s_calls.size(), 2u);
    // A handler that resolves nowhere is skipped; the walk goes on.
    s_calls.clear();
    put_frame(kF1, kF2, kUnresolved);
    put_frame(kF2, kF3, kHandlerB);
    wr32(kHead, kF1);
    call(bridge_RtlUnwind, {kF3, 0, kData, 0});
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].which, 2);
    // The skipped frame is still unlinked, so the head reaches the target.
    EXPECT_EQ(rd32(kHead), kF3);
}

}  // namespace
