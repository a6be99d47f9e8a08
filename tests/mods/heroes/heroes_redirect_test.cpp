// The file-open redirect: the save guard, the gate, the prologue's put-aside
// and bring-back of hero 4's guest, the hand-over order, and the whole road
// from the first hook call through the kernel's file open.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "heroes_test.h"
#include "kernel/bridges.h"
#include "kernel/file_services.h"
#include "kernel/handles.h"
#include "kernel/path_mapping.h"
#include "mods/fixes/call_trace.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_redirect.h"
#include "mods/heroes/heroes_switch.h"
#include "platform/settings_files.h"
#include "runtime/call_trace_hook.h"
#include "runtime/hook_word.h"
#include "support/guest_file_open.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr const char* kPrologue = "\\Device\\CdRom0\\worlds\\00HALV1.bfi";
constexpr const char* kPrologue2 = "\\Device\\CdRom0\\worlds\\00HALV1.bfa";
constexpr const char* kCrowhill = "\\Device\\CdRom0\\worlds\\01CROW1.bfa";
constexpr const char* kHollik = "\\Device\\CdRom0\\worlds\\04HOLLI1.bfi";
constexpr const char* kSaveFile = "\\Device\\Harddisk0\\Partition1\\UDATA\\39360010\\0123456789AB\\game.xsv";
constexpr const char* kMarker = "::MK_TEST_MODE_SAVE_DISABLED::";

class HeroesRedirect : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
    }
    void TearDown() override {
        call_trace_reset();
        vavodo_hook_set(xbox_path_redirect, xbox_path_redirect_fn{});
        handle_table_reset_for_tests();
        file_services_reset_for_tests();
        HeroesTest::TearDown();
    }
    // Hero 4 wears skin `g`, his record in hero 4's guest memory.
    static void guest(int g) {
        rec_switch(g);
        s_guest = g;
    }
    // An open of a guest path through the kernel's file open (read, or write
    // creating it); its status. An opened file is closed again.
    uint32_t open_file(const std::string& name, bool write) { return guest_file_open(guest_ram(0x1000), name, write); }
};

TEST_F(HeroesRedirect, TheProloguePutsTheGuestAsideOnceAndTheNextLevelBringsHimBack) {
    guest(3);
    LogLines log;
    EXPECT_EQ(heroes_redirect(kPrologue), nullptr);
    EXPECT_EQ(s_guest, -1);
    EXPECT_EQ(redirect_saved, 3);
    EXPECT_EQ(s_rec_owner, -1) << "Halvard's own record back";
    EXPECT_STREQ(s_name_cur, "Halvard");
    heroes_redirect(kPrologue2);  // a second file of the prologue changes nothing
    EXPECT_EQ(s_guest, -1);
    EXPECT_EQ(redirect_saved, 3);
    EXPECT_EQ(count_of(log.text(), "[HEROES] the prologue: Halvard himself\n"), 1u);
    heroes_redirect(kCrowhill);
    EXPECT_EQ(s_guest, 3);
    EXPECT_EQ(redirect_saved, -2);
    EXPECT_EQ(s_rec_owner, 3);
    EXPECT_STREQ(s_name_cur, "Grosk");
}

TEST_F(HeroesRedirect, APrologueWithNoGuestPutsNothingAsideAndTouchesNoOne) {
    std::strcpy(s_name_cur, "Tavrin");  // whatever name the game shows stays
    heroes_redirect(kPrologue);
    EXPECT_EQ(redirect_saved, -1);
    EXPECT_EQ(s_guest, -1);
    EXPECT_STREQ(s_name_cur, "Tavrin") << "no name set";
    s_guest = 5;  // chosen meanwhile: he stays
    heroes_redirect(kHollik);
    EXPECT_EQ(redirect_saved, -2);
    EXPECT_EQ(s_guest, 5);
    EXPECT_EQ(s_rec_owner, -1);
}

TEST_F(HeroesRedirect, AGuestChosenDuringThePrologueStaysAndTheMainMenuEndsTheAside) {
    set_heroes(1);  // front-end files pass the gate only with the heroes on
    guest(2);
    heroes_redirect(kPrologue);
    s_guest = 4;
    heroes_redirect("\\Device\\CdRom0\\UI\\MAINMENU.bff");
    EXPECT_EQ(redirect_saved, -2);
    EXPECT_EQ(s_guest, 4);
    // The start-up file brings a saved one back; other front-end files do not.
    s_guest = 1;
    heroes_redirect(kPrologue);
    heroes_redirect("\\Device\\CdRom0\\UI\\stills3.BFF");
    EXPECT_EQ(redirect_saved, 1);
    heroes_redirect("\\Device\\CdRom0\\UI\\startup.bff");
    EXPECT_EQ(redirect_saved, -2);
    EXPECT_EQ(s_guest, 1);
}

