// Pickup collection on the bench: the touch offered to the bucket and the
// live pool, the touch test at its reach bounds, the collect's gain cases
// read from the image's table with their sounds, the per-frame expiry and
// area switch, drawing, the placement initialiser and the sweep box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pickup_bench.h"
#include "guest/weapons/pickup.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace pickup;

// Runs guest routines by address against fakes of the functions they call, then checks recorded
// arguments, return values and the pickup's words in guest memory. The fixture supplies the bench,
// a player with health and ready-made pickups; a test registers its fakes and plants table entries
// before making the guest call that uses them. Fake call counts grow for a whole test, so looped
// cases compare them with a count taken beforehand. Floats are compared as raw bit patterns where
// the guest passes them as plain words.
uint32_t bits(float f) { return EffectBench::bits(f); }

// The collect routine picks its gain case through this table of code addresses, indexed by kind at
// four bytes an entry. A test has to write the entries for the kinds it collects before calling
// 0x0008F960.
const uint32_t kGainTable = 0x0008FB3C;

class PickupCollect : public GuestCodeTest {
protected:
    // The base set-up comes first because the bench and the player both take their memory from
    // heap(). Health starts at 50 because a heal is refused at zero or below, which would leave
    // the heal cases uncollected.
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.emplace([this](uint32_t n) { return heap(n); });
        bench().reset();
        player_.emplace(heap(0x400));
        player_->health = 50;
    }
    uint32_t player() const { return player_->address(); }
    PickupBench& bench() { return *bench_; }
    // A shown pickup of the kind at (x, y, z) with reach 2.5 and height 1.5.
    uint32_t shown(uint32_t kind, float x = 0, float y = 0, float z = 0) {
        const uint32_t p = bench().make(kind);
        // Writing the whole word clears the other flags too, which lets later checks compare the
        // full flags word instead of masking it.
        wr32(p + kFlags, flag::kShown);
        EffectBench::put(p + game_object::kPosition, {x, y, z, 1.0f});
        wrf(p + kReachRadius, 2.5f);
        wrf(p + kReachHeight, 1.5f);
        return p;
    }
    // Both are optional because their constructors need guest memory, which is not ready until
    // SetUp runs.
    std::optional<PickupBench> bench_;
    std::optional<PickupPlayer> player_;
};

TEST_F(PickupCollect, TheTouchTestPostsForTheWantingPlayerWithinReach) {
    FakeFn rule(0x0008FB60, 0), post(0x000C7030, 16), magnitude(0x0003C3E0, 0);
    // The guest expects the magnitude on the x87 stack, so the fake pushes it there rather than
    // setting eax. The argument arrives as a raw word and has to be reinterpreted as a float, not
    // converted.
    magnitude.args(1).body([](const FakeCall& c) {
        float v;
        const uint32_t w = c.arg(0);
        std::memcpy(&v, &w, 4);
        vavodo_fpush(std::fabs(static_cast<double>(v)));
    });
    struct Case {
        const char* what;
        uint32_t flags;
        // The rule's answer counts by its low byte alone: 0x100 is nonzero as a word but has a
        // zero low byte, so it means not wanted.
        uint32_t wanted;
        bool player;
        float dx, dz;
        bool posted;
    };
    // The offsets are sums of powers of two, so adding them to 10 or 5 and subtracting again loses
    // nothing, and the boundary cases land exactly on the bound.
    const Case cases[] = {
        {"inside", flag::kShown, 1, true, 2.4375f, 0, true},
        {"finished bit alone does not matter", flag::kShown | flag::kFinished, 1, true, 0, 0, true},
        {"taken", flag::kShown | flag::kTaken, 1, true, 0, 0, false},
        {"not shown", 0, 1, true, 0, 0, false},
        {"not wanted", flag::kShown, 0x100, true, 0, 0, false},
        {"another character", flag::kShown, 1, false, 0, 0, false},
        {"at the reach radius", flag::kShown, 1, true, 2.5f, 0, false},
        {"twice the height above", flag::kShown, 1, true, 0, 3.0f, true},
        {"twice the height below", flag::kShown, 1, true, 0, -3.0f, true},
        {"past twice the height", flag::kShown, 1, true, 0, 3.0078125f, false},
    };
    const uint32_t point = heap(16), other = heap(0x400);
    for (const Case& c : cases) {
        const uint32_t p = shown(3, 10.0f, 20.0f, 5.0f);
        wr32(p + kFlags, c.flags);
        rule.returns_eax(c.wanted);
        EffectBench::put(point, {10.0f + c.dx, 20.0f, 5.0f + c.dz});
        const size_t before = post.count();
        const GuestCallResult r = GuestCall(0x0008FCE0)
                                      .ecx(p)
                                      .args({c.player ? player() : other, point})
                                      .pops(8)
                                      .result(Result::Al)
                                      .run();
        EXPECT_EQ(r.eax & 0xFF, c.posted ? 1u : 0u) << c.what;
        // This has to be an ASSERT, since the lines below read the last recorded call and would
        // otherwise look at an earlier case's message or at an empty list.
        ASSERT_EQ(post.count(), before + (c.posted ? 1 : 0)) << c.what;
        if (c.posted) {
            const FakeCall& m = post.calls.back();
            EXPECT_EQ(m.ecx, 0x0043C628u);
            EXPECT_EQ(m.args, (std::vector<uint32_t>{13, p, player(), 0})) << c.what;
        }
    }
}

