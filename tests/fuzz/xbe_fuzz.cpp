// Fuzz target of the start-up's checks of default.xbe, the first reader of
// the user's files: the input is the image. The structural check runs on
// it and, when that takes it, the release check with and without a digest;
// each answers one clause or nothing and reads only inside the input (the
// address sanitizer finds a read past it). The image the structural check
// takes must carry its section table inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/supported_release.h"
#include "runtime/xbe_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string wrong = xbe_check(data, size);
    if (!wrong.empty()) return 0;
    g_supported_release_digest.clear();
    const std::string other = supported_release_check(data, size);
    if (other.find('\n') != std::string::npos) abort();  // one clause, one line
    g_supported_release_digest.assign(64, '0');
    if (other.empty() && supported_release_check(data, size).rfind("its SHA-256 ", 0) != 0) abort();
    return 0;
}
