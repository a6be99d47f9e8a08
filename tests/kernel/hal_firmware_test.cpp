// The way out: a return to the firmware reports and ends the process, as
// does a shutdown; the report waits for a host movie to finish.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "kernel/bridge.h"
#include "kernel/hal_services.h"
#include "kernel/upper_hooks.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/guest_heap.h"
#include "runtime/startup_failure.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

// The guest stack pointer at the start of each test, and the address where put_args() stores its
// words.
const uint32_t kEsp = 0x01190000;
// Guest word that holds the address of the launch data page, or 0 when there is none.
const uint32_t kLaunchWord = 0x960030;

// Stores the arguments from g_esp upwards with no return address below them, so a bridge called
// directly finds its first argument at [esp]. put_args({2}) thus asks for routine 2.
void put_args(std::initializer_list<uint32_t> args) {
    uint32_t k = 0;
    for (uint32_t a : args) wr32(kEsp + 4 * k++, a);
}

class Firmware : public testing::Test {
protected:
    void SetUp() override {
        g_upper_hook_calls = {};
        // A page address left by an earlier test would change the report.
        wr32(kLaunchWord, 0);
    }
    // Calls only the reporting half of the exit, which returns, so its text can be checked without
    // ending the test process.
    std::string report(uint32_t routine) {
        testing::internal::CaptureStderr();
        xbox_firmware_exit_report(routine);
        return testing::internal::GetCapturedStderr();
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

bool has(const std::string& out, const std::string& text) {
    return out.find(text) != std::string::npos;
}

TEST_F(Firmware, ReportWithoutLaunchData) {
    put_args({2, 0x11111111, 0x22222222});
    // Names a guest address for the report to print: here the second argument word, which holds
    // 0x11111111.
    mk_setenv("VAVODO_PEEK", "0x01190004");
    mk_env_reset_for_tests();
    std::string out = report(2);
    // Cleared before the checks so that later reports have no peek line.
    mk_setenv("VAVODO_PEEK", nullptr);
    mk_env_reset_for_tests();
    EXPECT_TRUE(has(out, "  [KERNEL] no launch data page set\n")) << out;
    EXPECT_TRUE(has(out, "  [KERNEL] exit requested, guest esp=0x01190000:\n")) << out;
    // One line per stack word, rising from g_esp, which shows the three words of put_args().
    EXPECT_TRUE(has(out, "    GS 01190000 00000002\n    GS 01190004 11111111\n    GS 01190008 22222222\n")) << out;
    EXPECT_TRUE(has(out, "  [KERNEL] HalReturnToFirmware: routine=2 - title is exiting\n")) << out;
    EXPECT_FALSE(has(out, "waited")) << out;
    // The probe's line comes before the closing line.
    EXPECT_TRUE(has(out, "  exit peek: [01190004]=11111111\n  [KERNEL] HalReturnToFirmware: routine=2")) << out;
}

TEST_F(Firmware, ReportShowsTheLaunchDataPage) {
    // Layout used by the report: type at +0, title id at +4, path text from +8, and the launch
    // data words from +0x400.
    const uint32_t page = 0x02000000;
    wr32(kLaunchWord, page);
    wr32(page, 3);
    wr32(page + 4, 0x4D470005);
    const char* path = "D:\\default.xbe";
    // The extra byte copies the terminating zero, which ends the path in the report.
    vavodo_copy_in(page + 8, path, static_cast<uint32_t>(strlen(path) + 1));
    for (uint32_t i = 0; i < 8; i++) wr32(page + 0x400 + 4 * i, 0xA0 + i);
    std::string out = report(0);
    EXPECT_TRUE(has(out, "  [KERNEL] launch data page 0x02000000: type=3 titleid=0x4D470005 path='D:\\default.xbe'\n"))
        << out;
    EXPECT_TRUE(has(out, "  [KERNEL]   launch data: 000000A0 000000A1 000000A2 000000A3 000000A4 000000A5 000000A6 "
                         "000000A7\n"))
        << out;
    // A long text is cut at 63 characters.
    vavodo_fill(page + 8, 'x', 200);
    // The fill also overwrote the old terminating zero, so only the length limit ends the text at
    // 63 characters.
    out = report(0);
    EXPECT_TRUE(has(out, "path='" + std::string(63, 'x') + "'\n")) << out;
}

TEST_F(Firmware, StackDumpStopsAtTheEndOfLowMemory) {
    // Two words below 0x04000000, so the dump shows exactly 0x03FFFFF8 and 0x03FFFFFC.
    g_esp = 0x03FFFFF8;
    std::string out = report(1);
    EXPECT_TRUE(has(out, "    GS 03FFFFF8 ")) << out;
    EXPECT_TRUE(has(out, "    GS 03FFFFFC ")) << out;
    EXPECT_FALSE(has(out, "    GS 04000000 ")) << out;
    g_esp = 0;
    out = report(1);
    // With a zero g_esp there are no stack lines at all: the closing line follows the heading
    // directly.
    EXPECT_TRUE(has(out, "guest esp=0x00000000:\n  [KERNEL] HalReturnToFirmware")) << out;
    g_esp = kEsp;
}

TEST_F(Firmware, ReportWaitsForAPlayingMovie) {
    g_upper_hook_calls.video_playing_polls = 2;
    std::string out = report(2);
    EXPECT_EQ(g_upper_hook_calls.video_playing_polls, 0);
    EXPECT_TRUE(has(out, "  [KERNEL] waited ")) << out;
    EXPECT_TRUE(has(out, "ms for the video to finish\n")) << out;
}

TEST_F(Firmware, ReturnToFirmwareEndsTheProcess) {
    // In this style the child process runs the test again from the start, so the fixture and
    // put_args() are set up there too. Other threads of the parent are not carried over by a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put_args({2});
    // The exit must come with code 0 and with this text on the error output; the pattern is a
    // regular expression, hence the escaped brackets.
    EXPECT_EXIT(bridge_HalReturnToFirmware(), testing::ExitedWithCode(0),
                "HalReturnToFirmware: routine=2 \\(exiting\\)");
}

// A game file missing before the first picture is why the game gave up.
TEST_F(Firmware, ReturnToFirmwareAfterAMissingGameFileIsARefusedStart) {
    // The same bridge and routine as in the test above, but the noted missing file turns the exit
    // code from 0 into 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put_args({2});
    EXPECT_EXIT(
        {
            // The refusal's message box would wait for a click: its text
            // goes to the child's error output instead.
            plat_set_message_box_hook(+[](const char* caption, const char* text) {
                std::fprintf(stderr, "[BOX] %s: %s\n", caption, text);
            });
            std::snprintf(g_game_dir, sizeof g_game_dir, "/games/marrowgate");
            runtime_note_missing_game_file("/games/marrowgate/frontend.pak");
            bridge_HalReturnToFirmware();
        },
        testing::ExitedWithCode(1), "Cannot start: the game file frontend.pak is missing from /games/marrowgate\\.");
}

TEST_F(Firmware, ShutdownEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No arguments are stored first, as the shutdown takes none.
    EXPECT_EXIT(bridge_HalInitiateShutdown(), testing::ExitedWithCode(0), "HalInitiateShutdown \\(exiting\\)");
}

}  // namespace
