// Player 2's own animation machines from his hero's companion or file, and
// his drawn weapons.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/own_machines.h"
#include "mods/heroes/level_packs.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "coop_combat_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Byte offsets into guest objects: the machine word sits at +0x3F8 of a character and the flag
// word at +0x110 of a weapon, where kDrawn is one bit among others. Tests therefore mask with it
// instead of comparing the whole word.
constexpr uint32_t kMachine = 0x3F8, kFlags = 0x110, kDrawn = 0x20000;
// Distinct values, so reading the twin's machine word back tells whose machine he ended up with.
constexpr uint32_t kP1Machine = 0x00C0FFEE, kTwinMachine = 0x00BEEF00, kHisMachine = 0x00ABC000;
// The level has no Borrik variant: each time his script is asked for, this.
constexpr const char* kScriptAsked =
    "[HEROES] co-op: no \\Device\\CdRom0\\worlds\\04HOLLI1.bfg to read player 2's machine from\n";

// Sets up a co-op level in which both players' characters hold a known machine. Tests append
// records with note(), call coop_own_machines_x() as a frame would, then read the twin's word at
// +0x3F8.
class OwnMachinesTest : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        set_coop_mode(3);
        p1_ = plant_character(0, 0, 1);
        twin_ = plant_character(1, 0, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        take_by_hand(0, twin_);
        wr32(p1_ + kMachine, kP1Machine);
        wr32(twin_ + kMachine, kTwinMachine);
        mk_coop_p2_char_now = "borrik";
        // The records count as current while coop_mev_lv equals coop_level_n, so the two are set
        // together here and a test ages the records by changing one of them.
        coop_level_n = 5;
        coop_mev_lv = 5;
        // The level path ends in .bfi, while the request expected in kScriptAsked names the .bfg
        // beside it.
        std::snprintf(s_level_xp, sizeof s_level_xp, "%s", "\\Device\\CdRom0\\worlds\\04HOLLI1.bfi");
    }
    void TearDown() override {
        // This pointer is global and would otherwise carry the hero's name into the next test.
        mk_coop_p2_char_now = nullptr;
        CoopCombatTest::TearDown();
    }
    // A character who received machine `machine` (list 0 animation, 1 brain).
    void note(int list, uint32_t character, uint32_t machine, uint32_t parameter = 0) {
        // Appends at the list's count without a bounds check. The count is also what a test resets
        // to 0 to drop earlier records.
        coop_mev[list][coop_mevn[list]++] = {character, machine, parameter};
    }
    // The word at +0x2F0 is the hero type that is matched against player 2's hero. Role 2 makes
    // the character count as a companion; the first test passes role 3 to get one that is passed
    // over.
    uint32_t companion(uint32_t type, uint32_t role = 2) {
        const uint32_t c = plant_character(5, 5, role);
        wr32(c + 0x2F0, type);
        return c;
    }
    uint32_t p1_ = 0, twin_ = 0;
};

// Three records that must be passed over come before the right one: player 1 himself, a companion
// of type 0, and a type 8 character with role 3. Taking the first record, or matching on type
// alone, would give 0x1111 or 0x3333.
TEST_F(OwnMachinesTest, TheCompanionsMachineOnTheFirstFrameTheRecordsAreCurrent) {
    note(0, p1_, 0x1111);
    note(0, companion(0), 0x2222);     // another hero's type
    note(0, companion(8, 3), 0x3333);  // not a companion
    const uint32_t c = companion(8);
    note(0, c, kHisMachine);
    // Records of level 4 in level 5 must be ignored without using up the level's one assignment,
    // since the next call, with the levels equal again, still has to succeed.
    coop_mev_lv = 4;
    coop_own_machines_x();
    EXPECT_EQ(rd32(twin_ + kMachine), kTwinMachine) << "records of another level";
    coop_mev_lv = 5;
    LogLines log;
    coop_own_machines_x();
    EXPECT_EQ(rd32(twin_ + kMachine), kHisMachine);
    EXPECT_TRUE(log.has("[COOP2] player 2 (borrik) gets the animation machine 00ABC000 of ? (type 8; player 1's "
                        "00C0FFEE)\n"))
        << log.text();
    // Putting the old value back makes a second assignment visible; without this the word would
    // already hold his machine and the check would prove nothing.
    wr32(twin_ + kMachine, kTwinMachine);
    coop_own_machines_x();
    EXPECT_EQ(rd32(twin_ + kMachine), kTwinMachine) << "settled for the level";
    // Both numbers move to 6, so the same records are current again and the settled state of level
    // 5 no longer holds.
    coop_level_n = 6;
    coop_mev_lv = 6;
    coop_own_machines_x();
    EXPECT_EQ(rd32(twin_ + kMachine), kHisMachine) << "a new level";
}

