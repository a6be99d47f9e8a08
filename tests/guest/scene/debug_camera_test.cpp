// The debug camera, frame by frame with scripted control answers: free
// flight with its wrap, orbit with its pitch limits, zoom and collision
// pull-in, the mode toggles; the rotation, the collision query and the
// view placement are faked at the borders.
#include "guest/scene/debug_camera.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/page_zero.h"
#include "view_fixture.h"

using namespace vavodo_test;
using scene::CollisionQuery;
using scene::DebugCamera;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kCamera = scene::kDebugCamera;
// A power of two keeps the scaled angles exact in binary: pitch 5 becomes 2.5 and heading 30
// becomes 15, so the tests can compare floats with equality.
constexpr float kK = 0.5f;  // radians per angle unit, planted

// Equality is exact on all four lanes, w included, so an expected position must spell out the w
// the camera leaves behind and use values that floats hold exactly.
struct Vec {
    float x, y, z, w;
    bool operator==(const Vec& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
// Lets gtest print the lanes of both vectors when a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Vec& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
Vec read_vec(uint32_t at) {
    return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)};
}
void write_vec(uint32_t at, const Vec& v) {
    wrf(at, v.x);
    wrf(at + 4, v.y);
    wrf(at + 8, v.z);
    wrf(at + 12, v.w);
}

// The angles are stored as the view placement receives them, already scaled by kK and, in orbit,
// negated; they are not the camera's own pitch and heading fields.
struct Placement {
    Vec position;
    float pitch, heading;
};

// The scripted members are the frame's input: the fakes look controls up in them by number and
// answer the guest code. What the camera sends to the collision query and to the view placement is
// recorded in query_words_ and placements_ for the checks afterwards.
class DebugCameraFrames : public scene_test::ViewTest {
protected:
    std::set<uint32_t> pressed_, held_;
    std::map<uint32_t, float> analog_;
    bool hit_ = false;
    float fraction_ = 0;
    std::vector<uint32_t> query_words_;
    std::vector<Placement> placements_;
    std::unique_ptr<FakeFn> press_, hold_, stick_, rotate_, query_, place_, update_;

