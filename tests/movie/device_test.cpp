// The movie device on the recording fakes: creation from present parameters
// with its defaults, creation failures at every step leaving nothing made,
// clears, render targets, the reference count and the release, presents
// with their statistics and a quit request that stops the movie, not the
// process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "movie/d3d8_device.h"
#include "movie/d3d8_draws.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_surfaces.h"
#include "movie/ff_shaders.h"
#include "platform/d3d11_movie.h"
#include "platform/window_native.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/d3d11_fake.h"
#include "support/d3d11_movie_fake.h"
#include "support/test_files.h"

#include "movie_fixture.h"
#include "real_window_device.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;
using vavodo_test::FakeMovieD3d;


// Each row opens a device and compares what the swap chain was asked for with the present
// parameters. A zero width, height or buffer count is replaced on its own: 0x600 becomes 640x600,
// 800x0 becomes 800x480, and a count of 0 becomes 1.
TEST_F(MovieDevice, PresentParametersGiveTheSwapChain) {
    struct Case {
        uint32_t width, height, count;
        uint32_t want_width, want_height, want_buffers;
    };
    const Case cases[] = {
        {0, 600, 1, 640, 600, 1},
        {800, 0, 0, 800, 480, 1},
        {320, 240, 3, 320, 240, 3},
    };
    for (const Case& c : cases) {
        d3d8_present_parameters p = params(c.width, c.height, c.count);
        ASSERT_EQ(create(&p, 0x77), D3D8_OK);
        EXPECT_EQ(movie.opened_with().width, c.want_width);
        EXPECT_EQ(movie.opened_with().height, c.want_height);
        EXPECT_EQ(movie.opened_with().buffers, c.want_buffers);
        EXPECT_EQ(movie.opened_with().format, static_cast<uint32_t>(PLAT_DXGI_FORMAT_R8G8B8A8_UNORM));
        EXPECT_EQ(movie.opened_with().window, 0x77u) << "the focus window stands in";
        // Creation writes the chosen window back into the caller's parameters, so p cannot be
        // treated as input only.
        EXPECT_EQ(p.hDeviceWindow, 0x77u) << "and the caller's record says so";
        EXPECT_EQ(d3d8_GetBackbufferWidth(), c.want_width);
        EXPECT_EQ(d3d8_GetBackbufferHeight(), c.want_height);
        // The device is a single global object, so each row has to release it fully before the
        // next one creates it again.
        EXPECT_EQ(dev_Release(&g_device), 0u);
        EXPECT_EQ(live(), 0);
    }
}

TEST_F(MovieDevice, CreationSetsTheDefaults) {
    ASSERT_EQ(create(), D3D8_OK);
    EXPECT_EQ(xbox_GetD3DDevice(), &g_device);
    const d3d8_device_record& r = g_device_state;
    // Pairs of render state index and default value. Indices not listed are expected to be zero,
    // and the loop walks all 256, so an added or changed default needs an entry here.
    const std::pair<int, uint32_t> states[] = {{7, 1},  {8, 3},  {9, 2},  {14, 1}, {19, 2},
                                               {20, 1}, {22, 3}, {23, 4}, {25, 8}, {168, 15}};
    uint32_t expected[256] = {};
    for (const auto& s : states) expected[s.first] = s.second;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(r.render_states[i], expected[i]) << "render state " << i;
    // Stage states start at zero except number 11, which holds the stage's own index: stage 2
    // expects 2 there, and 0 in its other 31 entries.
    for (uint32_t stage = 0; stage < 4; ++stage)
        for (uint32_t s = 0; s < 32; ++s)
            EXPECT_EQ(r.stage_states[stage][s], s == 11 ? stage : 0u) << stage << "/" << s;
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so every transform has to start as
    // the identity.
    for (const auto& m : r.transforms)
        for (int i = 0; i < 16; ++i) ASSERT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(r.viewport.Width, 640u);
    EXPECT_EQ(r.viewport.Height, 480u);
    EXPECT_EQ(r.viewport.MaxZ, 1.0f);
    EXPECT_EQ(r.ref, 1);
    // Creation also binds the default views, so drawing can start without a SetRenderTarget call.
    EXPECT_EQ(fake.bound().rtv, r.default_rtv);
    EXPECT_EQ(fake.bound().dsv, r.default_dsv);
    EXPECT_NE(log().find("D3D8: Fixed-function shaders compiled OK (multi-texture + lighting + fog)\n"),
              std::string::npos);
    EXPECT_NE(log().find("D3D8: Device created (640x480)\n"), std::string::npos);
    EXPECT_NE(log().find("NV2A combiners: Initialized (cache size=128)\n"), std::string::npos);
    EXPECT_NE(log().find("D3D8 VSH: Vertex shader translator initialized\n"), std::string::npos);
}

