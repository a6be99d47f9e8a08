// Downs and game over: the respawn wait, the two downs and what they leave,
// the game over with the real death (queued inside another context), the die
// method's override over the game's own die body (its callees faked), the
// down time, and the end-state, death-camera and camera overrides' notes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "blow.h"
#include "coop_test.h"
#include "guest/script_commands/command_bench.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Each test plants heroes in guest memory, sets the co-op globals by hand and then calls a co-op
// function directly or a game address through GuestCall. The results are read back from health
// words, down flags, log lines and the recorded calls of faked callees. DieBody is the witness for
// a real death: its first fake notes the dying character, and a hook in SetUp notes who was the
// player at that moment. clone() has to come before the downs, since it sets the mode, the players
// and the slots they work on. A second, smaller fixture runs the death camera command from a
// script state.
constexpr uint32_t kHealth = 0x2FC;
// This address holds a pointer to the camera record, so tests plant a record and write its address
// here.
constexpr uint32_t kCamera = 0x0043B164;
// Byte offset inside the record that kCamera points to; the camera tests read and write it as a
// single byte.
constexpr uint32_t kDeathCam = 0x18B;

// The game's die body runs with its callees faked: `cancel` is its first
// call for the dying character, `camera` the death camera of the player.
struct DieBody {
    // The address of `camera` is the same one that the camera test calls directly with three
    // arguments and pops(12), so while this struct lives its fake answers there instead of the
    // override.
    FakeFn cancel{0x000C8060, 4}, order{0x00054410, 16}, links{0x000C2700, 0}, clear_bit{0x00055CB0, 4},
        forget{0x0008C5A0, 0}, rewards{0x0008CAD0, 0}, camera{0x00069130, 12}, hud{0x000CC820, 0},
        status{0x000D34D0, 0}, effects{0x00081790, 0}, input{0x000816A0, 4}, finish{0x00082180, 0};
    DieBody() { hud.args(1); }
    // The characters the body ran for, and the player word at each run.
    std::vector<uint32_t> died() const {
        std::vector<uint32_t> v;
        // One `cancel` call stands for one run of the die body, so the size of this list is the
        // number of real deaths and its order is the order of dying.
        for (const FakeCall& c : cancel.recorded()) v.push_back(c.arg(0));
        return v;
    }
};

// Fixture for clone co-op: clone() builds the players, down_slot() and die() bring them down, and
// down_of() reads a player's flag whichever slot is live.
class CoopDowns : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        die_ = std::make_unique<DieBody>();
        // Who is the player when the body runs.
        die_->cancel.body([this](const FakeCall&) { player_at_death_.push_back(rd32(kPlayer)); });
        camera_ = guest_ram(0x200);
        wr32(kCamera, camera_);
    }
    // Clone co-op of `players`: player 1 and an extra player on a character
    // of his own in each slot; slot 0 live.
    void clone(int players) {
        set_coop_mode(3);
        set_players(players);
        p1_ = character(1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        // Player numbers run two ahead of slots: clone(4) fills px_[0] to px_[2], which are
        // players 2, 3 and 4.
        for (int s = 0; s < players - 1; s++) {
            px_[s] = character(1);
            take_by_hand(s, px_[s]);
        }
        // Tests expect slot 0 to be live at the start, and later check that it is live again after
        // a death in another slot.
        coop_slot_set(0);
    }
    // A hero of `role` (1 player, 3 enemy) whose die body finds its body
    // block (no attachments).
    uint32_t character(uint32_t role) {
        character_plan plan;
        plan.role = role;
        const uint32_t c = plant_character(plan);
        wr32(c + 0x3D0, guest_ram(0x200));
        return c;
    }
    // Slot `s`'s player goes down as the death guard puts him down.
    void down_slot(int s) {
        // coop_p2_down_now works on the live slot, so slot `s` is made live for the call and the
        // former one is put back, even when that call ends the game and runs the real death.
        const int was = coop_slot_cur;
        coop_slot_set(s);
        coop_p2_down_now();
        coop_slot_set(was);
    }
    // The die method takes the character in ecx and nothing on the stack; without an explicit
    // return address the caller in the log lines is left to GuestCall.
    void die(uint32_t c) { GuestCall(0x000838E0).ecx(c).pops(0).result(Result::None).run(); }
    int down_of(int s) {
        int v = 0;
        // The live slot's flag sits in coop_down[1] itself, so the peeked copy counts just for the
        // slots that are not live.
        coop_slot_peek(s, &coop_down[1], &v, sizeof v);
        return s == coop_slot_cur ? coop_down[1] : v;
    }

public:
    // Versus on, its state word, and a round begun `age` ms ago.
    void versus_round(uint32_t state, uint32_t age) {
        // Public because the table lambdas sit in a class derived from this fixture and call
        // through a CoopDowns&, which C++ refuses for a protected member.
        set_versus_on(1);
        vs_state = state;
        // The round start is a time stamp, not a duration: age 2999 stores now - 2999, in 32-bit
        // unsigned arithmetic that may wrap.
        vs_round_t0 = static_cast<uint32_t>(now()) - age;
    }

protected:
    // Held by pointer so that a test can drop the fakes early and let the real addresses answer.
    std::unique_ptr<DieBody> die_;
    // Grows by one entry per run of the body and is not cleared between table rows, unlike the
    // call list of `cancel`.
    std::vector<uint32_t> player_at_death_;
    uint32_t camera_ = 0, p1_ = 0, px_[3] = {};
};

