// The goal seeker: its time window, the goal (brain target, nearest enemy,
// the other player in versus, the valid-pointer rule on the lock word), the
// stick through the learned rotation and its sampling, the rhythm of presses
// at the goal, the status line, the near seeker and the button sequence
// (whose entries outside the pad record press nothing).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "coop_combat_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_seek.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr unsigned char kUntouched = 0xA5;
constexpr int kA = 0, kB = 1, kX = 2, kY = 3, kWhite = 5;

// An 18-byte pad record with 8 guard bytes on each side.
struct GuardedPad {
    unsigned char bytes[8 + 18 + 8];
    GuardedPad() { std::memset(bytes, kUntouched, sizeof bytes); }
    unsigned char* data() { return bytes + 8; }
    unsigned char at(int i) const { return bytes[8 + i]; }
    int16_t x() const { return axis(10); }
    int16_t y() const { return axis(12); }
    bool guards_untouched() const {
        for (int i = 0; i < 8; i++)
            if (bytes[i] != kUntouched || bytes[8 + 18 + i] != kUntouched) return false;
        return true;
    }
    bool untouched() const {
        for (unsigned char b : bytes)
            if (b != kUntouched) return false;
        return true;
    }
    // The analog buttons at 255, as a bit mask.
    int pressed() const {
        int m = 0;
        for (int i = 0; i < 8; i++)
            if (at(2 + i) == 255) m |= 1 << i;
        return m;
    }

private:
    int16_t axis(int a) const {
        int16_t v;
        std::memcpy(&v, bytes + 8 + a, 2);
        return v;
    }
};

class BotSeek : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        std::memset(coop_sk, 0, sizeof coop_sk);
        p1_ = plant_character(0.0f, 0.0f, 1);
        me_ = plant_character(50.0f, 0.0f, 1);
        coop_first_char = p1_;
        take_by_hand(0, me_);
        coop_p2_t0 = 1001;
        now() = 100000;
    }
    void TearDown() override {
        set_versus_on(0);
        std::memset(coop_sk, 0, sizeof coop_sk);
        CoopCombatTest::TearDown();
    }
    uint32_t listed(float x, float y, uint32_t role = 3, int32_t health = 100) {
        const uint32_t c = plant_character(x, y, role);
        wr32(c + 0x2FC, static_cast<uint32_t>(health));
        coop_chars[coop_nchars++] = c;
        return c;
    }
    static void lock(uint32_t c, uint32_t target) { wr32(rd32(c + 0x494) + 0x98, target); }
    static void place(uint32_t c, float x, float y) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
    }
    static coop_steer_state entry(int which) {
        coop_steer_state st;
        std::memcpy(&st, coop_sk[which], sizeof st);
        return st;
    }
    static void set_entry(int which, const coop_steer_state& st) { std::memcpy(coop_sk[which], &st, sizeof st); }
    GuardedPad seek(uint32_t seeker = 0, int which = 1) {
        GuardedPad pad;
        coop_seek_for(pad.data(), seeker ? seeker : me_, which);
        return pad;
    }
    uint32_t p1_ = 0, me_ = 0;
};

TEST_F(BotSeek, TheWindowLimitsSeekingToTheTimeSinceTheStart) {
    listed(50.0f, 30.0f);
    set_switch("MK_COOP_SEEKWIN2", "3000-8000");
    set_switch("MK_COOP_SEEKWIN1", "0-1");  // player 1's window: not the extra player's
    struct Case {
        uint32_t since;
        bool seeks;
    } cases[] = {{2999, false}, {3000, true}, {7999, true}, {8000, false}};
    for (const Case& c : cases) {
        now() = coop_p2_t0 + c.since;
        EXPECT_EQ(!seek().untouched(), c.seeks) << c.since;
    }
    // A single number sets no end; with no start yet there is no window.
    set_switch("MK_COOP_SEEKWIN2", "3000");
    now() = coop_p2_t0 + 2999;
    EXPECT_TRUE(seek().untouched());
    now() = coop_p2_t0 + 900000;
    EXPECT_FALSE(seek().untouched());
    coop_p2_t0 = 0;
    now() = 500;
    EXPECT_FALSE(seek().untouched());
    // Player 1's seeker keeps to his own window.
    coop_p2_t0 = 1001;
    now() = coop_p2_t0 + 2;
    EXPECT_TRUE(seek(p1_, 0).untouched());
}

