// The body hit test: the nearest crossing of the hit volumes, the player's
// side never holding the projectile, the three placements and their attach
// parts, the shot vector's length by mode, the refused attach, and the
// wrapper's segment length from the character's range object.
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "guest/projectiles/hit_volume.h"
#include "guest/projectiles/projectile_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

constexpr float kR = 0.25f, kCapC = 0.375f, kHalfC = 0.4375f, kUnitC = 1.5f, kUpC = 0.125f;
// The segment of 10 is twice the movement of 5, so the unit direction (0, 0.6, 0.8) and the full
// shot vector (0, 6, 8) are easy to tell apart. 99 marks a lifetime that was not touched.
constexpr float kStuckC = 2.5f, kClock = 10.0f, kLifetimeC = 99.0f, kSegment = 10.0f, kProjLength = 3.0f;

// The sweep, the random numbers and the attach are scripted through fractions_, draws_ and
// attach_ok_, so a test chooses which volume is crossed, how the shot is placed and whether it
// sticks.
class BodyHitTest : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        plant(0.375f);
        clear_ = std::make_unique<FakeFn>(0x0006AEE0, 0);
        prepare_ = std::make_unique<FakeFn>(0x0006B5C0, 8);
        sweep_ = std::make_unique<FakeFn>(0x000DE380, 0);
        random_ = std::make_unique<FakeFn>(0x000F8980, 0);
        part_of_ = std::make_unique<FakeFn>(0x00026290, 4);
        attach_ = std::make_unique<FakeFn>(0x00086030, 8);
        sweep_->args(6).body([this](const FakeCall& c) {
            // The volume is known by the number of prepare calls, since one precedes each sweep.
            // Those calls must be cleared before another run, or the index leaves the three
            // fractions.
            const float t = fractions_[prepare_->calls.size() - 1];
            g_eax = 0xFFFFFF00;
            if (t >= 0) {
                // The fraction is written on a hit alone. A negative entry means a miss and leaves
                // the caller's value as it was.
                wrf(c.arg(5), t);
                g_eax = 0xFFFFFF01;
            }
        });
        random_->body([this](const FakeCall&) {
            g_eax = 0x1234;
            // The number returns on the floating-point stack, while eax gets junk that must not be
            // used. The call is already recorded when the body runs, hence the -1.
            vavodo_fpush(draws_.empty() ? kR : draws_[(random_->calls.size() - 1) % draws_.size()]);
        });
        // Adding 30 sets looked-up parts apart from those taken straight from a volume: id 1 gives
        // 31 and id 8 gives 38, against 10 and 11.
        part_of_->body([](const FakeCall& c) { g_eax = 30 + c.arg(0); });
        attach_->body([this](const FakeCall&) { g_eax = attach_ok_ ? 0xFFFFFF01 : 0xFFFFFF00; });
    }
    void TearDown() override {
        clear_.reset();
        prepare_.reset();
        sweep_.reset();
        random_.reset();
        part_of_.reset();
        attach_.reset();
        ProjectileTest::TearDown();
    }
    // Odd values in every constant; `angle_scale` the jitter angle's k.
    static void plant(float angle_scale) {
        ImagePlanter()
            .f32(0x00170450, 0.1875f)
            .f32(0x0017058C, 0.3125f)
            .f32(0x00170620, 0.0625f)
            .f32(0x001706A4, kCapC)
            .f32(0x001711A0, 1.25f)
            .f32(0x001712FC, 0.5625f)
            .f32(0x0017231C, 0.6875f)
            .f32(0x001742B4, angle_scale)
            .f32(0x00174F48, 0.8125f)
            .f32(0x0017BC7C, 3.0f)
            .f32(0x0017BC80, kStuckC)
            .f32(0x0017BD7C, 1.75f)
            .f32(0x0018AC34, kHalfC)
            .f32(0x0018AC38, kUnitC)
            .f32(0x0018AC58, kUpC);
    }
    // Type `type`, moved from the origin to (0, 3, 4).
    uint32_t shot(int32_t type) {
        // The lifetime starts at a marker value and the clock at 10, so a successful stick shows
        // as 2.5 + 10 = 12.5.
        const uint32_t p = make_projectile(type);
        set_vec(p + kPrevious, 0, 0, 0, 1);
        set_vec(p + kCurrent, 0, 3, 4, 1);
        wrf(p + projectile::kLength, kProjLength);
        wrf(p + kLifeClock, kClock);
        wrf(p + kLifetime, kLifetimeC);
        return p;
    }
    int32_t run(uint32_t p, uint32_t ch, uint32_t mode) {
        h_ = heap(16, 16);
        v_ = heap(16, 16);
        // Both outputs are filled with -7, which no case produces, so an untouched vector can be
        // recognised.
        set_vec(h_, -7, -7, -7, -7);
        set_vec(v_, -7, -7, -7, -7);
        return static_cast<int32_t>(GuestCall(0x000D7790)
                                        .ecx(p)
                                        .args({ch, h_, v_, mode, std::bit_cast<uint32_t>(kSegment)})
                                        .pops(20)
                                        .result(Result::Eax)
                                        .run()
                                        .eax);
    }
    std::unique_ptr<FakeFn> clear_, prepare_, sweep_, random_, part_of_, attach_;
    float fractions_[3] = {-1, -1, -1};
    std::vector<float> draws_;  // the random numbers in turn; empty: always kR
    bool attach_ok_ = true;
    uint32_t h_ = 0, v_ = 0;
};

