// The wave file reader: reads past the source's base offset, in flight with
// the caller's overlapped record, waited for without one.
#include <gtest/gtest.h>

#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kSource = 0x00350000, kHandle = 0x00000ABC, kBase = 0x00000800;
const uint32_t kBuffer = 0x00360000, kRecord = 0x00351000;

class WaveFileReader : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kSource + 4, kHandle);
        wr32(kSource + 8, kBase);
    }
    static uint32_t read(uint32_t record) {
        return GuestCall(0x001372E4).ecx(kSource).args({kBuffer, 4096, 0x5555, record}).pops(16).result(Result::Eax).run().eax;
    }
};

// With the caller's record: the read left in flight, nothing waited for.
TEST_F(WaveFileReader, WithARecordTheReadIsLeftInFlight) {
    struct Row {
        uint32_t offset, done, error, result;
    };
    const Row rows[] = {
        {0, 1, 0, 0},                      // at the base offset
        {0x1000, 1, 0, 0},
        {0, 0, 997, 0},                    // pending is success
        {0, 0, 38, 0x80070026},
        {0, 0, 0x0001FFFF, 0x8007FFFF},    // only the low 16 bits of the code
        {0, 0, 0, 0},                      // codes of 0 and below pass unchanged
        {0, 0, 0x80004005, 0x80004005},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.offset << " " << r.done << " " << r.error);
        wr32(kRecord + 8, r.offset);
        FakeFn file_read(0x000F95E9, 20), last_error(0x000F9FD1, 0), wait(0x000FA03E, 16);
        file_read.returns_eax(r.done);
        last_error.returns_eax(r.error);
        EXPECT_EQ(read(kRecord), r.result);
        ASSERT_EQ(file_read.calls.size(), 1u);
        EXPECT_EQ(file_read.calls[0].args, (std::vector<uint32_t>{kHandle, kBuffer, 4096, 0, kRecord}));
        EXPECT_EQ(rd32(kRecord + 8), r.offset + kBase);
        EXPECT_EQ(last_error.calls.size(), r.done != 0 ? 0u : 1u);
        EXPECT_EQ(wait.calls.size(), 0u);
    }
}

// Without one: a local record at the base offset, always waited for; the
// bytes transferred land in the routine's fourth argument's word.
TEST_F(WaveFileReader, WithoutARecordTheReadIsWaitedFor) {
    struct Row {
        uint32_t done, read_error, waited, wait_error, result;
        bool waits;
    };
    const Row rows[] = {
        {1, 0, 1, 0, 0, true},                  // done at once, the wait still asked
        {0, 997, 1, 0, 0, true},                // pending: the wait's outcome
        {0, 997, 0, 38, 0x80070026, true},
        {0, 997, 0, 0, 0, true},
        {0, 38, 1, 0, 0x80070026, false},       // refused: no wait
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.done << " " << r.read_error << " " << r.waited);
        FakeFn file_read(0x000F95E9, 20), last_error(0x000F9FD1, 0), wait(0x000FA03E, 16);
        file_read.returns_eax(r.done);
        uint32_t record = 0, fourth = 0;
        file_read.body([&](const FakeCall& c) {
            record = c.arg(4);
            EXPECT_EQ(rd32(record + 8), kBase);
            for (uint32_t i : {0u, 4u, 12u, 16u}) EXPECT_EQ(rd32(record + i), 0u);
        });
        wait.returns_eax(r.waited).body([&](const FakeCall& c) {
            fourth = c.arg(2);
            EXPECT_EQ(rd32(fourth - 12), kBuffer);  // the word after the count and the unused word
            EXPECT_EQ(rd32(fourth - 8), 4096u);
            EXPECT_EQ(rd32(fourth - 4), 0x5555u);
            EXPECT_EQ(rd32(fourth), 0u);
            wr32(fourth, 4096);
            last_error.returns_eax(r.wait_error);
        });
        last_error.returns_eax(r.read_error);
        EXPECT_EQ(read(0), r.result);
        ASSERT_EQ(wait.calls.size(), r.waits ? 1u : 0u);
        if (r.waits) {
            EXPECT_EQ(wait.calls[0].arg(0), kHandle);
            EXPECT_EQ(wait.calls[0].arg(1), record);
            EXPECT_EQ(wait.calls[0].arg(3), 1u);
            EXPECT_EQ(last_error.calls.size(), (r.done == 0 ? 1u : 0u) + (r.waited == 0 ? 1u : 0u));
        }
    }
}

}  // namespace
