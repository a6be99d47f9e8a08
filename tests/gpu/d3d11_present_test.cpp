// The presenter on the host's real device and a real window (Windows tier,
// with a display): a guest surface with a known picture is presented and
// the window's client area read back shows it at the place the placement
// table gives, with black bars where expected, for a 4:3 and a wide frame,
// and after a resize; the overlay menu drawn over it; HDR asked for on a
// screen without it. A first child process brings the back end up with
// the product's texts; when the installed compiler refuses a mandatory
// one, a second child uses substitute texts for those (saying which).
// Under Wine what GDI reads of a window does not include flip-model
// presents (measured: black), so the picture goes out by the blt model;
// the flip model's presents with and without vertical sync are watched
// through the host's own factory instead.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d11_host_children.h"
#include "gpu/d3d_device.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/present.h"
#include "gpu/present_hooks.h"
#include "gpu/shader_cache.h"
#include "gpu/sw3d.h"
#include "gpu/swap_chain.h"
#include "input/gfx_settings.h"
#include "platform/d3d11_host.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "platform/window_native.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/pushbuffer_builder.h"
#include "support/test_files.h"
#include "support/window_shown.h"
#include "window/overlay_menu.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

constexpr uint32_t kColour = 0x00200000u;

const d3d_host_test::HostChildren kChildren{"VAVODO_PRESENT_TEST_DIR", "VAVODO_PRESENT_TEST_SUBST",
                                            "VAVODO_BLT_MODEL", "1"};
using d3d_host_test::read_file;
using d3d_host_test::write_file;

std::string dir_file(const char* name) {
    return kChildren.file(name);
}

// --- the presenting child ---------------------------------------------------------

std::string g_failures;
uintptr_t g_window;

bool quiet(uint32_t, uintptr_t, intptr_t, intptr_t*) {
    return false;
}

bool client_size(uintptr_t window, uint32_t* w, uint32_t* h) {
    int r[4];
    if (!plat_native_client_rect(window, r)) return false;
    *w = static_cast<uint32_t>(r[2] - r[0]);
    *h = static_cast<uint32_t>(r[3] - r[1]);
    return true;
}

// The guest picture: left half red, right half green (B8G8R8A8 words).
void plant_picture() {
    for (uint32_t y = 0; y < 480; y++)
        for (uint32_t x = 0; x < 640; x++) {
            const uint32_t v = x < 320 ? 0xFFFF0000u : 0xFF00FF00u;
            memcpy(vavodo_host(kColour + y * 2560 + x * 4), &v, 4);
        }
}

// What the window shows at (x, y): 'r', 'g', 'k' (black) or '?'.
char colour_at(const std::vector<uint32_t>& px, int w, int x, int y) {
    const uint32_t p = px[static_cast<size_t>(y) * w + x];
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (r > 200 && g < 60 && b < 60) return 'r';
    if (g > 200 && r < 60 && b < 60) return 'g';
    if (r < 20 && g < 20 && b < 20) return 'k';
    return '?';
}

struct Probe {
    int x, y;
    char want;
};

// What the probes found in the window's picture; empty when every one holds.
std::string probe_misses(const char* what, const std::vector<uint32_t>& px, int w, const std::vector<Probe>& probes) {
    std::string misses;
    for (const Probe& p : probes) {
        const char got = colour_at(px, w, p.x, p.y);
        if (got != p.want)
            misses += std::string(what) + ": at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") '" + got +
                      "', expected '" + p.want + "'\n";
    }
    return misses;
}

// The window's client made cw × ch, the picture presented, the window
// captured and probed. Under Wine on a busy machine the window can take in
// its new size after the frame went out, and the resized buffers start
// black: as the game presents every frame, the frame goes out again (at
// most four times) until the probes hold. Each frame is watched for until
// the window shows it (a present reaches a loaded machine's screen late):
// the probes (and `more_misses`, when given) tell it from the frame before.
void present_and_check(const char* what, int cw, int ch, const std::vector<Probe>& probes,
                       std::string (*more_misses)(const std::vector<uint32_t>& px, int w) = nullptr) {
    int ww = cw, wh = ch;
    plat_native_adjust(&ww, &wh);  // the window around a client area of cw × ch
    plat_native_resize(g_window, ww, wh);
    for (int i = 0; i < 20; i++) {
        plat_native_window_pump();
        hs_sleep(5, false);
    }
    std::string misses;
    for (int frame = 0; frame < 4; frame++) {
        gsurf* s = gsurf_get(kColour, 640, 480, 0);
        if (!s) {
            g_failures += std::string(what) + ": no surface\n";
            return;
        }
        s->up_pitch = 2560;
        s->fp = 0;  // the memory check uploads the picture
        g_frame_3d = 1;
        gpu_present(kColour, 2560);
        // A frame that went out before the window took in its size never
        // shows: after a share of the bound the frame goes out again.
        if (vavodo_test::until_window_shows(
                [&] {
                    plat_native_window_pump();
                    std::vector<uint32_t> px;
                    int w = 0, h = 0;
                    if (!plat_native_window_capture(g_window, &px, &w, &h) || w != cw || h != ch) {
                        misses = std::string(what) + ": capture " + std::to_string(w) + "x" + std::to_string(h) + "\n";
                        return false;
                    }
                    misses = probe_misses(what, px, w, probes) + (more_misses ? more_misses(px, w) : "");
                    return misses.empty();
                },
                vavodo_test::kWindowShownBoundMs / 4))
            return;
    }
    g_failures += misses;
}

