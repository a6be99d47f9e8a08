// Value equality, number reading, the conversions in place, the formatted
// error, the short source description and the power-of-two rule.
#include <cmath>
#include <limits>

#include "script_bench.h"
#include "support/mapped_ram.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class ScriptValues : public ScriptBench {};

const uint32_t kNumberFormat = 0x0017AD80;

uint32_t equal(uint32_t a, uint32_t b) {
    return GuestCall(0x000B46F0).args({a, b}).pops(0).result(Result::Eax).run().eax;
}

TEST_F(ScriptValues, EqualityByTag) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int32_t tag_a;
        uint32_t a;
        int32_t tag_b;
        uint32_t b;
        uint32_t expected;
    } cases[] = {
        {"NaN and NaN", kTagNumber, bits(nan), kTagNumber, bits(nan), 0},
        {"0 and -0", kTagNumber, bits(0.0f), kTagNumber, bits(-0.0f), 1},
        {"1.5 and 1.5", kTagNumber, bits(1.5f), kTagNumber, bits(1.5f), 1},
        {"1.5 and 2", kTagNumber, bits(1.5f), kTagNumber, bits(2.0f), 0},
        {"nil and nil, payloads differ", kTagNil, 1, kTagNil, 2, 1},
        {"number and string of its text", kTagNumber, bits(1.0f), kTagString, 0x00700000, 0},
        {"one string", kTagString, 0x00700000, kTagString, 0x00700000, 1},
        {"two strings", kTagString, 0x00700000, kTagString, 0x00700040, 0},
        {"one table", kTagTable, 0x00700100, kTagTable, 0x00700100, 1},
        {"two functions", kTagFunction, 0x00700200, kTagFunction, 0x00700210, 0},
        {"two userdata", kTagUserdata, 8, kTagUserdata, 16, 0},
        {"marks, payloads differ", kTagMark, 0x10, kTagMark, 0x20, 1},
        {"tag 7 and tag 6", 7, 0x10, kTagMark, 0x10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equal(value(c.tag_a, c.a), value(c.tag_b, c.b)), c.expected) << c.name;
    }
}

