// The host movie player on fakes: its window, the thread start, the pump and
// the sleep are the test's; the device runs on the recording fake and the
// decoder on a scripted source, with the clock moved by each sleep. The
// thread's body runs on the test's thread where a case says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "movie/d3d8_device.h"
#include "movie/video_decoder.h"
#include "movie/video_player.h"
#include "movie_fixture.h"
#include "platform/window_native.h"
#include "support/video_source_fake.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeVideoSource;

constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmClose = 0x0010;
constexpr uintptr_t kWindow = 0x5150;

class VideoPlayer : public MovieDevice {
public:
    static VideoPlayer* self() { return static_cast<VideoPlayer*>(current()); }

    void SetUp() override {
        MovieDevice::SetUp();
        video_reset_for_tests();
        video_set_source_for_tests(&src);
        src.info.duration_100ns = 100 * 10000000ull;  // the script, not the clock, ends a movie
        movie_path = (dir.path() / "intro.wmv").string();
        vavodo_test::write_all(movie_path, "movie");
        s_now = 1000;
        mk_clock_override_for_tests(now);
        video_player_host h{};
        h.start_thread = [](void (*body)()) {
            if (!self()->can_start) return false;
            ++self()->starts;
            self()->pending = body;
            return true;
        };
        h.create_window = [] {
            ++self()->windows;
            return self()->window_fails ? uintptr_t{0} : kWindow;
        };
        h.destroy_window = [](uintptr_t window) {
            EXPECT_EQ(window, kWindow);
            // The teardown has run before the window goes, and the player
            // still counts as playing.
            self()->destroyed_while_playing = xbox_VideoIsPlaying() == 1 && !g_device_initialized &&
                                              self()->src.closes == self()->src.opens && self()->src.stops > 0;
            ++self()->destroys;
        };
        h.pump = [] {
            ++self()->pumps;
            return self()->on_pump ? self()->on_pump(self()->pumps) : false;
        };
        h.sleep_ms = [](uint32_t ms) {
            EXPECT_EQ(ms, 1u);
            ++self()->sleeps;
            s_now += 34;  // a little more than one interval of the 30 fps source
        };
        video_player_set_host_for_tests(&h);
    }
    void TearDown() override {
        run();
        video_player_set_host_for_tests(nullptr);
        video_reset_for_tests();
        video_set_source_for_tests(nullptr);
        mk_setenv("VAVODO_FMV_DUMP", nullptr);
        mk_env_reset_for_tests();
        MovieDevice::TearDown();
    }
    // Runs the movie thread's body started last, here.
    void run() {
        if (void (*body)() = pending) {
            pending = nullptr;
            body();
        }
    }
    void script(int frames) {
        for (int i = 0; i < frames; ++i) src.push(src.nv12(static_cast<uint8_t>(16 + i), 128, 128));
    }
    int play() { return xbox_VideoPlayFile(movie_path.c_str()); }
    std::string finished(uint32_t frames) const {
        return "  [VIDEO] finished " + movie_path + " after " + std::to_string(frames) + " presented frames\n";
    }
    bool has(const std::string& text) { return log().find(text) != std::string::npos; }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    FakeVideoSource src{4, 2};
    vavodo_test::TempDir dir{"vavodo_player"};
    std::string movie_path;
    void (*pending)() = nullptr;
    bool can_start = true, window_fails = false, destroyed_while_playing = false;
    int starts = 0, windows = 0, destroys = 0, pumps = 0, sleeps = 0;
    std::function<bool(int)> on_pump;
};

TEST_F(VideoPlayer, RefusedRequestsStartNothing) {
    EXPECT_EQ(xbox_VideoPlayFile(nullptr), -1);
    EXPECT_EQ(xbox_VideoPlayFile(""), -1);
    // A path the player cannot hold whole is refused, never cut.
    const std::string huge(kVideoPathBytes + 1, 'a');
    EXPECT_EQ(xbox_VideoPlayFile(huge.c_str()), -1);
    EXPECT_TRUE(has("  [VIDEO] path of " + std::to_string(huge.size()) + " bytes is too long, not played\n"))
        << log();
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(xbox_VideoIsPlaying(), 0);

    // A thread that cannot start gives the flag back.
    can_start = false;
    EXPECT_EQ(play(), -1);
    EXPECT_EQ(xbox_VideoIsPlaying(), 0);
    can_start = true;
    EXPECT_EQ(play(), 0);
    EXPECT_EQ(xbox_VideoIsPlaying(), 1);
    run();
    EXPECT_EQ(xbox_VideoIsPlaying(), 0);
}

