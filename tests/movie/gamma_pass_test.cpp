// The gamma ramp pass of the movie device's presents, on the recording
// fakes: the ramp and when the pass runs, what it records on its deferred
// context and in which order, the constants it draws with, the copy put
// back after the present, the refusals (a pass still waiting, a
// multisampled target), the copy made again for a new back-buffer size,
// and failures at every step giving everything back for the next present
// to make anew. The pixel entry on the processor-only Vulkan driver (Linux
// tier): each channel looked up in its own table, alpha passed through. On
// the host's own Direct3D 11 (Windows tier with a
// display): a ramp without red drawn over a cleared back buffer and the
// uncorrected picture put back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_surfaces.h"
#include "movie/ff_shaders.h"
#include "movie/gamma_pass.h"
#include "movie_fixture.h"
#include "real_window_device.h"
#include "support/d3d11_fake.h"
#include "support/d3d11_movie_fake.h"
#ifndef _WIN32
#include "support/shader_diff.h"
#endif
#include "gpu/shader_cache.h"
#include "platform/d3d11_library.h"
#include "platform/window_native.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;
using vavodo_test::FakeHlslCompiler;
using vavodo_test::FakeMovieD3d;

// Fixture for the recorded tests. MovieDevice brings the fakes and create(), which makes the
// global g_device; this class adds ramps to set and short calls to present and to read what was
// recorded. Every ramp is laid out as three tables of 256 entries, red at 0, green at 256 and blue
// at 512.
class GammaPass : public MovieDevice {
protected:
    // The ramp is the process's: a test that ends without a device (or
    // early) leaves none behind.
    void TearDown() override {
        MovieDevice::TearDown();
        d3d8_gamma_shutdown();
    }
    static std::vector<uint16_t> identity_ramp() {
        std::vector<uint16_t> r(D3D8_GAMMA_ENTRIES);
        // The remainder starts the count again at each table. Multiplying by 257 repeats the 8-bit
        // index in both bytes, so 128 gives 32896 (0x8080) and 255 gives exactly 65535.
        for (uint32_t i = 0; i < D3D8_GAMMA_ENTRIES; ++i) r[i] = static_cast<uint16_t>((i % 256) * 257);
        return r;
    }
    // Entries of every table that differ from the identity and from each
    // other, so a table or entry read from the wrong place shows.
    static std::vector<uint16_t> odd_ramp() {
        std::vector<uint16_t> r(D3D8_GAMMA_ENTRIES);
        // A fixed seed makes the entries the same on every run, so a failure can be repeated.
        uint32_t x = 12345;
        for (uint16_t& e : r) {
            // The multiplication wraps at 32 bits, which is well defined for an unsigned type. The
            // entry is taken from the upper half because the low bits of such a generator repeat
            // after very few steps.
            x = x * 1103515245u + 12345u;
            e = static_cast<uint16_t>(x >> 16);
        }
        return r;
    }
    static uint32_t present() { return dev_Present(&g_device, nullptr, nullptr, 0, nullptr); }
    static uint32_t set_ramp(const std::vector<uint16_t>& r) { return dev_SetGammaRamp(&g_device, 0, r.data()); }
    // The back buffer, as the swap chain hands it out (no reference kept).
    static plat_d3d_texture* back_buffer() {
        plat_d3d_texture* t = nullptr;
        EXPECT_EQ(d3d8_GetSwapChain()->back_buffer(&t), 0u);
        // The reference is given up before returning, so the pointer holds only as long as the
        // swap chain keeps its buffer.
        t->release();
        return t;
    }
    // The first word of every line the fake device logged since `from`.
    std::vector<std::string> device_calls_since(size_t from) const {
        std::vector<std::string> out;
        const std::vector<std::string> lines = fake.log();
        // A line without a space is kept whole, since find then returns npos. `from` is an earlier
        // size of the same log, so the log must not be cleared between taking it and calling this.
        for (size_t i = from; i < lines.size(); ++i) out.push_back(lines[i].substr(0, lines[i].find(' ')));
        return out;
    }
};

TEST_F(GammaPass, TheRampStartsAsTheIdentityAndDrawsNoPass) {
    ASSERT_EQ(create(), D3D8_OK);
    // Filled with 1, which is no identity entry (those are multiples of 257), so an entry that the
    // call leaves unwritten fails the comparison below.
    std::vector<uint16_t> ramp(D3D8_GAMMA_ENTRIES, 1);
    ASSERT_EQ(dev_GetGammaRamp(&g_device, ramp.data()), D3D8_OK);
    for (uint32_t table = 0; table < 3; ++table) {
        EXPECT_EQ(ramp[table * 256 + 0], 0) << table;
        EXPECT_EQ(ramp[table * 256 + 1], 257) << table;
        EXPECT_EQ(ramp[table * 256 + 255], 65535) << table;
    }
    EXPECT_EQ(ramp, identity_ramp());
    const int compiles = compiler.compiles();
    // The calls that create() made are dropped, so the whole log can be compared after the
    // present.
    movie.clear_log();
    EXPECT_EQ(present(), D3D8_OK);
    EXPECT_EQ(movie.presents(), 1);
    EXPECT_EQ(fake.count(FakeD3dDevice::DRAW), 0);
    EXPECT_EQ(compiler.compiles(), compiles) << "nothing is made for an identity ramp";
    // The present stands alone: with an identity ramp not even the back buffer is asked for.
    EXPECT_EQ(movie.log(), std::vector<std::string>{"present 1 0"});
}