// The difficulty gives 15, 30, 45 and 45 seconds, and a numeric MK_COOP_RESPAWN replaces it, 0
// included. Text such as "soon" falls back to the difficulty, 99999999999 is held at the 32-bit
// maximum, and versus gives that maximum even with 5000 set.
TEST_F(CoopDowns, RespawnWaitByDifficultySwitchAndVersus) {
    const struct {
        const char* difficulty;
        const char* respawn;
        bool versus;
        uint32_t want;
    } cases[] = {
        {"0", nullptr, false, 15000},        {"1", nullptr, false, 30000},    {"2", nullptr, false, 45000},
        {"3", nullptr, false, 45000},        {"3", "0", false, 0},            {"0", "123456", false, 123456},
        {"1", "99999999999", false, 0xFFFFFFFFu}, {"2", "soon", false, 45000}, {"0", "5000", true, 0xFFFFFFFFu},
    };
    for (const auto& k : cases) {
        set_switch("MK_COOP_DIFFICULTY", k.difficulty);
        // A null takes the switch away, so a row without an override does not inherit one from the
        // row before.
        set_switch("MK_COOP_RESPAWN", k.respawn);
        set_versus_on(k.versus);
        EXPECT_EQ(coop_respawn_wait(), k.want) << k.difficulty << " " << (k.respawn ? k.respawn : "-");
        // The second function has to agree with the first on these rows, versus included.
        EXPECT_EQ(coop_respawn_wait_x(), k.want);
    }
}

TEST_F(CoopDowns, PlayerOneGoesDownOnlyWhileAnExtraPlayerIsUp) {
    clone(2);
    set_switch("MK_COOP_DIFFICULTY", "0");
    // As a signed number this is -10: the blow has already taken him below zero, and the down has
    // to lift him to 1.
    wr32(p1_ + kHealth, 0xFFFFFFF6u);
    {
        LogLines log;
        coop_p1_down_now();
        EXPECT_TRUE(log.has("[COOPDEATH] P1 down (P2 alive): held at 1 health, respawn in 15000 ms\n")) << log.text();
    }
    EXPECT_EQ(rd32(p1_ + kHealth), 1u);
    EXPECT_EQ(coop_down[0], 1);
    // The stamp is kept as a signed int while the clock is wider, so both sides are cut to 32
    // unsigned bits before they are compared.
    EXPECT_EQ(static_cast<uint32_t>(coop_down_t[0]), static_cast<uint32_t>(now()));
    // Already down: the time stays.
    now() += 700;
    coop_p1_down_now();
    // If a second call renewed the stamp, repeated blows would push the respawn away; it must
    // still be the one from 700 ms ago.
    EXPECT_EQ(static_cast<uint32_t>(coop_down_t[0]), static_cast<uint32_t>(now()) - 700);

    // Three states in which player 1 must not be put down, one blocker per row.
    const struct {
        const char* name;
        void (*plant)(CoopDowns&);
    } refused[] = {
        {"player 2 down", [](CoopDowns&) { coop_down[1] = 1; }},
        {"game over", [](CoopDowns&) { coop_gameover = 1; }},
        {"no first character", [](CoopDowns&) { coop_first_char = 0xFFFF; }},
    };
    for (const auto& k : refused) {
        // The flags, the first character and the health go back to a state that would allow the
        // down, so that a refusal comes from the row's own blocker.
        coop_down[0] = coop_down[1] = 0;
        coop_gameover = 0;
        coop_first_char = p1_;
        wr32(p1_ + kHealth, 40);
        k.plant(*this);
        coop_p1_down_now();
        EXPECT_EQ(coop_down[0], 0) << k.name;
        // The planted 40 differs from the 1 a down writes, so an unchanged value shows that the
        // refused call did not touch his health.
        EXPECT_EQ(rd32(p1_ + kHealth), 40u) << k.name;
    }
}

