// The water passes on a device the library made: the registers, states,
// textures, streams and draws as the push buffer holds them, between the
// render core's and the view code's calls (faked at their borders).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/d3d/library_fixture.h"
#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "water_fixture.h"

using namespace vavodo_test;
using scene::Water;
using scene::WaterConstants;
using scene::WaterMaps;

namespace {

constexpr uint32_t kBorder = 4;          // an address mode no pass sets: words left alone keep it

class WaterPassesDecoded : public WaterPassesStart<LibraryTest> {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        plant();
    }
    void plant() {
        plant_passes();
        for (uint32_t i = 0; i < 7 * 128; i++) wr32(Water::kWaveTable + 4 * i, 0x3F000000 + i);
        for (uint32_t s = 0; s < 4; s++)
            for (uint32_t w : {0u, 2u}) wr32(render::stage_word(s, w), kBorder);
    }
    // The core after register 100 (and before any register 101): registers
    // 102 and the surface's wave row as 103-134.
    static Lines core(uint32_t s) {
        Lines out = {vavodo_test::reg(102, 0, 0, rd32(s + 0x0C), 0)};
        const uint32_t row = Water::kWaveTable + 512 * rd32(s + 4);
        for (uint32_t r = 0; r < 32; r++)
            out.push_back(vavodo_test::reg(103 + r, rd32(row + 16 * r), rd32(row + 16 * r + 4), rd32(row + 16 * r + 8),
                                           rd32(row + 16 * r + 12)));
        return out;
    }
    // The strip: the stream over the surface's buffer, its vertices drawn.
    static Lines draw(uint32_t s) {
        return {line("stream 0 %08X 24", rd32(s + scene::WaterSurface::kVertexBuffer + 4)),
                line("draw 6 %u", rd32(s + 0x1C))};
    }
    // What the first draw of a pass sends for the stages without texture.
    static Lines stages_off(std::initializer_list<uint32_t> stages) {
        Lines out;
        for (uint32_t s : stages) out.push_back(line("tex %u off", s));
        return out;
    }
    Lines screen() const {
        return {"target 00000000 00000000", "clip 2C0 027F0000", "clip 2E0 01DF0000",
                line("view %08X 640 480 4B7FFFFF", view_)};
    }
    // The view's world-to-screen matrix as registers 96-99: transposed.
    static Lines matrix() {
        Lines out;
        for (uint32_t r = 0; r < 4; r++) out.push_back(vavodo_test::regf(96 + r, r, 4 + r, 8 + r, 12 + r));
        return out;
    }
};

TEST_F(WaterPassesDecoded, Reflection) {
    WaterBorders lib;
    GuestCall(0x00049640).pops(0).result(Result::None).run();
    const std::string black = vavodo_test::reg(100, 0, 0, 0, 0);
    const Lines expected = Lines{"reset", "state 308 0", "target 0040E578 0040BC04", "clip 2C0 00FE0001",
                                 "clip 2E0 00FE0001", line("view %08X 256 256 4B7FFFFF", view_)} +
                           matrix() + Lines{"vp 42", "state 354 201", black} + core(a_) + stages_off({0, 1, 2, 3}) +
                           draw(a_) + Lines{black} + core(b_) + draw(b_) + Lines{black} + core(c_) + draw(c_) +
                           screen();
    EXPECT_EQ(lib.lines(), expected);
    EXPECT_EQ(rd32(render::stage_word(0, 12)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 16)), 3u);
    EXPECT_EQ(rd32(render::stage_word(0, 0)), kBorder);
    EXPECT_EQ(rd32(render::kDepthFunction), 0x201u);
    EXPECT_EQ(rd32(a_), 0x80000000u) << "bit 31 untouched";
}

}  // namespace
