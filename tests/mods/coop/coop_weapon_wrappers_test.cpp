// The weapon-owner wrappers: every member on player 2's copy, on player 3's
// copy with three players, on player 1's weapon and on an unlisted weapon
// (slot, context and player word seen by the body; all of it undone after),
// the weapon update's phase, and the members' rows in the dispatch table.
#include <cstdint>

#include "coop_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_weapon_wrap.h"
#include "runtime/dispatch.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

struct Member {
    uint32_t address;
    void (*override_fn)();
};
const Member kMembers[] = {
    {0x000524D0, sub_000524D0}, {0x00061270, sub_00061270}, {0x0008CB30, sub_0008CB30},
    {0x0008FF50, sub_0008FF50}, {0x0008FF80, sub_0008FF80}, {0x0008FFA0, sub_0008FFA0},
    {0x0008FFC0, sub_0008FFC0}, {0x0008FFD0, sub_0008FFD0}, {0x0008FFE0, sub_0008FFE0},
    {0x00090240, sub_00090240}, {0x000905D0, sub_000905D0}, {0x000909E0, sub_000909E0},
    {0x00090B10, sub_00090B10}, {0x00090B70, sub_00090B70}, {0x00090B90, sub_00090B90},
    {0x00090BB0, sub_00090BB0}, {0x00090BC0, sub_00090BC0}, {0x00090C00, sub_00090C00},
    {0x00090C10, sub_00090C10}, {0x00090EB0, sub_00090EB0}, {0x00091200, sub_00091200},
    {0x00091BA0, sub_00091BA0}, {0x00091FD0, sub_00091FD0},
};
constexpr uint32_t kUpdate = 0x000905D0;

// What the body saw.
struct Seen {
    int slot = -9, depth = -9;
    uint32_t player = 0, phase = 99;
};
Seen g_seen;
void probe_body() {
    g_seen.slot = coop_slot_cur;
    g_seen.depth = coop_depth & 1;
    g_seen.player = rd32(0x0043B15C);
    g_seen.phase = coop_phase;
}

