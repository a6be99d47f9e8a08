// A retargeted record played by the game's own animation code: the record
// made from a planted hero set for a planted extra hero is installed as an
// animation of a model built with the animation tests' bench, stepped frame
// by frame through the node's time step and posed by the bone palette pass
// with the real samplers. At each tick reached the node moved by the
// record's root keys as the retargeter's pose has it, and the root's
// palette entry turns as the retargeter's pose turns the root.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim_builder.h"
#include "game_clip_player.h"
#include "hero_anim_test.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/anim_retarget.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kDuration = 200;

// The bind of his two bones: a root off the origin and a turned bone above it.
std::vector<BoneRow> his_bones() {
    std::vector<BoneRow> b(2);
    b[0] = {axis_angle(0, 0, 1, 0.4f), {0.2f, -0.1f, 0.5f}, -1};
    b[1] = {axis_angle(1, 0, 0, 0.6f), {0.3f, 0.1f, 2.0f}, 0};
    return b;
}

// The hero's 200 ms: both bones turning, the root travelling.
Bytes hero_set() {
    std::vector<BoneRow> bones = bone_chain(2, 1.5f);
    bones[1].q = axis_angle(0, 1, 0, -0.3f);
    AnimRow row;
    row.duration = kDuration;
    row.tracks.resize(2);
    TrackRow root, spine;
    root.rot = {rot_key(0, Quat{}), rot_key(120, axis_angle(0, 0, 1, 0.7f)), rot_key(200, axis_angle(1, 0, 0, 0.3f))};
    root.pos = {pos_key(0, 0, 0, 0), pos_key(100, 256, -128, 64), pos_key(200, 640, 128, -64)};
    spine.rot = {rot_key(0, axis_angle(1, 0, 0, 0.2f)), rot_key(200, axis_angle(0, 1, 0, 0.9f))};
    row.tracks[0] = root;
    row.tracks[1] = spine;
    return aniz_image(ModelRow{bones, std::nullopt, {anim_bytes(row)}});
}

class RetargetEndToEnd : public HeroAnimTest {};

TEST_F(RetargetEndToEnd, TheGamesAnimationCodePlaysTheRetargetedRecord) {
    const Bytes hero = hero_set();
    const std::vector<BoneRow> bones = his_bones();
    AnimRow still;
    still.tracks.resize(2);
    const Bytes his = aniz_image(ModelRow{bones, std::nullopt, {anim_bytes(still)}});
    const std::vector<uint8_t> map = {0, 1};
    uint64_t size = 0;
    uint8_t* made = retarget_rec(hero.data(), hero.size(), 0, his.data(), his.size(), map.data(), 2, 1.0f, &size);
    ASSERT_NE(made, nullptr);
    const Bytes rec(made, made + size);
    std::free(made);

    GameClipPlayer player([this](uint32_t n, uint32_t align) { return heap(n, align); }, rec, bones, kDuration);
    ASSERT_EQ(player.created, 1u);
    ASSERT_EQ(player.started, 1u);

    float root0[3] = {}, pos[128][3];
    ASSERT_EQ(rt_pose(his.data(), his.size(), rec.data(), rec.size(), 0.0f, pos), 2u);
    std::memcpy(root0, pos[0], sizeof root0);
    int32_t par[128];
    float W[128][4], BL[128][4];
    ASSERT_EQ(rt_binds(his.data(), his.size(), par, W, BL), 2u);
    int reached = 0;
    for (int frame = 0; frame < 11; frame++) {
        player.step(16);
        const uint32_t tick = player.tick();
        if (tick >= kDuration) break;
        SCOPED_TRACE(tick);
        reached++;
        const uint32_t palette = player.palette();
        ASSERT_EQ(rt_pose(his.data(), his.size(), rec.data(), rec.size(), static_cast<float>(tick), pos), 2u);
        // Bone 0's palette entry turns as the retargeter's pose turns it
        // from the bind.
        GameClipPlayer::expect_root_turn(palette, W[0], s_pose_Q[0]);
        // The root's travel moved the node.
        const AnimVec4 moved = player.travel();
        EXPECT_NEAR(moved.x, pos[0][0] - root0[0], 1e-4f);
        EXPECT_NEAR(moved.y, pos[0][1] - root0[1], 1e-4f);
        EXPECT_NEAR(moved.z, pos[0][2] - root0[2], 1e-4f);
    }
    EXPECT_GE(reached, 10);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
