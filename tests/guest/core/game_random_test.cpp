// The game's random source: seed steps, eax = ecx = r, one x87 push of r
// times the planted scale (an odd scale, so a folded constant fails).
#include <gtest/gtest.h>

#include "runtime/guest_memory.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class GameRandom : public GuestCodeTest {};

TEST_F(GameRandom, SeedsGiveTheirResults) {
    struct Case {
        uint32_t seed, next_seed, r;
    } cases[] = {
        {0, 0x37ED14FF, 0x37ED14FF},
        {0x7FFFFFFF, 0x9DF1CD78, 0x1DF1CD78},  // bit 31 cleared in r only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        ImagePlanter().u32(0x1D80A0, c.seed).f32(0x184BAC, 0.375f);
        GuestCallResult r = GuestCall(0x000F8980).pops(0).result(Result::X87).run();
        EXPECT_EQ(rd32(0x1D80A0), c.next_seed);
        EXPECT_EQ(r.eax, c.r);
        EXPECT_EQ(r.ecx, c.r);
        EXPECT_EQ(r.st0, static_cast<double>(c.r) * 0.375);
    }
}

}  // namespace