TEST_F(OwnMachinesTest, TheHeroTypeByNameWithoutRegardToCase) {
    struct Case {
        const char* name;
        uint32_t type;
    } cases[] = {{"Caldrin", 0}, {"ITHVANE", 7}, {"borrik", 8}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Clears the settled state left by the previous name, after which the twin has to be taken
        // again. Resetting the count below leaves this case's companion as the sole record.
        coop_slot_fresh(0);
        take_by_hand(0, twin_);
        coop_mevn[0] = 0;
        wr32(twin_ + kMachine, kTwinMachine);
        mk_coop_p2_char_now = k.name;
        note(0, companion(k.type), kHisMachine);
        coop_own_machines_x();
        EXPECT_EQ(rd32(twin_ + kMachine), kHisMachine);
    }
}

TEST_F(OwnMachinesTest, PostedWithTheSwitchAndTheBrainOnRequest) {
    // The same two records serve both halves of the test: first the machines are written straight
    // into the character, then they are handed over through guest calls.
    const uint32_t c = companion(8);
    note(0, c, kHisMachine, 0x77);
    note(1, c, 0x00B0B000, 0x88);
    set_switch("MK_COOP_P2OWNBRAIN", "1");
    coop_own_machines_x();
    // The brain is not a field of the character itself: the word at +0x494 points to another
    // object, which holds it at +0x50.
    EXPECT_EQ(rd32(rd32(twin_ + 0x494) + 0x50), 0x00B0B000u);

    coop_slot_fresh(0);
    take_by_hand(0, twin_);
    mk_coop_p2_char_now = "borrik";
    set_switch("MK_COOP_MACHEVENT", "1");
    // The second number is the size of the arguments in bytes: 12 is three 32-bit words, here
    // machine, character and the record's parameter.
    FakeFn anim(0x000C71F0, 12), brain(0x000C7220, 12);
    wr32(twin_ + kMachine, kTwinMachine);
    coop_own_machines_x();
    // The posted way leaves the word alone and relies on the guest function, which is a fake here,
    // so the twin keeps his old machine.
    EXPECT_EQ(rd32(twin_ + kMachine), kTwinMachine);
    // ASSERT stops the test here if a call is missing, before calls[0] would be read from an empty
    // list.
    ASSERT_EQ(anim.count(), 1u);
    ASSERT_EQ(brain.count(), 1u);
    EXPECT_EQ(anim.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(anim.calls[0].ra, 0x000D19A2u);
    EXPECT_EQ(anim.calls[0].args, (std::vector<uint32_t>{kHisMachine, twin_, 0x77}));
    EXPECT_EQ(brain.calls[0].args, (std::vector<uint32_t>{0x00B0B000u, twin_, 0x88}));
}

// The file machine is asked for the hero's script once player 1 has a
// machine; none is given here, so the failure line follows.
TEST_F(OwnMachinesTest, NoCompanionTheFileMachineAfterItsWait) {
    wr32(p1_ + kMachine, guest_ram(0x200));
    advance_ms(1);  // an odd clock: the wait's start is the clock itself
    note(0, p1_, 0x1111);
    note(0, companion(7), 0x2222);
    set_switch("MK_COOP_MACHLOG", "1");
    LogLines waiting;
    coop_own_machines_x();  // the first try: the wait starts
    // Pins the edge of the default wait: at exactly 3000 ms after the first try nothing is asked
    // for, and one millisecond later, at 3001, the script is.
    advance_ms(3000);
    coop_own_machines_x();
    EXPECT_EQ(count_of(waiting.text(), kScriptAsked), 0u);
    LogLines log;
    advance_ms(1);
    coop_own_machines_x();
    EXPECT_EQ(count_of(log.text(), kScriptAsked), 1u);
    // The count of 2 is the two records noted above, player 1's own and the type 7 companion's;
    // neither fits type 8.
    EXPECT_TRUE(log.has("[COOP2] player 2 (borrik): no companion of his hero (type 8) among 2 machine users: player "
                        "1's machines kept\n"))
        << log.text();
    EXPECT_TRUE(log.has("[MACH]   ? type 7\n"));
    LogLines settled;
    // Well past another full wait, so a retry would show up as a second request.
    advance_ms(5000);
    coop_own_machines_x();
    EXPECT_EQ(count_of(settled.text(), kScriptAsked), 0u) << "settled";
}

// The same edge with the wait set to 500 ms: silent at 500, asked for at 501. No records are
// noted, so an empty list also leads to the file.
TEST_F(OwnMachinesTest, TheWaitBySwitch) {
    wr32(p1_ + kMachine, guest_ram(0x200));
    advance_ms(1);
    set_switch("MK_COOP_FMDELAY", "500");
    LogLines waiting;
    coop_own_machines_x();
    advance_ms(500);
    coop_own_machines_x();
    EXPECT_EQ(count_of(waiting.text(), kScriptAsked), 0u);
    LogLines log;
    advance_ms(1);
    coop_own_machines_x();
    EXPECT_EQ(count_of(log.text(), kScriptAsked), 1u);
}

// Every case has a matching type 8 companion and a machine for player 1, so both sources would be
// open to borrik and the one changed condition must be what stops them.
TEST_F(OwnMachinesTest, WhenNothingIsGiven) {
    struct Case {
        const char* what;
        const char* name;
        bool versus, ally, no_twin;
        const char* off;
    } cases[] = {
        {"halvard has no type", "halvard", false, false, false, nullptr},
        {"no hero name", nullptr, false, false, false, nullptr},
        {"versus", "borrik", true, false, false, nullptr},
        {"ally mode", "borrik", false, true, false, nullptr},
        {"no twin", "borrik", false, false, true, nullptr},
        {"MK_COOP_P1MACHINE", "borrik", false, false, false, "MK_COOP_P1MACHINE"},
    };
    wr32(p1_ + kMachine, guest_ram(0x200));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_slot_fresh(0);
        take_by_hand(0, twin_);
        // Has to follow take_by_hand, which puts the twin in place for the case.
        if (k.no_twin) coop_twin = 0xFFFFFFF0u;
        coop_mevn[0] = 0;
        note(0, companion(8), kHisMachine);
        mk_coop_p2_char_now = k.name;
        set_versus_on(k.versus);
        set_coop_mode(k.ally ? 2 : 3);
        if (k.off) set_switch(k.off, "1");
        LogLines log;
        // Calls at 0, 4000 and 8000 ms reach past the 3000 ms wait, so the route through the file
        // gets its chance as well as the companion's.
        for (int i = 0; i < 3; i++) {
            coop_own_machines_x();
            advance_ms(4000);
        }
        EXPECT_EQ(rd32(twin_ + kMachine), kTwinMachine);
        EXPECT_EQ(count_of(log.text(), "[HEROES] co-op:"), 0u);
        EXPECT_EQ(log.text().find("[COOP2] player 2"), std::string::npos);
        if (k.off) set_switch(k.off, nullptr);
    }
    set_versus_on(0);
}

