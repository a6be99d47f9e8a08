// How a test program leaves. With VAVODO_TEST_EXIT_FILE naming a file (the
// Windows tier's runner reads the program's code from it) the program writes
// its code there and leaves at once with it: none of the exit's handlers run,
// so a library's slow one cannot hold the process past the half second Wine's
// server allows. Without the file it leaves as any program does, its exit
// handlers run (the Linux tier's leak check is one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "support/own_cases.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

constexpr char kRecordVariable[] = "VAVODO_TEST_EXIT_FILE";
// The child's side: where its exit handler leaves a mark, and whether it fails.
constexpr char kMarkVariable[] = "VAVODO_TEST_EXIT_CHILD_MARK";
constexpr char kFailVariable[] = "VAVODO_TEST_EXIT_CHILD_FAILS";

std::string g_mark;
void leave_a_mark() { std::ofstream(g_mark) << "the exit handler ran\n"; }

// Run as a child (kMarkVariable set): an exit handler, as the graphics
// driver has one, and a failure when asked for.
TEST(TestProgramExitChild, HasAnExitHandler) {
    char* mark = plat_env_get(kMarkVariable);
    if (!mark) return;
    g_mark = mark;
    std::free(mark);
    std::atexit(leave_a_mark);
    if (char* fail = plat_env_get(kFailVariable)) {
        std::free(fail);
        ADD_FAILURE() << "the child fails, as asked";
    }
}

struct Leaving {
    const char* what;
    bool recorded, fails;
    int code;
    bool handler_runs;
};

TEST(TestProgramExit, WithARecordTheCodeIsWrittenAndTheProgramLeavesAtOnce) {
    const Leaving cases[] = {
        {"a pass with the record", true, false, 0, false},
        {"a failure with the record", true, true, 1, false},
        {"a pass without it", false, false, 0, true},
        {"a failure without it", false, true, 1, true},
    };
    for (const Leaving& c : cases) {
        SCOPED_TRACE(c.what);
        vavodo_test::TempDir dir("test_program_exit");
        const std::filesystem::path mark = dir.path() / "mark.txt", record = dir.path() / "code.txt";
        plat_env_set(kMarkVariable, mark.string().c_str());
        plat_env_set(kFailVariable, c.fails ? "1" : nullptr);
        plat_env_set(kRecordVariable, c.recorded ? record.string().c_str() : nullptr);
        const int code = vavodo_test::run_own_cases("TestProgramExitChild.*", "", dir.path());
        plat_env_set(kMarkVariable, nullptr);
        plat_env_set(kFailVariable, nullptr);
        plat_env_set(kRecordVariable, nullptr);
        ASSERT_NE(code, -1) << "the child ran";
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(std::filesystem::exists(mark), c.handler_runs);
        int recorded = -1;
        std::ifstream(record) >> recorded;
        EXPECT_EQ(recorded, c.recorded ? c.code : -1) << "the code in the record";
    }
}

}  // namespace VAVODO_TEST_FILE
