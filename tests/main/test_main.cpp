// Entry point of every test program. A program holds the tests of one
// folder; `--file=NAME` runs only the tests defined in NAME.cpp. ctest runs
// each test file that way, so every file still has a process of its own (the
// guest address space, the environment caches and the started threads are
// per process). `--shard=I/N` runs every Nth test from the Ith on: a long
// program as N entries (an option, not gtest's environment variables, so
// that a program the tests start again runs whole). Under ctest with the
// run's processor slices, an entry that asks for one keeps to its slice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "gpu/sw3d.h"
#include "main/abort_report.h"
#include "platform/affinity.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/runtime_threads.h"
#include "support/processor_slice.h"

namespace {

std::string_view file_stem(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(0, dot);
}

// The filter that selects every test defined in the file `stem` (every
// file when empty), of those every `count`th from the `index`th; empty when
// the program holds none.
std::string filter_for(std::string_view stem, int index, int count) {
    std::string filter;
    int seen = 0;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            if (!stem.empty() && file_stem(info.file()) != stem) continue;
            if (seen++ % count != index) continue;
            if (!filter.empty()) filter += ':';
            filter += suite.name();
            filter += '.';
            filter += info.name();
        }
    }
    return filter;
}

// The slice ctest gave this entry ("id:slice_K_of_S,slots:1" of the
// resource type `processors`): the Kth of S equal runs of this process's
// processors, so that the game programs of entries running at once keep
// to processors of their own (each program keeps its first processor for
// its game thread and puts its service threads on the others: on two
// processors, two programs' services would all share the second). The
// variable is taken away, so that what this process starts keeps the
// slice rather than cutting it again.
void keep_to_processor_slice() {
    constexpr char kSlice[] = "CTEST_RESOURCE_GROUP_0_PROCESSORS";
    const char* given = mk_getenv(kSlice);
    int index = -1, count = 0;
    if (!given || std::sscanf(given, "id:slice_%d_of_%d", &index, &count) != 2) return;
    mk_setenv(kSlice, nullptr);
    uint64_t mine = 0, system = 0;
    if (!plat_process_affinity(&mine, &system)) return;
    if (const uint64_t slice = vavodo_test::processor_slice(mine, index, count)) plat_restrict_process(slice);
}

// With VAVODO_SKIP_LOG naming a folder, each skipped case is written to a
// file of this process's own there, a line "program<TAB>Suite.Case<TAB>reason",
// so that a run can list its skips and their reasons at the end (ctest shows
// no passing entry's output).
class SkipLog : public testing::EmptyTestEventListener {
public:
    SkipLog(std::string folder, std::string program) : folder_(std::move(folder)), program_(std::move(program)) {}
    ~SkipLog() override {
        if (file_) std::fclose(file_);
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        const testing::TestResult& result = *info.result();
        if (!result.Skipped()) return;
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i)
            if (result.GetTestPartResult(i).skipped()) reason += result.GetTestPartResult(i).message();
        for (char& c : reason)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        while (!reason.empty() && reason.back() == ' ') reason.pop_back();
        if (!file_) {
            std::random_device random;
            char name[32];
            std::snprintf(name, sizeof name, "/%08x%08x.tsv", random(), random());
            file_ = std::fopen((folder_ + name).c_str(), "w");
            if (!file_) return;
        }
        std::fprintf(file_, "%s\t%s.%s\t%s\n", program_.c_str(), info.test_suite_name(), info.name(),
                     reason.empty() ? "(no reason given)" : reason.c_str());
        std::fflush(file_);
    }

private:
    std::string folder_, program_;
    std::FILE* file_ = nullptr;
};

void log_skips(const char* argv0) {
    const char* folder = mk_getenv("VAVODO_SKIP_LOG");
    if (!folder || !*folder) return;
    testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(folder, std::string(file_stem(argv0))));
}

}  // namespace

int main(int argc, char** argv) {
    vavodo_test::report_aborts();
    keep_to_processor_slice();
    // This program's own: the programs it starts (death tests' children,
    // copies of itself) do not write it.
    std::string exit_record;
    if (const char* record = std::getenv("VAVODO_TEST_EXIT_FILE")) exit_record = record;
    mk_setenv("VAVODO_TEST_EXIT_FILE", nullptr);
    testing::InitGoogleTest(&argc, argv);
    log_skips(argv[0]);
    std::string file;
    int shard = 0, shards = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--file=", 7) == 0) file = argv[i] + 7;
        if (std::strncmp(argv[i], "--shard=", 8) == 0) {
            if (std::sscanf(argv[i] + 8, "%d/%d", &shard, &shards) != 2 || shards < 1 || shard < 0 ||
                shard >= shards) {
                std::fprintf(stderr, "--shard takes I/N with 0 <= I < N, not %s\n", argv[i] + 8);
                return 1;
            }
        }
    }
    // A death test's child gets its own --gtest_filter: keep that one.
    if ((!file.empty() || shards > 1) && GTEST_FLAG_GET(filter) == "*") {
        std::string filter = filter_for(file, shard, shards);
        if (filter.empty() && !file.empty()) {
            std::fprintf(stderr, "no tests are defined in %s.cpp\n", file.c_str());
            return 1;
        }
        // A share with no tests (more shards than tests) runs none.
        GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
    }
    const int code = RUN_ALL_TESTS();
    // The Direct3D device the graphics back end opened is closed before the
    // program leaves, its threads first. Under Wine the device's command
    // thread keeps its OpenGL context current; when the process ended with
    // it so, that thread's teardown and the GL library's own, in the exit,
    // freed the same dispatch table: the program had passed, then crashed
    // ("double free or corruption", a GLdispatch assertion), one run in
    // some hundreds.
    if (runtime_threads_stop_all() == 0) gpu_device_end_for_tests();
    // The Windows tier's runner (scripts/wine-run.sh) reads the code from a
    // file. With it written the program leaves at once, without the exit's
    // handlers: under Wine the rest of the exit is the Linux libraries' own,
    // and the software GL driver's waits for its shader-cache worker. That
    // worker runs at the lowest priority; on busy processors it got none for
    // over half a second, and Wine's server, which counts the process gone
    // from the start of that part, killed it.
    if (!exit_record.empty()) {
        if (FILE* f = std::fopen(exit_record.c_str(), "w")) {
            std::fprintf(f, "%d\n", code);
            std::fclose(f);
        }
        plat_exit_now(code);
    }
    return code;
}
