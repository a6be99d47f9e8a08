// Combat framing: who is framed, the centre, the field of view's bounds and
// the eye fit that keeps the whole box in view.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "handler_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

// Runs the framing routine at kFraming on a bench camera and checks what it writes: the target,
// the eye and the camera's field of view. Each test lays bounding boxes for the hero and for
// invented characters, lists those characters as engaged or recent in guest memory, and calls the
// routine through run(). The routine reaches a character through the shared fake vtable, whose two
// entries look the object up in the fixture's maps and record the call. So a character needs its
// map entries before it is listed, and the recorded calls show who was asked and in what order.
constexpr uint32_t kFraming = 0x00066780;
constexpr uint32_t kEngaged = 0x004110C0, kEngagedCount = 0x00411394, kRecent = 0x00410EB8, kRecentCount = 0x00411504;
// The three uneven x, y and z values make a swapped or dropped component show up in the expected
// centre. The w of 0.125 turns a position's w of 1 into 1.125, while the centre test passes 1 as
// the expected w.
constexpr Vec4 kHead{0.5f, -0.25f, 1.5f, 0.125f};

class CombatFraming : public HandlerBench {
protected:
    CombatFraming() : HandlerBench({kFraming}) {}
    void SetUp() override {
        HandlerBench::SetUp();
        put_vec(0x0019D1F4, kHead);
        ImagePlanter()
            .f32(0x00172470, 1000.0f)
            .f32(0x0017246C, -1000.0f)
            .f32(0x004206EC, 2.0f)      // field-of-view units per radian
            .f32(0x0042071C, 0.5f)      // radians per unit in the fit
            .f32(0x001711F0, 0.5f)      // the hero's half size
            .f32(0x0019D1DC, 0.25f)     // narrowest
            .f32(0x0019D1E0, 4.0f)      // widest
            .f32(0x0019D1E4, 4.0f)      // target rate
            .f32(0x0019D1E8, 4.0f)      // eye rate
            .f32(0x0019D1D8, 0.5f)      // margin
            .f32(0x00172480, 0.01f)
            .f32(0x0017247C, 0.99f)
            .f32(0x00172478, 0.5f)
            .f32(0x0019D1EC, 1000.0f)
            .f32(0x0019D1F0, 0.0f);     // the hero's weight in the centre
        ImagePlanter::natural().f32(0x0018AC34, 0.5f);  // half the box: a centre and a radius
        vtable = heap(0x100, 16);
        bounds = std::make_unique<FakeFn>(0, 0);
        // at() throws for an object that has no record, so asking about an unexpected address
        // fails the test instead of handing back a zero pointer.
        bounds->body([this](const FakeCall& c) { g_eax = records.at(c.ecx); });
        takes_part = std::make_unique<FakeFn>(0, 0);
        // Only the low byte carries the answer; the upper three bytes of eax keep whatever they
        // held, as after a routine that returns a bool in al.
        takes_part->body([this](const FakeCall& c) { g_eax = (g_eax & 0xFFFFFF00u) | (joins.at(c.ecx) ? 1 : 0); });
        FakeVtable(vtable).slot(0x84, *bounds).slot(0xA0, *takes_part);
        wr32(player, vtable);
        records[player] = heap(0x110, 16);
        joins[player] = true;
        set_box(player, {-0.5f, -0.5f, 0, 1}, {0.5f, 0.5f, 2, 1});
        place_player({0, 0, 0, 1}, 0);
        wr8(camera + Camera::kCombatFraming, 1);
        wrf(camera + Camera::kFieldOfView, 1.0f);
        wr32(kEngagedCount, 0);
        wr32(kRecentCount, 0);
    }
    // The fakes are dropped before the bench's own tear-down. Left to the member destructors they
    // would outlive it, because the fixture object is destroyed only after TearDown has returned.
    void TearDown() override {
        bounds.reset();
        takes_part.reset();
        HandlerBench::TearDown();
    }
    uint32_t character(Vec4 low, Vec4 high, bool join = true) {
        const uint32_t o = heap(0x20, 16);
        wr32(o, vtable);
        records[o] = heap(0x110, 16);
        joins[o] = join;
        set_box(o, low, high);
        return o;
    }
    // Writes the low corner at +0xF0 and the high corner at +0x100 of the record the bounds fake
    // returns. The object must already have a record: operator[] would otherwise insert address 0
    // and the corners would go to page zero.
    void set_box(uint32_t o, Vec4 low, Vec4 high) {
        put_vec(records[o] + 0xF0, low);
        put_vec(records[o] + 0x100, high);
    }
    void engage(std::vector<uint32_t> list) {
        for (size_t i = 0; i < list.size(); i++) wr32(kEngaged + 4 * uint32_t(i), list[i]);
        wr32(kEngagedCount, uint32_t(list.size()));
    }
    // Entries are 8 bytes apart and only the first word of each is written. The count is passed
    // apart from the list, so a test can choose it freely.
    void recent(std::vector<uint32_t> list, uint32_t count) {
        for (size_t i = 0; i < list.size(); i++) wr32(kRecent + 8 * uint32_t(i), list[i]);
        wr32(kRecentCount, count);
    }
    std::vector<uint32_t> asked(const FakeFn& f) const {
        std::vector<uint32_t> v;
        for (const FakeCall& c : f.calls) v.push_back(c.ecx);
        return v;
    }
    uint32_t vtable = 0;
    std::map<uint32_t, uint32_t> records;
    std::map<uint32_t, bool> joins;
    std::unique_ptr<FakeFn> bounds, takes_part;
};

