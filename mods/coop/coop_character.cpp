// Per-player overrides of character functions: the player's component
// update runs once for player 1 and once for every extra player in his
// context; the input-event method carries the versus guard break and
// knock-back; the actor registration feeds the co-op lists; the difficulty
// queries answer with the co-op difficulty. Game thread only.
#include "mods/coop/coop_character.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/coop_probe.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_swing.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"

using coop_words::kHeroClass;
using coop_words::kWeaponClass;
using coop_words::kPlayer;
using coop_words::kPlayerBody;

// Index 0 is player 1 and index 1 the character in coop_p2: the blocks counted in a row, the time
// of the last block, and the time of the last guard break.
int vs_guard_n[2];
uint32_t vs_guard_t[2];
uint32_t vs_guard_broke[2];

namespace {

constexpr uint32_t kDifficulty = 0x004AB69C;     // the game's difficulty byte
constexpr uint32_t kScreenWord = 0x004AD050;     // the application's screen id
constexpr uint32_t kLevelNumber = 0x001BB2A4;
constexpr uint32_t kInputComponent = 0x3D8;
constexpr uint32_t kX = 0xF0, kY = 0xF4, kZ = 0xF8, kRole = 0x114, kState = 0x408, kFlags2 = 0x49C;
constexpr uint32_t kUpdateRa = 0x00054E70;  // the fake return address of the extra updates

// Null and small values fall below the range, so an unset pointer fails here.
bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
// The range test comes first, so fixes::readable() is asked about in-range addresses only.
bool followable(uint32_t p) { return real(p) && fixes::readable(p); }

// Player 1's character as the guest has it now (his saved pointer while an
// extra player's context is live).
uint32_t player1_character() { return (coop_depth & 1) ? coop_s1_player() : rd32(kPlayer); }
// Either match is enough, so player 1 is still recognised while the recorded first character and
// the game's own pointer differ. real() goes first so that a zero argument cannot match an unset
// pointer.
bool is_player1(uint32_t c) { return real(c) && (c == coop_first_char || c == player1_character()); }

}  // namespace

// --- The player's component update ---

namespace {

COOP_PP(double, s_step_sum, 0.0);
COOP_PP(int, s_step_calls, 0);

// The game's update (`body`) of the live extra player's component, in his
// context: his ranges and record swapped in and out, no popups handed over.
void update_extra_component(void (*body)()) {
    // Taken before the push below, so the restore at the end also brings g_esp and g_ecx back to
    // the caller's values, whatever body() did to them.
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    coop_ctx_swap_in();
    // Bit 0 means an extra player's context is live: player1_character() then reads the saved
    // pointer, and sub_00054E70 starts no further extra update.
    coop_depth = 1;
    const uint32_t him = coop_p2;
    const float x0 = rdf(him + kX), y0 = rdf(him + kY);
    // The body is entered directly, so the guest call is set up by hand: a return address on the
    // stack and the component in ecx. The component is read after the swap in, because kPlayerBody
    // has to be the extra player's by then.
    g_esp -= 4;
    wr32(g_esp, kUpdateRa);
    g_ecx = rd32(kPlayerBody);
    body();
    const double dx = static_cast<double>(rdf(him + kX)) - x0, dy = static_cast<double>(rdf(him + kY)) - y0;
    // Squared distance in x and y, without z: a step of 3 in x and 4 in y adds 25. A sum near zero
    // over 120 calls means that he hardly moved.
    s_step_sum += dx * dx + dy * dy;
    if (++s_step_calls >= 120) {
        mk_dbg("[COOP2]          P2 component update: sum of squared steps over 120 calls %.4f\n", s_step_sum);
        s_step_sum = 0.0;
        s_step_calls = 0;
    }
    coop_ctx_swap_out();
    coop_depth = 0;
    vavodo_restore_gprs(saved);
}

}  // namespace

