// The animation pools: the table beside the skin table, the per-skin
// overrides (the class key's first occurrence, the 127-character cut, one
// buffer per class) and the pick over his clip table (cycling, unusable and
// negative numbers, the 32 kept).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "anim_builder.h"
#include "hero_anim_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_pools.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

class AnimPools : public HeroAnimTest {};

// A clip table of `count` entries with the listed clips present (nonzero).
Bytes clip_table(uint32_t count, const std::vector<uint32_t>& present) {
    Bytes t(4 * count, 0);
    for (uint32_t c : present) anim_put32(t, 4 * c, 0x100 + 16 * c);
    return t;
}

TEST_F(AnimPools, RowsFollowTheSkinTableAndHoldTheirLists) {
    for (int row = 0; row < kPoolRows; row++) EXPECT_STREQ(s_pools[row].key, kSkinTable[row].key) << row;
    struct Cell {
        int row, cls;
        const char* list;
    };
    const Cell cells[] = {
        {0, 0, "34,33"},     {0, 9, "69"},        {1, 2, "41,43,55"},  {3, 7, ""},      {5, 1, "2,0,1"},
        {6, 2, "104,43,69"}, {7, 1, ""},          {8, 3, "172,69"},    {9, 3, "45,43,113"}, {11, 7, "2,2,2,34"},
        {11, 8, "2"},        {12, 2, "41,104,69"}, {13, 4, "41"},      {15, 6, "33"},   {15, 9, ""},
    };
    for (const Cell& c : cells) EXPECT_STREQ(pool_list(c.row, c.cls), c.list) << c.row << " " << c.cls;
    EXPECT_EQ(s_pools[1].scale, 0.0f);
    EXPECT_EQ(s_pools[5].scale, 0.0f);
    EXPECT_EQ(s_pools[6].scale, 0.0f);
    EXPECT_EQ(s_pools[0].scale, 1.0f);
    EXPECT_STREQ(s_pools[15].flags, "sfkrpn");
    EXPECT_STREQ(s_pools[7].flags, "kpn");
    EXPECT_STREQ(s_menu_moves[3][1], "187,113");
    EXPECT_STREQ(s_menu_moves[5][0], "34");
}

TEST_F(AnimPools, AnOverrideGivesOnlyTheClassesWhoseKeyAColonFollows) {
    set_switch("MK_ANIMS_grosk", "speed:45;fierce");
    EXPECT_STREQ(pool_list(3, kAnimSpeed), "45");
    EXPECT_STREQ(pool_list(3, kAnimFierce), "43,69");
    EXPECT_STREQ(pool_list(3, kAnimKick), "188");
    EXPECT_STREQ(pool_list(2, kAnimSpeed), "41");  // another skin's switch
}

TEST_F(AnimPools, TheFirstOccurrenceOfTheKeyCountsEvenInsideAWord) {
    struct Case {
        const char* value;
        int cls;
        const char* list;
    };
    const Case cases[] = {
        {"speed:41,43;kick:69", kAnimSpeed, "41,43"},
        {"speed:41,43;kick:69", kAnimKick, "69"},
        {"kickoff:7", kAnimKick, "20"},      // "kick" followed by 'o': none
        {"rehit:5;hit:6", kAnimHit, "5"},    // inside a word
        {"hit;hit:6", kAnimHit, "20"},       // the first occurrence has no colon
        {"death:", kAnimDeath, ""},          // an empty override
        {"idle:2;", kAnimIdle, "2"},
    };
    for (const Case& c : cases) {
        set_switch("MK_ANIMS_seradel", c.value);
        EXPECT_STREQ(pool_list(4, c.cls), c.list) << c.value;
    }
}

TEST_F(AnimPools, AnOverrideIsCutTo127CharactersInItsClassBuffer) {
    const std::string list(130, '7');
    set_switch("MK_ANIMS_tavrin", ("move:" + list + ";speed:41").c_str());
    const char* move = pool_list(0, kAnimMove);
    const char* speed = pool_list(0, kAnimSpeed);
    EXPECT_EQ(std::string(move), list.substr(0, 127));
    EXPECT_STREQ(speed, "41");  // each class keeps its own buffer
    EXPECT_EQ(pool_list(0, kAnimMove), move);
}

TEST_F(AnimPools, ARowOrClassOutOfRangeHasNoList) {
    EXPECT_EQ(pool_list(-1, 0), nullptr);
    EXPECT_EQ(pool_list(16, 0), nullptr);
    EXPECT_EQ(pool_list(0, -1), nullptr);
    EXPECT_EQ(pool_list(0, 10), nullptr);
    EXPECT_NE(pool_list(15, 9), nullptr);
}

TEST_F(AnimPools, PicksCycleThroughTheUsableClips) {
    const Bytes table = clip_table(40, {2, 34});
    const int expected[] = {2, 2, 2, 34, 2, 2, 2, 34};
    for (int n = 0; n < 8; n++) EXPECT_EQ(pool_pick("2,2,2,34", n, table.data(), 40), expected[n]) << n;
}

TEST_F(AnimPools, PicksKeepOnlyNumbersOfClipsHeHas) {
    const Bytes table = clip_table(40, {0, 2, 34, 39});
    struct Case {
        const char* list;
        int n, pick;
    };
    const Case cases[] = {
        {nullptr, 0, -1},     {"", 0, -1},
        {"5,6", 0, -1},       // empty entries
        {"40,41", 0, -1},     // at and past the count
        {"39", 0, 39},        // the last entry
        {"-1,34", 0, 34},     {"-1,34", 1, 34},  {"-1,34", 5, 34},  // never before the table
        {"-40,2", 1, 2},
        {" +34, 2", 1, 2},    // blanks and sign
        {"x,34", 0, 0},       // no digits reads 0
        {"34x,2", 0, 34},     // digits up to the first other character
        {",34", 0, 0},
        {"34,", 1, 34},       // nothing after the last comma
        {"99999999999999999999,2", 0, 2},
        {"2", -1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool_pick(c.list, c.n, table.data(), 40), c.pick) << (c.list ? c.list : "null") << " " << c.n;
}

TEST_F(AnimPools, PicksKeepAtMost32Numbers) {
    const Bytes table = clip_table(40, {1, 2});
    std::string list;
    for (int i = 0; i < 32; i++) list += "1,";
    list += "2";
    for (int n = 0; n < 40; n++) EXPECT_EQ(pool_pick(list.c_str(), n, table.data(), 40), 1) << n;
    EXPECT_EQ(pool_pick(("2," + list).c_str(), 32, table.data(), 40), 2);
}

TEST_F(AnimPools, PicksFromABuiltBanksTable) {
    ModelRow m;
    m.bones = bone_chain(2);
    AnimRow a;
    a.tracks.resize(2);
    m.anims.resize(36);
    m.anims[33] = anim_bytes(a);
    m.anims[34] = anim_bytes(a);
    ModelLayout l;
    const Bytes bank = aniz_image(m, &l);
    EXPECT_EQ(pool_pick(pool_list(0, kAnimIdle), 0, bank.data() + l.header_end, 36), 34);
    EXPECT_EQ(pool_pick(pool_list(0, kAnimIdle), 1, bank.data() + l.header_end, 36), 33);
    EXPECT_EQ(pool_pick(pool_list(0, kAnimIdle), 0, bank.data() + l.header_end, 34), 33);
    EXPECT_EQ(pool_pick("34,0,1", 0, bank.data() + l.header_end, 34), -1);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
