// Drawing the debug console: the background's states and strip, and the
// lines queued on the text overlay, with the Direct3D and overlay routines
// faked.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The lines form a ring of 250 entries, 256 bytes each, so a line number has to be taken modulo
// 250 before it becomes an address.
const uint32_t kFlags = 0x4BB420, kViewLine = 0x4BB428, kTopLine = 0x4BB42C, kVisibleLines = 0x4BB440,
               kLineHeight = 0x4BB448, kLines = 0x4BB44C;

// Each test makes its own fakes, because a routine that one test runs for real, such as the
// background at 0x000E3E00, is faked in another.
class DebugConsoleDraw : public GuestCodeTest {};

// Runs the background twice, once with another vertex format current and once with format 36
// already set, in which case the library call is left out.
TEST_F(DebugConsoleDraw, BackgroundSetsItsStatesAndDrawsAFullScreenStrip) {
    FakeFn state(0x00114AF0, 0), cull(0x00114F20, 4), format(0x00117020, 4), draw(0x001181A0, 16);
    std::vector<uint32_t> vertices;
    draw.body([&](const FakeCall& c) {
        // The vertices are copied during the call, as their memory need not hold them after the
        // routine returns. Four vertices of five words make 20.
        for (uint32_t i = 0; i < 20; i++) vertices.push_back(rd32(c.arg(2) + 4 * i));
    });
    for (bool format_current : {false, true}) {
        SCOPED_TRACE(format_current);
        state.calls.clear();
        format.calls.clear();
        vertices.clear();
        // The word at 0x1C2C1C names the current format, and the table holds the handle for each
        // number. The planted handle at entry 36 must reach the library when the current format is
        // 5.
        ImagePlanter().u32(0x1C2C1C, format_current ? 36 : 5).u32(0x4B81E8 + 4 * 36, 0x00ABCDE0);
        // The sevens are there to be overwritten, while the bits of 0x11 must survive beside the
        // added 0x800.
        ImagePlanter().u32(0x12418C, 0x11).u32(0x1241C0, 7).u32(0x1241C8, 7);
        GuestCall(0x000E3E00).pops(0).result(Result::None).run();
        // Each row is the method, the value and the address of the guest copy that has to hold the
        // same value, in the order of the calls.
        const uint32_t want[][3] = {{0x40354, 0x207, 0x124474},
                                    {0x40304, 1, 0x12447C},
                                    {0x40344, 0x302, 0x124488},
                                    {0x40348, 0x303, 0x12448C},
                                    {0x40300, 0, 0x124480}};
        ASSERT_EQ(state.calls.size(), 5u);
        for (size_t i = 0; i < 5; i++) {
            EXPECT_EQ(state.calls[i].ecx, want[i][0]) << i;
            EXPECT_EQ(state.calls[i].edx, want[i][1]) << i;
            EXPECT_EQ(rd32(want[i][2]), want[i][1]) << i;
        }
        EXPECT_EQ(cull.calls.back().arg(0), 0x900u);
        EXPECT_EQ(format.calls.size(), format_current ? 0u : 1u);
        if (!format_current) { EXPECT_EQ(format.calls[0].arg(0), 0x00ABCDE0u); }
        EXPECT_EQ(rd32(0x1C2C1C), 36u);
        EXPECT_EQ(rd32(0x1241C0), 2u);
        EXPECT_EQ(rd32(0x1241D0), 2u);
        EXPECT_EQ(rd32(0x1241C8), 0u);
        EXPECT_EQ(rd32(0x12418C), 0x811u);
        const FakeCall& d = draw.calls.back();
        EXPECT_EQ(d.arg(0), 6u);
        EXPECT_EQ(d.arg(1), 4u);
        EXPECT_EQ(d.arg(3), 20u);
        // The corners come as left top, left bottom, right top, right bottom, the order a strip
        // needs to cover the 640 by 480 screen. The colour goes from 0xC0 in its low byte at the
        // top to black at the bottom, with full alpha.
        const float f[][4] = {{0, 0, 1, 1}, {0, 480, 1, 1}, {640, 0, 1, 1}, {640, 480, 1, 1}};
        const uint32_t colour[] = {0xFF0000C0, 0xFF000000, 0xFF0000C0, 0xFF000000};
        ASSERT_EQ(vertices.size(), 20u);
        for (uint32_t v = 0; v < 4; v++) {
            for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(std::bit_cast<float>(vertices[5 * v + k]), f[v][k]) << v;
            EXPECT_EQ(vertices[5 * v + 4], colour[v]);
        }
    }
}

