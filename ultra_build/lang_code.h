// The language code of the settings ([Language] language) names a folder
// under lang/ (and the game program's lang_cache/), so both programs take it
// only when it cannot lead anywhere else.
#pragma once

#include <string_view>

namespace ultra_build {

// True for a non-empty code of ASCII letters, digits, '-' and '_' only.
bool lang_code_accepted(std::string_view code);

}  // namespace ultra_build
