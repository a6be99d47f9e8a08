// Language packs: loading, the line syntax and UTF-8 of the tables, the
// lookups, glyphs.bin, the stamp, the miss log and the start-up's hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/path_mapping.h"
#include "lang_pack_test.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "runtime/hook_word.h"
#include "support/lang_codes.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "window/overlay_canvas.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using LangLoad = LangPackTest;

// Packs are decided by game.txt: with only a text.txt the language counts as off, so even a key
// that text.txt holds comes back in English. A code that is some form of "en" is quiet in the log,
// while another code that finds no game strings leaves one line with its counts. The code itself
// is reported as it was given, so "EN" stays "EN" and "zz" stays "zz".
TEST_F(LangLoad, EnglishAndPacksWithoutGameStringsLoadNothing) {
    struct Case {
        const char* name;
        const char* env;  // MK_LANG; null unset
        const char* ini;  // the settings file; null none
        bool text_only;   // a pack folder "xx" with only text.txt
        const char* code;
        const char* line;  // the [LANG] line; null none at all
    } cases[] = {
        {"no settings", nullptr, nullptr, false, "en", nullptr},
        {"MK_LANG EN", "EN", nullptr, false, "EN", nullptr},
        {"MK_LANG en over the file's code", "en", "[Language]\nlanguage=xx\n", true, "en", nullptr},
        {"language=en", nullptr, "[Language]\nlanguage=en\n", false, "en", nullptr},
        {"empty language", nullptr, "[Language]\nlanguage=\n", false, "en", nullptr},
        {"only text.txt", nullptr, "[Language]\nlanguage=xx\n", true, "xx",
         "[LANG] xx: 0 game strings, 1 texts, 0 font sizes -- no pack, English\n"},
        {"missing pack", "zz", nullptr, false, "zz",
         "[LANG] zz: 0 game strings, 0 texts, 0 font sizes -- no pack, English\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first question settles the language for the run, so the reset has to come before
        // this case's switch, settings file and folders take effect. The folders and the settings
        // file are removed too, or a case without them would read those of the case before.
        lang_reset_for_tests();
        set_switch("MK_LANG", c.env);
        std::filesystem::remove_all(program / "lang");
        std::filesystem::remove(program / "marrowgate_vavodo.ini");
        if (c.ini) write_ini(c.ini);
        if (c.text_only) {
            std::filesystem::create_directories(program / "lang" / "xx");
            write_all(program / "lang" / "xx" / "text.txt", "P:Yes\tJa\n");
        }
        LogLines log;
        EXPECT_EQ(mk_lang_on(), 0);
        EXPECT_STREQ(mk_lang_code(), c.code);
        EXPECT_EQ(mk_tr("Yes"), std::string("Yes"));
        // The whole log is compared, so a second line of any kind would fail the case. A case
        // without a line only requires that nothing was written under the [LANG] tag.
        if (c.line) EXPECT_EQ(log.text(), c.line);
        else EXPECT_EQ(count_of(log.text(), "[LANG]"), 0u);
    }
}

// The second call must answer from what the first one loaded; a second load would log the line
// twice and break the exact comparison. The three texts count both kinds of key, P: and L:, and a
// font size counts even when it holds no glyphs.
TEST_F(LangLoad, ThePackIsLoadedOnceAndLogsItsCounts) {
    minimal_pack();
    pack_lines("game.txt", {"P:Yes\tJa", "P:No\tNein"});
    pack_lines("text.txt", {"P:Yes\tJa", "L:Back\tZurueck", "P:Quit\tEnde"});
    pack_file("glyphs.bin", GlyphsBin(2).size(16, 0).size(24, 0).bytes);
    LogLines log;
    EXPECT_EQ(mk_lang_on(), 1);
    EXPECT_EQ(mk_lang_on(), 1);
    EXPECT_STREQ(mk_lang_code(), "xx");
    EXPECT_EQ(log.text(), "[LANG] xx: 2 game strings, 3 texts, 2 font sizes\n");
    EXPECT_EQ(slashes(lang_pack()), slashes((program / "lang" / "xx").string()));
}

// Two forms are accepted. One is the plain text "rtl=1" anywhere in the file, which is why the
// remark after the semicolon counts. The other is a nonzero rtl key in the [Language] section,
// where blanks around the equals sign and values such as 2 are allowed. The same rtl=2 under
// [Other] matches neither form and gives 0.
TEST_F(LangLoad, RightToLeftComesFromInfoTxtInEitherForm) {
    struct Case {
        const char* info;
        int rtl;
    } cases[] = {
        {"[Language]\nrtl=1\n", 1},
        {"[Language]\nname=Hebrew\nrtl = 2\n", 1},
        {"; written rtl=1 by the tool\n", 1},
        {"[Language]\nrtl=0\n", 0},
        {"[Other]\nrtl=2\n", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info ? c.info : "no info.txt");
        lang_reset_for_tests();
        minimal_pack();
        // Takes away the info.txt of the previous case, so that the null case really runs without
        // one.
        std::filesystem::remove(pack() / "info.txt");
        if (c.info) pack_file("info.txt", c.info);
        LogLines log;
        EXPECT_EQ(mk_lang_on(), 1);
        EXPECT_EQ(mk_lang_rtl(), c.rtl);
        EXPECT_EQ(count_of(log.text(), ", right to left"), c.rtl ? 1u : 0u);
    }
}

// A slash, a backslash, a dot or a colon refuses the code before a folder is looked for. The last
// case is different: its 40 letters are all allowed, but the code is cut to 31, "a" to "z" and
// then "A" to "E", and no folder has that shorter name. The folder with the full name exists and
// is still not used.
TEST_F(LangLoad, OnlyCodesOfLettersDigitsDashesAndUnderscoresNameAPack) {
    struct Case {
        const char* code;
        int on;
        const char* line;
    } cases[] = {
        {"../x", 0, "[LANG] language code \"../x\" refused: English\n"},
        {"a/b", 0, "[LANG] language code \"a/b\" refused: English\n"},
        {"a\\b", 0, "[LANG] language code \"a\\b\" refused: English\n"},
        {"C:", 0, "[LANG] language code \"C:\" refused: English\n"},
        {"ja", 1, "[LANG] ja: 1 game strings, 0 texts, 0 font sizes\n"},
        {"zh-Hans", 1, "[LANG] zh-Hans: 1 game strings, 0 texts, 0 font sizes\n"},
        {"pt_BR", 1, "[LANG] pt_BR: 1 game strings, 0 texts, 0 font sizes\n"},
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 0,
         "[LANG] abcdefghijklmnopqrstuvwxyzABCDE: 0 game strings, 0 texts, 0 font sizes -- no pack, English\n"},
    };
    // Packs where the refused codes would lead: beside the program (where
    // lang/../x and lang_cache/../x both lead, with an old copy's name) and
    // inside lang.
    std::filesystem::create_directories(program / "x");
    // Had "../x" been followed, this row would turn Yes into Ja and the log would count one game
    // string.
    write_all(program / "x" / "game.txt", "P:Yes\tJa\n");
    write_all(program / "x" / "00000001_00000002_startup.BFF", "old");
    // The refused names get real packs as well, so a case that stays in English proves the refusal
    // and not just a missing folder.
    for (const char* inside : {"a/b", "a\\b", "ja", "zh-Hans", "pt_BR", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"}) {
        std::filesystem::create_directories(program / "lang" / inside);
        write_all(program / "lang" / inside / "game.txt", "P:Yes\tJa\n");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        lang_reset_for_tests();
        set_switch("MK_LANG", c.code);
        LogLines log;
        EXPECT_EQ(mk_lang_on(), c.on);
        EXPECT_EQ(log.text(), c.line);
        // With the language off, the lookup widens the English text, the redirect answers null for
        // a file it would otherwise handle, and the old copy in the folder beside the program is
        // still there afterwards.
        if (!c.on) {
            uint16_t out[8];
            EXPECT_EQ(units(out, mk_tr16("Yes", out, 8)), u"Yes") << "English";
            EXPECT_EQ(redirect_all("\\Device\\CdRom0\\ui\\startup.bff"), nullptr);
            EXPECT_TRUE(std::filesystem::exists(program / "x" / "00000001_00000002_startup.BFF"));
        }
        // Refused codes are replaced by "en". The overlong code is left out of this check because
        // it is not refused, only cut, and so keeps a code of its own.
        if (std::strchr(c.code, '/') || std::strchr(c.code, '\\') || std::strchr(c.code, ':')) {
            EXPECT_STREQ(mk_lang_code(), "en");
        }
    }
}

// The codes both programs share: a refused one reads nothing, not even the
// pack it would lead to outside lang/.
TEST_F(LangLoad, TheCodesBothProgramsShareReadOnlyPacksUnderLang) {
    // The pack outside lang/ has both a game text and rtl=1, so following a code to it would show
    // in two answers. "OUTSIDE" is 7 units and fits the buffer of 8 with its closing zero, so it
    // would appear whole.
    std::filesystem::create_directories(program / vavodo_test::kOutsideLang);
    write_all(program / vavodo_test::kOutsideLang / "game.txt", "P:Yes\tOUTSIDE\n");
    write_all(program / vavodo_test::kOutsideLang / "info.txt", "rtl=1\n");
    for (const vavodo_test::LangCode& c : vavodo_test::lang_codes(program)) {
        // Some codes cannot be the name of a folder and get none. Refused codes that can be one do
        // get a pack, so the refusal is tested against a folder that exists.
        if (!c.folder_name) continue;
        const std::filesystem::path pack = program / "lang" / std::filesystem::u8path(c.code);
        std::filesystem::create_directories(pack);
        write_all(pack / "game.txt", "P:Yes\tInside\n");
        write_all(pack / "info.txt", "rtl=1\n");
    }
    for (const vavodo_test::LangCode& c : vavodo_test::lang_codes(program)) {
        SCOPED_TRACE(c.code);
        lang_reset_for_tests();
        set_switch("MK_LANG", c.code.c_str());
        // An accepted code must give all three signs of its own pack: on, right to left, and
        // "Inside". A refused one must give none of them, which shows that info.txt is left unread
        // along with game.txt.
        EXPECT_EQ(mk_lang_on(), c.accepted ? 1 : 0);
        EXPECT_EQ(mk_lang_rtl(), c.accepted ? 1 : 0);
        uint16_t out[8];
        EXPECT_EQ(units(out, mk_tr16("Yes", out, 8)), c.accepted ? u"Inside" : u"Yes");
        if (!c.accepted) {
            EXPECT_STREQ(mk_lang_code(), "en");
        }
    }
}

// First the settings file alone picks "de". In the second half that file still names "de" and its
// pack is still on the disk, so "Oui" can only come from the choice of "fr" winning over it.
TEST_F(LangLoad, TheSettingsFileNamesTheLanguageAndMkLangReplacesIt) {
    write_ini("[Language]\nlanguage=de\n");
    std::filesystem::create_directories(program / "lang" / "de");
    write_all(program / "lang" / "de" / "game.txt", "P:Yes\tJa\n");
    EXPECT_EQ(mk_lang_on(), 1);
    EXPECT_STREQ(mk_lang_code(), "de");
    lang_reset_for_tests();
    minimal_pack("fr");
    pack_lines("game.txt", {"P:Yes\tOui"});
    uint16_t out[8];
    EXPECT_EQ(units(out, mk_tr16("Yes", out, 8)), u"Oui");
}

// Running out of memory part way is not a failed load: the language stays on with the rows read so
// far. The keys run from k0 to k2999 and the cap is 2048 rows, so k2047 is the last one found and
// k2048 comes back as its own English text.
TEST_F(LangLoad, RunningOutOfRowsKeepsTheRowsReadAndLogsIt) {
    minimal_pack();
    std::string lines;
    for (int i = 0; i < 3000; i++) lines += "P:k" + std::to_string(i) + "\tv\n";
    pack_file("game.txt", lines);
    // The cap has to be set before the first question, because that is when the table is read.
    lang_rows_cap_for_tests(2048);
    LogLines log;
    EXPECT_EQ(mk_lang_on(), 1);
    EXPECT_TRUE(log.has("[LANG] game.txt: out of memory after 2048 rows\n"));
    EXPECT_TRUE(log.has("[LANG] xx: 2048 game strings, 0 texts"));
    uint16_t out[8];
    EXPECT_EQ(units(out, mk_tr16("k2047", out, 8)), u"v");
    EXPECT_EQ(units(out, mk_tr16("k2048", out, 8)), u"k2048");
    // The glyphs of a size likewise, and the sizes after it are not read.
    lang_reset_for_tests();
    // A size that ran out of rows still takes a slot, with 2048 of its 3000 glyphs. Reading stops
    // there, so the size of height 12 behind it gets no slot and the count stays at 1.
    minimal_pack();
    GlyphsBin g(2);
    g.size(10, 3000);
    for (int i = 0; i < 3000; i++) g.other(uint16_t(0xE000 + i), 9);
    g.size(12, 0);
    pack_file("glyphs.bin", g.bytes);
    lang_rows_cap_for_tests(2048);
    LogLines glyphs;
    EXPECT_EQ(mk_lang_on(), 1);
    EXPECT_TRUE(glyphs.has("[LANG] glyphs.bin: out of memory after 2048 rows\n"));
    ASSERT_EQ(s_nslot, 1);
    EXPECT_EQ(s_slot[0].count, 2048u);
}

using LangLines = LangPackTest;

// The same lines go into both tables and must read alike. The first tab ends the key and later
// tabs belong to the text. One carriage return before the line feed is dropped, so "x" with two
// keeps one. A backslash before an unknown letter disappears and leaves the letter, so \q gives q,
// while a backslash at the very end stays. Lines that start with # or have no tab make no row, and
// the last line needs no line feed.
TEST_F(LangLines, TheLineSyntaxOfBothTables) {
    minimal_pack();
    const std::string text =
        "P:crlf\tone\r\n"
        "# P:comment\tno\n"
        "P:notab no\n"
        "\n"
        "P:tabs\ta\tb\n"
        "P:esc\tA\\nB\\rC\\tD\\\\E\\qF\n"
        "P:end\tends\\\n"
        "P:two cr\tx\r\r\n"
        "P:last\tno line feed";
    pack_file("game.txt", "P:Yes\tJa\n" + text);
    pack_file("text.txt", text);
    struct Case {
        const char* key;
        const char* want;  // null: no row
    } cases[] = {
        {"crlf", "one"},      {"# P:comment", nullptr}, {"notab no", nullptr}, {"tabs", "a\tb"},
        {"esc", "A\nB\rC\tD\\EqF"}, {"end", "ends\\"},  {"two cr", "x\r"},      {"last", "no line feed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // mk_tr answers from text.txt and mk_tr16 from game.txt, so the two calls test the two
        // tables. Widening the expected text byte by byte is enough because it is all ASCII.
        const char* t = mk_tr(c.key);
        EXPECT_EQ(std::string(t), c.want ? c.want : c.key);
        uint16_t out[64];
        const std::string want = c.want ? c.want : c.key;
        EXPECT_EQ(units(out, mk_tr16(c.key, out, 64)), std::u16string(want.begin(), want.end()));
    }
}

// Bad UTF-8 does not drop a text. A sequence cut short is read in the next shorter form: F0 9F
// becomes (F0 & 1F) << 6 | 1F = 41F, and F0 9F 98 becomes 1F << 6 | 18 = 7D8. A lead with nothing
// behind it, or a stray follower, passes as its own value. The longer form F0 82 82 AC is accepted
// and gives 20AC. Values above FFFF, such as 1F600, become one question mark and not a surrogate
// pair.
TEST_F(LangLines, GameTextsDecodeUtf8Leniently) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string want;
    } cases[] = {
        {"ascii", "abc", u"abc"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes in the plane", "\xF0\x82\x82\xAC", u"\u20AC"},
        {"four bytes above U+FFFF", "\xF0\x9F\x98\x80!", u"?!"},
        {"stray follower", "\x80" "a", u"\u0080a"},
        {"lone two-byte lead at the end", "a\xC3", u"a\u00C3"},
        {"three-byte lead, second zero", "\xE2", u"\u00E2"},
        {"three-byte lead, third zero", "\xE2\x82", u"\u0082"},
        {"four-byte lead, second zero", "\xF0", u"\u00F0"},
        {"four-byte lead, third zero", "\xF0\x9F", u"\u041F"},
        {"four-byte lead, fourth zero", "\xF0\x9F\x98", u"\u07D8"},
        {"lead 0xFF with followers", "\xFF\x80\x80\x80", u"?"},
    };
    std::string lines = "P:Yes\tJa\n";
    for (size_t i = 0; i < std::size(cases); i++) lines += "P:u" + std::to_string(i) + "\t" + cases[i].bytes + "\n";
    lines += "P:long\t" + std::string(4096, 'a') + "\n";
    minimal_pack();
    pack_file("game.txt", lines);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].name);
        uint16_t out[16];
        EXPECT_EQ(units(out, mk_tr16(("u" + std::to_string(i)).c_str(), out, 16)), cases[i].want);
    }
    // The buffer has room for 5000 units and the text has 4096, so the answer of 4095 is a limit
    // on the text itself and not on the caller's buffer.
    std::vector<uint16_t> big(5000);
    EXPECT_EQ(mk_tr16("long", big.data(), 5000), 4095);
}

