// SpectralBench: the transforms' two work areas in the test heap, each
// followed by guard words that no call may touch, and the image constants
// planted at their roles or at odd values.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

struct SpectralConstants {
    float half_f, one_f;
    double half_d, atan_arg;
    float triple_f, six_f;
};

// The image's roles, and a set of odd values that no folded literal matches.
constexpr SpectralConstants kSpectralRoles{0.5f, 1.0f, 0.5, 1.0, 3.0f, 6.0f};
constexpr SpectralConstants kSpectralOdd{0.625f, 1.25f, 0.375, 1.5, 3.375f, 6.5f};

class SpectralBench : public GuestCodeTest {
protected:
    static constexpr uint32_t kGuardWords = 16;
    static constexpr uint32_t kGuard = 0x5EC7A1D5;
    static constexpr uint32_t kUnwritten = 0xA5A5A5A5;

    // An area of `words` words filled with kUnwritten, then the guard.
    uint32_t area(uint32_t words) {
        const uint32_t a = heap(4 * (words + kGuardWords), 16);
        for (uint32_t i = 0; i < words; i++) wr32(a + 4 * i, kUnwritten);
        for (uint32_t i = 0; i < kGuardWords; i++) wr32(a + 4 * (words + i), kGuard);
        areas_.push_back({a, words});
        return a;
    }
    void TearDown() override {
        for (const Area& a : areas_)
            for (uint32_t i = 0; i < kGuardWords; i++)
                EXPECT_EQ(rd32(a.address + 4 * (a.words + i)), kGuard) << "guard word " << i << " after the area";
        GuestCodeTest::TearDown();
    }

    static void plant(const SpectralConstants& c) {
        const bool roles = c.half_f == kSpectralRoles.half_f;
        // Role values for the tests that compare with the mathematical sums.
        const ImagePlanter p = roles ? ImagePlanter::natural() : ImagePlanter();
        p.f32(spectral::SpecHalfF, c.half_f)
            .f32(spectral::SpecOneF, c.one_f)
            .f64(spectral::SpecHalfD, c.half_d)
            .f64(spectral::SpecAtanArg, c.atan_arg)
            .f32(spectral::SpecTripleF, c.triple_f)
            .f32(spectral::SpecSixF, c.six_f);
    }

private:
    struct Area {
        uint32_t address, words;
    };
    std::vector<Area> areas_;
};

}  // namespace vavodo_test
