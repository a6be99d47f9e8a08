// Special-move meters per player and the rating gauge. The override of the
// game's meter update runs the update for player 1, then for each extra
// player with his meter set written over the game's items and words and his
// guest context entered, and takes his results back out, so that the game's
// own code animates every player's ring, mark and glows.
#include "mods/coop_hud/meters.h"

#include <cstdlib>
#include <cstring>

#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_own_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_round.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::MenuElement;

// Player 2's set is held in plain globals, so it stays readable whichever slot is live. The
// coop_gmx_ set below it exists once per slot: its names mean the live slot's copy, and another
// slot's copy is read through coop_slot_peek.
uint8_t coop_gm_p2a[kMeterBytes];
uint32_t coop_gm_p2s[kMeterWords];
int32_t coop_gm_lv;
int32_t coop_p2_meter_ok;
COOP_PP_GLOBAL(uint8_t, coop_gmx_a[kMeterBytes], {});
COOP_PP_GLOBAL(uint32_t, coop_gmx_s[kMeterWords], {});
COOP_PP_GLOBAL(int32_t, coop_gmx_lv, 0);
COOP_PP_GLOBAL(int32_t, coop_gmx_ok, 0);
uint32_t coop_p2rec_mem_[3];

namespace {

constexpr uint32_t kNoRecordBlock = 0x004BB300;
constexpr uint32_t kMeterAt = HudModel::gauge_item(kMeterFirstItem);
// The order is fixed: swap_and_update and meter_line address these words by index, 0 for the
// meter, 1 for its previous value and 2 for the glow.
constexpr uint32_t kWordAt[kMeterWords] = {Hud::kMeter, Hud::kMeterPrevious, Hud::kMeterGlow};
// These count from the start of a set, not of the gauge: mark 1 is gauge item 6, and the glows
// from 2 on are gauge items 7 to 9.
constexpr uint32_t kRing = 0, kMark = 1, kFirstGlow = 2;  // items of a set

// Hero record fields.
constexpr uint32_t kMeterField = 0x04, kPerfect = 0x5C, kPerfectMax = 0x60, kBanked = 0x6C, kLevel = 0x78,
                   kExperience = 0x90;
// The record's bytes in a player's image.
constexpr uint32_t kImageRecord = 0x400;

// The game's level thresholds of a record (this = the record).
constexpr uint32_t kLevelStart = 0x0009D6D0, kLevelNext = 0x0009D6A0;
// From this level on no next threshold is asked for; the gauge wraps every 10000 points instead.
constexpr int32_t kTopLevel = 9, kTopLevelSpan = 10000;

constexpr uint32_t kPlayScreen = 6;
constexpr uint32_t kMeterLogMs = 300, kSlotLogMs = 1000;

// Player 1's items and words while a player's set is swapped in (global).
uint8_t s_p1_items[kMeterBytes];  // not per player
uint32_t s_p1_words[kMeterWords];  // not per player

// The times of this player's last meter line and slot line.
COOP_PP(uint32_t, s_meter_log_t, 0);
COOP_PP(uint32_t, s_slot_log_t, 0);

// Points at one player's set: player 2's globals, or the per-slot copies, which are his only while
// his slot is live.
struct MeterSet {
    uint8_t* items;
    uint32_t* words;
    int32_t* stamp;
    int32_t* drawn;
};

// Copied by memcpy because the item buffers are plain bytes with no promised alignment for a word.
uint32_t get32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
float getf(const uint8_t* at) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
}
const uint8_t* set_item(const uint8_t* items, uint32_t n) { return items + HudModel::kItemBytes * n; }

// Game to host. Items and words travel together, since the update works on both; meter_in is the
// exact reverse.
void meter_out(uint8_t* items, uint32_t* words) {
    vavodo_copy_out(items, kMeterAt, kMeterBytes);
    for (uint32_t k = 0; k < kMeterWords; k++) words[k] = rd32(kWordAt[k]);
}
void meter_in(const uint8_t* items, const uint32_t* words) {
    vavodo_copy_in(kMeterAt, items, kMeterBytes);
    for (uint32_t k = 0; k < kMeterWords; k++) wr32(kWordAt[k], words[k]);
}

// Only the presence of the variable counts; its value is not looked at, so "0" switches it on too.
bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool play_screen() { return rd32(fixes::kScreenId) == kPlayScreen; }
// The validity test must come first, because the class word is read through the address.
bool a_hero(uint32_t p) { return coop_valid(p) && rd32(p) == coop_words::kHeroClass; }

