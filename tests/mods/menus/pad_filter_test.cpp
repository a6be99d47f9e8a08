// The menus' pad filter: one table of packets per rule (the screen and guest
// words planted, the packet in, the packet out with its packet number), the
// versus way back and pause keys over polls, the co-op teleport key, both
// Impossible choosers, the main menu's entries and the Online entry, the
// select turn's and the menus' merge of the other ports (read through the
// real xbox_InputGetState), the beaten levels, the title's primary port, the
// upgrade entries of players 3 and 4 and ports above 3.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front_end_test.h"
#include "mods/fixes/hero_hook_test.h"
#include "input/pad_state.h"
#include "menu_sounds.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/screen_tick.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/menu_hooks.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "mods/coop/coop_ticks.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "mods/menus/scripted_input.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_walkto.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "window/notices.h"

namespace vavodo_test {
using front_end::s_inj;
using front_end::s_inj_serial;
using front_end::s_polls;
using front_end::s_coop_tele_shown;

namespace VAVODO_TEST_FILE {

// These are guest addresses, not host pointers, so the tests reach them only through the wr8, wr32
// and rd32 helpers. Planting a word here before a poll is how a test puts the filter on a screen,
// a menu item or a pause.
constexpr uint32_t kScreenId = 0x004AD050, kScreenObject = 0x004AD054, kMapPlace = 0x004AD068;
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kMmNext = 0x004B08B8, kMmState = 0x004B08C4, kMmItem = 0x004B08C8, kMmDiff = 0x004B08CC;
// The pause is reached in two steps: the word at kScreenObject holds the object's address, and the
// pause byte lies 0x4DDC into that object, here at 0x00304DDC. SetUp plants the pointer, so a test
// only has to write the byte.
constexpr uint32_t kPauseObject = 0x00300000, kPauseByte = kPauseObject + 0x4DDC;
constexpr uint32_t kPauseCursor = 0x004B5800, kPauseCount = 0x004B5808;
constexpr uint32_t kShopListFocus = 0x004B7058, kShopLeafFocus = 0x004B705C;
// The records lie 332 bytes apart, one for each port. Port 2's first word is at 0x006B289C + 664 =
// 0x006B2B34, the word the title tests set to mark that port's record as active.
constexpr uint32_t kPadRecords = 0x006B289C;

// A pad record built field by field.
struct Pad {
    // Value-initialised, so anything a test does not set goes in as zero and a nonzero field in
    // the result comes either from the test's own calls or from the filter.
    xbox_pad_state s{};
    // The filter marks changed packets by adding to the packet number. The small default 0x100
    // stays readable under those additions: 0x100 + 0x10000 shows one step at bit 16, and a bare
    // 0x100 shows that nothing was added.
    Pad(uint32_t packet = 0x100) { s.packet = packet; }
    // This replaces the whole mask, so several buttons must be joined with | in one call; a second
    // call would drop the first. The setters return a reference for chaining, and a chain that
    // starts from a temporary must be copied into a Pad before its statement ends.
    Pad& buttons(uint16_t b) { s.buttons = b; return *this; }
    Pad& a(uint8_t v = 255) { s.analog[XPAD_A] = v; return *this; }
    Pad& b(uint8_t v = 255) { s.analog[XPAD_B] = v; return *this; }
    Pad& y(uint8_t v = 255) { s.analog[XPAD_Y] = v; return *this; }
    // Both triggers go fully down, the combination that the cheat stick and the teleport key look
    // for in a pause. A test that needs LT alone writes the analog byte itself.
    Pad& triggers() { s.analog[XPAD_LT] = s.analog[XPAD_RT] = 255; return *this; }
    Pad& left(int16_t x, int16_t y) { s.lx = x; s.ly = y; return *this; }
    Pad& right(int16_t x, int16_t y) { s.rx = x; s.ry = y; return *this; }
};

// The other ports' packets, handed to the real xbox_InputGetState.
xbox_pad_state g_other[4];
// Whether port q has a pad at all. It is kept apart from the record because an untouched pad and a
// missing one give the same zero bytes, and some rules ask only whether player 1 has a pad.
bool g_other_on[4];

// Tests call pad_filter directly through run(), one call for each poll, and the filter keeps its
// latches and held buttons between calls. The order of the calls in a test is therefore part of
// the case, and a poll with an empty Pad is how a button is released. Only the merges read further
// ports, and those reads end in the hook that SetUp installs.
class PadFilter : public FrontEndTest {
protected:
    // The base fixture goes first and the guest layout next, because the guest words below are
    // planted in that memory. The words then describe the main menu's list with item 0 chosen,
    // player 1 on port 0 and no pause, the start that each test changes from.
    void SetUp() override {
        FrontEndTest::SetUp();
        // The program's layout: the pause is read only where guest memory is mapped.
        layout_ = std::make_unique<KnownGuestLayout>();
        // These are globals that outlive a test. A leftover mk_vs_return or mk_vs_played would
        // start the way back to the Versus menu on the next test's first poll and press A there.
        mk_vs_return = mk_vs_restart_req = mk_vs_played = 0;
        mk_p1_autostick_on = 0;
        mk_coop_post_ph = 0;
        coop_gameover = 0;
        coop_p2 = 0;
        for (int q = 0; q < 4; q++) {
            g_other[q] = {};
            g_other_on[q] = false;
        }
        // The unary plus turns the lambda into a plain function pointer, which works only without
        // captures. That is why the other ports' records are globals and not members of the
        // fixture. The port indexes arrays of four, so it must be 0 to 3.
        vavodo_hook_set(xbox_pad_net, +[](uint32_t port, xbox_pad_state* state) {
            // A null state asks only whether the port has a pad, so it must be answered before
            // anything is written through the pointer.
            if (!state) return g_other_on[port] ? 1 : 0;
            // Returning 0 leaves the caller's record as it was.
            if (!g_other_on[port]) return 0;
            *state = g_other[port];
            return 1;
        });
        notices_reset_for_tests();
        wr32(kScreenId, 4);
        wr32(kPrimaryPort, 0);
        wr32(kMmState, 0);
        wr32(kMmItem, 0);
        wr32(kScreenObject, kPauseObject);
        wr8(kPauseByte, 0);
        sounds_ = std::make_unique<MenuSounds>();
    }
    // What SetUp made last goes first: the sounds, then the hook, and the layout just before the
    // base fixture. The hook points into this file's globals and must not stay installed for tests
    // that know nothing of it.
    void TearDown() override {
        sounds_.reset();
        vavodo_hook_set(xbox_pad_net, decltype(xbox_pad_net){});
        mk_vs_return = mk_vs_restart_req = mk_vs_played = 0;
        mk_p1_autostick_on = 0;
        notices_reset_for_tests();
        layout_.reset();
        FrontEndTest::TearDown();
    }
    // The filter changes its packet in place, so it works on a copy and a row's Pad can be used
    // again. The port is 0 unless given, which is also the primary port that SetUp plants.
    static xbox_pad_state run(const Pad& in, uint32_t port = 0) {
        xbox_pad_state s = in.s;
        pad_filter(port, &s);
        return s;
    }
    // The character select's element in the last completed frame, listed.
    static void select_drawn() {
        // The menu elements are kept in two buffers and s_cur names the one being filled; with
        // s_cur 0 the finished one is 1. The element, its return address and the count must be in
        // place before pointer_list_items runs, since that call makes the list from them.
        const int b = front_end::s_cur ^ 1;
        front_end::s_el[b][0] = 0x00310000;
        front_end::s_ret[b][0] = 0x76F37;
        front_end::s_nel[b] = 1;
        pointer_list_items();
    }
    static void play(bool paused) {
        wr32(kScreenId, 6);
        wr8(kPauseByte, paused ? 1 : 0);
    }
    // A co-op game paused on the play screen (or the pause left).
    static void coop_pause(bool paused) {
        // The co-op flag goes on even when paused is false, so that coop_pause(false) differs from
        // coop_pause(true) in the pause byte alone.
        play(paused);
        mk_coop_menu_on = 1;
    }
    // The record is copied and the port stays connected over later polls until its g_other_on is
    // cleared. Rows that use different ports must therefore clear the flags between them.
    static void other(uint32_t q, const Pad& p) {
        g_other[q] = p.s;
        g_other_on[q] = true;
    }
    // A versus game runs with the co-op flag on as well, so both are set; the versus flag is what
    // tells the two modes apart.
    static void versus() { mk_coop_menu_on = 1, mk_vs_menu_on = 1; }
    // Only whether there is a banner to draw matters here. The picture, its size and its place are
    // asked for because the call takes them, and are then dropped.
    static bool banner() {
        const uint32_t* px = nullptr;
        int w = 0, h = 0, v = 0, x = 0, y = 0;
        return xbox_BannerRender(640, 480, &px, &w, &h, &v, &x, &y) != 0;
    }
    std::unique_ptr<MenuSounds> sounds_;
    std::unique_ptr<KnownGuestLayout> layout_;
};

// Two records equal in the console's 22 bytes.
void expect_pad(const xbox_pad_state& got, const xbox_pad_state& want, const char* what) {
    // The 22 bytes are the packet number (4), the buttons (2), eight analog bytes (8) and four
    // stick axes (8). Comparing field by field names the one that differs.
    EXPECT_EQ(got.packet, want.packet) << what;
    EXPECT_EQ(got.buttons, want.buttons) << what;
    for (int i = 0; i < 8; i++) EXPECT_EQ(got.analog[i], want.analog[i]) << what << " analog " << i;
    EXPECT_EQ(got.lx, want.lx) << what;
    EXPECT_EQ(got.ly, want.ly) << what;
    EXPECT_EQ(got.rx, want.rx) << what;
    EXPECT_EQ(got.ry, want.ry) << what;
}

// --- the stick to the d-pad and the cheat stick --------------------------------

TEST_F(PadFilter, StickLatchesFromSevenThousandAndHoldsToFiveThousand) {
    // The rows are one sequence, not separate cases, because the latch carries over. 6000 does
    // nothing in the first row, yet stays a full push in the third, after 7001 has latched it.
    // Moving a row changes what the following ones should give.
    struct Row {
        const char* what;
        int16_t x, y;
        int16_t want_x, want_y;
    } rows[] = {
        {"6000 from rest: nothing", 0, 6000, 0, 6000},
        {"7001 from rest: up", 0, 7001, 0, 32767},
        {"6000 after the latch: still up", 0, 6000, 0, 32767},
        {"6000 to the left after up: up held", -6000, 0, 0, 32767},
        {"4900: released", 0, 4900, 0, 4900},
        {"7001 to the left: left", -7001, 0, -32768, 0},
        {"8000 down past the latch radius: down", 0, -8000, 0, -32768},
        {"8000 right: right", 8000, 10, 32767, 0},
    };
    wr32(kScreenId, 5);
    for (const Row& r : rows) {
        // The right stick is pushed in each row too, so a rewrite that reached the wrong stick
        // would show up.
        const xbox_pad_state out = run(Pad().left(r.x, r.y).right(9000, -9000));
        EXPECT_EQ(out.lx, r.want_x) << r.what;
        EXPECT_EQ(out.ly, r.want_y) << r.what;
        EXPECT_EQ(out.rx, 9000) << r.what << ": the right stick untouched";
        EXPECT_EQ(out.ry, -9000) << r.what;
        EXPECT_EQ(out.buttons, 0) << r.what;
    }
    play(false);
    const xbox_pad_state out = run(Pad().left(0, 20000));
    EXPECT_EQ(out.ly, 20000) << "nothing in play";
    // The screen goes back to 5 together with the switch. In play the 20000 passes anyway, so
    // there the check would hold without the switch doing anything.
    set_switch("MK_NO_STICKPAD", "1");
    wr32(kScreenId, 5);
    EXPECT_EQ(run(Pad().left(0, 20000)).ly, 20000) << "the switch";
}

// The rewrite's full pushes are what the game's stick processing reads as
// full deflection at both ends: it adds one half to the raw word before it
// scales it, so a push and its opposite have one magnitude only at 32767
// and -32768 (-32767 would fall short of the game's minus one, and its
// stick-range check would never complete).
TEST_F(PadFilter, TheStickRewritesFullPushesMirrorAboutTheGamesCentring) {
    wr32(kScreenId, 5);
    const struct {
        int16_t x, y;
    } pushes[] = {{0, 9000}, {0, -9000}, {-9000, 0}, {9000, 0}};
    double ends[4];
    for (uint32_t k = 0; k < 4; k++) {
        run(Pad());  // released: the latch clears
        const xbox_pad_state out = run(Pad().left(pushes[k].x, pushes[k].y));
        // The first two pushes are vertical and the last two horizontal, so k picks the axis. The
        // added half is the game's own: 32767 + 0.5 = 32767.5 and -32768 + 0.5 = -32767.5, equal
        // in size.
        ends[k] = (k < 2 ? out.ly : out.lx) + 0.5;
        EXPECT_EQ(k < 2 ? out.lx : out.ly, 0) << k << ": the other axis";
    }
    EXPECT_EQ(ends[0], 32767.5);
    EXPECT_EQ(ends[1], -ends[0]) << "down mirrors up";
    EXPECT_EQ(ends[2], -ends[0]) << "left mirrors right";
    EXPECT_EQ(ends[3], ends[0]);
}

TEST_F(PadFilter, CheatStickInAPauseWithBothTriggers) {
    play(true);
    struct Row {
        const char* what;
        int16_t x, y;
        uint16_t want;
    } rows[] = {
        {"up", 0, 17000, XPAD_DPAD_UP},
        {"down", 5, -17000, XPAD_DPAD_DOWN},
        {"right", 17000, 0, XPAD_DPAD_RIGHT},
        {"left", -17000, 3, XPAD_DPAD_LEFT},
        {"radius 16000 is not beyond", 16000, 0, 0},
    };
    for (const Row& r : rows) {
        const xbox_pad_state out = run(Pad().triggers().left(r.x, r.y));
        EXPECT_EQ(out.buttons, r.want) << r.what;
        // A push that became a d-pad press is taken off the stick, so the game does not get it
        // twice. At a radius of exactly 16000 no press is made, and that row leaves the stick
        // unchecked.
        if (r.want) {
            EXPECT_EQ(out.lx, 0) << r.what;
            EXPECT_EQ(out.ly, 0) << r.what;
        }
    }
    // An odd value is nonzero whatever the clock reads, so a noted tick cannot be mistaken for an
    // unset one.
    EXPECT_NE(s_cheat_t & 1, 0u) << "the tick noted, odd";
    wr8(kPauseByte, 0);
    EXPECT_EQ(run(Pad().triggers().left(0, 17000)).buttons, 0) << "not paused";
    // The pause must be back before the switch is tried. Otherwise the missing pause would already
    // keep the cheat stick out, and the result would say nothing about the switch.
    wr8(kPauseByte, 1);
    set_switch("MK_CHEAT_NOSTICK", "1");
    EXPECT_EQ(run(Pad().triggers().left(0, 17000)).ly, 17000);
}

// --- cover, injection, message latch -----------------------------------------

TEST_F(PadFilter, CoverBlanksPortsZeroToThreeKeepingThePacketNumber) {
    mk_coop_cover = 1;
    wr32(kScreenId, 5);
    // A covered port still delivers a packet: its number is kept and all else is zero. The
    // expected record is therefore an empty one with number 0x100.
    xbox_pad_state want = Pad(0x100).s;
    expect_pad(run(Pad(0x100).buttons(0x3F).a().left(100, 100)), want, "port 0");
    expect_pad(run(Pad(0x100).buttons(0x3F).a(), 3), want, "port 3");
    EXPECT_EQ(run(Pad(0x100).buttons(XPAD_BACK), 4).buttons, XPAD_BACK) << "port 4 is not covered";
    // The first cover goes off before the second is set, so the next blank packet can come only
    // from the versus cover.
    mk_coop_cover = 0;
    s_vs_cover = true;
    expect_pad(run(Pad(0x100).a()), want, "the versus cover");
    set_switch("MK_COVER_INPUT", "1");
    EXPECT_EQ(run(Pad(0x100).a()).analog[XPAD_A], 255);
}

TEST_F(PadFilter, InjectionAndSerial) {
    wr32(kScreenId, 5);
    s_inj_serial = 3;
    // The serial counts in steps of 0x100000, so serial 3 turns 0x100 into 0x300100. The number
    // changes with each injection even when the pad itself has not moved.
    xbox_pad_state want = Pad(0x100 + 3 * 0x100000).s;
    expect_pad(run(Pad(0x100)), want, "an empty injection: only the serial");
    // The low 16 bits are the digital buttons as the pad record holds them, 0x0010 START and
    // 0x0001 up. Bits 16 to 23 stand for the eight analog buttons in array order, each pressed at
    // 255.
    s_inj = 0x00FF0011;  // START, up, every analog button
    want.buttons = XPAD_START | XPAD_DPAD_UP;
    for (uint8_t& a : want.analog) a = 255;
    expect_pad(run(Pad(0x100)), want, "port 0");
    for (int bit = 0; bit < 8; bit++) {
        // Each turn replaces the injection with a single bit, so bit 2 gives 0x40000 and only
        // analog[2] may be pressed. This ties each bit to its place in the array.
        s_inj = 0x10000u << bit;
        const xbox_pad_state out = run(Pad(0x100));
        for (int i = 0; i < 8; i++) EXPECT_EQ(out.analog[i], i == bit ? 255 : 0) << "bit " << 16 + bit;
    }
    s_inj = 0x10000;
    // With split input port 1 belongs to another player, so an injected press meant for the menus
    // must not reach it. With one shared input the same port does get the press, as the last check
    // shows.
    xbox_input_two_players = 1;
    EXPECT_EQ(run(Pad(0x100), 1).analog[XPAD_A], 0) << "split input: port 0 only";
    EXPECT_EQ(run(Pad(0x100), 0).analog[XPAD_A], 255);
    xbox_input_two_players = 0;
    EXPECT_EQ(run(Pad(0x100), 1).analog[XPAD_A], 255);
}

TEST_F(PadFilter, MessageBoxStartBecomesAOnce) {
    wr32(kScreenId, 3);
    s_msg_up = 1;
    struct Row {
        // The rows are polls on one timeline and share the latch. The box closes at 50049, so
        // 50197 is 148 ms on and B is still down, while 50199 is 150 ms on and B is up. START held
        // from the first row gives no second A.
        const char* what;
        bool msg;
        uint64_t at;
        Pad in;
        uint16_t buttons;
        uint8_t a, b;
        // The polls with the made-up B carry 0x10000 more than the pad's own number, so the press
        // arrives under a number different from the last one the game saw.
        uint32_t packet;
    } rows[] = {
        {"START becomes A", true, 50000, Pad().buttons(XPAD_START), 0, 255, 0, 0x100},
        {"held START: removed, no A", true, 50016, Pad().buttons(XPAD_START), 0, 0, 0, 0x100},
        {"released", true, 50032, Pad(), 0, 0, 0, 0x100},
        {"the box closes: B pressed", false, 50049, Pad(), 0, 0, 255, 0x100 + 0x10000},
        {"148 ms on: still B", false, 50197, Pad(), 0, 0, 255, 0x100 + 0x10000},
        {"150 ms on: no more", false, 50199, Pad(), 0, 0, 0, 0x100},
        {"400 ms on: armed", false, 50449, Pad(), 0, 0, 0, 0x100},
        {"402 ms on: disarmed", false, 50451, Pad(), 0, 0, 0, 0x100},
        {"then nothing", false, 50600, Pad(), 0, 0, 0, 0x100},
    };
    LogLines log;
    for (const Row& r : rows) {
        s_msg_up = r.msg;
        now() = r.at;
        const xbox_pad_state out = run(r.in);
        EXPECT_EQ(out.buttons, r.buttons) << r.what;
        EXPECT_EQ(out.analog[XPAD_A], r.a) << r.what;
        EXPECT_EQ(out.analog[XPAD_B], r.b) << r.what;
        EXPECT_EQ(out.packet, r.packet) << r.what;
    }
    // B is down over several polls, but the line is written once for each closing, hence a count
    // and not just a search.
    EXPECT_EQ(count_of(log.text(), "[MENU] Load Game's message closed with Enter: back to the main menu\n"), 1u);
}

TEST_F(PadFilter, MouseSteeringAndAiming) {
    play(false);
    s_steer_on = 1;
    // The values are fractions of a full push with y growing downwards, so -1 steers fully up. The
    // product is cut towards zero: 0.5 * 32767 = 16383.5 gives 16383.
    s_steer_x = 0.5f;
    s_steer_y = -1.0f;
    xbox_input_kb_lstick = 1;
    xbox_pad_state out = run(Pad().left(0, 32767));
    EXPECT_EQ(out.lx, 16383);
    EXPECT_EQ(out.ly, 32767);
    EXPECT_NE(s_fwd_tick, 0u);
    out = run(Pad().left(0, 3000));
    EXPECT_EQ(out.ly, 3000) << "below 3001 the key does not steer";
    s_aim_on = 1;
    s_aim_x = -0.25f;
    s_aim_y = 0.5f;
    xbox_input_kb_lt = 1;
    Pad aim = Pad().left(0, 32767);
    // LT is set by hand because triggers() would press RT as well. With steering still on and the
    // trigger down, the aim values win: -0.25 * 32767 gives -8191, and a y of 0.5 gives -16383.
    aim.s.analog[XPAD_LT] = 255;
    out = run(aim);
    EXPECT_EQ(out.lx, -8191);
    EXPECT_EQ(out.ly, -16383);
    // The fixture's own SetUp and TearDown leave these two input words alone, so the test puts
    // them back itself.
    xbox_input_kb_lstick = xbox_input_kb_lt = 0;
}

// --- the versus way back, pause keys and unpause pulses --------------------------

TEST_F(PadFilter, VersusWayBackPressesAOnVersusAndEndsAfterThirtyPollsOnOptions) {
    // The way back has stages: 1 while the versus game is still on the play screen, 2 once another
    // screen shows, 0 when done. The first polls walk from 1 to 2 before the timing is looked at.
    mk_vs_return = 1;
    play(false);
    run(Pad());
    EXPECT_EQ(mk_vs_return, 1) << "still in play";
    wr32(kScreenId, 4);
    run(Pad());
    EXPECT_EQ(mk_vs_return, 2) << "the play screen left";
    // The press repeats every 1200 ms and lasts the first 300. At e 1499 the second period is 299
    // ms old, so A is still down, and the number carries 2 * 0x1000000 for the second press. At e
    // 300 and 1199 nothing is pressed or added.
    struct Row {
        uint64_t e;
        uint8_t a;
        uint32_t packet;
    } rows[] = {{0, 255, 0x100 + 0x1000000}, {299, 255, 0x100 + 0x1000000}, {300, 0, 0x100},
                {1199, 0, 0x100}, {1200, 255, 0x100 + 0x2000000}, {1499, 255, 0x100 + 0x2000000}};
    const uint64_t t0 = now();
    for (const Row& r : rows) {
        now() = t0 + r.e;
        // A press takes the item from Versus to Options, so it is set back to New Game before each
        // poll. Without this the next row would not show that the filter itself moves the item to
        // 5.
        wr32(kMmItem, 0);
        const xbox_pad_state out = run(Pad());
        EXPECT_EQ(out.analog[XPAD_A], r.a) << "e " << r.e;
        EXPECT_EQ(out.packet, r.packet) << "e " << r.e;
        // The item set to Versus; pressed, the Versus entry takes it to Options.
        EXPECT_EQ(rd32(kMmItem), r.a ? 2u : 5u) << "e " << r.e;
        EXPECT_EQ(mk_vs_screen_req, r.a ? 1 : 0) << "e " << r.e;
        mk_vs_screen_req = 0;
    }
    EXPECT_TRUE(s_vs_cover);
    wr32(kScreenId, 5);
    // Set so that the end of the way back can be seen to clear it. If it stayed set, the next poll
    // on the main menu would start the way back again.
    mk_vs_played = 1;
    // The stage is checked before each poll, so it must still be 2 after thirty of them; the
    // thirty-first ends it and lifts the cover.
    for (int i = 0; i < 31; i++) {
        EXPECT_EQ(mk_vs_return, 2) << i;
        run(Pad());
    }
    EXPECT_EQ(mk_vs_return, 0);
    EXPECT_EQ(mk_vs_played, 0);
    EXPECT_FALSE(s_vs_cover);
}

TEST_F(PadFilter, VersusLeftFromTheMainMenuStartsTheWayBack) {
    // Stage 1 is never seen here: the played flag is set and the screen is already the main menu,
    // so one poll goes straight to stage 2.
    mk_vs_played = 1;
    LogLines log;
    run(Pad());
    EXPECT_EQ(mk_vs_return, 2);
    EXPECT_TRUE(log.has("[VSMENU] a Versus game left (screen 4): back to the Versus menu\n"));
}

TEST_F(PadFilter, VersusPauseKeysAndTheUnpausePulses) {
    versus();
    play(true);
    LogLines log;
    xbox_pad_state out = run(Pad().buttons(XPAD_BACK).y());
    EXPECT_EQ(out.buttons, 0) << "BACK never reaches the game";
    EXPECT_EQ(out.analog[XPAD_Y], 0) << "nor Y";
    EXPECT_EQ(mk_vs_restart_req, 1) << "BACK first: the match";
    // A restart asked for in the pause must also leave the pause. The count of 6 is what the next
    // polls use up to press START for the player.
    EXPECT_EQ(s_vs_unpause, 6);
    // The pulses: three polls with START, three without, each adding its
    // count; then the pad's own START again.
    const struct {
        // The pad holds START through all seven polls, so the three empty rows show its own START
        // being removed to give a clean release. Each poll adds what is left of the count times
        // 0x10000, from 0x60000 down to 0x10000, so neighbouring packets differ in number.
        uint16_t buttons;
        uint32_t packet;
    } pulses[] = {{XPAD_START, 0x60000}, {XPAD_START, 0x50000}, {XPAD_START, 0x40000}, {0, 0x30000},
                  {0, 0x20000}, {0, 0x10000}, {XPAD_START, 0}};
    for (const auto& p : pulses) {
        out = run(Pad(0x100).buttons(XPAD_START));
        EXPECT_EQ(out.buttons & XPAD_START, p.buttons);
        EXPECT_EQ(out.packet, 0x100 + p.packet);
    }
    EXPECT_EQ(s_vs_unpause, 0);
    out = run(Pad().buttons(XPAD_BACK));
    EXPECT_EQ(mk_vs_restart_req, 1) << "a second press before the request is served is ignored";
    EXPECT_EQ(s_vs_unpause, 0);
    // The test plays the part of whoever serves the request by clearing it; until then further
    // presses are dropped.
    mk_vs_restart_req = 0;
    run(Pad().y());
    EXPECT_EQ(mk_vs_restart_req, 2) << "a new Y: the round";
    EXPECT_TRUE(log.has("[VSMENU] Restart Match (BACK)\n"));
    EXPECT_TRUE(log.has("[VSMENU] Restart Round (Y)\n"));
    mk_vs_restart_req = 0;
    run(Pad().y());
    EXPECT_EQ(mk_vs_restart_req, 0) << "Y held: no new press";
    // Pulses still running would put their START into the next packets, and the check below wants
    // BACK and nothing else.
    s_vs_unpause = 0;
    set_switch("MK_VS_NORESTART", "1");
    // A released poll in between makes the next BACK a new press. The request then stays 0 because
    // of the switch, not because the key was held.
    run(Pad());
    out = run(Pad().buttons(XPAD_BACK));
    EXPECT_EQ(out.buttons, XPAD_BACK) << "the switch lets BACK through";
    EXPECT_EQ(mk_vs_restart_req, 0);
}

// --- the co-op pause keys ----------------------------------------------------------

TEST_F(PadFilter, CoopPauseTeleportToggleOnY) {
    coop_pause(true);
    // The expected values are worked out from the setting found at the start, so the test does not
    // depend on its default.
    const int before = mk_coop_setting(3);
    LogLines log;
    xbox_pad_state out = run(Pad().y());
    EXPECT_EQ(out.analog[XPAD_Y], 0);
    EXPECT_EQ(mk_coop_setting(3), before == 0 ? 1 : 0);
    EXPECT_EQ(s_coop_tele_shown, -1);
    run(Pad().y());
    EXPECT_EQ(mk_coop_setting(3), before == 0 ? 1 : 0) << "held: once";
    run(Pad());
    run(Pad().y());
    EXPECT_EQ(mk_coop_setting(3), before) << "a new press toggles back";
    run(Pad());
    out = run(Pad().y().triggers());
    EXPECT_EQ(out.analog[XPAD_Y], 255) << "both triggers: the cheat codes keep Y";
    EXPECT_EQ(mk_coop_setting(3), before);
    // Three new presses of Y came, but the one with both triggers down changed nothing and so
    // wrote no line.
    EXPECT_EQ(count_of(log.text(), "[COOPMENU] P2 Teleport "), 2u);
    coop_pause(false);
    run(Pad());
    EXPECT_EQ(run(Pad().y()).analog[XPAD_Y], 255) << "not paused: Y passes";
}

TEST_F(PadFilter, UpgradeEntriesOfPlayersThreeAndFour) {
    coop_pause(true);
    // Five entries give cursor places 0 to 4. A new A at place 4 is sent on with the cursor moved
    // to 2, while place 5, equal to the count, is outside the list and left alone.
    wr32(kPauseCount, 5);
    wr32(kPauseCursor, 4);
    const xbox_pad_state out = run(Pad().a());
    EXPECT_EQ(out.analog[XPAD_A], 255) << "A stays pressed";
    EXPECT_EQ(rd32(kPauseCursor), 2u);
    wr32(kPauseCursor, 3);
    run(Pad().a());
    EXPECT_EQ(rd32(kPauseCursor), 3u) << "A held: no new press";
    run(Pad());
    wr32(kPauseCursor, 5);
    run(Pad().a());
    EXPECT_EQ(rd32(kPauseCursor), 5u) << "the cursor at the count";
}

// --- autostick ------------------------------------------------------------------------

TEST_F(PadFilter, AutostickInPlayForPlayerOne) {
    // Both signed axes travel packed in one value and must come out exactly, signs included. The
    // flag beside it says whether the value counts, since a packed centre is a valid stick too.
    mk_p1_autostick = vs_autostick_pack(-1234, 2345);
    mk_p1_autostick_on = 1;
    play(false);
    xbox_pad_state out = run(Pad(0x100));
    EXPECT_EQ(out.lx, -1234);
    EXPECT_EQ(out.ly, 2345);
    // The marker of 0x10000 keeps the made-up stick from arriving under the number of the pad's
    // own, unmoved packet.
    EXPECT_EQ(out.packet, 0x100u + 0x10000u);
    EXPECT_EQ(run(Pad(0x100).left(5, 5), 2).lx, 5) << "another port";
    wr32(kScreenId, 5);
    EXPECT_EQ(run(Pad(0x100)).lx, 0) << "not in play";
}

// --- Impossible --------------------------------------------------------------------------

TEST_F(PadFilter, DifficultyScreenImpossibleChooser) {
    wr32(kMmState, 3);
    wr32(kMmNext, 0);
    wr32(kMmDiff, 2);
    mk_coop_setting_set(6, 0);
    LogLines log;
    run(Pad());  // the first call notes the screen
    // The wait runs from the poll that first saw the screen. After 100 ms a right is refused, and
    // after 300 ms it is taken. The empty poll between them is needed, or the second right would
    // count as held.
    now() += 100;
    run(Pad().buttons(XPAD_DPAD_RIGHT));
    EXPECT_EQ(mk_coop_setting(6), 0) << "not before 251 ms";
    run(Pad());
    now() += 200;
    run(Pad().buttons(XPAD_DPAD_RIGHT));
    EXPECT_EQ(mk_coop_setting(6), 1) << "right on Expert: Impossible";
    EXPECT_EQ(s_diff_swoosh, 3);
    EXPECT_FALSE(banner()) << "without MK_IMPBANNER the banner has no texts";
    // Left leaves Impossible for Expert and is held until released.
    xbox_pad_state out = run(Pad().buttons(XPAD_DPAD_LEFT).left(-20000, 0));
    EXPECT_EQ(mk_coop_setting(6), 0);
    EXPECT_EQ(out.buttons & XPAD_DPAD_LEFT, 0);
    EXPECT_EQ(out.lx, 0);
    EXPECT_EQ(s_diff_swoosh, 2);
    out = run(Pad().buttons(XPAD_DPAD_LEFT));
    EXPECT_EQ(out.buttons & XPAD_DPAD_LEFT, 0) << "held left stays removed";
    out = run(Pad());
    out = run(Pad().buttons(XPAD_DPAD_LEFT));
    EXPECT_EQ(out.buttons & XPAD_DPAD_LEFT, XPAD_DPAD_LEFT) << "released: a new left moves the game's cursor";
    EXPECT_FALSE(banner());
    EXPECT_TRUE(log.has("[MENU] difficulty: Impossible\n"));
    EXPECT_TRUE(log.has("[MENU] difficulty: Expert (Impossible off)\n"));
}

TEST_F(PadFilter, DifficultyBannerTextsWithTheSwitchAndTheCursorMovedAway) {
    set_switch("MK_IMPBANNER", "1");
    wr32(kMmState, 3);
    // The same planted 1 means two things in this test. On the first poll of the screen, with
    // Impossible on, the cursor is moved to 2. Planted again later, it reads as the player having
    // moved away, and Impossible goes off.
    wr32(kMmDiff, 1);
    mk_coop_setting_set(6, 1);
    run(Pad());
    EXPECT_EQ(rd32(kMmDiff), 2u) << "Impossible on: the cursor starts on Expert";
    EXPECT_TRUE(banner());
    wr32(kMmDiff, 1);
    run(Pad());
    EXPECT_EQ(mk_coop_setting(6), 0) << "the cursor moved away";
    EXPECT_FALSE(banner());
}

TEST_F(PadFilter, GeneralOptionsImpossibleRow) {
    // The game's General Options difficulty value element (y 333, content kind 1).
    constexpr uint32_t kGoValue = 0x00435CD0;
    wr32(kScreenId, 5);
    wr32(kGoValue + app::MenuElement::kY, 333);
    wr32(kGoValue + 0x30, 1);
    // This confirms that the planted value element is enough for the General Options page to be
    // recognised; without it the checks below would fail for another reason.
    ASSERT_TRUE(go_here());
    s_go_seen = s_go_row = 1;
    s_go_expert = 0;
    mk_coop_setting_set(6, 0);
    run(Pad().buttons(XPAD_DPAD_RIGHT));
    EXPECT_EQ(mk_coop_setting(6), 0) << "not on Expert";
    run(Pad());
    s_go_expert = 1;
    run(Pad().buttons(XPAD_DPAD_RIGHT));
    EXPECT_EQ(mk_coop_setting(6), 1) << "right on Expert";
    // Unlike the check on the main menu's chooser, the stick here is only at -3000, and it is
    // still zeroed along with the d-pad left that turned Impossible off.
    xbox_pad_state out = run(Pad().buttons(XPAD_DPAD_LEFT).left(-3000, 0));
    EXPECT_EQ(mk_coop_setting(6), 0) << "left: Expert again";
    EXPECT_EQ(out.buttons, 0) << "the left that turned it off does not move the game's value";
    EXPECT_EQ(out.lx, 0);
    out = run(Pad().buttons(XPAD_DPAD_LEFT));
    EXPECT_EQ(out.buttons, 0) << "held";
    run(Pad());
    out = run(Pad().buttons(XPAD_DPAD_LEFT));
    EXPECT_EQ(out.buttons, XPAD_DPAD_LEFT) << "a new left is the game's";
    s_go_row = 0;
    out = run(Pad().buttons(XPAD_DPAD_RIGHT));
    EXPECT_EQ(mk_coop_setting(6), 0) << "another row";
}

// --- the main menu's entries and the Online entry ------------------------------------------

TEST_F(PadFilter, CoopAndVersusChosenWhilePressed) {
    struct Row {
        const char* what;
        uint32_t item;
        Pad in;
        // open_item is the entry the player really chose, 4 or 5. It has to be remembered because
        // the game's own item word reads 2 from the same poll on.
        int coop_req, vs_req, vs_on, open_item;
    } rows[] = {
        {"A on Co-op", 4, Pad().a(), 1, 0, 0, 4},
        {"START on Co-op", 4, Pad().buttons(XPAD_START), 1, 0, 0, 4},
        {"A on Versus", 5, Pad().a(), 0, 1, 1, 5},
        {"nothing pressed", 4, Pad(), 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // The requests, the mode flags and the item are set anew for each row, as a chosen entry
        // leaves them changed. The empty poll at the end of the row releases the key.
        mk_coop_screen_req = mk_vs_screen_req = 0;
        mk_coop_menu_on = mk_vs_menu_on = 0;
        s_open_item = 0;
        wr32(kMmItem, r.item);
        const xbox_pad_state out = run(r.in);
        EXPECT_EQ(mk_coop_screen_req, r.coop_req) << r.what;
        EXPECT_EQ(mk_vs_screen_req, r.vs_req) << r.what;
        EXPECT_EQ(mk_vs_menu_on, r.vs_on) << r.what;
        EXPECT_EQ(s_open_item, r.open_item) << r.what;
        if (r.open_item) {
            EXPECT_EQ(mk_coop_menu_on, 1) << r.what;
            EXPECT_EQ(rd32(kMmItem), 2u) << r.what << ": the game sees Options";
            EXPECT_EQ(out.analog[XPAD_A], r.in.s.analog[XPAD_A]) << r.what << ": the press passes";
            EXPECT_EQ(out.buttons, r.in.s.buttons) << r.what;
        }
        run(Pad());
    }
}

TEST_F(PadFilter, ExitNeverPassesAOrStart) {
    wr32(kMmItem, 6);
    xbox_pad_state out = run(Pad().a().buttons(XPAD_START | XPAD_DPAD_UP));
    EXPECT_EQ(out.analog[XPAD_A], 0);
    EXPECT_EQ(out.buttons, XPAD_DPAD_UP);
    EXPECT_EQ(s_exit_go, 1);
    // With the flag cleared, the held A shows two separate rules: Exit starts only on a new press,
    // but A is removed for as long as the cursor is on Exit.
    s_exit_go = 0;
    out = run(Pad().a());
    EXPECT_EQ(s_exit_go, 0) << "held: not new";
    EXPECT_EQ(out.analog[XPAD_A], 0);
}

TEST_F(PadFilter, ExitEntryRemovedByItsSwitch) {
    struct Row {
        const char* value;
        uint8_t a;
        int exit_go;
    } rows[] = {{"1", 255, 0}, {"yes", 255, 0}, {"0", 0, 1}, {"", 0, 1}};
    // A switch set to 0 or to an empty text counts as off, so Exit stays and takes the press. With
    // any other value in the table the entry is gone, and A on item 6 passes to the game.
    for (const Row& r : rows) {
        set_switch("MK_NOEXIT", r.value);
        front_end_reset_for_tests();  // the switch is read once
        wr32(kMmItem, 6);
        s_exit_go = 0;
        EXPECT_EQ(run(Pad().a()).analog[XPAD_A], r.a) << "MK_NOEXIT=" << r.value;
        EXPECT_EQ(s_exit_go, r.exit_go) << "MK_NOEXIT=" << r.value;
    }
}

TEST_F(PadFilter, NewGameFromTheCoopMenuOrSolo) {
    LogLines log;
    // This marks that New Game was reached through the Co-op menu. The first new press uses it up,
    // so the next start from the main menu is judged as solo unless the mark is set again.
    s_coop_keep = 1;
    run(Pad().a());
    EXPECT_EQ(mk_coop_menu_on, 1);
    EXPECT_EQ(s_coop_keep, 0);
    run(Pad().a());
    EXPECT_EQ(mk_coop_menu_on, 1) << "held: not a new press";
    run(Pad());
    wr32(kMmItem, 1);
    run(Pad().a());
    EXPECT_EQ(mk_coop_menu_on, 0) << "Load Game alone: co-op off";
    EXPECT_TRUE(log.has("[MENU] New Game from the Co-op menu: co-op on\n"));
    EXPECT_TRUE(log.has("[MENU] Load Game chosen: co-op off (solo)\n"));
}

TEST_F(PadFilter, OnlineEntry) {
    set_switch("MK_ONLINE", "1");
    s_on_auto = 0;
    LogLines log;
    xbox_pad_state out = run(Pad().buttons(XPAD_DPAD_RIGHT));
    EXPECT_EQ(s_on_sel, 1) << "right selects Online";
    EXPECT_EQ(s_on_swoosh, 1);
    out = run(Pad().buttons(XPAD_DPAD_DOWN));
    EXPECT_EQ(out.buttons, 0) << "while selected the pad is cleared";
    out = run(Pad().b());
    EXPECT_EQ(s_on_sel, 0) << "B cancels";
    EXPECT_EQ(out.analog[XPAD_B], 0);
    // The sequence runs right, B, right, A because a cancel must leave Online ready to be selected
    // again. Each key differs from the one before, so no released poll is needed between them.
    run(Pad().buttons(XPAD_DPAD_RIGHT));
    out = run(Pad().a());
    EXPECT_EQ(s_on_sel, 0);
    EXPECT_EQ(mk_net_screen_req, 1);
    EXPECT_EQ(rd32(kMmItem), 2u);
    // Choosing Online turns into a press on the game's Options entry, played out over the next
    // eight polls. Four have A down and four have it up, so the game sees one full press, and the
    // player's own down is kept out meanwhile.
    EXPECT_EQ(s_on_pass, 8);
    // Four polls with A on Options, then four without.
    for (int i = 0; i < 8; i++) {
        out = run(Pad().buttons(XPAD_DPAD_DOWN));
        EXPECT_EQ(out.analog[XPAD_A], i < 4 ? 255 : 0) << i;
        EXPECT_EQ(out.buttons, 0) << i;
    }
    EXPECT_EQ(s_on_pass, 0);
    EXPECT_TRUE(log.has("[MENU] Online chosen\n"));
    EXPECT_TRUE(log.has("[MENU] Online: its menu\n"));
    EXPECT_EQ(sounds_->cues().size(), 6u) << "select, cancel, select: two sounds each";
}

TEST_F(PadFilter, OnlineAutoOpenAfterAnOnlineGame) {
    set_switch("MK_NET", "1");
    s_on_auto = 1;
    wr32(kMmState, 1);
    // The count is used instead of fixed places because only the share matters: START has to be
    // let go between presses for the title to see it as new.
    int starts = 0;
    for (int i = 0; i < 8; i++) starts += (run(Pad()).buttons & XPAD_START) ? 1 : 0;
    EXPECT_EQ(starts, 3) << "three of eight on the title";
    wr32(kMmState, 0);
    const xbox_pad_state out = run(Pad());
    EXPECT_EQ(s_on_auto, 0);
    EXPECT_EQ(mk_net_screen_req, 1);
    EXPECT_EQ(out.analog[XPAD_A], 255) << "the first of the polls with A";
}

// Right after the title the list fades in and takes no input: the presses
// on Options wait for it, then come as before; a fade of another kind does
// not hold them.
TEST_F(PadFilter, OnlineAutoOpenWaitsForTheListToFadeIn) {
    set_switch("MK_NET", "1");
    const struct {
        uint32_t fade;
        bool held;
    } cases[] = {{1, true}, {0, false}, {2, false}, {3, false}};
    // Each case sets its state from scratch, as the one before has used up s_on_auto and
    // s_on_pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fade);
        s_on_auto = 1;
        s_on_pass = 0;
        wr32(kMmState, 0);
        wr32(kMmItem, 0);
        wr32(front_end::kMmFadeState, c.fade);
        xbox_pad_state out = run(Pad().a());
        EXPECT_EQ(s_on_auto, 0);
        EXPECT_EQ(rd32(kMmItem), 2u);
        EXPECT_EQ(out.analog[XPAD_A], c.held ? 0 : 255);
        // Not held, the first poll already spends one of the eight, which leaves 7. Held, none is
        // spent and the player's own A is removed as well.
        EXPECT_EQ(s_on_pass, c.held ? 8 : 7);
        if (!c.held) continue;
        for (int i = 0; i < 3; i++) run(Pad());
        EXPECT_EQ(s_on_pass, 8) << "held while it fades in";
        // Leaving the fade state lets the stored presses run in full: all eight polls are still
        // there, four of them with A.
        wr32(front_end::kMmFadeState, 2);
        int with_a = 0;
        for (int i = 0; i < 8; i++) with_a += run(Pad()).analog[XPAD_A] == 255;
        EXPECT_EQ(with_a, 4);
        EXPECT_EQ(s_on_pass, 0);
    }
    wr32(front_end::kMmFadeState, 0);
}

// --- ports above 3 -----------------------------------------------------------------------------

TEST_F(PadFilter, PortsAboveThreeGetOnlyTheEveryPortRules) {
    mk_coop_cover = 1;
    wr32(kMmItem, 6);
    xbox_pad_state out = run(Pad().a().buttons(XPAD_DPAD_UP).left(0, 20000), 5);
    EXPECT_EQ(out.analog[XPAD_A], 0) << "the main menu's Exit rule";
    EXPECT_EQ(out.buttons, XPAD_DPAD_UP) << "no cover";
    EXPECT_EQ(out.ly, 20000) << "no stick rewrite";
    s_inj = 0x10000;
    s_inj_serial = 1;
    // The cursor leaves Exit, whose rule would also remove A; now a missing A can only mean that
    // the injection skipped this port. The unchanged number shows that the serial skipped it too.
    wr32(kMmItem, 0);
    out = run(Pad(0x100), 5);
    EXPECT_EQ(out.analog[XPAD_A], 0) << "no injection";
    EXPECT_EQ(out.packet, 0x100u);
}

// --- the merges ----------------------------------------------------------------------------------

TEST_F(PadFilter, SelectTurnMergesThePlayersPort) {
    s_p2t = 2;
    struct Row {
        const char* what;
        uint32_t port;
        int k;
        // Player k normally uses port k - 1, so player 3 is on port 2. Player 2 is the exception
        // when the primary port is 1: port 1 is then the one being read, and his packets come from
        // port 0.
        uint32_t other;
    } rows[] = {{"player 2, port 0: port 1", 0, 2, 1}, {"player 2, port 1: port 0", 1, 2, 0},
                {"player 3: port 2", 0, 3, 2}, {"player 4: port 3", 0, 4, 3}};
    // One input for both players (no menu merge), the stick left as it is.
    set_switch("MK_NO_STICKPAD", "1");
    for (const Row& r : rows) {
        wr32(kPrimaryPort, r.port);
        wr32(kScreenId, 1);
        s_pk = r.k;
        for (int q = 0; q < 4; q++) g_other_on[q] = false;
        // The values are chosen so that each side wins somewhere: A 200 against 100 from the
        // player, B 250 against 0 from the own pad, x -9000 against 5000, y -20000 against 100. A
        // merge that simply replaced or added would fail one of them.
        other(r.other, Pad(7).buttons(XPAD_DPAD_RIGHT).a(200).y(90).left(-9000, 100).right(30000, 30000));
        const xbox_pad_state out = run(Pad(0x100).a(100).b(250).left(5000, -20000).right(-5, 6), r.port);
        EXPECT_EQ(out.buttons, XPAD_DPAD_RIGHT) << r.what;
        EXPECT_EQ(out.analog[XPAD_A], 200) << r.what << ": the larger";
        EXPECT_EQ(out.analog[XPAD_B], 250) << r.what << ": the larger, his own";
        EXPECT_EQ(out.analog[XPAD_Y], 90) << r.what;
        EXPECT_EQ(out.lx, -9000) << r.what << ": each axis the larger magnitude";
        EXPECT_EQ(out.ly, -20000) << r.what << ": the larger magnitude";
        EXPECT_EQ(out.rx, -5) << r.what << ": the right stick not merged";
        EXPECT_EQ(out.ry, 6) << r.what;
        // The other packet's number is added times 0x100: 0x100 + 0x700 = 0x800. A change on
        // either pad thus changes the number the game sees.
        EXPECT_EQ(out.packet, 0x100u + 7 * 0x100u) << r.what;
    }
}

TEST_F(PadFilter, MenuMergeWithAndWithoutPlayerOneMenus) {
    xbox_input_two_players = 1;
    wr32(kScreenId, 5);
    other(1, Pad(2).buttons(XPAD_DPAD_DOWN));
    other(2, Pad(3).b());
    xbox_pad_state out = run(Pad(0x100));
    EXPECT_EQ(out.buttons, XPAD_DPAD_DOWN) << "every pad drives the menus";
    EXPECT_EQ(out.analog[XPAD_B], 255);
    // Port q's number is shifted by 4q + 8, so port 1 gives 0x2000 and port 2 gives 0x30000, and
    // the sum is 0x32100. The different shifts keep equal steps on two ports from looking alike.
    EXPECT_EQ(out.packet, 0x100u + (2u << 12) + (3u << 16));
    set_switch("MK_COOP_P1MENUS", "1");
    pad_filter_reset_for_tests();  // the switch is read once
    g_other_on[0] = true;          // player 1 has a pad
    out = run(Pad(0x100));
    EXPECT_EQ(out.buttons, 0) << "player 1's pad alone";
    EXPECT_EQ(out.packet, 0x100u);
    EXPECT_EQ(run(Pad(0x100), 1).buttons, 0) << "only the primary port merges";
}

// In play another pad's START alone pauses; in a scene (the HUD not drawn
// for 301 ms of the test clock, which stands still) nothing is merged. The
// HUD's age is the test's own, so the case never depends on the machine.
TEST_F(PadFilter, StartOnlyPausingInPlay) {
    xbox_input_two_players = 1;
    play(false);
    // The other pad offers START together with up and A, so the result shows that only START gets
    // through in play. Its number is still added, which makes the press arrive as a new packet.
    other(1, Pad(2).buttons(XPAD_START | XPAD_DPAD_UP).a());
    for (const uint64_t hud_age : {0u, 300u, 301u}) {
        SCOPED_TRACE(testing::Message() << "HUD drawn " << hud_age << " ms ago");
        mk_hud_drawn_ms = now() - hud_age;
        const bool scene = hud_age >= 301;
        // The boundary is checked on the scene query first: at 300 ms the game still counts as in
        // play, at 301 it is a scene. If this failed, the packet checks below would be testing the
        // wrong rule.
        ASSERT_EQ(mk_in_scene(), scene ? 1 : 0);
        const xbox_pad_state out = run(Pad(0x100));
        EXPECT_EQ(out.buttons, scene ? 0 : XPAD_START) << "START alone";
        EXPECT_EQ(out.analog[XPAD_A], 0);
        EXPECT_EQ(out.packet, scene ? 0x100u : 0x100u + (2u << 12));
    }
}

TEST_F(PadFilter, TestPadStandsInForPortOne) {
    // The script lists times in milliseconds with keys: D from 0 and A from 500. Its clock starts
    // at the first poll, so 510 ms later A is down.
    set_switch("MK_COOP_TESTPAD", "0:D,500:A");
    wr32(kScreenId, 5);
    other(2, Pad(3).b());
    xbox_pad_state out = run(Pad(0x100));
    EXPECT_EQ(out.buttons, XPAD_DPAD_DOWN) << "port 1's test pad";
    EXPECT_EQ(out.analog[XPAD_B], 0) << "port 2 not merged";
    now() += 510;
    out = run(Pad(0x100));
    EXPECT_EQ(out.analog[XPAD_A], 255);
    // A scripted pad has no packets of its own, so its number comes from its age in steps of 16
    // ms: 510 / 16 = 31, shifted by port 1's 12 bits to 0x1F000.
    EXPECT_EQ(out.packet, 0x100u + ((510u / 16) << 12));
}

TEST_F(PadFilter, PostLevelShopHoldsLeftOfTheOtherPorts) {
    xbox_input_two_players = 1;
    set_switch("MK_COOP_P1MENUS", "1");
    mk_coop_menu_on = 1;
    coop_p2 = 0x10000;
    g_other_on[0] = true;  // player 1 has a pad
    ASSERT_TRUE(mk_coop_post_on());
    struct Row {
        const char* what;
        // The filter treats the shop differently by the screen it was entered from: 6 is play and
        // 9 is after the level. That screen is therefore part of the row.
        uint32_t before, list, leaf;
        int ph;
        uint16_t want;
    } rows[] = {
        // Entered from play: the own left held on the list, the others' passes.
        {"from play, list focus", 6, 1, 0, 0, XPAD_DPAD_UP | XPAD_DPAD_LEFT},
        {"from play, the level tabs", 6, 0, 0, 0, XPAD_DPAD_UP | XPAD_DPAD_LEFT},
        // After the level (player 2's phase 3): every port's left held.
        {"post-level, list focus", 9, 1, 0, 3, XPAD_DPAD_UP},
        {"post-level, leaf 1", 9, 0, 1, 3, XPAD_DPAD_UP},
        {"post-level, the level tabs", 9, 0, 0, 3, XPAD_DPAD_UP | XPAD_DPAD_LEFT},
        {"post-level phase 2: not merged", 9, 1, 0, 2, 0},
    };
    for (const Row& r : rows) {
        wr32(kScreenId, r.before);
        mk_coop_post_ph = r.ph == 3 ? 0 : r.ph;  // not player 2's stats screen
        // This poll lets the filter see the earlier screen before the shop appears. Without it the
        // shop would seem to follow whatever the row before left behind.
        run(Pad());
        wr32(kScreenId, 10);
        mk_coop_post_ph = r.ph;
        wr32(kShopListFocus, r.list);
        wr32(kShopLeafFocus, r.leaf);
        other(1, Pad(2).buttons(XPAD_DPAD_LEFT | XPAD_DPAD_UP));
        // Both pads press left, but only the other one presses up. Up in the result proves that
        // the merge took place, and left tells whether it was held back.
        const xbox_pad_state out = run(Pad(0x100).buttons(XPAD_DPAD_LEFT));
        EXPECT_EQ(out.buttons & (XPAD_DPAD_LEFT | XPAD_DPAD_UP), r.want) << r.what;
    }
    // Player 2's stats screen after the level: every left held.
    wr32(kScreenId, 9);
    mk_coop_post_ph = 1;
    // Port 1 is still connected from the last row with left and up down, so the up comes from
    // there, while left is gone from both pads and from the stick.
    const xbox_pad_state out = run(Pad(0x100).buttons(XPAD_DPAD_LEFT).left(-9000, 0));
    EXPECT_EQ(out.buttons, XPAD_DPAD_UP) << "stats screen";
    EXPECT_EQ(out.lx, 0);
}

TEST_F(PadFilter, ShopLeftAfterTheLevel) {
    mk_coop_menu_on = 1;
    coop_p2 = 0x10000;
    ASSERT_TRUE(mk_coop_post_on());
    struct Row {
        const char* what;
        uint32_t screen, list, leaf;
        int ph;
        Pad in;
        uint16_t buttons;
        int16_t lx;
        const char* line;
    } rows[] = {
        {"the list: d-pad left held", 10, 1, 0, 0, Pad().buttons(XPAD_DPAD_LEFT | XPAD_DPAD_UP), XPAD_DPAD_UP, 0,
         "[SHOPLEFT] left in the shop: list focus 1, leaf focus 0, page 0: held back (it goes to Replay)\n"},
        {"leaf 1: the stick's left zeroed", 10, 0, 1, 0, Pad().left(-8001, 50), 0, 0, "leaf focus 1"},
        {"-8000 is not left", 10, 1, 0, 0, Pad().left(-8000, 50), 0, -8000, nullptr},
        {"the level tabs: let through", 10, 0, 0, 0, Pad().buttons(XPAD_DPAD_LEFT), XPAD_DPAD_LEFT, 0,
         "let through (the level tabs)"},
        {"player 2's stats screen", 9, 0, 0, 1, Pad().buttons(XPAD_DPAD_LEFT).left(-9000, 0), 0, 0,
         "[SHOPLEFT] left on player 2's stats screen: held back (it goes to Replay)\n"},
        {"the stats screen in another phase", 9, 0, 0, 2, Pad().buttons(XPAD_DPAD_LEFT), XPAD_DPAD_LEFT, 0, nullptr},
    };
    for (const Row& r : rows) {
        // The stick rewrite is off so that -8000 and -8001 reach the shop rule as they are. With
        // it on, both would latch as full pushes and the edge between them could not be seen.
        set_switch("MK_NO_STICKPAD", "1");
        wr32(kScreenId, r.screen);
        wr32(kShopListFocus, r.list);
        wr32(kShopLeafFocus, r.leaf);
        mk_coop_post_ph = r.ph;
        now() += 1000;  // past the lines' rate
        LogLines log;
        const xbox_pad_state out = run(r.in);
        EXPECT_EQ(out.buttons, r.buttons) << r.what;
        EXPECT_EQ(out.lx, r.lx) << r.what;
        EXPECT_EQ(out.packet, 0x100u) << r.what;
        if (r.line) { EXPECT_TRUE(log.has(r.line)) << r.what; }
    }
    set_switch("MK_COOP_SHOPLEFTALL", "1");
    wr32(kScreenId, 10);
    wr32(kShopListFocus, 1);
    EXPECT_EQ(run(Pad().buttons(XPAD_DPAD_LEFT)).buttons, XPAD_DPAD_LEFT) << "the switch";
}

// --- the level map and the title --------------------------------------------------------------

TEST_F(PadFilter, BeatenLevelsAreNotStarted) {
    wr32(kScreenId, 1);
    wr32(kMapPlace, 2);
    mk_coop_menu_on = 1;
    // A hero's row has one byte for each level, so offset 2 marks the level that kMapPlace points
    // at.
    wr8(front_end::hero_row(1) + 2, 1);  // beaten by hero 1
    ASSERT_TRUE(mk_coop_level_locked(2));
    LogLines log;
    xbox_pad_state out = run(Pad().a().buttons(XPAD_START | XPAD_DPAD_UP));
    EXPECT_EQ(out.analog[XPAD_A], 0);
    EXPECT_EQ(out.buttons, XPAD_DPAD_UP);
    EXPECT_TRUE(log.has("[COOPLOCK] level 2 already beaten: not started\n"));
    // The screen number and the beaten level stay the same; only the drawn list changes. The same
    // A must now pass, because there it picks a character and does not start the level.
    select_drawn();
    EXPECT_EQ(run(Pad().a()).analog[XPAD_A], 255) << "the character select";
}

TEST_F(PadFilter, TitleTakesThePressingPortAsPrimary) {
    wr32(kMmState, 1);
    // All ones means that no port has been taken as primary yet, the only state in which these
    // presses choose one.
    wr32(kPrimaryPort, 0xFFFFFFFF);
    // Only port 2's record is made active, so the same press is ignored from port 1 and taken from
    // port 2.
    wr32(kPadRecords + 332 * 2, 1);
    run(Pad().a(), 1);
    EXPECT_EQ(rd32(kPrimaryPort), 0xFFFFFFFFu) << "port 1's record is not active";
    run(Pad().a(), 2);
    EXPECT_EQ(rd32(kPrimaryPort), 2u);
    wr32(kPrimaryPort, 0xFFFFFFFF);
    set_switch("MK_TITLE_GAMEPICK", "1");
    run(Pad().buttons(XPAD_START), 2);
    EXPECT_EQ(rd32(kPrimaryPort), 0xFFFFFFFFu);
}

// --- the switches, one row each ------------------------------------------------------------------

// Each behaviour switch against the same packets without it; every row starts
// on the main menu's list with player 1 on port 0 and nothing else on.
TEST_F(PadFilter, EachSwitchChangesItsRule) {
    FakeFn show_level(0x00076440, 0);
    // This plants the same kind of element as select_drawn, but with return address 0x76F17 and
    // not 0x76F37. That address is what tells the level map from the character select, which share
    // screen 1.
    auto on_the_map = [] {
        wr32(kScreenId, 1);
        const int b = front_end::s_cur ^ 1;
        front_end::s_el[b][0] = 0x00310000;
        front_end::s_ret[b][0] = 0x76F17;
        front_end::s_nel[b] = 1;
        pointer_list_items();
    };
    struct Case {
        const char* name;
        const char* value;
        // Each function sets up its own words, sends its packets and boils the outcome down to one
        // int, so a single loop can compare all the switches. It must give the first value unset
        // and the second set.
        std::function<int()> packets;  // the watched result of the row's packets
        int without, with;
    } cases[] = {
        {"MK_COVER_INPUT", "1",
         [] {
             mk_coop_cover = 1;
             wr32(kScreenId, 5);
             return int(run(Pad().a()).analog[XPAD_A]);
         },
         0, 255},
        {"MK_VS_NOCOVER", "1",
         [] {
             mk_vs_return = 2;
             wr32(kScreenId, 3);
             run(Pad());
             return int(s_vs_cover);
         },
         1, 0},
        {"MK_CHEAT_NOSTICK", "1",
         [] {
             play(true);
             return int(run(Pad().triggers().left(0, 17000)).ly);
         },
         0, 17000},
        {"MK_VS_NORESTART", "1",
         [] {
             versus();
             play(true);
             run(Pad().buttons(XPAD_BACK));
             return mk_vs_restart_req;
         },
         1, 0},
        {"MK_NET_LOBBY", "1",
         [] {
             run(Pad());
             now() += 2000;
             return int(run(Pad()).buttons & XPAD_START);
         },
         0, XPAD_START},
        {"MK_NOMSGLATCH", "1",
         [] {
             wr32(kScreenId, 3);
             s_msg_up = 1;
             return int(run(Pad().buttons(XPAD_START)).analog[XPAD_A]);
         },
         255, 0},
        {"MK_NO_STICKPAD", "1",
         [] {
             wr32(kScreenId, 5);
             return int(run(Pad().left(0, 20000)).ly);
         },
         32767, 20000},
        {"MK_COOP_SELECTOWN", "1",
         [] {
             wr32(kScreenId, 1);
             s_p2t = 2;
             s_pk = 2;
             other(1, Pad(7).a(200));
             // Normally the larger press wins, here the own 255. With the switch the player's pad
             // stands alone, so his 200 comes out although the own pad presses harder.
             return int(run(Pad(0x100).a(255)).analog[XPAD_A]);
         },
         255, 200},
        {"MK_COOP_MAPJUMP", "5",
         [&] {
             on_the_map();
             run(Pad());
             now() += 2001;
             run(Pad());
             return int(rd32(kMapPlace));
         },
         0, 5},
        {"MK_TITLE_GAMEPICK", "1",
         [] {
             wr32(kMmState, 1);
             wr32(kPrimaryPort, 0xFFFFFFFF);
             wr32(kPadRecords + 332 * 2, 1);
             run(Pad().a(), 2);
             // The unset port 0xFFFFFFFF becomes -1 as an int, which is what the table expects
             // when the switch leaves the choice to the game.
             return int(rd32(kPrimaryPort));
         },
         2, -1},
        {"MK_TEST_RAWCOOP", "1",
         [] {
             wr32(kMmItem, 4);
             run(Pad().a());
             return mk_coop_screen_req;
         },
         1, 0},
        {"MK_TEST_EATNET", "1",
         [] {
             wr32(kMmItem, 4);
             return int(run(Pad().a()).analog[XPAD_A]);
         },
         255, 0},
        {"MK_COOP_P1MENUS", "1",
         [] {
             xbox_input_two_players = 1;
             wr32(kScreenId, 5);
             g_other_on[0] = true;  // player 1 has a pad
             other(1, Pad(2).buttons(XPAD_DPAD_DOWN));
             return int(run(Pad(0x100)).buttons);
         },
         XPAD_DPAD_DOWN, 0},
        {"MK_COOP_PAGEONEPAD", "1",
         [] {
             xbox_input_two_players = 1;
             wr32(kScreenId, 5);
             other(1, Pad(2).buttons(XPAD_DPAD_DOWN));
             return int(run(Pad(0x100)).buttons);
         },
         XPAD_DPAD_DOWN, 0},
        // Paused in play every pad drives the pause menu; with the switch only
        // another pad's START counts there.
        {"MK_COOP_PAUSEONEPAD", "1",
         [] {
             xbox_input_two_players = 1;
             play(true);
             other(1, Pad(2).buttons(XPAD_DPAD_DOWN));
             return int(run(Pad(0x100)).buttons);
         },
         XPAD_DPAD_DOWN, 0},
        {"MK_COOP_TESTPAD", "0:D",
         [] {
             wr32(kScreenId, 5);
             return int(run(Pad(0x100)).buttons);
         },
         0, XPAD_DPAD_DOWN},
    };
    for (const Case& c : cases)
        for (const bool with : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with ? " set" : " unset"));
            // The reset has to come before the switch is set: it drops the remembered switch
            // values and the latches of the run before, so the first poll reads the switch afresh.
            front_end_reset_for_tests();
            wr32(kScreenId, 4);
            wr32(kMmState, 0);
            wr32(kMmItem, 0);
            wr32(kPrimaryPort, 0);
            wr32(kMapPlace, 0);
            wr8(kPauseByte, 0);
            if (with) set_switch(c.name, c.value);
            EXPECT_EQ(c.packets(), with ? c.with : c.without);
            set_switch(c.name, nullptr);
            // The flags a row may have raised are cleared here. They are plain globals, and one
            // left on, such as the cover, would blank the next row's packets.
            mk_coop_cover = 0;
            mk_vs_return = mk_vs_restart_req = 0;
            mk_coop_menu_on = mk_vs_menu_on = 0;
            mk_coop_screen_req = mk_vs_screen_req = 0;
            s_msg_up = 0;
            xbox_input_two_players = 0;
            for (bool& o : g_other_on) o = false;
            wr32(kPadRecords + 332 * 2, 0);
        }
}

