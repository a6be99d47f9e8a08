// The actor helpers: the counted machine lists (clear, append up to their
// 256 words, the run of every machine's slot +0x00 that sees machines a slot
// call appends), the two getters, the positive-value test against the
// game's zero and the tuning values' registration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// A list is one count word followed by 256 entries, 4 + 4 x 256 = 1028 bytes, with entry n at
// offset 4 + 4 x n.
constexpr uint32_t kList = 0x004105D0, kListBytes = 1028;

class ActorHelpers : public ActorBodiesBench {
protected:
    // Returns the index the word was stored at, which is the count before the append; a full list
    // returns 256, an index no entry has.
    uint32_t append(uint32_t list, uint32_t word) {
        return GuestCall(0x00055B60).ecx(list).args({word}).pops(4).result(Result::Eax).run().eax;
    }
    void run_list(uint32_t list) {
        GuestCall(0x00052E90).ecx(list).pops(0).result(Result::None).run();
    }
};

TEST_F(ActorHelpers, ClearAppendAndTheFullList) {
    // The fill reaches one word past the list, as a guard against a clear or an append that runs
    // over the end.
    vavodo_fill(kList, 0xA5, kListBytes + 4);
    GuestCall(0x00055B70).ecx(kList).pops(0).result(Result::None).run();
    for (uint32_t a = kList; a < kList + kListBytes; a += 4) ASSERT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd32(kList + kListBytes), 0xA5A5A5A5u);
    run_list(kList);  // an empty list calls nothing (a call would not resolve)
    for (uint32_t n = 0; n < 256; n++) ASSERT_EQ(append(kList, 0x1000 + n), n);
    EXPECT_EQ(rd32(kList + 4 + 4 * 255), 0x1000u + 255);
    // The 257th append is refused: it logs, returns 256 and leaves the count at 256, so a later
    // run does not read past the entries.
    const std::string log = captured_log([&] { EXPECT_EQ(append(kList, 0xBAD), 256u); });
    EXPECT_NE(log.find("[ACTOR] machine list full"), std::string::npos) << log;
    EXPECT_EQ(rd32(kList), 256u);
    EXPECT_EQ(rd32(kList + kListBytes), 0xA5A5A5A5u);  // the word after the list
}

// The run has to read the count again after each slot call. A count taken once at the start would
// be 2 here, and the third object would be missed.
TEST_F(ActorHelpers, RunEveryMachineIncludingOnesAppendedOnTheWay) {
    const uint32_t list = heap(kListBytes), vt = heap(16);
    FakeFn slot(0, 0);
    std::vector<uint32_t> objects;
    for (int i = 0; i < 3; i++) {
        objects.push_back(heap(16));
        // The first word of an object is its table address. All three share one table, so a single
        // fake sees each call and ecx tells the objects apart.
        wr32(objects.back(), vt);
    }
    FakeVtable(vt).slot(0x0, slot);
    slot.body([&](const FakeCall& c) {
        if (c.ecx == objects[1]) {  // the second appends the third
            g_ecx = list;
            vavodo_call_args(sub_00055B60, 0x00012345, {objects[2]});
        }
    });
    append(list, objects[0]);
    append(list, objects[1]);
    run_list(list);
    ASSERT_EQ(slot.calls.size(), 3u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(slot.calls[i].ecx, objects[i]);
}

TEST_F(ActorHelpers, Getters) {
    ImagePlanter().u32(0x0019C818, 0x13579BDF).u32(0x0019CA20, 0x2468ACE0);
    EXPECT_EQ(GuestCall(0x00053620).pops(0).result(Result::Eax).run().eax, 0x13579BDFu);
    EXPECT_EQ(GuestCall(0x00055F60).pops(0).result(Result::Eax).run().eax, 0x2468ACE0u);
}

// The test is a strict greater-than against the float planted at 0x0018AC58, not against a literal
// 0. With 0.125 there, 0.125 answers 0 and 0.1250001 answers 1; a NaN on either side makes the
// comparison false and answers 0.
TEST_F(ActorHelpers, PositiveValueAgainstTheGamesZero) {
    const uint32_t character = heap(0x200);
    const struct {
        float value, zero;
        uint32_t answer;
    } cases[] = {
        {0.125f, 0.125f, 0},        {0.1250001f, 0.125f, 1},  {-1.0f, 0.125f, 0},
        {std::nanf(""), 0.125f, 0}, {5.0f, std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        wrf(0x0018AC58, c.zero);
        wrf(character + 0x128, c.value);
        EXPECT_EQ(GuestCall(0x00055FA0).ecx(character).pops(0).result(Result::Al).run().eax & 0xFF, c.answer);
    }
}

TEST_F(ActorHelpers, TuningValuesRegistered) {
    FakeFn registration(0x000E4DC0, 0);
    // The callee pops nothing, so the number of arguments cannot be told from the popped bytes and
    // is given here.
    registration.args(5);
    GuestCall(0x000560D0).pops(0).result(Result::None).run();
    const uint32_t pairs[][2] = {
        {0x001722EC, 0x0019CA24}, {0x001722D4, 0x0019CA38}, {0x001722BC, 0x0019CA30}, {0x001722A4, 0x0019CA3C}};
    ASSERT_EQ(registration.calls.size(), 4u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(registration.calls[i].args, (std::vector<uint32_t>{pairs[i][0], pairs[i][1], vavodo_bits(0.0f),
                                                                     vavodo_bits(10.0f), vavodo_bits(0.1f)}));
}

}  // namespace
