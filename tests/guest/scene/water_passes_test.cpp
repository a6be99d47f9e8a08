// The reflection pass over two keys: its calls in order (states, programs,
// registers, streams, draws), the matrix it transposes, the stage words and
// dirty bits it leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::Water;

namespace VAVODO_TEST_FILE {

// Runs the pass at 0x00049640 and compares the library calls it makes, recorded as text lines,
// with a sequence built from the surfaces' own fields. Set-up plants the surfaces, then floods the
// stage words and the dirty word with markers, so that a written word can be told from an
// untouched one. The helpers core, draw and screen each give a group of expected lines, which the
// test joins in call order.
class WaterPasses : public WaterPassesStart<GuestCodeTest> {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant_passes();
        for (uint32_t s = 0; s < 4; s++)
            for (uint32_t w = 0; w < 20; w++) wr32(render::stage_word(s, w), 0xA5A5A5A5);
        wr32(d3d::kDirtyWord, 0x40000000);
    }
    // The core after register 100 (and before any register 101), then the strip.
    static Lines core(uint32_t s) {
        // The word at +4 picks a 512-byte slot: 2 would give 0x0040E9C8 + 1024 = 0x0040EDC8.
        return {reg(102, 0, 0, rd32(s + 0x0C), 0), line("run 103 %08X 128", 0x0040E9C8 + 512 * rd32(s + 4)),
                line("stream 0 %08X 24", s + 0x30)};
    }
    static std::string draw(uint32_t s) { return line("draw 6 0 %u", rd32(s + 0x1C)); }
    Lines screen() const {
        return {"target 00000000 00000000", "clip 1 0 0 0 640 480", line("view %08X 640 480 4B7FFFFF", view_)};
    }
    void expect_transposed(const WaterCalls& lib) const {
        ASSERT_FALSE(lib.matrices.empty());
        // Row and column swap: index 6 (row 1, column 2) must hold 4 * 2 + 1 = 9.
        for (uint32_t r = 0; r < 4; r++)
            for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(lib.matrices[0][4 * r + c], float(4 * c + r));
    }
};

TEST_F(WaterPasses, Reflection) {
    WaterCalls lib;
    GuestCall(0x00049640).pops(0).result(Result::None).run();
    const std::string black = reg(100, 0, 0, 0, 0);
    // Register 100 is written ahead of each core, so it follows the first two draws but not the
    // last.
    const Lines expected =
        Lines{"reset", "cull 0", "target 0040E578 0040BC04", "clip 1 0 1 1 255 255",
              line("view %08X 256 256 4B7FFFFF", view_), "matrix 96", "vp 42", "state 40354 201", black} +
        core(a_) + Lines{draw(a_), black} + core(b_) + Lines{draw(b_), black} + core(c_) + Lines{draw(c_)} + screen();
    EXPECT_EQ(lib.lines, expected);
    expect_transposed(lib);
    EXPECT_EQ(rd32(render::stage_word(0, 12)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 16)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 0)), 0xA5A5A5A5u);
    // The planted 0x40000000 survives beside the new 0x800: the pass must OR into this word, not
    // overwrite it.
    EXPECT_EQ(rd32(d3d::kDirtyWord), 0x40000800u);
    EXPECT_EQ(rd32(render::kDepthFunction), 0x201u);
    EXPECT_EQ(rd32(a_), 0x80000000u) << "bit 31 untouched";
}

}  // namespace
