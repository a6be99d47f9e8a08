// The movie device's Direct3D 11 on the host (Windows tier with a display):
// a device made with its legacy swap chain for a real window, the back
// buffer cleared, presented and read back through a staging copy, and the
// texture kinds and views the movie device adds. Hosts without Direct3D 11,
// and a missing library, have no device and leave nothing made.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d11_library.h"
#include "platform/d3d11_movie.h"
#include "platform/window_native.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

bool quiet(uint32_t, uintptr_t, intptr_t, intptr_t*) {
    return false;
}

plat_d3d_movie_swap_desc swap_for(uintptr_t window) {
    return plat_d3d_movie_swap_desc{64, 32, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 1, 60, 1, window};
}

TEST(D3d11Movie, NoLibraryIsNotImplementedWithNothingMade) {
    plat_d3d_device* device = reinterpret_cast<plat_d3d_device*>(1);
    plat_dxgi_swap_chain* chain = reinterpret_cast<plat_dxgi_swap_chain*>(1);
    plat_d3d_movie_ops* ops = reinterpret_cast<plat_d3d_movie_ops*>(1);
    EXPECT_EQ(plat_d3d_open_movie_device(nullptr, swap_for(0), &device, &chain, &ops), PLAT_D3D_E_NOTIMPL);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(ops, nullptr);
}

// A device, chain and ops released in the order the movie device uses.
struct MovieDevice {
    plat_d3d_device* device = nullptr;
    plat_dxgi_swap_chain* chain = nullptr;
    plat_d3d_movie_ops* ops = nullptr;
    ~MovieDevice() {
        if (chain) chain->release();
        delete ops;
        delete device;
    }
};

plat_d3d_texture* texture(plat_d3d_device* device, uint32_t width, uint32_t height, uint32_t slices, uint32_t format,
                          uint32_t usage, uint32_t bind, uint32_t cpu, uint32_t misc) {
    plat_d3d_texture_desc d{width, height, 1, slices, format, 1, 0, usage, bind, cpu, misc};
    plat_d3d_texture* t = nullptr;
    EXPECT_EQ(device->create_texture(d, nullptr, &t), 0u);
    return t;
}

