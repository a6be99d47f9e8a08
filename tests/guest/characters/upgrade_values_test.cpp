// The upgrade-dependent attack values for each hero id (and one outside
// 1..4): the colours, the multipliers with the type factor and the
// doubling, the hit kinds, the knock-down value, the effect ids and the
// grade, and the weapon effect start in a slot (the last slot and the
// first beyond, the selectors, a failed start, a missing object).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "guest/characters/character.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace player_state;

// Checks the guest routines that turn a hero id and a set of owned upgrades into attack values,
// and the routine that starts a weapon effect in a slot. Both inputs come from fakes: one answers
// the hero id, the other the address of an 80-byte record with one flag byte per upgrade. A test
// sets hero_id_, calls own() to write the flags, then calls a guest address through eax() or
// x87(), depending on where the result is left.
class UpgradeValues : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x0018AC9C, 2.25f).f32(0x00170590, 1.75f).f32(0x00170584, 1.25f).f32(0x0018AC38, 0.875f);
        record_ = heap(80);
        hero_.emplace(0x000D2310, 0);
        // Reads hero_id_ at the time of the call, so a test can switch heroes between calls
        // without setting the fake up again.
        hero_->body([this](const FakeCall&) { g_eax = hero_id_; });
        records_.emplace(0x000D2710, 0);
        records_->args(1).returns_eax(record_);
        player_ = heap(character::kBytes);
        wr32(kPlayer, player_);
    }
    // Clears the whole record before setting the listed flags, so each call replaces the earlier
    // set and does not add to it. The numbers are byte offsets and must stay below 80.
    void own(std::initializer_list<uint32_t> upgrades) {
        for (uint32_t i = 0; i < 80; i++) wr8(record_ + i, 0);
        for (uint32_t u : upgrades) wr8(record_ + u, 1);
    }
    uint32_t eax(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    double x87(uint32_t address) { return GuestCall(address).pops(0).result(Result::X87).run().st0; }
    std::optional<FakeFn> hero_, records_;
    uint32_t hero_id_ = 1, record_ = 0, player_ = 0;
};

