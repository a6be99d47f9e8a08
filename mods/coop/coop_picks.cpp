// The extra players' hero picks. A pick is a pointer every slot keeps, so
// it must never point into the per-player section (whose bytes are another
// slot's once the slot changes): menu choices are kept as program-wide
// copies, switches and the retail names are constant texts.
#include "mods/coop/coop_picks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kCurrentHero = 0x004AB69D;  // player 1's hero number (byte)
constexpr const char* kRetail[] = {"ithvane", "borrik", "caldrin", "halvard"};
constexpr size_t kNameBytes = 32;

// The program-wide copies of picks set by name for players 3 and 4, and of
// menu choices handed out (the same text, the same copy).
char s_set_nm[2][kNameBytes];
constexpr int kKept = 16;
char s_kept[kKept][kNameBytes];

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` begins with `prefix`, in any case.
bool begins(const char* text, const char* prefix) {
    if (!text) return false;
    for (; *prefix; ++text, ++prefix)
        if (lower(*text) != lower(*prefix)) return false;
    return true;
}
bool same_text(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}
// Player 1's hero: an empty choice or "same".
bool player1s(const char* c) { return !c || !*c || same_text(c, "same"); }

// A lasting copy of a text (cut at 31 characters); null when every copy is
// taken by another text.
const char* kept(const char* text) {
    for (char* k : s_kept) {
        if (!*k) {
            std::strncpy(k, text, kNameBytes - 1);
            return k;
        }
        if (std::strncmp(k, text, kNameBytes - 1) == 0) return k;
    }
    mk_dbg("[COOP4] no room for the pick \"%s\": player 1's hero\n", text);
    return nullptr;
}

bool clone() { return coop_mode() == 3; }

// The pick of a story level that fixes it (null none), with whether the
// extra players keep player 1's weapons there. Player n is 2, 3 or 4.
const char* story_pick(const char* level, int player, int& p1wpn) {
    if (!level || mk_vs_on()) return nullptr;
    if (begins(level, "00HALV1")) return "halvard";
    if (begins(level, "01CROW1")) {
        if (!mk_getenv("MK_COOP_NOP1WPN")) p1wpn = 1;
        return player == 3 ? "caldrin" : "ithvane";
    }
    return nullptr;
}

// Slot n's pick as stored, whichever slot is live.
const char* pick_of(int slot) {
    const char* name = nullptr;
    coop_slot_peek(slot, &mk_coop_p2_char_now, &name, sizeof name);
    return name;
}

// The first retail hero that player 1 (the current hero), player 2 and,
// for player 4, player 3 do not play.
const char* automatic_pick(int index) {
    const int current = rd8(kCurrentHero);
    for (const char* hero : kRetail) {
        if (mk_heroes_retail_byte(hero) == current) continue;
        if (same_text(pick_of(0), hero)) continue;
        if (index == 2 && same_text(pick_of(1), hero)) continue;
        mk_dbg("[COOP4] player %d has no pick yet: %s\n", index + 2, hero);
        return hero;
    }
    return nullptr;
}

// Stores a pick and the weapons rule in slot n, and makes the live slot
// live again.
void store_in_slot(int slot, const char* pick, int p1wpn) {
    const int live = coop_slot_cur;
    coop_slot_set(slot);
    mk_coop_p2_char_now = pick;
    coop_p2_p1wpn = p1wpn;
    coop_slot_set(live);
}

}  // namespace

const char* mk_coop_p2_char(const char* level) {
    if (!clone()) return nullptr;
    coop_p2_p1wpn = 0;
    coop_on_crowhill = begins(level, "01CROW1") ? 1 : 0;
    const char* c = mk_getenv("MK_COOP_P2CHAR");
    if (!c) {
        int p1wpn = 0;
        if (const char* story = story_pick(level, 2, p1wpn)) {
            coop_p2_p1wpn = p1wpn;
            mk_coop_p2_char_now = story;
            return story;
        }
        c = mk_coop_p2_selected[0] ? kept(mk_coop_p2_selected) : nullptr;
    }
    const char* pick = player1s(c) ? nullptr : c;
    mk_coop_p2_char_now = pick;
    return pick;
}

const char* mk_coop_px_char(int index, const char* level) {
    if ((index != 1 && index != 2) || !clone() || index >= mk_coop_nplayers() - 1) return nullptr;
    int p1wpn = 0;
    const char* pick = nullptr;
    if (const char* sw = mk_getenv(index == 1 ? "MK_COOP_P3CHAR" : "MK_COOP_P4CHAR")) {
        pick = player1s(sw) ? nullptr : sw;
    } else if (const char* story = story_pick(level, index + 2, p1wpn)) {
        pick = story;
    } else if (const char* menu = mk_coop_px_selected[index - 1]; menu[0]) {
        pick = player1s(menu) ? nullptr : kept(menu);
    } else if (!mk_getenv("MK_COOP_PXCOPY")) {
        pick = automatic_pick(index);
    }
    store_in_slot(index, pick, p1wpn);
    return pick;
}

void mk_coop_px_char_set(int index, const char* name) {
    if (index != 1 && index != 2) return;
    char* nm = s_set_nm[index - 1];
    std::memset(nm, 0, kNameBytes);
    if (name) std::strncpy(nm, name, kNameBytes - 1);
    const int live = coop_slot_cur;
    coop_slot_set(index);
    mk_coop_p2_char_now = nm;
    coop_slot_set(live);
}

const char* mk_coop_p2_char_set(const char* text) {
    mk_coop_p2_char_now = text;
    return text;
}

void coop_picks_reset_for_tests() {
    std::memset(s_set_nm, 0, sizeof s_set_nm);
    std::memset(s_kept, 0, sizeof s_kept);
}