// With no Direct3D library the failure has to be reported as not implemented, and the global
// getter must answer null, not a half-made device.
TEST_F(MovieDevice, NoLibraryIsNotImplemented) {
    has_library = false;
    EXPECT_EQ(create(), D3D8_E_NOTIMPL);
    EXPECT_NE(log().find("D3D8: Failed to create D3D11 device: 0x80004001\n"), std::string::npos);
    EXPECT_EQ(xbox_GetD3DDevice(), nullptr);
}

// Each step of creation failing in turn leaves nothing made behind.
TEST_F(MovieDevice, AFailingCreationStepReleasesWhatWasMade) {
    // One row for each step that can fail: arrange sets the fault on the fixture's fakes, and line
    // is the log text expected, or null where none is checked. The lambdas capture nothing, so
    // they fit a plain function pointer and get the fixture as an argument.
    struct Case {
        const char* step;
        void (*arrange)(MovieDevice*);
        const char* line;
    };
    const Case cases[] = {
        {"device and chain", [](MovieDevice* m) { m->movie.fail_open = PLAT_D3D_E_FAIL; },
         "D3D8: Failed to create D3D11 device: 0x80004005\n"},
        {"back buffer", [](MovieDevice* m) { m->movie.fail_back_buffer = PLAT_D3D_E_FAIL; }, nullptr},
        {"render-target view", [](MovieDevice* m) { m->fake.fail[FakeD3dDevice::RTV] = PLAT_D3D_E_FAIL; }, nullptr},
        {"depth texture",
         [](MovieDevice* m) {
             // The back buffer is the fake's first texture; the depth texture the second.
             m->fake.fail[FakeD3dDevice::TEXTURE] = PLAT_D3D_E_FAIL;
             // Lets one creation through and fails the next, so the back buffer succeeds and the
             // depth texture does not.
             m->fake.fail_after[FakeD3dDevice::TEXTURE] = 1;
         },
         nullptr},
        {"depth view", [](MovieDevice* m) { m->fake.fail[FakeD3dDevice::DSV] = PLAT_D3D_E_FAIL; }, nullptr},
        {"vertex shader compile",
         [](MovieDevice* m) {
             // The fault is picked by source name, so only this shader fails to compile and
             // creation gets as far as it. The pixel shader row below works the same way.
             m->compiler.fail_when = [](const vavodo_test::FakeHlslCompiler::Call& c) { return c.source_name == "vs_ffp"; };
         },
         "D3D8: Shader init failed: 0x80004005\n"},
        {"vertex shader", [](MovieDevice* m) { m->fake.fail[FakeD3dDevice::VS] = PLAT_D3D_E_FAIL; },
         "D3D8: Shader init failed: 0x80004005\n"},
        {"first pixel shader",
         [](MovieDevice* m) {
             m->compiler.fail_when = [](const vavodo_test::FakeHlslCompiler::Call& c) { return c.source_name == "ps_ffp"; };
         },
         "D3D8: PS compile failed (sig 0x00): fake compile error\n"},
        {"constant buffer",
         [](MovieDevice* m) {
             m->fake.fail[FakeD3dDevice::BUFFER] = PLAT_D3D_E_FAIL;
             // Two buffers are created before the third fails, so this row also checks that the
             // earlier buffers are released again.
             m->fake.fail_after[FakeD3dDevice::BUFFER] = 2;
         },
         "D3D8: Shader init failed: 0x80004005\n"},
    };
    for (const Case& c : cases) {
        // Faults from the previous row are taken back first. Left in place, an earlier step would
        // fail again and the step meant by this row would never be reached. -1 switches the
        // let-through count off.
        for (auto k : {FakeD3dDevice::RTV, FakeD3dDevice::DSV, FakeD3dDevice::TEXTURE, FakeD3dDevice::VS,
                       FakeD3dDevice::BUFFER}) {
            fake.fail[k] = 0;
            fake.fail_after[k] = -1;
        }
        movie.fail_open = movie.fail_back_buffer = 0;
        compiler.fail_when = nullptr;
        c.arrange(this);
        // The injected code has to reach the caller unchanged, whichever step it came from.
        EXPECT_EQ(create(), PLAT_D3D_E_FAIL) << c.step;
        // Besides the released objects, the globals have to look as if no device had ever been
        // made, because the next row calls create() again on the same state.
        EXPECT_EQ(live(), 0) << c.step;
        EXPECT_FALSE(movie.device_open()) << c.step;
        EXPECT_EQ(g_device_initialized, 0) << c.step;
        EXPECT_EQ(g_device_state.device, nullptr) << c.step;
        EXPECT_EQ(g_device_state.swap_chain, nullptr) << c.step;
        if (c.line) { EXPECT_NE(log().find(c.line), std::string::npos) << c.step; }
    }
}

