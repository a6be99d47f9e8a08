// Animation retargeting on planted pairs of skeletons: the bone map repairs,
// a skeleton retargeted onto itself, a skeleton twice the hero's size, an
// extra bone, the body turns, the sample and key caps, the record's header
// and layout, the ground fix, and damaged or unkeyable animations refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim_builder.h"
#include "hero_anim_test.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/anim_retarget.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Retargets animations of a planted hero skeleton onto a second skeleton and judges the record in
// two ways: by reading its counts, keys and header words through Record, and by posing it on the
// target and comparing that with the hero's own pose or with a record made under other settings.
// Options reach the code through switches and the globals s_rt_maxnt, s_rt_maxpos and
// s_pose_noroot, which outlast a call, so each must be set before the run it is meant for and put
// back when later runs need the default. Messages are collected by LogLines while the MK_GAMELOG
// switch is on.
constexpr float kPi = 3.14159265f;
// The slot number decides the animation's kind and with it the extra steps: speed attacks and some
// kicks are turned and knocks get the ground fix, while the idle slot shows plain retargeting.
constexpr uint32_t kIdle = 0, kSpeed = 35, kKnock = 27, kKick = 50;

// A model of `bones` whose animation `slot` is `anim` (the others absent
// unless `first` is given, which becomes animation 0).
Bytes model(const std::vector<BoneRow>& bones, uint32_t slot, const Bytes& anim, const Bytes& first = {}) {
    ModelRow row{bones, std::nullopt, {}};
    // The table ends right after the wanted slot, so slot + 1 is a slot the model does not have.
    row.anims.resize(slot + 1);
    row.anims[slot] = anim;
    // Written last, so for slot 0 a given `first` would replace `anim`.
    if (!first.empty()) row.anims[0] = first;
    return aniz_image(row);
}


// 330 ms of every bone but bone 3 turning, with a travelling root.
AnimRow hero_motion(uint32_t duration = 330) {
    // Position keys count 1/256 of a unit, so the last root key at x = 900 is about 3.5 units of
    // travel. With the default duration the middle keys are at 110 ms, which is not a multiple of
    // the 33 ms sample step.
    AnimRow row;
    row.duration = duration;
    row.tracks.resize(5);
    const uint16_t d = static_cast<uint16_t>(duration);
    const uint16_t mid = static_cast<uint16_t>(duration / 3);
    TrackRow root;
    root.rot = {rot_key(0, Quat{}), rot_key(mid, axis_angle(0, 0, 1, 0.5f)), rot_key(d, axis_angle(0, 1, 0, 0.4f))};
    root.pos = {pos_key(0, 0, 0, 0), pos_key(mid, 300, -200, 100), pos_key(d, 900, 150, -250)};
    row.tracks[0] = root;
    TrackRow spine, neck, arm;
    spine.rot = {rot_key(0, axis_angle(1, 0, 0, 0.2f)), rot_key(d, axis_angle(1, 0, 0, -0.6f))};
    neck.rot = {rot_key(0, axis_angle(0, 0.6f, 0.8f, 0.9f)), rot_key(d, axis_angle(0, 0, 1, -1.2f))};
    arm.rot = {rot_key(0, Quat{}), rot_key(mid, axis_angle(0, 1, 0, 1.1f)), rot_key(d, axis_angle(1, 0, 0, 0.7f))};
    row.tracks[1] = spine;
    row.tracks[2] = neck;
    row.tracks[4] = arm;
    return row;
}

// A still animation of `bones` bones: a track table entry for each, no tracks.
Bytes still_anim(uint32_t bones) {
    AnimRow row;
    row.tracks.resize(bones);
    return anim_bytes(row);
}

std::vector<uint8_t> identity_map(uint32_t n) {
    std::vector<uint8_t> m(n);
    for (uint32_t i = 0; i < n; i++) m[i] = static_cast<uint8_t>(i);
    return m;
}

// A built record's parts.
struct Record {
    // Reads a record as the format lays it out: word 32 is the offset of the track table, and each
    // table entry is the offset of a track. A track starts with two count bytes, rotations and
    // then positions, so neither can exceed 255. The bounds-checked at() makes a record that is
    // too short fail the test instead of reading past its end.
    Bytes b;
    uint32_t word(size_t at) const { return anim_get32(b, at); }
    uint32_t track(uint32_t bone) const { return word(word(32) + 4 * bone); }
    uint32_t rot_count(uint32_t bone) const { return b.at(track(bone)); }
    uint32_t pos_count(uint32_t bone) const { return b.at(track(bone) + 1); }
    KeyRow key(uint32_t bone, uint32_t k) const {
        // Skips the 4-byte track header and then 8 bytes per key; the 16-bit fields are
        // little-endian.
        const size_t at = track(bone) + 4 + 8 * k;
        const auto h = [&](size_t o) { return static_cast<uint16_t>(b.at(at + o) | b.at(at + o + 1) << 8); };
        return {h(0), static_cast<int16_t>(h(2)), static_cast<int16_t>(h(4)), static_cast<int16_t>(h(6))};
    }
    // Position keys follow directly after the rotation keys in the same track.
    KeyRow pos(uint32_t bone, uint32_t k) const { return key(bone, rot_count(bone) + k); }
};

