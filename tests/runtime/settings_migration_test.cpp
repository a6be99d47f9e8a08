// The settings template and the migration of files of an older template.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/profile.h"
#include "runtime/settings.h"
#include "settings_test_support.h"

namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {
using namespace settings_test;

// Runs mk_settings_migrate on ini files of many shapes and checks what it leaves on disk and what
// it says in its log. A test puts bytes at ini(), or leaves the path empty, calls the migration,
// then reads the result back in two ways: as raw bytes with read_all and as settings with
// value_of. The raw bytes show what was kept or replaced; value_of shows what the program would
// read. The order matters, since the migration moves the old file to a .old name and puts the
// template in its place, so anything about the file as it stood must be read first. The
// migration's report is fetched afterwards through migration_log.
struct template_key {
    const char* section;
    const char* key;
    // An empty default still requires the key to be in the file: value_of returns "" for a key
    // with no value but "<missing>" for one that is not there.
    const char* def;
};

// Every key the template must hold, with its default, in file order.
const template_key kTemplateKeys[] = {
    {"Paths", "game_dir", ""},
    {"Language", "language", "en"},
    {"Display", "window", "1"},
    {"Display", "renderer", "d3d11"},
    {"Display", "fps", "30"},
    {"Display", "vertex_programs", "gpu"},
    {"Display", "fullscreen", "0"},
    {"Display", "fs_resolution", ""},
    {"Display", "window_size", ""},
    {"Display", "ultra_textures", "0"},
    {"Display", "wide_scenes", "0"},
    {"Display", "aspect", "4:3"},
    {"Display", "hud", "edges"},
    {"Display", "menu_fill", "1"},
    {"Display", "movie_fill", "0"},
    {"Display", "render_scale", "1"},
    {"Display", "anisotropic", "1"},
    {"Display", "mipmaps", "1"},
    {"Display", "antialiasing", "off"},
    {"Display", "vsync", "0"},
    {"Display", "stretch", "0"},
    {"Display", "brightness", "1"},
    {"Display", "sharpening", "0"},
    {"Display", "colour", "1"},
    {"Display", "colour_look", ""},
    {"Display", "look_strength", ""},
    {"Display", "movie_sharpening", ""},
    {"Display", "hdr", ""},
    {"Display", "hdr_paper", ""},
    {"Display", "lod_bias", ""},
    {"Display", "fps_counter", ""},
    {"Mods", "e3_hud", "0"},
    {"Mods", "e3_pickups", "0"},
    {"Mods", "e3_pickup_textures", ""},
    {"Mods", "extra_heroes", "0"},
    {"Input", "keyboard", "1"},
    {"Input", "layout", "wasd"},
    {"Input", "background_input", "0"},
    {"Input", "stick_deadzone", "10"},
    {"Input", "prompts", "auto"},
    {"Input", "menu_mouse", "1"},
    {"Input", "mouse_sensitivity", "1"},
    {"Input", "cursor_size", "normal"},
    {"Input", "mouse_aim", "1"},
    {"Input", "mouse_invert", "0"},
    {"Input", "mouse_steer", "0"},
    {"Input", "ps_pad", "auto"},
    {"Input", "sprint", ""},
    {"Input", "vibration", ""},
    {"Input", "trigger_threshold", ""},
    {"Input", "usb", "1"},
    {"Audio", "output", "1"},
    {"Compat", "single_cpu", "1"},
    {"Gameplay", "damage_taken", ""},
    {"Gameplay", "enemy_damage", ""},
    {"Gameplay", "achievements", ""},
    {"Window", "pause_unfocused", ""},
    {"Window", "mute_unfocused", ""},
    {"Coop", "difficulty", "1"},
    {"Coop", "player_icons", "1"},
    {"Coop", "camera_zoom", "1"},
    {"Coop", "p2_teleport", "1"},
    {"Coop", "p2_bot", "0"},
    {"Coop", "double_pickups", "1"},
    {"Coop", "impossible", "0"},
    {"Coop", "players", "0"},
    {"Coop", "replace_companions", "1"},
    {"Coop", "p3_bot", "2"},
    {"Coop", "p4_bot", "2"},
    {"Coop", "p1_device", "-1"},
    {"Coop", "p2_device", "-1"},
    {"Coop", "p3_device", "-1"},
    {"Coop", "p4_device", "-1"},
    {"Developer", "texture_dump", "0"},
    {"Developer", "logging", "1"},
    {"Developer", "profile", "0"},
    {"Developer", "ini_version", "2"},
};

// Reads one setting through the profile functions instead of searching the text, so the tests see
// the same section, key and trimming rules as any reader of the file. The fallback "<missing>" is
// a value no test file holds, which tells an absent key from an empty one. The buffer leaves ample
// room for the longest value tested, 600 characters.
std::string value_of(const fs::path& file, const char* section, const char* key) {
    char buf[4096];
    plat_profile_get_string(section, key, "<missing>", buf, sizeof buf, game_path(file).c_str());
    return buf;
}

using vavodo_test::lines_of;

// Adds nothing to SettingsTest; it gives these tests a suite name of their own, while dir_ and the
// file helpers come from the base.
class Migration : public SettingsTest {};

// With no file to carry over, the result is the pure template, so its text and layout can be
// checked here without any user values in it.
TEST_F(Migration, MissingFileGetsTheTemplate) {
    mk_settings_migrate(g_ini_path);
    std::string text = read_all(ini());
    ASSERT_FALSE(text.empty());
    // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
    // same form is used for the line checks below.
    EXPECT_EQ(text.rfind("; The Marrowgate Vavodoiled settings\r\n", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    for (const template_key& k : kTemplateKeys) EXPECT_EQ(value_of(ini(), k.section, k.key), k.def) << k.key;
    // Sections in order, one empty line before each; every key has its comment.
    std::vector<std::string> lines = lines_of(text);
    // [Controls] has no row in kTemplateKeys, so this list is the only check that its heading is
    // there and in its place.
    const char* sections[] = {"[Paths]",  "[Language]", "[Display]", "[Mods]", "[Input]",    "[Controls]",
                              "[Audio]",  "[Compat]",   "[Gameplay]", "[Window]", "[Coop]", "[Developer]"};
    // Index of the heading expected next, and so also the number of headings seen. The ASSERT_LT
    // in the loop stops the test before an extra heading would read past the array.
    size_t next = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& l = lines[i];
        if (l.empty()) continue;
        if (l[0] == '[') {
            ASSERT_LT(next, std::size(sections));
            EXPECT_EQ(l, sections[next++]);
            // Looking at lines[i - 1] relies on the file opening with its header comment, checked
            // above: a heading or an entry then has a line before it.
            EXPECT_TRUE(lines[i - 1].empty()) << l;
        } else if (l[0] != ';') {
            EXPECT_EQ(lines[i - 1].rfind(";", 0), 0u) << "no comment before " << l;
        } else {
            EXPECT_EQ(l.rfind("; ", 0), 0u) << l;  // continuation lines are ";   "
        }
    }
    // The loop finds a wrong or extra heading but not one left out at the end; this count does.
    EXPECT_EQ(next, std::size(sections));
}

// The old file mixes what a hand-edited one may hold: spaces and a tab around values, names in
// another case, a commented-out entry, a section the template does not know and a line that is no
// entry.
TEST_F(Migration, OldVersionCarriesItsValuesOverIntoTheTemplate) {
    const std::string old =
        "; my old settings\r\n"
        "\r\n"
        "[Display]\r\n"
        "  aspect = 16:9  \r\n"
        "renderer=\tvulkan\r\n"
        "# fps=60\r\n"
        "[developer]\r\n"
        "INI_VERSION=1\r\n"
        "logging=0\r\n"
        "[Custom]\r\n"
        "extra=yes please\r\n"
        "not an entry\r\n";
    write_ini(old);
    mk_settings_migrate(g_ini_path);
    // The backup is compared byte for byte, so the comments and stray lines that the new file
    // leaves out can still be found there.
    EXPECT_EQ(read_all(dir_.path() / "marrowgate_vavodo.ini.old"), old);
    std::string text = read_all(ini());
    EXPECT_EQ(text.rfind("; The Marrowgate Vavodoiled settings", 0), 0u);
    EXPECT_EQ(value_of(ini(), "Developer", "ini_version"), "2");
    EXPECT_EQ(value_of(ini(), "Display", "aspect"), "16:9");
    EXPECT_EQ(value_of(ini(), "Display", "renderer"), "vulkan");
    // "# fps=60" does not count as a setting of fps, so the template's 30 stays.
    EXPECT_EQ(value_of(ini(), "Display", "fps"), "30");
    EXPECT_EQ(value_of(ini(), "Developer", "logging"), "0");
    // A section unknown to the template is carried over with its entry, not dropped.
    EXPECT_EQ(value_of(ini(), "Custom", "extra"), "yes please");
    EXPECT_EQ(text.find("my old settings"), std::string::npos);
    EXPECT_EQ(text.find("not an entry"), std::string::npos);
    // A second start finds the current version and leaves the file alone.
    mk_settings_migrate(g_ini_path);
    // text was read before the second call, so equality means that call wrote nothing new.
    EXPECT_EQ(read_all(ini()), text);
}

// The version alone decides whether a file is current. A file with no ini_version is migrated like
// an older one, and its fps=60 wins over the template's 30.
TEST_F(Migration, FileWithoutVersionCountsAsOld) {
    write_ini("[Display]\r\nfps=60\r\n");
    mk_settings_migrate(g_ini_path);
    EXPECT_TRUE(fs::exists(dir_.path() / "marrowgate_vavodo.ini.old"));
    EXPECT_EQ(value_of(ini(), "Display", "fps"), "60");
    EXPECT_EQ(value_of(ini(), "Developer", "ini_version"), "2");
}

// The file lacks nearly all template keys and has no comments, yet it must stay as it is: the
// migration does not fill gaps in a file that names the current version.
TEST_F(Migration, CurrentVersionIsLeftAlone) {
    const std::string current = "[Developer]\r\nini_version=2\r\n[Display]\r\nfps=60\r\n";
    write_ini(current);
    mk_settings_migrate(g_ini_path);
    EXPECT_EQ(read_all(ini()), current);
    EXPECT_FALSE(fs::exists(dir_.path() / "marrowgate_vavodo.ini.old"));
}

// Builds a UTF-16 little-endian file: the mark FF FE, then each character as its own byte followed
// by a zero. "[D" becomes FF FE 5B 00 44 00. This holds for ASCII input only, where the high byte
// is zero.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// What the last migration said for the log.
std::string migration_log() {
    // The report is written to a FILE, so a temporary one catches it. If none can be opened, the
    // text returned matches no expected line and the calling test fails with it in the message.
    FILE* f = tmpfile();
    if (!f) return "<no temporary file>";
    mk_settings_migration_report(f);
    std::string text = vavodo_test::read_from_start(f);
    fclose(f);
    return text;
}

// section and key are bare pointers, so a row made from a std::string needs that string to outlive
// it; longSection and longKey below are declared ahead of the table for this.
struct value_row {
    const char* section;
    const char* key;
    std::string value;
};

struct malformed_row {
    const char* name;
    // A std::string because the contents may hold zero bytes; rows with such bytes give the
    // length, as a plain literal would end at the first zero.
    std::string bytes;
    std::vector<value_row> before;  // read from the file as it stands (the profile functions)
    std::vector<value_row> after;   // read from the migrated file
    std::vector<std::string> log;   // lines the migration logs
};

// Files without a template version, in shapes the tests never wrote before:
// every value that can be read survives with the value it had.
TEST_F(Migration, MalformedAndOldFormatFilesKeepWhatCanBeRead) {
    std::string many = "[Many]\r\n";
    // 300 entries here, plus the long value in [A] and the long key, make the 302 the log must
    // count. Its last line speaks of 102 more, so 302 - 102 = 200 are listed one by one.
    for (int i = 0; i < 300; i++) many += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    const std::string longValue(600, 'v');
    const std::string longSection(60, 's'), longKey(80, 'k');
    // What is "not text" is judged line by line: control bytes, a cut-off UTF-8 sequence (E2 82)
    // and an encoded surrogate (ED A0 80) drop their line, while valid UTF-8 in a value survives.
    // A known key outside its section goes to the section the template has it in, and an unknown
    // key needs a section to be kept. Literals such as "\x9F" "e" are split because the hex escape
    // would otherwise take in the e.
    const malformed_row rows[] = {
        {"binary garbage",
         std::string("\x01\x02junk\x7F\x80\x90\n\x00\x00\xC3(\n", 15),
         {},
         {{"Display", "fps", "30"}, {"Developer", "ini_version", "2"}},
         {"[SETTINGS] dropped line 1: not text: \"\\x01\\x02junk\\x7F\\x80\\x90\"\n",
          "[SETTINGS] dropped line 2: not text: \"\\x00\\x00\\xC3(\"\n", "0 settings carried over\n"}},
        {"random bytes shaped as a section and its entries",
         "[=\x93]\nkey\x01=v\n=\xFF\nfps=60\nx\xE2\x82=1\n[Display]\naspect=16:9\n\xED\xA0\x80=1\nname=Gr\xC3\xBC\xC3\x9F" "e\n",
         {},
         {{"Display", "fps", "60"}, {"Display", "aspect", "16:9"}, {"Display", "name", "Gr\xC3\xBC\xC3\x9F" "e"},
          {"=\x93", "key\x01", "<missing>"}},
         {"[SETTINGS] dropped line 1: not text: \"[=\\x93]\"\n", "[SETTINGS] dropped line 2: not text: \"key\\x01=v\"\n",
          "[SETTINGS] dropped line 3: not text: \"=\\xFF\"\n", "[SETTINGS] dropped line 5: not text: \"x\\xE2\\x82=1\"\n",
          "[SETTINGS] dropped line 8: not text: \"\\xED\\xA0\\x80=1\"\n", "3 settings carried over\n"}},
        {"UTF-16 with a byte-order mark",
         utf16le("[Display]\r\nfps=60\r\n[Paths]\r\ngame_dir=D:\\Games\\Marrowgate\r\n"),
         {{"Display", "fps", "60"}, {"Paths", "game_dir", "D:\\Games\\Marrowgate"}},
         {{"Display", "fps", "60"}, {"Paths", "game_dir", "D:\\Games\\Marrowgate"}},
         {"[SETTINGS] carried over [Display] fps\n", "[SETTINGS] carried over [Paths] game_dir\n"}},
        {"CR-only line ends",
         "[Display]\rfps=60\raspect=16:9\r[Input]\rlayout=classic\r",
         {{"Display", "aspect", "16:9"}, {"Input", "layout", "classic"}},
         {{"Display", "fps", "60"}, {"Display", "aspect", "16:9"}, {"Input", "layout", "classic"}},
         {"3 settings carried over\n"}},
        {"no sections at all",
         "fps=60\nlanguage=de\nmystery=1\n",
         {},
         {{"Display", "fps", "60"}, {"Language", "language", "de"}},
         {"[SETTINGS] carried over [Display] fps\n", "[SETTINGS] carried over [Language] language\n",
          "[SETTINGS] dropped line 3: the key mystery stands outside every section and is not a known setting\n"}},
        {"known keys in the wrong section",
         "[Input]\nrenderer=vulkan\n[Custom]\nextra=yes\n",
         {},
         {{"Display", "renderer", "vulkan"}, {"Custom", "extra", "yes"}, {"Input", "renderer", "<missing>"}},
         {"[SETTINGS] carried over [Display] renderer\n", "[SETTINGS] carried over [Custom] extra\n"}},
        {"duplicate keys and sections: the first wins, before and after",
         "[Display]\nfps=60\nFPS=30\n[display]\nfps=45\naspect=16:9\n",
         {{"Display", "fps", "60"}},
         {{"Display", "fps", "60"}, {"Display", "aspect", "16:9"}},
         {"[SETTINGS] dropped [Display] FPS on line 3: an earlier line sets it\n",
          "[SETTINGS] dropped [Display] fps on line 5: an earlier line sets it\n"}},
        {"300 entries, long values and names",
         many + "[A]\r\nlong=" + longValue + "\r\n[" + longSection + "]\r\n" + longKey + "=v\r\n",
         {{"A", "long", longValue}},
         {{"Many", "k0", "0"},
          {"Many", "k299", "299"},
          {"A", "long", longValue},
          {longSection.c_str(), longKey.c_str(), "v"}},
         {"302 settings carried over\n", "[SETTINGS] and 102 more carried over\n"}},
    };
    for (const malformed_row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one fixture and directory, so the files of the row before are cleared; a
        // leftover .old would be moved up as an earlier backup.
        fs::remove(ini());
        fs::remove(dir_.path() / "marrowgate_vavodo.ini.old");
        write_ini(row.bytes);
        // Must run before the migration, which replaces the file these values are read from.
        for (const value_row& v : row.before) EXPECT_EQ(value_of(ini(), v.section, v.key), v.value) << v.key;
        mk_settings_migrate(g_ini_path);
        EXPECT_EQ(read_all(dir_.path() / "marrowgate_vavodo.ini.old"), row.bytes);
        EXPECT_EQ(value_of(ini(), "Developer", "ini_version"), "2");
        for (const value_row& v : row.after) EXPECT_EQ(value_of(ini(), v.section, v.key), v.value) << v.key;
        const std::string log = migration_log();
        // Each expected line ends in a newline, so a log line with anything after the expected
        // text does not match. The order of the lines is not checked.
        for (const std::string& line : row.log) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        // The log holds text only: no byte of the file that is not.
        for (const char c : log) EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) << int(c);
        // The byte 0x93 occurs only in the broken heading "[=\x93]", so finding it here would mean
        // that a dropped line had reached the new file.
        EXPECT_EQ(read_all(ini()).find('\x93'), std::string::npos);
    }
}

// The summary says what the file was found to be: of an older template, of
// none, or no settings file at all (then nothing is carried over).
TEST_F(Migration, TheSummarySaysWhatTheFileWasFoundToBe) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string found;
        size_t carried;
    };
    // ini_version itself is not counted as carried over: the first row has two entries but counts
    // 1, the second counts 0. A heading alone is no setting either, yet a single real entry is
    // enough for a file full of other bytes to pass as a settings file.
    const Row rows[] = {
        {"older template", "[Developer]\nini_version=1\n[Display]\nfps=60\n",
         "was written for an older template (ini_version=1)", 1},
        {"a version that is no number", "[Developer]\nini_version=abc\n",
         "was written for an older template (ini_version=abc)", 0},
        {"no version", "[Display]\nfps=60\n", "has no template version (no ini_version in [Developer])", 1},
        {"empty", "", "is empty", 0},
        {"bytes", std::string("\x01\x02junk\x7F\n\x00\xC3(\n", 11),
         "is not a settings file (2 lines, 2 of them not text, and not one setting)", 0},
        {"text that is no setting", "hello\nworld\n[Display]\n",
         "is not a settings file (3 lines, 0 of them not text, and not one setting)", 0},
        {"one setting among bytes", std::string("\x01\n[Display]\nfps=60\n"),
         "has no template version (no ini_version in [Developer])", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(ini());
        fs::remove(dir_.path() / "marrowgate_vavodo.ini.old");
        write_ini(row.bytes);
        mk_settings_migrate(g_ini_path);
        const std::string log = migration_log();
        const std::string summary = "[SETTINGS] " + std::string(g_ini_path) + " " + row.found + ": kept as " +
                                    g_ini_path + ".old, " + std::to_string(row.carried) +
                                    " settings carried over\n";
        // Compares the whole first line, so the summary must come before the lines on single
        // settings. In a log with no newline, find gives npos, npos + 1 wraps to 0, and the empty
        // string fails the comparison.
        EXPECT_EQ(log.substr(0, log.find('\n') + 1), summary);
        EXPECT_EQ(read_all(dir_.path() / "marrowgate_vavodo.ini.old"), row.bytes);
    }
}