TEST_F(BotSeek, BeyondTheRadiusTheStickFollowsTheRotation) {
    listed(56.0f, 8.0f);  // 10 away along (0.6, 0.8)
    // Before any sample the rotation is (1, 0): the world direction itself.
    GuardedPad pad = seek();
    EXPECT_EQ(pad.x(), 18000);
    EXPECT_EQ(pad.y(), 24000);
    EXPECT_EQ(pad.pressed(), 0);
    EXPECT_TRUE(pad.guards_untouched());
    EXPECT_EQ(entry(1).pushed, 1u);
    EXPECT_FLOAT_EQ(entry(1).theta, std::atan2(0.8f, 0.6f));
    // A learned quarter turn: stick (u.y, -u.x).
    coop_steer_state st = entry(1);
    st.rot_c = 0.0f;
    st.rot_s = 1.0f;
    set_entry(1, st);
    pad = seek();
    EXPECT_EQ(pad.x(), 24000);
    EXPECT_EQ(pad.y(), -18000);
    // Player 1's seeker has an entry of its own.
    EXPECT_EQ(entry(0).pushed, 0u);
    pad = seek(p1_, 0);
    EXPECT_EQ(entry(0).pushed, 1u);
    // Players 3 and 4 on no entry beyond the two.
    EXPECT_TRUE(seek(me_, 2).untouched());
    EXPECT_TRUE(seek(me_, -1).untouched());
}

TEST_F(BotSeek, EachExtraPlayersSeekerKeepsItsOwnRotation) {
    listed(50.0f, 10.0f);  // straight along +y from both
    coop_steer_state st = entry(1);
    st.rot_c = 0.0f;
    st.rot_s = 1.0f;
    set_entry(1, st);
    EXPECT_EQ(seek().x(), 30000) << "player 2's quarter turn";
    const uint32_t p3 = plant_character(50.0f, 0.0f, 1);
    take_by_hand(1, p3);
    coop_slot_set(1);
    EXPECT_EQ(seek(p3).y(), 30000) << "player 3's seeker has learned nothing";
    coop_slot_set(0);
    EXPECT_EQ(seek().x(), 30000);
}

TEST_F(BotSeek, TheRotationIsLearnedFromHisMovement) {
    listed(80.0f, 0.0f);
    seek();  // pushed along stick x; the sample only notes where he stands
    EXPECT_EQ(entry(1).samples, 0u);
    // The push moved him along world +y by 1.
    place(me_, 50.0f, 1.0f);
    now() += 250;
    seek();
    const coop_steer_state st = entry(1);
    EXPECT_EQ(st.samples, 1u);
    const float len = std::sqrt(0.7f * 0.7f + 0.3f * 0.3f);
    EXPECT_FLOAT_EQ(st.rot_c, 0.7f / len);
    EXPECT_FLOAT_EQ(st.rot_s, 0.3f / len);
    // The next sample 250 ms on, not sooner.
    place(me_, 50.0f, 3.0f);
    now() += 249;
    seek();
    EXPECT_EQ(entry(1).samples, 1u);
    now() += 1;
    seek();
    EXPECT_EQ(entry(1).samples, 2u);
}

TEST_F(BotSeek, TheGoalIsHisTargetElseTheNearestEnemy) {
    const uint32_t near = listed(50.0f, 10.0f);
    const uint32_t far = listed(50.0f, -40.0f);
    listed(50.0f, 5.0f, 2);     // a companion
    listed(50.0f, 6.0f, 3, 0);  // a dead enemy
    EXPECT_GT(seek().y(), 0) << "the nearest living enemy";
    lock(me_, far);
    EXPECT_LT(seek().y(), 0) << "his brain's target";
    wr32(far + 0x2FC, 0);
    EXPECT_GT(seek().y(), 0) << "a dead target: the nearest";
    // A lock word outside guest memory is no target and is not read through.
    lock(me_, 0xFFFFFFF0u);
    EXPECT_GT(seek().y(), 0);
    // In versus the other player: player 1 for the extra player's seeker.
    set_versus_on(1);
    EXPECT_LT(seek().x(), 0);
    EXPECT_GT(seek(p1_, 0).x(), 0);
    (void)near;
}