    void SetUp() override {
        ViewTest::SetUp();
        ImagePlanter()
            .f32(0x4104F4, kK)
            .f32(0x171338, 3.0f)      // zoom step
            .f32(0x170448, 12.0f)     // distance floor
            .f32(0x170570, 350.0f)    // wrap above
            .f32(0x171334, -340.0f)   // wrap below
            .f32(0x1705C0, 355.0f)    // a full turn
            .f32(0x1707A8, 80.0f)     // orbit pitch high
            .f32(0x171330, -15.0f);   // orbit pitch low
        press_ = std::make_unique<FakeFn>(0x000E8960, 0);
        press_->args(2).body([this](const FakeCall& c) { g_eax = pressed_.count(c.arg(1)) ? 1 : 0; });
        hold_ = std::make_unique<FakeFn>(0x000E88B0, 0);
        // The yes answer has an empty low byte, so the camera sees a held control only if it tests
        // more of eax than al.
        hold_->args(2).body([this](const FakeCall& c) { g_eax = held_.count(c.arg(1)) ? 0x100 : 0; });
        stick_ = std::make_unique<FakeFn>(0x000E8540, 0);
        stick_->args(2).body([this](const FakeCall& c) {
            auto it = analog_.find(c.arg(1));
            // The answer goes back on the x87 stack, as a float return does. A control missing
            // from the map reads as a stick at rest.
            vavodo_fpush(it == analog_.end() ? 0.0 : it->second);
        });
        rotate_ = std::make_unique<FakeFn>(0x00025800, 12);  // leaves its matrix as it is
        query_ = std::make_unique<FakeFn>(0x00044760, 0);
        query_->args(1).body([this](const FakeCall& c) {
            query_words_.clear();
            // The block is copied before the two writes below, so query_words_ shows what the
            // camera filled in and not the fake's answer. Each query replaces the words of the one
            // before it.
            for (uint32_t o = 0; o < 0x70; o += 4) query_words_.push_back(rd32(c.arg(0) + o));
            wrf(c.arg(0) + CollisionQuery::kFraction, fraction_);
            // Only the lowest bit tells hit from miss. The upper bits are set in both answers, so
            // a test of the whole word against zero would take a miss for a hit.
            wr32(c.arg(0) + CollisionQuery::kFlags, hit_ ? 0xFFFFFFF1u : 0xFFFFFFF0u);
        });
        place_ = std::make_unique<FakeFn>(0x0004E7F0, 12);
        place_->body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, kCamera + DebugCamera::kView);
            EXPECT_EQ(c.arg(0), kCamera + DebugCamera::kPosition);
            // The position is read during the call because a frame can place the view twice, and
            // the camera's field would later show only the last one. The return address is at esp
            // and the position pointer at esp + 4, which puts pitch at esp + 8 and heading at esp
            // + 12.
            placements_.push_back({read_vec(c.arg(0)), rdf(c.esp + 8), rdf(c.esp + 12)});
        });
        update_ = std::make_unique<FakeFn>(0x0004F310, 0);
        update_->body([](const FakeCall& c) { EXPECT_EQ(c.ecx, kCamera + DebugCamera::kView); });
        // Has to come last: it clears the recorded calls of all seven fakes and so needs every
        // pointer set.
        plant_camera();
    }

    // The camera as every frame of the table starts: free flight, nothing
    // pressed, no hit, no calls seen.
    void plant_camera() {
        // The camera lives at one fixed guest address, so without this clearing a flag or mode set
        // by one row of the table would carry over into the next.
        for (uint32_t o = 0; o < 0x820; o += 4) wr32(kCamera + o, 0);
        for (FakeFn* fake : {press_.get(), hold_.get(), stick_.get(), rotate_.get(), query_.get(), place_.get(),
                             update_.get()})
            fake->calls.clear();
        placements_.clear();
        query_words_.clear();
        pressed_.clear();
        held_.clear();
        analog_.clear();
        hit_ = false;
        wr32(kCamera + DebugCamera::kMode, 0);
        wr32(kCamera + DebugCamera::kSelector, 0);
        write_vec(kCamera + DebugCamera::kPosition, {10, 20, 30, 1});
        wrf(kCamera + DebugCamera::kPitch, 5);
        wrf(kCamera + DebugCamera::kHeading, 30);
        wrf(kCamera + DebugCamera::kForwardSpeed, 3);
        wrf(kCamera + DebugCamera::kSideSpeed, 2);
        wrf(kCamera + DebugCamera::kLiftSpeed, 4);
        wrf(kCamera + DebugCamera::kClimbSpeed, 6);
        // The rates are multiplied by the stick and the frame time: a pitch stick of 2 over half a
        // second moves the pitch by 2 * 10 * 0.5 = 10.
        wrf(kCamera + DebugCamera::kPitchRate, 10);
        wrf(kCamera + DebugCamera::kHeadingRate, 20);
        // With 1 here a positive pitch stick lowers the pitch; the row that clears it expects 5 +
        // 10 = 15 for a stick of 2.
        wr32(kCamera + DebugCamera::kPitchFollowsStick, 1);
        write_vec(kCamera + DebugCamera::kTarget, {100, 200, 300, 0.5f});
        wrf(kCamera + DebugCamera::kDistance, 40);
        wrf(kCamera + DebugCamera::kHeight, 2);
    }

    // Runs one whole camera step. The default half second halves every speed: the forward speed of
    // 3 with a stick of 2 moves y by 3.
    void frame(float dt = 0.5f) {
        GuestCall(0x0004FBD0).ecx(kCamera).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }
    float f(uint32_t field) const { return rdf(kCamera + field); }
    Vec position() const { return read_vec(kCamera + DebugCamera::kPosition); }
};

// One row of the table. The setup changes camera fields after the common start state is planted,
// and the three control members then script the single frame that follows.
struct FrameCase {
    const char* what;
    std::function<void()> setup;
    std::set<uint32_t> pressed, held;
    std::map<uint32_t, float> analog;
    std::function<void(DebugCameraFrames&)> expect;
};

// The expectations reach the fixture through this view of it.
struct Seen : DebugCameraFrames {
    using DebugCameraFrames::f;
    using DebugCameraFrames::placements_;
    using DebugCameraFrames::position;
    using DebugCameraFrames::query_words_;
    using DebugCameraFrames::rotate_;
};
Seen& seen(DebugCameraFrames& t) {
    return static_cast<Seen&>(t);
}

