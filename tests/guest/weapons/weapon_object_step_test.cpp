// The weapon object's step (the role that does nothing, the carrier's gate,
// the model's advance, the expiry fade, hazard damage at its listed return
// site, relighting with and without the sample's move, the end-of-step
// slots) and its placement: set position, the ground colour under a point,
// and the moved notification's trigger test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "guest/actors/actor_layout.h"
#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weapon_object;

// Odd constants.
const float kTicks = 48.0f, kFadeFraction = 0.625f, kFadeFrom = 1.5f, kHazard = 2.5f;
// These values, like those above, are exact in binary, so most results built from them can be
// compared with EXPECT_EQ.
const float kLength = 30.0f, kScaleZ = 0.75f;

// The fixture runs the real step on an object in guest memory whose callees and virtual slots are
// fakes. Each test sets fields, calls step() and reads what the fakes recorded, so a change in
// call order or arguments shows up even when no field changes.
class WeaponStep : public GuestCodeTest {
protected:
    // The constants must be planted and every slot filled before the first guest call, because the
    // step reads the constants from the image and calls through the object's table.
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(kAnimTicksPerSecond, kTicks)
            .f32(kExpiryFadeStart, kFadeFraction)
            .f32(kFadeStart, kFadeFrom)
            .f32(kHazardThreshold, kHazard)
            .f32(kProbeLength, kLength)
            .f32(kProbeHitScaleZ, kScaleZ);
        o_ = heap(kBytes);
        vt_ = heap(0x100);
        // The first word of the object is its virtual table pointer, so the step's virtual calls
        // land on the slot fakes installed below.
        wr32(o_, vt_);
        // All three bits that an uncarried object needs in order to step (0x1000, 0x2000 and
        // 0x4000) start out set.
        wr32(o_ + game_object::kFlags, 0x7000);
        // The high byte differs from zero on purpose: the area query has to receive 0x05 and not
        // 0x0105.
        wr16(o_ + game_object::kArea, 0x0105);
        wrf(o_ + game_object::kPosition, 1.0f);
        wrf(o_ + game_object::kPosition + 4, 2.0f);
        wrf(o_ + game_object::kPosition + 8, 3.0f);
        wrf(o_ + game_object::kPosition + 12, 1.0f);
        area_.emplace(0x000434B0, 0);
        area_->args(1).returns_eax(1);
        world_.emplace(0x00042F40, 0);
        // The record's upper half, 7, is the area a later step asks about. The byte written
        // through the second argument is what the visibility slot must be given.
        world_->args(3).returns_eax(0x00070009).body([](const FakeCall& c) { wr8(c.arg(1), 0x5A); });
        // Tests count these calls to tell whether a step got past its gate.
        combat_.emplace(0x000C2640, 0);
        uint32_t code = 0x00160000;
        // Each slot gets its own fake code address, 0x10 apart, so calls to different slots can't
        // be mixed up.
        for (uint32_t s : {slot::kActivate, slot::kVisibility, slot::kApplyColour, slot::kApplySample, slot::kEndStepA,
                           slot::kEndStepB, slot::kDamage, slot::kGroundSample, slot::kLastPosition}) {
            // The bytes popped must match each slot's arguments, four per argument: 12 for three,
            // 8 for two, 16 for four, 0 for none and 4 for the rest. A wrong count would leave the
            // guest stack unbalanced after the call.
            const uint32_t pops = s == slot::kApplySample ? 12 : s == slot::kDamage ? 8 : s == slot::kGroundSample ? 16
                                  : (s == slot::kEndStepA || s == slot::kEndStepB || s == slot::kLastPosition) ? 0 : 4;
            slots_[s].emplace(code, pops);
            FakeVtable(vt_).slot(s, *slots_[s]);
            code += 0x10;
        }
    }
    // The object goes in ecx and the time as raw float bits on the stack, which the callee pops.
    void step(float t) {
        GuestCall(0x00090240).ecx(o_).args({vavodo_bits(t)}).pops(4).result(Result::None).run();
    }
    FakeFn& slot_fake(uint32_t s) { return *slots_[s]; }
    size_t end_calls() { return slot_fake(slot::kEndStepA).calls.size() + slot_fake(slot::kEndStepB).calls.size(); }
    // This overwrites the whole flag word, so bits such as kExpiring or kRelit are cleared unless
    // they are passed in extra.
    void mode(uint32_t m, uint32_t extra = 0) { wr32(o_ + kFlags, (m << flag::kDrawModeShift) | extra); }
    uint32_t o_ = 0, vt_ = 0;
    std::optional<FakeFn> area_, world_, combat_;
    // The array is indexed by the slot constant itself, so each constant used must stay below
    // 0x100.
    std::optional<FakeFn> slots_[0x100];
};

