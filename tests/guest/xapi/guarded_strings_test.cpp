// The guarded string routines: results on both widths, the frame they open
// and close, the compare's fallback, and each scope's filter and handler.
#include <gtest/gtest.h>

#include <string>

#include "runtime/vavodo.h"
#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the string routines by guest address on texts planted in guest memory and compares the
// returned value and the destination contents with the expected ones. Buffers start out filled
// with 0xEE, so a test can see where writing stopped. The fixture's frame fakes record how a
// routine opens and closes its exception frame. The last two tests enter filters and handlers
// directly, and the handler test must first build the stack frame that a handler expects to find.
class GuardedStrings : public XapiTest {
protected:
    // The copy includes the terminator, so s.size() + 1 must fit in room; nothing here checks it.
    uint32_t text(const std::string& s, uint32_t room = 64) {
        const uint32_t at = heap(room);
        vavodo_fill(at, 0xEE, room);
        vavodo_copy_in(at, s.c_str(), static_cast<uint32_t>(s.size() + 1));
        return at;
    }
    // Here room counts 16-bit units, hence the doubled allocation. The loop runs one step past the
    // last character to store the terminator.
    uint32_t wide(const std::u16string& s, uint32_t room = 64) {
        const uint32_t at = heap(2 * room);
        vavodo_fill(at, 0xEE, 2 * room);
        for (size_t i = 0; i <= s.size(); i++) wr16(at + 2 * static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
        return at;
    }
    // Takes exactly n bytes and does not stop at a zero, so the terminator and the filler behind
    // it can be compared too.
    static std::string read(uint32_t at, uint32_t n) {
        std::string out;
        for (uint32_t i = 0; i < n; i++) out += static_cast<char>(rd8(at + i));
        return out;
    }
    static std::u16string read_wide(uint32_t at, uint32_t n) {
        std::u16string out;
        for (uint32_t i = 0; i < n; i++) out += static_cast<char16_t>(rd16(at + 2 * i));
        return out;
    }
};

TEST_F(GuardedStrings, BoundedCopies) {
    struct Case {
        uint32_t count;
        std::string want;  // the first five bytes of dst afterwards
    } cases[] = {
        {0, "\xEE\xEE\xEE\xEE\xEE"},            // nothing written
        {1, std::string("\0\xEE\xEE\xEE\xEE", 5)},
        {3, std::string("ab\0\xEE\xEE", 5)},    // count - 1 units and the terminator
        {10, std::string("abcd\0", 5)},         // the whole short source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const uint32_t src = text("abcd"), dst = text("", 16), wsrc = wide(u"abcd"), wdst = wide(u"", 16);
        // text("") and wide(u"") put a terminator in the first unit. Restoring the filler there
        // lets the count 0 case prove that not even a terminator is written.
        wr8(dst, 0xEE);
        wr16(wdst, 0xEEEE);
        EXPECT_EQ(GuestCall(0x000FA74C).args({dst, src, c.count}).pops(12).result(Result::Eax).run().eax, dst);
        EXPECT_EQ(read(dst, 5), c.want);
        EXPECT_EQ(GuestCall(0x000FA8C6).args({wdst, wsrc, c.count}).pops(12).result(Result::Eax).run().eax, wdst);
        // Derives the wide expectation from the narrow one: filler bytes become 0xEEEE and the
        // rest are widened. Count 3 gives a, b, 0, 0xEEEE, 0xEEEE.
        std::u16string want;
        for (char ch : c.want) want += ch == '\xEE' ? u'\xEEEE' : static_cast<char16_t>(ch);
        EXPECT_EQ(read_wide(wdst, 5), want);
    }
}

TEST_F(GuardedStrings, CopyAppendAndLength) {
    const uint32_t src = text("path"), dst = text("", 32), onto = text("data\\", 32);
    EXPECT_EQ(GuestCall(0x000FA70E).args({dst, src}).pops(8).result(Result::Eax).run().eax, dst);
    EXPECT_EQ(read(dst, 6), std::string("path\0\xEE", 6));
    const uint32_t empty = text("", 32);
    EXPECT_EQ(GuestCall(0x000FA7B1).args({empty, src}).pops(8).result(Result::Eax).run().eax, empty);
    EXPECT_EQ(read(empty, 6), read(dst, 6)) << "append onto empty equals copy";
    GuestCall(0x000FA7B1).args({onto, src}).pops(8).result(Result::Eax).run();
    // The append overwrites the old terminator at index 5: 5 + 4 characters put the new one at
    // index 9, and index 10 must still be filler.
    EXPECT_EQ(read(onto, 11), std::string("data\\path\0\xEE", 11));
    struct Length {
        uint32_t at, length;
    } lengths[] = {{0, 0}, {text(""), 0}, {text("abc"), 3}, {onto, 9}};
    for (const Length& l : lengths)
        EXPECT_EQ(GuestCall(0x000FA80B).args({l.at}).pops(4).result(Result::Eax).run().eax, l.length);

    // 0x0141 does not fit in a byte, so a routine that handled just the low halves would fail
    // here.
    const uint32_t wsrc = wide(u"\x0141x"), wdst = wide(u"", 32), wonto = wide(u"ab", 32);
    EXPECT_EQ(GuestCall(0x000FA88E).args({wdst, wsrc}).pops(8).result(Result::Eax).run().eax, wdst);
    EXPECT_EQ(read_wide(wdst, 4), std::u16string(u"\x0141x\0\xEEEE", 4));
    EXPECT_EQ(GuestCall(0x000FA932).args({wonto, wsrc}).pops(8).result(Result::Eax).run().eax, wonto);
    EXPECT_EQ(read_wide(wonto, 6), std::u16string(u"ab\x0141x\0\xEEEE", 6));
}

TEST_F(GuardedStrings, FramesAreOpenedWithTheirScopeTablesAndClosed) {
    struct Case {
        uint32_t routine, locals, scope, pops;
    } cases[] = {{0x000FA70E, 8, 0x00184D40, 8},  {0x000FA74C, 16, 0x00184D50, 12}, {0x000FA7B1, 8, 0x00184D60, 8},
                 {0x000FA80B, 8, 0x00184D70, 4},  {0x000FA88E, 8, 0x00184D80, 8},   {0x000FA8C6, 16, 0x00184D90, 12},
                 {0x000FA932, 8, 0x00184DA0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        // The fakes belong to the fixture and collect calls across cases, so they are emptied
        // before the count of one is checked.
        frames_->open.calls.clear();
        frames_->close.calls.clear();
        const uint32_t buffer = heap(64);  // zeroed: an empty text of either width
        g_esi = 0x5151;  // kept through the frame
        // Three arguments are pushed whatever the routine takes; c.pops states how many bytes it
        // must remove itself, from 4 for the length to 12 for the bounded copies.
        GuestCall(c.routine).args({buffer, buffer, 4}).pops(c.pops).result(Result::Eax).run();
        ASSERT_EQ(frames_->open.calls.size(), 1u);
        EXPECT_EQ(frames_->open.calls[0].arg(0), c.scope);
        EXPECT_EQ(frames_->open.calls[0].arg(1), c.locals);
        EXPECT_EQ(frames_->open.calls[0].ra, c.routine + 1);
        EXPECT_EQ(frames_->close.calls.size(), 1u);
        EXPECT_EQ(rd32(g_fs_base), 0xFFFFFFFFu) << "the record is unlinked";
    }
}

TEST_F(GuardedStrings, CompareThroughTheCollationAndItsFallback) {
    const uint32_t a = wide(u"abc"), b = wide(u"abd");
    // A collation answer of 0 means failure and sends the routine to its own unit-by-unit compare;
    // 1, 2 and 3 are used as answers.
    struct Case {
        uint32_t collation, s1, s2;
        int32_t result;
    } cases[] = {
        {1, a, b, -1}, {2, a, a, 0}, {3, b, a, 1},          // r - 2
        {0, 0, 0, 0},  {0, 0, a, -1}, {0, a, 0, 1},         // null sorts first
        {0, a, b, -1}, {0, b, a, 1},  {0, a, wide(u"abc"), 0},
        {0, wide(u"\xFFFF"), wide(u"a"), 1},                  // unsigned units
    };
    for (const Case& c : cases) {
        FakeFn collation(0x000FE92C, 20);
        collation.returns_eax(c.collation);
        EXPECT_EQ(static_cast<int32_t>(GuestCall(0x000FA849).args({c.s1, c.s2}).pops(8).result(Result::Eax).run().eax),
                  c.result);
        // The collation is asked first even when a string is null, so a recorded call is expected
        // in the null cases as well.
        const FakeCall& call = collation.calls.at(0);
        EXPECT_EQ(call.arg(0), 0u);
        EXPECT_EQ(call.arg(1), c.s1);
        EXPECT_EQ(call.arg(2), 0xFFFFFFFFu);
        EXPECT_EQ(call.arg(3), c.s2);
        EXPECT_EQ(call.arg(4), 0xFFFFFFFFu);
        EXPECT_EQ(call.ra, 0x000FA84Au);
    }
}

TEST_F(GuardedStrings, FiltersChooseTheirHandlers) {
    // In structured exception handling, a filter value of 1 selects the handler belonging to that
    // scope.
    for (uint32_t filter : {0x000FA737u, 0x000FA79Cu, 0x000FA7F6u, 0x000FA834u, 0x000FA8B1u, 0x000FA91Du, 0x000FA955u})
        EXPECT_EQ(GuestCall(filter).result(Result::Eax).run().eax, 1u) << filter;
}

TEST_F(GuardedStrings, HandlersLeaveAsTheirRoutineWithZero) {
    struct Case {
        uint32_t handler, locals, pops;
    } cases[] = {{0x000FA73B, 8, 8},  {0x000FA7A0, 16, 12}, {0x000FA7FA, 8, 8}, {0x000FA838, 8, 4},
                 {0x000FA8B5, 8, 8},  {0x000FA921, 16, 12}, {0x000FA959, 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        reset_registers();
        // 0xFFFFFFFF ends the exception chain. It must be there before the prologue links its
        // record, because the last check expects it back.
        wr32(g_fs_base, 0xFFFFFFFF);
        g_ebx = 0xB1;
        g_esi = 0x51;
        g_edi = 0xD1;
        g_ebp = g_seh_ebp = 0xEB0;
        // Builds the caller's side of the stack: arguments first, then a return address, with
        // entry pointing at the latter.
        for (uint32_t i = 0; i < c.pops / 4; i++) vavodo_push32(0xA0 + i);
        vavodo_push32(0x00054321);
        const uint32_t entry = g_esp;
        // The routine's prologue, then a body deep in its work when it faults.
        vavodo_push32(c.locals);
        vavodo_push32(0x00184D40);
        ASSERT_TRUE(vavodo_call_guest(0x00100F04, c.handler - 0x20));
        wr32(g_ebp - 4, 0);  // try level 0
        // The prologue has saved the caller's values by now. Spoiling the registers, and moving
        // the stack pointer next, means the handler can restore them just from the frame.
        g_ebx = g_esi = g_edi = 0x99;
        g_esp -= 0x40;
        g_eax = 0x1234;
        vavodo_fn handler = vavodo_lookup(c.handler);
        ASSERT_NE(handler, nullptr);
        handler();
        // The return address and the arguments are gone: with pops 12 the stack pointer ends 16
        // above entry.
        EXPECT_EQ(g_esp, entry + 4 + c.pops);
        EXPECT_EQ(g_eax, 0u);
        EXPECT_EQ(g_ebx, 0xB1u);
        EXPECT_EQ(g_esi, 0x51u);
        EXPECT_EQ(g_edi, 0xD1u);
        EXPECT_EQ(g_ebp, 0xEB0u);
        EXPECT_EQ(rd32(g_fs_base), 0xFFFFFFFFu);
    }
}

}  // namespace
