// View records for the frustum, visibility and clip tests: the image's
// tables and constants planted, the nine view-space points of a chosen
// frustum (or from the real set-up routine), and the world data from the
// real world-frustum routines through the pair call, with a planted matrix.
//
// The chosen frustum: near corners (+-hn, near, +-hn), far (+-hf, far, +-hf),
// centre (0, (near + far) / 2, 0). Planes in the order near, far, left,
// right, top, bottom with outward normals; the reference corners are the
// unit cube's, numbered like the box corner routine (bit 0 x, 1 y, 2 z).
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

class ViewRecordTest : public GuestCodeTest {
protected:
    static constexpr uint32_t kRecordBytes = 0x420;

    void SetUp() override {
        GuestCodeTest::SetUp();
        plant_tables();
    }

    // The tables at the image's values, and the constants at odd ones: a
    // routine that folded one into its code fails. Only the unit and the
    // sign factor keep their image values (1.0, -1.0): the projected-edge
    // step compares them with literals of its own, and an edge set comes out
    // only when they match (tests of those two plant odd values over them).
    static void plant_tables() {
        const ImagePlanter p;
        p.words(0x184A6C, {1, 2, 2, 0, 0, 1});                                         // axis pairs
        p.words(0x184A88, {0, 2, 1, 4, 5, 6, 0, 7, 3, 1, 2, 6, 0, 1, 5, 3, 6, 2});     // plane triples
        p.words(0x184AD0, {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7});
        p.words(0x184B30, {0, 4, 0, 3, 0, 5, 0, 2, 1, 4, 1, 3, 1, 5, 1, 2, 2, 4, 4, 3, 3, 5, 5, 2});
        for (uint32_t j = 0; j < 8; j++) {
            const uint32_t q = 0x1D8020 + 16 * j;
            p.f32(q, float(j & 1)).f32(q + 4, float(j >> 1 & 1)).f32(q + 8, float(j >> 2 & 1)).f32(q + 12, 1.0f);
        }
        p.f32(0x184A68, 3.0e30f).f32(0x184A64, -3.0e30f);  // running minimum and maximum starts
        p.f32(0x17AFE4, 1.0f / 1024).f32(0x1850F4, -1.0f / 1024).f32(0x1850F8, 1.0f / 65536);  // tolerances
        p.f32(0x18AC58, kZero).f32(0x18AC34, kHalf).f32(0x170B48, kKeep).f32(0x170450, kCentre);
        ImagePlanter::natural().f32(0x18AC38, 1.0f).f32(0x170334, -1.0f);
    }

    // The odd values planted: a zero a little below 0.0 (a value exactly 0
    // counts as above it), a half-angle factor of 0.625, a keep threshold a
    // little below 0.0 and a centre factor of 0.1875.
    static constexpr float kZero = -1.0f / 4096, kHalf = 0.625f, kKeep = -1.0f / 8192, kCentre = 0.1875f;

    uint32_t record() { return heap(kRecordBytes); }

    static void put4(uint32_t at, float x, float y, float z, float w) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, z);
        wrf(at + 12, w);
    }

    // A view record with the chosen frustum's nine points.
    uint32_t chosen(float near = 1, float far = 8, float hn = 1, float hf = 8) {
        const uint32_t v = record();
        const float xs[4] = {-1, 1, 1, -1}, zs[4] = {1, 1, -1, -1};
        for (uint32_t k = 0; k < 4; k++) {
            put4(v + 16 * k, xs[k] * hn, near, zs[k] * hn, 1);
            put4(v + 16 * (k + 4), xs[k] * hf, far, zs[k] * hf, 1);
        }
        put4(v + 128, 0, (near + far) / 2, 0, 1);
        return v;
    }

    // A view record through the real perspective set-up.
    uint32_t from_setup(float fov, float aspect, float near, float far) {
        const uint32_t v = record();
        GuestCall(0x000F6630)
            .ecx(v)
            .args({vavodo_bits(fov), vavodo_bits(aspect), vavodo_bits(near), vavodo_bits(far)})
            .pops(16)
            .run();
        return v;
    }

    // A view-to-world matrix: three rotation rows and a translation.
    uint32_t matrix(const float (&rows)[9], float tx = 0, float ty = 0, float tz = 0) {
        const uint32_t m = heap(64);
        for (uint32_t r = 0; r < 3; r++) put4(m + 16 * r, rows[3 * r], rows[3 * r + 1], rows[3 * r + 2], 0);
        put4(m + 48, tx, ty, tz, 1);
        return m;
    }
    uint32_t identity(float tx = 0, float ty = 0, float tz = 0) {
        return matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}, tx, ty, tz);
    }

    // The world data through the pair call (world frustum, then edges).
    static void world(uint32_t view, uint32_t m) { GuestCall(0x000F79A0).ecx(view).args({m}).pops(4).run(); }

    static uint32_t bits(float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    }
};

}  // namespace vavodo_test