TEST_F(CombatFraming, OffWritesNothing) {
    wr8(camera + Camera::kCombatFraming, 0);
    engage({character({1, 1, 1, 1}, {2, 2, 2, 1})});
    const Out out = run(kFraming, {0, -10, 3, 1}, {0, 0, 1, 1}, 0.5f);
    EXPECT_EQ(out.al, 0);
    EXPECT_TRUE(out.eye == kUntouched);
    EXPECT_TRUE(out.target == kUntouched);
    EXPECT_EQ(rdf(camera + Camera::kFieldOfView), 1.0f);
    EXPECT_EQ(bounds->count(), 0u);
}

TEST_F(CombatFraming, FramesTheHeroTheEngagedAndAtMostTwoRecentTargets) {
    const uint32_t e1 = character({4, 0, 0, 1}, {5, 1, 2, 1}), e2 = character({-6, 2, 0, 1}, {-5, 3, 1, 1});
    const uint32_t r0 = character({0, 8, 0, 1}, {1, 9, 1, 1}), r2 = character({0, -9, 0, 1}, {1, -8, 1, 1});
    const uint32_t shy = character({50, 50, 50, 1}, {51, 51, 51, 1}, false);
    engage({e1, e2});
    // Four entries are announced but only the first two are looked at. The null in the second
    // place uses up its turn, so r2 is never asked although it would take part; its box, down to y
    // -9, would have moved the centre.
    recent({r0, 0, r2, r2}, 4);
    run(kFraming, {0, -30, 3, 1}, {0, 0, 1, 1}, 0.25f);
    EXPECT_EQ(asked(*bounds), (std::vector<uint32_t>{player, e1, e2, r0}));
    EXPECT_EQ(asked(*takes_part), (std::vector<uint32_t>{r0}));
    bounds->calls.clear();
    takes_part->calls.clear();
    // A character that declines is asked whether it takes part but never for its bounds, so the
    // box at 50 stays out of the centre.
    recent({shy, r0}, 2);
    const Out out = run(kFraming, {0, -30, 3, 1}, {0, 0, 1, 1}, 0.25f);
    EXPECT_EQ(asked(*bounds), (std::vector<uint32_t>{player, e1, e2, r0}));
    EXPECT_EQ(asked(*takes_part), (std::vector<uint32_t>{shy, r0}));
    // Box x -6..5, y -0.5..9, z 0..2: centre (-0.5, 4.25, 1), the target on it at rate x dt = 1.
    EXPECT_TRUE(close_to(out.target, {-0.5f, 4.25f, 1.0f, 1.0f}));
}

