// The guest attribute formats the card reads untouched, and the descriptor
// words built from them.
#include <gtest/gtest.h>

#include "gpu/raw_format.h"

namespace VAVODO_TEST_FILE {

struct Row {
    uint32_t type, size;
    bool bgra;
    bool taken;
    uint32_t format, bytes;
};

TEST(RawFormat, TheTableOfReadableFormats) {
    const Row rows[] = {
        // colour bytes: only four of them, only when the device reads BGRA vertex data
        {0, 4, true, true, 87, 4},   {0, 4, false, false, 0, 0}, {0, 3, true, false, 0, 0},
        {0, 1, true, false, 0, 0},
        // normalised shorts: no three-component form
        {1, 1, false, true, 58, 2},  {1, 2, false, true, 37, 4}, {1, 3, false, false, 0, 0},
        {1, 4, false, true, 13, 8},
        // floats: every size
        {2, 1, false, true, 41, 4},  {2, 2, false, true, 16, 8}, {2, 3, false, true, 6, 12},
        {2, 4, false, true, 2, 16},
        // normalised bytes: no three-component form
        {4, 1, false, true, 61, 1},  {4, 2, false, true, 49, 2}, {4, 3, false, false, 0, 0},
        {4, 4, false, true, 28, 4},
        // unnormalised shorts, packed normals, unknown types, bad sizes
        {5, 2, true, false, 0, 0},   {6, 1, true, false, 0, 0},  {3, 4, true, false, 0, 0},
        {7, 4, true, false, 0, 0},   {0xFF, 4, true, false, 0, 0}, {2, 0, true, false, 0, 0},
        {2, 5, true, false, 0, 0},
    };
    for (const Row& r : rows) {
        g_raw_bgra = r.bgra;
        raw_fmt f{0xDEAD, 0xBEEF};
        const bool taken = raw_format(r.type, r.size, &f);
        EXPECT_EQ(taken, r.taken) << "type " << r.type << " size " << r.size;
        if (!taken) {
            EXPECT_EQ(f.format, 0xDEADu) << "a declined format leaves the answer alone";
            continue;
        }
        EXPECT_EQ(f.format, r.format) << "type " << r.type << " size " << r.size;
        EXPECT_EQ(f.bytes, r.bytes) << "type " << r.type << " size " << r.size;
    }
    g_raw_bgra = false;
}

TEST(RawFormat, DescriptorWords) {
    EXPECT_EQ(raw_desc_word(2, 0), 0x00000002u);
    EXPECT_EQ(raw_desc_word(87, 12), 0x00000C57u);
    EXPECT_EQ(raw_desc_word(28, 2044), 0x0007FC1Cu);
    EXPECT_EQ(raw_desc_format(RAW_DESC_ABSENT), 2u);
    EXPECT_EQ(raw_desc_offset(RAW_DESC_ABSENT), 0u);
    EXPECT_EQ(raw_desc_slot(RAW_DESC_ABSENT), 1u);
    EXPECT_EQ(raw_desc_slot(raw_desc_word(13, 2040)), 0u);
    EXPECT_EQ(raw_desc_offset(raw_desc_word(13, 2040)), 2040u);
}

}  // namespace
