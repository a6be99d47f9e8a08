// Controller rumble: starting an effect as one table of slot pictures, the
// frame update's motor levels through the port writers, the enable switches
// with and without the override, the stop of every port, and ports outside
// the enable table.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/feedback/rumble.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using feedback::RumbleEnable;
using feedback::RumbleSlot;
using feedback::RumbleSlots;

namespace VAVODO_TEST_FILE {

// Runs the rumble routines on slot tables and enable bytes written straight into guest memory,
// with the port query and both motor writers faked. Each of the four ports has ten slots holding a
// motor, a time left and a level. Starting an effect fills a slot on the port that the query
// answers, the frame update counts the times down and sends each motor its strongest level, and
// the stop clears all ports. The tests read back the slots and the recorded writer calls. Expected
// numbers rest on the constants planted before each test, so changing one shifts the tables.
constexpr uint32_t kPortQuery = 0x000E8460, kMotor0Writer = 0x000E82C0, kMotor1Writer = 0x000E82A0;
// The query's answer when there is no port. The start and the update also leave it in eax when
// they give up.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Odd constants: floor 0.125 and ceiling 1.25 (roles), longest 2.5, motor-1
// weight 40, ceiling test 1.5, floor test 0.25.
void plant_constants() {
    // The limits tested and the values put in their place differ: a level of 2.0 is over the 1.5
    // test and becomes 1.25, while 1.5 itself passes unchanged. Likewise 0.2 is under 0.25 and
    // becomes 0.125.
    ImagePlanter()
        .roles()
        .f32(feedback::RumbleConstants::kLongest, 2.5f)
        .f32(feedback::RumbleConstants::kMotor1Weight, 40.0f)
        .f64(feedback::RumbleConstants::kCeilingTest, 1.5)
        .f64(feedback::RumbleConstants::kFloorTest, 0.25);
}

// A picture of one slot, in the order motor, time, level. The default is a free slot, since a time
// of 0 is not above the floor. Equality compares the floats exactly.
struct Slot {
    uint32_t motor = 0;
    float time = 0, level = 0;
    bool operator==(const Slot&) const = default;
};
// GoogleTest prints through this when a comparison fails; otherwise it would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Slot& s) {
    return os << "{" << s.motor << ", " << s.time << ", " << s.level << "}";
}

// Writes just the rows given and leaves the rest of the port's slots alone, so callers first clear
// the port with ten({}).
void put_slots(uint32_t port, const std::vector<Slot>& slots) {
    for (uint32_t k = 0; k < slots.size(); k++) {
        const uint32_t at = RumbleSlots::slot(port, k);
        wr32(at + RumbleSlot::kMotor, slots[k].motor);
        wrf(at + RumbleSlot::kTimeLeft, slots[k].time);
        wrf(at + RumbleSlot::kLevel, slots[k].level);
    }
}
std::vector<Slot> slots_of(uint32_t port) {
    std::vector<Slot> out;
    for (uint32_t k = 0; k < RumbleSlots::kSlotsPerPort; k++) {
        const uint32_t at = RumbleSlots::slot(port, k);
        out.push_back({rd32(at + RumbleSlot::kMotor), rdf(at + RumbleSlot::kTimeLeft), rdf(at + RumbleSlot::kLevel)});
    }
    return out;
}
std::vector<Slot> ten(Slot s) { return std::vector<Slot>(RumbleSlots::kSlotsPerPort, s); }
// Works on its own copy. A shorter list is first padded with free slots, so k must be below the
// slot count.
std::vector<Slot> with(std::vector<Slot> v, uint32_t k, Slot s) {
    v.resize(RumbleSlots::kSlotsPerPort);
    v[k] = s;
    return v;
}

class Rumble : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant_constants();
    }
    // The port query answering `port`, and the two writers recording.
    void fakes(uint32_t port) {
        // Made anew for each case, so the recorded calls belong to that case alone.
        query_ = std::make_unique<FakeFn>(kPortQuery, 0);
        query_->returns_eax(port);
        motor0_ = std::make_unique<FakeFn>(kMotor0Writer, 0);
        motor0_->args(2);
        motor1_ = std::make_unique<FakeFn>(kMotor1Writer, 0);
        motor1_->args(2);
    }
    std::unique_ptr<FakeFn> query_, motor0_, motor1_;
};

