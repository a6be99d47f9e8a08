// The path redirect chain (the extra heroes' answer, the versus music swap,
// which files are translated), the translated copies of planted packages
// (string sets and tables, the main string set, the switches, the spare
// room), the cache (reuse, rebuilds, older copies, a failed rename), the
// start-up file's area size, and the refusals of damaged packages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bff_builder.h"
#include "font_builder.h"
#include "lang_pack_test.h"
#include "mods/coop/coop_state.h"
#include "kernel/path_mapping.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "mods/menus/redirect_chain.h"
#include "mods/versus/vs_state.h"
#include "platform/settings_files.h"
#include "runtime/hook_word.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;

constexpr const char* kMainMenu = "\\Device\\CdRom0\\ui\\mainmenu.bff";

// The game-string key of an English text: "G" and its FNV-1a hash.
std::string key_of(const std::u16string& english) {
    // The hash runs over UTF-16 bytes, low byte first and without a terminator: "Play" is the 8
    // bytes 50 00 6C 00 61 00 79 00. The key then takes "G", 8 hex digits and the terminator, 10
    // of the 16 characters.
    std::vector<uint8_t> bytes;
    for (char16_t c : english) bytes.push_back(static_cast<uint8_t>(c)), bytes.push_back(static_cast<uint8_t>(c >> 8));
    char key[16];
    std::snprintf(key, sizeof key, "G%08X", lang_fnv1a(bytes.data(), bytes.size()));
    return key;
}
// A game.txt line translating `english`.
std::string game_line(const std::u16string& english, const std::u16string& text) {
    // The tab parts the key from the translation and the newline ends the row, so lines can be
    // joined with + into one game.txt.
    return key_of(english) + "\t" + utf8_of(text) + "\n";
}

// A font of cell height 16 over a clear width x height texture: 'A' at
// (0, 0) to (7, 15), advance 8.
Bytes plain_font(uint32_t width, uint32_t height) {
    return FontBuilder(16, width, height).range('A', {{0, 0, 7, 15, 8, 16}}).bytes();
}
// glyphs.bin with one bitmap letter U+E000 (4 wide) of cell height 16.
std::string e000_glyphs() { return GlyphsBin(1).size(16, 1).bitmap(0xE000, 5, 4, std::string(64, '\xC0')).bytes; }

// The redirect chain's first member for these tests.
std::string s_heroes_answer;
int s_heroes_calls;
// An empty s_heroes_answer stands for "no answer" (null). Otherwise the pointer leads into the
// string itself, so it holds only until a test assigns s_heroes_answer again.
const char* heroes_member(const char*) {
    s_heroes_calls++;
    return s_heroes_answer.empty() ? nullptr : s_heroes_answer.c_str();
}
// The chain's hook holds the address of a function pointer, not the function itself. This variable
// is what it points at, so it has to outlive the hook's use and cannot be a local of SetUp.
xbox_path_redirect_fn s_member = &heroes_member;

// The pairs the texture replacement was given.
std::vector<std::pair<uint32_t, std::string>> s_pairs;
// Appends in the order of the calls, so a comparison with s_pairs checks the order of the pairs
// too.
void record_pair(uint32_t key, const char* path) { s_pairs.push_back({key, path}); }

bool s_rename_fails;
// Moves nothing itself: true lets the rename go ahead, false makes it fail.
bool rename_hook(const char*, const char*) { return !s_rename_fails; }

// Each test runs with a game folder beside the program folder, the kernel's path mapping pointed
// at it, and heroes_member at the head of the redirect chain. A test plants packages with plant(),
// a pack with plant_pack(), asks redirect_all for a path and reads the answer back with copy_of().
class LangFiles : public LangPackTest {
protected:
    void SetUp() override {
        // The base goes first because `program`, from which the game and save folders are derived,
        // comes from it.
        LangPackTest::SetUp();
        game = program.parent_path() / "game";
        fs::create_directories(game);
        xbox_path_reset_for_tests();
        xbox_path_init(game.string().c_str(), (program.parent_path() / "save").string().c_str());
        // Read before the next line overwrites it, so that TearDown can put the earlier member
        // back.
        saved_first_ = vavodo_hook_get(redirect_all_first);
        vavodo_hook_set(redirect_all_first, &s_member);
        // These are statics of the file and outlive the fixture object, so what one test left in
        // them would otherwise reach the next.
        s_heroes_answer.clear();
        s_heroes_calls = 0;
        s_rename_fails = false;
        plat_set_rename_hook(&rename_hook);
        vs_reset_for_tests();
    }
    void TearDown() override {
        // The hooks, switches and path mapping set by this fixture are undone before the base's
        // own TearDown, the reverse of SetUp's order.
        plat_set_rename_hook(nullptr);
        vavodo_hook_set(redirect_all_first, saved_first_);
        for (const std::string& name : others_) mk_setenv(name.c_str(), nullptr);
        mk_env_reset_for_tests();
        coop_caches_reset_for_tests();
        vs_reset_for_tests();
        xbox_path_reset_for_tests();
        LangPackTest::TearDown();
    }

