// The distortion pass (its callees in order, the skipped empty rectangles,
// no texture) and the pulse queue, its parameters and its set-up with the
// soft-disc texture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "guest/feedback/distortion.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using feedback::PulseEffect;
using feedback::PulseEntry;
using feedback::ScreenDistortion;

// The unit is 1.25 rather than 1 so that code using a literal 1.0 instead of the planted constant
// gives a different answer. The view depth, for example, must come out as 7.5 - 1.25 = 6.25, not
// 6.5.
constexpr float kOne = 1.25f;  // the unit as the roles plant it
constexpr uint32_t kTexture = 0x02F00000, kSurface = 0x02F00100;

// Runs the real pass with its callees replaced by fakes that record their calls, so the tests can
// check arguments and order. SetUp gives the pass a view, a frame time, a texture and a surface; a
// test then sets the patch count, and the rectangle contents if it needs them, before calling
// run().
class DistortionPass : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();
        view = heap(1776);
        wrf(view + 8, 7.5f);
        wrf(feedback::kFrameSeconds, 0.375f);
        wr32(ScreenDistortion::kTexture, kTexture);
        wr32(ScreenDistortion::kSurface, kSurface);
        // The cdecl callees with the argument words each leaves.
        const std::pair<uint32_t, uint32_t> cdecl_callees[] = {{0x00020790, 1}, {0x00021510, 3}, {0x000E04D0, 1},
                                                               {0x000E1DE0, 0}, {0x000E2000, 1}, {0x000207F0, 6}};
        // A cdecl callee pops nothing, so its pop count of 0 says nothing about its arguments. The
        // number of words to record has to be given separately through args().
        for (auto [a, n] : cdecl_callees) {
            fakes.push_back(std::make_unique<FakeFn>(a, 0));
            fakes.back()->args(n);
        }
        // These callees clean their own stack, so the second number is the bytes popped and also
        // covers the arguments: 20 bytes are the five words read later as arg(0) to arg(4). The
        // one with 0 is checked through ecx and edx instead.
        fakes.push_back(std::make_unique<FakeFn>(0x001176A0, 20));
        fakes.push_back(std::make_unique<FakeFn>(0x00114AF0, 0));
        fakes.push_back(std::make_unique<FakeFn>(0x00114F20, 4));
        fakes.push_back(std::make_unique<FakeFn>(0x00117AD0, 8));
    }
    // Looks a fake up by its guest address. An address that was not registered in SetUp throws, so
    // a mistyped one ends the test with a message instead of a null access.
    FakeFn& fake(uint32_t address) {
        for (auto& f : fakes)
            if (f->address() == address) return *f;
        throw std::logic_error("no fake");
    }
    // The rectangle fake writes these into the pass's array.
    void rectangles(std::vector<std::array<int32_t, 4>> boxes) {
        // The boxes are captured by value because the body runs later, inside run(), when the
        // caller's vector is gone. Box k goes to arg(0) + 16k as four words, and its first two
        // words go again to arg(1) + 8k as the point. Box 1 therefore fills bytes 16 to 31 of the
        // first array and 8 to 15 of the second.
        fake(0x00021510).body([boxes](const FakeCall& c) {
            for (uint32_t k = 0; k < boxes.size(); k++) {
                for (uint32_t w = 0; w < 4; w++) wr32(c.arg(0) + 16 * k + 4 * w, static_cast<uint32_t>(boxes[k][w]));
                wr32(c.arg(1) + 8 * k, static_cast<uint32_t>(boxes[k][0]));
                wr32(c.arg(1) + 8 * k + 4, static_cast<uint32_t>(boxes[k][1]));
            }
            g_eax = 0;
        });
    }
    void run() { GuestCall(0x00021970).args({view}).pops(0).result(Result::None).run(); }

    uint32_t view = 0;
    std::vector<std::unique_ptr<FakeFn>> fakes;
};

