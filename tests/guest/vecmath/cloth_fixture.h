// ClothTest: the cloth module's tests over the guest window. The game pool
// allocation is a recording fake serving blocks from the test heap (or 0
// for the calls a test marks as failing); patches with a grid of particles
// are planted directly for the step and the draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>

#include "guest/vecmath/cloth_layout.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace cloth_test {

using namespace vavodo_test;

inline uint32_t bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

struct V4 {
    float x, y, z, w;
};

inline void put4(uint32_t p, V4 v) {
    wrf(p, v.x);
    wrf(p + 4, v.y);
    wrf(p + 8, v.z);
    wrf(p + 12, v.w);
}

inline V4 get4(uint32_t p) {
    return {rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)};
}

class ClothTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall& c) {
            const size_t n = pool_->calls.size();  // this call is recorded already
            g_eax = failing_.count(n) != 0 ? 0 : heap(c.arg(0) == 0 ? 16 : c.arg(0));
        });
    }
    // Makes the n-th pool call (1 = first) answer 0.
    void fail_allocation(size_t n) { failing_.insert(n); }

    // A module of `count` zeroed patches.
    uint32_t module(uint32_t count) {
        const uint32_t array = heap(cloth::kPatchSize * count);
        wr32(cloth::kPatchArray, array);
        wr32(cloth::kPatchCount, count);
        return array;
    }

    // A C x R grid of free particles of mass 1 at (i, j, 0.5 i j, 1) in a
    // module patch; no springs unless added.
    uint32_t grid(uint32_t patch, int32_t c, int32_t r, int32_t kind = 0) {
        const uint32_t n = static_cast<uint32_t>(c > 0 && r > 0 ? c * r : 1);
        const uint32_t p = heap(cloth::kParticleSize * n);
        wr32(patch + cloth::kParticles, p);
        wr32(patch + cloth::kColumns, static_cast<uint32_t>(c));
        wr32(patch + cloth::kRows, static_cast<uint32_t>(r));
        wr32(patch + cloth::kKind, static_cast<uint32_t>(kind));
        wr32(patch + cloth::kSprings, heap(32 * 64));
        for (int32_t j = 0; j < r; j++) {
            for (int32_t i = 0; i < c; i++) {
                const uint32_t q = cloth::particle(p, c, i, j);
                put4(q, {float(i), float(j), 0.5f * float(i * j), 1.0f});
                put4(q + cloth::kVelocity, {0, 0, 0, 1.0f});
                wrf(q + cloth::kMass, 1.0f);
                wrf(q + cloth::kU, 0.1f * float(i));
                wrf(q + cloth::kV, 0.25f * float(j));
            }
        }
        return p;
    }

    uint32_t add_spring(uint32_t patch, uint32_t a, uint32_t b, int32_t kind, float rest, float stiffness,
                        float damping, float factor) {
        const uint32_t n = rd32(patch + cloth::kSpringCount);
        const uint32_t s = rd32(patch + cloth::kSprings) + 32 * n;
        wr32(s, a);
        wr32(s + 4, b);
        wr32(s + cloth::kSpringKind, static_cast<uint32_t>(kind));
        wrf(s + cloth::kRestLength, rest);
        wrf(s + cloth::kStiffness, stiffness);
        wrf(s + cloth::kDamping, damping);
        wrf(s + cloth::kFactor, factor);
        wr32(patch + cloth::kSpringCount, n + 1);
        return s;
    }

    std::unique_ptr<FakeFn> pool_;
    std::set<size_t> failing_;
};

}  // namespace cloth_test
