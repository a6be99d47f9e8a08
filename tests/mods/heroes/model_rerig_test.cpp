// Model re-rigging: palettes through the bone map, merged slots with the
// vertices' palette indices following, the rebuilt part list, the matte
// rule, the blanking rule and the switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "hero_anim_test.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/model_rerig.h"
#include "model_builder.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks what remap_bones does to small skinned model images built in memory. Each test describes
// a model, has skinned_model turn it into bytes and report the offsets, runs the re-rig on those
// bytes, then reads counts, slots, vertices and log lines back at fixed offsets. Parts start at
// byte 48, each a 36-byte header with the slot count at +32, followed by two-byte slots; a vertex
// takes 48 bytes. Switches and s_remap_noshadow are state outside the image, so they must be set
// before the call, and the loops reset them between cases.
class ModelRerig : public HeroAnimTest {
protected:
    // A map that sends bone b to map_to[b] where given, else to b.
    static std::vector<uint8_t> map_of(std::initializer_list<std::pair<uint8_t, uint8_t>> pairs) {
        // Covers bones 0 to 63, each sent to itself first, so a test lists just the bones it
        // moves.
        std::vector<uint8_t> map(64);
        for (size_t i = 0; i < map.size(); i++) map[i] = static_cast<uint8_t>(i);
        for (const auto& [from, to] : pairs) map[from] = to;
        return map;
    }
    static void rig(Bytes& image, const std::vector<uint8_t>& map) {
        remap_bones(image.data(), static_cast<uint32_t>(image.size()), map.data(), static_cast<uint32_t>(map.size()));
    }
    static std::vector<std::pair<uint8_t, uint8_t>> slots_of(const Bytes& b, uint32_t part, uint32_t n) {
        std::vector<std::pair<uint8_t, uint8_t>> s;
        // A slot is two bytes, the bone and then a second byte that a merge rewrites as the slot's
        // new number, so both are compared.
        for (uint32_t i = 0; i < n; i++) s.push_back({b[part + 36 + 2 * i], b[part + 37 + 2 * i]});
        return s;
    }
    // A vertex skinned to old slots a (weight wa) and b (weight wb).
    static SkinnedVertex skinned(float a, float wa, float b, float wb) {
        // Vertices hold three times the slot number as a float: slot 2 is written 6.0f and slot 5
        // is 15.0f.
        SkinnedVertex v;
        v.index1 = a;
        v.weight1 = wa;
        v.index2 = b;
        v.weight2 = wb;
        return v;
    }
    static SkinnedPart part_with(std::vector<std::pair<uint8_t, uint8_t>> slots, std::vector<SkinnedVertex> vertices) {
        SkinnedPart p;
        p.slots = std::move(slots);
        p.vertices = std::move(vertices);
        p.strip = {0, 1, 2, 1};
        return p;
    }
    static float vf(const Bytes& b, const SkinnedLayout& l, uint32_t vertex, uint32_t field) {
        // Reads vertices of the first part. The fields used are 32 and 40 for the two indices, 36
        // and 44 for their weights.
        return anim_getf(b, l.vertex[0] + 48 * vertex + field);
    }
};

TEST_F(ModelRerig, SixSlotsNamingThreeBonesMergeIntoThreeAndTheVerticesFollow) {
    SkinnedModel row;
    // After the map the six slots read 5, 7, 5, 9, 7, 9. Bones keep the order of their first
    // appearance, so 5, 7 and 9 become slots 0, 1 and 2.
    row.parts.push_back(part_with({{15, 0}, {17, 1}, {25, 2}, {19, 3}, {27, 4}, {29, 5}},
                                  {skinned(6.0f, 1.0f, 9.0f, 0.5f), skinned(9.0f, 0.25f, 15.0f, 0.75f)}));
    SkinnedLayout l;
    Bytes b = skinned_model(row, &l);
    const Bytes before = b;
    LogLines log;
    rig(b, map_of({{15, 5}, {17, 7}, {25, 5}, {19, 9}, {27, 7}, {29, 9}}));
    // The slot count sits 32 bytes into the first part's header, at byte 80 of the image.
    EXPECT_EQ(get32(b, 48 + 32), 3u);
    EXPECT_EQ(slots_of(b, 48, 3), (std::vector<std::pair<uint8_t, uint8_t>>{{5, 0}, {7, 1}, {9, 2}}));
    // Three slots end at 48 + 36 + 6 = 90 while the old list ended at 96; the bytes in between
    // must be zero, not leftovers of the old slots.
    for (uint32_t at = 48 + 36 + 6; at < l.list_end; at++) EXPECT_EQ(b[at], 0) << at;
    EXPECT_EQ(vf(b, l, 0, 32), 0.0f);  // old slot 2 (bone 5) -> new 0
    EXPECT_EQ(vf(b, l, 0, 40), 6.0f);  // old slot 3 (bone 9) -> new 2
    // Old slot 3 again: 9.0 / 3 = 3, bone 9, new slot 2, written as 6.0.
    EXPECT_EQ(vf(b, l, 1, 32), 6.0f);
    EXPECT_EQ(vf(b, l, 1, 40), 6.0f);  // old slot 5 (bone 9)
    // Everything from the list's end on is as it was (six slots < 51: no blanking).
    EXPECT_TRUE(std::equal(b.begin() + l.list_end, b.begin() + l.vertex[0], before.begin() + l.list_end));
    EXPECT_TRUE(log.has("[HEROES]   part 0: 6 bone slots merged into 3\n"));
    // The total counts the slots as they were before merging, six and not three.
    EXPECT_TRUE(log.has("[HEROES] model re-rigged: 6 bone slots in 1 part(s)\n"));
}

