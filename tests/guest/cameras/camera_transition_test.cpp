// Camera transitions between two cameras built on the bench: prepare,
// begin and step by kind with the blend factors recorded, the cut, the
// zero and unordered durations, the blends themselves and the settle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using T = CameraTransition;
const uint32_t kFrom = kPlayCamera, kTo = kDeathCamera;

// SetUp runs the initialise routine, so each test starts from a cleared transition and goes on in
// the order prepare, begin, step. The two cameras differ in eye x (0 and 8), target y (0 and 8)
// and field of view (1.0 and 2.0), so a checked value tells which camera it came from.
class CameraTransitions : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        transition = heap(T::kBytes, 16);
        make_camera(kFrom, type_with_list(4));  // two handlers that hold eye and target
        make_camera(kTo, type_with_list(4));
        put_vec(kFrom + Camera::kEye, {0, 0, 0, 1});
        put_vec(kFrom + Camera::kTarget, {10, 0, 0, 1});
        wrf(kFrom + Camera::kFieldOfView, 1.0f);
        put_vec(kTo + Camera::kEye, {8, 0, 0, 1});
        put_vec(kTo + Camera::kTarget, {10, 8, 0, 1});
        wrf(kTo + Camera::kFieldOfView, 2.0f);
        GuestCall(0x00061A40).ecx(transition).pops(0).result(Result::None).run();
    }
    // Takes its five arguments on the stack and the callee pops the 20 bytes. The duration travels
    // as its raw float bits, which lets a test pass a NaN unchanged.
    void prepare(uint32_t kind, float duration, uint32_t from = kFrom, uint32_t to = kTo, uint32_t area = 7) {
        GuestCall(0x00061AB0).ecx(transition).args({kind, std::bit_cast<uint32_t>(duration), from, to, area}).pops(20).result(Result::None).run();
    }
    void begin(uint32_t entry = 0x00061F90) { GuestCall(entry).ecx(transition).pops(0).result(Result::None).run(); }
    // The result is the low byte of eax only: 1 on the step that finishes the transition, 0 while
    // it runs or when it is inactive.
    uint8_t step(float dt) {
        return uint8_t(GuestCall(0x00061EF0).ecx(transition).args({std::bit_cast<uint32_t>(dt)}).pops(4).result(Result::Al).run().eax);
    }
    uint32_t transition = 0;
};

// Recording fakes of the blend routines: the factor of every call.
struct BlendFakes {
    FakeFn eased{0x00062CB0, 0}, eased_scalar{0x00062C00, 0}, linear{0x00062C30, 0}, linear_scalar{0x00062BE0, 0};
    std::vector<float> factors;
    BlendFakes() {
        for (FakeFn* f : {&eased, &linear}) f->args(4).body([this](const FakeCall& c) {
            factors.push_back(std::bit_cast<float>(c.arg(2)));
            g_eax = c.arg(3);
        });
        // Replaces the body set in the loop above. The eased point blend also leaves a value on
        // the x87 stack, which its caller has to find there, so this fake pushes one where the
        // linear fake does not.
        eased.body([this](const FakeCall& c) {
            factors.push_back(std::bit_cast<float>(c.arg(2)));
            g_eax = c.arg(3);
            vavodo_fpush(0.0);
        });
        // 1.5 is neither camera's field of view, so finding it in the transition shows that the
        // scalar blend's result was stored.
        for (FakeFn* f : {&eased_scalar, &linear_scalar}) f->args(3).body([](const FakeCall&) { vavodo_fpush(1.5); });
    }
};

