// The load-game screen's draw by mode, held list and state, and its entry
// after the element objects matching the run from the start.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;


namespace VAVODO_TEST_FILE {

// The draw routine at 0x78170 is run on a screen block whose mode, held byte and state are planted
// first, with its three drawing calls faked. The recorded ecx values tell which elements and lists
// were drawn and in what order. The second test stops a full run at 0x781B1, just after the shared
// objects, then continues from there and compares lists and registers. Modes 0 and 1 draw the
// elements, the held byte adds the list at +0x220, and the state decides on the list at +0x18.
class LoadGameDraw : public GuestCodeTest {
protected:
    uint32_t screen_ = 0;
    void SetUp() override {
        GuestCodeTest::SetUp();
        screen_ = heap(0x400);
        wr32(0x4B8BA0, vavodo_bits(0.0173f));
    }
    // The mode is at +0x10, the state at +0x14 and the held byte at +0x3F8. The heap block of
    // 0x400 bytes is just large enough to cover the last of them.
    void plant(uint32_t mode, uint8_t held, uint32_t state) {
        wr32(screen_ + 0x10, mode);
        wr8(screen_ + 0x3F8, held);
        wr32(screen_ + 0x14, state);
    }
};

// The state list is left out for states 0, 5 and 6 and drawn for the others tried, including 7 and
// 0xFFFFFFFF. A held byte of 0x80 counts as well as 1, so the test is for nonzero and not for a
// sign or a single bit.
TEST_F(LoadGameDraw, ElementsObjectsAndListsByModeAndState) {
    struct Case {
        const char* name;
        uint32_t mode;
        uint8_t held;
        uint32_t state;
        bool elements, list_b, list_a;
    } cases[] = {
        {"no list, idle", 0, 0, 0, true, false, false},
        {"slot list, held", 1, 1, 0, true, true, false},
        {"held byte 0x80", 1, 0x80, 5, true, true, false},
        {"mode 2", 2, 0, 0, false, false, false},
        {"mode 0xFFFFFFFF", 0xFFFFFFFF, 0, 0, false, false, false},
        {"state 1", 0, 0, 1, true, false, true},
        {"state 4", 0, 1, 4, true, true, true},
        {"state 5", 0, 0, 5, true, false, false},
        {"state 6", 0, 0, 6, true, false, false},
        {"state 7", 0, 0, 7, true, false, true},
        {"state 0xFFFFFFFF", 0, 0, 0xFFFFFFFF, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn element(0x000C8940, 0), objects(0x000CB490, 4), list(0x000C9B60, 0);
        plant(c.mode, c.held, c.state);
        GuestCall(0x00078170).ecx(screen_).pops(0).result(Result::None).run();
        ASSERT_EQ(element.calls.size(), c.elements ? 15u : 0u);
        // Elements lie 220 bytes apart, so the last of the fifteen is at 0x431300 + 3080, which is
        // 0x431F08.
        for (uint32_t e = 0; e < element.calls.size(); e++) EXPECT_EQ(element.calls[e].ecx, 0x431300 + 220 * e);
        ASSERT_EQ(objects.calls.size(), 1u);
        EXPECT_EQ(objects.calls[0].ecx, 0x4A02F8u);
        // The frame time is passed as the raw bits of the float, so the comparison is on bits and
        // needs no tolerance.
        EXPECT_EQ(objects.calls[0].arg(0), vavodo_bits(0.0173f));
        std::vector<uint32_t> lists, want;
        for (const FakeCall& l : list.calls) lists.push_back(l.ecx);
        // The held list comes first. Swapping these two lines would fail the case where both are
        // drawn, state 4 with the held byte set.
        if (c.list_b) want.push_back(screen_ + 0x220);
        if (c.list_a) want.push_back(screen_ + 0x18);
        EXPECT_EQ(lists, want);
    }
}

TEST_F(LoadGameDraw, EntryAfterTheObjectsMatchesTheRunFromTheStart) {
    const uint32_t kTop = 0x0119FF00, kCaller = 0x00012345;
    // The three rows reach both lists, the state list alone and the held list alone, so every
    // branch that draws after the entry point is taken.
    struct Case {
        uint8_t held;
        uint32_t state;
    } cases[] = {{1, 2}, {0, 3}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        FakeFn element(0x000C8940, 0), objects(0x000CB490, 4), list(0x000C9B60, 0);
        plant(0, c.held, c.state);
        std::vector<uint32_t> whole_lists;
        vavodo_gpr_snapshot whole{};
        {
            EntryProbe probe(0x000781B1, 8);
            g_esp = kTop;
            vavodo_push32(kCaller);
            g_edi = 0x0D0D0D0D, g_eax = 0xAAAAAAAA;
            g_ecx = screen_;
            sub_00078170();
            ASSERT_TRUE(probe.hit());
            whole = vavodo_save_gprs();
            for (const FakeCall& l : list.calls) whole_lists.push_back(l.ecx);
            const vavodo_full_snapshot& s = probe.snapshot();
            EXPECT_EQ(s.gprs.edi, screen_);
            // The held byte has already been loaded into al at this point, so whoever enters here
            // must supply it there, and the screen in edi.
            EXPECT_EQ(s.gprs.eax & 0xFF, c.held);
            EXPECT_EQ(s.gprs.eax & 0xFFFFFF00u, g_eax & 0xFFFFFF00u);
            EXPECT_EQ(probe.stack(0), 0x0D0D0D0Du);
            EXPECT_EQ(probe.stack(1), kCaller);
            EXPECT_EQ(probe.esp() + 8, kTop);
            // Emptying the three lists lets the checks below show that the second half draws no
            // elements or objects again.
            list.calls.clear();
            element.calls.clear();
            objects.calls.clear();
            probe.restore();
            sub_000781B1();
        }
        // Taken before any later guest call can change the registers, to be compared with the
        // snapshot of the full run.
        const vavodo_gpr_snapshot part = vavodo_save_gprs();
        std::vector<uint32_t> part_lists;
        for (const FakeCall& l : list.calls) part_lists.push_back(l.ecx);
        EXPECT_EQ(part_lists, whole_lists);
        EXPECT_TRUE(element.calls.empty());
        EXPECT_TRUE(objects.calls.empty());
        EXPECT_EQ(part.edi, 0x0D0D0D0Du);
        EXPECT_EQ(whole.edi, 0x0D0D0D0Du);
        EXPECT_EQ(part.esp, kTop);
        EXPECT_EQ(whole.esp, kTop);
        EXPECT_EQ(part.eax, whole.eax);
    }
}

}  // namespace
