// Player 2's rating gauge, special-move meter, Perfect glow and popups on the
// right of the screen, mirrored about its centre line (x' = 640 - x): the
// gauge filled from his own hero record, the ring and meter pieces from his
// own meter set, the glow while he is Perfect, and the name and rating
// popups while they are his (the game's own are hidden for the frame then,
// and given back by the post pass).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "guest/text/string_tables.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_round.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/meters.h"
#include "mods/heroes/hero_names.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"
#include "window/present_request.h"

using app::MenuElement;

namespace {

constexpr uint32_t kMirror = 640;

// Block items: the gauge copies (5 to 10 from gauge items 0 to 5), the
// popups, and the meter pieces of the 20-item block.
constexpr uint32_t kGaugeCopies = 5, kGaugeCount = 6;
constexpr uint32_t kFillCopy = 6, kBarCopy = 7, kRingCopy = 10;
constexpr uint32_t kBoxCopy = 11, kWordCopy = 12, kNameCopy = 15, kFirstPiece = 16;
// Gauge items of the game read here.
constexpr uint32_t kGaugeFirst = 0, kRingAnchor = 4, kRing = 5, kFirstGlow = 7, kBox = 10, kWord = 14, kName = 15;
constexpr int32_t kFillBottom = 405;
constexpr uint32_t kRingAngle = 0xD4;
constexpr uint32_t kAlpha = 0x23;

// His hero record: the Perfect value and the logged fields.
constexpr uint32_t kRecMeter = 0x04, kRecPerfect = 0x5C, kRecPoints = 0x6C, kRecLevel = 0x78, kRecExtra = 0x90;

// The glow: gauge items 7 to 9 in a block of their own (four items' room).
constexpr uint32_t kGlowItems = 3, kGlowBytes = 880;
constexpr int kGlowLines = 3;

// Special-move names: moves 27 to 35 have an id per hero column.
constexpr uint32_t kFirstNamedMove = 27, kLastNamedMove = 35;
constexpr uint32_t kTextById = 0x0003FA60;
constexpr uint32_t kNameHoldMs = 400;
constexpr uint32_t kNameLetters = 40, kWordLetters = 24;

constexpr uint32_t kProbeGapMs = 200;
constexpr uint32_t kKillShotLeftMs = 2099, kP1PopShotMs = 500;

// Per player: the probe's last fill, time and popup text; the glow lines;
// the frame dumps done and whether and since when player 1's popup word is
// shown; the last special-move text looked up (move, hero, text).
struct gauge_notes {
    int32_t probe_fill;
    uint32_t probe_t, probe_word;
    int glow_lines;
    int kill_dumped, p1_dumped;
    int p1_word_run;
    uint32_t p1_word_since;
    uint32_t name_move;
    int32_t name_hero;
    uint32_t name_text;
};
COOP_PP(gauge_notes, s_notes, {-1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0});

// The glow's block (global, allocated once).
uint32_t coop_glow_el = 0;

uint32_t get(uint32_t item, uint32_t field) { return rd32(item + field); }
void put(uint32_t item, uint32_t field, uint32_t v) { wr32(item + field, v); }
uint8_t shown(uint32_t item) { return rd8(item + MenuElement::kOn); }
void show(uint32_t item, uint8_t on) { wr8(item + MenuElement::kOn, on); }
void copy_item(uint32_t to, uint32_t from) { guest_copy_words(to, from, HudModel::kItemBytes / 4); }

// x' = 640 - (x + w): the item's far edge lands where its start was.
void place_by_position(uint32_t item) {
    put(item, MenuElement::kX, kMirror - (get(item, MenuElement::kX) + get(item, MenuElement::kW)));
}
// x' = 640 - x and a negative width: the game draws the item mirrored.
void place_mirrored(uint32_t item) {
    put(item, MenuElement::kX, kMirror - get(item, MenuElement::kX));
    put(item, MenuElement::kW, 0u - get(item, MenuElement::kW));
}

int32_t i32(uint32_t v) { return static_cast<int32_t>(v); }
bool before(uint32_t now, uint32_t until) { return static_cast<int32_t>(now - until) < 0; }

// Letter width of the popups in HUD pixels.
int32_t letter_width() {
    const char* set = mk_getenv("MK_COOP_POPCW");
    return set ? std::atoi(set) : 15;
}

// An item's text in UTF-16 units up to its first 0 (at most `most`): at
// its address from 0x10000, else inline. Units that cannot be read end it.
uint32_t letters(uint32_t item, uint32_t most) {
    const uint32_t at = get(item, MenuElement::kText);
    const uint32_t from = at < 0x10000u ? item + MenuElement::kTextBuf : at;
    uint32_t n = 0;
    while (n < most && coop_read_ok(from, 2 * n, 2) && rd16(from + 2 * n) != 0) n++;
    return n;
}

// --- the gauge and the meter ------------------------------------------------------

void probe_fill(uint32_t now, int32_t e, int32_t span, int32_t f, float full) {
    if (!mk_getenv("MK_COOP_GAUGEPROBE") || f == s_notes.probe_fill || now - s_notes.probe_t <= kProbeGapMs) return;
    s_notes.probe_fill = f;
    s_notes.probe_t = now;
    const uint32_t rec = coop_p2rec_ok ? coop_p2rec_va() : 0;
    const auto field = [rec](uint32_t offset) { return rec ? rd32(rec + offset) : 0u; };
    const auto real = [rec](uint32_t offset) { return rec ? static_cast<double>(rdf(rec + offset)) : 0.0; };
    mk_dbg("[COOPGAUGE] P2 t %u: exp %d of %d into his level (+90 %.1f +6C %d +78 %d, rating +4 %.2f) -> fill %d of %.0f\n",
           now - coop_p2_t0, e, span, real(kRecExtra), i32(field(kRecPoints)), i32(field(kRecLevel)), real(kRecMeter), f,
           static_cast<double>(full));
}

void gauge_and_meter(uint32_t now) {
    int32_t e = 0, span = 1;
    if (coop_p2rec_ok) {
        coop_rec_gauge(coop_p2rec_va(), &e, &span);
        if (span < 1) span = 1;  // the gauge's own rule: never divide by 0
        e = e < 0 ? 0 : e > span ? span : e;
    }
    for (uint32_t k = 0; k < kGaugeCount; k++) {
        const uint32_t from = HudModel::gauge_item(kGaugeFirst + k), copy = coop_el(kGaugeCopies + k);
        copy_item(copy, from);
        if (k == 1 || k == 2 || k == kRing)
            place_by_position(copy);
        else
            place_mirrored(copy);
        show(copy, coop_p2rec_ok && shown(from) ? 1 : 0);
    }
    const float full = rdf(app::Hud::kExperienceBarLength);
    const int32_t f = coop_round_sat(static_cast<float>(e) / static_cast<float>(span) * full);
    put(coop_el(kFillCopy), MenuElement::kY, static_cast<uint32_t>(kFillBottom - f));
    put(coop_el(kFillCopy), MenuElement::kH, static_cast<uint32_t>(f));
    probe_fill(now, e, span, f, full);
    show(coop_el(kBarCopy), 0);

    const uint32_t ring = coop_el(kRingCopy);
    const uint32_t x5 = get(HudModel::gauge_item(kRing), MenuElement::kX);
    if (!mk_getenv("MK_COOP_P1RING")) {
        // The ring keeps its offset from the centre of the mirrored item 4
        // instead of being mirrored itself.
        const uint32_t anchor = HudModel::gauge_item(kRingAnchor);
        const uint32_t x4 = get(anchor, MenuElement::kX);
        const int32_t half = i32(get(anchor, MenuElement::kW)) / 2;
        put(ring, kRingAngle, coop_p2_meter_ok ? coop_p2_meter_el(static_cast<int>(kRing), kRingAngle) : 0);
        put(ring, MenuElement::kX, x5 - 2 * (x4 + static_cast<uint32_t>(half)) + kMirror);
    }

    if (coop_el_items() < HudModel::kBlockItems) return;  // the fixed block has no room for the pieces
    const uint32_t moved = get(ring, MenuElement::kX) - x5;
    const bool pieces_on = coop_p2_meter_ok && coop_p2rec_ok && shown(HudModel::gauge_item(kRingAnchor));
    for (uint32_t j = 1; j < kMeterItems; j++) {
        const uint32_t piece = coop_el(kFirstPiece + j - 1);
        vavodo_copy_in(piece, coop_gm_p2a + HudModel::kItemBytes * j, HudModel::kItemBytes);
        if (j == 1)
            put(piece, MenuElement::kX, get(piece, MenuElement::kX) + moved);
        else
            place_mirrored(piece);
        show(piece, pieces_on && shown(piece) ? 1 : 0);
    }
}

// --- the Perfect glow -------------------------------------------------------------

void perfect_glow(uint32_t now) {
    if (mk_getenv("MK_COOP_NOP2GLOW") || coop_p2_meter_ok || !coop_p2rec_ok) return;
    if (!(rdf(coop_p2rec_va() + kRecPerfect) > 0.0f) || !shown(HudModel::gauge_item(kGaugeFirst))) return;
    const int32_t a = coop_trunc_sat(rc_sin(0.009 * static_cast<double>(now)) * 60.0 + 70.0);  // 10 to 130
    if (!coop_glow_el) coop_glow_el = xbox_ContiguousAlloc(kGlowBytes, HudModel::kBlockAlign);
    if (!coop_glow_el || coop_glow_slot.list >= 0) return;
    for (uint32_t k = 0; k < kGlowItems; k++) {
        const uint32_t glow = hud_item(coop_glow_el, k);
        copy_item(glow, HudModel::gauge_item(kFirstGlow + k));
        place_mirrored(glow);
        wr8(glow + kAlpha, static_cast<uint8_t>(a));
        show(glow, 1);
    }
    hud_lend(coop_glow_slot, hud_free_list(HudModel::kLastList, HudModel::kFirstLendable), coop_glow_el, kGlowItems);
    if (s_notes.glow_lines < kGlowLines) {
        ++s_notes.glow_lines;
        mk_dbg("[COOPGLOW] player 2's Perfect glow through HUD slot %d\n", coop_glow_slot.list);
    }
}

// --- the name popup ---------------------------------------------------------------

// His hero's column in the name table: caldrin 0, ithvane 1, borrik 2, -1 none.
int32_t hero_column() {
    static constexpr const char* kHeroes[3] = {"caldrin", "ithvane", "borrik"};
    const char* pick = mk_coop_p2_char_now;
    for (int32_t r = 0; pick && r < 3; r++)
        if (std::strcmp(pick, kHeroes[r]) == 0) return r;
    return -1;
}

// The game's text of special move `move` for hero column r, looked up once
// for each move and hero in a row.
uint32_t move_text(uint32_t move, int32_t r) {
    if (s_notes.name_move == move && s_notes.name_hero == r) return s_notes.name_text;
    const uint32_t id = rd32(app::Hud::kMovePopup + 16 * move + 4 * static_cast<uint32_t>(r));
    s_notes.name_move = move;
    s_notes.name_hero = r;
    s_notes.name_text = mk_gcall(kTextById, text::kGameTexts, 1, &id);
    return s_notes.name_text;
}

// The text his name popup shows; 0 keeps the game's.
uint32_t name_text() {
    const int32_t r = hero_column();
    const uint32_t move = coop_p2name_id;
    const bool named = r >= 0 && move >= kFirstNamedMove && move <= kLastNamedMove;
    if (named) {
        const uint32_t text = move_text(move, r);
        if (coop_valid(text)) {
            const uint32_t his = mk_heroes_p2_popup_text(text);
            return his ? his : text;
        }
    } else if (coop_pxname_b) {
        return coop_pxname_b;
    }
    return mk_heroes_p2_popup_text(coop_p2name_txt);
}

// Whether his name popup still shows: the game's item still carries his
// text, and is shown or was taken at most 400 ms ago.
bool name_still_his(uint32_t now, uint32_t game) {
    if (get(game, MenuElement::kText) != coop_p2name_txt) return false;
    return shown(game) || now - coop_p2name_t <= kNameHoldMs;
}

void name_popup(uint32_t now) {
    const uint32_t game = HudModel::gauge_item(kName), copy = coop_el(kNameCopy);
    copy_item(copy, game);
    show(copy, 0);
    coop_nm_hid = 0;
    if (!coop_p2name_on) return;
    if (!name_still_his(now, game)) {
        coop_p2name_on = 0;
        return;
    }
    if (const uint32_t text = name_text()) put(copy, MenuElement::kText, text);
    const uint32_t n = letters(copy, kNameLetters);
    put(copy, MenuElement::kX,
        kMirror - static_cast<uint32_t>(letter_width()) * n - get(game, MenuElement::kX));
    show(copy, 1);
    coop_nm_saved = shown(game);
    show(game, 0);
    coop_nm_hid = 1;
}

// --- the rating popup -------------------------------------------------------------

void probe_word(uint32_t word, uint32_t n) {
    const uint32_t text = get(word, MenuElement::kText);
    if (!mk_getenv("MK_COOP_GAUGEPROBE") || text == s_notes.probe_word) return;
    s_notes.probe_word = text;
    const uint32_t from = text < 0x10000u ? word + MenuElement::kTextBuf : text;
    const auto unit = [from](uint32_t i) { return coop_read_ok(from, 2 * i, 2) ? rd16(from + 2 * i) : 0u; };
    mk_dbg("[COOPGAUGE] P2 popup word at %08X: %d letters (first %04X %04X), box x %d\n", text, static_cast<int>(n),
           unit(0), unit(1), i32(get(word, MenuElement::kX)));
}

void rating_popup(uint32_t now) {
    const uint32_t game_box = HudModel::gauge_item(kBox), game_word = HudModel::gauge_item(kWord);
    const uint32_t box = coop_el(kBoxCopy), word = coop_el(kWordCopy);
    copy_item(box, game_box);
    copy_item(word, game_word);
    const bool his = before(now, coop_p2pop_until) && coop_p2pop_txt != 0 &&
                     get(word, MenuElement::kText) == coop_p2pop_txt;
    if (his) {
        if (const uint32_t text = mk_heroes_p2_popup_text(coop_p2pop_txt)) put(word, MenuElement::kText, text);
    }
    place_by_position(box);
    const uint32_t n = letters(word, kWordLetters);
    put(word, MenuElement::kX,
        kMirror - get(word, MenuElement::kX) - static_cast<uint32_t>(letter_width()) * n);
    if (his) probe_word(word, n);

    coop_pop_saved[0] = shown(game_box);
    coop_pop_saved[1] = shown(game_word);
    coop_pop_hid = 0;
    if (his) {
        s_notes.p1_word_run = 0;
        show(game_box, 0);
        show(game_word, 0);
        coop_pop_hid = 1;
        const char* name = mk_getenv("MK_COOP_KILLSHOT");
        if (name && !s_notes.kill_dumped && coop_p2pop_until - now <= kKillShotLeftMs) {
            s_notes.kill_dumped = 1;
            xbox_PresentDumpRequest(name);
            mk_dbg("[COOPHUD] popup frame dump %s (popup %s, word shown %d)\n", name, shown(box) ? "on" : "off",
                   shown(word));
        }
        return;
    }
    show(box, 0);
    show(word, 0);
    if (!coop_pop_saved[1]) {
        s_notes.p1_word_run = 0;
        return;
    }
    if (!s_notes.p1_word_run) {
        s_notes.p1_word_run = 1;
        s_notes.p1_word_since = now;
    }
    const char* name = mk_getenv("MK_COOP_P1POPSHOT");
    if (name && !s_notes.p1_dumped && now - s_notes.p1_word_since > kP1PopShotMs) {
        s_notes.p1_dumped = 1;
        xbox_PresentDumpRequest(name);
        mk_dbg("[COOPHUD] player 1's popup frame dump %s\n", name);
    }
}

}  // namespace

void coop_hud_p2_gauge() {
    if (!coop_el_mem) return;
    const uint32_t now = coop_now();
    gauge_and_meter(now);
    perfect_glow(now);
    name_popup(now);
    rating_popup(now);
}

void coop_hud_gauge_reset_for_tests() { coop_glow_el = 0; }
