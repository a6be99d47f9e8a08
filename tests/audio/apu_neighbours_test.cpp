// The audio processor's figures reach the graphics report, and the input
// layer's background mute reaches the audio output.
#include <gtest/gtest.h>

#include "audio/apu.h"
#include "gpu/nv2a_diag.h"
#include "input/input_host.h"

namespace VAVODO_TEST_FILE {

TEST(ApuNeighbours, ReportFiguresAndMuteAreConnected) {
    // The report source and the mute callback are process-wide, so both are copied before the
    // connect call replaces them and put back at the end. The checks in between are all EXPECT,
    // which does not leave the test early, so the restore is reached.
    const nv2a_audio_source report_before = g_nv2a_audio;
    const auto mute_before = g_input_host.set_audio_muted;
    apu_connect_neighbours();

    g_apu_periods = 1875;
    g_apu_short = 3;
    g_apu_feheld = 7;
    // Length and active count differ in the first two lists, so swapped arrays or a wrong index
    // would show.
    const uint32_t lists[3] = {12, 4, 0}, active[3] = {9, 1, 0};
    for (int k = 0; k < 3; k++) {
        g_apu_list_n[k] = lists[k];
        g_apu_list_active[k] = active[k];
    }
    EXPECT_EQ(g_nv2a_audio.periods(), 1875u);
    EXPECT_EQ(g_nv2a_audio.voices_short(), 3u);
    EXPECT_EQ(g_nv2a_audio.frames_held(), 7u);
    int count[3] = {}, on[3] = {};
    g_nv2a_audio.voice_lists(count, on);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(count[k], static_cast<int>(lists[k])) << k;
        EXPECT_EQ(on[k], static_cast<int>(active[k])) << k;
    }

    g_input_host.set_audio_muted(1);
    EXPECT_EQ(g_audio_muted.load(), 1);
    g_input_host.set_audio_muted(0);
    EXPECT_EQ(g_audio_muted.load(), 0);

    g_nv2a_audio = report_before;
    g_input_host.set_audio_muted = mute_before;
}

}  // namespace