// A yes from the bucket does not end the search there, while a yes from the live pool does. With
// placed[0] and pooled[1] accepting, placed[1] is still asked and pooled[2] is not.
TEST_F(PickupCollect, TheTouchGoesToTheWholeBucketThenTheLivePoolUntilOneTakesIt) {
    const uint32_t db = bench().database();
    const uint32_t placed[] = {bench().make(0), bench().make(0)};
    wr32(db + kDatabaseBucketHead, placed[0]);
    // The bucket head holds the pickup's own address, but the link at +16 holds the address of the
    // next pickup's link field, hence the +16 on both sides.
    wr32(placed[0] + 16, placed[1] + 16);
    const std::vector<uint32_t> pooled = {bench().make(0), bench().make(0), bench().make(0)};
    for (uint32_t p : pooled) {
        const uint32_t n = heap(node::kBytes);
        wr32(n + node::kPickup, p);
        CountedListFakes::append(kLive, n);
    }
    FakeFn test(0x0008FCE0, 8);
    std::vector<uint32_t> yes = {placed[0], pooled[1]};
    test.body([&](const FakeCall& c) {
        // The upper bytes are deliberately nonzero even for a no, so a caller that tested more
        // than the low byte would take each answer as a yes.
        g_eax = 0xABCD00;
        for (uint32_t y : yes) {
            if (y == c.ecx) g_eax = 0xABCD01;
        }
    });
    const uint32_t character = heap(16), point = heap(16);
    GuestCallResult r = GuestCall(0x0008F0A0).args({character, point}).pops(0).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 1u);
    std::vector<uint32_t> asked;
    for (const FakeCall& c : test.calls) {
        asked.push_back(c.ecx);
        EXPECT_EQ(c.args, (std::vector<uint32_t>{character, point}));
    }
    EXPECT_EQ(asked, (std::vector<uint32_t>{placed[0], placed[1], pooled[0], pooled[1]}));
    yes.clear();
    r = GuestCall(0x0008F0A0).args({character, point}).pops(0).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 0u);
    // With nobody accepting, the second touch asks both placed and all three pooled pickups, five
    // calls on top of the first touch's four.
    EXPECT_EQ(test.count(), 4u + 5u);
}