// Every flag is set, so no flag gate can be what stops the step; the role alone has to. The second
// step is then compared with a snapshot of memory.
TEST_F(WeaponStep, TheRoleWithoutAWorldRecordChangesNothing) {
    wr32(o_ + game_object::kKindCode, kRoleWithoutWorldRecord);
    wr32(o_ + game_object::kFlags, 0xFFFFFFFF);
    step(0.5f);  // the call's own poisoning of the x87 stack happens once
    const uint32_t sp = g_esp;
    GuestSnapshot before;
    step(0.5f);
    // The few bytes around the stack pointer are left out because making the call writes there
    // itself.
    EXPECT_EQ(before.changes({{sp - 16, sp + 4}}, false), "");
    EXPECT_EQ(area_->calls.size(), 0u);
}

// Two steps run, one active and one not. The record that the first one stores decides which area
// the second one asks about.
TEST_F(WeaponStep, AreaStateWorldRecordAndTheEndOfStep) {
    wr32(o_ + game_object::kFlags, 0x7008);
    mode(2);
    // 0xFFFFFF00 has a zero low byte and must count as inactive, so the step may look at the low
    // byte alone.
    for (uint32_t active : {1u, 0xFFFFFF00u}) {
        area_->returns_eax(active);
        // Bit 0x2000 starts opposite to the area's answer, so the check below passes only if the
        // step really changes it. Bit 0x8 is set again each round and must be gone afterwards.
        wr32(o_ + game_object::kFlags, 0x5008 | (active & 1 ? 0 : 0x2000));
        step(0.5f);
        EXPECT_EQ(rd32(o_ + game_object::kFlags) & 0x2008, active & 1 ? 0x2000u : 0u);
    }
    // The area byte, then the world record's area.
    EXPECT_EQ(area_->calls[0].arg(0), 0x05u);
    // 0x07 is the upper half of 0x00070009, the world record stored by the first step; the area
    // byte 0x05 is no longer used.
    EXPECT_EQ(area_->calls[1].arg(0), 0x07u);
    // Shown on entry: the world record and the visibility byte.
    EXPECT_EQ(world_->calls.size(), 2u);
    EXPECT_EQ(world_->calls[0].arg(0), o_);
    EXPECT_EQ(world_->calls[0].arg(2), 0u);
    EXPECT_EQ(rd32(o_ + game_object::kWorldRecord), 0x00070009u);
    EXPECT_EQ(slot_fake(slot::kVisibility).calls[0].args, (std::vector<uint32_t>{0x5A}));
    // The first step was active: combat record, bit 0x10, the two end slots.
    EXPECT_EQ(combat_->calls.size(), 1u);
    EXPECT_EQ(combat_->calls[0].ecx, o_ + actors::actor::kCombatTracker);
    EXPECT_EQ(end_calls(), 2u);
    EXPECT_LT(slot_fake(slot::kEndStepA).calls[0].seq, slot_fake(slot::kEndStepB).calls[0].seq);
}

