// The last-error word: set and read back on one thread, the block found
// below the TLS array through the negative index, and kernel statuses
// turned into Win32 codes by the real kernel or a scripted one.
#include <gtest/gtest.h>

#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class LastError : public XapiTest {};

TEST_F(LastError, SetThenGetOnOneThread) {
    GuestCallResult set = GuestCall(0x000F9FF9).args({0x12345678}).pops(4).run();
    EXPECT_EQ(set.eax, thread_block());
    EXPECT_EQ(set.ecx, 0x12345678u);
    GuestCallResult get = GuestCall(0x000F9FD1).result(Result::Eax).run();
    EXPECT_EQ(get.eax, 0x12345678u);
    EXPECT_EQ(get.ecx, rd32(g_fs_base + 4)) << "ecx keeps the TLS array";
}

TEST_F(LastError, BlockLiesBelowTheArrayByTheNegativeIndex) {
    // A block of our own, four words below a TLS array of our own.
    const uint32_t array = heap(64) + 32, block = heap(16);
    wr32(g_fs_base + 4, array);
    wr32(0x008D69B8, static_cast<uint32_t>(-4));
    wr32(array - 16, block);
    GuestCall(0x000F9FF9).args({77}).pops(4).run();
    EXPECT_EQ(rd32(block + 4), 77u);
    // The index is read at every call: moved, the next call follows it.
    const uint32_t other = heap(16);
    wr32(array - 8, other);
    wr32(0x008D69B8, static_cast<uint32_t>(-2));
    wr32(other + 4, 5);
    EXPECT_EQ(GuestCall(0x000F9FD1).result(Result::Eax).run().eax, 5u);
}

TEST_F(LastError, StatusesBecomeTheKernelsCodes) {
    struct Case {
        uint32_t status, code;
    } cases[] = {{0, 0}, {0xC0000011, 38}, {0xC0000008, 6}, {0xC0000035, 183}, {0x80000006, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        set_last_error(0xDEAD);
        EXPECT_EQ(GuestCall(0x000FA027).args({c.status}).pops(4).result(Result::Eax).run().eax, c.code);
        EXPECT_EQ(last_error(), c.code);
    }
}

TEST_F(LastError, UnlistedStatusGives317) {
    EXPECT_EQ(GuestCall(0x000FA027).args({0xC0001234}).pops(4).result(Result::Eax).run().eax, 317u);
    EXPECT_EQ(last_error(), 317u);
}

TEST_F(LastError, StoresWhatTheSlotAnswers) {
    SlotFake map(0x0016FFD4, 4);
    map.returns_eax(4242);
    EXPECT_EQ(GuestCall(0x000FA027).args({0xC0000001}).pops(4).result(Result::Eax).run().eax, 4242u);
    ASSERT_EQ(map.calls.size(), 1u);
    EXPECT_EQ(map.calls[0].arg(0), 0xC0000001u);
    EXPECT_EQ(last_error(), 4242u);
}

}  // namespace
