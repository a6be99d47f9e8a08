// The player's target point: the fixed point, the brain's target by its
// class flags (a marker's record point asked for three times, an object's
// position, a character's first body part within reach or not), and without
// a target the nearest awake trigger object whose radius holds the player.
#include <gtest/gtest.h>

#include <vector>

#include "player_bench.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's target point lookup and checks its yes or no answer together with the four
// floats it writes to out_. The fixed point goes before the brain's target, whose class flags at
// +0x124 choose how it is read, and the search over trigger objects serves when there is no
// target. out_ starts filled with -7 so that an untouched result can be told from a written one.
// The derived fixtures add fakes for the calls made on a character's body and for the walk over
// the objects.
class PlayerTargetPoint : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        ImagePlanter().f32(0x001705A4, 6.25f);  // reach, squared
        out_ = heap(16);
        put(out_, -7.0f, -7.0f, -7.0f, -7.0f);
        target_ = heap(character::kBytes);
        body_ = heap(0x180);
        wr32(target_ + character::kBody, body_);
        // The fourth word is 9 while expect_out wants 1, so a position copied whole would fail.
        put(target_ + game_object::kPosition, 1.5f, 2.5f, 3.5f, 9.0f);
    }
    bool run() {
        return GuestCall(0x0009B170).args({out_}).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    void expect_out(float x, float y, float z) const {
        EXPECT_EQ(rdf(out_), x);
        EXPECT_EQ(rdf(out_ + 4), y);
        EXPECT_EQ(rdf(out_ + 8), z);
        EXPECT_EQ(rdf(out_ + 12), 1.0f);
    }
    void expect_untouched() const {
        for (uint32_t k = 0; k < 16; k += 4) EXPECT_EQ(rdf(out_ + k), -7.0f);
    }
    uint32_t out_ = 0, target_ = 0, body_ = 0;
};

// The brain's target stays set at (1.5, 2.5, 3.5), so the answer (4, 5, 6) shows the fixed point
// winning. Its z lies apart from x and y, at 0x001B1060.
TEST_F(PlayerTargetPoint, TheFixedPointComesFirst) {
    wr8(0x0043B217, 1);
    wrf(0x0043B218, 4.0f);
    wrf(0x0043B21C, 5.0f);
    wrf(0x001B1060, 6.0f);
    wr32(brain_ + 0x98, target_);
    EXPECT_TRUE(run());
    expect_out(4.0f, 5.0f, 6.0f);
}

