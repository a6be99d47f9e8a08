// The special cameras and the shake start.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using V = CameraView;
using S = Shake;
using T = CameraTransition;

// Checks the routines that start the camera shake and the death, damage and pair cameras, by
// planting guest memory, calling the routine and reading back what it wrote and called. The
// fixtures build on each other: this one supplies a view with a current camera, SpecialStart adds
// fakes for the transition and the view update, and PairCamera adds a partner and its test points.
// Transition state passes through the view, where the faked set-up stores the kind and the faked
// start derives the finished flag from it. camera_before must hold the current camera before a
// start that expect_started will check.
class SpecialCameras : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        view = heap(0x320, 16);
        camera = heap(0x100, 16);
        wr32(view + V::kCurrent, camera);
        ImagePlanter().f32(0x0018AC58, 0.25f);
    }
    uint32_t view = 0, camera = 0;
};

// Strength above the planted floor starts; the floor itself, NaN or no
// camera do nothing. The counts are truncated toward zero.
TEST_F(SpecialCameras, ShakeStart) {
    struct Case { float strength; bool with_camera; bool starts; };
    for (const Case c : {Case{0.3f, true, true}, Case{0.25f, true, false}, Case{0.0f, true, false},
                         Case{std::nanf(""), true, false}, Case{0.3f, false, false}}) {
        SCOPED_TRACE(c.strength);
        FakeFn start(0x00061A30, 0);
        // Marks each request word with 0x77, so a case that must not start can show that the
        // strength was left alone.
        for (uint32_t a = S::kFirst; a < S::kEnd; a += 4) wr32(a, 0x77);
        // The camera block still holds strength 0.3 in the last case, so the null current camera
        // is the only thing that stops it.
        wr32(view + V::kCurrent, c.with_camera ? camera : 0);
        wrf(camera + 0x40, c.strength);
        // The 9 in w must not travel: only x, y and z are copied, and the request's fourth word
        // keeps its 0x77.
        put_vec(camera + 0x44, {1.5f, 2.5f, 3.5f, 9});
        wrf(camera + 0x50, 3.9f);
        wrf(camera + 0x54, 1.0f);
        wrf(camera + 0x58, -2.5f);
        GuestCall(0x000685E0).ecx(view).pops(0).result(Result::None).run();
        EXPECT_EQ(start.count(), c.starts ? 1u : 0u);
        if (!c.starts) {
            EXPECT_EQ(rd32(S::kRequestStrength), 0x77u);
            continue;
        }
        EXPECT_EQ(rdf(S::kRequestStrength), 0.3f);
        EXPECT_EQ(rd32(S::kRequestFrames), 3u);
        EXPECT_EQ(rd32(S::kRequestPeriod), 1u);
        // Truncation turns -2.5 into -2, where rounding down would give -3.
        EXPECT_EQ(int32_t(rd32(S::kRequestCap)), -2);
        EXPECT_EQ(rdf(S::kRequestAmplitude), 1.5f);
        EXPECT_EQ(rdf(S::kRequestAmplitude + 8), 3.5f);
        EXPECT_EQ(rd32(S::kRequestAmplitude + 12), 0x77u);
    }
}