TEST_F(GammaPass, OnlyARampOtherThanTheIdentityTurnsThePassOn) {
    ASSERT_EQ(create(), D3D8_OK);
    std::vector<uint16_t> blue = identity_ramp();
    // One entry in the middle of the last table, 32896 in the identity, has to be enough to turn
    // the pass on.
    blue[512 + 128] = 0;
    std::vector<uint16_t> red_first = identity_ramp();
    // The smallest possible difference, in the very first entry: 1 in place of 0. With the blue
    // case it catches a comparison that skips a table or allows a tolerance.
    red_first[0] = 1;
    struct Case {
        const char* what;
        std::vector<uint16_t> ramp;
        // What d3d8_gamma_begin must return: D3D8_OK when it drew the pass, 1 when the ramp is the
        // identity and there is nothing to draw. 1 is not a failure code, so a present can go on
        // without the pass.
        uint32_t begin;
    };
    const Case cases[] = {
        {"blue[128] 0", blue, D3D8_OK},
        {"the identity again", identity_ramp(), 1},
        {"red[0] 1", red_first, D3D8_OK},
        {"odd entries everywhere", odd_ramp(), D3D8_OK},
        {"the identity once more", identity_ramp(), 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(set_ramp(c.ramp), D3D8_OK);
        std::vector<uint16_t> back(D3D8_GAMMA_ENTRIES);
        dev_GetGammaRamp(&g_device, back.data());
        EXPECT_EQ(back, c.ramp) << c.what;
        const int draws = fake.count(FakeD3dDevice::DRAW);
        EXPECT_EQ(d3d8_gamma_begin(d3d8_GetDefaultRTV()), c.begin) << c.what;
        // Called whatever begin returned. After a drawn pass it clears the wait, without which the
        // next case's begin would be refused; after a 1 it has nothing to put back.
        d3d8_gamma_end(d3d8_GetDefaultRTV());
        EXPECT_EQ(fake.count(FakeD3dDevice::DRAW), draws + (c.begin == D3D8_OK ? 1 : 0)) << c.what;
    }
    d3d8_gamma_set(nullptr);  // ignored: the identity stays
    EXPECT_EQ(d3d8_gamma_begin(d3d8_GetDefaultRTV()), 1u);
}

TEST_F(GammaPass, ThePassIsMadeOnceAndRecordedInOrderWithTheStateRestored) {
    ASSERT_EQ(create(), D3D8_OK);
    ASSERT_EQ(set_ramp(odd_ramp()), D3D8_OK);
    // Compiles made before this present are not the pass's, so its two calls are found relative to
    // this count, the vertex entry first.
    const size_t compiled_before = compiler.calls().size();
    ASSERT_EQ(present(), D3D8_OK);
    // The two entries of the one text, with the pass's compile arguments.
    const std::vector<FakeHlslCompiler::Call> calls = compiler.calls();
    ASSERT_EQ(calls.size(), compiled_before + 2);
    EXPECT_EQ(calls[compiled_before].entry, "vs");
    EXPECT_EQ(calls[compiled_before].target, "vs_4_0");
    EXPECT_EQ(calls[compiled_before + 1].entry, "ps");
    EXPECT_EQ(calls[compiled_before + 1].target, "ps_4_0");
    for (size_t i = compiled_before; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].source, d3d8_gamma_shader_text());
        EXPECT_EQ(calls[i].source_name, "") << "the pass's compiles carry no source name";
        EXPECT_EQ(calls[i].flags, 0u);
    }

    // A second present: nothing made again; one list recorded and run.
    const int textures = fake.count(FakeD3dDevice::TEXTURE), live_before = live();
    // Taken once the pass exists and before the present under test, to show at the end that the
    // pass's bindings did not leak into the device's own.
    const FakeD3dDevice::Bound before = fake.bound();
    const size_t from = fake.log().size();
    movie.clear_log();
    ASSERT_EQ(present(), D3D8_OK);
    EXPECT_EQ(compiler.calls().size(), compiled_before + 2);
    EXPECT_EQ(fake.count(FakeD3dDevice::TEXTURE), textures);
    EXPECT_EQ(live(), live_before);
    // The 9 are the calls recorded between update_buffer and the last copy_texture in the list
    // below: one copy, seven settings and the draw. Running the list with "restore" is what brings
    // the device's bindings back. The list is released before the present, and the back buffer is
    // asked for again after it to receive the copy.
    EXPECT_EQ(movie.log(), (std::vector<std::string>{"back_buffer", "finish 9 clear", "execute_command_list 9 restore",
                                                     "release command_list", "present 1 0", "back_buffer"}));
    // On the device: the constants (immediate), the list's calls in order,
    // then after the present the copy put back (immediate).
    const std::vector<std::string> want{"update_buffer",   "copy_texture",      "set_viewport",
                                        "set_targets",     "set_topology",      "set_vertex_shader",
                                        "set_pixel_shader", "set_ps_constants", "set_ps_views",
                                        "draw",            "copy_texture"};
    std::vector<std::string> got;
    // Releases are logged among the other calls but are no part of the order being checked, so
    // they are left out.
    for (const std::string& call : device_calls_since(from))
        if (call != "release") got.push_back(call);
    EXPECT_EQ(got, want);

    ASSERT_FALSE(fake.draws().empty());
    const FakeD3dDevice::Draw drawn = fake.draws().back();
    // Three vertices of a triangle list make a single triangle, which has to cover the whole
    // target by itself.
    EXPECT_EQ(drawn.vertices, 3u);
    EXPECT_EQ(drawn.first, 0u);
    EXPECT_EQ(drawn.bound.rtv, d3d8_GetDefaultRTV());
    EXPECT_EQ(drawn.bound.dsv, nullptr) << "the pass draws without depth";
    // In the order x, y, width, height, least depth, greatest depth: the full size of the back
    // buffer.
    const float viewport[6] = {0, 0, 640, 480, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(drawn.bound.viewport[i], viewport[i]) << i;
    EXPECT_EQ(drawn.bound.topology, PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
    ASSERT_NE(drawn.bound.vs, nullptr);
    ASSERT_NE(drawn.bound.ps, nullptr);
    // The fake's bytecode starts with the entry and the target it was compiled for; "vs|vs_4_0|"
    // is exactly 10 characters. This shows that the two shaders were not bound in each other's
    // place.
    EXPECT_EQ(vavodo_test::fake_dxbc_text(FakeD3dDevice::code_of(drawn.bound.vs)).substr(0, 10), "vs|vs_4_0|");
    EXPECT_EQ(vavodo_test::fake_dxbc_text(FakeD3dDevice::code_of(drawn.bound.ps)).substr(0, 10), "ps|ps_4_0|");
    EXPECT_EQ(drawn.bound.layout, nullptr) << "no input layout: positions come from the vertex index";
    EXPECT_EQ(drawn.bound.vertex_buffers[0], nullptr);
    ASSERT_NE(drawn.bound.ps_constants[0], nullptr);
    const FakeD3dDevice::Buffer& cb = FakeD3dDevice::buffer_of(drawn.bound.ps_constants[0]);
    // 256 indices of 16 bytes each: one four-float constant per index, with red, green and blue in
    // its first three floats. One index thus reads a whole constant, as shader constant packing
    // would also have it for an array.
    EXPECT_EQ(cb.desc.size, 4096u);
    EXPECT_EQ(cb.desc.usage, PLAT_D3D_USAGE_DEFAULT);
    EXPECT_EQ(cb.desc.bind, PLAT_D3D_BIND_CONSTANT_BUFFER);
    // The copy: the back buffer's description, read by shaders only.
    ASSERT_NE(drawn.bound.views[0], nullptr);
    // The copy is reached through the view the draw had bound, so the description checked is that
    // of the texture the shader really reads.
    const FakeD3dDevice::View& source = FakeD3dDevice::view_of(drawn.bound.views[0]);
    const plat_d3d_texture_desc& snap = FakeD3dDevice::texture_of(source.texture).desc;
    const plat_d3d_texture_desc& back = FakeD3dDevice::texture_of(back_buffer()).desc;
    EXPECT_EQ(snap.width, back.width);
    EXPECT_EQ(snap.height, back.height);
    EXPECT_EQ(snap.levels, back.levels);
    EXPECT_EQ(snap.array_size, back.array_size);
    EXPECT_EQ(snap.format, back.format);
    EXPECT_EQ(snap.samples, 1u);
    EXPECT_EQ(snap.usage, PLAT_D3D_USAGE_DEFAULT);
    EXPECT_EQ(snap.bind, PLAT_D3D_BIND_SHADER_RESOURCE);
    EXPECT_EQ(snap.cpu_access, 0u);

    // The device's own bindings are as they were.
    const FakeD3dDevice::Bound after = fake.bound();
    EXPECT_EQ(after.rtv, before.rtv);
    EXPECT_EQ(after.dsv, before.dsv);
    EXPECT_EQ(after.vs, before.vs);
    EXPECT_EQ(after.ps, before.ps);
    EXPECT_EQ(after.topology, before.topology);
    EXPECT_EQ(after.ps_constants[0], before.ps_constants[0]);
    EXPECT_EQ(after.views[0], before.views[0]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(after.viewport[i], before.viewport[i]) << i;
}

TEST_F(GammaPass, TheConstantsAreTheRampOver65535) {
    ASSERT_EQ(create(), D3D8_OK);
    const std::vector<uint16_t> ramp = odd_ramp();
    ASSERT_EQ(set_ramp(ramp), D3D8_OK);
    ASSERT_EQ(present(), D3D8_OK);
    ASSERT_FALSE(fake.draws().empty());
    // The bytes as they stood at the draw, recorded with it, not the buffer's content at some
    // later time.
    const std::vector<uint8_t> bytes = fake.draws().back().ps_constants[0];
    ASSERT_EQ(bytes.size(), 4096u);
    for (uint32_t i = 0; i < 256; ++i) {
        float got[4];
        std::memcpy(got, bytes.data() + i * 16, sizeof got);
        for (uint32_t channel = 0; channel < 3; ++channel) {
            const float entry = static_cast<float>(ramp[channel * 256 + i]);
            const float want = entry / 65535.0f;
            // Compared bit by bit: the value must come from one float division by 65535.
            // Multiplying by a rounded reciprocal could differ in the last bit and would fail
            // here.
            EXPECT_EQ(std::memcmp(&got[channel], &want, 4), 0) << "entry " << i << " channel " << channel;
        }
        // The fourth float is padding and has to be written as 0.
        EXPECT_EQ(got[3], 0.0f) << i;
    }
    // Red all 0: every red constant is 0, green and blue untouched.
    std::vector<uint16_t> no_red = identity_ramp();
    for (uint32_t i = 0; i < 256; ++i) no_red[i] = 0;
    // The pass already exists here, so this also shows that a changed ramp reaches the existing
    // constant buffer at the next present.
    ASSERT_EQ(set_ramp(no_red), D3D8_OK);
    ASSERT_EQ(present(), D3D8_OK);
    const std::vector<uint8_t> second = fake.draws().back().ps_constants[0];
    float entry_128[4];
    // Index 128 starts at byte 2048. Its identity entry is 32896, and 32896 / 65535 is about
    // 0.502, the same as 128 / 255.
    std::memcpy(entry_128, second.data() + 128 * 16, sizeof entry_128);
    EXPECT_EQ(entry_128[0], 0.0f);
    EXPECT_EQ(entry_128[1], static_cast<float>(128 * 257) / 65535.0f);
    EXPECT_EQ(entry_128[2], static_cast<float>(128 * 257) / 65535.0f);
}

TEST_F(GammaPass, EndPutsTheCopyBackAndABeginWaitingForItsEndIsRefused) {
    ASSERT_EQ(create(), D3D8_OK);
    ASSERT_EQ(set_ramp(odd_ramp()), D3D8_OK);
    FakeD3dDevice::Texture& back = FakeD3dDevice::texture_of(back_buffer());
    // One marked texel is enough to follow the picture through the copy, the draw and the way
    // back.
    back.set_texel(3, 2, 0xFF112233u);
    plat_d3d_rtv* view = d3d8_GetDefaultRTV();
    ASSERT_EQ(d3d8_gamma_begin(view), D3D8_OK);
    const FakeD3dDevice::Draw drawn = fake.draws().back();
    const FakeD3dDevice::Texture& snapshot =
        FakeD3dDevice::texture_of(FakeD3dDevice::view_of(drawn.bound.views[0]).texture);
    EXPECT_EQ(snapshot.texel(3, 2), 0xFF112233u) << "the picture is copied aside first";
    // The test writes the corrected colour itself, so the back buffer and the copy now differ and
    // a restore can be told from doing nothing.
    back.set_texel(3, 2, 0xFF000033u);  // what the pass drew over it

    const int draws = fake.count(FakeD3dDevice::DRAW);
    // A second begin would copy the already corrected picture over the one set aside, and the
    // uncorrected one would be lost. The refusal protects that copy until end has used it.
    EXPECT_EQ(d3d8_gamma_begin(view), D3D8_E_UNEXPECTED);
    EXPECT_EQ(fake.count(FakeD3dDevice::DRAW), draws) << "a refused begin changes nothing";
    EXPECT_EQ(back.texel(3, 2), 0xFF000033u);

    d3d8_gamma_end(view);
    EXPECT_EQ(back.texel(3, 2), 0xFF112233u) << "the uncorrected picture is back";
    // A third colour, different from the copy's: if end copied a second time, 0xFF112233 would
    // come back.
    back.set_texel(3, 2, 0xFF445566u);
    d3d8_gamma_end(view);  // no pass waits: nothing is copied
    EXPECT_EQ(back.texel(3, 2), 0xFF445566u);
    EXPECT_EQ(d3d8_gamma_begin(view), D3D8_OK) << "after its end the next pass runs";
    d3d8_gamma_end(view);

    // Through the presents: a pass waiting for its end makes the present
    // fail without presenting.
    ASSERT_EQ(d3d8_gamma_begin(view), D3D8_OK);
    // The pass begun directly above still waits, so the begin inside present() is refused. The
    // failed present does not end that wait either; the explicit end below does, and the present
    // after it succeeds.
    const int presents = movie.presents();
    EXPECT_EQ(present(), D3D8_E_UNEXPECTED);
    EXPECT_EQ(movie.presents(), presents);
    EXPECT_NE(log().find("D3D8: Gamma presentation failed: 0x8000FFFF\n"), std::string::npos);
    d3d8_gamma_end(view);
    EXPECT_EQ(present(), D3D8_OK);
    EXPECT_EQ(movie.presents(), presents + 1);
}

TEST_F(GammaPass, AMultisampledTargetIsNotPresented) {
    ASSERT_EQ(create(), D3D8_OK);
    ASSERT_EQ(set_ramp(odd_ramp()), D3D8_OK);
    FakeD3dDevice::Texture& back = FakeD3dDevice::texture_of(back_buffer());
    // The fake's description is changed in place. The pass's copy has one sample, and Direct3D 11
    // does not copy between textures of different sample counts, so the pass has to refuse before
    // it records anything.
    back.desc.samples = 4;
    const int draws = fake.count(FakeD3dDevice::DRAW);
    EXPECT_EQ(present(), D3D8_E_NOTIMPL);
    EXPECT_EQ(movie.presents(), 0);
    EXPECT_EQ(fake.count(FakeD3dDevice::DRAW), draws);
    EXPECT_NE(log().find("D3D8: Gamma presentation failed: 0x80004001\n"), std::string::npos);
    // The other two ways to present, this one and dev_Swap, have to stop at the same refusal and
    // not show an uncorrected frame.
    d3d8_PresentFrame();
    EXPECT_EQ(movie.presents(), 0);
    EXPECT_EQ(dev_Swap(&g_device, 0), D3D8_E_NOTIMPL);
    EXPECT_EQ(movie.presents(), 0);
    // Back to one sample, the next present goes through, so the refusal leaves no pass waiting.
    back.desc.samples = 1;
    EXPECT_EQ(present(), D3D8_OK);
    EXPECT_EQ(movie.presents(), 1);
}

TEST_F(GammaPass, ANewBackBufferSizeOrFormatRemakesTheCopy) {
    ASSERT_EQ(create(), D3D8_OK);
    ASSERT_EQ(set_ramp(odd_ramp()), D3D8_OK);
    ASSERT_EQ(present(), D3D8_OK);
    // Counted with the pass and its first copy alive. A remade copy therefore keeps the number the
    // same only if the old texture and view are released.
    const int live_before = live();
    FakeD3dDevice::Texture& back = FakeD3dDevice::texture_of(back_buffer());
    struct Case {
        uint32_t width, height, format;
        bool remade;
    };
    // The order matters, as each case is compared with the copy left by the one before: nothing
    // new, a new size, a new height alone, a new format alone, and then the same again, which must
    // reuse the copy.
    const Case cases[] = {
        {640, 480, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, false},
        {800, 600, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, true},
        {800, 480, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, true},
        {800, 480, PLAT_DXGI_FORMAT_B8G8R8X8_UNORM, true},
        {800, 480, PLAT_DXGI_FORMAT_B8G8R8X8_UNORM, false},
    };
    for (const Case& c : cases) {
        back.desc.width = c.width;
        back.desc.height = c.height;
        back.desc.format = c.format;
        const int textures = fake.count(FakeD3dDevice::TEXTURE);
        ASSERT_EQ(present(), D3D8_OK) << c.width << "x" << c.height;
        EXPECT_EQ(fake.count(FakeD3dDevice::TEXTURE), textures + (c.remade ? 1 : 0)) << c.width << "x" << c.height;
        EXPECT_EQ(live(), live_before) << "the old copy and its view are given back";
        const FakeD3dDevice::Draw drawn = fake.draws().back();
        const plat_d3d_texture_desc& snap =
            FakeD3dDevice::texture_of(FakeD3dDevice::view_of(drawn.bound.views[0]).texture).desc;
        EXPECT_EQ(snap.width, c.width);
        EXPECT_EQ(snap.height, c.height);
        EXPECT_EQ(snap.format, c.format);
        EXPECT_EQ(FakeD3dDevice::view_of(drawn.bound.views[0]).format, c.format);
        // The viewport has to follow too; one kept from 640 by 480 would correct just a part of
        // the 800 by 600 picture.
        EXPECT_EQ(drawn.bound.viewport[2], static_cast<float>(c.width));
        EXPECT_EQ(drawn.bound.viewport[3], static_cast<float>(c.height));
    }
    // The fake texture gets back the description it was created with.
    back.desc.width = 640;
    back.desc.height = 480;
    back.desc.format = PLAT_DXGI_FORMAT_R8G8B8A8_UNORM;
}

// A failure at any step of making or recording the pass fails that present
// (nothing presented, the line logged), gives back every pass object, and
// the next present makes the pass anew, compiling both entries again.
TEST_F(GammaPass, AFailureReleasesEveryPassObjectAndTheNextPresentCompilesAgain) {
    struct Case {
        const char* what;
        // Arms one failure with the given code. These are plain function pointers, so the lambdas
        // capture nothing and are handed the fixture as an argument.
        void (*inject)(GammaPass& t, uint32_t code);
        // Disarms the same failure, so that the next present can be expected to succeed.
        void (*heal)(GammaPass& t);
    };
    const Case cases[] = {
        {"vertex entry compile",
         [](GammaPass& t, uint32_t code) {
             t.compiler.fail_code = code;
             t.compiler.fail_when = [](const FakeHlslCompiler::Call& c) { return c.entry == "vs"; };
         },
         [](GammaPass& t) { t.compiler.fail_when = nullptr; }},
        {"pixel entry compile",
         [](GammaPass& t, uint32_t code) {
             t.compiler.fail_code = code;
             // The vertex entry has already compiled when this one fails. Its result must be
             // dropped as well, since the next present is expected to compile both.
             t.compiler.fail_when = [](const FakeHlslCompiler::Call& c) { return c.entry == "ps"; };
         },
         [](GammaPass& t) { t.compiler.fail_when = nullptr; }},
        {"vertex shader", [](GammaPass& t, uint32_t code) { t.fake.fail[FakeD3dDevice::VS] = code; },
         [](GammaPass& t) { t.fake.fail[FakeD3dDevice::VS] = 0; }},
        {"pixel shader", [](GammaPass& t, uint32_t code) { t.fake.fail[FakeD3dDevice::PS] = code; },
         [](GammaPass& t) { t.fake.fail[FakeD3dDevice::PS] = 0; }},
        {"constant buffer", [](GammaPass& t, uint32_t code) { t.fake.fail[FakeD3dDevice::BUFFER] = code; },
         [](GammaPass& t) { t.fake.fail[FakeD3dDevice::BUFFER] = 0; }},
        {"deferred context", [](GammaPass& t, uint32_t code) { t.movie.fail_deferred = code; },
         [](GammaPass& t) { t.movie.fail_deferred = 0; }},
        {"copy texture", [](GammaPass& t, uint32_t code) { t.fake.fail[FakeD3dDevice::TEXTURE] = code; },
         [](GammaPass& t) { t.fake.fail[FakeD3dDevice::TEXTURE] = 0; }},
        {"copy view", [](GammaPass& t, uint32_t code) { t.fake.fail[FakeD3dDevice::SRV] = code; },
         [](GammaPass& t) { t.fake.fail[FakeD3dDevice::SRV] = 0; }},
        {"command list", [](GammaPass& t, uint32_t code) { t.movie.fail_finish = code; },
         [](GammaPass& t) { t.movie.fail_finish = 0; }},
        {"back buffer", [](GammaPass& t, uint32_t code) { t.movie.fail_back_buffer = code; },
         [](GammaPass& t) { t.movie.fail_back_buffer = 0; }},
    };
    // Raised before each case, so the first fails with 0x887A0002 and the tenth with 0x887A000B.
    // With a code of its own, no case can pass on a result or log line left by another.
    uint32_t code = 0x887A0001u;
    for (const Case& c : cases) {
        ++code;
        // A new device for each case has no pass yet, so the first present goes through every step
        // of making it and meets the armed one.
        ASSERT_EQ(create(), D3D8_OK) << c.what;
        const int live_without_pass = live();
        ASSERT_EQ(set_ramp(odd_ramp()), D3D8_OK);
        // Armed after create(), whose own objects would otherwise meet the failure first.
        c.inject(*this, code);
        const int presents = movie.presents();
        rewind(log_);
        EXPECT_EQ(present(), code) << c.what;
        EXPECT_EQ(movie.presents(), presents) << c.what;
        char line[64];
        std::snprintf(line, sizeof line, "D3D8: Gamma presentation failed: 0x%08X\n", code);
        EXPECT_NE(log().find(line), std::string::npos) << c.what;
        // The one step after which the pass's objects stay. The live count is therefore not
        // compared for it, and the present after healing draws with the objects it has and
        // compiles nothing.
        const bool back_buffer_refused = std::string(c.what) == "back buffer";
        if (!back_buffer_refused) {
            EXPECT_EQ(live(), live_without_pass) << c.what << ": every pass object is given back";
        }
        c.heal(*this);
        // Counted after the failed present, so what that one compiled before failing is not
        // mistaken for the new pair.
        const size_t compiles = compiler.calls().size();
        EXPECT_EQ(present(), D3D8_OK) << c.what;
        EXPECT_EQ(movie.presents(), presents + 1) << c.what;
        EXPECT_EQ(compiler.calls().size(), compiles + (back_buffer_refused ? 0 : 2)) << c.what;
        EXPECT_EQ(dev_Release(&g_device), 0u) << c.what;
        EXPECT_EQ(live(), 0) << c.what << ": the device's release gives back the pass too";
    }
}

TEST_F(GammaPass, TheDevicesReleaseEndsThePassAndForgetsTheRamp) {
    ASSERT_EQ(create(), D3D8_OK);
    ASSERT_EQ(set_ramp(odd_ramp()), D3D8_OK);
    // Leaves a pass waiting on purpose, so the release has to drop the wait along with the pass's
    // objects and its held copy.
    ASSERT_EQ(d3d8_gamma_begin(d3d8_GetDefaultRTV()), D3D8_OK);  // its end never comes
    EXPECT_EQ(dev_Release(&g_device), 0u);
    EXPECT_EQ(live(), 0);
    std::vector<uint16_t> ramp(D3D8_GAMMA_ENTRIES);
    d3d8_gamma_get(ramp.data());
    EXPECT_EQ(ramp, identity_ramp()) << "a new device starts from the identity";

    ASSERT_EQ(create(), D3D8_OK);
    EXPECT_EQ(present(), D3D8_OK) << "nothing waits for an end any more";
    // The present above ran with the identity ramp and needed no pass. This ramp makes the next
    // one begin a pass, which a wait left over from the first device would refuse.
    ASSERT_EQ(set_ramp(odd_ramp()), D3D8_OK);
    EXPECT_EQ(present(), D3D8_OK);
    EXPECT_EQ(movie.presents(), 2);
}

TEST_F(GammaPass, WithoutADeviceOrAViewThereIsNoPass) {
    std::vector<uint16_t> ramp = odd_ramp();
    // A ramp is taken without a device. It is not the identity, so the begin below cannot answer 1
    // and has to report what is missing.
    d3d8_gamma_set(ramp.data());
    EXPECT_EQ(d3d8_gamma_begin(nullptr), D3D8_E_INVALIDARG) << "no device";
    d3d8_gamma_end(nullptr);
    ASSERT_EQ(create(), D3D8_OK);
    // Set again so that the ramp in force is surely not the identity, and the refusal below is
    // about the view.
    ASSERT_EQ(set_ramp(ramp), D3D8_OK);
    EXPECT_EQ(d3d8_gamma_begin(nullptr), D3D8_E_INVALIDARG) << "no view";
    // TearDown calls this again, so a second shutdown with nothing left has to do no harm.
    d3d8_gamma_shutdown();
}

#ifdef _WIN32
// The driver and glslang are the Linux tier's; the Windows tier reports the skip.
TEST(GammaPassPixels, RunOnTheLinuxTier) {
    GTEST_SKIP() << "the pixel entry runs on the Linux tier's Vulkan driver";
}
#else
// --- the pixel entry on the processor-only Vulkan driver ----------------------------

// One point per pixel at its centre, so the pixel entry loads the texel of
// its own position.
const char kPointVertex[] = "float4 main(float4 pos : POSITION) : SV_Position { return pos; }\n";

TEST(GammaPassPixels, EachChannelIsLookedUpInItsOwnTable) {
    // The pass's own pixel entry is paired with the plain vertex shader above, in this order; the
    // draw below takes the code by index.
    std::vector<vavodo_test::SpirvJob> jobs = {{"points", "vert", "main", kPointVertex},
                                               {"gamma", "frag", "ps", d3d8_gamma_shader_text()}};
    vavodo_test::compile_spirv(&jobs);
    for (const vavodo_test::SpirvJob& j : jobs) ASSERT_FALSE(j.code.empty()) << j.name << ": " << j.log;
    std::string error;
    plat_vk_offscreen* device = vavodo_test::shader_device(&error);
    ASSERT_NE(device, nullptr) << error;

    uint16_t ramp[D3D8_GAMMA_ENTRIES];
    for (uint32_t i = 0; i < 256; ++i) {
        // Each table has a shape of its own, so a channel read from another's table shows: red
        // rises from 7 to 25507, green falls from 65535 to 11730, and blue holds squares up to
        // 65025. None of them wraps at 16 bits.
        ramp[i] = static_cast<uint16_t>(i * 100 + 7);
        ramp[256 + i] = static_cast<uint16_t>(65535 - i * 211);
        ramp[512 + i] = static_cast<uint16_t>((i * i) & 0xFFFF);
    }
    std::vector<uint8_t> constants(4096);
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t c = 0; c < 3; ++c) {
            // The same layout that TheConstantsAreTheRampOver65535 checks on the device side: 16
            // bytes per index, the channel picking the float. The fourth float stays 0 from the
            // vector's start value.
            const float v = static_cast<float>(ramp[c * 256 + i]) / 65535.0f;
            std::memcpy(constants.data() + i * 16 + c * 4, &v, 4);
        }
    // 0xAARRGGBB: every channel an exact index k / 255.
    const std::vector<uint32_t> texels = {0x00000000u, 0xFF804020u, 0x7FFF01FEu, 0x40123456u};
    const uint32_t n = static_cast<uint32_t>(texels.size());
    plat_vk_points d;
    d.vertex_code = jobs[0].code;
    d.fragment_code = jobs[1].code;
    d.vertex_entry = "main";
    d.fragment_entry = "ps";
    d.vertex_floats = 4;
    for (uint32_t i = 0; i < n; ++i) {
        // Pixel centres in clip space: for four pixels x is -0.75, -0.25, 0.25 and 0.75. With one
        // row, y = 0 is the centre as well.
        const float x = -1.0f + (2.0f * static_cast<float>(i) + 1.0f) / static_cast<float>(n);
        d.vertices.insert(d.vertices.end(), {x, 0.0f, 0.5f, 1.0f});
    }
    d.attributes.push_back({0, 0});
    d.vertex_count = n;
    d.uniforms.push_back({0, constants});
    // As wide as the target and one row high, so pixel i reads texel i.
    d.textures.push_back({10, 20, n, 1, texels, false, PLAT_VK_CLAMP, PLAT_VK_CLAMP});
    d.width = n;
    d.height = 1;
    std::vector<float> out;
    ASSERT_TRUE(device->draw_points(d, &out, &error)) << error;
    ASSERT_EQ(out.size(), size_t{n} * 4);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t t = texels[i];
        // Red, green and blue as table indices. For 0xFF804020 they are 128, 64 and 32, so the
        // entries expected are 12807, 52031 and 1024, each over 65535.
        const uint32_t index[3] = {t >> 16 & 0xFF, t >> 8 & 0xFF, t & 0xFF};
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(out[i * 4 + c], static_cast<float>(ramp[c * 256 + index[c]]) / 65535.0f)
                << "pixel " << i << " channel " << c;
        // Alpha skips the tables: 0x7F has to arrive as 127 / 255. The small tolerance is for the
        // conversion from 8 bits to float, which the looked-up colours do not depend on in this
        // way.
        EXPECT_NEAR(out[i * 4 + 3], static_cast<float>(t >> 24) / 255.0f, 1e-6) << "pixel " << i << " alpha";
    }
}
#endif

