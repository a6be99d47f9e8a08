// The model size plan's animation part: the bone translations and position
// keys of an aniz image appended as file offsets, every bound of the image
// refused, the plan sorted and merged, and the finished plan applied by the
// size change to the planted file and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "hero_anim_test.h"
#include "mods/fixes/hero_size.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/model_size_plan.h"
#include "mods/heroes/size_plan.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Builds a file in memory with an aniz image planted between filler bytes and checks the list of
// values that a size change will scale. ts_aniz appends entries of offset, width and value to the
// shared s_size_plan, ts_finish sorts and merges them, and ts_apply uses the finished plan on a
// copy of the file in guest memory; they must run in that order. Since ts_aniz appends, the
// fixture's aniz helper empties the plan before each call. Most other tests damage one field of
// the planted file and expect a result of 0.
constexpr uint32_t kLead = 44, kTrail = 32;  // bytes of the file before and after the resource
constexpr uint32_t kTranslationRow = 48, kBind = 112;
// Offsets of six floats in a 128-byte bone record: x, y and z of the translation row, then of the
// bind. Their order is the order in which the plan lists them, so three bones give 18 entries.
constexpr uint32_t kFields[6] = {48, 52, 56, 112, 116, 120};

// Plan entries hold a float's bit pattern in an integer, so expected values are compared bit for
// bit.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Three bones with planted translation rows and binds; animation 0 moves
// every bone, animation 1 is absent, animation 2 moves bone 2 only.
struct Planted {
    Bytes file;
    uint32_t start = kLead, end = 0;
    // Offsets in model count from the start of the image, those in anim0 and anim2 from the start
    // of their own record. A file offset therefore needs the lead, the record and the track added
    // together.
    ModelLayout model;
    AnimLayout anim0, anim2;
};

TrackRow moving(int16_t base) {
    TrackRow t;
    // Two rotation keys stand before the position keys, so a reader that did not skip them would
    // plan the wrong bytes.
    t.rot = {rot_key(0, axis_angle(0, 0, 1, 0.25f)), rot_key(50, axis_angle(1, 0, 0, 0.5f))};
    // The base makes each bone's keys different: 200 gives (201, 198, 203) and (-200, 7, -1200). A
    // mix-up of bones or axes then shows in the values.
    t.pos = {pos_key(0, static_cast<int16_t>(base + 1), static_cast<int16_t>(base - 2), static_cast<int16_t>(base + 3)),
             pos_key(90, static_cast<int16_t>(-base), 7, static_cast<int16_t>(-1000 - base))};
    return t;
}

Planted planted(std::vector<Bytes>* anims_out = nullptr) {
    Planted p;
    ModelRow row;
    row.bones = bone_chain(3, 1.5f);
    // 99999.5 lies just inside the limit of 100000 that a bone value may reach.
    const float binds[3][2] = {{0.75f, -0.5f}, {-2.25f, 0.375f}, {1.25f, 99999.5f}};
    for (uint32_t k = 0; k < 3; k++) {
        row.bones[k].t[0] = binds[k][0];
        row.bones[k].t[1] = binds[k][1];
        row.bones[k].t[2] += 0.25f;
    }
    AnimRow a0, a2;
    a0.tracks = {moving(100), moving(200), moving(300)};
    a2.tracks = {std::nullopt, std::nullopt, moving(-400)};
    // The empty entry leaves animation 1 without a record; it must be passed over without failing
    // the plan.
    row.anims = {anim_bytes(a0, &p.anim0), Bytes{}, anim_bytes(a2, &p.anim2)};
    if (anims_out) *anims_out = row.anims;
    Bytes image = aniz_image(row, &p.model);
    // Values run from 0.25 to 1.5 and none is zero, since a zero would look the same after
    // scaling.
    for (uint32_t k = 0; k < 3; k++)
        for (uint32_t c = 0; c < 3; c++)
            anim_putf(image, p.model.records + 128 * k + kTranslationRow + 4 * c, 0.5f * (k + 1) - 0.125f * c);
    // With 44 bytes in front, an offset counted from the image instead of the file is wrong by 44
    // and gets noticed.
    p.file.assign(kLead, 0x5A);
    p.file.insert(p.file.end(), image.begin(), image.end());
    // The end is taken before the trailing filler is added, so the file goes on 32 bytes past the
    // resource.
    p.end = static_cast<uint32_t>(p.file.size());
    p.file.resize(p.file.size() + kTrail, 0xA5);
    return p;
}

