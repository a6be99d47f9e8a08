// The co-op combat's wrappers of the damage path: each runs its body in the
// context of the player who owns `this`, with the method hooks around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop/hook_recorder.h"
#include "support/guest_call.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

std::vector<HookSeen>& seen() { return hooks_recorded(); }

class CoopCombatWrappers : public HookRecordingTest {
protected:
    // Clone mode with three players, slot 0 live, player 1's words in the guest.
    void three_players() {
        set_coop_mode(3);
        set_players(3);
        p1 = plant_character(1.5f, 2.5f, 1);
        p2 = plant_character(11.5f, 2.5f, 1);
        p3 = plant_character(21.5f, 2.5f, 1);
        enemy = plant_character(31.5f, 2.5f, 3);
        coop_first_char = p1;
        wr32(kPlayer, p1);
        wr32(kComponent, rd32(p1 + 0x494));
        take_by_hand(0, p2);
        take_by_hand(1, p3);
    }
    void expect_each_hook_in(uint32_t self, uint32_t fn, int slot, int context) {
        ASSERT_EQ(seen().size(), 2u);
        for (const HookSeen& h : seen()) {
            EXPECT_EQ(h.self, self);
            EXPECT_EQ(h.fn, fn);
            EXPECT_EQ(h.slot, slot);
            EXPECT_EQ(h.depth & 1, context);
            EXPECT_EQ(h.player, context ? self : p1);
        }
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(coop_depth & 1, 0);
        EXPECT_EQ(rd32(kPlayer), p1);
        EXPECT_EQ(coop_slot_sp, 0);
    }
    uint32_t p1 = 0, p2 = 0, p3 = 0, enemy = 0;
};

TEST_F(CoopCombatWrappers, TheLookupAndTheMessageHandlerRunInTheContextOfTheirObject) {
    three_players();
    const uint32_t message = guest_ram(0x40);
    struct Case {
        const char* name;
        uint32_t fn, self;
        int slot, context;
    } cases[] = {
        {"lookup for player 1", 0x0006CAB0, p1, 0, 0},
        {"lookup for player 2", 0x0006CAB0, p2, 0, 1},
        {"lookup for player 3", 0x0006CAB0, p3, 1, 1},
        {"lookup for an enemy", 0x0006CAB0, enemy, 0, 0},
        {"message to player 1", 0x00085340, p1, 0, 0},
        {"message to player 3", 0x00085340, p3, 1, 1},
        {"message to an enemy", 0x00085340, enemy, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen().clear();
        if (c.fn == 0x0006CAB0) {
            // The id that names no record: the lookup answers 0 at once.
            const GuestCallResult r =
                GuestCall(c.fn).ecx(c.self).args({0xFFFFFFFFu}).pops(0).result(Result::Eax).run();
            EXPECT_EQ(r.eax, 0u);
        } else {
            wr8(c.self + 0x465, 1);  // the state lock: the handler takes no message
            GuestCall(c.fn).ecx(c.self).args({5, message}).pops(8).run();
        }
        expect_each_hook_in(c.self, c.fn, c.slot, c.context);
    }
}

}  // namespace VAVODO_TEST_FILE
