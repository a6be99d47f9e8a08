// The versus aim targets, run after the co-op combat's aiming world pass
// (the game's pass itself over a faked object walk): the aim trigger's
// bound, the aiming cone and range, the stick steering through the camera,
// explosive props against the opponent and their sight line, the lock held
// after an attack press and a level enemy that is nearer, the switches, the
// logs; and the override of the game's lock release.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "duel_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/versus/vs_aim.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kLevelWord = 0x001BB2A4, kCameraWord = 0x0043B164, kObjectDatabase = 0x008D2484;
constexpr uint32_t kLosRoutine = 0x00062D30, kObjectWalk = 0x000196D0, kLockRelease = 0x00053B30;
constexpr uint32_t kFirstWalk = 0x0080000E;  // the world pass's first walk, which releases idle objects' locks
constexpr uint32_t kCamLook = 0x40, kCamEye = 0x50;
constexpr uint32_t kFacing = 0x70, kLock = 0x98, kLockWord = 0x9C;
constexpr uint32_t kPropClass = 0x00174980;
constexpr uint32_t kGameWord = 0x5EED0001;  // the game's word beside the lock, planted

// The eye and the end of one sight test of the line-of-sight routine.
struct sight_line {
    float from[3], to[3];
};

class VsAim : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        vs_reset_for_tests();
        now() = 50001;  // odd: a time kept OR 1 is the time itself
        set_coop_mode(3);
        set_switch("MK_VERSUS", "1");
        set_players(2);
        wr32(kLevelWord, 5);  // a level whose enemies take part
        p1_ = hero(0, 0);
        p2_ = hero(10, 0);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        wr32(kComponent, rd32(p1_ + 0x494));
        take_by_hand(0, p2_);
        coop_slot_set(0);
        // The play camera looks along +y.
        camera_ = guest_ram(0x100);
        wr32(kCameraWord, camera_);
        look_along(0, 1);
        // The line-of-sight routine: clear unless a test says otherwise.
        los_ = std::make_unique<FakeFn>(kLosRoutine, 0);
        los_->args(2).body([this](const FakeCall& c) {
            sight_line s;
            for (uint32_t i = 0; i < 3; i++) {
                s.from[i] = rdf(c.arg(0) + 4 * i);
                s.to[i] = rdf(c.arg(1) + 4 * i);
            }
            sights_.push_back(s);
            g_eax = (g_eax & 0xFFFFFF00u) | (blocked_ ? 0u : 1u);
        });
        // The world pass's object walk: the first walk lists walked_, the
        // others nothing.
        wr32(kObjectDatabase, guest_ram(0x100));
        walk_ = std::make_unique<FakeFn>(kObjectWalk, 12);
        walk_->body([this](const FakeCall& c) {
            g_eax = 0;
            if (c.arg(1) != kFirstWalk) return;
            if (c.arg(0) == 0) {
                if (!walked_.empty()) g_eax = walked_[0];
                return;
            }
            for (size_t i = 0; i + 1 < walked_.size(); i++)
                if (walked_[i] == c.arg(0)) g_eax = walked_[i + 1];
        });
    }
    void TearDown() override {
        walk_.reset();
        los_.reset();
        for (int i = 0; i < coop_nwobjs; i++) coop_wobjs[i] = 0;
        for (int i = 0; i < coop_nchars; i++) coop_chars[i] = 0;
        coop_nwobjs = coop_nchars = 0;
        wr32(kObjectDatabase, 0);
        wr32(kCameraWord, 0);
        wr32(kLevelWord, 0);
        vs_reset_for_tests();
        CoopTest::TearDown();
    }

    // A player's character at (x, y) facing +x.
    uint32_t hero(float x, float y) {
        const uint32_t c = plant_character(x, y, 1);
        wrf(c + kFacing, 1.0f);
        wrf(c + kFacing + 4, 0.0f);
        return c;
    }
    static void put(uint32_t c, float x, float y, float z = 0.0f) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
        wrf(c + 0xF8, z);
    }
    void look_along(float x, float y) const {
        wrf(camera_ + kCamEye, 3.0f);
        wrf(camera_ + kCamEye + 4, -4.0f);
        wrf(camera_ + kCamLook, 3.0f + 5.0f * x);
        wrf(camera_ + kCamLook + 4, -4.0f + 5.0f * y);
    }
    // An explosive prop of the level at (x, y, z), listed among the world objects.
    uint32_t bomb(float x, float y, float z = 0.0f, const char* name = "BOMB_barrel", int32_t health = 50) {
        const uint32_t w = guest_ram(0x600);
        const uint32_t text = guest_ram(0x40);
        for (uint32_t i = 0; name[i]; i++) wr8(text + i, static_cast<uint8_t>(name[i]));
        wr32(w, kPropClass);
        wr32(w + 0x18, text);
        wr32(w + 0x114, 7);
        wr32(w + 0x2FC, static_cast<uint32_t>(health));
        put(w, x, y, z);
        coop_wobjs[coop_nwobjs++] = w;
        return w;
    }
    // A level enemy at (x, y), listed among the characters.
    uint32_t enemy(float x, float y, int32_t health = 80) {
        character_plan plan;
        plan.x = x;
        plan.y = y;
        plan.health = health;
        const uint32_t e = plant_character(plan);
        coop_chars[coop_nchars++] = e;
        return e;
    }

    // Player p's pad packet through the versus pad rules: the left trigger,
    // the left stick and, with `attack`, the X button pressed.
    void pad(int p, uint8_t trigger, int16_t x = 0, int16_t y = 0, bool attack = false) {
        if (!pads_) pads_ = guest_ram(0x80);
        const uint32_t at = pads_ + 0x40u * static_cast<uint32_t>(p);
        for (uint32_t i = 0; i < 22; i++) wr8(at + i, 0);
        wr8(at + 8, attack ? 200 : 0);
        wr8(at + 12, trigger);
        wr16(at + 14, static_cast<uint16_t>(x));
        wr16(at + 16, static_cast<uint16_t>(y));
        vs_pad_rules(p, at);
    }

    static uint32_t lock(uint32_t c) { return rd32(rd32(c + 0x494) + kLock); }
    static uint32_t lock_word(uint32_t c) { return rd32(rd32(c + 0x494) + kLockWord); }
    static void set_lock(uint32_t c, uint32_t target, uint32_t word = kGameWord) {
        wr32(rd32(c + 0x494) + kLock, target);
        wr32(rd32(c + 0x494) + kLockWord, word);
    }

    // One run of the co-op combat's aiming world pass.
    static void world_pass() { GuestCall(0x0005A450).pops(0).result(Result::None).run(); }

    uint32_t p1_ = 0, p2_ = 0, camera_ = 0, pads_ = 0;
    bool blocked_ = false;
    std::vector<sight_line> sights_;
    std::vector<uint32_t> walked_;
    std::unique_ptr<FakeFn> los_, walk_;
};

