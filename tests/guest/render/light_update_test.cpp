// The per-frame light update: the flicker clock and its re-targeting with
// four random values in order, the clamps of the new target, the blend, and
// the actor's box for every kind (stretched in z for kinds 5 and 6).
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "guest/render/render_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using render::LightActor;
using render::LightInfo;
using render::RenderRecord;
using render::RenderRecordSet;

namespace VAVODO_TEST_FILE {

// Planted constants (odd values; One = 1.25 and Zero = 0.125 from roles()).
constexpr double kOne = 1.25;
constexpr uint32_t kTimeScale = 0x001702F8, kFrameTime = 0x004B8B98, kSpread = 0x001706A4,
                   kRangeSpread = 0x001706C4, kChannelOffset = 0x0018AC68, kStretch = 0x001706C0;
constexpr float kK = 0.375f;
constexpr uint32_t kSlot = 5, kBounds = 0x00B0B0B0;

const uint32_t kRec = RenderRecordSet::record(kSlot);
const uint32_t kActor = kRec + RenderRecord::kActor;
uint32_t field(uint32_t actor_offset) { return kRec + RenderRecord::kActor + actor_offset; }

class LightUpdate : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .roles()
            .f32(kTimeScale, 0.5f)
            .f32(kSpread, 0.5f)
            .f32(kRangeSpread, 2.0f)
            .f32(kChannelOffset, 0.5f)
            .f32(kStretch, kK);
        fresh();
    }

    // New fakes and a newly planted actor, for each case of a table.
    void fresh() {
        random_.reset();
        slot_.reset();
        box_.reset();
        drawn_ = 0;
        random_ = std::make_unique<FakeFn>(0x000F8980, 0);
        random_->body([this](const FakeCall&) { vavodo_fpush(draws_.at(drawn_++)); });
        slot_ = std::make_unique<FakeFn>(0, 0);
        slot_->returns_eax(kBounds);
        box_ = std::make_unique<FakeFn>(0x0006A1F0, 24);
        box_->returns_eax(0x5EED);
        const uint32_t vt = heap(0x100);
        FakeVtable(vt).slot(LightActor::kBoundsRecord, *slot_);
        wr32(kActor, vt);
        wr32(kActor + LightActor::kIndex, kSlot);
        for (uint32_t k = 0; k < 3; k++) wrf(kActor + game_object::kPosition + 4 * k, 10.0f * (k + 1));
        wrf(kRec + LightInfo::kX, -99.0f);  // not the box's centre
    }

    // Plants a flickering light: base colour and range, period, start and
    // target blend ends, time.
    void light(int32_t kind, float period, float time) {
        wr32(kRec + LightInfo::kKind, static_cast<uint32_t>(kind));
        const float base[4] = {2.0f, 0.125f, 0.125f, 4.0f};
        for (uint32_t k = 0; k < 4; k++) wrf(field(LightActor::kBaseColour + 4 * k), base[k]);
        wrf(field(LightActor::kPeriod), period);
        wrf(field(LightActor::kFlickerTime), time);
        for (uint32_t k = 0; k < 4; k++) {
            wrf(field(LightActor::kStartColour + 4 * k), 0.0f);
            wrf(field(LightActor::kTargetColour + 4 * k), 0.5f * (k + 1));
        }
        wrf(field(LightActor::kStartRange), 2.0f);
        wrf(field(LightActor::kTargetRange), 4.0f);
        wrf(kRec + LightInfo::kRange, 3.0f);
        for (uint32_t k = 0; k < 3; k++) wrf(kRec + LightInfo::kRed + 4 * k, -7.0f);
    }

    // Runs the update; returns the argument slot after it.
    uint32_t run() {
        const uint32_t slot_at = g_esp - 4;  // the argument's word once pushed
        const GuestCallResult r = GuestCall(0x00022EB0).args({kActor}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0x5EEDu) << "eax is what the box routine left";
        return rd32(slot_at);
    }

    // The box the actor got: xmin, xmax, ymin, ymax, zmin, zmax.
    std::vector<float> box() const {
        EXPECT_EQ(slot_->calls.size(), 1u);
        EXPECT_EQ(slot_->calls.at(0).ecx, kActor);
        EXPECT_EQ(box_->calls.size(), 1u);
        EXPECT_EQ(box_->calls.at(0).ecx, kBounds);
        std::vector<float> out;
        for (uint32_t k = 0; k < 6; k++) out.push_back(std::bit_cast<float>(box_->calls.at(0).arg(k)));
        return out;
    }

    std::vector<double> draws_;
    size_t drawn_ = 0;
    std::unique_ptr<FakeFn> random_, slot_, box_;
};

