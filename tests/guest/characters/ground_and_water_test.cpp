// The ground probe (hit and miss, the query as built, the table operations
// it feeds), the water level and deep-water bit (no ground, other classes,
// water with and without a known height, the margin's bound, NaN), and the
// surface effect (the class bounds, the jump table followed whatever its
// order, the variant, outcome d's height, the camera range).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Case words of the surface table in address order: outcomes a to h.
const uint32_t kCase[8] = {0x00081180, 0x000811A0, 0x000811C0, 0x000811E0,
                           0x00081200, 0x00081220, 0x00081240, 0x00081260};

// Holds a character at (2, 3, 4, 5), a ground object and a separate point at (20.5, 21.5, 22.5,
// 23.5), so a result shows which of the positions a function read. The planted constants are odd
// values that the expected numbers below are worked out from. The effect starter is faked for all
// tests here: it notes the effect number and the height and checks the two arguments that must not
// vary.
class GroundAndWater : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x0018AC34, 0.75f)
            .f32(0x00174118, 5.5f)
            .f32(0x0018AC38, 1.25f)
            .f32(0x00170768, 1000.5f)
            .f32(0x0018AC9C, 0.625f)
            .f32(0x00170A8C, 40.5f);
        c_ = heap(character::kBytes);
        ground_ = heap(0x60);
        point_ = heap(16);
        for (uint32_t i = 0; i < 4; i++) {
            wrf(c_ + game_object::kPosition + 4 * i, 2.0f + static_cast<float>(i));
            wrf(point_ + 4 * i, 20.5f + static_cast<float>(i));
        }
        view_ = heap(0x80);
        wr32(0x0043B164, view_);
        start_.emplace(0x0008E470, 0);
        start_->args(4).body([this](const FakeCall& call) {
            started_.push_back(call.arg(0));
            // Offset 8 is the height. It is read during the call, so the checks don't rely on the
            // buffer afterwards.
            heights_.push_back(rdf(call.arg(1) + 8));
            EXPECT_EQ(rd32(call.arg(2) + 12), vavodo_bits(1.0f));
            EXPECT_EQ(call.arg(3), vavodo_bits(-1.0f));
        });
    }
    // Classes 0..12 to outcomes: a table in an order of its own.
    void plant_table(const int (&outcomes)[13]) {
        for (uint32_t i = 0; i < 13; i++) wr32(0x000812FC + 4 * i, kCase[outcomes[i]]);
    }
    // Puts the whole halfword at 0x4C, where the top four bits are the class, makes the character
    // stand on that ground and returns the flags that the call leaves in eax.
    uint32_t water(uint32_t surface) {
        wr16(ground_ + 0x4C, static_cast<uint16_t>(surface));
        wr32(c_ + character::kStandingOn, ground_);
        return GuestCall(0x00081B60).ecx(c_).args({point_}).pops(4).result(Result::Eax).run().eax;
    }
    // Places the class in bits 12 to 15 and fills the lower twelve with 0xABC, which must have no
    // influence: top_bits 1 gives 0x1ABC.
    void surface_effect(uint32_t top_bits, uint32_t variant) {
        wr16(ground_ + 0x4C, static_cast<uint16_t>(top_bits << 12 | 0x0ABC));
        wr32(c_ + character::kStandingOn, ground_);
        GuestCall(0x00081120).ecx(c_).args({point_, variant}).pops(8).run();
    }
    std::optional<FakeFn> start_;
    std::vector<uint32_t> started_;
    std::vector<float> heights_;
    uint32_t c_ = 0, ground_ = 0, point_ = 0, view_ = 0;
};

