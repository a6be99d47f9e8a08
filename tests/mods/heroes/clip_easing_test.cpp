// Easing of composed attack clips on planted banks: the lead-in and
// lead-out weights around the blow's window, the next- and previous-key
// tests, the classes and bones never touched, and the preconditions that
// leave a clip as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "anim_builder.h"
#include "hero_anim_test.h"
#include "mods/heroes/clip_easing.h"
#include "mods/heroes/clip_measures.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks mq_ease, which rewrites rotation keys of a clip in place so that its two ends blend
// toward the idle pose held as clip 34 of his bank. A test describes the clip as a TimedClipRow,
// adds hits and events, turns it into bytes and passes them on with a planted bank and a class
// number. Expected poses come from the row's own keys sent through the same key codec, at offsets
// taken from the layout that timed_clip_bytes fills in. Refused input is checked by comparing the
// whole clip with a copy.
class ClipEasing : public HeroAnimTest {};

constexpr uint32_t kBones = 4;

// His idle pose of a bone.
Quat idle_of(uint32_t bone) { return axis_angle(0, 0, 1, 0.2f + 0.1f * static_cast<float>(bone)); }
// The clip's rotation of a bone at its i-th key.
Quat pose_of(uint32_t bone, size_t i) {
    // The clip turns about x and the idle about z, with angles that depend on the bone, so a blend
    // with another bone's idle would not match. Bone 2 at key 1 has 1.0 + 0.15 + 0.10 = 1.25 rad
    // against an idle of 0.4 rad.
    return axis_angle(1, 0, 0, 1.0f + 0.15f * static_cast<float>(i) + 0.05f * static_cast<float>(bone));
}

// His bank: four bones in a chain and 35 clips, clip 34 his idle (one
// rotation key per bone, one position key).
Bytes his_bank(uint32_t clips = 35, bool idle = true, uint32_t bones = kBones) {
    ModelRow m;
    m.bones = bone_chain(bones);
    m.anims.assign(clips, Bytes{});
    m.anims[0] = anim_bytes(AnimRow{});
    // Entries start empty and entry 34 is filled only if it exists and is wanted: his_bank(34) has
    // no such entry, while his_bank(35, false) has one without bytes.
    if (idle && clips > 34) {
        AnimRow a;
        a.duration = 500;
        for (uint32_t b = 0; b < bones; b++) {
            TrackRow t;
            t.rot = {rot_key(0, idle_of(b))};
            t.pos = {pos_key(0, 0, 0, 256)};
            a.tracks.push_back(t);
        }
        m.anims[34] = anim_bytes(a);
    }
    return aniz_image(m);
}

// A clip of `duration` ms whose every bone has rotation keys at `times`
// (pose_of) and two position keys.
TimedClipRow clip_row(uint32_t duration, const std::vector<uint16_t>& times, uint32_t bones = kBones) {
    TimedClipRow row;
    row.duration = duration;
    for (uint32_t b = 0; b < bones; b++) {
        TrackRow t;
        for (size_t i = 0; i < times.size(); i++) t.rot.push_back(rot_key(times[i], pose_of(b, i)));
        t.pos = {pos_key(0, 10, 20, 30), pos_key(static_cast<uint16_t>(duration), 40, 50, 60)};
        row.tracks.push_back(t);
    }
    return row;
}

Quat decoded(const Bytes& clip, uint32_t key_at) {
    float q[4];
    mq_key(clip.data() + key_at, q);
    return {q[0], q[1], q[2], q[3]};
}

Quat quat_of(const KeyRow& k) {
    // The key is packed low byte first, as in the clip, and decoded by mq_key, so expected poses
    // carry the same rounding as the bytes under test.
    uint8_t b[8] = {static_cast<uint8_t>(k.word), static_cast<uint8_t>(k.word >> 8),
                    static_cast<uint8_t>(k.x),    static_cast<uint8_t>(static_cast<uint16_t>(k.x) >> 8),
                    static_cast<uint8_t>(k.y),    static_cast<uint8_t>(static_cast<uint16_t>(k.y) >> 8),
                    static_cast<uint8_t>(k.z),    static_cast<uint8_t>(static_cast<uint16_t>(k.z) >> 8)};
    float q[4];
    mq_key(b, q);
    return {q[0], q[1], q[2], q[3]};
}

