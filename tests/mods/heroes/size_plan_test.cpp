// The hero size plan: the model's block walk, the animation floats added by
// the animation code, the rejections and the reset after every build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "anim_builder.h"
#include "heroes_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/level_keys.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/model_size_plan.h"
#include "mods/heroes/size_plan.h"
#include "pack_fixture.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Builds small packs with a hero model and an animation set, and checks the plan that
// size_plan_make reads from a file or size_plan_from reads from memory. Each plan entry holds a
// file offset, a width and the raw bits found there; the model's coordinates come first, block by
// block, then the floats of the animation bones. The plan and the values beside it are globals
// shared by the tests, so a loop that builds several plans has to know what the previous round
// left. A refused pack must leave an empty plan, not a partial one.
constexpr int kTavrin = 0;
// The six floats of a bone the animation code plans: its translation row
// (zero here) and its bind translation.
constexpr uint32_t kBoneFloats[6] = {48, 52, 56, 112, 116, 120};
// Three different values that a float holds exactly, so a swapped axis shows and the bit
// comparison needs no tolerance.
constexpr float kBind[3] = {0.5f, -1.5f, 2.0f};
constexpr uint32_t kBone0 = 128;  // bone record 0 in the animation set

uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Tavrin's animation set: one bone, no animations.
Bytes anim_set() {
    ModelRow r;
    r.bones = bone_chain(1);
    for (int c = 0; c < 3; c++) r.bones[0].t[c] = kBind[c];
    return aniz_image(r);
}
// The plan entries of anim_set() at `base` in the file.
std::vector<SizePlanEntry> anim_entries(uint32_t base) {
    std::vector<SizePlanEntry> e;
    // The first three floats are the zero translation row, the last three the bind translation.
    // With base 0 the offsets run from 128 + 48 = 176 to 128 + 120 = 248.
    for (int f = 0; f < 6; f++) e.push_back({base + kBone0 + kBoneFloats[f], 4, bits(f < 3 ? 0.0f : kBind[f - 3])});
    return e;
}
// A set whose only animation record starts inside bone 0's record, so
// that its one position key's z (a 16-bit entry at bone +54) overlaps the
// translation row's y (a float at bone +52): the plan cannot be finished.
Bytes overlapping_set() {
    Bytes b = anim_set();
    // The record shares its start with bone 0, so an offset inside the record is also an offset
    // inside the bone. That is what puts the key on top of the translation row.
    const uint32_t rec = kBone0;
    std::memcpy(b.data() + rec, "anim", 4);
    anim_put32(b, rec + 20, 104);         // the record's size (bone +20)
    anim_put32(b, rec + 32, 100);         // its track table (bone +32)
    anim_put32(b, rec + 100, 44);         // bone 0's track at bone +44
    b[rec + 44] = 0;                      // no rotation key
    b[rec + 45] = 1;                      // one position key at bone +48
    anim_put32(b, rec + 48, 0);           // time and x
    anim_put32(b, rec + 52, 0x00010000);  // y 0, z 1: a tiny float at +52
    anim_put16(b, 6, 1);                  // one animation
    anim_put32(b, get32(b, 16), rec);     // whose record is at bone 0
    return b;
}

// The fixture puts the model second and the animation set third in the pack, so offset_of(1) and
// offset_of(2) give their places. Each call to pack() overwrites both the file and the kept
// builder, so offsets must be taken from the latest call.
class SizePlanTest : public HeroesTest {
protected:
    // A built pack with Tavrin's model and animation set under their moved
    // keys, written beside the program; its path.
    std::string pack(const Bytes& model, bool with_anims = true, uint32_t mesh_key = 0,
                     const Bytes& anims = anim_set()) {
        PackBuilder b;
        b.add(300, 0x11111111, Bytes(64, 1));
        // A mesh_key of 0 stands for the moved key of Tavrin's model; another value replaces it.
        b.add(100, mesh_key ? mesh_key : private_key(s_skins[kTavrin].model_key), model);
        if (with_anims) b.add(150, private_key(s_skins[kTavrin].anim_key), anims);
        b.add(300, 0x22222222, Bytes(32, 2));
        // The copy outlives the call, so a test can ask for the offsets and bytes of the file just
        // written.
        built = b;
        const std::string path = (program / "built.bfi").string();
        b.write(path);
        return path;
    }
    PackBuilder built;
};