TEST_F(PickupCollect, CollectGivesEachCaseItsGainAndSound) {
    // The nine kinds over the eight cases, out of address order.
    const uint32_t targets[] = {0x0008FA8F, 0x0008F9CE, 0x0008FA65, 0x0008F985, 0x0008FAC4,
                                0x0008FA04, 0x0008FA7A, 0x0008FA32, 0x0008F985};
    for (uint32_t k = 0; k < 9; k++) wr32(kGainTable + 4 * k, targets[k]);
    // The reduced heal of kinds 3 and 8 depends on this factor: 0.375 of the full 100 is 37.5, and
    // the expected amount is 37, so the fraction is dropped.
    ImagePlanter().f32(0x00170580, 0.375f);
    FakeFn heal(0x0009D400, 4), ammo(0x0009D460, 4), hero(0x00098EE0, 0), progress(0x0009D3E0, 4);
    FakeFn hero_id(0x000D2310, 0), experience(0x000D25D0, 0), sound(0x000C3640, 0);
    const uint32_t record = heap(840);
    hero.returns_eax(record);
    hero_id.returns_eax(3);
    experience.args(2);
    sound.args(6);
    enum Gain { kHeal, kAmmo, kExperience, kNone };
    struct Case {
        uint32_t kind;
        Gain gain;
        uint32_t amount, sound;
    };
    // Kinds 9 and 13 lie past the nine planted entries and must give nothing, like kind 4 whose
    // entry leads to the case without a gain. A sound of 0 means that no sound is played.
    const Case cases[] = {
        {0, kExperience, 0x11, 2509}, {1, kHeal, 100, 2502}, {2, kAmmo, 0x22, 2513}, {3, kHeal, 37, 2501},
        {4, kNone, 0, 0},            {5, kHeal, 0x44, 2501}, {6, kAmmo, 0x33, 2513}, {7, kHeal, 100, 2502},
        {8, kHeal, 37, 2501},        {9, kNone, 0, 0},       {13, kNone, 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t p = shown(c.kind);
        // Four different values show which gain word a case reads: kind 5 heals by the word at
        // +0x41C, kinds 2 and 6 take ammo from +0x424 and +0x428, and kind 0 takes experience from
        // +0x42C.
        wr32(p + 0x41C, 0x44);
        wr32(p + 0x424, 0x22);
        wr32(p + 0x428, 0x33);
        wr32(p + 0x42C, 0x11);
        const size_t heals = heal.count(), ammos = ammo.count(), xps = experience.count(), sounds = sound.count();
        GuestCall(0x0008F960).ecx(p).pops(0).run();
        // The shown bit goes and both other bits are set even for kinds that give nothing, so
        // collecting uses up the pickup whatever its gain.
        EXPECT_EQ(rd32(p + kFlags), flag::kTaken | flag::kFinished) << c.kind;
        EXPECT_EQ(heal.count() - heals, c.gain == kHeal ? 1u : 0u) << c.kind;
        EXPECT_EQ(ammo.count() - ammos, c.gain == kAmmo ? 1u : 0u) << c.kind;
        EXPECT_EQ(experience.count() - xps, c.gain == kExperience ? 1u : 0u) << c.kind;
        if (c.gain == kHeal) { EXPECT_EQ(heal.calls.back().arg(0), c.amount) << c.kind; }
        if (c.gain == kAmmo) { EXPECT_EQ(ammo.calls.back().arg(0), c.amount) << c.kind; }
        if (c.gain == kExperience) {
            // Experience goes out twice: as the integer 0x11 to the hero's record, and as the
            // float 17.0 together with the hero id 3.
            EXPECT_EQ(progress.calls.back().ecx, record);
            EXPECT_EQ(progress.calls.back().arg(0), c.amount);
            EXPECT_EQ(experience.calls.back().args, (std::vector<uint32_t>{3, bits(17.0f)}));
        }
        ASSERT_EQ(sound.count() - sounds, c.sound != 0 ? 1u : 0u) << c.kind;
        if (c.sound != 0) {
            EXPECT_EQ(sound.calls.back().args,
                      (std::vector<uint32_t>{c.sound, bits(1.0f), 0, 0, bits(1.0f), 0})) << c.kind;
        }
    }
}

// The refusal leaves the pickup shown and plays no sound, so it can still be collected later.
// Health 1 is enough to take it.
TEST_F(PickupCollect, AHealWaitsWhileThePlayerHasNoHealth) {
    // Kind 2 gave ammo in the test above; pointing its entry at the heal case that kind 5 used
    // there makes it a heal, since the table entry decides the case.
    wr32(kGainTable + 4 * 2, 0x0008FA04);
    FakeFn heal(0x0009D400, 4), sound(0x000C3640, 0);
    sound.args(6);
    // The living case must come last: the expected counts are totals, 0, 0 and then 1, and an
    // earlier heal would spoil the zeros.
    for (int32_t health : {0, -5, 1}) {
        player_->health = health;
        const uint32_t p = shown(2);
        GuestCall(0x0008F960).ecx(p).pops(0).run();
        EXPECT_EQ(rd32(p + kFlags), health > 0 ? flag::kTaken | flag::kFinished : flag::kShown) << health;
        EXPECT_EQ(heal.count(), health > 0 ? 1u : 0u) << health;
    }
    EXPECT_EQ(sound.count(), 1u);
}

TEST_F(PickupCollect, CollectFadesTheGlowOut) {
    // The case without a gain keeps heal, ammo and sound out of this test, so no fakes are needed
    // for them.
    wr32(kGainTable, 0x0008FAC4);
    const uint32_t p = shown(0);
    wr32(p + kGlowHandle, 0x5151);
    FakeFn stop(0x0008E1B0, 0);
    stop.args(2);
    GuestCall(0x0008F960).ecx(p).pops(0).run();
    ASSERT_EQ(stop.count(), 1u);
    EXPECT_EQ(stop.calls[0].args, (std::vector<uint32_t>{0x5151, 1}));
    EXPECT_EQ(rd32(p + kGlowHandle), 0u);
}

// Age is compared before the frame's time is added, and must exceed the lifetime: 10.0 against
// 10.0 survives and becomes 10.5, while 10.0078125 finishes and still advances. With the area off
// the age stands still and the pickup finishes, unless it is kept.
TEST_F(PickupCollect, PerFrameExpiryAndAreaSwitch) {
    FakeFn area(0x000434B0, 0);
    area.args(1);
    const float bound = EffectBench::kNoLimitValue;
    struct Case {
        const char* what;
        uint32_t flags, area;
        float lifetime, age;
        bool finished;
        float age_after;
    };
    const Case cases[] = {
        {"age at the lifetime", flag::kShown, 0xFFFFFF01, 10.0f, 10.0f, false, 10.5f},
        {"age past the lifetime", flag::kShown, 0x01, 10.0f, 10.0078125f, true, 10.5078125f},
        {"lifetime at the bound", flag::kShown, 0x01, bound, 100.0f, false, 100.5f},
        {"kept", flag::kShown | flag::kKept, 0x01, 10.0f, 20.0f, false, 20.5f},
        {"area off", flag::kShown, 0xFE, 10.0f, 1.0f, true, 1.0f},
        {"area off, kept", flag::kShown | flag::kKept, 0x00, 10.0f, 1.0f, false, 1.0f},
        {"taken", flag::kShown | flag::kTaken, 0x01, 10.0f, 20.0f, false, 20.0f},
        {"finished", flag::kShown | flag::kFinished, 0x01, 10.0f, 20.0f, false, 20.0f},
    };
    for (const Case& c : cases) {
        const uint32_t p = shown(0);
        wr8(p + game_object::kArea, 0x37);
        // The byte after the area is set as well, so the expected argument 0x37 shows that one
        // byte is read and widened with zeros.
        wr8(p + game_object::kArea + 1, 0x12);
        wr32(p + kFlags, c.flags);
        wrf(p + kLifetime, c.lifetime);
        wrf(p + kAge, c.age);
        // The object flags start as the opposite of what is expected, so the change has to come
        // from the step: 0 becomes 0x2000 with the area on, and all ones lose just that bit with
        // it off.
        wr32(p + game_object::kFlags, (c.area & 1) ? 0 : 0xFFFFFFFF);
        area.returns_eax(c.area);
        const size_t asked = area.count();
        GuestCall(0x0008F820).ecx(p).args({bits(0.5f)}).pops(4).run();
        const bool stepped = (c.flags & 7) == flag::kShown;
        ASSERT_EQ(area.count() - asked, stepped ? 1u : 0u) << c.what;
        if (stepped) {
            EXPECT_EQ(area.calls.back().arg(0), 0x37u) << c.what;
            EXPECT_EQ(rd32(p + game_object::kFlags), (c.area & 1) ? 0x2000u : 0xFFFFDFFFu) << c.what;
        }
        // The case that starts out finished has the bit set without being stepped; the extra
        // condition keeps it from counting as an expiry.
        EXPECT_EQ((rd32(p + kFlags) & flag::kFinished) != 0 && stepped, c.finished) << c.what;
        EXPECT_EQ(rdf(p + kAge), c.age_after) << c.what;
    }
}

TEST_F(PickupCollect, DrawingPrefersTheStaticModel) {
    FakeFn draw(0x0003D8A0, 60), matrix(0x00025E10, 4), update(0x00026C20, 8);
    const uint32_t p = shown(0);
    for (uint32_t i = 0; i < 16; i++) wrf(p + game_object::kMatrix + 4 * i, 0.5f + i);
    wr32(p + kStaticModel, 0x00AB0000);
    wr32(p + kAnimatedModel, 0x00CD0000);
    wr32(p + kResourceD, 0x4444);
    wr32(p + game_object::kFlags, game_object::flag::kDrawn | game_object::flag::kActive);
    // The matrix is compared during the call, while the memory behind argument 2 still holds what
    // was passed. The later argument check puts that pointer against itself, leaving its address
    // open.
    draw.body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(c.arg(2) + 4 * i), 0.5f + i);
    });
    GuestCall(0x0008F750).ecx(p).args({1, 2, 3}).pops(12).run();
    ASSERT_EQ(draw.count(), 1u);
    EXPECT_EQ(draw.calls[0].ecx, 0x00AB0000u);
    const uint32_t one = bits(1.0f);
    EXPECT_EQ(draw.calls[0].args, (std::vector<uint32_t>{p, 0, draw.calls[0].arg(2), one, one, one, one, one, 1,
                                                         0x4444, 0, 0, 0, 0, 1}));
    EXPECT_EQ(matrix.count(), 0u);

    wr32(p + kStaticModel, 0);
    GuestCall(0x0008F750).ecx(p).args({1, 2, 3}).pops(12).run();
    ASSERT_EQ(matrix.count(), 1u);
    EXPECT_EQ(matrix.calls[0].ecx, 0x00CD0000u);
    EXPECT_EQ(matrix.calls[0].arg(0), p + game_object::kMatrix);
    ASSERT_EQ(update.count(), 1u);
    EXPECT_EQ(update.calls[0].args, (std::vector<uint32_t>{1, 0}));
    wr32(p + game_object::kFlags, game_object::flag::kDrawn);
    GuestCall(0x0008F750).ecx(p).args({1, 2, 3}).pops(12).run();
    EXPECT_EQ(matrix.count(), 2u);
    EXPECT_EQ(update.count(), 1u) << "not active: no world matrix";

    // Not shown, not drawn or taken: nothing.
    struct Hidden {
        uint32_t flags, object_flags;
    };
    // The second case sets every object flag except the drawn one, so that bit alone must be what
    // prevents drawing.
    for (const Hidden& h : {Hidden{0, game_object::flag::kDrawn}, Hidden{flag::kShown, ~game_object::flag::kDrawn},
                            Hidden{flag::kShown | flag::kTaken, game_object::flag::kDrawn}}) {
        wr32(p + kFlags, h.flags);
        wr32(p + game_object::kFlags, h.object_flags);
        GuestCall(0x0008F750).ecx(p).args({1, 2, 3}).pops(12).run();
    }
    EXPECT_EQ(matrix.count(), 2u);
    EXPECT_EQ(draw.count(), 1u);
}

