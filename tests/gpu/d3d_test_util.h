// Shared set-up of the Direct3D 11 back-end tests (header only): the fake
// compiler and device put in through the back end's seams, a host whose
// libraries a test chooses, and guest memory with the NV2A aperture.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/d3d_device.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_state.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/shader_cache.h"
#include "gpu/sw3d.h"
#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "support/d3d11_fake.h"
#include "support/pushbuffer_builder.h"

namespace d3d_test {

// Guest RAM address (and NV2A offset) of the colour surface the tests draw to.
constexpr uint32_t kColour = 0x00200000u;

// The host bring-up sees: which library files exist, whether the library
// has its entry point, what the device answers; every call is recorded.
struct FakeHost {
    std::set<std::string> files{"system:d3d11.dll"};
    bool entry_point = true;
    uint32_t device_code = 0;  // non-zero: device creation fails with it
    std::string program = "C:\\games\\marrowgate\\vavodo.exe";
    std::vector<std::string> calls;
    std::vector<std::string> names;  // handle k + 1 is names[k]
    std::unique_ptr<vavodo_test::FakeD3dDevice> device{new vavodo_test::FakeD3dDevice};
    int devices_opened = 0;
    int window_owned = -1;

    static FakeHost*& current() {
        static FakeHost* h;
        return h;
    }
    plat_library* open(const std::string& name) {
        calls.push_back("open " + name);
        if (!files.count(name)) return nullptr;
        names.push_back(name);
        return reinterpret_cast<plat_library*>(names.size());
    }
    std::string name_of(plat_library* lib) const {
        const size_t k = reinterpret_cast<size_t>(lib);
        return k && k <= names.size() ? names[k - 1] : "?";
    }
    gpu_d3d_host host() {
        current() = this;
        gpu_d3d_host h{};
        h.open_system = [](const char* name) { return current()->open(std::string("system:") + name); };
        h.open_path = [](const char* path) { return current()->open(path); };
        h.close = [](plat_library* lib) { current()->calls.push_back("close " + current()->name_of(lib)); };
        h.open_device = [](plat_library* lib, uint32_t* code) -> plat_d3d_device* {
            FakeHost* me = current();
            me->calls.push_back("device " + me->name_of(lib));
            if (!me->entry_point) return *code = PLAT_D3D_E_NOTIMPL, nullptr;
            if (me->device_code) return *code = me->device_code, nullptr;
            me->devices_opened++;
            *code = 0;
            return me->device.get();
        };
        h.program_path = [](char* out, size_t size) {
            const std::string& p = current()->program;
            if (p.size() >= size) return false;
            snprintf(out, size, "%s", p.c_str());
            return true;
        };
        h.tell_window = [](int owned) { current()->window_owned = owned; };
        return h;
    }
};

// Clears every switch these tests set.
inline void clear_switches() {
    for (const char* v : {"VAVODO_RENDERER", "VAVODO_RENDER_SCALE", "VAVODO_ASPECT", "VAVODO_ANISO",
                          "VAVODO_MIPMAPS", "VAVODO_HW_VP", "DXVK_CONFIG", "VAVODO_VULKAN_SYNC",
                          "VAVODO_GPU_NOCULL", "VAVODO_GPU_CULLFLIP", "VAVODO_GPU_NOZCLIP", "VAVODO_GPU_ZFORMAT",
                          "VAVODO_SURF_LOG", "VAVODO_SURF_SYNC_RUN", "VAVODO_SURF_OLDWR", "VAVODO_SURF_LOG2",
                          "VAVODO_STAGE_MODES", "VAVODO_TEX_NO_MEMO", "VAVODO_TEX_STATS", "VAVODO_ULTRA_SKY",
                          "VAVODO_ULTRA_STATELOG", "VAVODO_ULTRA_MB"})
        mk_setenv(v, nullptr);
}

// A back end brought up on the fake device (switches set before SetUp
// through `env`), with guest memory and a clean NV2A state.
class BackEnd : public ::testing::Test {
public:
    std::unique_ptr<vavodo_test::Nv2aMemory> memory_{new vavodo_test::Nv2aMemory(true)};
    vavodo_test::FakeHlslCompiler compiler;
    FakeHost fake;
    gpu_d3d_host host_{};

    virtual void env() {}
    void SetUp() override {
        clear_switches();
        mk_setenv("VAVODO_SHADER_CACHE", "0");
        env();
        mk_env_reset_for_tests();
        nv2a_state_reset_for_tests();
        memset(s_tex_used, 0, sizeof s_tex_used);  // the software combiner's stage use, set by other tests
        gpu_device_reset_for_tests();
        xbox_ContiguousSetAllocatedBytes(0);
        g_xbox_image_lo = g_xbox_image_hi = 0;
        gpu_set_hlsl_for_tests(&compiler);
        host_ = fake.host();
        gpu_set_d3d_host_for_tests(&host_);
    }
    void TearDown() override {
        // The shader caches hold objects of this test's fake device: empty
        // them while it lives, so no later test releases them.
        hwvp_reset_for_tests();
        gpu_device_reset_for_tests();
        gpu_set_d3d_host_for_tests(nullptr);
        gpu_set_hlsl_for_tests(nullptr);
        clear_switches();
        mk_setenv("VAVODO_SHADER_CACHE", nullptr);
        mk_env_reset_for_tests();
        g_xbox_image_lo = g_xbox_image_hi = 0;
    }
    // Brings the back end up, with the log captured.
    std::string up(int* mode = nullptr) {
        testing::internal::CaptureStderr();
        const int m = gpu_on();
        if (mode) *mode = m;
        return testing::internal::GetCapturedStderr();
    }
    vavodo_test::FakeD3dDevice& dev() { return *fake.device; }

    // A w × h colour surface of 4-byte pixels at guest RAM address `addr`
    // (its NV2A offset too), clipped to the whole of it.
    static void colour_surface(uint32_t addr, uint32_t w, uint32_t h, uint32_t pitch = 0) {
        s_gpu.color_offset = addr;
        s_gpu.color_pitch = pitch ? pitch : w * 4;
        s_gpu.clip_x = s_gpu.clip_y = 0;
        s_gpu.clip_w = w;
        s_gpu.clip_h = h;
        s_gpu.surface_format = 0x121;
    }
};

// The back end already up in Direct3D 11 mode when each test starts; a
// fixture sets its own state in `ready`, which runs only once it is up.
class RunningBackEnd : public BackEnd {
public:
    virtual void before_up() {}
    virtual void ready() {}
    void SetUp() override {
        BackEnd::SetUp();
        before_up();
        int mode = -1;
        up(&mode);
        ASSERT_EQ(mode, 1);
        ready();
    }
};

// A running back end whose texture cache, link and pixel pipeline start and
// end each test empty.
class PipelineBackEnd : public RunningBackEnd {
public:
    void before_up() override {
        texc_reset_for_tests();
        ultra_link_reset_for_tests();
        pixel_pipeline_reset_for_tests();
    }
    void TearDown() override {
        texc_reset_for_tests();
        ultra_link_reset_for_tests();
        pixel_pipeline_reset_for_tests();
        BackEnd::TearDown();
    }
};

}  // namespace d3d_test
