// The mask's aim word by cones, range and the brain's tests, and stage 0x2's
// player-candidate factors with its weight continuation.
#include <gtest/gtest.h>

#include <memory>

#include "guest/targeting/targeting_bench.h"
#include "support/entry_probe.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks two guest routines that judge a candidate for an actor, both called with kTable in ecx.
// AimWord calls 0x00058DD0 with a distance and a cosine, and expects a word from 0 to 3 and a
// record of which brain tests were asked. PlayerStage calls 0x00058AF0 with a running score and
// expects that score changed by the factors whose conditions hold. It then enters the same routine
// at 0x00058D8A, where the weight call returns, and wants an equal result. Both fixtures fake the
// callees, whose answers mostly come from plain members that a case sets before the call.
constexpr uint32_t kTable = 0x00411510;

class AimWord : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        a_ = actor();
        c_ = actor();
        own_ = heap(0x400);
        wr32(brain(a_) + BrainField::kOwner, own_);
        // The cones and the range are read from the brain's owner, here a block apart from the
        // actor itself: 0.5 bounds the wide cone, 0.75 the narrow one, and 12 is the range. A
        // larger cosine means a smaller angle, so the narrow cone has the larger number.
        wrf(own_ + 0x364, 0.5f);
        wrf(own_ + 0x360, 0.75f);
        wrf(own_ + 0x31C, 12.0f);
        always_ = std::make_unique<FakeFn>(0x00053BA0, 0);
        // Only the low byte carries the answer. The upper bytes hold junk either way, so a test of
        // the whole of eax would take the 00 for a yes.
        always_->body([this](const FakeCall&) { g_eax = always ? 0xABCDEF01u : 0xABCDEF00u; });
        accept_ = std::make_unique<FakeFn>(0x00057820, 4);
        accept_->body([this](const FakeCall&) { g_eax = accepts ? 1 : 0; });
    }
    uint32_t a_ = 0, c_ = 0, own_ = 0;
    bool always = false, accepts = false;
    std::unique_ptr<FakeFn> always_, accept_;
};

TEST_F(AimWord, ByConesRangeAndBrain) {
    // The cone cases use distance 30, beyond the range of 12, so the cone alone decides. A cosine
    // of 0.8 is above 0.75 and gives 3, 0.75 itself gives 2, and 0.5 is outside both cones and
    // leaves the choice to the range. There 11.5 gives 1, while 12 goes on to the two brain tests,
    // where a yes from the first spares the second.
    const struct {
        const char* what;
        uint32_t flags110;
        float dist, cosine;
        bool always, accepts;
        uint32_t word;
        bool asked_always, asked_accept;
    } cases[] = {
        {"inside the narrow cone", 0, 30, 0.8f, false, false, 3, false, false},
        {"on the narrow cone", 0, 30, 0.75f, false, false, 2, false, false},
        {"inside the wide cone", 0, 30, 0.6f, false, false, 2, false, false},
        {"not targetable, inside the cone", 0x2, 30, 0.8f, false, false, 0, true, true},
        {"flag 0x1 inside the cone", 0x1, 30, 0.8f, false, false, 3, false, false},
        {"flag 0x4 inside the cone", 0x4, 30, 0.8f, false, false, 3, false, false},
        {"on the wide cone, in range", 0, 11.5f, 0.5f, false, false, 1, false, false},
        {"on the wide cone, at the range", 0, 12, 0.5f, false, false, 0, true, true},
        {"at the range, the brain always aims", 0, 12, 0.5f, true, false, 1, true, false},
        {"at the range, accepted", 0, 12, 0.5f, false, true, 1, true, true},
    };
    for (const auto& c : cases) {
        always_->calls.clear();
        accept_->calls.clear();
        wr32(c_ + game_object::kFlags, c.flags110);
        always = c.always;
        accepts = c.accepts;
        const GuestCallResult r = GuestCall(0x00058DD0)
                                      .ecx(kTable)
                                      .args({a_, c_, vavodo_bits(c.dist), vavodo_bits(c.cosine)})
                                      .pops(16)
                                      .result(Result::Eax)
                                      .run();
        EXPECT_EQ(r.eax, c.word) << c.what;
        ASSERT_EQ(always_->calls.size(), c.asked_always ? 1u : 0u) << c.what;
        ASSERT_EQ(accept_->calls.size(), c.asked_accept ? 1u : 0u) << c.what;
        if (c.asked_always) {
            EXPECT_EQ(always_->calls[0].ecx, brain(a_)) << c.what;
        }
        if (c.asked_accept) {
            EXPECT_EQ(accept_->calls[0].ecx, brain(a_)) << c.what;
            EXPECT_EQ(accept_->calls[0].args, (std::vector<uint32_t>{c_})) << c.what;
        }
    }
}

