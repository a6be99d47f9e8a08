// The extra heroes' bolt colours over effect 309 of the game's effect bank.
#include "mods/fixes/bolt_colours.h"

#include <cstdlib>
#include <cstring>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_switch.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

// Recolours the emitters of one effect in guest memory and can put their former colours back.
// bolt_colour_frame picks a rule through bolt_mode; effect_colour then looks the effect's record
// up afresh, finds two colour words in each usable emitter and hands them to colour_word. The new
// value is computed from the colour kept in s_ec, not from the word in memory, so repeated calls
// do not compound. Rule 0 takes the same path and writes the kept colours back.
ColourCache s_ec;

namespace {

using fixes::kHeroByte;
using fixes::readable;
constexpr uint32_t kRangedTop = 0x004AC6FF;
constexpr uint32_t kBank = 0x0032AF90, kBolt = 309;
constexpr uint32_t kEmitterMark0 = 0x000C0BB8, kEmitterMark1 = 0x00034C70;
constexpr int kVaxarath = 5, kCorvath = 7, kMervald = 1;

bool guest_ram(uint32_t p, uint32_t last) { return p >= 0x80000000u && p <= last; }

// Rows are matched by the text of their keys, so a different row with the same key also counts. A
// null key matches nothing.
bool is_row(int skin, int row) {
    const char *a = s_skins[skin].key, *b = s_skins[row].key;
    return a && b && std::strcmp(a, b) == 0;
}

bool switch_set(const char* name) { return mk_getenv(name) != nullptr; }

uint32_t hex_switch(const char* name, bool* set) {
    const char* v = mk_getenv(name);
    *set = v != nullptr;
    return v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 16)) : 0;
}

uint32_t byte_of(uint32_t c, int n) { return (c >> (8 * n)) & 0xFF; }
uint32_t rgb(uint32_t alpha, uint32_t b2, uint32_t b1, uint32_t b0) {
    return alpha << 24 | b2 << 16 | b1 << 8 | b0;
}

// Rules 1 to 4 work from t, the largest of the three colour bytes, and keep the alpha byte. A
// forced word from the environment replaces all four bytes, alpha included.
uint32_t recolour(int rule, uint32_t o) {
    const uint32_t b0 = byte_of(o, 0), b1 = byte_of(o, 1), b2 = byte_of(o, 2), a = byte_of(o, 3);
    uint32_t t = b0 > b1 ? b0 : b1;
    t = t > b2 ? t : b2;
    bool set = false;
    switch (rule) {
    // Byte 0 takes the maximum and old byte 0 moves to byte 2 at an eighth: FF204080 becomes
    // FF100880.
    case 1: {
        const uint32_t forced = hex_switch("MK_BOLTRGB", &set);
        return set ? forced : rgb(a, b0 / 8, b1 / 8, t);
    }
    case 2: {
        const uint32_t forced = hex_switch("MK_WHITERGB", &set);
        // The exclusive-or equals 127 - t/2, so w runs from 127 at t = 0 to 255 at t = 255 and
        // still fits its byte.
        const uint32_t w = t + ((t >> 1) ^ 0x7F);
        return set ? forced : rgb(a, w, w, w);
    }
    // At t = 255 this gives 25, 255, 153 from byte 2 down to byte 0; rule 4 gives 25, 229, 255.
    case 3: return rgb(a, t * 6560 / 65536, t, 3 * t * 13108 / 65536);
    case 4: return rgb(a, t * 6560 / 65536, 9 * t * 6554 / 65536, t);
    default: return o;
    }
}

// False when the cache is full (the call stops).
bool colour_word(int rule, uint32_t at, uint32_t emitter) {
    const uint32_t now = rd32(at);
    ColourCache::Entry* e = nullptr;
    for (int n = 0; n < s_ec.n && !e; n++)
        if (s_ec.entries[n].address == at) e = &s_ec.entries[n];
    if (!e) {
        if (s_ec.n == ColourCache::kEntries) return false;
        e = &s_ec.entries[s_ec.n++];
        *e = {at, now, now};
    }
    // A colour the game changed since it was last written is the game's now.
    if (now != e->written) e->saved = now;
    const uint32_t colour = recolour(rule, e->saved);
    if (colour != now) {
        wr32(at, colour);
        if (switch_set("MK_GAMELOG"))
            mk_dbg("[HEROES] effect %X emitter %u: colour %08X -> %08X\n", kBolt, emitter, now, colour);
    }
    e->written = colour;
    return true;
}

// Effect 309's record in the bank, 0 when a pointer on the way is implausible.
uint32_t bolt_effect() {
    const uint32_t bank = rd32(kBank);
    if (bank < 0x00010000u || bank > 0x87FFFFFFu || !readable(bank + 0x1C)) return 0;
    const uint32_t count = rd32(bank + 0x0C);
    if (count < 1 || count > 4096) return 0;
    const uint32_t index = bank + rd32(bank + 0x1C);
    for (uint32_t n = 0; n < count; n++) {
        const uint32_t entry = index + 8 * n;
        // One implausible entry ends the whole search, since the rest of the table is then
        // doubtful too.
        if (entry < 0x00010000u || entry > 0x87FFFFF8u || !readable(entry) || !readable(entry + 4)) return 0;
        if (rd32(entry) != kBolt) continue;
        const uint32_t record = rd32(entry + 4);
        return guest_ram(record, 0x87FFFFFFu) && readable(record) && readable(record + 28) ? record : 0;
    }
    return 0;
}

}  // namespace

int bolt_mode() {
    if (s_guest < 0) return 0;
    // This must precede is_row, which indexes s_skins with s_guest.
    if (s_guest >= kSkins) return -1;
    if (is_row(s_guest, kVaxarath)) return s_bolt_blue == 0 && !switch_set("MK_NOREDBOLT") ? 1 : 0;
    if (is_row(s_guest, kCorvath)) return s_bolt_blue == 0 ? 3 : 4;
    if (is_row(s_guest, kMervald)) {
        const char* top = mk_getenv("MK_RANGEDTOP");
        const bool ranged = top ? std::atoi(top) != 0 : rd8(kRangedTop) != 0;
        return ranged && !switch_set("MK_NOWHITEBOLT") ? 2 : 0;
    }
    return -1;
}

void effect_colour(int rule) {
    const uint32_t record = bolt_effect();
    if (!record) return;
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t emitter = rd32(record + 4 * k);
        // The upper bound leaves room for the last word read, at 0x1FC. An emitter that fails is
        // skipped and the others still get their colours.
        if (!guest_ram(emitter, 0x87FFFDFFu) || !readable(emitter) || !readable(emitter + 0x1FC)) continue;
        uint32_t pair = 0;
        while (pair <= 0x178 && !(rd32(emitter + pair) == kEmitterMark0 && rd32(emitter + pair + 4) == kEmitterMark1))
            pair += 4;
        if (pair > 0x178) continue;
        if (!colour_word(rule, emitter + pair + 12, k) || !colour_word(rule, emitter + pair + 16, k)) return;
    }
}

void bolt_colour_frame() {
    if (!mk_heroes_on() || rd8(kHeroByte) != 4 || s_guest < 0) return;
    const int rule = bolt_mode();
    // Rule 0 must pass here too, otherwise colours already rewritten would stay.
    if (rule >= 0) effect_colour(rule);
}