// The shared start on the death and damage cameras: the transition faked,
// the special cameras' routines real.
class SpecialStart : public SpecialCameras {
protected:
    void SetUp() override {
        SpecialCameras::SetUp();
        arrange();
    }
    // Fresh fakes and inputs; also run per case.
    void arrange() {
        // The old set has to go before the new one is built. Assigning make_unique directly would
        // construct the new fakes first and destroy the old ones, at the same guest addresses,
        // afterwards.
        f.reset();
        scene = heap(64, 16);
        ImagePlanter().u32(kSceneWord, scene).f32(0x00172550, 0.625f).f32(0x00171080, 1.75f).f32(0x0018AC38, 0.5f);
        f = std::make_unique<Fakes>();
        // The two fakes stand in for the transition's life: set-up keeps the kind, and start marks
        // the transition finished for kind 0 alone. A start with kind 0 is therefore a cut that is
        // over at once, while kind 1 is still running when the routine looks.
        f->setup.body([this](const FakeCall& c) { wr32(view + V::kTransition + T::kKind, c.arg(0)); });
        f->start.body([this](const FakeCall&) {
            wr8(view + V::kTransition + T::kFinished, rd32(view + V::kTransition + T::kKind) == 0 ? 1 : 0);
        });
        wr8(view + V::kSpecialMayStart, 1);
        wr32(view + V::kArea, 7);
        put_vec(view + V::kEye, {1, 2, 3, 1});
        put_vec(view + V::kTarget, {4, 5, 6, 1});
        brain = heap(0x100, 16);
        wr32(player + 0x494, brain);
        where = heap(16, 16);
        put_vec(where, {10, 20, 30, 1});
    }
    void TearDown() override {
        f.reset();
        SpecialCameras::TearDown();
    }
    void death(uint32_t kind) {
        GuestCall(0x00069130).ecx(view).args({kind, std::bit_cast<uint32_t>(0.5f), where}).pops(12)
            .result(Result::None).run();
    }
    // Checks the traces common to the starts: one push, a camera filled with the view's eye and
    // target and the planted 0.625 field of view, and a transition from camera_before to the new
    // camera. It expects exactly one call of each fake, so it needs fakes fresh from arrange().
    void expect_started(uint32_t camera, uint32_t type, uint32_t area) {
        ASSERT_EQ(f->push.count(), 1u);
        EXPECT_EQ(f->push.calls[0].ecx, view);
        EXPECT_EQ(rd32(camera + Camera::kType), type);
        EXPECT_TRUE(get_vec(camera + Camera::kEye) == (Vec4{1, 2, 3, 1}));
        EXPECT_TRUE(get_vec(camera + Camera::kTarget) == (Vec4{4, 5, 6, 1}));
        EXPECT_EQ(rdf(camera + Camera::kFieldOfView), 0.625f);
        EXPECT_EQ(rd32(camera + Camera::kEyeArea), area);
        ASSERT_EQ(f->setup.count(), 1u);
        EXPECT_EQ(f->setup.calls[0].arg(2), camera_before);
        EXPECT_EQ(f->setup.calls[0].arg(3), camera);
        EXPECT_EQ(f->setup.calls[0].arg(4), area);
        ASSERT_EQ(f->update.count(), 1u);
        // The start ends with one view update whose time step is 0.
        EXPECT_EQ(f->update.calls[0].arg(0), 0u);
    }
    struct Fakes {
        FakeFn push{0x000683A0, 0}, complete{0x00067E50, 0}, reset{0x00061A40, 0}, setup{0x00061AB0, 20},
            start{0x00061F90, 0}, update{0x00068DC0, 4}, level_state{0x000F1230, 4}, sight{0x00062D30, 0};
    };
    std::unique_ptr<Fakes> f;
    uint32_t scene = 0, brain = 0, where = 0;
    uint32_t camera_before = 0;
};

// Without the special cameras the death only sets level state 5.
TEST_F(SpecialStart, DeathNotAllowedSetsLevelState) {
    wr8(view + V::kSpecialMayStart, 0);
    death(0);
    ASSERT_EQ(f->level_state.count(), 1u);
    EXPECT_EQ(f->level_state.calls[0].ecx, scene);
    EXPECT_EQ(f->level_state.calls[0].arg(0), 5u);
    EXPECT_EQ(f->push.count(), 0u);
}

// No brain target: no sight test. With one, the check point above `where`
// decides by al alone.
TEST_F(SpecialStart, DeathSightTest) {
    struct Case { uint32_t target; uint32_t sight_eax; bool starts; };
    // 0xFFFFFF00 is non-zero as a whole but has al 0, so a caller testing all of eax would wrongly
    // start the camera.
    for (const Case c : {Case{0, 0, true}, Case{0x1234, 0xFFFFFF00u, false}, Case{0x1234, 0x00000001u, true}}) {
        SCOPED_TRACE(c.sight_eax);
        arrange();
        camera_before = camera;
        wr32(brain + 0x98, c.target);
        f->sight.args(2).returns_eax(c.sight_eax);
        Vec4 check{};
        // The point is copied during the call, because the memory behind the argument may be
        // reused once the routine goes on.
        f->sight.body([&](const FakeCall& call) { check = get_vec(call.arg(1)); });
        death(1);
        EXPECT_EQ(f->sight.count(), c.target ? 1u : 0u);
        if (c.target) {
            EXPECT_EQ(f->sight.calls[0].arg(0), where);
            // The check point is `where` raised by the planted 1.75, from z 30 to 31.75, with w
            // going from 1 to 1.5.
            EXPECT_TRUE(check == (Vec4{10, 20, 31.75f, 1.5f}));
        }
        if (c.starts) {
            expect_started(kDeathCamera, 18, 7);
            EXPECT_EQ(f->complete.count(), 0u);
        } else {
            EXPECT_EQ(f->push.count(), 0u);
        }
    }
}

