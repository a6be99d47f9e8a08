// The main pool's lock and unlock: the locked byte set or cleared, and the
// debug line with the free byte count.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kMainPool = 0x006B1CE0, kFree = 0x04, kLocked = 0x0C;

class PoolLock : public GuestCodeTest {};

TEST_F(PoolLock, LockAndUnlockSetTheByteAndSaySo) {
    FakeFn print(0x000E3CA0, 0);
    print.args(2);
    const struct {
        uint32_t routine;
        uint8_t before, after;
        uint32_t text;
    } rows[] = {{0x000E6DC0, 0, 1, 0x0017C5B4}, {0x000E6DE0, 1, 0, 0x0017C5DC}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.routine);
        print.calls.clear();
        wr32(kMainPool + kFree, 0x00123457);
        wr32(kMainPool + kLocked, 0xA5A5A500u | r.before);
        GuestCall(r.routine).pops(0).run();
        EXPECT_EQ(rd32(kMainPool + kLocked), 0xA5A5A500u | r.after);  // the byte alone
        ASSERT_EQ(print.calls.size(), 1u);
        EXPECT_EQ(print.calls[0].arg(0), r.text);
        EXPECT_EQ(print.calls[0].arg(1), 0x00123457u);
        EXPECT_EQ(rd32(kMainPool + kFree), 0x00123457u);
    }
}

}  // namespace