TEST_F(CameraTransitions, InitialiseAndPrepare) {
    // These checks see the state left by SetUp's initialise call, before any prepare.
    for (uint32_t w = 0; w < 22; w++) EXPECT_EQ(rd32(transition + T::kParams + 4 * w), 0u);
    EXPECT_TRUE(get_vec(transition + T::kEye) == (Vec4{0, 0, 0, 1}));
    EXPECT_EQ(rd32(transition + T::kArea), 0xFFFFFFFFu);
    prepare(2, 3.0f);
    EXPECT_EQ(rd32(transition + T::kKind), 2u);
    EXPECT_EQ(rd32(transition + T::kFromCamera), kFrom);
    EXPECT_EQ(rd32(transition + T::kToCamera), kTo);
    // Prepare seeds the blended view and both running pairs from the left camera. The entered
    // camera's pair therefore starts at eye (0, 0, 0), not at its own (8, 0, 0).
    for (uint32_t v : {T::kEye, T::kFromEye, T::kToEye}) EXPECT_TRUE(get_vec(transition + v) == (Vec4{0, 0, 0, 1}));
    for (uint32_t v : {T::kTarget, T::kFromTarget, T::kToTarget}) EXPECT_TRUE(get_vec(transition + v) == (Vec4{10, 0, 0, 1}));
    EXPECT_EQ(rdf(transition + T::kFieldOfView), 1.0f);
    EXPECT_EQ(rdf(transition + T::kDuration), 3.0f);
    EXPECT_EQ(rd32(transition + T::kArea), 7u);
    EXPECT_EQ(rd8(transition + T::kActive), 0u);
    // A null camera on either side changes nothing.
    for (auto [from, to] : {std::pair<uint32_t, uint32_t>{0, kTo}, {kFrom, 0}}) {
        // Kind 1, duration 9.0 and area 3 all differ from what the first prepare stored, so a
        // partial write before the null check would show up in the word-by-word comparison.
        std::vector<uint32_t> before;
        for (uint32_t o = 0; o < T::kBytes; o += 4) before.push_back(rd32(transition + o));
        prepare(1, 9.0f, from, to, 3);
        for (uint32_t o = 0; o < T::kBytes; o += 4) EXPECT_EQ(rd32(transition + o), before[o / 4]) << o;
    }
}

TEST_F(CameraTransitions, EasedOverTwoSecondsFinishesOnTheFifthStep) {
    BlendFakes blends;
    prepare(1, 2.0f);
    EXPECT_EQ(step(0.5f), 0u);  // not begun: inactive
    begin();
    EXPECT_EQ(rd8(transition + T::kActive), 1u);
    std::vector<uint8_t> al;
    // The factor is the time elapsed before the step over the duration. Begin blends at 0 without
    // adding time, then the five steps use 0, 0.5, 1.0, 1.5 and 2.0 over 2.0, giving 0, 0.25, 0.5,
    // 0.75 and 1.0. Only the step that starts at the full duration finishes, hence five steps and
    // not four.
    for (int i = 0; i < 5; i++) al.push_back(step(0.5f));
    EXPECT_EQ(al, (std::vector<uint8_t>{0, 0, 0, 0, 1}));
    // Eye and target per step, the begin's first.
    const std::vector<float> want = {0, 0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1.0f, 1.0f};
    EXPECT_EQ(blends.factors, want);
    // One field of view blend for the begin and one for each of the five steps.
    EXPECT_EQ(blends.eased_scalar.count(), 6u);
    EXPECT_EQ(rdf(transition + T::kFieldOfView), 1.5f);
    EXPECT_EQ(rd8(transition + T::kFinished), 1u);
    EXPECT_EQ(rd8(transition + T::kActive), 0u);
    // Inactive again: nothing more runs.
    EXPECT_EQ(step(0.5f), 0u);
    EXPECT_EQ(blends.factors.size(), want.size());
    EXPECT_EQ(blends.linear.count(), 0u);
}

