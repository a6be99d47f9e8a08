// Entry point of every test program. A program holds the tests of one
// folder; `--file=NAME` runs only the tests defined in NAME.cpp. ctest runs
// each test file that way, so every file still has a process of its own (the
// guest address space, the environment caches and the started threads are
// per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string_view file_stem(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(0, dot);
}

// The filter that selects every test defined in the file `stem`; empty when
// the program holds none.
std::string filter_for_file(std::string_view stem) {
    std::string filter;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            if (file_stem(info.file()) != stem) continue;
            if (!filter.empty()) filter += ':';
            filter += suite.name();
            filter += '.';
            filter += info.name();
        }
    }
    return filter;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--file=", 7) == 0) file = argv[i] + 7;
    }
    // A death test's child gets its own --gtest_filter: keep that one.
    if (!file.empty() && GTEST_FLAG_GET(filter) == "*") {
        std::string filter = filter_for_file(file);
        if (filter.empty()) {
            std::fprintf(stderr, "no tests are defined in %s.cpp\n", file.c_str());
            return 1;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
