// The kind-2 tumble over the pool's real frame step and message test and the
// real matrix routines: the four integrations in their order over frames,
// the placing at the rotated pivot (also with no motion), the halt that
// only stills, and the end that hands the post's angles back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// The update reads its frame time from the pool, so writing this word sets the length of a frame.
constexpr uint32_t kStep = combat_test::CombatBench::kPool + actors::pool::kTimeStep;
// An eighth of a second and 0.375 are exact in binary, which keeps rounding out of the step
// itself.
constexpr float kT = 0.125f, kDrop = 0.375f;

// Narrows a double result to a float, as a store to a guest field does. The expected values pass
// through it after each operation so that they round where the record's fields do.
float f(double v) { return static_cast<float>(v); }

class MotionUpdates : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        ImagePlanter().f32(0x0017B0A0, kDrop);
        wrf(kStep, kT);
        // Comes after the base SetUp, which provides the sender and the heap.
        s = sender();
        vtable = heap(0x40);
        wr32(s + game_object::kVtable, vtable);
        // Has no address of its own: it is reached through slot 0x28 of the sender's table, and
        // its 12 bytes are the x, y and z of the new position.
        setter = std::make_unique<FakeFn>(0, 12);
        body = std::make_unique<FakeFn>(0x00086610, 4);
        notice = std::make_unique<FakeFn>(0x000C7100, 8);
        notice->args(2);
        // The four floats are copied during the call because the argument is only a pointer, and
        // the memory behind it may change later.
        body->body([this](const FakeCall& c) {
            std::vector<float> a;
            for (uint32_t k = 0; k < 4; k++) a.push_back(rdf(c.arg(0) + 4 * k));
            angles_given.push_back(a);
        });
        FakeVtable(vtable).slot(0x28, *setter);
    }
    // Sub-kind 2 keeps running from frame to frame; sub-kind 3 ends at its first test.
    uint32_t tumble(uint32_t sub_kind) {
        const uint32_t m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | sub_kind << 9 | 2);
        wr32(m + message::kSender, s);
        wr32(m + message::kNotify, 0x48);
        return m;
    }
    // Writes three components and leaves the fourth as it was.
    void put(uint32_t at, float x, float y, float z) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, z);
    }
    void update(uint32_t m) { GuestCall(0x000C2350).ecx(handler(2)).args({m}).pops(4).run(); }
    // Where the sender goes for angles a at position p, through the real routines.
    std::vector<uint32_t> placed(uint32_t a, uint32_t p) {
        const uint32_t mx = heap(64), pt = heap(16), q = heap(16);
        GuestCall(0x0001FED0).ecx(mx).run();
        GuestCall(0x00025800).ecx(mx).args({rd32(a), rd32(a + 4), rd32(a + 8)}).pops(12).run();
        // The pivot point is (0, 0, -3, 1). It is turned by the angles, lowered by kDrop and then
        // moved to p, so with zero angles the offset from p would be (0, 0, -3.375).
        wrf(pt + 8, -3.0f);
        wrf(pt + 12, 1.0f);
        GuestCall(0x000257B0).ecx(mx).args({q, pt}).pops(8).result(Result::Eax).run();
        // Subtracted after the rotation, so the drop is always along the world's z axis and does
        // not tilt with the body.
        wrf(q + 8, f(static_cast<double>(rdf(q + 8)) - kDrop));
        std::vector<uint32_t> w;
        for (uint32_t k = 0; k < 3; k++)
            w.push_back(vavodo_bits(f(static_cast<double>(rdf(q + 4 * k)) + rdf(p + 4 * k))));
        return w;
    }
    uint32_t s = 0, vtable = 0;
    std::unique_ptr<FakeFn> setter, body, notice;
    std::vector<std::vector<float>> angles_given;
};