// The game's update runs first, between the player 1 pre and post steps, and then once more for
// each extra player. Outside mode 3 the loop makes one pass and leaves the slot alone. In mode 3
// with three players n is 2, so slots 0 and 1 are selected in turn and slot 0 is selected again at
// the end, as later code expects.
void sub_00054E70() {
    // Kept now, because the update is free to change g_ecx and the loop still needs to know whose
    // component this was.
    const uint32_t o = g_ecx;
    const bool players = o == rd32(kPlayerBody);
    mk_coop_p1_pre(players ? rd32(kPlayer) : 0u, 0x00054E70);
    sub_00054E70_gen();
    mk_coop_p1_post();
    int n = 1;
    if (players && !(coop_depth & 1) && coop_mode() == 3) n = mk_coop_nplayers() - 1;
    for (int i = 0; i < n; i++) {
        if (n != 1) coop_slot_set(i);
        // Tested again on each pass, since coop_p2 goes with the slot and the update may have
        // changed the player words. A character who already is the current player is skipped, or
        // he would be updated twice.
        if (coop_p2 && !(coop_depth & 1) && o == rd32(kPlayerBody) && rd32(kPlayer) != coop_p2)
            update_extra_component(sub_00054E70_gen);
    }
    if (n > 1) coop_slot_set(0);
}

// --- Character input events ---