// Stage 0x2, the running score 2.0 at distance 6.
class PlayerStage : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        // Replaces constants in the image with fractions that binary floating point holds exactly,
        // so the products can be compared for equality. kOne is 1.25 here, which is why a reach of
        // 1.25 is "at one" in the table and 1.0 is below it.
        ImagePlanter()
            .f32(targeting::kOne, 1.25f)
            .f32(0x0018AC58, 0.0625f)
            .f32(0x00172208, 2.125f)
            .f32(0x0019CA2C, 0.875f)
            .f32(0x0017226C, 1.5f)
            .f32(0x00172270, 1.25f)
            .f32(0x00172274, 1.75f)
            .f32(0x00172278, 0.625f)
            .f32(0x0017227C, 0.75f)
            .f32(0x00172288, 1.125f)
            .f32(0x0017228C, 2.5f)
            .f32(0x00172290, 0.375f)
            .f32(0x00172294, 3.0f)
            .f32(0x00172298, 0.5625f);
        a_ = actor();
        // Makes the actor its own brain's owner, so the ranges a case writes into a_ are the
        // owner's too.
        wr32(rd32(a_ + ActorField::kBrain) + BrainField::kOwner, a_);
        admits_ = std::make_unique<FakeFn>(0x00053B40, 0);
        admits_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(admitted); });
        target_ = std::make_unique<FakeFn>(0x00053B00, 0);
        target_->body([this](const FakeCall&) { g_eax = current; });
        weight_ = std::make_unique<FakeFn>(0x00058A30, 8);
        weight_->body([](const FakeCall&) { vavodo_fpush(1.0625); });
    }
    // The stage removes its six arguments itself, 24 bytes, and leaves the new score in st0.
    double run(uint32_t c) {
        return GuestCall(0x00058AF0)
            .ecx(kTable)
            .args({a_, c, vavodo_bits(2.0f), vavodo_bits(6.0f), vavodo_bits(0.5f), 2})
            .pops(24)
            .result(Result::X87)
            .run()
            .st0;
    }
    uint32_t a_ = 0, current = 0;
    int32_t admitted = 3;
    std::unique_ptr<FakeFn> admits_, target_, weight_;
};

TEST_F(PlayerStage, Factors) {
    const uint32_t p = player(), other = actor();
    wr32(p + game_object::kClassFlags, 0x200);
    wr32(other + game_object::kClassFlags, 0x200);
    const uint32_t ba = brain(a_);
    // The expected products name the factors that apply. With two attackers, admitted 3 gives 1.5
    // and admitted 1 gives 0.625; a range of 10 exceeds the distance 6 and counts, while a range
    // of 6 does not. With no attackers the score is shifted before the factor: 2.0 + 0.875 - 2.125
    // is 0.75, and times 0.75 that is 0.5625.
    const struct {
        const char* what;
        bool other_candidate, not_character, targets_player, always, free;
        int32_t admitted;
        float attackers, reach;
        bool listed;
        float aiming, close;
        bool record_flag, current_is_c, c_always, order, weigh;
        double expected;
    } cases[] = {
        {"not a character", true, true, false, false, false, 3, 2, 2, false, 0, 0, false, false, false, false, false, 2.0},
        {"not a character, free", true, true, false, false, true, 3, 2, 2, false, 0, 0, false, false, false, false, false,
         2.0 * 0.5625},
        {"targeted, uncrowded, aim-listed", false, false, true, false, false, 3, 2, 2, true, 0, 0, false, false, false,
         false, false, 2.0 * 1.5 * 1.25},
        {"targeted, crowded", false, false, true, false, false, 1, 2, 2, false, 0, 0, false, false, false, false, false,
         2.0 * 0.625},
        {"targeted, few attackers", false, false, true, false, false, 3, 1, 2, false, 0, 0, false, false, false, false,
         false, 2.0 * 1.5 * 0.75},
        {"targeted, the aimer always aims", false, false, true, true, false, 3, 2, 2, true, 10, 0, false, false, false,
         false, false, 2.0},
        {"in aiming range", false, false, false, false, false, 3, 2, 2, false, 10, 0, false, false, false, false, false,
         2.0 * 1.75},
        {"at aiming range", false, false, false, false, false, 3, 2, 2, false, 6, 0, false, false, false, false, false,
         2.0},
        {"in aiming range, record flag, reach at one", false, false, false, false, false, 3, 2, 1.25f, false, 10, 0,
         true, false, false, false, false, 2.0},
        {"in aiming range, record flag, reach below one", false, false, false, false, false, 3, 2, 1.0f, false, 10, 0,
         true, false, false, false, false, 2.0 * 1.75},
        {"close, its target", false, false, false, false, false, 3, 2, 2, false, 0, 10, false, true, false, false,
         false, 2.0 * 3.0 * 1.125},
        {"close, reach below one", false, false, false, false, false, 3, 2, 1, false, 0, 10, false, false, false, false,
         false, 2.0 * 3.0 * 1.125},
        {"close, neither", false, false, false, false, false, 3, 2, 2, false, 0, 10, false, false, false, false, false,
         2.0 * 1.125},
        {"no attackers", false, false, false, false, false, 3, 0, 2, false, 0, 0, false, false, false, false, false,
         0.75 * (2.0 + 0.875 - 2.125)},
        {"its brain always aims, no order", true, false, false, false, false, 3, 2, 2, false, 0, 0, false, false, true,
         false, false, 2.0 * 2.5 * 0.375},
        {"its brain always aims, an order", true, false, false, false, false, 3, 2, 2, false, 0, 0, false, false, true,
         true, false, 2.0 * 2.5},
        {"weighed, free", true, false, false, false, true, 3, 2, 2, false, 0, 0, false, false, false, false, true,
         2.0 * 1.0625 * 0.5625},
    };
    for (const auto& c : cases) {
        weight_->calls.clear();
        const uint32_t cand = c.other_candidate ? other : p;
        wr32(cand + game_object::kClassFlags, c.not_character ? 0 : 0x200);
        const uint32_t bc = brain(cand);
        wr32(ba + BrainField::kCurrentTarget, c.targets_player ? p : 0);
        wr8(ba + 0x239, c.always ? 1 : 0);
        wr8(ba + BrainField::kFree, c.free ? 1 : 0);
        admitted = c.admitted;
        wrf(bc + BrainField::kAttackerSum, c.attackers);
        wrf(bc + BrainField::kReachSum, c.reach);
        // a_ stands second, so the stage has to search past the first entry.
        aim_list(c.listed ? std::initializer_list<uint32_t>{actor(), a_} : std::initializer_list<uint32_t>{});
        wrf(a_ + 0x330, c.aiming);
        wrf(a_ + 0x328, c.close);
        wr8(ba + 0x148 + 0x70, c.record_flag ? 1 : 0);
        current = c.current_is_c ? cand : 0;
        wr8(bc + 0x239, c.c_always ? 1 : 0);
        wr32(ba + 0xB4, c.order ? actor() : 0);
        wr8(targeting::kAimScorerSwitch, c.weigh ? 1 : 0);
        EXPECT_EQ(run(cand), c.expected) << c.what;
        ASSERT_EQ(weight_->calls.size(), c.weigh ? 1u : 0u) << c.what;
        if (c.weigh) {
            EXPECT_EQ(weight_->calls[0].ecx, kTable);
            EXPECT_EQ(weight_->calls[0].args, (std::vector<uint32_t>{a_, cand}));
            // This return address is where ContinuationAfterTheWeight enters the stage.
            EXPECT_EQ(weight_->calls[0].ra, 0x00058D8Au);
        }
        // The next case may use the other candidate and would not overwrite this one's brain, so
        // the mark is taken off here.
        wr8(bc + 0x239, 0);
        wr32(other + game_object::kClassFlags, 0x200);
    }
}