using LangLookups = LangPackTest;

// A miss returns the very pointer that was passed in, which is why "Other" is compared by address.
// Null gives null with and without a pack. Of the two rows for Start, the P: row is the one mk_tr
// reads.
TEST_F(LangLookups, TrGivesTheTextTableTextOrItsArgument) {
    EXPECT_EQ(mk_tr(nullptr), nullptr);
    lang_reset_for_tests();
    minimal_pack();
    pack_lines("text.txt", {"P:Start\tLos", "L:Start\tOverlay los"});
    const char* english = "Start";
    EXPECT_STREQ(mk_tr(english), "Los");
    const char* other = "Other";
    EXPECT_EQ(mk_tr(other), other);
    EXPECT_EQ(mk_tr(nullptr), nullptr);
}

// "Back" has both keys and the L: row wins; "Quit" has only the P: row and is found there. That
// second step counts as a hit, so L:Quit is not recorded. "Unknown" has neither and leaves one
// line, L:Unknown, with no P:Unknown beside it. Null is returned as it is and not recorded.
TEST_F(LangLookups, TrLAsksTheOverlayKeyThenTheProgramKeyAndRecordsOnlyTheOverlayKey) {
    miss_file();
    minimal_pack();
    pack_lines("text.txt", {"L:Back\tZurueck (menu)", "P:Back\tZurueck", "P:Quit\tEnde"});
    const char* unknown = "Unknown";
    EXPECT_STREQ(mk_trL("Back"), "Zurueck (menu)");
    EXPECT_STREQ(mk_trL("Quit"), "Ende");
    EXPECT_EQ(mk_trL(unknown), unknown);
    EXPECT_EQ(mk_trL(nullptr), nullptr);
    EXPECT_EQ(misses(), std::vector<std::string>{"L:Unknown"});
}

