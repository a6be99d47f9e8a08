// The player queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_test.h"
#include "mods/net/frame_clock.h"

namespace VAVODO_TEST_FILE {
using vavodo_test::CoopTest;

// Clone co-op of three players: player 1, slot 0's and slot 1's players,
// each extra player with a weapon copy; slot 0 live.
class CoopQueries : public CoopTest {
protected:
    // Player 1 stands at the origin and the two extra players each 10 away on different axes, a
    // tie that the nearest-player test relies on. A slot index is the player's number minus two:
    // slot 0 holds p2_ and slot 1 holds p3_.
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(3);
        p1_ = plant_character(0, 0, 1);
        p2_ = plant_character(10, 0, 1);
        p3_ = plant_character(0, 10, 1);
        coop_first_char = p1_;
        take_by_hand(0, p2_);
        take_by_hand(1, p3_);
        w2_ = give_copy(0);
        w3_ = give_copy(1);
    }
    // The copy list and its count belong to the live slot, so the slot is made live for the
    // append. Slot 0 is live on return, whatever was live before.
    uint32_t give_copy(int slot) {
        const uint32_t w = guest_ram(0x200);
        wr32(w, kWeaponClass);
        coop_slot_set(slot);
        coop_wpn_copy[coop_nwpn++] = w;
        coop_slot_set(0);
        return w;
    }
    uint32_t p1_ = 0, p2_ = 0, p3_ = 0, w2_ = 0, w3_ = 0;
};

