// Standard error handed back to the file the program started with: an abort
// while GoogleTest held standard error (a death test's parent whose own
// check failed, seen as a program ending mid-test without a word) is heard.
// Each case runs in a child started anew, whose kept standard error is the
// file this program holds for its verdict.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/system.h"

namespace VAVODO_TEST_FILE {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

void abort_holding(const char* text) {
    testing::internal::CaptureStderr();
    std::fputs(text, stderr);
    std::abort();
}

TEST(StderrHandBack, AnAbortWhileGoogleTestHoldsStandardErrorIsHeard) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Matched as text: the two hosts' regular expressions share no digit class.
    EXPECT_DEATH(abort_holding("the check that failed\n"),
                 AllOf(HasSubstr("[ ABORTED  ] StderrHandBack.AnAbortWhileGoogleTestHoldsStandardErrorIsHeard (last "
                                 "system error "),
                       HasSubstr("), while standard error went to a file; that file ends:\nthe check that failed\n")));
}

TEST(StderrHandBack, AnAbortWithStandardErrorWhereItStartedAddsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::fputs("said where it started\n", stderr);
            std::abort();
        },
        AllOf(HasSubstr("said where it started\n"), Not(HasSubstr("ABORTED"))));
    EXPECT_FALSE(plat_stderr_hand_back("never written", 64));
}

// The number the last failed call left: a file not in its folder is 2 on
// both hosts (ENOENT, ERROR_FILE_NOT_FOUND), with a success in between.
TEST(StderrHandBack, TheLastSystemErrorIsTheLastFailedCallsOwn) {
    EXPECT_EQ(plat_fopen_read("no-such-file-q8.txt"), nullptr);
    EXPECT_EQ(plat_thread_last_error(), 2u);
}

// The last `limit` bytes, and a line end after them: all ten at a limit of
// ten, the first cut at nine; a held text that ends its line gets no second.
TEST(StderrHandBack, HandsBackTheLastBytesUpToTheLimit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        size_t limit;
        const char* tail;
        const char* held;
    } cases[] = {{10, "<held>0123456789\n<end>", "0123456789"},
                 {9, "<held>123456789\n<end>", "0123456789"},
                 {11, "<held>012345678\n<end>", "012345678\n"}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                testing::internal::CaptureStderr();
                std::fputs(c.held, stderr);
                const bool handed = plat_stderr_hand_back("<held>", c.limit);
                testing::internal::GetCapturedStderr();
                std::fputs("<end>", stderr);
                std::exit(handed ? 0 : 1);
            },
            testing::ExitedWithCode(0), HasSubstr(c.tail))
            << c.limit;
    }
}

}  // namespace
