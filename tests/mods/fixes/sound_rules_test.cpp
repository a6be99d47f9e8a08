// The sound rules over the game's real sound entries (their play paths
// faked): the slam timer of a troll's or Sylvar's swing, the versus pull
// toward the camera, the heroes', enemies' and world's sounds handed to the
// versus sound code, the hit id, and the plain sound's block switch.
#include <cstring>
#include <string>

#include "hero_hook_test.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/sound_rules.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/versus/vs_sound_seam.h"
#include "mods/versus/vs_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The return addresses passed as `.ra()`, by which the rules tell one call site from another. A
// swing counts when its sound comes from kSite; the same id from kElsewhere starts nothing.
constexpr uint32_t kSite = 0x00085B90, kElsewhere = 0x00091234, kCamera = 0x0043B164;

float from_bits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
// Reads the counter by its byte offset, 0x28 = 10 * 4, copying the bytes out instead of naming a
// field, so a change to the record's layout must be followed here.
uint32_t slam_count(int index) {
    uint32_t n;  // word 10 of the side's record
    std::memcpy(&n, reinterpret_cast<const uint8_t*>(&mk_vs_st[index]) + 0x28, 4);
    return n;
}

class SoundRules : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        s_on = 1;
        wr8(fixes::kHeroByte, 4);
        s_guest = 9;
        // Player 1's skin key is read through this entry: the tests swap only this string to turn
        // the hero into Sylvar or another hero.
        s_skins[9].key = "troll";
        hero = guest_ram(0x400);
        other = guest_ram(0x400);
        enemy = guest_ram(0x400);
        // The value 3 in this word marks an actor as one of the level's enemies; with 2 the same
        // actor's sound takes the ordinary play path.
        wr32(enemy + 0x114, 3);
        camera = guest_ram(0x100);
        wr32(fixes::kPlayer, hero);
        coop_first_char = hero;
        // The two play paths return different values, so eax alone tells what happened: 0x5150 the
        // positional sound was played, 0x6160 the plain one, 0 neither because the rules kept it.
        play = std::make_unique<FakeFn>(0x000ED2F0, 0);
        play->args(12).returns_eax(0x5150);
        plain = std::make_unique<FakeFn>(0x000ED0E0, 0);
        plain->args(12).returns_eax(0x6160);
    }
    void versus() { set_versus_on(1); }
    // The positional sound `id` at (x, 0, 0) from `ra` played by `esi`: eax.
    uint32_t sound(uint32_t id, uint32_t ra, uint32_t esi, float x = 0.0f, float volume = 1.0f) {
        // The entry takes the actor that makes the sound from esi, not from the stack, so it must
        // be set before the call; 0 stands for a sound of no actor.
        g_esi = esi;
        return GuestCall(0x000C3B90)
            .ra(ra)
            .args({id, vavodo_bits(volume), vavodo_bits(1.5f), vavodo_bits(x), 0, 0, 0, 0, 0, 0})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // Argument 3 of the play path is x after the rules have changed it. A play call must have been
    // made already, as `back()` needs a non-empty list.
    float played_x() const { return from_bits(play->calls.back().arg(3)); }
    float foe_volume() const { return seam.of(VS_SOUND_FOE).back().volume; }
    std::string last_hero_skin() const { return seam.of(VS_SOUND_HERO).back().skin; }

    uint32_t hero = 0, other = 0, enemy = 0, camera = 0;
    std::unique_ptr<FakeFn> play, plain;
    // Records what is handed to the versus sound code. While `answer` for a kind is not set the
    // sound goes on to the play path; with 1 it counts as taken, and the entry returns 0.
    VsSoundSeam seam;
};

// The clock starts at 50000, so the slam is due at 50000 + 300 + 1 = 50301. The second swing, 100
// ms later, finds a timer pending and neither moves it nor counts again, yet its sound is played
// and its id becomes the hit id.
TEST_F(SoundRules, ASwingStartsTheSlamOnce) {
    versus();
    EXPECT_EQ(sound(185, kSite, hero), 0x5150u);
    EXPECT_EQ(troll_slam_due[0], 50301u);
    EXPECT_EQ(slam_count(0), 1u);
    now() += 100;
    sound(190, kSite, hero);
    EXPECT_EQ(troll_slam_due[0], 50301u) << "the first due time stays";
    EXPECT_EQ(slam_count(0), 1u);
    EXPECT_EQ(play->count(), 2u);
    EXPECT_EQ(mk_snd3d_hit_id, 190u);
    EXPECT_EQ(mk_snd3d_last_from, kSite);
}

