// The overlay settings' set-up from the environment and the display's modes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "input/gfx_internal.h"
#include "input/gfx_settings.h"
#include "input_test_support.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

struct env_case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    int row;
    int choice;  // xbox_GfxIndex(row)
};

void PrintTo(const env_case& c, std::ostream* os) {
    *os << c.name;
}

const env_case kEnvCases[] = {
    // Frame rate: stored values, then the first-letter rules.
    {"FpsUnset", {}, GFX_FPS, 0},
    {"FpsStored", {{"MK_FPS", "144"}}, GFX_FPS, 6},
    {"FpsUnlimited", {{"MK_FPS", "unlimited"}}, GFX_FPS, 11},
    {"FpsRaw", {{"MK_FPS", "Raw"}}, GFX_FPS, 11},
    {"Fps60fps", {{"MK_FPS", "60fps"}}, GFX_FPS, 1},
    {"Fps45", {{"MK_FPS", "45"}}, GFX_FPS, 0},
    // Display mode by its first character.
    {"Fullscreen2", {{"VAVODO_FULLSCREEN", "2"}}, GFX_FULLSCREEN, 2},
    {"Fullscreen1x", {{"VAVODO_FULLSCREEN", "1x"}}, GFX_FULLSCREEN, 1},
    {"Fullscreen3", {{"VAVODO_FULLSCREEN", "3"}}, GFX_FULLSCREEN, 0},
    // Aspect: the five listed ones, anything else custom.
    {"AspectUnset", {}, GFX_ASPECT, 0},
    {"Aspect169", {{"VAVODO_ASPECT", "1.7778"}}, GFX_ASPECT, 1},
    {"Aspect1610", {{"VAVODO_ASPECT", "1.6000"}}, GFX_ASPECT, 2},
    {"Aspect219", {{"VAVODO_ASPECT", "2.3333"}}, GFX_ASPECT, 3},
    {"Aspect329", {{"VAVODO_ASPECT", "3.5556"}}, GFX_ASPECT, 4},
    {"AspectCustom", {{"VAVODO_ASPECT", "2.0"}}, GFX_ASPECT, 5},
    // Render scale: the nearest factor, halves upwards.
    {"Scale4_3", {{"VAVODO_RENDER_SCALE", "4.3"}}, GFX_RENDER_SCALE, 4},
    {"Scale4_8", {{"VAVODO_RENDER_SCALE", "4.8"}}, GFX_RENDER_SCALE, 5},
    {"Scale1_49", {{"VAVODO_RENDER_SCALE", "1.49"}}, GFX_RENDER_SCALE, 0},
    {"Scale2_5", {{"VAVODO_RENDER_SCALE", "2.5"}}, GFX_RENDER_SCALE, 2},
    {"Scale40", {{"VAVODO_RENDER_SCALE", "40"}}, GFX_RENDER_SCALE, 12},
    // Anisotropy rounds down to a listed power.
    {"Aniso12", {{"VAVODO_ANISO", "12"}}, GFX_ANISOTROPIC, 3},
    {"Aniso3", {{"VAVODO_ANISO", "3"}}, GFX_ANISOTROPIC, 1},
    {"Aniso16", {{"VAVODO_ANISO", "16"}}, GFX_ANISOTROPIC, 4},
    {"Aniso1", {{"VAVODO_ANISO", "1"}}, GFX_ANISOTROPIC, 0},
    // Flags by their first character, or by being set at all.
    {"MipmapsDefaultOn", {}, 5, 1},
    {"MipmapsOff", {{"VAVODO_MIPMAPS", "0"}}, 5, 0},
    {"AaStored", {{"VAVODO_AA", "MSAA4+FXAA"}}, GFX_ANTIALIASING, 5},
    {"AaFirstLetterF", {{"VAVODO_AA", "fancy"}}, GFX_ANTIALIASING, 1},
    {"AaOther", {{"VAVODO_AA", "smaa"}}, GFX_ANTIALIASING, 0},
    {"VsyncOn", {{"VAVODO_VSYNC", "1"}}, 7, 1},
    {"StretchAnyValue", {{"VAVODO_PRESENT_STRETCH", "0"}}, 8, 1},
    {"VertexProgramsCpu", {{"VAVODO_HW_VP", "0"}}, 9, 0},
    {"VertexProgramsDefault", {}, 9, 1},
    // Matched rows, case ignored; no match keeps the start.
    {"BrightnessStart", {}, 10, 1},
    {"BrightnessMatched", {{"VAVODO_BRIGHTNESS", "1.45"}}, 10, 4},
    {"PromptsCaseIgnored", {{"MK_PROMPTS", "PlayStation"}}, 13, 3},
    {"SensitivityUnmatched", {{"MK_MOUSE_SENS", "7"}}, 18, 2},
    {"WindowSize", {{"VAVODO_WINDOW_SIZE", "2560X1440"}}, GFX_WINDOW_SIZE, 7},
    {"WindowSizeEmpty", {{"VAVODO_WINDOW_SIZE", ""}}, GFX_WINDOW_SIZE, 0},
    {"MoreDefault", {}, 31, 3},
    {"MoreMatched", {{"VAVODO_OPT_COLOUR_LOOK", "DARK"}}, 30, 3},
    // The six options that are saved are read back too.
    {"HdrReadBack", {{"VAVODO_OPT_HDR", "1"}}, 32, 1},
    {"HdrPaperReadBack", {{"VAVODO_OPT_HDR_PAPER", "400"}}, 33, 4},
    {"LodBiasReadBack", {{"VAVODO_OPT_LOD_BIAS", "-0.5"}}, 34, 1},
    {"DamageTakenReadBack", {{"VAVODO_OPT_DAMAGE_TAKEN", "300"}}, 36, 7},
    {"EnemyDamageReadBack", {{"VAVODO_OPT_ENEMY_DAMAGE", "50"}}, 37, 1},
    {"TriggerThresholdReadBack", {{"VAVODO_OPT_TRIGGER_THRESHOLD", "20"}}, 40, 2},
    // A value that is not one of the choices is ignored.
    {"DamageOutOfRangeIgnored", {{"VAVODO_OPT_DAMAGE_TAKEN", "999"}}, 36, 3},
    // The dead zone: the option, else the older variable.
    {"DeadzoneFallback", {{"VAVODO_STICK_DEADZONE", "25"}}, GFX_STICK_DEADZONE, 5},
    {"DeadzoneOptionWins",
     {{"VAVODO_STICK_DEADZONE", "25"}, {"VAVODO_OPT_STICK_DEADZONE", "0"}},
     GFX_STICK_DEADZONE,
     0},
    {"DeadzoneDefault", {}, GFX_STICK_DEADZONE, 2},
};