// --- aiming: the trigger, the cone and range, the stick ---------------------------

TEST_F(VsAim, TheAimTriggerAboveThirtyLocksOnTheOpponentInTheCone) {
    struct Case {
        uint8_t trigger;
        uint32_t locked;  // 1 the opponent
    } cases[] = {{30, 0}, {31, 1}, {255, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.trigger);
        vs_reset_for_tests();
        set_lock(p1_, 0);
        pad(0, k.trigger);
        world_pass();
        EXPECT_EQ(lock(p1_), k.locked ? p2_ : 0u);
    }
}

TEST_F(VsAim, TheOpponentLocksInsideThirtyFiveUnitsAndHalfAUnit) {
    struct Case {
        float x, y;
        bool locked;
    } cases[] = {
        {35.0f, 0, false}, {34.9f, 0, true}, {0.5f, 0, false}, {0.6f, 0, true},
        // 34.9 and 36 degrees off the facing: the cone is 35.
        {8.2015f, 5.7215f, true}, {8.0902f, 5.8779f, false}, {-10.0f, 0, false},
    };
    pad(0, 200);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << " " << k.y);
        put(p2_, k.x, k.y);
        world_pass();
        EXPECT_EQ(lock(p1_), k.locked ? p2_ : 0u);
    }
}

TEST_F(VsAim, MK_VS_AIMCONEWidensTheCone) {
    set_switch("MK_VS_AIMCONE", "60");
    pad(0, 200);
    put(p2_, 5.7358f, 8.1915f);  // 55 degrees off
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
    put(p2_, 4.8481f, 8.7462f);  // 61 degrees off
    world_pass();
    EXPECT_EQ(lock(p1_), 0u);
}

