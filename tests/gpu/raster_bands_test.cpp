// Raster bands: one band on the render thread, the same triangles dealt to
// two and four bands directly, and through one and three raster workers,
// give the same colour, depth and stencil buffers, pixel for pixel, in the
// states where a triangle stops before its rows (culled, no depth buffer)
// and where pixels are rejected (stencil and alpha tests).
#include <array>
#include <random>
#include <vector>

#include "sw3d_test_util.h"

namespace VAVODO_TEST_FILE {

using sw3d_test::kSurface;
using sw3d_test::Sw3d;

constexpr uint32_t W = 96, H = 72;

// Enough triangles for several groups of shared set-up, of mixed sizes and
// both orientations, some partly off the surface.
std::vector<std::array<sw_vert, 3>> scene() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> px(-20.0f, W + 20.0f), py(-20.0f, H + 20.0f), z(0.0f, 1000.0f), c(0, 1);
    std::vector<std::array<sw_vert, 3>> tris;
    for (int n = 0; n < 150; n++) {
        const float cx = px(rng), cy = py(rng), s = n % 7 == 0 ? 60.0f : 10.0f;
        std::array<sw_vert, 3> t;
        for (auto& v : t)
            v = Sw3d::vert(cx + s * (c(rng) - 0.5f), cy + s * (c(rng) - 0.5f), z(rng), 1.0f + c(rng), c(rng), c(rng),
                           c(rng), c(rng));
        tris.push_back(t);
    }
    return tris;
}

struct buffers {
    std::vector<uint32_t> colour;
    std::vector<float> depth;
    std::vector<uint8_t> stencil;
    bool operator==(const buffers&) const = default;
};

class RasterBands : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        surface(W, H);
        need_colour();
        s_cb_scratch[0] = 0xFFFFFF00u;  // depth clear, stencil 0
        s_3d.depth_test = 1;
        s_3d.depth_write = 1;
        s_3d.depth_func = 0x201;  // less
    }
    template <typename Draw>
    static buffers run(Draw&& draw) {
        for (uint32_t i = 0; i < W * H; i++) wr32(kSurface + 4 * i, 0);
        sw3d_zbuf_clear();
        sw3d_sbuf_clear();
        draw();
        buffers b;
        for (uint32_t i = 0; i < W * H; i++) b.colour.push_back(rd32(kSurface + 4 * i));
        if (s_zbuf) b.depth.assign(s_zbuf, s_zbuf + s_zbuf_w * s_zbuf_h);
        if (s_sbuf) b.stencil.assign(s_sbuf, s_sbuf + s_zbuf_w * s_zbuf_h);
        return b;
    }
};

TEST_F(RasterBands, OneTwoAndFourBandsGiveTheSameBuffersInEveryState) {
    struct row {
        const char* name;
        void (*set)();
    } rows[] = {
        {"depth only", [] {}},
        {"back faces culled", [] {
             s_3d.cull_enable = 1;
             s_3d.cull_face = 0x405;
         }},
        {"front faces culled", [] {
             s_3d.cull_enable = 1;
             s_3d.cull_face = 0x404;
             s_3d.front_face = 0x900;
         }},
        {"stencil counts", [] {
             s_3d.stencil_test = 1;
             s_3d.stencil_func = 0x207;  // always
             s_3d.stencil_func_mask = 0xFF;
             s_3d.stencil_write_mask = 0xFF;
             s_3d.stencil_fail = s_3d.stencil_zfail = 0x1E00;
             s_3d.stencil_zpass = 0x1E02;  // increment
         }},
        {"alpha tested", [] {
             s_3d.alpha_test = 1;
             s_3d.alpha_func = 0x204;  // greater
             s_3d.alpha_ref = 128;
         }},
        {"depth written with the test off", [] {
             s_3d.depth_test = 0;
         }},
    };
    const auto tris = scene();
    for (const row& r : rows) {
        SetUp();
        r.set();
        const buffers one = run([&] {
            for (auto& t : tris) sw3d_tri_raster(t[0], t[1], t[2], 1, 0);
        });
        uint32_t lit = 0;
        for (uint32_t p : one.colour) lit += p != 0;
        EXPECT_GT(lit, W * H / 8) << r.name << ": the scene draws";
        for (int bands : {2, 4}) {
            const buffers direct = run([&] {
                for (int band = 0; band < bands; band++)
                    for (auto& t : tris) sw3d_tri_raster(t[0], t[1], t[2], bands, band);
            });
            EXPECT_TRUE(one == direct) << r.name << ": " << bands << " bands";
            sw3d_rt_set_workers_for_tests(bands - 1, 0.0);
            const buffers workers = run([&] {
                sw3d_jobs_begin();
                for (auto& t : tris) sw3d_tri(t[0], t[1], t[2]);
                sw3d_jobs_dispatch();
            });
            EXPECT_TRUE(one == workers) << r.name << ": " << bands - 1 << " workers";
            sw3d_rt_set_workers_for_tests(0, 500.0);
        }
    }
}

// Dispatches one after another, each of its own triangles: whoever draws a
// band (the caller or a worker, late or not), every job of that dispatch is in
// the buffers before the next one starts.
TEST_F(RasterBands, BackToBackDispatchesThroughWorkersGiveTheSameBuffers) {
    const auto tris = scene();
    const buffers one = run([&] {
        for (auto& t : tris) sw3d_tri_raster(t[0], t[1], t[2], 1, 0);
    });
    for (int workers : {1, 3}) {
        sw3d_rt_set_workers_for_tests(workers, 0.0);
        for (int round = 0; round < 4; round++) {
            const buffers dispatched = run([&] {
                for (size_t first = 0; first < tris.size(); first += 10) {
                    sw3d_jobs_begin();
                    for (size_t k = first; k < first + 10 && k < tris.size(); k++)
                        sw3d_tri(tris[k][0], tris[k][1], tris[k][2]);
                    sw3d_jobs_dispatch();
                }
            });
            EXPECT_TRUE(one == dispatched) << workers << " workers, round " << round;
        }
    }
    sw3d_rt_set_workers_for_tests(0, 500.0);
}

}  // namespace
