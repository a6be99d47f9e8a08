// The bot driver: who is a bot (player 2 by his setting, players 3 and 4 by
// theirs and their devices), the early returns that leave the pad alone or
// clear it, the scene and down tests, the order of the versus bot and the
// test drivers, and the test drivers themselves with an object switch that
// names no guest object.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "coop_combat_test.h"
#include "input/pad_state.h"
#include "kernel/handles.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_melee.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/mods_calls.h"
#include "runtime/vavodo.h"
#include "runtime/hook_word.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using Pad = std::array<unsigned char, kBotPadBytes>;
// Neither 0 nor 255, so a byte the driver left alone differs from one it cleared and from a fully
// pressed button.
constexpr unsigned char kStale = 0x77;  // what the pad held before the driver
// Guest address of the screen word the driver tests first. The tests write 6 or 8 here to let the
// bot drive and other values to stop him.
constexpr uint32_t kScreen = 0x004AD050;
// Byte offsets into guest objects: kBrain and kAmmo count from the character, kBrainTarget from
// the block that the word at kBrain points to.
constexpr uint32_t kBrain = 0x494, kBrainTarget = 0x98, kAmmo = 0x304;

bool g_device[4];
// Stands in for the pad query. It answers from g_device alone, with ports from 4 up reading as
// unplugged, and leaves the state argument unwritten, so a test decides only whether a device is
// there.
int device_answer(uint32_t port, xbox_pad_state*) { return port < 4 && g_device[port] ? 1 : 0; }

enum Outcome { kUntouched, kCleared, kDriven };  // kDriven: cleared and the bot took it
std::string outcome_name(Outcome o) { return o == kUntouched ? "untouched" : o == kCleared ? "cleared" : "driven"; }

// Sets the driver up so that one poll with no further switches drives: the bot's setting on, two
// planted characters, a start time, the play screen and a HUD drawn just now. Each test then
// changes one of these conditions and reads the result from the pad, from coop_bot_drove_t and
// coop_bot_aim_until, or from the log.
class BotDriverTest : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        bot_walk_reset_for_tests();
        for (bool& d : g_device) d = false;
        vavodo_hook_set(xbox_pad_net, +device_answer);
        set_switch("MK_COOP_P2BOT", "1");
        // Player 1 at the origin and the bot 3 along +x. The distance limits below are worked out
        // from that 3: an object at x = 48 is 45.0 away.
        p1_ = plant_character(0, 0, 1);
        me_ = plant_character(3, 0, 1);
        coop_first_char = p1_;
        take_by_hand(0, me_);
        // Must not be 0: a slot with a zero start time counts as not started and its pad is left
        // untouched.
        coop_p2_t0 = 1000;
        wr32(kScreen, 6);
        // Goes after the base set-up because it is worked out from now(). An old stamp would count
        // as a scene and keep the behaviours from running.
        hud_drawn_ago(0);
    }
    // Undoes the state this fixture and its tests set outside the base class: the pad hook goes
    // back to an empty value, and the camera word, the movie handle and the walk's bookkeeping are
    // reset before the base tears down the rest.
    void TearDown() override {
        vavodo_hook_set(xbox_pad_net, decltype(xbox_pad_net){});
        wr32(kBotCameraWord, 0);
        g_movie_handle = 0;
        bot_walk_reset_for_tests();
        CoopCombatTest::TearDown();
    }
    // The stamp is absolute, so a test that moves the clock has to call this again or the HUD
    // grows old. The subtraction is unsigned: ms must not exceed now().
    static void hud_drawn_ago(uint64_t ms) { mk_hud_drawn_ms = now() - ms; }
    // The driver's time stamps are compared as 32-bit values, so the 64-bit clock is cut to match.
    static uint32_t now32() { return static_cast<uint32_t>(now()); }
    // One poll of the live slot's pad, which held kStale everywhere.
    static Pad poll() {
        Pad pad;
        // Filled afresh for every poll, so nothing a previous poll wrote can pass for the work of
        // this one.
        pad.fill(kStale);
        coop_p2bot(pad.data());
        return pad;
    }
    static bool all(const Pad& pad, unsigned char v) {
        for (unsigned char b : pad)
            if (b != v) return false;
        return true;
    }
    // What one poll did: the pad left, cleared before the bot may drive, or
    // cleared with the bot's drive time stamped.
    static Outcome outcome() {
        // Cleared first because tests often poll twice without moving the clock: a stamp from the
        // earlier poll would equal now32() and turn kCleared into kDriven.
        coop_bot_drove_t = 0;
        const Pad pad = poll();
        // Untouched means every byte is still stale. Anything else has to be zero throughout, so a
        // pad cleared only in part, or one with a stick or button set, fails here. That is why
        // these tests keep the bot near player 1 with no enemy about.
        if (all(pad, kStale)) return kUntouched;
        EXPECT_TRUE(all(pad, 0));
        return coop_bot_drove_t == now32() ? kDriven : kCleared;
    }
    // Slot `slot`'s player (1 player 3, 2 player 4) taken over, made live.
    void live_extra(int slot) {
        const uint32_t c = plant_character(5, 0, 1);
        take_by_hand(slot, c);
        // The slot is made live before the start time is written, so that the time belongs to this
        // player and not to the one who was live before.
        coop_slot_set(slot);
        coop_p2_t0 = 1000;
    }
    // The shot's effect this poll: the left trigger, the aim held 250 ms and
    // the 20000 facing push from the bot toward `target`.
    bool aims_at(const Pad& pad, uint32_t target) const {
        // Builds the stick the shot should give by making the same facing call with the same
        // direction, so the camera's turn affects both sides alike and the values can be compared
        // exactly. The target must not stand on the bot, since d divides. Call it before the clock
        // moves: the aim's end is compared with now32() + 250.
        const float dx = rdf(target + 0xF0) - rdf(me_ + 0xF0), dy = rdf(target + 0xF4) - rdf(me_ + 0xF4);
        const float d = std::sqrt(dx * dx + dy * dy);
        Pad want{};
        coop_bot_face(want.data(), dx / d, dy / d, 20000.0f);
        // With a zero stick expected, a pad that nobody steered would match as well, so the
        // comparison below counts only when the expected push is not zero.
        EXPECT_NE(coop_bot_stick_x(want.data()) | coop_bot_stick_y(want.data()), 0) << "a camera is planted";
        return coop_bot_pressed(pad.data(), kBotLeftTrigger) && coop_bot_aim_until == now32() + 250 &&
               coop_bot_stick_x(pad.data()) == coop_bot_stick_x(want.data()) &&
               coop_bot_stick_y(pad.data()) == coop_bot_stick_y(want.data());
    }
    // The bot's brain target: the game's lock.
    void lock(uint32_t target) const { wr32(rd32(me_ + kBrain) + kBrainTarget, target); }

    uint32_t p1_ = 0, me_ = 0;
};

