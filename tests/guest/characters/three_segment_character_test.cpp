// The three-segment subclass: the constructor; the first two queries (the
// segments along R's Y axis, a hit ending the loop, a hit on entry, the
// segment count, the query's own segment put back, the hit point); the
// third query (type 94 and +0x2A0 straight to the base, the spheres, the
// fraction bound, the hit record and normal); the show/hide and update
// overrides with the attachments following the drawn state.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "character_builder.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Vec = std::array<float, 4>;

// Copies four floats by value, so a vector read during a faked call survives later guest writes to
// the same memory.
Vec read4(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}; }

class ThreeSegmentConstructor : public CharacterBench {};

// The constructor must hand back its own object in eax, install the subclass table and set the
// segment count at +0x550, which the first query later uses as its loop bound. The class flag
// shows that the base constructor ran beneath it.
TEST_F(ThreeSegmentConstructor, BuildsACharacterWithItsTableAndThreeSegments) {
    const uint32_t c = heap(character::kSubclassBytes);
    EXPECT_EQ(GuestCall(0x000877D0).ecx(c).pops(0).result(Result::Eax).run().eax, c);
    EXPECT_EQ(rd32(c), character::vtable::kSubclass);
    EXPECT_EQ(rd32(c + 0x550), 3u);
    EXPECT_NE(rd32(c + game_object::kClassFlags) & game_object::class_flag::kCharacter, 0u)
        << "the character level ran";
}

// Sets up a subclass object by hand, without its constructor, and fakes the base queries it
// forwards to. The first two queries shift the caller's segment once per body segment and call
// their base each time, so the fakes record what they were given. The third asks the sphere test
// instead, whose answers come from contacts_. The spacings S1, S2 and S3 all differ, so an
// expected value shows which one was used.
class ThreeSegment : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x001743C0, 2.0f)    // S1
            .f32(0x001743BC, 3.0f)    // S2
            .f32(0x001743C4, 0.5f)    // S3
            .f32(0x0018AC38, 0.75f)   // the largest accepted fraction
            .f32(0x001850F8, 1e-6f);  // the normaliser's least square length
        turn_.emplace(0x00025800, 12);
        // Just the Y row is written; X and Z pass through unchanged only because the matrix
        // already holds them as identity rows when this is called.
        turn_->body([](const FakeCall& call) {
            // R: x' = x, y' = (0.5, 1, 0) per unit of y, z' = z.
            wrf(call.ecx + 0x10, 0.5f);
            wrf(call.ecx + 0x14, 1.0f);
        });
        first_.emplace(0x000DEF00, 4);
        second_.emplace(0x000DF6D0, 4);
        third_.emplace(0x000DE710, 4);
        for (auto* q : {&*first_, &*second_}) {
            // The query is reused for each segment and restored at the end, so its vectors have to
            // be copied at the moment of the call.
            q->body([this](const FakeCall& call) {
                const uint32_t query = call.arg(0);
                seen_.push_back({read4(query), read4(query + 0x10), read4(query + 0x20)});
                // hit_on_ counts from 1 against the vectors seen so far: 2 raises the hit bit in
                // the second call, and 0 gives no hit because the list is never empty here. It
                // works per query only if seen_ is cleared in between.
                if (seen_.size() == hit_on_) wr32(query + 0x6C, rd32(query + 0x6C) | 1);
            });
        }
        open_.emplace(0x000E6080, 0);
        section_.emplace(0x000E60B0, 0);
        section_->args(1);
        close_.emplace(0x000E6AC0, 0);
        close_->args(1);
        sphere_.emplace(0x000DD870, 0);
        // contacts_ holds one fraction per sphere in call order; a negative or absent entry means
        // no contact. A contact writes its fraction through the last argument and returns 1.
        sphere_->args(7).body([this](const FakeCall& call) {
            centres_.push_back(read4(call.arg(3)));
            const size_t n = centres_.size() - 1;
            const bool contact = n < contacts_.size() && contacts_[n] >= 0.0f;
            if (contact) wrf(call.arg(6), contacts_[n]);
            g_eax = contact ? 1 : 0;
        });
        frame_.emplace(0x00160500, 0);
        frame_object_ = heap(0x100);
        wrf(frame_object_ + 0xE0, 1.0f);
        frame_->returns_eax(frame_object_);
        // The slot is replaced in the subclass's own table, which c_ points to below, so the
        // queries reach frame_object_ through the normal virtual call.
        FakeVtable(character::vtable::kSubclass).slot(0x84, *frame_);
        c_ = heap(character::kSubclassBytes);
        wr32(c_, character::vtable::kSubclass);
        wr32(c_ + 0x550, 3);
        wr32(c_ + character::kTypeId, 11);
        for (uint32_t i = 0; i < 3; i++) wrf(c_ + game_object::kAngles + 4 * i, 0.1f * static_cast<float>(i + 1));
        const float pos[4] = {10.0f, 20.0f, 30.0f, 1.0f};
        for (uint32_t i = 0; i < 4; i++) wrf(c_ + game_object::kPosition + 4 * i, pos[i]);
        wrf(c_ + character::kModelExtent, 4.0f);
        // This byte comes back at +0x60 of the hit record in the third query.
        wr8(c_ + 0x11A, 6);
    }
    // The direction is filled with 99 so that the expected (4, 0, 0, 0) must have been computed as
    // end minus start.
    uint32_t query() {
        const uint32_t q = heap(0x80);
        const float start[4] = {1.0f, 2.0f, 3.0f, 1.0f}, end[4] = {5.0f, 2.0f, 3.0f, 1.0f};
        for (uint32_t i = 0; i < 4; i++) {
            wrf(q + 4 * i, start[i]);
            wrf(q + 0x10 + 4 * i, end[i]);
            wrf(q + 0x20 + 4 * i, 99.0f);
        }
        return q;
    }
    void run(uint32_t address, uint32_t q) { GuestCall(address).ecx(c_).args({q}).pops(4).run(); }
    struct Seen {
        Vec start, end, direction;
    };
    std::optional<FakeFn> turn_, first_, second_, third_, open_, section_, close_, sphere_, frame_;
    std::vector<Seen> seen_;
    std::vector<Vec> centres_;
    std::vector<float> contacts_;
    size_t hit_on_ = 0;
    uint32_t c_ = 0, frame_object_ = 0;
};