// Two visible lines queue three ring lines and a trailer, four calls in all. Bit 0 of the flags
// picks the first line: the view line when set, the top line when clear. It also picks the format
// of the last line and of the trailer.
TEST_F(DebugConsoleDraw, LinesQueueTheVisibleRingThenDraw) {
    FakeFn reset(0x000E45C0, 0), queue(0x000E4600, 0), overlay(0x000E4270, 0);
    queue.args(4);
    overlay.returns_eax(0);
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t last_format, trailer;
        uint32_t first_line;
    } cases[] = {
        {"follow mode", 1, 0x1702F4, 0x17C184, 248},
        {"top line", 0, 0x17C17C, 0x17C180, 249},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue.calls.clear();
        // Cutting would give 21, so the expected x of 22 shows that the value is rounded.
        ImagePlanter().f32(0x17C178, 21.5f);  // rounds to 22 under round-to-nearest-even
        ImagePlanter().u32(kFlags, c.flags).u32(kViewLine, 248).u32(kTopLine, 249);
        ImagePlanter().u32(kVisibleLines, 2).u32(kLineHeight, 18);
        // The rounding bits of this control word are zero, which is round to nearest; the expected
        // x depends on it.
        g_fp_control_word = 0x027F;
        GuestCall(0x000E3F80).pops(0).result(Result::None).run();
        ASSERT_EQ(queue.calls.size(), 4u);
        // Both cases cross the end of the ring: 248, 249, 0 in follow mode and 249, 0, 1 from the
        // top line.
        const uint32_t lines[] = {c.first_line, (c.first_line + 1) % 250, (c.first_line + 2) % 250};
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(queue.calls[i].arg(0), 22u);
            EXPECT_EQ(queue.calls[i].arg(1), 40 + 18 * i);
            EXPECT_EQ(queue.calls[i].arg(2), i < 2 ? 0x1702F4u : c.last_format);
            EXPECT_EQ(queue.calls[i].arg(3), kLines + 256 * lines[i]);
        }
        // The trailer takes the row after the three lines, 40 + 54 = 94.
        EXPECT_EQ(queue.calls[3].arg(1), 40u + 18 * 3);
        EXPECT_EQ(queue.calls[3].arg(2), c.trailer);
        // These two fakes are not cleared between the cases, so their running totals are compared:
        // one overlay draw for each reset.
        EXPECT_EQ(overlay.calls.size(), reset.calls.size());
    }
}

// The background is an opaque full-screen strip, so it has to come before the text or it would
// cover it. The lines routine is not faked; the letters O and D come from its own overlay calls.
TEST_F(DebugConsoleDraw, DrawResetsTheStateThenBackgroundThenLines) {
    std::string order;
    FakeFn render_reset(0x000E1DE0, 0), background(0x000E3E00, 0), overlay_reset(0x000E45C0, 0),
        overlay(0x000E4270, 0);
    render_reset.body([&](const FakeCall&) { order += "R"; });
    background.body([&](const FakeCall&) { order += "B"; });
    overlay_reset.body([&](const FakeCall&) { order += "O"; });
    overlay.body([&](const FakeCall&) { order += "D"; });
    GuestCall(0x000E41E0).pops(0).result(Result::None).run();
    EXPECT_EQ(order, "RBOD");
}

}  // namespace
