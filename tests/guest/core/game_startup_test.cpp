// The game start-up: its callees in order (the resource factory's slot 1
// between the render device and the pools), the x87 control words, the sine
// table against a reference with odd planted constants, the final jump into
// the film player's start-up; and the resource factory's constructor and
// destructors.
#include <gtest/gtest.h>

#include <vector>

#include "call_order.h"
#include "runtime/guest_context.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace {

const uint32_t kTable = 0x8D2978, kReady = 0x8D397A, kFoundWord = 0x8D2970, kSetWord = 0x8D3978;
const uint32_t kFactory = 0x8D2428, kFactoryWord = 0x4B8328, kFactoryVtable = 0x184308, kBaseVtable = 0x1842C8;
const uint32_t kFakeVtable = 0x00300000;
// The slot-1 call's mark in the order (it is reached through a planted code address).
const uint32_t kSlotOne = 0xF0000001;

// Odd constants of the table: the first angle and the step's two factors.
const float kFirst = -0.3125f, kStepA = 0.01171875f, kStepB = 1.0625f;

class GameStartup : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x18AC58, kFirst).f32(0x184BA0, kStepA).f32(0x184BA8, kStepB);
    }
    void TearDown() override {
        g_fp_control_word = 0x037F;
        GuestCodeTest::TearDown();
    }

    // The table's 512 pairs against sine and cosine of the angles summed in
    // double from the planted start and step.
    static void expect_table() {
        double angle = static_cast<double>(kFirst);
        const double step = static_cast<double>(kStepA) * static_cast<double>(kStepB);
        for (uint32_t k = 0; k < 512; k++) {
            ASSERT_EQ(rdf(kTable + 8 * k), static_cast<float>(rc_sin(angle))) << k;
            ASSERT_EQ(rdf(kTable + 8 * k + 4), static_cast<float>(rc_cos(angle))) << k;
            angle += step;
        }
        EXPECT_EQ(rd8(kReady), 1);
    }
};

TEST_F(GameStartup, CallsInOrderWithTheTableAndTheControlWords) {
    CallOrder order;
    FakeFn& pads = order.fake(0x0016989A, 8, 0, [](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), 2u);
        EXPECT_EQ(rd32(c.arg(1)), 0x168634u);
        EXPECT_EQ(rd32(c.arg(1) + 4), 4u);
        EXPECT_EQ(rd32(c.arg(1) + 8), 0x1686E0u);
        EXPECT_EQ(rd32(c.arg(1) + 12), 0u);
        EXPECT_EQ(rd8(kReady), 0) << "the controllers start before the table";
    });
    const std::vector<uint32_t> plain = {0x000E3240, 0x000E4160, 0x000E06F0, 0x000E56B0, 0x000E4570, 0x000E45C0,
                                         0x000E3BD0, 0x000E3AC0, 0x000E47E0, 0x000E03B0, 0x000E1880, 0x0004B6E0,
                                         0x00036520, 0x000E7B10, 0x000E6FE0, 0x000E6E00, 0x000E6AE0, 0x00046EA0,
                                         0x000E7230, 0x000E82E0, 0x00020010, 0x000E9510, 0x000E9050};
    for (uint32_t a : plain) order.fake(a, 0);
    FakeFn& console = order.fake(0x000E73A0, 0).args(1);
    FakeFn& start = order.fake(0x000E7340, 0).args(1);
    FakeFn& slot_one = order.fake(0, 4, kSlotOne, [](const FakeCall& c) {
        EXPECT_EQ(rd32(kFactoryWord), kFactory) << "the factory's word is stored first";
        EXPECT_EQ(c.ecx, kFactory);
    });
    FakeVtable(kFakeVtable).slot(4, slot_one);
    wr32(kFactory, kFakeVtable);
    g_fp_control_word = 0x0F7F;

    GuestCall(0x000F1110).pops(0).result(Result::None).run();

    EXPECT_EQ(order.addresses(),
              (std::vector<uint32_t>{0x0016989A, 0x000E3240, 0x000E4160, 0x000E06F0, kSlotOne,   0x000E56B0,
                                     0x000E4570, 0x000E45C0, 0x000E3BD0, 0x000E3AC0, 0x000E47E0, 0x000E03B0,
                                     0x000E1880, 0x0004B6E0, 0x00036520, 0x000E7B10, 0x000E73A0, 0x000E6FE0,
                                     0x000E6E00, 0x000E6AE0, 0x00046EA0, 0x000E7340, 0x000E7230, 0x000E82E0,
                                     0x00020010, 0x000E9510, 0x000E9050}));
    EXPECT_EQ(slot_one.calls.at(0).arg(0), 0u);
    EXPECT_EQ(console.calls.at(0).arg(0), 0u);
    EXPECT_EQ(start.calls.at(0).arg(0), 1u);
    EXPECT_EQ(pads.calls.size(), 1u);
    EXPECT_EQ(rd16(kFoundWord), 0x0F7Fu);
    EXPECT_EQ(rd16(kSetWord), 0x0C7Fu);
    EXPECT_EQ(g_fp_control_word & 0xFFFF, 0x0C7Fu);
    expect_table();
}

