#include "mods/coop_combat/eng_lists.h"
#include "mods/coop/coop_words.h"

#include <cstdio>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_own_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/threat.h"
#include "mods/mods_calls.h"
#include "mods/versus/vs_aim.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"

uint32_t eng_n[ENG_LISTS];
uint32_t eng_all[ENG_LISTS][ENG_OFFERS_KEPT];
uint32_t eng_fresh;
uint32_t eng_rot[3];

// List 1 holds 63: the word after its 63rd place (0x41134C) is a targeting
// word of its own, not room for a 64th actor.
const eng_list_place eng_lists[ENG_LISTS] = {
    {0x004110C0, 0x00411394, 32},
    {0x00411250, 0x004114A4, 63},
    {0x00411140, 0x004114AC, 64},
    {0x00411398, 0x004110BC, 64},
};

namespace {

constexpr uint32_t kPlayer = coop_words::kPlayer;  // the character the game plays
constexpr uint32_t kWorldPass = 0x0005A450;
constexpr uint32_t kDataRecord = 0x0006CAB0;  // a hero type's record of data table B
constexpr uint32_t kAimList = 0x00411510, kAimCount = 0x00411850, kAimEntries = 192;
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kRole = 0x114, kHeroType = 0x2F0, kRecordByte = 0x11F;
constexpr uint32_t kDumpEntries = 32, kDumpText = 180;

int s_full_lines;  // not per player: one budget for the whole run
int s_arb_lines;   // not per player: one budget for the whole run

COOP_PP(int, s_no_cand, -1);  // MK_COOP_NOP2CAND, -1 until read
COOP_PP(float, s_move_sum, 0.0f);
COOP_PP(uint32_t, s_move_passes, 0);
COOP_PP(uint32_t, s_dump_t, 0);     // co-op clock | 1 of the last list dump
COOP_PP(uint32_t, s_aimlist_t, 0);  // and of the last aim-list line
COOP_PP(uint32_t, s_vs_builds, 0);

bool switch_set(const char* name) { return mk_getenv(name) != nullptr; }

// A period of the co-op clock since `stamp` (0: never) has passed.
bool due(uint32_t& stamp, uint32_t period, uint32_t now) {
    if (stamp && coop_age(now, stamp) <= period) return false;
    stamp = now | 1;
    return true;
}

uint32_t count_of(int list) { return rd32(eng_lists[list].count); }

bool listed(int list, uint32_t actor) {
    const uint32_t c = count_of(list), n = c < eng_lists[list].capacity ? c : eng_lists[list].capacity;
    for (uint32_t i = 0; i < n; i++)
        if (rd32(eng_lists[list].array + 4 * i) == actor) return true;
    return false;
}

// An extra player's character as an aim candidate: list 0 (the actors after
// the player) takes him once, while it has room.
void offer_to_list0(uint32_t character) {
    const eng_list_place& place = eng_lists[0];
    const uint32_t c = rd32(place.count);
    if (c >= place.capacity || listed(0, character)) return;
    wr32(place.array + 4 * c, character);
    wr32(place.count, c + 1);
}

void players_as_candidates(bool versus) {
    if (s_no_cand < 0) s_no_cand = switch_set("MK_COOP_NOP2CAND") ? 1 : 0;
    if (s_no_cand) return;
    const int players = mk_coop_nplayers();
    if (players <= 2) {
        if (coop_valid(coop_p2) && !coop_down[0] && !coop_down[1]) offer_to_list0(coop_p2);
        return;
    }
    if (versus) return;
    for (int i = 1; i < players; i++) {
        const uint32_t character = coop_hero_n(i);
        if (coop_valid(character) && !coop_hero_down_n(i)) offer_to_list0(character);
    }
}

// The 1-based place of `actor` among the aim list's first entries, 0 absent.
uint32_t aim_place(uint32_t actor) {
    const uint32_t c = rd32(kAimCount), n = c < kAimEntries ? c : kAimEntries;
    for (uint32_t i = 0; i < n; i++)
        if (rd32(kAimList + 4 * i) == actor) return i + 1;
    return 0;
}

struct hero_data {
    uint32_t type = 0, record = 0, byte = 0;
};

hero_data data_of(uint32_t character) {
    hero_data d;
    if (!coop_read_ok(character, kHeroType, 4)) return d;
    d.type = rd32(character + kHeroType);
    const uint32_t args[1] = {d.type};
    d.record = mk_gcall(kDataRecord, 0, 1, args);
    if (coop_read_ok(d.record, kRecordByte, 1)) d.byte = rd8(d.record + kRecordByte);
    return d;
}

void aim_lines(bool versus) {
    if (coop_p2 && switch_set("MK_COOP_AIMLISTLOG") && due(s_aimlist_t, 5000, coop_now())) {
        const uint32_t p1 = coop_hero_n(0);
        const hero_data a = data_of(p1), b = data_of(coop_p2);
        mk_dbg("[AIMLIST] %u actors | P1 at %u (type %u, data %08X +11F %u) | P2 at %u (type %u, data %08X +11F %u)\n",
               rd32(kAimCount), aim_place(p1), a.type, a.record, a.byte, aim_place(coop_p2), b.type, b.record, b.byte);
    }
    if (versus && switch_set("MK_VS_AIMLOG") && s_vs_builds++ % 600 == 0)
        mk_dbg("[VSAIM] arbitration: enemies list %u, 411250 list %u, 411140 list %u; player %08X, P2 %08X\n",
               count_of(0), count_of(1), count_of(2), rd32(kPlayer), coop_p2);
}

// The offers of `list` into its guest array: all of them when they fit the
// room, else the window of `room` starting at its turn, whose start moves on
// once per pass (the list's bit of eng_fresh).
void take_turns(int list, uint32_t room, uint32_t& rot, uint32_t bit) {
    const eng_list_place& place = eng_lists[list];
    if (room > place.capacity) room = place.capacity;
    const uint32_t offered = eng_n[list];
    if (offered <= room) {
        for (uint32_t i = 0; i < offered; i++) wr32(place.array + 4 * i, eng_all[list][i]);
        wr32(place.count, offered);
        return;
    }
    for (uint32_t i = 0; i < room; i++) wr32(place.array + 4 * i, eng_all[list][(rot + i) % offered]);
    wr32(place.count, room);
    if (!(eng_fresh & bit)) {
        eng_fresh |= bit;
        rot = (rot + room) % offered;
    }
}

// Lists 0 and 1 share 63 places, lists 2 and 3 share 64 with at least 16
// kept for list 3 when it was offered that many.
void share_places() {
    if (count_of(0) > eng_lists[0].capacity) wr32(eng_lists[0].count, eng_lists[0].capacity);
    const uint32_t c0 = count_of(0);
    take_turns(1, 63 - c0, eng_rot[0], 0x4);
    take_turns(2, 64 - (eng_n[3] < 16 ? eng_n[3] : 16), eng_rot[1], 0x8);
    const uint32_t c2 = count_of(2);
    take_turns(3, c2 < 64 ? 64 - c2 : 0, eng_rot[2], 0x10);
    if ((eng_n[1] >= 64 || eng_n[2] >= 49 || eng_n[3] >= 17) && s_arb_lines < 6) {
        s_arb_lines++;
        mk_dbg("[ENGLIST] arbitration: %d %d %d %d characters, %u %u %u %u taken this frame\n",
               static_cast<int>(c0), static_cast<int>(eng_n[1]), static_cast<int>(eng_n[2]),
               static_cast<int>(eng_n[3]), count_of(0), count_of(1), count_of(2), count_of(3));
    }
}

// The world pass in the live extra player's guest ranges (only the swap:
// none of the method wrappers' rules apply to it), with his move noted.
void extra_player_pass(vavodo_fn world_pass) {
    const uint32_t eax = g_eax, ecx = g_ecx, edx = g_edx;
    const uint32_t character = coop_p2;
    const bool placed = coop_read_ok(character, kPosX, 8);
    const float x0 = placed ? rdf(character + kPosX) : 0.0f, y0 = placed ? rdf(character + kPosY) : 0.0f;
    // The swap leaves the byte between the ranges (0x43B1C0) as player 1's.
    coop_ctx_swap_in();
    coop_depth |= 1;
    vavodo_call(world_pass, kWorldPass);
    coop_ctx_swap_out();
    coop_depth = 0;
    if (placed) {
        const float dx = rdf(character + kPosX) - x0, dy = rdf(character + kPosY) - y0;
        s_move_sum += dx * dx + dy * dy;
    }
    if (++s_move_passes % 120 == 0) {
        mk_dbg("[COOP2]          P2 world pass 5A450: sum of squared steps over 120 calls %.4f\n",
               static_cast<double>(s_move_sum));
        s_move_sum = 0.0f;
    }
    g_eax = eax;
    g_ecx = ecx;
    g_edx = edx;
}

const char* label(uint32_t actor) {
    if (actor == coop_hero_n(0)) return "P1";
    if (coop_p2 && actor == coop_p2) return "P2";
    if (!coop_read_ok(actor, kRole, 4)) return "?";
    const uint32_t role = rd32(actor + kRole);
    return role == 3 ? "E" : role == 2 ? "F" : "?";
}

void dump_lists() {
    for (const eng_list_place& place : eng_lists) {
        const uint32_t c = rd32(place.count), n = c < kDumpEntries ? c : kDumpEntries;
        char text[kDumpText + 1];
        size_t at = 0;
        text[0] = 0;
        for (uint32_t i = 0; i < n && at < kDumpText; i++) {
            const int w = std::snprintf(text + at, sizeof text - at, " %s", label(rd32(place.array + 4 * i)));
            if (w < 0) break;
            at += static_cast<size_t>(w);
        }
        text[kDumpText] = 0;
        mk_dbg("[COOPENG] list %08X (%u):%s\n", place.array, c, text);
    }
}

}  // namespace