TEST_F(ModelRerig, FourSlotsAreRewrittenInPlaceWhenTheListIsNotShorterPadded) {
    SkinnedModel row;
    // Bones 5, 7, 5, 9 reduce to three, but three slots take 36 + 6 = 42 bytes, padded to 44, the
    // same as four. Nothing would be saved, so the count stays 4.
    row.parts.push_back(part_with({{5, 0x40}, {7, 0x41}, {5, 0x42}, {9, 0x43}}, {skinned(9.0f, 1.0f, 6.0f, 1.0f)}));
    SkinnedLayout l;
    Bytes b = skinned_model(row, &l);
    rig(b, map_of({}));
    EXPECT_EQ(get32(b, 48 + 32), 4u);
    // The three merged slots are written over the first three, and the fourth keeps its old bytes.
    // No vertex points at it any more: old slot 3 now reads as new slot 2.
    EXPECT_EQ(slots_of(b, 48, 4), (std::vector<std::pair<uint8_t, uint8_t>>{{5, 0}, {7, 1}, {9, 2}, {9, 0x43}}));
    EXPECT_EQ(vf(b, l, 0, 32), 6.0f);
    EXPECT_EQ(vf(b, l, 0, 40), 0.0f);
}

TEST_F(ModelRerig, TwoPartsMergeOnlyWithMerge2AndOnlyTheFirstPartsVerticesFollow) {
    SkinnedModel row;
    // The first part names bone 5 twice and the second names 8 and 9 three times each, so both
    // could shrink. The identity map makes any change come from merging alone.
    row.parts.push_back(part_with({{5, 0}, {5, 1}, {7, 2}}, {skinned(6.0f, 1.0f, 3.0f, 1.0f)}));
    row.parts.push_back(part_with({{8, 0}, {8, 1}, {8, 2}, {9, 3}, {9, 4}, {9, 5}}, {skinned(15.0f, 1.0f, 0.0f, 0.0f)}));
    SkinnedLayout l;
    const Bytes original = skinned_model(row, &l);
    Bytes b = original;
    rig(b, map_of({}));
    // With two parts and no switch set, repeated bones are left in place.
    EXPECT_EQ(slots_of(b, 48, 3), slots_of(original, 48, 3));
    EXPECT_EQ(get32(b, l.part[1] + 32), 6u);

    set_switch("MK_MERGE2", "1");
    // Starts again from the untouched image, so the result of the first run cannot leak into this
    // one.
    b = original;
    LogLines log;
    rig(b, map_of({}));
    EXPECT_EQ(get32(b, 48 + 32), 2u);
    EXPECT_EQ(slots_of(b, 48, 2), (std::vector<std::pair<uint8_t, uint8_t>>{{5, 0}, {7, 1}}));
    EXPECT_EQ(vf(b, l, 0, 32), 3.0f);  // old slot 2 (bone 7) -> new 1
    EXPECT_EQ(vf(b, l, 0, 40), 0.0f);
    // The first part now takes 40 bytes: the second follows at 88 with two slots.
    EXPECT_EQ(get32(b, 88 + 32), 2u);
    EXPECT_EQ(slots_of(b, 88, 2), (std::vector<std::pair<uint8_t, uint8_t>>{{8, 0}, {9, 1}}));
    EXPECT_EQ(get32(b, 88), 1u);  // its vertex count moved with its header
    // The second part ends at 88 + 40 = 128, and the rest of the old list up to its former end
    // must be cleared.
    for (uint32_t at = 88 + 40; at < l.list_end; at++) EXPECT_EQ(b[at], 0) << at;
    // The second part's own vertex keeps its index.
    EXPECT_EQ(anim_getf(b, l.vertex[1] + 32), 15.0f);
    EXPECT_TRUE(log.has("[HEROES]   part 1: 6 bone slots merged into 2\n"));

    // MK_MERGE2 is still set here, so this also shows that MK_NOMERGE wins over it.
    set_switch("MK_NOMERGE", "1");
    b = original;
    rig(b, map_of({}));
    EXPECT_EQ(slots_of(b, 48, 3), slots_of(original, 48, 3));
}

