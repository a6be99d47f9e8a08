// Changing an overlay setting: wrapping, what each row sets off, the save
// handler, the revision counters and the log line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "input/gfx_settings.h"
#include "input_test_support.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

std::vector<std::pair<std::string, std::string>> s_saved;
std::vector<int> s_fps;

class GfxSet : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        s_saved.clear();
        s_fps.clear();
        xbox_GfxSetSaveHandler([](const char* key, const char* value) { s_saved.emplace_back(key, value); });
        xbox_GfxSetFpsHandler([](int choice) { s_fps.push_back(choice); });
    }
};

TEST_F(GfxSet, ChoicesWrapAtBothEnds) {
    xbox_GfxSetIndex(7, 2);  // past the last of two: the first
    EXPECT_EQ(xbox_GfxIndex(7), 0);
    EXPECT_TRUE(s_saved.empty());              // already 0: nothing happened
    xbox_GfxSetIndex(GFX_STICK_DEADZONE, -1);  // before the first: the last
    EXPECT_EQ(xbox_GfxIndex(GFX_STICK_DEADZONE), 6);
    xbox_GfxSetIndex(GFX_STICK_DEADZONE, 7);
    EXPECT_EQ(xbox_GfxIndex(GFX_STICK_DEADZONE), 0);
}

TEST_F(GfxSet, AChangeIsCountedSavedAndLogged) {
    uint32_t rev = xbox_gfx_rev, ver = xbox_GfxVersion();
    EXPECT_EQ(rev, 1u);  // 1 at start
    xbox_GfxSetIndex(GFX_STICK_DEADZONE, 4);
    EXPECT_EQ(xbox_gfx_rev, rev + 1);
    EXPECT_EQ(xbox_GfxVersion(), ver + 1);
    ASSERT_EQ(s_saved.size(), 1u);
    EXPECT_EQ(s_saved[0], std::make_pair(std::string("stick_deadzone"), std::string("20")));
    EXPECT_EQ(log_.count("  [GFXMENU] Stick dead zone = 20%\n"), 1u);
}

TEST_F(GfxSet, TheSameChoiceDoesNothing) {
    xbox_GfxSetIndex(10, 1);  // brightness starts at Original
    xbox_GfxSetIndex(GFX_FPS, 0);
    xbox_GfxSetIndex(GFX_WINDOW_SIZE, 0);
    xbox_GfxSetIndex(GFX_FS_RESOLUTION, 0);
    EXPECT_EQ(xbox_gfx_rev, 1u);
    EXPECT_TRUE(s_saved.empty());
    EXPECT_TRUE(s_fps.empty());
    EXPECT_TRUE(host_.size_posts.empty());
    EXPECT_EQ(host_.fs_mode_changes, 0);
    EXPECT_EQ(log_.count("[GFXMENU]"), 0u);
}

TEST_F(GfxSet, DisplayModeIsPostedEvenWhenUnchanged) {
    xbox_GfxSetIndex(GFX_FULLSCREEN, 0);
    xbox_GfxSetIndex(GFX_FULLSCREEN, 0);
    EXPECT_EQ(host_.fullscreen_posts, (std::vector<int>{0, 0}));
    EXPECT_EQ(xbox_gfx_rev, 3u);
    ASSERT_EQ(s_saved.size(), 2u);
    EXPECT_EQ(s_saved[1], std::make_pair(std::string("fullscreen"), std::string("0")));
    EXPECT_EQ(log_.count("  [GFXMENU] Display mode = Windowed\n"), 2u);
}

TEST_F(GfxSet, EachRowSetsOffItsOwnAction) {
    host_.modes = {{1280, 720, 32}, {1920, 1080, 32}};
    xbox_GfxSetIndex(GFX_FPS, 11);
    EXPECT_EQ(s_fps, (std::vector<int>{11}));
    xbox_GfxSetIndex(GFX_WINDOW_SIZE, 4);
    EXPECT_EQ(host_.size_posts, (std::vector<std::pair<int, int>>{{1920, 1080}}));
    xbox_GfxSetIndex(GFX_WINDOW_SIZE, 0);  // Automatic: no size to ask for
    EXPECT_EQ(host_.size_posts.size(), 1u);
    xbox_GfxSetIndex(GFX_FS_RESOLUTION, 2);
    EXPECT_EQ(host_.fs_mode_changes, 1);
    int w = 0, h = 0;
    xbox_GfxFsMode(&w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    // The handler gets the key and the stored value, never the display name.
    EXPECT_EQ(
        s_saved,
        (std::vector<std::pair<std::string, std::string>>{
            {"fps", "unlocked"}, {"window_size", "1920x1080"}, {"window_size", ""}, {"fs_resolution", "1920x1080"}}));
    EXPECT_TRUE(host_.fullscreen_posts.empty());
}

TEST_F(GfxSet, WithoutHandlersAChangeStillCounts) {
    xbox_GfxSetSaveHandler(nullptr);
    xbox_GfxSetFpsHandler(nullptr);
    xbox_GfxSetIndex(GFX_FPS, 1);
    EXPECT_EQ(xbox_GfxIndex(GFX_FPS), 1);
    EXPECT_EQ(xbox_gfx_rev, 2u);
}

TEST_F(GfxSet, TheLockIsRecursive) {
    // The menu holds it while a setting changes, and handlers may re-enter it.
    static int s_saves;
    s_saves = 0;
    xbox_GfxSetSaveHandler([](const char*, const char*) {
        xbox_GfxLock();
        s_saves++;
        xbox_GfxUnlock();
    });
    xbox_GfxLock();
    gfx_set(7, 1);
    xbox_GfxUnlock();
    EXPECT_EQ(s_saves, 1);
    EXPECT_EQ(xbox_GfxIndex(7), 1);
}

}  // namespace
