// Skeleton binding and pose sampling on planted skeletons: bind rotations
// of every trace branch, key sampling, the bind pose reproduced, bone
// lengths kept, bone 0's position modes, the standing pose, attach point
// bones, the animation kinds, and damaged images refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "anim_builder.h"
#include "hero_anim_test.h"
#include "mods/heroes/anim_pose.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Builds small skeletons and animations in memory, runs the binding, sampling and posing functions
// on them, and compares the results with values known from the planted numbers. The fixture's pose
// call writes bone positions into its own array, while the posed rotations come back through the
// global s_pose_Q, so a test that poses twice must copy the first rotations before the second
// call. Quaternions are held as w, x, y, z. Since q and -q are the same rotation, checks that
// don't care about the sign compare the absolute dot product with 1. Damaged inputs are good
// images with single words overwritten or the end cut off.
constexpr float kPi = 3.14159265f;

class AnimPose : public HeroAnimTest {
protected:
    // Poses `skel` with `anim` at t into pos; the bone count.
    uint32_t pose(const Bytes& skel, const Bytes& anim, float t) {
        // Returns rt_pose's bone count, which is 0 when the skeleton or the track table can't be
        // read. Tests check it before they look at pos.
        return rt_pose(skel.data(), skel.size(), anim.data(), anim.size(), t, pos);
    }
    // One row for each of the 128 bones a skeleton may have at most; a count of 129 is refused in
    // DamagedImagesFailCleanly.
    float pos[128][3] = {};
};

// Packs keys as the samplers read them, 8 bytes each: the time word, then x, y and z as signed
// 16-bit values. A second key therefore starts at byte 8, which KeySampling relies on when it
// passes zero.data() + 8.
Bytes key_bytes(const std::vector<KeyRow>& keys) {
    Bytes b;
    for (const KeyRow& k : keys) {
        // Taken once before the writes, because they extend the buffer and b.size() would no
        // longer be the start of this key.
        const size_t at = b.size();
        anim_put16(b, at, k.word);
        anim_put16(b, at + 2, static_cast<uint16_t>(k.x));
        anim_put16(b, at + 4, static_cast<uint16_t>(k.y));
        anim_put16(b, at + 6, static_cast<uint16_t>(k.z));
    }
    return b;
}


// Checks that W turns a vector as the row-vector product v * m does, so row 0 of m is where the x
// axis goes. The three test vectors are linearly independent, so agreement on them settles the
// whole rotation, and a transposed matrix would show. W must also come out with w at or above 0.
void expect_rotates_like_rows(const float W[4], const float m[3][3], const char* what) {
    const float vs[3][3] = {{1, 0, 0}, {0.3f, -2, 0.5f}, {-1.5f, 0.25f, 4}};
    EXPECT_GE(W[0], 0.0f) << what;
    for (const auto& v : vs) {
        float got[3];
        qrotv(W, v, got);
        for (int c = 0; c < 3; c++) {
            const float want = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c];
            EXPECT_NEAR(got[c], want, 1e-5) << what << " column " << c;
        }
    }
}

