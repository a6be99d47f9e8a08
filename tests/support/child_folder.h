// A folder shared by a test and the death-test children it runs: the test's
// own process makes it and names it in an environment variable; a child
// (which runs the test body again) takes the folder from there.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/system.h"
#include "runtime/env.h"
#include "support/test_files.h"

namespace vavodo_test {

class ChildFolder {
public:
    ChildFolder(const char* variable, const char* prefix) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
            dir_ = std::make_unique<TempDir>(prefix);
            path_ = dir_->path();
            mk_setenv(variable, path_.string().c_str());
        } else if (char* inherited = plat_env_get(variable)) {
            path_ = inherited;
            free(inherited);
        } else {
            ADD_FAILURE() << variable << " is not set in the child";
        }
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::unique_ptr<TempDir> dir_;
    std::filesystem::path path_;
};

// A path or log text with backslashes turned into slashes, so one
// expectation serves both tiers.
inline std::string slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace vavodo_test
