// Attach points of the extra hero's skeleton: his bone for a hero bone
// (attach points first, then the bone map, then the nearest by scaled bind
// position), and the repairs of his "skel" block on planted blocks: aiming
// data inserted or appended, missing points added, the point 12 fix, the
// vaxarath fix and the one-hand switch, each skipped when it must be.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anim_builder.h"
#include "hero_anim_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/attach_points.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr int kVaxarath = 5, kRow4 = 4;

// Bones along z at the given heights, a chain.
std::vector<BoneRow> heights(const std::vector<float>& zs) {
    std::vector<BoneRow> b(zs.size());
    for (size_t i = 0; i < zs.size(); i++) {
        b[i].t[2] = zs[i];
        b[i].parent = static_cast<int>(i) - 1;
    }
    return b;
}

// `n` attach points, each of one bone: point p has bone p % bones, except
// the ones listed as absent.
std::vector<std::vector<uint32_t>> points(uint32_t n, uint32_t bones, const std::vector<uint32_t>& absent = {}) {
    std::vector<std::vector<uint32_t>> p(n);
    for (uint32_t i = 0; i < n; i++) {
        bool skip = false;
        for (uint32_t a : absent) skip |= a == i;
        if (!skip) p[i] = {i % bones};
    }
    return p;
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(seed + 7 * i);
    return b;
}

class AttachPoints : public HeroAnimTest {
protected:
    // His header part copied into an output of `room` bytes, repaired.
    uint64_t repair(const Bytes& hero, const Bytes& his, const ModelLayout& his_layout, uint64_t room, int skin,
                    int mode = kSkelPlay) {
        out.assign(room, 0xEE);
        std::memcpy(out.data(), his.data(), his_layout.header_end);
        return skel_repair(out.data(), out.size(), his_layout.header_end, hero.data(), hero.size(), his.data(),
                           his.size(), skin, mode);
    }
    uint32_t word(uint64_t at) const { return anim_get32(out, at); }
    // The first bone of his point `p` in the output.
    uint32_t out_point_bone(const ModelLayout& l, uint32_t p) const {
        const uint32_t entry = word(l.point_table + 4 * p);
        return entry ? word(l.point_table + entry + 4) : 0xFFFF;
    }
    Bytes out;
};

