// Placement of the picture in the back buffer and frame pacing.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/d3d_device.h"
#include "gpu/pacing.h"
#include "gpu/present_place.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace VAVODO_TEST_FILE {

// A row pairs the inputs with the expected rectangle in back buffer pixels and the five expected
// map values. The first four map values are that rectangle divided by the back buffer's size: in
// the letterbox row, y 32 of 1024 gives 0.03125 and height 960 gives 0.9375. The fifth is 4/3 in
// the two wide-frame rows and 1 in the others.
struct PlaceCase {
    const char* name;
    gpu_place_in in;
    float x, y, w, h;
    float map[5];
};

TEST(PresentPlace, Table) {
    const float wide = 16.0f / 9.0f;
    // The menu row feeds the real zoom into the placement, so a change of the zoom factor shows up
    // here as well as in the zoom test below.
    const float menu = gpu_present_zoom(false, false, false, true);
    const PlaceCase cases[] = {
        {"4:3 in 1920 x 1080", {1920, 1080, wide, false, false, 1.0f, false}, 240, 0, 1440, 1080,
         {0.125f, 0, 0.75f, 1, 1}},
        {"wide 3D frame", {1920, 1080, wide, true, false, 1.0f, false}, 0, 0, 1920, 1080, {0, 0, 1, 1, 1.3333333f}},
        {"letterbox", {1280, 1024, wide, false, false, 1.0f, false}, 0, 32, 1280, 960, {0, 0.03125f, 1, 0.9375f, 1}},
        {"menu fill", {1920, 1080, wide, false, false, menu, false}, 182, -42, 1554.1f, 1165.6f,
         {182.0f / 1920, -42.0f / 1080, 1554.1f / 1920, 1165.6f / 1080, 1}},
        {"movie fill", {1920, 1080, wide, false, false, 1.0f, true}, 0, -180, 1920, 1440,
         {0, -180.0f / 1080, 1, 1440.0f / 1080, 1}},
        {"movie fill on a 4:3 picture shape", {1920, 1080, 4.0f / 3, false, false, 1.0f, true}, 240, 0, 1440, 1080,
         {0.125f, 0, 0.75f, 1, 1}},
        {"movie fill in a narrow window", {1280, 1024, wide, false, false, 1.0f, true}, 0, 32, 1280, 960,
         {0, 0.03125f, 1, 0.9375f, 1}},
        {"stretch", {1920, 1080, wide, false, true, 1.0f, false}, 0, 0, 1920, 1080, {0, 0, 1, 1, 1}},
        {"stretch of a wide frame", {1600, 900, wide, true, true, 1.0f, false}, 0, 0, 1600, 900,
         {0, 0, 1, 1, 1.3333333f}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const gpu_place_out o = gpu_place(c.in);
        // The origin is compared exactly because it is a whole pixel, cut towards zero. The menu
        // row's picture is 1440 * 1.079258 = 1554.13 wide, so (1920 - 1554.13) / 2 = 182.93
        // becomes 182, and (1080 - 1165.6) / 2 = -42.8 becomes -42.
        EXPECT_EQ(o.x, c.x);
        EXPECT_EQ(o.y, c.y);
        // The size keeps its fraction, and the table gives it to one decimal: 1554.13 against
        // 1554.1 needs the tolerance.
        EXPECT_NEAR(o.w, c.w, 0.05f);
        EXPECT_NEAR(o.h, c.h, 0.05f);
        for (int i = 0; i < 5; i++) EXPECT_NEAR(o.map[i], c.map[i], 1e-4f) << i;
    }
}

TEST(PresentPlace, ZoomOnlyForFramesWithout3dOrTheFrontEnd) {
    struct {
        bool drew_3d, frontend, movie, menu_fill;
        float zoom;
    } rows[] = {
        {false, false, false, true, 1.0792580f}, {true, false, false, true, 1.0f}, {true, true, false, true, 1.0792580f},
        {false, false, true, true, 1.0f},        {false, false, false, false, 1.0f},
    };
    for (const auto& r : rows)
        EXPECT_EQ(gpu_present_zoom(r.drew_3d, r.frontend, r.movie, r.menu_fill), r.zoom)
            << r.drew_3d << r.frontend << r.movie << r.menu_fill;
}

// The performance counter in microseconds, moved by the test and by waits.
uint64_t g_now_us;
std::vector<uint64_t> g_waits;

// Runs the pacing code on a false clock of 1,000,000 counts a second, so one count is one
// microsecond and no test really sleeps. The clock and the wait log are globals, which the lambdas
// reach without a capture.
class Pacing : public ::testing::Test {
public:
    void SetUp() override {
        g_now_us = 1000000;
        g_waits.clear();
        mk_clock_overrides_for_tests({nullptr, [] { return g_now_us; }, [] { return uint64_t{1000000}; }});
        gpu_pacing_set_wait_for_tests([](uint64_t t) {
            g_waits.push_back(t);
            // Waiting jumps the clock to the target; a target already past leaves it alone, so
            // time never runs backwards.
            if (t > g_now_us) g_now_us = t;
        });
        gpu_pacing_reset_for_tests();
        mk_setenv("VAVODO_FRAME_CAP", nullptr);
        mk_setenv("VAVODO_VSYNC", nullptr);
        mk_setenv("VAVODO_VULKAN_SYNC", nullptr);
        mk_env_reset_for_tests();
        xbox_frame_cap_hz = 0;
    }
    void TearDown() override {
        mk_clock_overrides_for_tests({});
        gpu_pacing_set_wait_for_tests(nullptr);
        gpu_pacing_reset_for_tests();
        mk_setenv("VAVODO_FRAME_CAP", nullptr);
        mk_setenv("VAVODO_VSYNC", nullptr);
        mk_setenv("VAVODO_VULKAN_SYNC", nullptr);
        mk_env_reset_for_tests();
        xbox_frame_cap_hz = 0;
        // The sync test changes both flags, and gpu_present_sync itself stores into g_vsync_on, so
        // they are put back for the tests that follow.
        g_vsync_on = 0;
        s_d3d11_vulkan = 0;
    }
};

TEST_F(Pacing, CapKeepsASteadyScheduleAndRestartsAfterAStall) {
    const uint64_t period = 1000000 / 60;  // 16666 counts
    const uint64_t start = g_now_us;
    gpu_pace(60);
    EXPECT_TRUE(g_waits.empty()) << "the first present only starts the schedule";
    EXPECT_EQ(g_pace_next, start + period);
    // Presents arriving every 10 ms each wait for the previous schedule + one period.
    uint64_t scheduled = start + period;
    // The schedule advances from the previous target, not from the arrival. The first present here
    // comes at 1010000 and waits until 1016666; the next comes at 1026666 and waits until 1033332.
    for (int i = 0; i < 4; i++) {
        g_now_us += 10000;
        gpu_pace(60);
        ASSERT_EQ(g_waits.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(g_waits.back(), scheduled);
        scheduled += period;
        EXPECT_EQ(g_pace_next, scheduled);
    }
    // A 100 ms stall (more than four periods) restarts from that present.
    g_now_us += 100000;
    const size_t waits = g_waits.size();
    gpu_pace(60);
    EXPECT_EQ(g_waits.size(), waits);
    EXPECT_EQ(g_pace_next, g_now_us + period);
    // Slightly late (within four periods): no wait, the schedule is kept.
    const uint64_t kept = g_pace_next;
    // The new target, kept + period, is already in the past, so the schedule catches up over
    // several presents instead of moving.
    g_now_us = kept + 2 * period;
    gpu_pace(60);
    EXPECT_EQ(g_waits.size(), waits);
    EXPECT_EQ(g_pace_next, kept + period);
    // No cap clears the schedule.
    gpu_pace(0);
    EXPECT_EQ(g_pace_next, 0u);
}

// Only a positive number in the variable beats the frame clock; "0", "-5" and "x" fall back to it,
// and 0 from both means no cap.
TEST_F(Pacing, TheEnvironmentOverridesTheFrameClock) {
    struct {
        const char* env;
        int clock, rate;
    } rows[] = {{nullptr, 0, 0}, {nullptr, 30, 30}, {"60", 30, 60}, {"0", 30, 30}, {"-5", 30, 30}, {"x", 50, 50}};
    for (const auto& r : rows) {
        mk_setenv("VAVODO_FRAME_CAP", r.env);
        mk_env_reset_for_tests();
        xbox_frame_cap_hz = r.clock;
        EXPECT_EQ(gpu_frame_cap_rate(), r.rate) << (r.env ? r.env : "unset") << " " << r.clock;
    }
}

TEST_F(Pacing, SyncFromTheMenuTheEnvironmentOrTheVulkanLibrary) {
    g_vsync_on = 1;
    EXPECT_TRUE(gpu_present_sync());
    g_vsync_on = 0;
    EXPECT_FALSE(gpu_present_sync());
    g_vsync_on = -1;
    mk_setenv("VAVODO_VSYNC", "1");
    mk_env_reset_for_tests();
    EXPECT_TRUE(gpu_present_sync());
    EXPECT_EQ(g_vsync_on, 1);
    // The previous call replaced -1 with its answer, so the flag must be undecided again before
    // the variable has a say.
    g_vsync_on = -1;
    mk_setenv("VAVODO_VSYNC", "0");
    mk_env_reset_for_tests();
    EXPECT_FALSE(gpu_present_sync());

    // VAVODO_VSYNC is still "0" here, so the true answers below come from the Vulkan setting
    // alone.
    mk_setenv("VAVODO_VULKAN_SYNC", "1");
    mk_env_reset_for_tests();
    EXPECT_FALSE(gpu_present_sync()) << "only with the Vulkan-based library";
    s_d3d11_vulkan = 1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(gpu_present_sync());
    EXPECT_TRUE(gpu_present_sync());
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "[D3D11] Vulkan: presenting on the display's refresh";
    ASSERT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "said once";
}

}  // namespace
