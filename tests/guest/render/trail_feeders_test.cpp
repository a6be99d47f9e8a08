// What puts points into the trail ribbons: the set-up and its setting, the
// feed switch, the record of an owner (found, claimed, reserved range, none
// free), the sample writer (first sample, replace, append, release at 30)
// and the blade and projectile feeders with their colours, lifetimes and
// edge points.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "guest/core/call_order.h"
#include "guest/render/trails.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using render::TrailOwner;
using render::TrailPoint;
using render::TrailRecord;
using render::TrailRecords;
using render::TrailStyle;

namespace VAVODO_TEST_FILE {

// Calls the guest's trail routines by address and checks what they leave in guest memory. A feeder
// takes an entity, works out colours, lifetime and two edge points, gets a record for the entity's
// id and hands the edges to the sample writer, which replaces or appends a point. The tests cover
// these steps one at a time and then through the blade and projectile feeders. They share the
// record table, the feed switch and the planted constants, so a test that loops over cases resets
// the record fields its checks depend on.
constexpr float kZero = 0.125f;  // roles()
// The cap is a threshold, not a clamp. A lifetime of 2.75 and one of 3.0 are both stored as 0.25,
// while 2.5 itself is kept because the comparison is strict.
constexpr float kCap = 2.5f;
// NaN differs from Zero, so it selects the explicit colour branch, yet it fails an ordered test
// such as "greater than Zero". One blade case needs both properties.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t rec(uint32_t i) { return TrailRecords::record(i); }
// The address returned is also that of the point's age, its first word, which is why later checks
// read rdf(point(r, j)) without an offset.
uint32_t point(uint32_t r, uint32_t j) { return TrailRecord::point(r, j); }

struct Edges {
    float a[3], b[3];
};
// Copies the six floats out of guest memory, so the result does not follow later samples. For
// example b[2] comes from point(r, j) + kEdgeB + 8.
Edges edges(uint32_t r, uint32_t j) {
    Edges e{};
    for (uint32_t c = 0; c < 3; c++) {
        e.a[c] = rdf(point(r, j) + TrailPoint::kEdgeA + 4 * c);
        e.b[c] = rdf(point(r, j) + TrailPoint::kEdgeB + 4 * c);
    }
    return e;
}

class TrailFeeders : public GuestCodeTest {
protected:
    // The feed switch must be on here, since both feeders drop their input without it. The tests
    // about the switch overwrite it themselves.
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles().f32(render::kTrailLifetimeCap, kCap);
        wr8(render::kTrailFeedEnabled, 1);
    }

    // An entity with an integer world matrix (rows x, y, z axes and a
    // translation), its id and its holder.
    uint32_t entity(uint32_t id, int32_t holder_type = -1, int32_t style = -1) {
        const uint32_t e = heap(0x300);
        wr32(e + game_object::kId, id);
        // Swapped axes and unequal scales make a mixed-up row, column or sign visible. With row
        // vectors the local point (0, 4, 0) lands at (2, 20, 30): 4 times the second row plus the
        // translation.
        const float m[16] = {0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1};
        for (uint32_t k = 0; k < 16; k++) wrf(e + game_object::kMatrix + 4 * k, m[k]);
        // A negative type leaves the holder field unwritten. The blade test relies on such an
        // entity getting record 3, the first unreserved one.
        if (holder_type >= 0) {
            const uint32_t h = heap(0x200);
            wr32(h + game_object::kKindCode, static_cast<uint32_t>(holder_type));
            wr32(e + game_object::kHolder, h);
        }
        // The default -1 is stored as 0xFFFFFFFF. Tests that expect a style lookup pass a real id,
        // such as 17.
        wr32(e + TrailOwner::kStyleId, static_cast<uint32_t>(style));
        return e;
    }

