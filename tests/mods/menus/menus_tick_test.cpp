// The menus' frame: the pause banners, the pad filter installed, the capture
// buffers switched, the carry of a Co-op page choice through the main menu,
// the undo of a choice whose page never opened, the prologue skip, the scene
// rules of pad_filter_all and the three pause queries.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front_end_test.h"
#include "mods/coop/coop_ticks.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menus_tick.h"
#include "mods/menus/pointer.h"
#include "mods/fixes/hook_select.h"
#include "mods/mods_calls.h"
#include "mods/versus/vs_walkto.h"
#include "support/fake_fn.h"
#include "window/present_request.h"
#include "window/notices.h"
#include "window/overlay_canvas.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The tests here write these guest addresses, step a fake clock, run mk_menus_tick, then read back
// guest words, host globals, log lines and the drawn banner. kScreenObject holds a pointer, and
// kPauseByte is an offset into what it points at, not an address.
constexpr uint32_t kScreenId = 0x004AD050, kScreenObject = 0x004AD054, kPauseByte = 0x4DDC;
// Four words of one guest block, so moving kMenu moves them together: kNext is 0x004B08B8, kState
// 0x004B08C4, kItem 0x004B08C8 and kDifficulty 0x004B08CC.
constexpr uint32_t kMenu = 0x004B08B4, kNext = kMenu + 4, kState = kMenu + 0x10, kItem = kMenu + 0x14,
                   kDifficulty = kMenu + 0x18;
// kLeave is 2 when the list is settled and 3 when it is leaving. A leave word of 3 counts as
// leaving once the float at kTimer has passed the float at kTimerEnd; SetUp puts 1.0 there.
constexpr uint32_t kLeave = 0x004B0AB8, kTimer = 0x004B0AB0, kTimerEnd = 0x0018AC58;
constexpr uint32_t kLevel = 0x001BB2A4, kDifficultyByte = 0x004AB69C;
constexpr uint32_t kCutscenePlayer = 0x001D9970;  // the first player's state at +0x20 (3 playing)
constexpr uint16_t kStart = 0x10, kBack = 0x20;
constexpr int kTeleport = 3;
// Rows are 15 bytes apart and the tests use h from 1 to 4, so row(1) is 0x004AB69E and row(4) is
// 0x004AB6CB. kDifficultyByte lies just below row(1), so writing these rows leaves it alone.
constexpr uint32_t row(uint32_t h) { return 0x004AB68F + 15 * h; }

// The fixture owns a play screen object in guest memory and a canvas that records what the banner
// draws. Its helpers put the guest on a screen, and frame() then runs one tick; nothing reacts to
// a helper's writes until that tick.
class MenusTick : public FrontEndTest {
protected:
    // Pausing play shows `note` once (a banner cleared by hand stays
    // cleared); ending the pause clears whatever banner is up.
    void note_shown_once_while_paused(const std::string& note) {
        // The order matters: the pause has to be seen by a frame before the note exists, and the
        // hand clearing has to be followed by a second frame in the same pause to show that the
        // note does not come back.
        play(6, 1);
        frame();
        EXPECT_EQ(banner(), note);
        xbox_BannerSet("", "");
        frame();
        EXPECT_EQ(banner(), "") << "shown once";
        // A banner that is not the note stands here when the pause ends, so the empty result shows
        // that the end of the pause clears any text, not just the note's own.
        xbox_BannerSet("other", "note");
        play(6, 0);
        frame();
        EXPECT_EQ(banner(), "") << "cleared when the pause ends";
    }
    // The base set-up comes first, because the heap block and the guest float below are made on
    // what it prepares. The canvas has to be in place before a test asks for a banner, since
    // banner() reads the text from the recorded drawing.
    void SetUp() override {
        FrontEndTest::SetUp();
        layout_ = std::make_unique<KnownGuestLayout>();
        notices_reset_for_tests();
        overlay_canvas_set(&canvas_);
        // The block is 0x4DE0 bytes long, so the pause byte at 0x4DDC lies inside it.
        play_ = heap(kPauseByte + 4);
        wrf(kTimerEnd, 1.0f);
    }
    // The overlay holds a bare pointer to canvas_, a member of this fixture, so it is taken away
    // before the fixture dies. The notices and mk_hud_drawn_ms are globals that would otherwise
    // carry into the next test. The rest is undone in the reverse order of SetUp.
    void TearDown() override {
        overlay_canvas_set(nullptr);
        notices_reset_for_tests();
        mk_hud_drawn_ms = 0;
        layout_.reset();
        FrontEndTest::TearDown();
    }
    // Play (screen 6 or 8) with the play screen's object and its pause byte.
    void play(uint32_t screen, int paused) const {
        wr32(kScreenId, screen);
        wr32(kScreenObject, play_);
        wr8(play_ + kPauseByte, static_cast<uint8_t>(paused));
        // A HUD drawn just now means that no scene is running. A test that wants a scene must set
        // an older time after calling play(), since this line overwrites it.
        mk_hud_drawn_ms = now();  // no scene
    }
    // The main menu: its list (state 0) on `item`, settled (leave word 2).
    static void main_list(uint32_t item, uint32_t state = 0) {
        wr32(kScreenId, 4);
        wr32(kState, state);
        wr32(kItem, item);
        wr32(kNext, 0);
        // A leave word of 2 with a timer at 0 is the settled list. Tests that want a leaving or
        // busy list overwrite these two after calling main_list.
        wr32(kLeave, 2);
        wrf(kTimer, 0.0f);
    }
    // The banner's two lines as drawn ("" when there is none).
    std::string banner() {
        // The recording is emptied first, so the text returned comes from this one rendering and
        // not from an earlier call. Two text operations "a" and "b" give "a / b".
        canvas_.ops.clear();
        const uint32_t* px = nullptr;
        int w, h, version, x, y;
        if (!xbox_BannerRender(1920, 1080, &px, &w, &h, &version, &x, &y)) return "";
        std::string out;
        for (const canvas_op& op : canvas_.ops)
            if (op.kind == canvas_op::TEXT) out += (out.empty() ? "" : " / ") + op.text;
        return out;
    }
    // One frame `ms` after the last.
    static void frame(uint64_t ms = 16) {
        // The clock moves before the tick, so the tick sees the time at the end of the step.
        // frame(0) ticks again at the same instant, which the tests use to change guest state
        // without spending time.
        now() += ms;
        mk_menus_tick();
    }
    void coop_on() { set_switch("MK_COOP", "clone"); }
    // Versus is set on top of co-op: both switches are on, as in the versus rows of the tables
    // below.
    void versus_on() {
        set_switch("MK_COOP", "clone");
        set_switch("MK_VERSUS", "1");
    }
    uint32_t play_ = 0;
    recording_canvas canvas_;
    std::unique_ptr<KnownGuestLayout> layout_;
};

// --- pause queries ---------------------------------------------------------------