TEST_F(MovieDevice, ClearsTheTargetAndDepthByFlags) {
    ASSERT_EQ(create(), D3D8_OK);
    struct Case {
        uint32_t flags;
        bool target, depth;
        uint32_t depth_flags;
    };
    // Flag 1 clears the target, 2 the depth and 4 the stencil. The last column is the mask passed
    // on to the depth view, where depth is 1 and stencil is 2: flags 6 give no target clear and a
    // mask of 3, flags 2 a mask of 1.
    const Case cases[] = {{1, true, false, 0}, {6, false, true, 3}, {2, false, true, 1}, {7, true, true, 3}};
    for (const Case& c : cases) {
        // Emptied for each row, so the lines looked at below come from this one clear.
        fake.clear_log();
        // The colour is packed as ARGB: 0x80FF0000 unpacks to red 1, green 0, blue 0 and alpha 128
        // / 255 = 0.50196. The stencil value 0x1FF does not fit in eight bits and has to arrive as
        // 255.
        EXPECT_EQ(dev_Clear(&g_device, 1, nullptr, c.flags, 0x80FF0000u, 0.5f, 0x1FF), D3D8_OK);
        bool saw_target = false, saw_depth = false;
        for (const std::string& line : fake.log()) {
            if (line.rfind("clear_target", 0) == 0) {
                saw_target = true;
                EXPECT_NE(line.find(" 1,0,0,0.50196"), std::string::npos) << line;
            }
            if (line.rfind("clear_depth", 0) == 0) {
                saw_depth = true;
                EXPECT_NE(line.find(" " + std::to_string(c.depth_flags) + " 0.5 255"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(saw_target, c.target) << c.flags;
        EXPECT_EQ(saw_depth, c.depth) << c.flags;
    }
}

// Follows the reference counts through setting, refusing and resetting a target. The device holds
// its own references to the bound surfaces, while the test keeps the one it got at creation.
TEST_F(MovieDevice, RenderTargetsAndTheBackBuffer) {
    ASSERT_EQ(create(), D3D8_OK);
    d3d8_surface* target = nullptr;
    d3d8_surface* depth = nullptr;
    ASSERT_EQ(dev_CreateRenderTarget(&g_device, 64, 32, 6, 0, 0, &target), D3D8_OK);
    ASSERT_EQ(dev_CreateDepthStencilSurface(&g_device, 64, 32, 0x2A, 0, &depth), D3D8_OK);
    ASSERT_NE(target->rtv, nullptr);
    ASSERT_NE(depth->dsv, nullptr);
    EXPECT_EQ(dev_SetRenderTarget(&g_device, target, depth), D3D8_OK);
    EXPECT_EQ(fake.bound().rtv, target->rtv);
    EXPECT_EQ(fake.bound().dsv, depth->dsv);
    d3d8_surface* held = nullptr;
    EXPECT_EQ(dev_GetRenderTarget(&g_device, &held), D3D8_OK);
    EXPECT_EQ(held, target);
    // GetRenderTarget hands out a reference of its own, which has to be given back for the counts
    // checked further down to come out at 1.
    held->vtbl->Release(held);

    // The back buffer's surface cannot be a target: refused, and what was held is let go.
    d3d8_surface* back = nullptr;
    ASSERT_EQ(dev_GetBackBuffer(&g_device, 0, 0, &back), D3D8_OK);
    EXPECT_EQ(dev_SetRenderTarget(&g_device, back, nullptr), D3D8_E_INVALIDARG);
    EXPECT_NE(log().find("D3D8: SetRenderTarget on non-renderable surface\n"), std::string::npos);
    // A count of 1 is the test's own reference. The refused call had already dropped the device's
    // hold on the earlier pair, so afterwards there is no current target surface and the getter
    // gives null.
    EXPECT_EQ(target->ref, 1);
    EXPECT_EQ(depth->ref, 1);
    EXPECT_EQ(dev_GetRenderTarget(&g_device, &held), D3D8_OK);
    EXPECT_EQ(held, nullptr);

    // Null for both surfaces goes back to the default views made at creation, which is also the
    // way out of the refused state above.
    EXPECT_EQ(dev_SetRenderTarget(&g_device, nullptr, nullptr), D3D8_OK);
    EXPECT_EQ(fake.bound().rtv, g_device_state.default_rtv);
    EXPECT_EQ(fake.bound().dsv, g_device_state.default_dsv);
    back->vtbl->Release(back);
    target->vtbl->Release(target);
    depth->vtbl->Release(depth);
    EXPECT_EQ(dev_Release(&g_device), 0u);
    EXPECT_EQ(live(), 0);
}

TEST_F(MovieDevice, MultisampleFallback) {
    ASSERT_EQ(create(), D3D8_OK);
    struct Case {
        uint32_t supported;  // highest count with quality levels (1: none above one)
        bool one_has_levels;
        uint32_t samples;
        const char* line;
    };
    const Case cases[] = {
        {4, true, 4, "D3D8: MSAA 8 unsupported, falling back to 4 samples\n"},
        {1, true, 1, nullptr},
        {0, false, 8, "D3D8: MSAA 8 unsupported, falling back to 8 samples\n"},
    };
    for (const Case& c : cases) {
        // The callback captures nothing and finds the current row through this static pointer, so
        // it has to be set before the render target is created.
        static const Case* now;
        now = &c;
        fake.quality_of = [](uint32_t, uint32_t samples) -> uint32_t {
            if (samples == 1) return now->one_has_levels ? 1 : 0;
            // In the first row 8 samples get no quality levels, as 8 is above 4, and 4 samples get
            // one, so the search stops at 4. In the last row not even a single sample has levels,
            // and the surface keeps the 8 it was asked for.
            return samples <= now->supported && (samples == 2 || samples == 4) ? 1 : 0;
        };
        rewind(log_);
        d3d8_surface* s = nullptr;
        ASSERT_EQ(dev_CreateRenderTarget(&g_device, 16, 16, 6, 0x24, 0, &s), D3D8_OK);
        EXPECT_EQ(s->samples, c.samples);
        if (c.line) { EXPECT_NE(log().find(c.line), std::string::npos) << c.samples; }
        s->vtbl->Release(s);
    }
}

TEST_F(MovieDevice, ThreeAddRefsNeedFourReleases) {
    ASSERT_EQ(create(), D3D8_OK);
    // Creation already counts as one reference, so the first AddRef returns 2. After three of them
    // the count is 4, and only the fourth Release returns 0.
    for (uint32_t n = 2; n <= 4; ++n) EXPECT_EQ(dev_AddRef(&g_device), n);
    for (uint32_t n = 3; n >= 1; --n) EXPECT_EQ(dev_Release(&g_device), n);
    // After three releases the count is 1 and the device's objects must still exist.
    EXPECT_GT(live(), 0);
    // Emptied here so that the log compared below holds the teardown alone.
    movie.clear_log();
    EXPECT_EQ(dev_Release(&g_device), 0u);
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(g_device_initialized, 0);
    // The order matters: the swap chain has to be released while the device it came from is still
    // open.
    const std::vector<std::string> tail{"release swap_chain", "close_device"};
    EXPECT_EQ(movie.log(), tail);
    EXPECT_NE(log().find("NV2A combiners: Shut down\n"), std::string::npos);
}

TEST_F(MovieDevice, PresentStatisticsEveryTwoSeconds) {
    ASSERT_EQ(create(), D3D8_OK);
    mk_clock_override_for_tests(now);
    for (int i = 0; i < 3; ++i) {
        // The presents fall at 10000, 11000 and 12000 ms on the replaced clock. The third is 2000
        // ms after the first, which triggers the report: 3 presents over 2.0 s make 1.5 fps.
        s_now = 10000 + 1000u * i;
        EXPECT_EQ(dev_Present(&g_device, nullptr, nullptr, 0, nullptr), D3D8_OK);
    }
    const std::string text = log();
    EXPECT_NE(text.find("  [D3D] 2.0s: 3 present (1.5 fps), 0 begin, 0 end, 0 clear, 0 draw, 0 xform, 0 rs, 0 tex\n"),
              std::string::npos)
        << text;
    // The counters start again from zero after a report, so each one covers its own interval only.
    // The fake's present count is separate and keeps its 3.
    EXPECT_EQ(g_d3d8_stats.presents, 0u);
    EXPECT_EQ(movie.presents(), 3);
}

// A quit request taken by any present stops the movie; the present still
// shows its frame and the process goes on.
TEST_F(MovieDevice, AQuitRequestBecomesTheStopFlag) {
    ASSERT_EQ(create(), D3D8_OK);
    struct Case {
        const char* how;
        void (*present)();
    };
    // The three ways a frame can be shown. Each has to poll for the quit request by itself, as the
    // movie may use any one of them.
    const Case cases[] = {
        {"Present", [] { EXPECT_EQ(dev_Present(&g_device, nullptr, nullptr, 0, nullptr), D3D8_OK); }},
        {"Swap", [] { EXPECT_EQ(dev_Swap(&g_device, 0), D3D8_OK); }},
        {"PresentFrame", [] { d3d8_PresentFrame(); }},
    };
    for (const Case& c : cases) {
        // The flag stays set once a quit has been seen, so it is cleared before each row. The
        // first present of a row expects no quit, so the previous row's waiting request must have
        // been used up by then.
        d3d8_ClearQuitRequest();
        const int before = movie.presents();
        c.present();
        EXPECT_FALSE(d3d8_QuitRequested()) << c.how;
        quit_waiting = true;
        c.present();
        EXPECT_TRUE(d3d8_QuitRequested()) << c.how;
        EXPECT_EQ(movie.presents(), before + 2) << c.how << ": the frame is still shown";
    }
}

// The same through the window layer's own pump: a quit posted to this
// thread's queue (on hosts with a window system) stops the movie, and the
// test process is still here to check it.
TEST_F(MovieDevice, APostedQuitThroughTheRealPumpStopsOnlyTheMovie) {
    ASSERT_EQ(create(), D3D8_OK);
    // Only library and close are filled in and the other members stay null, so messages go through
    // the real window layer. Closing still leads back to the fake that made the device, and the
    // library is just a non-null token.
    d3d8_device_host real{};
    real.library = [] { return reinterpret_cast<plat_library*>(1); };
    real.close = [](plat_d3d_device* device, plat_d3d_movie_ops* ops) { current()->movie.close_device(device, ops); };
    d3d8_set_device_host_for_tests(&real);
    plat_native_post_quit(0);
    EXPECT_EQ(dev_Present(&g_device, nullptr, nullptr, 0, nullptr), D3D8_OK);
    // On a host without a window system the posted quit goes nowhere and the flag must stay clear,
    // so the expected value follows what the host offers.
    EXPECT_EQ(d3d8_QuitRequested(), plat_native_window_available());
    EXPECT_EQ(movie.presents(), 1);
}

}  // namespace

// On the host's own Direct3D 11 (Windows tier with a display): a device on a
// real window, cleared, read back through its back buffer's surface, a quad
// drawn and read back, presented and released. Hosts without it answer E_NOTIMPL.
namespace VAVODO_TEST_FILE {

TEST(MovieDeviceHost, ClearsPresentsAndReleasesOnARealWindow) {
    const movie_test::RealWindowDevice real = movie_test::open_real_window_device("movie device", 64, 48);
    const uintptr_t window = real.window;
    d3d8_device_object* device = real.device;
    const uint32_t rc = real.rc;
    if (real.missing()) {
        // The shader texts and the window outlive the device, so they are put back on this early
        // way out as well as at the end of the test.
        ff_shader_texts_override_for_tests(nullptr, nullptr);
        EXPECT_EQ(g_device_initialized, 0);
        if (window) plat_native_window_destroy(window);
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 or no window system here";
    }
    ASSERT_EQ(rc, D3D8_OK) << std::hex << rc;
    // The ARGB colour 0xFF2040C0 has a different value in each channel, so swapped channels would
    // show up in the readback: the bytes in memory have to be 20, 40, C0.
    EXPECT_EQ(dev_Clear(device, 0, nullptr, 3, 0xFF2040C0u, 1.0f, 0), D3D8_OK);
    d3d8_surface* back = nullptr;
    ASSERT_EQ(dev_GetBackBuffer(device, 0, 0, &back), D3D8_OK);
    d3d8_locked_rect locked{};
    ASSERT_EQ(back->vtbl->LockRect(back, &locked, nullptr, 0x10), D3D8_OK);
    // Rows are Pitch bytes apart and texels 4 bytes wide, so this is the texel at x 30, y 20.
    const uint8_t* texel = static_cast<const uint8_t*>(locked.pBits) + 20 * locked.Pitch + 30 * 4;
    EXPECT_EQ(texel[0], 0x20);  // R8G8B8A8
    EXPECT_EQ(texel[1], 0x40);
    EXPECT_EQ(texel[2], 0xC0);
    EXPECT_EQ(back->vtbl->UnlockRect(back), D3D8_OK);

    // A pre-transformed quad over the left half, drawn as the movie path
    // draws (a fan of two from user memory); the stage passes the vertex
    // colour (white without a diffuse component) on.
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    // Corners in pixels, in order around the edge as a fan needs them: the two triangles are 0, 1,
    // 2 and 0, 2, 3, together covering x from 0 to 32 over the full height of 48.
    const Vertex quad[4] = {{0, 0, 0, 1, 0, 0}, {32, 0, 0, 1, 1, 0}, {32, 48, 0, 1, 1, 1}, {0, 48, 0, 1, 0, 1}};
    EXPECT_EQ(dev_SetVertexShader(device, 0x104), D3D8_OK);
    EXPECT_EQ(dev_SetTextureStageState(device, 0, 1, 3), D3D8_OK);
    EXPECT_EQ(dev_DrawPrimitiveUP(device, 6, 2, quad, sizeof(Vertex)), D3D8_OK);
    // Locked again because the first lock has ended and its pointer does not show what was drawn
    // since.
    ASSERT_EQ(back->vtbl->LockRect(back, &locked, nullptr, 0x10), D3D8_OK);
    const uint8_t* inside = static_cast<const uint8_t*>(locked.pBits) + 20 * locked.Pitch + 10 * 4;
    // x 10 lies inside the quad and must be white. x 50 is to the right of its edge at 32 and must
    // still have the clear colour, which shows that the positions were taken as pixels.
    const uint8_t* outside = static_cast<const uint8_t*>(locked.pBits) + 20 * locked.Pitch + 50 * 4;
    EXPECT_EQ(inside[0], 0xFF);
    EXPECT_EQ(inside[1], 0xFF);
    EXPECT_EQ(inside[2], 0xFF);
    EXPECT_EQ(outside[0], 0x20);
    EXPECT_EQ(outside[2], 0xC0);
    EXPECT_EQ(back->vtbl->UnlockRect(back), D3D8_OK);
    // The test's hold on the back buffer is given up before the present and the final release of
    // the device.
    back->vtbl->Release(back);
    EXPECT_EQ(dev_Present(device, nullptr, nullptr, 0, nullptr), D3D8_OK);
    EXPECT_EQ(dev_Release(device), 0u);
    EXPECT_EQ(g_device_state.device, nullptr);
    ff_shader_texts_override_for_tests(nullptr, nullptr);
    // Destroyed last, since the swap chain was attached to this window until the device was
    // released.
    plat_native_window_destroy(window);
}

}  // namespace