// Some rows pack two results into one number, ten times the return value plus the live slot. So
// -10 is a return of -1 with slot 0 still live, and 1 is a return of 0, the slot that was live,
// with slot 1 now live.
TEST_F(CoopQueries, EdgeCases) {
    // The lambdas reach the fixture's members through this, so they see the addresses of the
    // latest SetUp and not those from when the table was built.
    const struct {
        const char* what;
        std::function<void()> setup;
        std::function<int()> query;
        int expected;
    } cases[] = {
        {"player 1's character has no slot", nullptr, [&] { return coop_slot_of(p1_); }, -1},
        {"slot 1's copy while slot 0 is live", nullptr, [&] { return coop_slot_of(w3_); }, 1},
        {"slot 1's character", nullptr, [&] { return coop_slot_of(p3_); }, 1},
        {"the live slot's copy", nullptr, [&] { return coop_slot_of(w2_); }, 0},
        {"an object below 0x10000", nullptr, [&] { return coop_slot_of(0xFFFF); }, -1},
        {"mode 1 searches slot 0 only", [&] { set_coop_mode(1); },
         [&] { return coop_slot_of(w3_); }, -1},
        {"mode 1 never switches", [&] { set_coop_mode(1); },
         [&] { return coop_slot_for(p3_) * 10 + coop_slot_cur; }, -10},
        {"two players: player 4 is missing, so down", [&] { set_players(2); },
         [&] { return coop_hero_down_n(3); }, 1},
        {"player 2's copy is no player", nullptr, [&] { return mk_coop_player_of(w2_); }, 0},
        {"player 2", nullptr, [&] { return mk_coop_player_of(p2_); }, 2},
        {"player 3", nullptr, [&] { return mk_coop_player_of(p3_); }, 3},
        {"player 1", nullptr, [&] { return mk_coop_player_of(p1_); }, 1},
        {"inside a context", [&] { coop_depth = 1; },
         [&] { return coop_slot_for(p3_) * 10 + coop_slot_cur; }, -10},
        {"the live player himself", nullptr, [&] { return coop_slot_for(p2_); }, -1},
        {"another slot's object switches", nullptr,
         [&] { return coop_slot_for(w3_) * 10 + coop_slot_cur; }, 1},
        {"two players never switch", [&] { set_players(2); },
         [&] { return coop_slot_for(w3_); }, -1},
        {"player 3's character through the query", nullptr,
         [&] { return coop_hero_n(2) == p3_ ? 1 : 0; }, 1},
        {"player 4 is not in a game of three", nullptr, [&] { return static_cast<int>(coop_hero_n(3)); }, 0},
        {"player 1 through the query", nullptr, [&] { return coop_hero_n(-1) == p1_ ? 1 : 0; }, 1},
        {"the clone queries", [&] { set_coop_mode(2); },
         [&] { return static_cast<int>(coop_p1_actor() | coop_p2_actor()); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh game, since setups change the mode, the player count or the
        // context depth. The framework's own SetUp and TearDown enclose the loop, so the calls
        // still pair up.
        TearDown();
        SetUp();
        // A row without a setup holds an empty std::function, which would throw if called.
        if (c.setup) c.setup();
        EXPECT_EQ(c.query(), c.expected);
    }
}

TEST_F(CoopQueries, DownsOfSlotsThatAreNotLive) {
    coop_slot_set(1);
    // coop_down[1] is the live slot's flag, so with slot 1 live this puts player 3 down.
    // coop_down[0] is player 1's own.
    coop_down[1] = 1;
    // With slot 0 live again, the query has to find player 3's flag in slot 1's stored state.
    coop_slot_set(0);
    // The argument counts players from 0: 0 is player 1, 1 is slot 0's player and 2 is slot 1's.
    EXPECT_EQ(coop_hero_down_n(2), 1);
    EXPECT_EQ(coop_hero_down_n(1), 0);
    EXPECT_EQ(coop_hero_down(1), 0);
    coop_down[0] = 1;
    EXPECT_EQ(coop_hero_down_n(0), 1);
    // Player 1 being down does not count here; player 2 is still up.
    EXPECT_EQ(coop_x_up_any(), 1);
    // Slot 0 is live, so this is player 2's flag. Now both extra players are down, and the actor
    // query answers 0 for nobody.
    coop_down[1] = 1;
    EXPECT_EQ(coop_x_up_any(), 0);
    EXPECT_EQ(coop_x_up_actor(), 0u);
}

TEST_F(CoopQueries, TheExtraPlayerUpNearestToPlayerOneTiesToTheLowerSlot) {
    EXPECT_EQ(coop_x_up_actor(), p2_) << "both 10 away";
    // +0xF4 is the second planted coordinate, so player 3 moves from 10 to 9.5 away and beats the
    // lower slot.
    wrf(p3_ + 0xF4, 9.5f);
    EXPECT_EQ(coop_x_up_actor(), p3_);
    coop_first_char = 0;
    EXPECT_EQ(coop_x_up_actor(), p2_) << "without player 1 every distance is 0";
}

TEST_F(CoopQueries, SourcesFallBackToTheirOwner) {
    const uint32_t shot = guest_ram(0x200);
    wr32(shot, 0x00170000);
    // The shot is in no slot's lists, so only its owner word at +0x11C leads to player 3.
    wr32(shot + 0x11C, p3_);
    // The return value is the slot that was live before, 0, while slot 1 is left live.
    EXPECT_EQ(coop_slot_for_src(shot), 0);
    EXPECT_EQ(coop_slot_cur, 1);
    // The lookup leaves its slot live, so slot 0 is put back before the next one; otherwise the
    // check that nothing switched would see slot 1.
    coop_slot_set(0);
    const uint32_t enemy = plant_character(1, 1, 3);
    wr32(enemy + 0x11C, p3_);
    EXPECT_EQ(coop_slot_for_src(enemy), -1) << "a hero character is his own owner";
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_slot_for_src(0x88000000u), -1);
}

TEST_F(CoopQueries, TheClockIsTheFrameClocksLowWord) {
    // The tick is set past 32 bits, so a clock that kept more than the low word, or saturated,
    // would not give 1234.
    now() = 0x100000000ull + 1234;
    EXPECT_EQ(coop_now(), static_cast<uint32_t>(mk_sim_tick()));
    EXPECT_EQ(coop_now(), 1234u);
}

TEST_F(CoopQueries, LabelsFollowOnlyMappedWords) {
    const uint32_t named = plant_character(0, 0, 3), stale = plant_character(0, 0, 3);
    const uint32_t name = guest_ram(0x100);
    // Seven bytes, so the terminator is copied with the six letters.
    vavodo_copy_in(name, "goblin", 7);
    wr32(named + 0x18, name);
    // This address lies past the end of RAM at 0x04000000, so the label has to be "?" and not a
    // read through the word.
    wr32(stale + 0x18, 0x05000000u);
    const uint32_t end = 0x04000000u, tail = end - 6;
    const uint32_t at_end = plant_character(0, 0, 3);
    vavodo_copy_in(tail, "orcish", 6);  // no terminator before the end of RAM
    wr32(at_end + 0x18, tail);
    const uint32_t long_name = guest_ram(0x100);
    // Eighty letters are more than a label holds; it is cut to 63.
    vavodo_fill(long_name, 'x', 80);
    const uint32_t long_one = plant_character(0, 0, 3);
    wr32(long_one + 0x18, long_name);
    // The table separates two answers: "-" for a value that is not taken as an object address,
    // such as 0xFFFF, and "?" for one whose object or name cannot be read.
    const struct {
        uint32_t object;
        std::string label;
    } cases[] = {
        {0x00008000u, "-"},        {0x0000FFFFu, "-"},         {0x88000000u, "-"},     {p1_, "P1"},
        {p2_, "P2"},               {named, "goblin"},          {stale, "?"},           {at_end, "orcish"},
        {long_one, std::string(63, 'x')},
        {0x05000000u, "?"},        // no object there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(coop_nm(c.object), c.label);
    }
    const std::string two = std::string(coop_nm(named)) + coop_nm(at_end);
    EXPECT_EQ(two, "goblinorcish");
    // The pointer is kept across a second call, so the two results must not share one buffer.
    const char* first = coop_nm(named);
    coop_nm(at_end);
    EXPECT_STREQ(first, "goblin") << "one line may label two objects";
}

}  // namespace VAVODO_TEST_FILE
