// The language code of the settings file ([Language] language, or MK_LANG)
// names a folder under lang/ and the game program's lang_cache/, which the
// cache deletes files in: the launcher and the game program take a code only
// when it cannot lead anywhere else. Header-only, so that the launcher, which
// links none of the runtime, shares this one rule.
#pragma once

#include <string_view>

// True for a non-empty code of ASCII letters, digits, '-' and '_' only.
inline bool mk_lang_code_accepted(std::string_view code) {
    if (code.empty()) return false;
    for (const char c : code) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') return false;
    }
    return true;
}