TEST_F(HeroesRedirect, InVersusThePrologueBringsBackInsteadOfPuttingAside) {
    set_versus_on(1);
    guest(3);
    heroes_redirect(kPrologue);
    EXPECT_EQ(redirect_saved, -2);
    EXPECT_EQ(s_guest, 3);
}

TEST_F(HeroesRedirect, PlayerOnesVersusSkinLastsOnlyForTheTwoLevelsThatBuildIt) {
    const struct {
        const char* path;
        int after;
    } cases[] = {{kCrowhill, 6},
                 {"\\Device\\CdRom0\\worlds\\01crow1.bfl", 6},
                 {kPrologue, 6},
                 {"\\Device\\CdRom0\\worlds\\01CROW1X.bfa", -1},
                 {kHollik, -1},
                 {"\\Device\\CdRom0\\UI\\mainmenu.BFF", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        s_vsp1 = 6;
        heroes_redirect(c.path);
        EXPECT_EQ(s_vsp1, c.after);
        redirect_saved = -2;
    }
}

TEST_F(HeroesRedirect, WithTheHeroesOffASoundPathStopsAtTheGate) {
    set_heroes(0);
    s_vsp1 = 6;
    EXPECT_EQ(heroes_redirect("\\Device\\CdRom0\\sound\\WB_HALVARD.xwb"), nullptr);
    EXPECT_EQ(s_vsp1, 6);
    EXPECT_EQ(ach_journal::calls(), std::vector<std::string>{"mk_ach_file(\\Device\\CdRom0\\sound\\WB_HALVARD.xwb)"})
        << "every path is reported first";
    // A worlds path passes the gate all the same.
    EXPECT_EQ(heroes_redirect(kHollik), nullptr);
    EXPECT_EQ(s_vsp1, -1);
}

TEST_F(HeroesRedirect, ASoundPathWithoutVoicesIsNoSoundBank) {
    set_heroes(1);
    set_switch("MK_NOVOICE", "1");
    EXPECT_EQ(heroes_redirect("\\Device\\CdRom0\\sound\\WB_X.xwb"), nullptr);
    EXPECT_EQ(heroes_redirect("\\Device\\CdRom0\\SOUND\\x.tbl"), nullptr);
}

TEST_F(HeroesRedirect, ASaveWriteWhileEveryHeroIsUnlockedGetsTheMarkerAndAReadGoesToTheSaveStep) {
    s_test_unlock = 1;
    xbox_file_open_write = 1;
    EXPECT_STREQ(heroes_redirect(kSaveFile), kMarker);
    EXPECT_STREQ(heroes_redirect("\\Device\\Harddisk0\\Partition1\\UDATA\\39360010\\x.bin"), kMarker);
    EXPECT_EQ(heroes_redirect("\\Device\\Harddisk0\\Partition1\\UDATA\\4d530001\\game.xsv"), nullptr);
    xbox_file_open_write = 0;
    EXPECT_EQ(heroes_redirect(kSaveFile), nullptr);
    s_test_unlock = 0;
    xbox_file_open_write = 1;
    EXPECT_EQ(heroes_redirect(kSaveFile), nullptr);
    xbox_file_open_write = 0;
}

// A path taken by one step is never tried by a later one: the level packs'
// step (which resets co-op's level state for every worlds file) does not see
// a save file or an upgrade picture file, even when it lies in the worlds folder.
TEST_F(HeroesRedirect, APathTakenByOneStepIsNeverTriedByALaterOne) {
    const struct {
        const char* name;
        int heroes;
        const char* path;
        bool level_step;
    } cases[] = {
        {"a level pack", 1, kHollik, true},
        {"the save file", 1, "\\Device\\CdRom0\\worlds\\game.xsv", false},
        {"a picture file in capitals", 1, "\\Device\\CdRom0\\worlds\\ENDLVL.BFF", false},
        {"upgbigi", 1, "\\Device\\CdRom0\\worlds\\upgbigi.bff", false},
        {"a picture file with the heroes off", 0, "\\Device\\CdRom0\\worlds\\ENDLVL.BFF", true},
        {"a sound path", 1, "\\Device\\CdRom0\\worlds\\sound\\WB_X.xwb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heroes_reset_for_tests();
        set_heroes(c.heroes);
        LogLines log;
        EXPECT_EQ(heroes_redirect(c.path), nullptr);
        EXPECT_EQ(log.text().find("[COOP] new level") != std::string::npos, c.level_step);
    }
}

TEST_F(HeroesRedirect, EveryPathMayStartTheCallTraceBeforeTheGate) {
    set_heroes(0);
    set_switch("MK_CALLTRACE", "WB_TRACE");
    heroes_redirect("\\Device\\CdRom0\\sound\\WB_OTHER.xwb");
    EXPECT_EQ(vavodo_hook_get(vavodo_calltrace_hook), nullptr);
    heroes_redirect("\\Device\\CdRom0\\sound\\WB_TRACE.xwb");
    EXPECT_NE(vavodo_hook_get(vavodo_calltrace_hook), nullptr);
}

TEST_F(HeroesRedirect, APathWithoutABackslashIsItsOwnBasename) {
    guest(2);
    EXPECT_EQ(heroes_redirect("00HALV1.bfi"), nullptr);
    EXPECT_EQ(redirect_saved, -2) << "not in the worlds folder";
    EXPECT_EQ(heroes_redirect(nullptr), nullptr);
}

TEST_F(HeroesRedirect, ASaveWriteWhileUnlockedFailsThroughTheKernelAndLeavesNoFile) {
    set_heroes(2);
    vavodo_hook_set(xbox_path_redirect, &heroes_redirect);
    EXPECT_NE(open_file(kSaveFile, true), 0u);
    EXPECT_FALSE(plat_file_exists(kMarker));
    EXPECT_FALSE(std::filesystem::exists(save / "UDATA" / "39360010"));
    // A read of the same path is the game's own file.
    game_file("x");
    std::filesystem::create_directories(save / "UDATA" / "39360010" / "0123456789AB");
    write_all(save / "UDATA" / "39360010" / "0123456789AB" / "game.xsv", "save");
    EXPECT_EQ(open_file(kSaveFile, false), 0u);
}

// The whole road: the first call of the hook dispatcher starts the extra
// heroes, whose redirect then sees every guest file open through the kernel.
TEST_F(HeroesRedirect, FromTheFirstHookCallThroughTheKernelsFileOpens) {
    set_heroes(1);
    set_switch("MK_GUEST", "mervald");
    const uint32_t at = guest_ram(0x100);
    vavodo_copy_in(at, "\\Device\\CdRom0\\UI\\startup.BFF", 31);
    const uint32_t esp = g_esp;
    wr32(esp + 4, at);
    wr32(esp + 8, 1);  // not the play level
    LogLines log;
    HookRegs r{0, 0, 0, esp};
    mk_hk(3, 0, &r);
    EXPECT_EQ(log.text().find("are out of order"), std::string::npos) << "the order check is silent";
    EXPECT_EQ(s_guest, 1);
    ASSERT_NE(vavodo_hook_get(xbox_path_redirect), nullptr);
    rec_switch(1);
    game_file("worlds/00HALV1.bfi");
    game_file("worlds/01CROW1.bfa");
    game_file("sound/WB_HALVARD.xwb");
    LogLines opens;
    EXPECT_EQ(open_file(kPrologue, false), 0u);
    EXPECT_EQ(s_guest, -1);
    EXPECT_EQ(redirect_saved, 1);
    EXPECT_EQ(s_rec_owner, -1);
    EXPECT_EQ(open_file(kPrologue, false), 0u);
    EXPECT_EQ(redirect_saved, 1);
    EXPECT_EQ(open_file(kCrowhill, false), 0u);
    EXPECT_EQ(s_guest, 1);
    EXPECT_EQ(redirect_saved, -2);
    EXPECT_EQ(s_rec_owner, 1);
    EXPECT_EQ(open_file("\\Device\\CdRom0\\sound\\WB_HALVARD.xwb", false), 0u) << "the game's own bank";
    EXPECT_EQ(count_of(opens.text(), "[HEROES] the prologue: Halvard himself\n"), 1u);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
