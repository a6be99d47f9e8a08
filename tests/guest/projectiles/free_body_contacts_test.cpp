// The free body's contacts: the two sweeps' records, floor-like and steep
// contacts, early contacts moved out, reflection and damping, rest by type.
#include <bit>
#include <vector>

#include "guest/projectiles/projectile_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Exercises the contact step of a two-ended free body, the guest routine at 0x000D6B40, with its
// collision sweep replaced by a scripted fake. Each case builds a body with falling, hands run one
// answer per end, then reads position, velocity, state and lifetime back from guest memory. The
// fake copies each sweep record before writing its answer, so a test can check both what was asked
// and what the answer led to. The constants below are planted in SetUp before the routine runs,
// and expected values are worked out from them.
constexpr float kOffsetC = 0.0625f, kRestSpeedC = 1.5f, kRestC = 2.25f, kReturningRestC = 3.5f;

// One scripted sweep answer. The normal has no y part, the fraction runs along the end's step, and
// a surface of 0 means the hit names none.
struct Hit {
    bool hit;
    float nx, nz, fraction;
    uint32_t surface;
};

class ProjectileContacts : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        ImagePlanter()
            .f32(0x0018AC34, 0.375f)
            .f32(0x0018AC68, kOffsetC)
            .f32(0x001743BC, kRestSpeedC)
            .f32(0x0017BC84, kRestC)
            .f32(0x0017BC88, kReturningRestC);
        sweep_ = std::make_unique<FakeFn>(0x000699C0, 0);
        sweep_->args(1).body([this](const FakeCall& c) {
            const uint32_t w = c.arg(0);
            // The first 0x6C bytes, 27 words, are saved before the answer goes in; copied later,
            // they would show the fake's own normal and fraction.
            records_.push_back({});
            for (uint32_t k = 0; k < 0x6C; k += 4) records_.back().push_back(rd32(w + k));
            // The call count picks the answer: first sweep for end A, second for B. run must clear
            // records_ first, since hits_ has just two entries.
            const Hit& h = hits_[records_.size() - 1];
            wrf(w + 0x4C, h.nx);
            wrf(w + 0x50, 0.0f);
            wrf(w + 0x54, h.nz);
            wrf(w + 0x58, 0.0f);
            wrf(w + 0x5C, h.fraction);
            wr32(w + 0x64, h.surface);
            // The two bytes differ in bit 0 alone, so a miss still reads as nonzero and the caller
            // has to test that one bit.
            wr8(w + 0x6C, h.hit ? 0xFF : 0xFE);
        });
        finish_ = std::make_unique<FakeFn>(0x000D5960, 4);
    }
    void TearDown() override {
        sweep_.reset();
        finish_.reset();
        ProjectileTest::TearDown();
    }
    // A body whose ends each dropped 2 units this step, with a downward speed.
    uint32_t falling(int32_t type, float speed) {
        const uint32_t p = make_projectile(type);
        wr32(p + kState, 2);
        set_vec(p + kPrevious, 0, 0, 1, 1);
        set_vec(p + kCurrent, 0, 0, -1, 1);
        set_vec(p + kPrevDisplay, 2, 0, 1, 1);
        set_vec(p + kDisplay, 2, 0, -1, 1);
        set_vec(p + kVelocity, 0, 0, -speed, 0);
        set_vec(p + kVelocityCopy, 0, 0, -speed, 0);
        // Different divisors for the two velocities: on a floor contact a speed of 1 becomes 1/2 =
        // 0.5 in kVelocity and 1/4 = 0.25 in the copy.
        wrf(p + kCopy4A8, 2.0f);
        wrf(p + kCopy4AC, 4.0f);
        // Rest sets the lifetime to this clock plus the rest constant, 10 + 2.25 = 12.25 for type
        // 4, while a body still flying keeps 99.
        wrf(p + kLifeClock, 10.0f);
        wrf(p + kLifetime, 99.0f);
        wrf(p + kAge, 1.0f);
        wrf(p + kSpinRate, 3.0f);
        return p;
    }
    void run(uint32_t p, Hit a, Hit b) {
        hits_[0] = a;
        hits_[1] = b;
        records_.clear();
        GuestCall(0x000D6B40).ecx(p).args({std::bit_cast<uint32_t>(0.5f)}).pops(4).result(Result::None).run();
    }
    std::unique_ptr<FakeFn> sweep_, finish_;
    Hit hits_[2] = {};
    std::vector<std::vector<uint32_t>> records_;
};

// kSteepEarly lies below kOffsetC and kSteepLate exactly on it, which pins the early test as a
// strict comparison.
const Hit kNone{false, 0, 0, 1.0f, 0}, kFloor{true, 0, 1.0f, 0.5f, 0x777}, kFloorBare{true, 0, 1.0f, 0.5f, 0},
    kSteepEarly{true, 1.0f, 0.375f, 0.03125f, 0x777}, kSteepLate{true, 1.0f, 0.375f, kOffsetC, 0x777},
    kSteepBare{true, 1.0f, 0, 0.5f, 0};