// Both cameras run their lists every step, each from its running pair.
TEST_F(CameraTransitions, StepRunsBothCameras) {
    BlendFakes blends;
    prepare(2, 2.0f);
    // This handler moves the eye by 1 in x on each call, so a running pair's x counts how often
    // that pair was walked.
    script(0x00063C30, [](const HandlerCall& c) {
        return Script{1, true, true, {c.eye.x + 1, c.eye.y, c.eye.z, 1}, c.target};
    });
    begin();
    step(0.5f);
    // Type 4's two handlers per camera and step.
    EXPECT_EQ(handler_calls.size(), 8u);
    // Begin and one step make two rounds: each pair goes from 0 to 1 to 2. A pair shared by both
    // cameras would reach 4, and one restarted from its camera each round would not accumulate.
    EXPECT_EQ(get_vec(transition + T::kFromEye).x, 2.0f);
    EXPECT_EQ(get_vec(transition + T::kToEye).x, 2.0f);
    EXPECT_EQ(handler_calls[0].camera, kFrom);
    EXPECT_EQ(handler_calls[2].camera, kTo);
    EXPECT_EQ(blends.linear.count(), 4u);
    EXPECT_EQ(blends.eased.count(), 0u);
}

TEST_F(CameraTransitions, CutFinishesAtItsBegin) {
    FakeFn shot_end(0x00060710, 0), settle(0x00060190, 0);
    shot_end.returns_eax(0);
    // The y of 1 is in neither camera's planted eye, so the transition can only show it by reading
    // the entered camera's eye after the settle.
    settle.body([](const FakeCall& c) { put_vec(c.ecx + Camera::kEye, {8, 1, 0, 1}); });
    // Kind 0 ignores the duration of 2.0: begin alone finishes it.
    prepare(0, 2.0f);
    // Distinct values per word, 0x600 to 0x615, reveal a block copied short, shifted or from the
    // wrong camera.
    for (uint32_t w = 0; w < 22; w++) wr32(kTo + Camera::kTypeParams + 4 * w, 0x600 + w);
    begin();
    ASSERT_EQ(shot_end.count(), 1u);
    EXPECT_EQ(shot_end.calls[0].ecx, kFrom);
    ASSERT_EQ(settle.count(), 1u);
    EXPECT_EQ(settle.calls[0].ecx, kTo);
    EXPECT_EQ(rd8(transition + T::kFinished), 1u);
    EXPECT_EQ(rd8(transition + T::kActive), 0u);
    EXPECT_TRUE(get_vec(transition + T::kEye) == (Vec4{8, 1, 0, 1}));
    // The entered camera's walk ran from the left camera's view and stored it.
    EXPECT_TRUE(get_vec(transition + T::kTarget) == (Vec4{10, 0, 0, 1}));
    for (uint32_t w = 0; w < 22; w++) EXPECT_EQ(rd32(transition + T::kParams + 4 * w), 0x600 + w);
    EXPECT_EQ(step(0.5f), 0u);  // no longer active
    EXPECT_EQ(shot_end.count(), 1u);
}

TEST_F(CameraTransitions, OtherKindsOnlyCountTime) {
    BlendFakes blends;
    prepare(5, 2.0f);
    begin();
    step(0.5f);
    step(0.25f);
    // 0.5 + 0.25: begin adds no time for these kinds either.
    EXPECT_EQ(rdf(transition + T::kElapsed), 0.75f);
    EXPECT_TRUE(get_vec(transition + T::kEye) == (Vec4{0, 0, 0, 1}));
    EXPECT_TRUE(blends.factors.empty());
    // Begin and two steps, each running two handlers for two cameras: the cameras are still walked
    // although nothing is blended.
    EXPECT_EQ(handler_calls.size(), 3u * 4u);
}