// No live patch: the wobble steps and the view difference is stored;
// nothing else is called.
TEST_F(DistortionPass, NoLivePatch) {
    run();
    // Stops the test here if the call is missing, since the next line indexes calls[0].
    ASSERT_EQ(fake(0x00020790).calls.size(), 1u);
    EXPECT_EQ(fake(0x00020790).calls[0].arg(0), vavodo_bits(0.375f));
    // 7.5, 1.25 and their difference 6.25 are exact in binary, so comparing floats with == is
    // sound.
    EXPECT_EQ(rdf(ScreenDistortion::kViewDepth), 7.5f - kOne);
    for (auto& f : fakes) {
        if (f->address() != 0x00020790) {
            EXPECT_EQ(f->calls.size(), 0u) << std::hex << f->address();
        }
    }
    EXPECT_EQ(rd32(ScreenDistortion::kCount), 0u);
}

// Three live patches: the copy, the state, each patch drawn, the stage
// unbound, the list emptied, in that order.
TEST_F(DistortionPass, ThreeLivePatches) {
    wr32(ScreenDistortion::kCount, 3);
    rectangles({{1, 2, 30, 40}, {5, 6, 70, 80}, {9, 10, 110, 120}});
    // Starts with a bit other than bit 0 set. The 0x81 expected at the end then shows that the
    // pass adds bit 0 and keeps what was there, where a plain store of 1 would fail.
    wr32(0x0012418C, 0x80);
    run();
    const std::vector<uint32_t> order = call_order({&fake(0x00020790), &fake(0x00021510), &fake(0x000E04D0),
                                                    &fake(0x001176A0), &fake(0x000E1DE0), &fake(0x000E2000),
                                                    &fake(0x00114AF0), &fake(0x00114F20), &fake(0x00117AD0),
                                                    &fake(0x000207F0)});
    // Repeated calls appear once per call: 0x000207F0 three times, one for each patch, and
    // 0x00117AD0 on both sides of them, first with the texture and then with 0.
    const std::vector<uint32_t> want = {0x00020790, 0x00021510, 0x000E04D0, 0x001176A0, 0x000E1DE0,
                                        0x000E2000, 0x00114AF0, 0x00114F20, 0x00117AD0, 0x000207F0,
                                        0x000207F0, 0x000207F0, 0x00117AD0};
    EXPECT_EQ(order, want);
    const FakeCall& rect = fake(0x00021510).calls[0];
    EXPECT_EQ(rect.arg(2), view);
    const FakeCall& copy = fake(0x001176A0).calls[0];
    // The copy must receive the same pointer that 0x000E04D0 was given just before it, not merely
    // an equal value found elsewhere.
    EXPECT_EQ(copy.arg(0), fake(0x000E04D0).calls[0].arg(0));
    // The array filled by the rectangle callee is passed straight on to the copy. The same holds
    // for the points in arg(4).
    EXPECT_EQ(copy.arg(1), rect.arg(0));
    EXPECT_EQ(copy.arg(2), 3u);
    EXPECT_EQ(copy.arg(3), kSurface);
    EXPECT_EQ(copy.arg(4), rect.arg(1));
    EXPECT_EQ(fake(0x000E2000).calls[0].arg(0), 38u);
    EXPECT_EQ(fake(0x00114AF0).calls[0].ecx, 0x0004035Cu);
    EXPECT_EQ(fake(0x00114AF0).calls[0].edx, 0u);
    EXPECT_EQ(fake(0x00114F20).calls[0].arg(0), 0u);
    EXPECT_EQ(fake(0x00117AD0).calls[0].arg(0), 0u);
    EXPECT_EQ(fake(0x00117AD0).calls[0].arg(1), kTexture);
    EXPECT_EQ(fake(0x00117AD0).calls[1].arg(1), 0u);
    for (uint32_t i = 0; i < 3; i++) {
        const FakeCall& d = fake(0x000207F0).calls[i];
        // Only the patch address changes from one draw to the next; the other five words are the
        // same for each patch.
        const std::vector<uint32_t> args = {640, 480, 0, 0, ScreenDistortion::patch(i), view};
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(d.arg(k), args[k]) << i << " " << k;
    }
    EXPECT_EQ(rd32(0x00124490), 0u);
    const uint32_t stage[6] = {3, 3, 3, 2, 2, 0};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rd32(0x00124190 + 4 * k), stage[k]) << k;
    EXPECT_EQ(rd32(0x0012418C), 0x81u);
    EXPECT_EQ(rd32(ScreenDistortion::kCount), 0u);
}