// --- on the host's own Direct3D 11 ------------------------------------------------

// Texel (x, y) of the back buffer, R, G, B as read through its surface.
bool back_texel(d3d8_device_object* device, uint32_t x, uint32_t y, uint8_t rgb[3]) {
    d3d8_surface* back = nullptr;
    if (dev_GetBackBuffer(device, 0, 0, &back) != D3D8_OK) return false;
    d3d8_locked_rect locked{};
    // A null rectangle locks the whole surface, so the texel's offset below counts from the top
    // left corner.
    const bool ok = back->vtbl->LockRect(back, &locked, nullptr, 0x10) == D3D8_OK;
    if (ok) {
        // Rows are stepped by the pitch, which may be larger than the width times 4. For (30, 20)
        // the offset is 20 pitches plus 120 bytes. Three bytes are copied and alpha is left
        // behind.
        std::memcpy(rgb, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 3);  // R8G8B8A8
        back->vtbl->UnlockRect(back);
    }
    // dev_GetBackBuffer handed out a reference, so it is given back whether or not the lock
    // succeeded. After a failed lock rgb is unchanged, and callers have to look at the result
    // first.
    back->vtbl->Release(back);
    return ok;
}

TEST(GammaPassHost, ARampWithoutRedDrawsNoRedAndEndPutsTheRedBack) {
    const movie_test::RealWindowDevice real = movie_test::open_real_window_device("gamma pass", 64, 48);
    const uintptr_t window = real.window;
    d3d8_device_object* device = real.device;
    const uint32_t rc = real.rc;
    if (real.missing()) {
        // The shader texts go back to the defaults and a window that was opened is destroyed
        // before the skip, because the skip leaves the test at once.
        ff_shader_texts_override_for_tests(nullptr, nullptr);
        if (window) plat_native_window_destroy(window);
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 or no window system here";
    }
    ASSERT_EQ(rc, D3D8_OK) << std::hex << rc;

    // R 0x20, G 0x40, B 0xC0; the ramp: red all 0, green inverted, blue
    // the identity.
    EXPECT_EQ(dev_Clear(device, 0, nullptr, 1, 0xFF2040C0u, 1.0f, 0), D3D8_OK);
    std::vector<uint16_t> ramp(D3D8_GAMMA_ENTRIES);
    for (uint32_t i = 0; i < 256; ++i) {
        ramp[i] = 0;
        // Green 0x40 is index 64 and becomes 191 * 257 = 49087, which is 191 in 8 bits, or 0xBF.
        ramp[256 + i] = static_cast<uint16_t>((255 - i) * 257);
        ramp[512 + i] = static_cast<uint16_t>(i * 257);
    }
    EXPECT_EQ(dev_SetGammaRamp(device, 0, ramp.data()), D3D8_OK);
    // Begun directly and not through a present, so the corrected picture can be read before end
    // replaces it.
    const uint32_t begun = d3d8_gamma_begin(d3d8_GetDefaultRTV());
    // Holds the reason for a skip until the device and window are gone; skipping on the spot would
    // leave them behind.
    std::string skipped;
    if (begun != D3D8_OK) {
        // The compiler's word on the pass's text, when it is the one refusing.
        std::vector<uint8_t> code;
        std::string errors;
        const char* text = d3d8_gamma_shader_text();
        uint32_t why = mk_D3DCompile(text, std::strlen(text), nullptr, "vs", "vs_4_0", 0, &code, &errors);
        // The pixel entry is tried once the vertex entry compiles. Codes from 0x80000000 up are
        // failures, so `why` ends as the first failure, or as a success if both compile.
        if (why < 0x80000000u) why = mk_D3DCompile(text, std::strlen(text), nullptr, "ps", "ps_4_0", 0, &code, &errors);
        // A compiler that refuses the text turns the test into a skip. If both entries compile,
        // the pass failed for another reason, and that counts as a test failure.
        if (why >= 0x80000000u) {
            char head[80];
            std::snprintf(head, sizeof head, "the compiler refuses the gamma pass's text (0x%08X): ", why);
            skipped = head + errors;
        } else {
            ADD_FAILURE() << "the pass failed with 0x" << std::hex << begun << " though its text compiles";
        }
    } else {
        uint8_t rgb[3] = {};
        ASSERT_TRUE(back_texel(device, 30, 20, rgb));
        EXPECT_EQ(rgb[0], 0) << "no red through the ramp";
        // One step either way is allowed, as the shader's float is rounded to 8 bits on the way
        // into the target.
        EXPECT_NEAR(rgb[1], 0xFF - 0x40, 1) << "green through the inverted table";
        EXPECT_NEAR(rgb[2], 0xC0, 1) << "blue through the identity";
        d3d8_gamma_end(d3d8_GetDefaultRTV());
        ASSERT_TRUE(back_texel(device, 30, 20, rgb));
        // Exact this time: the picture comes back as a plain copy, with no rounding in between.
        EXPECT_EQ(rgb[0], 0x20) << "the uncorrected picture is back";
        EXPECT_EQ(rgb[1], 0x40);
        EXPECT_EQ(rgb[2], 0xC0);
        // The ramp is still set, so this present begins and ends a pass of its own, and red has to
        // survive that too.
        EXPECT_EQ(dev_Present(device, nullptr, nullptr, 0, nullptr), D3D8_OK);
        ASSERT_TRUE(back_texel(device, 30, 20, rgb));
        EXPECT_EQ(rgb[0], 0x20) << "after a present too";
    }
    // The device goes before its window, and a count of 0 shows that no reference to it was left.
    EXPECT_EQ(dev_Release(device), 0u);
    ff_shader_texts_override_for_tests(nullptr, nullptr);
    plat_native_window_destroy(window);
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