// The result is the number of units without the closing zero: cap 5 leaves room for 4, so Hallo
// becomes Hall. Cap 1 writes only the zero, and cap 0 writes nothing at all. On a miss the bytes
// are widened one by one and not decoded as UTF-8, so the byte E9 becomes U+00E9.
TEST_F(LangLookups, Tr16CopiesAtMostCapMinusOneUnitsAndWidensMisses) {
    miss_file();
    minimal_pack();
    pack_lines("game.txt", {"P:Hello\tHallo"});
    struct Case {
        const char* text;
        int cap;
        int n;
        std::u16string want;
    } cases[] = {
        {"Hello", 0, 0, u"#"}, {"Hello", 1, 0, u""}, {"Hello", 5, 4, u"Hall"}, {"Hello", 9, 5, u"Hallo"},
        {"Caf\xE9", 9, 4, u"Caf\u00E9"}, {nullptr, 4, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        uint16_t out[16];
        // The filler shows whether anything was written: for cap 0 the first unit must still be
        // '#'.
        std::fill(std::begin(out), std::end(out), uint16_t('#'));
        EXPECT_EQ(mk_tr16(c.text, out, c.cap), c.n);
        EXPECT_EQ(std::u16string(out, out + c.want.size()), c.want);
        if (c.cap > 0) {
            EXPECT_EQ(out[c.n], 0);
        }
    }
    // Null gave an empty text but is not a miss, and Hello was found each time, however short the
    // buffer.
    EXPECT_EQ(misses(), std::vector<std::string>{"P:Caf\xE9"});
}

// Runs of digits become numbered placeholders before the lookup: "2 of 3" asks for "{1} of {2}",
// and the pack's "{2} von {1}" turns the numbers round to "3 von 2". At most nine numbers are
// taken, so the 10 in the long key stays as written. Placeholders without a number, {3} and {0}
// for "Round 4", are left in the text. "Plain 7" has no row for its template and is found under
// its plain key.
TEST_F(LangLookups, Tr16nLooksUpTheTemplateOfItsNumbers) {
    miss_file();
    minimal_pack();
    const std::string ten = "1a2b3c4d5e6f7g8h9i10";
    const std::string fifty(50, '7');
    pack_lines("game.txt", {"P:{1} of {2}\t{2} von {1}", "P:Round {1}\tRunde {1} {3} {0}",
                            "P:{1}a{2}b{3}c{4}d{5}e{6}f{7}g{8}h{9}i10\tten", "P:Hit {1}{2}!\t{1}+{2}",
                            "P:Plain 7\tSieben", "P:Word\tWort"});
    struct Case {
        const char* text;
        int cap;
        std::u16string want;
    } cases[] = {
        {"2 of 3", 32, u"3 von 2"},
        {"Round 4", 32, u"Runde 4 {3} {0}"},
        {"1a2b3c4d5e6f7g8h9i10", 32, u"ten"},
        {"Word", 32, u"Wort"},
        {"2 of 3", 3, u"3 "},
        {"2 of 3", 1, u""},
        {"Lives 12", 32, u"Lives 12"},
        {"Plain 7", 32, u"Sieben"},
        {nullptr, 4, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        uint16_t out[160];
        // With cap 3, "3 von 2" is cut to its first two units and the closing zero. When neither
        // key has a row, as for "Lives 12", the English text comes back with its numbers in place.
        EXPECT_EQ(units(out, mk_tr16n(c.text, out, c.cap)), c.want);
    }
    uint16_t out[160];
    // One number holds at most 47 digits. The 50 sevens are therefore split into 47 and 3, the key
    // becomes "Hit {1}{2}!", and the text joins the two parts with a plus.
    const std::string hit = "Hit " + fifty + "!";
    const std::string digits47(47, '7');
    EXPECT_EQ(units(out, mk_tr16n(hit.c_str(), out, 160)),
              std::u16string(digits47.begin(), digits47.end()) + u"+777");
    // Cap 0 leaves the buffer untouched, without even a closing zero.
    uint16_t none[2] = {9, 9};
    EXPECT_EQ(mk_tr16n("2 of 3", none, 0), 0);
    EXPECT_EQ(none[0], 9);
    // "Plain 7" has its plain key, so its template's miss is not recorded.
    EXPECT_EQ(misses(), std::vector<std::string>{"P:Lives {1}"});
}

// The argument replaces {1} wherever it stands, so Ann appears twice, while {2} stays as text. A
// null argument works like an empty one. A row with an empty text is a hit: it gives nothing and
// is not recorded. On a miss the English template is filled in the same way, and the key recorded
// is the template, not the finished sentence.
TEST_F(LangLookups, Tr16sPutsItsCutArgumentInPlaceOfTheFirstPlaceholder) {
    miss_file();
    minimal_pack();
    pack_lines("game.txt", {"P:Hero {1} joins\t{1} kommt {1} {2}", "P:Empty\t"});
    const std::string sixty(60, 'n');
    const std::string long_template = std::string(310, 'e') + "{1}";
    struct Case {
        const char* templ;
        const char* arg;
        int cap;
        std::u16string want;
    } cases[] = {
        {"Hero {1} joins", "Ann", 64, u"Ann kommt Ann {2}"},
        {"Hero {1} joins", "", 64, u" kommt  {2}"},
        {"Hero {1} joins", nullptr, 64, u" kommt  {2}"},
        {"Hero {1} joins", "Ann", 1, u""},
        {"Empty", "Ann", 64, u""},
        {"Miss {1}!", "Bo", 64, u"Miss Bo!"},
        {nullptr, "Bo", 64, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ ? c.templ : "null");
        uint16_t out[400];
        EXPECT_EQ(units(out, mk_tr16s(c.templ, c.arg, out, c.cap)), c.want);
    }
    uint16_t out[400];
    // The argument is cut to 47 characters, so the 60 letters give 47 and the template's blank
    // follows as the 48th unit.
    const int n = mk_tr16s("Hero {1} joins", sixty.c_str(), out, 400);
    EXPECT_EQ(units(out, n).substr(0, 48), std::u16string(47, u'n') + u" ");
    // The English template's first 299 characters: the placeholder past them stays out.
    EXPECT_EQ(units(out, mk_tr16s(long_template.c_str(), "x", out, 400)), std::u16string(299, u'e'));
    // The miss log gets the long template in full, although only 299 of its characters were put
    // out.
    EXPECT_EQ(misses(), (std::vector<std::string>{"P:Miss {1}!", "P:" + long_template}));
}

// The key is G and eight hex digits of a 32-bit FNV-1a hash over the UTF-16 units, with the low
// byte of a unit first: the é goes in as E9 then 00, the euro sign as AC then 20. The test
// computes the hash on its own, so a change of byte order in the lookup would make existing packs
// miss and fail here.
TEST_F(LangLookups, GameStringsAreFoundByTheHashOfTheirUnits) {
    const std::u16string english = u"Caf\u00E9 \u20AC";
    uint32_t hash = 0x811C9DC5u;
    for (char16_t u : english) {
        for (uint8_t b : {uint8_t(u), uint8_t(u >> 8)}) hash = (hash ^ b) * 0x01000193u;
    }
    char key[16];
    std::snprintf(key, sizeof key, "G%08X", hash);
    const uint16_t* text = nullptr;
    const std::vector<uint16_t> planted(english.begin(), english.end());
    EXPECT_EQ(mk_lang_game16(planted.data(), int(planted.size()), &text), -1);  // no pack
    lang_reset_for_tests();
    minimal_pack();
    pack_lines("game.txt", {"P:Yes\tJa", std::string(key) + "\tKaffee"});
    // The return value is the length of the translation, 6 units for Kaffee, and the text also
    // ends with a zero. Looking up by the ready hash must lead to the same stored text, which the
    // pointer comparison below shows.
    ASSERT_EQ(mk_lang_game16(planted.data(), int(planted.size()), &text), 6);
    EXPECT_EQ(units(text, 6), u"Kaffee");
    EXPECT_EQ(text[6], 0);
    const uint16_t* again = nullptr;
    EXPECT_EQ(mk_lang_key16(hash, &again), 6);
    EXPECT_EQ(again, text);
    // No units means no lookup: the result is -1 and the caller's pointer is cleared, so it does
    // not keep the text found before. One unit less, or one bit changed in the hash, is simply
    // another key.
    EXPECT_EQ(mk_lang_game16(planted.data(), 0, &text), -1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(mk_lang_game16(planted.data(), int(planted.size()) - 1, &text), -1);
    EXPECT_EQ(mk_lang_key16(hash ^ 1, &text), -1);
}

// The code is compared with its case, so "ja" has a face and "JA" has none, and a language without
// an entry, such as "de", gives null.
TEST_F(LangLookups, TheOverlayFaceFollowsTheExactCode) {
    struct Case {
        const char* code;
        const char* face;
    } cases[] = {
        {"ja", "Meiryo UI"},      {"ko", "Malgun Gothic"},          {"zh-Hans", "Microsoft YaHei UI"},
        {"zh-Hant", "Microsoft JhengHei UI"}, {"th", "Leelawadee UI"}, {"hi", "Nirmala UI"},
        {"he", "Segoe UI"},       {"ar", "Segoe UI"},               {"JA", nullptr},
        {"de", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        lang_reset_for_tests();
        minimal_pack(c.code);
        const char* face = mk_lang_face();
        if (c.face) EXPECT_STREQ(face, c.face);
        else EXPECT_EQ(face, nullptr);
    }
    // The face depends on a loaded pack and not on the code alone: "ja" with no folder gives null.
    lang_reset_for_tests();
    std::filesystem::remove_all(program / "lang");
    set_switch("MK_LANG", "ja");  // no pack folder
    EXPECT_EQ(mk_lang_face(), nullptr);
}

using LangGlyphs = LangPackTest;

// The header announces nine sizes but there are eight slots. The heights are 2 and then 11 to 18,
// so the last slot has 17 and the size of height 18 is dropped. In the first size, a bitmap has
// height times width bytes, here 2 x 3 = 6 for "abcdef", and its advance may be negative. A record
// of an unknown kind, 7, is kept with its code and does not end the size.
TEST_F(LangGlyphs, TheRecordsOfEachKindAndAtMostEightSizes) {
    minimal_pack();
    GlyphsBin g(9);
    g.size(2, 4)
        .bitmap(0xE000, -3, 3, "abcdef")
        .composed(0xE001, 'a', {{0, 1, -1, 2, 1, "xy"}, {5, 0, 2, 1, 1, "z"}})
        .advance('Q', 12)
        .other(0xE002, 7);
    for (uint32_t k = 1; k < 9; k++) g.size(10 + k, 0);
    pack_file("glyphs.bin", g.bytes);
    LogLines log;
    ASSERT_EQ(mk_lang_on(), 1);
    EXPECT_TRUE(log.has(", 8 font sizes\n"));
    ASSERT_EQ(s_nslot, 8);
    EXPECT_EQ(s_slot[7].height, 17u);
    const glyph_size& s = s_slot[0];
    EXPECT_EQ(s.height, 2u);
    ASSERT_EQ(s.count, 4u);
    EXPECT_EQ(s.recs[0].code, 0xE000);
    EXPECT_EQ(s.recs[0].kind, 0);
    EXPECT_EQ(s.recs[0].advance, -3);
    EXPECT_EQ(s.recs[0].width, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.recs[0].data), 6), "abcdef");
    EXPECT_EQ(s.recs[1].kind, 1);
    EXPECT_EQ(s.recs[1].base, 'a');
    EXPECT_EQ(s.recs[1].parts, 2u);
    // The data of a composed glyph starts at the head of its first part. That head is 5 bytes
    // long, so the first pixel byte is at index 5.
    EXPECT_EQ(s.recs[1].data[5], 'x');
    EXPECT_EQ(s.recs[2].kind, 2);
    EXPECT_EQ(s.recs[2].advance, 12);
    EXPECT_EQ(s.recs[3].code, 0xE002);
    EXPECT_EQ(s.recs[3].kind, 7);
}

// A size keeps the glyphs read whole before the cut. The file is cut at every length from the
// start of the second record to one byte short of its end, and the result must be the same: one
// glyph, one slot and a log line. The uncut file then gives both glyphs and the second size, which
// shows that the given record lengths are right.
TEST_F(LangGlyphs, ARecordCutAtEachByteEndsItsSizeBeforeIt) {
    struct Case {
        const char* name;
        GlyphsBin whole;
        size_t length;  // the cut record's length
    } cases[] = {
        {"bitmap", std::move(GlyphsBin(2).size(2, 2).advance('A', 5).bitmap(0xE000, 4, 3, "abcdef").size(3, 0)), 8 + 6},
        {"composed",
         std::move(GlyphsBin(2).size(2, 2).advance('A', 5).composed(0xE001, 'a', {{0, 1, 1, 2, 1, "xy"}}).size(3, 0)),
         7 + 5 + 2},
        {"advance", std::move(GlyphsBin(2).size(2, 2).advance('A', 5).advance('B', 6).size(3, 0)), 6},
        {"other kind", std::move(GlyphsBin(2).size(2, 2).advance('A', 5).other(0xE003, 9).size(3, 0)), 4},
    };
    // The file head takes 8 bytes, the head of the first size 8, and the advance record for 'A' 6,
    // so the second record starts at byte 22. Cutting exactly there also counts as cut, since the
    // size promises two glyphs.
    const size_t glyph = 8 + 8 + 6;  // the second record's first byte
    for (const Case& c : cases) {
        for (size_t cut = glyph; cut < glyph + c.length; cut++) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            lang_reset_for_tests();
            minimal_pack();
            pack_file("glyphs.bin", c.whole.bytes.substr(0, cut));
            LogLines log;
            ASSERT_EQ(mk_lang_on(), 1);
            ASSERT_EQ(s_nslot, 1);
            EXPECT_EQ(s_slot[0].count, 1u);
            EXPECT_TRUE(log.has("[LANG] xx: glyphs.bin cut after 1 glyphs of size 2 (truncated)\n"));
        }
        SCOPED_TRACE(c.name);
        lang_reset_for_tests();
        minimal_pack();
        pack_file("glyphs.bin", c.whole.bytes);
        ASSERT_EQ(mk_lang_on(), 1);
        EXPECT_EQ(s_nslot, 2);
        EXPECT_EQ(s_slot[0].count, 2u);
    }
}

// The huge height must be multiplied in more than 32 bits. Its record really has 8 + 4 = 12 bytes,
// the same as the wrapped result, so a 32-bit check would let it through. In the other two cases
// the composed glyph is dropped as a whole, not kept with the parts that did fit, and only the 'A'
// before it remains.
TEST_F(LangGlyphs, HugeSizesAndPartsThatLeaveTheFileDoNotFit) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t count;
    } cases[] = {
        // 8 + 0x40000001 x 4 wraps to 12 in 32 bits.
        {"height 0x40000001, width 4", GlyphsBin(1).size(0x40000001, 1).bitmap(0xE000, 1, 4, "abcd").bytes, 0},
        // The second part's bytes end one byte past the file.
        {"second part one byte short",
         [] {
             std::string b = GlyphsBin(1)
                                 .size(4, 3)
                                 .advance('A', 3)
                                 .composed(0xE001, 'a', {{0, 0, 0, 1, 1, "x"}, {0, 0, 0, 2, 2, "yyyy"}})
                                 .bytes;
             // Takes one of the second part's 2 x 2 = 4 bytes, so the parts before it are complete
             // and only the last check can fail.
             b.pop_back();
             return b;
         }(),
         1},
        {"a part count past the parts written",
         [] {
             std::string b =
                 GlyphsBin(1).size(4, 2).advance('A', 3).composed(0xE001, 'a', {{0, 0, 0, 1, 1, "x"}}).bytes;
             // Byte 28: after the two heads (16 bytes) and the advance record (6), six bytes into
             // the composed record. Three parts are now promised where one was written.
             b[8 + 8 + 6 + 6] = 3;  // N
             return b;
         }(),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lang_reset_for_tests();
        minimal_pack();
        pack_file("glyphs.bin", c.bytes);
        LogLines log;
        ASSERT_EQ(mk_lang_on(), 1);
        ASSERT_EQ(s_nslot, 1);
        EXPECT_EQ(s_slot[0].count, c.count);
        EXPECT_TRUE(log.has("glyphs.bin cut after " + std::to_string(c.count) + " glyphs of size "));
    }
}

