// Clip measures on planted clips: the key codec, one bone's track, the
// damage window, root travel, stride and swing measures, the hit window's
// peak, the strike time map and the skins' shot families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "anim_builder.h"
#include "hero_anim_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/clip_measures.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks functions that read raw clip bytes: some decode keys or scan one table, others pose a
// skeleton bank over time and follow one bone. moving_clip plants position keys on a single bone,
// with_hits appends hit tables to such a clip, and two_bones supplies the bank for the posed
// measures. Lengths are passed apart from the data, so a test can cut a clip short without
// rebuilding it. Outputs are often preset to odd values such as 5, 9 or 77 to tell a written
// result from an untouched one. Switches and the skin table are shared state that two tests
// change.
class ClipMeasures : public HeroAnimTest {};

// A hit entry: its time and bone (the hit times table) and the first word
// of its 24-byte record.
struct HitRow {
    // The damage window cases turn on time and word, while the weapon peak cases leave the word 0
    // and turn on time and bone.
    uint16_t time, bone;
    uint32_t word;
};

// The clip with hit tables appended after its tail start: times, then records.
Bytes with_hits(Bytes clip, const std::vector<HitRow>& hits) {
    // Each table's offset is the clip's size before the resize that makes room for it. For two
    // hits on a clip of N bytes the times start at N, the records at N + 8, and the clip ends at N
    // + 56.
    const uint32_t times = static_cast<uint32_t>(clip.size());
    clip.resize(times + 4 * hits.size(), 0);
    for (size_t i = 0; i < hits.size(); i++) {
        anim_put16(clip, times + 4 * i, hits[i].time);
        anim_put16(clip, times + 4 * i + 2, hits[i].bone);
    }
    const uint32_t records = static_cast<uint32_t>(clip.size());
    clip.resize(records + 24 * hits.size(), 0);
    for (size_t i = 0; i < hits.size(); i++) anim_put32(clip, records + 24 * i, hits[i].word);
    anim_put32(clip, 48, static_cast<uint32_t>(hits.size()));
    anim_put32(clip, 52, times);
    anim_put32(clip, 56, records);
    // The size word is written after both tables are in place; a reader that goes by this word, as
    // hero_still does for the hero's clip, would otherwise stop before them.
    anim_put32(clip, 20, static_cast<uint32_t>(clip.size()));
    return clip;
}

// A clip whose bone `bone` of `bones` has these position keys (and no
// rotation keys); the other bones have no track.
Bytes moving_clip(uint32_t duration, uint32_t bones, uint32_t bone, const std::vector<KeyRow>& pos) {
    AnimRow a;
    a.duration = duration;
    // Every bone gets a track row, and only the chosen one is filled, so `bone` must be below
    // `bones`.
    a.tracks.resize(bones);
    TrackRow t;
    t.pos = pos;
    a.tracks[bone] = t;
    return anim_bytes(a);
}

// A two-bone chain: bone 1 one unit above bone 0.
Bytes two_bones() {
    ModelRow m;
    m.bones = bone_chain(2);
    return aniz_image(m);
}

Bytes key_bytes(const KeyRow& k) {
    Bytes b(8, 0);
    anim_put16(b, 0, k.word);
    anim_put16(b, 2, static_cast<uint16_t>(k.x));
    anim_put16(b, 4, static_cast<uint16_t>(k.y));
    anim_put16(b, 6, static_cast<uint16_t>(k.z));
    return b;
}

// Index 0 is the time word, so x, y and z are 1, 2 and 3.
int16_t component(const Bytes& key, int i) { return static_cast<int16_t>(key[2 * i] | key[2 * i + 1] << 8); }

// --- the key codec -------------------------------------------------------------

TEST_F(ClipMeasures, DecodesKeysAsTheSamplersDo) {
    struct Case {
        KeyRow key;
        float q[4];
    };
    const float h = 1.0f / std::sqrt(2.0f);
    // Components are stored in 1/32768ths, so 23170 is about 0.7071, and w is rebuilt from unit
    // length. In the last row the stored y of -0.7071 becomes +0.7071 in the conjugate, then the
    // flag negates the whole quaternion, giving w and y of -0.7071.
    const Case cases[] = {
        {{0, 0, 0, 0}, {1, 0, 0, 0}},
        {{0x8000, 0, 0, 0}, {-1, 0, 0, 0}},
        {{0x7FFF, 0, 0, 0}, {1, 0, 0, 0}},  // time bits only
        // A key stands for the conjugate of its stored components.
        {{5, 23170, 0, 0}, {h, -h, 0, 0}},
        {{5, 0, 23170, 0}, {h, 0, -h, 0}},
        {{5, 0, 0, 23170}, {h, 0, 0, -h}},
        {{5, 32767, 32767, 0}, {0, -h, -h, 0}},  // beyond unit length: w 0, normalised
        {{0x8005, 0, -23170, 0}, {-h, 0, -h, 0}},
    };
    for (const Case& c : cases) {
        const Bytes k = key_bytes(c.key);
        float q[4], sampled[4];
        mq_key(k.data(), q);
        // With a single key the sampler returns that key whatever its time, so its output at 0 ms
        // can be compared with the plain decoding.
        ASSERT_EQ(rt_qsample(k.data(), 1, 0, sampled), 1);
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(q[i], c.q[i], 5e-5) << c.key.word << " " << i;
            // Exact equality, not nearness: both paths have to decode a key to the same floats.
            EXPECT_EQ(q[i], sampled[i]);
        }
    }
}

