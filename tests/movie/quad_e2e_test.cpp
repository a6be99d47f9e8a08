// The movie device end to end on the host's own Direct3D 11 (Windows tier
// with a display): a device on a real window, a 4 x 4 texture of known
// colours, a clear, the texture stretched over the back buffer by a
// pre-transformed quad (vertex format 0x104, stage 0 selecting the
// texture) as the movie path draws it, the back buffer read back through a
// staging copy and probed inside each texel's area, then a present.
//
// A first child process draws with the product's fixed-function texts.
// When the installed compiler refuses one of them, the test says so,
// quoting the compiler, and a second child draws with substitute texts (a
// pass-through vertex shader and a texture-sampling pixel shader) given
// through the fixed-function texts' test seam, saying which it replaced.
// Parent and children talk through files in a folder named by an
// environment variable (the children run the test body again). Hosts without Direct3D 11 skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_surfaces.h"
#include "movie/d3d8_textures.h"
#include "platform/d3d11_library.h"
#include "platform/d3d11_movie.h"
#include "platform/system.h"
#include "platform/window_native.h"
#include "runtime/env.h"
#include "support/child_folder.h"
#include "support/install_skip.h"
#include "support/test_files.h"
#include "substitute_child.h"

// The build says whether the fixed-function texts (and their seam) are in
// the movie library: a compile definition, not a header test, so that a
// compiler cache never hands out an object made before they were.
#include "movie/ff_shaders.h"

namespace VAVODO_TEST_FILE {

constexpr const char* kDirVar = "VAVODO_MOVIE_QUAD_DIR";

// Slots of the device's interface (the console's order).
enum DeviceSlot : int {
    kPresent = 8,
    kBeginScene = 10,
    kEndScene = 11,
    kClear = 12,
    kSetRenderState = 15,
    kSetTextureStageState = 17,
    kSetTexture = 19,
    kDrawPrimitiveUP = 27,
    kCreateTexture = 29,
    kSetVertexShader = 44,
};
template <class Fn>
Fn slot(d3d8_device_object* device, int index) {
    return reinterpret_cast<Fn>(const_cast<void*>(static_cast<const void* const*>(device->vtbl)[index]));
}
bool slot_filled(d3d8_device_object* device, int index) {
    return static_cast<const void* const*>(device->vtbl)[index] != nullptr;
}

constexpr uint32_t kSide = 64;     // the back buffer, square
constexpr uint32_t kTexels = 4;    // the texture, square
constexpr uint32_t kClearColour = 0xFF183048u;

// Texel (x, y) as A8R8G8B8: 16 colours apart by at least 60 in a channel.
uint32_t texel_colour(uint32_t x, uint32_t y) {
    const uint32_t r = 30 + 60 * x, g = 30 + 60 * y, b = (x + y) % 2 ? 220 : 20;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

std::string hex6(uint32_t argb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", argb & 0xFFFFFF);
    return text;
}

bool quiet(uint32_t, uintptr_t, intptr_t, intptr_t*) {
    return false;
}

// The back buffer copied to a staging texture: A8R8G8B8 words, row by row.
bool read_back_buffer(std::vector<uint32_t>* out) {
    plat_d3d_texture* back = nullptr;
    plat_d3d_movie_ops* ops = d3d8_GetMovieOps();
    plat_d3d_device* device = d3d8_GetD3D11Device();
    if (!ops || !device || d3d8_GetSwapChain()->back_buffer(&back) != 0 || !back) return false;
    plat_d3d_texture_desc d{};
    bool ok = ops->describe(back, &d);
    const bool bgra = d.format == PLAT_DXGI_FORMAT_B8G8R8A8_UNORM;
    plat_d3d_texture_desc sd{d.width, d.height, 1, 1, d.format, 1, 0, PLAT_D3D_USAGE_STAGING, 0,
                             PLAT_D3D_CPU_ACCESS_READ, 0};
    plat_d3d_texture* staging = nullptr;
    ok = ok && device->create_texture(sd, nullptr, &staging) == 0 && staging;
    if (ok) {
        ops->copy_subresource_region(staging, 0, 0, 0, back, 0, nullptr);
        uint8_t* bytes = nullptr;
        uint32_t pitch = 0;
        ok = ops->map_staging(staging, false, &bytes, &pitch) == 0;
        if (ok) {
            out->assign(size_t{d.width} * d.height, 0);
            for (uint32_t y = 0; y < d.height; y++)
                for (uint32_t x = 0; x < d.width; x++) {
                    const uint8_t* p = bytes + size_t{y} * pitch + size_t{x} * 4;
                    const uint32_t r = bgra ? p[2] : p[0], b = bgra ? p[0] : p[2];
                    (*out)[size_t{y} * d.width + x] = uint32_t{p[3]} << 24 | r << 16 | uint32_t{p[1]} << 8 | b;
                }
            ops->unmap_staging(staging);
        }
        staging->release();
    }
    back->release();
    return ok && d.width == kSide && d.height == kSide;
}

bool near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>(got >> shift & 0xFF), b = static_cast<int>(want >> shift & 0xFF);
        if (a - b > 2 || b - a > 2) return false;
    }
    return true;
}