namespace {

constexpr int kEvents = 64;
constexpr int kBlock = 18, kStagger = 5, kKnockBack = 3;

// Numbers start at 1; callers treat 0 as nobody and subtract 1 to index a table.
int player_number(uint32_t c) {
    if (is_player1(c)) return 1;
    return mk_coop_player_of(c);
}

// The code addresses on the guest stack, at most eight, for the input logs.
int stack_code(uint32_t (&out)[8]) {
    int n = 0;
    // Looks at 64 stack words and picks them by value alone, so plain data that happens to lie in
    // the code range is listed too.
    for (uint32_t at = g_esp; at < g_esp + 256 && n < 8; at += 4) {
        const uint32_t w = rd32(at);
        if (w >= 0x00012000u && w <= 0x0016FFFFu) out[n++] = w;
    }
    // The log prints all eight entries, so the unused ones must hold something.
    for (int i = n; i < 8; i++) out[i] = 0;
    return n;
}

// MK_COOP_PXINPLOG: the events of the four players, counted in one table.
uint32_t s_px_counts[4][kEvents];  // not per player: the table of all four
uint32_t s_px_dump_t;              // not per player
COOP_PP(int, s_px_lines_30, 0);
COOP_PP(int, s_px_lines_11, 0);
COOP_PP(int, s_px1_lines_30, 0);  // player 1's, kept in the slot he is seen from
COOP_PP(int, s_px1_lines_11, 0);

void count_player_input(uint32_t c, uint32_t e) {
    const int player = player_number(c);
    if (player < 1 || player > 4) return;
    if (e < kEvents) s_px_counts[player - 1][e]++;
    if (e == 30 || e == 11) {
        // Player 1 has his own line counts, so his events do not use up the four lines of the
        // extra player in the same slot.
        int& lines = player == 1 ? (e == 30 ? s_px1_lines_30 : s_px1_lines_11) : (e == 30 ? s_px_lines_30 : s_px_lines_11);
        if (lines < 4) {
            lines++;
            uint32_t code[8];
            stack_code(code);
            mk_dbg("[PXINP] P%d input %u from %X %X %X %X %X %X %X %X (slot %d depth %d player %08X)\n", player, e,
                   code[0], code[1], code[2], code[3], code[4], code[5], code[6], code[7], coop_slot_cur, coop_depth,
                   rd32(kPlayer));
        }
    }
    const uint32_t now = coop_now();
    // The first counted event only starts the clock. The `| 1` keeps a stored time from being 0,
    // which stands for not started.
    if (s_px_dump_t == 0) {
        s_px_dump_t = now | 1;
        return;
    }
    // The dump hangs on an event arriving, so a quiet spell delays it. The counts are not cleared
    // afterwards: each dump shows running totals.
    if (coop_age(now, s_px_dump_t) < 10000) return;
    s_px_dump_t = now | 1;
    for (int p = 0; p < 4; p++) {
        // 14 characters cover the longest entry, such as " 63=4294967295", and one more holds the
        // terminator.
        char line[kEvents * 14 + 1];
        int at = 0;
        line[0] = 0;
        for (int k = 0; k < kEvents; k++)
            if (s_px_counts[p][k])
                at += std::snprintf(line + at, sizeof line - at, " %d=%u", k, s_px_counts[p][k]);
        mk_dbg("[PXINP] P%d:%s\n", p + 1, line);
    }
}

// Text that is not a number gives 0, and with 0 the first block already breaks the guard.
int guard_blocks() {
    const char* v = mk_getenv("MK_VS_GUARDN");
    return v ? std::atoi(v) : 4;
}

// Versus: the block after four blocks in a row, each within 3 s of the
// previous, becomes a stagger (the stacked event 5).
void guard_break(uint32_t c, uint32_t e) {
    const int p = c == coop_p2 && coop_p2 ? 1 : 0;
    // A stagger coming from the game ends the row, so the next block counts as the first.
    if (e == kStagger) {
        vs_guard_n[p] = 0;
        return;
    }
    const uint32_t now = coop_now();
    const uint32_t since = now - vs_guard_t[p];
    if (since > 3000) vs_guard_n[p] = 0;
    // Block events less than about 150 ms apart still count towards the break, but do not repeat
    // the clang.
    if (since > 150) vs_clang(c);
    vs_guard_t[p] = now;
    // With the default of 4, the first four blocks find 0, 1, 2 and 3 here and return below; the
    // fifth finds 4 and breaks the guard.
    const int before = vs_guard_n[p];
    vs_guard_n[p] = before + 1;
    if (before < guard_blocks()) return;
    vs_guard_n[p] = 0;
    vs_guard_broke[p] = now | 1;
    // Overwrites the argument on the guest stack, which the game's method reads afterwards, so it
    // handles a stagger in place of the block.
    vavodo_set_arg(0, kStagger);
    mk_dbg("[VS] P%d's guard broken (%d blocks in a row)\n", p ? coop_slot_cur + 2 : 1, before + 1);
}

// Players 3 and 4 take part only when mk_vs_tdm() holds. mk_vs_kb_in() takes a number counted from
// 0, hence d - 1.
void knock_back(uint32_t c) {
    const int d = player_number(c);
    if (d && mk_vs_on() && (d < 3 || mk_vs_tdm())) mk_vs_kb_in(d - 1);
}

// 0 doubles as "not a combo input", which the combo log uses as its test.
int combo_number(uint32_t e) {
    switch (e) {
    case 24: return 1;
    case 39: return 2;
    case 54: return 3;
    case 56: return 4;
    case 60: return 5;
    default: return 0;
    }
}

// The events of player 2 worth a line: the hits, blocks and the combo inputs.
bool p2_event_logged(uint32_t e) {
    switch (e) {
    case 3: case 5: case 11: case 18: case 24: case 30: case 39: case 54: case 56: case 60: return true;
    default: return false;
    }
}

COOP_PP(int, s_combo_lines, 0);
COOP_PP(int, s_inp2_lines, 0);
COOP_PP(int, s_coopinp_lines, 0);

void clone_diagnostics(uint32_t c, uint32_t e) {
    if (mk_getenv("MK_COOP_COMBOLOG") && combo_number(e) && s_combo_lines < 5000) {
        s_combo_lines++;
        int32_t g[8];
        for (int i = 0; i < 8; i++) g[i] = static_cast<int32_t>(rd32(0x0043B264 + 4 * i));
        mk_dbg("[COMBO] t %u INP_COMBO%d on %s (from %06X) in %s context | block 264..283: %d %d %d %d %d %d %d %d | "
               "grade 1B1078 %d\n",
               coop_now(), combo_number(e), coop_nm(c), vavodo_caller_ra(), (coop_depth & 1) ? "P2" : "P1", g[0], g[1],
               g[2], g[3], g[4], g[5], g[6], g[7], static_cast<int32_t>(rd32(0x001B1078)));
    }
    if (mk_getenv("MK_INPLOG2") && c == rd32(kPlayer) && s_inp2_lines < 6000) {
        s_inp2_lines++;
        mk_dbg("[INP2] t %u input %u state %u from %06X depth %d\n", coop_now(), e, rd32(c + kState),
               vavodo_caller_ra(), coop_depth);
    }
    if (mk_getenv("MK_COOP_INPLOG") && s_coopinp_lines < 3000) {
        const int player = player_number(c);
        // Player 1 gets every event but four, the extra players only the listed ones, and a
        // character who is nobody's (0) gets no line.
        const bool logged = player == 1 ? (e != 9 && e != 37 && e != 59 && e != 63) : player >= 2 && p2_event_logged(e);
        if (logged) {
            s_coopinp_lines++;
            mk_dbg("[COOPINP] t %lu P%d input %u state %u\n", static_cast<unsigned long>(coop_now()), player, e,
                   rd32(c + kState));
        }
    }
}

}  // namespace

