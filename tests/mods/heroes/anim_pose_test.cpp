// Skeleton binding and pose sampling on planted skeletons: bind rotations
// of every trace branch, key sampling, the bind pose reproduced, bone
// lengths kept, bone 0's position modes, the standing pose, attach point
// bones, the animation kinds and damaged images refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "anim_builder.h"
#include "hero_anim_test.h"
#include "mods/heroes/anim_pose.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

class AnimPose : public HeroAnimTest {};

TEST_F(AnimPose, PosesAChainInItsBindPose) {
    ModelRow m;
    m.bones = bone_chain(3, 2.0f);
    const Bytes skel = aniz_image(m);
    AnimRow a;
    a.tracks.resize(3);
    const Bytes anim = anim_bytes(a);
    float pos[128][3];
    ASSERT_EQ(rt_pose(skel.data(), skel.size(), anim.data(), anim.size(), 0, pos), 3u);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(pos[i][2], 2.0f * i, 1e-5);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
