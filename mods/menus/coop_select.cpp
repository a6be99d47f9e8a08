// The co-op character select: the turn logic over the game's select screen,
// the two lines saying whose turn it is, the Ready line (a picture made once
// from the game's font 3, or a text line) with the swoosh, and the hero key
// netplay asks for.
#include "mods/menus/coop_select.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gpu/sw3d.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hook_select.h"
#include "mods/heroes/select_places.h"
#include "mods/menus/front_end.h"
#include "mods/menus/lang.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_map.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

using namespace front_end;
using app::MenuElement;

namespace {

// Lets two to four players choose heroes one after another on the game's single select screen, by
// watching its state word and answering with button presses. The tick runs the steps in s_p2t: 0
// player 1 chooses, 1 the select is reopened, 2 player s_pk chooses, 3 it is reopened after the
// last pick, 4 it is turned back to player 1's place, 5 that is confirmed, 6 all is done. The draw
// call only reads the steps and texts the tick left in s_sel and shows them, with the Ready line
// in step 6. Leaving the screen takes the steps back to 0.
constexpr uint32_t kSelState = 0x20, kSelPlace = 0x18;  // the select object's words
// The two values of the state word the steps wait for: a hero still being chosen, and one
// confirmed.
constexpr uint32_t kChoosing = 2, kConfirmed = 3;
// line_look takes its model only from items recorded with this caller.
constexpr uint32_t kCallerSelect = 0x76F37;
constexpr uint32_t kLevel = 0x001BB2A4;
constexpr uint32_t kReadyLook = 0x00432E08;  // main-menu item 0: the look of the Ready line
constexpr uint32_t kFont3 = 0x003A7AD0, kFont3Holder = 0x003A7AD4;
constexpr uint32_t kEffectRemove = 0x000CB4C0;
// Masks for press, sent through act so that the time of each press is known.
constexpr uint32_t kPressB = 0x20000, kPressStart = 0x10, kDpadRight = 0x08;
constexpr uint32_t kFormatA8 = 0x19;
constexpr const char* kReadyText = "Ready. Press Continue to begin";
// The most presses spent on turning back to player 1's place, and the most rule lines written to
// the log.
constexpr int kTurnBackSteps = 24, kRuleLogs = 20;
// Waits in milliseconds before a back or confirm press is repeated, before a turn without effect
// is repeated, and between two swooshes.
constexpr uint64_t kRetryMs = 1501, kStepWaitMs = 1201, kSwooshMs = 2501;
// The guest block of the drawn copies: line 1 and its text, line 2 and its
// text, the Ready line and its text.
constexpr uint32_t kBlockBytes = 1536, kLine1 = 0, kLine1Text = 512, kLine2 = 256, kLine2Text = 768;
// The element copy has the 224 bytes up to 1248, and its text the 288 bytes up to the block's end.
// 81 units and their closing zero need 164, so a longer text or a larger element means moving
// these offsets.
constexpr uint32_t kReadyEl = 1024, kReadyElText = 1248;
constexpr int kMaskW = 640, kMaskH = 40;

// A line's text is kept twice: the msg fields hold finished English, the tmpl fields a sentence
// with {1} for the name so it can be translated. An empty template means the msg is used.
struct select_state {
    // -1 is no pick yet. pxplace[0] belongs to player 3 and pxplace[1] to player 4.
    int p1place = -1, p2place = -1, pxplace[2] = {-1, -1};
    // The place seen at the last step, -1 for none, and the presses already spent on turning back.
    int p2last = -1, p2steps = 0;
    uint64_t p2wait = 0;
    char p1msg[80] = {}, p2msg[80] = {};
    char p1tmpl[48] = {}, p2tmpl[48] = {};
    char p1name[40] = {}, p2name[40] = {};
    int rule_logs = 0;
    // Ready: on, its last swoosh, the picture tried, the drawn copies' block.
    bool ready_on = false, tried = false;
    // When the swoosh was last started, for repeating it.
    uint64_t ready_t = 0;
    // A guest address, 0 until the block is first needed.
    uint32_t block = 0;
    uint8_t mask[kMaskH][kMaskW] = {};
};
select_state s_sel;  // not per player

// Asks only whether the variable is there; its value is not looked at.
bool on(const char* name) { return mk_getenv(name) != nullptr; }
// Keeps a stored time from being 0, the value the picture's show time has after a reset.
uint64_t stamp(uint64_t now) { return now ? now : 1; }

template <size_t N>
void put(char (&to)[N], const char* text) {
    // Cuts to the array and always closes the text; null becomes empty. The size comes from the
    // array's type, so a bare pointer cannot be passed by mistake.
    std::snprintf(to, N, "%s", text ? text : "");
}

// Never null, so the result can go straight into a format.
const char* title_of(int place) {
    const char* title = place >= 0 ? mk_select_place_title(place) : nullptr;
    return title ? title : "?";
}

// The character select's view is up on screen 1 with co-op chosen.
bool select_shown() {
    return mk_coop_menu_on && rd32(kScreenId) == kScreenMap && charsel_here() && !on("MK_NOP2SELECT");
}

bool running(uint64_t now) {
    // The object must have been noted within the last 300 ms: one stamped at 1000 counts until
    // 1299. That and the readable tests come before step's words are read, since the address may
    // be stale once the screen is gone.
    const uint32_t obj = mk_select_obj;
    return obj >= 0x10000 && mk_select_obj_t && now < mk_select_obj_t + 300 && fixes::readable(obj + kSelPlace) &&
           fixes::readable(obj + kSelState) && select_shown();
}

void act(uint32_t mask, uint64_t now) {
    // Stamps each press, because the steps time their repeats from the last one.
    press(mask);
    s_sel.p2wait = stamp(now);
}

void line2_choose(int k) {
    std::snprintf(s_sel.p2msg, sizeof s_sel.p2msg, "Player %d: choose your hero", k);
    // The finished text must be shown as it is; an old template would win over it in draw_line.
    s_sel.p2tmpl[0] = 0;
}

// Player k's pick at `place` (step 2, the game confirmed it).
void pick(int k, int place, uint64_t now) {
    const char* skin = mk_select_place_skin(place);
    const int level = mk_coop_select_level();
    // MK_COOP_SAMEHEROES allows doubles on every level. Without it levels 0 and 1 allow them
    // unless MK_COOP_UNIQUEHEROES is set, and the other levels do not: at level 5 with neither
    // variable, each player needs his own hero.
    const bool twice = on("MK_COOP_SAMEHEROES") || ((level == 0 || level == 1) && !on("MK_COOP_UNIQUEHEROES"));
    // Compares with earlier players only: player 2 with player 1, player 3 also with player 2,
    // player 4 also with player 3. A player's own slot is left out.
    const bool taken = !twice && (place == s_sel.p1place || (k >= 3 && place == s_sel.p2place) ||
                                  (k == 4 && place == s_sel.pxplace[0]));
    if (s_sel.rule_logs < kRuleLogs) {
        s_sel.rule_logs++;
        mk_dbg("[P2SELECT] level %d (1BB2A4 %d, map %d): %s\n", level, static_cast<int32_t>(rd32(kLevel)),
               static_cast<int32_t>(rd32(kMapPlace)), twice ? "a hero may be taken twice" : "one hero to a player");
    }
    const char* title = title_of(place);
    // A place without a skin key is refused in the same way as a taken one; when both hold, the
    // line says "is taken".
    if (!skin || !skin[0] || taken) {
        const char* why = taken ? "is taken" : "not available";
        std::snprintf(s_sel.p2msg, sizeof s_sel.p2msg, "Player %d: %s %s", k, title, why);
        std::snprintf(s_sel.p2tmpl, sizeof s_sel.p2tmpl, "Player %d: {1} %s", k, why);
        put(s_sel.p2name, title);
        mk_dbg("[P2SELECT] player 2 picked place %d (%s): not his to have, again\n", place, title);
        act(kPressB, now);
        // s_pk stays, so the same player chooses again once the back press has reopened the
        // select.
        s_p2t = 1;
        return;
    }
    if (k == 2) {
        put(mk_coop_p2_selected, skin);
        s_sel.p2place = place;
    } else {
        // Players 3 and 4 use slots 0 and 1.
        put(mk_coop_px_selected[k - 3], skin);
        s_sel.pxplace[k - 3] = place;
    }
    mk_dbg("[P2SELECT] player %d picked place %d (%s): \"%s\"\n", k, place, title, skin);
    // With three players, player 2's pick sets s_pk to 3 and returns to step 1, and player 3's
    // pick goes on to step 3.
    if (k < mk_coop_nplayers()) {
        s_pk = k + 1;
        line2_choose(s_pk);
        s_p2t = 1;
    } else {
        s_p2t = 3;
    }
    // Needed after the last pick too: the select still has that player's hero confirmed, and steps
    // 4 and 5 must put player 1's back.
    act(kPressB, now);
}

// Step 5 done: line 2 sums up the other players' heroes.
void summary() {
    const char* p2 = s_sel.p2place >= 0 ? title_of(s_sel.p2place) : "Pellin";
    std::snprintf(s_sel.p2msg, sizeof s_sel.p2msg, "Player 2: %s", p2);
    put(s_sel.p2tmpl, "Player 2: {1}");
    put(s_sel.p2name, p2);
    const int players = mk_coop_nplayers();
    const char* p3 = s_sel.pxplace[0] >= 0 ? title_of(s_sel.pxplace[0]) : "-";
    const char* p4 = s_sel.pxplace[1] >= 0 ? title_of(s_sel.pxplace[1]) : "";
    // Several names do not fit a template with a single {1}, so it is cleared and the finished
    // text used. With names of 23 characters for players 3 and 4, 20 of the 79 characters are left
    // for player 2's before the end is cut.
    if (players == 3) {
        std::snprintf(s_sel.p2msg, sizeof s_sel.p2msg, "P2 %s, P3 %.23s", p2, p3);
        s_sel.p2tmpl[0] = 0;
    } else if (players >= 4) {
        std::snprintf(s_sel.p2msg, sizeof s_sel.p2msg, "P2 %s, P3 %.23s, P4 %.23s", p2, p3, p4);
        s_sel.p2tmpl[0] = 0;
    }
    mk_dbg("[P2SELECT] done: player 1 %s, player 2 %s (\"%s\")\n", title_of(s_sel.p1place), p2,
           mk_coop_p2_selected);
}

void step(uint32_t state, int place, uint64_t now) {
    switch (s_p2t) {
    case 0:
        // Written on each tick of this step, so the lines are right from the first tick after the
        // select opens.
        put(s_sel.p1msg, "Player 1: choose your hero");
        put(s_sel.p2msg, "Player 2: waiting");
        s_sel.p1tmpl[0] = s_sel.p2tmpl[0] = 0;
        if (state != kConfirmed) break;
        s_sel.p1place = place;
        // Picks of an earlier round are wiped before the others choose; otherwise an old key could
        // stay for a player who has not picked yet.
        mk_coop_p2_selected[0] = 0;
        std::memset(mk_coop_px_selected, 0, sizeof mk_coop_px_selected);
        s_pk = 2;
        s_sel.pxplace[0] = s_sel.pxplace[1] = s_sel.p2place = -1;
        std::snprintf(s_sel.p1msg, sizeof s_sel.p1msg, "Player 1: %s", title_of(place));
        put(s_sel.p1tmpl, "Player 1: {1}");
        put(s_sel.p1name, title_of(place));
        mk_dbg("[P2SELECT] player 1 picked place %d (%s): player 2's turn\n", place, title_of(place));
        // The game has just taken player 1's confirmation. Going back reopens the same select for
        // player 2.
        act(kPressB, now);
        s_p2t = 1;
        break;
    case 1:
    case 3:
        // Steps 1 and 3 both wait for the select to reopen and differ only in what follows: 1
        // leads to a pick, 3 to the turning back.
        if (state == kChoosing) {
            s_p2t = s_p2t == 1 ? 2 : 4;
            s_sel.p2steps = 0;
            // No place seen yet, so the next step does not take its first look for a move.
            s_sel.p2last = -1;
        } else if (now >= s_sel.p2wait + kRetryMs) {
            // A press may go unnoticed, so it is repeated: one sent at 10000 is sent again at
            // 11501 if the state has not changed.
            act(kPressB, now);
        }
        break;
    case 2:
        // A refusal such as "is taken" stays readable until the player moves to another place;
        // only then does the line ask him to choose again.
        if (!std::strcmp(s_sel.p2msg, "Player 2: waiting") || (s_sel.p2last >= 0 && place != s_sel.p2last))
            line2_choose(s_pk);
        // Noted before the pick, so a refused place is the one the next move is measured against.
        s_sel.p2last = place;
        if (state == kConfirmed) pick(s_pk, place, now);
        break;
    case 4:
        // Asked before any turn, so nothing is pressed when the last pick left the select on
        // player 1's place already.
        if (place == s_sel.p1place) {
            act(kPressStart, now);
            s_p2t = 5;
        } else if (place != s_sel.p2last || now >= s_sel.p2wait + kStepWaitMs) {
            // 24 presses are allowed and the next one gives up. Step 6 is then entered without a
            // summary, and if the select is still choosing, the following tick starts over with
            // player 1.
            if (++s_sel.p2steps > kTurnBackSteps) {
                mk_dbg("[P2SELECT] could not turn back to place %d (at %d)\n", s_sel.p1place, place);
                s_p2t = 6;
                break;
            }
            s_sel.p2last = place;
            // Goes out when the place has changed since the last press, or after 1201 ms without
            // effect. The first goes at once, as p2last is still -1.
            act(kDpadRight, now);
            front_end::s_left = 1;  // one poll of the d-pad is one step
            front_end::s_need = 1;
        }
        break;
    case 5:
        if (state == kConfirmed) {
            // Before step 6, so the Ready line and the summed-up heroes appear together.
            summary();
            s_p2t = 6;
        } else if (now >= s_sel.p2wait + kRetryMs) {
            act(kPressStart, now);
        }
        break;
    case 6:
        // A confirmed select that is choosing again was reopened by the player, so the picks start
        // afresh.
        if (state == kChoosing) {
            mk_dbg("[P2SELECT] player 1 changes his mind: again from the start\n");
            s_p2t = 0;
        }
        break;
    default:
        s_p2t = 0;
        break;
    }
}

// --- the Ready line ------------------------------------------------------------

void effect_move(int32_t x, int32_t y) {
    const uint32_t args[3] = {kSwoosh, static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    mk_gcall(kEffectMove, kEffects, 3, args);
}

// The counterpart of effect_move; ready calls it once when the line goes off.
void effect_remove() {
    const uint32_t args[1] = {kSwoosh};
    mk_gcall(kEffectRemove, kEffects, 1, args);
}

// Bits of an axis of a swizzled texture: log2 of its size rounded up.
uint32_t axis_bits(uint32_t size) {
    // 256 gives 8, 300 gives 9 and 1 gives 0. The test against 32 comes first because shifting by
    // 32 is undefined.
    uint32_t bits = 0;
    while (bits < 32 && (1u << bits) < size) bits++;
    return bits;
}

// The Ready line drawn once from the game's font 3 into s_rd_px.
void ready_picture_build() {
    const uint32_t record = rd32(kFont3), holder = rd32(kFont3Holder);
    uint32_t texture = 0, width = 0, height = 0, format = 0, data = 0;
    // Each address is checked before anything is read through it, and `ok` carries the result on,
    // so a later block runs only when the earlier ones held.
    bool ok = fixes::there(record, 0x10) && fixes::there(holder, 0x14) && rd16(record + 8) != 0;
    if (ok) {
        texture = rd32(holder + 0x10);
        ok = fixes::there(texture, 0x3C);
    }
    if (ok) {
        width = rd32(texture + 4);
        height = rd32(texture + 8);
        format = rd32(texture + 0x38);
        // The limits keep the reach computed next at 12 + 12 = 24 bits or less, so the shift
        // cannot overflow. One byte a texel is assumed from here on, hence the format test.
        ok = width >= 1 && width <= 4096 && height >= 1 && height <= 4096 && ((format >> 8) & 0xFF) == kFormatA8;
    }
    if (ok) {
        // Every texel a swizzled (x, y) can reach lies below 2^(bits of x + bits of y).
        data = rd32(texture + 0x30) | 0x80000000u;
        // A 256 by 300 texture needs 8 + 9 bits, 131072 bytes, although it holds only 76800
        // texels.
        ok = fixes::there(data, 1u << (axis_bits(width) + axis_bits(height)));
    }
    if (!ok) {
        mk_dbg("[P2SELECT] ready: font 3's texture not as expected (format %08X, %dx%d)\n", format,
               static_cast<int>(width), static_cast<int>(height));
        return;
    }
    const uint32_t table = rd32(record + 0xC);
    // Without a table the count is 0, each character is skipped and the function ends at the empty
    // pen below.
    const bool table_ok = fixes::there(table, 12);
    const uint32_t first = table_ok ? rd32(table) : 0, count = table_ok ? rd32(table + 4) : 0;
    const uint32_t glyphs = table_ok ? rd32(table + 8) : 0;
    // Must be cleared, since the glyphs are merged into it by maximum.
    std::memset(s_sel.mask, 0, sizeof s_sel.mask);
    uint32_t pen = 0;
    for (const char* p = kReadyText; *p; p++) {
        const uint32_t code = static_cast<unsigned char>(*p);
        // A character the font lacks is left out and takes no width. The first test keeps the
        // subtraction from wrapping.
        if (code < first || code - first >= count) continue;
        // A record of 20 bytes: the glyph's corners in the texture, then its advance at 16.
        const uint32_t g = glyphs + 20 * (code - first);
        if (!fixes::there(g, 20)) continue;
        const uint32_t x0 = rd32(g), y0 = rd32(g + 4);
        const uint32_t x1 = std::min(rd32(g + 8), width), y1 = std::min(rd32(g + 12), height);
        // Rows stop at 37 and columns at 637, two short of the mask's edges, which leaves room for
        // the shadow two pixels down and right.
        for (uint32_t y = y0; y < y1 && y - y0 < kMaskH - 2; y++)
            for (uint32_t x = x0; x < x1 && pen + (x - x0) <= kMaskW - 3; x++) {
                uint8_t& m = s_sel.mask[y - y0][pen + (x - x0)];
                // The stronger value wins, so the empty margin of one glyph does not rub out its
                // neighbour.
                m = std::max(m, static_cast<uint8_t>(rd8(data + swizzle_index(x, y, width, height))));
            }
        // The pen moves by the glyph's own advance, which may differ from the width of its box.
        pen += rd16(g + 16);
    }
    // Nothing could be drawn, so the ready flag is not set and the text line stays in use.
    if (pen == 0) return;
    const int w = static_cast<int>(std::min<uint32_t>(pen + 2, kReadyMaxW));
    const int h = std::min(static_cast<int>(rd16(record + 10)) + 2, kReadyMaxH);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // `a` is the text's cover and `s` its black shadow, taken two pixels up and left at
            // three quarters strength.
            const float a = s_sel.mask[y][x] / 255.0f;
            const float s = x >= 2 && y >= 2 ? 0.75f * s_sel.mask[y - 2][x - 2] / 255.0f : 0.0f;
            // The text laid over the shadow: a cover of 0.5 on a shadow of 0.75 gives 0.5 + 0.5 *
            // 0.75 = 0.875.
            const float out = a + (1.0f - a) * s;
            uint32_t r = 0, gr = 0, b = 0;
            // The colour is divided by the total cover, as the shadow adds cover but no light: red
            // is then 240 * 0.5 / 0.875, 137. A clear pixel is skipped to avoid dividing by 0.
            if (out > 0) {
                r = static_cast<uint32_t>(240.0f * a / out);
                gr = static_cast<uint32_t>(210.0f * a / out);
                b = static_cast<uint32_t>(159.0f * a / out);
            }
            const uint32_t alpha = static_cast<uint32_t>(out * 255.0f + 0.5f);
            // Rows follow each other at the picture's own width, so a reader must step by s_rd_w,
            // not by the largest width.
            s_rd_px[y * w + x] = alpha << 24 | r << 16 | gr << 8 | b;
        }
    mk_dbg("[P2SELECT] ready: the line as a picture, %dx%d from font 3 (%dx%d texture)\n", w, h,
           static_cast<int>(width), static_cast<int>(height));
    s_rd_w.store(w, std::memory_order_relaxed);
    s_rd_h.store(h, std::memory_order_relaxed);
    // Last, and with release: whoever reads 1 with acquire also finds the pixels and both sizes
    // finished.
    s_rd_ok.store(1, std::memory_order_release);
}

bool block_ready() {
    // Allocated once and kept. After a failure the address is still 0, so the next call tries
    // again.
    if (!s_sel.block) s_sel.block = xbox_ContiguousAlloc(kBlockBytes, 4096);
    return s_sel.block != 0;
}

void put_units(uint32_t at, const uint16_t* units, int n) {
    for (int i = 0; i < n; i++) wr16(at + 2 * static_cast<uint32_t>(i), units[i]);
    // The closing zero is always written; a negative count gives an empty text.
    wr16(at + 2 * static_cast<uint32_t>(n < 0 ? 0 : n), 0);
}

// Element `e` of the block as a copy of `look` with its text at `text`, drawn
// (a height below 0 keeps the look's).
void draw_copy(uint32_t e, uint32_t look, uint32_t text, int32_t x, int32_t y, int32_t w, int32_t h,
               uint32_t colour) {
    // The whole look is copied first, so font and other fields come along, and the game's own
    // element is not altered by the changes that follow.
    guest_copy_words(e, look, MenuElement::kBytes / 4);
    wr32(e + MenuElement::kText, text);
    wr32(e + MenuElement::kX, static_cast<uint32_t>(x));
    wr32(e + MenuElement::kY, static_cast<uint32_t>(y));
    wr32(e + MenuElement::kW, static_cast<uint32_t>(w));
    if (h >= 0) wr32(e + MenuElement::kH, static_cast<uint32_t>(h));
    wr32(e + MenuElement::kColour, colour);
    wr8(e + MenuElement::kOn, 1);
    mk_gcall(kElementDraw, e, 0, nullptr);
}

void ready_fallback() {
    if (!block_ready()) return;
    uint16_t units[81];
    const int n = mk_tr16(kReadyText, units, 81);
    put_units(s_sel.block + kReadyElText, units, n);
    draw_copy(s_sel.block + kReadyEl, kReadyLook, s_sel.block + kReadyElText, 20, 225, 600, -1, 0xFF9FD2F0);
}

void ready(uint64_t now) {
    // Step 6 alone brings the line, so it goes off as soon as player 1 reopens the select.
    const bool wanted = select_shown() && s_p2t == 6 && !on("MK_COOP_NOREADY");
    // The sounds play once, when the line comes on; the repeats below start only the effect again.
    if (wanted && !s_sel.ready_on) {
        s_sel.ready_on = true;
        s_sel.ready_t = stamp(now);
        effect_move(20, 240);
        play_sound(2717, -1.0f);
        play_sound(2718, 1.0f);
        mk_dbg("[P2SELECT] ready: the line and the flames on\n");
    } else if (wanted && now >= s_sel.ready_t + kSwooshMs) {
        s_sel.ready_t = stamp(now);
        effect_move(20, 240);
    } else if (!wanted && s_sel.ready_on) {
        s_sel.ready_on = false;
        effect_remove();
        mk_dbg("[P2SELECT] ready: off\n");
    }
    if (!wanted) return;
    // The picture holds the English words, so with mk_lang_on the line is drawn as text through
    // mk_tr16.
    const bool picture_allowed = !on("MK_COOP_READYEL") && !mk_lang_on();
    if (picture_allowed && !s_sel.tried) {
        // Set before the attempt, so a font that does not fit is examined and logged once rather
        // than each frame.
        s_sel.tried = true;
        ready_picture_build();
    }
    // The picture is not drawn here; the show time is renewed on each call that wants it. In the
    // other case the text line is drawn at once.
    if (picture_allowed && s_rd_ok.load(std::memory_order_acquire))
        s_rd_show_t.store(stamp(now), std::memory_order_relaxed);
    else
        ready_fallback();
}

// The look of the lines: the first text item of the select in font 0.
uint32_t line_look() {
    for (int i = 0; i < s_ptr.nit; i++) {
        const pointer_item& it = s_ptr.it[i];
        if (it.caller == kCallerSelect && it.text_item && it.font == 0) return it.element;
    }
    // No such item was recorded, and lines then draws nothing for this frame.
    return 0;
}

void draw_line(uint32_t look, uint32_t at, uint32_t text_at, const char* line, const char* templ, const char* name,
               int32_t y, uint32_t colour) {
    if (!line[0]) return;
    uint16_t units[80];
    // The template is used only with a name to fill it, so the sentence is translated and the name
    // put in afterwards.
    const int n = templ[0] && name[0] ? mk_tr16s(templ, name, units, 80) : mk_tr16(line, units, 80);
    put_units(s_sel.block + text_at, units, n);
    draw_copy(s_sel.block + at, look, s_sel.block + text_at, 40, y, 400, 30, colour);
}

void lines() {
    if (!select_shown() || (!s_sel.p1msg[0] && !s_sel.p2msg[0])) return;
    const uint32_t look = line_look();
    if (!look || !block_ready()) return;
    // In steps 1 to 3 another player is choosing: the second line is opaque and the first faded.
    // In all other steps it is the reverse.
    const bool turns = s_p2t >= 1 && s_p2t <= 3;
    draw_line(look, kLine1, kLine1Text, s_sel.p1msg, s_sel.p1tmpl, s_sel.p1name, 84,
              turns ? 0xA0FFA040u : 0xFFFFA040u);
    draw_line(look, kLine2, kLine2Text, s_sel.p2msg, s_sel.p2tmpl, s_sel.p2name, 110,
              turns ? 0xFF30C0FFu : 0xA030C0FFu);
}

}  // namespace

