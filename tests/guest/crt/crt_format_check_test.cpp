// The checks of image data before a formatter reads it: a format's
// directives against the kinds of the values given (each directive kind
// alone, the ones no caller may give, fewer and more directives), the
// length bound at its last accepted and first refused byte, and formats
// and texts that run into memory the layout does not map.
#include <gtest/gtest.h>

#include <string>

#include "guest/crt/crt.h"
#include "runtime/guest_memory.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/mapped_ram.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kFormat = 0x00310000, kMax = 64;

class CrtFormatCheck : public GuestCodeTest {};

TEST_F(CrtFormatCheck, DirectivesAgainstTheKindsGiven) {
    const struct {
        const char* format;
        const char* kinds;
        bool takes;
    } cases[] = {
        {"plain text", "", true},
        {"%d %i %u %o %x %X", "iiiiii", true},
        {"%c %C %p", "iii", true},
        {"%e %E %f %g %G", "fffff", true},
        {"%s %hs", "ss", true},
        {"%hS", "s", true},  // narrow by its size alone
        {"%-08.3d|%+5s|%#x", "isi", true},
        {"100%% %q %y", "", true},  // '%' and unknown conversions take nothing
        {"count %d", "ii", true},   // fewer directives than values
        {"count %d of %d", "i", false},
        {"%s", "i", false},
        {"%d", "s", false},
        {"%f", "i", false},
        {"%d", "f", false},
        {"%n", "i", false},
        {"%lld", "i", false},
        {"%I64d", "i", false},
        {"%ls", "s", false},
        {"%S", "s", false},
        {"%*d", "ii", false},
        {"%.*d", "ii", false},
        {"trailing %", "", true},  // the format ends inside its directive
    };
    for (const auto& c : cases) {
        ImagePlanter().cstr(kFormat, c.format);
        EXPECT_EQ(crt_format_takes(kFormat, c.kinds, kMax), c.takes) << c.format << " with (" << c.kinds << ")";
    }
    EXPECT_FALSE(crt_format_takes(0, "", kMax)) << "no format";
}

TEST_F(CrtFormatCheck, TheFormatEndsWithinTheBound) {
    // The terminator at the last byte of the bound, then one past it.
    ImagePlanter().cstr(kFormat, std::string(kMax - 1, 'a'));
    EXPECT_TRUE(crt_format_takes(kFormat, "", kMax));
    ImagePlanter().cstr(kFormat, std::string(kMax, 'a'));
    EXPECT_FALSE(crt_format_takes(kFormat, "", kMax));
    // A directive cut by the bound ends there.
    ImagePlanter().cstr(kFormat, std::string(kMax - 2, 'a') + "%d");
    EXPECT_FALSE(crt_format_takes(kFormat, "i", kMax));
    ImagePlanter().cstr(kFormat, "abc");
    EXPECT_TRUE(crt_text_ends(kFormat, 4)) << "the terminator at the last byte";
    EXPECT_FALSE(crt_text_ends(kFormat, 3));
    EXPECT_FALSE(crt_text_ends(0, 4)) << "no text";
}

// Without a memory layout every byte of the window counts as mapped, up to
// its last: a span that would run past it does not wrap to page zero.
TEST_F(CrtFormatCheck, TheWindowsLastByteIsTheLastMapped) {
    EXPECT_TRUE(crt_bytes_mapped(0xFFFFFFFC, 4));
    EXPECT_FALSE(crt_bytes_mapped(0xFFFFFFFC, 5));
    EXPECT_FALSE(crt_bytes_mapped(0xFFFFFFFF, 2));
}

TEST_F(CrtFormatCheck, MemoryTheLayoutDoesNotMap) {
    const uint32_t end = 0x00400000;  // the first unmapped byte
    MappedRam ram(end);
    // A text whose terminator is the last mapped byte ends; one more
    // character runs into the unmapped page.
    ImagePlanter().cstr(end - 4, "abc");
    EXPECT_TRUE(crt_text_ends(end - 4, kMax));
    EXPECT_TRUE(crt_format_takes(end - 4, "", kMax));
    ImagePlanter().cstr(end - 4, "abcd");
    EXPECT_FALSE(crt_text_ends(end - 4, kMax));
    EXPECT_FALSE(crt_format_takes(end - 4, "", kMax));
    EXPECT_FALSE(crt_text_ends(0x7FFF0000, kMax));
    EXPECT_FALSE(crt_text_ends(0x00000004, kMax)) << "page zero";
    EXPECT_TRUE(crt_bytes_mapped(end - 7, 7));
    EXPECT_FALSE(crt_bytes_mapped(end - 7, 8));
}

}  // namespace VAVODO_TEST_FILE
