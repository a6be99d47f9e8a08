// The spawners in co-op: extras after the script's own spawn, pooled
// characters back to their pool when dead, and the pool watch's send-out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_spawners.h"
#include "mods/coop/coop_state.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"
#include "coop_test.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

constexpr uint32_t kSpawnerClass = 0x00174B60, kLadderClass = 0x00174A90;

class CoopSpawners : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        set_switch("MK_COOP_ENEMYMULT", "3");
        send_ = std::make_unique<FakeFn>(0, 4);
        self_ = std::make_unique<FakeFn>(0x0009E180, 0);
        height_ = std::make_unique<FakeFn>(0x0009F210, 0);
        push_nil_ = std::make_unique<FakeFn>(0x0009F320, 0);
        push_string_ = std::make_unique<FakeFn>(0x0009F380, 0);
        send_->body([this](const FakeCall& c) { g_eax = send_one(c.ecx); });
        FakeVtable(kSpawnerClass).slot(0xC4, *send_);
        FakeVtable(kLadderClass).slot(0xC4, *send_);
        self_->body([this](const FakeCall&) { g_eax = self_object_; });
        state_ = heap(0x200, 16);
        wr32(state_ + 0x00, state_ + 0x100);
        wr32(state_ + 0x10, state_ + 0x100);
    }

    // A named hero-class character.
    uint32_t orc(const char* name = "OrcMelee", int32_t health = 100) {
        character_plan plan;
        plan.health = health;
        const uint32_t c = plant_character(plan);
        const uint32_t text = guest_ram(64);
        for (size_t i = 0; i <= std::strlen(name); i++) wr8(text + static_cast<uint32_t>(i), name[i]);
        wr32(c + 0x18, text);
        return c;
    }
    // A spawner holding `ready` characters of kind `name` in its pool.
    uint32_t spawner(int ready, const char* name = "OrcMelee", uint32_t cls = kSpawnerClass) {
        const uint32_t sp = guest_ram(0x400);
        wr32(sp, cls);
        for (int i = 0; i < ready; i++) pool_[sp].push_back(orc(name));
        sync(sp);
        return sp;
    }
    // The spawner's ready count and first node from its host-side pool.
    void sync(uint32_t sp) {
        std::deque<uint32_t>& q = pool_[sp];
        wr32(sp + 0x3D0, static_cast<uint32_t>(q.size()));
        uint32_t node = 0;
        if (!q.empty()) {
            node = guest_ram(0x10);
            wr32(node + 0x0C, q.front());
        }
        wr32(sp + 0x3D4, node);
    }
    uint32_t send_one(uint32_t sp) {
        std::deque<uint32_t>& q = pool_[sp];
        if (q.empty()) return 0;
        const uint32_t c = q.front();
        q.pop_front();
        sync(sp);
        sent_.push_back(c);
        return c;
    }
    // SpawnAnObject as the interpreter calls it.
    uint32_t spawn(uint32_t sp) {
        self_object_ = sp;
        const uint32_t eax = GuestCall(0x000AB520).args({state_}).pops(0).result(Result::Eax).run().eax;
        return eax;
    }

    std::map<uint32_t, std::deque<uint32_t>> pool_;
    std::vector<uint32_t> sent_;
    uint32_t self_object_ = 0, state_ = 0;
    // Made after the fixture's reset, which clears the test overrides.
    std::unique_ptr<FakeFn> send_, self_, height_, push_nil_, push_string_;
};

TEST_F(CoopSpawners, ExtrasFollowTheScriptsOwnSpawnWhileTwoAreReady) {
    struct Case {
        int ready_after;  // after the script's own send-out
        size_t extras;
    } cases[] = {{5, 2}, {2, 1}, {1, 0}, {0, 0}};
    for (const Case& k : cases) {
        sent_.clear();
        const uint32_t sp = spawner(k.ready_after + 1);
        EXPECT_EQ(spawn(sp), 1u) << "the body's result";
        EXPECT_EQ(sent_.size(), 1 + k.extras) << k.ready_after;
    }
}

TEST_F(CoopSpawners, NoExtrasOutsideCoopOrWithTheSwitchOrOfAnotherKind) {
    const uint32_t sp = spawner(6);
    set_switch("MK_COOP_MULTNOSPAWN", "1");
    spawn(sp);
    EXPECT_EQ(sent_.size(), 1u);
    set_switch("MK_COOP_MULTNOSPAWN", nullptr);
    set_coop_mode(0);
    spawn(sp);
    EXPECT_EQ(sent_.size(), 2u);
    set_coop_mode(3);
    const uint32_t archers = spawner(6, "archerOrc");
    spawn(archers);
    EXPECT_EQ(sent_.size(), 3u) << "its next is no melee orc";
}

TEST_F(CoopSpawners, ADeadPooledOrcGoesBackToItsPoolAfterTenSecondsAtMostTwice) {
    const uint32_t sp = spawner(3);
    const uint32_t x = orc("OrcMelee", 0);
    coop_pool[0] = {sp, x, 0, 0, 0, 0, 0, 0};
    coop_npool = 1;
    for (int revival = 1; revival <= 3; revival++) {
        wr8(x + 0x3B8, 0);
        coop_pool[0].revived = 0;
        coop_pool_frame_x();  // first seen dead
        now() += 10000;
        coop_pool_frame_x();
        EXPECT_EQ(rd8(x + 0x3B8), 0u) << "not yet";
        now() += 1;
        coop_pool_frame_x();
        EXPECT_EQ(rd8(x + 0x3B8), revival <= 2 ? 1u : 0u) << revival;
        EXPECT_EQ(coop_pool[0].revivals, revival <= 2 ? revival : 2);
        now() += 1;
    }
}

TEST_F(CoopSpawners, ARevivedCharacterOutOfPlayIsSentOutAgain) {
    const uint32_t sp = spawner(2);
    const uint32_t x = orc();
    wr32(x + 0x110, 0x200000);
    coop_pool[0] = {sp, x, 0, 0, 0, 1, 1, 0};
    coop_npool = 1;
    LogLines log;
    coop_pool_frame_x();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(coop_pool[0].sent_out, sent_[0]);
    EXPECT_EQ(coop_pool[0].revived, 0);
    EXPECT_NE(log.text().find("(another of its pool)"), std::string::npos) << log.text();
}

}  // namespace VAVODO_TEST_FILE
