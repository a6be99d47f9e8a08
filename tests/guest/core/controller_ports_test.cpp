// The controller port records on the controller bench: stick processing and
// direction bits against the formula with planted constants, the latches
// across polls, removal before insertion, rumble, auto-repeat, skipped
// ports, the start-up; and end to end, the runtime's controller overrides
// reading the input layer's fake pad.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "controller_bench.h"
#include "input/controllers.h"
#include "input/input_test_support.h"
#include "input/bindings.h"
#include "input/pad_state.h"
#include "runtime/controller_overrides.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace controller_bench;

// Polls the four controller port records and checks the words each poll leaves in them: sticks,
// held and released bits, latches, repeat timers, handles and motor speeds. A test gives a record
// a handle with open_port(), scripts the next report with hold() and calls poll(), which reads the
// ports that have a handle. The records keep their state between polls, so the order of polls and
// of words written by hand matters. The last fixture leaves out the library fakes and runs the
// same guest code over the runtime's controller overrides and a fake host pad.
const uint32_t kStickControls[4] = {9, 10, 18, 19};

// The stick formula, step by step: v = f32(B (A + raw)); s = N when v < Z
// or unordered, else P; m = max(Z, (|v| - D) K); value = f32(s m).
float stick_reference(int16_t raw, const StickConstants& c) {
    const double sum = static_cast<double>(c.a) + static_cast<double>(raw);
    // The only rounding to float before the result. With the natural constants the edge 0.2 lies
    // at 6553.6 of the offset sum: raw 6552 gives 6552.75 and stays inside, raw 6553 gives 6553.75
    // and is outside.
    const float v = static_cast<float>(static_cast<double>(c.b) * sum);
    const double vd = v;
    // Every comparison with NaN is false, so the unordered case has to be asked for to get the
    // negative sign.
    const double s = vd < c.z || std::isnan(vd) ? c.n : c.p;
    double m = (std::fabs(vd) - static_cast<double>(c.d)) * static_cast<double>(c.k);
    // A NaN fails this comparison and is kept, so it reaches the result instead of turning into
    // the zero.
    if (m < c.z) m = c.z;
    return static_cast<float>(s * m);
}

uint32_t rec(uint32_t port) {
    return pad::record(port);
}

class ControllerPorts : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_.plant();
        // Called for its effect: the first call creates the fakes of the controller library, and
        // without it the poll would not reach them.
        bench_.pads();
    }
    static void poll() { GuestCall(0x000E7DB0).pops(0).result(Result::None).run(); }
    Pads& pads() { return bench_.pads(); }

    ControllerBench bench_;
};

