// The indirect call trace: its start by a file path, what it writes to
// "calltrace.txt" and the indirect-call path handing it every target.
#include <filesystem>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/call_trace.h"
#include "runtime/dispatch.h"
#include "support/expected_report.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class CallTrace : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        call_trace_reset();
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override {
        call_trace_reset();
        std::filesystem::current_path(home_);
        HeroHookTest::TearDown();
    }
    // Tracing from a level file's open at the test clock's time.
    void start() {
        set_switch("MK_CALLTRACE", "level3");
        mk_calltrace_start("d:\\levels\\level3.pkg");
    }
    std::vector<std::string> lines() const { return lines_of(read_all(dir_.path() / "calltrace.txt")); }
    bool written() const { return std::filesystem::exists(dir_.path() / "calltrace.txt"); }

private:
    TempDir dir_{"calltrace"};
    std::filesystem::path home_;
};

TEST_F(CallTrace, AnAddressCalledAThousandTimesIsWrittenOnce) {
    now() = 50001;  // odd: the start is this tick
    start();
    for (int k = 0; k < 1000; k++) mk_calltrace(0x00012340);
    now() += 250;
    mk_calltrace(0x000ABCDE);
    mk_calltrace(0x00012340);
    EXPECT_EQ(lines(), (std::vector<std::string>{"0 012340", "250 0ABCDE"}));
}

// The start's tick gets bit 0 set: a call in the same millisecond as an even
// start is written at 0, not one millisecond before the start.
TEST_F(CallTrace, ACallInTheStartsMillisecondIsAtZero) {
    now() = 50000;
    start();
    mk_calltrace(0x00012340);
    now() += 2;
    mk_calltrace(0x00012344);
    EXPECT_EQ(lines(), (std::vector<std::string>{"0 012340", "1 012344"}));
}

TEST_F(CallTrace, NothingIsWrittenBeforeTheStart) {
    mk_calltrace(0x00012340);
    set_switch("MK_CALLTRACE", "level3");
    mk_calltrace_start("d:\\levels\\level2.pkg");  // another file
    mk_calltrace(0x00012340);
    EXPECT_FALSE(written());
    mk_calltrace_start("d:\\levels\\level3.pkg");
    mk_calltrace(0x00012340);  // not marked by the calls before
    EXPECT_EQ(lines(), (std::vector<std::string>{"0 012340"}));
}

TEST_F(CallTrace, WithoutTheSwitchNoPathStartsIt) {
    mk_calltrace_start("d:\\levels\\level3.pkg");
    mk_calltrace_start(nullptr);
    mk_calltrace(0x00012340);
    EXPECT_FALSE(written());
}

// A later open of the same file keeps the first start's time.
TEST_F(CallTrace, TheTraceStartsOnce) {
    now() = 50001;
    start();
    now() += 100;
    mk_calltrace_start("d:\\levels\\level3.pkg");
    mk_calltrace(0x00012340);
    EXPECT_EQ(lines(), (std::vector<std::string>{"100 012340"}));
}

TEST_F(CallTrace, AddressesAbove1FFFFFAreIgnored) {
    now() = 50001;
    start();
    for (uint32_t a : {0x00200000u, 0xFFFFFFFFu, 0x80001000u}) mk_calltrace(a);
    mk_calltrace(0x001FFFFF);
    mk_calltrace(0x00000000);
    EXPECT_EQ(lines(), (std::vector<std::string>{"0 1FFFFF", "0 000000"}));
}

// The runtime's indirect-call path hands the target over before it looks it
// up, whether or not it resolves; until the start it hands nothing.
TEST_F(CallTrace, TheIndirectCallPathTracesItsTargets) {
    ExpectedReport unresolved("[ICALL] Failed to resolve VA 0x001FFF00");
    LogLines quiet;
    vavodo_icall(0x001FFF00, 0x00012345);
    EXPECT_FALSE(written());
    now() = 50001;
    start();
    vavodo_icall(0x001FFF00, 0x00012345);
    EXPECT_EQ(vavodo_lookup_manual(0x001FFF10), nullptr);
    EXPECT_EQ(lines(), (std::vector<std::string>{"0 1FFF00", "0 1FFF10"}));
}

}  // namespace