TEST_F(AttachPoints, HisBoneForAHeroBone) {
    // The hero: six bones up to 2.5 high, his point 0 (the weapon) on bone 3.
    ModelRow hero_m;
    hero_m.bones = heights({0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f});
    hero_m.skel = SkelRow{{{3}, {5}}};
    // He: twice as tall, seven bones, his point 0 on bone 6 and point 1 absent.
    ModelRow his_m;
    his_m.bones = heights({0.1f, 0.2f, 2.0f, 3.0f, 3.1f, 4.0f, 5.0f});
    his_m.skel = SkelRow{{{6}, {}}};
    const Bytes hero = aniz_image(hero_m), his = aniz_image(his_m);
    // His bone map: bones 3 and 4 follow the hero's 3, bone 6 the hero's 5.
    const std::vector<uint8_t> map = {0, 1, 2, 3, 3, 4, 5};
    set_bone_map(kRow4, map);
    struct Case {
        const char* what;
        uint32_t hero_bone, his_bone;
    };
    const Case cases[] = {
        {"the weapon point's bone against the bone map", 3, 6},
        {"point 1 absent in him: the bone the map sends to 5", 5, 6},
        {"hero bone 4 at 2.0 scaled to 4.0: his bone 5 maps there", 4, 5},
        {"hero bone 2 at 1.0 scaled to 2.0: his bone 2", 2, 2},
        {"hero bone 1 at 0.5 scaled to 1.0: bone 1 of the map", 1, 1},
        {"a hero bone past his skeleton", 6, 0},
        {"a hero bone far past", 0xFFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guest_bone_for(hero.data(), hero.size(), his.data(), his.size(), kRow4, c.hero_bone), c.his_bone)
            << c.what;
    // Without the hero's points, bone 3 (1.5 scaled to 3.0) takes the nearer
    // of the two bones the map sends there (3 at 3.0, 4 at 3.1); without the
    // map, the nearest of all from 2 up is the same.
    hero_m.skel.reset();
    const Bytes bare = aniz_image(hero_m);
    EXPECT_EQ(guest_bone_for(bare.data(), bare.size(), his.data(), his.size(), kRow4, 3), 3u);
    his_m.bones[3].t[2] = 3.2f;  // now 4 (3.1) is the nearer
    const Bytes moved = aniz_image(his_m);
    EXPECT_EQ(guest_bone_for(bare.data(), bare.size(), moved.data(), moved.size(), kRow4, 3), 4u);
    // The map keeps bone 5 (4.0, nearest to hero bone 4's 4.0) from hero bone 3.
    his_m.bones[5].t[2] = 3.0f;
    const Bytes close = aniz_image(his_m);
    EXPECT_EQ(guest_bone_for(bare.data(), bare.size(), close.data(), close.size(), kRow4, 3), 4u);
    set_bone_map(kRow4, {});
    EXPECT_EQ(guest_bone_for(bare.data(), bare.size(), close.data(), close.size(), kRow4, 3), 5u);
}

TEST_F(AttachPoints, WithoutAMapTheNearestScaledBoneWins) {
    ModelRow hero_m, his_m;
    hero_m.bones = heights({0.0f, 1.0f, 2.0f, 4.0f});
    his_m.bones = heights({0.0f, 1.9f, 2.3f, 3.0f, 8.0f});  // tallest 8: k = 2
    const Bytes hero = aniz_image(hero_m), his = aniz_image(his_m);
    set_bone_map(kRow4, {});
    struct Case {
        uint32_t hero_bone, his_bone;
    };
    // Hero bone 1 (target 2.0) takes his bone 1 (1.9) over 2 (2.3); hero bone 2
    // (target 4.0) looks from his bone 2 up only: bone 3 (3.0); bone 0 takes 0;
    // bone 3 (8.0) takes his bone 4. Ties keep the lower index.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(guest_bone_for(hero.data(), hero.size(), his.data(), his.size(), kRow4, c.hero_bone), c.his_bone)
            << c.hero_bone;
    // Bones 0 and 1 compete for the hero's first two: a hero bone 1 at his
    // root's scaled height goes to his root.
    ModelRow low_m;
    low_m.bones = heights({0.0f, 0.05f, 2.0f, 4.0f});
    const Bytes low = aniz_image(low_m);
    EXPECT_EQ(guest_bone_for(low.data(), low.size(), his.data(), his.size(), kRow4, 1), 0u);
    // A hero of height 0 scales by 1; he with a single bone has nothing for bone 2.
    ModelRow flat_m, one_m;
    flat_m.bones = heights({0.0f, 0.0f, 0.0f});
    one_m.bones = heights({3.0f});
    const Bytes flat = aniz_image(flat_m), one = aniz_image(one_m);
    EXPECT_EQ(guest_bone_for(flat.data(), flat.size(), his.data(), his.size(), kRow4, 2), 2u);
    EXPECT_EQ(guest_bone_for(flat.data(), flat.size(), one.data(), one.size(), kRow4, 2), 0u);
    EXPECT_EQ(guest_bone_for(flat.data(), flat.size(), one.data(), one.size(), kRow4, 1), 0u);
    // Skeletons that do not bind give 0.
    const Bytes broken(80, 0);
    EXPECT_EQ(guest_bone_for(hero.data(), hero.size(), broken.data(), broken.size(), kRow4, 1), 0u);
    EXPECT_EQ(guest_bone_for(broken.data(), broken.size(), his.data(), his.size(), kRow4, 1), 0u);
}

// The hero with 9 points and 40 bytes of aiming data (its second entry 12
// bytes in, 4 bytes after it).
ModelRow aiming_hero(uint32_t point_count = 9, size_t aim = 40) {
    ModelRow m;
    m.bones = bone_chain(6);
    m.skel = SkelRow{points(point_count, 6), pattern(aim, 0x40), 12, {0xA1, 0xA2, 0xA3, 0xA4}};
    return m;
}

TEST_F(AttachPoints, AimingDataOfNoneOrMoreThan255BytesIsNotInserted) {
    for (const size_t aim : {size_t{0}, size_t{256}}) {
        ModelRow hero_m = aiming_hero(8, aim);
        ModelLayout hl, gl;
        Bytes hero = aniz_image(hero_m, &hl);
        if (aim == 0) anim_put32(hero, hl.skel + 28, 100);  // an offset with 60 equal to it
        if (aim == 0) anim_put32(hero, hl.skel + 60, 100);
        ModelRow his_m;
        his_m.bones = bone_chain(6);
        his_m.skel = SkelRow{points(8, 6, {6, 7})};
        const Bytes his = aniz_image(his_m, &gl);
        EXPECT_EQ(repair(hero, his, gl, gl.header_end + 2000, kRow4), gl.header_end) << aim;
        EXPECT_EQ(std::memcmp(out.data(), his.data(), gl.header_end), 0) << aim;
    }
}

TEST_F(AttachPoints, AimingDataInsertedAtHisPlace) {
    ModelLayout hl, gl;
    const Bytes hero = aniz_image(aiming_hero(), &hl);
    ModelRow his_m;
    his_m.bones = bone_chain(6);
    his_m.skel = SkelRow{points(4, 6), pattern(8, 0x10), 0, {0xB1, 0xB2, 0xB3, 0xB4}};
    Bytes his = aniz_image(his_m, &gl);
    const uint32_t g60 = anim_get32(his, gl.skel + 60), size = anim_get32(his, gl.skel + 16),
                   hier = anim_get32(his, 88);
    anim_put32(his, gl.skel + 28, 0);  // no aiming data, its place known
    const uint64_t end = repair(hero, his, gl, gl.header_end + 40, kRow4);
    ASSERT_EQ(end, gl.header_end + 40u);
    EXPECT_EQ(word(gl.skel + 28), g60);
    EXPECT_EQ(word(gl.skel + 56), g60 + 12);
    EXPECT_EQ(word(gl.skel + 60), g60 + 40);
    EXPECT_EQ(word(gl.skel + 16), size + 40);
    EXPECT_EQ(word(88), hier + 40);
    EXPECT_EQ(std::memcmp(out.data() + gl.skel + g60, hero.data() + hl.aim, 40), 0);
    // What followed his place moved back by 40, up to his header's end.
    EXPECT_EQ(std::memcmp(out.data() + gl.skel + g60 + 40, his.data() + gl.skel + g60, gl.header_end - gl.skel - g60),
              0);
    EXPECT_EQ(std::memcmp(out.data(), his.data(), 88), 0);
    EXPECT_EQ(std::memcmp(out.data() + 92, his.data() + 92, gl.skel + 16 - 92), 0);
    EXPECT_EQ(std::memcmp(out.data() + gl.skel + 20, his.data() + gl.skel + 20, 8), 0);
    // One byte less room: nothing inserted.
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 39, kRow4), gl.header_end);
    EXPECT_EQ(std::memcmp(out.data(), his.data(), gl.header_end), 0);
    // His place at his block's end is outside it.
    anim_put32(his, gl.skel + 60, size);
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 400, kRow4), gl.header_end);
}

