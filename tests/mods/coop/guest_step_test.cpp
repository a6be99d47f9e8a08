// The extra player's own player update inside his guest context, and his
// turn speed from player 1's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_test.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_snapshot.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// Guest address the tests put a fake at. The step reaches it by a guest call, so the fake sees the
// pushed argument and return address.
constexpr uint32_t kUpdate = 0x0009C380;
constexpr uint32_t kFrameTime = 0x001B0C54;
// Where the frame time and a word beside it sit in a player's image: the
// range 0x001B0C40 (32 bytes) starts at 519.
constexpr uint32_t kImageFrameTime = 519 + 0x14, kImageHeroWord = 519 + 0x1C;
// The record with index 3 of an array of 840-byte records, so it starts 2520 bytes in.
constexpr uint32_t kRecordArea = 0x004AB598 + 840 * 3;

// Sets up two players whose frame times and records differ at every place the tests read. A value
// seen during the update or left after it therefore tells which player's bytes were in guest
// memory.
class CoopGuestStep : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        p1 = plant_character(10.0f, 20.0f, 1);
        p2 = plant_character(30.0f, 20.0f, 1);
        wr32(kPlayer, p1);
        wr32(kComponent, rd32(p1 + 0x494));
        wrf(kFrameTime, 0.0625f);
        // The cast wraps the pattern at 256. Player 1's record starts 02 05 08 0B and his, filled
        // below with another step, starts 05 0C 13 1A, so the first word tells them apart.
        for (uint32_t i = 0; i < 840; i++) wr8(kRecordArea + i, static_cast<uint8_t>(i * 3 + 2));
        coop_rec_addr = kRecordArea;
        take_by_hand(0, p2);
        // His own bytes: another frame time, and his record.
        put_image_f32(kImageFrameTime, 0.03125f);
        // Goes into his image and not into guest memory, where player 1's record stays until a
        // context is entered.
        for (uint32_t i = 0; i < 840; i++) coop_s2[kCoopRecordAt + i] = static_cast<uint8_t>(i * 7 + 5);
    }

    // The offsets used here are odd (519 + 0x14 is 539), so the float is copied bytewise; a cast
    // pointer would be misaligned.
    static void put_image_f32(uint32_t at, float v) { std::memcpy(coop_s2 + at, &v, 4); }
    static uint32_t image_u32(uint32_t at) {
        uint32_t v;
        std::memcpy(&v, coop_s2 + at, 4);
        return v;
    }

    // What the faked player update saw inside the context.
    struct Seen {
        // Noted during the call, because the leave puts player 1's state back and nothing of this
        // can be read from guest memory afterwards.
        uint32_t player = 0, depth = 0, slot = 0, record_word = 0;
        float frame_time = 0;
    };
    // The player update faked: it notes what it sees, then changes his
    // bytes, his record and the three scratch registers.
    void fake_update(FakeFn& update, std::vector<Seen>& seen) {
        // The list is captured by reference and must outlive the calls of the fake.
        update.args(1).body([&seen](const FakeCall&) {
            // The values follow the order of Seen's fields: player, depth, slot, record word,
            // frame time.
            seen.push_back({rd32(kPlayer), coop_depth, static_cast<uint32_t>(coop_slot_cur), rd32(kRecordArea),
                            rdf(kFrameTime)});
            // The word eight bytes past the frame time. It lies in the swapped range, 0x1C from
            // its start, so the write has to end up in his image at 519 + 0x1C and nowhere in
            // player 1's memory.
            wr32(0x001B0C5C, 0x13579BDF);
            wr32(kRecordArea + 0x90, 0x2468ACE0);
            g_eax = 0xE1E1E1E1;
            g_ecx = 0xC1C1C1C1;
            g_edx = 0xD1D1D1D1;
        });
    }

    uint32_t p1 = 0, p2 = 0;
};