TEST_F(VsAim, AStickPastAQuarterSteersTheAimThroughTheCamera) {
    // He faces the opponent (+x); the camera looks along +y, so the stick
    // pushed left aims along -x.
    struct Case {
        int16_t x, y;
        bool locked;
    } cases[] = {{-8191, 0, true}, {-8192, 0, false}, {0, -8191, true}, {0, -8192, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << " " << k.y);
        pad(0, 200, k.x, k.y);
        world_pass();
        EXPECT_EQ(lock(p1_), k.locked ? p2_ : 0u);
    }
    // The stick forward aims along the camera's view: the opponent at +y,
    // 90 degrees off his facing.
    put(p2_, 0, 10);
    pad(0, 200);
    world_pass();
    EXPECT_EQ(lock(p1_), 0u);
    pad(0, 200, 0, 20000);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
    // Right across the view: +x again.
    put(p2_, 10, 0);
    look_along(-1, 0);  // now right of the view is +y
    pad(0, 200, 20000, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), 0u);
    put(p2_, 0, 10);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
}

TEST_F(VsAim, WithoutACameraOrItsViewTheStickDoesNotSteer) {
    pad(0, 200, -20000, 0);
    wr32(kCameraWord, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_) << "no camera: the facing";
    wr32(kCameraWord, camera_);
    wrf(camera_ + kCamLook, rdf(camera_ + kCamEye));
    wrf(camera_ + kCamLook + 4, rdf(camera_ + kCamEye + 4) + 0.0009f);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_) << "a view too short: the facing";
}

TEST_F(VsAim, LeavingTheAimDropsTheLockAndTheGamesWord) {
    pad(0, 200);
    world_pass();
    ASSERT_EQ(lock(p1_), p2_);
    wr32(rd32(p1_ + 0x494) + kLockWord, kGameWord);
    EXPECT_EQ(lock_word(p1_), kGameWord) << "a lock on the opponent keeps the game's word";
    put(p2_, -10, 0);  // behind him now
    world_pass();
    EXPECT_EQ(lock(p1_), 0u);
    EXPECT_EQ(lock_word(p1_), 0u);
}

// --- aiming: explosive props -------------------------------------------------------

TEST_F(VsAim, APropWinsOnlyWithinPointEightOfTheOpponentsDistance) {
    put(p2_, 12, 0);
    pad(0, 200);
    const uint32_t far = bomb(10, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_) << "100 > 0.64 x 144";
    put(far, 9, 0);
    set_lock(p1_, p2_);
    world_pass();
    EXPECT_EQ(lock(p1_), far) << "81 <= 92.16";
    EXPECT_EQ(lock_word(p1_), 0u);
}

TEST_F(VsAim, WithTheOpponentOutsideTheConeAnyPropInItWins) {
    put(p2_, 0, 12);
    pad(0, 200);
    const uint32_t w = bomb(30, 1);
    set_lock(p1_, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), w);
    EXPECT_EQ(lock_word(p1_), 0u);
}

TEST_F(VsAim, TheBestAimedPropWinsLessTwoThousandthsPerUnit) {
    put(p2_, 0, 12);
    pad(0, 200);
    // Straight ahead at 20 (1 - 0.04) against 2 degrees off at 5
    // (0.99939 - 0.01): the nearer one.
    const uint32_t ahead = bomb(20, 0);
    const uint32_t near = bomb(4.9970f, 0.1745f);
    world_pass();
    EXPECT_EQ(lock(p1_), near);
    // Equal scores: the first listed stays.
    put(near, 20, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), ahead);
}