TEST_F(ThreeSegment, TheFirstQueryAlongTheSegments) {
    const uint32_t q = query();
    run(0x00086CC0, q);
    ASSERT_EQ(seen_.size(), 3u);
    for (uint32_t k = 0; k < 3; k++) {
        // For k = 2, y is 4 and the shift is (2, 4, 0), so the start moves from (1, 2, 3) to (3,
        // 6, 3). The w values of point and shift add up to 2. Both ends move alike, so the
        // direction stays as it was.
        const float y = 2.0f * static_cast<float>(k);  // S1 x k along R's Y: (0.5, 1, 0) x y
        EXPECT_EQ(seen_[k].start, (Vec{1.0f + 0.5f * y, 2.0f + y, 3.0f, 2.0f})) << k;
        EXPECT_EQ(seen_[k].end, (Vec{5.0f + 0.5f * y, 2.0f + y, 3.0f, 2.0f})) << k;
        EXPECT_EQ(seen_[k].direction, (Vec{4.0f, 0.0f, 0.0f, 0.0f})) << k;
    }
    EXPECT_EQ(first_->calls[0].ecx, c_);
    EXPECT_EQ(turn_->calls[0].args, (std::vector<uint32_t>{vavodo_bits(0.1f), vavodo_bits(0.2f), vavodo_bits(0.3f)}));
    EXPECT_EQ(read4(q), (Vec{1.0f, 2.0f, 3.0f, 1.0f})) << "the query's own segment put back";
    EXPECT_EQ(read4(q + 0x10), (Vec{5.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(read4(q + 0x20), (Vec{4.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(read4(c_ + 0x540), (Vec{0.0f, 0.0f, 0.0f, 0.0f})) << "no hit: no point";
}

TEST_F(ThreeSegment, AHitInSegmentOneEndsTheLoop) {
    for (uint32_t address : {0x00086CC0u, 0x00087080u}) {
        seen_.clear();
        // The second call is segment 1. Its hit point uses S2, not the S1 that spaced the tests:
        // (0, 3, 0) turned is (1.5, 3, 0), added to (10, 20, 30).
        hit_on_ = 2;
        const uint32_t q = query();
        run(address, q);
        EXPECT_EQ(seen_.size(), 2u) << std::hex << address;
        // position + R x (0, S2 x 1, 0, 1)
        EXPECT_EQ(read4(c_ + 0x540), (Vec{11.5f, 23.0f, 30.0f, 2.0f})) << std::hex << address;
        EXPECT_EQ(read4(q), (Vec{1.0f, 2.0f, 3.0f, 1.0f}));
    }
    EXPECT_EQ(second_->count(), 2u);
}

TEST_F(ThreeSegment, AHitOnEntryAndTheSegmentCount) {
    const uint32_t q = query();
    // A hit bit set beforehand skips the base calls, yet the direction is still written and the
    // hit point is still set, for segment 0, which is the character's position with w at 2.
    wr32(q + 0x6C, 1);
    run(0x00086CC0, q);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(read4(q + 0x20), (Vec{4.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(read4(c_ + 0x540), (Vec{10.0f, 20.0f, 30.0f, 2.0f})) << "segment 0";
    run(0x00087080, q);
    EXPECT_TRUE(seen_.empty());
    // The count: 0 and -1 test nothing in the first query, 1 tests one; the
    // second always tests three.
    for (auto [count, tested] : std::vector<std::pair<int32_t, size_t>>{{0, 0}, {-1, 0}, {1, 1}, {4, 4}}) {
        seen_.clear();
        wr32(c_ + 0x550, static_cast<uint32_t>(count));
        run(0x00086CC0, query());
        EXPECT_EQ(seen_.size(), tested) << count;
    }
    seen_.clear();
    wr32(c_ + 0x550, 0);
    run(0x00087080, query());
    EXPECT_EQ(seen_.size(), 3u);
}

TEST_F(ThreeSegment, TheThirdQueryByTypeAndField) {
    // Type 94 goes to the base without the open, section and close calls. For other types the
    // field values 2, 3 and 0x80000000 also reach the base, but between those calls.
    wr32(c_ + character::kTypeId, 94);
    const uint32_t q = query();
    run(0x00087440, q);
    EXPECT_EQ(third_->count(), 1u);
    EXPECT_EQ(open_->count() + section_->count() + close_->count(), 0u);
    wr32(c_ + character::kTypeId, 11);
    for (uint32_t field : {2u, 3u, 0x80000000u}) {
        wr32(c_ + character::kSceneField2A0, field);
        run(0x00087440, q);
    }
    EXPECT_EQ(third_->count(), 4u);
    EXPECT_EQ(open_->count(), 3u);
    EXPECT_EQ(section_->calls[0].args, std::vector<uint32_t>{8});
    EXPECT_EQ(close_->count(), 3u);
    // Index 1 is the first base call made after the type was changed; the close has to follow it.
    EXPECT_GT(close_->calls[0].seq, third_->calls[1].seq);
    EXPECT_TRUE(centres_.empty());
}

TEST_F(ThreeSegment, TheThirdQuerysSpheres) {
    wr32(c_ + character::kSceneField2A0, 1);
    // No contact, a contact beyond the bound, then one at it.
    contacts_ = {-1.0f, 0.8f, 0.75f};
    const uint32_t q = query();
    run(0x00087440, q);
    ASSERT_EQ(centres_.size(), 3u);
    for (uint32_t k = 0; k < 3; k++) {
        const float y = 2.0f * static_cast<float>(k);  // spacing = 4 x 0.5
        EXPECT_EQ(centres_[k], (Vec{10.0f + 0.5f * y, 20.0f + y, 33.5f, 2.0f})) << k;
    }
    const FakeCall& s = sphere_->calls[0];
    EXPECT_EQ(s.arg(0), q);
    EXPECT_EQ(s.arg(1), q + 0x20);
    EXPECT_EQ(s.arg(2), 0u);
    EXPECT_EQ(read4(s.arg(4)), (Vec{0.0f, 0.0f, 0.0f, 1.0f}));
    // The same product as the spacing, 4 x 0.5 = 2.
    EXPECT_EQ(s.arg(5), vavodo_bits(2.0f));
    EXPECT_EQ(rd32(q + 0x6C), 1u);
    EXPECT_EQ(rdf(q + 0x5C), 0.75f);
    EXPECT_EQ(rd32(q + 0x68), c_);
    EXPECT_EQ(rd32(q + 0x60), 6u);
    // start + direction x 0.75 = (4, 2, 3, 1), minus (1, 0, 0, 0), normalised.
    const Vec n = read4(q + 0x4C);
    EXPECT_NEAR(n[0], 3.0f / std::sqrt(22.0f), 1e-6f);
    EXPECT_NEAR(n[1], 2.0f / std::sqrt(22.0f), 1e-6f);
    EXPECT_NEAR(n[2], 3.0f / std::sqrt(22.0f), 1e-6f);
    EXPECT_EQ(read4(q + 0x20), (Vec{4.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(read4(c_ + 0x540), (Vec{0.0f, 0.0f, 0.0f, 0.0f})) << "the third query writes no hit point";
    // The first accepted contact ends the loop; a hit on entry tests nothing.
    centres_.clear();
    // The fake indexes contacts_ by the number of centres recorded, so clearing centres_ starts
    // the list from its first entry again.
    contacts_ = {0.5f, 0.5f, 0.5f};
    const uint32_t q2 = query();
    run(0x00087440, q2);
    EXPECT_EQ(centres_.size(), 1u);
    centres_.clear();
    const uint32_t q3 = query();
    // Bit 0 is set next to another bit, 0x10: the query must skip the spheres on the first, keep
    // both, and still write the direction.
    wr32(q3 + 0x6C, 0x11);
    run(0x00087440, q3);
    EXPECT_TRUE(centres_.empty());
    EXPECT_EQ(rd32(q3 + 0x6C), 0x11u);
    EXPECT_EQ(read4(q3 + 0x20), (Vec{4.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(ThreeSegment, TheOverridesLineUpTheAttachments) {
    FakeFn show_hide(0x000815F0, 4), update(0x000843F0, 4), shown(0x00160510, 4);
    const uint32_t table = heap(0x40), body = heap(0x180);
    FakeVtable(table).slot(0x30, shown);
    wr32(c_ + character::kBody, body);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t o = heap(0x40);
        wr32(o, table);
        wr32(character::attachment_entry(body, i), o);
    }
    wr32(body + character::body::kLiveAttachments, 2);
    struct Case {
        uint32_t flags, shown;
    };
    // Both 0x1000 and 0x4000 are needed for the attachments to be shown. Either alone gives 0, and
    // so does 0xFFFFAFFF, which has every bit but those two.
    for (const Case& k : {Case{0x5000, 1}, Case{0x4000, 0}, Case{0x1000, 0}, Case{0xFFFFAFFF, 0}}) {
        shown.calls.clear();
        wr32(c_ + game_object::kFlags, k.flags);
        GuestCall(0x00087700).ecx(c_).args({7}).pops(4).run();
        ASSERT_EQ(shown.count(), 2u);
        // Index 1 is the second attachment, so the walk has to reach both live entries.
        EXPECT_EQ(shown.calls[1].arg(0), k.shown) << k.flags;
        EXPECT_GT(shown.calls[0].seq, show_hide.calls.back().seq) << "after the show/hide";
        GuestCall(0x00087760).ecx(c_).args({vavodo_bits(0.25f)}).pops(4).run();
        ASSERT_EQ(shown.count(), 4u);
        EXPECT_EQ(shown.calls[3].arg(0), k.shown);
        // The order differs between the overrides: show/hide calls the base first, so the
        // attachments follow its outcome, while update sets the attachments before the base runs.
        EXPECT_LT(shown.calls[3].seq, update.calls.back().seq) << "before the update";
    }
    EXPECT_EQ(show_hide.calls[0].args, std::vector<uint32_t>{7});
    EXPECT_EQ(update.calls[0].args, std::vector<uint32_t>{vavodo_bits(0.25f)});
    EXPECT_EQ(update.calls[0].ecx, c_);
}

// This address lies 0x5D bytes past the first query's entry at 0x00086CC0.
TEST_F(ThreeSegment, TheInnerEntryIsUnreached) { expect_unreached({0x00086D1D}); }

}  // namespace