// A duration of 0, below 0 or unordered blends with 1.0: the first step
// lands on the entered camera and finishes (the blend was NaN before).
TEST_F(CameraTransitions, ZeroOrUnorderedDurationLandsOnTheEnteredCamera) {
    // With the image's blend constants the factor 1.0 gives the entered view.
    ImagePlanter::natural().f32(0x0018AC38, 1.0f).f32(0x0018AC34, 0.5f).f32(0x0017245C, 3.14159265f);
    // At factor 1.0 the ease gives 0.5 * (1.0 - cos(3.14159265)) = 1.0, the same as the linear
    // factor, so both kinds share the expectations below.
    for (uint32_t kind : {1u, 2u})
        for (float duration : {0.0f, -1.0f, std::nanf("")}) {
            // Each case starts from an initialised transition instead of the finished one the
            // previous case left.
            GuestCall(0x00061A40).ecx(transition).pops(0).result(Result::None).run();
            prepare(kind, duration);
            // The entered camera's running pair differs from the left one's.
            put_vec(transition + T::kToEye, {8, 0, 0, 1});
            // The pair has to be planted after prepare, which would overwrite it with the left
            // camera's view. The handlers hold what they are given, so it survives the walk in
            // begin.
            put_vec(transition + T::kToTarget, {10, 8, 0, 1});
            begin();
            const Vec4 eye = get_vec(transition + T::kEye), target = get_vec(transition + T::kTarget);
            EXPECT_NEAR(eye.x, 8.0f, 1e-5) << kind << " " << duration;
            EXPECT_NEAR(target.y, 8.0f, 1e-5);
            // The two near checks above already fail on a NaN; this covers the components they do
            // not read.
            EXPECT_FALSE(std::isnan(eye.y) || std::isnan(target.x));
            // The field of view comes from the cameras themselves, so it needs no planting.
            EXPECT_NEAR(rdf(transition + T::kFieldOfView), 2.0f, 1e-5);
            EXPECT_EQ(rd8(transition + T::kFinished), 1u);
            EXPECT_EQ(rd8(transition + T::kActive), 0u);
        }
}

TEST_F(CameraTransitions, FillerEntriesRunTheSameCode) {
    BlendFakes blends;
    prepare(1, 2.0f);
    begin(0x00061F88);
    EXPECT_EQ(rd8(transition + T::kActive), 1u);
    EXPECT_EQ(blends.factors.size(), 2u);
    // This entry, given a dt of 0, blends eye and target once more, as a step does: two factors
    // become four.
    GuestCall(0x00061DCA).ecx(transition).args({0}).pops(4).result(Result::None).run();
    EXPECT_EQ(blends.factors.size(), 4u);
}

class CameraBlends : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        // The values differ from the natural 1.0, 0.5 and pi, so a routine with those built in
        // instead of read from the image would miss the expected results. The points' w of 9
        // likewise shows that the output's w is set to 1 and not blended.
        ImagePlanter().f32(0x0018AC38, 1.25f).f32(0x0018AC34, 0.625f).f32(0x0017245C, 3.0f);
        a = heap(16, 16);
        b = heap(16, 16);
        out = heap(16, 16);
        put_vec(a, {2, 4, 6, 9});
        put_vec(b, {6, 0, -2, 9});
    }
    uint32_t a = 0, b = 0, out = 0;
};

// The constant 1.25 serves both as the "one" of the weights and as the cap. At t 0.5, x is 2 *
// 0.75 + 6 * 0.5 = 4.5. At t 1.5 the factor is capped to 1.25, so the first point's weight is 0
// and x is 7.5. At t -0.5 nothing is clamped and x is 2 * 1.75 - 3 = 0.5.
TEST_F(CameraBlends, LinearPointBlendCapsFromAboveOnly) {
    struct Case {
        float t, tc;  // t and the factor used
    };
    for (Case c : {Case{0.5f, 0.5f}, Case{1.5f, 1.25f}, Case{-0.5f, -0.5f}}) {
        GuestCallResult r = GuestCall(0x00062C30).args({a, b, std::bit_cast<uint32_t>(c.t), out}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        const Vec4 got = get_vec(out);
        EXPECT_FLOAT_EQ(got.x, 2 * (1.25f - c.tc) + 6 * c.tc) << c.t;
        EXPECT_FLOAT_EQ(got.y, 4 * (1.25f - c.tc)) << c.t;
        EXPECT_FLOAT_EQ(got.z, 6 * (1.25f - c.tc) - 2 * c.tc) << c.t;
        EXPECT_EQ(got.w, 1.0f);
    }
}

TEST_F(CameraBlends, EasedPointAndScalarBlends) {
    // The eased factor for t 0.5: 0.625 * (1.25 - cos(1.5)) is about 0.737, which makes the
    // blended x about 5.448.
    const double s = 0.625 * (1.25 - std::cos(0.5 * 3.0));
    GuestCallResult r = GuestCall(0x00062CB0).args({a, b, std::bit_cast<uint32_t>(0.5f), out}).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.eax, out);
    const Vec4 got = get_vec(out);
    EXPECT_NEAR(got.x, 2 * (1.25 - s) + 6 * s, 1e-5);
    EXPECT_NEAR(got.z, 6 * (1.25 - s) - 2 * s, 1e-5);
    // The value left in st0 is z after rounding to float, equal to the stored one exactly.
    EXPECT_EQ(r.st0, double(got.z));
    EXPECT_EQ(got.w, 1.0f);
    auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
    r = GuestCall(0x00062BE0).args({f(2), f(6), f(0.25f)}).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.st0, 6 * 0.25 + 2 * (1.25 - 0.25));
    r = GuestCall(0x00062C00).args({f(2), f(6), f(0.5f)}).pops(0).result(Result::X87).run();
    // The tolerance is finer than float precision near 5.4, so the scalar result must come back
    // without being rounded to float.
    EXPECT_NEAR(r.st0, 6 * s + 2 * (1.25 - s), 1e-9);
}