TEST_F(GroundAndWater, TheGroundProbe) {
    FakeFn query(0x00044760, 0), sweep(0x00041DC0, 20), colour(0x00043F90, 0), to_position(0x00160000, 4),
        to_orientation(0x00160010, 12);
    const uint32_t vt = heap(0x100);
    // The results are delivered through the character's own vtable, so both slots point at fakes
    // whose arguments can be followed back to the query.
    FakeVtable(vt).slot(0x44, to_position).slot(0x48, to_orientation);
    wr32(c_, vt);
    query.args(1);
    colour.args(1);
    const uint32_t surface = heap(0x60);
    for (bool hit : {true, false}) {
        // Checks the query at the moment it is passed, then plays the probe's answer by writing
        // the contact fields into the same record.
        query.body([&](const FakeCall& call) {
            const uint32_t q = call.arg(0);
            EXPECT_EQ(rd32(q + 0x00), vavodo_bits(2.0f));
            EXPECT_EQ(rd32(q + 0x08), vavodo_bits(4.75f));   // 4 + 0.75
            EXPECT_EQ(rd32(q + 0x0C), vavodo_bits(6.25f));   // 5 + 1.25
            EXPECT_EQ(rd32(q + 0x14), vavodo_bits(3.0f));
            EXPECT_EQ(rd32(q + 0x18), vavodo_bits(-0.75f));  // 4 + 0.75 - 5.5
            EXPECT_EQ(rd32(q + 0x1C), vavodo_bits(7.5f));    // 5 + 2 x 1.25
            EXPECT_EQ(rd32(q + 0x28), vavodo_bits(-250.0f));
            EXPECT_EQ(rd32(q + 0x2C), vavodo_bits(1.0f));
            // ORed together, the three words are 0 only if each of them is.
            EXPECT_EQ(rd32(q + 0x30) | rd32(q + 0x38) | rd32(q + 0x44), 0u);
            EXPECT_EQ(rd32(q + 0x48), 0xFFFFFFFFu);
            // The two values differ in bit 0 alone, so that bit decides between hit and miss
            // whatever the others hold.
            wr32(q + 0x6C, hit ? 0xFFFFFFF1 : 0xFFFFFFF0);
            wrf(q + 0x5C, 0.5f);
            wr32(q + 0x64, surface);
        });
        sweep.calls.clear();
        colour.calls.clear();
        to_position.calls.clear();
        to_orientation.calls.clear();
        GuestCall(0x000819D0).ecx(c_).pops(0).run();
        ASSERT_EQ(sweep.count(), hit ? 1u : 0u);
        EXPECT_EQ(colour.count(), hit ? 0u : 1u);
        ASSERT_EQ(to_position.count(), 1u);
        ASSERT_EQ(to_orientation.count(), 1u);
        EXPECT_EQ(to_position.calls[0].ecx, c_);
        EXPECT_EQ(to_orientation.calls[0].arg(0), 0u);
        // Only the record's address is used from here on: the orientation must come from offset
        // 0x70 inside it, on a hit and on a miss.
        const uint32_t q = query.calls.back().arg(0);
        EXPECT_EQ(to_orientation.calls[0].arg(1), q + 0x70);
        if (hit) {
            // With the fraction 0.5 the contact height is 4.75 + 0.5 x -250 = -120.25 and the
            // fourth float 6.25 + 0.5 x 1 = 6.75; x stays at 2.
            const FakeCall& s = sweep.calls[0];
            EXPECT_EQ(s.ecx, surface);
            // start + 0.5 x delta
            EXPECT_EQ(rd32(s.arg(0) + 8), vavodo_bits(4.75f - 125.0f));
            EXPECT_EQ(rd32(s.arg(0) + 12), vavodo_bits(6.75f));
            EXPECT_EQ(rd32(s.arg(0)), vavodo_bits(2.0f));
            // On a hit the position handed to the character is the buffer given to the sweep as
            // argument 2; on a miss it is the one given to the colour call.
            EXPECT_EQ(to_position.calls[0].arg(0), s.arg(2));
        } else {
            EXPECT_EQ(to_position.calls[0].arg(0), colour.calls[0].arg(0));
        }
    }
}

TEST_F(GroundAndWater, TheWaterLevelAndTheDeepBit) {
    const float flt_max = std::numeric_limits<float>::max(), nan = std::nanf("");
    struct Case {
        const char* what;
        bool ground;
        uint32_t surface;
        float height;
        float level;  // expected; NaN compared by bits
        bool deep;
    };
    // The point's height is 22.5; the margin 0.625.
    const Case cases[] = {
        {"no ground", false, 0x6000, 30.0f, flt_max, false},
        {"class 5", true, 0x5FFF, 30.0f, flt_max, false},
        {"class 7", true, 0x7000, 30.0f, flt_max, false},
        {"water, height known, deep", true, 0x6ABC, 30.0f, 30.0f, true},
        {"water, height FLT_MAX", true, 0x6000, flt_max, 22.5f, false},
        {"water, height at the limit", true, 0x6000, 1000.5f, 22.5f, false},
        {"water, just below the limit", true, 0x6000, 1000.0f, 1000.0f, true},
        {"water, the margin exactly", true, 0x6000, 23.125f, 23.125f, false},
        {"water, past the margin", true, 0x6000, 23.25f, 23.25f, true},
        {"water, NaN height stays", true, 0x6000, nan, nan, false},
    };
    for (const Case& c : cases) {
        wrf(c_ + character::kWaterHeight, c.height);
        // Seeds bit 0x800 opposite to the expected result, so it must really be set or cleared,
        // and bit 0x40 must survive either way.
        wr32(c_ + character::kCharFlags, c.deep ? 0x40 : 0x840);
        uint32_t flags;
        if (c.ground) {
            flags = water(c.surface);
        } else {
            wr32(c_ + character::kStandingOn, 0);
            flags = GuestCall(0x00081B60).ecx(c_).args({point_}).pops(4).result(Result::Eax).run().eax;
        }
        EXPECT_EQ(rd32(c_ + character::kWaterLevel), vavodo_bits(c.level)) << c.what;
        EXPECT_EQ(flags, c.deep ? 0x840u : 0x40u) << c.what;
        EXPECT_EQ(rd32(c_ + character::kCharFlags), flags) << c.what;
    }
}