TEST_F(AttachPoints, AimingDataAppendedWithPointsSixAndSeven) {
    ModelLayout hl, gl;
    ModelRow hero_m = aiming_hero(8);
    hero_m.skel->points[6] = {2, 3};
    hero_m.skel->points[7] = {4};
    const Bytes hero = aniz_image(hero_m, &hl);
    ModelRow his_m;
    his_m.bones = bone_chain(6);
    his_m.skel = SkelRow{points(8, 6, {6, 7})};
    const Bytes his = aniz_image(his_m, &gl);
    const uint32_t size = anim_get32(his, gl.skel + 16), hier = anim_get32(his, 88);
    set_bone_map(kRow4, {});
    LogLines log;
    const uint64_t end = repair(hero, his, gl, gl.header_end + 40 + 140, kRow4);
    // 40 bytes of aiming data, its 4 bytes after, a record of 2 bones and one of 1.
    const uint32_t grown = 40 + 4 + 12 + 8;
    ASSERT_EQ(end, gl.header_end + grown);
    EXPECT_EQ(word(gl.skel + 28), size);
    EXPECT_EQ(word(gl.skel + 56), size + 12);
    EXPECT_EQ(word(gl.skel + 60), size + 40);
    EXPECT_EQ(word(gl.skel + 16), size + grown);
    EXPECT_EQ(word(88), hier + grown);
    EXPECT_EQ(std::memcmp(out.data() + gl.header_end, hero.data() + hl.aim, 44), 0);
    EXPECT_EQ(word(gl.point_table + 4 * 6), gl.header_end + 44 - gl.point_table);
    EXPECT_EQ(word(gl.header_end + 44), 2u);
    EXPECT_EQ(word(gl.header_end + 48), 2u);
    EXPECT_EQ(word(gl.header_end + 52), 3u);
    EXPECT_EQ(out_point_bone(gl, 7), 4u);
    EXPECT_EQ(log.text(),
              "[HEROES]   attach point 6: 2 bone(s), his 2...\n"
              "[HEROES]   attach point 7: 1 bone(s), his 4...\n"
              "[HEROES]   the aiming blocks added at his skeleton's end (64 bytes)\n");
    // Not in the menu's figure, not with MK_NOAIM2, not without room, not with 7 points.
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 40 + 140, kRow4, kSkelMenu), gl.header_end);
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 40 + 139, kRow4), gl.header_end);
    set_switch("MK_NOAIM2", "1");
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 400, kRow4), gl.header_end);
    set_switch("MK_NOAIM2", nullptr);
    set_switch("MK_NOAIM", "1");
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 400, kRow4), gl.header_end);
    set_switch("MK_NOAIM", nullptr);
    his_m.skel = SkelRow{points(7, 6, {6})};
    ModelLayout sl;
    const Bytes seven = aniz_image(his_m, &sl);
    EXPECT_EQ(repair(hero, seven, sl, sl.header_end + 400, kRow4), sl.header_end);
}