TEST_F(PickupCollect, PlacementTakesTheZoneThenTheBaseInitialiser) {
    FakeFn zone(0x0005CBD0, 4), base(0x000DD650, 0);
    // The two fakes return different values, which separates the zone number stored at +0x2EC from
    // the base initialiser's result handed back in eax.
    zone.returns_eax(0x33);
    base.returns_eax(0x5150);
    const uint32_t p = shown(0);
    const GuestCallResult r = GuestCall(0x0008F740).ecx(p).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x5150u);
    ASSERT_EQ(zone.count(), 1u);
    EXPECT_EQ(zone.calls[0].ecx, 0x0041F428u);
    EXPECT_EQ(zone.calls[0].arg(0), p + game_object::kPosition);
    EXPECT_EQ(rd32(p + 0x2EC), 0x33u);
    ASSERT_EQ(base.count(), 1u);
    EXPECT_EQ(base.calls[0].ecx, p);
}

TEST_F(PickupCollect, TheSweepBoxSpansTheReach) {
    FakeFn box(0x0006A1F0, 24);
    const uint32_t p = shown(0, 10.0f, 20.0f, 5.0f);
    wr32(p + 0x29C, 0x29C29C);
    GuestCall(0x0008F8E0).ecx(p).pops(0).run();
    ASSERT_EQ(box.count(), 1u);
    EXPECT_EQ(box.calls[0].ecx, p + 0x170);
    // The box runs from 10 - 2.5 to 10 + 2.5 in x, from 20 - 2.5 to 20 + 2.5 in y, and in z from
    // the pickup's own 5.0 up to 5.0 + 1.5; it does not reach below the pickup.
    EXPECT_EQ(box.calls[0].args, (std::vector<uint32_t>{bits(7.5f), bits(12.5f), bits(17.5f), bits(22.5f), bits(5.0f),
                                                        bits(6.5f)}));
    // The word at +0x29C is copied here by the same call, which is why a recognisable value was
    // put there first.
    EXPECT_EQ(rd32(p + 0x2AC), 0x29C29Cu);
}

TEST_F(PickupCollect, TheFrameEntryIsUnreached) { expect_unreached({0x0008F86E}); }

}  // namespace
