// The hit pass's helpers: the armoured-kind test on the struck object.
#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;
using namespace projectile;

namespace {

class HitPass : public ProjectileTest {};

TEST_F(HitPass, ArmouredKindNeedsAnActorOfFourKinds) {
    struct Case {
        uint32_t flags;
        int32_t kind;
        uint8_t armoured;
    };
    const Case cases[] = {
        {0x200, 4, 1},    {0x200, 71, 1},  {0x200, 79, 1},  {0x200, 101, 1}, {0xFFFFFFFF, 79, 1},
        {0x200, 3, 0},    {0x200, 5, 0},   {0x200, 70, 0},  {0x200, 72, 0},   {0x200, 78, 0},
        {0x200, 80, 0},   {0x200, 100, 0}, {0x200, 102, 0}, {0x200, 0, 0},    {0x200, -4, 0},
        {0x200, 0x104, 0}, {0x000, 4, 0},  {0xFFFFFDFF, 101, 0}, {0x100, 71, 0}, {0x400, 71, 0},
    };
    for (const Case& c : cases) {
        const uint32_t o = heap(kBytes, 16);
        wr32(o + kObjFlags, c.flags);
        wr32(o + 0x2F0, static_cast<uint32_t>(c.kind));
        g_eax = 0xABCDEF77;
        const uint32_t eax = GuestCall(0x000D4FF0).args({o}).pops(4).result(Result::Al).run().eax;
        EXPECT_EQ(eax & 0xFF, c.armoured) << std::hex << c.flags << " kind " << std::dec << c.kind;
    }
}

TEST_F(HitPass, ArmouredKindOfNoObjectTraps) {
    EXPECT_DEATH(GuestCall(0x000D4FF0).args({0u}).pops(4).result(Result::Al).run(), "");
}

}  // namespace
