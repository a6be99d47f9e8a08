// HLSL to SPIR-V with glslang's library (Linux tier): each call starts the
// build's hlsl_spirv program (tests/support/tools) once for all its texts,
// which compiles every one as `glslangValidator -D -V -S <stage> -e <entry>`
// does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vavodo_test {

struct HlslSource {
    std::string stage, entry, text;  // stage "vert" or "frag"
    // Registers t<n> and s<n> take bindings 10 + n and 20 + n (the
    // validator's --stb 10 --ssb 20).
    bool shifted = false;
};

struct HlslSpirv {
    bool accepted = false;       // parsed, linked and its registers mapped
    std::vector<uint32_t> code;  // when accepted
    std::string log;             // glslang's messages
};

// One result per source, in order, three compiled at a time.
std::vector<HlslSpirv> hlsl_to_spirv(const std::vector<HlslSource>& sources);

}  // namespace vavodo_test
