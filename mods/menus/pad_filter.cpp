// The menus' pad filter. The game only ever sees pad packets, so every
// host-added menu entry, pause shortcut, injected press and the merge of the
// local pads into player 1's menus is a button removed from, added to or
// rewritten in the packet here. Every synthesised input adds to the packet
// number so that the game's controller library sees a new packet.
#include "mods/menus/pad_filter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "input/pad_state.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_upgrades.h"
#include "mods/fixes/screen_tick.h"
#include "mods/heroes/hero_voices.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/front_end.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menus_tick.h"
#include "mods/menus/menu_hooks.h"
#include "mods/menus/option_input.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_buttons.h"
#include "mods/menus/pointer_map.h"
#include "mods/menus/scripted_input.h"
#include "mods/net/net_state.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_walkto.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/notices.h"

// Set around the nested pad reads in b_log and menu_merge; pad_filter returns at once while it is
// true, so those reads give the other pads as they are instead of running every step again.
bool s_pad_merging;   // not per player
// True while vs_return_nav walks back to the Versus menu from any screen but Options. pad_filter
// then empties the pads of ports 0 to 3 before the later steps add their own presses.
std::atomic<bool> s_vs_cover;  // not per player
// Reads left in the unpause sequence that unpause_pulses plays; 0 or less means none is running.
int s_vs_unpause;     // not per player
int s_p2t, s_pk;      // not per player
int s_pad_used;       // not per player
// Ticks of the last left trigger press, of both triggers held in a pause, and of the last
// mouse-steered push. tick() never gives 0, so 0 means it has not happened.
uint64_t s_lt_tick, s_cheat_t, s_fwd_tick;  // not per player