// Rectangles with right <= left or bottom <= top are left out of the copy;
// the rest keep their points; none left, no copy. The patches still draw.
TEST_F(DistortionPass, EmptyRectanglesAreSkipped) {
    // Each case pairs the input boxes with those expected in the copy. The first case keeps only
    // the 1 x 1 box; the others fail by right == left, bottom == top, right < left and bottom <
    // top in turn. In the second case the good box comes second, so it and its point must move
    // down to slot 0. The third leaves nothing to copy.
    struct Case {
        std::vector<std::array<int32_t, 4>> boxes;
        std::vector<std::array<int32_t, 4>> copied;
    } cases[] = {
        {{{10, 10, 11, 11}, {20, 5, 20, 9}, {30, 30, 40, 30}, {50, 60, 49, 70}, {60, 60, 61, 59}},
         {{10, 10, 11, 11}}},
        {{{20, 5, 20, 9}, {1, 2, 3, 4}}, {{1, 2, 3, 4}}},
        {{{20, 5, 19, 9}, {1, 4, 3, 4}}, {}},
    };
    for (const Case& k : cases) {
        // The fakes live for the whole test, so calls from the previous case would otherwise be
        // counted again in this one.
        for (auto& f : fakes) f->calls.clear();
        // The count must be set for each case because the pass leaves it at 0.
        wr32(ScreenDistortion::kCount, static_cast<uint32_t>(k.boxes.size()));
        rectangles(k.boxes);
        run();
        // The draw count follows the patches, not the surviving boxes: 5, 2 and 2 draws for 1, 1
        // and 0 boxes copied.
        EXPECT_EQ(fake(0x000207F0).calls.size(), k.boxes.size());
        if (k.copied.empty()) {
            EXPECT_EQ(fake(0x001176A0).calls.size(), 0u);
            continue;
        }
        ASSERT_EQ(fake(0x001176A0).calls.size(), 1u);
        const FakeCall& copy = fake(0x001176A0).calls[0];
        ASSERT_EQ(copy.arg(2), k.copied.size());
        for (uint32_t i = 0; i < k.copied.size(); i++) {
            // The arrays are read back after the pass has returned, through the pointers the fake
            // recorded. This works only while nothing later in the pass writes over them.
            for (uint32_t w = 0; w < 4; w++)
                EXPECT_EQ(static_cast<int32_t>(rd32(copy.arg(1) + 16 * i + 4 * w)), k.copied[i][w]);
            EXPECT_EQ(static_cast<int32_t>(rd32(copy.arg(4) + 8 * i)), k.copied[i][0]);
            EXPECT_EQ(static_cast<int32_t>(rd32(copy.arg(4) + 8 * i + 4)), k.copied[i][1]);
        }
    }
}

// No screen-copy texture: nothing is drawn, the list is emptied, and it is
// reported.
TEST_F(DistortionPass, NoTextureDrawsNothing) {
    wr32(ScreenDistortion::kTexture, 0);
    wr32(ScreenDistortion::kCount, 2);
    testing::internal::CaptureStderr();
    run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[DISTORT] no screen-copy texture"), std::string::npos) << log;
    // The wobble step still runs without a texture; only the copy and the drawing are left out.
    EXPECT_EQ(fake(0x00020790).calls.size(), 1u);
    EXPECT_EQ(fake(0x000207F0).calls.size(), 0u);
    EXPECT_EQ(fake(0x001176A0).calls.size(), 0u);
    EXPECT_EQ(rd32(ScreenDistortion::kCount), 0u);
}

