// The player context in guest memory: the swapped ranges, the two images,
// entering and leaving, and what a leave hands over to the extra player.
#include "mods/coop/coop_context.h"

#include <cstring>

#include "mods/coop/coop_hooks.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/heroes/hero_names.h"
#include "mods/net/net_state.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

using coop_words::kPlayer;
using coop_words::kCameraActor;

namespace {

// Guest words the context reads.
constexpr uint32_t kSharedByte = 0x0043B1C0;    // in no range: stays player 1's
// With MK_COOP_NOCOMBOSWAP these 32 bytes stay out of the swap, so the game works on the same
// guest bytes whichever player's context is live.
constexpr uint32_t kComboGauges = 0x0043B264;
constexpr uint32_t kEffectWords = 0x0043B22C;
constexpr uint32_t kEffectTable = 0x0043B248;
constexpr uint32_t kPopupText = 0x004A49BC;
constexpr uint32_t kPopupTime = 0x004A5598;
constexpr uint32_t kMoveNameText = 0x004A4A98;
constexpr uint32_t kMoveNameTime = 0x004A55B8;

// Game functions with rules of their own.
constexpr uint32_t kFnDatabaseRecord = 0x00086B30;
constexpr uint32_t kFnInit = 0x00082D70;
constexpr uint32_t kFnSetPosition = 0x000865D0;
// The leave corrects a position only when the noted function is this one or kFnSetPosition.
// Contexts opened with function 0 get no leash and no volcano placement.
constexpr uint32_t kFnMove = 0x000843F0;
constexpr uint32_t kFnWeaponTarget = 0x0008FF50;
constexpr uint32_t kFnWeaponUpdate = 0x000905D0;

// Character words.
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4;  // z follows at +0xF8
constexpr uint32_t kCopyX = 0x90;     // the kept copy of the position
constexpr uint32_t kCopyX2 = 0x140;   // a second copy
constexpr uint32_t kFlags = 0x110;
constexpr uint32_t kRole = 0x114;
constexpr uint32_t kPlayerFlags = 0x49C;

// The table as the program starts with it; coop_blk_off changes the live one.
// In table order; the images hold the present ranges one after the other.
#define COOP_BLK_ROWS                                                         \
    {0x0043B114, 72}, {0x0043B168, 88}, {0x0043B1C1, 95}, {0x0043B298, 248},  \
    {0x0043B3A4, 16}, {0x001B0C40, 32}, {0x001B1078, 4},  {0x001B1080, 36},   \
    {0x0043B15C, 4},  {0x0043B160, 4},  {0x001CB8B4, 4},  {0x0043B22C, 20},   \
    {0x0043B248, 20}, {0x0043B240, 8},  {0x0043B25C, 8},  {0x0043B3D8, 2},    \
    {0x0043B3DA, 1},  {0x0043B388, 8},  {0x0043B3D0, 4},  {0x0043B264, 32},   \
    {0x0043B0FC, 4},  {0x001B0C38, 4},  {0x001B1074, 1},  {0x0043BB08, 96},   \
    {0x001B107C, 4},  {0x001B10A4, 8},  {0x0043B220, 4},  {0x0043B390, 8},    \
    {0x0043B3BC, 8},  {0x0043B3DC, 20}, {0x0043B100, 20}, {0x0043B164, 4}
// A constant copy of the rows, needed because coop_blk_off zeroes lengths in the live table; the
// test reset copies it back.
constexpr coop_blk_entry kBlk[kCoopBlkEntries] = {COOP_BLK_ROWS};

bool s_opts_read;  // not per player: the layout is fixed for the run

// Log limits: per player, as every co-op log limit.
COOP_PP(int, s_unpaired_logged, 0);
COOP_PP(int, s_cinderlv_logs, 0);
COOP_PP(int, s_cindersp_logs, 0);
COOP_PP(int, s_name_logs, 0);
COOP_PP(int, s_popup_logs, 0);
COOP_PP(int, s_wtgt_logs[2], {});

// The weapon update's gate counts per kind (player 1's weapons, the copies).
struct weapon_gate {
    // Each field counts the updates in which one condition held, so it reads as a share of
    // `updates`.
    uint32_t updates, bit13, byte_1b0c21, mode1, timer, show;
};
weapon_gate s_gate[2];      // not per player
uint32_t s_gate_t;          // not per player: co-op clock of the last report

// Presence decides, not the value: a switch set to "0" still counts as set.
bool switch_set(const char* name) { return mk_getenv(name) != nullptr; }

// A range test only. An address inside it may still be unmapped, so callers also ask
// fixes::readable before reading.
bool real(uint32_t p) { return p >= 0x00010000 && p <= 0x87FFFFFF; }

// The image bytes of every present range, from position 0, with the record
// area from 1024: guest memory into `image`.
void save_ranges(unsigned char* image) {
    uint32_t at = 0;
    for (const coop_blk_entry& e : coop_blk) {
        if (e.length == 0) continue;
        vavodo_copy_out(image + at, e.address, e.length);
        at += e.length;
    }
    // The ranges take at most 887 bytes, so they end before the record at 1024. With coop_rec_addr
    // 0 the image keeps its old record bytes. The address must be the same at the save and at the
    // matching load, or the record lands elsewhere.
    if (coop_rec_addr) vavodo_copy_out(image + kCoopRecordAt, coop_rec_addr, kCoopRecordBytes);
}

// `image` into guest memory; the later range of the two overlapping ones
// (the last 8 bytes of the hero globals) is written last.
void load_ranges(const unsigned char* image) {
    uint32_t at = 0;
    for (const coop_blk_entry& e : coop_blk) {
        if (e.length == 0) continue;
        vavodo_copy_in(e.address, image + at, e.length);
        at += e.length;
    }
    if (coop_rec_addr) vavodo_copy_in(coop_rec_addr, image + kCoopRecordAt, kCoopRecordBytes);
}

// Image position of the present range holding [address, address + 4), or -1.
int image_position(uint32_t address) {
    // The first holder in table order wins. With every range on, 0x0043B388 gives 72 + 88 + 95 +
    // 240 = 495, although a second copy lies at 662. load_ranges writes the second copy last, so a
    // change made at 495 would not survive a load; use this position for reading.
    uint32_t at = 0;
    for (const coop_blk_entry& e : coop_blk) {
        if (e.length == 0) continue;
        // All four bytes must lie in one range: 0x0043B3D8 is in a 2-byte range and gives -1. The
        // first test keeps the unsigned subtraction from wrapping.
        if (address >= e.address && address - e.address + 4 <= e.length) return static_cast<int>(at + address - e.address);
        at += e.length;
    }
    return -1;
}

// Copied bytewise because positions need not be aligned: the first three ranges end at 255, so the
// fourth starts on an odd position.
uint32_t image_word(const unsigned char* image, int position) {
    uint32_t v;
    std::memcpy(&v, image + position, 4);
    return v;
}

// The start point for the leash, the volcano rule and the move count at the leave. Without a
// character the three values are 0, and those steps return early as well.
void note_position() {
    for (int i = 0; i < 3; ++i) coop_pre[i] = coop_p2 > 0xFFFF ? rdf(coop_p2 + kPosX + 4 * i) : 0.0f;
}

void note_popups() {
    coop_pop_t0 = rd32(kPopupText);
    coop_pop_f0 = rdf(kPopupTime);
    coop_nm_t0 = rd32(kMoveNameText);
    coop_nm_f0 = rdf(kMoveNameTime);
}

// What every entry does: the swap, the HUD notes, his position.
void enter_steps() {
    // The swap comes first, so the notes describe the state the guest call starts from, with the
    // extra player's bytes already in place.
    coop_ctx_swap_in();
    note_popups();
    note_position();
}

// Callers have already ruled out a live context; a second swap here would save the extra player's
// bytes over player 1's image. Bit 0 of the depth then refuses further entries, and the noted
// function selects the rules applied at the leave.
void open_context(uint32_t guest_fn) {
    enter_steps();
    coop_depth = 1;
    coop_cur_fn = guest_fn;
}

bool is_weapon_copy(uint32_t object) {
    // The count is clamped to 0..4 before it indexes the copy list, so a negative count finds
    // nothing.
    const int n = coop_nwpn < 0 ? 0 : (coop_nwpn > 4 ? 4 : coop_nwpn);
    for (int i = 0; i < n; ++i)
        if (coop_wpn_copy[i] == object) return true;
    return false;
}

// Writes x, y (and z with `with_z`) into the position and its kept copy.
void put_position(uint32_t character, const float* xyz, bool with_z) {
    // Position and kept copy change together; otherwise the copy would still hold the place being
    // undone.
    const int n = with_z ? 3 : 2;
    for (int i = 0; i < n; ++i) {
        wrf(character + kPosX + 4 * i, xyz[i]);
        wrf(character + kCopyX + 4 * i, xyz[i]);
    }
}

// The versus volcano level: its log and the free character's place.
void volcano_rules(uint32_t free_char) {
    if (coop_p2 <= 0xFFFF) return;
    const float x = rdf(coop_p2 + kPosX), y = rdf(coop_p2 + kPosY);
    const float* want = mk_vs_cinder_want[1];  // the extra player's
    if (switch_set("MK_VS_CINDERDBG") && s_cinderlv_logs < 200 && free_char) {
        const float dx = x - coop_pre[0], dy = y - coop_pre[1];
        if (dx > 0.001f || dx < -0.001f || dy > 0.001f || dy < -0.001f) {
            ++s_cinderlv_logs;
            mk_dbg("[CINDERLV] fn %08X moved P2 %.2f %.2f -> %.2f %.2f (want %.2f %.2f)\n", coop_cur_fn, coop_pre[0],
                   coop_pre[1], x, y, want[0], want[1]);
        }
    }
    // From here on positions change, and only for the extra player who is the free character.
    // MK_VS_CINDERCOLL leaves the game's own result standing.
    if (coop_p2 != free_char || switch_set("MK_VS_CINDERCOLL")) return;
    const float* to = nullptr;
    // A SetPosition is taken back to the place noted at entry, unless mk_vs_cinder_placing says
    // the placement is intended. A move ends at the wanted place instead, whatever the game
    // computed.
    if (coop_cur_fn == kFnSetPosition && !mk_vs_cinder_placing) to = coop_pre;
    if (coop_cur_fn == kFnMove) to = want;
    if (!to) return;
    put_position(coop_p2, to, true);
    for (int i = 0; i < 3; ++i) wrf(coop_p2 + kCopyX2 + 4 * i, to[i]);
}

// A move that takes the extra player beyond the leash and farther from
// player 1 than he was is undone in the plane.
void leash() {
    if (coop_cur_fn != kFnMove || coop_p2 <= 0xFFFF) return;
    if (!switch_set("MK_COOP_LEASH") || switch_set("MK_COOP_NOLEASH") || mk_vs_on()) return;
    // No leash for 500 on the co-op clock after coop_bot_drove_t. The unsigned difference stays
    // right when the clock wraps.
    if (static_cast<uint32_t>(coop_now() - coop_bot_drove_t) <= 500) return;
    if (coop_down[0] && !switch_set("MK_COOP_LEASHDOWN")) return;
    // Read from the saved image, because the guest's own player pointer names the extra player
    // while his context is live.
    const uint32_t p1 = coop_s1_player();
    if (p1 <= 0xFFFF || p1 == coop_p2) return;
    const float r = coop_leash_radius();
    const float px = rdf(p1 + kPosX), py = rdf(p1 + kPosY);
    const float nx = rdf(coop_p2 + kPosX) - px, ny = rdf(coop_p2 + kPosY) - py;
    const float ox = coop_pre[0] - px, oy = coop_pre[1] - py;
    const float now_d2 = nx * nx + ny * ny;
    // Squared distances are compared, which saves the roots. With a radius of 10, going from 9 to
    // 10.5 or from 12 to 13 is undone, while 12 to 11 stands, so a player already outside can
    // still walk back.
    if (now_d2 > r * r && now_d2 > ox * ox + oy * oy) {
        // z keeps what the move gave it, so count_move can still see a change after a leash stop.
        put_position(coop_p2, coop_pre, false);
        ++coop_leash_stops;
    }
}

void count_move() {
    if (coop_p2 <= 0xFFFF) return;
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = rdf(coop_p2 + kPosX + 4 * i) - coop_pre[i];
        d2 += d * d;
    }
    // Written as a negated comparison so that a NaN distance is dropped too. The limit on the
    // squared distance equals a move of 0.0001.
    if (!(d2 > 1e-8f)) return;
    int i = 0;
    while (i < coop_mvn && coop_mv[i].fn != coop_cur_fn) ++i;
    if (i == coop_mvn) {
        // A full table drops functions it has not met yet; those already listed go on counting.
        if (coop_mvn >= kCoopMvEntries) return;
        coop_mv[coop_mvn++] = {coop_cur_fn, 0, 0.0f};
    }
    ++coop_mv[i].calls;
    // The sum is of squared distances: a move by (3, 4, 0) adds 25, not 5.
    coop_mv[i].sum += d2;
}

