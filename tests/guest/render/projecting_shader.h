// Vertex shader 39 as the game image holds it in kind, for pictures drawn
// through the library: the position (three floats in v0) taken through the
// four constants c96 to c99 and divided by its w, the colour word (v3)
// passed through. Planted into the image's tables and created into the
// handle table with the arguments the game's creation passes; the
// library's record comes from the test heap.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "../../gpu/vp_encoder.h"
#include "guest/render/render_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

constexpr uint32_t kProjectingShader = 39;

// `heap` hands out test memory (the fixture's heap()). The program: DP4
// r0.x to r0.w with c96 to c99; RCC r1.x of r0.w; oPos.xyz = r0 x r1.x;
// oPos.w = r0.w; oD0 = v3.
inline void plant_projecting_shader(const std::function<uint32_t(uint32_t)>& heap) {
    const uint32_t declaration = render::kVsDeclarations + render::kVsDeclarationBytes * kProjectingShader;
    ImagePlanter().words(declaration, {0x20000000, 0x40320000, 0x40400003, 0xFFFFFFFF});
    using vp_test::Fields;
    std::vector<Fields> program;
    for (uint32_t j = 0; j < 4; j++)
        program.push_back({.mac = 7, .mac_mask = 8u >> j, .kind = {2, 3, 0}, .cidx = 96 + j});
    program.push_back({.ilu = 3, .out_reg = 1, .ilu_mask = 8, .kind = {0, 0, 1},
                       .swz = {{0, 1, 2, 3}, {0, 1, 2, 3}, {3, 3, 3, 3}}});
    program.push_back({.mac = 2, .out_mask = 0xE, .kind = {1, 1, 0}, .reg = {0, 1, 0},
                       .swz = {{0, 1, 2, 3}, {0, 0, 0, 0}, {0, 1, 2, 3}}});
    program.push_back({.mac = 1, .out_mask = 1, .kind = {1, 0, 0}});
    program.push_back({.mac = 1, .out_mask = 0xF, .out_addr = 3, .final_flag = 1, .kind = {2, 0, 0}, .input = 3});
    const uint32_t function = heap(4 + 16 * static_cast<uint32_t>(program.size()));
    wr32(function, 0x2078u | static_cast<uint32_t>(program.size()) << 16);
    for (uint32_t i = 0; i < program.size(); i++) {
        const auto words = vp_test::encode(program[i]);
        for (uint32_t k = 0; k < 4; k++) wr32(function + 4 + 16 * i + 4 * k, words[k]);
    }
    ImagePlanter().u32(render::kVsFunctions + 4 * kProjectingShader, function);
    const uint32_t record = heap(0x200);
    FakeFn alloc(0x000FDDE6, 8);
    alloc.returns_eax(record);
    ASSERT_EQ(GuestCall(0x00116900)
                  .args({declaration, function, render::kVsHandles + 4 * kProjectingShader, 0})
                  .pops(16)
                  .result(Result::Eax)
                  .run()
                  .eax,
              0u);
}

}  // namespace vavodo_test