    // A switch of another area (co-op, versus), removed after the test.
    void set_other(const char* name, const char* value) {
        others_.push_back(name);
        set_switch(name, value);
        // Co-op caches its mode, so a changed switch shows only after those caches are forgotten.
        coop_caches_reset_for_tests();
    }
    // The pack "xx" with `lines` in its game.txt (and one row more, so the
    // pack is on even when the test translates nothing).
    void plant_pack(const std::string& lines) {
        use_pack("xx");
        // The extra row also adds letters to the pack: "unused" is its translation, which is why
        // the test of marked letters finds 'u' when a package marks the whole pack.
        pack_file("game.txt", lines + "G00000000\tunused\n");
        // Makes the next redirect load this pack instead of going on with one loaded before.
        lang_reset_for_tests();
    }
    // The package at `relative` under the game folder.
    void plant(const std::string& relative, const Bytes& bytes) const {
        // A package planted before at the same place is overwritten, which the loops over cases
        // rely on.
        const fs::path p = game / relative;
        fs::create_directories(p.parent_path());
        write_all(p, std::string(bytes.begin(), bytes.end()));
    }
    fs::path cache_dir() const { return program / "lang_cache" / "xx"; }
    std::vector<std::string> cached() const {
        std::vector<std::string> names;
        // Before the first copy there is no folder, and the list is then empty. Only files
        // directly in it count: the "ultra" subfolder with the pictures is passed over.
        if (fs::is_directory(cache_dir()))
            for (const auto& e : fs::directory_iterator(cache_dir()))
                if (e.is_regular_file()) names.push_back(e.path().filename().string());
        // A directory is listed in no set order. Sorted, a copy also comes directly before its own
        // ".ultra" list, since a name sorts before the same name with more behind it.
        std::sort(names.begin(), names.end());
        return names;
    }
    void empty_cache() const {
        // cached() returns finished names, so nothing is removed while the folder is still being
        // walked.
        for (const auto& name : cached()) fs::remove(cache_dir() / name);
    }
    fs::path game;

    // Building a std::string from null is undefined, so null becomes "(none)". The text is also a
    // copy that a later redirect cannot change.
    static std::string text_of(const char* s) { return s ? s : "(none)"; }
    // The copy redirect_all answers, read back.
    BffView copy_of(const char* answer) const {
        // EXPECT_NE does not end the test, so a null answer is reported here and then read as no
        // bytes instead of being passed to read_all.
        EXPECT_NE(answer, nullptr);
        const std::string bytes = answer ? read_all(answer) : std::string();
        return BffView(Bytes(bytes.begin(), bytes.end()));
    }

private:
    xbox_path_redirect_fn* saved_first_ = nullptr;
    std::vector<std::string> others_;
};

// --- the chain -------------------------------------------------------------------

TEST_F(LangFiles, WithoutAPackTheHeroesAnswerIsKeptAndNothingIsTranslated) {
    // "Play" is a string that the later tests translate; here only the pack is missing.
    plant("ui/mainmenu.bff", BffBuilder().add(900, string_set().add(u"Play")).bytes());
    EXPECT_EQ(redirect_all(kMainMenu), nullptr);
    // The heroes' member is asked even though there is no pack.
    EXPECT_EQ(s_heroes_calls, 1);
    s_heroes_answer = (game / "heroes_mainmenu.bff").string();
    EXPECT_EQ(text_of(redirect_all(kMainMenu)), s_heroes_answer);
    EXPECT_EQ(redirect_all(nullptr), nullptr);
    EXPECT_FALSE(fs::exists(program / "lang_cache"));
}

TEST_F(LangFiles, WhileTheRedirectIsOffForThisThreadNothingIsAsked) {
    // The + turns the lambda into the plain function pointer that the hook takes.
    vavodo_hook_set(redirect_all_off, +[] { return 1; });
    s_heroes_answer = "/elsewhere";
    EXPECT_EQ(redirect_all(kMainMenu), nullptr);
    EXPECT_EQ(s_heroes_calls, 0);
    // TearDown does not put this hook back, so the test does it itself. The checks above are
    // EXPECTs, which let the test run on to this line even when they fail.
    vavodo_hook_set(redirect_all_off, static_cast<int (*)()>(nullptr));
}