// --- his drawn weapons ---------------------------------------------------------------

class DrawnWeaponsTest : public OwnMachinesTest {
protected:
    // One of his weapons: a weapon object of model `model` built for `slot`.
    uint32_t his(uint32_t model, int32_t slot, uint32_t flags = 0x1000) {
        // The name pointer at +0x18 points 8 bytes into the record and the model is at record +
        // 0x40, so the model lies 0x38 past the name pointer.
        const uint32_t w = guest_ram(0x500), record = guest_ram(0x100);
        wr32(w, kWeaponClass);
        wr32(w + 0x18, record + 8);
        wr32(record + 0x40, model);
        wr32(w + kFlags, flags);
        // coop_p2w and coop_p2w_slot are parallel arrays; the count goes up only after both
        // entries are written, so they stay in step.
        coop_p2w[coop_np2w] = w;
        coop_p2w_slot[coop_np2w++] = slot;
        return w;
    }
    bool drawn(uint32_t w) const { return (rd32(w + kFlags) & kDrawn) != 0; }
};

// The first model is drawn in slots 0 and 1 and in none of the higher slots tried. The others show
// models that stay undrawn even in those two slots, among them 0x11112222, which is refused
// because it equals coop_p2_rng_pm.
TEST_F(DrawnWeaponsTest, HisMeleeWeaponsInHandsZeroAndOneOnly) {
    coop_p2_rng_pm = 0x11112222;
    struct Case {
        uint32_t model;
        int32_t slot;
        bool drawn;
    } cases[] = {
        {0x4586A62C, 0, true}, {0x4586A62C, 1, true},  {0x4586A62C, 2, false}, {0x4586A62C, 3, false},
        {0x4586A62C, 7, false}, {0x4586A62C, 10, false}, {0x36AC3F58, 0, false}, {0x0834F2D4, 1, false},
        {0xE7EEC090, 0, false}, {0x11112222, 0, false}, {0x69DAC4B8, 0, true},
    };
    std::vector<uint32_t> objects;
    for (const Case& k : cases) objects.push_back(his(k.model, k.slot));
    const uint32_t prop = his(0x4586A62C, 0);
    // Model and slot match the first case, which is drawn, so the changed class word alone must
    // keep this object out.
    wr32(prop, kHeroClass);
    LogLines log;
    coop_p2_show_hands(0);
    for (size_t i = 0; i < objects.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn(objects[i]), cases[i].drawn);
        // Setting the drawn bit must leave the rest of the flag word as it was.
        EXPECT_EQ(rd32(objects[i] + kFlags) & ~kDrawn, 0x1000u);
    }
    EXPECT_FALSE(drawn(prop)) << "not a weapon object";
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's " + hex_word(objects[1]) + " (slot 1) drawn\n")) << log.text();
}