// The trace of a rotation matrix is 1 + 2 cos(angle), so the angle selects between the trace
// branch and the largest-diagonal branches, and the axis selects the row.
TEST_F(AnimPose, BindRotationsOfEveryTraceBranchRotateAsTheirRows) {
    struct Case {
        const char* what;
        float m[3][3];
    };
    std::vector<Case> cases;
    const auto from = [&cases](const char* what, Quat q) {
        Case c{what, {}};
        bind_rows(q, c.m);
        cases.push_back(c);
    };
    // One radian gives a trace of about 2.08.
    from("trace above 0", axis_angle(0.6f, 0, 0.8f, 1.0f));
    // Three radians give a trace of about -0.98. A diagonal entry is cos + a * a * (1 - cos) for
    // the axis component a: 0.96 gives about 0.84 and 0.28 about -0.83, so the axis's largest
    // component names the row. The next two cases move the 0.96 to y and z.
    from("row 0 largest", axis_angle(0.96f, 0.28f, 0, 3.0f));
    from("row 1 largest", axis_angle(0, 0.96f, 0.28f, 3.0f));
    from("row 2 largest", axis_angle(0.28f, 0, 0.96f, 3.0f));
    // Half of 200 degrees is 100, and cos 100 is about -0.17, so w is negative here. The matrix
    // can't carry a quaternion's sign, and the helper's check expects the result with w turned to
    // the positive side.
    from("w negative in the row 0 branch", axis_angle(1, 0, 0, 200.0f * kPi / 180.0f));
    from("w negative in the row 2 branch", axis_angle(0, 0, 1, -200.0f * kPi / 180.0f));
    // A trace of exactly 0: the turn by 120 degrees about (1, 1, 1), x to y to z.
    cases.push_back({"trace exactly 0", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}});
    for (const Case& c : cases) {
        ModelRow m;
        m.bones = bone_chain(1);
        Bytes image = aniz_image(m);
        // Overwrites the bind rotation in the built image, so that the exact-zero matrix gets
        // there without passing through a quaternion. The rows lie 16 bytes apart, at 192, 208 and
        // 224, and the fourth float of each stays as built.
        for (int r = 0; r < 3; r++)
            for (int col = 0; col < 3; col++) anim_putf(image, 128 + 64 + 16 * r + 4 * col, c.m[r][col]);
        int32_t par[128];
        float W[128][4], BL[128][4];
        ASSERT_EQ(rt_binds(image.data(), image.size(), par, W, BL), 1u) << c.what;
        expect_rotates_like_rows(W[0], c.m, c.what);
        EXPECT_EQ(par[0], -1);
        // Compared byte for byte, since a root's local bind is to be W itself and not a recomputed
        // value with rounding.
        EXPECT_EQ(std::memcmp(BL[0], W[0], sizeof W[0]), 0) << c.what << ": a root's local bind is its own";
    }
}

// W holds each bone's bind in model space and BL the same bind relative to its parent, so W of the
// parent times BL must give W of the bone again.
TEST_F(AnimPose, LocalBindsAreRelativeToTheParent) {
    ModelRow m;
    m.bones = branching_bones();
    m.bones.push_back({axis_angle(0, 0, 1, 1.0f), {0, 0, 0}, 9});  // a parent past the bones: a root
    const Bytes image = aniz_image(m);
    int32_t par[128];
    float W[128][4], BL[128][4];
    ASSERT_EQ(rt_binds(image.data(), image.size(), par, W, BL), 6u);
    EXPECT_EQ(par[3], 2);
    // The parent number 9 is handed back as it was stored although there are only six bones. Code
    // that indexes with par has to check the upper bound as well as -1.
    EXPECT_EQ(par[5], 9);
    EXPECT_EQ(std::memcmp(BL[5], W[5], sizeof W[5]), 0);
    // Bones 0 and 5 are left out because they are roots and have no parent bind to multiply with.
    for (int i = 1; i < 5; i++) {
        float back[4];
        qmulq(back, W[par[i]], BL[i]);
        const float dot = back[0] * W[i][0] + back[1] * W[i][1] + back[2] * W[i][2] + back[3] * W[i][3];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5) << "bone " << i;
    }
}