class EnvSetup : public InputTest, public ::testing::WithParamInterface<env_case> {};

TEST_P(EnvSetup, StartChoice) {
    const env_case& c = GetParam();
    for (const auto& [name, value] : c.env) mk_setenv(name, value);
    // The display mode row answers the window's actual mode; its stored
    // choice is what the window starts from.
    int got = c.row == GFX_FULLSCREEN ? (xbox_GfxItemCount(0), s_cur[GFX_FULLSCREEN].load()) : xbox_GfxIndex(c.row);
    EXPECT_EQ(got, c.choice);
}

INSTANTIATE_TEST_SUITE_P(Table, EnvSetup, ::testing::ValuesIn(kEnvCases),
                         [](const ::testing::TestParamInfo<env_case>& info) { return std::string(info.param.name); });

class GfxSetup : public InputTest {};

TEST_F(GfxSetup, CustomAspectIsAddedAndAnswered) {
    mk_setenv("VAVODO_ASPECT", "2.0");
    EXPECT_EQ(xbox_GfxItemCount(GFX_ASPECT), 6);
    EXPECT_STREQ(xbox_GfxItemName(GFX_ASPECT, 5), "Custom (2.00:1)");
    EXPECT_FLOAT_EQ(xbox_GfxAspect(), 2.0f);
    // Saving the custom choice writes its stored value.
    std::string saved;
    static std::string* s_saved;
    s_saved = &saved;
    xbox_GfxSetSaveHandler([](const char*, const char* value) { *s_saved = value; });
    xbox_GfxSetIndex(GFX_ASPECT, 0);
    xbox_GfxSetIndex(GFX_ASPECT, 5);
    EXPECT_EQ(saved, "2");
}

