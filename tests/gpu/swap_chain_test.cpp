// The presenter's swap chain on the fake device and a scripted DXGI:
// creation with its fallbacks, HDR, resizing and presenting.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "dxgi_fake.h"
#include "gpu/gpu_backend.h"
#include "gpu/swap_chain.h"
#include "input/gfx_settings.h"

namespace VAVODO_TEST_FILE {

using d3d_test::FakeDxgi;

// The last values given to the two window callbacks, where -1 means not called. They are globals
// because the callbacks are lambdas without captures and have no other place to record to.
int g_owned = -1, g_menu = -1;

class SwapChain : public d3d_test::RunningBackEnd {
public:
    FakeDxgi dxgi;
    // FakeDxgi::open has no object of its own to work on, so current() is pointed at this test's
    // fake before the factory is installed. The two switches and setting 32, the wish for HDR, are
    // cleared so that each test starts with a plain swap chain.
    void ready() override {
        dxgi.device = &dev();
        FakeDxgi::current() = &dxgi;
        gpu_swap_set_factory_for_tests(FakeDxgi::open);
        g_owned = g_menu = -1;
        gpu_swap_set_window_calls_for_tests([](int v) { g_owned = v; }, [](int v) { g_menu = v; });
        for (const char* v : {"VAVODO_NO_TEARING", "VAVODO_BLT_MODEL"}) mk_setenv(v, nullptr);
        mk_env_reset_for_tests();
        gfx_set(32, 0);
    }
    // The swap chain is dropped while the fake DXGI and the device behind it still exist, and only
    // then are the factory and the callbacks taken away. The base comes last because it owns the
    // device.
    void TearDown() override {
        gpu_swap_reset_for_tests();
        gpu_swap_set_factory_for_tests(nullptr);
        gpu_swap_set_window_calls_for_tests(nullptr, nullptr);
        for (const char* v : {"VAVODO_NO_TEARING", "VAVODO_BLT_MODEL"}) mk_setenv(v, nullptr);
        gfx_set(32, 0);
        d3d_test::RunningBackEnd::TearDown();
    }
    std::string make(uintptr_t window = 0x1234, uint32_t w = 640, uint32_t h = 480) {
        testing::internal::CaptureStderr();
        gpu_swap_make(window, w, h);
        return testing::internal::GetCapturedStderr();
    }
};

// The closing bracket in kFlip matters: without it the text would also be found inside the longer
// tearing line, and a search could not tell the two apart.
const char* kFlipTear = "[D3D11] presenting to the game window (flip model; with vsync off, frames go out at once)";
const char* kFlip = "[D3D11] presenting to the game window (flip model)";
const char* kBlt = "[D3D11] presenting to the game window (blt model)";

// Creation: what the factory answers, what is made and said.
struct CreateCase {
    const char* name;
    bool tearing;
    const char* no_tearing_env;
    const char* blt_env;
    // The answers to the creation attempts, in order. Attempts beyond the end of the list succeed,
    // so an empty list means that the first one works.
    std::vector<uint32_t> codes;
    // Expected: the attempts' buffer counts and flags, the tearing flag, the line.
    std::vector<uint32_t> buffers, flags;
    int tear;
    const char* line;
    bool made;
};

// The attempts go from flip with tearing to flip without, then to blt, and stop at the first that
// succeeds. In "flip refused" two failures use up the list, so the third attempt, with one buffer
// and no flags, is made. In "nothing made" even a code of 1 counts as a refusal, and the log names
// the last code.
TEST_F(SwapChain, CreationFallsBackFromTearingToNoTearingToBltModel) {
    const uint32_t kTear = PLAT_DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    const CreateCase cases[] = {
        {"tearing", true, nullptr, nullptr, {}, {2}, {kTear}, 1, kFlipTear, true},
        {"no tearing offered", false, nullptr, nullptr, {}, {2}, {0}, 0, kFlip, true},
        {"tearing switched off", true, "1", nullptr, {}, {2}, {0}, 0, kFlip, true},
        {"tearing refused", true, nullptr, nullptr, {PLAT_D3D_E_FAIL}, {2, 2}, {kTear, 0}, 0, kFlip, true},
        {"flip refused", true, nullptr, nullptr, {PLAT_D3D_E_FAIL, PLAT_D3D_E_FAIL}, {2, 2, 1}, {kTear, 0, 0}, 0,
         kBlt, true},
        {"flip refused without tearing", false, nullptr, nullptr, {PLAT_D3D_E_FAIL}, {2, 1}, {0, 0}, 0, kBlt, true},
        {"blt asked for", true, nullptr, "1", {}, {1}, {0}, 0, kBlt, true},
        {"nothing made", true, nullptr, nullptr, {1, 1, 0x887A0001u}, {2, 2, 1}, {kTear, 0, 0}, 0,
         "[D3D11] CreateSwapChain failed: 0x887A0001", false},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The chain of the case before is dropped first, so its release does not end up in the
        // calls recorded for this case.
        gpu_swap_reset_for_tests();
        dxgi.creations.clear();
        dxgi.calls.clear();
        dxgi.tearing = c.tearing;
        dxgi.create_codes.assign(c.codes.begin(), c.codes.end());
        mk_setenv("VAVODO_NO_TEARING", c.no_tearing_env);
        mk_setenv("VAVODO_BLT_MODEL", c.blt_env);
        mk_env_reset_for_tests();
        const std::string log = make();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        ASSERT_EQ(dxgi.creations.size(), c.buffers.size());
        for (size_t i = 0; i < c.buffers.size(); i++) {
            EXPECT_EQ(dxgi.creations[i].buffers, c.buffers[i]) << i;
            EXPECT_EQ(dxgi.creations[i].flags, c.flags[i]) << i;
            // Two buffers stand for the flip model and one for the blt model, so the buffer count
            // tells which effect to expect.
            EXPECT_EQ(dxgi.creations[i].swap_effect, c.buffers[i] == 2 ? PLAT_DXGI_SWAP_EFFECT_FLIP_DISCARD
                                                                       : PLAT_DXGI_SWAP_EFFECT_DISCARD);
            EXPECT_EQ(dxgi.creations[i].window, 0x1234u);
            EXPECT_EQ(dxgi.creations[i].width, 640u);
            EXPECT_EQ(dxgi.creations[i].height, 480u);
        }
        EXPECT_EQ(g_tear, c.tear);
        EXPECT_EQ(g_sc != nullptr, c.made);
        EXPECT_EQ(g_sc_hwnd, c.made ? 0x1234u : 0u);
        // DXGI leaves the window alone and the factory is given back.
        EXPECT_NE(std::find(dxgi.calls.begin(), dxgi.calls.end(), "leave window 4660"), dxgi.calls.end());
        EXPECT_EQ(dxgi.calls.back(), "release factory");
    }
}

// Without a factory no creation is attempted, and the log stays empty, unlike the failed creations
// above, which are reported.
TEST_F(SwapChain, NoFactoryMakesNoSwapChainAndSaysNothing) {
    dxgi.open_code = PLAT_D3D_E_NOTIMPL;
    EXPECT_EQ(make(), "");
    EXPECT_EQ(g_sc, nullptr);
    EXPECT_TRUE(dxgi.creations.empty());
}

// HDR: what the window's output reports and what the swap chain takes.
struct HdrCase {
    const char* name;
    bool has_output;
    uint32_t color_space;
    float peak;
    // The answer to setting the scRGB colour space on a chain that has already been made; 0
    // accepts it.
    uint32_t color_space_code;
    const char* blt_env;
    // Expected.
    int hdr_on;
    // The peak starts at 600 in each case. A screen with HDR on replaces it with its own 1000,
    // while a peak of 80 is too dim to be used and leaves 600. The value is taken even where HDR
    // then fails, as in the scRGB and blt cases.
    float hdr_peak;
    std::vector<uint32_t> formats;  // of the creations
    std::vector<const char*> lines;
    std::vector<const char*> absent;
};

// HDR needs an output in colour space 12, a flip-model chain and a chain that accepts scRGB. If
// the last step fails, the FP16 chain has already been made, so the formats show two creations,
// F16 and then BGRA. A chain without the needed interface falls back too, but without the line
// about the refused scRGB.
TEST_F(SwapChain, HdrFollowsTheScreenAndFallsBackToTheNormalPicture) {
    const uint32_t F16 = PLAT_DXGI_FORMAT_R16G16B16A16_FLOAT, BGRA = PLAT_DXGI_FORMAT_B8G8R8A8_UNORM;
    const char* kOn = "[D3D11] HDR on (an FP16 scRGB picture)";
    const char* kOff = "[D3D11] HDR asked for, but this screen has Windows HDR off (or none): the normal picture";
    const char* kRefused = "[D3D11] HDR: the screen won't take scRGB: the normal picture";
    const HdrCase cases[] = {
        {"HDR on", true, 12, 1000.0f, 0, nullptr, 1, 1000.0f, {F16}, {kOn, "[D3D11] HDR: the screen's peak 1000 nits"},
         {kRefused}},
        {"dim peak", true, 12, 80.0f, 0, nullptr, 1, 600.0f, {F16}, {kOn, "peak 600 nits"}, {}},
        {"HDR off on the screen", true, 0, 400.0f, 0, nullptr, 0, 600.0f, {BGRA}, {kOff}, {kOn}},
        {"no output", false, 12, 1000.0f, 0, nullptr, 0, 600.0f, {BGRA}, {kOff}, {kOn}},
        {"scRGB refused", true, 12, 1000.0f, PLAT_DXGI_ERROR_UNSUPPORTED, nullptr, 0, 1000.0f, {F16, BGRA},
         {kOn, kRefused, kFlipTear}, {}},
        {"no DXGI 1.4 swap chain", true, 12, 1000.0f, PLAT_E_NOINTERFACE, nullptr, 0, 1000.0f, {F16, BGRA}, {kOn},
         {kRefused}},
        {"blt model", true, 12, 1000.0f, 0, "1", 0, 1000.0f, {BGRA}, {kBlt}, {}},
    };
    for (const HdrCase& c : cases) {
        SCOPED_TRACE(c.name);
        gpu_swap_reset_for_tests();
        // Set before make(), since this is the value that has to survive when the screen's peak is
        // not used.
        g_hdr_peak = 600.0f;
        gfx_set(32, 1);
        dxgi.creations.clear();
        dxgi.calls.clear();
        dxgi.has_output = c.has_output;
        dxgi.output = {c.color_space, c.peak};
        dxgi.color_space_code = c.color_space_code;
        mk_setenv("VAVODO_BLT_MODEL", c.blt_env);
        mk_env_reset_for_tests();
        const std::string log = make();
        for (const char* l : c.lines) EXPECT_NE(log.find(l), std::string::npos) << l << "\n" << log;
        for (const char* l : c.absent) EXPECT_EQ(log.find(l), std::string::npos) << l << "\n" << log;
        EXPECT_EQ(g_hdr_on, c.hdr_on);
        // The wish stays 1 even when HDR could not be switched on; g_hdr_on holds the outcome.
        EXPECT_EQ(g_hdr_want, 1);
        EXPECT_FLOAT_EQ(g_hdr_peak, c.hdr_peak);
        ASSERT_EQ(dxgi.creations.size(), c.formats.size());
        for (size_t i = 0; i < c.formats.size(); i++) EXPECT_EQ(dxgi.creations[i].format, c.formats[i]) << i;
        EXPECT_NE(g_sc, nullptr);
        // After a fallback the first chain must have been released, or two would be alive on one
        // window.
        EXPECT_EQ(dxgi.live_chains, 1);
    }
}

TEST_F(SwapChain, HdrNotWantedAsksNothingOfTheOutput) {
    const std::string log = make();
    EXPECT_EQ(g_hdr_want, 0);
    EXPECT_EQ(log.find("HDR"), std::string::npos);
    // Without the wish for HDR the window's output is not even looked up.
    EXPECT_EQ(std::find(dxgi.calls.begin(), dxgi.calls.end(), "output"), dxgi.calls.end());
}

TEST_F(SwapChain, FitResizesOnAChangeAndMakesTheView) {
    make();
    ASSERT_NE(g_sc, nullptr);
    EXPECT_TRUE(gpu_swap_fit(800, 600));
    EXPECT_EQ(g_sc_w, 800u);
    EXPECT_EQ(g_sc_h, 600u);
    ASSERT_NE(g_sc_rtv, nullptr);
    // The view is followed back to its texture to show that it belongs to the resized back buffer
    // and not to one of the old size.
    auto& tex = vavodo_test::FakeD3dDevice::texture_of(vavodo_test::FakeD3dDevice::view_of(g_sc_rtv).texture);
    EXPECT_EQ(tex.desc.width, 800u);
    EXPECT_EQ(tex.desc.height, 600u);
    // Remembering the count serves twice: the same size must add no call, and the next call
    // recorded, at this index, must be the resize.
    const size_t calls = dxgi.calls.size();
    EXPECT_TRUE(gpu_swap_fit(800, 600));
    EXPECT_EQ(dxgi.calls.size(), calls) << "the same size changes nothing";
    EXPECT_TRUE(gpu_swap_fit(1024, 768));
    EXPECT_EQ(dxgi.calls[calls], "resize 1024x768 flags 2048") << "the tearing flag is passed again";

    // A refused resize is logged and the buffer taken as it is.
    dxgi.resize_code = PLAT_D3D_E_FAIL;
    testing::internal::CaptureStderr();
    // The return value is left unchecked here; what counts is that the failed resize is logged.
    gpu_swap_fit(640, 400);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[D3D11] ResizeBuffers 640x400 failed"), std::string::npos);

    // Without a back buffer there is no view: the caller skips the present.
    dxgi.resize_code = 0;
    dxgi.back_buffer_code = PLAT_D3D_E_FAIL;
    EXPECT_FALSE(gpu_swap_fit(320, 200));
    EXPECT_EQ(g_sc_rtv, nullptr);
    dxgi.back_buffer_code = 0;
    // The size is the same as in the failed call, so a check of the size alone would skip the
    // work. The missing view has to cause another try.
    EXPECT_TRUE(gpu_swap_fit(320, 200)) << "tried again without a view";
}

// The first fit made two objects on the device, a back buffer and its view, and both must go with
// the old chain. The new chain has no view yet, and its width of 0 makes the next fit see a change
// of size whatever the window measures.
TEST_F(SwapChain, RemakingReleasesTheOldChainAndView) {
    make();
    gpu_swap_fit(640, 480);
    const int live = dev().live();
    make(0x99);
    EXPECT_EQ(dxgi.live_chains, 1);
    EXPECT_EQ(g_sc_rtv, nullptr);
    EXPECT_EQ(dev().live(), live - 2) << "the back buffer and its view";
    EXPECT_EQ(g_sc_hwnd, 0x99u);
    EXPECT_EQ(g_sc_w, 0u) << "the next fit resizes";
}

TEST_F(SwapChain, PresentSyncsOrTearsAndLogsAtMostFiveFailures) {
    make();
    gpu_swap_fit(640, 480);
    EXPECT_TRUE(gpu_swap_present(true));
    EXPECT_TRUE(gpu_swap_present(false));
    // Clearing the flag by hand stands for a chain made without tearing: the same unsynced present
    // must then drop the tearing flag.
    g_tear = 0;
    EXPECT_TRUE(gpu_swap_present(false));
    ASSERT_EQ(dxgi.presents.size(), 3u);
    EXPECT_EQ(dxgi.presents[0].sync, 1u);
    EXPECT_EQ(dxgi.presents[0].flags, 0u);
    EXPECT_EQ(dxgi.presents[1].sync, 0u);
    EXPECT_EQ(dxgi.presents[1].flags, PLAT_DXGI_PRESENT_ALLOW_TEARING);
    EXPECT_EQ(dxgi.presents[2].flags, 0u);

    // All seven presents fail and return false, but the log stops at five lines. The device
    // reports state 0, so the failures do not count as a lost device: the back end stays on and
    // the window callback is not called.
    dxgi.present_codes.assign(7, 0x887A0001u);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 7; i++) EXPECT_FALSE(gpu_swap_present(true));
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = 0; (at = log.find("[D3D11] Present failed: 0x887A0001 (device state 0x00000000)", at)) !=
                        std::string::npos;
         at++)
        lines++;
    EXPECT_EQ(lines, 5u);
    EXPECT_EQ(log.find("device lost"), std::string::npos) << "the device is fine";
    EXPECT_EQ(gpu_on(), 1);
    EXPECT_EQ(g_owned, -1);
}