TEST_F(MenusTick, ThePauseQueriesAskTheScreenItsObjectAndTheModes) {
    struct Case {
        const char* name;
        uint32_t screen, object;
        uint8_t pause_byte;
        int net, versus, coop;
        const char* notelekey;
        int game, vs, coop_paused;
    };
    const uint32_t obj = play_;
    // The object's limits are tested from both sides. 0x04000000 - 1 - 0x4DDC is 0x03FFB223, which
    // puts the pause byte at 0x03FFFFFF, the last byte of main memory, and counts as paused. One
    // address higher puts it at 0x04000000, and the answer is 0.
    const Case cases[] = {
        {"play, paused, co-op", 6, obj, 1, 0, 0, 1, nullptr, 1, 0, 1},
        {"play, any pause byte bit", 6, obj, 0x80, 0, 0, 1, nullptr, 1, 0, 1},
        {"play, not paused", 6, obj, 0, 0, 0, 1, nullptr, 0, 0, 0},
        {"the other play screen", 8, obj, 1, 0, 0, 1, nullptr, 1, 0, 0},
        {"the main menu", 4, obj, 1, 0, 0, 1, nullptr, 0, 0, 0},
        {"the first object address", 6, 0x00010000, 1, 0, 0, 1, nullptr, 1, 0, 1},
        {"below the objects", 6, 0x0000FFFF, 1, 0, 0, 1, nullptr, 0, 0, 0},
        {"above the objects", 6, 0x04000000, 1, 0, 0, 1, nullptr, 0, 0, 0},
        {"the pause byte the last of main memory", 6, 0x04000000 - 1 - kPauseByte, 1, 0, 0, 1, nullptr, 1, 0, 1},
        {"the pause byte past main memory", 6, 0x04000000 - kPauseByte, 1, 0, 0, 1, nullptr, 0, 0, 0},
        {"versus", 6, obj, 1, 0, 1, 1, nullptr, 1, 1, 0},
        {"versus online", 6, obj, 1, 1, 1, 1, nullptr, 1, 0, 0},
        {"co-op online", 6, obj, 1, 1, 0, 1, nullptr, 1, 0, 0},
        {"no co-op", 6, obj, 1, 0, 0, 0, nullptr, 1, 0, 0},
        {"no teleport key", 6, obj, 1, 0, 0, 1, "1", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every switch is written in each round, with nullptr for off, so that a row does not
        // inherit a setting from the row before.
        set_switch("MK_COOP", c.coop ? "clone" : nullptr);
        set_switch("MK_VERSUS", c.versus ? "1" : nullptr);
        set_switch("MK_COOP_NOTELEKEY", c.notelekey);
        // Role 0 is offline. A role of 1 leaves the plain pause query at 1 but turns both the
        // versus and the co-op query to 0.
        net_set_for_tests({.role = c.net});
        wr32(kScreenId, c.screen);
        wr32(kScreenObject, c.object);
        // The byte is written wherever it falls inside main memory, even for an object that should
        // be refused. For 0x0000FFFF it lands at 0x00014DDB and really is 1, so the expected 0
        // comes from the limit on the object's address and not from an empty byte.
        const bool mapped = c.object + kPauseByte < 0x04000000;
        if (mapped) wr8(c.object + kPauseByte, c.pause_byte);
        EXPECT_EQ(mk_game_paused_now(), c.game);
        EXPECT_EQ(vs_paused_now(), c.vs);
        EXPECT_EQ(coop_paused_now(), c.coop_paused);
        // The rows share guest memory, and several use the same object, so the byte is put back to
        // 0 before the next row.
        if (mapped) wr8(c.object + kPauseByte, 0);
    }
}

// --- banners ---------------------------------------------------------------------

TEST_F(MenusTick, TheOnlinePauseNoteIsShownOnceToTheHostAndCleared) {
    // Role 1 with player 0 is the host, the one who gets the note; role 2 further down is a guest.
    net_set_for_tests({.role = 1, .me = 0});
    note_shown_once_while_paused("ONLINE: the online menu (votes, bring the players) / Y (the I key) opens it");
    // The online menu open: forgotten, the banner kept.
    play(6, 1);
    frame();
    // The online menu's own banner stands in for the note. While s_menu_open is 1 the tick leaves
    // that banner alone and drops its memory of having shown the note, so closing the menu brings
    // the note back within the same pause.
    xbox_BannerSet("the online menu", "x");
    net_live().s_menu_open = 1;
    frame();
    EXPECT_EQ(banner(), "the online menu / x");
    net_live().s_menu_open = 0;
    frame();
    EXPECT_EQ(banner(), "ONLINE: the online menu (votes, bring the players) / Y (the I key) opens it");
    // A guest: no note.
    notices_reset_for_tests();
    // An unpaused frame comes before the change of role, so the guest's pause starts as a new one
    // and is not taken for the rest of the host's.
    play(6, 0);
    frame();
    net_set_for_tests({.role = 2, .me = 1});
    play(6, 1);
    frame();
    EXPECT_EQ(banner(), "");
}

TEST_F(MenusTick, TheVersusRestartNoteIsShownOncePausedAndCleared) {
    versus_on();
    note_shown_once_while_paused(
        "Restart Match: BACK (Backspace / Tab) or click / Restart Round: Y (the I key) or click this line");
    // MK_VS_NORESTART, or screen 8: no note.
    set_switch("MK_VS_NORESTART", "1");
    // The helper above ended with the pause over, so this is a new pause, which would show the
    // note again if the switch did not stop it.
    play(6, 1);
    frame();
    EXPECT_EQ(banner(), "");
    set_switch("MK_VS_NORESTART", nullptr);
    // The switch is off again here, so it is screen 8 alone that keeps the note away.
    play(8, 1);
    frame();
    EXPECT_EQ(banner(), "");
}

TEST_F(MenusTick, TheTeleportNoteFollowsTheSettingWhilePaused) {
    coop_on();
    // The setting is on before the pause begins. The first paused frame therefore shows the ON
    // text without a change having taken place during the pause.
    mk_coop_setting_set(kTeleport, 1);
    play(6, 1);
    frame();
    EXPECT_EQ(banner(), "P2, P3, P4 Teleport: ON / Turn it off: Y (the I key) or click this note");
    xbox_BannerSet("", "");
    frame();
    EXPECT_EQ(banner(), "") << "shown again only on a change";
    // Changing the setting during the pause brings the note back with the new text, although the
    // earlier note had been cleared by hand.
    mk_coop_setting_set(kTeleport, 0);
    frame();
    EXPECT_EQ(banner(), "P2, P3, P4 Teleport: OFF / Turn it on: Y (the I key) or click this note");
    play(6, 0);
    frame();
    EXPECT_EQ(banner(), "");
    // Paused again: shown anew.
    play(6, 1);
    // The setting has not changed since the last note. A new pause is enough to show it again,
    // because the end of the pause forgets what was shown.
    frame();
    EXPECT_EQ(banner(), "P2, P3, P4 Teleport: OFF / Turn it on: Y (the I key) or click this note");
}

// --- the frame's steps -----------------------------------------------------------

TEST_F(MenusTick, TheFirstFrameInstallsThePadFilterAndSwitchesTheCaptureBuffers) {
    using namespace front_end;
    // The tick installs its filter when the pointer is null, so it is cleared here to make this
    // the first frame whatever ran before.
    xbox_pad_filter = nullptr;
    // There are two capture buffers and cur ^ 1 is the other one (0 gives 1, 1 gives 0). Its three
    // counts are filled with stale values, so the zeros checked after the frame show that a buffer
    // is emptied when it becomes the current one.
    const int cur = s_cur;
    s_nel[cur ^ 1] = 5;
    s_ntx[cur ^ 1] = 4;
    s_nls[cur ^ 1] = 3;
    frame();
    EXPECT_EQ(xbox_pad_filter, &pad_filter_all);
    EXPECT_EQ(s_cur, cur ^ 1);
    EXPECT_EQ(s_nel[s_cur], 0);
    EXPECT_EQ(s_ntx[s_cur], 0);
    EXPECT_EQ(s_nls[s_cur], 0);
    // A filter already set stays.
    const auto other = [](uint32_t, xbox_pad_state*) {};
    xbox_pad_filter = other;
    frame();
    // The plus turns the lambda, which captures nothing, into a plain function pointer, so that it
    // can be compared with the one stored.
    EXPECT_EQ(xbox_pad_filter, +other);
    // The filter is a global and would stay on the test's lambda for whatever runs next.
    xbox_pad_filter = nullptr;
}

TEST_F(MenusTick, ThePrologueSkipRaisesOnlyRowsBelowTwo) {
    set_switch("MK_SKIPPROLOGUE", "1");
    main_list(0);
    wr32(kLevel, 0);
    // The first byte of a row is raised to 2 when it is lower (0 and 1 become 2) and is kept at 2
    // or 9. The second byte is raised from 0 to 1, also in the third row, whose first byte was 2
    // already, and 4 and 1 are kept.
    const uint8_t prologue[4] = {0, 1, 2, 9}, first[4] = {0, 4, 0, 1};
    for (uint32_t h = 1; h <= 4; h++) {
        wr8(row(h), prologue[h - 1]);
        wr8(row(h) + 1, first[h - 1]);
    }
    {
        // Two frames and one line: the first frame moves the level from 0 to 1, and the second
        // finds nothing left to skip.
        LogLines log;
        frame();
        frame();
        EXPECT_EQ(count_of(log.text(), "[MENU] New Game: the prologue skipped, Crowhill next\n"), 1u);
    }
    EXPECT_EQ(rd32(kLevel), 1u);
    const uint8_t prologue_out[4] = {2, 2, 2, 9}, first_out[4] = {1, 4, 1, 1};
    for (uint32_t h = 1; h <= 4; h++) {
        EXPECT_EQ(rd8(row(h)), prologue_out[h - 1]) << h;
        EXPECT_EQ(rd8(row(h) + 1), first_out[h - 1]) << h;
    }
}

TEST_F(MenusTick, AnEntryPressedThroughToOptionsOpensItsMenu) {
    struct Case {
        int item, coop_req_before;
        int coop_req, vs_req, vs_menu;
        const char* line;
    };
    // In the last row a Co-op page request is already waiting when item 5 comes through. The
    // request stays, Versus is not opened and nothing is logged, but the pressed item is still
    // used up. For Versus the first two flags go together: mk_coop_menu_on is set as well as
    // mk_vs_menu_on.
    const Case cases[] = {
        {4, 0, 1, 0, 0, "[MENU] Co-op pressed through to the game: opened as its menu (Options)\n"},
        {5, 0, 0, 1, 1, "[MENU] Versus pressed through to the game: opened as its menu (Options)\n"},
        {5, 1, 1, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        front_end_reset_for_tests();
        mk_coop_menu_on = 0;
        mk_vs_menu_on = 0;
        wr32(kScreenId, 5);
        s_net_item = c.item;
        mk_coop_screen_req = c.coop_req_before;
        LogLines log;
        frame();
        EXPECT_EQ(s_net_item, 0);
        EXPECT_EQ(mk_coop_screen_req, c.coop_req);
        EXPECT_EQ(mk_vs_screen_req, c.vs_req);
        EXPECT_EQ(mk_vs_menu_on, c.vs_menu);
        EXPECT_EQ(mk_coop_menu_on, c.line ? 1 : 0);
        if (c.line) { EXPECT_TRUE(log.has(c.line)); }
    }
}

// --- the carry of a Co-op page choice ---------------------------------------------

TEST_F(MenusTick, AChoiceIsSteeredWhenTheMenuIsAlreadyLeaving) {
    struct Case {
        int go;
        uint32_t item, next;
        const char* line;
    };
    // Steering means rewriting two guest words: New Game becomes item 0 with next 0, and Load Game
    // item 1 with next 3. The list starts on item 3, so both results are real changes.
    const Case cases[] = {
        {1, 0, 0, "[MENU] the Co-op menu's New Game: the main menu already leaving on a press, steered to it\n"},
        {2, 1, 3, "[MENU] the Co-op menu's Load Game: the main menu already leaving on a press, steered to it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        front_end_reset_for_tests();
        main_list(3);
        // Leave word 3 with a timer of 2.0, past the 1.0 at kTimerEnd, is a menu on its way out.
        wr32(kLeave, 3);
        wrf(kTimer, 2.0f);
        mk_coop_menu_go = c.go;
        mk_coop_menu_on = 0;
        LogLines log;
        frame();
        EXPECT_TRUE(log.has(c.line));
        EXPECT_EQ(rd32(kItem), c.item);
        EXPECT_EQ(rd32(kNext), c.next);
        EXPECT_EQ(mk_coop_menu_go, 0);
        EXPECT_EQ(mk_coop_menu_on, 1);
        EXPECT_EQ(mk_coop_cover, 1);
        // The press that made the menu leave does the work. An injected one on top of it would be
        // a second press, so the serial must still be 0.
        EXPECT_EQ(front_end::s_inj_serial, 0u) << "nothing pressed";
    }
    // The timer not past the game's constant: not leaving yet, nothing steered.
    front_end_reset_for_tests();
    main_list(3);
    wr32(kLeave, 3);
    // The timer equals the constant exactly, which does not count as past it. The choice stays
    // pending and the item stays 3.
    wrf(kTimer, 1.0f);
    mk_coop_menu_go = 1;
    frame();
    EXPECT_EQ(mk_coop_menu_go, 1);
    EXPECT_EQ(rd32(kItem), 3u);
}

TEST_F(MenusTick, AChoiceIsPressed401MsAfterTheListSettlesAndRetriedSixTimes) {
    using front_end::s_inj;
    using front_end::s_inj_serial;
    main_list(3);
    mk_coop_menu_go = 2;
    // This frame starts the wait: the settled list is first seen here and the 401 ms run from it.
    // The cover goes on at once, before anything is pressed.
    frame();  // the first settled frame: seen
    EXPECT_EQ(mk_coop_cover, 1);
    frame(400);
    EXPECT_EQ(s_inj_serial, 0u) << "400 ms: not yet";
    {
        LogLines log;
        // The total is now 401 ms, and one frame does the whole choice: the item is moved to 1,
        // START is injected, s_coop_keep is set and the pending choice is cleared.
        frame(1);
        EXPECT_TRUE(log.has("[MENU] the Co-op menu's Load Game: pressed on the main menu\n"));
    }
    EXPECT_EQ(s_inj, kStart);
    EXPECT_EQ(s_inj_serial, 1u);
    EXPECT_EQ(rd32(kItem), 1u);
    EXPECT_EQ(s_coop_keep, 1);
    EXPECT_EQ(mk_coop_menu_go, 0);
    // The menu stays: pressed again every 1501 ms while no press runs, six
    // times.
    for (int k = 1; k <= 7; k++) {
        SCOPED_TRACE(k);
        // Phase 0 means that no press is running, which the retry waits for. Setting it by hand
        // also skips the release, which would raise s_inj_serial too and spoil the counts below.
        front_end::s_phase = 0;  // the pointer ended the press
        // The item and s_coop_keep are put back to other values, so that each retry has to set
        // them again for the checks to pass.
        wr32(kItem, 3);
        s_coop_keep = 0;
        frame(1500);
        // The serial counts the first press too: before retry k it stands at k, and after it at k
        // + 1. In the seventh round it stays at 7, which is the first press and six retries.
        EXPECT_EQ(s_inj_serial, static_cast<uint32_t>(k)) << "1500 ms: not yet";
        LogLines log;
        frame(1);
        if (k <= 6) {
            EXPECT_TRUE(log.has("[MENU] the Co-op menu's Load Game: pressed again (" + std::to_string(k) + ")\n"));
            EXPECT_EQ(s_inj_serial, static_cast<uint32_t>(k + 1));
            EXPECT_EQ(rd32(kItem), 1u);
            EXPECT_EQ(s_coop_keep, 1);
        } else {
            EXPECT_EQ(s_inj_serial, 7u) << "six tries only";
        }
    }
}

TEST_F(MenusTick, ARetryIsGivenUp12001MsAfterTheLastPress) {
    using front_end::s_inj_serial;
    struct Case {
        uint64_t busy_ms;  // the list busy (leave word 3) this long after the press
        uint32_t presses;
    };
    // Both waits are well past the 1501 ms of a retry, so the list being busy is what holds the
    // second press back. At 12000 ms it is still made as soon as the list settles; one millisecond
    // later the retry has been dropped.
    const Case cases[] = {{12000, 2}, {12001, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy_ms);
        front_end_reset_for_tests();
        main_list(3);
        mk_coop_menu_go = 1;
        frame();
        frame(401);
        ASSERT_EQ(s_inj_serial, 1u);
        front_end::s_phase = 0;
        wr32(kLeave, 3);
        // With the timer at 0 the list is busy but does not count as leaving, so the tick neither
        // presses nor steers during the wait.
        wrf(kTimer, 0.0f);
        frame(c.busy_ms);
        wr32(kLeave, 2);
        // No time passes in this frame. The list has settled at exactly the age in the table,
        // which is what makes the limit exact to the millisecond.
        frame(0);
        EXPECT_EQ(s_inj_serial, c.presses);
    }
    // Off the list the retry ends at once.
    front_end_reset_for_tests();
    main_list(3);
    mk_coop_menu_go = 1;
    frame();
    frame(401);
    front_end::s_phase = 0;
    // A single frame on another screen is enough. When the list is back and 1501 ms have gone by,
    // the retry that would have been due is not made.
    wr32(kScreenId, 5);
    frame();
    main_list(3);
    frame(1501);
    EXPECT_EQ(s_inj_serial, 1u);
}

TEST_F(MenusTick, ANewGamesDifficultyIsConfirmed701MsAfterTheRowShows) {
    struct Case {
        uint8_t byte;
        uint32_t cursor;
    };
    // The cursor is taken from the guest byte and held to at most 2, so 3 and 0xFF both give 2. It
    // starts at 1 below, which none of the rows expect, so an untouched cursor would fail.
    const Case cases[] = {{0, 0}, {2, 2}, {3, 2}, {0xFF, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        front_end_reset_for_tests();
        mk_coop_setting_set(0, 1);
        wr8(kDifficultyByte, c.byte);
        main_list(3);
        mk_coop_menu_go = 1;
        frame();
        frame(401);
        ASSERT_EQ(front_end::s_inj_serial, 1u);
        // The press on the list is ended by hand, so that it is not still running when the
        // difficulty row appears.
        front_end::s_phase = 0;
        // The game's difficulty row.
        wr32(kState, 3);
        wr32(kDifficulty, 1);
        // The 701 ms run from this frame, the first to see the row, and not from the press on the
        // list: 700 ms later the serial is still 1, and one more millisecond confirms.
        frame();  // first seen
        frame(700);
        EXPECT_EQ(front_end::s_inj_serial, 1u);
        LogLines log;
        frame(1);
        EXPECT_TRUE(log.has("[MENU] the Co-op menu's New Game: difficulty 1 confirmed\n"));
        EXPECT_EQ(rd32(kDifficulty), c.cursor);
        EXPECT_EQ(front_end::s_inj, kStart);
        EXPECT_EQ(front_end::s_inj_serial, 2u);
    }
    // Load Game: no difficulty; nor when the game is about to start play.
    for (int go : {2, 1}) {
        SCOPED_TRACE(go);
        front_end_reset_for_tests();
        main_list(3);
        mk_coop_menu_go = go;
        frame();
        frame(401);
        front_end::s_phase = 0;
        wr32(kState, 3);
        // New Game with a next word of 6 is the game about to start play, while Load Game keeps 0
        // and is left alone for being a load.
        wr32(kNext, go == 1 ? 6 : 0);
        frame();
        // 2000 ms is past both the 701 ms of the confirmation and the 1501 ms of a retry, so the
        // serial of 1 shows that neither of them pressed.
        frame(2000);
        EXPECT_EQ(front_end::s_inj_serial, 1u);
    }
}

TEST_F(MenusTick, TheCoverComesOffOnTheLoadScreenInPlayOrAfter15001Ms) {
    struct Case {
        uint32_t screen;
        uint64_t after;
        int cover;
    };
    // Screens 3 and 6 take the cover off at the next frame. Screens 4 and 5 keep it through 15000
    // ms and lose it at 15001, so a choice that leads nowhere cannot hide the menu for good.
    const Case cases[] = {{3, 16, 0}, {6, 16, 0}, {4, 15000, 1}, {4, 15001, 0}, {5, 15000, 1}, {5, 15001, 0}};
    for (const Case& c : cases) {
        // The trace joins screen and time in one number: 415000 is screen 4 after 15000 ms.
        SCOPED_TRACE(c.screen * 100000 + c.after);
        front_end_reset_for_tests();
        main_list(3, 1);  // the title: the choice waits
        mk_coop_menu_go = 1;
        frame();
        ASSERT_EQ(mk_coop_cover, 1);
        // The choice is withdrawn once the cover is on, so that it cannot be pressed or steered
        // later and the cover is tested alone.
        mk_coop_menu_go = 0;
        wr32(kScreenId, c.screen);
        LogLines log;
        frame(c.after);
        EXPECT_EQ(mk_coop_cover, c.cover);
        // The line has to be there exactly when the cover came off, so a cover that stays must not
        // log it.
        EXPECT_EQ(log.has("[COOPMENU] cover off (screen " + std::to_string(c.screen) + ")\n"), c.cover == 0);
    }
}

// --- the open retry --------------------------------------------------------------

TEST_F(MenusTick, AChoiceWhoseMenuNeverOpenedIsUndoneAfter1201Ms) {
    struct Case {
        int open_item;
        const char* off;
        uint64_t after;
        bool undone;
        const char* name;
    };
    // 1200 ms is still in time and 1201 is too late. The last row waits 5000 ms with
    // MK_NO_OPENRETRY set, and the opening stays pending.
    const Case cases[] = {
        {4, nullptr, 1200, false, "Co-op"}, {4, nullptr, 1201, true, "Co-op"},
        {5, nullptr, 1201, true, "Versus"}, {5, "1", 5000, false, "Versus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        front_end_reset_for_tests();
        set_switch("MK_NO_OPENRETRY", c.off);
        main_list(2);
        // An opening in progress is built by hand: the flag, its start time, its item and the menu
        // flags with one page request. The request belongs to the page being opened, so the sum
        // checked below goes from 1 to 0 for either menu.
        s_coop_opening = 1;
        s_open_t = now();
        s_open_item = c.open_item;
        mk_coop_menu_on = 1;
        mk_vs_menu_on = c.open_item == 5;
        (c.open_item == 5 ? mk_vs_screen_req : mk_coop_screen_req) = 1;
        now() += c.after;
        LogLines log;
        mk_menus_tick();
        EXPECT_EQ(s_coop_opening, c.undone ? 0 : 1);
        EXPECT_EQ(mk_coop_menu_on, c.undone ? 0 : 1);
        EXPECT_EQ(mk_coop_screen_req + mk_vs_screen_req, c.undone ? 0 : 1);
        // Undoing also puts the list's cursor on the entry that was chosen: it moves from 2 to 4
        // or 5. Without an undo it stays on 2.
        EXPECT_EQ(rd32(kItem), c.undone ? static_cast<uint32_t>(c.open_item) : 2u);
        EXPECT_EQ(log.has(std::string("[MENU] ") + c.name + ": the menu stayed, the choice undone\n"), c.undone);
    }
    // Off the main menu the opening is over, its page requests kept.
    front_end_reset_for_tests();
    wr32(kScreenId, 5);
    s_coop_opening = 1;
    mk_coop_screen_req = 1;
    frame();
    EXPECT_EQ(s_coop_opening, 0);
    EXPECT_EQ(mk_coop_screen_req, 1);
}

// --- pad_filter_all's scene rules -----------------------------------------------

TEST_F(MenusTick, StartAndBackAreHeldBackInScenes) {
    struct Case {
        const char* name;
        uint32_t port;
        uint16_t in;
        bool cine, coop, versus, scene, paused;
        const char* back_switch;   // MK_SCENEBACK
        const char* skip_switch;   // MK_SCENEBACKSKIP
        const char* start_switch;  // MK_SCENESTART
        uint16_t out;
    };
    // The extra bit 0x01 is a button that the scene rules do not concern. It must come through in
    // every row, which shows that the filter removes single buttons and not the whole pad.
    const uint16_t both = kStart | kBack | 0x01;
    const Case cases[] = {
        {"a cut-scene holds BACK", 0, both, true, false, false, false, false, nullptr, nullptr, nullptr,
         kStart | 0x01},
        {"MK_SCENEBACKSKIP", 0, both, true, false, false, false, false, nullptr, "1", nullptr, both},
        {"a co-op scene holds START and BACK", 1, both, false, true, false, true, false, nullptr, nullptr, nullptr,
         0x01},
        {"MK_SCENEBACK lets BACK through", 3, both, false, true, false, true, false, "1", nullptr, nullptr,
         kBack | 0x01},
        {"paused in play: both reach the game", 0, both, false, true, false, true, true, nullptr, nullptr, nullptr,
         both},
        {"MK_SCENESTART", 0, both, false, true, false, true, false, nullptr, nullptr, "1", both},
        {"versus", 0, both, false, true, true, true, false, nullptr, nullptr, nullptr, both},
        {"no co-op", 0, both, false, false, false, true, false, nullptr, nullptr, nullptr, both},
        {"no scene", 0, both, false, true, false, false, false, nullptr, nullptr, nullptr, both},
        {"port 4: the filter only", 4, both, true, true, false, true, false, nullptr, nullptr, nullptr, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_switch("MK_COOP", c.coop ? "clone" : nullptr);
        set_switch("MK_VERSUS", c.versus ? "1" : nullptr);
        set_switch("MK_SCENEBACK", c.back_switch);
        set_switch("MK_SCENEBACKSKIP", c.skip_switch);
        set_switch("MK_SCENESTART", c.start_switch);
        play(6, c.paused ? 1 : 0);
        // This must come after play(), which sets the time to now. A HUD last drawn 301 ms ago
        // counts as a scene.
        mk_hud_drawn_ms = c.scene ? now() - 301 : now();
        wr32(kCutscenePlayer + 0x20, c.cine ? 3 : 0);
        xbox_pad_state pad{};
        // The packet number must still be 7 afterwards, also where buttons were taken out.
        pad.packet = 7;
        pad.buttons = c.in;
        pad_filter_all(c.port, &pad);
        EXPECT_EQ(pad.buttons, c.out);
        EXPECT_EQ(pad.packet, 7u);
        // The scene lines are limited by time, so the clock goes past that limit before the next
        // case.
        now() += 2001;  // each case may log
    }
    wr32(kCutscenePlayer + 0x20, 0);
}

TEST_F(MenusTick, TheSceneLinesComeAtMostEvery2001Ms) {
    play(6, 0);
    wr32(kCutscenePlayer + 0x20, 3);
    LogLines log;
    // The calls come at 0, 1000, 2000 and 2001 ms. The first and the last write the line, which
    // makes two. The limit is on the log alone: BACK is taken out in all four calls.
    for (uint64_t step : {0, 1000, 1000, 1}) {
        now() += step;
        xbox_pad_state pad{};
        pad.buttons = kBack;
        pad_filter_all(2, &pad);
        EXPECT_EQ(pad.buttons, 0);
    }
    EXPECT_EQ(count_of(log.text(), "[SCENE] Back in a cutscene: held back (port 2)\n"), 2u);
    wr32(kCutscenePlayer + 0x20, 0);
}

TEST_F(MenusTick, TheBackTestPressesBackOnPortZeroInThreeWindows) {
    set_switch("MK_TESTBACKAT", "1000");
    main_list(0);
    xbox_pad_state first{};
    // Times are counted from this call and not from when the switch was set. The clock does not
    // move before base is read, so c.e is the time since it.
    pad_filter_all(0, &first);  // the first call: the time base
    struct Case {
        uint64_t e;
        bool back;
    };
    // With the switch at 1000, the press is on from 1001 ms and off again at 1300. The same 300 ms
    // window comes back 3000 and 6000 ms later, and 10001 ms shows that there is no fourth.
    const Case cases[] = {{1000, false}, {1001, true}, {1299, true}, {1300, false}, {4001, true},
                          {4300, false}, {7150, true}, {7300, false}, {10001, false}};
    const uint64_t base = now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e);
        now() = base + c.e;
        for (uint32_t port : {0u, 1u}) {
            xbox_pad_state pad{};
            pad_filter_all(port, &pad);
            EXPECT_EQ((pad.buttons & kBack) != 0, c.back && port == 0) << port;
        }
    }
}

// --- test and log switches -------------------------------------------------------

// The frame dump asked for since the last call ("" none).
std::string dump_taken() {
    char name[300] = {};
    // Taking the request also removes it, so a second call without a new request gives "". The
    // tests rely on this to see that a dump is asked for once.
    return present_dump_take(name, sizeof name) ? name : "";
}

TEST_F(MenusTick, ShotsAreTakenOnceEachAtTheirTimes) {
    // "oops" has no colon, ":b.bmp" has no time and "7:" has no name, so these three are dropped
    // and take up none of the sixteen places. The entries for 100, 250 and 300 ms take three,
    // which leaves thirteen for the x names, x0 to x12.
    std::string value = "100:a.bmp,oops,:b.bmp,7:,250:c.bmp";
    const std::string long_name(300, 'n');
    value += ",300:" + long_name;
    for (int k = 0; k < 16; k++) value += ",400:x" + std::to_string(k);
    set_switch("MK_SHOTS", value.c_str());
    main_list(2);
    // Throws away a request that an earlier test may have left, so that the first check sees what
    // this test caused.
    dump_taken();
    frame(0);  // the first tick: the time base
    frame(99);
    EXPECT_EQ(dump_taken(), "");
    {
        LogLines log;
        frame(1);
        EXPECT_EQ(dump_taken(), "a.bmp");
        EXPECT_TRUE(log.has("[SHOTS] a.bmp at 100 ms (front-end screen 4, main menu state 0 item 2, co-op 0)\n"))
            << log.text();
    }
    frame(100);
    EXPECT_EQ(dump_taken(), "") << "each entry once";
    frame(50);
    EXPECT_EQ(dump_taken(), "c.bmp") << "the entries without a time or a name left out";
    frame(50);
    // The name is 300 characters long and is cut to its first 250.
    EXPECT_EQ(dump_taken(), long_name.substr(0, 250));
    // The sixteen entries are full: of the x entries only thirteen fit.
    LogLines log;
    // All the x entries fall due at 400 ms in this one frame. They are counted in the log, as
    // dump_taken() returns a single name per call.
    frame(100);
    EXPECT_EQ(count_of(log.text(), "[SHOTS] x"), 13u);
    EXPECT_TRUE(log.has("[SHOTS] x12 at"));
    EXPECT_FALSE(log.has("[SHOTS] x13 at"));
    dump_taken();
}

// Each behaviour switch of the frame against the same frames without it.
TEST_F(MenusTick, EachSwitchChangesItsStep) {
    // Player 1 and an area in guest RAM, where the tests look for them.
    const uint32_t character = xbox_ContiguousAlloc(0x800, 16), area = xbox_ContiguousAlloc(0x60, 16);
    ASSERT_NE(character, 0u);
    ASSERT_NE(area, 0u);
    vavodo_fill(character, 0, 0x800);
    // The area's box runs from +0x48 to +0x58 on x and from +0x4C to +0x5C on y, here 10 to 11 and
    // 20 to 21, so the place 10.5, 20.5 lies inside it.
    wrf(area + 0x48, 10.0f), wrf(area + 0x58, 11.0f), wrf(area + 0x4C, 20.0f), wrf(area + 0x5C, 21.0f);
    // Takes the place of the guest function that puts a character somewhere, so the teleport case
    // can run without the game's own code.
    FakeFn place(0x000865D0, 12);
    place.args(3);
    struct Case {
        const char* name;
        const char* value;
        std::function<void()> frames;
        std::function<int()> watch;
        // The values watch() must give without the switch and with it. They differ in every row,
        // so a switch that did nothing would fail one of the two rounds.
        int without, with;
    } cases[] = {
        {"MK_SKIPPROLOGUE", "1",
         [] {
             main_list(0);
             wr32(kLevel, 0);
             frame();
         },
         [] { return static_cast<int>(rd32(kLevel)); }, 0, 1},
        // The list not settled (leave word 0): pressed only without the fade test.
        {"MK_MM_NOFADEGO", "1",
         [] {
             main_list(3);
             wr32(kLeave, 0);
             mk_coop_menu_go = 1;
             frame();
             frame(401);
         },
         [] { return static_cast<int>(front_end::s_inj_serial); }, 0, 1},
        // The list already leaving: steered only with the fade test.
        {"MK_MM_NOFADEGO", "1",
         [] {
             main_list(3);
             wr32(kLeave, 3);
             wrf(kTimer, 2.0f);
             mk_coop_menu_go = 1;
             frame();
         },
         [] { return mk_coop_menu_go; }, 0, 1},
        {"MK_NO_OPENRETRY", "1",
         [] {
             main_list(2);
             s_coop_opening = 1;
             s_open_t = now();
             s_open_item = 4;
             mk_coop_menu_on = 1;
             mk_coop_screen_req = 1;
             frame(1201);
         },
         [] { return s_coop_opening; }, 0, 1},
        {"MK_TPNOPM", "1",
         [&] {
             // The fourth number is the wait in milliseconds. With 0 the teleport is done in the
             // first frame, and the word at +0x2EC goes from 99 to 5, the index of the area in the
             // guest table. With MK_TPNOPM it must stay 99.
             set_switch("MK_TPANY", "10.5,20.5,3,0");
             wr32(0x0043B15C, character);
             wr32(character + 0x2EC, 99);
             wr32(0x004204B0 + 4 * 5, area);
             play(6, 0);
             frame();
         },
         [&] { return static_cast<int>(rd32(character + 0x2EC)); }, 5, 99},
        // No walk points: the walk's tick takes player 1's stick back.
        {"MK_WALKCAMPAIGN", "100",
         [&] {
             set_switch("MK_VS_WALKTO", "none");
             vs_walkto_reset_for_tests();
             wr32(0x0043B15C, character);
             // The stick is marked as held before the frames run, so a 0 afterwards can only come
             // from the walk's tick giving it back.
             mk_p1_autostick_on = 1;
             play(6, 0);
             frame();
             frame(101);
         },
         [] { return mk_p1_autostick_on.load(); }, 1, 0},
        {"MK_VS_NORESTART", "1",
         [this] {
             versus_on();
             play(6, 1);
             frame();
         },
         [this] { return banner().empty() ? 0 : 1; }, 1, 0},
        {"MK_COOP_NOTELEKEY", "1",
         [this] {
             coop_on();
             play(6, 1);
             frame();
         },
         [this] { return banner().empty() ? 0 : 1; }, 1, 0},
    };
    for (const Case& c : cases)
        for (const bool with : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with ? " set" : " unset"));
            // Every round starts from the same state. The flags reset by hand here are ones that
            // the frames of an earlier round may have left set.
            front_end_reset_for_tests();
            mk_coop_menu_on = mk_coop_menu_go = 0;
            xbox_BannerSet("", "");
            if (with) set_switch(c.name, c.value);
            c.frames();
            EXPECT_EQ(c.watch(), with ? c.with : c.without);
            // The frames set switches of their own besides the one under test, so those are
            // cleared here too. One left over would change the unset round of the next case.
            set_switch(c.name, nullptr);
            set_switch("MK_COOP", nullptr);
            set_switch("MK_VERSUS", nullptr);
            set_switch("MK_TPANY", nullptr);
            set_switch("MK_VS_WALKTO", nullptr);
            mk_p1_autostick_on = 0;
            wr8(play_ + kPauseByte, 0);
        }
    // The guest table and the player pointer are zeroed before the blocks they point at are freed,
    // so no later frame follows them into freed memory.
    wr32(0x004204B0 + 4 * 5, 0);
    wr32(0x0043B15C, 0);
    xbox_ContiguousFree(area);
    xbox_ContiguousFree(character);
}

// Each log switch of the frame: its line with the switch, nothing of its tag
// without.
TEST_F(MenusTick, EachLogSwitchWritesItsLine) {
    const uint32_t character = xbox_ContiguousAlloc(0x800, 16);
    ASSERT_NE(character, 0u);
    vavodo_fill(character, 0, 0x800);
    // -2.25 is held exactly and lies halfway between two one-decimal values; the line shows it as
    // -2.2. The 7 at +0x2EC is the number after "pm".
    wrf(character + 0xF0, 1.5f), wrf(character + 0xF4, -2.25f), wrf(character + 0xF8, 3.0f);
    wr32(character + 0x2EC, 7);
    const uint32_t name = heap(16);
    // Five bytes, the fifth being the zero that ends the text.
    for (uint32_t i = 0; i < 5; i++) wr8(name + i, static_cast<uint8_t>("Yard"[i]));
    // The level table has 8 bytes per level, a pointer to the name and then a second word, so
    // level 3 is at 0x0017B7BC. The log prints the second word as eight hex digits: 0000ABCD.
    wr32(0x0017B7A4 + 8 * 3, name);
    wr32(0x0017B7A4 + 8 * 3 + 4, 0xABCD);
    struct Case {
        const char* name;
        std::function<void()> frames;
        const char* tag;
        std::vector<std::string> lines;
    } cases[] = {
        {"MK_P1POSLOG",
         [&] {
             wr32(0x0043B15C, character);
             play(6, 0);
             frame();
         },
         "[P1POS]", {"[P1POS] 1.5 -2.2 3.0 pm 7\n"}},
        {"MK_SCRLOG",
         [] {
             main_list(0, 1);
             frame();
         },
         "[SCR]", {"[SCR] screen 4, menu state 1, message 0 at "}},
        {"MK_LEVELNAMES",
         [] {
             main_list(0);
             // Two frames with different levels are needed, because the line for the current level
             // is written when the level changes. The names come from the table, whatever the
             // level is.
             wr32(kLevel, 2);
             frame();
             wr32(kLevel, 3);
             frame();
         },
         "[LEVELS]", {"[LEVELS]  3: 'Yard' (0000ABCD)\n", "[LEVELS] current level now 3 (screen 4)\n"}},
    };
    for (const Case& c : cases)
        for (const bool with : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with ? " set" : " unset"));
            // Starts both rounds alike, so that what one round has already logged does not keep
            // the other from logging it.
            front_end_reset_for_tests();
            set_switch(c.name, with ? "1" : nullptr);
            LogLines log;
            c.frames();
            if (with)
                for (const std::string& line : c.lines) EXPECT_TRUE(log.has(line)) << log.text();
            else
                EXPECT_FALSE(log.has(c.tag)) << log.text();
            set_switch(c.name, nullptr);
        }
    wr32(0x0043B15C, 0);
    wr32(0x0017B7A4 + 8 * 3, 0);
    wr32(0x0017B7A4 + 8 * 3 + 4, 0);
    xbox_ContiguousFree(character);
}