TEST_F(ControllerPorts, SticksFollowTheFormulaAndSetTheirDirectionBits) {
    // Rest, both sides of the dead zone's edge (|v| = 0.2 lies between raw
    // 6552 and 6553 on the positive side), both extremes.
    const int16_t raws[] = {0, 4369, 6552, 6553, -6554, -6555, 32767, -32768};
    // Odd, with a positive sign of 1: a value held at the (odd) zero reads as
    // the zero (raw 4369: 0.2 past the offset, inside the dead zone).
    const StickConstants odd_zero_held = {0.75f, 1.5f / 32768.0f, 0.2f, 1.375f, 0.125f, -1.5f, 1.0f};
    bench_.open_port(0);
    for (const StickConstants* set : {&kNatural, &kOdd, &odd_zero_held}) {
        // Replaces the seven stick constants only; the tables and the map planted in SetUp stay.
        ControllerBench::constants(*set);
        for (int16_t raw : raws) {
            Report r;
            // All four sticks get the same raw value, so one expected value serves each of them.
            for (int16_t& s : r.sticks) s = raw;
            pads().hold(0, r);
            poll();
            const float want = stick_reference(raw, *set);
            for (uint32_t stick = 0; stick < 4; stick++) {
                const float got = rdf(rec(0) + pad::kStick + 4 * stick);
                // Compared as bits to tell -0.0 from 0.0: with the natural constants raw -6554 is
                // inside the dead zone but takes the negative sign, giving -0.0.
                EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << raw << " stick " << stick;
                const uint32_t bit = mask_of(kStickControls[stick]);
                // The direction bit depends on the value differing from the planted zero, not on
                // leaving the dead zone. With kOdd a resting stick reads -0.1875 against a zero of
                // 0.125 and sets its bit; a -0.0 equals 0.0 and sets none.
                EXPECT_EQ((rd32(rec(0) + pad::kHeld) & bit) != 0, want != set->z) << raw << " stick " << stick;
                EXPECT_EQ(static_cast<int16_t>(rd16(rec(0) + pad::kStickRaw + 2 * stick)), raw);
            }
        }
    }
    // With the image's zero and signs: inside the dead zone exactly zero and
    // no bit; outside a signed value.
    ControllerBench::constants(kNatural);
    const struct {
        int16_t raw;
        int sign;
    } natural[] = {{0, 0}, {6552, 0}, {-6554, 0}, {6553, 1}, {-6555, -1}, {32767, 1}, {-32768, -1}};
    for (const auto& c : natural) {
        Report r;
        // Only the first stick moves; the others rest at zero under these constants, so the held
        // word can be compared whole.
        r.sticks[0] = c.raw;
        pads().hold(0, r);
        poll();
        const float v = rdf(rec(0) + pad::kStick);
        // Gives -1, 0 or 1, and 0 for -0.0 as well.
        EXPECT_EQ((v > 0) - (v < 0), c.sign) << c.raw;
        EXPECT_EQ(rd32(rec(0) + pad::kHeld), c.sign ? mask_of(9) : 0u) << c.raw;
    }
    // A constant that makes the value not a number: it counts as moved.
    ControllerBench::constants({std::numeric_limits<float>::infinity(), 0.0f, 0.2f, 1.25f, 0.0f, -1.0f, 1.0f});
    pads().hold(0, {});
    poll();
    // The offset is infinite and the scale 0, and infinity times 0 is NaN for any raw value.
    for (uint32_t stick = 0; stick < 4; stick++) EXPECT_TRUE(std::isnan(rdf(rec(0) + pad::kStick + 4 * stick)));
    EXPECT_EQ(rd32(rec(0) + pad::kHeld), mask_of(9) | mask_of(10) | mask_of(18) | mask_of(19));
}

// On the bench's odd constants a stick at rest reads n z = -1.5 x 0.125, not
// the zero: the four stick bits are held.
const uint32_t kSticksAtRest = mask_of(9) | mask_of(10) | mask_of(18) | mask_of(19);

TEST_F(ControllerPorts, LatchesFollowHeldControlsAcrossThreePolls) {
    bench_.open_port(1);
    // From the bench's table these are 0x10 for the button, and 1 << 8 and 1 << 10 for analog
    // indices 0 and 2.
    const uint32_t start = mask_of(0), a = mask_of(6), x = mask_of(8);
    Report both;
    both.buttons = 0x10;
    both.analog[0] = 200;
    pads().hold(1, both);
    poll();
    EXPECT_EQ(rd32(rec(1) + pad::kHeld), start | a | kSticksAtRest);
    EXPECT_EQ(rd32(rec(1) + pad::kPollBits), start | a | kSticksAtRest);
    EXPECT_EQ(rd32(rec(1) + pad::kReleased), 0u);
    EXPECT_EQ(rd16(rec(1) + pad::kButtons), 0x10);
    EXPECT_EQ(rd8(rec(1) + pad::kAnalog), 200);

    // Queries consumed both and armed their repeats (timers far from running
    // out); X was latched without being held.
    wr32(rec(1) + pad::kConsumed, start | a | x);
    wr32(rec(1) + pad::kRepeat, start | a | x);
    for (uint32_t control = 0; control < 20; control++) wrf(rec(1) + pad::kRepeatTimer + 4 * control, 100.0f);
    Report start_only;
    start_only.buttons = 0x10;
    pads().hold(1, start_only);
    poll();
    EXPECT_EQ(rd32(rec(1) + pad::kHeld), start | kSticksAtRest);
    // Released holds what was down at the last poll and is up now, so x, which was never down,
    // does not appear.
    EXPECT_EQ(rd32(rec(1) + pad::kReleased), a);
    // The latches keep only bits still held: a drops out because it was let go, x because it was
    // not held at all.
    EXPECT_EQ(rd32(rec(1) + pad::kConsumed), start);
    EXPECT_EQ(rd32(rec(1) + pad::kRepeat), start);

    pads().hold(1, {});
    poll();
    EXPECT_EQ(rd32(rec(1) + pad::kHeld), kSticksAtRest);
    EXPECT_EQ(rd32(rec(1) + pad::kReleased), start);
    EXPECT_EQ(rd32(rec(1) + pad::kConsumed), 0u);
    EXPECT_EQ(rd32(rec(1) + pad::kRepeat), 0u);
}

