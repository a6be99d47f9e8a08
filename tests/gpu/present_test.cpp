// The presenter on the fake device and a scripted DXGI: when it presents,
// where the picture goes, dumps, depth probes, overlay items and bitmaps.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "dxgi_fake.h"
#include "gpu/hud_wide.h"
#include "gpu/nv2a_diag.h"
#include "gpu/pacing.h"
#include "gpu/present.h"
#include "gpu/present_dump.h"
#include "gpu/present_hooks.h"
#include "gpu/present_overlay.h"
#include "gpu/present_probe.h"
#include "gpu/swap_chain.h"
#include "gpu/pb_front.h"
#include "input/gfx_settings.h"
#include "runtime/clock.h"
#include "support/test_files.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {

using d3d_test::FakeDxgi;
using vavodo_test::FakeD3dDevice;
using vavodo_test::TempDir;

// Stands for a window handle that the code here only returns and compares. It has to be nonzero,
// because zero is the "no window" case, and it has to differ from the 0x78 that the swap chain
// test uses as another window.
constexpr uintptr_t kWindow = 0x77;
constexpr uint32_t kZeta = 0x00600000u;

// What the host callbacks report to the presenter. A test edits these fields and the next present
// sees the new values.
struct WindowState {
    uintptr_t window = kWindow;
    uint32_t w = 1920, h = 1080;
    bool readable = true;
    int movie = 0;
};
// Global rather than a fixture member: the host callbacks are lambdas without captures, so they
// can only reach state with static storage. That is also why ready() has to reset it, or one
// test's window would carry over to the next.
WindowState g_win;

// Runs the real presenter against fakes. ready() puts every seam in place (DXGI factory, window
// calls, host, pacing wait) and returns the shared globals to known values. A test then sets g_win
// and the globals, calls present(), and reads back what dxgi and dev() recorded. Much of this
// state is global to the process, so whatever a test changes has to be put back by ready() or
// TearDown().
class Presenter : public d3d_test::RunningBackEnd {
public:
    // FakeDxgi::current() points at this member, so the factory hook must be removed while the
    // fixture still exists; TearDown() does that.
    FakeDxgi dxgi;
    // The presenter is given this table's address, so it has to stay in place until TearDown()
    // sets the host to null.
    gpu_present_host host{};
    gsurf* shown = nullptr;
    static constexpr int kRows[4] = {10, 14, 15, 16};  // brightness, hud, menu_fill, movie_fill
    // The user's choices for kRows, index for index: saved_[1] belongs to row 14. A row that a new
    // test changes should be added to kRows, and the array sizes and both loops raised with it.
    int saved_[4] = {};

    void ready() override {
        g_win = WindowState{};
        // Taken before any test can call menu(), so that TearDown() restores the real choices and
        // not a test's.
        for (int i = 0; i < 4; i++) saved_[i] = xbox_GfxIndex(kRows[i]);
        dxgi.device = &dev();
        FakeDxgi::current() = &dxgi;
        gpu_swap_set_factory_for_tests(FakeDxgi::open);
        gpu_swap_set_window_calls_for_tests([](int) {}, [](int) {});
        host.window = [] { return g_win.window; };
        host.client_size = [](uintptr_t, uint32_t* w, uint32_t* h) {
            *w = g_win.w;
            *h = g_win.h;
            return g_win.readable;
        };
        host.movie_playing = [] { return g_win.movie; };
        gpu_present_set_host_for_tests(&host);
        gpu_present_reset_for_tests();
        // An empty wait lets a frame cap run without sleeping. Tests that care about waiting
        // install a counting one in its place.
        gpu_pacing_set_wait_for_tests([](uint64_t) {});
        for (const char* v : {"VAVODO_PRESENT_DUMP", "VAVODO_PRESENT_DUMP_EVERY", "VAVODO_FB_DUMP",
                              "VAVODO_FRAME_CAP"})
            mk_setenv(v, nullptr);
        // Comes after the variables are removed, in the same order as the periodic dump test,
        // which sets variables and then resets.
        mk_env_reset_for_tests();
        char name[300];
        // Takes requests until none is left, so that a dump asked for by an earlier test is not
        // served at this test's first present.
        while (present_dump_take(name, sizeof name)) {
        }
        g_aspect = 4.0f / 3.0f;
        g_stretch_on = 0;
        g_vsync_on = 1;
        g_aa_on = 0;
        xbox_frontend_hint = 0;
        xbox_frame_cap_hz = 0;
        hud_wide_reset_for_tests();
        // The surface has to exist at the address present() passes on, since without one
        // gpu_present does nothing.
        shown = gsurf_get(d3d_test::kColour, 640, 480, 0);
        ASSERT_NE(shown, nullptr);
    }
    // Hooks go back to null before the fixture's members are destroyed, as the host table and the
    // fake DXGI live in them. The base class comes last because the steps before it still belong
    // to a running back end.
    void TearDown() override {
        hud_wide_reset_for_tests();
        gpu_present_reset_for_tests();
        gpu_present_set_host_for_tests(nullptr);
        gpu_swap_set_factory_for_tests(nullptr);
        gpu_swap_set_window_calls_for_tests(nullptr, nullptr);
        gpu_pacing_set_wait_for_tests(nullptr);
        for (const char* v : {"VAVODO_PRESENT_DUMP", "VAVODO_PRESENT_DUMP_EVERY", "VAVODO_FB_DUMP"})
            mk_setenv(v, nullptr);
        for (int i = 0; i < 4; i++) gfx_set(kRows[i], saved_[i]);
        d3d_test::RunningBackEnd::TearDown();
    }
    // A menu choice without the settings pass it would start (which
    // remakes every surface).
    static void menu(int row, int choice) {
        // The revision is copied after the change is made; copied before, it would still be the
        // old one and the next present would see a new setting.
        gfx_set(row, choice);
        g_gfx_seen = xbox_gfx_rev;
    }
    // The draws with a pixel shader made by the last present.
    size_t draws_before = 0;
    // Settings changes remake the surfaces; the game's drawing would make
    // the shown one again before its flip.
    std::string present() {
        // Fetched again at every call, so a test must read shown after present() and not keep the
        // pointer from before a settings change.
        shown = gsurf_get(d3d_test::kColour, 640, 480, 0);
        // Marks where this present's draws begin in the device's growing list. draws_with() reads
        // from here, so its result covers the last present only.
        draws_before = dev().draws().size();
        testing::internal::CaptureStderr();
        gpu_present(d3d_test::kColour, 2560);
        return testing::internal::GetCapturedStderr();
    }
    // The draws with a pixel shader since the last present began.
    std::vector<FakeD3dDevice::Draw> draws_with(plat_d3d_pixel_shader* ps) {
        // Returns copies, which stay valid while later presents add to the device's list. A test
        // that draws without present() has to set draws_before itself, as the menu bitmap test
        // does.
        std::vector<FakeD3dDevice::Draw> out;
        const auto all = dev().draws();
        for (size_t i = draws_before; i < all.size(); i++)
            if (all[i].bound.ps == ps) out.push_back(all[i]);
        return out;
    }
};