TEST_F(WeaponStep, ACarriedObjectFollowsItsCarrier) {
    const uint32_t carrier = heap(0x200);
    wr32(o_ + game_object::kHolder, carrier);
    mode(3);
    // With a carrier, its bits 0x1000 and 0x2000 must both be set and the object's own flags don't
    // matter: own 0 with carrier 0x3000 steps, while own 0x7000 with carrier 0x1000 doesn't.
    // 0xFFFFCFFF has every bit but those two and still fails.
    const struct {
        uint32_t own, carrier;
        bool steps;
    } cases[] = {{0, 0x3000, true},        {0x7000, 0x3000, true}, {0x7000, 0x1000, false},
                 {0x7000, 0x2000, false},  {0, 0xFFFFFFFF, true},  {0x7000, 0xFFFFCFFF, false}};
    for (auto c : cases) {
        // The area's answer is kept in line with the object's own bit 0x2000.
        area_->returns_eax(c.own & 0x2000 ? 1 : 0);
        wr32(o_ + game_object::kFlags, c.own);
        wr32(carrier + game_object::kFlags, c.carrier);
        combat_->calls.clear();
        step(0.5f);
        EXPECT_EQ(combat_->calls.size(), c.steps ? 1u : 0u) << std::hex << c.own << " " << c.carrier;
    }
    // Without a carrier all three own bits are needed.
    wr32(o_ + game_object::kHolder, 0);
    area_->returns_eax(1);
    // 0x3000 lacks 0x4000 and 0x6000 lacks 0x1000. Bit 0x2000 isn't varied, since the step sets it
    // from the area's answer.
    for (uint32_t own : {0x3000u, 0x6000u, 0x7000u}) {
        wr32(o_ + game_object::kFlags, own);
        combat_->calls.clear();
        step(0.5f);
        EXPECT_EQ(combat_->calls.size(), own == 0x7000 ? 1u : 0u) << std::hex << own;
    }
}

TEST_F(WeaponStep, TheModelAdvancesAndPlacesTheObject) {
    FakeFn advance(0x00026AE0, 4), root(0x00025A80, 12), place(0x000181C0, 4);
    // Three different values show that the root's x, y and z reach the placing call in the right
    // lanes; the fourth lane, 1, has to come from the step.
    root.body([](const FakeCall& c) {
        wrf(c.arg(0), 7.0f);
        wrf(c.arg(1), 8.0f);
        wrf(c.arg(2), 9.0f);
    });
    place.body([](const FakeCall& c) {
        EXPECT_EQ(rdf(c.arg(0)), 7.0f);
        EXPECT_EQ(rdf(c.arg(0) + 4), 8.0f);
        EXPECT_EQ(rdf(c.arg(0) + 8), 9.0f);
        EXPECT_EQ(rdf(c.arg(0) + 12), 1.0f);
    });
    mode(1);
    step(0.25f);  // without a node
    EXPECT_EQ(advance.calls.size() + root.calls.size() + place.calls.size(), 0u);
    const uint32_t node = heap(kModelNodeBytes);
    wr32(o_ + kModelNode, node);
    step(0.3f);  // 0.3 x 48 = 14.4: 14 ticks
    ASSERT_EQ(advance.calls.size(), 1u);
    EXPECT_EQ(advance.calls[0].ecx, node);
    EXPECT_EQ(advance.calls[0].args, (std::vector<uint32_t>{14}));
    EXPECT_EQ(root.calls[0].ecx, node);
    ASSERT_EQ(place.calls.size(), 1u);
    // The object itself is placed, whereas the advance and the root query are made on the node.
    EXPECT_EQ(place.calls[0].ecx, o_);
}