class ModelSizePlan : public HeroAnimTest {
protected:
    void SetUp() override {
        HeroAnimTest::SetUp();
        // Swapping with an empty plan also gives back its storage, which clear() need not do; the
        // capacity check further down relies on a fresh start.
        SizePlan().swap(s_size_plan);
    }
    void TearDown() override {
        SizePlan().swap(s_size_plan);
        HeroAnimTest::TearDown();
    }
    int aniz(const Bytes& file, uint32_t start, uint32_t end) {
        SizePlan().swap(s_size_plan);
        return ts_aniz(file.data(), file.size(), start, end);
    }
    int aniz(const Planted& p) { return aniz(p.file, p.start, p.end); }
    // The value is a float's bits for both widths, so a two-byte key is held as a float as well.
    static float value_of(const SizePlanEntry& e) {
        float f;
        std::memcpy(&f, &e.value, 4);
        return f;
    }
};

TEST_F(ModelSizePlan, EveryBoneTranslationThenThePositionKeysAsFileOffsets) {
    const Planted p = planted();
    ASSERT_EQ(aniz(p), 1);
    std::vector<SizePlanEntry> want;
    for (uint32_t k = 0; k < 3; k++)
        for (const uint32_t f : kFields) {
            // The expected value is read from the planted file itself, at the same offset the plan
            // should name.
            const uint32_t at = p.start + p.model.records + 128 * k + f;
            float v;
            std::memcpy(&v, p.file.data() + at, 4);
            want.push_back({at, 4, bits(v)});
        }
    // Bones 0 and 1 give z only; bone 2 x, y and z; two rotation keys first.
    auto keys = [&](uint32_t record, const AnimLayout& l, uint32_t bone, int16_t base) {
        const int16_t x[2] = {static_cast<int16_t>(base + 1), static_cast<int16_t>(-base)};
        const int16_t y[2] = {static_cast<int16_t>(base - 2), 7};
        const int16_t z[2] = {static_cast<int16_t>(base + 3), static_cast<int16_t>(-1000 - base)};
        for (uint32_t k = 0; k < 2; k++) {
            // A track has a 4-byte head and then 8-byte keys. After two rotation keys the first
            // position key is at track + 4 + 16, with x, y and z at +2, +4 and +6 in it.
            const uint32_t key = p.start + record + l.track[bone] + 4 + 8 * (2 + k);
            if (bone >= 2) {
                want.push_back({key + 2, 2, bits(x[k])});
                want.push_back({key + 4, 2, bits(y[k])});
            }
            want.push_back({key + 6, 2, bits(z[k])});
        }
    };
    for (uint32_t bone = 0; bone < 3; bone++)
        keys(p.model.anim[0], p.anim0, bone, static_cast<int16_t>(100 * (bone + 1)));
    // Animation 1 adds nothing and animation 2 adds six entries for bone 2, which makes 18 + 10 +
    // 6 = 34 in all.
    keys(p.model.anim[2], p.anim2, 2, -400);
    ASSERT_EQ(s_size_plan.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_size_plan[i].offset, want[i].offset);
        EXPECT_EQ(s_size_plan[i].width, want[i].width);
        EXPECT_EQ(s_size_plan[i].value, want[i].value);
    }
    // Entries 18 and 19 are the two z values of bone 0, so entry 20 is bone 1's first: 200 + 3.
    EXPECT_EQ(value_of(s_size_plan[3 * 6 + 2]), 203.0f) << "bone 1's first key, z";
    EXPECT_EQ(s_size_plan.capacity(), kSizePlanFirst);
    EXPECT_EQ(ts_finish(), 1);
    EXPECT_EQ(s_size_plan.size(), want.size()) << "nothing to merge";
}

