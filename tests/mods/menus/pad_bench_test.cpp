// The pad filter behind the game's own controller reads: packets from the
// fake controllers through the real xbox_InputGetState. The main menu's
// entries, the versus pause keys, the menu merge's nested reads of the other
// ports (under the nesting guard: their packets arrive as the controllers
// sent them), the select turn's read (without it: the other port's packet
// arrives filtered), and the injected press with the scene rules of the
// filter the front-end tick installs, as the pause queries answer.
#include <gtest/gtest.h>

#include <cstdint>

#include "mods/menus/front_end.h"
#include "mods/menus/main_menu.h"
#include "mods/mods_calls.h"
#include "mods/versus/vs_state.h"
#include "pad_bench.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace vavodo_test {
using front_end::s_inj_serial;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kScreenId = 0x004AD050, kScreenObject = 0x004AD054;
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kMmState = 0x004B08C4, kMmItem = 0x004B08C8;
constexpr uint32_t kPauseObject = 0x00300000;

class PadFilterBench : public PadBench {
protected:
    void SetUp() override {
        PadBench::SetUp();
        wr32(kScreenId, 4);
        wr32(kPrimaryPort, 0);
        wr32(kMmState, 0);
        wr32(kMmItem, 0);
        wr32(kScreenObject, kPauseObject);
        wr8(kPauseObject + 0x4DDC, 0);
    }
};

TEST_F(PadFilterBench, MainMenuEntries) {
    struct Row {
        const char* what;
        uint32_t item;
        uint16_t host;
        uint8_t a;
        uint16_t buttons;
        uint32_t item_after;
        int coop_req, vs_req, exit_go;
    } rows[] = {
        {"A on Co-op: the game sees A on Options", 4, HPAD_A, 255, 0, 2, 1, 0, 0},
        {"START on Versus", 5, HPAD_START, 0, XPAD_START, 2, 0, 1, 0},
        {"A and START on Exit: neither passes", 6, HPAD_A | HPAD_START | HPAD_DPAD_UP, 0, XPAD_DPAD_UP, 6, 0, 0, 1},
        {"A on New Game: the game's", 0, HPAD_A, 255, 0, 0, 0, 0, 0},
    };
    uint32_t packet = 0x40;
    for (const Row& r : rows) {
        mk_coop_screen_req = mk_vs_screen_req = s_exit_go = 0;
        wr32(kMmItem, r.item);
        pad(0, 0, ++packet);
        read(0);  // released first: each row is a new press
        pad(0, r.host, ++packet);
        const xbox_pad_state out = read(0);
        EXPECT_EQ(out.packet, packet) << r.what;
        EXPECT_EQ(out.analog[XPAD_A], r.a) << r.what;
        EXPECT_EQ(out.buttons, r.buttons) << r.what;
        EXPECT_EQ(rd32(kMmItem), r.item_after) << r.what;
        EXPECT_EQ(mk_coop_screen_req, r.coop_req) << r.what;
        EXPECT_EQ(mk_vs_screen_req, r.vs_req) << r.what;
        EXPECT_EQ(s_exit_go, r.exit_go) << r.what;
    }
}

TEST_F(PadFilterBench, VersusPauseKeysNeverReachTheGame) {
    mk_coop_menu_on = mk_vs_menu_on = 1;
    wr32(kScreenId, 6);
    wr8(kPauseObject + 0x4DDC, 1);
    pad(0, HPAD_BACK | HPAD_Y | HPAD_DPAD_DOWN, 0x77);
    const xbox_pad_state out = read(0);
    EXPECT_EQ(out.buttons, XPAD_DPAD_DOWN);
    EXPECT_EQ(out.analog[XPAD_Y], 0);
    EXPECT_EQ(mk_vs_restart_req, 1);
    EXPECT_EQ(out.packet, 0x77u) << "the pulses start with the next read";
    mk_vs_restart_req = 0;
    s_vs_unpause = 0;
}

