// The game program's neighbours, connected by the one function its main and
// the game run share: without them the runtime's acknowledge thread has no
// body (the graphics interrupt status is never cleared), the kernel opens
// no window and plays no movie, and nothing reads the audio processor.
#include <gtest/gtest.h>

#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_mirrors.h"
#include "kernel/upper_hooks.h"
#include "movie/video_player.h"
#include "runtime/address_space.h"
#include "runtime/program/neighbours.h"
#include "window/frame_copy.h"
#include "window/game_window.h"

namespace VAVODO_TEST_FILE {

TEST(ProgramNeighbours, ConnectsTheFrontEndTheWindowTheMoviePlayerAndTheAudioReaders) {
    nv2a_front_uninstall_for_tests();
    ASSERT_EQ(g_nv2a_ack_body, nullptr);
    const nv2a_audio_source audio_before = g_nv2a_audio;
    const kernel_window_hooks window_before = g_kernel_window;
    const kernel_movie_hooks movie_before = g_kernel_movie;
    vavodo_connect_program_neighbours();
    EXPECT_EQ(g_nv2a_ack_body, &nv2a_ack_thread);
    EXPECT_EQ(g_kernel_window.set, &fb_set_framebuffer);
    EXPECT_EQ(g_kernel_window.start, &fb_window_start);
    EXPECT_EQ(g_kernel_movie.playing, &xbox_VideoIsPlaying);
    EXPECT_EQ(g_kernel_movie.play, &xbox_VideoPlayFile);
    EXPECT_NE(g_nv2a_audio.periods, nullptr);
    EXPECT_NE(g_nv2a_audio.periods, audio_before.periods);
    // Left as found, so that the test runs again in the same process.
    nv2a_front_uninstall_for_tests();
    g_nv2a_audio = audio_before;
    g_kernel_window = window_before;
    g_kernel_movie = movie_before;
}

}  // namespace