// Texts without their end that run to the top of main memory: the logs show
// every whole unit there and read nothing past it.
TEST_F(MenusTick, TheLogsReadTextsUpToTheEndOfMemoryAndNoFurther) {
    constexpr uint32_t kTop = 0x04000000;
    main_list(0);
    {
        // A level name in the last four bytes: four narrow characters.
        set_switch("MK_LEVELNAMES", "1");
        for (uint32_t i = 0; i < 4; i++) wr8(kTop - 4 + i, static_cast<uint8_t>("Yard"[i]));
        // The name fills 0x03FFFFFC to 0x03FFFFFF and has no zero after it, so reading has to stop
        // at the end of memory and not at a terminator.
        wr32(0x0017B7A4, kTop - 4);
        LogLines log;
        frame();
        EXPECT_TRUE(log.has("[LEVELS]  0: 'Yard' (00000000)\n")) << log.text();
        wr32(0x0017B7A4, 0);
        set_switch("MK_LEVELNAMES", nullptr);
    }
    // A captured text of the last frame (the log and the pointer's message
    // box test read it): two wide units, then, at an odd address, a third
    // whose second byte lies past the end.
    set_switch("MK_MENULOG", "1");
    // From kTop - 4 the two units end exactly at the top. From kTop - 5 they take 0x03FFFFFB to
    // 0x03FFFFFE, and one byte is left over at 0x03FFFFFF. Both must print AB, so the half unit is
    // dropped.
    for (const uint32_t at : {kTop - 4, kTop - 5}) {
        SCOPED_TRACE(at);
        front_end_reset_for_tests();
        wr16(at, 'A');
        wr16(at + 2, 'B');
        // A byte and not a 16-bit write, because the second half would land at 0x04000000, outside
        // main memory.
        if (at & 1) wr8(at + 4, 'C');
        front_end::s_ntx[front_end::s_cur] = 1;
        // The order is x, y, width, height, colour, text address and the value printed after "r",
        // as the expected line shows.
        front_end::s_tx[front_end::s_cur][0] = {1, 2, 3, 4, 0xFF00FF00u, at, 0x123456};
        LogLines log;
        mk_menus_tick();
        EXPECT_TRUE(log.has("[MENU]  text r123456 xy 1,2 wh 3,4 col FF00FF00 AB\n")) << log.text();
    }
    // Clears the top eight bytes, which covers both texts, so the unterminated text does not stay
    // in guest memory.
    vavodo_fill(kTop - 8, 0, 8);
}