namespace {

using namespace front_end;

// Guest words the filter reads (see the game's front-end records).
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kShopPage = 0x004B7054, kShopListFocus = 0x004B7058, kShopLeafFocus = 0x004B705C;
constexpr uint32_t kPauseCursor = 0x004B5800, kPauseCount = 0x004B5808;
constexpr uint32_t kShopLogWords = kGameApp + 0x9FF8;
constexpr uint32_t kPadRecords = 0x006B289C, kPadRecordBytes = 332;
// The co-op settings the filter changes.
constexpr int kSettingImpossible = 6;
// Strictly above: 30 is still released and 31 is pressed.
constexpr int kPressed = 30;  // an analog button counts above this
constexpr int kDiffExpert = 2;
constexpr int kMaxStick = 32767;
// The stick rewrite's full deflections: the game centres a raw word by
// adding one half before it scales it, so only 32767 and -32768 reach the
// same magnitude either way, the full push its stick-range check waits for
// at each end.
constexpr int16_t kFullUp = 32767, kFullDown = -32768;

// t0 is the tick the A pulses are timed from, tlast the last call, ph the number of reads seen on
// the Options screen, and lf the screen last logged.
struct vs_nav_state {
    uint64_t t0, tlast;
    int ph;
    uint32_t lf;
};
// State of both Impossible choosers. gl, gr and ghold belong to General Options; the rest belongs
// to the main menu's difficulty row. The two hold flags keep a left press away from the game until
// it is released.
struct imp_state {
    bool on_screen, banner;
    uint64_t seen;
    bool prev_l, prev_r, hold_l, gl, gr, ghold;
};
// latch is set while the START that confirmed a message is still held. back asks for the way out
// of Load Game, and back_t0 is when its B press began, 0 before that.
struct latch_state {
    bool latch, back;
    uint64_t back_t0;
};
struct log_ticks {
    uint64_t vsnav, scene, menumerge_start, menumerge, cooplock, shoplog, shopleft, shopleft9;
};
// Everything here must start correctly from zero, because the tests' reset assigns an empty value
// to the whole struct.
struct filter_state {
    vs_nav_state nav;
    uint16_t prevb[4];
    int prevy[4];
    imp_state imp;
    int dir[4];
    latch_state msg;
    // The body of the last active packet from whichever port, without the packet number, so that
    // per_port can tell new input from a pad that is merely held still.
    uint8_t active[18];
    bool active_kept;
    bool prev[4], online_k_set;
    uint32_t online_prevs[4], online_k, mm_prevs[4], upg_prev[4];
    // The last screen that was not the shop. menu_merge uses it to tell a shop opened from play
    // from one reached another way.
    uint32_t befshop;
    bool was_b[4];
    uint64_t lobby_t0;
    uint64_t mapjump_t0;
    bool mapjump_done;
    int padseen_lines, mouse_inj_lines, menuback_lines, title_lines, p2select_lines, last_k;
    uint32_t padseen_last[4][3];
    bool padseen_any[4];
    uint32_t mouse_calls[4];
    log_ticks logs;
};
filter_state s_f;         // not per player: indexed by port
// In this flag and the next, -1 means the environment has not been looked at yet. The answer is
// kept, so a variable changed later has no effect until the reset.
int s_menus_all = -1;     // not per player
int s_online_on = -1;     // not per player

// Setting the low bit keeps a tick from ever being 0, which the callers use for "not started".
// Every tick is therefore odd and every difference even: a test such as e >= 1501 first passes at
// 1502.
uint64_t tick() { return mk_tick_ms() | 1; }
bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool pressed(const xbox_pad_state* s, int which) { return s->analog[which] > kPressed; }
// At most once every `ms` (the tick of the last line in `last`).
bool every(uint64_t& last, uint64_t ms) {
    // A zero `last` lets the first line through at once; a refused line leaves `last` alone, so
    // the wait is measured from the last line written.
    const uint64_t now = tick();
    if (last && now - last < ms) return false;
    last = now;
    return true;
}

// Clearing keeps the packet number.
void clear_pad(xbox_pad_state* s) {
    s->buttons = 0;
    std::memset(s->analog, 0, sizeof s->analog);
    s->lx = s->ly = s->rx = s->ry = 0;
}
uint8_t* body(xbox_pad_state* s) { return reinterpret_cast<uint8_t*>(s) + 4; }
// 2 bytes of buttons, 8 analog bytes and four 2-byte stick axes, which is the packet after its
// 4-byte number.
constexpr size_t kBody = 18;

uint32_t screen() { return rd32(kScreenId); }
bool in_play(uint32_t sc) { return sc == kScreenPlay || sc == kScreenPlayOther; }
uint32_t primary_raw() { return rd32(kPrimaryPort); }
// The raw word is 4 or more while no controller has been taken for player 1. Port 0 stands in
// then, so the result can be used as a port number.
uint32_t primary() {
    const uint32_t p = primary_raw();
    return p < 4 ? p : 0;
}
bool paused(uint32_t sc) { return in_play(sc) && mk_game_paused_now(); }
bool vs_pause_state(uint32_t sc) { return sc == kScreenPlay && vs_paused_now(); }

bool menus_all() {
    if (s_menus_all < 0) s_menus_all = set("MK_COOP_P1MENUS") ? 0 : 1;
    return s_menus_all != 0;
}
bool online_on() {
    if (s_online_on < 0) s_online_on = (set("MK_ONLINE") || set("MK_NET_LOBBY") || set("MK_NET")) ? 1 : 0;
    return s_online_on != 0;
}
bool p1_deviceless() { return xbox_input_two_players && !xbox_InputPlayerHasDevice(primary()); }
// Whether port p may use the added menu shortcuts. Without MK_COOP_P1MENUS every port may; with it
// only player 1's port, unless two players are on and player 1 has no device.
bool heard(uint32_t p) { return menus_all() || p1_deviceless() || p == primary(); }

// The reach itself does not count: with 16000, an x of -16000 is not left and -16001 is.
bool left_of(const xbox_pad_state* s, int reach) { return (s->buttons & XPAD_DPAD_LEFT) || s->lx < -reach; }
bool right_of(const xbox_pad_state* s, int reach) { return (s->buttons & XPAD_DPAD_RIGHT) || s->lx > reach; }
// Left taken away: the d-pad bit and a stick x pointing left.
void hold_left(xbox_pad_state* s) {
    s->buttons &= static_cast<uint16_t>(~XPAD_DPAD_LEFT);
    if (s->lx < 0) s->lx = 0;
}
// Unlike hold_left, this leaves a slight left lean alone: x = -8000 stays and -8001 becomes 0, the
// same limit shop_left tests with.
void hold_left8(xbox_pad_state* s) {
    s->buttons &= static_cast<uint16_t>(~XPAD_DPAD_LEFT);
    if (s->lx < -8000) s->lx = 0;
}
// Negating in 32 bits matters for -32768, whose magnitude 32768 does not fit an int16_t but does
// fit the result.
uint16_t magnitude(int16_t v) { return static_cast<uint16_t>(v < 0 ? -static_cast<int32_t>(v) : v); }

// Pad o merged into pad s: buttons joined, the larger analog bytes, the
// left-stick axes of the larger magnitude; the right stick stays.
void merge(xbox_pad_state* s, const xbox_pad_state& o) {
    s->buttons |= o.buttons;
    for (int i = 0; i < 8; i++)
        if (o.analog[i] > s->analog[i]) s->analog[i] = o.analog[i];
    // The axes are compared separately, so the merged stick can take x from one pad and y from the
    // other. On a tie pad s keeps its own value.
    if (magnitude(o.lx) > magnitude(s->lx)) s->lx = o.lx;
    if (magnitude(o.ly) > magnitude(s->ly)) s->ly = o.ly;
}

void inject(uint32_t port, xbox_pad_state* s) {
    if (set("MK_MOUSELOG") && s_f.mouse_inj_lines < 400) {
        s_f.mouse_inj_lines++;
        mk_dbg("[MOUSE] pad port %lu: +%05X (packet %08X)\n", static_cast<unsigned long>(port), s_inj, s->packet);
    }
    // The low 16 bits of s_inj are digital buttons; bits 16 to 23 stand for analog[0] to
    // analog[7], pressed fully. So 0x10000 gives analog[0] = 255. Nothing already pressed is
    // released.
    s->buttons |= static_cast<uint16_t>(s_inj & 0xFFFFu);
    for (int i = 0; i < 8; i++)
        if (s_inj & (0x10000u << i)) s->analog[i] = 255;
}

// Step 4: the way back to the Versus menu after a match.
void vs_return_nav(uint32_t sc, xbox_pad_state* s) {
    vs_nav_state& n = s_f.nav;
    const uint64_t now = tick();
    // mk_vs_return is 0 with no way back pending, 1 while play has still to be left, and 2 during
    // the walk through the menus. Reaching the main menu after a Versus game starts the walk
    // directly.
    if (mk_vs_played && sc == kScreenMenu && mk_vs_return == 0) {
        mk_vs_return = 2;
        n.t0 = now;
        mk_dbg("[VSMENU] a Versus game left (screen %u): back to the Versus menu\n", 4u);
    }
    if (mk_vs_return == 0) {
        s_vs_cover = false;
        return;
    }
    // After more than 3 seconds without a call the old timing means nothing, so the pulses and the
    // Options count start afresh.
    if (!n.tlast || now - n.tlast > 3000) {
        n.t0 = now;
        n.ph = 0;
    }
    n.tlast = now;
    if (mk_vs_return == 1) {
        if (!in_play(sc)) {
            mk_vs_return = 2;
            n.t0 = now;
            n.ph = 0;
        }
        return;
    }
    s_vs_cover = sc != kScreenOptions && !set("MK_VS_NOCOVER");
    if (sc != n.lf) {
        n.lf = sc;
        mk_dbg("[VSMENU] the way back: screen %u (main menu state %u)\n", sc, rd32(kMmState));
    }
    if (sc == kScreenMenu && rd32(kMmState) == kMmList) {
        // Item 5 is the entry mk_mm_input opens the Versus menu for. It is written again on each
        // read of the list, so the cursor cannot drift before the A pulse lands.
        wr32(kMmItem, 5);
        const uint64_t e = now - n.t0;
        // A is down for the first 299 ms of each 1200 ms and up for the rest, so a press the menu
        // missed is repeated as a new one. At e = 100 the packet number gains 1 * 0x1000000, at e
        // = 1300 it gains 2 * 0x1000000.
        if (e % 1200 <= 299) {
            s->analog[XPAD_A] = 255;
            s->packet += static_cast<uint32_t>(e / 1200 + 1) * 0x1000000u;
        }
    }
    // ph is compared before it is raised, so the first 30 reads on Options see 0 to 29 and the
    // 31st ends the walk. The reads of ports 0 to 3 all count.
    if (sc == kScreenOptions && n.ph++ >= 30) {
        mk_vs_return = 0;
        mk_vs_played = 0;
        s_vs_cover = false;
        mk_dbg("[VSMENU] back in the Versus menu\n");
    }
}

void pad_seen(uint32_t p, uint32_t sc, const xbox_pad_state* s) {
    uint32_t analog_lo, analog_hi;
    std::memcpy(&analog_lo, s->analog, 4);
    std::memcpy(&analog_hi, s->analog + 4, 4);
    // Screen and buttons share one word, so a change of screen is logged even when the pad itself
    // has not changed.
    const uint32_t now[3] = {s->buttons | (sc & 0xFFu) << 16, analog_lo, analog_hi};
    if (s_f.padseen_any[p] && !std::memcmp(now, s_f.padseen_last[p], sizeof now)) return;
    s_f.padseen_any[p] = true;
    std::memcpy(s_f.padseen_last[p], now, sizeof now);
    if (s_f.padseen_lines >= 400) return;
    s_f.padseen_lines++;
    const uint8_t* a = s->analog;
    mk_dbg("[PADSEEN] port %lu (primary %u, screen %u): buttons %04X analog %u %u %u %u %u %u lt %u rt %u\n",
           static_cast<unsigned long>(p), primary_raw(), sc, s->buttons, a[0], a[1], a[2], a[3], a[4], a[5], a[6],
           a[7]);
}

// Step 7: in a pause with both triggers the stick enters the trigger codes.
void cheat_stick(uint32_t sc, xbox_pad_state* s) {
    if (!pressed(s, XPAD_LT) || !pressed(s, XPAD_RT) || !paused(sc)) return;
    s_cheat_t = tick();
    if (set("MK_CHEAT_NOSTICK")) return;
    // 64 bits are needed: a stick at -32768 on both axes gives a sum of 2147483648, one more than
    // an int32_t holds.
    const int64_t x = s->lx, y = s->ly;
    // 256000000 is 16000 squared, so the stick must be pushed beyond radius 16000. x = 12000 with
    // y = -12000 gives 288000000 and passes; the tie below goes to the vertical axis, here down.
    if (x * x + y * y < 256000001) return;
    const int64_t ax = std::llabs(x), ay = std::llabs(y);
    if (ay >= ax) s->buttons |= y > 0 ? XPAD_DPAD_UP : XPAD_DPAD_DOWN;
    else s->buttons |= x >= 0 ? XPAD_DPAD_RIGHT : XPAD_DPAD_LEFT;
    s->lx = s->ly = 0;
}

void unpause_pulses(uint32_t p, uint32_t sc, xbox_pad_state* s) {
    // While no controller has been taken for player 1, any port may play the sequence; otherwise
    // only the port in the raw word does.
    if (s_vs_unpause <= 0 || (p != primary_raw() && primary_raw() < 4)) return;
    // Counts from 4 up press START in a paused match, and the last three take it away so that the
    // game sees a release. Started at 6, reads 6, 5 and 4 press and reads 3, 2 and 1 release.
    if (s_vs_unpause >= 4 && vs_pause_state(sc)) s->buttons |= XPAD_START;
    else s->buttons &= static_cast<uint16_t>(~XPAD_START);
    s->packet += static_cast<uint32_t>(s_vs_unpause) * 0x10000u;
    s_vs_unpause--;
}

// Step 9: BACK restarts the match, Y the round; neither reaches the game.
void vs_pause_restart_pad(uint32_t p, uint32_t sc, xbox_pad_state* s) {
    uint16_t& prevb = s_f.prevb[p];
    if (!vs_pause_state(sc) || set("MK_VS_NORESTART")) {
        // Buttons are remembered outside the pause too, so a BACK already held when the pause
        // begins is not taken as a new press.
        prevb = s->buttons;
        return;
    }
    const bool y = pressed(s, XPAD_Y);
    if ((s->buttons & XPAD_BACK) && !(prevb & XPAD_BACK) && heard(p)) vs_restart_ask(0, "BACK");
    if (y && !(prevb & 0x8000u) && heard(p)) vs_restart_ask(1, "Y");
    // Y is an analog byte, so its held state is kept in bit 0x8000 beside the digital buttons.
    // This must be stored before BACK and Y are removed below, or each read would look like a
    // fresh press.
    prevb = static_cast<uint16_t>(s->buttons | (y ? 0x8000u : 0u));
    s->buttons &= static_cast<uint16_t>(~XPAD_BACK);
    s->analog[XPAD_Y] = 0;
}

void lobby_start(uint32_t p, uint32_t sc, xbox_pad_state* s) {
    if (p != 0 || s_on_drawn != 0 || sc != kScreenMenu || !set("MK_NET_LOBBY")) return;
    const uint64_t now = tick();
    if (!s_f.lobby_t0) s_f.lobby_t0 = now;
    const uint64_t e = now - s_f.lobby_t0;
    // Quarter seconds are counted and every fourth one presses START. At 1502 ms the count is 6
    // and nothing happens; the first press runs from 2000 ms, count 8, until 2250 ms, and then
    // once a second.
    if (e >= 1501 && (e / 250) % 4 == 0) {
        s->buttons |= XPAD_START;
        s->packet += 0x10000u;
    }
}

void coop_pause_tele_pad(uint32_t p, xbox_pad_state* s) {
    const bool now_paused = coop_paused_now() != 0;
    if (now_paused && pressed(s, XPAD_LT) && pressed(s, XPAD_RT)) {
        // With both triggers down Y belongs to a trigger code and stays in the packet. Marking it
        // as held keeps a Y still down when the triggers are let go from toggling anything.
        s_f.prevy[p] = 1;
        return;
    }
    const int y = pressed(s, XPAD_Y) ? 1 : 0;
    if (now_paused) {
        if (y && !s_f.prevy[p] && heard(p)) coop_tele_toggle("Y");
        s_f.prevy[p] = y;
        s->analog[XPAD_Y] = 0;
        return;
    }
    s_f.prevy[p] = y;
}

void banner_off() {
    // Clears the banner only when the difficulty chooser is the one that last set it, so a banner
    // put up elsewhere is left alone.
    if (!s_f.imp.banner) return;
    s_f.imp.banner = false;
    xbox_BannerSet(nullptr, nullptr);
}

// Step 14: the two Impossible choosers (a difficulty beyond Expert).
void imp_screen(uint32_t sc, xbox_pad_state* s) {
    imp_state& m = s_f.imp;
    bool left = left_of(s, 16000), right = right_of(s, 16000);
    // The General Options chooser. Impossible is a separate setting on top of the game's Expert:
    // right on Expert turns it on, left turns it off and leaves Expert standing.
    if (go_here() && s_go_seen && s_go_row) {
        const int v = mk_coop_setting(kSettingImpossible);
        if (right && v != 1 && !m.gr && s_go_expert) {
            mk_coop_setting_set(kSettingImpossible, 1);
            mk_opt_move_sound();
            mk_dbg("[MENU] General Options: Impossible\n");
        } else if (v == 1 && left && !m.gl) {
            mk_coop_setting_set(kSettingImpossible, 0);
            // The left press that turned Impossible off must not also move the game's own row
            // below Expert, so left is withheld until it is released.
            m.ghold = true;
            mk_opt_move_sound();
            mk_dbg("[MENU] General Options: Expert (Impossible off)\n");
        }
        if (m.ghold || (v == 1 && left)) {
            if (left) hold_left(s);
            else m.ghold = false;
        }
        m.gl = left;
        m.gr = right;
    } else {
        m.gl = m.gr = m.ghold = false;
    }
    const bool here = sc == kScreenMenu && rd32(kMmState) == kMmDifficultyRow && rd32(kMmNext) != 6 &&
                      !mk_coop_menu_on && !mk_vs_menu_on;
    if (!here) {
        if (m.on_screen) {
            m.on_screen = false;
            banner_off();
        }
        m.prev_l = m.prev_r = false;
        return;
    }
    const uint64_t now = tick();
    if (!m.on_screen) {
        m.on_screen = true;
        m.seen = now;
        // Arriving with Impossible on, the game's own difficulty has to be Expert; on any other
        // value the code below would switch the setting off again.
        if (mk_coop_setting(kSettingImpossible)) wr32(kMmDifficulty, kDiffExpert);
    }
    // Changes wait a quarter second after the screen appears. prev_l and prev_r are still updated
    // meanwhile, so a direction held through the wait needs a release before it counts.
    if (now - m.seen >= 251) {
        const bool on = mk_coop_setting(kSettingImpossible) != 0;
        if (right && !m.prev_r && !on && rd32(kMmDifficulty) == kDiffExpert) {
            mk_coop_setting_set(kSettingImpossible, 1);
            s_diff_swoosh = 3;
            mk_opt_move_sound();
            mk_dbg("[MENU] difficulty: Impossible\n");
        } else if (on && left && !m.prev_l) {
            mk_coop_setting_set(kSettingImpossible, 0);
            // As with ghold, the same left push would otherwise reach the game and move it from
            // Expert to the next difficulty down.
            m.hold_l = true;
            s_diff_swoosh = 2;
            mk_opt_move_sound();
            mk_dbg("[MENU] difficulty: Expert (Impossible off)\n");
            s->buttons &= static_cast<uint16_t>(~XPAD_DPAD_LEFT);
            s->lx = 0;
        }
    }
    if (m.hold_l) {
        if (left) hold_left(s);
        else m.hold_l = false;
    }
    if (mk_coop_setting(kSettingImpossible)) {
        if ((left || m.prev_l) && rd32(kMmDifficulty) == kDiffExpert) hold_left(s);
        if (rd32(kMmDifficulty) == kDiffExpert) {
            if (set("MK_IMPBANNER")) xbox_BannerSet("IMPOSSIBLE", "Harder than Expert: any enemy's second blow fells you");
            else xbox_BannerSet(nullptr, nullptr);
            m.banner = true;
        } else {
            // The game's row has moved off Expert by some other way, so Impossible cannot stay on.
            mk_coop_setting_set(kSettingImpossible, 0);
            banner_off();
        }
    } else {
        banner_off();
    }
    m.prev_l = left;
    m.prev_r = right;
}

// Step 17.2: START confirms a message box as A, once per press; a Load Game
// message closed that way goes back to the main menu with a B press.
void msg_latch(uint32_t sc, xbox_pad_state* s) {
    latch_state& m = s_f.msg;
    if (set("MK_NOMSGLATCH")) {
        m.back = false;
        return;
    }
    // Until START is released it is taken out of each packet, so one press closes one message and
    // does not reach whatever appears next.
    if (m.latch) {
        if (s->buttons & XPAD_START) s->buttons &= static_cast<uint16_t>(~XPAD_START);
        else m.latch = false;
    } else if (s_msg_up && (s->buttons & XPAD_START)) {
        s->buttons &= static_cast<uint16_t>(~XPAD_START);
        s->analog[XPAD_A] = 255;
        m.latch = true;
        if (sc == kScreenLoad) {
            m.back = true;
            // The clock does not start here: the B press waits until the message is gone and START
            // is released.
            m.back_t0 = 0;
        }
    }
    if (!m.back) return;
    if (sc != kScreenLoad) {
        m.back = false;
        return;
    }
    if (s_msg_up || m.latch) return;
    const uint64_t now = tick();
    if (!m.back_t0) {
        m.back_t0 = now;
        mk_dbg("[MENU] Load Game's message closed with Enter: back to the main menu\n");
    }
    const uint64_t e = now - m.back_t0;
    // B is down for just under 150 ms. back stays set until past 400 ms although nothing is
    // pressed in between; leaving the Load screen ends it sooner.
    if (e < 149) {
        s->analog[XPAD_B] = 255;
        s->packet += 0x10000u;
    }
    if (e >= 401) m.back = false;
}

int16_t stick_word(float v) {
    // Written as a negated comparison so that a NaN, which fails every comparison, ends here.
    // Converting a NaN or an out-of-range float to int16_t would be undefined.
    if (!(v > -kMaxStick)) return -kMaxStick;  // also a NaN
    if (v > kMaxStick) return kMaxStick;
    return static_cast<int16_t>(v);  // truncated towards zero
}

void mouse_steer(uint32_t p, xbox_pad_state* s) {
    // With two players only the port that the keyboard drives may be steered by the mouse, so
    // another player's stick is untouched.
    if (xbox_input_two_players && p != xbox_InputKeyboardPort()) return;
    const bool aiming = s_aim_on && pressed(s, XPAD_LT) && xbox_input_kb_lt;
    // A forward push from the keyboard is turned to the mouse's direction and keeps its strength.
    // With y = 32767, s_steer_x = 0.6 and s_steer_y = -0.8 the stick becomes x = 19660, y = 26213.
    if (!aiming && s_steer_on && xbox_input_kb_lstick && s->ly >= 3001) {
        // The strength must be taken before s->ly is overwritten below.
        float f = static_cast<float>(s->ly) / 32767.0f;
        if (f > 1) f = 1;
        s_fwd_tick = tick();
        s->lx = stick_word(s_steer_x * f * 32767.0f);
        s->ly = stick_word(-s_steer_y * f * 32767.0f);
    } else if (aiming) {
        s->lx = stick_word(s_aim_x * 32767.0f);
        s->ly = stick_word(s_aim_y * -32767.0f);
    }
}

// Step 17.4: outside play the left stick becomes a clean d-pad-like push,
// latched from radius 7000 and held down to radius 5000.
void stick_to_dpad(uint32_t p, uint32_t sc, xbox_pad_state* s) {
    int& dir = s_f.dir[p];
    if (in_play(sc) || set("MK_NO_STICKPAD")) {
        dir = 0;
        return;
    }
    const int64_t x = s->lx, y = s->ly, r2 = x * x + y * y;
    // The squares of 7000 and 5000. The gap between them keeps a stick resting near one radius
    // from flickering between pushed and released.
    const bool counting = dir == 0 ? r2 > 49000000 : r2 > 25000000;
    if (!counting) {
        dir = 0;
        return;
    }
    // Between the two radii the direction is frozen. After a push right, a stick at (4000, 4500)
    // has 36250000 and still means right; beyond 7000 the larger axis decides anew, a tie going to
    // the vertical.
    if (dir == 0 || r2 > 49000000) {
        const int64_t ax = std::llabs(x), ay = std::llabs(y);
        if (ay >= ax) dir = y > 0 ? 1 : 2;
        else dir = x < 0 ? 3 : 4;
    }
    s->lx = s->ly = 0;
    switch (dir) {
    case 1: s->ly = kFullUp; break;
    case 2: s->ly = kFullDown; break;
    case 3: s->lx = kFullDown; break;
    default: s->lx = kFullUp; break;
    }
}

void per_port(uint32_t p, uint32_t sc, bool g, xbox_pad_state* s) {
    const bool active = (s->buttons & 0x0F3F) || pressed(s, XPAD_A) || pressed(s, XPAD_B) || pressed(s, XPAD_X) ||
                        pressed(s, XPAD_Y) || s->lx > 12000 || s->lx < -12000 || s->ly > 12000 || s->ly < -12000;
    if (active) {
        // A pad held without change does not set the flag again; only active input that differs
        // from the last active packet does.
        if (!s_f.active_kept || std::memcmp(s_f.active, body(s), kBody)) s_pad_used = 1;
        std::memcpy(s_f.active, body(s), kBody);
        s_f.active_kept = true;
    }
    if (pressed(s, XPAD_LT)) s_lt_tick = tick();
    msg_latch(sc, s);
    // Steering comes before stick_to_dpad, which would otherwise have flattened the push that it
    // scales. Injected buttons come last, so they are not counted as pad use above and msg_latch
    // does not see them in this read.
    mouse_steer(p, s);
    stick_to_dpad(p, sc, s);
    if (s_inj && (g || !xbox_input_two_players)) inject(p, s);
    // Added whether or not a button is injected now, so the packet number does not fall back once
    // an injected press ends.
    s->packet += s_inj_serial * 0x100000u;
}

// Step 18: during the co-op character select the player whose turn it is
// drives player 1's cursor.
void select_turn(uint32_t p, xbox_pad_state* s) {
    if (p != (primary_raw() & 3) || s_p2t != 2 || s_pk < 2 || s_pk > 4) return;
    const int k = s_pk;
    // Player 2's turn takes port 1 when the menus read port 0, else port 0. Player 3's takes port
    // 2 and player 4's port 3.
    const uint32_t other = k == 2 ? (p == 0 ? 1u : 0u) : static_cast<uint32_t>(k - 1);
    if (k != s_f.last_k) {
        s_f.last_k = k;
        if (s_f.p2select_lines < 12) {
            s_f.p2select_lines++;
            mk_dbg("[P2SELECT] the menus read port %lu: player %d's turn takes port %lu\n",
                   static_cast<unsigned long>(p), k, static_cast<unsigned long>(other));
        }
    }
    // The pad being read already is the one whose turn it is, so there is nothing to bring in.
    if (other == p) return;
    xbox_pad_state o{};
    if (xbox_InputGetState(other, &o) != 0) return;
    if (set("MK_COOP_SELECTOWN")) {
        std::memcpy(body(s), body(&o), kBody);
        // The copy has just overwritten what per_port injected, so the injected buttons are put in
        // once more.
        if (s_inj && (p == 0 || !xbox_input_two_players)) inject(p, s);
    } else {
        merge(s, o);
    }
    s->packet += o.packet * 0x100u;
}

void map_jump_test(uint32_t p, uint32_t sc) {
    const char* value = mk_getenv("MK_COOP_MAPJUMP");
    if (p != 0 || !value || sc != kScreenMap || !map_here() || s_f.mapjump_done) return;
    const uint64_t now = tick();
    if (!s_f.mapjump_t0) s_f.mapjump_t0 = now;
    // The jump is made once, after two seconds on the map; mapjump_done then blocks it until the
    // reset.
    if (now - s_f.mapjump_t0 < 2001) return;
    s_f.mapjump_done = true;
    map_jump(std::atoi(value));
    const uint32_t place = rd32(kMapPlace);
    mk_dbg("[COOPLOCK] test: map place %d chosen%c", place < 28 ? static_cast<int>(place) : -1, '\n');
}

void beaten_levels(uint32_t sc, xbox_pad_state* s) {
    if (sc != kScreenMap) return;
    const uint32_t place = rd32(kMapPlace);
    // Only places 0 to 13 are checked against the beaten levels; any higher place keeps its A and
    // START.
    if (place >= 14 || !mk_coop_level_locked(static_cast<int>(place))) return;
    if (charsel_here() || s_nls[s_cur ^ 1] != 0) return;
    // Noted before both buttons are cleared, since the log line should appear only for a real
    // attempt to start the level.
    const bool was = pressed(s, XPAD_A) || (s->buttons & XPAD_START);
    s->analog[XPAD_A] = 0;
    s->buttons &= static_cast<uint16_t>(~XPAD_START);
    if (was && every(s_f.logs.cooplock, 1001)) mk_dbg("[COOPLOCK] level %d already beaten: not started\n", place);
}

void title_log(uint32_t p, const xbox_pad_state* s) {
    if (s_f.title_lines < 40) {
        s_f.title_lines++;
        mk_dbg("[MMIN] thread %lu (in the game's read %d) port %lu buttons %04X A %u | menu state %u item %u next %u "
               "diff %u | primary %u covers %d %d coop %d vs %d opening %d msg %d inj %05X\n",
               static_cast<unsigned long>(plat_thread_id()), s_pad_merging ? 0 : 1, static_cast<unsigned long>(p),
               s->buttons, s->analog[XPAD_A], rd32(kMmState), rd32(kMmItem), rd32(kMmNext), rd32(kMmDifficulty),
               primary_raw(), mk_coop_cover.load(), s_vs_cover ? 1 : 0, mk_coop_menu_on, mk_vs_menu_on, s_coop_opening,
               s_msg_up, s_inj);
    }
    mk_dbg("[MMIN]   pads:");
    for (uint32_t q = 0; q < 4; q++) {
        const uint32_t r = kPadRecords + kPadRecordBytes * q;
        mk_dbg(" [%d] handle %08X buttons %08X +34 %08X held %08X used %08X", static_cast<int>(q), rd32(r),
               rd32(r + 4), rd32(r + 0x34), rd32(r + 8), rd32(r + 12));
    }
    mk_dbg(" timer %.3f dt %.5f\n", static_cast<double>(mk_tick_ms()) / 1000.0, 0.0);
}

void title(uint32_t p, uint32_t sc, xbox_pad_state* s) {
    const bool now = pressed(s, XPAD_A) || (s->buttons & XPAD_START);
    if (now && !s_f.prev[p] && sc == kScreenMenu && set("MK_TITLELOG")) title_log(p, s);
    s_f.prev[p] = now;
    // On the title with no controller taken yet, the port that presses A or START becomes player
    // 1's. Its pad record must be filled in, so an empty port is not chosen.
    if (sc == kScreenMenu && rd32(kMmState) == kMmTitle && primary_raw() >= 4 && now &&
        rd32(kPadRecords + kPadRecordBytes * p) != 0 && !set("MK_TITLE_GAMEPICK")) {
        wr32(kPrimaryPort, p);
        mk_dbg("[MENU] title: player 1's controller is port %lu\n", static_cast<unsigned long>(p));
    }
}

void move_sounds() {
    play_sound(2717, -1.0f);
    play_sound(2718, 1.0f);
}

// Step 22: the Online entry beside the main list.
void online_pad(uint32_t p, uint32_t sc, xbox_pad_state* s) {
    if (!online_on()) return;
    if (sc != kScreenMenu) {
        s_on_sel = 0;
        return;
    }
    const uint32_t state = rd32(kMmState);
    if (s_on_auto > 0) {
        if (state == kMmTitle) {
            // The count is raised first, so START is down on reads 1 and 2, up on 3 to 7, down on
            // 8 to 10 and so on. The gaps turn it into separate presses that carry the title on to
            // the list.
            s_f.online_k++;
            if ((s_f.online_k & 7) <= 2) s->buttons |= XPAD_START;
            return;
        }
        if (state == kMmList) {
            s_on_auto = 0;
            mk_net_screen_req = 1;
            wr32(kMmItem, 2);
            s_on_pass = 8;
            s_on_sel = 0;
            mk_dbg("[MENU] back from an online game: the Online menu\n");
        }
    }
    // The presses on Options wait while the list still fades in (as it
    // does right after the title): it would drop them.
    if (s_on_pass == 8 && state == kMmList && rd32(kMmFadeState) == kMmFadingIn) {
        wr32(kMmItem, 2);
        clear_pad(s);
        return;
    }
    if (s_on_pass > 0) {
        // From 8 the count runs 7, 6, 5, 4 with A down, then 3, 2, 1, 0 with the pad empty. The
        // player's own input is dropped throughout, and item 2, Options, is kept chosen while the
        // list is up.
        const int left = --s_on_pass;
        if (state == kMmList) wr32(kMmItem, 2);
        clear_pad(s);
        if (left >= 4) s->analog[XPAD_A] = 255;
        return;
    }
    if (state != kMmList) {
        s_on_sel = 0;
        return;
    }
    // Bit 1 is right, 2 left, 4 confirm and 8 back. Only bits absent from this port's previous
    // read count as fresh, so a held direction acts once.
    const uint32_t bits = (right_of(s, 16000) ? 1u : 0u) | (left_of(s, 16000) ? 2u : 0u) |
                          (pressed(s, XPAD_A) || (s->buttons & XPAD_START) ? 4u : 0u) |
                          (pressed(s, XPAD_B) ? 8u : 0u);
    uint32_t& prevs = s_f.online_prevs[p & 3];
    const uint32_t fresh = bits & ~prevs;
    prevs = bits;
    if (s_on_sel) {
        if (fresh & (2u | 8u)) {
            s_on_sel = 0;
            move_sounds();
            clear_pad(s);
        } else if (fresh & 4u) {
            s_on_sel = 0;
            mk_net_screen_req = 1;
            wr32(kMmItem, 2);
            s_on_pass = 8;
            mk_dbg("[MENU] Online: its menu\n");
        } else {
            // While Online is selected the game's list still believes that it has the cursor, so
            // held or unrelated input is kept from it.
            clear_pad(s);
        }
    } else if (fresh & 1u) {
        s_on_sel = 1;
        s_on_swoosh = 1;
        move_sounds();
        mk_dbg("[MENU] Online chosen\n");
    }
}

// Here the argument is the main list's item, 4 or 5, not a page number as in option_pages.h. The
// press is left in the packet and the cursor put on item 2, so the game itself opens Options with
// that press.
void open_page(int item) {
    mk_coop_menu_on = 1;
    s_coop_opening = 1;
    s_open_t = tick();
    s_open_item = item;
    s_open_tries = 0;
    wr32(kMmItem, 2);
}

// Step 23: the main menu's added entries; the game sees Options chosen.
void mk_mm_input(uint32_t p, uint32_t sc, xbox_pad_state* s) {
    const bool now = pressed(s, XPAD_A) || (s->buttons & XPAD_START);
    uint32_t& prevs = s_f.mm_prevs[p & 3];
    const bool fresh = now && !prevs;
    prevs = now ? 1 : 0;
    if (sc != kScreenMenu || rd32(kMmState) != kMmList) return;
    const uint32_t item = rd32(kMmItem);
    if (set("MK_TEST_RAWCOOP") && (item == 4 || item == 5)) return;
    // A held press is enough for items 5 and 4, while the entries further down want a fresh one.
    // open_page moves the cursor to item 2, so the next read does not come in here again.
    if (item == 5 && now) {
        mk_vs_menu_on = 1;
        mk_vs_screen_req = 1;
        open_page(5);
        mk_dbg("[MENU] Versus chosen: into the Versus menu\n");
    } else if (item == 4 && now) {
        mk_vs_menu_on = 0;
        mk_coop_screen_req = 1;
        open_page(4);
        mk_dbg("[MENU] Co-op chosen: co-op on, into the Co-op menu\n");
        if (set("MK_TEST_EATNET")) {
            s->analog[XPAD_A] = 0;
            s->buttons &= static_cast<uint16_t>(~XPAD_START);
        }
    } else if ((item == 0 || item == 1) && fresh) {
        const char* what = item == 0 ? "New Game" : "Load Game";
        // The low bit says that New Game or Load Game was reached through the Co-op menu. It is
        // used up by one press; without it the same entries turn co-op off and start solo.
        if (s_coop_keep & 1) {
            s_coop_keep &= ~1;
            mk_coop_menu_on = 1;
            mk_dbg("[MENU] %s from the Co-op menu: co-op on\n", what);
        } else if (mk_coop_menu_on && !mk_coop_menu_go) {
            mk_coop_menu_on = 0;
            mk_vs_menu_on = 0;
            mk_vs_start_pending = 0;
            mk_dbg("[MENU] %s chosen: co-op off (solo)\n", what);
        }
    } else if (item == 6 && exit_on()) {
        if (fresh) s_exit_go = 1;
        // The game must not act on an item it does not have, so A and START are removed even on
        // reads where the press is no longer fresh.
        s->analog[XPAD_A] = 0;
        s->buttons &= static_cast<uint16_t>(~XPAD_START);
    }
}

void shop_left(uint32_t sc, xbox_pad_state* s) {
    const bool left8 = left_of(s, 8000) && !set("MK_COOP_SHOPLEFTALL");
    if (sc == kScreenShop && set("MK_COOP_SHOPLOG") && (s->buttons & 0x0F) && every(s_f.logs.shoplog, 401)) {
        const char* way = (s->buttons & XPAD_DPAD_LEFT) ? "left" : (s->buttons & XPAD_DPAD_RIGHT) ? "right"
                          : (s->buttons & XPAD_DPAD_UP) ? "up" : "down";
        mk_dbg("[SHOPLOG] %s:", way);
        for (uint32_t w = 0; w < 9; w++) mk_dbg(" +%X %X", 0x9FF8 + 4 * w, rd32(kShopLogWords + 4 * w));
        mk_dbg("\n");
    }
    if (!mk_coop_post_on() || !left8) return;
    if (sc == kScreenShop) {
        const uint32_t list = rd32(kShopListFocus), leaf = rd32(kShopLeafFocus);
        // With the list focused, or the leaf focus on 1, left would move to Replay and is
        // withheld. Otherwise it changes the level tabs and passes.
        const bool held = list != 0 || leaf == 1;
        if (every(s_f.logs.shopleft, 401))
            mk_dbg("[SHOPLEFT] left in the shop: list focus %u, leaf focus %u, page %u: %s\n", list, leaf,
                   rd32(kShopPage), held ? "held back (it goes to Replay)" : "let through (the level tabs)");
        if (held) hold_left8(s);
    } else if (sc == kScreenStats && mk_coop_post_ph == 1) {
        if (every(s_f.logs.shopleft9, 401))
            mk_dbg("[SHOPLEFT] left on player 2's stats screen: held back (it goes to Replay)\n");
        hold_left8(s);
    }
}

void b_log(uint32_t p, uint32_t sc) {
    const bool is_paused = paused(sc);
    // Only logs, and only when player 1's port is read, so that each B press is written once for
    // each pad and not once for each port polled.
    if (!xbox_input_two_players || p != primary() || (in_play(sc) && !is_paused)) return;
    const int pv = in_play(sc) && coop_is_gameover() ? 2 : is_paused ? 1 : 0;
    for (uint32_t q = 0; q < 4; q++) {
        xbox_pad_state o{};
        s_pad_merging = true;
        const uint32_t r = xbox_InputGetState(q, &o);
        s_pad_merging = false;
        const bool b = r == 0 && pressed(&o, XPAD_B);
        if (b && !s_f.was_b[q] && s_f.menuback_lines < 200) {
            s_f.menuback_lines++;
            const bool one = (sc == kScreenStats || sc == kScreenShop) && !is_paused && q != p;
            mk_dbg("[MENUBACK] screen %u paused %d: B on port %lu; the menus read port %lu%s\n", sc, pv,
                   static_cast<unsigned long>(q), static_cast<unsigned long>(p),
                   one ? " (not heard: this screen hears one pad)" : "");
        }
        s_f.was_b[q] = b;
    }
}

// Step 26: the other local pads join player 1's packet where player 1 alone
// drives the game's menus.
void menu_merge(uint32_t p, uint32_t sc, xbox_pad_state* s) {
    const bool testpad = set("MK_COOP_TESTPAD");
    const bool play = in_play(sc);
    const bool d = (paused(sc) || (play && coop_is_gameover())) && !set("MK_COOP_PAUSEONEPAD");
    const bool b = xbox_input_two_players || testpad;
    const bool from_play = s_f.befshop == kScreenPlay || s_f.befshop == kScreenPlayOther;
    // The shop or stats screens on which the other pads may join in: a shop opened from play, or
    // the co-op screens after a level in phase 3 (shop) and phase 1 (stats).
    const bool a = (sc == kScreenShop && (from_play || (mk_coop_post_on() && mk_coop_post_ph == 3))) ||
                   (sc == kScreenStats && mk_coop_post_on() && mk_coop_post_ph == 1);
    const bool coop_page = mk_opt_coop_page() != 0;
    // In running co-op play, outside scenes and the co-op page, the other pads may contribute
    // START and nothing else; a full merge would let them move player 1.
    const bool start_only = play && b && !d && !mk_vs_on() && !mk_in_scene() && !coop_page;
    const bool menu_screen = !(play || sc == kScreenStats || sc == kScreenShop);
    bool go;
    if (coop_page || (b && (menu_screen || d))) go = menus_all() || p1_deviceless() || start_only || (b && a);
    else go = b && (a || start_only);
    // Everything is merged into player 1's packet, so the reads of the other ports leave here
    // unchanged.
    if (!go || p != primary() || set("MK_COOP_PAGEONEPAD")) return;
    for (uint32_t q = 0; q < 4; q++) {
        if (q == p) continue;
        xbox_pad_state o{};
        if (testpad) {
            if (q != 1) continue;
            coop_test_pad(&o);
        } else {
            s_pad_merging = true;
            const uint32_t r = xbox_InputGetState(q, &o);
            s_pad_merging = false;
            if (r != 0) continue;
        }
        // shop_left has already run on player 1's packet, so the same left has to be removed from
        // each joining pad here, or the merge would bring it back.
        if (a && !from_play && (sc == kScreenStats || rd32(kShopListFocus) != 0 || rd32(kShopLeafFocus) == 1))
            hold_left8(&o);
        // Each port's number is shifted differently, by 8 bits for port 0, 12 for port 1, 16 for
        // port 2 and 20 for port 3, so new input on any of them shows in the sum.
        const uint32_t number = o.packet << (4 * q + 8);
        if (start_only) {
            if (o.buttons & XPAD_START) {
                s->buttons |= XPAD_START;
                s->packet += number;
                if (every(s_f.logs.menumerge_start, 1001))
                    mk_dbg("[MENUMERGE] port %lu's Start pauses the game\n", static_cast<unsigned long>(q));
            }
            continue;
        }
        if (o.buttons && !coop_page && every(s_f.logs.menumerge, 2001))
            mk_dbg("[MENUMERGE] screen %u: port %lu's buttons %04X go to the menus (player 1 on port %lu)\n", sc,
                   static_cast<unsigned long>(q), o.buttons, static_cast<unsigned long>(p));
        merge(s, o);
        s->packet += number;
    }
}

// Step 27: players 3 and 4's upgrade entries in the co-op pause menu.
void coop_pause_p2upg_pad(uint32_t p, xbox_pad_state* s) {
    const uint32_t a = pressed(s, XPAD_A) ? 1 : 0;
    const bool fresh = a && !s_f.upg_prev[p];
    s_f.upg_prev[p] = a;
    if (!fresh || !heard(p) || !coop_paused_now()) return;
    const uint32_t cursor = rd32(kPauseCursor), count = rd32(kPauseCount);
    // The added entries start at cursor 3, after the first three. An empty or stale menu, with a
    // count below 4 or a cursor past the end, is left alone.
    if (cursor < 3 || count < 4 || cursor >= count) return;
    mk_coop_px_upg_go(static_cast<int>(cursor - 3));
    // The A press stays in the packet, so the cursor is moved to entry 2 for the game to act on
    // instead of an added entry.
    wr32(kPauseCursor, 2);
}

}  // namespace