    // Yields the guest address of the record found or claimed, or 0 when there is none. The flag
    // goes in as a full word so that a test can set bits above the low byte, as 0x100 does.
    uint32_t find(uint32_t key, uint32_t reserved) {
        return GuestCall(0x00023F60).args({key, reserved}).pops(0).result(Result::Eax).run().eax;
    }
    // The record travels in ecx and the six floats as raw bits on the stack, edge a first, then
    // edge b. Six words make the 24 bytes popped. The vector must hold at least six values,
    // because v[5] is read without a check.
    void sample(uint32_t r, std::vector<float> v) {
        GuestCall(0x00024410)
            .ecx(r)
            .args({vavodo_bits(v[0]), vavodo_bits(v[1]), vavodo_bits(v[2]), vavodo_bits(v[3]), vavodo_bits(v[4]),
                   vavodo_bits(v[5])})
            .pops(24)
            .result(Result::None)
            .run();
    }
    // The length also chooses the source of the blade. Above Zero it is the tip and the base is
    // Zero; at or below Zero the base, tip and lifetime come from the style record.
    void blade(uint32_t e, uint32_t colour, float lifetime, float length) {
        GuestCall(0x00024500)
            .args({e, colour, vavodo_bits(lifetime), vavodo_bits(length)})
            .pops(0)
            .result(Result::None)
            .run();
    }
    // Unlike the blade, base and tip are both given by the caller, and one colour serves all four
    // corners unchanged. The angle is in radians.
    void projectile(uint32_t e, uint32_t colour, float lifetime, float base, float tip, float angle) {
        GuestCall(0x000247F0)
            .args({e, colour, vavodo_bits(lifetime), vavodo_bits(base), vavodo_bits(tip), vavodo_bits(angle)})
            .pops(0)
            .result(Result::None)
            .run();
    }
    // Both ends are inclusive, and from > to does nothing. Owners differ by index, so a search for
    // 0xEEEE0007 can match only record 7 of those written here. Other fields and the records
    // outside the range stay as they were.
    static void occupy(uint32_t from, uint32_t to) {
        for (uint32_t i = from; i <= to; i++) {
            wr8(rec(i) + TrailRecord::kActive, 1);
            wr32(rec(i) + TrailRecord::kOwner, 0xEEEE0000 + i);
        }
    }
};

// Each case starts from a table full of junk bytes, so a field that reads 0 afterwards was cleared
// by the set-up, and one that still reads 0xA5A5A5A5 was left alone.
TEST_F(TrailFeeders, SetUpEmptiesEveryRecordAndReadsTheSetting) {
    struct Case {
        const char* name;
        bool given;
        uint32_t value;
        uint8_t enabled;
    } cases[] = {
        {"setting absent: switch kept", false, 0, 7},
        {"setting 0", true, 0, 0},
        {"setting 1", true, 1, 1},
        {"setting 0x100", true, 0x100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallOrder calls;
        const uint32_t word = heap(4);
        // The lookup hands back a pointer to this word, not the value, so null can stand for an
        // absent setting while a pointer to 0 means a setting of 0. The value 0x100 switches
        // trails on, which shows that the whole word is tested and not its low byte.
        wr32(word, c.value);
        FakeFn& lookup = calls.fake(0x000E3AF0, 0);
        lookup.args(1).returns_eax(c.given ? word : 0);
        FakeFn& publish = calls.fake(0x000E4E00, 0);
        publish.args(2);
        // 7 and 9 are values the set-up would not store itself, as it writes 0 or 1. A surviving 7
        // therefore proves that the switch was not written.
        wr8(render::kTrailsEnabled, 7);
        wr8(render::kTrailFeedEnabled, 9);
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) {
            const uint32_t r = rec(i);
            for (uint32_t b = 0; b < TrailRecord::kBytes; b++) wr8(r + b, 0xA5);
        }
        GuestCall(0x00023ED0).pops(0).result(Result::None).run();
        // A setting that exists is looked up twice, once to test for null and once to read it; an
        // absent one is looked up once. The publishing call comes last in both cases.
        EXPECT_EQ(calls.addresses(), c.given ? (std::vector<uint32_t>{0x000E3AF0, 0x000E3AF0, 0x000E4E00})
                                             : (std::vector<uint32_t>{0x000E3AF0, 0x000E4E00}));
        for (const FakeCall& l : lookup.calls) EXPECT_EQ(l.arg(0), render::kTrailSettingName);
        EXPECT_EQ(publish.calls[0].arg(0), render::kTrailDebugName);
        EXPECT_EQ(publish.calls[0].arg(1), render::kTrailsEnabled);
        EXPECT_EQ(rd8(render::kTrailsEnabled), c.enabled);
        EXPECT_EQ(rd8(render::kTrailFeedEnabled), 9u) << "the feed switch is not the set-up's";
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) {
            const uint32_t r = rec(i);
            for (uint32_t b : {TrailRecord::kPointDue, TrailRecord::kActive, TrailRecord::kFed, TrailRecord::kReleased})
                EXPECT_EQ(rd8(r + b), 0u);
            for (uint32_t w : {TrailRecord::kAccumulator, TrailRecord::kOwner, TrailRecord::kSpare, TrailRecord::kCount})
                EXPECT_EQ(rd32(r + w), 0u);
            // Ages are cleared up to kMaxPoints although the count is 0, while the edge words keep
            // their junk. Stale edges do no harm as long as the count says how many points are
            // valid.
            for (uint32_t j = 0; j < TrailRecord::kMaxPoints; j++) {
                EXPECT_EQ(rd32(point(r, j) + TrailPoint::kAge), 0u);
                EXPECT_EQ(rd32(point(r, j) + TrailPoint::kEdgeA), 0xA5A5A5A5u);
            }
            EXPECT_EQ(rd32(r + TrailRecord::kC3), 0xA5A5A5A5u);
            EXPECT_EQ(rd32(r + TrailRecord::kLifetime), 0xA5A5A5A5u);
        }
    }
}

