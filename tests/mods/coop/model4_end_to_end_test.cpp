// Enemy multiplication end to end on a level: the level's script fills a
// spawner of the world with five orcs and asks it twice for one; the game's
// own SpawnAnObject body sends the script's orc out and the extras follow
// through the spawner's own send-out; two orcs killed go back to the pool
// once dead for 10 s and the watch sends pooled orcs out again.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/core/level_bench.h"
#include "guest/script/script_image_builder.h"
#include "guest/script/script_layout.h"
#include "coop_test.h"
#include "mods/coop/coop_spawners.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/hero_hook_test.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

constexpr uint32_t kSpawnerTable = 0x00174B60, kHeroTable = 0x001741C0;
constexpr uint32_t kSendOutRoutine = 0x000930F0;  // the spawner's own send-out, slot 0xC4
constexpr uint32_t kUpkeep = 0x00092FE0;          // the spawner's per-step upkeep
constexpr uint32_t kPool = 0x3D0, kSpawned = 0x3DC, kBackToPool = 0x3B8;
constexpr uint32_t kFlags = 0x110, kClassFlags = 0x124, kHealth = 0x2FC;
constexpr uint32_t kActive = 0x1000, kOutOfPlay = 0x200000, kCharacterClass = 0x200;
constexpr uint32_t kStateBase = 0x00600000;

class CoopModel4EndToEnd : public HeroHookTestOn<LevelBench> {
protected:
    void SetUp() override {
        HeroHookTestOn<LevelBench>::SetUp();
        set_switch("MK_COOP", "clone");
        set_switch("MK_COOP_PLAYERS", "2");
        set_switch("MK_COOP_ENEMYMULT", "2");
        // The spawner's class table: its send-out is the game's own.
        wr32(kSpawnerTable + 0xC4, kSendOutRoutine);
        // What a character's class does when placed, turned, activated and woken.
        orc_table_.slot(0x28, set_position_).slot(0x2C, set_rotation_).slot(0x30, activate_).slot(0x64, place_at_)
            .slot(0x04, wake_);
        // The argument lookup as the co-op combat gives it: the object a name
        // names, every lookup in the ring.
        lookup_ = std::make_unique<FakeFn>(0x000B4690, 0);
        lookup_->args(1).body([this](const FakeCall& c) {
            std::string name;
            for (uint32_t k = 0; k < 64 && rd8(c.arg(0) + k); k++) name.push_back(static_cast<char>(rd8(c.arg(0) + k)));
            const auto it = named_.find(name);
            const uint32_t o = it == named_.end() ? 0 : it->second;
            coop_lk[coop_lkn & 63] = {c.ra, o, 0};
            coop_lkn++;
            g_eax = o;
        });
        for (const auto& [address, pops] : std::vector<std::pair<uint32_t, uint32_t>>{
                 {0x000C7030, 16}, {0x000C6260, 8}, {0x000C63A0, 8}, {0x0005CBD0, 4}, {0x000434B0, 0}, {0x00042F40, 0}})
            neighbours_.push_back(std::make_unique<FakeFn>(address, pops));
        post_ = neighbours_[0].get();
        neighbours_[4]->body([](const FakeCall&) { g_eax = 1; });  // the spawner's area is awake

        spawner_ = object(5, 0x5000, 0x480);
        wr32(spawner_, kSpawnerTable);
        wr32(spawner_ + kFlags, kActive);
        name(spawner_, "orcPool");
        named_["orcPool"] = spawner_;
        for (int i = 0; i < 5; i++) {
            const uint32_t o = object(3, 0x3000 + static_cast<uint32_t>(i), 0x800);
            wr32(o, kHeroTable);
            wr32(o + kClassFlags, kCharacterClass);
            wr32(o + kHealth, 100);
            const std::string n = "lesserOrcMelee" + std::to_string(i + 1);
            name(o, n);
            named_[n] = o;
            orcs_.push_back(o);
        }
    }
    void TearDown() override {
        lookup_.reset();
        neighbours_.clear();
        HeroHookTestOn<LevelBench>::TearDown();
    }

    void name(uint32_t o, const std::string& text) {
        const uint32_t at = heap(static_cast<uint32_t>(text.size()) + 1, 4);
        for (size_t k = 0; k <= text.size(); k++) wr8(at + static_cast<uint32_t>(k), k < text.size() ? text[k] : 0);
        wr32(o + 0x18, at);
    }
    // A script command run as the interpreter runs it on the spawner's
    // script: a state holding the command and its string arguments, the
    // state pushed below the return address; its eax.
    uint32_t command(uint32_t handler, const std::vector<std::string>& args) {
        ScriptImageBuilder b(64, 16, 8);
        b.stack_value(0, Value::function(b.c_closure(handler)));
        for (size_t i = 0; i < args.size(); i++)
            b.stack_value(1 + static_cast<uint32_t>(i), Value::string(b.string(args[i])));
        for (const auto& [n, o] : named_) b.string(n);  // the names a command may push
        b.set_c_base(1);
        b.set_top(1 + static_cast<uint32_t>(args.size()));
        const uint32_t state = b.plant(kStateBase);
        wr32(script::g_script_state, state);
        wr32(script::g_script_self, spawner_);
        return GuestCall(handler).args({state}).pops(0).result(Result::Eax).run().eax;
    }
    uint32_t ready() const { return rd32(spawner_ + kPool); }
    uint32_t out() const { return rd32(spawner_ + kSpawned); }
    const coop_pool_rec* record_of(uint32_t character) const {
        for (int i = 0; i < coop_npool; i++)
            if (coop_pool[i].character == character) return &coop_pool[i];
        return nullptr;
    }
    // One step of the game's spawner upkeep, as its own update runs it.
    void upkeep() { GuestCall(kUpkeep).ecx(spawner_).args({0}).pops(4).result(Result::None).run(); }