TEST_F(WeaponStep, ExpiryFadesAfterItsStartAndEndsOnce) {
    mode(1, flag::kExpiring);
    wr32(o_ + kAttachSet, heap(16));
    wrf(o_ + kLifetime, 4.0f);
    // The fade starts at 4 x 0.625 = 2.5 and falls by 1 / 2.5 per second.
    const struct {
        // At exactly 2.5 the fade is still 1. Past that it is counted down from 1.5: at 3.0 it is
        // 1.5 - 0.2 = 1.3 and at 4.0 it is 1.5 - 0.6 = 0.9. The divisor is the start time 2.5, not
        // the 1.5 seconds that remain.
        float clock, fade;
    } cases[] = {{1.0f, 1.0f}, {2.5f, 1.0f}, {3.0f, 1.5f - 0.5f / 2.5f}, {4.0f, 1.5f - 1.5f / 2.5f}};
    for (auto c : cases) {
        // Starting from zero lets a single step bring the clock to exactly the wanted value.
        wrf(o_ + kExpiryClock, 0.0f);
        step(c.clock);
        EXPECT_EQ(rdf(o_ + kExpiryClock), c.clock);
        EXPECT_FLOAT_EQ(rdf(o_ + kFade), c.fade) << c.clock;
    }
    // The last case left the clock equal to the lifetime, which doesn't end the object yet; the
    // clock has to pass it.
    EXPECT_EQ(slot_fake(slot::kActivate).calls.size(), 0u);
    const size_t ends = end_calls();
    wrf(o_ + kExpiryClock, 4.0f);
    // The step is small but still large enough to change a float near 4, so the clock goes just
    // beyond the lifetime.
    step(0.0001f);
    ASSERT_EQ(slot_fake(slot::kActivate).calls.size(), 1u);
    EXPECT_EQ(slot_fake(slot::kActivate).calls[0].args, (std::vector<uint32_t>{0}));
    EXPECT_EQ(rd32(o_ + kFlags) & flag::kExpiring, 0u);
    // The step that ends the object returns before the two end-of-step slots.
    EXPECT_EQ(end_calls(), ends);
    step(1.0f);  // no longer expiring
    EXPECT_EQ(slot_fake(slot::kActivate).calls.size(), 1u);
}

TEST_F(WeaponStep, HazardDamageAboveTheThresholdAtTheListedSite) {
    FakeFn hazard(0x00087B80, 0);
    hazard.args(7);
    float amount = 0;
    // The fifth argument points to where the amount is returned. The lambda reads the variable at
    // call time, so each case below only has to set it.
    hazard.body([&](const FakeCall& c) { wrf(c.arg(4), amount); });
    mode(0);
    wr32(o_ + kAttachSet, heap(16));
    const struct {
        float amount;
        // The comparison is strict: 2.5 does nothing, and the next float above it gives 2. The
        // amount is cut off and not rounded, as 7.9 gives 7.
        int32_t damage;  // -1: none
    } cases[] = {{kHazard, -1}, {std::nextafter(kHazard, 3.0f), 2}, {7.9f, 7}, {1.0f, -1}};
    for (auto c : cases) {
        amount = c.amount;
        slot_fake(slot::kDamage).calls.clear();
        step(0.5f);
        const FakeCall& h = hazard.calls.back();
        EXPECT_EQ(h.arg(0), o_);
        EXPECT_EQ(h.arg(1), o_ + game_object::kPosition);
        EXPECT_EQ(h.arg(5), 0u);
        EXPECT_EQ(h.arg(6), 0u);
        if (c.damage < 0) {
            EXPECT_EQ(slot_fake(slot::kDamage).calls.size(), 0u) << c.amount;
            continue;
        }
        ASSERT_EQ(slot_fake(slot::kDamage).calls.size(), 1u) << c.amount;
        const FakeCall& d = slot_fake(slot::kDamage).calls[0];
        // The return address is checked too, so the damage call must come from this one place in
        // the step.
        EXPECT_EQ(d.ra, 0x00090503u);
        EXPECT_EQ(d.ecx, o_);
        EXPECT_EQ(d.args, (std::vector<uint32_t>{static_cast<uint32_t>(c.damage), 16}));
    }
    // Only with an attach-point set or the selected damaged mesh set.
    wr32(o_ + kAttachSet, 0);
    const size_t calls = hazard.calls.size();
    step(0.5f);
    EXPECT_EQ(hazard.calls.size(), calls);
    // Mesh state 2 selects the set pointer at offset 8, two 4-byte entries into the damaged sets.
    // With no attach set, this alone has to bring the hazard query back.
    wr8(o_ + kMeshState, 2);
    wr32(o_ + kDamagedSets + 8, heap(16));
    step(0.5f);
    EXPECT_EQ(hazard.calls.size(), calls + 1);
}

