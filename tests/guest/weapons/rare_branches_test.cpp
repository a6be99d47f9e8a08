// The rarely taken arrangement of the pickup finish: a shown pickup whose
// glow handle is 0 fades nothing out, beside the one whose glow runs.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/weapons/pickup.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace pickup;

class PickupFinishRareBranches : public GuestCodeTest {};

TEST_F(PickupFinishRareBranches, AShownPickupWithoutGlowStopsNoEffect) {
    for (const uint32_t glow : {0x00001234u, 0u}) {
        SCOPED_TRACE(glow);
        FakeFn stop(0x0008E1B0, 0);
        stop.args(2);
        const uint32_t p = heap(kBytes);
        wr32(p + kFlags, 0x80 | flag::kShown);  // a bit the finish leaves alone
        wr32(p + kGlowHandle, glow);
        GuestCall(0x0008F700).ecx(p).pops(0).run();
        EXPECT_EQ(rd32(p + kFlags), 0x80 | flag::kFinished);
        EXPECT_EQ(rd32(p + kGlowHandle), 0u);
        ASSERT_EQ(stop.count(), glow != 0 ? 1u : 0u);
        if (glow != 0) {
            EXPECT_EQ(stop.calls[0].arg(0), glow);
            EXPECT_EQ(stop.calls[0].arg(1), 1u) << "faded out, not stopped at once";
        }
    }
}

}  // namespace
