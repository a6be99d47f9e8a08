// The built-in shader text: the table of entry points, compiling each from
// its own group, the failure line and the test seam.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "gpu/hlsl_builtin.h"
#include "gpu/hwps.h"
#include "gpu/shader_cache.h"
#include "runtime/env.h"
#include "support/d3d11_fake.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeHlslCompiler;

// Checks the built-in shader texts as data and as they reach the compiler, which a fake that
// records its calls stands in for. Text is looked up by entry point name with hlsl_text_of, and
// gpu_compile hands that text to the fake, so the tests compare the two. The set-up order matters:
// the shader cache is switched off and reset, then the fake is installed before d3dcompiler_load
// runs.
class HlslBuiltinTest : public testing::Test {
protected:
    void SetUp() override {
        mk_setenv("VAVODO_SHADER_CACHE", "0");
        mk_env_reset_for_tests();
        shader_cache_reset_for_tests();
        gpu_set_hlsl_for_tests(&compiler);
        testing::internal::CaptureStderr();
        d3dcompiler_load();
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        // The fake is a member of the fixture and dies with it, so the back end must let go of its
        // pointer here.
        gpu_set_hlsl_for_tests(nullptr);
        shader_cache_reset_for_tests();
        mk_setenv("VAVODO_SHADER_CACHE", nullptr);
        mk_env_reset_for_tests();
    }
    FakeHlslCompiler compiler;
};

TEST_F(HlslBuiltinTest, EveryEntryPointIsDefinedInItsOwnText) {
    std::set<std::string> names, mandatory;
    for (const hlsl_entry& e : hlsl_entries()) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        if (e.mandatory) mandatory.insert(e.name);
        const std::string text = hlsl_text_of(e.name);
        // The space before and the bracket after match a definition or call of exactly this name,
        // not a longer name that contains it.
        EXPECT_NE(text.find(std::string(" ") + e.name + "("), std::string::npos) << e.name;
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_EQ(std::string(e.target), e.name[0] == 'v' ? "vs_5_0" : "ps_5_0") << e.name;
    }
    EXPECT_EQ(names.size(), 17u);
    EXPECT_EQ(mandatory, (std::set<std::string>{"vs_main", "ps_main", "vs_quad", "ps_clear", "vs_present",
                                                "ps_present", "ps_copy"}));
    EXPECT_EQ(hlsl_text_of("vs_nothing"), "");
}

TEST_F(HlslBuiltinTest, GroupsKeepOtherGroupsConstructsOut) {
    const std::string quad = hlsl_text_of("vs_quad");
    for (const char* other : {"ps_main", "ps_present", "Texture2DMS", "discard", "?"})
        EXPECT_EQ(quad.find(other), std::string::npos) << other;
    EXPECT_EQ(hlsl_text_of("ps_copy"), quad);
    // The mandatory vertex shader stands alone, away from the generic combiner shader.
    EXPECT_EQ(hlsl_text_of("vs_main").find("GetDimensions"), std::string::npos);
}

TEST_F(HlslBuiltinTest, TheCombinerShadersShareTheDeclarationsBeforePsMain) {
    const std::string_view decls = hlsl_decls();
    const std::string main = hlsl_text_of("ps_main");
    // The declarations must be an exact prefix of the text, and the specialised shader below
    // starts with the same bytes, so the two cannot drift apart.
    EXPECT_EQ(main.compare(0, decls.size(), decls), 0);
    EXPECT_EQ(decls.find("ps_main"), std::string::npos);
    EXPECT_EQ(ps_spec(ps_key{}).compare(0, decls.size(), decls), 0);
    EXPECT_NE(decls.find("cbuffer PSC : register(b1)"), std::string::npos);
}

TEST_F(HlslBuiltinTest, CompilingPassesTheWholeTextUnderItsName) {
    // Compiles in table order, which is why calls[i] can be held against hlsl_entries()[i] below.
    // A shader served from a cache would leave a gap in the calls.
    for (const hlsl_entry& e : hlsl_entries()) EXPECT_FALSE(gpu_compile(e.name, e.target).empty()) << e.name;
    const auto calls = compiler.calls();
    ASSERT_EQ(calls.size(), hlsl_entries().size());
    for (size_t i = 0; i < calls.size(); i++) {
        const hlsl_entry& e = hlsl_entries()[i];
        EXPECT_EQ(calls[i].source, hlsl_text_of(e.name));
        EXPECT_EQ(calls[i].source_name, "nv2a");
        EXPECT_EQ(calls[i].entry, e.name);
        EXPECT_EQ(calls[i].target, e.target);
        EXPECT_EQ(calls[i].flags, 0x8000u);
    }
}

TEST_F(HlslBuiltinTest, AFailureIsLoggedWithTheCompilersMessage) {
    compiler.fail_when = [](const FakeHlslCompiler::Call& c) { return c.entry == "ps_fxaa"; };
    compiler.fail_message = "not yet implemented feature: Ternary operator";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(gpu_compile("ps_fxaa", "ps_5_0").empty());
    EXPECT_FALSE(gpu_compile("ps_copy", "ps_5_0").empty());
    // The whole output is compared, so the ps_copy compile after the failure must succeed without
    // logging anything.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[D3D11] shader ps_fxaa failed: not yet implemented feature: Ternary operator\n");
}

TEST_F(HlslBuiltinTest, ATestMayReplaceTheTextOfOneEntryPoint) {
    const std::string original = hlsl_text_of("ps_main");
    const std::string neighbour = hlsl_text_of("vs_main");
    gpu_builtin_text_override_for_tests("ps_main", "float4 ps_main() : SV_Target { return 1; }");
    EXPECT_FALSE(gpu_compile("ps_main", "ps_5_0").empty());
    EXPECT_EQ(compiler.calls().back().source, "float4 ps_main() : SV_Target { return 1; }");
    EXPECT_EQ(hlsl_text_of("vs_main"), neighbour) << "the other entry points keep their text";
    // The replacement is held outside the fixture; a null text brings the built-in one back, and
    // without it later tests would compile the stub.
    gpu_builtin_text_override_for_tests("ps_main", nullptr);
    EXPECT_EQ(hlsl_text_of("ps_main"), original);
}

}  // namespace
