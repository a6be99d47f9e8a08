// The presenter on the fake Direct3D device (the presenter tests' back end,
// tests/gpu/d3d_test_util.h), in a guest window of its own while it lives,
// for the co-op overlay's items: the places of the items it draws into the
// shown 640 x 480 surface.
#pragma once
#include <cstddef>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/d3d_test_util.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/present_overlay.h"

namespace vavodo_test {

class CoopPresenterBench : public d3d_test::RunningBackEnd {
public:
    void TearDown() override {
        present_overlay_reset_for_tests();
        // The device's own shaders first: the shader caches' reset forgets
        // the main pixel shader without giving it back.
        gpu_device_reset_for_tests();
        d3d_test::RunningBackEnd::TearDown();
    }
    // The items drawn into the shown surface since draw `before`: their
    // viewports in frame units.
    struct Placed {
        float left, right, top, height;
    };
    std::vector<Placed> placed_since(size_t before) {
        const float sx = static_cast<float>(shown_->tw) / 640.0f, sy = static_cast<float>(shown_->th) / 480.0f;
        std::vector<Placed> out;
        const auto all = dev().draws();
        for (size_t i = before; i < all.size(); i++) {
            if (all[i].bound.ps != g_ps_copy || all[i].bound.rtv != shown_->ss_rtv) continue;
            const float* v = all[i].bound.viewport;
            out.push_back({v[0] / sx, (v[0] + v[2]) / sx, v[1] / sy, v[3] / sy});
        }
        return out;
    }
    gsurf* shown_ = nullptr;
};

}  // namespace vavodo_test