TEST_F(CombatFraming, WithoutRecentTargetsTheCentreIsTheMoveTargetDrawnTowardTheHero) {
    // With a weight of 3 the hero counts three times against the move target. Head offsets
    // included, x is (8.5 + 3 * 2.5) / 4 = 4 and y is (3.75 + 3 * 1.75) / 4 = 2.25.
    ImagePlanter().f32(0x0019D1F0, 3.0f);
    const uint32_t brain = rd32(player + 0x494);
    put_vec(brain + 0x10, {8, 4, 0, 1});
    place_player({2, 2, 0, 1}, 0);
    engage({character({40, 40, 0, 1}, {41, 41, 1, 1})});  // in the box, not the centre
    const Out out = run(kFraming, {0, -30, 3, 1}, {0, 0, 1, 1}, 0.25f);
    EXPECT_EQ(out.al, 1);
    const Vec4 c{8 + kHead.x, 4 + kHead.y, kHead.z, 1 + kHead.w}, h{2 + kHead.x, 2 + kHead.y, kHead.z, 1 + kHead.w};
    EXPECT_TRUE(close_to(out.target, {(c.x + 3 * h.x) / 4, (c.y + 3 * h.y) / 4, (c.z + 3 * h.z) / 4, 1}));
    EXPECT_TRUE(out.eye == (Vec4{0, -30, 3, 1})) << "no fit without a recent target";
    // Nobody engaged and a recent target that takes no part: the same centre.
    engage({});
    recent({character({40, 40, 0, 1}, {41, 41, 1, 1}, false)}, 1);
    // The hero's record still holds the box from SetUp, centred on (0, 0, 1), so a centre taken
    // from the box lies well away from the first run's target at (4, 2.25, 1.5).
    const Out alone = run(kFraming, {0, -30, 3, 1}, {0, 0, 1, 1}, 0.25f);
    EXPECT_EQ(alone.al, 1);
    EXPECT_EQ(bounds->calls.back().ecx, player) << "the box holds the hero alone";
    EXPECT_FALSE(close_to(alone.target, out.target)) << "k is 1: the centre is the box's";
}

TEST_F(CombatFraming, FieldOfViewIsTheNarrowerFitHeldInsideItsBounds) {
    // The hero's box from (-0.5, -0.5, 0) to `high`, a recent target inside
    // it, the hero at the origin; dt 1 lands the field of view on the wanted
    // value (type 0: no eye fit).
    struct Case {
        const char* name;
        Vec4 eye, high;
        float narrowest, widest;
        bool box_fit;
    };
    const Case cases[] = {
        {"the box's fit", {0, -10, 1, 1}, {-0.4f, -0.4f, 2, 1}, 0.01f, 4.0f, true},
        {"the hero's fit", {0, -10, 1, 1}, {6, 6, 2, 1}, 0.01f, 4.0f, false},
        {"narrowest", {0, -500, 1, 1}, {-0.4f, -0.4f, 2, 1}, 0.25f, 4.0f, true},
        {"widest", {0, -0.25f, 0, 1}, {6, 6, 2, 1}, 0.01f, 2.0f, false},
        {"eye inside the hero's half size: the arc sine held at 1", {0, -0.25f, 0, 1}, {6, 6, 2, 1}, 0.01f, 4.0f, false},
    };
    // The recent target's box is a single point on the hero's low corner. It makes the recent list
    // count without enlarging the box, so the box stays exactly the hero's.
    recent({character({-0.5f, -0.5f, 0, 1}, {-0.5f, -0.5f, 0, 1})}, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePlanter().f32(0x0019D1DC, c.narrowest).f32(0x0019D1E0, c.widest);
        set_box(player, {-0.5f, -0.5f, 0, 1}, c.high);
        const double cx = (c.high.x - 0.5) / 2 - c.eye.x, cy = (c.high.y - 0.5) / 2 - c.eye.y, cz = c.high.z / 2 - c.eye.z;
        // Half the diagonal over x and y alone; the box's height does not enter the radius, though
        // it does enter the distance through cz. For the first case r is about 0.071 and the
        // distance 9.56, which gives f1 of about 0.030 against f2 of about 0.0995, so the box's
        // fit wins.
        const double r = 0.5 * std::sqrt((c.high.x + 0.5) * (c.high.x + 0.5) + (c.high.y + 0.5) * (c.high.y + 0.5));
        const double f1 = 2 * 2 * std::atan2(float(r), float(std::sqrt(cx * cx + cy * cy + cz * cz)));
        const double to_hero = std::sqrt(double(c.eye.x) * c.eye.x + double(c.eye.y) * c.eye.y + double(c.eye.z) * c.eye.z);
        // With the eye 0.25 from the hero the ratio is 0.5 / 0.25 = 2, outside the arc sine's
        // domain. Held at 1 it gives f2 = pi, just under f1 of about 3.33, and the "widest" case
        // then cuts that to 2.
        const double f2 = 2 * std::asin(std::min(1.0, 0.5 / to_hero));
        const double want = std::max(double(c.narrowest), std::min(double(c.widest), std::min(f1, f2)));
        EXPECT_EQ(f1 < f2, c.box_fit);
        const Out out = run(kFraming, c.eye, {0, 0, 1, 1}, 1.0f);
        EXPECT_EQ(out.al, 1);
        EXPECT_NEAR(rdf(camera + Camera::kFieldOfView), want, 1e-5);
    }
}