TEST_F(LightUpdate, FlickerClockBlendAndRetarget) {
    struct Case {
        const char* name;
        int32_t kind;
        float period, time, frame;
        float time_after, t;
        bool retarget;
    } cases[] = {
        // s = T + 0.5 x frame.
        {"kind 1: box only", 1, 1.0f, 0.9f, 0.1f, 0.9f, 0, false},
        {"kind 3, s below P: blend at 0.95", 3, 1.0f, 0.9f, 0.1f, 0.95f, 0.95f, false},
        {"kind 3, s equal to P: no re-target, t = 1", 3, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, false},
        {"kind 3, s above P: re-target", 3, 1.0f, 0.9f, 0.4f, 0.0f, 0.0f, true},
        {"kind 6 flickers too", 6, 1.0f, 0.9f, 0.4f, 0.0f, 0.0f, true},
        {"kind 5 does not flicker", 5, 1.0f, 0.9f, 0.4f, 0.9f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        light(c.kind, c.period, c.time);
        wrf(kFrameTime, c.frame);
        draws_ = {0.25, 1.0, 0.5, 0.75};  // range, blue, green, red
        const uint32_t slot = run();
        const bool flickers = c.kind == 3 || c.kind == 6;
        EXPECT_EQ(rdf(field(LightActor::kFlickerTime)), c.time_after);
        EXPECT_EQ(drawn_, c.retarget ? 4u : 0u);
        if (!flickers) {
            EXPECT_EQ(slot, kActor) << "the argument slot keeps the actor";
            EXPECT_EQ(rdf(kRec + LightInfo::kRange), 3.0f);
            for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rdf(kRec + LightInfo::kRed + 4 * k), -7.0f);
            continue;
        }
        EXPECT_EQ(std::bit_cast<float>(slot), c.t) << "the argument slot holds t";
        float start[3] = {0.0f, 0.0f, 0.0f}, target[3] = {0.5f, 1.0f, 1.5f};
        double start_range = 2.0, target_range = 4.0;
        if (c.retarget) {
            // The old target is the new start; the new target from the draws:
            // range 4 x (One + 2 x 0.25 - 0.5) = 5, red 2 x (One + 0.5 x 0.75 - 0.5)
            // = 2.25 clamped to 1.0, green 0.125 x (One + 0.5 x 0.5 - 0.5) = Zero
            // kept, blue 0.125 x (One + 0.5 x 1.0 - 0.5).
            for (uint32_t k = 0; k < 3; k++) start[k] = target[k];
            start_range = 4.0;
            target[0] = 1.0f;
            target[1] = 0.125f;
            target[2] = 0.125f * 1.25f;
            target_range = 4.0 * 1.25;
            EXPECT_EQ(rdf(field(LightActor::kStartColour + 12)), 2.0f) << "w copied with the colour";
            EXPECT_EQ(rdf(field(LightActor::kTargetColour + 12)), 1.0f);
            EXPECT_EQ(rdf(field(LightActor::kStartRange)), 4.0f);
            for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rdf(field(LightActor::kTargetColour + 4 * k)), target[k]) << k;
            EXPECT_EQ(rdf(field(LightActor::kTargetRange)), static_cast<float>(target_range));
        }
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(rdf(kRec + LightInfo::kRed + 4 * k), start[k] + c.t * (target[k] - start[k])) << k;
        EXPECT_EQ(rdf(kRec + LightInfo::kRange),
                  static_cast<float>(start_range * (kOne - c.t) + target_range * static_cast<double>(c.t)));
    }
}