TEST_F(DrawnWeaponsTest, OneWeaponAloneAndTheSwitch) {
    const uint32_t a = his(0x4586A62C, 0), b = his(0x4586A62C, 1);
    // A nonzero argument limits the call to that weapon, so a stays undrawn although its slot
    // would qualify; 0 means the whole list.
    coop_p2_show_hands(b);
    EXPECT_FALSE(drawn(a));
    EXPECT_TRUE(drawn(b));
    set_switch("MK_COOP_NOP2SHOW", "1");
    coop_p2_show_hands(0);
    EXPECT_FALSE(drawn(a));
}

// Weapons start with the drawn bit set, so hiding means clearing it. That takes the exact
// lower-case name, this model, slot 2 and a call for the whole list: changing any one leaves the
// weapon drawn. The hero type lookup, by contrast, ignores case.
TEST_F(DrawnWeaponsTest, IthvanesSlotTwoWeaponIsHidden) {
    struct Case {
        const char* name;
        uint32_t model;
        int32_t slot;
        uint32_t weapon;  // 0 all, 1 this one
        bool drawn;
    } cases[] = {
        {"ithvane", 0x69DAC4B8, 2, 0, false}, {"Ithvane", 0x69DAC4B8, 2, 0, true},
        {"ithvane", 0x69DAC4B8, 3, 0, true},  {"ithvane", 0x69DAC4B9, 2, 0, true},
        {"ithvane", 0x69DAC4B8, 2, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        coop_np2w = 0;
        mk_coop_p2_char_now = k.name;
        const uint32_t w = his(k.model, k.slot, 0x1000 | kDrawn);
        coop_p2_show_hands(k.weapon ? w : 0);
        EXPECT_EQ(drawn(w), k.drawn);
    }
}

TEST_F(DrawnWeaponsTest, TheDrawnLineHasABudget) {
    // i & 1 alternates between slots 0 and 1, so ten weapons qualify and the log stops at eight
    // lines.
    for (int i = 0; i < 10; i++) his(0x4586A62C, i & 1);
    LogLines log;
    coop_p2_show_hands(0);
    size_t lines = 0;
    for (size_t at = log.text().find("drawn\n"); at != std::string::npos; at = log.text().find("drawn\n", at + 1)) lines++;
    EXPECT_EQ(lines, 8u);
}

// Level data: a name pointer at the end of guest memory has no record, and
// a body member outside it no attachment list.
TEST_F(DrawnWeaponsTest, WordsOutsideGuestMemory) {
    const uint32_t w = his(0x36AC3F58, 0);
    // The model would be read at 0x87FFFFF8 + 0x38 = 0x88000030, past the end. The model planted
    // by his() is one that stays undrawn in slot 0, so a drawn weapon proves it was not read.
    wr32(w + 0x18, 0x87FFFFF8);
    coop_p2_show_hands(0);
    EXPECT_TRUE(drawn(w)) << "no record: not a ranged model";
    wr32(p1_ + 0x3D0, 0xFFFFFFF0);
    // This body pointer itself is still inside guest memory, but its attachment list at +0x74
    // would start at 0x88000064, so checking the pointer alone is not enough.
    wr32(twin_ + 0x3D0, 0x87FFFFF0);
    set_switch("MK_COOP_BOWLOG", "1");
    // The same switch and wait as in the next test, where the log does appear, so the silence here
    // comes from the pointers.
    advance_ms(5000);
    LogLines log;
    coop_own_machines_x();
    EXPECT_EQ(log.text().find("[BOWLOG]"), std::string::npos);
}

TEST_F(DrawnWeaponsTest, TheBowLogListsTheAttachments) {
    const uint32_t bow = his(0x0834F2D4, 7), body = guest_ram(0x200);
    wr32(p1_ + 0x3D0, body);
    // The attachment list starts at +0x74 of the body with 8 bytes an entry, object then bone
    // word, and its count is at +0x174.
    wr32(body + 0x174, 1);
    wr32(body + 0x74, bow);
    // The bone is the low half alone: 0x0016 is 22, printed as bow@22, and the 0xFFFF above it
    // must not show.
    wr32(body + 0x78, 0xFFFF0016);
    // 0x3F800000 is the float 1.0, the first matrix element, which the log prints as 1.000.
    wr32(bow + 0x20, 0x3F800000);
    wr32(rd32(bow + 0x18), 0x00776F62);  // "bow"
    set_switch("MK_COOP_BOWLOG", "1");
    advance_ms(5000);
    LogLines log;
    coop_own_machines_x();
    EXPECT_TRUE(log.has("[BOWLOG] P1 yaw? +F0 0.00 0.00 0.00, 1 attached: bow@22\n")) << log.text();
    EXPECT_TRUE(log.has("[BOWLOG]   bow (model 0834F2D4) on bone 22: 1.000 0.000"));
    EXPECT_TRUE(log.has(" | +90 0.00 0.00 0.00 +110 00001000 +124 00000000\n"));
}

}  // namespace VAVODO_TEST_FILE