// --- the drawing child ----------------------------------------------------------

// Writes "result" in the folder: a first line "drawn", "no draws" (the
// device's state and draw slots are empty in this build), "no device" or
// "failed <what>", then one line per wrong probe; and "log", what the
// device wrote on standard error.
[[noreturn]] void draw_child(const std::string& folder, bool substitutes) {
    std::string status = "drawn", wrong;
    mk_setenv("VAVODO_SHADER_CACHE", "0");
    mk_env_reset_for_tests();
    if (substitutes) ff_shader_texts_override_for_tests(movie_test::kTexturedVertexSubstitute, movie_test::kTexturedPixelSubstitute);
    testing::internal::CaptureStderr();
    d3d8_set_device_host_for_tests(nullptr);
    const uintptr_t window = plat_native_window_create("movie quad", kSide, kSide, quiet);
    d3d8_present_parameters p{};
    p.BackBufferWidth = kSide;
    p.BackBufferHeight = kSide;
    p.BackBufferCount = 1;
    p.Windowed = 1;
    d3d8_device_object* device = nullptr;
    const uint32_t created = window ? d3d8_CreateDevice(xbox_Direct3DCreate8(0), 0, 0, window, 0, &p, &device)
                                    : D3D8_E_NOTIMPL;
    d3d8_texture* texture = nullptr;
    std::vector<uint32_t> px;
    if (created == D3D8_E_NOTIMPL) {
        status = "no device";
    } else if (created != D3D8_OK) {
        char text[48];
        std::snprintf(text, sizeof text, "failed device creation 0x%08X", created);
        status = text;
    } else if (slot<uint32_t (*)(d3d8_device_object*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                 d3d8_texture**)>(device, kCreateTexture)(device, kTexels, kTexels, 1, 0, 18, 0,
                                                                         &texture) != D3D8_OK) {
        status = "failed texture creation";
    } else {
        // The texture's colours, written through a lock (code 18: linear
        // A8R8G8B8).
        d3d8_locked_rect locked{};
        const auto* tex = static_cast<const d3d8_tex_vtbl*>(texture->vtbl);
        if (tex->LockRect(texture, 0, &locked, nullptr, 0) == D3D8_OK) {
            for (uint32_t y = 0; y < kTexels; y++)
                for (uint32_t x = 0; x < kTexels; x++) {
                    const uint32_t c = texel_colour(x, y);
                    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &c, 4);
                }
            tex->UnlockRect(texture, 0);
        } else {
            status = "failed texture lock";
        }
        slot<uint32_t (*)(d3d8_device_object*, uint32_t, const void*, uint32_t, uint32_t, float, uint32_t)>(
            device, kClear)(device, 0, nullptr, 1, kClearColour, 1.0f, 0);
        if (!read_back_buffer(&px)) {
            status = "failed read-back";
        } else if (!near(px[5 * kSide + 5], kClearColour)) {
            wrong += "cleared back buffer at (5, 5): " + hex6(px[5 * kSide + 5]) + ", expected " +
                     hex6(kClearColour) + "\n";
        }
        const int needed[] = {kSetRenderState, kSetTextureStageState, kSetTexture, kDrawPrimitiveUP, kSetVertexShader};
        bool draws = true;
        for (int s : needed) draws = draws && slot_filled(device, s);
        if (status == "drawn" && !draws) status = "no draws";
        if (status == "drawn") {
            using set2 = uint32_t (*)(d3d8_device_object*, uint32_t, uint32_t);
            using set3 = uint32_t (*)(d3d8_device_object*, uint32_t, uint32_t, uint32_t);
            auto render_state = slot<set2>(device, kSetRenderState);
            auto stage_state = slot<set3>(device, kSetTextureStageState);
            render_state(device, 7, 0);     // no depth test
            render_state(device, 22, 1);    // no culling
            render_state(device, 137, 0);   // no lighting
            slot<uint32_t (*)(d3d8_device_object*, uint32_t)>(device, kSetVertexShader)(device, 0x104);
            slot<uint32_t (*)(d3d8_device_object*, uint32_t, d3d8_texture*)>(device, kSetTexture)(device, 0, texture);
            stage_state(device, 0, 1, 2);   // colour: select argument 1
            stage_state(device, 0, 2, 2);   // argument 1: the texture
            stage_state(device, 0, 4, 2);   // alpha: select argument 1
            stage_state(device, 0, 5, 2);   // argument 1: the texture
            stage_state(device, 0, 16, 1);  // point magnification
            stage_state(device, 0, 17, 1);  // point minification
            stage_state(device, 1, 1, 1);   // stage 1 off
            // Screen positions with 1/w, then u, v: a strip over the whole target.
            const float s = static_cast<float>(kSide);
            const float quad[4][6] = {
                {0, 0, 0, 1, 0, 0}, {s, 0, 0, 1, 1, 0}, {0, s, 0, 1, 0, 1}, {s, s, 0, 1, 1, 1}};
            slot<uint32_t (*)(d3d8_device_object*)>(device, kBeginScene)(device);
            const uint32_t drawn = slot<uint32_t (*)(d3d8_device_object*, uint32_t, uint32_t, const void*, uint32_t)>(
                device, kDrawPrimitiveUP)(device, 5, 2, quad, sizeof quad[0]);
            slot<uint32_t (*)(d3d8_device_object*)>(device, kEndScene)(device);
            if (drawn != D3D8_OK) {
                char text[48];
                std::snprintf(text, sizeof text, "failed draw 0x%08X", drawn);
                status = text;
            } else if (!read_back_buffer(&px)) {
                status = "failed read-back";
            } else {
                // Probes inside each texel's area: its centre and a point
                // 5 pixels in from its top-left corner.
                const uint32_t area = kSide / kTexels;
                for (uint32_t ty = 0; ty < kTexels; ty++)
                    for (uint32_t tx = 0; tx < kTexels; tx++)
                        for (uint32_t in : {area / 2, 5u}) {
                            const uint32_t x = tx * area + in, y = ty * area + in;
                            const uint32_t got = px[size_t{y} * kSide + x], want = texel_colour(tx, ty);
                            if (!near(got, want))
                                wrong += "texel (" + std::to_string(tx) + ", " + std::to_string(ty) + ") at (" +
                                         std::to_string(x) + ", " + std::to_string(y) + "): " + hex6(got) +
                                         ", expected " + hex6(want) + "\n";
                        }
            }
            slot<uint32_t (*)(d3d8_device_object*, uint32_t, d3d8_texture*)>(device, kSetTexture)(device, 0, nullptr);
        }
        if (slot<uint32_t (*)(d3d8_device_object*, const void*, const void*, uintptr_t, const void*)>(
                device, kPresent)(device, nullptr, nullptr, 0, nullptr) != D3D8_OK)
            wrong += "the present failed\n";
    }
    if (texture) texture->vtbl->Release(texture);
    if (device) dev_Release(device);
    if (window) plat_native_window_destroy(window);
    vavodo_test::write_all(std::filesystem::path(folder) / "log", testing::internal::GetCapturedStderr());
    vavodo_test::write_all(std::filesystem::path(folder) / "result", status + "\n" + wrong);
    plat_exit_now(0);
}


TEST(MovieQuadEndToEnd, ATexturedQuadShowsItsTexelsOnTheBackBuffer) {
    if (!plat_d3d11_library(false, nullptr) || !plat_native_window_available())
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 or no window system here";
    vavodo_test::ChildFolder folder(kDirVar, "movie_quad");
    std::string result = movie_test::run_with_substitutes(folder, draw_child, "Drawing again");
    const std::string status = result.substr(0, result.find('\n'));
    const std::string wrong = result.substr(status.size() + (status.size() < result.size() ? 1 : 0));
    if (status == "no device") VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 device here";
    EXPECT_EQ(wrong, "");
    if (status == "no draws")
        GTEST_SKIP() << "device, texture, clear, read-back and present checked; the device's state and draw slots "
                        "are empty in this build, so no quad was drawn";
    EXPECT_EQ(status, "drawn") << "the device wrote:\n" << vavodo_test::read_all(folder.path() / "log");
}

}  // namespace