TEST_F(MenusTick, TheTeleportTestPutsPlayerOneOnceFindsItsAreaAndDumpsFrames) {
    // The fields are x, y, z, the wait in milliseconds and the folder for the frame dumps.
    set_switch("MK_TPANY", "10.5,20.5,3,500,shots/tp");
    const uint32_t character = xbox_ContiguousAlloc(0x400, 16);
    ASSERT_NE(character, 0u);
    vavodo_fill(character, 0, 0x400);
    wr32(0x0043B15C, character);
    wr32(character + 0x2EC, 99);
    // Areas 3 and 5 hold the place on x, only 5 on y as well.
    std::vector<uint32_t> areas;
    for (uint32_t i : {3u, 5u}) {
        const uint32_t area = xbox_ContiguousAlloc(0x60, 16);
        areas.push_back(area);
        wrf(area + 0x48, 10.0f), wrf(area + 0x58, 11.0f);
        // Area 5 starts at exactly 20.5 on y, the place's own value, so the lower edge counts as
        // inside. Area 3 comes first in the table and matches on x, so a search that skipped y
        // would give 3.
        wrf(area + 0x4C, i == 5 ? 20.5f : 30.0f), wrf(area + 0x5C, i == 5 ? 21.0f : 31.0f);
        wr32(0x004204B0 + 4 * i, area);
    }
    FakeFn place(0x000865D0, 12);
    place.args(3);
    dump_taken();
    play(6, 0);
    // The wait of 500 ms runs from this frame: 499 ms later nothing has been placed, and one more
    // millisecond does it.
    frame(0);  // first sight
    frame(499);
    EXPECT_EQ(place.count(), 0u);
    {
        LogLines log;
        frame(1);
        EXPECT_TRUE(log.has("[TPANY] player 1 put at 10.5 20.5 3.0\n"));
    }
    ASSERT_EQ(place.count(), 1u);
    EXPECT_EQ(place.calls[0].ecx, character);
    // The coordinates reach the guest function as the raw bits of three floats, with the character
    // in ecx.
    EXPECT_EQ(place.calls[0].args, (std::vector<uint32_t>{vavodo_bits(10.5f), vavodo_bits(20.5f), vavodo_bits(3.0f)}));
    EXPECT_EQ(rd32(character + 0x2EC), 5u);
    // The first dump is asked for in the same frame as the teleport, and the next ones follow 1001
    // ms apart.
    EXPECT_EQ(dump_taken(), "shots/tp/tp_00.bmp");
    frame(1000);
    EXPECT_EQ(dump_taken(), "") << "1001 ms apart";
    frame(1);
    EXPECT_EQ(dump_taken(), "shots/tp/tp_01.bmp");
    // The numbers 00 and 01 are taken already, so this loop brings the count to twelve and ends on
    // tp_11.
    for (int k = 2; k < 12; k++) {
        frame(1001);
        EXPECT_EQ(dump_taken(), "shots/tp/tp_" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".bmp");
    }
    frame(5000);
    EXPECT_EQ(dump_taken(), "") << "twelve dumps";
    EXPECT_EQ(place.count(), 1u) << "once";
    for (uint32_t i : {3u, 5u}) wr32(0x004204B0 + 4 * i, 0);
    for (uint32_t area : areas) xbox_ContiguousFree(area);
    wr32(0x0043B15C, 0);
    xbox_ContiguousFree(character);
}

