// Upgrades and moves per player. The game looks a move or health upgrade up
// in the current hero's table; an extra player plays his own hero, so his
// questions are answered from that hero (or his extra hero's own records),
// and the upgrade screen and the level-end shop run with his own record.
#include "mods/coop/coop_upgrades.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/game_words.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/lang.h"
#include "mods/versus/vs_modes.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

using coop_words::kHeroRecordBytes;
using coop_words::kHeroRecords;
using coop_words::kPlayer;

// The upgrade screen of the live slot's player.
COOP_PP_GLOBAL(int, coop_p2upg_on, 0);
// The hero byte found when the screen opened, which is player 1's hero; closing writes it back.
COOP_PP_GLOBAL(uint32_t, coop_p2upg_hb1, 0);
// The hero whose record in game memory is lent to the extra player while the screen is up.
COOP_PP_GLOBAL(uint32_t, coop_p2upg_hb2, 0);
// Set once the upgrade screen has really been on, so the frames before it appears are not taken
// for its end.
COOP_PP_GLOBAL(int, coop_p2upg_seen, 0);
COOP_PP_GLOBAL(uint32_t, coop_p2upg_t, 0);
// The lent record as it was before his own was written over it; valid only while coop_p2upg_on is
// set.
COOP_PP_GLOBAL(unsigned char, coop_p2upg_keep[kCoopRecordBytes], {});
// What mk_heroes_shop_begin returned; nonzero means closing must call mk_heroes_shop_end first.
COOP_PP_GLOBAL(int, coop_p2upg_x, 0);

coop_upg_items coop_p2upg_item_state;  // not per player
int mk_coop_upg_n;                      // not per player
// Menu item position to player slot. The two differ when a player gets no item: if only player 3
// has one, entry 0 holds slot 1.
int mk_coop_upg_slot[3];                // not per player
// The slot whose screen is open. It must lie outside the per-player values, because the tick reads
// it to find out which slot to make live.
int coop_upg_slot;                      // not per player
coop_post_kept coop_pk[4];              // not per player