// Compares guest memory and registers before and after one step, while the fake changes things of
// both kinds. What the fake wrote must be found in his image and be missing from player 1's state.
TEST_F(CoopGuestStep, TheUpdateRunsInHisContextAndLeavesPlayerOnesMemoryRegistersAndStack) {
    FakeFn update(kUpdate, 0);
    std::vector<Seen> seen;
    fake_update(update, seen);
    // Set before the snapshot and unlike the fake's values, so a register the step failed to put
    // back shows up as a change.
    g_eax = 0xA0A0A0A0;  // player 1's results
    g_ecx = 0xA1A1A1A1;
    g_edx = 0xA2A2A2A2;
    const uint32_t esp = g_esp;
    const uint32_t steps = coop_n_step;
    now() += 5000;  // a new second for the gate line
    LogLines log;
    GuestSnapshot before;
    coop_guest_step(p1);

    ASSERT_EQ(update.calls.size(), 1u);
    // The step pushes the update's own address as the return address. With the one argument that
    // makes two words, hence the stack pointer 8 lower at entry.
    EXPECT_EQ(update.calls[0].ra, kUpdate);
    EXPECT_EQ(update.calls[0].esp, esp - 8);
    EXPECT_EQ(update.calls[0].arg(0), vavodo_bits(0.0625f)) << "player 1's frame time, read before the swap";
    EXPECT_NE(log.text().find("[COOPGATE] P2 step: dt 0.0625 "), std::string::npos)
        << "the gate line reads the argument his update gets\n" << log.text();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].player, p2);
    EXPECT_EQ(seen[0].depth, 1u);
    EXPECT_EQ(seen[0].slot, 0u);
    // Bytes 0 to 3 of his pattern i * 7 + 5 are 05 0C 13 1A, read as a little-endian word. Player
    // 1's record would give 0x0B080502.
    EXPECT_EQ(seen[0].record_word, 0x1A130C05u) << "his record";
    EXPECT_EQ(seen[0].frame_time, 0.03125f) << "his own frame time word";

    EXPECT_EQ(g_esp, esp);
    // The eight bytes below the stack pointer are exempt: the argument and return address pushed
    // there stay behind after the pop.
    EXPECT_EQ(before.changes({{esp - 8, esp}}), "") << "player 1's memory, record area and eax, ecx, edx";
    EXPECT_EQ(coop_depth, 0u);
    EXPECT_EQ(coop_n_step, steps + 1);
    EXPECT_EQ(image_u32(kImageHeroWord), 0x13579BDFu) << "his image keeps what the update left";
    EXPECT_EQ(image_u32(kCoopRecordAt + 0x90), 0x2468ACE0u);
    // Offset 591 of the image holds the guest player pointer. It still names his character, so the
    // next enter finds him.
    EXPECT_EQ(image_u32(591), p2);
}