TEST_F(MotionUpdates, ThreeFramesInTheirOrder) {
    const uint32_t m = tumble(2);
    put(m + 0x14, 1.0f, 0.0f, 0.0f);     // velocity
    put(m + 0x24, 0.0f, 8.0f, 0.0f);     // acceleration
    put(m + 0x38, 0.5f, 0.0f, 0.0f);     // angular velocity
    put(m + 0x78, 0.0f, 0.0f, 4.0f);     // angular acceleration
    put(m + 0x48, 0.1f, 0.2f, 0.3f);     // body angles
    put(m + 0x68, 10.0f, 20.0f, 30.0f);  // position
    // The angles start from float literals, because 0.1 as a double would differ from what the
    // record holds.
    double v[3] = {1, 0, 0}, w[3] = {0.5, 0, 0}, ang[3] = {0.1f, 0.2f, 0.3f}, pos[3] = {10, 20, 30};
    const double acc[3] = {0, 8, 0}, spin_up[3] = {0, 0, 4};
    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE(frame);
        update(m);
        for (int k = 0; k < 3; k++) {
            // The rates advance before the values they drive. In the first frame v.y becomes 0 + 8
            // x 0.125 = 1 and y becomes 20 + 1 x 0.125 = 20.125; with the old velocity it would
            // have stayed at 20. The spin works alike: w.z is 0.5 and the z angle grows by 0.0625.
            v[k] = f(v[k] + acc[k] * kT);
            w[k] = f(w[k] + spin_up[k] * kT);
            ang[k] = f(ang[k] + w[k] * kT);
            pos[k] = f(pos[k] + v[k] * kT);  // this frame's velocity
            EXPECT_EQ(rdf(m + 0x14 + 4 * k), f(v[k]));
            EXPECT_EQ(rdf(m + 0x38 + 4 * k), f(w[k]));
            EXPECT_EQ(rdf(m + 0x48 + 4 * k), f(ang[k]));
            EXPECT_EQ(rdf(m + 0x68 + 4 * k), f(pos[k]));
        }
        ASSERT_EQ(setter->count(), static_cast<size_t>(frame + 1));
        // Both inputs are read back after the update, so the placing must use this frame's angles
        // and position, not the previous ones.
        EXPECT_EQ(setter->calls.back().args, placed(m + 0x48, m + 0x68));
        ASSERT_EQ(angles_given.size(), static_cast<size_t>(frame + 1));
        EXPECT_EQ(angles_given.back()[2], f(ang[2]));
    }
}

TEST_F(MotionUpdates, ZeroMotionSpinsInPlaceAndHaltStills) {
    const uint32_t m = tumble(2);
    put(m + 0x48, 0.4f, 0.0f, 0.0f);
    put(m + 0x68, 1.0f, 2.0f, 3.0f);
    // All rates are zero, yet the sender is still placed: the update does not skip a tumble at
    // rest.
    update(m);
    ASSERT_EQ(setter->count(), 1u);
    EXPECT_EQ(setter->calls[0].args, placed(m + 0x48, m + 0x68));
    // Halt: everything stilled, nothing placed this frame, placed in the same spot after.
    put(m + 0x14, 1.0f, 1.0f, 1.0f);
    // Motion is put in first so that the halt has something to clear.
    put(m + 0x38, 1.0f, 1.0f, 1.0f);
    wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kHalt);
    update(m);
    EXPECT_EQ(setter->count(), 1u);
    // The halt bit is consumed and the cancel bit is not set, so the tumble stays listed and runs
    // again next frame.
    EXPECT_EQ(rd32(m + message::kFlags) & (message::kHalt | message::kCancelled), 0u);
    for (const uint32_t v : {0x14u, 0x24u, 0x38u, 0x78u}) {
        EXPECT_EQ(rdf(m + v), 0.0f);
        // Stilling resets the fourth component to 1, so each vector becomes (0, 0, 0, 1) and not
        // four zeros.
        EXPECT_EQ(rdf(m + v + 12), 1.0f);
    }
    update(m);
    ASSERT_EQ(setter->count(), 2u);
    EXPECT_EQ(rdf(m + 0x68), 1.0f);
    // Same angles and same position as before the halt, so the arguments must match bit for bit.
    EXPECT_EQ(setter->calls[1].args, setter->calls[0].args);
}