class CoopWeaponWrappers : public CoopTest {
protected:
    // Clone mode with three players: player 1 in the guest's player words,
    // players 2 and 3 taken over by hand, each with one weapon pair.
    void SetUp() override {
        CoopTest::SetUp();
        set_switch("MK_COOP", "clone");
        set_switch("MK_COOP_PLAYERS", "3");
        p1_ = plant_character(1.5f, 2.5f, 1);
        p2_ = plant_character(11.5f, 2.5f, 1);
        p3_ = plant_character(21.5f, 2.5f, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        wr32(kComponent, rd32(p1_ + 0x494));
        wr32(kPort, 0);
        p1_weapon_ = weapon();
        p2_copy_ = weapon();
        p3_copy_ = weapon();
        stray_ = weapon();
        take_by_hand(0, p2_);
        take_by_hand(1, p3_);
        give_pair(0, p2_copy_);
        give_pair(1, p3_copy_);
    }
    uint32_t weapon() {
        const uint32_t w = guest_ram(0x600);
        wr32(w, kWeaponClass);
        return w;
    }
    void give_pair(int slot, uint32_t copy) {
        const int previous = coop_slot_cur;
        coop_slot_set(slot);
        coop_nwpn = 1;
        coop_wpn_orig[0] = p1_weapon_;
        coop_wpn_copy[0] = copy;
        coop_slot_set(previous);
    }

public:  // named by the tables' member pointers
    uint32_t p1_ = 0, p2_ = 0, p3_ = 0, p1_weapon_ = 0, p2_copy_ = 0, p3_copy_ = 0, stray_ = 0;
};

TEST_F(CoopWeaponWrappers, EveryMemberRunsOnACopyInItsOwnersContextAndUndoesIt) {
    struct Case {
        const char* name;
        uint32_t CoopWeaponWrappers::*self;
        int slot, depth;
        uint32_t CoopWeaponWrappers::*player;
        int counted;  // coop_wm column counted, -1 none
    } cases[] = {
        {"player 2's copy", &CoopWeaponWrappers::p2_copy_, 0, 1, &CoopWeaponWrappers::p2_, 1},
        {"player 3's copy", &CoopWeaponWrappers::p3_copy_, 1, 1, &CoopWeaponWrappers::p3_, 1},
        {"player 1's weapon", &CoopWeaponWrappers::p1_weapon_, 0, 0, &CoopWeaponWrappers::p1_, 0},
        {"an unlisted weapon", &CoopWeaponWrappers::stray_, 0, 0, &CoopWeaponWrappers::p1_, -1},
    };
    for (const Case& c : cases) {
        for (const Member& m : kMembers) {
            SCOPED_TRACE(testing::Message() << c.name << " " << std::hex << m.address);
            coop_nwm = 0;
            g_seen = Seen{};
            g_ecx = this->*c.self;
            coop_weapon_call(m.address, probe_body);
            EXPECT_EQ(g_seen.slot, c.slot);
            EXPECT_EQ(g_seen.depth, c.depth);
            EXPECT_EQ(g_seen.player, this->*c.player);
            // Undone: slot 0, player 1's bytes, an empty stack, no phase left.
            EXPECT_EQ(coop_slot_cur, 0);
            EXPECT_EQ(coop_depth & 1, 0);
            EXPECT_EQ(coop_slot_sp, 0);
            EXPECT_EQ(rd32(kPlayer), p1_);
            EXPECT_EQ(coop_phase, 0u);
            if (c.counted < 0) {
                EXPECT_EQ(coop_nwm, 0);
            } else if (c.slot == 0) {
                ASSERT_EQ(coop_nwm, 1);
                EXPECT_EQ(coop_wm[0].fn, m.address);
                EXPECT_EQ(coop_wm[0].calls[c.counted], 1u);
            }
        }
    }
}

TEST_F(CoopWeaponWrappers, TheWeaponUpdateHoldsItsPhaseDuringTheBodyOnly) {
    struct Case {
        uint32_t CoopWeaponWrappers::*self;
        uint32_t during;
    } cases[] = {{&CoopWeaponWrappers::p2_copy_, 2}, {&CoopWeaponWrappers::p1_weapon_, 1}};
    for (const Case& c : cases) {
        g_ecx = this->*c.self;
        coop_weapon_call(kUpdate, probe_body);
        EXPECT_EQ(g_seen.phase, c.during);
        EXPECT_EQ(coop_phase, 0u);
    }
    // Another member leaves a phase set outside it alone.
    coop_phase = 1;
    g_ecx = p2_copy_;
    coop_weapon_call(0x00090BB0, probe_body);
    EXPECT_EQ(coop_phase, 1u);
}

TEST_F(CoopWeaponWrappers, EveryMemberIsTheOverrideAtItsAddress) {
    for (const Member& m : kMembers)
        EXPECT_EQ(vavodo_lookup(m.address), m.override_fn) << std::hex << m.address;
}

TEST_F(CoopWeaponWrappers, AMemberRunsItsBodyThroughTheTableOnACopy) {
    // Two small bodies: the word +0x300 and bit 0x20 of +0x5EC.
    wr32(p2_copy_ + 0x300, 0x01234567);
    wr32(p2_copy_ + 0x5EC, 0xFFFFFFDF);
    EXPECT_EQ(GuestCall(0x00061270).ecx(p2_copy_).pops(0).result(Result::Eax).run().eax, 0x01234567u);
    EXPECT_EQ(GuestCall(0x0008FFD0).ecx(p2_copy_).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
    ASSERT_EQ(coop_nwm, 2);
    EXPECT_EQ(coop_wm[0].calls[1], 1u);
    EXPECT_EQ(coop_wm[1].calls[1], 1u);
}

}  // namespace VAVODO_TEST_FILE
