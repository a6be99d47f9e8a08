// The call-pair record tells a call that ran the callee's own function from
// one a test override answered: the report of routines no test ran counts
// only the first kind.
#include <gtest/gtest.h>

#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class CallPairBodies : public GuestCodeTest {};

// 0x0012FA3A marks a packet pending (stdcall, one argument): with a zeroed
// packet it writes nothing.
const uint32_t kRoutine = 0x0012FA3A;

int body_ran(uint32_t return_address, uint32_t callee) {
    const vavodo_call_pair* pairs;
    const size_t n = vavodo_call_pairs(&pairs);
    for (size_t i = 0; i < n; i++)
        if (pairs[i].return_address == return_address && pairs[i].callee == callee)
            return static_cast<int>(pairs[i].body_ran);
    return -1;  // not recorded
}

void call_from(uint32_t return_address, uint32_t packet) {
    vavodo_push32(packet);
    vavodo_call(sub_0012FA3A, return_address);
}

TEST_F(CallPairBodies, AnOverriddenCallIsRecordedAsFakedARealOneAsRun) {
    const uint32_t packet = heap(16);
    {
        FakeFn fake(kRoutine, 4);
        call_from(0x00010001, packet);
        EXPECT_EQ(fake.calls.size(), 1u);
    }
    vavodo_test_overrides_clear();
    call_from(0x00010002, packet);
    EXPECT_EQ(body_ran(0x00010001, kRoutine), 0);
    EXPECT_EQ(body_ran(0x00010002, kRoutine), 1);
}

TEST_F(CallPairBodies, OneRealRunMarksAPairFirstSeenFaked) {
    const uint32_t packet = heap(16);
    {
        FakeFn fake(kRoutine, 4);
        call_from(0x00010003, packet);
    }
    vavodo_test_overrides_clear();
    call_from(0x00010003, packet);
    EXPECT_EQ(body_ran(0x00010003, kRoutine), 1);
    // A faked call after it does not take the mark back.
    FakeFn fake(kRoutine, 4);
    call_from(0x00010003, packet);
    EXPECT_EQ(body_ran(0x00010003, kRoutine), 1);
}

TEST_F(CallPairBodies, ATestsOwnCallIsRecordedWithItsReturnAddress) {
    const uint32_t packet = heap(16);
    GuestCall(kRoutine).ra(0x00010004).args({packet}).pops(4).run();
    EXPECT_EQ(body_ran(0x00010004, kRoutine), 1);
    FakeFn fake(kRoutine, 4);
    GuestCall(kRoutine).ra(0x00010005).args({packet}).pops(4).run();
    EXPECT_EQ(body_ran(0x00010005, kRoutine), 0);
}

}  // namespace
