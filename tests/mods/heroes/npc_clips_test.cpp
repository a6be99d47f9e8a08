// The troll's and NPCs' built clips: range copies, combo cuts, the troll's
// damage window and wind-up rewrite, knock, ground and throw clips.
#include "mods/heroes/npc_clips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hero_anim_test.h"
#include "kernel/path_mapping.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/anim_pools.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/clip_measures.h"
#include "pack_fixture.h"
#include "runtime/hook_word.h"

namespace vavodo_test {
namespace npc_clips_cases {

// Row numbers in s_skins, the form in which npc_attack_slice and ground_clip take a skin. skin_row
// finds the same kind of number from a key.
constexpr int kGrakSkin = 6;
constexpr int kVaxarathSkin = 5;

// Compares the text of the keys and skips rows whose key is null, which strcmp could not take. -1
// stands for a key that no row has, so callers check the row before they use it.
int skin_row(const char* key) {
    for (int i = 0; i < kSkins; i++)
        if (s_skins[i].key && std::strcmp(s_skins[i].key, key) == 0) return i;
    return -1;
}

// Keeps a builder's result for the length of a scope. The block is released with std::free, so it
// has to come from malloc's family. Freeing null does nothing, which lets the refusal cases use
// the same holder without a check.
struct Owned {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    ~Owned() { std::free(data); }
};

// Low byte first, without sign. Position coordinates are signed, so the tests cast the result to
// int16_t before they compare it.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Low byte first. The top byte is widened before its shift: as an int, a byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t word(const uint8_t* clip, uint32_t at) {
    return clip[at] | clip[at + 1] << 8 | clip[at + 2] << 16 | static_cast<uint32_t>(clip[at + 3]) << 24;
}
// The key `k` of run `run` of bone `bone`'s track of a built clip.
const uint8_t* key_of(const uint8_t* clip, uint32_t bone, int run, uint32_t k) {
    // The word at 32 gives the offset of a table with one track offset per bone, all counted from
    // the clip's start. A track opens with four bytes of run counts, and its runs follow one
    // another in keys of 8 bytes. With 3 rotation keys, the first position key lies at 4 + 3 * 8 =
    // 28 bytes into the track.
    const uint32_t at = word(clip, word(clip, 32) + 4 * bone);
    uint32_t o = at + 4;
    for (int r = 0; r < run; r++) o += 8 * clip[at + r];
    return clip + o + 8 * k;
}
// Run 0 holds the rotations and run 1 the positions. A table entry of 0 means the bone has no
// track; this function and key_of must not be used on such a bone, as they would take the clip's
// own header for a track.
uint8_t run_count(const uint8_t* clip, uint32_t bone, int run) {
    return clip[word(clip, word(clip, 32) + 4 * bone) + run];
}
// The time in ms fills the low 15 bits, so 32767 is the largest. The top bit is the sign flag of a
// rotation key and has to be masked off before times are compared.
uint32_t time_of(const uint8_t* key) { return get16(key) & 0x7FFF; }

// Turns about the x axis by the given angles in radians, at the given times in ms. The default
// single position key gives the track a position run as well, so both runs exist unless a test
// passes its own.
TrackRow rotating(std::vector<std::pair<uint16_t, float>> keys, std::vector<KeyRow> pos = {pos_key(0, 0, 0, 0)}) {
    TrackRow t;
    for (auto& k : keys) t.rot.push_back(rot_key(k.first, axis_angle(1, 0, 0, k.second)));
    t.pos = std::move(pos);
    return t;
}

// An anim record of `bones` tracks (absent unless given).
Bytes clip_of(uint32_t duration, uint32_t bones, std::vector<std::pair<uint32_t, TrackRow>> tracks,
              std::vector<HitRow> hits = {}) {
    AnimRow row;
    // The duration is set apart from the keys and not derived from them, so a test can build a
    // clip whose last key lies past its end, as ground_bank does.
    row.duration = duration;
    row.tracks.resize(bones);
    // The tracks are placed by bone number. A bone named twice keeps the later track, and a number
    // must be below `bones`, since the index is not checked.
    for (auto& t : tracks) row.tracks[t.first] = t.second;
    Bytes b = anim_bytes(row);
    if (!hits.empty()) anim_add_hits(b, hits);
    return b;
}

// A bank of `bones` chained bones with its clips.
Bytes bank_of(uint32_t bones, std::vector<Bytes> clips) {
    ModelRow m;
    m.bones = bone_chain(bones);
    // A clip's place in this vector is its number in the bank, which is why the troll's bank below
    // fills places 25 and 34.
    m.anims = std::move(clips);
    return aniz_image(m);
}

// npc_native_clip and troll_wind_map take no clip as argument: they answer for the last build.
// That state outlives a test, so it is reset both before and after the body, and within a test the
// result has to be read before the next build.
class NpcClipsTest : public HeroAnimTest {
protected:
    void SetUp() override {
        HeroAnimTest::SetUp();
        npc_clips_reset_for_tests();
    }
    void TearDown() override {
        npc_clips_reset_for_tests();
        HeroAnimTest::TearDown();
    }
};

// --- range copy --------------------------------------------------------------

TEST_F(NpcClipsTest, RangeCopyTakesTheBoundsTheKeysBetweenAndTheSteps) {
    // Uneven key times let the test tell copied keys from sampled ones: neither 20 nor 90, the
    // bounds of the range, has a key in the source.
    TrackRow t;
    // The middle rotation has a negative w, which is what sets the sign flag in the key's time
    // word.
    t.rot = {rot_key(0, axis_angle(1, 0, 0, 0)), rot_key(30, Quat{-0.8f, 0.6f, 0, 0}),
             rot_key(100, axis_angle(1, 0, 0, 1.0f))};
    // Straight lines between the keys make the expected samples easy to work out: x is 500 * 20 /
    // 50 = 200 at 20 ms and 500 + 500 * 40 / 50 = 900 at 90 ms.
    t.pos = {pos_key(0, 0, 0, 0), pos_key(50, 500, -200, 30), pos_key(100, 1000, 0, 60)};
    const Bytes clip = clip_of(100, 2, {{0, t}}, {{10, 3, 0}, {40, 1, 0}, {60, 7, 0}});
    const Bytes bank = bank_of(2, {clip});
    std::vector<uint8_t> out(4096);
    // The last five arguments are the range 20 to 90 ms, the hits from number 1 up to but not
    // including 3, and the rotation step of 8 ms. Hit 0 at 10 ms is left out by its number.
    const uint32_t size = npc_clip_range(bank.data(), bank.size(), clip.data(), clip.size(), out.data(), out.size(), 20,
                                         90, 1, 3, 8);
    ASSERT_GT(size, 64u);
    const uint8_t* c = out.data();
    // Rotations: 20, 28, 30, 36, ..., 84, 90 less 20.
    const std::vector<uint32_t> want = {0, 8, 10, 16, 24, 32, 40, 48, 56, 64, 70};
    ASSERT_EQ(run_count(c, 0, 0), want.size());
    // New times count from the range's start. The steps run on from 20 whatever keys lie between,
    // so the key at 30 ms is put in between the steps 28 and 36 and becomes time 10.
    for (size_t k = 0; k < want.size(); k++) EXPECT_EQ(time_of(key_of(c, 0, 0, k)), want[k]) << k;
    // The key at 30 ms is copied whole, its sign flag with it.
    EXPECT_EQ(std::memcmp(key_of(c, 0, 0, 2) + 2, clip.data() + 64 + 8 + 4 + 8 + 2, 6), 0);
    EXPECT_EQ(get16(key_of(c, 0, 0, 2)) & 0x8000, 0x8000);
    // A sampled key decodes to the clip's sample.
    float q[4], s[4];
    mq_key(key_of(c, 0, 0, 0), q);
    // The first rotation key of bone 0 in the source: 64 bytes of header, 8 of track table for the
    // two bones and 4 of run counts. 3 is the number of keys and 20 the time to sample.
    rt_qsample(clip.data() + 64 + 8 + 4, 3, 20, s);
    // The sample was rounded to the key's 16-bit fields and decoded again, so the parts agree
    // closely but not exactly.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(q[i], s[i], 1e-3f);
    // Positions: a sample at each bound and the key between.
    ASSERT_EQ(run_count(c, 0, 1), 3);
    EXPECT_EQ(time_of(key_of(c, 0, 1, 0)), 0u);
    // Positions get no 8 ms steps. Between two position keys the path is straight, so a sample at
    // each bound and the keys between give the same path.
    EXPECT_EQ(static_cast<int16_t>(get16(key_of(c, 0, 1, 0) + 2)), 200);
    EXPECT_EQ(time_of(key_of(c, 0, 1, 1)), 30u);
    EXPECT_EQ(time_of(key_of(c, 0, 1, 2)), 70u);
    EXPECT_EQ(static_cast<int16_t>(get16(key_of(c, 0, 1, 2) + 2)), 900);
    // Bone 1 had no track and has none.
    EXPECT_EQ(word(c, word(c, 32) + 4), 0u);
    // Header: duration, size, no events, the chosen hits relative to the start.
    EXPECT_EQ(word(c, 8), 70u);
    // The word at 20 has to equal the returned size, since the clip is later handed on with that
    // size and read by the offsets in it.
    EXPECT_EQ(word(c, 20), size);
    EXPECT_EQ(word(c, 24), 0u);
    EXPECT_EQ(word(c, 28), word(c, 32));
    EXPECT_EQ(word(c, 36), 0xFFFFu);
    // The word at 48 counts the hits and the word at 52 gives the offset of their pairs, 4 bytes
    // each: a 16-bit time and a 16-bit bone.
    EXPECT_EQ(word(c, 48), 2u);
    EXPECT_EQ(word(c, 40), word(c, 52));
    EXPECT_EQ(word(c, 44), 0u);
    // In a clip with hit records this word is their offset. The range copy takes over times and
    // bones without the records, so it is 0.
    EXPECT_EQ(word(c, 56), 0u);
    // 40 - 20 = 20 for bone 1 and, below, 60 - 20 = 40 for bone 7.
    EXPECT_EQ(get16(c + word(c, 52)), 20);
    EXPECT_EQ(get16(c + word(c, 52) + 2), 1);
    EXPECT_EQ(get16(c + word(c, 52) + 4), 40);
    EXPECT_EQ(get16(c + word(c, 52) + 6), 7);
}

// One range that works, then single changes to it: an empty range, a reversed one, an end past the
// 100 ms, a hit number past the one hit, and an output of 80 bytes, too small for the copy. The
// return value 0 stands for refusal in all of them.
TEST_F(NpcClipsTest, RangeCopyRefusesBadRanges) {
    const Bytes clip = clip_of(100, 1, {{0, rotating({{0, 0}, {100, 1}})}}, {{10, 0, 0}});
    const Bytes bank = bank_of(1, {clip});
    std::vector<uint8_t> out(4096);
    struct Case {
        uint32_t from, to, first, end;
        uint64_t out_size;
        bool ok;
    };
    // The fields are from, to, first hit, end hit, output size and whether a copy is made. An
    // empty hit range such as 0, 0 is not itself an error, as the last check of the 255-key table
    // also shows.
    const Case cases[] = {
        {0, 100, 0, 1, 4096, true},  {50, 50, 0, 0, 4096, false}, {60, 50, 0, 0, 4096, false},
        {0, 101, 0, 0, 4096, false}, {0, 100, 0, 2, 4096, false}, {0, 100, 0, 1, 80, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(npc_clip_range(bank.data(), bank.size(), clip.data(), clip.size(), out.data(), k.out_size, k.from,
                                 k.to, k.first, k.end, 8) != 0,
                  k.ok)
            << k.from << " " << k.to << " " << k.end << " " << k.out_size;
    // A track whose keys run past the clip: its head in the last 4 bytes.
    Bytes bad = clip;
    // With one bone, the track table is the single word at 64. It now names the last 4 bytes, so
    // the run counts still lie inside the clip but nothing after them does.
    anim_put32(bad, 64, static_cast<uint32_t>(bad.size()) - 4);
    // Three rotation keys would need 24 bytes past the clip's end. The head alone being inside
    // must not be enough for the copy.
    bad[bad.size() - 4] = 3;
    EXPECT_EQ(npc_clip_range(bank.data(), bank.size(), bad.data(), bad.size(), out.data(), out.size(), 0, 100, 0, 0, 8),
              0u);
}

// --- NPC attack cut ------------------------------------------------------------

TEST_F(NpcClipsTest, GrakComboAlternatesItsPairsOnSuccessiveSpeedSlots) {
    // Four hits make two pairs. The cut starts 180 ms before a pair's first hit and ends 200 ms
    // after its last: 300 - 180 = 120 to 500 + 200 = 700, and 900 - 180 = 720 to 1100 + 200 =
    // 1300, both 580 ms long.
    const Bytes clip = clip_of(1600, 2, {{0, rotating({{0, 0}, {1600, 1}})}},
                               {{300, 0, 0}, {500, 0, 0}, {900, 0, 0}, {1100, 0, 0}});
    const Bytes bank = bank_of(2, {clip});
    struct Case {
        uint32_t n, start, duration, first_hit;
    };
    // Slots 2 and 3 repeat 0 and 1: with two pairs, the slot number picks the pair by its
    // remainder. The first hit lands at 180 in each cut, the lead before it.
    const Case cases[] = {{0, 120, 580, 180}, {1, 720, 580, 180}, {2, 120, 580, 180}, {3, 720, 580, 180}};
    for (const Case& k : cases) {
        uint32_t start = 1;
        const uint32_t size =
            npc_attack_slice(kGrakSkin, 41, k.n, bank.data(), bank.size(), clip.data(), clip.size(), &start);
        ASSERT_GT(size, 0u) << k.n;
        // The cut lies in the module's own buffer, so it is checked here before the next round
        // builds over it.
        const uint8_t* c = npc_native_clip();
        EXPECT_EQ(start, k.start) << k.n;
        EXPECT_EQ(word(c, 8), k.duration) << k.n;
        EXPECT_EQ(word(c, 48), 2u);
        EXPECT_EQ(get16(c + word(c, 52)), k.first_hit);
    }
    // Clip 43 of grak is a combo too but not paired: all hits, one window.
    uint32_t start = 0;
    // Slot 1 would pick the second pair if this clip were paired. Instead the window runs from 300
    // - 180 = 120 to 1100 + 200 = 1300.
    ASSERT_GT(npc_attack_slice(kGrakSkin, 43, 1, bank.data(), bank.size(), clip.data(), clip.size(), &start), 0u);
    EXPECT_EQ(start, 120u);
    EXPECT_EQ(word(npc_native_clip(), 8), 1180u);
    EXPECT_EQ(word(npc_native_clip(), 48), 4u);
}

TEST_F(NpcClipsTest, CutWindowsMeetNeighbouringHitsHalfWay) {
    // The track is the same in all cases and covers the whole 1600 ms, so a refusal comes from the
    // hits alone.
    const Bytes track_clip = clip_of(1600, 1, {{0, rotating({{0, 0}, {1600, 1}})}});
    struct Case {
        const char* name;
        std::vector<HitRow> hits;
        uint32_t n;
        uint32_t start, end;  // 0, 0: the cut fails
    };
    // In the first case the end would be 500 + 200 = 700, but the next pair begins at 600, so the
    // cut stops at (500 + 600) / 2 = 550. In the second the start would be 600 - 180 = 420, before
    // the hit at 500, and moves to the same 550. The two cuts therefore meet without sharing a
    // hit. In the third, 1500 + 200 = 1700 is held to the clip's 1600.
    const Case cases[] = {
        {"the next hit inside the end", {{300, 0, 0}, {500, 0, 0}, {600, 0, 0}, {800, 0, 0}}, 0, 120, 550},
        {"the previous hit inside the start", {{300, 0, 0}, {500, 0, 0}, {600, 0, 0}, {800, 0, 0}}, 1, 550, 1000},
        {"the end at the duration", {{300, 0, 0}, {1500, 0, 0}}, 0, 120, 1600},
        {"a start not before the first hit", {{0, 0, 0}, {500, 0, 0}}, 0, 0, 0},
        {"hits in one time", {{300, 0, 0}, {300, 0, 0}}, 0, 0, 0},
        {"a hit past the clip", {{300, 0, 0}, {1700, 0, 0}}, 0, 0, 0},
        {"one hit", {{300, 0, 0}}, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Bytes clip = track_clip;
        anim_add_hits(clip, k.hits);
        const Bytes bank = bank_of(1, {clip});
        // Neither 0 nor an expected start, so the checks below prove that the call wrote to it,
        // also when it refuses.
        uint32_t start = 7;
        const uint32_t size =
            npc_attack_slice(kGrakSkin, 41, k.n, bank.data(), bank.size(), clip.data(), clip.size(), &start);
        if (k.end == 0) {
            EXPECT_EQ(size, 0u) << k.name;
            EXPECT_EQ(start, 0u) << k.name;
            continue;
        }
        ASSERT_GT(size, 0u) << k.name;
        EXPECT_EQ(start, k.start) << k.name;
        // The cut's duration is the distance between its bounds: 550 - 120 = 430 in the first
        // case, 1000 - 550 = 450 in the second.
        EXPECT_EQ(word(npc_native_clip(), 8), k.end - k.start) << k.name;
    }
}

// Grak's clip 43 (one window over all hits) at the bounds of the cut's
// inputs: the duration, his bone count and the hit count.
TEST_F(NpcClipsTest, CutBoundsTakeTheLastValidAndRefuseTheFirstInvalidTable) {
    // Hits 10 ms apart from 300 on. Even 65 of them end at 940 ms, well inside the clip, so the
    // count alone decides those cases.
    auto hits_of = [](uint32_t n) {
        std::vector<HitRow> h;
        for (uint32_t i = 0; i < n; i++) h.push_back({static_cast<uint16_t>(300 + 10 * i), 0, 0});
        return h;
    };
    // The cases come in pairs on either side of a bound, and a case moves one of the three inputs
    // away from 1600 ms, 2 bones and 2 hits. 32767 is also the largest time that a key's 15 bits
    // can hold.
    struct Case {
        const char* name;
        uint32_t duration, bones, hits;
        bool cut;
    } cases[] = {
        {"32767 ms", 32767, 2, 2, true},  {"32768 ms", 32768, 2, 2, false}, {"128 bones", 1600, 128, 2, true},
        {"129 bones", 1600, 129, 2, false}, {"64 hits", 1600, 2, 64, true},  {"65 hits", 1600, 2, 65, false},
        {"2 hits", 1600, 2, 2, true},     {"1 hit", 1600, 2, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes clip = clip_of(k.duration, k.bones, {{0, rotating({{0, 0}, {1600, 1}})}}, hits_of(k.hits));
        const Bytes bank = bank_of(k.bones, {clip});
        uint32_t start = 0;
        const uint32_t size =
            npc_attack_slice(kGrakSkin, 43, 0, bank.data(), bank.size(), clip.data(), clip.size(), &start);
        EXPECT_EQ(size != 0, k.cut);
        if (!k.cut) continue;
        // The first hit is at 300 in each table row, so a cut starts at 300 - 180 = 120 whichever
        // bound is tried.
        EXPECT_EQ(start, 120u);
        EXPECT_EQ(word(npc_native_clip(), 48), k.hits);
    }
}

// The range copy's rotation run holds at most 255 keys: 0 to 2032 ms in
// 8 ms steps fits, 0 to 2040 ms does not.
TEST_F(NpcClipsTest, RangeCopyRunOf255KeysFitsOf256IsRefusedTable) {
    // The source has just two keys and lasts longer than both ranges, so the keys of the copy come
    // from the steps and the bounds.
    const Bytes clip = clip_of(3000, 1, {{0, rotating({{0, 0}, {3000, 1}})}});
    const Bytes bank = bank_of(1, {clip});
    // Far more room than 256 keys need, so the output size cannot be the reason for the refusal.
    std::vector<uint8_t> out(1 << 16);
    struct Case {
        // 2032 / 8 = 254 steps give 255 keys with the one at 0. 2040 / 8 = 255 steps give 256, one
        // more than the byte that counts a run can say.
        uint32_t to;
        int keys;  // 0: refused
    } cases[] = {{2032, 255}, {2040, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.to);
        const uint32_t size = npc_clip_range(bank.data(), bank.size(), clip.data(), clip.size(), out.data(),
                                             out.size(), 0, k.to, 0, 0, 8);
        if (k.keys == 0) {
            EXPECT_EQ(size, 0u);
            continue;
        }
        ASSERT_GT(size, 0u);
        EXPECT_EQ(run_count(out.data(), 0, 0), k.keys);
        // The upper bound itself has to be the last key. The range starts at 0, so its time is not
        // shifted.
        EXPECT_EQ(time_of(key_of(out.data(), 0, 0, 254)), k.to);
    }
}

TEST_F(NpcClipsTest, OnlyTheCombosOfTheirSkinsAreCut) {
    // One plain pair that any of the combos could cut. What differs between the cases is the skin
    // and the clip number, so a refusal shows that the pair of them is not in the combo list.
    const Bytes clip = clip_of(1600, 1, {{0, rotating({{0, 0}, {1600, 1}})}}, {{300, 0, 0}, {500, 0, 0}});
    const Bytes bank = bank_of(1, {clip});
    struct Case {
        const char* skin;
        uint32_t clip;
        bool cut;
    };
    const Case cases[] = {{"grak", 69, true},    {"grak", 42, false},        {"seradel", 66, true},
                          {"seradel", 41, false}, {"orc", 41, false},        {"troll", 113, true},
                          {"grosk", 42, true},    {"elvenwarrior", 66, true}, {"grakcap", 172, true}};
    for (const Case& k : cases) {
        uint32_t start = 0;
        // Looked up by key and not by number, so the cases hold if the rows change places. The
        // assertion below catches a key that is gone, which would otherwise pass as a refusal.
        const int row = skin_row(k.skin);
        ASSERT_GE(row, 0) << k.skin;
        EXPECT_EQ(npc_attack_slice(row, k.clip, 0, bank.data(), bank.size(), clip.data(), clip.size(), &start) != 0,
                  k.cut)
            << k.skin << " " << k.clip;
    }
    // The rows just outside the table, below and above: both are refused, and a null start is
    // accepted there.
    EXPECT_EQ(npc_attack_slice(-1, 41, 0, bank.data(), bank.size(), clip.data(), clip.size(), nullptr), 0u);
    EXPECT_EQ(npc_attack_slice(kSkins, 41, 0, bank.data(), bank.size(), clip.data(), clip.size(), nullptr), 0u);
}

// --- the troll's damage window -----------------------------------------------

TEST_F(NpcClipsTest, NativeDamageCopiesHisWindowOverTheComposedOne) {
    // The window is the pair of hits with the flags 0x204 and 0x1004. His stands second and third
    // behind another hit, the composed clip's first and second, so the copy has to match hits by
    // their flags and not by their number.
    const Bytes his = clip_of(900, 1, {}, {{100, 0, 1}, {250, 9, 0x204}, {400, 11, 0x1004}});
    Bytes composed = clip_of(600, 1, {}, {{120, 2, 0x204}, {300, 3, 0x1004}});
    // A mark in the second word of the composed clip's first record. It has to be gone afterwards,
    // which shows that the old record does not survive in part.
    anim_put32(composed, word(composed.data(), 56) + 4, 0xAAAA);
    Bytes his_marked = his;
    // Records are 24 bytes long, so 24 + 8 is the third word of his second record, the one that
    // opens his window. The mark has to turn up in the composed clip's first record.
    anim_put32(his_marked, word(his.data(), 56) + 24 + 8, 0x5151);
    ASSERT_EQ(troll_native_damage(composed.data(), composed.size(), his_marked.data(), his_marked.size()), 1);
    const uint32_t t = word(composed.data(), 52), r = word(composed.data(), 56);
    // His opening at 250 ms on bone 9 replaces the composed 120 ms on bone 2, though it is hit 1
    // in his clip and hit 0 here.
    EXPECT_EQ(get16(composed.data() + t), 250);
    EXPECT_EQ(get16(composed.data() + t + 2), 9);
    EXPECT_EQ(get16(composed.data() + t + 4), 400);
    EXPECT_EQ(word(composed.data(), r + 8), 0x5151u);
    EXPECT_EQ(word(composed.data(), r + 4), 0u);  // the record copied whole
    // Without a window on either side nothing is written.
    const Bytes none = clip_of(600, 1, {}, {{120, 2, 0x204}});
    // An opening without its end does not count as a window. The call is tried with such a clip as
    // the source and then as the target, and the whole target is compared byte for byte, since a
    // copy must not stop half done.
    Bytes copy = composed;
    EXPECT_EQ(troll_native_damage(copy.data(), copy.size(), none.data(), none.size()), 0);
    EXPECT_EQ(copy, composed);
    Bytes plain = none;
    EXPECT_EQ(troll_native_damage(plain.data(), plain.size(), his.data(), his.size()), 0);
    EXPECT_EQ(plain, none);
}

// --- the troll's wind-up -------------------------------------------------------

constexpr uint32_t kTroll = 56;

// A troll attack: bone 1 turns slowly up to the opening at 200 ms and fast to
// 300 ms; bone 2 keeps still with keys at 0 and 300 ms (crossing the opening).
Bytes slow_windup(float slow_angle, uint16_t crossing_key = 300) {
    // After 300 ms the bone keeps its angle. The slow stretch lies wholly before the opening, the
    // part that the rewrite shortens; what follows is moved but not squeezed.
    TrackRow turn = rotating({{0, 0}, {200, slow_angle}, {300, slow_angle + 0.9f}, {400, slow_angle + 0.9f}});
    // The second key of bone 2 lies after the opening with none at the opening itself. The rewrite
    // has to add a key there, or the squeezed time before it would bend the motion after it.
    TrackRow still = rotating({{0, 0}, {crossing_key, 0}}, {pos_key(0, 0, 0, 256), pos_key(crossing_key, 0, 0, 256)});
    still.rot[0] = rot_key(0, Quat{-1, 0, 0, 0});  // the sign flag kept through the rewrite
    // The clip has to reach the crossing key, and at least the 400 ms of bone 1's last key.
    const uint32_t duration = crossing_key > 400 ? crossing_key : 400;
    return clip_of(duration, kTroll, {{1, turn}, {2, still}}, {{50, 4, 1}, {200, 5, 0x204}, {300, 6, 0x1004}});
}

TEST_F(NpcClipsTest, FastWindUpIsNotRewritten) {
    // Bone 1 turns at one speed all the way: every factor is 1, D = u.
    const Bytes clip = clip_of(400, kTroll, {{1, rotating({{0, 0}, {400, 2.0f}})}},
                               {{200, 5, 0x204}, {300, 6, 0x1004}});
    const Bytes bank = bank_of(kTroll, {clip});
    // Set to 1 so that the zeros below are known to be written. A return of 0 here does not mean
    // bad input: it also says that there is nothing to shorten.
    uint32_t old_open = 1, new_open = 1;
    EXPECT_EQ(troll_attack_wind(bank.data(), bank.size(), clip.data(), clip.size(), &old_open, &new_open), 0u);
    EXPECT_EQ(old_open, 0u);
    EXPECT_EQ(new_open, 0u);
}

TEST_F(NpcClipsTest, SlowWindUpIsShortenedAndItsKeysMapped) {
    // 0.05 radians over 200 ms is slow enough to bring every step to the lowest factor. The factor
    // is 1/4, as 200 ms become 50.
    const Bytes clip = slow_windup(0.05f);
    const Bytes bank = bank_of(kTroll, {clip});
    uint32_t old_open = 0, new_open = 0;
    const uint32_t size = troll_attack_wind(bank.data(), bank.size(), clip.data(), clip.size(), &old_open, &new_open);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(old_open, 200u);
    // Every step of the wind-up is at the lowest factor: 20 steps of 2.5 ms.
    EXPECT_EQ(new_open, 50u);
    EXPECT_FLOAT_EQ(troll_wind_map(0), 0.0f);
    EXPECT_FLOAT_EQ(troll_wind_map(-5), 0.0f);
    // The map is linear inside a step of 10 ms: 100 / 4 = 25, and 105 lies halfway through the
    // next step at 26.25. Times below 0 are held at 0, and times past the opening lose a fixed 150
    // ms, so 260 gives 110.
    EXPECT_NEAR(troll_wind_map(100), 25.0f, 1e-3f);
    EXPECT_NEAR(troll_wind_map(105), 26.25f, 1e-3f);
    EXPECT_FLOAT_EQ(troll_wind_map(200), 50.0f);
    EXPECT_FLOAT_EQ(troll_wind_map(260), 110.0f);
    const uint8_t* c = npc_native_clip();
    // The duration shrinks by the same 200 - 50 = 150 ms as everything after the opening: 400 -
    // 150 = 250.
    EXPECT_EQ(word(c, 8), 250u);
    EXPECT_EQ(word(c, 20), size);
    EXPECT_EQ(word(c, 24), 0u);
    EXPECT_EQ(word(c, 28), word(c, 32));
    EXPECT_EQ(word(c, 36), 0xFFFFu);
    EXPECT_EQ(word(c, 48), 3u);
    EXPECT_EQ(word(c, 40), word(c, 52));
    // Bone 1's keys mapped: 0, 200 -> 50, 300 -> 150, 400 -> 250.
    const uint32_t bone1[] = {0, 50, 150, 250};
    ASSERT_EQ(run_count(c, 1, 0), 4);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(time_of(key_of(c, 1, 0, k)), bone1[k]);
    // Bone 2's rotation crossing the opening: the pose at u placed at D and
    // every 8 ms after it up to the key: 0, 50, 58, ..., 146, 150.
    ASSERT_EQ(run_count(c, 2, 0), 15);
    // Time 0 with the sign flag set, so the word is 0x8000. Mapping a key's time must leave the
    // flag alone, or the rotation would decode with the wrong sign.
    EXPECT_EQ(get16(key_of(c, 2, 0, 0)), 0x8000);
    EXPECT_EQ(time_of(key_of(c, 2, 0, 1)), 50u);
    // Thirteen sampled keys from 50 to 50 + 8 * 12 = 146. With the key at 0 before them and the
    // mapped key at 150 after them, that makes the 15.
    for (uint32_t k = 1; k < 14; k++) EXPECT_EQ(time_of(key_of(c, 2, 0, k)), 50u + 8 * (k - 1));
    EXPECT_EQ(time_of(key_of(c, 2, 0, 14)), 150u);
    // Its position run gets the one key at D.
    ASSERT_EQ(run_count(c, 2, 1), 3);
    EXPECT_EQ(time_of(key_of(c, 2, 1, 1)), 50u);
    // The z of the still bone is 256 at both of its keys, so the key added at the opening must
    // have it too.
    EXPECT_EQ(static_cast<int16_t>(get16(key_of(c, 2, 1, 1) + 6)), 256);
    // Hit times mapped, bones kept, records copied.
    const uint32_t t = word(c, 52), r = word(c, 56);
    EXPECT_EQ(get16(c + t), 13);  // 50 ms -> 12.5, rounded
    EXPECT_EQ(get16(c + t + 2), 4);
    // The opening hit lands on the new opening exactly, and the end of the window on 300 - 150 =
    // 150, so the damage window keeps its length of 100 ms.
    EXPECT_EQ(get16(c + t + 4), 50);
    EXPECT_EQ(get16(c + t + 8), 150);
    // The records at 24 and 48 bytes are those of the second and third hit. Their flags have to
    // survive, as the window is found by them.
    EXPECT_EQ(word(c, r + 24), 0x204u);
    EXPECT_EQ(word(c, r + 48), 0x1004u);
    // The rewritten clip poses as a clip (every track inside it).
    float P[128][3];
    // rt_pose returns the number of bones it posed, so the full count shows that the new offsets
    // and runs can be read by the code that plays clips.
    EXPECT_EQ(rt_pose(bank.data(), bank.size(), c, size, 100, P), kTroll);
}

TEST_F(NpcClipsTest, WindUpRewriteRefusesMoreThan255Keys) {
    // Bone 2's key crossing the opening lies 2100 ms later: 265 keys.
    const Bytes clip = slow_windup(0.05f, 2300);
    const Bytes bank = bank_of(kTroll, {clip});
    uint32_t old_open = 0, new_open = 0;
    EXPECT_EQ(troll_attack_wind(bank.data(), bank.size(), clip.data(), clip.size(), &old_open, &new_open), 0u);
    // 2000 ms later fits: the key at 0, 250 from u on, the key itself.
    const Bytes fits = slow_windup(0.05f, 2200);
    const Bytes bank2 = bank_of(kTroll, {fits});
    EXPECT_GT(troll_attack_wind(bank2.data(), bank2.size(), fits.data(), fits.size(), &old_open, &new_open), 0u);
    EXPECT_EQ(run_count(npc_native_clip(), 2, 0), 252);
}

// The last run that fits and the first that does not: bone 2's key 2224 ms
// in gives 255 rotation keys (0, 253 from D on, the key), 2225 ms 256.
TEST_F(NpcClipsTest, WindUpRewriteTakes255KeysAndRefuses256Table) {
    struct Case {
        uint16_t crossing;
        int keys;  // 0: refused
    } cases[] = {{2224, 255}, {2225, 0}};
    // 2224 - 200 = 2024 ms are 253 whole steps, and with the key at 0 and the crossing key that
    // makes 255. One ms more starts a 254th step and takes the run to 256.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.crossing);
        const Bytes clip = slow_windup(0.05f, k.crossing);
        const Bytes bank = bank_of(kTroll, {clip});
        uint32_t old_open = 0, new_open = 0;
        const uint32_t size =
            troll_attack_wind(bank.data(), bank.size(), clip.data(), clip.size(), &old_open, &new_open);
        if (k.keys == 0) {
            EXPECT_EQ(size, 0u);
            continue;
        }
        ASSERT_GT(size, 0u);
        EXPECT_EQ(run_count(npc_native_clip(), 2, 0), k.keys);
        // The crossing key moves by the 150 ms that the wind-up lost: 2224 - 150 = 2074.
        EXPECT_EQ(time_of(key_of(npc_native_clip(), 2, 0, 254)), k.crossing - 150u) << "the key itself last";
    }
}

TEST_F(NpcClipsTest, WindUpNeedsATrollWithADamageWindow) {
    const Bytes clip = slow_windup(0.05f);
    uint32_t a, b;
    // The same clip in a bank one bone short of a troll's, so the bone count alone makes the
    // difference.
    const Bytes small = bank_of(55, {clip});
    EXPECT_EQ(troll_attack_wind(small.data(), small.size(), clip.data(), clip.size(), &a, &b), 0u);
    const Bytes bank = bank_of(kTroll, {clip});
    // The clip starts as slowly as the one that is rewritten, but has no hits, and without an
    // opening there is no wind-up to measure.
    const Bytes no_window = clip_of(400, kTroll, {{1, rotating({{0, 0}, {200, 0.05f}, {300, 1}})}});
    EXPECT_EQ(troll_attack_wind(bank.data(), bank.size(), no_window.data(), no_window.size(), &a, &b), 0u);
    EXPECT_EQ(troll_attack_wind(bank.data(), 75, clip.data(), clip.size(), &a, &b), 0u);
    // One byte short of the 64-byte header.
    EXPECT_EQ(troll_attack_wind(bank.data(), bank.size(), clip.data(), 63, &a, &b), 0u);
}

// --- knock clips ---------------------------------------------------------------

// The troll's bank: clip 25 his fall (2300 ms), clip 34 his idle.
struct TrollBank {
    // The two clips are kept beside the bank that contains them, so a test can sample the source
    // tracks directly and compare the built clip with that.
    Bytes fall, idle, bank;
};
// The defaults are lengths that the knock builder accepts. Tests change one of them to reach its
// bounds.
TrollBank troll_bank(uint32_t idle_ms = 1166, uint32_t fall_ms = 2300) {
    TrollBank t;
    TrackRow root;
    // The keys lie at 1450 and 2200 ms because the knock clips are built around these two times of
    // the fall.
    root.rot = {rot_key(0, Quat{}), rot_key(1450, axis_angle(0, 0, 1, 0.5f)), rot_key(2200, axis_angle(0, 0, 1, 1.2f))};
    root.pos = {pos_key(0, 10, 20, 300), pos_key(1450, 40, 50, 120), pos_key(2200, 60, 70, 40)};
    TrackRow arm = rotating({{0, 0}, {1450, 0.8f}, {2200, 1.6f}, {2300, 1.7f}});
    // The same turn of 0.8 radians with all four parts negated: cos(0.4) and sin(0.4) belong to
    // half the angle. The pose stays the same while the key gets its sign flag, which the builders
    // have to carry or undo.
    arm.rot[1] = rot_key(1450, Quat{-std::cos(0.4f), -std::sin(0.4f), 0, 0});  // sign flag
    TrackRow leg = rotating({{0, 0.2f}, {2200, -0.6f}});
    t.fall = clip_of(fall_ms, kTroll, {{0, root}, {3, arm}, {30, leg}});
    TrackRow idle_root;
    idle_root.rot = {rot_key(0, axis_angle(0, 0, 1, -0.3f))};
    idle_root.pos = {pos_key(0, 0, 0, 512)};
    t.idle = clip_of(idle_ms, kTroll, {{0, idle_root}, {3, rotating({{0, -0.4f}})}, {30, rotating({{0, 0.9f}})}});
    // 35 places are the fewest that hold clip 34. The others get clips without tracks, so a build
    // from a wrong clip number would show no motion.
    std::vector<Bytes> clips(35);
    for (auto& c : clips) c = clip_of(500, kTroll, {});
    clips[25] = t.fall;
    clips[34] = t.idle;
    t.bank = bank_of(kTroll, clips);
    return t;
}

// The hero's knock clip: his root moving from (100, 200) to (300, 400).
Bytes hero_knock(uint32_t duration) {
    TrackRow root;
    root.rot = {rot_key(0, Quat{})};
    // The movement is a straight line, so the expected root at any time is a simple share of it.
    // The height of 5 differs from the troll's heights, which shows whose height a clip takes.
    root.pos = {pos_key(0, 100, 200, 5), pos_key(static_cast<uint16_t>(duration), 300, 400, 5)};
    return clip_of(duration, 3, {{0, root}});
}

// q and -q are the same rotation, so the size of the dot product is compared and not the four
// parts. The tolerance leaves room for the rounding in the key.
void expect_rotation(const uint8_t* key, const float want[4], const char* what) {
    float q[4];
    mq_key(key, q);
    const float dot = q[0] * want[0] + q[1] * want[1] + q[2] * want[2] + q[3] * want[3];
    EXPECT_NEAR(std::fabs(dot), 1.0f, 2e-4f) << what;
}

// The reference for the builder's mix: a straight blend, brought back to length 1. When the dot
// product is negative, b is negated first so that the turn takes the shorter way; w = 0 gives a
// and w = 1 gives b up to its sign.
void blend(const float a[4], const float b[4], float w, float out[4]) {
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    float len = 0;
    for (int c = 0; c < 4; c++) {
        out[c] = (1 - w) * a[c] + w * (d < 0 ? -b[c] : b[c]);
        len += out[c] * out[c];
    }
    for (int c = 0; c < 4; c++) out[c] /= std::sqrt(len);
}
// Rises from 0 at 0 to 1 at 1 with a level start and end; smooth(0.5) is 0.5.
float smooth(float x) { return (3 - 2 * x) * x * x; }

TEST_F(NpcClipsTest, GettingUpHas126KeysPerRunEightMsApartAndItsPhases) {
    const TrollBank troll = troll_bank();
    // 1000 ms make p, the share of the clip that has passed, easy to read: key k lies at 8 * k ms,
    // so key 50 is p = 0.4.
    const Bytes hero = hero_knock(1000);
    Owned clip;
    clip.data = troll_knock_clip(30, hero.data(), hero.size(), troll.bank.data(), troll.bank.size(), &clip.size);
    ASSERT_NE(clip.data, nullptr);
    const uint8_t* c = clip.data;
    EXPECT_EQ(word(c, 8), 1000u);
    EXPECT_EQ(word(c, 20), clip.size);
    EXPECT_EQ(word(c, 24), 0u);
    EXPECT_EQ(word(c, 36), 0xFFFFu);
    EXPECT_EQ(word(c, 48), 0u);
    // All 56 bones get both runs, also those without a track in the fall and the idle. 1000 / 8 =
    // 125 steps give 126 keys.
    for (uint32_t b = 0; b < kTroll; b++) {
        ASSERT_EQ(run_count(c, b, 0), 126) << b;
        ASSERT_EQ(run_count(c, b, 1), 126) << b;
    }
    for (uint32_t k = 0; k < 126; k++) EXPECT_EQ(time_of(key_of(c, 3, 0, k)), 8 * k);
    // Bone 3 (the arm) at chosen keys, against his clips sampled directly.
    const uint8_t* fall_arm = troll.fall.data() + word(troll.fall.data(), word(troll.fall.data(), 32) + 12) + 4;
    const uint8_t* idle_arm = troll.idle.data() + word(troll.idle.data(), word(troll.idle.data(), 32) + 12) + 4;
    float a[4], b[4], i[4], want[4];
    // His idle enters as one still pose, the one at 0 ms, not as a moving clip.
    rt_qsample(idle_arm, 1, 0, i);
    // p = 0.048: from 2200 toward 1450 by s(0.48).
    rt_qsample(fall_arm, 4, 2200, a);
    rt_qsample(fall_arm, 4, 1450, b);
    // Key 6 lies at 48 ms. The first phase takes the first tenth of the clip, so 0.048 / 0.1 =
    // 0.48, and the pose has gone smooth(0.48), about 0.47, of the way.
    blend(a, b, smooth(0.48f), want);
    expect_rotation(key_of(c, 3, 0, 6), want, "first phase");
    // p = 0.4: clip 25 at c(y), no idle yet.
    const float y = 0.3f / 0.56f;
    // The second phase runs from p = 0.1 over a length of 0.56, so y = (0.4 - 0.1) / 0.56. The
    // fall is played backwards from 1450 to 850 ms, half eased and half even; here it stands at
    // about 1123 ms.
    rt_qsample(fall_arm, 4, 1450.0f - 600.0f * (0.5f * smooth(y) + 0.5f * y), want);
    expect_rotation(key_of(c, 3, 0, 50), want, "second phase");
    // p = 0.8: clip 25 at 850 toward his idle.
    rt_qsample(fall_arm, 4, 850, a);
    // The third phase starts at 0.1 + 0.56 = 0.66 and fills the remaining 0.34, so p = 0.8 gives
    // (0.8 - 0.66) / 0.34.
    blend(a, i, smooth(0.14f / 0.34f), want);
    expect_rotation(key_of(c, 3, 0, 100), want, "third phase");
    // Bone 30 (among 26 to 49) starts toward his idle after p = 0.3.
    const uint8_t* fall_leg = troll.fall.data() + word(troll.fall.data(), word(troll.fall.data(), 32) + 120) + 4;
    const uint8_t* idle_leg = troll.idle.data() + word(troll.idle.data(), word(troll.idle.data(), 32) + 120) + 4;
    rt_qsample(fall_leg, 2, 1450.0f - 600.0f * (0.5f * smooth(y) + 0.5f * y), a);
    rt_qsample(idle_leg, 1, 0, i);
    // The share is (0.4 - 0.3) / (1 - 0.3). At the same moment bone 3 still shows the fall alone,
    // so the two checks together prove that the bones do not start toward the idle at one time.
    blend(a, i, smooth(0.1f / 0.7f), want);
    expect_rotation(key_of(c, 30, 0, 50), want, "early idle");
    // Bone 0: x, y from the hero's root, the height blended.
    const uint8_t* root = key_of(c, 0, 1, 50);
    // 100 + 200 * 0.4 = 180, and 280 for y: the hero's path decides where the body is on the
    // ground.
    EXPECT_EQ(static_cast<int16_t>(get16(root + 2)), 180);
    EXPECT_EQ(static_cast<int16_t>(get16(root + 4)), 280);
    const uint8_t* last = key_of(c, 0, 1, 125);
    EXPECT_EQ(time_of(last), 1000u);
    EXPECT_EQ(static_cast<int16_t>(get16(last + 6)), 512);  // his idle's height at the end
    float P[128][3];
    EXPECT_EQ(rt_pose(troll.bank.data(), troll.bank.size(), c, clip.size, 500, P), kTroll);
}

TEST_F(NpcClipsTest, LyingHoldsTheFallsLastPose) {
    const TrollBank troll = troll_bank();
    const Bytes hero = hero_knock(600);
    Owned clip;
    clip.data = troll_knock_clip(28, hero.data(), hero.size(), troll.bank.data(), troll.bank.size(), &clip.size);
    ASSERT_NE(clip.data, nullptr);
    // The division rounds up, so a last step shorter than 8 ms would still get its key. 600 ms
    // give 75 steps and 76 keys.
    EXPECT_EQ(run_count(clip.data, 3, 0), (600 + 7) / 8 + 1);
    const uint8_t* fall_arm = troll.fall.data() + word(troll.fall.data(), word(troll.fall.data(), 32) + 12) + 4;
    float want[4];
    rt_qsample(fall_arm, 4, 2200, want);
    // The first key, one near the middle and the last, all compared with the fall at 2200 ms and
    // not at the clip's end of 2300.
    for (uint32_t k : {0u, 40u, 75u}) expect_rotation(key_of(clip.data, 3, 0, k), want, "held");
    // The root's height is his own at 2200 ms, not the hero's 5.
    EXPECT_EQ(static_cast<int16_t>(get16(key_of(clip.data, 0, 1, 0) + 6)), 40);
}

TEST_F(NpcClipsTest, FallIsRetimedToTheHerosDurationWithHisRoot) {
    const TrollBank troll = troll_bank();
    const Bytes hero = hero_knock(1100);
    Owned clip;
    clip.data = troll_knock_clip(27, hero.data(), hero.size(), troll.bank.data(), troll.bank.size(), &clip.size);
    ASSERT_NE(clip.data, nullptr);
    const uint8_t* c = clip.data;
    EXPECT_EQ(word(c, 8), 1100u);
    // The arm's keys at 0, 1450, 2200 (the key at 2300 cut): x 1/2.
    ASSERT_EQ(run_count(c, 3, 0), 3);
    // 1450 * 1100 / 2200 = 725. The fall's keys are moved and not sampled anew, so the sign flag
    // has to come along with the key.
    EXPECT_EQ(time_of(key_of(c, 3, 0, 1)), 725u);
    EXPECT_EQ(get16(key_of(c, 3, 0, 1)) & 0x8000, 0x8000);
    EXPECT_EQ(time_of(key_of(c, 3, 0, 2)), 1100u);
    // The root's position keys: x, y from the hero at the new times, z his.
    ASSERT_EQ(run_count(c, 0, 1), 3);
    // The height 120 is the one of his own key at 1450 ms, while x and y are read from the hero's
    // path at the new time of 725 ms.
    const uint8_t* mid = key_of(c, 0, 1, 1);
    EXPECT_EQ(time_of(mid), 725u);
    EXPECT_EQ(static_cast<int16_t>(get16(mid + 2)), 232);  // 100 + 200 * 725 / 1100, rounded
    EXPECT_EQ(static_cast<int16_t>(get16(mid + 4)), 332);
    EXPECT_EQ(static_cast<int16_t>(get16(mid + 6)), 120);
}

TEST_F(NpcClipsTest, KnockClipsNeedTheTrollsClipsAndAShortHeroClip) {
    struct Case {
        const char* name;
        uint32_t slot, hero_ms, idle_ms, fall_ms, bones;
        bool legacy, built;
    };
    // The accepted and refused neighbours show the bounds: an idle of at least 1166 ms, a fall of
    // at least 2200, and a hero clip of 1 to 2000 ms. Slot 31 lies outside the slots that have a
    // knock clip.
    const Case cases[] = {
        {"built", 29, 2000, 1166, 2300, kTroll, false, true},
        {"idle of 1165 ms", 30, 1000, 1165, 2300, kTroll, false, false},
        {"fall of 2199 ms", 30, 1000, 1166, 2199, kTroll, false, false},
        {"fall of 2200 ms", 28, 1000, 1166, 2200, kTroll, false, true},
        {"hero clip of 2001 ms", 30, 2001, 1166, 2300, kTroll, false, false},
        {"hero clip of 0 ms", 30, 0, 1166, 2300, kTroll, false, false},
        {"slot 31", 31, 1000, 1166, 2300, kTroll, false, false},
        {"MK_TROLL_LEGACY_KNOCK", 30, 1000, 1166, 2300, kTroll, true, false},
    };
    for (const Case& k : cases) {
        set_switch("MK_TROLL_LEGACY_KNOCK", nullptr);
        if (k.legacy) set_switch("MK_TROLL_LEGACY_KNOCK", "1");
        const TrollBank troll = troll_bank(k.idle_ms, k.fall_ms);
        const Bytes hero = hero_knock(k.hero_ms);
        Owned clip;
        clip.data =
            troll_knock_clip(k.slot, hero.data(), hero.size(), troll.bank.data(), troll.bank.size(), &clip.size);
        EXPECT_EQ(clip.data != nullptr, k.built) << k.name;
    }
    // A bank of 34 clips.
    const TrollBank troll = troll_bank();
    ModelRow m;
    m.bones = bone_chain(kTroll);
    m.anims.assign(34, clip_of(500, kTroll, {}));
    m.anims[25] = troll.fall;
    const Bytes short_bank = aniz_image(m);
    const Bytes hero = hero_knock(1000);
    Owned clip;
    clip.data = troll_knock_clip(30, hero.data(), hero.size(), short_bank.data(), short_bank.size(), &clip.size);
    EXPECT_EQ(clip.data, nullptr);
}

// --- ground clips ----------------------------------------------------------------

struct GroundBank {
    // The fall is kept apart from the bank so that the test can look up its keys and compare them
    // with the built clip.
    Bytes fall, bank;
};
// The arguments each undo one condition of ground_clip; with the defaults, slots 28 and 29 are
// empty and a clip 27 is there to build from.
GroundBank ground_bank(uint32_t clips = 30, bool own_at_28 = false, bool has_27 = true, uint32_t bones = 4) {
    GroundBank g;
    TrackRow arm;
    // The last key, the one that the ground clip takes over, has a negative w so that the test can
    // follow its sign flag.
    arm.rot = {rot_key(0, Quat{}), rot_key(400, Quat{-std::cos(0.3f), 0, -std::sin(0.3f), 0})};
    arm.pos = {pos_key(0, 0, 0, 0), pos_key(400, 16, 32, 48)};
    TrackRow late = rotating({{0, 0}, {800, 1.0f}});  // its last key past the clip's 500 ms
    TrackRow root;
    root.rot = {rot_key(0, Quat{})};
    // Differs from the hero's root in x, y and z, so the test can tell which of the two the ground
    // clip took.
    root.pos = {pos_key(0, 9, 9, 9)};
    // Bone 3 gets no track, for the check that the built clip gives it none either.
    g.fall = clip_of(500, bones, {{0, root}, {1, arm}, {2, late}});
    std::vector<Bytes> anims(clips);
    for (auto& c : anims) c = clip_of(300, bones, {});
    // A bank of 29 clips has no slot 29.
    if (clips > 28) anims[28] = own_at_28 ? clip_of(300, bones, {}) : Bytes{};
    // Empty bytes leave a slot without a clip. The builder fills such gaps: a bank with its own
    // clip 28 gets none built.
    if (clips > 29) anims[29] = Bytes{};
    if (clips > 27) anims[27] = has_27 ? g.fall : Bytes{};
    g.bank = bank_of(bones, anims);
    return g;
}

TEST_F(NpcClipsTest, GroundClipHoldsClip27sFinalPose) {
    const int pellin = skin_row("pellin");
    const GroundBank g = ground_bank();
    const Bytes hero = hero_knock(700);
    Owned clip;
    clip.data = ground_clip(28, pellin, hero.data(), hero.size(), g.bank.data(), g.bank.size(), &clip.size);
    ASSERT_NE(clip.data, nullptr);
    const uint8_t* c = clip.data;
    EXPECT_EQ(word(c, 8), 700u);
    EXPECT_EQ(word(c, 20), clip.size);
    EXPECT_EQ(word(c, 24), 0u);
    EXPECT_EQ(word(c, 36), 0xFFFFu);
    EXPECT_EQ(word(c, 48), 0u);
    // The arm's last key copied with its sign flag at time 0.
    ASSERT_EQ(run_count(c, 1, 0), 1);
    // Time 0 together with the sign flag. The key stood at 400 ms, so its time had to be rewritten
    // without touching the flag.
    EXPECT_EQ(get16(key_of(c, 1, 0, 0)), 0x8000);
    const uint8_t* fall_arm = g.fall.data() + word(g.fall.data(), word(g.fall.data(), 32) + 4) + 4;
    // fall_arm + 8 is the second and last key. Past its 2 bytes of time, the 6 bytes of rotation
    // must be the same, since a copied key is not decoded and rounded again.
    EXPECT_EQ(std::memcmp(key_of(c, 1, 0, 0) + 2, fall_arm + 8 + 2, 6), 0);
    EXPECT_EQ(static_cast<int16_t>(get16(key_of(c, 1, 1, 0) + 6)), 48);
    // A last key past the clip: sampled at its duration.
    const uint8_t* fall_late = g.fall.data() + word(g.fall.data(), word(g.fall.data(), 32) + 8) + 4;
    float want[4];
    // The last key at 800 ms would show a pose that the 500 ms clip does not reach, so the pose is
    // sampled at 500, between the two keys.
    rt_qsample(fall_late, 2, 500, want);
    expect_rotation(key_of(c, 2, 0, 0), want, "sampled");
    // The root at the hero's root at 0 ms; a bone without track keeps none.
    EXPECT_EQ(static_cast<int16_t>(get16(key_of(c, 0, 1, 0) + 2)), 100);
    EXPECT_EQ(static_cast<int16_t>(get16(key_of(c, 0, 1, 0) + 4)), 200);
    // The height comes from the hero's root too, unlike in the knock clips, where the troll keeps
    // his own.
    EXPECT_EQ(static_cast<int16_t>(get16(key_of(c, 0, 1, 0) + 6)), 5);
    // Bone 3's entry in the track table is still 0, where the knock clip would have filled both
    // runs.
    EXPECT_EQ(word(c, word(c, 32) + 12), 0u);
}

TEST_F(NpcClipsTest, GroundClipPreconditionsEachFailOnce) {
    const int pellin = skin_row("pellin");
    struct Case {
        const char* name;
        uint32_t slot;
        int skin;
        uint32_t hero_ms, clips;
        bool own_at_28, has_27, legacy, n_flag, built;
        uint32_t bones = 4;
    };
    // Each refused case departs from the first by one condition. The hero's length is tried at 0,
    // 32767 and 32768 ms, and the bone count at 128 and 129, so both sides of the upper bounds are
    // covered.
    const Case cases[] = {
        {"built", 28, pellin, 700, 30, false, true, false, false, true},
        {"slot 29", 29, pellin, 32767, 30, false, true, false, false, true},
        {"slot 27", 27, pellin, 700, 30, false, true, false, false, false},
        {"vaxarath", 28, kVaxarathSkin, 700, 30, false, true, false, false, false},
        {"row 16", 28, 16, 700, 30, false, true, false, false, false},
        {"MK_LEGACY_GROUND", 28, pellin, 700, 30, false, true, true, false, false},
        {"flags with n", 28, pellin, 700, 30, false, true, false, true, false},
        {"29 slots for slot 29", 29, pellin, 700, 29, false, true, false, false, false},
        {"his own clip 28", 28, pellin, 700, 30, true, true, false, false, false},
        {"no clip 27", 28, pellin, 700, 30, false, false, false, false, false},
        {"hero clip of 0 ms", 28, pellin, 0, 30, false, true, false, false, false},
        {"hero clip of 32768 ms", 28, pellin, 32768, 30, false, true, false, false, false},
        {"128 bones", 28, pellin, 700, 30, false, true, false, false, true, 128},
        {"129 bones", 28, pellin, 700, 30, false, true, false, false, false, 129},
    };
    // s_pools is shared by the whole program and the loop writes to it, so the old pointer is kept
    // and put back after the loop. The checks in between are EXPECTs: an ASSERT would leave the
    // function before the flags are restored.
    const char* saved_flags = s_pools[pellin].flags;
    for (const Case& k : cases) {
        // Cleared at the start of each round, so a case without the switch does not inherit it
        // from the one before.
        set_switch("MK_LEGACY_GROUND", nullptr);
        if (k.legacy) set_switch("MK_LEGACY_GROUND", "1");
        s_pools[pellin].flags = k.n_flag ? "krpn" : "krp";
        const GroundBank g = ground_bank(k.clips, k.own_at_28, k.has_27, k.bones);
        Bytes hero = hero_knock(700);
        // The duration is written straight into the header at 8. The root keys stay those of a 700
        // ms clip, because a key's 15 bits could not hold 32768.
        anim_put32(hero, 8, k.hero_ms);
        Owned clip;
        clip.data = ground_clip(k.slot, k.skin, hero.data(), hero.size(), g.bank.data(), g.bank.size(), &clip.size);
        EXPECT_EQ(clip.data != nullptr, k.built) << k.name;
    }
    s_pools[pellin].flags = saved_flags;
}

// --- the troll's throw -----------------------------------------------------------

// The forest troll's bank: 67 clips, clip 66 with a track per bone whose
// rotation marks the bone (x = bone / 64).
Bytes forest_troll_bank(uint32_t bones = kTroll, uint32_t clips = 67) {
    std::vector<std::pair<uint32_t, TrackRow>> tracks;
    for (uint32_t b = 0; b < bones; b++) {
        TrackRow t;
        t.rot = {rot_key(0, Quat{1, static_cast<float>(b) / 64.0f, 0, 0})};
        // Each position has its bone's number as x. After the bones are reordered, this shows from
        // which source bone a track came.
        t.pos = {pos_key(0, static_cast<int16_t>(b), 0, 0)};
        tracks.push_back({b, t});
    }
    std::vector<Bytes> anims(clips);
    for (auto& c : anims) c = clip_of(100, bones, {});
    // A bank of 66 clips ends at number 65, so it gets no throw. Its length of 750 ms sets clip 66
    // apart from the others.
    if (clips > 66) anims[66] = clip_of(750, bones, tracks);
    return bank_of(bones, anims);
}

const char* g_redirected_to = nullptr;  // not per player: the test's redirect answer
int g_redirect_calls = 0;                // not per player
// A plain function with its state in globals, as the chain takes a function pointer.
const char* counting_redirect(const char*) {
    g_redirect_calls++;
    return g_redirected_to;
}

TEST_F(NpcClipsTest, ThrowIsTheForestTrollsClip66InHisBonesOrder) {
    // Another entry stands first in the pack, so the bank has to be found by its type and id and
    // not by its place.
    PackBuilder().add(100, 7, Bytes(40, 1)).add(150, 34993780, forest_troll_bank()).write(game / "worlds/14THIC2.bfa");
    // The redirect would lead to a file that is not there. If the builder asked it for the path,
    // the count would rise and the build would fail.
    const std::string elsewhere = (program / "nothing.bfa").string();
    g_redirected_to = elsewhere.c_str();
    g_redirect_calls = 0;
    const Bytes his = troll_bank().bank;
    Owned clip;
    {
        // The chain lives just for this block, so the redirect is gone before the results are
        // checked. The hook word has to be in place after the call, whatever the builder did with
        // it while it read the pack.
        const RedirectChain chain(&counting_redirect);
        clip.data = troll_throw_clip(his.data(), his.size(), &clip.size);
        EXPECT_EQ(vavodo_hook_get(xbox_path_redirect), &redirect_all);
    }
    EXPECT_EQ(g_redirect_calls, 0);
    ASSERT_NE(clip.data, nullptr);
    EXPECT_EQ(word(clip.data, 8), 750u);
    EXPECT_EQ(clip.size, word(clip.data, 20));
    // Entry i is the forest troll's bone whose track goes to his bone i, and 255 means that his
    // bone gets no track. His bone 4, for example, takes the track of bone 7; the source bones 4,
    // 5 and 6 are not used.
    const uint8_t order[kTroll] = {0,  1,  2,  3,  7,  8,  9,  10, 11, 12, 13, 14, 15,  16, 17, 18, 19, 20, 21,
                                   255, 22, 23, 24, 255, 25, 26, 27, 28, 29, 30, 31, 35, 32, 33, 34, 36, 37, 38,
                                   39, 40, 41, 42, 46, 43, 44, 45, 47, 48, 49, 50, 51, 52, 53, 54, 55, 255};
    for (uint32_t i = 0; i < kTroll; i++) {
        const uint32_t entry = word(clip.data, word(clip.data, 32) + 4 * i);
        if (order[i] == 255) {
            EXPECT_EQ(entry, 0u) << i;
            continue;
        }
        ASSERT_NE(entry, 0u) << i;
        // Past the 4 run counts, the one rotation key of 8 bytes and the 2 bytes of time lies the
        // x of the position key, the source bone's number.
        EXPECT_EQ(static_cast<int16_t>(get16(clip.data + entry + 4 + 8 + 2)), order[i]) << i;
    }
}

TEST_F(NpcClipsTest, ThrowNeedsAWholeBankInAUsablePack) {
    const Bytes his = troll_bank().bank;
    struct Case {
        const char* name;
        Bytes pack;
        bool built;
    };
    Bytes far_track = forest_troll_bank();
    // The word at 16 of a bank gives the offset of its clip table, and the entry for 66 leads to
    // the clip.
    const uint32_t clip66 = anim_get32(far_track, anim_get32(far_track, 16) + 4 * 66);
    // The clip's offset is added because the track table's offset counts from the clip. The value
    // written lies far past the clip's end, while the other 55 tracks stay as they were.
    anim_put32(far_track, clip66 + anim_get32(far_track, clip66 + 32) + 4 * 7, 0x00FFFFF0);  // bone 7's track
    Bytes huge_count = PackBuilder().add(150, 34993780, forest_troll_bank()).bytes();
    anim_put32(huge_count, anim_get32(huge_count, 4), 1000);  // 1000 entries in a short tail
    // The tail is cut or filled with zeros to 100 bytes from the directory's start, too few for
    // the count that it now claims.
    huge_count.resize(anim_get32(huge_count, 4) + 100, 0);
    const Case cases[] = {
        {"usable", PackBuilder().add(150, 34993780, forest_troll_bank()).bytes(), true},
        {"a directory of 1000 entries in 100 bytes", huge_count, false},
        {"another id", PackBuilder().add(150, 34993781, forest_troll_bank()).bytes(), false},
        {"another type", PackBuilder().add(151, 34993780, forest_troll_bank()).bytes(), false},
        {"55 bones", PackBuilder().add(150, 34993780, forest_troll_bank(55)).bytes(), false},
        {"66 clips", PackBuilder().add(150, 34993780, forest_troll_bank(kTroll, 66)).bytes(), false},
        {"a track past clip 66", PackBuilder().add(150, 34993780, far_track).bytes(), false},
    };
    // The pack is written anew under the same name in each round, so the builder has to read the
    // file again for each call.
    for (const Case& k : cases) {
        const std::filesystem::path p = game / "worlds/14THIC2.bfa";
        std::filesystem::create_directories(p.parent_path());
        write_all(p, std::string(k.pack.begin(), k.pack.end()));
        Owned clip;
        clip.data = troll_throw_clip(his.data(), his.size(), &clip.size);
        EXPECT_EQ(clip.data != nullptr, k.built) << k.name;
    }
    set_switch("MK_TROLLBOWTHROW", "1");
    Owned off;
    off.data = troll_throw_clip(his.data(), his.size(), &off.size);
    EXPECT_EQ(off.data, nullptr);
    set_switch("MK_TROLLBOWTHROW", nullptr);
    // His bank must be a troll's.
    const Bytes small = bank_of(4, {clip_of(100, 4, {})});
    Owned not_troll;
    not_troll.data = troll_throw_clip(small.data(), small.size(), &not_troll.size);
    EXPECT_EQ(not_troll.data, nullptr);
}

// --- damaged input ---------------------------------------------------------------

// Every builder over every cut of its clip or bank, each in a buffer of
// exactly its size (the address sanitizer finds a read past it).
TEST_F(NpcClipsTest, CutInputsAreRefusedOrReadInside) {
    const Bytes windup = slow_windup(0.05f);
    const Bytes wind_bank = bank_of(kTroll, {windup});
    const TrollBank troll = troll_bank();
    const Bytes hero = hero_knock(800);
    std::vector<uint8_t> out(1 << 16);
    // Copies the first n bytes into a block of their own, so that a read past n leaves the block.
    // For n = 0 one byte is allocated, but the builders are still told 0.
    auto exact = [](const Bytes& b, size_t n) {
        std::unique_ptr<uint8_t[]> p(new uint8_t[n ? n : 1]);
        std::memcpy(p.get(), b.data(), n);
        return p;
    };
    for (size_t n = 0; n <= windup.size(); n += 7) {
        const auto clip = exact(windup, n);
        uint32_t a, b, start;
        const uint32_t range = npc_clip_range(wind_bank.data(), wind_bank.size(), clip.get(), n, out.data(), out.size(),
                                              0, 400, 0, 3, 8);
        EXPECT_LE(range, out.size());
        // A shortened clip may be refused or still cut, so the check is on the size alone: it must
        // not exceed the module's buffer.
        EXPECT_LE(npc_attack_slice(skin_row("troll"), 41, 0, wind_bank.data(), wind_bank.size(), clip.get(), n, &start),
                  kNativeClipBytes);
        // The rewrite is tried at every seventh of these cuts and at the last one.
        if (n % 49 == 0 || n + 7 > windup.size()) {
            EXPECT_LE(troll_attack_wind(wind_bank.data(), wind_bank.size(), clip.get(), n, &a, &b), kNativeClipBytes);
        }
        // troll_native_damage writes to its target, so it gets a fresh copy each time; then the
        // roles change, and the cut clip is the target.
        Bytes target = windup;
        troll_native_damage(target.data(), target.size(), clip.get(), n);
        const auto mine = exact(windup, n);
        troll_native_damage(mine.get(), n, windup.data(), windup.size());
    }
    const GroundBank g = ground_bank();
    // The step spreads about a hundred cuts over the bank, whatever its size.
    for (size_t n = 0; n <= troll.bank.size(); n += troll.bank.size() / 97 + 1) {
        const auto bank = exact(troll.bank, n);
        Owned knock, lying;
        knock.data = troll_knock_clip(30, hero.data(), hero.size(), bank.get(), n, &knock.size);
        // A clip may come only from the whole bank: clip 34 is its last, and the knock clip needs
        // it.
        if (knock.data) { EXPECT_EQ(n, troll.bank.size()); }
    }
    for (size_t n = 0; n <= g.bank.size(); n += 5) {
        const auto bank = exact(g.bank, n);
        Owned lying;
        lying.data = ground_clip(28, skin_row("pellin"), hero.data(), hero.size(), bank.get(), n, &lying.size);
        // Clip 27 is not the last thing in this bank, so a build from a shortened one is not ruled
        // out here. If one succeeds, its header must agree with the returned size.
        if (lying.data) { EXPECT_EQ(word(lying.data, 20), lying.size); }
    }
    // The hero's clip is small enough to try at each length. There is nothing to expect of the
    // results: the calls are made for the reads inside them, and the holders free what was built.
    for (size_t n = 0; n <= hero.size(); n++) {
        const auto clip = exact(hero, n);
        Owned lying;
        lying.data = ground_clip(28, skin_row("pellin"), clip.get(), n, g.bank.data(), g.bank.size(), &lying.size);
        Owned knock;
        knock.data = troll_knock_clip(28, clip.get(), n, troll.bank.data(), troll.bank.size(), &knock.size);
    }
}

}  // namespace npc_clips_cases
}  // namespace vavodo_test
