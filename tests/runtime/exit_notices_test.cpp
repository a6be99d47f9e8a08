// The list of functions run at the program's orderly ends: in the order
// added, each function once, the whole list once per process.
#include <gtest/gtest.h>

#include <string>

#include "runtime/exit_notices.h"

namespace VAVODO_TEST_FILE {

// Every instantiation of notice appends to this one string, so its letters record which notices
// ran and in what order.
std::string& calls() {
    static std::string c;
    return c;
}
// Each letter instantiates a separate function with its own address, so the list can tell one
// notice from another.
template <char Name>
void notice() {
    calls() += Name;
}

class ExitNotices : public ::testing::Test {
protected:
    // The list and its already-run state outlast a test, so both are reset here; otherwise one
    // test's run would leave the next with nothing to run.
    void SetUp() override {
        mk_exit_notices_reset_for_tests();
        calls().clear();
    }
    void TearDown() override { mk_exit_notices_reset_for_tests(); }
};

TEST_F(ExitNotices, RunInTheOrderAddedAndOnlyOnce) {
    mk_exit_notice_add(notice<'a'>);
    mk_exit_notice_add(notice<'b'>);
    mk_exit_notice_add(notice<'a'>);  // already listed
    mk_exit_notice_add(nullptr);
    mk_exit_notices_run();
    EXPECT_EQ(calls(), "ab");
    mk_exit_notices_run();
    EXPECT_EQ(calls(), "ab") << "a second end runs nothing more";
}

TEST_F(ExitNotices, AnEmptyListRunsNothing) {
    mk_exit_notices_run();
    EXPECT_EQ(calls(), "");
}

TEST_F(ExitNotices, SixteenAreKeptAndASeventeenthIsRefused) {
    // All seventeen are distinct, because a repeated function would not take up a place.
    void (*const fns[17])() = {notice<'a'>, notice<'b'>, notice<'c'>, notice<'d'>, notice<'e'>, notice<'f'>,
                               notice<'g'>, notice<'h'>, notice<'i'>, notice<'j'>, notice<'k'>, notice<'l'>,
                               notice<'m'>, notice<'n'>, notice<'o'>, notice<'p'>, notice<'q'>};
    testing::internal::CaptureStderr();
    for (auto fn : fns) mk_exit_notice_add(fn);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[EXIT] too many exit notices"), std::string::npos) << log;
    mk_exit_notices_run();
    // Letters a to p are the first sixteen; the refused q is absent and the refusal disturbs none
    // before it.
    EXPECT_EQ(calls(), "abcdefghijklmnop");
}

}  // namespace
