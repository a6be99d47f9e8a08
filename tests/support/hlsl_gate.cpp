/*
 * Sends all shaders to hlsl_to_spirv in one batch and pairs the results by index.
 */
#include "support/hlsl_gate.h"

#include "support/hlsl_spirv.h"

namespace vavodo_test {

std::vector<std::string> hlsl_gate_refused(const std::vector<HlslGateShader>& shaders) {
    std::vector<std::string> out;
#ifndef _WIN32
    std::vector<HlslSource> sources;
    for (const HlslGateShader& s : shaders) sources.push_back({s.stage, s.entry, s.text});
    const std::vector<HlslSpirv> results = hlsl_to_spirv(sources);
    for (size_t i = 0; i < shaders.size(); i++)
        if (!results[i].accepted) out.push_back(shaders[i].name + ": " + results[i].log + "\n" + shaders[i].text);
#else
    // Without the front end every shader counts as refused, so a gate test on Windows cannot pass
    // without having checked anything.
    for (const HlslGateShader& s : shaders) out.push_back(s.name + ": the glslang gate runs on the Linux tier");
#endif
    return out;
}

}  // namespace vavodo_test