// No pack is planted: the music swap depends on the co-op and versus switches alone.
TEST_F(LangFiles, VersusMusicBanksOfADonorLevel) {
    set_other("MK_COOP", "clone");
    set_other("MK_VERSUS", "1");
    set_other("MK_VS_MUSIDX", "16");  // every arena's row 16: 14THIC2's banks
    // The swap keeps the folder, the prefix as it is spelled and the extension, and replaces only
    // the name between them: s_sb_00halv1.xsb becomes s_sb_14THIC2.xsb. The rows of 19 and 20
    // characters show that a path too short is left alone, and the row without "S_" that the
    // prefix is required.
    struct Case {
        const char* path;
        const char* host;  // under the game folder; null: no swap
        const char* log;
    } cases[] = {
        {"\\Device\\CdRom0\\sound\\S_WB_00HALV1.xwb", "sound/S_WB_14THIC2.xwb", nullptr},
        {"\\Device\\CdRom0\\sound\\s_sb_00halv1.xsb", "sound/s_sb_14THIC2.xsb", nullptr},
        {"\\Device\\CdRom0\\sound\\S_WB_00HALV1", "sound/S_WB_14THIC2", nullptr},  // no extension
        {"D:\\S_WB_00HALV1.xwb", nullptr, nullptr},                                   // 19 characters
        {"D:\\a\\S_WB_00HALV1.xw", "a/S_WB_14THIC2.xw", nullptr},                     // 20
        {"\\Device\\CdRom0\\sound\\WB_00HALV1.xwb", nullptr, nullptr},
        // A bank name of 16 characters asks for its first 15 (an arena with
        // its own music: no donor, the name in the line).
        {"\\Device\\CdRom0\\sound\\S_WB_20YARD1ABCDEFGHI.xwb", nullptr, "[VS] music for 20YARD1ABCDEFGH: its own"},
    };
    const std::string root = slashes(game.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogLines log;
        const std::string got = text_of(redirect_all(c.path));
        if (!c.host) {
            EXPECT_EQ(got, "(none)");
        } else {
            // Both sides go through slashes, so the host's own separator makes no difference.
            EXPECT_EQ(slashes(got), root + "/" + c.host);
            EXPECT_TRUE(log.has("[VS] music: ")) << log.text();
        }
        if (c.log) { EXPECT_TRUE(log.has(c.log)) << log.text(); }
    }
    // The swap wins over the heroes' answer, pack or not.
    s_heroes_answer = "/heroes/bank.xwb";
    EXPECT_EQ(slashes(text_of(redirect_all("\\Device\\CdRom0\\sound\\S_WB_00HALV1.xwb"))),
              root + "/sound/S_WB_14THIC2.xwb");
    // The heroes' member is asked on each call, also when the swap decides the answer: 7 cases and
    // the call above make 8.
    EXPECT_EQ(s_heroes_calls, static_cast<int>(std::size(cases)) + 1);
}