// A popup word as 16-bit characters: printable ones only, at most 38,
// stopping at the first word that is not there to be read.
void popup_word(uint32_t text, char* out) {
    int n = 0;
    // Both bytes of a character are tested, since the second may lie on an unreadable page.
    // Skipped characters do not count towards the 38, and `out` needs 39 bytes with the closing 0.
    for (uint32_t p = text; real(p) && fixes::readable(p) && fixes::readable(p + 1) && n < 38; p += 2) {
        const uint16_t c = rd16(p);
        if (c == 0) break;
        if (c >= 32 && c <= 126) out[n++] = static_cast<char>(c);
    }
    out[n] = 0;
}

// Popups the call started go to the extra player's side of the HUD.
void hand_over_popups() {
    if (switch_set("MK_COOP_NOP2POPMOVE")) return;
    const uint32_t name = rd32(kMoveNameText);
    // Either a new text pointer or a time that rose during the call marks a new name. The second
    // test catches the same text started again: from 1.50 to 2.00 counts, from 1.50 to 1.505 is
    // within the margin.
    if ((name > 0xFFFF && name != coop_nm_t0) || rdf(kMoveNameTime) > coop_nm_f0 + 0.01f) {
        coop_p2name_txt = name;
        coop_p2name_on = 1;
        coop_p2name_t = coop_now();
        coop_p2name_id = 0;
        coop_pxname_b = switch_set("MK_COOP_OLDPXNAME") || !mk_coop_p2_char_now ? 0 : mk_heroes_name_for_slot(name);
        if (s_name_logs < 20) {
            ++s_name_logs;
            mk_dbg("[COOPHUD] player 2's special move's name (%08X): on his side\n", name);
        }
    }
    const uint32_t text = rd32(kPopupText);
    const float time = rdf(kPopupTime);
    // The same two signs as for the name, but here any change of the text word counts, with no
    // lower bound on the pointer.
    if (text == coop_pop_t0 && !(time > coop_pop_f0 + 0.01f)) return;
    coop_p2pop_until = coop_now() + 2600;
    coop_p2pop_txt = text;
    if (s_popup_logs < 60) {
        ++s_popup_logs;
        char word[40];
        popup_word(text, word);
        mk_dbg("[COOPHUD] player %d's popup word '%s' (%08X): on his side (time %.3f, was %.3f, text was %08X)\n",
               coop_slot_cur + 2, word, text, time, coop_pop_f0, coop_pop_t0);
    }
}