TEST_F(Presenter, NothingWithoutAWindowASurfaceOrARoomyClientArea) {
    // Each row breaks one condition and leaves the others good, so a failure names the check that
    // is gone. The narrow and the low client area are separate rows because either side alone must
    // be enough to refuse.
    struct {
        const char* name;
        uintptr_t window;
        uint32_t w, h;
        bool readable;
        uint32_t address;
    } rows[] = {
        {"no window", 0, 1920, 1080, true, d3d_test::kColour},
        {"no surface", kWindow, 1920, 1080, true, 0x00300000u},
        {"client unreadable", kWindow, 1920, 1080, false, d3d_test::kColour},
        {"client 7 wide", kWindow, 7, 600, true, d3d_test::kColour},
        {"client 7 high", kWindow, 800, 7, true, d3d_test::kColour},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        g_win.window = r.window;
        g_win.w = r.w;
        g_win.h = r.h;
        g_win.readable = r.readable;
        // The present counter must stand still as well: a refused present does not count as a
        // frame.
        const uint32_t n = g_present_n;
        gpu_present(r.address, 2560);
        // Holds for all rows only because none of them succeeds; a row that presented would leave
        // a swap chain behind for those after it.
        EXPECT_EQ(g_sc, nullptr);
        EXPECT_TRUE(dxgi.presents.empty());
        EXPECT_EQ(g_present_n, n);
    }
}

// The inputs of one present, then the expected result: the viewport in back buffer pixels, the
// widening factor and the wide flag kept for the next frame.
struct PlaceRow {
    const char* name;
    uint32_t w, h;
    float aspect;
    uint32_t frame_3d;
    uint64_t cam_tick;
    int movie;
    int menu_fill, movie_fill, frontend;
    float vx, vy, vw, vh;
    float wide_factor;
    int wide;
};