// Through the real hazard sums: two live blasts whose contributions at the
// object's position add up to the damage amount.
TEST_F(WeaponStep, HazardDamageFromTheLiveBlasts) {
    const uint32_t records[2] = {heap(64), heap(64)}, nodes[2] = {heap(16), heap(16)};
    // The real sum walks this list. Each node holds the next node at +4 and its blast record at
    // +12.
    wr32(0x004383CC, 2);  // the active blast list: count, head
    wr32(0x004383D0, nodes[0]);
    wr32(nodes[0] + 4, nodes[1]);
    wr32(nodes[0] + 12, records[0]);
    wr32(nodes[1] + 12, records[1]);
    FakeFn blast(0x00087860, 20);
    blast.body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), o_);
        EXPECT_EQ(c.arg(1), o_ + game_object::kPosition);
        // 2.25 alone is under the threshold and 4.5 alone would give 4, so only the sum, 6.75 cut
        // to 6, proves that both blasts were added.
        wrf(c.arg(4), c.ecx == records[0] ? 2.25f : 4.5f);
    });
    mode(0);
    wr32(o_ + kAttachSet, heap(16));
    step(0.5f);
    EXPECT_EQ(blast.calls.size(), 2u);
    ASSERT_EQ(slot_fake(slot::kDamage).calls.size(), 1u);
    EXPECT_EQ(slot_fake(slot::kDamage).calls[0].args, (std::vector<uint32_t>{6, 16}));
    EXPECT_EQ(slot_fake(slot::kDamage).calls[0].ra, 0x00090503u);
}

// The ground sample slot fills four outputs. The first goes to the colour slot and the other
// three, in the same order, to the sample slot.
TEST_F(WeaponStep, RelightingPutsTheObjectBackUnlessTheSampleMovesIt) {
    FakeFn place(0x000181C0, 4);
    slot_fake(slot::kGroundSample).body([this](const FakeCall& c) {
        EXPECT_EQ(rd32(c.arg(1)), 0u);
        // The sample changes the object's position as a side effect, which is why the step has to
        // place it again afterwards unless kSampleMoves is set.
        wrf(o_ + game_object::kPosition + 8, -5.0f);  // the sample sets it down
    });
    for (uint32_t extra : {0u, flag::kSampleMoves}) {
        mode(2, flag::kRelit | extra);
        // The placing call is a fake and restores nothing, so z has to be reset for each round.
        wrf(o_ + game_object::kPosition + 8, 3.0f);
        place.calls.clear();
        step(0.5f);
        EXPECT_EQ(slot_fake(slot::kApplyColour).calls.back().arg(0), slot_fake(slot::kGroundSample).calls.back().arg(0));
        const std::vector<uint32_t> rest(slot_fake(slot::kGroundSample).calls.back().args.begin() + 1,
                                         slot_fake(slot::kGroundSample).calls.back().args.end());
        EXPECT_EQ(slot_fake(slot::kApplySample).calls.back().args, rest);
        if (extra) {
            EXPECT_EQ(place.calls.size(), 0u);
        } else {
            ASSERT_EQ(place.calls.size(), 1u);
            EXPECT_EQ(place.calls[0].ecx, o_);
        }
    }
    // Held objects are not relit.
    const size_t samples = slot_fake(slot::kGroundSample).calls.size();
    // Bit 0x10000 is added to the three bits needed to step. kRelit is still set from the loop, so
    // this bit alone must prevent the sample.
    wr32(o_ + game_object::kFlags, 0x17000);
    step(0.5f);
    EXPECT_EQ(slot_fake(slot::kGroundSample).calls.size(), samples);
}