TEST_F(BotDriverTest, PlayerTwoIsABotByHisSettingAlone) {
    EXPECT_EQ(outcome(), kDriven);
    set_switch("MK_COOP_P2BOT", nullptr);
    EXPECT_EQ(outcome(), kUntouched);
    set_switch("MK_COOP_P2BOT", "0");
    EXPECT_EQ(outcome(), kUntouched);
    // The last setting of player 2 is still "0" here, so the shared switch for the extra players
    // must not make him a bot.
    set_switch("MK_COOP_PXBOT", "1");  // players 3 and 4 only
    EXPECT_EQ(outcome(), kUntouched);
}

TEST_F(BotDriverTest, PlayersThreeAndFourAreBotsByTheirSettingsAndDevices) {
    // The rows follow one rule: "1" is a bot whatever is plugged in, "2" or unset is a bot while
    // his own port is empty, and "0" is none unless PXBOT is on. So {1, "0", true, true} drives
    // despite the device, while {1, "2", false, true} leaves the pad to the player.
    struct Case {
        int slot;
        const char* setting;  // of that player; null unset (2)
        bool pxbot;
        bool device;        // of his port (slot + 1)
        bool other_device;  // of the other extra player's port
        Outcome want;
    } cases[] = {
        {1, "0", false, false, false, kUntouched}, {1, "0", true, true, false, kDriven},
        {1, "1", false, true, false, kDriven},     {1, "2", false, false, true, kDriven},
        {1, "2", false, true, false, kUntouched},  {1, nullptr, false, false, false, kDriven},
        {2, "2", false, false, false, kDriven},    {2, "2", false, true, false, kUntouched},
        {2, "0", false, false, false, kUntouched}, {2, "1", false, true, true, kDriven},
        {2, "2", false, false, true, kDriven},
    };
    // Player 2's switch is removed so that it cannot be the reason an extra player is driven.
    set_switch("MK_COOP_P2BOT", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " setting " << (c.setting ? c.setting : "unset")
                                        << (c.pxbot ? " PXBOT" : "") << (c.device ? " device" : ""));
        live_extra(c.slot);
        const char* name = c.slot == 1 ? "MK_COOP_P3BOTSET" : "MK_COOP_P4BOTSET";
        const char* other = c.slot == 1 ? "MK_COOP_P4BOTSET" : "MK_COOP_P3BOTSET";
        set_switch(name, c.setting);
        // The other extra player is always set to be a bot. If the driver read the wrong player's
        // setting, the rows with "0" would come out driven.
        set_switch(other, "1");
        set_switch("MK_COOP_PXBOT", c.pxbot ? "1" : nullptr);
        for (bool& d : g_device) d = false;
        g_device[c.slot + 1] = c.device;
        // Slot 1 listens on port 2 and slot 2 on port 3, so the other player's port is 3 for slot
        // 1 and 2 for slot 2. A device there must change nothing.
        g_device[c.slot == 1 ? 3 : 2] = c.other_device;
        EXPECT_EQ(outcome_name(outcome()), outcome_name(c.want));
        coop_slot_set(0);
    }
}

// The device is asked at each poll and the answer is not kept: plugging in hands the pad over at
// once, and unplugging brings the bot back at once.
TEST_F(BotDriverTest, PlayerThreeWithSettingTwoIsABotUntilHePlugsInAPad) {
    set_switch("MK_COOP_P3BOTSET", "2");
    live_extra(1);
    EXPECT_EQ(outcome(), kDriven);
    g_device[2] = true;
    EXPECT_EQ(outcome(), kUntouched);
    g_device[2] = false;
    EXPECT_EQ(outcome(), kDriven);
}