TEST_F(BodyHitTest, CrossingsRolesAndPlacements) {
    const struct {
        // A case may have a struck volume and still answer -1: the crossing fills H and V before
        // the mode or the attach refuses it. The number of draws tells the placements apart, for
        // example 19 for the plain jitter, 21 for the wide one and 5 for the glance.
        const char* name;
        int32_t type;
        uint32_t role, mode, n;
        float t[3];
        bool ok;
        int32_t result;   // the routine's answer
        int32_t struck;   // the volume whose crossing fills H and V, -1 none
        int32_t part;     // the attach part, -1 no attach
        bool unit;        // V normalised
        size_t draws;     // random numbers: tells the jitter branch
    } cases[] = {
        {"same fraction: the earlier volume wins", 4, 0, 0, 2, {0.5f, 0.5f, -1}, true, 0, 0, 10, true, 19},
        {"a nearer later volume wins", 4, 0, 0, 3, {0.75f, 0.25f, 0.5f}, true, 1, 1, 11, true, 19},
        {"fraction 1.0 is no hit", 4, 0, 0, 2, {1.0f, -1, -1}, true, -1, -1, -1, false, 0},
        {"just below 1.0 is a hit", 4, 0, 0, 1, {0.99999994f, -1, -1}, true, 0, 0, 10, true, 19},
        {"no volumes: never struck", 4, 0, 0, 0, {0.5f, 0.5f, 0.5f}, true, -1, -1, -1, false, 0},
        {"role 1 is tested, never held", 4, 1, 0, 2, {-1, 0.5f, -1}, true, 1, 1, -1, false, 0},
        {"role 2 is tested, never held", 4, 2, 2, 2, {0.5f, -1, -1}, true, 0, 0, -1, false, 0},
        {"role 3 is held", 4, 3, 0, 1, {0.5f, -1, -1}, true, 0, 0, 10, true, 19},
        {"a refused attach reports no hit", 4, 0, 0, 1, {0.5f, -1, -1}, false, -1, 0, 10, true, 19},
        {"mode 1 keeps the length, part of id 1", 4, 0, 1, 1, {0.5f, -1, -1}, true, 0, 0, 31, false, 5},
        {"mode 2 normalises, part of id 8", 4, 0, 2, 2, {0.5f, -1, -1}, true, 0, 0, 38, true, 2},
        {"mode 2 with one volume is refused", 4, 0, 2, 1, {0.5f, -1, -1}, true, -1, 0, -1, false, 0},
        {"another mode is refused", 4, 0, 3, 1, {0.5f, -1, -1}, true, -1, 0, -1, false, 0},
        {"type 15 jitters plainly", 15, 0, 0, 1, {0.5f, -1, -1}, true, 0, 0, 10, true, 19},
        {"type 16 jitters wide", 16, 0, 0, 1, {0.5f, -1, -1}, true, 0, 0, 10, true, 21},
        {"type 18 jitters wide", 18, 0, 0, 1, {0.5f, -1, -1}, true, 0, 0, 10, true, 21},
        {"type 19 jitters plainly", 19, 0, 0, 1, {0.5f, -1, -1}, true, 0, 0, 10, true, 19},
        {"type 17 glances wide", 17, 0, 1, 1, {0.5f, -1, -1}, true, 0, 0, 31, false, 4},
        {"type 17 pins wide", 17, 0, 2, 2, {0.5f, -1, -1}, true, 0, 0, 38, true, 5},
    };
    for (const auto& c : cases) {
        const uint32_t p = shot(c.type), ch = character(c.role, c.n);
        for (uint32_t k = 0; k < 3; k++) fractions_[k] = c.t[k];
        attach_ok_ = c.ok;
        // Needed for the script too, because the sweep fake picks its fraction by the count of
        // prepare calls.
        prepare_->calls.clear();
        sweep_->calls.clear();
        random_->calls.clear();
        attach_->calls.clear();
        EXPECT_EQ(run(p, ch, c.mode), c.result) << c.name;
        // The sweep runs for each volume even after a crossing, since a later one may be nearer.
        EXPECT_EQ(sweep_->calls.size(), c.n) << c.name;
        EXPECT_EQ(random_->calls.size(), c.draws) << c.name;
        if (c.struck < 0) {
            EXPECT_EQ(rdf(h_), -7.0f) << c.name;
            EXPECT_EQ(rdf(v_ + 4), -7.0f) << c.name;
        } else {
            const float t = c.t[c.struck];
            // H is the point at fraction t of the full segment: with t = 0.25 it is (0, 1.5, 2).
            EXPECT_FLOAT_EQ(rdf(h_ + 4), 6.0f * t) << c.name;
            EXPECT_FLOAT_EQ(rdf(h_ + 8), 8.0f * t) << c.name;
            EXPECT_FLOAT_EQ(rdf(v_ + 4), c.unit ? 0.6f : 6.0f) << c.name;
            EXPECT_FLOAT_EQ(rdf(v_ + 8), c.unit ? 0.8f : 8.0f) << c.name;
        }
        ASSERT_EQ(attach_->calls.size(), c.part < 0 ? 0u : 1u) << c.name;
        if (c.part >= 0) {
            EXPECT_EQ(attach_->calls[0].ecx, ch) << c.name;
            EXPECT_EQ(attach_->calls[0].arg(0), p) << c.name;
            EXPECT_EQ(attach_->calls[0].arg(1), static_cast<uint32_t>(c.part)) << c.name;
        }
        // The lifetime changes only when the projectile really sticks. A refused attach and the
        // roles that don't hold it leave the 99.
        EXPECT_EQ(rdf(p + kLifetime), c.result >= 0 && c.part >= 0 ? kStuckC + kClock : kLifetimeC) << c.name;
    }
}