// The game's update on the swapped-in set, in the live slot's context, as
// from its own address; the registers it leaves given back.
void update_as_him() {
    // Player 1's update has already left its registers for the game's caller; without this save
    // and restore the extra run would replace them.
    const uint32_t esp = g_esp, eax = g_eax, ecx = g_ecx, edx = g_edx;
    const coop_own_context context = coop_own_enter();
    // Calls the generated body, not the override: sub_000CF910 would start the extra players'
    // updates again from inside one of them.
    vavodo_call(sub_000CF910_gen, 0x000CF910);
    coop_own_leave(context);
    g_esp = esp, g_eax = eax, g_ecx = ecx, g_edx = edx;
}

// One player's meter: rebuilt from player 1's when the level changed or the
// last frame skipped him, then updated by the game's code.
void swap_and_update(const MeterSet& set) {
    // Player 1's set is saved before anything is written over it, as it is both the pattern for a
    // rebuild and what is put back at the end.
    meter_out(s_p1_items, s_p1_words);
    // A cleared drawn flag means his last turn was skipped, so his stored animation is stale and
    // is rebuilt just as on a new level.
    if (*set.stamp != static_cast<int32_t>(coop_level_n) || *set.drawn == 0) {
        *set.stamp = static_cast<int32_t>(coop_level_n);
        std::memcpy(set.items, s_p1_items, kMeterBytes);
        // The copied mark carries player 1's visibility; it starts hidden, and the game's update
        // then works from that.
        set.items[HudModel::kItemBytes * kMark + MenuElement::kOn] = 0;
        const uint32_t recorded = rd32(coop_p2rec_va() + kMeterField);
        // Meter and previous value start equal, so a record holding 3.5 gives 3.5 in both and the
        // first update sees no jump from player 1's value. The float is moved as raw bits.
        set.words[0] = set.words[1] = recorded;
        set.words[2] = 0;
    }
    // The order matters: his set in, the update, his results out, then player 1's set back.
    // Leaving out the last step would leave this player's meter in the game's own places.
    meter_in(set.items, set.words);
    update_as_him();
    meter_out(set.items, set.words);
    meter_in(s_p1_items, s_p1_words);
    *set.drawn = 1;
}

void meter_line() {
    const uint32_t now = coop_now();
    // The unsigned difference stays right when the millisecond clock wraps.
    if (now - s_meter_log_t <= kMeterLogMs) return;
    s_meter_log_t = now;
    const uint32_t record = coop_p2rec_va();
    const uint8_t* mark = set_item(coop_gm_p2a, kMark);
    auto glow = [](const uint8_t* items, uint32_t n) {
        return static_cast<unsigned>(set_item(items, kFirstGlow + n)[MenuElement::kOn]);
    };
    auto game_glow = [](uint32_t n) {
        return static_cast<unsigned>(rd8(HudModel::gauge_item(kMeterFirstItem + kFirstGlow + n) + MenuElement::kOn));
    };
    const uint32_t game_ring = HudModel::gauge_item(kMeterFirstItem + kRing);
    const uint32_t game_mark = HudModel::gauge_item(kMeterFirstItem + kMark);
    float his_meter;
    std::memcpy(&his_meter, &coop_gm_p2s[0], 4);
    // Player 1's figures are read straight from guest memory, which works because swap_and_update
    // has already put his set back.
    mk_dbg("[P2METER] t %u: P2 meter %.2f (record %.2f, Perfect %.2f of %.2f), angle %.3f, mark %d,%d shown %u alpha "
           "%02X, glow %u%u%u | P1 meter %.2f (Perfect %.2f of %.2f), angle %.3f, mark %d,%d shown %u, glow %u%u%u\n",
           now - coop_p2_t0, static_cast<double>(his_meter), static_cast<double>(rdf(record + kMeterField)),
           static_cast<double>(rdf(record + kPerfect)), static_cast<double>(rdf(record + kPerfectMax)),
           static_cast<double>(getf(set_item(coop_gm_p2a, kRing) + MenuElement::kSweep)),
           static_cast<int32_t>(get32(mark + MenuElement::kX)), static_cast<int32_t>(get32(mark + MenuElement::kY)),
           static_cast<unsigned>(mark[MenuElement::kOn]), static_cast<unsigned>(mark[MenuElement::kColour + 3]),
           glow(coop_gm_p2a, 0), glow(coop_gm_p2a, 1), glow(coop_gm_p2a, 2), static_cast<double>(rdf(Hud::kMeter)),
           static_cast<double>(rdf(coop_rec_addr + kPerfect)), static_cast<double>(rdf(coop_rec_addr + kPerfectMax)),
           static_cast<double>(rdf(game_ring + MenuElement::kSweep)),
           static_cast<int32_t>(rd32(game_mark + MenuElement::kX)), static_cast<int32_t>(rd32(game_mark + MenuElement::kY)),
           static_cast<unsigned>(rd8(game_mark + MenuElement::kOn)), game_glow(0), game_glow(1), game_glow(2));
}

