// String tables: the binary search through its register contract at its
// bounds (one entry, three, unsigned ids, duplicates, the lowest index),
// the three lookups over the languages and their fallback, and the loader
// filling a slot's set from the package area.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/text/string_tables.h"
#include "text_bench.h"

using text::StringSlot;

namespace VAVODO_TEST_FILE {
using namespace text_test;

// Checks the string table code from the inside out: the binary search called directly, then the
// three lookups that choose a table by language, then the loader that fills a set. A set is three
// words, the table addresses for languages 0, 1 and 2, and a lookup goes from the set to a table,
// from the id to an entry, and from the entry's offset to the text. The fixture's helpers hide how
// registers and stack carry the arguments. The current language is a global that lookup() and
// quiet() depend on, so a test sets it before relying on their answers.
constexpr uint32_t kNone = 0xFFFFFFFF;

class StringTablesTest : public TextBench {
protected:
    // The id travels in ebx, the highest index in eax, the lowest in ecx, and the address of the
    // entries, not of the table, on the stack. The answer is an index, or kNone.
    uint32_t search(uint32_t table, uint32_t id, uint32_t lowest = 0) {
        g_ebx = id;
        return GuestCall(0x0003FA00)
            .eax(rd32(table + text::StringTable::kHighest))
            .ecx(lowest)
            .args({table + text::StringTable::kEntries})
            .result(Result::Eax)
            .run()
            .eax;
    }
    uint32_t set_of(uint32_t t0, uint32_t t1, uint32_t t2) {
        const uint32_t set = heap(12);
        wr32(set, t0);
        wr32(set + 4, t1);
        wr32(set + 8, t2);
        return set;
    }
    // Takes the language from the global; a missing id gives 0 and one debug print.
    uint32_t lookup(uint32_t set, uint32_t id) {
        return GuestCall(0x0003FA60).ecx(set).args({id}).pops(4).result(Result::Eax).run().eax;
    }
    // Like lookup() but without the print, and an entry that has no text gives 0.
    uint32_t quiet(uint32_t set, uint32_t id) {
        return GuestCall(0x0003FB20).ecx(set).args({id}).pops(4).result(Result::Eax).run().eax;
    }
    // Takes the language as an argument in place of the global, and pops both stack words.
    uint32_t in_language(uint32_t set, uint32_t language, uint32_t id) {
        return GuestCall(0x0003FAD0).ecx(set).args({language, id}).pops(8).result(Result::Eax).run().eax;
    }
    void language(uint32_t n) { wr32(text::kLanguage, n); }
};

// Among equal ids the first probe wins: indices 0 to 2 start at 1, hence index 1 for the table of
// three 20s. The wide table holds ids on both sides of 0x80000000, which a signed comparison would
// order wrongly. With lowest = 2, id 10 at index 0 is out of reach, while 30 at index 2 itself is
// still found.
TEST_F(StringTablesTest, SearchAtItsBounds) {
    const uint32_t one = string_table({{7, u"x"}});
    const uint32_t three = string_table({{10, u"a"}, {20, u"b"}, {30, u"c"}});
    const uint32_t wide = string_table({{10, u"a"}, {0x7FFFFFFF, u"b"}, {0x80000000, u"c"}, {0xFFFFFFF0, u"d"}});
    const uint32_t same = string_table({{20, u"a"}, {20, u"b"}, {20, u"c"}});
    const uint32_t five = string_table({{10, u"a"}, {20, u"b"}, {30, u"c"}, {40, u"d"}, {50, u"e"}});
    struct Case {
        uint32_t table, id, lowest, index;
    } cases[] = {
        {one, 7, 0, 0},          {one, 6, 0, kNone},          {one, 8, 0, kNone},
        {three, 20, 0, 1},       {three, 30, 0, 2},           {three, 10, 0, 0},
        {three, 35, 0, kNone},   {three, 5, 0, kNone},        {three, 15, 0, kNone},
        {three, 25, 0, kNone},   {wide, 0x80000000, 0, 2},    {wide, 0xFFFFFFF0, 0, 3},
        {wide, 0x7FFFFFFF, 0, 1}, {wide, 10, 0, 0},           {wide, 0xFFFFFFFF, 0, kNone},
        {same, 20, 0, 1},        {five, 10, 2, kNone},        {five, 50, 2, 4},
        {five, 30, 2, 3 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(search(c.table, c.id, c.lowest), c.index) << std::hex << c.id;
}

// Unsorted tables show the probes: an id at an index the path never visits
// is not found.
TEST_F(StringTablesTest, SearchProbesTheMiddleThenHalves) {
    // Take 35 in {35, 20, 30}: the probe at 1 reads 20, which is below 35, so the search moves up
    // to index 2, reads 30 and gives up, although index 0 holds the id.
    struct Case {
        std::vector<StringSpec> entries;
        uint32_t id, index;
    } cases[] = {
        {{{10, u"a"}, {20, u"b"}, {5, u"c"}}, 5, kNone},   // probes 1, 0, 0
        {{{5, u"a"}, {20, u"b"}, {5, u"c"}}, 5, 0},        // 1, then 0
        {{{35, u"a"}, {20, u"b"}, {30, u"c"}}, 35, kNone},  // 1, then the highest
        {{{10, u"a"}, {20, u"b"}, {35, u"c"}}, 35, 2},
        {{{20, u"a"}, {10, u"b"}, {30, u"c"}}, 20, kNone},  // 1 (below 20), then the highest
    };
    for (const Case& c : cases) EXPECT_EQ(search(string_table(c.entries), c.id), c.index) << c.id;
}

TEST_F(StringTablesTest, NegativeHighestIndexSearchesNothing) {
    const uint32_t table = string_table({{7, u"x"}});
    // The entry for id 7 is still in memory, so kNone shows that the index stopped the search and
    // not a missing id.
    wr32(table + text::StringTable::kHighest, 0xFFFFFFFF);
    testing::internal::CaptureStderr();
    EXPECT_EQ(search(table, 7), kNone);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[TEXT] string table of highest index -1"),
              std::string::npos);
}

TEST_F(StringTablesTest, LookupsFollowTheLanguage) {
    const uint32_t t0 = string_table({{1, u"one"}, {2, u"two"}, {3, u"", true}});
    const uint32_t t1 = string_table({{1, u"un"}, {5, u"cinq"}});
    // Language 2 has no table here, so its lookups fall back to language 0. The fallback is for
    // the table and not for the id: id 2 in language 1 is missing even though language 0 has it.
    const uint32_t set = set_of(t0, t1, 0);
    struct Case {
        uint32_t language, id;
        std::u16string text;  // "" for 0
    } cases[] = {
        {0, 1, u"one"}, {0, 2, u"two"}, {1, 1, u"un"}, {1, 5, u"cinq"}, {1, 2, u""},
        {2, 2, u"two"}, {3, 1, u"one"}, {0xFFFFFFFF, 2, u"two"},
    };
    for (const Case& c : cases) {
        language(c.language);
        // Counted before both lookups run, so a total of one more print after a miss shows that
        // quiet() added none.
        const size_t prints = print_->calls.size();
        const uint32_t at = lookup(set, c.id);
        // A miss returns 0, which must not be read as a text address; it is compared as an empty
        // string instead.
        EXPECT_EQ(at ? read_wstr(at) : u"", c.text) << c.language << " " << c.id;
        EXPECT_EQ(quiet(set, c.id) ? read_wstr(quiet(set, c.id)) : u"", c.text);
        if (c.text.empty()) {
            ASSERT_EQ(print_->calls.size(), prints + 1);
            EXPECT_EQ(print_->calls.back().args, (std::vector<uint32_t>{text::kMissingIdFormat, c.id}));
        } else {
            EXPECT_EQ(print_->calls.size(), prints);
        }
    }
}

TEST_F(StringTablesTest, EntryWithoutText) {
    const uint32_t t0 = string_table({{3, u"", true}});
    const uint32_t set = set_of(t0, 0, 0);
    // The offset 0 is added to the table's address like any other, so the result is the table and
    // not 0. The id was found, hence no print.
    EXPECT_EQ(lookup(set, 3), t0) << "the table itself";
    EXPECT_EQ(quiet(set, 3), 0u);
    EXPECT_EQ(in_language(set, 0, 3), t0);
    EXPECT_TRUE(print_->calls.empty());
}

TEST_F(StringTablesTest, ExplicitLanguage) {
    const uint32_t t0 = string_table({{1, u"one"}, {2, u"two"}});
    const uint32_t t1 = string_table({{1, u"un"}});
    const uint32_t set = set_of(t0, t1, 0);
    // Set to 1 so that the first lookup, in language 0, shows the argument taking precedence over
    // the global.
    language(1);
    EXPECT_EQ(read_wstr(in_language(set, 0, 1)), u"one");
    EXPECT_EQ(read_wstr(in_language(set, 1, 1)), u"un");
    EXPECT_EQ(read_wstr(in_language(set, 2, 2)), u"two") << "a zero +8 word: language 0's table";
    // Language 1 has a table but not id 2, so there is no second try in language 0.
    EXPECT_EQ(in_language(set, 1, 2), 0u);
    EXPECT_EQ(print_->calls.back().args, (std::vector<uint32_t>{text::kMissingIdFormat, 2}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_wstr(in_language(set, 3, 1)), u"one") << "beyond the set: language 0";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[TEXT] string lookup in language 3"), std::string::npos);
}

// Resources are {kind, type, id, data}. One is taken when its kind is the slot's, its id is the
// slot number and its type is 900 plus the language; the entries carrying `other` for slot 0 each
// break one of these.
TEST_F(StringTablesTest, LoaderFillsTheSlotsSet) {
    const uint32_t t0 = string_table({{1, u"a"}}), t1 = string_table({{1, u"b"}}), t1b = string_table({{1, u"c"}}),
                   t2 = string_table({{1, u"d"}}), other = string_table({{1, u"e"}});
    const uint32_t credits = heap(12);
    // The record's first word is the set to fill, the second the resource kind to search.
    ImagePlanter().words(StringSlot::record(0), {text::kGameTexts, 2, 0}).words(StringSlot::record(1), {credits, 3, 0});
    resources = {{2, 901, 0, t1},    {2, 902, 1, other}, {2, 900, 0, t0},  {2, 899, 0, other},
                 {2, 903, 0, other}, {2, 902, 0, t2},    {2, 901, 0, t1b}, {1, 900, 0, other},
                 {3, 900, 1, other}};
    // Stale words, so that the values read back must come from the load.
    for (uint32_t k = 0; k < 3; k++) wr32(text::kGameTexts + 4 * k, 0x99);
    EXPECT_EQ(GuestCall(0x0003FC60).args({0}).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd32(text::kGameTexts), t0);
    EXPECT_EQ(rd32(text::kGameTexts + 4), t1b) << "a later resource overwrites";
    EXPECT_EQ(rd32(text::kGameTexts + 8), t2);
    EXPECT_TRUE(print_->calls.empty());
    // Slot 1 finds a table for language 0 and no more, and still reports success.
    EXPECT_EQ(GuestCall(0x0003FB80).args({1}).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd32(credits), other);
}

TEST_F(StringTablesTest, SetWhoseLoadFailedFindsNothing) {
    ImagePlanter().words(StringSlot::record(1), {text::kCreditsTexts, 2, 0});
    const uint32_t t1 = string_table({{1, u"b"}});
    // The second resource has id 0 and so does not belong to slot 1, which leaves language 0
    // without a table.
    resources = {{2, 901, 1, t1}, {2, 900, 0, t1}};
    wr32(text::kCreditsTexts, 0x99);
    EXPECT_EQ(GuestCall(0x0003FC60).args({1}).result(Result::Al).run().eax & 0xFF, 0u);
    // Language 2 has no table either, yet there is a single print: the failure concerns language
    // 0.
    ASSERT_EQ(print_->calls.size(), 1u);
    EXPECT_EQ(print_->calls[0].arg(0), text::kMissingTableFormat);
    // The stale 0x99 is gone, so a failed load leaves zero there and not an old address.
    EXPECT_EQ(rd32(text::kCreditsTexts), 0u);
    EXPECT_EQ(rd32(text::kCreditsTexts + 4), t1);
    language(0);
    // Language 0 is itself the fallback, so with its word zero there is nothing left to search and
    // the id is reported as missing.
    EXPECT_EQ(lookup(text::kCreditsTexts, 1), 0u);
    EXPECT_EQ(print_->calls.back().args, (std::vector<uint32_t>{text::kMissingIdFormat, 1}));
    EXPECT_EQ(quiet(text::kCreditsTexts, 1), 0u);
    EXPECT_EQ(in_language(text::kCreditsTexts, 0, 1), 0u);
    // A failed load keeps the tables it did find, and a language with its own table does not need
    // language 0.
    language(1);
    EXPECT_EQ(read_wstr(lookup(text::kCreditsTexts, 1)), u"b") << "language 1's own table";
}

}  // namespace
