// The dispatcher itself: the step every call runs, the start of the extra
// heroes at the first area package load, and its answers.
#include "hero_hook_test.h"
#include "mods/heroes/heroes_redirect.h"
#include "mods/fixes/hook_bolts.h"
#include "mods/heroes/heroes_switch.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class HookDispatcher : public HeroHookTest {
protected:
    // A record for a call with (name, kind) on the guest stack.
    HookRegs load_call(uint32_t kind) {
        vavodo_push32(kind);
        vavodo_push32(0x00012000);
        vavodo_push32(0x00012345);
        return HookRegs{0, 0, 0, g_esp};
    }
};

// A waiting trail of one step (two effects) is made by whatever call comes,
// its id in range or not.
TEST_F(HookDispatcher, EveryCallFirstDrainsPlayerTwosTrails) {
    FakeFn effect(0x0008E470, 0);
    HookRegs r{1, 2, 3, g_esp};
    size_t made = 0;
    for (int id : {0, 1, 9, 24, 25})
        for (int phase : {0, 1}) {
            s_p2beam[0] = {309, 1, {1, 2, 3}, {4, 0, 0}};
            s_p2beam_n = 1;
            EXPECT_EQ(mk_hk(id, phase, &r), 0) << id;
            EXPECT_EQ(effect.count(), made += 2) << id;
            EXPECT_EQ(s_p2beam_n, 0) << id;
        }
}

TEST_F(HookDispatcher, TheExtraHeroesStartOnceAtTheFirstAreaLoadAfterItsKindIsKept) {
    // The start-up shows itself by its once word.
    HookRegs r = load_call(5);
    mk_hk(kHookAreaPackageLoad, 1, &r);
    mk_hk(kHookPlacementLoop, 0, &r);
    EXPECT_EQ(hk_once, 0);
    mk_hk(kHookAreaPackageLoad, 0, &r);
    EXPECT_EQ(hk_once, 1);
    EXPECT_EQ(vavodo_hook_get(mk_heroes_redirect), &heroes_redirect);
    r = load_call(0);
    mk_hk(kHookAreaPackageLoad, 0, &r);
    EXPECT_EQ(s_last_kind, 0u);
}

TEST_F(HookDispatcher, WithTheExtraHeroesOffTheSelectAndLevelByteHooksLeaveTheGameAlone) {
    for (int id : {kHookSelectNext, kHookSelectBack, kHookLevelByte, kHookRoomUpdate}) {
        HookRegs r{0x11, 0x02001000, 0x33, g_esp};
        const HookRegs before = r;
        EXPECT_EQ(mk_hk(id, 0, &r), 0) << id;
        EXPECT_EQ(mk_hk(id, 1, &r), 0) << id;
        EXPECT_EQ(r.eax, before.eax);
        EXPECT_EQ(r.esp, before.esp);
    }
}

TEST_F(HookDispatcher, ResetPutsTheHookAndHeroStateBack) {
    hk_once = 1;
    s_last_kind = 3;
    s_level_since_results = 1;
    s_rock_pid[7] = 9;
    s_beam_p2skin[0] = 4;
    s_wobj[2] = 0x80001000;
    hk_nx = 5;
    s_guest = 3;
    s_px_skin[1] = 2;
    s_size_request.store(1);
    s_size_plan = {{0, 4, 0}};
    hero_hooks_reset();
    EXPECT_EQ(hk_once, 0);
    EXPECT_EQ(s_last_kind, 0u);
    EXPECT_EQ(s_level_since_results, 0);
    EXPECT_EQ(s_rock_pid[7], 0);
    EXPECT_EQ(s_beam_p2skin[0], 0);
    EXPECT_EQ(s_wobj[2], 0u);
    EXPECT_EQ(hk_nx, 0u);
    EXPECT_EQ(s_guest, -1);
    EXPECT_EQ(s_px_skin[1], -1);
    EXPECT_EQ(s_size_request.load(), 0);
    EXPECT_TRUE(s_size_plan.empty());
    EXPECT_EQ(s_size_guest, -1);
    EXPECT_EQ(s_size_scale, 1.0f);
}

}  // namespace
