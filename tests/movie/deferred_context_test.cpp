// The movie device's deferred context: calls recorded into a command list
// take effect only when the list runs on the immediate context; a recording
// starts from the default state; the immediate context's bindings survive a
// run that restores them and are cleared by one that does not. On the
// recording fakes, and on the host's own Direct3D 11 with a real window
// (Windows tier with a display): a clear and a drawn triangle recorded,
// executed and read back through a staging copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "movie_fixture.h"
#include "platform/d3d11_library.h"
#include "platform/d3d11_movie.h"
#include "platform/window_native.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

using vavodo_test::FakeD3dDevice;
using vavodo_test::FakeMovieD3d;

// Fixture for the tests on the recording fakes. Its helpers pair two sides: fake is the immediate
// context and object factory, movie makes deferred contexts and runs finished lists. Whatever a
// helper hands back belongs to the calling test, which releases it once before checking that
// live() is 0 again.
class DeferredContext : public MovieResources {
protected:
    plat_d3d_texture* target(uint32_t width, uint32_t height) {
        const plat_d3d_texture_desc d{width, height, 1, 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0,
                                      PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_RENDER_TARGET, 0, 0};
        plat_d3d_texture* t = nullptr;
        // The helpers return a value, so they can only use EXPECT: gtest's ASSERT macros need a
        // void function. After a failed creation the test goes on with whatever the out pointer
        // holds, which is why some callers add their own ASSERT_NE.
        EXPECT_EQ(fake.create_texture(d, nullptr, &t), 0u);
        return t;
    }
    plat_d3d_rtv* view(plat_d3d_texture* t) {
        plat_d3d_rtv* v = nullptr;
        EXPECT_EQ(fake.create_rtv(t, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_VIEW_2D, &v), 0u);
        return v;
    }
    plat_d3d_deferred_context* deferred() {
        plat_d3d_deferred_context* d = nullptr;
        EXPECT_EQ(movie.create_deferred_context(&d), 0u);
        return d;
    }
    plat_d3d_vertex_shader* vertex_shader() {
        const std::vector<uint8_t> code = vavodo_test::fake_dxbc("vs_pass");
        plat_d3d_vertex_shader* s = nullptr;
        EXPECT_EQ(fake.create_vertex_shader(code.data(), code.size(), &s), 0u);
        return s;
    }
    plat_d3d_pixel_shader* pixel_shader() {
        const std::vector<uint8_t> code = vavodo_test::fake_dxbc("ps_pass");
        plat_d3d_pixel_shader* s = nullptr;
        EXPECT_EQ(fake.create_pixel_shader(code.data(), code.size(), &s), 0u);
        return s;
    }
    // Ends the recording and hands over the list, which the caller releases. With keep true the
    // bindings made so far carry over into the next recording on the same context; with false the
    // next one starts from the default state.
    static plat_d3d_command_list* finish(plat_d3d_deferred_context* d, bool keep) {
        plat_d3d_command_list* list = nullptr;
        EXPECT_EQ(d->finish(keep, &list), 0u);
        return list;
    }
    // Texels as the fake keeps them: A, R, G, B from the top byte down.
    static constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
};

TEST_F(DeferredContext, ARecordedClearTakesEffectWhenTheListRuns) {
    plat_d3d_texture* t = target(8, 4);
    plat_d3d_rtv* rtv = view(t);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    // Painted directly on the immediate context, so the target has a known colour that the
    // recorded green can be told from.
    fake.clear_target(rtv, red);

    plat_d3d_deferred_context* d = deferred();
    ASSERT_NE(d, nullptr);
    d->clear_target(rtv, green);
    EXPECT_EQ(FakeD3dDevice::texture_of(t).texel(5, 2), kRed) << "recording changes nothing yet";
    plat_d3d_command_list* list = finish(d, false);
    ASSERT_NE(list, nullptr);
    // The list holds the one recorded call and nothing else: finishing adds no entries of its own.
    EXPECT_EQ(FakeMovieD3d::calls_of(list), std::vector<std::string>{"clear_target"});
    EXPECT_EQ(FakeD3dDevice::texture_of(t).texel(5, 2), kRed) << "finishing changes nothing yet";

    movie.execute_command_list(list, true);
    // Two texels far apart are read, since a clear has to cover the whole target and not just the
    // texel probed before.
    EXPECT_EQ(FakeD3dDevice::texture_of(t).texel(5, 2), kGreen);
    EXPECT_EQ(FakeD3dDevice::texture_of(t).texel(0, 0), kGreen);

    list->release();
    d->release();
    rtv->release();
    t->release();
    EXPECT_EQ(live(), 0);
}