// The limit is inclusive on both sides: 100000 passes and the very next float fails. NaN needs its
// own case because each ordered comparison with it is false, so a test for "too large" alone would
// let it through.
TEST_F(ModelSizePlan, ABoneValueOutOfBoundsFailsThePlan) {
    const Planted p = planted();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float v;
        int ok;
    } values[] = {{100000.0f, 1}, {-100000.0f, 1}, {100001.0f, 0}, {-100001.0f, 0},
                  {std::nextafter(100000.0f, 2e5f), 0}, {nan, 0}, {inf, 0}, {-inf, 0}};
    for (const uint32_t f : kFields)
        for (const auto& c : values) {
            SCOPED_TRACE(testing::Message() << "field +" << f << " = " << c.v);
            Bytes file = p.file;
            // The last bone is the one changed, so the check has to reach through all the records.
            anim_putf(file, p.start + p.model.records + 128 * 2 + f, c.v);
            EXPECT_EQ(aniz(file, p.start, p.end), c.ok);
        }
}

TEST_F(ModelSizePlan, TheBoneCountAndTheImagesBounds) {
    const Planted p = planted();
    // Offsets given to these two helpers count from the image: bone count at 72, bone records at
    // 76, animation count at 6 and animation table at 16.
    auto with = [&](uint32_t at, uint32_t v) {
        Bytes f = p.file;
        anim_put32(f, p.start + at, v);
        return f;
    };
    auto with16 = [&](uint32_t at, uint16_t v) {
        Bytes f = p.file;
        anim_put16(f, p.start + at, v);
        return f;
    };
    Bytes no_aniz = p.file, no_hier = p.file;
    no_aniz[p.start + 3] = 'x';
    no_hier[p.start + 64] = 'H';
    // Two cases aim at 32-bit wrap-around. Records at 0xFFFFFF00 plus 3 * 128 bytes would end at
    // 0x80, and a table at 0xFFFFFFF8 plus three 4-byte entries would end at 4; both sums look
    // small enough unless the overflow is caught. A table 8 bytes before the end has room for two
    // of its three entries.
    const struct {
        const char* what;
        Bytes file;
        uint32_t start, end;
        int ok;
    } cases[] = {
        {"as planted", p.file, p.start, p.end, 1},
        {"0 bones", with(72, 0), p.start, p.end, 0},
        {"129 bones", with(72, 129), p.start, p.end, 0},
        {"no aniz", no_aniz, p.start, p.end, 0},
        {"no hier", no_hier, p.start, p.end, 0},
        {"87 bytes", p.file, p.start, p.start + 87, 0},
        {"an end past the image", p.file, p.start, static_cast<uint32_t>(p.file.size() + 1), 0},
        {"an end before the start", p.file, p.end, p.start, 0},
        {"bone records past the end", with(76, 0xFFFFFF00), p.start, p.end, 0},
        {"1025 animations", with16(6, 1025), p.start, p.end, 0},
        {"the animation table past the end", with(16, p.end - p.start - 8), p.start, p.end, 0},
        {"the animation table offset near 2^32", with(16, 0xFFFFFFF8), p.start, p.end, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(aniz(c.file, c.start, c.end), c.ok);
    }
    EXPECT_EQ(ts_aniz(nullptr, 0, 0, 100), 0);
}

TEST_F(ModelSizePlan, TheBoneRecordsEndAndTheLargestCounts) {
    // Animations off (count 0, table at 0): the resource may end with the records.
    ModelRow row;
    // 128 is the largest bone count accepted, as 129 was refused above.
    row.bones = bone_chain(128, 0.25f);
    ModelLayout l;
    Bytes image = aniz_image(row, &l);
    anim_put16(image, 6, 0);
    anim_put32(image, 16, 0);
    const uint32_t records_end = l.records + 128 * 128;
    // The 128 records take 16384 bytes and may end exactly at the resource's end; one byte less is
    // refused.
    EXPECT_EQ(aniz(image, 0, records_end), 1);
    EXPECT_EQ(s_size_plan.size(), 128u * 6);
    EXPECT_EQ(aniz(image, 0, records_end - 1), 0);

    ModelRow many;
    many.bones = bone_chain(2);
    // The largest animation count, with a record in the last place only, so the walk must pass
    // 1023 absent ones and still find it.
    many.anims.assign(1024, Bytes{});
    many.anims[1023] = anim_bytes(AnimRow{100, {moving(5), moving(6)}});
    const Bytes big = aniz_image(many);
    EXPECT_EQ(aniz(big, 0, static_cast<uint32_t>(big.size())), 1) << "1024 animations";
    // Two bones give 12 floats, and their two position keys each give one z, as bones 0 and 1 do
    // not plan x and y.
    EXPECT_EQ(s_size_plan.size(), 2u * 6 + 4);
}

TEST_F(ModelSizePlan, AnAnimationRecordMustLieWholeInTheResource) {
    std::vector<Bytes> anims;
    const Planted p = planted(&anims);
    // Unlike the helper in the test before, this one takes offsets from the start of the file, so
    // the record's position already includes the lead.
    const uint32_t rec = p.start + p.model.anim[2];
    const uint32_t size = static_cast<uint32_t>(anims[2].size());
    const uint32_t track = rec + p.anim2.track[2];
    auto with = [&](uint32_t at, uint32_t v) {
        Bytes f = p.file;
        anim_put32(f, at, v);
        return f;
    };
    Bytes no_anim = p.file;
    no_anim[rec] = 'A';
    Bytes many_keys = p.file;
    // The track's first byte counts rotation keys and the second position keys. 200 keys of 8
    // bytes need 1600 bytes.
    many_keys[track + 1] = 200;  // position keys running past the record
    Bytes many_rot = p.file;
    many_rot[track] = 3;  // one more rotation key: the last position key's end moves past the record
    // Limits are tried on both sides where possible: a record size reaching exactly to the end
    // passes and one byte more fails. The track table needs 12 bytes for three bones, so 8 before
    // the record's end is too late, as is a 4-byte track head 2 before it. An offset of 0xFFFFFFFE
    // plus 4 would wrap to 2.
    const struct {
        const char* what;
        Bytes file;
        uint32_t end;
        int ok;
    } cases[] = {
        {"as planted", p.file, p.end, 1},
        {"a record without anim", no_anim, p.end, 0},
        {"the record's size past the end", with(rec + 20, p.end - rec + 1), p.end, 0},
        {"the record's size to the end", with(rec + 20, p.end - rec), p.end, 1},
        {"a record of 63 bytes before the end", p.file, rec + 63, 0},
        {"a record's table entry past the end", with(p.start + p.model.header_end + 8, p.end - p.start), p.end, 0},
        {"the track table past the record", with(rec + 32, size - 8), p.end, 0},
        {"a track head past the record", with(rec + 64 + 8, size - 2), p.end, 0},
        {"position keys past the record", many_keys, p.end, 0},
        {"a rotation key more", many_rot, p.end, 0},
        {"a track offset near 2^32", with(rec + 64 + 8, 0xFFFFFFFE), p.end, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(aniz(c.file, p.start, c.end), c.ok);
    }
}

TEST_F(ModelSizePlan, FinishingSortsMergesAndRefusesDisagreements) {
    using E = SizePlanEntry;
    // Entries are offset, width and value. Full duplicates become one, but entries that overlap in
    // any other way fail the plan: an f32 at 100 covers 100 to 103, so 102 collides and 104 does
    // not. An empty plan is a failure too.
    const struct {
        const char* what;
        std::vector<E> plan;
        int ok;
        std::vector<uint32_t> offsets;  // kept, in order
    } cases[] = {
        {"sorted by offset", {{108, 4, 1}, {100, 4, 2}, {104, 2, 3}}, 1, {100, 104, 108}},
        {"equal entries merged", {{100, 4, 5}, {200, 2, 6}, {100, 4, 5}, {200, 2, 6}}, 1, {100, 200}},
        {"widths 4 and 2 at one offset", {{100, 4, 5}, {100, 2, 5}}, 0, {}},
        {"an f32 at 100 and an entry at 102", {{102, 2, 1}, {100, 4, 2}}, 0, {}},
        {"an f32 at 100 and one at 104", {{104, 4, 1}, {100, 4, 2}}, 1, {100, 104}},
        {"two words side by side", {{102, 2, 1}, {100, 2, 2}}, 1, {100, 102}},
        {"empty", {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_size_plan = c.plan;
        ASSERT_EQ(ts_finish(), c.ok);
        // After a refusal the contents of the plan are not checked, just the result.
        if (!c.ok) continue;
        ASSERT_EQ(s_size_plan.size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); i++) EXPECT_EQ(s_size_plan[i].offset, c.offsets[i]);
    }
    // The order looks at the offset alone, so entries of different width or value at one offset
    // compare equal.
    EXPECT_EQ(ts_cmp({1, 4, 0}, {2, 2, 0}), -1);
    EXPECT_EQ(ts_cmp({2, 4, 0}, {2, 2, 9}), 0);
    // Offsets compare as unsigned numbers; taken as signed, 0xFFFFFFFF would be -1 and sort first.
    EXPECT_EQ(ts_cmp({0xFFFFFFFF, 4, 0}, {2, 2, 0}), 1);
}

TEST_F(ModelSizePlan, ThePlanStopsAtItsLargestSize) {
    const Planted p = planted();
    // The three bones need 18 entries: with room for 18 the plan is filled to its limit, with room
    // for 17 the call must fail.
    for (const size_t room : {size_t{6} * 3, size_t{6} * 3 - 1}) {
        SCOPED_TRACE(room);
        SizePlan full;
        full.reserve(kSizePlanMax);
        full.resize(kSizePlanMax - room, SizePlanEntry{0, 4, 0});
        s_size_plan.swap(full);
        // Only the bones' 18 floats: the animations switched off.
        Bytes file = p.file;
        anim_put16(file, p.start + 6, 0);
        // Called directly because the aniz helper would empty the plan that was just filled.
        EXPECT_EQ(ts_aniz(file.data(), file.size(), p.start, p.end), room == 18 ? 1 : 0);
        EXPECT_LE(s_size_plan.size(), kSizePlanMax);
    }
}

TEST_F(ModelSizePlan, TheSizeChangeScalesEveryPlannedValueAndNothingElse) {
    const Planted p = planted();
    ASSERT_EQ(aniz(p), 1);
    ASSERT_EQ(ts_finish(), 1);
    // A copy taken before the size change, so the expected results rest on the base values as
    // planned.
    const SizePlan plan = s_size_plan;
    const uint32_t length = static_cast<uint32_t>(p.file.size());
    const uint32_t block = guest_ram(length);
    vavodo_copy_in(block, p.file.data(), length);

    // Goes from full size to three quarters, the old scale first and the new one second.
    ASSERT_EQ(ts_apply(block, length, 1.0f, 0.75f), 1);
    Bytes now(length);
    vavodo_copy_out(now.data(), block, length);
    // Marks each byte covered by an entry, so that the rest of the file can be checked for stray
    // writes.
    std::vector<bool> planned(length, false);
    for (const SizePlanEntry& e : plan) {
        for (uint32_t i = 0; i < e.width; i++) planned[e.offset + i] = true;
        const float base = value_of(e);
        if (e.width == 4) {
            uint32_t got;
            std::memcpy(&got, now.data() + e.offset, 4);
            EXPECT_EQ(got, bits(base * 0.75f)) << e.offset;
        } else {
            const int16_t got = static_cast<int16_t>(now[e.offset] | now[e.offset + 1] << 8);
            // Two-byte keys are rounded to the nearest whole number: 203 * 0.75 = 152.25 becomes
            // 152, and 7 becomes 5.
            EXPECT_EQ(got, static_cast<int16_t>(std::lround(base * 0.75f))) << e.offset;
        }
    }
    // Guards the test itself: a planted value that scaling leaves alone would hide an entry that
    // was never applied.
    for (const SizePlanEntry& e : plan)
        EXPECT_NE(std::memcmp(now.data() + e.offset, p.file.data() + e.offset, e.width), 0)
            << "no planted value stays as it was: " << e.offset;
    // Covers the filler on both sides, the rotation keys, the headers and the x and y keys of
    // bones 0 and 1.
    for (uint32_t i = 0; i < length; i++) {
        if (!planned[i]) { EXPECT_EQ(now[i], p.file[i]) << "byte " << i; }
    }

    // Rounding drops fractions on the way down, 5.25 to 5 for the key 7, yet the way back must
    // give each original byte again.
    ASSERT_EQ(ts_apply(block, length, 0.75f, 1.0f), 1);
    vavodo_copy_out(now.data(), block, length);
    EXPECT_EQ(now, p.file) << "back at full size the file is as planted";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