// 0 is free flight and 1 is orbit; the table also runs 2, where neither of them places the view.
void set_mode(uint32_t mode) {
    wr32(kCamera + DebugCamera::kMode, mode);
}
void set_f(uint32_t field, float v) {
    wrf(kCamera + field, v);
}

// With the rotation faked as no turn, the orbit position is the target
// moved back by the distance along y.
const Vec kOrbitSpot = {100, 160, 300, 1.5f};

// Each row is one frame from the same start state, so its numbers can be worked out from
// plant_camera alone, plus the row's own setup and controls.
TEST_F(DebugCameraFrames, FramesWithScriptedControls) {
    const FrameCase cases[] = {
        {"free flight, sticks still", [] {}, {}, {}, {},
         [](DebugCameraFrames& t) {
             EXPECT_EQ(seen(t).position(), (Vec{10, 20, 30, 1}));
             ASSERT_EQ(seen(t).placements_.size(), 1u);
             EXPECT_EQ(seen(t).placements_[0].pitch, 2.5f);  // K pitch
             EXPECT_EQ(seen(t).placements_[0].heading, 15.0f);
             // The rotation takes pitch, 0 and heading, with the same scaled angles that the view
             // placement gets.
             EXPECT_EQ(seen(t).rotate_->calls.at(0).args,
                       (std::vector<uint32_t>{vavodo_bits(2.5f), 0, vavodo_bits(15.0f)}));
         }},
        {"free flight forward and sideways", [] {}, {}, {}, {{10, 2.0f}, {9, -1.0f}},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).position(), (Vec{9, 23, 30, 2})); }},
        {"lift up and down together cancel", [] {}, {}, {6, 7}, {},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).position(), (Vec{10, 20, 30, 1})); }},
        {"lift up", [] {}, {}, {6}, {},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).position(), (Vec{10, 20, 32, 2.25f})); }},
        {"climb down", [] {}, {}, {16}, {},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).position(), (Vec{10, 20, 27, -0.25f})); }},
        {"free-flight wrap", [] {}, {}, {}, {{18, -40.0f}, {19, 80.0f}},
         [](DebugCameraFrames& t) {
             // The stick of -40 turns the heading by 40 * 20 * 0.5 = 400, from 30 to 430. That is
             // above 350, so one turn of 355 comes off.
             EXPECT_EQ(seen(t).f(DebugCamera::kHeading), 75.0f);  // 430 - 355
             // The stick of 80 takes 80 * 10 * 0.5 = 400 off the pitch of 5. The result, -395, is
             // below -340, so one turn is added.
             EXPECT_EQ(seen(t).f(DebugCamera::kPitch), -40.0f);   // -395 + 355
         }},
        {"free flight at the wrap bounds", [] { set_f(DebugCamera::kHeading, 350); set_f(DebugCamera::kPitch, -340); },
         {}, {}, {},
         [](DebugCameraFrames& t) {
             // A value exactly on a bound stays put: the wrap starts strictly beyond 350 and -340.
             EXPECT_EQ(seen(t).f(DebugCamera::kHeading), 350.0f);
             EXPECT_EQ(seen(t).f(DebugCamera::kPitch), -340.0f);
         }},
        {"inverted pitch stick", [] { wr32(kCamera + DebugCamera::kPitchFollowsStick, 0); }, {}, {}, {{19, 2.0f}},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).f(DebugCamera::kPitch), 15.0f); }},
        {"orbit pitch above the limit", [] { set_mode(1); }, {}, {}, {{19, -16.0f}},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).f(DebugCamera::kPitch), 90.0f); }},
        {"orbit pitch at the upper limit", [] { set_mode(1); }, {}, {}, {{19, -15.0f}},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).f(DebugCamera::kPitch), 80.0f); }},
        {"orbit pitch at the lower limit", [] { set_mode(1); }, {}, {}, {{19, 4.0f}},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).f(DebugCamera::kPitch), -15.0f); }},
        {"orbit pitch below the limit", [] { set_mode(1); }, {}, {}, {{19, 5.0f}},
         [](DebugCameraFrames& t) {
             // The stick takes 5 * 10 * 0.5 = 25 off the pitch of 5, giving -20, which is below
             // the limit of -15. The field ends at -10, not at the limit itself.
             EXPECT_EQ(seen(t).f(DebugCamera::kPitch), -10.0f);
             ASSERT_EQ(seen(t).placements_.size(), 1u);
             EXPECT_EQ(seen(t).placements_[0].pitch, 5.0f);  // -K pitch
             EXPECT_EQ(seen(t).placements_[0].heading, -15.0f);
         }},
        {"zoom moves the distance, never the pitch", [] { set_mode(1); wr8(kCamera + DebugCamera::kZoom, 1); }, {}, {},
         {{19, 2.0f}},
         [](DebugCameraFrames& t) {
             // The zoom step is 3 * 2 = 6 with no frame time in it; scaled by the half second, the
             // distance would be 37.
             EXPECT_EQ(seen(t).f(DebugCamera::kDistance), 34.0f);
             EXPECT_EQ(seen(t).f(DebugCamera::kPitch), 5.0f);
             // The shorter distance already counts in this frame: y is 200 - 34.
             EXPECT_EQ(seen(t).position(), (Vec{100, 166, 300, 1.5f}));
         }},
        {"zoom to the floor", [] { set_mode(1); wr8(kCamera + DebugCamera::kZoom, 1); set_f(DebugCamera::kDistance, 18); },
         {}, {}, {{19, 2.0f}},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).f(DebugCamera::kDistance), 12.0f); }},
        {"zoom below the floor", [] { set_mode(1); wr8(kCamera + DebugCamera::kZoom, 1); set_f(DebugCamera::kDistance, 14); },
         {}, {}, {{19, 2.0f}},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).f(DebugCamera::kDistance), 5.0f); }},
        {"toggling into orbit", [] {}, {0}, {}, {},
         [](DebugCameraFrames& t) {
             EXPECT_EQ(rd32(kCamera + DebugCamera::kMode), 1u);
             // Orbit hands its angles on negated, so the toggle flips the stored signs to keep the
             // view still: -0.5 * -5 gives the same 2.5 that free flight got from 0.5 * 5.
             EXPECT_EQ(seen(t).f(DebugCamera::kPitch), -5.0f);
             EXPECT_EQ(seen(t).f(DebugCamera::kHeading), -30.0f);
             EXPECT_EQ(rd8(kCamera + DebugCamera::kOrbitFlag), 1);
             // The orbit position is there in the same frame, so the toggle takes effect before
             // the camera is moved.
             EXPECT_EQ(seen(t).position(), kOrbitSpot);
             // The view direction carries over: the same angles as in free flight.
             ASSERT_EQ(seen(t).placements_.size(), 1u);
             EXPECT_EQ(seen(t).placements_[0].pitch, 2.5f);
             EXPECT_EQ(seen(t).placements_[0].heading, 15.0f);
         }},
        {"toggling out of orbit", [] { set_mode(1); wr8(kCamera + DebugCamera::kZoom, 1); }, {0}, {}, {},
         [](DebugCameraFrames& t) {
             EXPECT_EQ(rd32(kCamera + DebugCamera::kMode), 0u);
             // Leaving orbit also drops the zoom that the setup switched on.
             EXPECT_EQ(rd8(kCamera + DebugCamera::kZoom), 0);
             EXPECT_EQ(seen(t).f(DebugCamera::kPitch), -5.0f);
             ASSERT_EQ(seen(t).placements_.size(), 2u);  // the last orbit step, then free flight
             // The orbit step still sees pitch 5 and passes -0.5 * 5. The toggle then stores -5,
             // and free flight passes 0.5 * -5, so both placements look the same way.
             EXPECT_EQ(seen(t).placements_[0].pitch, -2.5f);
             EXPECT_EQ(seen(t).placements_[1].pitch, -2.5f);
             EXPECT_EQ(seen(t).placements_[1].heading, -15.0f);
         }},
        {"another mode only toggles its lowest bit", [] { set_mode(2); }, {0}, {}, {{19, -16.0f}},
         [](DebugCameraFrames& t) {
             // The toggle flips bit 0, so 2 becomes 3 and not 0 or 1.
             EXPECT_EQ(rd32(kCamera + DebugCamera::kMode), 3u);
             EXPECT_EQ(seen(t).placements_.size(), 0u);
             // The stick raises the pitch from 5 to 85, past the orbit's upper limit of 80, and
             // the result matches the orbit row with the same stick. Free flight would have left
             // 85, which is inside its bounds.
             EXPECT_EQ(seen(t).f(DebugCamera::kPitch), 90.0f);  // the orbit's limits
         }},
        {"orbit query misses", [] { set_mode(1); }, {}, {}, {},
         [](DebugCameraFrames& t) {
             EXPECT_EQ(seen(t).position(), kOrbitSpot);
             const std::vector<uint32_t>& q = seen(t).query_words_;
             ASSERT_EQ(q.size(), 0x70u / 4);
             const uint32_t want_start[4] = {vavodo_bits(100), vavodo_bits(200), vavodo_bits(300), vavodo_bits(0.5f)};
             // The end point is the orbit spot but with w 1, while the position the camera keeps
             // after a miss has w 1.5.
             const uint32_t want_end[4] = {vavodo_bits(100), vavodo_bits(160), vavodo_bits(300), vavodo_bits(1)};
             // Compared as bits, so the x and z differences must be positive zero. The y lane is
             // 160 - 200.
             const uint32_t want_delta[4] = {0, vavodo_bits(-40), 0, vavodo_bits(0.75f)};  // k - target w
             for (int i = 0; i < 4; i++) {
                 EXPECT_EQ(q[i], want_start[i]) << i;
                 EXPECT_EQ(q[4 + i], want_end[i]) << i;
                 EXPECT_EQ(q[8 + i], want_delta[i]) << i;
             }
             // The words at 0x3C, 0x40 and from 0x4C on are left unchecked.
             for (uint32_t o : {0x30u, 0x34u, 0x38u, 0x44u}) EXPECT_EQ(q[o / 4], 0u) << o;
             EXPECT_EQ(q[0x48 / 4], 0xFFFFFFFFu);
         }},
        {"height up", [] { set_mode(1); }, {}, {15}, {},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).f(DebugCamera::kHeight), 5.0f); }},
        {"height below zero", [] { set_mode(1); }, {}, {16}, {},
         [](DebugCameraFrames&) { EXPECT_EQ(rd32(kCamera + DebugCamera::kHeight), 0u); }},
        {"height at the zero constant", [] { set_mode(1); set_f(DebugCamera::kHeight, 0.125f); }, {}, {}, {},
         [](DebugCameraFrames& t) { EXPECT_EQ(seen(t).f(DebugCamera::kHeight), 0.125f); }},
        {"orbit toggles: zoom by 17, the flag by 12", [] { set_mode(1); }, {12, 17}, {}, {},
         [](DebugCameraFrames&) {
             // Both flags start at 0 and each press flips its own, so a second press would clear
             // it again.
             EXPECT_EQ(rd8(kCamera + DebugCamera::kZoom), 1);
             EXPECT_EQ(rd8(kCamera + DebugCamera::kOrbitFlag), 1);
         }},
        {"free flight ignores 17 and 12", [] {}, {12, 17}, {}, {},
         [](DebugCameraFrames&) {
             EXPECT_EQ(rd8(kCamera + DebugCamera::kZoom), 0);
             EXPECT_EQ(rd8(kCamera + DebugCamera::kOrbitFlag), 0);
         }},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Planting comes first because it wipes the camera and the scripted controls; done after
        // the setup or the assignments below, it would undo the row.
        plant_camera();
        c.setup();
        pressed_ = c.pressed;
        held_ = c.held;
        analog_ = c.analog;
        frame();
        c.expect(*this);
    }
}

