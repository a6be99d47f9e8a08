// The checks default.xbe passes before it is laid out: each bound at its last
// good and first bad value, on images that are otherwise whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/xbe_check.h"
#include "support/xbe_builder.h"

using vavodo_test::XbeBuilder;

namespace VAVODO_TEST_FILE {

// Returns the reason for refusal, or an empty string when the image passes.
std::string check(const std::vector<uint8_t>& image) {
    return xbe_check(image.data(), image.size());
}

// One section of 0x1000 bytes at 0x00011000 (no file data), entry at its start.
XbeBuilder one_section() {
    // The base for the cases below. It ends at 0x00011FFF, so sections added from 0x00020000
    // upward do not overlap it.
    XbeBuilder b;
    b.section(".text", 0x00011000, 0x1000, {}, true);
    return b.entry_point(0x00011000);
}

// Patches a built image in place, in host byte order. There is no bounds check: at + 4 must not
// exceed the image's size.
void put32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    memcpy(image.data() + at, &value, 4);
}

// The plain one_section image must pass here, so that a refusal in the table below can be put down
// to the one thing a case changes.
TEST(XbeCheck, TypicalImagesPass) {
    EXPECT_EQ(check(XbeBuilder::typical().build()), "");
    EXPECT_EQ(check(XbeBuilder::typical().debug_key().build()), "");
    EXPECT_EQ(check(one_section().build()), "");
}

TEST(XbeCheck, EachBoundAtItsLastGoodAndFirstBadValue) {
    // Images are built by a function, called inside the loop, so each is made under the trace that
    // names its case.
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> image;
        std::string wrong;  // a part of the reason; empty: passes
    };
    // Built once up front for its length, which the cases on the headers' size and on section data
    // use as the end of the file.
    const std::vector<uint8_t> whole = one_section().build();
    const uint32_t size = static_cast<uint32_t>(whole.size());
    // Neighbouring rows differ by one where a bound is tested. The section table is at file offset
    // 0x200 and one header takes 56 bytes, so a headers' size of 568 just holds it and 567 does
    // not. A section may end exactly at 0x04000000. Two rows overflow 32 bits: 0xFFFFF000 + 0x2000
    // wraps to 0x1000, and 0xFFFFFFF0 + 0x20 wraps to 0x10, so a plain 32-bit sum would look in
    // range.
    const Case cases[] = {
        {"header, 0x178 bytes", [] { return std::vector<uint8_t>(0x177, 'X'); }, "375 bytes long, shorter than an image header (376"},
        {"signature", [] { return std::vector<uint8_t>(0x178, 'X'); }, "does not begin with the signature"},
        {"base 0x0000FFFF", [] { return one_section().field32(0x104, 0x0000FFFF).build(); }, "base address is 0x0000FFFF, not 0x00010000"},
        {"base 0x00010001", [] { return one_section().field32(0x104, 0x00010001).build(); }, "base address is 0x00010001"},
        {"headers' size = file", [&] { return one_section().header_size(size).build(); }, ""},
        {"headers' size = file + 1", [&] { return one_section().header_size(size + 1).build(); }, "headers' size (" + std::to_string(size + 1) + " bytes)"},
        {"headers' size 0x177", [] { return one_section().header_size(0x177).build(); }, "headers' size (375 bytes)"},
        {"headers' size ends at the table", [] { return one_section().header_size(0x200 + 56).build(); }, ""},
        {"headers' size one short of the table", [] { return one_section().header_size(0x200 + 55).build(); }, "1 section headers at 0x00010200 do not lie within its 567 bytes"},
        {"no sections", [] { return one_section().field32(0x11C, 0).build(); }, "declares 0 sections"},
        {"65 sections",
         [] {
             // One section exists already and the loop adds 64, the last at 0x00060000. They all
             // lie inside guest memory, which leaves the count as the one fault.
             XbeBuilder b = one_section();
             for (uint32_t i = 1; i < 65; i++) b.section("s", 0x00020000 + i * 0x1000, 0x1000);
             return b.build();
         },
         "declares 65 sections (1 to 64"},
        {"64 sections",
         [] {
             // The loop adds 63 to the existing section, which makes 64, the highest count
             // allowed.
             XbeBuilder b = one_section();
             for (uint32_t i = 1; i < 64; i++) b.section("s", 0x00020000 + i * 0x1000, 0x1000);
             return b.build();
         },
         ""},
        {"table inside the fixed header", [] { return one_section().field32(0x120, 0x00010177).build(); }, "section headers at 0x00010177"},
        {"table below the base", [] { return one_section().field32(0x120, 0x0000F000).build(); }, "section headers at 0x0000F000"},
        {"section at 0x00010000", [] { return XbeBuilder().section("a", 0x00010000, 0x2000).entry_point(0x00011000).build(); }, ""},
        {"section at 0x0000FFFF", [] { return XbeBuilder().section("a", 0x0000FFFF, 0x2000).entry_point(0x00011000).build(); }, "section 0 (0x0000FFFF, 8192 bytes) lies outside guest memory"},
        {"section ending at 0x04000000", [] { return one_section().section("hi", 0x03FFF000, 0x1000).build(); }, ""},
        {"section ending at 0x04000001", [] { return one_section().section("hi", 0x03FFF000, 0x1001).build(); }, "section 1 (0x03FFF000, 4097 bytes) lies outside"},
        {"section wrapping round", [] { return one_section().section("hi", 0xFFFFF000, 0x2000).build(); }, "section 1 (0xFFFFF000"},
        {"data ending at the file's end", [&] { return one_section().raw_location(0, size - 16, 16).build(); }, ""},
        {"data one byte past the file's end", [&] { return one_section().raw_location(0, size - 16, 17).build(); }, "section 0's data (file offset 0x" },
        {"data offset near 4 GB", [] { return one_section().raw_location(0, 0xFFFFFFF0, 0x20).build(); }, "file offset 0xFFFFFFF0, 32 bytes) runs past the end"},
        {"entry at the section's last byte", [] { return one_section().entry_point(0x00011FFF).build(); }, ""},
        {"entry just past the section", [] { return one_section().entry_point(0x00012000).build(); }, "entry point (0x00012000 as a retail image"},
        {"entry just before the section", [] { return one_section().entry_point(0x00010FFF).build(); }, "entry point (0x00010FFF"},
        {"debug entry", [] { return one_section().entry_point(0x00011800).debug_key().build(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string said = check(c.image());
        // Passing needs its own branch: searching for an empty string succeeds in any text, so
        // find would accept every refusal.
        if (c.wrong.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.wrong), std::string::npos) << said;
    }
}

TEST(XbeCheck, EveryByteOfTheSignatureCounts) {
    for (size_t i = 0; i < 4; i++) {
        std::vector<uint8_t> image = one_section().build();
        // Flipping one bit always changes the byte, and a fresh image each round keeps the other
        // three intact.
        image[i] ^= 0x20;
        EXPECT_NE(check(image).find("signature"), std::string::npos) << i;
    }
}

TEST(XbeCheck, EverySectionIsChecked) {
    // The bad section is the last of three.
    std::vector<uint8_t> image = one_section().section("b", 0x00020000, 0x1000).section("c", 0x00030000, 0x100).build();
    // Overwrites the address field of the third header: 0x200 + 2 x 56 + 4 = 0x274. The new
    // address lies below 0x00010000, while the first two sections stay good.
    put32(image, 0x200 + 2 * 56 + 4, 0x0000F000);
    EXPECT_NE(check(image).find("section 2 (0x0000F000"), std::string::npos) << check(image);
}

}  // namespace
