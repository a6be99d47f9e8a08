// The swap chain on the host's own DXGI (Windows tier with a display): the
// device's factory, a swap chain of each model for a real window, its back
// buffer cleared and presented (with tearing when the factory allows it),
// the picture read back from the window, a resize, and the HDR questions.
// Hosts without Direct3D 11 have no factory.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/d3d11_host.h"
#include "platform/hostsync.h"
#include "platform/window_native.h"
#include "support/install_skip.h"
#include "support/window_shown.h"

namespace VAVODO_TEST_FILE {

bool quiet(uint32_t, uintptr_t, intptr_t, intptr_t*) {
    return false;
}

// Gives the window a client area of width × height and lets it settle.
void client(uintptr_t window, int width, int height) {
    plat_native_adjust(&width, &height);
    plat_native_resize(window, width, height);
    for (int i = 0; i < 20; i++) {
        plat_native_window_pump();
        hs_sleep(5, false);
    }
}

TEST(D3d11Swap, SwapChainsOfBothModelsPresentToTheWindow) {
    uint32_t code = 0;
    std::unique_ptr<plat_d3d_device> dev(plat_d3d_open_device(&code));
    plat_dxgi_factory* factory = nullptr;
    if (!dev) {
        EXPECT_EQ(plat_d3d_dxgi_factory(nullptr, &factory), PLAT_D3D_E_NOTIMPL);
        EXPECT_EQ(factory, nullptr);
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 device here (0x" << std::hex << code << ")";
    }
    const uintptr_t window = plat_native_window_create("swap chain test", 320, 240, quiet);
    // Read back from the screen: no other program's window may lie over it.
    if (window) plat_native_window_keep_in_view(window);
    if (!window) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no window system";
    ASSERT_EQ(plat_d3d_dxgi_factory(dev.get(), &factory), 0u);
    ASSERT_NE(factory, nullptr);
    const bool tearing = factory->tearing_supported();
    plat_dxgi_output_hdr out{};
    if (factory->window_output(window, &out)) {
        EXPECT_NE(out.color_space, PLAT_DXGI_COLOR_SPACE_HDR10) << "a test display without HDR";
    }
    // Both models. Under Wine a flip-model present does not reach what GDI
    // reads of the window (measured: black), so the picture is read back
    // only for the blt model.
    struct Model {
        const char* name;
        uint32_t buffers, effect, flags, present_flags;
        bool read_back;
    };
    const Model models[] = {
        {"flip model", 2, PLAT_DXGI_SWAP_EFFECT_FLIP_DISCARD, tearing ? PLAT_DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0u,
         tearing ? PLAT_DXGI_PRESENT_ALLOW_TEARING : 0u, false},
        {"blt model", 1, PLAT_DXGI_SWAP_EFFECT_DISCARD, 0, 0, true},
    };
    for (const Model& m : models) {
        SCOPED_TRACE(m.name);
        client(window, 320, 240);
        plat_dxgi_swap_desc d{320, 240, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, m.buffers, m.effect, m.flags, window};
        plat_dxgi_swap_chain* sc = nullptr;
        ASSERT_EQ(factory->create_swap_chain(d, &sc), 0u);
        ASSERT_NE(sc, nullptr);
        EXPECT_EQ(factory->leave_window_alone(window), 0u);
        const uint32_t cs = sc->set_color_space(PLAT_DXGI_COLOR_SPACE_SCRGB);
        EXPECT_TRUE(cs == 0 || cs == PLAT_E_NOINTERFACE || cs == PLAT_DXGI_ERROR_UNSUPPORTED) << std::hex << cs;
        for (uint32_t size : {240u, 200u}) {
            SCOPED_TRACE(size);
            if (size != 240) {
                client(window, 320, static_cast<int>(size));
                ASSERT_EQ(sc->resize_buffers(320, size, d.flags), 0u);
            }
            plat_d3d_texture* bb = nullptr;
            ASSERT_EQ(sc->back_buffer(&bb), 0u);
            plat_d3d_rtv* rtv = nullptr;
            ASSERT_EQ(dev->create_rtv(bb, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, PLAT_D3D_VIEW_2D, &rtv), 0u);
            const float red[4] = {1, 0, 0, 1};
            dev->clear_target(rtv, red);
            EXPECT_EQ(sc->present(0, m.present_flags), 0u);
            dev->clear_target(rtv, red);
            EXPECT_EQ(sc->present(1, 0), 0u) << "on the vertical blank";
            dev->set_targets(nullptr, nullptr);
            rtv->release();
            bb->release();
            if (!m.read_back) continue;
            std::vector<uint32_t> pixels;
            int w = 0, h = 0;
            bool captured = false;
            vavodo_test::until_window_shows([&] {
                plat_native_window_pump();
                captured = plat_native_window_capture(window, &pixels, &w, &h);
                return captured && w > 10 && h > 10 &&
                       (pixels[static_cast<size_t>(h / 2) * w + w / 2] & 0xFFFFFFu) == 0xFF0000u;
            });
            ASSERT_TRUE(captured);
            ASSERT_GT(w, 10);
            ASSERT_GT(h, 10);
            EXPECT_EQ(pixels[static_cast<size_t>(h / 2) * w + w / 2] & 0xFFFFFFu, 0xFF0000u);
        }
        sc->release();
    }
    factory->release();
    plat_native_window_destroy(window);
}

}  // namespace