TEST_F(CombatFraming, MoreThanThirtyTwoEngagedFrameTheFirstThirtyTwo) {
    std::vector<uint32_t> many;
    for (int i = 0; i < 40; i++) many.push_back(character({float(i), 0, 0, 1}, {float(i) + 1, 1, 1, 1}));
    engage(many);
    testing::internal::CaptureStderr();
    run(kFraming, {0, -30, 3, 1}, {0, 0, 1, 1}, 0.25f);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[CAM] engagement count 40: the first 32 framed"), std::string::npos);
    EXPECT_EQ(bounds->count(), 33u);
    bounds->calls.clear();
    // Exactly 32 is the edge: the same 33 bounds calls, the hero plus 32, now come from a list
    // that is framed whole.
    engage(std::vector<uint32_t>(many.begin(), many.begin() + 32));
    run(kFraming, {0, -30, 3, 1}, {0, 0, 1, 1}, 0.25f);
    EXPECT_EQ(bounds->count(), 33u);
}

// A type-1 camera with a recent target backs its eye off along the home
// side until every corner of the box lies inside the view's cone.
TEST_F(CombatFraming, EyeFitKeepsEveryCornerInView) {
    wr32(camera + Camera::kType, 1);
    ImagePlanter().f32(0x0019D1E0, 3.0f).f32(0x0019D1DC, 0.1f);
    // The fixed seed makes the forty rounds repeat the same boxes on each run with the same
    // library, so a failing round can be reproduced from its trace number.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(-12.0f, 12.0f), size(0.2f, 3.0f);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        auto box_at = [&](float x, float y) {
            const float z = at(rng) / 4, s = size(rng);
            return std::pair<Vec4, Vec4>{{x, y, z, 1}, {x + s, y + size(rng), z + size(rng) * 2, 1}};
        };
        const auto [hl, hh] = box_at(at(rng), at(rng));
        set_box(player, hl, hh);
        put_vec(player + 0xF0, {hl.x, hl.y, hl.z, 1});
        const auto [al, ah] = box_at(at(rng), at(rng));
        const auto [bl, bh] = box_at(at(rng), at(rng));
        engage({character(al, ah)});
        recent({character(bl, bh)}, 1);
        put_vec(camera + Camera::kHomeEye, {at(rng) * 4, at(rng) * 4, 6 + at(rng), 1});
        const Out out = run(kFraming, {0, -40, 5, 1}, {0, 0, 1, 1}, 1.0f);
        ASSERT_EQ(out.al, 1);
        // One 0.5 halves the full angle, the other is the planted radians per unit. With the
        // widest bound at 3 the half angle is at most 0.75 radians.
        const double half_angle = 0.5 * 0.5 * rdf(camera + Camera::kFieldOfView);
        const double ax = out.target.x - out.eye.x, ay = out.target.y - out.eye.y, az = out.target.z - out.eye.z;
        const double alen = std::sqrt(ax * ax + ay * ay + az * az);
        const Vec4 lows[3] = {hl, al, bl}, highs[3] = {hh, ah, bh};
        Vec4 lo = lows[0], hi = highs[0];
        for (int i = 1; i < 3; i++) {
            lo = {std::min(lo.x, lows[i].x), std::min(lo.y, lows[i].y), std::min(lo.z, lows[i].z), 1};
            hi = {std::max(hi.x, highs[i].x), std::max(hi.y, highs[i].y), std::max(hi.z, highs[i].z), 1};
        }
        for (int corner = 0; corner < 8; corner++) {
            const double px = (corner & 1 ? hi.x : lo.x) - out.eye.x, py = (corner & 2 ? hi.y : lo.y) - out.eye.y,
                         pz = (corner & 4 ? hi.z : lo.z) - out.eye.z;
            // Cosine of the angle between the view axis and the direction to the corner. It falls
            // as the angle grows, so inside the cone means at least cos(half_angle), with a small
            // allowance for float rounding.
            const double cosine = (px * ax + py * ay + pz * az) / (alen * std::sqrt(px * px + py * py + pz * pz));
            EXPECT_GE(cosine, std::cos(half_angle) - 1e-6) << "corner " << corner;
        }
        // Drops this round's characters. The hero needs a new record at once, since set_box in the
        // next round would otherwise write through address 0.
        records.clear();
        records[player] = heap(0x110, 16);
    }
}

}  // namespace