TEST_F(SizePlanTest, EveryCoordinateOfEveryBlockThenTheAnimationFloats) {
    const Bytes model = xbg_model({{{1.5f, -2.0f, 3.0f}, {4.0f, 5.0f, -100000.0f}}, {}, {{7.0f, 8.0f, 9.0f}}});
    const std::string path = pack(model);
    EXPECT_EQ(size_plan_make(kTavrin, path.c_str()), 1);
    const uint32_t base = built.offset_of(1);
    // A block is a 36-byte header followed by 48 bytes per vertex, and the first block starts at
    // 48. The first vertex is therefore at 48 + 36 = 84; the third block's is past two vertices
    // (96) and two more headers, at 252. The empty second block adds a header but no entry.
    const uint32_t first = base + 84, third = base + 48 + 36 + 96 + 36 + 36;
    std::vector<SizePlanEntry> want = {
        {first, 4, bits(1.5f)},       {first + 4, 4, bits(-2.0f)},       {first + 8, 4, bits(3.0f)},
        {first + 48, 4, bits(4.0f)},  {first + 52, 4, bits(5.0f)},       {first + 56, 4, bits(-100000.0f)},
        {third, 4, bits(7.0f)},       {third + 4, 4, bits(8.0f)},        {third + 8, 4, bits(9.0f)},
    };
    // The animation entries have to follow the model's, because the comparison below goes by
    // index: 9 coordinates, then 6 bone floats.
    for (const SizePlanEntry& e : anim_entries(built.offset_of(2))) want.push_back(e);
    ASSERT_EQ(s_size_plan.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_size_plan[i].offset, want[i].offset);
        EXPECT_EQ(s_size_plan[i].width, want[i].width);
        EXPECT_EQ(s_size_plan[i].value, want[i].value);
    }
    // Fifteen entries fit the first reservation, so the capacity must not have grown.
    EXPECT_EQ(s_size_plan.capacity(), kSizePlanFirst);
    const Bytes file = built.bytes();
    // The plan also remembers the file's length and the word at offset 4 of the file it was made
    // from.
    EXPECT_EQ(s_size_len, file.size());
    EXPECT_EQ(s_size_tab, get32(file, 4));
    EXPECT_EQ(s_size_guest, kTavrin);
}

TEST_F(SizePlanTest, NoBlocksLeavesTheAnimationFloatsAlone) {
    EXPECT_EQ(size_plan_make(kTavrin, pack(xbg_model({})).c_str()), 1);
    ASSERT_EQ(s_size_plan.size(), 6u);
    EXPECT_EQ(s_size_plan[0].offset, anim_entries(built.offset_of(2))[0].offset);
}

// The largest block count taken; the rejection test below shows that 65 is refused. With no
// vertices, only the six bone floats remain.
TEST_F(SizePlanTest, SixtyFourEmptyBlocksAreWalked) {
    EXPECT_EQ(size_plan_make(kTavrin, pack(xbg_model(std::vector<std::vector<XbgVertex>>(64))).c_str()), 1);
    EXPECT_EQ(s_size_plan.size(), 6u);
}

TEST_F(SizePlanTest, TheGrowingPlanDoubles) {
    std::vector<XbgVertex> many(1400, XbgVertex{1.0f, 2.0f, 3.0f});
    EXPECT_EQ(size_plan_make(kTavrin, pack(xbg_model({many})).c_str()), 1);
    // 1400 vertices of three coordinates give 4200 entries, and the bone adds 6. That is more than
    // the first capacity but fits twice as much.
    EXPECT_EQ(s_size_plan.size(), 4206u);
    EXPECT_EQ(s_size_plan.capacity(), 2 * kSizePlanFirst);
}

TEST_F(SizePlanTest, SameKeysFindTheModelUnderItsOwnKey) {
    set_switch("MK_SAMEKEYS", "1");
    PackBuilder b;
    // With the switch on, the resources are looked up under the table's own keys, so this pack is
    // built without private_key.
    b.add(100, s_skins[kTavrin].model_key, xbg_model({{{1, 2, 3}}}));
    b.add(150, s_skins[kTavrin].anim_key, anim_set());
    const std::string path = (program / "same.bfi").string();
    b.write(path);
    EXPECT_EQ(size_plan_make(kTavrin, path.c_str()), 1);
    EXPECT_EQ(s_size_plan.size(), 9u);
}

