// Co-op frames end to end with the step's threat, health and downs phases
// built: two players in clone mode through the real world update, one
// planted enemy. Player 2's blows, struck inside his own update, become his
// threat and damage notes in the next frame's threat phase; the enemy's
// death soon after his hit credits him through the game's real award on his
// record; the health scaling runs once, for player 1, and the twin taken
// over with player 1's scaled maximum is only noted; the stance multipliers
// are read from the current hero's record. An enemy's blow takes player 2
// down; the step's own downs phase holds him at 1 health and, after his
// respawn wait, gets him up beside player 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "blow.h"
#include "coop_test.h"
#include "frame_bench.h"
#include "mods/coop/coop_character.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step_notes.h"
#include "pathmap_planter.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300, kLastAttacker = 0x4BC;
constexpr uint32_t kLevelExperience = 0x90;

class CoopFrame3EndToEnd : public CoopFrameBench {
protected:
    // The enemy, registered as the level load registers every hero-class
    // actor, with the twin as his last attacker as the game's hit writes it.
    uint32_t plant_enemy(int32_t health) {
        const uint32_t e = hero(12.0f, 20.0f, health, 3);
        blow_.emplace();
        blow_->prepare(e, kHeroClass);
        wr32(e + kLastAttacker, twins_[0]);
        mk_coop_note_actor(e);
        return e;
    }
    // The threat entry of `c`, null when none.
    static coop_threat* entry_of(uint32_t c) {
        for (coop_threat& e : coop_thr)
            if (e.character == c) return &e;
        return nullptr;
    }
    // The damage note of `c`, null when none.
    static const coop_damage_note* note_of(uint32_t c) {
        for (const coop_damage_note& n : coop_lastdmg)
            if (n.character == c) return &n;
        return nullptr;
    }
    uint32_t p2_hpmax_set() {
        int32_t v = 0;
        coop_slot_peek(0, &coop_hpmax_set[1], &v, sizeof v);
        return static_cast<uint32_t>(v);
    }

    std::optional<Blow> blow_;
};

