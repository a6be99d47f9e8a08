// The runtime's formatters: one table of (format, argument words, text) on
// sprintf, then vsprintf, the bounded and the wide bounded forms. The same
// texts on both tiers (the digits are the walker's own).
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/mapped_ram.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest's formatters at their image addresses with a format planted at kFormat, then
// compares the text left at kOut and the length answered in eax. The big table passes through
// sprintf_words, which writes the values to kList and hands over that list's address; the other
// forms get their values as call arguments. kOut and kFormat are shared by the tests, so each call
// plants its own format first, and checks that look past the text's end fill kOut with a marker
// beforehand.
const uint32_t kOut = 0x00300000, kFormat = 0x00310000, kText = 0x00320000, kWide = 0x00320100,
               kCount = 0x00320200, kList = 0x00330000;

// A double takes two argument words, the low half first: 0.5 is 0x3FE0000000000000, so lo gives 0
// and hi gives 0x3FE00000.
uint32_t lo(double d) {
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(d));
}
uint32_t hi(double d) {
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(d) >> 32);
}

// Reads up to the first zero byte with no other bound, so it fits only output that must be
// terminated; the cut forms are read by other means.
std::string narrow_out(uint32_t at = kOut) {
    std::string s;
    for (uint8_t c; (c = rd8(at + static_cast<uint32_t>(s.size()))) != 0;) s += static_cast<char>(c);
    return s;
}

// Takes a count instead of looking for a terminator, so a caller can ask for one unit more and see
// whether a terminator or an untouched marker follows the text.
std::u16string wide_out(uint32_t n) {
    std::u16string s;
    for (uint32_t i = 0; i < n; i++) s += static_cast<char16_t>(rd16(kOut + 2 * i));
    return s;
}

class CrtFormat : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The wide text holds one unit that fits a byte (0xE9) and one that does not (0x4E00), so
        // narrow output shows both outcomes: the byte itself, then '?'.
        ImagePlanter().cstr(kText, "abc").wstr(kWide, u"w\u00e9\u4e00");
    }
    // sprintf with the format and the words as its values.
    std::string sprintf_words(const char* format, const std::vector<uint32_t>& words, uint32_t* result = nullptr) {
        ImagePlanter().cstr(kFormat, format);
        // Without this fill a missing terminator could hide behind an old zero; with it, '#'
        // characters join the text read back and its size no longer equals eax.
        for (uint32_t i = 0; i < 64; i++) wr8(kOut + i, '#');
        // GuestCall takes an initializer list: the values go through vsprintf's
        // list as well, so both entries see the same words.
        for (size_t i = 0; i < words.size(); i++) wr32(kList + 4 * static_cast<uint32_t>(i), words[i]);
        GuestCallResult r = GuestCall(0x00100E08).args({kOut, kFormat, kList}).pops(0).result(Result::Eax).run();
        std::string via_list = narrow_out();
        EXPECT_EQ(r.eax, via_list.size()) << format;
        if (result) *result = r.eax;
        return via_list;
    }
};

