// The kernel's movie hand-off through to the player: the kernel's file
// fixture with the player installed, its window and thread start faked or
// real as a case needs, the movie device on the recording fake and the
// decoder on a scripted source.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "kernel/file_fixture.h"
#include "kernel/hal_services.h"
#include "kernel/upper_hooks.h"
#include "movie/video_decoder.h"
#include "movie/video_player.h"
#include "movie_fixture.h"
#include "support/video_source_fake.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// Runs the kernel's file open through the installed player to fake devices. SetUp swaps in
// process-wide hooks and TearDown puts them back, so no case leaks its fakes into the next.
class MovieHandOff : public FileFixture {
public:
    // The host callbacks below are lambdas without captures, so they reach the running fixture
    // through this pointer. SetUp must set it before a movie can open a device.
    static MovieHandOff*& current() {
        static MovieHandOff* m;
        return m;
    }

protected:
    void SetUp() override {
        FileFixture::SetUp();
        current() = this;
        // Saved before movie_install so that TearDown can restore the hooks as they were.
        saved_hooks = g_kernel_movie;
        movie_install();
        d3d8_device_host h{};
        // Only a non-null token; the open callback ignores it and nothing here dereferences it.
        h.library = [] { return reinterpret_cast<plat_library*>(1); };
        h.open = [](plat_library*, const plat_d3d_movie_swap_desc& d, plat_d3d_device** device,
                    plat_dxgi_swap_chain** chain, plat_d3d_movie_ops** ops) {
            return current()->movie.open_device(d, device, chain, ops);
        };
        h.close = [](plat_d3d_device* device, plat_d3d_movie_ops* ops) { current()->movie.close_device(device, ops); };
        h.pump = [] { return false; };
        d3d8_set_device_host_for_tests(&h);
        compiler.libraries = {{"d3dcompiler_47.dll", {true, true, false}}};
        shader_cache_reset_for_tests();
        gpu_set_hlsl_for_tests(&compiler);
        video_reset_for_tests();
        video_set_source_for_tests(&src);
        // In units of 100 ns: 100 * 10,000,000 is 100 seconds, far longer than the frames a case
        // scripts.
        src.info.duration_100ns = 100 * 10000000ull;
        video_player_host p{};
        p.create_window = [] { return uintptr_t{0x5150}; };
        p.destroy_window = [](uintptr_t) {};
        p.pump = [] { return false; };
        // Ignores the requested time but still gives up the thread for 5 ms, so playback takes
        // real time without a busy loop.
        p.sleep_ms = [](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
        video_player_set_host_for_tests(&p);
        log_ = tmpfile();
        mk_dbg_tee = log_;
        write_file(game / "intro.wmv", "wmv");
        write_file(game / "outro.wmv", "wmv");
        mk_setenv("VAVODO_FMV_HOST", "1");
        mk_env_reset_for_tests();
    }
    void TearDown() override {
        // Must come first: the movie thread uses the source, the fake device and the log, which
        // the lines below detach or close.
        wait_idle();
        mk_setenv("VAVODO_FMV_HOST", nullptr);
        mk_env_reset_for_tests();
        // Cleared before the file is closed, so that no later debug output goes to a closed
        // stream.
        mk_dbg_tee = nullptr;
        fclose(log_);
        video_player_set_host_for_tests(nullptr);
        video_reset_for_tests();
        video_set_source_for_tests(nullptr);
        d3d8_set_device_host_for_tests(nullptr);
        gpu_set_hlsl_for_tests(nullptr);
        shader_cache_reset_for_tests();
        g_kernel_movie = saved_hooks;
        FileFixture::TearDown();
    }
    void script(int frames) {
        // Each frame gets its own first value, so script(3) queues 16, 17 and 18; the cast would
        // wrap from i = 240 on.
        for (int i = 0; i < frames; ++i) src.push(src.nv12(static_cast<uint8_t>(16 + i), 128, 128));
    }
    // The movie thread's end, within a bound.
    bool wait_idle() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (xbox_VideoIsPlaying() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Asks again rather than trusting the loop's exit, so a movie that ends right at the limit
        // still counts as idle.
        return !xbox_VideoIsPlaying();
    }
    std::string log() { return read_from_start(log_); }

    kernel_movie_hooks saved_hooks{};
    MovieFakeDevice fake;
    // Holds the address of fake, which is therefore declared first and destroyed later.
    FakeMovieD3d movie{&fake};
    FakeHlslCompiler compiler;
    FakeVideoSource src{4, 2};
    FILE* log_ = nullptr;
};

TEST_F(MovieHandOff, AWmvOpenStartsThePlayerWithTheHostPath) {
    script(30);  // about a second
    Opened opened = create("D:\\intro.wmv", kGenericRead, kOpen);
    EXPECT_EQ(opened.status, XSTATUS_SUCCESS) << "the game's open still succeeds";
    // Closing the game's handle must not stop the movie, as the next check shows.
    close(opened.handle);
    EXPECT_EQ(xbox_VideoIsPlaying(), 1);
    // A second movie opened while one plays starts nothing.
    Opened other = create("D:\\outro.wmv", kGenericRead, kOpen);
    EXPECT_EQ(other.status, XSTATUS_SUCCESS);
    close(other.handle);
    // Fatal on failure, because the source's fields and the log are settled only once the movie
    // has ended.
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(src.opens, 1);
    // The kernel's host path, separators as the kernel writes them.
    const std::string host = utf8(game) + "\\intro.wmv";
    EXPECT_EQ(src.opened_path, host);
    EXPECT_NE(log().find("  [VIDEO] finished " + host + " after "), std::string::npos) << log();
}

TEST_F(MovieHandOff, TheTitleExitWaitsForTheMovie) {
    script(20);
    Opened opened = create("D:\\intro.wmv", kGenericRead, kOpen);
    close(opened.handle);
    testing::internal::CaptureStderr();
    xbox_firmware_exit_report(2);
    const std::string out = testing::internal::GetCapturedStderr();
    // No wait_idle before this: the exit report itself must have done the waiting.
    EXPECT_EQ(xbox_VideoIsPlaying(), 0) << "the report goes on only when the movie has ended";
    EXPECT_NE(out.find("ms for the video to finish\n"), std::string::npos) << out;
}

TEST_F(MovieHandOff, WithoutTheSwitchNothingStarts) {
    mk_setenv("VAVODO_FMV_HOST", nullptr);
    mk_env_reset_for_tests();
    // Frames are ready, so zero opens below comes from the switch and not from an empty script.
    script(3);
    Opened opened = create("D:\\intro.wmv", kGenericRead, kOpen);
    EXPECT_EQ(opened.status, XSTATUS_SUCCESS);
    close(opened.handle);
    EXPECT_EQ(xbox_VideoIsPlaying(), 0);
    EXPECT_EQ(src.opens, 0);
}

}  // namespace