TEST_F(ControllerPorts, RemovalIsHandledBeforeInsertionInTheSamePoll) {
    // An old handle unlike the one the fake hands out, so the close can be told apart from the new
    // pad's.
    wr32(rec(2) + pad::kHandle, 0x00C0FFEE);
    wr16(rec(2) + pad::kLeftSpeed, 111);
    wr16(rec(2) + pad::kRightSpeed, 222);
    wr32(rec(2) + pad::kFeedback, 997);  // busy: the new pad sends nothing this poll
    // The masks have one bit per port, so port 2 is both removed and inserted in the first poll.
    pads().changes(1, 1u << 2, 1u << 2);
    poll();
    const std::vector<std::string> want = {"changes", "close " + std::to_string(0x00C0FFEE), "open 2",
                                           "caps " + std::to_string(handle_of(2)), "read 2"};
    EXPECT_EQ(pads().order, want);
    EXPECT_EQ(pads().opens().calls[0].arg(0), 0x168634u);
    EXPECT_EQ(pads().opens().calls[0].arg(2), 0u);
    EXPECT_EQ(pads().opens().calls[0].arg(3), 0u);
    EXPECT_EQ(pads().capabilities().calls[0].arg(1), rec(2) + pad::kCapabilities);
    EXPECT_EQ(rd8(rec(2) + pad::kCapabilities), 0x5A);
    EXPECT_EQ(rd32(rec(2) + pad::kHandle), handle_of(2));
    EXPECT_EQ(rd8(rec(2) + pad::kInserted), 1);
    EXPECT_EQ(rd8(rec(2) + pad::kRemoved), 1);
    // The speeds of the pad that went away must not carry over to the new one.
    EXPECT_EQ(rd16(rec(2) + pad::kLeftSpeed), 0);
    EXPECT_EQ(rd16(rec(2) + pad::kRightSpeed), 0);

    // A removal alone leaves the port without a handle; the bytes follow the
    // last poll.
    pads().order.clear();
    pads().changes(2, 0, 1u << 2);
    poll();
    EXPECT_EQ(pads().order, (std::vector<std::string>{"changes", "close " + std::to_string(handle_of(2))}));
    EXPECT_EQ(rd32(rec(2) + pad::kHandle), 0u);
    // The inserted and removed bytes describe the latest poll only; each is back to 0 after a poll
    // without that change.
    EXPECT_EQ(rd8(rec(2) + pad::kInserted), 0);
    pads().order.clear();
    poll();
    EXPECT_EQ(rd8(rec(2) + pad::kRemoved), 0);
    EXPECT_EQ(pads().order, std::vector<std::string>{"changes"});
    // A failed open leaves the port without a handle, skipped.
    pads().refuse_open(true);
    // Three polls have run by now, so the insertion is scripted for the fourth.
    pads().changes(4, 1u << 3, 0);
    poll();
    EXPECT_EQ(rd32(rec(3) + pad::kHandle), 0u);
    // The count covers the whole test: the only read was in the first poll, when port 2 had a
    // handle.
    EXPECT_EQ(pads().reads().calls.size(), 1u);
}

