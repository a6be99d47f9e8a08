// The player-context wrappers: 48 guest methods of characters, cameras and
// weapons that read "the player" from guest globals, each run in the context
// of the player who owns its `this`. Most are the bare pattern; the
// renderable members, the character draw, the attachment show, the ground
// step, the position set and the hero update's empty stub add steps of
// their own. Game thread only.
#include "mods/coop/coop_words.h"
#include "mods/coop/coop_wrap.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/coop_probe.h"
#include "mods/fixes/game_words.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using coop_words::kPlayer;

int coop_rend_n;                       // not per player
uint32_t coop_rend_o[kCoopRendMax];    // not per player
uint32_t coop_rend_t[kCoopRendMax];    // not per player
uint32_t coop_rend_v[kCoopRendMax];    // not per player
uint32_t mk_p1_setpos_from;            // not per player
uint32_t coop_wv_o[kCoopWvMax];        // not per player
int coop_wv_n;                         // not per player

namespace {

constexpr uint32_t kFlags = 0x110;
constexpr uint32_t kMachine = 0x3F8;

// An object pointer: guest RAM above the first 64 KB, or contiguous memory.
bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
// A real pointer whose word is mapped, so that reading it cannot fault.
bool followable(uint32_t p) { return real(p) && fixes::readable(p); }

// Player 1's character as the guest has it now: the guest player pointer
// while his bytes are live, his saved pointer while a context is.
uint32_t player1_character() { return (coop_depth & 1) ? coop_s1_player() : rd32(kPlayer); }

bool in_list(uint32_t object, const uint32_t* list, int n) {
    for (int i = 0; i < n; i++)
        if (list[i] == object) return true;
    return false;
}

// The stack word `offset` bytes above the guest stack pointer.
uint32_t stack_word(uint32_t offset) { return rd32(g_esp + offset); }

// Answers a call that must not run: the return address and the one stack
// argument removed, nothing else touched.
void skip_call_of_one_argument() { g_esp += 8; }

}  // namespace

void coop_wrap_hooked(uint32_t fn, int k, void (*body)()) {
    mk_coop_p1_pre(g_ecx, fn);
    coop_probe_method(k, g_ecx);
    body();
    mk_coop_p1_post();
}

void coop_wrap_call(uint32_t fn, int k, void (*body)()) {
    const int entered = mk_coop_enter(g_ecx, fn);
    coop_wrap_hooked(fn, k, body);
    if (entered) mk_coop_leave();
}

namespace {

int s_wv_lines;      // not per player: 200 lines in all
int s_wv_on = -1;    // not per player: MK_COOP_WPNVIS, read once
int s_gs_on = -1;    // not per player: MK_GSLOG, read once

}  // namespace

void coop_wv_call(const char* text) {
    if (s_wv_on < 0) s_wv_on = mk_getenv("MK_COOP_WPNVIS") ? 1 : 0;
    const uint32_t self = g_ecx;
    const int watched = coop_wv_n < kCoopWvMax ? coop_wv_n : kCoopWvMax;
    if (!s_wv_on || s_wv_lines >= 200 || !in_list(self, coop_wv_o, watched)) return;
    s_wv_lines++;
    mk_dbg("[WPNVIS] t %u %s on %08X arg %08X from %08X %08X %08X %08X slot %d, +110 %08X\n", coop_now(), text, self,
           stack_word(4), stack_word(0), stack_word(16), stack_word(32), stack_word(48), coop_slot_cur,
           followable(self) ? rd32(self + kFlags) : 0u);
}

// The renderable block's address, the two flag setters and the colour
// record of an actor.
void sub_000524E0() {
    coop_wv_call("524E0");
    coop_wrap<0x000524E0, 0, sub_000524E0_gen>();
}
void sub_00052520() {
    coop_wv_call("52520");
    coop_wrap<0x00052520, 1, sub_00052520_gen>();
}
void sub_00052550() {
    coop_wv_call("52550");
    coop_wrap<0x00052550, 2, sub_00052550_gen>();
}
void sub_000525A0() {
    coop_wv_call("525A0");
    coop_wrap<0x000525A0, 4, sub_000525A0_gen>();
}