TEST_F(DebugCameraFrames, QueryThatHitsPullsThePositionIn) {
    set_mode(1);
    hit_ = true;
    // A quarter of the way from the target to the orbit spot: y is 200 + 0.25 * -40 = 190.
    fraction_ = 0.25f;
    frame();
    // start + t delta from the target towards the orbit spot, w 1.0.
    EXPECT_EQ(position(), (Vec{100, 190, 300, 1}));
    ASSERT_EQ(query_->calls.size(), 1u);
    ASSERT_EQ(placements_.size(), 1u);
    // The view is placed with the pulled-in position, so the query has to run before the
    // placement.
    EXPECT_EQ(placements_[0].position, (Vec{100, 190, 300, 1}));
}

// The press fake looks only at the control number, so control 1 answers yes whichever selector it
// is asked with. The selector starts at 0 and becomes 1 within this frame.
TEST_F(DebugCameraFrames, SelectorTogglesAndGoesToEveryQuery) {
    pressed_ = {1};
    frame();
    EXPECT_EQ(rd32(kCamera + DebugCamera::kSelector), 1u);
    ASSERT_GE(press_->calls.size(), 2u);
    EXPECT_EQ(press_->calls[0].args, (std::vector<uint32_t>{1, 1}));  // the constant 1 first
    // The second query, for the mode toggle, already passes the new selector.
    EXPECT_EQ(press_->calls[1].args, (std::vector<uint32_t>{1, 0}));
    for (const FakeCall& c : stick_->calls) EXPECT_EQ(c.arg(0), 1u);
    for (const FakeCall& c : hold_->calls) EXPECT_EQ(c.arg(0), 1u);
    EXPECT_EQ(stick_->calls.size(), 4u);  // 18, 19, then 9, 10
    EXPECT_EQ(hold_->calls.size(), 4u);   // 6, 7, 15, 16
}

