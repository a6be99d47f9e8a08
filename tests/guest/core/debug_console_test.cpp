// The debug console: the print's ring updates under GameLock (taken through
// the kernel import slots), its text buffer below the entry stack pointer,
// and the reset, count, set-up and layout routines.
#include <gtest/gtest.h>

#include <string>

#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The ring's 250 lines of 256 bytes start at 0x4BB44C and end at 0x4CAE4C, where the byte that
// set-up sets to 1 follows directly.
const uint32_t kLock = 0x4BB400, kFlags = 0x4BB420, kViewLine = 0x4BB428, kTopLine = 0x4BB42C,
               kCountedLine = 0x4BB430, kOldestLine = 0x4BB434, kWriteLine = 0x4BB438, kColumn = 0x4BB43C,
               kVisibleLines = 0x4BB440, kColumns = 0x4BB444, kLineHeight = 0x4BB448, kLines = 0x4BB44C;
const uint32_t kFormat = 0x00300000, kValue = 0x00300800;
// Fake code addresses for the kernel imports the slots hold.
const uint32_t kEnterCode = 0x0016F000, kLeaveCode = 0x0016F010, kInitCode = 0x0016F020;

// Reads up to the terminator with no limit of its own, so it relies on the print to end each line
// inside its 256 bytes.
std::string line(uint32_t k) {
    std::string s;
    for (uint8_t c; (c = rd8(kLines + 256 * k + static_cast<uint32_t>(s.size()))) != 0;) s += static_cast<char>(c);
    return s;
}

class DebugConsole : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The slots lie in the order leave, enter, init. Only addresses are planted here: a test
        // that reaches one of them must have a fake there at the time of the call.
        ImagePlanter().words(0x16FFA0, {kLeaveCode, kEnterCode, kInitCode});
    }

    // Prints `text` as the format (no values) through the row's address.
    void print(const std::string& text, FakeFn* enter = nullptr) {
        // The text is itself the format, so it must not contain a percent sign.
        ImagePlanter().cstr(kFormat, text);
        std::unique_ptr<FakeFn> own;
        // A test that wants to look at the state when the lock is taken passes its own fake.
        // Otherwise one is made here that lasts until the print is done.
        if (!enter) {
            own = std::make_unique<FakeFn>(kEnterCode, 4);
            enter = own.get();
        }
        FakeFn leave(kLeaveCode, 4);
        g_ebx = 0x0B0B0B0B;
        GuestCall(0x000E3CA0).args({kFormat}).pops(0).result(Result::None).run();
        // The lock is released exactly once for each print.
        EXPECT_EQ(leave.calls.size(), 1u);
    }
};

