// The save-game manager's construction and destruction, the stopwatch on
// the clock seam, the save to write, the save message and the free bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/time_services.h"
#include "runtime/clock.h"
#include "save_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Runs the save manager's own routines on guest memory with a counter that moves only when a test
// adds to s_now, so elapsed times can be compared exactly. SetUp installs that clock and plants
// the constants the routines read; each test then calls one routine or a short sequence and checks
// the manager's fields by offset from L. Array construction, destruction and the disk-space query
// are replaced by recording fakes where a test needs their arguments or order.
constexpr uint32_t L = kLoaderAt;

uint64_t s_now = 0;
uint64_t stepped_counter() {
    return s_now;
}
uint64_t tsc_frequency() {
    return 733333333;
}

class SaveManager : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        s_now = 1000;
        // The overrides go in before the time services are reset, and the reset comes before the
        // first read, so that the anchor is taken from the stepped counter at 1000.
        mk_clock_overrides_for_tests({nullptr, stepped_counter, tsc_frequency});
        time_services_reset_for_tests();
        // The first read anchors the counter: from here on it reads s_now - 1000.
        (void)xbox_ReadTimeStampCounter();
        // The planted values come back in the tests: 1.25 scales the stopwatch, 0.125 lies between
        // the message cases 0.1 and 2.5, 0x51 lands at L + 0x2186A0, and 3 is the language the
        // constructor stores at L.
        ImagePlanter().f32(0x18AC38, 1.25f).f32(0x18AC58, 0.125f).u32(0x17D6B8, 0x51).u32(0x1D7FE0, 3);
    }
    void TearDown() override {
        mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
        time_services_reset_for_tests();
        GuestCodeTest::TearDown();
    }
    // The routine leaves its result on the x87 stack, so it is read as a double without being
    // rounded to float first.
    static double elapsed(uint32_t watch) {
        return GuestCall(0x000F0BA0).ecx(watch).pops(0).result(Result::X87).run().st0;
    }
};

TEST_F(SaveManager, ConstructorBuildsTheMemberArraysThenTheScalars) {
    FakeFn arrays(0x000FFEDD, 20), entry(0x000F0980, 0);
    // Filled with a nonzero byte first, so that every zero checked below must have been written by
    // the constructor. The size takes in the last field, 0x218934 plus 4 bytes.
    vavodo_fill(L, 0xCD, 0x218938);
    vavodo_fill(0x6B7A98, 0xCD, 16);
    EXPECT_EQ(GuestCall(0x000F0350).ecx(L).pops(0).result(Result::Eax).run().eax, L);
    ASSERT_EQ(arrays.calls.size(), 3u);
    // The arguments are base, element size, count, constructor and destructor. The arrays lie end
    // to end: 40 + 16 * 8 = 168, 168 + 104 * 9 = 1104, and 1104 + 536 * 4096 = 0x218450, where the
    // current entry starts.
    EXPECT_EQ(arrays.calls[0].args, (std::vector<uint32_t>{L + 40, 16, 8, 0x000EF610, 0x000F0660}));
    EXPECT_EQ(arrays.calls[1].args, (std::vector<uint32_t>{L + 168, 104, 9, 0x000F0170, 0x000EF600}));
    EXPECT_EQ(arrays.calls[2].args, (std::vector<uint32_t>{L + 1104, 536, 4096, 0x000F0980, 0x000F0770}));
    ASSERT_EQ(entry.calls.size(), 1u);
    EXPECT_EQ(entry.calls[0].ecx, L + 0x218450);
    const struct {
        uint32_t offset, value;
    } words[] = {{0, 3},          {32, 0},         {36, 0},         {0x218668, 0},  {0x21866C, 1},
                 {0x218670, 0},   {0x218674, 0},   {0x2186A0, 0x51}, {0x2186C8, 0},  {0x2187CC, 1},
                 {0x2187D0, 0},   {0x2187F8, 0},   {0x218934, 0},   {0x21882C, 0x6B7AA8}, {0x218830, 808}};
    for (const auto& w : words) EXPECT_EQ(rd32(L + w.offset), w.value) << std::hex << w.offset;
    // The 14 words end in save_image, save_data and save_size.
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(rd32(L + 0x2187FC + 4 * k), 0u) << k;
    EXPECT_EQ(rd8(L + 0x218678), 0u);
    EXPECT_EQ(rd16(L + 0x2186CC), 0u);
    EXPECT_EQ(rd16(L + 0x218834), 0u);
    // These 16 bytes lie outside the manager, directly in front of the save buffer at 0x6B7AA8.
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(0x6B7A98 + 4 * k), 0u);
    // The three stopwatches run.
    for (uint32_t w : {0x218680u, 0x2186A8u, 0x2187D8u}) EXPECT_EQ(rd32(L + w + 24), 1u) << std::hex << w;
    // A language the kernel answers out of range is stored as 1.
    wr32(0x1D7FE0, 7);
    GuestCall(0x000F0350).ecx(L).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(L), 1u);
}