// The motor setters take ports 0 to 3 (unsigned): port 3 gets its word and
// nothing else changes; port 4 and the negative ports change nothing.
TEST_F(ControllerPorts, MotorSettersTakePortsUpToThree) {
    const struct {
        uint32_t address, field;
    } setters[] = {{0x000E82A0, pad::kMotorRight}, {0x000E82C0, pad::kMotorLeft}};
    const uint32_t esp = g_esp;
    // The slot the next x87 push would fill; & 7 wraps the index around the ring of eight
    // registers. It is written before the snapshots, so it does not count as a change.
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
    {
        const GuestSnapshot before;
        for (const auto& s : setters)
            for (uint32_t port : {4u, 0x80000000u, 0xFFFFFFFFu}) {
                SCOPED_TRACE(testing::Message() << std::hex << s.address << " port " << port);
                GuestCall(s.address).args({port, std::bit_cast<uint32_t>(0.625f)}).pops(0).result(Result::None).run();
            }
        // The 12 bytes below esp are left out because the call itself writes them: two argument
        // words and the return address.
        EXPECT_EQ(before.changes({{esp - 12, esp}}, false), "");
    }
    // A fresh snapshot, so that the accepted port's changes are measured on their own.
    const GuestSnapshot before;
    for (const auto& s : setters) {
        SCOPED_TRACE(testing::Message() << std::hex << s.address);
        GuestCall(s.address).args({3, std::bit_cast<uint32_t>(0.625f)}).pops(0).result(Result::None).run();
        // 0.625 is exact in binary, so the stored float can be compared directly.
        EXPECT_EQ(rdf(rec(3) + s.field), 0.625f);
    }
    const uint32_t right = rec(3) + pad::kMotorRight, left = rec(3) + pad::kMotorLeft;
    // Besides the call's stack words only the two motor words may change, which also shows that
    // each setter writes just four bytes.
    EXPECT_EQ(before.changes({{esp - 12, esp}, {right, right + 4}, {left, left + 4}}, false), "");
}