TEST_F(AnimPose, KeySampling) {
    const Quat a = axis_angle(0, 0, 1, 0.5f), b = axis_angle(0, 0, 1, 1.5f);
    const Quat b_neg{-b.w, -b.x, -b.y, -b.z};
    struct Case {
        const char* what;
        std::vector<KeyRow> keys;
        float t;
        Quat want;
    };
    // The two keys turn 0.5 and 1.5 radians about the same axis, so halfway between them is 1.0.
    const Quat half = axis_angle(0, 0, 1, 1.0f);
    // At equal times the factor's divisor is 0, and the earlier key's value is expected. With
    // opposite signs one key must be negated before blending: the plain sum of a and -b is
    // perpendicular to the wanted quaternion, so its dot product would be 0 instead of 1.
    const Case cases[] = {
        {"one key", {rot_key(50, a)}, 900, a},
        {"before the first", {rot_key(10, a), rot_key(20, b)}, 5, a},
        {"at the first", {rot_key(10, a), rot_key(20, b)}, 10, a},
        {"after the last", {rot_key(10, a), rot_key(20, b)}, 25, b},
        {"midway", {rot_key(10, a), rot_key(30, b)}, 20, half},
        {"equal times: factor 0", {rot_key(10, a), rot_key(20, a), rot_key(20, b)}, 20, a},
        {"opposite signs, the same rotation", {rot_key(10, a), rot_key(30, b_neg)}, 20, half},
    };
    for (const Case& c : cases) {
        const Bytes keys = key_bytes(c.keys);
        float out[4];
        ASSERT_EQ(rt_qsample(keys.data(), static_cast<uint32_t>(c.keys.size()), c.t, out), 1) << c.what;
        const float want[4] = {c.want.w, c.want.x, c.want.y, c.want.z};
        const float dot = out[0] * want[0] + out[1] * want[1] + out[2] * want[2] + out[3] * want[3];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4) << c.what;
        // Blending two unit quaternions shortens them, so the sampler has to normalise its result;
        // a dot product near 1 alone would not prove unit length.
        EXPECT_NEAR(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3], 1.0f, 1e-5) << c.what;
    }
    // The flagged key decodes negated: the same rotation, its sign kept.
    const Bytes flagged = key_bytes({rot_key(0, b_neg)});
    float out[4];
    rt_qsample(flagged.data(), 1, 0, out);
    // Compared with the sign included, unlike the cases above: b_neg.w is about -0.73 and has to
    // come back negative.
    EXPECT_NEAR(out[0], b_neg.w, 1e-4);
    EXPECT_NEAR(out[3], b_neg.z, 1e-4);
    // A key stands for the conjugate of its stored components, each axis on
    // its own.
    for (int axis = 0; axis < 3; axis++) {
        // 16384 / 32768 is 0.5, so w is the square root of 1 - 0.25, about 0.866, and the stored
        // axis comes back as -0.5. Trying one axis at a time would show a swapped axis or a
        // missing negation.
        KeyRow stored{0, 0, 0, 0};
        (axis == 0 ? stored.x : axis == 1 ? stored.y : stored.z) = 16384;
        const Bytes one = key_bytes({stored});
        rt_qsample(one.data(), 1, 0, out);
        EXPECT_NEAR(out[0], std::sqrt(0.75f), 1e-6) << axis;
        for (int c = 0; c < 3; c++) EXPECT_NEAR(out[1 + c], c == axis ? -0.5f : 0.0f, 1e-6) << axis << " " << c;
    }
    // x^2 + y^2 + z^2 above 1: w = 0 and the rest normalised.
    const Bytes big = key_bytes({{0, 30000, 30000, 0}});
    // 30000 / 32768 is about 0.916, and the two squares add up to about 1.68. 1 minus that is
    // negative and has no square root, hence w = 0; dividing by the length leaves 0.707 on both
    // axes, negated like other keys.
    rt_qsample(big.data(), 1, 0, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(out[2], -std::sqrt(0.5f), 1e-6);
    // The zero key with and without the flag.
    const Bytes zero = key_bytes({{0, 0, 0, 0}, {0x8000, 0, 0, 0}});
    // A zero key means no turn, with w = 1. Bit 0x8000 of the time word negates w to -1, which
    // leaves 15 bits for a rotation key's time.
    rt_qsample(zero.data(), 1, 0, out);
    EXPECT_EQ(out[0], 1.0f);
    rt_qsample(zero.data() + 8, 1, 0, out);
    EXPECT_EQ(out[0], -1.0f);
    // With no keys the sampler reports 0, which tells the caller that there is nothing to apply.
    EXPECT_EQ(rt_qsample(zero.data(), 0, 0, out), 0);
}