// A 4:3 picture in 1920 × 1080 is 1080 × 4/3 = 1440 wide and starts at (1920 - 1440) / 2 = 240. In
// 1280 × 1024 the width is the limit: 1280 × 3/4 = 960 high, starting at 32. A wide 3D frame takes
// the full 16:9 area, with the factor (16/9) / (4/3) = 1.3333. Movie fill keeps 4:3 at full width,
// so 1920 × 1440 starts at -180 and loses its top and bottom.
TEST_F(Presenter, ThePictureIsPlacedAndTheMapPublished) {
    const float w169 = 16.0f / 9.0f;
    // The zoomed rows grow both sides by the same factor, about 1.079, around the centre: 1440
    // becomes 1554.1 and 1080 becomes 1165.6. The corner is cut to a whole pixel towards zero, so
    // (1920 - 1554.1) / 2 = 182.95 gives 182 and (1080 - 1165.6) / 2 = -42.8 gives -42.
    const PlaceRow rows[] = {
        {"4:3", 1920, 1080, w169, 1, 0, 0, 1, 0, 0, 240, 0, 1440, 1080, 1, 0},
        {"wide 3D frame", 1920, 1080, w169, 1, 5, 0, 1, 0, 0, 0, 0, 1920, 1080, 1.3333333f, 1},
        {"no widening without the camera override", 1920, 1080, w169, 1, 0, 0, 1, 0, 0, 240, 0, 1440, 1080, 1, 0},
        {"a tick count past 32 bits widens", 1920, 1080, w169, 1, uint64_t{1} << 32, 0, 1, 0, 0, 0, 0, 1920, 1080,
         1.3333333f, 1},
        {"no widening while a movie plays", 1920, 1080, w169, 1, 5, 1, 1, 0, 0, 240, 0, 1440, 1080, 1, 0},
        {"letterbox", 1280, 1024, 4.0f / 3, 1, 0, 0, 1, 0, 0, 0, 32, 1280, 960, 1, 0},
        {"menu fill", 1920, 1080, 4.0f / 3, 0, 0, 0, 0, 0, 0, 182, -42, 1554.1f, 1165.6f, 1, 0},
        {"front end zooms a 3D frame", 1920, 1080, w169, 1, 5, 0, 0, 0, 1, -76, -42, 2072.2f, 1165.6f, 1.3333333f,
         1},
        {"movie fill", 1920, 1080, w169, 1, 5, 1, 0, 1, 0, 0, -180, 1920, 1440, 1, 0},
    };
    for (const PlaceRow& r : rows) {
        SCOPED_TRACE(r.name);
        g_win.w = r.w;
        g_win.h = r.h;
        g_win.movie = r.movie;
        g_aspect = r.aspect;
        // Has to be set for every row, since a present consumes it and leaves zero, as checked
        // below.
        g_frame_3d = r.frame_3d;
        g_ws_cam_tick = r.cam_tick;
        menu(15, r.menu_fill);
        menu(16, r.movie_fill);
        xbox_frontend_hint = r.frontend;
        dev().clear_log();
        const uint32_t n = g_present_n;
        present();
        EXPECT_EQ(g_present_n, n + 1);
        EXPECT_EQ(g_wide_prev, r.wide);
        EXPECT_EQ(g_frame_3d, 0u);
        const auto pictures = draws_with(g_ps_present);
        ASSERT_EQ(pictures.size(), 1u);
        const float* v = pictures[0].bound.viewport;
        // The corner is compared exactly because it is a whole pixel; the size keeps its fraction
        // and gets a tolerance.
        EXPECT_EQ(v[0], r.vx);
        EXPECT_EQ(v[1], r.vy);
        EXPECT_NEAR(v[2], r.vw, 0.05f);
        EXPECT_NEAR(v[3], r.vh, 0.05f);
        EXPECT_EQ(pictures[0].bound.rtv, g_sc_rtv);
        EXPECT_EQ(pictures[0].bound.views[0], shown->srv);
        // The scissor is the whole client area even where the picture is larger than it, so a
        // zoomed picture is cut at the window's edge.
        EXPECT_EQ(pictures[0].bound.scissor.right, r.w);
        EXPECT_EQ(pictures[0].bound.scissor.bottom, r.h);
        float map[5];
        // The published map is the viewport as fractions of the client area, then the widening
        // factor. The 4:3 row gives 240 / 1920 = 0.125 for the left edge and 1440 / 1920 = 0.75
        // for the width.
        xbox_PresentMap(map);
        EXPECT_NEAR(map[0], r.vx / static_cast<float>(r.w), 1e-5f);
        EXPECT_NEAR(map[1], r.vy / static_cast<float>(r.h), 1e-5f);
        EXPECT_NEAR(map[2], r.vw / static_cast<float>(r.w), 1e-4f);
        EXPECT_NEAR(map[3], r.vh / static_cast<float>(r.h), 1e-4f);
        EXPECT_NEAR(map[4], r.wide_factor, 1e-6f);
        // b2: 640 / guest size and the texel size.
        std::vector<uint8_t> b2 = pictures[0].ps_constants[2];
        ASSERT_GE(b2.size(), 16u);
        float c[4];
        memcpy(c, b2.data(), 16);
        EXPECT_FLOAT_EQ(c[0], 1.0f);
        EXPECT_FLOAT_EQ(c[1], 1.0f);
        EXPECT_FLOAT_EQ(c[2], 1.0f / static_cast<float>(shown->tw));
    }
}

TEST_F(Presenter, TheBackBufferIsClearedToBlackAndPresented) {
    present();
    ASSERT_NE(g_sc, nullptr);
    ASSERT_EQ(dxgi.presents.size(), 1u);
    EXPECT_EQ(dxgi.presents[0].sync, 1u);
    bool cleared = false;
    // Compared by prefix, since the log line goes on after the call's name.
    for (const std::string& l : dev().log()) cleared = cleared || l.rfind("clear_target", 0) == 0;
    EXPECT_TRUE(cleared);
    // Vertical sync off with tearing: the tearing flag.
    g_vsync_on = 0;
    present();
    EXPECT_EQ(dxgi.presents.back().sync, 0u);
    EXPECT_EQ(dxgi.presents.back().flags, PLAT_DXGI_PRESENT_ALLOW_TEARING);
    EXPECT_GT(g_perf_present_ticks.load(), 0u);
}

