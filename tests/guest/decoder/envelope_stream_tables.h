// EnvelopeStreamTables: the image tables the envelope mode reads beside the
// band-level mode's, planted through any planter with ImagePlanter's f32, f64
// and roles() (no test framework needed: the decoder's benchmark plants
// them too): the envelope evaluation's constants and group angles, the
// envelope index table, the noise and gain scales, and the envelope's bin
// step in the block record of 2048.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "runtime/guest_memory.h"

namespace vavodo_test {

struct EnvelopeStreamTables {
    static constexpr double kK = 1.5;
    // The noise factor brings a draw (up to 2^31) near a unit coefficient.
    static constexpr float kNoiseFactor = 0x1p-28f, kLowScale = 0.8125f, kNegativeScale = 0.6875f,
                           kStartFactor = 0.4375f;
    // The angle behind each value of the envelope index table.
    static double lsp_angle(uint32_t position, uint32_t index) {
        return std::numbers::pi * (position + 0.6 + 0.04 * index) / 10.9;
    }

    template <class Planter>
    static void plant(uint32_t record, const Planter& odd, const Planter& natural) {
        natural.roles().f32(0x00185DA0, std::sqrt(0.5f));
        odd.f32(0x00185E38, 2.0f)
            .f64(0x0018AC48, kK)
            .f64(0x00168280, std::numbers::pi)
            .f32(0x00185DB4, kNoiseFactor)
            .f32(0x00185D98, kLowScale)
            .f32(0x00185D9C, kNegativeScale)
            .f32(0x001742A0, kStartFactor);
        for (uint32_t g = 0; g < 3; g++) {
            wrf(0x00185E20 + 8 * g, static_cast<float>(std::sin(std::numbers::pi * (g + 1) / 16)));
            wrf(0x00185E20 + 8 * g + 4, static_cast<float>(std::cos(std::numbers::pi * (g + 1) / 16)));
        }
        for (uint32_t k = 0; k < 10; k++)
            for (uint32_t v = 0; v < 16; v++)
                wrf(0x001682D8 + 4 * (16 * k + v), static_cast<float>(-2 * std::cos(lsp_angle(k, v))));
        // The envelope's bin step pi / 2048.
        wrf(record + 44, static_cast<float>(std::sin(std::numbers::pi / 2048)));
        wrf(record + 48, static_cast<float>(std::cos(std::numbers::pi / 2048)));
    }
};

}  // namespace vavodo_test
