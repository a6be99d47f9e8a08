// The real-device tests draw in a child process with the product's
// fixed-function texts first. Where the installed compiler refuses one of
// them (Wine's has no discard), the refusal is said once and the child runs
// again with the substitutes the test gives through the text seam.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_folder.h"
#include "support/test_files.h"

namespace movie_test {

// Substitutes for a textured screen-space draw, within the forms the Wine
// compiler accepts. The vertex shader reads the back-buffer size from the
// transform buffer (b0, after three matrices) to take screen positions to
// clip space.
inline constexpr char kTexturedVertexSubstitute[] =
    "cbuffer TransformCB : register(b0) {\n"
    "    float4x4 WorldViewProj; float4x4 World; float4x4 WorldInvTranspose;\n"
    "    float2 ScreenSize; uint Flags; float _pad0;\n"
    "};\n"
    "struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"
    "VSOut main(float4 pos : POSITION, float2 uv : TEXCOORD0) {\n"
    "    VSOut o;\n"
    "    o.pos = float4(pos.x / ScreenSize.x * 2.0 - 1.0, 1.0 - pos.y / ScreenSize.y * 2.0, pos.z, 1.0);\n"
    "    o.uv = uv;\n"
    "    return o;\n"
    "}\n";
inline constexpr char kTexturedPixelSubstitute[] =
    "Texture2D tex0 : register(t0);\n"
    "SamplerState samp0 : register(s0);\n"
    "float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target {\n"
    "    return tex0.Sample(samp0, uv);\n"
    "}\n";

// The compiler's refusals of the fixed-function texts in a child's log.
inline std::vector<std::string> refusals(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("D3D8: VS compile failed", 0) == 0 || line.rfind("D3D8: PS compile failed", 0) == 0)
            out.push_back(line);
    return out;
}

// Runs child(folder, substitutes) in a child process that writes "log" and
// "result" into the folder, and again with substitutes when the first log
// shows a refusal; the result of the last run. `again` says what the second
// run does.
template <typename Child>
std::string run_with_substitutes(const vavodo_test::ChildFolder& folder, Child child, const char* again) {
    const std::string dir = folder.path().string();
    EXPECT_EXIT(child(dir, false), testing::ExitedWithCode(0), "");
    std::string result = vavodo_test::read_all(folder.path() / "result");
    const std::vector<std::string> refused = refusals(vavodo_test::read_all(folder.path() / "log"));
    if (!refused.empty()) {
        // Said once, by the test's own process (a child runs this body too).
        const bool parent = GTEST_FLAG_GET(internal_run_death_test).empty();
        if (parent) std::printf("The installed compiler refused the product's fixed-function texts:\n");
        for (const std::string& line : refused)
            if (parent) std::printf("  %s\n", line.c_str());
        if (parent) std::printf("%s with substitutes for the vertex shader and every pixel shader.\n", again);
        EXPECT_EXIT(child(dir, true), testing::ExitedWithCode(0), "");
        result = vavodo_test::read_all(folder.path() / "result");
        for (const std::string& line : refusals(vavodo_test::read_all(folder.path() / "log")))
            ADD_FAILURE() << "a substitute was refused too: " << line;
    }
    return result;
}

}  // namespace movie_test
