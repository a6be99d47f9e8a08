// The prompt pictures' file target: its seeds are replacement pictures of
// the pad prompts, from the builder the prompt tests use.
#pragma once
#include <string>
#include <vector>

#include "mods/hud/prompt_files.h"

namespace vavodo_fuzz {

inline std::vector<std::string> hud_files_seeds() {
    using namespace vavodo_test;
    return {prompt_bmp(32, 32, prompt_ramp(32, 32), true), prompt_bmp(32, 32, prompt_ramp(32, 32), false),
            prompt_bmp(3, 2, prompt_ramp(3, 2), true, 32, 70), prompt_bmp(5, 1, prompt_ramp(5, 1), true, 24)};
}

}  // namespace vavodo_fuzz
