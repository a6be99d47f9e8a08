// The distance scorers' bench: an aimer with an owner record and a
// candidate, every helper the scorers call faked with a factor of its own
// (powers of two, so products are exact) and recorded, and the base-score
// constants planted at odd values.
#pragma once
#include <bit>
#include <memory>

#include "guest/targeting/targeting_bench.h"

namespace vavodo_test {

class ScorerBench : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        fk = std::make_unique<Fakes>();
        ImagePlanter().f32(0x00172214, 40.5f).f32(0x00172218, 2.0f).f64(0x00170638, 0.75).f64(0x0018AC40, 0.5);
        a_ = actor();
        b_ = actor();
        own_ = heap(0x400);
        wr32(brain(a_) + BrainField::kOwner, own_);
        wrf(own_ + 0x330, 10.0f);
        wrf(own_ + 0x344, 6.0f);
        wrf(b_ + ActorField::kScoreFactor, 1.5f);
        // The bias hands the score on unchanged, so the base score shows.
        fk->bias.body([](const FakeCall& c) { vavodo_fpush(std::bit_cast<float>(c.arg(3))); });
        fk->order.body([](const FakeCall& c) { vavodo_fpush(2.0 * std::bit_cast<float>(c.arg(2))); });
        fk->zone.body([](const FakeCall&) { vavodo_fpush(0.5); });
        fk->engage.body([](const FakeCall&) { vavodo_fpush(1.25); });
        fk->weight.body([](const FakeCall&) { vavodo_fpush(0.75); });
        fk->list.body([this](const FakeCall& c) {
            wr8(c.arg(2), out_byte);
            vavodo_fpush(list_factor);
        });
        fk->related.body([this](const FakeCall&) { g_eax = relates ? 0xFFFFFF01u : 0xFFFFFF00u; });
        aim_point_ = heap(16);
        fk->point.body([this](const FakeCall&) { g_eax = aim_point_; });
        FakeVtable(rd32(b_)).slot(0x24, fk->point);
    }

    void make_character(uint32_t actor) { wr32(actor + game_object::kClassFlags, 0x200); }

    double score(uint32_t address, float dist, uint32_t aw, float cosine = 0.5f, uint32_t ecx = 0) {
        GuestCall call(address);
        if (ecx != 0) call.ecx(ecx);
        return call.args({a_, b_, vavodo_bits(-7.0f), vavodo_bits(dist), vavodo_bits(cosine), aw})
            .pops(24)
            .result(Result::X87)
            .run()
            .st0;
    }
    // (40.5 - dist) / 2 * 0.75
    static double base(double dist) { return (40.5 - dist) / 2.0 * 0.75; }

    uint32_t a_ = 0, b_ = 0, own_ = 0, aim_point_ = 0;
    uint8_t out_byte = 0;
    double list_factor = 2.0;
    bool relates = false;
    // Made after the fixture's set-up, which clears the test overrides.
    struct Fakes {
        FakeFn bias{0x00057E90, 16}, order{0x00056470, 24}, zone{0x00056260, 12}, engage{0x000562E0, 16},
            weight{0x00057C90, 20}, list{0x00054270, 12}, related{0x00081C80, 4}, point{0, 0};
    };
    std::unique_ptr<Fakes> fk;
};

}  // namespace vavodo_test
