// The brain's message handler: type 37's order target (also on a brain
// that ignores messages), the eleven cases through the image's case tables
// planted in a permuted order, an unknown case address, the approach-side
// test's sides and strict tolerances, the message counter and its wrap,
// and the approach check without an order target. The brain operations,
// the flag mask's raise and the heading routine (as atan2) are faked; the
// subtraction and the cone test run for real.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/heading.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Each test sets up guest memory, delivers a message type to the handler at 0x000552D0 and
// compares the outcome as one short text. The operations that the cases call are faked, so their
// calls and arguments are recorded instead of carried out. deliver empties those records before it
// runs the handler and effect reads them afterwards, so effect describes the last delivery alone.
// The brain belongs to c_, and t_ is its order target until a test clears it, which some
// deliveries do themselves.
constexpr uint32_t kCaseAddresses[] = {0x0005531D, 0x00055340, 0x0005535F, 0x00055374, 0x00055389, 0x0005547D,
                                       0x00055595, 0x00055695, 0x000556A9, 0x000556BD, 0x0005570D};
// Not among the eleven addresses above, so a call recorded by a fake here shows that the handler
// followed the address in the table.
constexpr uint32_t kUnknownCase = 0x00055700;
constexpr double kPi = 3.14159265358979323846;
constexpr float kFrontShare = 0.25f, kSideShare = 0.125f;

class BrainMessages : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        c_ = character();
        t_ = character();
        // The two half turns differ on purpose, pi at 0x00171924 and 3.0 at kHalfTurn: a routine
        // that reads the wrong one gives another answer in the cone test.
        ImagePlanter()
            .f32(0x00171924, static_cast<float>(kPi))
            .f32(kHalfTurn, 3.0f)
            .f32(0x00171938, kFrontShare)
            .f32(0x0018AC34, kSideShare);
        // Addresses at index (7 k + 3) mod 11; type t selects case (t - 26) mod 11.
        for (uint32_t k = 0; k < 11; k++) wr32(0x00055718 + 4 * slot_of(k), kCaseAddresses[k]);
        // The byte table follows directly on the eleven address words: 0x0005572A + 26 is
        // 0x00055744, the same as 0x00055718 + 44. Type 28 has k = 2, so its byte is slot 6, and
        // address word 6 holds kCaseAddresses[2].
        for (uint32_t t = 26; t <= 45; t++) wr8(0x0005572A + t, static_cast<uint8_t>(slot_of((t - 26) % 11)));
        order_ = std::make_unique<FakeFn>(0x00054C00, 4);
        reissue_ = std::make_unique<FakeFn>(0x00054410, 16);
        request20_ = std::make_unique<FakeFn>(0x00053EE0, 0);
        approach_ = std::make_unique<FakeFn>(0x00053F20, 4);
        request9_ = std::make_unique<FakeFn>(0x000540B0, 4);
        raise_ = std::make_unique<FakeFn>(0x00055C70, 4);
        heading_ = std::make_unique<FakeFn>(0x000189F0, 0);
        // The fake pops nothing, so its two stack words have to be declared with args(2) to be
        // recorded. The answer goes back on the x87 stack, where the caller expects a
        // floating-point result.
        heading_->args(2).body([](const FakeCall& k) {
            vavodo_fpush(std::atan2(static_cast<double>(as_float(k.arg(0))), static_cast<double>(as_float(k.arg(1)))));
        });
        message_ = heap(128);
        wr32(message_ + 4, sender_);
        wr32(c_.brain + brain::kTarget, 0x7100);
        wr32(c_.brain + brain::kOrderTarget, t_.actor);
        place(c_.actor, 0.0f, 10.0f);
        still();
    }
    // 7 and 11 share no factor, so k = 0 to 10 gives each slot once: 3, 10, 6, 2, 9, 5, 1, 8, 4,
    // 0, 7. Only k = 5 keeps its own number, so a handler that skipped the byte table would run
    // wrong cases.
    static uint32_t slot_of(uint32_t k) { return (7 * k + 3) % 11; }
    static void place(uint32_t a, float x, float y) {
        wrf(a + game_object::kPosition, x);
        wrf(a + game_object::kPosition + 4, y);
    }
    // The point at +0x140 equals the position, so the difference between them, the motion, is zero
    // and has no direction.
    void still() {
        place(t_.actor, 0.0f, 0.0f);
        wrf(t_.actor + 0x140, 0.0f);
        wrf(t_.actor + 0x144, 0.0f);
    }
    // The target sits at the origin and the point at +0x140 is the negated motion, so position
    // minus that point gives (mx, my). For moving(0, 1) it is (0, 0) - (0, -1) = (0, 1).
    void moving(float mx, float my) {
        place(t_.actor, 0.0f, 0.0f);
        wrf(t_.actor + 0x140, -mx);
        wrf(t_.actor + 0x144, -my);
    }
    void deliver(uint32_t type) {
        // The heading fake is not in this list: its calls add up over a test unless the test
        // clears them.
        for (FakeFn* f :
             {order_.get(), reissue_.get(), request20_.get(), approach_.get(), request9_.get(), raise_.get()})
            f->calls.clear();
        GuestCall(0x000552D0).ecx(c_.brain).args({type, message_}).pops(8).result(Result::None).run();
    }
    std::vector<uint32_t> events() const { return raised_events(*raise_, c_.flags); }
    // What a delivery did, as one text.
    std::string effect() const {
        // The operations are listed in this fixed sequence whatever order they ran in, and the
        // event numbers come after them.
        std::string s;
        if (!order_->calls.empty()) s += "order ";
        if (!reissue_->calls.empty()) s += "reissue ";
        if (!request20_->calls.empty()) s += "request20 ";
        if (!approach_->calls.empty()) s += "approach ";
        if (!request9_->calls.empty()) s += "request9 ";
        for (uint32_t e : events()) s += std::to_string(e) + " ";
        return s;
    }
    Character c_{}, t_{};
    uint32_t message_ = 0, sender_ = 0x7200;
    std::unique_ptr<FakeFn> order_, reissue_, request20_, approach_, request9_, raise_, heading_;
};