class CameraSettle : public CameraBench {};

TEST_F(CameraSettle, TypeZeroStandsAboveAndAheadOfThePlayer) {
    ImagePlanter().f32(0x00172364, 0.5f);
    make_camera(kFrom, 0);
    wrf(kFrom + Camera::kTypeParams, 3.0f);
    put_vec(player + 0xF0, {1, 2, 3, 1});
    wrf(player + 0xE8, 0.25f);
    // Stands in for the routine that moves a point ahead. It takes its input and output addresses
    // in edi and esi, here both the camera's eye, so it works in place; the 100 added to x marks
    // its effect.
    FakeFn ahead(0x000B6090, 0);
    ahead.args(2).body([](const FakeCall& c) {
        EXPECT_EQ(c.esi, c.edi);
        Vec4 v = get_vec(c.edi);
        put_vec(c.esi, {v.x + 100, v.y, v.z, 1});
        g_eax = c.esi;
    });
    GuestCall(0x00060190).ecx(kFrom).pops(0).result(Result::None).run();
    ASSERT_EQ(ahead.count(), 1u);
    EXPECT_EQ(ahead.calls[0].esi, kFrom + Camera::kEye);
    EXPECT_EQ(std::bit_cast<float>(ahead.calls[0].arg(0)), 1.0f);
    // The player's 0.25 at +0xE8 plus the planted constant 0.5.
    EXPECT_EQ(std::bit_cast<float>(ahead.calls[0].arg(1)), 0.75f);
    EXPECT_TRUE(get_vec(kFrom + Camera::kTarget) == (Vec4{1, 2, 3, 1}));
    // x is 1 + 100 from the fake, and z is the player's 3 plus the first type parameter, 3.
    EXPECT_TRUE(get_vec(kFrom + Camera::kEye) == (Vec4{101, 2, 6, 1}));
    // Without a player nothing moves.
    ImagePlanter().u32(kPlayerWord, 0);
    // The first run moved the eye, so it is planted again to make a move without a player visible.
    put_vec(kFrom + Camera::kEye, {5, 5, 5, 1});
    GuestCall(0x00060190).ecx(kFrom).pops(0).result(Result::None).run();
    EXPECT_EQ(ahead.count(), 1u);
    EXPECT_TRUE(get_vec(kFrom + Camera::kEye) == (Vec4{5, 5, 5, 1}));
}

