// Resource file slots: opens into slots 1 and 2 with the system library's
// file routines faked, reads, sizes, steps back and closes, the numbers that
// are no slot and the path that does not fit; then end to end through the
// real system library and the kernel's file services on a temporary game
// folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_recorders.h"
#include "guest/xapi/xapi_disk_fixture.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Exercises a two-entry table of open files in guest memory: start-up marks the entries free, an
// open formats a path and claims the lowest free entry, and later calls reach the file handle
// through the slot number. Most cases fake the system routines at the addresses below, so the
// table and the arguments passed on can be checked without a disk. The last fixture leaves those
// routines in place and reads a real file. Start-up has to run before the first open, because
// opens look for the free mark it sets.
const uint32_t kOpen = 0x000F9A92, kRead = 0x000F95E9, kMove = 0x000F9830, kSize = 0x000F9A57, kClose = 0x000F9C1D;
// The two texts are 0x400 bytes apart, enough for the 300-character name used below without
// running into the prefix.
const uint32_t kName = 0x00300000, kPrefix = 0x00300400;

// A record is 12 bytes: status word at +0, handle at +4 and free byte at +8, where 1 means free.
// Slot 1 is therefore at 0x6B1D28; number 0 has no record and its address falls on words belonging
// to something else.
uint32_t slot_record(uint32_t s) {
    return 0x6B1D1C + 12 * s;
}

// The path format and its first value, planted with odd texts.
void plant_path_format(const std::string& prefix) {
    // The guest reads the prefix through the pointer at 0x1CB8B0, so both the text and the pointer
    // to it are planted.
    ImagePlanter().cstr(0x17C6B0, "%s/%s").cstr(kPrefix, prefix).u32(0x1CB8B0, kPrefix);
}

// Returns the slot number, with 0 for failure. Each call overwrites the name at kName.
uint32_t open(const std::string& name) {
    ImagePlanter().cstr(kName, name);
    return GuestCall(0x000E70D0).args({kName}).pops(0).result(Result::Eax).run().eax;
}

class ResourceSlots : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant_path_format("odd:");
        ImagePlanter().cstr(0x17C6B8, "slots start\n").cstr(0x171088, "slots ready\n");
        FakeFn print(0x000E3CA0, 0);
        print.args(1);
        GuestCall(0x000E7230).pops(0).result(Result::None).run();
        EXPECT_EQ(print.calls.size(), 2u);
        // EXPECT_EQ does not stop the function, so this guard keeps the indexing within bounds
        // when a print is missing.
        if (print.calls.size() == 2) {
            EXPECT_EQ(print.calls[0].arg(0), 0x17C6B8u);
            EXPECT_EQ(print.calls[1].arg(0), 0x171088u);
        }
    }
};

TEST_F(ResourceSlots, StartUpFreesBothSlots) {
    EXPECT_EQ(rd8(slot_record(1) + 8), 1);
    EXPECT_EQ(rd8(slot_record(2) + 8), 1);
    EXPECT_EQ(rd8(slot_record(0) + 8), 0) << "no slot 0";
}