TEST_F(GroundAndWater, TheSurfaceEffectFollowsTheTable) {
    // Classes 0..12 (top bits 1..13) in an order of the table's own.
    const int table[13] = {6, 3, 0, 7, 5, 2, 1, 4, 5, 7, 7, 3, 6};
    // The order is shuffled and uses all eight outcomes, so a fixed mapping from class to effect
    // would fail. Top bits 2 are entry 1, outcome 3: effect 175, or 174 as a variant, at the water
    // level 7.75.
    plant_table(table);
    // Indexed by outcome; -1 means that nothing starts. Some outcomes have an effect in one form
    // only: outcome 0 gives 171 plain and none as a variant.
    const int32_t plain[8] = {171, 117, 173, 175, 170, 169, 364, -1};
    const int32_t variant[8] = {-1, -1, 172, 174, -1, -1, 363, -1};
    wrf(c_ + character::kWaterLevel, 7.75f);
    // Only the low byte of the variant counts, so 0x300 must act like 0.
    for (uint32_t v : {0u, 0x300u, 1u}) {
        for (uint32_t cls = 0; cls < 13; cls++) {
            started_.clear();
            heights_.clear();
            surface_effect(cls + 1, v);
            const int32_t want = (v & 0xFF) ? variant[table[cls]] : plain[table[cls]];
            if (want == -1) {
                EXPECT_TRUE(started_.empty()) << cls << " " << v;
                continue;
            }
            ASSERT_EQ(started_.size(), 1u) << cls << " " << v;
            EXPECT_EQ(started_[0], static_cast<uint32_t>(want));
            EXPECT_EQ(heights_[0], table[cls] == 3 ? 7.75f : 22.5f) << "outcome d at the water level";
        }
    }
    // Top bits 0 lie below the first entry, and 14 and 15 past the last; none of them may read the
    // table.
    for (uint32_t top : {0u, 14u, 15u}) {
        started_.clear();
        surface_effect(top, 0);
        EXPECT_TRUE(started_.empty()) << top;
    }
    wr32(c_ + character::kStandingOn, 0);
    GuestCall(0x00081120).ecx(c_).args({point_, 0}).pops(8).run();
    EXPECT_TRUE(started_.empty());
}

TEST_F(GroundAndWater, TheSurfaceEffectNeedsTheCameraInRange) {
    const int table[13] = {0, 1, 2, 3, 4, 5, 5, 6, 7, 7, 7, 7, 7};
    plant_table(table);
    // The character at (2, 3, 4): 40.5 away along x is out, just inside is in.
    struct Case {
        float x;
        bool starts;
    };
    // The range is strict: 42.5 - 2 = 40.5 is out and 40 is in, on both sides. It is measured from
    // the character, not from the point; from the point's x of 20.5, a camera at 42.5 would be
    // only 22 away.
    for (const Case& c : {Case{42.5f, false}, Case{42.0f, true}, Case{-38.0f, true}, Case{-38.5f, false}}) {
        started_.clear();
        wrf(view_ + 0x50, c.x);
        wrf(view_ + 0x54, 3.0f);
        wrf(view_ + 0x58, 4.0f);
        surface_effect(1, 0);
        EXPECT_EQ(started_.size(), c.starts ? 1u : 0u) << c.x;
    }
}

// A level whose camera record could not be allocated (page zero traps): no
// camera is in range, so no effect starts; the line comes once.
TEST_F(GroundAndWater, WithoutACameraRecordNoSurfaceEffectStarts) {
    const int table[13] = {0, 1, 2, 3, 4, 5, 5, 6, 7, 7, 7, 7, 7};
    plant_table(table);
    // Puts the camera exactly on the character, so distance can't be the reason that nothing
    // starts.
    wrf(view_ + 0x50, 2.0f);
    wrf(view_ + 0x54, 3.0f);
    wrf(view_ + 0x58, 4.0f);
    wr32(0x0043B164, 0);
    for (int n = 0; n < 2; n++) {
        testing::internal::CaptureStderr();
        surface_effect(1, 0);
        const std::string log = testing::internal::GetCapturedStderr();
        // The first call must log the line and the second must not, hence a fresh capture for
        // each.
        EXPECT_EQ(log.find("[CHARACTER] no camera record") != std::string::npos, n == 0) << n;
        EXPECT_TRUE(started_.empty());
    }
    wr32(0x0043B164, view_);
    surface_effect(1, 0);
    EXPECT_EQ(started_.size(), 1u) << "a record again, the camera on the character";
}

TEST_F(GroundAndWater, ASurfaceWordOutsideTheCasesIsJumpedTo) {
    const int table[13] = {0, 1, 2, 3, 4, 5, 5, 6, 7, 7, 7, 7, 7};
    plant_table(table);
    // Entry 4, reached with top bits 5, gets a word that is none of the eight cases.
    wr32(0x000812FC + 4 * 4, 0x00123456);
    // Has to exist before the call, since the report is expected while the guest jumps to the
    // unknown word.
    ExpectedReport lost("[ICALL]");
    surface_effect(5, 0);
    EXPECT_TRUE(started_.empty());
}

}  // namespace
