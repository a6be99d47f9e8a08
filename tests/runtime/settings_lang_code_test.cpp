// The language code rule both programs share: every character class at its
// edges, each neighbour outside it refused on its own in an otherwise good
// code, and the codes the language loaders are tested with.
#include <gtest/gtest.h>

#include <string>

#include "runtime/settings_lang_code.h"
#include "support/lang_codes.h"

namespace VAVODO_TEST_FILE {

TEST(LangCodeRule, TakesLettersDigitsHyphenAndUnderscoreOnly) {
    struct Row {
        char c;
        bool accepted;
    };
    const Row rows[] = {
        {'a', true},  {'z', true},  {'A', true},  {'Z', true},  {'0', true},  {'9', true},  {'-', true},
        {'_', true},  {'`', false}, {'{', false}, {'@', false}, {'[', false}, {'/', false}, {':', false},
        {'.', false}, {'\\', false}, {' ', false}, {'\t', false}, {'~', false}, {'\x7F', false},
        {'\x80', false}, {'\xFF', false},
    };
    for (const Row& r : rows) {
        // Alone, and between two good letters so the character alone decides.
        EXPECT_EQ(mk_lang_code_accepted(std::string(1, r.c)), r.accepted) << static_cast<int>(r.c);
        EXPECT_EQ(mk_lang_code_accepted(std::string("d") + r.c + "e"), r.accepted) << static_cast<int>(r.c);
    }
    // A zero byte inside the view is a character like any other.
    EXPECT_FALSE(mk_lang_code_accepted(std::string_view("de\0x", 4)));
    EXPECT_FALSE(mk_lang_code_accepted(""));
    EXPECT_TRUE(mk_lang_code_accepted(std::string(300, 'a')));
}

TEST(LangCodeRule, AgreesWithTheCodesTheLanguageLoadersAreTestedWith) {
    for (const vavodo_test::LangCode& c : vavodo_test::lang_codes("program"))
        EXPECT_EQ(mk_lang_code_accepted(c.code), c.accepted) << c.code;
}

}  // namespace VAVODO_TEST_FILE