TEST_F(Presenter, FollowsTheClientSizeAndRemakesWhenAsked) {
    present();
    ASSERT_EQ(dxgi.creations.size(), 1u);
    g_win.w = 1280;
    g_win.h = 720;
    // Emptied so that the first call of the next present is the resize itself and not something
    // from the creation.
    dxgi.calls.clear();
    present();
    // A new client size resizes the existing swap chain; only a request or another window makes a
    // new one.
    EXPECT_EQ(dxgi.creations.size(), 1u);
    EXPECT_EQ(dxgi.calls.front(), "resize 1280x720 flags 2048");
    EXPECT_EQ(g_sc_w, 1280u);
    // A request is good for one remake: the present that serves it clears the flag.
    g_sc_recreate = 1;
    present();
    EXPECT_EQ(dxgi.creations.size(), 2u);
    EXPECT_EQ(g_sc_recreate, 0);
    g_win.window = 0x78;
    present();
    EXPECT_EQ(dxgi.creations.size(), 3u) << "another window";
    EXPECT_EQ(g_sc_hwnd, 0x78u);
}

// The first present uploads everything once, the second gives the count of a steady frame.
// Comparing with that count, and not with zero, leaves room for buffers that are written every
// frame.
TEST_F(Presenter, PostConstantsAreUploadedOnlyWhenTheyChange) {
    present();
    auto uploads = [&] {
        int n = 0;
        for (const std::string& l : dev().log()) n += l.rfind("update_buffer", 0) == 0;
        return n;
    };
    dev().clear_log();
    present();
    const int steady = uploads();
    dev().clear_log();
    // Picks whichever of choices 0 and 1 is not the current one, so the constants change whatever
    // the user's brightness is.
    menu(10, xbox_GfxIndex(10) == 0 ? 1 : 0);  // brightness
    present();
    EXPECT_EQ(uploads(), steady + 1);
}

// Dumps: requests, the periodic schedule, the file, and failures.
std::vector<uint8_t> file_bytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which the size check in the caller then
    // catches.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Presenter, ARequestIsServedAtTheNextPresentAsATopDownBitmap) {
    TempDir dir;
    g_win.w = 64;
    g_win.h = 48;
    // One character over the longest path that is taken, cut to exactly 259. Such a request is
    // dropped whole: nothing is pending afterwards, not even a shortened name.
    const std::string too_long = (dir.path() / std::string(259, 'x')).string().substr(0, 259);
    xbox_PresentDumpRequest(too_long.c_str());
    EXPECT_STREQ(present_dump_pending_for_tests(), "");
    std::string path = (dir.path() / "shot").string();
    // Pads the name to exactly 258 characters, the longest accepted. A start of 30 characters gets
    // 224 of filler and the four of the extension. The start must not be longer than 254, as the
    // subtraction is unsigned.
    path += std::string(258 - path.size() - 4, 'y') + ".bmp";
    ASSERT_EQ(path.size(), 258u);
    xbox_PresentDumpRequest(path.c_str());
    present();
    EXPECT_STREQ(present_dump_pending_for_tests(), "") << "cleared";
    const std::vector<uint8_t> bytes = file_bytes(path);
    // A 54-byte header and four bytes a pixel, with no padding between rows: 54 + 12288 = 12342.
    ASSERT_EQ(bytes.size(), 54u + 4 * 64 * 48);
    // Little-endian fields: the file size 12342 is 0x3036, the pixel data 12288 is 0x3000, and the
    // height is -48, or 0xFFFFFFD0, because a negative height is how a BMP says its first row is
    // the top one. The bytes not listed are zero.
    const uint8_t header[54] = {'B', 'M', 0x36, 0x30, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                64, 0, 0, 0, 0xD0, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0, 0, 0, 0, 0, 0, 0x30, 0, 0};
    EXPECT_EQ(memcmp(bytes.data(), header, 54), 0);
    // The back buffer as drawn: black, opaque, from the clear.
    EXPECT_EQ(bytes[54 + 3], 0xFF);
}