TEST_F(LangFiles, OnlyTheThreeMenuFilesAndWorldPackagesAreTranslated) {
    plant_pack(game_line(u"Play", u"Jouer"));
    // The same bytes are planted at each place, so only the path can decide whether a copy is
    // made.
    const Bytes bff = BffBuilder().add(900, string_set().add(u"Play")).bytes();
    // Folder and file names match in either case. Under ui only the three known names count. Under
    // worlds the name needs ".bf" with at least one more character: "a.bfa" is taken, while "b.bf"
    // and "04HOLLI1.bin" are not.
    struct Case {
        const char* relative;
        const char* path;
        bool translated;
    } cases[] = {
        {"ui/mainmenu.bff", "\\Device\\CdRom0\\ui\\mainmenu.bff", true},
        {"ui/STARTUP.BFF", "\\Device\\CdRom0\\ui\\STARTUP.BFF", true},
        {"ui/credits.BFF", "D:\\ui\\credits.BFF", true},
        {"ui/foo.BFF", "\\Device\\CdRom0\\ui\\foo.BFF", false},
        {"worlds/04HOLLI1.bfa", "\\Device\\CdRom0\\worlds\\04HOLLI1.bfa", true},
        {"WORLDS/04HOLLI1.BFL", "\\Device\\CdRom0\\WORLDS\\04HOLLI1.BFL", true},
        {"worlds/a.bfa", "\\Device\\CdRom0\\worlds\\a.bfa", true},      // 5 characters
        {"worlds/b.bf", "\\Device\\CdRom0\\worlds\\b.bf", false},       // no character after ".bf"
        {"worlds/04HOLLI1.bin", "\\Device\\CdRom0\\worlds\\04HOLLI1.bin", false},
        {"Worlds/04HOLLI2.bfa", "\\Device\\CdRom0\\Worlds\\04HOLLI2.bfa", true},  // "orlds\"
        {"other/04HOLLI1.bfa", "\\Device\\CdRom0\\other\\04HOLLI1.bfa", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        plant(c.relative, bff);
        const char* got = redirect_all(c.path);
        if (!c.translated) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        // rfind with position 0 can match only at the start, so 0 means that the answer begins
        // with the cache folder.
        EXPECT_EQ(slashes(got).rfind(slashes(cache_dir().string()) + "/", 0), 0u) << got;
        EXPECT_EQ(copy_of(got).string(0, 0), u"Jouer");
    }
}

// --- the copy ----------------------------------------------------------------------

TEST_F(LangFiles, StringSetsAndTablesAreLaidOutAnewWithTheirTranslations) {
    plant_pack(game_line(u"Play", u"Jouer maintenant") + game_line(u"Quit", u"Quitter"));
    // String 2 is "Quit", which has a translation, but its planted offset no longer leads to its
    // text.
    const StringChunk set = string_set().add(u"Play").add(u"Options").add(u"Quit").offset(2, 20);  // into its entries
    const StringChunk table = string_table().add(u"Quit").add(u"Far").offset(1, 0x7000);             // past the chunk
    plant("ui/mainmenu.bff", BffBuilder().add(900, set).add(905, table).add(700, Bytes(64, 7)).bytes());
    LogLines log;
    const char* got = redirect_all(kMainMenu);
    const BffView copy = copy_of(got);
    ASSERT_EQ(copy.count(), 3u);
    // The directory and each chunk laid out anew start on a 4096-byte boundary.
    EXPECT_EQ(copy.dir() % 4096, 0u);
    EXPECT_EQ(copy.offset(0) % 4096, 0u);
    EXPECT_EQ(copy.offset(1) % 4096, 0u);
    EXPECT_GT(copy.offset(1), copy.offset(0));
    const BffView source(read_bytes(game / "ui" / "mainmenu.bff"));
    EXPECT_EQ(copy.offset(2), source.offset(2)) << "a chunk of another type stays where it was";
    EXPECT_EQ(copy.type(1), 905u);
    EXPECT_EQ(copy.third(0), source.third(0));
    EXPECT_EQ(copy.string(0, 0), u"Jouer maintenant");
    // A string without a row in game.txt is carried over unchanged.
    EXPECT_EQ(copy.string(0, 1), u"Options");
    EXPECT_EQ(copy.string(0, 2), u"") << "an offset into the entries";
    EXPECT_EQ(copy.string(1, 0), u"Quitter");
    EXPECT_EQ(copy.string(1, 1), u"") << "an offset past the chunk";
    EXPECT_EQ(copy.string_offset(0, 0), set.header_bytes()) << "the strings follow the entries";
    // 48 characters of spare room follow each string when MK_LANG_ROOM is not set.
    EXPECT_EQ(copy.spare_after(0, 0), 48u);
    // "Options" takes 7 letters, its terminator and 48 spare characters, 56 in all or 112 bytes.
    // String 2 follows right behind with a valid offset of its own, although its source offset was
    // bad.
    EXPECT_EQ(copy.string_offset(0, 2), copy.string_offset(0, 1) + 2 * (7 + 1 + 48));
    // The two are "Play" in the set and "Quit" in the table. The set's own "Quit" is not counted,
    // as its offset was damaged.
    EXPECT_TRUE(log.has(std::string("[LANG] ") + kMainMenu + ": 2 strings in xx, 0 letters added\n")) << log.text();
    EXPECT_TRUE(lang_used(u'J') && lang_used(u'Q')) << "the translations' letters";
    EXPECT_FALSE(lang_used(u'P'));
}

TEST_F(LangFiles, TheLettersOfTheFilesTranslationsAreMarked) {
    plant_pack(game_line(u"Play", u"\uE001") + game_line(u"Quit", u"\uE002") + game_line(u"Unused", u"\uE005"));
    StringChunk big = string_set();
    // "Play" and 400 times "x", 401 strings in all: just enough for the set to be taken as the
    // main one.
    for (int i = 0; i < 401; i++) big.add(i ? u"x" : u"Play");
    plant("ui/mainmenu.bff", BffBuilder()
                                 .add(900, big)
                                 .add(906, string_table().add(u"Quit").add(u"Play").offset(1, 0x9000))
                                 .bytes());
    ASSERT_NE(redirect_all(kMainMenu), nullptr);
    EXPECT_TRUE(lang_used(0xE001));
    EXPECT_TRUE(lang_used(0xE002));
    EXPECT_FALSE(lang_used(u'x')) << "an untranslated string";
    EXPECT_FALSE(lang_used(u'P'));
    // No string of the package is "Unused", so this letter can only come from marking the whole
    // pack.
    EXPECT_TRUE(lang_used(0xE005)) << "the main string set: every letter of the pack";
    EXPECT_TRUE(lang_used(u'u'));
    // A set of 400 strings, or of 401 under another third word or type, is
    // not the main one.
    StringChunk short_set = string_set();
    for (int i = 0; i < 400; i++) short_set.add(i ? u"x" : u"Play");
    struct Case {
        uint32_t type, third;
        const StringChunk* set;
    } cases[] = {{900, 0, &short_set}, {900, 1, &big}, {901, 0, &big}};
    for (const Case& c : cases) {
        // With no copy left to reuse, the package is translated again and its letters are marked
        // again.
        empty_cache();
        plant("ui/mainmenu.bff", BffBuilder().add(c.type, *c.set, c.third).bytes());
        ASSERT_NE(redirect_all(kMainMenu), nullptr);
        // "Play" is still translated in each case, so the letter missing in the next check comes
        // from the set not being the main one, not from a package left alone.
        EXPECT_TRUE(lang_used(0xE001)) << c.type << " " << c.third;
        EXPECT_FALSE(lang_used(0xE005)) << c.type << " " << c.third;
    }
    // The next package starts from no letters.
    plant("ui/startup.bff", BffBuilder().add(900, string_set().add(u"Quit")).bytes());
    ASSERT_NE(redirect_all("\\Device\\CdRom0\\ui\\startup.bff"), nullptr);
    // The letter was marked by the package before, and this one holds only "Quit".
    EXPECT_FALSE(lang_used(0xE001));
    EXPECT_TRUE(lang_used(0xE002));
}

TEST_F(LangFiles, TheSwitchesTheSpareRoomAndNothingToTranslate) {
    plant_pack(game_line(u"Play", u"Jouer"));
    const Bytes bff = BffBuilder().add(900, string_set().add(u"Play").add(u"Quit")).bytes();
    struct Case {
        const char* name;
        const char* value;
        bool made;
        // The spare characters expected after each string. Without MK_LANG_ROOM it is 48, and a
        // negative value counts as 0.
        size_t room;
    } cases[] = {
        {"MK_LANG_NOTEXT", "1", false, 0},  // strings only here: nothing changes
        {"MK_LANG_NOFONTS", "1", true, 48},
        {"MK_LANG_ROOM", "0", true, 0},
        {"MK_LANG_ROOM", "-5", true, 0},
        {"MK_LANG_ROOM", "3", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        set_switch(c.name, c.value);
        // The switches are cached, so the cached values are dropped along with the copies.
        // Otherwise a case could be answered with what the case before it made.
        lang_files_reset_for_tests();
        empty_cache();
        plant("ui/mainmenu.bff", bff);
        LogLines log;
        const char* got = redirect_all(kMainMenu);
        if (!c.made) {
            EXPECT_EQ(got, nullptr);
            EXPECT_TRUE(log.has(std::string("[LANG] ") + kMainMenu + ": kept as it is\n")) << log.text();
            EXPECT_TRUE(cached().empty());
        } else {
            const BffView copy = copy_of(got);
            EXPECT_EQ(copy.string(0, 0), u"Jouer");
            EXPECT_EQ(copy.string(0, 1), u"Quit");
            EXPECT_EQ(copy.spare_after(0, 0, 200), c.room);
            // For a room of 3, "Jouer" takes 5 + 1 + 3 = 9 characters, so the next string starts
            // 18 bytes on. With a room of 0 it starts 12 bytes on, the terminator still counted.
            EXPECT_EQ(copy.string_offset(0, 1), copy.string_offset(0, 0) + 2 * (5 + 1 + c.room))
                << "the terminator stays";
        }
        // Removed before the next case, so that each one runs with its own switch alone.
        set_switch(c.name, nullptr);
    }
    // Nothing to translate (no string chunk of at least 16 bytes, no font):
    // no copy.
    plant("ui/startup.bff", BffBuilder().add(903, string_set().add(u"Play")).add(900, Bytes(12, 0)).add(904, Bytes(32, 1)).bytes());
    LogLines log;
    // "Play" has a translation, but it sits in a chunk of type 903, which is not read as strings.
    EXPECT_EQ(redirect_all("\\Device\\CdRom0\\ui\\startup.bff"), nullptr);
    EXPECT_TRUE(log.has("[LANG] \\Device\\CdRom0\\ui\\startup.bff: kept as it is\n")) << log.text();
}

TEST_F(LangFiles, TheHeroesFileIsTheSourceAndWhatIsKeptWithoutACopy) {
    plant_pack(game_line(u"Play", u"Jouer"));
    const fs::path heroes = program / "heroes" / "mainmenu.BFF";
    fs::create_directories(heroes.parent_path());
    const Bytes bff = BffBuilder().add(900, string_set().add(u"Play")).bytes();
    // Nothing is planted in the game folder, so the translated text can come only from this file.
    write_all(heroes, std::string(bff.begin(), bff.end()));
    s_heroes_answer = heroes.string();
    const char* got = redirect_all(kMainMenu);
    EXPECT_EQ(copy_of(got).string(0, 0), u"Jouer");
    // The name keeps the source's ".BFF", although the game asked for ".bff".
    EXPECT_NE(std::string(got).find("_mainmenu.BFF"), std::string::npos) << "named after its source";
    write_all(heroes, "not a package");
    // When no copy can be made, the answer that the chain already had is passed on, not null.
    EXPECT_EQ(text_of(redirect_all(kMainMenu)), s_heroes_answer) << "kept: the heroes' file";
}

// --- damaged packages ----------------------------------------------------------------

TEST_F(LangFiles, DamagedPackagesAreKeptAsTheyAre) {
    plant_pack(game_line(u"Play", u"Jouer"));
    const Bytes good = BffBuilder().add(900, string_set().add(u"Play")).bytes();
    // The word at byte 4 is the directory's offset. At the directory stands the entry count, then
    // the entries, and the second word of an entry is its chunk's offset. The cases below spoil
    // these fields one at a time.
    const uint32_t dir = get32(good, 4);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"15 bytes", Bytes(good.begin(), good.begin() + 15)});
    Bytes format = good;
    format[0] = 8;
    cases.push_back({"not format 9", format});
    Bytes directory = good;
    // This leaves 3 bytes behind the directory's offset, too few for its 4-byte count.
    put32(directory, 4, static_cast<uint32_t>(good.size()) - 3);
    cases.push_back({"the directory past the end", directory});
    Bytes count = good;
    // The count now says two, while the builder wrote one entry.
    put32(count, dir, 2);
    cases.push_back({"entries past the end", count});
    Bytes at_d = good;
    put32(at_d, dir + 4 + 4, dir);
    cases.push_back({"a chunk at the directory", at_d});
    // The string chunk is sound here and the bad offset belongs to type 700, which is never
    // translated. One bad entry is enough for the whole package to be refused.
    const Bytes past =
        BffBuilder().add(900, string_set().add(u"Play")).add(700, Bytes(16, 1)).entry(700, 0x9000).bytes();
    cases.push_back({"a chunk past the directory", past});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant("ui/mainmenu.bff", c.bytes);
        LogLines log;
        EXPECT_EQ(redirect_all(kMainMenu), nullptr);
        EXPECT_TRUE(log.has(std::string("[LANG] ") + kMainMenu + ": kept as it is\n")) << log.text();
        EXPECT_TRUE(cached().empty());
    }
    plant("ui/mainmenu.bff", good);
    // Shows that the refusals above come from the damage and not from the pack or the path.
    EXPECT_NE(redirect_all(kMainMenu), nullptr) << "the undamaged one";
}

