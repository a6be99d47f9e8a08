// The projectile's camera shake request and the distance rumble.
#include <bit>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Checks two feedback routines by what they write to globals or pass to faked callees. The shake
// request copies a parameter block from the projectile and commits it if the block is marked
// valid; the rumble derives a strength from the distance to the player and calls out when range
// and strength both pass their limits.
class ProjectileFeedback : public ProjectileTest {};

TEST_F(ProjectileFeedback, CameraShakeOnlyWithValidParameters) {
    FakeFn commit(0x00061980, 0);
    const uint32_t p = make_projectile(4);
    for (uint32_t k = 0; k < 4; k++) wr32(p + 0x524 + 4 * k, 0x100 + k);
    // Three single bytes follow the four dwords, and the byte at 0x537 marks the whole block
    // valid. It is still zero at the first call, which must therefore return 0 in al and leave the
    // globals alone.
    wr8(p + 0x534, 0x81);
    wr8(p + 0x535, 0x82);
    wr8(p + 0x536, 0x83);
    wr32(0x00420604, 0x55);
    const uint32_t eax = GuestCall(0x000D6260).ecx(p).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(eax & 0xFF, 0u);
    EXPECT_EQ(commit.calls.size(), 0u);
    EXPECT_EQ(rd32(0x00420604), 0x55u);
    wr8(p + 0x537, 1);
    wrf(0x0042063C, 9.0f);
    GuestCall(0x000D6260).ecx(p).pops(0).result(Result::Eax).run();
    ASSERT_EQ(commit.calls.size(), 1u);
    EXPECT_EQ(rd32(0x00420618), 0x100u);
    EXPECT_EQ(rd32(0x00420668), 0x101u);
    EXPECT_EQ(rd32(0x0042066C), 0x102u);
    EXPECT_EQ(rd32(0x00420670), 0x103u);
    // The bytes have their top bit set on purpose: 0x81 must arrive as 0x00000081, where a sign
    // extension would give 0xFFFFFF81.
    EXPECT_EQ(rd32(0x00420624), 0x81u);
    EXPECT_EQ(rd32(0x004205F8), 0x82u);
    EXPECT_EQ(rd32(0x00420608), 0x83u);
    // These two globals held 9.0 and 0x55 beforehand, so the zeros prove that a valid request
    // clears them.
    EXPECT_EQ(rd32(0x0042063C), 0u);
    EXPECT_EQ(rd32(0x00420604), 0u);
}

TEST_F(ProjectileFeedback, RumbleByDistanceIsStrictAtBothEnds) {
    FakeFn find(0x0008E190, 0), release(0x0008E700, 0), rumble(0x0001F6C0, 0);
    find.args(1);
    rumble.args(4);
    ImagePlanter().f32(0x00171080, 20.0f).f64(0x0017BC90, 0.05).f32(0x0018AC38, 1.25f).f32(0x0018AC58, 0.125f);
    const uint32_t player = heap(0x200);
    wr32(0x0043B15C, player);
    const uint32_t effect = heap(0x20), group = heap(0x20);
    // At distance 10 the fraction is 10 * 0.05 = 0.5, so the first row gives 0.25 * 0.5 + 1.5 *
    // (1.25 - 0.5) = 1.25. With far_s zero the strength is 0.125, equal to the planted limit, and
    // nothing happens; at 12 it is 0.25 * 0.6 = 0.15 and passes. Distance 20 equals the range and
    // is already outside.
    const struct {
        const char* name;
        float x, near_s, far_s;
        uint32_t found;
        uint32_t group;
        float strength;  // 0: no rumble
    } cases[] = {
        {"near: both terms", 10.0f, 0.25f, 1.5f, effect, group, 0.25f * 0.5f + 1.5f * 0.75f},
        {"at the range: nothing", 20.0f, 0.25f, 1.5f, effect, 0, 0},
        {"strength equal to the zero: nothing", 10.0f, 0.25f, 0.0f, 0, 0, 0},
        {"strength just above", 12.0f, 0.25f, 0.0f, 0, 0, 0.15f},
    };
    for (const auto& c : cases) {
        ImagePlanter().f32(0x001706A4, c.near_s).f32(0x001742A0, c.far_s);
        const uint32_t p = make_projectile(4);
        wr32(p + kTrail, 0x4711);
        wrf(p + game_object::kPosition, c.x);
        wr32(effect + 0xC, c.group);
        find.returns_eax(c.found);
        const size_t rumbles = rumble.calls.size(), releases = release.calls.size();
        GuestCall(0x000D5780).ecx(p).args({0}).pops(4).result(Result::None).run();
        EXPECT_EQ(find.calls.back().arg(0), 0x4711u);
        // Release needs both a found record and a non-null group in it; the second row has a
        // record without a group, the last two no record.
        EXPECT_EQ(release.calls.size(), releases + (c.found && c.group ? 1 : 0)) << c.name;
        if (c.found && c.group) {
            EXPECT_EQ(release.calls.back().ecx, group);
        }
        ASSERT_EQ(rumble.calls.size(), rumbles + (c.strength != 0 ? 1 : 0)) << c.name;
        if (c.strength != 0) {
            const FakeCall& r = rumble.calls.back();
            EXPECT_EQ(r.arg(0), 0u);
            EXPECT_EQ(r.arg(1), 0u);
            EXPECT_FLOAT_EQ(std::bit_cast<float>(r.arg(2)), c.strength) << c.name;
            EXPECT_EQ(r.arg(3), std::bit_cast<uint32_t>(0.4f));
        }
    }
}

}  // namespace