TEST_F(WeaponStep, TheZoneRoleMovesBetweenZones) {
    FakeFn zoned(0x0005AAD0, 0), zone(0x0005CC70, 4), locate(0x0005D630, 8), refresh(0x0005C160, 4);
    zoned.returns_eax(1);
    // Index 0 has no record. Other indices give a made-up address that contains the index, so the
    // checks below can tell which zone was used.
    zone.body([](const FakeCall& c) { g_eax = c.arg(0) == 0 ? 0 : 0x02F00000 + c.arg(0); });
    locate.returns_eax(6);
    wr32(o_ + game_object::kKindCode, kRoleWithZone);
    mode(2);
    wr32(o_ + kZoneIndex, 4);
    step(0.5f);
    EXPECT_EQ(locate.calls[0].ecx, 0x02F00004u);
    EXPECT_EQ(locate.calls[0].args, (std::vector<uint32_t>{o_ + 0x140, o_ + game_object::kPosition}));
    EXPECT_EQ(rd32(o_ + kZoneIndex), 6u);
    // The refresh is made on the new zone, 6, after the location query was made on the old one, 4.
    EXPECT_EQ(refresh.calls[0].ecx, 0x02F00006u);
    EXPECT_EQ(zone.calls[0].ecx, kZoneTable);
    wr32(o_ + kZoneIndex, 0);  // no zone record
    step(0.5f);
    EXPECT_EQ(locate.calls.size(), 1u);
    zoned.returns_eax(0xFFFFFF00);
    wr32(o_ + kZoneIndex, 4);
    step(0.5f);
    // The first step looked up two zones, 4 and 6, and the second looked up index 0. The third
    // adds none, because the low byte of the zoned answer is zero.
    EXPECT_EQ(zone.calls.size(), 3u);
}

// The same object and slot fakes serve here, but the tests call the placement functions directly
// instead of step().
class WeaponPlacement : public WeaponStep {};

TEST_F(WeaponPlacement, SetPositionSamplesTheGroundOutsideTheFrontEnd) {
    FakeFn base(0x000DE630, 12), level(0x000D27E0, 0), colour(0x00090F60, 4), model(0x00025DC0, 12);
    const uint32_t node = heap(kModelNodeBytes);
    const std::vector<uint32_t> xyz = {vavodo_bits(4.0f), vavodo_bits(5.0f), vavodo_bits(6.0f)};
    // 0x100 has a zero low byte and so counts as outside the front end, just like 0.
    for (uint32_t front_end : {0u, 1u, 0x100u}) {
        for (uint32_t n : {0u, node}) {
            wr32(o_ + kModelNode, n);
            level.returns_eax(front_end);
            base.calls.clear();
            colour.calls.clear();
            model.calls.clear();
            GuestCall(0x00091BA0).ecx(o_).args(xyz).pops(12).result(Result::None).run();
            EXPECT_EQ(base.calls[0].ecx, o_);
            EXPECT_EQ(base.calls[0].args, xyz);
            // The base call is made in every case. Sampling depends on the front end alone, while
            // moving the model also needs a node.
            const bool sampled = (front_end & 0xFF) == 0;
            ASSERT_EQ(colour.calls.size(), sampled ? 1u : 0u);
            if (sampled) { EXPECT_EQ(colour.calls[0].args, (std::vector<uint32_t>{o_ + game_object::kPosition})); }
            ASSERT_EQ(model.calls.size(), sampled && n ? 1u : 0u);
            if (sampled && n) {
                EXPECT_EQ(model.calls[0].ecx, node);
                EXPECT_EQ(model.calls[0].args, xyz);
            }
        }
    }
}

