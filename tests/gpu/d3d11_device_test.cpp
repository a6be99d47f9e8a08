// The back end on the host's real Direct3D 11 device (Windows tier, with a
// display). A first child process brings the back end up with the
// product's built-in texts; when the installed compiler refuses a mandatory
// one, the test says so and a second child brings it up with substitute
// texts for those entry points (through the override seam) and draws:
// clears and readbacks at scale 1 and 2, guest memory through a surface and
// back, a state object for every key of the mapping tables, a 4× multisampled
// surface resolved, a texture drawn through the copy shader, a BC7
// picture of the pack builder's encoder as a card texture, and a picture of
// a pack the builder's writers made, paired with a guest texture through
// pairs.txt, loaded by the loader thread and sampled in its place.
// Without a device (no display) the first child must have chosen the
// software renderer with the driver's code; elsewhere everything is skipped.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d11_host_children.h"
#include "gpu/d3d_device.h"
#include "gpu/gpu_clear.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/gpu_textures.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/nv2a_state.h"
#include "gpu/shader_cache.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/sw3d.h"
#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "input/gfx_settings.h"
#include "platform/d3d11_host.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/pushbuffer_builder.h"
#include "support/test_files.h"
#include "ultra_build/bc7.h"
#include "ultra_build/dds_writer.h"
#include "ultra_build/pack_index.h"
#include "ultra_build/signatures.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

constexpr uint32_t kColour = 0x00200000u;

const d3d_host_test::HostChildren kChildren{"VAVODO_DEVICE_TEST_DIR", "VAVODO_DEVICE_TEST_SUBST"};
using d3d_host_test::read_file;
using d3d_host_test::write_file;

std::string dir_file(const char* name) {
    return kChildren.file(name);
}

// --- the checks of the second child ------------------------------------------------

std::string g_failures;
void fail(const std::string& what) {
    g_failures += what + "\n";
}

uint32_t word(uint32_t addr) {
    uint32_t v;
    memcpy(&v, vavodo_host(addr), 4);
    return v;
}

void colour_state(uint32_t w, uint32_t h) {
    s_gpu.color_offset = kColour;
    s_gpu.color_pitch = w * 4;
    s_gpu.clip_x = s_gpu.clip_y = 0;
    s_gpu.clip_w = w;
    s_gpu.clip_h = h;
    s_gpu.surface_format = 0x121;
    s_3d.color_mask = 0x01010101u;
}

// Every pixel of the w × h guest rows at kColour equal to `v`; false (and reported) otherwise.
bool all_equal(uint32_t w, uint32_t h, uint32_t v, const std::string& what) {
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            const uint32_t got = word(kColour + (y * w + x) * 4);
            if (got != v) {
                char line[160];
                snprintf(line, sizeof line, "%s: pixel %u,%u is %08X, not %08X", what.c_str(), x, y, got, v);
                fail(line);
                return false;
            }
        }
    return true;
}

void check_clears_and_readbacks() {
    for (float scale : {1.0f, 2.0f}) {
        gsurf_free_all();
        gpu_forget_bound();
        g_rsx = g_rsy = scale;
        colour_state(640, 480);
        memset(vavodo_host(kColour), 0, 640 * 480 * 4);
        s_gpu.clear_color = 0xFF336699u;
        gpu_clear(0xF0);
        memset(vavodo_host(kColour), 0, 640 * 480 * 4);
        if (!gpu_readback(kColour, 2560)) fail("clear: no readback at scale " + std::to_string(scale));
        all_equal(640, 480, 0xFF336699u, "clear at scale " + std::to_string(scale));

        // Guest memory through the surface and back: the identity at scale 1, flat colours at 2.
        gsurf_free_all();
        for (uint32_t y = 0; y < 480; y++)
            for (uint32_t x = 0; x < 640; x++) {
                const uint32_t v = scale == 1.0f ? 0xFF000000u | y << 12 | x : 0xFF804020u;
                memcpy(vavodo_host(kColour + (y * 640 + x) * 4), &v, 4);
            }
        if (!gsurf_get(kColour, 640, 480, 0)) fail("no surface made");
        std::vector<uint8_t> want(vavodo_host(kColour), vavodo_host(kColour) + 640 * 480 * 4);
        memset(vavodo_host(kColour), 0, 640 * 480 * 4);
        if (!gpu_readback(kColour, 2560)) fail("round trip: no readback");
        if (memcmp(want.data(), vavodo_host(kColour), want.size()) != 0)
            fail("guest memory -> surface -> readback differs at scale " + std::to_string(scale));
    }
    g_rsx = g_rsy = 1.0f;
}

