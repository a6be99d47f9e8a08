// A failing start-up (or a main that returns) boots to the dashboard; the
// way out then tells the user which step failed and ends with code 1, where
// it used to end with 0 and no word. Each row runs in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kernel/hal_services.h"
#include "platform/system.h"
#include "runtime/startup_failure.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

void box_to_stderr(const char* caption, const char* text) {
    fprintf(stderr, "[BOX] %s: %s\n", caption, text);
    fflush(stderr);
}

class StartupFailure : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        runtime_clear_startup_failure();
        ImagePlanter().u32(0x00010118, 0x00010400).u32(0x00010400 + 8, 0x4D470001);
    }
    void TearDown() override {
        runtime_clear_startup_failure();
        GuestCodeTest::TearDown();
    }
};

struct FailureRow {
    uint32_t site, reason, parameter1, parameter2;
    const char* text;  // as a death-test pattern
};

// The boot routine called from the failing site, its launch ending the
// process through the return to the firmware, as the kernel's launch does.
void boot_from(const FailureRow& row) {
    plat_set_message_box_hook(box_to_stderr);
    FakeFn launch(0x000F8B9B, 8);
    launch.body([](const FakeCall&) { xbox_HalReturnToFirmware(2); });
    GuestCall(0x000FE309).args({row.reason, row.parameter1, row.parameter2}).ra(row.site).pops(12)
        .result(Result::Eax).run();
}

TEST_F(StartupFailure, EachFailingStepIsToldAndEndsWithCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FailureRow rows[] = {
        {0x000FB786, 1, 1, 0, "the game thread could not be created"},
        {0x000FE514, 1, 1, 0, "the process heap could not be created or the DVD drive could not be linked"},
        {0x000FE514, 1, 2, 0, "the hard-disk volume or the title's data drives could not be set up"},
        {0x000FE584, 1, 2, 0, "the utility drive could not be mounted"},
        {0x000FE514, 1, 4, 5, "the game's rating \\(5\\) is above the parental-control limit"},
        {0x000FE514, 2, 0x54, 0x10, "there is not enough free space for the title's data"},
        {0x000FB718, 1, 1, 0, "the game's main function returned"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string failed = std::string("start-up failed: ") + row.text;
        EXPECT_EXIT(boot_from(row), testing::ExitedWithCode(1),
                    "\\[BOOT\\] " + failed + "\n.*\\[BOX\\] Vavodo: " + failed);
    }
}

TEST_F(StartupFailure, ALaunchByTheGameItselfEndsWithCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            plat_set_message_box_hook(box_to_stderr);
            xbox_HalReturnToFirmware(2);
        },
        testing::ExitedWithCode(0), "HalReturnToFirmware");
}

TEST_F(StartupFailure, TheBootRoutineLeavesTheNoteBeforeItLaunches) {
    FakeFn launch(0x000F8B9B, 8);
    char seen[160] = "";
    launch.body([&](const FakeCall&) { runtime_startup_failure_text(seen, sizeof seen); });
    char text[160];
    EXPECT_FALSE(runtime_startup_failure_text(text, sizeof text));
    EXPECT_STREQ(text, "");
    GuestCall(0x000FE309).args({1, 4, 12}).ra(0x000FE514).pops(12).result(Result::Eax).run();
    EXPECT_STREQ(seen, "the game's rating (12) is above the parental-control limit");
    GuestCall(0x000FE309).args({7, 8, 9}).ra(0x00123456).pops(12).result(Result::Eax).run();
    ASSERT_TRUE(runtime_startup_failure_text(text, sizeof text));
    EXPECT_STREQ(text, "boot to the dashboard (7, 8, 9) from 0x00123456");
}

}  // namespace
