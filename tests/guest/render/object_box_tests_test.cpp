// Overlap and containment of an object's box with a box given by two
// corners: touching, equal, flat and separated boxes, and NaN on either
// side of each comparison.
#include <gtest/gtest.h>

#include <limits>

#include "guest/render/collidable.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/page_zero.h"

using namespace vavodo_test;
namespace co = render::collidable;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kOverlap = 0x000DD740, kInside = 0x000DD6A0;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct V3 {
    float x, y, z;
};

// The containment test's table entry is the co-op replacement's name, which
// forwards to the body until the replacement is built.
class ObjectBoxTests : public GuestCodeTest {
protected:
    // The object's slot +0x84 answers a volume with only the minimum corner
    // set on its first call and one with only the maximum corner on its
    // second: each test must take each corner from its own call.
    uint32_t object(const V3& min, const V3& max) {
        const uint32_t first = heap(0x130), second = heap(0x130);
        put(first + co::kVolumeMin, min);
        put(first + co::kVolumeMax, {kNaN, kNaN, kNaN});
        put(second + co::kVolumeMin, {kNaN, kNaN, kNaN});
        put(second + co::kVolumeMax, max);
        volume_.calls.clear();
        volume_.body([first, second, this](const FakeCall&) { g_eax = volume_.calls.size() % 2 ? first : second; });
        const uint32_t o = heap(16), vt = heap(0x100);
        wr32(o, vt);
        FakeVtable(vt).slot(co::kSlotVolume, volume_);
        return o;
    }
    uint32_t corner(const V3& v) {
        const uint32_t p = heap(16);
        put(p, v);
        return p;
    }
    static void put(uint32_t p, const V3& v) {
        wrf(p, v.x);
        wrf(p + 4, v.y);
        wrf(p + 8, v.z);
    }
    FakeFn volume_{0, 0};
};

TEST_F(ObjectBoxTests, OverlapAndContainment) {
    struct Case {
        const char* name;
        V3 min, max;  // the object's box
        V3 lo, hi;    // the given box
        bool overlap, inside;
    } cases[] = {
        {"equal", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, true, true},
        {"inside with room", {0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {2, 2, 2}, true, true},
        {"sharing the +x face", {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {2, 1, 1}, true, false},
        {"sharing the -z face", {0, 0, 0}, {1, 1, 1}, {0, 0, -1}, {1, 1, 0}, true, false},
        {"flat on x, crossing", {0, 0, 0}, {1, 1, 1}, {0.5f, -1, -1}, {0.5f, 2, 2}, true, false},
        {"flat on x, outside", {0, 0, 0}, {1, 1, 1}, {1.5f, -1, -1}, {1.5f, 2, 2}, false, false},
        {"beyond on +x", {0, 0, 0}, {1, 1, 1}, {1.5f, 0, 0}, {2, 1, 1}, false, false},
        {"beyond on -x", {0, 0, 0}, {1, 1, 1}, {-2, 0, 0}, {-0.5f, 1, 1}, false, false},
        {"beyond on +y", {0, 0, 0}, {1, 1, 1}, {0, 1.5f, 0}, {1, 2, 1}, false, false},
        {"beyond on -y", {0, 0, 0}, {1, 1, 1}, {0, -2, 0}, {1, -0.5f, 1}, false, false},
        {"beyond on +z", {0, 0, 0}, {1, 1, 1}, {0, 0, 1.5f}, {1, 1, 2}, false, false},
        {"beyond on -z", {0, 0, 0}, {1, 1, 1}, {0, 0, -2}, {1, 1, -0.5f}, false, false},
        {"sticking out below x", {-0.5f, 0, 0}, {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, true, false},
        {"sticking out below y", {0, -0.5f, 0}, {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, true, false},
        {"sticking out below z", {0, 0, -0.5f}, {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, true, false},
        {"sticking out above x", {0, 0, 0}, {2.5f, 1, 1}, {0, 0, 0}, {2, 2, 2}, true, false},
        {"sticking out above y", {0, 0, 0}, {1, 2.5f, 1}, {0, 0, 0}, {2, 2, 2}, true, false},
        {"sticking out above z", {0, 0, 0}, {1, 1, 2.5f}, {0, 0, 0}, {2, 2, 2}, true, false},
        // A NaN never fails the overlap and always fails the containment,
        // in whichever of the four compared values it stands.
        // Each stands where its comparison would otherwise fail the overlap.
        {"NaN in the object's minimum", {kNaN, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {-0.5f, 2, 2}, true, false},
        {"NaN in the object's maximum", {0, 0, 0}, {1, kNaN, 1}, {-1, 1.5f, -1}, {2, 2, 2}, true, false},
        {"NaN in lo", {0, 0, 0}, {1, 1, 1}, {kNaN, -1, -1}, {2, 2, 2}, true, false},
        {"NaN in hi", {0, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {2, 2, kNaN}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t lo = corner(c.lo), hi = corner(c.hi);
        const uint32_t o1 = object(c.min, c.max);
        const GuestCallResult overlap = GuestCall(kOverlap).ecx(o1).args({lo, hi}).pops(8).result(Result::Al).run();
        EXPECT_EQ(overlap.eax & 0xFF, c.overlap ? 1u : 0u);
        EXPECT_EQ(volume_.calls.size(), 2u);
        const uint32_t o2 = object(c.min, c.max);
        const GuestCallResult inside = GuestCall(kInside).ecx(o2).args({lo, hi}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(inside.eax, c.inside ? 1u : 0u);
        EXPECT_EQ(volume_.calls.size(), 2u);
        for (const FakeCall& call : volume_.calls) EXPECT_EQ(call.ecx, o2);
    }
}

TEST_F(ObjectBoxTests, NullCornerTraps) {
    const uint32_t o = object({0, 0, 0}, {1, 1, 1});
    EXPECT_PAGE_ZERO_TRAP(GuestCall(kOverlap).ecx(o).args({0, corner({1, 1, 1})}).pops(8).result(Result::Al).run());
}

}  // namespace