// The sampler returns raw key units; the division by 256 happens in the pose, as
// BoneZeroPositionModes shows.
TEST_F(AnimPose, PositionSamplingIsLinearInKeyUnits) {
    const Bytes keys = key_bytes({pos_key(10, 0, 256, -512), pos_key(30, 100, 256, 512), pos_key(30, 7, 7, 7)});
    struct Case {
        float t, x, y, z;
    };
    // Time 20 is halfway from 10 to 30, giving x = 50 and z = 0. Two keys share time 30: exactly
    // there the earlier one counts, and the last one takes over only after it. Time 0 lies before
    // the first key and holds that key's value.
    const Case cases[] = {{0, 0, 256, -512}, {20, 50, 256, 0}, {30, 100, 256, 512}, {40, 7, 7, 7}};
    for (const Case& c : cases) {
        float out[3];
        ASSERT_EQ(rt_sample(keys.data(), 3, c.t, out), 1);
        EXPECT_FLOAT_EQ(out[0], c.x) << c.t;
        EXPECT_FLOAT_EQ(out[1], c.y) << c.t;
        EXPECT_FLOAT_EQ(out[2], c.z) << c.t;
    }
    float out[3] = {9, 9, 9};
    EXPECT_EQ(rt_sample(keys.data(), 0, 0, out), 0);
    // The sign bit of a position key's time word is not a flag.
    const Bytes flagged = key_bytes({pos_key(0x8000 | 10, 1, 2, 3)});
    // Time 0 lies before this key, so its own values are returned, and x must be 1 and not -1.
    ASSERT_EQ(rt_sample(flagged.data(), 1, 0, out), 1);
    EXPECT_EQ(out[0], 1.0f);
}

// Track keys are offsets from the bind, so identity rotations with a zero position must give the
// same pose as tracks without keys. Time 40 lies between the two rotation keys, so the blending
// path runs too.
TEST_F(AnimPose, IdentityKeysOrNoTracksReproduceTheBindPose) {
    ModelRow m;
    m.bones = branching_bones();
    const Bytes skel = aniz_image(m);
    AnimRow identity;
    for (int i = 0; i < 5; i++) identity.tracks.push_back(TrackRow{{rot_key(0, {}), rot_key(100, {})}, {pos_key(0, 0, 0, 0)}});
    AnimRow none;
    none.tracks.resize(5);
    int32_t par[128];
    float W[128][4], BL[128][4];
    rt_binds(skel.data(), skel.size(), par, W, BL);
    for (const AnimRow* row : {&identity, &none}) {
        const Bytes anim = anim_bytes(*row);
        ASSERT_EQ(pose(skel, anim, 40), 5u);
        for (int i = 0; i < 5; i++) {
            for (int c = 0; c < 3; c++) EXPECT_NEAR(pos[i][c], m.bones[i].t[c], 1e-4) << "bone " << i;
            const float dot = s_pose_Q[i][0] * W[i][0] + s_pose_Q[i][1] * W[i][1] + s_pose_Q[i][2] * W[i][2] +
                              s_pose_Q[i][3] * W[i][3];
            EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5) << "bone " << i;
        }
    }
}

