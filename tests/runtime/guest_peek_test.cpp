// The guest memory probe: VAVODO_PEEK items, pointer chains through the
// mapped-window test, and "??" for what cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "runtime/address_space.h"
#include "runtime/diagnostics.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

// Runs the memory probe once on a given item list and returns what it wrote to stderr, which the
// tests compare as exact text. The variable is cleared and the environment reset again before
// returning, so no list carries over into the next test. Most tests use a fixture that maps guest
// memory and plants a short pointer chain in it, while the last runs with no memory at all.
std::string peek(const char* items, const char* label) {
    mk_setenv("VAVODO_PEEK", items);
    mk_env_reset_for_tests();
    testing::internal::CaptureStderr();
    xbox_PeekSample(label);
    std::string out = testing::internal::GetCapturedStderr();
    mk_setenv("VAVODO_PEEK", nullptr);
    mk_env_reset_for_tests();
    return out;
}

class GuestPeek : public testing::Test {
protected:
    void SetUp() override {
        // The chain runs 0x00200000 to 0x00300000 to 0x00400000, so "[[0x00200000]]+4" ends at
        // 0x00400004 and reads 12345678.
        wr32(0x00200000, 0x00300000);  // a pointer
        wr32(0x00300008, 0xAABBCCDD);
        wr32(0x00300000, 0x00400000);  // and a pointer to a pointer
        wr32(0x00400004, 0x12345678);
        wr32(0x00210000, 0x11223344);
        wr32(0x00220000, 0);  // a null pointer
    }
    // Built with the fixture, before SetUp runs, so the writes there have memory behind them.
    vavodo_test::GuestLayout layout_;
};

struct PeekCase {
    const char* name;
    const char* items;
    const char* expected;
};

class GuestPeekItems : public GuestPeek, public testing::WithParamInterface<PeekCase> {};

TEST_P(GuestPeekItems, Line) {
    EXPECT_EQ(peek(GetParam().items, "peek"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, GuestPeekItems,
    testing::Values(
        PeekCase{"pointer_plus_offset_and_plain", "[0x00200000]+8,0x00210000",
                 "  peek: [00300008]=AABBCCDD [00210000]=11223344\n"},
        PeekCase{"two_deep", "[[0x00200000]]+4", "  peek: [00400004]=12345678\n"},
        PeekCase{"decimal", "2162688", "  peek: [00210000]=11223344\n"},
        PeekCase{"unmapped", "0x90000000", "  peek: [90000000]=??\n"},
        PeekCase{"below_ram", "[0x1000]+8", "  peek: [00001008]=??\n"},
        PeekCase{"null_pointer", "[0x00220000]+0x00210000", "  peek: [00210000]=??\n"},
        PeekCase{"last_word_of_ram", "0x03FFFFFC", "  peek: [03FFFFFC]=00000000\n"},
        PeekCase{"apertures", "0xFD000000,0xFF0FFFFC,0x87FFFFFC",
                 "  peek: [FD000000]=00000000 [FF0FFFFC]=00000000 [87FFFFFC]=00000000\n"},
        PeekCase{"nonsense", "xyz,,0x00210000", "  peek: [00000000]=?? [00000000]=?? [00210000]=11223344\n"}),
    [](const testing::TestParamInfo<PeekCase>& info) { return std::string(info.param.name); });

TEST_F(GuestPeek, LabelHeadsTheLine) {
    EXPECT_EQ(peek("0x00210000", "exit peek"), "  exit peek: [00210000]=11223344\n");
    EXPECT_EQ(peek("0x00210000", nullptr), "  peek: [00210000]=11223344\n");
}

TEST_F(GuestPeek, TrappedPagesAreNotRead) {
    // The address lies in ordinary RAM, so only the changed protection can make it unreadable.
    ASSERT_TRUE(xbox_protect_range(0x00250000, 0x1000, PLAT_PROT_NONE));
    EXPECT_EQ(peek("0x00250000", "peek"), "  peek: [00250000]=??\n");
    xbox_protect_range(0x00250000, 0x1000, PLAT_PROT_RW);
}

TEST_F(GuestPeek, UnsetPrintsNothing) {
    EXPECT_EQ(peek(nullptr, "peek"), "");
}

// Each item takes 11 characters, so 23 fill 253 and the cut leaves "0x", which is read as address
// 0 and makes the 24th item. Without the limit all 28 items in the list would print.
TEST_F(GuestPeek, OnlyTheFirst255CharactersAreRead) {
    std::string list;
    while (list.size() < 300) list += "0x00210000,";  // 23 whole items in 255 characters, then "0x"
    std::string out = peek(list.c_str(), "peek");
    size_t items = 0;
    // Every printed item, including the first after the label, has a space before its bracket, so
    // this counts items.
    for (size_t at = out.find(" ["); at != std::string::npos; at = out.find(" [", at + 1)) items++;
    EXPECT_EQ(items, 24u);
    EXPECT_NE(out.find("=11223344 [00000000]=??\n"), std::string::npos) << out;
}

TEST(GuestPeekWithoutMemory, PrintsNothing) {
    EXPECT_EQ(peek("0x00210000", "peek"), "");
}

}  // namespace