void check_state_objects() {
    gsurf_free_all();
    gpu_forget_bound();
    colour_state(640, 480);
    if (!gpu_bind_targets(1)) fail("no targets");
    s_gpu.blend_enable = 1;
    const uint32_t factors[] = {0, 1, 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308,
                                0x8001, 0x8002, 0x8003, 0x8004};
    const uint32_t ops[] = {0x8006, 0x8007, 0x8008, 0x8009, 0x800A, 0x800B};
    for (uint32_t src : factors)
        for (uint32_t op : ops) {
            s_gpu.blend_src = src;
            s_gpu.blend_dst = factors[(src + op) % 15];
            s_3d.blend_eq = op;
            gpu_set_blend(0);
            if (!g_sh.blend_valid && !g_sh.blend) fail("blend state " + std::to_string(src) + "/" + std::to_string(op));
        }
    const uint32_t stencil_ops[] = {0, 0x150A, 0x1E00, 0x1E01, 0x1E02, 0x1E03, 0x8507, 0x8508};
    s_3d.depth_test = s_3d.stencil_test = s_3d.depth_write = 1;
    for (uint32_t func = 0x200; func <= 0x207; func++)
        for (uint32_t op : stencil_ops) {
            s_3d.depth_func = s_3d.stencil_func = func;
            s_3d.stencil_fail = s_3d.stencil_zfail = s_3d.stencil_zpass = op;
            gpu_set_depth(1);
            if (!g_sh.depth) fail("depth state " + std::to_string(func) + "/" + std::to_string(op));
        }
    for (uint32_t face : {0x404u, 0x405u})
        for (uint32_t front : {0x900u, 0x901u}) {
            s_3d.cull_enable = 1;
            s_3d.cull_face = face;
            s_3d.front_face = front;
            if (!gpu_set_raster()) fail("raster state " + std::to_string(face));
        }
    gpu_forget_bound();
}

void check_multisampling() {
    gsurf_free_all();
    gpu_forget_bound();
    g_msaa = 4;
    colour_state(640, 480);
    s_gpu.clear_color = 0xFF10E020u;
    gpu_clear(0xF0);
    gsurf* s = g_cur_rt;
    if (!s || !s->ms_tex) {
        fail(g_msaa_bad ? "4x multisampling was refused" : "no multisampled surface");
    } else {
        memset(vavodo_host(kColour), 0, 640 * 480 * 4);
        if (!gpu_readback(kColour, 2560)) fail("multisampled: no readback");
        all_equal(640, 480, 0xFF10E020u, "4x multisampled clear resolved");
    }
    g_msaa = 1;
    gsurf_free_all();
}

void check_texture_copy() {
    gsurf_free_all();
    gpu_forget_bound();
    std::vector<uint32_t> texels(64 * 64);
    for (uint32_t i = 0; i < texels.size(); i++) texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    plat_d3d_texture_desc d{64, 64, 1, 1, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, 1, 0, PLAT_D3D_USAGE_DEFAULT,
                            PLAT_D3D_BIND_SHADER_RESOURCE, 0, 0};
    plat_d3d_texture* tex = nullptr;
    plat_d3d_srv* srv = nullptr;
    if (g_dev->create_texture(d, nullptr, &tex) != 0 ||
        g_dev->create_srv(tex, PLAT_DXGI_FORMAT_B8G8R8A8_UNORM, PLAT_D3D_VIEW_2D, 1, &srv) != 0) {
        fail("texture not made");
        return;
    }
    g_ctx->update_texture(tex, 0, nullptr, texels.data(), 64 * 4);
    memset(vavodo_host(kColour), 0, 64 * 64 * 4);
    gsurf* s = gsurf_get(kColour, 64, 64, 0);
    if (!s) {
        fail("no 64 x 64 surface");
    } else {
        gpu_copy_scaled(srv, 64, 64, 64, 64, s->ss_rtv, 64, 64);
        if (!gpu_readback(kColour, 256)) fail("texture copy: no readback");
        if (memcmp(texels.data(), vavodo_host(kColour), texels.size() * 4) != 0)
            fail("a texture drawn through ps_copy does not read back texel for texel");
    }
    srv->release();
    tex->release();
}