TEST_F(PadFilterBench, MenuMergeReadsTheOtherPortsAsSent) {
    xbox_input_two_players = 1;
    wr32(kScreenId, 5);
    s_inj_serial = 1;
    pad(0, 0, 0x100);
    pad(1, HPAD_DPAD_DOWN, 2);
    pad(2, HPAD_B, 3);
    unplug(3);
    const xbox_pad_state out = read(0);
    EXPECT_EQ(out.buttons, XPAD_DPAD_DOWN);
    EXPECT_EQ(out.analog[XPAD_B], 255);
    // The own serial once; ports 1 and 2 unfiltered (no serial of theirs),
    // shifted by 4q + 8; port 3 skipped.
    EXPECT_EQ(out.packet, 0x100u + 0x100000u + (2u << 12) + (3u << 16));
    // Port 1's own read is filtered as usual (its serial), and merges nothing.
    const xbox_pad_state one = read(1);
    EXPECT_EQ(one.packet, 2u + 0x100000u);
    EXPECT_EQ(one.analog[XPAD_B], 0);
}

TEST_F(PadFilterBench, SelectTurnReadsThePlayersPortFiltered) {
    set_switch("MK_NO_STICKPAD", "1");
    wr32(kScreenId, 1);
    s_p2t = 2;
    s_pk = 3;
    s_inj_serial = 1;
    pad(0, 0, 0x100);
    pad(2, HPAD_DPAD_RIGHT, 7);
    const xbox_pad_state out = read(0);
    EXPECT_EQ(out.buttons, XPAD_DPAD_RIGHT) << "player 3's pad drives the cursor";
    // Port 2's packet came through the whole filter (its serial added).
    EXPECT_EQ(out.packet, 0x100u + 0x100000u + (7u + 0x100000u) * 0x100u);
    unplug(2);
    EXPECT_EQ(read(0).packet, 0x100u + 0x100000u) << "a port that is not there: skipped";
    s_p2t = s_pk = 0;
}

// The tick's filter on the game's reads in a co-op scene: START is held
// back until the pause queries say the game is paused, and the injected A
// (with its serial in the packet number) reaches the game either way.
TEST_F(PadFilterBench, TheInjectedPressAndTheSceneRulesFollowThePause) {
    xbox_pad_filter = nullptr;
    mk_menus_tick();
    ASSERT_EQ(xbox_pad_filter, &pad_filter_all) << "installed by the first tick";
    set_switch("MK_COOP", "clone");
    wr32(kScreenId, 6);
    mk_hud_drawn_ms = now() - 301;  // a scene: the HUD not drawn for 301 ms
    const uint32_t serial = s_inj_serial;
    mk_menu_press_a();
    EXPECT_EQ(s_inj_serial, serial + 1);
    const uint32_t number = (serial + 1) * 0x100000u;
    struct Row {
        const char* what;
        uint32_t object;
        uint8_t pause_byte;
        int paused, coop_paused;
        uint16_t buttons;
        bool line;  // the held-back line (at most every 2001 ms)
    } rows[] = {
        {"not paused: START held back", kPauseObject, 0, 0, 0, XPAD_DPAD_DOWN, true},
        {"paused: START reaches the game", kPauseObject, 1, 1, 1, XPAD_START | XPAD_DPAD_DOWN, false},
        {"a pause byte of an object above the objects", 0x04000000, 1, 0, 0, XPAD_DPAD_DOWN, false},
        {"the first object address", 0x00010000, 1, 1, 1, XPAD_START | XPAD_DPAD_DOWN, false},
    };
    uint32_t packet = 0x20;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        wr32(kScreenObject, r.object);
        if (r.object < 0x04000000) wr8(r.object + 0x4DDC, r.pause_byte);
        EXPECT_EQ(mk_game_paused_now(), r.paused);
        EXPECT_EQ(coop_paused_now(), r.coop_paused);
        EXPECT_EQ(vs_paused_now(), 0);
        pad(0, HPAD_START | HPAD_DPAD_DOWN, ++packet);
        LogLines log;
        const xbox_pad_state out = read(0);
        EXPECT_EQ(out.buttons, r.buttons);
        EXPECT_EQ(out.analog[XPAD_A], 255) << "the injected A";
        EXPECT_EQ(out.packet, packet + number);
        EXPECT_EQ(log.has("[COOP] Start in a scene: held back (port 0)\n"), r.line) << log.text();
    }
    mk_hud_drawn_ms = 0;
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