// The blend of the idle pose E toward N by s, on N's arc nearer E.
Quat blend(Quat E, Quat N, float s) {
    // Without the flip, two opposite signs of nearly the same rotation would cancel to almost zero
    // length. With it, unit inputs give a sum at least about 0.707 long, so the division below is
    // well defined.
    if (E.w * N.w + E.x * N.x + E.y * N.y + E.z * N.z < 0) N = {-N.w, -N.x, -N.y, -N.z};
    Quat P{E.w + s * (N.w - E.w), E.x + s * (N.x - E.x), E.y + s * (N.y - E.y), E.z + s * (N.z - E.z)};
    const float l = std::sqrt(P.w * P.w + P.x * P.x + P.y * P.y + P.z * P.z);
    return {P.w / l, P.x / l, P.y / l, P.z / l};
}

// The same rotation (q or -q) within the key codec's precision.
void expect_rotation(Quat want, Quat got, const char* what) {
    // The dot product is the cosine of half the angle between the rotations, and its absolute
    // value accepts either sign. A tolerance of 2e-4 allows about 0.04 rad.
    const float dot = want.w * got.w + want.x * got.x + want.y * got.y + want.z * got.z;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 2e-4f) << what;
}

// The byte offset of bone b's i-th rotation key.
uint32_t rot_at(const TimedClipLayout& l, uint32_t bone, size_t i) {
    // A track is a 4-byte head, 8 bytes per rotation key, then the position keys. Passing the
    // number of rotation keys as i gives the first position key: with 7 keys it lies 4 + 56 = 60
    // bytes in.
    return l.track[bone] + 4 + 8 * static_cast<uint32_t>(i);
}

TEST_F(ClipEasing, ParryEasesTowardHisIdleOutsideTheHitWindow) {
    // A 400 ms parry with its only hit at 150 ms: L = 48 ms, the lead-in
    // w = 48 ms and the lead-out v = 48 ms from 352 ms.
    const std::vector<uint16_t> times = {0, 24, 48, 200, 352, 376, 400};
    TimedClipRow row = clip_row(400, times);
    row.hits = {{150, 2, 0x105}};
    TimedClipLayout l;
    Bytes clip = timed_clip_bytes(row, &l);
    const Bytes before = clip;
    const Bytes bank = his_bank();
    EXPECT_GT(mq_ease(clip.data(), clip.size(), bank.data(), bank.size(), 4), 0);

    struct Case {
        size_t key;
        float s;  // -1: unchanged
        const char* what;
    };
    // The halfway keys follow from 24 / 48 = 0.5 at the start and (400 - 376) / 48 = 0.5 at the
    // end. Keys exactly at 48 and 352 ms already have full weight and stay.
    const Case cases[] = {
        {0, 0.0f, "the key at 0 ms becomes the idle pose"},
        {1, 0.5f, "the key at 24 ms is blended halfway (f = 0.5)"},
        {2, -1, "the key at T = w keeps its pose"},
        {3, -1, "the key inside the window keeps its pose"},
        {4, -1, "the key at the lead-out's start keeps its pose"},
        {5, 0.5f, "the key at 376 ms is blended halfway"},
        {6, 0.0f, "the last key becomes the idle pose"},
    };
    for (uint32_t bone = 2; bone < kBones; bone++)
        for (const Case& c : cases) {
            const uint32_t at = rot_at(l, bone, c.key);
            const Quat N = quat_of(row.tracks[bone]->rot[c.key]);
            expect_rotation(c.s < 0 ? N : blend(idle_of(bone), N, c.s), decoded(clip, at), c.what);
            // The flag bit survives the blend, so the stored key may decode to the negated
            // quaternion; this is why expect_rotation ignores the sign.
            EXPECT_EQ(clip[at] | clip[at + 1] << 8, before[at] | before[at + 1] << 8) << "time and flag kept";
        }
    // Bones 0 and 1, the position keys, the events and the tail are never touched.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + l.track[2], clip.begin()));
    for (uint32_t bone = 2; bone < kBones; bone++) {
        const uint32_t pos = rot_at(l, bone, times.size());
        EXPECT_TRUE(std::equal(before.begin() + pos, before.begin() + pos + 16, clip.begin() + pos));
    }
    EXPECT_TRUE(std::equal(before.begin() + l.area, before.end(), clip.begin() + l.area));
}