namespace {

constexpr uint32_t kHeroByte = 0x004AB69D;
constexpr uint32_t kUpgradeTables = 0x004AC5B0, kUpgradeTableBytes = 80;
// Table 0 is left out: these bounds run from 0x004AC600 to 0x004AC73F, the four tables of heroes 1
// to 4.
constexpr uint32_t kHeroTablesFrom = kUpgradeTables + kUpgradeTableBytes;            // hero 1's
constexpr uint32_t kHeroTablesLast = kUpgradeTables + 5 * kUpgradeTableBytes - 1;    // hero 4's last
constexpr uint32_t kAnyTableLast = 0x004AC7FF;
constexpr uint32_t kPointsToCome = 0x004AB67C, kProgressByte = 0x004AB678, kProgressWord = 0x004AB270;
constexpr uint32_t kScreen = 0x004AD050, kPlayScreen = 6, kUpgradeScreen = 10;
constexpr uint32_t kMenuList = 0x004B5710, kMenuCount = kMenuList + 0xF8, kMenuAppend = 0x000D0510;
constexpr uint32_t kHostCallSite = 0x000D19A2;
constexpr uint32_t kLevelWord = 0x78, kExperienceWord = 0x6C;
constexpr uint32_t kCloseAfterMs = 2000;
// With its terminator an item text takes 61 16-bit characters, 122 bytes, which fits the 128
// allocated for it.
constexpr int kItemTextChars = 60;

// Per slot: the log counters.
COOP_PP(uint32_t, s_swaps, 0);
COOP_PP(int, s_upg_of_lines, 0);

// Diagnostics: the distinct questions already logged (program-wide).
struct bow_key {
    uint32_t upgrade, caller, context, answer;
};
constexpr int kBowLines = 400, kMoveLines = 128;
bow_key s_bow[kBowLines];  // not per player
int s_bow_n;               // not per player
struct move_key {
    uint32_t hero, upgrade, answer;
};
move_key s_move[kMoveLines];  // not per player
int s_move_n;                 // not per player
int s_test_upg_read;          // not per player: the switch is read once

bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_coop() { return coop_mode() == 3; }
bool context_live() { return (coop_depth & 1) != 0; }
bool retail_hero(int hero) { return hero >= 1 && hero <= 4; }
uint32_t record_of(uint32_t hero) { return kHeroRecords + hero * kHeroRecordBytes; }
uint32_t table_of(uint32_t hero) { return kUpgradeTables + hero * kUpgradeTableBytes; }

void guest_to_host(unsigned char* to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) to[i] = rd8(from + i);
}
void host_to_guest(uint32_t to, const unsigned char* from, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) wr8(to + i, from[i]);
}
int32_t word_of(const unsigned char* record, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

// The live slot's pick, as another slot has it.
const char* pick_of_slot(int slot) {
    // The pick can only be read for the live slot, so that slot is made live for one read and the
    // caller's slot is restored before returning.
    const int previous = coop_slot_cur;
    coop_slot_set(slot);
    const char* pick = mk_coop_p2_char_now;
    coop_slot_set(previous);
    return pick;
}

// The call sites of the move, combo and HUD health code that ask for the
// current hero on behalf of the player whose context is live.
bool move_query_site(uint32_t r) {
    struct range {
        uint32_t from, last;
    };
    // Both ends of a range are inclusive, and r is compared as it stands, so a single call site
    // has equal ends.
    static constexpr range kSites[] = {{0x00099B33, 0x00099B33}, {0x0009C8AF, 0x0009C8AF},
                                       {0x00099A90, 0x00099AAA}, {0x0009A1F0, 0x0009A593},
                                       {0x0009AA90, 0x0009B16F}, {0x0009B4D0, 0x0009BE95},
                                       {0x0009BFD0, 0x0009C37D}};
    for (const range& s : kSites)
        if (r >= s.from && r <= s.last) return true;
    // The last range has its own switch, the same one that makes coop_hp_upg_extra fall back to
    // the current hero.
    return r >= 0x000CCA50 && r <= 0x000CCAF7 && !on("MK_COOP_NOP2HPUPG");
}

// The caller's own caller: the first code address on the guest stack above
// the test's argument, 0 none.
uint32_t outer_caller() {
    // Starts at esp + 8, past the return address and the argument, and looks at 64 words at most.
    for (uint32_t at = g_esp + 8; at < g_esp + 8 + 256; at += 4) {
        // Near the top of the stack the scan could run off mapped memory, so it ends at the first
        // unreadable word.
        if (!fixes::readable(at)) break;
        const uint32_t v = rd32(at);
        if (v >= 0x12000 && v <= 0x16FFFF) return v;
    }
    return 0;
}

void bow_log(uint32_t t, uint32_t n, uint32_t answer, uint32_t ra, uint32_t up) {
    // The live context is part of the key, so the same question is logged once for player 1 and
    // once for an extra player. Four 32-bit words leave no padding, which lets memcmp compare
    // whole keys.
    const bow_key key{n, ra, static_cast<uint32_t>(context_live()), answer};
    for (int i = 0; i < s_bow_n; i++)
        if (std::memcmp(&s_bow[i], &key, sizeof key) == 0) return;
    // Once the table is full, new questions go unlogged, while those already stored are still
    // recognised.
    if (s_bow_n >= kBowLines) return;
    s_bow[s_bow_n++] = key;
    mk_dbg("[BOWUPG] t %lu hero %u upgrade %u = %u (from %06X, %06X) in %s context, player %08X\n",
           static_cast<unsigned long>(coop_now()), (t - kUpgradeTables) / kUpgradeTableBytes, n, answer, ra, up,
           context_live() ? "an extra player's" : "player 1's", rd32(kPlayer));
}

void move_log(uint32_t t, uint32_t n, uint32_t answer, uint32_t ra) {
    // The hero number comes from the table address: 0x004AC650 lies 160 bytes into the tables, and
    // 160 / 80 gives hero 2.
    const move_key key{(t - kUpgradeTables) / kUpgradeTableBytes, n, answer};
    for (int i = 0; i < s_move_n; i++)
        if (std::memcmp(&s_move[i], &key, sizeof key) == 0) return;
    if (s_move_n >= kMoveLines) return;
    s_move[s_move_n++] = key;
    mk_dbg("[COOPMOVES] player 2 asked: hero %u's upgrade %u = %u (from %06X)\n", key.hero, n, answer, ra);
}

// The screen's end: the shop's result into his image, hero b's own record
// and player 1's hero back.
void close_upgrade_screen(uint32_t screen) {
    const uint32_t b = coop_p2upg_hb2;
    // His result must be copied out before anything else, since restoring the kept record below
    // overwrites the same bytes.
    guest_to_host(coop_s2 + kCoopRecordAt, record_of(b), kCoopRecordBytes);
    if (coop_p2upg_x) {
        mk_heroes_shop_end();
        coop_p2upg_x = 0;
    }
    host_to_guest(record_of(b), coop_p2upg_keep, kCoopRecordBytes);
    wr8(kHeroByte, static_cast<uint8_t>(coop_p2upg_hb1));
    coop_p2upg_on = 0;
    mk_dbg("[COOPMENU] Show Upgrades Player 2 closed (screen %u, shop seen %d): player 1's hero %u back\n", screen,
           coop_p2upg_seen, coop_p2upg_hb1);
}

}  // namespace