// ecx points at the input component inside the character, so the character starts 0x3D8 lower:
// 0x005003D8 gives 0x00500000. The checks run before the game's method because guard_break() may
// replace the event it is about to read. An address that cannot be followed skips them, yet the
// method still runs.
void sub_00053090() {
    const uint32_t c = g_ecx - kInputComponent;
    const uint32_t e = vavodo_arg(0);
    if (followable(c)) {
        if (mk_getenv("MK_COOP_PXINPLOG")) count_player_input(c, e);
        if ((e == kBlock || e == kStagger) && (is_player1(c) || (coop_p2 && c == coop_p2)) && mk_vs_on() &&
            !mk_getenv("MK_VS_NOGUARDBREAK"))
            guard_break(c, e);
        // Read from the stack again, not from e, so that a block turned into a stagger is seen as
        // one from here on.
        if (vavodo_arg(0) == kKnockBack) knock_back(c);
        if (coop_mode() == 3) clone_diagnostics(c, vavodo_arg(0));
    }
    sub_00053090_gen();
}

// Sends the event through the override, not straight to the game's method, so the guard break and
// the logs apply to it as well.
int coop_hero_state(uint32_t character, int event) {
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    g_ecx = character + kInputComponent;
    vavodo_call_args(sub_00053090, 0x00053090, {static_cast<uint32_t>(event)});
    // Must be picked up before the restore, which puts the old eax back.
    const uint32_t result = g_eax;
    vavodo_restore_gprs(saved);
    return static_cast<int>(result);
}

// --- Actor registration ---

namespace {

COOP_PP(int, s_list_full_said, 0);

bool listed(uint32_t actor) {
    for (int i = 0; i < coop_nchars; i++)
        if (coop_chars[i] == actor) return true;
    return false;
}

// MK_COOP_REGLOG: "1" logs every actor, another value the actors whose
// name (lower-cased) contains it.
bool reg_logged(const char* want, const char* name) {
    if (std::strcmp(want, "1") == 0) return true;
    // Names are cut to 63 characters. Only the name is lowered, so the wanted text has to be given
    // in lower case.
    char lower[64];
    int i = 0;
    for (; name[i] && i < 63; i++) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    lower[i] = 0;
    return std::strstr(lower, want) != nullptr;
}

}  // namespace

