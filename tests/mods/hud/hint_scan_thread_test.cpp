// The hint text scan on its own thread: it ends when the guest layout shuts
// down (the runtime's threads stopped before the memory goes), whatever it
// was reading, and the next layout's rewrite starts a new one.
#include <memory>
#include <string>

#include "hint_texts_fixture.h"
#include "runtime/runtime_threads.h"
#include "support/guest_fixture.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kAt = 0x83F00000u;  // near the end of the walk
const std::string kSaved = "Game Saved.  Press the A button to continue.";

using HintScanThread = HintTextsTest;

// A layout of its own (guest RAM and the contiguous window), gone when it ends.
struct OwnLayout {
    GuestMemory memory;
    KnownContiguous contiguous;
};

TEST_F(HintScanThread, TheLayoutShutdownStopsTheScanAndTheNextLayoutScansAgain) {
    auto layout = std::make_unique<OwnLayout>();
    plant(kAt, kSaved);
    kb_txt_apply(1);
    EXPECT_TRUE(hint_scan_running());
    // The orderly shutdown: every runtime thread stopped, then the memory unmapped.
    EXPECT_EQ(runtime_threads_stop_all(), 0);
    EXPECT_FALSE(hint_scan_running());
    layout.reset();

    layout = std::make_unique<OwnLayout>();
    plant(kAt, kSaved);
    advance(1001);
    LogLines log;
    kb_txt_apply(1);
    finish_scan();
    kb_txt_apply(1);
    EXPECT_EQ(log.text(), "[PROMPTS] the hints naming the pad's buttons: 1 found in memory\n");
    EXPECT_EQ(text_at(kAt).substr(0, 37), "Game Saved.  Press Enter to continue.");
    EXPECT_EQ(runtime_threads_stop_all(), 0);
    layout.reset();
}

// Starts are spaced: a scan stopped at once leaves no result, and no new one
// begins before 1001 ms have passed since the last start.
TEST_F(HintScanThread, AStoppedScanLeavesNoResultAndTheSpacingHolds) {
    plant(kAt, kSaved);
    kb_txt_apply(1);
    EXPECT_EQ(runtime_threads_stop_all(), 0);
    advance(1000);
    kb_txt_apply(1);
    EXPECT_FALSE(hint_scan_running());
    EXPECT_EQ(s_kb_txt_n.load(), 0);
    EXPECT_EQ(text_at(kAt), kSaved);
    advance(1);
    kb_txt_apply(1);
    finish_scan();
    kb_txt_apply(1);
    EXPECT_EQ(s_kb_txt_n.load(), 1);
}

}  // namespace VAVODO_TEST_FILE