// Player 2, in the live slot.
void meter_p2() {
    const uint32_t p = coop_p2;
    // Any failed condition clears the drawn flag, so coop_px_meter_el answers 0 for him and his
    // next accepted frame rebuilds the set. The validity test precedes a_hero, and a character who
    // is the game's current player is left out because the first update already served him.
    if (coop_mode() != 3 || !coop_valid(p) || (coop_depth & 1) || p == rd32(coop_words::kPlayer) ||
        on("MK_COOP_P1METER") || !coop_p2rec_ok || !play_screen() || !a_hero(p) || p != coop_twin) {
        coop_p2_meter_ok = 0;
        return;
    }
    swap_and_update({coop_gm_p2a, coop_gm_p2s, &coop_gm_lv, &coop_p2_meter_ok});
    if (on("MK_COOP_METERLOG")) meter_line();
}

void slot_line(int slot, uint32_t p) {
    const uint32_t now = coop_now();
    if (now - s_slot_log_t <= kSlotLogMs) return;
    s_slot_log_t = now;
    const double meter = coop_p2rec_ok ? static_cast<double>(rdf(coop_p2rec_va() + kMeterField)) : -1.0;
    mk_dbg("[PXMETER] slot %d: actor %08X rec ok %d cam %08X meter %.2f\n", slot, p, static_cast<int>(coop_p2rec_ok),
           rd32(coop_words::kPlayer), meter);
}

// Slot i's player (3 or 4), with his slot made live.
void meter_slot(int slot) {
    if (!coop_slot_mem[slot] && slot != coop_slot_cur) return;  // no saved state: no flag to clear either
    uint32_t p = 0;
    // Reads his character from the slot's copy; the line after makes the slot live, so the
    // per-player names below then mean his.
    coop_slot_peek(slot, &coop_p2, &p, sizeof p);
    coop_slot_set(slot);
    // A meter drawn for him before must not answer for this frame.
    if (!coop_valid(p)) {
        coop_gmx_ok = 0;
        return;
    }
    unsigned char* record = coop_s2 + kImageRecord;
    // The test value goes into his image before the record is copied out, so image and guest copy
    // agree: "2.5" puts 2.5 in the meter field of both.
    if (const char* forced = mk_getenv("MK_COOP_TESTPXMETER")) {
        const float value = static_cast<float>(std::atof(forced));
        std::memcpy(record + kMeterField, &value, 4);
    }
    // The game's code can only read guest addresses, so the record is copied from the host image
    // into the live slot's block on each pass.
    vavodo_copy_in(coop_p2rec_va(), record, coop_words::kHeroRecordBytes);
    coop_p2rec_ok = 1;
    if (on("MK_COOP_PXMETERLOG")) slot_line(slot, p);
    // When he is not a hero or is the game's current player, only the meter is dropped; the record
    // copy stays filled for the rating gauge.
    if (a_hero(p) && p != rd32(coop_words::kPlayer)) {
        swap_and_update({coop_gmx_a, coop_gmx_s, &coop_gmx_lv, &coop_gmx_ok});
    } else {
        coop_gmx_ok = 0;
    }
}

// Players 3 and 4, from slot 0.
void meter_others() {
    // Starts only with slot 0 live, as the loop switches slots itself.
    if (coop_mode() != 3 || mk_coop_nplayers() < 3 || (coop_depth & 1) || coop_slot_cur != 0 || !play_screen() ||
        on("MK_COOP_NOPXMETER"))
        return;
    const int remembered = coop_slot_cur;
    // Slot i belongs to player i + 2: three players give slot 1 only, four give slots 1 and 2. The
    // mode is tested again before each slot.
    for (int i = 1; i <= 2 && coop_mode() == 3 && i < mk_coop_nplayers() - 1; i++) meter_slot(i);
    coop_slot_set(remembered);
}

}  // namespace