TEST_F(ClipMeasures, TheExactEncodingKeepsWsSignThroughTheFlag) {
    const float q[4] = {-0.6f, 0.48f, -0.64f, 0.0f};
    Bytes k(8, 0);
    // The top bit passed in does not count; w's sign decides it. The components round to the
    // nearest step: 0.48 x 32768 = 15728.64 becomes 15729, and -0.64 x 32768 = -20971.52 becomes
    // -20972.
    mq_key_encode_exact(k.data(), 0xFFFF, q);
    EXPECT_EQ(k[0] | k[1] << 8, 0xFFFF);  // time bits 0x7FFF, the flag for the negative w
    // The conjugate stored, negated whole for the flag: x, y, z as they are.
    EXPECT_EQ(component(k, 1), 15729);
    EXPECT_EQ(component(k, 2), -20972);
    EXPECT_EQ(component(k, 3), 0);
    float back[4];
    mq_key(k.data(), back);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(back[i], q[i], 2e-4) << i;
    const float positive[4] = {0.6f, 0.48f, -0.64f, 0.0f};
    // The flag is passed in set, yet comes out clear because w is positive.
    mq_key_encode_exact(k.data(), 0x8123, positive);
    EXPECT_EQ(k[0] | k[1] << 8, 0x0123);
    EXPECT_EQ(component(k, 1), -15729);  // the conjugate stored
    EXPECT_EQ(component(k, 2), 20972);
    mq_key(k.data(), back);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(back[i], positive[i], 2e-4) << i;
}

TEST_F(ClipMeasures, TheNegatedEncodingKeepsTheWordAndTheRotation) {
    const float q[4] = {-0.6f, 0.48f, -0.64f, 0.0f};
    for (uint16_t word : {uint16_t{0x0042}, uint16_t{0x8042}}) {
        Bytes k = key_bytes({word, 1, 2, 3});
        // This encoder leaves the time word alone, flag included, and only replaces the
        // components. With a negative w it stores x, y and z unchanged, which is the conjugate of
        // -q; a key without the flag thus decodes to -q, and one with the flag is negated back to
        // q.
        mq_key_encode_negated(k.data(), q);
        EXPECT_EQ(k[0] | k[1] << 8, word);
        EXPECT_EQ(component(k, 1), 15729);
        EXPECT_EQ(component(k, 2), -20972);
        float back[4];
        mq_key(k.data(), back);
        const float sign = word & 0x8000 ? 1.0f : -1.0f;  // q itself with the flag, -q (the same rotation) without
        for (int i = 0; i < 4; i++) EXPECT_NEAR(back[i], sign * q[i], 2e-4) << word << " " << i;
    }
}

TEST_F(ClipMeasures, EncodedComponentsSaturate) {
    struct Case {
        float c;
        int16_t stored;
    };
    // Values are rounded, then held to the int16 range: 1.0 would be 32768 and becomes 32767,
    // while -1.0 fits as -32768. NaN needs its own branch, since converting it to an integer is
    // undefined in C++.
    const Case cases[] = {
        {1.0f, 32767},   {2.0f, 32767},   {0.99998f, 32767}, {-1.0f, -32768}, {-2.0f, -32768},
        {-0.99997f, -32767}, {0.5f, 16384}, {1.5f / 32768, 2}, {-1.5f / 32768, -2}, {NAN, 0},
    };
    for (const Case& c : cases) {
        Bytes k(8, 0);
        const float q[4] = {1.0f, -c.c, 0, 0};  // stored as its conjugate: c.c
        mq_key_encode_exact(k.data(), 0, q);
        EXPECT_EQ(component(k, 1), c.stored) << c.c;
        // With a positive w the negated encoder also stores the conjugate, so both encoders must
        // give the same component here.
        Bytes n(8, 0);
        mq_key_encode_negated(n.data(), q);
        EXPECT_EQ(component(n, 1), c.stored) << c.c;
    }
}

// --- one bone's track -------------------------------------------------------------

