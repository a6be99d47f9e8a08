// The player queries.
#include "mods/coop/coop_queries.h"

#include <cstddef>

#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/game_words.h"
#include "mods/net/frame_clock.h"
#include "runtime/guest_memory.h"

using coop_words::kHeroClass;
using coop_words::kWeaponClass;

namespace {


// This is a range test only, with both bounds included. A word that passes may still be unmapped,
// so code that follows a doubtful one also asks fixes::readable.
bool real(uint32_t p) {
    return p >= 0x00010000u && p <= 0x87FFFFFFu;
}

// The extra players' slots in the game: 0 .. k - 1.
int extra_players() {
    return coop_mode() == 3 ? mk_coop_nplayers() - 1 : 1;
}

bool has_block(int slot) {
    return slot >= 0 && slot < 3 && coop_slot_mem[slot];
}

// A per-player variable as slot `slot` has it.
template <class T>
T peek(int slot, const T& variable) {
    // `variable` only tells coop_slot_peek which per-player variable is meant. The value comes
    // from `slot`, and the live slot does not change.
    T value;
    coop_slot_peek(slot, &variable, &value, sizeof value);
    return value;
}

int clamp_count(int n, int most) {
    return n < 0 ? 0 : n > most ? most : n;
}

// One of the first `n` entries of a per-player list as slot `slot` has it.
template <size_t N>
bool listed(int slot, const uint32_t (&list)[N], int n, uint32_t object) {
    // The count is per-player data too, so it is clamped to the array: -1 searches nothing, and a
    // count above N stops at N.
    for (int i = 0; i < clamp_count(n, static_cast<int>(N)); i++)
        if (peek(slot, list[i]) == object) return true;
    return false;
}

// Slot `slot`'s character: live, saved, or 0 for a slot without a block.
uint32_t slot_p2(int slot) {
    if (slot == coop_slot_cur) return coop_p2;
    return has_block(slot) ? peek(slot, coop_p2) : 0u;
}

// Slot `slot`'s down flag (the live one for a slot without a block).
int slot_down(int slot) {
    return slot == coop_slot_cur ? coop_down[1] : peek(slot, coop_down[1]);
}

bool slot_up(int slot) {
    // The order matters: slot_p2 gives 0 for a slot without a block, so slot_down is not asked
    // about it.
    return real(slot_p2(slot)) && slot_down(slot) == 0;
}

// Gives the slot to restore, or -1 when there is no owner or the owner is already live. Slot 0 is
// a valid result, so callers must compare with -1.
int switch_to_owner(int slot) {
    if (slot < 0 || slot == coop_slot_cur) return -1;
    const int previous = coop_slot_cur;
    coop_slot_set(slot);
    return previous;
}

}  // namespace

int coop_slot_of(uint32_t object) {
    // Without this, a null object would match an empty coop_p2 or coop_twin and seem owned.
    if (object < 0x10000u) return -1;
    if (object == coop_p2 || object == coop_twin) return coop_slot_cur;
    const int k = extra_players();
    for (int s = 0; s < k && s < 3; s++) {
        if (s == coop_slot_cur || !has_block(s)) continue;
        if (peek(s, coop_p2) == object || peek(s, coop_twin) == object) return s;
        if (listed(s, coop_wpn_copy, peek(s, coop_nwpn), object)) return s;
        if (listed(s, coop_p2w, peek(s, coop_np2w), object)) return s;
    }
    // The live slot's weapon lists come last, so an object that is also listed in another slot is
    // given to that other slot.
    if (listed(coop_slot_cur, coop_wpn_copy, coop_nwpn, object)) return coop_slot_cur;
    if (listed(coop_slot_cur, coop_p2w, coop_np2w, object)) return coop_slot_cur;
    return -1;
}

int mk_coop_player_of(uint32_t object) {
    if (real(object) && object == coop_first_char) return 1;
    const int s = coop_slot_of(object);
    // coop_slot_of also accepts twins and weapons; the comparison leaves only the character
    // itself. Slot 1's character gives 3.
    return s >= 0 && slot_p2(s) == object ? s + 2 : 0;
}

int coop_who_kind(int object) {
    const uint32_t o = static_cast<uint32_t>(object);
    if (const int boss = coop_boss_kind(o)) return boss;
    if (o == coop_first_char) return 3;
    if (o == coop_p2) return 4;
    if (o <= 0x87FFFFFFu && fixes::readable(o) && rd32(o) == kWeaponClass) return 5;
    return 6;
}