TEST_F(AttachPoints, OnlyTheMissingPointsAreAdded) {
    ModelLayout hl, gl;
    ModelRow hero_m;
    hero_m.bones = bone_chain(6);
    hero_m.skel = SkelRow{points(9, 6)};
    const Bytes hero = aniz_image(hero_m, &hl);
    ModelRow his_m;
    his_m.bones = bone_chain(6);
    his_m.skel = SkelRow{points(9, 6, {7, 8})};  // 4 and 6 present
    const Bytes his = aniz_image(his_m, &gl);
    set_bone_map(kRow4, {});
    const uint32_t size = anim_get32(his, gl.skel + 16);
    LogLines log;
    const uint64_t end = repair(hero, his, gl, gl.header_end + 16, kRow4);
    ASSERT_EQ(end, gl.header_end + 16u);
    EXPECT_EQ(out_point_bone(gl, 4), 4u);
    EXPECT_EQ(out_point_bone(gl, 6), 0u);  // his own, bone 6 % 6
    EXPECT_EQ(out_point_bone(gl, 7), 1u);
    EXPECT_EQ(out_point_bone(gl, 8), 2u);
    EXPECT_EQ(word(gl.skel + 16), size + 16);
    EXPECT_EQ(log.text(),
              "[HEROES]   attach point 7 added: 1 bone(s), his 1...\n"
              "[HEROES]   attach point 8 added: 1 bone(s), his 2...\n");
    // Room for one record only: point 7 added, 8 not.
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 15, kRow4), gl.header_end + 8u);
    // Rows 0 to 3 and the playable heroes' rows, the figures and MK_NOPTADD add none.
    for (const int skin : {0, 3, 16})
        EXPECT_EQ(repair(hero, his, gl, gl.header_end + 100, skin), gl.header_end) << skin;
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 100, kRow4, kSkelFigure), gl.header_end);
    set_switch("MK_NOPTADD", "1");
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 100, kRow4), gl.header_end);
}