class PulseQueue : public GuestCodeTest {
protected:
    // Queues one pulse through the guest routine and returns its eax: 0 when the pulse is refused,
    // otherwise a non-zero number (1 for the first pulse in an empty ring).
    uint32_t add(int32_t x, int32_t y, int32_t size) {
        return GuestCall(0x00021AA0)
            .args({static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(size)})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    }
};

// 99 entries fit an empty ring; the 100th is dropped; the ring wraps.
TEST_F(PulseQueue, FullRingDrops) {
    // The three values differ in sign and scale, so swapped fields or a wrong slot would show. The
    // ring has 100 slots but takes 99 pulses: an add is refused when the slot after the write
    // index is the read index, which keeps a full ring distinct from an empty one.
    for (int32_t k = 0; k < 99; k++) EXPECT_EQ(add(k, -k, 3 * k), static_cast<uint32_t>(k + 1));
    EXPECT_EQ(rd32(PulseEffect::kWriteIndex), 99u);
    EXPECT_EQ(static_cast<int32_t>(rd32(PulseEffect::entry(98) + PulseEntry::kY)), -98);
    // Marks the one free slot, so that the refused add can be shown to write nothing there.
    wr32(PulseEffect::entry(99) + PulseEntry::kX, 0x5A5A5A5A);
    EXPECT_EQ(add(7, 7, 7), 0u);  // (99 + 1) mod 100, refused
    EXPECT_EQ(rd32(PulseEffect::kLiveCount), 99u);
    EXPECT_EQ(rd32(PulseEffect::kWriteIndex), 99u);
    EXPECT_EQ(rd32(PulseEffect::entry(99) + PulseEntry::kX), 0x5A5A5A5Au);

    // With the oldest retired the last slot takes one and the index wraps.
    wr32(PulseEffect::kReadIndex, 1);
    // A stale age in the slot about to be reused; the add has to clear it to 0. The add is
    // accepted now because the next write index, 0, no longer equals the read index, 1.
    wrf(PulseEffect::entry(99) + PulseEntry::kAge, 2.0f);
    EXPECT_EQ(add(4, 5, 6), 100u);
    EXPECT_EQ(rd32(PulseEffect::kWriteIndex), 0u);
    EXPECT_EQ(rd32(PulseEffect::entry(99) + PulseEntry::kX), 4u);
    EXPECT_EQ(rd32(PulseEffect::entry(99) + PulseEntry::kSize), 6u);
    EXPECT_EQ(rdf(PulseEffect::entry(99) + PulseEntry::kAge), 0.0f);
}

// A write index outside the ring writes nothing and is reported.
TEST_F(PulseQueue, WriteIndexOutsideTheRing) {
    // 100 is the first index past the ring, and 0xFFFFFFFF is -1 when read as signed, so a signed
    // check of the upper bound alone would let it through.
    for (uint32_t index : {100u, 0xFFFFFFFFu}) {
        wr32(PulseEffect::kWriteIndex, index);
        wr32(PulseEffect::kTextureA, 0x5A5A5A5A);  // slot 100 would lie over these words
        wr32(PulseEffect::kTextureB, 0x5A5A5A5A);
        // The message is logged once only, so without this reset the second index would leave the
        // captured log empty.
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        add(1, 2, 3);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[PULSE] write index"), std::string::npos) << log;
        EXPECT_EQ(rd32(PulseEffect::kWriteIndex), index);
        EXPECT_EQ(rd32(PulseEffect::kLiveCount), 0u);
        EXPECT_EQ(rd32(PulseEffect::kTextureA), 0x5A5A5A5Au);
        EXPECT_EQ(rd32(PulseEffect::kTextureB), 0x5A5A5A5Au);
        EXPECT_EQ(rd32(PulseEffect::kReadIndex), 0u);
    }
}

