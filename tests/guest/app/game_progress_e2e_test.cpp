// End to end through the progress code: a new game with a difficulty
// tweak, a level started for every hero, then the tally of a completed
// level with the shop used on the way; everything read back through the
// accessors. The hero routines are fakes that do what their records
// promise (level start, banking, commit) on the guest records.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/app/game_progress.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::GameProgress;
using app::HeroProgress;

namespace VAVODO_TEST_FILE {

class ProgressEndToEnd : public GuestCodeTest {
protected:
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    FakeFn& fake(uint32_t address, uint32_t pops) {
        fakes_.push_back(std::make_unique<FakeFn>(address, pops));
        return *fakes_.back();
    }
    static uint32_t eax(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    static uint32_t al(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(ProgressEndToEnd, NewGameLevelAndTally) {
    const uint32_t hard = heap(8);
    ImagePlanter().cstr(0x17BB6C, "odd_difficulty").cstr(0x17BB64, "ez").cstr(0x17BB5C, "md").cstr(0x17BB54, "hd");
    ImagePlanter().cstr(hard, "hd").words(0x0D29B4, {2, 1, 3, 4}).words(0x0D233C, {2, 1, 3, 4});
    fake(0xE3AF0, 0).args(1).body([hard](const FakeCall& c) { g_eax = c.arg(0) == 0x17BB6C ? hard : 0; });
    fake(0xE4DC0, 0).args(5);
    // The hero routines, acting on their records.
    fake(0x9DC30, 8).body([](const FakeCall& c) { wr32(c.ecx + HeroProgress::kBankedLevel, c.arg(1)); });
    fake(0x9D3D0, 0);
    fake(0x9CB90, 4);
    fake(0x9D7D0, 0).body([](const FakeCall& c) {
        wr32(c.ecx + HeroProgress::kLevel, rd32(c.ecx + HeroProgress::kBankedLevel));
        wrf(c.ecx + HeroProgress::kExperience, 0.0f);
        for (uint32_t o = HeroProgress::kCounterA; o < 0xB4; o += 4) wr32(c.ecx + o, 0);
    });
    fake(0x9CB70, 0);
    FakeFn& bank = fake(0x9D6E0, 4);
    bank.body([](const FakeCall& c) {
        if (!c.arg(0)) return;
        const int32_t xp = static_cast<int32_t>(rdf(c.ecx + HeroProgress::kExperience));
        wr32(c.ecx + HeroProgress::kBankedPoints,
             rd32(c.ecx + HeroProgress::kBankedPoints) + static_cast<uint32_t>(xp) - rd32(c.ecx + HeroProgress::kSpentPoints));
        wr32(c.ecx + HeroProgress::kBankedLevel, rd32(c.ecx + HeroProgress::kBankedLevel) + 1);
    });
    FakeFn& commit = fake(0x9CB50, 4);

    wr32(app::LevelState::kNumber, 4);
    GuestCall(0x000D1C10).pops(0).result(Result::None).run();
    EXPECT_EQ(al(0x000D2390), 2u) << "the tweak's difficulty";
    al(0x000D2300, {2});  // the player picks hero byte 2: hero id 1 by the planted table
    GuestCall(0x000D2760).pops(0).result(Result::None).run();
    EXPECT_EQ(eax(0x000D25F0, {1}), 0u);

    // The level: experience, a purchase, hit-quality counters rating 1.
    const uint32_t p = GameProgress::hero_progress(1);
    wrf(p + HeroProgress::kExperience, 30.5f);
    ImagePlanter().words(p + HeroProgress::kHitQuality, {0, 4, 0, 0});
    EXPECT_EQ(eax(0x000D2630, {1}), 30u);
    EXPECT_EQ(eax(0x000D2680, {0, 12}), 1u);
    EXPECT_EQ(eax(0x000D2720, {1}), 30u);

    // The program's tally: the game's, then the extra heroes' answer (none here).
    EXPECT_EQ(GuestCall(0x000D2B90).args({1, 1}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(al(0x000D2420, {3, 1}), 1u) << "level 4 completed by hero 1";
    EXPECT_EQ(eax(0x000D2440, {3, 1}), 1u) << "its best rating";
    EXPECT_EQ(eax(0x000D2470, {4}), 1u) << "the next level unlocked";
    EXPECT_EQ(eax(0x000D2470, {5}), 0u);
    EXPECT_EQ(eax(0x000D2670), 18u);
    ASSERT_EQ(bank.calls.size(), 1u);
    EXPECT_EQ(bank.calls[0].ecx, p);
    EXPECT_EQ(eax(0x000D2610, {1}), 1u) << "the banked level";
    ASSERT_EQ(commit.calls.size(), 1u);
    EXPECT_EQ(commit.calls[0].ecx, GameProgress::hero_upgrades(1));
    EXPECT_EQ(commit.calls[0].arg(0), 1u);
}

}  // namespace