class Retarget : public HeroAnimTest {
protected:
    // An empty map is passed as a null pointer with count 0, and a refused animation comes back as
    // an empty Record. The block is allocated by retarget_rec and owned by the caller, so it is
    // copied and then released with std::free.
    Record run(const Bytes& hero, uint32_t slot, const Bytes& his, const std::vector<uint8_t>& map,
               float scale = 1.0f) {
        uint64_t size = 0;
        uint8_t* r = retarget_rec(hero.data(), hero.size(), slot, his.data(), his.size(),
                                  map.empty() ? nullptr : map.data(), static_cast<uint32_t>(map.size()), scale, &size);
        Record out;
        if (r) out.b.assign(r, r + size);
        std::free(r);
        return out;
    }
    // Copies the rotations out of the global s_pose_Q, because the next pose overwrites them. A
    // failed assertion leaves only this helper, not the test that called it.
    void pose(const Bytes& skel, const Bytes& anim, float t, float (*pos)[3], float (*q)[4]) {
        const uint32_t n = rt_pose(skel.data(), skel.size(), anim.data(), anim.size(), t, pos);
        ASSERT_GT(n, 0u);
        std::memcpy(q, s_pose_Q, sizeof(float) * 4 * n);
    }
    // Positions and rotations for two poses, so that both sides of a comparison can be held at
    // once.
    float hp[128][3] = {}, gp[128][3] = {}, hq[128][4] = {}, gq[128][4] = {};
};

// --- the bone map --------------------------------------------------------------

