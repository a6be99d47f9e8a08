// The UTF-16 helpers: widening by sign extension, length, the bounded copy
// at and around its maximum, copy and append with empty strings, null
// addresses, and the number text through the runtime's formatter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's 16-bit string routines on buffers in guest memory and compares the units they
// leave. Tests lay out source and destination with put, run a routine with call, and read back a
// fixed number of units with get. Destinations are mostly filled with a marker first, so a write
// past the terminator shows up as a lost marker. Neither put nor get treats zero specially: a test
// supplies its own terminator and sees what lies beyond it.
class WideStrings : public GuestCodeTest {
protected:
    static void put(uint32_t at, const std::vector<uint16_t>& units) {
        for (size_t i = 0; i < units.size(); i++) wr16(at + 2 * static_cast<uint32_t>(i), units[i]);
    }
    static std::vector<uint16_t> get(uint32_t at, size_t n) {
        std::vector<uint16_t> u;
        for (size_t i = 0; i < n; i++) u.push_back(rd16(at + 2 * static_cast<uint32_t>(i)));
        return u;
    }
    static void call(uint32_t address, std::initializer_list<uint32_t> args) {
        GuestCall(address).args(args).pops(0).result(Result::None).run();
    }
};

TEST_F(WideStrings, WidenBySignExtension) {
    const uint32_t src = heap(16), dst = heap(16);
    const uint8_t bytes[] = {0x41, 0xE9, 0x7F, 0x80, 0x00};
    for (uint32_t i = 0; i < 5; i++) wr8(src + i, bytes[i]);
    // The five source bytes become five units, terminator included, so the sixth unit has to keep
    // 0x5555. Bytes from 0x80 up are negative as signed chars, which is why 0xE9 becomes 0xFFE9.
    put(dst, std::vector<uint16_t>(7, 0x5555));
    call(0x000C9080, {src, dst});
    EXPECT_EQ(get(dst, 6), (std::vector<uint16_t>{0x0041, 0xFFE9, 0x007F, 0xFF80, 0x0000, 0x5555}));
    // Either address 0: nothing (page 0 would trap a read or write there).
    call(0x000C9080, {0, dst});
    // dst still starts with 0x41 from the first call, so the check below also shows that the call
    // with a null source did not clear it.
    call(0x000C9080, {src, 0});
    EXPECT_EQ(rd16(dst), 0x0041u);
}

// The draw's jump table before the widening: an entry of the table that
// nothing enters, refused.
TEST_F(WideStrings, TheJumpTableBeforeTheWideningIsNoEntry) { expect_unreached({0x000C9052}); }

TEST_F(WideStrings, Length) {
    const uint32_t s = heap(32);
    // 0xFFFF and 0x8000 count as ordinary units; only a zero unit ends the string. Starting at s +
    // 8 lands on that zero and gives length 0.
    put(s, {0x41, 0xFFFF, 0x8000, 0x42, 0});
    EXPECT_EQ(GuestCall(0x000C90B0).args({s}).pops(0).result(Result::Eax).run().eax, 4u);
    EXPECT_EQ(GuestCall(0x000C90B0).args({s + 8}).pops(0).result(Result::Eax).run().eax, 0u);
}

