// A hero's game level end to end on the character bench: the progress
// record reset and started for the level, a three-hit combo on a role-3
// character completing move 2 and raising the rating meter through the
// real scoring, the kill credited through the real kill record with a
// level-up, the meter's step, and the level banked. Only the services of
// other areas are faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>

#include "character_builder.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kRecord = 0x004AB598 + 840;  // hero 1
constexpr uint32_t kTrackers = 0x0043B264, kHitList = 0x0043B1E8;

class HeroProgressEndToEnd : public CharacterBench {};

TEST_F(HeroProgressEndToEnd, AComboAndAKillBankedWithALevelUp) {
    ImagePlanter()
        .cstr(0x00175408, "T%d").cstr(0x001753FC, "S%d").cstr(0x001753F0, "M%d")
        .u32(0x001752AC, 0x40000000)  // decay 2.0 per second
        .f32(0x00175324, 60.0f).f32(0x00175320, 40.0f).f32(0x00171084, 20.0f)
        .f32(0x001705F8, 100.0f).f32(0x001752A8, 100.0f).f32(0x00170590, 1.0f)
        .f32(0x001702FC, 0.5f).f64(0x0018AC48, 1.0)
        .words(0x0009DA34, {0x0009DA10, 0x0009DA19, 0x0009DA22, 0x0009DA2B, 0x0009DA2B});
    for (uint32_t k = 0; k < 10; k++) wr32(0x001B10B4 + 12 * k, 1000 * k);
    for (uint32_t i = 0; i < 15; i++) wrf(0x001B1128 + 4 * i, 1.0f);
    wr8(0x0043B410, 1);

    FakeFn hero(0x000D2310, 0), progress(0x000D26F0, 0), debug(0x000E3AF0, 0), level(0x000D1BF0, 0),
        word(0x000CB9D0, 0), popup(0x000CCB30, 0), state(0x000D27E0, 0), level_up(0x000988D0, 0),
        table_f(0x0006D910, 0);
    hero.returns_eax(1);
    debug.returns_eax(0);
    state.returns_eax(0);  // outside the level state: the level-up effect runs
    progress.args(1).body([](const FakeCall& c) { g_eax = 0x004AB598 + 840 * c.arg(0); });
    level.returns_eax(0);
    word.args(2);
    popup.args(1);
    const uint32_t move2 = heap(52);
    wr32(move2 + 0x20, 2);
    wrf(move2 + 0x28, 10.0f);
    table_f.args(1).body([&](const FakeCall& c) { g_eax = c.arg(0) == 2 ? move2 : 0; });

    GuestCall(0x0009DC30).ecx(kRecord).args({0, 0}).pops(8).run();
    GuestCall(0x0009D7D0).ecx(kRecord).pops(0).run();
    EXPECT_EQ(rd32(kRecord + 0x78), 0u);

    const uint32_t enemy = make_character(character::role::kThree);
    wr32(enemy + character::kTypeId, 40);
    const uint32_t kind = tables().kind(40);
    wr32(kind + 0xA4, 100);

    // The combo: three hits, each listed but not scored in mode 4 and each
    // followed by an attack report A; the third report completes move 2.
    for (uint32_t t = 0; t < 8; t++) wr32(kTrackers + 4 * t, 0);
    vavodo_fill(kHitList, 0, 40);
    wr32(0x001B1078, 4);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(GuestCall(0x00099E00).args({enemy, 0xFFFFFFFF}).pops(0).result(Result::Eax).run().eax, 9 - i);
        if (i < 2) {
            GuestCall(0x00099EF0).pops(0).result(Result::Eax).run();
            EXPECT_EQ(rdf(kRecord + 0x04), 0.0f) << "nothing scored yet";
        }
    }
    GuestCall(0x00099EF0).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd16(kRecord + 0xD8 + 2 * 2), 3u) << "move 2 scored for the three listed hits";
    EXPECT_EQ(rdf(kRecord + 0x04), 26.5f) << "10 and 10 in band 3, then 10 in band 2 at 0.65";
    EXPECT_EQ(rd8(kRecord), 1u);
    EXPECT_EQ(rd32(kHitList + 36), 0u) << "the completion clears the list";
    EXPECT_EQ(rd32(kTrackers), 100u);
    ASSERT_GE(popup.count(), 1u);
    EXPECT_EQ(popup.calls.back().arg(0), 2u);

    // The kill: meter 26.5 is rating level 2; 100 x 0.5 x 26.5 experience,
    // 100 points; total 1325 reaches level 1.
    GuestCall(0x00099D40).args({enemy}).pops(0).run();
    ASSERT_EQ(word.count(), 1u);
    EXPECT_EQ(word.calls[0].arg(0), 2u);
    EXPECT_EQ(rdf(kRecord + 0x90), 1325.0f);
    EXPECT_EQ(rd32(kRecord + 0x94), 100u);
    EXPECT_EQ(rd32(kRecord + 0x98), 1u);
    EXPECT_EQ(rd32(kRecord + 0xA0 + 8), 1u);
    EXPECT_EQ(rd16(kRecord + 0x128 + 80), 1u);
    EXPECT_EQ(rd32(kRecord + 0x78), 1u);
    EXPECT_EQ(rd8(kRecord + 0x7C), 1u);
    EXPECT_EQ(level_up.count(), 1u);

    // A frame's meter step: band L1..L2 decays by 2.0 x 0.9.
    GuestCall(0x0009E080).ecx(kRecord).args({vavodo_bits(1.0f)}).pops(4).run();
    EXPECT_FLOAT_EQ(rdf(kRecord + 0x04), 26.5f - 2.0f * 0.9f);
    EXPECT_EQ(rd8(0x0043B191), 0u);

    // The level finished and banked.
    GuestCall(0x0009D6E0).ecx(kRecord).args({1}).pops(4).run();
    EXPECT_EQ(rd32(kRecord + 0x74), 1u);
    EXPECT_EQ(rd32(kRecord + 0x6C), 1325u);
    EXPECT_EQ(rd32(kRecord + 0x64), 1325u);
    GuestCall(0x0009D7D0).ecx(kRecord).pops(0).run();
    const GuestCallResult r = GuestCall(0x0009D650).ecx(kRecord).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 1u) << "the banked level holds at the next level start";
    EXPECT_EQ(r.ecx, 1325u);
}

}  // namespace
