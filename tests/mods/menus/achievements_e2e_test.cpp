// A level won end to end: its world file and the end-of-level file opened
// through the kernel's file open, the extra heroes' redirect showing each
// path to the achievements; the level's achievement earned, its note queued,
// "achievements.txt" written, and the overlay menu's Achievements page (on a
// recording canvas) listing the 90 rows with that one earned.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "achievements_test.h"
#include "guest/app/game_progress.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/path_mapping.h"
#include "mods/heroes/heroes_redirect.h"
#include "mods/menus/achievements.h"
#include "runtime/hook_word.h"
#include "support/guest_file_open.h"
#include "window/notices.h"
#include "window/overlay_canvas.h"
#include "window/overlay_menu.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

int keys_up(uint32_t) { return 0; }

class AchievementsEndToEnd : public AchievementsTest {
protected:
    void SetUp() override {
        AchievementsTest::SetUp();
        game_ = program() / "game";
        std::filesystem::create_directories(game_ / "worlds");
        std::filesystem::create_directories(game_ / "UI");
        write_all(game_ / "worlds" / "00HALV1.bfi", "world");
        write_all(game_ / "UI" / "endlvl.BFF", "results");
        xbox_path_reset_for_tests();
        xbox_path_init(game_.string().c_str(), (program() / "save").string().c_str());
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
        vavodo_hook_set(xbox_path_redirect, &heroes_redirect);
        overlay_menu_reset_for_tests();
        menu_set_key_source_for_tests(keys_up);
        overlay_canvas_set(&canvas_);
    }
    void TearDown() override {
        overlay_canvas_set(nullptr);
        menu_set_key_source_for_tests(nullptr);
        overlay_menu_reset_for_tests();
        vavodo_hook_set(xbox_path_redirect, xbox_path_redirect_fn{});
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
        xbox_path_reset_for_tests();
        AchievementsTest::TearDown();
    }
    uint32_t open_file(const std::string& name) { return guest_file_open(0x00300000, name); }
    // One poll of the overlay menu with these buttons held, 20 ms later.
    void poll(uint16_t buttons) {
        now() += 20;
        xbox_pad_state st{};
        st.buttons = buttons;
        xbox_GfxMenuPad(&st);
    }
    void press(uint16_t buttons) {
        poll(buttons);
        poll(0);
    }
    // The page drawn anew: every row title it shows, with its mark.
    void render() {
        canvas_.ops.clear();
        const uint32_t* px = nullptr;
        int w = 0, h = 0, v = 0;
        ASSERT_EQ(xbox_GfxMenuRender(1920, 1080, &px, &w, &h, &v), 1);
        for (size_t i = 1; i < canvas_.ops.size(); i++) {
            const canvas_op& mark = canvas_.ops[i - 1];
            if (canvas_.ops[i].kind != canvas_op::TEXT || mark.kind != canvas_op::TEXT) continue;
            if (mark.text == "\xE2\x97\x86") rows_[canvas_.ops[i].text] = true;
            if (mark.text == "\xE2\x97\x87") rows_[canvas_.ops[i].text] = false;
        }
    }
    bool drawn(const std::string& text) const {
        for (const canvas_op& op : canvas_.ops)
            if (op.kind == canvas_op::TEXT && op.text == text) return true;
        return false;
    }

    std::filesystem::path game_;
    recording_canvas canvas_;
    std::map<std::string, bool> rows_;  // title -> drawn as earned
};

TEST_F(AchievementsEndToEnd, ALevelsEndFileEarnsItsAchievementAndTheOverlayListsIt) {
    wr8(app::GameProgress::kHero, 4);  // Halvard on the prologue: the level's achievement alone
    ASSERT_EQ(open_file("\\Device\\CdRom0\\worlds\\00HALV1.bfi"), 0u);
    EXPECT_TRUE(earned().empty()) << "a world opened is no win";
    LogLines log;
    ASSERT_EQ(open_file("\\Device\\CdRom0\\UI\\endlvl.BFF"), 0u);
    EXPECT_TRUE(log.has("[ACH] level 0 won (hero 4, guest -1, co-op 0)\n")) << log.text();
    EXPECT_TRUE(log.has("[ACH] earned: The Ashen Pact (lv_00halv1)\n"));
    EXPECT_EQ(earned(), std::vector<std::string>{"lv_00halv1"});
    EXPECT_EQ(ach_notes(), (std::vector<std::string>{"Achievement earned", "The Ashen Pact",
                                                     "Win the prologue on the slopes of Mount Cinder."}));
    const uint32_t* px = nullptr;
    int w = 0, h = 0, v = 0, x = 0, y = 0;
    EXPECT_EQ(xbox_ToastRender(1920, 1080, &px, &w, &h, &v, &x, &y), 1) << "the note queued";
    EXPECT_EQ(text(), std::string(kAchHeading) + "lv_00halv1\n");

    // The overlay menu's Achievements page, every row scrolled through.
    ach_notes().clear();
    xbox_GfxMenuSetAvailable(1);
    xbox_GfxMenuToggle();
    ASSERT_EQ(xbox_GfxMenuIsOpen(), 1);
    press(0x4);  // left: Achievements
    ASSERT_EQ(menu_page(), 2);
    render();
    EXPECT_TRUE(drawn("1 of 90 earned"));
    for (int i = 0; i < kAchRows; i++) {
        press(0x2);  // down
        render();
    }
    ASSERT_EQ(rows_.size(), 90u);
    for (const AchRow& row : kAchTable) {
        ASSERT_EQ(rows_.count(row.title), 1u) << row.title;
        EXPECT_EQ(rows_[row.title], std::strcmp(row.id, "lv_00halv1") == 0) << row.title;
    }
    EXPECT_TRUE(drawn("1 of 90 earned"));
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