void pad_filter(uint32_t p, xbox_pad_state* s) {
    // A nested read made by b_log or menu_merge: the packet goes back without any step applied.
    if (s_pad_merging) return;
    const uint32_t sc = screen();
    const bool low = p < 4;
    if (mk_vs_return && set("MK_VSNAVLOG") && every(s_f.logs.vsnav, 501))
        mk_dbg("[VSNAV] port %lu (primary %u) screen %u return %d\n", static_cast<unsigned long>(p), primary_raw(), sc,
               mk_vs_return);
    // Clearing must come before vs_return_nav and p1_script, whose synthesised presses would
    // otherwise be wiped together with the player's.
    if (low && (mk_coop_cover || s_vs_cover) && !set("MK_COVER_INPUT")) clear_pad(s);
    if (low && (mk_vs_return || mk_vs_played)) vs_return_nav(sc, s);
    if (low && set("MK_P1SCRIPT")) p1_script(p, s);
    if (low && set("MK_PADSEEN")) pad_seen(p, sc, s);
    if (low) {
        cheat_stick(sc, s);
        unpause_pulses(p, sc, s);
        vs_pause_restart_pad(p, sc, s);
        lobby_start(p, sc, s);
        coop_pause_tele_pad(p, s);
        const bool p1 = p == 0 || p == primary_raw();
        // The test stick replaces player 1's left stick during play. It has to come before
        // per_port, whose mouse steering may still change it.
        if (mk_p1_autostick_on.load() && p1 && in_play(sc)) {
            const uint32_t word = mk_p1_autostick.load();
            s->lx = vs_autostick_x(word);
            s->ly = vs_autostick_y(word);
            s->packet += 0x10000u;
        }
        if (p1) imp_screen(sc, s);
    }
    // The poll count and the rest; ports above 3 join here.
    if (p == 0 || p == primary_raw()) s_polls++;
    const bool g = p == 0;
    if (set("MK_MOUSELOG")) {
        if (s_f.mouse_calls[p & 3]++ % 600 == 0)
            mk_dbg("[MOUSE] filter port %lu (player 1 on %u), inj %05X\n", static_cast<unsigned long>(p), primary_raw(),
                   s_inj);
    }
    if (low) {
        per_port(p, sc, g, s);
        select_turn(p, s);
        map_jump_test(p, sc);
        beaten_levels(sc, s);
        title(p, sc, s);
    }
    // This goes before mk_mm_input because it can empty the pad and move the list to item 2, after
    // which the same press does not also choose an entry there.
    online_pad(p, sc, s);
    mk_mm_input(p, sc, s);
    shop_left(sc, s);
    // Not updated in the shop, so menu_merge just below can still see which screen led into it.
    if (sc != kScreenShop) s_f.befshop = sc;
    if (low) {
        b_log(p, sc);
        menu_merge(p, sc, s);
        coop_pause_p2upg_pad(p, s);
    }
    // The Options pages see the packet only now, with the injected presses and the other players'
    // pads already in it.
    mk_opt_filter(p, s);
    mk_hero_size_filter(p, s);
}

void pad_filter_reset_for_tests() {
    s_pad_merging = s_vs_cover = false;
    s_vs_unpause = s_p2t = s_pk = s_pad_used = 0;
    s_lt_tick = s_cheat_t = s_fwd_tick = 0;
    s_f = {};
    // Forgetting the cached answers lets the next test run with other environment variables.
    s_menus_all = s_online_on = -1;
    scripted_input_reset_for_tests();
}
