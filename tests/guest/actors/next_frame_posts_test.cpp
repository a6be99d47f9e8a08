// The two posts for the next frame take the sender and the parameter in
// opposite orders; each fills a fresh slot and appends it to the next-frame
// list.
#include <gtest/gtest.h>

#include <cstdint>

#include "game_bodies.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kQueue = 0x0043C628, kNextHead = 0x30224, kNextTail = 0x30228;

class NextFramePosts : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        actor_bodies_alone();
        GuestCall(0x000C7770).ecx(kQueue).pops(0).result(Result::Regs).run();
    }
};

TEST_F(NextFramePosts, EachPostReadsItsOwnArgumentOrder) {
    const uint32_t recipient = heap(16);
    const struct {
        uint32_t routine;
        bool sender_third;  // (type, recipient, sender, parameter), else (…, parameter, sender)
    } posts[] = {{0x000C7060, true}, {0x000C70B0, false}};
    uint32_t previous = 0;
    for (const auto& p : posts) {
        SCOPED_TRACE(p.routine);
        const uint32_t sender = 0x80000001, parameter = 0x00C0FFEE;
        const uint32_t third = p.sender_third ? sender : parameter, fourth = p.sender_third ? parameter : sender;
        const uint32_t m = GuestCall(p.routine)
                               .ecx(kQueue)
                               .args({0x141, recipient, third, fourth})
                               .pops(16)
                               .result(Result::Eax)
                               .run()
                               .eax;
        ASSERT_NE(m, 0u);
        EXPECT_EQ(rd8(m), 0x41u);  // the type's low byte
        EXPECT_EQ(rd32(m + 0x4), sender);
        EXPECT_EQ(rd32(m + 0x8), recipient);
        EXPECT_EQ(rd32(m + 0xC), parameter);
        EXPECT_EQ(rd32(m + 0x10), 0u);
        EXPECT_EQ(rd32(kQueue + kNextTail), m);
        if (previous) {
            EXPECT_EQ(rd32(kQueue + kNextHead), previous);
            EXPECT_EQ(rd32(previous + 0x10), m);
        } else {
            EXPECT_EQ(rd32(kQueue + kNextHead), m);
        }
        previous = m;
    }
}

}  // namespace
