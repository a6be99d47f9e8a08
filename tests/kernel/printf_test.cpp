// The guest formatters: directives rebuilt for the host formatter, arguments
// read from the guest stack or argument list, bounded output; the debug print.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "kernel/bridge.h"
#include "kernel/printf_format.h"
#include "support/guest_fixture.h"
#include "support/guest_suite.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

const uint32_t kArgs = 0x00180000;   // guest esp for the bridges
const uint32_t kList = 0x00190000;   // an argument list (8-aligned)
const uint32_t kFormat = 0x00200000;
const uint32_t kOut = 0x00210000;
const uint32_t kStrA = 0x00220000, kStrB = 0x00220100, kCount = 0x00220200;

// Builds a guest argument area as 32-bit guest code pushes it: 4-byte
// slots, an 8-byte value in the next two slots with no alignment.
class ArgWriter {
public:
    explicit ArgWriter(uint32_t at) : at_(at) {}
    ArgWriter& word(uint32_t v) {
        wr32(at_, v);
        at_ += 4;
        return *this;
    }
    ArgWriter& quad(uint64_t v) {
        wr64(at_, v);
        at_ += 8;
        return *this;
    }
    ArgWriter& real(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        return quad(v);
    }

private:
    uint32_t at_;
};

class Printf : public vavodo_test::GuestMemorySuite {
protected:
    void SetUp() override {
        vavodo_fill(kList, 0, 0x100);
        vavodo_fill(kOut, '#', 0x400);
        vavodo_copy_in(kStrA, "abc", 4);
        vavodo_copy_in(kStrB, "hello world", 12);
    }
    static void put_format(const char* f) { vavodo_copy_in(kFormat, f, uint32_t(strlen(f) + 1)); }
    static std::string out_text() { return reinterpret_cast<const char*>(vavodo_host(kOut)); }

    // Formats through the walker with the arguments at kList.
    std::string format(const char* f, uint32_t size = 512, int* count = nullptr) {
        put_format(f);
        int n = bridge_format_printf(reinterpret_cast<char*>(vavodo_host(kOut)), size,
                                     reinterpret_cast<const char*>(vavodo_host(kFormat)), kList);
        if (count) *count = n;
        std::string s = out_text();
        EXPECT_EQ(size_t(n), s.size()) << f;
        return s;
    }

    uint32_t call(void (*bridge)(), std::initializer_list<uint32_t> args) {
        return vavodo_test::call_at(kArgs, bridge, args);
    }

    vavodo_test::GuestThread thread_;
};

TEST_F(Printf, WidthAlignmentAndPadding) {
    struct Case {
        const char* format;
        std::initializer_list<uint32_t> words;
        const char* want;
    } cases[] = {
        {"%5d|%-5d|%05d", {42, 42, 42}, "   42|42   |00042"},
        {"%*d", {uint32_t(-4), 7}, "7   "},
        {"%*d|", {4, 7}, "   7|"},
        {"%-*d|", {uint32_t(-3), 1}, "1  |"},
        {"%.*s|", {uint32_t(-1), kStrA}, "|"},
        {"%.*s|", {2, kStrA}, "ab|"},
        {"%.2s|%10s|%-4s|", {kStrB, kStrA, kStrA}, "he|       abc|abc |"},
        {"%s", {0}, "(null)"},
        {"%d %i %u", {uint32_t(-5), 7, uint32_t(-1)}, "-5 7 4294967295"},
        {"%x %X %#x %o %#o", {255, 255, 255, 8, 8}, "ff FF 0xff 10 010"},
        {"%+d % d %+.3d", {5, 5, 5}, "+5  5 +005"},
        {"%hd %hhd %hu %hhx", {0x12345678, 0x1FF, 0xFFFF, 0x1AB}, "22136 -1 65535 ab"},
        {"%ld %lu %lx", {uint32_t(-2), 3, 0xABC}, "-2 3 abc"},
        {"%c%c%3c", {'o', 'k', '!'}, "ok  !"},
        {"%p %#p", {0x1234, 0x1234}, "00001234 0x001234"},
        {"%10p|", {0xAB}, "000000ab|"},
        {"100%%", {}, "100%"},
        {"%S|%w|%Z|%d", {9}, "%S|%w|%Z|9"},
        {"%-08.3S|%d", {3}, "%S|3"},
        {"plain", {}, "plain"},
        {"", {}, ""},
        {"end%", {}, "end"},
        {"end%-5", {}, "end"},
    };
    for (const Case& c : cases) {
        uint32_t k = 0;
        for (uint32_t w : c.words) wr32(kList + 4 * k++, w);
        EXPECT_EQ(format(c.format), c.want) << c.format;
    }
}