// The damage camera: only while allowed; type 20, the phase object, area -1;
// a running transition hands over first and a cut completes after.
TEST_F(SpecialStart, Damage) {
    wr8(view + V::kSpecialMayStart, 0);
    GuestCall(0x000695F0).ecx(view).args({0x5555, 0, 0, 0}).pops(16).result(Result::None).run();
    EXPECT_EQ(f->push.count(), 0u);
    wr8(view + V::kSpecialMayStart, 1);
    camera_before = camera;
    // Makes a transition look as if it were running, with an eye of its own that differs from the
    // view's.
    wr8(view + V::kTransition + T::kActive, 1);
    put_vec(view + V::kTransition + T::kEye, {7, 7, 7, 1});
    GuestCall(0x000695F0).ecx(view).args({0x5555, 0, std::bit_cast<uint32_t>(1.5f), 0}).pops(16)
        .result(Result::None).run();
    expect_started(kDamageCamera, 20, 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kDamageCamera + Camera::kPhaseObject), 0x5555u);
    // One completion is for the running transition, the other for the new one, which has kind 0
    // and so is finished as soon as it starts.
    EXPECT_EQ(f->complete.count(), 2u);
    // The view ends with the old transition's eye, yet expect_started found 1, 2, 3 in the damage
    // camera: that camera holds the view's earlier eye.
    EXPECT_TRUE(get_vec(view + V::kEye) == (Vec4{7, 7, 7, 1}));
    EXPECT_EQ(f->setup.calls[0].arg(1), std::bit_cast<uint32_t>(1.5f));
}

// The pair camera: three free calls, then the partner's test points decide.
class PairCamera : public SpecialStart {
protected:
    void SetUp() override {
        SpecialStart::SetUp();
        // The retry counter at 0x0019D260 starts at 3, so a test's first call already goes on to
        // the real checks.
        ImagePlanter().f32(0x00172548, 0.125f).f32(0x001712F8, 0.375f).u32(0x0019D260, 3).u32(0x004249C8, 0x10);
        wr8(view + V::kPairMayStart, 1);
        partner = heap(0x600, 16);
        wr32(player + 0x4B8, partner);
        put_vec(player + 0xF0, {2, 4, 6, 1});
        put_vec(partner + 0xF0, {4, 8, 10, 1});
        wrf(partner + 0xE8, 0.25f);
        turn = std::make_unique<FakeFn>(0x00098780, 0);
        lift = std::make_unique<FakeFn>(0x000987C0, 0);
        ahead = std::make_unique<FakeFn>(0x000B6090, 0);
        segments = std::make_unique<FakeFn>(0x00086BE0, 0);
        turn->body([](const FakeCall&) { vavodo_fpush(0.5); });
        lift->body([](const FakeCall&) { vavodo_fpush(1.5); });
        ahead->args(2).body([](const FakeCall& c) {
            const double d = std::bit_cast<float>(c.arg(0)), h = std::bit_cast<float>(c.arg(1));
            const Vec4 from = get_vec(c.edi);
            // Steps distance d from the point in edi along heading h and writes the result to esi.
            // Heading 0 points along +y and a growing heading turns toward -x.
            put_vec(c.esi, {float(from.x - d * std::sin(h)), float(from.y + d * std::cos(h)), from.z, 1});
            g_eax = c.esi;
        });
        segments->args(1).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), partner);
            // Both answers are non-zero as a whole eax; only al tells them apart.
            g_eax = three_segment ? 0xFFFFFF01u : 0x00000100u;
        });
        rig();
    }
    // The sight test answers `clear` in al alone; run after every arrange().
    void rig() {
        f->sight.args(2).body([this](const FakeCall& c) {
            sight_from = get_vec(c.arg(0));
            sight_to = get_vec(c.arg(1));
            g_eax = clear ? 0xFFFFFF01u : 0x00000100u;
        });
    }
    void pair() {
        camera_before = rd32(view + V::kCurrent);
        GuestCall(0x00069310).ecx(view).args({1, std::bit_cast<uint32_t>(0.75f), 0x9999}).pops(12)
            .result(Result::None).run();
    }
    int32_t retries() const { return int32_t(rd32(0x0019D260)); }
    uint32_t partner = 0;
    bool three_segment = false, clear = true;
    Vec4 sight_from{}, sight_to{};
    std::unique_ptr<FakeFn> turn, lift, ahead, segments;
    void TearDown() override {
        turn.reset();
        lift.reset();
        ahead.reset();
        segments.reset();
        SpecialStart::TearDown();
    }
};