void coop_select_tick() {
    const uint64_t now = mk_tick_ms();
    if (!running(now)) {
        if (s_p2t != 0 && s_p2t != 6) mk_dbg("[P2SELECT] left the select (step %d)\n", s_p2t);
        // Also after a finished round. The chosen keys stay for the game to use; only player 1's
        // next confirmation clears them.
        s_p2t = 0;
        s_sel.p1msg[0] = s_sel.p2msg[0] = 0;
        mk_select_unavail = -1;
        return;
    }
    // Recomputed on each tick, so the mark on player 1's hero vanishes as soon as the others have
    // chosen.
    mk_select_unavail = s_p2t >= 1 && s_p2t <= 3 && on("MK_COOP_UNIQUEHEROES") ? s_sel.p1place : -1;
    // No step is taken while this is nonzero, but the mark above is still kept up to date.
    if (front_end::s_phase) return;
    const uint32_t obj = mk_select_obj;
    const uint32_t state = rd32(obj + kSelState);
    // The added select places count when there are any and one is current; otherwise the game's
    // own word is taken.
    const int place = mk_select_places() > 0 && mk_select_place() >= 0 ? mk_select_place()
                                                                      : static_cast<int32_t>(rd32(obj + kSelPlace));
    step(state, place, now);
}

void mk_coop_select_draw() {
    const uint64_t now = mk_tick_ms();
    ready(now);
    lines();
}