TEST_F(GfxSetup, ListedAspectsAnswerTheirRatio) {
    mk_setenv("VAVODO_ASPECT", "1.7778");
    EXPECT_EQ(xbox_GfxItemCount(GFX_ASPECT), 5);
    EXPECT_FLOAT_EQ(xbox_GfxAspect(), 16.0f / 9.0f);
}

TEST_F(GfxSetup, GettersOfSpecialRows) {
    mk_setenv("VAVODO_RENDER_SCALE", "4.3");
    mk_setenv("VAVODO_ANISO", "12");
    mk_setenv("VAVODO_AA", "msaa8+fxaa");
    mk_setenv("VAVODO_FULLSCREEN", "2");
    host_.fullscreen = 1;
    EXPECT_EQ(xbox_GfxGet(GFX_RENDER_SCALE), 5u);  // the choice + 1
    EXPECT_FLOAT_EQ(xbox_GfxScaleF(), 4.5f);
    EXPECT_EQ(xbox_GfxGet(GFX_ANISOTROPIC), 8u);  // the value itself
    EXPECT_EQ(xbox_GfxMsaa(), 8);
    EXPECT_EQ(xbox_GfxFxaa(), 1);
    // The window's actual mode, not the stored choice.
    EXPECT_EQ(xbox_GfxGet(GFX_FULLSCREEN), 1u);
    EXPECT_EQ(xbox_GfxIndex(GFX_FULLSCREEN), 1);
    EXPECT_FLOAT_EQ(xbox_GfxGetF(10), 1.0f);
    EXPECT_FLOAT_EQ(xbox_GfxGetF(GFX_FPS), 30.0f);
    EXPECT_EQ(xbox_GfxFind("stick_deadzone"), GFX_STICK_DEADZONE);
    EXPECT_EQ(xbox_GfxFind("Stick_Deadzone"), -1);
    EXPECT_EQ(xbox_GfxFind(nullptr), -1);
}

TEST_F(GfxSetup, UnlockedFrameRateReadsAsZero) {
    mk_setenv("MK_FPS", "unlocked");
    EXPECT_FLOAT_EQ(xbox_GfxGetF(GFX_FPS), 0.0f);
}

TEST_F(GfxSetup, InstallingTheSaveHandlerLeavesTheSetUpForLater) {
    // The start-up installs the handler before it exports VAVODO_HW_VP.
    xbox_GfxSetSaveHandler([](const char*, const char*) {});
    xbox_GfxSetFpsHandler([](int) {});
    mk_setenv("VAVODO_HW_VP", "0");
    EXPECT_EQ(host_.mode_enumerations, 0);
    EXPECT_EQ(xbox_GfxIndex(9), 0);
}

plat_display_mode mode(uint32_t w, uint32_t h, uint32_t bits = 32) {
    return {w, h, bits};
}

std::vector<std::string> fs_names() {
    std::vector<std::string> out;
    for (int c = 0; c < xbox_GfxItemCount(GFX_FS_RESOLUTION); c++)
        out.push_back(xbox_GfxItemName(GFX_FS_RESOLUTION, c));
    return out;
}

