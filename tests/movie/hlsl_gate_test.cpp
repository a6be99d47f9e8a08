// The movie device's fixed-function HLSL texts through glslang's HLSL front
// end (Linux tier): the vertex shader and the pixel shader of every
// texture-kind key (a 2D texture, a cube or a volume at each of the four
// stages: 81 keys), and both entries of the gamma pass's text. This checks
// syntax and types, not what the Windows compiler accepts. A deliberately
// broken text shows the gate bites.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movie/ff_shaders.h"
#include "movie/gamma_pass.h"
#include "support/hlsl_gate.h"

#include "hlsl_gate_fixture.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::HlslGateShader;

class MovieHlslGate : public HlslGateTest {};

// Every key: two bits per stage, each 0 (2D), 1 (cube) or 2 (volume).
std::vector<uint32_t> texture_kind_keys() {
    std::vector<uint32_t> keys;
    for (uint32_t n = 0; n < 81; n++) {
        uint32_t key = 0, rest = n;
        for (uint32_t stage = 0; stage < 4; stage++, rest /= 3) key |= (rest % 3) << (2 * stage);
        keys.push_back(key);
    }
    return keys;
}

TEST_F(MovieHlslGate, TheVertexShaderAndEveryPixelShaderPass) {
    std::vector<HlslGateShader> shaders;
    shaders.push_back({"fixed-function vertex shader", "vert", "main", ff_vertex_shader_text()});
    const std::vector<uint32_t> keys = texture_kind_keys();
    ASSERT_EQ(keys.size(), 81u);
    ASSERT_EQ(keys[80], 0xAAu);  // volumes at every stage
    for (uint32_t key : keys) {
        char name[48];
        std::snprintf(name, sizeof name, "pixel shader of key 0x%02X", key);
        shaders.push_back({name, "frag", "main", ff_pixel_shader_text(key)});
        ASSERT_FALSE(shaders.back().text.empty()) << name;
    }
    for (const std::string& refusal : vavodo_test::hlsl_gate_refused(shaders)) ADD_FAILURE() << refusal;
}

TEST_F(MovieHlslGate, TheGammaPassEntriesPass) {
    const std::vector<HlslGateShader> shaders{
        {"gamma pass vertex entry", "vert", "vs", d3d8_gamma_shader_text()},
        {"gamma pass pixel entry", "frag", "ps", d3d8_gamma_shader_text()},
    };
    for (const std::string& refusal : vavodo_test::hlsl_gate_refused(shaders)) ADD_FAILURE() << refusal;
}

TEST_F(MovieHlslGate, ABrokenTextIsRefused) {
    const std::string text = ff_pixel_shader_text(0x24) + "\nstatic const float4 broken = undeclared_name;\n";
    EXPECT_EQ(vavodo_test::hlsl_gate_refused({{"undeclared name", "frag", "main", text}}).size(), 1u);
}

}  // namespace