TEST_F(CoopDowns, ExtraPlayerDownKeepsHisWeaponFlagsAndHealth) {
    clone(2);
    // The two objects carry opposite halves of the bits 0x21000, with the other bits set too.
    // 0xFFFDFFFF masked gives 0x01000 and 0xFFFFEFFF gives 0x20000, so the record must hold those
    // two bits and nothing else.
    const uint32_t a = guest_ram(0x200), b = guest_ram(0x200);
    wr32(a + 0x110, ~0x20000u);  // 0x01000 alone of the two bits
    wr32(b + 0x110, ~0x01000u);  // 0x20000 alone
    coop_np2w = 3;
    coop_p2w[0] = a;
    coop_p2w[1] = 0xFFFF;  // no object
    coop_p2w[2] = b;
    // A stale value just past the three entries; the down has to clear it to 0 rather than leave
    // it for a later, longer list.
    coop_p2w_vis[3] = 77;
    LogLines log;
    coop_p2_down_now();
    EXPECT_EQ(coop_p2w_vis_n, 3);
    EXPECT_EQ(coop_p2w_vis[0], 0x01000u);
    EXPECT_EQ(coop_p2w_vis[1], 0u);
    EXPECT_EQ(coop_p2w_vis[2], 0x20000u);
    EXPECT_EQ(coop_p2w_vis[3], 0u);
    EXPECT_EQ(coop_down[1], 1);
    EXPECT_EQ(static_cast<uint32_t>(coop_down_t[1]), static_cast<uint32_t>(now()));
    EXPECT_EQ(rd32(px_[0] + kHealth), 1u);
    EXPECT_EQ(coop_gameover, 0);
    // Already down: neither his time nor his flags move.
    now() += 500;
    // If the second call recorded the flags again, entry 0 would now become 0. The kept 0x01000
    // shows that an already downed player is skipped before that step.
    wr32(a + 0x110, 0);
    coop_p2_down_now();
    EXPECT_EQ(static_cast<uint32_t>(coop_down_t[1]), static_cast<uint32_t>(now()) - 500);
    EXPECT_EQ(coop_p2w_vis[0], 0x01000u);
    // One line for two calls. No difficulty is set in this test, and the wait is the 30000 ms that
    // difficulty "1" gives.
    EXPECT_EQ(count_of(log.text(), "[COOPDEATH] P2 down: respawn in 30000 ms\n"), 1u) << log.text();
}

TEST_F(CoopDowns, ExtraPlayerDownWithoutTheGuardOrInVersus) {
    clone(2);
    // With this switch the down leaves him at 0 health instead of holding him at 1.
    set_switch("MK_COOP_NOHPGUARD", "1");
    coop_down[0] = 1;
    set_versus_on(1);
    LogLines log;
    coop_p2_down_now();
    EXPECT_EQ(rd32(px_[0] + kHealth), 0u);
    EXPECT_EQ(coop_down[1], 1);
    // Both players are down at this point, which outside versus would be the game over.
    EXPECT_EQ(coop_gameover, 0) << "versus has no game over of its own here";
    EXPECT_EQ(log.text().find("[COOPDEATH]"), std::string::npos);
}

TEST_F(CoopDowns, TwoPlayersPlayerTwoLastDiesTheRealDeathInHisContext) {
    clone(2);
    coop_down[0] = 1;
    wr8(camera_ + kDeathCam, 0);
    LogLines log;
    // This one call does the whole chain: the down, the game over since nobody is left up, then
    // the death run through the die method in player 2's context.
    coop_p2_down_now();
    EXPECT_EQ(coop_gameover, 1);
    EXPECT_EQ(coop_gameover_t, static_cast<uint32_t>(now()));
    EXPECT_EQ(coop_last_p2, 1);
    EXPECT_EQ(coop_real_death_done, 1);
    EXPECT_EQ(die_->died(), std::vector<uint32_t>{px_[0]});
    EXPECT_EQ(player_at_death_, std::vector<uint32_t>{px_[0]}) << "in his own context";
    EXPECT_EQ(rd32(kPlayer), p1_) << "the context left";
    // The return address the first callee sees lies two bytes past the die method's entry at
    // 0x000838E0.
    EXPECT_EQ(die_->cancel.recorded()[0].ra, 0x000838E2u);
    EXPECT_EQ(rd32(px_[0] + kHealth), 0u);
    // Player 1 was already down, yet the game over takes his health to 0 as well, so neither hero
    // is left at the held value of 1.
    EXPECT_EQ(rd32(p1_ + kHealth), 0u);
    EXPECT_EQ(rd8(camera_ + kDeathCam), 1u);
    EXPECT_TRUE(log.has("[COOPDEATH] P2 down while P1 is down: game over (player 1's own death)\n"));
    EXPECT_TRUE(log.has("[COOPDEATH] game over: the level had the death cam off (camera +18B 0): on\n"));
    EXPECT_TRUE(log.has("[COOPDEATH] game over: player 2's death (die method, death cam, player " + hex_word(px_[0]) +
                        ")\n"))
        << log.text();
    // Further downs do nothing while the game over lasts.
    coop_down[1] = 0;
    // His flag was cleared just above, so coop_gameover alone is left to refuse this call.
    coop_p2_down_now();
    EXPECT_EQ(coop_down[1], 0);
}