// The continuation at the weight call's return runs the rest of the stage.
TEST_F(PlayerStage, ContinuationAfterTheWeight) {
    const uint32_t c = actor();
    wr32(c + game_object::kClassFlags, 0x200);
    wr8(brain(a_) + BrainField::kFree, 1);
    wr8(targeting::kAimScorerSwitch, 1);
    const uint32_t top = 0x0119FF00;
    // Sets up the call by hand, because the test needs known registers and a known stack top to
    // compare after the run. The arguments go in from last to first, which leaves a_ next to the
    // return address.
    auto from_start = [&] {
        g_esp = top;
        for (uint32_t w : {2u, vavodo_bits(0.5f), vavodo_bits(6.0f), vavodo_bits(2.0f), c, a_}) vavodo_push32(w);
        vavodo_push32(0x00012345);
        g_ecx = kTable;
        g_esi = 0x5E5E5E5E;
        g_ebp = g_seh_ebp = 0xEBEBEBEB;
        sub_00058AF0();
    };
    vavodo_gpr_snapshot whole{}, part{};
    double whole_st = 0, part_st = 0;
    {
        EntryProbe probe(0x00058D8A, 64);
        from_start();
        whole = vavodo_save_gprs();
        // Popped at once, or the first result would still lie on the x87 stack during the second
        // run.
        whole_st = vavodo_fpop();
        ASSERT_TRUE(probe.hit());
        EXPECT_EQ(probe.snapshot().gprs.esi, brain(a_)) << "esi A's brain";
        EXPECT_EQ(probe.stack(0), 0x5E5E5E5Eu) << "the saved esi";
        EXPECT_EQ(probe.stack(3), 0xEBEBEBEBu) << "the saved ebp above the locals";
        EXPECT_EQ(probe.stack(4), 0x00012345u);
        EXPECT_EQ(probe.stack(5), a_);
        // The first run has already unwound the stack, so the captured state goes back before the
        // tail is entered on its own.
        probe.restore();
        sub_00058D8A();
        part = vavodo_save_gprs();
        part_st = vavodo_fpop();
    }
    // 2.0 times the faked weight 1.0625 is 2.125, and the free factor 0.5625 makes it 1.1953125.
    EXPECT_EQ(whole_st, 2.0 * 1.0625 * 0.5625);
    EXPECT_EQ(part_st, whole_st);
    // The tail entered alone must still drop the locals, the return address and the six arguments,
    // and give back the caller's esi and ebp.
    EXPECT_EQ(part.esp, whole.esp);
    EXPECT_EQ(whole.esp, top) << "the stage removes its six arguments";
    EXPECT_EQ(part.esi, 0x5E5E5E5Eu);
    EXPECT_EQ(g_ebp, 0xEBEBEBEBu);
}

}  // namespace