// Runs one list twice, first restoring and then not. The immediate bindings are chosen to differ
// from the recorded ones in view, viewport, topology and pixel shader, so each check can tell
// which side a value came from.
TEST_F(DeferredContext, TheImmediateBindingsAreRestoredOrCleared) {
    plat_d3d_texture* mine = target(4, 4);
    plat_d3d_texture* pass = target(4, 4);
    plat_d3d_rtv* mine_view = view(mine);
    plat_d3d_rtv* pass_view = view(pass);
    // What the device keeps bound between its draws.
    fake.set_targets(mine_view, nullptr);
    fake.set_viewport(0, 0, 4, 4, 0, 1);
    fake.set_topology(PLAT_D3D_TOPOLOGY_POINT_LIST);
    plat_d3d_vertex_shader* vs = vertex_shader();
    plat_d3d_pixel_shader* ps = pixel_shader();
    // A second pixel shader object, so that the one bound on the immediate context and the one
    // recorded in the list have different addresses and cannot be mistaken for each other after
    // the run.
    plat_d3d_pixel_shader* kept_ps = pixel_shader();
    plat_d3d_buffer* cb = nullptr;
    const plat_d3d_buffer_desc bd{4096, PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_CONSTANT_BUFFER, 0, 0, 0};
    ASSERT_EQ(fake.create_buffer(bd, nullptr, &cb), 0u);
    plat_d3d_srv* srv = nullptr;
    ASSERT_EQ(fake.create_srv(mine, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_VIEW_2D, 1, &srv), 0u);
    fake.set_pixel_shader(kept_ps);

    // The gamma pass's recording, in its order.
    plat_d3d_deferred_context* d = deferred();
    ASSERT_NE(d, nullptr);
    d->copy_texture(pass, mine);
    // 64x32 is larger than the 4x4 target on purpose: the width reads 64 during the recorded draw
    // and 4 once the immediate viewport is back.
    d->set_viewport(0, 0, 64, 32, 0, 1);
    d->set_targets(pass_view, nullptr);
    d->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
    d->set_vertex_shader(vs);
    d->set_pixel_shader(ps);
    d->set_ps_constants(0, cb);
    d->set_ps_views(0, 1, &srv);
    d->draw(3, 0);
    plat_d3d_command_list* list = finish(d, false);
    ASSERT_NE(list, nullptr);
    // The calls must come back in the order they were recorded, with the arguments the fake notes.
    // The triangle list shows up as its numeric value, 4.
    EXPECT_EQ(FakeMovieD3d::calls_of(list),
              (std::vector<std::string>{"copy_texture", "set_viewport 64x32", "set_targets", "set_topology 4",
                                        "set_vertex_shader", "set_pixel_shader", "set_ps_constants 0",
                                        "set_ps_views 0 1", "draw 3 0"}));

    // Copied by value after recording and before the run, so the later comparison is against a
    // snapshot that the run cannot change.
    const FakeD3dDevice::Bound before = fake.bound();
    const int draws = fake.count(FakeD3dDevice::DRAW);
    movie.execute_command_list(list, true);
    ASSERT_EQ(fake.count(FakeD3dDevice::DRAW), draws + 1);
    // The recorded draw carries the bindings in force when it ran. Those have to be the list's
    // own, even though the immediate context had other ones bound just before.
    const FakeD3dDevice::Draw drawn = fake.draws().back();
    EXPECT_EQ(drawn.vertices, 3u);
    EXPECT_EQ(drawn.bound.rtv, pass_view);
    EXPECT_EQ(drawn.bound.viewport[2], 64.0f);
    EXPECT_EQ(drawn.bound.topology, PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(drawn.bound.vs, vs);
    EXPECT_EQ(drawn.bound.ps, ps);
    EXPECT_EQ(drawn.bound.ps_constants[0], cb);
    EXPECT_EQ(drawn.bound.views[0], srv);
    const FakeD3dDevice::Bound after = fake.bound();
    EXPECT_EQ(after.rtv, mine_view);
    EXPECT_EQ(after.viewport[2], 4.0f);
    EXPECT_EQ(after.topology, PLAT_D3D_TOPOLOGY_POINT_LIST);
    EXPECT_EQ(after.ps, before.ps);
    // No vertex shader was ever bound on the immediate context here, so restoring must bring back
    // null as well and not leave the list's shader behind.
    EXPECT_EQ(after.vs, nullptr);

    // The same list once more without restoring: everything unbound after.
    movie.execute_command_list(list, false);
    // A finished list stays usable after a run, so the second execution draws again and the count
    // reaches draws + 2. With false, even the bindings made before the first run are gone
    // afterwards.
    const FakeD3dDevice::Bound cleared = fake.bound();
    EXPECT_EQ(cleared.rtv, nullptr);
    EXPECT_EQ(cleared.ps, nullptr);
    EXPECT_EQ(cleared.topology, 0u);
    EXPECT_EQ(fake.count(FakeD3dDevice::DRAW), draws + 2);

    list->release();
    d->release();
    // The element type is spelled out because the five pointers have different types and a plain
    // braced list could not deduce a common one. They convert to the shared base, through which
    // each is released.
    for (plat_d3d_object* o : std::initializer_list<plat_d3d_object*>{srv, cb, kept_ps, ps, vs}) o->release();
    pass_view->release();
    mine_view->release();
    pass->release();
    mine->release();
    EXPECT_EQ(live(), 0);
}

// Three lists come from one context. The first is finished with its state kept, the second with
// its state dropped, so the recorded pixel shader should reach draws 3 and 6 but not draw 9.
TEST_F(DeferredContext, ARecordingStartsFromTheDefaultOrTheKeptState) {
    plat_d3d_pixel_shader* ps = pixel_shader();
    plat_d3d_vertex_shader* vs = vertex_shader();
    // Bound on the immediate context only. If a recording inherited immediate state, this shader
    // would appear in the first draw, where null is expected.
    fake.set_vertex_shader(vs);
    plat_d3d_deferred_context* d = deferred();
    ASSERT_NE(d, nullptr);
    d->set_pixel_shader(ps);
    d->draw(3, 0);
    plat_d3d_command_list* first = finish(d, true);
    d->draw(6, 0);  // a kept recording: the pixel shader is still bound
    plat_d3d_command_list* second = finish(d, false);
    d->draw(9, 0);  // a cleared one: nothing is
    plat_d3d_command_list* third = finish(d, false);
    ASSERT_TRUE(first && second && third);
    // Kept state is not replayed as calls: the second list contains the draw alone, yet its draw
    // still runs with the pixel shader bound, as the check on draws[1] shows.
    EXPECT_EQ(FakeMovieD3d::calls_of(second), std::vector<std::string>{"draw 6 0"});
    for (plat_d3d_command_list* list : {first, second, third}) movie.execute_command_list(list, true);
    const std::vector<FakeD3dDevice::Draw> draws = fake.draws();
    // Exactly three draws, one for each list, also shows that recording by itself adds none to the
    // fake's draws.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].bound.ps, ps);
    EXPECT_EQ(draws[0].bound.vs, nullptr) << "the immediate context's shader is not the list's";
    EXPECT_EQ(draws[1].vertices, 6u);
    EXPECT_EQ(draws[1].bound.ps, ps);
    EXPECT_EQ(draws[2].bound.ps, nullptr);
    for (plat_d3d_command_list* list : {first, second, third}) list->release();
    d->release();
    ps->release();
    vs->release();
    EXPECT_EQ(live(), 0);
}

TEST_F(DeferredContext, FailuresHandOutNothing) {
    movie.fail_deferred = PLAT_D3D_E_FAIL;
    // Starts as a non-null junk pointer, so the null check proves that the failing call wrote the
    // out parameter and did not merely leave it alone.
    plat_d3d_deferred_context* d = reinterpret_cast<plat_d3d_deferred_context*>(1);
    EXPECT_EQ(movie.create_deferred_context(&d), PLAT_D3D_E_FAIL);
    EXPECT_EQ(d, nullptr);
    // Has to be cleared before deferred() is called, because that helper expects success.
    movie.fail_deferred = 0;

    d = deferred();
    ASSERT_NE(d, nullptr);
    movie.fail_finish = PLAT_D3D_E_INVALIDARG;
    d->draw(3, 0);
    plat_d3d_command_list* list = reinterpret_cast<plat_d3d_command_list*>(1);
    // Calls the context directly, since the fixture's finish() helper expects a result of 0.
    EXPECT_EQ(d->finish(false, &list), PLAT_D3D_E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
    movie.fail_finish = 0;
    // The failed recording is gone: the next list holds only its own calls.
    d->draw(6, 0);
    list = finish(d, false);
    EXPECT_EQ(FakeMovieD3d::calls_of(list), std::vector<std::string>{"draw 6 0"});
    movie.execute_command_list(nullptr, true);  // nothing to run
    // Neither draw(3, 0) nor draw(6, 0) was ever executed, and running a null list does nothing,
    // so the count is still zero.
    EXPECT_EQ(fake.count(FakeD3dDevice::DRAW), 0);
    list->release();
    d->release();
    EXPECT_EQ(live(), 0);
}

// --- on the host's own Direct3D 11 ---------------------------------------------------

bool quiet(uint32_t, uintptr_t, intptr_t, intptr_t*) {
    return false;
}

// Owns the window and the device made on it, and cleans up when a failed ASSERT leaves the test
// early. Members start out null or zero, so a partly finished setup is torn down just as far as it
// got. Objects created from the device are not tracked here and are released by the test itself.
struct HostDevice {
    uintptr_t window = 0;
    plat_d3d_device* device = nullptr;
    plat_dxgi_swap_chain* chain = nullptr;
    plat_d3d_movie_ops* ops = nullptr;
    ~HostDevice() {
        // The window goes last because the swap chain presents to it. The chain is reference
        // counted and is released, while ops and device are plain owned objects and are deleted.
        if (chain) chain->release();
        delete ops;
        delete device;
        if (window) plat_native_window_destroy(window);
    }
};

// Reads texel (x, y) of a 2D R8G8B8A8 texture through a staging copy: its
// R, G, B, A bytes as one little-endian word.
uint32_t read_texel(HostDevice& h, plat_d3d_texture* t, uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    const plat_d3d_texture_desc sd{width, height, 1, 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, PLAT_D3D_USAGE_STAGING,
                                   0, PLAT_D3D_CPU_ACCESS_READ, 0};
    plat_d3d_texture* staging = nullptr;
    // 0xDEADBEEF marks a failed read. It equals none of the colours the tests expect, so a copy
    // that could not be made or mapped shows up as a mismatch.
    if (h.device->create_texture(sd, nullptr, &staging) != 0 || !staging) return 0xDEADBEEFu;
    h.ops->copy_subresource_region(staging, 0, 0, 0, t, 0, nullptr);
    uint8_t* bytes = nullptr;
    uint32_t pitch = 0, v = 0xDEADBEEFu;
    if (h.ops->map_staging(staging, false, &bytes, &pitch) == 0) {
        // Rows are pitch bytes apart, which may be more than width * 4. With a pitch of 128, texel
        // (20, 9) lies at 9 * 128 + 20 * 4 = 1232.
        std::memcpy(&v, bytes + size_t{y} * pitch + size_t{x} * 4, 4);
        h.ops->unmap_staging(staging);
    }
    staging->release();
    return v;
}

// A full-target triangle from the vertex index alone, and a pixel shader
// that loads its texel and scales it by a constant (what the gamma pass
// binds: a constant buffer and a texture at slot 0).
const char kVs[] =
    "float4 vs(uint id : SV_VertexID) : SV_Position {\n"
    "    return float4(-1.0 + 4.0 * (float)(id / 2), -1.0 + 4.0 * (float)(id % 2), 0.0, 1.0);\n"
    "}\n";
// SV_Position holds pixel centres, so at texel (7, 11) pos.xy is (7.5, 11.5) and truncates to (7,
// 11): each pixel reads the source texel at its own place, with no sampler needed.
const char kPs[] =
    "Texture2D pixels : register(t0);\n"
    "cbuffer Scale : register(b0) { float4 scale; };\n"
    "float4 ps(float4 pos : SV_Position) : SV_Target {\n"
    "    return pixels.Load(int3(int2(pos.xy), 0)) * scale;\n"
    "}\n";

TEST(DeferredContextHost, ARecordedClearAndDrawRunOnTheImmediateContext) {
    HostDevice h;
    plat_library* library = plat_d3d11_library(false, nullptr);
    // Without the library no window is made and the handle stays 0. The open call is still made,
    // because it has to answer E_NOTIMPL in that case, which is checked before the test is
    // skipped.
    h.window = library ? plat_native_window_create("deferred context test", 32, 16, quiet) : 0;
    const plat_d3d_movie_swap_desc swap{32, 16, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 1, 60, 1, h.window};
    const uint32_t code = plat_d3d_open_movie_device(library, swap, &h.device, &h.chain, &h.ops);
    if (!library || !h.window || code == PLAT_D3D_E_NOTIMPL) {
        EXPECT_EQ(code, PLAT_D3D_E_NOTIMPL);
        VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 or no window system here";
    }
    ASSERT_EQ(code, 0u) << std::hex << code;

    // Both textures share this description. The source is cleared through a render-target view and
    // later read by the pixel shader, so it needs both bind flags.
    const plat_d3d_texture_desc td{32, 16, 1, 1, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, PLAT_D3D_USAGE_DEFAULT,
                                   PLAT_D3D_BIND_RENDER_TARGET | PLAT_D3D_BIND_SHADER_RESOURCE, 0, 0};
    plat_d3d_texture* target = nullptr;
    plat_d3d_texture* source = nullptr;
    ASSERT_EQ(h.device->create_texture(td, nullptr, &target), 0u);
    ASSERT_EQ(h.device->create_texture(td, nullptr, &source), 0u);
    plat_d3d_rtv* target_view = nullptr;
    plat_d3d_rtv* source_view = nullptr;
    ASSERT_EQ(h.device->create_rtv(target, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_VIEW_2D, &target_view), 0u);
    ASSERT_EQ(h.device->create_rtv(source, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_VIEW_2D, &source_view), 0u);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    h.device->clear_target(target_view, red);

    plat_d3d_deferred_context* d = nullptr;
    ASSERT_EQ(h.ops->create_deferred_context(&d), 0u);
    ASSERT_NE(d, nullptr);
    d->clear_target(target_view, green);
    plat_d3d_command_list* list = nullptr;
    ASSERT_EQ(d->finish(false, &list), 0u);
    ASSERT_NE(list, nullptr);
    // The read itself issues copy and map work on the immediate context, so this also shows that
    // other work there does not set off the finished list. Red is 0xFF0000FF here because R is the
    // lowest byte, unlike in the fake's texels.
    EXPECT_EQ(read_texel(h, target, 32, 16, 20, 9), 0xFF0000FFu) << "still red before the list runs";
    h.ops->execute_command_list(list, true);
    EXPECT_EQ(read_texel(h, target, 32, 16, 20, 9), 0xFF00FF00u) << "green once it has run";
    list->release();

    // A drawn pass: the source (white) loaded through a view, scaled by a
    // constant of (0.5, 0.25, 1, 1), onto the target.
    plat_hlsl_compiler* compiler = plat_hlsl_host_compiler();
    std::vector<uint8_t> vs_code, ps_code;
    std::string errors;
    // A host without the compiler DLL gets E_NOTIMPL below, and the drawn pass is left out while
    // the recorded clear has already been checked.
    const bool compiler_there = compiler->load("d3dcompiler_47.dll").has_compile;
    const uint32_t vs_rc = compiler_there ? compiler->compile(kVs, sizeof kVs - 1, "deferred", "vs", "vs_4_0", 0,
                                                              &vs_code, &errors)
                                          : PLAT_D3D_E_NOTIMPL;
    // Compiled only when the vertex shader was; otherwise it takes over that error code. A ps_rc
    // of 0 therefore means both shaders are ready. The - 1 on the sizes leaves out the string's
    // terminating zero.
    const uint32_t ps_rc = vs_rc == 0 ? compiler->compile(kPs, sizeof kPs - 1, "deferred", "ps", "ps_4_0", 0,
                                                          &ps_code, &errors)
                                      : vs_rc;
    if (ps_rc == 0) {
        plat_d3d_vertex_shader* vs = nullptr;
        plat_d3d_pixel_shader* ps = nullptr;
        ASSERT_EQ(h.device->create_vertex_shader(vs_code.data(), vs_code.size(), &vs), 0u);
        ASSERT_EQ(h.device->create_pixel_shader(ps_code.data(), ps_code.size(), &ps), 0u);
        const float scale[4] = {0.5f, 0.25f, 1.0f, 1.0f};
        // Sixteen bytes is the four floats of scale, and also the smallest size Direct3D 11
        // accepts, since constant buffers come in multiples of 16.
        const plat_d3d_buffer_desc bd{16, PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_CONSTANT_BUFFER, 0, 0, 0};
        plat_d3d_buffer* cb = nullptr;
        ASSERT_EQ(h.device->create_buffer(bd, scale, &cb), 0u);
        plat_d3d_srv* srv = nullptr;
        ASSERT_EQ(h.device->create_srv(source, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_VIEW_2D, 1, &srv), 0u);
        const float white[4] = {1, 1, 1, 1};
        h.device->clear_target(source_view, white);

        // finish(false) above put the context back to its defaults, so the pass has to bind
        // everything it needs, including the viewport, without which nothing would be rasterised.
        d->set_viewport(0, 0, 32, 16, 0, 1);
        d->set_targets(target_view, nullptr);
        d->set_topology(PLAT_D3D_TOPOLOGY_TRIANGLE_LIST);
        d->set_vertex_shader(vs);
        d->set_pixel_shader(ps);
        d->set_ps_constants(0, cb);
        d->set_ps_views(0, 1, &srv);
        // Vertex ids 0, 1 and 2 give the corners (-1, -1), (-1, 3) and (3, -1) in clip space. That
        // one triangle covers the whole target, and no vertex buffer or input layout is needed.
        d->draw(3, 0);
        ASSERT_EQ(d->finish(false, &list), 0u);
        h.ops->execute_command_list(list, true);
        list->release();
        const uint32_t drawn = read_texel(h, target, 32, 16, 7, 11);
        // White times 0.5 is 127.5 and times 0.25 is 63.75, hence 128 and 64 with one step allowed
        // for rounding. Blue and alpha are scaled by 1 and stay 0xFF, so the upper half is exactly
        // 0xFFFF. The target was green before, so these values can only come from the draw.
        EXPECT_NEAR(static_cast<int>(drawn & 0xFF), 128, 1) << std::hex << drawn;
        EXPECT_NEAR(static_cast<int>(drawn >> 8 & 0xFF), 64, 1) << std::hex << drawn;
        EXPECT_EQ(drawn >> 16, 0xFFFFu) << std::hex << drawn;
        srv->release();
        cb->release();
        ps->release();
        vs->release();
    } else {
        std::printf("the drawn pass is not run: the compiler answered 0x%08X: %s\n", ps_rc, errors.c_str());
    }

    // Everything made from the device is let go here, before h goes out of scope and deletes the
    // device.
    d->release();
    source_view->release();
    target_view->release();
    source->release();
    target->release();
}

}  // namespace