TEST_F(VsAim, PropsThatDoNotCount) {
    put(p2_, 0, 12);
    pad(0, 200);
    struct Case {
        const char* what;
        float x, y;
        const char* name;
        int32_t health;
    } cases[] = {
        {"dead", 10, 0, "BOMB", 0},
        {"no bomb in the name", 10, 0, "barrel", 50},
        {"too far", 35.1f, 0, "BOMB", 50},
        {"too near", 0.45f, 0, "BOMB", 50},
        {"outside the cone", 10, 8, "BOMB", 50},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_nwobjs = 0;
        bomb(k.x, k.y, 0, k.name, k.health);
        world_pass();
        EXPECT_EQ(lock(p1_), 0u);
    }
    coop_nwobjs = 0;
    const uint32_t w = bomb(35.0f, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), w) << "35 units is in range";
    set_switch("MK_VS_NOBOMBAIM", "1");
    world_pass();
    EXPECT_EQ(lock(p1_), w) << "a prop he locked stays while he is not aimed at the opponent";
    set_lock(p1_, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), 0u) << "MK_VS_NOBOMBAIM";
}

TEST_F(VsAim, APropBeyondOnePointSixMustBeInSight) {
    put(p2_, 0, 12);
    pad(0, 200);
    put(p1_, 1, 2, 3);
    const uint32_t w = bomb(10, 2, 4);  // 9 units ahead, a unit higher
    blocked_ = true;
    world_pass();
    EXPECT_EQ(lock(p1_), 0u);
    ASSERT_EQ(sights_.size(), 1u);
    // From his eye 1.5 up toward the prop's middle (0.8 up), 1.5 units short.
    const sight_line& s = sights_[0];
    EXPECT_FLOAT_EQ(s.from[0], 1.0f);
    EXPECT_FLOAT_EQ(s.from[1], 2.0f);
    EXPECT_FLOAT_EQ(s.from[2], 4.5f);
    EXPECT_FLOAT_EQ(s.to[0], 8.5f);
    EXPECT_FLOAT_EQ(s.to[1], 2.0f);
    EXPECT_NEAR(s.to[2], 4.5f + (4.8f - 4.5f) * 7.5f / 9.0f, 1e-5);
    blocked_ = false;
    world_pass();
    EXPECT_EQ(lock(p1_), w);
    // MK_VS_BOMBNOLOS: no sight test.
    blocked_ = true;
    set_lock(p1_, 0);
    sights_.clear();
    set_switch("MK_VS_BOMBNOLOS", "1");
    world_pass();
    EXPECT_EQ(lock(p1_), w);
    EXPECT_TRUE(sights_.empty());
}

TEST_F(VsAim, APropWithinOnePointSixNeedsNoSight) {
    put(p2_, 0, 12);
    pad(0, 200);
    blocked_ = true;
    const uint32_t w = bomb(1.6f, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), w);
    EXPECT_TRUE(sights_.empty());
    put(w, 1.7f, 0);
    set_lock(p1_, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), 0u);
    EXPECT_EQ(sights_.size(), 1u);
}

TEST_F(VsAim, ALockedPropStaysUntilHeAimsAtTheOpponent) {
    put(p2_, 0, 12);
    pad(0, 200);
    const uint32_t w = bomb(10, 0);
    world_pass();
    ASSERT_EQ(lock(p1_), w);
    put(w, -10, 0);  // out of his aim
    world_pass();
    EXPECT_EQ(lock(p1_), w);
    put(p2_, 12, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
    EXPECT_EQ(lock_word(p1_), 0u);
}

TEST_F(VsAim, EntriesOfTheListsThatAreNoObjectsAreSkipped) {
    // Null, below the guest's objects, and one whose fields would run past
    // the end of guest memory.
    const uint32_t bad[] = {0, 0xFFFF, 0x87FFFFF0};
    put(p2_, 0, 12);
    pad(0, 200);
    for (uint32_t b : bad) coop_wobjs[coop_nwobjs++] = b;
    const uint32_t w = bomb(10, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), w);
    put(p2_, 5.5f, 0);
    for (uint32_t b : bad) coop_chars[coop_nchars++] = b;
    const uint32_t e = enemy(0, 5);
    pad(0, 0, 0, 0, true);
    world_pass();
    EXPECT_EQ(lock(p1_), e);
}

// --- not aiming: the press, the reach, level enemies ---------------------------------

TEST_F(VsAim, NotAimingTheLockHoldsFifteenHundredMsAfterAnAttackPress) {
    put(p2_, 6.9f, 0);
    pad(0, 0, 0, 0, true);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
    now() += 1500;
    pad(0, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_) << "1500 ms after the press";
    now() += 1;
    world_pass();
    EXPECT_EQ(lock(p1_), 0u) << "1501 ms";
}

