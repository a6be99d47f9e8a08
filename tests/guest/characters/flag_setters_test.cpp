// The flag and value setters: bit 0x200 from bit 0 of a byte, the combined
// presence test (each bit alone), bits 0x20 and 0x40 of charFlags with the
// delays at and around Z and NaN, the script point, taking a holder and
// the brain's state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's small setters at their addresses on one heap-made character and compares flag
// words, timers and return registers bit for bit. SetUp plants the delay threshold as 0.25, so a
// pass shows that the guest reads it from the image rather than using a constant. Each test seeds
// the fields it needs, calls through GuestCall with the character in ecx and the expected stack
// pop, then reads guest memory back. Calls that leave these setters are caught by FakeFn, which
// notes ecx and the arguments.
class FlagSetters : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x0018AC58, 0.25f);  // Z, odd
        c_ = heap(character::kBytes);
    }
    uint32_t c_ = 0;
};

// eax comes back as the change made to bit 0x200, not as the new flags: 0x200 with value 2 clears
// the bit and returns 0x200, while 0x200 with value 3 leaves it set and returns 0. Values 2 and
// 0xFE show that bits above bit 0 of the argument are ignored.
TEST_F(FlagSetters, TheActorBit200) {
    struct Case {
        uint32_t before, value, after, eax;
    };
    const Case cases[] = {{0x200, 2, 0, 0x200}, {0x200, 3, 0x200, 0}, {0, 1, 0x200, 0x200},
                          {0, 0xFE, 0, 0},      {0xFFFFFFFF, 0, 0xFFFFFDFF, 0x200}};
    for (const Case& c : cases) {
        wr32(c_ + game_object::kFlags, c.before);
        const GuestCallResult r =
            GuestCall(0x0007FA50).ecx(c_).args({c.value}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(rd32(c_ + game_object::kFlags), c.after) << c.before << " " << c.value;
        EXPECT_EQ(r.eax, c.eax) << c.before << " " << c.value;
    }
}

// The answer is 1 only with 0x4000, 0x1000 and 0x800 all set. The whole of eax is compared, since
// just its low byte is replaced and the upper flag bits stay: 0xABCD5800 gives 0xABCD5801, and
// 0xFFFFF7FF, lacking 0x800, gives 0xFFFFF700.
TEST_F(FlagSetters, ThePresenceTest) {
    struct Case {
        uint32_t flags, eax;
    };
    const Case cases[] = {{0x5800, 0x5801}, {0x5000, 0x5000}, {0x4800, 0x4800}, {0x1800, 0x1800}, {0xABCD5800, 0xABCD5801},
                          {0xFFFFFFFF, 0xFFFFFF01}, {0xFFFFF7FF, 0xFFFFF700}};
    for (const Case& c : cases) {
        wr32(c_ + game_object::kFlags, c.flags);
        EXPECT_EQ(GuestCall(0x0007FA70).ecx(c_).pops(0).result(Result::Al).run().eax, c.eax) << c.flags;
    }
}

TEST_F(FlagSetters, Bit20AndTheDelayedBit40) {
    wr32(c_ + character::kCharFlags, 0x100);
    GuestCall(0x00080610).ecx(c_).pops(0).run();
    EXPECT_EQ(rd32(c_ + character::kCharFlags), 0x120u);
    GuestCall(0x00080620).ecx(c_).pops(0).run();
    EXPECT_EQ(rd32(c_ + character::kCharFlags), 0x100u);
    const float nan = std::nanf("");
    struct Case {
        float delay;
        bool now;
    };
    // A delay up to and including 0.25 acts at once, negative ones too; 0.2500001 already arms the
    // timer. NaN fails the comparison and so takes the timer path.
    const Case cases[] = {{0.0f, true}, {0.25f, true}, {-3.0f, true}, {0.2500001f, false}, {0.5f, false}, {nan, false}};
    for (const Case& c : cases) {
        for (bool open : {true, false}) {
            const uint32_t timer = open ? character::kWindowOpenTimer : character::kWindowCloseTimer;
            wr32(c_ + character::kCharFlags, open ? 0x1 : 0x41);
            // The -1 is a marker: an immediate change must leave the timer alone, so -1 has to
            // survive it.
            wrf(c_ + timer, -1.0f);
            GuestCall(open ? 0x00080630 : 0x00080660).ecx(c_).args({vavodo_bits(c.delay)}).pops(4).run();
            if (c.now) {
                EXPECT_EQ(rd32(c_ + character::kCharFlags), open ? 0x41u : 0x1u) << c.delay;
                EXPECT_EQ(rdf(c_ + timer), -1.0f);
            } else {
                EXPECT_EQ(rd32(c_ + character::kCharFlags), open ? 0x1u : 0x41u) << c.delay;
                // Compared as bits because NaN never equals itself as a float.
                EXPECT_EQ(rd32(c_ + timer), vavodo_bits(c.delay)) << "armed, NaN too";
            }
        }
    }
}

TEST_F(FlagSetters, TheScriptPointTheHolderAndTheBrainState) {
    GuestCall(0x000813C0).ecx(c_).args({vavodo_bits(1.5f), vavodo_bits(2.5f), vavodo_bits(3.5f)}).pops(12).run();
    EXPECT_EQ(rdf(c_ + character::kScriptPoint), 1.5f);
    EXPECT_EQ(rdf(c_ + character::kScriptPoint + 8), 3.5f);
    EXPECT_EQ(rdf(c_ + character::kScriptPoint + 12), 1.0f);

    FakeFn links(0x000C2700, 0);
    const uint32_t holder = heap(0x200);
    // Bits 0x1 and 0x2 are seeded to show that taking a holder adds 0x10000 and keeps what was
    // there.
    wr32(c_ + game_object::kFlags, 0x3);
    GuestCall(0x00081C60).ecx(c_).args({holder}).pops(4).run();
    EXPECT_EQ(rd32(c_ + game_object::kHolder), holder);
    EXPECT_EQ(rd32(c_ + game_object::kFlags), 0x10003u);
    ASSERT_EQ(links.count(), 1u);
    EXPECT_EQ(links.calls[0].ecx, c_ + actors::actor::kCombatTracker);

    FakeFn state(0x00055F00, 8);
    // With no brain set yet, the call must return 0 and never reach the state function.
    EXPECT_EQ(GuestCall(0x0007FE80).ecx(c_).args({0x1234, 5}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(state.count(), 0u);
    const uint32_t brain = heap(0x80);
    wr32(c_ + character::kBrain, brain);
    // Fills 0x2C to 0x40 with ones so that the cleared range shows at both ends: the words 0x30 to
    // 0x3C become 0, while the neighbours 0x2C and 0x40 must keep their ones. The fake writes
    // nothing, so the clearing is the setter's own.
    for (uint32_t i = 0x2C; i < 0x44; i += 4) wr32(brain + i, 0xFFFFFFFF);
    EXPECT_EQ(GuestCall(0x0007FE80).ecx(c_).args({0x1234, 5}).pops(8).result(Result::Eax).run().eax, brain + 0x20);
    ASSERT_EQ(state.count(), 1u);
    EXPECT_EQ(state.calls[0].ecx, brain + 0x20);
    EXPECT_EQ(state.calls[0].arg(0), 0x1234u);
    EXPECT_EQ(state.calls[0].arg(1), 5u);
    EXPECT_EQ(rd32(brain + 0x2C), 0xFFFFFFFFu);
    for (uint32_t i = 0x30; i < 0x40; i += 4) EXPECT_EQ(rd32(brain + i), 0u) << i;
    EXPECT_EQ(rd32(brain + 0x40), 0xFFFFFFFFu);
}

}  // namespace