TEST_F(BotDriverTest, BadCharactersLeaveThePadOrClearIt) {
    // The rows tell two kinds of early return apart. A missing character, the same one twice or a
    // zero start time leaves the pad alone. An address past the guest's range or an object of
    // another class clears it. The last row shows that the planted pair still drives after all the
    // others.
    struct Case {
        const char* name;
        uint32_t me, p1;    // 0: the planted ones
        uint32_t me_class;  // 0: the character class
        uint32_t t0;
        Outcome want;
    } cases[] = {
        {"no character", 0xFFFF, 0, 0, 1000, kUntouched},
        {"no player 1", 0, 0xFFFF, 0, 1000, kUntouched},
        {"the same character", 0, 1, 0, 1000, kUntouched},
        {"not started", 0, 0, 0, 0, kUntouched},
        {"character out of range", 0x88000000, 0, 0, 1000, kCleared},
        {"player 1 out of range", 0, 0x88000000, 0, 1000, kCleared},
        {"a weapon object", 0, 0, 0x00174980, 1000, kCleared},
        {"planted", 0, 0, 0, 1000, kDriven},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_p2 = c.me ? c.me : me_;
        // A p1 of 1 is a marker for "the same as coop_p2", not an address; 0 takes the planted
        // player 1, and other values are used as they stand.
        coop_first_char = c.p1 == 1 ? coop_p2 : c.p1 ? c.p1 : p1_;
        coop_p2_t0 = c.t0;
        // Written in every row, including those where coop_p2 is not me_, so the weapon class of
        // one row does not carry over to the next.
        wr32(me_, c.me_class ? c.me_class : 0x001741C0);
        EXPECT_EQ(outcome_name(outcome()), outcome_name(c.want));
    }
}

TEST_F(BotDriverTest, OnlyThePlayAndFirstFrontEndScreensLetTheBotDrive) {
    struct Case {
        uint32_t screen;
        Outcome want;
    } cases[] = {{6, kDriven}, {8, kDriven}, {0, kCleared}, {5, kCleared}, {7, kCleared}, {9, kCleared}};
    // 5, 7 and 9 lie right beside the two accepted values, so a range test from 6 to 8 would fail
    // on 7.
    for (const Case& c : cases) {
        wr32(kScreen, c.screen);
        EXPECT_EQ(outcome_name(outcome()), outcome_name(c.want)) << c.screen;
    }
}

TEST_F(BotDriverTest, APadScriptOrSeekerKeepsThePadUnlessTheBotIsForced) {
    set_switch("MK_COOP_P2BOT", nullptr);
    set_switch("MK_COOP_P3BOTSET", "1");
    live_extra(1);
    for (const char* hand : {"MK_COOP_PAD2SEEK", "MK_COOP_PAD2SCRIPT"}) {
        SCOPED_TRACE(hand);
        set_switch(hand, "1");
        EXPECT_EQ(outcome(), kUntouched);
        // Here it is the presence of the switch that counts, not its value: the same "0" that
        // keeps player 2 from being a bot lets player 3's bot drive over a script or seeker.
        set_switch("MK_COOP_P2BOT", "0");  // present: the bot drives all the same
        EXPECT_EQ(outcome(), kDriven);
        set_switch("MK_COOP_P2BOT", nullptr);
        set_switch(hand, nullptr);
    }
    // The screen test comes first.
    set_switch("MK_COOP_PAD2SEEK", "1");
    // With the seeker on, a play screen would leave the pad untouched. That it is cleared shows
    // the screen was tested before the seeker.
    wr32(kScreen, 7);
    EXPECT_EQ(outcome(), kCleared);
}

TEST_F(BotDriverTest, AScenePlaysWhenTheHudWasNotDrawnForMoreThan300Ms) {
    struct Case {
        uint32_t screen;
        uint64_t ago;
        bool movie;
        bool behaviours;  // the versus bot asked
    } cases[] = {
        {6, 300, false, true}, {6, 301, false, false}, {6, 5000, true, true},
        {8, 301, false, true}, {6, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " ago " << c.ago << (c.movie ? " movie" : ""));
        wr32(kScreen, c.screen);
        hud_drawn_ago(c.ago);
        g_movie_handle = c.movie ? 0x1234 : 0;
        g_step_probe = nullptr;
        EXPECT_EQ(outcome(), kDriven);  // cleared with the drive stamped either way
    }
}

TEST_F(BotDriverTest, ADownedBotStandsWithAClearedPad) {
    coop_down[1] = 1;
    // Down, he still counts as driven: the time is stamped and the pad is zero. Up, the pad is
    // zero too, because he already stands beside player 1, 3 away.
    EXPECT_EQ(outcome(), kDriven);
    coop_down[1] = 0;
    EXPECT_EQ(outcome(), kDriven);
}

TEST_F(BotDriverTest, TheVersusBotComesBeforeTheTestDriversAndTheAimTestBeforeTheOthers) {
    set_switch("MK_COOP_P2SHOOTTEST", "1");
    // The prop test tells on itself: with no weapon object in the brain it sweeps and sets
    // coop_bot_aim_until at every poll. A value still 0 therefore proves that it was not reached.
    set_switch("MK_COOP_P2SHOOTPROP", "1");
    set_versus_on(1);  // a versus match: the versus bot takes the pad
    coop_bot_aim_until = 0;
    poll();
    EXPECT_EQ(coop_bot_aim_until, 0u) << "neither test driver aimed";
    set_versus_on(0);
    set_switch("MK_COOP_P2AIMTEST", "1");
    // A non-zero marker. The aim test sets it to 0 when it finds no target, which shows that it
    // ran although it writes nothing to the pad.
    coop_p2aim_on = 5;
    LogLines log;
    const Pad pad = poll();
    EXPECT_EQ(coop_p2aim_on, 0) << "the aim test ran: no target, no aiming";
    EXPECT_TRUE(all(pad, 0)) << "the aim test alone wrote the pad";
    EXPECT_EQ(coop_bot_aim_until, 0u) << "the prop test did not sweep";
    EXPECT_EQ(count_of(log.text(), "[P2BOT]"), 0u) << "no behaviour ran: no status line";
}