// Bit 0x4 sends the lookup to the marker's record, with or without 0x200. ~0x104 sets all the bits
// but that one and the character's 0x100, and still yields the plain position.
TEST_F(PlayerTargetPoint, ATargetByItsClassFlags) {
    FakeFn& record = make_marker(target_);
    wr32(brain_ + 0x98, target_);
    struct Case {
        uint32_t flags;
        bool marker;
    } cases[] = {{0x0, false}, {0x4, true}, {0x4 | 0x200, true}, {0x1 | 0x10 | 0x20, false}, {~0x104u, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        restart_marker();
        wr32(target_ + 0x124, k.flags);
        EXPECT_TRUE(run());
        if (k.marker) {
            ASSERT_EQ(record.calls.size(), 3u);
            for (uint32_t i = 0; i < 3; i++) {
                EXPECT_EQ(record.calls[i].ecx, target_);
                EXPECT_EQ(record.calls[i].ra, 0x0009B171u + i);
            }
            expect_out(10.0f, 21.0f, 32.0f);  // x of the first record, y of the second, z of the third
        } else {
            EXPECT_EQ(record.calls.size(), 0u);
            expect_out(1.5f, 2.5f, 3.5f);
        }
    }
}

// Fakes for a character target, used as a chain: the body gives a holder, the holder a part count
// and list, the body again the record of part 0, and that record moves a local point into out_,
// whose distance to the player is then asked for.
class BodyTarget : public PlayerTargetPoint {
protected:
    void SetUp() override {
        PlayerTargetPoint::SetUp();
        holder_ = heap(16);
        parts_ = heap(64);
        part_ = heap(128);
        wr32(target_ + 0x124, 0x100);
        wr32(brain_ + 0x98, target_);
        scratch_.emplace(0x00026640, 0);
        scratch_->returns_eax(holder_);
        chunk_.emplace(0x00025540, 4);
        chunk_->body([this](const FakeCall& k) {
            wr16(k.arg(0), static_cast<uint16_t>(part_count_));
            g_eax = part_count_ ? parts_ : 0;
        });
        record_.emplace(0x00026650, 4);
        record_->returns_eax(part_);
        transform_.emplace(0x0002F710, 8);
        // Row vector times a 4x4 matrix, the rows at +0, +16, +32 and the translation at +48. The
        // part's first row is (2, 0, 0), so a local point (1, 0, 0) would land at (9, 8, 9); the
        // expected (7, 8, 9) needs a local x of 0.
        transform_->body([](const FakeCall& k) {
            const uint32_t m = k.ecx, in = k.arg(1);
            for (uint32_t c = 0; c < 12; c += 4)
                wrf(k.arg(0) + c, rdf(in) * rdf(m + c) + rdf(in + 4) * rdf(m + 16 + c) + rdf(in + 8) * rdf(m + 32 + c) +
                                      rdf(m + 48 + c));
            wrf(k.arg(0) + 12, 1.0f);
            g_eax = k.arg(0);
        });
        distance_.emplace(0x0007F9E0, 0);
        // The distance is answered as a double so that 6.25 + 1e-9 stays above the reach; a float
        // would round it to 6.25.
        distance_->args(2).body([this](const FakeCall&) { vavodo_fpush(distance_answer_); });
        put(part_, 2.0f, 0.0f, 0.0f, 0.0f);
        put(part_ + 48, 7.0f, 8.0f, 9.0f, 1.0f);  // the part's origin
    }
    std::optional<FakeFn> scratch_, chunk_, record_, transform_, distance_;
    uint32_t holder_ = 0, parts_ = 0, part_ = 0, part_count_ = 2;
    double distance_answer_ = 1.0;
};

// The reach is inclusive and only a distance that compares greater is refused, so NaN counts as
// near. A refusal does not undo the write: with the answer false, out_ still holds the part's
// origin.
TEST_F(BodyTarget, TheFirstPartWithinReach) {
    struct Case {
        double distance;
        bool near;
    } cases[] = {{6.0, true}, {6.25, true}, {6.25 + 1e-9, false}, {std::nan(""), true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.distance);
        distance_answer_ = k.distance;
        EXPECT_EQ(run(), k.near);
        expect_out(7.0f, 8.0f, 9.0f);
    }
    EXPECT_EQ(scratch_->calls.at(0).ecx, body_);
    EXPECT_EQ(chunk_->calls.at(0).ecx, holder_);
    EXPECT_EQ(record_->calls.at(0).ecx, body_);
    EXPECT_EQ(record_->calls.at(0).arg(0), 0u);
    EXPECT_EQ(transform_->calls.at(0).ecx, part_);
    EXPECT_EQ(transform_->calls.at(0).arg(0), out_);
    EXPECT_EQ(distance_->calls.at(0).arg(0), c_ + game_object::kPosition);
    EXPECT_EQ(distance_->calls.at(0).arg(1), out_);
}

TEST_F(BodyTarget, NoPartOrNoBodyWritesNothing) {
    part_count_ = 0;
    EXPECT_FALSE(run());
    expect_untouched();
    EXPECT_EQ(record_->calls.size() + transform_->calls.size(), 0u);
    wr32(target_ + character::kBody, 0);
    EXPECT_FALSE(run());
    expect_untouched();
    // The one call is from the first run, which stopped at the empty part list; without a body the
    // holder is not even asked for.
    EXPECT_EQ(scratch_->calls.size(), 1u);
}

// Stands in for the guest's object list: first_ puts the first object at +4 of the iterator, next_
// answers the object after its argument, and 0 after the last. Word +0 of the iterator is left for
// the guest code to fill with the database.
class NearestTrigger : public PlayerTargetPoint {
protected:
    void SetUp() override {
        PlayerTargetPoint::SetUp();
        database_ = heap(0x100);
        wr32(0x008D2484, database_);
        first_.emplace(0x00019970, 4);
        first_->body([this](const FakeCall& k) {
            wr32(k.ecx + 4, objects_.empty() ? 0 : objects_[0]);
            wr32(k.ecx + 12, k.arg(0));
            g_eax = 0;
        });
        next_.emplace(0x000196D0, 12);
        next_->body([this](const FakeCall& k) {
            g_eax = 0;
            for (size_t i = 0; i + 1 < objects_.size(); i++)
                if (objects_[i] == k.arg(0)) g_eax = objects_[i + 1];
        });
    }
    // The default flags hold the three bits an object needs, 0x4000, 0x2000 and 0x1000; the tests
    // take one away to make it unfit.
    uint32_t object(float x, float y, float z, float radius, uint32_t flags = 0x7000) {
        const uint32_t o = heap(0x180);
        put(o + game_object::kPosition, x, y, z, 5.0f);
        wrf(o + 0x170, radius);
        wr32(o + 0x110, flags);
        objects_.push_back(o);
        return o;
    }
    uint32_t database_ = 0;
    std::vector<uint32_t> objects_;
    std::optional<FakeFn> first_, next_;
};

// The object 3 away comes after the one 2 away, so keeping the last fit instead of the nearest
// would fail. One next call is expected per object, the last of them answering 0 and ending the
// walk.
TEST_F(NearestTrigger, TheNearestQualifyingObject) {
    // the player stands at (10, 20, 3)
    object(10.0f, 24.0f, 3.0f, 5.0f);          // 4 away
    object(13.0f, 20.0f, 7.0f, 5.0f);          // 5 away: at its radius
    object(11.0f, 20.0f, 3.0f, 5.0f, 0x3000);  // 1 away, not triggerable
    object(10.0f, 22.0f, 3.0f, 5.0f, 0x6000);  // not active
    object(10.0f, 22.0f, 3.0f, 5.0f, 0x5000);  // not awake
    object(10.0f, 21.0f, 3.0f, 0.5f);          // 1 away, beyond its own radius
    object(12.0f, 20.0f, 3.0f, 2.5f);          // 2 away: the nearest
    object(10.0f, 17.0f, 3.0f, 9.0f, ~0u);     // 3 away
    EXPECT_TRUE(run());
    expect_out(12.0f, 20.0f, 3.0f);
    ASSERT_EQ(first_->calls.size(), 1u);
    EXPECT_EQ(first_->calls[0].arg(0), 16u);
    EXPECT_EQ(rd32(first_->calls[0].ecx), database_);
    ASSERT_EQ(next_->calls.size(), objects_.size());
    EXPECT_EQ(next_->calls[0].ecx, database_);
    EXPECT_EQ(next_->calls[0].arg(1), 16u);
    EXPECT_EQ(next_->calls[0].arg(2), first_->calls[0].ecx + 8);
}

// An object 5 away with radius 5 is refused, as the distance must be below the radius. Bit 0x400
// in the player's character flags stops the search before the list is opened, so first_ still has
// one call after two more runs; ~0x400 shows that the other bits do not block it.
TEST_F(NearestTrigger, NoneQualifiesOrTheHeroWalksOn) {
    object(10.0f, 25.0f, 3.0f, 5.0f);  // at its radius
    EXPECT_FALSE(run());
    expect_untouched();
    object(10.0f, 24.0f, 3.0f, 5.0f);
    for (const uint32_t flags : {0x400u, 0xFFFFFFFFu}) {
        wr32(c_ + character::kCharFlags, flags);
        EXPECT_FALSE(run());
        expect_untouched();
    }
    EXPECT_EQ(first_->calls.size(), 1u);
    wr32(c_ + character::kCharFlags, ~0x400u);
    EXPECT_TRUE(run());
    expect_out(10.0f, 24.0f, 3.0f);
}

}  // namespace