TEST_F(ProjectileContacts, SweepRecordsOfBothEnds) {
    const uint32_t p = falling(4, 1.0f);
    run(p, kNone, kNone);
    ASSERT_EQ(records_.size(), 2u);
    for (uint32_t e = 0; e < 2; e++) {
        const std::vector<uint32_t>& r = records_[e];
        EXPECT_EQ(std::bit_cast<float>(r[0]), e == 0 ? 0.0f : 2.0f);  // start: the previous point
        EXPECT_EQ(std::bit_cast<float>(r[2]), 1.0f);
        EXPECT_EQ(std::bit_cast<float>(r[6]), -1.0f);  // end
        EXPECT_EQ(std::bit_cast<float>(r[10]), -2.0f);  // delta z
        for (uint32_t k = 12; k <= 16; k++) EXPECT_EQ(r[k], 0u) << k;
        EXPECT_EQ(r[17], 4u);
        // Word 18 tells the sweeps apart: 4 for the first end, 1 for the second.
        EXPECT_EQ(r[18], e == 0 ? 4u : 1u);
    }
}

TEST_F(ProjectileContacts, ContactsAndRest) {
    const struct {
        const char* name;
        int32_t type;
        float speed;
        Hit a, b;
        // From z 1 to -1, a floor hit at 0.5 lands on 0 and is lifted by 0.0625; an early steep
        // hit starts again from the previous z 1 and moves 0.1 of the normal, to 1.0375.
        float az;          // A's z afterwards
        float rest;        // 0: no rest
        bool rider;
    } cases[] = {
        {"no contact, slow: rests", 4, 1.0f, kNone, kNone, -1.0f, kRestC, false},
        {"no contact, at the rest speed: flies on", 4, kRestSpeedC, kNone, kNone, -1.0f, 0, false},
        {"floor under A: placed at the contact, rests", 4, 1.0f, kFloor, kNone, 0.0f + kOffsetC, kRestC, false},
        {"steep early contact: out along the normal", 4, 1.0f, kSteepEarly, kNone, 1.0f + 0.1f * 0.375f, 0, false},
        {"steep contact at the early fraction: left at the previous point", 4, 1.0f, kSteepLate, kNone, 1.0f, 0, false},
        {"steep under B clears the rest", 4, 1.0f, kNone, kSteepLate, -1.0f, 0, false},
        {"floor under B keeps it", 4, 1.0f, kNone, kFloor, -1.0f, kRestC, false},
        {"type 10 steep on a surface, slow: rests", 10, 1.0f, kSteepLate, kNone, 1.0f, kReturningRestC, false},
        {"type 10 without a surface hit: flies on", 10, 1.0f, kNone, kNone, -1.0f, 0, false},
        {"type 10 steep bare under A keeps resting but needs a surface", 10, 1.0f, kSteepBare, kNone, 1.0f, 0, false},
        {"type 10 floor with a surface under B", 10, 1.0f, kNone, kFloor, -1.0f, kReturningRestC, false},
        {"type 10 floor without a surface", 10, 1.0f, kFloorBare, kNone, kOffsetC, 0, false},
        {"a rider is finished on rest", 4, 1.0f, kNone, kNone, -1.0f, kRestC, true},
    };
    for (const auto& c : cases) {
        const uint32_t p = falling(c.type, c.speed);
        if (c.rider) wr32(p + kRider, heap(0x400));
        // The fake lives through the whole loop, so its calls pile up and each case compares
        // against the count before its own run.
        const size_t finished = finish_->calls.size();
        run(p, c.a, c.b);
        EXPECT_FLOAT_EQ(rdf(p + kCurrent + 8), c.az) << c.name;
        EXPECT_EQ(rd32(p + kState), c.rest != 0 ? 1u : 2u) << c.name;
        EXPECT_EQ(rdf(p + kLifetime), c.rest != 0 ? c.rest + 10.0f : 99.0f) << c.name;
        EXPECT_EQ(finish_->calls.size(), finished + (c.rider ? 1 : 0)) << c.name;
        // These resets and the stored normal are checked for a contact under A; falling starts age
        // and spin at nonzero values so that the reset shows.
        if (c.a.hit) {
            EXPECT_EQ(rdf(p + kAge), 0.0f) << c.name;
            EXPECT_EQ(rdf(p + kSpinRate), 0.0f) << c.name;
            EXPECT_EQ(rdf(p + 0x468 + 8), c.a.nz) << c.name;
        }
    }
}

TEST_F(ProjectileContacts, FloorContactReflectsAndDamps) {
    const uint32_t p = falling(4, 1.0f);
    run(p, kFloor, kFloor);
    // r = (0, 0, 1), R = 2 (n . r) n - r = (0, 0, 1); speed 1 over the divisors 2 and 4.
    EXPECT_EQ(rdf(p + 0x478 + 8), 1.0f);
    EXPECT_EQ(rdf(p + 0x488 + 8), 1.0f);
    EXPECT_EQ(rdf(p + kVelocity + 8), 0.5f);
    EXPECT_EQ(rdf(p + kVelocityCopy + 8), 0.25f);
    EXPECT_EQ(rdf(p + kDisplay + 8), kOffsetC);
    EXPECT_EQ(rdf(p + kDisplay), 2.0f);
    // A steep contact divides by 1: R = 2 (0.375) (1, 0, 0.375) - (0, 0, 1) at speed 1.
    const uint32_t q = falling(4, 1.0f);
    // n . r is 0.375, so R = (0.75, 0, 0.28125) - (0, 0, 1) = (0.75, 0, -0.71875), unscaled
    // because the divisor is 1.
    run(q, kSteepLate, kNone);
    EXPECT_EQ(rdf(q + kVelocity), 0.75f);
    EXPECT_EQ(rdf(q + kVelocity + 8), -0.71875f);
}

TEST_F(ProjectileContacts, FloorTestEntryIsUnreached) {
    expect_unreached({0x000D6CFE});
}

}  // namespace