namespace {

COOP_PP(int, s_show_lines, 0);
COOP_PP(int, s_kept_drawn_lines, 0);

constexpr uint32_t kMovesHideSite = 0x000B1E39;  // the moves code's hide of a part

// One of the live extra player's own objects; its attachment slot in *slot.
bool own_object(uint32_t object, uint32_t* slot) {
    const int n = coop_np2w < kCoopP2Objects ? coop_np2w : kCoopP2Objects;
    for (int i = 0; i < n; i++)
        if (coop_p2w[i] == object) {
            if (slot) *slot = coop_p2w_slot[i];
            return true;
        }
    return false;
}

// The twin's own moves hiding the hand weapon he shows while he looks
// unlike player 1: his part stays drawn.
bool keeps_twin_drawn(uint32_t self, bool hides) {
    if (!hides || vavodo_caller_ra() != kMovesHideSite) return false;
    const uint32_t twin = coop_twin, p1 = coop_first_char;
    if (!followable(twin) || twin != rd32(kPlayer) || !followable(p1)) return false;
    if (rd32(twin + kMachine) == rd32(p1 + kMachine) || mk_getenv("MK_COOP_NOP2SHOW")) return false;
    uint32_t slot = 0;
    return own_object(self, &slot) && slot <= 1;
}

void note_shown_or_hidden(uint32_t self, bool shows) {
    int i = 0;
    while (i < coop_rend_n && coop_rend_o[i] != self) i++;
    if (i == coop_rend_n) {
        if (coop_rend_n < kCoopRendMax)
            coop_rend_n++;
        else
            i = static_cast<int>(coop_now() & (kCoopRendMax - 1));
    }
    coop_rend_o[i] = self;
    coop_rend_v[i] = shows ? 0x20000u : 0u;
    coop_rend_t[i] = coop_now() | 1;
}

}  // namespace

// Shows (byte argument nonzero) or hides a renderable part.
void sub_00052570() {
    coop_wv_call("52570");
    const uint32_t self = g_ecx;
    const uint32_t part = vavodo_arg(0) & 0xFF;
    if (mk_getenv("MK_COOP_SHOWLOG") && s_show_lines < 30 && own_object(self, nullptr)) {
        s_show_lines++;
        mk_dbg("[SHOWLOG] t %u %08X (slot %d) renderable %u, from %08X %08X %08X %08X, player %08X\n", coop_now(), self,
               coop_slot_cur, part, stack_word(0), stack_word(16), stack_word(32), stack_word(48), rd32(kPlayer));
    }
    if (keeps_twin_drawn(self, part == 0)) {
        if (s_kept_drawn_lines < 4) {
            s_kept_drawn_lines++;
            mk_dbg("[COOPWEAPON] player 2's moves hide his %08X: kept drawn\n", self);
        }
        skip_call_of_one_argument();
        return;
    }
    if (real(self)) note_shown_or_hidden(self, part != 0);
    coop_wrap<0x00052570, 3, sub_00052570_gen>();
}

// The two camera methods that follow the player.
void sub_000685E0() { coop_wrap<0x000685E0, 9, sub_000685E0_gen>(); }
void sub_000695F0() { coop_wrap<0x000695F0, 10, sub_000695F0_gen>(); }

namespace {

COOP_PP(uint32_t, s_draw_all, 0);
COOP_PP(uint32_t, s_draw_p1, 0);
COOP_PP(uint32_t, s_draw_p2, 0);
COOP_PP(uint32_t, s_draw_t, 0);
COOP_PP(int, s_p1_drawn, 0);

void count_draw(uint32_t self) {
    const uint32_t p1 = player1_character();
    s_draw_all++;
    if (self == p1) {
        s_draw_p1++;
        if (!s_p1_drawn) {
            s_p1_drawn = 1;
            mk_dbg("[DRAWLOG] P1 drawn from %06X, %06X\n", stack_word(0), stack_word(4));
        }
    }
    if (coop_p2 && self == coop_p2) s_draw_p2++;
    const uint32_t now = coop_now();
    if (s_draw_t == 0) {
        s_draw_t = now | 1;
    } else if (coop_age(now, s_draw_t) >= 2000) {
        mk_dbg("[DRAWLOG] 7FB90 calls: all %u P1 %u P2 %u\n", s_draw_all, s_draw_p1, s_draw_p2);
        s_draw_all = s_draw_p1 = s_draw_p2 = 0;
        s_draw_t = now | 1;
    }
}

}  // namespace

// A character's draw.
void sub_0007FB90() {
    if (mk_getenv("MK_DRAWLOG")) count_draw(g_ecx);
    coop_wrap<0x0007FB90, 12, sub_0007FB90_gen>();
}

