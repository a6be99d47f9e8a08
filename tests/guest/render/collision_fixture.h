// Shared by the collision tests: guest vectors and boxes on the test heap,
// the image constants of the collision code planted at odd values, and the
// sentinel a result slot holds until a routine writes it.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "guest/render/collision_primitives.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace collision_test {

using render::collide::Vec4f;

// Constants of the game image the collision code reads, and the odd values
// the tests plant there (the role constants Z and J come with roles()).
constexpr uint32_t kZ = 0x0018AC58, kJ = 0x0018AC38, kH = 0x0018AC34;
constexpr uint32_t kZPrime = 0x001702FC, kK = 0x00170444, kE = 0x0017BDEC, kM = 0x0018AC68;
constexpr float kZValue = 0.125f, kJValue = 1.25f;
constexpr float kZPrimeValue = 0.0625f, kKValue = 4.5f, kEValue = 0.0078125f, kMValue = 0.375f;

constexpr uint32_t kUntouched = 0xDEADBEEFu;

class CollisionTest : public vavodo_test::GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        vavodo_test::ImagePlanter().roles().f32(kZPrime, kZPrimeValue).f32(kK, kKValue).f32(kE, kEValue).f32(
            kM, kMValue);
    }
    uint32_t vec(const Vec4f& v) {
        const uint32_t p = heap(16);
        render::collide::store_vec4(p, v);
        return p;
    }
    // A result slot (f32 or vector) holding the sentinel in every word.
    uint32_t slot(uint32_t words = 1) {
        const uint32_t p = heap(4 * words);
        for (uint32_t i = 0; i < words; i++) wr32(p + 4 * i, kUntouched);
        return p;
    }
    // A six-plane box record: normals at +0x10 i, distances at +0x110 + 4 i.
    uint32_t box(std::initializer_list<Vec4f> normals, std::initializer_list<float> distances) {
        const uint32_t p = heap(0x128);
        uint32_t i = 0;
        for (const Vec4f& n : normals) render::collide::store_vec4(p + 0x10 * i++, n);
        i = 0;
        for (float d : distances) wrf(p + 0x110 + 4 * i++, d);
        return p;
    }
};

}  // namespace collision_test