TEST_F(BrainMessages, TypesRunTheCasesTheTablesSelect) {
    // Indexed by (type - 26) mod 11. The twenty types run the first nine cases twice, while the
    // last two are reached by types 35 and 36 alone.
    const char* effects[] = {"reissue ", "request20 ", "approach ", "request9 ", "27 24 ", "27 ",
                             "28 ",      "29 ",        "5 ",        "22 ",       ""};
    for (uint32_t t = 26; t <= 45; t++) {
        SCOPED_TRACE(t);
        deliver(t);
        EXPECT_EQ(effect(), std::string(t == 37 ? "order " : "") + effects[(t - 26) % 11]);
    }
    deliver(26);
    ASSERT_EQ(reissue_->calls.size(), 1u);
    EXPECT_EQ(reissue_->calls[0].ecx, c_.brain);
    EXPECT_EQ(reissue_->calls[0].args, (std::vector<uint32_t>{0x7100, vavodo_bits(100.0f), 1, vavodo_bits(10.0f)}));
    deliver(28);
    EXPECT_EQ(approach_->calls[0].args, std::vector<uint32_t>{sender_});
    deliver(29);
    EXPECT_EQ(request9_->calls[0].args, std::vector<uint32_t>{sender_});
    // The type 27 request depends on the brain having a target; without one the same message does
    // nothing.
    wr32(c_.brain + brain::kTarget, 0);
    deliver(27);
    EXPECT_EQ(effect(), "");
}

