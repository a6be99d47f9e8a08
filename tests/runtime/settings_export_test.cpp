// Export of the settings to the environment, the folders, processor pinning,
// the texture dump folder and the log switch.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "platform/affinity.h"
#include "platform/profile.h"
#include "runtime/settings.h"
#include "settings_test_support.h"

namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {
using namespace settings_test;

constexpr const char* kUnset = nullptr;

struct export_case {
    const char* name;
    const char* ini;  // null: the built-in template
    std::vector<std::pair<const char*, const char*>> preset;
    // Expected values ("{exe}" stands for the program folder); kUnset: not set.
    std::vector<std::pair<const char*, const char*>> expect;
};

const std::string kLongHashes = [] {
    std::string s;
    for (int i = 0; i < 40; i++) s += (i ? "," : "") + std::string("0123456") + char('A' + i % 6);
    return s;
}();

const std::string kLongHashesIni = "[Mods]\ne3_pickup_textures=" + kLongHashes + "\n";
const std::string kLongSkip = ("71C950C7," + kLongHashes).substr(0, 299);

const export_case kCases[] = {
    {"EmptyFileGivesTheDefaults",
     "",
     {},
     {{"VAVODO_FB_WINDOW", "1"},
      {"MK_FPS", "30"},
      {"VAVODO_WINDOW_TITLE", "The Thornveil: The Marrowgate (Vavodoiled)"},
      {"VAVODO_FULLSCREEN", kUnset},
      {"VAVODO_FS_RES", kUnset},
      {"VAVODO_ULTRA_ROOT", "{exe}"},
      {"VAVODO_ULTRA_BUILDER", "\"{exe}\\The Marrowgate Vavodoiled.exe\" --build-ultra"},
      {"VAVODO_ULTRA_SKIP", "71C950C7"},
      {"VAVODO_ASPECT", "1.3333"},
      {"MK_ASPECT", "1.3333"},
      {"VAVODO_RENDER_SCALE", kUnset},
      {"VAVODO_ANISO", kUnset},
      {"VAVODO_MIPMAPS", kUnset},
      {"VAVODO_AA", kUnset},
      {"VAVODO_VSYNC", kUnset},
      {"VAVODO_PRESENT_STRETCH", kUnset},
      {"VAVODO_BRIGHTNESS", kUnset},
      {"VAVODO_OPT_FPS_COUNTER", kUnset},
      {"VAVODO_HW_VP", kUnset},
      {"VAVODO_RENDERER", "d3d11"},
      {"VAVODO_VBLANK", "1"},
      {"VAVODO_PB_EXEC", "1"},
      {"VAVODO_PB_RANGE", "0x389000-0x999000"},
      {"VAVODO_D3D_IDLE_EVENT", "0x124180,0x2564"},
      {"VAVODO_KEYBOARD", "1"},
      {"VAVODO_BACKGROUND_INPUT", kUnset},
      {"VAVODO_STICK_DEADZONE", "10"},
      {"VAVODO_KB_LAYOUT", "wasd"},
      {"VAVODO_AUDIO_OUT", kUnset},
      {"VAVODO_USB", "1"},
      {"VAVODO_AC97_READY", "1"},
      {"VAVODO_DSP_ACK", "0x82E90810"},
      {"VAVODO_TEX_DUMP", kUnset},
      {"VAVODO_PROFILE", kUnset}}},
    {"TemplateValues",
     nullptr,
     {},
     {{"VAVODO_BRIGHTNESS", "1"},
      {"VAVODO_SHARPEN", "0"},
      {"VAVODO_SATURATION", "1"},
      {"MK_E3HUD", "0"},
      {"MK_E3PICKUPS", "0"},
      {"MK_E3PICKUP_TEX", kUnset},
      {"MK_PROMPTS", "auto"},
      {"MK_PS_PAD", "auto"},
      {"VAVODO_HUD_ANCHOR", "edges"},
      {"VAVODO_MENU_FILL", "1"},
      {"VAVODO_MOVIE_FILL", "0"},
      {"MK_MENU_MOUSE", "1"},
      {"MK_MOUSE_SENS", "1"},
      {"MK_CURSOR_SIZE", "normal"},
      {"MK_MOUSE_AIM", "1"},
      {"MK_MOUSE_INVERT", "0"},
      {"MK_SPRINT", kUnset},
      {"MK_MOUSE_STEER", "0"},
      {"MK_ULTRA_TEX", "0"},
      {"VAVODO_WIDE_SCENES", "0"},
      {"VAVODO_ASPECT", "1.3333"},
      {"VAVODO_FB_WINDOW", "1"},
      {"VAVODO_USB", "1"}}},
    {"Aspect16by9", "[Display]\naspect=16:9\n", {}, {{"VAVODO_ASPECT", "1.7778"}, {"MK_ASPECT", "1.7778"}}},
    {"AspectNumber", "[Display]\naspect=2.37\n", {}, {{"VAVODO_ASPECT", "2.3700"}, {"MK_ASPECT", "2.3700"}}},
    {"AspectSquareNotExported", "[Display]\naspect=1:1\n", {}, {{"VAVODO_ASPECT", kUnset}, {"MK_ASPECT", kUnset}}},
    {"AspectSevenNotExported", "[Display]\naspect=7\n", {}, {{"VAVODO_ASPECT", kUnset}, {"MK_ASPECT", kUnset}}},
    {"AspectZeroHeightReadsAsNumber", "[Display]\naspect=3:0\n", {}, {{"VAVODO_ASPECT", "3.0000"}}},
    {"AspectText", "[Display]\naspect=wide\n", {}, {{"VAVODO_ASPECT", kUnset}}},
    {"AspectPresetKeepsItsValue",
     "[Display]\naspect=16:9\n",
     {{"VAVODO_ASPECT", "2.0"}},
     {{"VAVODO_ASPECT", "2.0"}, {"MK_ASPECT", "1.7778"}}},
    {"AntialiasingOff", "[Display]\nantialiasing=off\n", {}, {{"VAVODO_AA", kUnset}}},
    {"AntialiasingFxaa", "[Display]\nantialiasing=fxaa\n", {}, {{"VAVODO_AA", "fxaa"}}},
    {"AntialiasingMsaa", "[Display]\nantialiasing=MSAA4+fxaa\n", {}, {{"VAVODO_AA", "MSAA4+fxaa"}}},
    {"Fullscreen1", "[Display]\nfullscreen=1\n", {}, {{"VAVODO_FULLSCREEN", "1"}}},
    {"Fullscreen2", "[Display]\nfullscreen=2\n", {}, {{"VAVODO_FULLSCREEN", "2"}}},
    {"Fullscreen3NotExported", "[Display]\nfullscreen=3\n", {}, {{"VAVODO_FULLSCREEN", kUnset}}},
    {"PresetRendererSurvives",
     "[Display]\nrenderer=vulkan\n",
     {{"VAVODO_RENDERER", "software"}},
     {{"VAVODO_RENDERER", "software"}}},
    {"RendererFromFile", "[Display]\nrenderer=vulkan\n", {}, {{"VAVODO_RENDERER", "vulkan"}}},
    {"WindowTitleAlwaysReplaced",
     "",
     {{"VAVODO_WINDOW_TITLE", "mine"}},
     {{"VAVODO_WINDOW_TITLE", "The Thornveil: The Marrowgate (Vavodoiled)"}}},
    {"PresetFixedDefaultsSurvive",
     "",
     {{"VAVODO_PB_RANGE", "0x1-0x2"}, {"VAVODO_DSP_ACK", "0"}, {"VAVODO_ULTRA_BUILDER", "other.exe"}},
     {{"VAVODO_PB_RANGE", "0x1-0x2"}, {"VAVODO_DSP_ACK", "0"}, {"VAVODO_ULTRA_BUILDER", "other.exe"}}},
    {"EmptyValuesFallBack",
     "[Display]\nfps=\nrenderer=\n[Input]\nlayout=\n",
     {},
     {{"MK_FPS", "30"}, {"VAVODO_RENDERER", "d3d11"}, {"VAVODO_KB_LAYOUT", "wasd"}}},
    {"Flags",
     "[Display]\nwindow=0\nmipmaps=0\nvsync=1\nstretch=1\nvertex_programs=CPU\n"
     "[Input]\nkeyboard=0\nbackground_input=1\nusb=0\nstick_deadzone=25\nlayout=classic\n"
     "[Audio]\noutput=0\n[Developer]\nprofile=1\n",
     {},
     {{"VAVODO_FB_WINDOW", kUnset},
      {"VAVODO_MIPMAPS", "0"},
      {"VAVODO_VSYNC", "1"},
      {"VAVODO_PRESENT_STRETCH", "1"},
      {"VAVODO_HW_VP", "0"},
      {"VAVODO_KEYBOARD", kUnset},
      {"VAVODO_BACKGROUND_INPUT", "1"},
      {"VAVODO_USB", kUnset},
      {"VAVODO_STICK_DEADZONE", "25"},
      {"VAVODO_KB_LAYOUT", "classic"},
      {"VAVODO_AUDIO_OUT", "0"},
      {"VAVODO_PROFILE", "all"}}},
    {"ScaleAndFiltering",
     "[Display]\nrender_scale=4.5\nanisotropic=16\nfs_resolution=1920x1080\nwindow_size=1280x960\n",
     {},
     {{"VAVODO_RENDER_SCALE", "4.5"},
      {"VAVODO_ANISO", "16"},
      {"VAVODO_FS_RES", "1920x1080"},
      {"VAVODO_WINDOW_SIZE", "1280x960"}}},
    {"ScaleOneAndAnisoOneNotExported",
     "[Display]\nrender_scale=1\nanisotropic=1\n",
     {},
     {{"VAVODO_RENDER_SCALE", kUnset}, {"VAVODO_ANISO", kUnset}}},
    {"SimpleExports",
     "[Display]\nbrightness=1.15\nsharpening=0.4\ncolour=0.8\nhud=centre\nmenu_fill=0\nmovie_fill=1\n"
     "ultra_textures=1\nwide_scenes=1\n"
     "[Mods]\ne3_hud=1\ne3_pickups=1\ne3_pickup_textures=AABBCCDD\n"
     "[Input]\nprompts=playstation\nps_pad=ps5\nmenu_mouse=0\nmouse_sensitivity=1.5\ncursor_size=large\n"
     "mouse_aim=0\nmouse_invert=xy\nsprint=hold\nmouse_steer=1\n",
     {{"MK_PS_PAD", "ps3"}},
     {{"VAVODO_BRIGHTNESS", "1.15"},
      {"VAVODO_SHARPEN", "0.4"},
      {"VAVODO_SATURATION", "0.8"},
      {"MK_E3HUD", "1"},
      {"MK_E3PICKUPS", "1"},
      {"MK_E3PICKUP_TEX", "AABBCCDD"},
      {"MK_PROMPTS", "playstation"},
      {"MK_PS_PAD", "ps3"},
      {"VAVODO_HUD_ANCHOR", "centre"},
      {"VAVODO_MENU_FILL", "0"},
      {"VAVODO_MOVIE_FILL", "1"},
      {"MK_MENU_MOUSE", "0"},
      {"MK_MOUSE_SENS", "1.5"},
      {"MK_CURSOR_SIZE", "large"},
      {"MK_MOUSE_AIM", "0"},
      {"MK_MOUSE_INVERT", "xy"},
      {"MK_SPRINT", "hold"},
      {"MK_MOUSE_STEER", "1"},
      {"MK_ULTRA_TEX", "1"},
      {"VAVODO_WIDE_SCENES", "1"},
      {"VAVODO_ULTRA_SKIP", "71C950C7,AABBCCDD"}}},
    {"ExtraOptionsFromTheirSections",
     "[Display]\ncolour_look=film\nlook_strength=0.5\nmovie_sharpening=1\nfps_counter=1\n"
     "vibration=9\nachievements=9\npause_unfocused=9\n"
     "[Input]\nvibration=0\nstick_deadzone=15\n"
     "[Window]\npause_unfocused=1\nmute_unfocused=0\n"
     "[Gameplay]\nachievements=1\n",
     {},
     {{"VAVODO_OPT_COLOUR_LOOK", "film"},
      {"VAVODO_OPT_LOOK_STRENGTH", "0.5"},
      {"VAVODO_OPT_MOVIE_SHARPENING", "1"},
      {"VAVODO_OPT_VIBRATION", "0"},
      {"VAVODO_OPT_STICK_DEADZONE", "15"},
      {"VAVODO_OPT_PAUSE_UNFOCUSED", "1"},
      {"VAVODO_OPT_MUTE_UNFOCUSED", "0"},
      {"VAVODO_OPT_ACHIEVEMENTS", "1"},
      {"VAVODO_OPT_FPS_COUNTER", "1"},
      {"VAVODO_STICK_DEADZONE", "15"}}},
    {"SavedOptionsAreExportedToo",
     "[Display]\nhdr=1\nhdr_paper=300\nlod_bias=-1\ndamage_taken=75\n"
     "[Gameplay]\ndamage_taken=50\nenemy_damage=200\n"
     "[Input]\ntrigger_threshold=30\n",
     {},
     {{"VAVODO_OPT_HDR", "1"},
      {"VAVODO_OPT_HDR_PAPER", "300"},
      {"VAVODO_OPT_LOD_BIAS", "-1"},
      {"VAVODO_OPT_DAMAGE_TAKEN", "50"},
      {"VAVODO_OPT_ENEMY_DAMAGE", "200"},
      {"VAVODO_OPT_TRIGGER_THRESHOLD", "30"}}},
    {"ExtraOptionsInTheWrongSectionIgnored",
     "[Display]\nvibration=1\nachievements=1\ntrigger_threshold=10\n",
     {},
     {{"VAVODO_OPT_VIBRATION", kUnset}, {"VAVODO_OPT_ACHIEVEMENTS", kUnset}, {"VAVODO_OPT_TRIGGER_THRESHOLD", kUnset}}},
    {"UltraSkipCutTo299", kLongHashesIni.c_str(), {}, {{"VAVODO_ULTRA_SKIP", kLongSkip.c_str()}}},
};

void PrintTo(const export_case& c, std::ostream* os) {
    *os << c.name;
}

std::string with_exe(std::string s) {
    for (size_t at; (at = s.find("{exe}")) != std::string::npos;) s.replace(at, 5, g_exe_dir);
    return s;
}

class Export : public SettingsTest, public ::testing::WithParamInterface<export_case> {};

TEST_P(Export, SetsTheEnvironment) {
    const export_case& c = GetParam();
    write_ini(c.ini ? c.ini : mk_settings_template());
    mk_setenv("MARROWGATE_MULTICORE", "1");  // keep this process on every processor
    for (const auto& [name, value] : c.preset) mk_setenv(name, value);
    mk_settings_export();
    for (const auto& [name, value] : c.expect) {
        auto [set, got] = env(name);
        if (value == kUnset) {
            EXPECT_FALSE(set) << name << " = " << got;
        } else {
            EXPECT_TRUE(set) << name;
            EXPECT_EQ(got, with_exe(value)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Export, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<export_case>& info) { return std::string(info.param.name); });

// What the settings step could not use, as the log will say it.
std::string refusal_log() {
    FILE* f = tmpfile();
    if (!f) return "<no temporary file>";
    mk_settings_refusal_report(f);
    std::string text = vavodo_test::read_from_start(f);
    fclose(f);
    return text;
}

struct refusal_case {
    const char* name;
    std::string ini;
    std::vector<std::pair<const char*, const char*>> expect;  // as in export_case
    std::string log;                                          // every refusal line, in order
};

const std::string kThirtyDigits = "123456789012345678901234567890";
const std::string kFpsTakes = "a whole number, or unlocked";

// A value the program cannot use is refused with one line each, the value
// found, what the key takes and what is used instead; the last accepted and
// the first refused value of each bound, and values it takes say nothing.
TEST_F(SettingsTest, ValuesTheProgramCannotUseAreLoggedWithTheValueUsedInstead) {
    const std::string scale = "[Display]\nrender_scale=";
    const refusal_case cases[] = {
        // The frame rate: text and a number too long for the frame clock's
        // reading are refused; every whole number is taken as written (the
        // frame clock's modes for them: FrameRateModes in the netplay tests).
        {"fps text", "[Display]\nfps=abc\n", {{"MK_FPS", "30"}},
         "[SETTINGS] [Display] fps=abc cannot be used (" + kFpsTakes + "): 30 is used instead\n"},
        {"fps of thirty digits", "[Display]\nfps=" + kThirtyDigits + "\n", {{"MK_FPS", "30"}},
         "[SETTINGS] [Display] fps=" + kThirtyDigits + " cannot be used (" + kFpsTakes + "): 30 is used instead\n"},
        {"fps at the largest whole number", "[Display]\nfps=2147483647\n", {{"MK_FPS", "2147483647"}}, ""},
        {"fps just beyond it", "[Display]\nfps=2147483648\n", {{"MK_FPS", "30"}},
         "[SETTINGS] [Display] fps=2147483648 cannot be used (" + kFpsTakes + "): 30 is used instead\n"},
        {"fps with a tail", "[Display]\nfps=70fps\n", {{"MK_FPS", "30"}},
         "[SETTINGS] [Display] fps=70fps cannot be used (" + kFpsTakes + "): 30 is used instead\n"},
        {"fps with an exponent", "[Display]\nfps=1e2\n", {{"MK_FPS", "30"}},
         "[SETTINGS] [Display] fps=1e2 cannot be used (" + kFpsTakes + "): 30 is used instead\n"},
        {"fps with a point", "[Display]\nfps=75.5\n", {{"MK_FPS", "30"}},
         "[SETTINGS] [Display] fps=75.5 cannot be used (" + kFpsTakes + "): 30 is used instead\n"},
        {"fps choices in any case", "[Display]\nfps=UNLOCKED\n", {{"MK_FPS", "UNLOCKED"}}, ""},
        {"fps last choice", "[Display]\nfps=300\n", {{"MK_FPS", "300"}}, ""},
        {"render scale negative", scale + "-7\n", {{"VAVODO_RENDER_SCALE", kUnset}},
         "[SETTINGS] [Display] render_scale=-7 cannot be used (a number from 1 to 12): 1 is used instead\n"},
        {"render scale just below 1", scale + "0.999\n", {{"VAVODO_RENDER_SCALE", kUnset}},
         "[SETTINGS] [Display] render_scale=0.999 cannot be used (a number from 1 to 12): 1 is used instead\n"},
        {"render scale 12", scale + "12\n", {{"VAVODO_RENDER_SCALE", "12"}}, ""},
        {"render scale just above 12", scale + "12.001\n", {{"VAVODO_RENDER_SCALE", "12"}},
         "[SETTINGS] [Display] render_scale=12.001 cannot be used (a number from 1 to 12): 12 is used instead\n"},
        {"render scale of thirty digits", scale + kThirtyDigits + "\n", {{"VAVODO_RENDER_SCALE", "12"}},
         "[SETTINGS] [Display] render_scale=" + kThirtyDigits +
             " cannot be used (a number from 1 to 12): 12 is used instead\n"},
        {"render scale with an exponent", scale + "1e1\n", {{"VAVODO_RENDER_SCALE", kUnset}},
         "[SETTINGS] [Display] render_scale=1e1 cannot be used (a number from 1 to 12): 1 is used instead\n"},
        {"render scale text", scale + "abc\n", {{"VAVODO_RENDER_SCALE", kUnset}},
         "[SETTINGS] [Display] render_scale=abc cannot be used (a number from 1 to 12): 1 is used instead\n"},
        {"fullscreen 2 and 3", "[Display]\nfullscreen=3\n", {{"VAVODO_FULLSCREEN", kUnset}},
         "[SETTINGS] [Display] fullscreen=3 cannot be used (a whole number from 0 to 2): 0 is used instead\n"},
        {"fullscreen below 0", "[Display]\nfullscreen=-1\n", {{"VAVODO_FULLSCREEN", kUnset}},
         "[SETTINGS] [Display] fullscreen=-1 cannot be used (a whole number from 0 to 2): 0 is used instead\n"},
        {"anisotropic 16 and 17", "[Display]\nanisotropic=17\n", {{"VAVODO_ANISO", kUnset}},
         "[SETTINGS] [Display] anisotropic=17 cannot be used (a whole number from 1 to 16): 1 is used instead\n"},
        {"anisotropic 0", "[Display]\nanisotropic=0\n", {{"VAVODO_ANISO", kUnset}},
         "[SETTINGS] [Display] anisotropic=0 cannot be used (a whole number from 1 to 16): 1 is used instead\n"},
        {"flag of text", "[Display]\nwindow=abc\n", {{"VAVODO_FB_WINDOW", "1"}},
         "[SETTINGS] [Display] window=abc cannot be used (0 for off, 1 for on): 1 is used instead\n"},
        {"flag at the largest whole number", "[Display]\nvsync=2147483647\n", {{"VAVODO_VSYNC", "1"}}, ""},
        {"flag just beyond it", "[Display]\nvsync=2147483648\n", {{"VAVODO_VSYNC", kUnset}},
         "[SETTINGS] [Display] vsync=2147483648 cannot be used (0 for off, 1 for on): 0 is used instead\n"},
        {"flag with a tail", "[Audio]\noutput=0x\n", {{"VAVODO_AUDIO_OUT", kUnset}},
         "[SETTINGS] [Audio] output=0x cannot be used (0 for off, 1 for on): 1 is used instead\n"},
        {"dead zone not offered", "[Input]\nstick_deadzone=12\n", {{"VAVODO_STICK_DEADZONE", "10"}},
         "[SETTINGS] [Input] stick_deadzone=12 cannot be used (one of 0, 5, 10, 15, 20, 25, 30): 10 is used instead\n"},
        {"layout and renderer", "[Display]\nrenderer=opengl\n[Input]\nlayout=dvorak\n",
         {{"VAVODO_RENDERER", "d3d11"}, {"VAVODO_KB_LAYOUT", "wasd"}},
         "[SETTINGS] [Input] layout=dvorak cannot be used (one of wasd, classic): wasd is used instead\n"
         "[SETTINGS] [Display] renderer=opengl cannot be used (one of d3d11, vulkan, software): d3d11 is used "
         "instead\n"},
        {"layout and vertex programs by their first letter", "[Display]\nvertex_programs=CPU only\n[Input]\nlayout=C\n",
         {{"VAVODO_HW_VP", "0"}, {"VAVODO_KB_LAYOUT", "C"}}, ""},
        {"antialiasing not offered", "[Display]\nantialiasing=msaa3\n", {{"VAVODO_AA", kUnset}},
         "[SETTINGS] [Display] antialiasing=msaa3 cannot be used (one of off, fxaa, msaa2, msaa4, msaa8, msaa4+fxaa, "
         "msaa8+fxaa): off is used instead\n"},
        {"aspect", "[Display]\naspect=wide\n", {{"VAVODO_ASPECT", kUnset}},
         "[SETTINGS] [Display] aspect=wide cannot be used (w:h or a number, wider than 1 and narrower than 6): 4:3 is "
         "used instead\n"},
        // The case sets MARROWGATE_MULTICORE, which wins over single_cpu.
        {"a value the environment overrides is not looked at", "[Compat]\nsingle_cpu=3\n", {}, ""},
        {"pickup textures cut", kLongHashesIni, {{"VAVODO_ULTRA_SKIP", kLongSkip.c_str()}},
         "[SETTINGS] [Mods] e3_pickup_textures=" + kLongHashes.substr(0, 60) + "... (" +
             std::to_string(kLongHashes.size()) + " characters) cannot be used (at most 290 characters): its first 290 "
             "characters is used instead\n"},
        {"a value not text", "[Display]\nfps=\x01\xFF\n", {{"MK_FPS", "30"}},
         "[SETTINGS] [Display] fps=\\x01\\xFF cannot be used (" + kFpsTakes + "): 30 is used instead\n"},
        // The overlay menu alone reads these: a value it would pass over is
        // refused and not exported, so the menu starts at its own choice.
        {"overlay choices", "[Display]\nbrightness=1.2\ncolour_look=warm\nhdr_paper=400\n[Input]\nsprint=1\n"
         "vibration=101\n",
         {{"VAVODO_BRIGHTNESS", kUnset}, {"MK_SPRINT", kUnset}, {"VAVODO_OPT_COLOUR_LOOK", kUnset},
          {"VAVODO_OPT_VIBRATION", kUnset}, {"VAVODO_OPT_HDR_PAPER", "400"}},
         "[SETTINGS] [Display] brightness=1.2 cannot be used (one of 0.85, 1, 1.15, 1.3, 1.45): 1 is used instead\n"
         "[SETTINGS] [Input] sprint=1 cannot be used (one of toggle, hold, off): toggle is used instead\n"
         "[SETTINGS] [Display] colour_look=warm cannot be used (one of original, film, vivid, dark): original is "
         "used instead\n"
         "[SETTINGS] [Input] vibration=101 cannot be used (one of 0, 25, 50, 75, 100): 100 is used instead\n"},
        {"overlay choices in any case", "[Display]\nhud=CENTRE\n", {{"VAVODO_HUD_ANCHOR", "CENTRE"}}, ""},
        {"empty values say nothing", "[Display]\nfps=\nrender_scale=\nwindow=\n", {{"MK_FPS", "30"}}, ""},
        {"the template says nothing", mk_settings_template(), {}, ""},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : kVariables) mk_setenv(name, nullptr);
        write_ini(c.ini);
        mk_setenv("MARROWGATE_MULTICORE", "1");  // keep this process on every processor
        mk_settings_export();
        for (const auto& [name, value] : c.expect) {
            auto [set, got] = env(name);
            if (value == kUnset)
                EXPECT_FALSE(set) << name << " = " << got;
            else
                EXPECT_EQ(got, value) << name;
        }
        EXPECT_EQ(refusal_log(), c.log);
    }
}

// The frame rate a settings file holds goes to MK_FPS as written whenever the
// frame clock's rule reads it: any value that starts with 6 (its 60 mode),
// one that starts with r or u (unlocked), and every other whole number: up
// to 60 the game's own 30, above 60 unlocked, capped at the number when it is
// one of the menu's rates (75, 90, ..., 300), else without a cap. The comments
// say the mode the frame clock gives each (FrameRateModes.StartUpModeFromTheSwitch
// pins that reading of MK_FPS).
TEST_F(SettingsTest, EveryFrameRateTheFrameClockReadsIsExportedAsWritten) {
    const std::string six_long = "6" + std::string(29, '0');  // 30 digits, but it starts with 6
    const std::vector<std::string> taken = {
        "30",                 // the game's own 30
        "45", "0", "-5",      // 30: up to 60
        "59", "60", "61",     // 30, then the 60 mode: 60 and 61 start with 6
        "65", "69", "600",    // 60: they start with 6
        "6abc", six_long,     // 60: the first character decides
        "70", "71",           // unlocked, no cap: not a menu rate
        "74", "75", "76",     // no cap, cap 75, no cap
        "143", "144", "145",  // no cap, cap 144, no cap
        "299", "300", "301",  // no cap, cap 300, no cap
        "+90",                // cap 90, as the number reads
        "2147483647",         // the largest whole number: unlocked, no cap
        "unlocked", "Unlocked", "u", "R", "raw",  // unlocked, no cap
    };
    for (const std::string& value : taken) {
        SCOPED_TRACE(value);
        for (const char* name : kVariables) mk_setenv(name, nullptr);
        write_ini("[Display]\nfps=" + value + "\n");
        mk_setenv("MARROWGATE_MULTICORE", "1");
        mk_settings_export();
        EXPECT_EQ(env("MK_FPS").second, value);
        EXPECT_EQ(refusal_log(), "");
    }
}

// Each refused key is said once, however often the step reads it (the
// layout is read by the bindings and by the export); the report forgets what
// it printed.
TEST_F(SettingsTest, ARefusedValueIsLoggedOnce) {
    write_ini("[Input]\nlayout=dvorak\n");
    const std::string once =
        "[SETTINGS] [Input] layout=dvorak cannot be used (one of wasd, classic): wasd is used instead\n";
    const auto export_afresh = [] {
        for (const char* name : kVariables) mk_setenv(name, nullptr);
        mk_setenv("MARROWGATE_MULTICORE", "1");
        mk_settings_export();
    };
    export_afresh();
    export_afresh();
    EXPECT_EQ(refusal_log(), once);
    EXPECT_EQ(refusal_log(), "");
    export_afresh();
    EXPECT_EQ(refusal_log(), once);
}

class SettingsStep : public SettingsTest {};

uint64_t process_mask() {
    uint64_t process = 0, system = 0;
    EXPECT_TRUE(plat_process_affinity(&process, &system));
    return process;
}

TEST_F(SettingsStep, SingleCpuOnePinsTheMainThread) {
    write_ini("[Compat]\nsingle_cpu=1\n");
    uint64_t all = process_mask();
    mk_settings_export();
    EXPECT_EQ(g_mk_pin_threads, 1);
    EXPECT_EQ(plat_set_thread_affinity(all), xbox_MainThreadMask(all));  // and back
}

// The masks a program may be started with (a command line's processor list):
// the main thread's processor lies in the mask, and the service threads'
// mask is a non-empty part of it that leaves the main thread's processor out
// only while another one remains.
struct starting_mask {
    const char* name;
    uint64_t start, main, service;
};
const starting_mask kStartingMasks[] = {
    {"0..14", 0x7FFF, 0x0001, 0x7FFE},
    {"2, 3", 0x000C, 0x0004, 0x0008},
    {"0", 0x0001, 0x0001, 0x0001},
    {"0, 1, 2", 0x0007, 0x0001, 0x0006},
    {"5 alone", 0x0020, 0x0020, 0x0020},
    {"63 alone", uint64_t{1} << 63, uint64_t{1} << 63, uint64_t{1} << 63},
    {"62, 63", uint64_t{3} << 62, uint64_t{1} << 62, uint64_t{1} << 63},
};

void expect_within(uint64_t start, uint64_t main, uint64_t service) {
    EXPECT_EQ(std::popcount(main), 1);
    EXPECT_EQ(main & ~start, 0u) << "the main thread's processor lies outside the starting mask";
    EXPECT_NE(service, 0u);
    EXPECT_EQ(service & ~start, 0u) << "a service thread may run outside the starting mask";
    EXPECT_EQ((service & main) == 0, std::popcount(start) > 1);
}

TEST(ProcessorMasks, EveryMaskLiesWithinTheStartingOne) {
    for (const starting_mask& c : kStartingMasks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xbox_MainThreadMask(c.start), c.main);
        EXPECT_EQ(xbox_ServiceThreadMask(c.start), c.service);
        expect_within(c.start, xbox_MainThreadMask(c.start), xbox_ServiceThreadMask(c.start));
    }
    EXPECT_EQ(xbox_MainThreadMask(0), 0u);
    EXPECT_EQ(xbox_ServiceThreadMask(0), 0u);
}

// The same masks (those of them this machine has) made the process's own:
// the settings step pins the main thread within it, a service thread started
// from the pinned main thread moves within it, and single_cpu=2 narrows the
// process to the main thread's processor.
TEST_F(SettingsStep, TheThreadsKeepToTheMaskTheProcessWasGiven) {
    const uint64_t all = process_mask();
    struct restore {
        uint64_t mask;
        ~restore() {
            plat_restrict_process(mask);
            plat_set_thread_affinity(mask);
        }
    } put_back{all};
    int tried = 0;
    for (const starting_mask& c : kStartingMasks) {
        const uint64_t given = c.start & all;
        if (!given) continue;
        SCOPED_TRACE(c.name);
        tried++;
        ASSERT_TRUE(plat_restrict_process(given));
        ASSERT_EQ(process_mask(), given);
        write_ini("[Compat]\nsingle_cpu=1\n");
        mk_settings_export();
        uint64_t service = 0;
        std::thread([&] {
            xbox_UnpinServiceThread();
            service = plat_set_thread_affinity(given);
        }).join();
        const uint64_t main = plat_set_thread_affinity(given);
        EXPECT_EQ(main, xbox_MainThreadMask(given));
        EXPECT_EQ(service, xbox_ServiceThreadMask(given));
        expect_within(given, main, service);
        g_mk_pin_threads = 0;

        write_ini("[Compat]\nsingle_cpu=2\n");
        mk_settings_export();
        EXPECT_EQ(g_mk_pin_threads, 0);
        EXPECT_EQ(process_mask(), xbox_MainThreadMask(given));
    }
    EXPECT_GT(tried, 0);
}

TEST_F(SettingsStep, MulticoreSwitchOrZeroLeavesThreadsFree) {
    struct {
        const char* ini;
        const char* multicore;
    } const cases[] = {{"[Compat]\nsingle_cpu=1\n", "1"}, {"[Compat]\nsingle_cpu=2\n", "0"},
                       {"[Compat]\nsingle_cpu=0\n", nullptr}};
    uint64_t all = process_mask();
    for (const auto& c : cases) {
        write_ini(c.ini);
        mk_setenv("MARROWGATE_MULTICORE", c.multicore);
        mk_settings_export();
        EXPECT_EQ(g_mk_pin_threads, 0) << c.ini;
        EXPECT_EQ(plat_set_thread_affinity(all), all) << c.ini;
        EXPECT_EQ(process_mask(), all) << c.ini;
    }
}

TEST_F(SettingsStep, TextureDumpFolder) {
    // Already set: left to the user's folder, nothing created.
    write_ini("[Mods]\ntexture_dump=1\n[Compat]\nsingle_cpu=0\n");
    mk_setenv("VAVODO_TEX_DUMP", "elsewhere");
    mk_settings_export();
    EXPECT_EQ(env("VAVODO_TEX_DUMP").second, "elsewhere");
    EXPECT_FALSE(fs::exists(dir_.path() / "texture_dump"));
    EXPECT_EQ(marrowgate_texture_dump_dir(), nullptr);
    // Off in every section: nothing.
    mk_setenv("VAVODO_TEX_DUMP", nullptr);
    write_ini("[Developer]\ntexture_dump=0\n[Compat]\nsingle_cpu=0\n");
    mk_settings_export();
    EXPECT_FALSE(env("VAVODO_TEX_DUMP").first);
    // On in any of the three sections.
    write_ini("[Developer]\ntexture_dump=0\n[Display]\ntexture_dump=1\n[Compat]\nsingle_cpu=0\n");
    mk_settings_export();
    std::string expect = std::string(g_exe_dir) + PLAT_PATH_SEP + "texture_dump";
    EXPECT_EQ(env("VAVODO_TEX_DUMP").second, expect);
    EXPECT_TRUE(fs::is_directory(dir_.path() / "texture_dump"));
    ASSERT_NE(marrowgate_texture_dump_dir(), nullptr);
    EXPECT_EQ(std::string(marrowgate_texture_dump_dir()), expect);
}

// Paths the step makes use this host's separator.
TEST_F(SettingsStep, FoldersFromEnvironmentFileOrProgramFolder) {
    const std::string sep(1, PLAT_PATH_SEP);
    write_ini("[Paths]\ngame_dir=D:\\games\\marrowgate\n");
    mk_settings_folders();
    EXPECT_STREQ(g_game_dir, "D:\\games\\marrowgate");
    EXPECT_EQ(std::string(g_xbe_path), "D:\\games\\marrowgate" + sep + "default.xbe");

    mk_setenv("MARROWGATE_GAME_DIR", "E:\\disc");
    mk_settings_folders();
    EXPECT_STREQ(g_game_dir, "E:\\disc");

    mk_setenv("MARROWGATE_GAME_DIR", "");  // empty counts as unset
    write_ini("[Paths]\ngame_dir=\n");
    mk_settings_folders();
    EXPECT_EQ(std::string(g_game_dir), std::string(g_exe_dir) + sep + "game_files");
    EXPECT_EQ(std::string(g_xbe_path), std::string(g_exe_dir) + sep + "game_files" + sep + "default.xbe");
    EXPECT_EQ(std::string(g_save_dir), std::string(g_exe_dir) + sep + "saves");
    EXPECT_TRUE(fs::is_directory(dir_.path() / "saves"));
}

// A game folder longer than any buffer is taken whole and counted as given:
// the start-up's refusal says its real length.
TEST_F(SettingsStep, AGameFolderOfAnyLengthIsCountedAsGiven) {
    // About the reading's first buffer, the game folder's own and the
    // reading's old whole buffer (4096).
    const size_t lengths[] = {255, 256, sizeof g_game_dir - 1, sizeof g_game_dir, 4095, 4096, 1000000};
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::string folder(length, 'g');
        write_ini("[Paths]\ngame_dir=" + folder + "\n");
        mk_settings_folders();
        EXPECT_EQ(mk_settings_game_folder(), folder);
        EXPECT_EQ(mk_settings_game_folder_source(), game_folder_source::settings_file);
        // One that does not fit names nothing rather than some other folder.
        EXPECT_EQ(std::string(g_game_dir), length < sizeof g_game_dir ? folder : "");
        EXPECT_STREQ(g_xbe_path, "");  // none of them leaves room for the image's name
    }
}