void sub_000801A0() { coop_wrap<0x000801A0, 13, sub_000801A0_gen>(); }
void sub_00080E50() { coop_wrap<0x00080E50, 14, sub_00080E50_gen>(); }
void sub_000813F0() { coop_wrap<0x000813F0, 15, sub_000813F0_gen>(); }
void sub_00081440() { coop_wrap<0x00081440, 16, sub_00081440_gen>(); }

namespace {

COOP_PP(int, s_gone_lines, 0);

// A character whose class table no longer looks like one: the object was
// freed and its memory reused. Unmapped words count as gone too.
bool character_gone(uint32_t self) {
    if (!followable(self)) return true;
    const uint32_t table = rd32(self);
    if (table < 0x00012000u || table > 0x008E4B1Fu || !fixes::readable(table)) return true;
    const uint32_t first = rd32(table);
    return first < 0x00012000u || first > 0x0016FF9Fu;
}

}  // namespace

// Shows or hides a character's attachment.
void sub_000815F0() {
    const uint32_t self = g_ecx;
    if (!mk_getenv("MK_ATTACHNOCHECK") && character_gone(self)) {
        if (s_gone_lines < 8) {
            s_gone_lines++;
            mk_dbg("[ATTACH] show/hide (0x815F0) of a character already gone (%08X): left out\n", self);
        }
        skip_call_of_one_argument();
        return;
    }
    coop_wrap<0x000815F0, 17, sub_000815F0_gen>();
}

void sub_00081C60() { coop_wrap<0x00081C60, 18, sub_00081C60_gen>(); }

namespace {

// A float argument's target, or -999 when the word points at nothing mapped.
double pointed_float(uint32_t p) { return followable(p) ? static_cast<double>(rdf(p)) : -999.0; }

}  // namespace

// A character's step onto the ground's height: with MK_GSLOG, a height jump
// above 0.3 is logged with the step's arguments.
void sub_000821F0() {
    if (s_gs_on < 0) s_gs_on = mk_getenv("MK_GSLOG") ? 1 : 0;
    if (!s_gs_on || !followable(g_ecx)) {
        coop_wrap<0x000821F0, 19, sub_000821F0_gen>();
        return;
    }
    const uint32_t self = g_ecx;
    const uint32_t args[4] = {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)};
    const float before = rdf(self + 0xF8);
    coop_wrap<0x000821F0, 19, sub_000821F0_gen>();
    const float after = rdf(self + 0xF8);
    if (std::fabs(static_cast<double>(after) - static_cast<double>(before)) > 0.3)
        mk_dbg("[GS] %u %08X %.3f %.3f z %.3f -> %.3f  args %08X %08X %08X %08X (%.3f %.3f %.3f %.3f) v %.3f\n", mk_lvl_ms,
               self, rdf(self + 0xF0), rdf(self + 0xF4), before, after, args[0], args[1], args[2], args[3],
               pointed_float(args[0]), pointed_float(args[1]), pointed_float(args[2]), pointed_float(args[3]),
               rdf(self + 0x2B4));
}

void sub_00082670() { coop_wrap<0x00082670, 20, sub_00082670_gen>(); }
void sub_000826A0() { coop_wrap<0x000826A0, 21, sub_000826A0_gen>(); }
void sub_00082D60() { coop_wrap<0x00082D60, 22, sub_00082D60_gen>(); }
void sub_00082D70() { coop_wrap<0x00082D70, 23, sub_00082D70_gen>(); }
void sub_000840C0() { coop_wrap<0x000840C0, 24, sub_000840C0_gen>(); }
void sub_000843F0() { coop_wrap<0x000843F0, 26, sub_000843F0_gen>(); }
void sub_00086120() { coop_wrap<0x00086120, 28, sub_00086120_gen>(); }
void sub_00086140() { coop_wrap<0x00086140, 29, sub_00086140_gen>(); }
void sub_00086490() { coop_wrap<0x00086490, 30, sub_00086490_gen>(); }

