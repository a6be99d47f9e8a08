// The fixture of the extra heroes' tests: the hero hooks' fixture with a
// temporary program folder (the one mk_exe_dir answers, where the settings
// file and heroes/ live), a game folder the kernel's path translation maps,
// and every extra-heroes static and hook word back to its start before and
// after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "kernel/path_mapping.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/redirect_chain.h"
#include "runtime/env.h"
#include "support/test_files.h"
#include "mods/fixes/hero_hook_test.h"

namespace vavodo_test {

class HeroesTest : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        folder_ = std::make_unique<TempDir>("heroes_test");
        program = folder_->path() / "program";
        game = folder_->path() / "game";
        save = folder_->path() / "save";
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(game);
        std::snprintf(saved_exe_dir_, sizeof saved_exe_dir_, "%s", g_exe_dir);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program.string().c_str());
        xbox_path_reset_for_tests();
        xbox_path_init(game.string().c_str(), save.string().c_str());
        heroes_reset_for_tests();
    }
    void TearDown() override {
        heroes_reset_for_tests();
        xbox_path_reset_for_tests();
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir_);
        HeroHookTest::TearDown();
        folder_.reset();
    }

    // The settings file beside the program, "[Mods]" with extra_heroes = value.
    std::filesystem::path ini() const { return program / "marrowgate_vavodo.ini"; }
    void write_ini(int extra_heroes) const {
        write_all(ini(), "[Mods]\nextra_heroes=" + std::to_string(extra_heroes) + "\n");
    }
    // Extra heroes in a mode through MK_HEROES (0 off, 1 on, 2 unlocked for
    // testing, 3 unlocked from the start); removed after the test.
    void set_heroes(int mode) { set_switch("MK_HEROES", std::to_string(mode).c_str()); }
    // A file under the game folder, its folders made.
    void game_file(const std::string& relative, const std::string& bytes = "game") const {
        const std::filesystem::path p = game / relative;
        std::filesystem::create_directories(p.parent_path());
        write_all(p, bytes);
    }

    std::filesystem::path program, game, save;

private:
    std::unique_ptr<TempDir> folder_;
    char saved_exe_dir_[sizeof g_exe_dir] = {};
};

}  // namespace vavodo_test