TEST_F(WeaponPlacement, GroundColourFromTheProbe) {
    FakeFn probe(0x00044760, 0), second(0x00043F90, 0), element(0x00041DC0, 20);
    probe.args(1);
    // This colour is the one expected when the probe misses; 0.125 sets it apart from the
    // element's 0.25 and the fallback 1.0.
    second.args(1).body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 16; i += 4) wrf(c.arg(0) + i, 0.125f);
    });
    bool hit = false;
    probe.body([&](const FakeCall& c) {
        const uint32_t q = c.arg(0);
        // The start is the point raised by kFadeFrom: z is 30 + 1.5 = 31.5. The end is kLength
        // lower, at 1.5. The fourth lane takes part in the sums as well, going from 1 to 2.5 and
        // then 4.
        const float want[12] = {10, 20, 31.5f, 2.5f, 10, 20, 31.5f - kLength, 1 + 2 * kFadeFrom, 0, 0, -250, 1};
        for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(rdf(q + 4 * i), want[i]) << i;
        EXPECT_EQ(rd32(q + 0x48), 0xFFFFFFFFu);
        // Bit 0 alone says whether there was a hit: 0xFFFFFFFE is a miss although its other bits
        // are set.
        wr32(q + 0x6C, hit ? 0xFFFFFFF1 : 0xFFFFFFFE);
        wrf(q + 0x5C, 2.0f);
        wr32(q + 0x64, 0x02E00000);
    });
    uint32_t word = 0;
    uint8_t byte = 0;
    element.body([&](const FakeCall& c) {
        // The hit point is the start plus the returned distance, 2, times (2.5, 2.5, 0.75, 1),
        // which gives (15, 25, 33, 4.5).
        EXPECT_EQ(rdf(c.arg(0)), 10 + 2 * kHazard);
        EXPECT_EQ(rdf(c.arg(0) + 4), 20 + 2 * kHazard);
        EXPECT_EQ(rdf(c.arg(0) + 8), 31.5f + 2 * kScaleZ);
        EXPECT_EQ(rdf(c.arg(0) + 12), 2.5f + 2);
        wr32(c.arg(1), word);
        for (uint32_t i = 0; i < 16; i += 4) wrf(c.arg(2) + i, 0.25f);
        // The upper three bytes are filled with other bits, so the caller must test the low byte
        // alone.
        wr32(c.arg(4), 0xABCDEF00u | byte);
    });
    std::vector<float> colours;
    // The colour is read while the call is running, because the recorded call keeps the pointer
    // and not the values behind it.
    slot_fake(slot::kApplyColour).body([&](const FakeCall& c) { colours.push_back(rdf(c.arg(0) + 8)); });
    const uint32_t p = heap(16);
    wrf(p, 10);
    wrf(p + 4, 20);
    wrf(p + 8, 30);
    wrf(p + 12, 1);
    const struct {
        bool hit;
        uint32_t word;
        uint8_t byte;
        // A hit keeps the element's colour only when both the word and the byte are zero. Any bit
        // in either one, even just the top one, turns it into 1.0.
        float colour;
    } cases[] = {{false, 0, 0, 0.125f}, {true, 0, 0, 0.25f}, {true, 1, 0, 1.0f}, {true, 0x80000000, 0, 1.0f},
                 {true, 0, 1, 1.0f},    {true, 0, 0x80, 1.0f}};
    // Both entry points must behave the same for every case.
    for (uint32_t address : {0x00090F60u, 0x00091D30u}) {
        for (auto c : cases) {
            hit = c.hit;
            word = c.word;
            byte = c.byte;
            GuestCall(address).ecx(o_).args({p}).pops(4).result(Result::None).run();
            const FakeCall& applied = slot_fake(slot::kApplyColour).calls.back();
            EXPECT_EQ(applied.ecx, o_);
            EXPECT_EQ(colours.back(), c.colour) << c.hit << " " << c.word << " " << int(c.byte);
            EXPECT_GT(slot_fake(slot::kApplySample).calls.back().seq, applied.seq);
            EXPECT_EQ(slot_fake(slot::kApplySample).calls.back().ecx, o_);
            if (c.hit) { EXPECT_EQ(element.calls.back().ecx, 0x02E00000u); }
        }
    }
    // Each address has one miss and five hits, hence 2 calls here and 10 to the element.
    EXPECT_EQ(second.calls.size(), 2u);
    EXPECT_EQ(element.calls.size(), 10u);
}

