/*
 * Checks a language code character by character against explicit ASCII ranges, so the locale plays
 * no part and dots or slashes fail.
 */
#include "ultra_build/lang_code.h"

namespace ultra_build {

bool lang_code_accepted(std::string_view code) {
    if (code.empty()) return false;
    for (const char c : code) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') return false;
    }
    return true;
}

}  // namespace ultra_build