// A glyphs.bin that cannot be used costs only the glyphs: the pack stays on and no size is loaded.
// The strings with zero bytes are built with their length, because a plain literal would end at
// the first zero and the file would be too short for the case it is meant for.
TEST_F(LangGlyphs, ShortOrForeignFilesAreIgnoredWithAReason) {
    struct Case {
        std::string bytes;
        const char* line;
    } cases[] = {
        {"MKG1\x01", "[LANG] xx: glyphs.bin ignored (shorter than 8 bytes)\n"},
        {std::string("MKG2\x01\0\0\0", 8), "[LANG] xx: glyphs.bin ignored (not MKG1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        lang_reset_for_tests();
        minimal_pack();
        pack_file("glyphs.bin", c.bytes);
        LogLines log;
        ASSERT_EQ(mk_lang_on(), 1);
        EXPECT_EQ(s_nslot, 0);
        EXPECT_TRUE(log.has(c.line));
    }
    lang_reset_for_tests();
    minimal_pack();
    // The head is valid and promises two sizes, but only 3 of the 8 bytes of the first size's head
    // follow.
    pack_file("glyphs.bin", std::string("MKG1\x02\0\0\0", 8) + std::string("\x10\0\0", 3));
    EXPECT_EQ(mk_lang_on(), 1);
    EXPECT_EQ(s_nslot, 0);  // the first size's head does not fit
}

using LangStamp = LangPackTest;

// The files are changed one after another and the changes stay, so each stamp is compared with the
// one just before it and not with the first. A file that did not exist counts too: creating it
// must change the stamp.
TEST_F(LangStamp, EachOfTheFiveFilesChangesTheStamp) {
    minimal_pack();
    const uint32_t first = lang_stamp();
    const std::filesystem::path files[] = {pack() / "game.txt", pack() / "text.txt", pack() / "glyphs.bin",
                                           pack() / "glyphs4.bin", program / "textures_ultra" / "built.txt"};
    std::filesystem::create_directories(program / "textures_ultra");
    uint32_t before = first;
    for (const std::filesystem::path& f : files) {
        SCOPED_TRACE(f.string());
        // Files that are not there yet start from nothing; the others keep their content and grow
        // by one row.
        std::string bytes = std::filesystem::exists(f) ? read_all(f) : std::string();
        write_all(f, bytes + "P:More\tMehr\n");
        lang_reset_for_tests();
        use_pack();
        const uint32_t after = lang_stamp();
        EXPECT_NE(after, before);
        before = after;
    }
    // With no file changed, a fresh start must give the same stamp again, so the stamp depends on
    // the files and not on the run.
    lang_reset_for_tests();
    use_pack();
    EXPECT_EQ(lang_stamp(), before);
}

using LangMiss = LangPackTest;

// mk_tr and mk_tr16 share one list of keys already written, so the third "Gone" adds nothing
// although it asks the other table. An empty text is not recorded, and the lines keep the order in
// which the keys were first missed.
TEST_F(LangMiss, EachMissingKeyIsWrittenOnce) {
    const std::filesystem::path file = miss_file();
    minimal_pack();
    pack_lines("text.txt", {"P:Known\tBekannt"});
    uint16_t out[16];
    mk_tr("Gone");
    mk_tr("Gone");
    mk_tr16("Gone", out, 16);
    mk_tr("Known");
    mk_tr("");
    mk_tr16("Other", out, 16);
    EXPECT_EQ(misses(), (std::vector<std::string>{"P:Gone", "P:Other"}));
}

TEST_F(LangMiss, NoMissFileNoRecordsAndAListThatCannotGrowStartsAgain) {
    minimal_pack();
    uint16_t out[16];
    mk_tr16("Gone", out, 16);
    EXPECT_FALSE(std::filesystem::exists(program.parent_path() / "misses.txt"));
    lang_reset_for_tests();
    miss_file();
    minimal_pack();
    // Loads the pack before the cap is set, so that the cap of 256 meets only the list of misses
    // and not the tables.
    ASSERT_EQ(mk_lang_on(), 1);
    lang_rows_cap_for_tests(256);
    // k0 to k255 fill the list and are written. The 257th key, k256, finds no room: the list is
    // emptied and that key is not written. After that k0 is new again, so the file has 256 + 1 =
    // 257 lines and ends with k0.
    for (int i = 0; i < 257; i++) mk_tr16(("k" + std::to_string(i)).c_str(), out, 16);
    mk_tr16("k0", out, 16);  // the list was emptied at the 257th: written again
    const std::vector<std::string> lines = misses();
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines.back(), "P:k0");
}