TEST_F(Presenter, AnUnwritableDumpIsLoggedAndLeavesNoFile) {
    TempDir dir;
    g_win.w = 64;
    g_win.h = 48;
    // The parent directory is never created, so opening the file fails whatever rights the test
    // runs with.
    const std::string path = (dir.path() / "missing" / "shot.bmp").string();
    xbox_PresentDumpRequest(path.c_str());
    const std::string log = present();
    EXPECT_NE(log.find("[D3D11] frame dump " + path + " could not be written"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(path));
    // The staging copy cannot be read: the same line, no file.
    const std::string second = (dir.path() / "second.bmp").string();
    // Fails the read of the picture rather than the write. The directory exists this time, so a
    // file opened too early would be left behind and found by the last check.
    dev().fail[FakeD3dDevice::MAP] = PLAT_D3D_E_FAIL;
    xbox_PresentDumpRequest(second.c_str());
    EXPECT_NE(present().find("[D3D11] frame dump " + second + " could not be written"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(second));
}

// With period P the dumps fall on presents k where k % P is P / 2, counted from zero. A period of
// 4 gives 2 and 6 within nine presents; with no value set the dumps are 300 apart and start at
// 150. The value 0 behaves as unset, which 151 presents are just enough to show.
TEST_F(Presenter, PeriodicDumpsFallInTheMiddleOfEachPeriod) {
    TempDir dir;
    g_win.w = 16;
    g_win.h = 16;
    const std::string prefix = (dir.path() / "p").string();
    struct {
        const char* every;
        int presents;
        std::vector<int> dumped;  // present numbers
    } rows[] = {{nullptr, 751, {150, 450, 750}}, {"4", 9, {2, 6}}, {"0", 151, {150}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.every ? r.every : "unset");
        // Restarts the present count and the file numbers. The directory is emptied with it,
        // because an old file 000 would otherwise look like a dump of the new row.
        gpu_present_reset_for_tests();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        mk_setenv("VAVODO_PRESENT_DUMP", prefix.c_str());
        mk_setenv("VAVODO_PRESENT_DUMP_EVERY", r.every);
        mk_env_reset_for_tests();
        std::vector<int> seen;
        for (int k = 0; k < r.presents; k++) {
            present();
            char name[16];
            // Files are numbered by dump, not by present. Looking only for the next number after
            // each present ties that file to the present k that wrote it.
            snprintf(name, sizeof name, "%03zu.bmp", seen.size());
            if (std::filesystem::exists(prefix + name)) seen.push_back(k);
        }
        EXPECT_EQ(seen, r.dumped);
    }
}

// Depth probes: results two presents late, at most four points, clamped.
TEST_F(Presenter, DepthProbesAnswerTwoPresentsLate) {
    gsurf* z = gsurf_get(kZeta, 640, 480, 1);
    ASSERT_NE(z, nullptr);
    ASSERT_NE(g_ps_zprobe, nullptr);
    // More than can be served: the requests and results below hold four points.
    xbox_zprobe_n = 9;
    const float req[8] = {10, 20, -5, 1e9f, 639.9f, 479.9f, 100, 100};
    for (int i = 0; i < 8; i++) xbox_zprobe_req[i] = req[i];
    present();
    ASSERT_NE(g_zp_rt, nullptr);
    EXPECT_EQ(xbox_zprobe_seq.load(), 0u);
    // The staging copy of present 0 is read at present 2: plant its values.
    auto& st0 = FakeD3dDevice::texture_of(g_zp_st[0]);
    const float depths[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    memcpy(st0.levels[0].data(), depths, sizeof depths);
    dev().clear_log();
    present();
    EXPECT_EQ(xbox_zprobe_seq.load(), 0u);
    // The probe draw: the 4 × 1 target, slot 6, the probe constants.
    const auto probes = draws_with(g_ps_zprobe);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].bound.views[6], z->srv);
    EXPECT_EQ(probes[0].bound.viewport[2], 4.0f);
    EXPECT_EQ(probes[0].bound.viewport[3], 1.0f);
    // Present 2 reads the planted copy. The sequence number moves only when new results are out,
    // so a reader can tell fresh depths from old ones.
    present();
    EXPECT_EQ(xbox_zprobe_seq.load(), 1u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(xbox_zprobe_res[i].load(), depths[i]) << i;
    // D3D11 does not keep a texture bound for reading and as the depth target at once, so a view
    // left in the slot would get in the way of the next frame's drawing.
    EXPECT_EQ(dev().bound().views[6], nullptr) << "slot 6 unbound";
    // A copy the card is still drawing is not waited for: no new results.
    dev().fail[FakeD3dDevice::MAP] = PLAT_D3D_E_FAIL;
    present();
    EXPECT_EQ(xbox_zprobe_seq.load(), 1u);
    dev().fail[FakeD3dDevice::MAP] = 0;
    present();
    EXPECT_EQ(xbox_zprobe_seq.load(), 2u);
}

TEST_F(Presenter, ProbePointsAreScaledAndClamped) {
    gsurf* z = gsurf_get(kZeta, 640, 480, 1);
    ASSERT_NE(z, nullptr);
    xbox_zprobe_n = 9;  // four are served
    const float req[8] = {10, 20, -5, 1e9f, 639.9f, 479.9f, 100, 100};
    for (int i = 0; i < 8; i++) xbox_zprobe_req[i] = req[i];
    present();
    bool set_b4 = false;
    for (const std::string& l : dev().log()) set_b4 = set_b4 || l == "set_ps_constants 4";
    EXPECT_TRUE(set_b4);
    const std::vector<uint8_t>& bytes = FakeD3dDevice::buffer_of(present_probe_constants_for_tests()).bytes;
    ASSERT_GE(bytes.size(), 32u);
    float got[8];
    memcpy(got, bytes.data(), sizeof got);
    // Points arrive in 640 × 480 units and are scaled to the surface's real size, then held to its
    // last texel. At scale 1, -5 becomes 0, 1e9 becomes 479 and 639.9 becomes 639.
    const float sx = static_cast<float>(z->tw) / 640.0f, sy = static_cast<float>(z->th) / 480.0f;
    const float tw1 = static_cast<float>(z->tw - 1), th1 = static_cast<float>(z->th - 1);
    const float want[8] = {10 * sx, 20 * sy, 0, th1, std::min(639.9f * sx, tw1), std::min(479.9f * sy, th1),
                           100 * sx, 100 * sy};
    for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
}

TEST_F(Presenter, NoProbesWithoutADepthSurfaceOfTheShownSize) {
    // A depth surface does exist at this address, but at 320 × 240, while the shown one is 640 ×
    // 480. The probe must go by size, and must not even make its target.
    ASSERT_NE(gsurf_get(kZeta, 320, 240, 1), nullptr);
    xbox_zprobe_n = 1;
    present();
    EXPECT_TRUE(draws_with(g_ps_zprobe).empty());
    EXPECT_EQ(g_zp_rt, nullptr);
}

// Overlay items of the modifications.
std::vector<xbox_overlay_item> g_items;
// Writes no more than capacity but returns the full number of items. The answer can therefore be
// larger than what was written, and the caller has to hold it to its own limit.
int give_items(xbox_overlay_item* out, int capacity) {
    int n = 0;
    for (const auto& it : g_items)
        if (n < capacity) out[n++] = it;
    return static_cast<int>(g_items.size());
}

TEST_F(Presenter, OverlayItemsArePlacedAndDrawnIntoTheSurface) {
    static const uint32_t px[4 * 2] = {0xFF112233u, 0xFF112233u, 0xFF112233u, 0xFF112233u,
                                       0xFF445566u, 0xFF445566u, 0xFF445566u, 0xFF445566u};
    // Worked out for an item from 100 to 200. The left rule divides by the factor: 75 to 150. The
    // right rule does the same from the right edge: 640 - 540 / 1.3333 = 235 to 310. The HUD rule
    // shrinks around the middle, 320: 155 to 230. The width is 75 each time, so only the position
    // tells the rules apart.
    struct {
        const char* name;
        uint32_t flags;
        int hud;
        float left, right;  // placed in guest units on a 16:9 wide frame
        bool left_region = false;  // a HUD piece noted over the item this frame
    } rows[] = {
        {"left edge", XBOX_OVERLAY_LEFT, 0, 100 / 1.3333334f, 200 / 1.3333334f},
        {"right edge", XBOX_OVERLAY_RIGHT, 0, 640 - 540 / 1.3333334f, 640 - 440 / 1.3333334f},
        {"both bits: the left rule", XBOX_OVERLAY_LEFT | XBOX_OVERLAY_RIGHT, 0, 100 / 1.3333334f,
         200 / 1.3333334f},
        {"HUD rule", 0, 0, (100 - 320) / 1.3333334f + 320, (200 - 320) / 1.3333334f + 320},
        {"menu keeps the HUD centred", XBOX_OVERLAY_LEFT, 1, (100 - 320) / 1.3333334f + 320,
         (200 - 320) / 1.3333334f + 320},
        {"HUD rule in a left-hand region", 0, 0, 100 / 1.3333334f, 200 / 1.3333334f, true},
        {"menu keeps the HUD centred in a left-hand region", 0, 1, (100 - 320) / 1.3333334f + 320,
         (200 - 320) / 1.3333334f + 320, true},
    };
    xbox_overlay_cb = give_items;
    g_aspect = 16.0f / 9.0f;
    g_ws_cam_tick = 1;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        menu(14, r.hud);
        g_items = {{px, 4, 2, r.flags, 100, 50, 100, 20, 0}};
        // Set again for each row because the present clears it; without it the second row would
        // not be a wide frame.
        g_frame_3d = 1;
        // Grouped at this present, before the items are placed.
        if (r.left_region) hud_note(90, 210, 40, 80);
        dev().clear_log();
        present();
        const auto copies = draws_with(g_ps_copy);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].bound.rtv, shown->ss_rtv) << "into the surface";
        // The item is drawn into the game's surface, not the back buffer, so its place is in
        // surface texels and no window size enters into it.
        const float sx = static_cast<float>(shown->tw) / 640.0f, sy = static_cast<float>(shown->th) / 480.0f;
        EXPECT_NEAR(copies[0].bound.viewport[0], r.left * sx, 1e-3f);
        EXPECT_NEAR(copies[0].bound.viewport[2], (r.right - r.left) * sx, 1e-3f);
        EXPECT_NEAR(copies[0].bound.viewport[1], 50 * sy, 1e-3f);
        EXPECT_NEAR(copies[0].bound.viewport[3], 20 * sy, 1e-3f);
        ASSERT_NE(copies[0].bound.blend, nullptr);
        const plat_d3d_blend_desc& b = FakeD3dDevice::desc_of(copies[0].bound.blend);
        EXPECT_EQ(b.src, 5u);
        EXPECT_EQ(b.dst, 6u);
        EXPECT_EQ(b.src_alpha, 2u);
        EXPECT_EQ(b.dst_alpha, 6u);
    }
}