// The host's DXGI factory with its swap chains' creations and presents
// noted: what the presenter asks of the real swap chain.
struct SwapWatch {
    bool tearing = false;  // the factory's answer
    std::vector<uint32_t> created_flags;
    struct Present {
        uint32_t sync, flags, result;
    };
    std::vector<Present> presents;
} g_watch;

struct WatchedChain final : plat_dxgi_swap_chain {
    plat_dxgi_swap_chain* real;
    explicit WatchedChain(plat_dxgi_swap_chain* r) : real(r) {}
    void release() override {
        real->release();
        delete this;
    }
    uint32_t resize_buffers(uint32_t w, uint32_t h, uint32_t flags) override {
        return real->resize_buffers(w, h, flags);
    }
    uint32_t back_buffer(plat_d3d_texture** out) override { return real->back_buffer(out); }
    uint32_t present(uint32_t sync, uint32_t flags) override {
        const uint32_t hr = real->present(sync, flags);
        g_watch.presents.push_back({sync, flags, hr});
        return hr;
    }
    uint32_t set_color_space(uint32_t space) override { return real->set_color_space(space); }
};

struct WatchedFactory final : plat_dxgi_factory {
    plat_dxgi_factory* real;
    explicit WatchedFactory(plat_dxgi_factory* r) : real(r) {}
    void release() override {
        real->release();
        delete this;
    }
    bool tearing_supported() override { return g_watch.tearing = real->tearing_supported(); }
    bool window_output(uintptr_t window, plat_dxgi_output_hdr* out) override {
        return real->window_output(window, out);
    }
    uint32_t create_swap_chain(const plat_dxgi_swap_desc& d, plat_dxgi_swap_chain** out) override {
        g_watch.created_flags.push_back(d.flags);
        plat_dxgi_swap_chain* chain = nullptr;
        const uint32_t hr = real->create_swap_chain(d, &chain);
        *out = chain ? new WatchedChain(chain) : nullptr;
        return hr;
    }
    uint32_t leave_window_alone(uintptr_t window) override { return real->leave_window_alone(window); }
};

uint32_t open_watched_factory(plat_d3d_device* device, plat_dxgi_factory** out) {
    plat_dxgi_factory* real = nullptr;
    const uint32_t hr = plat_d3d_dxgi_factory(device, &real);
    *out = real ? new WatchedFactory(real) : nullptr;
    return hr;
}