// --- the axe in hand -------------------------------------------------------------------

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPortWord = 0x006B28D8;
constexpr uint32_t kActive = 0x1000;

// Gives the twin a body with two attachments and registers the second as his axe for the current
// level. Tests set the aim word, call coop_p2_axe_hand() as a frame would, then read the axe's
// bone, flags and matrix.
class AxeHandTest : public OwnMachinesTest {
protected:
    void SetUp() override {
        OwnMachinesTest::SetUp();
        axe_ = guest_ram(0x500);
        wr32(axe_, kWeaponClass);
        // The word at +0x11C names the weapon's owner; pointing it at player 1 makes the axe not
        // his.
        wr32(axe_ + 0x11C, twin_);
        wr32(axe_ + kFlags, kActive);
        // A filler that is not 1.0, so a written identity matrix can be told from an untouched
        // one.
        wr32(axe_ + 0x20, 0x12345678);
        other_ = guest_ram(0x500);
        body_ = guest_ram(0x200);
        wr32(twin_ + 0x3D0, body_);
        // The axe is second, so it has to be found by its object and not by its place in the list.
        attach({{other_, 5}, {axe_, 9}});
        coop_p2_bow_lv = static_cast<int32_t>(coop_level_n);
        coop_p2_bow_att = axe_;
    }
    struct entry {
        uint32_t object;
        uint16_t bone;
    };
    // Rewrites the list from the start and sets its count. Entries beyond a shorter list stay in
    // memory, so after a throw the axe's old entry is still there but no longer counted.
    void attach(std::initializer_list<entry> entries) {
        uint32_t i = 0;
        for (const entry& e : entries) {
            wr32(body_ + 0x74 + 8 * i, e.object);
            wr32(body_ + 0x78 + 8 * i, 0xABCD0000u | e.bone);
            i++;
        }
        wr32(body_ + 0x174, i);
    }
    uint32_t bone(uint32_t i) const { return rd16(body_ + 0x78 + 8 * i); }
    static void aim(bool held) { wr32(kPortWord, held ? 0x8000C001u : 0x8000B001u); }
    bool drawn() const { return (rd32(axe_ + kFlags) & kDrawn) != 0; }
    uint32_t axe_ = 0, other_ = 0, body_ = 0;
};

