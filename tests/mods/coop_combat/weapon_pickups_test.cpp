// Pickups for every player through the landed pickup handler (its give
// routine and the Entity handler faked so their calls can be seen), and the
// set-owner method in the weapon owner's context.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/pickups.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"
#include "coop_combat_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kServe = 0x3F4, kPickFlags = 0x3F8;
constexpr uint32_t kMarked = 0x0000F002;  // may serve several players (and shown)
// Put in eax before each call. A touch that is answered with a refill, or swallowed inside the
// window, must give it back unchanged.
constexpr uint32_t kEntryEax = 0x5A5A1234;

// The fake give routine overwrites the flags and the kServe field, so a refill can be seen to put
// both back. The Entity handler is faked because reaching it is the mark of a pickup being used
// up.
class WeaponPickups : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        p2_ = plant_clone_pair(1);
        p1_ = coop_first_char;
        pickup_ = guest_ram(0x400);
        wr32(pickup_ + kPickFlags, kMarked);
        wrf(pickup_ + kServe, 2.5f);
        record_ = guest_ram(0x20);
        give_ = std::make_unique<FakeFn>(0x0008F960, 0);
        give_->body([this](const FakeCall&) {
            // Noted before the two writes below, so the test sees the value the give was called
            // with.
            gives_.push_back({rd32(kPlayer), rdf(pickup_ + kServe)});
            wr32(pickup_ + kPickFlags, 0);  // the game's give hides the pickup
            wrf(pickup_ + kServe, 9.0f);
        });
        entity_ = std::make_unique<FakeFn>(0x0008C4A0, 8);
        entity_->body([](const FakeCall&) { s_player_in_handler = rd32(kPlayer); });
    }
    // A message to the pickup: the type word's high half is not the type's.
    GuestCallResult message(uint32_t type, uint32_t sender) {
        wr32(record_ + 4, sender);
        return message_with(type, record_);
    }
    GuestCallResult message_with(uint32_t type, uint32_t record) {
        return GuestCall(0x0008FC60)
            .ecx(pickup_)
            .eax(kEntryEax)
            .args({0x7FFF0000u | type, record})
            .pops(8)
            .result(Result::Eax)
            .run();
    }
    GuestCallResult touch(uint32_t sender) { return message(13, sender); }
    // The pickup was given the toucher (the handler ran, not a refill).
    size_t handled() const { return entity_->count(); }
    struct give_seen {
        uint32_t player;
        float serve;
    };
    // Static so that the fake's body can write it without a capture. It keeps its value between
    // tests, so it is read after a touch that reached the handler.
    static inline uint32_t s_player_in_handler = 0;
    uint32_t p1_ = 0, p2_ = 0, pickup_ = 0, record_ = 0;
    std::unique_ptr<FakeFn> give_, entity_;
    std::vector<give_seen> gives_;
};