TEST_F(ControllerPorts, RumbleSpeedsAreTruncatedAndNotResentWhileBusy) {
    bench_.open_port(0);
    bench_.open_port(3);
    GuestCall(0x000E82C0).args({0, std::bit_cast<uint32_t>(0.3f)}).pops(0).result(Result::None).run();
    GuestCall(0x000E82A0).args({0, std::bit_cast<uint32_t>(0.9f)}).pops(0).result(Result::None).run();
    // Ports 4 and -1 are out of range; they are called here to show that port 0's values survive
    // them.
    GuestCall(0x000E82A0).args({4, std::bit_cast<uint32_t>(0.5f)}).pops(0).result(Result::None).run();
    GuestCall(0x000E82C0).args({0xFFFFFFFF, std::bit_cast<uint32_t>(0.5f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(rec(0) + pad::kMotorLeft), 0.3f);
    EXPECT_EQ(rdf(rec(0) + pad::kMotorRight), 0.9f);
    // Port 3's request is still busy.
    wr32(rec(3) + pad::kFeedback, 997);
    // A speed is wanted, yet port 3's speed words stay 0 and nothing is sent while its last
    // request is busy.
    wrf(rec(3) + pad::kMotorLeft, 1.0f);
    // From here the fake writes 997 into the feedback word on each rumble, so a port that has just
    // sent counts as busy at the next poll.
    pads().busy_after_rumble(true);
    poll();
    const double factor = 40000.5f;
    EXPECT_EQ(rd16(rec(0) + pad::kLeftSpeed), static_cast<uint16_t>(std::trunc(static_cast<double>(0.3f) * factor)));
    EXPECT_EQ(rd16(rec(0) + pad::kRightSpeed), static_cast<uint16_t>(std::trunc(static_cast<double>(0.9f) * factor)));
    // 0.3 x 40000.5 is about 12000.15 and 0.9 x 40000.5 about 36000.45; both lose their fraction.
    EXPECT_EQ(rd16(rec(0) + pad::kLeftSpeed), 12000);
    EXPECT_EQ(rd16(rec(0) + pad::kRightSpeed), 36000);
    EXPECT_EQ(rd16(rec(3) + pad::kLeftSpeed), 0);
    ASSERT_EQ(pads().rumbles().calls.size(), 1u);
    EXPECT_EQ(pads().rumbles().calls[0].arg(0), handle_of(0));
    EXPECT_EQ(pads().rumbles().calls[0].arg(1), rec(0) + pad::kFeedback);
    // Now port 0 is busy too: nothing is sent until the library is done.
    poll();
    EXPECT_EQ(pads().rumbles().calls.size(), 1u);
    // Clears the busy mark by hand, as a finished request would, and the next poll sends again.
    wr32(rec(0) + pad::kFeedback, 0);
    poll();
    EXPECT_EQ(pads().rumbles().calls.size(), 2u);
}

TEST_F(ControllerPorts, RepeatTimersRunDownOnlyWhileHeldAndArmed) {
    // The timer loses one frame per poll and runs out when it is no longer above z: 0.25 - 0.125
    // reaches 0.125 and reloads the interval, while 0.25 - 0.0625 = 0.1875 goes on.
    const struct {
        float z, timer, frame, interval;
        bool cleared;
        float after;
    } cases[] = {
        {0.0f, 0.5f, 1.0f / 60, 0.1f, false, 0.5f - 1.0f / 60},
        {0.0f, 0.01f, 1.0f / 60, 0.1f, true, 0.1f},
        {0.0f, 0.25f, 0.25f, 0.1f, true, 0.1f},  // reaching Z exactly runs out
        {0.125f, 0.25f, 0.125f, 0.3f, true, 0.3f},
        {0.125f, 0.25f, 0.0625f, 0.3f, false, 0.1875f},
        {0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f / 60, 0.1f, false, 0.0f},  // NaN never runs out
    };
    bench_.open_port(0);
    Report held;
    held.analog[3] = 9;  // control 11
    pads().hold(0, held);
    for (const auto& c : cases) {
        // Changing the zero also changes how the resting sticks read, but only control 11's bit is
        // latched, so the checks below are not affected.
        wrf(kZ, c.z);
        wrf(kFrameSeconds, c.frame);
        // The timer needs both the held control and its repeat bit; the consumed bit is what
        // running out clears, so it is set anew for each case.
        wr32(rec(0) + pad::kConsumed, mask_of(11));
        wr32(rec(0) + pad::kRepeat, mask_of(11));
        wrf(rec(0) + pad::kRepeatTimer + 4 * 11, c.timer);
        wrf(rec(0) + pad::kRepeatInterval + 4 * 11, c.interval);
        poll();
        EXPECT_EQ(rd32(rec(0) + pad::kConsumed) == 0, c.cleared) << c.timer << " " << c.frame;
        // The repeat bit stays armed after the timer runs out, which lets the control repeat for
        // as long as it is held.
        EXPECT_EQ(rd32(rec(0) + pad::kRepeat), mask_of(11));
        const float after = rdf(rec(0) + pad::kRepeatTimer + 4 * 11);
        if (std::isnan(c.timer)) {
            EXPECT_TRUE(std::isnan(after));
        } else {
            EXPECT_EQ(after, c.after) << c.timer << " " << c.frame;
        }
    }
    // Interval 0: once run out, the consumed bit is cleared on every poll.
    wrf(kZ, 0.0f);
    wrf(kFrameSeconds, 1.0f / 60);
    wrf(rec(0) + pad::kRepeatTimer + 4 * 11, 0.01f);
    wrf(rec(0) + pad::kRepeatInterval + 4 * 11, 0.0f);
    for (int round = 0; round < 3; round++) {
        // Sets the latch again, as a query would between polls, so each round shows it being
        // cleared anew.
        wr32(rec(0) + pad::kConsumed, mask_of(11));
        poll();
        EXPECT_EQ(rd32(rec(0) + pad::kConsumed), 0u) << round;
        EXPECT_EQ(rdf(rec(0) + pad::kRepeatTimer + 4 * 11), 0.0f) << round;
    }
    // Not armed: the timer stays.
    wr32(rec(0) + pad::kRepeat, 0);
    wr32(rec(0) + pad::kConsumed, mask_of(11));
    // Less than one frame, so the timer would run out at once if it were counted.
    wrf(rec(0) + pad::kRepeatTimer + 4 * 11, 0.001f);
    poll();
    EXPECT_EQ(rdf(rec(0) + pad::kRepeatTimer + 4 * 11), 0.001f);
    EXPECT_EQ(rd32(rec(0) + pad::kConsumed), mask_of(11));
}

TEST_F(ControllerPorts, PortsWithoutAHandleAreSkippedAndKeepTheirBits) {
    bench_.open_port(0);
    // Values planted by hand that no poll could confirm: they must still be there afterwards
    // because the port has no handle.
    wr32(rec(1) + pad::kHeld, 0x1234);
    wr32(rec(1) + pad::kConsumed, 0x0204);
    wr16(rec(1) + pad::kButtons, 0x30);
    wrf(rec(1) + pad::kStick, 0.5f);
    Report r;
    r.buttons = 0x01;
    pads().hold(0, r);
    // Port 1 gets a report as well, so reading it by mistake would replace the planted words.
    pads().hold(1, r);
    poll();
    ASSERT_EQ(pads().reads().calls.size(), 1u);
    EXPECT_EQ(pads().reads().calls[0].arg(0), handle_of(0));
    EXPECT_EQ(rd32(rec(1) + pad::kHeld), 0x1234u);
    EXPECT_EQ(rd32(rec(1) + pad::kConsumed), 0x0204u);
    EXPECT_EQ(rd16(rec(1) + pad::kButtons), 0x30);
    EXPECT_EQ(rdf(rec(1) + pad::kStick), 0.5f);
    EXPECT_EQ(rd32(rec(0) + pad::kHeld), 0x01u | kSticksAtRest);
    EXPECT_EQ(pads().rumbles().calls.size(), 1u);
}

TEST_F(ControllerPorts, StartUpClearsEveryRecordAndOpensThePortsHoldingAGamepad) {
    // Takes the place of the wait, so the test doesn't pause for it and can check the 750 it is
    // given.
    FakeFn sleep(0x000F8F31, 4);
    // Fills all four records with a nonzero pattern, so a word the start-up fails to clear shows
    // up.
    for (uint32_t at = pad::kRecords; at < pad::kRecords + 4 * pad::kRecordBytes; at += 4) wr32(at, 0xA5A5A5A5);
    // Bits 0 and 2 are set, so ports 0 and 2 hold a pad and ports 1 and 3 don't.
    pads().devices(0b0101);
    GuestCall(0x000E82E0).pops(0).result(Result::None).run();
    ASSERT_EQ(sleep.calls.size(), 1u);
    EXPECT_EQ(sleep.calls[0].arg(0), 750u);
    EXPECT_EQ(pads().device_queries().calls[0].arg(0), 0x168634u);
    EXPECT_EQ(pads().order, (std::vector<std::string>{"open 0", "caps " + std::to_string(handle_of(0)), "open 2",
                                                      "caps " + std::to_string(handle_of(2))}));
    for (uint32_t port = 0; port < 4; port++) {
        for (uint32_t at = 0; at < pad::kRecordBytes; at += 4) {
            // Opening a port writes the handle and the capabilities byte after the clearing. The
            // mask rounds that byte's offset down to its four-byte word, which the loop reads
            // whole.
            if (at == pad::kHandle || at == (pad::kCapabilities & ~3u)) continue;
            EXPECT_EQ(rd32(rec(port) + at), 0u) << port << " +" << at;
        }
        EXPECT_EQ(rd32(rec(port) + pad::kHandle), port % 2 ? 0u : handle_of(port));
    }
    EXPECT_EQ(rd8(0x6B2C98), 1);
    EXPECT_EQ(GuestCall(0x000E7D30).pops(0).result(Result::Eax).run().eax, 0u);
}

TEST_F(ControllerPorts, ThePollEntryContinuesIntoThePoll) {
    GuestCall(0x000E8B20).pops(0).result(Result::None).run();
    EXPECT_EQ(pads().polls(), 1);
    // The first call ran the real poll; from here the fake takes its address and records the
    // return address it sees.
    FakeFn poll_fake(0x000E7DB0, 0);
    GuestCall(0x000E8B20).ra(0x000D1234).pops(0).result(Result::None).run();
    ASSERT_EQ(poll_fake.calls.size(), 1u);
    EXPECT_EQ(poll_fake.calls[0].ra, 0x000D1234u) << "a jump: it returns to the entry's caller";
}

TEST_F(ControllerPorts, AKindTargetOutsideTheTableContinuesAtThatAddress) {
    bench_.open_port(0);
    // Index 10 picks the word at 0xE827C + 4 x 10, where the next line plants the address to
    // continue at.
    wr8(0xE8284 + 3, 10);  // control 3's byte picks a word behind the two targets
    wr32(0xE827C + 40, 0x000E8200);
    FakeFn elsewhere(0x000E8200, 0);
    pads().hold(0, {});
    poll();
    EXPECT_EQ(elsewhere.calls.size(), 1u);
    // The poll did not come back to finish the port: sending the rumble comes after the controls.
    EXPECT_EQ(pads().rumbles().calls.size(), 0u);
}

// End to end: the runtime's controller overrides with direct reading, over
// the input layer's fake pad.
class ControllerPortsEndToEnd : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        for (const char* name : input_test::kVariables) mk_setenv(name, nullptr);
        mk_setenv("MK_USB_HLE", nullptr);
        mk_env_reset_for_tests();
        xbox_input_reset_for_tests();
        controller_overrides_reset_for_tests();
        controllers_reset_for_tests();
        input_test::install(host_);
        host_.window = host_.front = 0x1000;
        host_.pad_of[0] = 0;
        xbox_BindDefaults(0);
        // Plants the tables and constants but never calls pads(), so the library's entries are not
        // faked and the guest reaches the runtime's overrides.
        bench_.plant();
    }
    void TearDown() override {
        // The overrides, controllers and input layer are reset here as in SetUp, so the fake
        // host's state does not pass into the next test.
        controller_overrides_reset_for_tests();
        controllers_reset_for_tests();
        xbox_input_reset_for_tests();
        for (const char* name : input_test::kVariables) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        GuestCodeTest::TearDown();
    }

    input_test::fake_host host_;
    ControllerBench bench_;
};