// The start of an effect on port 2 (the last slot rows a case leaves out are
// free).
struct StartCase {
    const char* name;
    // With flag 1 the override byte decides whether the port may rumble; with 0 or 2 the start
    // goes by the port's own byte.
    uint8_t flag, override_byte, port_byte;
    std::vector<Slot> before;
    uint32_t motor;
    float level, duration;
    std::vector<Slot> after;
};

TEST_F(Rumble, StartsAnEffectInTheFreeOrLightestSlot) {
    // The next float after the floor, the shortest duration that still starts an effect; the floor
    // itself starts nothing.
    const float above_floor = std::nextafter(0.125f, 1.0f);
    // A weight is time x level squared x the motor's factor, 1.25 for motor 0 and 40 for motor 1.
    // When no slot is free, the lightest slot gives way to a new effect that weighs more.
    const Slot heavy{0, 2.0f, 1.0f};  // weight 2 x 1 x 1.25 = 2.5
    const Slot light{0, 0.5f, 1.0f};  // 0.625
    // Light with motor 0's factor, heavy (20) with motor 1's.
    const Slot motor1{1, 0.5f, 1.0f};
    // Slots 3 and 6 tie at 0.625. The new effect weighs 0.5 x 1 x 40 = 20 and must take slot 3, so
    // an equal weight does not move the candidate.
    const std::vector<Slot> mixed =
        with(with(with(ten(heavy), 1, motor1), 3, light), 6, light);
    // A free slot ends the search, after a lighter busy one too.
    const std::vector<Slot> last_free = with(with(ten(heavy), 3, light), 9, Slot{});
    // The smallest weight is kept as a float: slot 5's weight (1.6 x 0.25 x
    // 1.25) lies below slot 2's (2.5 x 0.16 x 1.25) in double but not below
    // its rounding to 0.5, so slot 2 stays the candidate.
    const std::vector<Slot> close = with(with(ten(heavy), 2, {0, 2.5f, 0.4f}), 5, {0, 1.6f, 0.5f});
    // With the float literals, w2 is about 0.500000015 and w5 about 0.500000007, and w2 rounds to
    // 0.5 as a float. The assertions below hold the literals to this near tie; without it the case
    // would no longer tell a float minimum from a double one.
    const double w2 = double{2.5f} * (double{0.4f} * 0.4f * 1.25), w5 = double{1.6f} * (double{0.5f} * 0.5f * 1.25);
    ASSERT_LT(w5, w2);
    ASSERT_GE(w5, double{static_cast<float>(w2)});
    // Against ten heavy slots of 2.5, an effect of duration 1 and level 1 weighs 1.25 on motor 0
    // and is dropped, but 40 on motor 1 and replaces slot 0. In the case of the last free slot,
    // slot 9 is taken although the search has already passed a light busy slot 3.
    const std::vector<StartCase> cases = {
        {"free slot after a busy one", 0, 0, 1, {heavy}, 1, 1.0f, 0.5f, {heavy, {1, 0.5f, 1.0f}}},
        {"slot at the floor is free", 0, 0, 1, {{0, 0.125f, 1.0f}}, 0, 1.0f, 0.5f, {{0, 0.5f, 1.0f}}},
        {"every slot heavier: dropped", 0, 0, 1, ten(heavy), 0, 1.0f, 1.0f, ten(heavy)},
        {"motor 1 weighs a hundredfold", 0, 0, 1, ten(heavy), 1, 1.0f, 1.0f, with(ten(heavy), 0, {1, 1.0f, 1.0f})},
        {"first of the lightest replaced", 0, 0, 1, mixed, 1, 1.0f, 0.5f, with(mixed, 3, {1, 0.5f, 1.0f})},
        {"the last slot free", 0, 0, 1, last_free, 0, 1.0f, 1.0f, with(last_free, 9, {0, 1.0f, 1.0f})},
        {"the smallest weight rounded", 0, 0, 1, close, 0, 1.0f, 1.0f, with(close, 2, {0, 1.0f, 1.0f})},
        {"duration above the longest", 0, 0, 1, {}, 0, 1.0f, 5.0f, {{0, 2.5f, 1.0f}}},
        {"duration at the longest", 0, 0, 1, {}, 0, 1.0f, 2.5f, {{0, 2.5f, 1.0f}}},
        {"duration at the floor", 0, 0, 1, {}, 0, 1.0f, 0.125f, {}},
        {"duration just above the floor", 0, 0, 1, {}, 0, 1.0f, above_floor, {{0, above_floor, 1.0f}}},
        {"level above the ceiling test", 0, 0, 1, {}, 0, 2.0f, 1.0f, {{0, 1.0f, 1.25f}}},
        {"level at the ceiling test", 0, 0, 1, {}, 0, 1.5f, 1.0f, {{0, 1.0f, 1.5f}}},
        {"level below the floor test", 0, 0, 1, {}, 0, 0.2f, 1.0f, {{0, 1.0f, 0.125f}}},
        {"level at the floor test", 0, 0, 1, {}, 0, 0.25f, 1.0f, {{0, 1.0f, 0.25f}}},
        {"another motor occupies a slot", 0, 0, 1, {}, 7, 1.0f, 1.0f, {{7, 1.0f, 1.0f}}},
        {"port disabled", 0, 1, 0, {}, 0, 1.0f, 1.0f, {}},
        {"override 1 disables the port", 1, 0, 1, {}, 0, 1.0f, 1.0f, {}},
        {"override 1 enables the port", 1, 1, 0, {}, 0, 1.0f, 1.0f, {{0, 1.0f, 1.0f}}},
        {"override 2 uses the port's byte", 2, 0, 1, {}, 0, 1.0f, 1.0f, {{0, 1.0f, 1.0f}}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every port is cleared first, so rows a case leaves out are free and a write to the wrong
        // port shows up.
        for (uint32_t p = 0; p < RumbleSlots::kPorts; p++) put_slots(p, ten({}));
        put_slots(2, c.before);
        wr8(RumbleEnable::kOverrideFlag, c.flag);
        wr8(RumbleEnable::kOverride, c.override_byte);
        wr8(RumbleEnable::port(2), c.port_byte);
        fakes(2);
        // The port comes from the query, so the first argument is junk. Level goes before
        // duration, both as raw float bits.
        GuestCall(0x0001F6C0).args({0xDEAD, c.motor, std::bit_cast<uint32_t>(c.level), std::bit_cast<uint32_t>(c.duration)})
            .pops(0)
            .result(Result::None)
            .run();
        std::vector<Slot> after = c.after;
        // Pads the expected list with free slots, so rows a case does not name must still be free.
        after.resize(RumbleSlots::kSlotsPerPort);
        EXPECT_EQ(slots_of(2), after);
        for (uint32_t p : {0u, 1u, 3u}) EXPECT_EQ(slots_of(p), ten({})) << "port " << p;
    }
}

// Without a port, or with one outside the table, nothing is started.
TEST_F(Rumble, StartWithoutAPortChangesNothing) {
    testing::internal::CaptureStderr();
    // The answer for no port, the first port past the table, and one that is negative as a signed
    // number.
    for (uint32_t port : {kNone, 4u, 0x80000000u}) {
        SCOPED_TRACE(port);
        for (uint32_t p = 0; p < RumbleSlots::kPorts; p++) put_slots(p, ten({}));
        wr8(RumbleEnable::kOverrideFlag, 0);
        // The two bytes past the four ports are set as well, so a disabled byte cannot be the
        // reason that nothing starts.
        for (uint32_t p = 0; p < 6; p++) wr8(RumbleEnable::port(p), 1);
        fakes(port);
        const GuestCallResult r = GuestCall(0x0001F6C0).args({0, 0, 0x3F800000, 0x3F800000}).pops(0).result(Result::None).run();
        EXPECT_EQ(r.eax, kNone);
        for (uint32_t p = 0; p < RumbleSlots::kPorts; p++) EXPECT_EQ(slots_of(p), ten({}));
        // Port 4's slots would begin right after port 3's.
        EXPECT_EQ(rd32(RumbleSlots::slot(4, 0) + RumbleSlot::kTimeLeft), 0u);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[RUMBLE] port 4 outside 0..3 taken as none\n"), std::string::npos) << log;
}

struct UpdateCase {
    const char* name;
    // Rows left out are free and do not run.
    std::vector<Slot> before;
    float motor0, motor1;
    // Just the slots listed here are compared.
    std::vector<float> times_after;
};

// dt 0.25 on port 1, reached through the forwarder that the co-op layer
// replaces.
TEST_F(Rumble, FrameUpdateDrivesTheStrongestLevelOfEachMotor) {
    // Time is taken off after a slot has counted: 0.2 is above the floor, so its level 0.7 still
    // drives motor 0, and the time then falls to about -0.05 without being held at 0. The
    // difference is formed in double and rounded once. Slot 0 has to beat the floor of 0.125, so
    // its level 0.1 is lost, while a later slot has to beat the level kept so far, so 0.1 in slot
    // 1 beats 0.
    const std::vector<UpdateCase> cases = {
        {"strongest of each motor",
         {{1, 1.0f, 0.5f}, {0, 0.2f, 0.7f}, {0, 1.0f, 0.3f}, {1, 1.0f, 0.9f}, {2, 1.0f, 5.0f}},
         0.7f, 0.9f,
         {0.75f, static_cast<float>(0.2f - 0.25), 0.75f, 0.75f, 0.75f}},
        {"a slot not above the floor is not running", {{0, 0.125f, 0.9f}, {0, 1.0f, 0.3f}}, 0.3f, 0.0f,
         {0.125f, 0.75f}},
        {"slot 0 is measured against the floor", {{1, 1.0f, 0.1f}, {0, 1.0f, 0.1f}}, 0.1f, 0.0f, {0.75f, 0.75f}},
        {"later slots against the level kept", {{0, 1.0f, 0.1f}, {1, 1.0f, 0.1f}}, 0.0f, 0.1f, {0.75f, 0.75f}},
        {"slot 0 above the floor", {{0, 1.0f, 0.2f}, {1, 1.0f, 0.1f}}, 0.2f, 0.1f, {0.75f, 0.75f}},
        {"another motor drives nothing", {{5, 1.0f, 0.9f}}, 0.0f, 0.0f, {0.75f}},
    };
    // The planted bits are 0.5f, which would take a time of 1.0 to 0.5 instead of the expected
    // 0.75.
    ImagePlanter().u32(0x004B8BA0, 0x3F000000);  // a frame time the update must not read
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        put_slots(1, ten({}));
        put_slots(1, c.before);
        fakes(1);
        GuestCall(0x0001F8A0).args({std::bit_cast<uint32_t>(0.25f)}).pops(0).result(Result::None).run();
        ASSERT_EQ(motor0_->calls.size(), 1u);
        ASSERT_EQ(motor1_->calls.size(), 1u);
        // Motor 0 is written before motor 1, and both are written each frame, even when the level
        // is 0.
        EXPECT_LT(motor0_->calls[0].seq, motor1_->calls[0].seq);
        EXPECT_EQ(motor0_->calls[0].arg(0), 1u);
        EXPECT_EQ(motor1_->calls[0].arg(0), 1u);
        EXPECT_EQ(std::bit_cast<float>(motor0_->calls[0].arg(1)), c.motor0);
        EXPECT_EQ(std::bit_cast<float>(motor1_->calls[0].arg(1)), c.motor1);
        const std::vector<Slot> after = slots_of(1);
        for (size_t k = 0; k < c.times_after.size(); k++) EXPECT_EQ(after[k].time, c.times_after[k]) << "slot " << k;
    }
}

TEST_F(Rumble, FrameUpdateWithoutAPortDrivesNothing) {
    testing::internal::CaptureStderr();
    for (uint32_t port : {kNone, 4u}) {
        SCOPED_TRACE(port);
        fakes(port);
        // Every slot holds a running effect, so an update of any port would change its times.
        for (uint32_t p = 0; p < RumbleSlots::kPorts; p++) put_slots(p, ten({0, 1.0f, 1.0f}));
        const GuestCallResult r =
            GuestCall(0x0001F8A0).args({std::bit_cast<uint32_t>(0.25f)}).pops(0).result(Result::None).run();
        EXPECT_EQ(r.eax, kNone);
        EXPECT_EQ(motor0_->calls.size() + motor1_->calls.size(), 0u);
        for (uint32_t p = 0; p < RumbleSlots::kPorts; p++) EXPECT_EQ(slots_of(p), ten({0, 1.0f, 1.0f}));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[RUMBLE] port 4 outside 0..3 taken as none\n"), std::string::npos) << log;
}

// The setter and the reader: (flag, port, value) against the bytes written
// and the byte read back. Port 5 would read the override byte, port 4 write
// the flag.
struct EnableCase {
    const char* name;
    // For the setter and the reader any nonzero flag selects the override byte, 2 as well as 1.
    // The start differs: there 2 falls back to the port's byte.
    uint8_t flag;
    uint32_t port;
    uint8_t value;
    // The bytes expected after the set, then the value the reader returns; a port outside the
    // table reads 0.
    uint8_t port_bytes[4], override_byte, read;
};

TEST_F(Rumble, EnableSetterAndReader) {
    testing::internal::CaptureStderr();
    // With the override in force the port number no longer matters: port -1 still sets and reads
    // the override byte.
    const std::vector<EnableCase> cases = {
        {"port 0", 0, 0, 9, {9, 1, 1, 1}, 7, 9},
        {"port 3, the last", 0, 3, 9, {1, 1, 1, 9}, 7, 9},
        {"port 4, the first outside", 0, 4, 9, {1, 1, 1, 1}, 7, 0},
        {"port 5", 0, 5, 9, {1, 1, 1, 1}, 7, 0},
        {"port -1", 0, kNone, 9, {1, 1, 1, 1}, 7, 0},
        {"override flag 1", 1, 2, 9, {1, 1, 1, 1}, 9, 9},
        {"override flag 2", 2, 2, 9, {1, 1, 1, 1}, 9, 9},
        {"override flag 2, port -1", 2, kNone, 9, {1, 1, 1, 1}, 9, 9},
        {"value in the low byte", 0, 1, 0x34, {1, 0x34, 1, 1}, 7, 0x34},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t p = 0; p < 4; p++) wr8(RumbleEnable::port(p), 1);
        wr8(RumbleEnable::kOverrideFlag, c.flag);
        wr8(RumbleEnable::kOverride, 7);
        // The upper three bytes of the value are junk; just the low byte may be stored.
        GuestCall(0x0001F840).args({c.port, 0xABCD1200u | c.value}).pops(0).result(Result::None).run();
        for (uint32_t p = 0; p < 4; p++) EXPECT_EQ(rd8(RumbleEnable::port(p)), c.port_bytes[p]) << "port " << p;
        EXPECT_EQ(rd8(RumbleEnable::kOverrideFlag), c.flag);
        EXPECT_EQ(rd8(RumbleEnable::kOverride), c.override_byte);
        const GuestCallResult r = GuestCall(0x0001F870).args({c.port}).pops(0).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, c.read);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[RUMBLE] port 4 outside 0..3 taken as none\n"), std::string::npos) << log;
}

TEST_F(Rumble, StopFreesEverySlotAndZeroesBothMotorsOfEveryPort) {
    for (uint32_t p = 0; p < RumbleSlots::kPorts; p++) put_slots(p, ten({0, 3.0f, 0.8f}));
    fakes(2);
    GuestCall(0x0001FD10).pops(0).result(Result::None).run();
    // A stopped slot is left with motor 1, not 0, so it differs from the default picture although
    // its time of 0 makes it free.
    for (uint32_t p = 0; p < RumbleSlots::kPorts; p++) EXPECT_EQ(slots_of(p), ten({1, 0.0f, 0.0f})) << "port " << p;
    ASSERT_EQ(motor0_->calls.size(), 4u);
    ASSERT_EQ(motor1_->calls.size(), 4u);
    // The writers run port by port, motor 0 then motor 1, before the next port begins.
    for (uint32_t p = 0; p < 4; p++) {
        EXPECT_EQ(motor0_->calls[p].arg(0), p);
        EXPECT_EQ(motor1_->calls[p].arg(0), p);
        EXPECT_EQ(motor0_->calls[p].arg(1), 0u);
        EXPECT_EQ(motor1_->calls[p].arg(1), 0u);
        EXPECT_LT(motor0_->calls[p].seq, motor1_->calls[p].seq);
        if (p > 0) {
            EXPECT_LT(motor1_->calls[p - 1].seq, motor0_->calls[p].seq);
        }
    }
    // The stop covers all four ports itself and must not ask which one is in use.
    EXPECT_EQ(query_->calls.size(), 0u);
}

}  // namespace