bool coop_actor_name(uint32_t object, char (&out)[64]) {
    // The fallback text is written first, so both early returns leave a terminated string.
    out[0] = '?';
    out[1] = 0;
    // A stale or garbage word must not fault inside a log line: every word
    // is followed only when it is mapped.
    if (!real(object) || !fixes::readable(object + 0x18)) return false;
    const uint32_t name = rd32(object + 0x18);
    if (!real(name) || !fixes::readable(name)) return false;
    size_t n = 0;
    for (; n < 63; n++) {
        const uint32_t at = name + static_cast<uint32_t>(n);
        // Mapping is asked again only at addresses divisible by 4. A name that runs into unmapped
        // memory is cut there and still counts as read.
        if ((at & 3u) == 0 && !fixes::readable(at)) break;
        const char c = static_cast<char>(rd8(at));
        if (!c) break;
        out[n] = c;
    }
    out[n] = 0;
    return true;
}

const char* coop_nm(uint32_t object) {
    if (!real(object)) return "-";
    if (object == coop_first_char) return "P1";
    if (object == coop_p2) return "P2";
    // Four texts in turn, so one log line may label several objects.
    static char texts[4][64];  // not per player
    static unsigned turn;      // not per player
    // The fifth label overwrites the first. The unsigned counter wraps to 0 without breaking the
    // turn, as 4 divides its range.
    char (&text)[64] = texts[turn++ % 4];
    coop_actor_name(object, text);
    return text;
}

uint32_t coop_hero_n(int n) {
    if (n <= 0) return coop_first_char;
    // With three players in clone mode there are two extra ones: n = 2 reads slot 1, n = 3 gives
    // 0.
    if (n > extra_players()) return 0;
    return slot_p2(n - 1);
}

uint32_t coop_slot_actor(int slot) {
    return slot_p2(slot);
}

uint32_t coop_p1_actor() {
    return coop_mode() == 3 ? coop_first_char : 0u;
}

uint32_t coop_p2_actor() {
    return coop_mode() == 3 ? coop_p2 : 0u;
}

int coop_hero_down(int i) {
    // An index other than 0 or 1 counts as up here, whereas coop_hero_down_n reports a missing
    // player as down.
    return i == 0 ? coop_down[0] : i == 1 ? coop_down[1] : 0;
}

int coop_hero_down_n(int n) {
    if (n <= 0) return coop_down[0];
    if (n > extra_players()) return 1;
    return slot_down(n - 1);
}

int coop_x_up_any() {
    const int k = extra_players();
    for (int s = 0; s < k && s < 3; s++)
        if (slot_up(s)) return 1;
    return 0;
}

uint32_t coop_x_up_actor() {
    const int k = extra_players();
    const bool p1 = real(coop_first_char);
    const float x1 = p1 ? rdf(coop_first_char + 0xF0) : 0.0f, y1 = p1 ? rdf(coop_first_char + 0xF4) : 0.0f;
    uint32_t best = 0;
    float best_d = 0.0f;
    for (int s = 0; s < k && s < 3; s++) {
        if (!slot_up(s)) continue;
        const uint32_t c = slot_p2(s);
        float d = 0.0f;
        if (p1) {
            const float dx = rdf(c + 0xF0) - x1, dy = rdf(c + 0xF4) - y1;
            // The squared distance is enough for comparing, and height is ignored: offsets (3, 4)
            // give 25 and beat (0, 6) with 36. Without player 1 every distance stays 0, so the
            // lowest slot that is up wins.
            d = dx * dx + dy * dy;
        }
        if (!best || d < best_d) best = c, best_d = d;
    }
    return best;
}

uint32_t coop_now() {
    return static_cast<uint32_t>(mk_sim_tick());
}

int coop_slot_for(uint32_t object) {
    // With two players there is only slot 0, so no switch is needed. An odd coop_depth also leaves
    // the live slot alone.
    if (object <= 0xFFFFu || coop_mode() != 3 || (coop_depth & 1) || object == coop_p2 || mk_coop_nplayers() <= 2)
        return -1;
    return switch_to_owner(coop_slot_of(object));
}

int coop_slot_for_src(uint32_t source) {
    if (coop_mode() != 3 || (coop_depth & 1) || !real(source) || mk_coop_nplayers() <= 2) return -1;
    int s = coop_slot_of(source);
    // A source nobody owns is traced one step, through its word at +0x11C, unless it is of the
    // hero class. If that object has no owner either, nothing is switched.
    if (s < 0 && fixes::readable(source) && rd32(source) != kHeroClass && fixes::readable(source + 0x11C))
        s = coop_slot_of(rd32(source + 0x11C));
    return switch_to_owner(s);
}