// The steps build on each other: what a step costs depends on the size and change word left by the
// one before, so they cannot be reordered. Going from 4 × 4 to 8 × 2 keeps the pixel count and the
// word, which shows that the shape alone forces a new texture. The last step changes only a flag
// bit, and that counts as a new word.
TEST_F(Presenter, ItemTexturesAreRemadeOnASizeChangeAndUploadedOnAChangeWord) {
    static uint32_t px[64] = {};
    present();  // the swap chain and its back buffer
    xbox_overlay_cb = give_items;
    struct {
        const char* name;
        int w, h;
        uint32_t change;
        int textures, uploads;
    } steps[] = {
        {"first", 4, 4, 1, 1, 1},       {"same word", 4, 4, 1, 0, 0}, {"new word", 4, 4, 2, 0, 1},
        {"new size", 8, 2, 2, 1, 1},    {"flags count", 8, 2, 2 | XBOX_OVERLAY_LEFT, 0, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        g_items = {{px, s.w, s.h, s.change, 0, 0, 10, 10, 0}};
        const int textures = dev().count(FakeD3dDevice::TEXTURE);
        const int uploads = dev().count(FakeD3dDevice::UPDATE_TEXTURE);
        present();
        EXPECT_EQ(dev().count(FakeD3dDevice::TEXTURE) - textures, s.textures);
        EXPECT_EQ(dev().count(FakeD3dDevice::UPDATE_TEXTURE) - uploads, s.uploads);
    }
    // Items without pixels or with no size are skipped; a hook saying more
    // than eight is held to eight.
    g_items.assign(10, {px, 2, 2, 7, 0, 0, 4, 4, 0});
    g_items[0].pixels = nullptr;
    g_items[1].width = 0;
    g_items[2].height = -3;
    dev().clear_log();
    present();
    EXPECT_EQ(draws_with(g_ps_copy).size(), 5u);
}

TEST_F(Presenter, MenuBitmapsAreCentredOrPlacedAndSkippedWhenTheirTextureFails) {
    present();
    static uint32_t px[100 * 50] = {};
    struct {
        const char* name;
        int x, y;
        float vx, vy;
    } rows[] = {{"centred", -1, -1, (1920 - 100) / 2, (1080 - 50) / 2}, {"placed", 30, 40, 30, 40},
                {"centred across", -1, 7, 910, 7}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Set by hand, as the bitmap is drawn outside present().
        draws_before = dev().draws().size();
        gpu_draw_menu_at(1, px, 100, 50, 3, r.x, r.y);
        // Without a menu shader the copy shader draws the bitmap, so the test looks for whichever
        // is in use.
        auto menus = draws_with(g_ps_menu ? g_ps_menu : g_ps_copy);
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_EQ(menus[0].bound.viewport[0], r.vx);
        EXPECT_EQ(menus[0].bound.viewport[1], r.vy);
        EXPECT_EQ(menus[0].bound.viewport[2], 100.0f);
        EXPECT_EQ(menus[0].bound.rtv, g_sc_rtv);
    }
    dev().fail[FakeD3dDevice::TEXTURE] = PLAT_D3D_E_FAIL;
    draws_before = dev().draws().size();
    // Another first argument and another size than in the rows, so a texture has to be made and
    // the failure is met.
    gpu_draw_menu_at(2, px, 10, 10, 1, 0, 0);
    EXPECT_EQ(dev().draws().size(), draws_before);
    dev().fail[FakeD3dDevice::TEXTURE] = 0;
}

// The pointer and menu code asks where a point is anchored: the regions
// grouped at the last present and the factor of the picture it showed.
TEST_F(Presenter, HudWidePlaceAnswersFromTheLastPresentsRegions) {
    // The boxes noted below are given as left, right, top, bottom. The point (201, 61) lies one
    // unit outside the box that ends at 200 and 60 and is still anchored left, so a region reaches
    // slightly past its noted edges.
    struct {
        const char* name;
        bool wide, noted;
        int hud;
        float x, y;
        int anchor;
    } rows[] = {
        {"a left-hand region", true, true, 0, 100, 40, 1},
        {"a right-hand region", true, true, 0, 500, 40, 2},
        {"a region across the middle", true, true, 0, 320, 300, 0},
        {"outside every region", true, true, 0, 320, 450, 0},
        {"one unit outside the left-hand region", true, true, 0, 201, 61, 1},
        {"nothing noted in the frame before", true, false, 0, 100, 40, 0},
        {"the picture not widened", false, true, 0, 100, 40, 0},
        {"the hud setting keeps the HUD centred", true, true, 1, 100, 40, 0},
    };
    g_aspect = 16.0f / 9.0f;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        menu(14, r.hud);
        // Noted before the present, which does the grouping. The row that notes nothing shows that
        // regions of the row before do not live on.
        if (r.noted) {
            hud_note(20, 200, 20, 60);
            hud_note(450, 620, 20, 60);
            hud_note(260, 380, 280, 320);
        }
        g_frame_3d = r.wide;
        g_ws_cam_tick = r.wide;
        present();
        float factor = 0;
        EXPECT_EQ(xbox_HudWidePlace(r.x, r.y, &factor), r.anchor);
        // The factor is written even when the answer is 0; it describes the picture, not the
        // point.
        EXPECT_NEAR(factor, r.wide ? 1.3333333f : 1.0f, 1e-6f);
        EXPECT_EQ(xbox_HudWidePlace(r.x, r.y, nullptr), r.anchor) << "without room for the factor";
    }
}