// Each log switch of the filter: its line with the switch, nothing of its
// tag without.
TEST_F(PadFilter, EachLogSwitchWritesItsLine) {
    struct Case {
        const char* name;
        std::function<void()> packets;
        const char* tag;
        // The whole line is expected, so its format is fixed as well: buttons in hex, then the
        // first six analog values in decimal, with the two triggers named apart.
        std::string line;
    } cases[] = {
        {"MK_PADSEEN", [] { run(Pad().buttons(XPAD_DPAD_UP).a(200).b(1).triggers(), 2); }, "[PADSEEN]",
         "[PADSEEN] port 2 (primary 0, screen 4): buttons 0001 analog 200 1 0 0 0 0 lt 255 rt 255\n"},
        {"MK_VSNAVLOG",
         [] {
             mk_vs_return = 1;
             play(false);
             run(Pad(), 1);
         },
         "[VSNAV]", "[VSNAV] port 1 (primary 0) screen 6 return 1\n"},
        {"MK_COOP_SHOPLOG",
         [] {
             wr32(kScreenId, 10);
             // Nine neighbouring words get the values A0 to A8, so the log shows both the right
             // offsets, +9FF8 up to +A018, and the right order.
             for (uint32_t w = 0; w < 9; w++) wr32(0x004AD050 + 0x9FF8 + 4 * w, 0xA0 + w);
             run(Pad().buttons(XPAD_DPAD_RIGHT));
         },
         "[SHOPLOG]",
         "[SHOPLOG] right: +9FF8 A0 +9FFC A1 +A000 A2 +A004 A3 +A008 A4 +A00C A5 +A010 A6 +A014 A7 +A018 A8\n"},
    };
    for (const Case& c : cases)
        for (const bool with : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with ? " set" : " unset"));
            front_end_reset_for_tests();
            wr32(kScreenId, 4);
            set_switch(c.name, with ? "1" : nullptr);
            LogLines log;
            c.packets();
            // With the switch the full line must be there; without it not even the tag may appear,
            // which also catches a line with other values.
            if (with)
                EXPECT_TRUE(log.has(c.line)) << log.text();
            else
                EXPECT_FALSE(log.has(c.tag)) << log.text();
            set_switch(c.name, nullptr);
            mk_vs_return = 0;
        }
    for (uint32_t w = 0; w < 9; w++) wr32(0x004AD050 + 0x9FF8 + 4 * w, 0);
}

TEST_F(PadFilter, PollCountAndNestingGuard) {
    wr32(kScreenId, 5);
    run(Pad());
    run(Pad(), 1);
    // The count goes by the primary port, not by port 0 as such: once port 1 is primary, its read
    // is the one that counts. Timed sequences would run too fast if all ports counted.
    EXPECT_EQ(s_polls, 1u) << "port 0 counts, port 1 does not";
    wr32(kPrimaryPort, 1);
    run(Pad(), 1);
    EXPECT_EQ(s_polls, 2u);
    // The guard is what keeps a merge from filtering the ports it reads. The cover is turned on to
    // prove it, since it would blank this packet if any rule ran.
    s_pad_merging = true;
    mk_coop_cover = 1;
    EXPECT_EQ(run(Pad().a()).analog[XPAD_A], 255) << "a nested read passes untouched";
    EXPECT_EQ(s_polls, 2u);
    // Left set, the guard would let all later packets through unfiltered, in the following tests
    // too.
    s_pad_merging = false;
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
