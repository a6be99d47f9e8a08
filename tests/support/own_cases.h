// This test program's own cases run again in a child process: the way a test
// sees what happens across processes or at a program's end.
#pragma once
#include <filesystem>
#include <string>

namespace vavodo_test {

// Runs this program's cases `filter` (with `more` switches after it) in a
// child whose working folder is `folder`, and waits for it: its exit code, or
// -1 with a failure that says why when it could not be started or did not end
// within 40 s. The child inherits this process's environment.
int run_own_cases(const std::string& filter, const std::string& more, const std::filesystem::path& folder);

}  // namespace vavodo_test
