// The back end's own HLSL. The text is kept as named pieces: the
// declarations every pixel shader of the combiners shares, and groups of
// entry points that are compiled from separate texts, so that a construct
// one weaker compiler refuses in one group cannot stop the others.
#pragma once
#include <string>
#include <string_view>

// Vertex output structure, the combiner constants PSC, textures, samplers
// and helper functions (everything a specialised combiner shader starts with).
std::string_view hlsl_decls();