TEST_F(MenusTick, TheSelectDiffLogsChangedWordsButTheTwoTimers) {
    set_switch("MK_SELDIFF", "1");
    // 1152 bytes is 0x480, so the last word is at +0x47C, which the changes below include to test
    // the end of the range.
    const uint32_t obj = xbox_ContiguousAlloc(1152, 16);
    ASSERT_NE(obj, 0u);
    vavodo_fill(obj, 0, 1152);
    // The select object is watched while it has been seen lately, so its time is set along with
    // its address and is renewed before the next comparison.
    mk_select_obj = obj;
    mk_select_obj_t = now();
    {
        LogLines log;
        // The first frame has nothing to compare with: it names the object and keeps its words for
        // the next frame.
        frame(0);
        char line[64];
        std::snprintf(line, sizeof line, "[SELDIFF] object %08X\n", obj);
        EXPECT_TRUE(log.has(line));
    }
    // Each word gets 0xAB00 plus its own offset, so +010 becomes 0000AB10 and +47C becomes
    // 0000AF7C. The words at +228 and +22C are the two left out of the log.
    for (uint32_t at : {0x010u, 0x228u, 0x22Cu, 0x47Cu}) wr32(obj + at, 0xAB00u + at);
    {
        LogLines log;
        mk_select_obj_t = now();
        frame(0);
        EXPECT_TRUE(log.has(" +010 00000000 -> 0000AB10\n")) << log.text();
        EXPECT_TRUE(log.has(" +47C 00000000 -> 0000AF7C\n"));
        EXPECT_FALSE(log.has("+228"));
        EXPECT_FALSE(log.has("+22C"));
    }
    // Not seen for 300 ms: nothing watched.
    wr32(obj + 0x10, 1);
    LogLines log;
    // The word at +0x10 has changed again, so the silence comes from the object being last seen
    // 300 ms ago and not from a lack of differences.
    frame(300);
    EXPECT_FALSE(log.has("[SELDIFF]"));
    // The address is cleared before the block is freed, so no later frame compares freed memory.
    mk_select_obj = 0;
    mk_select_obj_t = 0;
    xbox_ContiguousFree(obj);
}