namespace {

constexpr int kSetposCallers = 8;
COOP_PP(uint32_t, s_setpos_ra[kSetposCallers], {});
COOP_PP(uint32_t, s_setpos_n[kSetposCallers], {});
COOP_PP(int, s_setpos_used, 0);
COOP_PP(uint32_t, s_setpos_t, 0);

void count_setpos(uint32_t self, uint32_t ra) {
    int i = 0;
    while (i < s_setpos_used && s_setpos_ra[i] != ra) i++;
    if (i == s_setpos_used && s_setpos_used < kSetposCallers) s_setpos_ra[s_setpos_used++] = ra;
    if (i < s_setpos_used) s_setpos_n[i]++;
    const uint32_t now = coop_now();
    if (s_setpos_t != 0 && coop_age(now, s_setpos_t) < 3000) return;
    s_setpos_t = now | 1;
    char line[512];
    int at = std::snprintf(line, sizeof line, "[SETPOS] P1 at %.1f %.1f %.1f <- %.1f %.1f %.1f from %06X; callers:",
                           rdf(self + 0xF0), rdf(self + 0xF4), rdf(self + 0xF8), vavodo_argf(0), vavodo_argf(1),
                           vavodo_argf(2), ra);
    for (int k = 0; k < s_setpos_used && at < static_cast<int>(sizeof line); k++)
        at += std::snprintf(line + at, sizeof line - at, " %06X x%u", s_setpos_ra[k], s_setpos_n[k]);
    mk_dbg("%s\n", line);
}

}  // namespace

// Sets a character's position (three floats).
void sub_000865D0() {
    const uint32_t self = g_ecx;
    if (real(self) && self == player1_character()) {
        mk_p1_setpos_from = vavodo_caller_ra();
        if (mk_getenv("MK_SETPOSLOG")) count_setpos(self, mk_p1_setpos_from);
    }
    coop_wrap<0x000865D0, 31, sub_000865D0_gen>();
}

void sub_00086900() { coop_wrap<0x00086900, 32, sub_00086900_gen>(); }
void sub_00086980() { coop_wrap<0x00086980, 33, sub_00086980_gen>(); }
void sub_000869A0() { coop_wrap<0x000869A0, 34, sub_000869A0_gen>(); }
void sub_000869C0() { coop_wrap<0x000869C0, 35, sub_000869C0_gen>(); }
void sub_00086AF0() { coop_wrap<0x00086AF0, 36, sub_00086AF0_gen>(); }
void sub_00086B30() { coop_wrap<0x00086B30, 37, sub_00086B30_gen>(); }

// Weapons: the two vector copies, and two further methods.
void sub_0008CEF0() { coop_wrap<0x0008CEF0, 38, sub_0008CEF0_gen>(); }
void sub_0008CF20() { coop_wrap<0x0008CF20, 39, sub_0008CF20_gen>(); }
void sub_0008CF50() { coop_wrap<0x0008CF50, 40, sub_0008CF50_gen>(); }
void sub_0008D070() { coop_wrap<0x0008D070, 41, sub_0008D070_gen>(); }

// The addresses of members +0x140, +0x150, +0x130 and the setters of the
// first two.
void sub_00092300() { coop_wrap<0x00092300, 42, sub_00092300_gen>(); }
void sub_00092310() { coop_wrap<0x00092310, 43, sub_00092310_gen>(); }
void sub_00092320() { coop_wrap<0x00092320, 44, sub_00092320_gen>(); }
void sub_00092330() { coop_wrap<0x00092330, 45, sub_00092330_gen>(); }
void sub_00092360() { coop_wrap<0x00092360, 46, sub_00092360_gen>(); }

void sub_00097860() { coop_wrap<0x00097860, 47, sub_00097860_gen>(); }

// The hero update's empty stub: counted only, never in another context.
void sub_0009D3B0() {
    coop_probe_method(48, g_ecx);
    sub_0009D3B0_gen();
}

// World helpers the scripts call, and a stub that answers true.
void sub_000DD6A0() { coop_wrap<0x000DD6A0, 49, sub_000DD6A0_gen>(); }
void sub_000DE700() { coop_wrap<0x000DE700, 50, sub_000DE700_gen>(); }
void sub_000DE710() { coop_wrap<0x000DE710, 51, sub_000DE710_gen>(); }
void sub_000DEF00() { coop_wrap<0x000DEF00, 52, sub_000DEF00_gen>(); }
void sub_000DF6D0() { coop_wrap<0x000DF6D0, 53, sub_000DF6D0_gen>(); }
void sub_000E9100() { coop_wrap<0x000E9100, 54, sub_000E9100_gen>(); }

void coop_wrappers_reset_for_tests() {
    coop_rend_n = 0;
    std::memset(coop_rend_o, 0, sizeof coop_rend_o);
    std::memset(coop_rend_t, 0, sizeof coop_rend_t);
    std::memset(coop_rend_v, 0, sizeof coop_rend_v);
    mk_p1_setpos_from = 0;
    std::memset(coop_wv_o, 0, sizeof coop_wv_o);
    coop_wv_n = 0;
    s_wv_lines = 0;
    s_wv_on = s_gs_on = -1;
    coop_character_reset_for_tests();
}
