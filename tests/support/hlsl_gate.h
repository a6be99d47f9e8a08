// glslang's HLSL front end as a gate for generated HLSL texts (Linux tier):
// it catches syntax and type errors without a Windows compiler (not what
// the Windows compiler accepts).
#pragma once
#include <string>
#include <vector>

namespace vavodo_test {

struct HlslGateShader {
    std::string name, stage, entry, text;  // stage "vert" or "frag"
};

// Puts every shader through the front end (three at a time); the names of
// those it refused, each with glslang's message and the text.
std::vector<std::string> hlsl_gate_refused(const std::vector<HlslGateShader>& shaders);

}  // namespace vavodo_test
