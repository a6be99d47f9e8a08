// Two frames of the targeting step with the real engagement pass, build,
// mask, offer, assignment, commit, attack slots and recent-target update:
// the player and six enemies on a line, scored by the inverse distance.
// The object walk and the actors' brain helpers are faked.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "guest/targeting/frame_fakes.h"
#include "guest/targeting/log_capture.h"
#include "guest/targeting/targeting_bench.h"
#include "mods/coop_combat/eng_lists.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kList2 = 0x00411140, kList2Count = 0x004114AC;

class TargetingFrame : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        ImagePlanter()
            .f32(targeting::kOne, 1.25f)
            .f32(0x0018AC58, 0.0625f)
            .f64(0x001705F0, -0.5)
            .f32(0x001706A4, 0.25f)
            .f32(0x001706A8, 0.75f)
            .f32(0x00411508, 6.5f)
            .f32(0x0041149C, 0.5f)
            .f32(0x004114B8, 6.5f)
            .f32(0x001B0C60, 10.0f)
            .f32(0x0018AC54, 0.25f)
            .f32(targeting::kGameClock, 100.0f)
            .f32(0x004B8BA4, 100.0f)
            .f64(0x0018AC48, 0.75);
        wr32(0x0043B164, heap(0x80));
        wr32(targeting::kSlotSetting, 3);
        f_ = std::make_unique<Fakes>();
        f_->point.body([](const FakeCall& c) { g_eax = c.ecx + 0xF0; });
        f_->running.body([](const FakeCall&) { g_eax = 1; });
        f_->holds.body([](const FakeCall&) { g_eax = 0; });
        f_->size.body([](const FakeCall&) { vavodo_fpush(1.0); });
        f_->capacity.body([](const FakeCall&) { g_eax = 4; });
        f_->order.body([](const FakeCall& c) {
            wr32(c.ecx + 0x98, c.arg(0));
            wr32(c.ecx + 0xB0, c.arg(3));
        });
        f_->update.body([](const FakeCall& c) { wr32(c.ecx + 0x9C, rd32(c.ecx + 0x98)); });
        f_->clear.body(clear_pair_records);
        f_->bits.body([this](const FakeCall& c) { bits.push_back({rd32(c.ecx - 0x20 + 4), c.arg(0)}); });
        // The object walk of the engagement pass: the enemies in its first pass.
        const uint32_t db = heap(0x100);
        wr32(0x008D2484, db);
        f_->walk.body([this](const FakeCall& c) { walk_objects(enemies, c); });
        f_->active.body([](const FakeCall&) { g_eax = 1; });
        wr32(player() + 0x370, 2);  // the player's attack slots
        const uint32_t owner = heap(16), record = heap(0x400);
        wr32(0x0043B160, owner);
        wr32(owner + 4, record);
        mk_eng_reset();
        eng_fresh = 0;
        setup(player(), 1, 1u << 3, 0.0f);
        for (int k = 0; k < 6; k++) {
            enemies.push_back(actor());
            setup(enemies.back(), 3, 1u << 1, 2.0f + k);  // role 3: engagement list 2
        }
    }
    void setup(uint32_t a, uint32_t role, uint32_t role_mask, float x) {
        FakeVtable vt(rd32(a));
        vt.slot(0x24, f_->point);
        vt.slot(0xA0, f_->running);
        vt.slot(0x98, f_->active);
        wr32(a + 0x114, role);
        wr32(a + 0x3A4, role_mask);
        wr32(a + 0x124, 0x200 | 0x10);
        wr32(a + 0x110, 0x7000);
        wrf(a + 0xF0, x);
        wrf(a + 0xFC, 1.0f);
        wrf(a + 0x31C, 100.0f);
        wrf(a + 0x364, 0.5f);
        wrf(a + 0x360, 0.75f);
        wrf(a + 0x330, 100.0f);
        wrf(a + 0x36C, 2.0f);
        const uint32_t b = brain(a);
        wr32(b + 0x150, 0x400);  // record 0: the inverse distance
        wrf(b + 0xA8, x);
    }
    void frame() { GuestCall(0x0005AAC0).pops(0).result(Result::None).run(); }
    struct Fakes {
        FakeFn point{0, 0}, running{0, 0}, active{0, 0}, walk{0x000196D0, 12}, clear_own{0x00053B30, 0},
            tuning{0x000560D0, 0}, holds{0x00056140, 4},
            size{0x00053BB0, 0}, capacity{0x00053B40, 0}, order{0x000539F0, 16}, clear_target{0x00053AE0, 4},
            forward{0x00054410, 16}, update{0x00053A30, 0}, clear{0x000561D0, 0}, bits{0x00055C70, 4};
    };
    std::vector<uint32_t> enemies;
    std::vector<std::pair<uint32_t, uint32_t>> bits;
    std::unique_ptr<Fakes> f_;
};