TEST_F(CrtFormat, TheGrammarPrintsAsTheConsoleRuntimeDid) {
    const double tenth = 0.1, big = 100000.0, third = 1.0 / 3.0;
    const double inf = std::bit_cast<double>(0x7FF0000000000000ull);
    // The two NaNs differ in the sign bit alone, yet print differently: 1.#QNAN0 for this one and
    // -1.#IND00 for the negative one.
    const double qnan = std::bit_cast<double>(0x7FF8000000000000ull);
    const double ind = std::bit_cast<double>(0xFFF8000000000000ull);
    struct Case {
        const char* format;
        // One entry per 32-bit slot, not per directive: 64-bit integers and doubles use two, low
        // half first. {0xFFFFFFFB, 0xFFFFFFFF} is -5 and {0, 1} is 4294967296.
        std::vector<uint32_t> words;
        const char* want;
    } cases[] = {
        {"%d|%i|%u", {uint32_t(-5), 7, uint32_t(-1)}, "-5|7|4294967295"},
        {"%5d|%-5d|%05d|%+d|% d", {42, 42, 42, 42, 42}, "   42|42   |00042|+42| 42"},
        {"%*d|%-*d|%*d", {4, 7, 3, 1, uint32_t(-3), 2}, "   7|1  |2  "},
        {"%.3d|%.0d|%08.3d", {5, 0, 5}, "005||     005"},
        {"%x|%X|%#x|%#X|%o|%#o|%#x", {255, 255, 255, 255, 8, 8, 0}, "ff|FF|0xff|0XFF|10|010|0"},
        {"%hd|%hu|%ld|%lx", {0x12345678, 0xFFFF8000, uint32_t(-2), 0xABC}, "22136|32768|-2|abc"},
        {"%I64d|%lld|%I64x", {0xFFFFFFFB, 0xFFFFFFFF, 0, 1, 0x89ABCDEF, 0x01234567},
         "-5|4294967296|123456789abcdef"},
        {"%c%c|%3c|%-3c|", {'o', 'k', '!', '?'}, "ok|  !|?  |"},
        {"%s|%5s|%-5s|%.2s|%.*s|", {kText, kText, kText, kText, 1, kText}, "abc|  abc|abc  |ab|a|"},
        {"%s|%.3s|", {0, 0}, "(null)|(nu|"},
        {"%S|%ls|%hs", {kWide, kWide, kText}, "w\xe9?|w\xe9?|abc"},
        {"%p|%12p|%-10p|", {0x1234, 0xAB, 0xCD}, "00001234|    000000AB|000000CD  |"},
        {"100%%|%5%|%y", {}, "100%|%|y"},
        {"%f|%.2f|%10.3f|%-8.1f|%+.0f|%#.0f", {lo(tenth), hi(tenth), lo(2.675), hi(2.675), lo(-1.5), hi(-1.5),
          lo(0.25), hi(0.25), lo(2.5), hi(2.5), lo(3.0), hi(3.0)},
         "0.100000|2.67|    -1.500|0.3     |+3|3."},
        {"%e|%E|%.2e|%.0e|%e", {lo(big), hi(big), lo(third), hi(third), lo(-12345.678), hi(-12345.678), lo(5e-300),
          hi(5e-300), lo(0.0), hi(0.0)},
         "1.000000e+005|3.333333E-001|-1.23e+004|5e-300|0.000000e+000"},
        {"%g|%g|%g|%G|%#g|%.3g|%g", {lo(big), hi(big), lo(1e6), hi(1e6), lo(0.0001), hi(0.0001), lo(1e-5), hi(1e-5),
          lo(1.5), hi(1.5), lo(1234.5), hi(1234.5), lo(0.0), hi(0.0)},
         "100000|1e+006|0.0001|1E-005|1.50000|1.23e+003|0"},
        {"%f|%f|%e|%g|%f|%10f|", {lo(inf), hi(inf), lo(-inf), hi(-inf), lo(qnan), hi(qnan), lo(ind), hi(ind),
          lo(-0.0), hi(-0.0), lo(inf), hi(inf)},
         "1.#INF00|-1.#INF00|1.#QNAN0|-1.#IND00|-0.000000|  1.#INF00|"},
        // A double after an odd number of words starts at the very next slot.
        {"%d %f %d", {7, lo(0.5), hi(0.5), 9}, "7 0.500000 9"},
        {"%.1f", {lo(0.05), hi(0.05)}, "0.1"},  // 0.05 is a little above 1/20 in binary
        {"%.0f|%.0f", {lo(0.5), hi(0.5), lo(1e21), hi(1e21)}, "1|1000000000000000000000"},
        {"plain", {}, "plain"},
        {"end%", {}, "end"},
    };
    for (const Case& c : cases) EXPECT_EQ(sprintf_words(c.format, c.words), c.want) << c.format;
}

TEST_F(CrtFormat, SprintfTakesItsValuesFromItsOwnStack) {
    ImagePlanter().cstr(kFormat, "%s=%d");
    GuestCallResult r =
        GuestCall(0x000FF763).args({kOut, kFormat, kText, uint32_t(-12)}).pops(0).result(Result::Eax).run();
    // The count leaves out the terminator: "abc=-12" is 7 characters.
    EXPECT_EQ(r.eax, 7u);
    EXPECT_EQ(narrow_out(), "abc=-12");
}

TEST_F(CrtFormat, CountIsStoredOnlyIntoMappedWords) {
    // Needed for the refusal below: without a layout every address counts as mapped, page zero
    // included.
    MappedRam ram;
    wr32(kCount, 0xDEADBEEF);
    // The refused %n still uses up its word; otherwise %d would print 16, the value of 0x10,
    // instead of 5.
    EXPECT_EQ(sprintf_words("ab%n|%n%d", {kCount, 0x10, 5}), "ab|5");  // 0x10: page 0, not mapped
    EXPECT_EQ(rd32(kCount), 2u);
}

TEST_F(CrtFormat, BoundedFormsCutWithoutTerminatorAndAnswerMinusOne) {
    struct Case {
        uint32_t size;
        // The full length when the text fits, even with no room for its terminator; 0xFFFFFFFF is
        // -1 as eax holds it.
        uint32_t result;
        const char* written;  // the bytes from kOut up to the first '#'
    } cases[] = {
        {8, 6, "abc=12"},           // room: text and terminator
        {7, 6, "abc=12"},           // terminator just fits
        {6, 6, "abc=12"},           // exactly full: no terminator, the count
        {5, 0xFFFFFFFF, "abc=1"},   // one past full: cut, -1
        {0, 0xFFFFFFFF, ""},
    };
    ImagePlanter().cstr(kFormat, "%s=%d");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Sixteen markers reach past the largest size and the six-character text, so the scan
        // below always meets a '#' unless the call overruns them all, and a byte written beyond
        // the bound shows up in the comparison.
        for (uint32_t i = 0; i < 16; i++) wr8(kOut + i, '#');
        GuestCallResult r =
            GuestCall(0x0010128D).args({kOut, c.size, kFormat, kText, 12}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.result);
        std::string written;
        for (uint32_t i = 0; rd8(kOut + i) != '#'; i++) written += static_cast<char>(rd8(kOut + i));
        // A terminator is expected only if the text leaves a spare byte: length 6 in size 7 has
        // one, length 6 in size 6 has none.
        const bool terminated = c.result != 0xFFFFFFFF && c.result < c.size;
        // The zero is built by count because a "\0" literal would convert to an empty string and
        // the terminator would go unchecked.
        EXPECT_EQ(written, std::string(c.written) + (terminated ? std::string(1, '\0') : ""));
    }
}

