// The fixture of the front end's tests: the guest machine of GuestCodeTest,
// a program folder of its own (where the settings file lives), every static
// of the front end, co-op's mode caches, the input layer's player words and
// device list, netplay's record and the language lookups (no pack) back to
// their start around each test, a test clock, and the switches a test set
// removed again.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "input/controllers.h"
#include "input/pad_state.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_state.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/front_end.h"
#include "mods/menus/lang_internal.h"
#include "mods/net/net_state.h"
#include "platform/profile.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/guest_code_test.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {

// Over any fixture of guest code (Base): FrontEndTest over GuestCodeTest,
// the pictures' bench over the graphics library's device.
template <class Base>
class FrontEndOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        program_ = std::make_unique<TempDir>("front_end");
        std::snprintf(saved_exe_dir_, sizeof saved_exe_dir_, "%s", g_exe_dir);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program_->path().string().c_str());
        reset_all();
        now() = 50000;
        mk_clock_override_for_tests([] { return now(); });
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        for (const std::string& name : switches_) mk_setenv(name.c_str(), nullptr);
        switches_.clear();
        mk_env_reset_for_tests();
        reset_all();
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir_);
        program_.reset();
        Base::TearDown();
    }

    // Sets a switch in the process environment (null removes it) and forgets
    // every cache of switches and settings; removed after the test.
    void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        coop_caches_reset_for_tests();
        coop_settings_forget_for_tests();
        switches_.push_back(name);
    }
    // The settings file beside the program, whole, and written anew.
    std::filesystem::path ini() const { return program_->path() / "marrowgate_vavodo.ini"; }
    std::string ini_text() const { return read_all(ini()); }
    // Each write gets a time stamp of its own, later than the one before, so
    // that a reader keeping the file it parsed (by size and time stamp) sees
    // a rewrite of the same size within one tick of the file system's clock.
    void write_ini(const std::string& text) const {
        static int writes = 0;
        write_all(ini(), text);
        std::error_code ec;
        std::filesystem::last_write_time(
            ini(), std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++writes), ec);
    }
    // A key of [Coop] as the settings file holds it (-99 when missing).
    int ini_int(const char* key) const {
        return plat_profile_get_int("Coop", key, -99, ini().string().c_str());
    }
    // The host devices offered for assignment: `n` controllers.
    static void devices(uint32_t n) {
        const uint32_t found[PAD_FOUND_MAX] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15};
        pads_scan_publish(found, n);
    }
    // The clock mk_tick_ms reads (50000 ms at the start).
    static uint64_t& now() {
        static uint64_t ms;
        return ms;
    }
    const std::filesystem::path& program() const { return program_->path(); }

private:
    static void reset_all() {
        front_end_reset_for_tests();
        coop_reset_for_tests();
        mk_coop_menu_on = 0;
        mk_vs_menu_on = mk_vs_start_pending = 0;
        heroes_reset_for_tests();
        lang_reset_for_tests();
        net_reset_for_tests();
        controllers_reset_for_tests();
        xbox_input_players = 2;
        xbox_input_two_players = 0;
        xbox_pad_net = nullptr;
    }
    std::unique_ptr<TempDir> program_;
    char saved_exe_dir_[sizeof g_exe_dir] = {};
    std::vector<std::string> switches_;
};

using FrontEndTest = FrontEndOn<GuestCodeTest>;

}  // namespace vavodo_test