void sub_000CF910() {
    // Player 1 must go first: his finished set is what the swaps save, copy for rebuilds and
    // restore.
    sub_000CF910_gen();
    meter_p2();
    meter_others();
}

uint32_t coop_p2rec_va() {
    // A reference, so a new block is remembered for this slot, while a failed allocation leaves 0
    // and is tried again.
    uint32_t& block = coop_p2rec_mem_[coop_slot_cur];
    if (!block) {
        block = xbox_ContiguousAlloc(kRecordBlockBytes, 16);
        if (block) vavodo_fill(block, 0, kRecordBlockBytes);
    }
    return block ? block : kNoRecordBlock;
}

void coop_rec_gauge(uint32_t record, int32_t* fill, int32_t* span) {
    // Experience is a float and is cut to a whole number before the banked points, an integer, are
    // added.
    const uint32_t points =
        static_cast<uint32_t>(coop_trunc_sat(rdf(record + kExperience))) + rd32(record + kBanked);
    // In versus the gauge is shown full, 10000 of 10000, unless the switch asks for the player's
    // own experience.
    if (mk_vs_on() && !on("MK_VS_OWNEXP")) {
        *fill = *span = kTopLevelSpan;
        return;
    }
    // With 23450 points at the top level the gauge shows 3450 of 10000.
    if (static_cast<int32_t>(rd32(record + kLevel)) >= kTopLevel) {
        *span = kTopLevelSpan;
        *fill = static_cast<int32_t>(points) % kTopLevelSpan;
        return;
    }
    // With thresholds 1000 and 3000, 1500 points give a fill of 500 in a span of 2000. Equal or
    // reversed thresholds give a span of 1, so callers can divide by it.
    const uint32_t lo = mk_gcall(kLevelStart, record, 0, nullptr);
    const uint32_t hi = mk_gcall(kLevelNext, record, 0, nullptr);
    const int32_t width = static_cast<int32_t>(hi - lo);
    *span = width <= 0 ? 1 : width;
    *fill = static_cast<int32_t>(points - lo);
}

namespace {
uint32_t item_word(const uint8_t* items, int k, uint32_t offset) {
    // Takes the gauge's numbering, so k = 6 reads item 1 of the set. Callers check k and offset
    // with meter_item first.
    return get32(set_item(items, static_cast<uint32_t>(k) - kMeterFirstItem) + offset);
}
// The offset limit leaves room for a whole four-byte word inside the item.
bool meter_item(int k, uint32_t offset) {
    return k >= static_cast<int>(kMeterFirstItem) && k < static_cast<int>(kMeterFirstItem + kMeterItems) &&
           offset <= HudModel::kItemBytes - 4;
}
}  // namespace

uint32_t coop_px_meter_el(int slot, int k, uint32_t offset) {
    if (slot == 0) return coop_p2_meter_ok ? coop_p2_meter_el(k, offset) : 0;
    if (slot < 0 || slot > 2 || !meter_item(k, offset)) return 0;
    // A slot that is neither saved nor live has no copy to peek at.
    if (!coop_slot_mem[slot] && slot != coop_slot_cur) return 0;
    int32_t drawn = 0;
    coop_slot_peek(slot, &coop_gmx_ok, &drawn, sizeof drawn);
    if (!drawn) return 0;
    uint8_t items[kMeterBytes];
    coop_slot_peek(slot, coop_gmx_a, items, sizeof items);
    return item_word(items, k, offset);
}

uint32_t coop_p2_meter_el(int k, uint32_t offset) {
    // Does not look at the drawn flag, so the last stored set is returned even after a skipped
    // frame; callers test coop_p2_meter_ok themselves.
    return meter_item(k, offset) ? item_word(coop_gm_p2a, k, offset) : 0;
}

int mk_coop_p2_gauge_on() { return coop_mode() == 3 && coop_p2 > 0xFFFF && coop_p2rec_ok ? 1 : 0; }

// Covers player 2's set and the saved copy of player 1's; the per-slot sets and the record blocks
// keep their contents.
void coop_hud_meters_reset_for_tests() {
    std::memset(coop_gm_p2a, 0, sizeof coop_gm_p2a);
    std::memset(coop_gm_p2s, 0, sizeof coop_gm_p2s);
    coop_gm_lv = coop_p2_meter_ok = 0;
    std::memset(s_p1_items, 0, sizeof s_p1_items);
    std::memset(s_p1_words, 0, sizeof s_p1_words);
}