// Merging renumbers slots, so each influence that counts must divide by 3 into a whole slot number
// from 0 up to the count less one. A single bad index keeps the whole part as it was, since there
// would be no new number to give it.
TEST_F(ModelRerig, AnInfluenceNamingNoSlotKeepsThePartUnmerged) {
    struct Case {
        const char* what;
        float index;
        bool merged;
    } cases[] = {
        {"slot 2 of 3", 6.0f, true},     {"slot 3 of 3", 9.0f, false}, {"not a whole number", 3.5f, false},
        {"not a multiple of 3", 4.0f, false}, {"negative", -3.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinnedModel row;
        // The first influence names slot 0 and is fine in each case, so the second, with weight
        // 0.5, decides. Slots 0 and 1 share bone 5, which makes a merge show as a count of 2
        // instead of 3.
        row.parts.push_back(part_with({{5, 0}, {5, 1}, {7, 2}}, {skinned(0.0f, 1.0f, c.index, 0.5f)}));
        Bytes b = skinned_model(row);
        rig(b, map_of({}));
        EXPECT_EQ(get32(b, 48 + 32), c.merged ? 2u : 3u);
    }
    // An index that does not count (weight 0) is not asked.
    SkinnedModel row;
    // 99.0 would be slot 33 of 3, but with weight 0 it must not block the merge.
    row.parts.push_back(part_with({{5, 0}, {5, 1}, {7, 2}}, {skinned(0.0f, 1.0f, 99.0f, 0.0f)}));
    Bytes b = skinned_model(row);
    rig(b, map_of({}));
    EXPECT_EQ(get32(b, 48 + 32), 2u);
}

// The three bones differ, so no slot is renumbered and the index changes come from the weights
// alone. An influence counts when its weight is above 0; one that does not count takes the other's
// index, and when neither counts both become 0.
TEST_F(ModelRerig, WeightsThatDoNotCountTakeThePartnersIndex) {
    SkinnedModel row;
    row.parts.push_back(part_with({{5, 0}, {6, 1}, {7, 2}}, {skinned(3.0f, 0.0f, 6.0f, 0.0f), skinned(3.0f, 0.7f, 6.0f, 0.0f),
                                                           skinned(3.0f, 0.0f, 6.0f, 0.4f), skinned(3.0f, 0.5f, 6.0f, 0.5f),
                                                           skinned(3.0f, -1.0f, 6.0f, -0.5f)}));
    SkinnedLayout l;
    Bytes b = skinned_model(row, &l);
    rig(b, map_of({}));
    // Each row is index1, weight1, index2, weight2. In row 1 the weight of 0.7 counts and 0 does
    // not, so the second index goes from 6 to 3. The weights themselves stay, negative ones
    // included.
    const float want[5][4] = {{0, 0, 0, 0}, {3, 0.7f, 3, 0}, {6, 0, 6, 0.4f}, {3, 0.5f, 6, 0.5f}, {0, -1.0f, 0, -0.5f}};
    for (uint32_t v = 0; v < 5; v++) {
        SCOPED_TRACE(v);
        EXPECT_EQ(vf(b, l, v, 32), want[v][0]);
        EXPECT_EQ(vf(b, l, v, 36), want[v][1]);
        EXPECT_EQ(vf(b, l, v, 40), want[v][2]);
        EXPECT_EQ(vf(b, l, v, 44), want[v][3]);
    }
}

TEST_F(ModelRerig, TheBlockAfterTheListIsBlankedByTheMapTheFlagOrTheSwitch) {
    // 51 slots rigged by another map blank; 50 do not; the identity map only with the flag or switch.
    auto model = [](uint32_t slots) {
        SkinnedModel row;
        std::vector<std::pair<uint8_t, uint8_t>> s;
        for (uint32_t i = 0; i < slots; i++) s.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
        SkinnedPart p;
        p.slots = s;
        p.strip = {0, 0, 0};
        p.vertices = {SkinnedVertex{}};
        row.parts.push_back(p);
        row.block = 24;
        return row;
    };
    // s_idmap is filled here with each bone mapped to itself. The map called other holds the same
    // values, so what tells the cases apart is which array is passed, not what it contains.
    for (int i = 0; i < 256; i++) s_idmap[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> other(256);
    for (int i = 0; i < 256; i++) other[i] = static_cast<uint8_t>(i);  // the same bones, not s_idmap
    struct Case {
        const char* what;
        uint32_t slots;
        bool identity, flag, sw, blanked;
    } cases[] = {
        {"51 slots by another map", 51, false, false, false, true},
        {"50 slots by another map", 50, false, false, false, false},
        {"51 slots by the identity map", 51, true, false, false, false},
        {"the identity map and s_remap_noshadow", 1, true, true, false, true},
        {"the identity map and MK_NOSHADOW", 1, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinnedLayout l;
        Bytes b = skinned_model(model(c.slots), &l);
        s_remap_noshadow = c.flag ? 1 : 0;
        if (c.sw) set_switch("MK_NOSHADOW", "1");
        const uint8_t* map = c.identity ? s_idmap : other.data();
        // Called directly because rig takes a vector, and the identity cases must hand over the
        // address of s_idmap itself.
        remap_bones(b.data(), static_cast<uint32_t>(b.size()), map, 256);
        for (uint32_t at = l.list_end; at < l.block_end; at++) ASSERT_EQ(b[at], c.blanked ? 0 : 0xAB) << at;
        EXPECT_EQ(b[l.block_end], 0xAB);  // the bound itself is not blanked
        // Both settings outlive the call and would blank the block in the next case.
        s_remap_noshadow = 0;
        set_switch("MK_NOSHADOW", nullptr);
    }
}

TEST_F(ModelRerig, TheBlankingBoundMustLieAfterTheListAndWithinTheImage) {
    // The bounds are one of zero, one inside the part list, which starts at 48, and one far past
    // the image. Blanking up to the last would write outside the buffer.
    for (const uint32_t bound : {0u, 60u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(bound);
        SkinnedModel row;
        row.parts.push_back(part_with({{5, 0}}, {SkinnedVertex{}}));
        Bytes b = skinned_model(row);
        // Byte 76 is +28 in the first part's header, the field that says where the blanked block
        // ends.
        put32(b, 76, bound);
        const Bytes before = b;
        s_remap_noshadow = 1;
        rig(b, map_of({}));
        s_remap_noshadow = 0;
        // The flag asks for blanking and the map changes no bone, so with a refused bound each
        // byte from the part list on must be the same.
        EXPECT_TRUE(std::equal(b.begin() + 48, b.end(), before.begin() + 48));
    }
}

// The order is the map, then MK_BONEKEEP, then MK_BONEX. Slot 20 is first mapped to 5 and survives
// a keep list naming 5; bones off the list become 2. In the third case 9 and 11 become 2 by the
// keep list and then 30 by "2,30". Text that is not a pair of numbers changes nothing.
TEST_F(ModelRerig, BoneKeepBoneXAndTheMapApplyInTurn) {
    SkinnedModel row;
    row.parts.push_back(part_with({{20, 0}, {7, 1}, {9, 2}, {11, 3}}, {SkinnedVertex{}}));
    const Bytes original = skinned_model(row);
    struct Case {
        const char* keep;
        const char* x;
        std::vector<uint8_t> bones;
    } cases[] = {
        {",5,9,", nullptr, {5, 2, 9, 2}},
        {nullptr, "5,11", {11, 7, 9, 11}},
        {",5,7,", "2,30", {5, 7, 30, 30}},
        {nullptr, "five", {5, 7, 9, 11}},
    };
    for (const Case& c : cases) {
        // Each case has at least one of the two texts, so the trace never gets a null pointer.
        SCOPED_TRACE(c.keep ? c.keep : c.x);
        if (c.keep) set_switch("MK_BONEKEEP", c.keep);
        if (c.x) set_switch("MK_BONEX", c.x);
        // Merging could move or drop slots; without it bone i can be read at its old place.
        set_switch("MK_NOMERGE", "1");
        Bytes b = original;
        rig(b, map_of({{20, 5}}));
        for (size_t i = 0; i < c.bones.size(); i++) EXPECT_EQ(b[48 + 36 + 2 * i], c.bones[i]) << i;
        set_switch("MK_BONEKEEP", nullptr);
        set_switch("MK_BONEX", nullptr);
    }
}

TEST_F(ModelRerig, MscaleScalesTheFirstPartsPositionsOnly) {
    SkinnedModel row;
    SkinnedVertex v;
    v.pos[0] = 1.5f;
    v.pos[1] = -2.0f;
    v.pos[2] = 0.25f;
    row.parts.push_back(part_with({{5, 0}}, {v, v}));
    row.parts.push_back(part_with({{6, 0}}, {v}));
    SkinnedLayout l;
    Bytes b = skinned_model(row, &l);
    // The factor 2 and the positions 1.5, -2 and 0.25 are exact in binary, so plain equality is
    // enough for the results.
    set_switch("MK_MSCALE", "2.0");
    rig(b, map_of({}));
    for (uint32_t k = 0; k < 2; k++) {
        EXPECT_EQ(anim_getf(b, l.vertex[0] + 48 * k), 3.0f);
        EXPECT_EQ(anim_getf(b, l.vertex[0] + 48 * k + 4), -4.0f);
        EXPECT_EQ(anim_getf(b, l.vertex[0] + 48 * k + 8), 0.5f);
        EXPECT_EQ(anim_getf(b, l.vertex[0] + 48 * k + 12), 0.0f);  // normals stay
    }
    // The second part used the same vertex, so an unchanged 1.5 shows that scaling stopped at the
    // first part.
    EXPECT_EQ(anim_getf(b, l.vertex[1]), 1.5f);
}

// A model turns matte when its flag is 1 and its shine is above 2.0, so exactly 2.0 is left shiny.
// MK_MFLAG replaces the model's own flag before that test, in either direction, and MK_KEEPSHINE
// turns the rule off.
TEST_F(ModelRerig, TheMatteRule) {
    struct Case {
        const char* what;
        uint32_t flag;
        float shine;
        const char* mflag;
        bool keepshine, matte;
    } cases[] = {
        {"shiny above 2", 1, 2.5f, nullptr, false, true},
        {"shine of 2.0", 1, 2.0f, nullptr, false, false},
        {"flag 0", 0, 5.0f, nullptr, false, false},
        {"MK_KEEPSHINE", 1, 5.0f, nullptr, true, false},
        {"MK_MFLAG 1 on flag 0", 0, 5.0f, "1", false, true},
        {"MK_MFLAG 0 on flag 1", 1, 5.0f, "0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinnedModel row;
        row.flag = c.flag;
        row.colour[3] = c.shine;
        row.parts.push_back(part_with({{5, 0}}, {SkinnedVertex{}}));
        Bytes b = skinned_model(row);
        if (c.mflag) set_switch("MK_MFLAG", c.mflag);
        if (c.keepshine) set_switch("MK_KEEPSHINE", "1");
        LogLines log;
        rig(b, map_of({}));
        EXPECT_EQ(log.has("[HEROES] his model made matte\n"), c.matte);
        // Making it matte clears the flag at 20, sets the three colour floats at 24 to 32, brings
        // the shine at 36 down to 1 and writes 3 at 40.
        if (c.matte) {
            EXPECT_EQ(get32(b, 20), 0u);
            for (int i = 0; i < 3; i++) EXPECT_EQ(anim_getf(b, 24 + 4 * i), 0.50196f);
            EXPECT_EQ(anim_getf(b, 36), 1.0f);
            EXPECT_EQ(anim_getf(b, 40), 3.0f);
        } else {
            EXPECT_EQ(anim_getf(b, 36), c.shine);
            EXPECT_EQ(anim_getf(b, 40), 0.0f);
        }
        set_switch("MK_MFLAG", nullptr);
        set_switch("MK_KEEPSHINE", nullptr);
    }
}

// The part count at 44 is set to 1 before the merge is decided, so the model counts as a one-part
// model and merges without MK_MERGE2. Three slots for bone 5 become one, and the vertex index goes
// from 6 to 0.
TEST_F(ModelRerig, OnePartMakesTheModelOnePartAndMergesIt) {
    SkinnedModel row;
    row.parts.push_back(part_with({{5, 0}, {5, 1}, {5, 2}}, {skinned(6.0f, 1.0f, 0.0f, 0.0f)}));
    row.parts.push_back(part_with({{6, 0}, {6, 1}}, {SkinnedVertex{}}));
    SkinnedLayout l;
    Bytes b = skinned_model(row, &l);
    set_switch("MK_ONEPART", "1");
    LogLines log;
    rig(b, map_of({}));
    EXPECT_EQ(get32(b, 44), 1u);
    EXPECT_EQ(get32(b, 48 + 32), 1u);
    EXPECT_EQ(vf(b, l, 0, 32), 0.0f);
    // The second part's two slots are missing from the total, as that part is no longer visited.
    EXPECT_TRUE(log.has("[HEROES] model re-rigged: 3 bone slots in 1 part(s)\n"));
}

TEST_F(ModelRerig, ModelsTooSmallOrOfAnotherKindAreLeftAlone) {
    SkinnedModel row;
    // Flag 1 and shine 9 would call for the matte change and bone 20 for the map, so an unchanged
    // image shows that neither step ran.
    row.flag = 1;
    row.colour[3] = 9.0f;
    row.parts.push_back(part_with({{20, 0}}, {SkinnedVertex{}}));
    const Bytes good = skinned_model(row);
    Bytes other = good;
    other[1] = 'x';
    // The first 95 bytes of a good model: here the length alone is the reason to refuse.
    Bytes small(good.begin(), good.begin() + 95);
    for (Bytes* b : {&other, &small}) {
        const Bytes before = *b;
        rig(*b, map_of({{20, 5}}));
        EXPECT_EQ(*b, before);
    }
}

// Bones are mapped part by part and merging comes after all of them. A bad second part therefore
// leaves the first with mapped bones, 20 to 5, but still with two slots, and the closing log line
// is not written.
TEST_F(ModelRerig, AMalformedPartStopsTheWorkKeepingWhatWasDone) {
    SkinnedModel row;
    row.parts.push_back(part_with({{20, 0}, {20, 1}}, {skinned(3.0f, 1.0f, 0.0f, 0.0f)}));
    row.parts.push_back(part_with({{21, 0}}, {SkinnedVertex{}}));
    SkinnedLayout l;
    const Bytes original = skinned_model(row, &l);
    struct Case {
        const char* what;
        // 256 is refused as a count. 255 passes that limit, but its 510 bytes of slots would run
        // past the end of the image.
        uint32_t slots;
    } cases[] = {{"256 slots", 256}, {"255 slots past the image", 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = original;
        put32(b, l.part[1] + 32, c.slots);
        LogLines log;
        // Without this switch a two-part model would not merge anyway, and the unchanged count
        // below would prove nothing.
        set_switch("MK_MERGE2", "1");
        rig(b, map_of({{20, 5}, {21, 6}}));
        EXPECT_EQ(slots_of(b, 48, 2), (std::vector<std::pair<uint8_t, uint8_t>>{{5, 0}, {5, 1}}));
        EXPECT_EQ(get32(b, 48 + 32), 2u);  // the list is not rebuilt
        EXPECT_EQ(b[l.part[1] + 36], 21);
        EXPECT_FALSE(log.has("model re-rigged"));
    }
}

TEST_F(ModelRerig, APartHeaderRunningPastTheImageIsNotRead) {
    // Two parts are claimed; the second header would start 10 bytes before the end.
    SkinnedModel row;
    row.parts.push_back(part_with({{20, 0}, {21, 1}, {22, 2}, {23, 3}, {24, 4}, {25, 5}}, {SkinnedVertex{}}));
    SkinnedLayout l;
    Bytes full = skinned_model(row, &l);
    // The image holds one part, so the claimed second header would begin at 96, right after the
    // six slots: 48 + 36 + 12.
    put32(full, 44, 2);
    ASSERT_EQ(l.list_end, 96u);
    // Exactly the bytes up to 10 past the first part: a read past them is found.
    std::vector<uint8_t> b(full.begin(), full.begin() + l.list_end + 10);
    LogLines log;
    // The buffer is 96 + 10 = 106 bytes, too short for another 36-byte header. The temporary map
    // lives until the call returns, so passing its data pointer is valid.
    remap_bones(b.data(), static_cast<uint32_t>(b.size()), map_of({{20, 5}}).data(), 64);
    EXPECT_EQ(b[48 + 36], 5);  // the first part's slots were mapped
    EXPECT_EQ(b[48 + 38], 21);
    EXPECT_FALSE(log.has("model re-rigged"));
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