// A bone turned by its keys moves its children around it and must not stretch them. None of these
// tracks has position keys, so each distance to the parent has to equal the one in the bind.
TEST_F(AnimPose, RotationTracksKeepEveryBoneLength) {
    ModelRow m;
    m.bones = branching_bones();
    const Bytes skel = aniz_image(m);
    AnimRow row;
    row.duration = 1000;
    for (int i = 0; i < 5; i++) {
        TrackRow t;
        // Five keys 250 ms apart cover 0 to 1000. The angle steps through five values from -1.2 to
        // 1.6, and k + i starts each bone at a different one, so parents and children turn by
        // different amounts at the same time.
        for (int k = 0; k <= 4; k++)
            t.rot.push_back(rot_key(static_cast<uint16_t>(250 * k),
                                    axis_angle(0.48f, 0.6f, 0.64f, 0.7f * static_cast<float>((k + i) % 5) - 1.2f)));
        row.tracks.push_back(t);
    }
    const Bytes anim = anim_bytes(row);
    // The seed is fixed, so every run tests the same ten times, each between 0 and 999.
    std::mt19937 random(215);
    for (int s = 0; s < 10; s++) {
        const float t = static_cast<float>(random() % 1000);
        ASSERT_EQ(pose(skel, anim, t), 5u);
        for (int i = 1; i < 5; i++) {
            const int p = m.bones[i].parent;
            float bind = 0, posed = 0;
            for (int c = 0; c < 3; c++) {
                bind += (m.bones[i].t[c] - m.bones[p].t[c]) * (m.bones[i].t[c] - m.bones[p].t[c]);
                posed += (pos[i][c] - pos[p][c]) * (pos[i][c] - pos[p][c]);
            }
            EXPECT_NEAR(std::sqrt(posed), std::sqrt(bind), 1e-4) << "bone " << i << " at " << t;
        }
    }
}

// Position keys count 1/256 of a unit, so 256, 512, 768 moves the root by 1, 2, 3. Mode 0 applies
// all of it, mode 1 drops x and y and keeps the height, and mode 2 drops everything.
TEST_F(AnimPose, BoneZeroPositionModes) {
    ModelRow m;
    m.bones = bone_chain(2);
    const Bytes skel = aniz_image(m);
    AnimRow row;
    row.tracks = {TrackRow{{}, {pos_key(0, 256, 512, 768)}}, TrackRow{{}, {pos_key(0, 256, 0, 0)}}};
    const Bytes anim = anim_bytes(row);
    struct Case {
        int mode;
        float root[3];
    };
    const Case cases[] = {{0, {1, 2, 3}}, {1, {0, 0, 3}}, {2, {0, 0, 0}}};
    for (const Case& c : cases) {
        // The mode is a global that rt_pose reads, not an argument, so it has to be set before the
        // call.
        s_pose_noroot = c.mode;
        ASSERT_EQ(pose(skel, anim, 0), 2u);
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(pos[0][k], c.root[k]) << "mode " << c.mode;
        // Bone 1 always takes its own key: one unit along x from the root, one up.
        EXPECT_FLOAT_EQ(pos[1][0], c.root[0] + 1) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(pos[1][1], c.root[1]) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(pos[1][2], c.root[2] + 1) << "mode " << c.mode;
    }
}

TEST_F(AnimPose, TracksThatDoNotFitKeepTheBind) {
    ModelRow m;
    m.bones = bone_chain(2);
    const Bytes skel = aniz_image(m);
    AnimRow row;
    row.tracks = {std::nullopt, TrackRow{{}, {pos_key(0, 256, 0, 0)}}};
    AnimLayout l;
    Bytes anim = anim_bytes(row, &l);
    // A track is a 4-byte header followed by 8-byte keys. A key cut at its seventh byte must be
    // ignored; if it were applied, bone 1 would move to x = 1.
    anim.resize(l.track[1] + 4 + 7);  // the key one byte short
    ASSERT_EQ(pose(skel, anim, 0), 2u);
    EXPECT_EQ(pos[1][0], 0.0f);
    EXPECT_EQ(pos[1][2], 1.0f);
    // 0xFFFFFFFE plus the 4 header bytes wraps to 2 in 32 bits and would pass a simple comparison
    // with the size.
    anim_put32(anim, l.table + 4, 0xFFFFFFFEu);  // a track offset near 2^32
    ASSERT_EQ(pose(skel, anim, 0), 2u);
    EXPECT_EQ(pos[1][0], 0.0f);
    // A track table that does not fit fails the pose: the last entry.
    anim.resize(l.table + 7);
    EXPECT_EQ(pose(skel, anim, 0), 0u);
    anim.resize(l.table + 8);
    EXPECT_EQ(pose(skel, anim, 0), 2u);
}