TEST_F(BrainMessages, Type37AndTheIgnoringBrain) {
    deliver(37);  // case (37 - 26) mod 11 = 0: the reissue
    ASSERT_EQ(order_->calls.size(), 1u);
    EXPECT_EQ(order_->calls[0].ecx, c_.brain);
    EXPECT_EQ(order_->calls[0].args, std::vector<uint32_t>{sender_});
    EXPECT_EQ(reissue_->calls.size(), 1u);
    // This bit silences the cases but not the step before them: type 37 still stores its order
    // target, while its reissue no longer runs.
    wr32(c_.brain + brain::kFlags, 0x20000);
    deliver(37);
    EXPECT_EQ(effect(), "order ");
    for (uint32_t t : {26u, 30u, 45u}) {
        deliver(t);
        EXPECT_EQ(effect(), "");
    }
    // All the bits below the ignoring one are set, so the silence that follows comes from the
    // type's range and not from the flags. Types 0 and 25 lie below 26, where an unsigned type -
    // 26 wraps to a huge number.
    wr32(c_.brain + brain::kFlags, 0x1FFFF);
    for (uint32_t t : {0u, 25u, 46u, 65u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(t);
        deliver(t);
        EXPECT_EQ(effect(), "");
    }
}

TEST_F(BrainMessages, AnUnknownCaseAddressIsJumpedTo) {
    // The fake pops 8 bytes and sees the handler's own two arguments. That works only if the
    // handler jumps there with its stack frame already undone, so that the fake returns straight
    // to the test.
    FakeFn unknown(kUnknownCase, 8);
    wr32(0x00055718 + 4 * slot_of(10), kUnknownCase);  // type 36's case
    deliver(36);
    ASSERT_EQ(unknown.calls.size(), 1u);
    EXPECT_EQ(unknown.calls[0].args, (std::vector<uint32_t>{36, message_}));
}

TEST_F(BrainMessages, ApproachSides) {
    // Headings follow (-sin h, cos h), so motion (0, 1) is heading 0. An owner at (-1, 10) lies at
    // atan2(1, 10) = 0.0997, the rising side, and gives 25; at (1, 10) it is -0.0997 and gives 26,
    // as does exactly 0. At (-11, 10) it is 0.833, past a quarter of pi, 0.785, and neither is
    // raised.
    const struct {
        const char* what;
        float mx, my, ox, oy;
        const char *contact, *watch, *check;
    } cases[] = {
        {"standing still", 0.0f, 0.0f, 0.0f, 10.0f, "27 24 ", "27 ", "28 "},
        {"coming along the bearing: 26", 0.0f, 1.0f, 0.0f, 10.0f, "27 24 26 ", "27 26 ", "26 "},
        {"owner on the rising side: 25", 0.0f, 1.0f, -1.0f, 10.0f, "27 24 25 ", "27 25 ", "25 "},
        {"owner on the other side: 26", 0.0f, 1.0f, 1.0f, 10.0f, "27 24 26 ", "27 26 ", "26 "},
        {"going away", 0.0f, 1.0f, 0.0f, -10.0f, "27 24 ", "27 ", "28 "},
        {"moving in x, the owner off the other side", 1.0f, 0.0f, 10.0f, -0.5f, "27 24 26 ", "27 26 ", "26 "},
        {"outside the front cone", 0.0f, 1.0f, -11.0f, 10.0f, "27 24 ", "27 ", "28 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        moving(c.mx, c.my);
        place(c_.actor, c.ox, c.oy);
        deliver(30);
        EXPECT_EQ(effect(), c.contact);
        deliver(31);
        EXPECT_EQ(effect(), c.watch);
        deliver(32);
        EXPECT_EQ(effect(), c.check);
    }
}

TEST_F(BrainMessages, ApproachWatchesDropOrIgnoreTheOrderTarget) {
    moving(0.0f, 1.0f);
    // Without the character bit the order target is kept but not acted on: event 27 remains, and
    // both 24 and the side events stay away.
    wr32(t_.actor + game_object::kClassFlags, game_object::class_flag::kActor);
    deliver(30);
    EXPECT_EQ(effect(), "27 ");
    deliver(31);
    EXPECT_EQ(effect(), "27 ");
    wr32(c_.brain + brain::kFlags, 0x200000);
    wr32(t_.actor + game_object::kClassFlags, game_object::class_flag::kActor | game_object::class_flag::kCharacter);
    deliver(30);
    EXPECT_EQ(effect(), "27 ");
    EXPECT_EQ(rd32(c_.brain + brain::kOrderTarget), 0u);
    // The delivery of type 30 cleared the order target, so it has to be put back for type 31 to
    // have something to drop.
    wr32(c_.brain + brain::kOrderTarget, t_.actor);
    deliver(31);
    EXPECT_EQ(effect(), "27 ");
    EXPECT_EQ(rd32(c_.brain + brain::kOrderTarget), 0u);
}

TEST_F(BrainMessages, TheApproachCheckWithoutAnOrderTargetChangesNothing) {
    wr32(c_.brain + brain::kOrderTarget, 0);
    // A snapshot of the whole brain record catches a stray write to any field, not only to those a
    // test would think of naming.
    std::vector<uint8_t> before(brain::kBytes);
    for (uint32_t i = 0; i < brain::kBytes; i++) before[i] = rd8(c_.brain + i);
    const std::string log = captured_log([&] { deliver(32); });
    EXPECT_EQ(effect(), "");
    EXPECT_TRUE(heading_->calls.empty());
    for (uint32_t i = 0; i < brain::kBytes; i++) ASSERT_EQ(rd8(c_.brain + i), before[i]) << i;
    (void)log;
}

TEST_F(BrainMessages, MessageCounter) {
    const uint32_t leg = heap(128), ack = 0x7300;
    wr32(c_.brain + brain::kLegMessage, leg);
    wr32(c_.brain + brain::kAckTarget, ack);
    // The leg's word at +0x48 matches the acknowledged target. The later deliveries show that both
    // this match and a count above 20 are needed before event 22 is held back.
    wr32(leg + 0x48, ack);
    wr8(c_.brain + brain::kMessageCount, 0);
    for (int n = 1; n <= 20; n++) {
        SCOPED_TRACE(n);
        deliver(35);
        EXPECT_EQ(effect(), "22 ");
    }
    // No leg at first, then a zero-filled one whose word at +0x48 is not the acknowledged target:
    // event 22 is still raised although the count has already reached 20.
    for (uint32_t other_leg : {0u, 1u}) {
        SCOPED_TRACE(other_leg);
        wr32(c_.brain + brain::kLegMessage, other_leg ? heap(128) : 0u);
        deliver(35);
        EXPECT_EQ(effect(), "22 ");
    }
    wr32(c_.brain + brain::kLegMessage, leg);
    // Any value other than -1 will do; it makes the handler's own write to the delay visible
    // below.
    wrf(c_.brain + brain::kDelay, 3.0f);
    deliver(35);
    EXPECT_EQ(effect(), "");
    EXPECT_EQ(rd8(c_.brain + brain::kDelayA), 1u);
    EXPECT_EQ(rd8(c_.brain + brain::kDelayB), 1u);
    EXPECT_EQ(rdf(c_.brain + brain::kDelay), -1.0f);
    wr8(c_.brain + brain::kMessageCount, 127);
    deliver(35);
    EXPECT_EQ(rd8(c_.brain + brain::kMessageCount), 128u);
    EXPECT_EQ(effect(), "22 ");  // wrapped: signed negative
    wr8(c_.brain + brain::kMessageCount, 19);
    deliver(35);
    EXPECT_EQ(effect(), "22 ");  // the 20th
    deliver(35);
    EXPECT_EQ(effect(), "");  // the 21st
}

TEST_F(BrainMessages, ConeTestReadsTheBrainsHalfTurn) {
    const uint32_t a = heap(16), b = heap(16);
    wrf(a, 0.0f);
    wrf(a + 4, 0.0f);
    // The heading from a to b is 3.1, so a - h = 3.2.
    const double heading = 3.1;
    wrf(b, static_cast<float>(-std::sin(heading)));
    wrf(b + 4, static_cast<float>(std::cos(heading)));
    const float h = -0.1f;
    const auto cone = [&](uint32_t routine, float tolerance) {
        heading_->calls.clear();
        return GuestCall(routine)
            .eax(a)
            .ecx(b)
            .args({vavodo_bits(h), vavodo_bits(tolerance)})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    };
    // With pi: 3.2 - 2 pi = -3.083, 3.083 is not below 3.0; with the
    // kinds' 3.0: 3.2 - 6 = -2.8 is.
    EXPECT_EQ(cone(0x000541E0, 3.0f), 0u);
    EXPECT_EQ(cone(0x000B7120, 3.0f), 1u);
    // 3.083 is below 3.1, whereas the unwrapped 3.2 would not be, so this answer also proves that
    // the difference was wrapped.
    EXPECT_EQ(cone(0x000541E0, 3.1f), 1u);
}

// The DeathTest suffix makes googletest run this suite ahead of the ordinary ones.
class BrainMessagesDeathTest : public BrainMessages {};

// The ally alert's per-character step and the range events' second entry.
TEST_F(BrainMessagesDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x00054DAE, 0x000B8000}); }

}  // namespace