TEST_F(WideStrings, BoundedCopy) {
    // The maximum includes the terminator: 4 keeps three units and a zero, and 11 just fits all
    // ten. With 12 the copy ends at the source's own zero and does not pad the rest. With 0 there
    // is no room even for a terminator, so nothing is written and a message is logged.
    struct Case {
        uint32_t maximum;
        size_t copied;   // units of the source kept
        bool zero;       // a zero unit follows them
    } cases[] = {{4, 3, true}, {1, 0, true}, {2, 1, true}, {10, 9, true}, {11, 10, true}, {12, 10, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        const uint32_t src = heap(32), dst = heap(32);
        std::vector<uint16_t> ten;
        for (uint16_t i = 1; i <= 10; i++) ten.push_back(0x100 + i);
        ten.push_back(0);
        put(src, ten);
        put(dst, std::vector<uint16_t>(14, 0x7777));
        testing::internal::CaptureStderr();
        call(0x000C90D0, {dst, src, c.maximum});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("[APP] bounded text copy") != std::string::npos, c.maximum == 0) << err;
        std::vector<uint16_t> want(ten.begin(), ten.begin() + static_cast<long>(c.copied));
        if (c.zero) want.push_back(0);
        while (want.size() < 14) want.push_back(0x7777);
        EXPECT_EQ(get(dst, 14), want);
    }
    const uint32_t dst = heap(8);
    put(dst, {0x7777});
    call(0x000C90D0, {dst, 0, 4});  // no source: nothing written
    call(0x000C90D0, {0, dst, 4});
    EXPECT_EQ(rd16(dst), 0x7777u);
}

TEST_F(WideStrings, CopyAndAppend) {
    struct Case {
        const char* name;
        uint32_t routine;
        std::vector<uint16_t> destination, source, want;
    } cases[] = {
        {"copy", 0x000C9120, {9, 9, 9, 9, 9}, {1, 2, 0}, {1, 2, 0, 9, 9}},
        {"copy an empty source", 0x000C9120, {9, 9, 9}, {0}, {0, 9, 9}},
        {"append", 0x000C9150, {5, 6, 0, 9, 9, 9}, {1, 2, 0}, {5, 6, 1, 2, 0, 9}},
        {"append an empty source", 0x000C9150, {5, 6, 0, 9}, {0}, {5, 6, 0, 9}},
        {"append to an empty destination", 0x000C9150, {0, 9, 9, 9}, {1, 2, 0}, {1, 2, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t dst = heap(32), src = heap(32);
        put(dst, c.destination);
        put(src, c.source);
        call(c.routine, {dst, src});
        EXPECT_EQ(get(dst, c.want.size()), c.want);
        // A null on either side must leave the finished destination as it was, so the same
        // expectation is checked again.
        call(c.routine, {0, src});
        call(c.routine, {dst, 0});
        EXPECT_EQ(get(dst, c.want.size()), c.want);
    }
}

TEST_F(WideStrings, NumberText) {
    // The trailing 0xE9 shows that the formatted text goes through the same sign-extending
    // widening, ending as 0xFFE9. The argument is printed as signed, hence -42.
    ImagePlanter().cstr(0x17B4CC, "<%d>\xE9");
    const uint32_t dst = heap(32);
    put(dst, std::vector<uint16_t>(10, 0x7777));
    call(0x000C91A0, {dst, static_cast<uint32_t>(-42)});
    EXPECT_EQ(get(dst, 8), (std::vector<uint16_t>{'<', '-', '4', '2', '>', 0xFFE9, 0, 0x7777}));
}

TEST_F(WideStrings, NumberTextWithoutDestinationStillFormats) {
    // The fake stands in for the formatter, so its call can be seen although no text reaches a
    // destination.
    FakeFn sprintf_fake(0x000FF763, 0);
    sprintf_fake.args(3).body([](const FakeCall& c) { wr8(c.arg(0), 'x'); wr8(c.arg(0) + 1, 0); });
    const uint32_t esp = g_esp;
    call(0x000C91A0, {0, 1234});
    ASSERT_EQ(sprintf_fake.calls.size(), 1u);
    const FakeCall& c = sprintf_fake.calls[0];
    EXPECT_EQ(c.arg(1), 0x17B4CCu);
    EXPECT_EQ(c.arg(2), 1234u);
    EXPECT_EQ(c.ra, 0x000C91A1u);
    // The buffer is the routine's own 512 bytes below the caller's stack.
    EXPECT_LE(c.arg(0) + 512, esp);
    // The return address and three arguments take 16 bytes from the callee's esp; a buffer
    // starting lower would overlap them.
    EXPECT_GE(c.arg(0), c.esp + 16);
}

}  // namespace
