// Settings access, launcher texts and the language list.
#include <algorithm>

#include "launcher_fixture.h"
#include "support/lang_codes.h"


namespace VAVODO_TEST_FILE {
using namespace launcher_test;

// Checks how the launcher reads its ini values and language packs and turns captions into
// translated text. The LauncherText tests feed bytes straight to the parsers, through this helper
// for text.txt, which gives each call a fresh map. The LauncherSettings tests write an ini file
// and lang folders into a temporary directory; loadTranslation() then fills g_tr and g_rtl, which
// T() and T8() look up, and langList() scans the folders. Those globals keep their content between
// loads, so loops clear them before each case.
std::map<std::u16string, std::u16string> parse(const std::string& text) {
    std::map<std::u16string, std::u16string> m;
    parseTextTxt(std::vector<uint8_t>(text.begin(), text.end()), m);
    return m;
}

TEST(LauncherText, UnescapeTable) {
    // Escapes are resolved in one pass from left to right. An unknown one loses its backslash, a
    // single backslash at the end stays, and a doubled backslash followed by n gives a backslash
    // and the letter n, not a line break.
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"a\\nb", u"a\nb"},  {u"a\\tb", u"a\tb"}, {u"a\\rb", u"a\rb"}, {u"a\\\\b", u"a\\b"},
        {u"\\q", u"q"},       {u"end\\", u"end\\"}, {u"", u""},          {u"\\\\n", u"\\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(unesc(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(LauncherText, TextTxtLines) {
    // A line is split at its first real tab, and escapes are resolved after that. So further tabs
    // belong to the value, while an escaped tab may be part of the key. Of two lines with the same
    // key the later one wins.
    auto m = parse("L:Play\tSpielen\n"
                   "l:Play\tignored\n"
                   "L:no tab here\n"
                   "X:Play\tnot the launcher's\n"
                   "L:Two\tline\\nvalue\twith tab\n"
                   "L:Key\\twith tab\tvalue\n"
                   "L:Dup\tfirst\n"
                   "L:Dup\tsecond\n"
                   "L:Trailing \tblank kept\n"
                   "L:Slash\tends\\");
    EXPECT_EQ(m[u"Play"], u"Spielen");
    EXPECT_EQ(m[u"Two"], u"line\nvalue\twith tab");
    EXPECT_EQ(m[u"Key\twith tab"], u"value");
    EXPECT_EQ(m[u"Dup"], u"second");
    EXPECT_EQ(m[u"Trailing "], u"blank kept");
    EXPECT_EQ(m[u"Slash"], u"ends\\");
    // Asked with count() because operator[] would add the missing key and spoil the size check
    // that follows. The six entries are Play, Two, Key, Dup, Trailing and Slash.
    EXPECT_EQ(m.count(u"no tab here"), 0u);
    EXPECT_EQ(m.size(), 6u);
}

TEST(LauncherText, CrLfEqualsLf) {
    // The carriage return must not end up in the value, or a pack saved with Windows line ends
    // would show it in every caption.
    EXPECT_EQ(parse("L:A\tx\r\nL:B\ty\r\n"), parse("L:A\tx\nL:B\ty\n"));
    EXPECT_EQ(parse("L:A\tx\r\n")[u"A"], u"x");
}

TEST(LauncherText, MalformedUtf8StillUsed) {
    auto m = parse("L:Play\t\xFF\xFEok\n");
    ASSERT_EQ(m.count(u"Play"), 1u);
    // Each of the two invalid bytes becomes one U+FFFD, so the readable rest starts at index 2. A
    // damaged line is kept, not dropped.
    EXPECT_EQ(m[u"Play"].substr(2), u"ok");
    EXPECT_EQ(m[u"Play"][0], u'\uFFFD');
}

TEST(LauncherText, InfoTxt) {
    // The last name line wins, a key must start its line without a blank, and for rtl it is enough
    // that the value begins with 1.
    struct Case {
        std::string text;
        std::u16string name;
        bool rtl;
    } cases[] = {
        {"name=Deutsch\n", u"Deutsch", false},
        {"name=A\r\nname=B\r\n", u"B", false},
        {"name=\n", u"", false},
        {"rtl=1\nname=Arabic\n", u"Arabic", true},
        {"rtl=1 and more\n", u"", true},
        {"rtl=0\n", u"", false},
        {" name=x\n", u"", false},
    };
    for (const Case& c : cases) {
        std::u16string name;
        bool rtl = false;
        parseInfoTxt(std::vector<uint8_t>(c.text.begin(), c.text.end()), &name, &rtl);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(rtl, c.rtl) << c.text;
    }
}

class LauncherSettings : public LauncherTest {};

TEST_F(LauncherSettings, LookupsWithAndWithoutTranslation) {
    EXPECT_STREQ(reinterpret_cast<const char*>(T(u"Play")), reinterpret_cast<const char*>(u"Play"));
    EXPECT_EQ(T8("Play"), "Play");
    // Null passes through unchanged, so a caller without a caption needs no check of its own.
    EXPECT_EQ(T(nullptr), nullptr);
    g_tr[u"Play"] = u"Spielen";
    g_tr[u"Grüße"] = u"salut";
    EXPECT_EQ(std::u16string(T(u"Play")), u"Spielen");
    EXPECT_EQ(std::u16string(T(u"play")), u"play");
    EXPECT_EQ(std::u16string(T(u"Play ")), u"Play ");
    EXPECT_EQ(T8("Play"), "Spielen");
    // The literal is split before the e because a hex escape takes in as many hex digits as
    // follow: \x9F and e would otherwise be read as one number.
    EXPECT_EQ(T8("Gr\xC3\xBC\xC3\x9F" "e"), "salut");
    EXPECT_EQ(T8("unknown"), "unknown");
}

TEST_F(LauncherSettings, IniGetSetRoundTrip) {
    EXPECT_EQ(iniGet(u"Display", u"window", u"1"), u"1");
    set(u"Display", u"window", u"0");
    set(u"Paths", u"game_dir", u"C:\\Spiele\\Grüße");
    // Section and key are matched without regard to case.
    EXPECT_EQ(iniGet(u"display", u"WINDOW", u"1"), u"0");
    EXPECT_EQ(iniGet(u"Paths", u"game_dir", u""), u"C:\\Spiele\\Grüße");
    EXPECT_EQ(iniGet(u"Paths", u"missing", u"def"), u"def");
    const std::u16string longValue(1500, u'x');
    set(u"Paths", u"long", longValue.c_str());
    // Reading cuts a value at 1023 characters, so 1500 come back shortened. Longer paths cannot be
    // kept in this setting.
    EXPECT_EQ(iniGet(u"Paths", u"long", u"").size(), 1023u);
}

TEST_F(LauncherSettings, TwoThreadsWritingLoseNothing) {
    // The threads write different keys of the same file. If two calls could overlap while changing
    // it, one would write back a state without the other's key. The last pass has i = 49, which is
    // odd, so window must end as 1.
    std::thread other([] {
        for (int i = 0; i < 50; i++) iniSet(u"Paths", u"game_dir", u"worker");
    });
    for (int i = 0; i < 50; i++) iniSet(u"Display", u"window", i % 2 ? u"1" : u"0");
    other.join();
    EXPECT_EQ(iniGet(u"Paths", u"game_dir", u""), u"worker");
    EXPECT_EQ(iniGet(u"Display", u"window", u""), u"1");
}

TEST_F(LauncherSettings, TranslationLoadedForChosenLanguage) {
    write_file(dir.path() / "lang/de/text.txt", "L:Play\tSpielen\n");
    write_file(dir.path() / "lang/de/info.txt", "name=Deutsch\nrtl=1\n");
    write_file(dir.path() / "lang/en/text.txt", "L:Play\tPlay in en folder\n");
    struct Case {
        const char16_t* setting;
        bool loaded;
    } cases[] = {{nullptr, false}, {u"", false}, {u"en", false}, {u"de", true}};
    for (const Case& c : cases) {
        g_tr.clear();
        g_rtl = false;
        fs::remove(iniPath());
        if (c.setting) set(u"Language", u"language", c.setting);
        loadTranslation();
        EXPECT_EQ(!g_tr.empty(), c.loaded);
        EXPECT_EQ(g_rtl, c.loaded);
    }
    EXPECT_EQ(g_tr[u"Play"], u"Spielen");
}

TEST_F(LauncherSettings, LanguageListOrderAndFilter) {
    // Created out of order on purpose. The list must put the built-in English first and sort the
    // rest by code; a folder with an empty name, one without info.txt and a plain file are left
    // out.
    for (const char* code : {"zh-Hant", "de", "ja", "fr"})
        write_file(dir.path() / "lang" / code / "info.txt", std::string("name=N-") + code + "\n");
    write_file(dir.path() / "lang/nameless/info.txt", "name=\n");
    write_file(dir.path() / "lang/noinfo/text.txt", "L:Play\tx\n");
    write_file(dir.path() / "lang/de-AT/info.txt", "name=Austrian\n");
    write_file(dir.path() / "lang/plainfile", "name=file\n");
    const std::vector<LangItem> list = langList();
    std::vector<std::u16string> codes;
    for (const LangItem& l : list) codes.push_back(l.code);
    EXPECT_EQ(codes, (std::vector<std::u16string>{u"en", u"de", u"de-AT", u"fr", u"ja", u"zh-Hant"}));
    EXPECT_EQ(list[0].name, u"English");
    EXPECT_EQ(list[1].name, u"N-de");
}

// The language code is joined to lang/ only when the game program takes it
// too; the list offers only such folders. Nothing outside lang/ is read.
TEST_F(LauncherSettings, OnlyCodesTheGameProgramTakesNameALanguageFolder) {
    write_file(dir.path() / vavodo_test::kOutsideLang / "text.txt", "L:Play\tOUTSIDE\n");
    write_file(dir.path() / vavodo_test::kOutsideLang / "info.txt", "name=Outside\nrtl=1\n");
    std::vector<std::u16string> offered{u"en"};
    for (const vavodo_test::LangCode& c : vavodo_test::lang_codes(dir.path())) {
        // Codes that cannot name a folder get no pack, but the second loop still sets them as the
        // language and expects the English text.
        if (!c.folder_name) continue;
        const fs::path pack = dir.path() / "lang" / fs::u8path(c.code);
        write_file(pack / "text.txt", "L:Play\tInside " + c.code + "\n");
        write_file(pack / "info.txt", "name=N-" + c.code + "\nrtl=1\n");
        if (c.accepted) offered.push_back(W(c.code));
    }
    for (const vavodo_test::LangCode& c : vavodo_test::lang_codes(dir.path())) {
        SCOPED_TRACE(c.code);
        g_tr.clear();
        g_rtl = false;
        set(u"Language", u"language", W(c.code).c_str());
        loadTranslation();
        // Some refused codes do have a pack on disk or lead to the outside folder, so falling back
        // to "Play" shows that the code itself was rejected, not that a file was missing.
        EXPECT_EQ(U8(T(u"Play")), c.accepted ? "Inside " + c.code : "Play");
        EXPECT_EQ(g_rtl, c.accepted);
    }
    // Sorting starts at the second element because the built-in English stays in front whatever
    // the other codes are.
    std::sort(offered.begin() + 1, offered.end());
    std::vector<std::u16string> codes;
    for (const LangItem& l : langList()) codes.push_back(l.code);
    EXPECT_EQ(codes, offered);
}

TEST_F(LauncherSettings, EnFolderGivesSecondEntry) {
    write_file(dir.path() / "lang/en/info.txt", "name=English (pack)\n");
    const std::vector<LangItem> list = langList();
    ASSERT_EQ(list.size(), 2u);
    // The pack is listed beside the built-in entry, not merged with it, so the code "en" appears
    // twice.
    EXPECT_EQ(list[1].code, u"en");
    EXPECT_EQ(list[1].name, u"English (pack)");
}

TEST_F(LauncherSettings, NoLangFolderGivesEnglishOnly) {
    EXPECT_EQ(langList().size(), 1u);
}

TEST_F(LauncherSettings, FontFaceExactCase) {
    EXPECT_EQ(fontFaceFor(u"ja"), u"Meiryo UI");
    // The code must match exactly; one without a face of its own gives an empty name, which stands
    // for the system's font.
    EXPECT_EQ(fontFaceFor(u"JA"), u"");
    EXPECT_EQ(fontFaceFor(u"zh-Hant"), u"Microsoft JhengHei UI");
    EXPECT_EQ(fontFaceFor(u"zh-hant"), u"");
    EXPECT_EQ(fontFaceFor(u"en"), u"");
}

TEST_F(LauncherSettings, PostStatusHandsTheTextToTheWindow) {
    start();
    postStatus("Hallo \xC3\xA4");
    // postStatus() only queues the text, converted from UTF-8, so the status line changes when the
    // queue is pumped.
    ui.pump();
    EXPECT_EQ(ui.text(g_status), u"Hallo \u00E4");
    // A window that is gone takes nothing; the text is freed here (ASan sees a leak otherwise).
    ui.destroy(g_hwnd);
    postStatus("lost");
    ui.pump();
}

}  // namespace