TEST_F(ScriptValues, ReadsANumberOnlyAsTheWholeText) {
    struct Case {
        const char* text;
        uint32_t ok;
        float number;
    } cases[] = {
        {"  12.5\t\n", 1, 12.5f}, {"-3", 1, -3.0f}, {"0.1", 1, 0.1f},  // rounded to single precision
        {"12abc", 0, 0}, {"", 0, 0}, {"   ", 0, 0}, {"abc", 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t out = heap(4, 4);
        wr32(out, 0xDEADBEEF);
        const uint32_t r = GuestCall(0x000B4750).args({text(c.text), out}).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(r, c.ok) << c.text;
        EXPECT_EQ(rd32(out), c.ok ? bits(c.number) : 0xDEADBEEFu) << c.text;
    }
}

TEST_F(ScriptValues, StringToNumberInPlace) {
    ScriptImageBuilder b;
    const Ref numeric = b.string(" 7.25 "), word = b.string("seven");
    plant(b);
    struct Case {
        const char* name;
        int32_t tag;
        uint32_t payload;
        uint32_t status;
        int32_t tag_after;
        uint32_t payload_after;
    } cases[] = {
        {"numeric string", kTagString, b.at(numeric), 0, kTagNumber, bits(7.25f)},
        {"other string", kTagString, b.at(word), 2, kTagString, b.at(word)},
        {"null reference", kTagString, 0, 2, kTagString, 0},
        {"number", kTagNumber, bits(3.0f), 1, kTagNumber, bits(3.0f)},
        {"table", kTagTable, 0x00700000, 1, kTagTable, 0x00700000},
    };
    for (const Case& c : cases) {
        const uint32_t v = value(c.tag, c.payload);
        EXPECT_EQ(GuestCall(0x000B4FC0).args({v}).pops(0).result(Result::Eax).run().eax, c.status) << c.name;
        EXPECT_EQ(tag_at(v), c.tag_after) << c.name;
        EXPECT_EQ(rd32(v + 4), c.payload_after) << c.name;
    }
}

TEST_F(ScriptValues, NumberToStringFindsTheInternedText) {
    ImagePlanter().cstr(kNumberFormat, "n%g");  // the format is read from the image
    ScriptImageBuilder b;
    const Ref interned = b.string("n2.5");
    const uint32_t state = plant(b);

    const uint32_t found = number_value(2.5f);
    EXPECT_EQ(GuestCall(0x000B5000).args({state, found}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(tag_at(found), kTagString);
    EXPECT_EQ(rd32(found + 4), b.at(interned));

    // No string has the text "n3": the null reference, which reads as no
    // number afterwards instead of reading address 0.
    const uint32_t absent = number_value(3.0f);
    EXPECT_EQ(GuestCall(0x000B5000).args({state, absent}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(tag_at(absent), kTagString);
    EXPECT_EQ(rd32(absent + 4), 0u);
    EXPECT_EQ(GuestCall(0x000B4FC0).args({absent}).pops(0).result(Result::Eax).run().eax, 2u);

    const uint32_t nil = value(kTagNil, 0);
    EXPECT_EQ(GuestCall(0x000B5000).args({state, nil}).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(tag_at(nil), kTagNil);
}

// The image's number format when it does not take the one double (a text,
// an integer, two values, a stored count): the empty text's string; one
// that would write past the 32-byte text: its first 31 characters.
TEST_F(ScriptValues, NumberFormatsThatDoNotTakeTheNumber) {
    ScriptImageBuilder b;
    const Ref empty = b.string(""), cut = b.string(std::string(31, 'n'));
    const Ref full = b.string(std::string(28, 'n') + "2.5"), one_over = b.string(std::string(29, 'n') + "2.");
    const uint32_t state = plant(b);
    const struct {
        std::string format;
        Ref string;
    } rows[] = {
        {"%s", empty},
        {"%d", empty},
        {"%g%g", empty},
        {"%g%n", empty},
        {std::string(28, 'n') + "%g", full},  // up to the text's last character
        {std::string(29, 'n') + "%g", one_over},
        {std::string(40, 'n') + "%g", cut},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        ImagePlanter().cstr(kNumberFormat, row.format);
        const uint32_t v = number_value(2.5f);
        EXPECT_EQ(GuestCall(0x000B5000).args({state, v}).pops(0).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(tag_at(v), kTagString);
        EXPECT_EQ(rd32(v + 4), b.at(row.string));
    }
}

TEST_F(ScriptValues, FormattedErrorIsCutAt279Characters) {
    FakeFn raise(0x0009FEC0, 0);
    raise.args(2);
    std::string seen;
    uint32_t state_seen = 0;
    raise.body([&](const FakeCall& c) {
        state_seen = c.arg(0);
        seen = guest_text(c.arg(1), 1000);
    });
    const uint32_t format = text("bad <%s>");
    GuestCall(0x000B47C0).args({0x00600000, format, text(std::string(300, 'x'))}).pops(0).run();
    ASSERT_EQ(raise.calls.size(), 1u);
    EXPECT_EQ(state_seen, 0x00600000u);
    EXPECT_EQ(seen.size(), 279u);
    EXPECT_EQ(seen.substr(0, 5), "bad <");

    GuestCall(0x000B47C0).args({0x00600000, format, text("short")}).pops(0).run();
    EXPECT_EQ(seen, "bad <short>");
}

TEST_F(ScriptValues, ShortSourceDescription) {
    ImagePlanter()
        .cstr(0x0017ACB8, "T:%s")
        .cstr(0x0017ACA8, "W:%s")
        .cstr(0x0017AC84, "P[%s]")
        .cstr(0x00173D84, "\n\r")
        .cstr(0x0017AC9C, "<string ")
        .cstr(0x0017AC94, "...>");
    const uint32_t n = 24;  // n - 13 = 11, n - 17 = 7
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"=name", "name"},
        {"=abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvw"},
        {"@abcdefghijk", "W:abcdefghijk"},   // exactly n - 13
        {"@abcdefghijkl", "T:bcdefghijkl"},  // one more: its last n - 13
        {"short", "P[short]"},
        {"ab\ncd", "<string ab...>"},
        {"abcdefghij", "<string abcdefg...>"},
    };
    for (const Case& c : cases) {
        const uint32_t out = heap(n, 4);
        GuestCall(0x000B4800).args({out, text(c.source), n}).pops(0).run();
        EXPECT_EQ(guest_text(out, n), c.expected) << c.source;
    }
}

// The short description over damaged image texts: it never writes past
// its n bytes and always ends in them; a format that takes other values
// gives the empty text (logged once), a long one is cut at n - 1
// characters; a source or line-break list that runs out of mapped memory
// reads as the empty text and as no breaks.
TEST_F(ScriptValues, ShortSourceOverDamagedTexts) {
    MappedRam ram;
    auto describe = [&](uint32_t source, uint32_t size = 24) {
        const uint32_t out = heap(size + 8, 4);
        for (uint32_t k = 0; k < size + 8; k++) wr8(out + k, 0xEE);
        GuestCall(0x000B4800).args({out, source, size}).pops(0).run();
        for (uint32_t k = size; k < size + 8; k++) EXPECT_EQ(rd8(out + k), 0xEEu) << "past the buffer at " << k;
        EXPECT_LT(vavodo_guest_strlen(out, size), size) << "ended within it";
        return guest_text(out, size);
    };
    ImagePlanter()
        .cstr(0x0017ACB8, std::string(40, 't') + "%s")
        .cstr(0x0017ACA8, "W:%s%s")
        .cstr(0x0017AC84, "P[%s]")
        .cstr(0x00173D84, "\n\r")
        .cstr(0x0017AC9C, "<string ")
        .cstr(0x0017AC94, "...>");
    testing::internal::CaptureStderr();
    EXPECT_EQ(describe(text("@abc")), "") << "a whole format that takes two texts";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SCRIPT] report format at 0017ACA8 does not take (s)"), std::string::npos) << log;
    EXPECT_EQ(describe(text("@abcdefghijkl")), std::string(23, 't')) << "cut at n - 1";
    EXPECT_EQ(describe(text("ab\ncd"), 12), "<string ...") << "room for less than the prefix and suffix";
    // A source whose last mapped byte is not its end.
    const uint32_t end = MappedRam::kRamBytes;
    for (uint32_t k = 1; k <= 3; k++) wr8(end - k, 'x');
    testing::internal::CaptureStderr();
    EXPECT_EQ(describe(end - 3), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[SCRIPT] source name at 03FFFFFD does not end"),
              std::string::npos);
    ImagePlanter().cstr(end - 4, "abc");
    EXPECT_EQ(describe(end - 4), "P[abc]") << "its end the last mapped byte";
    // A source that ends in the last byte of the 64 KiB read is described;
    // one character more reads as the empty text.
    EXPECT_EQ(describe(text(std::string(0xFFFF, 'a'))), "<string aaaaaaa...>");
    EXPECT_EQ(describe(text(std::string(0x10000, 'a'))), "");
    // Line breaks that end in the last of their 64 bytes break the source;
    // one more and they are none.
    ImagePlanter().cstr(0x00173D84, std::string(62, '\r') + "\n");
    EXPECT_EQ(describe(text("ab\ncd")), "<string ab...>");
    ImagePlanter().cstr(0x00173D84, std::string(63, '\r') + "\n");
    EXPECT_EQ(describe(text("ab\ncd")), "P[ab\ncd]");
    // One byte holds the terminator alone; none is not written at all.
    EXPECT_EQ(describe(text("short"), 1), "");
    const uint32_t none = heap(8, 4);
    for (uint32_t k = 0; k < 8; k++) wr8(none + k, 0xEE);
    GuestCall(0x000B4800).args({none + 4, text("short"), 0}).pops(0).run();
    GuestCall(0x000B4800).args({none + 4, text("@short"), 0}).pops(0).run();
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rd8(none + k), 0xEEu) << "a buffer of no bytes, at " << k;
}

TEST_F(ScriptValues, PowerOfTwoAboveN) {
    const uint32_t cases[][2] = {
        {0, 4}, {3, 4}, {4, 8}, {7, 8}, {8, 16}, {0x7FFFFFFF, 0x80000000u}, {0x80000000u, 0x80000000u}, {0xFFFFFFFFu, 0x80000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GuestCall(0x000B46D0).args({c[0]}).pops(0).result(Result::Eax).run().eax, c[1]) << c[0];
    }
}

}  // namespace