TEST_F(LangFiles, AnOutputThatCannotGrowMakesNoCopy) {
    // Each of the 40 strings grows to 2000 + 1 + 48 characters, 4098 bytes, so the chunk needs
    // 163920 bytes and runs into the cap of 65536.
    plant_pack(game_line(u"Play", std::u16string(2000, u'J')));
    StringChunk set = string_set();
    for (int i = 0; i < 40; i++) set.add(u"Play");
    plant("ui/mainmenu.bff", BffBuilder().add(900, set).bytes());
    buf_room_cap_for_tests(64 * 1024);
    LogLines log;
    EXPECT_EQ(redirect_all(kMainMenu), nullptr);
    // The cap is lifted before the checks, because the last one has to succeed without it.
    buf_room_cap_for_tests(0);
    EXPECT_TRUE(log.has(std::string("[LANG] ") + kMainMenu + ": kept as it is\n")) << log.text();
    EXPECT_TRUE(cached().empty()) << "no copy, no .tmp";
    EXPECT_NE(redirect_all(kMainMenu), nullptr) << "with room it is made";
}

TEST_F(LangFiles, FontsGetThePacksLettersUnlessSwitchedOff) {
    plant_pack(game_line(u"Play", u"Jouer \uE000"));
    pack_file("glyphs.bin", e000_glyphs());
    lang_reset_for_tests();
    // The font's texture is 128 x 16 and 'A' fills the full height, so the added letter needs the
    // texture to grow.
    const Bytes bff = BffBuilder().add(900, string_set().add(u"Play")).add(800, plain_font(128, 16)).bytes();
    const BffView source(bff);
    struct Case {
        const char* notext;
        const char* nofonts;
        bool made, strings, font;
    } cases[] = {
        {nullptr, nullptr, true, true, true},
        {"1", nullptr, true, false, true},
        {nullptr, "1", true, true, false},
        {"1", "1", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.notext ? "no text " : "") + (c.nofonts ? "no fonts" : ""));
        set_switch("MK_LANG_NOTEXT", c.notext);
        set_switch("MK_LANG_NOFONTS", c.nofonts);
        lang_files_reset_for_tests();
        empty_cache();
        plant("ui/mainmenu.bff", bff);
        LogLines log;
        const char* got = redirect_all(kMainMenu);
        if (!c.made) {
            EXPECT_EQ(got, nullptr);
            EXPECT_TRUE(log.has(std::string("[LANG] ") + kMainMenu + ": kept as it is\n")) << log.text();
            continue;
        }
        const BffView copy = copy_of(got);
        // A chunk that is not rebuilt keeps its offset, so a changed offset tells which of the two
        // was written anew.
        EXPECT_EQ(copy.offset(0) != source.offset(0), c.strings);
        EXPECT_EQ(copy.offset(1) != source.offset(1), c.font);
        const std::string line = std::string("[LANG] ") + kMainMenu + ": " + (c.strings ? "1" : "0") + " strings in xx, " +
                                 (c.font ? "1" : "0") + " letters added\n";
        EXPECT_TRUE(log.has(line)) << log.text();
        // Byte 8 of a font chunk is its range count: the range of 'A' and the added one for U+E000
        // make 2.
        if (c.font) { EXPECT_EQ(get16(copy.bytes, copy.offset(1) + 8), 2u) << "the private-use range added"; }
    }
}