TEST_F(AxeHandTest, InHisLeftHandWhileAimingAndBackWithItsDrawnBit) {
    // Run once with the axe hidden and once with it drawn, because aiming sets the bit either way
    // and putting the axe away must restore what was there before.
    for (uint32_t before : {0u, kDrawn}) {
        SCOPED_TRACE(before);
        wr32(axe_ + kFlags, kActive | before);
        LogLines log;
        aim(true);
        coop_p2_axe_hand();
        EXPECT_EQ(bone(0), 5u);
        EXPECT_EQ(bone(1), 22u);
        EXPECT_EQ(rd32(body_ + 0x78 + 8) >> 16, 0xABCDu) << "only the bone's half";
        EXPECT_TRUE(drawn());
        EXPECT_EQ(rd32(axe_ + 0x20), 0x3F800000u) << "the identity matrix";
        // A second frame of aiming must not save bone 22 as the place to go back to; if it did,
        // the release below would leave the axe on 22 instead of 9.
        coop_p2_axe_hand();
        EXPECT_EQ(bone(1), 22u);
        aim(false);
        coop_p2_axe_hand();
        EXPECT_EQ(bone(1), 9u);
        EXPECT_EQ(rd32(axe_ + kFlags), kActive | before);
        EXPECT_TRUE(log.has("[COOPWEAPON] player 2's axe " + hex_word(axe_) + ": in his left hand, +110 ")) << log.text();
        EXPECT_TRUE(log.has("[COOPWEAPON] player 2's axe " + hex_word(axe_) + ": put away, +110 " +
                            hex_word(kActive | before)));
    }
}