// The model is made by a function, so each case can damage its own fresh image just before it is
// packed.
struct Reject {
    const char* what;
    std::function<Bytes()> model;
};

TEST_F(SizePlanTest, ABadModelRejectsThePlanAndThePackStays) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Reject cases[] = {
        {"a coordinate of 200000", [] { return xbg_model({{{1, 200000.0f, 3}}}); }},
        {"just over the bound", [] { return xbg_model({{{1, 2, std::nextafter(100000.0f, 2e5f)}}}); }},
        {"a NaN", [nan] { return xbg_model({{{1, 2, 3}, {nan, 0, 0}}}); }},
        {"an infinity", [inf] { return xbg_model({{{-inf, 0, 0}}}); }},
        {"65 blocks", [] { return xbg_model(std::vector<std::vector<XbgVertex>>(65)); }},
        {"no tag", [] {
             Bytes b = xbg_model({{{1, 2, 3}}});
             b[1] = 'Y';
             return b;
         }},
        {"a header past the data", [] {
             Bytes b = xbg_model({});
             put32(b, 44, 2);  // 48 + 36 fits 84 bytes, the second header does not
             return b;
         }},
        {"vertices past the data", [] {
             Bytes b = xbg_model({{{1, 2, 3}}});
             put32(b, 48, 2);
             return b;
         }},
        {"100001 vertices", [] {
             Bytes b = xbg_model({{{1, 2, 3}}});
             put32(b, 48, 100001);
             return b;
         }},
        {"a vertex offset that wraps in 32 bits", [] {
             Bytes b = xbg_model({{{1, 2, 3}}});
             // The word 8 bytes into the block header is the vertex offset. 0xFFFFFFF0 plus the 48
             // bytes of one vertex is 32 in 32-bit arithmetic, which would look like a place
             // inside the data.
             put32(b, 56, 0xFFFFFFF0u);
             return b;
         }},
        {"a step that wraps in 32 bits", [] {
             Bytes b = xbg_model({{}, {{1, 2, 3}}});
             // The wrapped step equals that of a block whose count is 0, so a 32-bit walk would
             // land on the intact second block and accept the model.
             put32(b, 48 + 32, 0x80000000u);  // 2c + 39 wraps to 39 in 32 bits
             return b;
         }},
    };
    for (const Reject& c : cases) {
        SCOPED_TRACE(c.what);
        // The globals start clean in each round, so the checks below see only what this build
        // left.
        size_plan_reset();
        const std::string path = pack(c.model());
        // The capture starts after the pack is written, so the text compared is that of the plan
        // alone.
        LogLines log;
        EXPECT_EQ(size_plan_make(kTavrin, path.c_str()), 0);
        EXPECT_EQ(log.text(), "[SIZE] plan rechazado para tavrin\n");
        EXPECT_TRUE(s_size_plan.empty());
        // A capacity of 0 shows that the memory was released too, not just the entries cleared.
        EXPECT_EQ(s_size_plan.capacity(), 0u);
        EXPECT_EQ(s_size_guest, -1);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST_F(SizePlanTest, AModelOf84BytesIsTakenOneOf83IsNot) {
    // The model's length is the distance to the next resource: 100 - 16 = 84 bytes holds the
    // 48-byte start and one 36-byte header, 99 - 16 = 83 does not.
    for (uint32_t size : {84u, 83u}) {
        SCOPED_TRACE(size);
        size_plan_reset();
        // The next resource right after the model's last byte ends it.
        PackBuilder b;
        b.add(100, private_key(s_skins[kTavrin].model_key), xbg_model({}), 16);
        b.add(150, private_key(s_skins[kTavrin].anim_key), anim_set(), 16 + size);
        const std::string path = (program / "short.bfi").string();
        b.write(path);
        LogLines log;
        EXPECT_EQ(size_plan_make(kTavrin, path.c_str()), size == 84 ? 1 : 0);
    }
}

TEST_F(SizePlanTest, TheAnimationStepsMustFindAndSucceed) {
    Bytes far = anim_set();
    // Bone 0's bind x, at +112, goes just past the bound of 100000 that the model's coordinates
    // have as well.
    putf(far, kBone0 + 112, 100001.0f);
    const struct {
        const char* what;
        bool anims;
        Bytes set;
    } cases[] = {
        {"no animation set", false, anim_set()},
        {"the animation floats refused", true, far},
        {"the check refused", true, overlapping_set()},
    };
    // Run by hand first, to show that the overlap passes the reading step and fails only when the
    // plan is closed. Otherwise the third case could be refused for another reason and still look
    // right.
    const Bytes o = overlapping_set();
    ASSERT_EQ(ts_aniz(o.data(), o.size(), 0, static_cast<uint32_t>(o.size())), 1) << "the set alone is read";
    ASSERT_EQ(ts_finish(), 0) << "but its plan does not close";
    // These direct calls bypass size_plan_make, so the plan is emptied here before the loop.
    s_size_plan.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = pack(xbg_model({{{1, 2, 3}}}), c.anims, 0, c.set);
        LogLines log;
        EXPECT_EQ(size_plan_make(kTavrin, path.c_str()), 0);
        EXPECT_EQ(log.text(), "[SIZE] plan rechazado para tavrin\n");
        EXPECT_TRUE(s_size_plan.empty());
    }
}

