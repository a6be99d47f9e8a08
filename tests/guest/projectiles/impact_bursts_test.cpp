// The burst and the blast: impact point with and without a sweep, the
// effects of each (the fire pot's from its listed return site), shake,
// area effect, sound, noise, knock-back block, emitters, dead.
#include <bit>
#include <vector>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Runs the two impact routines, 0x000D7530 and 0x000D9F10, against faked callees and compares what
// they pass on with a table of cases. Each case builds a projectile and a sweep in guest memory,
// makes one call, then checks the effect, area, sound, noise and trail calls and the memory left
// behind. The fakes outlive the cases, so their records are emptied at the top of the loop;
// indices such as calls[0] rely on that.
class ProjectileBursts : public ProjectileTest {};

TEST_F(ProjectileBursts, BurstAndBlast) {
    FakeFn effect(0x0008E470, 0), angle(0x000189F0, 0), area(0x000D9DC0, 4), sound(0x000C3640, 0),
        noise(0x00087CA0, 0), find(0x0008E190, 0), release(0x0008E700, 0);
    std::vector<std::vector<float>> points, orientations;
    // The effect receives pointers to its point and orientation, so the four floats behind each
    // are copied during the call; the guest may reuse that memory afterwards.
    effect.args(4).body([&](const FakeCall& c) {
        points.push_back({rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8), rdf(c.arg(1) + 12)});
        orientations.push_back({rdf(c.arg(2)), rdf(c.arg(2) + 4), rdf(c.arg(2) + 8), rdf(c.arg(2) + 12)});
    });
    // The angle returns on the x87 stack; 0.75 must then turn up as the third orientation
    // component of the fire pot's effect.
    angle.args(2).body([](const FakeCall&) { vavodo_fpush(0.75); });
    sound.args(6);
    std::vector<float> noise_at;
    noise.args(3).body([&](const FakeCall& c) { noise_at = {rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8)}; });
    find.args(1);
    const uint32_t found = heap(0x20), group = heap(0x20);
    // The trail lookup yields a record whose dword at 0xC is the object to release; two separate
    // addresses show that release gets the inner one.
    wr32(found + 0xC, group);
    find.returns_eax(found);
    const struct {
        const char* name;
        uint32_t routine;
        bool sweep;
        uint8_t fire_pot;
        std::vector<uint32_t> effects;
        uint32_t noise_kind;
    } cases[] = {
        {"burst at the current position", 0x000D7530, false, 0, {115, 116, 111}, 9},
        {"burst at the sweep's fraction", 0x000D7530, true, 0, {115, 116, 111}, 9},
        {"fire pot", 0x000D7530, true, 1, {132}, 9},
        {"blast", 0x000D9F10, true, 1, {259, 259}, 10},
    };
    for (const auto& c : cases) {
        for (FakeFn* f : {&effect, &angle, &area, &sound, &noise, &find, &release}) f->calls.clear();
        points.clear();
        orientations.clear();
        const uint32_t p = make_projectile(12), owner = heap(0x100);
        wr32(p + game_object::kHolder, owner);
        // Previous (2, 0, 0), current (6, 0, 8) and fraction 0.25 give 2 + 0.25 * 4 = 3 and 0 +
        // 0.25 * 8 = 2, hence (3, 0, 2). With a null sweep the current position is expected
        // unchanged.
        wrf(p + kPrevious, 2.0f);
        wrf(p + kPrevious + 12, 1.0f);
        wrf(p + kCurrent, 6.0f);
        wrf(p + kCurrent + 8, 8.0f);
        wrf(p + kCurrent + 12, 1.0f);
        wrf(p + kStart, 1.0f);
        wrf(p + kStart + 4, 5.0f);
        // The blast case sets this byte too, yet expects its own two effects and a zero
        // orientation, so the byte must matter to the burst alone.
        wr8(p + kScriptByte5B0, c.fire_pot);
        wr32(p + kTrail, 0x99);
        for (uint32_t k = 0; k < 6; k++) wr32(p + kBlock + 4 * k, 0x300 + k);
        const uint32_t sweep = heap(0x70);
        wrf(sweep + 0x5C, 0.25f);
        GuestCall(c.routine).ecx(p).args({std::bit_cast<uint32_t>(0.1f), c.sweep ? sweep : 0u}).pops(8).result(Result::None).run();
        const std::vector<float> at = c.sweep ? std::vector<float>{3.0f, 0.0f, 2.0f, 1.0f} : std::vector<float>{6.0f, 0.0f, 8.0f, 1.0f};
        ASSERT_EQ(effect.calls.size(), c.effects.size()) << c.name;
        for (size_t i = 0; i < c.effects.size(); i++) {
            EXPECT_EQ(effect.calls[i].arg(0), c.effects[i]) << c.name;
            EXPECT_EQ(effect.calls[i].arg(3), std::bit_cast<uint32_t>(-1.0f));
            EXPECT_EQ(points[i], at) << c.name;
            const float z = (c.fire_pot && c.routine == 0x000D7530) ? 0.75f : 0.0f;
            EXPECT_EQ(orientations[i], (std::vector<float>{0, 0, z, 1.0f})) << c.name;
        }
        if (c.fire_pot && c.routine == 0x000D7530) {
            EXPECT_EQ(effect.calls[0].ra, 0x000D76ADu);
            ASSERT_EQ(angle.calls.size(), 1u);
            // From start (1, 5, 0) and impact (3, 0, 2) the arguments are 3 - 1 = 2 and 5 - 0 = 5:
            // the second difference runs the other way round.
            EXPECT_EQ(angle.calls[0].arg(0), std::bit_cast<uint32_t>(at[0] - 1.0f));
            EXPECT_EQ(angle.calls[0].arg(1), std::bit_cast<uint32_t>(5.0f - at[1]));
        }
        EXPECT_EQ(area.calls.size(), c.routine == 0x000D9F10 ? 1u : 0u) << c.name;
        if (!area.calls.empty()) {
            EXPECT_EQ(area.calls[0].arg(0), std::bit_cast<uint32_t>(15.0f));
        }
        ASSERT_EQ(sound.calls.size(), 1u);
        EXPECT_EQ(sound.calls[0].args, (std::vector<uint32_t>{2477, std::bit_cast<uint32_t>(1.0f), 0, 0,
                                                              std::bit_cast<uint32_t>(1.0f), 0}));
        ASSERT_EQ(noise.calls.size(), 1u);
        EXPECT_EQ(noise.calls[0].arg(0), c.noise_kind);
        EXPECT_EQ(noise.calls[0].arg(2), owner);
        EXPECT_EQ(noise_at, std::vector<float>(at.begin(), at.begin() + 3)) << c.name;
        // The six words land at a fixed global address in their old order; distinct values expose
        // a shifted or swapped word.
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rd32(0x00438394 + 4 * k), 0x300 + k);
        EXPECT_EQ(find.calls[0].arg(0), 0x99u);
        ASSERT_EQ(release.calls.size(), 1u);
        EXPECT_EQ(release.calls[0].ecx, group);
        EXPECT_EQ(rd8(p + kDead), 1u);
    }
}

}  // namespace
