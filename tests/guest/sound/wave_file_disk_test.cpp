// The wave file reader over the system library and the kernel's real file
// services: a wave file in the game folder read past a base offset, waited
// for, left in flight and completed, and read past its end.
#include <gtest/gtest.h>

#include <string>

#include "../xapi/xapi_disk_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kBase = 0x300;

class WaveFileOnDisk : public XapiDiskTest {
protected:
    void SetUp() override {
        XapiDiskTest::SetUp();
        for (uint32_t i = 0; i < 0x1000; i++) bytes_ += static_cast<char>((i * 7 + 3) & 0xFF);
        write_all(game / "ambience.wav", bytes_);
        handle_ = GuestCall(0x000F9A92)
                      .args({text("D:\\ambience.wav"), 0x80000000u, 1, 0, 3, 0x60000000u, 0})
                      .pops(28)
                      .result(Result::Eax)
                      .run()
                      .eax;
        source_ = heap(124, 16);
        wr32(source_ + 4, handle_);
        wr32(source_ + 8, kBase);
    }
    void TearDown() override {
        close_handle(handle_);
        XapiDiskTest::TearDown();
    }
    uint32_t read(uint32_t buffer, uint32_t count, uint32_t record) {
        return GuestCall(0x001372E4).ecx(source_).args({buffer, count, 0, record}).pops(16).result(Result::Eax)
            .run().eax;
    }
    void expect_bytes(uint32_t buffer, uint32_t from, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            ASSERT_EQ(rd8(buffer + i), static_cast<uint8_t>(bytes_[from + i])) << "byte " << i;
        }
    }
    std::string bytes_;
    uint32_t handle_ = 0, source_ = 0;
};

TEST_F(WaveFileOnDisk, WaitedForWithoutARecord) {
    ASSERT_NE(handle_, 0xFFFFFFFFu);
    const uint32_t buffer = heap(512, 512);
    EXPECT_EQ(read(buffer, 512, 0), 0u);
    expect_bytes(buffer, kBase, 512);
}

TEST_F(WaveFileOnDisk, InFlightWithARecordThenCompleted) {
    ASSERT_NE(handle_, 0xFFFFFFFFu);
    const uint32_t buffer = heap(1024, 512), record = heap(20, 4), moved = heap(4);
    for (uint32_t i = 0; i < 20; i += 4) wr32(record + i, 0);
    wr32(record + 8, 0x200);
    EXPECT_EQ(read(buffer, 1024, record), 0u);
    EXPECT_EQ(rd32(record + 8), kBase + 0x200);
    EXPECT_NE(GuestCall(0x000FA03E).args({handle_, record, moved, 1}).pops(16).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(moved), 1024u);
    expect_bytes(buffer, kBase + 0x200, 1024);
}

TEST_F(WaveFileOnDisk, PastTheEndIsAnError) {
    ASSERT_NE(handle_, 0xFFFFFFFFu);
    const uint32_t buffer = heap(512, 512), record = heap(20, 4);
    for (uint32_t i = 0; i < 20; i += 4) wr32(record + i, 0);
    wr32(record + 8, 0x2000);
    // The kernel's reads here finish before the call returns: the end of the
    // file comes back at once as the last error 38.
    EXPECT_EQ(read(buffer, 512, record), 0x80070026u);
    wr32(source_ + 8, 0x2000);  // without a record the read starts at the base offset
    EXPECT_EQ(read(buffer, 512, 0), 0x80070026u);
}

}  // namespace