// Up to 14 words of the guest stack that lie in the game's code.
void code_words(uint32_t out[14]) {
    int n = 0;
    // Looks through 256 bytes, or 64 words, from the stack top. A word is chosen by its value
    // alone, so plain data in the code range appears too; the result is a hint at the callers, not
    // an exact call chain.
    for (uint32_t p = g_esp; n < 14 && p < g_esp + 256 && fixes::readable(p); p += 4) {
        const uint32_t w = rd32(p);
        if (w >= 0x00012000 && w <= 0x0016FFFF) out[n++] = w;
    }
    while (n < 14) out[n++] = 0;
}

void weapon_target_log(int kind, uint32_t object) {
    // The first stack argument; at the method's entry g_esp points at the return address.
    const uint32_t target = rd32(g_esp + 4);
    if (!coop_p2 || !target || s_wtgt_logs[kind] >= 5) return;
    ++s_wtgt_logs[kind];
    const bool there = real(target) && fixes::readable(target) && fixes::readable(target + kRole);
    uint32_t w[14];
    code_words(w);
    mk_dbg("[COOPWTGT] %s %08X gets target %08X (vt %08X role %u) | player %08X depth %d | stack %X %X %X %X %X %X %X %X "
           "%X %X %X %X %X %X\n",
           kind ? "P2's copy" : "P1's weapon", object, target, there ? rd32(target) : 0u, there ? rd32(target + kRole) : 0u,
           rd32(kPlayer), coop_depth, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12],
           w[13]);
}