TEST_F(AxeHandTest, AThrownAxeComesBackToHisHand400MillisecondsLater) {
    FakeFn activate(0x0008C550, 4), to_hand(0x00085FB0, 8);
    uint8_t nested_seen = 0;
    // The flag is raised just for the length of this call, so it has to be sampled inside the
    // fake; by the time the test can look, it is 0 again.
    to_hand.body([&](const FakeCall&) { nested_seen = coop_take_nested; });
    aim(true);
    coop_p2_axe_hand();
    // The throw: off his body and inactive.
    attach({{other_, 5}});
    wr32(axe_ + kFlags, 0);
    wr32(axe_ + 0x20, 0x12345678);
    advance_ms(1);  // an odd clock: the wait starts at the clock itself
    coop_p2_axe_hand();
    // The axe returns at exactly 400 ms: 399 does nothing and one more millisecond is enough,
    // unlike the file machine's wait, which must be exceeded.
    advance_ms(399);
    coop_p2_axe_hand();
    EXPECT_EQ(activate.count(), 0u);
    LogLines log;
    advance_ms(1);
    coop_p2_axe_hand();
    ASSERT_EQ(activate.count(), 1u);
    EXPECT_EQ(activate.calls[0].ecx, axe_);
    EXPECT_EQ(activate.calls[0].arg(0), 1u);
    ASSERT_EQ(to_hand.count(), 1u);
    EXPECT_EQ(to_hand.calls[0].ecx, twin_);
    EXPECT_EQ(to_hand.calls[0].args, (std::vector<uint32_t>{axe_, 1}));
    EXPECT_EQ(to_hand.calls[0].ra, 0x000D19A2u);
    EXPECT_EQ(nested_seen, 1);
    EXPECT_EQ(coop_take_nested, 0);
    EXPECT_EQ(rd32(axe_ + 0x20), 0x3F800000u);
    EXPECT_TRUE(drawn());
    // The fakes change nothing, which explains the numbers: the list still has its one entry on
    // bone 5, and the flags, 0 since the throw, gain the drawn bit 0x20000 but not the active bit
    // 0x1000.
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's axe back in his hand after a throw, was on the list 0, now 1 "
                        "attached, last bone 5, +110 00020000\n"))
        << log.text();
}

TEST_F(AxeHandTest, OnlyBorriksAxeWhileHeCanAim) {
    struct Case {
        const char* what;
        const char* name;
        bool versus, ally, scene, down, not_his;
        const char* off;
    } cases[] = {
        {"Borrik in another case", "Borrik", false, false, false, false, false, nullptr},
        {"another hero", "caldrin", false, false, false, false, false, nullptr},
        {"versus", "borrik", true, false, false, false, false, nullptr},
        {"ally mode", "borrik", false, true, false, false, false, nullptr},
        {"a cutscene", "borrik", false, false, true, false, false, nullptr},
        {"down", "borrik", false, false, false, true, false, nullptr},
        {"not his axe", "borrik", false, false, false, false, true, nullptr},
        {"MK_COOP_NOP2AXEHAND", "borrik", false, false, false, false, false, "MK_COOP_NOP2AXEHAND"},
    };
    // Aiming is held for the whole table, so an axe left on bone 9 and undrawn is due to the
    // case's own condition.
    aim(true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_slot_fresh(0);
        take_by_hand(0, twin_);
        // The axe is registered again after the slot is reset, so a case cannot pass merely
        // because no axe is known.
        coop_p2_bow_lv = static_cast<int32_t>(coop_level_n);
        coop_p2_bow_att = axe_;
        mk_coop_p2_char_now = k.name;
        set_versus_on(k.versus);
        set_coop_mode(k.ally ? 2 : 3);
        set_in_scene(k.scene);
        coop_down[1] = k.down;
        // Owner, scene and down state are written in every case, which keeps one case's setting
        // from deciding the next.
        wr32(axe_ + 0x11C, k.not_his ? p1_ : twin_);
        if (k.off) set_switch(k.off, "1");
        coop_p2_axe_hand();
        EXPECT_EQ(bone(1), 9u);
        EXPECT_FALSE(drawn());
        if (k.off) set_switch(k.off, nullptr);
    }
    set_versus_on(0);
    set_in_scene(false);
}

}  // namespace VAVODO_TEST_FILE
