// The presenter's own processor time per present, on a device and a DXGI
// that do nothing: a 640 x 480 surface shown in a 1920 x 1080 window, no
// overlays, no dumps, no cap. Presents per second.
#include <benchmark/benchmark.h>


#include "bench/null_back_end.h"
#include "bench/null_d3d_device.h"
#include "gpu/d3d_device.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/present.h"
#include "gpu/swap_chain.h"
#include "input/gfx_settings.h"
#include "platform/d3d11_host.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/guest_memory.h"

namespace {

using bench_d3d::NullDevice;
using bench_d3d::NullObject;

NullDevice s_device;
constexpr uint32_t kSurface = 0x00200000u;

// Each call that returns a status gives 0, so a present costs only the caller's own work. Objects
// must come from new, because release deletes them.
struct NullChain final : plat_dxgi_swap_chain {
    void release() override { delete this; }
    uint32_t resize_buffers(uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t back_buffer(plat_d3d_texture** out) override { return bench_d3d::make(out); }
    uint32_t present(uint32_t, uint32_t) override { return 0; }
    uint32_t set_color_space(uint32_t) override { return 0; }
};
struct NullFactory final : plat_dxgi_factory {
    void release() override { delete this; }
    bool tearing_supported() override { return true; }
    // Returning false leaves the output description unwritten, so the caller gets no display
    // details from here.
    bool window_output(uintptr_t, plat_dxgi_output_hdr*) override { return false; }
    uint32_t create_swap_chain(const plat_dxgi_swap_desc&, plat_dxgi_swap_chain** out) override {
        *out = new NullChain;
        return 0;
    }
    uint32_t leave_window_alone(uintptr_t) override { return 0; }
};

// The work is done once and later calls return at the first test. The flag is set only on the last
// line, so a failed start of the back end is tried again on the next call.
bool set_up() {
    static bool done = false;
    if (done) return true;
    if (!bench_d3d::start_null_back_end(s_device, kSurface, 2u << 20)) return false;
    g_cb_post = gpu_cbuf(sizeof g_post);
    gpu_swap_set_factory_for_tests([](plat_d3d_device*, plat_dxgi_factory** out) -> uint32_t {
        *out = new NullFactory;
        return 0;
    });
    // Static, so the address passed on below stays valid after this function returns.
    static const gpu_present_host host{[]() -> uintptr_t { return 0x77; },
                                       [](uintptr_t, uint32_t* w, uint32_t* h) {
                                           *w = 1920;
                                           *h = 1080;
                                           return true;
                                       },
                                       [] { return 0; }};
    gpu_present_set_host_for_tests(&host);
    return done = true;
}

void Present(benchmark::State& state) {
    if (!set_up()) return state.SkipWithError("no guest memory");
    gsurf* s = gsurf_get(kSurface, 640, 480, 0);
    if (!s) return state.SkipWithError("no surface");
    // 640 texels of 4 bytes make 2560 bytes a row, the same pitch that the loop hands to
    // gpu_present.
    s->up_pitch = 2560;
    g_vsync_on = 0;
    // The library may run this function several times, so presents are counted from the value at
    // entry and not from zero.
    const uint32_t before = g_present_n;
    for (auto _ : state) {
        // Copied before each present, so the two revisions are equal when gpu_present is entered,
        // even if the settings changed since the last one.
        g_gfx_seen = xbox_gfx_rev;
        gpu_present(kSurface, 2560);
    }
    // Every call went all the way to the present.
    if (g_present_n - before != state.iterations()) state.SkipWithError("a present stopped early");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Present);

}  // namespace