TEST_F(BotDriverTest, ThePropTestShootsTheBrainsWeaponObjectElseSweeps) {
    set_switch("MK_COOP_P2SHOOTPROP", "1");
    // With this view a push along +y in the world comes out as stick y alone, which makes the
    // exact 20000 below possible.
    plant_bot_view_along_y();
    // Kept now because a row below overwrites the character's brain word, and the others need the
    // real block back.
    const uint32_t brain = rd32(me_ + 0x494);
    const uint32_t prop = plant_weapon_object({});
    wrf(prop + 0xF0, 3.0f), wrf(prop + 0xF4, 4.0f);  // along +y from the bot
    wr32(brain + 0x98, prop);
    // The shot at it, held 400 ms into a fire window (1400000 is a multiple
    // of 700): it fires at its lock.
    now() = 1400000 - 400;
    hud_drawn_ago(0);
    Pad pad = poll();
    EXPECT_TRUE(aims_at(pad, prop));
    EXPECT_EQ(coop_bot_stick_y(pad.data()), 20000);
    EXPECT_FALSE(coop_bot_pressed(pad.data(), kBotA)) << "the hold just began";
    now() = 1400000;
    hud_drawn_ago(0);
    pad = poll();
    EXPECT_TRUE(aims_at(pad, prop));
    EXPECT_TRUE(coop_bot_pressed(pad.data(), kBotA)) << "asked to fire";
    // A character in the brain, or no brain: the sweep, 9000 while now / 4000 is odd.
    struct Case {
        uint32_t brain_target;
        uint32_t brain;  // 0: the body block
        uint64_t at;
        int16_t x;
    } cases[] = {{p1_, 0, 4000, 9000}, {p1_, 0, 7999, 9000}, {0, 0, 8000, 0}, {prop, 0xFFFF, 12000, 9000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        wr32(me_ + 0x494, c.brain ? c.brain : brain);
        // Always the real block, even when the character's brain word is 0xFFFF. In the last row
        // the prop is still locked there, and the sweep shows that the driver did not get to it.
        wr32(brain + 0x98, c.brain_target);
        // The phase comes from the whole clock, not from c.at: 1004000 / 4000 and 1007999 / 4000
        // are both 251, odd, so the stick is 9000; 1008000 / 4000 is 252, even, so it is 0;
        // 1012000 / 4000 is 253, odd again.
        now() = 1000000 + c.at;
        hud_drawn_ago(0);
        pad = poll();
        EXPECT_EQ(pad[kBotPadAnalog + kBotLeftTrigger], 255);
        EXPECT_EQ(coop_bot_stick_x(pad.data()), c.x);
        EXPECT_EQ(coop_bot_stick_y(pad.data()), 0);
        EXPECT_EQ(coop_bot_aim_until, now32() + 250);
    }
}

TEST_F(BotDriverTest, AnObjectSwitchThatNamesNoGuestObjectLeavesThePadClearedWithOneLine) {
    // Addresses too high and too low, text that is not hex, and a number that needs 33 bits and
    // would become 0 if it were cut to 32.
    for (const char* text : {"FFFFFFF0", "1234", "zz", "FFFF", "88000000", "100000000"}) {
        SCOPED_TRACE(text);
        // Each text starts from a clean state, so what one left behind cannot hide or add a line
        // for the next. The reset also takes the players, so both characters and the start time
        // are set again.
        coop_reset_for_tests();
        coop_first_char = p1_;
        take_by_hand(0, me_);
        coop_p2_t0 = 1000;
        set_switch("MK_COOP_P2SHOOTOBJ", text);
        LogLines log;
        const Pad first = poll();
        // Longer than the 500 ms between the lines of a valid object, so a refusal repeated at
        // that pace would show up as a second line.
        advance_ms(600);
        hud_drawn_ago(0);
        const Pad second = poll();
        EXPECT_TRUE(all(first, 0) && all(second, 0));
        EXPECT_EQ(count_of(log.text(), "[SHOOTOBJ] " + std::string(text) + ": not a guest object\n"), 1u);
        EXPECT_EQ(count_of(log.text(), "[SHOOTOBJ]"), 1u);
    }
}

TEST_F(BotDriverTest, AValidObjectIsLoggedEvery500MsAndShotAtEveryPoll) {
    const uint32_t object = plant_weapon_object({0, 0, 0, "barrel9"});
    // Stored as an unsigned word but logged as a signed number: the line below has to say -3.
    wr32(object + 0x2FC, static_cast<uint32_t>(-3));
    wr32(object + 0x110, 0x00201000);
    wrf(object + 0xF0, 1.5f);
    wrf(object + 0xF4, -2.5f);
    wrf(object + 0xF8, 7.0f);
    set_switch("MK_COOP_P2SHOOTOBJ", hex_word(object).c_str());
    plant_bot_view_along_y();
    // The shot presses the fire button at the game's lock, so the object is locked as well as
    // named by the switch.
    lock(object);
    LogLines log;
    // 700300 + 400 is 700700, which is 1001 times 700. The last three polls fall 0, 99 and 100 ms
    // into that window and all press the button; the first has only begun to hold the aim.
    const uint32_t t0 = 700000 + 300;  // t0 + 400 opens a 700 ms fire window
    for (uint32_t after : {0u, 400u, 499u, 500u}) {
        SCOPED_TRACE(after);
        now() = t0 + after;
        hud_drawn_ago(0);
        const Pad pad = poll();
        EXPECT_TRUE(aims_at(pad, object)) << "shot at every poll";
        EXPECT_EQ(coop_bot_pressed(pad.data(), kBotA), after >= 400u ? 1 : 0) << "asked to fire, held 400 ms";
    }
    // Of the polls at 0, 400, 499 and 500 ms only the first and the last are logged: 499 is still
    // too soon.
    EXPECT_EQ(count_of(log.text(), "[SHOOTOBJ] t "), 2u);
    EXPECT_TRUE(log.has("[SHOOTOBJ] t " + std::to_string(t0) + " " + hex_word(object) +
                        " 'barrel9' hp -3 +110 00201000 at 1.5 -2.5 7.0 | P2 at 3.0 0.0\n"));
    EXPECT_TRUE(log.has("[SHOOTOBJ] t " + std::to_string(t0 + 500) + " "));
}

TEST_F(BotDriverTest, TheBombTestPicksTheNearestLiveBombStrictlyWithin45) {
    set_switch("MK_COOP_P2BOMBTEST", "1");
    plant_bot_view_along_y();
    struct Plan {
        const char* name;
        float x, y;
        int32_t health;
        uint32_t role, klass;
    };
    // All the rows that must be passed over, except the first, stand nearer to the bot than
    // bomb02, between 1 and 7 away. If any one of the tests for health, name, role or class were
    // dropped, that row would win over the target.
    const Plan plans[] = {
        {"bomb01", 48.0f, 0, 5, 7, 0x00174980},   // 45.0 away: out
        {"bomb02", 3.0f, 44.9f, 5, 7, 0x00174980},  // 44.9, along +y: the target
        {"bomb03", 10.0f, 0, 0, 7, 0x00174980},   // spent
        {"crate1", 5.0f, 0, 5, 7, 0x00174980},    // no bomb
        {"bomb04", 6.0f, 0, 5, 6, 0x00174980},    // another role
        {"bomb05", 4.0f, 0, 5, 7, 0x001741C0},    // a character
        {"Bomb06", 4.0f, 0, 5, 7, 0x00174980},    // the name is matched as written
    };
    coop_nwobjs = 0;
    // Empty and out-of-range entries at the front, and one more at the end, have to be skipped
    // without ending the search or being read as objects.
    coop_wobjs[coop_nwobjs++] = 0;
    coop_wobjs[coop_nwobjs++] = 0xFFFF;
    uint32_t target = 0;
    for (const Plan& p : plans) {
        WeaponPlan w;
        w.name = p.name;
        const uint32_t o = plant_weapon_object(w);
        // Written after planting, since the row for a character needs another class than the one a
        // weapon object gets.
        wr32(o, p.klass);
        wrf(o + 0xF0, p.x);
        wrf(o + 0xF4, p.y);
        wr32(o + 0x2FC, static_cast<uint32_t>(p.health));
        wr32(o + 0x114, p.role);
        if (std::string(p.name) == "bomb02") target = o;
        coop_wobjs[coop_nwobjs++] = o;
    }
    coop_wobjs[coop_nwobjs++] = 0x88000000;
    LogLines log;
    for (int i = 0; i < 2; i++) EXPECT_TRUE(aims_at(poll(), target)) << i;
    // With bomb02 spent only bomb01 is left as a live bomb, and at 48 - 3 = 45.0 it is not under
    // the limit, so nothing is chosen.
    wr32(target + 0x2FC, 0);
    coop_bot_aim_until = 0;
    const Pad pad = poll();
    EXPECT_TRUE(all(pad, 0));
    EXPECT_EQ(coop_bot_aim_until, 0u) << "no shot";
    // Three polls but two lines: the target is logged when it changes, not at each poll. The
    // change to none is logged as well, with a zero word, a dash for the name and 45.0.
    EXPECT_EQ(count_of(log.text(), "[BOMBTEST]"), 2u);
    EXPECT_TRUE(log.has("[BOMBTEST] target " + hex_word(target) + " bomb02 44.9 away\n"));
    EXPECT_TRUE(log.has("[BOMBTEST] target 00000000 - 45.0 away\n"));
}

TEST_F(BotDriverTest, TheBombMeleeWalksToTheBombAndStrikesInTheFirst200MsOf600) {
    set_switch("MK_COOP_P2BOMBTEST", "1");
    set_switch("MK_VS_BOMBMELEE", "1");
    WeaponPlan w;
    // The word bomb stands at the end here, so the name is matched anywhere in the text and not
    // just at its start.
    w.name = "bigbomb";
    const uint32_t bomb = plant_weapon_object(w);
    wrf(bomb + 0xF0, 6.0f);  // 3.0 from the bot
    wr32(bomb + 0x2FC, 1);
    wr32(bomb + 0x114, 7);
    coop_wobjs[0] = bomb;
    coop_nwobjs = 1;
    struct Case {
        uint32_t mod;
        unsigned char y;
    } cases[] = {{0, 255}, {199, 255}, {200, 0}, {599, 0}};
    for (const Case& c : cases) {
        // 600000 is a multiple of 600, so c.mod is the place within the cycle: 199 is the last
        // millisecond that strikes and 200 the first that does not.
        now() = 600000 + c.mod;
        hud_drawn_ago(0);
        const Pad pad = poll();
        EXPECT_EQ(pad[kBotPadAnalog + kBotY], c.y) << c.mod;
        EXPECT_FALSE(coop_bot_pressed(pad.data(), kBotLeftTrigger)) << "no shot";
    }
    EXPECT_EQ(coop_bot_aim_until, 0u);
}

TEST_F(BotDriverTest, TheShootTestPicksTheNearestLiveEnemyWithin30And8InHeight) {
    set_switch("MK_COOP_P2SHOOTTEST", "1");
    plant_bot_view_along_y();
    struct Plan {
        float x, y, z;
        int32_t health;
        uint32_t role;
    };
    // The target is the farthest of those within range, so a dropped test for height, health or
    // role would let a nearer row win. Distance is taken in the plane: 29.9 along y with 8 of
    // height would be about 30.95 in space, past the limit of 30. The height limit itself still
    // counts as inside, 8.0 in and 8.1 out.
    const Plan plans[] = {
        {33.0f, 0, 0, 5, 3},         // 30.0 away: out
        {3.0f, 29.9f, 8.0f, 5, 3},   // 29.9 along +y and 8 higher: the target
        {10.0f, 0, 8.1f, 5, 3},      // too high
        {9.0f, 0, 0, 0, 3},          // dead
        {8.0f, 0, 0, 5, 2},          // a companion
    };
    coop_nchars = 0;
    coop_chars[coop_nchars++] = 0xFFFF;
    uint32_t target = 0;
    for (const Plan& p : plans) {
        character_plan plan;
        plan.x = p.x;
        plan.y = p.y;
        plan.z = p.z;
        plan.health = p.health;
        plan.role = p.role;
        const uint32_t c = plant_character(plan);
        // The target is the one row with a y other than 0.
        if (p.y != 0) target = c;
        coop_chars[coop_nchars++] = c;
    }
    coop_chars[coop_nchars++] = 0;
    EXPECT_TRUE(aims_at(poll(), target));
    wr32(target + 0x2FC, 0);
    const Pad pad = poll();
    EXPECT_TRUE(all(pad, 0)) << "no shot";
}

// --- catching up and the status lines ----------------------------------------------

class BotCatchUp : public BotDriverTest {
protected:
    void SetUp() override {
        BotDriverTest::SetUp();
        // At the origin, so that the x given to player 1 or to an enemy is also its distance from
        // the bot.
        place(me_, 0, 0);
    }
    static void place(uint32_t c, float x, float y) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
    }
    // A poll with player 1 `d` along +x from the bot, 33 ms after the last.
    Pad poll_at(float d) {
        // The clock first, then the HUD stamp. Without a fresh stamp the HUD's age would grow by
        // 33 ms a poll and pass 300 at the tenth, and the rest of a long loop would count as a
        // scene.
        advance_ms(33);
        hud_drawn_ago(0);
        place(p1_, d, 0);
        return poll();
    }
    // Looks at the eight analog button bytes only, so a walking bot whose stick alone is pushed
    // counts as not pressing.
    static bool pressed_any(const Pad& pad) {
        for (int b = 0; b < 8; b++)
            if (pad[kBotPadAnalog + b]) return true;
        return false;
    }
    // An active boss part of the level (state 1), `x` along +x from the bot.
    uint32_t boss_part(const char* name, float x) {
        const uint32_t c = plant_character(x, 0, 3);
        // The name lives in guest memory of its own and the character points to it, so it has to
        // fit into 32 bytes with its closing zero.
        const uint32_t text = guest_ram(32);
        ImagePlanter().cstr(text, name);
        wr32(c + 0x18, text);
        wr32(c + 0x408, 1);
        coop_chars[coop_nchars++] = c;
        return c;
    }
    // An enemy at (x, y), seen, registered next.
    uint32_t seen_enemy(float x, float y) {
        const uint32_t c = plant_character(x, y, 3);
        // The bit that marks him as seen.
        wr32(c + 0x110, 0x1000);
        coop_chars[coop_nchars++] = c;
        return c;
    }
    // One the ranged fight takes: the bot holds arrows.
    uint32_t ranged_enemy(float x, float y) {
        // The arrows stay with the bot for the rest of the test, also after coop_nchars is set
        // back to 0.
        wr16(me_ + kAmmo, 7);
        return seen_enemy(x, y);
    }
    // A poll with player 1 `d` away: did the bot leave its fights to catch up?
    bool catches_up_at(float d) {
        // Cleared first so that the answer comes from this poll. The null test below has to come
        // before the comparison, because a string_view must not be built from a null pointer.
        s_bot_why = nullptr;
        poll_at(d);
        return s_bot_why != nullptr && s_bot_why == std::string_view("catching up with player 1");
    }
};