// The lifetime below the floor is lifted; at the floor and NaN are kept.
TEST_F(PulseQueue, Parameters) {
    constexpr double kFloor = 0.15;
    // Differs from the floor on purpose: a lifetime of 0.125 must become 0.35, which shows that a
    // short one is replaced by a separate constant and not clamped to 0.15.
    constexpr float kLifted = 0.35f;
    ImagePlanter().f64(0x00170638, kFloor).f32(0x0018AC68, kLifted);
    // An ordered comparison with NaN is false, so NaN does not count as below the floor and is
    // stored unchanged.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float lifetime, stored;
    } cases[] = {{0.125f, kLifted}, {static_cast<float>(kFloor), static_cast<float>(kFloor)}, {2.0f, 2.0f}, {nan, nan}};
    for (const Case& k : cases) {
        GuestCall(0x00021B00)
            .args({vavodo_bits(12.5f), vavodo_bits(k.lifetime), vavodo_bits(6.5f)})
            .pops(0)
            .result(Result::None)
            .run();
        // Compares bit patterns because NaN is not equal to itself as a float.
        EXPECT_EQ(rd32(PulseEffect::kLifetime), vavodo_bits(k.stored)) << k.lifetime;
        EXPECT_EQ(rdf(PulseEffect::kRate), 12.5f);
        EXPECT_EQ(rdf(PulseEffect::kStretchGain), 6.5f);
    }
}

// Runs the set-up routine with the texture calls faked. The fakes pass data along: the word from
// describe comes back as an argument of create, and lock hands out the texels buffer that the disc
// is drawn into. The bodies capture this and read texture_a, texture_b and texels when called, so
// a test can change them up to the moment of run().
class PulseSetup : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles();
        ImagePlanter().f32(kGain, 200.0f).f32(kFrequency, 1.5f);
        describe = std::make_unique<FakeFn>(0x00118A50, 8);
        describe->body([](const FakeCall& c) { wr32(c.arg(1), 0x12); });
        create = std::make_unique<FakeFn>(0x00118870, 28);
        // Both textures come from the same callee, so the fake tells them apart by return address:
        // the call returning to 0x00021C7A makes texture B.
        create->body([this](const FakeCall& c) { g_eax = c.ra == 0x00021C7A ? texture_b : texture_a; });
        level = std::make_unique<FakeFn>(0x00118950, 8);
        level->returns_eax(0x02F00200);
        lock = std::make_unique<FakeFn>(0x001189A0, 20);
        lock->body([this](const FakeCall& c) {
            wr32(c.arg(2), 0);
            wr32(c.arg(2) + 4, texels);
        });
        header = std::make_unique<FakeFn>(0x000E04D0, 0);
        header->args(1);
        publish = std::make_unique<FakeFn>(0x000E4DC0, 0);
        publish->args(5);
        // Room for 64 texels of four bytes and a little more. A texture B size used in a test must
        // stay below 64 texels, because the word just past the texture is checked as well.
        texels = heap(4 * 64 + 16);
    }
    void run() { GuestCall(0x00021B40).pops(0).result(Result::None).run(); }
    void texture_b_size(int32_t w, int32_t h) {
        wr32(PulseEffect::kWidthB, static_cast<uint32_t>(w));
        wr32(PulseEffect::kHeightB, static_cast<uint32_t>(h));
    }

    static constexpr uint32_t kGain = 0x001705A4, kFrequency = 0x0017062C;
    uint32_t texture_a = 0x02F00000, texture_b = 0x02F00100, texels = 0;
    std::unique_ptr<FakeFn> describe, create, level, lock, header, publish;
};

