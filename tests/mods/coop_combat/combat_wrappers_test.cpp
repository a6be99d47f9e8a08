// The co-op combat's wrappers of the damage path: each runs its body in the
// context of the player who owns `this`, with the method hooks around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "support/guest_call.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

struct HookSeen {
    int post;
    uint32_t self, fn;
    int slot, context;
    uint32_t player;
};
std::vector<HookSeen>& seen() {
    static std::vector<HookSeen> list;
    return list;
}
void note_hook(int post, uint32_t self, uint32_t fn) {
    seen().push_back({post, self, fn, coop_slot_cur, coop_depth & 1, rd32(0x0043B15C)});
}

class CoopCombatWrappers : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        seen().clear();
        coop_hook_probe = note_hook;
    }
    void TearDown() override {
        coop_hook_probe = nullptr;
        CoopTest::TearDown();
    }
};

TEST_F(CoopCombatWrappers, TheTableLookupRunsInTheContextOfTheCharacterInEcx) {
    set_coop_mode(3);
    set_players(3);
    const uint32_t p1 = plant_character(1.5f, 2.5f, 1);
    const uint32_t p2 = plant_character(11.5f, 2.5f, 1);
    const uint32_t p3 = plant_character(21.5f, 2.5f, 1);
    const uint32_t enemy = plant_character(31.5f, 2.5f, 3);
    coop_first_char = p1;
    wr32(kPlayer, p1);
    wr32(kComponent, rd32(p1 + 0x494));
    take_by_hand(0, p2);
    take_by_hand(1, p3);
    struct Case {
        const char* name;
        uint32_t self;
        int slot, context;
    } cases[] = {
        {"player 1", p1, 0, 0},
        {"player 2", p2, 0, 1},
        {"player 3", p3, 1, 1},
        {"an enemy", enemy, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen().clear();
        // The id that names no record: the lookup answers 0 at once.
        const GuestCallResult r =
            GuestCall(0x0006CAB0).ecx(c.self).args({0xFFFFFFFFu}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0u);
        ASSERT_EQ(seen().size(), 2u);
        for (const HookSeen& h : seen()) {
            EXPECT_EQ(h.self, c.self);
            EXPECT_EQ(h.fn, 0x0006CAB0u);
            EXPECT_EQ(h.slot, c.slot);
            EXPECT_EQ(h.context, c.context);
            EXPECT_EQ(h.player, c.context ? c.self : p1);
        }
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(coop_depth & 1, 0);
        EXPECT_EQ(rd32(kPlayer), p1);
        EXPECT_EQ(coop_slot_sp, 0);
    }
}

}  // namespace VAVODO_TEST_FILE
