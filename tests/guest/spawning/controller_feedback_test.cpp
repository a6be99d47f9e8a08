// The feedback request: cleared to -1 the clock jumps to 100; the same
// request is played again only after the repeat time, a new one at once;
// nothing while control is suspended; the strength by the image's table
// (planted permuted), requests past 5 play nothing but become the last.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drives the guest's feedback step by planting the request, the last request and the clock in
// globals, then counts the calls to a fake play function. Each step adds dt to the clock, and the
// outcome depends on all three words together, so a test sets those it relies on before it steps.
constexpr uint32_t kRequest = 0x001B0C5C, kLast = 0x001B10A4, kClock = 0x001B10A8, kSuspended = 0x0043B1C0;

// Reads the bits as a float, since the fake records its arguments as plain words.
float as_f32(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class ControllerFeedback : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x00170580, 0.5f).f32(0x00171338, 3.0f);
        // Permuted: request k plays the case of a different strength than the image's order.
        ImagePlanter().words(0x00098580, {0x0009853C, 0x000984F7, 0x00098525, 0x0009850E, 0x0009853C, 0x000984F7});
        play_.emplace(0x0001F6C0, 0);
        play_->args(4);
    }
    // The default dt of 0.125 is exact in binary, so clock sums can be compared with ==.
    void step(float dt = 0.125f) { GuestCall(0x000984A0).args({vavodo_bits(dt)}).pops(0).result(Result::None).run(); }
    std::optional<FakeFn> play_;
};

TEST_F(ControllerFeedback, ClearingSetsTheClockSoTheNextRequestPlays) {
    wr32(kRequest, 0xFFFFFFFF);
    wr32(kLast, 2);
    wrf(kClock, 0.25f);
    step();
    EXPECT_EQ(rdf(kClock), 100.0f);
    EXPECT_EQ(play_->calls.size(), 0u);
    // The request equals the last one, so only the clock of 100, far past the repeat time of 0.5,
    // lets it play.
    wr32(kRequest, 2);
    step();
    ASSERT_EQ(play_->calls.size(), 1u) << "the last played index, but the clock is past";
    EXPECT_EQ(rdf(kClock), 0.0f);
    EXPECT_EQ(rd32(kLast), 2u);
}

TEST_F(ControllerFeedback, EachRequestsStrengthByTheTable) {
    // Requests 0 and 4 share a table entry, as do 1 and 5, so their strengths are equal.
    const float strengths[6] = {0.3f, 0.15f, 0.25f, 0.35f, 0.3f, 0.15f};
    for (uint32_t k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        play_->calls.clear();
        wr32(kRequest, k);
        // 99 matches no request in the loop, so each counts as new and plays without waiting.
        wr32(kLast, 99);
        step();
        ASSERT_EQ(play_->calls.size(), 1u);
        const FakeCall& c = play_->calls[0];
        EXPECT_EQ(c.ra, 0x000984A2u);
        EXPECT_EQ(c.arg(0), 0u);
        EXPECT_EQ(c.arg(1), 0u);
        EXPECT_EQ(as_f32(c.arg(2)), strengths[k]);
        // Equal to the planted 0.5 times the planted 3.0.
        EXPECT_EQ(as_f32(c.arg(3)), 1.5f);
        EXPECT_EQ(rd32(kLast), k);
    }
    for (const uint32_t k : {6u, 0x7FFFFFFFu}) {
        play_->calls.clear();
        wr32(kRequest, k);
        // The clock goes back to 0 even though nothing plays, so an index past the table is used
        // up like a played one.
        wrf(kClock, 0.25f);
        step();
        EXPECT_EQ(play_->calls.size(), 0u);
        EXPECT_EQ(rd32(kLast), k);
        EXPECT_EQ(rdf(kClock), 0.0f);
    }
}

TEST_F(ControllerFeedback, TheSameRequestWaitsForTheRepeatTime) {
    wr32(kRequest, 1);
    wr32(kLast, 1);
    wrf(kClock, 0.25f);
    step();  // 0.375
    step();  // 0.5: at the repeat time
    EXPECT_EQ(play_->calls.size(), 0u);
    EXPECT_EQ(rdf(kClock), 0.5f);
    // 0.625 is the first value above 0.5; the test is strictly greater, so 0.5 itself still
    // waited.
    step();  // past it
    EXPECT_EQ(play_->calls.size(), 1u);
    wr32(kRequest, 3);
    step();
    EXPECT_EQ(play_->calls.size(), 2u) << "a different index plays on the next step";
}

TEST_F(ControllerFeedback, NothingWhileControlIsSuspended) {
    wr8(kSuspended, 1);
    wr32(kRequest, 1);
    // Request 1 differs from 4 and would otherwise play at once. The last request stays 4, so the
    // pending one still counts as new.
    wr32(kLast, 4);
    wrf(kClock, 0.25f);
    step();
    step();
    EXPECT_EQ(play_->calls.size(), 0u);
    EXPECT_EQ(rdf(kClock), 0.5f) << "the clock keeps growing";
    EXPECT_EQ(rd32(kLast), 4u);
}

TEST_F(ControllerFeedback, AnUnknownCaseIsCalledAsCode) {
    // Overwrites entry 2, at 0x98580 + 8, with an address that is none of the usual cases. The
    // fake there shows that the step calls whatever the table holds.
    ImagePlanter().u32(0x00098580 + 4 * 2, 0x00098600);
    FakeFn other(0x00098600, 0);
    wr32(kRequest, 2);
    step();
    ASSERT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(other.calls[0].ra, 0x000984A1u);
    EXPECT_EQ(play_->calls.size(), 0u);
    EXPECT_EQ(rd32(kLast), 2u);
}

}  // namespace
