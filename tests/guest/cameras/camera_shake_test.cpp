// The camera shake: clear, start and start-when-idle on the request block,
// and the step with the random generator and the view position faked.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using S = Shake;

class CameraShake : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        ImagePlanter().f32(0x0018AC58, 0.125f).f32(0x0018AC38, 1.25f).f32(0x0018AC34, 0.375f);
        random = std::make_unique<FakeFn>(0x000F8980, 0);
        random->body([this](const FakeCall&) {
            const double r = randoms.empty() ? 0.5 : randoms.front();
            if (!randoms.empty()) randoms.pop_front();
            vavodo_fpush(r);
        });
    }
    void TearDown() override {
        random.reset();
        CameraBench::TearDown();
    }
    void request(float strength, int frames, int cap, int period, float radius = 0) {
        wrf(S::kRequestStrength, strength);
        wr32(S::kRequestFrames, uint32_t(frames));
        wr32(S::kRequestCap, uint32_t(cap));
        wr32(S::kRequestPeriod, uint32_t(period));
        wrf(S::kRequestRadius, radius);
        wrf(S::kRequestAmplitude, 2.0f);
        wrf(S::kRequestAmplitude + 4, 4.0f);
        wrf(S::kRequestAmplitude + 8, 8.0f);
    }
    uint32_t start() { return GuestCall(0x00061980).pops(0).result(Result::Eax).run().eax; }
    int32_t step() { return int32_t(GuestCall(0x000617F0).pops(0).result(Result::Eax).run().eax); }
    Vec4 offset() { return get_vec(S::kOffset); }
    std::unique_ptr<FakeFn> random;
    std::deque<double> randoms;
};

TEST_F(CameraShake, ClearKeepsOnlyTheUnreadWords) {
    for (uint32_t a = S::kFirst; a < S::kEnd; a += 4) wr32(a, 0xAAAA0000u + a);
    EXPECT_EQ(GuestCall(0x00061750).pops(0).result(Result::Eax).run().eax, 0u);
    for (uint32_t a = S::kFirst; a < S::kEnd; a += 4) {
        const bool kept = a == 0x00420634 || a == 0x00420644 || a == 0x00420658 || a == 0x00420674 || a == 0x00420684;
        EXPECT_EQ(rd32(a), kept ? 0xAAAA0000u + a : 0u) << std::hex << a;
    }
    EXPECT_EQ(rd32(S::kFirst - 4), 0u);
    EXPECT_EQ(rd32(S::kEnd), 0u);
}

TEST_F(CameraShake, StartCopiesTheRequestAndExtendsUpToTheCap) {
    request(1.5f, 10, 15, 1, 3.0f);
    put_vec(S::kRequestPosition, {1, 2, 3, 4});
    wr32(S::kRequestSpare, 0x77);
    EXPECT_EQ(start(), 15u);
    EXPECT_EQ(rd32(S::kRemaining), 10u);
    EXPECT_EQ(rd32(S::kLength), 10u);
    EXPECT_EQ(rdf(S::kStrength), 1.5f);
    EXPECT_EQ(rd32(S::kPeriod), 1u);
    EXPECT_EQ(rdf(S::kRadius), 3.0f);
    EXPECT_TRUE(get_vec(S::kPosition) == (Vec4{1, 2, 3, 4}));
    EXPECT_EQ(rdf(S::kAmplitude + 8), 8.0f);
    EXPECT_EQ(rd32(S::kSpare), 0x77u);
    wr32(S::kFrame, 4);
    start();
    EXPECT_EQ(rd32(S::kRemaining), 15u);  // 20 capped at 15
    EXPECT_EQ(rd32(S::kFrame), 4u);       // not restarted
    wr32(S::kRemaining, 5);
    start();
    EXPECT_EQ(rd32(S::kRemaining), 15u);  // the last valid sum
    wr32(S::kRemaining, 4);
    start();
    EXPECT_EQ(rd32(S::kRemaining), 14u);
}

TEST_F(CameraShake, StartWhenIdle) {
    request(1.5f, 10, 15, 0);
    wr32(S::kRemaining, 1);
    EXPECT_EQ(GuestCall(0x00061A30).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(S::kLength), 0u);
    for (int32_t idle : {0, -3}) {
        wr32(S::kRemaining, uint32_t(idle));
        GuestCall(0x00061A30).pops(0).result(Result::Eax).run();
        EXPECT_EQ(rd32(S::kRemaining), uint32_t(idle + 10));
    }
}