void weapon_gate_count(int kind, uint32_t object) {
    weapon_gate& g = s_gate[kind];
    const uint32_t flags = rd32(object + kFlags);
    ++g.updates;
    if (flags & 0x2000) ++g.bit13;
    if (rd8(0x001B0C21)) ++g.byte_1b0c21;
    // Two bits are compared as a field: 0x200 counts, 0x600 and 0x400 do not.
    if ((rd32(object + 0x5EC) & 0x600) == 0x200) ++g.mode1;
    if (rd32(object + 0x420)) ++g.timer;
    if (flags & 0x20000) ++g.show;
    const uint32_t now = coop_now();
    // 0 means no report period has begun, so the stored clock gets bit 0 set to stay nonzero. The
    // first update is counted and starts the period.
    if (!s_gate_t) {
        s_gate_t = now | 1;
        return;
    }
    if (coop_age(now, s_gate_t) < 5000) return;
    static const char* const kWho[2] = {"P1's weapons", "P2's copies"};
    for (int k = 0; k < 2; ++k) {
        const weapon_gate& c = s_gate[k];
        mk_dbg("[COOPWGATE] %s: updates %u, +110 bit13 %u, [1B0C21] %u, +5EC mode 1 %u, +420 set %u, +110 0x20000 %u\n",
               kWho[k], c.updates, c.bit13, c.byte_1b0c21, c.mode1, c.timer, c.show);
        // Both kinds are cleared after their line, so each report covers its own period.
        s_gate[k] = {};
    }
    s_gate_t = now | 1;
}

