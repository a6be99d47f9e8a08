// The copy into mapped buffer memory: every byte arrives, whatever the
// alignment of either side, and nothing past the destination is touched.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/raw_batch.h"

namespace VAVODO_TEST_FILE {

// Copies a byte pattern with rt_copy_wc for a table of lengths and alignments, then compares the
// result and looks for changed guard bytes on both sides. The destination is first aligned to 16
// bytes, so dst_skew is its exact misalignment.
TEST(RtCopy, EveryByteArrivesAndNothingPastIt) {
    struct Row {
        uint32_t bytes, dst_skew, src_skew;
    };
    const Row rows[] = {{0, 0, 0},    {4, 0, 0},     {60, 0, 0},   {64, 0, 0},    {65, 0, 1},
                        {128, 4, 0},  {200, 8, 3},   {4096, 12, 0}, {4108, 4, 7},  {100003, 0, 2},
                        {256, 2, 0},  {257, 1, 1},   {63, 12, 5},  {1 << 16, 0, 0}};
    for (const Row& r : rows) {
        // Alignment and skew take at most 15 + 12 = 27 of the 64 spare bytes, leaving at least 37
        // guard bytes behind the copy. The 16 spare source bytes cover the largest source skew, 7.
        std::vector<uint8_t> src(size_t{r.bytes} + 16), dst(size_t{r.bytes} + 64, 0xEE);
        for (size_t i = 0; i < src.size(); i++) src[i] = static_cast<uint8_t>(i * 131 + 7);
        const size_t align = (16 - reinterpret_cast<uintptr_t>(dst.data()) % 16) % 16;
        uint8_t* to = dst.data() + align + r.dst_skew;
        const uint8_t* from = src.data() + r.src_skew;
        rt_copy_wc(to, from, r.bytes);
        size_t wrong = 0;
        for (uint32_t i = 0; i < r.bytes; i++) wrong += to[i] != from[i];
        EXPECT_EQ(wrong, 0u) << r.bytes << " bytes, skews " << r.dst_skew << "/" << r.src_skew;
        for (uint8_t* p = dst.data(); p < to; p++) EXPECT_EQ(*p, 0xEE) << "before the destination";
        for (uint8_t* p = to + r.bytes; p < dst.data() + dst.size(); p++) EXPECT_EQ(*p, 0xEE) << "past the end";
    }
}

}  // namespace