TEST_F(AttachPoints, PointRecordsOfMoreThan16BonesAreNotCopied) {
    ModelLayout hl, gl;
    ModelRow hero_m;
    hero_m.bones = bone_chain(6);
    hero_m.skel = SkelRow{points(9, 6)};
    hero_m.skel->points[7] = std::vector<uint32_t>(17, 1);
    hero_m.skel->points[8] = std::vector<uint32_t>(16, 2);
    const Bytes hero = aniz_image(hero_m, &hl);
    ModelRow his_m;
    his_m.bones = bone_chain(6);
    his_m.skel = SkelRow{points(9, 6, {7, 8})};
    const Bytes his = aniz_image(his_m, &gl);
    set_bone_map(kRow4, {});
    EXPECT_EQ(repair(hero, his, gl, gl.header_end + 200, kRow4), gl.header_end + 68u);
    EXPECT_EQ(word(gl.point_table + 4 * 7), 0u);
    EXPECT_EQ(word(gl.header_end), 16u);
}

TEST_F(AttachPoints, PointTwelveSharesPointZerosRecord) {
    ModelLayout hl;
    ModelRow hero_m;
    hero_m.bones = bone_chain(6);
    hero_m.skel = SkelRow{points(13, 6)};
    const Bytes hero = aniz_image(hero_m, &hl);
    set_switch("MK_XSLOT", "3");
    for (const uint32_t count : {12u, 13u}) {
        ModelRow his_m;
        his_m.bones = bone_chain(6);
        his_m.skel = SkelRow{points(count, 6)};
        ModelLayout gl;
        const Bytes his = aniz_image(his_m, &gl);
        LogLines log;
        EXPECT_EQ(repair(hero, his, gl, gl.header_end, 0), gl.header_end);
        if (count == 12) {
            EXPECT_EQ(std::memcmp(out.data(), his.data(), gl.header_end), 0);
            EXPECT_EQ(log.text(), "");
            continue;
        }
        const uint32_t was = anim_get32(his, gl.point_table + 48);
        EXPECT_EQ(word(gl.point_table + 48), word(gl.point_table));
        char line[96];
        std::snprintf(line, sizeof line, "[HEROES]   attach point 12 (was %X) -> point 0's (bone 0)\n", was);
        EXPECT_EQ(log.text(), line);
        set_switch("MK_XENT", "2");
        repair(hero, his, gl, gl.header_end, 0);
        EXPECT_EQ(word(gl.point_table + 48), word(gl.point_table + 8));
        set_switch("MK_XENT", nullptr);
        repair(hero, his, gl, gl.header_end, 0, kSkelMenu);
        EXPECT_EQ(word(gl.point_table + 48), was);
        set_switch("MK_XSLOT", "2");
        repair(hero, his, gl, gl.header_end, 0);
        EXPECT_EQ(word(gl.point_table + 48), was);
    }
}

TEST_F(AttachPoints, VaxarathRootAndHandPoints) {
    ASSERT_STREQ(s_skins[kVaxarath].key, "vaxarath");
    ModelLayout hl, gl;
    ModelRow hero_m;
    hero_m.bones = bone_chain(6);
    hero_m.skel = SkelRow{points(4, 6)};
    const Bytes hero = aniz_image(hero_m, &hl);
    ModelRow his_m;
    his_m.bones = heights({6.0f, 8.0f, 5.0f});
    his_m.skel = SkelRow{{{0}, {1}, {2}, {1, 2}}};
    Bytes his = aniz_image(his_m, &gl);
    anim_putf(his, gl.records + 52, 2.0f);
    anim_putf(his, gl.records + 128 + 52, 3.0f);
    anim_putf(his, gl.records + 256 + 52, 5.0f);
    LogLines log;
    EXPECT_EQ(repair(hero, his, gl, gl.header_end, kVaxarath), gl.header_end);
    EXPECT_EQ(anim_getf(out, gl.records + 120), 4.3f);
    EXPECT_EQ(anim_getf(out, gl.records + 52), 2.0f * (4.3f / 6.0f));
    EXPECT_EQ(anim_getf(out, gl.records + 128 + 120), 4.3f);
    EXPECT_EQ(anim_getf(out, gl.records + 128 + 52), 3.0f * (4.3f / 8.0f));
    EXPECT_EQ(anim_getf(out, gl.records + 256 + 120), 5.0f);  // bone 2 is not the root's
    EXPECT_EQ(out_point_bone(gl, 2), 10u);
    EXPECT_EQ(out_point_bone(gl, 3), 1u);  // a record of two bones stays
    EXPECT_EQ(log.text(),
              "[HEROES]   his root at the heroes' height\n"
              "[HEROES]   his root at the heroes' height\n"
              "[HEROES]   attach point 2: bone 10\n");
    set_switch("MK_NOROOTLOW", "1");
    repair(hero, his, gl, gl.header_end, kVaxarath);
    EXPECT_EQ(anim_getf(out, gl.records + 120), 6.0f);
    EXPECT_EQ(out_point_bone(gl, 2), 10u);
    set_switch("MK_NOPTFIX", "1");
    repair(hero, his, gl, gl.header_end, kVaxarath);
    EXPECT_EQ(std::memcmp(out.data(), his.data(), gl.header_end), 0);
    set_switch("MK_NOPTFIX", nullptr);
    set_switch("MK_NOROOTLOW", nullptr);
    // Another skin, or three points: nothing.
    repair(hero, his, gl, gl.header_end, 0);
    EXPECT_EQ(std::memcmp(out.data(), his.data(), gl.header_end), 0);
    his_m.skel = SkelRow{{{0}, {1}, {2}}};
    const Bytes three = aniz_image(his_m, &gl);
    repair(hero, three, gl, gl.header_end, kVaxarath);
    EXPECT_EQ(std::memcmp(out.data(), three.data(), gl.header_end), 0);
}