TEST_F(MotionUpdates, EndRestoresThePostAngles) {
    for (const uint32_t notify : {0x48u, 0u}) {
        SCOPED_TRACE(notify);
        // Both logs belong to the fixture and would carry over from the first round.
        angles_given.clear();
        notice->calls.clear();
        const uint32_t m = tumble(3);  // one-shot: ends at its first test
        wr32(m + message::kNotify, notify);
        put(m + 0x58, 0.7f, 0.8f, 0.9f);
        update(m);
        // Never cleared in this test, so it covers both rounds: ending does not move the sender.
        EXPECT_EQ(setter->count(), 0u);
        ASSERT_EQ(angles_given.size(), 1u);
        // The angles come from +0x58, the copy saved when the tumble was posted, and not from the
        // running ones at +0x48.
        EXPECT_EQ(angles_given[0], (std::vector<float>{0.7f, 0.8f, 0.9f, 0.0f}));
        // A notify word of 0 means that nobody is told, though the angles are still restored.
        ASSERT_EQ(notice->count(), notify ? 1u : 0u);
        if (notify) { EXPECT_EQ(notice->calls[0].args, (std::vector<uint32_t>{s, notify})); }
    }
}

// The kind-20 push along the heading: the speed ramp's snap at exactly one
// step, the heading turned about the up axis through the real matrix
// routines, the halt and the end.
class HeadingPush : public MotionUpdates {
protected:
    // The speed sits at +0x28, its rate of change at +0x2C and the speed it heads for at +0x30.
    uint32_t push(float speed, float change, float target) {
        const uint32_t m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | 2u << 9 | 20);
        wr32(m + message::kSender, s);
        wr32(m + message::kNotify, 0x49);
        wrf(m + 0x28, speed);
        wrf(m + 0x2C, change);
        wrf(m + 0x30, target);
        return m;
    }
    // Hides the kind-2 update of the base fixture, so the tests below reach the kind-20 routine
    // through the same name.
    void update(uint32_t m) { GuestCall(0x000C1070).ecx(handler(20)).args({m}).pops(4).run(); }
};

TEST_F(HeadingPush, SpeedRampsTowardItsTarget) {
    // One step is 4.0 x 0.125 = 0.5.
    const struct {
        // 1.0 and 4.0 move half a unit toward 3.0, from either side. 2.5 and 3.5 are exactly one
        // step away and land on it, and 2.4 is just over a step away, so it stops at 2.9.
        float speed, target, want;
    } rows[] = {{1.0f, 3.0f, 1.5f}, {2.5f, 3.0f, 3.0f}, {3.5f, 3.0f, 3.0f}, {4.0f, 3.0f, 3.5f}, {2.4f, 3.0f, 2.9f}};
    for (const auto& r : rows) {
        const uint32_t m = push(r.speed, 4.0f, r.target);
        wr32(s + game_object::kHeading, 0);
        setter->calls.clear();
        update(m);
        EXPECT_EQ(rdf(m + 0x28), r.want) << r.speed;
        // Heading 0: the identity, so the direction is (0, -speed, 0, 1).
        EXPECT_EQ(rdf(m + 0x14), 0.0f);
        EXPECT_EQ(rdf(m + 0x18), -r.want);
        EXPECT_EQ(rdf(m + 0x1C), 0.0f);
        EXPECT_EQ(rdf(m + 0x20), 1.0f);
        ASSERT_EQ(setter->count(), 1u);
        // Only y moves. In the first row it is 101 - 1.5 x 0.125 = 100.8125, while x and z are
        // passed on as they were.
        EXPECT_EQ(setter->calls[0].args,
                  (std::vector<uint32_t>{rd32(s + game_object::kPosition),
                                         vavodo_bits(f(101.0 + static_cast<double>(-r.want) * kT)),
                                         rd32(s + game_object::kPosition + 8)}));
    }
}