TEST_F(SizePlanTest, OnlyForABuiltPackOfAnExtraSkinWithABoneMap) {
    const std::string path = pack(xbg_model({{{1, 2, 3}}}));
    // These requests are turned down without a log line, unlike a damaged pack. The paths point
    // into the string above, which must outlive the table.
    const struct {
        const char* what;
        int skin;
        const char* path;
        const char* sw;
    } cases[] = {
        {"nothing built", kTavrin, nullptr, nullptr},
        {"a playable hero", 16, path.c_str(), nullptr},
        {"the test skin without a bone map", kCustomSkin, path.c_str(), nullptr},
        {"a negative skin", -1, path.c_str(), nullptr},
        {"MK_NOSIZE", kTavrin, path.c_str(), "MK_NOSIZE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sw) set_switch(c.sw, "1");
        LogLines log;
        EXPECT_EQ(size_plan_make(c.skin, c.path), 0);
        EXPECT_EQ(log.text(), "");
        EXPECT_TRUE(s_size_plan.empty());
    }
    // The last case leaves its switch set, and with it on the next call would return 0 in silence.
    set_switch("MK_NOSIZE", nullptr);
    LogLines log;
    // A null path means nothing was built and stays silent; a path that cannot be opened counts as
    // a rejected plan and is logged.
    EXPECT_EQ(size_plan_make(kTavrin, (program / "missing.bfi").string().c_str()), 0);
    EXPECT_EQ(log.text(), "[SIZE] plan rechazado para tavrin\n");
}

TEST_F(SizePlanTest, APackInMemoryGivesThePlanWithoutALogLine) {
    // Called only to fill the kept builder, whose bytes are then used directly.
    pack(xbg_model({{{1, 2, 3}}}));
    const Bytes b = built.bytes();
    LogLines log;
    EXPECT_EQ(size_plan_from(kTavrin, b.data(), b.size()), 1);
    EXPECT_EQ(s_size_plan.size(), 9u);
    // Seven bytes cannot hold the word at offset 4, which ends at byte 8. The failure must also
    // drop the nine entries of the call before.
    EXPECT_EQ(size_plan_from(kTavrin, b.data(), 7), 0);
    EXPECT_TRUE(s_size_plan.empty());
    EXPECT_EQ(size_plan_from(kTavrin, nullptr, 0), 0);
    // kSkins is the first index past the valid skins.
    EXPECT_EQ(size_plan_from(kSkins, b.data(), b.size()), 0);
    EXPECT_EQ(log.text(), "");
}

TEST_F(SizePlanTest, TheResetTurnsTheSizeOffAndFreesThePlan) {
    ASSERT_EQ(size_plan_make(kTavrin, pack(xbg_model({{{1, 2, 3}}})).c_str()), 1);
    // Values other than the resting ones are planted first, so each check below proves that the
    // reset wrote the field.
    s_size_enabled = 1;
    s_size_request = 1;
    s_size_base = 0x80100000;
    s_size_scale = 1.25f;
    size_plan_reset();
    EXPECT_EQ(s_size_enabled.load(), 0);
    EXPECT_EQ(s_size_request.load(), 0);
    EXPECT_EQ(s_size_base, 0u);
    EXPECT_EQ(s_size_guest, -1);
    EXPECT_EQ(s_size_scale, 1.0f);
    EXPECT_TRUE(s_size_plan.empty());
    EXPECT_EQ(s_size_plan.capacity(), 0u);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