// A device whose removed reason says it is gone.
class GoneDevice : public vavodo_test::FakeD3dDevice {
public:
    // Any present failure makes the code ask the device for this reason; the non-zero answer is
    // what turns it into a lost device.
    uint32_t removed_reason() override { return 0x887A0005u; }
};

TEST_F(SwapChain, ARemovedDeviceHandsTheWindowBack) {
    GoneDevice gone;
    plat_d3d_device* was = g_dev;
    // The chain is made on the working device, and the gone one is put in just for the present
    // that fails.
    make();
    g_dev = &gone;
    dxgi.present_codes.assign(1, 0x887A0005u);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gpu_swap_present(false));
    const std::string log = testing::internal::GetCapturedStderr();
    // The gone device is a local object, so g_dev must be put back before the test ends and the
    // base tears down.
    g_dev = was;
    EXPECT_NE(log.find("[D3D11] Present failed: 0x887A0005 (device state 0x887A0005)"), std::string::npos) << log;
    EXPECT_NE(log.find("[D3D11] graphics device lost; switching to the software renderer"), std::string::npos);
    EXPECT_EQ(gpu_on(), 0);
    // Both callbacks got 0: the window and its menu are handed back, as the software renderer
    // takes over.
    EXPECT_EQ(g_owned, 0);
    EXPECT_EQ(g_menu, 0);
}

}  // namespace
