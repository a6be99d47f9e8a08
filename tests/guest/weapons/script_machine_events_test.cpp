// The script machine start under the cutscene bit and the level byte, the
// event filter's bound, mask and wake conditions (each flag bit alone), and
// the combat record accessors.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's actor start, its event filter and the small accessors on hand-built actors,
// with the functions they call replaced by fakes that record their arguments. The word at 0x16C
// links the first two: the start stores the machine's result there, and the filter reads it as a
// mask of accepted events. An event reaches the dispatcher only if its number, its mask bit and
// the wake test all agree, so the filter tests hold two of these open and vary the third.
class ScriptMachineEvents : public GuestCodeTest {
protected:
    // Builds an actor with just the two words the filter reads: the event mask at 0x16C and the
    // flag word at 0x110.
    uint32_t actor(uint32_t mask, uint32_t flags) {
        const uint32_t a = heap(0x200);
        wr32(a + 0x16C, mask);
        wr32(a + 0x110, flags);
        return a;
    }
    // The second byte is 0xFF on purpose. If the filter read more than one byte, data(0) would
    // look nonzero and the zero cases of WakeConditions would pass events.
    uint32_t data(uint8_t first) {
        const uint32_t d = heap(16);
        wr8(d, first);
        wr8(d + 1, 0xFF);
        return d;
    }
    void send(uint32_t a, uint32_t event, uint32_t d) {
        GuestCall(0x000922A0).ecx(a).args({event, d}).pops(8).result(Result::None).run();
    }
};

// The start goes ahead only with bit 0x2 of the cutscene word clear and the level byte zero.
// 0xFFFFFFFD sets all the other bits and still starts; 0x80 shows that the whole level byte
// counts.
TEST_F(ScriptMachineEvents, MachineStart) {
    const struct {
        uint32_t cutscene;
        uint8_t level;
        bool starts;
    } cases[] = {{0, 0, true}, {0x2, 0, false}, {0, 1, false}, {0xFFFFFFFD, 0, true}, {0x1, 0, true},
                 {0x4, 0, true}, {0, 0x80, false}, {0x2, 1, false}};
    for (auto c : cases) {
        ImagePlanter().u32(0x001D9980, c.cutscene);
        FakeFn update(0x000C2CD0, 4), level(0x000D27E0, 0), machine(0x0009E0B0, 0), post(0x000C7030, 16);
        // The upper bytes are filled with junk, so a start that tested all of eax instead of al
        // would fail at level 0.
        level.body([&](const FakeCall&) { g_eax = 0xABCDEF00u | c.level; });
        machine.args(1).returns_eax(0x01000009);
        const uint32_t a = actor(0x55, 0);
        GuestCall(0x00092250).ecx(a).pops(0).result(Result::None).run();
        // The update on the record at 0x130 runs even when the machine does not start.
        ASSERT_EQ(update.calls.size(), 1u);
        EXPECT_EQ(update.calls[0].ecx, a + 0x130);
        EXPECT_EQ(update.calls[0].arg(0), a);
        EXPECT_EQ(machine.calls.size(), c.starts ? 1u : 0u) << std::hex << c.cutscene << " " << int(c.level);
        // Without a start the mask word must keep the 0x55 it was built with.
        EXPECT_EQ(rd32(a + 0x16C), c.starts ? 0x01000009u : 0x55u);
        ASSERT_EQ(post.calls.size(), c.starts ? 1u : 0u);
        if (c.starts) {
            EXPECT_EQ(machine.calls[0].arg(0), a);
            EXPECT_EQ(post.calls[0].ecx, 0x0043C628u);
            const uint32_t want[4] = {21, a, 0, 0};
            for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(post.calls[0].arg(k), want[k]);
        }
    }
}