TEST_F(BotSeek, NoGoalLeavesThePad) {
    listed(50.0f, 10.0f, 2);
    EXPECT_TRUE(seek().untouched());
    coop_nchars = 0;
    EXPECT_TRUE(seek().untouched());
}

TEST_F(BotSeek, AtTheGoalOneButtonAWindowXThenY) {
    listed(53.0f, 0.0f);  // within 4.6
    struct Step {
        uint32_t at;
        int pressed;
        uint32_t presses;
    } steps[] = {
        {600 * 200, 1 << kX, 1},        {600 * 200 + 100, 1 << kX, 1}, {600 * 200 + 199, 1 << kX, 1},
        {600 * 200 + 200, 0, 1},        {600 * 201, 1 << kY, 2},       {600 * 201 + 199, 1 << kY, 2},
        {600 * 202 + 50, 1 << kX, 3},   {600 * 203, 1 << kY, 4},       {600 * 203 + 599, 0, 4},
    };
    for (const Step& s : steps) {
        now() = s.at;
        const GuardedPad pad = seek();
        EXPECT_EQ(pad.pressed(), s.pressed) << s.at;
        EXPECT_EQ(pad.x(), static_cast<int16_t>(kUntouched | kUntouched << 8)) << "no stick at the goal";
        EXPECT_EQ(entry(1).presses, s.presses) << s.at;
    }
}