TEST_F(LangFiles, AnOutputThatCannotGrowInTheMiddleOfAFontMakesNoCopy) {
    plant_pack(game_line(u"Play", u"Jouer \uE000"));
    pack_file("glyphs.bin", e000_glyphs());
    lang_reset_for_tests();
    // The texture alone is 512 x 64 = 32768 bytes, half the cap, before a letter is added. The one
    // short string fits easily, so the room runs out at the font.
    const Bytes bff = BffBuilder().add(900, string_set().add(u"Play")).add(800, plain_font(512, 64)).bytes();
    plant("ui/mainmenu.bff", bff);
    buf_room_cap_for_tests(64 * 1024);
    LogLines log;
    EXPECT_EQ(redirect_all(kMainMenu), nullptr);
    buf_room_cap_for_tests(0);
    EXPECT_TRUE(log.has(std::string("[LANG] ") + kMainMenu + ": kept as it is\n")) << log.text();
    EXPECT_FALSE(log.has("letters added")) << log.text();
    EXPECT_TRUE(cached().empty()) << "no copy, no list, no .tmp";
    // The heroes' file as the source: kept as the answer.
    plant("heroes.bff", bff);
    // With a heroes' file in the chain, the same failure has to fall back to that file instead of
    // null.
    s_heroes_answer = (game / "heroes.bff").string();
    buf_room_cap_for_tests(64 * 1024);
    EXPECT_EQ(text_of(redirect_all(kMainMenu)), s_heroes_answer) << "the current answer";
    buf_room_cap_for_tests(0);
}

