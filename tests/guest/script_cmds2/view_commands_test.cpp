// The view, scene and world parameter commands through the real setters:
// the products with the planted scene floats, the drop rate at the planted
// floor and just above it (and NaN), the fog switch through its jump, the
// spawn point with selector 0, the filler, and the area switch byte with
// truncation, the last valid and first invalid index and a negative one.
#include <cmath>
#include <cstdio>
#include <functional>

#include "../script_commands/command_bench.h"
#include "mods/fixes/effect_log.h"
#include "runtime/checked_calls.h"
#include "runtime/env.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

const float kK2 = -2.5f;  // the bench's planted no-number value

class ViewCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        // The game's command alone: the fixes' effect log has its own tests.
        vavodo_test_override_set(0x000B4220, sub_000B4220_gen);
        ImagePlanter().f32(0x00171284, 3.0f).f32(0x0017128C, 5.0f).f32(0x00171290, 0.375f).f32(0x00171294, 0.8125f);
        // A world of four areas and its switch table.
        world_ = heap(0x100, 4);
        table_ = heap(16, 4);
        for (uint32_t k = 0; k < 16; k += 4) wr32(table_ + k, 0x77777777);
        wr32(world_ + 0x10, 4);
        wr32(0x003C35A0, world_);
        wr32(0x003C35CC, table_);
    }
    uint32_t world_ = 0, table_ = 0;
};

TEST_F(ViewCommands, ValuesToTheSceneSetters) {
    const float above = std::nextafter(kK2, 1.0f);
    // The drop speed through the real setter.
    EXPECT_EQ(call(0x000B4340, {num(2.0f)}).eax, 0u);
    EXPECT_EQ(rdf(0x0040F83C), 10.0f);
    FakeFn area(0x0004B810, 0), rate(0x0004B840, 0), alphas(0x0004B890, 0);
    area.args(1);
    rate.args(1);
    alphas.args(2);
    call(0x000B4290, {num(2.0f)});
    call(0x000B4289, {num(-1.0f)});
    ASSERT_EQ(area.calls.size(), 2u);
    EXPECT_EQ(area.calls[0].args, std::vector<uint32_t>{bits(6.0f)});
    EXPECT_EQ(area.calls[1].args, std::vector<uint32_t>{bits(-3.0f)});
    call(0x000B4390, {num(2.0f)});
    EXPECT_EQ(alphas.calls[0].args, (std::vector<uint32_t>{bits(0.75f), bits(1.625f)}));
    // The drop rate: at the floor 0.0, just above and NaN as given.
    for (float v : {kK2, kK2 - 1.0f}) {
        call(0x000B42E0, {num(v)});
        EXPECT_EQ(rate.calls.back().args, std::vector<uint32_t>{bits(0.0f)}) << v;
    }
    call(0x000B42E0, {num(above)});
    EXPECT_EQ(rate.calls.back().args, std::vector<uint32_t>{bits(above)});
    call(0x000B42E0, {num(std::nanf(""))});
    EXPECT_EQ(rate.calls.back().arg(0) & 0x7F800000u, 0x7F800000u);
    EXPECT_NE(rate.calls.back().arg(0) & 0x007FFFFFu, 0u);
}

TEST_F(ViewCommands, FogSwitchThroughItsJump) {
    wr32(0x0019BD20, 7);
    EXPECT_EQ(call(0x000B43F0, {num(kK2)}).eax, 0u);
    EXPECT_EQ(rd32(0x0019BD20), 0u);
    call(0x000B43F0, {num(0)});
    EXPECT_EQ(rd32(0x0019BD20), 1u);
    call(0x000B43F0, {num(kK2)});
    call(0x000B43F0, {num(std::nanf(""))});
    EXPECT_EQ(rd32(0x0019BD20), 1u);
    // A failed count or type check stores nothing, one report each.
    wr32(0x0019BD20, 7);
    report_.clear();
    call(0x000B43F0, {num(kK2), num(1)});
    call(0x000B43F0, {str("x")});
    EXPECT_EQ(rd32(0x0019BD20), 7u);
    EXPECT_EQ(report_.size(), 2u);
}

TEST_F(ViewCommands, SpawnPointSelectorZeroKeepsTheVector) {
    for (uint32_t k = 0; k < 4; k++) wrf(0x0040F8B0 + 4 * k, 9.0f);
    call(0x000B4450, {num(2.7f), num(1), num(2), num(3)});
    EXPECT_EQ(rd32(0x0040F8AC), 2u);
    EXPECT_EQ(rdf(0x0040F8B0), 1.0f);
    EXPECT_EQ(rdf(0x0040F8BC), 1.0f);
    for (uint32_t k = 0; k < 4; k++) wrf(0x0040F8B0 + 4 * k, 9.0f);
    call(0x000B4450, {num(0.9f), num(1), num(2), num(3)});
    EXPECT_EQ(rd32(0x0040F8AC), 0u);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(0x0040F8B0 + 4 * k), 9.0f);
}

TEST_F(ViewCommands, AreaSwitchByteWithinTheWorldsTable) {
    call(0x000B4220, {num(0), num(0.7f)});
    EXPECT_EQ(rd8(table_), 0u);
    call(0x000B4220, {num(3.9f), num(-1)});
    EXPECT_EQ(rd8(table_ + 3), 1u);
    EXPECT_EQ(rd8(table_ + 1), 0x77u);
    EXPECT_EQ(rd8(table_ + 2), 0x77u);
    const std::string log = logged([&] {
        call(0x000B4220, {num(4), num(1)});
        call(0x000B4220, {num(-1), num(1)});
    });
    EXPECT_EQ(rd8(table_ + 4), 0x77u);
    EXPECT_EQ(occurrences(log, "[SCRIPT] sub_000B4220: area 4 out of range"), 1u) << log;
    EXPECT_EQ(occurrences(log, "out of range"), 1u) << log;  // once
    // Without a world nothing is in range.
    wr32(0x003C35A0, 0);
    call(0x000B4220, {num(0), num(1)});
    EXPECT_EQ(rd8(table_), 0u);
    report_.clear();
    wr32(0x003C35A0, world_);
    call(0x000B4220, {num(0), str("x")});
    EXPECT_EQ(rd8(table_), 0u);
    EXPECT_EQ(report_.size(), 1u);
}

// Through the fixes' override: the effect log's line of the three stack
// words, then the game's command as before.
TEST_F(ViewCommands, TheOverrideLogsTheArgumentsAndRunsTheCommand) {
    vavodo_test_overrides_remove(sub_000B4220_gen);
    mk_setenv("MK_PARTLOG", "1");
    mk_env_reset_for_tests();
    effect_log_reset();
    const std::string log = logged([&] { call(0x000B4220, {num(2), num(1)}); });
    mk_setenv("MK_PARTLOG", nullptr);
    mk_env_reset_for_tests();
    effect_log_reset();
    EXPECT_EQ(occurrences(log, "[GLOW] args "), 1u) << log;
    EXPECT_EQ(rd8(table_ + 2), 1u);
}

}  // namespace