TEST_F(CoopDowns, RealDeathSwitchesPlayerOneAndTheDeathCamera) {
    clone(2);
    // The first switch gives the death to player 1 although player 2 fell last; the second leaves
    // the level's death camera byte at 0.
    set_switch("MK_COOP_NOP2LASTCAM", "1");
    set_switch("MK_COOP_NODEATHCAMON", "1");
    coop_down[0] = 1;
    wr8(camera_ + kDeathCam, 0);
    LogLines log;
    coop_p2_down_now();
    EXPECT_EQ(coop_last_p2, 0);
    EXPECT_EQ(die_->died(), std::vector<uint32_t>{p1_});
    EXPECT_EQ(player_at_death_, std::vector<uint32_t>{p1_});
    // The body ran for player 1 as the player, so it went on to the camera call, which the fake
    // counts.
    EXPECT_EQ(die_->camera.count(), 1u) << "the game's own death camera";
    EXPECT_EQ(rd8(camera_ + kDeathCam), 0u);
    EXPECT_TRUE(log.has("[COOPDEATH] game over: player 1's death (die method, death cam)\n")) << log.text();
}

TEST_F(CoopDowns, RealDeathOnAFullSlotStackLeavesItAsItWas) {
    clone(3);
    coop_last_p2 = 1;
    // Eight markers fill the stack, so the death cannot push its own. The top one is 1: a careless
    // pop would make slot 1 live and take away a marker that belongs to someone else.
    for (int i = 0; i < 8; i++) coop_slot_push(i == 7 ? 1 : -1);
    coop_p1_real_death();
    EXPECT_EQ(die_->died(), std::vector<uint32_t>{px_[0]});
    EXPECT_EQ(player_at_death_, std::vector<uint32_t>{px_[0]});
    EXPECT_EQ(coop_slot_sp, 8);
    EXPECT_EQ(coop_slot_ret[7], 1) << "another's marker is not popped for ours";
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

TEST_F(CoopDowns, RealDeathKeepsTheGuestRegisters) {
    clone(2);
    // The death is started from co-op code in the middle of the game's own work, so the registers
    // and the stack pointer must come back as they were; three distinct values would also show a
    // swap.
    g_eax = 0x11, g_ecx = 0x22, g_edx = 0x33;
    const uint32_t esp = g_esp;
    coop_p1_real_death();
    EXPECT_EQ(die_->died(), std::vector<uint32_t>{p1_});
    EXPECT_EQ(g_eax, 0x11u);
    EXPECT_EQ(g_ecx, 0x22u);
    EXPECT_EQ(g_edx, 0x33u);
    EXPECT_EQ(g_esp, esp);
}

TEST_F(CoopDowns, RealDeathInsideAContextWaitsForPlayerOne) {
    clone(2);
    coop_down[0] = 1;
    // The context is entered by hand first, so the down below happens while player 2 is already
    // the player.
    ASSERT_EQ(mk_coop_enter_ctx(), 1);
    {
        LogLines log;
        coop_p2_down_now();
        EXPECT_TRUE(log.has("[COOPDEATH] game over: player 1's death queued (in player 2's context now)\n"))
            << log.text();
    }
    EXPECT_EQ(coop_gameover, 1);
    // The game over is set at once, but the death is put off: pending is 1, done is 0 and the body
    // has not run.
    EXPECT_EQ(coop_real_death_pending, 1);
    EXPECT_EQ(coop_real_death_done, 0);
    EXPECT_TRUE(die_->died().empty());
    mk_coop_leave();
    // The downs phase's next frame in player 1's own context.
    now() += 16;
    // The first call outside the context works off the queue. It still runs the death for player
    // 2, the last to fall, and enters his context itself to do so.
    coop_p1_real_death();
    EXPECT_EQ(coop_real_death_pending, 0);
    EXPECT_EQ(coop_real_death_done, 1);
    EXPECT_EQ(die_->died(), std::vector<uint32_t>{px_[0]});
    EXPECT_EQ(player_at_death_, std::vector<uint32_t>{px_[0]});
    EXPECT_EQ(rd32(kPlayer), p1_);
}

TEST_F(CoopDowns, FourPlayersTheGameEndsWithTheLastUp) {
    clone(4);
    coop_p1_down_now();  // player 1, players 2 to 4 up
    down_slot(1);        // player 3
    down_slot(0);        // player 2: player 4 still up
    EXPECT_EQ(coop_down[0], 1);
    // Each flag is 0 or 1, so a sum of 2 means that both are down.
    EXPECT_EQ(down_of(0) + down_of(1), 2);
    EXPECT_EQ(coop_gameover, 0);
    EXPECT_TRUE(die_->died().empty());
    down_slot(2);  // player 4
    EXPECT_EQ(coop_gameover, 1);
    // The dying character comes from the slot that was live when the last player fell, here slot
    // 2, not from slot 0.
    EXPECT_EQ(die_->died(), std::vector<uint32_t>{px_[2]}) << "the last to fall dies";
    // down_slot gives the slot back after the death has run, and by then the player word must
    // already be player 1 again.
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

TEST_F(CoopDowns, DownTimeNamesTheExtraPlayerFirst) {
    clone(2);
    EXPECT_EQ(coop_down_time(), 0u);
    coop_down[0] = 1;
    coop_down_t[0] = static_cast<int>(now() - 9000);
    EXPECT_EQ(coop_down_time(), 9000u);
    coop_down[1] = 1;
    coop_down_t[1] = static_cast<int>(now() - 2500);
    // Player 1 has been down longer, 9000 ms against 2500 ms, but the extra player's time wins
    // whenever he is down.
    EXPECT_EQ(coop_down_time(), 2500u);
    EXPECT_EQ(coop_is_gameover(), 0);
    coop_gameover = 1;
    EXPECT_EQ(coop_is_gameover(), 1);
}

// The die method on each kind of character, as the game calls it.
TEST_F(CoopDowns, DieMethodTurnsPlayersDeathsIntoDowns) {
    // One row per kind of death. If the body does not run, the death was swallowed, and `down` and
    // `health` tell whether it became a down or was simply dropped.
    struct Case {
        const char* name;
        int players;
        const char* on;  // a switch set, or null
        void (*plant)(CoopDowns&);
        int who;  // 0 player 1, 1..3 slot who - 1's player, -1 an enemy
        bool body_runs;
        bool down;       // the dying player is down after it
        uint32_t health;  // his health after it (planted 100)
    };
    // Lambdas without captures turn into the plain function pointers the table holds, which is why
    // they get the fixture as a parameter.
    const auto none = [](CoopDowns&) {};
    // In versus a round younger than 3000 ms drops the death: 2999 is dropped and 3000 makes a
    // down. A nonzero state word drops it even at 9000 ms. Player 1's ordinary down leaves the
    // planted 100 alone, while player 2's down and player 1's in versus write 1.
    const Case cases[] = {
        {"player 2", 2, nullptr, none, 1, false, true, 1},
        {"player 2 without the down", 2, "MK_COOP_DIENODOWN", none, 1, false, false, 100},
        {"player 2 with his death on", 2, "MK_COOP_P2DIE", none, 1, true, false, 100},
        {"player 2 at the round's start", 2, nullptr, [](CoopDowns& t) { t.versus_round(0, 2999); }, 1, false, false, 100},
        {"player 2 in a round not fighting", 2, nullptr, [](CoopDowns& t) { t.versus_round(1, 9000); }, 1, false,
         false, 100},
        {"player 2 in a settled round", 2, nullptr, [](CoopDowns& t) { t.versus_round(0, 3000); }, 1, false, true, 1},
        {"player 2 at the round's start, stale deaths kept", 2, "MK_VS_STALEDIE",
         [](CoopDowns& t) { t.versus_round(0, 10); }, 1, false, true, 1},
        {"player 1 while player 2 is up", 2, nullptr, none, 0, false, true, 100},
        {"player 1 with his deaths on", 2, "MK_COOP_NODEATH", none, 0, true, false, 100},
        {"player 1 while player 2 is down", 2, nullptr, [](CoopDowns&) { coop_down[1] = 1; }, 0, true, false, 100},
        {"player 1 in versus at the round's start", 2, nullptr, [](CoopDowns& t) { t.versus_round(0, 0); }, 0, false,
         false, 100},
        {"player 1 in a settled versus round", 2, nullptr, [](CoopDowns& t) { t.versus_round(0, 3000); }, 0, false,
         true, 1},
        {"player 3, slot 0 live", 3, nullptr, none, 2, false, true, 1},
        {"player 3 without the down", 3, "MK_COOP_DIENODOWN", none, 2, false, false, 100},
        {"player 3 in versus", 3, nullptr, [](CoopDowns& t) { t.versus_round(0, 9000); }, 2, true, false, 100},
        {"an enemy", 2, nullptr, none, -1, true, false, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Rows share one fixture, so the co-op state, the versus switch and its state word are
        // reset before clone() plants fresh characters.
        coop_reset_for_tests();
        set_versus_on(0);
        vs_state = 0;
        clone(k.players);
        if (k.on) set_switch(k.on, "1");
        // Runs after clone() so that the row's state, such as player 2 already down, lies on top
        // of the finished setup.
        k.plant(*this);
        const uint32_t c = k.who == 0 ? p1_ : k.who > 0 ? px_[k.who - 1] : character(3);
        // The fakes outlive the row; without this the count of runs would include the deaths of
        // earlier rows.
        die_->cancel.calls.clear();
        die(c);
        EXPECT_EQ(die_->died().size(), k.body_runs ? 1u : 0u);
        const int down = k.who == 0 ? coop_down[0] : k.who > 0 ? down_of(k.who - 1) : 0;
        EXPECT_EQ(down, k.down ? 1 : 0);
        // The health is compared for swallowed deaths alone; where the body ran, the row's figure
        // is not checked.
        if (!k.body_runs) {
            EXPECT_EQ(rd32(c + kHealth), k.health);
        }
        EXPECT_EQ(coop_slot_cur, 0) << "the live slot given back";
        if (k.on) set_switch(k.on, nullptr);
    }
}

TEST_F(CoopDowns, DieMethodOutsideCloneModeIsTheGames) {
    clone(2);
    // The players and slots stay as clone() made them and just the mode changes, so the mode alone
    // hands both deaths to the game.
    set_coop_mode(1);
    die(px_[0]);
    die(p1_);
    EXPECT_EQ(die_->died(), (std::vector<uint32_t>{px_[0], p1_}));
    EXPECT_EQ(coop_down[0] | coop_down[1], 0);
}

TEST_F(CoopDowns, PlayerOneLastInTheGameOverAndHisSecondDeath) {
    clone(2);
    coop_down[1] = 1;
    {
        LogLines log;
        // The death that ends the game is let through here: the game's own body runs for player 1,
        // so his death camera is counted once.
        die(p1_);
        EXPECT_TRUE(log.has("[COOPDEATH] P1 down while every other player is down: game over (the game's own "
                            "death)\n"))
            << log.text();
    }
    EXPECT_EQ(coop_gameover, 1);
    EXPECT_EQ(die_->died(), std::vector<uint32_t>{p1_});
    EXPECT_EQ(die_->camera.count(), 1u);
    // After the real death, the level's own second death is swallowed, four lines at most.
    coop_real_death_done = 1;
    {
        LogLines log;
        // Five calls give four lines, and the unchanged count of deaths below shows that the fifth
        // is swallowed too, without a line.
        for (int i = 0; i < 5; i++) die(p1_);
        EXPECT_EQ(count_of(log.text(), "[COOPDEATH] game over: the level's own death of player 1 after ours, "
                                       "skipped (the death cam started again: 18 s, Varn Hollow bot run)\n"),
                  4u);
    }
    EXPECT_EQ(die_->died().size(), 1u);
    // With this switch the later death reaches the game's body again, so the count goes from one
    // to two.
    set_switch("MK_COOP_DIETWICE", "1");
    die(p1_);
    EXPECT_EQ(die_->died().size(), 2u);
}

TEST_F(CoopDowns, DieMethodLogsAndTheirCaps) {
    clone(2);
    // As a signed number this is -5, the health that the first line has to print.
    wr32(px_[0] + kHealth, 0xFFFFFFFBu);
    wr8(camera_ + kDeathCam, 7);
    LogLines log;
    for (int i = 0; i < 5; i++) {
        GuestCall(0x000838E0).ecx(px_[0]).ra(0x00084567).pops(0).run();
        now() += 250;
    }
    EXPECT_EQ(count_of(log.text(), "[COOPDEATH] die method on P2 (from 084567, health -5): skipped, he goes down "
                                   "for the respawn\n"),
              1u)
        << log.text();
    // The first call printed -5 and put him down at 1, so the next lines read 1. One and three
    // make four lines for five calls.
    EXPECT_EQ(count_of(log.text(), "[COOPDEATH] die method on P2 (from 084567, health 1): skipped"), 3u);
    EXPECT_EQ(count_of(log.text(), " hero die: actor " + hex_word(px_[0]) + " vt 001741C0 player? 0 hp -5 deathcam 7 "
                                   "caller 00084567\n"),
              1u);
    EXPECT_EQ(count_of(log.text(), "[COOP]       0 ms  hero die"), 1u) << "timed from the first probe line";
    // The loop moves the clock by 250 ms after each call, so the second probe line is stamped 250
    // ms after the first.
    EXPECT_EQ(count_of(log.text(), "[COOP]     250 ms  hero die"), 1u);
}

TEST_F(CoopDowns, DieMethodOnAnotherSlotsPlayerLogsHisNumber) {
    clone(4);
    wr32(px_[2] + kHealth, 0);
    LogLines log;
    // Slot 0 is live while the character belongs to slot 2, so the override must find the slot
    // from the character; slot 2 is printed as P4.
    GuestCall(0x000838E0).ecx(px_[2]).ra(0x00012345).pops(0).run();
    EXPECT_TRUE(log.has("[COOPDEATH] die method on P4 (from 012345, health 0): skipped, he goes down for the "
                        "respawn\n"))
        << log.text();
    EXPECT_EQ(down_of(2), 1);
    // The other two extra players must not be marked along with him.
    EXPECT_EQ(down_of(0) | down_of(1), 0);
}

TEST_F(CoopDowns, DieMethodWithoutACameraProbesNinetyNine) {
    clone(2);
    // An address without readable memory behind it: the probe prints 99 in place of the camera
    // byte instead of reading it.
    wr32(kCamera, 0x88000000u);
    LogLines log;
    die(p1_);
    EXPECT_TRUE(log.has("deathcam 99 caller")) << log.text();
}

TEST_F(CoopDowns, EndStateNotesTheEndAndRunsTheSetter) {
    set_coop_mode(3);
    const uint32_t manager = guest_ram(0x5000);
    // The state before the call, which the log line gives as "was 3"; the setter is then checked
    // at the same offset.
    wr32(manager + 0x4808, 3);
    const struct {
        uint32_t state;
        int seen;
    } cases[] = {{4, 0}, {6, 0}, {5, 1}};
    // Of these states just 5 marks the end as seen; 4 and 6 are logged and stored in the same way
    // but leave the note at 0.
    for (const auto& k : cases) {
        coop_end_seen = 0;
        LogLines log;
        const uint32_t eax =
            GuestCall(0x000F1230).ecx(manager).args({k.state}).ra(0x00012345).pops(4).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, k.state);
        EXPECT_EQ(rd32(manager + 0x4808), k.state) << "the game's setter ran";
        EXPECT_EQ(coop_end_seen, k.seen) << k.state;
        EXPECT_TRUE(log.has("  end-state " + std::to_string(k.state) + "  (mgr " + hex_word(manager) +
                            ", was 3, caller 00012345)\n"))
            << log.text();
        // Put back so that the next row starts from 3 and its line matches.
        wr32(manager + 0x4808, 3);
    }
}

TEST_F(CoopDowns, EndStateWithoutAManagerLogsMinusOne) {
    // The switch stands here in place of the clone mode that the previous test sets to get the
    // same line.
    set_switch("MK_COOPPROBE", "1");
    // A word below the records: the game never passes one, the setter still writes through it.
    LogLines log;
    GuestCall(0x000F1230).ecx(0xFFFF).args({5}).ra(0x00012345).pops(4).result(Result::Eax).run();
    EXPECT_TRUE(log.has("  end-state 5  (mgr 0000FFFF, was -1, caller 00012345)\n")) << log.text();
    // The end is noted from the state argument, so it does not depend on a readable manager.
    EXPECT_EQ(coop_end_seen, 1);
}

TEST_F(CoopDowns, CameraPlayerDiedLogsThenRunsTheCamera) {
    die_.reset();  // its fake camera would answer in place of the override
    set_coop_mode(3);
    const uint32_t scene = guest_ram(0x5000);
    // The camera's body reaches its manager through this pointer; the end state lands at +0x4808
    // of the planted record, the same offset the setter test uses.
    wr32(0x008D2484, scene);
    const uint32_t view = guest_ram(0x400);
    wr8(view + kDeathCam, 0);  // no special camera: the body ends the level
    const uint32_t where = guest_ram(0x10);
    LogLines log;
    GuestCall(0x00069130).ecx(view).args({0, 0, where}).pops(12).result(Result::None).run();
    EXPECT_TRUE(log.has("  camera player-died: cam " + hex_word(view) + " deathcam 0\n")) << log.text();
    // The camera's own body ended the level through the end-state override.
    EXPECT_EQ(rd32(scene + 0x4808), 5u);
    // Set by the end-state override, which shows that the override also catches calls made from
    // inside the game's own code.
    EXPECT_EQ(coop_end_seen, 1);
}

// The game's own blows through its damage method and the co-op guard, then
// the die calls the game makes: player 2 goes down at 1 and his death is
// swallowed; player 1, the last hero, falls and the game over runs his death.
TEST_F(CoopDowns, GameBlowsTakePlayerTwoDownAndPlayerOnesFallEndsTheGame) {
    clone(2);
    set_switch("MK_COOP_DIFFICULTY", "1");
    std::optional<Blow> blow;
    blow.emplace();
    // Both heroes must be prepared before the first blow, since each of them is struck once below.
    for (const uint32_t c : {p1_, px_[0]}) blow->prepare(c, 0x00174400);
    wr32(0x0043B160, rd32(p1_ + 0x494));
    wr32(px_[0] + kHealth, 30);
    {
        LogLines log;
        // 30 less 50 would be -20; the guard turns that into a down and holds him at 1.
        blow->land(px_[0], 50);
        EXPECT_EQ(rd32(px_[0] + kHealth), 1u);
        EXPECT_TRUE(log.has("[COOPDEATH] P2 down: respawn in 30000 ms\n")) << log.text();
    }
    EXPECT_EQ(coop_down[1], 1);
    EXPECT_EQ(coop_down_time(), 0u);
    // The game still calls his die method after the blow. He is already down, so the call must
    // change neither his health nor the time of his down.
    die(px_[0]);
    EXPECT_TRUE(die_->died().empty()) << "his death is swallowed";
    EXPECT_EQ(rd32(px_[0] + kHealth), 1u);
    now() += 1200;
    // Counted from the blow, since the swallowed die call did not renew the stamp.
    EXPECT_EQ(coop_down_time(), 1200u);

    wr32(p1_ + kHealth, 40);
    blow->land(p1_, 80);
    // 40 less 80 ends at 0, not at the 1 of a held player, because player 2 is down and cannot
    // keep the game going.
    EXPECT_EQ(rd32(p1_ + kHealth), 0u) << "nobody else up: player 1 can die";
    // The blow by itself does not end the game; that happens in the die call that follows.
    EXPECT_EQ(coop_gameover, 0);
    die(p1_);
    EXPECT_EQ(coop_gameover, 1);
    EXPECT_EQ(coop_gameover_t, static_cast<uint32_t>(now()));
    EXPECT_EQ(die_->died(), std::vector<uint32_t>{p1_});
    EXPECT_EQ(die_->camera.count(), 1u) << "the game's death camera";
    EXPECT_EQ(coop_is_gameover(), 1);
}

// The death camera command over a script state, as the level's script calls it.
class CoopDeathCamCommand : public HeroHookTestOn<CommandBench> {
protected:
    void SetUp() override {
        HeroHookTestOn<CommandBench>::SetUp();
        // Co-op counters and switches are cleared on the way in as well as on the way out, so that
        // line caps reached in one test do not carry into the next.
        coop_reset_for_tests();
        director_ = heap(0x200, 4);
        wr32(kCamera, director_);
        wr32(0x001BB2A4, 7);  // the level number
    }
    void TearDown() override {
        coop_reset_for_tests();
        HeroHookTestOn<CommandBench>::TearDown();
    }
    uint32_t director_ = 0;
};

TEST_F(CoopDeathCamCommand, LogsTheSwitchBeforeAndAfterWithCoopOn) {
    set_switch("MK_COOP", "clone");
    LogLines log;
    call(0x000A3DE0, {num(1)});
    EXPECT_EQ(rd8(director_ + kDeathCam), 1u) << "the command's own body";
    call(0x000A3DE0, {num(0)});
    // The third call has no camera record to read, so the line shows -1 for the byte before and
    // after.
    wr32(kCamera, 0xFFFF);  // no camera record
    call(0x000A3DE0, {num(1)});
    EXPECT_TRUE(log.has("[COOPDEATH] @AllowDeathCam: camera +18B 0 -> 1 (level 7)\n")) << log.text();
    EXPECT_TRUE(log.has("[COOPDEATH] @AllowDeathCam: camera +18B 1 -> 0 (level 7)\n"));
    EXPECT_TRUE(log.has("[COOPDEATH] @AllowDeathCam: camera +18B -1 -> -1 (level 7)\n"));
}

TEST_F(CoopDeathCamCommand, FortyLinesAndOnlyWithCoopOn) {
    // The probe switch alone must not bring out the line; it depends on MK_COOP, for which both
    // "clone" and "1" count as on.
    set_switch("MK_COOPPROBE", "1");
    {
        LogLines log;
        call(0x000A3DE0, {num(1)});
        EXPECT_EQ(count_of(log.text(), "@AllowDeathCam"), 0u);
    }
    set_switch("MK_COOP", "1");
    LogLines log;
    for (int i = 0; i < 41; i++) call(0x000A3DE0, {num(1)});
    // 41 calls pass the limit by one, so the last of them is not logged.
    EXPECT_EQ(count_of(log.text(), "@AllowDeathCam"), 40u);
}

}  // namespace