TEST_F(BodyHitTest, SweepsEachVolumeInItsPartSpace) {
    // Filled in two halves: prepare adds an entry with the box data, then the sweep completes it
    // with the segment and the register checks.
    struct Seen {
        float corner1x, corner7z, corner7w, normal5w, sx, sw, dx, dy, dw;
        uint32_t record, ecx, eax, edx, zero;
    };
    std::vector<Seen> seen;
    // The values are copied during the call because both volumes go through the same record, so
    // the second would overwrite the first.
    prepare_->body([&seen](const FakeCall& c) {
        seen.push_back({rdf(c.arg(0) + 16), rdf(c.arg(0) + 16 * 7 + 8), rdf(c.arg(0) + 16 * 7 + 12),
                        rdf(c.arg(1) + 16 * 5 + 12), 0, 0, 0, 0, 0, c.ecx, 0, 0, 0, 0});
    });
    sweep_->body([&seen](const FakeCall& c) {
        Seen& s = seen.back();
        s.sx = rdf(c.arg(0));
        s.sw = rdf(c.arg(0) + 12);
        s.dx = rdf(c.arg(1));
        s.dy = rdf(c.arg(1) + 4);
        s.dw = rdf(c.arg(1) + 12);
        // The sweep takes some pointers in registers as well as on the stack. Each of the three
        // flags is 1 when the register agrees, and they must add up to 3.
        s.ecx = c.ecx == c.arg(0) ? 1 : 0;
        s.eax = c.eax == c.arg(1) ? 1 : 0;
        s.edx = c.edx == c.arg(3) && c.arg(3) == s.record ? 1 : 0;
        s.zero = c.arg(2);
        // Answering a miss keeps the projectile from being placed and leaves -1 as the result.
        g_eax = 0xFFFFFF00;
    });
    const uint32_t p = shot(4), ch = character(0, 2);
    // The part table is reached through the character's node. An entry has 128 bytes, with the
    // world-to-part matrix in its second half and the translation in that matrix's last row.
    const uint32_t parts = rd32(rd32(ch + 0x3D0 + 4) + 0x5DC);
    wrf(parts + 128 + 64 + 48, 5.0f);  // part 1's world-to-part matrix moves x by 5
    EXPECT_EQ(run(p, ch, 0), -1);
    ASSERT_EQ(clear_->calls.size(), 1u);
    ASSERT_EQ(seen.size(), 2u);
    for (uint32_t k = 0; k < 2; k++) {
        const Seen& s = seen[k];
        EXPECT_EQ(s.record, clear_->calls[0].ecx);
        EXPECT_EQ(s.corner1x, static_cast<float>(k) + 1.0f);
        EXPECT_EQ(s.corner7z, 3.5f);
        EXPECT_EQ(s.corner7w, 1.0f);
        EXPECT_EQ(s.normal5w, 1.0f);
        EXPECT_EQ(s.ecx + s.eax + s.edx, 3u);
        EXPECT_EQ(s.zero, 0u);
        EXPECT_EQ(s.sx, k == 1 ? 5.0f : 0.0f);  // S' in the part's space
        EXPECT_EQ(s.sw, 1.0f);
        EXPECT_EQ(s.dx, 0.0f);  // D' without the translation
        // The segment has its full length of 10 here, so y is 10 x 0.6.
        EXPECT_FLOAT_EQ(s.dy, 6.0f);
        EXPECT_EQ(s.dw, 1.0f);
    }
}

