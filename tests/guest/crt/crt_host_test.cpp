// The quick sort, setjmp and longjmp, and the copy routine's unreached tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "crt_host_call.h"
#include "guest/crt/crt.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the host's sort and setjmp routines through host_call on data laid out in guest memory,
// then reads that memory back. The sort gets its comparison as a guest address, kCompare, where a
// FakeFn stands in: it reads the elements it is pointed at and leaves its answer in g_eax. The
// setjmp test works on the global guest registers instead, setting them before the call and
// looking for them in the buffer.
const uint32_t kArray = 0x00400000, kCompare = 0x00051000;

class CrtHost : public GuestCodeTest {};

TEST_F(CrtHost, QuickSortOrdersThroughTheGuestComparison) {
    // Elements of 12 bytes: a signed key first, then its original position.
    FakeFn compare(kCompare, 0);
    compare.args(2).body([](const FakeCall& c) {
        // The keys are compared as signed numbers, since the descending and random patterns hold
        // negative ones.
        const int32_t a = int32_t(rd32(c.arg(0))), b = int32_t(rd32(c.arg(1)));
        g_eax = uint32_t(a < b ? -1 : a > b ? 1 : 0);
    });
    uint32_t seed = 12345;
    // The fixed seed gives the same keys on each run. Results lie in 0 to 49, so random keys run
    // from -25 to 24 and 500 of them must repeat.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 50; };
    struct Case {
        const char* name;
        uint32_t count;
        int pattern;  // 0 ascending, 1 descending, 2 all equal, 3 pseudo-random
    } cases[] = {
        {"empty", 0, 3}, {"one", 1, 3},        {"two descending", 2, 1}, {"eight", 8, 3},
        {"nine", 9, 1},  {"fifty random", 50, 3}, {"200 equal", 200, 2}, {"300 ascending", 300, 0},
        {"300 descending", 300, 1}, {"500 random", 500, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> keys;
        for (uint32_t i = 0; i < c.count; i++) {
            const int32_t key = c.pattern == 0 ? int32_t(i) : c.pattern == 1 ? -int32_t(i) : c.pattern == 2 ? 7
                                                                                                    : int32_t(next()) - 25;
            keys.push_back(key);
            wr32(kArray + 12 * i, uint32_t(key));
            wr32(kArray + 12 * i + 4, i);
            wr32(kArray + 12 * i + 8, 0xC0DE0000 + i);
        }
        // A guard word right behind the last element; with a count of zero it sits at kArray
        // itself, so the empty case shows that nothing is written.
        wr32(kArray + 12 * c.count, 0xFEEDFACE);
        host_call(crt_qsort, {kArray, c.count, 12, kCompare});
        std::sort(keys.begin(), keys.end());
        // Marks original positions already met, so an element copied over another is caught even
        // when their keys are equal. The order among equal keys is not checked.
        std::vector<bool> seen(c.count);
        for (uint32_t i = 0; i < c.count; i++) {
            EXPECT_EQ(int32_t(rd32(kArray + 12 * i)), keys[i]) << i;
            const uint32_t origin = rd32(kArray + 12 * i + 4);
            // Must stop the test here, because origin indexes seen on the next line.
            ASSERT_LT(origin, c.count);
            EXPECT_FALSE(seen[origin]) << "each element once";
            seen[origin] = true;
            EXPECT_EQ(rd32(kArray + 12 * i + 8), 0xC0DE0000 + origin) << "elements move whole";
        }
        EXPECT_EQ(rd32(kArray + 12 * c.count), 0xFEEDFACEu) << "nothing past the array";
    }
}

TEST_F(CrtHost, QuickSortStaysInsideTheArrayWithAnInconsistentComparison) {
    FakeFn compare(kCompare, 0);
    uint32_t n = 0;
    // The answers cycle through -1, 0 and 1 whatever the elements are, so no order satisfies them;
    // n is unsigned and 0 - 1 wraps to 0xFFFFFFFF, which is -1 in eax.
    compare.args(2).body([&](const FakeCall&) { g_eax = (n++ % 3) - 1; });
    for (uint32_t i = 0; i < 100; i++) wr32(kArray + 4 * i, i);
    wr32(kArray - 4, 0xFEEDFACE);
    wr32(kArray + 400, 0xFEEDFACE);
    host_call(crt_qsort, {kArray, 100, 4, kCompare});
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < 100; i++) got.push_back(rd32(kArray + 4 * i));
    // The resulting order means nothing here; sorted, the values must be 0 to 99 again, so a lost
    // or doubled element shows as a mismatch.
    std::sort(got.begin(), got.end());
    for (uint32_t i = 0; i < 100; i++) EXPECT_EQ(got[i], i) << "a permutation of the elements";
    EXPECT_EQ(rd32(kArray - 4), 0xFEEDFACEu);
    EXPECT_EQ(rd32(kArray + 400), 0xFEEDFACEu);
}

TEST_F(CrtHost, SetjmpFillsTheBufferAndAnUnknownLongjmpStops) {
    const uint32_t buffer = 0x00410000;
    // Four different values, so that a register saved in the wrong slot is noticed.
    g_ebp = 0xEB;
    g_ebx = 0xB0;
    g_edi = 0xD1;
    g_esi = 0x51;
    wr32(g_fs_base, 0x0119FF00);
    const uint32_t esp = g_esp;
    host_call(crt_setjmp, {buffer});
    EXPECT_EQ(g_eax, 0u);
    // host_call pushes one argument and then the return address 0x00012345, so the routine starts
    // with the stack pointer at esp - 8; both are expected in the buffer, followed by the word at
    // g_fs_base.
    const uint32_t want[] = {0xEB, 0xB0, 0xD1, 0x51, esp - 8, 0x00012345, 0x0119FF00, 0xFFFFFFFF, 0x56433230, 0};
    for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(rd32(buffer + 4 * i), want[i]) << i;
    // No setjmp filled 0x00420000. The death test runs the call in a child process, so the stop
    // does not end this one.
    EXPECT_DEATH(host_call(crt_longjmp, {0x00420000, 1}), "longjmp to 0x00420000: no host frame holds that buffer");
}

TEST_F(CrtHost, TheCopyRoutinesFragmentIsRefusedWhenReached) {
    expect_unreached({0x001011FC});
}

}  // namespace
