// Shared ground of the view tests: matrices read and written as 16 floats,
// the library's real product as the reference, a rigid inverse standing in
// for the animation code's, and the image constants of the view routines
// planted at odd values.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace scene_test {

using Matrix = std::array<float, 16>;

inline Matrix read_matrix(uint32_t at) {
    Matrix m;
    for (uint32_t e = 0; e < 16; e++) m[e] = rdf(at + 4 * e);
    return m;
}

inline void write_matrix(uint32_t at, const Matrix& m) {
    for (uint32_t e = 0; e < 16; e++) wrf(at + 4 * e, m[e]);
}

inline Matrix identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// A rotation about z by a quarter turn with a translation, and one that is
// neither orthonormal nor free of translation: every element tells.
inline Matrix turned_and_moved() {
    return {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, -5, 7, 1};
}
inline Matrix patterned(float base) {
    Matrix m;
    for (uint32_t e = 0; e < 16; e++) m[e] = base + 0.25f * static_cast<float>(e) - (e % 3 == 0 ? 1.5f : 0.0f);
    return m;
}

// Transposed rotation, fourth column (0, 0, 0, 1), translation row minus the
// old translation times the transposed rotation.
inline Matrix rigid_inverse(const Matrix& m) {
    Matrix r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r[4 * i + j] = m[4 * j + i];
    for (int j = 0; j < 3; j++) {
        double t = 0;
        for (int i = 0; i < 3; i++) t += static_cast<double>(m[12 + i]) * r[4 * i + j];
        r[12 + j] = static_cast<float>(-t);
    }
    r[15] = 1.0f;
    return r;
}

class ViewTest : public vavodo_test::GuestCodeTest {
protected:
    static constexpr float kHalf = 0.625f, kOne = 1.25f;  // the role constants as roles() plants them
    static constexpr float kHeightFactor = -0.75f;
    static constexpr float kDepthUpper = 9000000.0f, kDepthLower = 70000.0f, kCorrection = 5.0e9f;
    static constexpr float kProjectionFar = 3.5f, kBoundsMaxStart = -100.0f, kBoundsMinStart = 100.0f;

    std::unique_ptr<vavodo_test::FakeFn> inverse_;

    void SetUp() override {
        GuestCodeTest::SetUp();
        vavodo_test::ImagePlanter()
            .roles()
            .f32(0x170620, kHeightFactor)
            .f32(0x171324, kDepthUpper)
            .f32(0x171320, kDepthLower)
            .f32(0x170628, kCorrection)
            .f32(0x171314, kProjectionFar)
            .f32(0x171318, kBoundsMaxStart)
            .f32(0x17131C, kBoundsMinStart)
            .f32(0x1850F8, 0.001f);  // the normaliser's threshold
        inverse_ = std::make_unique<vavodo_test::FakeFn>(0x00027A30, 0);
        inverse_->body([](const vavodo_test::FakeCall& c) { write_matrix(c.ecx, rigid_inverse(read_matrix(c.ecx))); });
    }

    // A view at an address that is no multiple of 16, every word patterned.
    uint32_t new_view() {
        const uint32_t view = heap(scene::RenderView::kBytes + 16) + 4;
        for (uint32_t o = 0; o < scene::RenderView::kBytes; o += 4) wr32(view + o, 0x5A000000u | o);
        return view;
    }

    // a x b through the library's own product.
    Matrix library_product(const Matrix& a, const Matrix& b) {
        const uint32_t at = heap(3 * 64);
        write_matrix(at + 64, a);
        write_matrix(at + 128, b);
        vavodo_test::GuestCall(0x000FF246).args({at, at + 64, at + 128}).pops(12).result(vavodo_test::Result::Eax).run();
        return read_matrix(at);
    }
};

}  // namespace scene_test
