// The substitute combiner shader of the display tests compiles with the
// host's compiler (Windows tier), whether or not the product's does.
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combiner_substitute.h"
#include "gpu/hlsl_builtin.h"
#include "platform/d3d11_host.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

// Only the substitute text has to compile; the outcome for the product's own shader is printed and
// never decides the test.
TEST(CombinerSubstitute, CompilesWithTheHostsCompiler) {
    plat_hlsl_compiler* c = plat_hlsl_host_compiler();
    // Without a loaded compile entry point there is nothing to call, so the test is skipped before
    // the first compile.
    if (!c->load("d3dcompiler_47.dll").has_compile) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no HLSL compiler here";
    const std::string text = combiner_substitute::text();
    std::vector<uint8_t> code;
    std::string errors;
    const uint32_t hr = c->compile(text.data(), text.size(), "substitute", "ps_main", "ps_5_0", 0, &code, &errors);
    EXPECT_EQ(hr, 0u) << errors;
    EXPECT_FALSE(code.empty());
    // This second compile drops its return code on purpose: an empty code vector is what counts as
    // a refusal, and its error text then goes to the output.
    const std::string product = hlsl_text_of("ps_main");
    std::vector<uint8_t> product_code;
    std::string product_errors;
    c->compile(product.data(), product.size(), "nv2a", "ps_main", "ps_5_0", 0, &product_code, &product_errors);
    std::cout << "the product's ps_main " << (product_code.empty() ? "is refused here: " + product_errors : "compiles too")
              << "\n";
}

}  // namespace