// Types 1 and 5 run their handlers once from the player with dt 1.0 and
// re-seat the eye's area along the eye's move (bit 0 of the flags alone).
TEST_F(CameraSettle, TypesOneAndFiveRunTheirHandlersAndReseatTheArea) {
    // Added to the player's z to give the target the handlers start from: 3 + 1.5 = 4.5.
    ImagePlanter().f32(0x0017044C, 1.5f);
    put_vec(player + 0xF0, {1, 2, 3, 1});
    for (uint32_t type : {1u, 5u})
        for (uint32_t flags : {1u, 2u, 0x80000000u}) {
            make_camera(kFrom, 2);
            wr32(kFrom + Camera::kType, type);
            wr32(kFrom + Camera::kEyeArea, 4);
            put_vec(kFrom + Camera::kEye, {9, 9, 9, 1});
            // The recorded calls would otherwise pile up over the six cases.
            handler_calls.clear();
            script(0x00063230, [](const HandlerCall& c) {
                return Script{1, true, true, {c.eye.x + 1, c.eye.y, c.eye.z, 1}, {c.target.x, c.target.y, c.target.z + 1, 1}};
            });
            FakeFn visit(0x00043B00, 0);
            // The query block holds the eye before the handlers at +0, the eye after them at +0x10
            // and 1.0 at +0x20. The answer comes back in the same block, flags at +0x6C and area
            // at +0x60.
            visit.args(2).body([flags](const FakeCall& c) {
                EXPECT_TRUE(get_vec(c.arg(1)) == (Vec4{9, 9, 9, 1}));
                EXPECT_TRUE(get_vec(c.arg(1) + 0x10) == (Vec4{10, 9, 9, 1}));
                EXPECT_EQ(rdf(c.arg(1) + 0x20), 1.0f);
                wr32(c.arg(1) + 0x6C, flags);
                wr32(c.arg(1) + 0x60, 11);
            });
            GuestCall(0x00060190).ecx(kFrom).pops(0).result(Result::None).run();
            const std::vector<uint32_t> want =
                type == 1 ? std::vector<uint32_t>{0x00063230, 0x000641A0, 0x00065020} : std::vector<uint32_t>{0x00063230, 0x00063CF0};
            ASSERT_EQ(handler_calls.size(), want.size());
            for (size_t i = 0; i < want.size(); i++) {
                EXPECT_EQ(handler_calls[i].handler, want[i]);
                EXPECT_EQ(handler_calls[i].dt, 1.0f);
                EXPECT_EQ(handler_calls[i].camera, kFrom);
            }
            EXPECT_TRUE(handler_calls[0].target == (Vec4{1, 2, 4.5f, 1}));
            // The second handler receives the eye the first one moved from x 9 to 10, so the list
            // is chained and not fed the starting view each time.
            EXPECT_TRUE(handler_calls[1].eye == (Vec4{10, 9, 9, 1}));
            // The home eye keeps the position from before the handlers ran.
            EXPECT_TRUE(get_vec(kFrom + Camera::kHomeEye) == (Vec4{9, 9, 9, 1}));
            EXPECT_TRUE(get_vec(kFrom + Camera::kTarget) == (Vec4{1, 2, 5.5f, 1}));
            ASSERT_EQ(visit.count(), 1u);
            EXPECT_EQ(visit.calls[0].arg(0), 4u);
            // Flags 2 and 0x80000000 are non-zero with bit 0 clear, so a plain non-zero or sign
            // test would wrongly take area 11.
            EXPECT_EQ(rd32(kFrom + Camera::kEyeArea), flags == 1 ? 11u : 4u);
        }
}

TEST_F(CameraSettle, OtherTypesStay) {
    // Both routines are faked so that a call from any of these types is counted.
    FakeFn ahead(0x000B6090, 0), visit(0x00043B00, 0);
    for (uint32_t type : {2u, 4u, 6u, 21u}) {
        make_camera(kFrom, type);
        put_vec(kFrom + Camera::kEye, {5, 5, 5, 1});
        GuestCall(0x00060190).ecx(kFrom).pops(0).result(Result::None).run();
        EXPECT_TRUE(get_vec(kFrom + Camera::kEye) == (Vec4{5, 5, 5, 1}));
    }
    EXPECT_EQ(ahead.count() + visit.count(), 0u);
    EXPECT_TRUE(handler_calls.empty());
}

}  // namespace
