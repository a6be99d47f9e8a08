// The settings template and the migration of files of an older template.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/profile.h"
#include "runtime/settings.h"
#include "settings_test_support.h"

namespace fs = std::filesystem;
using namespace settings_test;

namespace {

struct template_key {
    const char* section;
    const char* key;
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
    {"Mods", "e3_hud", "0"},
    {"Mods", "e3_pickups", "0"},
    {"Mods", "e3_pickup_textures", ""},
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
    {"Audio", "output", "1"},
    {"Compat", "single_cpu", "1"},
    {"Developer", "texture_dump", "0"},
    {"Developer", "logging", "1"},
    {"Developer", "ini_version", "2"},
};

std::string value_of(const fs::path& file, const char* section, const char* key) {
    char buf[512];
    plat_profile_get_string(section, key, "<missing>", buf, sizeof buf, game_path(file).c_str());
    return buf;
}

using vavodo_test::lines_of;

class Migration : public SettingsTest {};

TEST_F(Migration, MissingFileGetsTheTemplate) {
    mk_settings_migrate(g_ini_path);
    std::string text = read_all(ini());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("; The Marrowgate Vavodoiled settings\r\n", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    for (const template_key& k : kTemplateKeys) EXPECT_EQ(value_of(ini(), k.section, k.key), k.def) << k.key;
    // Sections in order, one empty line before each; every key has its comment.
    std::vector<std::string> lines = lines_of(text);
    const char* sections[] = {"[Paths]",    "[Language]", "[Display]", "[Mods]",     "[Input]",
                              "[Controls]", "[Audio]",    "[Compat]",  "[Developer]"};
    size_t next = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& l = lines[i];
        if (l.empty()) continue;
        if (l[0] == '[') {
            ASSERT_LT(next, std::size(sections));
            EXPECT_EQ(l, sections[next++]);
            EXPECT_TRUE(lines[i - 1].empty()) << l;
        } else if (l[0] != ';') {
            EXPECT_EQ(lines[i - 1].rfind(";", 0), 0u) << "no comment before " << l;
        } else {
            EXPECT_EQ(l.rfind("; ", 0), 0u) << l;  // continuation lines are ";   "
        }
    }
    EXPECT_EQ(next, std::size(sections));
}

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
    EXPECT_EQ(read_all(dir_.path() / "marrowgate_vavodo.ini.old"), old);
    std::string text = read_all(ini());
    EXPECT_EQ(text.rfind("; The Marrowgate Vavodoiled settings", 0), 0u);
    EXPECT_EQ(value_of(ini(), "Developer", "ini_version"), "2");
    EXPECT_EQ(value_of(ini(), "Display", "aspect"), "16:9");
    EXPECT_EQ(value_of(ini(), "Display", "renderer"), "vulkan");
    EXPECT_EQ(value_of(ini(), "Display", "fps"), "30");
    EXPECT_EQ(value_of(ini(), "Developer", "logging"), "0");
    EXPECT_EQ(value_of(ini(), "Custom", "extra"), "yes please");
    EXPECT_EQ(text.find("my old settings"), std::string::npos);
    EXPECT_EQ(text.find("not an entry"), std::string::npos);
    // A second start finds the current version and leaves the file alone.
    mk_settings_migrate(g_ini_path);
    EXPECT_EQ(read_all(ini()), text);
}

TEST_F(Migration, FileWithoutVersionCountsAsOld) {
    write_ini("[Display]\r\nfps=60\r\n");
    mk_settings_migrate(g_ini_path);
    EXPECT_TRUE(fs::exists(dir_.path() / "marrowgate_vavodo.ini.old"));
    EXPECT_EQ(value_of(ini(), "Display", "fps"), "60");
    EXPECT_EQ(value_of(ini(), "Developer", "ini_version"), "2");
}

TEST_F(Migration, CurrentVersionIsLeftAlone) {
    const std::string current = "[Developer]\r\nini_version=2\r\n[Display]\r\nfps=60\r\n";
    write_ini(current);
    mk_settings_migrate(g_ini_path);
    EXPECT_EQ(read_all(ini()), current);
    EXPECT_FALSE(fs::exists(dir_.path() / "marrowgate_vavodo.ini.old"));
}

TEST_F(Migration, OnlyTheFirst256EntriesCarryOver) {
    std::string old = "[Developer]\r\nini_version=1\r\n[Many]\r\n";
    for (int i = 0; i < 300; i++) old += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    write_ini(old);
    mk_settings_migrate(g_ini_path);
    EXPECT_EQ(value_of(ini(), "Many", "k0"), "0");
    EXPECT_EQ(value_of(ini(), "Many", "k255"), "255");
    EXPECT_EQ(value_of(ini(), "Many", "k256"), "<missing>");
    EXPECT_EQ(value_of(ini(), "Many", "k299"), "<missing>");
}

// The tail of an over-long line is dropped, not read as a line of its own.
TEST_F(Migration, LongLinesAndFieldsAreCut) {
    std::string section(60, 's');
    std::string key(80, 'k');
    std::string old = "[Developer]\r\nini_version=1\r\n[A]\r\nlong=" + std::string(450, 'a') + "=tail\r\n[" +
                      section + "]\r\n" + key + "=v\r\n";
    write_ini(old);
    mk_settings_migrate(g_ini_path);
    EXPECT_EQ(value_of(ini(), "A", "long"), std::string(259, 'a'));
    char list[2048];
    plat_profile_get_section("A", list, sizeof list, g_ini_path);
    EXPECT_EQ(std::string(list).substr(0, 5), "long=");
    EXPECT_EQ(list[strlen(list) + 1], '\0') << "a second entry came from the line's tail";
    EXPECT_EQ(value_of(ini(), section.substr(0, 47).c_str(), key.substr(0, 63).c_str()), "v");
}

// A rename that fails leaves the old file to be read as it is.
TEST_F(Migration, FailedRenameChangesNothing) {
    const std::string old = "[Developer]\r\nini_version=1\r\n[Display]\r\nfps=60\r\n";
    write_ini(old);
    fs::create_directory(dir_.path() / "marrowgate_vavodo.ini.old");  // cannot be replaced by a file
    mk_settings_migrate(g_ini_path);
    EXPECT_EQ(read_all(ini()), old);
    EXPECT_TRUE(fs::is_directory(dir_.path() / "marrowgate_vavodo.ini.old"));
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(Migration, ExistingOldFileIsReplaced) {
    write_all(dir_.path() / "marrowgate_vavodo.ini.old", "stale");
    const std::string old = "[Developer]\r\nini_version=1\r\n";
    write_ini(old);
    mk_settings_migrate(g_ini_path);
    EXPECT_EQ(read_all(dir_.path() / "marrowgate_vavodo.ini.old"), old);
    EXPECT_EQ(value_of(ini(), "Developer", "ini_version"), "2");
}

}  // namespace