// Each migration keeps the file it replaced; older backups move up a number
// and the oldest beyond the fifth goes.
TEST_F(Migration, BackupsAreNumberedNotOverwritten) {
    // Each round overwrites the migrated file with one that has no version, so each of the seven
    // calls migrates again and makes a backup. The fps value marks the round.
    for (int i = 1; i <= 7; i++) {
        write_ini("[Display]\r\nfps=" + std::to_string(i) + "\r\n");
        mk_settings_migrate(g_ini_path);
    }
    // Newest first: .old holds round 7, .old2 round 6, down to .old5 with round 3. Rounds 1 and 2
    // have been pushed out.
    const char* names[] = {".old", ".old2", ".old3", ".old4", ".old5"};
    for (int n = 0; n < 5; n++)
        EXPECT_EQ(read_all(dir_.path() / ("marrowgate_vavodo.ini" + std::string(names[n]))),
                  "[Display]\r\nfps=" + std::to_string(7 - n) + "\r\n")
            << names[n];
    EXPECT_FALSE(fs::exists(dir_.path() / "marrowgate_vavodo.ini.old6"));
}

// A migrated file is read with one parse, and a large current one too: the
// profile module keeps what it parsed until the file changes.
TEST_F(Migration, LargeFileIsParsedOncePerStartUp) {
    // The file names the current version, so the migration only reads it. It is filled up to 2
    // MiB, and each filler key takes the growing text size into its name, which keeps the keys
    // distinct.
    std::string text = "[Developer]\r\nini_version=2\r\n[Display]\r\nfps=60\r\n[Filler]\r\n";
    while (text.size() < (2u << 20)) text += "filler_" + std::to_string(text.size()) + "=" + std::string(40, 'x') + "\r\n";
    write_ini(text);
    // The counter runs on across calls, so only the difference from here on says anything about
    // this start-up.
    const size_t before = plat_profile_parse_count();
    mk_settings_migrate(g_ini_path);
    mk_settings_folders();
    mk_settings_export();
#ifdef _WIN32
    EXPECT_EQ(plat_profile_parse_count() - before, 0u);  // the system's functions read the file
#else
    // The migration, the folders and the export together may parse once: whichever reads first
    // does the work and the others use the kept result.
    EXPECT_EQ(plat_profile_parse_count() - before, 1u);
#endif
    EXPECT_EQ(env("MK_FPS").second, "60");
    // A write of its own, or a change by another program, is seen at once.
    ASSERT_TRUE(plat_profile_write("Display", "fps", "45", g_ini_path));
    EXPECT_EQ(value_of(ini(), "Display", "fps"), "45");
    // write_ini goes past the profile module, as another program would, so the new value shows
    // only if the module notices that the file has changed.
    write_ini("[Display]\r\nfps=15\r\n[Developer]\r\nini_version=2\r\n");
    EXPECT_EQ(value_of(ini(), "Display", "fps"), "15");
}