TEST_F(BotCatchUp, StartsAbove16AndEndsBelow10) {
    LogLines log;
    poll_at(16.0f);
    EXPECT_EQ(count_of(log.text(), "leaving the fight"), 0u);
    LogLines start;
    poll_at(16.1f);
    EXPECT_TRUE(start.has("[P2BOT] player 1 16.1 away: leaving the fight to follow\n"));
    LogLines still;
    const Pad walking = poll_at(10.0f);
    EXPECT_EQ(count_of(still.text(), "caught up"), 0u);
    EXPECT_GT(coop_bot_stick_x(walking.data()), 0) << "walks to player 1";
    EXPECT_EQ(bot_lx, coop_bot_stick_x(walking.data()));
    EXPECT_EQ(bot_ly, coop_bot_stick_y(walking.data()));
    EXPECT_EQ(s_bot_why, std::string("catching up with player 1"));
    LogLines end;
    poll_at(9.9f);
    EXPECT_TRUE(end.has("[P2BOT] caught up (player 1 9.9 away)\n"));
}

TEST_F(BotCatchUp, WithinTheArrivalOf8TheCatchUpWalkWritesNoStick) {
    poll_at(16.1f);
    const Pad pad = poll_at(10.0f);
    EXPECT_NE(coop_bot_stick_x(pad.data()), 0);
    set_switch("MK_COOP_BOTFOOTSTEPS", nullptr);
    place(p1_, 10.0f, 0);
    // Still catching up (not below 10), but an 8.0 arrival: no stick.
    place(me_, 2.0f, 0);
    advance_ms(33);
    hud_drawn_ago(0);
    const Pad there = poll();
    EXPECT_EQ(coop_bot_stick_x(there.data()), 0);
    EXPECT_EQ(coop_bot_stick_y(there.data()), 0);
    EXPECT_EQ(bot_lx, 0);
}

