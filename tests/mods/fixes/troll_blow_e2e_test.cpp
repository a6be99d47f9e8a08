// A troll blow end to end: the game's real contact update of a blade attack
// box calls the sweep test (the troll's lanes over the real sweep body and
// transforms, the box test scripted to hit in lane 3) and then the hit post
// (the real power hook over the real post); the posted record carries twice
// the damage and the combat log its rows.
#include <memory>
#include <string>

#include "guest/combat/attack_box_bench.h"
#include "runtime/checked_calls.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "troll_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The troll bench whose guest records (the combat bench's senders, boxes
// and handlers) come from the game's heap, where the troll code follows them.
class TrollHeapBench : public TrollBench {
protected:
    uint32_t heap(uint32_t n, uint32_t = 16) { return guest_ram((n + 15) & ~15u); }
};

class TrollBlow : public combat_test::AttackBoxBenchOn<TrollHeapBench> {
protected:
    struct SweepFakes {
        FakeFn anim_set{0x00026640, 0}, list{0x00025540, 4}, part_matrix{0x00026660, 4};
        FakeFn clear_box{0x0006AEE0, 0}, place{0x0006BA00, 8}, segment{0x000DE380, 0};
        FakeFn slot{0x000C6F10, 0}, enqueue{0x000C6F60, 4};
    };
    void SetUp() override {
        AttackBoxBenchOn<TrollHeapBench>::SetUp();
        ImagePlanter().f32(0x001702FC, 0.5f);
        sf = std::make_unique<SweepFakes>();
        // The real sweep and hit post in place of the bench's fakes.
        vavodo_test_override_set(0x000BA110, sub_000BA110);
        vavodo_test_override_set(0x000C7610, sub_000C7610);
        wr32(AttackBoxBenchOn::record + 0x4C, 3);  // three blade samples
        wr32(AttackBoxBenchOn::weapon + fixes::weapon::kKind, 1);
        parts = guest_ram(0x100);
        identity = guest_ram(0x40);
        for (uint32_t k = 0; k < 4; k++) wrf(identity + 20 * k, 1.0f);
        message = guest_ram(0x100);
        sf->anim_set.returns_eax(0x7000);
        sf->list.body([this](const FakeCall& c) {
            wr16(c.arg(0), 1);
            g_eax = parts;
        });
        sf->part_matrix.returns_eax(identity);
        sf->place.returns_eax(identity);
        sf->segment.args(6).body([](const FakeCall& c) {
            g_eax = 0;
            if (s_sweep_lane != 3) return;
            wrf(c.arg(5), 0.5f);
            g_eax = 1;
        });
        sf->slot.returns_eax(message);
        s_guest = fixes::kTrollSkin;
        wr8(fixes::kHeroByte, 4);
        wr32(fixes::kPlayer, attacker);
    }
    std::unique_ptr<SweepFakes> sf;
    uint32_t parts = 0, identity = 0, message = 0;
};

TEST_F(TrollBlow, TheLaneHitsAndTheBlowLandsDoubled) {
    const uint32_t v = AttackBoxBenchOn::victim(0x100);
    wr32(v + 0x3D0, guest_ram(0x100));
    wr32(v + fixes::character::kClass, 71);
    results = {v};
    const uint32_t b = box(2);
    step(b);  // the contact test's override writes the swing's rows around the body
    EXPECT_EQ(s_sweep_lane, -1);
    ASSERT_EQ(sf->slot.count(), 1u) << "one hit posted";
    EXPECT_EQ(rd32(message + 0x14), 2 * 0xA1u) << "the box's damage doubled";
    EXPECT_EQ(rd32(message + 0x18), 0xB2u) << "class 71 keeps the kind";
    EXPECT_EQ(rows("SONDA").size(), 1u);
    EXPECT_NE(rows("SONDA")[0].find(",sonda3,\n"), std::string::npos) << csv();
    ASSERT_EQ(rows("GOLPE").size(), 1u);
    EXPECT_NE(rows("GOLPE")[0].find(",aplicado,dano=322 tipo=178\n"), std::string::npos) << csv();
    ASSERT_EQ(rows("GOLPEO").size(), 1u);
    EXPECT_NE(rows("GOLPEO")[0].find("victimas=0>1\n"), std::string::npos) << csv();
}

}  // namespace
