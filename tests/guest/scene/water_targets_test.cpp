// The reflection map and the screen as targets (the view's exact sizes, the
// clip rectangle, the call order), the reflection map's clear and the
// switches' accessors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::Water;

namespace VAVODO_TEST_FILE {

// Runs guest routines by address and checks which library calls they make, in what order, and what
// they leave in the water's memory words. A WaterCalls made before the run fakes the library and
// logs its calls as text, so whole sequences are compared as lists of lines. The accessors call no
// library and are checked through eax, al and memory alone. A test plants the switch or count it
// depends on before GuestCall runs the routine.
class WaterTargets : public GuestCodeTest {};

TEST_F(WaterTargets, ReflectionMapAndScreen) {
    struct Case {
        uint32_t address;
        std::vector<std::string> lines;
    } cases[] = {
        {0x00049250, {"target 0040E578 0040BC04", "clip 1 0 1 1 255 255", "view %08X 256 256 4B7FFFFF"}},
        {0x000492C0, {"target 00000000 00000000", "clip 1 0 0 0 640 480", "view %08X 640 480 4B7FFFFF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        WaterCalls lib;
        const uint32_t view = heap(scene::RenderView::kBytes);
        wr32(Water::kView, view);
        GuestCall(c.address).pops(0).result(Result::None).run();
        std::vector<std::string> expected = c.lines;
        // The view's address is known only once heap has handed it out, so the third line keeps a
        // %08X that is filled in here for each case.
        expected[2] = line(c.lines[2].c_str(), view);
        EXPECT_EQ(lib.lines, expected);
        // 0x0119FFF0 less 24 bytes is 0x0119FFD8. An esp 16 higher would mean the rectangle had
        // been dropped before the call.
        EXPECT_EQ(lib.fake(0x0004EB40).calls.at(0).esp, 0x0119FFF0u - 4 - 4 - 16)
            << "the rectangle's 16 bytes are still on the stack at the rebuild";
    }
}

TEST_F(WaterTargets, ClearWhileTheWaterIsOn) {
    WaterCalls lib;
    wr8(Water::kOn, 1);
    // Junk first, so the 0x207 read back below can only come from this run.
    wr32(0x00124474, 0xA5A5A5A5);
    GuestCall(0x000491C0).pops(0).result(Result::None).run();
    EXPECT_EQ(lib.lines, (std::vector<std::string>{"reset", "target 0040E578 0040BC04", "cull 0", "state 40354 207",
                                                   "vp 36", "pp 0", "drawup 6 4 20", "target 00000000 00000000"}));
    EXPECT_EQ(rd32(0x00124474), 0x207u);
    EXPECT_EQ(lib.fake(0x001181A0).calls.at(0).arg(2), 0x0018D798u);
}

TEST_F(WaterTargets, ClearWithTheWaterOffChangesNothing) {
    WaterCalls lib;
    wr8(Water::kOn, 0);
    // The slot the next x87 push would take is poisoned before the snapshot; the mask wraps a top
    // of 0 to slot 7.
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
    const GuestSnapshot before;
    GuestCall(0x000491C0).pops(0).result(Result::None).run();
    EXPECT_EQ(before.changes({{g_esp - 64, g_esp}}, false), "");
    EXPECT_TRUE(lib.lines.empty());
}

TEST_F(WaterTargets, Accessors) {
    struct Case {
        uint32_t count, eax;
        // The flag is 1 when the count, taken as signed, is above zero, and it replaces only the
        // low byte of eax: 0xFFFFFFFB is -5, so eax becomes 0xFFFFFF00 and the flag 0.
        uint8_t flag;
    } cases[] = {{0xFFFFFFFB, 0xFFFFFF00, 0}, {0, 0, 0}, {1, 1, 1}, {0x12345601, 0x12345601, 1},
                 {0x80000000, 0x80000000, 0}, {0x7FFFFFFF, 0x7FFFFF01, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // 0x5A is neither flag value, so a missing store shows.
        wr8(Water::kBackdropCount, 0x5A);
        EXPECT_EQ(GuestCall(0x00049330).args({c.count}).pops(0).result(Result::Eax).run().eax, c.eax);
        EXPECT_EQ(rd8(Water::kBackdropCount), c.flag);
    }

    wr32(Water::kReflectCount, 0xFFFFFFFF);
    GuestCall(0x00049340).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(Water::kReflectCount), 0u);

    // Only the low byte counts: 0xABCDEF00 stores 0 although the word is not zero.
    for (uint32_t word : {0x00000001u, 0xABCDEF00u, 0x123456FFu}) {
        SCOPED_TRACE(word);
        const uint32_t eax = GuestCall(0x00049360).args({word}).pops(0).result(Result::Al).run().eax;
        EXPECT_EQ(eax & 0xFF, word & 0xFF);
        EXPECT_EQ(eax >> 8, kPoison >> 8) << "the rest of eax kept";
        EXPECT_EQ(rd8(Water::kOn), word & 0xFF);
        const uint32_t read = GuestCall(0x00049350).pops(0).result(Result::Al).run().eax;
        EXPECT_EQ(read, (kPoison & 0xFFFFFF00u) | (word & 0xFF));
    }

    const uint32_t before = g_esp;
    // The routine removes its own 4-byte argument, so esp must come back to where it was.
    GuestCall(0x000491B8).args({0x1234}).pops(4).result(Result::None).run();
    EXPECT_EQ(g_esp, before);
}

}  // namespace