// Posing keeps its skeleton setup between calls, and the address and size alone can't tell whether
// it still applies. The test poses A, copies B over it in place, and expects the same result as B
// posed from a fresh start.
TEST_F(AnimPose, AnotherSkeletonAtTheSameAddressAndSizeIsSetUpAgain) {
    ModelRow a;
    a.bones = bone_chain(3, 1.0f);
    // Skeletons of the same size that differ from A in the parents and a
    // bind rotation, in one bind translation only, in one parent only.
    std::vector<ModelRow> others(3, a);
    others[0].bones = bone_chain(3, 2.0f);
    others[0].bones[2].parent = 0;
    others[0].bones[1].q = axis_angle(0, 1, 0, 0.5f);
    others[1].bones[2].t[0] = 0.25f;
    others[2].bones[2].parent = 0;
    AnimRow row;
    // Only bone 1 turns, so bone 2's position depends on its parent, its bind translation and bone
    // 1's bind rotation, which are the things the other skeletons change.
    row.tracks = {std::nullopt, TrackRow{{rot_key(0, axis_angle(1, 0, 0, 0.8f))}, {}}, std::nullopt};
    const Bytes anim = anim_bytes(row);
    const Bytes skel_a = aniz_image(a);
    for (const ModelRow& other : others) {
        const Bytes skel_b = aniz_image(other);
        ASSERT_EQ(skel_a.size(), skel_b.size());
        Bytes shared = skel_a;
        ASSERT_EQ(pose(shared, anim, 0), 3u);
        std::memcpy(shared.data(), skel_b.data(), skel_b.size());  // the same buffer, the same size
        ASSERT_EQ(pose(shared, anim, 0), 3u);
        float again[128][3];
        // The next pose overwrites both pos and s_pose_Q, so the results are copied out first.
        std::memcpy(again, pos, sizeof again);
        float q_again[3][4];
        std::memcpy(q_again, s_pose_Q, sizeof q_again);
        anim_pose_reset_for_tests();
        ASSERT_EQ(pose(skel_b, anim, 0), 3u);
        for (int i = 0; i < 3; i++)
            for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(again[i][c], pos[i][c]) << "bone " << i;
        EXPECT_EQ(std::memcmp(q_again, s_pose_Q, sizeof q_again), 0);
    }
}

// The chain's second bone stands one unit above the root. With the root keyed at -256 the bones
// are at -1 and 0, so the lowest is -1; the other animation puts the root at -2. Which value comes
// back tells which animation was taken as the stand.
TEST_F(AnimPose, LowestPointAndStandingPose) {
    ModelRow m;
    m.bones = bone_chain(2, 1.0f);
    AnimRow low, lower;
    low.tracks = {TrackRow{{}, {pos_key(0, 0, 0, -256)}}, std::nullopt};
    lower.tracks = {TrackRow{{}, {pos_key(0, 0, 0, -512)}}, std::nullopt};
    // 35 animations, entry 34 absent: the stand is animation 0.
    m.anims.assign(35, Bytes{});
    m.anims[0] = anim_bytes(low);
    ModelLayout l;
    Bytes image = aniz_image(m, &l);
    EXPECT_FLOAT_EQ(rt_stand_low(image.data(), image.size()), -1.0f);
    // Entry 34 present: the stand is animation 34.
    m.anims[34] = anim_bytes(lower);
    image = aniz_image(m, &l);
    EXPECT_FLOAT_EQ(rt_stand_low(image.data(), image.size()), -2.0f);
    // 34 animations: entry 34 is not read.
    m.anims.resize(34);
    image = aniz_image(m, &l);
    EXPECT_FLOAT_EQ(rt_stand_low(image.data(), image.size()), -1.0f);
    // No animation at all, and an entry at the image's end.
    m.anims.clear();
    image = aniz_image(m);
    // 1e9 is the answer when nothing could be posed. It is larger than any real height, so callers
    // must test for it before they calculate with it.
    EXPECT_EQ(rt_stand_low(image.data(), image.size()), 1e9f);
    m.anims = {anim_bytes(low)};
    image = aniz_image(m, &l);
    anim_put32(image, l.header_end, static_cast<uint32_t>(image.size()));
    EXPECT_EQ(rt_stand_low(image.data(), image.size()), 1e9f);
    const Bytes anim = anim_bytes(low);
    EXPECT_FLOAT_EQ(rt_lowest(image.data(), image.size(), anim.data(), anim.size(), 0), -1.0f);
    // 64 bytes hold the animation's header and nothing of its track table.
    EXPECT_EQ(rt_lowest(image.data(), image.size(), anim.data(), 64, 0), 1e9f);
}