// Period 3: new offsets on frames 0, 3 and 6, held between; the count runs
// every step. Each offset is a x amplitude x (r - c).
TEST_F(CameraShake, PeriodThreeHoldsTheOffset) {
    request(2.0f, 10, 10, 3);
    start();
    for (int i = 0; i < 9; i++) randoms.push_back(0.5 + 0.125 * i);
    std::vector<float> xs;
    for (int frame = 0; frame < 7; frame++) {
        EXPECT_EQ(step(), 9 - frame);
        xs.push_back(offset().x);
    }
    const double a0 = 2.0 * 1.0, a3 = 2.0 * 0.7, a6 = 2.0 * 0.4;
    EXPECT_FLOAT_EQ(xs[0], float(a0 * 2.0 * (0.5 - 0.375)));
    EXPECT_EQ(xs[1], xs[0]);
    EXPECT_EQ(xs[2], xs[0]);
    EXPECT_FLOAT_EQ(xs[3], float(a3 * 2.0 * (0.875 - 0.375)));
    EXPECT_EQ(xs[5], xs[3]);
    EXPECT_FLOAT_EQ(xs[6], float(a6 * 2.0 * (1.25 - 0.375)));
    EXPECT_EQ(random->count(), 9u);
    EXPECT_EQ(rd32(S::kFrame), 7u);
}

// After an extension the remaining frames exceed the length: the fade
// factor is the planted cap 1.25.
TEST_F(CameraShake, FadeIsCappedAfterAnExtension) {
    request(2.0f, 10, 15, 0);
    start();
    start();
    randoms = {1.0, 1.0, 1.0};
    step();
    EXPECT_FLOAT_EQ(offset().y, float(2.0 * 1.25 * 4.0 * (1.0 - 0.375)));
}

TEST_F(CameraShake, PositionalShakeFadesWithDistance) {
    const uint32_t scene = heap(0x3000, 16);
    ImagePlanter().u32(kSceneWord, scene);
    FakeFn view_eye(0x0004E790, 4);
    view_eye.body([](const FakeCall& c) {
        put_vec(c.arg(0), {3, 4, 0, 1});
        g_eax = c.arg(0);
    });
    request(2.0f, 10, 10, 0, 10.0f);
    put_vec(S::kRequestPosition, {0, 0, 0, 1});
    start();
    randoms = {1.0, 1.0, 1.0};
    step();
    ASSERT_EQ(view_eye.count(), 1u);
    EXPECT_EQ(view_eye.calls[0].ecx, scene + 0x2090);
    EXPECT_FLOAT_EQ(offset().x, float(2.0 * 1.0 * (1.25 - 5.0 / 10.0) * 2.0 * (1.0 - 0.375)));
    // From beyond the radius: a zero offset, still counting down.
    put_vec(S::kPosition, {30, 0, 0, 1});
    randoms = {1.0, 1.0, 1.0};
    EXPECT_EQ(step(), 8);
    EXPECT_TRUE(offset() == (Vec4{0, 0, 0, rdf(S::kOffset + 12)}));
    EXPECT_EQ(offset().x, 0.0f);
    // A radius not above the planted floor is no positional shake.
    wrf(S::kRadius, 0.125f);
    step();
    EXPECT_EQ(view_eye.count(), 2u);
}

// A strength not above the floor, or unordered, gives no offset and counts
// nothing; so does an idle shake.
TEST_F(CameraShake, WeakOrIdleShakeIsZero) {
    for (float strength : {0.125f, 0.0f, -1.0f, std::nanf("")}) {
        request(strength, 10, 10, 0);
        wr32(S::kRemaining, 0);
        start();
        put_vec(S::kOffset, {5, 5, 5, 1});
        EXPECT_EQ(step(), 10);
        EXPECT_EQ(offset().x, 0.0f);
        EXPECT_EQ(offset().z, 0.0f);
        EXPECT_EQ(rd32(S::kFrame), 0u);
    }
    EXPECT_EQ(random->count(), 0u);
    request(0.25f, 1, 10, 0);
    wr32(S::kRemaining, 0);
    start();
    step();
    EXPECT_EQ(random->count(), 3u);  // just above the floor runs
    put_vec(S::kOffset, {5, 5, 5, 1});
    EXPECT_EQ(step(), 0);            // idle: the offset clears
    EXPECT_EQ(offset().y, 0.0f);
}

}  // namespace