// The same find-or-append as count_move; one row per guest function lets the calls on originals
// and copies be compared side by side.
void count_weapon_method(int kind, uint32_t guest_fn) {
    int i = 0;
    while (i < coop_nwm && coop_wm[i].fn != guest_fn) ++i;
    if (i == coop_nwm) {
        if (coop_nwm >= kCoopWmEntries) return;
        coop_wm[coop_nwm++] = {guest_fn, {0, 0}};
    }
    ++coop_wm[i].calls[kind];
}

// The object's owner slot made live around an entry: kept on the slot stack
// for the leave to give back, or given back at once when the entry is refused.
template <class Enter>
int enter_in_owner_slot(uint32_t object, Enter enter) {
    // The slot must change before `enter` runs, because the swap uses the live slot's image. A
    // negative `previous` means there is no slot to give back; it is still pushed after an entry
    // so that the pop in mk_coop_leave finds its partner.
    const int previous = coop_slot_for(object);
    const int entered = enter();
    if (entered)
        coop_slot_push(previous);
    else if (previous >= 0)
        coop_slot_set(previous);
    return entered;
}

}  // namespace

coop_blk_entry coop_blk[kCoopBlkEntries] = {COOP_BLK_ROWS};
uint32_t coop_pop_t0;
float coop_pop_f0;
uint32_t coop_nm_t0;
float coop_nm_f0;

