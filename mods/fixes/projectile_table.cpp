// The projectile table lookup and the select voice release of the extra
// heroes' hooks.
#include "mods/fixes/projectile_table.h"

#include <cstdio>
#include <string>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/select_places.h"
#include "mods/heroes/skin_weapons.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

// Finds a parameter table in guest memory by its contents, scanning readable pages word by word
// for two matching records in a row. The address is kept in s_prec_va and tested again at each
// lookup, so a stale one leads to a new search. Apart from that, a per-frame timer driven by
// s_sel_set and s_sel_tick gives two select cues back.
uint32_t s_prec_va;

namespace {

constexpr uint32_t kRecordBytes = 64;
constexpr uint32_t kSearchFrom = 0x80000000u, kSearchTo = 0x87FFF000u, kPage = 0x1000;
constexpr uint32_t kBankName = 0x006B4588, kIntr = 0x52544E49, kFace = 0x45434146;  // "INTR", "FACE"
constexpr uint32_t kConfirmCue = 2728, kVoiceCue = 2729;
constexpr uint64_t kVoiceMs = 400;

using fixes::guest_ram;

bool records_pass(uint32_t at) { return prec_at(at, 0) && prec_at(at + kRecordBytes, 1); }

// Records 0 and 1 pass and the last word of record 1 is 0.
bool table_at(uint32_t at) {
    return rd32(at) == 0 && rd32(at + 4) == 0 && records_pass(at) && rd32(at + 0x7C) == 0;
}

uint32_t search() {
    for (uint32_t page = kSearchFrom; page < kSearchTo; page += kPage) {
        // Memory that is there; a table near the page's end reaches into the next.
        if (!fixes::readable(page)) continue;
        const uint32_t end = fixes::readable(page + kPage + 0x7C) ? page + kPage : page + kPage - 0x80;
        for (uint32_t at = page; at < end; at += 4)
            if (table_at(at)) return at;
    }
    return 0;
}

void log_table(uint32_t table) {
    mk_dbg("[SHOT] projectile table at %08X\n", table);
    if (!table) return;
    // Stops at the first record whose first word is not its own index, or after 24.
    for (uint32_t j = 0; j < 24 && rd32(table + kRecordBytes * j) == j; j++) {
        std::string words;
        char word[16];
        for (uint32_t w = 0; w < 16; w++) {
            std::snprintf(word, sizeof word, " %08X", rd32(table + kRecordBytes * j + 4 * w));
            words += word;
        }
        mk_dbg("[SHOT]  proj %2u:%s\n", j, words.c_str());
    }
}

}  // namespace

uint32_t proj_record(uint32_t type) {
    if (!(guest_ram(s_prec_va) && records_pass(s_prec_va))) {
        s_prec_va = search();
        if (mk_getenv("MK_SHOTLOG")) log_table(s_prec_va);
    }
    if (!s_prec_va) return 0;
    // Summed in 64 bits: type 0x04000000 times 64 is 2^32, which in 32 bits would wrap round to
    // record 0.
    const uint64_t record = s_prec_va + static_cast<uint64_t>(kRecordBytes) * type;
    if (record + 8 > 0x88000000u || !fixes::readable(static_cast<uint32_t>(record + 4))) return 0;
    const uint32_t r = static_cast<uint32_t>(record);
    // A record carries its type in both of its first two words; any other content counts as not
    // found.
    return rd32(r) == type && rd32(r + 4) == type ? r : 0;
}

bool interface_bank_loaded() { return rd32(kBankName) == kIntr && rd32(kBankName + 4) == kFace; }

void select_gone() {
    // At exactly 400 ms the cues are still held; release needs more.
    if (s_sel_set != 1 || mk_sim_tick() - s_sel_tick <= kVoiceMs) return;
    if (s_selv_ok == 1 && !mk_getenv("MK_NOVOICE") && interface_bank_loaded()) {
        sel_slot(kConfirmCue, -1, &s_conf);
        sel_slot(kVoiceCue, -1, &s_selv);
    }
    // Cleared even when the cues were not released, so a missing bank is not tried again on later
    // frames.
    s_sel_set = 0;
}
