// Console settings queries and the idle power-down timer, through scripted
// settings and timer services and the real kernel.
#include <gtest/gtest.h>

#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The first slot is a function. The other two hold the address of a kernel variable, so the tests
// write through rd32 of the slot.
const uint32_t kQuery = 0x00170098, kAdjustmentSlot = 0x0017009C, kHardwareSlot = 0x001700E0;

class Settings : public XapiTest {};

// With the query faked nothing writes through the pointers, so any numbers will do. The third case
// shows the status turned into an error code, 2 for a name not found.
TEST_F(Settings, GeneralQueryPassesItsArgumentsAndAnswersACode) {
    struct Case {
        uint32_t written, status, code;
    } cases[] = {{0, 0, 0}, {0x02000100, 0, 0}, {0, 0xC0000034, 2}};
    for (const Case& c : cases) {
        SlotFake query(kQuery, 20);
        query.returns_eax(c.status);
        GuestCallResult r =
            GuestCall(0x000FA65E).args({0xFFFF, 0x02000000, 0x02000010, 256, c.written}).pops(20).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.code);
        const FakeCall& call = query.calls.at(0);
        EXPECT_EQ(call.arg(0), 0xFFFFu);
        EXPECT_EQ(call.arg(1), 0x02000000u);
        EXPECT_EQ(call.arg(2), 0x02000010u);
        EXPECT_EQ(call.arg(3), 256u);
        EXPECT_EQ(call.arg(4), c.written) << "passed through, null or not";
        EXPECT_EQ(call.ra, 0x000FA65Fu);
    }
}

TEST_F(Settings, GeneralQueryOnTheRealKernel) {
    const uint32_t type = heap(4), value = heap(4), written = heap(4);
    // A nonzero start value, so the 0 read back must have been written by the kernel.
    wr32(value, 0x5555);
    EXPECT_EQ(GuestCall(0x000FA65E).args({17, type, value, 4, written}).pops(20).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(type), 4u);
    EXPECT_EQ(rd32(value), 0u) << "the kernel answers setting 17 with 0";
    EXPECT_EQ(rd32(written), 4u);
}

// Each routine asks for one fixed setting. A failure gives 0 for settings 7 and 10. For setting 9
// the adjustment decides: 3 always gives 1, even after a failure, and 6 keeps only the low half,
// so 0x12340005 becomes 5.
TEST_F(Settings, FixedQueries) {
    struct Case {
        uint32_t routine, index, status, value, adjustment, result;
    } cases[] = {
        {0x000FA680, 7, 0, 0x1234, 0, 0x1234},
        {0x000FA680, 7, 0xC0000001, 0x1234, 0, 0},
        {0x000FA6E9, 10, 0, 0x77, 0, 0x77},
        {0x000FA6E9, 10, 0x80000000, 0x77, 0, 0},
        {0x000FA6A5, 9, 0xC0000001, 0x1234, 3, 1},            // failed, still 1
        {0x000FA6A5, 9, 0xC0000001, 0x1234, 6, 0},
        {0x000FA6A5, 9, 0, 0x12340005, 6, 0x0005},            // upper half dropped
        {0x000FA6A5, 9, 0, 0x12340005, 2, 0x12340005},        // kept
        {0x000FA6A5, 9, 0, 0x12340005, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << std::hex << c.status << " " << c.adjustment);
        wr32(rd32(kAdjustmentSlot), c.adjustment);
        SlotFake query(kQuery, 20);
        query.returns_eax(c.status).body([&](const FakeCall& call) {
            wr32(call.arg(1), 4);
            // Written even when the status is a failure, so the 0 expected then proves that the
            // routine looks at the status and not at the value.
            wr32(call.arg(2), c.value);
        });
        EXPECT_EQ(GuestCall(c.routine).result(Result::Eax).run().eax, c.result);
        const FakeCall& call = query.calls.at(0);
        EXPECT_EQ(call.arg(0), c.index);
        EXPECT_EQ(call.arg(1), call.arg(2) + 4) << "type above value, both on the stack";
        EXPECT_EQ(call.arg(3), 4u);
        EXPECT_EQ(call.arg(4), 0u);
    }
}