TEST_F(BotSeek, TheButtonSwitchNamesOneButtonExactly) {
    listed(53.0f, 0.0f);
    struct Case {
        const char* value;
        int first, second;
    } cases[] = {{"A", kA, kA}, {"B", kB, kB}, {"X", kX, kX}, {"Y", kY, kY}, {"b", kX, kY}, {"AB", kX, kY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::memset(coop_sk, 0, sizeof coop_sk);
        set_switch("MK_COOP_SEEKBTN", c.value);
        now() = 600 * 300;
        EXPECT_EQ(seek().pressed(), 1 << c.first);
        now() = 600 * 301;
        EXPECT_EQ(seek().pressed(), 1 << c.second);
    }
}

TEST_F(BotSeek, TheRadiusSwitchIsReadOnceUnlessNegative) {
    listed(53.0f, 0.0f);  // 3 away
    now() = 600 * 300;
    set_switch("MK_COOP_SEEKR", "2.5");
    EXPECT_EQ(seek().pressed(), 0) << "beyond 2.5";
    set_switch("MK_COOP_SEEKR", "3.5");
    EXPECT_EQ(seek().pressed(), 0) << "kept from the first read";
}

TEST_F(BotSeek, ANegativeRadiusIsReadAgain) {
    listed(53.0f, 0.0f);
    now() = 600 * 300;
    set_switch("MK_COOP_SEEKR", "-1");
    EXPECT_EQ(seek().pressed(), 0);
    set_switch("MK_COOP_SEEKR", "3.5");
    EXPECT_EQ(seek().pressed(), 1 << kX);
}

TEST_F(BotSeek, TheStatusLineEverySecond) {
    const uint32_t goal = listed(56.0f, 8.0f);
    char want[160];
    std::snprintf(want, sizeof want, "[COOPSEEK] P2 goal %08X 10.00 away, rotation 0 deg (0 samples), presses 0\n",
                  goal);
    LogLines log;
    seek();
    now() += 1000;
    seek();
    now() += 1;
    seek();
    EXPECT_EQ(count_of(log.text(), want), 2u);
}

TEST_F(BotSeek, TheSequenceChoosesTheButtonOfEachWindow) {
    struct Rhythm {
        const char* seq;  // null: unset
        int buttons[4];   // in the 600 ms windows 0 to 3 (-1 none)
    } cases[] = {
        {nullptr, {kX, kY, kX, kY}},
        {"", {kX, kX, kX, kX}},
        {"0,0,3", {kA, kA, kY, kA}},
        {"5", {kWhite, kWhite, kWhite, kWhite}},
        {"1,2,", {kB, kX, kB, kX}},  // a trailing comma ends the list
        {"3abc,1 x", {kY, kB, kY, kB}},
        {"9,-1,3", {-1, -1, kY, -1}},
        {"7,8", {7, -1, 7, -1}},
    };
    for (const Rhythm& r : cases) {
        SCOPED_TRACE(r.seq ? r.seq : "(unset)");
        set_switch("MK_COOP_SEEKSEQ", r.seq);
        for (uint32_t w = 0; w < 4; w++) {
            EXPECT_EQ(coop_seek_btn(600 * w), r.buttons[w]) << w;
            EXPECT_EQ(coop_seek_btn(600 * w + 599), r.buttons[w]) << w;
        }
    }
}

TEST_F(BotSeek, TheSequenceKeepsSixteenEntries) {
    set_switch("MK_COOP_SEEKSEQ", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,0,3");
    EXPECT_EQ(coop_seek_btn(600 * 15), kA);
    EXPECT_EQ(coop_seek_btn(600 * 16), kB) << "the 17th entry dropped: 16 wraps to the first";
}

class BotSeekNear : public BotSeek {};

TEST_F(BotSeekNear, WalksToTheNearestEnemyAndPressesTheRhythmThere) {
    listed(50.0f, 40.0f);
    const uint32_t goal = listed(50.0f, 20.0f);
    listed(50.0f, 10.0f, 3, 0);  // dead
    // Himself and player 1, enemies by role, are never the goal.
    place(p1_, 50.0f, 5.0f);
    for (uint32_t c : {p1_, me_}) {
        wr32(c + 0x114, 3);
        coop_chars[coop_nchars++] = c;
    }
    GuardedPad pad;
    coop_seek_near(pad.data());
    EXPECT_EQ(pad.at(0), 0) << "cleared";
    EXPECT_EQ(pad.x(), 0);
    EXPECT_EQ(pad.y(), 32767);
    EXPECT_TRUE(pad.guards_untouched());
    // At the goal: the rhythm's button in the first 200 ms of each 600.
    place(me_, 50.0f, 16.0f);
    now() = 600 * 400 + 199;
    pad = GuardedPad();
    coop_seek_near(pad.data());
    EXPECT_EQ(pad.pressed(), 1 << kX);
    EXPECT_EQ(pad.x(), 0);
    now() = 600 * 401 + 200;
    pad = GuardedPad();
    coop_seek_near(pad.data());
    EXPECT_EQ(pad.pressed(), 0);
    (void)goal;
}

TEST_F(BotSeekNear, NoEnemyLeavesThePadCleared) {
    listed(50.0f, 20.0f, 2);
    GuardedPad pad;
    coop_seek_near(pad.data());
    for (int i = 0; i < 18; i++) EXPECT_EQ(pad.at(i), 0) << i;
    EXPECT_TRUE(pad.guards_untouched());
}

TEST_F(BotSeekNear, SequenceEntriesOutsideTheRecordPressNothing) {
    listed(51.0f, 0.0f);
    set_switch("MK_COOP_SEEKSEQ", "9,-1,3");
    const int want[] = {0, 0, 1 << kY};
    for (uint32_t w = 0; w < 3; w++) {
        now() = 600 * (3000 + w);  // window 0 of the list at 3000
        GuardedPad pad;
        coop_seek_near(pad.data());
        EXPECT_EQ(pad.pressed(), want[w]) << w;
        EXPECT_EQ(pad.at(0), 0);
        EXPECT_EQ(pad.at(1), 0);
        EXPECT_TRUE(pad.guards_untouched()) << w;
    }
    // Far past the record, or before it.
    for (const char* seq : {"16", "25", "-3"}) {
        set_switch("MK_COOP_SEEKSEQ", seq);
        GuardedPad pad;
        coop_seek_near(pad.data());
        EXPECT_EQ(pad.pressed(), 0) << seq;
        EXPECT_TRUE(pad.guards_untouched()) << seq;
    }
}

}  // namespace VAVODO_TEST_FILE
