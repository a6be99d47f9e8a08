// The co-op phase counters: each of the eleven functions through its
// override, counted in the row of the live phase only and its game body
// still run; nothing counted outside a player method; the trace report
// lists the counted functions and clears the table.
#include <cstdint>
#include <string>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/text/model_image.h"
#include "hero_hook_test.h"
#include "mods/coop/coop_helpers.h"
#include "mods/fixes/phase_counters.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

namespace nd = anim::node;
namespace md = anim::model;
using text::ModelImage;
using text::ModelInstance;

class PhaseCounters : public HeroHookTest {
protected:
    // Calls function k through its override on fresh records; true when the
    // game's body did its work.
    bool run(uint32_t k) {
        const uint32_t a = guest_ram(0x1000), b = guest_ram(0x1000), c = guest_ram(0x1000);
        switch (k) {
        case 0: {  // four words copied into this
            for (uint32_t i = 0; i < 4; i++) wr32(b + 4 * i, 0x100 + i);
            GuestCall(0x00018160).ecx(a).args({b}).pops(4).result(Result::Regs).run();
            return rd32(a) == 0x100 && rd32(a + 12) == 0x103;
        }
        case 1:  // both state bits set
            wr32(a + 0x110, 0x5000);
            return GuestCall(0x000181A0).ecx(a).pops(0).result(Result::Eax).run().eax == 1;
        case 2: {  // the node's world matrix from 16 words (no model)
            for (uint32_t i = 0; i < 16; i++) wr32(b + 4 * i, 0x200 + i);
            GuestCall(0x00025E10).ecx(a).args({b}).pops(4).result(Result::None).run();
            return rd32(a + nd::kWorld) == 0x200 && rd32(a + nd::kWorld + 60) == 0x20F;
        }
        case 3:  // the opacity into the node's model
            wr32(a + nd::kModel, b);
            GuestCall(0x000264E0).ecx(a).args({0x3F000000}).pops(4).result(Result::None).run();
            return rd32(b + md::kOpacity) == 0x3F000000;
        case 4: {  // the colour smoothed into the model
            FakeFn smooth(0x00028E20, 4);
            wr32(a + nd::kModel, b);
            GuestCall(0x00026580).ecx(a).args({0xFF00FF00}).pops(4).result(Result::None).run();
            return smooth.calls.size() == 1 && smooth.calls[0].ecx == b && smooth.calls[0].arg(0) == 0xFF00FF00;
        }
        case 5: {  // the world matrix from the owner's, then the model's draw
            FakeFn draw(0, 12);
            FakeVtable(c).slot(md::kSlotDraw, draw);
            wr32(a + nd::kOwner, b);
            wr32(b + game_object::kHolder, 1);
            wr32(b + game_object::kMatrix, 0x300);
            wr32(a + nd::kModel, c + 0x100);
            wr32(c + 0x100, c);
            GuestCall(0x00026C20).ecx(a).args({5, 0}).pops(8).result(Result::Eax).run();
            return rd32(a + nd::kWorld) == 0x300 && draw.calls.size() == 1 && draw.calls[0].arg(0) == 5;
        }
        case 6: {  // the product through the matrix routine
            FakeFn product(0x000FF246, 12);
            GuestCall(0x000278C0).ecx(a).args({b}).pops(4).result(Result::None).run();
            return product.calls.size() == 1 && product.calls[0].arg(1) == a && product.calls[0].arg(2) == b;
        }
        case 7: {  // queued on the scene lists
            FakeFn scene(0x00042AC0, 0), queue(0x000503D0, 0);
            scene.args(3);
            queue.args(14);
            wr32(a + ModelInstance::kLightCount, 3);
            GuestCall(0x0003D8A0).ecx(a).args(std::vector<uint32_t>(15, 0)).pops(60).result(Result::None).run();
            return queue.calls.size() == 1 && queue.calls[0].arg(0) == a && rd32(a + ModelInstance::kLightCount) == 0;
        }
        case 8: {  // handed to the second scene list
            FakeFn queue(0x000505F0, 0);
            queue.args(6);
            GuestCall(0x0003D920).ecx(a).args({0, 0, 0, 0, 0, 0, 0, 0}).pops(32).result(Result::None).run();
            return queue.calls.size() == 1 && queue.calls[0].arg(0) == a;
        }
        case 9:  // a shadow part among fewer than 32
            wr32(a + ModelInstance::kImage, b);
            wr32(b + ModelImage::kPartCount, 5);
            wr32(b + ModelImage::kShadowPart, 0x40);
            return (GuestCall(0x0003D990).ecx(a).pops(0).result(Result::Al).run().eax & 0xFF) == 1;
        case 10:  // the part count
            wr32(a + ModelInstance::kImage, b);
            wr32(b + ModelImage::kPartCount, 17);
            return GuestCall(0x0003D9B0).ecx(a).pops(0).result(Result::Eax).run().eax == 17;
        }
        return false;
    }
    static uint32_t counted() {
        uint32_t n = 0;
        for (uint32_t v : coop_tn) n += v;
        return n;
    }
};

TEST_F(PhaseCounters, EachFunctionCountsInItsPhaseRowAndRunsItsBody) {
    for (uint32_t phase : {1u, 2u}) {
        coop_phase = phase;
        for (uint32_t k = 0; k < kCoopTraced; k++) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(run(k)) << "the game's body ran";
            EXPECT_EQ(coop_tn[phase * kCoopTraced + k], 1u);
        }
    }
    EXPECT_EQ(counted(), 2 * kCoopTraced) << "nothing in another row";
}

TEST_F(PhaseCounters, OutsideAPlayerMethodNothingIsCounted) {
    for (uint32_t phase : {0u, 3u, 0xFFFFFFFFu}) {  // no method, and no phase of a player
        coop_phase = phase;
        for (uint32_t k = 0; k < kCoopTraced; k++) EXPECT_TRUE(run(k)) << k;
    }
    EXPECT_EQ(counted(), 0u);
}

TEST_F(PhaseCounters, APlayer2NodeUpdateCountsInRow2Only) {
    coop_phase = 2;
    run(5);
    run(5);
    EXPECT_EQ(coop_tn[2 * kCoopTraced + 5], 2u);
    EXPECT_EQ(coop_tn[kCoopTraced + 5], 0u);
    EXPECT_EQ(counted(), 2u);
}

TEST_F(PhaseCounters, TheTraceReportListsCountedFunctionsAndClears) {
    coop_phase = 1;
    run(0);
    run(10);
    run(10);
    coop_phase = 2;
    run(10);
    run(3);
    coop_tn[7] = 9;  // phase 0's row is not reported, but cleared
    {
        LogLines log;
        mk_coop_trace_dump();
        EXPECT_EQ(log.text(),
                  "[COOPTRACE] 00018160  P1 step 1  P2 step 0\n"
                  "[COOPTRACE] 000264E0  P1 step 0  P2 step 1\n"
                  "[COOPTRACE] 0003D9B0  P1 step 2  P2 step 1\n");
    }
    EXPECT_EQ(counted(), 0u);
    LogLines log;
    mk_coop_trace_dump();
    EXPECT_EQ(log.text(), "");
}

}  // namespace
