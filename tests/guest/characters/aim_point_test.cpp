// A character's aim point: the player asks for his target point; another
// character's brain target gives its first body part (within reach or not),
// a marker's record point (z, y, x from three asks), or its position; no
// target writes nothing. The body-part entry is unreached.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks where a character aims, by running the guest routine with an output vector and reading
// both the vector and the low byte it returns. The source of the point depends on who asks and on
// what the brain's target at +0x98 is: c_ is answered by a separate call, a target with a body by
// its first part, and one without a body by its marker record or plain position. The output starts
// at -7 in every component, so a path that must not write can be recognised.
class AimPoint : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        ImagePlanter().f32(0x001705A4, 6.25f);  // reach, squared
        me_ = heap(character::kBytes);
        my_brain_ = heap(0x120);
        wr32(me_ + character::kBrain, my_brain_);
        put(me_ + game_object::kPosition, -4.0f, 2.0f, 1.0f, 1.0f);
        out_ = heap(16);
        put(out_, -7.0f, -7.0f, -7.0f, -7.0f);
        target_ = heap(character::kBytes);
        // The w of 9.0 is there to be rejected: expect_out wants 1.0, so copying the position
        // whole would fail.
        put(target_ + game_object::kPosition, 1.5f, 2.5f, 3.5f, 9.0f);
        wr32(my_brain_ + 0x98, target_);
    }
    uint32_t run(uint32_t c) {
        return GuestCall(0x00081CC0).ecx(c).args({out_}).pops(4).result(Result::Al).run().eax & 0xFF;
    }
    void expect_out(float x, float y, float z) const {
        EXPECT_EQ(rdf(out_), x);
        EXPECT_EQ(rdf(out_ + 4), y);
        EXPECT_EQ(rdf(out_ + 8), z);
        EXPECT_EQ(rdf(out_ + 12), 1.0f);
    }
    uint32_t me_ = 0, my_brain_ = 0, out_ = 0, target_ = 0;
};

TEST_F(AimPoint, ThePlayerAsksForHisTargetPoint) {
    FakeFn point(0x0009B170, 0);
    // Only the low byte counts as the answer: 0xABCDEF01 is a yes, and 0x100 further down is a no
    // although it is not zero.
    point.args(1).returns_eax(0xABCDEF01);
    EXPECT_EQ(run(c_), 1u);
    ASSERT_EQ(point.calls.size(), 1u);
    EXPECT_EQ(point.calls[0].arg(0), out_);
    EXPECT_EQ(point.calls[0].ra, 0x00081CC1u);
    point.returns_eax(0x100);
    EXPECT_EQ(run(c_), 0u);
}

TEST_F(AimPoint, NoTargetWritesNothing) {
    wr32(my_brain_ + 0x98, 0);
    EXPECT_EQ(run(me_), 0u);
    for (uint32_t k = 0; k < 16; k += 4) EXPECT_EQ(rdf(out_ + k), -7.0f);
}

TEST_F(AimPoint, MarkersAndObjects) {
    FakeFn& record = make_marker(target_);
    struct Case {
        uint32_t flags;
        bool marker;
    } cases[] = {{0x0, false}, {0x4, true}, {0x104, true}, {0x100, false}, {~0x4u, false}, {0xFFFFFFFF, true}};
    // Bit 0x4 alone decides: 0x104 is a marker, while 0x100 and a word with every other bit set
    // are not.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        restart_marker();
        wr32(target_ + 0x124, k.flags);
        EXPECT_EQ(run(me_), 1u);  // no body: a character-like target is a marker or an object
        if (k.marker) {
            ASSERT_EQ(record.calls.size(), 3u);
            for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(record.calls[i].ra, 0x00081CC9u + i);
            expect_out(12.0f, 21.0f, 30.0f);  // z of the first record, y of the second, x of the third
        } else {
            EXPECT_EQ(record.calls.size(), 0u);
            expect_out(1.5f, 2.5f, 3.5f);
        }
    }
}

TEST_F(AimPoint, ACharacterTargetsFirstBodyPart) {
    const uint32_t body = heap(0x180), holder = heap(16), parts = heap(64), part = heap(128);
    wr32(target_ + character::kBody, body);
    // The marker bit is set as well, so this also proves that a body takes precedence over the
    // marker path.
    wr32(target_ + 0x124, 0x100 | 0x4);
    uint32_t part_count = 1;
    double distance = 1.0;
    FakeFn scratch(0x00026640, 0), chunk(0x00025540, 4), node(0x00026650, 4), transform(0x0002F710, 8);
    FakeFn copy(0x00018160, 4), measure(0x0007F9E0, 0);
    scratch.returns_eax(holder);
    chunk.body([&](const FakeCall& k) {
        wr16(k.arg(0), static_cast<uint16_t>(part_count));
        g_eax = part_count ? parts : 0;
    });
    node.returns_eax(part);
    // The fake only adds the translation at +48 to the point. The origin therefore comes out as
    // the part's own position, (7, 8, 9).
    transform.body([](const FakeCall& k) {
        EXPECT_EQ(rdf(k.arg(1) + 12), 1.0f) << "the point (0, 0, 0, 1)";
        for (uint32_t c = 0; c < 12; c += 4) wrf(k.arg(0) + c, rdf(k.ecx + 48 + c) + rdf(k.arg(1) + c));
        wrf(k.arg(0) + 12, 1.0f);
    });
    copy.body([](const FakeCall& k) {
        for (uint32_t c = 0; c < 16; c += 4) wr32(k.ecx + c, rd32(k.arg(0) + c));
    });
    measure.args(2).body([&](const FakeCall&) { vavodo_fpush(distance); });
    put(part + 48, 7.0f, 8.0f, 9.0f, 1.0f);
    struct Case {
        double distance;
        uint32_t al;
    } cases[] = {{6.0, 1}, {6.25, 1}, {6.25 + 1e-9, 0}, {std::nan(""), 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.distance);
        distance = k.distance;
        EXPECT_EQ(run(me_), k.al);
        // The point is written even when the target is out of reach; the return value alone tells
        // the caller.
        expect_out(7.0f, 8.0f, 9.0f);
    }
    EXPECT_EQ(scratch.calls.at(0).ecx, body);
    EXPECT_EQ(chunk.calls.at(0).ecx, holder);
    EXPECT_EQ(node.calls.at(0).ecx, body);
    EXPECT_EQ(node.calls.at(0).arg(0), 0u);
    EXPECT_EQ(transform.calls.at(0).ecx, part);
    EXPECT_EQ(copy.calls.at(0).ecx, out_);
    EXPECT_EQ(copy.calls.at(0).arg(0), transform.calls.at(0).arg(0));
    EXPECT_EQ(measure.calls.at(0).arg(0), me_ + game_object::kPosition);
    EXPECT_EQ(measure.calls.at(0).arg(1), out_);

    // With a part count of 0 nothing may be written, and the transform count stays at 4, one for
    // each distance case above.
    part_count = 0;
    put(out_, -7.0f, -7.0f, -7.0f, -7.0f);
    EXPECT_EQ(run(me_), 0u) << "a model without parts";
    for (uint32_t k = 0; k < 16; k += 4) EXPECT_EQ(rdf(out_ + k), -7.0f);
    EXPECT_EQ(transform.calls.size(), 4u);
}

TEST_F(AimPoint, TheBodyPartEntryIsUnreached) { expect_unreached({0x00081D24}); }

}  // namespace