// The film player's start-up is entered with the start-up's own frame gone:
// it returns to the start-up's caller.
TEST_F(GameStartup, EndsInTheFilmPlayersStartUp) {
    CallOrder order;
    for (uint32_t a : {0x000E3240u, 0x000E4160u, 0x000E06F0u, 0x000E56B0u, 0x000E4570u, 0x000E45C0u, 0x000E3BD0u,
                       0x000E3AC0u, 0x000E47E0u, 0x000E03B0u, 0x000E1880u, 0x0004B6E0u, 0x00036520u, 0x000E7B10u,
                       0x000E6FE0u, 0x000E6E00u, 0x000E6AE0u, 0x00046EA0u, 0x000E7230u, 0x000E82E0u, 0x00020010u,
                       0x000E9510u})
        order.fake(a, 0);
    order.fake(0x0016989A, 8);
    order.fake(0x000E73A0, 0);
    order.fake(0x000E7340, 0);
    FakeFn& slot_one = order.fake(0, 4, kSlotOne);
    FakeVtable(kFakeVtable).slot(4, slot_one);
    wr32(kFactory, kFakeVtable);
    FakeFn& film = order.fake(0x000E9050, 0);
    GuestCall(0x000F1110).ra(0x00054321).pops(0).result(Result::None).run();
    ASSERT_EQ(film.calls.size(), 1u);
    EXPECT_EQ(film.calls[0].ra, 0x00054321u);
    EXPECT_EQ(film.calls[0].esp, 0x0119FFF0u - 4) << "the start-up's frame is removed first";
}

TEST_F(GameStartup, SineTableAlone) {
    g_fp_control_word = 0x037F;
    EXPECT_EQ(GuestCall(0x000F89C0).pops(0).result(Result::Eax).run().eax, 0x8D397Cu);
    EXPECT_EQ(rd16(kFoundWord), 0x037Fu);
    EXPECT_EQ(rd16(kSetWord), 0x007Fu);
    EXPECT_EQ(g_fp_control_word & 0xFFFF, 0x007Fu);
    expect_table();
    EXPECT_EQ(rd32(kTable - 4), 0u) << "nothing before the table";
}

TEST_F(GameStartup, ResourceFactoryConstructorAndDestructors) {
    const uint32_t object = heap(16);
    EXPECT_EQ(GuestCall(0x000F1090).ecx(object).pops(0).result(Result::Eax).run().eax, object);
    EXPECT_EQ(rd32(object), kFactoryVtable);

    // The body: the empty routine runs between the two stores.
    {
        FakeFn empty(0x000D3BA0, 0);
        empty.body([object](const FakeCall& c) {
            EXPECT_EQ(c.ecx, object);
            EXPECT_EQ(rd32(object), kFactoryVtable);
        });
        wr32(object, 0x11111111);
        GuestCall(0x000F10A0).ecx(object).pops(0).result(Result::None).run();
        EXPECT_EQ(empty.calls.size(), 1u);
        EXPECT_EQ(rd32(object), kBaseVtable);
    }
    wr32(object, 0x11111111);
    GuestCall(0x000F1060).ecx(object).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(object), kBaseVtable);

    // The deleting destructors free only for flag bit 0.
    struct Case {
        uint32_t routine, flags;
        bool body_call, freed;
    } cases[] = {{0x000F10F0, 0, true, false}, {0x000F10F0, 1, true, true}, {0x000F10F0, 2, true, false},
                 {0x000F10F0, 3, true, true},  {0x000F1070, 0, false, false}, {0x000F1070, 1, false, true},
                 {0x000F1070, 0xFFFFFFFE, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " flags " << c.flags);
        FakeFn empty(0x000D3BA0, 0);
        FakeFn release(0x000FFDE6, 0);
        release.args(1);
        wr32(object, 0x11111111);
        EXPECT_EQ(GuestCall(c.routine).ecx(object).args({c.flags}).pops(4).result(Result::Eax).run().eax, object);
        EXPECT_EQ(rd32(object), kBaseVtable);
        EXPECT_EQ(empty.calls.size(), c.body_call ? 1u : 0u);
        ASSERT_EQ(release.calls.size(), c.freed ? 1u : 0u);
        if (c.freed) EXPECT_EQ(release.calls[0].arg(0), object);
    }
}

}  // namespace