// An injected press is held until its polls have passed (or 250 ms) and at
// least 70 ms, then released the same way, then over.
TEST_F(MenusTick, AnInjectedPressIsHeldThenReleasedThenOver) {
    using namespace front_end;
    struct Row {
        const char* what;
        uint64_t wait;   // ms after the press (or the release) began
        uint32_t polls;  // pad polls seen meanwhile
        // Time and polls must both be reached: 69 ms with two polls and 70 ms with one poll both
        // keep holding. Past 250 ms the polls no longer matter, so a pad that is not being polled
        // cannot leave a button stuck.
        bool moves;      // the press goes on to its next phase
    } rows[] = {
        {"its polls but not 70 ms", 69, 2, false},
        {"70 ms but one poll", 70, 1, false},
        {"70 ms and its polls", 70, 2, true},
        {"no poll but past 250 ms", 251, 0, true},
    };
    for (const Row& r : rows) {
        // The serial is read anew for each row, because it keeps counting through the whole test.
        const uint32_t serial = s_inj_serial;
        press(0x10000);
        EXPECT_EQ(s_inj, 0x10000u) << r.what;
        EXPECT_EQ(s_inj_serial, serial + 1) << r.what;
        now() += r.wait;
        s_polls += r.polls;
        pointer_frame();
        pointer_frame();  // the frames still to hold counted down
        EXPECT_EQ(s_phase, r.moves ? 2 : 1) << r.what;
        if (!r.moves) {
            // The rows that were still holding are carried past 250 ms here, so every row goes on
            // to the release from the same phase.
            now() += 300;
            pointer_frame();
            ASSERT_EQ(s_phase, 2) << r.what << ": released past 250 ms";
        }
        EXPECT_EQ(s_inj, 0u) << r.what;
        // The release is counted in the serial as well: one for the press and one for letting go.
        EXPECT_EQ(s_inj_serial, serial + 2) << r.what;
        now() += 70;
        s_polls += 2;
        // The release needs its 70 ms and two polls just as the press did. The further frames let
        // the hold count run out before the phase goes back to 0.
        for (int frame = 0; frame < 3; frame++) pointer_frame();
        EXPECT_EQ(s_phase, 0) << r.what << ": over";
        pointer_frame();
        EXPECT_EQ(s_inj_serial, serial + 2) << r.what << ": nothing more";
    }
}

}  // namespace VAVODO_TEST_FILE