TEST_F(Retarget, BoneMapRepairs) {
    // Hero: 0 root, 1 on 0, 2 on 1, 3 on 2, 4 on 1, 5 on 4.
    const int32_t hpar[6] = {-1, 0, 1, 2, 1, 4};
    // gpar holds his parents, map the hero bone each of his bones starts with, and want the
    // repaired result. In the branch case his bone 2 follows hero bone 4 while its child follows
    // hero bone 2, which is not below 4, so the child takes 4 as well. In the case with a short
    // map, 9 is past the six hero bones and the third bone has no entry, so both become 0.
    struct Case {
        const char* what;
        const char* sw;
        std::vector<int32_t> gpar;
        std::vector<uint8_t> map;
        std::vector<int32_t> want;
    } cases[] = {
        {"bones 0 and 1 with the hero's parents follow their own numbers", nullptr, {-1, 0}, {3, 3}, {0, 1}},
        {"an index past the hero's bones and past the map becomes 0", nullptr, {-1, -1, -1}, {9, 2}, {0, 2, 0}},
        {"a parent whose child follows bone 3 follows bone 3's parent", nullptr, {-1, 0, 1, 2}, {0, 1, 1, 3}, {0, 1, 2, 3}},
        {"a parent whose child follows a bone of another branch follows that bone's parent", nullptr,
         {-1, 0, 1, 2}, {0, 1, 2, 5}, {0, 1, 4, 5}},
        {"a chain bone off the branch its parent follows takes the parent's", nullptr, {-1, 0, 1, 2}, {0, 1, 4, 2},
         {0, 1, 4, 4}},
        {"the chain repair off", "MK_RT_NOBRANCH", {-1, 0, 1, 2}, {0, 1, 4, 2}, {0, 1, 4, 2}},
        {"the old map: bone map only", "MK_RT_OLDMAP", {-1, 0, 1, 2}, {3, 3, 1, 5}, {3, 3, 1, 5}},
        {"a root of his keeps the map", nullptr, {-1, 0, -1}, {0, 1, 4}, {0, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sw) set_switch(c.sw, "1");
        // -7 is not an expected result in any case, so an entry that was left unwritten shows up.
        std::vector<int32_t> got(c.gpar.size(), -7);
        rig_map_fix(hpar, 6, c.gpar.data(), static_cast<uint32_t>(c.gpar.size()), c.map.data(),
                    static_cast<uint32_t>(c.map.size()), got.data());
        EXPECT_EQ(got, c.want);
        // A switch left on would change the map rules for the cases after it.
        if (c.sw) set_switch(c.sw, nullptr);
    }
}

// --- retargeting onto the same skeleton and a larger one ------------------------------------------

void expect_same_rotation(const float a[4], const float b[4], float within, const char* what) {
    // q and -q are the same rotation, so b is flipped to a's side first. The components are then
    // compared one by one, because the dot product barely changes for small errors and would hide
    // them.
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const float s = dot < 0 ? -1.0f : 1.0f;
    for (int c = 0; c < 4; c++) EXPECT_NEAR(a[c], s * b[c], within) << what << " component " << c;
}

// With the same skeleton on both sides and an identity map the retargeted pose must equal the
// hero's, up to the rounding of the stored keys.
TEST_F(Retarget, OntoItselfPosesTheHerosAnimation) {
    const Bytes anim = anim_bytes(hero_motion());
    const Bytes hero = model(branching_bones(), kIdle, anim);
    const Record r = run(hero, kIdle, hero, identity_map(5));
    ASSERT_FALSE(r.b.empty());
    // There is one sample per full 33 ms plus one: 330 / 33 + 1 = 11.
    EXPECT_EQ(r.rot_count(1), 11u);  // 330 ms: 11 samples
    for (uint32_t i = 0; i < 11; i++) {
        // Compared exactly at the sample times. The hero's middle key at 110 ms falls between the
        // samples at 99 and 132, where blending could differ from his own motion.
        const float t = 33.0f * static_cast<float>(i);
        SCOPED_TRACE(t);
        pose(hero, anim, t, hp, hq);
        pose(hero, r.b, t, gp, gq);
        for (uint32_t j = 0; j < 5; j++) {
            expect_same_rotation(gq[j], hq[j], 2.0f / 32768, "rotation");
            // Allows one position key unit, 1/256, plus a little for float rounding.
            for (int c = 0; c < 3; c++) EXPECT_NEAR(gp[j][c], hp[j][c], 1.0f / 256 + 1e-4f) << "bone " << j;
        }
    }
}

// Directions come from the hero and bone lengths from the target. The scale of 0.75 applies to the
// root's horizontal travel only and must not change the length of any bone.
TEST_F(Retarget, TwiceTheHerosSizeKeepsDirectionsAndHisLengths) {
    const Bytes anim = anim_bytes(hero_motion());
    std::vector<BoneRow> big = branching_bones();
    for (BoneRow& b : big)
        for (float& c : b.t) c *= 2;
    const Bytes hero = model(branching_bones(), kIdle, anim);
    const Bytes his = model(big, 0, anim_bytes(AnimRow{}));
    const float scale = 0.75f;
    const Record r = run(hero, kIdle, his, identity_map(5), scale);
    ASSERT_FALSE(r.b.empty());
    float h0[3], g0[3];
    for (uint32_t i = 0; i < 11; i++) {
        const float t = 33.0f * static_cast<float>(i);
        SCOPED_TRACE(t);
        pose(hero, anim, t, hp, hq);
        pose(his, r.b, t, gp, gq);
        // Travel is measured from the first sample, because the two roots need not start at the
        // same place.
        if (i == 0) std::memcpy(h0, hp[0], sizeof h0), std::memcpy(g0, gp[0], sizeof g0);
        for (uint32_t j = 1; j < 5; j++) {
            // Each bone is compared through its offset from its parent, which takes the root's
            // travel out of the check.
            const uint32_t p = static_cast<uint32_t>(branching_bones()[j].parent);
            float hv[3], gv[3], hl = 0, gl = 0;
            for (int c = 0; c < 3; c++) {
                hv[c] = hp[j][c] - hp[p][c];
                gv[c] = gp[j][c] - gp[p][c];
                hl += hv[c] * hv[c];
                gl += gv[c] * gv[c];
            }
            hl = std::sqrt(hl), gl = std::sqrt(gl);
            EXPECT_NEAR(gl, 2 * hl, 1e-3f) << "bone " << j;
            for (int c = 0; c < 3; c++) EXPECT_NEAR(gv[c] / gl, hv[c] / hl, 1e-3f) << "bone " << j;
        }
        // The root's travel: horizontally scale times the hero's, vertically
        // d (2, clamped to 1.3) times.
        EXPECT_NEAR(gp[0][0] - g0[0], scale * (hp[0][0] - h0[0]), 1.0f / 256);
        EXPECT_NEAR(gp[0][1] - g0[1], scale * (hp[0][1] - h0[1]), 1.0f / 256);
        EXPECT_NEAR(gp[0][2] - g0[2], 1.3f * (hp[0][2] - h0[2]), 1.0f / 256);
    }
    // The root's position keys are scaled one by one instead of being resampled, so key 2 is still
    // the hero's last one: 900 * 0.75 = 675 and -250 * 1.3 = -325.
    EXPECT_EQ(r.pos(0, 2).x, std::lround(900 * scale));
    EXPECT_EQ(r.pos(0, 2).z, std::lround(-250 * 1.3f));
}

// A bone with nothing to follow should ride along with its parent, so its record holds one key
// with no rotation of its own, even though its bind differs from the hero's.
TEST_F(Retarget, AnExtraBoneOnAStillHeroBoneKeepsItsBindRelation) {
    // The hero's bone 2 has no rotation keys; its parent 1 drives his bone
    // 1, the parent of his extra bone 2, which has a bind of its own.
    std::vector<BoneRow> hero = bone_chain(3);
    std::vector<BoneRow> his = bone_chain(3);
    his[2] = {axis_angle(0, 1, 0, 0.8f), {0.4f, 0.1f, 2.5f}, 1};
    AnimRow row;
    row.tracks.resize(3);
    TrackRow spine;
    spine.rot = {rot_key(0, Quat{}), rot_key(100, axis_angle(1, 0, 0, 1.0f))};
    row.tracks[1] = spine;
    const Record r = run(model(hero, kIdle, anim_bytes(row)), kIdle, model(his, 0, anim_bytes(AnimRow{})),
                         identity_map(3));
    ASSERT_FALSE(r.b.empty());
    EXPECT_EQ(r.rot_count(1), 4u);  // 100 ms: 4 samples of the turning bone
    ASSERT_EQ(r.rot_count(2), 1u);
    // Zero in x, y and z with a clear flag bit decodes to w = 1, the identity. The bone keeps its
    // bind relative to bone 1.
    const KeyRow k = r.key(2, 0);
    EXPECT_EQ(k.word, 0);
    EXPECT_EQ(k.x, 0);
    EXPECT_EQ(k.y, 0);
    EXPECT_EQ(k.z, 0);
}

// A bone whose hero bone is still gets one rotation key, but for bone 0 that key is left out. The
// MK_RT_OLDMAP switch brings it back.
TEST_F(Retarget, BoneZeroOnAStillHeroRootHasNoRotationKeys) {
    const Bytes hero = model(bone_chain(3), kIdle, anim_bytes(AnimRow{100, {std::nullopt, TrackRow{}, std::nullopt}}));
    const Bytes his = model(bone_chain(3), 0, anim_bytes(AnimRow{}));
    Record r = run(hero, kIdle, his, {});
    ASSERT_FALSE(r.b.empty());
    EXPECT_EQ(r.rot_count(0), 0u);
    EXPECT_EQ(r.rot_count(1), 1u);
    set_switch("MK_RT_OLDMAP", "1");
    r = run(hero, kIdle, his, {});
    EXPECT_EQ(r.rot_count(0), 1u);
}

TEST_F(Retarget, HisHandBonesFollowTheHerosHandBones) {
    // The hero's point 0 is his bone 2, which turns; his point 0 is his
    // bone 1, which the map would tie to the hero's still bone 1.
    AnimRow row;
    row.tracks.resize(3);
    TrackRow hand;
    hand.rot = {rot_key(0, Quat{}), rot_key(100, axis_angle(0, 1, 0, 1.0f))};
    row.tracks[2] = hand;
    SkelRow hero_points, his_points;
    hero_points.points = {{2}};
    his_points.points = {{1}};
    const Bytes hero = aniz_image(ModelRow{bone_chain(3), hero_points, {anim_bytes(row)}});
    const Bytes his = aniz_image(ModelRow{bone_chain(3), his_points, {still_anim(3)}});
    Record r = run(hero, kIdle, his, identity_map(3));
    ASSERT_FALSE(r.b.empty());
    // Four samples, 100 / 33 + 1, mean that his bone 1 now follows the hero's turning bone 2.
    EXPECT_EQ(r.rot_count(1), 4u);
    set_switch("MK_RT_NOHAND", "1");
    r = run(hero, kIdle, his, identity_map(3));
    ASSERT_FALSE(r.b.empty());
    // With the hand matching off the map decides alone: bone 1 follows the still bone and gets one
    // key, and bone 2 follows the turning one.
    EXPECT_EQ(r.rot_count(1), 1u);
    EXPECT_EQ(r.rot_count(2), 4u);
}

// --- turns ---------------------------------------------------------------------

// The horizontal angle of bone j's offset from its parent.
float heading(const float (*pos)[3], uint32_t j, uint32_t p) {
    return std::atan2(pos[j][1] - pos[p][1], pos[j][0] - pos[p][0]);
}

// The same record is made with and without the turn. The plain one must come first, since the
// switch applies to every later call.
TEST_F(Retarget, ATurnOfFortyDegreesTurnsEveryBoneButTheRoot) {
    std::vector<BoneRow> bones = branching_bones();
    const Bytes anim = anim_bytes(hero_motion());
    const Bytes hero = model(bones, kIdle, anim);
    const Record plain = run(hero, kIdle, hero, identity_map(5));
    set_switch("MK_RTYAW", "40");
    set_switch("MK_GAMELOG", "1");
    LogLines log;
    const Record turned = run(hero, kIdle, hero, identity_map(5));
    ASSERT_FALSE(plain.b.empty());
    ASSERT_FALSE(turned.b.empty());
    EXPECT_TRUE(log.has("[HEROES]   slot 0: turned 40 degrees\n")) << log.text();
    // Bone 0's keys are the unturned ones.
    const uint32_t bone0 = 4 + 8 * (plain.rot_count(0) + plain.pos_count(0));
    ASSERT_EQ(turned.rot_count(0), plain.rot_count(0));
    EXPECT_EQ(std::memcmp(turned.b.data() + turned.track(0), plain.b.data() + plain.track(0), bone0), 0);
    // Every bone below bone 1 swings about z by 40 degrees around its parent.
    for (uint32_t i = 0; i < 11; i++) {
        const float t = 33.0f * static_cast<float>(i);
        pose(hero, plain.b, t, hp, hq);
        pose(hero, turned.b, t, gp, gq);
        // Starts at 2 because the turn is put into bone 1: its own offset from the unturned root
        // stays where it was, and the bones below it swing.
        for (uint32_t j = 2; j < 5; j++) {
            const uint32_t p = static_cast<uint32_t>(bones[j].parent);
            // The heading of a nearly vertical bone is set by tiny x and y values, so rounding in
            // the keys would outweigh the tolerance.
            if (std::hypot(hp[j][0] - hp[p][0], hp[j][1] - hp[p][1]) < 0.3f) continue;  // near vertical
            // The difference of two headings can be a whole turn off, for example -150 - 170 =
            // -320 degrees, which the loops bring back to 40.
            float d = heading(gp, j, p) - heading(hp, j, p);
            while (d > kPi) d -= 2 * kPi;
            while (d < -kPi) d += 2 * kPi;
            EXPECT_NEAR(d, 40.0f * kPi / 180, 5e-3f) << "bone " << j << " at " << t;
        }
    }
}

// The two skins are the ones whose bone maps are registered for rows 0 and 5. Without the turn,
// their kicks must equal those made with any other map of the same content.
TEST_F(Retarget, KicksOfTheTwoTurnedSkinsTurnThirtyDegrees) {
    const Bytes anim = anim_bytes(hero_motion());
    const Bytes hero = model(branching_bones(), kKick, anim);
    const Bytes his = model(branching_bones(), 0, anim_bytes(AnimRow{}));
    // The three maps have equal content, so only the address passed to retarget_rec can tell them
    // apart. They must stay alive and unresized while they are registered and in use.
    const std::vector<uint8_t> tavrin = identity_map(5), other = identity_map(5), vaxarath = identity_map(5);
    set_bone_map(0, tavrin);
    set_bone_map(5, vaxarath);
    set_switch("MK_GAMELOG", "1");
    Record plain;
    {
        // Scoped so that this collector is gone before the next one starts gathering the turned
        // runs.
        LogLines quiet;
        plain = run(hero, kKick, his, other);
        EXPECT_FALSE(quiet.has("turned")) << quiet.text();
    }
    LogLines log;
    for (const std::vector<uint8_t>* map : {&tavrin, &vaxarath}) {
        const Record kick = run(hero, kKick, his, *map);
        ASSERT_FALSE(kick.b.empty());
        EXPECT_NE(kick.b, plain.b);
    }
    EXPECT_TRUE(log.has("[HEROES]   slot 50: turned -30 degrees\n")) << log.text();
    // An angle of 0 from the switch replaces the built-in 30 degrees, and the record is again
    // identical to the plain one.
    set_switch("MK_KICKYAW", "0");
    EXPECT_EQ(run(hero, kKick, his, tavrin).b, plain.b);
}

TEST_F(Retarget, FastAttacksFaceTheHerosStandingSpine) {
    // The hero's spine (bone 1) faces 25 degrees off x in his standing pose
    // (animation 34's first key): a speed attack turns the body back.
    std::vector<BoneRow> bones = bone_chain(3);
    AnimRow stand;
    stand.tracks.resize(3);
    TrackRow spine;
    spine.rot = {rot_key(0, axis_angle(0, 0, 1, 25.0f * kPi / 180))};
    stand.tracks[1] = spine;
    ModelRow row{bones, std::nullopt, {}};
    // 36 entries make room for slot 35, the speed attack, as well as for the standing pose in
    // entry 34.
    row.anims.resize(36);
    row.anims[kSpeed] = anim_bytes(hero_motion());
    row.anims[34] = anim_bytes(stand);
    const Bytes hero = aniz_image(row);
    const Bytes his = model(bones, 0, anim_bytes(AnimRow{}));
    set_switch("MK_GAMELOG", "1");
    LogLines log;
    EXPECT_FALSE(run(hero, kSpeed, his, {}).b.empty());
    // The body turns by the opposite of the standing angle: 25 degrees off x gives -25.
    EXPECT_TRUE(log.has("[HEROES]   slot 35: turned -25 degrees\n")) << log.text();
    set_switch("MK_RTNOTURN", "1");
    LogLines quiet;
    EXPECT_FALSE(run(hero, kSpeed, his, {}).b.empty());
    EXPECT_FALSE(quiet.has("turned")) << quiet.text();
}

// --- samples, caps and the record --------------------------------------------------

// A hero of two bones whose bone 1 turns and whose bones 0 and 1 carry
// `positions` position keys each.
Bytes two_bone_hero(uint32_t duration, uint32_t positions) {
    AnimRow row;
    row.duration = duration;
    row.tracks.resize(2);
    TrackRow root, spine;
    // Key i lies at i milliseconds and carries the value i, along x for the root and along y for
    // bone 1, so no two keys of a track are equal.
    for (uint32_t i = 0; i < positions; i++) {
        root.pos.push_back(pos_key(static_cast<uint16_t>(i), static_cast<int16_t>(i), 0, 0));
        spine.pos.push_back(pos_key(static_cast<uint16_t>(i), 0, static_cast<int16_t>(i), 0));
    }
    spine.rot = {rot_key(0, Quat{}), rot_key(static_cast<uint16_t>(duration), axis_angle(1, 0, 0, 1.5f))};
    row.tracks[0] = root;
    row.tracks[1] = spine;
    return model(bone_chain(2), kIdle, anim_bytes(row));
}

// Samples are duration / 33 + 1 in whole numbers: 65 gives 2, 66 gives 3 and 1000 gives 31. 10000
// would give 304 and is cut to 96, or to 255 with the raised cap. Position keys over their cap are
// dropped altogether, not shortened: 65 keys leave none.
TEST_F(Retarget, SampleAndKeyCaps) {
    const Bytes his = model(bone_chain(2), 0, anim_bytes(AnimRow{}));
    struct Case {
        const char* what;
        uint32_t duration, positions;
        uint8_t maxnt, maxpos;
        const char* sw;
        uint32_t samples, root_keys;
    } cases[] = {
        {"50 ms: two samples", 50, 3, 0, 0, nullptr, 2, 3},
        {"65 ms: still two", 65, 3, 0, 0, nullptr, 2, 3},
        {"66 ms: three", 66, 3, 0, 0, nullptr, 3, 3},
        {"10 s: 96 samples, 64 position keys kept", 10000, 64, 0, 0, nullptr, 96, 64},
        {"65 position keys are too many", 10000, 65, 0, 0, nullptr, 96, 0},
        {"the raised sample cap", 10000, 65, 1, 0, nullptr, 255, 0},
        {"the raised key cap", 10000, 255, 0, 1, nullptr, 96, 255},
        {"no root keys", 1000, 3, 0, 0, "MK_RT_NOROOT", 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sw) set_switch(c.sw, "1");
        s_rt_maxnt = c.maxnt;
        s_rt_maxpos = c.maxpos;
        const Record r = run(two_bone_hero(c.duration, c.positions), kIdle, his, {});
        // Put back before the assertion below, which ends the test on failure and would otherwise
        // leave the raised caps set for whatever runs next.
        s_rt_maxnt = s_rt_maxpos = 0;
        if (c.sw) set_switch(c.sw, nullptr);
        ASSERT_FALSE(r.b.empty());
        EXPECT_EQ(r.rot_count(1), c.samples);
        EXPECT_EQ(r.pos_count(0), c.root_keys);
        EXPECT_EQ(r.pos_count(1), c.root_keys);
        EXPECT_EQ(r.key(1, 0).word, 0);
        // Capping spreads the samples out rather than ending early, so the last key still lies on
        // the duration. For 10000 ms and 96 samples the step is 10000 / 95, and key 1 lies at 105.
        EXPECT_EQ(r.key(1, c.samples - 1).word, c.duration);
        EXPECT_EQ(r.key(1, 1).word, std::lround(static_cast<float>(c.duration) / (c.samples - 1)));
        // The record fits the block the builders size for it.
        EXPECT_LE(r.b.size(), ((c.samples + (c.maxpos ? 255u : 64u)) * 8 + 8) * 2 + 80);
    }
}

// Some header words are copied from his animation 0 and the others are computed. The template is
// filled with marked values so that each word shows which of the two happened.
TEST_F(Retarget, TheRecordsHeaderAndLayout) {
    AnimRow first;
    first.duration = 1234;
    first.time36 = 77;
    Bytes tmpl = anim_bytes(first);
    // Each marker includes its own offset, so a word copied from the wrong place would not match.
    for (uint32_t at : {4u, 12u, 16u, 60u}) anim_put32(tmpl, at, 0xA0B0C000u + at);
    // These four words must be zero in the record, and so must word 24; nonzero values in the
    // template show that they are cleared and not copied.
    for (uint32_t at = 44; at < 60; at += 4) anim_put32(tmpl, at, 0xEEEEEEEEu);
    anim_put32(tmpl, 24, 5);
    const Bytes his = model(bone_chain(3), 0, tmpl);
    // The hero has five bones and he has three, so the record's table must have three entries.
    const Record r = run(model(branching_bones(), kIdle, anim_bytes(hero_motion())), kIdle, his, {});
    ASSERT_FALSE(r.b.empty());
    for (uint32_t at : {4u, 12u, 16u, 60u}) EXPECT_EQ(r.word(at), 0xA0B0C000u + at) << "copied word " << at;
    EXPECT_EQ(std::memcmp(r.b.data(), "anim", 4), 0);
    EXPECT_EQ(r.word(8), 330u);
    EXPECT_EQ(r.word(20), r.b.size());
    EXPECT_EQ(r.word(24), 0u);
    EXPECT_EQ(r.word(28), r.word(32));
    EXPECT_EQ(r.word(32) % 4, 0u);
    EXPECT_EQ(r.word(36), 0xFFFFu);
    EXPECT_EQ(r.word(40), r.b.size());
    for (uint32_t at = 44; at < 60; at += 4) EXPECT_EQ(r.word(at), 0u) << at;
    // The track table comes last: three entries of 4 bytes end exactly at the record's size.
    EXPECT_EQ(r.word(32) + 12, r.b.size());
    // Tracks one after another from +64, every bone with one, none run 3 or 4.
    uint32_t next = 64;
    for (uint32_t j = 0; j < 3; j++) {
        EXPECT_EQ(r.track(j), next) << j;
        EXPECT_EQ(r.b.at(next + 2) | r.b.at(next + 3), 0) << j;
        next += 4 + 8 * (r.rot_count(j) + r.pos_count(j));
    }
    // The table starts at the end of the last track, rounded up to a multiple of 4.
    EXPECT_EQ((next + 3) / 4 * 4, r.word(32));
}

// 30000 * 1.3 is 39000, above the largest 16-bit value. Stored without a limit it would wrap to
// -26536 and throw the root to the other side; it has to stop at 32767 or -32768.
TEST_F(Retarget, RootKeysSaturateInsteadOfWrapping) {
    AnimRow row;
    row.tracks.resize(2);
    TrackRow root;
    root.pos = {pos_key(0, 30000, -30000, 30000), pos_key(100, -32768, 32767, -30000)};
    row.tracks[0] = root;
    const Bytes hero = model(bone_chain(2, 0.25f), kIdle, anim_bytes(row));  // too short for a height factor
    const Record r = run(hero, kIdle, model(bone_chain(2), 0, anim_bytes(AnimRow{})), {}, 1.3f);
    ASSERT_FALSE(r.b.empty());
    ASSERT_EQ(r.pos_count(0), 2u);
    EXPECT_EQ(r.pos(0, 0).x, 32767);
    EXPECT_EQ(r.pos(0, 0).y, -32768);
    EXPECT_EQ(r.pos(0, 0).z, 32767);
    EXPECT_EQ(r.pos(0, 1).x, -32768);
    EXPECT_EQ(r.pos(0, 1).y, 32767);
    EXPECT_EQ(r.pos(0, 1).z, -32768);
    EXPECT_EQ(r.pos(0, 1).word, 100);
}

TEST_F(Retarget, RefusesWhatItCannotRead) {
    const Bytes anim = anim_bytes(hero_motion());
    const Bytes hero = model(branching_bones(), kIdle, anim);
    const Bytes his = model(bone_chain(3), 0, anim_bytes(AnimRow{}));
    // The undamaged pair must work, or the refusals below would prove nothing.
    ASSERT_FALSE(run(hero, kIdle, his, {}).b.empty());
    ModelLayout hl, gl;
    // Built a second time only to learn the offsets. The rows match those behind `hero` and `his`,
    // so the offsets fit these images too.
    aniz_image(ModelRow{branching_bones(), std::nullopt, {anim}}, &hl);
    aniz_image(ModelRow{bone_chain(3), std::nullopt, {anim_bytes(AnimRow{})}}, &gl);
    // An animation needs its whole 64-byte header inside the image, so entries 8 or 32 bytes
    // before the end are refused.
    struct Case {
        const char* what;
        Bytes hero, his;
        uint32_t slot;
    } cases[] = {
        {"a slot past the hero's animations", hero, his, 1},
        {"no hero bones", Bytes(hero.begin(), hero.begin() + 100), his, 0},
        {"no bones of his", hero, Bytes(his.begin(), his.begin() + 100), 0},
        {"the hero's animation absent", [&] { Bytes b = hero; anim_put32(b, hl.header_end, 0); return b; }(), his, 0},
        {"his animation 0 absent", hero, [&] { Bytes b = his; anim_put32(b, gl.header_end, 0); return b; }(), 0},
        {"his animation 0 past his image", hero,
         [&] { Bytes b = his; anim_put32(b, gl.header_end, static_cast<uint32_t>(b.size() - 32)); return b; }(), 0},
        {"the hero's entry 8 bytes before the image's end",
         [&] { Bytes b = hero; anim_put32(b, hl.header_end, static_cast<uint32_t>(b.size() - 8)); return b; }(), his, 0},
        {"the hero's track table past the image",
         [&] { Bytes b = hero; anim_put32(b, hl.anim[0] + 32, 0xFFFFFFF0u); return b; }(), his, 0},
        {"32768 ms cannot be keyed",
         [&] { Bytes b = hero; anim_put32(b, hl.anim[0] + 8, 32768); return b; }(), his, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly sized copies, so a read past the end shows under the sanitizer.
        std::vector<uint8_t> h(c.hero), g(c.his);
        // 99 is a marker: a refused call must leave the caller's size untouched.
        uint64_t size = 99;
        uint8_t* r = retarget_rec(h.data(), h.size(), c.slot, g.data(), g.size(), nullptr, 0, 1.0f, &size);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(size, 99u);
        // Does nothing for the expected null; it releases the block if the check above failed.
        std::free(r);
    }
    Bytes longest = hero;
    // The longest duration accepted. The top bit of a rotation key's time word is its sign flag,
    // so times have 15 bits and 32768 would read as time 0 with the flag set.
    anim_put32(longest, hl.anim[0] + 8, 32767);
    const Record r = run(longest, kIdle, his, {});
    ASSERT_FALSE(r.b.empty());
    EXPECT_EQ(r.word(8), 32767u);
    EXPECT_EQ(r.key(1, r.rot_count(1) - 1).word, 32767);
}

// --- the ground fix ------------------------------------------------------------------

// A knock of 330 ms: bone 1 swings the hanging bone 2 from above to below.
Bytes knock_anim() {
    // Bone 2 is two units above bone 1, which is one above the root, so its height is 1 + 2
    // cos(angle): 3 at the start, 1 at 165 ms and about -0.98 at the end. The hero's lowest point
    // is the root until bone 2 sinks below it.
    AnimRow row;
    row.duration = 330;
    row.tracks.resize(3);
    TrackRow swing;
    swing.rot = {rot_key(0, Quat{}), rot_key(165, axis_angle(1, 0, 0, 0.5f * kPi)),
                 rot_key(330, axis_angle(1, 0, 0, 0.95f * kPi))};
    row.tracks[1] = swing;
    return anim_bytes(row);
}
// A chain of three: bone 1 one unit (times k) above the root, bone 2 two more.
std::vector<BoneRow> knock_bones(float k) {
    // Bind positions are given in model space, not relative to the parent, so bone 2's height is 1
    // + 2 = 3 times k.
    std::vector<BoneRow> b = bone_chain(3);
    b[1].t[2] = k;
    b[2].t[2] = 3 * k;
    return b;
}

// At the end of the knock the hero reaches about -0.98 and he, twice as tall, about -1.95. The
// allowed depth is 1.3 * -0.98, about -1.27, so his root's child is lifted by about 0.68 there. A
// record made with the ground fix off gives the unlifted height for the comparison.
TEST_F(Retarget, TheGroundFixKeepsHisLowestPointToTheHeros) {
    const Bytes anim = knock_anim();
    const Bytes hero = model(knock_bones(1), kKnock, anim, still_anim(3));
    const Bytes his = model(knock_bones(2), 0, still_anim(3));
    set_switch("MK_GAMELOG", "1");
    LogLines log;
    const Record fixed = run(hero, kKnock, his, identity_map(3));
    ASSERT_FALSE(fixed.b.empty());
    EXPECT_TRUE(log.has("[HEROES]   ground: his lowest point kept to the hero's (his root's child moved up to "))
        << log.text();
    set_switch("MK_RT_NOGROUND", "1");
    const Record plain = run(hero, kKnock, his, identity_map(3));
    ASSERT_FALSE(plain.b.empty());
    // The lift is stored as added position keys on bone 1, so the record grows while the rotation
    // count stays the same.
    EXPECT_GT(fixed.b.size(), plain.b.size());
    ASSERT_EQ(fixed.rot_count(1), plain.rot_count(1));
    // The ground fix has its own sample count: 330 * 63551 / 2^21 is 10, plus 2 makes 12, one more
    // than the 11 rotation samples.
    const uint32_t S = 330 * 63551 / (1 << 21) + 2;
    ASSERT_EQ(fixed.pos_count(1), S);
    // The hero stands lowest at 0 (m), he too (w); d is 1.3 (his 2 against
    // the hero's 1, clamped).
    s_pose_noroot = 2;
    for (uint32_t i = 0; i < S; i++) {
        // Twelve samples over 330 ms lie 30 ms apart, and the last one falls on the duration.
        const float E = static_cast<float>(i) * 330.0f / static_cast<float>(S - 1);
        SCOPED_TRACE(E);
        EXPECT_EQ(fixed.pos(1, i).word, std::lround(E));
        const float G = rt_lowest(hero.data(), hero.size(), anim.data(), anim.size(), E);
        const float I = rt_lowest(his.data(), his.size(), fixed.b.data(), fixed.b.size(), E);
        // The expected height is the unlifted one plus the lift, which is limited to 4 units
        // either way.
        const float want = std::max(-4.0f, std::min(4.0f, 1.3f * G - rt_lowest(his.data(), his.size(), plain.b.data(),
                                                                                  plain.b.size(), E))) +
                           rt_lowest(his.data(), his.size(), plain.b.data(), plain.b.size(), E);
        // The root stays at height 0 and counts as a bone, so the lowest point can't be above 0
        // whatever the lift.
        EXPECT_NEAR(I, std::min(0.0f, want), 2.0f / 256) << "G " << G;
        if (G > -4) {
            EXPECT_NEAR(I, 1.3f * G, 2.0f / 256);
        }
    }
    s_pose_noroot = 0;
}

// With skeletons of the same size both sink equally and no lift is needed. The record must then be
// byte for byte the one made with the step off, without any added keys.
TEST_F(Retarget, NoGroundFixForALiftBelowTheThreshold) {
    const Bytes anim = knock_anim();
    const Bytes hero = model(knock_bones(1), kKnock, anim, still_anim(3));
    const Bytes his = model(knock_bones(1), 0, still_anim(3));
    const Record fixed = run(hero, kKnock, his, identity_map(3));
    set_switch("MK_RT_NOGROUND", "1");
    const Record plain = run(hero, kKnock, his, identity_map(3));
    ASSERT_FALSE(plain.b.empty());
    EXPECT_EQ(fixed.b, plain.b);
    // The step must hand the pose mode back as it found it, or later poses would lose the root's
    // travel.
    EXPECT_EQ(s_pose_noroot, 0);
}

TEST_F(Retarget, GroundFixKeysSaturateAndDamagedRecordsAreLeftAlone) {
    // His bone 2 hangs 200 units above bone 1 until bone 1 flips it below;
    // bone 1 is raised by nearly the largest key, so the lift of 4 would
    // carry its key past 32767.
    std::vector<BoneRow> his_bones = bone_chain(3);
    his_bones[2].t[2] = 201;
    const Bytes his = model(his_bones, 0, still_anim(3));
    const Bytes hero_anim = still_anim(3);
    ModelLayout hl;
    const Bytes hero = aniz_image(ModelRow{bone_chain(3), std::nullopt, {hero_anim}}, &hl);
    AnimRow row;
    row.tracks.resize(3);
    TrackRow flip;
    // Half a turn puts bone 2 200 units below bone 1. Raised by 32512 / 256 = 127, bone 1 is at
    // 128 and bone 2 at -72. The wanted lift of 72 is cut to 4, which is 1024 key units, and 32512
    // + 1024 = 33536 is over the limit.
    flip.rot = {rot_key(0, axis_angle(1, 0, 0, kPi))};
    flip.pos = {pos_key(0, 0, 0, 32512), pos_key(100, 0, 0, 32512)};
    row.tracks[1] = flip;
    row.tracks[0] = TrackRow{};
    const Bytes rec = anim_bytes(row);
    // Goes in as the record's size and comes back as the size of the new block.
    uint64_t size = rec.size();
    uint8_t* out = rt_ground_fix(hero.data(), hero.size(), hl.anim[0], his.data(), his.size(), rec.data(), &size, 100,
                                 1.0f);
    ASSERT_NE(out, nullptr);
    Record r;
    r.b.assign(out, out + size);
    std::free(out);
    EXPECT_EQ(s_pose_noroot, 0);
    // 100 * 63551 / 2^21 is 3, plus 2 makes 5. The two position keys planted above are replaced by
    // one per sample.
    ASSERT_EQ(r.pos_count(1), 5u);  // 100 ms: 5 samples
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(r.pos(1, i).z, 32767) << i;
    EXPECT_EQ(r.word(20), size);
    EXPECT_EQ(r.word(32) % 4, 0u);
    // The rebuilt record puts its tracks first, from byte 64, although the input had its track
    // table there.
    EXPECT_EQ(r.track(0), 64u);
    EXPECT_EQ(r.track(2), 0u);  // absent stays absent

    // In the input the table is at byte 64, so `at` 64 is bone 0's entry and 68 is bone 1's. A
    // value of 0 stands for whatever bone 1's entry holds.
    struct Case {
        const char* what;
        uint32_t at, value;
    } damaged[] = {
        {"a track table past the record", 32, 0xFFFFFFF0u},
        {"bone 1's track past the record", 68, 0x7FFFFFF0u},
        {"bone 0's track past the record", 64, static_cast<uint32_t>(rec.size() - 2)},
        {"bone 0's and bone 1's tracks the same (more than the room)", 64, 0},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        Bytes d = rec;
        anim_put32(d, c.at, c.value ? c.value : anim_get32(d, 68));
        uint64_t n = d.size();
        uint8_t* fixed = rt_ground_fix(hero.data(), hero.size(), hl.anim[0], his.data(), his.size(), d.data(), &n, 100,
                                       1.0f);
        if (fixed) {
            // Sharing tracks may still fit the room: then it is a whole record.
            Record f;
            f.b.assign(fixed, fixed + n);
            EXPECT_EQ(f.word(20), n);
        } else {
            // Null means the record is left as it was, and the size the caller passed in must be
            // unchanged too.
            EXPECT_EQ(n, d.size());
        }
        std::free(fixed);
        // The pose mode has to be restored on the failing paths as well as after a finished lift.
        EXPECT_EQ(s_pose_noroot, 0);
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