// A point may list several bones, and the first one is returned: point 0 lists 3 and 1 and gives
// 3.
TEST_F(AnimPose, AttachPointBones) {
    ModelRow m;
    m.bones = bone_chain(4);
    m.skel = SkelRow{{{3, 1}, {}, {2}}};
    ModelLayout l;
    const Bytes good = aniz_image(m, &l);
    EXPECT_EQ(skel_point_bone(good.data(), good.size(), 0), 3u);
    EXPECT_EQ(skel_point_bone(good.data(), good.size(), 2), 2u);
    struct Case {
        const char* what;
        uint32_t point;
        std::function<void(Bytes&)> damage;
    };
    // Table entries are offsets from the table itself, 4 bytes each, so point 2's entry is at +8.
    // Its record is a bone count followed by the bone numbers.
    const uint32_t rec2 = l.point_table + anim_get32(good, l.point_table + 8);
    // Each failure must give 0xFFFF. Offsets near 2^32 are tried at each level because adding even
    // a small field offset wraps them: 0xFFFFFFFC + 4 is 0, which looks like a position inside the
    // image.
    const Case cases[] = {
        {"an absent entry", 1, [](Bytes&) {}},
        {"the point count", 3, [](Bytes&) {}},
        {"no magic", 0, [&](Bytes& b) { b[l.skel] = 'S'; }},
        {"a record of no bones", 2, [&](Bytes& b) { anim_put32(b, rec2, 0); }},
        {"a record past the image", 2, [&](Bytes& b) { b.resize(rec2 + 7); }},
        {"the block's 64 bytes past the image", 0, [&](Bytes& b) { b.resize(l.skel + 63); }},
        {"a block offset near 2^32", 0, [](Bytes& b) { anim_put32(b, 84, 0xFFFFFFF0u); }},
        {"a table entry near 2^32", 0, [&](Bytes& b) { anim_put32(b, l.point_table, 0xFFFFFFFCu); }},
        {"a table offset near 2^32", 0, [&](Bytes& b) { anim_put32(b, l.skel + 12, 0xFFFFFFFFu); }},
    };
    for (const Case& c : cases) {
        Bytes image = good;
        c.damage(image);
        // A vector shortened by resize keeps its old storage, so a read past the end could go
        // unnoticed. The copy is allocated at exactly the shortened size.
        const std::vector<uint8_t> exact(image.begin(), image.end());
        EXPECT_EQ(skel_point_bone(exact.data(), exact.size(), c.point), 0xFFFFu) << c.what;
    }
}

