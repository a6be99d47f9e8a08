/*
 * Builds a command line from the running program's own path, starts it and waits, turning a failed
 * start or a timeout into a test failure.
 */
#include "support/own_cases.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/program_image.h"

namespace vavodo_test {

int run_own_cases(const std::string& filter, const std::string& more, const std::filesystem::path& folder) {
    char self[4096];
    if (!plat_program_path(self, sizeof self)) {
        ADD_FAILURE() << "this program's own path is not known";
        return -1;
    }
    // The path is quoted to survive spaces; `filter` and `more` go in verbatim, so `more` needs
    // its own leading space.
    const std::string line = "\"" + std::string(self) + "\" --gtest_filter=" + filter + more;
    plat_process* child = plat_process_spawn(line.c_str(), folder.string().c_str());
    if (!child) {
        ADD_FAILURE() << "could not start " << line;
        return -1;
    }
    int code = -1;
    const bool ended = plat_process_wait(child, 40000, &code);
    plat_process_close(child);
    if (!ended) {
        ADD_FAILURE() << line << " did not end within 40 s";
        return -1;
    }
    return code;
}

}  // namespace vavodo_test