// The game thread asks while the render thread groups frame after frame.
// The two layouts alternate with a left-hand region first and another one
// away from the point: whatever mixture of two frames a reader sees, it
// answers left (and ThreadSanitizer checks that the tables are shared
// soundly).
TEST_F(Presenter, HudWidePlaceReadsTheRegionsWhileTheyAreReplaced) {
    // This present publishes a widened picture and a first region before the reader starts, so
    // there is no moment at which 0 would be a correct answer.
    g_aspect = 16.0f / 9.0f;
    g_frame_3d = 1;
    g_ws_cam_tick = 1;
    hud_note(20, 200, 20, 60);
    present();
    std::atomic<bool> done{false};
    std::atomic<int> answers{0}, wrong{0};
    std::thread game([&] {
        // Goes on until there is at least one answer, in case the thread first runs after the loop
        // below has finished. Otherwise the test could pass without asking anything.
        while (!done.load() || answers.load() == 0) {
            if (xbox_HudWidePlace(100, 40, nullptr) != 1) wrong++;
            answers++;
        }
    });
    // Calls the grouping directly instead of presenting, which makes the replacements follow
    // closely on each other and leaves the picture's factor as it was.
    for (int f = 0; f < 3000; f++) {
        if (f % 2) {
            // Both layouts have (100, 40) inside their first box, 20 to 200 by 20 to 60 here and
            // 50 to 150 by 30 to 50 in the other, and keep the second box well away from it.
            hud_note(20, 200, 20, 60);
            hud_note(450, 620, 300, 340);
        } else {
            hud_note(50, 150, 30, 50);
            hud_note(500, 600, 400, 420);
        }
        hud_group();
    }
    done = true;
    // The counters are final only after the join.
    game.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << answers.load();
}

