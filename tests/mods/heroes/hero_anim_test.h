// The fixture of the hero model builders' tests: the extra heroes' fixture
// (guest machine, switches removed after the test) with every static of the
// builders reset before and after each test, s_pose_noroot 0, and the skin
// table rows a test writes put back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "anim_builder.h"
#include "heroes_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/attach_points.h"

// One reset per file of the builders; each is defined beside its file.
void anim_pose_reset_for_tests();
void attach_points_reset_for_tests();
void anim_retarget_reset_for_tests();
void anim_pools_reset_for_tests();
void clip_measures_reset_for_tests();

// Every builder's statics back to their start.
inline void hero_anim_reset_for_tests() {
    anim_pose_reset_for_tests();
    attach_points_reset_for_tests();
    anim_retarget_reset_for_tests();
    anim_pools_reset_for_tests();
    clip_measures_reset_for_tests();
}

namespace vavodo_test {

class HeroAnimTest : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        std::memcpy(saved_skins_, s_skins, sizeof saved_skins_);
        hero_anim_reset_for_tests();
    }
    void TearDown() override {
        hero_anim_reset_for_tests();
        std::memcpy(s_skins, saved_skins_, sizeof saved_skins_);
        HeroesTest::TearDown();
    }

    // Skin row `row` with `map` as its bone map (kept by the test).
    static void set_bone_map(int row, const std::vector<uint8_t>& map) {
        s_skins[row].retarget = map.empty() ? nullptr : map.data();
        s_skins[row].bone_count = static_cast<uint32_t>(map.size());
    }

private:
    SkinRow saved_skins_[kSkinRows];
};

}  // namespace vavodo_test