TEST_F(TargetingFrame, TwoFramesBothPairings) {
    const uint32_t p = player(), pb = brain(p);
    // Frame 1, pairing A: the player aims at the enemies, best (nearest) first.
    frame();
    EXPECT_EQ(rd8(0x004114BD), 1u);
    ASSERT_EQ(rd32(0x004114AC), 6u) << "the pass lists the six in list 2";
    EXPECT_EQ(rd32(0x004114A8), 2u);
    EXPECT_EQ(rd32(pb + 0x98), enemies[0]);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(pb + 0x68 + 4 * k), enemies[k]) << k;
    EXPECT_EQ(rdf(pb + 0x78), 2.0f);
    EXPECT_EQ(rd32(pb + 0x88), 1u);
    EXPECT_EQ(rd32(0x00411240), 0u) << "nobody targets the player yet";
    EXPECT_EQ(rd32(0x00411504), 1u);
    EXPECT_EQ(rd32(0x00410EB8), enemies[0]) << "the player's new target seen";
    // Frame 2, pairing B: the enemies aim at the player; four fit its
    // capacity, the other two take it as their best candidate.
    bits.clear();
    capture();
    frame();
    const std::string log = captured();
    EXPECT_EQ(log.find("[AIM]"), std::string::npos) << "nothing dropped: " << log;
    EXPECT_EQ(rd8(0x004114BD), 0u);
    for (uint32_t e : enemies) {
        const uint32_t b = brain(e);
        EXPECT_EQ(rd32(b + 0x98), p);
        EXPECT_EQ(rd8(b + 0x23A), 1u);
        EXPECT_EQ(rd32(b + 0x68), p);
        for (uint32_t k = 1; k < 4; k++) EXPECT_EQ(rd32(b + 0x68 + 4 * k), 0u);
    }
    EXPECT_EQ(rdf(brain(enemies[0]) + 0xB0), 1.25f / 2.0f);
    // The two nearest hold the slots and join the aim list within the budget.
    EXPECT_EQ(rd32(0x00411240), 2u);
    EXPECT_EQ(rd32(0x00411350), enemies[0]);
    EXPECT_EQ(rd32(0x00411354), enemies[1]);
    EXPECT_EQ(rd32(0x00411498), 2u);
    EXPECT_EQ(rd32(0x004114C0), enemies[0]);
    EXPECT_EQ(rd32(0x004114C4), enemies[1]);
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    for (int k = 2; k < 6; k++) {
        expected.push_back({enemies[k], 50});
        expected.push_back({enemies[k], 51});
    }
    expected.push_back({enemies[0], 52});  // one bearing: the first 52, the second 53
    expected.push_back({enemies[1], 53});
    EXPECT_EQ(bits, expected);
    // The recent targets: the player's target, then the second slot holder.
    EXPECT_EQ(rd32(0x00411504), 2u);
    EXPECT_EQ(rd32(0x00410EB8), enemies[0]);
    EXPECT_EQ(rd32(0x00410EC0), enemies[1]);
}

}  // namespace
