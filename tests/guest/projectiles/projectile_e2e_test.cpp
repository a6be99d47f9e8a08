// End to end: projectiles built as the level placement builds them, put on
// the free list, one activated and launched by its type record towards an
// aim point, flown frame by frame along the solved arc, turned into a free
// body at the end of the arc and brought to rest on a floor the sweep
// reports; its removal gives the slot back.
#include <bit>
#include <cmath>
#include <vector>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

constexpr float kK = 0.375f;

class ProjectileEndToEnd : public ProjectileTest {};

TEST_F(ProjectileEndToEnd, LaunchFlyLandAndReturn) {
    ImagePlanter()
        .f32(0x0018AC34, kK)
        .f32(0x001743BC, 3.0f)
        .f32(0x0017BC84, 1.5f)
        .f32(0x0018AC68, 0.0625f)
        .f32(0x0017BC78, 0.25f)
        .f32(0x001744C0, 1.0e6f);
    // The arc is checked against its closed form with the unit and zero at
    // their image values.
    ImagePlanter::natural().f32(0x0018AC38, 1.0f).f32(0x0018AC58, 0.0f);
    FakeFn entity(0x0008CF70, 0), publish(0x000E4E00, 0), pool(0x000E6B50, 0), record(0x0006D690, 0),
        reset(0x0016E000, 0), place(0x0016E010, 4), stop(0x0008E1B0, 0), unlink(0x000198D0, 8), release(0x000430A0, 0),
        sweep(0x000699C0, 0);
    publish.args(2);
    pool.args(1).body([this](const FakeCall&) { g_eax = heap(20); });
    stop.args(2);
    release.args(1);
    // The placement's projectiles share the class's vtable.
    FakeVtable(0x0017BCB8).slot(0x00, reset).slot(0x64, place);
    const uint32_t rec = heap(64);
    wrf(rec + type_record::kGravity, 20.0f);
    wrf(rec + type_record::kLength, 1.0f);
    wrf(rec + type_record::kLifetime, 30.0f);
    wrf(rec + type_record::kCopy1C, 2.0f);
    wrf(rec + type_record::kCopy20, 2.0f);
    record.args(1).returns_eax(rec);
    // The floor is z = 0: a segment ending below it hits with the normal up.
    sweep.args(1).body([](const FakeCall& c) {
        const uint32_t w = c.arg(0);
        const float z0 = rdf(w + 8), z1 = rdf(w + 0x18);
        wr8(w + 0x6C, 0);
        if (z1 < 0.0f && z0 >= 0.0f) {
            wrf(w + 0x4C, 0.0f);
            wrf(w + 0x50, 0.0f);
            wrf(w + 0x54, 1.0f);
            wrf(w + 0x58, 0.0f);
            wrf(w + 0x5C, z0 / (z0 - z1));
            wr32(w + 0x64, 0x1234);
            wr8(w + 0x6C, 1);
        }
    });

    const std::vector<uint32_t> objects = place_projectiles(3);
    ASSERT_EQ(rd32(kFreeList), 3u);
    const uint32_t s = GuestCall(0x000D4330).pops(0).result(Result::Eax).run().eax;
    ASSERT_NE(s, 0u);
    const uint32_t p = rd32(s + slot::kObject);
    EXPECT_EQ(p, objects[0]);
    EXPECT_EQ(rd32(kBalance), 1u);
    EXPECT_EQ(rd32(p + kState), 0xFFFFFFFFu);

    const uint32_t start = heap(16), aim = heap(16), v = heap(16);
    wrf(start + 8, 2.0f);
    wrf(start + 12, 1.0f);
    wrf(aim, 30.0f);
    wrf(aim + 4, 40.0f);
    wrf(aim + 8, 2.0f);
    wrf(aim + 12, 1.0f);
    wrf(v, 6.0f);
    wrf(v + 4, 8.0f);  // h = 10, no vertical speed given
    GuestCall(0x000D9460).ecx(p).args({start, aim, v, 5, 0}).pops(20).result(Result::Eax).run();
    const float t_flight = rdf(p + kFlightTime), vz = rdf(p + kVerticalSpeed);
    EXPECT_FLOAT_EQ(t_flight, 5.0f);                       // d = 50 over h = 10
    EXPECT_FLOAT_EQ(vz, 10.0f * 0.0f / 50.0f + 20.0f * 50.0f / 20.0f);  // the solve for a level aim
    EXPECT_EQ(rd32(p + kState), 0u);
    std::vector<int32_t> states{0};

    // Flying: the update's age step, then the arc handler, frame by frame.
    const float dt = 0.5f;
    float age = 0.0f;
    while (age + dt < t_flight) {
        age += dt;
        wrf(p + kAge, age);
        wr32(p + kPrevious, rd32(p + kCurrent));
        wr32(p + kPrevious + 4, rd32(p + kCurrent + 4));
        wr32(p + kPrevious + 8, rd32(p + kCurrent + 8));
        GuestCall(0x000D6530).ecx(p).args({std::bit_cast<uint32_t>(dt)}).pops(4).result(Result::None).run();
        // Closed form of the arc with the planted K: z = z0 + vz t - K g t^2.
        EXPECT_NEAR(rdf(p + kCurrent + 8), 2.0 + vz * age - kK * 20.0 * age * age, 1e-3) << age;
        const double along = std::hypot(rdf(p + kCurrent), rdf(p + kCurrent + 4));
        EXPECT_NEAR(along, 10.0 * age, 1e-3) << age;
    }
    const uint32_t q = heap(16);
    EXPECT_EQ(GuestCall(0x000D5820).ecx(p).args({std::bit_cast<uint32_t>(dt), q}).pops(8).result(Result::Eax).run().eax, 0u);
    states.push_back(static_cast<int32_t>(rd32(p + kState)));

    // Free body until the floor holds it.
    for (int frame = 0; frame < 200 && rd32(p + kState) == 2; frame++) {
        GuestCall(0x000D50D0).ecx(p).args({std::bit_cast<uint32_t>(dt / 5)}).pops(4).result(Result::None).run();
        GuestCall(0x000D6B40).ecx(p).args({std::bit_cast<uint32_t>(dt / 5)}).pops(4).result(Result::None).run();
    }
    states.push_back(static_cast<int32_t>(rd32(p + kState)));
    EXPECT_EQ(states, (std::vector<int32_t>{0, 2, 1}));
    EXPECT_GE(rdf(p + kCurrent + 8), 0.0f) << "above the floor";
    EXPECT_LT(rdf(p + kCurrent + 8), 5.0f) << "after falling from the end of the arc";
    EXPECT_GT(sweep.calls.size(), 2u);
    EXPECT_EQ(rdf(p + kLifetime), 1.5f);

    // The walk removes it once dead; the slot goes back and the balance to 0.
    wr8(p + kDead, 1);
    GuestCall(0x000D43E0).args({std::bit_cast<uint32_t>(dt)}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(kActiveList), 0u);
    EXPECT_EQ(rd32(kFreeList), 3u);
    EXPECT_EQ(ListFakes::nodes(kFreeList).back(), s);
    EXPECT_EQ(rd32(kBalance), 0u);
}

}  // namespace