TEST_F(BodyHitTest, StickPlacesAtTheWeightedCornerMean) {
    plant(0.0f);  // no tumble: R stays the identity
    const uint32_t p = shot(4), ch = character(0, 2);
    // Volume 0 keeps its -1 and is missed, so volume 1 is the one struck and answered.
    fractions_[1] = 0.5f;
    ASSERT_EQ(run(p, ch, 0), 1);
    // The matrix of the stuck projectile, with rows 16 bytes apart; the translation is at +48.
    const uint32_t x = p + 0x570;
    // Row 0 is -u; row 3 the mean of volume 1 (1, 2, 3) x unit plus u x length x r x c.
    EXPECT_FLOAT_EQ(rdf(x + 0), 0.0f);
    EXPECT_FLOAT_EQ(rdf(x + 4), -0.6f);
    EXPECT_FLOAT_EQ(rdf(x + 8), -0.8f);
    // 3 x 0.25 x 0.4375 = 0.328125, so y becomes 3 + 0.6 x 0.328125 = 3.196875.
    const float o = kProjLength * kR * kHalfC;
    EXPECT_FLOAT_EQ(rdf(x + 48), 1.0f * kUnitC);
    EXPECT_FLOAT_EQ(rdf(x + 52), 2.0f * kUnitC + 0.6f * o);
    EXPECT_FLOAT_EQ(rdf(x + 56), 3.0f * kUnitC + 0.8f * o);
    EXPECT_FLOAT_EQ(rdf(x + 60), 1.0f);
    // Row 1: (q, q, 1) x f1 normalised, perpendicular to f1.
    const double f1y = -0.6, f1z = -0.8, q = kUpC;
    // The cross product gives (0.5, 0.1, -0.075) before it is normalised; its length is about
    // 0.515.
    double r1[3] = {q * f1z - f1y, -q * f1z, q * f1y - q * 0.0};
    const double len = std::sqrt(r1[0] * r1[0] + r1[1] * r1[1] + r1[2] * r1[2]);
    for (uint32_t a = 0; a < 3; a++) EXPECT_NEAR(rdf(x + 16 + 4 * a), r1[a] / len, 1e-6) << a;
}