// The mask is full and flag 0x80000 is set, so the bound alone decides: 24 is the last event let
// through. 0x10018 has the low half 24 and passes, 0x10019 has 25 and does not. 0xFFFF fails too,
// so the half is not taken as a signed -1.
TEST_F(ScriptMachineEvents, OnlyTheLowHalfIsComparedWithTheLastEvent) {
    FakeFn dispatch(0x0009E9D0, 0);
    dispatch.args(3);
    const uint32_t a = actor(0xFFFFFFFF, 0x80000), d = data(1);
    const struct {
        uint32_t event;
        bool passed;
    } cases[] = {{24, true}, {25, false}, {0x10019, false}, {0x10018, true}, {0, true}, {0xFFFF, false}, {31, false}};
    for (auto c : cases) {
        const size_t before = dispatch.calls.size();
        send(a, c.event, d);
        ASSERT_EQ(dispatch.calls.size(), before + (c.passed ? 1 : 0)) << std::hex << c.event;
        if (c.passed) {
            EXPECT_EQ(dispatch.calls.back().arg(0), a);
            // The dispatcher gets the whole event word, 0x10018 and not 24.
            EXPECT_EQ(dispatch.calls.back().arg(1), c.event);
            EXPECT_EQ(dispatch.calls.back().arg(2), d);
        }
    }
}

TEST_F(ScriptMachineEvents, MaskBitOfTheEventAlone) {
    FakeFn dispatch(0x0009E9D0, 0);
    dispatch.args(3);
    for (uint32_t bit = 0; bit < 32; bit++) {
        const uint32_t a = actor(1u << bit, 0x80000);
        const size_t before = dispatch.calls.size();
        send(a, 3, data(1));
        EXPECT_EQ(dispatch.calls.size(), before + (bit == 3 ? 1 : 0)) << bit;
    }
}

// The event and its mask bit match here, which leaves the wake test: a nonzero first data byte, or
// flag 0x80000, or the three bits of 0x7000 together. Two of the three, as in 0x5000, 0x3000 or
// 0x6000, are not enough, and 0xFFF78FFF shows that the remaining bits do not help.
TEST_F(ScriptMachineEvents, WakeConditions) {
    FakeFn dispatch(0x0009E9D0, 0);
    dispatch.args(3);
    const struct {
        uint32_t flags;
        uint8_t first;
        bool passed;
    } cases[] = {{0x5000, 0, false}, {0x5000, 1, true},  {0x7000, 0, true},  {0x3000, 0, false},
                 {0x6000, 0, false}, {0x80000, 0, true}, {0, 0, false},      {0xFFF78FFF, 0, false},
                 {0, 0x80, true}};
    for (auto c : cases) {
        const uint32_t a = actor(1u << 3, c.flags);
        const size_t before = dispatch.calls.size();
        send(a, 3, data(c.first));
        EXPECT_EQ(dispatch.calls.size(), before + (c.passed ? 1 : 0)) << std::hex << c.flags << " " << int(c.first);
    }
    // Each flag bit alone with a zero first byte: only 0x80000 passes.
    for (uint32_t bit = 0; bit < 32; bit++) {
        const uint32_t a = actor(1u << 3, 1u << bit);
        const size_t before = dispatch.calls.size();
        send(a, 3, data(0));
        EXPECT_EQ(dispatch.calls.size(), before + ((1u << bit) == 0x80000 ? 1 : 0)) << bit;
    }
}

TEST_F(ScriptMachineEvents, CombatRecordAccessors) {
    const uint32_t a = actor(0, 0), v = heap(16), w = heap(16);
    for (uint32_t i = 0; i < 16; i += 4) {
        // Different values per word and per source, so swapped targets or shifted words would
        // show.
        wr32(v + i, 0x100 + i);
        wr32(w + i, 0x200 + i);
    }
    EXPECT_EQ(GuestCall(0x00092320).ecx(a).pops(0).result(Result::Eax).run().eax, a + 0x130);
    EXPECT_EQ(GuestCall(0x00092300).ecx(a).pops(0).result(Result::Eax).run().eax, a + 0x140);
    EXPECT_EQ(GuestCall(0x00092310).ecx(a).pops(0).result(Result::Eax).run().eax, a + 0x150);
    GuestCall(0x00092330).ecx(a).args({v}).pops(4).result(Result::None).run();
    GuestCall(0x00092360).ecx(a).args({w}).pops(4).result(Result::None).run();
    for (uint32_t i = 0; i < 16; i += 4) {
        EXPECT_EQ(rd32(a + 0x140 + i), 0x100 + i);
        EXPECT_EQ(rd32(a + 0x150 + i), 0x200 + i);
    }
    // The words just past the second record and just before the first stay zero, so the two
    // setters write 16 bytes each and no more.
    EXPECT_EQ(rd32(a + 0x160), 0u);
    EXPECT_EQ(rd32(a + 0x13C), 0u);
}

}  // namespace
