// Host-to-guest calls and the helpers translated code calls for flags,
// processor identification, setjmp/longjmp and the debug service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/guest_calls.h"
#include "support/guest_call.h"
#include "support/guest_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Entry state of the last callee. Both guest functions fill it through record_frame, and the tests
// read it after mk_gcall has returned, when the guest registers already hold the caller's values
// again.
struct Seen {
    uint32_t ret, arg0, arg1, ecx;
} s_seen;

// Must run before vavodo_ret, while g_esp still points at the return address; the two arguments
// lie 4 and 8 bytes above it.
void record_frame() {
    s_seen = {rd32(g_esp), rd32(g_esp + 4), rd32(g_esp + 8), g_ecx};
    // Clobber what a real callee may clobber.
    g_ebx = g_esi = g_edi = g_edx = 0xBADBAD;
}

// Removes its own arguments: 8 bytes for two words, on top of the return address.
void stdcall_two_args() {  // ret 8
    record_frame();
    g_eax = s_seen.arg0 + s_seen.arg1;
    vavodo_ret(8);
}

// Leaves the arguments on the stack for the caller. It multiplies where the other function adds,
// so 7 and 5 give 35 instead of 12 and a call sent to the wrong entry shows in the result.
void cdecl_two_args() {  // ret
    record_frame();
    g_eax = s_seen.arg0 * s_seen.arg1;
    vavodo_ret();
}

class HostToGuest : public ::testing::Test {
protected:
    GuestMemory memory;
    GuestThread thread;
    // Calls are looked up by these addresses; 0x00020004, between the two, serves below as an
    // unknown one.
    DispatchTable table{{{0x00020000, 0, stdcall_two_args}, {0x00020010, 0, cdecl_two_args}}};
};

TEST_F(HostToGuest, CallerRegistersSurviveEitherConvention) {
    struct Case {
        uint32_t target, expected;
    } cases[] = {{0x00020000, 7 + 5}, {0x00020010, 7 * 5}};
    for (const Case& c : cases) {
        // A different value in each register, so that a swapped restore shows too. Set again for
        // each case, so the second does not depend on the first.
        vavodo_restore_gprs({1, 2, 3, 0x0119FF00, 5, 6, 7});
        uint32_t args[] = {7, 5};
        // The callee's eax comes back as the host result, while the guest's own eax must be 1
        // again.
        EXPECT_EQ(mk_gcall(c.target, 0x00ABCDEF, 2, args), c.expected);
        EXPECT_EQ(s_seen.ret, VAVODO_GCALL_RETURN);
        // Pins the number itself; comparing with the constant alone would still pass if the
        // constant changed.
        EXPECT_EQ(s_seen.ret, 0x000D19A2u);
        EXPECT_EQ(s_seen.arg0, 7u);  // arguments[0] lowest
        EXPECT_EQ(s_seen.arg1, 5u);
        EXPECT_EQ(s_seen.ecx, 0x00ABCDEFu);
        vavodo_gpr_snapshot after = vavodo_save_gprs();
        EXPECT_EQ(after.eax, 1u);
        EXPECT_EQ(after.ecx, 2u);
        EXPECT_EQ(after.edx, 3u);
        // Holds for both conventions, whether the callee popped the 8 argument bytes or left them.
        EXPECT_EQ(after.esp, 0x0119FF00u);
        EXPECT_EQ(after.ebx, 5u);
        EXPECT_EQ(after.esi, 6u);
        EXPECT_EQ(after.edi, 7u);
    }
}

TEST_F(HostToGuest, UnknownAddressRunsNothingAndWritesNoStackWord) {
    uint32_t esp = g_esp;
    // Marks the words where a call would push its arguments and return address; even one push
    // would overwrite the marker at esp - 4.
    for (uint32_t i = 1; i <= 8; i++) wr32(esp - 4 * i, 0x5A5A5A5A);
    uint32_t args[] = {1, 2};
    EXPECT_EQ(mk_gcall(0x00020004, 0, 2, args), 0u);
    EXPECT_EQ(g_esp, esp);
    for (uint32_t i = 1; i <= 8; i++) EXPECT_EQ(rd32(esp - 4 * i), 0x5A5A5A5Au);
}