// The queue and parameters reset, three values published, the textures
// made the first time only.
TEST_F(PulseSetup, ResetsAndCreatesOnce) {
    // Texture B is the one that gets filled, so its size is kept small enough for the texels
    // buffer.
    texture_b_size(2, 2);
    wr32(PulseEffect::kWidthA, 160);
    wr32(PulseEffect::kHeightA, 120);
    for (uint32_t k = 0; k < 100; k++)
        for (uint32_t w = 0; w < 16; w += 4) wr32(PulseEffect::entry(k) + w, 0x11111111);
    const uint32_t words[] = {PulseEffect::kWriteIndex, PulseEffect::kReadIndex, PulseEffect::kRate,
                              PulseEffect::kRunningTime, PulseEffect::kLastSpawn, PulseEffect::kLiveCount,
                              PulseEffect::kJitterTimer};
    // Non-zero junk, so that a word the set-up forgets to clear is noticed.
    for (uint32_t a : words) wr32(a, 0x22222222);
    run();
    for (uint32_t a : words) EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rdf(PulseEffect::kLifetime), 1.0f);
    for (uint32_t k = 0; k < 100; k++) {
        EXPECT_EQ(rd32(PulseEffect::entry(k) + PulseEntry::kX), 0u);
        EXPECT_EQ(rd32(PulseEffect::entry(k) + PulseEntry::kY), 0u);
        EXPECT_EQ(rd32(PulseEffect::entry(k) + PulseEntry::kSize), 0x11111111u);  // kept
        EXPECT_EQ(rd32(PulseEffect::entry(k) + PulseEntry::kAge), 0u);
    }
    ASSERT_EQ(publish->calls.size(), 3u);
    // Each row holds the five words of one call, in call order. The second word is the address of
    // the parameter being published, and the last three are floats passed as bits.
    const uint32_t published[3][5] = {
        {0x00170668, PulseEffect::kRate, vavodo_bits(0.0f), vavodo_bits(60.0f), vavodo_bits(1.0f)},
        {0x00170654, PulseEffect::kLifetime, vavodo_bits(0.1f), vavodo_bits(3.0f), vavodo_bits(0.1f)},
        {0x00170640, PulseEffect::kStretchGain, vavodo_bits(1.0f), vavodo_bits(10.0f), vavodo_bits(1.0f)}};
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(publish->calls[i].arg(k), published[i][k]) << i << " " << k;
    ASSERT_EQ(create->calls.size(), 2u);
    EXPECT_EQ(create->calls[0].arg(0), 160u);
    EXPECT_EQ(create->calls[0].arg(1), 120u);
    EXPECT_EQ(create->calls[0].arg(5), 0x12u);
    EXPECT_EQ(create->calls[1].arg(0), 2u);
    EXPECT_EQ(rd32(PulseEffect::kTextureA), texture_a);
    EXPECT_EQ(rd32(PulseEffect::kSurfaceA), 0x02F00200u);
    EXPECT_EQ(rd32(PulseEffect::kTextureB), texture_b);
    EXPECT_EQ(lock->calls[0].arg(0), texture_b);
    EXPECT_EQ(rd8(PulseEffect::kCreated), 1u);

    // A second set-up must clear the queue again but make no textures, so the number of create
    // calls stays at 2.
    wr32(PulseEffect::kLiveCount, 5);
    run();
    EXPECT_EQ(rd32(PulseEffect::kLiveCount), 0u);
    EXPECT_EQ(create->calls.size(), 2u);
}