TEST_F(Printf, EightByteArgumentsTakeTheNextTwoSlots) {
    ArgWriter(kList).word(1).quad(0x123456789ABCDEF0ull).word(2);
    EXPECT_EQ(format("%d %llx %d"), "1 123456789abcdef0 2");
    ArgWriter(kList).word(1).quad(uint64_t(-5)).quad(0xFFull);
    EXPECT_EQ(format("%d %I64d %qX"), "1 -5 FF");
    ArgWriter(kList).quad(0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(format("%llu"), "18446744073709551615");
    ArgWriter(kList).word(3).real(2.5).word(4).real(-0.125);
    EXPECT_EQ(format("%d %.2f %d %g"), "3 2.50 4 -0.125");
    ArgWriter(kList).real(12345.678).real(12345.678).real(12345.678).real(12345.678);
    // Exponents have three digits on both tiers, as the console printed them.
    EXPECT_EQ(format("%e|%10.1f|%-10.2E|%G"), "1.234568e+004|   12345.7|1.23E+004 |12345.7");
    // A double after an odd number of words starts at the very next slot.
    ArgWriter(kList).word(7).real(0.1).word(9);
    EXPECT_EQ(format("%d %f %d"), "7 0.100000 9");
}

TEST_F(Printf, CountDirective) {
    ArgWriter(kList).word(kStrA).word(kCount).word(0).word(7);
    wr32(kCount, 0xDEADBEEF);
    EXPECT_EQ(format("%s!%n%n%d"), "abc!7");
    EXPECT_EQ(rd32(kCount), 4u);
}

TEST_F(Printf, BoundedOutputTruncatesAndCounts) {
    struct Case {
        const char* format;
        uint32_t size;
        const char* want;
    } cases[] = {
        {"abcdef", 4, "abc"}, {"abcdef", 1, ""}, {"abcdef", 7, "abcdef"}, {"%s", 5, "hell"},
        {"%14s", 3, "  "},     {"x%%y", 3, "x%"}, {"", 8, ""},
    };
    for (const Case& c : cases) {
        wr32(kList, kStrB);
        wr32(kList + 4, 1);
        vavodo_fill(kOut, '#', 32);
        int n = -1;
        EXPECT_EQ(format(c.format, c.size, &n), c.want) << c.format << " size " << c.size;
        EXPECT_EQ(n, int(strlen(c.want)));
        EXPECT_EQ(rd8(kOut + c.size), '#') << "nothing past the size";
    }
    vavodo_fill(kOut, '#', 8);
    put_format("abc");
    EXPECT_EQ(bridge_format_printf(reinterpret_cast<char*>(vavodo_host(kOut)), 0,
                                   reinterpret_cast<const char*>(vavodo_host(kFormat)), kList),
              0);
    EXPECT_EQ(rd8(kOut), '#');
}

TEST_F(Printf, LongFieldsStopAtTheTemporary) {
    wr32(kList, 1);
    int n = 0;
    std::string s = format("%1000d|", 2048, &n);
    EXPECT_EQ(s.size(), 512u);  // 511 characters of the field, then '|'
    EXPECT_EQ(s.back(), '|');
}

TEST_F(Printf, VariadicBridgesReadTheGuestStack) {
    put_format("%s=%d");
    // RtlSprintf(buffer, format, ...): arguments from the third stack word.
    EXPECT_EQ(call(bridge_RtlSprintf, {kOut, kFormat, kStrA, 12}), 6u);
    EXPECT_EQ(out_text(), "abc=12");
    // RtlSnprintf(buffer, size, format, ...): from the fourth.
    EXPECT_EQ(call(bridge_RtlSnprintf, {kOut, 5, kFormat, kStrB, 3}), 4u);
    EXPECT_EQ(out_text(), "hell");
    put_format("abcdef");
    EXPECT_EQ(call(bridge_RtlSnprintf, {kOut, 4, kFormat}), 3u);
    EXPECT_EQ(out_text(), "abc");
    // 64-bit arguments on the stack: the two slots right after the words before.
    put_format("%d %lld");
    EXPECT_EQ(call(bridge_RtlSprintf, {kOut, kFormat, 5, 0x9, 0x1}), 12u);  // 5, 0x1_00000009
    EXPECT_EQ(out_text(), "5 4294967305");
    EXPECT_EQ(call(bridge_RtlSprintf, {0, kFormat, 1}), 0u);
    EXPECT_EQ(call(bridge_RtlSprintf, {kOut, 0, 1}), 0u);
    EXPECT_EQ(call(bridge_RtlSnprintf, {kOut, 8, 0}), 0u);
}

TEST_F(Printf, ArgumentListBridges) {
    put_format("[%-4s|%x]");
    ArgWriter(kList).word(kStrA).word(0xBEEF);
    EXPECT_EQ(call(bridge_RtlVsprintf, {kOut, kFormat, kList}), 11u);
    EXPECT_EQ(out_text(), "[abc |beef]");
    EXPECT_EQ(call(bridge_RtlVsnprintf, {kOut, 6, kFormat, kList}), 5u);
    EXPECT_EQ(out_text(), "[abc ");
    EXPECT_EQ(call(bridge_RtlVsprintf, {kOut, kFormat, 0}), 0u);
    EXPECT_EQ(call(bridge_RtlVsnprintf, {kOut, 6, 0, kList}), 0u);
    EXPECT_EQ(call(bridge_RtlVsnprintf, {0, 6, kFormat, kList}), 0u);
}

TEST_F(Printf, OutputIsCutAtTheWindowEnd) {
    // A size running past the window is cut to it; with the buffer 1 byte
    // before the end only the terminator fits. (That page is unmapped here, so
    // the test only checks that the walk stops; it would crash otherwise.)
    put_format("abc");
    EXPECT_EQ(call(bridge_RtlSnprintf, {kOut, 0xFFFFFFFF, kFormat}), 3u);
    EXPECT_EQ(out_text(), "abc");
}

TEST_F(Printf, DebugPrintWritesTheFormatUnformatted) {
    put_format("x=%d");
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_DbgPrint, {kFormat, 5}), 0u);
    EXPECT_EQ(call(bridge_DbgPrint, {0}), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x=%d\n");
    std::string longer(600, 'L');
    vavodo_copy_in(kFormat, longer.c_str(), 601);
    testing::internal::CaptureStderr();
    call(bridge_DbgPrint, {kFormat});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(512, 'L') + "\n");
}

TEST_F(Printf, HostForms) {
    char buffer[16];
    EXPECT_EQ(xbox_RtlSprintf(buffer, "%d-%s", 7, "x"), 3);
    EXPECT_STREQ(buffer, "7-x");
    EXPECT_EQ(xbox_RtlSnprintf(buffer, 4, "%s", "abcdef"), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(xbox_RtlSnprintf(buffer, 0, "%s", "abcdef"), 0);
}

}  // namespace