// A 16 x 16 BC7 picture from the encoder of the pack builder, made a card
// texture and drawn through the copy shader, against the builder's decoder.
ultra_entry s_picture;

void check_bc7_picture() {
    gsurf_free_all();
    gpu_forget_bound();
    uint8_t blocks[16][16];
    uint8_t want[16 * 16 * 4];
    for (int b = 0; b < 16; b++) {
        uint8_t rgba[64];
        for (int i = 0; i < 16; i++) {
            const int x = (b % 4) * 4 + i % 4, y = (b / 4) * 4 + i / 4;
            rgba[4 * i] = static_cast<uint8_t>(x * 16);
            rgba[4 * i + 1] = static_cast<uint8_t>(y * 16);
            rgba[4 * i + 2] = static_cast<uint8_t>(255 - x * 8);
            rgba[4 * i + 3] = 255;
        }
        ultra_build::bc7_encode_block(rgba, blocks[b]);
        uint8_t decoded[64];
        ultra_build::bc7_decode_block(blocks[b], decoded);
        for (int i = 0; i < 16; i++) {
            const int x = (b % 4) * 4 + i % 4, y = (b / 4) * 4 + i / 4;
            memcpy(want + (y * 16 + x) * 4, decoded + 4 * i, 4);
        }
    }
    s_picture.state.store(2);
    s_picture.data = &blocks[0][0];
    s_picture.size = sizeof blocks;
    s_picture.width = s_picture.height = 16;
    s_picture.levels = 1;
    s_picture.name = "textures_ultra/test.dds";
    ultra_link_fakes f{};
    f.entry = [](int32_t i) { return i == 0 ? &s_picture : nullptr; };
    f.release_data = [](ultra_entry* e) { e->data = nullptr; };
    ultra_link_set_fakes_for_tests(f);
    sw_stage stage{};
    stage.tex = {0x00700000u, 16, 16, 0, 0x06, 1, 1, 1};
    plat_d3d_srv* view = ultra_gpu_get(0, stage);
    if (!view || s_picture.state.load() != 3) {
        fail("the BC7 picture did not become a card texture");
        return;
    }
    gsurf* s = gsurf_get(kColour, 16, 16, 0);
    if (!s) return fail("no 16 x 16 surface");
    gpu_copy_scaled(view, 16, 16, 16, 16, s->ss_rtv, 16, 16);
    if (!gpu_readback(kColour, 64)) return fail("BC7: no readback");
    for (int i = 0; i < 256; i++) {
        const uint32_t got = word(kColour + 4 * i);
        const int channels[4] = {static_cast<int>((got >> 16) & 0xFF), static_cast<int>((got >> 8) & 0xFF),
                                 static_cast<int>(got & 0xFF), static_cast<int>(got >> 24)};
        for (int c = 0; c < 4; c++)
            if (abs(channels[c] - want[4 * i + c]) > 2) {
                char line[128];
                snprintf(line, sizeof line, "BC7 texel %d channel %d: %d on the card, %d decoded", i, c, channels[c],
                         want[4 * i + c]);
                return fail(line);
            }
    }
}