// A rename that fails leaves the old file to be read as it is.
TEST_F(Migration, FailedRenameChangesNothing) {
    const std::string old = "[Developer]\r\nini_version=1\r\n[Display]\r\nfps=60\r\n";
    write_ini(old);
    // A directory at the backup's name makes the rename fail.
    fs::create_directory(dir_.path() / "marrowgate_vavodo.ini.old");  // cannot be replaced by a file
    mk_settings_migrate(g_ini_path);
    // The template must not be written when the backup could not be made, or the user's values
    // would be lost.
    EXPECT_EQ(read_all(ini()), old);
    EXPECT_TRUE(fs::is_directory(dir_.path() / "marrowgate_vavodo.ini.old"));
    // Adding the bool counts regular files, and the directory made above is not one. A count of 1
    // means that no half-written template or other backup stayed behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// A .old from earlier does not block the migration: the name goes to the file replaced last. Where
// the earlier backup moves to is checked in BackupsAreNumberedNotOverwritten.
TEST_F(Migration, ExistingOldFileIsReplaced) {
    write_all(dir_.path() / "marrowgate_vavodo.ini.old", "stale");
    const std::string old = "[Developer]\r\nini_version=1\r\n";
    write_ini(old);
    mk_settings_migrate(g_ini_path);
    EXPECT_EQ(read_all(dir_.path() / "marrowgate_vavodo.ini.old"), old);
    EXPECT_EQ(value_of(ini(), "Developer", "ini_version"), "2");
}

}  // namespace