// The soft disc: opaque grey inside the rim, clear on it and outside; a
// texture of one row is all clear.
TEST_F(PulseSetup, SoftDisc) {
    // In the one-row case h - 1 is 0, so v becomes 1.25 / 0 - 1.25, which is infinite. The radius
    // is then never below the unit and each texel stays clear. An empty texel list selects the
    // check by formula further down.
    struct Case {
        const char* name;
        float one;
        int32_t w, h;
        std::vector<uint32_t> texels;  // row by row; 0xFFFFFFFF: an opaque grey checked by value
    } cases[] = {
        // one 2.0 on a 2 x 2: texel (0, 0) is the centre (r 0), texel (1, 0)
        // lies on the rim exactly (u 2, v 0), row 1 outside.
        {"rim", 2.0f, 2, 2, {0xFF000000, 0, 0, 0}},
        {"one row", kOne, 4, 1, {0, 0, 0, 0}},
        {"5 x 5", kOne, 5, 5, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Without clearing this flag, the second and third cases would skip texture creation and
        // leave the buffer unfilled.
        wr8(PulseEffect::kCreated, 0);
        // Replaces the unit planted in SetUp, since the rim case needs 2.0 to put a texel exactly
        // on the rim.
        ImagePlanter().f32(0x0018AC38, k.one);
        texture_b_size(k.w, k.h);
        for (uint32_t i = 0; i < 64; i++) wr32(texels + 4 * i, 0x77777777);
        run();
        if (!k.texels.empty()) {
            for (uint32_t i = 0; i < k.texels.size(); i++) EXPECT_EQ(rd32(texels + 4 * i), k.texels[i]) << i;
        } else {
            // Every texel against the description: r from the texel's
            // position, grey = gain (h - h cos(2 r s)) truncated, opaque.
            for (int32_t y = 0; y < k.h; y++)
                for (int32_t x = 0; x < k.w; x++) {
                    // Maps a texel index to about -unit to +unit. On the 5 x 5 texture, x = 0, 2
                    // and 4 give -0.9375, 0.0625 and 1.0625, so the middle texel is slightly off
                    // the true centre and only the four corners fall outside the rim.
                    const double u = (2.0 * x + k.one) / (k.w - 1) - k.one, v = (2.0 * y + k.one) / (k.h - 1) - k.one;
                    const double r = std::sqrt(u * u + v * v);
                    uint32_t want = 0;
                    if (r < k.one) {
                        // At the middle texel r is about 0.088, which gives 125 (1 - cos 0.265) =
                        // 4.37, truncated to 4, so the word is 0xFF040404. The largest possible
                        // value is 250, so the mask changes nothing with these constants.
                        const uint32_t n =
                            static_cast<uint32_t>(static_cast<int64_t>(200.0 * (0.625 - 0.625 * std::cos(2 * r * 1.5)))) &
                            0xFF;
                        want = 0xFF000000u | n << 16 | n << 8 | n;
                    }
                    // The row stride 5 is written out, so this branch suits only textures five
                    // texels wide.
                    EXPECT_EQ(rd32(texels + 4 * (5 * y + x)), want) << x << "," << y;
                }
            EXPECT_EQ(rd32(texels + 4 * 12) >> 24, 0xFFu);  // the centre is opaque
        }
        // The buffer was filled with this pattern before the run, so a fill that goes one texel
        // too far is caught.
        EXPECT_EQ(rd32(texels + 4 * k.w * k.h), 0x77777777u);  // nothing past the texture
    }
}

// Texture B not made: no lock, no fill, the word 0, reported.
TEST_F(PulseSetup, CreationFailure) {
    // Only texture B fails. The create fake still answers with texture A's handle, and it reads
    // this member at call time, so setting it here is early enough.
    texture_b = 0;
    texture_b_size(2, 2);
    testing::internal::CaptureStderr();
    run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[DISTORT] no screen-copy texture"), std::string::npos) << log;
    EXPECT_EQ(rd32(PulseEffect::kTextureB), 0u);
    // A lock on a texture that was not made would pass 0 as its first argument, so no lock call
    // may happen at all.
    EXPECT_EQ(lock->calls.size(), 0u);
}

class ScreenPassesDeathTest : public GuestCodeTest {};

TEST_F(ScreenPassesDeathTest, InnerEntriesAreUnreached) {
    // The addresses lie past the set-up's entry at 0x00021B40, and the first is also the return
    // address by which the create fake recognises texture B. They are places inside a routine, not
    // entries of their own.
    expect_unreached({0x00021C7A, 0x00021CB0, 0x00021CCC});
}

}  // namespace
