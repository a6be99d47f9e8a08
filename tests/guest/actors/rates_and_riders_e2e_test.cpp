// End to end on the bench: a script helper starts a kind-36 rate message
// through the real pool; the pool's frame pass runs the real update, which
// hands the receiver its amount each period while it stays within range,
// nothing while the test keeps it out, and nothing once the pool has
// cancelled the subject's messages. Then a rider on a turned carrier
// follows the carrier's moves frame by frame through the real start, the
// real inverse, the matrix product and the real update.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/message_pool.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

class RatesAndRidersEndToEnd : public ActorBodiesBench {
protected:
    static void place(uint32_t a, float x, float y) {
        wrf(a + game_object::kPosition, x);
        wrf(a + game_object::kPosition + 4, y);
        wrf(a + game_object::kPosition + 8, 0.0f);
        wrf(a + game_object::kPosition + 12, 1.0f);
    }
    static void frame() {
        GuestCall(0x000C8010).ecx(kPool).args({vavodo_bits(0.25f)}).pops(4).result(Result::None).run();
    }
};

TEST_F(RatesAndRidersEndToEnd, AnAmountHandedOverInRangeAndARiderFollowing) {
    ImagePlanter().f32(0x001B12D0, 0.5f);
    ImagePlanter::natural().f32(kZeroConstant, 0.0f);
    wr32(pool::handler_entry(36), kind_handler(0x000B88A0));
    wr32(pool::handler_entry(30), kind_handler(0x000B8350));
    wr32(0x0017AFB4, 0x000B8AE0);
    wr32(0x0017AFA4, 0x000B87A0);
    FakeFn running(0, 0), amount(0, 8), follow(0x00091D30, 4), set_position(0, 12), riding(0, 4), moved(0, 0);
    running.returns_eax(1);
    FakeVtable(kActorVtable)
        .slot(0xA0, running)
        .slot(0xA8, amount)
        .slot(0x28, set_position)
        .slot(0x30, riding)
        .slot(0x6C, moved);

    const uint32_t subject = actor(), receiver = actor();
    place(subject, 0, 0);
    place(receiver, 3, 0);  // squared distance 9 within 16
    const GuestCallResult started = GuestCall(0x000C6880)
                                        .args({subject, receiver, 16, 4, 0x36, 0})
                                        .pops(24)
                                        .result(Result::Eax)
                                        .run();
    const uint32_t m = started.eax;
    ASSERT_NE(m, 0u);
    std::vector<uint32_t> handed;
    const auto frames = [&](int n) {
        for (int i = 0; i < n; i++) frame();
        handed.clear();
        for (const FakeCall& c : amount.calls) {
            EXPECT_EQ(c.ecx, receiver);
            EXPECT_EQ(c.arg(1), 0x36u);
            handed.push_back(c.arg(0));
        }
    };
    frames(4);  // 0.5 s twice over: 4 x 0.5 each time
    EXPECT_EQ(handed, (std::vector<uint32_t>{2, 2}));
    place(receiver, 5, 0);  // 25: out of range
    frames(4);
    EXPECT_EQ(handed.size(), 2u);
    place(receiver, 0, 4);
    frames(2);
    EXPECT_EQ(handed.size(), 3u);
    // The pool cancels the subject's messages: nothing more, the record freed.
    GuestCall(0x000C8090).ecx(kPool).args({subject}).pops(4).result(Result::Eax).run();
    frames(4);
    EXPECT_EQ(handed.size(), 3u);
    EXPECT_EQ(rd32(m + record::kFlags), 0u);

    // A rider on a carrier turned a quarter turn about z at (10, 0, 0).
    const uint32_t carrier = actor(), rider = actor();
    const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    for (uint32_t i = 0; i < 16; i++) wrf(carrier + 0x60 + 4 * i, turned[i]);
    for (uint32_t i = 0; i < 16; i++) wrf(rider + 0x60 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    wrf(rider + 0x60 + 48, 12.0f);
    wrf(rider + 0x60 + 52, 1.0f);
    const uint32_t list = heap(4);
    wr32(list, rider);
    const uint32_t ride = GuestCall(0x000B8670)
                              .ecx(rd32(pool::handler_entry(30)))
                              .args({carrier, 1, list})
                              .pops(12)
                              .result(Result::Eax)
                              .run()
                              .eax;
    ASSERT_NE(ride, 0u);
    for (int step = 1; step <= 3; step++) {
        SCOPED_TRACE(step);
        wrf(carrier + 0x60 + 48, 10.0f + 5.0f * step);
        wrf(carrier + 0x60 + 52, 2.0f * step);
        frame();
        EXPECT_NEAR(rdf(rider + 0x60 + 48), 12.0f + 5.0f * step, 1e-5);
        EXPECT_NEAR(rdf(rider + 0x60 + 52), 1.0f + 2.0f * step, 1e-5);
        EXPECT_NEAR(rdf(rider + 0x60), 1.0f, 1e-6) << "the rider keeps its own turn";
    }
    EXPECT_EQ(follow.calls.size(), 4u);
}

}  // namespace