TEST_F(SaveManager, DestructorReleasesCurrentThenDestroysInReverseOrder) {
    FakeFn destroy(0x000FFF9D, 16), release_current(0x000F0770, 0);
    std::vector<uint32_t> order;
    // Both fakes add to one list, which shows their order relative to each other: the current
    // entry first, then the arrays from the last to the first, each with the destructor its
    // construction was given.
    release_current.body([&](const FakeCall& c) { order.push_back(c.ecx); });
    destroy.body([&](const FakeCall& c) { order.push_back(c.arg(0)); });
    GuestCall(0x000EFC40).ecx(L).pops(0).result(Result::None).run();
    EXPECT_EQ(order, (std::vector<uint32_t>{L + 0x218450, L + 1104, L + 168, L + 40}));
    EXPECT_EQ(destroy.calls[0].args, (std::vector<uint32_t>{L + 1104, 536, 4096, 0x000F0770}));
    EXPECT_EQ(destroy.calls[1].args, (std::vector<uint32_t>{L + 168, 104, 9, 0x000EF600}));
    EXPECT_EQ(destroy.calls[2].args, (std::vector<uint32_t>{L + 40, 16, 8, 0x000F0660}));
}

TEST_F(SaveManager, StopwatchOnTheClockSeam) {
    const uint32_t w = heap(28);
    // The stopwatch stores its factor as a float, so the quotient is rounded to float before it is
    // widened; without that the exact comparisons below would not hold.
    const double per_tick = double(vavodo_f32(1.25 / 733333333.0));
    // Never started: 0.
    GuestCall(0x000F0C00).ecx(w).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rdf(w), float(per_tick));
    s_now += 5000;
    EXPECT_EQ(elapsed(w), 0.0);
    // Started and read twice.
    GuestCall(0x000F0C00).ecx(w).args({1}).pops(4).result(Result::Eax).run();
    s_now += 733333333;
    EXPECT_EQ(elapsed(w), per_tick * 733333333.0);
    s_now += 100;
    // Reading does not stop or restart the watch: the second result covers all ticks since the
    // start, 733333333 + 100.
    EXPECT_EQ(elapsed(w), per_tick * 733333433.0);
    // Stopped: the total kept, time no longer counts.
    GuestCall(0x000F0B50).ecx(w).pops(0).result(Result::None).run();
    s_now += 999999;
    EXPECT_EQ(elapsed(w), per_tick * 733333433.0);
    // Stopping clears the start stamp at +8; the total at +16 carries the time from then on.
    EXPECT_EQ(rd64(w + 8), 0u);
    // Restarted: the total back to 0.
    EXPECT_EQ(GuestCall(0x000F0B10).ecx(w).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(elapsed(w), 0.0);
    s_now += 7;
    EXPECT_EQ(elapsed(w), per_tick * 7.0);
}

TEST_F(SaveManager, MessageRestartsItsStopwatchOnlyAboveTheThreshold) {
    const uint32_t text = heap(300);
    for (uint32_t i = 0; i < 140; i++) wr16(text + 2 * i, uint16_t('a' + i % 26));
    wr16(text + 280, 0);
    GuestCall(0x000F0C00).ecx(L + 0x2186A8).args({1}).pops(4).result(Result::Eax).run();
    s_now += 40;
    // The rows build on each other. The watch is running at first, so 0.0 stops it with 40 ticks;
    // 0.1 finds it stopped and the 40 stay; 2.5 restarts it from 0; NaN, which compares as not
    // above the threshold, stops it again with 40.
    struct Case {
        float minimum;
        bool running;
    } cases[] = {{0.0f, false}, {0.1f, false}, {2.5f, true}, {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum);
        const uint64_t total = rd64(L + 0x2186A8 + 16);
        const bool was_running = rd32(L + 0x2186A8 + 24) != 0;
        GuestCall(0x000EF860).ecx(L).args({text, 9, vavodo_bits(c.minimum)}).pops(12).result(Result::None).run();
        EXPECT_EQ(rd32(L + 0x2186A8 + 24), c.running ? 1u : 0u);
        // A running watch gains the 40 ticks since the last step when it is stopped, while one
        // already stopped must gain nothing.
        if (!c.running) EXPECT_EQ(rd64(L + 0x2186A8 + 16), was_running ? total + 40 : total) << "earlier total kept";
        else EXPECT_EQ(rd64(L + 0x2186A8 + 16), 0u);
        EXPECT_EQ(rd32(L + 0x2187D0), 9u);
        EXPECT_EQ(rd32(L + 0x2186C8), vavodo_bits(c.minimum));
        EXPECT_EQ(rd16(L + 0x2186CC), 'a');
        EXPECT_EQ(rd16(L + 0x2186CC + 2 * 127), 0u) << "at most 128 characters with the terminator";
        s_now += 40;
    }
}