// Called directly, without a frame: only z is raised, 7 + 2 = 9, and the other lanes are copied as
// they are.
TEST_F(DebugCameraFrames, FollowingRaisesTheTargetByTheHeight) {
    const uint32_t v = heap(16);
    write_vec(v, {1.5f, -2.0f, 7.0f, 0.25f});
    GuestCallResult r = GuestCall(0x0004F830).ecx(kCamera).args({v}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(read_vec(kCamera + DebugCamera::kTarget), (Vec{1.5f, -2.0f, 9.0f, 0.25f}));
    EXPECT_EQ(r.eax, vavodo_bits(0.25f));
    // The z as read from the source, before the height is added.
    EXPECT_EQ(r.edx, vavodo_bits(7.0f));
}

// Works on the planted fields alone and in any mode; here the mode is still free flight. The
// offset lies 40 along y and the fake leaves it unturned, so the result is the target's y less 40.
TEST_F(DebugCameraFrames, OrbitPositionTurnsTheOffsetByTheReversedAngles) {
    const uint32_t out = heap(16);
    GuestCallResult r = GuestCall(0x0004F870).ecx(kCamera).args({out}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    EXPECT_EQ(read_vec(out), kOrbitSpot);
    ASSERT_EQ(rotate_->calls.size(), 1u);
    // The angles are negated as well as scaled: -0.5 * 5 and -0.5 * 30.
    EXPECT_EQ(rotate_->calls[0].args, (std::vector<uint32_t>{vavodo_bits(-2.5f), 0, vavodo_bits(-15.0f)}));
}

// The game core's per-frame step with the debug camera switched on reaches
// the real camera: the followed player's position becomes the target.
TEST_F(DebugCameraFrames, PerFrameStepDrivesTheCamera) {
    FakeFn view_copy(0x000E2F30, 4);
    const uint32_t owner = heap(0x2100), record = heap(0xB0), holder = heap(0xA0), player = heap(0x100);
    wr32(0x43B164, record);
    wr32(0x43B160, holder);
    wr32(0x43B15C, player);
    write_vec(player + 0xF0, {11, 22, 33, 1});
    wr8(0x4B8B50, 1);
    wrf(0x4B8BC0, 0.5f);
    ImagePlanter().f32(0x4B8B7C, 2.5f);
    // In orbit the position depends on the target, so the check below also shows that the target
    // is updated before the camera's frame runs.
    set_mode(1);
    GuestCall(0x000E3060).args({owner}).pops(4).run();
    // The player's z of 33 plus the camera height of 2.
    EXPECT_EQ(read_vec(kCamera + DebugCamera::kTarget), (Vec{11, 22, 35, 1}));
    EXPECT_EQ(position(), (Vec{11, -18, 35, 2}));  // the orbit spot from the new target
    EXPECT_EQ(placements_.size(), 1u);
    ASSERT_EQ(view_copy.calls.size(), 1u);
    // The step passes on the camera's own view, the one that the placement and update fakes were
    // called with.
    EXPECT_EQ(view_copy.calls[0].arg(0), kCamera + DebugCamera::kView);
}

// The camera pointer is valid in both calls and only the argument is null. The first call writes
// its result through it, the second reads the followed position from it.
TEST_F(DebugCameraFrames, NullOutputsTrap) {
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004F870).ecx(kCamera).args({0}).pops(4).result(Result::Eax).run());
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x0004F830).ecx(kCamera).args({0}).pops(4).result(Result::Regs).run());
}

}  // namespace
