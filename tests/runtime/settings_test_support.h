// Shared by the settings tests: a program folder of their own with its
// settings file, and an environment cleared of every variable the settings
// step reads or sets (and put back afterwards).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "input/input_testing.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/service_threads.h"
#include "runtime/settings.h"
#include "support/test_files.h"

namespace settings_test {

inline const char* const kVariables[] = {
    // Read by the settings step.
    "MARROWGATE_GAME_DIR", "MARROWGATE_MULTICORE",
    // Set by it.
    "VAVODO_FB_WINDOW", "MK_FPS", "VAVODO_WINDOW_TITLE", "VAVODO_FULLSCREEN", "VAVODO_FS_RES",
    "VAVODO_WINDOW_SIZE", "VAVODO_ULTRA_ROOT", "VAVODO_ULTRA_BUILDER", "VAVODO_ULTRA_SKIP", "VAVODO_ASPECT",
    "MK_ASPECT", "VAVODO_RENDER_SCALE", "VAVODO_ANISO", "VAVODO_MIPMAPS", "VAVODO_AA", "VAVODO_VSYNC",
    "VAVODO_PRESENT_STRETCH", "VAVODO_BRIGHTNESS", "VAVODO_SHARPEN", "VAVODO_SATURATION", "MK_E3HUD",
    "MK_E3PICKUPS", "MK_E3PICKUP_TEX", "MK_PROMPTS", "MK_PS_PAD", "VAVODO_HUD_ANCHOR", "VAVODO_MENU_FILL",
    "VAVODO_MOVIE_FILL", "MK_MENU_MOUSE", "MK_MOUSE_SENS", "MK_CURSOR_SIZE", "MK_MOUSE_AIM", "MK_MOUSE_INVERT",
    "MK_SPRINT", "MK_MOUSE_STEER", "MK_ULTRA_TEX", "VAVODO_WIDE_SCENES", "VAVODO_OPT_COLOUR_LOOK",
    "VAVODO_OPT_LOOK_STRENGTH", "VAVODO_OPT_MOVIE_SHARPENING", "VAVODO_OPT_VIBRATION",
    "VAVODO_OPT_STICK_DEADZONE", "VAVODO_OPT_PAUSE_UNFOCUSED", "VAVODO_OPT_MUTE_UNFOCUSED",
    "VAVODO_OPT_ACHIEVEMENTS", "VAVODO_OPT_FPS_COUNTER", "VAVODO_OPT_HDR", "VAVODO_OPT_HDR_PAPER",
    "VAVODO_OPT_LOD_BIAS", "VAVODO_OPT_DAMAGE_TAKEN", "VAVODO_OPT_ENEMY_DAMAGE", "VAVODO_OPT_TRIGGER_THRESHOLD",
    "VAVODO_HW_VP", "VAVODO_RENDERER", "VAVODO_VBLANK",
    "VAVODO_PB_EXEC", "VAVODO_PB_RANGE", "VAVODO_D3D_IDLE_EVENT", "VAVODO_KEYBOARD", "VAVODO_BACKGROUND_INPUT",
    "VAVODO_STICK_DEADZONE", "VAVODO_KB_LAYOUT", "VAVODO_AUDIO_OUT", "VAVODO_USB", "VAVODO_AC97_READY",
    "VAVODO_DSP_ACK", "VAVODO_TEX_DUMP", "VAVODO_PROFILE"};

// The variable as the process environment holds it now; null when unset.
inline std::pair<bool, std::string> env(const char* name) {
    char* v = plat_env_get(name);
    std::pair<bool, std::string> out{v != nullptr, v ? v : ""};
    free(v);
    return out;
}

using vavodo_test::game_path;
using vavodo_test::read_all;
using vavodo_test::write_all;

// A program folder with the settings file in it; the environment, the input
// layer (bindings and overlay settings) and the pinning flag start clean and
// are put back.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            saved_.push_back(env(name));
            mk_setenv(name, nullptr);
        }
        snprintf(g_exe_dir, sizeof g_exe_dir, "%s", game_path(dir_.path()).c_str());
        std::string ini_path = std::string(g_exe_dir) + "\\marrowgate_vavodo.ini";
        snprintf(g_ini_path, sizeof g_ini_path, "%s", ini_path.c_str());
        xbox_input_reset_for_tests();
        hud_init_calls() = 0;
        mk_settings_hud_init = [] { hud_init_calls()++; };
        g_mk_pin_threads = 0;
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); i++)
            mk_setenv(kVariables[i], saved_[i].first ? saved_[i].second.c_str() : nullptr);
        xbox_input_reset_for_tests();
        g_mk_pin_threads = 0;
        mk_settings_hud_init = nullptr;
    }
    // How often the export ran the HUD's start-up hook (a counter the fixture installs).
    static int& hud_init_calls() {
        static int calls;
        return calls;
    }
    std::filesystem::path ini() const { return dir_.path() / "marrowgate_vavodo.ini"; }
    void write_ini(const std::string& text) const { write_all(ini(), text); }

    vavodo_test::TempDir dir_{"settings"};

private:
    std::vector<std::pair<bool, std::string>> saved_;
};

}  // namespace settings_test