TEST_F(SaveManager, SettingTheSaveClearsSaveBufferAndPointsBackAtIt) {
    const uint32_t name = heap(16);
    wr16(name, 'Q');
    wr16(name + 2, 0);
    // All 8192 bytes are marked although the save is only 808 long, because the routine has to
    // clear the whole buffer.
    vavodo_fill(0x6B7AA8, 0x77, 8192);
    wr32(L + 0x21882C, 0x00400000);
    EXPECT_EQ(GuestCall(0x000EF740).ecx(L).args({name, 808, 0x12340}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(L + 0x21882C), 0x6B7AA8u);
    EXPECT_EQ(rd32(L + 0x218830), 808u);
    EXPECT_EQ(rd32(L + 0x218828), 0x12340u);
    EXPECT_EQ(rd16(L + 0x218834), 'Q');
    for (uint32_t i = 0; i < 8192; i++) ASSERT_EQ(rd8(0x6B7AA8 + i), 0u) << i;
    EXPECT_EQ(rd8(0x6B7AA8 + 8192), 0u);
}

TEST_F(SaveManager, FreeBytesFromTheDiskSpaceOrZeroWhenItFails) {
    FakeFn space(0x000FA0A3, 16);
    ImagePlanter().cstr(0x00300000, "?:\\").u32(0x1D7FE4, 0x00300000);
    // The selected index, 2, picks the third 104-byte drive record, whose root text is at +8. The
    // four bytes written there read as U, colon, backslash and zero in memory.
    const uint32_t drive = L + 168 + 104 * 2;
    wr32(L + 0x218668, 2);
    wr32(drive + 8, 'U' | (':' << 8) | ('\\' << 16));
    space.body([](const FakeCall& c) {
        wr64(c.arg(1), 0x123456789ull);
        wr64(c.arg(2), 0x900000000ull);
        g_eax = 1;
    });
    // Only the low 32 bits of the first 64-bit answer are returned: 0x123456789 becomes
    // 0x23456789.
    EXPECT_EQ(GuestCall(0x000EF910).ecx(L).pops(0).result(Result::Eax).run().eax, 0x23456789u);
    EXPECT_EQ(space.calls[0].arg(0), drive + 8);
    // This routine is given no manager in ecx and must still reach the same answer.
    EXPECT_EQ(GuestCall(0x000EF490).pops(0).result(Result::Eax).run().eax, 0x23456789u);
    space.body([](const FakeCall& c) {
        // The fake writes a size and then reports failure, so the expected 0 proves that the
        // routine goes by the result and not by the number.
        wr64(c.arg(1), 0x5555);
        g_eax = 0;
    });
    EXPECT_EQ(GuestCall(0x000EF910).ecx(L).pops(0).result(Result::Eax).run().eax, 0u);
}

// There are eight 16-byte slots from L + 40. Slot 5 with only +4 set still counts as unassigned;
// it counts once +8 has also left 0xFFFFFFFF, and 0 is a valid value there.
TEST_F(SaveManager, AnySlotAssigned) {
    for (uint32_t k = 0; k < 8; k++) {
        wr32(L + 40 + 16 * k + 4, 0xFFFFFFFF);
        wr32(L + 40 + 16 * k + 8, 0xFFFFFFFF);
    }
    EXPECT_EQ(GuestCall(0x000EF8C0).ecx(L).pops(0).result(Result::Eax).run().eax, 0u);
    wr32(L + 40 + 16 * 5 + 4, 1);
    EXPECT_EQ(GuestCall(0x000EF8C0).ecx(L).pops(0).result(Result::Eax).run().eax, 0u);
    wr32(L + 40 + 16 * 5 + 8, 0);
    EXPECT_EQ(GuestCall(0x000EF8C0).ecx(L).pops(0).result(Result::Eax).run().eax, 1u);
}

}  // namespace
}  // namespace vavodo_test