// Weapons and heroes go into separate lists that other co-op code walks. A weapon beyond the 512th
// is left out silently, while a full hero list is reported once.
void mk_coop_note_actor(uint32_t a) {
    if (!followable(a)) return;
    const uint32_t cls = rd32(a);
    if (cls == kWeaponClass && coop_nwobjs < 512) coop_wobjs[coop_nwobjs++] = a;
    if (const char* want = mk_getenv("MK_COOP_REGLOG")) {
        char name[64];
        coop_actor_name(a, name);
        if (reg_logged(want, name))
            mk_dbg("[REG] %08X vt %08X +114 %u '%s' at %.1f %.1f %.1f\n", a, cls, rd32(a + kRole), name, rdf(a + kX),
                   rdf(a + kY), rdf(a + kZ));
    }
    if (cls != kHeroClass) return;
    // An actor can be registered more than once; a hero must still appear in the list a single
    // time.
    if (!listed(a)) {
        if (coop_nchars < 256) {
            coop_chars[coop_nchars++] = a;
        } else if (!s_list_full_said) {
            s_list_full_said = 1;
            mk_dbg("[COOP2] the character list is full (%d)\n", 256);
        }
    }
    // The first friendly hero seen is kept, because later ones find coop_p2_ally already set. This
    // does not depend on the hero having fitted into the list.
    if (coop_mode() == 2 && coop_p2_ally == 0 && rd32(a + kRole) == 2) {
        coop_p2_ally = a;
        mk_dbg("[COOP2] friendly character %08X at %.1f %.1f %.1f: player 2 stand-in\n", a, rdf(a + kX), rdf(a + kY),
               rdf(a + kZ));
    }
}

// The actor is noted before the game's registration runs, so the logs show its fields as they
// stood at the call.
void sub_000C5E20() {
    const uint32_t a = vavodo_arg(0);
    mk_coop_note_actor(a);
    if (coop_probe_enabled() && followable(a)) {
        char name[64];
        coop_actor_name(a, name);
        mk_dbg("[COOPACT] reg %08X vt %08X +114 %u +49C %08X pos %.1f %.1f %.1f player %08X name '%s'\n", a, rd32(a),
               rd32(a + kRole), rd32(a + kFlags2), rdf(a + kX), rdf(a + kY), rdf(a + kZ), rd32(kPlayer), name);
    }
    sub_000C5E20_gen();
}

// --- The difficulty the game asks for ---

namespace {

// Starts at a value unlike an ordinary level number, so level 0 gets its line too.
COOP_PP(uint32_t, s_diff_level_said, 0xFFFFFFFFu);

}  // namespace

// Puts the co-op difficulty into the game's byte and returns the old value, which the caller must
// write back after the query. -1 means nothing was changed; it cannot be confused with a stored
// byte, which is 0 to 255.
int coop_diff_swap() {
    if (coop_mode() == 0 || mk_vs_on() || mk_getenv("MK_COOP_SOLODIFF") || rd32(kScreenWord) == 4 || mk_opt_up())
        return -1;
    const int game = rd8(kDifficulty);
    int d = mk_coop_setting(0);
    // Too high becomes 2, but a negative setting becomes 1, not 0: 7 gives 2 and -1 gives 1.
    if (d > 2) d = 2;
    if (d < 0) d = 1;
    wr8(kDifficulty, static_cast<uint8_t>(d));
    const uint32_t level = rd32(kLevelNumber);
    if (level != s_diff_level_said) {
        s_diff_level_said = level;
        mk_dbg("[COOPDIFF] the game asks its difficulty: the co-op's %d (the solo game's %d kept)\n", d, game);
    }
    return game;
}

// The co-op value stays in place only while the query runs, so code that reads the byte at other
// times finds the solo game's difficulty.
void sub_000D23A0() {
    const int v = coop_diff_swap();
    sub_000D23A0_gen();
    if (v >= 0) wr8(kDifficulty, static_cast<uint8_t>(v));
}

// The second query needs the same swap and write-back around it.
void sub_000D23B0() {
    const int v = coop_diff_swap();
    sub_000D23B0_gen();
    if (v >= 0) wr8(kDifficulty, static_cast<uint8_t>(v));
}

// Clears the plain globals only; the COOP_PP counters belong to the slots and are not touched
// here.
void coop_character_reset_for_tests() {
    for (int p = 0; p < 2; p++) vs_guard_n[p] = 0, vs_guard_t[p] = 0, vs_guard_broke[p] = 0;
    std::memset(s_px_counts, 0, sizeof s_px_counts);
    s_px_dump_t = 0;
}