TEST_F(ClipMeasures, TracksSampleOneBone) {
    AnimRow a;
    a.duration = 100;
    a.tracks.resize(3);
    TrackRow rotating;
    rotating.rot = {rot_key(0, {}), rot_key(100, axis_angle(0, 0, 1, 1.0f))};
    rotating.pos = {pos_key(0, 0, 0, 0), pos_key(100, 512, -256, 100)};
    a.tracks[1] = rotating;
    TrackRow moving;  // positions only
    moving.pos = {pos_key(10, 7, 8, 9)};
    a.tracks[2] = moving;
    const Bytes clip = anim_bytes(a);
    float r[4], p[3];
    // Halfway between the keys at 0 and 100 ms, a turn of 1 rad has reached 0.5 rad.
    ASSERT_EQ(tr_track(clip.data(), clip.size(), 1, 50, r, p), 1);
    const Quat half = axis_angle(0, 0, 1, 0.5f);
    EXPECT_NEAR(r[0], half.w, 1e-4);
    EXPECT_NEAR(r[3], half.z, 1e-4);
    // tr_track returns positions in stored units: the midpoint of 0 and 512 is 256. root_net and
    // the posed measures divide by 256 instead.
    EXPECT_NEAR(p[0], 256, 1e-4);
    EXPECT_NEAR(p[1], -128, 1e-4);
    EXPECT_NEAR(p[2], 50, 1e-4);
    // A lone position key at 10 ms still holds at 50 ms, and a track without rotation keys yields
    // the identity.
    ASSERT_EQ(tr_track(clip.data(), clip.size(), 2, 50, r, p), 1);
    EXPECT_EQ(r[0], 1.0f);
    EXPECT_EQ(r[1] + r[2] + r[3], 0.0f);
    EXPECT_EQ(p[0], 7.0f);
    EXPECT_EQ(p[2], 9.0f);
    // The presets show that a bone without a track counts as success and has the identity and a
    // zero position written for it.
    r[0] = p[0] = 5;
    ASSERT_EQ(tr_track(clip.data(), clip.size(), 0, 50, r, p), 1);  // no track
    EXPECT_EQ(r[0], 1.0f);
    EXPECT_EQ(p[0], 0.0f);
}

TEST_F(ClipMeasures, TracksRefuseWhatDoesNotFitOrHasFurtherRuns) {
    AnimRow a;
    a.tracks.resize(2);
    TrackRow t;
    t.rot = {rot_key(0, {})};
    t.pos = {pos_key(0, 1, 2, 3)};
    a.tracks[0] = t;
    // The track head has one count byte for each of four runs, and tr_track reads only the first
    // two. A nonzero count in byte 2 or 3 therefore refuses the track, and clearing both makes it
    // readable again.
    t.run3 = 1;
    a.tracks[1] = t;
    AnimLayout l;
    const Bytes clip = anim_bytes(a, &l);
    float r[4], p[3];
    EXPECT_EQ(tr_track(clip.data(), clip.size(), 1, 0, r, p), 0);  // a third run
    Bytes fourth = clip;
    fourth[l.track[1] + 2] = 0;
    fourth[l.track[1] + 3] = 1;
    EXPECT_EQ(tr_track(fourth.data(), fourth.size(), 1, 0, r, p), 0);
    fourth[l.track[1] + 3] = 0;
    EXPECT_EQ(tr_track(fourth.data(), fourth.size(), 1, 0, r, p), 1);
    // The bone's entry past the clip, then the track's keys cut short.
    Bytes far = clip;
    // Word 32 is the offset of the track table. At 4 bytes before the end only bone 0's entry
    // fits, so bone 1's lies outside.
    anim_put32(far, 32, static_cast<uint32_t>(far.size() - 4));
    EXPECT_EQ(tr_track(far.data(), far.size(), 1, 0, r, p), 0);
    // One rotation and one position key take 16 bytes after the 4-byte head, so 15 must fail and
    // 16 must pass.
    EXPECT_EQ(tr_track(clip.data(), l.track[0] + 4 + 15, 0, 0, r, p), 0);
    EXPECT_EQ(tr_track(clip.data(), l.track[0] + 4 + 16, 0, 0, r, p), 1);
    // Four bytes per entry times 0x40000000 is 2^32, so a 32-bit product would wrap to 0 and look
    // like bone 0.
    EXPECT_EQ(tr_track(clip.data(), clip.size(), 0x40000000, 0, r, p), 0);
    EXPECT_EQ(tr_track(clip.data(), 35, 0, 0, r, p), 0);
}

// --- the damage window ---------------------------------------------------------------

