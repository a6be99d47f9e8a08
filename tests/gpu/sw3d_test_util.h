// Shared set-up of the software-renderer tests (header only): guest memory,
// a clean graphics state, a colour surface in the contiguous window and
// helpers that build vertices and read pixels back.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/sw3d.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/pushbuffer_builder.h"

namespace sw3d_test {

inline constexpr uint32_t kSurface = 0x80200000u;  // colour surface (guest address)
inline constexpr uint32_t kZeta = 0x80600000u;     // depth surface
inline constexpr uint32_t kVerts = 0x80A00000u;    // vertex data

class Sw3d : public ::testing::Test {
public:
    std::unique_ptr<vavodo_test::Nv2aMemory> memory_{new vavodo_test::Nv2aMemory(true)};
    void SetUp() override {
        mk_setenv("VAVODO_RENDERER", "software");
        mk_env_reset_for_tests();
        nv2a_state_reset_for_tests();
        sw3d_reset_for_tests();
        gpu_device_reset_for_tests();
        xbox_ContiguousSetAllocatedBytes(0);
        xbox_ContiguousHighSetInUse(0);
        g_xbox_image_lo = g_xbox_image_hi = 0;
        sw3d_rt_set_workers_for_tests(0, 500.0);
        gpu_vx_set_workers_for_tests(0);
    }
    void TearDown() override { g_xbox_image_lo = g_xbox_image_hi = 0; }

    // A w x h surface of `bpp` bytes per pixel at kSurface, cleared to `fill`.
    static void surface(uint32_t w, uint32_t h, uint32_t bpp = 4, uint32_t fill = 0) {
        s_gpu.color_offset = kSurface;
        s_gpu.color_pitch = w * bpp;
        s_gpu.clip_x = s_gpu.clip_y = 0;
        s_gpu.clip_w = w;
        s_gpu.clip_h = h;
        for (uint32_t i = 0; i < w * h; i++) {
            if (bpp == 4)
                wr32(kSurface + 4 * i, fill);
            else
                wr16(kSurface + 2 * i, static_cast<uint16_t>(fill));
        }
        s_3d.color_mask = 0x01010101u;
        s_surface_ok = surface_begin_batch(g_xbox_mem_offset);
    }
    static uint32_t px(uint32_t x, uint32_t y) { return rd32(kSurface + y * s_gpu.color_pitch + 4 * x); }

    // A transformed vertex at screen (x, y) with depth z, w and a colour.
    static sw_vert vert(float x, float y, float z = 0.0f, float w = 1.0f, float r = 1, float g = 1, float b = 1,
                        float a = 1) {
        sw_vert v{};
        v.f[0] = x * w;
        v.f[1] = y * w;
        v.f[2] = z * w;
        v.f[3] = w;
        v.f[4] = r;
        v.f[5] = g;
        v.f[6] = b;
        v.f[7] = a;
        return v;
    }
    static void need_colour() {
        memset(s_attr_need, 0, sizeof s_attr_need);
        for (int i = 0; i < 8; i++) s_attr_need[i] = 1;
    }
};

}  // namespace sw3d_test