// A pack as the builder writes it (index and DDS picture) with pairs.txt
// pairing a guest texture's key with the picture: the texture cache pairs
// the texture, the loader thread reads the picture, the card level makes it
// a BC7 texture, and the stage's view is that texture; drawn, it reads back
// as the builder's decoder reads the file.
void check_pack_picture() {
    constexpr uint32_t kTex = 0x00700000u;
    constexpr uint32_t kSide = 32;
    const std::string root = dir_file("pack");
    const std::string name = "pictures/sign.dds";
    std::error_code ec;
    std::filesystem::create_directories(root + "/textures_ultra", ec);
    std::filesystem::create_directories(root + "/pictures", ec);
    ultra_build::Img img{kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4)};
    for (uint32_t y = 0; y < kSide; y++)
        for (uint32_t x = 0; x < kSide; x++) {
            uint8_t* p = &img.rgba[(y * kSide + x) * 4];
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = static_cast<uint8_t>(255 - x * 4);
            p[3] = 255;
        }
    if (!ultra_build::bc7_write(root + "/" + name, img, 1, nullptr)) return fail("pack: the picture was not written");
    // Shape 1 x 0: never matched by look, so only the pairing can choose it;
    // its signature (opaque) passes the check against the opaque texture.
    ultra_build::Entry entry;
    entry.name = name;
    entry.width = entry.height = kSide;
    entry.src_width = 1;
    ultra_build::img_sig(img, entry.sig.data());
    if (!ultra_build::write_index(root, {entry})) return fail("pack: the index was not written");

    // The guest texture (16 x 16, linear A8R8G8B8, flat grey) and its key.
    for (uint32_t i = 0; i < 256; i++) {
        const uint32_t grey = 0xFF404040u;
        memcpy(vavodo_host(kTex + 4 * i), &grey, 4);
    }
    sw_stage stage{};
    stage.tex = {kTex, 16, 16, 64, 0x12, 1, 1, 1};
    std::vector<uint32_t> texels(256);
    texc_decode(stage.tex, texels.data());
    char pairs[64];
    snprintf(pairs, sizeof pairs, "# the sign\n%08X %s\n", texc_key(texels.data(), 16, 16), name.c_str());
    write_file(root + "/textures_ultra/pairs.txt", pairs);

    gsurf_free_all();
    gpu_forget_bound();
    gtex_reset_for_tests();
    texc_reset_for_tests();
    ultra_link_reset_for_tests();
    mk_setenv("VAVODO_ULTRA_ROOT", root.c_str());
    mk_env_reset_for_tests();
    gfx_set(25, 1);  // "ultra_textures" on
    // The texture's decode asks the loader thread for the picture, so the
    // first bind is the texture's own card copy, or (a loader quicker than
    // the bind) the picture already made the card's.
    const gtex_view first = gtex_stage_view(stage);
    if (!first.view) fail("pack: the first bind gave no texture");
    const int32_t index = s_texc_last_uidx;
    ultra_entry* e = ultra_entry_at(index);
    if (!e) return fail("pack: the texture was not paired through pairs.txt");
    if (first.replacement) {
        if (e->state.load() != 3) return fail("pack: the first bind gave the picture before it was loaded");
    } else {
        // The loader thread publishes the result; a bound on the wait, not a time measured.
        for (int i = 0; i < 2000 && e->state.load() == 1; i++) hs_sleep(5, false);
        if (e->state.load() != 2)
            return fail("pack: the loader did not load the picture (state " + std::to_string(e->state.load()) + ")");
    }
    if (e->width != kSide || e->height != kSide || e->levels != 6)
        fail("pack: loaded " + std::to_string(e->width) + " x " + std::to_string(e->height) + ", " +
             std::to_string(e->levels) + " levels");
    const gtex_view bound = gtex_stage_view(stage);
    if (!bound.view || !bound.replacement || e->state.load() != 3)
        return fail("pack: the loaded picture did not become the stage's card texture");

    std::ifstream f(root + "/" + name, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ultra_build::Img want;
    if (!ultra_build::dds_level(file, ultra_build::Dds{kSide, kSide, 6, 148}, 0, want))
        return fail("pack: the builder's decoder could not read the picture");
    gsurf* s = gsurf_get(kColour, kSide, kSide, 0);
    if (!s) return fail("pack: no surface");
    gpu_copy_scaled(bound.view, kSide, kSide, kSide, kSide, s->ss_rtv, kSide, kSide);
    if (!gpu_readback(kColour, kSide * 4)) return fail("pack: no readback");
    for (uint32_t i = 0; i < kSide * kSide; i++) {
        const uint32_t got = word(kColour + 4 * i);
        const int channels[4] = {static_cast<int>((got >> 16) & 0xFF), static_cast<int>((got >> 8) & 0xFF),
                                 static_cast<int>(got & 0xFF), static_cast<int>(got >> 24)};
        for (int c = 0; c < 4; c++)
            if (abs(channels[c] - want.rgba[4 * i + c]) > 2) {
                char line[128];
                snprintf(line, sizeof line, "pack: texel %u channel %d: %d on the card, %d decoded", i, c,
                         channels[c], want.rgba[4 * i + c]);
                return fail(line);
            }
    }
    gfx_set(25, 0);
    ultra_link_reset_for_tests();
    mk_setenv("VAVODO_ULTRA_ROOT", nullptr);
    mk_env_reset_for_tests();
}

