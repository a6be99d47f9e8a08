// Named-object attributes, the millisecond timeout conversion and the debug
// text output.
#include <gtest/gtest.h>

#include <string>

#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks three small guest routines by their results in guest memory or on the error stream: one
// fills an attributes record and its counted string, one converts milliseconds, one logs text. The
// first two return the address of what they filled, so a caller can pass the result straight on.
class NamesAndTimeouts : public XapiTest {};

TEST_F(NamesAndTimeouts, AttributesNameTheObjectDirectory) {
    const uint32_t attributes = heap(12), string = heap(8), name = heap(16);
    ImagePlanter().cstr(name, "Loader");
    GuestCallResult r = GuestCall(0x000FB7C1).args({attributes, string, name}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(r.eax, attributes);
    EXPECT_EQ(rd32(attributes), 0xFFFFFFFCu);
    EXPECT_EQ(rd32(attributes + 4), string);
    EXPECT_EQ(rd32(attributes + 8), 0x80u);
    // "Loader" has six characters, seven with the terminator; the string points at the caller's
    // text, which must therefore outlive it.
    EXPECT_EQ(rd16(string), 6u);
    EXPECT_EQ(rd16(string + 2), 7u);
    EXPECT_EQ(rd32(string + 4), name);
}

TEST_F(NamesAndTimeouts, MillisecondsBecomeNegativeUnits) {
    // A millisecond is 10000 units of 100 ns, negative for a relative time. The count is unsigned
    // and the product needs 64 bits: 0xFFFFFFFE gives -42949672940000. 0xFFFFFFFF means no
    // timeout, so the result is null.
    struct Case {
        uint32_t ms;
        bool null;
        uint64_t units;
    } cases[] = {
        {0xFFFFFFFE, false, 0xFFFFD8F000004E20ull},
        {1, false, static_cast<uint64_t>(-10000ll)},
        {0, false, 0},
        {0xFFFFFFFF, true, 0x5555555555555555ull},  // untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const uint32_t timeout = heap(8);
        wr64(timeout, 0x5555555555555555ull);
        GuestCallResult r = GuestCall(0x000FB7E9).args({timeout, c.ms}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.null ? 0u : timeout);
        EXPECT_EQ(rd64(timeout), c.units);
    }
}

TEST_F(NamesAndTimeouts, DebugTextGetsOneLineEnd) {
    struct Case {
        const char* text;
        const char* logged;
    } cases[] = {{"loading", "[GUEST] loading\n"}, {"done\n", "[GUEST] done\n"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t text = heap(32);
        ImagePlanter().cstr(text, c.text);
        // Capture starts just before the call, so earlier output cannot enter the comparison.
        testing::internal::CaptureStderr();
        GuestCall(0x000FB78F).args({text}).pops(4).run();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.logged);
    }
}

}  // namespace
