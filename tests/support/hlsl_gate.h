// The glslang gate: HLSL texts through glslang's HLSL front end, which checks
// syntax and types (not what the Windows compiler accepts). Linux tier only.
#pragma once
#include <string>
#include <vector>

namespace vavodo_test {

struct GateShader {
    std::string name, stage, entry, text;  // stage "vert" or "frag"
};

// Runs the validator on every shader (three at a time); the names of those
// it refused, each with the validator's message and the text.
std::vector<std::string> hlsl_gate_refused(const std::vector<GateShader>& shaders);
// Whether glslangValidator can be run.
bool hlsl_gate_validator_present();

}  // namespace vavodo_test