TEST_F(CoopFrame3EndToEnd, PlayerTwosBlowsBecomeHisThreatAndTheKillHisCredit) {
    set_switch("MK_COOP_OLDKILL", "1");  // the threat phase's kill credit gives the award
    plant_game(2);
    const uint32_t twin = twins_[0];
    const uint32_t enemy = plant_enemy(60);
    // The game's award: the record it is given, no type data, the rating
    // word, the kill's worth; the experience lands on that record.
    hero_callees()[0x000D26F0].returns_eax(coop_rec_addr);
    FakeFn type_data(0x0006CAB0, 0);
    type_data.args(1).returns_eax(0);
    FakeFn current_record(0x00098EE0, 0);
    current_record.returns_eax(coop_rec_addr);
    // His stance multipliers in the record the step reads them from.
    wrf(coop_rec_addr + 0x84, 1.25f);
    wrf(coop_rec_addr + 0x88, 0.75f);
    wrf(coop_rec_addr + 0x8C, 1.5f);
    FakeFn rating_word(0x000CB9D0, 0);
    rating_word.args(2);
    FakeFn worth(0x00099CA0, 0);
    worth.args(2).returns_eax(25);
    int added_in_context = -1;
    FakeFn add(0x0009DD90, 4);
    add.body([&](const FakeCall& k) {
        added_in_context = coop_depth & 1;
        wrf(k.ecx + kLevelExperience, rdf(k.ecx + kLevelExperience) + as_f32(k.arg(0)));
    });
    FakeFn base_handler(0x00086160, 8);
    FakeFn brain(0x000552D0, 8);
    // His swing, inside his update, lands the blow; the co-op combat notes
    // the hit on the enemy's threat entry as it lands.
    int32_t amount = 0;
    uint32_t hit_at = 0;
    hero_callees()[0x0009BFD0].body([&](const FakeCall&) {
        if (!amount || rd32(kPlayer) != twin) return;
        hit_at = coop_now();
        if (coop_threat* e = entry_of(enemy)) {
            e->hit_t = hit_at;
            e->last_hitter = 2;
        }
        blow_->land(enemy, amount);
        amount = 0;
    });
    const auto his = [](uint32_t offset) {
        uint32_t v = 0;
        coop_slot_peek(0, coop_s2 + kCoopRecordAt + offset, &v, 4);
        return as_f32(v);
    };

    LogLines log;
    frame(3001);
    frame(1);
    frame(100);
    ASSERT_EQ(p2_of(0), twin);
    EXPECT_EQ(coop_stance[0], 1.25f) << "the stance read in the step";
    EXPECT_EQ(coop_stance[1], 0.75f);
    EXPECT_EQ(coop_stance[2], 1.5f);
    // The health scaling: player 1 once, on the first frame; the twin was
    // prepared from his words.
    EXPECT_EQ(rd32(p1_ + kMaximum), 125u);
    EXPECT_EQ(rd32(twin + kMaximum), 125u);
    EXPECT_EQ(p2_hpmax_set(), 0u) << "the take-over comes after the scaling phase";
    ASSERT_NE(entry_of(enemy), nullptr) << "the enemy's entry made by the threat phase";
    EXPECT_EQ(entry_of(enemy)->health_prev, 60);

    amount = 20;
    frame();  // the blow lands in his update, after this frame's threat phase
    const int32_t after_first = static_cast<int32_t>(rd32(enemy + kHealth));
    ASSERT_LT(after_first, 60);
    ASSERT_GT(after_first, 0);
    EXPECT_EQ(p2_hpmax_set(), 125u) << "his first sight of player 1's scaled maximum only noted";
    EXPECT_EQ(rd32(twin + kMaximum), 125u);
    EXPECT_EQ(entry_of(enemy)->threat[1], 0.0f) << "not yet";
    const uint32_t first_hit = hit_at;
    frame();  // the threat phase sees the fall
    const coop_threat* e = entry_of(enemy);
    const double decay = std::pow(0.5, 100.0 / 6000.0);
    EXPECT_NEAR(e->threat[1], (60 - after_first) * decay, 1e-3) << "his threat, decayed over the frame";
    EXPECT_EQ(e->threat[0], 0.0f) << "none for player 1";
    const coop_damage_note* note = note_of(enemy);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->player, 2);
    EXPECT_EQ(note->t, first_hit + 100);

    const float his_exp = his(kLevelExperience), p1_exp = rdf(coop_rec_addr + kLevelExperience);
    amount = 200;
    frame();  // the killing blow
    EXPECT_LT(static_cast<int32_t>(rd32(enemy + kHealth)), 1) << "the enemy killed";
    EXPECT_EQ(his(kLevelExperience), his_exp) << "no credit before the threat phase saw the death";
    frame();
    EXPECT_EQ(added_in_context, 1) << "the award in his context";
    EXPECT_EQ(his(kLevelExperience), his_exp + 25.0f) << "the kill credited to him";
    EXPECT_EQ(rdf(coop_rec_addr + kLevelExperience), p1_exp) << "player 1's record untouched";
    frame();
    EXPECT_EQ(his(kLevelExperience), his_exp + 25.0f) << "credited once";
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPLEVEL] "), 1u) << text;
    EXPECT_EQ(count_of(text, "[COOPDMG] the stance multipliers: 1.250 0.750 1.500\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "[COOPLEVEL] P1 max health 100 -> 125 (x1.25), health 77 -> 96\n"), 1u) << text;
    const std::string credit = "[COOPEXP] kill by player 2 (enemy " + hex_word(enemy) + "): the game's award on his record";
    EXPECT_EQ(count_of(text, credit + ", +25 "), 1u) << text;
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

TEST_F(CoopFrame3EndToEnd, AnEnemysBlowDownsPlayerTwoWhomTheStepHoldsAndRespawnsBesidePlayerOne) {
    set_switch("MK_COOP_RESPAWN", "2000");
    plant_game(2);
    const uint32_t twin = twins_[0];
    PathmapPlanter pm;
    pm.put_on(p1_);
    pm.put_on(twin);
    ImagePlanter::natural().u32(kHeroClass + 0x28, 0x000865D0);  // the set-position method
    FakeFn scene_position(0x000DE630, 12);
    FakeFn node_position(0x00025DC0, 12);
    blow_.emplace();
    blow_->prepare(p1_, kHeroClass);
    blow_->prepare(twin, kHeroClass);
    // His fall (1) and get-up (28) events; the fall lays him down.
    std::vector<uint32_t> events;
    blow_->watch_downs(twin, events);
    // The enemy's blow, from the world's object step after the player update.
    bool strike = false;
    (*fakes_)[0x00089220].body([&](const FakeCall&) {
        if (!strike) return;
        strike = false;
        blow_->land(twin, 200);
    });

    frame(3001);
    frame(1);
    frame(100);
    ASSERT_EQ(p2_of(0), twin);
    LogLines log;
    strike = true;
    frame(250);
    EXPECT_EQ(rd32(twin + kHealth), 1u) << "down at 1";
    ASSERT_EQ(coop_down[1], 1);
    EXPECT_EQ(coop_gameover, 0);

    // Held at 1 in his pose every frame of his wait, up in the frame it passed.
    uint32_t down_for = 250;
    while (coop_down[1] && down_for < 4000) {
        frame(250);
        if (!coop_down[1]) break;
        down_for += 250;
        EXPECT_EQ(rd32(twin + kHealth), 1u) << down_for;
        EXPECT_EQ(rd32(twin + 0x49C) & 0x40u, 0x40u) << "the downed flag";
        EXPECT_EQ(rd32(twin + 0x110) & 0x20u, 0u) << "not hittable";
    }
    EXPECT_EQ(coop_down[1], 0) << "up again";
    EXPECT_GE(down_for, 2000u);
    EXPECT_LE(down_for, 2250u) << "in the frame his wait passed";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), 1u) << "the push into the fall";
    EXPECT_EQ(events.back(), 28u) << "the get-up event";
    EXPECT_EQ(rd32(twin + kHealth), rd32(twin + kMaximum)) << "full health";
    EXPECT_EQ(rd32(twin + 0x110) & 0x20u, 0x20u) << "hittable again";
    const float d = std::hypot(rdf(twin + 0xF0) - rdf(p1_ + 0xF0), rdf(twin + 0xF4) - rdf(p1_ + 0xF4));
    EXPECT_GE(d, 1.0f) << "beside player 1";
    EXPECT_LE(d, 4.0f);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPDEATH] P2 down, respawn in "), 1u) << "one line in 5 s" << text;
    EXPECT_EQ(count_of(text, "[COOPDEATH] P2 down, respawn in 1750 ms\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "[COOPDEATH] P2 respawned beside P1 (health 125, "), 1u) << "his scaled maximum" << text;
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

}  // namespace VAVODO_TEST_FILE