TEST_F(ResourceSlots, OpensTakeSlotOneThenTwoAndACloseFreesOne) {
    FakeFn create(kOpen, 28), close(kClose, 4);
    uint32_t next_handle = 0x100;
    std::vector<std::string> paths;
    create.body([&](const FakeCall& c) {
        // The path is copied out during the call, since the guest builds it in a stack buffer that
        // does not last until the checks.
        paths.push_back(guest_text(c.arg(0)));
        g_eax = next_handle;
        next_handle += 0x100;
    });
    EXPECT_EQ(open("a.res"), 1u);
    EXPECT_EQ(open("b.res"), 2u);
    EXPECT_EQ(open("c.res"), 0u) << "both slots in use";
    // The third open is refused before the system routine is reached, so it uses up no handle.
    // That is why d.res later receives 0x300.
    ASSERT_EQ(create.calls.size(), 2u);
    EXPECT_EQ(paths, (std::vector<std::string>{"odd:/a.res", "odd:/b.res"}));
    const uint32_t want[] = {0x80000000u, 0, 0, 3, 0x80, 0};
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(create.calls[0].arg(i + 1), want[i]) << i;
    for (uint32_t s : {1u, 2u}) {
        EXPECT_EQ(rd32(slot_record(s) + 4), 0x100u * s);
        EXPECT_EQ(rd8(slot_record(s) + 8), 0);
        EXPECT_EQ(rd32(slot_record(s)), 0u);
    }

    const uint32_t word = 0x00301000;
    // Close takes the address of a word holding the slot number, not the number itself.
    wr32(word, 1);
    EXPECT_EQ(GuestCall(0x000E7170).args({word}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    ASSERT_EQ(close.calls.size(), 1u);
    EXPECT_EQ(close.calls[0].arg(0), 0x100u);
    EXPECT_EQ(rd32(word), 1u) << "the word is left as it is";
    EXPECT_EQ(rd8(slot_record(1) + 8), 1);
    // The freed slot 1 is chosen again while slot 2 stays in use.
    EXPECT_EQ(open("d.res"), 1u);
    EXPECT_EQ(rd32(slot_record(1) + 4), 0x300u);
}

TEST_F(ResourceSlots, FailedOpensTakeNoSlot) {
    FakeFn create(kOpen, 28);
    create.returns_eax(0xFFFFFFFF);
    EXPECT_EQ(open("missing.res"), 0u);
    // The handle word is written even when the open fails, so only the free byte tells whether a
    // slot is in use.
    EXPECT_EQ(rd32(slot_record(1) + 4), 0xFFFFFFFFu) << "the chosen slot's handle word";
    EXPECT_EQ(rd8(slot_record(1) + 8), 1);

    // A path past 259 characters: no open, no slot touched, and the buffer
    // below the stack pointer ends in a terminator instead of running on.
    create.calls.clear();
    // A marker value: had the guest stored any open result, this word would have changed.
    wr32(slot_record(1) + 4, 0x0BADBEEF);
    const uint32_t esp = g_esp;
    // Bytes from the stack pointer upwards belong to the caller; a path copy running past its
    // buffer would overwrite the 0xA5 pattern.
    for (uint32_t i = 0; i < 64; i++) wr8(esp + i, 0xA5);  // the caller's frame
    EXPECT_EQ(open(std::string(300, 'n')), 0u);
    EXPECT_TRUE(create.calls.empty());
    EXPECT_EQ(rd32(slot_record(1) + 4), 0x0BADBEEFu);
    EXPECT_EQ(rd8(slot_record(1) + 8), 1);
    for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd8(esp + i), 0xA5) << i;

    // 259 characters still fit the 260 bytes.
    create.returns_eax(0x44);
    // The prefix and slash, \"odd:/\", take 5 characters, so 254 more give 259 and the terminator
    // fills byte 260.
    EXPECT_EQ(open(std::string(259 - 5, 'm')), 1u);
    ASSERT_EQ(create.calls.size(), 1u);
}

TEST_F(ResourceSlots, ReadsSetTheStatusByTheCountRead) {
    FakeFn create(kOpen, 28), read(kRead, 20);
    create.returns_eax(0x104);
    ASSERT_EQ(open("r.res"), 1u);
    const uint32_t buffer = heap(64);
    const struct {
        // The result is 1 when at least one byte arrived, and the status is 8 when fewer arrived
        // than were asked for. So 4 of 10 gives result 1 with status 8, while 0 of 0 gives result
        // 0 with status 0.
        uint32_t asked, got, result, status;
    } cases[] = {{0, 0, 0, 0}, {10, 10, 1, 0}, {10, 4, 1, 8}, {10, 0, 0, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked * 100 + c.got);
        read.calls.clear();
        // The fake reports success in every case, so the differing results can come only from the
        // count stored through its fourth argument.
        read.body([&](const FakeCall& call) {
            wr32(call.arg(3), c.got);
            g_eax = 1;
        });
        // A stale status makes sure that the expected 0 is really written and not just left over.
        wr32(slot_record(1), 0x77);
        const GuestCallResult r =
            GuestCall(0x000E71A0).args({1, buffer, c.asked}).pops(0).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.result);
        EXPECT_EQ(rd32(slot_record(1)), c.status);
        ASSERT_EQ(read.calls.size(), 1u);
        EXPECT_EQ(read.calls[0].arg(0), 0x104u);
        EXPECT_EQ(read.calls[0].arg(1), buffer);
        EXPECT_EQ(read.calls[0].arg(2), c.asked);
        EXPECT_EQ(read.calls[0].arg(4), 0u);
    }
}