[[noreturn]] void second_child() {
    std::unique_ptr<vavodo_test::Nv2aMemory> memory(new vavodo_test::Nv2aMemory(true));
    nv2a_state_reset_for_tests();
    xbox_ContiguousSetAllocatedBytes(0);
    kChildren.use_substitutes();
    if (kChildren.bring_up("second.log") != 1) {
        write_file(dir_file("second.result"), "no bring-up\n");
        plat_exit_now(3);
    }
    check_clears_and_readbacks();
    check_state_objects();
    check_multisampling();
    check_texture_copy();
    check_bc7_picture();
    check_pack_picture();
    write_file(dir_file("second.result"), g_failures);
    plat_exit_now(g_failures.empty() ? 0 : 4);
}

TEST(D3d11Device, TheBackEndOnTheHostsDevice) {
#ifndef _WIN32
    GTEST_SKIP() << "no Direct3D 11 on this system";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool parent = d3d_host_test::is_parent();
    const std::unique_ptr<vavodo_test::TempDir> dir = kChildren.make_folder("vavodo_device");
    EXPECT_EXIT(kChildren.first_child(), ::testing::ExitedWithCode(0), "");
    const std::string first = read_file(dir_file("first.log"));
    if (first.find("[D3D11] no Direct3D 11 (feature level 11_0) graphics card or driver (0x887A0004); using the "
                   "software renderer") != std::string::npos)
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no graphics device here (no display?): the software renderer was chosen as it should be";
    if (first.find("[D3D11] no HLSL compiler") != std::string::npos) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no HLSL compiler";

    // Mandatory entry points the installed compiler refused.
    std::vector<std::string> refusals;
    const std::string refused = d3d_host_test::refused_mandatory(first, &refusals);
    if (parent)
        for (const std::string& line : refusals)
            std::cout << "the installed compiler refuses a mandatory entry point: " << line << "\n";
    if (refused == ",") {
        EXPECT_NE(first.find("[D3D11] renderer up"), std::string::npos) << first;
    } else {
        if (parent)
            std::cout << "bring-up repeated with substitute texts for: " << refused.substr(1, refused.size() - 2)
                      << "\n";
        bool known = true;
        std::istringstream names(refused.substr(1));
        for (std::string n; std::getline(names, n, ',');) {
            bool has = false;
            for (const d3d_host_test::Substitute& s : d3d_host_test::kSubstitutes) has |= n == s.entry;
            if (!has) {
                ADD_FAILURE() << "no substitute text for " << n;
                known = false;
            }
        }
        if (!known) return;
    }
    kChildren.set_refused(refused.c_str());
    EXPECT_EXIT(second_child(), ::testing::ExitedWithCode(0), "");
    const std::string result = read_file(dir_file("second.result"));
    EXPECT_EQ(result, "") << read_file(dir_file("second.log"));
    kChildren.set_refused(nullptr);
}

}  // namespace