TEST_F(VsAim, NotAimingTheOpponentBeyondSevenUnitsIsNoLock) {
    set_lock(p1_, p2_);
    put(p2_, 7.01f, 0);
    pad(0, 0, 0, 0, true);
    world_pass();
    EXPECT_EQ(lock(p1_), 0u);
    EXPECT_EQ(lock_word(p1_), kGameWord) << "dropping the lock here leaves the game's word";
    put(p2_, 0, -7.0f);  // behind him: no facing test here
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
}

TEST_F(VsAim, TheSwitchesOfTheHoldAndTheReach) {
    set_switch("MK_VS_TGTMS", "300");
    set_switch("MK_VS_TGTR", "12");
    put(p2_, 11.9f, 0);
    pad(0, 0, 0, 0, true);
    now() += 300;
    pad(0, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
    now() += 1;
    world_pass();
    EXPECT_EQ(lock(p1_), 0u);
    // MK_VS_OLDTGT: the opponent, however far and whenever he pressed.
    set_switch("MK_VS_OLDTGT", "1");
    put(p2_, 30, 0);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
}

TEST_F(VsAim, ANearerLevelEnemyTakesTheLockAfterAPress) {
    put(p2_, 5.5f, 0);
    const uint32_t e = enemy(0, 5.0f);
    pad(0, 0, 0, 0, true);
    world_pass();
    EXPECT_EQ(lock(p1_), e);
    now() += 1501;
    world_pass();
    EXPECT_EQ(lock(p1_), 0u) << "without a recent press not even the opponent";
    // The opponent nearer: the rules of the opponent.
    put(p2_, 4.9f, 0);
    pad(0, 0, 0, 0, true);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
}

TEST_F(VsAim, EnemiesThatDoNotCount) {
    put(p2_, 6.5f, 0);
    struct Case {
        const char* what;
        float x;
        int32_t health;
        uint32_t kind;
        int level;
    } cases[] = {
        {"six units away", 6.0f, 80, 3, 5},
        {"dead", 2.0f, 0, 3, 5},
        {"not an enemy", 2.0f, 80, 2, 5},
        {"a level without enemies", 2.0f, 80, 3, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_nchars = 0;
        const uint32_t e = enemy(-k.x, 0, k.health);
        wr32(e + 0x114, k.kind);
        wr32(kLevelWord, static_cast<uint32_t>(k.level));
        pad(0, 0, 0, 0, true);
        world_pass();
        EXPECT_EQ(lock(p1_), p2_);
    }
    // Of two, the nearer.
    coop_nchars = 0;
    wr32(kLevelWord, 5);
    enemy(-3, 0);
    const uint32_t nearer = enemy(0, 2.9f);
    world_pass();
    EXPECT_EQ(lock(p1_), nearer);
}

// --- the switches, the players, the callers ----------------------------------------

TEST_F(VsAim, MK_VS_NOTGTClearsTheLock) {
    set_switch("MK_VS_NOTGT", "1");
    set_lock(p1_, p2_);
    pad(0, 200);
    world_pass();
    EXPECT_EQ(lock(p1_), 0u);
    EXPECT_EQ(lock_word(p1_), kGameWord);
}

TEST_F(VsAim, Player2AimsWithHisOwnPad) {
    put(p1_, 20, 0);  // ahead of player 2 at 10, facing +x
    pad(1, 200);
    world_pass();
    EXPECT_EQ(lock(p2_), p1_);
    EXPECT_EQ(lock(p1_), 0u) << "player 1 neither aims nor pressed";
    pad(1, 0);
    pad(0, 200);
    world_pass();
    EXPECT_EQ(lock(p2_), 0u);
}

TEST_F(VsAim, InAnotherSlotOnlyThatSlotsPlayerIsRewritten) {
    set_players(3);
    const uint32_t p3 = hero(5, 0);  // 5 units from either
    take_by_hand(1, p3);
    coop_slot_set(1);
    set_lock(p1_, 0xABC0000);
    // Player 2's press does not hold player 3's lock.
    pad(1, 0, 0, 0, true);
    set_lock(p3, p1_);
    vs_targets();
    EXPECT_EQ(lock(p1_), 0xABC0000u) << "player 1's lock is rewritten only with slot 0 live";
    EXPECT_EQ(lock(p3), 0u);
    coop_slot_set(0);
}

TEST_F(VsAim, EveryCallOfAFrameGivesTheSameAnswer) {
    pad(0, 200);
    const uint32_t w = bomb(8, 0.2f);
    put(p2_, 12, 0);
    set_switch("MK_VS_AIMLOG", "1");
    LogLines log;
    world_pass();
    vs_targets();
    vs_targets();
    EXPECT_EQ(lock(p1_), w);
    EXPECT_EQ(count_of(log.text(), "[VSBOMB]"), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[VSAIM] P1 aim dir"), 1u) << log.text();
}

TEST_F(VsAim, MissingPlayersAreSkipped) {
    pad(0, 200);
    coop_p2 = 0;
    set_lock(p1_, 0x12340000);
    vs_targets();
    EXPECT_EQ(lock(p1_), 0x12340000u) << "no opponent";
    coop_p2 = p2_;
    wr32(p1_ + 0x494, 0xFFFF);
    vs_targets();
    wr32(p1_ + 0x494, 0);
    vs_targets();
    coop_first_char = 0;
    vs_targets();
    EXPECT_EQ(lock(p2_), 0u) << "player 2 does not aim";
}

// --- the logs ----------------------------------------------------------------------

TEST_F(VsAim, TheAimLines) {
    set_switch("MK_VS_AIMLOG", "1");
    put(p2_, 10, 0);
    {
        LogLines log;
        pad(0, 200, 100, -200);  // a stick short of steering
        world_pass();
        now() += 699;
        world_pass();
        const char* line = "[VSAIM] P1 aim dir 1.00 0.00 (stick 100 -200, faces 1.00 0.00), to the other 10.00 0.00\n";
        EXPECT_EQ(count_of(log.text(), line), 1u) << log.text();
        EXPECT_TRUE(log.has("[VSAIM] P1 aims: locked on the other (10.0 away, 0 degrees off)\n")) << log.text();
        EXPECT_EQ(count_of(log.text(), "[VSAIM] P1 aims:"), 1u) << "only when it changes";
    }
    {
        LogLines log;
        now() += 1;
        put(p2_, 0, -10);
        world_pass();
        EXPECT_EQ(count_of(log.text(), "[VSAIM] P1 aim dir"), 1u) << "700 ms later";
        EXPECT_TRUE(log.has("[VSAIM] P1 aims: no lock (10.0 away, 90 degrees off)\n")) << log.text();
    }
}

TEST_F(VsAim, TheBombLinesAreTheFirstThirty) {
    put(p2_, 0, 12);
    pad(0, 200);
    const uint32_t w = bomb(10, 0, 0, "BOMB_crate");
    LogLines log;
    for (int i = 0; i < 31; i++) {
        set_lock(p1_, 0);
        world_pass();
    }
    EXPECT_EQ(lock(p1_), w);
    EXPECT_EQ(count_of(log.text(), "[VSBOMB] P1 aims at BOMB_crate\n"), 30u);
}

TEST_F(VsAim, TheRewriteLinesAreSixThenOneEveryFiveSeconds) {
    set_switch("MK_VS_AIMLOG", "1");
    put(p2_, 5, 0);
    LogLines log;
    for (int i = 0; i < 8; i++) {
        pad(0, 0, 0, 0, true);
        set_lock(p1_, 0x00AB0000);
        world_pass();
        now() += 1000;
    }
    now() += 3000;  // 5000 ms after the seventh
    pad(0, 0, 0, 0, true);
    set_lock(p1_, 0x00AB0000);
    world_pass();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[VSAIM] t "), 8u) << text;
    EXPECT_TRUE(log.has("[VSAIM] t 50001 P1's target was 00AB0000 (rewrite 1)\n")) << text;
    EXPECT_TRUE(log.has("[VSAIM] t 56001 P1's target was 00AB0000 (rewrite 7)\n")) << text;
    EXPECT_TRUE(log.has("[VSAIM] t 61001 P1's target was 00AB0000 (rewrite 8)\n")) << text;
    EXPECT_EQ(lock(p1_), p2_);
}

// --- the lock release ----------------------------------------------------------------

TEST_F(VsAim, TheReleaseIsSkippedForAPlayerWhoDoesNotAim) {
    const uint32_t comp = rd32(p1_ + 0x494);
    struct Case {
        const char* what;
        uint8_t trigger;
        const char* oldaim;
        bool versus;
        bool skipped;
    } cases[] = {
        {"trigger 30", 30, nullptr, true, true},
        {"trigger 31", 31, nullptr, true, false},
        {"MK_VS_OLDAIM", 255, "1", true, true},
        {"not versus", 0, nullptr, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_switch("MK_VS_OLDAIM", k.oldaim);
        set_switch("MK_VERSUS", k.versus ? "1" : nullptr);
        pad(0, k.trigger);
        set_lock(p1_, p2_);
        const GuestCallResult r =
            GuestCall(kLockRelease).ecx(comp).eax(0x7777).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, k.skipped ? 0x7777u : 0u);
        EXPECT_EQ(lock(p1_), k.skipped ? p2_ : 0u);
        EXPECT_EQ(lock_word(p1_), k.skipped ? kGameWord : 0u);
    }
}

TEST_F(VsAim, TheReleaseOfPlayer2sAndOfOthersComponents) {
    const uint32_t e = enemy(3, 3);
    set_lock(e, p1_);
    set_lock(p2_, p1_);
    pad(1, 10);
    GuestCall(kLockRelease).ecx(rd32(p2_ + 0x494)).pops(0).result(Result::Eax).run();
    EXPECT_EQ(lock(p2_), p1_) << "player 2's kept";
    pad(1, 100);
    GuestCall(kLockRelease).ecx(rd32(p2_ + 0x494)).pops(0).result(Result::Eax).run();
    EXPECT_EQ(lock(p2_), 0u) << "he aims: released";
    GuestCall(kLockRelease).ecx(rd32(e + 0x494)).pops(0).result(Result::Eax).run();
    EXPECT_EQ(lock(e), 0u) << "an enemy's: released";
    EXPECT_EQ(lock_word(e), 0u);
}

TEST_F(VsAim, TheWorldPassDoesNotClearTheLockOfAPlayerWhoDoesNotAim) {
    // Player 1 stands idle in player 2's pass: the game releases his lock.
    walked_ = {p1_};
    put(p2_, 5, 0);
    pad(0, 0, 0, 0, true);
    set_lock(p1_, p2_);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_);
    EXPECT_EQ(lock_word(p1_), kGameWord) << "the release skipped";
    pad(0, 200);
    set_lock(p1_, p2_);
    world_pass();
    EXPECT_EQ(lock(p1_), p2_) << "aimed again after the pass";
    EXPECT_EQ(lock_word(p1_), 0u) << "the game's release ran";
    // MK_VS_OLDAIM: never released, and the aim trigger means nothing.
    set_switch("MK_VS_OLDAIM", "1");
    set_lock(p1_, p2_);
    world_pass();
    EXPECT_EQ(lock_word(p1_), kGameWord);
    EXPECT_EQ(lock(p1_), p2_) << "the not-aiming rules: in reach, pressed";
    put(p2_, 0, 5);  // outside the aiming cone, in reach
    world_pass();
    EXPECT_EQ(lock(p1_), p2_) << "no aiming branch under MK_VS_OLDAIM";
}

// --- the versus frame ------------------------------------------------------------

class VsAimFrame : public DuelBench {};

TEST_F(VsAimFrame, TheVersusFrameRewritesBothLocks) {
    const uint32_t c1 = rd32(p1_ + 0x494), c2 = rd32(p2_ + 0x494);
    wr32(c1 + kLock, p2_);
    wr32(c2 + kLock, p1_);
    frame();
    EXPECT_EQ(rd32(c1 + kLock), 0u) << "10 units apart, no attack pressed";
    EXPECT_EQ(rd32(c2 + kLock), 0u);
    vs_atk_t[0] = static_cast<uint32_t>(now()) | 1;
    place(p2_, -3.0f, 0.0f, 0.0f);
    frame();
    EXPECT_EQ(rd32(c1 + kLock), p2_);
    EXPECT_EQ(rd32(c2 + kLock), 0u);
}

}  // namespace