TEST_F(Presenter, FrameCapScheduleFollowsTheFrameClock) {
    xbox_frame_cap_hz = 60;
    present();
    EXPECT_NE(g_pace_next, 0u);
    xbox_frame_cap_hz = 0;
    present();
    EXPECT_EQ(g_pace_next, 0u) << "no cap clears the schedule";
}

// The scripted clock's reading. It is global for the same reason as g_win: the clock override is a
// lambda without captures.
uint64_t g_counter;
int g_pace_waits;

// On the fast clock no present waits: neither for the cap's schedule nor
// for the vertical blank. Otherwise two presents at one moment wait once.
TEST_F(Presenter, OnTheFastClockNoPresentWaits) {
    g_counter = 5000000;
    // One million ticks a second, so g_counter counts microseconds. Time stands still unless a
    // test moves it.
    mk_clock_overrides_for_tests({nullptr, [] { return g_counter; }, [] { return uint64_t{1000000}; }});
    gpu_pacing_set_wait_for_tests([](uint64_t) { g_pace_waits++; });
    xbox_frame_cap_hz = 60;
    for (int unpaced : {0, 1}) {
        SCOPED_TRACE(unpaced);
        // Clears the schedule between the rounds, so the unpaced round cannot inherit one and its
        // zero is its own doing.
        gpu_pacing_reset_for_tests();
        xbox_unpaced_frames = unpaced;
        g_pace_waits = 0;
        // The first present only sets the schedule. The second comes at the same instant, ahead of
        // its turn, and is the one that waits.
        for (int k = 0; k < 2; k++) {
            g_vsync_on = 1;  // the settings' pass after a present may have changed it
            present();
            EXPECT_EQ(dxgi.presents.back().sync, unpaced ? 0u : 1u);
        }
        EXPECT_EQ(g_pace_waits, unpaced ? 0 : 1);
        EXPECT_EQ(g_pace_next != 0, !unpaced);
    }
    xbox_unpaced_frames = 0;
    // An empty set of overrides puts the real clock back; it has to happen before the test ends,
    // as the overrides are global.
    mk_clock_overrides_for_tests({});
}

TEST_F(Presenter, ASlowFrameIsReportedAtMostOnceASecond) {
    g_counter = 5000000;
    mk_clock_overrides_for_tests({nullptr, [] { return g_counter; }, [] { return uint64_t{1000000}; }});
    // The rows are one timeline. After the first report come 40, 10 and 1000 ms, so the last row
    // is 1100 ms later and may report again. The one-second frame is silent although enough time
    // has passed, because the render thread was busy for only 15 ms of it: both a long frame and a
    // busy thread are needed. The first present has no earlier one to measure from.
    struct {
        const char* name;
        uint64_t step_us, busy_us;
        const char* line;  // null: no report
    } rows[] = {
        {"first present", 0, 0, nullptr},
        {"slow and busy", 30000, 25000, "[SLOWFRAME] 30.0 ms (render thread busy 25.0): "},
        {"again within a second", 40000, 30000, nullptr},
        {"fast", 10000, 9000, nullptr},
        {"slow but idle", 1000000, 15000, nullptr},
        {"a second later", 50000, 21000, "[SLOWFRAME] 50.0 ms (render thread busy 21.0): "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        g_counter += r.step_us;
        // A running total like the clock, so the busy time of a frame is the difference between
        // two presents.
        g_perf_rt_ticks += r.busy_us;
        // Set for every row, since the present sets it back to zero whether or not it reports.
        g_slow_rb_n = 3;
        const std::string log = present();
        if (r.line) {
            EXPECT_NE(log.find(r.line), std::string::npos) << log;
            EXPECT_NE(log.find(", 3 readbacks,"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("[SLOWFRAME]"), std::string::npos) << log;
        }
        EXPECT_EQ(g_slow_rb_n, 0u) << "reset at every present";
    }
    mk_clock_overrides_for_tests({});
}

}  // namespace
