// GameFile: its calls of the library's file routines (recording fakes), and
// a whole file's life over the real library and kernel in a temporary folder.
#include <gtest/gtest.h>

#include "save_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Calls the guest's file routines on a four-byte object that holds just a handle and is passed in
// ecx. One group of tests puts recording fakes in place of the library routines and checks the
// arguments, the results and the handle left behind; the other takes a file from creation to
// closing on disk. The handle word links the calls: open and create store their result there,
// later calls pass it on, and close puts back 0xFFFFFFFF, which marks a closed file.
constexpr uint32_t kClosed = 0xFFFFFFFF;

class GameFileCalls : public GuestCodeTest {
protected:
    uint32_t file_ = 0;
    void SetUp() override {
        GuestCodeTest::SetUp();
        file_ = heap(4);
        wr32(file_, kClosed);
    }
    // Serves both the open and the create routine, which take the same three arguments and remove
    // those 12 bytes themselves. All registers come back because a caller checks ecx as well as
    // eax.
    GuestCallResult open(uint32_t address, uint32_t path) {
        return GuestCall(address).ecx(file_).args({path, 0x80000000, 0}).pops(12).result(Result::Regs).run();
    }
};

TEST_F(GameFileCalls, ConstructKeepsTheHandleInEcx) {
    const GuestCallResult r = GuestCall(0x000EF4A0).ecx(file_).args({0x1234}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(r.eax, file_);
    EXPECT_EQ(r.ecx, 0x1234u);
    EXPECT_EQ(rd32(file_), 0x1234u);
}

TEST_F(GameFileCalls, OpenAndCreateCloseAnOpenHandleFirstEvenWhenTheNewOneFails) {
    struct Case {
        uint32_t address, disposition, answer, eax;
    } cases[] = {{0x000EF560, 3, 0x77, 1}, {0x000EF560, 3, kClosed, 0}, {0x000EF5B0, 2, 0x88, 1},
                 {0x000EF5B0, 2, kClosed, 0}};
    for (const Case& c : cases) {
        // The sum tells the four cases apart in a failure message: with kClosed it wraps to the
        // address less one, 0x000EF55F or 0x000EF5AF.
        SCOPED_TRACE(c.address + c.answer);
        FakeFn close(0x000F9C1D, 4), create(0x000F9A92, 28);
        create.returns_eax(c.answer);
        wr32(file_, 0x55);
        const GuestCallResult r = open(c.address, 0x300000);
        ASSERT_EQ(close.calls.size(), 1u);
        EXPECT_EQ(close.calls[0].arg(0), 0x55u);
        ASSERT_EQ(create.calls.size(), 1u);
        EXPECT_EQ(create.calls[0].args, (std::vector<uint32_t>{0x300000, 0x80000000, 0, 0, c.disposition, 0, 0}));
        // A failed call stores its 0xFFFFFFFF too, so the closed handle 0x55 does not stay in the
        // object.
        EXPECT_EQ(rd32(file_), c.answer);
        EXPECT_EQ(r.eax, c.eax);
        EXPECT_EQ(r.ecx, c.eax);
    }
    // Closed before: no close.
    FakeFn close(0x000F9C1D, 4), create(0x000F9A92, 28);
    create.returns_eax(0x99);
    wr32(file_, kClosed);
    open(0x000EF560, 0x300000);
    EXPECT_TRUE(close.calls.empty());
}

TEST_F(GameFileCalls, WriteCountsIntoItsOwnSecondArgumentSlot) {
    // Success needs both a nonzero library result and a full count: 99 of 100 bytes gives 0, and
    // so does a failed call that reports all 100.
    struct Case {
        uint32_t call_result, written, eax;
    } cases[] = {{1, 100, 1}, {1, 99, 0}, {0, 100, 0}};
    for (const Case& c : cases) {
        FakeFn write(0x000F96D6, 20);
        // The expected slot is worked out from the fake's stack pointer, which holds only if the
        // routine has no saved registers or locals on the stack at the call.
        uint32_t slot_seen = 0, slot_expected = 0;
        write.body([&](const FakeCall& call) {
            // The routine's own argument area: its return address lies 20 +
            // 4 bytes above the fake's arguments, count at +8 from it.
            slot_expected = call.esp + 4 + 20 + 8;
            slot_seen = call.arg(3);
            // This overwrites the requested 100, so the routine must hold the request elsewhere to
            // tell 99 from 100.
            wr32(call.arg(3), c.written);
            g_eax = c.call_result;
        });
        wr32(file_, 0x42);
        const GuestCallResult r =
            GuestCall(0x000EF500).ecx(file_).args({0x300000, 100}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.eax);
        ASSERT_EQ(write.calls.size(), 1u);
        EXPECT_EQ(write.calls[0].args, (std::vector<uint32_t>{0x42, 0x300000, 100, slot_expected, 0}));
        EXPECT_EQ(slot_seen, slot_expected);
    }
}

// A closed file answers 0xFFFFFFFF, while an open one answers with the library's own result.
TEST_F(GameFileCalls, CloseOfAClosedFileCallsNothing) {
    FakeFn close(0x000F9C1D, 4);
    close.returns_eax(1);
    EXPECT_EQ(GuestCall(0x000EF540).ecx(file_).pops(0).result(Result::Eax).run().eax, kClosed);
    EXPECT_TRUE(close.calls.empty());
    wr32(file_, 0x31);
    EXPECT_EQ(GuestCall(0x000EF540).ecx(file_).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(close.calls.size(), 1u);
    EXPECT_EQ(rd32(file_), kClosed);
}

TEST_F(GameFileCalls, SizeSeekAndReadPassTheHandle) {
    FakeFn size(0x000F9A57, 8), seek(0x000F9830, 16), read(0x000F95E9, 20);
    // Three different answers show that each routine hands back the result of its own library
    // call.
    size.returns_eax(321);
    seek.returns_eax(7);
    read.returns_eax(1);
    wr32(file_, 0x66);
    EXPECT_EQ(GuestCall(0x000EF4B0).ecx(file_).pops(0).result(Result::Eax).run().eax, 321u);
    EXPECT_EQ(size.calls[0].args, (std::vector<uint32_t>{0x66, 0}));
    EXPECT_EQ(GuestCall(0x000EF4C0).ecx(file_).args({7}).pops(4).result(Result::Eax).run().eax, 7u);
    EXPECT_EQ(seek.calls[0].args, (std::vector<uint32_t>{0x66, 7, 0, 0}));
    EXPECT_EQ(GuestCall(0x000EF4E0).ecx(file_).args({0x300000, 9, 0x300100}).pops(12).result(Result::Eax).run().eax,
              1u);
    EXPECT_EQ(read.calls[0].args, (std::vector<uint32_t>{0x66, 0x300000, 9, 0x300100, 0}));
}

class GameFileDisk : public SaveDiskTest {};

TEST_F(GameFileDisk, CreateWriteSizeSeekReadBackAndClose) {
    const uint32_t file = heap(4);
    wr32(file, kClosed);
    const uint32_t path = text("U:\\game.bin");
    const uint32_t data = heap(64), back = heap(64), got = heap(4);
    // Steps of 7 give 40 different bytes, so data read from a wrong offset cannot match.
    for (uint32_t i = 0; i < 40; i++) wr8(data + i, static_cast<uint8_t>(i * 7 + 1));
    EXPECT_EQ(GuestCall(0x000EF5B0).ecx(file).args({path, 0xC0000000, 0}).pops(12).result(Result::Regs).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x000EF500).ecx(file).args({data, 40}).pops(8).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x000EF4B0).ecx(file).pops(0).result(Result::Eax).run().eax, 40u);
    EXPECT_EQ(GuestCall(0x000EF4C0).ecx(file).args({4}).pops(4).result(Result::Eax).run().eax, 4u);
    // Asks for 64 bytes when 40 - 4 = 36 are left after the seek: a short read still succeeds, and
    // got holds the true length.
    EXPECT_NE(GuestCall(0x000EF4E0).ecx(file).args({back, 64, got}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(got), 36u);
    for (uint32_t i = 0; i < 36; i++) ASSERT_EQ(rd8(back + i), rd8(data + 4 + i)) << i;
    EXPECT_EQ(GuestCall(0x000EF540).ecx(file).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(file), kClosed);
    EXPECT_EQ(read_all(user_data() / "game.bin").size(), 40u);
    // Opening a missing file fails with the handle closed.
    EXPECT_EQ(GuestCall(0x000EF560).ecx(file).args({text("U:\\none.bin"), 0x80000000, 0}).pops(12)
                  .result(Result::Regs).run().eax,
              0u);
    EXPECT_EQ(rd32(file), kClosed);
    EXPECT_EQ(last_error(), 2u);
}

}  // namespace
}  // namespace vavodo_test