TEST_F(WeaponPickups, AMarkedPickupServesEachPlayerOnce) {
    EXPECT_EQ(touch(p1_).eax, kEntryEax);
    ASSERT_EQ(gives_.size(), 1u);
    EXPECT_EQ(gives_[0].player, p1_);
    // The field is 0 while the give runs and back at 2.5 afterwards, although the fake leaves 9 in
    // it.
    EXPECT_EQ(gives_[0].serve, 0.0f);
    EXPECT_EQ(handled(), 0u);
    EXPECT_EQ(rd32(pickup_ + kPickFlags), kMarked) << "the pickup stays";
    EXPECT_EQ(rdf(pickup_ + kServe), 2.5f);
    ASSERT_EQ(coop_npick, 1);
    EXPECT_EQ(coop_pick[0].pickup, pickup_);

    advance_ms(1000);
    EXPECT_EQ(touch(p2_).eax, kEntryEax);
    EXPECT_EQ(gives_.size(), 1u);
    EXPECT_EQ(handled(), 0u);
    EXPECT_EQ(rd32(kPlayer), p1_);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(coop_slot_sp, 0);

    // This is 2000 ms after the refill but 1000 ms after the swallowed touch, so the window counts
    // from the refill. Two players get 2 - 1 = 1 refill, which is spent, and this touch uses the
    // pickup up.
    advance_ms(1000);
    touch(p2_);
    EXPECT_EQ(handled(), 1u);
    ASSERT_EQ(gives_.size(), 2u);
    EXPECT_EQ(gives_[1].player, p2_) << "used up in his context";
    EXPECT_EQ(s_player_in_handler, p2_);
    EXPECT_EQ(coop_npick, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
    EXPECT_EQ(coop_slot_sp, 0);
}

TEST_F(WeaponPickups, TheWindowEndsAfter1499Milliseconds) {
    struct Case {
        uint32_t after;
        size_t handled;
    } cases[] = {{1499, 0}, {1500, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.after);
        // Without an empty list the next case's first touch would count as a later one. The flags
        // are set again below because a give that uses the pickup up leaves them 0.
        coop_npick = 0;
        entity_->calls.clear();
        wr32(pickup_ + kPickFlags, kMarked);
        touch(p1_);
        advance_ms(k.after);
        touch(p2_);
        EXPECT_EQ(handled(), k.handled);
    }
}

TEST_F(WeaponPickups, ThreePlayersGetTwoRefillsBeforeTheThirdTouchUsesItUp) {
    // Three players allow 3 - 1 = 2 refills. The refills field leaves out the first of them: it
    // reads 1 after the second.
    set_players(3);
    touch(p1_);
    advance_ms(1500);
    touch(p2_);
    EXPECT_EQ(handled(), 0u);
    EXPECT_EQ(gives_.size(), 2u);
    ASSERT_EQ(coop_npick, 1);
    EXPECT_EQ(coop_pick[0].refills, 1u);
    advance_ms(1500);
    touch(p1_);
    EXPECT_EQ(handled(), 1u);
    EXPECT_EQ(coop_npick, 0);
}

TEST_F(WeaponPickups, OutsideCloneModeOneRefill) {
    // Four players would allow three refills in clone mode; in this mode the second touch already
    // uses the pickup up.
    set_coop_mode(2);
    set_players(4);
    touch(p1_);
    advance_ms(1500);
    touch(p1_);
    EXPECT_EQ(handled(), 1u);
}

TEST_F(WeaponPickups, AnUnmarkedPickupIsUsedUpAtOnce) {
    // Every bit but 0x2 is set, so the others together are not enough to let the pickup serve a
    // second player.
    wr32(pickup_ + kPickFlags, 0xFFFFFFFDu);
    touch(p1_);
    EXPECT_EQ(handled(), 1u);
    EXPECT_EQ(coop_npick, 0);
}

TEST_F(WeaponPickups, VersusOrNoDoublePickupsAsTheGameButInHisContext) {
    struct Case {
        const char* what;
        bool versus;
        const char* setting;
    } cases[] = {{"versus", true, nullptr}, {"double pickups off", false, "0"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_versus_on(k.versus);
        set_switch("MK_COOP_PICKUPS", k.setting);
        gives_.clear();
        entity_->calls.clear();
        // The give of the case before left 0 in the flags. Kept that way, the pickup would be used
        // up for being unmarked, and the case would prove nothing about its setting.
        wr32(pickup_ + kPickFlags, kMarked);
        touch(p2_);
        EXPECT_EQ(handled(), 1u);
        ASSERT_EQ(gives_.size(), 1u);
        EXPECT_EQ(gives_[0].player, p2_);
        EXPECT_EQ(rd32(kPlayer), p1_);
        EXPECT_EQ(coop_depth & 1, 0);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(coop_npick, 0);
        set_versus_on(0);
        set_switch("MK_COOP_PICKUPS", nullptr);
    }
}

TEST_F(WeaponPickups, HisTouchInPlayerOnesContextWithTheSwitch) {
    set_switch("MK_COOP_PICKUPS", "0");
    set_switch("MK_COOP_NOP2PICKUP", "1");
    // What changes is the context alone: the touch is still given, but kPlayer names player 1 when
    // the give runs.
    touch(p2_);
    ASSERT_EQ(gives_.size(), 1u);
    EXPECT_EQ(gives_[0].player, p1_);
}

TEST_F(WeaponPickups, AnotherMessagePassesUnchanged) {
    message(12, p2_);
    ASSERT_EQ(handled(), 1u);
    // Type 12 goes on with its high half intact, and in player 1's context although player 2 sent
    // it; the change of context belongs to touches.
    EXPECT_EQ(entity_->calls[0].arg(0), 0x7FFF000Cu);
    EXPECT_EQ(entity_->calls[0].arg(1), record_);
    EXPECT_EQ(s_player_in_handler, p1_);
    EXPECT_TRUE(gives_.empty());
    EXPECT_EQ(coop_npick, 0);
}

TEST_F(WeaponPickups, TheLogsOfATouch) {
    set_switch("MK_VS_PICKLOG", "1");
    set_switch("MK_COOP_PICKLOG", "1");
    wr32(pickup_ + 0x3D0, 7);
    LogLines log;
    touch(p1_);
    advance_ms(2000);
    touch(p2_);
    EXPECT_TRUE(log.has("[VSPICK] touch: pickup " + hex_word(pickup_) + " type 13 from " + hex_word(p1_) +
                        " ra 00012345, kind 7 flags 0000F002\n"))
        << log.text();
    EXPECT_TRUE(log.has("[COOPPICK] pickup " + hex_word(pickup_) +
                        ": its first touch (by P1) refills and it stays for a second | hp P1 100, P2 100"));
    EXPECT_TRUE(log.has(" kind 7 touched by " + hex_word(p2_) + " (P2), in his context | ammo P1 0 -> 0, P2 0 -> 0\n"));
}

// Level data: a record word outside guest memory is no sender.
TEST_F(WeaponPickups, ARecordOutsideGuestMemoryHasNoSender) {
    // The sender is read at +4. The first two records lie wholly outside; 0x87FFFFFE begins
    // inside, but its sender word would be at 0x88000002.
    for (uint32_t record : {0x88000000u, 0xFFFFFFF0u, 0x87FFFFFEu}) {
        SCOPED_TRACE(record);
        entity_->calls.clear();
        wr32(pickup_ + kPickFlags, 0);
        message_with(13, record);
        EXPECT_EQ(handled(), 1u);
        EXPECT_EQ(s_player_in_handler, p1_);
    }
}

// --- through the game's give routine ----------------------------------------------

// An ammunition pickup given by the landed give routine: the player whose
// context is live gets the rounds, and a refill leaves the pickup as it was.
class GivenPickups : public WeaponPickups {
protected:
    static constexpr uint32_t kGainTable = 0x0008FB3C, kAmmoCase = 0x0008FA65, kKind = 5;
    void SetUp() override {
        WeaponPickups::SetUp();
        // Takes the fake off the give routine's address so that the landed routine runs there; it
        // must be gone before the first touch.
        give_.reset();
        sound_ = std::make_unique<FakeFn>(0x000C3640, 0);
        // Kind 5 selects entry 0x8FB3C + 4 * 5 = 0x8FB50 of the table, which the test fills with
        // the address of the ammunition case.
        wr32(kGainTable + 4 * kKind, kAmmoCase);
        wr32(pickup_ + 0x3D0, kKind);
        wr32(pickup_ + 0x424, 7);
        for (uint32_t c : {p1_, p2_}) {
            wr16(c + 0x304, 10);
            wr16(c + 0x306, 50);
        }
    }
    static int16_t ammo(uint32_t c) { return static_cast<int16_t>(rd16(c + 0x304)); }
    std::unique_ptr<FakeFn> sound_;
};

TEST_F(GivenPickups, EachPlayerGetsTheRoundsOnce) {
    // 10 + 7 = 17 rounds. The real give marks a pickup as taken, so finding the flags at kMarked
    // means they were put back after it.
    touch(p1_);
    EXPECT_EQ(ammo(p1_), 17);
    EXPECT_EQ(rd32(pickup_ + kPickFlags), kMarked) << "neither taken nor finished";
    advance_ms(1000);
    touch(p2_);
    EXPECT_EQ(ammo(p2_), 10);
    advance_ms(1000);
    touch(p2_);
    EXPECT_EQ(ammo(p2_), 17);
    EXPECT_EQ(ammo(p1_), 17);
    EXPECT_EQ(rd32(pickup_ + kPickFlags) & 0x3u, 0x1u) << "taken, no longer shown";
    EXPECT_EQ(sound_->count(), 2u);
}

// --- the set-owner method -----------------------------------------------------------

TEST_F(WeaponPickups, TheOwnerIsSetInsideTheOwnersContext) {
    const uint32_t weapon = plant_character(0, 0, 3), other = plant_character(0, 0, 3);
    wr32(weapon, kWeaponClass);
    wr32(other, kWeaponClass);
    // Makes weapon the copy and other its original. The owner passed is player 2 both times, so
    // the context comes from this list and not from the argument: the copy enters his, the
    // original stays in player 1's.
    coop_nwpn = 1;
    coop_wpn_orig[0] = other;
    coop_wpn_copy[0] = weapon;
    for (uint32_t w : {weapon, other}) {
        GuestCall(0x00097A10).ecx(w).args({p2_}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(w + 0x11C), p2_);
        EXPECT_NE(rd32(w + 0x110) & 0x10000u, 0u);
    }
    // Finds the method's row by its address; the row counts calls per context, index 0 for player
    // 1 and index 1 for player 2.
    int i = 0;
    while (i < coop_nwm && coop_wm[i].fn != 0x00097A10u) i++;
    ASSERT_LT(i, coop_nwm);
    EXPECT_EQ(coop_wm[i].calls[1], 1u) << "his copy entered his context";
    EXPECT_EQ(coop_wm[i].calls[0], 1u);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

TEST_F(WeaponPickups, TheOwnerScanLogsWeaponsGivenToHimThatAreNotHisCopies) {
    set_switch("MK_COOP_WPNSCAN", "1");
    const uint32_t weapon = plant_character(0, 0, 3);
    wr32(weapon, kWeaponClass);
    // The record would start 8 bytes earlier, at 0x87FFFFF0, and run past the end, so the log
    // prints ? for the name.
    wr32(weapon + 0x18, 0x87FFFFF8);  // a name pointer at the end of guest memory
    LogLines log;
    GuestCall(0x00097A10).ecx(weapon).args({p2_}).pops(4).result(Result::None).run();
    EXPECT_TRUE(log.has("[WPNOWN] " + hex_word(weapon) + " '?' -> owner P2, from 00012345 ")) << log.text();
}

}  // namespace VAVODO_TEST_FILE