uint32_t coop_n_enter;
uint32_t coop_n_leave;
uint32_t coop_leash_stops;
coop_move_count coop_mv[kCoopMvEntries];
int coop_mvn;
coop_wm_entry coop_wm[kCoopWmEntries];
int coop_nwm;
uint32_t coop_dbrec;
uint8_t coop_dbrec_seen;

// Later ranges move down in the images: without the 32 gauge bytes, everything behind them starts
// 32 earlier. An image filled before the change would be read at wrong positions, so this belongs
// before the first save.
void coop_blk_off(uint32_t guest_address) {
    for (coop_blk_entry& e : coop_blk)
        if (e.address == guest_address) e.length = 0;
}

void coop_blk_opts() {
    if (s_opts_read) return;
    s_opts_read = true;
    // The camera actor is swapped with MK_COOP_PERCAM, or in a net game that is not versus. The
    // modes are read at the first call, and a later change of mode does not alter the table.
    if (!switch_set("MK_COOP_PERCAM") && (!mk_net_on() || mk_vs_on())) coop_blk_off(kCameraActor);
    if (switch_set("MK_COOP_NOCOMBOSWAP")) coop_blk_off(kComboGauges);
    if (switch_set("MK_COOP_NOPERFSWAP")) {
        coop_blk_off(0x0043B240);
        coop_blk_off(0x0043B25C);
        coop_blk_off(0x0043B3DA);
    }
    if (switch_set("MK_COOP_NOPFXSWAP")) {
        coop_blk_off(kEffectWords);
        coop_blk_off(kEffectTable);
    }
}

uint32_t coop_blk_image_bytes() {
    // The switches come first so the sum matches the layout the swaps use. The record area is not
    // included.
    coop_blk_opts();
    uint32_t n = 0;
    for (const coop_blk_entry& e : coop_blk) n += e.length;
    return n;
}

void coop_ctx_swap_in() {
    // The range at 0x0043B168 ends just before this byte and the next starts just after it.
    // Writing the value back keeps player 1's byte live in either context.
    const uint8_t shared = rd8(kSharedByte);
    coop_blk_opts();
    // Player 1's bytes must be saved before the load overwrites them in guest memory.
    save_ranges(coop_s1);
    load_ranges(coop_s2);
    wr8(kSharedByte, shared);
}

void coop_ctx_swap_out() {
    // The mirror order: first what the call changed goes into the extra player's image, then
    // player 1's bytes return.
    coop_blk_opts();
    save_ranges(coop_s2);
    load_ranges(coop_s1);
}

void coop_ctx_save(unsigned char* image) { save_ranges(image); }
void coop_ctx_load(const unsigned char* image) { load_ranges(image); }

int coop_enter_ctx_in() {
    // The last test covers an inline swap, which leaves coop_depth alone: the extra player's bytes
    // are live already, and entering would store them as player 1's.
    if (!coop_p2 || (coop_depth & 1) || rd32(kPlayer) == coop_p2) return 0;
    open_context(0);
    return 1;
}

int coop_enter_weapon_in(uint32_t object) {
    if (!coop_p2 || (coop_depth & 1) || object <= 0xFFFF || rd32(kPlayer) == coop_p2) return 0;
    if (!is_weapon_copy(object)) return 0;
    open_context(0);
    return 1;
}