TEST_F(ResourceSlots, SizeAndStepBackGoThroughTheHandle) {
    FakeFn create(kOpen, 28), size(kSize, 8), move(kMove, 16);
    create.returns_eax(0x204);
    ASSERT_EQ(open("s.res"), 1u);
    ASSERT_EQ(open("t.res"), 2u);
    size.returns_eax(1234);
    EXPECT_EQ(GuestCall(0x000E70B0).args({2}).pops(0).result(Result::Eax).run().eax, 1234u);
    EXPECT_EQ(size.calls.back().arg(0), 0x204u);
    EXPECT_EQ(size.calls.back().arg(1), 0u);
    // Only 0xFFFFFFFF counts as failure; position 0 is a valid answer and gives 1.
    for (const auto& [answer, result] : {std::pair{5u, 1u}, std::pair{0u, 1u}, std::pair{0xFFFFFFFFu, 0u}}) {
        move.returns_eax(answer);
        EXPECT_EQ(GuestCall(0x000E7200).args({1}).pops(0).result(Result::Al).run().eax & 0xFF, result) << answer;
        const FakeCall& c = move.calls.back();
        EXPECT_EQ(c.arg(0), 0x204u);
        EXPECT_EQ(c.arg(1), 0xFFFFFFFFu);
        EXPECT_EQ(c.arg(2), 0u);
        EXPECT_EQ(c.arg(3), 1u) << "from the current position";
    }
}

TEST_F(ResourceSlots, NumbersThatAreNoSlotTouchNothing) {
    FakeFn read(kRead, 20), size(kSize, 8), move(kMove, 16), close(kClose, 4);
    // The pool record's words in front of slot 1.
    for (uint32_t a = 0x6B1D08; a < slot_record(1); a += 4) wr32(a, 0xC0DE0000 + a);
    const uint32_t word = heap(4), buffer = heap(16);
    for (uint32_t s : {0u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(GuestCall(0x000E71A0).args({s, buffer, 4}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
        EXPECT_EQ(GuestCall(0x000E70B0).args({s}).pops(0).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(GuestCall(0x000E7200).args({s}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
        wr32(word, s);
        // Closing a number that is no slot still answers 1, unlike the read and the step back,
        // which answer 0.
        EXPECT_EQ(GuestCall(0x000E7170).args({word}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    }
    EXPECT_TRUE(read.calls.empty());
    EXPECT_TRUE(size.calls.empty());
    EXPECT_TRUE(move.calls.empty());
    EXPECT_TRUE(close.calls.empty());
    for (uint32_t a = 0x6B1D08; a < slot_record(1); a += 4) EXPECT_EQ(rd32(a), 0xC0DE0000 + a);
    EXPECT_EQ(rd8(slot_record(1) + 8), 1);
}

// Through the real system library and the kernel's file services.
class ResourceSlotsOnDisk : public XapiDiskTest {};

TEST_F(ResourceSlotsOnDisk, OpenSizeReadStepBackAndClose) {
    write_all(game / "level.res", std::string("abcdefgh"));
    // This format joins with a backslash, so the guest opens D:\level.res, the file just written
    // to the game folder.
    ImagePlanter().cstr(0x17C6B0, "%s\\%s").cstr(kPrefix, "D:").u32(0x1CB8B0, kPrefix);
    ImagePlanter().cstr(0x17C6B8, "start\n").cstr(0x171088, "ready\n");
    GuestCall(0x000E7230).pops(0).result(Result::None).run();
    ASSERT_EQ(open("level.res"), 1u);
    EXPECT_EQ(GuestCall(0x000E70B0).args({1}).pops(0).result(Result::Eax).run().eax, 8u);
    const uint32_t buffer = heap(16);
    auto read = [&](uint32_t count) {
        // Clearing the buffer first ends the text after the bytes read and removes those of the
        // previous read.
        vavodo_fill(buffer, 0, 16);
        const uint32_t al = GuestCall(0x000E71A0).args({1, buffer, count}).pops(0).result(Result::Al).run().eax & 0xFF;
        return std::pair<uint32_t, std::string>(al, guest_text(buffer));
    };
    EXPECT_EQ(read(3), (std::pair<uint32_t, std::string>(1, "abc")));
    EXPECT_EQ(rd32(slot_record(1)), 0u);
    EXPECT_EQ(read(5), (std::pair<uint32_t, std::string>(1, "defgh")));
    EXPECT_EQ(GuestCall(0x000E7200).args({1}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    // After 3 + 5 bytes the position is 8; one step back makes it 7, so a request for 4 gets just
    // the last byte and sets status 8.
    EXPECT_EQ(read(4), (std::pair<uint32_t, std::string>(1, "h"))) << "the byte stepped back over, then the end";
    EXPECT_EQ(rd32(slot_record(1)), 8u);
    EXPECT_EQ(read(1), (std::pair<uint32_t, std::string>(0, "")));
    EXPECT_EQ(rd32(slot_record(1)), 8u);
    const uint32_t word = heap(4);
    wr32(word, 1);
    EXPECT_EQ(GuestCall(0x000E7170).args({word}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd8(slot_record(1) + 8), 1);
    // Slot 1 is free again here, so the 0 comes from the missing file and not from a full table.
    EXPECT_EQ(open("absent.res"), 0u);
}

}  // namespace