TEST_F(WeaponPlacement, TheAppliedColourFollowsTheSample) {
    FakeFn probe(0x00044760, 0), element(0x00041DC0, 20);
    probe.args(1).body([](const FakeCall& c) { wr32(c.arg(0) + 0x6C, 1); });
    uint32_t word = 0;
    // Nothing is written to the byte at the fifth argument, so the 0.25 expected for word 0 also
    // requires that byte to start at zero.
    element.body([&](const FakeCall& c) {
        wr32(c.arg(1), word);
        for (uint32_t i = 0; i < 16; i += 4) wrf(c.arg(2) + i, 0.25f);
    });
    std::vector<float> seen;
    slot_fake(slot::kApplyColour).body([&](const FakeCall& c) { seen.push_back(rdf(c.arg(0))); });
    const uint32_t p = heap(16);
    for (uint32_t w : {0u, 7u}) {
        word = w;
        GuestCall(0x00090F60).ecx(o_).args({p}).pops(4).result(Result::None).run();
    }
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 1.0f}));
}

TEST_F(WeaponPlacement, AMovedShownObjectTestsItsTriggers) {
    FakeFn triggers(0x00093B10, 0);
    triggers.args(4).body([](const FakeCall& c) {
        EXPECT_EQ(rdf(c.arg(1)), 1.0f);  // A: the position now
        EXPECT_EQ(rdf(c.arg(2)), 9.0f);  // B: where it was
    });
    const uint32_t last = heap(16);
    slot_fake(slot::kLastPosition).returns_eax(last);
    const struct {
        uint32_t flags;
        float last_x;
        // Bit 0x1000 decides whether the last position is asked for, and bit 0x2000 whether the
        // triggers are then tested. With both set, an unchanged position still skips the test.
        bool asked, tested;
    } cases[] = {{0x3000, 9.0f, true, true}, {0x1000, 9.0f, true, false}, {0x2000, 9.0f, false, false},
                 {0x3000, 1.0f, true, false}, {0xFFFFFFFF, 9.0f, true, true}};
    // A kind above 31 shows that the shift count wraps: 37 gives bit 5.
    wr32(o_ + game_object::kKindCode, 37);
    for (auto c : cases) {
        wr32(o_ + game_object::kFlags, c.flags);
        // Only x differs between the cases; y, z and the fourth lane equal the object's own
        // position from SetUp, so x alone decides whether it moved.
        wrf(last, c.last_x);
        wrf(last + 4, 2.0f);
        wrf(last + 8, 3.0f);
        wrf(last + 12, 1.0f);  // the comparison takes all four lanes
        slot_fake(slot::kLastPosition).calls.clear();
        triggers.calls.clear();
        GuestCall(0x00090EB0).ecx(o_).pops(0).result(Result::None).run();
        EXPECT_EQ(slot_fake(slot::kLastPosition).calls.size(), c.asked ? 1u : 0u) << std::hex << c.flags;
        ASSERT_EQ(triggers.calls.size(), c.tested ? 1u : 0u) << std::hex << c.flags << " " << c.last_x;
        if (c.tested) {
            EXPECT_EQ(triggers.calls[0].arg(0), o_);
            EXPECT_EQ(triggers.calls[0].arg(3), 1u << 5);  // 37 mod 32
        }
    }
}

}  // namespace