TEST_F(AttachPoints, OneHandPointsZeroAtPointOne) {
    ModelLayout hl, gl;
    ModelRow hero_m, his_m;
    hero_m.bones = his_m.bones = bone_chain(3);
    hero_m.skel = SkelRow{points(2, 3)};
    his_m.skel = SkelRow{points(2, 3)};
    const Bytes hero = aniz_image(hero_m, &hl), his = aniz_image(his_m, &gl);
    repair(hero, his, gl, gl.header_end, 0);
    EXPECT_EQ(out_point_bone(gl, 0), 0u);
    set_switch("MK_ONEHAND", "1");
    LogLines log;
    repair(hero, his, gl, gl.header_end, 0);
    EXPECT_EQ(word(gl.point_table), word(gl.point_table + 4));
    EXPECT_EQ(log.text(), "[HEROES]   attach point 0 -> point 1's\n");
    repair(hero, his, gl, gl.header_end, 0, kSkelMenu);
    EXPECT_EQ(out_point_bone(gl, 0), 0u);
    his_m.skel = SkelRow{points(2, 3, {1})};
    const Bytes no_one = aniz_image(his_m, &gl);
    repair(hero, no_one, gl, gl.header_end, 0);
    EXPECT_EQ(out_point_bone(gl, 0), 0u);
}

TEST_F(AttachPoints, BlocksWithoutTheirMagicAreLeftAlone) {
    ModelLayout hl, gl;
    ModelRow hero_m = aiming_hero(9);
    const Bytes hero = aniz_image(hero_m, &hl);
    ModelRow his_m;
    his_m.bones = bone_chain(6);
    his_m.skel = SkelRow{points(9, 6, {4, 6, 7, 8})};
    Bytes his = aniz_image(his_m, &gl);
    set_switch("MK_ONEHAND", "1");
    Bytes hero_bad = hero;
    hero_bad[hl.skel] = 'x';
    EXPECT_EQ(repair(hero_bad, his, gl, gl.header_end + 500, kRow4), gl.header_end);
    EXPECT_EQ(std::memcmp(out.data(), his.data(), gl.header_end), 0);
    Bytes his_bad = his;
    his_bad[gl.skel + 3] = 'x';
    EXPECT_EQ(repair(hero, his_bad, gl, gl.header_end + 500, kRow4), gl.header_end);
    EXPECT_EQ(std::memcmp(out.data(), his_bad.data(), gl.header_end), 0);
    // A hero block cut short and a header end past the room.
    const Bytes hero_cut(hero.begin(), hero.begin() + hl.skel + 40);
    EXPECT_EQ(repair(hero_cut, his, gl, gl.header_end + 500, kRow4), gl.header_end);
    EXPECT_EQ(skel_repair(out.data(), 10, gl.header_end, hero.data(), hero.size(), his.data(), his.size(), kRow4,
                          kSkelPlay),
              gl.header_end);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