// --- the current hero per query -------------------------------------------------------

int coop_moves_hero_swap(uint32_t r, uint8_t* saved) {
    // Only a depth of exactly 1 qualifies. On 0 neither the hero byte nor *saved is touched; on 1
    // the byte is already changed and *saved holds the value to put back.
    if (coop_depth != 1 || !move_query_site(r) || on("MK_COOP_NOP2MOVES")) return 0;
    // Without a pick this gives 0, which retail_hero rejects; a hero with no retail byte ends the
    // same way.
    const int b = mk_coop_p2_char_now ? mk_heroes_retail_byte(mk_coop_p2_char_now) : 0;
    const uint8_t current = rd8(kHeroByte);
    if (!retail_hero(b) || b == current) return 0;
    *saved = current;
    wr8(kHeroByte, static_cast<uint8_t>(b));
    // Logs the first swap and then every 1024th; the counter is already raised when printed, so
    // the lines show 1, 1025 and so on.
    if (s_swaps++ % 1024 == 0)
        mk_dbg("[COOPMOVES] player 2's move pick (from %06X) asks his own hero %d's upgrades, not player 1's hero %d "
               "(%u so far)\n",
               r, b, current, s_swaps);
    return 1;
}

void coop_test_upgrades_once() {
    if (s_test_upg_read) return;
    s_test_upg_read = 1;
    const char* list = mk_getenv("MK_COOP_TESTUPG");
    // The list is hero:upgrade pairs parted by commas. "2:21,3:5" sets byte 21 of hero 2's table,
    // at 0x004AC665, and then byte 5 of hero 3's.
    for (const char* p = list; p && *p;) {
        char* end = nullptr;
        const long h = std::strtol(p, &end, 10);
        if (end != p && *end == ':') {
            const char* u_at = end + 1;
            const long u = std::strtol(u_at, &end, 10);
            // Both numbers are bounded before the write, so a pair outside the four heroes'
            // 80-byte tables changes nothing.
            if (end != u_at && h >= 1 && h <= 4 && u >= 0 && u < static_cast<long>(kUpgradeTableBytes))
                wr8(table_of(static_cast<uint32_t>(h)) + static_cast<uint32_t>(u), 1);
        }
        // Resumes after the next comma whether or not the pair parsed, so one malformed entry does
        // not stop the rest.
        p = std::strchr(end ? end : p, ',');
        if (p) p++;
    }
}

// --- the upgrade test --------------------------------------------------------------------

// ecx a hero's upgrade table; (n): al whether he owns upgrade n; pops 4.
void sub_0009CAB0() {
    // Table, argument and return address are taken first, because the game's body pops the
    // argument and leaves its result in eax.
    const uint32_t t = g_ecx, n = vavodo_arg(0), ra = vavodo_caller_ra();
    // The stack scan counts from the entry esp, so it too has to run before the body.
    const uint32_t up = on("MK_COOP_BOWLOG") ? outer_caller() : 0;
    sub_0009CAB0_gen();
    const uint8_t game = static_cast<uint8_t>(g_eax);
    uint8_t answer = game;
    // Only questions about a table of heroes 1 to 4, asked in an extra player's context, are
    // answered anew; player 1's keep the game's answer.
    if (!mk_vs_on() && context_live() && clone_coop() && t >= kHeroTablesFrom && t <= kHeroTablesLast &&
        !on("MK_COOP_P1UPGRADES")) {
        const int rc = mk_heroes_upg_of(mk_coop_p2_char_now, n);
        // A negative result means no answer for this pick, and the game's own stands.
        if (rc >= 0) {
            answer = static_cast<uint8_t>(rc);
            if (answer != game && s_upg_of_lines < 20) {
                s_upg_of_lines++;
                mk_dbg("[COOPMOVES] player %d (%s): upgrade %u is %s, not hero %u's %u\n", coop_slot_cur + 2,
                       mk_coop_p2_char_now ? mk_coop_p2_char_now : "?", n, answer ? "his" : "not his",
                       (t - kUpgradeTables) / kUpgradeTableBytes, game);
            }
        }
    }
    // Applied after the per-hero answer, so versus and the test switch override it; the logs then
    // show the final answer.
    if (t >= kUpgradeTables && t <= kAnyTableLast) {
        if ((mk_vs_on() && !on("MK_VS_OWNUPGRADES")) || on("MK_COOP_TESTALLMOVES")) answer = 1;
        if (on("MK_COOP_BOWLOG")) bow_log(t, n, answer, ra, up);
        if (on("MK_COOP_MOVELOG") && context_live()) move_log(t, n, answer, ra);
    }
    vavodo_set_al(answer);
}

