// Special-move names per player: the game has one name popup, which the
// override below gives to the extra player whose move opened it, with the
// name his own hero gives the move.
#include <cstdio>
#include <cstring>

#include "guest/app/hud.h"
#include "guest/text/string_tables.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/fonts.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/heroes/hero_names.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

// The name popup's text (gauge item 15) and its timer word.
constexpr uint32_t kPopupText = HudModel::gauge_item(15) + app::MenuElement::kText;
constexpr uint32_t kPopupTimer = app::Hud::kMovePopupTimer;
// The game's text by id and the name ids of moves 27 to 35, one column per hero.
constexpr uint32_t kTextById = 0x0003FA60;
constexpr uint32_t kFirstNamed = 27, kLastNamed = 35;
constexpr uint32_t kNoText = 0xFFFF;
constexpr int kNoticeLines = 20, kTestLineUnits = 60;

COOP_PP(int32_t, s_notices, 0);

bool switch_set(const char* name) { return mk_getenv(name) != nullptr; }

uint32_t hero_column(const char* pick) {
    if (std::strcmp(pick, "ithvane") == 0) return 4;
    if (std::strcmp(pick, "borrik") == 0) return 8;
    return 0;
}

// The game's text of string id `id` (0 when its string function is missing).
uint32_t text_by_id(uint32_t id) {
    if (!vavodo_lookup(kTextById)) return 0;
    return mk_gcall_at(kTextById, VAVODO_GCALL_RETURN, text::kGameTexts, 1, &id);
}

// A guest UTF-16 text's low bytes, at most `units`, stopping where it cannot be read.
void text_bytes(uint32_t text, char* out, int units) {
    int n = 0;
    for (uint32_t p = text; n < units && coop_read_ok(p, 0, 2); p += 2) {
        const uint16_t u = rd16(p);
        if (!u) break;
        out[n++] = static_cast<char>(u & 0xFF);
    }
    out[n] = 0;
}

}  // namespace

uint32_t coop_name_text(uint32_t move, uint32_t text) {
    const char* pick = mk_coop_p2_char_now;
    if (!pick) return 0;
    if (move >= kFirstNamed && move <= kLastNamed) {
        const uint32_t id = rd32(app::Hud::kMovePopup + 16 * move + hero_column(pick));
        const uint32_t name = text_by_id(id);
        if (name > kNoText) {
            const uint32_t own = mk_heroes_name_for_slot(name);
            return own ? own : name;
        }
    }
    return text > kNoText ? mk_heroes_name_for_slot(text) : 0;
}

// The game's name popup: the move number is the caller's argument; pops nothing.
void sub_000CCB30() {
    const uint32_t move = vavodo_arg(0);
    const uint32_t text_before = rd32(kPopupText), timer_before = rd32(kPopupTimer);
    const bool his = coop_depth == 1 && coop_valid(coop_p2);
    sub_000CCB30_gen();
    const uint32_t text = rd32(kPopupText);
    if (his && !switch_set("MK_COOP_NOP2POPMOVE")) {
        if ((text != text_before || rd32(kPopupTimer) != timer_before) && text >= 0x10000u) {
            coop_p2name_txt = text;
            coop_p2name_id = move;
            coop_p2name_on = 1;
            coop_p2name_t = coop_now();
            coop_pxname_b = switch_set("MK_COOP_OLDPXNAME") ? 0 : coop_name_text(move, text);
            coop_nm_t0 = text;
            coop_nm_f0 = rdf(kPopupTimer);
            if (s_notices < kNoticeLines) {
                s_notices++;
                mk_dbg("[COOPHUD] player 2's special move %u's name: on his side\n", move);
            }
        }
        return;
    }
    // Opened by player 1 (or kept his): a new text ends the live slot's name.
    if (text != text_before) coop_p2name_on = 0;
}

uint32_t coop_test_name(uint32_t move) {
    coop_p2name_id = move;
    coop_p2name_txt = 0x10000;
    coop_p2name_on = 1;
    coop_p2name_t = coop_now();
    coop_pxname_b = coop_name_text(move, 0);
    char name[kTestLineUnits + 1];
    text_bytes(coop_pxname_b, name, kTestLineUnits);
    mk_dbg("[COOPHUD] test: player %d (%s) move %X: '%s'\n", coop_slot_cur + 2,
           mk_coop_p2_char_now ? mk_coop_p2_char_now : "?", move, name);
    return coop_pxname_b;
}