TEST_F(DebugConsole, PrintFillsTheRingAsTheEdgeCasesSay) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t write_line, column, oldest_line;
        std::string line0, line1;
    } cases[] = {
        {"a b lf c d", "ab\ncd", 1, 2, 0, "ab", "cd"},
        {"no line feed", "xyz", 0, 3, 0, "xyz", ""},
        {"lone line feed", "\n", 1, 0, 0, "", ""},
        {"carriage return stored", "a\rb", 0, 3, 0, "a\rb", ""},
        {"250 line feeds wrap", std::string(250, '\n'), 0, 0, 1, "", ""},
        {"300 characters keep 255", std::string(300, 'q'), 0, 255, 0, std::string(255, 'q'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x10000 bytes reach past the end of the ring, so no text from the case before is left.
        vavodo_fill(kLock, 0, 0x10000);
        print(c.text);
        EXPECT_EQ(rd32(kWriteLine), c.write_line);
        EXPECT_EQ(rd32(kColumn), c.column);
        EXPECT_EQ(rd32(kOldestLine), c.oldest_line);
        EXPECT_EQ(line(0), c.line0);
        EXPECT_EQ(line(1), c.line1);
    }
    // Printing continues the current line; follow mode moves view_line.
    vavodo_fill(kLock, 0, 0x10000);
    // Bit 0 of the flags is follow mode: the view line goes along with the write line, here to 1.
    wr32(kFlags, 1);
    print("ab");
    print("c\nd");
    EXPECT_EQ(line(0), "abc");
    EXPECT_EQ(line(1), "d");
    EXPECT_EQ(rd32(kViewLine), 1u);
}

// The print formats into the 512 bytes that end at its entry stack pointer, so 511 characters and
// a terminator fit. The text stays there after the return, and the caller's stack above it must
// not change.
TEST_F(DebugConsole, TextLiesBelowTheEntryStackPointerCutAt511) {
    // GuestCall pushes the two arguments and the return address: the entry
    // stack pointer is 12 bytes below the stack pointer now.
    const uint32_t entry = g_esp - 12;
    for (uint32_t i = 0; i < 64; i++) wr8(g_esp + i, 0xA5);  // the caller's frame above the arguments
    // "%s" of a 600-character value: formatted, then cut with its terminator.
    ImagePlanter().cstr(kValue, std::string(600, 'v')).cstr(kFormat, "%s");
    FakeFn enter(kEnterCode, 4), leave(kLeaveCode, 4);
    GuestCall(0x000E3CA0).args({kFormat, kValue}).pops(0).result(Result::None).run();
    std::string text;
    for (uint32_t a = entry - 512; rd8(a); a++) text += static_cast<char>(rd8(a));
    EXPECT_EQ(text, std::string(511, 'v'));
    EXPECT_EQ(rd8(entry - 1), 0);
    EXPECT_EQ(rd32(entry + 4), kFormat) << "the caller's arguments unchanged";
    EXPECT_EQ(rd32(entry + 8), kValue);
    for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(rd8(entry + 12 + i), 0xA5) << i;

    // A second, shorter print starts at the same address and brings its own terminator, so the
    // remains of the long text behind it are not read.
    ImagePlanter().cstr(kFormat, "n=%d\n");
    GuestCall(0x000E3CA0).args({kFormat, 42}).pops(0).result(Result::None).run();
    std::string shorter;
    for (uint32_t a = entry - 512; rd8(a); a++) shorter += static_cast<char>(rd8(a));
    EXPECT_EQ(shorter, "n=42\n");
}

TEST_F(DebugConsole, LockIsTakenThroughTheImportSlotsAroundTheRingUpdateOnly) {
    FakeFn enter(kEnterCode, 4);
    std::string seen_text;
    // Starts at a value the column does not have here, so the check for 0 fails if the fake's body
    // is never run.
    uint32_t column_at_enter = 99;
    enter.body([&](const FakeCall& call) {
        // Formatting is done before the lock; the ring not yet touched.
        for (uint32_t a = call.esp + 8; rd8(a); a++) seen_text += static_cast<char>(rd8(a));
        column_at_enter = rd32(kColumn);
    });
    print("hi", &enter);
    ASSERT_EQ(enter.calls.size(), 1u);
    EXPECT_EQ(enter.calls[0].arg(0), kLock);
    EXPECT_EQ(column_at_enter, 0u);
    EXPECT_EQ(rd32(kColumn), 2u);
}

// Takes the four routines in turn on one console, each building on what the one before left.
TEST_F(DebugConsole, ResetCountSetUpAndShown) {
    // The fields start as junk, so each zero found afterwards was written by the reset.
    vavodo_fill(kLock, 0xEE, 0x100);
    wr32(kFlags, 3);
    wr32(kVisibleLines, 20);
    for (uint32_t k = 0; k < 250; k++) wr8(kLines + 256 * k, 'x');
    GuestCall(0x000E3C50).pops(0).result(Result::None).run();
    // The reset clears bit 0, follow mode, and keeps bit 1, so 3 becomes 2.
    EXPECT_EQ(rd32(kFlags), 2u);
    for (uint32_t f : {kViewLine, kTopLine, kCountedLine, kOldestLine, kWriteLine, kColumn}) EXPECT_EQ(rd32(f), 0u);
    for (uint32_t k = 0; k < 250; k++) ASSERT_EQ(rd8(kLines + 256 * k), 0) << k;
    // The count returns the lines held in eax, the top line in ecx and the visible lines in edx.
    // With nothing written, the top is 0 - 20 + 250 = 230.
    GuestCallResult r = GuestCall(0x000E3DB0).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 230u);
    EXPECT_EQ(r.edx, 20u);
    EXPECT_EQ(rd32(kTopLine), 230u);

    // Lines held are write less oldest, and the top is write less visible, both modulo 250. For
    // write 3 and oldest 240 that gives 13 held and a top of 233. The top does not depend on how
    // many lines are held.
    const struct {
        uint32_t write, oldest, visible, held, top;
    } counts[] = {{30, 5, 20, 25, 10}, {3, 240, 20, 13, 233}, {10, 0, 20, 10, 240}};
    for (const auto& c : counts) {
        ImagePlanter().words(kWriteLine, {c.write}).words(kOldestLine, {c.oldest}).words(kVisibleLines, {c.visible});
        r = GuestCall(0x000E3DB0).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.held);
        EXPECT_EQ(r.ecx, c.top);
        EXPECT_EQ(rd32(kCountedLine), c.write);
    }

    // The answer is bit 1 of the flags: 1 for the 2 left by the reset, 0 for a plain 1.
    EXPECT_EQ(GuestCall(0x000E3C40).pops(0).result(Result::Eax).run().eax, 1u);
    wr32(kFlags, 1);
    EXPECT_EQ(GuestCall(0x000E3C40).pops(0).result(Result::Eax).run().eax, 0u);

    FakeFn init(kInitCode, 4);
    wr32(kLineHeight, 77);
    // Only al carries the result, so the rest of eax is masked off.
    EXPECT_EQ(GuestCall(0x000E4160).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    ASSERT_EQ(init.calls.size(), 1u);
    EXPECT_EQ(init.calls[0].arg(0), kLock);
    EXPECT_EQ(rd32(kLineHeight), 1u);
    EXPECT_EQ(rd32(kTopLine), 0u) << "the first count, with no visible lines";
    EXPECT_EQ(rd8(0x4CAE4C), 1);
}