// A character takes the low byte of its word (narrow) or the low 16 bits
// (wide; in narrow text a unit above 0xFF prints as '?'). Each bit of the
// word alone (with 'A' for bits above a byte), every bit but the kept ones,
// every bit.
TEST_F(CrtFormat, CharactersTakeTheLowBitsOfTheirWord) {
    // Each expectation serves two directives. In narrow formats %c and %hc share narrow_c, %lc and
    // %C share narrow_lc; in wide formats %c and %lc share wide_c, %hc and %C share wide_hc.
    struct Row {
        uint32_t word;
        uint32_t narrow_c, narrow_lc, wide_c, wide_hc;
    };
    std::vector<Row> rows;
    for (uint32_t k = 0; k < 32; k++) {
        const uint32_t bit = 1u << k;
        // From bit 8 up, 'A' keeps the low byte nonzero, as a zero character would end narrow_out
        // early. Bit 8 gives 0x141: 'A' where a byte is kept, '?' for narrow %lc, 0x141 for wide
        // %c.
        if (k < 8)
            rows.push_back({bit, bit, bit, bit, bit});
        else if (k < 16)
            rows.push_back({bit | 'A', 'A', '?', bit | 'A', 'A'});
        else
            rows.push_back({bit | 'A', 'A', 'A', 'A', 'A'});
    }
    rows.push_back({0xFFFFFF41, 'A', '?', 0xFF41, 'A'});
    rows.push_back({0xFFFF0041, 'A', 'A', 'A', 'A'});
    // 0xFF is the highest unit that narrow text prints as itself rather than as '?'.
    rows.push_back({0xFFFF00FF, 0xFF, 0xFF, 0xFF, 0xFF});
    rows.push_back({0xFFFFFFFF, 0xFF, '?', 0xFFFF, 0xFF});
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "word " << r.word);
        const std::string narrow = sprintf_words("%c|%lc|%C|%hc|", {r.word, r.word, r.word, r.word});
        const char c = static_cast<char>(r.narrow_c), lc = static_cast<char>(r.narrow_lc);
        const std::string want_narrow{c, '|', lc, '|', lc, '|', c, '|'};
        EXPECT_EQ(narrow, want_narrow);
        // Planted again for each row because sprintf_words has just put its narrow format at the
        // same address.
        ImagePlanter().wstr(kFormat, u"%c|%hc|%C|%lc|");
        GuestCallResult w = GuestCall(0x001014A0)
                                .args({kOut, 64, kFormat, r.word, r.word, r.word, r.word})
                                .pops(0)
                                .result(Result::Eax)
                                .run();
        const char16_t wc = static_cast<char16_t>(r.wide_c), hc = static_cast<char16_t>(r.wide_hc);
        const std::u16string want{wc, u'|', hc, u'|', hc, u'|', wc, u'|'};
        // Stops the test on a wrong length, since wide_out would take an answer of -1 as some four
        // billion units to read.
        ASSERT_EQ(w.eax, want.size());
        EXPECT_EQ(wide_out(w.eax), want);
    }
}

TEST_F(CrtFormat, WideFormTakesWideTextForSAndNarrowForUpperS) {
    ImagePlanter().wstr(kFormat, u"\ufeff%s|%S|%c%C|%hs|%ls|%d");
    GuestCallResult r = GuestCall(0x001014A0)
                            .args({kOut, 64, kFormat, kWide, kText, 0x4E00, 'n', kText, kWide, 42})
                            .pops(0)
                            .result(Result::Eax)
                            .run();
    const std::u16string want = u"\ufeffw\u00e9\u4e00|abc|\u4e00n|abc|w\u00e9\u4e00|42";
    ASSERT_EQ(r.eax, want.size());
    // One unit past the count, to show that the terminator was written.
    EXPECT_EQ(wide_out(r.eax + 1), want + u'\0');
    // Cut: at most count units, no terminator, -1.
    for (uint32_t i = 0; i < 8; i++) wr16(kOut + 2 * i, 0x2323);
    // The bound counts units, not bytes: three take the leading 0xFEFF, 'w' and 0xE9, and 0x4E00
    // no longer fits.
    r = GuestCall(0x001014A0).args({kOut, 3, kFormat, kWide, kText, 0, 0, kText, kWide, 0}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0xFFFFFFFFu);
    // The fourth unit still holds its 0x2323 marker, so neither text nor terminator went past the
    // bound.
    EXPECT_EQ(wide_out(4), std::u16string(u"\ufeffw\u00e9\u2323"));
}

}  // namespace