// Builds without asking whether it was tried before, and returns the ready flag.
int coop_ready_picture() {
    ready_picture_build();
    return s_rd_ok.load(std::memory_order_acquire);
}

// 1 only while one of the other players is choosing, not while the select is reopened or turned
// back.
int mk_coop_p2_turn() { return s_p2t == 2 ? 1 : 0; }

const char* mk_net_p1_key() {
    static const char* const kKeys[12] = {"caldrin", "ithvane", "borrik",  "mervald",  "tavrin",  "halvard",
                                          "pellin",  "grosk",   "seradel", "vaxarath", "corvath", "brannoc"};
    // Goes by the title, not the skin key: "Caldrin" is lowered and matches "caldrin". No pick, or
    // a title outside the list, gives the first key.
    const char* title = s_sel.p1place >= 0 ? mk_select_place_title(s_sel.p1place) : nullptr;
    if (!title) return kKeys[0];
    char lowered[32];
    int n = 0;
    // Only A to Z are lowered, by hand, so the result does not depend on the system's locale.
    for (; title[n] && n < 31; n++) {
        const char c = title[n];
        lowered[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    lowered[n] = 0;
    for (const char* key : kKeys)
        if (!std::strcmp(lowered, key)) return key;
    return kKeys[0];
}

void coop_select_reset_for_tests() {
    // Forgets the block's address and the tried flag as well, so both are made again. The step in
    // s_p2t is not touched.
    s_sel = select_state{};
    s_rd_ok.store(0);
    s_rd_w.store(0);
    s_rd_h.store(0);
    s_rd_show_t.store(0);
}
