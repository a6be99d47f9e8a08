// Key bindings handed to the input layer, and the two save handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "platform/profile.h"
#include "runtime/settings.h"
#include "settings_test_support.h"


namespace VAVODO_TEST_FILE {
using namespace settings_test;

// Reads the setting back from the file on disk through g_ini_path, so a check on it sees what was
// written there and not what the input layer holds in memory. The "<missing>" default tells an
// absent key from a stored one.
std::string value_of(const char* section, const char* key) {
    char buf[512];
    plat_profile_get_string(section, key, "<missing>", buf, sizeof buf, g_ini_path);
    return buf;
}

class Bindings : public SettingsTest {};

TEST_F(Bindings, ControlsLinesReachTheBindingsInOrder) {
    // Two key names, one character apart in length. Neither has a check of its own; the point is
    // that kb_b=M, which follows them and the line without an equals sign, still binds.
    const std::string name63(63, 'n');
    const std::string name64(64, 'm');
    write_ini("[Controls]\r\n"
              "; kb_a=Q\r\n"
              "kb_a   = K, Space\r\n"
              "noequals\r\n"
              "pad_b=A\r\n" +
              name64 + "=too long\r\n" + name63 + "=fits\r\n" +
              "kb_b=M\r\n"
              "kb_start=\r\n"
              "[Input]\r\n"
              "kb_x=Q\r\n");
    mk_settings_bindings();
    EXPECT_EQ(xbox_BindKey(ACT_A, 0), uint32_t('K'));
    // "K, Space" fills the slots from left to right: K in slot 0, Space (code 32) in slot 1, and 0
    // in slot 2 for no key.
    EXPECT_EQ(xbox_BindKey(ACT_A, 1), 32u);
    EXPECT_EQ(xbox_BindKey(ACT_A, 2), 0u);
    EXPECT_EQ(xbox_BindPad(ACT_B), 1u);
    EXPECT_EQ(xbox_BindKey(ACT_B, 0), uint32_t('M'));
    EXPECT_EQ(xbox_BindKey(ACT_START, 0), 0u);
    EXPECT_EQ(xbox_BindKey(ACT_X, 0), uint32_t('J'));  // other sections are not bindings
    // Loading stored nothing; a change made afterwards is stored.
    EXPECT_EQ(value_of("Controls", "kb_y"), "<missing>");
    // mk_settings_bindings has also put the save handler in place, so this assignment reaches the
    // file. The new key takes the front and the old one moves back, which gives "Q, I".
    xbox_BindAssignKey(ACT_Y, 'Q');
    EXPECT_EQ(value_of("Controls", "kb_y"), "Q, I");
    EXPECT_EQ(value_of("Controls", "kb_a"), "K, Space");
}

TEST_F(Bindings, LayoutChoosesClassicOnlyForC) {
    // The three spellings that give the classic layout share no more than a first letter c or C.
    // Another word, an empty value and an empty file all give the other layout.
    struct {
        const char* ini;
        int classic;
    } const cases[] = {
        {"[Input]\nlayout=classic\n", 1}, {"[Input]\nlayout=Classic\n", 1}, {"[Input]\nlayout=cz\n", 1},
        {"[Input]\nlayout=wasd\n", 0},    {"[Input]\nlayout=\n", 0},        {"", 0},
    };
    for (const auto& c : cases) {
        write_ini(c.ini);
        xbox_BindSet("kb_a", "Q");  // wiped by the defaults
        mk_settings_bindings();
        EXPECT_EQ(xbox_BindKey(ACT_A, 0), uint32_t(c.classic ? 'Z' : 'K')) << c.ini;
        EXPECT_EQ(xbox_BindKey(ACT_MOVE_UP, 0), c.classic ? 104u : uint32_t('W')) << c.ini;
    }
}

TEST_F(Bindings, ExportHandsOverTheOverlayHandlerAndStartsTheHud) {
    write_ini("[Compat]\nsingle_cpu=0\n");
    mk_settings_export();
    EXPECT_EQ(hud_init_calls(), 1);
    mk_settings_hud_init = nullptr;  // the runtime alone: no HUD, nothing called
    mk_settings_export();
    EXPECT_EQ(hud_init_calls(), 1);
    // The overlay works with the index of a choice, but the file holds the value behind it: index
    // 4 is stored as "2".
    xbox_GfxSetIndex(xbox_GfxFind("mouse_sensitivity"), 4);
    EXPECT_EQ(value_of("Input", "mouse_sensitivity"), "2");
    // Button 4 belonged to ACT_Y. Assigning it to ACT_X swaps the two actions' buttons, and both
    // changed lines must be stored or the next start would load a double binding.
    xbox_BindAssignPad(ACT_X, 4);
    EXPECT_EQ(value_of("Controls", "pad_y"), "X");
    EXPECT_EQ(value_of("Controls", "pad_x"), "Y");
}

// Every option the overlay saves is back at the next start.
TEST_F(Bindings, SavedOptionsSurviveARestart) {
    write_ini("[Compat]\nsingle_cpu=0\n");
    mk_settings_export();
    const struct {
        const char* key;
        int choice;
    } options[] = {{"hdr", 1},          {"hdr_paper", 4},     {"lod_bias", 2},          {"damage_taken", 7},
                   {"enemy_damage", 0}, {"trigger_threshold", 3}, {"vibration", 1}, {"stick_deadzone", 6},
                   {"colour_look", 2},  {"pause_unfocused", 1}, {"achievements", 0}};
    for (const auto& o : options) xbox_GfxSetIndex(xbox_GfxFind(o.key), o.choice);
    // A new process: a clean environment and input layer, the same file.
    for (const char* name : kVariables) mk_setenv(name, nullptr);
    // Environment and input layer are both emptied before the second export. A value left in
    // either could satisfy the checks below without the file having been read.
    xbox_input_reset_for_tests();
    mk_settings_export();
    for (const auto& o : options) EXPECT_EQ(xbox_GfxIndex(xbox_GfxFind(o.key)), o.choice) << o.key;
}

struct route_case {
    const char* key;
    const char* section;
};

// Where mk_gfx_save puts each kind of key.
const route_case kRoutes[] = {
    {"colour_look", "Display"},     {"look_strength", "Display"},   {"movie_sharpening", "Display"},
    {"fps_counter", "Display"},     {"vibration", "Input"},         {"stick_deadzone", "Input"},
    {"pause_unfocused", "Window"},  {"mute_unfocused", "Window"},   {"achievements", "Gameplay"},
    {"e3_hud", "Mods"},             {"e3_pickup_textures", "Mods"}, {"prompts", "Input"},
    {"cursor_size", "Input"},       {"sprint", "Input"},            {"mouse_steer", "Input"},
    {"menu_mouse", "Input"},        {"menu_mouse_speed", "Input"},  {"mouse_sensitivity", "Input"},
    {"mouse_invert", "Input"},      {"menu_fill", "Display"},       {"brightness", "Display"},
    {"aspect", "Display"},          {"hdr", "Display"},             {"hdr_paper", "Display"},
    {"lod_bias", "Display"},        {"damage_taken", "Gameplay"},   {"enemy_damage", "Gameplay"},
    {"trigger_threshold", "Input"},
};

class SaveHandlers : public SettingsTest {};

TEST_F(SaveHandlers, GfxSaveRoutesKeysToTheirSections) {
    write_ini("; keep me\r\n[Display]\r\naspect=4:3\r\n");
    for (const route_case& c : kRoutes) {
        // The value is built from the key, "v_hdr" for hdr, so a value stored under the wrong key
        // cannot pass.
        std::string value = std::string("v_") + c.key;
        mk_gfx_save(c.key, value.c_str());
        EXPECT_EQ(value_of(c.section, c.key), value) << c.key;
        // These are the five sections named in kRoutes. A key must be found in its own and in none
        // of the other four, or a stale second copy could be read later.
        for (const char* other : {"Display", "Input", "Mods", "Window", "Gameplay"}) {
            if (strcmp(other, c.section) == 0) continue;
            EXPECT_EQ(value_of(other, c.key), "<missing>") << c.key << " in " << other;
        }
    }
    // rfind from position 0 is a starts-with test: the comment, the section header and their line
    // ends must outlast all the saves above.
    EXPECT_EQ(read_all(ini()).rfind("; keep me\r\n[Display]\r\n", 0), 0u);
}

TEST_F(SaveHandlers, StickDeadzoneAlsoReachesTheEnvironmentAtOnce) {
    mk_setenv("VAVODO_STICK_DEADZONE", "10");
    mk_gfx_save("stick_deadzone", "30");
    EXPECT_EQ(env("VAVODO_STICK_DEADZONE").second, "30");
    EXPECT_EQ(value_of("Input", "stick_deadzone"), "30");
    // Saving an unrelated key must leave the variable at 30; the "0" written here would show if
    // the handler passed on whatever it was given.
    mk_gfx_save("vibration", "0");
    EXPECT_EQ(env("VAVODO_STICK_DEADZONE").second, "30");
}

TEST_F(SaveHandlers, BindSaveWritesControls) {
    // kb_a is replaced where it stands, while pad_x is new and has to be put into [Controls]
    // although another section follows.
    write_ini("[Controls]\r\n; choices\r\nkb_a=K\r\n\r\n[Audio]\r\noutput=1\r\n");
    mk_bind_save("kb_a", "Space");
    mk_bind_save("pad_x", "Y");
    EXPECT_EQ(value_of("Controls", "kb_a"), "Space");
    EXPECT_EQ(value_of("Controls", "pad_x"), "Y");
    EXPECT_EQ(value_of("Audio", "output"), "1");
    EXPECT_NE(read_all(ini()).find("; choices"), std::string::npos);
}

TEST_F(SaveHandlers, NullArgumentsWriteNothing) {
    mk_gfx_save(nullptr, "1");
    mk_gfx_save("aspect", nullptr);
    mk_bind_save(nullptr, "1");
    mk_bind_save("kb_a", nullptr);
    // The fixture names the settings file without creating it, so its absence shows that none of
    // the four calls wrote anything.
    EXPECT_FALSE(std::filesystem::exists(ini()));
}

TEST(MoreSection, NamesTheSectionOfEachExtraKey) {
    struct {
        const char* key;
        const char* section;
    } const cases[] = {
        {"damage_taken", "Gameplay"},    {"enemy_damage", "Gameplay"},  {"achievements", "Gameplay"},
        {"vibration", "Input"},          {"stick_deadzone", "Input"},   {"trigger_threshold", "Input"},
        {"pause_unfocused", "Window"},   {"mute_unfocused", "Window"},  {"colour_look", "Display"},
        {"fps_counter", "Display"},      {"anything_else", "Display"},  {nullptr, "Display"},
    };
    // Unknown and null keys both fall back to "Display". The message needs its own null test
    // because streaming a null char pointer is undefined.
    for (const auto& c : cases) EXPECT_STREQ(mk_more_section(c.key), c.section) << (c.key ? c.key : "null");
}

}  // namespace
