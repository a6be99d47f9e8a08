// The event heap's helpers and the runtime's playing list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kRuntime = 0x00350000, kHeap = 0x00351000, kArray = 0x00352000, kEvents = 0x00353000;
const uint32_t kTime = 0x00354000, kSound = 0x00355000;

uint32_t event(uint32_t n) { return kEvents + 0x40 * n; }
void set_due(uint32_t e, uint32_t low, uint32_t high) {
    wr32(e + 24, low);
    wr32(e + 28, high);
}

class EventHeap : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kHeap, kArray);
        wr32(kHeap + 4, 8);
        wr32(kHeap + 8, 0);
    }
    static uint32_t slot_of(uint32_t slot) { return rd32(kArray + 4 * (slot - 1)); }
    static void move(uint32_t i, uint32_t j) {
        GuestCall(0x00137A6B).ecx(kHeap).args({i, j}).pops(8).result(Result::None).run();
    }
    static void swap(uint32_t i, uint32_t j) {
        GuestCall(0x00137A9C).ecx(kHeap).args({i, j}).pops(8).result(Result::None).run();
    }
};

// Five events driven through moves and swaps: each element's slot number
// follows it.
TEST_F(EventHeap, MovesAndSwapsKeepEverySlotNumber) {
    for (uint32_t n = 0; n < 5; n++) {
        wr32(kArray + 4 * n, event(n));
        wr16(event(n) + 8, static_cast<uint16_t>(n + 1));
        wr16(event(n) + 10, 0xBEEF);
    }
    wr32(kHeap + 8, 5);
    swap(1, 5);
    swap(2, 4);
    swap(3, 3);
    move(3, 3);
    EXPECT_EQ(slot_of(3), event(2)) << "i = j changes nothing";
    move(6, 1);
    EXPECT_EQ(slot_of(1), 0u);
    move(1, 4);
    EXPECT_EQ(slot_of(4), 0u);
    const std::vector<uint32_t> expected = {event(1), event(3), event(2), 0, event(0), event(4)};
    for (uint32_t s = 1; s <= 6; s++) {
        SCOPED_TRACE(s);
        EXPECT_EQ(slot_of(s), expected[s - 1]);
        if (expected[s - 1] != 0) {
            EXPECT_EQ(rd16(expected[s - 1] + 8), s);
            EXPECT_EQ(rd16(expected[s - 1] + 10), 0xBEEFu) << "the word beside it kept";
        }
    }
}

TEST_F(EventHeap, TheEarliestDueTimeAndTheComparisons) {
    wr32(kTime, 0xA5A5A5A5);
    wr32(kTime + 4, 0xA5A5A5A5);
    EXPECT_EQ(GuestCall(0x00137E1D).ecx(kHeap).args({kTime}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kTime), 0xA5A5A5A5u);
    set_due(event(0), 0x89ABCDEF, 0x01234567);
    wr32(kArray, event(0));
    wr32(kHeap + 8, 1);
    EXPECT_EQ(GuestCall(0x00137E1D).ecx(kHeap).args({kTime}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(kTime), 0x89ABCDEFu);
    EXPECT_EQ(rd32(kTime + 4), 0x01234567u);

    struct Row {
        uint32_t low, high, t_low, t_high;
        uint32_t due;
        uint8_t order;  // the event against another due at t
    };
    const Row rows[] = {
        {5, 0, 5, 0, 1, 0},
        {4, 0, 5, 0, 1, 0xFF},
        {6, 0, 5, 0, 0, 1},
        {0, 0xFFFFFFFF, 0, 0, 1, 0xFF},                 // negative high word: earlier
        {0x80000000, 0, 0x7FFFFFFF, 0, 0, 1},           // low words unsigned
        {0, 1, 0xFFFFFFFF, 0, 0, 1},
        {0xFFFFFFFF, 0x7FFFFFFF, 0, 0x80000000, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.high) + ":" + std::to_string(r.low));
        set_due(event(1), r.low, r.high);
        set_due(event(2), r.t_low, r.t_high);
        wr32(kTime, r.t_low);
        wr32(kTime + 4, r.t_high);
        EXPECT_EQ(GuestCall(0x001379C9).ecx(event(1)).args({kTime}).pops(4).result(Result::Eax).run().eax, r.due);
        g_eax = 0x12345600;
        EXPECT_EQ(GuestCall(0x001379E8).ecx(event(1)).args({event(2)}).pops(4).result(Result::Al).run().eax & 0xFF,
                  r.order);
    }
}

TEST_F(EventHeap, SizingAndFreeingTheArray) {
    FakeFn alloc(0x00137197, 8), free_block(0x001371E1, 8);
    alloc.returns_eax(kArray);
    wr32(kHeap + 4, 3);
    EXPECT_EQ(GuestCall(0x00137A39).ecx(kHeap).args({50}).pops(4).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(alloc.calls.size(), 1u);
    EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x4000000E, 200}));
    EXPECT_EQ(rd32(kHeap), kArray);
    EXPECT_EQ(rd32(kHeap + 4), 50u);
    alloc.returns_eax(0);
    EXPECT_EQ(GuestCall(0x00137A39).ecx(kHeap).args({80}).pops(4).result(Result::Eax).run().eax, 0x8007000Eu);
    EXPECT_EQ(rd32(kHeap), 0u);
    EXPECT_EQ(rd32(kHeap + 4), 50u) << "the capacity only on success";
    GuestCall(0x00137A1D).ecx(kHeap).pops(0).result(Result::None).run();
    EXPECT_EQ(free_block.calls.size(), 0u);
    EXPECT_EQ(rd32(kHeap), 0x4000000Eu);
    wr32(kHeap, kArray);
    GuestCall(0x00137A1D).ecx(kHeap).pops(0).result(Result::None).run();
    ASSERT_EQ(free_block.calls.size(), 1u);
    EXPECT_EQ(free_block.calls[0].args, (std::vector<uint32_t>{0x4000000E, kArray}));
    EXPECT_EQ(rd32(kHeap), 0x4000000Eu);
}

TEST_F(EventHeap, ThePlayingList) {
    empty_lists({kRuntime + 0x5C});
    const uint32_t other = 0x00355100;
    audio_runtime::list_append(kRuntime + 0x5C, other + 24);
    wr32(kSound + 36, 1);
    EXPECT_EQ(GuestCall(0x00137AF7).ecx(kRuntime).args({kSound}).pops(4).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(rd32(kSound + 36), 2u);
    EXPECT_EQ(rd32(kRuntime + 0x5C + 4), kSound + 24) << "at the tail";
    EXPECT_EQ(rd32(other + 24), kSound + 24);
    FakeFn release(0x00138FB8, 4);
    release.returns_eax(1);
    EXPECT_EQ(GuestCall(0x00137AD1).args({kSound}).pops(4).result(Result::Eax).run().eax, 1u);
    ASSERT_EQ(release.calls.size(), 1u);
    EXPECT_EQ(release.calls[0].arg(0), kSound);
    EXPECT_EQ(rd32(kSound + 24), kSound + 24);
    EXPECT_EQ(rd32(kSound + 28), kSound + 24);
    EXPECT_EQ(rd32(other + 24), kRuntime + 0x5C);
}

TEST_F(EventHeap, ClearingWordBits) {
    wr16(kTime, 0xFFFF);
    wr16(kTime + 2, 0x1234);
    GuestCall(0x001379C5).ecx(kTime).edx(0xFFFF00F0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd16(kTime), 0x00F0u);
    EXPECT_EQ(rd16(kTime + 2), 0x1234u);
}

}  // namespace