TEST_F(LightUpdate, RetargetClampsRangeAndChannels) {
    struct Case {
        const char* name;
        std::vector<double> draws;
        float base[4];
        float range, red, green, blue;
    } cases[] = {
        // factors: range One + 2 u1 - 0.5; blue One + 0.5 u2 - 0.5; green One + 0.5 u3 - 0.5; red One + 0.5 u4 - 0.5.
        {"range below Zero becomes 0", {-1.0, 1.0, 1.0, 1.0}, {0.5f, 0.5f, 0.5f, 4.0f}, 0.0f, 0.625f, 0.625f, 0.625f},
        {"range at Zero becomes 0", {0.125, 1.0, 1.0, 1.0}, {0.5f, 0.5f, 0.5f, 0.125f}, 0.0f, 0.625f, 0.625f,
         0.625f},
        {"range just above Zero stays", {0.125, 1.0, 1.0, 1.0}, {0.5f, 0.5f, 0.5f, 0.25f}, 0.25f, 0.625f, 0.625f,
         0.625f},
        {"a channel above One becomes 1.0, one at One stays", {0.25, 1.0, 1.0, 1.0}, {1.0f, 1.03125f, 0.5f, 1.0f},
         1.25f, 1.25f, 1.0f, 0.625f},
        {"below Zero becomes 0, at Zero only blue does", {0.25, 0.5, 0.5, 0.5}, {0.0625f, 0.125f, 0.125f, 1.0f},
         1.25f, 0.0f, 0.125f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        light(3, 1.0f, 2.0f);
        for (uint32_t k = 0; k < 4; k++) wrf(field(LightActor::kBaseColour + 4 * k), c.base[k]);
        wrf(kFrameTime, 0.0f);
        draws_ = c.draws;
        run();
        EXPECT_EQ(rdf(field(LightActor::kTargetRange)), c.range);
        EXPECT_EQ(rdf(field(LightActor::kTargetColour)), c.red);
        EXPECT_EQ(rdf(field(LightActor::kTargetColour + 4)), c.green);
        EXPECT_EQ(rdf(field(LightActor::kTargetColour + 8)), c.blue);
    }
}

TEST_F(LightUpdate, BoxIsCentredOnTheActorAndStretchedForKindsFiveAndSix) {
    for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(kind);
        fresh();
        light(kind, 100.0f, 0.0f);
        wrf(kFrameTime, 0.0f);
        const float r = kind == 3 || kind == 6 ? static_cast<float>(2.0 * kOne) : 3.0f;  // t = 0: start range x One
        run();
        const bool stretched = kind == 5 || kind == 6;
        const float k = stretched ? kK : 0.0f;
        EXPECT_EQ(box(), (std::vector<float>{10.0f - r, 10.0f + r, 20.0f - r, 20.0f + r, 30.0f - r - k, 30.0f + r + k}));
    }
}

// The stretched z bounds are two sums rounded once; x and y one sum each
// in single precision. With z 0.02 and a range of 0.3 two roundings of the
// z sums would differ (checked beside).
TEST_F(LightUpdate, StretchedZBoundsAreRoundedOnce) {
    light(5, 100.0f, 0.0f);
    const float z = 0.02f, r = 0.3f;
    wrf(kActor + game_object::kPosition + 8, z);
    wrf(kRec + LightInfo::kRange, r);
    run();
    const float zmax = static_cast<float>((static_cast<double>(kK) + z) + r);
    const float zmin = static_cast<float>((static_cast<double>(z) - r) - kK);
    ASSERT_NE(zmax, (kK + z) + r);
    ASSERT_NE(zmin, (z - r) - kK);
    EXPECT_EQ(box(), (std::vector<float>{10.0f - r, 10.0f + r, 20.0f - r, 20.0f + r, zmin, zmax}));
}

}  // namespace