TEST_F(GfxSetup, TwoModesListSmallestFirst) {
    host_.modes = {mode(1920, 1080), mode(1280, 720)};
    EXPECT_EQ(fs_names(), (std::vector<std::string>{"The desktop's", "1280 x 720", "1920 x 1080"}));
    int w = -1, h = -1;
    xbox_GfxFsMode(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(GfxSetup, NoQualifyingModeKeepsTheDesktopOnly) {
    host_.modes = {mode(1920, 1080, 16), mode(600, 480), mode(800, 400)};
    EXPECT_EQ(fs_names(), (std::vector<std::string>{"The desktop's"}));
}

TEST_F(GfxSetup, ResolutionFromTheEnvironment) {
    host_.modes = {mode(1280, 720), mode(1920, 1080), mode(2560, 1440)};
    mk_setenv("VAVODO_FS_RES", "1920X1080");
    EXPECT_EQ(xbox_GfxIndex(GFX_FS_RESOLUTION), 2);
    int w = 0, h = 0;
    xbox_GfxFsMode(&w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

TEST_F(GfxSetup, ManyModesKeepTheLargestThePreferredAndTheRest) {
    // 70 entries: 40 distinct 32-bit modes, each distinct 32-bit mode
    // listed again at 16 bits, a few repeats and a few below 640 x 480.
    std::vector<plat_display_mode> distinct;
    const uint32_t kPreferred[][2] = {
        {3840, 2160}, {2560, 1600}, {2560, 1440}, {1920, 1200}, {1920, 1080}, {1680, 1050}, {1600, 900}, {1440, 900},
        {1366, 768},  {1280, 1024}, {1280, 800},  {1280, 720},  {1024, 768},  {960, 540},   {800, 600},  {640, 480}};
    for (const auto& p : kPreferred) distinct.push_back(mode(p[0], p[1]));
    // 24 odd sizes, several larger than every preferred one but the first.
    for (uint32_t k = 0; k < 24; k++) distinct.push_back(mode(3000 + 20 * k, 1700 + 10 * k));
    distinct.push_back(mode(5120, 2880));  // the largest
    ASSERT_EQ(distinct.size(), 41u);
    host_.modes = distinct;
    for (int k = 0; k < 20; k++) host_.modes.push_back(mode(distinct[k].width, distinct[k].height, 16));
    for (int k = 0; k < 5; k++) host_.modes.push_back(distinct[k]);
    for (int k = 0; k < 4; k++) host_.modes.push_back(mode(320 + k, 240));
    ASSERT_EQ(host_.modes.size(), 70u);

    std::vector<std::string> names = fs_names();
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names[0], "The desktop's");
    EXPECT_EQ(names[23], "5120 x 2880");
    // Every preferred resolution is kept (the largest plus 16 leave room for
    // the 6 largest of the others).
    for (const auto& p : kPreferred) {
        std::string n = std::to_string(p[0]) + " x " + std::to_string(p[1]);
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    }
    // Smallest first: areas never shrink along the list.
    uint64_t last = 0;
    for (int c = 1; c < 24; c++) {
        int w = 0, h = 0;
        ASSERT_EQ(sscanf(names[c].c_str(), "%d x %d", &w, &h), 2);
        uint64_t area = uint64_t(w) * uint64_t(h);
        EXPECT_GE(area, last) << names[c];
        last = area;
    }
    // Of the 24 odd sizes only the six largest made it.
    EXPECT_NE(std::find(names.begin(), names.end(), "3460 x 1930"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "3360 x 1880"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "3340 x 1870"), names.end());
}

TEST_F(GfxSetup, EqualAreasPutTheWiderFirst) {
    // Same area: 1600 x 900 and 1200 x 1200; the wider is the larger in the
    // sorted list, so it comes later when the list is reversed.
    host_.modes = {mode(1200, 1200), mode(1600, 900)};
    EXPECT_EQ(fs_names(), (std::vector<std::string>{"The desktop's", "1200 x 1200", "1600 x 900"}));
}

TEST_F(GfxSetup, OutOfRangeQueries) {
    EXPECT_EQ(xbox_GfxGet(45), 0u);
    EXPECT_EQ(xbox_GfxGet(-1), 0u);
    EXPECT_FLOAT_EQ(xbox_GfxGetF(45), 0.0f);
    EXPECT_STREQ(xbox_GfxItemName(3, 13), "");
    EXPECT_STREQ(xbox_GfxItemName(3, -1), "");
    EXPECT_STREQ(xbox_GfxItemName(45, 0), "");
    EXPECT_EQ(xbox_GfxItemCount(45), 0);
    EXPECT_EQ(xbox_GfxIndex(45), 0);
    xbox_GfxSetIndex(45, 1);  // nothing to change, nothing breaks
}

TEST_F(GfxSetup, EightThreadsRunTheSetUpOnce) {
    host_.modes = {mode(1280, 720)};
    std::atomic<int> go{0};
    std::vector<std::thread> threads;
    std::atomic<int> counts_seen{0};
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            if (xbox_GfxItemCount(GFX_FS_RESOLUTION) == 2) counts_seen++;
        });
    go = 1;
    for (auto& t : threads) t.join();
    EXPECT_EQ(host_.mode_enumerations, 1);
    EXPECT_EQ(counts_seen, 8);  // nobody read the table before the set-up ended
}

}  // namespace