TEST_F(PairCamera, TheFirstThreeCallsOnlyCount) {
    wr32(0x0019D260, 0);
    for (int32_t i = 1; i <= 3; i++) {
        pair();
        EXPECT_EQ(retries(), i);
        EXPECT_EQ(f->push.count(), 0u);
    }
    pair();
    // The fourth call starts the camera and puts the counter back to 0, so a later start has to
    // count up again.
    EXPECT_EQ(retries(), 0);
    expect_started(kPairCamera, 19, 0xFFFFFFFFu);
}

TEST_F(PairCamera, BlockedStartsLeaveOrCountTheRetry) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t retries;
    };
    const uint32_t entering = heap(0x100, 16);
    const Case cases[] = {
        {"not allowed", [&] { wr8(view + V::kPairMayStart, 0); }, 3},
        {"pair camera current", [&] { wr32(camera + Camera::kType, 19); }, 3},
        {"pair camera being entered",
         [&] {
             wr32(entering + Camera::kType, 19);
             wr32(view + V::kTransition + T::kToCamera, entering);
             wr8(view + V::kTransition + T::kActive, 1);
         },
         3},
        {"no partner", [&] { wr32(player + 0x4B8, 0); }, 4},
        {"out of sight", [&] { clear = false; }, 4},
    };
    // Each case first restores the state in which a start would succeed, then breaks one
    // condition. The first three refusals come before the counter is touched and leave it at 3; a
    // missing partner or a blocked view is a failed try and makes it 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(0x0019D260, 3);
        wr8(view + V::kPairMayStart, 1);
        wr32(camera + Camera::kType, 0);
        wr8(view + V::kTransition + T::kActive, 0);
        wr32(player + 0x4B8, partner);
        clear = true;
        c.arrange();
        pair();
        EXPECT_EQ(retries(), c.retries);
        EXPECT_EQ(f->push.count(), 0u);
    }
}

TEST_F(PairCamera, StartsWhenThePartnersTestPointsSeeEachOther) {
    // A transition toward a type-19 camera that has ended does not block.
    const uint32_t entering = heap(0x100, 16);
    wr32(entering + Camera::kType, 19);
    wr32(view + V::kTransition + T::kToCamera, entering);
    for (bool segmented : {false, true}) {
        SCOPED_TRACE(segmented);
        arrange();
        rig();
        three_segment = segmented;
        // A counter beyond 3 still lets the start through and also returns to 0.
        wr32(0x0019D260, 5);
        pair();
        EXPECT_EQ(retries(), 0);
        // The heading is the partner's 0.25, the turn fake's 0.5 and the planted 0.125, 0.875 in
        // all. From the midpoint (3, 6) of hero and partner, 16 units that way lead to about
        // (-9.28, 16.26).
        const double h = 0.25 + 0.5 + 0.125;
        const Vec4 e{float(3 - 16 * std::sin(h)), float(6 + 16 * std::cos(h)), 17.5f, 4};
        EXPECT_TRUE(sight_from == (Vec4{3, 6, 11, 2}));
        EXPECT_EQ(sight_to.z, e.z);
        EXPECT_EQ(sight_to.w, e.w);
        EXPECT_NEAR(sight_to.x, e.x, 1e-5);
        EXPECT_NEAR(sight_to.y, e.y, 1e-5);
        // A partner with the segmented answer widens the view by the planted 0.375, from 0.625 to
        // 1.
        EXPECT_EQ(rdf(kPairCamera + Camera::kFieldOfView), segmented ? 1.0f : 0.625f);
        ASSERT_EQ(f->setup.count(), 1u);
        EXPECT_EQ(f->setup.calls[0].arg(0), 1u);
        EXPECT_EQ(f->setup.calls[0].arg(3), kPairCamera);
        EXPECT_EQ(f->setup.calls[0].arg(4), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(kPairCamera + Camera::kType), 19u);
    }
}

TEST_F(PairCamera, TheOffsetIsSetOnce) {
    pair();
    EXPECT_TRUE(get_vec(0x004249B8) == (Vec4{0, 0, 4, 1}));
    // Bit 0 records that the offset has been set; the planted 0x10 stays, giving 0x11.
    EXPECT_EQ(rd32(0x004249C8), 0x11u);
    put_vec(0x004249B8, {0, 0, 1, 0});
    // The first start put the counter back to 0. Without this the second call would only count,
    // and sight_to would still hold the first z of 8 + 2 * 4 + 1.5 = 17.5 instead of 11.5.
    wr32(0x0019D260, 3);
    pair();
    EXPECT_TRUE(get_vec(0x004249B8) == (Vec4{0, 0, 1, 0}));
    EXPECT_EQ(sight_to.z, 8 + 2 * 1 + 1.5f);
}

}  // namespace