// 0x100 must store 0 and 0x1FF must store 0xFF. The byte is copied as it is, not turned into 0 or
// 1.
TEST_F(TrailFeeders, FeedSwitchStoresTheLowByte) {
    for (uint32_t v : {0u, 1u, 0x100u, 0x1FFu}) {
        SCOPED_TRACE(v);
        const GuestCallResult r = GuestCall(0x00024020).args({v}).pops(0).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, v & 0xFF);
        EXPECT_EQ(r.eax >> 8, kPoison >> 8) << "the rest of eax is kept";
        EXPECT_EQ(rd8(render::kTrailFeedEnabled), v & 0xFF);
    }
}

// Unreserved searches cover records 3 to 12, reserved ones start at 0. The range limits the search
// for an owner as well as for a free slot, so one key can hold a record in each range.
TEST_F(TrailFeeders, FindOrClaimARecord) {
    struct Case {
        const char* name;
        // A range with from greater than to, such as 99 to 0, means that no record is occupied.
        uint32_t occupied_from, occupied_to;  // active records, owners 0xEEEE0000 + i
        uint32_t reserved;
        uint32_t key;
        int32_t expected;  // record index, -1 for none
        bool claimed;
    } cases[] = {
        {"free table: first unreserved record", 99, 0, 0, 0x77, 3, true},
        {"free table, reserved: record 0", 99, 0, 1, 0x77, 0, true},
        {"reserved byte only in bit 8: unreserved", 99, 0, 0x100, 0x77, 3, true},
        {"owner found", 0, 12, 0, 0xEEEE0007, 7, false},
        {"owner in the reserved range not seen unreserved", 0, 5, 0, 0xEEEE0001, 6, true},
        {"owner in the reserved range found reserved", 0, 5, 1, 0xEEEE0001, 1, false},
        {"records 3 to 11 taken: 12 is the last", 3, 11, 0, 0x77, 12, true},
        {"records 3 to 12 taken: none unreserved", 3, 12, 0, 0x77, -1, false},
        {"records 3 to 12 taken: reserved gets 0", 3, 12, 1, 0x77, 0, true},
        {"all taken", 0, 12, 1, 0x77, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) {
            wr8(rec(i) + TrailRecord::kActive, 0);
            wr8(rec(i) + TrailRecord::kReleased, 0);
            wr32(rec(i) + TrailRecord::kOwner, 0);
            // A count of 5 and a set due flag tell the two outcomes apart: a claim clears both,
            // while finding an existing owner leaves them.
            wr32(rec(i) + TrailRecord::kCount, 5);
            wr8(rec(i) + TrailRecord::kPointDue, 1);
        }
        if (c.occupied_from <= c.occupied_to) occupy(c.occupied_from, c.occupied_to);
        const uint32_t r = find(c.key, c.reserved);
        EXPECT_EQ(r, c.expected < 0 ? 0u : rec(static_cast<uint32_t>(c.expected)));
        // With no record the result is address 0, so the field checks below must be skipped.
        if (c.expected < 0) continue;
        EXPECT_EQ(rd8(r + TrailRecord::kActive), 1u);
        EXPECT_EQ(rd32(r + TrailRecord::kOwner), c.key);
        EXPECT_EQ(rd32(r + TrailRecord::kCount), c.claimed ? 0u : 5u);
        EXPECT_EQ(rd8(r + TrailRecord::kPointDue), c.claimed ? 0u : 1u);
    }
}

