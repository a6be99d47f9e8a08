// The back end's own HLSL. The text is kept as named pieces: the
// declarations every pixel shader of the combiners shares, and groups of
// entry points that are compiled from separate texts, so that a construct
// one weaker compiler refuses in one group cannot stop the others.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Vertex output structure, the combiner constants PSC, textures, samplers
// and helper functions (everything a specialised combiner shader starts with).
std::string_view hlsl_decls();

struct hlsl_entry {
    const char* name;
    const char* target;  // "vs_5_0" or "ps_5_0"
    const char* group;
    bool mandatory;  // device bring-up fails without it
};
// Every built-in entry point, in the order of the source.
const std::vector<hlsl_entry>& hlsl_entries();
// The text an entry point is compiled from: the declarations and its group
// (or the text a test put in its place). Empty for an unknown name.
std::string hlsl_text_of(const char* entry);

// Compiles one built-in entry point (source name "nv2a", optimisation level
// 3). On failure logs "[D3D11] shader <entry> failed: <message>" and answers
// nothing. With `make`, the device objects are made from the code as
// compile_and_make does (a refused cached blob is compiled again).
std::vector<uint8_t> gpu_compile(const char* entry, const char* target,
                                 const std::function<uint32_t(const std::vector<uint8_t>&)>& make = {});

// Tests, before device bring-up: compile `text` in place of the built-in text
// of `entry` (null restores it).
void gpu_builtin_text_override_for_tests(const char* entry, const char* text);