// The flip model on the real swap chain: without vertical sync a present
// goes out at once with the tearing flag when the screen may tear (Wine
// says it may), with it on the vertical blank without the flag.
void check_flip_model_presents() {
    mk_setenv("VAVODO_BLT_MODEL", nullptr);
    mk_env_reset_for_tests();
    gpu_swap_set_factory_for_tests(open_watched_factory);
    g_sc_recreate = 1;
    struct Row {
        int vsync;
        uint32_t sync;
        bool tearing_flag;  // when the factory allows tearing
    };
    const Row rows[] = {{0, 0, true}, {1, 1, false}};
    testing::internal::CaptureStderr();
    for (const Row& r : rows) {
        g_vsync_on = r.vsync;
        g_watch.presents.clear();
        present_and_check(r.vsync ? "vertical sync" : "no vertical sync", 640, 480, {});
        const uint32_t want_flags = r.tearing_flag && g_watch.tearing ? PLAT_DXGI_PRESENT_ALLOW_TEARING : 0u;
        bool seen = false;
        for (const SwapWatch::Present& p : g_watch.presents) {
            if (p.sync != r.sync || p.flags != want_flags)
                g_failures += "vsync " + std::to_string(r.vsync) + ": Present(" + std::to_string(p.sync) + ", " +
                              std::to_string(p.flags) + "), expected (" + std::to_string(r.sync) + ", " +
                              std::to_string(want_flags) + ")\n";
            if (p.result) g_failures += "vsync " + std::to_string(r.vsync) + ": Present failed\n";
            seen = true;
        }
        if (!seen) g_failures += "vsync " + std::to_string(r.vsync) + ": nothing presented\n";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    if (!g_watch.tearing) {
        write_file(dir_file("tearing.note"), "the factory reports no tearing here: presented without the flag\n");
    } else {
        if (g_watch.created_flags.empty() || g_watch.created_flags.back() != PLAT_DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING)
            g_failures += "tearing allowed, but the swap chain was not made with the tearing flag\n";
        if (log.find("[D3D11] presenting to the game window (flip model; with vsync off, frames go out at once)") ==
            std::string::npos)
            g_failures += "tearing: " + log + "\n";
    }
    gpu_swap_set_factory_for_tests(nullptr);
}

[[noreturn]] void second_child() {
    std::unique_ptr<vavodo_test::Nv2aMemory> memory(new vavodo_test::Nv2aMemory(true));
    xbox_ContiguousSetAllocatedBytes(0);
    kChildren.use_substitutes();
    if (kChildren.bring_up("second.log") != 1) {
        write_file(dir_file("second.result"), "no bring-up\n");
        plat_exit_now(3);
    }
    g_window = plat_native_window_create("presenter test", 800, 480, quiet);
    // Read back from the screen: no other program's window may lie over it.
    if (g_window) plat_native_window_keep_in_view(g_window);
    if (!g_window) {
        write_file(dir_file("second.result"), "no window\n");
        plat_exit_now(5);
    }
    static const gpu_present_host host{[] { return g_window; }, client_size, [] { return 0; }};
    gpu_present_set_host_for_tests(&host);
    g_stretch_on = 0;
    g_aa_on = 0;
    g_vsync_on = 0;
    plant_picture();

    // 4:3 in 800 × 480: the picture 640 wide at x = 80, black bars left and right.
    g_aspect = 4.0f / 3.0f;
    present_and_check("4:3", 800, 480, {{40, 240, 'k'}, {760, 240, 'k'}, {100, 240, 'r'}, {700, 240, 'g'}});
    // A wide frame in 800 × 450: the whole window.
    g_aspect = 16.0f / 9.0f;
    g_ws_cam_tick = 1;
    present_and_check("wide", 800, 450, {{10, 225, 'r'}, {790, 225, 'g'}});
    // Back to 4:3 in a 4:3 window: resized buffers, no bars.
    g_aspect = 4.0f / 3.0f;
    g_ws_cam_tick = 0;
    present_and_check("resized", 640, 480, {{10, 240, 'r'}, {630, 240, 'g'}});
    if (g_sc_w != 640 || g_sc_h != 480) g_failures += "the back buffer did not follow the window\n";

    // The overlay menu, opened, is drawn over the picture (centred).
    xbox_GfxMenuToggle();
    if (!xbox_GfxMenuIsOpen()) g_failures += "the menu did not open\n";
    present_and_check("menu", 640, 480, {{10, 240, 'r'}, {630, 240, 'g'}}, [](const std::vector<uint32_t>& px, int w) {
        int covered = 0;
        for (int x = 200; x < 440; x += 8) covered += colour_at(px, w, x, 240) != (x < 320 ? 'r' : 'g');
        return std::string(covered == 0 ? "menu: nothing of it in the window's middle\n" : "");
    });
    xbox_GfxMenuToggle();

    // HDR asked for on a screen without it: the normal picture, said once.
    gfx_set(32, 1);
    g_sc_recreate = 1;
    testing::internal::CaptureStderr();
    present_and_check("HDR asked", 640, 480, {});
    const std::string hdr = testing::internal::GetCapturedStderr();
    if (hdr.find("[D3D11] HDR asked for, but this screen has Windows HDR off (or none): the normal picture") ==
        std::string::npos)
        g_failures += "HDR: " + hdr + "\n";
    gfx_set(32, 0);

    check_flip_model_presents();

    plat_native_window_destroy(g_window);
    write_file(dir_file("second.result"), g_failures);
    plat_exit_now(g_failures.empty() ? 0 : 4);
}

TEST(D3d11Present, APictureShownInTheWindowAtItsPlace) {
#ifndef _WIN32
    GTEST_SKIP() << "skipped off Windows: no Direct3D 11 here (the Windows tier presents through it)";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool parent = d3d_host_test::is_parent();
    const std::unique_ptr<vavodo_test::TempDir> dir = kChildren.make_folder("vavodo_present");
    EXPECT_EXIT(kChildren.first_child(), ::testing::ExitedWithCode(0), "");
    const std::string first = read_file(dir_file("first.log"));
    if (first.find("using the software renderer") != std::string::npos && first.find("0x887A0004") != std::string::npos)
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier)
            << "skipped: Direct3D 11 refused a device here (0x887A0004, unsupported: no display?)";
    if (first.find("[D3D11] no HLSL compiler") != std::string::npos)
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier)
            << "skipped: no HLSL compiler beside the program, so the presenter cannot run here";
    const std::string refused = d3d_host_test::refused_mandatory(first);
    if (refused != "," && parent)
        std::cout << "the installed compiler refuses " << refused.substr(1, refused.size() - 2)
                  << ": presented with substitute texts for them\n";
    kChildren.set_refused(refused.c_str());
    EXPECT_EXIT(second_child(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(dir_file("second.result")), "") << read_file(dir_file("second.log"));
    if (parent && !read_file(dir_file("tearing.note")).empty()) std::cout << read_file(dir_file("tearing.note"));
    kChildren.set_refused(nullptr);
}

}  // namespace
