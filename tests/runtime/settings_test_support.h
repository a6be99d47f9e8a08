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
#include "platform/affinity.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/service_threads.h"
#include "runtime/settings.h"
#include "support/settings_variables.h"
#include "support/test_files.h"

namespace settings_test {

inline const auto& kVariables = vavodo_test::kSettingsVariables;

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
        uint64_t system = 0;
        if (!plat_process_affinity(&processors_, &system)) processors_ = 0;
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); i++)
            mk_setenv(kVariables[i], saved_[i].first ? saved_[i].second.c_str() : nullptr);
        xbox_input_reset_for_tests();
        g_mk_pin_threads = 0;
        mk_settings_hud_init = nullptr;
        // An export pins the thread that runs it (the test's) to one processor.
        if (processors_) plat_set_thread_affinity(processors_);
    }
    // How often the export ran the HUD's start-up hook (a counter the fixture installs).
    static int& hud_init_calls() {
        static int calls;
        return calls;
    }
    std::filesystem::path ini() const { return dir_.path() / "marrowgate_vavodo.ini"; }
    void write_ini(const std::string& text) const { write_all(ini(), text); }

    vavodo_test::TempDir dir_{"settings"};
    uint64_t processors_ = 0;

private:
    std::vector<std::pair<bool, std::string>> saved_;
};

}  // namespace settings_test