TEST_F(UpgradeValues, TheUpgradeQuery) {
    own({12});
    EXPECT_EQ(GuestCall(0x00099A90).args({12}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(GuestCall(0x00099A90).args({13}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    // The record is asked for with the current hero's id, which is 1 by default.
    EXPECT_EQ(records_->calls.at(0).arg(0), 1u);
}

TEST_F(UpgradeValues, TheColours) {
    const uint32_t out = heap(16);
    struct Case {
        uint32_t address, hero;
        std::initializer_list<uint32_t> owned;
        float c[4];
    };
    // Rows with several upgrades fix which one wins: hero 1 gets red with 15, 14 and 13 but green
    // with 13 alone. Heroes outside a routine's own rule fall back to the grey 0.5, 0.5, 0.5, as
    // hero 5 does with the same three upgrades.
    const Case cases[] = {
        {0x0009B4D0, 1, {15, 14, 13}, {1.0f, 0.5f, 0.5f, 0.3f}}, {0x0009B4D0, 4, {14, 13}, {0.5f, 0.5f, 1.0f, 0.3f}},
        {0x0009B4D0, 1, {13}, {0.5f, 1.0f, 0.5f, 0.3f}},         {0x0009B4D0, 3, {13}, {1.0f, 0.5f, 0.0f, 0.3f}},
        {0x0009B4D0, 2, {15}, {0.5f, 0.5f, 0.5f, 0.3f}},         {0x0009B4D0, 2, {13}, {0.7f, 0.7f, 0.7f, 0.3f}},
        {0x0009B4D0, 5, {15, 14, 13}, {0.5f, 0.5f, 0.5f, 0.3f}}, {0x0009B6A0, 4, {37}, {1.0f, 1.0f, 0.3f, 0.2f}},
        {0x0009B6A0, 3, {37}, {0.5f, 0.5f, 0.5f, 0.3f}},         {0x0009B720, 3, {38}, {1.0f, 1.0f, 0.3f, 0.2f}},
        {0x0009B720, 1, {38}, {0.5f, 0.5f, 0.5f, 0.3f}},
    };
    for (const Case& c : cases) {
        hero_id_ = c.hero;
        own(c.owned);
        GuestCall(c.address).args({out, out + 4, out + 8, out + 12}).pops(0).result(Result::Al).run();
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(out + 4 * i), c.c[i]) << std::hex << c.address << " " << c.hero;
    }
}

TEST_F(UpgradeValues, TheMultipliers) {
    struct Case {
        uint32_t address, hero;
        std::initializer_list<uint32_t> owned;
        double value;
    };
    // The first routine answers with the planted floats: 2.25, 1.75, or 0.875 when nothing
    // applies. Hero 2 needs 14 for the 1.75, since 15 alone leaves 0.875. The other two give 1.5
    // to one hero with one upgrade and 1.0 otherwise.
    const Case cases[] = {{0x0009B790, 1, {15, 14}, 2.25}, {0x0009B790, 2, {15}, 0.875}, {0x0009B790, 2, {15, 14}, 1.75},
                          {0x0009B790, 3, {}, 0.875},      {0x0009B830, 4, {37}, 1.5},  {0x0009B830, 3, {37}, 1.0},
                          {0x0009B8C0, 3, {38}, 1.5},      {0x0009B8C0, 1, {38}, 1.0}};
    for (const Case& c : cases) {
        hero_id_ = c.hero;
        own(c.owned);
        EXPECT_EQ(x87(c.address), c.value) << std::hex << c.address << " " << c.hero;
    }
    // The type's factor before the doubling.
    FakeFn types(0x0006CAB0, 0);
    const uint32_t type = heap(0x178);
    wrf(type + 0x140, 0.5f);
    types.args(1).returns_eax(type);
    wr32(player_ + character::kTypeId, 21);
    hero_id_ = 4;
    own({37});
    // With this byte set the type's factor applies: 1.5 * 0.5 = 0.75. The next byte doubles that
    // to 1.5. The last one drops the factor but not the doubling, so 1.5 * 2 = 3.0.
    wr8(0x0043B191, 1);
    EXPECT_EQ(x87(0x0009B830), 0.75);
    EXPECT_EQ(types.calls.at(0).arg(0), 21u);
    wr8(0x0043B214, 1);
    EXPECT_EQ(x87(0x0009B830), 1.5);
    wr8(0x0043B158, 1);
    EXPECT_EQ(x87(0x0009B830), 3.0) << "the factor suppressed, the doubling kept";
}

TEST_F(UpgradeValues, HitKindsAndTheKnockDown) {
    hero_id_ = 1;
    own({15});
    // The argument 9 is the hit kind to use when no upgrade changes it: hero 1 with 15 gets 7
    // instead, while hero 2 gets the 9 back.
    EXPECT_EQ(eax(0x0009BA50, {9}), 7u);
    hero_id_ = 2;
    EXPECT_EQ(eax(0x0009BA50, {9}), 9u) << "hero 2 never asks for 15";
    // Both are owned, so the answer 12 shows that 20 is tested ahead of 19, which alone gives 7.
    // Hero 3 gets the plain 5 even with 20.
    own({20, 19});
    EXPECT_EQ(eax(0x0009BAD0), 12u);
    own({19});
    EXPECT_EQ(eax(0x0009BAD0), 7u);
    own({});
    EXPECT_EQ(eax(0x0009BAD0), 5u);
    hero_id_ = 3;
    own({20});
    EXPECT_EQ(eax(0x0009BAD0), 5u);
    // 12 outranks 11: owning both gives 1.75, 11 alone 1.25 and neither 0.875, which are three of
    // the floats planted in SetUp.
    own({12, 11});
    EXPECT_EQ(x87(0x0009BA80), 1.75);
    own({11});
    EXPECT_EQ(x87(0x0009BA80), 1.25);
    own({});
    EXPECT_EQ(x87(0x0009BA80), 0.875);
}

TEST_F(UpgradeValues, EffectIdsAndTheGrade) {
    struct Case {
        uint32_t hero;
        std::initializer_list<uint32_t> owned;
        int32_t a, b, c, grade;
    };
    // The grades fall into one band per hero: 13 to 15 for heroes 1 and 4, 16 to 18 for hero 3 and
    // 19 to 23 for hero 2. The first number of a band means no upgrade. An id of -1 means no
    // effect, and hero 0 gets -1 throughout.
    const Case cases[] = {
        {1, {15, 14, 18, 17}, 233, 236, 308, 15}, {4, {14, 17}, 145, 183, 263, 14}, {1, {}, 231, 234, -1, 13},
        {3, {15, 18}, 290, 291, 310, 18},         {3, {14, 17}, 288, 289, 265, 17}, {3, {}, 247, 254, -1, 16},
        {2, {15, 14, 20}, 292, 293, 251, 23},     {2, {19}, 232, 235, 269, 22},     {2, {18}, 232, 235, 308, 21},
        {2, {17}, 232, 235, 250, 20},             {2, {}, 232, 235, -1, 19},        {0, {15, 14, 20}, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        hero_id_ = c.hero;
        own(c.owned);
        EXPECT_EQ(static_cast<int32_t>(eax(0x0009B950)), c.a) << c.hero;
        EXPECT_EQ(static_cast<int32_t>(eax(0x0009BB30)), c.b) << c.hero;
        EXPECT_EQ(static_cast<int32_t>(eax(0x0009BC30)), c.c) << c.hero;
        EXPECT_EQ(static_cast<int32_t>(eax(0x0009BD60)), c.grade) << c.hero;
    }
}

TEST_F(UpgradeValues, StartingAWeaponEffect) {
    FakeFn stop(0x000987F0, 0), start(0x0008E470, 0), find(0x0008E190, 0), key(0x00026290, 4), attach(0x00086030, 8);
    stop.args(2);
    start.args(4).returns_eax(0);
    find.args(1).returns_eax(0);
    key.returns_eax(0x33);
    const uint32_t body = heap(0x180), node = heap(28), object = heap(0x310);
    wr32(player_ + character::kBody, body);
    wr32(node + 12, object);
    // An id of 0 or more names the effect itself. The ids -1, -2 and -3 ask for the hero's own
    // effect a, b or c from the table above, so hero 1 with 15 starts 233 for -1 and 236 for -2.
    auto go = [&](uint32_t slot, int32_t id) {
        return GuestCall(0x0009BEA0).args({slot, static_cast<uint32_t>(id), 9}).pops(0).result(Result::Al).run().eax & 0xFF;
    };
    EXPECT_EQ(go(7, 50), 0u);
    EXPECT_EQ(start.count(), 0u) << "slot 7 starts nothing";
    hero_id_ = 0;
    EXPECT_EQ(go(6, -1), 0u) << "no effect A for this hero";
    EXPECT_EQ(start.count(), 0u);
    EXPECT_EQ(go(6, 50), 0u) << "the start failed";
    // Slot 6 lies at byte 24, at four bytes per slot. A failed start leaves its id at 0.
    EXPECT_EQ(rd32(kEffectIds + 24), 0u);
    start.returns_eax(0x71);
    EXPECT_EQ(go(6, 50), 0u) << "no node";
    // The started id is stored before the object is looked up, so it stays in the slot even though
    // the call reports failure.
    EXPECT_EQ(rd32(kEffectIds + 24), 0x71u);
    find.returns_eax(node);
    hero_id_ = 1;
    own({15});
    EXPECT_EQ(go(6, -1), 1u);
    EXPECT_EQ(stop.calls.at(0).arg(0), 6u) << "the slot's earlier effect stopped first";
    EXPECT_EQ(start.calls.back().arg(0), 233u);
    EXPECT_EQ(start.calls.back().arg(1), player_ + 0xF0);
    EXPECT_EQ(start.calls.back().arg(3), vavodo_bits(-1.0f));
    EXPECT_EQ(rd32(kEffectObjects + 24), object);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so the object receives the
    // identity.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(object + 0x2C0 + 4 * i), i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(key.calls.back().ecx, body);
    EXPECT_EQ(key.calls.back().arg(0), 9u);
    EXPECT_EQ(attach.calls.back().ecx, player_);
    // The value found on the body for key 9 is handed on to the attach call.
    EXPECT_EQ(attach.calls.back().arg(1), 0x33u);
    EXPECT_EQ(go(0, -2), 1u);
    EXPECT_EQ(start.calls.back().arg(0), 236u);
    // own() has dropped 15 by now, and 18 is what selects effect c.
    own({18});
    EXPECT_EQ(go(0, -3), 1u);
    EXPECT_EQ(start.calls.back().arg(0), 308u);
}

}  // namespace
