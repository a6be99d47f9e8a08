// The distortion routines' bench: the image constants at odd values, a
// render view whose screen matrix looks along +y from the origin, patch
// records planted field by field, and a reference for where a patch-space
// point lands on the screen, computed in double from the description.
#pragma once
#include <cmath>
#include <cstdint>

#include "guest/feedback/distortion.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

namespace distortion_constants {
constexpr float kZero = 0.125f, kOne = 1.25f, kHalf = 0.625f;  // the role constants as planted
constexpr uint32_t kUpper = 0x00170624, kScaleU = 0x00170614, kScaleV = 0x00170610, kTwoTo32 = 0x00170628,
                   kHashScale = 0x001705F8, kShiftX = 0x00170604, kShiftZ = 0x00170608, kLeft = 0x00170620,
                   kFirstMax = 0x0017061C, kFirstMin = 0x00170618, kWobbleRate = 0x001705FC,
                   kWobbleScale = 0x0017060C;
constexpr float kUpperValue = 600.5f, kScaleUValue = 600.0f, kScaleVValue = 400.0f, kTwoTo32Value = 8.0f,
                kHashScaleValue = 0.75f, kShiftXValue = 0.5f, kShiftZValue = 0.25f, kLeftValue = -0.75f,
                kFirstMaxValue = -90000.0f, kFirstMinValue = 90000.0f, kWobbleRateValue = 1.5f,
                kWobbleScaleValue = 0.75f;
}  // namespace distortion_constants

// The library's transform faked to land every point on one screen point:
// it writes (x, y, 0, the planted unit), so the projection is (x, y).
class FixedProjection {
public:
    FixedProjection() {
        transform.body([this](const FakeCall& c) {
            const float v[4] = {x, y, 0, distortion_constants::kOne};
            for (uint32_t j = 0; j < 4; j++) wrf(c.arg(0) + 4 * j, v[j]);
            g_eax = c.arg(0);
        });
    }
    float x = 0, y = 0;
    FakeFn transform{0x000FF200, 12};
};

class DistortionBench : public GuestCodeTest {
protected:
    static constexpr float kFocal = 64.0f;  // screen pixels per unit of x or z at depth 1

    void SetUp() override {
        GuestCodeTest::SetUp();
        namespace c = distortion_constants;
        ImagePlanter p;
        p.roles();
        p.f32(c::kUpper, c::kUpperValue).f32(c::kScaleU, c::kScaleUValue).f32(c::kScaleV, c::kScaleVValue);
        p.f32(c::kTwoTo32, c::kTwoTo32Value).f32(c::kHashScale, c::kHashScaleValue);
        p.f32(c::kShiftX, c::kShiftXValue).f32(c::kShiftZ, c::kShiftZValue).f32(c::kLeft, c::kLeftValue);
        p.f32(c::kFirstMax, c::kFirstMaxValue).f32(c::kFirstMin, c::kFirstMinValue);
        p.f32(c::kWobbleRate, c::kWobbleRateValue).f32(c::kWobbleScale, c::kWobbleScaleValue);
        view = heap(1776);
        // Screen = (f x + 320 y, 240 y - f z, y, y): depth along +y.
        const float screen[16] = {kFocal, 0, 0, 0, 320, 240, 1, 1, 0, -kFocal, 0, 0, 0, 0, 0, 0};
        for (uint32_t e = 0; e < 16; e++) wrf(view + 0x570 + 4 * e, screen[e]);
        for (uint32_t e = 0; e < 16; e++) wrf(view + 0x6B0 + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
    }

    struct Vec4 {
        float x, y, z, w;
    };

    // A patch record: corners, steps, counts, and a matrix that moves patch
    // space by `offset` (identity otherwise).
    void plant_patch(uint32_t index, Vec4 start, Vec4 end, Vec4 start_step, Vec4 end_step, int32_t columns,
                     int32_t rows, Vec4 offset = {0, 8, 0, 1}) {
        using P = feedback::DistortionPatch;
        const uint32_t patch = feedback::ScreenDistortion::patch(index);
        put(patch + P::kStart, start);
        put(patch + P::kEnd, end);
        put(patch + P::kStartStep, start_step);
        put(patch + P::kEndStep, end_step);
        wr32(patch + P::kColumns, static_cast<uint32_t>(columns));
        wr32(patch + P::kRows, static_cast<uint32_t>(rows));
        for (uint32_t e = 0; e < 12; e++) wrf(patch + P::kMatrix + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
        put(patch + P::kMatrix + 48, offset);
    }

    static void put(uint32_t at, Vec4 v) {
        wrf(at, v.x);
        wrf(at + 4, v.y);
        wrf(at + 8, v.z);
        wrf(at + 12, v.w);
    }

    // Where a patch-space point of a patch planted with `offset` lands:
    // (x, y) on the screen as the description's projection gives it, before
    // any clamp.
    struct Screen {
        double x, y;
    };
    static Screen on_screen(Vec4 q, Vec4 offset = {0, 8, 0, 1}) {
        const double wx = q.x + q.w * offset.x, wy = q.y + q.w * offset.y, wz = q.z + q.w * offset.z;
        const double hx = kFocal * wx + 320.0 * wy, hy = 240.0 * wy - kFocal * wz, w = wy;
        const double inv = distortion_constants::kOne / w;
        return {hx * inv, hy * inv};
    }

    uint32_t view = 0;
};

}  // namespace vavodo_test