// Record 3 carries the key but is released, so the owner search passes over it. It is still
// active, so it cannot be claimed either, and record 4 is taken; that leaves 5.
TEST_F(TrailFeeders, ReleasedRecordsAreNotFoundAgain) {
    occupy(3, 4);
    wr8(rec(3) + TrailRecord::kReleased, 1);
    // This has to follow occupy(), which writes an owner of its own into record 3.
    wr32(rec(3) + TrailRecord::kOwner, 0x55);
    EXPECT_EQ(find(0x55, 0), rec(5)) << "a released record fades out; the key gets a new one";
}

// Follows one record through its whole life as a list of points. The test writes the due flag
// itself, so that it decides when a sample appends and when it replaces.
TEST_F(TrailFeeders, SamplesStartReplaceAppendAndReleaseAtThirty) {
    const uint32_t r = rec(6);
    wr8(r + TrailRecord::kActive, 1);
    // An age of 9 is planted in the points so that a 0 read later must have been written by the
    // sample.
    for (uint32_t j = 0; j < TrailRecord::kMaxPoints; j++) wrf(point(r, j), 9.0f);
    sample(r, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(rd32(r + TrailRecord::kCount), 2u) << "the first sample makes two equal points";
    for (uint32_t j : {0u, 1u}) {
        EXPECT_EQ(rdf(point(r, j)), 0.0f);
        EXPECT_EQ(edges(r, j).a[2], 3.0f);
        EXPECT_EQ(edges(r, j).b[0], 4.0f);
    }
    sample(r, {7, 8, 9, 10, 11, 12});
    EXPECT_EQ(rd32(r + TrailRecord::kCount), 2u) << "no point due: the newest is replaced";
    EXPECT_EQ(edges(r, 1).a[0], 7.0f);
    // The replacement touches the newest point only. The first one keeps its edges, so the
    // ribbon's tail stays where it began.
    EXPECT_EQ(edges(r, 0).a[0], 1.0f);
    for (uint32_t n = 3; n <= 30; n++) {
        SCOPED_TRACE(n);
        // Before the append, n - 2 is the index of the newest point. Its age of 0.5 must survive,
        // while the new point at n - 1 starts at 0. For n = 3 these are points 1 and 2.
        wrf(point(r, n - 2), 0.5f);
        wr8(r + TrailRecord::kPointDue, 1);
        sample(r, {static_cast<float>(n), 0, 0, 0, 0, 0});
        EXPECT_EQ(rd32(r + TrailRecord::kCount), n);
        EXPECT_EQ(rd8(r + TrailRecord::kPointDue), 0u);
        EXPECT_EQ(edges(r, n - 1).a[0], static_cast<float>(n));
        EXPECT_EQ(rdf(point(r, n - 1)), 0.0f);
        EXPECT_EQ(rdf(point(r, n - 2)), 0.5f) << "the older point keeps its age";
        // Release comes with the sample that fills the record, not with the next one: at 29 points
        // the flag is still 0, at 30 it is 1.
        EXPECT_EQ(rd8(r + TrailRecord::kReleased), n == 30 ? 1u : 0u);
    }
    // A full record takes no further point.
    wr8(r + TrailRecord::kPointDue, 1);
    // Read as a whole word, this covers the due flag and the three bytes after it, so the check
    // also shows that the full record does not use up the flag.
    const uint32_t after = rd32(r + TrailRecord::kPointDue);
    sample(r, {99, 99, 99, 99, 99, 99});
    EXPECT_EQ(rd32(r + TrailRecord::kCount), 30u);
    EXPECT_EQ(rd32(r + TrailRecord::kPointDue), after);
}

// The cases cross two choices: colour 0 with lifetime Zero takes the colours from the style
// record, and a length not above Zero takes the blade from it. A dropped sample must leave record
// 3 inactive.
TEST_F(TrailFeeders, BladeFeederColoursLifetimesAndDrops) {
    const uint32_t style_record = heap(176);
    wrf(style_record + TrailStyle::kLifetime, 0.75f);
    wrf(style_record + TrailStyle::kBase, 2.0f);
    wrf(style_record + TrailStyle::kTip, 5.0f);
    // Each word carries one colour channel in its low byte: 0x00, 0x11, up to 0xFF. The extra 0x11
    // in the second byte must not leak into the packed result. Words 0 to 3 give 0x33221100, the
    // first word landing in the lowest byte.
    for (uint32_t k = 0; k < 16; k++) wr32(style_record + TrailStyle::kC0 + 4 * k, 0x1100 + 0x10 * k + k);
    struct Case {
        const char* name;
        uint32_t colour;
        float lifetime, length, style_lifetime;
        bool style_found, fed;
        uint32_t c0, c1, c2, c3;
        float lifetime_stored, base, tip;
    } cases[] = {
        {"packed colour, explicit length", 0x20FFFFFF, 1.0f, 4.0f, 0.75f, true, true, 0x20FFFFFF, 0x20FFFFFF,
         0x03FFFFFF, 0x03FFFFFF, 1.0f, kZero, 4.0f},
        {"packed colour, blade from the record", 0x20FFFFFF, 1.0f, -1.0f, 0.75f, true, true, 0x20FFFFFF, 0x20FFFFFF,
         0x03FFFFFF, 0x03FFFFFF, 0.75f, 2.0f, 5.0f},
        {"alpha 255 gives 25", 0xFF102030, 1.0f, 4.0f, 0.75f, true, true, 0xFF102030, 0xFF102030, 0x19102030,
         0x19102030, 1.0f, kZero, 4.0f},
        {"colour 0, lifetime not Zero: explicit", 0, 1.0f, 4.0f, 0.75f, true, true, 0, 0, 0, 0, 1.0f, kZero, 4.0f},
        {"colour 0, NaN lifetime: explicit, then dropped", 0, kNaN, 4.0f, 0.75f, true, false, 0, 0, 0, 0, 0, 0, 0},
        {"record colours", 0, kZero, -1.0f, 0.75f, true, true, 0x33221100, 0xBBAA9988, 0x77665544, 0xFFEEDDCC, 0.75f,
         2.0f, 5.0f},
        {"record colours, length at Zero", 0, kZero, kZero, 0.75f, true, true, 0x33221100, 0xBBAA9988, 0x77665544,
         0xFFEEDDCC, 0.75f, 2.0f, 5.0f},
        {"record lifetime at Zero: dropped", 0, kZero, -1.0f, kZero, true, false, 0, 0, 0, 0, 0, 0, 0},
        {"no DataTable G record: dropped", 0, kZero, -1.0f, 0.75f, false, false, 0, 0, 0, 0, 0, 0, 0},
        {"lifetime Zero with a length: dropped", 0, kZero, 4.0f, 0.75f, true, false, 0, 0, 0, 0, 0, 0, 0},
        {"lifetime above the cap", 0x20FFFFFF, 2.75f, 4.0f, 0.75f, true, true, 0x20FFFFFF, 0x20FFFFFF, 0x03FFFFFF,
         0x03FFFFFF, 0.25f, kZero, 4.0f},
        {"lifetime at the cap", 0x20FFFFFF, kCap, 4.0f, 0.75f, true, true, 0x20FFFFFF, 0x20FFFFFF, 0x03FFFFFF,
         0x03FFFFFF, kCap, kZero, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the active flag is enough between cases. The next feed claims record 3 afresh,
        // which resets its count, and the first sample then brings it to 2.
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) wr8(rec(i) + TrailRecord::kActive, 0);
        wrf(style_record + TrailStyle::kLifetime, c.style_lifetime);
        FakeFn lookup(0x0006DD70, 0);
        lookup.args(1).returns_eax(c.style_found ? style_record : 0);
        const uint32_t e = entity(0x4242, -1, 17);
        blade(e, c.colour, c.lifetime, c.length);
        // Written as a negation to match the feeder's branch: a length equal to Zero, 0.125, still
        // takes the blade from the style record, as one of the cases shows.
        const bool from_record = !(c.length > kZero);
        EXPECT_EQ(lookup.calls.size(), from_record ? 1u : 0u);
        if (from_record) { EXPECT_EQ(lookup.calls[0].arg(0), 17u); }
        const uint32_t r = rec(3);
        EXPECT_EQ(rd8(r + TrailRecord::kActive), c.fed ? 1u : 0u);
        if (!c.fed) continue;
        EXPECT_EQ(rd32(r + TrailRecord::kOwner), 0x4242u);
        EXPECT_EQ(rd8(r + TrailRecord::kFed), 1u);
        EXPECT_EQ(rd32(r + TrailRecord::kCount), 2u);
        EXPECT_EQ(rd32(r + TrailRecord::kC0), c.c0);
        EXPECT_EQ(rd32(r + TrailRecord::kC1), c.c1);
        EXPECT_EQ(rd32(r + TrailRecord::kC2), c.c2);
        EXPECT_EQ(rd32(r + TrailRecord::kC3), c.c3);
        EXPECT_EQ(rdf(r + TrailRecord::kLifetime), c.lifetime_stored);
        // (0, h, 0, 1) x M = h x (-2, 0, 0) + (10, 20, 30): edge a at the
        // base, edge b at the tip.
        const Edges got = edges(r, 1);
        // For the explicit case the base is 0.125, so x is 9.75, and the tip 4.0 gives 2.0. The
        // record's 2.0 and 5.0 give 6.0 and 0.0.
        EXPECT_EQ(got.a[0], 10.0f - 2.0f * c.base);
        EXPECT_EQ(got.a[1], 20.0f);
        EXPECT_EQ(got.a[2], 30.0f);
        EXPECT_EQ(got.b[0], 10.0f - 2.0f * c.tip);
    }
}

// Runs both feeders through the same table, as they share the switch, the null check and the
// choice of the reserved range by holder type. Types 1 and 2 reach records 0 to 2; types 0 and 3
// and an entity without a holder do not.
TEST_F(TrailFeeders, FeedersDropWithoutSwitchEntityOrRecord) {
    FakeFn lookup(0x0006DD70, 0);
    lookup.args(1);
    struct Case {
        const char* name;
        uint8_t feed;
        bool entity;
        int32_t holder;
        bool full;  // records 3 to 12 taken
        bool fed;
    } cases[] = {
        {"feed switch off", 0, true, -1, false, false},
        {"null entity", 1, false, -1, false, false},
        {"no record free", 1, true, -1, true, false},
        {"holder type 0: no record free", 1, true, 0, true, false},
        {"holder type 1 may use record 0", 1, true, 1, true, true},
        {"holder type 2 may use record 0", 1, true, 2, true, true},
        {"holder type 3: no record free", 1, true, 3, true, false},
    };
    for (const Case& c : cases) {
        for (int feeder = 0; feeder < 2; feeder++) {
            SCOPED_TRACE(testing::Message() << c.name << (feeder ? " (projectile)" : " (blade)"));
            for (uint32_t i = 0; i < TrailRecords::kRecords; i++) {
                wr8(rec(i) + TrailRecord::kActive, 0);
                // The search below compares owners whether or not a record is active, so an id
                // left by an earlier case would count as a hit.
                wr32(rec(i) + TrailRecord::kOwner, 0);
            }
            // Filling 3 to 12 leaves only the reserved records free, which makes the holder type
            // decide the outcome.
            if (c.full) occupy(3, 12);
            wr8(render::kTrailFeedEnabled, c.feed);
            const uint32_t e = c.entity ? entity(0x99, c.holder) : 0;
            if (feeder == 0)
                blade(e, 0x80FFFFFF, 1.0f, 4.0f);
            else
                projectile(e, 0x80FFFFFF, 1.0f, 1.0f, 2.0f, 0.0f);
            // The whole table is searched, so a feed that lands in an unexpected record shows up
            // too.
            bool found = false;
            for (uint32_t i = 0; i < TrailRecords::kRecords; i++)
                found = found || rd32(rec(i) + TrailRecord::kOwner) == 0x99;
            EXPECT_EQ(found, c.fed);
            if (c.fed) { EXPECT_EQ(rd32(rec(0) + TrailRecord::kOwner), 0x99u); }
        }
    }
}

// Checks the edges twice: against the formula within a tolerance, then bit for bit against the
// guest's own matrix routines run in the same order.
TEST_F(TrailFeeders, ProjectileEdgesRollAboutXThreeUnitsOut) {
    struct Case {
        float angle, lifetime;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 3.0f}, {-2.0f, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) wr8(rec(i) + TrailRecord::kActive, 0);
        // Holder type 2 opens the reserved range, and with the table emptied the search takes its
        // first record, 0.
        const uint32_t e = entity(0x31, 2);
        projectile(e, 0x2000FFFF, c.lifetime, 1.5f, 4.0f, c.angle);
        const uint32_t r = rec(0);
        ASSERT_EQ(rd8(r + TrailRecord::kActive), 1u);
        for (uint32_t k : {TrailRecord::kC0, TrailRecord::kC1, TrailRecord::kC2, TrailRecord::kC3})
            EXPECT_EQ(rd32(r + k), 0x2000FFFFu) << "no alpha division";
        // The lifetimes 1.0, 3.0 and -1.0 are stored as 1.0, 0.25 and -1.0.
        EXPECT_EQ(rdf(r + TrailRecord::kLifetime), c.lifetime > kCap ? 0.25f : c.lifetime) << "no lower bound";
        // In the projectile's frame (3, h cos, h sin); then through the
        // entity's matrix: x' = -2 y + 10, y' = x + 20, z' = 3 z + 30.
        const double cs = std::cos(static_cast<double>(c.angle)), sn = std::sin(static_cast<double>(c.angle));
        const Edges got = edges(r, 1);
        for (const auto& [h, p] : {std::pair<double, const float*>{1.5, got.a}, {4.0, got.b}}) {
            EXPECT_NEAR(p[0], -2.0 * h * cs + 10.0, 1e-5);
            // Both edges share this coordinate, 23, whatever the angle: the roll is about x and
            // leaves the offset of 3 along that axis alone.
            EXPECT_NEAR(p[1], 3.0 + 20.0, 1e-5);
            EXPECT_NEAR(p[2], 3.0 * h * sn + 30.0, 1e-5);
        }
        // With no roll the sine is 0 and the cosine 1, so the products are exact and the tolerance
        // can go: 10 - 2 x 1.5 = 7 and 10 - 2 x 4 = 2.
        if (c.angle == 0.0f) {
            EXPECT_EQ(got.a[0], 7.0f);
            EXPECT_EQ(got.b[0], 2.0f);
            EXPECT_EQ(got.a[2], 30.0f);
        }
        // To the bit, the same points through the real matrix helpers:
        // (T(3, 0, 0) x Rx(angle)) x the entity's matrix, then (0, h, 0, 1)
        // times that.
        const uint32_t t = heap(64, 16), rx = heap(64, 16), n3 = heap(64, 16), n5 = heap(64, 16),
                       v = heap(16, 16), out = heap(16, 16);
        GuestCall(0x0001FED0).ecx(t).pops(0).result(Result::None).run();
        GuestCall(0x0001FF40).ecx(t).args({vavodo_bits(3.0f), 0, 0}).pops(12).result(Result::None).run();
        GuestCall(0x0001FED0).ecx(rx).pops(0).result(Result::None).run();
        GuestCall(0x00024030).ecx(rx).args({vavodo_bits(c.angle)}).pops(4).result(Result::None).run();
        // The output comes first, then the left and right factors. With row vectors the left one
        // applies first, so the offset and roll must be combined before the entity's matrix is
        // multiplied on the right; swapping the factors of the second product would move the
        // edges.
        GuestCall(0x000FF246).args({n3, t, rx}).pops(12).result(Result::Eax).run();
        GuestCall(0x000FF246).args({n5, n3, e + game_object::kMatrix}).pops(12).result(Result::Eax).run();
        for (const auto& [h, p] : {std::pair<float, const float*>{1.5f, got.a}, {4.0f, got.b}}) {
            // The last component is 1 so that the translation row counts. With 0 the result would
            // be a direction and lose the offset and the entity's position.
            const float vec[4] = {0.0f, h, 0.0f, 1.0f};
            for (uint32_t k = 0; k < 4; k++) wrf(v + 4 * k, vec[k]);
            GuestCall(0x0001FE90).ecx(n5).args({out, v}).pops(8).result(Result::Eax).run();
            for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(p[k], rdf(out + 4 * k)) << h << " " << k;
        }
    }
}

}  // namespace