TEST(D3d11Movie, ADeviceWithItsChainDrawsOnAWindow) {
    plat_library* library = plat_d3d11_library(false, nullptr);
    const uintptr_t window = library ? plat_native_window_create("movie device test", 64, 32, quiet) : 0;
    MovieDevice m;
    const uint32_t code = plat_d3d_open_movie_device(library, swap_for(window), &m.device, &m.chain, &m.ops);
    if (!library || !window || code == PLAT_D3D_E_NOTIMPL) {
        EXPECT_EQ(code, PLAT_D3D_E_NOTIMPL);
        if (window) plat_native_window_destroy(window);
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 or no window system here";
    }
    ASSERT_EQ(code, 0u) << std::hex << code;
    ASSERT_NE(m.device, nullptr);
    ASSERT_NE(m.chain, nullptr);
    ASSERT_NE(m.ops, nullptr);

    // The back buffer as described, cleared to a known colour and presented.
    plat_d3d_texture* back = nullptr;
    ASSERT_EQ(m.chain->back_buffer(&back), 0u);
    plat_d3d_texture_desc bd{};
    ASSERT_TRUE(m.ops->describe(back, &bd));
    EXPECT_EQ(bd.width, 64u);
    EXPECT_EQ(bd.height, 32u);
    EXPECT_EQ(bd.format, static_cast<uint32_t>(PLAT_DXGI_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(bd.samples, 1u);
    plat_d3d_rtv* rtv = nullptr;
    ASSERT_EQ(m.device->create_rtv(back, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_VIEW_2D, &rtv), 0u);
    const float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m.device->clear_target(rtv, colour);

    // Read back through a staging copy of the whole subresource.
    plat_d3d_texture* staging = texture(m.device, 64, 32, 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_USAGE_STAGING,
                                        0, PLAT_D3D_CPU_ACCESS_READ | PLAT_D3D_CPU_ACCESS_WRITE, 0);
    ASSERT_NE(staging, nullptr);
    m.ops->copy_subresource_region(staging, 0, 0, 0, back, 0, nullptr);
    uint8_t* bytes = nullptr;
    uint32_t pitch = 0;
    ASSERT_EQ(m.ops->map_staging(staging, true, &bytes, &pitch), 0u);
    ASSERT_NE(bytes, nullptr);
    EXPECT_GE(pitch, 64u * 4);
    const uint8_t red[4] = {255, 0, 0, 255};
    EXPECT_EQ(std::memcmp(bytes + 17 * pitch + 40 * 4, red, 4), 0);
    m.ops->unmap_staging(staging);
    EXPECT_EQ(m.chain->present(1, 0), 0u);
    rtv->release();
    back->release();
    staging->release();

    // A cube with a view of all six faces and a target on face 3.
    plat_d3d_texture* cube = texture(m.device, 8, 8, 6, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_USAGE_DEFAULT,
                                     PLAT_D3D_BIND_SHADER_RESOURCE | PLAT_D3D_BIND_RENDER_TARGET, 0,
                                     PLAT_D3D_MISC_TEXTURECUBE);
    ASSERT_NE(cube, nullptr);
    plat_d3d_texture_desc cd{};
    ASSERT_TRUE(m.ops->describe(cube, &cd));
    EXPECT_EQ(cd.array_size, 6u);
    plat_d3d_srv* cube_view = nullptr;
    EXPECT_EQ(m.ops->create_srv_kind(cube, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_SRV_TEXTURECUBE, 1, &cube_view),
              0u);
    plat_d3d_rtv* face = nullptr;
    EXPECT_EQ(m.ops->create_rtv_at(cube, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 0, 3, true, &face), 0u);
    if (cube_view) cube_view->release();
    if (face) face->release();
    cube->release();

    // A depth texture with a view of its level.
    plat_d3d_texture* depth = texture(m.device, 16, 16, 1, PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, PLAT_D3D_USAGE_DEFAULT,
                                      PLAT_D3D_BIND_DEPTH_STENCIL, 0, 0);
    ASSERT_NE(depth, nullptr);
    plat_d3d_dsv* dsv = nullptr;
    EXPECT_EQ(m.ops->create_dsv_at(depth, PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 0, 0, false, &dsv), 0u);
    if (dsv) dsv->release();
    depth->release();

    // A volume: not a 2D texture, a 3D view, and its bytes as uploaded.
    const plat_d3d_volume_desc vd{4, 4, 2, 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_USAGE_DEFAULT,
                                  PLAT_D3D_BIND_SHADER_RESOURCE, 0, 0};
    plat_d3d_texture* volume = nullptr;
    ASSERT_EQ(m.ops->create_volume(vd, &volume), 0u);
    plat_d3d_texture_desc none{};
    EXPECT_FALSE(m.ops->describe(volume, &none));
    plat_d3d_srv* volume_view = nullptr;
    EXPECT_EQ(m.ops->create_srv_kind(volume, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_SRV_TEXTURE3D, 1,
                                     &volume_view),
              0u);
    if (volume_view) volume_view->release();
    std::vector<uint8_t> texels(4 * 4 * 2 * 4);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = static_cast<uint8_t>(i);
    m.ops->update_subresource(volume, 0, texels.data(), 16, 64);
    const plat_d3d_volume_desc sd{4, 4, 2, 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_USAGE_STAGING, 0,
                                  PLAT_D3D_CPU_ACCESS_READ, 0};
    plat_d3d_texture* volume_copy = nullptr;
    ASSERT_EQ(m.ops->create_volume(sd, &volume_copy), 0u);
    m.ops->copy_subresource_region(volume_copy, 0, 0, 0, volume, 0, nullptr);
    ASSERT_EQ(m.ops->map_staging(volume_copy, false, &bytes, &pitch), 0u);
    EXPECT_EQ(bytes[3 * pitch + 2 * 4 + 1], texels[3 * 16 + 2 * 4 + 1]) << "row 3, texel 2 of slice 0";
    m.ops->unmap_staging(volume_copy);
    volume_copy->release();
    volume->release();
    plat_native_window_destroy(window);
}

}  // namespace
