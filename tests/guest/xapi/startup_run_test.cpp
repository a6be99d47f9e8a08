// The guest start-up from the entry point over the real kernel and library,
// in a child process: process initialisation, the initialiser tables with
// translated and unknown entries, main reached, then the boot to the
// dashboard ending the title with the start-up failure message.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/system.h"
#include "xapi_disk_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class StartupRun : public XapiDiskTest {};

void box_to_stderr(const char* caption, const char* text) {
    fprintf(stderr, "[BOX] %s: %s\n", caption, text);
    fflush(stderr);
}

// A counted string (length, maximum, characters) with its text after it.
void counted(uint32_t at, uint32_t chars, const char* text) {
    const uint16_t n = static_cast<uint16_t>(strlen(text));
    wr16(at, n);
    wr16(at + 2, n + 1);
    wr32(at + 4, chars);
    vavodo_copy_in(chars, text, n + 1u);
}

void run_start_up() {
    plat_set_message_box_hook(box_to_stderr);
    // No hard-disk set-up: the process heap, the DVD link, the tables.
    wr32(0x00010124, rd32(0x00010124) | 8);
    counted(0x001D80E8, 0x02300000, "\\??\\D:");
    counted(0x001D80F0, 0x02300040, "\\Device\\CdRom0");
    // Third table: two translated initialisers of the first group, two unknown.
    vavodo_fill(0x0018B6E0, 0, 0x0018D1B8 - 0x0018B6E0);
    wr32(0x0018B6F0, 0x00108840);
    wr32(0x0018B6F4, 0x00108940);
    wr32(0x0018B6F8, 0x00108850);
    wr32(0x0018B6FC, 0x00108950);
    wrf(0x001701A0, 1.5f);
    wrf(0x0018AC38, 1.25f);
    FakeFn main_fn(0x000DFE40, 0);
    main_fn.args(3).body([](const FakeCall& call) {
        fprintf(stderr, "[main] %u %u %u from 0x%08X; 0x001D9968=%g 0x001D9964=%g heap=%d\n", call.arg(0),
                call.arg(1), call.arg(2), call.ra, rdf(0x001D9968), rdf(0x001D9964), rd32(0x008D91D0) != 0);
        fflush(stderr);
    });
    GuestCall(0x000FB71D).pops(0).result(Result::Eax).run();
}

TEST_F(StartupRun, EntryPointRunsToMainAndEndsWithTheMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One child per line: the death-test pattern cannot span lines on every host.
    const char* const lines[] = {
        "\\[BOOT\\] 4 static initialisers: 2 translated, 0 derived from the image, 2 have no translation; their "
        "constants keep the image's values: 0x00108940 \\(matches no form at \\+0x0\\) 0x00108950 \\(matches no "
        "form at \\+0x0\\)\n",
        "\\[main\\] 0 0 0 from 0x000FB70A; 0x001D9968=3 0x001D9964=0.833333 heap=1\n",
        // The refusal's line and then its message box's, as one pattern; up
        // to three lines of the game's other threads may come between (`.`
        // stops at a line's end in the simple patterns of Windows).
        ("\\[BOOT\\] start-up failed: the game's main function returned\n.*\\s*.*\\s*.*\\s*"
         "\\[BOX\\] Vavodo: start-up failed: the game's main function returned"),
    };
    for (const char* line : lines) EXPECT_EXIT(run_start_up(), testing::ExitedWithCode(1), line);
}

}  // namespace