// Ids 183 and 190 are the outermost that start the timer; 182 and 191 just miss. A delay of 500
// gives 50000 + 500 + 1 = 50501.
TEST_F(SoundRules, TheSlamTimersRules) {
    const struct {
        const char* name;
        uint32_t id, ra;
        const char* delay;    // MK_TROLLSLAM_MS
        const char* off;      // MK_NOTROLLSLAM
        const char* key;      // player 1's skin key
        uint32_t due;
    } cases[] = {
        {"id 183", 183, kSite, nullptr, nullptr, "troll", 50301},
        {"id 182", 182, kSite, nullptr, nullptr, "troll", 0},
        {"id 191", 191, kSite, nullptr, nullptr, "troll", 0},
        {"another site", 185, kElsewhere, nullptr, nullptr, "troll", 0},
        {"500 ms", 185, kSite, "500", nullptr, "troll", 50501},
        {"switched off", 185, kSite, nullptr, "1", "troll", 0},
        {"sylvar", 185, kSite, nullptr, nullptr, "sylvar", 50301},
        {"another hero", 185, kSite, nullptr, nullptr, "pellin", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A pending timer is kept by later swings, so without this reset each case would see the
        // due time of an earlier one.
        troll_slam_due[0] = 0;
        // A null value has to undo the setting of the case before: "switched off" expects no
        // timer, and "sylvar" right after it expects the default 300 ms again.
        set_switch("MK_TROLLSLAM_MS", c.delay);
        set_switch("MK_NOTROLLSLAM", c.off);
        s_skins[9].key = c.key;
        sound(c.id, c.ra, hero);
        EXPECT_EQ(troll_slam_due[0], c.due);
    }
    EXPECT_EQ(slam_count(0), 0u) << "outside versus nothing is counted";
}

// The swinging player is found by comparing esi with `coop_p2`, and only that side's timer is set.
// The log line comes with every swing, even when the timer is already pending.
TEST_F(SoundRules, PlayerTwosSlamAndTheLog) {
    set_switch("MK_TROLLSLAMLOG", "1");
    coop_p2 = other;
    mk_coop_p2_char_now = "troll";
    LogLines log;
    sound(186, kSite, other);
    EXPECT_EQ(troll_slam_due[1], 50301u);
    EXPECT_EQ(troll_slam_due[0], 0u);
    sound(186, kSite, other);
    EXPECT_EQ(log.text(), "[TROLL] P2 swings: the slam in 300 ms\n[TROLL] P2 swings: the slam in 300 ms\n");
}

// Only distances strictly between 2 and 60 are pulled in, by a factor of 0.35: 30 becomes 10.5,
// while 2 and 60 themselves stay.
TEST_F(SoundRules, TheVersusPullTowardTheCamera) {
    versus();
    wr32(kCamera, camera);
    const struct {
        float x, played;
    } cases[] = {{1.0f, 1.0f}, {2.0f, 2.0f}, {2.01f, 2.01f * 0.35f}, {30.0f, 10.5f}, {59.99f, 59.99f * 0.35f},
                 {60.0f, 60.0f}, {70.0f, 70.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        sound(7, kElsewhere, 0, c.x);
        EXPECT_FLOAT_EQ(played_x(), c.played);
    }
    set_switch("MK_VS_SNDNEAR", "0.5");
    sound(7, kElsewhere, 0, 30.0f);
    EXPECT_FLOAT_EQ(played_x(), 15.0f);
    // MK_VS_SNDFAR turns the pull off altogether, even with the 0.5 of MK_VS_SNDNEAR still set.
    set_switch("MK_VS_SNDFAR", "1");
    sound(7, kElsewhere, 0, 30.0f);
    EXPECT_FLOAT_EQ(played_x(), 30.0f);
}

// At full volume the distances 50, 30 and 10 give 0.3, 0.65 and 1.0, a loss of 0.0175 per unit. At
// distance 10 the sound's own volume shows: 0.5 is raised to 0.6, 0.8 passes unchanged, 1.5 is
// held to 1, and 0 is handed on as 1.
TEST_F(SoundRules, EnemiesHeardByDistance) {
    versus();
    seam.answer[VS_SOUND_FOE] = 1;
    const struct {
        float x, volume, handed;
    } cases[] = {{50.0f, 1.0f, 0.3f}, {30.0f, 1.0f, 0.65f}, {10.0f, 1.0f, 1.0f}, {10.0f, 0.5f, 0.6f},
                 {10.0f, 0.8f, 0.8f}, {10.0f, 0.0f, 1.0f}, {10.0f, 1.5f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 10 + c.volume);
        EXPECT_EQ(sound(40, kSite, enemy, c.x, c.volume), 0u);
        // Stops the test if this case handed nothing over; otherwise `foe_volume()` would read the
        // previous case's entry, or an empty list in the first.
        ASSERT_EQ(seam.count(VS_SOUND_FOE), static_cast<int>(&c - cases) + 1);
        EXPECT_FLOAT_EQ(foe_volume(), c.handed);
    }
    EXPECT_EQ(play->count(), 0u);
    wr32(enemy + 0x114, 2);  // not the level's enemies
    EXPECT_EQ(sound(40, kSite, enemy, 30.0f), 0x5150u);
}

TEST_F(SoundRules, HeroAndWorldSoundsInVersus) {
    versus();
    seam.answer[VS_SOUND_HERO] = 1;
    seam.answer[VS_SOUND_FOE] = 1;
    EXPECT_EQ(sound(12, kSite, hero), 0u);
    EXPECT_EQ(last_hero_skin(), "troll");
    coop_p2 = other;
    // With no skin name for player 2 the sound is handed over under "caldrin".
    mk_coop_p2_char_now = "";
    EXPECT_EQ(sound(12, kSite, other), 0u);
    EXPECT_EQ(last_hero_skin(), "caldrin");
    // The world's: within 60 of a hero (at the origin), not from the host.
    EXPECT_EQ(sound(9, kElsewhere, 0, 59.0f), 0u);
    EXPECT_EQ(sound(9, kElsewhere, 0, 61.0f), 0x5150u);
    EXPECT_EQ(sound(9, 0x000D19A2, 0, 1.0f), 0x5150u);
    set_switch("MK_VS_GAMEPROPSOUNDS", "1");
    EXPECT_EQ(sound(9, kElsewhere, 0, 1.0f), 0x5150u);
    // The three plays are the sound at 61, the one from the host and the one under the switch;
    // those handed over never reach the play path.
    EXPECT_EQ(play->count(), 3u);
}

// The seam would take hero and enemy sounds here, so the empty call list proves that it is not
// even asked. The camera is set too, yet x stays 30 and is not pulled to 10.5.
TEST_F(SoundRules, OutsideVersusOnlyTheLogsAndTheTimer) {
    seam.answer[VS_SOUND_HERO] = 1;
    seam.answer[VS_SOUND_FOE] = 1;
    wr32(kCamera, camera);
    set_switch("MK_SNDLOG", "1");
    LogLines log;
    EXPECT_EQ(sound(185, kSite, hero, 30.0f), 0x5150u);
    EXPECT_EQ(sound(40, kSite, enemy, 30.0f), 0x5150u);
    EXPECT_EQ(sound(9, kElsewhere, 0, 30.0f), 0x5150u);
    EXPECT_FLOAT_EQ(played_x(), 30.0f);
    EXPECT_TRUE(seam.calls.empty());
    EXPECT_EQ(troll_slam_due[0], 50301u);
    EXPECT_TRUE(log.has("[SNDWHO] id 185 by other t 0 from 00085B90\n")) << log.text();
    EXPECT_TRUE(log.has("[SNDRET] id 185 -> 00005150\n")) << log.text();
    EXPECT_TRUE(log.has("[SND3D] t 50000 id 185 (0xB9) from 00085B90 vol 1.00 pitch 1.50 at 30.0 0.0 0.0 esi ")) << log.text();
}

// The switch matches the exact id: 12 is dropped before the play path and returns 0, while its
// neighbours 11 and 13 are played.
TEST_F(SoundRules, ThePlainSoundsBlockSwitch) {
    set_switch("MK_SNDBLOCK", "12");
    const auto plain_sound = [](uint32_t id) {
        return GuestCall(0x000C3640).ra(kElsewhere).args({id, 0, 0, 0, 0, 0}).pops(0).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(plain_sound(12), 0u);
    EXPECT_EQ(plain->count(), 0u);
    EXPECT_EQ(plain_sound(13), 0x6160u);
    EXPECT_EQ(plain_sound(11), 0x6160u);
    EXPECT_EQ(plain->count(), 2u);
    EXPECT_EQ(sound(12, kElsewhere, 0), 0x5150u) << "positional sounds are not blocked";
}

}  // namespace