int coop_hp_upg_extra(int use_extra) {
    int hero = rd8(kHeroByte);
    if (use_extra && !on("MK_COOP_NOP2HPUPG"))
        hero = mk_coop_p2_char_now ? mk_heroes_retail_byte(mk_coop_p2_char_now) : 0;
    if (!retail_hero(hero)) return 0;
    const uint32_t table = table_of(static_cast<uint32_t>(hero));
    // Walks down from 26 so the highest owned upgrade decides alone and nothing is summed: 26
    // gives 1200, 23 gives 600, 21 gives 200, none gives 0.
    for (uint32_t u = 26; u >= 21; u--)
        if (rd8(table + u)) return static_cast<int>(200 * (u - 20));
    return 0;
}

// --- the menu items and the upgrade screen ------------------------------------------------

void coop_p2upg_item() {
    // Leaving here keeps the item-to-slot map as it was, so items already in the menu still lead
    // to their players.
    if (!clone_coop() || mk_vs_on() || rd32(kScreen) != kPlayScreen || rd32(kMenuCount) != 3 || coop_p2 < 0x10000 ||
        on("MK_COOP_NOP2UPGITEM"))
        return;
    mk_coop_upg_n = 0;
    const int extra = coop_nx() < 3 ? coop_nx() : 3;
    for (int i = 0; i < extra; i++) {
        const char* pick = pick_of_slot(i);
        if (!pick) continue;
        const int b = mk_heroes_retail_byte(pick);
        // No item for a player on player 1's current hero, nor for an extra hero the shop does not
        // accept; mk_coop_p2upg_go would refuse both.
        if (b == rd8(kHeroByte) || (b == 0 && !mk_heroes_shop_skin_ok(pick))) continue;
        uint32_t& text = coop_p2upg_item_state.str[i];
        if (!text) {
            // Done once per slot, as the address is kept in str[i]. If it fails the item is
            // skipped and the next call tries again.
            const uint32_t at = xbox_ContiguousAlloc(128, 16);
            if (!at) continue;
            char name[32];
            std::snprintf(name, sizeof name, "Show Upgrades Player %d", i + 2);
            uint16_t wide[kItemTextChars + 1];
            mk_tr16n(name, wide, kItemTextChars + 1);
            for (int k = 0; k <= kItemTextChars; k++) {
                wr16(at + 2 * static_cast<uint32_t>(k), wide[k]);
                if (!wide[k]) break;
            }
            text = at;
        }
        const uint32_t item = text;
        mk_gcall_at(kMenuAppend, kHostCallSite, kMenuList, 1, &item);
        mk_coop_upg_slot[mk_coop_upg_n++] = i;
    }
}

void mk_coop_px_upg_go(int item) {
    // An item outside the map falls back to slot 0, player 2.
    coop_upg_slot = item >= 0 && item < mk_coop_upg_n ? mk_coop_upg_slot[item] : 0;
    coop_slot_set(coop_upg_slot);
    mk_coop_p2upg_go();
    coop_slot_set(0);
}

// Opens the live slot's screen by lending him a hero record: keep the record, write his own over
// it, switch the hero byte. close_upgrade_screen undoes this, and coop_p2upg_tick decides when.
void mk_coop_p2upg_go() {
    const char* pick = mk_coop_p2_char_now;
    if (!pick) return;
    const int current = rd8(kHeroByte);
    const int retail = mk_heroes_retail_byte(pick);
    const bool extra_hero = retail == 0;
    int b = 0;
    if (extra_hero)
        b = mk_heroes_shop_skin_ok(pick) ? 4 : 0;
    else if (retail_hero(retail) && retail != current)
        b = retail;
    // A second opening would keep the lent record in place of the original, so it is refused while
    // the screen is up.
    if (b == 0 || coop_p2upg_on) return;
    coop_p2upg_hb1 = static_cast<uint32_t>(current);
    coop_p2upg_hb2 = static_cast<uint32_t>(b);
    coop_p2upg_on = 1;
    coop_p2upg_seen = 0;
    coop_p2upg_t = coop_now();
    const uint32_t record = record_of(static_cast<uint32_t>(b));
    // The original must be saved before the shop begins and before his image is written over it.
    guest_to_host(coop_p2upg_keep, record, kCoopRecordBytes);
    coop_p2upg_x = extra_hero ? mk_heroes_shop_begin(pick) : 0;
    host_to_guest(record, coop_s2 + kCoopRecordAt, kCoopRecordBytes);
    wr8(kHeroByte, static_cast<uint8_t>(b));
    mk_dbg("[COOPMENU] Show Upgrades Player 2: hero %d (%s), player 1's %u\n", b, pick, coop_p2upg_hb1);
}