TEST_F(VideoPlayer, ASecondRequestWhilePlayingLeavesTheFirstAlone) {
    script(3);
    ASSERT_EQ(play(), 0);
    EXPECT_EQ(xbox_VideoPlayFile((dir.path() / "other.wmv").string().c_str()), -1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(xbox_VideoIsPlaying(), 1);
    run();
    EXPECT_EQ(src.opened_path, movie_path);
    EXPECT_TRUE(has(finished(3))) << log();
    EXPECT_EQ(xbox_VideoIsPlaying(), 0);
}

TEST_F(VideoPlayer, AMoviePlaysToItsEndAndEverythingIsGivenBack) {
    script(5);
    ASSERT_EQ(play(), 0);
    run();
    const std::string out = log();
    EXPECT_NE(out.find("  [VIDEO] playing " + movie_path + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(finished(5)), std::string::npos) << out;
    EXPECT_LT(out.find("  [VIDEO] playing "), out.find("  [VIDEO] finished "));
    EXPECT_EQ(g_d3d8_stats.presents, 5u);
    EXPECT_EQ(sleeps, 5);
    // The device the player asked for.
    const plat_d3d_movie_swap_desc& d = movie.opened_with();
    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 480u);
    EXPECT_EQ(d.buffers, 1u);
    EXPECT_EQ(d.window, kWindow);
    // Teardown: decoder closed and stopped, device released, window gone,
    // and only then idle.
    EXPECT_EQ(src.closes, src.opens);
    EXPECT_EQ(src.stops, 1);
    EXPECT_FALSE(g_device_initialized);
    EXPECT_FALSE(movie.device_open());
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(destroys, 1);
    EXPECT_TRUE(destroyed_while_playing);
    EXPECT_EQ(xbox_VideoIsPlaying(), 0);
}

TEST_F(VideoPlayer, AStopEndsTheMovieAtTheNextLoopTest) {
    struct Case {
        const char* name;
        std::function<bool(VideoPlayer*, int)> at_pump;  // the player's own pump, per call
    };
    const Case cases[] = {
        {"window closed", [](VideoPlayer*, int n) {
             intptr_t result = 7;
             if (n == 3) {
                 EXPECT_TRUE(vp_wndproc(kWmClose, 0, 0, &result));
                 EXPECT_EQ(result, 0);
             }
             return false;
         }},
        {"window destroyed", [](VideoPlayer*, int n) {
             intptr_t result = 7;
             if (n == 3) {
                 EXPECT_TRUE(vp_wndproc(kWmDestroy, 0, 0, &result));
             }
             return false;
         }},
        {"quit taken by the player's pump", [](VideoPlayer*, int n) { return n == 3; }},
        {"quit taken by the device's present", [](VideoPlayer* t, int n) {
             if (n == 3) t->quit_waiting = true;  // the present of this frame takes it
             return false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pumps = 0;
        src.script.clear();
        script(20);
        on_pump = [this, &c](int n) { return c.at_pump(this, n); };
        ASSERT_EQ(play(), 0);
        run();
        EXPECT_TRUE(has(finished(3))) << log();
        EXPECT_EQ(xbox_VideoIsPlaying(), 0);
        EXPECT_FALSE(d3d8_QuitRequested()) << "the movie took the quit request; the process goes on";
    }
    // Other messages go to the default handling.
    intptr_t result = 7;
    EXPECT_FALSE(vp_wndproc(0x0100, 0, 0, &result));
    EXPECT_EQ(result, 7);
}

TEST_F(VideoPlayer, DumpsAfterPresentedFramesSixtyAndEighty) {
    const std::string prefix = (dir.path() / "dump").string();
    mk_setenv("VAVODO_FMV_DUMP", prefix.c_str());
    mk_env_reset_for_tests();
    // The sleep moves the clock a little more than one interval: a few
    // updates read two samples, so fewer frames are presented than scripted.
    struct Case {
        int samples;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {40, {}},
        {70, {"dump.60.bmp"}},
        {120, {"dump.60.bmp", "dump.80.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            if (e.path().extension() == ".bmp") std::filesystem::remove(e.path());
        }
        src.script.clear();
        script(c.samples);
        ASSERT_EQ(play(), 0);
        run();
        std::vector<std::string> written;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            if (e.path().extension() == ".bmp") written.push_back(e.path().filename().string());
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written);
        for (const std::string& name : c.written) EXPECT_EQ(std::filesystem::file_size(dir.path() / name), 54u + 12 * 2) << name;
    }
}

TEST_F(VideoPlayer, EachSetUpFailureIsLoggedAndIdleAtOnce) {
    struct Case {
        const char* name;
        std::function<void(VideoPlayer*)> arrange;
        std::string line;
    };
    const Case cases[] = {
        {"window", [](VideoPlayer* t) { t->window_fails = true; }, "  [VIDEO] window creation failed\n"},
        {"device", [](VideoPlayer* t) { t->has_library = false; }, "  [VIDEO] CreateDevice failed: 0x"},
        {"decoder start",
         [](VideoPlayer* t) { t->src.start_result = {PLAT_VIDEO_STAGE_MEDIA, 0x80004005u}; },
         "  [VIDEO] MFStartup failed: 0x80004005\n"},
        {"file open", [](VideoPlayer* t) { t->movie_path = (t->dir.path() / "missing.wmv").string(); },
         "  [VIDEO] could not open "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = movie_path;
        c.arrange(this);
        const int presents_before = static_cast<int>(g_d3d8_stats.presents);
        ASSERT_EQ(play(), 0);
        EXPECT_EQ(xbox_VideoIsPlaying(), 1) << "also when the set-up is about to fail";
        run();
        EXPECT_TRUE(has(c.line)) << log();
        EXPECT_FALSE(has("  [VIDEO] playing ")) << log();
        EXPECT_EQ(static_cast<int>(g_d3d8_stats.presents), presents_before);
        EXPECT_EQ(xbox_VideoIsPlaying(), 0);
        EXPECT_FALSE(g_device_initialized);
        EXPECT_EQ(live(), 0);
        window_fails = false;
        has_library = true;
        src.start_result = {PLAT_VIDEO_STARTED, 0};
        movie_path = path;
    }
    EXPECT_NE(log().find("  [VIDEO] could not open " + (dir.path() / "missing.wmv").string() + "\n"),
              std::string::npos);
}

TEST_F(VideoPlayer, TwoMoviesInARowGetTwoWindowsAndTwoDevices) {
    for (int movie_no = 0; movie_no < 2; ++movie_no) {
        script(2);
        ASSERT_EQ(play(), 0);
        run();
    }
    EXPECT_EQ(windows, 2);
    EXPECT_EQ(destroys, 2);
    EXPECT_EQ(count(log(), "D3D8: Device created (640x480)"), 2u);
    EXPECT_EQ(count(log(), finished(2)), 2u);
    EXPECT_EQ(live(), 0);
}

TEST_F(VideoPlayer, TheWholePathReachesTheDecoder) {
    // Longer than the old 259-character buffer, with a folder outside ASCII.
    std::filesystem::path folder = dir.path() / std::filesystem::u8path("Vid\xC3\xA9os \xE6\x98\xA0\xE5\x83\x8F");
    for (int i = 0; i < 6; ++i) folder /= std::string(40, static_cast<char>('a' + i));
    std::filesystem::create_directories(folder);
    const std::u8string utf8 = (folder / "intro.wmv").u8string();
    movie_path.assign(utf8.begin(), utf8.end());
    ASSERT_GT(movie_path.size(), 300u);
    std::ofstream(folder / "intro.wmv", std::ios::binary) << "movie";
    script(1);
    ASSERT_EQ(play(), 0);
    run();
    EXPECT_EQ(src.opened_path, movie_path);
    EXPECT_TRUE(has(finished(1))) << log();
}

TEST_F(VideoPlayer, TheMovieRunsOnAThreadOfItsOwn) {
    video_player_host h{};  // the real thread start; the rest stays faked
    h.create_window = [] { return kWindow; };
    h.destroy_window = [](uintptr_t) {};
    h.pump = [] { return false; };
    h.sleep_ms = [](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    video_player_set_host_for_tests(&h);
    mk_clock_override_for_tests(nullptr);
    script(3);
    ASSERT_EQ(play(), 0);
    // Only a guard against a thread that never ends: a loaded machine under
    // the sanitizers has taken over ten seconds for the three pictures and
    // the teardown.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (xbox_VideoIsPlaying() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(xbox_VideoIsPlaying(), 0);
    // Real time: a loop may show a picture again before the next is due.
    EXPECT_TRUE(has("  [VIDEO] finished " + movie_path + " after ")) << log();
}

}  // namespace

namespace VAVODO_TEST_FILE {

TEST_F(VideoPlayer, WithoutAWindowSystemTheMovieEndsAtOnce) {
    if (plat_native_window_available()) GTEST_SKIP() << "this host makes real windows";
    video_player_host h{};  // the real window layer; the thread start stays faked
    h.start_thread = [](void (*body)()) {
        self()->pending = body;
        return true;
    };
    video_player_set_host_for_tests(&h);
    script(3);
    ASSERT_EQ(play(), 0);
    run();
    EXPECT_TRUE(has("  [VIDEO] window creation failed\n")) << log();
    EXPECT_EQ(src.opens, 0);
    EXPECT_EQ(xbox_VideoIsPlaying(), 0);
}

}  // namespace
