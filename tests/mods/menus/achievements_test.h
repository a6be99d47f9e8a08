// The fixture of the achievements' tests: the front end's, with the
// achievements real (no journal), "achievements.txt" in the test's program
// folder, the overlay's "achievements" item on, and the notes' texts kept.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ach_journal.h"
#include "front_end_test.h"
#include "input/gfx_settings.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/menus/achievements.h"
#include "platform/settings_files.h"
#include "support/test_files.h"
#include "window/notices.h"
#include "window/overlay_canvas.h"

namespace vavodo_test {

inline constexpr const char* kAchHeading = "# The Marrowgate Vavodoiled: achievements earned on this PC (an id a line)\n";

// The texts handed to the notices, in order (the notices ask the overlay's
// translator for each one they queue; this one keeps them as they are).
inline std::vector<std::string>& ach_notes() {
    static std::vector<std::string> texts;
    return texts;
}
inline const char* keep_ach_note(const char* text) {
    ach_notes().emplace_back(text);
    return text;
}

class AchievementsTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        ach_journal::stop();
        achievements_reset_for_tests();
        notices_reset_for_tests();
        saved_tr_ = xbox_gfxmenu_tr;
        xbox_gfxmenu_tr = keep_ach_note;
        ach_notes().clear();
        set_overlay_item(1);
    }
    void TearDown() override {
        plat_set_rename_hook(nullptr);
        ach_item_key_for_tests(nullptr);
        set_overlay_item(1);
        xbox_gfxmenu_tr = saved_tr_;
        notices_reset_for_tests();
        achievements_reset_for_tests();
        FrontEndTest::TearDown();
    }
    // The overlay's "achievements" item: 0 off, 1 on.
    static void set_overlay_item(int on) { xbox_GfxSetIndex(xbox_GfxFind("achievements"), on); }
    std::filesystem::path file() const { return program() / "achievements.txt"; }
    std::string text() const { return std::filesystem::exists(file()) ? read_all(file()) : std::string("(none)"); }
    // A file of these lines (the heading first), read as at the start, and
    // the triggers at their start.
    void start_with(const std::string& lines) const {
        write_all(file(), std::string(kAchHeading) + lines);
        achievements_reset_for_tests();
        achievement_triggers_reset_for_tests();
    }
    static std::vector<std::string> earned() {
        std::vector<std::string> ids;
        for (int i = 0; i < kAchRows; i++)
            if (a_got(i)) ids.emplace_back(kAchTable[i].id);
        return ids;
    }
    // The files of the program folder but the settings file.
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(program()))
            if (e.path().filename() != "marrowgate_vavodo.ini") names.push_back(e.path().filename().string());
        return names;
    }

private:
    const char* (*saved_tr_)(const char*) = nullptr;
};

}  // namespace vavodo_test