void eng_lists_reset_for_tests() {
    s_full_lines = 0;
    s_arb_lines = 0;
    for (uint32_t& r : eng_rot) r = 0;
    for (uint32_t& n : eng_n) n = 0;
    eng_fresh = 0;  // no pass yet: a build alone takes no turns
}

void mk_eng_reset() {
    for (uint32_t& n : eng_n) n = 0;
    eng_fresh = 1;
}

// MK_ENG_NOLIMIT only switches the turn-taking off: an append past a list's
// capacity would write over the neighbouring targeting words, so a full list
// refuses the actor whatever the switch says.
void mk_eng_add(uint32_t list, uint32_t actor) {
    if (list >= ENG_LISTS) return;
    if (eng_n[list] < ENG_OFFERS_KEPT) eng_all[list][eng_n[list]++] = actor;
    const eng_list_place& place = eng_lists[list];
    const uint32_t c = rd32(place.count);
    if (c < place.capacity) {
        wr32(place.array + 4 * c, actor);
        wr32(place.count, c + 1);
        return;
    }
    if (s_full_lines < 4) {
        s_full_lines++;
        mk_dbg("[ENGLIST] list %08X full (%u): the rest by turns\n", place.array, place.capacity);
    }
}

// The world pass: player 1's between his method hooks, then each extra
// player's in his own ranges, player 1's bytes back after each.
void sub_0005A450() {
    const int n = coop_mode() == 3 && coop_depth == 0 ? mk_coop_nplayers() - 1 : 1;
    mk_coop_p1_pre(rd32(kPlayer), kWorldPass);
    sub_0005A450_gen();
    mk_coop_p1_post();
    for (int k = 0; k < n; k++) {
        if (n != 1) coop_slot_set(k);
        if (coop_p2 && coop_depth == 0 && coop_p2 != rd32(kPlayer) && !switch_set("MK_COOP_NO5A450"))
            extra_player_pass(sub_0005A450_gen);
    }
    if (n > 1) coop_slot_set(0);
    if (mk_vs_on()) vs_targets();
    if (coop_p2 && due(s_dump_t, 2000, coop_now())) dump_lists();
}

// The aim-list build: the extra players as candidates, player 2's context
// while player 1 is down, the turns of the lists, the game's build, then
// the threat pass.
void sub_0005A920() {
    const bool clone = coop_mode() == 3;
    const bool versus = mk_vs_on() != 0;
    if (clone) players_as_candidates(versus);
    aim_lines(versus);
    // Entered with its slot-stack marker, which a full stack never takes.
    coop_own_context own;
    if (clone && coop_valid(coop_p2) && coop_depth == 0 && coop_down[0] && !coop_down[1] && !versus &&
        !switch_set("MK_COOP_NOP2ARB"))
        own = coop_own_enter();
    if (!switch_set("MK_ENG_NOLIMIT") && eng_fresh) share_places();
    sub_0005A920_gen();
    coop_own_leave(own);
    const uint32_t eax = g_eax;
    coop_threat_apply();
    g_eax = eax;
}