    std::unique_ptr<FakeFn> lookup_;
    FakeFn set_position_{0, 12}, set_rotation_{0, 12}, activate_{0, 4}, place_at_{0, 4}, wake_{0, 4};
    FakeVtable orc_table_{kHeroTable};
    // The game's neighbours of a send-out and of the upkeep: the message
    // queue, the actor director, the zone table, the area and the location.
    // Made after the fixture's reset, which clears the test overrides.
    std::vector<std::unique_ptr<FakeFn>> neighbours_;
    FakeFn* post_ = nullptr;
    std::map<std::string, uint32_t> named_;
    std::vector<uint32_t> orcs_;
    uint32_t spawner_ = 0;
};

TEST_F(CoopModel4EndToEnd, TheScriptsTwoAsksSendExtrasAndKilledOrcsAreSentOutAgain) {
    // The level's script fills the spawner: the game's add through the
    // co-op AddToSpawnPool, each orc a pool record of the spawner.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(command(0x000A6480, {"orcPool", "lesserOrcMelee" + std::to_string(i + 1)}), 1u);
    ASSERT_EQ(ready(), 5u);
    ASSERT_EQ(coop_npool, 5);
    for (uint32_t o : orcs_) {
        ASSERT_NE(record_of(o), nullptr);
        EXPECT_EQ(record_of(o)->spawner, spawner_);
        EXPECT_EQ(rd32(o + kFlags) & kOutOfPlay, kOutOfPlay) << "parked in the pool";
    }

    // Two asks: the script's own orc and one extra each (multiplier 2).
    {
        LogLines log;
        EXPECT_EQ(command(0x000AB520, {}), 1u) << "the body's result, the name it pushed";
        EXPECT_EQ(ready(), 3u);
        EXPECT_EQ(command(0x000AB520, {}), 1u);
        EXPECT_TRUE(log.has("[COOPMULT] @SpawnAnObject on " + hex_word(spawner_) + ": extra 1 of 1 sent out " +
                            hex_word(orcs_[1]) + " 'lesserOrcMelee2'\n"))
            << log.text();
        EXPECT_TRUE(log.has(": extra 1 of 1 sent out " + hex_word(orcs_[3]) + " 'lesserOrcMelee4'\n"));
    }
    EXPECT_EQ(ready(), 1u) << "the fifth still waits";
    EXPECT_EQ(out(), 4u);
    EXPECT_EQ(post_->count(), 4u) << "each sent out by the game's own send-out";
    for (int i = 0; i < 4; i++) EXPECT_EQ(rd32(orcs_[i] + kFlags) & kOutOfPlay, 0u) << i;

    // Two orcs killed: dead for 10 s they are marked to go back.
    coop_pool_frame_x();
    for (uint32_t o : {orcs_[0], orcs_[2]}) wr32(o + kHealth, 0);
    coop_pool_frame_x();  // first seen dead
    now() += 10000;
    coop_pool_frame_x();
    EXPECT_EQ(rd8(orcs_[0] + kBackToPool), 0u);
    now() += 1;
    coop_pool_frame_x();
    ASSERT_EQ(rd8(orcs_[0] + kBackToPool), 1u);
    ASSERT_EQ(rd8(orcs_[2] + kBackToPool), 1u);
    EXPECT_EQ(record_of(orcs_[0])->revivals, 1);

    // The game takes them back into the pool, one a step; the watch sends
    // pooled orcs out again through the spawner's own send-out.
    LogLines log;
    upkeep();
    upkeep();
    EXPECT_EQ(ready(), 3u) << "the fifth and both killed";
    EXPECT_EQ(rd32(orcs_[0] + kFlags) & kOutOfPlay, kOutOfPlay);
    coop_pool_frame_x();
    EXPECT_EQ(record_of(orcs_[0])->sent_out, orcs_[4]) << "the pool's first, the fifth";
    EXPECT_EQ(record_of(orcs_[2])->sent_out, orcs_[0]) << "then the first killed orc";
    EXPECT_EQ(ready(), 1u);
    EXPECT_EQ(out(), 4u);
    EXPECT_EQ(rd8(orcs_[0] + kBackToPool), 0u);
    EXPECT_EQ(rd32(orcs_[0] + kFlags) & kOutOfPlay, 0u) << "in play again";
    EXPECT_TRUE(log.has("[COOPMULT] spawner " + hex_word(spawner_) + " sends out " + hex_word(orcs_[4]) +
                        " (revived " + hex_word(orcs_[0]) + ") (another of its pool)\n"))
        << log.text();
    EXPECT_TRUE(log.has("[COOPMULT] spawner " + hex_word(spawner_) + " sends out " + hex_word(orcs_[0]) + " (revived " +
                        hex_word(orcs_[2]) + ") (another of its pool)\n"));
}

}  // namespace VAVODO_TEST_FILE