void coop_p2upg_tick(uint32_t screen) {
    const int entry_slot = coop_slot_cur;
    if (coop_upg_slot != coop_slot_cur) coop_slot_set(coop_upg_slot);
    if (coop_p2upg_on) {
        if (screen == kUpgradeScreen)
            coop_p2upg_seen = 1;
        else if (coop_p2upg_seen || coop_age(coop_now(), coop_p2upg_t) >= kCloseAfterMs)
            close_upgrade_screen(screen);
    }
    if (!coop_p2upg_on) coop_upg_slot = 0;
    coop_slot_set(entry_slot);
}

// --- the level-end shop and the online partner --------------------------------------------

void coop_post_keep(int p, int hero) {
    // The sign of p picks the direction: 2 keeps player 2's state in coop_pk[1], -2 puts that same
    // entry back.
    if (on("MK_COOP_NOPOSTKEEP") || p == 0 || p > 4 || p < -4 || !retail_hero(hero)) return;
    const uint32_t record = record_of(static_cast<uint32_t>(hero));
    if (p > 0) {
        coop_post_kept& k = coop_pk[p - 1];
        guest_to_host(k.record, record, kHeroRecordBytes);
        k.points_to_come = rd32(kPointsToCome);
        k.progress_byte = rd8(kProgressByte);
        k.progress_word = rd32(kProgressWord);
        k.kept = 1;
        mk_dbg("[COOPPOST]   player %d's state kept (hero %d: level %d, points to come %d)\n", p, hero,
               word_of(k.record, kLevelWord), static_cast<int32_t>(k.points_to_come));
        return;
    }
    const coop_post_kept& k = coop_pk[-p - 1];
    // Nothing was kept for this player, so the game's record stays as it is. Putting back does not
    // clear the flag.
    if (!k.kept) return;
    host_to_guest(record, k.record, kHeroRecordBytes);
    wr32(kPointsToCome, k.points_to_come);
    wr8(kProgressByte, k.progress_byte);
    wr32(kProgressWord, k.progress_word);
    mk_dbg("[COOPPOST]   player %d's state put back for his shop (hero %d: level %d, points to come %d)\n", -p, hero,
           word_of(k.record, kLevelWord), static_cast<int32_t>(k.points_to_come));
}

void mk_net_p2_upg_apply(uint32_t hero, const unsigned char* record, const unsigned char* upgrades) {
    if (!retail_hero(static_cast<int>(hero)) || !record || !upgrades) return;
    host_to_guest(record_of(hero), record, kHeroRecordBytes);
    host_to_guest(table_of(hero), upgrades, kUpgradeTableBytes);
    const int previous = coop_slot_cur;
    // Player 2 is slot 0. His image must follow the game record, because mk_coop_p2upg_go fills
    // the lent record from it.
    coop_slot_set(0);
    std::memcpy(coop_s2 + kCoopRecordAt, record, kCoopRecordBytes);
    coop_slot_set(previous);
    mk_dbg("[COOPPOST] online: player 2's upgrades from his machine (hero %d: experience %d, level %d)\n",
           static_cast<int>(hero), word_of(record, kExperienceWord), word_of(record, kLevelWord));
}

void coop_upgrades_reset_for_tests() {
    // Forgets the text addresses as well, so the next menu allocates its labels anew.
    coop_p2upg_item_state = {};
    mk_coop_upg_n = 0;
    std::memset(mk_coop_upg_slot, 0, sizeof mk_coop_upg_slot);
    coop_upg_slot = 0;
    std::memset(coop_pk, 0, sizeof coop_pk);
    s_bow_n = s_move_n = 0;
    s_test_upg_read = 0;
}