int coop_enter_in(uint32_t object, uint32_t guest_fn) {
    const bool clone = coop_mode() == 3;
    // This note and the init change below come before the context checks, so they also happen when
    // the entry is then refused.
    if (guest_fn == kFnDatabaseRecord && clone && object > 0xFFFF && object == coop_first_char && !coop_dbrec_seen) {
        coop_dbrec = rd32(g_esp + 4);
        coop_dbrec_seen = 1;
        mk_dbg("[COOP2] player 1's stats: slot 43 (0x86B30) with database record %08X\n", coop_dbrec);
    }
    if (guest_fn == kFnInit && clone && object > 0xFFFF && object == coop_twin && !switch_set("MK_COOP_NOPLAYERINIT")) {
        const uint32_t was = rd32(object + kPlayerFlags);
        // Clears the low three bits and sets bit 0, keeping the rest: 0x1E becomes 0x18 | 1 =
        // 0x19.
        const uint32_t now = (was & ~7u) | 1;
        wr32(object + kPlayerFlags, now);
        mk_dbg("[COOP2] twin %08X: slot 0 (init) as a player: +49C %08X -> %08X\n", object, was, now);
    }
    // An object other than the extra player can still be one of his weapon copies. Past this line
    // the object is the extra player, or there is none and the next test refuses.
    if (coop_p2 && object != coop_p2) return coop_enter_weapon_in(object);
    if (!coop_p2 || (coop_depth & 1) || rd32(kPlayer) == object) return 0;
    open_context(guest_fn);
    // Counts entries for the character himself. Weapon and plain context entries do not pass here,
    // though their leaves are counted, so the two counters need not match.
    ++coop_n_enter;
    if (guest_fn == kFnSetPosition && switch_set("MK_VS_CINDERDBG") && mk_vs_cinder_free[1] && s_cindersp_logs < 30) {
        ++s_cindersp_logs;
        mk_dbg("[CINDERSP] SetPosition on P2 from %08X %08X %08X to %.2f %.2f\n", rd32(g_esp), rd32(g_esp + 4),
               rd32(g_esp + 8), rdf(g_esp + 4), rdf(g_esp + 8));
    }
    return 1;
}

void coop_leave_in() {
    // With coop_ctx_out set, the swap back and the position and popup steps are skipped; the flag,
    // the depth and the counter are still settled.
    if (coop_ctx_out) {
        coop_ctx_out = 0;
    } else if (!(coop_depth & 1)) {
        // Copying now would put player 1's bytes into the extra player's image.
        if (!s_unpaired_logged) {
            s_unpaired_logged = 1;
            mk_dbg("[COOP] a leave without an entered context: ignored\n");
        }
        return;
    } else {
        // Corrections run before the count, so it measures the final position. All three steps
        // need the context still live, since the leash finds player 1 through his saved image.
        volcano_rules(mk_vs_cinder_free[1]);
        leash();
        count_move();
        coop_ctx_swap_out();
        // The popup words lie in none of the table's ranges, so they still show after the swap
        // what the call left there.
        hand_over_popups();
    }
    coop_depth = 0;
    ++coop_n_leave;
}

int coop_in_p2_ctx() {
    return coop_depth & 1;
}

uint32_t coop_blk_val(int player, uint32_t guest_address) {
    const bool p2_live = coop_p2 && rd32(kPlayer) == coop_p2;
    // True for player 1 while the extra player is not live, and for the extra player while he is.
    // The test uses the player pointer rather than the depth, so it also holds during an inline
    // swap.
    if ((player == 0) != p2_live) return rd32(guest_address);
    coop_blk_opts();
    const int at = image_position(guest_address);
    if (at < 0) return 0;
    return image_word(player == 0 ? coop_s1 : coop_s2, at);
}