TEST_F(AnimPose, AnimationKinds) {
    struct Case {
        uint32_t slot;
        int kind;
    };
    const Case cases[] = {{0, kAnimIdle},    {2, kAnimMove},    {15, kAnimMove},    {34, kAnimIdle},
                          {35, kAnimSpeed},  {197, kAnimSpeed}, {43, kAnimFierce},  {194, kAnimFierce},
                          {55, kAnimParry},  {56, kAnimParry},  {40, kAnimRanged},  {149, kAnimRanged},
                          {20, kAnimHit},    {21, kAnimHit},    {27, kAnimKnock},   {30, kAnimKnock},
                          {24, kAnimDeath},  {50, kAnimKick},   {105, kAnimKick},   {261, kAnimMove},
                          {256 + 24, kAnimDeath}, {255, kAnimIdle}};
    // The kind depends on the slot's low eight bits: 261 is 5 and 280 is 24, so they share those
    // slots' kinds.
    for (const Case& c : cases) EXPECT_EQ(anim_class(c.slot), c.kind) << c.slot;
    EXPECT_EQ(anim_class(261), anim_class(5));
}

TEST_F(AnimPose, DamagedImagesFailCleanly) {
    ModelRow m;
    m.bones = bone_chain(1);
    m.skel = SkelRow{{{0}}};
    AnimRow row;
    row.tracks.resize(1);
    m.anims = {anim_bytes(row)};
    ModelLayout l;
    const Bytes good = aniz_image(m, &l);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        // True where the skeleton itself can't be read, so that posing has to fail as well. False
        // where only the animation table is damaged and just the standing pose is lost.
        bool binds_fail;
    };
    // The records offset counts from byte 64 and one record takes 128 bytes. size - 64 - 127
    // therefore makes the record end at size + 1, one byte too far. In the last case 300 entries
    // need 1200 bytes where at most 8 are left.
    const Case cases[] = {
        {"an 80-byte image", [](Bytes& b) { b.resize(80); }, true},
        {"a records offset of 0xFFFFFFF0 with one bone", [](Bytes& b) { anim_put32(b, 76, 0xFFFFFFF0u); }, true},
        {"a parent table offset near 2^32", [](Bytes& b) { anim_put32(b, 80, 0xFFFFFFFFu); }, true},
        {"no bones", [](Bytes& b) { anim_put32(b, 72, 0); }, true},
        {"129 bones", [](Bytes& b) { anim_put32(b, 72, 129); }, true},
        {"the records one byte short", [](Bytes& b) { anim_put32(b, 76, static_cast<uint32_t>(b.size()) - 64 - 127); }, true},
        {"an animation table ending past the image", [](Bytes& b) { anim_put32(b, 16, static_cast<uint32_t>(b.size()) - 3); }, false},
        {"an animation table offset near 2^32", [](Bytes& b) { anim_put32(b, 16, 0xFFFFFFFEu); }, false},
        {"an animation count without its table", [](Bytes& b) { anim_put16(b, 6, 300); anim_put32(b, 16, static_cast<uint32_t>(b.size()) - 8); }, false},
    };
    for (const Case& c : cases) {
        Bytes damaged = good;
        c.damage(damaged);
        const std::vector<uint8_t> exact(damaged.begin(), damaged.end());
        int32_t par[128];
        float W[128][4], BL[128][4];
        const uint32_t n = rt_binds(exact.data(), exact.size(), par, W, BL);
        if (c.binds_fail) {
            EXPECT_EQ(n, 0u) << c.what;
            const Bytes anim = anim_bytes(row);
            EXPECT_EQ(rt_pose(exact.data(), exact.size(), anim.data(), anim.size(), 0, pos), 0u) << c.what;
            EXPECT_EQ(rt_lowest(exact.data(), exact.size(), anim.data(), anim.size(), 0), 1e9f) << c.what;
        }
        EXPECT_EQ(rt_stand_low(exact.data(), exact.size()), 1e9f) << c.what;
        // The result is not compared, because some of the damage leaves the attach points
        // readable. The call runs so that a read outside the exact copy would show.
        skel_point_bone(exact.data(), exact.size(), 0);
    }
    // The undamaged image gives a real height, which shows that the 1e9 results above come from
    // the damage.
    EXPECT_EQ(rt_stand_low(good.data(), good.size()), 0.0f);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
