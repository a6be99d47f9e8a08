// Blows between the players end to end: the game's attack-box post (its body
// real, the message allocation faked) through the co-op combat's override
// queues the blow, and the versus frame run by the co-op player update
// judges it when due: the hit with its reaction, statistics and impact; the
// kick with its glide and the ring-out note; and kicks out of range or arc.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "duel_bench.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kAlloc = 0x000C7950, kDebugSwitch = 0x0043BAC0;
constexpr uint64_t kHitBit = uint64_t(1) << 5, kKnockBit = uint64_t(1) << 3;

class VsBlows : public DuelBench {
protected:
    void SetUp() override {
        DuelBench::SetUp();
        wr32(kDebugSwitch, 1);  // the box's mask without asking the attacker
        box_ = guest_ram(0x100);
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = 0;
        vs_round = 1;
        vs_t = vs_round_t0 = t();
        place(p1_, 0.0f, 0.0f, 0.0f);
        place(p2_, 3.0f, 0.0f, 0.0f);
        for (uint32_t c : {p1_, p2_}) set_health(c, 1000), wr32(c + 0x300, 2000);
    }
    void TearDown() override {
        wr32(kDebugSwitch, 0);
        DuelBench::TearDown();
    }
    static uint32_t t() { return static_cast<uint32_t>(now()); }
    static int impacts() { return vs_imp_i; }
    // The game posts an attack box of `attacker` (no weapon): damage, move
    // class and blow kind as its third, fourth and sixth arguments.
    void post_box(uint32_t attacker, uint32_t damage, uint32_t move, uint32_t kind) {
        FakeFn alloc(kAlloc, 0);
        alloc.returns_eax(box_);
        GuestCall(0x000BA020)
            .ecx(guest_ram(0x40))
            .args({attacker, 0, damage, move, 0, kind, 0, 0, 0})
            .pops(36)
            .result(Result::Eax)
            .run();
    }
    // A frame with the HUD drawn (no scene), `ms` before the next.
    void play(uint32_t ms = kFrameMs) {
        hud_drawn();
        frame(ms);
    }
    uint32_t box_ = 0;
};

TEST_F(VsBlows, PlayerOnesBlowInReachLandsInTheFrame450MsLater) {
    const uint32_t t0 = t();
    post_box(p1_, 120, 0, 0);
    EXPECT_EQ(vs_box_k4[0], 0);
    EXPECT_EQ(vs_sw[0].due, t0 + 450);
    play(449);
    play(1);
    EXPECT_EQ(health(p2_), 1000) << "not due before 450 ms";
    clear_raised(p2_);
    play();
    EXPECT_EQ(health(p2_), 880);
    EXPECT_EQ(raised(p2_) & kHitBit, kHitBit);
    EXPECT_EQ(vs_sw[0].due, 0u);
    EXPECT_EQ(mk_vs_st[0].hits, 1);
    EXPECT_EQ(mk_vs_st[0].dealt, 120);
    EXPECT_EQ(mk_vs_st[1].taken, 120);
    EXPECT_EQ(impacts(), 1);
    EXPECT_EQ(vs_imp_v[0], p2_);
}

TEST_F(VsBlows, AKickAt4Point4InFrontGlidesTheVictim200MsLater) {
    place(p2_, 4.4f, 0.0f, 0.0f);
    const uint32_t t0 = t();
    post_box(p1_, 10, 0, 3);
    EXPECT_EQ(vs_sw[0].due, t0 + 200);
    EXPECT_EQ(vs_sw[0].damage, -1);
    play(199);
    play(1);
    EXPECT_EQ(vs_kicked_t[1], 0u);
    clear_raised(p2_);
    play();
    EXPECT_EQ(vs_kicked_t[1], (t0 + 200) | 1) << "the ring-out rules' note";
    EXPECT_EQ(raised(p2_) & kKnockBit, kKnockBit);
    EXPECT_EQ(vs_push[1].t0, (t0 + 200) | 1);
    EXPECT_FLOAT_EQ(vs_push[1].dir_x, 1.0f);
    EXPECT_EQ(health(p2_), 1000);
}

TEST_F(VsBlows, AKickOutOfRangeOrBehindIsNotQueued) {
    const struct {
        const char* what;
        float x;
    } cases[] = {{"4.41 in front", 4.41f}, {"4.4 behind", -4.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now() += 1000;
        place(p2_, c.x, 0.0f, 0.0f);
        post_box(p1_, 10, 0, 3);
        EXPECT_EQ(vs_sw[0].due, 0u);
        for (int k = 0; k < 15; k++) play();
        EXPECT_EQ(vs_kicked_t[1], 0u);
        EXPECT_EQ(vs_push[1].t0, 0u);
    }
}

}  // namespace VAVODO_TEST_FILE
