// The health strip update's image constants as its tests plant them, none
// at its image value, with the frame time and the strip's picture words.
// The bar routine's two (its length and fill share) only where the caller
// runs that routine for real.
#pragma once
#include <cstdint>

#include "guest/app/hud.h"
#include "runtime/guest_memory.h"
#include "support/image_planter.h"

namespace vavodo_test {

struct HealthStripImage {
    float frame_time = 3.5f;
    double low_health = 0.375;
    float bar_length = 0.0f;  // 0: the bar routine's constants left alone

    void plant() const {
        using app::Hud;
        const ImagePlanter p;
        p.f32(Hud::kAlphaScale, 200.0f)
            .f32(Hud::kFlashTime, 4.0f)
            .f32(Hud::kHalf, 0.25f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kZero, -0.0625f)
            .f32(Hud::kCounterGainTime, 8.0f)
            .f32(Hud::kBlinkPeriod, 2.0f)
            .f64(Hud::kLowHealth, low_health);
        if (bar_length != 0.0f) p.f32(Hud::kHealthBarLength, bar_length).f32(Hud::kHealthFillShare, 0.00390625f);
        wrf(Hud::kFrameTime, frame_time);
        for (uint32_t n = 0; n < Hud::kPictureCount; n++) wr32(Hud::picture(n), 0xD000 + n);
    }
};

}  // namespace vavodo_test