TEST_F(ControllerPortsEndToEnd, AButtonOnTheFakePadIsHeldAfterOnePollAndRumbleReachesIt) {
    FakeFn sleep(0x000F8F31, 4);
    GuestCall(0x000E82E0).pops(0).result(Result::None).run();
    // Everything below needs an open pad on port 0, the one port given a host pad in SetUp.
    ASSERT_NE(rd32(rec(0) + pad::kHandle), 0u);
    EXPECT_EQ(rd32(rec(1) + pad::kHandle), 0u);

    host_.pads[0].buttons = HPAD_START;
    GuestCall(0x000E8B20).pops(0).result(Result::None).run();
    EXPECT_EQ(rd16(rec(0) + pad::kButtons), XPAD_START);
    EXPECT_EQ(rd32(rec(0) + pad::kHeld) & mask_of(0), mask_of(0)) << "START is the bench's control 0";

    GuestCall(0x000E82C0).args({0, std::bit_cast<uint32_t>(0.25f)}).pops(0).result(Result::None).run();
    GuestCall(0x000E82A0).args({0, std::bit_cast<uint32_t>(0.5f)}).pops(0).result(Result::None).run();
    GuestCall(0x000E8B20).pops(0).result(Result::None).run();
    // Truncated like the guest's own conversion: 0.25 gives 10000 and 0.5 gives 20000.
    const uint32_t left = static_cast<uint32_t>(0.25 * 40000.5), right = static_cast<uint32_t>(0.5 * 40000.5);
    // Both speeds share one word, the left motor in the low 16 bits and the right one in the high
    // 16.
    EXPECT_EQ(xbox_InputWantedVibration(0), left | right << 16);
    const int applied = host_.rumbles[0];
    GuestCall(0x000E8B20).pops(0).result(Result::None).run();
    EXPECT_GT(host_.rumbles[0], applied) << "the next read hands the wanted rumble to the pad";
}

}  // namespace