TEST_F(ClipMeasures, FindsTheDamageWindow) {
    struct Case {
        const char* what;
        std::vector<HitRow> hits;
        int found;
        uint32_t open, close;
    };
    // Only records whose low byte is 4 count, and there must be exactly two: 0x204, then 0x1004 in
    // a later record, with a strictly later time that is at most the duration. The result is a
    // pair of record indices, not times: in the first row 0x305 is passed over, so the pair is 1
    // and 2.
    const std::vector<Case> cases = {
        {"open then close", {{10, 3, 0x305}, {20, 3, 0x204}, {80, 3, 0x1004}}, 1, 1, 2},
        {"close at the duration", {{20, 3, 0x204}, {100, 3, 0x1004}}, 1, 0, 1},
        {"close past the duration", {{20, 3, 0x204}, {101, 3, 0x1004}}, 0, 0, 0},
        {"three of first byte 4", {{20, 3, 0x204}, {50, 3, 0x304}, {80, 3, 0x1004}}, 0, 0, 0},
        {"close before open", {{80, 3, 0x204}, {20, 3, 0x1004}}, 0, 0, 0},
        {"equal times", {{20, 3, 0x204}, {20, 3, 0x1004}}, 0, 0, 0},
        {"close record first", {{20, 3, 0x1004}, {80, 3, 0x204}}, 0, 0, 0},
        {"other words", {{20, 3, 0x104}, {80, 3, 0x1004}}, 0, 0, 0},
        {"one record", {{20, 3, 0x204}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes clip = with_hits(moving_clip(100, 1, 0, {}), c.hits);
        uint32_t pair[2] = {77, 77};
        EXPECT_EQ(troll_damage_pair(clip.data(), clip.size(), pair), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(pair[0], c.open) << c.what;
            EXPECT_EQ(pair[1], c.close) << c.what;
        } else {
            // On failure the caller's pair is left as it was.
            EXPECT_EQ(pair[0], 77u) << c.what;
        }
    }
}

TEST_F(ClipMeasures, TheDamageWindowCountsAtMost64RecordsInsideTheClip) {
    std::vector<HitRow> hits(64, HitRow{5, 0, 0x105});
    hits[10] = {20, 3, 0x204};
    hits[63] = {90, 3, 0x1004};
    Bytes clip = with_hits(moving_clip(100, 1, 0, {}), hits);
    uint32_t pair[2];
    ASSERT_EQ(troll_damage_pair(clip.data(), clip.size(), pair), 1);
    EXPECT_EQ(pair[1], 63u);
    EXPECT_EQ(troll_damage_pair(clip.data(), clip.size() - 1, pair), 0);  // the records' end cut
    EXPECT_EQ(troll_damage_pair(nullptr, clip.size(), pair), 0);
    // This count also asks for a record that is not there. The clip below really holds 65 records,
    // so there the limit of 64 alone must refuse it.
    anim_put32(clip, 48, 65);
    EXPECT_EQ(troll_damage_pair(clip.data(), clip.size(), pair), 0);
    hits.push_back({5, 0, 0x105});
    const Bytes more = with_hits(moving_clip(100, 1, 0, {}), hits);
    EXPECT_EQ(troll_damage_pair(more.data(), more.size(), pair), 0);
    const Bytes two = with_hits(moving_clip(100, 1, 0, {}), {{20, 3, 0x204}, {80, 3, 0x1004}});
    Bytes times_out = two;
    // Two 4-byte entries from 0xFFFFFFFC end at 4 if the sum wraps in 32 bits, which would look
    // like a table inside the clip.
    anim_put32(times_out, 52, 0xFFFFFFFC);
    EXPECT_EQ(troll_damage_pair(times_out.data(), times_out.size(), pair), 0);
    EXPECT_EQ(troll_damage_pair(two.data(), 63, pair), 0);
}

// --- root travel ---------------------------------------------------------------------

TEST_F(ClipMeasures, RootNetIsTheLastKeyLessTheFirst) {
    // The result is in units of 256 stored steps: (1024 - 256) / 256 = 3 and (-256 - 512) / 256 =
    // -3. The middle key and the height play no part.
    const Bytes clip =
        moving_clip(100, 2, 0, {pos_key(0, 256, 512, 9), pos_key(50, 0, 0, 0), pos_key(100, 1024, -256, 7)});
    float x = 0, y = 0;
    ASSERT_EQ(root_net(clip.data(), clip.size(), &x, &y), 1);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, -3.0f);
    const Bytes one = moving_clip(100, 1, 0, {pos_key(0, 900, 900, 900)});
    x = y = 5;
    ASSERT_EQ(root_net(one.data(), one.size(), &x, &y), 1);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

// Both outputs must be set to 0 on each failure, so a caller that ignores the return value sees no
// travel. Travel is read from bone 0 only; a clip that moves bone 1 counts as having no root
// track.
TEST_F(ClipMeasures, RootNetFailsWithZeroTravel) {
    const Bytes moving = moving_clip(100, 2, 0, {pos_key(0, 0, 0, 0), pos_key(100, 1024, 0, 0)});
    const Bytes other_bone = moving_clip(100, 2, 1, {pos_key(0, 0, 0, 0), pos_key(100, 1024, 0, 0)});
    AnimRow rot_only;
    rot_only.tracks.resize(1);
    TrackRow t;
    t.rot = {rot_key(0, {})};
    rot_only.tracks[0] = t;
    const Bytes turning = anim_bytes(rot_only);
    struct Case {
        const char* what;
        const Bytes* clip;
        uint64_t length;
    };
    const Case cases[] = {
        {"shorter than 48", &moving, 47},
        {"keys cut", &moving, moving.size() - 1},
        {"no track", &other_bone, other_bone.size()},
        {"no position keys", &turning, turning.size()},
    };
    for (const Case& c : cases) {
        float x = 5, y = 5;
        EXPECT_EQ(root_net(c.clip->data(), c.length, &x, &y), 0) << c.what;
        EXPECT_EQ(x, 0.0f) << c.what;
        EXPECT_EQ(y, 0.0f) << c.what;
    }
}

TEST_F(ClipMeasures, BoneTravelIsTheFarthestHorizontalKey) {
    const Bytes clip =
        moving_clip(100, 2, 1, {pos_key(0, 10, 10, 0), pos_key(30, 310, 410, -999), pos_key(60, 40, 50, 0)});
    // Distances are from the first key, in stored units: (300, 400) gives 500 at 30 ms, although
    // the last key is only 50 away. The height of -999 is ignored. Failure is -1, which keeps it
    // apart from the 0 of a single key.
    EXPECT_EQ(bone_travel(clip.data(), clip.size(), 1), 500.0f);
    EXPECT_EQ(bone_travel(clip.data(), clip.size(), 0), -1.0f);  // no track
    EXPECT_EQ(bone_travel(clip.data(), clip.size() - 1, 1), -1.0f);
    const Bytes one = moving_clip(100, 1, 0, {pos_key(0, 10, 10, 0)});
    EXPECT_EQ(bone_travel(one.data(), one.size(), 0), 0.0f);
    const Bytes none = moving_clip(100, 1, 0, {});
    EXPECT_EQ(bone_travel(none.data(), none.size(), 0), -1.0f);
}

TEST_F(ClipMeasures, RootKeysAreLoggedUpTo12) {
    std::vector<KeyRow> keys;
    // The flag bit is set in every key's word, so the expected times of 0, 10, 20 and so on hold
    // only if the log masks it out.
    for (int i = 0; i < 13; i++) keys.push_back(pos_key(static_cast<uint16_t>(0x8000 | (10 * i)), i, -i, 2 * i));
    const Bytes root = moving_clip(200, 2, 0, keys);
    const Bytes other = moving_clip(200, 2, 1, keys);
    {
        LogLines log;
        bone_travel(root.data(), root.size(), 0);
        EXPECT_EQ(log.text(), "");  // not without the switch
    }
    set_switch("MK_ROOTKEYS", "1");
    LogLines log;
    bone_travel(root.data(), root.size(), 0);
    // Bone 1 has the same keys but must add nothing to the log. The line states the full count of
    // 13 while listing 12 keys.
    bone_travel(other.data(), other.size(), 1);
    std::string expected = "[ROOTK] 13 keys:";
    for (int i = 0; i < 12; i++)
        expected += " [" + std::to_string(10 * i) + " " + std::to_string(i) + " " + std::to_string(-i) + " " +
                    std::to_string(2 * i) + "]";
    EXPECT_EQ(log.text(), expected + "\n");
}

TEST_F(ClipMeasures, HeIsStillWhenHisRootTravelsFourTimesTheHeros) {
    const auto root = [](int16_t far) {
        return moving_clip(100, 1, 0, {pos_key(0, 0, 0, 0), pos_key(100, far, 0, 0)});
    };
    const Bytes hero = root(100), none = moving_clip(100, 1, 0, {});
    struct Case {
        const char* what;
        Bytes hero, his;
        int still;
    };
    // The test is strict: 500 is more than 4 x 100, but 400 is not. With a hero travel of 0 even
    // the smallest movement counts, and 0 against 0 does not. A clip that cannot be measured gives
    // 0 on either side.
    const std::vector<Case> cases = {
        {"five times", hero, root(500), 1},
        {"four times", hero, root(400), 0},
        {"the hero still", root(0), root(1), 1},
        {"neither moves", root(0), root(0), 0},
        {"the hero without root keys", none, root(500), 0},
        {"he without root keys", hero, none, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(hero_still(c.hero.data(), c.his.data(), c.his.size()), c.still) << c.what;
    // The hero's clip is measured over its own size word.
    Bytes cut = root(100);
    // hero_still takes no length for the hero's clip. One byte less in its size word cuts the last
    // key, and the measure fails.
    anim_put32(cut, 20, static_cast<uint32_t>(cut.size() - 1));
    const Bytes far = root(500);
    EXPECT_EQ(hero_still(cut.data(), far.data(), far.size()), 0);
    EXPECT_EQ(hero_still(nullptr, far.data(), far.size()), 0);
}

// --- poses over time ------------------------------------------------------------------

TEST_F(ClipMeasures, StrideIsTheLargerHorizontalRangeEvery33Ms) {
    const Bytes bank = two_bones();
    // Bone 1 walks 10 units in x and 5 in -y over 100 ms; bone 0 stays.
    const Bytes clip = moving_clip(100, 2, 1, {pos_key(0, 0, 0, 0), pos_key(100, 2560, -1280, 0)});
    // Poses are taken at 0, 33, 66 and 99 ms, the duration itself included, so 98 ms stops at 66
    // and 99 ms does not. The range is the larger of x and y, not the diagonal: 9.9 in x wins over
    // 4.95 in y.
    EXPECT_NEAR(stride_len(bank.data(), bank.size(), clip.data(), clip.size(), 1, 100), 9.9f, 1e-4);  // 0..99
    EXPECT_NEAR(stride_len(bank.data(), bank.size(), clip.data(), clip.size(), 1, 98), 6.6f, 1e-4);   // 0..66
    EXPECT_NEAR(stride_len(bank.data(), bank.size(), clip.data(), clip.size(), 1, 99), 9.9f, 1e-4);
    EXPECT_EQ(stride_len(bank.data(), bank.size(), clip.data(), clip.size(), 1, 0), 0.0f);
    EXPECT_EQ(stride_len(bank.data(), bank.size(), clip.data(), clip.size(), 2, 100), 0.0f);  // no such bone
    EXPECT_EQ(stride_len(bank.data(), 80, clip.data(), clip.size(), 1, 100), 0.0f);
    const Bytes sideways = moving_clip(100, 2, 1, {pos_key(0, 0, 0, 0), pos_key(100, 256, -2560, 0)});
    EXPECT_NEAR(stride_len(bank.data(), bank.size(), sideways.data(), sideways.size(), 1, 100), 9.9f, 1e-4);
    // Past the keys' last time every pose is the same: a long duration still ends.
    EXPECT_NEAR(stride_len(bank.data(), bank.size(), clip.data(), clip.size(), 1, 0xFFFFFFFFu), 10.0f, 1e-4);
}

TEST_F(ClipMeasures, TheSwingPeakIsTheFastestStepInsideTheClip) {
    const Bytes bank = two_bones();
    // Steps of 1, 2 and 10 units ending at 33, 66 and 99 ms.
    const Bytes clip = moving_clip(100, 2, 1,
                                   {pos_key(0, 0, 0, 0), pos_key(33, 256, 0, 0), pos_key(66, 768, 0, 0),
                                    pos_key(99, 3328, 0, 0)});
    float peak = 0;
    EXPECT_EQ(swing_peak(bank.data(), bank.size(), clip.data(), clip.size(), 1, 100, &peak), 49);  // 66 - 16.5
    // The peak is the squared length of the step, here 2 x 2. A step counts if it ends between 12
    // % and 92 % of the duration; at 100 ms that drops the 10-unit step ending at 99. The time is
    // the middle of the step, 49.5 cut to 49.
    EXPECT_NEAR(peak, 4.0f, 1e-4);
    // 99 ms lies inside 92 % of 120 ms.
    EXPECT_EQ(swing_peak(bank.data(), bank.size(), clip.data(), clip.size(), 1, 120, &peak), 82);
    EXPECT_NEAR(peak, 100.0f, 1e-3);
    // 92 % of 33 ms comes before the first step's end: none qualifies.
    EXPECT_EQ(swing_peak(bank.data(), bank.size(), clip.data(), clip.size(), 1, 33, &peak), -1);
    EXPECT_EQ(peak, -1.0f);
}

TEST_F(ClipMeasures, TheSwingPeakRefusesShortClipsAndMissingBones) {
    const Bytes bank = two_bones();
    const Bytes clip = moving_clip(100, 2, 1, {pos_key(0, 0, 0, 0), pos_key(99, 3328, 0, 0)});
    struct Case {
        const char* what;
        uint32_t bone, duration;
        uint64_t bank_size;
        float peak;
    };
    // The peak tells the failures apart: -1 when the clip is too short for a step, 0 when the bone
    // or the skeleton is refused.
    const Case cases[] = {
        {"32 ms", 1, 32, bank.size(), -1.0f},
        {"a bone above 127", 128, 100, bank.size(), 0.0f},
        {"a bone not posed", 2, 100, bank.size(), 0.0f},
        {"a skeleton that does not pose", 1, 100, 100, 0.0f},
    };
    for (const Case& c : cases) {
        float peak = 9;
        EXPECT_EQ(swing_peak(bank.data(), c.bank_size, clip.data(), clip.size(), c.bone, c.duration, &peak), -1)
            << c.what;
        EXPECT_EQ(peak, c.peak) << c.what;
    }
}

TEST_F(ClipMeasures, TheSwingPeakOfALongDurationComesAfterTheLastKey) {
    const Bytes bank = two_bones();
    const Bytes clip = moving_clip(100, 2, 1, {pos_key(0, 0, 0, 0), pos_key(99, 3328, 0, 0)});
    float peak = 9;
    // 12 % of 300000 ms is 36000: the first still step after it ends at 36003.
    EXPECT_EQ(swing_peak(bank.data(), bank.size(), clip.data(), clip.size(), 1, 300000, &peak), 35986);
    // A still step has length 0, which beats the starting value of -1, and later equal steps do
    // not replace it. The time is 36003 - 16.5, cut to 35986.
    EXPECT_EQ(peak, 0.0f);
    // The one step that moves (ending at 9042 ms) beats every still one.
    const Bytes late =
        moving_clip(30000, 2, 1, {pos_key(0, 0, 0, 0), pos_key(9009, 0, 0, 0), pos_key(9042, 512, 0, 0)});
    EXPECT_EQ(swing_peak(bank.data(), bank.size(), late.data(), late.size(), 1, 40000, &peak), 9025);
    EXPECT_NEAR(peak, 4.0f, 1e-4);
    // 12 % of the longest duration lies past every key: the first still step after it, at once.
    EXPECT_GT(swing_peak(bank.data(), bank.size(), late.data(), late.size(), 1, 0xFFFFFFFFu, &peak), 515396075 - 40);
    EXPECT_EQ(peak, 0.0f);
}

TEST_F(ClipMeasures, TheWeaponPeakTakesTheLargestStepOfTheHitWindow) {
    const Bytes bank = two_bones();
    // Steps of 1, 3 and 2 units over 0-16, 16-32 and 32-48 ms.
    const Bytes moving = moving_clip(100, 2, 1,
                                     {pos_key(0, 0, 0, 0), pos_key(16, 256, 0, 0), pos_key(32, 1024, 0, 0),
                                      pos_key(48, 1536, 0, 0)});
    struct Case {
        const char* what;
        std::vector<HitRow> hits;
        int time;
        float peak;
    };
    // The window runs from the bone's earliest to its latest hit time, whatever their order, and
    // is walked in 16 ms steps. Entries of other bones and times past the duration are ignored.
    // From 0 to 48 the 3-unit step wins with 9 at its middle, 24 ms. A single time is returned as
    // it is if it lies strictly inside the clip, and a window under 16 ms has no whole step.
    // Without an entry, swing_peak decides: 1056 / 256 = 4.125 units at 33 ms, squared 17.015625.
    const std::vector<Case> cases = {
        {"window 0 to 48", {{48, 1, 0}, {0, 1, 0}, {20, 0, 0}}, 24, 9.0f},
        {"window 32 to 48", {{32, 1, 0}, {48, 1, 0}, {5, 0, 0}, {200, 1, 0}}, 40, 4.0f},
        {"one time inside", {{50, 1, 0}, {50, 1, 0}}, 50, 0.0f},
        {"one time at the duration", {{100, 1, 0}}, -1, 0.0f},
        {"one time at 0", {{0, 1, 0}}, -1, 0.0f},
        {"a window of 15 ms", {{20, 1, 0}, {35, 1, 0}}, -1, -1.0f},
        {"a window of 16 ms", {{16, 1, 0}, {32, 1, 0}}, 24, 9.0f},
        {"no entry of the bone: the swing", {{20, 0, 0}}, 16, 17.015625f},  // 4.125 units by 33 ms
    };
    for (const Case& c : cases) {
        const Bytes clip = with_hits(moving, c.hits);
        float peak = 9;
        EXPECT_EQ(npc_weapon_peak(bank.data(), bank.size(), clip.data(), clip.size(), 1, 100, &peak), c.time)
            << c.what;
        EXPECT_NEAR(peak, c.peak, 1e-4) << c.what;
    }
}

TEST_F(ClipMeasures, TheWeaponPeakRefusesDamagedInput) {
    const Bytes bank = two_bones();
    const Bytes clip = with_hits(moving_clip(100, 2, 1, {pos_key(0, 0, 0, 0), pos_key(48, 1536, 0, 0)}),
                                 {{0, 1, 0}, {48, 1, 0}});
    Bytes many = bank;
    anim_put32(many, 72, 129);
    Bytes times_out = clip;
    // Word 52 is the offset of the hit times. Two entries need 8 bytes and only 7 remain. Word 72
    // of the bank, changed above, is its bone count, one over the 128 allowed.
    anim_put32(times_out, 52, static_cast<uint32_t>(clip.size() - 7));
    struct Case {
        const char* what;
        const Bytes* bank;
        uint64_t bank_size;
        const Bytes* clip;
        uint64_t clip_size;
        uint32_t bone;
    };
    const Case cases[] = {
        {"a clip of 55 bytes", &bank, bank.size(), &clip, 55, 1},
        {"a bank of 75 bytes", &bank, 75, &clip, clip.size(), 1},
        {"a bone outside the bank", &bank, bank.size(), &clip, clip.size(), 2},
        {"a bank of 129 bones", &many, many.size(), &clip, clip.size(), 1},
        {"hit times outside the clip", &bank, bank.size(), &times_out, times_out.size(), 1},
    };
    for (const Case& c : cases) {
        float peak = 9;
        EXPECT_EQ(npc_weapon_peak(c.bank->data(), c.bank_size, c.clip->data(), c.clip_size, c.bone, 100, &peak), -1)
            << c.what;
        EXPECT_EQ(peak, 0.0f) << c.what;
    }
    float peak = 9;
    // The undamaged pair still works. The bone covers 2 units in each of three equal steps, and
    // the first one is kept, so its middle at 8 ms is returned.
    EXPECT_EQ(npc_weapon_peak(bank.data(), bank.size(), clip.data(), clip.size(), 1, 100, &peak), 8);
}

// --- the time map and the shot families --------------------------------------------------

TEST_F(ClipMeasures, StrikeMapPutsTheStrikeOnTheNewStrike) {
    struct Case {
        float t, r, a, g, h, n;
        uint32_t mapped;
    };
    // Up to a, time scales by g / a; after it, the rest of the old span is stretched over the rest
    // of the new one, and both give g at t = a. If a, g or h is 0, or h is not above a, plain t x
    // r is used. Results round half up, and the cap 0xFFFFFF00 is the largest float below 2^32, so
    // the conversion to uint32_t cannot overflow.
    const Case cases[] = {
        {300, 1.5f, 200, 150, 600, 900, 338},  // (900 - 150) x 100 / 400 + 150 = 337.5
        {100, 1.5f, 200, 150, 600, 900, 75},   // before the strike: t x g / a
        {200, 1.5f, 200, 150, 600, 900, 150},  // at the strike
        {600, 1.5f, 200, 150, 600, 900, 900},  // the hero's end on the new end
        {300, 1.5f, 200, 150, 200, 900, 450},  // h <= a: t x r
        {100, 1.5f, 0, 150, 600, 900, 150},    // no hero strike
        {100, 1.5f, 200, 0, 600, 900, 150},    // no new strike
        {100, 1.5f, 200, 150, 0, 900, 150},    // no hero duration
        {1, 0.5f, 0, 0, 0, 0, 1},              // 0.5 rounds up
        {1, 0.49f, 0, 0, 0, 0, 0},
        {-10, 1, 0, 0, 0, 0, 0},               // negatives 0
        {NAN, 1, 0, 0, 0, 0, 0},
        {1e30f, 1, 0, 0, 0, 0, 0xFFFFFF00u},
    };
    for (const Case& c : cases) EXPECT_EQ(strike_map(c.t, c.r, c.a, c.g, c.h, c.n), c.mapped) << c.t << " " << c.h;
}

TEST_F(ClipMeasures, ShotFamiliesFollowTheSkinKey) {
    // The list must grow with kSkinRows: entries left out would be filled with 0, which is a
    // family of its own, while -1 means none.
    const int expected[kSkinRows] = {-1, -1, 2, -1, -1, 1, 3, -1, -1, 3, -1, 2, 2, 2, -1, -1, -1, -1, -1, -1, -1};
    for (int row = 0; row < kSkinRows; row++) EXPECT_EQ(shot_kind(row), expected[row]) << row;
    EXPECT_EQ(shot_kind(-1), -1);
    EXPECT_EQ(shot_kind(1000), -1);
    set_switch("MK_MERVALD_SHOTSND", "1");
    // The switch gives row 1 family 0 and leaves row 0 without one.
    EXPECT_EQ(shot_kind(1), 0);
    EXPECT_EQ(shot_kind(0), -1);
    s_skins[3].key = "orc";  // read from the skin table (put back after the test)
    EXPECT_EQ(shot_kind(3), 2);
    // The same key that gives row 3 family 2 gives row 17 none, so the row matters as well as the
    // key.
    s_skins[17].key = "orc";
    EXPECT_EQ(shot_kind(17), -1);
    // A row without a key must be caught before any string comparison reads it.
    s_skins[4].key = nullptr;
    EXPECT_EQ(shot_kind(4), -1);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