// --- the cache -------------------------------------------------------------------------

TEST_F(LangFiles, ASecondOpenReusesTheCopyWhileItsListedPicturesExist) {
    plant_pack(game_line(u"Play", u"Jouer"));
    plant("ui/mainmenu.bff", BffBuilder().add(900, string_set().add(u"Play")).bytes());
    const std::string first = text_of(redirect_all(kMainMenu));
    ASSERT_EQ(cached().size(), 2u) << "the copy and its (empty) list";
    EXPECT_EQ(read_all(first + ".ultra"), "");
    // The list names a picture that exists: the copy is used as it is.
    fs::create_directories(program / "lang_cache" / "xx" / "ultra");
    write_all(program / "lang_cache" / "xx" / "ultra" / "0000ABCD.dds", "dds");
    write_all(program / "lang_cache" / "xx" / "ultra" / "00001234.dds", "dds");
    // Each line is a key in hex, a space and a path from the program folder. The key may lack its
    // leading zeros ("1234" is 0x1234), and a line that does not parse is skipped.
    write_all(first + ".ultra",
              "0000ABCD lang_cache/xx/ultra/0000ABCD.dds\nnot a line\n1234 lang_cache/xx/ultra/00001234.dds\n");
    // A build writes the whole copy again, so these four bytes survive only when the copy is
    // reused.
    write_all(first, read_all(first) + "mark");
    {
        s_pairs.clear();
        ul_pair_hook_for_tests(&record_pair);
        LogLines log;
        EXPECT_EQ(text_of(redirect_all(kMainMenu)), first);
        ul_pair_hook_for_tests(nullptr);
        // Reusing a copy pairs its pictures again from the list, in the list's order, since no
        // font is built that could do it.
        EXPECT_EQ(s_pairs, (std::vector<std::pair<uint32_t, std::string>>{
                               {0xABCD, "lang_cache/xx/ultra/0000ABCD.dds"}, {0x1234, "lang_cache/xx/ultra/00001234.dds"}}));
        EXPECT_TRUE(log.has(std::string("[LANG] ") + kMainMenu + ": made before (its upscaled fonts paired again)\n"))
            << log.text();
        EXPECT_EQ(read_all(first).substr(read_all(first).size() - 4), "mark") << "not built again";
    }
    // A listed picture gone, or the list gone: built again.
    for (const char* what : {"picture", "list"}) {
        // The order matters: the build after the missing picture writes a new list, which the
        // second round then removes.
        SCOPED_TRACE(what);
        if (!std::strcmp(what, "picture")) fs::remove(program / "lang_cache" / "xx" / "ultra" / "0000ABCD.dds");
        else fs::remove(first + ".ultra");
        write_all(first, read_all(first) + "mark");
        LogLines log;
        EXPECT_EQ(text_of(redirect_all(kMainMenu)), first);
        EXPECT_TRUE(log.has(": 1 strings in xx")) << log.text();
        EXPECT_NE(read_all(first).substr(read_all(first).size() - 4), "mark");
        // The package has no font, so a real build lists no pictures.
        EXPECT_EQ(read_all(first + ".ultra"), "");
    }
}

TEST_F(LangFiles, ANewPackStampMakesANewCopyAndTheOldOneGoes) {
    plant_pack(game_line(u"Play", u"Jouer"));
    plant("ui/mainmenu.bff", BffBuilder().add(900, string_set().add(u"Play")).bytes());
    const std::string first = text_of(redirect_all(kMainMenu));
    // Another source's copy and a file of another name stay.
    write_all(cache_dir() / "00000001_00000002_startup.bff", "other");
    write_all(cache_dir() / "notes.txt", "notes");
    plant_pack(game_line(u"Play", u"Jouer!"));
    lang_reset_for_tests();
    const std::string second = text_of(redirect_all(kMainMenu));
    EXPECT_NE(second, first);
    EXPECT_EQ(copy_of(second.c_str()).string(0, 0), u"Jouer!");
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(first + ".ultra"));
    const std::vector<std::string> names = cached();
    // The new copy, its list and the two files planted above.
    EXPECT_EQ(names.size(), 4u);
    EXPECT_TRUE(fs::exists(cache_dir() / "00000001_00000002_startup.bff"));
    EXPECT_TRUE(fs::exists(cache_dir() / "notes.txt"));
}