TEST_F(HostToGuest, FixtureHelperCallsWithArguments) {
    GuestCallResult r = GuestCall(0x00020000).args({40, 2}).pops(8).result(Result::Eax).changes(kEbx | kEsi | kEdi).run();
    EXPECT_EQ(r.eax, 42u);
}

// The words go below esp, the first lowest, as pushes of the last first;
// the words around them stay, and no words move nothing.
TEST_F(HostToGuest, PushedWordsLieFirstLowestAndNothingElseChanges) {
    const struct {
        std::vector<uint32_t> words;
    } cases[] = {{{}}, {{0x11111111}}, {{0x01020304, 0xA0B0C0D0, 0xFFFFFFFF, 0}}};
    for (const auto& c : cases) {
        const uint32_t esp = g_esp, n = static_cast<uint32_t>(c.words.size());
        // Marks the old top word and the six below it. Four pushed words reach esp - 16, so at
        // least esp - 20 and esp - 24 remain as guards.
        for (uint32_t i = 0; i <= 6; i++) wr32(esp - 4 * i, 0x5A5A5A5A);
        // A braced list has a fixed length, so each count needs its own call. The default case
        // reads exactly four elements; a row of two or three words would need a case of its own.
        switch (n) {
        case 0: vavodo_push_words({}); break;
        case 1: vavodo_push_words({c.words[0]}); break;
        default: vavodo_push_words({c.words[0], c.words[1], c.words[2], c.words[3]}); break;
        }
        EXPECT_EQ(g_esp, esp - 4 * n);
        for (uint32_t i = 0; i < n; i++) EXPECT_EQ(rd32(g_esp + 4 * i), c.words[i]) << n << " " << i;
        EXPECT_EQ(rd32(esp), 0x5A5A5A5Au);  // the word at the old esp
        for (uint32_t i = n + 1; i <= 6; i++) EXPECT_EQ(rd32(esp - 4 * i), 0x5A5A5A5Au) << n << " " << i;
        g_esp = esp;
    }
}

TEST(Flags, ImageKeepsEveryBitAndDirectionFollowsBitTen) {
    vavodo_eflags_write(0x200400);
    EXPECT_EQ(g_df, 1u);
    EXPECT_EQ(vavodo_eflags_read(), 0x200402u);
    // Reading takes bit 10 from g_df and not from the written image: 0x200402 becomes 0x200002.
    // Bit 1 reads as set even though it was never written.
    g_df = 0;
    EXPECT_EQ(vavodo_eflags_read(), 0x200002u);
    vavodo_eflags_write(0);
    EXPECT_EQ(g_df, 0u);
    EXPECT_EQ(vavodo_eflags_read(), 0x2u);
}

TEST(Cpuid, AnswersAsTheConsoleProcessor) {
    struct Leaf {
        uint32_t in, a, b, c, d;
    } leaves[] = {
        {0, 2, 0x756E6547, 0x6C65746E, 0x49656E69},
        {1, 0x00000683, 0, 0, 0x0383F9FF},
        {2, 0x03020101, 0, 0, 0x0C040843},
        {3, 0, 0, 0, 0},
        {0x80000000, 0, 0, 0, 0},
    };
    for (const Leaf& l : leaves) {
        // The outputs start at 9, so a leaf that leaves one unwritten fails, including the leaves
        // whose answer is all zeros.
        uint32_t a = l.in, b = 9, c = 9, d = 9;
        vavodo_cpuid(&a, &b, &c, &d);
        EXPECT_EQ(a, l.a) << l.in;
        EXPECT_EQ(b, l.b) << l.in;
        EXPECT_EQ(c, l.c) << l.in;
        EXPECT_EQ(d, l.d) << l.in;
    }
}

// Fills a guest jump buffer as the guest setjmp would.
void fill_guest_buffer(uint32_t b, uint32_t ebp, uint32_t ebx, uint32_t edi, uint32_t esi, uint32_t esp) {
    wr32(b + 0, ebp);
    wr32(b + 4, ebx);
    wr32(b + 8, edi);
    wr32(b + 12, esi);
    wr32(b + 16, esp);
}