TEST_F(HeadingPush, HeadingTurnsTheDirectionAboutTheUpAxis) {
    // The speed already equals its target and the change is 0, so the ramp leaves it at 2 and only
    // the turn is tested.
    const uint32_t m = push(2.0f, 0.0f, 2.0f);
    wrf(s + game_object::kHeading, 1.5707963f);
    update(m);
    // Through the real routines: identity, turned about (0, 0, 1), applied.
    const uint32_t mx = heap(64), axis = heap(16), pt = heap(16), q = heap(16);
    GuestCall(0x0001FED0).ecx(mx).run();
    wrf(axis + 8, 1.0f);
    GuestCall(0x00088330).ecx(mx).args({axis, rd32(s + game_object::kHeading)}).pops(8).run();
    wrf(pt + 4, -2.0f);
    wrf(pt + 12, 1.0f);
    GuestCall(0x000257B0).ecx(mx).args({q, pt}).pops(8).result(Result::Eax).run();
    // Compared bit for bit, since both sides come from the same routines; the looser checks below
    // tie the result to plain geometry.
    for (uint32_t k = 0; k < 12; k += 4) EXPECT_EQ(rd32(m + 0x14 + k), rd32(q + k)) << k;
    // The absolute value leaves the direction of the turn to the routine; only the length and the
    // axis are fixed here.
    EXPECT_NEAR(std::fabs(rdf(m + 0x14)), 2.0f, 1e-5f) << "a quarter turn about z moves -y onto x";
    EXPECT_NEAR(rdf(m + 0x18), 0.0f, 1e-5f);
    EXPECT_EQ(rdf(m + 0x1C), 0.0f) << "nothing leaves the ground plane";
    ASSERT_EQ(setter->count(), 1u);
    // A quarter turn puts the whole speed on x, so x moves by 2 x 0.125 = 0.25 from 100, one way
    // or the other.
    EXPECT_EQ(setter->calls[0].arg(0), vavodo_bits(f(100.0 + static_cast<double>(rdf(q)) * kT)));
}

TEST_F(HeadingPush, HaltStillsAndEndNotices) {
    const uint32_t m = push(2.0f, 4.0f, 3.0f);
    wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kHalt);
    wrf(m + 0x14, 5.0f);
    update(m);
    EXPECT_EQ(setter->count(), 0u);
    EXPECT_EQ(rd32(m + message::kFlags) & message::kHalt, 0u);
    // The halt clears the direction, the speed and the rate of change. With a rate of 0 a step is
    // 0, so the target of 3.0, which is kept, does not start the push again.
    for (const uint32_t at : {0x14u, 0x18u, 0x1Cu, 0x28u, 0x2Cu}) EXPECT_EQ(rd32(m + at), 0u) << at;
    EXPECT_EQ(rdf(m + 0x20), 1.0f);
    EXPECT_EQ(rdf(m + 0x30), 3.0f);

    for (const uint32_t notify : {0x49u, 0u}) {
        notice->calls.clear();
        const uint32_t e = push(2.0f, 4.0f, 3.0f);
        // Replaces the sub-kind 2 that push() wrote.
        wr32(e + message::kFlags, message::kLive | 3u << 9 | 20);  // one-shot: ends at its first test
        wr32(e + message::kNotify, notify);
        update(e);
        // Holds for the halt as well as for both endings: none of them moves the sender.
        EXPECT_EQ(setter->count(), 0u);
        ASSERT_EQ(notice->count(), notify ? 1u : 0u);
        if (notify) {
            EXPECT_EQ(notice->calls[0].args, (std::vector<uint32_t>{s, notify}));
        }
    }
}

}  // namespace