int coop_p2_pfx(int n) {
    // The range is 20 bytes, five words, so n runs from 0 to 4; anything else gives 0.
    if (n < 0 || n > 4) return 0;
    const uint32_t address = kEffectWords + 4 * n;
    if (coop_depth || rd32(kPlayer) == coop_p2) return static_cast<int>(rd32(address));
    coop_blk_opts();
    const int at = image_position(address);
    // With MK_COOP_NOPFXSWAP the words are in no image, and the live word serves both players.
    return static_cast<int>(at < 0 ? rd32(address) : image_word(coop_s2, at));
}

// As of the last save into coop_s1: outside a context this can lag behind the live pointer. 0 when
// the range is absent.
uint32_t coop_s1_player() {
    coop_blk_opts();
    const int at = image_position(kPlayer);
    return at < 0 ? 0 : image_word(coop_s1, at);
}

const unsigned char* coop_p2_state() {
    return coop_s2;
}

// The image belongs to the live slot, so fetch the pointer again after a slot change. Bytes
// written while his context is live are overwritten by the swap out.
unsigned char* coop_p2_state_w() {
    return coop_s2;
}

int mk_coop_enter(uint32_t object, uint32_t guest_fn) {
    return enter_in_owner_slot(object, [&] { return coop_enter_in(object, guest_fn); });
}

int mk_coop_enter_weapon(uint32_t object) {
    return enter_in_owner_slot(object, [&] { return coop_enter_weapon_in(object); });
}

int mk_coop_enter_weapon2(uint32_t object, uint32_t guest_fn) {
    // Stays -1 for an object in neither list; such a call is not counted but still goes on to the
    // entry.
    int kind = -1;
    const int n = coop_nwpn < 0 ? 0 : (coop_nwpn > 4 ? 4 : coop_nwpn);
    for (int i = 0; i < n && kind < 0; ++i) {
        if (coop_wpn_orig[i] == object) kind = 0;
        else if (coop_wpn_copy[i] == object) kind = 1;
    }
    if (kind >= 0) {
        count_weapon_method(kind, guest_fn);
        if (guest_fn == kFnWeaponTarget) weapon_target_log(kind, object);
        if (guest_fn == kFnWeaponUpdate) {
            if (coop_p2) weapon_gate_count(kind, object);
            // Set only from 0, so an update inside another keeps the outer phase: 1 for an
            // original, 2 for a copy.
            if (coop_phase == 0) coop_phase = kind == 0 ? 1 : 2;
        }
    }
    return mk_coop_enter_weapon(object);
}

void mk_coop_weapon_post(uint32_t guest_fn) {
    if (guest_fn == kFnWeaponUpdate) coop_phase = 0;
}

int mk_coop_enter_ctx() {
    const int entered = coop_enter_ctx_in();
    // No slot was switched, but the pop in mk_coop_leave needs an entry, so -1 is pushed.
    if (entered) coop_slot_push(-1);
    return entered;
}

// Call only after an enter that returned 1. The pop is unconditional, so a surplus call would take
// another entry's slot, and inside a live context it would end that context early.
void mk_coop_leave() {
    coop_leave_in();
    coop_slot_pop();
}

void coop_context_reset_for_tests() {
    std::memcpy(coop_blk, kBlk, sizeof coop_blk);
    // Makes the next use read the switches again, on the table just restored to full length. The
    // images and the per-player log counters are not touched here.
    s_opts_read = false;
    coop_dbrec_seen = 0;
    coop_pop_t0 = coop_nm_t0 = 0;
    coop_pop_f0 = coop_nm_f0 = 0.0f;
    coop_n_enter = coop_n_leave = coop_leash_stops = 0;
    std::memset(coop_mv, 0, sizeof coop_mv);
    coop_mvn = 0;
    std::memset(coop_wm, 0, sizeof coop_wm);
    coop_nwm = 0;
    coop_dbrec = 0;
    std::memset(s_gate, 0, sizeof s_gate);
    s_gate_t = 0;
    coop_hooks_reset_for_tests();
}