using LangInit = LangPackTest;

// Without a pack only the path redirect is installed, and the overlay keeps its null hook for
// texts. With a pack the overlay also gets its lookup, its face and its direction. Calling the
// start-up twice must leave the same hooks as calling it once.
TEST_F(LangInit, InstallsTheRedirectAlwaysAndTheOverlayHooksWithAPack) {
    // These are globals that outlive a test, so they are cleared first; otherwise values left from
    // an earlier start-up could pass for the work of this one.
    xbox_gfxmenu_tr = nullptr;
    xbox_gfxmenu_face = nullptr;
    xbox_gfxmenu_rtl = 0;
    vavodo_hook_set(xbox_path_redirect, static_cast<xbox_path_redirect_fn>(nullptr));
    mk_lang_init();
    EXPECT_EQ(vavodo_hook_get(xbox_path_redirect), &redirect_all);
    EXPECT_EQ(xbox_gfxmenu_tr, nullptr);
    lang_reset_for_tests();
    minimal_pack("he");
    pack_file("info.txt", "rtl=1\n");
    mk_lang_init();
    mk_lang_init();
    EXPECT_EQ(vavodo_hook_get(xbox_path_redirect), &redirect_all);
    EXPECT_EQ(xbox_gfxmenu_tr, &mk_trL);
    EXPECT_STREQ(xbox_gfxmenu_face, "Segoe UI");
    EXPECT_EQ(xbox_gfxmenu_rtl, 1);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