// A refused step must leave no trace at all: no call, no changed guest word, the depth byte as it
// was and an empty log.
TEST_F(CoopGuestStep, NoUpdateWithoutHisCharacterForPlayerOnesOwnOrInsideAContext) {
    const struct {
        const char* what;
        // 2 stands for the fixture's second character.
        uint32_t p2;    // 0: none; 1: the player pointer's own
        // Anything but 1 is passed to the step as it stands, which is how the two addresses around
        // the 0x10000 limit get there.
        uint32_t p1;    // the pointer the step read; 1: the fixture's player 1
        // Bit 0 alone says that a context is live. 0xFF has it and blocks the step; 0xFE lacks it
        // and lets the step run.
        uint8_t depth;
        bool runs;
    } cases[] = {
        {"no character yet", 0, 1, 0, false},
        {"the pointer below a guest pointer", 2, 0x0000FFFF, 0, false},
        {"the lowest guest pointer", 2, 0x00010000, 0, true},
        {"the pointer is already his", 1, 1, 0, false},
        {"a context live", 2, 1, 0x01, false},
        {"a context live among other bits", 2, 1, 0xFF, false},
        {"the other bits of the depth alone", 2, 1, 0xFE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both values are set again in each round, since a step that ran leaves the depth at 0.
        coop_p2 = c.p2 == 0 ? 0 : c.p2 == 1 ? p1 : p2;
        coop_depth = c.depth;
        FakeFn update(kUpdate, 0);
        update.args(1);
        LogLines log;
        GuestSnapshot before;
        coop_guest_step(c.p1 == 1 ? p1 : c.p1);
        EXPECT_EQ(update.calls.size(), c.runs ? 1u : 0u);
        if (!c.runs) {
            // No range is exempt here, so even a word pushed below the stack pointer would count
            // as a change.
            EXPECT_EQ(before.changes(), "");
            EXPECT_EQ(coop_depth, c.depth);
            EXPECT_EQ(log.text(), "");
        } else {
            // Holds for the 0xFE case too: entering and leaving a context does not bring the other
            // bits back.
            EXPECT_EQ(coop_depth, 0u);
        }
    }
}

TEST_F(CoopGuestStep, TheOldArgumentIsTheWordOnTopOfTheStack) {
    set_switch("MK_COOP_OLDSTEPARG", "1");
    // Makes room first, so the word already on top of the stack is not overwritten.
    g_esp -= 4;
    wr32(g_esp, vavodo_bits(0.375f));  // the overridden call's own argument
    FakeFn update(kUpdate, 0);
    update.args(1);
    coop_guest_step(p1);
    ASSERT_EQ(update.calls.size(), 1u);
    EXPECT_EQ(update.calls[0].arg(0), vavodo_bits(0.375f));
}

// Four steps in slot 0 write three lines and one step in slot 1 writes its first, 4 in all, while
// all five updates run. The limit holds back the line and not the step.
TEST_F(CoopGuestStep, ThreeStepLinesPerSlot) {
    // Two known words on the stack, because the line prints both [esp] and [esp+4].
    g_esp -= 8;
    wr32(g_esp, 0x11223344);
    wr32(g_esp + 4, 0x55667788);
    FakeFn update(kUpdate, 0);
    update.args(1);
    LogLines log;
    for (int i = 0; i < 4; i++) coop_guest_step(p1);
    // Slot 1's player has his own count.
    const uint32_t p3 = plant_character(40.0f, 20.0f, 1);
    take_by_hand(1, p3);
    // The step works for the live slot, so slot 1 is chosen around this call and slot 0 is put
    // back after it.
    coop_slot_set(1);
    coop_guest_step(p1);
    coop_slot_set(0);
    EXPECT_EQ(update.calls.size(), 5u);
    EXPECT_EQ(count_of(log.text(), "[COOPSTEP] "), 4u);
    // 3D800000 is the bit pattern of 0.0625, the same value printed in both forms.
    EXPECT_TRUE(log.has("[COOPSTEP] player 2's step: [esp] 11223344 [esp+4] 55667788, player 1's frame time 3D800000 "
                        "(0.0625)\n"));
}

// --- turn speed ------------------------------------------------------------------

class CoopTurnSpeed : public CoopGuestStep {
protected:
    // Adds a turn controller to each character. Player 1's values (2.0, 45) and his (0.5, 20)
    // differ from each other and from what the rule writes.
    void SetUp() override {
        CoopGuestStep::SetUp();
        coop_p2 = p2;
        c1 = controller(p1, 2.0f, 45.0f);
        c2 = controller(p2, 0.5f, 20.0f);
    }
    // Links both ways: the controller names its owner at 0x8 and the owner points to it at 0x164.
    // The rule checks the two against each other, so a controller with one link missing would be
    // left alone.
    uint32_t controller(uint32_t owner, float acc, float most) {
        const uint32_t c = guest_ram(0x40);
        wr32(c + 0x8, owner);
        wrf(c + 0x34, acc);
        wrf(c + 0x38, most);
        wr32(owner + 0x164, c);
        return c;
    }
    uint32_t c1 = 0, c2 = 0;
};

// Without switches the factor is 1.3 and the most is 1000. The most is a fixed value and is not
// derived from player 1's 45.
TEST_F(CoopTurnSpeed, HisAccelerationIsPlayerOnesTimesTheFactorAndHisMostIsHeld) {
    const struct {
        const char* factor;
        const char* most;
        float acc_after, most_after;
    } cases[] = {
        {nullptr, nullptr, 2.6f, 1000.0f},  // 2.0 x 1.3 in single precision
        {"1", nullptr, 2.0f, 1000.0f},
        {"0.75", "250.5", 1.5f, 250.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor ? c.factor : "default");
        // A null value unsets the switch, so a round does not inherit the setting of the one
        // before.
        set_switch("MK_COOP_P2TURNACC", c.factor);
        set_switch("MK_COOP_P2TURNMAX", c.most);
        // Back to the start value, so the result of the round before cannot pass for a write of
        // this one.
        wrf(c2 + 0x34, 0.5f);
        coop_turn_speed();
        EXPECT_EQ(rdf(c2 + 0x34), c.acc_after);
        EXPECT_EQ(rdf(c2 + 0x38), c.most_after);
        EXPECT_EQ(rdf(c1 + 0x34), 2.0f) << "player 1's own stays";
        EXPECT_EQ(rdf(c1 + 0x38), 45.0f);
    }
}

TEST_F(CoopTurnSpeed, TheFactorIsRoundedToSinglePrecisionBeforeTheProduct) {
    // 3.0 times 1.3 rounded to single precision (1.29999995) is exact in
    // single precision, 3.89999986; the product with the double 1.3 rounds
    // to 3.90000010.
    wrf(c1 + 0x34, 3.0f);
    coop_turn_speed();
    // Compared by bits, because the double product would land on the very next float, 0x4079999A.
    EXPECT_EQ(vavodo_bits(rdf(c2 + 0x34)), 0x40799999u);
}

// The six frames hold five changes: the first moves both values off the start, the second repeats
// 2.0, and the last four each bring a new product. The writes go on after the log has stopped.
TEST_F(CoopTurnSpeed, FourChangesAreLoggedAndUnchangedValuesAreNotWritten) {
    LogLines log;
    const float accs[] = {2.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    for (float a : accs) {
        wrf(c1 + 0x34, a);
        coop_turn_speed();
        EXPECT_EQ(rdf(c2 + 0x34), a * 1.3f);
    }
    EXPECT_EQ(count_of(log.text(), "[COOPTURN] "), 4u) << "the second frame changes nothing, the fifth change is unlogged";
    EXPECT_TRUE(log.has("[COOPTURN] player 2's turn 0.500 20.000 -> 2.600 1000.000 (player 1's 2.000 45.000)\n"));
}

// A NaN is unequal to everything, but a test for a difference by less-than or greater-than would
// find none and leave it in place. Each half puts the NaN in one field while the other already
// holds its final value, so the NaN alone must cause the write.
TEST_F(CoopTurnSpeed, ANanCountsAsDifferent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    wrf(c2 + 0x34, 2.6f);
    wrf(c2 + 0x38, nan);
    coop_turn_speed();
    EXPECT_EQ(rdf(c2 + 0x38), 1000.0f);
    wrf(c2 + 0x34, nan);
    coop_turn_speed();
    EXPECT_EQ(rdf(c2 + 0x34), 2.6f);
}

// The rule writes when both controllers are guest pointers, are two different objects and each
// names its own player as owner. Each refused case breaks one of these.
TEST_F(CoopTurnSpeed, ControllersMissingSharedOrOwnedByAnotherAreLeftAlone) {
    const uint32_t other = plant_character(0.0f, 0.0f, 3);
    const struct {
        const char* what;
        uint32_t p1_controller, p2_controller, p1_owner, p2_owner;
        bool writes;
    } cases[] = {
        {"both his own", 1, 2, 1, 2, true},
        {"his at the lowest guest pointer", 1, 0x00010000, 1, 2, true},
        {"his below a guest pointer", 1, 0x0000FFFF, 1, 2, false},
        {"player 1's below a guest pointer", 0x0000FFFF, 2, 1, 2, false},
        {"shared", 1, 1, 1, 1, false},
        {"his owned by another", 1, 2, 1, 3, false},
        {"player 1's owned by another", 1, 2, 3, 2, false},
    };
    // 1 and 2 stand for the fixture's controllers; any other number is used as the address itself.
    auto pick = [&](uint32_t which) { return which == 1 ? c1 : which == 2 ? c2 : which; };
    auto owner = [&](uint32_t which) { return which == 1 ? p1 : which == 2 ? p2 : other; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t k1 = pick(c.p1_controller), k2 = pick(c.p2_controller);
        wr32(p1 + 0x164, k1);
        wr32(p2 + 0x164, k2);
        // Addresses below 0x10000 are no guest pointers, so nothing may be planted there.
        if (k1 >= 0x10000) wr32(k1 + 0x8, owner(c.p1_owner));
        if (k2 >= 0x10000) {
            wr32(k2 + 0x8, owner(c.p2_owner));
            wrf(k2 + 0x34, 0.5f);
            wrf(k2 + 0x38, 20.0f);
        }
        // Has to follow the writes through k2: in the shared case k2 is c1, and its acceleration
        // was just set to 0.5.
        wrf(c1 + 0x34, 2.0f);
        GuestSnapshot before;
        coop_turn_speed();
        if (c.writes)
            EXPECT_EQ(rdf(k2 + 0x34), 2.6f);
        else
            EXPECT_EQ(before.changes(), "");
    }
}

// The controllers stay valid throughout, so the named condition alone stops the rule.
TEST_F(CoopTurnSpeed, NothingWithoutHisCharacterForPlayerOnesOwnOrWithTheSwitch) {
    const struct {
        const char* what;
        uint32_t p2;  // 1 player 1's character, 2 his
        bool no_switch;
    } cases[] = {{"no character", 0, false}, {"player 1's own", 1, false}, {"the switch", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        coop_p2 = c.p2 == 1 ? p1 : c.p2 == 2 ? p2 : 0;
        set_switch("MK_COOP_NOTURNSPEED", c.no_switch ? "1" : nullptr);
        GuestSnapshot before;
        coop_turn_speed();
        EXPECT_EQ(before.changes(), "");
    }
}

// The depth is set by hand without a swap, so the guest player pointer still names player 1. The
// live context stops the step, whereas the turn rule does not look at it: 2.0 x 1.3 is written.
TEST_F(CoopTurnSpeed, InsideAContextNoUpdateRunsButTheTurnRuleDoes) {
    coop_depth = 1;
    FakeFn update(kUpdate, 0);
    update.args(1);
    coop_guest_step(p1);
    coop_turn_speed();
    EXPECT_EQ(update.calls.size(), 0u);
    EXPECT_EQ(rdf(c2 + 0x34), 2.6f);
}

TEST_F(CoopTurnSpeed, AfterHisUpdateTheRuleReadsPlayerOnesControllerAgain) {
    // Inside his update the guest player pointer is his; the rule after it
    // reads player 1's again, put back by the leave.
    FakeFn update(kUpdate, 0);
    // Leaves 9.0 in his controller. If the player pointer were still his after the step, the rule
    // would do nothing and the 9.0 would remain.
    update.args(1).body([this](const FakeCall&) { wrf(c2 + 0x34, 9.0f); });
    coop_guest_step(p1);
    coop_turn_speed();
    EXPECT_EQ(update.calls.size(), 1u);
    EXPECT_EQ(rdf(c2 + 0x34), 2.6f);
}

}  // namespace