TEST_F(SettingsStep, WholeStepWithoutLogging) {
    write_ini("[Developer]\nini_version=2\nlogging=0\n[Compat]\nsingle_cpu=0\n[Display]\nrenderer=software\n");
    marrowgate_setup_paths_and_log();
    EXPECT_EQ(env("VAVODO_RENDERER").second, "software");
    EXPECT_TRUE(fs::is_directory(dir_.path() / "saves"));
    EXPECT_FALSE(fs::exists(dir_.path() / "marrowgate_log.txt"));
    // Both save handlers are in place: a change in the game reaches the file.
    xbox_GfxSetIndex(7, 1);
    xbox_BindAssignKey(ACT_B, 'Q');
    char buf[64];
    plat_profile_get_string("Display", "vsync", "", buf, sizeof buf, g_ini_path);
    EXPECT_STREQ(buf, "1");
    plat_profile_get_string("Controls", "kb_b", "", buf, sizeof buf, g_ini_path);
    EXPECT_STREQ(buf, "Q, L");
}

// The log redirection is the step's last action but for the reports that
// wait for it. It moves this process's
// output, so it runs in a child process; the child (which may re-run this
// test from the top) finds the folder through the environment.
TEST(SettingsLog, LoggingOnSendsOutputToTheLog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const char kDirVar[] = "SETTINGS_TEST_LOG_DIR";
    std::unique_ptr<vavodo_test::TempDir> owner;
    std::string dir;
    if (auto [set, value] = env(kDirVar); set) {
        dir = value;
    } else {
        owner = std::make_unique<vavodo_test::TempDir>("settings_log");
        dir = owner->path().string();
        mk_setenv(kDirVar, dir.c_str());
    }
    write_all(fs::path(dir) / "marrowgate_vavodo.ini",
              "[Developer]\nini_version=2\n[Compat]\nsingle_cpu=0\n[Display]\nfps=abc\n");
    EXPECT_EXIT(
        {
            // As the start-up forms it: with the host's own separators.
            snprintf(g_exe_dir, sizeof g_exe_dir, "%s", dir.c_str());
            std::string ini_path = std::string(g_exe_dir) + "\\marrowgate_vavodo.ini";
            snprintf(g_ini_path, sizeof g_ini_path, "%s", ini_path.c_str());
            marrowgate_setup_paths_and_log();
            printf("child output after the settings step\n");
            fflush(stdout);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    mk_setenv(kDirVar, nullptr);
    const std::string log = read_all(fs::path(dir) / "marrowgate_log.txt");
    EXPECT_NE(log.find("child output after the settings step"), std::string::npos);
    // What the step could not use waited for the log.
    EXPECT_NE(log.find("[SETTINGS] [Display] fps=abc cannot be used ("), std::string::npos) << log;
}

}  // namespace