TEST_F(BodyHitTest, PinThroughTheSecondVolumeIntoPartOne) {
    plant(0.0f);
    const uint32_t p = shot(4), ch = character(0, 2);
    const uint32_t parts = rd32(rd32(ch + 0x3D0 + 4) + 0x5DC);
    wrf(parts + 128 + 64 + 52, -4.0f);  // part 1's world-to-part matrix moves y by -4
    // Volume 0 is struck and answered, yet the position comes from volume 1, which is why this
    // mode needs two volumes.
    fractions_[0] = 0.5f;
    ASSERT_EQ(run(p, ch, 2), 0);
    const uint32_t x = p + 0x570;
    // The centre of volume 1 is (1, 2, 3) x 8 x [eighth]; the offset u x length x 0.65.
    const float o = static_cast<float>(kProjLength * 0.65);
    EXPECT_FLOAT_EQ(rdf(x + 48), 1.5f);
    EXPECT_FLOAT_EQ(rdf(x + 52), 3.0f + 0.6f * o - 4.0f);
    EXPECT_FLOAT_EQ(rdf(x + 56), 4.5f + 0.8f * o);
    EXPECT_FLOAT_EQ(rdf(x + 4), -0.6f);
}

TEST_F(BodyHitTest, GlanceTranslatesByThreeDrawsInTurn) {
    ImagePlanter().f32(0x0017BC7C, 0.0f);  // pi' 0: no turn
    // The draws all differ, so each coordinate reveals which one it used. The first two go to the
    // turn, and 0.25, 0.5 and 0.75 give z, y and x.
    draws_ = {0.0625f, 0.125f, 0.25f, 0.5f, 0.75f};
    const uint32_t p = shot(4), ch = character(0, 1);
    fractions_[0] = 0.5f;
    ASSERT_EQ(run(p, ch, 1), 0);
    const uint32_t x = p + 0x570;
    EXPECT_FLOAT_EQ(rdf(x + 0), 1.0f);
    EXPECT_FLOAT_EQ(rdf(x + 20), 1.0f);
    EXPECT_FLOAT_EQ(rdf(x + 48), 0.75f - kHalfC);   // x: the last draw
    EXPECT_FLOAT_EQ(rdf(x + 52), 0.5f - kHalfC);    // y
    EXPECT_FLOAT_EQ(rdf(x + 56), -0.25f - kHalfC);  // z = -r - c
    // Type 17: z fixed at 0.6 after four turning draws.
    const uint32_t q = shot(17);
    // Restarts the draws at the first value; clearing the prepare calls likewise brings the sweep
    // back to fraction 0.
    random_->calls.clear();
    prepare_->calls.clear();
    ASSERT_EQ(run(q, ch, 1), 0);
    // Four numbers are drawn in all: the fourth, 0.5, sets x and the third, 0.25, sets y.
    EXPECT_FLOAT_EQ(rdf(q + 0x570 + 48), 0.5f - kHalfC);
    EXPECT_FLOAT_EQ(rdf(q + 0x570 + 52), 0.25f - kHalfC);
    EXPECT_FLOAT_EQ(rdf(q + 0x570 + 56), 0.6f);
}

TEST_F(BodyHitTest, WrapperLengthIsTwiceTheRangeObjectsHalf) {
    FakeFn range(0x0016E000, 0);
    const uint32_t object = heap(0x200, 16), vt = heap(0x100, 16);
    wrf(object + 0x12C, 0.75f);
    range.returns_eax(object);
    FakeVtable(vt).slot(0x84, range);
    const uint32_t p = shot(4), ch = character(1, 1);
    // Replaces the character's vtable so that slot 0x84 leads to the fake, which answers the
    // object holding 0.75.
    wr32(ch, vt);
    fractions_[0] = 0.5f;
    const uint32_t h = heap(16, 16), v = heap(16, 16);
    // The wrapper takes four words and no length; it derives the length itself as 2 x 0.75.
    EXPECT_EQ(GuestCall(0x000D9D80).ecx(p).args({ch, h, v, 0}).pops(16).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(range.calls.size(), 1u);
    EXPECT_EQ(range.calls[0].ecx, ch);
    EXPECT_FLOAT_EQ(rdf(v + 4), 0.6f * 1.5f);  // role 1: the shot vector keeps L = 1.5
    EXPECT_FLOAT_EQ(rdf(v + 8), 0.8f * 1.5f);
}

TEST_F(BodyHitTest, EntriesInsideTheStickAreUnreached) {
    // Both addresses lie inside the stick code and are checked as entries that nothing may call
    // directly.
    expect_unreached({0x000D84E2, 0x000D860D});
}

}  // namespace