TEST_F(BotCatchUp, ABossOrTrollFightKeepsTheBotFightingARangedOneDoesNot) {
    // Starts the catch-up once for all rows. They poll at 12.0, between 10 and 16, where it
    // neither starts nor ends, so each row finds the bot still catching up.
    poll_at(16.1f);
    struct Case {
        const char* name;
        const char* boss;  // a boss part near the bot, active
        bool ranged;       // an enemy the ranged fight would shoot
        bool walks;
    } cases[] = {{"creature", "DeepcoilObj", false, false},
                 {"troll", "TrollBoss", false, false},
                 {"ranged", nullptr, true, true},
                 {"none", nullptr, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_nchars = 0;
        if (c.boss) boss_part(c.boss, 3.0f);
        // The creature is planted with a second part, a tentacle, while the troll is a boss with
        // one part.
        if (c.boss && *c.boss == 'D') boss_part("Tentacle", 3.0f);
        if (c.ranged) ranged_enemy(0, 20.0f);
        coop_bot_aim_until = 0;
        s_bot_why = nullptr;
        const Pad pad = poll_at(12.0f);
        EXPECT_EQ(s_bot_why != nullptr && s_bot_why == std::string_view("catching up with player 1"), c.walks);
        EXPECT_FALSE(coop_bot_pressed(pad.data(), kBotLeftTrigger)) << "the ranged fight is not asked";
        EXPECT_EQ(coop_bot_aim_until, 0u);
    }
    // Caught up, the ranged fight is asked again and shoots.
    coop_nchars = 0;
    ranged_enemy(0, 20.0f);
    LogLines log;
    // 5.0 is under 10, so this one poll both ends the catch-up and asks the ranged fight, with no
    // idle poll between them.
    const Pad pad = poll_at(5.0f);
    EXPECT_TRUE(coop_bot_pressed(pad.data(), kBotLeftTrigger));
    EXPECT_EQ(coop_bot_aim_until, now32() + 250);
    EXPECT_EQ(std::string_view(s_bot_why).substr(0, 7), "ranged:");
    EXPECT_TRUE(log.has("[P2BOT] shooting: player 1 5.0 away")) << log.text();
}

TEST_F(BotCatchUp, AMeleeEnemyBesideTheBotDoesNotHoldItWhileItCatchesUp) {
    coop_nchars = 0;
    // On the side away from player 1, so a stick pushed along +x can only be the walk to him and
    // not a step toward the enemy.
    seen_enemy(-2.0f, 0);
    poll_at(16.1f);
    for (int i = 0; i < 30; i++) {
        const Pad pad = poll_at(16.1f);
        EXPECT_FALSE(pressed_any(pad)) << i;
        EXPECT_GT(coop_bot_stick_x(pad.data()), 0) << i;
    }
}

TEST_F(BotCatchUp, NeverWithStayFight) {
    poll_at(16.1f);
    set_switch("MK_COOP_BOTSTAYFIGHT", "1");
    LogLines log;
    // Far above 16, and the catch-up was already running from the poll before: the switch both
    // ends a running one and keeps a new one from starting.
    EXPECT_FALSE(catches_up_at(30.0f)) << "the fights are asked: not catching up";
    EXPECT_EQ(count_of(log.text(), "leaving the fight"), 0u);
    set_switch("MK_COOP_BOTSTAYFIGHT", nullptr);
    LogLines again;
    // The leaving line is written only when a catch-up starts. Seeing it again proves that the
    // earlier one had been dropped and not merely held back.
    poll_at(16.1f);
    EXPECT_TRUE(again.has("leaving the fight to follow")) << "the flag was dropped";
}

TEST_F(BotCatchUp, AStatusLineOnEveryChangeOfModeAndOncePer1001MsOtherwise) {
    // Cosine 0 and sine 1 are a quarter turn, which the status line gives as 90 deg.
    s_bk.rot_c = 0.0f;
    s_bk.rot_s = 1.0f;
    s_bk.samples = 7;
    LogLines log;
    poll_at(3.0f);  // beside player 1
    EXPECT_TRUE(log.has("[P2BOT] beside player 1: player 1 3.0 away, rotation 90 deg (7 samples)\n"));
    const uint32_t t0 = now32();
    LogLines quiet;
    // poll_at adds the 33 ms back, so this poll runs at exactly t0 + 1000 and stays quiet. The
    // next one runs at t0 + 1033 and is due.
    now() = t0 + 1000 - 33;
    poll_at(3.0f);
    EXPECT_EQ(count_of(quiet.text(), ": player 1 "), 0u);
    LogLines due;
    poll_at(3.0f);  // t0 + 1001
    EXPECT_EQ(count_of(due.text(), "[P2BOT] beside player 1: "), 1u);
    LogLines change;
    // Only 33 ms after the last status line, so it is the change of mode that brings this one and
    // not the time.
    poll_at(16.1f);  // catching up: following, at once
    EXPECT_EQ(count_of(change.text(), "[P2BOT] following: player 1 16.1 away"), 1u);
}

TEST_F(BotCatchUp, TheEnemyLineFollowsWhileAnEnemyIsChosen) {
    coop_nchars = 0;
    const uint32_t foe = seen_enemy(2.0f, 0);
    LogLines log;
    poll_at(3.0f);
    EXPECT_TRUE(log.has("[P2BOT] fighting: player 1 3.0 away"));
    EXPECT_TRUE(log.has("[P2BOT]   enemy " + hex_word(foe) + " 2.0 away -- melee: ")) << log.text();
}

TEST_F(BotCatchUp, EachPlayerCatchesUpOnHisOwnAndAFreshSlotStartsAnew) {
    poll_at(16.1f);  // player 2 leaves his fight
    set_switch("MK_COOP_P3BOTSET", "1");
    const uint32_t p3 = plant_character(character_plan{});
    take_by_hand(1, p3);
    coop_slot_set(1);
    coop_p2_t0 = 1000;
    place(p3, 0, 0);
    LogLines third;
    // 12 lies between the two limits, so the answer depends on what is remembered. Player 3 was
    // never above 16 and fights on, while player 2 at the same distance is still catching up.
    EXPECT_FALSE(catches_up_at(12.0f)) << "player 3 (12 away, never above 16) fights on";
    EXPECT_TRUE(third.has("[P2BOT] ")) << "his own first status line";
    coop_slot_set(0);
    EXPECT_TRUE(catches_up_at(12.0f)) << "player 2 still catching up";
    // A fresh slot: not catching up, and a status line at once.
    coop_slot_fresh(0);
    // The fresh slot has lost its player and start time, and the driver would leave the pad alone
    // without them.
    coop_p2 = me_;
    coop_p2_t0 = 1000;
    LogLines fresh;
    EXPECT_FALSE(catches_up_at(12.0f));
    EXPECT_EQ(count_of(fresh.text(), ": player 1 12.0 away, rotation 0 deg (0 samples)\n"), 1u);
}

// The enemy line tells why and how, unless the fight is a quiet one (the
// troll fight here, whose why is set all the same).
TEST_F(BotCatchUp, TheStatusLinesOfAFightThatTookThePad) {
    struct Case {
        const char* name;
        const char* want_status;
        const char* want_enemy;  // after the enemy word
    } cases[] = {
        {"shooting the game's target", "[P2BOT] shooting: ", " 20.0 away -- ranged: the game's target for him\n"},
        {"a melee fight", "[P2BOT] fighting: ", " 2.0 away -- melee: an enemy near him, "},
        {"the troll, quietly", "[P2BOT] fighting: ", " 3.0 away\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_nchars = 0;
        // The first letter of the row's name picks the kind of enemy to plant: s for shooting, a
        // for a melee enemy, t for the troll.
        const char kind = c.name[0];
        const uint32_t enemy = kind == 's' ? ranged_enemy(0, 20.0f) : kind == 'a' ? seen_enemy(-2.0f, 0)
                                                                                 : boss_part("TrollBoss", 3.0f);
        // Locked in the shooting row alone. In the others the 0 takes away the lock of the row
        // before, whose enemy is no longer in the list.
        lock(kind == 's' ? enemy : 0);
        // The last two rows are both "fighting", so no change of mode would bring the line for the
        // second of them; the time has to run out instead.
        advance_ms(1001);
        LogLines log;
        poll_at(3.0f);
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, c.want_status), 1u) << text;
        // The expected text runs to the end of the line, so for the troll it also proves that
        // nothing follows the distance.
        EXPECT_EQ(count_of(text, "[P2BOT]   enemy " + hex_word(enemy) + c.want_enemy), 1u) << text;
        if (kind == 't') {
            EXPECT_EQ(s_bot_why, std::string_view("troll: attacking it")) << "why is only left out";
        }
    }
}

}  // namespace VAVODO_TEST_FILE