// The font index picks one of the 5148-byte font records, whose first word is the height. A height
// of zero or less is replaced by 10, which also keeps it from being used as a divisor. A font of
// 500, taller than the screen, still gets one visible line.
TEST_F(DebugConsole, LayoutFollowsTheCurrentFont) {
    const uint32_t kFonts = 0x4CAE70;
    FakeFn width(0x000E5AF0, 4);
    width.returns_eax(7);
    const struct {
        int32_t font_height;
        uint32_t line_height, visible;
    } cases[] = {{18, 18, 20}, {500, 500, 1}, {0, 10, 38}, {-3, 10, 38}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font_height);
        width.calls.clear();
        wr32(0x4CEAC8, 2);
        wr32(kFonts + 2 * 5148, static_cast<uint32_t>(c.font_height));
        // The columns come from the width of a space: 640 / 7, cut to 91, which is both returned
        // and stored.
        EXPECT_EQ(GuestCall(0x000E3BD0).pops(0).result(Result::Eax).run().eax, 91u);  // 640 / 7
        EXPECT_EQ(rd32(kLineHeight), c.line_height);
        EXPECT_EQ(rd32(kVisibleLines), c.visible);
        EXPECT_EQ(rd32(kColumns), 91u);
        ASSERT_EQ(width.calls.size(), 1u);
        EXPECT_EQ(width.calls[0].ecx, kFonts + 2 * 5148);
        EXPECT_EQ(width.calls[0].arg(0), uint32_t(' '));
    }
}

}  // namespace