TEST(GuestLongjmp, ToTheOlderBufferDropsTheNewerSlot) {
    GuestMemory memory;
    GuestThread thread;
    const uint32_t older = 0x00200000, newer = 0x00200100;
    s_jmp_used = 0;
    volatile int landed = 0;
    // setjmp has to be called in this frame, which is still active when the jump comes;
    // vavodo_setjmp_slot only supplies the host buffer for the guest address.
    if (setjmp(*vavodo_setjmp_slot(older)) == 0) {
        fill_guest_buffer(older, 0x0119F000, 11, 22, 33, 0x0119E000);
        ASSERT_EQ(s_jmp_used, 1u);
        if (setjmp(*vavodo_setjmp_slot(newer)) == 0) {
            fill_guest_buffer(newer, 0x0119D000, 44, 55, 66, 0x0119C000);
            ASSERT_EQ(s_jmp_used, 2u);
            // Finds the host buffer by guest address. Even with the value 0, the first setjmp
            // returns nonzero, so control lands in the outer else branch.
            vavodo_guest_longjmp(older, 0);
            FAIL() << "longjmp returned";
        }
        FAIL() << "landed in the newer buffer";
    } else {
        landed = 1;
    }
    EXPECT_EQ(landed, 1);
    // Down from 2: the newer slot is gone and the older one stays in use.
    EXPECT_EQ(s_jmp_used, 1u);
    EXPECT_EQ(g_ebx, 11u);
    EXPECT_EQ(g_edi, 22u);
    EXPECT_EQ(g_esi, 33u);
    // The saved esp comes back 4 higher, as after popping one word.
    EXPECT_EQ(g_esp, 0x0119E004u);
    EXPECT_EQ(g_ebp, 0x0119F000u);
    EXPECT_EQ(g_seh_ebp, 0x0119F000u);
    // No slot for this buffer: the guest's own longjmp must run.
    EXPECT_EQ(vavodo_guest_longjmp(0x00300000, 1), 0);
}

TEST(GuestLongjmp, SlotsBeyondThirtyTwoReuseTheLast) {
    s_jmp_used = 0;
    jmp_buf* last = nullptr;
    // Buffers 0 to 31 fill the slots; the 33rd, 0x00200800, replaces 0x002007C0 in slot 31 and the
    // count stays at 32.
    for (uint32_t i = 0; i < 33; i++) last = vavodo_setjmp_slot(0x00200000 + 0x40 * i);
    EXPECT_EQ(s_jmp_used, 32u);
    EXPECT_EQ(last, &s_jmp[31].host);
    EXPECT_EQ(s_jmp[31].guest_buffer, 0x00200000u + 0x40 * 32);
    // A buffer already in a slot gets that slot back.
    EXPECT_EQ(vavodo_setjmp_slot(0x00200040), &s_jmp[1].host);
    // The slots outlive the test, and no setjmp ever filled their host buffers, so none may be
    // left for a later jump.
    s_jmp_used = 0;
}

TEST(DebugService, PrintsCountedStringsWithOneLineBreak) {
    GuestMemory memory;
    const uint32_t s = 0x00300000, text = 0x00300010;
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {{"hello", "[GUEST] hello\n"}, {"done\n", "[GUEST] done\n"}};
    for (const Case& c : cases) {
        // The length leaves out the terminator, which is not copied either, so the service has to
        // go by the count.
        uint16_t n = static_cast<uint16_t>(strlen(c.text));
        vavodo_copy_in(text, c.text, n);
        wr16(s, n);
        wr16(s + 2, n);
        wr32(s + 4, text);
        testing::internal::CaptureStderr();
        vavodo_debug_service(1, s);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    }
    // A zero length and a null header both print nothing, not even the prefix.
    wr16(s, 0);
    testing::internal::CaptureStderr();
    vavodo_debug_service(1, s);
    vavodo_debug_service(1, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // For service 3 the argument is only printed; 0x1234 is not followed as a string header.
    vavodo_debug_service(3, 0x1234);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[GUEST] DebugService 3 (arg 0x00001234), ignored\n");
}

}  // namespace
