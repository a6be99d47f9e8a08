// The heap validator itself: a sound heap passes, and each kind of damage
// is named with the block where it shows.
#include <gtest/gtest.h>

#include <functional>

#include "heap_test_support.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Breaks one rule at a time in a sound heap and expects the validator to name it. Each case gets a
// heap of its own, because the damage stays, and a damage function that receives the heap and
// three busy blocks.
class HeapValidatorCheck : public HeapTest {};

TEST_F(HeapValidatorCheck, NamesTheFirstBrokenRule) {
    struct Case {
        const char* rule;
        std::function<void(uint32_t h, uint32_t a, uint32_t b, uint32_t c)> damage;
    } cases[] = {
        {"heap signature", [](uint32_t h, uint32_t, uint32_t, uint32_t) { wr32(h + 0x10, 0); }},
        {"segment signature", [](uint32_t h, uint32_t, uint32_t, uint32_t) { wr32(rd32(h + 0x60) + 0x10, 0); }},
        {"previous_size", [](uint32_t, uint32_t, uint32_t b, uint32_t) { wr16(b - 16 + 2, 9); }},
        {"block of size 0", [](uint32_t, uint32_t a, uint32_t, uint32_t) { wr16(a - 16, 0); }},
        {"free block in no list", [](uint32_t, uint32_t, uint32_t, uint32_t c) { wr8(c - 16 + 5, 0); }},
        {"total_free against the lists", [](uint32_t h, uint32_t, uint32_t, uint32_t) { wr32(h + 0x30, rd32(h + 0x30) + 1); }},
        {"bitmap bit against the list", [](uint32_t h, uint32_t, uint32_t, uint32_t) { wr8(h + 0x160 + 9, 0x01); }},
        {"uncommitted_pages", [](uint32_t h, uint32_t, uint32_t, uint32_t) {
             wr32(rd32(h + 0x60) + 0x30, rd32(rd32(h + 0x60) + 0x30) + 1);
         }},
        {"range_count", [](uint32_t h, uint32_t, uint32_t, uint32_t) { wr32(rd32(h + 0x60) + 0x34, 5); }},
        {"free neighbours not joined", [](uint32_t h, uint32_t a, uint32_t, uint32_t) {
             // a freed block listed by hand next to its free neighbour
             const uint32_t block = a - 16, n = rd16(block);
             // The block is entered properly in its list, the bitmap and the total, so being
             // unjoined is the only thing wrong with it. For 40 bytes n is 4, which gives the list
             // head at h + 0x1A0.
             wr8(block + 5, 0);
             const uint32_t head = h + 0x180 + 8 * n;
             wr32(block + 8, head);
             wr32(block + 12, rd32(head + 4));
             // The old last block is found through the head's back link, so this must come before
             // that link is overwritten.
             wr32(rd32(head + 4), block + 8);
             wr32(head + 4, block + 8);
             wr8(h + 0x160 + n / 8, rd8(h + 0x160 + n / 8) | 1 << (n % 8));
             wr32(h + 0x30, rd32(h + 0x30) + n);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const uint32_t h = create();
        const uint32_t a = allocate(h, 40), x = allocate(h, 60), b = allocate(h, 80), c4 = allocate(h, 100);
        // Keeps a busy block behind c4. When a case marks c4 free, it then has no free neighbour,
        // and the missing list entry is what gets reported.
        allocate(h, 1);
        // Leaves a free block between a and b, the neighbour that the unjoined case needs.
        release(h, x);
        // Shows that a later report comes from the damage alone.
        ASSERT_EQ(validate_heap(h), "");
        c.damage(h, a, b, c4);
        const std::string report = validate_heap(h);
        EXPECT_NE(report.find(c.rule), std::string::npos) << report;
        EXPECT_EQ(report.rfind("0x", 0), 0u) << "starts with the address";
    }
}

}  // namespace