class PowerDown : public XapiTest {};

// Only the value 2 turns the switch off; 1 and 3 turn it on. A failed query leaves it off and sets
// the failure mark instead. The timer is armed in every case, even with the switch off.
TEST_F(PowerDown, SetUpReadsTheSwitchAndArms) {
    struct Case {
        uint32_t hardware_flags, status, value, on, failed, queries;
    } cases[] = {
        {0, 0, 2, 0, 0, 1}, {0, 0, 1, 1, 0, 1}, {0, 0, 3, 1, 0, 1},
        {8, 0, 1, 0, 0, 0},             // hardware flag bit 3: not read
        {0, 0xC0000001, 1, 0, 1, 1},    // the query failed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hardware_flags << " " << c.value);
        wr32(rd32(kHardwareSlot), c.hardware_flags);
        SlotFake dpc(0x001700CC, 12), timer(0x001700C8, 8), set(0x001700D8, 16), query(kQuery, 20);
        set.returns_eax(0x7A);
        query.returns_eax(c.status).body([&](const FakeCall& call) { wr32(call.arg(2), c.value); });
        // A value that no case expects, so the switch must have been written during the call.
        wr32(0x008D91C8, 0xFF);
        // The routine answers whatever the timer call returned.
        EXPECT_EQ(GuestCall(0x000FEEFC).result(Result::Eax).run().eax, 0x7Au);
        ASSERT_EQ(dpc.calls.size(), 1u);
        EXPECT_EQ(dpc.calls[0].ra, 0x000FEF14u);
        EXPECT_EQ(dpc.calls[0].arg(0), 0x008D9180u);
        // The address of the routine that TimerRoutineShutsDownOnlyWhenOn calls directly.
        EXPECT_EQ(dpc.calls[0].arg(1), 0x000FEEEAu);
        EXPECT_EQ(dpc.calls[0].arg(2), 0u);
        EXPECT_EQ(timer.calls.at(0).arg(0), 0x008D91A0u);
        EXPECT_EQ(timer.calls[0].arg(1), 0u);
        EXPECT_EQ(query.calls.size(), c.queries);
        if (c.queries) { EXPECT_EQ(query.calls[0].arg(0), 17u); }
        EXPECT_EQ(rd32(0x008D91C8), c.on);
        EXPECT_EQ(rd32(0x008D91CC), c.failed);
        ASSERT_EQ(set.calls.size(), 1u);
        EXPECT_EQ(set.calls[0].arg(0), 0x008D91A0u);
        // The low and high halves of a signed 64-bit due time, -216,000,000,000. A negative time
        // counts from now in units of 100 ns, which makes 21,600 seconds or six hours.
        EXPECT_EQ(set.calls[0].arg(1), 0xB5659000u);
        EXPECT_EQ(set.calls[0].arg(2), 0xFFFFFFCDu);
        EXPECT_EQ(set.calls[0].arg(3), 0x008D9180u);
        EXPECT_EQ(set.calls[0].ra, 0x000FEEE9u);
        EXPECT_TRUE(called(0x000FEF6E, 0x000FEECF));
    }
}

// The switch is read when the timer fires, not when it is armed, so an armed timer does nothing
// while the switch is 0.
TEST_F(PowerDown, TimerRoutineShutsDownOnlyWhenOn) {
    for (uint32_t on : {0u, 1u}) {
        SlotFake shutdown(0x00170104, 0);
        wr32(0x008D91C8, on);
        GuestCall(0x000FEEEA).args({0x008D9180, 0, 0, 0}).pops(16).run();
        // The switch value doubles as the expected number of shutdown calls.
        EXPECT_EQ(shutdown.calls.size(), on);
        if (on) { EXPECT_EQ(shutdown.calls[0].ra, 0x000FEEF9u); }
    }
}

}  // namespace