TEST_F(LangFiles, AFailedRenameKeepsTheOldCopyAndLeavesNoTemporaryFile) {
    plant_pack(game_line(u"Play", u"Jouer"));
    plant("ui/mainmenu.bff", BffBuilder().add(900, string_set().add(u"Play")).bytes());
    const std::string first = text_of(redirect_all(kMainMenu));
    const std::string before = read_all(first);
    fs::remove(first + ".ultra");  // so it is built again
    s_rename_fails = true;
    LogLines log;
    // The old copy is still on disk, but without its list it is not used, so a failed build
    // answers null.
    EXPECT_EQ(redirect_all(kMainMenu), nullptr);
    EXPECT_TRUE(log.has(std::string("[LANG] ") + kMainMenu + ": kept as it is\n")) << log.text();
    EXPECT_FALSE(fs::exists(first + ".tmp"));
    s_rename_fails = false;
    EXPECT_EQ(text_of(redirect_all(kMainMenu)), first);
    // Built again from the same source and pack, the copy has the same name and the same bytes.
    EXPECT_EQ(read_all(first), before);
}

TEST_F(LangFiles, EachThreadKeepsItsOwnAnswer) {
    plant_pack(game_line(u"Play", u"Jouer"));
    plant("ui/mainmenu.bff", BffBuilder().add(900, string_set().add(u"Play")).bytes());
    plant("ui/credits.bff", BffBuilder().add(900, string_set().add(u"Play").add(u"Credits")).bytes());
    ASSERT_NE(redirect_all(kMainMenu), nullptr);  // the pack loaded, both copies made once
    ASSERT_NE(redirect_all("\\Device\\CdRom0\\ui\\credits.bff"), nullptr);
    // Each thread writes only its own element, and both are read after join, so no lock is needed.
    std::string answers[2];
    {
        std::thread other([&answers] {
            const char* path = "\\Device\\CdRom0\\ui\\credits.bff";
            for (int i = 0; i < 200; i++) {
                const char* a = redirect_all(path);
                answers[1] = a ? a : "(none)";
                // Stopping at the first wrong answer keeps it for the check after join; a later
                // right one would overwrite it.
                if (answers[1].find("_credits.bff") == std::string::npos) break;
            }
        });
        for (int i = 0; i < 200; i++) {
            const char* a = redirect_all(kMainMenu);
            answers[0] = a ? a : "(none)";
            if (answers[0].find("_mainmenu.bff") == std::string::npos) break;
        }
        other.join();
    }
    EXPECT_NE(answers[0].find("_mainmenu.bff"), std::string::npos) << answers[0];
    EXPECT_NE(answers[1].find("_credits.bff"), std::string::npos) << answers[1];
}

// --- the start-up file's area ----------------------------------------------------------

TEST_F(LangFiles, TheStartupAreaIsTheCopysSizeWith64KBRoundedTo4096) {
    EXPECT_EQ(mk_lang_startup_size(), 0u) << "no pack";
    plant_pack(game_line(u"Play", u"Jouer"));
    lang_reset_for_tests();
    EXPECT_EQ(mk_lang_startup_size(), 0u) << "no start-up file";
    // The answer is kept once it has been asked, zero included, so it has to be forgotten before
    // the file is planted.
    lang_reset_for_tests();
    plant("ui/startup.bff", BffBuilder().add(900, string_set().add(u"Play")).bytes());
    const uint32_t size = mk_lang_startup_size();
    const std::vector<std::string> names = cached();
    ASSERT_EQ(names.size(), 2u);
    // The copy sorts before its ".ultra" list, so it is names[0].
    const uint64_t copy = fs::file_size(cache_dir() / names[0]);
    // 0x10FFF is 65536 + 4095: 64 KB of room, then rounding up to a multiple of 4096. A copy of
    // 8192 bytes gives 73728.
    EXPECT_EQ(size, (copy + 0x10FFF) & ~0xFFFull);
    EXPECT_EQ(size % 4096, 0u);
    fs::remove(cache_dir() / names[0]);
    EXPECT_EQ(mk_lang_startup_size(), size) << "asked once";
    // Without a copy, the heroes' file that serves it.
    lang_reset_for_tests();
    const fs::path heroes = program / "heroes" / "startup.BFF";
    fs::create_directories(heroes.parent_path());
    // No package, so no copy can be made, and the size of this file itself is used.
    write_all(heroes, std::string(5000, 'h'));
    s_heroes_answer = heroes.string();
    // 5000 + 69631 = 74631, rounded down to 73728, which is 18 pages of 4096 bytes.
    EXPECT_EQ(mk_lang_startup_size(), (5000u + 0x10FFF) & ~0xFFFu);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
