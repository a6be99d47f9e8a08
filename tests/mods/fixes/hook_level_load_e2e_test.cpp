// A level load through the hooked placement loop and resource lookup, with
// the game's own bodies behind them: the dispatcher runs around both, and
// the lookup still finds what the package registered.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "guest/core/level_bench.h"
#include "hero_hook_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The package load's callees but the resource lookup, which runs for real.
const Callee kLoadCallees[] = {
    {0x000E6DB0, 0, 0}, {0x000E3CA0, 0, 1}, {0x000D2520, 0, 2}, {0x00043120, 0, 1}, {0x000447E0, 0, 1},
    {0x00042AB0, 0, 0}, {0x00042600, 0, 0}, {0x0004DF10, 0, 0}, {0x0009F1A0, 0, 1}, {0x00036740, 0, 1},
    {0x0003F180, 0, 3}, {0x0005DC10, 4, 1}, {0x0004DF40, 0, 2}, {0x000DB940, 8, 2}, {0x00052E90, 0, 0},
    {0x00099000, 4, 1}, {0x000C5E20, 4, 1}, {0x00068920, 0, 0}, {0x000F2160, 0, 0}, {0x000F5BC0, 8, 2},
};

class HookedLevelLoad : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        reset_hero_hooks();
        fakes_ = std::make_unique<FakeSet>(kLoadCallees);
        (*fakes_)[0x000E6DB0].returns_eax(0x02ABC000);
        (*fakes_)[0x000F2160].returns_eax(0x2160ABCD);
        serve_directory();
        resource_factory();
        // Every chunk type 906..940 to the label that does nothing in the
        // first pass (the label table's first word).
        ImagePlanter().words(0xF65EC, {0xF63CD, 0xF62DC, 0xF6219});
        for (uint32_t t = 906; t <= 940; t++) wr8(0xF6608 + (t - 906), 0);
        static uint32_t seen_ids;
        seen_ids = 0;
        g_hook_dispatcher_for_tests = [](int id, int phase, HookRegs* regs) {
            seen_ids++;
            return mk_hk(id, phase, regs);
        };
        seen_ = &seen_ids;
    }
    void TearDown() override {
        reset_hero_hooks();
        fakes_.reset();
        LevelBench::TearDown();
    }
    std::unique_ptr<FakeSet> fakes_;
    uint32_t* seen_ = nullptr;
};

TEST_F(HookedLevelLoad, ThePlacementLoopAndItsLookupsRunThroughTheDispatcher) {
    const uint32_t special = resource(0), other = resource(0);
    factory_answers[9] = {special, other};
    chunks = {{905, 0x9050, 15, 0}, {905, 0x9051, 0x77, 0}, {906, 0xF906, 0x77, 0}, {907, 0xF907, 0x78, 0}};
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> attached;
    (*fakes_)[0x000DB940].body([&](const FakeCall& c) { attached.push_back({c.ecx, c.args}); });
    GuestCall(0x000F5E50).ecx(record()).pops(0).result(Result::Eax).run();
    ASSERT_EQ(attached.size(), 1u) << "the real lookup finds the 905 resource of id 0x77 and not 0x78";
    EXPECT_EQ(attached[0], (std::pair<uint32_t, std::vector<uint32_t>>{other, {0xF906, 1}}));
    // Two phases of the placement loop and of each of the two lookups.
    EXPECT_EQ(*seen_, 6u);
}

}  // namespace