// In these cases e is the time of the first hit or strike event and g that of the last. With a hit
// at 150 ms, the first key is eased if the next one comes by 130 ms, and the last key if the
// previous one is at 170 ms or later. The late strike moves g to 380 ms, beyond the previous key
// at 376 ms.
TEST_F(ClipEasing, WindowEdgesDecideEachLeadTable) {
    const Bytes bank = his_bank();
    struct Case {
        const char* what;
        std::vector<uint16_t> times;
        std::vector<TimedHit> hits;
        std::vector<TimedEvent> events;
        size_t key;  // the key looked at
        float s;     // its expected blend, -1 unchanged
    };
    const Case cases[] = {
        {"a first hit at 15 ms gets no lead-in", {0, 24, 200, 400}, {{15, 1, 0}, {150, 1, 0}}, {}, 0, -1},
        {"a next key past e - 20 stops the lead-in", {0, 140, 200, 400}, {{150, 1, 0}}, {}, 0, -1},
        {"a next key at e - 20 allows it", {0, 130, 200, 400}, {{150, 1, 0}}, {}, 0, 0.0f},
        {"a previous key before g + 20 stops the lead-out", {0, 100, 160, 400}, {{150, 1, 0}}, {}, 3, -1},
        {"a previous key at g + 20 allows it", {0, 100, 170, 400}, {{150, 1, 0}}, {}, 3, 0.0f},
        {"a strike event late in the clip ends the lead-out", {0, 200, 376, 400}, {{150, 1, 0}}, {{380, 5, 0}}, 3, -1},
        {"an event of another type does not", {0, 200, 376, 400}, {{150, 1, 0}}, {{380, 1, 192}}, 3, 0.0f},
        {"a strike event early in the clip ends the lead-in", {0, 24, 200, 400}, {{150, 1, 0}}, {{10, 5, 0}}, 0, -1},
        {"without hits or strikes both leads apply (e = D, g = 0)", {0, 24, 200, 400}, {}, {}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        TimedClipRow row = clip_row(400, c.times);
        row.hits = c.hits;
        row.events = c.events;
        TimedClipLayout l;
        Bytes clip = timed_clip_bytes(row, &l);
        // The returned count is not checked because it covers the whole clip, and the end that is
        // not looked at may still be eased.
        mq_ease(clip.data(), clip.size(), bank.data(), bank.size(), 2);
        const Quat N = quat_of(row.tracks[2]->rot[c.key]);
        expect_rotation(c.s < 0 ? N : blend(idle_of(2), N, c.s), decoded(clip, rot_at(l, 2, c.key)), c.what);
    }
}

// The first nine rows share one clip and one bank, so the class alone decides. The later rows use
// class 4, which the parry test shows to be eased, and each breaks one precondition.
TEST_F(ClipEasing, ClassesAndShapesLeftAsTheyAreTable) {
    TimedClipRow parry = clip_row(400, {0, 24, 200, 400});
    parry.hits = {{150, 2, 0}};
    const Bytes bank = his_bank();
    struct Case {
        const char* what;
        TimedClipRow row;
        Bytes bank;
        int cls;
        bool eased;
    };
    TimedClipRow one_key = clip_row(400, {0});
    one_key.hits = parry.hits;
    TimedClipRow no_duration = parry;
    no_duration.duration = 0;
    TimedClipRow two_bones = clip_row(400, {0, 24, 200, 400}, 2);
    two_bones.hits = parry.hits;
    const Case cases[] = {
        {"a speed attack is eased", parry, bank, 2, true},
        {"a fierce attack is eased", parry, bank, 3, true},
        {"an idle clip is not", parry, bank, 0, false},
        {"a move is not", parry, bank, 1, false},
        {"a ranged attack is not", parry, bank, 5, false},
        {"a hit is not", parry, bank, 6, false},
        {"a knock is not", parry, bank, 7, false},
        {"a death is not", parry, bank, 8, false},
        {"a kick is not", parry, bank, 9, false},
        {"one rotation key per bone is left", one_key, bank, 4, false},
        {"a clip of 0 ms is left", no_duration, bank, 4, false},
        {"his bank of 34 clips (no idle) leaves it", parry, his_bank(34), 4, false},
        {"an empty idle entry leaves it", parry, his_bank(35, false), 4, false},
        {"two bones of his leave it", two_bones, his_bank(35, true, 2), 4, false},
    };
    for (const Case& c : cases) {
        Bytes clip = timed_clip_bytes(c.row);
        const Bytes before = clip;
        mq_ease(clip.data(), clip.size(), c.bank.data(), c.bank.size(), c.cls);
        EXPECT_EQ(clip != before, c.eased) << c.what;
    }
}

// A refusal must return 0 and leave every byte as it was, so all these checks have to come before
// the first key is rewritten.
TEST_F(ClipEasing, DamagedClipsAndBanksAreLeftAlone) {
    TimedClipRow row = clip_row(400, {0, 24, 200, 400});
    row.hits = {{150, 2, 0}};
    row.events = {{100, 1, 0}};
    TimedClipLayout l;
    const Bytes good = timed_clip_bytes(row, &l);
    const Bytes bank = his_bank();
    struct Case {
        const char* what;
        uint32_t at, value;  // a word planted in the clip
    };
    // The values miss narrowly or wrap. The event offset counts from l.area and leaves 15 bytes
    // before the clip's end, the hit table has 3 bytes for a 4-byte entry, and the track table has
    // 8 bytes for four 4-byte entries. The event count times 4 is 2^32, which becomes 0 in 32-bit
    // arithmetic.
    const Case cases[] = {
        {"an event record past the clip", l.area, static_cast<uint32_t>(good.size() - l.area - 15)},
        {"an event count past the clip", 24, 0x40000000},
        {"a hit table past the clip", 52, static_cast<uint32_t>(good.size() - 3)},
        {"a hit count past the clip", 48, 0x10000},
        {"a track table past the clip", 32, static_cast<uint32_t>(good.size() - 8)},
    };
    for (const Case& c : cases) {
        Bytes clip = good;
        anim_put32(clip, c.at, c.value);
        const Bytes before = clip;
        EXPECT_EQ(mq_ease(clip.data(), clip.size(), bank.data(), bank.size(), 4), 0) << c.what;
        EXPECT_EQ(clip, before) << c.what;
    }
    Bytes clip = good;
    EXPECT_EQ(mq_ease(clip.data(), 63, bank.data(), bank.size(), 4), 0) << "a clip below 64 bytes";
    EXPECT_EQ(mq_ease(clip.data(), clip.size(), bank.data(), 87, 4), 0) << "his bank below 88 bytes";
    Bytes short_idle = bank;
    const uint32_t table = anim_get32(bank, 16);
    // Word 16 of the bank is the offset of its clip table, and entry 34 lies 136 bytes into it.
    // The new offset leaves 63 bytes for the idle clip, one short of the minimum tested above for
    // the eased clip.
    anim_put32(short_idle, table + 4 * 34, static_cast<uint32_t>(bank.size() - 63));
    EXPECT_EQ(mq_ease(clip.data(), clip.size(), short_idle.data(), short_idle.size(), 4), 0)
        << "an idle clip not whole in his bank";
    EXPECT_EQ(clip, good);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
